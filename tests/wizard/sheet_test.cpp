// The wizard sheet with its real windows: caption, buttons, the
// button-and-picture message, Escape, attention flashing. The sheet runs
// modally on the test's thread; a driver thread waits for it and talks to it
// the way a task does.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "base/Resources.h"
#include "core/ProgramSettings.h"
#include "lang/resource.h"
#include "wizard/KT204PropertySheet.h"

namespace {

constexpr DWORD kWaitMs = 30000;

class TestHost : public IWizardHost {
public:
    TestHost() {
        settings.m_strUserKey = L"ABCDEFGHIJKLMNO";
        settings.m_strProgramLng = L"KOR";
    }
    const CProgramSettings& WizardSettings() const override { return settings; }
    int WizardOsKind() const override { return 5; }
    int ServiceError(int) override { return 0; }
    int ServiceErrorText(int, std::wstring&) override { return 0; }
    int SendLogRecord(int, const std::wstring&, const std::wstring&, int) override { return 1; }
    void WriteLocalLine(const std::wstring&) override {}
    CProgramSettings settings;
};

// A sheet whose tasks do nothing: the tests post the states themselves.
class QuietSheet : public CKT204PropertySheet {
public:
    explicit QuietSheet(int mode) : CKT204PropertySheet(IDS_PRODUCT_NAME, mode, nullptr, 0) {}
    void RunTask() override { ++tasks; }
    std::atomic<int> tasks{0};
};

// Runs on the sheet's thread and returns the value.
template <typename F>
int OnUi(CKT204PropertySheet& sheet, F f) {
    return sheet.View().RunOnUi([&] { return static_cast<int>(f()); }, -12345);
}

// Runs the sheet modally here while the driver runs on its own thread; the
// driver ends the sheet when it is done (or the sheet ends by itself).
INT_PTR RunWithDriver(QuietSheet& sheet, const std::function<void()>& driver) {
    TestHost* host = new TestHost;
    sheet.m_pFrame = host;
    std::thread thread([&] {
        for (DWORD waited = 0; !sheet.Handle() && waited < kWaitMs; waited += 20) Sleep(20);
        if (!sheet.Handle()) {
            ADD_FAILURE() << "the wizard window did not appear";
            return;
        }
        // Runs once the sheet's loop runs, that is once the sheet is made.
        OnUi(sheet, [] { return 0; });
        driver();
        // Close it whatever the driver left.
        HWND hwnd = sheet.Handle();
        if (hwnd) PostMessageW(hwnd, WM_WIZARD_STATE, WS_BTN_CLOSE, 0);
    });
    INT_PTR result = sheet.DoModal();
    thread.join();
    delete host;
    return result;
}

bool WaitFor(const std::function<bool()>& done) {
    for (DWORD waited = 0; waited < kWaitMs; waited += 20) {
        if (done()) return true;
        Sleep(20);
    }
    return done();
}

bool Visible(HWND item) { return item && (GetWindowLongW(item, GWL_STYLE) & WS_VISIBLE) != 0; }
bool Enabled(HWND item) { return item && IsWindowEnabled(item); }

std::wstring Text(HWND hwnd) {
    wchar_t buffer[512] = {};
    GetWindowTextW(hwnd, buffer, 512);
    return buffer;
}

}  // namespace

