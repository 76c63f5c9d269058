// One worker thread running one job; joined before the object goes away.
#pragma once
#include <windows.h>

#include <functional>

namespace base {

class CWorkerThread {
public:
    CWorkerThread() = default;
    ~CWorkerThread() { Join(); }
    CWorkerThread(const CWorkerThread&) = delete;
    CWorkerThread& operator=(const CWorkerThread&) = delete;

    // Starts the job; false when a job is still running or no thread could be made.
    bool Start(std::function<void()> job);
    // Waits for the job to end (INFINITE by default); true when it has ended.
    bool Join(DWORD timeoutMs = INFINITE);
    bool IsRunning() const;
    // The running thread's handle (null when none), for waits of the owner's own.
    HANDLE Handle() const { return m_hThread; }
    // Lets a job that cannot be stopped run on by itself; the thread must
    // only touch state it owns.
    void Detach();

private:
    static DWORD WINAPI ThreadMain(LPVOID param);
    HANDLE m_hThread = nullptr;
};

}  // namespace base
