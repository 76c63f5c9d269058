// Failure points of the printer system layer: each label goes to the error
// trace of the diagnosis log, which returns the system's last error code.
#pragma once
#include <windows.h>

DWORD PrinterTrace(const wchar_t* label);

// Tests watch the labels through an observer; returns the previous one.
using PrinterTraceObserver = void (*)(const wchar_t* label);
PrinterTraceObserver SetPrinterTraceObserver(PrinterTraceObserver observer);
