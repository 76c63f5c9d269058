// Spooler control and removal against an in-memory spooler, service manager
// and clock.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <new>

#include "AllocationLimit.h"
#include "FakeSpooler.h"
#include "Fakes.h"
#include "base/Resources.h"
#include "core/OsKind.h"
#include "lang/resource.h"
#include "printers/PrinterSystem.h"
#include "tests/common/RegTools.h"

namespace {

// A spooler service that takes a number of status readings to change state,
// with a wait hint and a checkpoint that may or may not advance.
class FakeSpoolerService : public IServiceManager {
public:
    // The tests set these fields directly, before an operation or between two, to choose what the
    // service reports and what it refuses.
    DWORD state = SERVICE_RUNNING;
    DWORD waitHint = 5000;
    // With 2, the first two readings still show the pending state and the third shows the final
    // one.
    int readingsUntilDone = 2;  // readings in the pending state before it finishes; -1 never
    bool checkpointAdvances = false;
    bool refuseControl = false, refuseStart = false, refuseManager = false;
    int queries = 0, stops = 0, starts = 0;
    // Goes up for each handle handed out and down for each close, so 0 at the end of a test means
    // that every opened handle was closed.
    int openHandles = 0;  // opened and not yet closed

    // The handles are plain marker numbers, 1 for the manager and 2 for the service. They are not
    // null, which is what callers test, and no fake method looks behind them.
    SC_HANDLE OpenManager(DWORD) override { return Opened(refuseManager ? nullptr : reinterpret_cast<SC_HANDLE>(1)); }
    SC_HANDLE Open(SC_HANDLE, const wchar_t* name, DWORD) override {
        // Any name but "Spooler" fails to open, so code that asked for another service would show
        // up as a failure.
        return Opened(std::wstring(name) == L"Spooler" ? reinterpret_cast<SC_HANDLE>(2) : nullptr);
    }
    SC_HANDLE Create(SC_HANDLE, const wchar_t*, const wchar_t*, DWORD, DWORD, DWORD, DWORD, const wchar_t*) override {
        return nullptr;
    }
    BOOL Control(SC_HANDLE, DWORD control, SERVICE_STATUS* status) override {
        // A refusal returns before anything is counted or changed, so the state stays as the test
        // set it.
        if (refuseControl || control != SERVICE_CONTROL_STOP) return FALSE;
        ++stops;
        // The stop is accepted but not finished: the service goes to the pending state, and later
        // calls of Query bring it to the end.
        Begin(SERVICE_STOP_PENDING, SERVICE_STOPPED);
        Fill(status);
        return TRUE;
    }
    BOOL Start(SC_HANDLE) override {
        if (refuseStart) return FALSE;
        ++starts;
        // As with a stop, success means accepted. The caller has to go on querying until the
        // service is running.
        Begin(SERVICE_START_PENDING, SERVICE_RUNNING);
        return TRUE;
    }
    void Close(SC_HANDLE) override { --openHandles; }
    BOOL Query(SC_HANDLE, SERVICE_STATUS* status) override {
        ++queries;
        // Time in this fake is counted in readings, not in milliseconds. The test for remaining >=
        // 0 keeps a service that was given -1 in its pending state for good.
        if ((state == SERVICE_STOP_PENDING || state == SERVICE_START_PENDING) && remaining >= 0) {
            // The state changes on the reading after the count has reached 0, so a count of 0
            // finishes on the first one.
            if (remaining == 0)
                state = target;
            else
                --remaining;
        }
        // Moves with every reading when switched on. Otherwise it keeps the 1 set by Begin, which
        // a waiting caller sees as no progress.
        if (checkpointAdvances) ++checkpoint;
        Fill(status);
        return TRUE;
    }

private:
    SC_HANDLE Opened(SC_HANDLE handle) {
        // A null handle is a failed opening and is not counted, as there is nothing to close.
        if (handle) ++openHandles;
        return handle;
    }
    // Shared by stop and start. The number of readings is copied when the change begins, so
    // changing readingsUntilDone later affects the next change and not the current one.
    void Begin(DWORD pending, DWORD done) {
        state = pending;
        target = done;
        remaining = readingsUntilDone;
        checkpoint = 1;
    }
    void Fill(SERVICE_STATUS* status) {
        *status = {};
        // The status was cleared just before, so the fields not set here read as zero.
        status->dwCurrentState = state;
        status->dwWaitHint = waitHint;
        status->dwCheckPoint = checkpoint;
    }
    DWORD target = SERVICE_RUNNING;
    int remaining = 0;
    DWORD checkpoint = 0;
};

bool FileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool PlantFile(const std::wstring& path) {
    // An existing file is emptied and written again, so the result is the same whether or not an
    // earlier run left one.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    BOOL ok = WriteFile(file, "driver", 6, &written, nullptr);
    CloseHandle(file);
    // The handle is closed before the result is given, so a file that was planted can be deleted
    // at once.
    return ok && written == 6;
}

// A folder of its own for the files a test plants; removed with them.
class ScratchFolder {
public:
    explicit ScratchFolder(const wchar_t* name) {
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        // GetTempPathW ends its result with a backslash, so the name follows directly.
        m_path = std::wstring(temp) + name;
        CreateDirectoryW(m_path.c_str(), nullptr);
    }
    ~ScratchFolder() {
        // The files go first because RemoveDirectoryW removes nothing but an empty folder.
        // Deleting a file that the test has already seen removed just fails and is ignored.
        for (const std::wstring& file : m_files) DeleteFileW(file.c_str());
        RemoveDirectoryW(m_path.c_str());
    }
    // The path of a file in the folder, planted unless told otherwise.
    std::wstring File(const wchar_t* name, bool plant = true) {
        std::wstring path = m_path + L"\\" + name;
        // The path is noted even when the file is not planted, so anything that appears there
        // later is cleaned up too.
        m_files.push_back(path);
        if (plant) PlantFile(path);
        return path;
    }

private:
    std::wstring m_path;
    std::vector<std::wstring> m_files;
};

// With an empty name this is the key that holds all printers, and a name with a backslash reaches
// a level deeper. The fallback test below rests on both.
std::wstring PrinterKey(const std::wstring& name) {
    return L"SYSTEM\\CurrentControlset\\control\\print\\printers\\" + name;
}

class Spooling : public testing::Test {
protected:
    // ScopedPlatform receives the addresses of the three fakes. Members are destroyed in reverse
    // order of declaration, so ps and platform go before the fakes they work with; keep the fakes
    // declared above them.
    void SetUp() override { platform.Use(&spooler).Use(&service).Use(&clock); }
    FakeSpooler spooler;
    FakeSpoolerService service;
    FakeClock clock;
    ScopedPlatform platform;
    TraceRecorder trace;
    CPrinterSystem ps;
};

}  // namespace

