/*
 * Opens an address by starting the program registered for .htm files. OpenLink makes two registry
 * reads, the file type and then that type's open command, builds the command line with the
 * LinkCommand helpers and starts it. Each step that fails returns its own code of 32 or less, so
 * callers need only compare with 32.
 */
#include "LinkOpener.h"

#include <windows.h>

#include <vector>

#include "LinkCommand.h"
#include "base/Scoped.h"

namespace {

// The default value of a key of HKEY_CLASSES_ROOT, of at most MAX_PATH characters.
bool ReadClassDefault(const std::wstring& subKey, std::wstring& value) {
    base::CScopedKey key;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, subKey.c_str(), 0, KEY_QUERY_VALUE, key.Receive()) != ERROR_SUCCESS)
        return false;
    wchar_t buffer[MAX_PATH + 1] = {};
    // The size leaves out the buffer's last, zeroed character: registry text may lack its
    // terminator, and this way it still ends inside the buffer.
    DWORD type = 0, size = MAX_PATH * sizeof(wchar_t);
    if (RegQueryValueExW(key.Get(), nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS)
        return false;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
    value.assign(buffer);
    if (type == REG_EXPAND_SZ) {
        wchar_t expanded[2 * MAX_PATH] = {};
        DWORD n = ExpandEnvironmentStringsW(buffer, expanded, 2 * MAX_PATH);
        // The count includes the terminator; one above the buffer size means the text did not fit.
        if (n == 0 || n > 2 * MAX_PATH) return false;
        value.assign(expanded);
    }
    return !value.empty();
}

// A failed CreateProcess in the terms of the old start functions: never above 32.
int StartResultFromError(DWORD error) {
    switch (error) {
    case ERROR_OUTOFMEMORY: return 8;
    case ERROR_SHARING_VIOLATION: return 26;
    case ERROR_DLL_NOT_FOUND: return 32;
    case ERROR_BAD_EXE_FORMAT: return 11;
    }
    // Other errors below 32 pass unchanged, such as 2 for a missing file; larger ones, such as
    // 740, become 11.
    return error < 32 ? static_cast<int>(error) : 11;
}

}  // namespace

int OpenLink(const std::wstring& address, int showCommand) {
    std::wstring type;
    if (!ReadClassDefault(L".htm", type)) return kLinkNoAssociation;
    std::wstring command;
    if (!ReadClassDefault(type + L"\\shell\\open\\command", command)) return kLinkBadAssociation;
    std::wstring line;
    if (!controls::BrowserCommandLine(controls::CutBrowserCommand(command), address, line)) return kLinkAddressRefused;

    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = static_cast<WORD>(showCommand);
    PROCESS_INFORMATION pi = {};
    // CreateProcessW may write to its command line, so it gets a terminated, writable copy.
    std::vector<wchar_t> buffer(line.begin(), line.end());
    buffer.push_back(L'\0');
    if (!CreateProcessW(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return StartResultFromError(GetLastError());
    // Closing the handles does not end the browser; it only gives up this process's hold on it.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return kLinkStarted;
}
