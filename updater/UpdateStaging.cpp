#include "UpdateStaging.h"

#include "setup/InstallPaths.h"
#include "setup/SystemFolderFiles.h"

namespace {

// Suffix of an installed file while its replacement moves in.
const wchar_t kBackupSuffix[] = L".kt204old";
// How deep the install folder's sub-folders are copied into the staging area.
constexpr int kMirrorDepth = 8;
// Bytes copied from a checked file at a time.
constexpr DWORD kCopyChunk = 64 * 1024;
// The attributes a placed file takes over from its staged copy.
constexpr DWORD kPlacedAttributes =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

bool IsDots(const wchar_t* name) {
    return (name[0] == L'.' && name[1] == 0) || (name[0] == L'.' && name[1] == L'.' && name[2] == 0);
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool OpensForReading(const std::wstring& path) {
    base::CScopedFile h(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return h.IsValid();
}

// Creates in `target` the sub-folders that `source` has (not the files).
void MirrorFolders(const std::wstring& source, const std::wstring& target, int depth) {
    if (depth <= 0) return;
    WIN32_FIND_DATAW found;
    base::CScopedFind find(FindFirstFileW((source + L"*").c_str(), &found));
    if (!find) return;
    do {
        if (IsDots(found.cFileName)) continue;
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;
        std::wstring sub = target + found.cFileName + L"\\";
        CreateDirectoryW(sub.c_str(), nullptr);
        MirrorFolders(source + found.cFileName + L"\\", sub, depth - 1);
    } while (FindNextFileW(find.Get(), &found));
}

// A free name for the backup of `target`. A backup an earlier update left
// (it may be the only copy of a file that could not be put back, or a
// program still running) is neither reused nor removed. Empty when there is
// no free name.
std::wstring BackupName(const std::wstring& target) {
    for (int n = 0; n < 100; ++n) {
        std::wstring name = n == 0 ? target + kBackupSuffix : target + L"." + std::to_wstring(n) + kBackupSuffix;
        if (GetFileAttributesW(name.c_str()) == INVALID_FILE_ATTRIBUTES && GetLastError() == ERROR_FILE_NOT_FOUND)
            return name;
    }
    return std::wstring();
}

// Writes the file `held` is open on to `target`: its bytes read through that
// handle, its times and attributes, under a temporary name that only this
// process has open, renamed over `target` in one step. The staged file is
// never looked up by its name again, so the bytes placed are the bytes
// checked.
bool CopyHeld(HANDLE held, const std::wstring& target) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(held, &info)) return false;
    LONG high = 0;
    if (SetFilePointer(held, 0, &high, FILE_BEGIN) == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR)
        return false;
    ULONGLONG size = (static_cast<ULONGLONG>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    CExtractFile out;
    if (!out.Create(target)) return false;
    std::vector<BYTE> buffer(kCopyChunk);
    ULONGLONG copied = 0;
    try {
        for (;;) {
            DWORD got = 0;
            if (!ReadFile(held, buffer.data(), kCopyChunk, &got, nullptr)) return false;
            if (got == 0) break;
            out.Write(buffer.data(), got);
            copied += got;
        }
    } catch (const CFileException&) {
        return false;
    }
    bool infoSet = false;
    return copied == size && out.Finish(info.ftCreationTime, info.ftLastAccessTime, info.ftLastWriteTime,
                                        info.dwFileAttributes & kPlacedAttributes, infoSet);
}

BOOL PutBack(const std::wstring& backup, const std::wstring& target) {
    return MoveFileExW(backup.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING);
}

}  // namespace

BOOL (*CStagingSeams::s_putBack)(const std::wstring&, const std::wstring&) = &PutBack;

CUpdateStaging::~CUpdateStaging() {
    Release();
    if (!m_strFolder.empty()) RemoveFolderTree(m_strFolder);
}

void CUpdateStaging::Release() {
    for (StagedFile& f : m_files) f.held.Reset();
}

bool CUpdateStaging::Create(const std::wstring& parent) {
    if (!m_strFolder.empty()) return true;
    DWORD seed = GetTickCount() ^ (GetCurrentProcessId() << 16);
    for (int attempt = 0; attempt < 100; ++attempt) {
        wchar_t name[40];
        wsprintfW(name, L"KT204Update.%08lx", static_cast<unsigned long>(seed + attempt * 7919));
        std::wstring folder = JoinPath(parent, name) + L"\\";
        // A folder that already exists is never taken over.
        if (CreateDirectoryW(folder.c_str(), nullptr)) {
            m_strFolder = folder;
            for (const wchar_t* sub : {L"program\\", L"system\\", L"language\\"})
                CreateDirectoryW((m_strFolder + sub).c_str(), nullptr);
            return true;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) return false;
    }
    return false;
}

void CUpdateStaging::Collect(const std::wstring& folder, const std::wstring& relative, Destination destination) {
    WIN32_FIND_DATAW found;
    base::CScopedFind find(FindFirstFileW((folder + L"*").c_str(), &found));
    if (!find) return;
    do {
        if (IsDots(found.cFileName)) continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                Collect(folder + found.cFileName + L"\\", relative + found.cFileName + L"\\", destination);
            continue;
        }
        m_files.push_back({folder + found.cFileName, relative + found.cFileName, destination, base::CScopedFile()});
    } while (FindNextFileW(find.Get(), &found));
}

