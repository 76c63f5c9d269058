// The worker of a transfer window. A transfer is often shorter than starting
// a thread under Wine, so the job runs on a thread kept from an earlier
// transfer when one is idle; a job that its window lets go of keeps its
// thread to itself, and that thread ends with the job.
#pragma once
#include <windows.h>

#include <functional>
#include <memory>

class CTransferWorker {
public:
    CTransferWorker() = default;
    ~CTransferWorker() { Join(); }
    CTransferWorker(const CTransferWorker&) = delete;
    CTransferWorker& operator=(const CTransferWorker&) = delete;

    // Starts the job; false when a job is still running or no thread could be had.
    bool Start(std::function<void()> job);
    // Waits for the job to end (INFINITE by default); true when it has ended.
    bool Join(DWORD timeoutMs = INFINITE);
    // Lets a job that cannot be stopped run on by itself; it must only touch
    // state it owns, and its thread ends with it.
    void Detach();
    // Signalled once the current job has ended; null when there is none.
    HANDLE Done() const;

    // Idle threads kept, and how long one waits for a job before it ends.
    static constexpr size_t kMaxIdle = 2;
    static constexpr DWORD kIdleMs = 30000;

    struct Task;

private:
    std::shared_ptr<Task> m_task;
};
