// The two device-level repairs against a fake device installer and
// configuration manager.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Fakes.h"
#include "printers/PrinterSystem.h"

namespace {

// Devices of the Other devices class with their first hardware IDs.
class OtherDevices : public IDeviceInstaller {
public:
    // refuseRemoval makes RemoveDevice fail for this device, and removed records a successful
    // removal. The entry stays in the list, so the indexes of the others do not shift.
    struct Device {
        std::wstring hardwareId;
        bool refuseRemoval = false;
        bool removed = false;
    };
    std::vector<Device> devices;
    bool setFails = false;
    GUID asked = {};
    // Starts at a value the test does not expect, so a recorded 0 proves that the call was made.
    DWORD flagsAsked = 99;
    int destroyed = 0;

    bool HasInterfaceFunctions() override { return false; }
    HDEVINFO GetClassDevices(const GUID& cls, DWORD flags) override {
        asked = cls;
        flagsAsked = flags;
        // Any value other than INVALID_HANDLE_VALUE will do, since this fake does not use the
        // handle it gets back.
        return setFails ? INVALID_HANDLE_VALUE : reinterpret_cast<HDEVINFO>(0x55);
    }
    BOOL EnumInterfaces(HDEVINFO, const GUID&, DWORD, SP_DEVICE_INTERFACE_DATA*) override { return FALSE; }
    BOOL GetInterfaceDetail(HDEVINFO, SP_DEVICE_INTERFACE_DATA*, SP_DEVICE_INTERFACE_DETAIL_DATA_A*, DWORD,
                            DWORD*) override {
        return FALSE;
    }
    void DestroyList(HDEVINFO) override { ++destroyed; }
    BOOL EnumDevice(HDEVINFO, DWORD index, SP_DEVINFO_DATA* device) override {
        if (index >= devices.size()) {
            // The usual end of a SetupAPI enumeration: failure with this error code means the list
            // is finished.
            SetLastError(ERROR_NO_MORE_ITEMS);
            return FALSE;
        }
        // The index travels in DevInst, and the hardware ID and removal calls use it to find the
        // device again.
        device->DevInst = index;
        return TRUE;
    }
    BOOL GetHardwareId(HDEVINFO, SP_DEVINFO_DATA* device, wchar_t* buffer, DWORD bytes) override {
        const std::wstring& id = devices[device->DevInst].hardwareId;
        // Room is needed for the text, its terminator and the second null that ends a
        // multi-string. "PCI\OTHER" has 9 characters and so needs 11.
        if ((id.size() + 2) * sizeof(wchar_t) > bytes) return FALSE;
        wcscpy(buffer, id.c_str());
        buffer[id.size() + 1] = 0;  // a multi-string
        return TRUE;
    }
    BOOL RemoveDevice(HDEVINFO, SP_DEVINFO_DATA* device) override {
        Device& d = devices[device->DevInst];
        if (d.refuseRemoval) return FALSE;
        d.removed = true;
        return TRUE;
    }
};

// Members are destroyed in reverse order, so platform goes before the fakes it points to. Keep the
// fakes declared above it.
struct Repairs : testing::Test {
    void SetUp() override { platform.Use(&installer).Use(&clock).Use(&modules); }
    OtherDevices installer;
    FakeClock clock;
    FakeModuleLoader modules;
    ScopedPlatform platform;
    CPrinterSystem ps;
};

// The fakes below are plain functions called through pointers and cannot capture state, so they
// record in globals. Nothing resets these between tests.
DWORD g_locateCalls = 0, g_reenumerated = 0, g_reenumerateFlags = 0;
DWORD WINAPI FakeLocate(DWORD* node, const char*, ULONG, HANDLE) {
    ++g_locateCalls;
    *node = 1;
    return 0;
}
// A nonzero result means failure, and the node is left unset.
DWORD WINAPI FakeLocateFails(DWORD*, const char*, ULONG, HANDLE) { return 0x0D; }
DWORD WINAPI FakeReenumerate(DWORD node, ULONG flags, HANDLE) {
    g_reenumerated = node;
    g_reenumerateFlags = flags;
    return 0;
}

}  // namespace

TEST_F(Repairs, UnknownDevicesWhoseIdContainsTheTextAreRemoved) {
    installer.devices = {{L"LPTENUM\\VARNELOLP-1200C4A1"}, {L"USB\\VID_2C5A&PID_1200"}, {L"PCI\\OTHER"}};
    int removed = 0;
    // The text must occur as a whole. The second device shares just the "1200" part and must stay.
    EXPECT_TRUE(ps.RemoveUnknownDevices(L"varnelolp-1200", removed)) << "matched ignoring case";
    EXPECT_EQ(1, removed);
    EXPECT_TRUE(installer.devices[0].removed);
    EXPECT_FALSE(installer.devices[1].removed);
    EXPECT_FALSE(installer.devices[2].removed);
    EXPECT_EQ(0u, installer.flagsAsked) << "devices that are not present count too";
    const GUID other = {0x4D36E97E, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};
    EXPECT_TRUE(IsEqualGUID(other, installer.asked));
    EXPECT_EQ(1, installer.destroyed);
    // The repair waits once for 2000 ms; the fake clock records the wait.
    EXPECT_EQ(std::vector<DWORD>{2000}, clock.sleeps);
}

// The return value and the count say different things. A refused removal still returns true with a
// count of 0, because the search itself ran. False means that there was no text to search for or
// that the device list could not be opened.
TEST_F(Repairs, UnknownDevicesEdgeCases) {
    int removed = 0;
    EXPECT_FALSE(ps.RemoveUnknownDevices(L"", removed));
    installer.devices = {{L"USB\\VID_2C5A&PID_1200", true}};
    EXPECT_TRUE(ps.RemoveUnknownDevices(L"VID_2C5A", removed));
    EXPECT_EQ(0, removed) << "a refused removal does not count";
    installer.setFails = true;
    EXPECT_FALSE(ps.RemoveUnknownDevices(L"VID_2C5A", removed));
}

TEST_F(Repairs, ReenumerationThroughTheConfigurationManager) {
    EXPECT_EQ(0, ps.ReenumerateDevices()) << "no cfgmgr32.dll";
    modules.AddLibrary(L"cfgmgr32.dll", {{"CM_Locate_DevNode_ExA", AsProc(&FakeLocate)},
                                         {"CM_Reenumerate_DevNode_Ex", AsProc(&FakeReenumerate)}});
    EXPECT_EQ(1, ps.ReenumerateDevices());
    EXPECT_EQ(1u, g_locateCalls);
    // The node number that FakeLocate wrote must reach the second call unchanged.
    EXPECT_EQ(1u, g_reenumerated);
    EXPECT_EQ(1u, g_reenumerateFlags) << "synchronous";
    FakeModuleLoader failing;
    platform.Use(&failing);
    failing.AddLibrary(L"cfgmgr32.dll", {{"CM_Locate_DevNode_ExA", AsProc(&FakeLocateFails)},
                                         {"CM_Reenumerate_DevNode_Ex", AsProc(&FakeReenumerate)}});
    // Both functions are found this time, but without a located node the result is 0, the same as
    // for the absent library.
    EXPECT_EQ(0, ps.ReenumerateDevices());
}