TEST(WizardSheet, CaptionButtonsAndTheCableGuideFirst) {
    QuietSheet sheet(WIZARD_DIAGNOSIS);
    RunWithDriver(sheet, [&] {
        HWND hwnd = sheet.Handle();
        EXPECT_EQ(base::LoadText(IDS_WIZARD_CAPTION_PREFIX) + L"ABC  DEF  GHI  JKL  MNO)", Text(hwnd));
        EXPECT_EQ(L"퀸다프린터204 (사용자 번호 : ABC  DEF  GHI  JKL  MNO)", Text(hwnd));
        EXPECT_EQ(L"다음(&N) >", Text(GetDlgItem(hwnd, WIZBTN_NEXT)));
        EXPECT_EQ(L"< 뒤로(&B)", Text(GetDlgItem(hwnd, WIZBTN_BACK)));
        EXPECT_EQ(L"취소", Text(GetDlgItem(hwnd, WIZBTN_CANCEL)));
        EXPECT_EQ(L"마침", Text(GetDlgItem(hwnd, WIZBTN_FINISH)));
        EXPECT_NE(0, GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_APPWINDOW);
        EXPECT_EQ(1, OnUi(sheet,
                          [&] {
                              HMENU menu = GetSystemMenu(hwnd, FALSE);
                              return menu && GetMenuState(menu, SC_CLOSE, MF_BYCOMMAND) != static_cast<UINT>(-1);
                          }))
            << "the system menu keeps its Close item (it cancels as the Cancel button does)";
        // The cable guide: Back and Finish hidden, Next and Cancel usable,
        // the diagnosis introduction shown.
        EXPECT_FALSE(Visible(GetDlgItem(hwnd, WIZBTN_BACK)));
        EXPECT_FALSE(Visible(GetDlgItem(hwnd, WIZBTN_FINISH)));
        EXPECT_TRUE(Visible(GetDlgItem(hwnd, WIZBTN_NEXT)) && Enabled(GetDlgItem(hwnd, WIZBTN_NEXT)));
        EXPECT_TRUE(Visible(GetDlgItem(hwnd, WIZBTN_CANCEL)) && Enabled(GetDlgItem(hwnd, WIZBTN_CANCEL)));
        HWND page = sheet.Page(PAGE_CABLE_GUIDE).Handle();
        ASSERT_NE(nullptr, page);
        EXPECT_TRUE(Visible(GetDlgItem(page, IDC_CABLE_INTRO_DIAG)));
        EXPECT_FALSE(Visible(GetDlgItem(page, IDC_CABLE_INTRO_UPDATE)));
        EXPECT_EQ(base::LoadText(IDS_CABLE_INTRO_DIAG), Text(GetDlgItem(page, IDC_CABLE_INTRO_DIAG)));
        EXPECT_EQ(0, sheet.tasks.load()) << "the cable guide runs no task";
    });
}

TEST(WizardSheet, TheResumeModesOpenOnTheReinstallPage) {
    for (int mode : {WIZARD_RESUME_DRIVER_INSTALL, WIZARD_RESUME_SCAN_INSTALL}) {
        SCOPED_TRACE(mode);
        QuietSheet sheet(mode);
        RunWithDriver(sheet, [&] {
            EXPECT_EQ(nullptr, sheet.Page(PAGE_CABLE_GUIDE).Handle()) << "the cable guide is never made";
            EXPECT_NE(nullptr, sheet.Page(PAGE_REINSTALL).Handle());
            EXPECT_TRUE(WaitFor([&] { return sheet.tasks.load() == 1; })) << "the reinstall page started its task";
        });
        EXPECT_EQ(mode == WIZARD_RESUME_DRIVER_INSTALL ? TASK_RESUME_DRIVER_INSTALL : TASK_RESUME_SCAN_INSTALL,
                  sheet.m_nTask);
    }
}

