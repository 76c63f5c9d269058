// The frame created in this process with the real registry, tray and
// language module; prompts are scripted.
#include <gtest/gtest.h>

#include <functional>

#include "FakePrompt.h"
#include "FakeToken.h"
#include "TestRegistry.h"
#include "base/Resources.h"
#include "lang/resource.h"
#include "shell/KT204Frame.h"
#include "core/OsKind.h"
#include "shell/StatusBox.h"
#include "printers/PrinterSystem.h"
#include "tests/common/TestProcess.h"

namespace {

class Frame : public CleanRegistryTest {
protected:
    void SetUp() override {
        CleanRegistryTest::SetUp();
        store.WriteNumber(L"ProgramAutoExecPre", 1);
        store.WriteString(L"UserKey", L"ABCDEFGHIJKLMNO");
        store.WriteString(L"ProgramLng", L"KOR");
        // Nothing listens there: a service request fails at once, and so
        // does the connectivity probe.
        store.WriteString(L"ServiceBaseUrl", L"http://127.0.0.1:1/Server/");
        store.WriteString(L"ProbeHost", L"127.0.0.4");
    }
    FakePrompt prompt;
};

void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// A message box keeps the program's messages flowing while it is open; what
// the test wants to see meanwhile is looked at after those messages.
class PumpingPrompt : public FakePrompt {
public:
    int Show(HWND owner, const std::wstring& text, const std::wstring& title, UINT type) override {
        Pump();
        if (whileOpen) whileOpen();
        return FakePrompt::Show(owner, text, title, type);
    }
    std::function<void()> whileOpen;
};

// The computer as the work state sees it at the start: the player is there,
// no driver is installed, programs start.
class ResumePlatform : public IWorkStatePlatform {
public:
    bool FlashPlayerInstalled() override { return true; }
    void OpenPage(const std::wstring&) override {}
    bool IsDriverInstalled(const std::wstring&, int& found) override {
        found = 0;
        return true;
    }
    std::vector<std::wstring> UsbDeviceIds() override { return {}; }
    bool RemoveUnknownDevices(const std::wstring&) override { return false; }
    void ReenumerateDevices() override {}
    bool StartProgram(const std::wstring& line) override {
        started.push_back(line);
        return true;
    }
    void Wait(DWORD) override {}
    void Reboot() override {}
    std::wstring ProgramFolder() override { return programFolder; }
    std::wstring SystemFolder() override { return programFolder; }

    void RemoveFolder() {
        DeleteFileW((programFolder + L"prt_info.ini").c_str());
        RemoveDirectoryW(programFolder.c_str());
    }

    std::wstring programFolder = TempFolder(L"kt204prog");
    std::vector<std::wstring> started;
};

DWORD StoredNumber(const wchar_t* name) {
    DWORD value = 0xFFFFFFFF;
    CRegistryStore().ReadNumber(name, value);
    return value;
}

std::wstring StoredText(const wchar_t* name) {
    std::wstring value = L"(missing)";
    CRegistryStore().ReadString(name, value);
    return value;
}

}  // namespace

