/*
 * Walks the USB tree from the host controllers down through root hubs and nested hubs, counting
 * connected ports and gathering a text for each device of a supported vendor. EnumUsbDevices
 * resets the shared counters, finds each root hub and starts EnumHub, which opens a hub and hands
 * its ports to EnumHubPorts; that calls EnumHub again for each hub it finds. Results collect in
 * file-wide variables, so two walks must not overlap, and a walk has to begin at EnumUsbDevices.
 */
#include "UsbHubWalk.h"

#include <winioctl.h>
#include <usbioctl.h>

#include <cstddef>

#include "DeviceText.h"
#include "PortIdentLogic.h"
#include "PrinterPlatform.h"
#include "RegistryTree.h"
#include "base/Text.h"

// The walk sends plain byte buffers; their offsets are those of the system's
// packed structures, on both widths.
static_assert(offsetof(USB_ROOT_HUB_NAME, RootHubName) == usbwire::kRootHubNameOffset, "root hub name");
static_assert(sizeof(USB_NODE_INFORMATION) == usbwire::kNodeInfoSize, "node information");
static_assert(offsetof(USB_NODE_INFORMATION, u.HubInformation.HubDescriptor.bNumberOfPorts) ==
                  usbwire::kNodeInfoPortCountOffset,
              "port count");
static_assert(offsetof(USB_NODE_CONNECTION_INFORMATION, DeviceDescriptor.idVendor) == usbwire::kVendorIdOffset,
              "vendor id");
static_assert(offsetof(USB_NODE_CONNECTION_INFORMATION, DeviceDescriptor.idProduct) == usbwire::kProductIdOffset,
              "product id");
static_assert(offsetof(USB_NODE_CONNECTION_INFORMATION, DeviceIsHub) == usbwire::kDeviceIsHubOffset, "hub flag");
static_assert(offsetof(USB_NODE_CONNECTION_INFORMATION, ConnectionStatus) == usbwire::kConnectionStatusOffset,
              "connection status");
// This buffer may be larger than the structure, whereas the node information must match in size
// exactly.
static_assert(sizeof(USB_NODE_CONNECTION_INFORMATION) <= usbwire::kConnectionInfoSize, "connection buffer");
static_assert(offsetof(USB_NODE_CONNECTION_NAME, ActualLength) == usbwire::kConnectionNameLengthOffset,
              "connection name length");
static_assert(offsetof(USB_NODE_CONNECTION_NAME, NodeName) == usbwire::kConnectionNameOffset, "connection name");

namespace {

// Texts and counter of the current walk.
std::vector<std::wstring> g_texts;
DWORD g_connected = 0;
// Hubs nest at most five deep behind a root hub; a deeper chain can only be
// a loop in what the drivers report.
constexpr int kMaxHubDepth = 7;
// Number of hubs open on the current branch; back at 0 once a walk has ended.
int g_depth = 0;
// Names longer than this are not believed.
constexpr DWORD kMaxNameBytes = 4096;

const wchar_t kUsbHistoryKey[] = L"Software\\Varnelo\\DIVovavir\\USB";

bool GetRootHubName(IDeviceIo& io, HANDLE controller, std::wstring& name) {
    std::vector<unsigned char> probe(usbwire::kRootHubNameProbeSize, 0);
    DWORD returned = 0;
    if (!io.Control(controller, IOCTL_USB_GET_ROOT_HUB_NAME, nullptr, 0, probe.data(), static_cast<DWORD>(probe.size()),
                    &returned))
        return false;
    // The probe's reply begins with the full size needed, header included, which sizes the second
    // request.
    DWORD needed = ReadLe32(probe.data());
    // A size that ends at or before the name's offset leaves no room for a name, and the upper
    // limit keeps a wrong value from driving a huge allocation.
    if (needed <= usbwire::kRootHubNameOffset || needed > kMaxNameBytes) return false;
    std::vector<unsigned char> reply(needed, 0);
    if (!io.Control(controller, IOCTL_USB_GET_ROOT_HUB_NAME, nullptr, 0, reply.data(), needed, &returned)) return false;
    name = usbwire::NameAt(reply, usbwire::kRootHubNameOffset, needed);
    return !name.empty();
}

bool GetConnectionName(IDeviceIo& io, HANDLE hub, int port, std::wstring& name) {
    std::vector<unsigned char> reply(usbwire::kConnectionNameProbeSize, 0);
    // The request carries the port number at its start, and the reply comes back in the same
    // buffer.
    WriteLe32(reply.data(), static_cast<uint32_t>(port));
    DWORD returned = 0;
    if (!io.Control(hub, IOCTL_USB_GET_NODE_CONNECTION_NAME, reply.data(), usbwire::kConnectionNameProbeSize,
                    reply.data(), usbwire::kConnectionNameProbeSize, &returned))
        return false;
    DWORD length = ReadLe32(reply.data() + usbwire::kConnectionNameLengthOffset);
    // A short name already fits in the probe; a second request is made just for a longer one.
    if (length > usbwire::kConnectionNameProbeSize) {
        if (length > kMaxNameBytes) return false;
        reply.assign(length, 0);
        // Resizing cleared the buffer, so the port number has to be written again.
        WriteLe32(reply.data(), static_cast<uint32_t>(port));
        if (!io.Control(hub, IOCTL_USB_GET_NODE_CONNECTION_NAME, reply.data(), length, reply.data(), length, &returned))
            return false;
    }
    name = usbwire::NameAt(reply, usbwire::kConnectionNameOffset, reply.size());
    return true;
}

}  // namespace

