/*
 * Sends each failure label to the installed writer, or to the diagnosis log's error trace when
 * there is none, and then to the observer.
 */
#include "PrinterTrace.h"

#include "core/DiagnosisLog.h"

namespace {
PrinterTraceObserver g_observer = nullptr;
PrinterTraceWriter g_writer = nullptr;
}  // namespace

DWORD PrinterTrace(const wchar_t* label) {
    // Read first, because the writer and the observer may make system calls that overwrite it.
    DWORD lastError = GetLastError();
    DWORD code = g_writer ? g_writer(label) : ErrorTrace(label);
    if (g_observer) g_observer(label);
    // Callers may still look at the failure's own code.
    SetLastError(lastError);
    return code;
}

PrinterTraceObserver SetPrinterTraceObserver(PrinterTraceObserver observer) {
    PrinterTraceObserver previous = g_observer;
    g_observer = observer;
    return previous;
}

PrinterTraceWriter SetPrinterTraceWriter(PrinterTraceWriter writer) {
    PrinterTraceWriter previous = g_writer;
    g_writer = writer;
    return previous;
}
