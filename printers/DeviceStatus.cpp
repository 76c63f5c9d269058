/*
 * Turns a port name into one device condition by asking the device itself for a status byte. The
 * parallel branch tries two fixed device paths; the USB branch lists the present printing
 * interfaces, picks one by holding model texts against the driver name, and then asks that one.
 * Only path strings pass between the steps: each helper opens and closes its own device handle. A
 * failure to list, pick or ask comes out as DEVCOND_UNKNOWN, so the caller gets no separate error.
 * The bits of the byte are interpreted in DeviceStatusLogic.
 */
#include "DeviceStatus.h"

#include <setupapi.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "PortIdentLogic.h"
#include "PrinterPlatform.h"
#include "PrinterSystem.h"
#include "base/Text.h"
#include "core/OsKind.h"

namespace {

const wchar_t kParallelPort[] = L"LPT1:";
const wchar_t kVuzIvidDevice[] = L"\\\\.\\VuziVid1";
// At most this many interfaces are looked at.
constexpr DWORD kMaxInterfaces = 256;

// One status byte from a device opened by path; false when it cannot report.
bool QueryStatusByte(const std::wstring& path, DWORD access, DWORD share, DWORD code, uint8_t& status) {
    IDeviceIo& io = *Platform().pDeviceIo;
    HANDLE device = io.Open(path, access, share);
    if (device == INVALID_HANDLE_VALUE || device == nullptr) return false;
    uint8_t out[4] = {};
    DWORD returned = 0;
    // A call that succeeds but returns no bytes counts as no report; otherwise the zeroed buffer
    // would pass for a real status of 0. On failure the caller's status stays as it was.
    bool read = io.Control(device, code, nullptr, 0, out, sizeof(out), &returned) && returned >= 1;
    io.Close(device);
    if (read) status = out[0];
    return read;
}

DeviceCondition ReadParallel(int nOsKind) {
    // The 9x family has no such query; its status register is not read here.
    if (!IsNtFamily(nOsKind)) return DEVCOND_UNKNOWN;
    uint8_t flags = 0;
    // The second device is opened only when the first gives no byte. Both answer with the same
    // flag layout, so one decoder serves them.
    if (QueryStatusByte(kParallelPort, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, kParQueryInformation, flags) ||
        QueryStatusByte(kVuzIvidDevice, GENERIC_READ, FILE_SHARE_READ, kVuzIvidQueryStatus, flags))
        return DecodeParallelFlags(flags);
    return DEVCOND_UNKNOWN;
}

// The device paths of the present USB printing interfaces.
std::vector<std::wstring> UsbPrintingInterfaces() {
    std::vector<std::wstring> paths;
    IDeviceInstaller& installer = *Platform().pInstaller;
    if (!installer.HasInterfaceFunctions()) return paths;
    const GUID& interfaceClass = kUsbPrinterInterfaces[0].interfaceClass;
    HDEVINFO set = installer.GetClassDevices(interfaceClass, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE) return paths;
    // An enumeration error other than the end of the list skips that index only, so the bound is
    // also what ends a run of such errors.
    for (DWORD index = 0; index < kMaxInterfaces; ++index) {
        SP_DEVICE_INTERFACE_DATA data = {};
        data.cbSize = sizeof(data);
        if (!installer.EnumInterfaces(set, interfaceClass, index, &data)) {
            if (GetLastError() == ERROR_NO_MORE_ITEMS) break;
            continue;
        }
        DWORD required = 0;
        // Called without a buffer just to learn the size, so its result is not looked at; a size
        // left at 0 is caught by the next test. The breaks from here on keep the paths already
        // found and still reach DestroyList.
        installer.GetInterfaceDetail(set, &data, nullptr, 0, &required);
        if (required < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A) || required == MAXDWORD) break;
        std::unique_ptr<void, decltype(&std::free)> storage(std::calloc(static_cast<size_t>(required) + 1, 1),
                                                            &std::free);
        if (!storage) break;
        auto* detail = static_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(storage.get());
        // SetupAPI wants the size of the fixed structure here, not the size of the whole buffer.
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
        if (!installer.GetInterfaceDetail(set, &data, detail, required, nullptr)) break;
        paths.push_back(base::FromCodePage(detail->DevicePath, CP_ACP));
    }
    installer.DestroyList(set);
    return paths;
}

// The model text of the ID the interface answers; empty when it gives none.
std::string UsbModel(const std::wstring& path) {
    IDeviceIo& io = *Platform().pDeviceIo;
    HANDLE device = io.Open(path, GENERIC_READ, FILE_SHARE_READ);
    if (device == INVALID_HANDLE_VALUE || device == nullptr) return std::string();
    std::vector<unsigned char> in(kDeviceIdBufferSize, 0), out(kDeviceIdBufferSize, 0);
    DWORD returned = 0;
    std::string id;
    if (io.Control(device, kUsbPrinterInterfaces[0].dwIoControlCode, in.data(), kDeviceIdBufferSize, out.data(),
                   kDeviceIdBufferSize, &returned) &&
        returned)
        id = TakeDeviceId(out.data(), returned).strId;
    io.Close(device);
    std::wstring wide = base::FromCodePage(id.c_str(), CP_ACP);
    std::wstring model = CPrinterSystem::GetDeviceIdField(L"MDL", wide);
    if (model.empty()) model = CPrinterSystem::GetDeviceIdField(L"MODEL", wide);
    return base::ToCodePage(model, CP_ACP);
}

DeviceCondition ReadUsb(const std::wstring& driverName) {
    std::vector<std::wstring> paths = UsbPrintingInterfaces();
    std::vector<std::string> models;
    // A lone interface is not asked for its ID, because PickStatusDevice takes it whatever its
    // model. The models must stay in step with the paths: the picked index is used on both.
    for (const std::wstring& path : paths) models.push_back(paths.size() == 1 ? std::string() : UsbModel(path));
    int picked = PickStatusDevice(models, base::ToCodePage(driverName, CP_ACP));
    if (picked < 0) return DEVCOND_UNKNOWN;
    uint8_t status = 0;
    if (!QueryStatusByte(paths[static_cast<size_t>(picked)], GENERIC_READ, FILE_SHARE_READ, kUsbPrintGetLptStatus,
                         status))
        return DEVCOND_UNKNOWN;
    return DecodeUsbPortStatus(status);
}

}  // namespace

// Port names are compared exactly, so "LPT2:" or "lpt1:" gives DEVCOND_UNKNOWN.
DeviceCondition ReadDeviceCondition(const std::wstring& devicePort, const std::wstring& driverName, int nOsKind) {
    if (devicePort == kParallelPort) return ReadParallel(nOsKind);
    if (devicePort == L"USB") return ReadUsb(driverName);
    return DEVCOND_UNKNOWN;
}