// After the cleaner step the next start must install the driver: the tray's
// settings saves keep ProgramState 3, the job and the Run entry, also with
// autostart off.
TEST_F(Frame, AJobLeftForTheNextStartSurvivesTrayClicks) {
    store.WriteNumber(L"ProgramAutoExec", 0);
    store.WriteNumber(L"ProgramState", PS_DRIVER_JOB);
    DriverJob job;
    job.deleteDriverName = L"Varnelo LP-1100";
    job.installDriverName = L"Varnelo LP-1200 Series";
    job.languageCode = L"KOR";
    job.driverVersion = L"2.10";
    job.installMethod = L"EXE";
    job.executionCleaner = 1;
    job.Save(store);
    ResumePlatform platform;
    // The catalog the cleaner works from lists the driver (the service does
    // not answer here: the copy in the program folder serves).
    ASSERT_TRUE(WriteBytes(platform.programFolder + L"prt_info.ini",
                           "[PrinterLists]\r\ncount=1\r\n0=Varnelo LP-1200 Series\r\n"));
    std::wstring run;
    ASSERT_FALSE(RunValue(run));

    CKT204Frame frame(&prompt, &platform);
    ASSERT_TRUE(frame.LoadFrame());
    ASSERT_EQ(1u, platform.started.size()) << "the resume started the cleaner";
    ASSERT_EQ(3u, StoredNumber(L"ProgramState"));
    ASSERT_TRUE(RunValue(run));
    EXPECT_EQ(0u, frame.Settings().m_nProgramState);

    // The right-click saves the settings and opens the menu; the posted
    // cancel closes the menu again.
    PostMessageW(frame.Handle(), WM_CANCELMODE, 0, 0);
    SendMessageW(frame.Tray().Handle(), CTray::kCallbackMessage, CTray::kIconId, WM_RBUTTONUP);
    EXPECT_EQ(3u, StoredNumber(L"ProgramState")) << "after the right-click";
    EXPECT_TRUE(RunValue(run)) << "after the right-click";
    SendMessageW(frame.Tray().Handle(), CTray::kCallbackMessage, CTray::kIconId, WM_LBUTTONDBLCLK);
    Pump();
    EXPECT_NE(nullptr, frame.MainDialog()) << "the double-click opened the main dialog";
    EXPECT_EQ(3u, StoredNumber(L"ProgramState")) << "after the double-click";
    EXPECT_TRUE(RunValue(run)) << "after the double-click";
    EXPECT_EQ(L"Varnelo LP-1200 Series", StoredText(L"InstallDriverName"));
    EXPECT_EQ(L"Varnelo LP-1100", StoredText(L"DeleteDriverName"));
    platform.RemoveFolder();
}

// A power loss while an outside scan setup ran leaves ProgramState 8 or 9;
// the next start clears it, so Windows may shut down again.
TEST_F(Frame, AStateOfAnOutsideSetupLeftByAPowerLossIsClearedAtStart) {
    for (DWORD state : {DWORD(PS_SCAN_SETUP_RUNNING), DWORD(PS_SCAN_REMOVING)}) {
        SCOPED_TRACE(state);
        store.WriteNumber(L"ProgramState", state);
        store.WriteNumber(L"DownloadDriverOk", 1);
        std::wstring scan = TempFile(L"scan");
        ASSERT_TRUE(WriteBytes(scan, "MZ scan setup"));
        store.WriteString(L"ScanInstallDriverFileName", scan);
        ResumePlatform platform;
        prompt.shown.clear();
        CKT204Frame frame(&prompt, &platform);
        ASSERT_TRUE(frame.LoadFrame());
        EXPECT_EQ(0u, StoredNumber(L"ProgramState"));
        EXPECT_EQ(TRUE, SendMessageW(frame.Handle(), WM_QUERYENDSESSION, 0, 0));
        for (const auto& shown : prompt.shown) {
            EXPECT_NE(base::LoadText(IDS_SHUTDOWN_AFTER_INSTALL), shown.text);
            EXPECT_NE(base::LoadText(IDS_SHUTDOWN_AFTER_REMOVE), shown.text);
        }
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(scan.c_str()));
        platform.RemoveFolder();
    }
}

TEST_F(Frame, CreationLoadsSavesIdentifiesAndShowsTheIcon) {
    store.WriteNumber(L"ProgramState", 4);
    store.WriteString(L"ProgramVersion", L"3.1.0.1");
    CKT204Frame frame(&prompt);
    ASSERT_TRUE(frame.LoadFrame());

    wchar_t cls[64] = {};
    GetClassNameW(frame.Handle(), cls, 64);
    EXPECT_STREQ(KT204_FRAME_CLASS, cls);
    EXPECT_FALSE(IsWindowVisible(frame.Handle())) << "the frame stays hidden";
    EXPECT_NE(OS_UNKNOWN, g_nOsKind);

    std::wstring text;
    EXPECT_TRUE(store.ReadString(L"ProgramVersion", text));
    EXPECT_EQ(L"3.2.0", text);
    DWORD state = 9;
    EXPECT_TRUE(store.ReadNumber(L"ProgramState", state));
    EXPECT_EQ(4u, state) << "the save at start writes what was loaded; state 4 resumes nothing";
    EXPECT_EQ(0u, frame.Settings().m_nProgramState) << "cleared in memory once created";
    EXPECT_EQ(0, frame.Settings().m_bBusy);
    EXPECT_FALSE(frame.Settings().m_strCountry.empty());
    EXPECT_EQ(L"ABCDEFGHIJKLMNO", frame.Settings().m_strUserKey);

    EXPECT_TRUE(frame.Tray().IsVisible());
    EXPECT_EQ(base::LoadText(IDS_PRODUCT_NAME), frame.Tray().Tip());
    EXPECT_EQ(0u, frame.Tray().DefaultMenuItem());
    EXPECT_TRUE(frame.Tray().DefaultByPosition());
    EXPECT_TRUE(prompt.shown.empty());
}

