// The main program's view of the printers: the printer list, port devices,
// driver facts and versions, a printer's port, and the default printer.
#include <windows.h>
#include <winspool.h>

#include <map>
#include <vector>

#include "DeviceText.h"
#include "PrinterInfo.h"
#include "PrinterPlatform.h"
#include "PrinterSystem.h"
#include "PrinterTrace.h"
#include "SeamHandle.h"
#include "SpoolerApi.h"
#include "UsbHubWalk.h"
#include "base/Resources.h"
#include "base/Text.h"
#include "core/OsKind.h"
#include "lang/resource.h"

namespace {

// The platform's pSpooler must be set before this is called, since it is dereferenced on every
// use.
ISpooler& Spooler() { return *Platform().pSpooler; }

// Compared exactly by DetectPortDevices, so the spelling and case must stay those of the VID/PID
// texts.
const wchar_t kExcludedUsbDevice[] = L"VID_0419&PID_3600";
const wchar_t kDefaultVersion[] = L"1.00";
// The report of the devices found: a system finding of the diagnosis log.
constexpr int kReportGroupSystemFinding = 6;
constexpr int kReportClassDevicesFound = 5;

// The result ends in a backslash, so VersionFiles can append a file name directly.
std::wstring SystemFolder() {
    wchar_t buffer[MAX_PATH] = {};
    GetSystemDirectoryW(buffer, MAX_PATH);
    return std::wstring(buffer) + L"\\";
}

// The long key is tried only when MDL yields nothing, and the result may still be empty.
std::wstring ModelOf(const std::wstring& deviceId) {
    std::wstring model = CPrinterSystem::GetDeviceIdField(L"MDL", deviceId);
    return model.empty() ? CPrinterSystem::GetDeviceIdField(L"MODEL", deviceId) : model;
}

// An enumeration of the spooler does all its work for a size query as well
// (under Wine: every printer's record, its device mode included): it is
// asked once with a buffer that holds most computers' lists, and again only
// when that was too small, with the size it asked for and `extra` bytes.
constexpr DWORD kFirstEnumBytes = 256 * 1024;
// ENUM_NO_MEMORY also covers a size that would not fit a DWORD. GetPrinterList traces it under
// another number than ENUM_FAILED.
enum EnumResult { ENUM_READ, ENUM_NO_MEMORY, ENUM_FAILED };

// The call takes a buffer, its size, the needed size and the record count, and returns nonzero on
// success. After ENUM_READ the records lie in the buffer and their string pointers lead into it,
// so the buffer must outlive every use of them.
template <typename Call>
EnumResult Enumerate(Call call, DWORD extra, std::vector<BYTE>& buffer, DWORD& returned) {
    DWORD needed = 0;
    returned = 0;
    if (!AllocateZeroed(buffer, kFirstEnumBytes)) return ENUM_NO_MEMORY;
    // Clears any older error, so that the test after the call cannot mistake it for this call's
    // own.
    SetLastError(ERROR_SUCCESS);
    if (call(buffer.data(), kFirstEnumBytes, &needed, &returned)) return ENUM_READ;
    // If the size asked for already fitted the first buffer, a second try would not help, so this
    // counts as a failure.
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed <= kFirstEnumBytes) return ENUM_FAILED;
    // Subtracting from the maximum tests for overflow without causing it: with 4 extra bytes,
    // needed may be at most MAXDWORD - 4.
    if (needed > MAXDWORD - extra || !AllocateZeroed(buffer, static_cast<size_t>(needed) + extra))
        return ENUM_NO_MEMORY;
    // This is the only retry. A list that has meanwhile outgrown the new buffer ends as
    // ENUM_FAILED.
    return call(buffer.data(), needed + extra, &needed, &returned) ? ENUM_READ : ENUM_FAILED;
}

EnumResult EnumerateDrivers(DWORD level, std::vector<BYTE>& buffer, DWORD& returned) {
    return Enumerate([level](BYTE* data, DWORD size, DWORD* needed,
                             DWORD* count) { return Spooler().EnumDrivers(level, data, size, needed, count); },
                     0, buffer, returned);
}