TEST(SpoolerWait, PauseIsATenthOfTheHintWithinBounds) {
    // A tenth of 200 is 20 and a tenth of 5000 is 500, and both are raised to the lower bound of
    // 1000 ms. 30000 gives 3000 unchanged, and 200000 gives 20000, which is cut to 10000.
    EXPECT_EQ(1000, CPrinterSystem::ServiceWaitPause(200));
    EXPECT_EQ(1000, CPrinterSystem::ServiceWaitPause(5000));
    EXPECT_EQ(3000, CPrinterSystem::ServiceWaitPause(30000));
    EXPECT_EQ(10000, CPrinterSystem::ServiceWaitPause(200000));
}

TEST_F(Spooling, AlreadyStoppedOrRunningAnswersAtOnce) {
    service.state = SERVICE_STOPPED;
    EXPECT_EQ(1, ps.SpoolerStop());
    EXPECT_EQ(0, service.stops);
    service.state = SERVICE_RUNNING;
    EXPECT_EQ(1, ps.SpoolerStart());
    EXPECT_EQ(0, service.starts);
    // No pause at all, since there is no change of state to wait for. The handles opened to find
    // this out must still be closed.
    EXPECT_TRUE(clock.sleeps.empty());
    EXPECT_EQ(0, service.openHandles);
}

TEST_F(Spooling, WaitHintsAreHonoured) {
    struct {
        DWORD hint;
        // The pause that every sleep of the case must have. 5000 falls on the lower bound and
        // 200000 on the upper one.
        DWORD pause;
    } cases[] = {{5000, 1000}, {200000, 10000}};
    for (const auto& c : cases) {
        // Each pass leaves the service stopped, and a stop of a stopped service returns without
        // sleeping, so the state is set back for the next case.
        service.state = SERVICE_RUNNING;
        service.waitHint = c.hint;
        service.readingsUntilDone = 2;
        clock.sleeps.clear();
        EXPECT_EQ(1, ps.SpoolerStop()) << c.hint;
        // Without this check the loop below would pass on an empty list of sleeps.
        ASSERT_FALSE(clock.sleeps.empty());
        for (DWORD s : clock.sleeps) EXPECT_EQ(c.pause, s) << c.hint;
        EXPECT_EQ(DWORD(SERVICE_STOPPED), service.state);
    }
}

TEST_F(Spooling, AStopThatOutlastsItsWaitHintFails) {
    service.state = SERVICE_RUNNING;
    service.waitHint = 5000;
    service.readingsUntilDone = -1;  // never stops, checkpoint stands still
    EXPECT_EQ(0, ps.SpoolerStop());
    // The number in a label tells where the operation gave up; here it is the wait that ran out.
    EXPECT_EQ(1, trace.Count(L"SpoolerStop 4"));
    // A checkpoint that keeps moving keeps the wait going until it finishes.
    service.state = SERVICE_RUNNING;
    // Twelve pending readings with pauses of 1000 ms last well beyond the 5000 ms hint. The stop
    // can succeed only because each reading shows a new checkpoint.
    service.readingsUntilDone = 12;
    service.checkpointAdvances = true;
    EXPECT_EQ(1, ps.SpoolerStop());
    EXPECT_EQ(0, service.openHandles);
}

TEST_F(Spooling, StartAndStopFailures) {
    service.refuseManager = true;
    EXPECT_EQ(0, ps.SpoolerStop());
    EXPECT_EQ(0, ps.SpoolerStart());
    EXPECT_EQ(0, ps.IsSpoolerRunning());
    // Each point of failure has its own label: 1 for the manager and, further down, 3 for the
    // refused stop request and 2 for the refused start.
    EXPECT_EQ(1, trace.Count(L"SpoolerStop 1"));
    EXPECT_EQ(1, trace.Count(L"SpoolerStart 1"));
    service.refuseManager = false;
    service.refuseControl = true;
    EXPECT_EQ(0, ps.SpoolerStop());
    EXPECT_EQ(1, trace.Count(L"SpoolerStop 3"));
    // A running service would let SpoolerStart return success at once, so the state has to be
    // stopped for the refusal to be reached.
    service.state = SERVICE_STOPPED;
    service.refuseStart = true;
    EXPECT_EQ(0, ps.SpoolerStart());
    EXPECT_EQ(1, trace.Count(L"SpoolerStart 2"));
    EXPECT_EQ(0, service.openHandles) << "every way out closes the service and its manager";
}