TEST_F(Frame, TipAndAnimationFollowActivityAndBusyFlag) {
    CKT204Frame frame(&prompt);
    ASSERT_TRUE(frame.LoadFrame());
    const UINT tips[] = {IDS_PRODUCT_NAME,       IDS_TIP_DIAGNOSIS,      IDS_TIP_DRIVER_UPDATE,
                         IDS_TIP_PROGRAM_UPDATE, IDS_PRODUCT_NAME,       IDS_PRODUCT_NAME,
                         IDS_PRODUCT_NAME,       IDS_TIP_DRIVER_INSTALL, IDS_PRODUCT_NAME};
    for (int activity = 0; activity <= 8; ++activity) {
        for (int busy : {0, 1}) {
            frame.Settings().m_nActivity = activity;
            frame.Settings().m_bBusy = busy;
            frame.RefreshTray();
            EXPECT_EQ(base::LoadText(tips[activity]), frame.Tray().Tip()) << "activity " << activity;
            EXPECT_EQ(busy == 1, frame.Tray().IsAnimating()) << "activity " << activity;
            if (busy) {
                EXPECT_EQ(14u, frame.Tray().AnimationCount());
            }
        }
    }
    EXPECT_EQ(frame.Tray().LoadIconCached(IDI_TRAY_IDLE), frame.Tray().CurrentIcon());
}

TEST_F(Frame, MissingUserKeyIsAskedForAtCreation) {
    // No network: the key request asks whether to try again; No gives up and
    // the frame still starts.
    store.WriteString(L"UserKey", L"SHORT");
    CKT204Frame frame(&prompt);
    ASSERT_TRUE(frame.LoadFrame());
    EXPECT_EQ(L"", frame.Settings().m_strUserKey);
    ASSERT_EQ(1u, prompt.shown.size());
    EXPECT_EQ(base::LoadText(IDS_NETWORK_NOT_READY_ASK), prompt.shown[0].text);
}

TEST_F(Frame, ExitClearsTheJobAndEndsTheFrame) {
    CKT204Frame frame(&prompt);
    ASSERT_TRUE(frame.LoadFrame());
    store.WriteNumber(L"ProgramState", 5);
    store.WriteString(L"InstallDriverName", L"laser-100");
    SendMessageW(frame.Handle(), WM_COMMAND, ID_TRAY_EXIT, 0);
    DWORD state = 9;
    std::wstring name = L"x";
    EXPECT_TRUE(store.ReadNumber(L"ProgramState", state));
    EXPECT_EQ(0u, state);
    EXPECT_TRUE(store.ReadString(L"InstallDriverName", name));
    EXPECT_EQ(L"", name);
    HWND hwnd = frame.Handle();
    Pump();  // the posted exit command closes the frame
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_FALSE(frame.Tray().IsVisible());
}

