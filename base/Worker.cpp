#include "Worker.h"

namespace base {

bool CWorkerThread::Start(std::function<void()> job) {
    if (IsRunning()) return false;
    Join();
    m_job = std::move(job);
    m_hThread = CreateThread(nullptr, 0, &CWorkerThread::ThreadMain, this, 0, nullptr);
    return m_hThread != nullptr;
}

bool CWorkerThread::Join(DWORD timeoutMs) {
    if (!m_hThread) return true;
    if (WaitForSingleObject(m_hThread, timeoutMs) != WAIT_OBJECT_0) return false;
    CloseHandle(m_hThread);
    m_hThread = nullptr;
    return true;
}

bool CWorkerThread::IsRunning() const {
    return m_hThread && WaitForSingleObject(m_hThread, 0) == WAIT_TIMEOUT;
}

DWORD WINAPI CWorkerThread::ThreadMain(LPVOID param) {
    auto* self = static_cast<CWorkerThread*>(param);
    self->m_job();
    return 0;
}

}  // namespace base