DWORD CUpdateStaging::StageProgramArchive(const std::wstring& archive, const std::wstring& installFolder,
                                          const std::wstring& systemFolder, std::wstring* failure) {
    if (m_strFolder.empty() || m_bVerified) return EXTRACT_FAILED;
    std::wstring program = m_strFolder + L"program\\";
    std::wstring system = m_strFolder + L"system\\";
    MirrorFolders(installFolder, program, kMirrorDepth);
    // Runtime files count as present by the system folder in use, not by
    // the staging area's copy of it.
    DWORD result = ExtractProgramArchive(archive, program, system, SetupProgram::UpdateManager, failure, systemFolder);
    if (result != EXTRACT_OK) {
        RemoveFolderTree(program);
        RemoveFolderTree(system);
        return result;
    }
    Collect(program, L"", InstallFolder);
    Collect(system, L"", SystemFolder);
    return result;
}

DWORD CUpdateStaging::StageLanguageArchive(const std::wstring& archive, const std::wstring& installFolder,
                                           std::wstring* failure) {
    if (m_strFolder.empty() || m_bVerified) return EXTRACT_FAILED;
    std::wstring language = m_strFolder + L"language\\";
    MirrorFolders(installFolder, language, kMirrorDepth);
    DWORD result = ExtractAllFiles(archive, language, failure);
    if (result != EXTRACT_OK) {
        RemoveFolderTree(language);
        return result;
    }
    Collect(language, L"", InstallFolder);
    return result;
}

bool CUpdateStaging::Verify(std::wstring& refused, TrustResult& why) {
    m_bVerified = true;
    for (StagedFile& f : m_files) {
        // Open against writing, renaming and deleting from now until the
        // file is placed (a file someone has open for writing does not open).
        f.held.Reset(CreateFileW(f.source.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!f.held) {
            refused = f.relative;
            why = TrustResult{TrustVerdict::Unreadable, static_cast<LONG>(GetLastError()), L""};
            return false;
        }
        unsigned char head[2] = {};
        DWORD got = 0;
        ReadFile(f.held.Get(), head, sizeof(head), &got, nullptr);
        SetFilePointer(f.held.Get(), 0, nullptr, FILE_BEGIN);
        if (!upd::NeedsSignature(f.relative, head, got)) continue;
        TrustResult result = m_trust.Check(f.source, f.held.Get());
        if (result.verdict != TrustVerdict::Trusted) {
            refused = f.relative;
            why = result;
            return false;
        }
    }
    m_bTrusted = true;
    return true;
}

CUpdateStaging::PlaceResult CUpdateStaging::Place(const std::wstring& installFolder, const std::wstring& systemFolder,
                                                  std::wstring& failed, std::vector<std::wstring>* notRestored) {
    if (!m_bTrusted) return PlaceResult::PutBack;
    struct Placed {
        std::wstring target;
        std::wstring backup;  // empty: there was no file before
    };
    std::vector<Placed> placed;
    auto rollback = [&]() {
        bool whole = true;
        for (auto it = placed.rbegin(); it != placed.rend(); ++it) {
            // A new file may have come read-only, which keeps it from being
            // replaced or deleted.
            SetFileAttributesW(it->target.c_str(), FILE_ATTRIBUTE_NORMAL);
            bool back = it->backup.empty() ? DeleteFileW(it->target.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND
                                           : CStagingSeams::s_putBack(it->backup, it->target) != FALSE;
            if (!back) {
                whole = false;
                if (notRestored) notRestored->push_back(it->target);
            }
        }
        return whole ? PlaceResult::PutBack : PlaceResult::PutBackFailed;
    };
    if (!installFolder.empty()) CreateDirectoryW(installFolder.c_str(), nullptr);
    for (StagedFile& f : m_files) {
        const std::wstring& folder = f.destination == SystemFolder ? systemFolder : installFolder;
        if (folder.empty()) {
            failed = f.relative;
            return rollback();
        }
        std::wstring target = JoinPath(folder, f.relative);
        // A runtime file the system already has is never replaced.
        if (f.destination == SystemFolder &&
            SystemFolderRuleFor(SetupProgram::UpdateManager, f.relative) == SystemFolderRule::WhenMissing &&
            OpensForReading(target))
            continue;
        // A file both archives bring is backed up once, before the first copy.
        bool again = false;
        for (const Placed& p : placed)
            if (lstrcmpiW(p.target.c_str(), target.c_str()) == 0) again = true;
        if (again) {
            SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);  // the first copy, replaced by the second
        } else {
            Placed step{target, L""};
            if (Exists(target)) {
                step.backup = BackupName(target);
                if (step.backup.empty() || !MoveFileExW(target.c_str(), step.backup.c_str(), 0)) {
                    failed = f.relative;
                    return rollback();
                }
            }
            placed.push_back(step);
        }
        if (!CopyHeld(f.held.Get(), target)) {
            failed = f.relative;
            return rollback();
        }
        f.held.Reset();
    }
    for (const Placed& p : placed) {
        if (p.backup.empty()) continue;
        SetFileAttributesW(p.backup.c_str(), FILE_ATTRIBUTE_NORMAL);
        // A replaced program that is still running goes at the next start of Windows.
        if (!DeleteFileW(p.backup.c_str())) MoveFileExW(p.backup.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    }
    Release();
    return PlaceResult::Placed;
}

std::vector<std::wstring> CUpdateStaging::StagedNames() const {
    std::vector<std::wstring> names;
    for (const StagedFile& f : m_files) names.push_back(f.relative);
    return names;
}
