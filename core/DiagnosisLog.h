// The local diagnosis log file "KT204.log" (ANSI code page, one dated line
// per entry), the job counter of the log records, and the error trace of the
// printer layer.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

class CRegistryStore;

class CLogFile {
public:
    // Appends "Y/M/D text" with today's local date; failures are silent.
    static void AppendLine(const std::wstring& path, const std::wstring& text);
    // Both lists are emptied first; false when the file cannot be opened.
    static bool ReadAll(const std::wstring& path, std::vector<std::wstring>& dates, std::vector<std::wstring>& texts);
    static void Delete(const std::wstring& path);
};

// The job counter value a record carries now; the stored counter restarts at
// 0 once it has grown above 1000 (the record still carries the old value).
DWORD TakeLogCount(const CRegistryStore& store);
// The detail text of a log record: "%s #%d".
std::wstring MakeLogDetail(const std::wstring& text, DWORD count);

// The calling thread's last error code, or 0 when there is none or the system
// has no message text for it. The label names the failure point
// ("SpoolerStop 3"); it is shown to a debugger.
DWORD ErrorTrace(const wchar_t* label);
