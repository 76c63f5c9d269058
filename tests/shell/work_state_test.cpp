// The work state's decisions against a recording frame and platform, with the
// real registry and real files in temporary folders.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <fstream>
#include <set>
#include <sstream>

#include "FakePrompt.h"
#include "TestRegistry.h"
#include "base/Resources.h"
#include "base/Text.h"
#include "lang/resource.h"
#include "service/ServiceCodes.h"
#include "shell/WorkState.h"
#include "tests/common/TestProcess.h"
#include "wizard/WizardHost.h"

namespace {

// The arguments of one SendLogRecord call, kept so that tests can compare them after the call.
struct LogRecord {
    int group;
    std::wstring driver, text;
    int detailClass;
};

struct WizardRun {
    int mode;
    WizardPending pending;
    DWORD diagnosisExecuteOk;  // as stored when the wizard started
};

// One prepared reply of the version request. A state of 0 means that the caller's state variable
// is left as it was.
struct VersionAnswer {
    int code;
    int state;
    std::wstring newest;
};

// Reads through a new store object, so a check sees what is really in the registry and not what
// the work state holds in memory. The preset 0xFFFFFFFF keeps a value that was not filled in from
// passing as a stored 0.
DWORD Number(const wchar_t* name) {
    DWORD value = 0xFFFFFFFF;
    CRegistryStore().ReadNumber(name, value);
    return value;
}

// The preset text tells a value that was not filled in from one that is stored as an empty string,
// which is how a cleared job value looks.
std::wstring Text(const wchar_t* name) {
    std::wstring value = L"(missing)";
    CRegistryStore().ReadString(name, value);
    return value;
}

// Binary mode keeps the \r\n pairs, so the result can be compared with the exact text that was
// written. A file that cannot be opened gives an empty string, like an empty file.
std::string ReadBytes(const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Also true for a folder, since any attributes at all count as existing.
bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::wstring Res(UINT id) { return base::LoadText(id); }

// Stands in for the main window and the service. Calls are recorded in lists and counters, and
// answers come from fields that a test sets beforehand. Settings() hands out the real settings
// object, so busy flag, activity and in-memory state changes made by the work state can be read
// back from settings.
class FakeHost : public IWorkStateHost {
public:
    CProgramSettings& Settings() override { return settings; }
    int WorkOsKind() const override { return osKind; }
    HWND PromptOwner() const override { return nullptr; }
    void RefreshTray() override { ++trayRefreshes; }
    void SetTopmost(bool value) override { topmost.push_back(value); }
    void ShowStatus(UINT textId) override {
        statusShown.push_back(textId);
        statusOpen = true;
    }
    void CloseStatus() override { statusOpen = false; }
    int RunWizardWith(int mode, const WizardPending& pending) override {
        // The stored DiagnosisExecuteOk is read at this moment, so a test can prove that it was
        // reset before the wizard started and not merely by the end of the resume.
        wizards.push_back({mode, pending, Number(L"DiagnosisExecuteOk")});
        // Runs before the return, so whatever the hook writes to registry or disk is in place when
        // the resume goes on with endAction.
        if (duringWizard) duringWizard();
        return endAction;
    }
    void PostExit() override { ++exits; }
    int SendLogRecord(int group, const std::wstring& driver, const std::wstring& text, int detailClass) override {
        records.push_back({group, driver, text, detailClass});
        return 1;
    }
    void WriteLocalLine(const std::wstring& text) override { localLines.push_back(text); }
    int ReportServiceError(int code) override {
        serviceErrors.push_back(code);
        // Called before the answer is returned, so a test can remove the cause of the error first;
        // a retry then meets the new situation.
        if (onServiceError) onServiceError(code);
        return errorAnswer;
    }
    void CheckSpooler() override { ++spoolerChecks; }
    void StartDiagnosis() override { diagnoses.push_back({Number(L"DiagnosisExecuteOk"), settings.m_nProgramState}); }
    int& CleanerFlag() override { return cleanerFlag; }
    int ScanRemovedFlag() const override { return scanRemoved; }
    std::wstring ServiceBaseUrl() const override { return L"http://127.0.0.1:1/Server/"; }
    int ProbeInternet() override {
        ++probes;
        return probeResult;
    }
    // As the service: the file lands in the destination folder under the
    // name the answer gives, which the destination then names.
    int GetNewCleanerIni(std::wstring& destination) override {
        // Recorded before the served name is appended, so this is the folder as the work state
        // passed it. On a failure code the destination stays unchanged and no file is written.
        catalogRequests.push_back(destination);
        if (catalogCode == SVC_OK) {
            destination += catalogServedName;
            WriteBytes(destination, catalogText);
        }
        return catalogCode;
    }
    int IsNewProgram(const std::wstring& version, const std::wstring& userKey, bool visible, int& state,
                     std::wstring& newest) override {
        versionsAsked.push_back(version);
        keysSent.push_back(userKey);
        visibleFlags.push_back(visible);
        // A snapshot taken in the middle of the request. Busy flag, activity and status box are
        // reset by the end of a job, so they could not be checked afterwards.
        duringCheck.push_back({settings.m_bBusy, settings.m_nActivity, statusOpen});
        // With no prepared answer left the request fails as a server error, so one request too
        // many shows up as a failure instead of a success.
        VersionAnswer answer = {SVC_SERVER_ERROR, 0, L""};
        if (!versionAnswers.empty()) {
            answer = versionAnswers.front();
            versionAnswers.pop_front();
        }
        // Zero is the "leave it alone" value of VersionAnswer, so it is not copied to the caller.
        if (answer.state) state = answer.state;
        newest = answer.newest;
        return answer.code;
    }

    CProgramSettings settings;
    int osKind = 6;
    int trayRefreshes = 0;
    std::vector<bool> topmost;
    std::vector<UINT> statusShown;
    bool statusOpen = false;
    std::vector<WizardRun> wizards;
    std::function<void()> duringWizard;  // what the wizard does to the work state
    int endAction = END_NOTHING;
    int exits = 0;
    std::vector<LogRecord> records;
    std::vector<std::wstring> localLines;
    std::vector<int> serviceErrors;
    // Giving up is the default, so an unexpected service error ends the operation instead of
    // starting a retry.
    int errorAnswer = kServiceGiveUp;
    std::function<void(int)> onServiceError;
    int spoolerChecks = 0;
    std::vector<std::pair<DWORD, DWORD>> diagnoses;  // DiagnosisExecuteOk stored, in-memory ProgramState
    int cleanerFlag = 0;
    int scanRemoved = 0;
    int probes = 0;
    int probeResult = SVC_OK;
    std::vector<std::wstring> catalogRequests;
    int catalogCode = SVC_OK;
    std::string catalogText;
    // The name the service gives to the file it sends. Tests change it to show that this name does
    // not decide what is written into the program folder.
    std::wstring catalogServedName = L"prt_info.ini";
    std::deque<VersionAnswer> versionAnswers;
    std::vector<std::wstring> versionsAsked, keysSent;
    std::vector<bool> visibleFlags;
    struct During {
        int busy, activity;
        bool status;
    };
    std::vector<During> duringCheck;
};

// Stands in for devices, drivers, other programs and the restart. Nothing is removed, started or
// rebooted; the calls are recorded and the answers come from the fields below. Waits are recorded
// too and return at once, so the tests do not lose that time.
class FakePlatform : public IWorkStatePlatform {
public:
    bool FlashPlayerInstalled() override { return flash; }
    void OpenPage(const std::wstring& url) override { pages.push_back(url); }
    bool IsDriverInstalled(const std::wstring& name, int& found) override {
        driverQuestions.push_back(name);
        // The return value tells whether the question could be answered, and found carries the
        // answer. A failed question leaves found as the caller set it.
        if (questionFails) return false;
        found = installed.count(name) ? 1 : 0;
        return true;
    }
    std::vector<std::wstring> UsbDeviceIds() override {
        ++usbWalks;
        return usbIds;
    }
    bool RemoveUnknownDevices(const std::wstring& id) override {
        // Recorded before the outcome is known: removeCalls shows what was tried, removable
        // decides what succeeds.
        removeCalls.push_back(id);
        return removable.count(id) != 0;
    }
    void ReenumerateDevices() override { ++reenumerations; }
    bool StartProgram(const std::wstring& line) override {
        // Recorded even when startOk is false, so the list shows attempts. A test that expects no
        // start at all therefore checks that it is empty.
        started.push_back(line);
        return startOk;
    }
    void Wait(DWORD ms) override { waits.push_back(ms); }
    void Reboot() override { ++reboots; }
    std::wstring ProgramFolder() override { return programFolder; }
    std::wstring SystemFolder() override { return systemFolder; }

    bool flash = true;
    std::vector<std::wstring> pages;
    bool questionFails = false;
    std::set<std::wstring> installed;
    std::vector<std::wstring> driverQuestions;
    int usbWalks = 0;
    std::vector<std::wstring> usbIds;
    std::set<std::wstring> removable;
    std::vector<std::wstring> removeCalls;
    int reenumerations = 0;
    std::vector<std::wstring> started;
    bool startOk = true;
    std::vector<DWORD> waits;
    int reboots = 0;
    // Folders that do not exist unless a test makes its own.
    std::wstring programFolder = L"C:\\kt204-nowhere\\KT204\\";
    std::wstring systemFolder = L"C:\\kt204-nowhere\\system32\\";
};

// Shared ground of the work state tests: a real registry store with fake host, platform and prompt
// around one CWorkState. Tests that run a table of cases build their own fakes and work state for
// each row, so that counters and lists start from zero.
class WorkStateTest : public CleanRegistryTest {
protected:
    void SetUp() override {
        // The base prepares the registry first; the user key is written into that prepared state
        // and would be at risk in the other order.
        CleanRegistryTest::SetUp();
        store.WriteString(L"UserKey", L"ABCDEFGHIJKLMNO");
    }
    // A driver job as the wizard leaves it before a restart.
    void PlantDriverJob(DWORD state) {
        store.WriteNumber(L"ProgramState", state);
        store.WriteString(L"InstallDriverName", L"Varnelo LP-1200 Series");
        store.WriteString(L"InstallLanguageCode", L"KOR");
        store.WriteString(L"InstallDriverVersion", L"2.10");
        store.WriteString(L"InstallMethod", L"EXE");
        store.WriteString(L"DownloadDriverFile", L"C:\\temp\\LP1200_KOR_210.exe");
        store.WriteNumber(L"DownloadDriverOk", 1);
        store.WriteNumber(L"TestPage", 0);
        store.WriteNumber(L"IsInstallScan", 0);
        store.WriteString(L"ScanUninstallKey", L"scan-key");
        host.settings.m_nProgramState = state;
    }
    // Every job and scan value cleared, ProgramState 0, the job over.
    void ExpectEverythingCleared() {
        for (const wchar_t* name :
             {L"InstallDriverName", L"InstallLanguageCode", L"InstallDriverVersion", L"InstallMethod",
              L"DeleteDriverName", L"DownloadDriverFile", L"ScanInstallDriverFileName", L"ScanUninstallKey"})
            EXPECT_EQ(L"", Text(name)) << name;
        for (const wchar_t* name : {L"DownloadDriverOk", L"TestPage", L"ProgramState", L"IsInstallScan"})
            EXPECT_EQ(0u, Number(name)) << name;
        EXPECT_EQ(0, host.settings.m_bBusy);
        EXPECT_EQ(ACT_IDLE, host.settings.m_nActivity);
    }
    // Builds the expected text from the same resource as the program, so the checks follow a
    // changed wording and test which text was chosen and what was filled in.
    std::wstring Fill(UINT id, const std::wstring& a) { return base::Format(Res(id).c_str(), a.c_str()); }
    std::wstring Fill(UINT id, const std::wstring& a, const std::wstring& b) {
        return base::Format(Res(id).c_str(), a.c_str(), b.c_str());
    }

    FakeHost host;
    FakePlatform platform;
    FakePrompt prompt;
    // Declared after the fakes because members are initialised in the order of declaration and
    // destroyed in reverse: host, platform and prompt must exist before work is built from them
    // and outlive it.
    CWorkState work{host, platform, prompt, store};
};

const wchar_t kDriver[] = L"Varnelo LP-1200 Series";

}  // namespace

// ---- Start-time dispatch -------------------------------------------------------

// The cable guide shows its still pictures without the player: the guide
// page is offered and the pending work is resumed all the same.
TEST_F(WorkStateTest, MissingFlashKeyOpensTheGuidePageAndTheResumeStillRuns) {
    PlantDriverJob(5);
    store.WriteNumber(L"DiagnosisExecuteOk", 1);
    platform.flash = false;
    // The program language ends up as the Lng parameter of the page, behind the base address
    // returned by the fake host.
    host.settings.m_strProgramLng = L"KOR";
    work.ResumeAtStart();
    ASSERT_EQ(1u, platform.pages.size());
    EXPECT_EQ(L"http://127.0.0.1:1/Server/flash/InstallFlashPlayerguide.asp?Lng=KOR", platform.pages[0]);
    EXPECT_EQ(std::vector<UINT>{IDS_CHECKING_SYSTEM}, host.statusShown) << "the driver install resume ran";
    ASSERT_EQ(1u, prompt.shown.size());
    EXPECT_EQ(Fill(IDS_RESUME_NOT_INSTALLED_ASK_FMT, kDriver), prompt.shown[0].text);
    EXPECT_EQ(0u, Number(L"ProgramState"));
    EXPECT_EQ(1u, host.diagnoses.size()) << "the diagnosis after the restart too";
    EXPECT_EQ(0u, Number(L"DiagnosisExecuteOk"));
}

TEST_F(WorkStateTest, StartDispatchesOnTheStateReadAtStart) {
    struct Case {
        DWORD state;
        int osKind;
        bool versionCheck;  // the connection probe ran
        bool driverResume;  // the status box of the driver install resume
        UINT firstMessage;  // 0: none
        bool otherDevices;  // the USB devices were listed
    };
    // States 0, 4, 8 and 9 have nothing to resume and lead to the version check. States 3 and 5
    // resume a driver installation, and list the USB devices as well on kinds 2 and 3, but not on
    // 5 or 6. State 6 completes an update and state 7 asks about the scan driver.
    const Case cases[] = {
        {0, 6, true, false, 0, false},
        {4, 6, true, false, 0, false},
        {8, 6, true, false, 0, false},
        {9, 6, true, false, 0, false},
        {3, 6, false, true, 0, false},
        {5, 5, false, true, 0, false},
        {3, 2, false, true, 0, true},
        {5, 3, false, true, 0, true},
        {6, 6, false, false, IDS_PROGRAM_UPDATE_DONE, false},
        {7, 6, false, false, IDS_RESUME_SCAN_REINSTALL_ASK, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << " os " << c.osKind);
        // Stored values from one row would steer the next one, so each pass starts with a wiped
        // product key and new fakes.
        WipeProductKey();
        FakeHost h;
        FakePlatform p;
        FakePrompt q;
        CWorkState w(h, p, q, store);
        h.osKind = c.osKind;
        // The state is set in memory alone, while the product key has just been wiped. The
        // dispatch therefore has to follow the state read at start and not a new look into the
        // registry.
        h.settings.m_nProgramState = c.state;
        // The failing probe ends the version check right after it began, so the probe count shows
        // that this branch was taken without any version answers being prepared.
        h.probeResult = SVC_NETWORK_NOT_READY;
        w.ResumeAtStart();
        EXPECT_EQ(c.versionCheck ? 1 : 0, h.probes);
        EXPECT_EQ(c.driverResume, !h.statusShown.empty());
        if (c.firstMessage) {
            ASSERT_FALSE(q.shown.empty());
            EXPECT_EQ(Res(c.firstMessage), q.shown[0].text);
        } else {
            // The driver resumes stay silent because no job values are stored: they show the
            // status box, find the job incomplete and end without a question.
            EXPECT_TRUE(q.shown.empty());
        }
        EXPECT_EQ(c.otherDevices ? 1 : 0, p.usbWalks);
        EXPECT_TRUE(h.diagnoses.empty());
    }
}

TEST_F(WorkStateTest, DiagnosisAfterRestartIsResetBeforeItStarts) {
    store.WriteNumber(L"DiagnosisExecuteOk", 1);
    host.probeResult = SVC_NETWORK_NOT_READY;
    work.ResumeAtStart();
    // The fake notes the stored flag at the moment of the call, so the pair below proves the
    // order: first the reset, then the diagnosis. A flag reset later would still read 1 here.
    ASSERT_EQ(1u, host.diagnoses.size());
    EXPECT_EQ(0u, host.diagnoses[0].first) << "stored 0 before the diagnosis runs";
    EXPECT_EQ(1u, host.diagnoses[0].second) << "in-memory ProgramState 1 while it runs";
    EXPECT_EQ(1, host.probes) << "after the state dispatch";

    // Once reset, the next start runs no diagnosis.
    work.ResumeAtStart();
    EXPECT_EQ(1u, host.diagnoses.size());
    EXPECT_EQ(0u, Number(L"DiagnosisExecuteOk"));
}

// ---- Driver install resume -------------------------------------------------------

TEST_F(WorkStateTest, AMissingJobValueEndsTheResumeWithEverythingCleared) {
    for (const wchar_t* missing :
         {L"InstallDriverName", L"InstallLanguageCode", L"InstallDriverVersion", L"InstallMethod"}) {
        SCOPED_TRACE(missing);
        PlantDriverJob(3);
        // The value is emptied and not deleted: an empty text counts as missing.
        store.WriteString(missing, L"");
        // The fixture's host and platform serve all four passes, so the lists checked below have
        // to be emptied each time.
        host.statusShown.clear();
        platform.driverQuestions.clear();
        work.ResumeDriverInstall(3);
        ASSERT_EQ(1u, host.statusShown.size());
        EXPECT_EQ(UINT(IDS_CHECKING_SYSTEM), host.statusShown[0]);
        EXPECT_FALSE(host.statusOpen);
        EXPECT_TRUE(platform.driverQuestions.empty()) << "nothing is looked at or installed";
        EXPECT_TRUE(host.wizards.empty());
        EXPECT_EQ(0, host.spoolerChecks);
        EXPECT_TRUE(prompt.shown.empty());
        ExpectEverythingCleared();
    }
}

TEST_F(WorkStateTest, DriverPresentAfterTheRestartIsLoggedByTheStateReadAtStart) {
    struct Case {
        DWORD state;
        UINT text;
        int detailClass;
    };
    // State 5 is logged as a new installation with detail class 22, state 3 as an update with
    // class 2. The state comes in as an argument, so the choice does not depend on what is stored
    // by then.
    for (const Case& c : {Case{5, IDS_LOG_NEW_INSTALLED_FMT, 22}, Case{3, IDS_LOG_UPDATE_INSTALLED_FMT, 2}}) {
        SCOPED_TRACE(c.state);
        PlantDriverJob(c.state);
        store.WriteNumber(L"LogCount", 7);
        platform.installed = {kDriver};
        host.records.clear();
        platform.waits.clear();
        work.ResumeDriverInstall(c.state);
        ASSERT_EQ(1u, host.records.size());
        EXPECT_EQ(1, host.records[0].group);
        EXPECT_EQ(kDriver, host.records[0].driver);
        EXPECT_EQ(Fill(c.text, L"2.10", L"KOR"), host.records[0].text);
        EXPECT_EQ(c.detailClass, host.records[0].detailClass);
        // The counter was planted as 7, and the one record sent raises it to 8.
        EXPECT_EQ(8u, Number(L"LogCount"));
        EXPECT_EQ(std::vector<DWORD>{CWorkState::kNetworkWaitMs}, platform.waits);
        EXPECT_EQ(1, host.spoolerChecks);
        EXPECT_TRUE(host.wizards.empty()) << "no test page was asked for";
        EXPECT_TRUE(prompt.shown.empty());
        ExpectEverythingCleared();
        // The host lives on into the next pass, which again expects exactly one spooler check.
        host.spoolerChecks = 0;
    }
}

TEST_F(WorkStateTest, TestPageAfterTheInstallationRunsTheFinalCheckAndDeletesThePackage) {
    PlantDriverJob(5);
    std::wstring package = TempFile(L"pkg");
    ASSERT_TRUE(WriteBytes(package, "MZ setup"));
    // Replaces the made-up path from PlantDriverJob with a real file, so that its deletion can be
    // observed.
    store.WriteString(L"DownloadDriverFile", package);
    store.WriteNumber(L"TestPage", 1);
    store.WriteNumber(L"DiagnosisExecuteOk", 1);
    // The driver is already there and TestPage is 1: together they lead to the wizard for the
    // final check instead of to the question whether to install.
    platform.installed = {kDriver};
    host.osKind = 2;
    platform.usbIds = {L"VID_2C5A&PID_1200"};
    work.ResumeDriverInstall(5);
    ASSERT_EQ(1u, host.wizards.size());
    const WizardRun& run = host.wizards[0];
    EXPECT_EQ(WIZARD_RESUME_DRIVER_INSTALL, run.mode);
    // A 1 was planted above, so the resume itself has reset the flag before the wizard ran.
    EXPECT_EQ(0u, run.diagnosisExecuteOk);
    // The installation is done, so the wizard is told to go straight to the check. When the driver
    // is still missing, the same field is 0.
    EXPECT_EQ(1, run.pending.finalCheckOnly);
    EXPECT_EQ(1, run.pending.testPageAfterInstall);
    EXPECT_EQ(kDriver, run.pending.printer.m_strDriverName);
    EXPECT_EQ(L"KOR", run.pending.printer.m_strLanguage);
    EXPECT_EQ(L"2.10", run.pending.printer.m_strVersion);
    EXPECT_EQ(L"", run.pending.deleteDriverName);
    EXPECT_FALSE(Exists(package)) << "the package is deleted after the wizard";
    EXPECT_EQ(1, platform.usbWalks) << "Windows 98: other devices again after the installation";
    // The listed device is not in removable, so nothing is removed; the devices are still
    // enumerated again.
    EXPECT_EQ(1, platform.reenumerations);
    ExpectEverythingCleared();
}

TEST_F(WorkStateTest, OldDriverStillInstalledIsOfferedForRemovalAgain) {
    struct Case {
        int answer;
        int endAction;
        bool wizard;
        int reboots, exits;
        bool cleared;
    };
    // No forgets the job without a wizard. After Yes the wizard's end action decides: nothing and
    // cancel clear the job, restart reboots and exits, exit just exits. The last two keep the job
    // values, because the program is about to leave and the next start needs them.
    const Case cases[] = {
        {IDNO, END_NOTHING, false, 0, 0, true},        {IDYES, END_NOTHING, true, 0, 0, true},
        {IDYES, END_CANCEL_INSTALL, true, 0, 0, true}, {IDYES, END_RESTART, true, 1, 1, false},
        {IDYES, END_EXIT, true, 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "answer " << c.answer << " end " << c.endAction);
        WipeProductKey();
        FakeHost h;
        FakePlatform p;
        FakePrompt q;
        CWorkState w(h, p, q, store);
        PlantDriverJob(3);
        // PlantDriverJob set the state on the fixture's host, not on this row's own one.
        h.settings.m_nProgramState = 3;
        store.WriteString(L"DeleteDriverName", L"Varnelo LP-1100");
        store.WriteNumber(L"DiagnosisExecuteOk", 1);
        // The old driver is still reported as installed, so the resume must deal with its removal
        // before the new driver is considered.
        p.installed = {L"Varnelo LP-1100"};
        q.answers = {c.answer};
        h.endAction = c.endAction;
        w.ResumeDriverInstall(3);
        ASSERT_EQ(1u, q.shown.size());
        EXPECT_EQ(Fill(IDS_RESUME_STILL_INSTALLED_ASK_FMT, L"Varnelo LP-1100"), q.shown[0].text);
        EXPECT_EQ(Res(IDS_PRODUCT_NAME), q.shown[0].title);
        // The mask compares the buttons alone and leaves out the icon bits.
        EXPECT_EQ(UINT(MB_YESNO), q.shown[0].type & MB_TYPEMASK);
        ASSERT_EQ(c.wizard ? 1u : 0u, h.wizards.size());
        if (c.wizard) {
            EXPECT_EQ(WIZARD_RESUME_DRIVER_INSTALL, h.wizards[0].mode);
            EXPECT_EQ(L"Varnelo LP-1100", h.wizards[0].pending.deleteDriverName);
            EXPECT_EQ(kDriver, h.wizards[0].pending.printer.m_strDriverName);
            EXPECT_EQ(0u, h.wizards[0].diagnosisExecuteOk);
        }
        EXPECT_EQ(c.reboots, p.reboots);
        EXPECT_EQ(c.exits, h.exits);
        if (c.cleared) {
            for (const wchar_t* name : {L"InstallDriverName", L"DeleteDriverName", L"ScanUninstallKey"})
                EXPECT_EQ(L"", Text(name)) << name;
            EXPECT_EQ(0, h.settings.m_bBusy);
        } else {
            EXPECT_EQ(kDriver, Text(L"InstallDriverName")) << "the program leaves with the job values kept";
            EXPECT_EQ(1, h.settings.m_bBusy);
        }
        // Zero even where the job values stay: the resume resets the state, and a wizard that
        // leaves work behind has to write it again. This fake wizard writes none.
        EXPECT_EQ(0u, Number(L"ProgramState"));
        EXPECT_TRUE(p.started.empty());
    }
}

TEST_F(WorkStateTest, NotInstalledAsksWithTheTextOfTheJob) {
    struct Case {
        const wchar_t* deleteName;
        DWORD installScan;
        bool downloadOkMissing;
        int answer;
    };
    // The scan flag outranks the old driver's name: the third row has both and gets the text about
    // the multifunction installation. With a name alone the new driver and its version are
    // offered, and with neither the plain "not installed" question is asked.
    const Case cases[] = {
        {L"", 0, false, IDYES},
        {L"Varnelo LP-1100", 0, false, IDYES},
        {L"Varnelo LP-1100", 1, true, IDYES},
        {L"", 1, false, IDNO},
        {L"", 0, true, IDNO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "delete '" << testing::PrintToString(std::wstring(c.deleteName)) << "' scan "
                                        << c.installScan << " answer " << c.answer);
        WipeProductKey();
        FakeHost h;
        FakePlatform p;
        FakePrompt q;
        CWorkState w(h, p, q, store);
        PlantDriverJob(3);
        store.WriteString(L"DeleteDriverName", c.deleteName);
        store.WriteNumber(L"IsInstallScan", c.installScan);
        store.WriteNumber(L"TestPage", 1);
        // PlantDriverJob stored a 1, so the value has to be deleted to be missing and overwritten
        // to be 0; the two must lead to different results in the wizard's pending data.
        if (c.downloadOkMissing)
            store.DeleteValue(HKEY_LOCAL_MACHINE, KT204_PRODUCT_KEY, L"DownloadDriverOk");
        else
            store.WriteNumber(L"DownloadDriverOk", 0);
        q.answers = {c.answer};
        w.ResumeDriverInstall(3);

        std::wstring expected = c.installScan == 1 ? Fill(IDS_RESUME_MFP_INSTALL_ASK_FMT, kDriver)
                                : *c.deleteName    ? Fill(IDS_RESUME_INSTALL_NEW_ASK_FMT, kDriver, L"2.10")
                                                   : Fill(IDS_RESUME_NOT_INSTALLED_ASK_FMT, kDriver);
        ASSERT_EQ(1u, q.shown.size());
        EXPECT_EQ(expected, q.shown[0].text);
        EXPECT_EQ(UINT(MB_YESNO | MB_ICONQUESTION), q.shown[0].type);
        if (c.answer == IDYES) {
            ASSERT_EQ(1u, h.wizards.size());
            const WizardPending& pending = h.wizards[0].pending;
            EXPECT_EQ(WIZARD_RESUME_DRIVER_INSTALL, h.wizards[0].mode);
            // Empty even in the rows that name an old driver: that driver is no longer installed,
            // so there is nothing left for the wizard to remove.
            EXPECT_EQ(L"", pending.deleteDriverName);
            EXPECT_EQ(L"C:\\temp\\LP1200_KOR_210.exe", pending.downloadFile);
            EXPECT_EQ(c.downloadOkMissing ? 1 : 0, pending.downloadOk) << "a missing DownloadDriverOk counts as 1";
            EXPECT_EQ(L"EXE", pending.installMethod);
            EXPECT_EQ(1, pending.testPageAfterInstall);
            EXPECT_EQ(0, pending.finalCheckOnly);
            EXPECT_EQ(kDriver, pending.printer.m_strDriverName);
        } else {
            EXPECT_TRUE(h.wizards.empty());
        }
        // How often the window changes is left open; what counts is that it does not stay above
        // other windows once the resume is over.
        ASSERT_FALSE(h.topmost.empty());
        EXPECT_FALSE(h.topmost.back()) << "not topmost at the end";
        EXPECT_EQ(L"", Text(L"InstallDriverName"));
        EXPECT_EQ(0u, Number(L"ProgramState"));
        EXPECT_EQ(0, h.settings.m_bBusy);
    }
}

// ---- What the resume leaves on disk and for the next start ----------------------------

// Every way the resume forgets the job takes the job's downloads with it; a
// way that leaves the job for the next start keeps them.
TEST_F(WorkStateTest, EveryResumeThatForgetsTheJobDeletesItsDownloads) {
    struct Case {
        const char* path;
        const wchar_t* deleteName;  // the old driver named by the job
        bool oldStillInstalled, newInstalled;
        const wchar_t* method;
        int answer;     // to the one question asked
        int endAction;  // of the wizard, when it runs
        bool kept;      // the job is the next start's: its files stay
    };
    // The files stay in two rows only, where the wizard ends with a restart or an exit. In the
    // other rows the job is forgotten, whether through a found driver, a No, a cancel or a wizard
    // that simply ends.
    const Case cases[] = {
        {"setup started, driver found at the next start", L"", false, true, L"EXE", IDOK, END_NOTHING, false},
        {"No to the removal again", L"Varnelo LP-1100", true, false, L"EXE", IDNO, END_NOTHING, false},
        {"the cancel choice after a resumed removal", L"Varnelo LP-1100", true, false, L"EXE", IDYES,
         END_CANCEL_INSTALL, false},
        {"a resumed removal that could not ask the service", L"Varnelo LP-1100", true, false, L"EXE", IDYES,
         END_NOTHING, false},
        {"No to the installation", L"", false, false, L"EXE", IDNO, END_NOTHING, false},
        {"No to the new driver", L"Varnelo LP-1100", false, false, L"EXE", IDNO, END_NOTHING, false},
        {"the Add Printer archive", L"", false, false, L"ADD", IDYES, END_NOTHING, false},
        {"a resumed removal asking for the restart", L"Varnelo LP-1100", true, false, L"EXE", IDYES, END_RESTART, true},
        {"a setup started from the resume", L"", false, false, L"EXE", IDYES, END_EXIT, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        WipeProductKey();
        FakeHost h;
        FakePlatform p;
        FakePrompt q;
        CWorkState w(h, p, q, store);
        PlantDriverJob(3);
        // Two downloads belong to a job, the driver package and the scan setup. Both are real
        // files here, since the test is about what is left on disk.
        std::wstring package = TempFile(L"pkg"), scan = TempFile(L"scan");
        ASSERT_TRUE(WriteBytes(package, "MZ driver setup"));
        ASSERT_TRUE(WriteBytes(scan, "MZ scan setup"));
        store.WriteString(L"DownloadDriverFile", package);
        store.WriteString(L"ScanInstallDriverFileName", scan);
        store.WriteString(L"InstallMethod", c.method);
        store.WriteString(L"DeleteDriverName", c.deleteName);
        // The row says which of the two drivers the platform reports: the old one leads to the
        // removal question, the new one to the finished installation, and neither to the
        // installation question.
        if (c.oldStillInstalled) p.installed.insert(c.deleteName);
        if (c.newInstalled) p.installed.insert(kDriver);
        q.answers = {c.answer};
        h.endAction = c.endAction;
        // The fake wizard deletes no files, so a file that is gone afterwards was deleted by the
        // resume.
        w.ResumeDriverInstall(3);
        for (const WizardRun& run : h.wizards)
            EXPECT_EQ(package, run.pending.downloadFile) << "the wizard is handed the package it may delete";
        EXPECT_EQ(c.kept, Exists(package));
        EXPECT_EQ(c.kept, Exists(scan));
        // The stored path follows the file: kept together or cleared together, so the next start
        // does not look for a package that no longer exists.
        EXPECT_EQ(c.kept ? package : L"", Text(L"DownloadDriverFile"));
        // Tidies up after the rows that keep their files; in the others there is nothing left to
        // delete.
        DeleteFileW(package.c_str());
        DeleteFileW(scan.c_str());
    }
}

// A ProgramState that says an outside setup runs cannot be true at a start:
// nothing is resumed from it and shutting down is allowed again.
TEST_F(WorkStateTest, AStateOfARunningOutsideSetupIsClearedAtStart) {
    for (DWORD state : {DWORD(PS_SCAN_SETUP_RUNNING), DWORD(PS_SCAN_REMOVING)}) {
        SCOPED_TRACE(state);
        WipeProductKey();
        FakeHost h;
        FakePlatform p;
        FakePrompt q;
        CWorkState w(h, p, q, store);
        // Full job values are stored next to the state, so the empty wizard and prompt lists below
        // show that the job is really dropped and not just found incomplete.
        PlantDriverJob(state);
        h.settings.m_nProgramState = state;
        // Ends the version check at its first step, so no answers have to be prepared for it.
        h.probeResult = SVC_NETWORK_NOT_READY;
        std::wstring package = TempFile(L"pkg"), scan = TempFile(L"scan");
        ASSERT_TRUE(WriteBytes(package, "MZ driver setup"));
        ASSERT_TRUE(WriteBytes(scan, "MZ scan setup"));
        store.WriteString(L"DownloadDriverFile", package);
        store.WriteString(L"ScanInstallDriverFileName", scan);
        w.ResumeAtStart();
        EXPECT_EQ(0u, Number(L"ProgramState"));
        EXPECT_EQ(0u, h.settings.m_nProgramState);
        EXPECT_EQ(1, h.probes) << "the start goes on as with nothing pending";
        EXPECT_TRUE(h.wizards.empty());
        EXPECT_FALSE(Exists(package));
        EXPECT_FALSE(Exists(scan));
        // The session check goes by the stored ProgramState, which the start has just set to 0;
        // with the old state left in place, shutting down could be refused although no setup runs.
        EXPECT_TRUE(w.MayEndSession());
        EXPECT_TRUE(q.shown.empty());
    }
}

// The final check may send the user on to a reinstallation that downloads the
// package again under the same name and asks for a restart: that package is
// the next start's.
TEST_F(WorkStateTest, TheFinalCheckKeepsAPackageAReinstallationDownloadedAgain) {
    PlantDriverJob(5);
    std::wstring package = TempFile(L"pkg");
    ASSERT_TRUE(WriteBytes(package, "MZ setup"));
    store.WriteString(L"DownloadDriverFile", package);
    store.WriteNumber(L"TestPage", 1);
    platform.installed = {kDriver};
    // Plays the wizard's part between the start of the final check and its end action: the file is
    // replaced under the same name, the job saved and the state written.
    host.duringWizard = [&] {
        // Task 2: the old driver removed, the job written for the restart.
        ASSERT_TRUE(WriteBytes(package, "MZ setup downloaded again"));
        // Starts from the stored job, so the fields that are not set here keep what the resume has
        // left in the registry.
        DriverJob job = DriverJob::Load(store);
        job.downloadFile = package;
        job.deleteDriverName = kDriver;
        job.Save(store);
        WriteProgramState(store, PS_DRIVER_JOB);
    };
    host.endAction = END_RESTART;
    work.ResumeDriverInstall(5);
    ASSERT_EQ(1u, host.wizards.size());
    // Compares the content and not just the existence. Deleting by the path remembered from before
    // the wizard would hit this new file, since both downloads share one name.
    EXPECT_EQ("MZ setup downloaded again", ReadBytes(package));
    EXPECT_EQ(package, Text(L"DownloadDriverFile"));
    // The state written during the wizard survives the end of the resume, so the next start finds
    // the job and resumes it.
    EXPECT_EQ(3u, Number(L"ProgramState"));
    EXPECT_EQ(1, platform.reboots);
    DeleteFileW(package.c_str());
}

// The wizard's restart (now or later) with work left brings the program back
// although autostart is off; without work it adds no Run entry.
TEST_F(WorkStateTest, AWizardRestartWithWorkLeftWritesTheRunEntry) {
    struct Case {
        int endAction;
        DWORD stateLeft;
        bool run;
        bool leaves;
    };
    // Two conditions meet here: the end action must be restart or exit, and the stored state must
    // not be idle. Leaving with an idle state returns true but writes no Run entry; with the other
    // end actions the program stays, so pending work changes nothing.
    const Case cases[] = {
        {END_RESTART, PS_DRIVER_JOB, true, true},    {END_EXIT, PS_DRIVER_JOB, true, true},
        {END_RESTART, PS_FIRST_INSTALL, true, true}, {END_EXIT, PS_SCAN_REINSTALL, true, true},
        {END_RESTART, PS_IDLE, false, true},         {END_EXIT, PS_IDLE, false, true},
        {END_NOTHING, PS_DRIVER_JOB, false, false},  {END_CANCEL_INSTALL, PS_DRIVER_JOB, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "end " << c.endAction << " state " << c.stateLeft);
        WipeProductKey();
        FakeHost h;
        FakePlatform p;
        FakePrompt q;
        CWorkState w(h, p, q, store);
        // Autostart is switched off, so a Run entry found below comes from the pending work and
        // not from the user's setting.
        store.WriteNumber(L"ProgramAutoExec", 0);
        store.WriteNumber(L"ProgramState", c.stateLeft);
        EXPECT_EQ(c.leaves, w.LeaveForEndAction(c.endAction));
        std::wstring run;
        EXPECT_EQ(c.run, RunValue(run));
        EXPECT_EQ(c.endAction == END_RESTART ? 1 : 0, p.reboots);
    }
}

// ---- Cleaner step ------------------------------------------------------------------

class CleanerStepTest : public WorkStateTest {
protected:
    void SetUp() override {
        WorkStateTest::SetUp();
        folder = TempFolder(L"kt204prog");
        // Has to be set before a test resumes, because both the catalog copy and the cleaner's
        // path are built from this folder.
        platform.programFolder = folder;
        PlantDriverJob(3);
        store.WriteString(L"DeleteDriverName", L"Varnelo LP-1100");
        store.WriteNumber(L"ExecutionCleaner", 1);
    }
    // Puts the section header in front; the caller supplies the count line and the names, numbered
    // from 0.
    void Catalog(const char* names) { host.catalogText = std::string("[PrinterLists]\r\n") + names; }
    std::wstring folder;
};

TEST_F(CleanerStepTest, ADriverTheCatalogDoesNotListGoesOnToTheInstallationCheck) {
    // The catalog lists "Varnelo LP-1200", while the job's driver is "Varnelo LP-1200 Series". The
    // whole name is compared, so the shorter entry is no match.
    Catalog("count=2\r\n0=Varnelo IJ-560\r\n1=Varnelo LP-1200\r\n");
    work.ResumeDriverInstall(3);
    ASSERT_EQ(1u, host.catalogRequests.size());
    EXPECT_NE(folder, host.catalogRequests[0]) << "the download never goes into the program folder";
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(host.catalogRequests[0].c_str()))
        << "the download's own folder is gone";
    EXPECT_EQ("[PrinterLists]\r\ncount=2\r\n0=Varnelo IJ-560\r\n1=Varnelo LP-1200\r\n",
              ReadBytes(folder + L"prt_info.ini"));
    EXPECT_TRUE(platform.started.empty()) << "no cleaner";
    EXPECT_EQ(1, host.cleanerFlag);
    // The step is used up even though no cleaner ran, so a later start does not fetch the catalog
    // for this job again.
    EXPECT_EQ(0u, Number(L"ExecutionCleaner"));
    // The installation check and its question follow.
    EXPECT_EQ((std::vector<std::wstring>{L"Varnelo LP-1100", kDriver}), platform.driverQuestions);
    ASSERT_EQ(1u, prompt.shown.size());
    EXPECT_EQ(Fill(IDS_RESUME_INSTALL_NEW_ASK_FMT, kDriver, L"2.10"), prompt.shown[0].text);
    ExpectEverythingCleared();
}

TEST_F(CleanerStepTest, TheStartedCleanerLeavesTheJobForTheNextStart) {
    // The driver stands in the middle of the list, under number 1 of 0 to 2, so the lookup has to
    // go past the first entry.
    Catalog("count=3\r\n0=Varnelo IJ-560\r\n1=Varnelo LP-1200 Series\r\n2=Varnelo LC-3400MF\r\n");
    work.ResumeDriverInstall(3);
    ASSERT_EQ(1u, platform.started.size());
    // Path and driver name are both in quotes: the name contains blanks and would otherwise fall
    // apart into several arguments.
    EXPECT_EQ(L"\"" + folder + L"KTCleaner.exe\" /d\"Varnelo LP-1200 Series\"", platform.started[0]);
    EXPECT_EQ(std::vector<DWORD>{CWorkState::kNetworkWaitMs}, platform.waits);
    ASSERT_EQ(1u, host.records.size());
    EXPECT_EQ(1, host.records[0].group);
    EXPECT_EQ(kDriver, host.records[0].driver);
    EXPECT_EQ(Res(IDS_LOG_CLEANER_STARTED), host.records[0].text);
    EXPECT_EQ(8, host.records[0].detailClass);
    std::wstring run, expectedRun;
    ASSERT_TRUE(RunValue(run)) << "the program comes back after the cleaner's restart";
    ASSERT_TRUE(CRegistryStore::AutoStartPath(expectedRun));
    EXPECT_EQ(expectedRun, run);
    // The two values work together at the next start: state 3 makes it resume the job, and the
    // cleared ExecutionCleaner keeps it from starting the cleaner a second time.
    EXPECT_EQ(3u, Number(L"ProgramState"));
    EXPECT_EQ(0u, Number(L"ExecutionCleaner"));
    EXPECT_EQ(kDriver, Text(L"InstallDriverName")) << "the job values stay";
    EXPECT_EQ(L"Varnelo LP-1100", Text(L"DeleteDriverName"));
    EXPECT_EQ(1, host.settings.m_bBusy) << "the resume ends without its last step";
    // One question only, about the old driver. The new driver is not looked up, because the resume
    // stops once the cleaner has started.
    EXPECT_EQ((std::vector<std::wstring>{L"Varnelo LP-1100"}), platform.driverQuestions);
    EXPECT_TRUE(prompt.shown.empty());
}

TEST_F(CleanerStepTest, ACatalogServedUnderAnotherNameIsKeptAsTheProgramsCopy) {
    host.catalogServedName = L"prt_info_0412.ini";
    Catalog("count=1\r\n0=Varnelo LP-1200 Series\r\n");
    work.ResumeDriverInstall(3);
    // The copy has the program's fixed name whatever the service called the file. The lookup reads
    // this name, so a copy stored under the served one would not be found.
    EXPECT_EQ("[PrinterLists]\r\ncount=1\r\n0=Varnelo LP-1200 Series\r\n", ReadBytes(folder + L"prt_info.ini"));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((folder + L"prt_info_0412.ini").c_str()));
    ASSERT_EQ(1u, platform.started.size()) << "the listed driver goes to the cleaner";
    EXPECT_EQ(L"\"" + folder + L"KTCleaner.exe\" /d\"Varnelo LP-1200 Series\"", platform.started[0]);
}

