// Runs a program as our debuggee: collects its debug output and stops its
// restart request. The program calls ExitWindowsEx as it would on Windows;
// a breakpoint on that function records the flags and returns success
// instead of ending the session of the Wine prefix. Optionally the programs
// the debuggee starts are followed too, each with its own breakpoint.
#pragma once
#include <windows.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CDebuggeeRun {
public:
    // One ExitWindowsEx call of a followed process.
    struct ExitWindowsCall {
        DWORD pid;
        std::wstring image;  // file name of the process's program, e.g. "KTCleaner.exe"
        UINT flags;
    };

    ~CDebuggeeRun();
    // Before Start: also debug every program the debuggee starts (and those
    // they start). The run then ends when all of them have ended.
    void FollowChildren(bool follow) { m_follow = follow; }
    // Starts the program (full command line) on a thread of our own, which
    // is the debugger; false when it could not be started.
    bool Start(const std::wstring& commandLine);
    // Waits for the program (and every followed process) to end; false on
    // time-out (they are then killed).
    bool Wait(DWORD timeoutMs);
    // Waits until a followed process of that program file name has started;
    // its pid, 0 on time-out.
    DWORD WaitChildStarted(const std::wstring& image, DWORD timeoutMs) const;
    // Waits until the followed process has ended; false on time-out.
    bool WaitChildEnded(DWORD pid, DWORD timeoutMs) const;

    DWORD Pid() const { return m_pid; }
    DWORD ExitCode() const { return m_exitCode; }
    // Debug output lines so far (ANSI code page turned to UTF-16).
    std::vector<std::wstring> Lines() const;
    // Flags of each ExitWindowsEx call of the program itself.
    std::vector<UINT> ExitWindowsCalls() const;
    // Every ExitWindowsEx call, of the program and of the followed processes.
    std::vector<ExitWindowsCall> AllExitWindowsCalls() const;
    // True when the breakpoint could be placed.
    bool Intercepting() const { return m_intercepting; }

private:
    struct Followed {
        DWORD pid;
        std::wstring image;
        HANDLE process;  // the debug event's handle, valid until the process's end is continued
        bool placed;
        bool ended;
    };
    void Loop(std::wstring commandLine);
    Followed* Find(DWORD pid);
    const Followed* FindImage(const std::wstring& image) const;

    std::thread m_thread;
    HANDLE m_started = nullptr;
    HANDLE m_ended = nullptr;
    volatile bool m_startOk = false;
    volatile bool m_intercepting = false;
    DWORD m_pid = 0;
    DWORD m_exitCode = 0;
    HANDLE m_process = nullptr;
    mutable std::mutex m_lock;
    std::vector<std::wstring> m_lines;
    std::vector<ExitWindowsCall> m_exitWindows;
    std::vector<Followed> m_followed;
    bool m_follow = false;
};
