/*
 * Forwards each ISpooler call to the matching Windows spooler function and adds helpers around
 * them. CWin32Spooler keeps no state of its own: handles and buffers belong to the caller, and
 * results come back as the system gave them. ReadLevel2 works through the interface, so it serves
 * any spooler put behind it, and relies on AllocateZeroed to turn an impossible size into a result
 * code instead of an exception.
 */
#include "SpoolerApi.h"

#include <new>
#include <stdexcept>

#include "base/Text.h"

bool AllocateZeroed(std::vector<BYTE>& buffer, size_t bytes) {
    try {
        // Replaces whatever the buffer held. A size beyond what a vector can ever hold throws
        // length_error, not bad_alloc, so both count as no memory.
        buffer.assign(bytes, 0);
        return true;
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {}
    // Swapping with a temporary gives the old storage back; clear() would keep the capacity.
    std::vector<BYTE>().swap(buffer);
    return false;
}

int ReadLevel2(ISpooler& spooler, HANDLE printer, bool driver, std::vector<BYTE>& buffer) {
    // The result of the size query is ignored, since with no buffer it is expected to fail; the
    // size it reports is what counts.
    DWORD needed = 0;
    if (driver)
        spooler.GetDriver(printer, 2, nullptr, 0, &needed);
    else
        spooler.Get(printer, 2, nullptr, 0, &needed);
    if (needed == 0) return LEVEL2_NO_SIZE;
    if (!AllocateZeroed(buffer, needed)) return LEVEL2_NO_MEMORY;
    // The record's strings are pointers into this same buffer, so it must outlive them and not be
    // resized. A record that grew since the size query makes this call fail; there is no second
    // try.
    BOOL read = driver ? spooler.GetDriver(printer, 2, buffer.data(), needed, &needed)
                       : spooler.Get(printer, 2, buffer.data(), needed, &needed);
    return read ? LEVEL2_READ : LEVEL2_QUERY_FAILED;
}

void BroadcastWindowsIniChange() {
    DWORD_PTR result = 0;
    // The timeout keeps a hung window from blocking the caller for good; the answers are not
    // looked at.
    SendMessageTimeoutW(HWND_BROADCAST, WM_WININICHANGE, 0, reinterpret_cast<LPARAM>(L"windows"), SMTO_NORMAL, 1000,
                        &result);
}

const wchar_t* CurrentPrinterEnvironment() {
#ifdef _WIN64
    return L"Windows x64";
#else
    return L"Windows NT x86";
#endif
}

BOOL CWin32Spooler::Open(const std::wstring& name, DWORD access, HANDLE* printer) {
    PRINTER_DEFAULTSW defaults = {nullptr, nullptr, access};
    // Access 0 passes no defaults at all, which asks for the default access.
    return OpenPrinterW(const_cast<wchar_t*>(name.c_str()), printer, access ? &defaults : nullptr);
}
BOOL CWin32Spooler::Close(HANDLE printer) { return ClosePrinter(printer); }
BOOL CWin32Spooler::Delete(HANDLE printer) { return DeletePrinter(printer); }
BOOL CWin32Spooler::Get(HANDLE printer, DWORD level, BYTE* buffer, DWORD size, DWORD* needed) {
    return GetPrinterW(printer, level, buffer, size, needed);
}
BOOL CWin32Spooler::Set(HANDLE printer, DWORD level, BYTE* buffer, DWORD command) {
    return SetPrinterW(printer, level, buffer, command);
}
BOOL CWin32Spooler::EnumPrinters(DWORD flags, DWORD level, BYTE* buffer, DWORD size, DWORD* needed, DWORD* returned) {
    return ::EnumPrintersW(flags, nullptr, level, buffer, size, needed, returned);
}
BOOL CWin32Spooler::GetDriverDirectory(BYTE* buffer, DWORD size, DWORD* needed) {
    return GetPrinterDriverDirectoryW(nullptr, nullptr, 1, buffer, size, needed);
}
BOOL CWin32Spooler::EnumJobs(HANDLE printer, DWORD first, DWORD count, DWORD level, BYTE* buffer, DWORD size,
                             DWORD* needed, DWORD* returned) {
    return ::EnumJobsW(printer, first, count, level, buffer, size, needed, returned);
}
BOOL CWin32Spooler::SetJob(HANDLE printer, DWORD jobId, DWORD command) {
    // Level 0 with no job record sends the command alone and leaves the job's settings as they
    // are.
    return ::SetJobW(printer, jobId, 0, nullptr, command);
}
BOOL CWin32Spooler::EnumDrivers(DWORD level, BYTE* buffer, DWORD size, DWORD* needed, DWORD* returned) {
    return EnumPrinterDriversW(nullptr, nullptr, level, buffer, size, needed, returned);
}
BOOL CWin32Spooler::GetDriver(HANDLE printer, DWORD level, BYTE* buffer, DWORD size, DWORD* needed) {
    return GetPrinterDriverW(printer, nullptr, level, buffer, size, needed);
}
BOOL CWin32Spooler::DeleteDriver(const std::wstring& driver) {
    return DeletePrinterDriverW(nullptr, nullptr, const_cast<wchar_t*>(driver.c_str()));
}

namespace {
using DeleteDriverExFn = BOOL(WINAPI*)(LPSTR, LPSTR, LPSTR, DWORD, DWORD);
// Looked up at run time, so the program still loads where the function does not exist.
// GetModuleHandleW takes no reference, so there is nothing to free.
DeleteDriverExFn FindDeleteDriverEx() {
    HMODULE spooler = GetModuleHandleW(L"WINSPOOL.DRV");
    return spooler ? reinterpret_cast<DeleteDriverExFn>(
                         reinterpret_cast<void*>(GetProcAddress(spooler, "DeletePrinterDriverExA")))
                   : nullptr;
}
}  // namespace

bool CWin32Spooler::HasDeleteDriverEx() { return FindDeleteDriverEx() != nullptr; }

BOOL CWin32Spooler::DeleteDriverEx(const std::wstring& driver, DWORD deleteFlag, DWORD version) {
    DeleteDriverExFn fn = FindDeleteDriverEx();
    // FALSE here means the function is missing; KTDeleteDriver asks HasDeleteDriverEx first and
    // takes another path then.
    if (!fn) return FALSE;
    std::string name = base::ToCodePage(driver, CP_ACP);
    // The environment of this program, named explicitly: it is what the
    // default means, and some spoolers refuse a null one.
    std::string environment = base::ToCodePage(CurrentPrinterEnvironment(), CP_ACP);
    return fn(nullptr, environment.data(), name.data(), deleteFlag, version);
}

BOOL CWin32Spooler::DeleteMonitor(const std::wstring& monitor) {
    return ::DeleteMonitorW(nullptr, nullptr, const_cast<wchar_t*>(monitor.c_str()));
}
BOOL CWin32Spooler::DeletePrintProcessor(const std::wstring& processor) {
    return ::DeletePrintProcessorW(nullptr, nullptr, const_cast<wchar_t*>(processor.c_str()));
}
