/*
 * Drives a debuggee from a thread of its own and shares what it learns through fields guarded by
 * m_lock. Start launches Loop on that thread because Windows delivers debug events only to the
 * thread that created the process; m_started hands back the outcome and m_ended announces the end.
 * Loop keeps one record per process, plants a breakpoint as user32 loads, and answers each hit by
 * faking the function's return. Callers meanwhile copy results or poll the records, and Wait joins
 * the thread. Start must come first, and following children must be chosen before it.
 */
#include "DebuggeeRun.h"

#include "base/Text.h"

namespace {

// The address of ExitWindowsEx; system libraries sit at the same address in
// every process of the prefix, which the loop checks against the debuggee's
// own user32 load address.
void* ExitWindowsAddress(HMODULE& user32) {
    user32 = GetModuleHandleW(L"user32.dll");
    // The module is never freed here, so the address stays usable for the whole run.
    if (!user32) user32 = LoadLibraryW(L"user32.dll");
    return user32 ? reinterpret_cast<void*>(GetProcAddress(user32, "ExitWindowsEx")) : nullptr;
}

// lpImageName is an address inside the debuggee that holds a pointer to the name, so two reads are
// needed: first the pointer, then the characters. Either may be absent, and the empty result then
// matches no module.
std::wstring ModuleNameAt(HANDLE process, const LOAD_DLL_DEBUG_INFO& info) {
    if (!info.lpImageName) return L"";
    void* namePointer = nullptr;
    SIZE_T got = 0;
    if (!ReadProcessMemory(process, info.lpImageName, &namePointer, sizeof(namePointer), &got) || !namePointer)
        return L"";
    wchar_t name[MAX_PATH] = {};
    char nameA[MAX_PATH] = {};
    if (info.fUnicode) {
        // One element less than the buffer is read, so the zeros it was filled with always end the
        // string.
        ReadProcessMemory(process, namePointer, name, sizeof(name) - sizeof(wchar_t), &got);
        return name;
    }
    ReadProcessMemory(process, namePointer, nameA, sizeof(nameA) - 1, &got);
    return base::FromCodePage(nameA, CP_ACP);
}

// The length test keeps the start of the comparison inside the text. For a 30-character path and
// the tail "user32.dll" (10), comparing starts at index 20; a bare "USER32.DLL" starts at 0 and
// matches too.
bool EndsWithNoCase(const std::wstring& text, const wchar_t* tail) {
    size_t n = wcslen(tail);
    return text.size() >= n && _wcsicmp(text.c_str() + text.size() - n, tail) == 0;
}

// The file name of a process's program, empty when it cannot be read.
std::wstring ImageName(HANDLE process) {
    // Newer than the Windows version the build targets: looked up by name.
    using QueryName = BOOL(WINAPI*)(HANDLE, DWORD, LPWSTR, PDWORD);
    auto query = reinterpret_cast<QueryName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "QueryFullProcessImageNameW")));
    wchar_t path[MAX_PATH * 2] = {};
    // In: the buffer's capacity in characters. Out: the length of the path without its terminator,
    // which the string is built from.
    DWORD size = MAX_PATH * 2;
    if (!query || !query(process, 0, path, &size)) return L"";
    std::wstring full(path, size);
    size_t slash = full.find_last_of(L"\\/");
    return slash == std::wstring::npos ? full : full.substr(slash + 1);
}

}  // namespace

// A std::thread that is still joinable when destroyed ends the whole test program, so the run is
// waited for or killed here. The events are closed only after the join, when Loop can no longer
// signal them.
CDebuggeeRun::~CDebuggeeRun() {
    if (m_thread.joinable()) {
        if (!Wait(60000)) Wait(10000);
    }
    if (m_started) CloseHandle(m_started);
    if (m_ended) CloseHandle(m_ended);
}

