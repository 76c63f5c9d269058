// The ZIP reader of the setup utilities: an archive file opened by path,
// entries visited in order with their names decoded to UTF-16, read in
// chunks. Every name is checked when the archive opens, so an archive with
// one unsafe name is refused before anything is written.
#pragma once
#include <windows.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "ZipArchive.h"
#include "base/Scoped.h"

// The archive file, read with the Win32 file calls.
class CZipFileInput : public zip::IZipInput {
public:
    // Raises CFileException when the file cannot be opened.
    explicit CZipFileInput(const std::wstring& path);
    CZipFileInput(const CZipFileInput&) = delete;
    CZipFileInput& operator=(const CZipFileInput&) = delete;

    uint64_t Size() override { return m_nSize; }
    void ReadAt(uint64_t offset, void* buffer, size_t size) override;

private:
    base::CScopedFile m_hFile;
    uint64_t m_nSize = 0;
    uint64_t m_nPosition = 0;  // where the next ReadFile reads without a seek
};

// What the extraction needs to know of an entry.
struct CZipEntryInfo {
    std::wstring m_strName;            // decoded: UTF-8 when flagged, else the ANSI code page
    size_t m_nNameLength = 0;          // bytes of the name as stored
    DWORD m_dwExternalAttributes = 0;  // as stored; the low byte holds the DOS attributes
    time_t m_tModified = -1;           // calendar time; -1 when the entry has no valid time
    DWORD m_dwSize = 0;                // decompressed size
};

class CZipReader {
public:
    CZipReader();
    ~CZipReader();
    CZipReader(const CZipReader&) = delete;
    CZipReader& operator=(const CZipReader&) = delete;

    // Raises CFileException (cannot open or read) or CZipException (format,
    // or an entry name that is not safe to extract).
    void Open(const std::wstring& path);
    // The same over any input; the input must outlive the reader's use of it.
    void Open(zip::IZipInput& input);
    void Close();

    bool GoToFirstEntry() { return m_archive.GoToFirstEntry(); }
    bool GoToNextEntry() { return m_archive.GoToNextEntry(); }
    void GetEntryInfo(CZipEntryInfo& info) const;

    void OpenEntry() { m_archive.OpenEntry(); }
    // Fewer bytes than asked for mark the end of the entry's data.
    size_t ReadEntry(void* buffer, size_t size) { return m_archive.ReadEntry(buffer, size); }
    void CloseEntry() { m_archive.CloseEntry(); }

private:
    std::unique_ptr<CZipFileInput> m_pFile;
    zip::CZipArchive m_archive;
    std::vector<std::wstring> m_names;  // decoded, one per entry
};

// The entry's name as text; raises CZipException when the bytes are not
// valid in their code page.
std::wstring DecodeEntryName(const zip::ZipEntry& entry);
// The entry's modification time: the extended timestamp when present, else
// the DOS date and time read as local time; -1 when neither is valid.
time_t EntryModificationTime(const zip::ZipEntry& entry);
