/*
 * Runs a job on a thread of its own. The job moves to the heap and belongs to the new thread,
 * which deletes it after the run, while the object keeps only the thread handle.
 */
#include "Worker.h"

namespace base {

bool CWorkerThread::Start(std::function<void()> job) {
    if (IsRunning()) return false;
    // An earlier job has ended by now, so this returns at once and just closes its handle.
    Join();
    // The thread owns its job, so a detached thread never touches this object.
    auto* owned = new std::function<void()>(std::move(job));
    m_hThread = CreateThread(nullptr, 0, &CWorkerThread::ThreadMain, owned, 0, nullptr);
    if (!m_hThread) delete owned;
    return m_hThread != nullptr;
}

bool CWorkerThread::Join(DWORD timeoutMs) {
    if (!m_hThread) return true;
    // On a timeout the handle is kept, so a later Join can wait again.
    if (WaitForSingleObject(m_hThread, timeoutMs) != WAIT_OBJECT_0) return false;
    CloseHandle(m_hThread);
    m_hThread = nullptr;
    return true;
}

void CWorkerThread::Detach() {
    if (m_hThread) CloseHandle(m_hThread);
    m_hThread = nullptr;
}

bool CWorkerThread::IsRunning() const { return m_hThread && WaitForSingleObject(m_hThread, 0) == WAIT_TIMEOUT; }

DWORD WINAPI CWorkerThread::ThreadMain(LPVOID param) {
    auto* job = static_cast<std::function<void()>*>(param);
    (*job)();
    delete job;
    return 0;
}

}  // namespace base
