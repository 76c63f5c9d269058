// KTCleaner.exe itself under Wine, on a computer with a planted driver: the
// window driven by the robot and command-line mode, with the program's debug
// output taken as its debugger and its restart request stopped at
// ExitWindowsEx. These runs use the real clock and Wine's spooler service.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <algorithm>

#include "CleanerTestSupport.h"
#include "tests/common/DebuggeeRun.h"
#include "ExpectedTexts.h"
#include "PlantedDriver.h"
#include "cleaner/CleanerResource.h"
#include "cleaner/PrinterCatalog.h"
#include "base/Text.h"
#include "robot.h"
#include "tests/common/TestProcess.h"

namespace {

const wchar_t kMainCaption[] = L"퀸다프린터 클리너 유틸리티 (V1.13)";

std::wstring Join(const std::vector<std::wstring>& lines) {
    std::wstring text;
    for (const std::wstring& line : lines) text += line + (line.empty() || line.back() != L'\n' ? L"\n" : L"");
    return text;
}

// The visible message box of a process (a dialog with the text static); the
// cleaner's own dialogs have the same class, so the static tells them apart.
HWND WaitMessageBox(DWORD pid, DWORD timeoutMs) {
    DWORD start = GetTickCount();
    do {
        robot::WindowQuery q;
        q.class_name = robot::kDialogClass;
        q.pid = pid;
        q.visible_only = true;
        for (HWND dialog : robot::find_windows(q))
            if (robot::control(dialog, robot::kMessageBoxTextId)) return dialog;
        Sleep(robot::kPollMs);
    } while (GetTickCount() - start < timeoutMs);
    return nullptr;
}

bool WaitForLine(CDebuggeeRun& run, const std::wstring& part, DWORD timeoutMs) {
    DWORD start = GetTickCount();
    do {
        for (const std::wstring& line : run.Lines())
            if (line.find(part) != std::wstring::npos) return true;
        Sleep(robot::kPollMs);
    } while (GetTickCount() - start < timeoutMs);
    return false;
}

// Reads the bar until it stands inside the walk of the INF step (46 to 79)
// at `from` or later, each read bounded by the robot's send; false when the
// window does not answer or the walk has passed.
bool WaitForWalk(HWND bar, LRESULT& position, LRESULT from = 46) {
    DWORD start = GetTickCount();
    do {
        if (!robot::send(bar, PBM_GETPOS, 0, 0, &position)) return false;
        if (position >= from && position <= 79) return true;
        if (position >= 80) return false;
        Sleep(robot::kPollMs);
    } while (GetTickCount() - start < 120000);
    return false;
}

// Polls the bar until it stands at `expected`; the last position read, -1
// when the window never answered.
LRESULT WaitForPosition(HWND bar, LRESULT expected, DWORD timeoutMs) {
    LRESULT position = -1;
    DWORD start = GetTickCount();
    do {
        LRESULT now = 0;
        if (robot::send(bar, PBM_GETPOS, 0, 0, &now)) position = now;
        if (position == expected) break;
        Sleep(robot::kPollMs);
    } while (GetTickCount() - start < timeoutMs);
    return position;
}

std::vector<int> ButtonIds(const robot::MessageBoxInfo& box) {
    std::vector<int> ids;
    for (const robot::DialogButton& button : box.buttons) ids.push_back(button.id);
    std::sort(ids.begin(), ids.end());
    return ids;
}

class CleanerProgram : public testing::Test {
protected:
    void SetUp() override {
        m_folder = TempFolder(L"ktc");
        m_program = m_folder + L"KTCleaner.exe";
        ASSERT_TRUE(CopyFileW((TestFolder() + L"KTCleaner.exe").c_str(), m_program.c_str(), FALSE));
        ASSERT_TRUE(WriteCatalog(m_folder + L"PRT_INFO.INI"));
        std::wstring error;
        ASSERT_TRUE(planted.Plant(error)) << testing::PrintToString(error);
        ASSERT_TRUE(planted.NotPlanted().empty()) << testing::PrintToString(Join(planted.NotPlanted()));
    }
    void TearDown() override { DeleteFolderTree(m_folder); }
    std::wstring Command(const std::wstring& arguments) {
        return L"\"" + m_program + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
    }
    // Every line the program wrote carries the cleaner's prefix, those of
    // the printer layer's failure points too.
    void ExpectOnlyCleanerLines(const std::vector<std::wstring>& lines) {
        for (const std::wstring& line : lines)
            EXPECT_TRUE(line.rfind(L"KTCleaner : ", 0) == 0) << testing::PrintToString(line);
    }
    // The lines the removal steps name, for the planted driver.
    void ExpectRemovalLines(const std::vector<std::wstring>& lines) {
        auto has = [&](const std::wstring& line) {
            return std::find(lines.begin(), lines.end(), L"KTCleaner : " + line) != lines.end();
        };
        const std::wstring d3 = planted.m_strDriverDir + L"3\\", inf = planted.m_strInfDir;
        const std::wstring lpt = L"SYSTEM\\CurrentControlSet\\Enum\\LPTENUM\\VARNELOLP-1200C4A1\\";
        for (const std::wstring& line :
             {L"m_strIniPath: " + m_folder + L"PRT_INFO.INI\n",
              std::wstring(L"prefix files remved!\n"),
              L"DeleteFile: DriverFiles(" + d3 + L"VLP12RES.DLL)\n",
              L"DeleteFile: DriverFiles(" + planted.m_strDriverDir + L"2\\VLP12OLD.DLL)\n",
              L"DeleteFile: DriverFiles(" + planted.m_strSourceDir + L"VLP12SRC.DLL)\n",
              std::wstring(L"DependentFiles remved!\n"),
              L"FindString: " + d3 + L"UNIDRV.DLL\n",
              L"DeleteFile is OK: (" + d3 + L"ABCRES.DLL)\n",
              std::wstring(L"KTCRemoveDriverFiles: FINISHED\n"),
              L"DeleteFile: inffiles(" + inf + L"VLP12.INF)\n",
              L"UnRegistry File " + inf + L"VLP12U.INF",
              std::wstring(L"szFile; VID_2C5A&PID_1200\n"),
              std::wstring(L"szFile; VID_2C5A&PID_1201\n"),
              std::wstring(L"[DeleteOtherDevice] Delete Other Device USB\\VID_2C5A&PID_1200&REV_0100 \n"),
              std::wstring(L"[DeleteOtherDevice] Delete Other Device USB\\VID_2C5A&PID_1201&REV_0100 \n"),
              L"KeyName: " + lpt + L"LPT1.0\n",
              std::wstring(L"KTCRemoveRegRunKey: VLP12Mon\n"),
              std::wstring(L"KTCRemoveRegRunKey: VLP12Tray\n"),
              L"KTCRemoveFolder: " + planted.m_strProgramsDir + L"퀸다 LP-1200",
              L"KTCRemoveFolder: " + planted.m_strCommonProgramsDir + L"퀸다 LP-1200",
              L"KTCRemoveFolder: " + planted.m_strDesktopDir + L"LP-1200 설명서.LNK"})
            EXPECT_TRUE(has(line)) << testing::PrintToString(line);
    }
    void ExpectCleanComputer() {
        EXPECT_TRUE(planted.Leftovers().empty()) << testing::PrintToString(Join(planted.Leftovers()));
        EXPECT_TRUE(planted.Damage().empty()) << testing::PrintToString(Join(planted.Damage()));
    }

