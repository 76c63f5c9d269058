/*
 * Takes up driver and scanner work left from before a restart, and decides whether a Windows
 * session may end. ResumeAtStart branches on the program state from the settings. The driver path
 * loads the stored job, checks which drivers are present, asks the user and hands a WizardPending
 * to the wizard; LeaveForEndAction then either takes the program down or lets EndResume clear the
 * keys and return to idle. The host supplies windows, wizard and service calls, the platform the
 * system calls, and the store what lasts between runs.
 */
#include "WorkState.h"

#include "base/App.h"
#include "base/Resources.h"
#include "base/Text.h"
#include "cleaner/PrinterCatalog.h"
#include "controls/LinkOpener.h"
#include "core/SystemUtil.h"
#include "lang/resource.h"
#include "printers/PrinterSystem.h"
#include "printers/UsbHubWalk.h"
#include "service/Answer.h"
#include "service/ServiceCodes.h"
#include "wizard/WizardHost.h"

namespace {
const wchar_t kFlashVersionKey[] = L"CLSID\\{D27CDB6E-AE6D-11cf-96B8-444553540000}\\Version";
// The address ends at its open parameter; ResumeAtStart appends the escaped language.
const wchar_t kFlashGuidePage[] = L"flash/InstallFlashPlayerguide.asp?Lng=";
}  // namespace

int CWorkState::Show(const std::wstring& text, UINT type) {
    return m_prompt.Show(m_host.PromptOwner(), text, base::LoadText(IDS_PRODUCT_NAME), type);
}

int CWorkState::Show(UINT textId, UINT type) { return Show(base::LoadText(textId), type); }

// A count that cannot be read is not created; only an existing one goes up.
void CWorkState::IncrementLogCount() {
    DWORD count = 0;
    if (m_store.ReadNumber(L"LogCount", count)) m_store.WriteNumber(L"LogCount", count + 1);
}

// True means the program is on its way out. The caller must then return without EndResume, which
// would clear the job keys that the next start needs.
bool CWorkState::LeaveForEndAction(int endAction) {
    // Whatever the wizard left for the next start brings the program back,
    // also when the user keeps autostart off.
    if (endAction == END_RESTART || endAction == END_EXIT) KeepRunEntryForPendingWork(m_store);
    if (endAction == END_RESTART) {
        m_platform.Reboot();
        m_host.PostExit();
        return true;
    }
    if (endAction == END_EXIT) {
        m_host.PostExit();
        return true;
    }
    return false;
}

void CWorkState::ResumeAtStart() {
    CProgramSettings& settings = m_host.Settings();
    DWORD state = settings.m_nProgramState;
    if (state == PS_SCAN_SETUP_RUNNING || state == PS_SCAN_REMOVING) {
        // No outside setup outlives a restart: the state was left by a power
        // loss or a crash, and would refuse every shutdown from now on.
        DriverJob::Clear(m_store);
        ScanJob::Clear(m_store, true);
        // The local copy is changed along with the setting, so the switch below takes its default
        // branch.
        settings.m_nProgramState = state = PS_IDLE;
    }
    if (!m_platform.FlashPlayerInstalled()) {
        // The cable guide draws its still pictures without the player; the
        // page offers the player, and the pending work goes on.
        std::string language = base::ToCodePage(settings.m_strProgramLng, CP_ACP);
        // Escaping works on bytes, so the language goes to the ANSI code page first and the result
        // comes back to wide characters.
        m_platform.OpenPage(m_host.ServiceBaseUrl() + kFlashGuidePage +
                            base::FromCodePage(svc::EscapeValue(language), CP_ACP));
    }
    switch (state) {
    case PS_DRIVER_JOB:
    case PS_FIRST_INSTALL:
        if (m_host.WorkOsKind() == 2 || m_host.WorkOsKind() == 3) CleanUpOtherDevices();
        // The state is passed on because ResumeDriverInstall sets the stored one to idle early and
        // still has to tell a first installation from an update.
        ResumeDriverInstall(state);
        break;
    case PS_UPDATE_ARRIVED: CompleteUpdate(); break;
    case PS_SCAN_REINSTALL: ResumeScanDriver(); break;
    default: VersionPreCheck(); break;
    }

    DWORD diagnose = 0;
    m_store.ReadNumber(L"DiagnosisExecuteOk", diagnose);
    // Read after the switch, because the driver and scan resumes write 0 before they open the
    // wizard, so an old 1 does not start a diagnosis on top of it. Clearing it before use makes
    // one request start one diagnosis.
    m_store.WriteNumber(L"DiagnosisExecuteOk", 0);
    if (diagnose == 1) {
        settings.m_nProgramState = PS_RESUMED_DIAGNOSIS;
        m_host.StartDiagnosis();
    }
}