TEST_F(Spooling, RestartStopsThenStarts) {
    service.state = SERVICE_RUNNING;
    EXPECT_EQ(1, ps.RestartSpooler());
    EXPECT_EQ(1, service.stops);
    EXPECT_EQ(1, service.starts);
    EXPECT_EQ(1, ps.IsSpoolerRunning());
    // The service is running again at this point, so the second restart fails at its stop. The
    // count of starts staying at 1 shows that it went no further.
    service.refuseControl = true;
    EXPECT_EQ(0, ps.RestartSpooler()) << "no start after a failed stop";
    EXPECT_EQ(1, service.starts);
    EXPECT_EQ(0, service.openHandles);
}

TEST_F(Spooling, APrinterTheSpoolerDoesNotDeleteLosesItsWholeKeyAndReturnsZero) {
    ScopedMachineRegistry machine;
    // Everything below writes and deletes keys under HKEY_LOCAL_MACHINE, so the test must not go
    // on unless the scoped registry is in effect.
    ASSERT_TRUE(machine.Active());
    // A second printer beside the one deleted. Its key has to survive each case, which would
    // reveal a deletion that reached too high.
    ASSERT_TRUE(reg::SetText(HKEY_LOCAL_MACHINE, PrinterKey(L"Neighbour") + L"\\PrinterDriverData", L"Model", L"N"));
    // Zero is returned in both refused cases although the key is gone: the result tells what the
    // spooler did, not what the fallback removed.
    struct {
        bool refuseOpen, refuseDelete;
        int result;
        const wchar_t* label;
        bool keyGone;
    } cases[] = {
        {true, false, 0, L"KTDeletePrinter 2", true},
        {false, true, 0, L"KTDeletePrinter 1", true},
        {false, false, 1, nullptr, false},  // the spooler's own deletion: its key is the spooler's business
    };
    for (const auto& c : cases) {
        // A recorder for each case, so the comparison below sees the labels of that case alone.
        TraceRecorder labels;
        // A printer's key always has subkeys.
        ASSERT_TRUE(reg::SetText(HKEY_LOCAL_MACHINE, PrinterKey(L"Stuck") + L"\\PrinterDriverData", L"Model", L"X"));
        // A key two levels down, because RegDeleteKey refuses a key that still has subkeys and the
        // fallback has to remove the whole tree.
        ASSERT_TRUE(reg::SetText(HKEY_LOCAL_MACHINE, PrinterKey(L"Stuck") + L"\\DsSpooler\\Deeper", L"A", L"B"));
        ASSERT_TRUE(reg::SetText(HKEY_LOCAL_MACHINE, PrinterKey(L"Stuck"), L"Name", L"Stuck"));
        spooler.printers = {{L"Stuck", L"D", L"LPT1:"}};
        spooler.printers[0].refuseOpen = c.refuseOpen;
        spooler.printers[0].refuseDelete = c.refuseDelete;
        EXPECT_EQ(c.result, ps.KTDeletePrinter(L"Stuck")) << c.refuseOpen << c.refuseDelete;
        EXPECT_EQ(0u, spooler.OpenPrinters()) << c.refuseOpen << c.refuseDelete;
        if (c.label) {
            // The whole list is compared, so an extra label fails the test as much as a missing
            // one.
            EXPECT_EQ(std::vector<std::wstring>{c.label}, labels.Labels());
        }
        EXPECT_EQ(c.keyGone, !reg::Exists(HKEY_LOCAL_MACHINE, PrinterKey(L"Stuck"))) << c.refuseOpen << c.refuseDelete;
        EXPECT_TRUE(reg::Exists(HKEY_LOCAL_MACHINE, PrinterKey(L"Neighbour") + L"\\PrinterDriverData"));
        // The last case leaves the key behind, since the fake spooler took the deletion. It is
        // removed here so that it does not outlive its case.
        regtools::DeleteTree(HKEY_LOCAL_MACHINE, PrinterKey(L"Stuck").c_str());
    }
}

TEST_F(Spooling, TheRegistryFallbackTakesOnlyAPrinterNamedByOneKeyName) {
    ScopedMachineRegistry machine;
    ASSERT_TRUE(machine.Active());
    ASSERT_TRUE(reg::SetText(HKEY_LOCAL_MACHINE, PrinterKey(L"Neighbour") + L"\\PrinterDriverData", L"Model", L"N"));
    // B lies under A as a key of its own, so a printer name joined to the path without a check
    // could reach it.
    ASSERT_TRUE(reg::SetText(HKEY_LOCAL_MACHINE, PrinterKey(L"A") + L"\\B\\PrinterDriverData", L"Model", L"X"));
    // The empty name would address the key of all printers, A\B the key below A, and the last one
    // is the form of a network printer. None is the name of a single key, so nothing may be
    // removed.
    for (const wchar_t* name : {L"", L"A\\B", L"\\\\server\\A"}) {
        EXPECT_EQ(0, ps.KTDeletePrinter(name)) << name;
        EXPECT_TRUE(reg::Exists(HKEY_LOCAL_MACHINE, PrinterKey(L"A") + L"\\B\\PrinterDriverData")) << name;
        EXPECT_TRUE(reg::Exists(HKEY_LOCAL_MACHINE, PrinterKey(L"Neighbour") + L"\\PrinterDriverData")) << name;
    }
}

