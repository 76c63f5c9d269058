// The cleaner's two windows in this process: the main window's start-up,
// selection and removal flow, and command-line mode, with scripted answers
// and the fakes of the removal's doors.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include "CleanerTestSupport.h"
#include "ExpectedTexts.h"
#include "PlantedDriver.h"
#include "base/Resources.h"
#include "base/Text.h"
#include "base/Scoped.h"
#include "base/Worker.h"
#include "cleaner/CleanerDlg.h"
#include "cleaner/CleanerResource.h"
#include "core/OsKind.h"
#include "tests/common/TestProcess.h"
#include "tests/shell/FakePrompt.h"

namespace {

std::wstring TextOf(HWND window) {
    wchar_t text[1024] = {};
    GetWindowTextW(window, text, 1024);
    return text;
}

const wchar_t kStartInfo[] = L"- 드라이버 :  \n\n- 포트유형 :  \n\n- 장치정보 :  ";
const wchar_t kPlantedInfo[] =
    L"- 드라이버 : Varnelo LP-1200 Series\n\n- 포트유형 : LPT / USB\n\n- 장치정보 : VARNELOLP-1200C4A1";

// The two windows with each report they show recorded, with the thread
// that showed it.
class RecordingCleanerDlg : public CCleanerDlg {
public:
    using CCleanerDlg::CCleanerDlg;
    void ShowStatus(const std::wstring& text) override {
        reports.Add(L"status " + text);
        CCleanerDlg::ShowStatus(text);
    }
    void ShowProgress(int position) override {
        reports.Add(L"bar " + std::to_wstring(position));
        CCleanerDlg::ShowProgress(position);
    }
    ReportLog reports;
};

class RecordingProgressDlg : public CCleanerProgressDlg {
public:
    void ShowStatus(const std::wstring& text) override {
        reports.Add(L"status " + text);
        CCleanerProgressDlg::ShowStatus(text);
    }
    void ShowProgress(int position) override {
        reports.Add(L"bar " + std::to_wstring(position));
        CCleanerProgressDlg::ShowProgress(position);
    }
    ReportLog reports;
};

// How long another thread gives a window to answer one message.
constexpr DWORD kAnswerBoundMs = 20000;

// Holds the removal's worker inside step 1 (at the first uninstaller start)
// while a thread of its own asks a window: did it answer a message, and what
// did its status line show? Then it lets the worker go.
class HeldStepProbe {
public:
    explicit HeldStepProbe(FakeCleanerSystem& system)
        : m_system(system),
          m_inside(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
          m_release(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
        system.onRun = [this] {
            if (heldThread) return;
            heldThread = GetCurrentThreadId();
            SetEvent(m_inside.Get());
            WaitForSingleObject(m_release.Get(), kStateBoundMs);
        };
    }
    ~HeldStepProbe() {
        SetEvent(m_release.Get());
        m_asker.Join();
        m_system.onRun = nullptr;
    }
    // The window is looked up once the worker is held.
    bool Start(std::function<HWND()> window) {
        return m_asker.Start([this, window] {
            if (WaitForSingleObject(m_inside.Get(), kStateBoundMs) == WAIT_OBJECT_0) {
                HWND asked = window();
                DWORD_PTR result = 0;
                answered = SendMessageTimeoutW(asked, WM_NULL, 0, 0, SMTO_NORMAL, kAnswerBoundMs, &result) != 0;
                status = WaitForText(GetDlgItem(asked, IDC_CLEANER_STATUS), CLEANER_STATUS_PRINTERS, kAnswerBoundMs);
            }
            SetEvent(m_release.Get());
        });
    }
    void Join() { m_asker.Join(); }

    DWORD heldThread = 0;
    bool answered = false;
    std::wstring status;

private:
    FakeCleanerSystem& m_system;
    base::CScopedHandle m_inside, m_release;
    base::CWorkerThread m_asker;
};

// Dispatches until no message waits for this thread.
void PumpWaiting() {
    PumpUntil([] {
        MSG msg;
        return !PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
    });
}

// The catalog beside this program, where the window looks for it.
class CleanerWindow : public testing::Test {
protected:
    void SetUp() override {
        m_saved = CurrentOsFamily();
        m_ini = TestFolder() + L"PRT_INFO.INI";
        ASSERT_TRUE(WriteCatalog(m_ini));
    }
    void TearDown() override {
        DeleteFileW(m_ini.c_str());
        SetCurrentOsFamily(m_saved);
    }
    HWND Open(CCleanerDlg& dialog) {
        HWND window = dialog.CreateModeless(nullptr);
        EXPECT_NE(nullptr, window);
        return window;
    }
    void Select(HWND window, int index) {
        HWND list = GetDlgItem(window, IDC_CLEANER_LIST);
        SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
        SendMessageW(window, WM_COMMAND, MAKEWPARAM(IDC_CLEANER_LIST, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
    }
    void Start(HWND window) {
        SendMessageW(window, WM_COMMAND, MAKEWPARAM(IDC_CLEANER_START, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(window, IDC_CLEANER_START)));
    }
    bool Enabled(HWND window, int id) { return IsWindowEnabled(GetDlgItem(window, id)) != FALSE; }
    // Shown by its own style (the dialog itself stays off screen here).
    static bool Shown(HWND control) { return (GetWindowLongW(control, GWL_STYLE) & WS_VISIBLE) != 0; }

    ScopedCleanerFakes fakes;
    FakePrompt prompt;
    CPrinterCatalog catalog;
    CCatalogEntry entry;
    OsFamily m_saved = OSF_NONE;
    std::wstring m_ini;
};

}  // namespace

// Every text of the cleaner comes from its own string table, by number.
TEST(CleanerTexts, EveryTextByItsNumber) {
    struct {
        UINT id;
        const wchar_t* text;
    } cases[] = {
        {IDS_CLEANER_CAPTION, CLEANER_CAPTION},
        {IDS_CLEANER_PROGRESS_CAPTION, CLEANER_PROGRESS_CAPTION},
        {IDS_CLEANER_INFO_FORMAT, CLEANER_INFO_FORMAT},
        {IDS_CLEANER_INFO_FAULTY, CLEANER_INFO_FAULTY},
        {IDS_CLEANER_PORT_LPT, L"LPT"},
        {IDS_CLEANER_PORT_USB, L"USB"},
        {IDS_CLEANER_PORT_LPT_USB, L"LPT / USB"},
        {IDS_CLEANER_PORT_OTHER, L"OTHER"},
        {IDS_CLEANER_STATUS_PRINTERS, CLEANER_STATUS_PRINTERS},
        {IDS_CLEANER_STATUS_DRIVER, CLEANER_STATUS_DRIVER},
        {IDS_CLEANER_STATUS_FILES, CLEANER_STATUS_FILES},
        {IDS_CLEANER_STATUS_INF, CLEANER_STATUS_INF},
        {IDS_CLEANER_STATUS_REGISTRY, CLEANER_STATUS_REGISTRY},
        {IDS_CLEANER_STATUS_DONE, CLEANER_STATUS_DONE},
        {IDS_CLEANER_FINAL_QUESTION, CLEANER_FINAL_QUESTION},
        {IDS_CLEANER_FINAL_NOTICE, CLEANER_FINAL_NOTICE},
        {IDS_CLEANER_OS_UNSUPPORTED, CLEANER_OS_UNSUPPORTED},
        {IDS_CLEANER_NOT_LISTED, CLEANER_NOT_LISTED_FMT},
        {IDS_CLEANER_NO_CATALOG, CLEANER_NO_CATALOG},
        {IDS_CLEANER_NO_CATALOG_LIST, CLEANER_NO_CATALOG_LIST},
    };
    for (const auto& c : cases) EXPECT_EQ(std::wstring(c.text), base::LoadText(c.id)) << c.id;
}

TEST(CleanerTexts, PortTypes) {
    struct {
        int portType;
        const wchar_t* text;
    } cases[] = {{PORT_TYPE_LPT, L"LPT"},
                 {PORT_TYPE_USB, L"USB"},
                 {PORT_TYPE_LPT_USB, L"LPT / USB"},
                 {3, L"OTHER"},
                 {-1, L"OTHER"}};
    for (const auto& c : cases) EXPECT_EQ(std::wstring(c.text), PortTypeText(c.portType)) << c.portType;
}

TEST_F(CleanerWindow, StartsWithTheListAndNothingSelected) {
    CCleanerDlg dialog(catalog, entry, prompt);
    HWND window = Open(dialog);
    ASSERT_NE(nullptr, window);
    HWND list = GetDlgItem(window, IDC_CLEANER_LIST);
    ASSERT_EQ(3, SendMessageW(list, LB_GETCOUNT, 0, 0));
    const wchar_t* names[] = {kPlantedEntry, kFaultyEntry, kWin98Entry};
    for (int i = 0; i < 3; ++i) {
        wchar_t name[260] = {};
        SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(name));
        EXPECT_EQ(std::wstring(names[i]), name) << "the catalog's order, not sorted";
    }
    EXPECT_EQ(LB_ERR, SendMessageW(list, LB_GETCURSEL, 0, 0));
    EXPECT_FALSE(Enabled(window, IDC_CLEANER_START));
    EXPECT_TRUE(Enabled(window, IDCANCEL));
    EXPECT_FALSE(Shown(GetDlgItem(window, IDC_CLEANER_PROGRESS)));
    EXPECT_TRUE(Shown(GetDlgItem(window, IDC_CLEANER_LIST)));
    EXPECT_EQ(kStartInfo, TextOf(GetDlgItem(window, IDC_CLEANER_INFO)));
    EXPECT_EQ(L"삭제 시작", TextOf(GetDlgItem(window, IDC_CLEANER_START)));
    EXPECT_EQ(L"종료", TextOf(GetDlgItem(window, IDCANCEL)));
    // This test program carries no version block: the name alone.
    EXPECT_EQ(CLEANER_CAPTION, TextOf(window));
    EXPECT_EQ(TestFolder() + L"PRT_INFO.INI", catalog.m_strIniPath);
    EXPECT_NE(nullptr, dialog.m_hIcon);
    EXPECT_EQ(reinterpret_cast<LRESULT>(dialog.m_hIcon), SendMessageW(window, WM_QUERYDRAGICON, 0, 0));
    EXPECT_EQ(reinterpret_cast<LRESULT>(dialog.m_hIcon), SendMessageW(window, WM_GETICON, ICON_BIG, 0));
    SendMessageW(window, WM_COMMAND, IDOK, 0);  // Enter: the window has no OK button and stays
    EXPECT_TRUE(IsWindow(window));
    SendMessageW(window, WM_COMMAND, IDCANCEL, 0);  // the exit button closes it
    EXPECT_FALSE(IsWindow(window));
}

TEST(CleanerCaptionOfTheProgram, VersionOfTheProgramFile) {
    EXPECT_EQ(L"(V1.13)", FileVersionText(TestFolder() + L"KTCleaner.exe"));
    EXPECT_EQ(std::wstring(CLEANER_CAPTION) + L" (V1.13)", CleanerCaption(TestFolder() + L"KTCleaner.exe"));
}

// Without a catalog the empty list says why.
TEST_F(CleanerWindow, WithoutACatalogTheStatusLineSaysWhyTheListIsEmpty) {
    for (bool present : {true, false}) {
        SCOPED_TRACE(present);
        if (!present) {
            ASSERT_TRUE(DeleteFileW(m_ini.c_str()));
        }
        CCleanerDlg dialog(catalog, entry, prompt);
        HWND window = Open(dialog);
        ASSERT_NE(nullptr, window);
        wchar_t status[300] = {};
        GetDlgItemTextW(window, IDC_CLEANER_STATUS, status, 300);
        EXPECT_EQ(present ? std::wstring() : std::wstring(CLEANER_NO_CATALOG_LIST), std::wstring(status));
        EXPECT_EQ(present ? 3 : 0, static_cast<int>(SendDlgItemMessageW(window, IDC_CLEANER_LIST, LB_GETCOUNT, 0, 0)));
        EXPECT_TRUE(prompt.shown.empty());
        dialog.Destroy();
    }
}

TEST_F(CleanerWindow, SelectionShowsTheEntryAndItsState) {
    CCleanerDlg dialog(catalog, entry, prompt);
    HWND window = Open(dialog);
    ASSERT_NE(nullptr, window);
    HWND info = GetDlgItem(window, IDC_CLEANER_INFO);

    Select(window, 0);
    EXPECT_EQ(kPlantedInfo, TextOf(info));
    EXPECT_TRUE(Enabled(window, IDC_CLEANER_START));
    EXPECT_EQ(1, dialog.m_bEntryValid);

    // The faulty entry: its line, and no removal. Fields it lacks stay
    // empty: nothing of the previous selection shows through.
    Select(window, 1);
    EXPECT_EQ(L"- 드라이버 : Varnelo Keep Driver\n\n- 포트유형 : LPT\n\n- 장치정보 : " CLEANER_INFO_FAULTY,
              TextOf(info));
    EXPECT_FALSE(Enabled(window, IDC_CLEANER_START));
    EXPECT_EQ(0, dialog.m_bEntryValid);

    Select(window, 0);
    EXPECT_TRUE(Enabled(window, IDC_CLEANER_START));

    // An entry for another system is refused with its message; the window
    // shows no entry and offers no removal.
    ASSERT_TRUE(prompt.shown.empty());
    Select(window, 2);
    ASSERT_EQ(1u, prompt.shown.size());
    EXPECT_EQ(CLEANER_CAPTION, prompt.shown[0].title);
    EXPECT_EQ(UINT(MB_OK), prompt.shown[0].type);
    EXPECT_EQ(kStartInfo, TextOf(info));
    EXPECT_FALSE(Enabled(window, IDC_CLEANER_START));
    EXPECT_EQ(0, dialog.m_bEntryValid);

    // Back to the valid entry: offered again.
    Select(window, 0);
    EXPECT_EQ(kPlantedInfo, TextOf(info));
    EXPECT_TRUE(Enabled(window, IDC_CLEANER_START));
    dialog.Destroy();
}

TEST_F(CleanerWindow, AnEntryWithAHostileValueShowsTheFaultyLineAndOffersNoRemoval) {
    std::wstring text = PlantedCatalogText();
    size_t at = text.find(L"PREFIX_NAME=VLP12");
    ASSERT_NE(std::wstring::npos, at);
    text.replace(at, 17, L"PREFIX_NAME=>");
    ASSERT_TRUE(
        WriteBytes(m_ini, std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t))));
    CCleanerDlg dialog(catalog, entry, prompt);
    HWND window = Open(dialog);
    ASSERT_NE(nullptr, window);
    Select(window, 0);
    EXPECT_EQ(std::wstring(kPlantedInfo) + CLEANER_INFO_FAULTY, TextOf(GetDlgItem(window, IDC_CLEANER_INFO)));
    EXPECT_FALSE(Enabled(window, IDC_CLEANER_START));
    EXPECT_EQ(0, dialog.m_bEntryValid);
    EXPECT_TRUE(prompt.shown.empty());
    dialog.Destroy();
}

