// Drivers and printers that tests install into Wine's spooler. Wine prints
// through its PostScript driver when the driver's data file is a PPD in the
// driver folder; kTestPpd is a small one of our own.
#pragma once
#include <windows.h>

#include <string>

extern const char kTestPpd[];

// A driver on Wine's PostScript driver (the data file must already be in the
// driver folder); dependentFiles is a double-NUL-terminated list or nullptr.
bool AddTestDriver(const wchar_t* name, const wchar_t* dataFile, const wchar_t* dependentFiles = nullptr);
// A printer of that driver on the port (print processor winprint, RAW).
bool AddTestPrinter(const wchar_t* name, const wchar_t* port, const wchar_t* driver);

// The spooler's driver folder (where a driver's data file must lie).
std::wstring DriverDirectory();
