// The parallel-port ID and the driver installation, against fakes of device
// I/O, the service control manager and the clock (files are real).
#include <gtest/gtest.h>

#include "Fakes.h"
#include "printers/PrinterSystem.h"
#include "core/OsKind.h"
#include "tools/vhw/VhwLoader.h"

namespace {

// The cases below keep just its c_str() pointer, so the string must outlive them; at namespace
// scope it lasts for the whole run.
const std::wstring kVuzIvid = L"\\\\.\\VuziVid1";
// 44 characters with the final semicolon. Ieee1284 adds two bytes to its text, so the port answers
// with 46 bytes.
const std::string kId = "MFG:Varnelo;CMD:GDI;MDL:KT-2040;CLS:PRINTER;";

// One Windows kind and the port access expected for it: share is the share mode of the open, code
// the control code of the request and inSize the number of input bytes sent along. path is
// borrowed, so it must point to a literal or to a string that lives as long as the cases.
struct FamilyCase {
    int osKind;
    const wchar_t* path;
    DWORD share;
    DWORD code;
    DWORD inSize;
};

class LptFamily : public testing::TestWithParam<FamilyCase> {};

// The fake answers a single path and a single control code, so a kind that took the wrong branch
// would fail at the open or at the request. The recorded open and request are then compared with
// the case, which covers the share mode and the sizes that the returned ID says nothing about.
TEST_P(LptFamily, OpensThePortOfTheFamilyAndSendsItsRequest) {
    const FamilyCase& c = GetParam();
    FakeDeviceIo io;
    io.AddReplyDevice(c.path, c.code, Ieee1284(kId));
    // It is handed the address of io. Declared after io, it is destroyed before it.
    ScopedPlatform platform;
    platform.Use(&io);
    TraceRecorder trace;

    CPrinterSystem system;
    std::string id;
    DWORD length = 0;
    ASSERT_EQ(system.LPTGetDeviceID(id, length, c.osKind), 1);
    // The last character of the answer is dropped but still counted: the 44 characters give an ID
    // of 43 and a length of 44.
    EXPECT_EQ(id, kId.substr(0, kId.size() - 1));
    EXPECT_EQ(length, kId.size());
    ASSERT_EQ(io.opens.size(), 1u);
    EXPECT_EQ(io.opens[0].path, c.path);
    EXPECT_EQ(io.opens[0].access, static_cast<DWORD>(GENERIC_READ));
    EXPECT_EQ(io.opens[0].share, c.share);
    ASSERT_EQ(io.controls.size(), 1u);
    EXPECT_EQ(io.controls[0].code, c.code);
    EXPECT_EQ(io.controls[0].inSize, c.inSize);
    EXPECT_EQ(io.controls[0].outSize, 4096u);
    EXPECT_EQ(io.OpenHandles(), 0);
    EXPECT_TRUE(trace.Labels().empty());
}

// The kinds that open LPT1: let others read and write the port meanwhile; the kinds that open the
// driver's device share reading alone.
const DWORD kShareBoth = FILE_SHARE_READ | FILE_SHARE_WRITE;
// Two shapes of access are expected. NT4, 2000 and XP open the device of the VuzIvid driver and
// send no input; the other five kinds open LPT1: and send 8 bytes with a different control code.
INSTANTIATE_TEST_SUITE_P(Kinds, LptFamily,
                         testing::Values(FamilyCase{OS_WIN95, L"LPT1:", kShareBoth, 0x11, 8},
                                         FamilyCase{OS_WIN98, L"LPT1:", kShareBoth, 0x11, 8},
                                         FamilyCase{OS_WINME, L"LPT1:", kShareBoth, 0x11, 8},
                                         FamilyCase{OS_NT4, kVuzIvid.c_str(), FILE_SHARE_READ, 0x16000C, 0},
                                         FamilyCase{OS_WIN2000, kVuzIvid.c_str(), FILE_SHARE_READ, 0x16000C, 0},
                                         FamilyCase{OS_WINXP, kVuzIvid.c_str(), FILE_SHARE_READ, 0x16000C, 0},
                                         // Server 2003 and later take the 9x branch.
                                         FamilyCase{OS_WIN2003, L"LPT1:", kShareBoth, 0x11, 8},
                                         FamilyCase{OS_VISTA_AND_LATER, L"LPT1:", kShareBoth, 0x11, 8}));

// A request that succeeds with zero bytes is a quiet "no ID": result 0 and no label, unlike a
// failed request. Both outputs start with marker values, which shows that they are written on
// success and left alone here.
TEST(LptDeviceId, NoBytesMeansNoIdAndNoLabel) {
    FakeDeviceIo io;
    io.AddReplyDevice(L"LPT1:", 0x11, "");
    ScopedPlatform platform;
    platform.Use(&io);
    TraceRecorder trace;
    CPrinterSystem system;
    std::string id = "untouched";
    DWORD length = 77;
    EXPECT_EQ(system.LPTGetDeviceID(id, length, OS_WIN98), 0);
    EXPECT_EQ(id, "untouched");
    EXPECT_EQ(length, 77u);
    EXPECT_TRUE(trace.Labels().empty());
    EXPECT_EQ(io.OpenHandles(), 0);
}

// The port opens, but the request for 0x11 finds no answer, since the fake knows 0x1234. The label
// number tells this failure from an open that fails (1), and the handle must be closed on this way
// out too.
TEST(LptDeviceId, FailedRequestIsLabel3) {
    FakeDeviceIo io;
    io.AddReplyDevice(L"LPT1:", 0x1234, Ieee1284(kId));  // answers another code only
    ScopedPlatform platform;
    platform.Use(&io);
    TraceRecorder trace;
    CPrinterSystem system;
    std::string id;
    DWORD length = 0;
    EXPECT_EQ(system.LPTGetDeviceID(id, length, OS_WINME), 0);
    EXPECT_EQ(trace.Labels(), std::vector<std::wstring>{L"LPTGetDeviceID 3"});
    EXPECT_EQ(io.OpenHandles(), 0);
}

// No device is registered, so the open itself fails and no request may follow. A 9x kind is used
// on purpose: on the NT family a failed open leads to the driver installation, which adds labels
// of its own and needs the service manager.
TEST(LptDeviceId, PortThatDoesNotOpenIsLabel1) {
    FakeDeviceIo io;
    ScopedPlatform platform;
    platform.Use(&io);
    TraceRecorder trace;
    CPrinterSystem system;
    std::string id;
    DWORD length = 0;
    EXPECT_EQ(system.LPTGetDeviceID(id, length, OS_WIN95), 0);
    EXPECT_EQ(trace.Labels(), std::vector<std::wstring>{L"LPTGetDeviceID 1"});
    EXPECT_TRUE(io.controls.empty());
}

// A long answer is cut. The reply of 300 bytes holds 298 characters, yet the length stops at 255,
// and with the last counted character dropped the ID has 254. Callers cannot take the length as
// the size of what the printer sent.
TEST(LptDeviceId, ThreeHundredBytesGive254Characters) {
    FakeDeviceIo io;
    std::string reply = Ieee1284(std::string(298, 'Q'));
    // Confirms the arithmetic this test rests on: 298 characters and the two bytes added by
    // Ieee1284.
    ASSERT_EQ(reply.size(), 300u);
    io.AddReplyDevice(kVuzIvid, 0x16000C, reply);
    ScopedPlatform platform;
    platform.Use(&io);
    CPrinterSystem system;
    std::string id;
    DWORD length = 0;
    ASSERT_EQ(system.LPTGetDeviceID(id, length, OS_WINXP), 1);
    EXPECT_EQ(length, 255u);
    EXPECT_EQ(id, std::string(254, 'Q'));
}

// ---- Driver installation -------------------------------------------------------------

std::wstring SystemFolder() {
    // Zero-filled, so that a failed call gives an empty string and not random memory. The folder
    // comes back without a closing backslash, which the caller has to add.
    wchar_t system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    return system;
}

// Where the copied driver file must turn up. The path is put together from the Windows folder,
// apart from SystemFolder, which serves to check the image path of the service.
std::wstring InstalledDriver() {
    wchar_t windows[MAX_PATH] = {};
    GetWindowsDirectoryW(windows, MAX_PATH);
    return std::wstring(windows) + L"\\System32\\Drivers\\VuzIvid.sys";
}

// Runs the installation with a faked device, service manager and clock but a real file copy. The
// three fakes are declared before platform, which receives their addresses, so that they are
// destroyed after it.
struct InstallFixture : testing::Test {
    FakeDeviceIo io;
    FakeServiceManager services;
    FakeClock clock;
    ScopedPlatform platform;
    void SetUp() override {
        // The installation copies the real driver file; a driver still loaded
        // from an earlier test would keep its file from being replaced.
        ASSERT_TRUE(vhw::RemoveService(L"VuzIvid", 20000));
        // With the file gone beforehand, finding it after the installation proves that it was
        // copied. The result is ignored because on a first run there is nothing to delete.
        DeleteFileW(InstalledDriver().c_str());
        platform.Use(&io).Use(&services).Use(&clock);
    }
};

// Follows the longest successful path. The first open fails as no device exists, the service is
// not found, so it is created, opened again and started, and once it runs the device appears and a
// second open reads the ID.
TEST_F(InstallFixture, FirstCallCreatesAndStartsTheServiceThenReadsTheId) {
    // The device appears once the driver runs.
    services.runningAfter = 2;
    // The device is registered from this hook and not before the call; otherwise the first open
    // would succeed and nothing would be installed.
    services.onRunning = [this] { io.AddReplyDevice(kVuzIvid, 0x16000C, Ieee1284(kId)); };
    TraceRecorder trace;
    CPrinterSystem system;
    std::string id;
    DWORD length = 0;
    ASSERT_EQ(system.LPTGetDeviceID(id, length, OS_WINXP), 1);
    EXPECT_EQ(id, kId.substr(0, kId.size() - 1));

    // The creation parameters decide how Windows loads the driver, so they are checked one by one.
    // The image path must be the full path in the system folder, to which the file is copied.
    ASSERT_EQ(services.created.size(), 1u);
    const FakeServiceManager::Created& made = services.created[0];
    EXPECT_EQ(made.name, L"VuzIvid");
    EXPECT_EQ(made.displayName, L"VuzIvid");
    EXPECT_EQ(made.access, static_cast<DWORD>(SERVICE_ALL_ACCESS));
    EXPECT_EQ(made.type, static_cast<DWORD>(SERVICE_KERNEL_DRIVER));
    EXPECT_EQ(made.startType, 2u);
    EXPECT_EQ(made.errorControl, static_cast<DWORD>(SERVICE_ERROR_NORMAL));
    EXPECT_EQ(made.imagePath, SystemFolder() + L"\\Drivers\\VuzIvid.sys");
    EXPECT_EQ(services.starts, 1);
    // Not running at the first interrogation; then 500 ms waits until it is.
    EXPECT_EQ(clock.sleeps, (std::vector<DWORD>{500, 500, 500}));
    // Labels are not limited to failures: these two mark the way through creation and start in a
    // run that ends with result 1.
    EXPECT_EQ(trace.Labels(), (std::vector<std::wstring>{L"Install_NT_Vecp 2(OpenService) -> CreateService execute",
                                                         L"Install_NT_Vecp 2(OpenService) -> ControlService execute"}));
    EXPECT_EQ(services.openHandles, 0);
    EXPECT_EQ(io.OpenHandles(), 0);
    // The driver file was copied from the program's folder.
    EXPECT_NE(GetFileAttributesW(InstalledDriver().c_str()), INVALID_FILE_ATTRIBUTES);
    // The two opens of the device: before and after the installation.
    ASSERT_EQ(io.opens.size(), 2u);

    // The second call opens the device directly.
    TraceRecorder second;
    // A fresh recorder and a third open with no new service show that the installation is skipped
    // once the device can be opened.
    ASSERT_EQ(system.LPTGetDeviceID(id, length, OS_WINXP), 1);
    EXPECT_EQ(io.opens.size(), 3u);
    EXPECT_EQ(services.created.size(), 1u);
    EXPECT_TRUE(second.Labels().empty());
}

// A negative runningAfter means the service never reports running. The wait is bounded: ten waits
// of 500 ms, 5 seconds in all, after which the device is tried once more and the call ends with
// the label of a port that does not open.
TEST_F(InstallFixture, DriverThatNeverComesUpIsLabel1AfterTenWaits) {
    services.startWorks = false;
    services.runningAfter = -1;
    TraceRecorder trace;
    CPrinterSystem system;
    std::string id;
    DWORD length = 0;
    EXPECT_EQ(system.LPTGetDeviceID(id, length, OS_WIN2000), 0);
    // Round brackets matter here: (10, 500) is ten elements of 500, while braces would make a list
    // of the two numbers 10 and 500.
    EXPECT_EQ(clock.sleeps, std::vector<DWORD>(10, 500));
    EXPECT_EQ(trace.Count(L"Install_NT_Vecp 3(StartService)"), 1);
    EXPECT_EQ(trace.Labels().back(), L"LPTGetDeviceID 1");
    EXPECT_EQ(services.openHandles, 0);
}

TEST_F(InstallFixture, FailedStartStillWaitsForALateStart) {
    // Wine's first driver start reports a time-out and the driver comes up later.
    services.exists = true;
    // The start is reported as failed, yet the wait goes on as after a good one. runningAfter 4
    // gives five waits, just as 2 gave three above. The label number is 4 for a service that
    // already existed and 3 for one just created.
    services.startWorks = false;
    services.runningAfter = 4;
    TraceRecorder trace;
    CPrinterSystem system;
    system.Install_NT_Vecp();
    EXPECT_EQ(trace.Labels(), std::vector<std::wstring>{L"Install_NT_Vecp 4(StartService)"});
    EXPECT_EQ(clock.sleeps, std::vector<DWORD>(5, 500));
    EXPECT_TRUE(services.running);
    EXPECT_TRUE(services.created.empty());
}

// One interrogation is enough to see that the service runs. A start or a wait here would delay
// each call that reaches the installation with a working driver.
TEST_F(InstallFixture, RunningServiceIsLeftAlone) {
    services.exists = true;
    services.running = true;
    TraceRecorder trace;
    CPrinterSystem system;
    system.Install_NT_Vecp();
    EXPECT_EQ(services.starts, 0);
    EXPECT_TRUE(clock.sleeps.empty());
    EXPECT_TRUE(trace.Labels().empty());
    EXPECT_EQ(services.interrogations, 1);
    EXPECT_EQ(services.openHandles, 0);
}

// Without the service manager no later step is possible, so neither an open nor a creation of the
// service may be tried.
TEST_F(InstallFixture, NoServiceManagerIsLabel1AndNothingElse) {
    services.managerOpens = false;
    TraceRecorder trace;
    CPrinterSystem system;
    system.Install_NT_Vecp();
    EXPECT_EQ(trace.Labels(), std::vector<std::wstring>{L"Install_NT_Vecp 1(OpenSCManager)"});
    EXPECT_TRUE(services.opened.empty());
    EXPECT_TRUE(services.created.empty());
}

// The service is opened twice, before the creation and after it. The second open decides: when it
// fails too, the installation ends without a start, and the handles taken so far must be closed.
TEST_F(InstallFixture, FailedCreationEndsAfterTheReopen) {
    services.createWorks = false;
    TraceRecorder trace;
    CPrinterSystem system;
    system.Install_NT_Vecp();
    EXPECT_EQ(trace.Labels(), std::vector<std::wstring>{L"Install_NT_Vecp 2(OpenService) -> CreateService execute"});
    EXPECT_EQ(services.opened.size(), 2u);
    EXPECT_EQ(services.starts, 0);
    EXPECT_EQ(services.openHandles, 0);
}

// ---- MyCopyFile ----------------------------------------------------------------------------

struct CopyFixture : testing::Test {
    // Both names are fixed, so SetUp clears what an aborted run may have left behind before the
    // test writes its own files.
    std::wstring source, destination;
    void SetUp() override {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        source = std::wstring(temp) + L"kt204_copy_source.bin";
        destination = std::wstring(temp) + L"kt204_copy_destination.bin";
        Clean();
    }
    void TearDown() override { Clean(); }
    // The attributes are reset first because DeleteFileW refuses a read-only file. Both results
    // are ignored, since either file may be absent.
    void Clean() {
        for (const std::wstring& path : {source, destination}) {
            SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(path.c_str());
        }
    }
    // CREATE_ALWAYS empties an existing file. Call this before setting the read-only attribute, as
    // such a file cannot be opened for writing.
    static void Write(const std::wstring& path, const std::string& content) {
        HANDLE file =
            CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD written = 0;
        WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
        CloseHandle(file);
    }
    // A file that cannot be opened gives "(missing)", so a test can check for absence with the
    // same comparison. At most 256 bytes are read, enough for the short texts used here.
    static std::string Read(const std::wstring& path) {
        HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) return "(missing)";
        char buffer[256];
        DWORD got = 0;
        ReadFile(file, buffer, sizeof(buffer), &got, nullptr);
        CloseHandle(file);
        return std::string(buffer, got);
    }
};

