// Update204.exe end to end under Wine against the reference web service: the
// main program's stand-in is installed and running, the service serves
// update archives the build signed with a throw-away certificate (or spoilt
// copies), and the robot answers the messages.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "UpdateTestSupport.h"
#include "base/Text.h"
#include "setup/InstallPaths.h"
#include "core/RegistryStore.h"
#include "tests/common/RegTools.h"
#include "tools/robot/robot.h"
#include "updater/TrustCheck.h"
#include "updater/lang/UpdateResource.h"

namespace {

constexpr DWORD kWait = 60000;
const wchar_t kFrameClass[] = L"Varnelo Printer 204";
constexpr DWORD kStillActive = 259;  // the exit code a program has while it runs

DWORD State(const wchar_t* name) { return regtools::GetNumber(HKEY_LOCAL_MACHINE, KT204_PRODUCT_KEY, name); }

std::vector<HWND> Frames(DWORD pid = 0) {
    robot::WindowQuery q;
    q.class_name = kFrameClass;
    q.pid = pid;
    return robot::find_windows(q);
}

double EpochSeconds(const FILETIME& time) {
    ULARGE_INTEGER t;
    t.LowPart = time.dwLowDateTime;
    t.HighPart = time.dwHighDateTime;
    return (static_cast<double>(t.QuadPart) - 116444736000000000.0) / 1e7;
}

// The "time" of the first request the service logged for a page.
double FirstRequestTime(const std::string& log) {
    size_t at = log.find("\"time\":");
    return at == std::string::npos ? 0.0 : std::strtod(log.c_str() + at + 7, nullptr);
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

bool StagingFoldersIn(const std::wstring& folder) {
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((folder + L"KT204Update.*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return false;
    FindClose(find);
    return true;
}

class UpdateRun : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(refsvc::Available()) << "the reference web service must run (admin port "
                                         << Narrow(refsvc::MainUrl()) << ")";
        refsvc::Reset();
        ClearMainStub();
        EndFrames();
        regtools::DeleteTree(HKEY_LOCAL_MACHINE, KT204_PRODUCT_KEY);
        Set(L"ProgramLng", L"KOR");
        Set(L"ServiceBaseUrl", refsvc::MainUrl());
        Set(L"UpdateServiceBaseUrl", refsvc::UpdateUrl());
        Set(L"ProbeHost", refsvc::ProbeHost());
        std::string publisher = FixtureText(L"publisher.txt");
        Set(KT204_PUBLISHER_SETTING, std::wstring(publisher.begin(), publisher.end()));
        ASSERT_TRUE(paths.Build());
        title = ModuleText(UPD_IDS_TITLE);

        // The suite as the installer left it, its main program running.
        RemoveFolderTree(paths.install);
        CreateDirectoryW(paths.maker.c_str(), nullptr);
        CreateDirectoryW(paths.install.c_str(), nullptr);
        oldProgram = ReadBytes(BinFolder() + L"mainstub.exe");
        ASSERT_TRUE(WriteBytes(paths.mainProgram, oldProgram));
        ASSERT_TRUE(WriteBytes(paths.install + L"Lang_KOR.dll", "old language module"));
        systemUninstaller = ReadBytes(paths.system + L"Uninstall204.exe");
        ASSERT_TRUE(robot::start_process(L"\"" + paths.mainProgram + L"\"", paths.install, {}, mainProgram));
        robot::WindowQuery q;
        q.class_name = kFrameClass;
        q.pid = mainProgram.pid;
        ASSERT_NE(nullptr, robot::wait_window(q, kWait));
        // The stand-in records its start right after its window exists.
        for (DWORD waited = 0; ReadMainStub().starts < 1 && waited < kWait; waited += 50) Sleep(50);
    }

    void TearDown() override {
        EndFrames();
        robot::close_process(mainProgram);
        robot::close_process(updater);
        refsvc::Reset();
        RemoveFolderTree(paths.install);
        RemoveDirectoryW(paths.maker.c_str());
        if (systemUninstaller == "(missing)")
            DeleteFileW((paths.system + L"Uninstall204.exe").c_str());
        else
            WriteBytes(paths.system + L"Uninstall204.exe", systemUninstaller);
        std::wstring group = JoinPath(paths.programs, title) + L"\\";
        DeleteFileW((group + title + L".lnk").c_str());
        DeleteFileW((group + ModuleText(UPD_IDS_SECOND_SHORTCUT) + L".lnk").c_str());
        RemoveDirectoryW(group.c_str());
        DeleteFileW((paths.temp + L"KT204.zip").c_str());
        DeleteFileW((paths.temp + L"Lang_KOR.zip").c_str());
        regtools::DeleteTree(HKEY_LOCAL_MACHINE, KT204_PRODUCT_KEY);
        ClearMainStub();
    }

    static void Set(const wchar_t* name, const std::wstring& value) {
        regtools::SetString(HKEY_LOCAL_MACHINE, KT204_PRODUCT_KEY, name, value);
    }

    // Every running stand-in of the main program ends.
    static void EndFrames() {
        for (HWND frame : Frames()) {
            robot::Process p;
            if (robot::open_process(robot::pid_of(frame), p)) {
                robot::kill_process(p);
                DWORD code;
                robot::wait_process(p, 10000, &code);
                robot::close_process(p);
            }
        }
    }

    // The update service serves these two archives for version 3.2.1.
    static bool Serve(const wchar_t* programArchive, const wchar_t* languageArchive) {
        std::string json =
            "{\"name\": \"updater-test\", \"user_keys\": {\"check\": false},"
            " \"program\": {\"newest_version\": \"3.2.1\", \"known_versions\": [\"3.2.0\", \"3.2.1\"],"
            " \"archives\": {\"3.2.1\": {\"program\": \"program\", \"languages\": {\"1\": \"language\"}}}},"
            " \"files\": {\"program\": {\"path\": " +
            refsvc::Quote(UnixPath(FixtureFolder() + programArchive)) +
            ", \"name\": \"KT204.zip\"}, \"language\": {\"path\": " +
            refsvc::Quote(UnixPath(FixtureFolder() + languageArchive)) + ", \"name\": \"Lang_KOR.zip\"}}}";
        return refsvc::LoadScenario(json);
    }

    void StartUpdater(const std::wstring& arguments) {
        ASSERT_TRUE(
            robot::start_process(L"\"" + BinFolder() + L"Update204.exe\" " + arguments, BinFolder(), {}, updater));
    }

    // Waits for the update manager to end; a message box it shows instead
    // fails the test with its text.
    DWORD WaitForUpdater() {
        DWORD code = 0;
        if (robot::wait_process(updater, kWait, &code) == robot::WaitResult::exited) return code;
        robot::MessageBoxInfo box;
        HWND shown = robot::wait_message_box(updater.pid, 0);
        if (shown && robot::read_message_box(shown, box))
            ADD_FAILURE() << "unexpected message: " << Narrow(box.text);
        else
            ADD_FAILURE() << "the update manager did not end";
        robot::kill_process(updater);
        return code;
    }

    // The one message box the update manager shows now: its text; answered OK.
    std::wstring AnswerMessage() {
        HWND box = robot::wait_message_box(updater.pid, kWait);
        robot::MessageBoxInfo info;
        if (!box || !robot::read_message_box(box, info)) return L"(no message)";
        EXPECT_EQ(title, info.title);
        EXPECT_TRUE(robot::answer_message_box(box, IDOK, kWait));
        return info.text;
    }

    // The main program was started again from the install folder.
    void ExpectMainProgramRestarted() {
        robot::WindowQuery q;
        q.class_name = kFrameClass;
        HWND frame = robot::wait_window(q, kWait);
        ASSERT_NE(nullptr, frame);
        EXPECT_NE(mainProgram.pid, robot::pid_of(frame));
        // The stand-in records its start right after its window exists.
        MainStubRecord record = ReadMainStub();
        for (DWORD waited = 0; record.starts < 2 && waited < kWait; waited += 50) {
            Sleep(50);
            record = ReadMainStub();
        }
        EXPECT_EQ(2u, record.starts);
        EXPECT_EQ(0, lstrcmpiW(paths.mainProgram.c_str(), record.path.c_str())) << Narrow(record.path);
    }

    void ExpectOldInstallation() {
        EXPECT_TRUE(ReadBytes(paths.mainProgram) == oldProgram) << "the main program was replaced";
        EXPECT_EQ("old language module", ReadBytes(paths.install + L"Lang_KOR.dll"));
        EXPECT_FALSE(FileExists(paths.install + L"usbsetup.exe"));
        EXPECT_FALSE(FileExists(paths.install + L"usbsetup.log"));
        EXPECT_EQ(systemUninstaller, ReadBytes(paths.system + L"Uninstall204.exe"));
    }

    void ExpectArchivesGone() {
        EXPECT_FALSE(FileExists(paths.temp + L"KT204.zip"));
        EXPECT_FALSE(FileExists(paths.temp + L"Lang_KOR.zip"));
        EXPECT_FALSE(StagingFoldersIn(paths.maker + L"\\"));
    }

    CInstallPaths paths;
    std::wstring title;
    std::string oldProgram;
    std::string systemUninstaller;
    robot::Process mainProgram;
    robot::Process updater;
};

}  // namespace

TEST_F(UpdateRun, ClosesTheMainProgramFetchesBothArchivesReplacesTheFilesAndStartsItAgain) {
    ASSERT_TRUE(Serve(L"program-good.zip", L"language-good.zip"));
    StartUpdater(L"UPDATE204_OK 3.2.1");
    EXPECT_EQ(0u, WaitForUpdater());

    // The running main program was ended (with the exit code it had while
    // running) before the first archive was asked for.
    DWORD code = 0;
    ASSERT_EQ(robot::WaitResult::exited, robot::wait_process(mainProgram, kWait, &code));
    EXPECT_EQ(kStillActive, code);
    std::string programLog = refsvc::Log(L"GetNewProgram_3.0.0.asp");
    std::string languageLog = refsvc::Log(L"GetNewProgramDLL_3.0.0.asp");
    EXPECT_EQ(1u, Count(programLog, "\"target\":")) << programLog;
    EXPECT_EQ(1u, Count(languageLog, "\"target\":")) << languageLog;
    EXPECT_NE(std::string::npos, programLog.find("c%5Fversion=3%2E2%2E1")) << programLog;
    EXPECT_NE(std::string::npos, languageLog.find("c%5Flanguagecode=1&c%5Fversion=3%2E2%2E1")) << languageLog;
    FILETIME created, exited, kernel, user;
    ASSERT_TRUE(GetProcessTimes(mainProgram.process, &created, &exited, &kernel, &user));
    EXPECT_LE(EpochSeconds(exited), FirstRequestTime(programLog));

    // Both archives unpacked over the installation.
    std::wstring good = FixtureFolder() + L"program-good\\";
    EXPECT_TRUE(ReadBytes(paths.mainProgram) == ReadBytes(good + L"KT204.exe"));
    EXPECT_FALSE(ReadBytes(paths.mainProgram) == oldProgram);
    EXPECT_TRUE(ReadBytes(paths.install + L"Lang_KOR.dll") ==
                ReadBytes(FixtureFolder() + L"language-good\\Lang_KOR.dll"));
    EXPECT_TRUE(ReadBytes(paths.install + L"KT204_3.2.1.txt") == ReadBytes(FixtureFolder() + L"KT204_3.2.1.txt"));
    EXPECT_TRUE(ReadBytes(paths.system + L"Uninstall204.exe") == ReadBytes(good + L"Uninstall204.exe"));
    EXPECT_EQ(6u, State(L"ProgramState"));
    EXPECT_EQ(0xFFFFFFFFu, State(L"IsInstalled"));

    // The USB setup ran, the new main program runs, the archives are gone.
    // (The line is complete once it ends with the line break.)
    std::wstring usbLog = paths.install + L"usbsetup.log";
    std::string usbLines;
    for (DWORD start = GetTickCount(); GetTickCount() - start < kWait; Sleep(50)) {
        usbLines = ReadBytes(usbLog);
        if (usbLines.size() >= 2 && usbLines.compare(usbLines.size() - 2, 2, "\r\n") == 0) break;
    }
    EXPECT_EQ("usbsetup ran\r\n", usbLines);
    ExpectMainProgramRestarted();
    ExpectArchivesGone();
    std::wstring group = JoinPath(paths.programs, title) + L"\\";
    EXPECT_TRUE(FileExists(group + title + L".lnk"));
    EXPECT_TRUE(FileExists(group + ModuleText(UPD_IDS_SECOND_SHORTCUT) + L".lnk"));
}

TEST_F(UpdateRun, ACancelledDownloadShowsNothingRecordsStateZeroAndRestartsTheMainProgram) {
    ASSERT_TRUE(Serve(L"program-good.zip", L"language-good.zip"));
    refsvc::SetFailure("{\"page\": \"GetNewProgram_3.0.0.asp\", \"mode\": \"slow\", \"chunk\": 4096, \"delay\": 0.1}");
    regtools::SetNumber(HKEY_LOCAL_MACHINE, KT204_PRODUCT_KEY, L"ProgramState", 3);
    StartUpdater(L"UPDATE204_OK 3.2.1");

    // The download window's cancel button comes alive once the file flows.
    robot::WindowQuery q;
    q.class_name = robot::kDialogClass;
    q.title = title;
    q.pid = updater.pid;
    q.visible_only = true;
    HWND window = robot::wait_window(q, kWait);
    ASSERT_NE(nullptr, window);
    HWND cancel = robot::control(window, 1017);
    ASSERT_NE(nullptr, cancel);
    for (int i = 0; i < 600 && !IsWindowEnabled(cancel); ++i) Sleep(50);
    ASSERT_TRUE(IsWindowEnabled(cancel));
    ASSERT_TRUE(robot::command(window, 1017));
    HWND question = robot::wait_message_box(updater.pid, kWait);
    ASSERT_NE(nullptr, question);
    robot::MessageBoxInfo info;
    ASSERT_TRUE(robot::read_message_box(question, info));
    EXPECT_EQ(ModuleText(UPD_IDS_XFER_CANCEL_ASK), info.text);
    EXPECT_EQ(title, info.title);
    ASSERT_TRUE(robot::answer_message_box(question, IDYES, kWait));

    EXPECT_EQ(0u, WaitForUpdater());
    EXPECT_EQ(0u, State(L"ProgramState"));
    ExpectOldInstallation();
    ExpectMainProgramRestarted();
    ExpectArchivesGone();
}

TEST_F(UpdateRun, WithoutTheMarkerItSaysTheProgramCannotRunAndChangesNothing) {
    ASSERT_TRUE(Serve(L"program-good.zip", L"language-good.zip"));
    StartUpdater(L"3.2.1");
    EXPECT_EQ(ModuleText(UPD_IDS_RUN_FAILED), AnswerMessage());
    EXPECT_EQ(0u, WaitForUpdater());
    DWORD code = 0;
    EXPECT_EQ(robot::WaitResult::timeout, robot::wait_process(mainProgram, 0, &code)) << "the main program runs on";
    EXPECT_EQ(1u, ReadMainStub().starts);
    EXPECT_EQ(0u, Count(refsvc::Log(L"GetNewProgram_3.0.0.asp"), "\"target\":"));
    EXPECT_EQ(0xFFFFFFFFu, State(L"ProgramState"));
    ExpectOldInstallation();
    EXPECT_FALSE(FileExists(JoinPath(paths.programs, title) + L"\\" + title + L".lnk"));
}

TEST_F(UpdateRun, WithoutItsLanguageModuleItSaysSoAndEndsWithMinusOne) {
    Set(L"ProgramLng", L"XXX");
    StartUpdater(L"UPDATE204_OK 3.2.1");
    HWND box = robot::wait_message_box(updater.pid, kWait);
    ASSERT_NE(nullptr, box);
    robot::MessageBoxInfo info;
    ASSERT_TRUE(robot::read_message_box(box, info));
    EXPECT_EQ(L"It doesn't find Language Pack", info.text);
    ASSERT_TRUE(robot::answer_message_box(box, IDOK, kWait));
    EXPECT_EQ(static_cast<DWORD>(-1), WaitForUpdater());
    EXPECT_EQ(1u, ReadMainStub().starts);
    ExpectOldInstallation();
}

// The language module comes only from beside the update manager: a module
// of that name in the folder the manager was started in, or one that a
// path-like ProgramLng would reach, never loads.
struct PlantedModule {
    const char* name;
    const wchar_t* language;
    const wchar_t* planted;  // below the folder above the working folder
};
void PrintTo(const PlantedModule& m, std::ostream* os) { *os << m.name; }
class UpdateModuleSearch : public UpdateRun, public testing::WithParamInterface<PlantedModule> {};

TEST_P(UpdateModuleSearch, APlantedModuleNeverLoads) {
    const PlantedModule& m = GetParam();
    Set(L"ProgramLng", m.language);
    std::wstring work = paths.temp + L"kt204-planted-module\\";
    std::wstring inner = work + L"inner\\";
    CreateDirectoryW(work.c_str(), nullptr);
    CreateDirectoryW(inner.c_str(), nullptr);
    std::wstring planted = work + m.planted;
    ASSERT_TRUE(WriteBytes(planted, ReadBytes(BinFolder() + L"Lang_OTHER_KOR.dll")));
    ASSERT_TRUE(robot::start_process(L"\"" + BinFolder() + L"Update204.exe\" UPDATE204_OK 3.2.1", inner, {}, updater));
    HWND box = robot::wait_message_box(updater.pid, kWait);
    ASSERT_NE(nullptr, box);
    robot::MessageBoxInfo info;
    ASSERT_TRUE(robot::read_message_box(box, info));
    EXPECT_EQ(L"It doesn't find Language Pack", info.text);
    ASSERT_TRUE(robot::answer_message_box(box, IDOK, kWait));
    EXPECT_EQ(static_cast<DWORD>(-1), WaitForUpdater());
    ExpectOldInstallation();
    DeleteFileW(planted.c_str());
    RemoveDirectoryW(inner.c_str());
    RemoveDirectoryW(work.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Planted, UpdateModuleSearch,
    testing::Values(PlantedModule{"InTheWorkingFolder", L"PLNT", L"inner\\Lang_OTHER_PLNT.dll"},
                    PlantedModule{"ReachedByAPathLikeCode", L"..\\..\\x", L"x.dll"}),
    [](const testing::TestParamInfo<PlantedModule>& info) { return std::string(info.param.name); });

namespace {
struct Refusal {
    const char* name;
    const wchar_t* programArchive;
    const wchar_t* languageArchive;
    const wchar_t* refused;
};
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }
class UpdateRefusal : public UpdateRun, public testing::WithParamInterface<Refusal> {};
}  // namespace

TEST_P(UpdateRefusal, AnUnsignedOrAlteredProgramIsNeverInstalled) {
    const Refusal& r = GetParam();
    ASSERT_TRUE(Serve(r.programArchive, r.languageArchive));
    StartUpdater(L"UPDATE204_OK 3.2.1");
    EXPECT_EQ(base::Format(ModuleText(UPD_IDS_NOT_TRUSTED).c_str(), r.refused), AnswerMessage());
    EXPECT_EQ(0u, WaitForUpdater());
    EXPECT_EQ(0u, State(L"ProgramState"));
    EXPECT_EQ(0xFFFFFFFFu, State(L"IsInstalled"));
    ExpectOldInstallation();
    ExpectMainProgramRestarted();
    ExpectArchivesGone();
}

INSTANTIATE_TEST_SUITE_P(
    Archives, UpdateRefusal,
    testing::Values(Refusal{"UnsignedProgram", L"program-unsigned.zip", L"language-good.zip", L"KT204.exe"},
                    Refusal{"AlteredProgram", L"program-altered.zip", L"language-good.zip", L"KT204.exe"},
                    Refusal{"StrangersProgram", L"program-stranger.zip", L"language-good.zip", L"KT204.exe"},
                    Refusal{"UnsignedLanguageModule", L"program-good.zip", L"language-unsigned.zip", L"Lang_KOR.dll"}),
    [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });
