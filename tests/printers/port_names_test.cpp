// The USB port name search over the device-class registry (a private machine
// registry per test), the spooler's port check (a fake port list) and the
// port lookup library (the test stand-in "ZERaze.dll" and a fake loader).
#include <gtest/gtest.h>

#include "Fakes.h"
#include "printers/PrinterSystem.h"
#include "core/OsKind.h"
#include "tests/common/RegTools.h"

namespace {

// Lies under HKEY_LOCAL_MACHINE. The same class GUID closes the subkey names that the 2k variant
// searches.
const std::wstring kClassKey =
    L"SYSTEM\\CurrentControlSet\\Control\\DeviceClasses\\{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";
const std::wstring kVidPid = L"VID_04E8&PID_3260";

// One device interface under the class key.
struct Interface {
    // The defaults describe a complete, linked interface on port 1. A test switches off or changes
    // the one part it is about, so that nothing else can explain the outcome.
    std::wstring subkey;
    const wchar_t* deviceInstance = nullptr;  // 9x: "DeviceInstance"
    // Without the Control key the Linked value cannot exist either, so linkedValue counts only
    // while this is true. parameters and portValue depend on each other in the same way.
    bool control = true;
    bool linkedValue = true;
    DWORD linked = 1;
    bool parameters = true;
    bool portValue = true;
    DWORD port = 1;
};

// Lays the interface out as the search reads it: DeviceInstance in the key itself, Linked and Port
// Number two levels down, below a key named "#". A failing ASSERT leaves this function but not the
// test that called it.
void Write(const Interface& i) {
    std::wstring key = kClassKey + L"\\" + i.subkey;
    ASSERT_TRUE(reg::MakeKey(HKEY_LOCAL_MACHINE, key));
    if (i.deviceInstance) {
        ASSERT_TRUE(reg::SetText(HKEY_LOCAL_MACHINE, key, L"DeviceInstance", i.deviceInstance));
    }
    if (i.control) {
        ASSERT_TRUE(reg::MakeKey(HKEY_LOCAL_MACHINE, key + L"\\#\\Control"));
        if (i.linkedValue) {
            ASSERT_TRUE(reg::SetNumber(HKEY_LOCAL_MACHINE, key + L"\\#\\Control", L"Linked", i.linked));
        }
    }
    if (i.parameters) {
        ASSERT_TRUE(reg::MakeKey(HKEY_LOCAL_MACHINE, key + L"\\#\\Device Parameters"));
        if (i.portValue) {
            ASSERT_TRUE(reg::SetNumber(HKEY_LOCAL_MACHINE, key + L"\\#\\Device Parameters", L"Port Number", i.port));
        }
    }
}

// Builds a name such as ##?#USB#VID_04E8&PID_3260#5&1&0# followed by the class GUID. The 2k
// variant finds both the USB mark and the vendor and product numbers in this name.
std::wstring Subkey2k(const std::wstring& vidPid, const std::wstring& instance) {
    return L"##?#USB#" + vidPid + L"#" + instance + L"#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";
}

// Gives a test an empty class key and a spooler that knows USB002 but not USB001. A found
// interface therefore needs port number 2, while port 1 stands for a port that Windows no longer
// lists.
struct PortNameFixture : testing::Test {
    ScopedMachineRegistry machine;
    FakeSpoolerPorts spooler;
    ScopedPlatform platform;
    void SetUp() override {
        // Must hold before anything is written: without the private registry the keys below would
        // go to the real HKEY_LOCAL_MACHINE.
        ASSERT_TRUE(machine.Active());
        platform.Use(&spooler);
        spooler.ports = {{L"LPT1:", L"Local Port", 1}, {L"USB002", L"USB Monitor", 1}};
        // An absent class key is an error of its own, so the key has to exist for the searches to
        // reach the interfaces.
        ASSERT_TRUE(reg::MakeKey(HKEY_LOCAL_MACHINE, kClassKey));
    }
};

// Neither unusable interface may end the search or leave a label. Port number 0 names no port, 1
// becomes USB001 and fails the spooler's check, and 2 becomes USB002, the number padded to three
// digits, which passes.
TEST_F(PortNameFixture, PortNumberZeroAndUnknownPortsAreSkipped2k) {
    Interface zero{Subkey2k(kVidPid, L"5&1&0")};
    zero.port = 0;
    Interface unknown{Subkey2k(kVidPid, L"5&1&1")};
    unknown.port = 1;  // USB001: the spooler does not know it
    Interface known{Subkey2k(kVidPid, L"5&1&2")};
    known.port = 2;
    Write(zero);
    Write(unknown);
    Write(known);
    TraceRecorder trace;
    CPrinterSystem system;
    std::wstring port;
    int error = -1;
    ASSERT_EQ(system.GetMsUsbPortName2k(port, kVidPid, error), 1);
    EXPECT_EQ(port, L"USB002");
    EXPECT_EQ(error, USBPORT_ERROR_NONE);
    EXPECT_TRUE(trace.Labels().empty());
}

// Each interface breaks a single rule. The last three carry port 2, which the spooler knows, so
// the port check cannot be what rejects them; the first is linked and matching, but its USB001 is
// unknown.
TEST_F(PortNameFixture, NothingMatchingIsError4) {
    Interface unknown{Subkey2k(kVidPid, L"1")};
    unknown.port = 1;
    Interface unlinked{Subkey2k(kVidPid, L"2")};
    unlinked.linked = 0;
    unlinked.port = 2;
    Interface otherDevice{Subkey2k(L"VID_04E8&PID_9999", L"3")};
    otherDevice.port = 2;
    Interface usbFirst{L"USB#" + kVidPid + L"#4"};  // "USB" only at the start: not a USB interface
    usbFirst.port = 2;
    for (const Interface& i : {unknown, unlinked, otherDevice, usbFirst}) Write(i);
    CPrinterSystem system;
    // On failure the caller's port name has to stay as it was; the error code carries the reason.
    std::wstring port = L"unchanged";
    int error = -1;
    EXPECT_EQ(system.GetMsUsbPortName2k(port, kVidPid, error), 0);
    EXPECT_EQ(error, USBPORT_NO_MATCH);
    EXPECT_EQ(port, L"unchanged");
}

// Upper and lower case differ on both sides, in the stored name and in the text asked for, so
// folding just one of them would not be enough.
TEST_F(PortNameFixture, VidPidIsFoundIgnoringCase) {
    Interface lower{L"##?#usb#vid_04e8&pid_3260#x#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}"};
    lower.port = 2;
    Write(lower);
    CPrinterSystem system;
    std::wstring port;
    int error = 0;
    ASSERT_EQ(system.GetMsUsbPortName2k(port, L"vid_04e8&PID_3260", error), 1);
    EXPECT_EQ(port, L"USB002");
}

// name becomes part of the test's name, device is the one interface in the registry, and error and
// label2k are what the 2k variant must give for it.
struct ErrorCase {
    const char* name;
    Interface device;
    int error;
    const wchar_t* label2k;
};

// WithParamInterface is used because PortNameFixture already derives from testing::Test;
// TestWithParam would bring in a second copy of that base.
class PortNameErrors : public PortNameFixture, public testing::WithParamInterface<ErrorCase> {};

// With a single damaged interface the search ends without a match, and the error code tells what
// was wrong with it. error starts at -1 so that a code left unset would show.
TEST_P(PortNameErrors, ErrorCodeAndLabel2k) {
    Write(GetParam().device);
    TraceRecorder trace;
    CPrinterSystem system;
    std::wstring port;
    int error = -1;
    EXPECT_EQ(system.GetMsUsbPortName2k(port, kVidPid, error), 0);
    EXPECT_EQ(error, GetParam().error);
    EXPECT_EQ(trace.Labels(), std::vector<std::wstring>{GetParam().label2k});
}

// Starts from an interface that would be found, on port 2, and lets change spoil one part. The
// lambdas passed in capture nothing, which is what allows them to convert to a plain function
// pointer.
Interface Without(void (*change)(Interface&)) {
    Interface i{Subkey2k(kVidPid, L"e")};
    i.port = 2;
    change(i);
    return i;
}

// A missing Linked value gets its own label but no error code of its own: it counts as not linked
// and ends as a plain "no match". The other three damages each have a code. The last argument
// names the tests and may yield letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, PortNameErrors,
    testing::Values(ErrorCase{"NoControlKey", Without([](Interface& i) { i.control = false; }), USBPORT_NO_CONTROL_KEY,
                              L"GetMsUsbPortName2k 2"},
                    ErrorCase{"NoLinkedValue", Without([](Interface& i) { i.linkedValue = false; }), USBPORT_NO_MATCH,
                              L"GetMsUsbPortName2k 1"},
                    ErrorCase{"NoDeviceParameters", Without([](Interface& i) { i.parameters = false; }),
                              USBPORT_NO_PARAMETERS_KEY, L"GetMsUsbPortName2k 4"},
                    ErrorCase{"NoPortNumber", Without([](Interface& i) { i.portValue = false; }),
                              USBPORT_NO_PORT_NUMBER, L"GetMsUsbPortName2k 3"}),
    [](const testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

// Written without PortNameFixture, whose SetUp creates the class key. Both variants give the same
// error code, and the labels, 5 and 7, tell which one ran.
TEST(PortNameClassKey, MissingClassKeyIsError5) {
    ScopedMachineRegistry machine;
    ASSERT_TRUE(machine.Active());
    TraceRecorder trace;
    CPrinterSystem system;
    std::wstring port;
    int error = 0;
    EXPECT_EQ(system.GetMsUsbPortName2k(port, kVidPid, error), 0);
    EXPECT_EQ(error, USBPORT_NO_CLASS_KEY);
    EXPECT_EQ(system.GetMsUsbPortName9x(port, kVidPid, error), 0);
    EXPECT_EQ(error, USBPORT_NO_CLASS_KEY);
    EXPECT_EQ(trace.Labels(), (std::vector<std::wstring>{L"GetMsUsbPortName2k 5", L"GetMsUsbPortName9x 7"}));
}

// ---- Windows 9x variant ------------------------------------------------------------------

TEST_F(PortNameFixture, NinetyXSearchesTheDeviceInstance) {
    // The variant goes by the DeviceInstance value, so plain numbers do as subkey names. An entry
    // without that value, one of another bus with the right numbers and one on port 0 are passed
    // over. The skipped entries leave one label, yet the search goes on and succeeds.
    Interface noInstance{L"0001"};
    Interface notUsb{L"0002", L"LPTENUM\\VID_04E8&PID_3260\\1"};
    notUsb.port = 2;
    Interface zero{L"0003", L"USB\\VID_04E8&PID_3260\\0"};
    zero.port = 0;
    Interface match{L"0004", L"USB\\vid_04e8&pid_3260\\7"};
    match.port = 2;
    for (const Interface& i : {noInstance, notUsb, zero, match}) Write(i);
    TraceRecorder trace;
    CPrinterSystem system;
    std::wstring port;
    int error = -1;
    ASSERT_EQ(system.GetMsUsbPortName9x(port, kVidPid, error), 1);
    EXPECT_EQ(port, L"USB002");
    EXPECT_EQ(trace.Labels(), std::vector<std::wstring>{L"GetMsUsbPortName9x 1"});
}

TEST_F(PortNameFixture, NinetyXErrorLabels) {
    // The same four damages as for the 2k variant give the same error codes; the label numbers are
    // two higher, for example 4 instead of 2 for the missing Control key.
    struct Case {
        void (*change)(Interface&);
        int error;
        const wchar_t* label;
    } cases[] = {
        {[](Interface& i) { i.control = false; }, USBPORT_NO_CONTROL_KEY, L"GetMsUsbPortName9x 4"},
        {[](Interface& i) { i.linkedValue = false; }, USBPORT_NO_MATCH, L"GetMsUsbPortName9x 3"},
        {[](Interface& i) { i.parameters = false; }, USBPORT_NO_PARAMETERS_KEY, L"GetMsUsbPortName9x 6"},
        {[](Interface& i) { i.portValue = false; }, USBPORT_NO_PORT_NUMBER, L"GetMsUsbPortName9x 5"},
    };
    for (const Case& c : cases) {
        // Removes the interface of the previous case, which would otherwise be searched as well
        // and add its own label. Write makes the class key anew.
        regtools::DeleteTree(HKEY_LOCAL_MACHINE, kClassKey.c_str());
        Interface device{L"0001", L"USB\\VID_04E8&PID_3260\\1"};
        device.port = 2;
        c.change(device);
        Write(device);
        TraceRecorder trace;
        CPrinterSystem system;
        std::wstring port;
        int error = -1;
        EXPECT_EQ(system.GetMsUsbPortName9x(port, kVidPid, error), 0) << c.error;
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(trace.Labels(), std::vector<std::wstring>{c.label});
    }
}

// The family decides the variant: the 2k variant looks at the subkey name,
// the 9x variant at the device instance.
TEST_F(PortNameFixture, FamilyPicksTheVariant) {
    // Each interface can be seen by one variant only: this one has no DeviceInstance value, and
    // the subkey name of the next one says nothing about USB. Their product numbers differ, so the
    // result shows which variant ran.
    Interface nameOnly{Subkey2k(kVidPid, L"n")};
    nameOnly.port = 2;
    Interface instanceOnly{L"0009", L"USB\\VID_04E8&PID_7777\\1"};
    instanceOnly.port = 2;
    Write(nameOnly);
    Write(instanceOnly);
    // NT4, 2000 and XP use the 2k variant. Vista and later go with 98 and ME to the 9x variant, so
    // a kind must not be sorted by its age alone.
    struct Case {
        int osKind;
        const wchar_t* vidPid;
        int result;
    } cases[] = {{OS_WINXP, kVidPid.c_str(), 1},      {OS_WINXP, L"VID_04E8&PID_7777", 0},
                 {OS_WIN2000, kVidPid.c_str(), 1},    {OS_NT4, kVidPid.c_str(), 1},
                 {OS_WIN98, L"VID_04E8&PID_7777", 1}, {OS_WIN98, kVidPid.c_str(), 0},
                 {OS_WINME, L"VID_04E8&PID_7777", 1}, {OS_VISTA_AND_LATER, L"VID_04E8&PID_7777", 1}};
    for (const Case& c : cases) {
        CPrinterSystem system;
        std::wstring port = L"before";
        EXPECT_EQ(system.GetMsUsbPortName(c.vidPid, port, L"", c.osKind), c.result) << c.osKind << " " << c.vidPid;
        EXPECT_EQ(port, c.result ? L"USB002" : L"before");
    }
}

// ---- VerifyPort ------------------------------------------------------------------------------

TEST(VerifyPort, NamesCompareIgnoringCase) {
    FakeSpoolerPorts spooler;
    spooler.ports = {{L"LPT1:", L"", 1}, {L"USB001", L"", 1}};
    ScopedPlatform platform;
    platform.Use(&spooler);
    CPrinterSystem system;
    EXPECT_EQ(system.VerifyPort(L"usb001"), 1);
    EXPECT_EQ(system.VerifyPort(L"LPT1:"), 1);
    EXPECT_EQ(system.VerifyPort(L"USB002"), 0);
    // Names are compared whole: without the colon this is a different port, not a shorter
    // spelling.
    EXPECT_EQ(system.VerifyPort(L"LPT1"), 0);
}

// Two ways to get result 0. An empty port list is a normal answer and stays quiet; a failing
// enumeration leaves a label.
TEST(VerifyPort, FailuresAreLabelled) {
    FakeSpoolerPorts spooler;
    ScopedPlatform platform;
    platform.Use(&spooler);
    CPrinterSystem system;
    {
        TraceRecorder trace;
        EXPECT_EQ(system.VerifyPort(L"LPT1:"), 0);  // nothing to enumerate: size 0
        EXPECT_TRUE(trace.Labels().empty());
    }
    // A port has to be listed first, so that the call gets past the size-0 case and meets the
    // failing enumeration.
    spooler.ports = {{L"LPT1:", L"", 1}};
    spooler.enumerationFails = true;
    TraceRecorder trace;
    EXPECT_EQ(system.VerifyPort(L"LPT1:"), 0);
    EXPECT_EQ(trace.Labels(), std::vector<std::wstring>{L"VerifyPort 1"});
}

// ---- Port lookup library ----------------------------------------------------------------------

const wchar_t kZerazeKey[] = L"Software\\KT204Test\\ZERaze";

struct ZerazeFixture : testing::Test {
    std::wstring beside = TestFolder() + L"ZERaze.dll";
    void SetUp() override {
        regtools::DeleteTree(HKEY_CURRENT_USER, kZerazeKey);
        DeleteFileW(beside.c_str());
    }
    void TearDown() override {
        // Windows does not delete a library that is still loaded, so this works just because the
        // lookup has released it by now.
        DeleteFileW(beside.c_str());
        regtools::DeleteTree(HKEY_CURRENT_USER, kZerazeKey);
    }
};

TEST_F(ZerazeFixture, MissingLibraryGivesZero) {
    // Makes sure that SetUp really removed the library; a leftover copy would answer the call.
    ASSERT_EQ(GetFileAttributesW(beside.c_str()), INVALID_FILE_ATTRIBUTES);
    CPrinterSystem system;
    std::wstring port = L"unchanged";
    EXPECT_EQ(system.GetUtilDevicePort(L"KT-2040", L"Varnelo", kVidPid, port), 0);
    EXPECT_EQ(port, L"unchanged");
    // SetUp deleted the key, so this is the number read for a missing value: nothing has counted a
    // call.
    EXPECT_EQ(regtools::GetNumber(HKEY_CURRENT_USER, kZerazeKey, L"Calls"), 0xFFFFFFFFu);
}

TEST_F(ZerazeFixture, LibraryGetsModelManufacturerAndVidPid) {
    ASSERT_TRUE(CopyFileW((TestFolder() + L"testlibs\\ZERaze.dll").c_str(), beside.c_str(), FALSE));
    ASSERT_TRUE(regtools::SetString(HKEY_CURRENT_USER, kZerazeKey, L"Port", L"USB003"));
    CPrinterSystem system;
    std::wstring port;
    ASSERT_EQ(system.GetUtilDevicePort(L"KT-2040", L"Varnelo", kVidPid, port), 1);
    EXPECT_EQ(port, L"USB003");
    EXPECT_EQ(regtools::GetString(HKEY_CURRENT_USER, kZerazeKey, L"Model"), L"KT-2040");
    EXPECT_EQ(regtools::GetString(HKEY_CURRENT_USER, kZerazeKey, L"Manufacturer"), L"Varnelo");
    EXPECT_EQ(regtools::GetString(HKEY_CURRENT_USER, kZerazeKey, L"VidPid"), kVidPid);
    EXPECT_EQ(regtools::GetNumber(HKEY_CURRENT_USER, kZerazeKey, L"Calls"), 1u);

    // A zero answer gives result 0 and leaves the port name alone.
    ASSERT_TRUE(regtools::SetNumber(HKEY_CURRENT_USER, kZerazeKey, L"Result", 0));
    port = L"unchanged";
    EXPECT_EQ(system.GetUtilDevicePort(L"KT-2040", L"Varnelo", kVidPid, port), 0);
    EXPECT_EQ(port, L"unchanged");
    // The count went from 1 to 2, so the second answer came from the library and not from a
    // remembered result.
    EXPECT_EQ(regtools::GetNumber(HKEY_CURRENT_USER, kZerazeKey, L"Calls"), 2u);
}

// Differs from a missing library, which gives 0 and leaves the name alone. Here the result is 1
// and the old USB009 is cleared, so a caller must also check that the name is not empty. The
// library has to be released on this path too.
TEST(UtilDevicePort, LibraryWithoutTheExportGivesAnEmptyPortAndOne) {
    FakeModuleLoader modules;
    modules.AddLibrary(L"ZERaze.dll", {});
    ScopedPlatform platform;
    platform.Use(&modules);
    CPrinterSystem system;
    std::wstring port = L"USB009";
    EXPECT_EQ(system.GetUtilDevicePort(L"m", L"f", L"v", port), 1);
    EXPECT_TRUE(port.empty());
    EXPECT_EQ(modules.loaded, 0);
}

}  // namespace
