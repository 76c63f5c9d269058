/*
 * Works out the installation's folder and file names, starts programs through the shell and
 * deletes folder trees. Build fills the looked-up folders and hands Program Files to
 * SetProgramFiles, which derives the product's own paths with JoinPath. StartProgram and
 * RemoveFolderTree share no state with these and work on the path they are given.
 */
#include "InstallPaths.h"

#include <shellapi.h>

#include "SetupUtil.h"
#include "base/Scoped.h"
#include "core/SystemUtil.h"

namespace {

bool IsDots(const wchar_t* name) {
    return (name[0] == L'.' && name[1] == 0) || (name[0] == L'.' && name[1] == L'.' && name[2] == 0);
}

}  // namespace

bool CInstallPaths::Build() {
    bool all = true;
    // The &= does not short-circuit, so a failed lookup still lets the later ones run.
    all &= GetSpecialFolder(CSystemUtil::FolderProgramFiles, programFiles) == 1;
    all &= GetSpecialFolder(CSystemUtil::FolderSystem, system) == 1;
    all &= GetSpecialFolder(CSystemUtil::FolderTemp, temp) == 1;
    all &= GetSpecialFolder(CSystemUtil::FolderPrograms, programs) == 1;
    all &= GetSpecialFolder(CSystemUtil::FolderDesktop, desktop) == 1;
    SetProgramFiles(programFiles);
    return all && !programFiles.empty();
}

void CInstallPaths::SetProgramFiles(const std::wstring& folder) {
    programFiles = folder;
    // Without the Program Files folder there is no installation to name;
    // relative names would land in the current folder.
    if (folder.empty()) {
        maker.clear();
        install.clear();
        mainProgram.clear();
        return;
    }
    maker = JoinPath(folder, L"Varnelo");
    // The closing separator lets file names be appended directly: "C:\Apps\" gives
    // "C:\Apps\Varnelo\KT204\" and then "C:\Apps\Varnelo\KT204\KT204.exe".
    install = JoinPath(maker, L"KT204") + L"\\";
    mainProgram = install + L"KT204.exe";
}

std::wstring JoinPath(const std::wstring& folder, const std::wstring& name) {
    // An empty folder adds no separator, which would turn a relative name into one at the drive's
    // root.
    if (folder.empty()) return name;
    bool folderEnds = folder.back() == L'\\' || folder.back() == L'/';
    bool nameStarts = !name.empty() && (name.front() == L'\\' || name.front() == L'/');
    if (folderEnds && nameStarts) return folder + name.substr(1);
    if (folderEnds || nameStarts) return folder + name;
    return folder + L"\\" + name;
}

INT_PTR StartProgram(const std::wstring& path) {
    // The program's own folder becomes its working directory. Without a separator, npos + 1 wraps
    // to 0, the folder is empty and the shell gets nullptr.
    std::wstring folder = path.substr(0, path.find_last_of(L"\\/") + 1);
    HINSTANCE result = ShellExecuteW(nullptr, L"open", path.c_str(), nullptr, folder.empty() ? nullptr : folder.c_str(),
                                     SW_SHOWNORMAL);
    return reinterpret_cast<INT_PTR>(result);
}

void RemoveFolderTree(const std::wstring& folder) {
    // Only a full path: an empty or relative one would mean the current folder.
    if (folder.size() < 3 || folder[1] != L':' || (folder[2] != L'\\' && folder[2] != L'/')) {
        // Network paths such as \\server\share have no drive letter and are let through here.
        if (folder.compare(0, 2, L"\\\\") != 0) return;
    }
    std::wstring inside = folder;
    if (!inside.empty() && inside.back() != L'\\') inside += L'\\';
    WIN32_FIND_DATAW found;
    base::CScopedFind find(FindFirstFileW((inside + L"*").c_str(), &found));
    if (find) {
        do {
            if (IsDots(found.cFileName)) continue;
            std::wstring path = inside + found.cFileName;
            // Windows refuses to delete a read-only file, so the attribute goes first.
            if (found.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
                SetFileAttributesW(path.c_str(), found.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY);
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
                    RemoveDirectoryW(path.c_str());
                else
                    RemoveFolderTree(path);
            } else {
                DeleteFileW(path.c_str());
            }
        } while (FindNextFileW(find.Get(), &found));
        // The folder cannot go while it is being listed.
        find.Reset();
    }
    // Succeeds only on an empty folder, so anything that could not be deleted keeps its parent
    // folders too.
    RemoveDirectoryW(inside.c_str());
}
