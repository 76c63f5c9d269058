// Reading a ZIP archive: the central directory is read and checked when the
// archive opens, then entries are visited in order and read in chunks, with
// zlib's inflate for deflated entries. Every entry's CRC and sizes are checked
// when its data ends. Failures are raised as CZipException (format) and
// CFileException (reading the archive). No Windows header.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "ZipErrors.h"
#include "ZipFormat.h"

namespace zip {

// Where the archive's bytes come from.
class IZipInput {
public:
    virtual ~IZipInput() = default;
    virtual uint64_t Size() = 0;
    // Reads exactly `size` bytes at `offset`, or raises CFileException.
    virtual void ReadAt(uint64_t offset, void* buffer, size_t size) = 0;
};

class CZipArchive {
public:
    CZipArchive();
    ~CZipArchive();
    CZipArchive(const CZipArchive&) = delete;
    CZipArchive& operator=(const CZipArchive&) = delete;

    // Reads the end record and the whole central directory. The input must
    // outlive the archive's use of it.
    void Open(IZipInput& input);
    void Close();
    bool IsOpen() const { return m_pInput != nullptr; }

    const std::vector<ZipEntry>& Entries() const { return m_entries; }

    // Entry steps. GoToNextEntry is false after the last entry.
    bool GoToFirstEntry();
    bool GoToNextEntry();
    const ZipEntry& CurrentEntry() const;
    size_t CurrentIndex() const { return m_nCurrent; }

    // Opens the current entry for reading: checks its local header.
    void OpenEntry();
    // Up to `size` decompressed bytes; fewer only when the entry's data has
    // ended, at which point CRC and sizes have been checked.
    size_t ReadEntry(void* buffer, size_t size);
    void CloseEntry();

private:
    struct Stream;

    void Require(bool condition, const char* what) const;
    void Refill();
    size_t ReadStored(uint8_t* out, size_t size);
    size_t ReadDeflated(uint8_t* out, size_t size);
    void FinishEntry();

    IZipInput* m_pInput = nullptr;
    std::vector<ZipEntry> m_entries;
    size_t m_nCurrent = 0;
    // The open entry. It is kept when the entry closes, so that the next one
    // reuses its input buffer and its inflate state.
    std::unique_ptr<Stream> m_pStream;
    bool m_bEntryOpen = false;
};

}  // namespace zip
