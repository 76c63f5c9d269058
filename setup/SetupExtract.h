// Unpacking the program archives into the installation: the installer's and
// the update manager's extraction with their system-folder lists, and the
// plain extraction of every entry into one folder.
#pragma once
#include <windows.h>

#include <string>

#include "SystemFolderFiles.h"
#include "ZipReader.h"
#include "base/Scoped.h"

// Extraction result codes.
enum ExtractResult : DWORD {
    EXTRACT_OK = 100000,
    EXTRACT_FAILED = 100020,     // file or memory error
    EXTRACT_ZIP_ERROR = 100030,  // the ZIP reader reported a format error (or refused a name)
};

// The output file of one entry. Where a file of that name is already there,
// it is written under a temporary name beside it and renamed over it only
// once all of its data has arrived and checked out, so a damaged entry never
// destroys a file already there; otherwise it is written under its own name.
// A file not finished is removed when the object goes.
class CExtractFile {
public:
    CExtractFile() = default;
    ~CExtractFile();
    CExtractFile(const CExtractFile&) = delete;
    CExtractFile& operator=(const CExtractFile&) = delete;

    // False when the file cannot be created (for example its folder is missing).
    bool Create(const std::wstring& path);
    // Raises CFileException when the data cannot be written.
    void Write(const void* data, size_t size);
    // Renames the file to its final name, gives it these times and
    // attributes and closes it. False when the final name cannot be replaced
    // (read-only, in use); the written data is then removed. `infoSet` tells
    // whether the times and attributes were taken.
    bool Finish(const FILETIME& created, const FILETIME& accessed, const FILETIME& modified, DWORD attributes,
                bool& infoSet);
    void Discard();

    const std::wstring& Path() const { return m_strPath; }

private:
    bool SetInfoAndClose(const FILETIME& created, const FILETIME& accessed, const FILETIME& modified, DWORD attributes,
                         bool& infoSet);

    base::CScopedFile m_hFile;
    std::wstring m_strPath;      // final name
    std::wstring m_strTempPath;  // name while it is written; empty once finished
    bool m_bInPlace = false;     // written under its final name (no file had it)
};

// After a file's data is written: creation and access time become now, the
// modification time the entry's, the attributes the entry's (read-only,
// hidden, system and archive of the DOS attribute byte), and the file takes
// its final name. 1 when all of it succeeded.
int RestoreFileInfo(CExtractFile& file, const CZipEntryInfo& info);

// Unpacks every entry: the program's system-folder files to the system
// folder (runtime files only when missing there), the rest to the default
// folder. On a failure, `failure` (when given) receives the reason.
// `runtimeFolder` is where a runtime file counts as present when it is not
// `systemFolder` itself: the system folder in use, when the files are
// written somewhere else first.
// Before anything is written, what the entries to be written declare is
// compared with the free space of their volumes: an archive that cannot fit
// is a file error.
DWORD ExtractProgramArchive(const std::wstring& archive, const std::wstring& defaultFolder,
                            const std::wstring& systemFolder, SetupProgram program, std::wstring* failure = nullptr,
                            const std::wstring& runtimeFolder = std::wstring());
// Unpacks every entry to folder + entry name.
DWORD ExtractAllFiles(const std::wstring& archive, const std::wstring& folder, std::wstring* failure = nullptr);

// The same two over an archive from any input.
DWORD ExtractProgramArchive(zip::IZipInput& archive, const std::wstring& defaultFolder,
                            const std::wstring& systemFolder, SetupProgram program, std::wstring* failure = nullptr,
                            const std::wstring& runtimeFolder = std::wstring());
DWORD ExtractAllFiles(zip::IZipInput& archive, const std::wstring& folder, std::wstring* failure = nullptr);

// Replaceable steps, for tests.
struct CExtractSeams {
    // The bytes free to the caller on the volume with this root; false
    // when unknown (the volume is then not checked).
    static bool (*s_freeSpace)(const std::wstring& volume, ULONGLONG& bytes);
};
