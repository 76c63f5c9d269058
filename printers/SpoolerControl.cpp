// Changes to the printing system: the spooler service, printer and driver
// deletion, port changes, offline and pause release, the queue, and two
// device-level repairs.
#include <windows.h>
#include <setupapi.h>
#include <shellapi.h>
#include <winspool.h>

#include <vector>

#include "PrinterPlatform.h"
#include "PrinterSystem.h"
#include "PrinterTrace.h"
#include "RegistryTree.h"
#include "SeamHandle.h"
#include "SpoolerApi.h"
#include "base/Resources.h"
#include "base/Text.h"
#include "core/OsKind.h"
#include "lang/resource.h"

namespace {

const wchar_t kSpoolerService[] = L"Spooler";
const wchar_t kPrintersKey[] = L"SYSTEM\\CurrentControlset\\control\\print\\printers";
const wchar_t* const kDriverKeys[] = {
    L"SYSTEM\\CurrentControlset\\control\\print\\environments\\windows 4.0\\drivers",
    L"SYSTEM\\CurrentControlset\\control\\print\\environments\\windows NT X86\\drivers\\version-2",
    L"SYSTEM\\CurrentControlset\\control\\print\\environments\\windows NT X86\\drivers\\version-3",
};
const GUID kOtherDevicesClass = {0x4D36E97E, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};

// Pause between two looks at the queue, and the longest wait for it to empty: 120 seconds.
constexpr DWORD kQueuePollMs = 400;
constexpr DWORD kQueueLimitMs = 120000;

// These fetch the platform's objects on each use and dereference them unchecked, so the platform
// must be set up before any method here runs.
ISpooler& Spooler() { return *Platform().pSpooler; }
IServiceManager& Services() { return *Platform().pServices; }
IClock& Clock() { return *Platform().pClock; }

// Removes the key of one printer or driver below the parent, with all its
// subkeys. The child must be one key name: an empty name or a path would
// reach the parent itself or a key of another printer.
void DeleteSubKey(const wchar_t* parent, const std::wstring& child) {
    if (child.empty() || child.find(L'\\') != std::wstring::npos) return;
    DeleteKeyTree(HKEY_LOCAL_MACHINE, std::wstring(parent) + L"\\" + child);
}

// The size test comes first and protects the two index reads. "C:\a" passes; "C:\" alone, a bare
// file name and a network path such as "\\server\x" do not.
bool IsFullLocalPath(const std::wstring& path) { return path.size() > 3 && path[1] == L':' && path[2] == L'\\'; }

// Ignores case, as Windows file names do.
bool SameFile(const std::wstring& a, const std::wstring& b) { return lstrcmpiW(a.c_str(), b.c_str()) == 0; }

// The files a driver brought, as the spooler lists them for all its
// versions: its data, help and dependent files that no other installed driver
// lists. Its driver and configuration modules are not among them: on a
// spooler without the delete-files flag they are the system's own printer
// driver, which every driver there runs on and no later installation brings
// back. 0 when the drivers cannot be read.
int OwnDriverFiles(const std::wstring& driverName, std::vector<std::wstring>& files) {
    DWORD needed = 0, returned = 0;
    // Asks for the size; the call is expected to fail and its result is not used.
    Spooler().EnumDrivers(3, nullptr, 0, &needed, &returned);
    std::vector<BYTE> buffer;
    // With no drivers the size is 0; one byte is still allocated so that the second call gets a
    // real pointer. That call then decides between an empty list and a failure.
    if (!AllocateZeroed(buffer, needed ? needed : 1) ||
        !Spooler().EnumDrivers(3, buffer.data(), needed, &needed, &returned))
        return 0;
    // The structures stand at the start of the buffer and their strings further on in it, so the
    // names are copied out below.
    auto* drivers = reinterpret_cast<DRIVER_INFO_3W*>(buffer.data());
    std::vector<std::wstring> own, kept;
    for (DWORD i = 0; i < returned; ++i) {
        const DRIVER_INFO_3W& d = drivers[i];
        // A driver installed in several versions has one entry for each, all under the same name,
        // so all of them go to own. The comparison is exact, including case.
        std::vector<std::wstring>& list = d.pName && driverName == d.pName ? own : kept;
        // These modules go to kept even for the driver being removed, so one that is also named as
        // a dependent file stays too.
        for (const wchar_t* file : {d.pDriverPath, d.pConfigFile})
            if (file && *file) kept.push_back(file);
        for (const wchar_t* file : {d.pDataFile, d.pHelpFile})
            if (file && *file) list.push_back(file);
        // The dependent files are null-terminated strings in a row, closed by an empty one. For
        // "a.dll\0b.dll\0\0" the step is 5 + 1 characters, which lands on "b.dll" and then on the
        // empty end.
        for (const wchar_t* file = d.pDependentFiles; file && *file; file += wcslen(file) + 1) list.push_back(file);
    }
    files.clear();
    for (const std::wstring& file : own) {
        // A name without a drive and folder would be resolved against the current directory, so it
        // is left out.
        if (!IsFullLocalPath(file)) continue;
        bool keep = false;
        // A file is dropped when another driver lists it or when it was already taken:
        // "C:\x\A.ppd" and "C:\x\a.ppd" give one entry.
        for (const std::wstring& other : kept) keep = keep || SameFile(file, other);
        for (const std::wstring& taken : files) keep = keep || SameFile(file, taken);
        if (!keep) files.push_back(file);
    }
    // 1 also with an empty list: the drivers were read, and this one has no files of its own to
    // remove.
    return 1;
}

}  // namespace

