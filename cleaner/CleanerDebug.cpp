#include "CleanerDebug.h"

#include <windows.h>

#include <cstdarg>

#include "base/Text.h"

namespace {
std::function<void(const std::wstring&)>& Sink() {
    static std::function<void(const std::wstring&)> sink;
    return sink;
}
}  // namespace

void SetCleanerDebugSink(std::function<void(const std::wstring&)> sink) { Sink() = std::move(sink); }

void CleanerDebug(const wchar_t* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::wstring line = L"KTCleaner : " + base::FormatV(fmt, args);
    va_end(args);
    if (Sink())
        Sink()(line);
    else
        OutputDebugStringW(line.c_str());
}

unsigned long CleanerErrorTrace(const wchar_t* label) {
    DWORD code = GetLastError();
    if (code == 0) return 0;
    wchar_t* message = nullptr;
    DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                      FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                                  reinterpret_cast<LPWSTR>(&message), 0, nullptr);
    if (length == 0 || !message) return 0;
    CleanerDebug(L"%s : %lu %s", label ? label : L"", code, message);
    LocalFree(message);
    SetLastError(code);
    return code;
}