namespace {

// The keys of Escape, as the keyboard sends them to the focused control.
void PostEscape(HWND target) {
    PostMessageW(target, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
    PostMessageW(target, WM_KEYUP, VK_ESCAPE, 0xC0010001);
}

bool IsCurrent(CKT204PropertySheet& sheet, int page) {
    return OnUi(sheet, [&] { return PropSheet_GetCurrentPageHwnd(sheet.Handle()) == sheet.Page(page).Handle(); }) ==
           1;
}

// Presses a button of the sheet and returns once the sheet has handled the
// press and whatever it queued for itself on the way.
void Press(CKT204PropertySheet& sheet, int button) {
    OnUi(sheet, [&] { return SendMessageW(sheet.Handle(), PSM_PRESSBUTTON, button, 0); });
    OnUi(sheet, [] { return 0; });
    OnUi(sheet, [] { return 0; });
}

}  // namespace

// Escape and the Close command are the Cancel button's: they leave the
// wizard while Cancel could be pressed, and do nothing while a task keeps
// it disabled.
TEST(WizardSheet, EscapeAndCloseCancelOnlyWhileCancelCanBePressed) {
    struct Case {
        const char* name;
        bool escape;  // else the Close command
    };
    for (const Case& c : {Case{"Escape", true}, Case{"Close", false}}) {
        SCOPED_TRACE(c.name);
        QuietSheet sheet(WIZARD_DIAGNOSIS);
        std::atomic<bool> closed{false};
        INT_PTR result = RunWithDriver(sheet, [&] {
            HWND hwnd = sheet.Handle();
            auto leave = [&] {
                if (c.escape)
                    PostEscape(GetFocus() ? GetFocus() : GetDlgItem(hwnd, WIZBTN_NEXT));
                else
                    PostMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
            };
            // The search page while its task runs: Cancel is disabled.
            Press(sheet, PSBTN_NEXT);
            ASSERT_TRUE(IsCurrent(sheet, PAGE_SEARCH));
            ASSERT_FALSE(Enabled(GetDlgItem(hwnd, WIZBTN_CANCEL)));
            leave();
            // Queued behind it: the sheet must still be there to run it.
            EXPECT_TRUE(IsCurrent(sheet, PAGE_SEARCH)) << "left the wizard while its task ran";
            // The task has ended and lets the user go on or cancel.
            OnUi(sheet, [&] { return SendMessageW(hwnd, WM_WIZARD_STATE, WS_BTN_NONE, 0); });
            ASSERT_TRUE(Enabled(GetDlgItem(hwnd, WIZBTN_CANCEL)));
            leave();
            closed = WaitFor([&] { return !IsWindow(hwnd); });
        });
        EXPECT_TRUE(closed.load()) << "did not leave the wizard once Cancel could be pressed";
        EXPECT_EQ(IDCANCEL, result);
        EXPECT_EQ(END_NOTHING, sheet.m_nEndAction);
    }
}

TEST(WizardSheet, EscapeOnTheCableGuideCancelsAndNextGoesToTheSearch) {
    {
        QuietSheet sheet(WIZARD_DIAGNOSIS);
        INT_PTR result = RunWithDriver(sheet, [&] {
            Press(sheet, PSBTN_NEXT);
            EXPECT_TRUE(IsCurrent(sheet, PAGE_SEARCH));
            EXPECT_EQ(TASK_SEARCH_PRINTERS, sheet.m_nTask);
        });
        EXPECT_EQ(IDOK, result) << "closed by the posted state";
    }
    QuietSheet sheet(WIZARD_DIAGNOSIS);
    INT_PTR result = RunWithDriver(sheet, [&] {
        HWND hwnd = sheet.Handle();
        PostEscape(GetDlgItem(hwnd, WIZBTN_NEXT));
        EXPECT_TRUE(WaitFor([&] { return !IsWindow(hwnd); })) << "Escape left the cable guide open";
    });
    EXPECT_EQ(IDCANCEL, result);
}

// The driver-install page (reached from the driver-update page with the
// manual installation's guide) has no Back: the page before it in order, the
// reinstall page, starts nothing outside the resume modes and would leave
// every button disabled.
TEST(WizardSheet, TheDriverInstallPageOffersNoWayBack) {
    for (int mode : {WIZARD_DIAGNOSIS, WIZARD_DRIVER_UPDATE}) {
        SCOPED_TRACE(mode);
        QuietSheet sheet(mode);
        INT_PTR result = RunWithDriver(sheet, [&] {
            HWND hwnd = sheet.Handle();
            HWND back = GetDlgItem(hwnd, WIZBTN_BACK);
            OnUi(sheet, [&] { return PropSheet_SetCurSel(hwnd, nullptr, PAGE_DRIVER_UPDATE); });
            ASSERT_TRUE(IsCurrent(sheet, PAGE_DRIVER_UPDATE));
            // The update task prepared the manual installation: Next leads on.
            sheet.m_nFailureGuide = 7;
            OnUi(sheet, [&] { return SendMessageW(hwnd, WM_WIZARD_STATE, WS_BTN_NONE, WS_PAGE_GUIDE); });
            Press(sheet, PSBTN_NEXT);
            ASSERT_TRUE(IsCurrent(sheet, PAGE_DRIVER_INSTALL));
            EXPECT_EQ(TASK_MANUAL_INSTALL, sheet.m_nTask);
            EXPECT_FALSE(Visible(back)) << "Back at the install page's activation";
            // The manual installation's steps post Back shown and enabled.
            for (WPARAM buttons : {WPARAM(WS_BTN_NONE), WPARAM(WS_BTN_BACK_DISABLED),
                                   WPARAM(WS_BTN_FINISH | WS_BTN_CANCEL_DISABLED)}) {
                OnUi(sheet, [&] { return SendMessageW(hwnd, WM_WIZARD_STATE, buttons, WS_PAGE_GUIDE); });
                EXPECT_FALSE(Visible(back)) << "Back after the state " << buttons;
                EXPECT_FALSE(Enabled(back)) << "Back after the state " << buttons;
            }
            // A Back pressed anyway stays on the page.
            Press(sheet, PSBTN_BACK);
            EXPECT_TRUE(IsCurrent(sheet, PAGE_DRIVER_INSTALL)) << "Back left the install page";
            // With Cancel usable, Escape gets the user out.
            OnUi(sheet, [&] { return SendMessageW(hwnd, WM_WIZARD_STATE, WS_BTN_NONE, WS_PAGE_GUIDE); });
            PostEscape(GetDlgItem(hwnd, WIZBTN_NEXT));
            EXPECT_TRUE(WaitFor([&] { return !IsWindow(hwnd); })) << "Escape did not leave the install page";
        });
        EXPECT_EQ(IDCANCEL, result);
        EXPECT_EQ(END_NOTHING, sheet.m_nEndAction);
    }
}

// The driver-update page's choice and scan-driver flags are one visit's:
// a later visit neither reads restart choices it did not show nor installs
// the scan driver again.
TEST(WizardSheet, ANewVisitOfTheUpdatePageStartsWithItsFlagsCleared) {
    QuietSheet sheet(WIZARD_DIAGNOSIS);
    RunWithDriver(sheet, [&] {
        HWND hwnd = sheet.Handle();
        // A visit for the scan driver that ended with the restart choices.
        sheet.m_pPageDriverUpdate->m_bScanDriver = 1;
        OnUi(sheet, [&] { return PropSheet_SetCurSel(hwnd, nullptr, PAGE_DRIVER_UPDATE); });
        EXPECT_EQ(TASK_INSTALL_SCAN_DRIVER, sheet.m_nTask);
        OnUi(sheet, [&] {
            sheet.m_pPageDriverUpdate->ShowChoices();
            return 0;
        });
        EXPECT_TRUE(sheet.m_pPageDriverUpdate->ChoicesShown());
        // Back on the search, and the update page again (a reinstallation).
        OnUi(sheet, [&] { return PropSheet_SetCurSel(hwnd, nullptr, PAGE_SEARCH); });
        OnUi(sheet, [&] { return PropSheet_SetCurSel(hwnd, nullptr, PAGE_DRIVER_UPDATE); });
        EXPECT_EQ(TASK_UPDATE_DRIVER, sheet.m_nTask) << "the second visit ran the scan installation again";
        EXPECT_FALSE(sheet.m_pPageDriverUpdate->ChoicesShown());
        // Its task ends with Finish and no choice shown.
        OnUi(sheet, [&] { return SendMessageW(hwnd, WM_WIZARD_STATE, WS_BTN_FINISH | WS_BTN_CANCEL_DISABLED, 0); });
        PostMessageW(hwnd, PSM_PRESSBUTTON, PSBTN_FINISH, 0);
        EXPECT_TRUE(WaitFor([&] { return !IsWindow(hwnd); }));
    });
    EXPECT_EQ(END_NOTHING, sheet.m_nEndAction) << "Finish read radio buttons that this visit never showed";
}

TEST(WizardSheet, TheWizardOpensInTheMiddleOfTheScreen) {
    QuietSheet sheet(WIZARD_DIAGNOSIS);
    RunWithDriver(sheet, [&] {
        RECT work = {}, rc = {};
        ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
        ASSERT_TRUE(GetWindowRect(sheet.Handle(), &rc));
        EXPECT_NEAR((work.left + work.right) / 2, (rc.left + rc.right) / 2, 1)
            << "sheet at " << rc.left << "," << rc.top << " on a work area " << work.right << "x" << work.bottom;
        EXPECT_NEAR((work.top + work.bottom) / 2, (rc.top + rc.bottom) / 2, 1)
            << "sheet at " << rc.left << "," << rc.top << " on a work area " << work.right << "x" << work.bottom;
    });
}

namespace {

struct Seen {
    int page;  // -1: the sheet's buttons
    int id;
    bool visible;
    bool enabled;  // checked only for the sheet's buttons
};

struct StateRow {
    const char* name;
    WPARAM buttons;
    LPARAM pages;
    std::vector<Seen> seen;
};

}  // namespace

// Each row posts one state to a sheet whose every page has been shown once
// and reads the controls back.
TEST(WizardSheet, TheStateMessageSetsButtonsAndPictures) {
    const std::vector<StateRow> rows = {
        {"all clear",
         WS_BTN_NONE,
         0,
         {{-1, WIZBTN_FINISH, false, false},
          {-1, WIZBTN_NEXT, true, true},
          {-1, WIZBTN_BACK, true, true},
          {-1, WIZBTN_CANCEL, true, true},
          {PAGE_SEARCH, IDC_PAGE_GUIDE, false, false},
          {PAGE_SEARCH, IDC_SEARCH_LIST, false, false},
          {PAGE_DIAGNOSIS, IDC_PIC_FAILURE, false, false},
          {PAGE_DRIVER_UPDATE, IDC_PIC_DOWNLOAD, false, false},
          {PAGE_DIAGNOSIS, IDC_PIC_TROUBLE, false, false}}},
        {"finish only, guide",
         WS_BTN_FINISH | WS_BTN_CANCEL_DISABLED,
         WS_PAGE_GUIDE,
         // Next is hidden; only bit 0x80 disables it.
         {{-1, WIZBTN_FINISH, true, true},
          {-1, WIZBTN_NEXT, false, true},
          {-1, WIZBTN_CANCEL, true, false},
          {PAGE_SEARCH, IDC_PAGE_GUIDE, true, false},
          {PAGE_DRIVER_INSTALL, IDC_PAGE_GUIDE, true, false}}},
        {"back hidden, next disabled, cancel hidden",
         WS_BTN_BACK_HIDDEN | WS_BTN_BACK_DISABLED | WS_BTN_NEXT_DISABLED | WS_BTN_CANCEL_HIDDEN,
         0,
         {{-1, WIZBTN_BACK, false, false}, {-1, WIZBTN_NEXT, true, false}, {-1, WIZBTN_CANCEL, false, true}}},
        {"search list",
         WS_BTN_NONE,
         WS_PAGE_SEARCH_LIST,
         {{PAGE_SEARCH, IDC_SEARCH_LIST, true, false}, {PAGE_SEARCH, IDC_SEARCH_NOTE, true, false}}},
        {"search list gone again", WS_BTN_NONE, 0, {{PAGE_SEARCH, IDC_SEARCH_NOTE, false, false}}},
        {"failure with steps hidden",
         WS_BTN_NONE,
         WS_PAGE_FAILURE | WS_PAGE_STEPS_HIDDEN | WS_PAGE_GUIDE,
         {{PAGE_DIAGNOSIS, IDC_PIC_FAILURE, true, false},
          {PAGE_DIAGNOSIS, IDC_PIC_DIAGNOSING, false, false},
          {PAGE_DIAGNOSIS, IDC_STEP_TEXT_CONNECTION, false, false},
          {PAGE_DIAGNOSIS, IDC_STEP_TEXT_TEST_PRINT, false, false},
          {PAGE_DRIVER_UPDATE, IDC_PIC_FAILURE, true, false},
          {PAGE_DRIVER_UPDATE, IDC_PIC_DOWNLOAD, false, false},
          {PAGE_REINSTALL, IDC_PIC_UPDATE, false, false},
          {PAGE_DRIVER_INSTALL, IDC_PIC_FAILURE, true, false}}},
        {"success",
         WS_BTN_FINISH,
         WS_PAGE_SUCCESS | WS_PAGE_LOG_COUNT,
         {{PAGE_DIAGNOSIS, IDC_PIC_SUCCESS, true, false},
          {PAGE_DIAGNOSIS, IDC_PIC_DIAGNOSING, false, false},
          {PAGE_DRIVER_UPDATE, IDC_PIC_SUCCESS, true, false},
          {PAGE_DRIVER_INSTALL, IDC_PIC_FAILURE, false, false}}},
        {"download",
         WS_BTN_NONE,
         WS_PAGE_DOWNLOAD,
         {{PAGE_DRIVER_UPDATE, IDC_PIC_DOWNLOAD, true, false},
          {PAGE_REINSTALL, IDC_PIC_DOWNLOAD, true, false},
          {PAGE_DRIVER_INSTALL, IDC_PIC_DOWNLOAD, true, false},
          {PAGE_DIAGNOSIS, IDC_PIC_TROUBLE, false, false},
          {PAGE_DIAGNOSIS, IDC_PIC_SUCCESS, false, false}}},
        {"trouble and the failure-guide button",
         WS_BTN_NONE,
         WS_PAGE_TROUBLE | WS_PAGE_FAILURE_GUIDE_BUTTON,
         {{PAGE_DIAGNOSIS, IDC_PIC_TROUBLE, true, false},
          {PAGE_DIAGNOSIS, IDC_PIC_DIAGNOSING, false, false},
          {PAGE_DRIVER_INSTALL, IDC_PIC_TROUBLE, true, false},
          {PAGE_DRIVER_INSTALL, IDC_BTN_FAILURE_GUIDE, true, false}}},
    };

    QuietSheet sheet(WIZARD_DIAGNOSIS);
    RunWithDriver(sheet, [&] {
        HWND hwnd = sheet.Handle();
        // Every page gets its window.
        for (int page = PAGE_SEARCH; page < PAGE_COUNT; ++page)
            OnUi(sheet, [&] { return PropSheet_SetCurSel(hwnd, nullptr, page); });
        // The rows are read on a page with a way back (the install page has none).
        OnUi(sheet, [&] { return PropSheet_SetCurSel(hwnd, nullptr, PAGE_SEARCH); });
        for (const StateRow& row : rows) {
            SCOPED_TRACE(row.name);
            // The diagnosis page's success picture is shown first so that a
            // row without the log-count bit shows it hidden again.
            OnUi(sheet, [&] {
                sheet.Page(PAGE_DIAGNOSIS).ShowItem(IDC_PIC_SUCCESS, true);
                return SendMessageW(hwnd, WM_WIZARD_STATE, row.buttons, row.pages);
            });
            for (const Seen& seen : row.seen) {
                SCOPED_TRACE(testing::Message() << "page " << seen.page << " control " << seen.id);
                HWND item =
                    seen.page < 0 ? GetDlgItem(hwnd, seen.id) : GetDlgItem(sheet.Page(seen.page).Handle(), seen.id);
                ASSERT_NE(nullptr, item);
                EXPECT_EQ(seen.visible, Visible(item));
                if (seen.page < 0) {
                    EXPECT_EQ(seen.enabled, Enabled(item));
                }
            }
            if (row.pages & WS_PAGE_SEARCH_LIST) {
                EXPECT_EQ(base::LoadText(IDS_SEARCH_NOTE_DIAG),
                          Text(GetDlgItem(sheet.Page(PAGE_SEARCH).Handle(), IDC_SEARCH_NOTE)));
            }
            if (!(row.pages & WS_PAGE_LOG_COUNT) && !(row.pages & WS_PAGE_SUCCESS)) {
                EXPECT_FALSE(Visible(GetDlgItem(sheet.Page(PAGE_DIAGNOSIS).Handle(), IDC_PIC_SUCCESS)));
            }
        }
    });
}

TEST(WizardSheet, CloseBitEndsTheSheetWhateverElseIsSet) {
    QuietSheet sheet(WIZARD_DIAGNOSIS);
    std::atomic<bool> ended{false};
    INT_PTR result = RunWithDriver(sheet, [&] {
        HWND hwnd = sheet.Handle();
        PostMessageW(hwnd, WM_WIZARD_STATE, WS_BTN_CLOSE | WS_BTN_FINISH | WS_BTN_CANCEL_HIDDEN, WS_PAGE_SUCCESS);
        for (DWORD waited = 0; IsWindow(hwnd) && waited < kWaitMs; waited += 20) Sleep(20);
        ended = !IsWindow(hwnd);
    });
    EXPECT_TRUE(ended.load());
    EXPECT_EQ(IDOK, result);
}

TEST(WizardSheet, LogCountStepsAndIsStored) {
    QuietSheet sheet(WIZARD_DIAGNOSIS);
    RunWithDriver(sheet, [&] {
        int before = OnUi(sheet, [&] { return sheet.m_nLogCount; });
        OnUi(sheet, [&] { return SendMessageW(sheet.Handle(), WM_WIZARD_STATE, WS_BTN_NONE, WS_PAGE_LOG_COUNT); });
        EXPECT_EQ(before + 1, OnUi(sheet, [&] { return sheet.m_nLogCount; }));
        DWORD stored = 0;
        EXPECT_TRUE(sheet.m_registry.ReadNumber(L"LogCount", stored));
        EXPECT_EQ(static_cast<DWORD>(before + 1), stored);
    });
}

// Five counted ticks and the one that stops the timer; a click stops it early.
TEST(WizardSheet, AttentionFlashingCountsItsTicksAndStopsOnAClick) {
    QuietSheet sheet(WIZARD_DIAGNOSIS);
    RunWithDriver(sheet, [&] {
        EXPECT_EQ(1, OnUi(sheet, [&] {
                      sheet.FlashForAttention();
                      return sheet.m_nFlashTimer == CKT204PropertySheet::kFlashTimerId && sheet.m_nFlashCount == 5;
                  }));
        bool stopped = false;
        for (DWORD waited = 0; !stopped && waited < kWaitMs; waited += 50) {
            stopped = OnUi(sheet, [&] { return sheet.m_nFlashTimer == 0; }) == 1;
            if (!stopped) Sleep(50);
        }
        ASSERT_TRUE(stopped) << "the timer stops by itself";
        EXPECT_EQ(-1, OnUi(sheet, [&] { return sheet.m_nFlashCount; })) << "six ticks: 5..0 and the stopping one";

        OnUi(sheet, [&] {
            sheet.FlashForAttention();
            return SendMessageW(sheet.Handle(), WM_LBUTTONDOWN, 0, MAKELPARAM(5, 5));
        });
        EXPECT_EQ(1, OnUi(sheet, [&] { return sheet.m_nFlashTimer == 0 && sheet.m_nFlashCount > 0; }))
            << "a click stops the flashing";
    });
}

namespace {

// A task that is still running when the sheet closes, and then tries to
// reach it.
class LateTaskSheet : public QuietSheet {
public:
    LateTaskSheet() : QuietSheet(WIZARD_DIAGNOSIS) {}
    void RunTask() override {
        if (m_nTask != TASK_SEARCH_PRINTERS) return;
        SetEvent(started);
        WaitForSingleObject(release, kWaitMs);
        View().SetItemText(PAGE_SEARCH, IDC_PAGE_TITLE, L"late");
        View().PostState(WS_BTN_NONE, WS_PAGE_GUIDE);
        answer = View().Message(L"late question", MB_YESNO, IDNO);
        finished = true;
    }
    HANDLE started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<int> answer{0};
    std::atomic<bool> finished{false};
};

}  // namespace

// The sheet waits for its task when it closes; what the task then asks of
// the window is dropped and its question gets the default answer.
TEST(WizardSheet, ClosingWhileATaskRunsWaitsForItAndDropsItsCalls) {
    LateTaskSheet sheet;
    RunWithDriver(sheet, [&] {
        HWND hwnd = sheet.Handle();
        PostMessageW(hwnd, PSM_PRESSBUTTON, PSBTN_NEXT, 0);
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(sheet.started, kWaitMs));
        PostMessageW(hwnd, WM_WIZARD_STATE, WS_BTN_CLOSE, 0);
        EXPECT_TRUE(WaitFor([&] { return !IsWindow(hwnd); }));
        EXPECT_FALSE(sheet.finished.load()) << "the task still runs after the window has gone";
        SetEvent(sheet.release);
    });
    EXPECT_TRUE(sheet.finished.load()) << "the modal run returned only after the task ended";
    EXPECT_EQ(IDNO, sheet.answer.load());
    CloseHandle(sheet.started);
    CloseHandle(sheet.release);
}