bool CDebuggeeRun::Start(const std::wstring& commandLine) {
    m_started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_thread = std::thread(&CDebuggeeRun::Loop, this, commandLine);
    // Loop sets this event on both its success and its failure path, so the wait needs no time
    // limit. m_startOk is written before the event and may be read after it.
    WaitForSingleObject(m_started, INFINITE);
    if (!m_startOk) {
        // Joining here leaves no thread for Wait or the destructor to deal with.
        m_thread.join();
        return false;
    }
    return true;
}

bool CDebuggeeRun::Wait(DWORD timeoutMs) {
    if (!m_thread.joinable()) return true;
    bool ended = WaitForSingleObject(m_ended, timeoutMs) == WAIT_OBJECT_0;
    if (!ended) {
        // Loop clears m_process under this lock before closing the handle, so the handle cannot go
        // stale between the test and the kill. The lock must be released before the join below,
        // since Loop needs it to finish.
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_process) TerminateProcess(m_process, 0xDEAD);
        for (const Followed& f : m_followed) {
            // The program itself was already killed through m_process; the others are reopened by
            // pid with the right to terminate.
            if (f.ended || f.pid == m_pid) continue;
            HANDLE child = OpenProcess(PROCESS_TERMINATE, FALSE, f.pid);
            if (child) {
                TerminateProcess(child, 0xDEAD);
                CloseHandle(child);
            }
        }
    }
    // Killed processes still report their exit to the debugger, which is what lets Loop come to
    // its end.
    m_thread.join();
    return ended;
}

// Records are not removed when a process ends, so a child that started and finished between two
// polls is still found. With several of the same name, the earliest one is returned.
DWORD CDebuggeeRun::WaitChildStarted(const std::wstring& image, DWORD timeoutMs) const {
    for (DWORD start = GetTickCount();; Sleep(50)) {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            if (const Followed* f = FindImage(image)) return f->pid;
        }
        // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10
        // gives 32 ms. Testing after the look means a time-out of 0 still checks once.
        if (GetTickCount() - start >= timeoutMs) return 0;
    }
}

// A pid that was never followed is not told apart from one still running: both give false after
// the full time.
bool CDebuggeeRun::WaitChildEnded(DWORD pid, DWORD timeoutMs) const {
    for (DWORD start = GetTickCount();; Sleep(50)) {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            for (const Followed& f : m_followed)
                if (f.pid == pid && f.ended) return true;
        }
        if (GetTickCount() - start >= timeoutMs) return false;
    }
}

// The caller holds m_lock. Ended records are skipped because Windows may give their pid to a new
// process.
CDebuggeeRun::Followed* CDebuggeeRun::Find(DWORD pid) {
    for (Followed& f : m_followed)
        if (f.pid == pid && !f.ended) return &f;
    return nullptr;
}

const CDebuggeeRun::Followed* CDebuggeeRun::FindImage(const std::wstring& image) const {
    for (const Followed& f : m_followed)
        if (f.pid != m_pid && _wcsicmp(f.image.c_str(), image.c_str()) == 0) return &f;
    return nullptr;
}

std::vector<std::wstring> CDebuggeeRun::Lines() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_lines;
}

std::vector<UINT> CDebuggeeRun::ExitWindowsCalls() const {
    std::lock_guard<std::mutex> hold(m_lock);
    std::vector<UINT> flags;
    // The record list mixes all followed processes; only the calls of the program itself are kept,
    // in the order they were made.
    for (const ExitWindowsCall& call : m_exitWindows)
        if (call.pid == m_pid) flags.push_back(call.flags);
    return flags;
}

std::vector<CDebuggeeRun::ExitWindowsCall> CDebuggeeRun::AllExitWindowsCalls() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_exitWindows;
}

