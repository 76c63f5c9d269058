// An in-memory spooler with the real spooler's semantics for what the printer
// layer uses: printers with ports, attributes, status and jobs; drivers with
// their files; monitors and print processors. Jobs can be made to stay or to
// leave between two calls; size queries can report more than can be had.
#pragma once
#include <windows.h>
#include <winspool.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "printers/SpoolerApi.h"

// Answers the spooler interface from plain vectors that a test fills before the run and inspects
// afterwards. Open hands out a number that stands for a printer's name, and the calls taking a
// handle look the printer up again through it. Queries follow the Windows two-call pattern: a
// short buffer is refused with the size needed, and a sufficient one receives fixed records in
// front and their strings packed behind. Changes alter the vectors and append a line to the call
// log. Flags, inflated sizes and hooks let a test bring about refusals and changes between two
// calls.
class FakeSpooler : public ISpooler {
public:
    // A printer built from names alone accepts everything; each refuse flag makes one kind of call
    // fail for this printer, so a test can break a single step of a longer sequence.
    struct Printer {
        Printer(std::wstring n, std::wstring d, std::wstring p, DWORD a = 0, DWORD s = 0)
            : name(std::move(n)), driver(std::move(d)), port(std::move(p)), attributes(a), status(s) {}
        std::wstring name, driver, port;
        DWORD attributes = 0, status = 0;
        std::vector<DWORD> jobs;
        bool refuseOpen = false, refuseDelete = false, refuseSet = false, refuseResume = false;
        // When set, SetJob still succeeds and logs the command but leaves the job in the queue,
        // like a job that will not go away.
        bool jobsStay = false;
        DWORD setError = 0;  // non-zero: a refused level-2 change leaves this last error
    };
    struct Driver {
        Driver(std::wstring n, std::wstring f, DWORD v = 3, std::vector<std::wstring> files = {})
            : name(std::move(n)), dataFile(std::move(f)), version(v), dependentFiles(std::move(files)) {}
        std::wstring name, dataFile;
        DWORD version = 3;
        // Handed out at level 3 as one block of strings back to back.
        std::vector<std::wstring> dependentFiles;
        std::wstring driverPath, configFile, helpFile;  // level 3 only
    };

    // Tests and hooks may change this vector directly. Adding or erasing moves its elements, so a
    // pointer from Find is good just until the next change.
    std::vector<Printer> printers;
    std::vector<Driver> drivers;
    std::vector<std::wstring> monitors, processors;
    // Refused opens are logged too, while the other calls log when they take effect. Queries and
    // closes leave no entry.
    std::vector<std::wstring> calls;  // what was done, in order
    // Steers just what HasDeleteDriverEx reports; DeleteDriverEx itself does not look at it.
    bool hasDeleteEx = true;
    // Makes EnumPrinters and EnumDrivers fail; the job list and the queries of a single printer
    // still work.
    bool enumFails = false;
    // The extended deletion refuses any delete flag, as Wine's spooler does.
    bool refuseDeleteFlags = false;
    // Non-zero: every size query of a printer, driver or job list reports
    // this many bytes, and a smaller buffer is refused.
    DWORD inflatedSize = 0;
    // Run after a printer's level 2 was read, and after a size query of its
    // jobs: the queue can change in between.
    std::function<void()> afterPrinterRead, afterJobsSizeQuery;
    // Run when a printer handle is closed (a real close may leave a last
    // error of its own).
    std::function<void()> afterClose;
    std::wstring driverDirectory = L"C:\\windows\\system32\\spool\\drivers\\x64";

    // Printer handles opened and not yet closed.
    size_t OpenPrinters() const { return handles.size(); }

    // The comparison is exact, including letter case, and the first match wins.
    Printer* Find(const std::wstring& name) {
        for (auto& p : printers)
            if (p.name == name) return &p;
        return nullptr;
    }

