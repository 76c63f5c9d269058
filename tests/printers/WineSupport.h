// Starting helper programs under a chosen Windows version of Wine, and the
// virtual printer hardware that the real-device tests use.
#pragma once
#include <windows.h>

#include <string>

struct ProcessResult {
    bool started = false;
    DWORD exitCode = 0;
    std::string output;  // standard output, as bytes
};
ProcessResult RunAndCapture(const std::wstring& commandLine, DWORD timeoutMs = 60000);

// Sets HKCU\Software\Wine\AppDefaults\<program>\Version for its lifetime.
class ScopedWineVersion {
public:
    ScopedWineVersion(const wchar_t* program, const wchar_t* version);
    ~ScopedWineVersion();

private:
    std::wstring m_key;
};

// The configuration the virtual hardware starts with.
extern const char kParallelId[];
extern const char kUsbPrinterIds[3][64];
extern const wchar_t kUsbPrinterVidPid[];

// Whether the virtual hardware came up before the tests, and why not.
bool VirtualHardwareUp();
const std::wstring& VirtualHardwareError();
// Installs the gtest environment that starts it.
void AddVirtualHardwareEnvironment();