TEST_F(CleanerStepTest, AServedNameOfAProgramFileNeverReachesTheProgramFolder) {
    // The service names the file it sends: a catalog named like the cleaner.
    const std::string cleaner = "MZ the cleaner itself";
    ASSERT_TRUE(WriteBytes(folder + L"KTCleaner.exe", cleaner));
    host.catalogServedName = L"KTCleaner.exe";
    Catalog("count=1\r\n0=Varnelo LP-1200 Series\r\n");
    work.ResumeDriverInstall(3);
    // The existing cleaner keeps its content. Had the download been written to the program folder
    // under its served name, the catalog text would have replaced the program that is started
    // next.
    EXPECT_EQ(cleaner, ReadBytes(folder + L"KTCleaner.exe"));
    ASSERT_EQ(1u, host.catalogRequests.size());
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    // A find result of 0 means that the path begins with the temporary folder.
    EXPECT_EQ(0u, host.catalogRequests[0].find(temp)) << "downloaded below the temporary folder";
    // Folder and served name together give the place where the fake wrote the file; it must not be
    // left there.
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((host.catalogRequests[0] + L"KTCleaner.exe").c_str()));
    EXPECT_EQ("[PrinterLists]\r\ncount=1\r\n0=Varnelo LP-1200 Series\r\n", ReadBytes(folder + L"prt_info.ini"))
        << "a file that reads as a catalog replaces the copy";
    ASSERT_EQ(1u, platform.started.size());
}

