// Fakes of the cleaner's doors and small helpers for files, keys and
// devices that the cleaner tests plant and inspect.
#pragma once
#include "tests/common/TestProcess.h"
#include <windows.h>

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "cleaner/CleanerSystem.h"
#include "cleaner/RemovalProcedure.h"
#include "printers/PrinterPlatform.h"
#include "printers/SpoolerApi.h"

// Pauses recorded, never slept; safe for the INF worker thread too.
class FakeClock : public IClock {
public:
    void Sleep(DWORD ms) override {
        std::lock_guard<std::mutex> hold(m_lock);
        sleeps.push_back(ms);
        now += ms;
    }
    DWORD TickCount() override {
        std::lock_guard<std::mutex> hold(m_lock);
        return now;
    }
    std::vector<DWORD> Sleeps() {
        std::lock_guard<std::mutex> hold(m_lock);
        return sleeps;
    }

private:
    std::mutex m_lock;
    std::vector<DWORD> sleeps;
    DWORD now = 10000;
};

// Records the uninstallers it is asked to start and the restart requests.
class FakeCleanerSystem : public ICleanerSystem {
public:
    bool RunHidden(const std::wstring& commandLine) override {
        started.push_back(commandLine);
        if (onRun) onRun();
        return false;
    }
    // Runs at each uninstaller start: a look at the windows during step 1.
    std::function<void()> onRun;
    bool RequestRestart(UINT flags) override {
        restarts.push_back(flags);
        return restartAccepted;
    }
    std::vector<std::wstring> started;
    std::vector<UINT> restarts;
    bool restartAccepted = true;
};

// The service control manager with the spooler service only; stopping and
// starting take effect at once.
class FakeSpoolerService : public IServiceManager {
public:
    bool managerOpens = true;
    bool startWorks = true;
    DWORD state = SERVICE_RUNNING;
    int stops = 0, starts = 0;

    SC_HANDLE OpenManager(DWORD) override;
    SC_HANDLE Open(SC_HANDLE, const wchar_t* name, DWORD) override;
    SC_HANDLE Create(SC_HANDLE, const wchar_t*, const wchar_t*, DWORD, DWORD, DWORD, DWORD, const wchar_t*) override {
        return nullptr;
    }
    BOOL Control(SC_HANDLE, DWORD control, SERVICE_STATUS* status) override;
    BOOL Start(SC_HANDLE) override;
    void Close(SC_HANDLE) override {}
    BOOL Query(SC_HANDLE, SERVICE_STATUS* status) override;
};

// Wine's spooler, with scripted answers where a test needs Windows'
// behaviour that Wine does not show.
class ScriptedSpooler : public CWin32Spooler {
public:
    // Errors of the next driver deletions (0: let Wine's spooler do it).
    std::deque<DWORD> driverDeleteErrors;
    bool processorDeleteFails = false;
    bool printerListFails = false;
    bool driverListFails = false;
    std::vector<std::wstring> driverDeletes, monitorDeletes, processorDeletes;
    std::vector<DWORD> openAccess;

    BOOL DeleteDriver(const std::wstring& driver) override;
    BOOL DeleteMonitor(const std::wstring& monitor) override;
    BOOL DeletePrintProcessor(const std::wstring& processor) override;
    BOOL EnumPrinters(DWORD flags, DWORD level, BYTE* buffer, DWORD size, DWORD* needed, DWORD* returned) override;
    BOOL Open(const std::wstring& name, DWORD access, HANDLE* printer) override;
    BOOL EnumDrivers(DWORD level, BYTE* buffer, DWORD size, DWORD* needed, DWORD* returned) override;
};

// advapi32 as Windows offers it: Wine's AddAccessAllowedObjectAce is not
// implemented, so a stand-in adds what Windows adds for an entry without
// object types (a plain entry with the given flags).
class WindowsAdvapiLoader : public IModuleLoader {
public:
    HMODULE Load(const wchar_t* name) override;
    FARPROC Find(HMODULE module, const char* exportName) override;
    void Free(HMODULE module) override;
    std::vector<std::wstring> loads;
};

// Puts the fakes in place of the printer layer's clock, service manager,
// spooler and module loader and of the cleaner's system door for its
// lifetime.
class ScopedCleanerFakes {
public:
    ScopedCleanerFakes();
    ~ScopedCleanerFakes();
    FakeClock clock;
    FakeSpoolerService services;
    ScriptedSpooler spooler;
    FakeCleanerSystem system;
    WindowsAdvapiLoader modules;

private:
    PrinterPlatform m_saved;
    ICleanerSystem* m_savedSystem;
};

