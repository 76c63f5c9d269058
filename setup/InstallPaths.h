// Where the suite lives once installed: the folders of the installer, the
// update manager and the programs the program archive brings, each built once
// from the Windows folder lookups.
#pragma once
#include <windows.h>

#include <string>

// The product's name as the user sees it: program group, shortcuts, captions.
#define KT204_PRODUCT_TITLE L"퀸다프린터204"
// The frame window class (and title) of the running main program.
#define KT204_MAIN_WINDOW L"Varnelo Printer 204"

struct CInstallPaths {
    std::wstring programFiles;  // Program Files, with a closing separator
    std::wstring system;        // system folder, with a closing separator
    std::wstring temp;          // temporary folder, as the system gives it
    std::wstring programs;      // start-menu programs, with a closing separator
    std::wstring desktop;       // desktop, with a closing separator
    std::wstring maker;         // programFiles + "Varnelo"
    std::wstring install;       // programFiles + "Varnelo\KT204\"
    std::wstring mainProgram;   // install + "KT204.exe"

    // Looks every folder up; false when one of them cannot be found (the
    // folders found are filled all the same).
    bool Build();
    // The install folder and the files in it for a given Program Files folder
    // (all empty when it is empty).
    void SetProgramFiles(const std::wstring& folder);
};

// folder + name with exactly one separator between them.
std::wstring JoinPath(const std::wstring& folder, const std::wstring& name);

// Starts a program file with a normal window and without waiting, the way
// the shell opens it (no command line is built from the path). The result
// is the shell's: kStartFailedAtMost or less means the program did not start.
INT_PTR StartProgram(const std::wstring& path);
constexpr INT_PTR kStartFailedAtMost = 31;
inline bool ProgramStarted(INT_PTR startResult) { return startResult > kStartFailedAtMost; }

// Removes a folder (a full path) with everything below it; reparse points
// inside are removed as links, never followed.
void RemoveFolderTree(const std::wstring& folder);
