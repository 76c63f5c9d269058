/*
 * Checks CSystemUtil against the Windows or Wine system the tests run on: the expected folders,
 * country and group membership are read through Win32 or the registry and compared with the
 * class's answers. Where the machine cannot offer a case by itself, it is arranged: a registry
 * value is deleted and put back, a Wine version is set for osident.exe, or chosen token facts are
 * supplied. The process tests start testchild.exe and steer it with a named event and a marker
 * file, so the event has to exist before the child starts.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "FakeToken.h"
#include "TestSupport.h"
#include "tests/common/RegTools.h"
#include "base/Worker.h"
#include "core/OsKind.h"
#include "core/SystemUtil.h"

namespace {

std::wstring WithSlash(const wchar_t* folder) { return std::wstring(folder) + L"\\"; }

std::wstring ShellFolder(const wchar_t* name) {
    std::wstring value = regtools::GetString(
        HKEY_CURRENT_USER, L"software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", name);
    // The helper's "(missing)" answer becomes an empty string, so callers can test for a missing
    // value with empty().
    return value == L"(missing)" ? std::wstring() : value;
}

}  // namespace

TEST(SystemUtil, FolderKinds) {
    CSystemUtil util;
    wchar_t buffer[MAX_PATH];
    std::wstring folder;

    GetWindowsDirectoryW(buffer, MAX_PATH);
    ASSERT_TRUE(util.GetFolder(1, folder));
    EXPECT_EQ(WithSlash(buffer), folder);

    GetSystemDirectoryW(buffer, MAX_PATH);
    ASSERT_TRUE(util.GetFolder(2, folder));
    EXPECT_EQ(WithSlash(buffer), folder);

    // GetTempPathW already ends its path with a backslash, so the expected text is taken as it is,
    // without WithSlash.
    GetTempPathW(MAX_PATH, buffer);
    ASSERT_TRUE(util.GetFolder(3, folder));
    EXPECT_EQ(std::wstring(buffer), folder);
    // With fewer than two characters, size() - 2 below would wrap around and index far outside the
    // string.
    ASSERT_GE(folder.size(), 2u);
    EXPECT_EQ(L'\\', folder.back());
    EXPECT_NE(L'\\', folder[folder.size() - 2]) << "no doubled backslash";

    std::wstring programFiles =
        regtools::GetString(HKEY_LOCAL_MACHINE, L"software\\Microsoft\\Windows\\CurrentVersion", L"ProgramFilesDir");
    ASSERT_NE(L"(missing)", programFiles);
    ASSERT_TRUE(util.GetFolder(4, folder));
    EXPECT_EQ(WithSlash(programFiles.c_str()), folder);

    ASSERT_FALSE(ShellFolder(L"Programs").empty());
    ASSERT_TRUE(util.GetFolder(5, folder));
    EXPECT_EQ(WithSlash(ShellFolder(L"Programs").c_str()), folder);
    ASSERT_TRUE(util.GetFolder(6, folder));
    EXPECT_EQ(WithSlash(ShellFolder(L"Desktop").c_str()), folder);

    // Kinds 0 and 7 lie just outside the accepted 1 to 6. The preset text shows that a refused
    // kind leaves the caller's string alone.
    folder = L"untouched";
    EXPECT_FALSE(util.GetFolder(7, folder));
    EXPECT_FALSE(util.GetFolder(0, folder));
    EXPECT_EQ(L"untouched", folder);
}

TEST(SystemUtil, MissingShellFolderValueFails) {
    const wchar_t* key = L"software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
    std::wstring saved = ShellFolder(L"Desktop");
    // Stops before the deletion if there is no value to put back afterwards.
    ASSERT_FALSE(saved.empty());
    HKEY h;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_ALL_ACCESS, &h));
    RegDeleteValueW(h, L"Desktop");
    std::wstring folder;
    // The answer is kept and judged after the value is restored, so the user's Desktop entry is
    // gone for this one call.
    bool found = CSystemUtil().GetFolder(6, folder);
    // The size of a REG_SZ is given in bytes and includes the terminator: a path of 10 characters
    // takes (10 + 1) * 2 = 22 bytes.
    RegSetValueExW(h, L"Desktop", 0, REG_SZ, reinterpret_cast<const BYTE*>(saved.c_str()),
                   static_cast<DWORD>((saved.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(h);
    EXPECT_FALSE(found);
}

// The Windows version as seen by a fresh process under each Wine version
// setting, through the program's own manifest.
TEST(SystemUtil, IdentifiesEveryWineVersion) {
    struct {
        const wchar_t* wine;
        int kind;
    } cases[] = {
        {L"win95", OS_WIN95},           {L"win98", OS_WIN98},   {L"winme", OS_WINME},     {L"nt40", OS_NT4},
        {L"win2k", OS_WIN2000},         {L"winxp", OS_WINXP},   {L"win2003", OS_WIN2003}, {L"win7", OS_VISTA_AND_LATER},
        {L"win10", OS_VISTA_AND_LATER}, {L"win31", OS_UNKNOWN},
    };
    for (const auto& c : cases) {
        ScopedWineVersion version(L"osident.exe", c.wine);
        ProcessResult run = RunAndCapture(TestFolder() + L"osident.exe");
        ASSERT_TRUE(run.started);
        // osident.exe hands back the identified kind as its exit code; its printed output is used
        // here for the failure message.
        EXPECT_EQ(static_cast<DWORD>(c.kind), run.exitCode)
            << testing::PrintToString(std::wstring(c.wine)) << " printed " << run.output;
    }
}

// The child prints the kind, a bar and the version text. A find result of 0 means the output
// begins with the expected part, so the service pack text behind it may vary.
TEST(SystemUtil, PatchTextOfTheRunningVersion) {
    ScopedWineVersion version(L"osident.exe", L"nt40");
    ProcessResult run = RunAndCapture(TestFolder() + L"osident.exe");
    ASSERT_TRUE(run.started);
    // NT 4: "version 4.0 " followed by the service pack text.
    EXPECT_EQ(0u, run.output.find("4|version 4.0 ")) << run.output;
}

TEST(SystemUtil, CountryIsTheEnglishName) {
    std::wstring country;
    EXPECT_TRUE(CSystemUtil().GetCountry(country));
    wchar_t expected[100] = {};
    // The expected name comes from the same user's locale settings, so the test is not tied to one
    // country.
    GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SENGCOUNTRY, expected, 100);
    EXPECT_FALSE(country.empty());
    EXPECT_EQ(std::wstring(expected), country);
}

TEST(SystemUtil, AdministratorCheck) {
    CSystemUtil util;
    // The 9x family has no accounts to check.
    for (int kind : {1, 2, 3}) EXPECT_TRUE(util.IsAdministrator(kind)) << kind;
    // On NT the token decides; compare with the system's own membership test.
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID admins = nullptr;
    ASSERT_TRUE(AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                         &admins));
    BOOL member = FALSE;
    // A null token handle makes Windows check the caller's own token, which is the one
    // IsAdministrator has to judge too.
    ASSERT_TRUE(CheckTokenMembership(nullptr, admins, &member));
    FreeSid(admins);
    for (int kind : {4, 5, 6, 7, 8}) EXPECT_EQ(member != FALSE, util.IsAdministrator(kind)) << kind;
}

// A filtered token (an administrator's program run without elevation) holds
// the Administrators group for deny only: such a user cannot repair anything.
TEST(SystemUtil, AdministratorCheckOfFullAndFilteredTokens) {
    const TokenFacts plainUser = {false, kGroupEnabled, 0};
    const TokenFacts fullNoElevation = {true, kFullAdminToken.attributes, -1};
    // The -1 goes with the "no elevation answer" rows: there the group's attributes have to
    // decide, so an enabled group gives true and a deny-only group gives false.
    const TokenFacts filteredNoElevation = {true, SE_GROUP_USE_FOR_DENY_ONLY, -1};
    struct {
        const char* what;
        int kind;
        TokenFacts token;
        bool admin;
    } cases[] = {
        {"XP, full token", 6, kFullAdminToken, true},
        {"XP, restricted run", 6, kFilteredAdminToken, false},
        {"XP, plain user", 6, plainUser, false},
        {"NT 4, deny only", 4, kFilteredAdminToken, false},
        {"2000, full token", 5, kFullAdminToken, true},
        {"2003, deny only", 7, kFilteredAdminToken, false},
        {"version 6, elevated", 8, kFullAdminToken, true},
        {"version 6, filtered", 8, kFilteredAdminToken, false},
        {"version 6, plain user", 8, plainUser, false},
        {"version 6, no elevation answer, full token", 8, fullNoElevation, true},
        {"version 6, no elevation answer, filtered", 8, filteredNoElevation, false},
        {"98, no accounts", 2, kFilteredAdminToken, true},
    };
    ScopedToken token(kFullAdminToken);
    for (const auto& c : cases) {
        token.Set(c.token);
        EXPECT_EQ(c.admin, CSystemUtil().IsAdministrator(c.kind)) << c.what;
        // The last row is kind 2 and follows several kind 8 rows, so Set has to forget earlier
        // queries for this check to hold.
        EXPECT_EQ(c.kind == 8, token.AskedFor(TokenElevation)) << c.what << ": only version 6 asks for the elevation";
    }
}

TEST(SystemUtil, FileExists) {
    CSystemUtil util;
    std::wstring path = TestFolder() + L"osident.exe";
    EXPECT_TRUE(util.FileExists(path));
    EXPECT_FALSE(util.FileExists(path + L".missing"));
    // The folder exists, yet the answer is false: a directory does not count as a file.
    EXPECT_FALSE(util.FileExists(TestFolder()));
}

TEST(SystemUtil, RunProgramWithoutWaitReturnsAtOnce) {
    std::wstring marker = TempFile(L"nowait");
    // Manual-reset and unsignalled at first. testchild opens the event by name and ends with code
    // 3, without writing the marker, if it is not there yet.
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, L"KT204TestRelease");
    ASSERT_NE(nullptr, release);
    CSystemUtil util;
    ASSERT_TRUE(
        util.RunProgram(L"\"" + TestFolder() + L"testchild.exe\" wait KT204TestRelease \"" + marker + L"\"", false));
    EXPECT_FALSE(util.FileExists(marker)) << "returned while the program still runs";
    SetEvent(release);
    // The unsigned difference keeps the 60 second bound correct even when the tick counter wraps
    // between start and now.
    for (DWORD start = GetTickCount(); !util.FileExists(marker) && GetTickCount() - start < 60000;) Sleep(50);
    EXPECT_TRUE(util.FileExists(marker)) << "the released program did not write its marker";
    CloseHandle(release);
    DeleteFileW(marker.c_str());
}

TEST(SystemUtil, RunProgramWaitsAndKeepsWindowsAlive) {
    std::wstring marker = TempFile(L"wait");
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, L"KT204TestReleaseWait");
    ASSERT_NE(nullptr, release);
    // This window belongs to the test's thread, so a message posted to it is handled only if
    // RunProgram dispatches messages while it waits.
    MessageCounter counter;
    // A message arrives for this thread's window; the program, which waits
    // for its release, is let go once the message has been handled (or
    // after a generous bound when it never is), so it is handled while the
    // program runs or not at all.
    base::CWorkerThread other;
    HWND window = counter.Handle();
    other.Start([&counter, window, release] {
        PostMessageW(window, WM_APP + 7, 0, 0);
        for (DWORD start = GetTickCount(); counter.Count() == 0 && GetTickCount() - start < 60000;) Sleep(20);
        SetEvent(release);
    });
    CSystemUtil util;
    // If no message were dispatched, the child's own 30 second limit would still end it, so the
    // test fails on the count instead of hanging.
    ASSERT_TRUE(
        util.RunProgram(L"\"" + TestFolder() + L"testchild.exe\" wait KT204TestReleaseWait \"" + marker + L"\"", true));
    EXPECT_TRUE(util.FileExists(marker)) << "returned only after the program ended";
    EXPECT_EQ(1, counter.Count()) << "messages were dispatched while waiting";
    // The worker uses release and counter, so it has to end before the handle is closed and the
    // counter goes out of scope.
    other.Join();
    CloseHandle(release);
    DeleteFileW(marker.c_str());
}

TEST(SystemUtil, RunProgramFailsForAMissingProgram) {
    EXPECT_FALSE(CSystemUtil().RunProgram(L"C:\\nowhere\\missing-program.exe", true));
}
