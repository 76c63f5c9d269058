// USB printer interfaces and the USB hub walk against fakes of the device
// installer and device I/O. The fake hubs answer with the system's own
// structures, so the byte offsets of the walk are checked against them.
#include <gtest/gtest.h>
#include <windows.h>
#include <winioctl.h>
#include <usbioctl.h>

#include <algorithm>

#include "FakeUsbBus.h"
#include "Fakes.h"
#include "printers/PrinterSystem.h"
#include "printers/UsbHubWalk.h"
#include "core/OsKind.h"

namespace {

// Checks two ways of finding USB printers: reading ID strings through the printer interface
// classes, and walking the hubs below the host controllers. Each test fills the fake installer,
// device I/O or bus, calls the product code, then compares both its results and the calls the
// fakes recorded. The interface tests go through the rows of kUsbPrinterInterfaces, each a class
// GUID paired with its control code. IDs land in a list shared by the CPrinterSystem instances,
// and the OS kind is process-wide, so both are reset around the tests that use them. The last two
// tests run port detection on top, the final one merging both sources into one printer list.
const GUID& Row(int row) { return kUsbPrinterInterfaces[row].interfaceClass; }
DWORD RowCode(int row) { return kUsbPrinterInterfaces[row].dwIoControlCode; }

// Replaces the process-wide OS kind for one scope and puts the old value back in the destructor,
// so a failed ASSERT that leaves the test early still restores it.
class ScopedOsKind {
public:
    explicit ScopedOsKind(int kind) : m_saved(g_nOsKind) { g_nOsKind = kind; }
    ~ScopedOsKind() { g_nOsKind = m_saved; }

private:
    int m_saved;
};

struct UsbIdFixture : testing::Test {
    FakeDeviceIo io;
    FakeDeviceInstaller installer;
    // Declared after the fakes it points to: members are destroyed in reverse order, so the
    // platform goes first while the fakes still exist.
    ScopedPlatform platform;
    void SetUp() override {
        platform.Use(&io).Use(&installer);
        // The ID list is static and outlives each CPrinterSystem. Clearing it before and after
        // keeps IDs from passing between tests, in whichever order they run.
        CPrinterSystem::UsbDeviceIdList().clear();
    }
    void TearDown() override { CPrinterSystem::UsbDeviceIdList().clear(); }
    // An interface whose device answers `reply` to the row's code.
    void AddPrinter(int row, const std::string& path, const std::string& reply) {
        // The installer is keyed by the first GUID field alone, which is enough because the three
        // rows differ there. The path has to be registered with both fakes: here so that
        // enumeration returns it, and in the I/O fake so that opening it succeeds.
        installer.entries[Row(row).Data1].push_back({path});
        io.AddReplyDevice(std::wstring(path.begin(), path.end()), RowCode(row), reply);
    }
};

// Pins the table's order as well as its values, since the other tests address rows by index.
TEST(UsbInterfaceTable, ClassesAndCodesInOrder) {
    EXPECT_EQ(Row(0).Data1, 0x28D78FADu);
    EXPECT_EQ(RowCode(0), 0x220034u);
    EXPECT_EQ(Row(1).Data1, 0x76F4B720u);
    EXPECT_EQ(RowCode(1), 0x220010u);
    EXPECT_EQ(Row(2).Data1, 0x75704901u);
    EXPECT_EQ(RowCode(2), 0x232420u);
    const GUID expected = {0x28D78FAD, 0x5A12, 0x11D1, {0xAE, 0x5B, 0x00, 0x00, 0xF8, 0x03, 0xA8, 0xC2}};
    EXPECT_TRUE(IsEqualGUID(Row(0), expected));
}

TEST_F(UsbIdFixture, ReadsEveryAnsweringInterfaceUntilNoMoreItems) {
    const std::string first = "MFG:Varnelo;MDL:KT-3260;", second = "MFG:Other;MDL:P9;";
    AddPrinter(0, "\\\\?\\usb#vid_04e8&pid_3260#1#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}", Ieee1284(first));
    AddPrinter(0, "\\\\?\\usb#vid_04e8&pid_3261#2#{28d78fad}", "");        // answers with no bytes
    installer.entries[Row(0).Data1].push_back({"\\\\?\\usb#unanswered"});  // no such device
    AddPrinter(0, "\\\\?\\usb#vid_1234&pid_0001#3#{28d78fad}", Ieee1284(second));
    TraceRecorder trace;

    CPrinterSystem system;
    system.OpenUsbDevice(Row(0), RowCode(0));
    // The stored ID lacks the last character of the text sent: "MFG:Other;MDL:P9;" arrives as
    // "MFG:Other;MDL:P9". The empty answer and the path that cannot be opened add no entry and do
    // not stop the loop, so the fourth interface is still read.
    EXPECT_EQ(CPrinterSystem::UsbDeviceIdList(),
              (std::vector<std::string>{first.substr(0, first.size() - 1), second.substr(0, second.size() - 1)}));
    ASSERT_EQ(installer.flagsAsked.size(), 1u);
    EXPECT_EQ(installer.flagsAsked[0], static_cast<DWORD>(DIGCF_PRESENT | DIGCF_DEVICEINTERFACE));
    // Five enumerations: four interfaces and the end (259).
    EXPECT_EQ(installer.enumCalls, 5);
    // The label is written when an enumeration call fails. Here that is just the closing call at
    // index 4, so neither the empty answer nor the failed open leaves this trace.
    EXPECT_EQ(trace.Labels(), std::vector<std::wstring>{L"OpenUsbDevice 2"});
    EXPECT_EQ(installer.destroyed, 1);
    EXPECT_EQ(io.OpenHandles(), 0);
    // Checks each recorded open, the unanswered path included: read access and read sharing are
    // all the ID request asks for.
    for (const FakeDeviceIo::OpenCall& open : io.opens) {
        EXPECT_EQ(open.access, static_cast<DWORD>(GENERIC_READ));
        EXPECT_EQ(open.share, static_cast<DWORD>(FILE_SHARE_READ));
    }
    for (const FakeDeviceIo::ControlCall& control : io.controls) {
        EXPECT_EQ(control.code, RowCode(0));
        EXPECT_EQ(control.inSize, 4096u);
        EXPECT_EQ(control.outSize, 4096u);
    }
}

// Index 0 fails with an error other than "no more items", index 1 is read, and index 2 reports the
// end. Both failures are traced, which gives the count of two.
TEST_F(UsbIdFixture, OtherEnumerationErrorsGoOnWithTheNextIndex) {
    installer.entries[Row(0).Data1].push_back({"", ERROR_INVALID_DATA});
    AddPrinter(0, "\\\\?\\usb#b", Ieee1284("MFG:B;MDL:B;"));
    TraceRecorder trace;
    CPrinterSystem system;
    system.OpenUsbDevice(Row(0), RowCode(0));
    EXPECT_EQ(CPrinterSystem::UsbDeviceIdList(), std::vector<std::string>{"MFG:B;MDL:B"});
    EXPECT_EQ(trace.Count(L"OpenUsbDevice 2"), 2);
}

TEST_F(UsbIdFixture, EnumerationStopsAfterMember255) {
    // With a different end error the loop never gets its normal stop signal and has to rely on its
    // own limit: indexes 0 to 255, so 256 calls, each one failing and traced.
    installer.endError = ERROR_GEN_FAILURE;  // never "no more items"
    TraceRecorder trace;
    CPrinterSystem system;
    system.OpenUsbDevice(Row(0), RowCode(0));
    EXPECT_EQ(installer.enumCalls, 256);
    EXPECT_EQ(trace.Count(L"OpenUsbDevice 2"), 256);
    EXPECT_EQ(installer.destroyed, 1);
}

TEST_F(UsbIdFixture, MissingInterfaceFunctionsDoNothing) {
    installer.functionsPresent = false;
    AddPrinter(0, "\\\\?\\usb#a", Ieee1284("MFG:A;"));
    CPrinterSystem system;
    system.OpenUsbDevice(Row(0), RowCode(0));
    // No class was even asked for, so the check for the functions comes before any use of the
    // installer, although a readable printer is registered.
    EXPECT_TRUE(installer.classesAsked.empty());
    EXPECT_TRUE(CPrinterSystem::UsbDeviceIdList().empty());
}

TEST_F(UsbIdFixture, NoDeviceSetNoEnumeration) {
    installer.setFails = true;
    CPrinterSystem system;
    system.OpenUsbDevice(Row(0), RowCode(0));
    EXPECT_EQ(installer.enumCalls, 0);
    // Nothing to release: the set was never obtained, so the destroy call must not be made with a
    // failed handle.
    EXPECT_EQ(installer.destroyed, 0);
}

TEST_F(UsbIdFixture, DetailReadFailureEndsTheOperation) {
    // The last value makes the detail read fail for this entry, while the enumeration itself
    // succeeds.
    installer.entries[Row(0).Data1].push_back({"\\\\?\\usb#a", 0, true});
    AddPrinter(0, "\\\\?\\usb#b", Ieee1284("MFG:B;"));
    CPrinterSystem system;
    system.OpenUsbDevice(Row(0), RowCode(0));
    // Unlike an enumeration error, a failed detail read ends the loop: the printer at index 1 is
    // never reached. The device set is still released once.
    EXPECT_EQ(installer.enumCalls, 1);
    EXPECT_TRUE(CPrinterSystem::UsbDeviceIdList().empty());
    EXPECT_EQ(installer.destroyed, 1);
}

TEST_F(UsbIdFixture, ADetailSizeThatCannotBeAllocatedEndsTheOperationUnread) {
    FakeDeviceInstaller::Entry huge = {"\\\\?\\usb#a"};
    // Adding one to MAXDWORD in 32 bits wraps to 0, which would give a tiny buffer for a huge
    // claimed size. The product has to give up before reading.
    huge.reportedDetailSize = MAXDWORD;  // one byte more does not fit in a size
    installer.entries[Row(0).Data1].push_back(huge);
    AddPrinter(0, "\\\\?\\usb#b", Ieee1284("MFG:B;"));
    CPrinterSystem system;
    system.OpenUsbDevice(Row(0), RowCode(0));
    // The message indexes detailReads[0] only when the expectation fails, and then the vector has
    // at least one element.
    EXPECT_TRUE(installer.detailReads.empty()) << "read into a buffer of " << installer.detailReads[0] << " bytes";
    EXPECT_EQ(installer.enumCalls, 1);
    EXPECT_TRUE(CPrinterSystem::UsbDeviceIdList().empty());
    EXPECT_EQ(installer.destroyed, 1);
}

// One OS kind and the table rows expected to be read for it, in that order.
struct RowsCase {
    int osKind;
    std::vector<int> rows;
};

class UsbRows : public testing::TestWithParam<RowsCase> {};

TEST_P(UsbRows, OtherRowsOnWindows98AndMeOnly) {
    FakeDeviceIo io;
    FakeDeviceInstaller installer;
    ScopedPlatform platform;
    platform.Use(&io).Use(&installer);
    CPrinterSystem::UsbDeviceIdList().clear();
    // Each row gets one device whose ID names the row, so the resulting list shows which rows were
    // read and in what order.
    for (int row = 0; row < 3; ++row) {
        std::string path = "\\\\?\\row" + std::to_string(row);
        installer.entries[Row(row).Data1].push_back({path});
        io.AddReplyDevice(std::wstring(path.begin(), path.end()), RowCode(row),
                          Ieee1284("MDL:row" + std::to_string(row) + ";"));
    }
    // The process-wide kind says the other family: the kind given decides.
    const bool nineX = GetParam().osKind == OS_WIN98 || GetParam().osKind == OS_WINME;
    // For the OS_WINXP case, for example, the global says OS_WIN98. Code that consulted the global
    // would read three rows instead of one and fail.
    ScopedOsKind os(nineX ? OS_WINXP : OS_WIN98);
    CPrinterSystem system;
    system.ReadUsbDeviceIds(GetParam().osKind);
    std::vector<std::string> expected;
    for (int row : GetParam().rows) expected.push_back("MDL:row" + std::to_string(row));
    EXPECT_EQ(CPrinterSystem::UsbDeviceIdList(), expected);
    // Must be fatal, because the loop below indexes classesAsked by the expected rows.
    ASSERT_EQ(installer.classesAsked.size(), GetParam().rows.size());
    for (size_t i = 0; i < GetParam().rows.size(); ++i)
        EXPECT_TRUE(IsEqualGUID(installer.classesAsked[i], Row(GetParam().rows[i])));
    // This suite does not use UsbIdFixture, so it has to empty the shared list itself.
    CPrinterSystem::UsbDeviceIdList().clear();
}

INSTANTIATE_TEST_SUITE_P(Kinds, UsbRows,
                         testing::Values(RowsCase{OS_WIN95, {0}}, RowsCase{OS_WIN98, {0, 1, 2}},
                                         RowsCase{OS_WINME, {0, 1, 2}}, RowsCase{OS_NT4, {0}},
                                         RowsCase{OS_WIN2000, {0}}, RowsCase{OS_WINXP, {0}},
                                         RowsCase{OS_VISTA_AND_LATER, {0}}));

// ---- Hub walk ----------------------------------------------------------------------------

struct HubWalkFixture : testing::Test {
    FakeDeviceIo io;
    // Built from io, which is why io is declared first: members are initialised in declaration
    // order.
    FakeUsbBus bus{io};
    ScopedPlatform platform;
    void SetUp() override { platform.Use(&io); }
};

TEST_F(HubWalkFixture, SupportedDevicesAlsoBehindExternalHubsOthersOnlyCounted) {
    bus.AddController(0, L"ROOT#HUB#0#{f18a0e88-c30c-11d0-8815-00a0c906bed8}");
    bus.AddHub(L"ROOT#HUB#0#{f18a0e88-c30c-11d0-8815-00a0c906bed8}",
               {{1, 0x04E8, 0x3260}, {1, 0x05E3, 0x0608, L"USB#HUB#EXTERNAL#1"}, {1, 0x046D, 0xC077}, {}});
    bus.AddHub(L"USB#HUB#EXTERNAL#1", {{1, 0x0419, 0x3F10}, {1, 0x0A5C, 0x2110}});
    // The two outputs behave differently. The count is overwritten, so the 99 must vanish, while
    // texts are appended after whatever the caller already holds.
    DWORD connected = 99;
    std::vector<std::wstring> texts{L"kept"};
    EnumUsbDevices(connected, texts);
    EXPECT_EQ(texts, (std::vector<std::wstring>{L"kept", L"VID_04E8&PID_3260", L"VID_0419&PID_3F10"}));
    // Three devices on the root hub plus two behind the external one. The external hub itself
    // counts as a device but is not listed, and the empty port adds nothing.
    EXPECT_EQ(connected, 5u);
    EXPECT_EQ(io.OpenHandles(), 0);
}

TEST_F(HubWalkFixture, StatusDecidesCountingAndListing) {
    // Controllers 0 to 2 are absent, so this also shows that a missing controller does not end the
    // walk.
    bus.AddController(3, L"R");
    bus.AddHub(L"R", {{2, 0x04E8, 0x0001},                      // failed enumeration: listed, not counted
                      {0, 0x04E8, 0x0002},                      // nothing connected: neither
                      {1, 0x0419, 0x0003, L"", true},           // hub whose name fails: a device
                      {1, 0x04E8, 0x0004, L"", false, true}});  // request fails: skipped
    DWORD connected = 0;
    std::vector<std::wstring> texts;
    EnumUsbDevices(connected, texts);
    EXPECT_EQ(texts, (std::vector<std::wstring>{L"VID_04E8&PID_0001", L"VID_0419&PID_0003"}));
    // Only the third port counts. Its hub name cannot be read, so it is treated as an ordinary
    // device, listed and counted, instead of being descended into.
    EXPECT_EQ(connected, 1u);
}

TEST_F(HubWalkFixture, EveryControllerZeroToNine) {
    bus.AddController(0, L"A");
    bus.AddController(1, L"", false);  // empty root hub name
    bus.AddController(2, L"B", true);  // name request fails
    bus.AddController(9, L"C");
    bus.AddController(10, L"D");  // beyond HCD9
    bus.AddHub(L"A", {{1, 0x04E8, 0x00A0}});
    bus.AddHub(L"B", {{1, 0x04E8, 0x00B0}});
    bus.AddHub(L"C", {{1, 0x04E8, 0x00C0}});
    bus.AddHub(L"D", {{1, 0x04E8, 0x00D0}});
    DWORD connected = 0;
    std::vector<std::wstring> texts;
    EnumUsbDevices(connected, texts);
    // Controllers 1 and 2 yield no usable root hub name and are passed over; the walk still
    // reaches controller 9. Hub B would answer, but its name is never learned.
    EXPECT_EQ(texts, (std::vector<std::wstring>{L"VID_04E8&PID_00A0", L"VID_04E8&PID_00C0"}));
    EXPECT_EQ(connected, 2u);
    int controllerOpens = 0;
    for (const FakeDeviceIo::OpenCall& open : io.opens) {
        // rfind with position 0 can match only at the start, so this tests for the prefix. Hub
        // opens are left out of the count but must still use the access and sharing checked below.
        if (open.path.rfind(L"\\\\.\\HCD", 0) == 0) ++controllerOpens;
        EXPECT_EQ(open.access, static_cast<DWORD>(GENERIC_WRITE));
        EXPECT_EQ(open.share, static_cast<DWORD>(FILE_SHARE_WRITE));
    }
    // Failed opens are recorded too: four of the ten numbers have a controller, the other six are
    // tried and found absent.
    EXPECT_EQ(controllerOpens, 10);
}

TEST_F(HubWalkFixture, RequestSizesOfTheWalk) {
    bus.AddController(0, L"A-LONG-ROOT-HUB-NAME");
    // The external hub carries the same vendor number as the printer behind it, yet only the
    // printer is listed: a port whose hub name can be read is walked, not reported.
    bus.AddHub(L"A-LONG-ROOT-HUB-NAME", {{1, 0x04E8, 0x1000, L"A-LONG-EXTERNAL-HUB-NAME"}});
    bus.AddHub(L"A-LONG-EXTERNAL-HUB-NAME", {{1, 0x04E8, 0x2000}});
    DWORD connected = 0;
    std::vector<std::wstring> texts;
    EnumUsbDevices(connected, texts);
    EXPECT_EQ(texts, std::vector<std::wstring>{L"VID_04E8&PID_2000"});
    std::vector<std::pair<DWORD, DWORD>> sizes;
    for (const FakeDeviceIo::ControlCall& call : io.controls) sizes.push_back({call.code, call.outSize});
    // Names are requested twice, first with room for one character to learn the length, then in
    // full. The root name has 20 characters plus a terminator behind a 4-byte header, 46 bytes;
    // the external name has 24 plus a terminator behind 8 bytes, 58. The first requests are
    // therefore 4 + 2 = 6 and 8 + 2 = 10 bytes.
    const DWORD rootNeeded = 4 + 21 * 2, nameNeeded = 8 + 25 * 2;
    EXPECT_EQ(sizes, (std::vector<std::pair<DWORD, DWORD>>{
                         {IOCTL_USB_GET_ROOT_HUB_NAME, 6},
                         {IOCTL_USB_GET_ROOT_HUB_NAME, rootNeeded},
                         {IOCTL_USB_GET_NODE_INFORMATION, 76},
                         {IOCTL_USB_GET_NODE_CONNECTION_INFORMATION, 147},
                         {IOCTL_USB_GET_NODE_CONNECTION_NAME, 10},
                         {IOCTL_USB_GET_NODE_CONNECTION_NAME, nameNeeded},
                         {IOCTL_USB_GET_NODE_INFORMATION, 76},
                         {IOCTL_USB_GET_NODE_CONNECTION_INFORMATION, 147},
                     }));
}

TEST_F(HubWalkFixture, AHubThatNamesItselfEndsTheWalk) {
    bus.AddController(0, L"LOOP");
    // The hub's only port leads back to the hub itself, so following names without a limit would
    // never finish.
    bus.AddHub(L"LOOP", {{1, 0x05E3, 0x0608, L"LOOP"}});
    DWORD connected = 0;
    std::vector<std::wstring> texts;
    EnumUsbDevices(connected, texts);
    EXPECT_TRUE(texts.empty());
    EXPECT_GT(connected, 0u);
    // A loose range on purpose: the walk must follow the hub at least once and stop soon, without
    // the test fixing the exact depth. Every handle opened on the way down must be closed again.
    EXPECT_LT(connected, 10u);
    EXPECT_EQ(io.OpenHandles(), 0);
}

TEST_F(HubWalkFixture, EachWalkStartsAfreshAndRemovesTheUsbHistoryKey) {
    ScopedMachineRegistry machine;
    // Fatal, so that nothing below touches the machine registry unless the scoped one is in place.
    ASSERT_TRUE(machine.Active());
    const std::wstring history = L"Software\\Varnelo\\DIVovavir\\USB";
    // Two levels below the history key, so removing it has to take nested subkeys along, while the
    // parent key must survive.
    ASSERT_TRUE(reg::SetText(HKEY_LOCAL_MACHINE, history + L"\\Old\\Deeper", L"Device", L"x"));
    bus.AddController(0, L"A");
    bus.AddHub(L"A", {{1, 0x04E8, 0x3260}});
    // The second walk must give the same count and texts, so nothing is carried over from the
    // first. It also runs with the history key already gone.
    for (int walk = 0; walk < 2; ++walk) {
        DWORD connected = 0;
        std::vector<std::wstring> texts;
        EnumUsbDevices(connected, texts);
        EXPECT_EQ(connected, 1u);
        EXPECT_EQ(texts, std::vector<std::wstring>{L"VID_04E8&PID_3260"});
    }
    EXPECT_FALSE(reg::Exists(HKEY_LOCAL_MACHINE, history));
    EXPECT_TRUE(reg::Exists(HKEY_LOCAL_MACHINE, L"Software\\Varnelo\\DIVovavir"));
}

}  // namespace