// A valid entry chosen first, then one that cannot be removed: Start is
// off, and a start command that still arrives removes nothing of the
// earlier driver.
TEST_F(CleanerWindow, StartActsOnlyOnTheEntryShown) {
    CPlantedDriver planted;
    std::wstring error;
    ASSERT_TRUE(planted.Plant(error)) << testing::PrintToString(error);
    struct {
        int index;
        const wchar_t* what;
        size_t messages;
    } cases[] = {{1, L"faulty entry", 0}, {2, L"entry for another system", 1}};
    for (const auto& c : cases) {
        CCleanerDlg dialog(catalog, entry, prompt);
        HWND window = Open(dialog);
        ASSERT_NE(nullptr, window);
        prompt.shown.clear();
        prompt.answers = {IDNO};
        Select(window, 0);
        ASSERT_TRUE(Enabled(window, IDC_CLEANER_START));
        Select(window, c.index);
        EXPECT_EQ(c.messages, prompt.shown.size()) << testing::PrintToString(std::wstring(c.what));
        EXPECT_FALSE(Enabled(window, IDC_CLEANER_START)) << testing::PrintToString(std::wstring(c.what));
        Start(window);
        EXPECT_EQ(nullptr, dialog.m_worker.Handle()) << "no removal started";
        EXPECT_EQ(c.messages, prompt.shown.size()) << "no final question: nothing ran";
        EXPECT_TRUE(fakes.system.started.empty()) << testing::PrintToString(std::wstring(c.what));
        EXPECT_TRUE(planted.NotPlanted().empty())
            << testing::PrintToString(std::wstring(c.what)) << " " << testing::PrintToString(planted.NotPlanted());
        dialog.Destroy();
    }
}

