// The worker-to-window channel: work runs on the user-interface thread in
// order, questions are answered there, and a closed queue drops what waits.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <vector>

#include "base/App.h"
#include "base/UiTask.h"
#include "base/Worker.h"
#include "tests/shell/FakePrompt.h"

namespace {

// Pumps this thread's messages until done() holds; false after 30 s.
template <typename Done>
bool PumpUntil(Done done) {
    // A round ends early when a message arrives and after 10 ms otherwise, so 3000 rounds wait 30
    // s at most and done() is looked at again even when no message comes.
    for (int i = 0; i < 3000 && !done(); ++i) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        base::PumpWaitingMessages();
    }
    // Asked once more because the pump of the last round may have fulfilled the condition.
    return done();
}

// Records the thread each question was shown on.
struct ThreadPrompt : FakePrompt {
    std::vector<DWORD> threads;
    int Show(HWND owner, const std::wstring& text, const std::wstring& title, UINT type) override {
        // Noted before the base class takes its answer, so threads gets one entry per Show call,
        // in the same order as the calls.
        threads.push_back(GetCurrentThreadId());
        return FakePrompt::Show(owner, text, title, type);
    }
};

}  // namespace

TEST(UiQueue, WorkPostedByAWorkerRunsOnTheWindowThreadInOrder) {
    base::CUiQueue queue;
    base::CUiTarget target = queue.Target();
    std::vector<int> order;
    std::vector<DWORD> threads;
    base::CWorkerThread worker;
    // The lambda holds its own copy of target. order and threads are touched only by the posted
    // work and by this test, both on the window thread, so they need no lock.
    ASSERT_TRUE(worker.Start([target, &order, &threads] {
        for (int i = 0; i < 50; ++i)
            target.Post([i, &order, &threads] {
                order.push_back(i);
                threads.push_back(GetCurrentThreadId());
            });
    }));
    ASSERT_TRUE(PumpUntil([&] { return order.size() == 50; })) << "ran " << order.size() << " of 50";
    worker.Join();
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(i, order[i]);
        EXPECT_EQ(GetCurrentThreadId(), threads[i]);
    }
}

TEST(UiQueue, QuestionsAreShownOnTheWindowThreadInOrderWhileTheOwnerWaits) {
    base::CUiQueue queue;
    base::CUiTarget target = queue.Target();
    ThreadPrompt prompt;
    prompt.answers = {IDYES, IDNO, IDRETRY};
    std::vector<int> answers;
    base::CWorkerThread worker;
    ASSERT_TRUE(worker.Start([target, &prompt, &answers] {
        // answers is filled on the worker and read here only after Join, which is what makes it
        // readable without a lock.
        answers.push_back(target.Ask(prompt, nullptr, L"first", L"t", MB_YESNO));
        answers.push_back(target.Ask(prompt, nullptr, L"second", L"t", MB_YESNO));
        answers.push_back(target.Ask(prompt, nullptr, L"third", L"t", MB_RETRYCANCEL));
    }));
    // The owner waits for the worker without a message loop of its own: the
    // wait itself answers the worker's questions.
    ASSERT_TRUE(queue.WaitForThread(worker.Handle(), 30000));
    worker.Join();
    EXPECT_EQ((std::vector<int>{IDYES, IDNO, IDRETRY}), answers);
    ASSERT_EQ(3u, prompt.shown.size());
    EXPECT_EQ(L"first", prompt.shown[0].text);
    EXPECT_EQ(L"second", prompt.shown[1].text);
    EXPECT_EQ(L"third", prompt.shown[2].text);
    for (DWORD thread : prompt.threads) EXPECT_EQ(GetCurrentThreadId(), thread);
}

TEST(UiQueue, AQuestionOnTheWindowThreadIsShownAtOnce) {
    base::CUiQueue queue;
    FakePrompt prompt;
    prompt.answers = {IDOK};
    // Asked from the thread that would have to pump. Nothing pumps in this test, so the answer can
    // come only from a direct call of the prompt.
    EXPECT_EQ(IDOK, queue.Target().Ask(prompt, nullptr, L"now", L"t", MB_OK));
    EXPECT_EQ(1u, prompt.shown.size());
    EXPECT_EQ(0u, queue.Waiting());
}

TEST(UiQueue, AQueueThatGoesAwayDropsItsWorkAndAnswersWaitingQuestions) {
    // Held by pointer so that the queue can end in mid-test while target lives on.
    auto queue = std::make_unique<base::CUiQueue>();
    base::CUiTarget target = queue->Target();
    FakePrompt prompt;
    prompt.answers = {IDYES};
    std::atomic<bool> ran{false};
    // Starts at 0, which is neither IDYES nor IDNO, so an answer that was never stored would be
    // noticed.
    std::atomic<int> answer{0};
    base::CWorkerThread worker;
    ASSERT_TRUE(worker.Start([target, &prompt, &ran, &answer] {
        target.Post([&ran] { ran = true; });
        // The last argument is the answer for a question that is dropped. It differs from the
        // prompt's IDYES, so the result tells which of the two was used.
        answer = target.Ask(prompt, nullptr, L"never shown", L"t", MB_YESNO, IDNO);
    }));
    // Both pieces wait; nothing here pumps, so neither has run.
    for (int i = 0; i < 3000 && queue->Waiting() < 2; ++i) Sleep(10);
    ASSERT_EQ(2u, queue->Waiting());
    // Destroyed while the worker is still blocked in Ask; the bounded Join below fails if that
    // does not release it.
    queue.reset();
    ASSERT_TRUE(worker.Join(30000)) << "the waiting question was answered when the queue went away";
    EXPECT_EQ(IDNO, answer.load());
    EXPECT_TRUE(prompt.shown.empty());
    // Gives a message left over from the posted work its chance to run; ran must stay false even
    // then.
    base::PumpWaitingMessages();
    EXPECT_FALSE(ran.load());
    EXPECT_FALSE(target.Post([&ran] { ran = true; })) << "a gone queue refuses work";
    EXPECT_FALSE(ran.load());
}

TEST(UiQueue, AClosedQueueRefusesWork) {
    base::CUiQueue queue;
    base::CUiTarget target = queue.Target();
    bool ran = false;
    ASSERT_TRUE(target.Post([&ran] { ran = true; }));
    queue.Close();
    EXPECT_EQ(0u, queue.Waiting());
    EXPECT_FALSE(target.Post([&ran] { ran = true; }));
    // Pumped after the close, so work accepted before it would show here if it had survived.
    base::PumpWaitingMessages();
    EXPECT_FALSE(ran);
}