TEST_F(Spooling, DeleteAllPrinterDeletesEveryPrinterOfTheDriverEvenPastTheSpooler) {
    ScopedMachineRegistry machine;
    ASSERT_TRUE(machine.Active());
    // A and C belong to the driver, B has another one, and D differs from it in letter case alone,
    // which must be enough to leave it.
    spooler.printers = {{L"A", L"Laser", L"LPT1:"},
                        {L"B", L"Other", L"LPT1:"},
                        {L"C", L"Laser", L"USB001"},
                        {L"D", L"laser", L"USB002"}};
    spooler.printers[0].refuseOpen = true;  // only its key can go
    for (const wchar_t* name : {L"A", L"B", L"C", L"D"})
        ASSERT_TRUE(reg::SetText(HKEY_LOCAL_MACHINE, PrinterKey(name) + L"\\PrinterDriverData", L"Model", name));
    // Success although the spooler refused to open A: for that printer, removing its key is what
    // counts.
    EXPECT_EQ(1, ps.DeleteAllPrinter(L"Laser"));
    // A is still in the spooler's list because it could not be opened. C has left the list.
    ASSERT_EQ(3u, spooler.printers.size());
    EXPECT_EQ(L"A", spooler.printers[0].name);
    EXPECT_EQ(L"B", spooler.printers[1].name);
    EXPECT_EQ(L"D", spooler.printers[2].name) << "only exact driver names";
    // A lost its key through the fallback. C keeps its key, because the spooler deleted that
    // printer and the fake does not touch the registry.
    EXPECT_FALSE(reg::Exists(HKEY_LOCAL_MACHINE, PrinterKey(L"A")));
    for (const wchar_t* name : {L"B", L"C", L"D"})
        EXPECT_TRUE(reg::Exists(HKEY_LOCAL_MACHINE, PrinterKey(name) + L"\\PrinterDriverData")) << name;

    // Without a list of printers the operation cannot know what belongs to the driver, so it fails
    // and removes nothing.
    spooler.enumFails = true;
    EXPECT_EQ(0, ps.DeleteAllPrinter(L"Other"));
    EXPECT_EQ(1, trace.Count(L"DeleteAllPrinter 1"));
    EXPECT_EQ(3u, spooler.printers.size());
}

TEST_F(Spooling, DriverRegistryKeysGoWithEverythingBelowThem) {
    ScopedMachineRegistry machine;
    ASSERT_TRUE(machine.Active());
    // Drivers are registered separately for each environment and driver version, so one name may
    // stand under any of these three keys.
    const wchar_t* const parents[] = {
        L"SYSTEM\\CurrentControlset\\control\\print\\environments\\windows 4.0\\drivers",
        L"SYSTEM\\CurrentControlset\\control\\print\\environments\\windows NT X86\\drivers\\version-2",
        L"SYSTEM\\CurrentControlset\\control\\print\\environments\\windows NT X86\\drivers\\version-3",
    };
    // The driver under the first and the last key only: the missing one is passed over.
    for (int i : {0, 2}) {
        std::wstring key = std::wstring(parents[i]) + L"\\Laser";
        ASSERT_TRUE(reg::SetText(HKEY_LOCAL_MACHINE, key, L"Data File", L"LASER.PPD"));
        // Two levels of subkeys below the driver, so deleting an entry without its subtree would
        // not be enough.
        ASSERT_TRUE(reg::SetText(HKEY_LOCAL_MACHINE, key + L"\\Settings\\Deeper", L"A", L"B"));
    }
    for (const wchar_t* parent : parents)
        ASSERT_TRUE(reg::SetText(HKEY_LOCAL_MACHINE, std::wstring(parent) + L"\\Other\\Settings", L"A", L"B"));

    // Joined to a parent path, an empty name would mean the parent itself, and with it every
    // driver below.
    ps.DeleteDriverRegistryKeys(L"");
    EXPECT_TRUE(reg::Exists(HKEY_LOCAL_MACHINE, std::wstring(parents[0]) + L"\\Laser")) << "no name, no key";
    ps.DeleteDriverRegistryKeys(L"Laser");
    for (const wchar_t* parent : parents) {
        EXPECT_FALSE(reg::Exists(HKEY_LOCAL_MACHINE, std::wstring(parent) + L"\\Laser")) << parent;
        // The other driver stands under all three parents, including the one that lacked Laser,
        // and must remain in each of them.
        EXPECT_TRUE(reg::Exists(HKEY_LOCAL_MACHINE, std::wstring(parent) + L"\\Other\\Settings")) << parent;
    }
}

TEST_F(Spooling, DeleteDriverRemovesItsPrintersFirst) {
    spooler.printers = {{L"A", L"Laser", L"LPT1:"},
                        {L"B", L"Other", L"LPT1:"},
                        {L"C", L"Laser", L"USB001"},
                        {L"D", L"laser", L"USB002"}};
    spooler.drivers = {{L"Laser", L"C:\\x\\LASER.PPD"}, {L"Other", L"C:\\x\\O.PPD"}};
    service.state = SERVICE_RUNNING;
    EXPECT_EQ(1, ps.KTDeleteDriver(L"Laser", OS_WINXP));
    ASSERT_EQ(2u, spooler.printers.size()) << "only exact driver names";
    EXPECT_EQ(L"B", spooler.printers[0].name);
    EXPECT_EQ(L"D", spooler.printers[1].name);
    ASSERT_EQ(1u, spooler.drivers.size());
    // Printers went before the driver, and the spooler was restarted (NT).
    std::vector<std::wstring> order;
    // Calls of other kinds are recorded too, so just those starting with "delete" are taken; rfind
    // with position 0 tests for a prefix. The order counts because a spooler refuses to delete a
    // driver that a printer still uses.
    for (const auto& call : spooler.calls)
        if (call.rfind(L"delete", 0) == 0) order.push_back(call);
    EXPECT_EQ((std::vector<std::wstring>{L"delete printer A", L"delete printer C", L"delete driver ex 4 1 Laser"}),
              order);
    // One stop for the whole operation, however many printers were removed.
    EXPECT_EQ(1, service.stops);
}

