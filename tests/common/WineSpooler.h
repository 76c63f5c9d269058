// Drivers and printers that tests install into Wine's spooler. Wine prints
// through its PostScript driver when the driver's data file is a PPD in the
// driver folder; kTestPpd is a small one of our own.
#pragma once
#include <windows.h>

#include <string>

extern const char kTestPpd[];

// A driver on Wine's PostScript driver (the data file must already be in the
// driver folder); dependentFiles is a double-NUL-terminated list or nullptr.
// environment: the spooler's name for the Windows kind the driver is for
// (kEnvironment9x for a program that Wine runs as Windows 95, 98 or Me);
// nullptr: this program's own.
bool AddTestDriver(const wchar_t* name, const wchar_t* dataFile, const wchar_t* dependentFiles = nullptr,
                   const wchar_t* environment = nullptr);
// A printer of that driver on the port (print processor winprint, RAW).
bool AddTestPrinter(const wchar_t* name, const wchar_t* port, const wchar_t* driver);

// The spooler's driver folder (where a driver's data file must lie), of the
// environment (nullptr: this program's own).
std::wstring DriverDirectory(const wchar_t* environment = nullptr);

// The environment of Windows 95, 98 and Me: Wine's spooler looks up the
// drivers of a program it runs as one of them there.
inline constexpr const wchar_t* kEnvironment9x = L"Windows 4.0";
