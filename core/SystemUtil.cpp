/*
 * Wraps the Windows calls for folders, version, administrator rights, starting programs and
 * restarting. The methods keep no state of their own between calls; what they share is the
 * replaceable token query. Version questions go through ReadOsVersion, and IdentifyOs turns the
 * answer into the kind that a caller can hand to IsAdministrator. Folders come from system calls
 * or from the registry, and GetFolder gives them all one form.
 */
#include "SystemUtil.h"

#include "OsKind.h"
#include "OsVersion.h"
#include "base/App.h"
#include "base/Scoped.h"
#include "base/Text.h"

#include <vector>

// IsAdministrator makes its token queries through this pointer, so another function can stand in
// for the system's.
CSystemUtil::TokenInformationFn CSystemUtil::s_getTokenInformation = &GetTokenInformation;

namespace {

constexpr DWORD kFolderBufferChars = 1024;

bool ReadShellFolder(HKEY root, const wchar_t* subKey, const wchar_t* name, std::wstring& out) {
    base::CScopedKey key;
    if (RegOpenKeyExW(root, subKey, 0, KEY_READ, key.Receive()) != ERROR_SUCCESS) return false;
    wchar_t buffer[kFolderBufferChars] = {};
    // One character less than the buffer is offered. The buffer starts zeroed, so the text is
    // terminated even when the stored value has no closing zero.
    DWORD type = 0, size = sizeof(buffer) - sizeof(wchar_t);
    LONG rc = RegQueryValueExW(key.Get(), name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
    out = buffer;
    return true;
}

}  // namespace

// Every folder is returned with a closing backslash, so callers can append a file name directly.
// The output is written only on success.
bool CSystemUtil::GetFolder(int kind, std::wstring& out) const {
    wchar_t buffer[kFolderBufferChars] = {};
    std::wstring folder;
    switch (kind) {
    case FolderWindows:
        if (!GetWindowsDirectoryW(buffer, kFolderBufferChars)) return false;
        folder = buffer;
        break;
    case FolderSystem:
        if (!GetSystemDirectoryW(buffer, kFolderBufferChars)) return false;
        folder = buffer;
        break;
    case FolderTemp:
        if (!GetTempPathW(kFolderBufferChars, buffer)) return false;
        // GetTempPathW already ends its path with a backslash, so this case returns before the one
        // added below.
        out = buffer;
        return true;
    case FolderProgramFiles:
        if (!ReadShellFolder(HKEY_LOCAL_MACHINE, L"software\\Microsoft\\Windows\\CurrentVersion", L"ProgramFilesDir",
                             folder))
            return false;
        break;
    case FolderPrograms:
    case FolderDesktop:
        if (!ReadShellFolder(HKEY_CURRENT_USER,
                             L"software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                             kind == FolderPrograms ? L"Programs" : L"Desktop", folder))
            return false;
        break;
    default: return false;
    }
    out = base::Format(L"%s\\", folder.c_str());
    return true;
}

std::wstring CSystemUtil::PatchText(unsigned major, unsigned minor, const std::wstring& servicePack) {
    if (major > 4) return servicePack;
    return base::Format(L"version %d.%d %s", static_cast<int>(major), static_cast<int>(minor), servicePack.c_str());
}

bool CSystemUtil::IdentifyOs(int& osKind, std::wstring& patchText) const {
    OsVersion version;
    if (!ReadOsVersion(version)) return false;
    // Set before the kind is checked, so the caller has the patch text even when an unknown
    // version makes this return false. osKind is left unchanged then.
    patchText = PatchText(version.major, version.minor, version.servicePack);
    int kind = OsKindFromVersion(version.platformId, version.major, version.minor);
    if (kind == OS_UNKNOWN) return false;
    osKind = kind;
    return true;
}

bool CSystemUtil::GetCountry(std::wstring& out) const {
    wchar_t buffer[100] = {};
    // The result is not checked: if the call fails, the zeroed buffer gives an empty string and
    // the method still returns true.
    GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SENGCOUNTRY, buffer, 100);
    out = buffer;
    return true;
}

bool CSystemUtil::IsAdministrator(int osKind) const {
    // Windows 95, 98 and Me have no process tokens or administrator accounts, so there is nothing
    // to query.
    if (osKind >= OS_WIN95 && osKind <= OS_WINME) return true;
    base::CScopedHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.Receive())) return false;
    bool admin = false;
    TOKEN_ELEVATION elevation = {};
    DWORD size = 0;
    // Elevation is asked only on Vista and later, which introduced it. If that query fails, the
    // group check below decides instead.
    if (osKind == OS_VISTA_AND_LATER &&
        s_getTokenInformation(token.Get(), TokenElevation, &elevation, sizeof(elevation), &size)) {
        admin = elevation.TokenIsElevated != 0;
    } else {
        size = 0;
        // Called with no buffer, this is expected to fail and only report the bytes needed. If the
        // size stays 0, the group check is skipped and the answer is false.
        s_getTokenInformation(token.Get(), TokenGroups, nullptr, 0, &size);
        std::vector<BYTE> buffer(size ? size : 1);
        SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
        PSID adminSid = nullptr;
        if (size && s_getTokenInformation(token.Get(), TokenGroups, buffer.data(), size, &size) &&
            AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                     &adminSid)) {
            auto* groups = reinterpret_cast<TOKEN_GROUPS*>(buffer.data());
            // A group kept for deny only grants nothing.
            for (DWORD i = 0; i < groups->GroupCount && !admin; ++i)
                admin = !(groups->Groups[i].Attributes & SE_GROUP_USE_FOR_DENY_ONLY) &&
                        EqualSid(groups->Groups[i].Sid, adminSid) != FALSE;
            FreeSid(adminSid);
        }
    }
    return admin;
}