// A tenth of the service's own wait hint, kept between 1 and 10 seconds: a hint of 30000 gives
// 3000, 0 gives 1000 and 200000 gives 10000.
int CPrinterSystem::ServiceWaitPause(DWORD waitHint) {
    DWORD pause = waitHint / 10;
    if (pause < 1000) pause = 1000;
    if (pause > 10000) pause = 10000;
    return static_cast<int>(pause);
}

// Waits while the service is in the pending state; the status holds the last
// reading afterwards.
void CPrinterSystem::WaitWhilePending(SC_HANDLE service, DWORD pendingState, SERVICE_STATUS& status) {
    // The status must already hold a reading, as its state, checkpoint and hint steer the first
    // round. Callers judge the outcome by the state left in it, as nothing is returned.
    DWORD start = Clock().TickCount();
    DWORD checkpoint = status.dwCheckPoint;
    while (status.dwCurrentState == pendingState) {
        Clock().Sleep(static_cast<DWORD>(ServiceWaitPause(status.dwWaitHint)));
        if (!Services().Query(service, &status)) break;
        // A growing checkpoint is the service's sign of progress and starts the time limit afresh,
        // so a slow service may take longer than one hint in total.
        if (status.dwCheckPoint > checkpoint) {
            checkpoint = status.dwCheckPoint;
            // The elapsed time is an unsigned difference, which stays right when the tick counter
            // wraps past zero.
            start = Clock().TickCount();
        } else if (Clock().TickCount() - start > status.dwWaitHint) {
            break;
        }
    }
}

// Gives 1 only when the service was seen stopped. The number in the trace names the step that
// failed.
int CPrinterSystem::SpoolerStop() {
    IServiceManager& services = Services();
    CSeamService manager(services, services.OpenManager(SC_MANAGER_ALL_ACCESS));
    if (!manager) {
        PrinterTrace(L"SpoolerStop 1");
        return 0;
    }
    CSeamService service(services, services.Open(manager.Get(), kSpoolerService, SERVICE_ALL_ACCESS));
    if (!service) {
        PrinterTrace(L"SpoolerStop 2");
        return 0;
    }
    SERVICE_STATUS status = {};
    // An already stopped service is a success. A failed query is not fatal here: the stop request
    // below decides.
    if (services.Query(service.Get(), &status) && status.dwCurrentState == SERVICE_STOPPED) return 1;
    // The request also fills the status, which is the first reading for the wait below.
    if (!services.Control(service.Get(), SERVICE_CONTROL_STOP, &status)) {
        PrinterTrace(L"SpoolerStop 3");
        return 0;
    }
    WaitWhilePending(service.Get(), SERVICE_STOP_PENDING, status);
    if (status.dwCurrentState == SERVICE_STOPPED) return 1;
    PrinterTrace(L"SpoolerStop 4");
    return 0;
}

