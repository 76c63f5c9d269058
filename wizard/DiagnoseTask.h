// The diagnosis task's pieces that stand on their own: how a scan driver's
// uninstall entry is found, and the test print the diagnosis uses (a test
// may put its own in place of the real one).
#pragma once
#include <string>

#include "printers/PrinterInfo.h"

class CRegistryStore;

// The uninstall entry of a driver by the key name the web service gave: the
// name upper-cased; without "SOFTWARE\" it is an entry under
// software\Microsoft\Windows\CurrentVersion\Uninstall with the value
// "UninstallString", otherwise the name is the whole key and the value
// "Uninstall".
void UninstallEntry(const std::wstring& keyName, std::wstring& key, std::wstring& value);
// The uninstall command of that entry under HKEY_LOCAL_MACHINE; empty when
// the driver is not installed.
std::wstring ReadUninstallCommand(const CRegistryStore& registry, const std::wstring& keyName);

// Prints the test page (PrintTestPage's contract).
using TestPagePrinter = bool (*)(const CPrinterInfo& printer, std::wstring& failTitle, std::wstring& failStatus);
// Replaces the diagnosis's test print for the whole process (nullptr: the
// real one); returns the previous one.
TestPagePrinter SetDiagnosisTestPagePrinter(TestPagePrinter printer);