namespace {

// The web service's answers for VID/PID texts, and the reports received.
class LookupHost : public IPortDetectionHost {
public:
    bool LookupUsbPrinter(const std::wstring& vidPid, std::wstring& model, std::wstring& driver) override {
        // Recorded before the match, so texts without an answer show up in the list too. For
        // those, model and driver are left untouched.
        asked.push_back(vidPid);
        if (vidPid == L"VID_04E8&PID_3260") {
            model = L"LP-1200";
            driver = L"Varnelo LP-1200 Series";
            return true;
        }
        if (vidPid == L"VID_04E8&PID_0001") {
            model = L"LP-9";
            driver = L"Varnelo LP-9";
            return true;
        }
        return false;
    }
    void Report(int, const std::wstring& text, int) override { reports.push_back(text); }
    std::vector<std::wstring> asked, reports;
};

}  // namespace

// The cleaner never sets the process-wide kind: port detection reads the
// interface rows of the kind it is given.
TEST_F(UsbIdFixture, DetectionReadsTheInterfaceRowsOfTheKindItIsGiven) {
    // Code that fell back on the process-wide kind would see OS_UNKNOWN here, not the OS_WINME
    // passed below, which calls for all three rows.
    ScopedOsKind os(OS_UNKNOWN);
    FakeClock clock;
    platform.Use(&clock);
    for (int row = 0; row < 3; ++row)
        AddPrinter(row, "\\\\?\\row" + std::to_string(row), Ieee1284("MDL:LP-" + std::to_string(row) + ";"));
    PrinterList list;
    CPrinterSystem().DetectPortDevices(list, OS_WINME, nullptr, 0);
    std::vector<std::wstring> models;
    for (const CPrinterInfo* record : list) models.push_back(record->m_strModel);
    EXPECT_EQ((std::vector<std::wstring>{L"LP-0", L"LP-1", L"LP-2"}), models);
    // The list holds raw pointers, so the records have to be freed explicitly.
    CPrinterSystem::FreePrinterList(list);
}

