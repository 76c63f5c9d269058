// Which archive entries the installer and the update manager send to the
// Windows system folder instead of the program folder. No Windows header.
#pragma once
#include <string_view>

// The program that unpacks: the two differ in their lists.
enum class SetupProgram {
    Installer,
    UpdateManager,
};

enum class SystemFolderRule {
    DefaultFolder,  // not on the lists: the default (program) folder
    Always,         // the system folder, written every time
    WhenMissing,    // the system folder, only when no file of that name is there yet
};

// Compares the whole entry name with the program's lists, without regard to
// case ("mfc42.dll" is "MFC42.DLL"; "sub/MFC42.DLL" is on no list).
SystemFolderRule SystemFolderRuleFor(SetupProgram program, std::wstring_view entryName);
