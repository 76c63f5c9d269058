// Owning wrappers release their handle on every way out of a scope.
#include <gtest/gtest.h>
#include <windows.h>

#include <utility>

#include "base/Scoped.h"

namespace {

// The query fails for a closed handle. The answer is meaningful only while no new handle has taken
// over the same value, so it is asked right after the close.
bool IsOpen(HANDLE handle) {
    DWORD flags = 0;
    return GetHandleInformation(handle, &flags) != 0;
}

bool IsOpenKey(HKEY key) {
    DWORD subkeys = 0;
    return RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr) == ERROR_SUCCESS;
}

}  // namespace

TEST(Scoped, HandleIsClosedAtTheEndOfItsScope) {
    HANDLE raw = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_TRUE(IsOpen(raw));
    {
        base::CScopedHandle event(raw);
        EXPECT_TRUE(event);
        EXPECT_EQ(raw, event.Get());
    }
    EXPECT_FALSE(IsOpen(raw));
}

TEST(Scoped, ReleaseGivesTheHandleUpAndMoveHandsItOn) {
    HANDLE raw = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    {
        base::CScopedHandle first(raw);
        base::CScopedHandle second(std::move(first));
        EXPECT_FALSE(first);
        EXPECT_EQ(raw, second.Get());
        // Release returns the handle and leaves the wrapper empty, so neither destructor closes it
        // at the end of the block.
        EXPECT_EQ(raw, second.Release());
        EXPECT_FALSE(second);
    }
    EXPECT_TRUE(IsOpen(raw)) << "released, so not closed";
    // Takes ownership of the released handle again; otherwise the test would leak it.
    base::CScopedHandle again(raw);
    // The new event is created before Reset runs, while the old handle is still open, so it cannot
    // receive the old value and spoil the check below.
    again.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    EXPECT_FALSE(IsOpen(raw)) << "Reset closes the handle held before";
}

TEST(Scoped, EmptyValuesDifferByKind) {
    // A failed CreateFileW returns INVALID_HANDLE_VALUE, which is not null, so a plain null test
    // would take it for an open file.
    base::CScopedFile missing(
        CreateFileW(L"C:\\no such folder\\no such file", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_FALSE(missing) << "INVALID_HANDLE_VALUE is empty for files";
    base::CScopedHandle none;
    EXPECT_FALSE(none) << "null is empty for plain handles";
}

TEST(Scoped, KeyFilledThroughReceiveIsClosed) {
    HKEY raw = nullptr;
    {
        base::CScopedKey key;
        ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE", 0, KEY_READ, key.Receive()));
        // The raw value is kept so that the key can still be queried after its wrapper is gone.
        raw = key.Get();
        EXPECT_TRUE(IsOpenKey(raw));
    }
    EXPECT_FALSE(IsOpenKey(raw));
}

TEST(Scoped, LockGuardHoldsTheSectionForItsScope) {
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    {
        base::CLockGuard guard(section);
        // A second thread is needed because a critical section lets its owning thread enter again.
        // The lambda captures nothing, as a thread routine must be a plain function pointer, and
        // gets the section through its parameter.
        HANDLE other = CreateThread(
            nullptr, 0,
            [](LPVOID param) -> DWORD {
                auto* s = static_cast<CRITICAL_SECTION*>(param);
                if (!TryEnterCriticalSection(s)) return 1;
                LeaveCriticalSection(s);
                return 0;
            },
            &section, 0, nullptr);
        // The exit code is final only after the thread has ended; before that the query would give
        // STILL_ACTIVE.
        WaitForSingleObject(other, INFINITE);
        DWORD code = 0;
        GetExitCodeThread(other, &code);
        CloseHandle(other);
        EXPECT_EQ(1u, code) << "another thread cannot enter while the guard holds it";
    }
    EXPECT_TRUE(TryEnterCriticalSection(&section));
    LeaveCriticalSection(&section);
    DeleteCriticalSection(&section);
}