TEST_F(CleanerStepTest, AServedFileThatIsNoCatalogLeavesTheCopyAsItWas) {
    const std::string copy = "[PrinterLists]\r\ncount=1\r\n0=Varnelo LP-1200 Series\r\n";
    struct {
        const char* served;
    } cases[] = {
        {"<html><body>Service unavailable</body></html>"},
        {"MZ\x90\x00\x03"},
        {"[PrinterLists]\r\ncount=0\r\n"},
        {"[PrinterLists]\r\ncount=3\r\n0=Varnelo LP-1200 Series\r\n"},  // names missing
        {"[PrinterLists]\r\ncount=999999999\r\n0=Varnelo LP-1200 Series\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.served);
        // Each pass starts from a good copy, so damage done by one served file cannot hide behind
        // the next.
        ASSERT_TRUE(WriteBytes(folder + L"prt_info.ini", copy));
        host.catalogText = c.served;
        host.catalogRequests.clear();
        platform.started.clear();
        PlantDriverJob(3);
        // The cleaner started in the previous pass has set this to 0; without a new 1 the step
        // would be skipped and no catalog requested.
        store.WriteNumber(L"ExecutionCleaner", 1);
        work.ResumeDriverInstall(3);
        EXPECT_EQ(copy, ReadBytes(folder + L"prt_info.ini"));
        ASSERT_EQ(1u, host.catalogRequests.size());
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(host.catalogRequests[0].c_str()))
            << "the refused download is gone with its folder";
        EXPECT_EQ(1u, platform.started.size()) << "the copy still lists the driver";
    }
}

