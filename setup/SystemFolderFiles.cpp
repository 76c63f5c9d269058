/*
 * Sorts an archive entry into one of three destination rules by comparing its name with fixed
 * lists. The list written on every run depends on the program, while the runtime list is shared by
 * both.
 */
#include "SystemFolderFiles.h"

namespace {

// Written to the system folder on every run.
const wchar_t* const kInstallerAlways[] = {L"Uninstall204.exe", L"Update204.dll", L"Lang_OTHER_KOR.dll"};
const wchar_t* const kUpdateManagerAlways[] = {L"Uninstall204.exe"};

// Shared runtime files: never replaced once the system folder has them.
const wchar_t* const kRuntimeFiles[] = {L"MFC42D.DLL",   L"MFCN42D.DLL", L"MFCO42D.DLL", L"MSVCRTD.DLL",
                                        L"IMEKR98U.IME", L"MFC42.DLL",   L"MFC42LOC.DLL"};

// Folds only A to Z, so the result does not depend on the locale; any other character has to match
// exactly.
wchar_t Lower(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

bool SameName(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

template <size_t N>
bool Listed(const wchar_t* const (&list)[N], std::wstring_view name) {
    for (const wchar_t* listed : list)
        if (SameName(listed, name)) return true;
    return false;
}

}  // namespace

SystemFolderRule SystemFolderRuleFor(SetupProgram program, std::wstring_view entryName) {
    bool always = program == SetupProgram::Installer ? Listed(kInstallerAlways, entryName)
                                                     : Listed(kUpdateManagerAlways, entryName);
    // The program's own list is asked first, so a name on both lists would be written every time.
    if (always) return SystemFolderRule::Always;
    if (Listed(kRuntimeFiles, entryName)) return SystemFolderRule::WhenMissing;
    return SystemFolderRule::DefaultFolder;
}