// Mirrors SpoolerStop: 1 only when the service was seen running.
int CPrinterSystem::SpoolerStart() {
    IServiceManager& services = Services();
    CSeamService manager(services, services.OpenManager(SC_MANAGER_ALL_ACCESS));
    if (!manager) {
        PrinterTrace(L"SpoolerStart 1");
        return 0;
    }
    CSeamService service(services, services.Open(manager.Get(), kSpoolerService, SERVICE_ALL_ACCESS));
    if (!service) {
        PrinterTrace(L"SpoolerStart 1");
        return 0;
    }
    SERVICE_STATUS status = {};
    if (services.Query(service.Get(), &status) && status.dwCurrentState == SERVICE_RUNNING) return 1;
    if (!services.Start(service.Get())) {
        PrinterTrace(L"SpoolerStart 2");
        return 0;
    }
    // Starting a service returns no status, unlike the stop request, so a first reading is taken
    // before the wait.
    if (!services.Query(service.Get(), &status)) {
        PrinterTrace(L"SpoolerStart 3");
        return 0;
    }
    WaitWhilePending(service.Get(), SERVICE_START_PENDING, status);
    if (status.dwCurrentState == SERVICE_RUNNING) return 1;
    PrinterTrace(L"SpoolerStart 4");
    return 0;
}

// A spooler that cannot be stopped ends it at once. The first start's result is ignored because
// the state is asked afresh, and a service that is not running gets one more try, whose result is
// returned.
int CPrinterSystem::RestartSpooler() {
    if (!SpoolerStop()) return 0;
    SpoolerStart();
    if (IsSpoolerRunning()) return 1;
    return SpoolerStart();
}

// 0 also stands for a service that could not be opened or queried, not just for one that is
// stopped.
int CPrinterSystem::IsSpoolerRunning() {
    IServiceManager& services = Services();
    CSeamService manager(services, services.OpenManager(SC_MANAGER_ALL_ACCESS));
    if (!manager) return 0;
    CSeamService service(services, services.Open(manager.Get(), kSpoolerService, SERVICE_ALL_ACCESS));
    SERVICE_STATUS status = {};
    return service && services.Query(service.Get(), &status) && status.dwCurrentState == SERVICE_RUNNING ? 1 : 0;
}

// 1 only when the spooler itself deleted the printer. The registry cleanup is a fallback and still
// gives 0, whether or not it removed anything.
int CPrinterSystem::KTDeletePrinter(const std::wstring& printerName) {
    {
        // The inner block ends the printer object's life before the registry key is touched.
        CSeamPrinter printer = OpenSeamPrinter(Spooler(), printerName, PRINTER_ALL_ACCESS);
        if (!printer) {
            PrinterTrace(L"KTDeletePrinter 2");
        } else if (Spooler().Delete(printer.Get())) {
            return 1;
        } else {
            PrinterTrace(L"KTDeletePrinter 1");
        }
    }
    // The spooler would not do it: remove what it keeps in the registry.
    DeleteSubKey(kPrintersKey, printerName);
    // A printer name with a backslash, such as "\\server\queue", is skipped by DeleteSubKey, so
    // nothing was removed for it.
    return 0;
}

// Deletes the local printers that use this driver. 1 means the list was read; a printer that
// KTDeletePrinter could not delete does not change the result.
int CPrinterSystem::DeleteAllPrinter(const std::wstring& driverName) {
    DWORD needed = 0, returned = 0;
    Spooler().EnumPrinters(PRINTER_ENUM_LOCAL, 2, nullptr, 0, &needed, &returned);
    std::vector<BYTE> buffer;
    // No printers means a size of 0; the one spare byte gives the second call a valid pointer, and
    // the list comes back empty.
    if (!AllocateZeroed(buffer, needed ? needed : 1) ||
        !Spooler().EnumPrinters(PRINTER_ENUM_LOCAL, 2, buffer.data(), needed, &needed, &returned)) {
        PrinterTrace(L"DeleteAllPrinter 1");
        return 0;
    }
    auto* printers = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
    // The names are gathered first and deleted afterwards, so no deletion happens while the list
    // is being read.
    std::vector<std::wstring> names;
    for (DWORD i = 0; i < returned; ++i)
        if (printers[i].pDriverName && driverName == printers[i].pDriverName && printers[i].pPrinterName)
            names.push_back(printers[i].pPrinterName);
    for (const std::wstring& name : names) KTDeletePrinter(name);
    return 1;
}