void CWorkState::CleanUpOtherDevices() {
    std::wstring removed;
    for (const std::wstring& id : m_platform.UsbDeviceIds())
        if (m_platform.RemoveUnknownDevices(id)) removed += id + L" / ";
    if (removed.empty()) return;
    // Cuts the last separator: "A / B / " becomes "A / B". The test for an empty text has to come
    // first, since size() - 3 would wrap.
    removed.resize(removed.size() - 3);
    m_host.SendLogRecord(6, L"", base::LoadText(IDS_LOG_UNKNOWN_DEVICES_PREFIX) + removed + L" ]", 4);
}

void CWorkState::EndResume() {
    ClearJobKeys(m_store);
    ClearScanKeys(m_store, false);
    CProgramSettings& settings = m_host.Settings();
    settings.m_bBusy = 0;
    settings.m_nActivity = ACT_IDLE;
    m_host.RefreshTray();
}

// Checks the old driver first, if the job names one: when it is still there the user is asked
// whether to go on in the wizard, and when it is gone the cleaner may run. Then the new driver is
// checked: when present, its installation is logged and perhaps followed by a final check with a
// test page; when absent, the user is asked whether to install it.
void CWorkState::ResumeDriverInstall(DWORD stateAtStart) {
    CProgramSettings& settings = m_host.Settings();
    settings.m_bBusy = 1;
    settings.m_nActivity = ACT_RESUMED_INSTALL;
    m_host.RefreshTray();
    m_host.SetTopmost(true);
    m_host.ShowStatus(IDS_CHECKING_SYSTEM);

    // Whatever happens below, the next start does not repeat this resume.
    WriteProgramState(m_store, PS_IDLE);

    // The references below point into this copy, so they keep the values from before the wizard
    // even when it stores another job.
    const DriverJob job = DriverJob::Load(m_store);
    const std::wstring& deleteName = job.deleteDriverName;
    const std::wstring& installName = job.installDriverName;
    const std::wstring& language = job.languageCode;
    const std::wstring& version = job.driverVersion;
    const std::wstring& downloadFile = job.downloadFile;
    const DWORD testPage = job.testPage;

    // An incomplete job is dropped without a question, and EndResume clears what is left of it.
    if (!job.Complete()) {
        m_host.CloseStatus();
        m_host.SetTopmost(false);
        EndResume();
        return;
    }
    m_host.CheckSpooler();
    m_host.CloseStatus();
    m_host.SetTopmost(false);

    CPrinterInfo printer;
    printer.m_strDriverName = installName;
    printer.m_strLanguage = language;
    printer.m_strVersion = version;

    int found = 0;
    // found counts only together with a true return; a false one skips the whole block, including
    // the cleaner.
    if (!deleteName.empty() && m_platform.IsDriverInstalled(deleteName, found)) {
        if (found) {
            // The removal before the restart did not work.
            m_host.SetTopmost(true);
            int answer = Show(
                base::Format(base::LoadText(IDS_RESUME_STILL_INSTALLED_ASK_FMT).c_str(), deleteName.c_str()), MB_YESNO);
            if (answer != IDYES) {
                m_host.SetTopmost(false);
                EndResume();
                return;
            }
            m_store.WriteNumber(L"DiagnosisExecuteOk", 0);
            m_host.SetTopmost(false);
            WizardPending pending;
            pending.printer = printer;
            pending.deleteDriverName = deleteName;
            pending.downloadFile = downloadFile;
            if (LeaveForEndAction(m_host.RunWizardWith(WIZARD_RESUME_DRIVER_INSTALL, pending))) return;
            EndResume();
            return;
        }
        // Kept in the host because CleanerStep sets the stored value to 0. MayEndSession logs the
        // old driver's removal only when this flag is 0.
        m_host.CleanerFlag() = static_cast<int>(job.executionCleaner);
        // Once the cleaner has been started the result is false, and EndResume is skipped so that
        // the stored job is still there after the restart.
        if (job.executionCleaner != 0 && !CleanerStep()) return;
    }

    // Reset because the query for the old driver used the same variable.
    found = 0;
    if (m_platform.IsDriverInstalled(installName, found) && found) {
        // The installation before the restart worked.
        m_platform.Wait(kNetworkWaitMs);
        // Uses the state handed in, since the stored one is already idle.
        bool firstInstall = stateAtStart == PS_FIRST_INSTALL;
        std::wstring text = base::Format(
            base::LoadText(firstInstall ? IDS_LOG_NEW_INSTALLED_FMT : IDS_LOG_UPDATE_INSTALLED_FMT).c_str(),
            version.c_str(), language.c_str());
        m_host.SendLogRecord(1, installName, text, firstInstall ? 22 : 2);
        IncrementLogCount();
        if (m_host.WorkOsKind() == 2 || m_host.WorkOsKind() == 3) {
            CleanUpOtherDevices();
            m_platform.ReenumerateDevices();
        }
        if (testPage == 1) {
            m_store.WriteNumber(L"DiagnosisExecuteOk", 0);
            m_host.SetTopmost(false);
            WizardPending pending;
            pending.printer = printer;
            pending.finalCheckOnly = 1;
            pending.testPageAfterInstall = static_cast<int>(testPage);
            int endAction = m_host.RunWizardWith(WIZARD_RESUME_DRIVER_INSTALL, pending);
            // The check may have gone on to a reinstallation that downloaded
            // the package again and asked for a restart: a package that the
            // stored job names now is the next start's to use or forget.
            if (!downloadFile.empty() && DriverJob::Load(m_store).downloadFile != downloadFile)
                DeleteFileW(downloadFile.c_str());
            // Comes after the deletion, so a package no longer needed is removed even when the
            // program now leaves.
            if (LeaveForEndAction(endAction)) return;
        }
        EndResume();
        return;
    }

    // The first match decides: a scan job that includes the printer driver sets the text even when
    // an old driver was to be deleted.
    std::wstring question;
    if (ScanJob::Load(m_store).withPrinterDriver == 1)
        question = base::Format(base::LoadText(IDS_RESUME_MFP_INSTALL_ASK_FMT).c_str(), installName.c_str());
    else if (!deleteName.empty())
        question =
            base::Format(base::LoadText(IDS_RESUME_INSTALL_NEW_ASK_FMT).c_str(), installName.c_str(), version.c_str());
    else
        question = base::Format(base::LoadText(IDS_RESUME_NOT_INSTALLED_ASK_FMT).c_str(), installName.c_str());
    m_host.SetTopmost(true);
    if (Show(question, MB_YESNO | MB_ICONQUESTION) == IDYES) {
        m_store.WriteNumber(L"DiagnosisExecuteOk", 0);
        m_host.SetTopmost(false);
        WizardPending pending;
        pending.printer = printer;
        pending.downloadFile = downloadFile;
        pending.downloadOk = static_cast<int>(job.downloadOk);
        pending.installMethod = job.installMethod;
        pending.testPageAfterInstall = static_cast<int>(testPage);
        if (LeaveForEndAction(m_host.RunWizardWith(WIZARD_RESUME_DRIVER_INSTALL, pending))) return;
    }
    m_host.SetTopmost(false);
    EndResume();
}