    BOOL Open(const std::wstring& name, DWORD access, HANDLE* printer) override {
        Printer* p = Find(name);
        // Logged before the check, so a test also sees attempts that fail. The access mask is
        // written in decimal: "open P 8".
        calls.push_back(L"open " + name + L" " + std::to_wstring(access));
        if (!p || p->refuseOpen) {
            SetLastError(ERROR_INVALID_PRINTER_NAME);
            *printer = nullptr;
            return FALSE;
        }
        // Counting up first makes 0x101 the first handle. No handle is null and none is used
        // twice, so a closed one cannot match a later open. The name is stored instead of a
        // pointer because the vector's elements can move.
        handles[++nextHandle] = name;
        *printer = reinterpret_cast<HANDLE>(nextHandle);
        return TRUE;
    }
    BOOL Close(HANDLE printer) override {
        BOOL closed = handles.erase(reinterpret_cast<uintptr_t>(printer)) ? TRUE : FALSE;
        // Runs even when the handle was unknown, and after it was removed. A hook that sets a last
        // error overwrites the one before, so calling code has to save its error before it closes.
        if (afterClose) afterClose();
        return closed;
    }
    BOOL Delete(HANDLE printer) override {
        Printer* p = Of(printer);
        if (!p || p->refuseDelete) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        calls.push_back(L"delete printer " + p->name);
        // Copied because p points into the vector that the loop erases from. The handle itself
        // stays registered until it is closed, though it no longer leads to a printer.
        std::wstring name = p->name;
        for (size_t i = 0; i < printers.size(); ++i)
            if (printers[i].name == name) printers.erase(printers.begin() + static_cast<long>(i));
        return TRUE;
    }
    BOOL Get(HANDLE printer, DWORD level, BYTE* buffer, DWORD size, DWORD* needed) override {
        Printer* p = Of(printer);
        if (!p || level != 2) {
            *needed = 0;
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        // Comes before the real size is worked out, so the inflated size is what the caller sees
        // first.
        if (Inflated(size, needed)) return FALSE;
        BOOL read = Pack2(*p, buffer, size, needed);
        // The buffer is already filled, so the caller holds the state from before whatever the
        // hook changes. p is not used afterwards, because the hook may have moved or erased the
        // printer.
        if (read && afterPrinterRead) afterPrinterRead();
        return read;
    }
    BOOL Set(HANDLE printer, DWORD level, BYTE* buffer, DWORD command) override {
        Printer* p = Of(printer);
        if (!p) return FALSE;
        if (level == 0 && command == PRINTER_CONTROL_RESUME) {
            if (p->refuseResume) return FALSE;
            // Clears the paused bit alone: a status of 3 becomes 2, so other conditions survive a
            // resume.
            p->status &= ~PRINTER_STATUS_PAUSED;
            calls.push_back(L"resume " + p->name);
            return TRUE;
        }
        if (level != 2 || p->refuseSet) {
            // With setError at 0 the last error is left as it was, so a refusal can also come
            // without a reason of its own.
            if (p->setError) SetLastError(p->setError);
            return FALSE;
        }
        auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer);
        // Of the whole record just port and attributes are taken over; a changed name or driver
        // has no effect. A null port pointer is stored as an empty port.
        p->port = info->pPortName ? info->pPortName : L"";
        p->attributes = info->Attributes;
        calls.push_back(L"set " + p->name + L" port=" + p->port + L" attributes=" + std::to_wstring(p->attributes));
        return TRUE;
    }
    BOOL EnumPrinters(DWORD, DWORD level, BYTE* buffer, DWORD size, DWORD* needed, DWORD* returned) override {
        *returned = 0;
        if (enumFails || level != 2) {
            *needed = 0;
            SetLastError(ERROR_INVALID_LEVEL);
            return FALSE;
        }
        if (Inflated(size, needed)) return FALSE;
        DWORD total = static_cast<DWORD>(printers.size() * sizeof(PRINTER_INFO_2W));
        // The sum must cover exactly the strings written below, since Put does not check for the
        // end of the buffer.
        for (auto& p : printers) total += Bytes(p.name) + Bytes(p.driver) + Bytes(p.port);
        *needed = total;
        if (size < total || !buffer) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
        auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer);
        // Strings start behind the whole array of records, and each Put moves tail past what it
        // wrote.
        BYTE* tail = buffer + printers.size() * sizeof(PRINTER_INFO_2W);
        for (size_t i = 0; i < printers.size(); ++i) {
            info[i] = {};
            info[i].pPrinterName = Put(tail, printers[i].name);
            info[i].pDriverName = Put(tail, printers[i].driver);
            info[i].pPortName = Put(tail, printers[i].port);
            info[i].Attributes = printers[i].attributes;
            info[i].Status = printers[i].status;
            info[i].cJobs = static_cast<DWORD>(printers[i].jobs.size());
        }
        *returned = static_cast<DWORD>(printers.size());
        return TRUE;
    }
    BOOL EnumJobs(HANDLE printer, DWORD first, DWORD count, DWORD level, BYTE* buffer, DWORD size, DWORD* needed,
                  DWORD* returned) override {
        Printer* p = Of(printer);
        *returned = 0;
        if (!p || level != 2) return FALSE;
        if (Inflated(size, needed)) return FALSE;
        DWORD n = 0;
        // Counts the jobs from position first on, up to count. With 5 queued jobs, first 3 and
        // count 10, n is 2.
        for (size_t i = first; i < p->jobs.size() && n < count; ++i) ++n;
        *needed = n * static_cast<DWORD>(sizeof(JOB_INFO_2W));
        // Runs after n and the needed size are fixed, so the caller leaves with a size that may
        // already be out of date. The second call counts again and refuses the buffer if the queue
        // has grown meanwhile.
        if (!buffer && afterJobsSizeQuery) afterJobsSizeQuery();
        // An empty queue is a success even without a buffer, so the size query alone can tell the
        // caller that no jobs are left.
        if (n == 0) return TRUE;
        if (size < *needed || !buffer) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
        auto* jobs = reinterpret_cast<JOB_INFO_2W*>(buffer);
        for (DWORD i = 0; i < n; ++i) {
            // Apart from the id, the job fields stay zero or null.
            jobs[i] = {};
            jobs[i].JobId = p->jobs[first + i];
        }
        *returned = n;
        return TRUE;
    }
    BOOL SetJob(HANDLE printer, DWORD jobId, DWORD command) override {
        Printer* p = Of(printer);
        if (!p) return FALSE;
        calls.push_back(L"job " + std::to_wstring(jobId) + L" command " + std::to_wstring(command));
        // The command's value is not looked at: whatever it is, the job leaves the queue. An id
        // that is not queued also succeeds.
        if (!p->jobsStay)
            for (size_t i = 0; i < p->jobs.size(); ++i)
                if (p->jobs[i] == jobId) p->jobs.erase(p->jobs.begin() + static_cast<long>(i));
        return TRUE;
    }
    BOOL EnumDrivers(DWORD level, BYTE* buffer, DWORD size, DWORD* needed, DWORD* returned) override {
        *returned = 0;
        if (enumFails || (level != 2 && level != 3)) return FALSE;
        if (Inflated(size, needed)) return FALSE;
        // Sized with the level 3 record for both levels. Level 2 records are smaller, so they fit,
        // and both levels report the same size.
        DWORD total = static_cast<DWORD>(drivers.size() * sizeof(DRIVER_INFO_3W));
        for (auto& d : drivers) {
            // The extra character is the second null that closes the list of dependent files; it
            // is needed even when that list is empty.
            total += Bytes(d.name) + Bytes(d.dataFile) + sizeof(wchar_t);
            total += Bytes(d.driverPath) + Bytes(d.configFile) + Bytes(d.helpFile);
            for (auto& f : d.dependentFiles) total += Bytes(f);
        }
        *needed = total;
        if (size < total || !buffer) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
        // Strings start behind the space for level 3 records at both levels, which leaves a gap
        // after level 2 records.
        BYTE* tail = buffer + drivers.size() * sizeof(DRIVER_INFO_3W);
        for (size_t i = 0; i < drivers.size(); ++i) {
            const Driver& d = drivers[i];
            if (level == 2) {
                // The cast comes before the + i, so the step is the size of this level's own
                // record.
                auto* info = reinterpret_cast<DRIVER_INFO_2W*>(buffer) + i;
                *info = {};
                info->cVersion = d.version;
                info->pName = Put(tail, d.name);
                info->pDataFile = Put(tail, d.dataFile);
            } else {
                auto* info = reinterpret_cast<DRIVER_INFO_3W*>(buffer) + i;
                *info = {};
                info->cVersion = d.version;
                info->pName = Put(tail, d.name);
                info->pDataFile = Put(tail, d.dataFile);
                info->pDriverPath = Put(tail, d.driverPath);
                info->pConfigFile = Put(tail, d.configFile);
                info->pHelpFile = Put(tail, d.helpFile);
                // Points at the place where the list is about to be written. Two files a and b
                // become a, null, b, null, null; no files give a single null.
                info->pDependentFiles = reinterpret_cast<wchar_t*>(tail);
                for (auto& f : d.dependentFiles) Put(tail, f);
                *reinterpret_cast<wchar_t*>(tail) = 0;
                // Moves past the closing null, so the next driver's name does not overwrite it.
                tail += sizeof(wchar_t);
            }
        }
        *returned = static_cast<DWORD>(drivers.size());
        return TRUE;
    }
    BOOL GetDriver(HANDLE printer, DWORD level, BYTE* buffer, DWORD size, DWORD* needed) override {
        Printer* p = Of(printer);
        *needed = 0;
        if (!p || level != 2) return FALSE;
        if (Inflated(size, needed)) return FALSE;
        for (auto& d : drivers) {
            // Goes by the driver name alone, so the first entry counts when several versions share
            // it.
            if (d.name != p->driver) continue;
            *needed = sizeof(DRIVER_INFO_2W) + Bytes(d.name) + Bytes(d.dataFile);
            if (size < *needed || !buffer) {
                SetLastError(ERROR_INSUFFICIENT_BUFFER);
                return FALSE;
            }
            auto* info = reinterpret_cast<DRIVER_INFO_2W*>(buffer);
            *info = {};
            BYTE* tail = buffer + sizeof(DRIVER_INFO_2W);
            info->cVersion = d.version;
            info->pName = Put(tail, d.name);
            info->pDataFile = Put(tail, d.dataFile);
            return TRUE;
        }
        // Reached when the printer names a driver that is not in the list. The needed size is then
        // still 0, which sets this apart from a buffer that is too small.
        SetLastError(ERROR_UNKNOWN_PRINTER_DRIVER);
        return FALSE;
    }
    // Removes the driver even while a printer uses it; DeleteDriverEx refuses in that case.
    BOOL DeleteDriver(const std::wstring& name) override { return RemoveDriver(name, L"delete driver "); }
    BOOL GetDriverDirectory(BYTE* buffer, DWORD size, DWORD* needed) override {
        *needed = Bytes(driverDirectory);
        if (size < *needed) return FALSE;
        std::memcpy(buffer, driverDirectory.c_str(), *needed);
        return TRUE;
    }
    bool HasDeleteDriverEx() override { return hasDeleteEx; }
    BOOL DeleteDriverEx(const std::wstring& name, DWORD flag, DWORD version) override {
        // Tested before the check for use, so with a flag set the caller sees the invalid
        // parameter even if the driver is in use.
        if (refuseDeleteFlags && flag) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        // One printer naming the driver is enough to refuse, so printers have to be deleted or
        // moved to another driver first.
        for (auto& p : printers)
            if (p.driver == name) {
                SetLastError(ERROR_PRINTER_DRIVER_IN_USE);
                return FALSE;
            }
        // The version is logged but does not select the driver. Flag 1 and version 3 give "delete
        // driver ex 1 3 " and the name.
        return RemoveDriver(name,
                            L"delete driver ex " + std::to_wstring(flag) + L" " + std::to_wstring(version) + L" ");
    }
    BOOL DeleteMonitor(const std::wstring& monitor) override { return Remove(monitors, monitor, L"delete monitor "); }
    BOOL DeletePrintProcessor(const std::wstring& processor) override {
        return Remove(processors, processor, L"delete processor ");
    }