// Reads drivers' version files (the ".VER" beside the data file): in the
// system folder, else (NT family) in the spooler's driver folder under the
// driver's version. One object serves a whole list: the driver folder is
// asked for once, the installed drivers are enumerated once, and a data file
// that several printers share is read once.
class VersionFiles {
public:
    explicit VersionFiles(int nOsKind) : m_nOsKind(nOsKind) {}

    // 1 when both values were read (the version may be stored without the
    // language, as the file gives it).
    int Read(const std::wstring& path, DWORD driverVersion, std::wstring& version, std::wstring& language) {
        if (path.empty()) return 0;
        std::wstring name = DriverVersionFileName(path);

        std::wstring file = SystemFolder() + name;
        // The order of the tests matters: the spooler is asked for its folder only when the system
        // folder lacks the file and the system is of the NT family. For driver version 3 the path
        // becomes the driver folder, then 3, then the file name.
        if (GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES && IsNtFamily(m_nOsKind) && DriverFolder())
            file =
                base::Format(L"%s\\%d\\%s", m_strDriverFolder.c_str(), static_cast<int>(driverVersion), name.c_str());
        wchar_t value[101] = {};
        // A missing file or key yields the empty default, which ends the read. At most 100
        // characters fit beside the terminator.
        GetPrivateProfileStringW(L"Version", L"MainVersion", L"", value, 101, file.c_str());
        if (!*value) return 0;
        version = value;
        value[0] = 0;
        GetPrivateProfileStringW(L"Version", L"Language", L"", value, 101, file.c_str());
        // The version has already been handed out at this point, so a caller that gets 0 may still
        // find it changed.
        if (!*value) return 0;
        language = value;
        return 1;
    }

    // As Read for the installed driver of that name; -1 when the driver is
    // not among the installed drivers (or they cannot be enumerated).
    int ReadForDriver(const std::wstring& driverName, std::wstring& version, std::wstring& language) {
        // The drivers are enumerated on first use, so a printer list without printers costs no
        // driver enumeration.
        if (!m_bDriversRead) ReadDrivers();
        auto driver = m_drivers.find(driverName);
        if (driver == m_drivers.end()) return -1;
        auto known = m_read.find(driver->second);
        // The result is stored whether or not the read succeeded, so a missing version file is not
        // looked for again.
        if (known == m_read.end()) {
            Result r;
            r.read = Read(driver->second.dataFile, driver->second.version, r.version, r.language);
            known = m_read.emplace(driver->second, r).first;
        }
        const Result& r = known->second;
        // Keeps to the contract of Read: a version without a language is passed on although 0 is
        // returned, and empty results leave the caller's strings alone.
        if (!r.version.empty()) version = r.version;
        if (r.read) language = r.language;
        return r.read;
    }

private:
    // Serves as the key of the read results. The version belongs to it because it selects the
    // folder: the same data file under versions 2 and 3 can lead to two different files.
    struct Driver {
        std::wstring dataFile;
        DWORD version = 0;
        bool operator<(const Driver& other) const {
            return version != other.version ? version < other.version : dataFile < other.dataFile;
        }
    };
    struct Result {
        int read = 0;
        std::wstring version, language;
    };

    bool DriverFolder() {
        if (!m_bFolderAsked) {
            // Set before the call, so that a failure is remembered too and the spooler is not
            // asked again.
            m_bFolderAsked = true;
            wchar_t directory[256] = {};
            DWORD needed = 0;
            m_bFolder =
                Spooler().GetDriverDirectory(reinterpret_cast<BYTE*>(directory), sizeof(directory), &needed) != FALSE;
            if (m_bFolder) m_strDriverFolder = directory;
        }
        return m_bFolder;
    }
    void ReadDrivers() {
        // Set first, so a failed enumeration is not repeated. The map then stays empty, and
        // ReadForDriver answers -1 for every name.
        m_bDriversRead = true;
        DWORD returned = 0;
        std::vector<BYTE> buffer;
        if (EnumerateDrivers(2, buffer, returned) != ENUM_READ) return;
        auto* drivers = reinterpret_cast<DRIVER_INFO_2W*>(buffer.data());
        for (DWORD i = 0; i < returned; ++i) {
            if (!drivers[i].pName) continue;
            Driver d;
            d.dataFile = drivers[i].pDataFile ? drivers[i].pDataFile : L"";
            d.version = drivers[i].cVersion;
            // When a driver name is listed more than once, emplace keeps the first entry.
            m_drivers.emplace(drivers[i].pName, d);
        }
    }

