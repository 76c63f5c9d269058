// The robot on a message box of this process: the box is read once it
// answers, whatever its program was doing when the robot first asked.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tools/robot/robot.h"

namespace {

constexpr DWORD kWait = 60000;
const wchar_t kTitle[] = L"로봇 시험";
const wchar_t kText[] = L"계속하시겠습니까?";

// The box's window procedure while the test holds it: the first question
// for the box's title keeps the box's thread busy until the robot asks
// again (another question waits for the thread) or has given up, as a
// program does that is frozen or slow just when the robot first asks.
WNDPROC g_boxProc = nullptr;
std::atomic<int> g_titleQuestions{0};
std::atomic<bool> g_askedAgain{false}, g_readerDone{false};

LRESULT CALLBACK HoldFirstTitleQuestion(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_GETTEXTLENGTH && g_titleQuestions++ == 0) {
        while (!g_readerDone) {
            if (HIWORD(GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE) {
                g_askedAgain = true;
                break;
            }
            Sleep(10);
        }
    }
    return CallWindowProcW(g_boxProc, hwnd, msg, wParam, lParam);
}

}  // namespace

TEST(RobotMessageBox, ABoxWhoseProgramDoesNotAnswerAtFirstIsReadOnceItAnswersAndNotOnceClosed) {
    std::atomic<int> answer{0};
    std::thread shower([&answer] { answer = MessageBoxW(nullptr, kText, kTitle, MB_YESNO | MB_ICONQUESTION); });
    HWND box = robot::wait_message_box(GetCurrentProcessId(), kWait);
    ASSERT_NE(nullptr, box) << "the message box did not appear";
    g_boxProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(box, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&HoldFirstTitleQuestion)));
    ASSERT_NE(nullptr, g_boxProc);

    robot::MessageBoxInfo info;
    std::wstring error;
    bool read = robot::read_message_box(box, info, kWait, &error);
    g_readerDone = true;
    EXPECT_TRUE(g_askedAgain) << "the robot gave up after the question the box did not answer";
    EXPECT_TRUE(read) << testing::PrintToString(error);
    EXPECT_EQ(kTitle, info.title);
    EXPECT_EQ(kText, info.text);
    std::vector<int> buttons;
    for (const robot::DialogButton& button : info.buttons) buttons.push_back(button.id);
    std::sort(buttons.begin(), buttons.end());
    EXPECT_EQ((std::vector<int>{IDYES, IDNO}), buttons);

    EXPECT_TRUE(robot::answer_message_box(box, IDNO, kWait));
    shower.join();
    EXPECT_EQ(IDNO, answer.load());

    // A closed box is not waited for.
    error.clear();
    EXPECT_FALSE(robot::read_message_box(box, info, kWait, &error));
    EXPECT_NE(std::wstring::npos, error.find(L"closed")) << testing::PrintToString(error);
}
