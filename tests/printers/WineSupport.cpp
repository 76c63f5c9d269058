/*
 * Sets up one parallel printer and three USB printers as virtual hardware and starts them for the
 * whole test run. The environment hands over the replies and device rows before it starts the
 * hardware, then keeps the outcome in two file-level variables. The accessors read those, so a
 * caller that asks before the environment has run gets the initial failure text.
 */
#include "WineSupport.h"

#include <gtest/gtest.h>

#include <vector>

#include "Fakes.h"
#include "tests/common/RegTools.h"
#include "tools/vhw/VhwLoader.h"

const char kParallelId[] = "MFG:Varnelo;CMD:GDI;MDL:KT-2040;CLS:PRINTER;";
const char kUsbPrinterIds[3][64] = {"MFG:Varnelo;CMD:GDI;MDL:KT-3260;CLS:PRINTER;", "MFG:Varnelo;CMD:GDI;MDL:KT-98A;",
                                    "MFG:Varnelo;CMD:GDI;MDL:KT-98B;"};
const wchar_t kUsbPrinterVidPid[] = L"VID_04E8&PID_3260";

namespace {

bool g_up = false;
std::wstring g_error = L"the virtual hardware was not started";

// Starts the virtual hardware once, before any test. The first kernel-driver
// start in a fresh prefix can take seconds; the wait is bounded.
class VirtualHardwareEnvironment : public testing::Environment {
public:
    void SetUp() override {
        vhw::SetParallelReply(Ieee1284(kParallelId));
        std::vector<vhw::UsbPrinter> printers(3);
        const wchar_t* ids[3] = {L"USB\\VID_04E8&PID_3260", L"USB\\VID_0419&PID_3F10", L"USB\\VID_04E8&PID_3F20"};
        for (int i = 0; i < 3; ++i) {
            printers[i].interfaceRow = i;
            printers[i].hardwareId = ids[i];
            printers[i].instanceId = L"KT204VHW" + std::to_wstring(i);
            printers[i].portNumber = i == 0 ? 1 : 0;
            printers[i].reply = Ieee1284(kUsbPrinterIds[i]);
        }
        vhw::SetUsbPrinters(printers);
        vhw::SetUsbTopology({}, {});
        DWORD started = GetTickCount();
        g_up = vhw::InstallAndStart(TestFolder(), 120000, g_error);
        std::printf("[ virtual hardware %s after %lu ms ]\n", g_up ? "up" : "NOT up",
                    static_cast<unsigned long>(GetTickCount() - started));
        // A failed start is printed rather than asserted, so the run goes on and tests can ask
        // VirtualHardwareUp.
        if (!g_up) std::printf("%ls\n", g_error.c_str());
    }
};

}  // namespace

bool VirtualHardwareUp() { return g_up; }
const std::wstring& VirtualHardwareError() { return g_error; }
// gtest takes ownership of the environment and deletes it. Register it before RUN_ALL_TESTS so
// that SetUp runs ahead of the tests.
void AddVirtualHardwareEnvironment() { testing::AddGlobalTestEnvironment(new VirtualHardwareEnvironment); }