    int m_nOsKind;
    bool m_bFolderAsked = false;
    bool m_bFolder = false;
    std::wstring m_strDriverFolder;
    bool m_bDriversRead = false;
    std::map<std::wstring, Driver> m_drivers;
    std::map<Driver, Result> m_read;
};

// The caller owns the new record; DetectPortDevices hands it over to the printer list.
CPrinterInfo* PortRecord(const std::wstring& deviceId, const wchar_t* port) {
    auto* record = new CPrinterInfo;
    record->m_nKind = PRINTER_KIND_PORT_DEVICE;
    record->m_strModel = ModelOf(deviceId);
    record->m_strPortName = port;
    record->m_strVersion = kDefaultVersion;
    record->m_strManufacturer = CPrinterSystem::GetDeviceIdField(L"MFG", deviceId);
    return record;
}

}  // namespace

// The list owns its records. Clearing it after the deletes leaves no dangling pointers, so a
// second call does no harm.
void CPrinterSystem::FreePrinterList(PrinterList& list) {
    for (CPrinterInfo* record : list) delete record;
    list.clear();
}

// Appends one record per printer to the list without clearing it first. It returns 1 even when the
// spooler has no printers, and 0 with the list unchanged when the enumeration fails.
int CPrinterSystem::GetPrinterList(PrinterList& list, int nOsKind) {
    DWORD returned = 0;
    const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
    // Four bytes more than asked for; the spooler takes the size as a DWORD.
    std::vector<BYTE> buffer;
    EnumResult read =
        Enumerate([flags](BYTE* data, DWORD size, DWORD* needed,
                          DWORD* count) { return Spooler().EnumPrinters(flags, 2, data, size, needed, count); },
                  4, buffer, returned);
    if (read == ENUM_NO_MEMORY) {
        PrinterTrace(L"GetPrinterList 1");
        return 0;
    }
    if (read == ENUM_FAILED) {
        PrinterTrace(L"GetPrinterList 2");
        return 0;
    }
    // The printers' drivers come from one enumeration of the drivers, not
    // from opening each printer; a printer whose driver is not in it is
    // opened as before.
    VersionFiles versions(nOsKind);
    auto* printers = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
    for (DWORD i = 0; i < returned; ++i) {
        auto* record = new CPrinterInfo;
        const PRINTER_INFO_2W& p = printers[i];
        // The spooler may leave these pointers null, and a std::wstring cannot be built from null.
        // The texts are copied because the buffer ends with this function.
        record->m_strPrinterName = p.pPrinterName ? p.pPrinterName : L"";
        record->m_strPortName = p.pPortName ? p.pPortName : L"";
        record->m_strDriverName = p.pDriverName ? p.pDriverName : L"";
        record->m_dwStatus = p.Status;
        record->m_dwAttributes = p.Attributes;
        record->m_nKind = PRINTER_KIND_INSTALLED;
        int read = versions.ReadForDriver(record->m_strDriverName, record->m_strVersion, record->m_strLanguage);
        // Only -1 leads to opening the printer. A result of 0 means that the driver is known but
        // its version file gave no full answer, and opening the printer is not tried for that.
        if (read < 0)
            read = GetDriverVersionAndLanguage(record->m_strPrinterName, L"", nOsKind, record->m_strVersion,
                                               record->m_strLanguage);
        // Also discards a version that was read without its language, so a record has either both
        // values from the file or the default with no language.
        if (!read) {
            record->m_strVersion = kDefaultVersion;
            record->m_strLanguage.clear();
        }
        list.push_back(record);
    }
    return 1;
}

