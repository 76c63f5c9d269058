// Starting helper programs under a chosen Windows version of Wine, and the
// virtual printer hardware that the real-device tests use.
#pragma once
#include <windows.h>

#include <string>

#include "tests/common/TestProcess.h"

// The configuration the virtual hardware starts with.
extern const char kParallelId[];
extern const char kUsbPrinterIds[3][64];
extern const wchar_t kUsbPrinterVidPid[];

// Whether the virtual hardware came up before the tests, and why not.
bool VirtualHardwareUp();
const std::wstring& VirtualHardwareError();
// Installs the gtest environment that starts it.
void AddVirtualHardwareEnvironment();
