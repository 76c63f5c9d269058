// The cleaner's diagnostics: lines prefixed "KTCleaner : " on the debugger
// output. A test can take them instead.
#pragma once
#include <functional>
#include <string>

void CleanerDebug(const wchar_t* fmt, ...);
// Error trace of the cleaner: the last error code for a failure label (0 when
// there is none), with a debug line.
unsigned long CleanerErrorTrace(const wchar_t* label);
// Replaces the debugger output (an empty function restores it).
void SetCleanerDebugSink(std::function<void(const std::wstring&)> sink);
