// An update is staged, checked and then placed all or nothing; real files and
// folders under Wine, a scripted signature check.
#include <gtest/gtest.h>

#include <algorithm>

#include "FailingPutBack.h"
#include "FakeTrust.h"
#include "UpdateTestSupport.h"
#include "tests/setup/ZipBuilder.h"
#include "updater/UpdateStaging.h"

namespace {

const std::string kPe = std::string("MZ\x90", 3) + "program";
constexpr auto Placed = CUpdateStaging::PlaceResult::Placed;
constexpr auto PutBack = CUpdateStaging::PlaceResult::PutBack;
constexpr auto PutBackFailed = CUpdateStaging::PlaceResult::PutBackFailed;

struct Layout {
    CScratch scratch;
    std::wstring temp = scratch.Sub(L"temp");
    std::wstring install = scratch.Sub(L"install");
    std::wstring system = scratch.Sub(L"system");
    std::wstring archives = scratch.Sub(L"archives");

    std::wstring Archive(const wchar_t* name, const std::vector<TestEntry>& entries) {
        std::wstring path = archives + name;
        EXPECT_TRUE(WriteBytes(path, BuildZip(entries).bytes));
        return path;
    }
};

std::vector<std::wstring> Sorted(std::vector<std::wstring> names) {
    std::sort(names.begin(), names.end());
    return names;
}

bool NoBackupsIn(const std::wstring& folder) {
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((folder + L"*.kt204old").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return true;
    FindClose(find);
    return false;
}

}  // namespace

TEST(UpdateStaging, ChecksTheProgramsThenPlacesEveryFileWhereItBelongs) {
    Layout l;
    CreateDirectoryW((l.install + L"sub").c_str(), nullptr);
    WriteBytes(l.install + L"KT204.exe", "old program");
    WriteBytes(l.system + L"MFC42.DLL", "runtime already there");
    std::wstring program = l.Archive(L"program.zip", {{"KT204.exe", kPe + "new"},
                                                      {"readme.txt", "notes"},
                                                      {"Uninstall204.exe", kPe + "uninstall"},
                                                      {"mfc42.dll", kPe + "runtime"},
                                                      {"MFC42D.DLL", kPe + "debug runtime"},
                                                      {"sub/tool.dll", kPe + "tool"},
                                                      {"other/skipped.dll", kPe + "no such folder"}});
    std::wstring language = l.Archive(L"language.zip", {{"Lang_KOR.dll", kPe + "language"}, {"Lang_KOR.txt", "text"}});

    CFakeTrust trust;
    std::wstring stagingFolder;
    {
        CUpdateStaging staging(trust);
        ASSERT_TRUE(staging.Create(l.temp));
        stagingFolder = staging.Folder();
        EXPECT_EQ(0u, stagingFolder.find(l.temp));
        EXPECT_EQ(EXTRACT_OK, staging.StageProgramArchive(program, l.install, l.system));
        EXPECT_EQ(EXTRACT_OK, staging.StageLanguageArchive(language, l.install));
        EXPECT_EQ("old program", ReadBytes(l.install + L"KT204.exe")) << "nothing moves before the check";

        std::wstring refused;
        TrustResult why;
        ASSERT_TRUE(staging.Verify(refused, why));
        EXPECT_TRUE(trust.handlesGiven);
        EXPECT_EQ(Sorted({L"KT204.exe", L"Uninstall204.exe", L"MFC42D.DLL", L"tool.dll", L"Lang_KOR.dll"}),
                  Sorted(trust.checked));

        std::wstring failed;
        ASSERT_EQ(Placed, staging.Place(l.install, l.system, failed)) << Narrow(failed);
    }
    EXPECT_EQ(kPe + "new", ReadBytes(l.install + L"KT204.exe"));
    EXPECT_EQ("notes", ReadBytes(l.install + L"readme.txt"));
    EXPECT_EQ(kPe + "tool", ReadBytes(l.install + L"sub\\tool.dll"));
    EXPECT_FALSE(FileExists(l.install + L"other"));
    EXPECT_EQ(kPe + "language", ReadBytes(l.install + L"Lang_KOR.dll"));
    EXPECT_EQ("text", ReadBytes(l.install + L"Lang_KOR.txt"));
    EXPECT_EQ(kPe + "uninstall", ReadBytes(l.system + L"Uninstall204.exe"));
    EXPECT_EQ(kPe + "debug runtime", ReadBytes(l.system + L"MFC42D.DLL"));
    EXPECT_EQ("runtime already there", ReadBytes(l.system + L"MFC42.DLL"));
    EXPECT_FALSE(FileExists(l.install + L"Uninstall204.exe"));
    EXPECT_TRUE(NoBackupsIn(l.install));
    EXPECT_TRUE(NoBackupsIn(l.system));
    EXPECT_FALSE(FileExists(stagingFolder)) << "the staging folder goes with the update";
}

TEST(UpdateStaging, OneRefusedFileKeepsTheWholeUpdateOut) {
    Layout l;
    WriteBytes(l.install + L"KT204.exe", "old program");
    std::wstring program = l.Archive(L"program.zip", {{"KT204.exe", kPe + "new"}, {"Uninstall204.exe", kPe}});
    std::wstring language = l.Archive(L"language.zip", {{"Lang_KOR.dll", kPe + "language"}});
    for (const wchar_t* refusedName : {L"KT204.exe", L"Lang_KOR.dll"}) {
        CFakeTrust trust;
        trust.refuse = {refusedName};
        CUpdateStaging staging(trust);
        ASSERT_TRUE(staging.Create(l.temp));
        ASSERT_EQ(EXTRACT_OK, staging.StageProgramArchive(program, l.install, l.system));
        ASSERT_EQ(EXTRACT_OK, staging.StageLanguageArchive(language, l.install));
        std::wstring refused;
        TrustResult why;
        EXPECT_FALSE(staging.Verify(refused, why));
        EXPECT_EQ(refusedName, refused);
        EXPECT_EQ(TrustVerdict::Unsigned, why.verdict);
    }
    EXPECT_EQ("old program", ReadBytes(l.install + L"KT204.exe"));
    EXPECT_FALSE(FileExists(l.install + L"Lang_KOR.dll"));
    EXPECT_FALSE(FileExists(l.system + L"Uninstall204.exe"));
}

TEST(UpdateStaging, CheckedFilesCannotBeChangedBeforeTheyArePlaced) {
    Layout l;
    std::wstring program = l.Archive(L"program.zip", {{"KT204.exe", kPe + "new"}});
    CFakeTrust trust;
    CUpdateStaging staging(trust);
    ASSERT_TRUE(staging.Create(l.temp));
    ASSERT_EQ(EXTRACT_OK, staging.StageProgramArchive(program, l.install, l.system));
    std::wstring refused;
    TrustResult why;
    ASSERT_TRUE(staging.Verify(refused, why));
    std::wstring staged = staging.Folder() + L"program\\KT204.exe";
    HANDLE writer = CreateFileW(staged.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD error = GetLastError();
    EXPECT_EQ(INVALID_HANDLE_VALUE, writer);
    EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), error);
    if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
}

