// A fake USB bus behind the device I/O door: host controllers and hubs that
// answer the hub walk's I/O controls with the system's own structures.
#pragma once
#include <windows.h>
#include <winioctl.h>
#include <usbioctl.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Fakes.h"

// Turns plain descriptions of controllers, hubs and ports into I/O control handlers registered
// with a FakeDeviceIo. A walk asks a controller for its root hub's name, opens that hub, reads the
// port count, then queries ports by index and follows the names of external hubs to further
// registered hubs. Each handler holds its own copy of the data, so ports must be complete before
// AddHub is called. Nothing checks that a child or root name was registered; opening an
// unregistered one simply fails as a missing device.
struct FakePort {
    FakePort(DWORD s = 0, USHORT v = 0, USHORT p = 0, std::wstring child = L"", bool nameFails = false,
             bool fails = false)
        : status(s), vendor(v), product(p), childHub(std::move(child)), hubNameFails(nameFails), requestFails(fails) {}
    DWORD status;
    USHORT vendor;
    USHORT product;
    std::wstring childHub;  // name of an external hub
    bool hubNameFails;      // hub flag set, name request fails
    bool requestFails;      // the connection request itself fails
};

// Controllers and hubs answering with the system's structures.
class FakeUsbBus {
public:
    explicit FakeUsbBus(FakeDeviceIo& io) : m_io(io) {}

    void AddController(int n, const std::wstring& rootHub, bool nameFails = false) {
        m_io.AddDevice(
            L"\\\\.\\HCD" + std::to_wstring(n),
            [rootHub, nameFails](DWORD code, const std::vector<BYTE>&, BYTE* out, DWORD outSize, DWORD& returned) {
                // The size check guarantees room for the length field, which Name writes before it
                // looks at the space for text.
                if (code != IOCTL_USB_GET_ROOT_HUB_NAME || nameFails || outSize < sizeof(ULONG)) {
                    SetLastError(ERROR_INVALID_FUNCTION);
                    return FALSE;
                }
                return Name(rootHub, offsetof(USB_ROOT_HUB_NAME, RootHubName), out, outSize, returned,
                            offsetof(USB_ROOT_HUB_NAME, ActualLength));
            });
    }

    // The name is given without the device prefix, in the same form that childHub and rootHub
    // carry, so an answer can be prefixed and opened.
    void AddHub(const std::wstring& name, const std::vector<FakePort>& ports) {
        m_io.AddDevice(L"\\\\.\\" + name,
                       [ports](DWORD code, const std::vector<BYTE>& in, BYTE* out, DWORD outSize, DWORD& returned) {
                           if (code == IOCTL_USB_GET_NODE_INFORMATION) {
                               USB_NODE_INFORMATION info = {};
                               info.NodeType = UsbHub;
                               // The descriptor's count is one byte, so a hub can describe at most
                               // 255 ports.
                               info.u.HubInformation.HubDescriptor.bNumberOfPorts = static_cast<UCHAR>(ports.size());
                               if (outSize < sizeof(info)) return FALSE;
                               memcpy(out, &info, sizeof(info));
                               returned = sizeof(info);
                               return TRUE;
                           }
                           ULONG index = 0;
                           if (in.size() < sizeof(ULONG)) return FALSE;
                           memcpy(&index, in.data(), sizeof(index));
                           // Connection indexes start at 1: with four ports, 1 to 4 select
                           // ports[0] to ports[3], while 0 and 5 fail.
                           if (index == 0 || index > ports.size()) return FALSE;
                           const FakePort& port = ports[index - 1];
                           if (code == IOCTL_USB_GET_NODE_CONNECTION_INFORMATION) {
                               if (port.requestFails || outSize < sizeof(USB_NODE_CONNECTION_INFORMATION)) return FALSE;
                               USB_NODE_CONNECTION_INFORMATION info = {};
                               info.ConnectionIndex = index;
                               info.DeviceDescriptor.idVendor = port.vendor;
                               info.DeviceDescriptor.idProduct = port.product;
                               // A port with hubNameFails is flagged as a hub even without a child
                               // name, which lets a test reach the failing name request.
                               info.DeviceIsHub = !port.childHub.empty() || port.hubNameFails;
                               info.ConnectionStatus = static_cast<USB_CONNECTION_STATUS>(port.status);
                               memcpy(out, &info, sizeof(info));
                               returned = sizeof(info);
                               return TRUE;
                           }
                           if (code == IOCTL_USB_GET_NODE_CONNECTION_NAME) {
                               if (port.childHub.empty() || port.hubNameFails) return FALSE;
                               // Name fills in only the length and the text, so the connection
                               // index is echoed here.
                               memcpy(out, &index, sizeof(index));
                               return Name(port.childHub, offsetof(USB_NODE_CONNECTION_NAME, NodeName), out, outSize,
                                           returned, offsetof(USB_NODE_CONNECTION_NAME, ActualLength));
                           }
                           return FALSE;
                       });
    }

private:
    // Writes the length the whole answer needs and as much of the name as fits.
    static BOOL Name(const std::wstring& name, size_t offset, BYTE* out, DWORD outSize, DWORD& returned,
                     size_t lengthOffset) {
        // Counts the terminator: a four-character name at offset 4 needs 4 + 5 * 2 = 14 bytes.
        // With only 6 bytes of room, one character is written and 6 is returned, yet the length
        // field still says 14, so the caller can retry with enough space.
        ULONG needed = static_cast<ULONG>(offset + (name.size() + 1) * sizeof(wchar_t));
        memcpy(out + lengthOffset, &needed, sizeof(needed));
        size_t fits = outSize > offset ? (outSize - offset) / sizeof(wchar_t) : 0;
        std::wstring text = name + L'\0';
        memcpy(out + offset, text.data(), std::min(fits, text.size()) * sizeof(wchar_t));
        returned = std::min<DWORD>(outSize, needed);
        return TRUE;
    }
    // Not owned. The handlers do not capture the bus, so they keep working after it is gone.
    FakeDeviceIo& m_io;
};