// Returns true when ResumeDriverInstall should go on with the installation itself, and false when
// it should stop, because the cleaner was started or could not be.
bool CWorkState::CleanerStep() {
    // The cleaner's catalog is refreshed first; a failure leaves the copy
    // already there.
    m_platform.Wait(kNetworkWaitMs);
    const std::wstring folder = m_platform.ProgramFolder();
    const std::wstring catalog = folder + L"prt_info.ini";
    // Ends when no download folder can be made, on success, on any answer other than retry, or
    // after too many silent retries in a row.
    for (int silent = 0;;) {
        // The service names the file: the download goes into a folder of its
        // own, and only a file that reads as a catalog replaces the copy.
        std::wstring downloads = MakeCatalogDownloadFolder();
        if (downloads.empty()) break;
        // Goes in as the folder; after SVC_OK it is used as the downloaded file.
        std::wstring destination = downloads;
        int code = m_host.GetNewCleanerIni(destination);
        AdoptDownloadedCatalog(downloads, code == SVC_OK ? destination : std::wstring(), catalog);
        if (code == SVC_OK || m_host.ReportServiceError(code) != kServiceRetry) break;
        bool asked = code == SVC_NETWORK_NOT_READY || code == SVC_OFFLINE;
        // The two network codes set the count back to 0, so they never use up the limit. With a
        // limit of 3, three other failures in a row would end the loop.
        silent = asked ? 0 : silent + 1;
        if (silent >= kMaxSilentRetries) break;
    }

    DriverJob job = DriverJob::Load(m_store);
    const std::wstring driverName = job.installDriverName;
    // Taken back before the cleaner starts, so that the next start goes on to the installation
    // instead of running it again. It also holds when the catalog does not list the driver.
    job.executionCleaner = 0;
    job.Save(m_store);
    if (!CatalogListsName(catalog, driverName)) return true;

    std::wstring line = CleanerCommandLine(folder, driverName);
    // An empty line means that the driver name was empty or contained a double quote; it is
    // reported like a failed start.
    if (line.empty() || !m_platform.StartProgram(line)) {
        Show(IDS_RUN_PROGRAM_FAILED, MB_OK | MB_ICONERROR);
        return false;
    }
    m_host.SendLogRecord(1, driverName, base::LoadText(IDS_LOG_CLEANER_STARTED), 8);
    // The cleaner restarts Windows; the program comes back and installs.
    m_store.AutoStartOn();
    // ResumeDriverInstall has already set the state to idle; without this the next start would not
    // return to the job.
    WriteProgramState(m_store, PS_DRIVER_JOB);
    return false;
}