TEST_F(Spooling, DeleteDriverFailsWhenTheSpoolerDoesNotRestart) {
    spooler.drivers = {{L"Laser", L"C:\\x\\LASER.PPD"}};
    service.refuseControl = true;
    EXPECT_EQ(0, ps.KTDeleteDriver(L"Laser", OS_WIN2000));
    // The restart comes before the deletion, so a restart that fails leaves the driver installed.
    EXPECT_EQ(1u, spooler.drivers.size());
    // Outside the NT family no restart is needed.
    EXPECT_EQ(1, ps.KTDeleteDriver(L"Laser", OS_VISTA_AND_LATER));
    // The service still refuses to stop, so this success shows that no restart was tried on the
    // way.
    EXPECT_TRUE(spooler.drivers.empty());
}

TEST_F(Spooling, NineXDriverDeletionDeletesTheDependentFiles) {
    wchar_t system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    // The driver lists its files by bare name, and they are expected in the system folder. That is
    // why this test plants files there and not in a folder of its own.
    const std::wstring folder = std::wstring(system) + L"\\";
    const std::vector<std::wstring> listed = {L"KT204T9XUI.DLL", L"KT204T9XRES.DLL"};
    // Has the same prefix as the listed files, so deleting by a name pattern instead of the
    // driver's list would take it as well.
    const std::wstring unlisted = folder + L"KT204T9XKEEP.DLL";
    for (const std::wstring& name : listed) ASSERT_TRUE(PlantFile(folder + name)) << name;
    ASSERT_TRUE(PlantFile(unlisted));
    // The extended deletion call is reported as absent, so the plain one has to be used and the
    // files have to be removed separately.
    spooler.hasDeleteEx = false;
    spooler.drivers = {{L"Laser", L"LASER.PPD", 0, listed}};
    EXPECT_EQ(1, ps.KTDeleteDriver(L"Laser", OS_WIN98));
    EXPECT_TRUE(spooler.drivers.empty());
    for (const std::wstring& name : listed) EXPECT_FALSE(FileExists(folder + name)) << name;
    EXPECT_TRUE(FileExists(unlisted)) << "a file the driver does not list";
    // The driver is no longer in the spooler, so a repeated deletion is a failure and not a quiet
    // success.
    EXPECT_EQ(0, ps.KTDeleteDriver(L"Laser", OS_WIN98)) << "a driver that is gone";
    // Normally these files are already gone; the calls clear the system folder when an expectation
    // above has failed.
    for (const std::wstring& name : listed) DeleteFileW((folder + name).c_str());
    DeleteFileW(unlisted.c_str());
}

TEST_F(Spooling, ASpoolerRefusingTheDeleteFilesFlagStillLosesTheDriversOwnFiles) {
    ScratchFolder folder(L"KT204DriverFiles");
    // A name that is no full path would be taken from the current folder.
    wchar_t current[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, current);
    // The file really exists in the current folder, so resolving the bare name against that folder
    // would delete it, and the check below would notice.
    const std::wstring relative = std::wstring(current) + L"\\KT204LASERREL.DLL";
    ASSERT_TRUE(PlantFile(relative));
    // The dependent files show three rules: LASERRES.DLL is the driver's own and goes, SHARED.DLL
    // is also listed by the other driver and stays, and the bare name is left alone.
    FakeSpooler::Driver laser(L"Laser", folder.File(L"LASER.PPD"), 3,
                              {folder.File(L"LASERRES.DLL"), folder.File(L"SHARED.DLL"), L"KT204LASERREL.DLL"});
    laser.driverPath = folder.File(L"LASER.DLL");
    laser.configFile = folder.File(L"LASERUI.DLL");
    // A listed file that is not on disk must not turn the deletion into a failure.
    laser.helpFile = folder.File(L"LASER.HLP", false);  // listed but not on disk
    // The same file as SHARED.DLL in other letters, so names have to be compared without regard to
    // case. It is not planted again, since it already exists.
    FakeSpooler::Driver other(L"Other", folder.File(L"OTHER.PPD"), 3, {folder.File(L"shared.dll", false)});
    other.driverPath = folder.File(L"OTHER.DLL");
    spooler.drivers = {laser, other};
    spooler.refuseDeleteFlags = true;
    EXPECT_EQ(1, ps.KTDeleteDriver(L"Laser", OS_VISTA_AND_LATER));
    ASSERT_EQ(1u, spooler.drivers.size());
    EXPECT_EQ(L"Other", spooler.drivers[0].name);
    for (const std::wstring& file : {laser.dataFile, laser.dependentFiles[0]}) EXPECT_FALSE(FileExists(file)) << file;
    for (const std::wstring& file : {laser.dependentFiles[1], other.dataFile, other.driverPath})
        EXPECT_TRUE(FileExists(file)) << file << ": another driver's";
    // The modules the driver runs on are the system's printer driver there.
    for (const std::wstring& file : {laser.driverPath, laser.configFile}) EXPECT_TRUE(FileExists(file)) << file;
    EXPECT_TRUE(FileExists(relative)) << "not a full path";
    DeleteFileW(relative.c_str());
    std::vector<std::wstring> deletions;
    // The list holds the one deletion that the spooler carried out, the call without the
    // delete-files flag.
    for (const auto& call : spooler.calls)
        if (call.rfind(L"delete driver", 0) == 0) deletions.push_back(call);
    EXPECT_EQ(std::vector<std::wstring>{L"delete driver ex 0 0 Laser"}, deletions);
    EXPECT_EQ(0, trace.Count(L"KTDeleteDriver 1"));

    // Without the driver's file list there is no deletion at all.
    spooler.drivers = {laser};
    // The file names have to be known before the driver goes, because the spooler cannot name them
    // afterwards. When reading them fails, the driver is therefore left installed.
    spooler.enumFails = true;
    EXPECT_EQ(0, ps.KTDeleteDriver(L"Laser", OS_VISTA_AND_LATER));
    EXPECT_EQ(1u, spooler.drivers.size());
    EXPECT_EQ(1, trace.Count(L"KTDeleteDriver 1"));
}

