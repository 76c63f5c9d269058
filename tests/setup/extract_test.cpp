// Unpacking archives into real folders: the system-folder lists of the two
// programs, damaged and hostile archives, and what each file looks like
// afterwards.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "SetupTestSupport.h"
#include "ZipBuilder.h"
#include "base/Text.h"
#include "setup/SetupExtract.h"

namespace {

// An archive file in a scratch folder of its own.
class ArchiveFile {
public:
    // EXPECT_TRUE is used because the ASSERT macros return from the function, which a constructor
    // does not allow. A failed write is reported and the test then goes on with whatever is at the
    // path.
    explicit ArchiveFile(const std::string& bytes) : m_path(m_folder.Path() + L"archive.zip") {
        EXPECT_TRUE(WriteBytes(m_path, bytes));
    }
    const std::wstring& Path() const { return m_path; }

private:
    // Must stay declared before m_path: members are initialised in this order, and the constructor
    // builds m_path from m_folder.Path().
    CScratchFolder m_folder;
    std::wstring m_path;
};

// Sorts the expected names so that a test can compare them with a ListFiles result by ==, whatever
// order the test lists them in. The order is by character code, so "MSVCRTD.DLL" comes before
// "mfc42.dll".
std::vector<std::wstring> Names(std::initializer_list<const wchar_t*> names) {
    std::vector<std::wstring> out(names.begin(), names.end());
    std::sort(out.begin(), out.end());
    return out;
}

const char* ProgramName(SetupProgram program) {
    return program == SetupProgram::Installer ? "installer" : "update manager";
}

}  // namespace

// One archive goes through both programs. Update204.dll and Lang_OTHER_KOR.dll are what tells them
// apart: the installer puts them in the system folder, the update manager in the program folder.
// The names keep mixed case, and each must come out spelled as in the archive.
TEST(ExtractProgramArchive, EachProgramSendsItsListToTheSystemFolder) {
    std::vector<TestEntry> entries = {
        {"KT204.exe", "main program"},
        {"Uninstall204.exe", "uninstaller"},
        {"Update204.dll", "update manager"},
        {"Lang_OTHER_KOR.dll", "update texts"},
        {"mfc42.dll", "runtime"},
        {"MSVCRTD.DLL", "debug runtime"},
        {"Lang_KOR.dll", "texts"},
    };
    ArchiveFile archive(BuildZip(entries).bytes);
    struct {
        SetupProgram program;
        std::vector<std::wstring> system;
        // The files expected in the program folder; the underscore only keeps the name apart from
        // the enum member above.
        std::vector<std::wstring> program_;
    } cases[] = {
        {SetupProgram::Installer,
         Names({L"Uninstall204.exe", L"Update204.dll", L"Lang_OTHER_KOR.dll", L"mfc42.dll", L"MSVCRTD.DLL"}),
         Names({L"KT204.exe", L"Lang_KOR.dll"})},
        {SetupProgram::UpdateManager, Names({L"Uninstall204.exe", L"mfc42.dll", L"MSVCRTD.DLL"}),
         Names({L"KT204.exe", L"Lang_KOR.dll", L"Update204.dll", L"Lang_OTHER_KOR.dll"})},
    };
    for (const auto& c : cases) {
        CScratchFolder root;
        std::wstring system = root.Sub(L"system32");
        std::wstring install = root.Path() + L"KT204\\";  // made by the extraction
        std::wstring failure;
        ASSERT_EQ(EXTRACT_OK, ExtractProgramArchive(archive.Path(), install, system, c.program, &failure))
            << Narrow(failure);
        // Comparing whole listings catches a file in the wrong folder as well as one that was lost
        // or left over, which a check for single names would not.
        EXPECT_EQ(c.system, ListFiles(system)) << ProgramName(c.program);
        EXPECT_EQ(c.program_, ListFiles(install)) << ProgramName(c.program);
        for (const TestEntry& s : entries) {
            // Widening char by char is right only for ASCII names, which all of these entries
            // have.
            std::wstring name(s.name.begin(), s.name.end());
            // The listings above have shown that each name is in just one of the two folders, so
            // it does not matter which is tried first.
            std::string there = FileExists(system + name) ? ReadBytes(system + name) : ReadBytes(install + name);
            EXPECT_EQ(s.data, there) << s.name;
        }
    }
}

