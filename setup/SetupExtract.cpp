#include "SetupExtract.h"

#include <winternl.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <vector>

#include "base/Text.h"

namespace {

// Decompressed bytes read from an entry and written at a time: most files
// of the program archives take one write.
constexpr size_t kChunkSize = 1024 * 1024;

// The attributes an entry can give its file: the settable ones of the DOS
// attribute byte. Archives made on Unix keep the file mode in the upper
// half, which means nothing to Windows.
constexpr DWORD kEntryAttributes =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

// 100-ns intervals between 1601-01-01 and 1970-01-01.
constexpr ULONGLONG kUnixEpochInFileTime = 116444736000000000ULL;

FILETIME FileTimeFromCalendar(time_t t) {
    ULONGLONG ticks = static_cast<ULONGLONG>(t) * 10000000ULL + kUnixEpochInFileTime;
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFF);
    ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return ft;
}

// folder + name; a folder given without its closing separator gets one, so
// the file lands inside the folder and not beside it.
std::wstring InFolder(const std::wstring& folder, const std::wstring& name) {
    if (folder.empty() || folder.back() == L'\\' || folder.back() == L'/') return folder + name;
    return folder + L'\\' + name;
}

// The NT name of a file (\??\C:\... or \??\UNC\server\...), empty when the
// path cannot be made full.
std::wstring NtPathOf(const std::wstring& path) {
    DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (n == 0) return std::wstring();
    std::wstring full(n, L'\0');
    n = GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
    if (n == 0 || n >= full.size()) return std::wstring();
    full.resize(n);
    if (full.compare(0, 4, L"\\\\?\\") == 0) return L"\\??\\" + full.substr(4);
    if (full.compare(0, 2, L"\\\\") == 0) return L"\\??\\UNC\\" + full.substr(2);
    return L"\\??\\" + full;
}