// The printers go first, because the spooler refuses to delete a driver that a printer still uses.
// They stay deleted even when a later step fails and 0 is returned.
int CPrinterSystem::KTDeleteDriver(const std::wstring& driverName, int nOsKind) {
    DeleteAllPrinter(driverName);
    if (Spooler().HasDeleteDriverEx()) {
        // On the NT family a spooler that does not come back ends the deletion here, as the calls
        // below need it running.
        if (IsNtFamily(nOsKind) && !RestartSpooler()) return 0;
        if (Spooler().DeleteDriverEx(driverName, DPD_DELETE_ALL_FILES, 1)) return 1;
        // A spooler that does not know these flags refuses them as an
        // invalid parameter: the driver is removed without them, and then
        // the files it brought, as the flag asks (see OwnDriverFiles).
        if (GetLastError() == ERROR_INVALID_PARAMETER) {
            // The error code is read before anything else runs, since a later call, the trace
            // included, could replace it.
            std::vector<std::wstring> files;
            // The files must be listed while the driver is still installed; afterwards the spooler
            // no longer names them. If the list cannot be read, the driver is left in place.
            if (OwnDriverFiles(driverName, files) && Spooler().DeleteDriverEx(driverName, 0, 0)) {
                // The files go last, once the driver is gone. One that cannot be deleted does not
                // change the result.
                for (const std::wstring& file : files) DeleteDriverFile(file);
                return 1;
            }
        }
        PrinterTrace(L"KTDeleteDriver 1");
        return 0;
    }
    // The same order without the extended deletion: file names first, then the driver, then the
    // files. A failure in either of the first two leaves the files alone.
    std::vector<std::wstring> files;
    if (!GetDriverFileInfo(driverName, files)) return 0;
    if (!Spooler().DeleteDriver(driverName)) return 0;
    for (const std::wstring& file : files) DeleteDriverFile(file);
    return 1;
}

// Deletes one file and reports nothing. The wildcard test also turns away paths with the "\\?\"
// prefix.
void CPrinterSystem::DeleteDriverFile(const std::wstring& path) {
    // The shell would take wildcards as a pattern of many files.
    if (path.find_first_of(L"*?") != std::wstring::npos) return;
    // The shell expects a list of paths closed by an empty one, so two nulls end it. With one null
    // it would read on into whatever memory follows.
    std::vector<wchar_t> from(path.begin(), path.end());
    from.push_back(L'\0');
    from.push_back(L'\0');
    SHFILEOPSTRUCTW op = {};
    op.wFunc = FO_DELETE;
    op.pFrom = from.data();
    // No question and no error box. Without the undo flag the file does not go to the recycle bin.
    op.fFlags = FOF_NOCONFIRMATION | FOF_NOERRORUI;
    SHFileOperationW(&op);
}

// Tries the driver's name below each environment. DeleteSubKey's guard keeps an empty name from
// wiping a whole drivers key.
void CPrinterSystem::DeleteDriverRegistryKeys(const std::wstring& driverName) {
    for (const wchar_t* key : kDriverKeys) DeleteSubKey(key, driverName);
}