// With a printer name, the data file and driver version come from the spooler and the dataFile
// argument is ignored. Without one, dataFile is used with driver version 0.
int CPrinterSystem::GetDriverVersionAndLanguage(const std::wstring& printerName, const std::wstring& dataFile,
                                                int nOsKind, std::wstring& version, std::wstring& language) {
    std::wstring path = dataFile;
    DWORD driverVersion = 0;
    if (!printerName.empty()) {
        CSeamPrinter printer = OpenSeamPrinter(Spooler(), printerName, 0);
        if (!printer) return 0;
        std::vector<BYTE> buffer;
        int failed = ReadLevel2(Spooler(), printer.Get(), true, buffer);
        if (failed != LEVEL2_READ) {
            PrinterTrace(base::Format(L"GetDriverVersionAndLanguage %d", failed).c_str());
            return 0;
        }
        auto* info = reinterpret_cast<DRIVER_INFO_2W*>(buffer.data());
        // Copied here because the buffer, and the text the pointer leads to, end with this block.
        path = info->pDataFile ? info->pDataFile : L"";
        driverVersion = info->cVersion;
    }
    // This reader lives for one call only, so nothing it learns is shared with later calls.
    // GetPrinterList keeps its own reader for the whole list for that reason.
    return VersionFiles(nOsKind).Read(path, driverVersion, version, language);
}

std::wstring CPrinterSystem::GetDeviceIdField(const std::wstring& key, const std::wstring& deviceId) {
    // The leading :: reaches the free function; without it this member would call itself forever.
    return ::GetDeviceIdField(key, deviceId);
}

// Appends a record for each device that answers on LPT1 or USB. On Windows 98 and Me, devices that
// only the hub walk finds are added as well, provided the host knows them. The host may be null,
// which drops that last step and the report.
void CPrinterSystem::DetectPortDevices(PrinterList& list, int nOsKind, IPortDetectionHost* host, int bReport) {
    if (HWND helper = FindWindowW(L"QVR27EXE", nullptr)) {
        // PostMessageW returns before the window has handled the message, so the pause gives it
        // time before the ports are read.
        PostMessageW(helper, WM_POWERBROADCAST, 0, 1);
        Platform().pClock->Sleep(3000);
    }
    std::wstring models, ports;
    std::string lptId;
    DWORD length = 0;
    if (LPTGetDeviceID(lptId, length, nOsKind)) {
        std::wstring id = base::FromCodePage(lptId, CP_ACP);
        CPrinterInfo* record = PortRecord(id, L"LPT1:");
        models += record->m_strModel + L" $ ";
        ports += L"LPT1: / ";
        list.push_back(record);
    }
    // The ID list is shared and outlives this call. Without clearing it, IDs from an earlier
    // detection could become records again.
    UsbDeviceIdList().clear();
    ReadUsbDeviceIds(nOsKind);
    for (const std::string& raw : UsbDeviceIdList()) {
        std::wstring id = base::FromCodePage(raw, CP_ACP);
        CPrinterInfo* record = PortRecord(id, L"USB");
        models += record->m_strModel + L" $ ";
        ports += L"USB / ";
        list.push_back(record);
    }
    if ((nOsKind == OS_WIN98 || nOsKind == OS_WINME) && host) {
        std::vector<std::wstring> found;
        DWORD connected = 0;
        EnumUsbDevices(connected, found);
        for (const std::wstring& vidPid : found) {
            if (vidPid == kExcludedUsbDevice) continue;
            std::wstring model, driver;
            // A device the host does not know gets no record, because its VID/PID alone gives
            // neither model nor driver.
            if (!host->LookupUsbPrinter(vidPid, model, driver)) continue;
            // A device that already answered with its ID has a record from the loop above. The
            // models are compared because those IDs are not matched by VID/PID, so a second device
            // of the same model is left out too.
            bool answeredAlready = false;
            for (const std::string& raw : UsbDeviceIdList())
                if (ModelOf(base::FromCodePage(raw, CP_ACP)) == model) answeredAlready = true;
            if (answeredAlready) continue;
            auto* record = new CPrinterInfo;
            record->m_nKind = PRINTER_KIND_PORT_DEVICE;
            record->m_strModel = model;
            record->m_strDriverName = driver;
            record->m_strPortName = L"USB";
            record->m_strVersion = kDefaultVersion;
            record->m_strVidPid = vidPid;
            // The report shows the VID/PID for these devices, not the model.
            models += vidPid + L" $ ";
            ports += L"USB / ";
            list.push_back(record);
        }
    }
    // Removes the last separator, which is three characters long in both texts: "A $ B $ " becomes
    // "A $ B". If the only device has an empty model, nothing remains and no report is sent.
    if (models.size() >= 3) models.erase(models.size() - 3);
    if (ports.size() >= 3) ports.erase(ports.size() - 3);
    if (bReport == 1 && !models.empty() && host) {
        host->Report(kReportGroupSystemFinding,
                     base::Format(L"%s %s ] (%s)", base::LoadText(IDS_LOG_DEVICES_FOUND_PREFIX).c_str(), models.c_str(),
                                  ports.c_str()),
                     kReportClassDevicesFound);
    }
}