TEST(UpdateStaging, AFileThatCannotBeReplacedPutsEveryReplacedFileBack) {
    Layout l;
    WriteBytes(l.install + L"a.exe", "old a");
    WriteBytes(l.install + L"b.exe", "old b");
    std::wstring program =
        l.Archive(L"program.zip", {{"a.exe", kPe + "new a"}, {"b.exe", kPe + "new b"}, {"c.txt", "new c"}});
    CFakeTrust trust;
    CUpdateStaging staging(trust);
    ASSERT_TRUE(staging.Create(l.temp));
    ASSERT_EQ(EXTRACT_OK, staging.StageProgramArchive(program, l.install, l.system));
    std::wstring refused;
    TrustResult why;
    ASSERT_TRUE(staging.Verify(refused, why));
    // In use by someone who does not allow it to be renamed or deleted.
    HANDLE inUse =
        CreateFileW((l.install + L"b.exe").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, inUse);
    std::wstring failed;
    EXPECT_EQ(PutBack, staging.Place(l.install, l.system, failed));
    CloseHandle(inUse);
    EXPECT_EQ(L"b.exe", failed);
    EXPECT_EQ("old a", ReadBytes(l.install + L"a.exe"));
    EXPECT_EQ("old b", ReadBytes(l.install + L"b.exe"));
    EXPECT_FALSE(FileExists(l.install + L"c.txt"));
    EXPECT_TRUE(NoBackupsIn(l.install));
}

TEST(UpdateStaging, AnArchiveThatFailsToUnpackStagesNothing) {
    Layout l;
    std::wstring program = l.Archive(L"program.zip", {{"KT204.exe", kPe + "new"}});
    std::string damaged = ReadBytes(program);
    damaged.resize(damaged.size() - 10);  // the end record is cut off
    WriteBytes(program, damaged);
    std::wstring language = l.Archive(L"language.zip", {{"Lang_KOR.dll", kPe + "language"}});
    CFakeTrust trust;
    CUpdateStaging staging(trust);
    ASSERT_TRUE(staging.Create(l.temp));
    EXPECT_EQ(EXTRACT_ZIP_ERROR, staging.StageProgramArchive(program, l.install, l.system));
    EXPECT_EQ(EXTRACT_FAILED, staging.StageProgramArchive(l.archives + L"missing.zip", l.install, l.system));
    EXPECT_EQ(EXTRACT_OK, staging.StageLanguageArchive(language, l.install));
    EXPECT_EQ(std::vector<std::wstring>{L"Lang_KOR.dll"}, staging.StagedNames());
}

