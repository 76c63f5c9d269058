// The one way from a worker thread to the user interface.
//
// A worker never sends to a window and never shows a message box of its own.
// It posts work to the user-interface thread through a CUiTarget, a small value
// it copies from the CUiQueue that lives on that thread; the work runs there,
// in the order it was posted. A question to the user goes through Ask: it is
// shown on the user-interface thread and the worker waits for the answer, so
// questions keep their order and each is answered before the worker goes on.
//
// When the queue is closed or destroyed (the window that owned it is gone),
// work still waiting is dropped without running, a question still waiting is
// answered with its default answer, and later posts are refused. A worker that
// outlives the window therefore never reaches it through the queue.
#pragma once
#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "base/Prompt.h"

namespace base {

namespace detail {
struct UiChannel;
}

// What a worker holds: copyable, safe to use after the queue is gone.
class CUiTarget {
public:
    CUiTarget() = default;

    // From any thread. False when the queue is gone or closed: the work was dropped.
    bool Post(std::function<void()> work) const;

    // From a worker: shows the question on the user-interface thread and
    // returns its answer (an ID* code). On the user-interface thread itself
    // the question is shown at once. When the queue goes away before the
    // question is shown, the answer is defaultAnswer.
    int Ask(IUserPrompt& prompt, HWND owner, const std::wstring& text, const std::wstring& title, UINT type,
            int defaultAnswer = IDCANCEL) const;

    // From a worker: runs the work on the user-interface thread and returns
    // its result; on that thread itself the work runs at once. When the
    // queue goes away before the work runs, the result is defaultResult.
    int Call(std::function<int()> work, int defaultResult) const;

    explicit operator bool() const { return m_channel != nullptr; }

private:
    friend class CUiQueue;
    explicit CUiTarget(std::shared_ptr<detail::UiChannel> channel) : m_channel(std::move(channel)) {}
    std::shared_ptr<detail::UiChannel> m_channel;
};

// Lives on the user-interface thread, which must pump messages.
class CUiQueue {
public:
    CUiQueue();
    ~CUiQueue();
    CUiQueue(const CUiQueue&) = delete;
    CUiQueue& operator=(const CUiQueue&) = delete;

    CUiTarget Target() const { return CUiTarget(m_channel); }

    // Refuses further posts and drops the work still waiting (questions get
    // their default answer). The destructor does this too.
    void Close();

    // Runs the work that is waiting now (on the user-interface thread).
    void RunWaiting() const;
    // How many pieces of work wait to run.
    size_t Waiting() const;

    // Waits for a thread to end while running this queue's work, so that the
    // thread's questions are answered meanwhile; true when it ended in time.
    bool WaitForThread(HANDLE thread, DWORD timeoutMs = INFINITE) const;

private:
    std::shared_ptr<detail::UiChannel> m_channel;
};

}  // namespace base