// Both lists are emptied first, so on failure the caller gets them empty.
int CPrinterSystem::GetDriverInfoList(std::vector<std::wstring>& names, std::vector<std::wstring>& dataFiles) {
    names.clear();
    dataFiles.clear();
    DWORD returned = 0;
    std::vector<BYTE> buffer;
    if (EnumerateDrivers(2, buffer, returned) != ENUM_READ) {
        PrinterTrace(L"GetDriverInfoList 1");
        return 0;
    }
    auto* drivers = reinterpret_cast<DRIVER_INFO_2W*>(buffer.data());
    for (DWORD i = 0; i < returned; ++i) {
        // A null name or file still adds an empty entry, which keeps the two lists parallel: the
        // same index means the same driver in both.
        names.push_back(drivers[i].pName ? drivers[i].pName : L"");
        dataFiles.push_back(drivers[i].pDataFile ? drivers[i].pDataFile : L"");
    }
    return 1;
}

// The return value tells only whether the drivers could be listed; the answer is in found, which
// stays untouched on failure.
int CPrinterSystem::IsDriverInstalled(const std::wstring& driverName, int& found, int bExactOnly) {
    std::vector<std::wstring> names, files;
    if (!GetDriverInfoList(names, files)) return 0;
    found = 0;
    for (const std::wstring& name : names) {
        // Unless bExactOnly is set, a longer installed name that contains driverName also counts,
        // so "ABC" is found in "ABC PCL6". Case matters in both tests.
        if (name == driverName || (!bExactOnly && name.find(driverName) != std::wstring::npos)) {
            found = 1;
            break;
        }
    }
    return 1;
}

int CPrinterSystem::GetDriverFileInfo(const std::wstring& driverName, std::vector<std::wstring>& files) {
    DWORD needed = 0, returned = 0;
    // Asks only for the size. The result is not tested, because the call is expected to fail and
    // just fills in needed.
    Spooler().EnumDrivers(3, nullptr, 0, &needed, &returned);
    std::vector<BYTE> buffer;
    // At least one byte is allocated, so the second call gets a real buffer even when needed is 0.
    if (!AllocateZeroed(buffer, needed ? needed : 1) ||
        !Spooler().EnumDrivers(3, buffer.data(), needed, &needed, &returned)) {
        PrinterTrace(L"GetDriverFileInfo 1");
        return 0;
    }
    auto* drivers = reinterpret_cast<DRIVER_INFO_3W*>(buffer.data());
    std::wstring system = SystemFolder();
    for (DWORD i = 0; i < returned; ++i) {
        // The name must match exactly, case included. When no driver matches, nothing is added and
        // the function still returns 1.
        if (!drivers[i].pName || driverName != drivers[i].pName) continue;
        // The dependent files are strings laid end to end, closed by an empty one. Each step skips
        // the text and its terminator: after "a.dll" the pointer moves 6 characters on. A null
        // list is skipped.
        for (const wchar_t* file = drivers[i].pDependentFiles; file && *file; file += wcslen(file) + 1)
            files.push_back(system + L"\\" + file);
        break;
    }
    return 1;
}

