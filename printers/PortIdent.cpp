// Port identification: the parallel port ID through the VuzIvid driver, the
// USB printer interfaces, the USB port names the spooler knows, and the
// network ports.
#include <windows.h>
#include <lm.h>
#include <winspool.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "NetworkPing.h"
#include "PortIdentLogic.h"
#include "PrinterPlatform.h"
#include "PrinterSystem.h"
#include "PrinterTrace.h"
#include "SeamHandle.h"
#include "base/Scoped.h"
#include "base/Text.h"
#include "core/OsKind.h"

// Each row pairs an interface class with the control code OpenUsbDevice sends to devices of that
// class, so the two must stay together. ReadUsbDeviceIds uses row 0 on every system and rows 1 and
// 2 on Windows 98 and ME only, so the order of the rows matters as well.
const UsbPrinterInterface kUsbPrinterInterfaces[3] = {
    {{0x28D78FAD, 0x5A12, 0x11D1, {0xAE, 0x5B, 0x00, 0x00, 0xF8, 0x03, 0xA8, 0xC2}}, 0x220034},
    {{0x76F4B720, 0xF62F, 0x11D1, {0x9C, 0x52, 0x00, 0x00, 0x83, 0x61, 0x2A, 0xA1}}, 0x220010},
    {{0x75704901, 0x8AD0, 0x11D3, {0xB0, 0x4B, 0x00, 0x10, 0x4B, 0x02, 0x01, 0x0E}}, 0x232420},
};

// The detail record's size field holds the size of the fixed part: 5 in the
// 32-bit program, 8 in the 64-bit build.
#ifndef _WIN64
static_assert(sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A) == 5, "32-bit detail record");
#else
static_assert(sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A) == 8, "64-bit detail record");
#endif

namespace {

const wchar_t kVuzIvidDevice[] = L"\\\\.\\VuziVid1";
const wchar_t kVuzIvidService[] = L"VuzIvid";
const wchar_t kVuzIvidFile[] = L"VuzIvid.sys";
// The same class as row 0 of kUsbPrinterInterfaces. Each subkey stands for one device interface,
// and both GetMsUsbPortName searches walk these subkeys.
const wchar_t kUsbPrintClassKey[] =
    L"SYSTEM\\CurrentControlSet\\Control\\DeviceClasses\\{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";

// The "share_info_1" record of the Windows 9x server library (packed).
#pragma pack(push, 1)
struct ShareInfo1_9x {
    // Twelve characters and a terminator; FindPrintShare reads the name with a bound of 13 and
    // does not depend on the terminator.
    char shi1_netname[13];
    char shi1_pad1;
    unsigned short shi1_type;
    char* shi1_remark;
};
#pragma pack(pop)
// FindPrintShare reads the server library's reply as an array of these records, so a shifted field
// or another record size would misread every entry after the first.
static_assert(offsetof(ShareInfo1_9x, shi1_type) == 14, "9x share record");
static_assert(offsetof(ShareInfo1_9x, shi1_remark) == 16, "9x share record");
#ifndef _WIN64
static_assert(sizeof(ShareInfo1_9x) == 20, "9x share record");
#endif

using NetShareEnum9xFn = unsigned(WINAPI*)(const char* server, short level, char* buffer, unsigned short size,
                                           unsigned short* read, unsigned short* total);
using NetShareEnumNtFn = NET_API_STATUS(WINAPI*)(LPWSTR server, DWORD level, LPBYTE* buffer, DWORD preferred,
                                                 LPDWORD read, LPDWORD total, LPDWORD resume);
using NetApiBufferFreeFn = NET_API_STATUS(WINAPI*)(LPVOID buffer);
// The port lookup library's export.
using GetDevicePortFn = int(WINAPI*)(const char* model, const char* manufacturer, const char* vidPid, char* port,
                                     DWORD* value);

constexpr DWORD kShareTypePrintQueue = 1;
constexpr unsigned kShareBuffer9x = 400;
constexpr DWORD kSharePreferredNt = 8192;
// GetNetworkPortAddress reads into this many characters, terminator included, and
// SetNetworkPortAddress refuses a text that would not fit, so an address that was written can be
// read back.
constexpr size_t kAddressChars = 20;
// The bound of the connection to a network printer's print port.
constexpr DWORD kPrintPortWaitMs = 3000;
constexpr DWORD kServiceWaitRounds = 10;
constexpr DWORD kServiceWaitMs = 500;

template <typename Fn>
Fn ExportAs(FARPROC proc) {
    // A missing export arrives as null and stays null, so callers test the converted pointer
    // before they call it. The function type must carry the export's real calling convention and
    // parameters; nothing checks them here.
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(proc));
}

std::wstring ProgramFolder() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    // The backslash is kept: "C:\App\Setup.exe" gives "C:\App\", and a file name can be appended
    // directly. Without any backslash find_last_of gives npos, npos + 1 wraps to 0, and the folder
    // is empty.
    return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