std::wstring CWorkState::CleanerCommandLine(const std::wstring& programFolder, const std::wstring& driverName) {
    // The name travels between double quotes; one of its own would end it early.
    if (driverName.empty() || driverName.find(L'"') != std::wstring::npos) return std::wstring();
    return L"\"" + programFolder + L"KTCleaner.exe\" /d\"" + driverName + L"\"";
}

void CWorkState::ResumeScanDriver() {
    CProgramSettings& settings = m_host.Settings();
    settings.m_bBusy = 1;
    settings.m_nActivity = ACT_RESUMED_SCAN;
    m_host.RefreshTray();
    m_host.SetTopmost(true);
    if (Show(IDS_RESUME_SCAN_REINSTALL_ASK, MB_YESNO | MB_ICONQUESTION) == IDYES) {
        m_store.WriteNumber(L"DiagnosisExecuteOk", 0);
        m_host.SetTopmost(false);
        m_host.RunWizardWith(WIZARD_RESUME_SCAN_INSTALL, WizardPending());
    }
    m_host.SetTopmost(false);
    // Reached after either answer. Unlike EndResume this leaves the job keys alone and passes true
    // for the scan keys.
    ClearScanKeys(m_store, true);
    settings.m_bBusy = 0;
    settings.m_nActivity = ACT_IDLE;
    m_host.RefreshTray();
}