TEST(ExtractProgramArchive, RuntimeFilesAlreadyPresentStayAndTheUninstallerIsRewritten) {
    ArchiveFile archive(BuildZip({{"mfc42.dll", "new runtime"},
                                  {"Uninstall204.exe", "new uninstaller"},
                                  {"MFC42LOC.DLL", "new local runtime"}})
                            .bytes);
    for (SetupProgram program : {SetupProgram::Installer, SetupProgram::UpdateManager}) {
        CScratchFolder root;
        std::wstring system = root.Sub(L"system32");
        std::wstring install = root.Sub(L"KT204");
        // The archive spells this name mfc42.dll. The different case shows that a file counts as
        // present by the rules of the file system, not by an exact match of the text.
        ASSERT_TRUE(WriteBytes(system + L"MFC42.DLL", "old runtime"));
        // The first run finds no MFC42LOC.DLL and writes it; the second meets the copy left by the
        // first and must still succeed. The old uninstaller is put back before each run, so the
        // second run has to replace it too.
        for (int run = 0; run < 2; ++run) {
            ASSERT_TRUE(WriteBytes(system + L"Uninstall204.exe", "old uninstaller"));
            ASSERT_EQ(EXTRACT_OK, ExtractProgramArchive(archive.Path(), install, system, program));
            EXPECT_EQ("old runtime", ReadBytes(system + L"MFC42.DLL")) << ProgramName(program);
            EXPECT_EQ("new uninstaller", ReadBytes(system + L"Uninstall204.exe")) << ProgramName(program) << run;
            EXPECT_EQ("new local runtime", ReadBytes(system + L"MFC42LOC.DLL")) << ProgramName(program);
            EXPECT_TRUE(ListFiles(install).empty()) << "listed files never go to the program folder";
        }
    }
}

TEST(ExtractAllFiles, WritesEveryEntryToTheFolderWhateverItsName) {
    std::vector<TestEntry> entries = {{"Uninstall204.exe", "u"}, {"MFC42.DLL", "m"}, {"Lang_KOR.dll", "l"}};
    ArchiveFile archive(BuildZip(entries).bytes);
    CScratchFolder root;
    std::wstring folder = root.Sub(L"KT204");
    // The same name that ExtractProgramArchive leaves alone in the system folder. Here the old
    // content has to give way, since ExtractAllFiles takes no program and no system folder.
    ASSERT_TRUE(WriteBytes(folder + L"MFC42.DLL", "old"));
    ASSERT_EQ(EXTRACT_OK, ExtractAllFiles(archive.Path(), folder));
    EXPECT_EQ(Names({L"Lang_KOR.dll", L"MFC42.DLL", L"Uninstall204.exe"}), ListFiles(folder));
    EXPECT_EQ("m", ReadBytes(folder + L"MFC42.DLL")) << "replaced: no list applies here";
}

