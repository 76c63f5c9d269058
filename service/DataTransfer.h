// The transfer window: one HTTP GET (or, for the update manager, a batch of
// up to ten) on a worker thread behind a small modal dialog with a status
// line, a progress bar in KB and a cancel button. The outcome is a transfer
// code (SVC_TEXT_RECEIVED, SVC_FILE_RECEIVED or a failure).
#pragma once
#include <windows.h>
#include <wininet.h>

#include <atomic>
#include <memory>
#include <string>

#include "TransferWorker.h"
#include "base/Prompt.h"
#include "base/Window.h"

// The system-wide online state of the internet functions, behind a seam so
// that the offline branch can be exercised.
class IInternetState {
public:
    virtual ~IInternetState() = default;
    // False when the state cannot be read.
    virtual bool Query(DWORD& state) = 0;
    // Switches to connected; false when that is refused.
    virtual bool SetConnected() = 0;
};

class CWinInetState : public IInternetState {
public:
    bool Query(DWORD& state) override;
    bool SetConnected() override;
};

// What differs between the main program's copy and the update manager's.
struct TransferFlavor {
    bool watchdog;         // 15 one-second ticks bound each open
    DWORD openFlags;       // InternetOpenUrl flags
    int otherErrorCode;    // outcome of any other internet error
    int offlineCode;       // outcome when offline mode cannot be left
    UINT buttonTextId;     // cancel button caption
    UINT questionTitleId;  // caption of the cancel question (0: the application title)
    const wchar_t* agent;  // user agent of the session
};

extern const TransferFlavor kMainProgramTransfer;
extern const TransferFlavor kUpdateManagerTransfer;

class CDataTransfer : public base::CDialog {
public:
    static constexpr int kMaxBatch = 10;
    static constexpr UINT kCompletionMessage = WM_APP + 1;
    static constexpr UINT_PTR kWatchdogTimer = 1;
    static constexpr UINT_PTR kGraceTimer = 2;
    static constexpr int kWatchdogTicks = 15;
    // After the watchdog closed the session, or when the window goes away
    // before the worker reported, the worker has this long to come back
    // before the window gives up on it.
    static constexpr UINT kGraceMs = 2000;
    static constexpr DWORD kChunk = 1024;            // first read, and text answers
    static constexpr DWORD kMaxChunk = 1024 * 1024;  // largest read of a fast download
    static constexpr DWORD kFastReadMs = 50;
    static constexpr DWORD kSlowReadMs = 250;

    explicit CDataTransfer(const TransferFlavor& flavor = kMainProgramTransfer, base::IUserPrompt* prompt = nullptr,
                           IInternetState* state = nullptr);
    ~CDataTransfer() override;

    // One URL (main program). destination: in, the folder with its trailing
    // separator or a complete file path; out, the saved file's path.
    int Request(const std::wstring& url, const std::wstring& caption, std::wstring& destination, std::wstring& answer,
                bool visible);
    // Up to ten URLs in one window (update manager).
    int RequestBatch(const std::wstring* urls, int count, const std::wstring& caption, std::wstring* destinations,
                     std::wstring& answer, bool visible);

    // Answer text as bytes, for callers that parse the wire format.
    const std::string& AnswerBytes() const;

    // The outcome of an internet error number.
    static int MapInternetError(DWORD error, const TransferFlavor& flavor);
    // A file name taken from Content-Disposition (svc::DispositionFileName):
    // what remains after removing every "filename=", or empty when it is not
    // a plain file name.
    static std::wstring DispositionFileName(const std::wstring& header, bool& refused);

    // What the worker shares with the window; it lives as long as either.
    struct Job;
    // The window and the controls the transfer works with.
    struct Controls {
        HWND window = nullptr;
        HWND cancel = nullptr;
        HWND status = nullptr;
        HWND progress = nullptr;
    };

protected:
    // Signalled once the worker of the current request has ended.
    HANDLE WorkerDone() const { return m_worker.Done(); }

    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override;
    INT_PTR DialogProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    bool EnsureOnline();
    int Run(bool visible);
    // An invisible request runs in the window that the thread's last
    // invisible request left, or in a new message-only one; afterwards the
    // window is kept for the next.
    INT_PTR RunInvisible();
    // Stops waiting for the worker as the window goes (or is put away).
    void ReleaseWorker();
    void OnCancelButton();
    // The window's timers, each stopped only when it runs.
    void StartTimer(UINT_PTR id, UINT ms);
    void StopTimer(UINT_PTR id);
    void RequestCancel();

    const TransferFlavor& m_flavor;
    base::CMessageBoxPrompt m_defaultPrompt;
    base::IUserPrompt& m_prompt;
    CWinInetState m_defaultState;
    IInternetState& m_state;

    std::shared_ptr<Job> m_job;
    int m_nWatchdogTicks = 0;
    int m_nWatchedOpen = 0;  // the open the ticks count for
    unsigned m_timers = 0;  // bit per running timer id
    bool m_bVisible = false;
    std::wstring m_strCaption;
    int m_bFinished = 0;
    bool m_bWindowMade = false;  // the window of the current request came up
    bool m_bReused = false;      // ... and is one that an earlier request left
    Controls m_controls;
    CTransferWorker m_worker;
};
