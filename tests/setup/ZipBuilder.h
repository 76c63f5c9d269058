// Writes ZIP archives byte by byte for the reader's tests, each entry with the
// faults a test wants: wrong CRC or sizes, data descriptors, odd names. Also
// an in-memory archive input that can fail its reads from a given offset.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "setup/ZipArchive.h"

struct TestEntry {
    TestEntry() = default;
    TestEntry(std::string entryName, std::string entryData) : name(std::move(entryName)), data(std::move(entryData)) {}

    std::string name;
    std::string data;
    bool deflate = true;
    bool descriptor = false;                                 // sizes and CRC after the data (local header zero)
    bool descriptorSignature = true;                         // the descriptor starts with its signature
    uint16_t extraFlags = 0;                                 // e.g. zip::kFlagUtf8, zip::kFlagEncrypted
    uint16_t dosTime = (10 << 11) | (20 << 5) | (30 / 2);    // 10:20:30
    uint16_t dosDate = ((2021 - 1980) << 9) | (3 << 5) | 4;  // 2021-03-04
    uint32_t externalAttributes = 0x20;                      // archive
    std::optional<uint16_t> method;                          // instead of stored/deflated
    std::optional<uint32_t> crc;                             // instead of the data's
    std::optional<uint32_t> compressedSize;                  // declared, instead of the real
    std::optional<uint32_t> uncompressedSize;                // declared, instead of the real
    std::optional<std::string> localName;                    // local header's name, when different
    std::optional<uint16_t> localExtraLength;                // local header's extra length, instead of the real
    std::optional<uint32_t> localOffset;                     // directory's header offset, instead of the real
    std::optional<int32_t> unixTime;                         // extended timestamp field
};

struct ZipImage {
    std::string bytes;
    std::vector<size_t> localOffsets;  // per entry
    std::vector<size_t> dataOffsets;   // per entry: first byte of its stored data
    std::vector<size_t> dataSizes;     // per entry: bytes of stored data
    size_t directoryOffset = 0;
    size_t endOffset = 0;
};

struct ZipLayoutOptions {
    std::string comment;
    std::optional<uint16_t> declaredEntries;  // in the end record, instead of the real count
};

ZipImage BuildZip(const std::vector<TestEntry>& entries, const ZipLayoutOptions& options = {});

// Raw deflate of the data (no zlib wrapper), as ZIP stores it.
std::string Deflate(const std::string& data);
uint32_t Crc(const std::string& data);

// Bytes that do not compress well, the same for the same seed.
std::string Noise(size_t size, uint32_t seed);

// An archive held in memory; a read that covers the byte at failFrom (a bad
// spot of the disk) raises CFileException.
class CMemoryInput : public zip::IZipInput {
public:
    explicit CMemoryInput(std::string bytes, uint64_t failFrom = UINT64_MAX)
        : m_bytes(std::move(bytes)), m_failFrom(failFrom) {}
    uint64_t Size() override { return m_bytes.size(); }
    void ReadAt(uint64_t offset, void* buffer, size_t size) override;
    int Reads() const { return m_reads; }

private:
    std::string m_bytes;
    uint64_t m_failFrom;
    int m_reads = 0;
};
