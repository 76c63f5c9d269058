/*
 * Reads a ZIP archive through an IZipInput, one entry at a time. Opening it loads the end record
 * and the central directory; a caller then steps to an entry, opens it and reads it in chunks
 * until the data ends. Stored data is copied straight to the caller, while deflated data passes
 * through an input buffer and zlib. Both ways meet in FinishEntry, which compares what was read
 * with the directory. One Stream object holds the reading state and is used again from entry to
 * entry.
 */
#include "ZipArchive.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <new>

namespace zip {

namespace {
// Compressed bytes taken from the archive at a time.
constexpr size_t kInputChunk = 128 * 1024;
}  // namespace

// The reading state of the open entry. The entry pointer refers into m_entries, so it holds only
// while that vector is left alone, which is until the next Open or Close. inflating outlives a
// single entry: it says that z owns zlib memory, which the destructor has to release.
struct CZipArchive::Stream {
    const ZipEntry* entry = nullptr;
    uint64_t dataOffset = 0;  // where the entry's compressed data begins
    uint64_t nextInput = 0;   // next archive offset to read
    uint32_t inputLeft = 0;   // compressed bytes not yet read from the archive
    uint32_t produced = 0;    // decompressed bytes handed out
    uint32_t crc = 0;
    bool finished = false;   // data ended and was checked
    bool inflating = false;  // z is initialised
    z_stream z = {};
    std::vector<uint8_t> input;