// Moves a printer to another port by reading its level-2 record, changing the port and writing the
// record back. Returns 1 or 0; on 0, nError names the failed step.
int CPrinterSystem::KT204SetPortName(const std::wstring& printerName, const std::wstring& portName, int nOsKind,
                                     int& nError) {
    // The error codes of a failed level-2 read, by the step that failed.
    static const int kReadErrors[] = {SETPORT_ERROR_NONE, SETPORT_NO_SIZE, SETPORT_NO_MEMORY, SETPORT_READ_FAILED};
    nError = SETPORT_ERROR_NONE;
    if (printerName.empty()) {
        nError = SETPORT_NO_NAME;
        return 0;
    }
    CSeamPrinter printer = OpenSeamPrinter(Spooler(), printerName, PRINTER_ALL_ACCESS);
    if (!printer) {
        PrinterTrace(L"KT204SetPortName 1");
        nError = SETPORT_OPEN_FAILED;
        return 0;
    }
    std::vector<BYTE> buffer;
    int failed = ReadLevel2(Spooler(), printer.Get(), false, buffer);
    if (failed != LEVEL2_READ) {
        // Trace numbers 2 to 4 are the read results 1 to 3 plus one, between 1 for opening and 5
        // for writing: no memory (2) is traced as 3.
        PrinterTrace(base::Format(L"KT204SetPortName %d", failed + 1).c_str());
        // The table is indexed by ReadLevel2Result, so its order must follow that enum.
        nError = kReadErrors[failed];
        return 0;
    }
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
    // The record holds just a pointer to the port name, so this writable copy has to live until
    // Set returns.
    std::wstring port = portName;
    info->pPortName = port.data();
    info->pSecurityDescriptor = nullptr;  // keep the printer's own security
    if (!Spooler().Set(printer.Get(), 2, buffer.data(), 0)) {
        // The refusal's own code is what the caller reads (an unknown port
        // is 1796): neither the trace nor closing the printer may change it.
        DWORD refused = GetLastError();
        PrinterTrace(L"KT204SetPortName 5");
        nError = SETPORT_WRITE_FAILED;
        printer.Reset();
        SetLastError(refused);
        return 0;
    }
    // Outside the NT family running programs are told of the change by this broadcast.
    if (!IsNtFamily(nOsKind)) BroadcastWindowsIniChange();
    return 1;
}

// Clears the offline attribute and the pause in two separate steps. RELEASE_DONE also covers a
// printer that needed neither; RELEASE_NEITHER covers one that could not be opened or read as well
// as one where both steps failed. The two texts are appended to, not replaced.
int CPrinterSystem::ReleaseOfflineAndPause(const std::wstring& printerName, int nOsKind, std::wstring& strSteps,
                                           std::wstring& strDetail) {
    if (printerName.empty()) return RELEASE_NEITHER;
    CSeamPrinter printer = OpenSeamPrinter(Spooler(), printerName, PRINTER_ALL_ACCESS);
    if (!printer) return RELEASE_NEITHER;
    std::vector<BYTE> buffer;
    if (ReadLevel2(Spooler(), printer.Get(), false, buffer) != LEVEL2_READ) return RELEASE_NEITHER;
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
    // The whole record is written back below, so one without a driver or port name is not used.
    if (!info->pDriverName || !*info->pDriverName || !info->pPortName || !*info->pPortName) return RELEASE_NEITHER;
    int result = RELEASE_DONE;
    bool changed = false;
    if (info->Attributes & PRINTER_ATTRIBUTE_WORK_OFFLINE) {
        // The texts are added before the attempt, so they name the steps tried; the return value
        // tells how they ended.
        strSteps += base::LoadText(IDS_STEP_OFFLINE_RELEASED);
        strDetail += base::LoadText(IDS_DETAIL_OFFLINE_RELEASED);
        info->Attributes &= ~PRINTER_ATTRIBUTE_WORK_OFFLINE;
        // With no descriptor in the record, the write leaves the printer's security unchanged.
        info->pSecurityDescriptor = nullptr;
        if (Spooler().Set(printer.Get(), 2, buffer.data(), 0))
            changed = true;
        else
            result = RELEASE_OFFLINE_FAILED;
    }
    // The pause is part of the status, not a setting, so it is lifted by a command with no record
    // instead of through the level-2 write.
    if (info->Status & PRINTER_STATUS_PAUSED) {
        strSteps += base::LoadText(IDS_STEP_PAUSE_RELEASED);
        strDetail += base::LoadText(IDS_DETAIL_PAUSE_RELEASED);
        // A failed resume alone gives RELEASE_PAUSE_FAILED; after a failed offline step it gives
        // RELEASE_NEITHER.
        if (!Spooler().Set(printer.Get(), 0, nullptr, PRINTER_CONTROL_RESUME))
            return result == RELEASE_OFFLINE_FAILED ? RELEASE_NEITHER : RELEASE_PAUSE_FAILED;
        changed = true;
    }
    // Sent once for both steps, and only if something changed and nothing failed.
    if (changed && result == RELEASE_DONE && !IsNtFamily(nOsKind)) BroadcastWindowsIniChange();
    return result;
}