// Takes the cleaner's debug lines for its lifetime (captures may nest).
class DebugCapture {
public:
    DebugCapture();
    ~DebugCapture();
    std::vector<std::wstring> Lines();
    std::vector<DWORD> Threads();
    bool Has(const std::wstring& line);
    // Lines that contain the text.
    int Count(const std::wstring& part);
    void Add(const std::wstring& line);

private:
    std::mutex m_lock;
    std::vector<std::wstring> m_lines;
    std::vector<DWORD> m_threads;
};

// Takes what this process writes to the debugger output (OutputDebugString)
// for its lifetime: the text travels in an exception that a first-chance
// handler reads before the system's own handling goes on. Lines of the
// cleaner's debug sink are not among them (they never reach the output).
class DebuggerOutputCapture {
public:
    DebuggerOutputCapture();
    ~DebuggerOutputCapture();
    std::vector<std::wstring> Lines();

private:
    void* m_handler = nullptr;
};

// ---- files ----------------------------------------------------------------------------

bool FileExists(const std::wstring& path);
bool FolderExists(const std::wstring& path);
// Deletes a folder with everything in it.
void DeleteFolderTree(const std::wstring& path);
// An INF file (Windows NT style) whose models section lists the hardware IDs,
// one model each.
std::string InfText(const std::vector<std::string>& hardwareIds);
std::wstring WindowsFolder();  // without trailing backslash
std::wstring DriverFolder();   // the spooler's driver folder, with trailing backslash

// ---- registry ---------------------------------------------------------------------------

bool KeyExists(HKEY root, const std::wstring& path);
bool MakeKey(HKEY root, const std::wstring& path);
bool ValueExists(HKEY root, const std::wstring& path, const wchar_t* name);
// Deletes a key tree whatever access lists it carries (the test process
// owns the keys it planted).
void ForceDeleteTree(HKEY root, const std::wstring& path);
// The access entries of a key: (SID text, mask, flags), in order.
struct AceInfo {
    std::wstring sid;
    DWORD mask;
    BYTE flags;
    BYTE type;
};
bool ReadKeyAces(HKEY root, const std::wstring& path, std::vector<AceInfo>& aces, WORD* control = nullptr);

// Gives a key the access list "Everyone may read" for its lifetime, then
// puts its own list back.
class ScopedReadOnlyKey {
public:
    ScopedReadOnlyKey(HKEY root, const std::wstring& path);
    ~ScopedReadOnlyKey();
    bool Applied() const { return m_applied; }

private:
    HKEY m_root;
    std::wstring m_path;
    std::vector<BYTE> m_saved;
    bool m_applied = false;
};

// ---- devices of the Other devices class -------------------------------------------------------

bool CreateOtherDevice(const std::wstring& hardwareId);
// Devices of the class whose first hardware ID contains the text (case ignored).
int CountOtherDevices(const std::wstring& part);
void RemoveOtherDevices(const std::wstring& part);

// ---- a removal's reports and the window's thread ----------------------------------------------------

// The reports of steps 1 to 10 in their order, as "status <text>" and
// "bar <position>": the statuses before steps 1, 2, 5, 6 and 7, the position
// after each step, and the bar's walk from 45 to 79 while step 6 runs on a
// thread of its own.
std::vector<std::wstring> ExpectedReports(InfStepMode infStep);
// The pauses of a removal of the planted driver: after the uninstallers,
// after steps 1 and 4, the bar's walk, and one per Other-devices pass (two
// USB IDs).
std::vector<DWORD> ExpectedPlantedPauses(InfStepMode infStep);

// Reports as a view shows them, with the thread that showed each; safe from
// any thread.
class ReportLog {
public:
    void Add(const std::wstring& event);
    std::vector<std::wstring> Events();
    std::vector<DWORD> Threads();

private:
    std::mutex m_lock;
    std::vector<std::wstring> m_events;
    std::vector<DWORD> m_threads;
};

// The generous bound of every wait for a state in these tests.
constexpr DWORD kStateBoundMs = 120000;
// Dispatches this thread's messages until done() holds; false when the bound
// passed first.
bool PumpUntil(const std::function<bool()>& done, DWORD boundMs = kStateBoundMs);
// A window's text asked with a bounded send, so that a window whose thread
// does not answer cannot hold the caller; false when it did not answer in time.
bool TextWithin(HWND window, std::wstring& text, DWORD boundMs);
// Polls (from any thread) until the control shows the text or the bound
// passes; returns the text last seen.
std::wstring WaitForText(HWND control, const std::wstring& expected, DWORD boundMs = kStateBoundMs);
