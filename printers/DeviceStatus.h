// Reads the condition the printer's device reports on its port: the USB
// printer class port status of the printer's USB printing interface, or the
// parallel port's status lines. Through the printer platform's doors
// (PrinterPlatform.h), so tests put fakes in their place.
#pragma once
#include <windows.h>

#include <string>

#include "DeviceStatusLogic.h"

// IOCTL_USBPRINT_GET_LPT_STATUS: one status byte.
constexpr DWORD kUsbPrintGetLptStatus = 0x220030;
// IOCTL_PAR_QUERY_INFORMATION of the NT parallel driver: one flags byte.
constexpr DWORD kParQueryInformation = 0x160004;
// Ours, on "\\.\VuziVid1": the same flags byte, which the driver asks the
// first parallel port for (where the port cannot be opened from a program,
// e.g. while the spooler holds it).
constexpr DWORD kVuzIvidQueryStatus = 0x162004;

// The device port is the one the connection step found: "LPT1:" or "USB".
// A device that cannot report, or another port, gives DEVCOND_UNKNOWN. The
// driver name tells the printer's interface among several USB printers.
DeviceCondition ReadDeviceCondition(const std::wstring& devicePort, const std::wstring& driverName, int nOsKind);