bool IsServiceRunning(IServiceManager& services, SC_HANDLE service) {
    // Zeroed because the result of Control is not looked at: if the call fails and fills nothing
    // in, the state is 0, which is not SERVICE_RUNNING.
    SERVICE_STATUS status = {};
    services.Control(service, SERVICE_CONTROL_INTERROGATE, &status);
    return status.dwCurrentState == SERVICE_RUNNING;
}

// Start when not running (the label names the failure), then wait up to ten
// rounds of 500 ms for the running state.
void StartAndWait(IServiceManager& services, SC_HANDLE service, const wchar_t* startLabel) {
    if (IsServiceRunning(services, service)) return;
    // A failed start is traced but the wait still follows, since the service may be on its way up
    // through another start. If it never runs, the caller is held for the full 10 x 500 ms = 5
    // seconds and is not told; it finds out by using the device.
    if (!services.Start(service)) PrinterTrace(startLabel);
    IClock& clock = *Platform().pClock;
    for (DWORD round = 0; round < kServiceWaitRounds; ++round) {
        clock.Sleep(kServiceWaitMs);
        if (IsServiceRunning(services, service)) break;
    }
}

bool ReadDword(HKEY key, const wchar_t* name, DWORD& value) {
    DWORD type = 0, size = sizeof(value);
    // Size goes in as 4, so a longer value fails with ERROR_MORE_DATA instead of overrunning the
    // DWORD.
    LONG rc = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    if (rc != ERROR_SUCCESS) {
        // Registry functions return their error and do not set the last error; it is stored so
        // that GetLastError gives the reason after a false.
        SetLastError(rc);
        return false;
    }
    return true;
}

bool OpenKey(HKEY root, const std::wstring& path, base::CScopedKey& key) {
    HKEY opened = nullptr;
    LONG rc = RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &opened);
    if (rc != ERROR_SUCCESS) {
        SetLastError(rc);
        return false;
    }
    // The caller's key is replaced only after a successful open. Access is read only, so a key
    // that is to be written needs an open of its own, as in SetNetworkPortAddress.
    key.Reset(opened);
    return true;
}

// Empty is kept apart from the failures because callers differ: VerifyPort answers no for all
// three, while GetNetworkPortKind goes on after Empty and looks in the registry data of the port
// monitors.
enum class PortListResult { Ok, Empty, NoMemory, Failed };

// EnumPorts at level 2: a size query, then the list.
PortListResult ReadSpoolerPorts(std::vector<SpoolerPort>& ports) {
    ports.clear();
    ISpoolerPorts& spooler = *Platform().pSpoolerPorts;
    DWORD needed = 0, count = 0;
    // With no buffer this call is expected to fail; only the size it leaves in needed counts, so
    // its result is not tested.
    spooler.ListPorts(2, nullptr, 0, &needed, &count);
    if (needed == 0) return PortListResult::Empty;
    std::unique_ptr<BYTE, decltype(&std::free)> buffer(static_cast<BYTE*>(std::calloc(needed, 1)), &std::free);
    if (!buffer) return PortListResult::NoMemory;
    // This can fail although the size was just asked for, when the list grew between the two
    // calls. There is no second try.
    if (!spooler.ListPorts(2, buffer.get(), needed, &needed, &count)) return PortListResult::Failed;
    const PORT_INFO_2W* info = reinterpret_cast<const PORT_INFO_2W*>(buffer.get());
    for (DWORD i = 0; i < count; ++i) {
        // The names in a PORT_INFO_2 record point into the buffer, which is freed on return, so
        // they are copied into strings of their own. A null name leaves the string empty.
        SpoolerPort port;
        if (info[i].pPortName) port.strName = info[i].pPortName;
        if (info[i].pMonitorName) port.strMonitor = info[i].pMonitorName;
        port.dwType = info[i].fPortType;
        ports.push_back(port);
    }
    return PortListResult::Ok;
}

bool Contains(const std::wstring& text, const std::wstring& part) { return text.find(part) != std::wstring::npos; }

}  // namespace

// ---- The parallel port ---------------------------------------------------------

int CPrinterSystem::LPTGetDeviceID(std::string& strDeviceId, DWORD& dwLength, int nOsKind) {
    IDeviceIo& io = *Platform().pDeviceIo;
    const bool nt = IsNtFamily(nOsKind);
    CSeamDevice device(io, nt ? io.Open(kVuzIvidDevice, GENERIC_READ, FILE_SHARE_READ)
                              : io.Open(L"LPT1:", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE));
    // On the NT family the port is reached through the driver's device. When that cannot be
    // opened, the driver is installed or started and the open is tried once more; a second failure
    // is final. Windows 9x opens LPT1 itself and has no such step.
    if (nt && !device) {
        Install_NT_Vecp();
        device.Reset(io.Open(kVuzIvidDevice, GENERIC_READ, FILE_SHARE_READ));
    }
    if (!device) {
        PrinterTrace(L"LPTGetDeviceID 1");
        return 0;
    }
    std::vector<unsigned char> reply(kDeviceIdBufferSize, 0);
    // The 9x request takes eight zero bytes as input, the NT request none. Both write the reply
    // into the same buffer.
    unsigned char query9x[8] = {};
    DWORD returned = 0;
    BOOL ok = nt ? io.Control(device.Get(), kVuzIvidQueryId, nullptr, 0, reply.data(), kDeviceIdBufferSize, &returned)
                 : io.Control(device.Get(), kLptQueryId9x, query9x, sizeof(query9x), reply.data(), kDeviceIdBufferSize,
                              &returned);
    if (!ok) {
        PrinterTrace(L"LPTGetDeviceID 3");
        return 0;
    }
    // A request that succeeds without data counts as no device ID. The output arguments are
    // written only below, so every return of 0 leaves the caller's values as they were.
    if (returned == 0) return 0;
    DeviceIdText id = TakeDeviceId(reply.data(), returned);
    strDeviceId = id.strId;
    dwLength = id.nLength;
    return 1;
}

