/*
 * Appends to and reads the local log, and holds the record counter and the error trace. The line
 * format lives in MakeLogLine and ParseLogText, which see bytes; the conversion to and from the
 * ANSI code page happens here, and writing and reading must use the same one.
 */
#include "DiagnosisLog.h"

#include "LogLine.h"
#include "RegistryStore.h"
#include "base/Scoped.h"
#include "base/Text.h"

void CLogFile::AppendLine(const std::wstring& path, const std::wstring& text) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    std::string line = MakeLogLine(now.wYear, now.wMonth, now.wDay, base::ToCodePage(text, CP_ACP));
    // Creates the file when it is missing. Readers are let in but no second writer, so an append
    // during another one fails to open and its line is dropped.
    base::CScopedFile file(CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return;
    SetFilePointer(file.Get(), 0, nullptr, FILE_END);
    DWORD written = 0;
    WriteFile(file.Get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

bool CLogFile::ReadAll(const std::wstring& path, std::vector<std::wstring>& dates, std::vector<std::wstring>& texts) {
    dates.clear();
    texts.clear();
    std::string content;
    {
        // Write sharing is needed to open the log while AppendLine holds it.
        base::CScopedFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) return false;
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(file.Get(), buffer, sizeof(buffer), &got, nullptr) && got) content.append(buffer, got);
    }
    for (const LogEntry& entry : ParseLogText(content)) {
        // The lists grow in step: index i in both belongs to the same entry.
        dates.push_back(base::FromCodePage(entry.date, CP_ACP));
        texts.push_back(base::FromCodePage(entry.text, CP_ACP));
    }
    return true;
}

void CLogFile::Delete(const std::wstring& path) { DeleteFileW(path.c_str()); }

DWORD TakeLogCount(const CRegistryStore& store) {
    DWORD count = 0;
    store.ReadNumber(L"LogCount", count);
    // A stored 1000 stays; a stored 1001 is returned once as 1001 while 0 is written for the next
    // caller.
    if (count > 1000) store.WriteNumber(L"LogCount", 0);
    return count;
}

std::wstring MakeLogDetail(const std::wstring& text, DWORD count) {
    return base::Format(L"%s #%d", text.c_str(), static_cast<int>(count));
}

DWORD ErrorTrace(const wchar_t* label) {
    // Read before any other call can change it.
    DWORD code = GetLastError();
    if (code == 0) return 0;
    wchar_t* message = nullptr;
    // The system allocates the buffer and stores its address in message, hence the odd cast and
    // the LocalFree below. Inserts such as %1 stay as text because no arguments are passed.
    DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPWSTR>(&message), 0, nullptr);
    if (length == 0 || !message) return 0;
    OutputDebugStringW(base::Format(L"KT204 : %s : %lu %s", label ? label : L"", code, message).c_str());
    LocalFree(message);
    // The calls above may have changed the error code, so it is put back for a caller that reads
    // it again.
    SetLastError(code);
    return code;
}
