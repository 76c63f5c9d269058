// ZIP archive records (PKWARE's APPNOTE) and the checks made on them: the end
// record, the central directory, local headers and entry names. No Windows
// header: this file also builds natively.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/FileName.h"

namespace zip {

constexpr uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr uint32_t kCentralHeaderSignature = 0x02014b50;
constexpr uint32_t kEndRecordSignature = 0x06054b50;
constexpr uint32_t kDescriptorSignature = 0x08074b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;

constexpr size_t kLocalHeaderSize = 30;
constexpr size_t kCentralHeaderSize = 46;
constexpr size_t kEndRecordSize = 22;
constexpr size_t kZip64LocatorSize = 20;
constexpr size_t kMaxCommentSize = 0xFFFF;
// The end record lies within this many bytes of the end of the archive.
constexpr size_t kEndRecordSearchSize = kEndRecordSize + kMaxCommentSize;

constexpr uint16_t kFlagEncrypted = 0x0001;
constexpr uint16_t kFlagDescriptor = 0x0008;  // CRC and sizes follow the data
constexpr uint16_t kFlagUtf8 = 0x0800;        // name is UTF-8
constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodDeflated = 8;
constexpr uint16_t kExtraExtendedTime = 0x5455;  // Unix modification time, UTC

// The most decompressed data that all entries of one archive may declare
// together. The reader never hands out more than an entry declares, so this
// bounds what an extraction writes.
constexpr uint64_t kMaxDeclaredBytes = uint64_t(2) << 30;

inline uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t Get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

struct EndRecord {
    uint64_t position = 0;  // file offset of the record
    uint16_t diskNumber = 0;
    uint16_t directoryDisk = 0;
    uint16_t entriesOnDisk = 0;
    uint16_t entries = 0;
    uint32_t directorySize = 0;
    uint32_t directoryOffset = 0;
    uint16_t commentLength = 0;
};

// One entry as the central directory describes it.
struct ZipEntry {
    std::string name;  // bytes as stored: UTF-8 with kFlagUtf8, else the ANSI code page
    uint16_t versionMadeBy = 0;
    uint16_t flags = 0;
    uint16_t method = 0;
    uint16_t dosTime = 0;
    uint16_t dosDate = 0;
    uint32_t crc = 0;
    uint32_t compressedSize = 0;
    uint32_t uncompressedSize = 0;
    uint32_t externalAttributes = 0;
    uint32_t localHeaderOffset = 0;
    uint64_t dataLimit = 0;    // the entry's bytes end by here: the next entry's local header or the directory
    bool hasUnixTime = false;  // from the extended timestamp field
    int64_t unixTime = 0;      // seconds since 1970-01-01 UTC
};

struct LocalHeader {
    uint16_t flags = 0;
    uint16_t method = 0;
    uint32_t crc = 0;
    uint32_t compressedSize = 0;
    uint32_t uncompressedSize = 0;
    uint16_t nameLength = 0;
    uint16_t extraLength = 0;
};

// Finds the end record in the archive's last bytes. `tail` holds the final
// `tailSize` bytes of an archive of `archiveSize` bytes. Raises CZipException
// when there is none or when it describes what this reader does not read
// (several disks, ZIP64).
EndRecord FindEndRecord(const uint8_t* tail, size_t tailSize, uint64_t archiveSize);

// Parses the whole central directory (`size` bytes) into entries, checking
// that it holds exactly `expectedEntries` records that fit inside it, that
// every entry is one this reader can extract and lies before the directory
// (`directoryOffset`), that no two entries share or overlap their bytes, and
// that the entries declare no more than kMaxDeclaredBytes together. Raises
// CZipException.
std::vector<ZipEntry> ParseCentralDirectory(const uint8_t* data, size_t size, size_t expectedEntries,
                                            uint64_t directoryOffset);

// Reads a local header's fixed part (kLocalHeaderSize bytes). Raises
// CZipException when the signature is wrong.
LocalHeader ParseLocalHeader(const uint8_t* data);

// What is wrong with an entry name, for the extraction's safety check: the
// one file-name rule of core/FileName.h, applied to every component.
using names::NameProblem;

const char* NameProblemText(NameProblem problem);

// Checks a name as it will be joined to the target folder. Works on bytes
// (char, for ASCII or UTF-8 names) and on UTF-16 (wchar_t, the decoded name).
template <class Ch>
NameProblem CheckEntryName(std::basic_string_view<Ch> name) {
    return names::CheckRelativePath(name);
}

}  // namespace zip
