/*
 * Turns the raw bytes of a ZIP archive's end record, central directory and local headers into
 * structures, raising CZipException when they do not hold together. The end record is searched for
 * first; its entry count, size and offset then drive the parsing of the directory. Once all
 * entries are known, their places in the archive are compared, and each gets the limit its data
 * must not pass. Nothing here reads the archive itself: callers pass in the bytes.
 */
#include "ZipFormat.h"

#include <algorithm>

#include "ZipErrors.h"

namespace zip {

namespace {

std::string Count(size_t n) { return std::to_string(n); }

// The extended timestamp field of a central entry carries the modification
// time only: a flags byte, then the time when flag bit 0 is set.
void ReadExtraFields(const uint8_t* extra, size_t size, ZipEntry& entry) {
    size_t pos = 0;
    // pos never passes size, because a field longer than the rest ends the loop; the unsigned
    // subtraction therefore cannot wrap.
    while (size - pos >= 4) {
        uint16_t id = Get16(extra + pos);
        uint16_t length = Get16(extra + pos + 2);
        pos += 4;
        if (length > size - pos) break;  // a short tail field is ignored, as other readers do
        // Five bytes are the flags byte and a 32-bit time. The time is signed, so dates before
        // 1970 come out negative.
        if (id == kExtraExtendedTime && length >= 5 && (extra[pos] & 1)) {
            entry.hasUnixTime = true;
            entry.unixTime = static_cast<int32_t>(Get32(extra + pos + 1));
        }
        pos += length;
    }
}

}  // namespace

EndRecord FindEndRecord(const uint8_t* tail, size_t tailSize, uint64_t archiveSize) {
    if (tailSize < kEndRecordSize || tailSize > archiveSize)
        throw CZipException(CZipException::NoEndRecord, "file too small to be a ZIP archive");
    // The last record whose comment ends the file; failing that, the last one
    // whose comment fits inside it (an archive with bytes appended).
    size_t found = tailSize;
    size_t fallback = tailSize;
    // Runs from the last place a whole record fits down to 0. In a 300-byte tail the first i is
    // 278, and a record there with no comment ends at 278 + 22 = 300, an exact match.
    for (size_t i = tailSize - kEndRecordSize + 1; i-- > 0;) {
        if (Get32(tail + i) != kEndRecordSignature) continue;
        size_t end = i + kEndRecordSize + Get16(tail + i + 20);
        if (end == tailSize) {
            found = i;
            break;
        }
        // Only the first hit of the backward search is kept, which is the one nearest the end of
        // the file.
        if (end < tailSize && fallback == tailSize) fallback = i;
    }
    if (found == tailSize) found = fallback;
    if (found == tailSize) throw CZipException(CZipException::NoEndRecord, "no end of central directory record");

    const uint8_t* p = tail + found;
    EndRecord record;
    // The tail is the end of the archive, so its offsets are shifted by what comes before it:
    // archive 1000, tail 300, found 278 gives 978.
    record.position = archiveSize - tailSize + found;
    record.diskNumber = Get16(p + 4);
    record.directoryDisk = Get16(p + 6);
    record.entriesOnDisk = Get16(p + 8);
    record.entries = Get16(p + 10);
    record.directorySize = Get32(p + 12);
    record.directoryOffset = Get32(p + 16);
    record.commentLength = Get16(p + 20);

    // These full values are also legal in a plain archive, such as one with exactly 65,535
    // entries. They are refused as ZIP64 only when the ZIP64 locator stands directly before the
    // record.
    bool zip64Marks =
        record.entries == 0xFFFF || record.directorySize == 0xFFFFFFFF || record.directoryOffset == 0xFFFFFFFF;
    if (zip64Marks && found >= kZip64LocatorSize && Get32(tail + found - kZip64LocatorSize) == kZip64LocatorSignature)
        throw CZipException(CZipException::BadEndRecord, "ZIP64 archives are not supported");
    if (record.diskNumber != 0 || record.directoryDisk != 0 || record.entriesOnDisk != record.entries)
        throw CZipException(CZipException::BadEndRecord, "archives on several disks are not supported");
    if (static_cast<uint64_t>(record.directoryOffset) + record.directorySize > record.position)
        throw CZipException(CZipException::BadCentralDirectory, "central directory does not fit before its end record");
    return record;
}

std::vector<ZipEntry> ParseCentralDirectory(const uint8_t* data, size_t size, size_t expectedEntries,
                                            uint64_t directoryOffset) {
    std::vector<ZipEntry> entries;
    // Reserves no more entries than the directory's bytes could hold, whatever count the end
    // record claims.
    entries.reserve(expectedEntries < size / kCentralHeaderSize ? expectedEntries : size / kCentralHeaderSize);
    size_t pos = 0;
    for (size_t index = 0; index < expectedEntries; ++index) {
        // Each record is checked against the remaining bytes before pos moves past it, so size -
        // pos cannot wrap.
        if (size - pos < kCentralHeaderSize || Get32(data + pos) != kCentralHeaderSignature)
            throw CZipException(CZipException::BadCentralDirectory, "central directory ends after " + Count(index) +
                                                                        " of " + Count(expectedEntries) + " entries");
        const uint8_t* p = data + pos;
        size_t nameLength = Get16(p + 28);
        size_t extraLength = Get16(p + 30);
        size_t commentLength = Get16(p + 32);
        size_t recordSize = kCentralHeaderSize + nameLength + extraLength + commentLength;
        if (size - pos < recordSize)
            throw CZipException(CZipException::BadCentralDirectory,
                                "central entry " + Count(index) + " runs past the directory");

        ZipEntry entry;
        entry.versionMadeBy = Get16(p + 4);
        entry.flags = Get16(p + 8);
        entry.method = Get16(p + 10);
        entry.dosTime = Get16(p + 12);
        entry.dosDate = Get16(p + 14);
        entry.crc = Get32(p + 16);
        entry.compressedSize = Get32(p + 20);
        entry.uncompressedSize = Get32(p + 24);
        uint16_t startDisk = Get16(p + 34);
        entry.externalAttributes = Get32(p + 38);
        entry.localHeaderOffset = Get32(p + 42);
        entry.name.assign(reinterpret_cast<const char*>(p + kCentralHeaderSize), nameLength);
        ReadExtraFields(p + kCentralHeaderSize + nameLength, extraLength, entry);

        const std::string which = "entry \"" + entry.name + "\": ";
        if (entry.compressedSize == 0xFFFFFFFF || entry.uncompressedSize == 0xFFFFFFFF ||
            entry.localHeaderOffset == 0xFFFFFFFF)
            throw CZipException(CZipException::Unsupported, which + "ZIP64 entries are not supported");
        if (entry.flags & kFlagEncrypted) throw CZipException(CZipException::Unsupported, which + "encrypted");
        if (entry.method != kMethodStored && entry.method != kMethodDeflated)
            throw CZipException(CZipException::Unsupported, which + "compression method " + Count(entry.method));
        if (entry.method == kMethodStored && entry.compressedSize != entry.uncompressedSize)
            throw CZipException(CZipException::SizeMismatch, which + "stored sizes differ");
        if (startDisk != 0) throw CZipException(CZipException::BadCentralDirectory, which + "on another disk");
        // A first bound that counts no local extra field and no descriptor; the neighbour check
        // below and OpenEntry narrow it.
        if (static_cast<uint64_t>(entry.localHeaderOffset) + kLocalHeaderSize + nameLength + entry.compressedSize >
            directoryOffset)
            throw CZipException(CZipException::BadCentralDirectory, which + "data runs into the central directory");
        entries.push_back(std::move(entry));
        pos += recordSize;
    }

    uint64_t declared = 0;
    // The sum of 32-bit sizes is kept in 64 bits, so it cannot wrap below the limit.
    for (const ZipEntry& entry : entries) declared += entry.uncompressedSize;
    if (declared > kMaxDeclaredBytes)
        throw CZipException(CZipException::TooLarge, "entries declare " + std::to_string(declared) +
                                                         " bytes, more than " + std::to_string(kMaxDeclaredBytes));

    // In archive order, each entry's local header, name, data and descriptor
    // end before the next entry begins: no two entries read the same bytes.
    std::vector<size_t> order(entries.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return entries[a].localHeaderOffset < entries[b].localHeaderOffset; });
    for (size_t k = 0; k < order.size(); ++k) {
        ZipEntry& entry = entries[order[k]];
        // The limit is the next entry's header, or the directory for the last entry. With headers
        // at 0 and 100, a 5-byte name and 40 bytes of data end at 30 + 5 + 40 = 75, or 87 with the
        // shortest descriptor, and both fit. Two entries at the same offset always fail, since the
        // first gets its own offset as its limit.
        entry.dataLimit = k + 1 < order.size() ? entries[order[k + 1]].localHeaderOffset : directoryOffset;
        uint64_t end = uint64_t(entry.localHeaderOffset) + kLocalHeaderSize + entry.name.size() + entry.compressedSize +
                       ((entry.flags & kFlagDescriptor) ? 12 : 0);
        if (end > entry.dataLimit)
            throw CZipException(CZipException::Overlapping,
                                "entry \"" + entry.name + "\": overlaps the entry or directory after it");
    }
    return entries;
}

// Expects at least kLocalHeaderSize readable bytes. Only the fixed part is parsed; the two lengths
// let the caller find the name and the data behind it.
LocalHeader ParseLocalHeader(const uint8_t* data) {
    if (Get32(data) != kLocalHeaderSignature)
        throw CZipException(CZipException::BadLocalHeader, "no local header where the entry begins");
    LocalHeader header;
    header.flags = Get16(data + 6);
    header.method = Get16(data + 8);
    header.crc = Get32(data + 14);
    header.compressedSize = Get32(data + 18);
    header.uncompressedSize = Get32(data + 22);
    header.nameLength = Get16(data + 26);
    header.extraLength = Get16(data + 28);
    return header;
}

const char* NameProblemText(NameProblem problem) { return names::NameProblemText(problem); }

}  // namespace zip