TEST_F(Spooling, SetPortName) {
    int error = -1;
    // An empty name has an error code of its own and is told apart from a printer that cannot be
    // opened.
    EXPECT_EQ(0, ps.KT204SetPortName(L"", L"LPT1:", OS_WINXP, error));
    EXPECT_EQ(SETPORT_NO_NAME, error);
    EXPECT_EQ(0, ps.KT204SetPortName(L"Nobody", L"LPT1:", OS_WINXP, error));
    EXPECT_EQ(SETPORT_OPEN_FAILED, error);
    EXPECT_EQ(1, trace.Count(L"KT204SetPortName 1"));
    spooler.printers = {{L"P", L"D", L"USB001"}};
    EXPECT_EQ(1, ps.KT204SetPortName(L"P", L"LPT1:", OS_WINXP, error));
    EXPECT_EQ(SETPORT_ERROR_NONE, error);
    EXPECT_EQ(L"LPT1:", spooler.printers[0].port);
    // Opening still works and the write is refused, so this reaches the last stage. The printer
    // has to be closed on this path too.
    spooler.printers[0].refuseSet = true;
    EXPECT_EQ(0, ps.KT204SetPortName(L"P", L"USB002", OS_WINXP, error));
    EXPECT_EQ(SETPORT_WRITE_FAILED, error);
    EXPECT_EQ(0u, spooler.OpenPrinters());
    // The refusal's own code is the last error on return, whatever closing
    // the printer leaves.
    spooler.printers[0].setError = ERROR_UNKNOWN_PORT;
    // The hook runs after the printer is closed and overwrites the last error. The method
    // therefore has to keep the code of the refusal and set it again before it returns.
    spooler.afterClose = [] { SetLastError(ERROR_INVALID_HANDLE); };
    EXPECT_EQ(0, ps.KT204SetPortName(L"P", L"USB002", OS_WINXP, error));
    // Read directly after the operation's line, since further calls in between could change the
    // last error.
    EXPECT_EQ(static_cast<DWORD>(ERROR_UNKNOWN_PORT), GetLastError());
    EXPECT_EQ(0u, spooler.OpenPrinters());
}

TEST_F(Spooling, ReleaseOfflineAndPause) {
    // The appended steps name what was attempted, not what succeeded: a refused release still adds
    // its text. With both flags set, offline comes before pause. When both releases are refused
    // the result is RELEASE_NEITHER.
    struct {
        DWORD attributes, status;
        bool refuseSet, refuseResume;
        int result;
        std::vector<UINT> appended;
    } cases[] = {
        {0, 0, false, false, RELEASE_DONE, {}},
        {PRINTER_ATTRIBUTE_WORK_OFFLINE, 0, false, false, RELEASE_DONE, {IDS_STEP_OFFLINE_RELEASED}},
        {0, PRINTER_STATUS_PAUSED, false, false, RELEASE_DONE, {IDS_STEP_PAUSE_RELEASED}},
        {PRINTER_ATTRIBUTE_WORK_OFFLINE,
         PRINTER_STATUS_PAUSED,
         false,
         false,
         RELEASE_DONE,
         {IDS_STEP_OFFLINE_RELEASED, IDS_STEP_PAUSE_RELEASED}},
        {PRINTER_ATTRIBUTE_WORK_OFFLINE, 0, true, false, RELEASE_OFFLINE_FAILED, {IDS_STEP_OFFLINE_RELEASED}},
        {0, PRINTER_STATUS_PAUSED, false, true, RELEASE_PAUSE_FAILED, {IDS_STEP_PAUSE_RELEASED}},
        {PRINTER_ATTRIBUTE_WORK_OFFLINE,
         PRINTER_STATUS_PAUSED,
         true,
         true,
         RELEASE_NEITHER,
         {IDS_STEP_OFFLINE_RELEASED, IDS_STEP_PAUSE_RELEASED}},
    };
    for (const auto& c : cases) {
        // Set up again for every case, because a successful release changes the flags in the fake.
        spooler.printers = {{L"P", L"D", L"LPT1:", c.attributes, c.status}};
        spooler.printers[0].refuseSet = c.refuseSet;
        spooler.printers[0].refuseResume = c.refuseResume;
        std::wstring steps, detail;
        EXPECT_EQ(c.result, ps.ReleaseOfflineAndPause(L"P", OS_WINXP, steps, detail))
            << c.attributes << " " << c.status;
        EXPECT_EQ(0u, spooler.OpenPrinters()) << c.attributes << " " << c.status;
        std::wstring expectedSteps;
        // The expected text is put together from the same resources the product loads, so it holds
        // in any language.
        for (UINT id : c.appended) expectedSteps += base::LoadText(id);
        EXPECT_EQ(expectedSteps, steps);
        // Checked for cases without a flag as well, where it shows that none was set by mistake.
        if (!c.refuseSet) {
            EXPECT_FALSE(spooler.printers[0].attributes & PRINTER_ATTRIBUTE_WORK_OFFLINE);
        }
        if (!c.refuseResume) {
            EXPECT_FALSE(spooler.printers[0].status & PRINTER_STATUS_PAUSED);
        }
    }
    std::wstring steps, detail;
    // A printer without a port and one that does not exist both give RELEASE_NEITHER, and no
    // handle may be left open.
    spooler.printers = {{L"NoPort", L"D", L""}};
    EXPECT_EQ(RELEASE_NEITHER, ps.ReleaseOfflineAndPause(L"NoPort", OS_WINXP, steps, detail));
    EXPECT_EQ(RELEASE_NEITHER, ps.ReleaseOfflineAndPause(L"Missing", OS_WINXP, steps, detail));
    EXPECT_EQ(0u, spooler.OpenPrinters());
}