// Goes by the stored state, which WriteProgramState changes without touching the settings. False
// refuses the end of the session after a message; a true answer may first send log records, so the
// call is more than a query.
bool CWorkState::MayEndSession() {
    switch (ReadProgramState(m_store)) {
    case PS_SCAN_SETUP_RUNNING: {
        // An outside scan driver installer runs; here a package that is
        // not known to be downloaded counts as not downloaded.
        DriverJob unknown;
        unknown.downloadOk = 0;
        if (DriverJob::Load(m_store, unknown).downloadOk == 1) {
            Show(IDS_SHUTDOWN_AFTER_INSTALL, MB_OK);
            return false;
        }
        m_host.SendLogRecord(1, DriverJob::Load(m_store).installDriverName, base::LoadText(IDS_LOG_SCAN_INSTALLED), 3);
        IncrementLogCount();
        ClearScanKeys(m_store, true);
        return true;
    }
    case PS_SCAN_REMOVING: Show(IDS_SHUTDOWN_AFTER_REMOVE, MB_OK); return false;
    case PS_DRIVER_JOB: {
        const DriverJob job = DriverJob::Load(m_store);
        // The two records are independent of each other: one, both or neither may be sent, and the
        // session may end in each case.
        if (m_host.ScanRemovedFlag() == 1 && ScanJob::Load(m_store).withPrinterDriver == 1)
            m_host.SendLogRecord(1, job.installDriverName, base::LoadText(IDS_LOG_SCAN_REMOVED), 3);
        if (m_host.CleanerFlag() == 0 && !job.deleteDriverName.empty())
            m_host.SendLogRecord(1, job.deleteDriverName, base::LoadText(IDS_LOG_DRIVER_REMOVED), 2);
        return true;
    }
    default: return true;
    }
}

// ---- Platform -----------------------------------------------------------------

bool CWorkStatePlatform::FlashPlayerInstalled() {
    HKEY key = nullptr;
    // Being able to open the key is enough; no version is read from it.
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, kFlashVersionKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

void CWorkStatePlatform::OpenPage(const std::wstring& url) { OpenLink(url, SW_SHOWNORMAL); }

bool CWorkStatePlatform::IsDriverInstalled(const std::wstring& driverName, int& found) {
    return CPrinterSystem().IsDriverInstalled(driverName, found, 1) != 0;
}

std::vector<std::wstring> CWorkStatePlatform::UsbDeviceIds() {
    DWORD connected = 0;
    std::vector<std::wstring> ids;
    EnumUsbDevices(connected, ids);
    return ids;
}

bool CWorkStatePlatform::RemoveUnknownDevices(const std::wstring& hardwareId) {
    int removed = 0;
    // A call that succeeds but removes nothing counts as false, so CleanUpOtherDevices lists just
    // the ids for which something went.
    return CPrinterSystem().RemoveUnknownDevices(hardwareId, removed) && removed > 0;
}

void CWorkStatePlatform::ReenumerateDevices() { CPrinterSystem().ReenumerateDevices(); }

bool CWorkStatePlatform::StartProgram(const std::wstring& commandLine) {
    return CSystemUtil().RunProgram(commandLine, false);
}

void CWorkStatePlatform::Wait(DWORD milliseconds) {
    // The program's windows keep answering meanwhile.
    DWORD start = GetTickCount();
    for (;;) {
        // Worked out again on each pass because any message ends the wait early: after 300 of 1000
        // ms the next wait is at most 700. The unsigned difference survives a wrap of the tick
        // count, and the test below keeps the remaining time from going below zero.
        DWORD elapsed = GetTickCount() - start;
        if (elapsed >= milliseconds) break;
        DWORD rc = MsgWaitForMultipleObjects(0, nullptr, FALSE, milliseconds - elapsed, QS_ALLINPUT);
        // With no handles to wait for, WAIT_OBJECT_0 means that input has arrived; a false result
        // from the pump ends the wait before its time.
        if (rc == WAIT_OBJECT_0 && !base::PumpWaitingMessages()) break;
    }
}

void CWorkStatePlatform::Reboot() { CSystemUtil().Reboot(); }

std::wstring CWorkStatePlatform::ProgramFolder() {
    std::wstring folder;
    CSystemUtil().GetFolder(CSystemUtil::FolderProgramFiles, folder);
    // GetFolder has already added a backslash, and the result ends with one too, so callers append
    // a file name directly.
    return folder + L"Varnelo\\KT204\\";
}

std::wstring CWorkStatePlatform::SystemFolder() {
    std::wstring folder;
    CSystemUtil().GetFolder(CSystemUtil::FolderSystem, folder);
    return folder;
}