TEST(UpdateStaging, EachUpdateGetsAFolderOfItsOwn) {
    Layout l;
    CFakeTrust trust;
    CUpdateStaging first(trust), second(trust);
    ASSERT_TRUE(first.Create(l.temp));
    ASSERT_TRUE(second.Create(l.temp));
    EXPECT_NE(first.Folder(), second.Folder());
    EXPECT_TRUE(FileExists(first.Folder()));
    EXPECT_TRUE(FileExists(second.Folder()));
}

namespace {

// Stages the program archive and checks it; false (with a failure) when
// either step fails.
bool StageAndVerify(CUpdateStaging& staging, Layout& l, const std::wstring& program) {
    EXPECT_TRUE(staging.Create(l.temp));
    std::wstring failure;
    DWORD result = staging.StageProgramArchive(program, l.install, l.system, &failure);
    EXPECT_EQ(EXTRACT_OK, result) << Narrow(failure);
    std::wstring refused;
    TrustResult why;
    bool verified = result == EXTRACT_OK && staging.Verify(refused, why);
    EXPECT_TRUE(verified) << "refused " << Narrow(refused);
    return verified;
}

bool Contains(const std::vector<std::wstring>& names, const std::wstring& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

// A runtime file the system folder has is never placed, so it is neither
// staged nor checked, and a check it would fail cannot hold up the update.
TEST(UpdateStaging, RuntimeFilesTheSystemHasAreNeitherStagedNorChecked) {
    for (bool present : {true, false}) {
        SCOPED_TRACE(present ? "system folder has MFC42.DLL" : "system folder lacks MFC42.DLL");
        Layout l;
        WriteBytes(l.install + L"KT204.exe", "old program");
        if (present) WriteBytes(l.system + L"MFC42.DLL", "runtime already there");
        std::wstring program = l.Archive(L"program.zip", {{"KT204.exe", kPe + "new"}, {"mfc42.dll", kPe + "runtime"}});
        CFakeTrust trust;
        trust.refuse = {L"mfc42.dll"};  // signed by its own maker, not by the publisher
        CUpdateStaging staging(trust);
        ASSERT_TRUE(staging.Create(l.temp));
        ASSERT_EQ(EXTRACT_OK, staging.StageProgramArchive(program, l.install, l.system));
        EXPECT_EQ(!present, Contains(staging.StagedNames(), L"mfc42.dll"));
        std::wstring refused;
        TrustResult why;
        bool verified = staging.Verify(refused, why);
        EXPECT_EQ(!present, Contains(trust.checked, L"mfc42.dll"));
        if (!present) {
            EXPECT_FALSE(verified) << "a runtime file that will be placed must pass";
            EXPECT_EQ(L"mfc42.dll", refused);
            continue;
        }
        ASSERT_TRUE(verified) << "refused " << Narrow(refused);
        std::wstring failed;
        ASSERT_EQ(Placed, staging.Place(l.install, l.system, failed)) << Narrow(failed);
        EXPECT_EQ(kPe + "new", ReadBytes(l.install + L"KT204.exe"));
        EXPECT_EQ("runtime already there", ReadBytes(l.system + L"MFC42.DLL"));
    }
}

// Whatever happens to the staged file's name after the check, the bytes
// placed are the bytes checked.
TEST(UpdateStaging, ACheckedFileCannotBeSwappedBeforeItIsPlaced) {
    struct {
        const char* how;
        bool renameAway;  // else deleted
    } cases[] = {{"renamed away", true}, {"deleted", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        Layout l;
        WriteBytes(l.install + L"KT204.exe", "old program");
        std::wstring program = l.Archive(L"program.zip", {{"KT204.exe", kPe + "checked"}});
        CFakeTrust trust;
        CUpdateStaging staging(trust);
        ASSERT_TRUE(StageAndVerify(staging, l, program));
        std::wstring staged = staging.Folder() + L"program\\KT204.exe";
        // Someone swaps another program in under the checked file's name.
        if (c.renameAway)
            MoveFileExW(staged.c_str(), (staged + L".away").c_str(), 0);
        else
            DeleteFileW(staged.c_str());
        WriteBytes(staged, kPe + "swapped in");
        std::wstring failed;
        EXPECT_EQ(Placed, staging.Place(l.install, l.system, failed)) << Narrow(failed);
        EXPECT_EQ(kPe + "checked", ReadBytes(l.install + L"KT204.exe"));
    }
}

// The files an update brings may be read-only; putting the old ones back
// after a failure replaces or removes them all the same.
TEST(UpdateStaging, PuttingBackWorksOverReadOnlyNewFiles) {
    struct {
        const char* what;
        bool existedBefore;
    } cases[] = {{"replaced file", true}, {"new file", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Layout l;
        if (c.existedBefore) WriteBytes(l.install + L"a.exe", "old a");
        TestEntry readOnly{"a.exe", kPe + "new a"};
        readOnly.externalAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE;
        // Program files are placed before the system folder's.
        std::wstring program = l.Archive(L"program.zip", {readOnly, {"Uninstall204.exe", kPe + "uninstall"}});
        WriteBytes(l.system + L"Uninstall204.exe", "old uninstaller");
        CFakeTrust trust;
        CUpdateStaging staging(trust);
        ASSERT_TRUE(StageAndVerify(staging, l, program));
        HANDLE inUse = CreateFileW((l.system + L"Uninstall204.exe").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, inUse);
        std::wstring failed;
        std::vector<std::wstring> notRestored;
        EXPECT_EQ(PutBack, staging.Place(l.install, l.system, failed, &notRestored));
        CloseHandle(inUse);
        EXPECT_EQ(L"Uninstall204.exe", failed);
        EXPECT_TRUE(notRestored.empty()) << Narrow(notRestored.empty() ? L"" : notRestored[0]);
        EXPECT_EQ(c.existedBefore ? "old a" : "(missing)", ReadBytes(l.install + L"a.exe"));
        EXPECT_EQ("old uninstaller", ReadBytes(l.system + L"Uninstall204.exe"));
        EXPECT_TRUE(NoBackupsIn(l.install));
        SetFileAttributesW((l.install + L"a.exe").c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

// A backup an earlier update left behind (a program that was still running,
// or a file a failed update could not put back) neither blocks the next
// update nor is lost by it.
TEST(UpdateStaging, ALeftoverBackupDoesNotStopTheNextUpdate) {
    struct {
        const char* what;
        bool held;  // else read-only
    } cases[] = {{"still in use", true}, {"read-only", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Layout l;
        std::wstring leftover = l.install + L"KT204.exe.kt204old";
        WriteBytes(l.install + L"KT204.exe", "old program");
        WriteBytes(leftover, "older program");
        HANDLE inUse = INVALID_HANDLE_VALUE;
        if (c.held)
            inUse = CreateFileW(leftover.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        else
            SetFileAttributesW(leftover.c_str(), FILE_ATTRIBUTE_READONLY);
        std::wstring program = l.Archive(L"program.zip", {{"KT204.exe", kPe + "new"}});
        CFakeTrust trust;
        CUpdateStaging staging(trust);
        ASSERT_TRUE(StageAndVerify(staging, l, program));
        std::wstring failed;
        EXPECT_EQ(Placed, staging.Place(l.install, l.system, failed)) << Narrow(failed);
        if (inUse != INVALID_HANDLE_VALUE) CloseHandle(inUse);
        EXPECT_EQ(kPe + "new", ReadBytes(l.install + L"KT204.exe"));
        EXPECT_EQ("older program", ReadBytes(leftover));
        SetFileAttributesW(leftover.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

TEST(UpdateStaging, AFileThatCannotBePutBackIsNamed) {
    Layout l;
    WriteBytes(l.install + L"a.exe", "old a");
    WriteBytes(l.install + L"b.exe", "old b");
    WriteBytes(l.system + L"Uninstall204.exe", "old uninstaller");
    std::wstring program = l.Archive(
        L"program.zip", {{"a.exe", kPe + "new a"}, {"b.exe", kPe + "new b"}, {"Uninstall204.exe", kPe + "uninstall"}});
    CFakeTrust trust;
    CUpdateStaging staging(trust);
    ASSERT_TRUE(StageAndVerify(staging, l, program));
    HANDLE inUse = CreateFileW((l.system + L"Uninstall204.exe").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, inUse);
    std::wstring failed;
    std::vector<std::wstring> notRestored;
    {
        CFailingPutBack failing(l.install + L"a.exe");
        EXPECT_EQ(PutBackFailed, staging.Place(l.install, l.system, failed, &notRestored));
    }
    CloseHandle(inUse);
    EXPECT_EQ(L"Uninstall204.exe", failed);
    EXPECT_EQ(std::vector<std::wstring>{l.install + L"a.exe"}, notRestored);
    EXPECT_EQ(kPe + "new a", ReadBytes(l.install + L"a.exe")) << "stays replaced";
    EXPECT_EQ("old b", ReadBytes(l.install + L"b.exe")) << "the others are put back";
    EXPECT_EQ("old a", ReadBytes(l.install + L"a.exe.kt204old")) << "the old file is kept";
}
