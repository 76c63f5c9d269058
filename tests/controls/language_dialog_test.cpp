// The driver language dialog, run modally on this thread and driven from a
// second one the way a user would: read its texts, press its buttons.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "controls/DriverLanguageDialog.h"
#include "lang/resource.h"
#include "tests/common/TestProcess.h"
#include "tests/shell/FakePrompt.h"

namespace {

// The position matters: the index of the chosen entry is the dialog's answer, so English stands
// for 1.
const std::vector<std::wstring> kEntries = {L"한국어  [ 버전 : 3.2.0.1 ]", L"English  [ 버전 : 3.2.0.0 ]",
                                            L"日本語  [ 버전 : 3.1.9.8 ]"};

std::wstring ItemText(HWND dialog, int id) {
    wchar_t text[1024] = {};
    GetDlgItemTextW(dialog, id, text, 1024);
    return text;
}

HWND FindDialogOf(DWORD thread) {
    HWND found = nullptr;
    EnumThreadWindows(
        thread,
        [](HWND hwnd, LPARAM param) {
            wchar_t className[32] = {};
            GetClassNameW(hwnd, className, 32);
            // #32770 is the window class of system dialogs. Invisible ones are passed over, so a
            // dialog still being set up is not read too early. TRUE goes on to the next window,
            // FALSE ends the search.
            if (std::wstring(className) != L"#32770" || !IsWindowVisible(hwnd)) return TRUE;
            *reinterpret_cast<HWND*>(param) = hwnd;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// What the driving thread saw; checked on the test's thread afterwards.
struct Seen {
    // Stays false when no dialog showed up in time; tests assert it first, as the other fields are
    // then empty.
    bool found = false;
    std::wstring caption, text, ok, cancel;
    std::vector<std::wstring> lines;
    bool openAfterEmptyOk = false;
};

// Runs the dialog on this thread while `drive` works it from another one;
// whatever happens, the dialog is cancelled at the end so the run returns.
int RunDriven(CDriverLanguageDialog& dialog, const std::wstring& driver, int mode,
              const std::function<void(HWND, Seen&)>& drive, Seen& seen) {
    // Taken here because the same call inside the lambda would name the driving thread, which has
    // no dialog.
    DWORD uiThread = GetCurrentThreadId();
    std::thread driver_thread([&] {
        HWND hwnd = nullptr;
        // The dialog opens only when Run is reached below, so the thread looks for it every 20 ms,
        // for about 30 seconds.
        for (int waited = 0; waited < 30000 && !hwnd; waited += 20) {
            hwnd = FindDialogOf(uiThread);
            if (!hwnd) Sleep(20);
        }
        if (!hwnd) return;
        seen.found = true;
        wchar_t caption[256] = {};
        GetWindowTextW(hwnd, caption, 256);
        seen.caption = caption;
        seen.text = ItemText(hwnd, IDC_LANG_TEXT);
        seen.ok = ItemText(hwnd, IDOK);
        seen.cancel = ItemText(hwnd, IDCANCEL);
        HWND list = GetDlgItem(hwnd, IDC_LANG_LIST);
        LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            wchar_t line[256] = {};
            // The list belongs to the other thread, but both share one process, so a pointer to
            // this buffer is valid there.
            SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(line));
            seen.lines.push_back(line);
        }
        drive(hwnd, seen);
        // Skipped when drive has already closed the dialog. Posting does not wait for an answer,
        // so this thread can finish while the dialog closes.
        if (IsWindow(hwnd)) PostMessageW(hwnd, WM_COMMAND, IDCANCEL, 0);
    });
    // Blocks in the dialog's modal loop, which also serves the messages that the driving thread
    // sends.
    int result = dialog.Run(nullptr, driver, mode, kEntries);
    // The thread writes to seen and uses locals of this call by reference, so it must end before
    // they are read or go away.
    driver_thread.join();
    return result;
}

void Press(HWND dialog, int id) {
    // The message a button sends its dialog when clicked. The call returns after the dialog has
    // handled it, so the next step sees the result.
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

}  // namespace

TEST(DriverLanguageDialog, ShowsTheTextOfItsModeAndTheEntriesInOrder) {
    struct Case {
        // Modes 1 to 3 have texts of their own with the driver's name between the angle brackets;
        // 4 stands for a mode without a text.
        int mode;
        const wchar_t* text;
    } cases[] = {
        {1,
         L"< KT-204 시리즈 > 프린터 드라이버가 설치되어 있지 않습니다. 다운로드 받아 설치할 프린터 드라이버의 "
         L"언어를 선택해주세요."},
        {2, L"< KT-204 시리즈 > 프린터 드라이버의 재설치를 위해 설치할 프린터 드라이버의 언어를 선택해주세요."},
        {3,
         L"다음의 새 프린터 드라이버가 검색되었습니다. 설치할 < KT-204 시리즈 > 프린터 드라이버의 언어를 "
         L"선택해주세요."},
        {4, L""},
    };
    for (const Case& c : cases) {
        // Prompt, dialog and record are new in each round, so one mode's results cannot leak into
        // the next.
        FakePrompt prompt;
        CDriverLanguageDialog dialog(&prompt);
        Seen seen;
        int result = RunDriven(
            dialog, L"KT-204 시리즈", c.mode,
            [&](HWND hwnd, Seen&) {
                if (c.mode == 1) {
                    // RDW_UPDATENOW paints the dialog and its controls before the call returns, so
                    // the picture does not catch a half-drawn window.
                    RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
                    Screenshot(L"driver-language-dialog.png");
                }
                Press(hwnd, IDCANCEL);
            },
            seen);
        ASSERT_TRUE(seen.found) << "no dialog for mode " << c.mode;
        // Cancel answers -1, because 0 is the index of the first entry.
        EXPECT_EQ(-1, result) << c.mode;
        EXPECT_EQ(c.text, seen.text) << c.mode;
        EXPECT_EQ(L"퀸다프린터204", seen.caption);
        EXPECT_EQ(L"확인", seen.ok);
        EXPECT_EQ(L"취소", seen.cancel);
        EXPECT_EQ(kEntries, seen.lines);
        EXPECT_TRUE(prompt.shown.empty());
    }
}

TEST(DriverLanguageDialog, OkWantsAChoiceAndThenAnswersItsIndex) {
    FakePrompt prompt;
    CDriverLanguageDialog dialog(&prompt);
    Seen seen;
    int result = RunDriven(
        dialog, L"KT-204", 1,
        [](HWND hwnd, Seen& seen) {
            // FakePrompt answers the complaint without a real box, so this call returns and the
            // script can go on.
            Press(hwnd, IDOK);  // nothing chosen yet
            // Noted here and checked after the run, when the dialog is gone.
            seen.openAfterEmptyOk = IsWindow(hwnd) && IsWindowVisible(hwnd);
            // Selects the second entry, counted from zero. LB_SETCURSEL sends no selection
            // notification, so the dialog has to ask the list itself when OK is pressed.
            SendMessageW(GetDlgItem(hwnd, IDC_LANG_LIST), LB_SETCURSEL, 1, 0);
            Press(hwnd, IDOK);
        },
        seen);
    ASSERT_TRUE(seen.found);
    EXPECT_TRUE(seen.openAfterEmptyOk) << "OK without a choice keeps the dialog open";
    // One message from the first OK; the second, with a choice made, must add none.
    ASSERT_EQ(1u, prompt.shown.size());
    EXPECT_EQ(L"설치할 프린터 드라이버 언어를 선택해 주세요", prompt.shown[0].text);
    EXPECT_EQ(L"퀸다프린터204", prompt.shown[0].title);
    EXPECT_EQ(static_cast<UINT>(MB_OK), prompt.shown[0].type);
    EXPECT_EQ(1, result);
}
