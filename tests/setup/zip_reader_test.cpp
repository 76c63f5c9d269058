// The ZIP reader against archives written byte by byte: what it reads back,
// and every fault it must report instead of handing out wrong data.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ZipBuilder.h"
#include "setup/ZipArchive.h"

namespace {

// Reads the current entry to its end in chunks; checks that only the last
// read is short.
std::string ReadAll(zip::CZipArchive& archive, size_t chunk) {
    // Needs a current entry, so callers go to one first. The entry is not closed here; callers
    // step straight on to the next one.
    archive.OpenEntry();
    std::string out;
    std::vector<char> buffer(chunk);
    for (;;) {
        size_t got = archive.ReadEntry(buffer.data(), chunk);
        out.append(buffer.data(), got);
        // A short read is the only sign of the end. When the size is a multiple of the chunk, the
        // end shows as a read of 0: 16384 bytes in chunks of 16384 take one full read and one
        // empty one.
        if (got < chunk) break;
    }
    EXPECT_EQ(0u, archive.ReadEntry(buffer.data(), chunk)) << "a finished entry reads nothing more";
    return out;
}

// Builds 42 entries: 7 contents, each stored and deflated, each with no data descriptor, one with
// a signature and one without. The name tells the mix in a failure message, so exact.z1 is the
// 16384-byte content, deflated, with a signed descriptor.
std::vector<TestEntry> VariedEntries() {
    std::string text;
    for (int i = 0; text.size() < 200000; ++i) text += "line " + std::to_string(i) + " of a printer log\r\n";
    std::vector<TestEntry> entries;
    // The sizes 16383, 16384 and 16385 lie around the 16384-byte chunk used by the reading test,
    // so the last read is one byte short, empty or a single byte.
    const std::pair<const char*, std::string> contents[] = {
        {"empty", ""},
        {"one", "x"},
        {"below", Noise(16383, 2)},
        {"exact", Noise(16384, 3)},
        {"above", Noise(16385, 4)},
        {"noise", Noise(100000, 5)},
        {"text", text},
    };
    int n = 0;
    for (const auto& [stem, data] : contents) {
        for (bool deflate : {false, true}) {
            for (int descriptor = 0; descriptor < 3; ++descriptor) {
                TestEntry s;
                s.name = std::string(stem) + (deflate ? ".z" : ".s") + std::to_string(descriptor);
                s.data = data;
                s.deflate = deflate;
                s.descriptor = descriptor > 0;
                s.descriptorSignature = descriptor == 1;
                // Attributes and time change from entry to entry, so a reader that returned a
                // neighbour's fields would be noticed. The hour is in the top five bits of a DOS
                // time: n = 5 gives 5 << 11 = 0x2800, or 05:00, and the largest, 23 << 11, still
                // fits in 16 bits.
                s.externalAttributes = 0x20 | (n % 2);
                s.dosTime = static_cast<uint16_t>((n % 24) << 11);
                ++n;
                entries.push_back(s);
            }
        }
    }
    return entries;
}

}  // namespace

TEST(ZipReader, ReadsStoredDeflatedAndDescriptorEntriesInAnyChunkSize) {
    std::vector<TestEntry> entries = VariedEntries();
    CMemoryInput input(BuildZip(entries).bytes);
    zip::CZipArchive archive;
    archive.Open(input);
    ASSERT_EQ(entries.size(), archive.Entries().size());
    // One megabyte is more than any entry holds, so a single read takes it whole; 16384 matches
    // one entry exactly; 4093 divides none of the larger sizes evenly. Each round also starts
    // again from the first entry of the same open archive.
    for (size_t chunk : {size_t(1) << 20, size_t(16384), size_t(4093)}) {
        size_t i = 0;
        for (bool more = archive.GoToFirstEntry(); more; more = archive.GoToNextEntry(), ++i) {
            ASSERT_LT(i, entries.size());
            const zip::ZipEntry& entry = archive.CurrentEntry();
            EXPECT_EQ(entries[i].name, entry.name);
            EXPECT_EQ(entries[i].externalAttributes, entry.externalAttributes);
            EXPECT_EQ(entries[i].dosTime, entry.dosTime);
            EXPECT_EQ(entries[i].dosDate, entry.dosDate);
            EXPECT_EQ(entries[i].data.size(), entry.uncompressedSize);
            // Compared inside EXPECT_TRUE so that a failure does not print up to 200000 bytes of
            // content.
            EXPECT_TRUE(ReadAll(archive, chunk) == entries[i].data) << entry.name << " in chunks of " << chunk;
        }
        EXPECT_EQ(entries.size(), i);
        EXPECT_FALSE(archive.GoToNextEntry()) << "stays past the last entry";
    }
}