    CPlantedDriver planted;
    std::wstring m_folder, m_program;
};

}  // namespace

TEST_F(CleanerProgram, WindowRemovesThePlantedDriverAndAgainOnTheCleanedComputer) {
    CDebuggeeRun run;
    // An argument without "/d" opens the window.
    ASSERT_TRUE(run.Start(Command(L"C:\\drivers\\prt_info.ini")));
    robot::WindowQuery q;
    q.class_name = robot::kDialogClass;
    q.title = kMainCaption;
    q.pid = run.Pid();
    HWND window = robot::wait_window(q, 30000);
    ASSERT_NE(nullptr, window) << "no window titled with the version";
    ASSERT_TRUE(run.Intercepting());
    HWND list = robot::control(window, IDC_CLEANER_LIST), start = robot::control(window, IDC_CLEANER_START),
         exit = robot::control(window, IDCANCEL), bar = robot::control(window, IDC_CLEANER_PROGRESS),
         info = robot::control(window, IDC_CLEANER_INFO), status = robot::control(window, IDC_CLEANER_STATUS);
    LRESULT count = 0;
    ASSERT_TRUE(robot::send(list, LB_GETCOUNT, 0, 0, &count));
    EXPECT_EQ(3, count);
    EXPECT_FALSE(IsWindowEnabled(start));
    EXPECT_FALSE(IsWindowVisible(bar));

    ASSERT_TRUE(robot::send(list, LB_SETCURSEL, 0, 0));
    ASSERT_TRUE(
        robot::post(window, WM_COMMAND, MAKEWPARAM(IDC_CLEANER_LIST, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list)));
    std::wstring shown;
    for (DWORD start = GetTickCount();
         shown.find(kPlantedDriverName) == std::wstring::npos && GetTickCount() - start < 60000;) {
        Sleep(robot::kPollMs);
        shown = robot::text_of(info).value_or(L"");
    }
    EXPECT_EQ(L"- 드라이버 : Varnelo LP-1200 Series\n\n- 포트유형 : LPT / USB\n\n- 장치정보 : VARNELOLP-1200C4A1",
              shown);
    EXPECT_TRUE(IsWindowEnabled(start));
    Screenshot(L"cleaner-selected.png");

    // The removal runs on a worker; the bar walks while the INF step runs on
    // a thread of its own. Meanwhile the window answers: the bar is read at a
    // position of the walk, which only the INF step shows.
    ASSERT_TRUE(
        robot::post(window, WM_COMMAND, MAKEWPARAM(IDC_CLEANER_START, BN_CLICKED), reinterpret_cast<LPARAM>(start)));
    ASSERT_TRUE(WaitForLine(run, L"KTCRemoveDriverFiles: FINISHED", 120000));
    LRESULT walking = 0;
    ASSERT_TRUE(WaitForWalk(bar, walking)) << "the bar did not answer, or was not read during the walk: " << walking;
    EXPECT_EQ(CLEANER_STATUS_INF, robot::text_of(status).value_or(L"(no answer)"));
    EXPECT_FALSE(IsWindowEnabled(start));
    EXPECT_FALSE(IsWindowEnabled(exit));
    EXPECT_FALSE(IsWindowEnabled(list));
    EXPECT_TRUE(IsWindowVisible(bar));
    Screenshot(L"cleaner-removing.png");
    // A second picture further into the walk, for a person to see the bar
    // move (taken only while the walk is still on).
    LRESULT later = 0;
    if (WaitForWalk(bar, later, walking + 10)) Screenshot(L"cleaner-removing-later.png");

    HWND box = WaitMessageBox(run.Pid(), 120000);
    ASSERT_NE(nullptr, box);
    robot::MessageBoxInfo question;
    std::wstring error;
    ASSERT_TRUE(robot::read_message_box(box, question, robot::kMessageBoxReadMs, &error))
        << testing::PrintToString(error);
    EXPECT_EQ(CLEANER_CAPTION, question.title);
    EXPECT_EQ(CLEANER_FINAL_QUESTION, question.text);
    EXPECT_EQ((std::vector<int>{IDYES, IDNO}), ButtonIds(question));
    EXPECT_EQ(CLEANER_STATUS_DONE, robot::text_of(status).value_or(L""));
    ExpectCleanComputer();
    std::wstring cleaned = planted.Snapshot();

    // No: the window is usable again. Its answer runs on once the box has
    // closed; the bar is put back last.
    ASSERT_TRUE(robot::answer_message_box(box, IDNO, 60000));
    EXPECT_EQ(0, WaitForPosition(bar, 0, 60000)) << "the bar was not put back (-1: the window did not answer)";
    EXPECT_EQ(L"", robot::text_of(status).value_or(L"?"));
    EXPECT_TRUE(IsWindowEnabled(start));
    EXPECT_TRUE(IsWindowEnabled(exit));
    EXPECT_TRUE(IsWindowEnabled(list));

    // Again on the cleaned computer, then Yes: the restart.
    size_t firstRun = run.Lines().size();
    ASSERT_TRUE(
        robot::post(window, WM_COMMAND, MAKEWPARAM(IDC_CLEANER_START, BN_CLICKED), reinterpret_cast<LPARAM>(start)));
    box = WaitMessageBox(run.Pid(), 180000);
    ASSERT_NE(nullptr, box);
    EXPECT_EQ(cleaned, planted.Snapshot());
    ASSERT_TRUE(robot::answer_message_box(box, IDYES, 10000));
    ASSERT_TRUE(run.Wait(60000));
    EXPECT_EQ(0u, run.ExitCode());
    EXPECT_EQ(std::vector<UINT>{EWX_REBOOT}, run.ExitWindowsCalls());

    std::vector<std::wstring> lines = run.Lines();
    ExpectOnlyCleanerLines(lines);
    ExpectRemovalLines(std::vector<std::wstring>(lines.begin(), lines.begin() + static_cast<long>(firstRun)));
}

