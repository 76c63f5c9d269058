/*
 * Gives the setup tests scratch folders on the real disk and plain helpers to look at what a
 * program left there. A scratch folder gets a unique name when it is built and is deleted with its
 * contents through RemoveTree when it goes out of scope. Listing and removal both walk the tree
 * recursively and rely on folder paths ending in a backslash, which their entry points add where
 * it is missing. Failures are not thrown: they show as a marker text, a false or a shorter list.
 */
#include "SetupTestSupport.h"

#include <algorithm>

#include "base/Text.h"

CScratchFolder::CScratchFolder() {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    static unsigned counter = 0;
    // The process id keeps parallel test programs apart and the counter keeps folders within one
    // program apart. A name left by an earlier process with the same id is passed over by counting
    // on; any other error ends the loop, as a new number would not cure it.
    for (;;) {
        m_path = base::Format(L"%sKT204setup%lu_%u\\", temp, GetCurrentProcessId(), ++counter);
        if (CreateDirectoryW(m_path.c_str(), nullptr)) break;
        if (GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
}

CScratchFolder::~CScratchFolder() { RemoveTree(m_path); }

// Creates one level only, so a nested name needs its parent made first. Asking again for an
// existing sub-folder just returns its path.
std::wstring CScratchFolder::Sub(const std::wstring& name) const {
    std::wstring path = m_path + name + L"\\";
    CreateDirectoryW(path.c_str(), nullptr);
    return path;
}

std::string ReadBytes(const std::wstring& path) {
    // Sharing allows other readers only, so a file that another program still holds open for
    // writing also reads as "(missing)".
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return "(missing)";
    std::string out;
    char buffer[65536];
    // At the end of the file ReadFile succeeds with 0 bytes, which is what stops the loop.
    DWORD got = 0;
    while (ReadFile(h, buffer, sizeof(buffer), &got, nullptr) && got) out.append(buffer, got);
    CloseHandle(h);
    return out;
}

bool FileExists(const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The relative path grows with each level while root stays the same: a file b.txt in folder a is
// listed as a\b.txt. Folders are only walked through, so an empty one leaves no trace in the list.
static void ListInto(const std::wstring& root, const std::wstring& relative, std::vector<std::wstring>& out) {
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((root + relative + L"*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        std::wstring name = data.cFileName;
        // Following these two entries would recurse without end. In a do-while loop, continue
        // still goes through FindNextFileW.
        if (name == L"." || name == L"..") continue;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            ListInto(root, relative + name + L"\\", out);
        else
            out.push_back(relative + name);
    } while (FindNextFileW(find, &data));
    FindClose(find);
}

std::vector<std::wstring> ListFiles(const std::wstring& folder) {
    std::wstring root = folder;
    if (!root.empty() && root.back() != L'\\') root += L'\\';
    std::vector<std::wstring> out;
    ListInto(root, L"", out);
    // The file system decides the order of a search, so sorting is what lets tests compare whole
    // lists.
    std::sort(out.begin(), out.end());
    return out;
}

void RemoveTree(const std::wstring& folder) {
    std::wstring root = folder;
    if (!root.empty() && root.back() != L'\\') root += L'\\';
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((root + L"*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = data.cFileName;
            if (name == L"." || name == L"..") continue;
            std::wstring path = root + name;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(path);
            } else {
                // DeleteFileW refuses a read-only file, so the attributes are reset first.
                SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(path.c_str());
            }
        } while (FindNextFileW(find, &data));
        // Closed before the folder is removed, because an open search handle would hold on to it.
        FindClose(find);
    }
    // Works only on an empty folder, hence after the contents. For a folder that does not exist it
    // simply fails, so removing twice does no harm.
    RemoveDirectoryW(root.c_str());
}

std::string Narrow(const std::wstring& text) { return base::ToCodePage(text, CP_UTF8); }