namespace {

// One archive that both extraction functions must refuse: `what` names the row in failure
// messages, and `expected` is the result code.
struct Damage {
    const char* what;
    std::string bytes;
    DWORD expected;
};

std::vector<Damage> DamagedArchives() {
    // Comes first in the archives built here, ahead of the bad entry. An extraction that checked
    // entries one by one while writing would leave good.txt behind, so these rows pass only if the
    // whole directory is judged before the first file is made.
    const TestEntry good{"good.txt", "good data"};
    // Used for names that leave the target folder or do not mean a plain file in it: parent steps
    // with either slash, drive and root paths, device names (nul.txt is still the device NUL
    // despite its extension), and "good.txt:evil", which is a second data stream of good.txt.
    auto withName = [&](const char* name) { return BuildZip({good, {name, "evil"}}).bytes; };
    ZipImage twoEntries = BuildZip({good, {"second.txt", Noise(3000, 1)}});
    TestEntry encrypted{"secret.txt", "x"};
    encrypted.extraFlags = zip::kFlagEncrypted;
    // 0xC3 opens a two-byte UTF-8 sequence and nothing follows it. The flag set on the next line
    // is needed, as without it the name would be read in the ANSI code page.
    TestEntry badUtf8{"caf\xC3", "x"};
    badUtf8.extraFlags = zip::kFlagUtf8;
    // Builds two entries whose names lead to one file on Windows, where case, a trailing dot, the
    // kind of slash and a doubled slash make no difference. Writing both would let the second
    // silently replace the first. The flags go to both entries, so the accented pair is decoded as
    // UTF-8 on both sides.
    auto twice = [&](const char* first, const char* second, uint16_t flags = 0) {
        TestEntry a{first, "first"}, b{second, "second"};
        a.extraFlags = b.extraFlags = flags;
        return BuildZip({good, a, b}).bytes;
    };
    // Has the same text as the first entry, so its size and checksum fit the bytes it borrows and
    // do not give a reason of their own to refuse it.
    TestEntry shared{"shared.txt", "good data"};
    shared.localOffset = 0;  // the first entry's header and data
    std::vector<TestEntry> huge = {good};
    for (const char* name : {"big1.bin", "big2.bin", "big3.bin"}) {
        TestEntry big{name, "small"};
        // 0x2AAAAAAB is 715,827,883, and three times that is 2,147,483,649, one more than 2^31.
        // Each entry alone stays well below the limit, so only a check of the sum catches them.
        // The real data is five bytes each, which keeps the archive small.
        big.uncompressedSize = 0x2AAAAAABu;  // 2 GB and a byte together
        huge.push_back(big);
    }
    // The row cut short ends 70 bytes into the directory. Two directory records take at least 46
    // bytes each plus their names, so the cut falls inside them and also takes away the end record
    // that would follow.
    return {
        {"not an archive", Noise(4000, 7), EXTRACT_ZIP_ERROR},
        {"empty file", "", EXTRACT_ZIP_ERROR},
        {"directory cut short", twoEntries.bytes.substr(0, twoEntries.directoryOffset + 70), EXTRACT_ZIP_ERROR},
        {"directory claims more entries",
         [&] {
             ZipLayoutOptions o;
             // The archive holds two entries, so the count in its end record is one too high.
             o.declaredEntries = 3;
             return BuildZip({good, {"second.txt", "x"}}, o).bytes;
         }(),
         EXTRACT_ZIP_ERROR},
        {"encrypted entry", BuildZip({good, encrypted}).bytes, EXTRACT_ZIP_ERROR},
        {"name not valid UTF-8", BuildZip({good, badUtf8}).bytes, EXTRACT_ZIP_ERROR},
        {"../evil.txt", withName("../evil.txt"), EXTRACT_ZIP_ERROR},
        {"..\\evil.txt", withName("..\\evil.txt"), EXTRACT_ZIP_ERROR},
        {"sub/../../evil.txt", withName("sub/../../evil.txt"), EXTRACT_ZIP_ERROR},
        {"C:\\evil.txt", withName("C:\\evil.txt"), EXTRACT_ZIP_ERROR},
        {"C:evil.txt", withName("C:evil.txt"), EXTRACT_ZIP_ERROR},
        {"\\\\?\\C:\\evil.txt", withName("\\\\?\\C:\\evil.txt"), EXTRACT_ZIP_ERROR},
        {"/evil.txt", withName("/evil.txt"), EXTRACT_ZIP_ERROR},
        {"\\evil.txt", withName("\\evil.txt"), EXTRACT_ZIP_ERROR},
        {"CON", withName("CON"), EXTRACT_ZIP_ERROR},
        {"nul.txt", withName("nul.txt"), EXTRACT_ZIP_ERROR},
        {"good.txt:evil", withName("good.txt:evil"), EXTRACT_ZIP_ERROR},
        {"a name twice", twice("KT204.exe", "KT204.exe"), EXTRACT_ZIP_ERROR},
        {"a name twice in other case", twice("KT204.exe", "kt204.EXE"), EXTRACT_ZIP_ERROR},
        {"a name twice, Latin letters in other case", twice("caf\xC3\xA9.txt", "CAF\xC3\x89.TXT", zip::kFlagUtf8),
         EXTRACT_ZIP_ERROR},
        {"a name twice, once with a trailing dot", twice("a.txt", "a.txt."), EXTRACT_ZIP_ERROR},
        {"a name twice with other slashes", twice("sub/a.txt", "sub\\a.txt"), EXTRACT_ZIP_ERROR},
        {"a name twice with a doubled slash", twice("sub/a.txt", "sub//a.txt"), EXTRACT_ZIP_ERROR},
        {"two entries on the same bytes", BuildZip({good, shared}).bytes, EXTRACT_ZIP_ERROR},
        {"entries declaring more than 2 GB", BuildZip(huge).bytes, EXTRACT_ZIP_ERROR},
    };
}

}  // namespace

