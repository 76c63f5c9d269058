/*
 * Runs the base layer's text helpers, resource loading, windows, dialogs, wizard sheets, worker
 * threads and message loop against real Win32 objects. Small subclasses note which handlers ran
 * and what they saw, and each test compares those notes once the window or loop has ended. The
 * modal tests drive themselves: a message posted during initialisation or page activation ends the
 * loop, and without it the run would hang. The dialog and sheet tests select the test program as
 * resource module first, because their templates live there.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <vector>

#include "base/App.h"
#include "base/PropertySheet.h"
#include "base/Resources.h"
#include "base/Text.h"
#include "base/Window.h"
#include "base/Worker.h"
#include "test_resources.h"

TEST(Text, FormatAndTrim) {
    EXPECT_EQ(L"3.2.0 / 7", base::Format(L"%s / %d", L"3.2.0", 7));
    // The result has 5001 characters, so a formatter with a smaller fixed buffer would cut it or
    // fail.
    std::wstring big(5000, L'x');
    EXPECT_EQ(big + L"!", base::Format(L"%s!", big.c_str()));
    EXPECT_EQ(L"a b", base::Trim(L" \t a b \t "));
    EXPECT_EQ(L"", base::Trim(L"   "));
    EXPECT_EQ(L"", base::Trim(L""));
}

TEST(Text, CodePageRoundTrip) {
    // Code page 949 stores each of these syllables in two bytes, so three characters become six.
    std::string cp949 = base::ToCodePage(L"프린터", 949);
    EXPECT_EQ(std::string("\xC7\xC1\xB8\xB0\xC5\xCD"), cp949);
    EXPECT_EQ(L"프린터", base::FromCodePage(cp949, 949));
    EXPECT_EQ(L"", base::FromCodePage("", 949));
}

TEST(Resources, TextsLoadWholeOrEmpty) {
    base::SetResourceModule(nullptr);  // the test program itself
    EXPECT_EQ(L"short", base::LoadText(IDS_TEST_SHORT));
    EXPECT_EQ(L"프린터 진단 하기\n둘째 줄", base::LoadText(IDS_TEST_KOREAN));
    // 600 characters must come back whole; a loader with a 256-character buffer would return a
    // shortened text.
    EXPECT_EQ(std::wstring(600, L'가'), base::LoadText(IDS_TEST_LONG));
    EXPECT_EQ(L"", base::LoadText(12345));
    HMENU menu = base::LoadMenuRes(IDR_TEST_MENU);
    ASSERT_NE(nullptr, menu);
    // Counts the entries of the first popup, not those of the menu bar itself.
    EXPECT_EQ(1, GetMenuItemCount(GetSubMenu(menu, 0)));
    // The menu is attached to no window, so no window's destruction would free it.
    DestroyMenu(menu);
    EXPECT_EQ(nullptr, base::LoadMenuRes(999));
}

namespace {

// Logs just three message kinds, because the other messages Windows sends around creation and
// destruction would make an exact comparison of the list impossible.
class Recorder : public base::CWindow {
public:
    std::vector<UINT> seen;
    bool finalDestroy = false;

protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_CREATE || msg == WM_APP || msg == WM_DESTROY) seen.push_back(msg);
        // Skips the default handling, so the 42 that SendMessageW returns proves the override's
        // result reaches the sender.
        if (msg == WM_APP) return 42;
        return Default(msg, wParam, lParam);
    }
    void OnFinalDestroy() override { finalDestroy = true; }
};

}  // namespace

TEST(Window, DispatchesFromCreationToFinalDestroy) {
    // The parent window test further down registers the same name and also expects true, so a
    // repeated registration in one process has to count as success.
    ASSERT_TRUE(base::CWindow::RegisterClass(L"KT204 base test"));
    Recorder w;
    HWND hwnd = w.Create(L"KT204 base test", L"", WS_POPUP, 0, 0, 0, 10, 10, nullptr, nullptr);
    ASSERT_NE(nullptr, hwnd);
    EXPECT_EQ(&w, base::CWindow::FromHandle(hwnd));
    EXPECT_EQ(42, SendMessageW(hwnd, WM_APP, 0, 0));
    w.Destroy();
    EXPECT_EQ(nullptr, w.Handle());
    EXPECT_TRUE(w.finalDestroy);
    // WM_CREATE arrives while the window is still being created, so finding it in the list shows
    // the object was bound to its handle before Create returned.
    EXPECT_EQ((std::vector<UINT>{WM_CREATE, WM_APP, WM_DESTROY}), w.seen);
}

namespace {

class EditDialog : public base::CDialog {
public:
    EditDialog() : CDialog(IDD_TEST_DIALOG) {}
    std::wstring typed;
    bool inited = false;

protected:
    BOOL OnInitDialog() override {
        inited = true;
        // The text is set before the posted IDOK is handled, so OnOK reads it back from the live
        // control.
        SetItemText(IDC_TEST_EDIT, L"초기값");
        // Press OK once the dialog runs.
        PostMessageW(m_hWnd, WM_COMMAND, IDOK, 0);
        return TRUE;
    }
    void OnOK() override {
        // Holds 63 characters and the terminator. The copy is taken here because the control no
        // longer exists once DoModal has returned.
        wchar_t text[64] = {};
        GetDlgItemTextW(m_hWnd, IDC_TEST_EDIT, text, 64);
        typed = text;
        End(IDOK);
    }
};

}  // namespace

TEST(Dialog, ModalRunsToItsResult) {
    base::SetResourceModule(nullptr);
    EditDialog dialog;
    EXPECT_EQ(IDOK, dialog.DoModal(nullptr));
    EXPECT_TRUE(dialog.inited);
    EXPECT_EQ(L"초기값", dialog.typed);
    EXPECT_EQ(nullptr, dialog.Handle());
}

TEST(Dialog, ModelessLivesUntilDestroyed) {
    base::SetResourceModule(nullptr);
    base::CDialog dialog(IDD_TEST_DIALOG);
    HWND hwnd = dialog.CreateModeless(nullptr);
    ASSERT_NE(nullptr, hwnd);
    EXPECT_TRUE(IsWindow(hwnd));
    // Cancel ends a modeless dialog by destroying it.
    SendMessageW(hwnd, WM_COMMAND, IDCANCEL, 0);
    // SendMessageW returns after the handler has run, so the window must already be gone at this
    // point.
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(nullptr, dialog.Handle());
}

TEST(Dialog, MissingTemplateFails) {
    base::SetResourceModule(nullptr);
    base::CDialog dialog(4242);
    EXPECT_EQ(nullptr, dialog.CreateModeless(nullptr));
}

namespace {

class Page : public base::CPropertyPage {
public:
    // The log is held by reference and shared by both pages, which gives one common order of
    // events; it must outlive them.
    Page(UINT id, std::vector<std::wstring>& log) : CPropertyPage(id), m_log(log) {}

protected:
    BOOL OnSetActive() override {
        m_log.push_back(base::Format(L"active %u", m_templateId));
        // Wizard buttons of the sheet: Next on the first page, Finish on the last.
        PostMessageW(Sheet(), PSM_SETWIZBUTTONS, 0, m_templateId == IDD_TEST_PAGE1 ? PSWIZB_NEXT : PSWIZB_FINISH);
        // Posted rather than sent, so the press is handled after this activation has returned and
        // after the button state queued just before it.
        PostMessageW(Sheet(), PSM_PRESSBUTTON, m_templateId == IDD_TEST_PAGE1 ? PSBTN_NEXT : PSBTN_FINISH, 0);
        return TRUE;
    }
    LRESULT OnWizardNext() override {
        m_log.push_back(base::Format(L"next %u", m_templateId));
        // Zero lets the wizard move on to the next page; -1 would keep it on this one.
        return 0;
    }
    BOOL OnWizardFinish() override {
        m_log.push_back(base::Format(L"finish %u", m_templateId));
        return TRUE;
    }

private:
    std::vector<std::wstring>& m_log;
};

class Sheet : public base::CPropertySheet {
public:
    Sheet() : CPropertySheet(L"wizard") {}
    bool created = false;

protected:
    void OnSheetCreated() override { created = m_hWnd != nullptr; }
};

}  // namespace

TEST(WizardSheet, WalksItsPagesToFinish) {
    base::SetResourceModule(nullptr);
    std::vector<std::wstring> log;
    Page first(IDD_TEST_PAGE1, log), second(IDD_TEST_PAGE2, log);
    Sheet sheet;
    sheet.AddPage(&first);
    sheet.AddPage(&second);
    sheet.SetWizardMode();
    sheet.DoModal(nullptr);
    EXPECT_TRUE(sheet.created);
    // Page 101 becomes active and presses Next, which activates 102; that page presses Finish, and
    // DoModal returns.
    EXPECT_EQ((std::vector<std::wstring>{L"active 101", L"next 101", L"active 102", L"finish 102"}), log);
}

TEST(Worker, RunsOnceAndJoins) {
    std::atomic<int> runs{0};
    DWORD mainThread = GetCurrentThreadId();
    std::atomic<DWORD> workerThread{0};
    base::CWorkerThread worker;
    // The job captures locals by reference, which holds only because Join runs before they leave
    // scope.
    ASSERT_TRUE(worker.Start([&] {
        // Keeps the first job running long enough for the second Start below to meet a busy
        // worker.
        Sleep(50);
        workerThread = GetCurrentThreadId();
        ++runs;
    }));
    EXPECT_FALSE(worker.Start([] {})) << "one job at a time";
    EXPECT_TRUE(worker.Join());
    EXPECT_EQ(1, runs.load());
    EXPECT_NE(mainThread, workerThread.load());
    EXPECT_FALSE(worker.IsRunning());
    // A joined worker can be started again, and the count then goes from 1 to 2.
    ASSERT_TRUE(worker.Start([&] { ++runs; }));
    worker.Join();
    EXPECT_EQ(2, runs.load());
}

TEST(App, PumpStopsAtQuitAndKeepsIt) {
    PostQuitMessage(3);
    EXPECT_FALSE(base::PumpWaitingMessages());
    // The quit is posted again so that an outer loop ends too.
    EXPECT_EQ(3, base::RunMessageLoop());
}

TEST(Worker, DetachedJobOutlivesItsOwner) {
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    {
        base::CWorkerThread worker;
        // The handles are captured by value because the job goes on after the block with the
        // worker has ended.
        ASSERT_TRUE(worker.Start([release, done] {
            // The limit keeps a failed test from leaving the thread waiting forever.
            WaitForSingleObject(release, 10000);
            SetEvent(done);
        }));
        worker.Detach();
        EXPECT_FALSE(worker.IsRunning()) << "the owner no longer tracks it";
    }  // the owner is gone; the job still runs on its own copy
    // Signalled only after the worker object is destroyed, so the job is still waiting when its
    // owner goes.
    SetEvent(release);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(done, 10000));
    CloseHandle(release);
    CloseHandle(done);
}

namespace {

// Ends itself from its own queue and records what it saw meanwhile.
class SelfEndingDialog : public base::CDialog {
public:
    explicit SelfEndingDialog(HWND watched) : CDialog(IDD_TEST_DIALOG), m_watched(watched) {}
    // Both flags start as true, so the checks for false fail if the WM_APP handler never ran.
    bool wasVisible = true;
    bool watchedEnabled = true;

protected:
    BOOL OnInitDialog() override {
        // Posted so that the state is sampled from the running modal loop, not during
        // initialisation, when the dialog is not yet shown in either case.
        PostMessageW(m_hWnd, WM_APP, 0, 0);
        return TRUE;
    }
    INT_PTR DialogProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_APP) {
            wasVisible = IsWindowVisible(m_hWnd) != FALSE;
            watchedEnabled = IsWindowEnabled(m_watched) != FALSE;
            End(77);
            return TRUE;
        }
        return CDialog::DialogProc(msg, wParam, lParam);
    }

private:
    HWND m_watched;
};

}  // namespace

TEST(Dialog, OwnModalLoopKeepsAnInvisibleDialogOffScreenAndDisablesTheParent) {
    base::SetResourceModule(nullptr);
    ASSERT_TRUE(base::CWindow::RegisterClass(L"KT204 base test"));
    Recorder parent;
    ASSERT_NE(nullptr, parent.Create(L"KT204 base test", L"", WS_POPUP, 0, 0, 0, 10, 10, nullptr, nullptr));
    SelfEndingDialog hidden(parent.Handle());
    // The 77 passed to End comes back as the result; the second argument decides whether the
    // dialog is shown.
    EXPECT_EQ(77, hidden.RunModal(parent.Handle(), false));
    EXPECT_FALSE(hidden.wasVisible);
    EXPECT_FALSE(hidden.watchedEnabled) << "the parent is disabled while the dialog runs";
    EXPECT_TRUE(IsWindowEnabled(parent.Handle())) << "and enabled again afterwards";
    EXPECT_EQ(nullptr, hidden.Handle());

    SelfEndingDialog shown(parent.Handle());
    EXPECT_EQ(77, shown.RunModal(parent.Handle(), true));
    EXPECT_TRUE(shown.wasVisible);
}