TEST_F(CleanerStepTest, ACleanerThatDoesNotStartIsReportedAndNothingIsResumedLater) {
    Catalog("count=1\r\n0=Varnelo LP-1200 Series\r\n");
    platform.startOk = false;
    work.ResumeDriverInstall(3);
    ASSERT_EQ(1u, prompt.shown.size());
    EXPECT_EQ(Res(IDS_RUN_PROGRAM_FAILED), prompt.shown[0].text);
    EXPECT_EQ(UINT(MB_OK | MB_ICONERROR), prompt.shown[0].type);
    // A state left at 3 would make the next start resume the job. With the cleaner not running
    // there is no restart to wait for, so the state is cleared and neither a log record nor a Run
    // entry is written.
    EXPECT_EQ(0u, Number(L"ProgramState"));
    EXPECT_EQ(0u, Number(L"ExecutionCleaner"));
    EXPECT_TRUE(host.records.empty());
    std::wstring run;
    EXPECT_FALSE(RunValue(run));
}

TEST_F(CleanerStepTest, AFailedCatalogDownloadGoesThroughTheErrorHandlingAndTheOldCopyServes) {
    // An earlier catalog that lists the driver, so the cleaner can start without a fresh download.
    ASSERT_TRUE(WriteBytes(folder + L"prt_info.ini", "[PrinterLists]\r\ncount=1\r\n0=Varnelo LP-1200 Series\r\n"));
    host.catalogCode = SVC_SERVER_ERROR;
    host.errorAnswer = kServiceRetry;  // a code the handling retries silently: bounded
    work.ResumeDriverInstall(3);
    // The handler answers "retry" each time, so the number of calls is the limit itself. The
    // parentheses matter: they ask for that many equal elements, while braces would make a list of
    // two numbers.
    EXPECT_EQ(std::vector<int>(CWorkState::kMaxSilentRetries, SVC_SERVER_ERROR), host.serviceErrors);
    ASSERT_EQ(1u, platform.started.size());
    EXPECT_EQ(3u, Number(L"ProgramState"));
}

