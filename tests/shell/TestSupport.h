// Helpers for tests that start programs, count messages or set Wine's
// Windows version for one program.
#pragma once
#include <windows.h>

#include <string>

#include "base/Window.h"

std::wstring TestFolder();                  // folder of the running test program, with '\'
std::wstring TempFile(const wchar_t* stem);  // a fresh name in the temporary folder

struct ProcessResult {
    bool started = false;
    DWORD exitCode = 0;
    std::string output;  // standard output, as bytes
};
ProcessResult RunAndCapture(const std::wstring& commandLine, DWORD timeoutMs = 30000);

// Sets HKCU\Software\Wine\AppDefaults\<program>\Version for its lifetime.
class ScopedWineVersion {
public:
    ScopedWineVersion(const wchar_t* program, const wchar_t* version);
    ~ScopedWineVersion();

private:
    std::wstring m_key;
};

// A hidden window that counts the WM_APP + 7 messages it receives.
class MessageCounter : public base::CWindow {
public:
    MessageCounter();
    int Count() const { return m_count; }

protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    int m_count = 0;
};
