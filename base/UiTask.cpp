#include "UiTask.h"

#include <deque>
#include <utility>

#include "base/Scoped.h"

namespace base {

namespace detail {

// Shared by the queue and every target copied from it. The work list is the
// only state both threads touch; the lock guards it and the closed flag.
struct UiChannel {
    CRITICAL_SECTION lock;
    std::deque<std::function<void()>> work;
    bool closed = false;
    HWND hwnd = nullptr;
    DWORD ownerThread = 0;

    UiChannel() { InitializeCriticalSection(&lock); }
    ~UiChannel() { DeleteCriticalSection(&lock); }

    std::deque<std::function<void()>> TakeAll() {
        std::deque<std::function<void()>> taken;
        CLockGuard guard(lock);
        taken.swap(work);
        return taken;
    }

    // Runs each piece and lets it go at once, so a question's worker is
    // released before the next piece runs.
    void RunAll() {
        for (auto& piece : TakeAll()) {
            piece();
            piece = nullptr;
        }
    }
};

}  // namespace detail

namespace {

const UINT kWakeMessage = WM_APP + 1;
const wchar_t kClassName[] = L"KT204UiQueue";

LRESULT CALLBACK QueueWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == kWakeMessage) {
        auto* channel = reinterpret_cast<detail::UiChannel*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        // Work that a running piece posts runs at the next wake-up.
        if (channel) channel->RunAll();
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Sets the question's event when the last copy of the posted work goes away,
// whether the work ran or was dropped.
struct Reply {
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    int answer;
    explicit Reply(int defaultAnswer) : answer(defaultAnswer) {}
};

struct ReplyGuard {
    std::shared_ptr<Reply> reply;
    explicit ReplyGuard(std::shared_ptr<Reply> r) : reply(std::move(r)) {}
    ~ReplyGuard() {
        if (reply && reply->done) SetEvent(reply->done);
    }
    ReplyGuard(const ReplyGuard&) = delete;
    ReplyGuard& operator=(const ReplyGuard&) = delete;
};

}  // namespace

bool CUiTarget::Post(std::function<void()> work) const {
    if (!m_channel || !work) return false;
    CLockGuard guard(m_channel->lock);
    if (m_channel->closed) return false;
    m_channel->work.push_back(std::move(work));
    // One wake-up per post; a wake-up that finds nothing left does nothing.
    PostMessageW(m_channel->hwnd, kWakeMessage, 0, 0);
    return true;
}

int CUiTarget::Ask(IUserPrompt& prompt, HWND owner, const std::wstring& text, const std::wstring& title, UINT type,
                   int defaultAnswer) const {
    IUserPrompt* shown = &prompt;
    return Call([shown, owner, text, title, type] { return shown->Show(owner, text, title, type); }, defaultAnswer);
}

int CUiTarget::Call(std::function<int()> work, int defaultResult) const {
    if (!m_channel || !work) return defaultResult;
    if (GetCurrentThreadId() == m_channel->ownerThread) return work();
    auto reply = std::make_shared<Reply>(defaultResult);
    if (!reply->done) return defaultResult;
    HANDLE done = reply->done;
    {
        auto guard = std::make_shared<ReplyGuard>(reply);
        bool posted = Post([guard, work] { guard->reply->answer = work(); });
        if (!posted) {
            CloseHandle(done);
            reply->done = nullptr;
            return defaultResult;
        }
    }
    WaitForSingleObject(done, INFINITE);
    int answer = reply->answer;
    CloseHandle(done);
    reply->done = nullptr;
    return answer;
}

CUiQueue::CUiQueue() : m_channel(std::make_shared<detail::UiChannel>()) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = QueueWindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kClassName;
    RegisterClassW(&wc);  // fails harmlessly when the class exists
    m_channel->ownerThread = GetCurrentThreadId();
    m_channel->hwnd =
        CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (m_channel->hwnd)
        SetWindowLongPtrW(m_channel->hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(m_channel.get()));
    else
        m_channel->closed = true;  // nothing could ever run the work
}

CUiQueue::~CUiQueue() {
    Close();
    if (m_channel->hwnd) {
        SetWindowLongPtrW(m_channel->hwnd, GWLP_USERDATA, 0);
        DestroyWindow(m_channel->hwnd);
    }
}

void CUiQueue::Close() {
    {
        CLockGuard guard(m_channel->lock);
        m_channel->closed = true;
    }
    // Destroyed here, outside the lock: a waiting question is answered with
    // its default.
    m_channel->TakeAll();
}

void CUiQueue::RunWaiting() const { m_channel->RunAll(); }

size_t CUiQueue::Waiting() const {
    CLockGuard guard(m_channel->lock);
    return m_channel->work.size();
}

bool CUiQueue::WaitForThread(HANDLE thread, DWORD timeoutMs) const {
    DWORD start = GetTickCount();
    for (;;) {
        DWORD left = INFINITE;
        if (timeoutMs != INFINITE) {
            DWORD spent = GetTickCount() - start;
            if (spent >= timeoutMs) return WaitForSingleObject(thread, 0) == WAIT_OBJECT_0;
            left = timeoutMs - spent;
        }
        RunWaiting();
        DWORD woke = MsgWaitForMultipleObjects(1, &thread, FALSE, left, QS_POSTMESSAGE | QS_SENDMESSAGE);
        if (woke == WAIT_OBJECT_0) return true;
        if (woke == WAIT_FAILED) return false;
        // Messages sent from other threads are answered; our own wake-ups are
        // taken here; other posted messages stay for their loop.
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        while (PeekMessageW(&msg, m_channel->hwnd, kWakeMessage, kWakeMessage, PM_REMOVE)) {}
    }
}

}  // namespace base
