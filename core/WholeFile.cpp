/*
 * Keeps a small file readable across a failed rewrite by building the new content under a second
 * name. Writing flushes and closes that second file before moving it over the first, and reading
 * turns to it only when the first is absent. The functions that read, write and delete take the
 * second name from one helper, so they agree on it.
 */
#include "WholeFile.h"

#include <windows.h>

#include "base/Scoped.h"

namespace {

std::wstring NewName(const std::wstring& path) { return path + L".new"; }

bool ReadFileBytes(const std::wstring& path, size_t maxBytes, std::string& bytes) {
    base::CScopedFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    DWORD high = 0;
    DWORD size = GetFileSize(file.Get(), &high);
    // A size of 4 GB or more sets high; maxBytes bounds the allocation below.
    if (size == INVALID_FILE_SIZE || high != 0 || size > maxBytes) return false;
    std::string content(size, '\0');
    DWORD got = 0;
    if (size && (!ReadFile(file.Get(), content.data(), size, &got, nullptr) || got != size)) return false;
    // Assigned last, so a failed read leaves the caller's bytes untouched.
    bytes = std::move(content);
    return true;
}

}  // namespace

bool ReadWholeFile(const std::wstring& path, size_t maxBytes, std::string& bytes) {
    if (path.empty()) return false;
    // Existence decides, not readability: a locked or oversized NAME fails here without a look at
    // NAME.new.
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return ReadFileBytes(path, maxBytes, bytes);
    return ReadFileBytes(NewName(path), maxBytes, bytes);
}

bool WriteWholeFile(const std::wstring& path, const std::string& bytes) {
    if (path.empty()) return false;
    const std::wstring temp = NewName(path);
    {
        base::CScopedFile file(
            CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) return false;
        DWORD written = 0;
        bool ok = WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                  written == bytes.size() && FlushFileBuffers(file.Get());
        if (!ok) {
            // The handle shares nothing, so it must close before the delete can succeed.
            file.Reset();
            DeleteFileW(temp.c_str());
            return false;
        }
    }
    if (MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    // Windows 9x has no replacing move; a reader takes NAME.new meanwhile.
    if (GetLastError() == ERROR_CALL_NOT_IMPLEMENTED) {
        DeleteFileW(path.c_str());
        if (MoveFileW(temp.c_str(), path.c_str())) return true;
    }
    DeleteFileW(temp.c_str());
    return false;
}

void DeleteWholeFile(const std::wstring& path) {
    if (path.empty()) return;
    DeleteFileW(path.c_str());
    DeleteFileW(NewName(path).c_str());
}

std::wstring FileBeside(const std::wstring& otherFile, const wchar_t* name) {
    size_t slash = otherFile.find_last_of(L"\\/");
    if (otherFile.empty() || slash == std::wstring::npos) return std::wstring();
    // slash + 1 keeps the separator: C:\a\b.txt with c.txt gives C:\a\c.txt.
    return otherFile.substr(0, slash + 1) + name;
}