TEST_F(CleanerProgram, CommandLineRemovesThePlantedDriverAndTwiceGivesTheSameEndState) {
    std::wstring endState;
    // As the main program starts it, then the same name without quotes.
    for (const wchar_t* arguments : {L"/d\"LASER 100\"", L"/dLASER 100"}) {
        CDebuggeeRun run;
        ASSERT_TRUE(run.Start(Command(arguments)));
        robot::WindowQuery q;
        q.class_name = robot::kDialogClass;
        q.title = CLEANER_PROGRESS_CAPTION;
        q.pid = run.Pid();
        q.visible_only = true;
        EXPECT_NE(nullptr, robot::wait_window(q, 30000)) << "the progress window";
        HWND box = WaitMessageBox(run.Pid(), 180000);
        ASSERT_NE(nullptr, box);
        robot::MessageBoxInfo notice;
        std::wstring error;
        ASSERT_TRUE(robot::read_message_box(box, notice, robot::kMessageBoxReadMs, &error))
            << testing::PrintToString(error);
        EXPECT_EQ(CLEANER_PROGRESS_CAPTION, notice.title);
        EXPECT_EQ(CLEANER_FINAL_NOTICE, notice.text);
        EXPECT_EQ(std::vector<int>{IDOK}, ButtonIds(notice));
        ASSERT_TRUE(robot::answer_message_box(box, IDOK, 10000));
        ASSERT_TRUE(run.Wait(60000));
        EXPECT_EQ(0u, run.ExitCode());
        EXPECT_EQ(std::vector<UINT>{EWX_REBOOT}, run.ExitWindowsCalls());
        ExpectCleanComputer();
        ExpectOnlyCleanerLines(run.Lines());
        if (endState.empty()) {
            ExpectRemovalLines(run.Lines());
            endState = planted.Snapshot();
        } else {
            EXPECT_EQ(endState, planted.Snapshot());
        }
    }
}

