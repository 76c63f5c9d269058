// Helpers shared by the test programs: their folder, fresh temporary names,
// child programs with captured output, and Wine's Windows version for one
// program.
#pragma once
#include <windows.h>

#include <string>

std::wstring TestFolder();                             // folder of the running test program, with '\'
std::wstring TempFile(const wchar_t* stem);            // a fresh name in the temporary folder (not created)
std::wstring TempFolder(const wchar_t* stem = L"kt");  // a fresh, created folder, with '\'
// Writes a whole file; false when it cannot be created or written.
bool WriteBytes(const std::wstring& path, const std::string& bytes);

// The Unix path of a Windows path under Wine; empty elsewhere or when it has none.
std::wstring UnixPath(const std::wstring& windowsPath);

// A screenshot of the X display, taken by ImageMagick on the Unix side (only
// under Wine; elsewhere nothing is taken), into the test folder's "screenshots".
void Screenshot(const std::wstring& name);

struct ProcessResult {
    bool started = false;
    DWORD exitCode = 0;
    std::string output;  // standard output and error, as bytes
};
ProcessResult RunAndCapture(const std::wstring& commandLine, DWORD timeoutMs = 60000);

// Sets HKCU\Software\Wine\AppDefaults\<program>\Version for its lifetime.
class ScopedWineVersion {
public:
    ScopedWineVersion(const wchar_t* program, const wchar_t* version);
    ~ScopedWineVersion();
    ScopedWineVersion(const ScopedWineVersion&) = delete;
    ScopedWineVersion& operator=(const ScopedWineVersion&) = delete;

private:
    std::wstring m_key;
};