    ~Stream() {
        if (inflating) inflateEnd(&z);
    }
};

// Both are defined here because the header only declares Stream, and unique_ptr needs the complete
// type to delete it.
CZipArchive::CZipArchive() = default;
CZipArchive::~CZipArchive() = default;

void CZipArchive::Require(bool condition, const char* what) const {
    if (!condition) throw CZipException(CZipException::BadState, what);
}

// m_pInput is set last, so when reading or parsing raises an exception the archive stays closed.
// An empty input gives an empty tail, which FindEndRecord refuses.
void CZipArchive::Open(IZipInput& input) {
    Close();
    uint64_t size = input.Size();
    size_t tailSize = static_cast<size_t>(std::min<uint64_t>(size, kEndRecordSearchSize));
    std::vector<uint8_t> tail(tailSize);
    if (tailSize) input.ReadAt(size - tailSize, tail.data(), tailSize);
    EndRecord end = FindEndRecord(tail.data(), tailSize, size);

    std::vector<uint8_t> directory(end.directorySize);
    if (end.directorySize) input.ReadAt(end.directoryOffset, directory.data(), directory.size());
    m_entries = ParseCentralDirectory(directory.data(), directory.size(), end.entries, end.directoryOffset);
    m_nCurrent = 0;
    m_pInput = &input;
}

void CZipArchive::Close() {
    m_bEntryOpen = false;
    m_pStream.reset();
    m_entries.clear();
    m_nCurrent = 0;
    m_pInput = nullptr;
}

bool CZipArchive::GoToFirstEntry() {
    Require(IsOpen(), "archive not open");
    m_bEntryOpen = false;
    m_nCurrent = 0;
    return !m_entries.empty();
}

bool CZipArchive::GoToNextEntry() {
    Require(IsOpen(), "archive not open");
    m_bEntryOpen = false;
    // After the last entry the index rests at the entry count, where CurrentEntry raises BadState.
    // With 3 entries the calls give true, true, false, and false from then on.
    if (m_nCurrent >= m_entries.size()) return false;
    ++m_nCurrent;
    return m_nCurrent < m_entries.size();
}

const ZipEntry& CZipArchive::CurrentEntry() const {
    Require(IsOpen() && m_nCurrent < m_entries.size(), "no current entry");
    return m_entries[m_nCurrent];
}

void CZipArchive::OpenEntry() {
    const ZipEntry& entry = CurrentEntry();
    // Closed until all checks below have passed, so a failed open cannot leave ReadEntry working
    // on the state of the entry before.
    m_bEntryOpen = false;
    const std::string which = "entry \"" + entry.name + "\": ";

    uint8_t fixed[kLocalHeaderSize];
    m_pInput->ReadAt(entry.localHeaderOffset, fixed, sizeof(fixed));
    LocalHeader local = ParseLocalHeader(fixed);
    // Summed in 64 bits so that large offsets cannot wrap. With a header at 100, a 5-byte name and
    // 9 extra bytes, the data begins at 100 + 30 + 5 + 9 = 144.
    uint64_t dataOffset = uint64_t(entry.localHeaderOffset) + kLocalHeaderSize + local.nameLength + local.extraLength;
    // The local extra field may be longer than the directory's: the data
    // must still end before the next entry (or the directory) begins.
    if (dataOffset + entry.compressedSize > entry.dataLimit)
        throw CZipException(CZipException::Overlapping, which + "data runs into the entry or directory after it");
    std::string localName(local.nameLength, '\0');
    if (local.nameLength)
        m_pInput->ReadAt(entry.localHeaderOffset + kLocalHeaderSize, localName.data(), localName.size());
    // The local header must describe the same entry: the name that is checked
    // is the one whose data is written.
    if (localName != entry.name || local.method != entry.method)
        throw CZipException(CZipException::BadLocalHeader, which + "local header names another entry");
    // With the descriptor flag, CRC and sizes may be missing from the local header because they
    // follow the data; FinishEntry compares them there instead.
    if (!(local.flags & kFlagDescriptor) && (local.crc != entry.crc || local.compressedSize != entry.compressedSize ||
                                             local.uncompressedSize != entry.uncompressedSize))
        throw CZipException(CZipException::SizeMismatch, which + "local header differs from the directory");

    if (!m_pStream) m_pStream = std::make_unique<Stream>();
    Stream& stream = *m_pStream;
    stream.entry = &entry;
    stream.dataOffset = dataOffset;
    stream.nextInput = dataOffset;
    stream.inputLeft = entry.compressedSize;
    stream.produced = 0;
    stream.crc = 0;
    stream.finished = false;
    if (entry.method == kMethodDeflated) {
        // A 5,000-byte entry needs a 5,000-byte buffer, a larger one at most 128 KiB. The buffer
        // grows when needed and is never shrunk, so later entries can use it again.
        size_t wanted = std::min<size_t>(kInputChunk, std::max<uint32_t>(entry.compressedSize, 1));
        if (stream.input.size() < wanted) stream.input.resize(wanted);
        // The inflate state of the entry before is started afresh rather
        // than made again.
        int rc = stream.inflating ? inflateReset(&stream.z) : inflateInit2(&stream.z, -MAX_WBITS);  // raw deflate data
        if (rc == Z_MEM_ERROR) throw std::bad_alloc();
        if (rc != Z_OK) throw CZipException(CZipException::BadData, which + "inflate cannot start");
        stream.inflating = true;
    }
    // Input left over from an entry that was abandoned halfway must go: ReadDeflated would
    // decompress it as the new entry's data, and FinishEntry would refuse even a stored entry
    // because avail_in is not 0.
    stream.z.next_in = nullptr;
    stream.z.avail_in = 0;
    m_bEntryOpen = true;
}

void CZipArchive::CloseEntry() { m_bEntryOpen = false; }

// Callers should read on until they get fewer bytes than they asked for. A deflated entry's last
// byte can fill the buffer exactly before zlib reports the end, and then the CRC and size checks
// run only in the next call, which returns 0.
size_t CZipArchive::ReadEntry(void* buffer, size_t size) {
    Require(m_bEntryOpen, "entry not open");
    if (m_pStream->finished || size == 0) return 0;
    auto* out = static_cast<uint8_t*>(buffer);
    return m_pStream->entry->method == kMethodStored ? ReadStored(out, size) : ReadDeflated(out, size);
}

size_t CZipArchive::ReadStored(uint8_t* out, size_t size) {
    Stream& s = *m_pStream;
    // Bounded by the 32-bit inputLeft, so the narrowing casts below lose nothing. An empty entry
    // gives 0 and goes straight to the final checks.
    size_t n = static_cast<size_t>(std::min<uint64_t>(size, s.inputLeft));
    if (n) {
        m_pInput->ReadAt(s.nextInput, out, n);
        s.nextInput += n;
        s.inputLeft -= static_cast<uint32_t>(n);
        s.crc = static_cast<uint32_t>(crc32(s.crc, out, static_cast<uInt>(n)));
        s.produced += static_cast<uint32_t>(n);
    }
    if (s.inputLeft == 0) FinishEntry();
    return n;
}

void CZipArchive::Refill() {
    Stream& s = *m_pStream;
    size_t n = std::min<size_t>(s.input.size(), s.inputLeft);
    m_pInput->ReadAt(s.nextInput, s.input.data(), n);
    s.nextInput += n;
    s.inputLeft -= static_cast<uint32_t>(n);
    s.z.next_in = s.input.data();
    s.z.avail_in = static_cast<uInt>(n);
}

size_t CZipArchive::ReadDeflated(uint8_t* out, size_t size) {
    Stream& s = *m_pStream;
    const ZipEntry& entry = *s.entry;
    size_t done = 0;
    while (done < size) {
        if (s.z.avail_in == 0 && s.inputLeft > 0) Refill();
        s.z.next_out = out + done;
        // zlib counts in 32 bits; a larger buffer is filled over several turns of the loop.
        s.z.avail_out = static_cast<uInt>(std::min<size_t>(size - done, UINT_MAX));
        uInt before = s.z.avail_out;
        int rc = inflate(&s.z, Z_NO_FLUSH);
        uInt got = before - s.z.avail_out;
        if (got) {
            s.crc = static_cast<uint32_t>(crc32(s.crc, out + done, got));
            done += got;
            // Compared in 64 bits before produced is raised, so the counter cannot wrap and a
            // stream that expands past its declared size is stopped at the first excess chunk.
            if (uint64_t(s.produced) + got > entry.uncompressedSize)
                throw CZipException(CZipException::SizeMismatch,
                                    "entry \"" + entry.name + "\": more data than its declared size");
            s.produced += got;
        }
        if (rc == Z_STREAM_END) {
            FinishEntry();
            break;
        }
        if (rc == Z_MEM_ERROR) throw std::bad_alloc();
        if (rc != Z_OK && rc != Z_BUF_ERROR)
            throw CZipException(CZipException::BadData,
                                "entry \"" + entry.name + "\": " + (s.z.msg ? s.z.msg : "bad deflate data"));
        // No output, no input and no end mark: the compressed data was cut short.
        if (got == 0 && s.z.avail_in == 0 && s.inputLeft == 0)
            throw CZipException(CZipException::SizeMismatch,
                                "entry \"" + entry.name + "\": compressed data ends early");
        // Z_BUF_ERROR alone only means that zlib needs more input or room. With no output either,
        // another turn could repeat without progress, so the loop is ended here.
        if (rc == Z_BUF_ERROR && got == 0)
            throw CZipException(CZipException::BadData, "entry \"" + entry.name + "\": inflate stalled");
    }
    return done;
}

void CZipArchive::FinishEntry() {
    Stream& s = *m_pStream;
    const ZipEntry& entry = *s.entry;
    const std::string which = "entry \"" + entry.name + "\": ";
    // Bytes still unread, in the buffer or in the archive, mean the deflate stream ended before
    // the compressed size the directory gives.
    if (s.z.avail_in != 0 || s.inputLeft != 0)
        throw CZipException(CZipException::SizeMismatch, which + "data ends before its declared compressed size");
    if (s.produced != entry.uncompressedSize)
        throw CZipException(CZipException::SizeMismatch, which + "data is shorter than its declared size");
    if (s.crc != entry.crc) throw CZipException(CZipException::BadCrc, which + "CRC does not match");
    if (entry.flags & kFlagDescriptor) {
        // CRC and sizes follow the data, with or without a signature.
        uint64_t at = s.dataOffset + entry.compressedSize;
        uint8_t d[16];
        // OpenEntry made sure the data ends by dataLimit, so the subtraction cannot wrap. 12 bytes
        // hold the CRC and two sizes, 16 also the signature.
        size_t n = static_cast<size_t>(std::min<uint64_t>(sizeof(d), entry.dataLimit - at));
        if (n < 12) throw CZipException(CZipException::BadDescriptor, which + "data descriptor missing");
        m_pInput->ReadAt(at, d, n);
        auto matches = [&](const uint8_t* fields) {
            return Get32(fields) == entry.crc && Get32(fields + 4) == entry.compressedSize &&
                   Get32(fields + 8) == entry.uncompressedSize;
        };
        // The plain form is tried as well even when the first four bytes look like a signature,
        // since a CRC may happen to have that value.
        bool signedMatch = n == 16 && Get32(d) == kDescriptorSignature && matches(d + 4);
        if (!signedMatch && !matches(d))
            throw CZipException(CZipException::BadDescriptor, which + "data descriptor differs from the directory");
    }
    s.finished = true;
}

}  // namespace zip