TEST(Extraction, DamagedOrHostileArchivesWriteNothing) {
    for (const Damage& d : DamagedArchives()) {
        ArchiveFile archive(d.bytes);
        for (int which = 0; which < 2; ++which) {
            CScratchFolder root;
            std::wstring system = root.Sub(L"system32");
            // The target lies one level further down, so a name such as "../evil.txt" would land
            // in "deep", still under root, where the listing below finds it. Directly under root,
            // the file would end up beside KT204 at the top of the scratch folder.
            std::wstring install = root.Sub(L"deep") + L"KT204\\";
            std::wstring failure;
            DWORD result =
                which == 0 ? ExtractProgramArchive(archive.Path(), install, system, SetupProgram::Installer, &failure)
                           : ExtractAllFiles(archive.Path(), install, &failure);
            EXPECT_EQ(d.expected, result) << d.what;
            EXPECT_FALSE(failure.empty()) << d.what;
            // ListFiles reports files only, so the empty folders made above do not count. Taking
            // element 0 in the message is fine because gtest evaluates the streamed text only when
            // the check fails, and then the list has an element.
            EXPECT_TRUE(ListFiles(root.Path()).empty()) << d.what << ": wrote " << Narrow(ListFiles(root.Path())[0]);
        }
    }
}

namespace {

// Every volume reports this many free bytes; the volumes asked are kept.
class ScopedFreeSpace {
public:
    // Remembers the function that was installed and puts its own in place until destruction. The
    // reported size and the list of volumes are static because the seam is a plain function
    // pointer without a context argument; two objects alive at once would therefore share them.
    explicit ScopedFreeSpace(ULONGLONG bytes) : m_saved(CExtractSeams::s_freeSpace) {
        s_bytes = bytes;
        s_asked.clear();
        CExtractSeams::s_freeSpace = &Report;
    }
    // Without this, later tests in the same process would go on getting the invented size.
    ~ScopedFreeSpace() { CExtractSeams::s_freeSpace = m_saved; }
    // A copy would put the saved function back when it is destroyed, while the original is still
    // meant to be in force.
    ScopedFreeSpace(const ScopedFreeSpace&) = delete;
    ScopedFreeSpace& operator=(const ScopedFreeSpace&) = delete;
    static std::vector<std::wstring> s_asked;

private:
    static bool Report(const std::wstring& volume, ULONGLONG& bytes) {
        s_asked.push_back(volume);
        bytes = s_bytes;
        return true;
    }
    static ULONGLONG s_bytes;
    bool (*m_saved)(const std::wstring&, ULONGLONG&);
};
std::vector<std::wstring> ScopedFreeSpace::s_asked;
ULONGLONG ScopedFreeSpace::s_bytes = 0;

}  // namespace

TEST(Extraction, AnArchiveThatDoesNotFitTheFreeSpaceWritesNothing) {
    ScopedFreeSpace space(1000);
    // The sums against 1000 free bytes: 600 + 400 just fits; 600 + 401 is one too many; 600 + 600
    // fails although each folder's share would fit alone; and in the last row only 600 count,
    // because MFC42.DLL is already in the system folder and is not written.
    struct {
        const char* what;
        std::vector<TestEntry> entries;
        DWORD expected;
    } cases[] = {
        {"fits exactly", {{"a.txt", Noise(600, 1)}, {"b.txt", Noise(400, 2)}}, EXTRACT_OK},
        {"one byte more", {{"a.txt", Noise(600, 1)}, {"b.txt", Noise(401, 2)}}, EXTRACT_FAILED},
        {"program and system folder share the volume",
         {{"KT204.exe", Noise(600, 3)}, {"Uninstall204.exe", Noise(600, 4)}},
         EXTRACT_FAILED},
        {"a runtime file the system has takes no room",
         {{"KT204.exe", Noise(600, 3)}, {"MFC42.DLL", Noise(600, 5)}},
         EXTRACT_OK},
    };
    for (const auto& c : cases) {
        // The list is static and grows with every query, so it is emptied to make the check below
        // count this case alone.
        ScopedFreeSpace::s_asked.clear();
        ArchiveFile archive(BuildZip(c.entries).bytes);
        CScratchFolder root;
        std::wstring system = root.Sub(L"system32");
        // Present in every case, not just the last, which is why the listing after a refusal still
        // shows this one file.
        ASSERT_TRUE(WriteBytes(system + L"MFC42.DLL", "runtime already there"));
        std::wstring install = root.Path() + L"KT204\\";  // made by the extraction
        std::wstring failure;
        DWORD result = ExtractProgramArchive(archive.Path(), install, system, SetupProgram::UpdateManager, &failure);
        EXPECT_EQ(c.expected, result) << c.what << ": " << Narrow(failure);
        // The first three characters are the drive root, such as "C:\". Both target folders lie on
        // it, and the list must hold it once, not once per folder.
        EXPECT_EQ(std::vector<std::wstring>{root.Path().substr(0, 3)}, ScopedFreeSpace::s_asked)
            << c.what << ": one volume, asked once";
        if (c.expected == EXTRACT_OK) continue;
        // 112 is the Windows code ERROR_DISK_FULL.
        EXPECT_NE(std::wstring::npos, failure.find(L"error 112")) << c.what << ": " << Narrow(failure);
        EXPECT_EQ(Names({L"system32\\MFC42.DLL"}), ListFiles(root.Path())) << c.what << ": nothing written";
    }
}

