// The print spooler behind a narrow interface: the production form calls the
// spooler's functions; tests put an in-memory spooler in its place.
#pragma once
#include <windows.h>
#include <winspool.h>

#include <string>
#include <vector>

class ISpooler {
public:
    virtual ~ISpooler() = default;
    // OpenPrinter with the given desired access (0: default access).
    virtual BOOL Open(const std::wstring& name, DWORD access, HANDLE* printer) = 0;
    virtual BOOL Close(HANDLE printer) = 0;
    virtual BOOL Delete(HANDLE printer) = 0;
    virtual BOOL Get(HANDLE printer, DWORD level, BYTE* buffer, DWORD size, DWORD* needed) = 0;
    virtual BOOL Set(HANDLE printer, DWORD level, BYTE* buffer, DWORD command) = 0;
    // Printers of this computer (flags: PRINTER_ENUM_LOCAL, _CONNECTIONS).
    virtual BOOL EnumPrinters(DWORD flags, DWORD level, BYTE* buffer, DWORD size, DWORD* needed, DWORD* returned) = 0;
    virtual BOOL EnumJobs(HANDLE printer, DWORD first, DWORD count, DWORD level, BYTE* buffer, DWORD size,
                          DWORD* needed, DWORD* returned) = 0;
    virtual BOOL SetJob(HANDLE printer, DWORD jobId, DWORD command) = 0;
    // Drivers of the local server and the current environment.
    virtual BOOL EnumDrivers(DWORD level, BYTE* buffer, DWORD size, DWORD* needed, DWORD* returned) = 0;
    virtual BOOL GetDriver(HANDLE printer, DWORD level, BYTE* buffer, DWORD size, DWORD* needed) = 0;
    virtual BOOL DeleteDriver(const std::wstring& driver) = 0;
    // The printer driver directory (level 1).
    virtual BOOL GetDriverDirectory(BYTE* buffer, DWORD size, DWORD* needed) = 0;
    // The extended deletion, when the spooler offers it (looked up by name).
    virtual bool HasDeleteDriverEx() = 0;
    virtual BOOL DeleteDriverEx(const std::wstring& driver, DWORD deleteFlag, DWORD version) = 0;
    virtual BOOL DeleteMonitor(const std::wstring& monitor) = 0;
    virtual BOOL DeletePrintProcessor(const std::wstring& processor) = 0;
};

// Sizes the buffer to a byte count that the spooler or a device reported,
// zero-filled. False (and an empty buffer) when that much memory cannot be
// had: such a size is the operation's out-of-memory failure.
bool AllocateZeroed(std::vector<BYTE>& buffer, size_t bytes);

// Results of ReadLevel2: read, or the step that failed.
enum ReadLevel2Result {
    LEVEL2_READ = 0,
    LEVEL2_NO_SIZE = 1,       // the size query gave 0 bytes
    LEVEL2_NO_MEMORY = 2,     // no memory for the record
    LEVEL2_QUERY_FAILED = 3,  // the query itself failed
};

// Reads a printer's level-2 record (or, with driver set, its driver's) in the
// spooler's two calls; a ReadLevel2Result.
int ReadLevel2(ISpooler& spooler, HANDLE printer, bool driver, std::vector<BYTE>& buffer);

// Tells every top-level window that the "windows" section changed (9x printers).
void BroadcastWindowsIniChange();

// The spooler's own environment name of this build ("Windows NT x86" for
// the 32-bit programs).
const wchar_t* CurrentPrinterEnvironment();

class CWin32Spooler : public ISpooler {
public:
    BOOL Open(const std::wstring& name, DWORD access, HANDLE* printer) override;
    BOOL Close(HANDLE printer) override;
    BOOL Delete(HANDLE printer) override;
    BOOL Get(HANDLE printer, DWORD level, BYTE* buffer, DWORD size, DWORD* needed) override;
    BOOL Set(HANDLE printer, DWORD level, BYTE* buffer, DWORD command) override;
    BOOL EnumPrinters(DWORD flags, DWORD level, BYTE* buffer, DWORD size, DWORD* needed, DWORD* returned) override;
    BOOL EnumJobs(HANDLE printer, DWORD first, DWORD count, DWORD level, BYTE* buffer, DWORD size, DWORD* needed,
                  DWORD* returned) override;
    BOOL SetJob(HANDLE printer, DWORD jobId, DWORD command) override;
    BOOL EnumDrivers(DWORD level, BYTE* buffer, DWORD size, DWORD* needed, DWORD* returned) override;
    BOOL GetDriver(HANDLE printer, DWORD level, BYTE* buffer, DWORD size, DWORD* needed) override;
    BOOL DeleteDriver(const std::wstring& driver) override;
    BOOL GetDriverDirectory(BYTE* buffer, DWORD size, DWORD* needed) override;
    bool HasDeleteDriverEx() override;
    BOOL DeleteDriverEx(const std::wstring& driver, DWORD deleteFlag, DWORD version) override;
    BOOL DeleteMonitor(const std::wstring& monitor) override;
    BOOL DeletePrintProcessor(const std::wstring& processor) override;
};
