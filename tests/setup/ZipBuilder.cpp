/*
 * Builds ZIP archives in memory and serves them to the reader under test. BuildZip writes each
 * entry's local header and data straight into the image while collecting the central directory in
 * a second string, then appends that directory and the end record. Overrides in an entry change
 * only what the headers declare, never the stored bytes, and the offsets recorded in the image are
 * the real ones, so a test can tell or patch the exact place. CMemoryInput then hands out the
 * bytes and can fail at a chosen offset.
 */
#include "ZipBuilder.h"

#include <zlib.h>

#include <cstring>

#include "setup/ZipErrors.h"

namespace {

// Low byte first, as ZIP requires: 0x1234 is written as 34 12. Bits above the sixteenth are
// dropped.
void Put16(std::string& out, uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

void Put32(std::string& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

}  // namespace

std::string Deflate(const std::string& data) {
    z_stream z = {};
    // Negative window bits make zlib write raw deflate data without its header and checksum, the
    // form ZIP entries hold.
    deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // Sized for the worst case, so a single deflate call with Z_FINISH can complete the stream;
    // the string is then cut to the bytes produced.
    std::string out(deflateBound(&z, static_cast<uLong>(data.size())) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

uint32_t Crc(const std::string& data) {
    return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

std::string Noise(size_t size, uint32_t seed) {
    std::string out(size, '\0');
    // The + 1 lets seed 0 start at 1. A zero state would stay zero through the shifts and
    // exclusive-ors below.
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        out[i] = static_cast<char>(x >> 24);
    }
    return out;
}

ZipImage BuildZip(const std::vector<TestEntry>& entries, const ZipLayoutOptions& options) {
    ZipImage image;
    std::string directory;
    for (const TestEntry& e : entries) {
        // An overridden method changes only the number in the headers; whether the data is really
        // deflated still follows e.deflate.
        uint16_t method = e.method.value_or(e.deflate ? 8 : 0);
        std::string stored = e.deflate ? Deflate(e.data) : e.data;
        // Taken over the uncompressed data, as ZIP defines it, also when the entry is deflated.
        uint32_t crc = e.crc.value_or(Crc(e.data));
        uint32_t compressed = e.compressedSize.value_or(static_cast<uint32_t>(stored.size()));
        uint32_t uncompressed = e.uncompressedSize.value_or(static_cast<uint32_t>(e.data.size()));
        uint16_t flags = static_cast<uint16_t>(e.extraFlags | (e.descriptor ? 0x0008 : 0));
        std::string extra;
        // Extended timestamp: a 2-byte id, a 2-byte length of 5, then one flag byte saying that a
        // modification time follows and the 4-byte time, 9 bytes in all.
        if (e.unixTime) {
            Put16(extra, 0x5455);
            Put16(extra, 5);
            extra += '\x01';
            Put32(extra, static_cast<uint32_t>(*e.unixTime));
        }

        size_t localOffset = image.bytes.size();
        const std::string& localName = e.localName.value_or(e.name);
        std::string& out = image.bytes;
        Put32(out, 0x04034b50);
        Put16(out, 20);
        Put16(out, flags);
        Put16(out, method);
        Put16(out, e.dosTime);
        Put16(out, e.dosDate);
        // With a descriptor these three are zero here and follow the data instead; the directory
        // always carries them.
        Put32(out, e.descriptor ? 0 : crc);
        Put32(out, e.descriptor ? 0 : compressed);
        Put32(out, e.descriptor ? 0 : uncompressed);
        Put16(out, static_cast<uint32_t>(localName.size()));
        // A false length moves the place where a reader looks for the data, while the extra bytes
        // themselves are written unchanged. dataOffsets still records the true start.
        Put16(out, e.localExtraLength.value_or(static_cast<uint16_t>(extra.size())));
        out += localName;
        out += extra;
        image.localOffsets.push_back(localOffset);
        image.dataOffsets.push_back(out.size());
        image.dataSizes.push_back(stored.size());
        out += stored;
        if (e.descriptor) {
            // The signature is optional in the format, so a descriptor takes 16 bytes with it and
            // 12 without.
            if (e.descriptorSignature) Put32(out, 0x08074b50);
            Put32(out, crc);
            Put32(out, compressed);
            Put32(out, uncompressed);
        }

        Put32(directory, 0x02014b50);
        Put16(directory, 20);  // made by: DOS attributes
        Put16(directory, 20);
        Put16(directory, flags);
        Put16(directory, method);
        Put16(directory, e.dosTime);
        Put16(directory, e.dosDate);
        Put32(directory, crc);
        Put32(directory, compressed);
        Put32(directory, uncompressed);
        Put16(directory, static_cast<uint32_t>(e.name.size()));
        Put16(directory, static_cast<uint32_t>(extra.size()));
        Put16(directory, 0);  // comment
        Put16(directory, 0);  // disk
        Put16(directory, 0);  // internal attributes
        Put32(directory, e.externalAttributes);
        Put32(directory, e.localOffset.value_or(static_cast<uint32_t>(localOffset)));
        directory += e.name;
        directory += extra;
    }
    image.directoryOffset = image.bytes.size();
    image.bytes += directory;
    image.endOffset = image.bytes.size();
    // Written twice below, as the entries on this disk and as the total, so a false count is the
    // same in both.
    uint16_t count = options.declaredEntries.value_or(static_cast<uint16_t>(entries.size()));
    Put32(image.bytes, 0x06054b50);
    Put16(image.bytes, 0);
    Put16(image.bytes, 0);
    Put16(image.bytes, count);
    Put16(image.bytes, count);
    Put32(image.bytes, static_cast<uint32_t>(directory.size()));
    Put32(image.bytes, static_cast<uint32_t>(image.directoryOffset));
    Put16(image.bytes, static_cast<uint32_t>(options.comment.size()));
    image.bytes += options.comment;
    return image;
}

void CMemoryInput::ReadAt(uint64_t offset, void* buffer, size_t size) {
    // Counted before the checks, so reads that throw are included.
    ++m_reads;
    // True when the bad byte lies within the range read: 50 bytes from offset 100 fail for a bad
    // byte at 149 but not at 150. The default of UINT64_MAX lies beyond the archive's bytes. This
    // comes before the length check, so a read that covers the bad byte and also runs past the end
    // reports ReadFailed.
    if (offset <= m_failFrom && m_failFrom < offset + size)
        throw CFileException(CFileException::ReadFailed, 23 /* ERROR_CRC */, "test input fails here");
    // The size is compared with what remains after offset, because adding the two could wrap round
    // for a huge offset taken from a damaged header.
    if (offset > m_bytes.size() || size > m_bytes.size() - offset)
        throw CFileException(CFileException::EndOfFile, 0, "past the end");
    std::memcpy(buffer, m_bytes.data() + offset, size);
}
