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

// What is wrong with an entry name, for the extraction's safety check.
enum class NameProblem {
    None,
    Empty,
    Absolute,       // begins with a separator ("/x", "\\server", "\\?\x")
    DriveOrStream,  // holds ':' ("C:\x", "C:x", "file:stream")
    BadCharacter,   // control character or one of < > " | ? *
    DotComponent,   // a component of dots and spaces only ("..", ".", ". .")
    DeviceName,     // CON, PRN, AUX, NUL, COM1-9, LPT1-9, CONIN$, CONOUT$, CLOCK$
};

const char* NameProblemText(NameProblem problem);

namespace detail {

template <class Ch>
inline bool IsSeparator(Ch c) {
    return c == Ch('/') || c == Ch('\\');
}

template <class Ch>
inline char AsciiUpper(Ch c) {
    auto u = static_cast<uint32_t>(static_cast<std::make_unsigned_t<Ch>>(c));
    if (u >= 'a' && u <= 'z') return static_cast<char>(u - 'a' + 'A');
    return u < 0x80 ? static_cast<char>(u) : '\x7f';
}

// A component that Windows opens as a device, whatever folder it is in:
// the part before the first dot, trailing spaces dropped, is a device name.
template <class Ch>
bool IsDeviceComponent(std::basic_string_view<Ch> component) {
    size_t end = component.find(Ch('.'));
    if (end == std::basic_string_view<Ch>::npos) end = component.size();
    while (end > 0 && component[end - 1] == Ch(' ')) --end;
    if (end < 3 || end > 7) return false;
    std::string base;
    for (size_t i = 0; i < end; ++i) base += AsciiUpper(component[i]);
    static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"};
    for (const char* device : kDevices)
        if (base == device) return true;
    if (base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0))
        return base[3] >= '1' && base[3] <= '9';
    return false;
}

}  // namespace detail

// Checks a name as it will be joined to the target folder. Works on bytes
// (char, for ASCII or UTF-8 names) and on UTF-16 (wchar_t, the decoded name).
template <class Ch>
NameProblem CheckEntryName(std::basic_string_view<Ch> name) {
    if (name.empty()) return NameProblem::Empty;
    if (detail::IsSeparator(name[0])) return NameProblem::Absolute;
    for (Ch c : name) {
        auto u = static_cast<uint32_t>(static_cast<std::make_unsigned_t<Ch>>(c));
        if (u == ':') return NameProblem::DriveOrStream;
        if (u < 0x20 || u == '<' || u == '>' || u == '"' || u == '|' || u == '?' || u == '*')
            return NameProblem::BadCharacter;
    }
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = start;
        while (end < name.size() && !detail::IsSeparator(name[end])) ++end;
        std::basic_string_view<Ch> component = name.substr(start, end - start);
        if (!component.empty()) {
            bool dotsAndSpaces = true;
            for (Ch c : component)
                if (c != Ch('.') && c != Ch(' ')) dotsAndSpaces = false;
            // A component of spaces only is no way out of the folder, but
            // Windows drops it; refuse it with the dots all the same.
            if (dotsAndSpaces) return NameProblem::DotComponent;
            if (detail::IsDeviceComponent(component)) return NameProblem::DeviceName;
        }
        start = end + 1;
    }
    return NameProblem::None;
}

}  // namespace zip
