/*
 * Starts hidden processes and requests a restart through one replaceable ICleanerSystem:
 * CleanerSystem() returns the object last given to SetCleanerSystem, or the Win32 one while that
 * pointer is null.
 */
#include "CleanerSystem.h"

#include <vector>

#include "base/Scoped.h"
#include "printers/PrinterPlatform.h"

namespace {
ICleanerSystem* g_system = nullptr;
}

bool CWin32CleanerSystem::RunHidden(const std::wstring& commandLine) {
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION pi = {};
    // CreateProcessW may write into its command line, so it gets a zero-terminated copy instead of
    // the caller's constant string.
    std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
    line.push_back(L'\0');
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
    // Not waited for: both handles go at once.
    base::CScopedHandle thread(pi.hThread), process(pi.hProcess);
    return true;
}

bool CWin32CleanerSystem::RequestRestart(UINT flags) { return ExitWindowsEx(flags, 0) != FALSE; }

ICleanerSystem& CleanerSystem() {
    static CWin32CleanerSystem win32;
    return g_system ? *g_system : win32;
}

ICleanerSystem* SetCleanerSystem(ICleanerSystem* system) {
    ICleanerSystem* previous = g_system;
    g_system = system;
    return previous;
}

void CleanerSleep(DWORD ms) { Platform().pClock->Sleep(ms); }