TEST_F(Spooling, DeleteAllJobs) {
    int error = -1;
    // A printer that cannot be opened is a failure with a code, unlike the empty queue below,
    // which is a result of its own.
    EXPECT_EQ(JOBS_FAILED, ps.DeleteAllJobs(L"Missing", OS_WINXP, error));
    EXPECT_EQ(JOBS_ERROR_OPEN, error);

    spooler.printers = {{L"P", L"D", L"LPT1:"}};
    EXPECT_EQ(JOBS_NONE, ps.DeleteAllJobs(L"P", OS_WINXP, error)) << "no jobs";

    spooler.printers[0].jobs = {4, 7};
    EXPECT_EQ(JOBS_DELETED, ps.DeleteAllJobs(L"P", OS_WINXP, error));
    EXPECT_EQ(JOBS_ERROR_NONE, error);
    // The job commands are the spooler's control codes: 5 deletes a job and 3 cancels it. The
    // operating system argument decides which one is sent.
    EXPECT_NE(std::find(spooler.calls.begin(), spooler.calls.end(), L"job 4 command 5"), spooler.calls.end())
        << "delete on the NT family";

    spooler.printers[0].jobs = {9};
    // The result is not looked at here, as this part is about the command sent for job 9.
    ps.DeleteAllJobs(L"P", OS_WIN98, error);
    EXPECT_NE(std::find(spooler.calls.begin(), spooler.calls.end(), L"job 9 command 3"), spooler.calls.end())
        << "cancel outside it";
    EXPECT_EQ(0u, spooler.OpenPrinters());
}

TEST_F(Spooling, JobsThatNeverLeaveGiveUpAfterTwoMinutes) {
    spooler.printers = {{L"P", L"D", L"LPT1:"}};
    spooler.printers[0].jobs = {1, 2};
    // The spooler accepts the commands but the jobs remain, so the operation goes on polling until
    // its time is up.
    spooler.printers[0].jobsStay = true;
    int error = 0;
    DWORD start = clock.now;
    EXPECT_EQ(JOBS_FAILED, ps.DeleteAllJobs(L"P", OS_WINXP, error));
    EXPECT_EQ(JOBS_ERROR_TIMEOUT, error);
    // The limit has to be passed, not just reached: 300 pauses of 400 ms make exactly 120000, and
    // 301 make 120400, which lies within these bounds. The time is the fake clock's, so the test
    // does not wait.
    EXPECT_GT(clock.now - start, 120000u);
    EXPECT_LT(clock.now - start, 121000u);
    for (DWORD s : clock.sleeps) EXPECT_EQ(400u, s);
    EXPECT_EQ(0u, spooler.OpenPrinters());
}

TEST_F(Spooling, AQueueThatEmptiesWhileReadIsAnEmptyQueue) {
    struct {
        const char* when;
        // The two moments at which the queue may empty: between reading the printer and asking for
        // the size, and between asking for the size and reading the jobs.
        bool afterPrinterRead, afterSizeQuery;
        DWORD count;
    } cases[] = {
        {"jobs stay", false, false, 2},
        {"jobs leave after the printer was read", true, false, 0},
        {"jobs leave after the size query", false, true, 0},
    };
    for (const auto& c : cases) {
        spooler.printers = {{L"P", L"D", L"LPT1:"}};
        spooler.printers[0].jobs = {4, 7};
        auto leave = [this] { spooler.printers[0].jobs.clear(); };
        // The lambda is wrapped explicitly because it and nullptr have no common type for the
        // conditional. An empty function means no hook, which also clears the one from the case
        // before.
        spooler.afterPrinterRead = c.afterPrinterRead ? std::function<void()>(leave) : nullptr;
        spooler.afterJobsSizeQuery = c.afterSizeQuery ? std::function<void()>(leave) : nullptr;
        HANDLE printer = nullptr;
        // GetJobs works on a handle that the caller opened and leaves it open, so the test closes
        // it at the end of each case.
        ASSERT_TRUE(spooler.Open(L"P", 0, &printer));
        std::vector<BYTE> jobs;
        // Values that no case expects, so both outputs must have been written, also when the queue
        // has become empty.
        DWORD count = 99, status = 99;
        EXPECT_EQ(1, ps.GetJobs(printer, jobs, count, status)) << c.when;
        EXPECT_EQ(c.count, count) << c.when;
        EXPECT_EQ(0u, status) << c.when;
        spooler.Close(printer);
    }
    std::vector<BYTE> jobs;
    DWORD count = 0, status = 0;
    EXPECT_EQ(0, ps.GetJobs(reinterpret_cast<HANDLE>(0x1), jobs, count, status)) << "no such printer";
}

TEST_F(Spooling, DeleteAllJobsCountsAQueueThatEmptiedUnderItsPollAsEmptied) {
    spooler.printers = {{L"P", L"D", L"LPT1:"}};
    spooler.printers[0].jobs = {4, 7};
    spooler.printers[0].jobsStay = true;                                      // the deletions are still on their way...
    spooler.afterPrinterRead = [this] { spooler.printers[0].jobs.clear(); };  // ...and done by the next call
    int error = -1;
    // The queue held jobs at the start, so the answer is JOBS_DELETED and not JOBS_NONE, the
    // answer for a queue with nothing in it. Finding it empty during the poll is no read failure.
    EXPECT_EQ(JOBS_DELETED, ps.DeleteAllJobs(L"P", OS_WINXP, error));
    EXPECT_EQ(JOBS_ERROR_NONE, error);
}

