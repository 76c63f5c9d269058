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
    bool IsAdministrator(int osKind) const;

    // Starts a command line; with wait, dispatches this thread's messages
    // until the program has ended.
    bool RunProgram(const std::wstring& commandLine, bool wait) const;
    void Reboot() const;
    bool FileExists(const std::wstring& path) const;
};