TEST_F(Frame, WakeUpMakesTheFrameTopmostAndStartsNothingFromASecondCopy) {
    CKT204Frame frame(&prompt);
    ASSERT_TRUE(frame.LoadFrame());
    SendMessageW(frame.Handle(), WM_KT204_ACTIVATE, 0, 1);
    EXPECT_TRUE(GetWindowLongW(frame.Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST);
    MSG msg;
    EXPECT_FALSE(PeekMessageW(&msg, frame.Handle(), WM_COMMAND, WM_COMMAND, PM_NOREMOVE));
    // lParam 0 asks for a diagnosis, unless a job runs.
    frame.Settings().m_bBusy = 1;
    SendMessageW(frame.Handle(), WM_KT204_ACTIVATE, 0, 0);
    EXPECT_FALSE(PeekMessageW(&msg, frame.Handle(), WM_COMMAND, WM_COMMAND, PM_NOREMOVE));
    frame.Settings().m_bBusy = 0;
    SendMessageW(frame.Handle(), WM_KT204_ACTIVATE, 0, 0);
    ASSERT_TRUE(PeekMessageW(&msg, frame.Handle(), WM_COMMAND, WM_COMMAND, PM_REMOVE));
    EXPECT_EQ(WPARAM(ID_TRAY_DIAGNOSIS), msg.wParam);
}

TEST_F(Frame, TrayClicksDuringAJobOpenNothing) {
    CKT204Frame frame(&prompt);
    ASSERT_TRUE(frame.LoadFrame());
    frame.Settings().m_bBusy = 1;
    store.WriteNumber(L"UserLogSave", 7);
    // A menu or a save would happen only when no job runs.
    SendMessageW(frame.Tray().Handle(), CTray::kCallbackMessage, CTray::kIconId, WM_RBUTTONUP);
    SendMessageW(frame.Tray().Handle(), CTray::kCallbackMessage, CTray::kIconId, WM_LBUTTONDBLCLK);
    DWORD value = 0;
    store.ReadNumber(L"UserLogSave", value);
    EXPECT_EQ(7u, value);
}

TEST_F(Frame, DoubleClickSavesTheSettings) {
    CKT204Frame frame(&prompt);
    ASSERT_TRUE(frame.LoadFrame());
    frame.Settings().m_nUserLogSave = 0;
    SendMessageW(frame.Tray().Handle(), CTray::kCallbackMessage, CTray::kIconId, WM_LBUTTONDBLCLK);
    DWORD value = 1;
    store.ReadNumber(L"UserLogSave", value);
    EXPECT_EQ(0u, value);
}

TEST_F(Frame, PreCheckKinds) {
    CKT204Frame frame(&prompt);
    ASSERT_TRUE(frame.LoadFrame());
    int saved = g_nOsKind;
    g_nOsKind = OS_WIN98;  // the 9x family always passes the administrator check
    EXPECT_EQ(1, frame.PreCheck(1));
    g_nOsKind = saved;
    EXPECT_EQ(CSystemUtil().IsAdministrator(g_nOsKind) ? 1 : 0, frame.PreCheck(1));
    EXPECT_EQ(1, frame.PreCheck(99));
    EXPECT_TRUE(prompt.shown.empty());
}

TEST_F(Frame, StatusBoxShowsItsTextCentred) {
    CStatusBox box;
    ASSERT_TRUE(box.Open(nullptr));
    EXPECT_TRUE(IsWindowVisible(box.Handle()));
    wchar_t text[128] = {};
    GetDlgItemTextW(box.Handle(), IDC_STATUS_TEXT, text, 128);
    EXPECT_EQ(base::LoadText(IDS_STATUS_BOX_INITIAL), text);
    box.SetText(base::LoadText(IDS_CHECKING_SYSTEM));
    GetDlgItemTextW(box.Handle(), IDC_STATUS_TEXT, text, 128);
    EXPECT_EQ(base::LoadText(IDS_CHECKING_SYSTEM), text);
    RECT rc, work;
    GetWindowRect(box.Handle(), &rc);
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    EXPECT_NEAR((work.left + work.right) / 2, (rc.left + rc.right) / 2, 1);
    EXPECT_NEAR((work.top + work.bottom) / 2, (rc.top + rc.bottom) / 2, 1);
    box.Destroy();
    EXPECT_EQ(nullptr, box.Handle());
}

TEST_F(Frame, PreCheckTwoStartsAStoppedSpooler) {
    CKT204Frame frame(&prompt);
    ASSERT_TRUE(frame.LoadFrame());
    CPrinterSystem printers;
    ASSERT_EQ(1, printers.SpoolerStart());
    ASSERT_EQ(1, printers.SpoolerStop());
    ASSERT_EQ(0, printers.IsSpoolerRunning());
    EXPECT_EQ(1, frame.PreCheck(2));
    EXPECT_EQ(1, printers.IsSpoolerRunning());
}

// An administrator whose program runs without elevation (a filtered token)
// is told so before any job starts.
TEST_F(Frame, PreCheckOneFollowsTheGroupsTheTokenMayUse) {
    CKT204Frame frame(&prompt);
    ASSERT_TRUE(frame.LoadFrame());
    ScopedToken token(kFullAdminToken);
    int saved = g_nOsKind;
    for (int kind : {OS_WINXP, OS_VISTA_AND_LATER}) {
        SCOPED_TRACE(kind);
        g_nOsKind = kind;
        prompt.shown.clear();
        token.Set(kFullAdminToken);
        EXPECT_EQ(1, frame.PreCheck(1));
        EXPECT_TRUE(prompt.shown.empty());

        token.Set(kFilteredAdminToken);
        EXPECT_EQ(0, frame.PreCheck(1));
        ASSERT_EQ(1u, prompt.shown.size());
        EXPECT_EQ(base::LoadText(IDS_NOT_ADMIN), prompt.shown[0].text);
        EXPECT_EQ(base::LoadText(IDS_PRODUCT_NAME), prompt.shown[0].title);
        EXPECT_EQ(UINT(MB_OK), prompt.shown[0].type & MB_TYPEMASK);
    }
    g_nOsKind = saved;
}

// Two wake-ups and two menu picks are queued before the first job starts.
// While that job's refusal is on screen the others arrive: they start
// nothing, and the running job keeps its busy flag and activity.
TEST_F(Frame, JobCommandsWhileAJobRunsStartNothing) {
    PumpingPrompt pumping;
    CKT204Frame frame(&pumping);
    ASSERT_TRUE(frame.LoadFrame());
    ScopedToken token(kFilteredAdminToken);
    std::vector<std::pair<int, int>> whileOpen;  // busy flag, activity
    pumping.whileOpen = [&] { whileOpen.push_back({frame.Settings().m_bBusy, frame.Settings().m_nActivity}); };

    SendMessageW(frame.Handle(), WM_KT204_ACTIVATE, 0, 0);
    SendMessageW(frame.Handle(), WM_KT204_ACTIVATE, 0, 0);
    PostMessageW(frame.Handle(), WM_COMMAND, ID_TRAY_DRIVER_UPDATE, 0);
    PostMessageW(frame.Handle(), WM_COMMAND, ID_TRAY_PROGRAM_UPDATE, 0);
    Pump();

    ASSERT_EQ(1u, pumping.shown.size()) << "one job ran and was refused once";
    EXPECT_EQ(base::LoadText(IDS_NOT_ADMIN), pumping.shown[0].text);
    ASSERT_EQ(1u, whileOpen.size());
    EXPECT_EQ(1, whileOpen[0].first) << "the running job is still busy";
    EXPECT_EQ(ACT_DIAGNOSIS, whileOpen[0].second);
    EXPECT_EQ(0, frame.Settings().m_bBusy);
    EXPECT_EQ(ACT_IDLE, frame.Settings().m_nActivity);
    EXPECT_EQ(base::LoadText(IDS_PRODUCT_NAME), frame.Tray().Tip());

    // Once the job is over a command starts a job again.
    PostMessageW(frame.Handle(), WM_COMMAND, ID_TRAY_DRIVER_UPDATE, 0);
    Pump();
    ASSERT_EQ(2u, pumping.shown.size());
    ASSERT_EQ(2u, whileOpen.size());
    EXPECT_EQ(ACT_DRIVER_UPDATE, whileOpen[1].second);
}

// Windows asks before it shuts down or logs off: an outside scan driver
// installer or uninstaller must not be cut off.
TEST_F(Frame, ShutdownQueryIsRefusedWhileAScanDriverJobRuns) {
    CKT204Frame frame(&prompt);
    ASSERT_TRUE(frame.LoadFrame());
    store.WriteNumber(L"ProgramState", 9);
    EXPECT_EQ(FALSE, SendMessageW(frame.Handle(), WM_QUERYENDSESSION, 0, 0));
    ASSERT_EQ(1u, prompt.shown.size());
    EXPECT_EQ(base::LoadText(IDS_SHUTDOWN_AFTER_REMOVE), prompt.shown[0].text);

    store.WriteNumber(L"ProgramState", 8);
    store.WriteNumber(L"DownloadDriverOk", 1);
    EXPECT_EQ(FALSE, SendMessageW(frame.Handle(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF));
    ASSERT_EQ(2u, prompt.shown.size());
    EXPECT_EQ(base::LoadText(IDS_SHUTDOWN_AFTER_INSTALL), prompt.shown[1].text);

    store.WriteNumber(L"ProgramState", 0);
    EXPECT_EQ(TRUE, SendMessageW(frame.Handle(), WM_QUERYENDSESSION, 0, 0));
    EXPECT_EQ(2u, prompt.shown.size());
}
