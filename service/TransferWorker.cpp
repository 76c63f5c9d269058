/*
 * Runs one job at a time for an owner, on a thread from a process-wide pool or a new one. Start
 * hands over a Task that owner and thread share, and its done event tells Join and the next Start
 * that the job has returned. One lock guards the idle list, the next task of a pooled thread and
 * the released flag.
 */
#include "TransferWorker.h"

#include <algorithm>
#include <vector>

#include "base/Scoped.h"

struct CTransferWorker::Task {
    std::function<void()> job;
    // Manual reset: once set it stays set, so Start's check and a later Join both see the end.
    base::CScopedHandle done{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    bool released = false;  // let go by its owner (under the pool's lock)
};

namespace {

struct PoolThread {
    base::CScopedHandle wake{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
    std::shared_ptr<CTransferWorker::Task> task;  // the next job (under the pool's lock)
};

// The idle threads. Never destroyed: idle threads may still wait on it while
// the process ends.
struct Pool {
    Pool() { InitializeCriticalSection(&lock); }
    CRITICAL_SECTION lock;
    std::vector<PoolThread*> idle;
};

Pool& ThePool() {
    static Pool* pool = new Pool;
    return *pool;
}

DWORD WINAPI PoolThreadMain(LPVOID param) {
    auto* self = static_cast<PoolThread*>(param);
    Pool& pool = ThePool();
    bool timedOut = false;
    for (;;) {
        std::shared_ptr<CTransferWorker::Task> task;
        {
            base::CLockGuard lock(pool.lock);
            task = std::move(self->task);
            // Start may have taken this thread off the list between the timeout and the lock. Then
            // the task is set and must run, so a timeout alone does not end the thread.
            if (!task && timedOut) {
                // No job came: the thread leaves the pool and ends.
                pool.idle.erase(std::remove(pool.idle.begin(), pool.idle.end(), self), pool.idle.end());
                break;
            }
        }
        if (!task) {
            timedOut = WaitForSingleObject(self->wake.Get(), CTransferWorker::kIdleMs) == WAIT_TIMEOUT;
            continue;
        }
        timedOut = false;
        task->job();
        task->job = nullptr;  // what the job holds goes before its owner hears of the end
        base::CLockGuard lock(pool.lock);
        // Signalling and rejoining the list happen under one lock, so an owner that sees done and
        // calls Start at once finds this thread idle.
        bool keep = !task->released && pool.idle.size() < CTransferWorker::kMaxIdle;
        SetEvent(task->done.Get());
        if (!keep) break;
        pool.idle.push_back(self);
    }
    delete self;
    return 0;
}

}  // namespace

bool CTransferWorker::Start(std::function<void()> job) {
    if (m_task && WaitForSingleObject(m_task->done.Get(), 0) == WAIT_TIMEOUT) return false;
    m_task.reset();
    auto task = std::make_shared<Task>();
    if (!task->done) return false;
    task->job = std::move(job);
    Pool& pool = ThePool();
    {
        base::CLockGuard lock(pool.lock);
        if (!pool.idle.empty()) {
            PoolThread* thread = pool.idle.back();
            pool.idle.pop_back();
            thread->task = task;
            SetEvent(thread->wake.Get());
            m_task = std::move(task);
            return true;
        }
    }
    auto* thread = new PoolThread;
    thread->task = task;
    HANDLE handle = thread->wake ? CreateThread(nullptr, 0, &PoolThreadMain, thread, 0, nullptr) : nullptr;
    if (!handle) {
        // No thread was created, so its record is still owned here; a running thread deletes its
        // own.
        delete thread;
        return false;
    }
    CloseHandle(handle);
    m_task = std::move(task);
    return true;
}

bool CTransferWorker::Join(DWORD timeoutMs) {
    if (!m_task) return true;
    if (WaitForSingleObject(m_task->done.Get(), timeoutMs) != WAIT_OBJECT_0) return false;
    m_task.reset();
    return true;
}

void CTransferWorker::Detach() {
    if (!m_task) return;
    {
        base::CLockGuard lock(ThePool().lock);
        m_task->released = true;
    }
    m_task.reset();
}

HANDLE CTransferWorker::Done() const { return m_task ? m_task->done.Get() : nullptr; }
