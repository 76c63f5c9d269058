#include "InstallPaths.h"

#include <shellapi.h>

#include "SetupUtil.h"

namespace {

bool IsDots(const wchar_t* name) {
    return (name[0] == L'.' && name[1] == 0) || (name[0] == L'.' && name[1] == L'.' && name[2] == 0);
}

}  // namespace

bool CInstallPaths::Build() {
    bool all = true;
    all &= GetSpecialFolder(4, programFiles) == 1;
    all &= GetSpecialFolder(2, system) == 1;
    all &= GetSpecialFolder(3, temp) == 1;
    all &= GetSpecialFolder(5, programs) == 1;
    all &= GetSpecialFolder(6, desktop) == 1;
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
    install = JoinPath(maker, L"KT204") + L"\\";
    mainProgram = install + L"KT204.exe";
}

std::wstring JoinPath(const std::wstring& folder, const std::wstring& name) {
    if (folder.empty()) return name;
    bool folderEnds = folder.back() == L'\\' || folder.back() == L'/';
    bool nameStarts = !name.empty() && (name.front() == L'\\' || name.front() == L'/');
    if (folderEnds && nameStarts) return folder + name.substr(1);
    if (folderEnds || nameStarts) return folder + name;
    return folder + L"\\" + name;
}

INT_PTR StartProgram(const std::wstring& path) {
    std::wstring folder = path.substr(0, path.find_last_of(L"\\/") + 1);
    HINSTANCE result = ShellExecuteW(nullptr, L"open", path.c_str(), nullptr,
                                     folder.empty() ? nullptr : folder.c_str(), SW_SHOWNORMAL);
    return reinterpret_cast<INT_PTR>(result);
}

void RemoveFolderTree(const std::wstring& folder) {
    // Only a full path: an empty or relative one would mean the current folder.
    if (folder.size() < 3 || folder[1] != L':' || (folder[2] != L'\\' && folder[2] != L'/')) {
        if (folder.compare(0, 2, L"\\\\") != 0) return;
    }
    std::wstring base = folder;
    if (!base.empty() && base.back() != L'\\') base += L'\\';
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((base + L"*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            if (IsDots(found.cFileName)) continue;
            std::wstring path = base + found.cFileName;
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
        } while (FindNextFileW(find, &found));
        FindClose(find);
    }
    RemoveDirectoryW(base.c_str());
}