TEST(Extraction, AMissingArchiveIsAFileError) {
    CScratchFolder root;
    std::wstring failure;
    // KT204.zip is never created, so opening it gives Windows error 2, file not found. The result
    // is EXTRACT_FAILED, as opposed to EXTRACT_ZIP_ERROR for an archive that can be read but is
    // bad.
    EXPECT_EQ(EXTRACT_FAILED, ExtractAllFiles(root.Path() + L"KT204.zip", root.Sub(L"out"), &failure));
    EXPECT_NE(std::wstring::npos, failure.find(L"error 2")) << Narrow(failure);
    EXPECT_EQ(EXTRACT_FAILED, ExtractProgramArchive(root.Path() + L"KT204.zip", root.Sub(L"out"), root.Sub(L"sys"),
                                                    SetupProgram::UpdateManager));
    EXPECT_TRUE(ListFiles(root.Path()).empty());
}

TEST(Extraction, DamageFoundMidWayKeepsEarlierFilesAndLosesNoOldOne) {
    TestEntry first{"first.txt", "first data"};
    TestEntry damaged{"damaged.txt", Noise(50000, 3)};
    // One flipped bit in the stored checksum while the data itself is intact. The mismatch can
    // show only after all 50,000 bytes are unpacked, so the new file is complete on disk when it
    // has to be dropped.
    damaged.crc = Crc(damaged.data) ^ 0x80;
    TestEntry last{"last.txt", "last data"};
    ArchiveFile archive(BuildZip({first, damaged, last}).bytes);
    CScratchFolder root;
    std::wstring folder = root.Sub(L"KT204");
    ASSERT_TRUE(WriteBytes(folder + L"damaged.txt", "the version installed before"));
    std::wstring failure;
    EXPECT_EQ(EXTRACT_ZIP_ERROR, ExtractAllFiles(archive.Path(), folder, &failure));
    EXPECT_NE(std::wstring::npos, failure.find(L"CRC")) << Narrow(failure);
    // last.txt is absent as well: extraction ends at the damaged entry and does not go on to the
    // next.
    EXPECT_EQ(Names({L"damaged.txt", L"first.txt"}), ListFiles(folder)) << "no partial file is left";
    EXPECT_EQ("first data", ReadBytes(folder + L"first.txt"));
    EXPECT_EQ("the version installed before", ReadBytes(folder + L"damaged.txt"));
}

TEST(Extraction, AReadFailureMidWayIsAFileErrorAndLeavesNoPartialFile) {
    // The last entry keeps entry 1 out of the tail read when the archive opens.
    TestEntry tail{"tail.bin", Noise(100000, 5)};
    // Stored uncompressed, the entry keeps its full 100,000 bytes in the file. That is more than
    // the 65,557 bytes in which the end record must lie (22 bytes plus the longest comment), so a
    // search for that record does not reach back into second.txt.
    tail.deflate = false;
    ZipImage image = BuildZip({{"first.txt", "first data"}, {"second.txt", Noise(200000, 4)}, tail});
    CScratchFolder root;
    std::wstring folder = root.Sub(L"KT204");
    ASSERT_TRUE(WriteBytes(folder + L"second.txt", "the version installed before"));
    // The second argument sets where reading breaks down: 150,000 bytes into the data of
    // second.txt. By then first.txt is finished and part of second.txt has been unpacked.
    CMemoryInput input(image.bytes, image.dataOffsets[1] + 150000);
    std::wstring failure;
    EXPECT_EQ(EXTRACT_FAILED, ExtractAllFiles(input, folder, &failure));
    // 23 is the Windows code for a data error on the device. It belongs to reading the archive, so
    // the result is EXTRACT_FAILED, unlike the checksum mismatch in the test above.
    EXPECT_NE(std::wstring::npos, failure.find(L"error 23")) << Narrow(failure);
    EXPECT_EQ(Names({L"first.txt", L"second.txt"}), ListFiles(folder)) << "no partial file is left";
    EXPECT_EQ("first data", ReadBytes(folder + L"first.txt"));
    EXPECT_EQ("the version installed before", ReadBytes(folder + L"second.txt"));

    // Here reading breaks inside the directory, before the entries are known, so no file at all
    // may appear.
    CMemoryInput directoryFails(image.bytes, image.directoryOffset + 1);
    CScratchFolder other;
    EXPECT_EQ(EXTRACT_FAILED,
              ExtractProgramArchive(directoryFails, other.Sub(L"KT204"), other.Sub(L"sys"), SetupProgram::Installer));
    EXPECT_TRUE(ListFiles(other.Path()).empty());
}