int CPrinterSystem::CopyVecpDriver() {
    wchar_t windows[MAX_PATH] = {};
    GetWindowsDirectoryW(windows, MAX_PATH);
    // Copies the driver from the program's own folder into the system's driver folder. The result
    // is 0 when the copy fails, and also when both paths are the same.
    return MyCopyFile(ProgramFolder() + kVuzIvidFile, std::wstring(windows) + L"\\System32\\Drivers\\" + kVuzIvidFile);
}

void CPrinterSystem::Install_NT_Vecp() {
    // The file has to be in place before the service starts, so the copy comes first. Its result
    // is not tested: with a driver file already there, the service may still start after a failed
    // copy.
    CopyVecpDriver();
    wchar_t system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    const std::wstring imagePath = std::wstring(system) + L"\\Drivers\\" + kVuzIvidFile;

    IServiceManager& services = *Platform().pServices;
    CSeamService manager(services, services.OpenManager(SC_MANAGER_ALL_ACCESS));
    if (!manager) {
        PrinterTrace(L"Install_NT_Vecp 1(OpenSCManager)");
        return;
    }
    CSeamService service(services, services.Open(manager.Get(), kVuzIvidService, SERVICE_ALL_ACCESS));
    // A service that is already registered is only started; its settings, the image path among
    // them, are left alone.
    if (service) {
        StartAndWait(services, service.Get(), L"Install_NT_Vecp 4(StartService)");
        return;
    }
    PrinterTrace(L"Install_NT_Vecp 2(OpenService) -> CreateService execute");
    CSeamService created(
        services, services.Create(manager.Get(), kVuzIvidService, kVuzIvidService, SERVICE_ALL_ACCESS,
                                  SERVICE_KERNEL_DRIVER, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL, imagePath.c_str()));
    created.Reset();  // the new service is opened again by its name
    // The result of Create is not tested. Whether the service can be opened by its name now
    // decides if there is anything to start.
    service.Reset(services.Open(manager.Get(), kVuzIvidService, SERVICE_ALL_ACCESS));
    if (service) {
        PrinterTrace(L"Install_NT_Vecp 2(OpenService) -> ControlService execute");
        StartAndWait(services, service.Get(), L"Install_NT_Vecp 3(StartService)");
    }
}

int CPrinterSystem::MyCopyFile(const std::wstring& strSource, const std::wstring& strDestination) {
    if (lstrcmpiW(strSource.c_str(), strDestination.c_str()) == 0) return 0;
    DWORD attributes = GetFileAttributesW(strDestination.c_str());
    // CopyFile cannot overwrite a read-only file, so the attribute is cleared first.
    // INVALID_FILE_ATTRIBUTES has every bit set and would look read-only, hence the separate test
    // for a destination that does not exist yet.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        SetFileAttributesW(strDestination.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    if (!CopyFileW(strSource.c_str(), strDestination.c_str(), FALSE)) {
        PrinterTrace(L"MyCopyFile 1");
        return 0;
    }
    // CopyFile carries the source's attributes over, so a read-only source, as on a CD, makes a
    // read-only copy. Clearing the attribute here lets the next copy or a removal succeed.
    attributes = GetFileAttributesW(strDestination.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        SetFileAttributesW(strDestination.c_str(), (attributes & ~FILE_ATTRIBUTE_READONLY) | FILE_ATTRIBUTE_ARCHIVE);
    return 1;
}

// ---- USB printers ------------------------------------------------------------------

std::vector<std::string>& CPrinterSystem::UsbDeviceIdList() {
    // One list for the whole process, made on first use and shared by every CPrinterSystem object.
    // OpenUsbDevice appends to it and ReadUsbDeviceIds does not empty it, so a caller that wants
    // only the present printers clears it before reading.
    static std::vector<std::string> ids;
    return ids;
}

void CPrinterSystem::ReadUsbDeviceIds(int nOsKind) {
    OpenUsbDevice(kUsbPrinterInterfaces[0].interfaceClass, kUsbPrinterInterfaces[0].dwIoControlCode);
    if (nOsKind == OS_WIN98 || nOsKind == OS_WINME) {
        for (int row = 1; row < 3; ++row)
            OpenUsbDevice(kUsbPrinterInterfaces[row].interfaceClass, kUsbPrinterInterfaces[row].dwIoControlCode);
    }
}

