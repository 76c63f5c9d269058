// The product's real code paths under Wine: the service control manager,
// CreateFile and DeviceIoControl on the devices of the virtual printer
// hardware (tools/vhw) and of the product's own VuzIvid.sys, SetupAPI's
// device interfaces, Wine's spooler, and a raw ICMP socket on loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "Fakes.h"
#include "WineSupport.h"
#include "printers/NetworkPing.h"
#include "printers/PrinterSystem.h"
#include "printers/UsbHubWalk.h"
#include "core/OsKind.h"
#include "tests/common/RegTools.h"
#include "tools/vhw/VhwLoader.h"

namespace {

#define REQUIRE_VIRTUAL_HARDWARE() \
    ASSERT_TRUE(VirtualHardwareUp()) << std::string(VirtualHardwareError().begin(), VirtualHardwareError().end())

std::string WithoutLastCharacter(const std::string& id) { return id.substr(0, id.size() - 1); }

std::wstring DriversFolderFile(const wchar_t* name) {
    wchar_t windows[MAX_PATH] = {};
    GetWindowsDirectoryW(windows, MAX_PATH);
    return std::wstring(windows) + L"\\System32\\Drivers\\" + name;
}

// Runs first: the prefix has no VuzIvid service yet (an earlier run's is
// removed), so the first call installs it through the real service path.
TEST(VirtualHardware, ParallelIdThroughTheDriverInstalledOnFirstNeed) {
    REQUIRE_VIRTUAL_HARDWARE();
    ASSERT_TRUE(vhw::RemoveService(L"VuzIvid", 20000)) << "an earlier VuzIvid service could not be removed";
    const std::wstring installed = DriversFolderFile(L"VuzIvid.sys");
    DeleteFileW(installed.c_str());
    ASSERT_EQ(GetFileAttributesW(installed.c_str()), INVALID_FILE_ATTRIBUTES);
    vhw::SetParallelReply(Ieee1284(kParallelId));

    TraceRecorder first;
    CPrinterSystem system;
    std::string id;
    DWORD length = 0;
    int result = system.LPTGetDeviceID(id, length, OS_WINXP);
    EXPECT_EQ(first.Count(L"Install_NT_Vecp 2(OpenService) -> CreateService execute"), 1);
    EXPECT_EQ(first.Count(L"Install_NT_Vecp 2(OpenService) -> ControlService execute"), 1);
    // The first driver start in a fresh prefix may come up only after the
    // program's own wait; later calls find the service and read the ID.
    for (int retry = 0; !result && retry < 60; ++retry) {
        Sleep(500);
        result = system.LPTGetDeviceID(id, length, OS_WINXP);
    }
    ASSERT_EQ(result, 1);
    EXPECT_EQ(id, WithoutLastCharacter(kParallelId));
    EXPECT_EQ(length, strlen(kParallelId));
    EXPECT_NE(GetFileAttributesW(installed.c_str()), INVALID_FILE_ATTRIBUTES);

    // The service as the program created it.
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    ASSERT_TRUE(manager);
    SC_HANDLE service = OpenServiceW(manager, L"VuzIvid", SERVICE_QUERY_CONFIG);
    ASSERT_TRUE(service);
    DWORD needed = 0;
    QueryServiceConfigW(service, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed);
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
    ASSERT_TRUE(QueryServiceConfigW(service, config, needed, &needed));
    EXPECT_EQ(config->dwServiceType, static_cast<DWORD>(SERVICE_KERNEL_DRIVER));
    EXPECT_EQ(config->dwStartType, 2u);
    wchar_t system32[MAX_PATH] = {};
    GetSystemDirectoryW(system32, MAX_PATH);
    EXPECT_EQ(std::wstring(config->lpBinaryPathName), std::wstring(system32) + L"\\Drivers\\VuzIvid.sys");
    CloseServiceHandle(service);
    CloseServiceHandle(manager);

    // A later call opens the device directly.
    TraceRecorder second;
    id.clear();
    ASSERT_EQ(system.LPTGetDeviceID(id, length, OS_WINXP), 1);
    EXPECT_EQ(id, WithoutLastCharacter(kParallelId));
    EXPECT_TRUE(second.Labels().empty());

    // The driver passes on what the port says: no printer, no ID.
    vhw::RemoveParallelPrinter();
    TraceRecorder absent;
    EXPECT_EQ(system.LPTGetDeviceID(id, length, OS_WINXP), 0);
    EXPECT_EQ(absent.Labels(), std::vector<std::wstring>{L"LPTGetDeviceID 3"});
    vhw::SetParallelReply(Ieee1284(kParallelId));
}

// The Windows version that Wine reports picks the family: the 9x family
// opens "LPT1:", the NT family the VuzIvid driver.
TEST(VirtualHardware, ParallelIdUnderWindowsVersionsOfBothFamilies) {
    REQUIRE_VIRTUAL_HARDWARE();
    const std::string id = "MFG:Varnelo;CMD:GDI;MDL:KT-2041;CLS:PRINTER;";
    vhw::SetParallelReply(Ieee1284(id));
    struct Case {
        const wchar_t* version;
        int kind;
    } cases[] = {
        {L"win95", OS_WIN95}, {L"win98", OS_WIN98}, {L"winme", OS_WINME}, {L"win2k", OS_WIN2000}, {L"winxp", OS_WINXP}};
    for (const Case& c : cases) {
        ScopedWineVersion version(L"lptident.exe", c.version);
        ProcessResult run = RunAndCapture(L"\"" + TestFolder() + L"lptident.exe\"");
        ASSERT_TRUE(run.started);
        run.output.erase(std::remove(run.output.begin(), run.output.end(), '\r'), run.output.end());
        char expected[512];
        std::snprintf(expected, sizeof(expected), "kind=%d result=1 length=%u id=%s\n", c.kind,
                      static_cast<unsigned>(id.size()), WithoutLastCharacter(id).c_str());
        EXPECT_EQ(run.output, expected) << std::string(c.version, c.version + wcslen(c.version));
    }
    vhw::SetParallelReply(Ieee1284(kParallelId));
}

// The 9x branch reads what the port returns, including replies that bend
// the rules.
TEST(VirtualHardware, ParallelReplyRulesThroughTheRealPort) {
    REQUIRE_VIRTUAL_HARDWARE();
    CPrinterSystem system;
    std::string id;
    DWORD length = 0;
    vhw::SetParallelReply(Ieee1284(std::string(298, 'Z')));
    ASSERT_EQ(system.LPTGetDeviceID(id, length, OS_WIN98), 1);
    EXPECT_EQ(length, 255u);
    EXPECT_EQ(id, std::string(254, 'Z'));
    vhw::SetParallelReply("");
    EXPECT_EQ(system.LPTGetDeviceID(id, length, OS_WIN98), 0);
    vhw::SetParallelReply(Ieee1284(kParallelId));
}

TEST(VirtualHardware, HubWalkFindsSupportedDevicesBehindAnExternalHub) {
    REQUIRE_VIRTUAL_HARDWARE();
    const wchar_t history[] = L"Software\\Varnelo\\DIVovavir\\USB";
    ASSERT_TRUE(reg::SetText(HKEY_LOCAL_MACHINE, std::wstring(history) + L"\\0", L"Device", L"old"));
    vhw::UsbPort printer{1, 0x04E8, 0x3260};
    vhw::UsbPort externalHub{1, 0x05E3, 0x0608, 1};
    vhw::UsbPort mouse{1, 0x046D, 0xC077};
    vhw::UsbPort empty{};
    vhw::UsbPort behindHub{1, 0x0419, 0x3F10};
    vhw::UsbPort otherBehindHub{1, 0x0A5C, 0x2110};
    vhw::UsbPort failed{2, 0x04E8, 0x1234};
    // HCD0 and HCD2 have controllers; HCD1 does not.
    vhw::SetUsbTopology({0, -1, 2}, {{printer, externalHub, mouse, empty}, {behindHub, otherBehindHub}, {failed}});

    DWORD connected = 0;
    std::vector<std::wstring> texts;
    EnumUsbDevices(connected, texts);
    EXPECT_EQ(texts, (std::vector<std::wstring>{L"VID_04E8&PID_3260", L"VID_0419&PID_3F10", L"VID_04E8&PID_1234"}));
    // The printer, the hub, the mouse and the two devices behind the hub.
    EXPECT_EQ(connected, 5u);
    EXPECT_FALSE(reg::Exists(HKEY_LOCAL_MACHINE, history));
    vhw::SetUsbTopology({}, {});
}

TEST(VirtualHardware, UsbPrinterInterfacesAnswerTheIdRequest) {
    REQUIRE_VIRTUAL_HARDWARE();
    CPrinterSystem system;
    CPrinterSystem::UsbDeviceIdList().clear();
    system.ReadUsbDeviceIds(OS_WINXP);
    EXPECT_EQ(CPrinterSystem::UsbDeviceIdList(), std::vector<std::string>{WithoutLastCharacter(kUsbPrinterIds[0])});
    CPrinterSystem::UsbDeviceIdList().clear();
    system.ReadUsbDeviceIds(OS_WIN98);
    EXPECT_EQ(CPrinterSystem::UsbDeviceIdList(), (std::vector<std::string>{WithoutLastCharacter(kUsbPrinterIds[0]),
                                                                           WithoutLastCharacter(kUsbPrinterIds[1]),
                                                                           WithoutLastCharacter(kUsbPrinterIds[2])}));
    // A printer that does not answer adds nothing.
    HKEY key;
    ASSERT_EQ(
        RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\KT204VirtualHardware\\UsbPrinters\\0", 0, KEY_SET_VALUE, &key),
        ERROR_SUCCESS);
    RegDeleteValueW(key, L"Reply");
    RegCloseKey(key);
    CPrinterSystem::UsbDeviceIdList().clear();
    system.OpenUsbDevice(kUsbPrinterInterfaces[0].interfaceClass, kUsbPrinterInterfaces[0].dwIoControlCode);
    EXPECT_TRUE(CPrinterSystem::UsbDeviceIdList().empty());
    vhw::SetUsbPrinterReply(0, Ieee1284(kUsbPrinterIds[0]));
    CPrinterSystem::UsbDeviceIdList().clear();
}

// The virtual USB printer's interface carries port number 1; the name is
// found once Wine's spooler knows a port USB001.
TEST(VirtualHardware, UsbPortNameOfTheVirtualPrinter) {
    REQUIRE_VIRTUAL_HARDWARE();
    const wchar_t ports[] = L"Software\\Microsoft\\Windows NT\\CurrentVersion\\Ports";
    CPrinterSystem system;
    regtools::DeleteValue(HKEY_LOCAL_MACHINE, ports, L"USB001");
    std::wstring port;
    EXPECT_EQ(system.GetMsUsbPortName(kUsbPrinterVidPid, port, L"", OS_WINXP), 0);

    ASSERT_TRUE(regtools::SetString(HKEY_LOCAL_MACHINE, ports, L"USB001", L""));
    EXPECT_EQ(system.VerifyPort(L"usb001"), 1);
    port.clear();
    EXPECT_EQ(system.GetMsUsbPortName(kUsbPrinterVidPid, port, L"", OS_WINXP), 1);
    EXPECT_EQ(port, L"USB001");
    port.clear();
    EXPECT_EQ(system.GetMsUsbPortName(kUsbPrinterVidPid, port, L"", OS_WIN98), 1);
    EXPECT_EQ(port, L"USB001");
    regtools::DeleteValue(HKEY_LOCAL_MACHINE, ports, L"USB001");
}

TEST(VirtualHardware, VerifyPortAgainstWinesSpooler) {
    CPrinterSystem system;
    EXPECT_EQ(system.VerifyPort(L"LPT1:"), 1);
    EXPECT_EQ(system.VerifyPort(L"lpt2:"), 1);
    EXPECT_EQ(system.VerifyPort(L"USB009"), 0);
}

TEST(VirtualHardware, PingOfLoopbackIsAnswered) { EXPECT_EQ(Ping(3, "127.0.0.1"), PING_REPLY); }

}  // namespace