TEST_F(CleanerWindow, RemovalThenNoLeavesTheWindowUsableThenYesRestarts) {
    CPlantedDriver planted;
    std::wstring error;
    ASSERT_TRUE(planted.Plant(error)) << testing::PrintToString(error);
    RecordingCleanerDlg dialog(catalog, entry, prompt);
    HWND window = Open(dialog);
    ASSERT_NE(nullptr, window);
    HWND bar = GetDlgItem(window, IDC_CLEANER_PROGRESS);
    Select(window, 0);

    // While the removal runs (on its worker), start, exit and list are
    // disabled and the bar shows.
    int looks = 0;
    DWORD removalThread = 0;
    fakes.system.onRun = [&] {
        ++looks;
        removalThread = GetCurrentThreadId();
        EXPECT_FALSE(Enabled(window, IDC_CLEANER_START));
        EXPECT_FALSE(Enabled(window, IDCANCEL));
        EXPECT_FALSE(Enabled(window, IDC_CLEANER_LIST));
        EXPECT_TRUE(Shown(bar));
        EXPECT_EQ(CLEANER_STATUS_PRINTERS,
                  WaitForText(GetDlgItem(window, IDC_CLEANER_STATUS), CLEANER_STATUS_PRINTERS));
        PBRANGE range = {};
        DWORD_PTR ignored = 0;
        EXPECT_TRUE(SendMessageTimeoutW(bar, PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range), SMTO_NORMAL,
                                        kStateBoundMs, &ignored));
        EXPECT_EQ(0, range.iLow);
        EXPECT_EQ(100, range.iHigh);
    };
    prompt.answers = {IDNO};
    Start(window);
    ASSERT_TRUE(PumpUntil([&] { return !prompt.shown.empty(); })) << "no final question";
    EXPECT_EQ(5, looks);
    EXPECT_NE(GetCurrentThreadId(), removalThread) << "the removal ran on the window's thread";
    ASSERT_EQ(1u, prompt.shown.size());
    EXPECT_EQ(CLEANER_FINAL_QUESTION, prompt.shown[0].text);
    EXPECT_EQ(CLEANER_CAPTION, prompt.shown[0].title);
    EXPECT_EQ(UINT(MB_YESNO | MB_ICONWARNING), prompt.shown[0].type);
    EXPECT_TRUE(planted.Leftovers().empty());
    EXPECT_TRUE(fakes.system.restarts.empty());
    // Each report of the steps in their order, with their positions and
    // pauses, shown on the window's thread; then the end status, and after
    // No the cleared status and the bar at 0.
    std::vector<std::wstring> reports = ExpectedReports(INF_STEP_OWN_THREAD);
    reports.insert(reports.end(), {L"status " CLEANER_STATUS_DONE, L"status ", L"bar 0"});
    EXPECT_EQ(reports, dialog.reports.Events());
    EXPECT_EQ(std::vector<DWORD>(reports.size(), GetCurrentThreadId()), dialog.reports.Threads());
    EXPECT_EQ(ExpectedPlantedPauses(INF_STEP_OWN_THREAD), fakes.clock.Sleeps());
    // No: usable again, status cleared, bar at 0.
    EXPECT_TRUE(Enabled(window, IDC_CLEANER_START));
    EXPECT_TRUE(Enabled(window, IDCANCEL));
    EXPECT_TRUE(Enabled(window, IDC_CLEANER_LIST));
    EXPECT_EQ(L"", TextOf(GetDlgItem(window, IDC_CLEANER_STATUS)));
    EXPECT_EQ(0, SendMessageW(bar, PBM_GETPOS, 0, 0));
    EXPECT_EQ(0, dialog.m_nProgress);

    // Another removal on the cleaned computer, and Yes: the restart request.
    fakes.system.onRun = nullptr;
    prompt.answers = {IDYES};
    Start(window);
    ASSERT_TRUE(PumpUntil([&] { return !IsWindow(window); })) << "the window ends after the restart request";
    EXPECT_EQ(2u, prompt.shown.size());
    EXPECT_EQ(std::vector<UINT>{EWX_REBOOT}, fakes.system.restarts);
    EXPECT_TRUE(planted.Leftovers().empty());
    EXPECT_TRUE(planted.Damage().empty());
}