bool OpensForReading(const std::wstring& path) {
    base::CScopedFile h(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return h.IsValid();
}

bool FreeSpace(const std::wstring& volume, ULONGLONG& bytes) {
    ULARGE_INTEGER available, total, free;
    if (!GetDiskFreeSpaceExW(volume.c_str(), &available, &total, &free)) return false;
    bytes = available.QuadPart;
    return true;
}

// The root of the volume a folder is on (the folder need not exist yet);
// the full folder itself when that cannot be told.
std::wstring VolumeOf(const std::wstring& folder) {
    wchar_t root[MAX_PATH + 1] = {};
    if (GetVolumePathNameW(folder.c_str(), root, MAX_PATH)) return root;
    DWORD n = GetFullPathNameW(folder.c_str(), MAX_PATH, root, nullptr);
    return n > 0 && n < MAX_PATH ? std::wstring(root) : folder;
}

// Picks the folder an entry goes to; false when the entry is skipped.
using FolderChoice = std::function<bool(const std::wstring& name, std::wstring& folder)>;

// What the entries to be written declare, against the free space of each
// volume they go to. The reader never hands out more than an entry
// declares, so an archive that passes cannot fill the disk. Raises
// CFileException.
void CheckRoom(CZipReader& zip, const FolderChoice& choose) {
    struct Volume {
        std::wstring root;
        ULONGLONG declared;
    };
    std::vector<Volume> volumes;
    std::wstring lastFolder, lastRoot;
    for (bool more = zip.GoToFirstEntry(); more; more = zip.GoToNextEntry()) {
        CZipEntryInfo info;
        zip.GetEntryInfo(info);
        std::wstring folder;
        if (!choose(info.m_strName, folder)) continue;
        if (folder != lastFolder) {
            lastFolder = folder;
            lastRoot = VolumeOf(folder);
        }
        Volume* volume = nullptr;
        for (Volume& v : volumes)
            if (lstrcmpiW(v.root.c_str(), lastRoot.c_str()) == 0) volume = &v;
        if (!volume) volume = &volumes.emplace_back(Volume{lastRoot, 0});
        volume->declared += info.m_dwSize;
    }
    for (const Volume& v : volumes) {
        ULONGLONG free = 0;
        if (!CExtractSeams::s_freeSpace(v.root, free) || v.declared <= free) continue;
        throw CFileException(CFileException::WriteFailed, ERROR_DISK_FULL,
                             "the archive needs " + std::to_string(v.declared) + " bytes on " +
                                 base::ToCodePage(v.root, CP_UTF8) + ", which has " + std::to_string(free) + " free");
    }
}

void Report(std::wstring* failure, const std::exception& error, DWORD osError) {
    if (!failure) return;
    *failure = base::FromCodePage(error.what(), CP_UTF8);
    if (osError) *failure += base::Format(L" (error %lu)", static_cast<unsigned long>(osError));
}

DWORD Extract(const std::function<void(CZipReader&)>& open, const FolderChoice& choose, std::wstring* failure) {
    try {
        CZipReader zip;
        open(zip);  // the whole directory and every name are checked here, before any write
        CheckRoom(zip, choose);
        std::vector<BYTE> buffer(kChunkSize);
        std::wstring madeFolder;
        for (bool more = zip.GoToFirstEntry(); more; more = zip.GoToNextEntry()) {
            CZipEntryInfo info;
            zip.GetEntryInfo(info);
            std::wstring folder;
            if (!choose(info.m_strName, folder)) continue;
            // A folder entry names no file to write.
            if (info.m_strName.back() == L'/' || info.m_strName.back() == L'\\') continue;
            if (folder != madeFolder) {
                CreateDirectoryW(folder.c_str(), nullptr);  // an existing folder is fine
                madeFolder = folder;
            }
            CExtractFile file;
            // A file that cannot be created (a sub-folder that does not exist
            // under the target) is skipped.
            if (!file.Create(InFolder(folder, info.m_strName))) continue;
            zip.OpenEntry();
            for (;;) {
                size_t got = zip.ReadEntry(buffer.data(), buffer.size());
                file.Write(buffer.data(), got);
                if (got < buffer.size()) break;
            }
            zip.CloseEntry();
            RestoreFileInfo(file, info);
        }
        zip.Close();
        return EXTRACT_OK;
    } catch (const CZipException& e) {
        Report(failure, e, 0);
        return EXTRACT_ZIP_ERROR;
    } catch (const CFileException& e) {
        Report(failure, e, e.m_lOsError);
        return EXTRACT_FAILED;
    } catch (const std::exception& e) {
        Report(failure, e, 0);
        return EXTRACT_FAILED;
    } catch (...) {
        if (failure) *failure = L"unknown failure";
        return EXTRACT_FAILED;
    }
}

FolderChoice ProgramArchiveChoice(const std::wstring& defaultFolder, const std::wstring& systemFolder,
                                  SetupProgram program, const std::wstring& runtimeFolder) {
    std::wstring presentIn = runtimeFolder.empty() ? systemFolder : runtimeFolder;
    return [=](const std::wstring& name, std::wstring& folder) {
        switch (SystemFolderRuleFor(program, name)) {
        case SystemFolderRule::Always: folder = systemFolder; return true;
        case SystemFolderRule::WhenMissing:
            // A runtime file the system already has is never replaced.
            if (OpensForReading(InFolder(presentIn, name))) return false;
            folder = systemFolder;
            return true;
        case SystemFolderRule::DefaultFolder: break;
        }
        folder = defaultFolder;
        return true;
    };
}

FolderChoice OneFolder(const std::wstring& target) {
    return [=](const std::wstring&, std::wstring& folder) {
        folder = target;
        return true;
    };
}

}  // namespace

bool (*CExtractSeams::s_freeSpace)(const std::wstring&, ULONGLONG&) = &FreeSpace;

CExtractFile::~CExtractFile() { Discard(); }