TEST(ZipReader, SmallReadsCrossEveryInputRefill) {
    // Read 1000 bytes at a time, this takes 400 full reads and an empty one, so the reader must
    // keep its place in the compressed input across many calls.
    TestEntry big{"big", Noise(400000, 9)};
    CMemoryInput input(BuildZip({big}).bytes);
    zip::CZipArchive archive;
    archive.Open(input);
    ASSERT_TRUE(archive.GoToFirstEntry());
    EXPECT_TRUE(ReadAll(archive, 1000) == big.data);
}

TEST(ZipReader, EmptyArchiveHasNoFirstEntry) {
    CMemoryInput input(BuildZip({}).bytes);
    zip::CZipArchive archive;
    archive.Open(input);
    EXPECT_FALSE(archive.GoToFirstEntry());
    // Opening the archive succeeded, but there is no current entry to open, and that must be an
    // exception and not an empty read.
    EXPECT_THROW(archive.OpenEntry(), CZipException);
}

TEST(ZipReader, ExtendedTimestampIsRead) {
    TestEntry timed{"t.txt", "time"};
    timed.unixTime = 1614853230;
    // Only the first entry gets a timestamp, so the second shows that the flag is kept per entry
    // and is not carried over.
    CMemoryInput input(BuildZip({timed, {"plain", "x"}}).bytes);
    zip::CZipArchive archive;
    archive.Open(input);
    ASSERT_EQ(2u, archive.Entries().size());
    EXPECT_TRUE(archive.Entries()[0].hasUnixTime);
    EXPECT_EQ(*timed.unixTime, archive.Entries()[0].unixTime);
    EXPECT_FALSE(archive.Entries()[1].hasUnixTime);
}