TEST_F(CleanerStepTest, ADriverNameWithAQuoteNeverReachesTheCommandLine) {
    // Between the quotes of the command line this name would give /d"Evil" /x "": its own quote
    // ends the argument early, and /x would arrive as a separate switch.
    store.WriteString(L"InstallDriverName", L"Evil\" /x \"");
    // Lists the very same name, so the lookup succeeds and the quote alone is what keeps the
    // cleaner from starting.
    Catalog("count=1\r\n0=Evil\" /x \"\r\n");
    work.ResumeDriverInstall(3);
    EXPECT_TRUE(platform.started.empty());
    ASSERT_FALSE(prompt.shown.empty());
    EXPECT_EQ(Res(IDS_RUN_PROGRAM_FAILED), prompt.shown[0].text);
}

// ---- Scan driver resume and other devices -----------------------------------------

TEST_F(WorkStateTest, ScanDriverResumeAsksAndClearsTheScanKeys) {
    // Both answers end in the same cleared state; Yes merely runs the wizard first.
    for (int answer : {IDYES, IDNO}) {
        SCOPED_TRACE(answer);
        // Written anew in each pass, because the resume clears these values and the second answer
        // needs them again.
        store.WriteNumber(L"ProgramState", 7);
        store.WriteString(L"ScanInstallDriverFileName", L"C:\\temp\\scan.exe");
        store.WriteNumber(L"IsInstallScan", 1);
        store.WriteNumber(L"DiagnosisExecuteOk", 1);
        host.wizards.clear();
        prompt.shown.clear();
        prompt.answers = {answer};
        // A restart is what the driver resume would act on. It is set here to show that this
        // resume does not.
        host.endAction = END_RESTART;
        work.ResumeScanDriver();
        ASSERT_EQ(1u, prompt.shown.size());
        EXPECT_EQ(Res(IDS_RESUME_SCAN_REINSTALL_ASK), prompt.shown[0].text);
        EXPECT_EQ(UINT(MB_YESNO | MB_ICONQUESTION), prompt.shown[0].type);
        if (answer == IDYES) {
            ASSERT_EQ(1u, host.wizards.size());
            EXPECT_EQ(WIZARD_RESUME_SCAN_INSTALL, host.wizards[0].mode);
            // The planted 1 is already reset when the wizard starts, as in the driver resume.
            EXPECT_EQ(0u, host.wizards[0].diagnosisExecuteOk);
        } else {
            EXPECT_TRUE(host.wizards.empty());
        }
        EXPECT_EQ(0, platform.reboots) << "the wizard's end action is not looked at";
        EXPECT_EQ(L"", Text(L"ScanInstallDriverFileName"));
        EXPECT_EQ(0u, Number(L"IsInstallScan"));
        EXPECT_EQ(0u, Number(L"ProgramState"));
        EXPECT_EQ(0, host.settings.m_bBusy);
        EXPECT_EQ(ACT_IDLE, host.settings.m_nActivity);
    }
}