// Reads the queue through the caller's open handle. On success jobs holds jobCount level-2 records
// whose strings point into the same buffer, so both must be kept together.
int CPrinterSystem::GetJobs(HANDLE printer, std::vector<BYTE>& jobs, DWORD& jobCount, DWORD& printerStatus) {
    DWORD needed = 0;
    // Too small a buffer is the expected answer to a size query; any other error is a real
    // failure.
    if (!Spooler().Get(printer, 2, nullptr, 0, &needed) && GetLastError() != ERROR_INSUFFICIENT_BUFFER) return 0;
    if (needed == 0) return 0;
    std::vector<BYTE> info;
    if (!AllocateZeroed(info, needed) || !Spooler().Get(printer, 2, info.data(), needed, &needed)) return 0;
    auto* printerInfo = reinterpret_cast<PRINTER_INFO_2W*>(info.data());
    printerStatus = printerInfo->Status;
    // The printer's own job count limits the listing, so jobs that arrive after this reading may
    // be missing.
    DWORD wanted = printerInfo->cJobs;
    jobCount = 0;
    jobs.clear();
    if (wanted == 0) return 1;
    DWORD returned = 0;
    needed = 0;
    BOOL sized = Spooler().EnumJobs(printer, 0, wanted, 2, nullptr, 0, &needed, &returned);
    // Jobs that left since the printer was read: an empty queue.
    if (needed == 0) return sized ? 1 : 0;
    if (!AllocateZeroed(jobs, needed) ||
        !Spooler().EnumJobs(printer, 0, wanted, 2, jobs.data(), needed, &needed, &returned))
        return 0;
    // Jobs may leave between the calls, so the count returned here is the valid one, not wanted.
    jobCount = returned;
    return 1;
}

// Works in two stages: it orders every listed job deleted, then watches the queue until it is
// empty. JOBS_DELETED therefore means that an empty queue was seen, not merely that the commands
// were sent.
int CPrinterSystem::DeleteAllJobs(const std::wstring& printerName, int nOsKind, int& nError) {
    nError = JOBS_ERROR_NONE;
    {
        CSeamPrinter printer = OpenSeamPrinter(Spooler(), printerName, PRINTER_ACCESS_USE | PRINTER_ACCESS_ADMINISTER);
        if (!printer) {
            nError = JOBS_ERROR_OPEN;
            return JOBS_FAILED;
        }
        DWORD needed = 0, returned = 0;
        // The count 0xFFFFFFFF asks for all jobs, whatever their number.
        if (!Spooler().EnumJobs(printer.Get(), 0, 0xFFFFFFFF, 2, nullptr, 0, &needed, &returned) &&
            GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
            nError = JOBS_ERROR_SIZE_QUERY;
            return JOBS_FAILED;
        }
        std::vector<BYTE> buffer;
        if (needed) {
            if (!AllocateZeroed(buffer, needed)) {
                nError = JOBS_ERROR_NO_MEMORY;
                return JOBS_FAILED;
            }
            if (!Spooler().EnumJobs(printer.Get(), 0, 0xFFFFFFFF, 2, buffer.data(), needed, &needed, &returned)) {
                nError = JOBS_ERROR_ENUM;
                return JOBS_FAILED;
            }
        } else {
            // No size means no jobs, so no second call is made.
            returned = 0;
        }
        if (returned == 0) return JOBS_NONE;
        auto* jobs = reinterpret_cast<JOB_INFO_2W*>(buffer.data());
        DWORD command = IsNtFamily(nOsKind) ? JOB_CONTROL_DELETE : JOB_CONTROL_CANCEL;
        // Single refusals are not checked: a job that stays shows up in the watch below and ends
        // in the timeout.
        for (DWORD i = 0; i < returned; ++i) Spooler().SetJob(printer.Get(), jobs[i].JobId, command);
    }

    DWORD start = Clock().TickCount();
    // Watching needs no administrative rights, so a second handle with default access is used. A
    // failed open is reported by the loop as JOBS_ERROR_WATCH.
    CSeamPrinter watch = OpenSeamPrinter(Spooler(), printerName, 0);
    for (;;) {
        std::vector<BYTE> left;
        DWORD count = 0, status = 0;
        if (!watch || !GetJobs(watch.Get(), left, count, status)) {
            nError = JOBS_ERROR_WATCH;
            return JOBS_FAILED;
        }
        // The pause comes before the count is judged, so even a queue that empties at once costs
        // 400 ms. The whole queue is counted, so jobs added meanwhile prolong the wait too.
        Clock().Sleep(kQueuePollMs);
        if (count == 0) return JOBS_DELETED;
        if (Clock().TickCount() - start > kQueueLimitMs) {
            nError = JOBS_ERROR_TIMEOUT;
            return JOBS_FAILED;
        }
    }
}