namespace {

// Where a fault must come to light: in Open, before any entry is handed out, or only once the
// entries are walked and read.
enum class Stage { Open, Read };

// One damaged archive and the answer expected for it. The archive comes from a function, so it is
// built when its turn comes and not while the static table is set up.
struct Fault {
    const char* what;
    std::function<std::string()> make;
    Stage stage;
    CZipException::Cause cause;
};

// The XOR with a nonzero value changes the byte whatever it was, so the damage cannot be without
// effect. The position must be inside the string.
std::string Flip(std::string bytes, size_t at) {
    bytes[at] = static_cast<char>(bytes[at] ^ 0x5A);
    return bytes;
}

// Lets change edit the second entry before the archive is built, so the headers can declare
// something its data does not bear out. With last set, the directory follows that entry's data;
// otherwise after.txt does, and the same overrun then hits another entry.
std::string WithDeclared(std::function<void(TestEntry&)> change, bool last = true) {
    TestEntry first{"first.txt", Noise(30000, 11)};
    TestEntry damaged{"damaged.txt", std::string(50000, 'k') + Noise(20000, 12)};
    TestEntry after{"after.txt", "after"};
    change(damaged);
    std::vector<TestEntry> entries = {first, damaged};
    if (!last) entries.push_back(after);
    return BuildZip(entries).bytes;
}

// The archive with entry 1's data changed in place.
std::string DamagedData(bool deflate, size_t offsetInData) {
    TestEntry first{"first.txt", "fine"};
    TestEntry damaged{"damaged.txt", std::string(50000, 'k') + Noise(20000, 12)};
    damaged.deflate = deflate;
    ZipImage image = BuildZip({first, damaged});
    // The byte is changed after building, so the recorded CRC is still that of the good data. In
    // the stored case, offset 100 is in the run of k: one letter changes, all sizes still agree,
    // and only the CRC can tell.
    return Flip(image.bytes, image.dataOffsets[1] + offsetInData);
}

// Faults visible in the directory or the end record belong to Open. Those in a local header, the
// data or a descriptor belong to Read, since Open does not look there. Give a new row the exact
// cause, because a different CZipException also fails the test.
const Fault kFaults[] = {
    {"CRC differs", [] { return WithDeclared([](TestEntry& s) { s.crc = Crc(s.data) ^ 1; }); }, Stage::Read,
     CZipException::BadCrc},
    {"stored data changed", [] { return DamagedData(false, 100); }, Stage::Read, CZipException::BadCrc},
    {"deflated data changed", [] { return DamagedData(true, 40); }, Stage::Read, CZipException::BadData},
    {"declared size larger",
     [] { return WithDeclared([](TestEntry& s) { s.uncompressedSize = static_cast<uint32_t>(s.data.size() + 1); }); },
     Stage::Read, CZipException::SizeMismatch},
    {"declared size smaller",
     [] { return WithDeclared([](TestEntry& s) { s.uncompressedSize = static_cast<uint32_t>(s.data.size() - 1); }); },
     Stage::Read, CZipException::SizeMismatch},
    {"compressed size smaller",
     [] {
         // Ten bytes too few leave a gap before the directory but no overlap, so Open accepts it
         // and the fault shows when the compressed data runs out early.
         return WithDeclared(
             [](TestEntry& s) { s.compressedSize = static_cast<uint32_t>(Deflate(s.data).size() - 10); });
     },
     Stage::Read, CZipException::SizeMismatch},
    {"compressed size runs into the next entry",
     [] {
         // Here after.txt follows, so ten bytes too many reach into its local header. The same
         // change to a last entry reaches the directory instead and has another cause,
         // BadCentralDirectory, further down.
         return WithDeclared(
             [](TestEntry& s) { s.compressedSize = static_cast<uint32_t>(Deflate(s.data).size() + 10); }, false);
     },
     Stage::Open, CZipException::Overlapping},
    {"two entries share one local header",
     [] {
         TestEntry copy{"copy.txt", "fine"};
         copy.localOffset = 0;
         return BuildZip({{"first.txt", "fine"}, copy}).bytes;
     },
     Stage::Open, CZipException::Overlapping},
    {"an entry begins inside another's data",
     [] {
         TestEntry inner{"inner.txt", "x"};
         // A local header is 30 bytes plus the name, here 9, so the data of first.txt starts at 39
         // and offset 40 lies inside it.
         inner.localOffset = 40;
         return BuildZip({{"first.txt", Noise(3000, 14)}, inner}).bytes;
     },
     Stage::Open, CZipException::Overlapping},
    {"local extra field runs the data into the next entry",
     [] { return WithDeclared([](TestEntry& s) { s.localExtraLength = 64; }, false); }, Stage::Read,
     CZipException::Overlapping},
    {"local extra field runs the data into the directory",
     [] { return WithDeclared([](TestEntry& s) { s.localExtraLength = 64; }); }, Stage::Read,
     CZipException::Overlapping},
    {"entries declare more than 2 GB",
     [] {
         std::vector<TestEntry> entries;
         // No entry is over the limit by itself: 3 * 0x2AAAAAAB = 0x80000001, so only the sum can
         // give the fault away. The data is a few bytes long; just the declared sizes are large.
         for (const char* name : {"a", "b", "c"}) {
             TestEntry big{name, "small"};
             big.uncompressedSize = 0x2AAAAAABu;  // together one byte over
             entries.push_back(big);
         }
         return BuildZip(entries).bytes;
     },
     Stage::Open, CZipException::TooLarge},
    {"compressed size past the directory",
     [] {
         return WithDeclared(
             [](TestEntry& s) { s.compressedSize = static_cast<uint32_t>(Deflate(s.data).size() + 10); });
     },
     Stage::Open, CZipException::BadCentralDirectory},
    {"stored sizes differ",
     [] {
         // A stored entry must have equal sizes. 69995 against 70000 stays clear of the directory,
         // so nothing but the comparison of the two can refuse it.
         return WithDeclared([](TestEntry& s) {
             s.deflate = false;
             s.compressedSize = static_cast<uint32_t>(s.data.size() - 5);
         });
     },
     Stage::Open, CZipException::SizeMismatch},
    {"encrypted", [] { return WithDeclared([](TestEntry& s) { s.extraFlags = zip::kFlagEncrypted; }); }, Stage::Open,
     CZipException::Unsupported},
    {"bzip2 method", [] { return WithDeclared([](TestEntry& s) { s.method = 12; }); }, Stage::Open,
     CZipException::Unsupported},
    {"local name differs", [] { return WithDeclared([](TestEntry& s) { s.localName = "../other.txt"; }); }, Stage::Read,
     CZipException::BadLocalHeader},
    {"local signature damaged",
     [] {
         ZipImage image = BuildZip({{"first.txt", "fine"}, {"damaged.txt", "data"}});
         return Flip(image.bytes, image.localOffsets[1]);
     },
     Stage::Read, CZipException::BadLocalHeader},
    {"descriptor differs",
     [] {
         TestEntry d{"damaged.txt", Noise(3000, 13)};
         d.descriptor = true;
         ZipImage image = BuildZip({{"first.txt", "fine"}, d});
         // The 4 skips the descriptor's signature. The directory keeps the right CRC and the data
         // is intact, so the descriptor alone disagrees.
         return Flip(image.bytes, image.dataOffsets[1] + image.dataSizes[1] + 4);  // its CRC
     },
     Stage::Read, CZipException::BadDescriptor},
    {"directory claims one entry more",
     [] {
         ZipLayoutOptions options;
         options.declaredEntries = 3;
         return BuildZip({{"first.txt", "fine"}, {"second.txt", "fine"}}, options).bytes;
     },
     Stage::Open, CZipException::BadCentralDirectory},
    {"directory entry damaged",
     [] {
         ZipImage image = BuildZip({{"first.txt", "fine"}, {"second.txt", "fine"}});
         return Flip(image.bytes, image.directoryOffset + 46 + 9);  // second record's signature
     },
     Stage::Open, CZipException::BadCentralDirectory},
    {"archive cut inside the directory",
     [] {
         ZipImage image = BuildZip({{"first.txt", "fine"}, {"second.txt", "fine"}});
         // The first directory record takes 46 + 9 = 55 bytes, so the cut at 60 falls 5 bytes into
         // the second and takes the end record with it. That is why the cause is NoEndRecord and
         // not a directory fault.
         return image.bytes.substr(0, image.directoryOffset + 60);
     },
     Stage::Open, CZipException::NoEndRecord},
    {"archive cut inside the data",
     [] {
         ZipImage image = BuildZip({{"first.txt", Noise(5000, 1)}});
         return image.bytes.substr(0, 3000);
     },
     Stage::Open, CZipException::NoEndRecord},
};

}  // namespace