void CDebuggeeRun::Loop(std::wstring commandLine) {
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    // CreateProcessW may write to its command line, so it gets a modifiable copy with its own
    // terminator.
    std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
    line.push_back(0);
    DWORD flags = m_follow ? DEBUG_PROCESS : DEBUG_ONLY_THIS_PROCESS;
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, flags, nullptr, nullptr, &si, &pi)) {
        SetEvent(m_started);
        SetEvent(m_ended);
        return;
    }
    {
        // Set before m_started is signalled, so Pid() is valid as soon as Start returns true.
        std::lock_guard<std::mutex> hold(m_lock);
        m_process = pi.hProcess;
        m_pid = pi.dwProcessId;
    }
    m_startOk = true;
    SetEvent(m_started);

    HMODULE ourUser32 = nullptr;
    BYTE* target = static_cast<BYTE*>(ExitWindowsAddress(ourUser32));
    DEBUG_EVENT event = {};
    for (;;) {
        if (!WaitForDebugEvent(&event, INFINITE)) break;
        DWORD status = DBG_CONTINUE;
        Followed* process = nullptr;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            // The pointer stays good after the lock is released, because only this thread adds to
            // m_followed.
            process = Find(event.dwProcessId);
        }
        // A process has no record yet when its creation event arrives, hence the fallback.
        HANDLE processHandle = process ? process->process : pi.hProcess;
        switch (event.dwDebugEventCode) {
        case OUTPUT_DEBUG_STRING_EVENT: {
            const OUTPUT_DEBUG_STRING_INFO& info = event.u.DebugString;
            SIZE_T got = 0;
            std::wstring text;
            if (info.fUnicode) {
                // The extra zero element ends the text even if the read brings no terminator; a
                // failed read yields an empty line.
                std::vector<wchar_t> buffer(info.nDebugStringLength + 1, 0);
                ReadProcessMemory(processHandle, info.lpDebugStringData, buffer.data(),
                                  info.nDebugStringLength * sizeof(wchar_t), &got);
                text = buffer.data();
            } else {
                std::vector<char> buffer(info.nDebugStringLength + 1, 0);
                ReadProcessMemory(processHandle, info.lpDebugStringData, buffer.data(), info.nDebugStringLength, &got);
                text = base::FromCodePage(buffer.data(), CP_ACP);
            }
            std::lock_guard<std::mutex> hold(m_lock);
            m_lines.push_back(text);
            break;
        }
        case LOAD_DLL_DEBUG_EVENT: {
            std::wstring name = ModuleNameAt(processHandle, event.u.LoadDll);
            // The target was looked up in our own process, so it fits the debuggee only when
            // user32 has the same base there. The placed flag limits this to one breakpoint per
            // process.
            if (process && !process->placed && target && EndsWithNoCase(name, L"user32.dll") &&
                event.u.LoadDll.lpBaseOfDll == reinterpret_cast<void*>(ourUser32)) {
                SIZE_T done = 0;
                // The one-byte int3 instruction. It is not taken out after a hit, so later calls
                // are caught as well.
                const BYTE breakpoint = 0xCC;
                BYTE original = 0;
                if (ReadProcessMemory(processHandle, target, &original, 1, &done) &&
                    WriteProcessMemory(processHandle, target, &breakpoint, 1, &done)) {
                    FlushInstructionCache(processHandle, target, 1);
                    process->placed = true;
                    // Intercepting() speaks for the program itself, not for its children.
                    if (event.dwProcessId == pi.dwProcessId) m_intercepting = true;
                }
            }
            // The debugger owns the file handle that comes with this event and has to close it.
            if (event.u.LoadDll.hFile) CloseHandle(event.u.LoadDll.hFile);
            break;
        }
        case CREATE_PROCESS_DEBUG_EVENT: {
            if (event.u.CreateProcessInfo.hFile) CloseHandle(event.u.CreateProcessInfo.hFile);
            // Not ours to close: the system does so when the exit event is continued.
            HANDLE handle = event.u.CreateProcessInfo.hProcess;
            Followed followed = {event.dwProcessId, ImageName(handle), handle, false, false};
            std::lock_guard<std::mutex> hold(m_lock);
            m_followed.push_back(followed);
            break;
        }
        case EXCEPTION_DEBUG_EVENT: {
            const EXCEPTION_RECORD& record = event.u.Exception.ExceptionRecord;
            // Breakpoints elsewhere, such as the one the loader raises at process start, fall
            // through both branches and are simply continued.
            if (record.ExceptionCode == EXCEPTION_BREAKPOINT && process && process->placed &&
                record.ExceptionAddress == target) {
                // Return from ExitWindowsEx with TRUE, as if the restart had
                // been accepted.
                HANDLE thread = OpenThread(THREAD_ALL_ACCESS, FALSE, event.dwThreadId);
                CONTEXT context = {};
                context.ContextFlags = CONTEXT_FULL;
                if (thread && GetThreadContext(thread, &context)) {
#ifdef _WIN64
                    // In the x64 calling convention the first argument arrives in rcx.
                    UINT exitFlags = static_cast<UINT>(context.Rcx);
                    DWORD64 returnAddress = 0;
                    SIZE_T done = 0;
                    // The breakpoint is the function's first byte, so nothing has been pushed yet
                    // and the stack pointer still points at the return address. Adding 8 below
                    // pops it, as a ret would.
                    ReadProcessMemory(processHandle, reinterpret_cast<void*>(context.Rsp), &returnAddress,
                                      sizeof(returnAddress), &done);
                    context.Rip = returnAddress;
                    context.Rsp += 8;
                    context.Rax = 1;
#else
                    // On x86 the arguments are on the stack: return address at Esp, flags at Esp +
                    // 4, reason at Esp + 8.
                    UINT exitFlags = 0;
                    DWORD returnAddress = 0;
                    SIZE_T done = 0;
                    ReadProcessMemory(processHandle, reinterpret_cast<void*>(context.Esp), &returnAddress,
                                      sizeof(returnAddress), &done);
                    ReadProcessMemory(processHandle, reinterpret_cast<void*>(context.Esp + 4), &exitFlags,
                                      sizeof(exitFlags), &done);
                    context.Eip = returnAddress;
                    context.Esp += 12;  // stdcall: return address and two arguments
                    context.Eax = 1;
#endif
                    SetThreadContext(thread, &context);
                    std::lock_guard<std::mutex> hold(m_lock);
                    m_exitWindows.push_back({event.dwProcessId, process->image, exitFlags});
                }
                if (thread) CloseHandle(thread);
            } else if (record.ExceptionCode != EXCEPTION_BREAKPOINT) {
                // Passes the exception to the program's own handlers; reporting it as handled
                // would run the faulting instruction again.
                status = DBG_EXCEPTION_NOT_HANDLED;
            }
            break;
        }
        default: break;
        }
        // Kept outside the switch so that break leaves the event loop.
        if (event.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT) {
            bool last = true;
            {
                std::lock_guard<std::mutex> hold(m_lock);
                if (process) process->ended = true;
                // If the program ends while a followed child still runs, the child's record keeps
                // last false and the loop goes on.
                for (const Followed& f : m_followed)
                    if (!f.ended) last = false;
                if (event.dwProcessId == pi.dwProcessId) m_exitCode = event.u.ExitProcess.dwExitCode;
            }
            // Needed before leaving too, as the process cannot finish exiting until its event is
            // continued.
            ContinueDebugEvent(event.dwProcessId, event.dwThreadId, DBG_CONTINUE);
            // Without following, the program's own end ends the run.
            if (last || (!m_follow && event.dwProcessId == pi.dwProcessId)) break;
            continue;
        }
        ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status);
    }
    CloseHandle(pi.hThread);
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_process = nullptr;
    }
    CloseHandle(pi.hProcess);
    // Signalled last, so whoever sees it finds the exit code and all records complete.
    SetEvent(m_ended);
}
