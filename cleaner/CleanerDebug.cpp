/*
 * Formats printf-style diagnostic lines and hands each one to a single shared sink, or to the
 * debugger output while that sink is empty.
 */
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
    CleanerDebug(L"%s LastError=%d\n", label ? label : L"", static_cast<int>(code));
    // The tracing calls may change the thread's last error, so the code saved first is put back.
    SetLastError(code);
    return code;
}
