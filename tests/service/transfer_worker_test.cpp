// The transfer window's worker: jobs on threads kept between transfers.
#include <gtest/gtest.h>

#include <atomic>

#include "base/Scoped.h"
#include "service/TransferWorker.h"

namespace {

TEST(TransferWorker, ASecondJobRunsOnTheThreadTheFirstLeft) {
    CTransferWorker worker;
    DWORD first = 0, second = 0;
    // The job runs on another thread and writes into a local of this test, so first may be read
    // only after Join has returned true.
    ASSERT_TRUE(worker.Start([&first] { first = GetCurrentThreadId(); }));
    ASSERT_TRUE(worker.Join(60000));
    EXPECT_EQ(nullptr, worker.Done()) << "a joined job is gone";
    ASSERT_TRUE(worker.Start([&second] { second = GetCurrentThreadId(); }));
    ASSERT_TRUE(worker.Join(60000));
    // Both ids start at 0, so without this check two jobs that never ran would still compare equal
    // below.
    EXPECT_NE(0u, first);
    EXPECT_NE(GetCurrentThreadId(), first) << "the job ran on a thread of its own";
    EXPECT_EQ(first, second) << "the second job ran on the thread the first one left";
}

TEST(TransferWorker, OneJobAtATime) {
    // A manual-reset event stays signalled once set. It is declared before the worker, so it is
    // closed only after the worker has been destroyed.
    base::CScopedHandle release(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    CTransferWorker worker;
    HANDLE go = release.Get();
    ASSERT_TRUE(worker.Start([go] { WaitForSingleObject(go, 60000); }));
    EXPECT_FALSE(worker.Start([] {})) << "a job is still running";
    // A wait of 0 only polls. The failed Join leaves the job in place, which is why Done() still
    // gives a handle to wait on and the later Join succeeds.
    EXPECT_FALSE(worker.Join(0));
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(worker.Done(), 0));
    SetEvent(go);
    EXPECT_TRUE(worker.Join(60000));
}

TEST(TransferWorker, AJobLetGoKeepsItsThreadWhichEndsWithIt) {
    base::CScopedHandle release(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    base::CScopedHandle started(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    HANDLE go = release.Get(), up = started.Get();
    // Atomic because the job's thread writes it while the test's thread reads it, with no Join
    // between them.
    std::atomic<DWORD> letGo{0};
    CTransferWorker hung;
    ASSERT_TRUE(hung.Start([go, up, &letGo] {
        letGo = GetCurrentThreadId();
        SetEvent(up);
        WaitForSingleObject(go, 60000);
    }));
    // Until the job signals this event, letGo may still be 0 and there would be no thread id to
    // open.
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(up, 60000));
    // Opened while the job is still blocked. The handle keeps the thread object alive after
    // Detach, so its id cannot be given to another thread before the comparison below and its end
    // can be waited for.
    base::CScopedHandle thread(OpenThread(SYNCHRONIZE, FALSE, letGo));
    ASSERT_TRUE(thread.IsValid());
    hung.Detach();
    EXPECT_EQ(nullptr, hung.Done());

    // Meanwhile the next transfer's job runs on another thread.
    CTransferWorker next;
    DWORD other = 0;
    ASSERT_TRUE(next.Start([&other] { other = GetCurrentThreadId(); }));
    ASSERT_TRUE(next.Join(60000));
    EXPECT_NE(letGo.load(), other);

    // Released only after the second worker's job has been joined, so the detached thread was
    // alive all through that job.
    SetEvent(go);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread.Get(), 60000)) << "the thread of a job let go ends with it";
}

}  // namespace
