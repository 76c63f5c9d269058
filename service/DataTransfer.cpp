#include "DataTransfer.h"

#include <commctrl.h>

#include <memory>
#include <vector>

#include "ServiceCodes.h"
#include "TransferText.h"
#include "base/Resources.h"
#include "base/Scoped.h"
#include "base/Text.h"
#include "lang/resource.h"
#include "updater/lang/UpdateResource.h"

namespace {

// Messages the worker posts to its dialog; it never sends, so the window can
// wait for the worker without a deadlock.
constexpr UINT kSetStatusMessage = WM_APP + 2;  // wParam: string number
constexpr UINT kEnableButtonMessage = WM_APP + 3;

std::wstring QueryHeader(HINTERNET request, DWORD info, const wchar_t* custom = nullptr) {
    wchar_t buffer[2048] = {};
    if (custom) wcsncpy(buffer, custom, 2047);
    DWORD size = sizeof(buffer) - sizeof(wchar_t);
    if (!HttpQueryInfoW(request, info, buffer, &size, nullptr)) return std::wstring();
    return std::wstring(buffer, size / sizeof(wchar_t));
}

// Sets a window's text unless it shows that text already (a kept window
// mostly does): each change is a trip to the window system.
void SetTextUnlessShown(HWND hwnd, const std::wstring& text) {
    wchar_t shown[256] = {};
    if (GetWindowTextW(hwnd, shown, 256) < 255 && text == shown) return;
    SetWindowTextW(hwnd, text.c_str());
}

// The invisible transfer window that this thread's last invisible request
// left for the next one, with its controls; it no longer belongs to any
// object. The system destroys it with the thread.
thread_local CDataTransfer::Controls t_kept;

// The session a finished single request left for the next one of its kind
// (WinINet sessions belong to no thread): opening a session reads the proxy
// settings each time. A session kept longer than kSpareMs is not used again,
// so a change of those settings reaches the next requests.
class CSpareSessions {
public:
    static constexpr DWORD kSpareMs = 30000;

    CSpareSessions() { InitializeCriticalSection(&m_lock); }
    HINTERNET Take(const wchar_t* agent) {
        HINTERNET stale = nullptr;
        HINTERNET found = nullptr;
        {
            base::CLockGuard lock(m_lock);
            for (size_t i = 0; i < m_kept.size(); ++i) {
                if (wcscmp(m_kept[i].agent, agent) != 0) continue;
                if (GetTickCount() - m_kept[i].since < kSpareMs)
                    found = m_kept[i].session;
                else
                    stale = m_kept[i].session;
                m_kept.erase(m_kept.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        }
        if (stale) InternetCloseHandle(stale);
        return found;
    }
    void Put(const wchar_t* agent, HINTERNET session) {
        HINTERNET displaced = nullptr;
        {
            base::CLockGuard lock(m_lock);
            for (auto& kept : m_kept) {
                if (wcscmp(kept.agent, agent) != 0) continue;
                displaced = kept.session;
                kept.session = session;
                kept.since = GetTickCount();
                session = nullptr;
                break;
            }
            if (session) m_kept.push_back({agent, session, GetTickCount()});
        }
        if (displaced) InternetCloseHandle(displaced);
    }

private:
    struct Kept {
        const wchar_t* agent;
        HINTERNET session;
        DWORD since;
    };
    CRITICAL_SECTION m_lock;
    std::vector<Kept> m_kept;
};

// Never destroyed: a worker left behind may still hand back its session
// while the process ends.
CSpareSessions& SpareSessions() {
    static CSpareSessions* spare = new CSpareSessions;
    return *spare;
}

}  // namespace

const TransferFlavor kMainProgramTransfer = {true,
                                             INTERNET_FLAG_TRANSFER_ASCII | INTERNET_FLAG_DONT_CACHE,
                                             SVC_PROGRAM_ERROR,
                                             SVC_OFFLINE,
                                             IDS_CANCEL,
                                             IDS_PRODUCT_NAME,
                                             L"KT204"};
const TransferFlavor kUpdateManagerTransfer = {
    false,
    INTERNET_FLAG_RELOAD | INTERNET_FLAG_DONT_CACHE | INTERNET_FLAG_TRANSFER_ASCII,
    SVC_SERVER_ERROR,
    SVC_UPDATE_OFFLINE,
    UPD_IDS_XFER_CANCEL_BUTTON,
    0,
    L"Update204"};

bool CWinInetState::Query(DWORD& state) {
    DWORD size = sizeof(state);
    return InternetQueryOptionW(nullptr, INTERNET_OPTION_CONNECTED_STATE, &state, &size) != FALSE;
}

bool CWinInetState::SetConnected() {
    INTERNET_CONNECTED_INFO info = {INTERNET_STATE_CONNECTED, 0};
    return InternetSetOptionW(nullptr, INTERNET_OPTION_CONNECTED_STATE, &info, sizeof(info)) != FALSE;
}

struct CDataTransfer::Job {
    explicit Job(const TransferFlavor& f) : flavor(f) {
        InitializeCriticalSection(&windowLock);
    }
    ~Job() {
        CloseSession();
        DeleteCriticalSection(&windowLock);
    }