// While the worker is held inside step 1, another thread asks the window
// (and, in command-line mode, the progress window): it answers, and shows
// the step's status.
TEST_F(CleanerWindow, WindowsAnswerWhileTheRemovalRuns) {
    CPlantedDriver planted;
    std::wstring error;
    ASSERT_TRUE(planted.Plant(error)) << testing::PrintToString(error);
    for (const char* mode : {"window", "command line"}) {
        HeldStepProbe probe(fakes.system);
        prompt.shown.clear();
        if (mode[0] == 'w') {
            CCleanerDlg dialog(catalog, entry, prompt);
            HWND window = Open(dialog);
            ASSERT_NE(nullptr, window);
            Select(window, 0);
            ASSERT_TRUE(probe.Start([window] { return window; }));
            prompt.answers = {IDNO};
            Start(window);
            EXPECT_TRUE(PumpUntil([&] { return !prompt.shown.empty(); })) << "no final question";
            dialog.Destroy();
        } else {
            CCleanerProgressDlg progress;
            ASSERT_TRUE(probe.Start([&progress] { return progress.Handle(); }));
            prompt.answers = {0};
            CPrinterCatalog commandCatalog;
            CCatalogEntry commandEntry;
            EXPECT_EQ(1, RunCommandLineMode(kPlantedEntry, commandCatalog, commandEntry, progress, prompt));
        }
        probe.Join();
        EXPECT_NE(0u, probe.heldThread) << mode;
        EXPECT_NE(GetCurrentThreadId(), probe.heldThread) << mode << ": step 1 ran on the window's thread";
        EXPECT_TRUE(probe.answered) << mode << ": no answer while the worker was inside step 1";
        EXPECT_EQ(CLEANER_STATUS_PRINTERS, probe.status) << mode;
        EXPECT_EQ(1u, prompt.shown.size()) << mode;
    }
    EXPECT_TRUE(planted.Leftovers().empty());
}