// True means the device list was walked, not that something was removed. The flag removed is set
// to 1 on a removal but never cleared, so the caller must start it at 0.
bool CPrinterSystem::RemoveUnknownDevices(const std::wstring& hardwareId, int& removed) {
    // An empty id would be found in every text below and so match every device of the class.
    if (hardwareId.empty()) return false;
    IDeviceInstaller& installer = *Platform().pInstaller;
    HDEVINFO devices = installer.GetClassDevices(kOtherDevicesClass, 0);
    if (devices == INVALID_HANDLE_VALUE) return false;
    std::wstring wanted = hardwareId;
    // wcsstr heeds case, so both sides are raised to upper case before the search.
    CharUpperBuffW(wanted.data(), static_cast<DWORD>(wanted.size()));
    SP_DEVINFO_DATA device = {};
    device.cbSize = sizeof(device);
    for (DWORD index = 0; installer.EnumDevice(devices, index, &device); ++index) {
        // Filled with zeros for each device, so no text of the previous one remains. The size
        // passed on is in bytes, not characters.
        wchar_t id[260] = {};
        if (!installer.GetHardwareId(devices, &device, id, sizeof(id))) continue;
        CharUpperBuffW(id, static_cast<DWORD>(wcslen(id)));
        // The wanted id may stand anywhere in the device's text; the search ends at the first
        // null.
        if (wcsstr(id, wanted.c_str()) && installer.RemoveDevice(devices, &device)) removed = 1;
    }
    installer.DestroyList(devices);
    // Runs whether or not a device was removed, so each completed walk costs two seconds.
    Clock().Sleep(2000);
    return true;
}

// Returns 1 once the request was made; the outcome of the enumeration itself is not checked.
int CPrinterSystem::ReenumerateDevices() {
    wchar_t windows[MAX_PATH] = {};
    GetWindowsDirectoryW(windows, MAX_PATH);
    // Missing files are no error, and both deletions happen even if the library below cannot be
    // loaded.
    DeleteFileW((std::wstring(windows) + L"\\inf\\Drvidx.bin").c_str());
    DeleteFileW((std::wstring(windows) + L"\\inf\\Drvdata.bin").c_str());
    IModuleLoader& modules = *Platform().pModules;
    HMODULE cfgmgr = modules.Load(L"cfgmgr32.dll");
    if (!cfgmgr) return 0;
    using LocateFn = DWORD(WINAPI*)(DWORD*, const char*, ULONG, HANDLE);
    using ReenumerateFn = DWORD(WINAPI*)(DWORD, ULONG, HANDLE);
    // The functions are looked up by name, so one that is missing gives 0 here instead of keeping
    // the program from starting.
    auto locate = reinterpret_cast<LocateFn>(reinterpret_cast<void*>(modules.Find(cfgmgr, "CM_Locate_DevNode_ExA")));
    auto reenumerate =
        reinterpret_cast<ReenumerateFn>(reinterpret_cast<void*>(modules.Find(cfgmgr, "CM_Reenumerate_DevNode_Ex")));
    int result = 0;
    DWORD root = 0;
    // A null device name stands for the root of the device tree, so everything below it is
    // enumerated again. 0 is the success code.
    if (locate && reenumerate && locate(&root, nullptr, 0, nullptr) == 0) {
        reenumerate(root, 1, nullptr);  // CM_REENUMERATE_SYNCHRONOUS
        result = 1;
    }
    // Both outcomes of the lookup pass through here, so the library is released each time it was
    // loaded.
    modules.Free(cfgmgr);
    return result;
}
