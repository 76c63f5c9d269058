// Steps 8 to 11: the Uninstall entry, start-up values, program-menu folders
// and desktop shortcuts, and the restart.
#include <windows.h>
#include <shellapi.h>

#include <initializer_list>
#include <vector>

#include "CleanerDebug.h"
#include "CleanerLogic.h"
#include "CleanerSystem.h"
#include "DriverRemoval.h"
#include "RemovalSupport.h"
#include "base/Scoped.h"
#include "core/OsKind.h"

namespace {

const wchar_t kUninstallKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const wchar_t kRunKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
// One path serves both roots: the user's own folders are listed below HKEY_CURRENT_USER, the
// common ones below HKEY_LOCAL_MACHINE.
const wchar_t kShellFoldersKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

struct ShellFolderValue {
    HKEY root;
    const wchar_t* key;
    const wchar_t* value;
};

// By ShellFolderKind.
const ShellFolderValue kShellFolders[] = {
    {HKEY_CURRENT_USER, kShellFoldersKey, L"Programs"},
    {HKEY_CURRENT_USER, kShellFoldersKey, L"Desktop"},
    {HKEY_CURRENT_USER, kShellFoldersKey, L"Start Menu"},
    {HKEY_CURRENT_USER, kShellFoldersKey, L"Startup"},
    {HKEY_LOCAL_MACHINE, kShellFoldersKey, L"Common Programs"},
    {HKEY_LOCAL_MACHINE, kShellFoldersKey, L"Common Desktop"},
    {HKEY_LOCAL_MACHINE, kShellFoldersKey, L"Common Start Menu"},
    {HKEY_LOCAL_MACHINE, kShellFoldersKey, L"Common Startup"},
    {HKEY_LOCAL_MACHINE, L"software\\Microsoft\\Windows\\CurrentVersion", L"ProgramFilesDir"},
};

}  // namespace

void DeleteUninstallKey(const CCatalogEntry& entry) {
    const std::wstring& name = entry.m_strUninstallKey;
    if (IsNotFound(name)) return;
    // The name selects a key whose whole tree is deleted, and the registry takes a backslash in it
    // as a step to a deeper key. That is why it has to pass the check before it is joined to the
    // Uninstall key.
    if (!AcceptCatalogValue(IsPlainName(name), L"UNINSTALL_KEY", name)) return;
    DeleteMachineKeyTree(kUninstallKey, name);
}

void KTCRemoveRegRunKey(const CCatalogEntry& entry) {
    base::CScopedKey run;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRunKey, 0, KEY_ALL_ACCESS, run.Receive()) == ERROR_SUCCESS) {
        // The value named after the driver is deleted whether or not the catalog lists any run
        // items.
        RegDeleteValueW(run.Get(), entry.m_strDriverName.c_str());
        run.Reset();
    }
    if (IsNotFound(entry.m_strRunItems)) return;
    // The key was closed by the Reset above, so the listed items need it opened anew.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRunKey, 0, KEY_ALL_ACCESS, run.Receive()) != ERROR_SUCCESS) return;
    for (const std::wstring& name : SplitCatalogList(entry.m_strRunItems, L",")) {
        // A listed value that does not exist only goes without a trace line; the loop carries on
        // with the next name.
        if (RegDeleteValueW(run.Get(), name.c_str()) == ERROR_SUCCESS)
            CleanerDebug(L"KTCRemoveRegRunKey: %s\n", name.c_str());
    }
}

