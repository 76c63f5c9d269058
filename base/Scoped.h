// Owning wrappers for the system's handles: the handle is released when the
// wrapper goes out of scope, on every way out of a function.
#pragma once
#include <windows.h>
#include <wininet.h>
#include <winspool.h>

#include <utility>

namespace base {

// One owner of one handle. Traits give the handle type, its empty value and
// how it is released.
template <typename Traits>
class CScoped {
public:
    using Type = typename Traits::Type;

    CScoped() = default;
    explicit CScoped(Type handle) : m_handle(handle) {}
    ~CScoped() { Reset(); }
    CScoped(const CScoped&) = delete;
    CScoped& operator=(const CScoped&) = delete;
    CScoped(CScoped&& other) noexcept : m_handle(other.Release()) {}
    CScoped& operator=(CScoped&& other) noexcept {
        if (this != &other) Reset(other.Release());
        return *this;
    }

    Type Get() const { return m_handle; }
    bool IsValid() const { return m_handle != Traits::Empty(); }
    explicit operator bool() const { return IsValid(); }

    // Releases the handle held now and takes the new one.
    void Reset(Type handle = Traits::Empty()) {
        if (IsValid()) Traits::Close(m_handle);
        m_handle = handle;
    }
    // Gives the handle up without releasing it.
    Type Release() { return std::exchange(m_handle, Traits::Empty()); }
    // For functions that return a handle through an argument: releases the
    // handle held now, then lets the function fill in the new one.
    Type* Receive() {
        Reset();
        return &m_handle;
    }

private:
    Type m_handle = Traits::Empty();
};

namespace traits {
struct Handle {  // events, threads, processes, mutexes: null when empty
    using Type = HANDLE;
    static Type Empty() { return nullptr; }
    static void Close(Type h) { CloseHandle(h); }
};
struct File {  // CreateFile and friends: INVALID_HANDLE_VALUE when empty
    using Type = HANDLE;
    static Type Empty() { return INVALID_HANDLE_VALUE; }
    static void Close(Type h) { CloseHandle(h); }
};
struct Find {
    using Type = HANDLE;
    static Type Empty() { return INVALID_HANDLE_VALUE; }
    static void Close(Type h) { FindClose(h); }
};
struct RegKey {
    using Type = HKEY;
    static Type Empty() { return nullptr; }
    static void Close(Type h) { RegCloseKey(h); }
};
struct Internet {
    using Type = HINTERNET;
    static Type Empty() { return nullptr; }
    static void Close(Type h) { InternetCloseHandle(h); }
};
struct Module {
    using Type = HMODULE;
    static Type Empty() { return nullptr; }
    static void Close(Type h) { FreeLibrary(h); }
};
struct Printer {
    using Type = HANDLE;
    static Type Empty() { return nullptr; }
    static void Close(Type h) { ClosePrinter(h); }
};
struct Service {  // service manager and service handles
    using Type = SC_HANDLE;
    static Type Empty() { return nullptr; }
    static void Close(Type h) { CloseServiceHandle(h); }
};
struct GdiObject {
    using Type = HGDIOBJ;
    static Type Empty() { return nullptr; }
    static void Close(Type h) { DeleteObject(h); }
};
}  // namespace traits

using CScopedHandle = CScoped<traits::Handle>;
using CScopedFile = CScoped<traits::File>;
using CScopedFind = CScoped<traits::Find>;
using CScopedKey = CScoped<traits::RegKey>;
using CScopedInternet = CScoped<traits::Internet>;
using CScopedModule = CScoped<traits::Module>;
using CScopedPrinter = CScoped<traits::Printer>;
using CScopedService = CScoped<traits::Service>;
using CScopedGdiObject = CScoped<traits::GdiObject>;

// Holds a critical section for the life of the guard.
class CLockGuard {
public:
    explicit CLockGuard(CRITICAL_SECTION& section) : m_section(section) { EnterCriticalSection(&m_section); }
    ~CLockGuard() { LeaveCriticalSection(&m_section); }
    CLockGuard(const CLockGuard&) = delete;
    CLockGuard& operator=(const CLockGuard&) = delete;

private:
    CRITICAL_SECTION& m_section;
};

}  // namespace base
