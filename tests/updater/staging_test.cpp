// An update is staged, checked and then placed all or nothing; real files and
// folders under Wine, a scripted signature check.
#include <gtest/gtest.h>

#include <algorithm>

#include "FakeTrust.h"
#include "UpdateTestSupport.h"
#include "tests/setup/ZipBuilder.h"
#include "updater/UpdateStaging.h"

namespace {

const std::string kPe = std::string("MZ\x90", 3) + "program";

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
        EXPECT_EQ(EXTRACT_OK, staging.StageProgramArchive(program, l.install));
        EXPECT_EQ(EXTRACT_OK, staging.StageLanguageArchive(language, l.install));
        EXPECT_EQ("old program", ReadBytes(l.install + L"KT204.exe")) << "nothing moves before the check";

        std::wstring refused;
        TrustResult why;
        ASSERT_TRUE(staging.Verify(refused, why));
        EXPECT_TRUE(trust.handlesGiven);
        EXPECT_EQ(Sorted({L"KT204.exe", L"Uninstall204.exe", L"mfc42.dll", L"MFC42D.DLL", L"tool.dll", L"Lang_KOR.dll"}),
                  Sorted(trust.checked));

        std::wstring failed;
        ASSERT_TRUE(staging.Place(l.install, l.system, failed)) << Narrow(failed);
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
        ASSERT_EQ(EXTRACT_OK, staging.StageProgramArchive(program, l.install));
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
    ASSERT_EQ(EXTRACT_OK, staging.StageProgramArchive(program, l.install));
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
    std::wstring program = l.Archive(L"program.zip", {{"a.exe", kPe + "new a"}, {"b.exe", kPe + "new b"},
                                                        {"c.txt", "new c"}});
    CFakeTrust trust;
    CUpdateStaging staging(trust);
    ASSERT_TRUE(staging.Create(l.temp));
    ASSERT_EQ(EXTRACT_OK, staging.StageProgramArchive(program, l.install));
    std::wstring refused;
    TrustResult why;
    ASSERT_TRUE(staging.Verify(refused, why));
    // In use by someone who does not allow it to be renamed or deleted.
    HANDLE inUse = CreateFileW((l.install + L"b.exe").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, inUse);
    std::wstring failed;
    EXPECT_FALSE(staging.Place(l.install, l.system, failed));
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
    EXPECT_EQ(EXTRACT_ZIP_ERROR, staging.StageProgramArchive(program, l.install));
    EXPECT_EQ(EXTRACT_FAILED, staging.StageProgramArchive(l.archives + L"missing.zip", l.install));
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
