// Runs a program as our debuggee: collects its debug output and stops its
// restart request. The program calls ExitWindowsEx as it would on Windows;
// a breakpoint on that function records the flags and returns success
// instead of ending the session of the Wine prefix.
#pragma once
#include <windows.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CDebuggeeRun {
public:
    ~CDebuggeeRun();
    // Starts the program (full command line) on a thread of our own, which
    // is the debugger; false when it could not be started.
    bool Start(const std::wstring& commandLine);
    // Waits for the program to end; false on time-out (it is then killed).
    bool Wait(DWORD timeoutMs);

    DWORD Pid() const { return m_pid; }
    DWORD ExitCode() const { return m_exitCode; }
    // Debug output lines so far (ANSI code page turned to UTF-16).
    std::vector<std::wstring> Lines() const;
    // Flags of each ExitWindowsEx call.
    std::vector<UINT> ExitWindowsCalls() const;
    // True when the breakpoint could be placed.
    bool Intercepting() const { return m_intercepting; }

private:
    void Loop(std::wstring commandLine);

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
    std::vector<UINT> m_exitWindows;
};