void CPrinterSystem::OpenUsbDevice(const GUID& interfaceClass, DWORD dwIoControlCode) {
    IDeviceInstaller& installer = *Platform().pInstaller;
    IDeviceIo& io = *Platform().pDeviceIo;
    // Without the interface functions nothing is enumerated and the list of IDs stays as it is.
    if (!installer.HasInterfaceFunctions()) return;
    HDEVINFO set = installer.GetClassDevices(interfaceClass, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE) return;
    // Errors other than the end of the list skip one index and go on, so the bound of 256 indexes
    // is what ends the loop if such an error keeps coming back.
    for (DWORD index = 0; index <= 255; ++index) {
        SP_DEVICE_INTERFACE_DATA data = {};
        data.cbSize = sizeof(data);
        if (!installer.EnumInterfaces(set, interfaceClass, index, &data)) {
            // Taken before PrinterTrace, whose own calls could change the last error.
            DWORD error = GetLastError();
            PrinterTrace(L"OpenUsbDevice 2");
            if (error == ERROR_NO_MORE_ITEMS) break;
            continue;
        }
        DWORD required = 0;
        // A size query: it fails by design and leaves the needed size in required, which the next
        // line checks instead of the result.
        installer.GetInterfaceDetail(set, &data, nullptr, 0, &required);
        // One byte more than reported; a size with no room for it cannot be had.
        if (required < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A) || required == MAXDWORD) break;
        // The call below is told of required bytes only, so the extra zero byte stays untouched
        // and ends DevicePath in any case. In the 32-bit program MAXDWORD + 1 would wrap to 0,
        // which is why that size was refused above.
        std::unique_ptr<void, decltype(&std::free)> storage(std::calloc(static_cast<size_t>(required) + 1, 1),
                                                            &std::free);
        if (!storage) break;
        auto* detail = static_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(storage.get());
        // SetupAPI refuses a detail record whose cbSize is not the size of the fixed part; the
        // whole allocation's size would be wrong here.
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
        if (!installer.GetInterfaceDetail(set, &data, detail, required, nullptr)) break;

        std::wstring path = base::FromCodePage(detail->DevicePath, CP_ACP);
        HANDLE device = io.Open(path, GENERIC_READ, FILE_SHARE_READ);
        // A device that cannot be opened, for example because another program holds it, is passed
        // over and the next one is tried.
        if (device == INVALID_HANDLE_VALUE) continue;
        std::vector<unsigned char> in(kDeviceIdBufferSize, 0), out(kDeviceIdBufferSize, 0);
        DWORD returned = 0;
        if (io.Control(device, dwIoControlCode, in.data(), kDeviceIdBufferSize, out.data(), kDeviceIdBufferSize,
                       &returned) &&
            returned)
            UsbDeviceIdList().push_back(TakeDeviceId(out.data(), returned).strId);
        // Every break above lies before the open, so no device handle is left behind on those ways
        // out.
        io.Close(device);
    }
    // The loop is left by break and never by return, so the device list is destroyed on every path
    // once it was obtained. A new exit in the loop has to keep to this.
    installer.DestroyList(set);
}

// ---- USB port names ----------------------------------------------------------------

int CPrinterSystem::GetMsUsbPortName(const std::wstring& strVidPid, std::wstring& strPortName,
                                     const std::wstring& /*strUnused*/, int nOsKind) {
    // The search writes into a local string, so strPortName keeps its value when no port is found.
    // The error code of the search ends here; the caller learns only 0 or 1.
    std::wstring found;
    int error = 0;
    int result =
        IsNtFamily(nOsKind) ? GetMsUsbPortName2k(found, strVidPid, error) : GetMsUsbPortName9x(found, strVidPid, error);
    if (!result) return 0;
    strPortName = found;
    return 1;
}