TEST(ZipReader, EveryFaultIsAFormatErrorAtItsStage) {
    for (const Fault& fault : kFaults) {
        CMemoryInput input(fault.make());
        zip::CZipArchive archive;
        try {
            archive.Open(input);
            if (fault.stage == Stage::Open) {
                ADD_FAILURE() << fault.what << ": opened";
                continue;
            }
            for (bool more = archive.GoToFirstEntry(); more; more = archive.GoToNextEntry()) ReadAll(archive, 16384);
            ADD_FAILURE() << fault.what << ": read without error";
        } catch (const CZipException& e) {
            EXPECT_EQ(fault.cause, e.m_cause) << fault.what << ": " << e.what();
            // A failed Open must leave the archive closed, while a failed read leaves it open.
            // This also catches a Read fault that was already thrown by Open.
            EXPECT_EQ(fault.stage == Stage::Open, !archive.IsOpen()) << fault.what;
        }
    }
}

// The other side of the limit: 2 * 0x40000000 is exactly 0x80000000 and must pass. The entries are
// not read, as their real data is far shorter than declared.
TEST(ZipReader, EntriesMayDeclareUpToTwoGigabytesTogether) {
    std::vector<TestEntry> entries;
    for (const char* name : {"a", "b"}) {
        TestEntry big{name, "small"};
        big.uncompressedSize = 0x40000000u;
        entries.push_back(big);
    }
    CMemoryInput input(BuildZip(entries).bytes);
    zip::CZipArchive archive;
    EXPECT_NO_THROW(archive.Open(input));
    EXPECT_EQ(2u, archive.Entries().size());
}

TEST(ZipReader, TheFirstEntryOfADamagedArchiveStillReads) {
    // The fault of entry 1 is found when entry 1 is read, not before.
    CMemoryInput input(WithDeclared([](TestEntry& s) { s.crc = 0; }));
    zip::CZipArchive archive;
    archive.Open(input);
    ASSERT_TRUE(archive.GoToFirstEntry());
    // Must stay the same size and seed as first.txt in WithDeclared.
    EXPECT_TRUE(ReadAll(archive, 16384) == Noise(30000, 11));
    ASSERT_TRUE(archive.GoToNextEntry());
    EXPECT_THROW(ReadAll(archive, 16384), CZipException);
}

