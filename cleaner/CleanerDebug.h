// The cleaner's diagnostics: lines prefixed "KTCleaner : " on the debugger
// output. A test can take them instead.
#pragma once
#include <functional>
#include <string>

void CleanerDebug(const wchar_t* fmt, ...);
// Error trace of the cleaner: the debug line "<label> LastError=<code>" with
// the thread's last error code, which it returns (and leaves in place).
unsigned long CleanerErrorTrace(const wchar_t* label);
// Replaces the debugger output (an empty function restores it).
void SetCleanerDebugSink(std::function<void(const std::wstring&)> sink);