// True means that the program was started; its exit code is not reported, even after a wait.
bool CSystemUtil::RunProgram(const std::wstring& commandLine, bool wait) const {
    // CreateProcessW may write into its command line, so it gets a writable, zero-terminated copy.
    std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
    line.push_back(L'\0');
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE,
                        DETACHED_PROCESS | CREATE_DEFAULT_ERROR_MODE | CREATE_SEPARATE_WOW_VDM, nullptr, nullptr, &si,
                        &pi))
        return false;
    // Both handles are owned from here and closed on return; closing them does not end the
    // program.
    base::CScopedHandle process(pi.hProcess), thread(pi.hThread);
    if (wait) {
        WaitForInputIdle(pi.hProcess, 2000);
        // Keep this thread's windows alive while the program runs. The
        // process handle is waited on, so a program whose exit code happens
        // to be 259 does not keep us here.
        for (;;) {
            DWORD rc = MsgWaitForMultipleObjects(1, &pi.hProcess, FALSE, INFINITE, QS_ALLINPUT);
            // With one handle, WAIT_OBJECT_0 means that the program ended and WAIT_OBJECT_0 + 1
            // that messages wait. Everything but messages, a failed wait included, ends the loop.
            if (rc != WAIT_OBJECT_0 + 1) break;
            if (!base::PumpWaitingMessages()) break;
        }
    }
    return true;
}

void CSystemUtil::Reboot() const {
    OsVersion version;
    // NT systems let a process restart Windows only with the shutdown privilege enabled in its
    // token, and it is normally held but disabled. Windows 9x has no privileges, so the step is
    // skipped there.
    if (ReadOsVersion(version) && version.platformId == kPlatformNT) {
        base::CScopedHandle token;
        if (OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, token.Receive())) {
            TOKEN_PRIVILEGES tp = {};
            tp.PrivilegeCount = 1;
            tp.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
            if (LookupPrivilegeValueW(nullptr, L"SeShutdownPrivilege", &tp.Privileges[0].Luid))
                AdjustTokenPrivileges(token.Get(), FALSE, &tp, 0, nullptr, nullptr);
        }
    }
    ExitWindowsEx(EWX_REBOOT, 0);
}

// Answers by opening the file for reading, so true means present and readable. A folder gives
// false, because opening one needs a flag not passed here. Sharing read and write lets a file that
// another program is writing still count, if that program shares reading.
bool CSystemUtil::FileExists(const std::wstring& path) const {
    base::CScopedFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return file.IsValid();
}
