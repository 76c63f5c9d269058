#include "UpdateStaging.h"

#include "setup/InstallPaths.h"
#include "setup/SystemFolderFiles.h"

namespace {

// Suffix of an installed file while its replacement moves in.
const wchar_t kBackupSuffix[] = L".kt204old";
// How deep the install folder's sub-folders are copied into the staging area.
constexpr int kMirrorDepth = 8;

bool IsDots(const wchar_t* name) {
    return (name[0] == L'.' && name[1] == 0) || (name[0] == L'.' && name[1] == L'.' && name[2] == 0);
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool OpensForReading(const std::wstring& path) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}

// Creates in `target` the sub-folders that `source` has (not the files).
void MirrorFolders(const std::wstring& source, const std::wstring& target, int depth) {
    if (depth <= 0) return;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((source + L"*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        if (IsDots(found.cFileName)) continue;
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;
        std::wstring sub = target + found.cFileName + L"\\";
        CreateDirectoryW(sub.c_str(), nullptr);
        MirrorFolders(source + found.cFileName + L"\\", sub, depth - 1);
    } while (FindNextFileW(find, &found));
    FindClose(find);
}

}  // namespace

CUpdateStaging::~CUpdateStaging() {
    Release();
    if (!m_strFolder.empty()) RemoveFolderTree(m_strFolder);
}

void CUpdateStaging::Release() {
    for (StagedFile& f : m_files) {
        if (f.held != INVALID_HANDLE_VALUE) CloseHandle(f.held);
        f.held = INVALID_HANDLE_VALUE;
    }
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

void CUpdateStaging::Collect(const std::wstring& folder, const std::wstring& relative, int destination) {
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((folder + L"*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        if (IsDots(found.cFileName)) continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                Collect(folder + found.cFileName + L"\\", relative + found.cFileName + L"\\", destination);
            continue;
        }
        m_files.push_back({folder + found.cFileName, relative + found.cFileName, destination});
    } while (FindNextFileW(find, &found));
    FindClose(find);
}

DWORD CUpdateStaging::StageProgramArchive(const std::wstring& archive, const std::wstring& installFolder,
                                          std::wstring* failure) {
    if (m_strFolder.empty() || m_bVerified) return EXTRACT_FAILED;
    std::wstring program = m_strFolder + L"program\\";
    std::wstring system = m_strFolder + L"system\\";
    MirrorFolders(installFolder, program, kMirrorDepth);
    DWORD result = ExtractProgramArchive(archive, program, system, SetupProgram::UpdateManager, failure);
    if (result != EXTRACT_OK) {
        RemoveFolderTree(program);
        RemoveFolderTree(system);
        return result;
    }
    Collect(program, L"", 0);
    Collect(system, L"", 1);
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
    Collect(language, L"", 0);
    return result;
}

bool CUpdateStaging::Verify(std::wstring& refused, TrustResult& why) {
    m_bVerified = true;
    for (StagedFile& f : m_files) {
        // Open against writing from now until the file is placed.
        f.held = CreateFileW(f.source.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (f.held == INVALID_HANDLE_VALUE) {
            refused = f.relative;
            why = TrustResult{TrustVerdict::Unreadable, static_cast<LONG>(GetLastError()), L""};
            return false;
        }
        unsigned char head[2] = {};
        DWORD got = 0;
        ReadFile(f.held, head, sizeof(head), &got, nullptr);
        SetFilePointer(f.held, 0, nullptr, FILE_BEGIN);
        if (!upd::NeedsSignature(f.relative, head, got)) continue;
        TrustResult result = m_trust.Check(f.source, f.held);
        if (result.verdict != TrustVerdict::Trusted) {
            refused = f.relative;
            why = result;
            return false;
        }
    }
    return true;
}

bool CUpdateStaging::Place(const std::wstring& installFolder, const std::wstring& systemFolder,
                           std::wstring& failed) {
    if (!m_bVerified) return false;
    struct Placed {
        std::wstring target;
        std::wstring backup;  // empty: there was no file before
    };
    std::vector<Placed> placed;
    auto rollback = [&]() {
        for (auto it = placed.rbegin(); it != placed.rend(); ++it) {
            if (it->backup.empty())
                DeleteFileW(it->target.c_str());
            else
                MoveFileExW(it->backup.c_str(), it->target.c_str(), MOVEFILE_REPLACE_EXISTING);
        }
    };
    if (!installFolder.empty()) CreateDirectoryW(installFolder.c_str(), nullptr);
    for (StagedFile& f : m_files) {
        const std::wstring& folder = f.destination == 1 ? systemFolder : installFolder;
        if (folder.empty()) {
            failed = f.relative;
            rollback();
            return false;
        }
        std::wstring target = JoinPath(folder, f.relative);
        // A runtime file the system already has is never replaced.
        if (f.destination == 1 && SystemFolderRuleFor(SetupProgram::UpdateManager, f.relative) ==
                                      SystemFolderRule::WhenMissing &&
            OpensForReading(target))
            continue;
        Placed step{target, L""};
        // A file both archives bring is backed up once, before the first copy.
        bool again = false;
        for (const Placed& p : placed)
            if (lstrcmpiW(p.target.c_str(), target.c_str()) == 0) again = true;
        if (!again && Exists(target)) {
            step.backup = target + kBackupSuffix;
            SetFileAttributesW(step.backup.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(step.backup.c_str());
            if (!MoveFileExW(target.c_str(), step.backup.c_str(), 0)) {
                failed = f.relative;
                rollback();
                return false;
            }
        }
        if (!MoveFileExW(f.source.c_str(), target.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH)) {
            if (!step.backup.empty()) MoveFileExW(step.backup.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING);
            failed = f.relative;
            rollback();
            return false;
        }
        // In place now: a file that is still open could not be put back.
        if (f.held != INVALID_HANDLE_VALUE) CloseHandle(f.held);
        f.held = INVALID_HANDLE_VALUE;
        if (!again) placed.push_back(step);
    }
    for (const Placed& p : placed) {
        if (p.backup.empty()) continue;
        SetFileAttributesW(p.backup.c_str(), FILE_ATTRIBUTE_NORMAL);
        // A replaced program that is still running goes at the next start of Windows.
        if (!DeleteFileW(p.backup.c_str())) MoveFileExW(p.backup.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    }
    Release();
    return true;
}

std::vector<std::wstring> CUpdateStaging::StagedNames() const {
    std::vector<std::wstring> names;
    for (const StagedFile& f : m_files) names.push_back(f.relative);
    return names;
}