// Works through two catalog lists, menu folders and then desktop icons, and tries each name in the
// user's folder and, on the NT family, in the common one. Two folder names on NT thus lead to up
// to four deletions. A refused name or an unreadable shell folder skips only its own turn, and the
// results of the deletions are ignored, so one missing item does not stop the rest.
void KTCRemoveFolder(const CCatalogEntry& entry) {
    const bool nt = IsNtFamilyCleaner(CurrentOsFamily());
    std::wstring folder;
    if (!IsNotFound(entry.m_strFolderName)) {
        for (const std::wstring& name : SplitCatalogList(entry.m_strFolderName, L",")) {
            if (!AcceptCatalogValue(IsFolderValue(name), L"FOLDER_NAME", name)) continue;
            for (int kind : {SHELL_PROGRAMS, SHELL_COMMON_PROGRAMS}) {
                if (kind == SHELL_COMMON_PROGRAMS && !nt) continue;
                if (!GetShellFolder(kind, folder)) continue;
                CleanerDebug(L"KTCRemoveFolder: %s%s", folder.c_str(), name.c_str());
                DeleteShellPath(MenuFolderPath(folder, name));
            }
        }
    }
    if (!IsNotFound(entry.m_strIconName)) {
        for (const std::wstring& name : SplitCatalogList(entry.m_strIconName, L",")) {
            if (!AcceptCatalogValue(IsFileNameValue(name), L"ICON_NAME", name)) continue;
            for (int kind : {SHELL_DESKTOP, SHELL_COMMON_DESKTOP}) {
                if (kind == SHELL_COMMON_DESKTOP && !nt) continue;
                if (!GetShellFolder(kind, folder)) continue;
                CleanerDebug(L"KTCRemoveFolder: %s%s%s", folder.c_str(), name.c_str(), L".LNK");
                // ShortcutPath makes the full path to delete; the ".LNK" in the line above belongs
                // to the trace text only.
                DeleteShellPath(ShortcutPath(folder, name));
            }
        }
    }
}

// Looks the folder up in the registry and returns it with a backslash added, so that "C:\Menu"
// becomes "C:\Menu\" and names can follow directly. On failure the caller's string keeps its
// former content, so the result has to be checked before the string is used.
bool GetShellFolder(int kind, std::wstring& folder) {
    // The kind is the index into kShellFolders, so the bound has to match the table's last row
    // when a kind is added.
    if (kind < 0 || kind > SHELL_PROGRAM_FILES) return false;
    const ShellFolderValue& source = kShellFolders[kind];
    base::CScopedKey key;
    if (RegOpenKeyExW(source.root, source.key, 0, KEY_READ, key.Receive()) != ERROR_SUCCESS) return false;
    // The query may fill 1024 bytes, which is 512 characters; the 513th stays zero and ends a
    // value stored without a terminator. A longer value makes the query fail, and the function
    // returns false.
    wchar_t value[513] = {};  // at most 1024 bytes
    DWORD type = 0, size = 1024;
    LONG rc = RegQueryValueExW(key.Get(), source.value, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    key.Reset();
    if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ) || !value[0]) return false;
    folder = value;
    folder += L"\\";
    return true;
}

bool DeleteShellPath(const std::wstring& path) {
    if (path.empty()) return false;  // refused by its maker: nothing to delete
    std::vector<wchar_t> from(path.begin(), path.end());
    // SHFileOperationW expects a list of names, each ended by a zero, with one more zero closing
    // the list. With a single zero it would read on past the path.
    from.push_back(L'\0');
    from.push_back(L'\0');
    SHFILEOPSTRUCTW operation = {};
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.data();
    // These flags suppress the questions and error boxes. Without the undo flag the items are
    // deleted outright and do not go to the recycle bin.
    operation.fFlags = FOF_NOCONFIRMATION | FOF_NOERRORUI;
    // The call can return 0 although part of the operation was aborted, so the abort flag counts
    // too.
    return SHFileOperationW(&operation) == 0 && !operation.fAnyOperationsAborted;
}

bool RebootSystem() {
    // On the NT family a process may restart the computer only with the shutdown privilege enabled
    // in its token, where it is normally present but disabled. A failure in this block is not
    // reported here; the restart is requested all the same, and its result is the one returned.
    if (IsNtFamilyCleaner(CurrentOsFamily())) {
        base::CScopedHandle token;
        if (OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, token.Receive())) {
            TOKEN_PRIVILEGES privileges = {};
            privileges.PrivilegeCount = 1;
            privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
            if (LookupPrivilegeValueW(nullptr, L"SeShutdownPrivilege", &privileges.Privileges[0].Luid))
                AdjustTokenPrivileges(token.Get(), FALSE, &privileges, 0, nullptr, nullptr);
        }
    }
    return CleanerSystem().RequestRestart(EWX_REBOOT);
}