private:
    bool Inflated(DWORD size, DWORD* needed) {
        // True means the call has been answered with a refusal and the caller must return FALSE.
        // With inflatedSize at 4096, a size of 0 is refused and 4096 passes; the caller then goes
        // on and reports the real size.
        if (!inflatedSize || size >= inflatedSize) return false;
        *needed = inflatedSize;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return true;
    }
    // Counts the terminator: "LPT1:" has 5 characters and takes 6 * 2 = 12 bytes.
    static DWORD Bytes(const std::wstring& s) { return static_cast<DWORD>((s.size() + 1) * sizeof(wchar_t)); }
    // Copies the string with its terminator and returns where it now lies in the caller's buffer,
    // so the pointer lives as long as that buffer. tail is a reference, which lets calls in a row
    // pack strings without gaps.
    static wchar_t* Put(BYTE*& tail, const std::wstring& s) {
        auto* out = reinterpret_cast<wchar_t*>(tail);
        std::memcpy(tail, s.c_str(), Bytes(s));
        tail += Bytes(s);
        return out;
    }
    BOOL Pack2(const Printer& p, BYTE* buffer, DWORD size, DWORD* needed) {
        *needed = sizeof(PRINTER_INFO_2W) + Bytes(p.name) + Bytes(p.driver) + Bytes(p.port);
        if (size < *needed || !buffer) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
        auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer);
        *info = {};
        BYTE* tail = buffer + sizeof(PRINTER_INFO_2W);
        info->pPrinterName = Put(tail, p.name);
        // An empty driver or port is reported as a null pointer here, while EnumPrinters reports
        // an empty string, so code reading level 2 meets both forms.
        info->pDriverName = p.driver.empty() ? nullptr : Put(tail, p.driver);
        info->pPortName = p.port.empty() ? nullptr : Put(tail, p.port);
        info->Attributes = p.attributes;
        info->Status = p.status;
        info->cJobs = static_cast<DWORD>(p.jobs.size());
        return TRUE;
    }
    Printer* Of(HANDLE printer) {
        auto it = handles.find(reinterpret_cast<uintptr_t>(printer));
        // Null for a handle that was closed or never given out, and for one whose printer is gone.
        // Since the link is the name, a printer added again under that name is found through the
        // old handle.
        return it == handles.end() ? nullptr : Find(it->second);
    }
    BOOL RemoveDriver(const std::wstring& name, const std::wstring& what) {
        for (size_t i = 0; i < drivers.size(); ++i)
            if (drivers[i].name == name) {
                // Just the first match goes; an entry of the same name with another version stays
                // and needs a second call.
                drivers.erase(drivers.begin() + static_cast<long>(i));
                calls.push_back(what + name);
                return TRUE;
            }
        SetLastError(ERROR_UNKNOWN_PRINTER_DRIVER);
        return FALSE;
    }
    BOOL Remove(std::vector<std::wstring>& list, const std::wstring& name, const std::wstring& what) {
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i] == name) {
                list.erase(list.begin() + static_cast<long>(i));
                // Logged just when something was removed. A name not in the list gives FALSE and
                // no entry.
                calls.push_back(what + name);
                return TRUE;
            }
        return FALSE;
    }
    // From handle number to printer name. An entry leaves by Close alone, so a handle left open is
    // still counted after its printer was deleted.
    std::map<uintptr_t, std::wstring> handles;
    uintptr_t nextHandle = 0x100;
};
