/*
 * Installs, starts and removes the kernel driver service behind the virtual hardware, and writes
 * the registry tree under kConfigKey that describes the parallel printer, USB hubs and USB
 * printers. The two halves are independent: the setters touch no service, and InstallAndStart
 * reads no configuration. SetUsbTopology and SetUsbPrinters replace their whole subtree, while the
 * two reply setters change one value in place. The setters return nothing and skip a key they
 * cannot create; only the service functions report failure.
 */
#include "VhwLoader.h"

namespace vhw {
namespace {

constexpr DWORD kPollMs = 100;

std::wstring SubKey(const std::wstring& path) { return std::wstring(kConfigKey) + L"\\" + path; }

// RegDeleteKeyW refuses a key that still has subkeys, so the children go first, depth first. A
// missing key is simply left alone.
void DeleteTree(HKEY root, const std::wstring& path) {
    HKEY key;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
    wchar_t name[256];
    // Index 0 is read every time because deleting a child moves the next one into its place. A
    // child that cannot be deleted would come back forever; the guard ends that.
    for (int guard = 0; guard < 10000; ++guard) {
        DWORD chars = 256;
        if (RegEnumKeyExW(key, 0, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        DeleteTree(root, path + L"\\" + name);
    }
    RegCloseKey(key);
    RegDeleteKeyW(root, path.c_str());
}

// Opens the key with its values kept when it exists, and creates missing parents otherwise.
// Returns null on failure; the caller closes the handle.
HKEY CreateKey(const std::wstring& path) {
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    return key;
}

void SetNumber(HKEY key, const wchar_t* name, DWORD value) {
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
}

void SetText(HKEY key, const wchar_t* name, const std::wstring& text) {
    // The size is in bytes and includes the terminator: "AB" is stored as (2 + 1) * 2 = 6.
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

// The string is a byte container here: its size is passed, so zero bytes inside a reply are kept.
void SetBytes(HKEY key, const wchar_t* name, const std::string& bytes) {
    RegSetValueExW(key, name, 0, REG_BINARY, reinterpret_cast<const BYTE*>(bytes.data()),
                   static_cast<DWORD>(bytes.size()));
}

bool CopyDriver(const std::wstring& folder, std::wstring& imagePath) {
    wchar_t system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    imagePath = std::wstring(system) + L"\\drivers\\" + kDriverFile;
    // Nothing is put between the two parts, so folder must end with a backslash.
    std::wstring source = folder + kDriverFile;
    if (CopyFileW(source.c_str(), imagePath.c_str(), FALSE)) return true;
    // A running driver keeps its file; the copy in place is the one to use.
    return GetFileAttributesW(imagePath.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

bool IsUp() {
    HANDLE device = CreateFileW(L"\\\\.\\KT204Vhw", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (device == INVALID_HANDLE_VALUE) return false;
    CloseHandle(device);
    return true;
}

bool InstallAndStart(const std::wstring& folder, DWORD timeoutMs, std::wstring& error) {
    // With the device already answering, neither the driver file nor the service is touched, so a
    // newer file in folder is not picked up.
    if (IsUp()) return true;
    std::wstring imagePath;
    if (!CopyDriver(folder, imagePath)) {
        error = L"cannot copy " + folder + kDriverFile;
        return false;
    }
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (!manager) {
        error = L"OpenSCManager failed";
        return false;
    }
    // A service that already exists keeps its own settings; imagePath is used only when one is
    // created.
    SC_HANDLE service = OpenServiceW(manager, kServiceName, SERVICE_ALL_ACCESS);
    if (!service)
        service = CreateServiceW(manager, kServiceName, kServiceName, SERVICE_ALL_ACCESS, SERVICE_KERNEL_DRIVER,
                                 SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, imagePath.c_str(), nullptr, nullptr,
                                 nullptr, nullptr, nullptr);
    if (!service) {
        // The error is read before the manager handle is closed, since that call may change it.
        error = L"CreateService failed: " + std::to_wstring(GetLastError());
        CloseServiceHandle(manager);
        return false;
    }
    DWORD started = GetTickCount();
    DWORD lastError = 0;
    bool up = false;
    // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 is
    // 32 ms. A timeout of 0 skips the loop and fails.
    while (GetTickCount() - started < timeoutMs) {
        if (IsUp()) {
            up = true;
            break;
        }
        SERVICE_STATUS status = {};
        QueryServiceStatus(service, &status);
        // The start is retried on each round while the service is stopped. If the status query
        // fails, the state stays 0, which is not SERVICE_STOPPED, and no start is tried.
        if (status.dwCurrentState == SERVICE_STOPPED && !StartServiceW(service, 0, nullptr)) lastError = GetLastError();
        Sleep(kPollMs);
    }
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    if (!up) error = L"the virtual hardware did not come up; last start error " + std::to_wstring(lastError);
    return up;
}

bool RemoveService(const wchar_t* name, DWORD timeoutMs) {
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (!manager) return false;
    SC_HANDLE service = OpenServiceW(manager, name, SERVICE_ALL_ACCESS);
    if (!service) {
        CloseServiceHandle(manager);
        return true;
    }
    SERVICE_STATUS status = {};
    ControlService(service, SERVICE_CONTROL_STOP, &status);
    // Both waits below measure from this moment, so timeoutMs limits them together.
    DWORD started = GetTickCount();
    while (GetTickCount() - started < timeoutMs) {
        if (!QueryServiceStatus(service, &status) || status.dwCurrentState == SERVICE_STOPPED) break;
        Sleep(kPollMs);
    }
    // This only marks the service for deletion; it goes once it is stopped and the last handle to
    // it is closed. Hence the own handle is closed next, and the name is then polled until it no
    // longer opens.
    DeleteService(service);
    CloseServiceHandle(service);
    bool gone = false;
    while (!gone && GetTickCount() - started < timeoutMs) {
        SC_HANDLE again = OpenServiceW(manager, name, SERVICE_QUERY_STATUS);
        if (!again) {
            gone = true;
            break;
        }
        CloseServiceHandle(again);
        Sleep(kPollMs);
    }
    CloseServiceHandle(manager);
    return gone;
}

// Puts a two-byte length, high byte first, before the id; the length counts those two bytes as
// well. An id of 300 characters gives 302 = 0x012E, so the reply starts with 01 2E. The prefix can
// hold ids of up to 65533 characters.
std::string Ieee1284Reply(const std::string& id) {
    size_t total = id.size() + 2;
    std::string reply;
    reply += static_cast<char>((total >> 8) & 0xFF);
    reply += static_cast<char>(total & 0xFF);
    return reply + id;
}

void SetParallelReply(const std::string& reply) {
    HKEY key = CreateKey(SubKey(L"Parallel"));
    if (!key) return;
    SetBytes(key, L"Reply", reply);
    RegCloseKey(key);
}

void RemoveParallelPrinter() { DeleteTree(HKEY_LOCAL_MACHINE, SubKey(L"Parallel")); }

void SetUsbTopology(const std::vector<int>& controllers, const std::vector<std::vector<UsbPort>>& hubs) {
    // Without this, a shorter list would leave the higher-numbered controllers, hubs and ports of
    // the previous call in place.
    DeleteTree(HKEY_LOCAL_MACHINE, SubKey(L"Usb"));
    for (size_t n = 0; n < controllers.size(); ++n) {
        // A negative entry writes no key but keeps its number: {0, -1, 1} gives HCD0 and HCD2.
        if (controllers[n] < 0) continue;
        HKEY key = CreateKey(SubKey(L"Usb\\HCD" + std::to_wstring(n)));
        if (!key) continue;
        SetNumber(key, L"RootHub", static_cast<DWORD>(controllers[n]));
        RegCloseKey(key);
    }
    for (size_t h = 0; h < hubs.size(); ++h) {
        std::wstring hubPath = SubKey(L"Usb\\Hub" + std::to_wstring(h));
        HKEY hub = CreateKey(hubPath);
        if (!hub) continue;
        SetNumber(hub, L"Ports", static_cast<DWORD>(hubs[h].size()));
        RegCloseKey(hub);
        for (size_t p = 0; p < hubs[h].size(); ++p) {
            const UsbPort& port = hubs[h][p];
            // Port keys count from 1, unlike the hub and controller keys: hubs[0][0] is
            // Hub0\Port1.
            HKEY key = CreateKey(hubPath + L"\\Port" + std::to_wstring(p + 1));
            if (!key) continue;
            SetNumber(key, L"Status", port.status);
            SetNumber(key, L"Vendor", port.vendor);
            SetNumber(key, L"Product", port.product);
            // ChildHub and IsHub are written only when they apply; as the tree was deleted first,
            // no old value can remain.
            if (port.childHub >= 0) SetNumber(key, L"ChildHub", static_cast<DWORD>(port.childHub));
            if (port.hubWithoutName) SetNumber(key, L"IsHub", 1);
            RegCloseKey(key);
        }
    }
}

void SetUsbPrinters(const std::vector<UsbPrinter>& printers) {
    DeleteTree(HKEY_LOCAL_MACHINE, SubKey(L"UsbPrinters"));
    for (size_t i = 0; i < printers.size(); ++i) {
        HKEY key = CreateKey(SubKey(L"UsbPrinters\\" + std::to_wstring(i)));
        if (!key) continue;
        SetNumber(key, L"Interface", static_cast<DWORD>(printers[i].interfaceRow));
        SetText(key, L"HardwareId", printers[i].hardwareId);
        SetText(key, L"InstanceId", printers[i].instanceId);
        // A port number of 0 leaves the value out.
        if (printers[i].portNumber) SetNumber(key, L"PortNumber", printers[i].portNumber);
        SetBytes(key, L"Reply", printers[i].reply);
        RegCloseKey(key);
    }
}

// index is the position in the list last given to SetUsbPrinters. The printer's other values stay
// as they are; an index without a key gets a new one holding just the reply.
void SetUsbPrinterReply(int index, const std::string& reply) {
    HKEY key = CreateKey(SubKey(L"UsbPrinters\\" + std::to_wstring(index)));
    if (!key) return;
    SetBytes(key, L"Reply", reply);
    RegCloseKey(key);
}

}  // namespace vhw
