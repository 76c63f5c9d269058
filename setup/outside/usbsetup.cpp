// "usbsetup.exe": stands in for the maker's USB driver setup, which the
// installer and the update manager start from the program folder. It only
// records that it ran: one line per run in "usbsetup.log" beside it.
#include <windows.h>

#include <string>

#include "base/Scoped.h"

namespace {

// The program's exit codes.
enum UsbSetupExit : int {
    kRecorded = 0,
    kNoOwnPath = 1,   // its own file name could not be read
    kNoLog = 2,       // the log could not be opened
    kNotWritten = 3,  // the line could not be written
};

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    wchar_t path[MAX_PATH] = {};
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return kNoOwnPath;
    std::wstring log(path, n);
    log = log.substr(0, log.find_last_of(L'\\') + 1) + L"usbsetup.log";
    base::CScopedFile file(CreateFileW(log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return kNoLog;
    static const char line[] = "usbsetup ran\r\n";
    DWORD written = 0;
    BOOL ok = WriteFile(file.Get(), line, sizeof(line) - 1, &written, nullptr);
    return ok ? kRecorded : kNotWritten;
}