TEST_F(WorkStateTest, OtherDevicesCleanUpNamesWhatWasRemoved) {
    platform.usbIds = {L"VID_2C5A&PID_1200", L"VID_2C5A&PID_3400", L"VID_2C5A&PID_0560"};
    platform.removable = {L"VID_2C5A&PID_1200", L"VID_2C5A&PID_0560"};
    work.CleanUpOtherDevices();
    // Each listed device is tried, in the order of the list; the failure of the second one does
    // not stop the third.
    EXPECT_EQ(platform.usbIds, platform.removeCalls);
    ASSERT_EQ(1u, host.records.size());
    EXPECT_EQ(6, host.records[0].group);
    EXPECT_EQ(L"", host.records[0].driver);
    // The names are joined by " / " and closed with " ]". PID_3400 could not be removed and is
    // left out, so one record names just the two that were.
    EXPECT_EQ(Res(IDS_LOG_UNKNOWN_DEVICES_PREFIX) + L"VID_2C5A&PID_1200 / VID_2C5A&PID_0560 ]", host.records[0].text);
    EXPECT_EQ(4, host.records[0].detailClass);

    platform.removable.clear();
    work.CleanUpOtherDevices();
    EXPECT_EQ(1u, host.records.size()) << "nothing removed, nothing logged";
}

// ---- Shutdown check ------------------------------------------------------------------