namespace {

// Steps 3 and 4 for a matching device: its port number and the spooler's port.
bool MatchingDevicePort(CPrinterSystem& system, HKEY classKey, const std::wstring& subkey, const wchar_t* keyLabel,
                        const wchar_t* valueLabel, int& nError, std::wstring& port) {
    base::CScopedKey parameters;
    if (!OpenKey(classKey, subkey + L"\\#\\Device Parameters", parameters)) {
        PrinterTrace(keyLabel);
        nError = USBPORT_NO_PARAMETERS_KEY;
        return false;
    }
    DWORD number = 0;
    if (!ReadDword(parameters.Get(), L"Port Number", number)) {
        PrinterTrace(valueLabel);
        nError = USBPORT_NO_PORT_NUMBER;
        return false;
    }
    // Port number 0 is no usable port. nError is not set for it, so the search reports
    // USBPORT_NO_MATCH if no other device left a code.
    if (number == 0) return false;
    // At least three digits, as the spooler names these ports: 1 becomes "USB001" and 12 becomes
    // "USB012".
    std::wstring candidate = base::Format(L"USB%.3d", static_cast<int>(number));
    // The registry can still hold a number whose port the spooler no longer has, so the name
    // counts only when the spooler lists it.
    if (!system.VerifyPort(candidate)) return false;
    port = candidate;
    return true;
}

// The "Linked" value of the subkey's "#\Control" key; false when unreadable.
bool ReadLinked(HKEY classKey, const std::wstring& subkey, const wchar_t* keyLabel, const wchar_t* valueLabel,
                int& nError, DWORD& linked) {
    base::CScopedKey control;
    if (!OpenKey(classKey, subkey + L"\\#\\Control", control)) {
        PrinterTrace(keyLabel);
        nError = USBPORT_NO_CONTROL_KEY;
        return false;
    }
    // An unreadable value is traced but leaves nError alone, unlike a missing key. linked is then
    // not to be used; both callers go on to the next subkey.
    if (ReadDword(control.Get(), L"Linked", linked)) return true;
    PrinterTrace(valueLabel);
    return false;
}

bool EnumSubkey(HKEY key, DWORD index, std::wstring& name) {
    // Registry key names have at most 255 characters, so the buffer holds any of them with its
    // terminator. Any error, not just the end of the list, ends the caller's loop.
    wchar_t buffer[261] = {};
    DWORD chars = 261;
    if (RegEnumKeyExW(key, index, buffer, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) return false;
    name = buffer;
    return true;
}

}  // namespace

int CPrinterSystem::GetMsUsbPortName9x(std::wstring& strPortName, const std::wstring& strVidPid, int& nError) {
    nError = USBPORT_ERROR_NONE;
    base::CScopedKey classKey;
    if (!OpenKey(HKEY_LOCAL_MACHINE, kUsbPrintClassKey, classKey)) {
        PrinterTrace(L"GetMsUsbPortName9x 7");
        nError = USBPORT_NO_CLASS_KEY;
        return 0;
    }
    std::wstring name;
    for (DWORD index = 0; EnumSubkey(classKey.Get(), index, name); ++index) {
        // Registry lookups ignore case, so the key still opens under its upper-case name.
        std::wstring subkey = UpperText(name);
        base::CScopedKey device;
        if (!OpenKey(classKey.Get(), subkey, device)) {
            PrinterTrace(L"GetMsUsbPortName9x 2");
            continue;
        }
        wchar_t instance[261] = {};
        // One character less than the buffer is offered, so the last one stays zero and the text
        // is terminated even if the registry value is not.
        DWORD type = 0, size = sizeof(instance) - sizeof(wchar_t);
        LONG rc =
            RegQueryValueExW(device.Get(), L"DeviceInstance", nullptr, &type, reinterpret_cast<BYTE*>(instance), &size);
        if (rc != ERROR_SUCCESS) {
            SetLastError(rc);
            PrinterTrace(L"GetMsUsbPortName9x 1");
            continue;
        }
        std::wstring instanceText(instance);
        // On 9x the device is recognised by its DeviceInstance value, which must begin with "USB"
        // in capitals; the vendor and product text is looked for in the same value.
        if (instanceText.compare(0, 3, L"USB") != 0) continue;
        DWORD linked = 0;
        if (!ReadLinked(classKey.Get(), subkey, L"GetMsUsbPortName9x 4", L"GetMsUsbPortName9x 3", nError, linked))
            continue;
        std::wstring vidPid = strVidPid;
        // A device whose Linked value is 0 is passed over, since the keys of printers no longer
        // attached stay in the registry.
        if (!linked || !FindNoCase(instanceText, vidPid)) continue;
        if (MatchingDevicePort(*this, classKey.Get(), subkey, L"GetMsUsbPortName9x 6", L"GetMsUsbPortName9x 5", nError,
                               strPortName))
            return 1;
    }
    // nError keeps the last code that any device left on the way, and NO_MATCH is set only if
    // there was none. A code may also remain after a success, so the return value tells the
    // outcome, not nError.
    if (nError == USBPORT_ERROR_NONE) nError = USBPORT_NO_MATCH;
    return 0;
}

int CPrinterSystem::GetMsUsbPortName2k(std::wstring& strPortName, const std::wstring& strVidPid, int& nError) {
    nError = USBPORT_ERROR_NONE;
    base::CScopedKey classKey;
    if (!OpenKey(HKEY_LOCAL_MACHINE, kUsbPrintClassKey, classKey)) {
        PrinterTrace(L"GetMsUsbPortName2k 5");
        nError = USBPORT_NO_CLASS_KEY;
        return 0;
    }
    std::wstring name;
    for (DWORD index = 0; EnumSubkey(classKey.Get(), index, name); ++index) {
        std::wstring subkey = UpperText(name);
        // Here the subkey's name itself tells the device, in a form like "##?#USB#VID_...", so no
        // DeviceInstance value is read. The search starts at index 1 because "USB" follows a
        // prefix.
        if (subkey.find(L"USB", 1) == std::wstring::npos) continue;
        DWORD linked = 0;
        if (!ReadLinked(classKey.Get(), subkey, L"GetMsUsbPortName2k 2", L"GetMsUsbPortName2k 1", nError, linked))
            continue;
        std::wstring haystack = subkey, vidPid = strVidPid;
        if (!linked || !FindNoCase(haystack, vidPid)) continue;
        if (MatchingDevicePort(*this, classKey.Get(), subkey, L"GetMsUsbPortName2k 4", L"GetMsUsbPortName2k 3", nError,
                               strPortName))
            return 1;
    }
    if (nError == USBPORT_ERROR_NONE) nError = USBPORT_NO_MATCH;
    return 0;
}

int CPrinterSystem::VerifyPort(const std::wstring& strPortName) {
    std::vector<SpoolerPort> ports;
    switch (ReadSpoolerPorts(ports)) {
    // A spooler without ports is a plain no and is not traced; the two failures are, though the
    // caller gets 0 for them as well.
    case PortListResult::Empty: return 0;
    case PortListResult::NoMemory: PrinterTrace(L"VerifyPort 2"); return 0;
    case PortListResult::Failed: PrinterTrace(L"VerifyPort 1"); return 0;
    case PortListResult::Ok: break;
    }
    for (const SpoolerPort& port : ports)
        if (lstrcmpiW(port.strName.c_str(), strPortName.c_str()) == 0) return 1;
    return 0;
}

int CPrinterSystem::GetUtilDevicePort(const std::wstring& strModel, const std::wstring& strManufacturer,
                                      const std::wstring& strVidPid, std::wstring& strPortName) {
    IModuleLoader& modules = *Platform().pModules;
    // The library has to stay loaded while getDevicePort is used, so the holder lives until the
    // function returns.
    CSeamModule library(modules, modules.Load(L"ZERaze.dll"));
    if (!library) return 0;
    GetDevicePortFn getDevicePort = ExportAs<GetDevicePortFn>(modules.Find(library.Get(), "GetDevicePort"));
    if (!getDevicePort) {
        // A library without the export gives 1 with an empty name, while a missing library or an
        // unknown device gives 0 and leaves strPortName alone. A caller that needs a port
        // therefore tests the name too.
        strPortName.clear();
        return 1;
    }
    char port[260] = {};
    DWORD value = 0;
    std::string model = base::ToCodePage(strModel, CP_ACP);
    std::string manufacturer = base::ToCodePage(strManufacturer, CP_ACP);
    std::string vidPid = base::ToCodePage(strVidPid, CP_ACP);
    int found = getDevicePort(model.c_str(), manufacturer.c_str(), vidPid.c_str(), port, &value);
    if (!found) return 0;
    // The library fills the buffer without being told its size in this call, and the last byte is
    // set to zero so that the conversion below stops inside it.
    port[sizeof(port) - 1] = 0;
    strPortName = base::FromCodePage(port, CP_ACP);
    return 1;
}

// ---- Network ports ---------------------------------------------------------------------

int CPrinterSystem::GetNetworkPortKind(const std::wstring& strPortName) {
    std::vector<SpoolerPort> ports;
    PortListResult listed = ReadSpoolerPorts(ports);
    if (listed != PortListResult::Ok && listed != PortListResult::Empty) return NETPORT_NONE;
    int kind = ClassifyNetworkPort(ports, strPortName);
    // When the spooler does name a monitor for the port, its answer is final, even if that is
    // NETPORT_NONE for a local port.
    if (kind != NETPORT_NONE || SpoolerNamesMonitor(ports, strPortName)) return kind;
    // A spooler that names no monitor for the port (Wine's has only the
    // local one): the port's kind is that of the monitor whose data holds
    // the port's address.
    std::wstring address;
    // The order decides: the first kind whose registry data holds a readable address for this port
    // is taken.
    for (int candidate : {NETPORT_TCPMON, NETPORT_VARNELO, NETPORT_LPR})
        if (GetNetworkPortAddress(strPortName, address, candidate)) return candidate;
    return NETPORT_NONE;
}

bool CPrinterSystem::GetNetworkPortAddress(const std::wstring& strPortName, std::wstring& strAddress, int nKind) {
    std::wstring keyPath, valueName;
    if (!NetworkPortAddressLocation(nKind, strPortName, keyPath, valueName)) return false;
    base::CScopedKey key;
    if (!OpenKey(HKEY_LOCAL_MACHINE, keyPath, key)) return false;
    // Room for 19 characters and the terminator.
    wchar_t address[kAddressChars] = {};
    // The size is in bytes: 20 characters are 40 bytes. A longer value fails with ERROR_MORE_DATA
    // and counts as no address; it is not cut short.
    DWORD type = 0, size = sizeof(address);
    LONG rc = RegQueryValueExW(key.Get(), valueName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(address), &size);
    if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
    address[kAddressChars - 1] = 0;
    strAddress = address;
    return true;
}

int CPrinterSystem::FindPrintShare(const std::wstring& strName, int bPathFlag, int nOsKind) {
    std::wstring server, share;
    // The wanted name is put in capitals here and each listed name below, so the comparison
    // ignores case. It asks whether the listed text contains the share, not whether they are
    // equal.
    SplitShareName(UpperText(strName), server, share);
    IModuleLoader& modules = *Platform().pModules;

    // The range test relies on the 9x systems standing together in the OS_ numbering. bPathFlag
    // has no effect in this branch, as level 1 records carry no path.
    if (nOsKind >= OS_WIN95 && nOsKind <= OS_WINME) {
        CSeamModule library(modules, modules.Load(L"SVRAPI.DLL"));
        if (!library) return 0;
        auto netShareEnum = ExportAs<NetShareEnum9xFn>(modules.Find(library.Get(), "NetShareEnum"));
        std::unique_ptr<char, decltype(&std::free)> buffer(static_cast<char*>(std::calloc(kShareBuffer9x, 1)),
                                                           &std::free);
        if (!netShareEnum || !buffer) return 0;
        std::string serverAnsi = base::ToCodePage(server, CP_ACP);
        unsigned short read = 0, total = 0;
        unsigned rc = netShareEnum(serverAnsi.c_str(), 1, buffer.get(), kShareBuffer9x, &read, &total);
        // ERROR_MORE_DATA means the buffer held only part of the list; that part is searched and
        // the rest is not asked for.
        if ((rc != NERR_Success && rc != ERROR_MORE_DATA) || read == 0) return 0;
        const unsigned fits = kShareBuffer9x / sizeof(ShareInfo1_9x);
        const auto* entries = reinterpret_cast<const ShareInfo1_9x*>(buffer.get());
        // The loop is held to the records the buffer can contain, whatever count the library
        // reports: 400 / 20 = 20 in the 32-bit program.
        for (unsigned i = 0; i < read && i < fits; ++i) {
            if (entries[i].shi1_type != kShareTypePrintQueue) continue;
            std::string name(entries[i].shi1_netname,
                             strnlen(entries[i].shi1_netname, sizeof(entries[i].shi1_netname)));
            if (Contains(UpperText(base::FromCodePage(name, CP_ACP)), share)) return 1;
        }
        return 0;
    }

    CSeamModule library(modules, modules.Load(L"NETAPI32.DLL"));
    if (!library) return 0;
    auto netShareEnum = ExportAs<NetShareEnumNtFn>(modules.Find(library.Get(), "NetShareEnum"));
    auto bufferFree = ExportAs<NetApiBufferFreeFn>(modules.Find(library.Get(), "NetApiBufferFree"));
    if (!netShareEnum) return 0;
    // NetShareEnum takes a pointer to writable text, so it gets a copy, cut to 256 characters, and
    // not the constant string.
    std::wstring serverWide = server.substr(0, 256);
    DWORD resume = 0;
    int found = 0;
    for (;;) {
        LPBYTE buffer = nullptr;
        DWORD read = 0, total = 0;
        // Level 2 is asked for because its records hold the path as well as the name. resume
        // carries the position from one round to the next and must not be reset inside the loop.
        NET_API_STATUS rc = netShareEnum(&serverWide[0], 2, &buffer, kSharePreferredNt, &read, &total, &resume);
        if ((rc == NERR_Success || rc == ERROR_MORE_DATA) && buffer) {
            const auto* entries = reinterpret_cast<const SHARE_INFO_2*>(buffer);
            for (DWORD i = 0; i < read; ++i) {
                if (entries[i].shi2_type != kShareTypePrintQueue) continue;
                const wchar_t* text = bPathFlag ? entries[i].shi2_path : entries[i].shi2_netname;
                // A null text becomes an empty one, and only the first 40 characters take part in
                // the comparison.
                std::wstring shown = text ? std::wstring(text).substr(0, 40) : std::wstring();
                if (Contains(UpperText(shown), share)) found = 1;
            }
        }
        // Each round gets a buffer of its own from the library, and it is released here. That is
        // why a match above only sets found and does not return.
        if (buffer && bufferFree) bufferFree(buffer);
        // Only ERROR_MORE_DATA asks for another round. Any other error ends the loop too, and
        // matches from earlier rounds still count.
        if (rc != ERROR_MORE_DATA) break;
    }
    return found;
}

int CPrinterSystem::CheckNetworkPrinter(const std::wstring& strPrinterName, const std::wstring& strPortName,
                                        int nNetworkKind, int nOsKind) {
    const bool sharedConnection = Contains(strPrinterName, L"\\\\");
    if (nNetworkKind == NETKIND_NETWORK) {
        // A printer name with "\\" is a connection to a share and is compared with the shares'
        // paths; otherwise the port name is compared with the shares' names.
        int found =
            sharedConnection ? FindPrintShare(strPrinterName, 1, nOsKind) : FindPrintShare(strPortName, 0, nOsKind);
        return found ? NETCHECK_REACHABLE : NETCHECK_NOT_REACHABLE;
    }
    if (nNetworkKind != NETKIND_MONITORED) return NETCHECK_NOT_REACHABLE;
    int portKind = GetNetworkPortKind(strPortName);
    if (sharedConnection)
        return FindPrintShare(strPrinterName, 1, nOsKind) ? NETCHECK_REACHABLE : NETCHECK_NOT_REACHABLE;
    std::wstring address;
    // Without an address from the port's monitor, the port name itself is
    // tried as the host name (such ports are often named after the host).
    const bool addressRead = GetNetworkPortAddress(strPortName, address, portKind);
    if (!addressRead) address = strPortName;
    const std::string host = base::ToCodePage(address, CP_ACP);
    switch (Ping(3, host)) {
    case PING_REPLY: break;
    case PING_HOST_NOT_RESOLVED: return NETCHECK_NOT_RESOLVED;
    default: return NETCHECK_NOT_REACHABLE;
    }
    // A host that answers the echo may still refuse the print port (the
    // print server is off or hung): a port that prints over TCP must also
    // take a connection there.
    const uint16_t printPort = addressRead ? PrintPortOf(strPortName, portKind) : 0;
    // Zero means there is no print port to try: the address was only guessed from the port name,
    // or PrintPortOf knows none for this kind. The echo alone then decides.
    if (!printPort) return NETCHECK_REACHABLE;
    uint32_t ip = 0;
    ISocketApi& net = *Platform().pSockets;
    // A dotted address is taken as it is, and only another text goes through name resolution.
    if (!ParseDottedAddress(host, ip) && !net.Resolve(host, ip)) return NETCHECK_NOT_RESOLVED;
    // A host that answered the echo but takes no connection within 3000 ms gets a result of its
    // own, so the caller can tell it from a host that is away.
    return net.ProbeTcp(ip, printPort, kPrintPortWaitMs) == TCP_OPEN ? NETCHECK_REACHABLE : NETCHECK_PRINT_PORT_CLOSED;
}

bool CPrinterSystem::SetNetworkPortAddress(const std::wstring& strPortName, int nKind, const std::wstring& strAddress) {
    std::wstring keyPath, valueName;
    if (!NetworkPortAddressLocation(nKind, strPortName, keyPath, valueName)) return false;
    // The limit matches the reader's 20 characters: 19 fit with the terminator, 20 are refused
    // before anything is written.
    if (strAddress.empty() || strAddress.size() >= kAddressChars) return false;
    base::CScopedKey key;
    // Only a port the monitor already keeps is changed, never made.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_QUERY_VALUE | KEY_SET_VALUE, key.Receive()) !=
        ERROR_SUCCESS)
        return false;
    const BYTE* data = reinterpret_cast<const BYTE*>(strAddress.c_str());
    const DWORD size = static_cast<DWORD>((strAddress.size() + 1) * sizeof(wchar_t));
    if (RegSetValueExW(key.Get(), valueName.c_str(), 0, REG_SZ, data, size) != ERROR_SUCCESS) return false;
    if (nKind == NETPORT_TCPMON) {
        wchar_t hostName[256] = {};
        DWORD type = 0, read = sizeof(hostName) - sizeof(wchar_t);
        // A standard TCP/IP port can keep a host name beside the address. One that is filled in
        // gets the new address too, or it would go on naming the old host; an empty or missing one
        // is not created.
        if (RegQueryValueExW(key.Get(), L"HostName", nullptr, &type, reinterpret_cast<BYTE*>(hostName), &read) ==
                ERROR_SUCCESS &&
            type == REG_SZ && hostName[0])
            RegSetValueExW(key.Get(), L"HostName", 0, REG_SZ, data, size);
    }
    // The spooler is restarted so that the monitor reads the changed address. False can therefore
    // also mean that the registry already holds the new address but the restart did not succeed.
    return RestartSpooler() == 1;
}