// Two obstacles in one test: a read-only destination cannot be overwritten directly, and Windows
// copies the source's attributes along, which would leave the new file read-only again. The copy
// has to clear the attribute and set the archive bit.
TEST_F(CopyFixture, ReplacesAReadOnlyDestinationAndClearsReadOnly) {
    Write(source, "new driver");
    Write(destination, "old driver");
    SetFileAttributesW(source.c_str(), FILE_ATTRIBUTE_READONLY);
    SetFileAttributesW(destination.c_str(), FILE_ATTRIBUTE_READONLY);
    CPrinterSystem system;
    ASSERT_EQ(system.MyCopyFile(source, destination), 1);
    EXPECT_EQ(Read(destination), "new driver");
    DWORD attributes = GetFileAttributesW(destination.c_str());
    EXPECT_FALSE(attributes & FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_ARCHIVE);
}

// Windows file names ignore case, so both paths mean one file and a copy would go onto itself. The
// result is 0 as for a failure; the missing label is what tells the two apart.
TEST_F(CopyFixture, SamePathIgnoringCaseCopiesNothing) {
    Write(source, "driver");
    TraceRecorder trace;
    CPrinterSystem system;
    std::wstring upper = source;
    for (wchar_t& c : upper) c = static_cast<wchar_t>(towupper(c));
    EXPECT_EQ(system.MyCopyFile(source, upper), 0);
    EXPECT_TRUE(trace.Labels().empty());
    EXPECT_EQ(Read(source), "driver");
}

// SetUp has removed both files. The failed copy must also leave no empty destination behind.
TEST_F(CopyFixture, MissingSourceIsLabel1) {
    TraceRecorder trace;
    CPrinterSystem system;
    EXPECT_EQ(system.MyCopyFile(source, destination), 0);
    EXPECT_EQ(trace.Labels(), std::vector<std::wstring>{L"MyCopyFile 1"});
    EXPECT_EQ(Read(destination), "(missing)");
}

}  // namespace