    const TransferFlavor& flavor;
    std::wstring urls[kMaxBatch];
    std::wstring destinations[kMaxBatch];
    int count = 1;
    bool batch = false;
    // The window is shown: only then does the progress bar move. An
    // invisible window's bar is never seen, and each move would be a message
    // between the threads for every percent of a download.
    bool showProgress = true;
    std::string answer;
    int answerMode = 0;  // 1 text, 0 file
    std::atomic<int> cancel{0};
    std::atomic<int> timedOut{0};
    std::atomic<HINTERNET> session{nullptr};
    // Manual-reset; closed while the cancel question is shown. Made when the
    // question is first asked (most requests never ask it); the worker
    // looks at it only once it has seen `paused`.
    base::CScopedHandle running;
    // Set while the cancel question is shown: the worker waits on the event
    // above only then, so a chunk costs no wait of its own.
    std::atomic<int> paused{0};
    // The number of the open under way (1 for the first URL), 0 between
    // opens: what the window's watchdog bounds.
    std::atomic<int> opening{0};
    int opens = 0;  // worker only

    // The window the worker reports to. The worker starts while the window
    // is being made: what it reports before the window is there is held and
    // posted, in order, once it is. Cleared when the window gives up on the
    // worker, so a late worker never posts to a window that is gone.
    struct Held {
        bool toProgress;
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
    };
    CRITICAL_SECTION windowLock;
    HWND window = nullptr;
    HWND progress = nullptr;
    bool attached = false;  // the window came (and maybe went): nothing more is held
    std::vector<Held> held;

    void Post(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) {
        base::CLockGuard lock(windowLock);
        if (window)
            PostMessageW(window, msg, wParam, lParam);
        else if (!attached)
            held.push_back({false, msg, wParam, lParam});
    }
    void PostProgress(UINT msg, WPARAM wParam, LPARAM lParam) {
        base::CLockGuard lock(windowLock);
        if (progress)
            PostMessageW(progress, msg, wParam, lParam);
        else if (!attached)
            held.push_back({true, msg, wParam, lParam});
    }
    void Attach(HWND dialog, HWND bar) {
        base::CLockGuard lock(windowLock);
        if (attached) return;
        attached = true;
        window = dialog;
        progress = bar;
        for (const Held& h : held)
            if (HWND to = h.toProgress ? progress : window) PostMessageW(to, h.msg, h.wParam, h.lParam);
        held.clear();
    }
    void Abandon() {
        base::CLockGuard lock(windowLock);
        attached = true;
        window = nullptr;
        progress = nullptr;
        held.clear();
    }
    void CloseSession() {
        HINTERNET s = session.exchange(nullptr);
        if (s) InternetCloseHandle(s);
    }

    // Progress in KB: range 0..(bytes+512)/1024, position bytes/1024, moved
    // only when the integer percentage changes.
    void SetRangeKB(ULONGLONG bytes) {
        PostProgress(PBM_SETRANGE, 0, MAKELPARAM(0, static_cast<WORD>((bytes + 512) / 1024)));
    }
    void SetPosKB(ULONGLONG bytes) { PostProgress(PBM_SETPOS, static_cast<WPARAM>(bytes / 1024), 0); }
    void UpdateProgress(ULONGLONG total, int& lastPercent, bool enabled, ULONGLONG length) {
        if (!enabled || length == 0) return;
        int percent = static_cast<int>(static_cast<double>(total) * 100.0 / static_cast<double>(length));
        if (percent == lastPercent) return;
        lastPercent = percent;
        SetPosKB(total);
    }

