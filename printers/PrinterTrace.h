// Failure points of the printer system layer: each label goes to the error
// trace of the diagnosis log, which returns the system's last error code.
#pragma once
#include <windows.h>

DWORD PrinterTrace(const wchar_t* label);

// A program with a debug output of its own (the cleaner) writes the labels
// there instead of the diagnosis log's error trace. The writer returns the
// last error code as the error trace does; null puts the error trace back.
// Returns the previous writer.
using PrinterTraceWriter = DWORD (*)(const wchar_t* label);
PrinterTraceWriter SetPrinterTraceWriter(PrinterTraceWriter writer);

// Tests watch the labels through an observer; returns the previous one.
using PrinterTraceObserver = void (*)(const wchar_t* label);
PrinterTraceObserver SetPrinterTraceObserver(PrinterTraceObserver observer);