TEST_F(CleanerProgram, CommandLineLeavesEverythingForAFaultyOrUnsupportedEntry) {
    struct {
        const wchar_t* arguments;
        bool message;
    } cases[] = {{L"/d\"BROKEN 200\"", false}, {L"/d\"퀸다 INK-300\"", true}};
    for (const auto& c : cases) {
        CDebuggeeRun run;
        ASSERT_TRUE(run.Start(Command(c.arguments)));
        if (c.message) {
            HWND box = WaitMessageBox(run.Pid(), 30000);
            ASSERT_NE(nullptr, box);
            robot::MessageBoxInfo refusal;
            std::wstring error;
            ASSERT_TRUE(robot::read_message_box(box, refusal, robot::kMessageBoxReadMs, &error))
                << testing::PrintToString(error);
            EXPECT_EQ(CLEANER_CAPTION, refusal.title);
            EXPECT_EQ(CLEANER_OS_UNSUPPORTED, refusal.text);
            EXPECT_EQ(nullptr, GetWindow(box, GW_OWNER)) << "shown without an owner window";
            ASSERT_TRUE(robot::answer_message_box(box, IDOK, 10000));
        }
        ASSERT_TRUE(run.Wait(30000)) << testing::PrintToString(std::wstring(c.arguments));
        EXPECT_EQ(0u, run.ExitCode());
        EXPECT_TRUE(run.ExitWindowsCalls().empty());
        EXPECT_TRUE(planted.NotPlanted().empty()) << testing::PrintToString(Join(planted.NotPlanted()));
    }
}