    // The URLs are checked and the worker started before the window is made;
    // a failure here is held for the window as the outcome.
    void Start(CTransferWorker& worker, const std::shared_ptr<Job>& self);
    void TransferThread();
    int FetchOne(HINTERNET session, const std::wstring& url, std::wstring& destination);
};

CDataTransfer::CDataTransfer(const TransferFlavor& flavor, base::IUserPrompt* prompt, IInternetState* state)
    : CDialog(IDD_DOWNLOAD),
      m_flavor(flavor),
      m_prompt(prompt ? *prompt : m_defaultPrompt),
      m_state(state ? *state : m_defaultState),
      m_job(std::make_shared<Job>(flavor)) {}

CDataTransfer::~CDataTransfer() { m_worker.Join(); }

const std::string& CDataTransfer::AnswerBytes() const { return m_job->answer; }

int CDataTransfer::MapInternetError(DWORD error, const TransferFlavor& flavor) {
    switch (error) {
    case 2:
    case ERROR_INTERNET_TIMEOUT:
    case ERROR_INTERNET_NAME_NOT_RESOLVED:
    case ERROR_INTERNET_CANNOT_CONNECT: return SVC_SERVER_UNREACHABLE;
    default: return flavor.otherErrorCode;
    }
}

std::wstring CDataTransfer::DispositionFileName(const std::wstring& header, bool& refused) {
    return svc::DispositionFileName(header, refused);
}

bool CDataTransfer::EnsureOnline() {
    DWORD state = 0;
    if (!m_state.Query(state) || !(state & INTERNET_STATE_DISCONNECTED_BY_USER)) return true;
    return m_state.SetConnected();
}

int CDataTransfer::Run(bool visible) {
    m_bVisible = visible;
    m_bFinished = 0;
    m_bWindowMade = false;
    m_bReused = false;
    m_job->showProgress = visible;
    m_job->Start(m_worker, m_job);
    INT_PTR result = visible ? RunModal(nullptr, true) : RunInvisible();
    if (!m_bWindowMade) {
        // No window came up: the worker that started with it is stopped.
        m_job->Abandon();
        m_job->cancel = 1;
        m_job->CloseSession();
        if (!m_worker.Join(kGraceMs)) m_worker.Detach();
    }
    if (result != -1) return static_cast<int>(result);
    // The loop ended without an outcome: the window could not be made, or a
    // quit message ended the loop before the worker reported (the worker was
    // told to stop). Either is a definite failure, never a code that callers
    // would take as a reason to try again.
    return m_bWindowMade ? SVC_CANCELLED : m_flavor.otherErrorCode;
}

INT_PTR CDataTransfer::RunInvisible() {
    // The loop of RunModal, around a window that may have served before.
    HWND disabled = BeginOwnLoop(nullptr);
    // Another thread's window (the program's main window, for a request of
    // a worker thread) is not this loop's to disable: each change would be
    // a round trip to that thread, for a window nobody sees change.
    if (disabled && GetWindowThreadProcessId(disabled, nullptr) != GetCurrentThreadId()) disabled = nullptr;
    Controls kept = t_kept;
    t_kept = Controls();
    HWND hwnd = kept.window;
    if (hwnd && IsWindow(hwnd)) {
        // What was posted to the window while it was put away belongs to no
        // request. A quit message comes along with the window's messages: it
        // goes back, for the loop below to end on and pass on.
        MSG stale;
        while (PeekMessageW(&stale, hwnd, 0, 0, PM_REMOVE)) {
            if (stale.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(stale.wParam));
                break;
            }
        }
        m_bReused = true;
        m_controls = kept;
        AttachWindow(hwnd);
        OnInitDialog();
    } else {
        // A message-only window: it has no place on the display at all, so
        // the system makes no display window for it.
        hwnd = CreateModeless(HWND_MESSAGE);
        m_bModal = true;
        if (!hwnd) {
            m_bOwnLoop = false;
            return -1;
        }
    }
    if (disabled) EnableWindow(disabled, FALSE);
    RunOwnLoop(hwnd);
    if (disabled) EnableWindow(disabled, TRUE);
    m_bOwnLoop = false;
    if (!IsWindow(hwnd)) return m_nResult;
    if (m_bFinished && !t_kept.window) {
        // Put away for the next invisible request on this thread.
        ReleaseWorker();
        ReleaseWindow();
        t_kept = m_controls;
    } else {
        DestroyWindow(hwnd);
    }
    return m_nResult;
}

int CDataTransfer::Request(const std::wstring& url, const std::wstring& caption, std::wstring& destination,
                           std::wstring& answer, bool visible) {
    if (!EnsureOnline()) return m_flavor.offlineCode;
    // Every request has a job of its own: a worker left behind by an earlier
    // request keeps its own.
    m_job = std::make_shared<Job>(m_flavor);
    m_job->batch = false;
    m_job->count = 1;
    m_job->urls[0] = url;
    m_job->destinations[0] = destination;
    m_strCaption = caption;
    int outcome = Run(visible);
    if (m_job->answerMode == 1)
        answer = base::FromCodePage(m_job->answer, CP_ACP);
    else
        destination = m_job->destinations[0];
    return outcome;
}

int CDataTransfer::RequestBatch(const std::wstring* urls, int count, const std::wstring& caption,
                                std::wstring* destinations, std::wstring& answer, bool visible) {
    if (count < 1 || count > kMaxBatch) return SVC_BAD_URL;
    if (!EnsureOnline()) return m_flavor.offlineCode;
    m_job = std::make_shared<Job>(m_flavor);
    m_job->batch = true;
    m_job->count = count;
    for (int i = 0; i < count; ++i) {
        m_job->urls[i] = urls[i];
        m_job->destinations[i] = destinations[i];
    }
    m_strCaption = caption;
    int outcome = Run(visible);
    if (m_job->answerMode == 1) answer = base::FromCodePage(m_job->answer, CP_ACP);
    for (int i = 0; i < count; ++i) destinations[i] = m_job->destinations[i];
    m_job->batch = false;
    return outcome;
}

BOOL CDataTransfer::OnInitDialog() {
    // No cancel while the request starts: the button is off before the
    // window carries its caption, by which others find it.
    if (!m_bReused) m_controls = {m_hWnd, Item(IDC_XFER_CANCEL), Item(IDC_XFER_STATUS), Item(IDC_XFER_PROGRESS)};
    if (IsWindowEnabled(m_controls.cancel)) EnableWindow(m_controls.cancel, FALSE);
    SetTextUnlessShown(m_controls.cancel, base::LoadText(m_flavor.buttonTextId));
    SetTextUnlessShown(m_controls.status, base::LoadText(IDS_XFER_CONNECTING));
    if (m_bVisible) {
        CenterOnScreen();
    } else if (!m_bReused) {
        MoveWindow(m_hWnd, 0, 0, 0, 0, FALSE);
    }
    SetTextUnlessShown(m_hWnd, m_strCaption);
    m_bWindowMade = true;
    // The watchdog runs with the window: the worker may be in its open
    // already.
    if (m_flavor.watchdog) {
        m_nWatchdogTicks = 0;
        m_nWatchedOpen = 0;
        StartTimer(kWatchdogTimer, 1000);
    }
    // What the worker reported so far comes now.
    m_job->Attach(m_hWnd, m_controls.progress);
    // An invisible window takes no focus: the system would make it the
    // active window, away from the program's own.
    return m_bVisible ? TRUE : FALSE;
}

void CDataTransfer::Job::Start(CTransferWorker& worker, const std::shared_ptr<Job>& self) {
    for (int i = 0; i < count; ++i) {
        URL_COMPONENTSW parts = {};
        parts.dwStructSize = sizeof(parts);
        parts.dwSchemeLength = 1;
        parts.dwHostNameLength = 1;
        parts.dwUrlPathLength = 1;
        const std::wstring& url = urls[i];
        bool ok = !url.empty() && InternetCrackUrlW(url.c_str(), 0, 0, &parts) &&
                  (parts.nScheme == INTERNET_SCHEME_HTTP || parts.nScheme == INTERNET_SCHEME_HTTPS) &&
                  parts.dwHostNameLength > 0;
        if (!ok) {
            Post(kCompletionMessage, SVC_BAD_URL);
            return;
        }
    }
    std::shared_ptr<Job> job = self;
    if (!worker.Start([job] { job->TransferThread(); })) Post(kCompletionMessage, SVC_THREAD_FAILED);
}

int CDataTransfer::Job::FetchOne(HINTERNET session, const std::wstring& url, std::wstring& destination) {
    opening = ++opens;
    base::CScopedInternet request(InternetOpenUrlW(session, url.c_str(), nullptr, 0, flavor.openFlags, 1));
    DWORD openError = request ? 0 : GetLastError();
    opening = 0;
    // The watchdog gave up on this open: a connection that did not come up
    // in time.
    if (timedOut) return SVC_SERVER_UNREACHABLE;
    if (!request) return MapInternetError(openError, flavor);

    int outcome = 0;
    char text[kChunk];
    DWORD got = 0;
    std::wstring type = QueryHeader(request.Get(), HTTP_QUERY_CONTENT_TYPE);
    if (type.empty() || type == L"text/html") {
        answerMode = 1;
        answer.clear();
        for (;;) {
            if (!InternetReadFile(request.Get(), text, sizeof(text), &got)) {
                outcome = MapInternetError(GetLastError(), flavor);
                break;
            }
            if (got == 0 || svc::AddAnswerChunk(answer, text, got)) break;
        }
    } else {
        answerMode = 0;
        if (destination.empty()) {
            // A request without a destination (a text query) has no folder
            // for a file: the bare name would land in the current folder.
            return flavor.otherErrorCode;
        }
        std::wstring lengthText = QueryHeader(request.Get(), HTTP_QUERY_CONTENT_LENGTH);
        wchar_t* end = nullptr;
        ULONGLONG length = lengthText.empty() ? 0 : wcstoull(lengthText.c_str(), &end, 10);
        if (end && *end) length = 0;
        if (showProgress) SetRangeKB(length);

        bool refused = false;
        std::wstring name =
            DispositionFileName(QueryHeader(request.Get(), HTTP_QUERY_CUSTOM, L"Content-Disposition"), refused);
        if (refused) return flavor.otherErrorCode;
        destination += name;

        base::CScopedFile file(CreateFileW(destination.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                           FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) return flavor.otherErrorCode;
        Post(kSetStatusMessage, IDS_XFER_DOWNLOADING);
        Post(kEnableButtonMessage);

        ULONGLONG total = 0;
        int lastPercent = 0;
        bool writeFailed = false;
        // Reads start at 1 KB; while the data comes in fast the chunk grows
        // (up to 1 MB) and it shrinks again on a slow line, so cancel and
        // progress stay prompt without a system call per kilobyte.
        std::unique_ptr<char[]> block(new char[kMaxChunk]);
        DWORD chunk = kChunk;
        do {
            if (paused && WaitForSingleObject(running.Get(), INFINITE) != WAIT_OBJECT_0) break;
            DWORD started = GetTickCount();
            if (!InternetReadFile(request.Get(), block.get(), chunk, &got)) {
                outcome = MapInternetError(GetLastError(), flavor);
                break;
            }
            DWORD took = GetTickCount() - started;
            if (got == chunk && took < kFastReadMs && chunk < kMaxChunk)
                chunk *= 2;
            else if (took > kSlowReadMs && chunk > kChunk)
                chunk /= 2;
            if (got != 0 && !cancel) {
                DWORD written = 0;
                if (!WriteFile(file.Get(), block.get(), got, &written, nullptr) || written != got) {
                    writeFailed = true;
                    break;
                }
            }
            total += got;
            UpdateProgress(total, lastPercent, showProgress, length);
        } while (got != 0 && !cancel);
        file.Reset();  // closed before a failed file is deleted
        if (writeFailed) {
            DeleteFileW(destination.c_str());
            outcome = flavor.otherErrorCode;
        } else if (outcome == 0 && !cancel && length != 0 && total < length) {
            // The connection ended before the announced length: the file is
            // incomplete and must not count as received.
            outcome = MapInternetError(ERROR_INTERNET_CONNECTION_ABORTED, flavor);
        }
    }
    return outcome;
}

void CDataTransfer::Job::TransferThread() {
    int recorded = 0;
    if (!batch) {
        HINTERNET s = SpareSessions().Take(flavor.agent);
        if (!s) s = InternetOpenW(flavor.agent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
        session = s;
        recorded = s ? FetchOne(s, urls[0], destinations[0]) : MapInternetError(GetLastError(), flavor);
        // A session the window did not close (the watchdog closes it to stop
        // an open that hangs) serves the next request.
        if (HINTERNET kept = session.exchange(nullptr)) SpareSessions().Put(flavor.agent, kept);
    } else {
        for (int i = 0; i < count; ++i) {
            HINTERNET s = InternetOpenW(flavor.agent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
            session = s;
            int code = s ? FetchOne(s, urls[i], destinations[i]) : MapInternetError(GetLastError(), flavor);
            if (code != 0) recorded = code;
            CloseSession();
        }
    }
    Post(kCompletionMessage, static_cast<WPARAM>(recorded));
}

void CDataTransfer::ReleaseWorker() {
    StopTimer(kWatchdogTimer);
    StopTimer(kGraceTimer);
    // The loop ended before the worker reported (a quit message): the
    // worker stops at its next chunk.
    if (!m_bFinished) m_job->cancel = 1;
    // The event is closed only while the cancel question is up.
    if (m_job->paused.exchange(0)) SetEvent(m_job->running.Get());
    // A worker that has reported is on its way out. One that has not may
    // hang in an open (one that the watchdog's closing of the session did
    // not abort, too): it gets the grace period and is then left to end on
    // its own job, which closes its session when it goes.
    if (m_worker.Join(m_bFinished ? INFINITE : kGraceMs))
        m_job->CloseSession();
    else
        m_worker.Detach();
    m_job->Abandon();
}

void CDataTransfer::StartTimer(UINT_PTR id, UINT ms) {
    if (SetTimer(m_hWnd, id, ms, nullptr)) m_timers |= 1u << id;
}

void CDataTransfer::StopTimer(UINT_PTR id) {
    if (!(m_timers & (1u << id))) return;
    m_timers &= ~(1u << id);
    KillTimer(m_hWnd, id);
}

void CDataTransfer::RequestCancel() {
    m_job->cancel = 1;
    EnableWindow(m_controls.cancel, FALSE);
}

void CDataTransfer::OnCancelButton() {
    // The event is closed before the flag is raised: a worker that sees the
    // flag always finds the event closed until the question is answered.
    if (!m_job->running)
        m_job->running.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    else
        ResetEvent(m_job->running.Get());
    if (m_job->running) m_job->paused = 1;  // without an event the transfer goes on while asked
    std::wstring title = m_flavor.questionTitleId ? base::LoadText(m_flavor.questionTitleId) : m_strCaption;
    int answer = m_prompt.Show(m_hWnd, base::LoadText(IDS_XFER_CANCEL_ASK), title, MB_YESNO | MB_ICONQUESTION);
    if (answer == IDYES && !m_bFinished) RequestCancel();
    if (m_job->paused.exchange(0)) SetEvent(m_job->running.Get());
}

void CDataTransfer::OnCancel() {
    // Escape and closing the window: no question; the window stays until the
    // worker has stopped.
    if (m_bFinished) {
        End(IDCANCEL);
        return;
    }
    RequestCancel();
}

INT_PTR CDataTransfer::DialogProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_COMMAND:
        if (LOWORD(wParam) == IDC_XFER_CANCEL) {
            OnCancelButton();
            return TRUE;
        }
        break;
    case WM_CLOSE: OnCancel(); return TRUE;
    case kSetStatusMessage:
        SetWindowTextW(m_controls.status, base::LoadText(static_cast<UINT>(wParam)).c_str());
        return TRUE;
    case kEnableButtonMessage:
        if (!m_job->cancel) EnableWindow(m_controls.cancel, TRUE);
        return TRUE;
    case WM_TIMER:
        if (wParam == kWatchdogTimer) {
            // Ticks count while an open is under way, from the first tick
            // of each open; between opens there is nothing to bound.
            int open = m_job->opening;
            if (open == 0) return TRUE;
            if (open != m_nWatchedOpen) {
                m_nWatchedOpen = open;
                m_nWatchdogTicks = 0;
            }
            if (++m_nWatchdogTicks >= kWatchdogTicks) {
                m_nWatchdogTicks = 0;
                StopTimer(kWatchdogTimer);
                m_job->timedOut = 1;
                m_job->CloseSession();
                // Closing the session aborts the open on Windows; where it
                // does not, the window stops waiting for the worker.
                StartTimer(kGraceTimer, kGraceMs);
            }
            return TRUE;
        }
        if (wParam == kGraceTimer) {
            StopTimer(kGraceTimer);
            if (!m_bFinished) {
                m_job->Abandon();
                m_worker.Detach();
                PostMessageW(m_hWnd, kCompletionMessage, SVC_SERVER_UNREACHABLE, 0);
            }
            return TRUE;
        }
        break;
    case kCompletionMessage: {
        if (m_bFinished) return TRUE;
        m_bFinished = 1;
        StopTimer(kGraceTimer);
        int posted = static_cast<int>(wParam);
        int outcome = m_job->cancel ? SVC_CANCELLED
                      : posted == 0 ? (m_job->answerMode == 1 ? SVC_TEXT_RECEIVED : SVC_FILE_RECEIVED)
                                    : posted;
        End(outcome);
        return TRUE;
    }
    case WM_DESTROY: ReleaseWorker(); return FALSE;
    default: break;
    }
    return CDialog::DialogProc(msg, wParam, lParam);
}