TEST(Extraction, EntriesInFoldersNeedTheFolderToExist) {
    ArchiveFile archive(BuildZip({{"top.txt", "top"}, {"sub/", ""}, {"sub/inner.txt", "inner"}}).bytes);
    CScratchFolder root;
    std::wstring folder = root.Sub(L"KT204");
    ASSERT_EQ(EXTRACT_OK, ExtractAllFiles(archive.Path(), folder));
    // The "sub/" entry does not create the folder, and sub/inner.txt is left out without turning
    // the result into an error.
    EXPECT_EQ(Names({L"top.txt"}), ListFiles(folder));
    // Once the folder is there, the same archive delivers the inner file too, and top.txt from the
    // first run is no obstacle.
    root.Sub(L"KT204\\sub");
    ASSERT_EQ(EXTRACT_OK, ExtractAllFiles(archive.Path(), folder));
    EXPECT_EQ(Names({L"sub\\inner.txt", L"top.txt"}), ListFiles(folder));
    EXPECT_EQ("inner", ReadBytes(folder + L"sub\\inner.txt"));
}

TEST(Extraction, AFolderWithoutClosingSeparatorStillHoldsTheFiles) {
    ArchiveFile archive(BuildZip({{"a.txt", "alpha"}}).bytes);
    CScratchFolder root;
    // The folder neither exists nor ends in a backslash. Plain joining of the strings would give a
    // file "KT204a.txt" beside it, which the listing from root would show.
    std::wstring folder = root.Path() + L"KT204";
    ASSERT_EQ(EXTRACT_OK, ExtractAllFiles(archive.Path(), folder));
    EXPECT_EQ(Names({L"KT204\\a.txt"}), ListFiles(root.Path()));
}