// A name the catalog does not list and a folder without a catalog each get
// their own message, and nothing is removed; the window without a catalog
// says why its list is empty.
TEST_F(CleanerProgram, ANameTheCatalogDoesNotListAndAMissingCatalogEachSayWhy) {
    struct {
        const char* name;
        const wchar_t* arguments;
        bool catalog;
        std::wstring message;
        const wchar_t* shot;
    } cases[] = {{"not listed", L"/d\"LASER 900\"", true, base::Format(CLEANER_NOT_LISTED_FMT, L"LASER 900"),
                  L"cleaner-not-listed.png"},
                 {"no catalog", L"/d\"LASER 100\"", false, CLEANER_NO_CATALOG, L"cleaner-no-catalog.png"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.catalog) DeleteFileW((m_folder + L"PRT_INFO.INI").c_str());
        CDebuggeeRun run;
        ASSERT_TRUE(run.Start(Command(c.arguments)));
        HWND box = WaitMessageBox(run.Pid(), 30000);
        ASSERT_NE(nullptr, box);
        robot::MessageBoxInfo refusal;
        std::wstring error;
        ASSERT_TRUE(robot::read_message_box(box, refusal, robot::kMessageBoxReadMs, &error))
            << testing::PrintToString(error);
        EXPECT_EQ(CLEANER_CAPTION, refusal.title);
        EXPECT_EQ(c.message, refusal.text);
        Screenshot(c.shot);
        ASSERT_TRUE(robot::answer_message_box(box, IDOK, 10000));
        ASSERT_TRUE(run.Wait(30000));
        EXPECT_EQ(0u, run.ExitCode());
        EXPECT_TRUE(run.ExitWindowsCalls().empty());
        EXPECT_TRUE(planted.NotPlanted().empty()) << testing::PrintToString(Join(planted.NotPlanted()));
    }
    // The window, with the catalog still missing.
    CDebuggeeRun run;
    ASSERT_TRUE(run.Start(Command(L"")));
    robot::WindowQuery q;
    q.class_name = robot::kDialogClass;
    q.title = kMainCaption;
    q.pid = run.Pid();
    q.visible_only = true;
    HWND window = robot::wait_window(q, 30000);
    ASSERT_NE(nullptr, window);
    HWND status = robot::control(window, IDC_CLEANER_STATUS);
    EXPECT_EQ(std::wstring(CLEANER_NO_CATALOG_LIST), WaitForText(status, CLEANER_NO_CATALOG_LIST));
    Screenshot(L"cleaner-window-no-catalog.png");
    ASSERT_TRUE(robot::post(window, WM_COMMAND, IDCANCEL, 0));
    ASSERT_TRUE(run.Wait(30000));
}