TEST_F(WorkStateTest, ShutdownCheck) {
    struct Case {
        DWORD state;
        DWORD downloadOk;  // 0xFFFFFFFF: missing
        int scanRemoved, installScan, cleaner;
        bool allowed;
        UINT message;                               // 0: none
        std::vector<std::pair<UINT, int>> records;  // text, detail class
        bool scanKeysCleared;
    };
    // State 9 refuses the shutdown, and so does state 8 while DownloadDriverOk is 1. State 8 with
    // 0 or no value allows it, logs the scan installation and clears the scan keys. State 3 allows
    // it and logs by the flags: the first row writes both records, the one with the cleaner flag
    // none. States 0 and 5 log nothing, even with flags set.
    const Case cases[] = {
        {9, 0, 0, 0, 0, false, IDS_SHUTDOWN_AFTER_REMOVE, {}, false},
        {8, 1, 0, 0, 0, false, IDS_SHUTDOWN_AFTER_INSTALL, {}, false},
        {8, 0, 0, 0, 0, true, 0, {{IDS_LOG_SCAN_INSTALLED, 3}}, true},
        {8, 0xFFFFFFFF, 0, 0, 0, true, 0, {{IDS_LOG_SCAN_INSTALLED, 3}}, true},
        {3, 0, 1, 1, 0, true, 0, {{IDS_LOG_SCAN_REMOVED, 3}, {IDS_LOG_DRIVER_REMOVED, 2}}, false},
        {3, 0, 1, 0, 1, true, 0, {}, false},
        {3, 0, 0, 1, 0, true, 0, {{IDS_LOG_DRIVER_REMOVED, 2}}, false},
        {0, 1, 1, 1, 0, true, 0, {}, false},
        {5, 1, 1, 1, 0, true, 0, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << " downloadOk " << c.downloadOk << " scanRemoved "
                                        << c.scanRemoved << " installScan " << c.installScan);
        WipeProductKey();
        FakeHost h;
        FakePlatform p;
        FakePrompt q;
        CWorkState w(h, p, q, store);
        store.WriteNumber(L"ProgramState", c.state);
        // 0xFFFFFFFF marks a row in which the value is not written at all, so it stays missing
        // after the wipe.
        if (c.downloadOk != 0xFFFFFFFF) store.WriteNumber(L"DownloadDriverOk", c.downloadOk);
        store.WriteNumber(L"IsInstallScan", c.installScan);
        store.WriteString(L"InstallDriverName", kDriver);
        store.WriteString(L"DeleteDriverName", L"Varnelo LP-1100");
        store.WriteString(L"ScanUninstallKey", L"scan-key");
        store.WriteNumber(L"LogCount", 4);
        h.scanRemoved = c.scanRemoved;
        h.cleanerFlag = c.cleaner;

        EXPECT_EQ(c.allowed, w.MayEndSession());
        if (c.message) {
            ASSERT_EQ(1u, q.shown.size());
            EXPECT_EQ(Res(c.message), q.shown[0].text);
            EXPECT_EQ(Res(IDS_PRODUCT_NAME), q.shown[0].title);
            EXPECT_EQ(UINT(MB_OK), q.shown[0].type);
        } else {
            EXPECT_TRUE(q.shown.empty());
        }
        // An ASSERT, since the loop below indexes both lists by the same number and would read
        // past the end of a shorter one.
        ASSERT_EQ(c.records.size(), h.records.size());
        for (size_t i = 0; i < c.records.size(); ++i) {
            EXPECT_EQ(1, h.records[i].group);
            EXPECT_EQ(Res(c.records[i].first), h.records[i].text);
            EXPECT_EQ(c.records[i].second, h.records[i].detailClass);
            // The record of a removed driver names the old driver from DeleteDriverName; the scan
            // records name the new one from InstallDriverName.
            EXPECT_EQ(c.records[i].first == IDS_LOG_DRIVER_REMOVED ? L"Varnelo LP-1100" : kDriver, h.records[i].driver);
        }
        EXPECT_EQ(c.scanKeysCleared ? L"" : L"scan-key", Text(L"ScanUninstallKey"));
        // Apart from the finished scan installation, the check leaves the stored state as it is:
        // after a refused or an uneventful shutdown check, the work is still pending.
        EXPECT_EQ(c.scanKeysCleared ? 0u : c.state, Number(L"ProgramState"));
        // The counter goes from 4 to 5 only in the rows of the finished scan installation. The
        // state 3 rows send records too and leave it at 4.
        EXPECT_EQ(c.scanKeysCleared ? 5u : 4u, Number(L"LogCount"));
    }
}

// ---- Program version check and update -------------------------------------------------

TEST_F(WorkStateTest, WrongVersionIsAskedAgainWithTheFallbackVersion) {
    for (bool interactive : {false, true}) {
        SCOPED_TRACE(interactive);
        host.versionsAsked.clear();
        // Two answers are queued: the refusal of the program's own version, then a success for the
        // second request. The fake takes them from the front, in this order.
        host.versionAnswers = {{SVC_WRONG_VERSION, 0, L""}, {SVC_OK, SVC_NOT_NEW_VERSION, L"3.2.0"}};
        int state = 0;
        std::wstring newest;
        EXPECT_EQ(1, work.CheckVersion(interactive, true, state, newest));
        // First the program's own version, then the fallback 0.0.0, which lets the service answer
        // with its newest version anyway.
        EXPECT_EQ((std::vector<std::wstring>{L"3.2.0", L"0.0.0"}), host.versionsAsked);
        EXPECT_EQ(SVC_NOT_NEW_VERSION, state);
        EXPECT_EQ(L"ABCDEFGHIJKLMNO", host.keysSent.back()) << "the user key as stored";
        EXPECT_EQ(interactive, host.visibleFlags.back());

        // The fallback refused as well: given up, not asked forever.
        host.versionsAsked.clear();
        // The third answer would succeed, so a third request would return 1. The result 0 and the
        // two recorded versions show that the check stops before it.
        host.versionAnswers = {{SVC_WRONG_VERSION, 0, L""}, {SVC_WRONG_VERSION, 0, L""}, {SVC_OK, 0, L""}};
        EXPECT_EQ(0, work.CheckVersion(interactive, true, state, newest));
        EXPECT_EQ(2u, host.versionsAsked.size());
        // Holds for the interactive form as well: a refused version is dealt with inside the check
        // and is not passed to the service error handling.
        EXPECT_TRUE(host.serviceErrors.empty());
    }
}

TEST_F(WorkStateTest, ServiceFailuresAreHandledOnlyByTheInteractiveCheck) {
    // Start-time form: silent.
    host.versionAnswers = {{SVC_NETWORK_NOT_READY, 0, L""}};
    int state = 0;
    std::wstring newest;
    EXPECT_EQ(0, work.CheckVersion(false, false, state, newest));
    EXPECT_TRUE(host.serviceErrors.empty());
    EXPECT_TRUE(prompt.shown.empty());

    // Interactive form: the handling decides; a retry asks again.
    host.errorAnswer = kServiceRetry;
    // The first answer fails, the handler says "retry", and the second request succeeds. One
    // service error is recorded and the caller sees nothing but the final result.
    host.versionAnswers = {{SVC_NETWORK_NOT_READY, 0, L""}, {SVC_OK, SVC_MUST_UPDATE, L"3.3.0"}};
    EXPECT_EQ(1, work.CheckVersion(true, true, state, newest));
    EXPECT_EQ(std::vector<int>{SVC_NETWORK_NOT_READY}, host.serviceErrors);
    EXPECT_EQ(SVC_MUST_UPDATE, state);
    EXPECT_EQ(L"3.3.0", newest);

    host.errorAnswer = kServiceGiveUp;
    host.serviceErrors.clear();
    host.versionAnswers = {{SVC_SERVER_ERROR, 0, L""}};
    // Giving up ends the check with 0 after a single request and a single call of the handler.
    EXPECT_EQ(0, work.CheckVersion(true, true, state, newest));
    EXPECT_EQ(std::vector<int>{SVC_SERVER_ERROR}, host.serviceErrors);
}

TEST_F(WorkStateTest, AWrongUserKeyIsReplacedAndTheCheckAsksWithTheNewKey) {
    host.errorAnswer = kServiceRetry;
    // The new key is stored before the handler's "retry" goes back. The check must therefore read
    // the key again for each request; a key read once at the beginning would be refused a second
    // time.
    host.onServiceError = [&](int code) {
        if (code == SVC_WRONG_USER_KEY) store.WriteString(L"UserKey", L"VRN24NEWKEY0001");
    };
    host.versionAnswers = {{SVC_WRONG_USER_KEY, 0, L""}, {SVC_OK, SVC_NOT_NEW_VERSION, L"3.2.0"}};
    int state = 0;
    std::wstring newest;
    EXPECT_EQ(1, work.CheckVersion(true, true, state, newest));
    EXPECT_EQ((std::vector<std::wstring>{L"ABCDEFGHIJKLMNO", L"VRN24NEWKEY0001"}), host.keysSent);
}

TEST_F(WorkStateTest, StartTimeCheckOffersOnlyAMandatoryUpdate) {
    struct Case {
        int state;
        int answer;
        int result;
        bool asked, started;
    };
    // The result is 0 once an update is mandatory, whatever the user answers, and 1 otherwise. An
    // optional update is not mentioned at start; ProgramUpdateJob is where it is offered.
    const Case cases[] = {
        {SVC_NOT_NEW_VERSION, IDYES, 1, false, false},
        {SVC_NEED_NOT_UPDATE, IDYES, 1, false, false},
        {SVC_MUST_UPDATE, IDNO, 0, true, false},
        {SVC_MUST_UPDATE, IDYES, 0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << " answer " << c.answer);
        prompt.shown.clear();
        prompt.answers = {c.answer};
        platform.started.clear();
        host.versionAnswers = {{SVC_OK, c.state, L"3.3.0"}};
        EXPECT_EQ(c.result, work.StartTimeVersionCheck());
        ASSERT_EQ(c.asked ? 1u : 0u, prompt.shown.size());
        if (c.asked) {
            EXPECT_EQ(Fill(IDS_PROGRAM_MUST_UPDATE_ASK, L"3.3.0"), prompt.shown[0].text);
            EXPECT_EQ(UINT(MB_YESNO | MB_ICONQUESTION), prompt.shown[0].type);
        }
        if (c.started) {
            ASSERT_EQ(1u, platform.started.size());
            // The path is quoted, and the new version is the last argument. That text comes from
            // the service, so it has to pass IsPlainVersionText before it is used here.
            EXPECT_EQ(L"\"C:\\kt204-nowhere\\system32\\Update204.dll\" UPDATE204_OK 3.3.0", platform.started[0]);
        } else {
            EXPECT_TRUE(platform.started.empty());
        }
    }
}

TEST_F(WorkStateTest, VersionPreCheckProbesTheConnectionFirst) {
    host.probeResult = SVC_NETWORK_NOT_READY;
    EXPECT_EQ(0, work.VersionPreCheck());
    // No request went out: without a connection the check ends after the probe, silently and with
    // 0.
    EXPECT_TRUE(host.versionsAsked.empty());
    host.probeResult = SVC_OK;
    host.versionAnswers = {{SVC_OK, SVC_NOT_NEW_VERSION, L"3.2.0"}};
    EXPECT_EQ(1, work.VersionPreCheck());
    EXPECT_EQ(1u, host.versionsAsked.size());
    EXPECT_FALSE(host.visibleFlags[0]) << "the start-time request runs invisibly";
}

