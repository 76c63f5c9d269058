// Installs, starts and configures the virtual printer hardware (kt204vhw.sys)
// in a Wine prefix. Test and demo tooling only; never part of the product.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace vhw {

constexpr wchar_t kServiceName[] = L"KT204Vhw";
constexpr wchar_t kDriverFile[] = L"kt204vhw.sys";
// Configuration key under HKEY_LOCAL_MACHINE.
constexpr wchar_t kConfigKey[] = L"SOFTWARE\\KT204VirtualHardware";

// True when the driver's devices answer (\\.\KT204Vhw opens).
bool IsUp();
// Copies the driver from `folder` into the drivers folder and creates the
// service (demand start) when missing; then starts it and waits, bounded,
// until its devices open. The first driver start in a fresh Wine prefix can
// fail with 1055 or 1053 and succeed seconds later: the start is retried
// within the time limit.
bool InstallAndStart(const std::wstring& folder, DWORD timeoutMs, std::wstring& error);

// Stops a kernel-driver service, deletes it and waits (bounded) until the
// service control manager no longer knows it.
bool RemoveService(const wchar_t* name, DWORD timeoutMs);

// ---- Configuration -----------------------------------------------------------

// The reply of an IEEE 1284 ID request: the two-byte big-endian length
// (counting itself) followed by the ID.
std::string Ieee1284Reply(const std::string& id);

// The parallel port's reply; no reply means no printer on the port.
void SetParallelReply(const std::string& reply);
void RemoveParallelPrinter();

struct UsbPort {
    UsbPort(DWORD s = 0, DWORD v = 0, DWORD p = 0, int child = -1, bool withoutName = false)
        : status(s), vendor(v), product(p), childHub(child), hubWithoutName(withoutName) {}
    DWORD status;  // 0 nothing connected, 1 connected, 2 failed enumeration, ...
    DWORD vendor;
    DWORD product;
    int childHub;         // an external hub (index of its hub)
    bool hubWithoutName;  // hub flag set, name request fails
};
// Replaces the whole USB topology: controller n has root hub controllers[n]
// (-1: no controller n); hubs[h] lists the ports 1.. of hub h.
void SetUsbTopology(const std::vector<int>& controllers, const std::vector<std::vector<UsbPort>>& hubs);

struct UsbPrinter {
    int interfaceRow = 0;     // row of the USB printer interface table
    std::wstring hardwareId;  // e.g. USB\VID_04E8&PID_3260
    std::wstring instanceId;
    DWORD portNumber = 0;  // 0: none written
    std::string reply;
};
// USB printers are read when the driver starts.
void SetUsbPrinters(const std::vector<UsbPrinter>& printers);
void SetUsbPrinterReply(int index, const std::string& reply);

}  // namespace vhw