TEST(Extraction, AFileThatCannotBeReplacedIsSkipped) {
    ArchiveFile archive(BuildZip({{"locked.txt", "new"}, {"free.txt", "new"}}).bytes);
    CScratchFolder root;
    std::wstring folder = root.Sub(L"KT204");
    ASSERT_TRUE(WriteBytes(folder + L"locked.txt", "old"));
    // The read-only attribute is what keeps the file from being replaced. It comes first in the
    // archive, so free.txt shows that extraction goes on after the skip.
    ASSERT_TRUE(SetFileAttributesW((folder + L"locked.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(EXTRACT_OK, ExtractAllFiles(archive.Path(), folder));
    EXPECT_EQ("old", ReadBytes(folder + L"locked.txt"));
    EXPECT_EQ("new", ReadBytes(folder + L"free.txt"));
    // Also shows that no temporary file of the failed replacement stays in the folder.
    EXPECT_EQ(Names({L"free.txt", L"locked.txt"}), ListFiles(folder));
}

namespace {

// FileTimeToLocalFileTime applies the daylight saving offset in force now, not the one of the
// converted date. The hour expected below therefore holds only while the extraction converts DOS
// times by the same rule in reverse.
SYSTEMTIME LocalTimeOf(const FILETIME& utc) {
    FILETIME local;
    FileTimeToLocalFileTime(&utc, &local);
    SYSTEMTIME st;
    FileTimeToSystemTime(&local, &st);
    return st;
}

// Joins the halves into one count of 100-nanosecond steps since 1601. The high half is widened
// first, because shifting a 32-bit value by 32 is undefined.
ULONGLONG Ticks(const FILETIME& ft) { return (ULONGLONG(ft.dwHighDateTime) << 32) | ft.dwLowDateTime; }

}  // namespace

TEST(RestoreFileInfo, TimesAndAttributesComeFromTheEntry) {
    TestEntry dosTime{"dos.txt", "dos"};
    // A DOS date keeps the years since 1980 from bit 9 up, the month in bits 5 to 8 and the day in
    // the low five: 39, 11 and 23 give 0x4F77.
    dosTime.dosDate = ((2019 - 1980) << 9) | (11 << 5) | 23;  // 2019-11-23
    // Seconds are stored in steps of two, so an even number is needed for the check below to get
    // 10 back. The fields 7, 8 and 5 give 0x3905.
    dosTime.dosTime = (7 << 11) | (8 << 5) | (10 / 2);        // 07:08:10
    dosTime.externalAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE;
    TestEntry unixTime{"unix.txt", "unix"};
    unixTime.unixTime = 1000000000;                  // 2001-09-09 01:46:40 UTC
    // The mode sits in the upper 16 bits, and the low byte, where DOS attributes would be, is
    // zero.
    unixTime.externalAttributes = (0100644u << 16);  // a Unix file mode, no DOS attributes
    TestEntry hidden{"hidden.txt", "hidden"};
    hidden.externalAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    ArchiveFile archive(BuildZip({dosTime, unixTime, hidden}).bytes);

    CScratchFolder root;
    std::wstring folder = root.Sub(L"KT204");
    FILETIME before;
    GetSystemTimeAsFileTime(&before);
    ASSERT_EQ(EXTRACT_OK, ExtractAllFiles(archive.Path(), folder));

    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesExW((folder + L"dos.txt").c_str(), GetFileExInfoStandard, &data));
    SYSTEMTIME st = LocalTimeOf(data.ftLastWriteTime);
    EXPECT_EQ(2019, st.wYear);
    EXPECT_EQ(11, st.wMonth);
    EXPECT_EQ(23, st.wDay);
    EXPECT_EQ(7, st.wHour);
    EXPECT_EQ(8, st.wMinute);
    EXPECT_EQ(10, st.wSecond);
    // 20,000,000 ticks are two seconds of slack for coarse file times. An access time taken from
    // the entry would lie in 2019 and fail.
    EXPECT_GE(Ticks(data.ftLastAccessTime) + 20000000, Ticks(before)) << "accessed now";
    EXPECT_EQ(DWORD(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE), data.dwFileAttributes);

    ASSERT_TRUE(GetFileAttributesExW((folder + L"unix.txt").c_str(), GetFileExInfoStandard, &data));
    // Seconds since 1970 become 100-nanosecond ticks, and the constant is the distance from 1601
    // to 1970 in the same unit. This is compared in UTC, with no time zone involved, unlike the
    // DOS time above.
    EXPECT_EQ(1000000000ULL * 10000000ULL + 116444736000000000ULL, Ticks(data.ftLastWriteTime));
    // Wine shows the archive bit on every file; Windows shows normal.
    EXPECT_EQ(0u, data.dwFileAttributes & ~DWORD(FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_ARCHIVE))
        << "Unix mode bits are no attributes: " << data.dwFileAttributes;

    ASSERT_TRUE(GetFileAttributesExW((folder + L"hidden.txt").c_str(), GetFileExInfoStandard, &data));
    EXPECT_TRUE(data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN);
}

// Archives written by Python's zipfile at build time: one to a file, one to
// a stream (entries with data descriptors).
TEST(Extraction, ArchivesOfAnotherWriterMatchTheirSources) {
    std::wstring fixtures = TestFolder() + L"setup_fixtures\\";
    std::vector<std::wstring> sources = ListFiles(fixtures + L"source");
    // Stops on a missing or nearly empty source folder, since the loop below would otherwise
    // compare little or nothing and still pass.
    ASSERT_GE(sources.size(), 5u) << "fixtures missing in " << Narrow(fixtures);
    for (const wchar_t* name : {L"python_file.zip", L"python_stream.zip"}) {
        CScratchFolder root;
        std::wstring folder = root.Sub(L"out");
        std::wstring failure;
        ASSERT_EQ(EXTRACT_OK, ExtractAllFiles(fixtures + name, folder, &failure)) << Narrow(failure);
        ASSERT_EQ(sources, ListFiles(folder)) << Narrow(name);
        // The contents are compared with == inside EXPECT_TRUE, so a mismatch names the file and
        // does not print both files in full.
        for (const std::wstring& file : sources)
            EXPECT_TRUE(ReadBytes(fixtures + L"source\\" + file) == ReadBytes(folder + file)) << Narrow(file);
    }
}

// Names without the UTF-8 flag are text of the ANSI code page (949 on a
// Korean system); flagged names are UTF-8.
TEST(Extraction, NamesAreDecodedByTheirFlag) {
    std::wstring name = L"퀸다프린터204.txt";
    BOOL lossy = FALSE;
    std::string ansi = base::ToCodePage(name, CP_ACP);
    // Converts nothing, as the output size is 0; it is called only to learn through the last
    // argument whether some character has no equivalent in the ANSI code page. In that case `ansi`
    // would hold a replacement character and the name could not come back.
    WideCharToMultiByte(CP_ACP, 0, name.c_str(), -1, nullptr, 0, nullptr, &lossy);
    if (lossy) {
        name = L"caf\u00e9.txt";  // a code page without Hangul still has this
        ansi = base::ToCodePage(name, CP_ACP);
    }
    TestEntry inAnsi(ansi, "ansi");
    // The prefix keeps the two names different, so they are not refused as duplicates, and it puts
    // Hangul into the UTF-8 name even when the shorter Latin name was chosen.
    TestEntry inUtf8(base::ToCodePage(L"설치_" + name, CP_UTF8), "utf8");
    inUtf8.extraFlags = zip::kFlagUtf8;
    ArchiveFile archive(BuildZip({inAnsi, inUtf8}).bytes);
    CScratchFolder root;
    std::wstring folder = root.Sub(L"KT204");
    ASSERT_EQ(EXTRACT_OK, ExtractAllFiles(archive.Path(), folder));
    EXPECT_EQ("ansi", ReadBytes(folder + name));
    EXPECT_EQ("utf8", ReadBytes(folder + L"설치_" + name));
    EXPECT_EQ(2u, ListFiles(folder).size());
}

namespace {

// The archive in memory; at the first read of each listed entry's data it
// notes what the target folder holds (the entry's file is made by then).
class WatchingInput : public zip::IZipInput {
public:
    WatchingInput(const ZipImage& image, std::wstring folder) : m_input(image.bytes), m_folder(std::move(folder)) {
        // Gives every data offset an empty record, so that ReadAt can tell the start of an entry's
        // data from any other read.
        for (size_t offset : image.dataOffsets) m_seen[offset];
    }
    uint64_t Size() override { return m_input.Size(); }
    void ReadAt(uint64_t offset, void* buffer, size_t size) override {
        auto it = m_seen.find(static_cast<size_t>(offset));
        // Looks before the read is passed on, and only once per offset, so a later read of the
        // same place cannot overwrite the first picture.
        if (it != m_seen.end() && !it->second.looked) it->second = {true, ListFiles(m_folder)};
        m_input.ReadAt(offset, buffer, size);
    }
    // Returns an empty list if no read began exactly at this offset; an offset that is not in the
    // image's list makes at() throw.
    std::vector<std::wstring> SeenAt(size_t dataOffset) const { return m_seen.at(dataOffset).files; }

private:
    struct Look {
        bool looked = false;
        std::vector<std::wstring> files;
    };
    CMemoryInput m_input;
    std::wstring m_folder;
    std::map<size_t, Look> m_seen;
};

}  // namespace

TEST(Extraction, ANewFileIsWrittenUnderItsNameAndAReplacementBesideTheOldOne) {
    ZipImage image = BuildZip({{"first.txt", "first data"}, {"new.bin", Noise(60000, 7)}, {"old.txt", "new text"}});
    CScratchFolder root;
    std::wstring folder = root.Sub(L"KT204");
    ASSERT_TRUE(WriteBytes(folder + L"old.txt", "the version installed before"));
    WatchingInput input(image, folder);
    ASSERT_EQ(EXTRACT_OK, ExtractAllFiles(input, folder));
    EXPECT_EQ(Names({L"first.txt", L"new.bin", L"old.txt"}), input.SeenAt(image.dataOffsets[1]))
        << "no file had the name: written in place, no temporary name";
    EXPECT_EQ(Names({L"first.txt", L"new.bin", L"old.txt", L"old.txt.kt204part"}), input.SeenAt(image.dataOffsets[2]))
        << "the file there stays whole until the new one has all of its data";
    // By the end the .kt204part file has taken the place of old.txt, and nothing remains under the
    // temporary name.
    EXPECT_EQ(Names({L"first.txt", L"new.bin", L"old.txt"}), ListFiles(folder));
    EXPECT_EQ(Noise(60000, 7), ReadBytes(folder + L"new.bin"));
    EXPECT_EQ("new text", ReadBytes(folder + L"old.txt"));
}