bool CExtractFile::Create(const std::wstring& path) {
    Discard();
    m_strPath = path;
    // Where no file has the name yet, nothing can be lost: the data goes
    // there at once (and is removed when it is not finished).
    m_hFile.Reset(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (m_hFile) {
        m_strTempPath = path;
        m_bInPlace = true;
        return true;
    }
    m_bInPlace = false;
    m_strTempPath = path + L".kt204part";
    // DELETE access lets the open file be renamed into place.
    m_hFile.Reset(CreateFileW(m_strTempPath.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!m_hFile) m_strTempPath.clear();
    return m_hFile.IsValid();
}

void CExtractFile::Write(const void* data, size_t size) {
    const auto* p = static_cast<const BYTE*>(data);
    while (size > 0) {
        DWORD want = size > 0x10000000 ? 0x10000000 : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(m_hFile.Get(), p, want, &written, nullptr) || written != want)
            throw CFileException(CFileException::WriteFailed, GetLastError(),
                                 "cannot write " + base::ToCodePage(m_strPath, CP_UTF8));
        p += written;
        size -= written;
    }
}

bool CExtractFile::Finish(const FILETIME& created, const FILETIME& accessed, const FILETIME& modified, DWORD attributes,
                          bool& infoSet) {
    infoSet = false;
    if (!m_hFile) return false;
    if (m_bInPlace) {
        m_strTempPath.clear();
        return SetInfoAndClose(created, accessed, modified, attributes, infoSet);
    }
    // A read-only file is not replaced, as opening it for writing would fail
    // (a rename alone would not ask).
    DWORD existing = GetFileAttributesW(m_strPath.c_str());
    std::wstring ntName = NtPathOf(m_strPath);
    if ((existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_READONLY)) || ntName.empty()) {
        Discard();
        return false;
    }
    // Renamed while open: one step, and the handle stays on the file for
    // its times and attributes.
    std::vector<BYTE> buffer(offsetof(FILE_RENAME_INFORMATION, FileName) + (ntName.size() + 1) * sizeof(wchar_t));
    auto* rename = reinterpret_cast<FILE_RENAME_INFORMATION*>(buffer.data());
    rename->ReplaceIfExists = TRUE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<ULONG>(ntName.size() * sizeof(wchar_t));
    std::memcpy(rename->FileName, ntName.c_str(), ntName.size() * sizeof(wchar_t));
    IO_STATUS_BLOCK io = {};
    if (!NT_SUCCESS(NtSetInformationFile(m_hFile.Get(), &io, rename, static_cast<ULONG>(buffer.size()),
                                         FileRenameInformation))) {
        // The file there cannot be replaced (in use): the entry is skipped.
        Discard();
        return false;
    }
    m_strTempPath.clear();
    return SetInfoAndClose(created, accessed, modified, attributes, infoSet);
}

bool CExtractFile::SetInfoAndClose(const FILETIME& created, const FILETIME& accessed, const FILETIME& modified,
                                   DWORD attributes, bool& infoSet) {
    IO_STATUS_BLOCK io = {};
    FILE_BASIC_INFORMATION basic = {};
    basic.CreationTime.LowPart = created.dwLowDateTime;
    basic.CreationTime.HighPart = static_cast<LONG>(created.dwHighDateTime);
    basic.LastAccessTime.LowPart = accessed.dwLowDateTime;
    basic.LastAccessTime.HighPart = static_cast<LONG>(accessed.dwHighDateTime);
    basic.LastWriteTime.LowPart = modified.dwLowDateTime;
    basic.LastWriteTime.HighPart = static_cast<LONG>(modified.dwHighDateTime);
    // As SetFileAttributes passes them: "normal" keeps the value from being
    // read as "leave unchanged".
    basic.FileAttributes = attributes | FILE_ATTRIBUTE_NORMAL;
    infoSet = NT_SUCCESS(NtSetInformationFile(m_hFile.Get(), &io, &basic, sizeof(basic), FileBasicInformation));
    m_hFile.Reset();
    return true;
}

void CExtractFile::Discard() {
    m_hFile.Reset();
    if (!m_strTempPath.empty()) {
        DeleteFileW(m_strTempPath.c_str());
        m_strTempPath.clear();
    }
}

int RestoreFileInfo(CExtractFile& file, const CZipEntryInfo& info) {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    FILETIME modified = info.m_tModified >= 0 ? FileTimeFromCalendar(info.m_tModified) : now;
    DWORD attributes = info.m_dwExternalAttributes & kEntryAttributes;
    bool infoSet = false;
    bool placed = file.Finish(now, now, modified, attributes, infoSet);
    return placed && infoSet ? 1 : 0;
}

DWORD ExtractProgramArchive(const std::wstring& archive, const std::wstring& defaultFolder,
                            const std::wstring& systemFolder, SetupProgram program, std::wstring* failure,
                            const std::wstring& runtimeFolder) {
    return Extract([&](CZipReader& zip) { zip.Open(archive); },
                   ProgramArchiveChoice(defaultFolder, systemFolder, program, runtimeFolder), failure);
}

DWORD ExtractAllFiles(const std::wstring& archive, const std::wstring& folder, std::wstring* failure) {
    return Extract([&](CZipReader& zip) { zip.Open(archive); }, OneFolder(folder), failure);
}

DWORD ExtractProgramArchive(zip::IZipInput& archive, const std::wstring& defaultFolder,
                            const std::wstring& systemFolder, SetupProgram program, std::wstring* failure,
                            const std::wstring& runtimeFolder) {
    return Extract([&](CZipReader& zip) { zip.Open(archive); },
                   ProgramArchiveChoice(defaultFolder, systemFolder, program, runtimeFolder), failure);
}

DWORD ExtractAllFiles(zip::IZipInput& archive, const std::wstring& folder, std::wstring* failure) {
    return Extract([&](CZipReader& zip) { zip.Open(archive); }, OneFolder(folder), failure);
}
