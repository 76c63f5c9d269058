// Folders, Windows version, country, administrator check, running programs
// and rebooting.
#pragma once
#include <windows.h>

#include <string>

class CSystemUtil {
public:
    enum FolderKind {
        FolderWindows = 1,
        FolderSystem = 2,
        FolderTemp = 3,
        FolderProgramFiles = 4,
        FolderPrograms = 5,
        FolderDesktop = 6,
    };

    // Kinds 1, 2, 4, 5 and 6 end with one added backslash; kind 3 is the
    // temporary folder as the system gives it. Any other kind fails.
    bool GetFolder(int kind, std::wstring& out) const;

    // The patch text is filled even when no code fits the version.
    bool IdentifyOs(int& osKind, std::wstring& patchText) const;
    // The patch text for a version: the service-pack text above major 4,
    // else "version M.N SP".
    static std::wstring PatchText(unsigned major, unsigned minor, const std::wstring& servicePack);

    bool GetCountry(std::wstring& out) const;
    // Always true on the 9x family. On the NT family the Administrators group
    // counts only when the token may use it: a filtered token carries it for
    // deny only. From major version 6 on the token's elevation decides.
    bool IsAdministrator(int osKind) const;

    // The way the process token is read; replaceable for tests.
    using TokenInformationFn = BOOL(WINAPI*)(HANDLE, TOKEN_INFORMATION_CLASS, LPVOID, DWORD, PDWORD);
    static TokenInformationFn s_getTokenInformation;

    // Starts a command line; with wait, dispatches this thread's messages
    // until the program has ended.
    bool RunProgram(const std::wstring& commandLine, bool wait) const;
    void Reboot() const;
    bool FileExists(const std::wstring& path) const;
};