TEST_F(UsbIdFixture, HubWalkDevicesOnNinetyEightListedOnceAndExcludedOneSkipped) {
    // Shares the fixture's io, so the printer interface and the hubs answer through the same fake
    // within one detection run.
    FakeUsbBus bus{io};
    FakeClock clock;
    platform.Use(&clock);
    // The same printer answers through its USB printer interface...
    AddPrinter(0, "\\\\?\\usb#vid_04e8&pid_3260#1#{28d78fad}", Ieee1284("MFG:Varnelo;MDL:LP-1200;"));
    // ...and the hub walk finds it, the excluded device, and one more printer.
    bus.AddController(0, L"ROOT98");
    // One port for each outcome: already found through the interface, excluded, known to the
    // lookup, and unknown to it.
    bus.AddHub(L"ROOT98", {{1, 0x04E8, 0x3260}, {1, 0x0419, 0x3600}, {1, 0x04E8, 0x0001}, {1, 0x04E8, 0x0002}});
    LookupHost host;
    PrinterList list;
    CPrinterSystem().DetectPortDevices(list, OS_WIN98, &host, 1);

    EXPECT_EQ((std::vector<std::wstring>{L"VID_04E8&PID_3260", L"VID_04E8&PID_0001", L"VID_04E8&PID_0002"}), host.asked)
        << "the excluded device is never looked up";
    ASSERT_EQ(2u, list.size()) << "the printer seen twice is listed once; an unknown device not at all";
    EXPECT_EQ(L"LP-1200", list[0]->m_strModel);
    // An empty VID/PID text shows which copy was kept: the record from the interface, read first.
    // The hub walk's find resolves to the same model, LP-1200, and is dropped.
    EXPECT_EQ(L"", list[0]->m_strVidPid);
    EXPECT_EQ(L"LP-9", list[1]->m_strModel);
    EXPECT_EQ(L"Varnelo LP-9", list[1]->m_strDriverName);
    // A record from the hub walk keeps the VID/PID text it was looked up by, and takes its model
    // and driver from the host's answer.
    EXPECT_EQ(L"VID_04E8&PID_0001", list[1]->m_strVidPid);
    EXPECT_EQ(L"USB", list[1]->m_strPortName);
    ASSERT_EQ(1u, host.reports.size());
    // A single report covers both sources, naming the interface printer by model and the hub
    // walk's printer by its VID/PID text.
    EXPECT_NE(std::wstring::npos, host.reports[0].find(L" LP-1200 $ VID_04E8&PID_0001 ] (USB / USB)"))
        << testing::PrintToString(host.reports[0]);
    CPrinterSystem::FreePrinterList(list);
}