// On failure portName keeps its old value. A printer with a null port name gives an empty text and
// still succeeds.
int CPrinterSystem::KT204GetPortName(const std::wstring& printerName, std::wstring& portName) {
    CSeamPrinter printer = OpenSeamPrinter(Spooler(), printerName, 0);
    if (!printer) {
        PrinterTrace(L"KT204GetPortName 1");
        return 0;
    }
    std::vector<BYTE> buffer;
    int failed = ReadLevel2(Spooler(), printer.Get(), false, buffer);
    if (failed != LEVEL2_READ) {
        // Number 1 is already used for the failed open, so the read's own failure codes are moved
        // up by one.
        PrinterTrace(base::Format(L"KT204GetPortName %d", failed + 1).c_str());
        return 0;
    }
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
    portName = info->pPortName ? info->pPortName : L"";
    return 1;
}

// Returns 1 when the printer is the default at the end, also when it was so before. The step and
// detail texts are added only when a change is attempted, and they stay in place if that attempt
// fails.
int CPrinterSystem::MakeDefaultPrinter(const std::wstring& printerName, int nOsKind, std::wstring& strSteps,
                                       std::wstring& strDetail) {
    auto readInfo = [&](HANDLE printer, std::vector<BYTE>& buffer) {
        return ReadLevel2(Spooler(), printer, false, buffer) == LEVEL2_READ;
    };
    if (IsNtFamily(nOsKind)) {
        wchar_t current[101] = {};
        GetProfileStringW(L"Windows", L"Device", L"", current, 101);
        std::wstring currentName = current;
        // The entry has the form name,driver,port, so the text before the first comma is the
        // printer's name.
        size_t comma = currentName.find(L',');
        if (comma != std::wstring::npos) currentName.erase(comma);
        if (currentName == printerName) return 1;
        strSteps += base::LoadText(IDS_STEP_DEFAULT_PRINTER);
        strDetail += base::LoadText(IDS_DETAIL_DEFAULT_SET);
        // Declared outside the inner block, because the driver and port names read below still
        // point into it after the printer object is gone.
        std::vector<BYTE> buffer;
        {
            CSeamPrinter printer = OpenSeamPrinter(Spooler(), printerName, 0);
            if (!printer || !readInfo(printer.Get(), buffer)) return 0;
        }
        auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
        // The entry needs all three parts, so a printer without a driver or port name cannot be
        // made the default.
        if (!info->pDriverName || !info->pPortName) return 0;
        std::wstring device = printerName + L"," + info->pDriverName + L"," + info->pPortName;
        return WriteProfileStringW(L"windows", L"device", device.c_str()) ? 1 : 0;
    }
    // Outside the NT family the default is a printer attribute, and writing it back needs full
    // access, whereas the branch above only reads.
    CSeamPrinter printer = OpenSeamPrinter(Spooler(), printerName, PRINTER_ALL_ACCESS);
    std::vector<BYTE> buffer;
    if (!printer || !readInfo(printer.Get(), buffer)) return 0;
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
    if (!(info->Attributes & PRINTER_ATTRIBUTE_DEFAULT)) {
        strSteps += base::LoadText(IDS_STEP_DEFAULT_PRINTER);
        strDetail += base::LoadText(IDS_DETAIL_DEFAULT_SET);
        info->Attributes |= PRINTER_ATTRIBUTE_DEFAULT;
        // A null descriptor keeps the security settings out of the level 2 write, so only the
        // printer's own data is set.
        info->pSecurityDescriptor = nullptr;
        if (!Spooler().Set(printer.Get(), 2, buffer.data(), 0)) return 0;
        // Reached only after the attribute was really changed; a printer that already was the
        // default causes no broadcast.
        BroadcastWindowsIniChange();
    }
    return 1;
}