TEST_F(Spooling, ASizeThatCannotBeAllocatedIsTheOperationsOutOfMemoryFailure) {
    spooler.printers = {{L"P", L"Laser", L"LPT1:"}};
    spooler.printers[0].jobs = {4};
    spooler.drivers = {{L"Laser", L"C:\\x\\LASER.PPD"}};
    // The refusal sends the driver's deletion down the path that needs the file list, whose size
    // is the one inflated here.
    spooler.refuseDeleteFlags = true;
    int error = -1;
    std::wstring text, steps, detail;
    std::vector<std::wstring> names, files;
    PrinterList list;
    HANDLE printer = nullptr;
    struct Case {
        const char* operation;
        DWORD reported;
        std::function<int()> run;
        // The lambdas capture the variables above by reference and run later, inside the loop.
        // They share error and the result containers, so error is reset before each run.
        int result;
        const wchar_t* label;  // nullptr: the operation has none
        int error;             // -1: the operation has no error code
    };
    // Adding 4 to 0xFFFFFFFE in 32 bits wraps round to 2. A buffer enlarged that way would be tiny
    // and its allocation would succeed. 0xFFFFFFF0 plus 4 does not wrap and is simply too large.
    const DWORD huge = 0xFFFFFFF0, almostAll = 0xFFFFFFFE;  // the latter leaves no room for four more bytes
    const Case cases[] = {
        {"GetPrinterList", huge, [&] { return ps.GetPrinterList(list, OS_WINXP); }, 0, L"GetPrinterList 1", -1},
        {"GetPrinterList", almostAll, [&] { return ps.GetPrinterList(list, OS_WINXP); }, 0, L"GetPrinterList 1", -1},
        {"GetDriverVersionAndLanguage", huge,
         [&] { return ps.GetDriverVersionAndLanguage(L"P", L"", OS_WINXP, text, text); }, 0,
         L"GetDriverVersionAndLanguage 2", -1},
        {"GetDriverInfoList", huge, [&] { return ps.GetDriverInfoList(names, files); }, 0, L"GetDriverInfoList 1", -1},
        {"GetDriverFileInfo", huge, [&] { return ps.GetDriverFileInfo(L"Laser", files); }, 0, L"GetDriverFileInfo 1",
         -1},
        {"KT204GetPortName", huge, [&] { return ps.KT204GetPortName(L"P", text); }, 0, L"KT204GetPortName 3", -1},
        {"KT204SetPortName", huge, [&] { return ps.KT204SetPortName(L"P", L"FILE:", OS_WINXP, error); }, 0,
         L"KT204SetPortName 3", SETPORT_NO_MEMORY},
        {"MakeDefaultPrinter NT", huge, [&] { return ps.MakeDefaultPrinter(L"P", OS_WINXP, steps, detail); }, 0,
         nullptr, -1},
        {"MakeDefaultPrinter 9x", huge, [&] { return ps.MakeDefaultPrinter(L"P", OS_WIN98, steps, detail); }, 0,
         nullptr, -1},
        {"ReleaseOfflineAndPause", huge, [&] { return ps.ReleaseOfflineAndPause(L"P", OS_WINXP, steps, detail); },
         RELEASE_NEITHER, nullptr, -1},
        {"DeleteAllPrinter", huge, [&] { return ps.DeleteAllPrinter(L"Laser"); }, 0, L"DeleteAllPrinter 1", -1},
        {"DeleteAllJobs", huge, [&] { return ps.DeleteAllJobs(L"P", OS_WINXP, error); }, JOBS_FAILED, nullptr,
         JOBS_ERROR_NO_MEMORY},
        {"GetJobs", huge,
         [&] {
             // These outputs are local to the case, unlike the ones shared above. The handle is
             // captured by reference and opened before the loop starts.
             std::vector<BYTE> jobs;
             DWORD count = 0, status = 0;
             return ps.GetJobs(printer, jobs, count, status);
         },
         0, nullptr, -1},
        {"KTDeleteDriver", huge, [&] { return ps.KTDeleteDriver(L"Laser", OS_VISTA_AND_LATER); }, 0,
         L"KTDeleteDriver 1", -1},
    };
    // Opened while sizes are still reported truthfully. GetJobs needs the handle, and it accounts
    // for the one open printer expected after every case.
    ASSERT_TRUE(spooler.Open(L"P", 0, &printer));
    for (const Case& c : cases) {
        TraceRecorder labels;
        error = -1;
        spooler.inflatedSize = c.reported;
        // Stays -1 if the operation throws, a value that no case expects.
        int result = -1;
        {
            // The limit is 64 MiB, far below the sizes reported. Its scope ends before the checks,
            // so messages that the test framework builds for them are not affected.
            ScopedAllocationLimit limit(64u << 20);
            try {
                result = c.run();
            } catch (const std::bad_alloc&) {
                // An operation has to turn the failure into its own result. The exception is
                // caught here so that the remaining cases still run, and the checks for this one
                // are skipped.
                ADD_FAILURE() << c.operation << ": the allocation failure escaped";
                continue;
            }
        }
        EXPECT_EQ(c.result, result) << c.operation;
        if (c.label) {
            EXPECT_EQ(1, labels.Count(c.label)) << c.operation;
        }
        if (c.error >= 0) {
            EXPECT_EQ(c.error, error) << c.operation;
        }
        // Counts the handles after each failure. A number above one would mean that the operation
        // left without closing its printer.
        EXPECT_EQ(1u, spooler.OpenPrinters()) << c.operation << ": only the test's own printer stays open";
    }
    // Back to true sizes before the closing checks, which confirm that no failed operation
    // returned a partial list or removed a printer or driver.
    spooler.inflatedSize = 0;
    spooler.Close(printer);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(1u, spooler.printers.size()) << "nothing deleted";
    EXPECT_EQ(1u, spooler.drivers.size()) << "nothing deleted";
}