// The count is overwritten, but the texts are appended to what the caller's list already holds.
void EnumUsbDevices(DWORD& dwConnected, std::vector<std::wstring>& texts) {
    g_texts.clear();
    g_connected = 0;
    g_depth = 0;
    HKEY history;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kUsbHistoryKey, 0, KEY_READ, &history) == ERROR_SUCCESS) {
        // The key was opened merely to see whether it exists; the handle is closed before the tree
        // is deleted.
        RegCloseKey(history);
        DeleteKeyTree(HKEY_LOCAL_MACHINE, kUsbHistoryKey);
    }
    IDeviceIo& io = *Platform().pDeviceIo;
    for (int n = 0; n <= 9; ++n) {
        HANDLE controller = io.Open(base::Format(L"\\\\.\\HCD%d", n), GENERIC_WRITE, FILE_SHARE_WRITE);
        // Controller numbers may have gaps, so a missing one is skipped and does not end the
        // search.
        if (controller == INVALID_HANDLE_VALUE) continue;
        std::wstring rootHub;
        if (GetRootHubName(io, controller, rootHub)) EnumHub(rootHub);
        io.Close(controller);
    }
    dwConnected = g_connected;
    texts.insert(texts.end(), g_texts.begin(), g_texts.end());
}

// Takes the name without its device prefix, which is added here. A hub that cannot be opened or
// queried is passed over silently.
void EnumHub(const std::wstring& strHubName) {
    // Tested before opening: the root hub enters at depth 0, so seven levels are walked and an
    // eighth is refused.
    if (g_depth >= kMaxHubDepth) return;
    IDeviceIo& io = *Platform().pDeviceIo;
    HANDLE hub = io.Open(L"\\\\.\\" + strHubName, GENERIC_WRITE, FILE_SHARE_WRITE);
    if (hub == INVALID_HANDLE_VALUE) return;
    std::vector<unsigned char> info(usbwire::kNodeInfoSize, 0);
    DWORD returned = 0;
    if (io.Control(hub, IOCTL_USB_GET_NODE_INFORMATION, info.data(), usbwire::kNodeInfoSize, info.data(),
                   usbwire::kNodeInfoSize, &returned)) {
        // Raised just around the port walk and lowered again after it, so hubs side by side do not
        // add up.
        ++g_depth;
        EnumHubPorts(hub, info[usbwire::kNodeInfoPortCountOffset]);
        --g_depth;
    }
    io.Close(hub);
}

void EnumHubPorts(HANDLE hHub, int nPorts) {
    IDeviceIo& io = *Platform().pDeviceIo;
    // USB ports are numbered from 1, so the last one is nPorts itself.
    for (int port = 1; port <= nPorts; ++port) {
        // A fresh zeroed buffer for each port, so nothing of the previous device can be read as
        // this one's.
        std::vector<unsigned char> info(usbwire::kConnectionInfoSize, 0);
        WriteLe32(info.data() + usbwire::kConnectionIndexOffset, static_cast<uint32_t>(port));
        DWORD returned = 0;
        if (!io.Control(hHub, IOCTL_USB_GET_NODE_CONNECTION_INFORMATION, info.data(), usbwire::kConnectionInfoSize,
                        info.data(), usbwire::kConnectionInfoSize, &returned))
            continue;
        uint32_t status = ReadLe32(info.data() + usbwire::kConnectionStatusOffset);
        // Counts hubs and devices of other vendors too, so the total can exceed the number of
        // texts.
        if (status == usbwire::kDeviceConnected) ++g_connected;
        std::wstring child;
        // A hub whose name cannot be read falls through and is treated like an ordinary device.
        if (info[usbwire::kDeviceIsHubOffset] && GetConnectionName(io, hHub, port, child)) {
            EnumHub(child);
            continue;
        }
        // A port in some other state, neither connected nor empty, is not counted but still has
        // its vendor checked.
        if (status == usbwire::kNoDeviceConnected) continue;
        unsigned vendor = ReadLe16(info.data() + usbwire::kVendorIdOffset);
        unsigned product = ReadLe16(info.data() + usbwire::kProductIdOffset);
        // Two equal devices give two equal texts; duplicates are not removed here.
        if (IsSupportedVendor(vendor)) g_texts.push_back(VidPidText(vendor, product));
    }
}