namespace {

// A search that ends by moving to the diagnosis page, whose own task then
// starts: the page change waits for the search's thread to end.
class MovingSheet : public QuietSheet {
public:
    MovingSheet() : QuietSheet(WIZARD_DIAGNOSIS) {}
    void RunTask() override {
        if (m_nTask == TASK_SEARCH_PRINTERS) {
            View().SetItemText(PAGE_SEARCH, IDC_PAGE_TITLE, L"searched");
            View().SetActivePage(PAGE_DIAGNOSIS);
            View().SetItemText(PAGE_SEARCH, IDC_PAGE_STATUS, L"after the move");
        } else if (m_nTask == TASK_DIAGNOSE) {
            diagnosed = true;
        }
    }
    std::atomic<bool> diagnosed{false};
};

}  // namespace

TEST(WizardSheet, ATaskThatMovesToAnotherPageLetsThatPagesTaskStart) {
    MovingSheet sheet;
    RunWithDriver(sheet, [&] {
        PostMessageW(sheet.Handle(), PSM_PRESSBUTTON, PSBTN_NEXT, 0);
        EXPECT_TRUE(WaitFor([&] { return sheet.diagnosed.load(); })) << "the diagnosis task never started";
        EXPECT_EQ(1, OnUi(sheet, [&] {
                      return PropSheet_GetCurrentPageHwnd(sheet.Handle()) == sheet.Page(PAGE_DIAGNOSIS).Handle();
                  }));
        EXPECT_EQ(L"searched", Text(GetDlgItem(sheet.Page(PAGE_SEARCH).Handle(), IDC_PAGE_TITLE)));
    });
}