// Closing is refused while a removal runs (the exit button is off). A window
// destroyed anyway (by its owner) gets none of the later reports and asks
// nothing; the removal still runs to its end.
TEST_F(CleanerWindow, ClosingIsRefusedDuringARemovalAndADestroyedWindowGetsNoMoreReports) {
    CPlantedDriver planted;
    std::wstring error;
    ASSERT_TRUE(planted.Plant(error)) << testing::PrintToString(error);
    base::CScopedHandle inside(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    base::CScopedHandle release(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    bool held = false;
    fakes.system.onRun = [&] {
        if (held) return;
        held = true;
        SetEvent(inside.Get());
        WaitForSingleObject(release.Get(), kStateBoundMs);
    };
    {
        RecordingCleanerDlg dialog(catalog, entry, prompt);
        HWND window = Open(dialog);
        ASSERT_NE(nullptr, window);
        Select(window, 0);
        Start(window);
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(inside.Get(), kStateBoundMs)) << "the worker never reached step 1";

        // Esc or the exit command, and the close box.
        SendMessageW(window, WM_COMMAND, IDCANCEL, 0);
        SendMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        PumpWaiting();
        EXPECT_TRUE(IsWindow(window)) << "closed while the removal runs";

        dialog.Destroy();
        ASSERT_FALSE(IsWindow(window));
        size_t shown = dialog.reports.Events().size();
        SetEvent(release.Get());
        dialog.m_worker.Join();
        PumpWaiting();  // whatever the worker posted would run now
        EXPECT_EQ(shown, dialog.reports.Events().size()) << testing::PrintToString(dialog.reports.Events());
        EXPECT_EQ(0, dialog.m_nProgress);
    }
    fakes.system.onRun = nullptr;
    EXPECT_TRUE(prompt.shown.empty()) << "a question after the window was gone";
    EXPECT_TRUE(fakes.system.restarts.empty());
    EXPECT_TRUE(planted.Leftovers().empty()) << "the removal stopped half way";
}

TEST_F(CleanerWindow, CommandLineModeRemovesAndRestarts) {
    CPlantedDriver planted;
    std::wstring error;
    ASSERT_TRUE(planted.Plant(error)) << testing::PrintToString(error);
    struct {
        int answer;
        size_t restarts;
    } cases[] = {{IDOK, 1}, {0, 0}};  // 0: the notice could not be shown
    for (const auto& c : cases) {
        RecordingProgressDlg progress;
        HWND seen = nullptr;
        DWORD removalThread = 0;
        fakes.system.onRun = [&] {
            seen = progress.Handle();
            removalThread = GetCurrentThreadId();
            EXPECT_TRUE(IsWindowVisible(seen));
            std::wstring caption;
            EXPECT_TRUE(TextWithin(seen, caption, kStateBoundMs));
            EXPECT_EQ(CLEANER_PROGRESS_CAPTION, caption);
            EXPECT_EQ(CLEANER_STATUS_PRINTERS,
                      WaitForText(GetDlgItem(seen, IDC_CLEANER_STATUS), CLEANER_STATUS_PRINTERS));
        };
        fakes.system.restarts.clear();
        prompt.shown.clear();
        prompt.answers = {c.answer};
        size_t pausesBefore = fakes.clock.Sleeps().size();
        CPrinterCatalog commandCatalog;
        CCatalogEntry commandEntry;
        EXPECT_EQ(1, RunCommandLineMode(kPlantedEntry, commandCatalog, commandEntry, progress, prompt));
        ASSERT_NE(nullptr, seen);
        EXPECT_NE(GetCurrentThreadId(), removalThread) << "the removal ran on the window's thread";
        EXPECT_FALSE(IsWindow(seen)) << "the progress window is gone at the end";
        ASSERT_EQ(1u, prompt.shown.size());
        EXPECT_EQ(CLEANER_FINAL_NOTICE, prompt.shown[0].text);
        EXPECT_EQ(CLEANER_PROGRESS_CAPTION, prompt.shown[0].title);
        EXPECT_EQ(UINT(MB_OK | MB_ICONWARNING), prompt.shown[0].type);
        EXPECT_EQ(c.restarts, fakes.system.restarts.size());
        EXPECT_TRUE(planted.Leftovers().empty());
        EXPECT_TRUE(planted.Damage().empty());
        // Step 6 in line: the bar goes from 45 to 80. Each report shown on
        // the window's thread, and every report shown before the end status.
        std::vector<std::wstring> reports = ExpectedReports(INF_STEP_IN_LINE);
        reports.push_back(L"status " CLEANER_STATUS_DONE);
        if (c.answer != IDOK) reports.insert(reports.end(), {L"status ", L"bar 0"});
        EXPECT_EQ(reports, progress.reports.Events());
        EXPECT_EQ(std::vector<DWORD>(reports.size(), GetCurrentThreadId()), progress.reports.Threads());
        std::vector<DWORD> pauses = fakes.clock.Sleeps();
        EXPECT_EQ(ExpectedPlantedPauses(INF_STEP_IN_LINE),
                  std::vector<DWORD>(pauses.begin() + static_cast<long>(pausesBefore), pauses.end()));
    }
}

TEST_F(CleanerWindow, CommandLineModeRemovesNothingForARefusedOrFaultyEntry) {
    CPlantedDriver planted;
    std::wstring error;
    ASSERT_TRUE(planted.Plant(error)) << testing::PrintToString(error);
    // Each refusal says why: the system the entry does not support, the name
    // the catalog does not list, the catalog that is not there.
    struct {
        const wchar_t* name;
        bool catalog;
        std::wstring message;  // empty: none
    } cases[] = {{kFaultyEntry, true, L""},
                 {kWin98Entry, true, CLEANER_OS_UNSUPPORTED},
                 {L"NOT LISTED", true, base::Format(CLEANER_NOT_LISTED_FMT, L"NOT LISTED")},
                 {kFaultyEntry, false, CLEANER_NO_CATALOG}};
    for (const auto& c : cases) {
        if (!c.catalog) {
            ASSERT_TRUE(DeleteFileW(m_ini.c_str()));
        }
        CCleanerProgressDlg progress;
        prompt.shown.clear();
        CPrinterCatalog commandCatalog;
        CCatalogEntry commandEntry;
        EXPECT_EQ(0, RunCommandLineMode(c.name, commandCatalog, commandEntry, progress, prompt));
        EXPECT_EQ(nullptr, progress.Handle());
        EXPECT_EQ(c.message.empty() ? 0u : 1u, prompt.shown.size()) << testing::PrintToString(std::wstring(c.name));
        if (!c.message.empty() && !prompt.shown.empty()) {
            EXPECT_EQ(c.message, prompt.shown[0].text);
            EXPECT_EQ(CLEANER_CAPTION, prompt.shown[0].title);
        }
        EXPECT_TRUE(fakes.system.started.empty());
        EXPECT_TRUE(planted.NotPlanted().empty()) << testing::PrintToString(std::wstring(c.name));
    }
}

TEST_F(CleanerWindow, CommandLineModeRemovesNothingOfAnEntryWithAHostileValue) {
    // The service's catalog with one value of the planted entry made to
    // reach outside what it names: the entry is faulty, nothing goes, the
    // planted files and keys and everything beside them stay.
    CPlantedDriver planted;
    std::wstring error;
    ASSERT_TRUE(planted.Plant(error)) << testing::PrintToString(error);
    const struct {
        const wchar_t* key;
        const wchar_t* value;
    } cases[] = {
        {L"PREFIX_NAME", L">"},         {L"PREFIX_NAME", L"<"},
        {L"PREFIX_NAME", L"\""},        {L"PREFIX_NAME", L"NUL"},
        {L"INF_FILE", L">.INF"},        {L"ICON_NAME", L">"},
        {L"FOLDER_NAME", L">"},         {L"FOLDER_NAME", L"퀸다 LP-1200\\.."},
        {L"UNINSTALL_KEY", L"..\\Run"}, {L"VID_PID", L"VID_2C5A&PID_1200, ..\\.."},
    };
    const std::wstring text = PlantedCatalogText();
    for (const auto& c : cases) {
        std::wstring what = std::wstring(c.key) + L"=" + c.value;
        size_t section = text.find(std::wstring(L"[") + kPlantedEntry + L"]");
        size_t at = text.find(L"\r\n" + std::wstring(c.key) + L"=", section);
        ASSERT_NE(std::wstring::npos, at) << testing::PrintToString(what);
        size_t end = text.find(L"\r\n", at + 2);
        std::wstring hostile = text.substr(0, at + 2) + what + text.substr(end);
        ASSERT_TRUE(WriteBytes(
            m_ini, std::string(reinterpret_cast<const char*>(hostile.data()), hostile.size() * sizeof(wchar_t))));
        CCleanerProgressDlg progress;
        prompt.shown.clear();
        CPrinterCatalog commandCatalog;
        CCatalogEntry commandEntry;
        EXPECT_EQ(0, RunCommandLineMode(kPlantedEntry, commandCatalog, commandEntry, progress, prompt))
            << testing::PrintToString(what);
        EXPECT_TRUE(prompt.shown.empty()) << testing::PrintToString(what);
        EXPECT_TRUE(fakes.system.started.empty()) << testing::PrintToString(what);
        EXPECT_EQ(std::vector<std::wstring>(), planted.NotPlanted()) << testing::PrintToString(what);
        EXPECT_EQ(std::vector<std::wstring>(), planted.Damage()) << testing::PrintToString(what);
    }
}