TEST_F(WorkStateTest, ProgramUpdateJob) {
    struct Case {
        int state;
        int answer;
        UINT message;
        bool startOk;
        bool started;
        bool failureShown;
    };
    // An optional and a mandatory update both need a Yes, under different texts; an up-to-date
    // program gets a plain message. The last row lets the start fail: it counts as started, since
    // the fake records the attempt, and a second message follows.
    const Case cases[] = {
        {SVC_NOT_NEW_VERSION, IDYES, IDS_PROGRAM_UP_TO_DATE, true, false, false},
        {SVC_NEED_NOT_UPDATE, IDNO, IDS_PROGRAM_OPTIONAL_UPDATE_ASK, true, false, false},
        {SVC_NEED_NOT_UPDATE, IDYES, IDS_PROGRAM_OPTIONAL_UPDATE_ASK, true, true, false},
        {SVC_MUST_UPDATE, IDYES, IDS_PROGRAM_MUST_UPDATE_ASK, true, true, false},
        {SVC_MUST_UPDATE, IDYES, IDS_PROGRAM_MUST_UPDATE_ASK, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << " answer " << c.answer << " start " << c.startOk);
        prompt.shown.clear();
        prompt.answers = {c.answer};
        platform.started.clear();
        platform.startOk = c.startOk;
        host.statusShown.clear();
        // The fixture's host serves all rows, and exactly one snapshot per run is expected below.
        host.duringCheck.clear();
        host.versionAnswers = {{SVC_OK, c.state, L"3.3.0"}};
        work.ProgramUpdateJob();
        EXPECT_EQ(std::vector<UINT>{IDS_CHECKING_VERSION}, host.statusShown);
        EXPECT_FALSE(host.statusOpen);
        ASSERT_EQ(1u, host.duringCheck.size());
        // Taken while the request was running: the job has to mark itself busy, set its activity
        // and show the status box before it asks the service.
        EXPECT_EQ(1, host.duringCheck[0].busy);
        EXPECT_EQ(ACT_PROGRAM_UPDATE, host.duringCheck[0].activity);
        EXPECT_TRUE(host.duringCheck[0].status);
        EXPECT_TRUE(host.visibleFlags.back());
        // The question or message is always first; only a failed start adds a second one.
        ASSERT_EQ(c.failureShown ? 2u : 1u, prompt.shown.size());
        if (c.message == IDS_PROGRAM_UP_TO_DATE) {
            EXPECT_EQ(Res(c.message), prompt.shown[0].text);
            EXPECT_EQ(UINT(MB_OK), prompt.shown[0].type);
        } else {
            EXPECT_EQ(Fill(c.message, L"3.3.0"), prompt.shown[0].text);
            EXPECT_EQ(UINT(MB_YESNO | MB_ICONQUESTION), prompt.shown[0].type);
        }
        EXPECT_EQ(c.started ? 1u : 0u, platform.started.size());
        if (c.failureShown) {
            EXPECT_EQ(Res(IDS_RUN_PROGRAM_FAILED), prompt.shown[1].text);
            EXPECT_EQ(UINT(MB_OK), prompt.shown[1].type) << "no icon in the job";
        }
        EXPECT_EQ(0, host.settings.m_bBusy);
        EXPECT_EQ(ACT_IDLE, host.settings.m_nActivity);
    }
}

TEST_F(WorkStateTest, UpdateJobGivenUpOrNestedShowsNothingMore) {
    host.versionAnswers = {{SVC_SERVER_ERROR, 0, L""}};
    // The default answer of the handler is "give up", so the job ends after one error and leaves
    // any message about it to the handler.
    work.ProgramUpdateJob();
    EXPECT_EQ(std::vector<int>{SVC_SERVER_ERROR}, host.serviceErrors);
    EXPECT_TRUE(prompt.shown.empty());

    // Run inside a job (the service error handling asks for it): that job's
    // busy flag and activity come back.
    host.settings.m_bBusy = 1;
    host.settings.m_nActivity = ACT_DIAGNOSIS;
    host.versionAnswers = {{SVC_OK, SVC_NOT_NEW_VERSION, L"3.2.0"}};
    work.ProgramUpdateJob();
    // The job puts back what it found instead of resetting to idle. In the runs above it found 0
    // and ACT_IDLE, so only a nested run can show the difference.
    EXPECT_EQ(1, host.settings.m_bBusy);
    EXPECT_EQ(ACT_DIAGNOSIS, host.settings.m_nActivity);
}

TEST_F(WorkStateTest, AVersionTextThatIsNotPlainNeverReachesTheCommandLine) {
    // A blank would add an argument, a quote or an ampersand could change how the line is read,
    // and an empty text would leave the updater without a version.
    for (const wchar_t* version : {L"3.3.0 /x", L"3.3.0\"", L"", L"3.3.0&calc"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(version)));
        prompt.shown.clear();
        prompt.answers = {IDYES};
        host.versionAnswers = {{SVC_OK, SVC_MUST_UPDATE, version}};
        EXPECT_EQ(0, work.StartTimeVersionCheck());
        EXPECT_TRUE(platform.started.empty());
        // First the question about the update, then the failure message: the text is checked after
        // the user has agreed, when the command line is about to be built.
        ASSERT_EQ(2u, prompt.shown.size());
        EXPECT_EQ(Res(IDS_RUN_PROGRAM_FAILED), prompt.shown[1].text);
        EXPECT_EQ(UINT(MB_OK | MB_ICONERROR), prompt.shown[1].type) << "error icon at start";
    }
    // Digits, dots, letters, a hyphen and an underscore are plain.
    EXPECT_TRUE(CWorkState::IsPlainVersionText(L"3.2.1"));
    EXPECT_TRUE(CWorkState::IsPlainVersionText(L"3.3.0-beta_1"));
}

// Gives program and system folder real temporary places, so the copying can be checked by file
// content. State 6 is set both in the registry and in memory: the dispatch follows the one in
// memory, and the stored one must read 0 at the end.
class UpdateCompletionTest : public WorkStateTest {
protected:
    void SetUp() override {
        WorkStateTest::SetUp();
        program = TempFolder(L"kt204prog");
        system = TempFolder(L"kt204sys");
        platform.programFolder = program;
        platform.systemFolder = system;
        store.WriteNumber(L"ProgramState", 6);
        host.settings.m_nProgramState = 6;
    }
    std::wstring program, system;
};

TEST_F(UpdateCompletionTest, CopiesTheUpdateManagerWithUUpdate204LastAndClearsTheProgramFolder) {
    ASSERT_TRUE(WriteBytes(program + L"Lang_OTHER_KOR.dll", "language module"));
    ASSERT_TRUE(WriteBytes(program + L"Update204.dll", "update manager"));
    // This file takes the name Update204.dll in the system folder. Three versions compete for that
    // name: the installed one, the one from Update204.dll and this one. It is copied last, so its
    // content is what remains; in the other order the older text would win.
    ASSERT_TRUE(WriteBytes(program + L"UUpdate204.dll", "newer update manager"));
    ASSERT_TRUE(WriteBytes(system + L"Update204.dll", "installed update manager"));
    work.ResumeAtStart();

    EXPECT_EQ("language module", ReadBytes(system + L"Lang_OTHER_KOR.dll"));
    EXPECT_EQ("newer update manager", ReadBytes(system + L"Update204.dll"));
    // The sources are removed from the program folder, so a later completion does not find the
    // files of this update again.
    for (const wchar_t* name : {L"Lang_OTHER_KOR.dll", L"Update204.dll", L"UUpdate204.dll"})
        EXPECT_FALSE(Exists(program + name)) << testing::PrintToString(std::wstring(name));
    ASSERT_EQ(1u, prompt.shown.size());
    EXPECT_EQ(Res(IDS_PROGRAM_UPDATE_DONE), prompt.shown[0].text);
    EXPECT_EQ(UINT(MB_OK), prompt.shown[0].type);
    EXPECT_EQ(0u, Number(L"ProgramState"));
    EXPECT_EQ(std::vector<std::wstring>{Fill(IDS_LOCAL_PROGRAM_UPDATED_FMT, L"3.2.0")}, host.localLines);
    // Raised once and lowered once, so the window does not stay above others after the message has
    // been closed.
    EXPECT_EQ((std::vector<bool>{true, false}), host.topmost);
    EXPECT_EQ(0, host.probes) << "no version check after an update";
}

TEST_F(UpdateCompletionTest, MissingSourcesAreSkipped) {
    ASSERT_TRUE(WriteBytes(program + L"Update204.dll", "update manager"));
    // Called directly, without the start-time dispatch around it. One source out of three is
    // enough: the absent ones leave no empty files behind and the closing message still appears.
    work.CompleteUpdate();
    EXPECT_EQ("update manager", ReadBytes(system + L"Update204.dll"));
    EXPECT_FALSE(Exists(system + L"Lang_OTHER_KOR.dll"));
    EXPECT_FALSE(Exists(program + L"Update204.dll"));
    EXPECT_EQ(1u, prompt.shown.size());
}
