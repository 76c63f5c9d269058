// Spooler control and removal against an in-memory spooler, service manager
// and clock.
#include <gtest/gtest.h>

#include <deque>

#include "FakeSpooler.h"
#include "Fakes.h"
#include "base/Resources.h"
#include "printers/PrinterSystem.h"
#include "shell/OsKind.h"
#include "tests/common/RegTools.h"

namespace {

// A spooler service that takes a number of status readings to change state,
// with a wait hint and a checkpoint that may or may not advance.
class FakeSpoolerService : public IServiceManager {
public:
    DWORD state = SERVICE_RUNNING;
    DWORD waitHint = 5000;
    int readingsUntilDone = 2;   // readings in the pending state before it finishes; -1 never
    bool checkpointAdvances = false;
    bool refuseControl = false, refuseStart = false, refuseManager = false;
    int queries = 0, stops = 0, starts = 0;

    SC_HANDLE OpenManager(DWORD) override { return refuseManager ? nullptr : reinterpret_cast<SC_HANDLE>(1); }
    SC_HANDLE Open(SC_HANDLE, const wchar_t* name, DWORD) override {
        return std::wstring(name) == L"Spooler" ? reinterpret_cast<SC_HANDLE>(2) : nullptr;
    }
    SC_HANDLE Create(SC_HANDLE, const wchar_t*, const wchar_t*, DWORD, DWORD, DWORD, DWORD, const wchar_t*) override {
        return nullptr;
    }
    BOOL Control(SC_HANDLE, DWORD control, SERVICE_STATUS* status) override {
        if (refuseControl || control != SERVICE_CONTROL_STOP) return FALSE;
        ++stops;
        Begin(SERVICE_STOP_PENDING, SERVICE_STOPPED);
        Fill(status);
        return TRUE;
    }
    BOOL Start(SC_HANDLE) override {
        if (refuseStart) return FALSE;
        ++starts;
        Begin(SERVICE_START_PENDING, SERVICE_RUNNING);
        return TRUE;
    }
    void Close(SC_HANDLE) override {}
    BOOL Query(SC_HANDLE, SERVICE_STATUS* status) override {
        ++queries;
        if ((state == SERVICE_STOP_PENDING || state == SERVICE_START_PENDING) && remaining >= 0) {
            if (remaining == 0) state = target;
            else --remaining;
        }
        if (checkpointAdvances) ++checkpoint;
        Fill(status);
        return TRUE;
    }

private:
    void Begin(DWORD pending, DWORD done) {
        state = pending;
        target = done;
        remaining = readingsUntilDone;
        checkpoint = 1;
    }
    void Fill(SERVICE_STATUS* status) {
        *status = {};
        status->dwCurrentState = state;
        status->dwWaitHint = waitHint;
        status->dwCheckPoint = checkpoint;
    }
    DWORD target = SERVICE_RUNNING;
    int remaining = 0;
    DWORD checkpoint = 0;
};

class Spooling : public testing::Test {
protected:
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
    EXPECT_TRUE(clock.sleeps.empty());
}

TEST_F(Spooling, WaitHintsAreHonoured) {
    struct {
        DWORD hint;
        DWORD pause;
    } cases[] = {{5000, 1000}, {200000, 10000}};
    for (const auto& c : cases) {
        service.state = SERVICE_RUNNING;
        service.waitHint = c.hint;
        service.readingsUntilDone = 2;
        clock.sleeps.clear();
        EXPECT_EQ(1, ps.SpoolerStop()) << c.hint;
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
    EXPECT_EQ(1, trace.Count(L"SpoolerStop 4"));
    // A checkpoint that keeps moving keeps the wait going until it finishes.
    service.state = SERVICE_RUNNING;
    service.readingsUntilDone = 12;
    service.checkpointAdvances = true;
    EXPECT_EQ(1, ps.SpoolerStop());
}

TEST_F(Spooling, StartAndStopFailures) {
    service.refuseManager = true;
    EXPECT_EQ(0, ps.SpoolerStop());
    EXPECT_EQ(0, ps.SpoolerStart());
    EXPECT_EQ(0, ps.IsSpoolerRunning());
    EXPECT_EQ(1, trace.Count(L"SpoolerStop 1"));
    EXPECT_EQ(1, trace.Count(L"SpoolerStart 1"));
    service.refuseManager = false;
    service.refuseControl = true;
    EXPECT_EQ(0, ps.SpoolerStop());
    EXPECT_EQ(1, trace.Count(L"SpoolerStop 3"));
    service.state = SERVICE_STOPPED;
    service.refuseStart = true;
    EXPECT_EQ(0, ps.SpoolerStart());
    EXPECT_EQ(1, trace.Count(L"SpoolerStart 2"));
}

TEST_F(Spooling, RestartStopsThenStarts) {
    service.state = SERVICE_RUNNING;
    EXPECT_EQ(1, ps.RestartSpooler());
    EXPECT_EQ(1, service.stops);
    EXPECT_EQ(1, service.starts);
    EXPECT_EQ(1, ps.IsSpoolerRunning());
    service.refuseControl = true;
    EXPECT_EQ(0, ps.RestartSpooler()) << "no start after a failed stop";
    EXPECT_EQ(1, service.starts);
}

TEST_F(Spooling, DeletingAPrinterTheSpoolerRefusesRemovesItsKeyAndReturnsZero) {
    spooler.printers = {{L"Stuck", L"D", L"LPT1:"}};
    spooler.printers[0].refuseOpen = true;
    const wchar_t* key = L"SYSTEM\\CurrentControlset\\control\\print\\printers\\Stuck";
    regtools::SetString(HKEY_LOCAL_MACHINE, key, L"Name", L"Stuck");
    EXPECT_EQ(0, ps.KTDeletePrinter(L"Stuck"));
    EXPECT_EQ(L"(missing)", regtools::GetString(HKEY_LOCAL_MACHINE, key, L"Name"));
    EXPECT_EQ(1, trace.Count(L"KTDeletePrinter 2"));
    spooler.printers = {{L"Good", L"D", L"LPT1:"}};
    EXPECT_EQ(1, ps.KTDeletePrinter(L"Good"));
    EXPECT_TRUE(spooler.printers.empty());
}

TEST_F(Spooling, DeleteDriverRemovesItsPrintersFirst) {
    spooler.printers = {{L"A", L"Laser", L"LPT1:"}, {L"B", L"Other", L"LPT1:"}, {L"C", L"Laser", L"USB001"},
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
    for (const auto& call : spooler.calls)
        if (call.rfind(L"delete", 0) == 0) order.push_back(call);
    EXPECT_EQ((std::vector<std::wstring>{L"delete printer A", L"delete printer C", L"delete driver ex 4 1 Laser"}), order);
    EXPECT_EQ(1, service.stops);
}

TEST_F(Spooling, DeleteDriverFailsWhenTheSpoolerDoesNotRestart) {
    spooler.drivers = {{L"Laser", L"C:\\x\\LASER.PPD"}};
    service.refuseControl = true;
    EXPECT_EQ(0, ps.KTDeleteDriver(L"Laser", OS_WIN2000));
    EXPECT_EQ(1u, spooler.drivers.size());
    // Outside the NT family no restart is needed.
    EXPECT_EQ(1, ps.KTDeleteDriver(L"Laser", OS_VISTA_AND_LATER));
    EXPECT_TRUE(spooler.drivers.empty());
}

TEST_F(Spooling, NineXDriverDeletionDeletesTheDependentFiles) {
    spooler.hasDeleteEx = false;
    spooler.drivers = {{L"Laser", L"LASER.PPD", 0, {L"LASERUI.DLL", L"LASERRES.DLL"}}};
    EXPECT_EQ(1, ps.KTDeleteDriver(L"Laser", OS_WIN98));
    EXPECT_TRUE(spooler.drivers.empty());
    EXPECT_EQ(0, ps.KTDeleteDriver(L"Laser", OS_WIN98)) << "a driver that is gone";
}

TEST_F(Spooling, SetPortName) {
    int error = -1;
    EXPECT_EQ(0, ps.KT204SetPortName(L"", L"LPT1:", OS_WINXP, error));
    EXPECT_EQ(1, error);
    EXPECT_EQ(0, ps.KT204SetPortName(L"Nobody", L"LPT1:", OS_WINXP, error));
    EXPECT_EQ(2, error);
    EXPECT_EQ(1, trace.Count(L"KT204SetPortName 1"));
    spooler.printers = {{L"P", L"D", L"USB001"}};
    EXPECT_EQ(1, ps.KT204SetPortName(L"P", L"LPT1:", OS_WINXP, error));
    EXPECT_EQ(0, error);
    EXPECT_EQ(L"LPT1:", spooler.printers[0].port);
    spooler.printers[0].refuseSet = true;
    EXPECT_EQ(0, ps.KT204SetPortName(L"P", L"USB002", OS_WINXP, error));
    EXPECT_EQ(6, error);
}

TEST_F(Spooling, ReleaseOfflineAndPause) {
    struct {
        DWORD attributes, status;
        bool refuseSet, refuseResume;
        int result;
        std::vector<UINT> appended;
    } cases[] = {
        {0, 0, false, false, 1, {}},
        {PRINTER_ATTRIBUTE_WORK_OFFLINE, 0, false, false, 1, {61240}},
        {0, PRINTER_STATUS_PAUSED, false, false, 1, {61241}},
        {PRINTER_ATTRIBUTE_WORK_OFFLINE, PRINTER_STATUS_PAUSED, false, false, 1, {61240, 61241}},
        {PRINTER_ATTRIBUTE_WORK_OFFLINE, 0, true, false, 2, {61240}},
        {0, PRINTER_STATUS_PAUSED, false, true, 3, {61241}},
        {PRINTER_ATTRIBUTE_WORK_OFFLINE, PRINTER_STATUS_PAUSED, true, true, 4, {61240, 61241}},
    };
    for (const auto& c : cases) {
        spooler.printers = {{L"P", L"D", L"LPT1:", c.attributes, c.status}};
        spooler.printers[0].refuseSet = c.refuseSet;
        spooler.printers[0].refuseResume = c.refuseResume;
        std::wstring steps, detail;
        EXPECT_EQ(c.result, ps.ReleaseOfflineAndPause(L"P", OS_WINXP, steps, detail)) << c.attributes << " " << c.status;
        std::wstring expectedSteps;
        for (UINT id : c.appended) expectedSteps += base::LoadText(id);
        EXPECT_EQ(expectedSteps, steps);
        if (!c.refuseSet) {
            EXPECT_FALSE(spooler.printers[0].attributes & PRINTER_ATTRIBUTE_WORK_OFFLINE);
        }
        if (!c.refuseResume) {
            EXPECT_FALSE(spooler.printers[0].status & PRINTER_STATUS_PAUSED);
        }
    }
    std::wstring steps, detail;
    spooler.printers = {{L"NoPort", L"D", L""}};
    EXPECT_EQ(4, ps.ReleaseOfflineAndPause(L"NoPort", OS_WINXP, steps, detail));
    EXPECT_EQ(4, ps.ReleaseOfflineAndPause(L"Missing", OS_WINXP, steps, detail));
}

TEST_F(Spooling, DeleteAllJobs) {
    int error = -1;
    EXPECT_EQ(3, ps.DeleteAllJobs(L"Missing", OS_WINXP, error));
    EXPECT_EQ(1, error);

    spooler.printers = {{L"P", L"D", L"LPT1:"}};
    EXPECT_EQ(2, ps.DeleteAllJobs(L"P", OS_WINXP, error)) << "no jobs";

    spooler.printers[0].jobs = {4, 7};
    EXPECT_EQ(1, ps.DeleteAllJobs(L"P", OS_WINXP, error));
    EXPECT_EQ(0, error);
    EXPECT_NE(std::find(spooler.calls.begin(), spooler.calls.end(), L"job 4 command 5"), spooler.calls.end())
        << "delete on the NT family";

    spooler.printers[0].jobs = {9};
    ps.DeleteAllJobs(L"P", OS_WIN98, error);
    EXPECT_NE(std::find(spooler.calls.begin(), spooler.calls.end(), L"job 9 command 3"), spooler.calls.end())
        << "cancel outside it";
}

TEST_F(Spooling, JobsThatNeverLeaveGiveUpAfterTwoMinutes) {
    spooler.printers = {{L"P", L"D", L"LPT1:"}};
    spooler.printers[0].jobs = {1, 2};
    spooler.printers[0].jobsStay = true;
    int error = 0;
    DWORD start = clock.now;
    EXPECT_EQ(3, ps.DeleteAllJobs(L"P", OS_WINXP, error));
    EXPECT_EQ(6, error);
    EXPECT_GT(clock.now - start, 120000u);
    EXPECT_LT(clock.now - start, 121000u);
    for (DWORD s : clock.sleeps) EXPECT_EQ(400u, s);
}