uint16_t CPrinterSystem::PrintPortOf(const std::wstring& strPortName, int nKind) {
    DWORD protocol = 0, number = 0;
    if (nKind == NETPORT_TCPMON) {
        std::wstring keyPath, valueName;
        NetworkPortAddressLocation(nKind, strPortName, keyPath, valueName);
        base::CScopedKey key;
        // If the key cannot be opened, protocol and number stay 0, and PrintPortOfKind decides
        // from the kind and those zeros, as it does for the other kinds.
        if (OpenKey(HKEY_LOCAL_MACHINE, keyPath, key)) {
            DWORD type = 0, size = sizeof(DWORD);
            if (RegQueryValueExW(key.Get(), L"Protocol", nullptr, &type, reinterpret_cast<BYTE*>(&protocol), &size) !=
                    ERROR_SUCCESS ||
                type != REG_DWORD)
                protocol = 0;
            // The query before this one overwrote size with the length it found, so it is set
            // again.
            size = sizeof(DWORD);
            if (RegQueryValueExW(key.Get(), L"PortNumber", nullptr, &type, reinterpret_cast<BYTE*>(&number), &size) !=
                    ERROR_SUCCESS ||
                type != REG_DWORD)
                number = 0;
        }
    }
    return PrintPortOfKind(nKind, protocol, number);
}