TEST(ZipReader, ReadFailuresAreFileErrors) {
    // The last entry keeps entry 1 out of the tail that Open reads.
    TestEntry tail{"tail.bin", Noise(100000, 3)};
    // Stored, so that it fills its full 100000 bytes in the archive however well its data would
    // compress.
    tail.deflate = false;
    ZipImage image = BuildZip({{"first.txt", Noise(40000, 1)}, {"second.txt", Noise(40000, 2)}, tail});
    // Each offset lies a little way inside the part it names, so the read that fetches this part
    // fails while the parts needed before it can still be read.
    struct {
        const char* what;
        uint64_t failFrom;
        Stage stage;
    } cases[] = {
        {"directory unreadable", image.directoryOffset + 10, Stage::Open},
        {"end record unreadable", image.endOffset + 3, Stage::Open},
        {"local header unreadable", image.localOffsets[1] + 5, Stage::Read},
        {"data unreadable", image.dataOffsets[1] + 20000, Stage::Read},
    };
    for (const auto& c : cases) {
        CMemoryInput input(image.bytes, c.failFrom);
        zip::CZipArchive archive;
        // Set only after Open returns, which tells a failure in Open from one in the walk that
        // follows.
        bool opened = false;
        try {
            archive.Open(input);
            opened = true;
            for (bool more = archive.GoToFirstEntry(); more; more = archive.GoToNextEntry()) ReadAll(archive, 16384);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const CFileException& e) {
            EXPECT_EQ(c.stage == Stage::Read, opened) << c.what;
            EXPECT_EQ(23u, e.m_lOsError) << c.what;
        }
    }
}

TEST(ZipReader, StepsOutOfOrderAreRefused) {
    zip::CZipArchive archive;
    EXPECT_THROW(archive.GoToFirstEntry(), CZipException);
    char buffer[4];
    EXPECT_THROW(archive.ReadEntry(buffer, 4), CZipException);
    CMemoryInput input(BuildZip({{"a", "alpha"}}).bytes);
    archive.Open(input);
    ASSERT_TRUE(archive.GoToFirstEntry());
    // Going to an entry only selects it; its data can be read after OpenEntry.
    EXPECT_THROW(archive.ReadEntry(buffer, 4), CZipException) << "entry not opened";
    archive.Close();
    EXPECT_THROW(archive.CurrentEntry(), CZipException);
}

TEST(ZipReader, AnEntryLeftHalfReadDoesNotLeakIntoTheNext) {
    TestEntry first{"first", Noise(200000, 21)};
    TestEntry stored{"stored", Noise(50000, 22)};
    stored.deflate = false;
    TestEntry last{"last", Noise(150000, 23)};
    CMemoryInput input(BuildZip({first, stored, last}).bytes);
    zip::CZipArchive archive;
    archive.Open(input);
    ASSERT_TRUE(archive.GoToFirstEntry());
    archive.OpenEntry();
    std::vector<char> buffer(1000);
    // Stops after 1000 of 200000 bytes, so the reader still holds unread input and an unfinished
    // stream when the entry is closed. CloseEntry must accept that without an error.
    ASSERT_EQ(buffer.size(), archive.ReadEntry(buffer.data(), buffer.size()));
    EXPECT_EQ(first.data.substr(0, 1000), std::string(buffer.data(), buffer.size()));
    archive.CloseEntry();
    EXPECT_THROW(archive.ReadEntry(buffer.data(), buffer.size()), CZipException) << "the entry was closed";
    ASSERT_TRUE(archive.GoToNextEntry());
    // The stored entry comes next on purpose: bytes left from the first entry would appear
    // unchanged in its content.
    EXPECT_TRUE(ReadAll(archive, 16384) == stored.data);
    ASSERT_TRUE(archive.GoToNextEntry());
    EXPECT_THROW(archive.ReadEntry(buffer.data(), buffer.size()), CZipException) << "entry not opened";
    EXPECT_TRUE(ReadAll(archive, 4096) == last.data) << "inflate starts afresh for each entry";
    // The first entry again, read whole this time.
    ASSERT_TRUE(archive.GoToFirstEntry());
    EXPECT_TRUE(ReadAll(archive, 65536) == first.data);
}
