// Tasks 2, 4, 5, 6 and 7: the printer driver found at the web service,
// downloaded, the old driver removed through its own uninstaller, the new one
// installed by its setup method, the scan driver of multifunction printers,
// the restart choice, and all of this resumed after a restart.
#include "DriverTasks.h"

#include <windows.h>

#include "base/Resources.h"
#include "base/Text.h"
#include "controls/DriverLanguageDialog.h"
#include "core/OsKind.h"
#include "core/ProgramSettings.h"
#include "core/RegistryStore.h"
#include "DiagnoseTask.h"
#include "DriverLogic.h"
#include "KT204PropertySheet.h"
#include "lang/resource.h"
#include "printers/PrinterSystem.h"
#include "ServiceCall.h"
#include "TestPage.h"
#include "updater/TrustCheck.h"
#include "printers/UsbHubWalk.h"

namespace {

// Diagnosis log groups and detail classes of the driver work.
constexpr int kGroupDriver = 1;
constexpr int kGroupSystemFinding = 6;
constexpr int kClassDriver = 2;
constexpr int kClassScan = 3;
constexpr int kClassUnknownDevices = 4;
constexpr int kClassNewInstall = 22;

// Failure guides.
constexpr int kGuideDefault = 3;
// A guide number goes into the sheet's m_nFailureGuide before the buttons come back. 0 means no
// guide: DriverInstallPageNext tests for it, and the two setup runners reset the field to 0 before
// they start a program.
constexpr int kGuideJobs = 4;
constexpr int kGuideTestPrint = 6;
constexpr int kGuideManualInstall = 7;

// The tasks' states (WM_WIZARD_STATE).
constexpr WPARAM kFinishOnly = WS_BTN_FINISH | WS_BTN_CANCEL_DISABLED;                                      // 0x22
constexpr WPARAM kFinishNoBack = WS_BTN_FINISH | WS_BTN_BACK_HIDDEN | WS_BTN_CANCEL_DISABLED;               // 0x26
// The wizard buttons 0x22 of kFinishOnly plus 0x08 for a disabled Back. Posted after ShowChoices,
// where going back would leave a removal half decided, and after a declined test print.
constexpr WPARAM kFinishChoice = WS_BTN_FINISH | WS_BTN_BACK_DISABLED | WS_BTN_CANCEL_DISABLED;             // 0x2a
constexpr WPARAM kNext = WS_BTN_NONE;                                                                       // 1
constexpr WPARAM kNextBackDisabled = WS_BTN_NONE | WS_BTN_BACK_DISABLED;                                    // 9
constexpr WPARAM kWaitNoBack = WS_BTN_BACK_DISABLED;                                                        // 8
constexpr WPARAM kPrinting = WS_BTN_BACK_DISABLED | WS_BTN_CANCEL_DISABLED | WS_BTN_NEXT_DISABLED;          // 0xa8
constexpr WPARAM kClose = WS_BTN_CLOSE;                                                                     // 0x40
constexpr LPARAM kFailed = WS_PAGE_FAILURE;                                                                 // 0x80
constexpr LPARAM kSucceeded = WS_PAGE_SUCCESS;                                                              // 0x100
constexpr LPARAM kSucceededGuide = WS_PAGE_SUCCESS | WS_PAGE_GUIDE;                                         // 0x102
constexpr LPARAM kCancelledLanguage = WS_PAGE_TROUBLE;                                                      // 0x400
constexpr LPARAM kOsDriver = WS_PAGE_LOG_COUNT | WS_PAGE_SUCCESS | WS_PAGE_GUIDE;                           // 0x1102
constexpr LPARAM kSetupStarted = WS_PAGE_LOG_COUNT | WS_PAGE_SUCCESS;                                       // 0x1100
constexpr LPARAM kAddPrepared = WS_PAGE_LOG_COUNT | WS_PAGE_DOWNLOAD | WS_PAGE_GUIDE;                       // 0x1202
constexpr LPARAM kScanFailed = WS_PAGE_LOG_COUNT | WS_PAGE_FAILURE;                                         // 0x1080
constexpr LPARAM kScanDeclined = WS_PAGE_LOG_COUNT | WS_PAGE_TROUBLE;                                       // 0x1400
constexpr LPARAM kTestCancelled = WS_PAGE_LOG_COUNT | WS_PAGE_TROUBLE | WS_PAGE_GUIDE;                      // 0x1402
constexpr LPARAM kDefaultFailed = WS_PAGE_LOG_COUNT | WS_PAGE_FAILURE | WS_PAGE_GUIDE;                      // 0x1082
constexpr LPARAM kTestFailed = WS_PAGE_LOG_COUNT | WS_PAGE_FAILURE | WS_PAGE_STEPS_HIDDEN | WS_PAGE_GUIDE;  // 0x10a2
constexpr LPARAM kManualStep = WS_PAGE_DOWNLOAD | WS_PAGE_FAILURE_GUIDE_BUTTON | WS_PAGE_GUIDE;             // 0x20a
constexpr LPARAM kManualFailed = WS_PAGE_FAILURE | WS_PAGE_GUIDE;                                           // 0x82
constexpr LPARAM kManualPrinting = WS_PAGE_DOWNLOAD | WS_PAGE_GUIDE;                                        // 0x202

// Results of the removals.
constexpr int kRemoved = 5;

constexpr DWORD kJobsDeletedPauseMs = 400;
constexpr DWORD kAfterScanSetupMs = 1000;

// MoveToReinstallation stores this as the entry's version, and IsNewDriver sends it to the service
// as the version the user has.
const wchar_t kUnknownDriverVersion[] = L"0.00";
const wchar_t kHelpPage[] = L"kor/help/help.asp";

std::wstring Text(UINT id) { return base::LoadText(id); }
// The loaded text is itself the format string. A changed or translated text must keep as many
// string placeholders, in the same order, as the overload passes, because the arguments go in as
// bare pointers.
std::wstring Text(UINT id, const std::wstring& a) { return base::Format(Text(id).c_str(), a.c_str()); }
std::wstring Text(UINT id, const std::wstring& a, const std::wstring& b) {
    return base::Format(Text(id).c_str(), a.c_str(), b.c_str());
}
std::wstring Text(UINT id, const std::wstring& a, const std::wstring& b, const std::wstring& c) {
    return base::Format(Text(id).c_str(), a.c_str(), b.c_str(), c.c_str());
}

// Without the quotes CreateProcess would cut a path at its blanks: for C:\My Files\a.exe it would
// first try C:\My as the program.
std::wstring Quoted(const std::wstring& path) { return L"\"" + path + L"\""; }

// The printer classes for which UpdateDriver also asks about a scan driver. The comparison is
// exact, including upper and lower case.
bool IsScanClass(const std::wstring& printerClass) {
    return printerClass == L"LC" || printerClass == L"IC" || printerClass == L"C-LMFP";
}

// ---------------------------------------------------------------- production platform

class CSheetDriverPlatform : public IDriverPlatform {
public:
    // Holds the sheet by reference, so the sheet has to outlive this object.
    explicit CSheetDriverPlatform(CKT204PropertySheet& sheet) : m_sheet(sheet) {}

    int IsNewDriver(const CPrinterInfo& printer, DriverOfferTexts& offer) override {
        const CProgramSettings& s = m_sheet.Host().WizardSettings();
        // The offer's texts are all of one type, and their order here (versions, languages,
        // methods, driver numbers, test pages) differs from that of DriverEntries. A swapped pair
        // would still compile and would only show as wrong entries.
        return m_sheet.m_service.IsNewDriver(s.m_strUserKey, printer.m_strDriverName, printer.HasDriver() ? 1 : 0,
                                             printer.m_strLanguage, printer.m_strVersion, m_sheet.OsKind(),
                                             s.m_strProgramVersion, s.m_strProgramLng, offer.versions, offer.languages,
                                             offer.methods, offer.driverNos, offer.testPages);
    }
    int GetNewDriverURL(const std::wstring& driverName, const std::wstring& language, const std::wstring& version,
                        std::wstring& fileName, std::wstring& url) override {
        const CProgramSettings& s = m_sheet.Host().WizardSettings();
        return m_sheet.m_service.GetNewDriverURL(s.m_strUserKey, driverName, language, version, m_sheet.OsKind(),
                                                 s.m_strProgramVersion, fileName, url);
    }
    int IsSupportedScan(const std::wstring& driverName, const std::wstring& driverNo, std::wstring& support,
                        std::wstring& link, std::wstring& uninstallKey) override {
        const CProgramSettings& s = m_sheet.Host().WizardSettings();
        return m_sheet.m_service.IsSupportedScan(s.m_strUserKey, driverName, driverNo, s.m_strProgramVersion, support,
                                                 link, uninstallKey);
    }
    int GetUninstallKey(const std::wstring& driverName, const std::wstring& language, const std::wstring& version,
                        std::wstring& uninstallKey, std::wstring& uninstallProgram) override {
        const CProgramSettings& s = m_sheet.Host().WizardSettings();
        return m_sheet.m_service.GetUninstallKey(s.m_strUserKey, driverName, language, version, m_sheet.OsKind(),
                                                 s.m_strProgramVersion, uninstallKey, uninstallProgram);
    }
    int DownloadFile(const std::wstring& url, const std::wstring& destination) override {
        return m_sheet.m_service.DownloadFile(url, destination);
    }
    std::wstring TempFolder() override {
        std::wstring folder;
        m_sheet.m_system.GetFolder(CSystemUtil::FolderTemp, folder);
        // Callers build a download path as folder plus name, so the backslash is added when it is
        // missing: C:\Temp and a.exe must become C:\Temp\a.exe, not C:\Tempa.exe.
        if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
        return folder;
    }
    std::wstring WindowsFolder() override {
        std::wstring folder;
        m_sheet.m_system.GetFolder(CSystemUtil::FolderWindows, folder);
        return folder;
    }
    std::wstring UninstallCommand(const std::wstring& keyName) override {
        // No key name means no lookup. Callers read the empty result as "not installed", so an
        // answer without a key makes RemoveScanDriver report success without running anything.
        return keyName.empty() ? std::wstring() : ReadUninstallCommand(m_sheet.m_registry, keyName);
    }
    bool RunAndWait(const std::wstring& commandLine) override { return m_sheet.m_system.RunProgram(commandLine, true); }
    // Starts a program without waiting for it. The result follows the old WinExec rule that the
    // callers test: above 31 is started, 31 and below is a failure.
    UINT StartProgram(const std::wstring& commandLine, int show) override {
        // CreateProcessW may write into its command line, so it gets a writable copy with its own
        // ending zero instead of the constant string.
        std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
        line.push_back(L'\0');
        STARTUPINFOW si = {};
        si.cb = sizeof(si);
        si.dwFlags = STARTF_USESHOWWINDOW;
        si.wShowWindow = static_cast<WORD>(show);
        PROCESS_INFORMATION pi = {};
        if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
            DWORD error = GetLastError();
            // Error codes 1 to 31 pass through and others become 0, so that a large code is not
            // taken for success: file not found (2) returns 2, while elevation required (740)
            // returns 0 and not a value above 31.
            return error > 0 && error < 32 ? error : 0;
        }
        // Closing the handles does not end the program; it only gives up this process's hold on
        // it, as nobody here waits for it.
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        return 33;
    }
    DownloadTrust CheckDownload(const std::wstring& path, base::CScopedFile& held) override {
        // Opened without write or delete sharing: the bytes checked are the
        // bytes the program starts from.
        base::CScopedFile file(
            CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        // A file that is missing or that another program holds open for writing cannot be opened
        // this way, and counts as refused.
        if (!file) return DownloadTrust::Refused;
        TrustResult result = CAuthenticodeCheck(LoadPublishers()).Check(path, file.Get());
        if (result.verdict != TrustVerdict::Trusted) return DownloadTrust::Refused;
        // The open handle goes to the caller on success only. On a refusal it closes when this
        // method returns, which lets Verified delete the file.
        held = std::move(file);
        return DownloadTrust::Trusted;
    }
    int IsDriverInstalled(const std::wstring& driverName, int& found) override {
        return m_printers.IsDriverInstalled(driverName, found, 1);
    }
    int DeleteDriver(const std::wstring& driverName, int osKind) override {
        return m_printers.KTDeleteDriver(driverName, osKind);
    }
    void DeleteDriverRegistryKeys(const std::wstring& driverName) override {
        m_printers.DeleteDriverRegistryKeys(driverName);
    }
    int SpoolerStop() override { return m_printers.SpoolerStop(); }
    int SpoolerStart() override { return m_printers.SpoolerStart(); }
    int IsSpoolerRunning() override { return m_printers.IsSpoolerRunning(); }
    int MakeDefaultPrinter(const std::wstring& printerName, int osKind) override {
        std::wstring steps, detail;
        return m_printers.MakeDefaultPrinter(printerName, osKind, steps, detail);
    }
    int DeleteAllJobs(const std::wstring& printerName, int osKind) override {
        int error = 0;
        return m_printers.DeleteAllJobs(printerName, osKind, error);
    }
    bool PrintTestPage(const CPrinterInfo& printer, std::wstring& failTitle, std::wstring& failStatus) override {
        // The leading :: is needed: without it the name would find this member with the same
        // parameters, and the method would call itself without end.
        return ::PrintTestPage(printer, failTitle, failStatus);
    }
    std::wstring RemoveUnknownUsbDevices() override {
        DWORD connected = 0;
        std::vector<std::wstring> ids;
        EnumUsbDevices(connected, ids);
        std::wstring removedIds;
        for (const std::wstring& id : ids) {
            int removed = 0;
            // Each removed id gets a three-character tail, so two ids give "A / B / ".
            // RunSetupAndWait cuts the last three characters off; change both together.
            if (m_printers.RemoveUnknownDevices(id, removed) && removed) removedIds += id + L" / ";
        }
        return removedIds;
    }
    int ChooseLanguage(const std::wstring& driverName, int mode, const std::vector<std::wstring>& entries) override {
        // The dialog is handed to the user interface thread and its result comes back through the
        // call, so the captured references stay valid meanwhile. A result of -1 is no index into
        // the entries, and UpdateDriver takes it as a cancelled choice.
        return m_sheet.View().RunOnUi(
            [this, &driverName, mode, &entries] {
                CDriverLanguageDialog dialog;
                return dialog.Run(m_sheet.Handle(), driverName, mode, entries);
            },
            -1);
    }
    // Hides the sheet while another program has the screen, and brings it back afterwards. A
    // caller that hides it must show it again on every way that still needs an answer or a button
    // from the user.
    void ShowSheet(bool show) override {
        m_sheet.View().RunOnUi(
            [this, show] {
                HWND sheet = m_sheet.Handle();
                if (!sheet) return 0;
                if (show) {
                    // The sheet was made topmost when it was hidden, so it reappears above the
                    // other windows. Dropping the topmost flag afterwards leaves it in front of
                    // the ordinary windows without pinning it there. The zeros are ignored because
                    // of SWP_NOMOVE and SWP_NOSIZE.
                    ShowWindow(sheet, SW_SHOW);
                    SetWindowPos(sheet, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
                } else {
                    SetWindowPos(sheet, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
                    ShowWindow(sheet, SW_HIDE);
                }
                return 0;
            },
            0);
    }
    void MoveSheetAside() override {
        m_sheet.View().RunOnUi(
            [this] {
                HWND sheet = m_sheet.Handle();
                RECT r = {};
                if (!sheet || !GetWindowRect(sheet, &r)) return 0;
                // Moves the upper left corner to the point (width, height): a sheet of 500 by 400
                // goes to (500, 400), wherever it stood before. This frees the upper left of the
                // screen for the program started next.
                SetWindowPos(sheet, HWND_NOTOPMOST, r.right - r.left, r.bottom - r.top, 0, 0, SWP_NOSIZE);
                return 0;
            },
            0);
    }
    void Sleep(DWORD ms) override { ::Sleep(ms); }

private:
    CKT204PropertySheet& m_sheet;
    CPrinterSystem m_printers;
};

// ---------------------------------------------------------------- the driver work

// The spooler stopped (NT family) while an uninstaller runs, and started again
// when the removal goes on to the spooler's own lists or ends, whichever way
// it ends: printing never stays broken after a removal.
class CSpoolerPause {
public:
    // With stop false, as on the 9x family, the object does nothing at all, neither here nor at
    // its end.
    CSpoolerPause(IDriverPlatform& platform, bool stop) : m_platform(platform), m_bStopped(stop) {
        if (m_bStopped) m_platform.SpoolerStop();
    }
    ~CSpoolerPause() { End(); }
    // A copy would carry its own flag and start the spooler while the first object still means it
    // to be stopped.
    CSpoolerPause(const CSpoolerPause&) = delete;
    CSpoolerPause& operator=(const CSpoolerPause&) = delete;
    void End() {
        if (!m_bStopped) return;
        // Cleared first, so the destructor does nothing after an explicit End.
        m_bStopped = false;
        // The result of the stop is not kept, so the spooler is asked instead. If the stop failed,
        // or the uninstaller started the spooler itself, no second start is sent.
        if (!m_platform.IsSpoolerRunning()) m_platform.SpoolerStart();
    }

private:
    IDriverPlatform& m_platform;
    bool m_bStopped;
};

class CDriverWork {
public:
    // Everything but the page number and the system kind is a reference into the sheet. A change
    // to the sheet's printer entry, as in MoveToReinstallation, therefore shows at once through
    // m_printer and Driver(), and the sheet must outlive the work.
    CDriverWork(CKT204PropertySheet& sheet, int page)
        : m_sheet(sheet),
          m_view(sheet.View()),
          m_host(sheet.Host()),
          m_platform(sheet.DriverPlatform()),
          m_registry(sheet.m_registry),
          m_printer(sheet.m_printer),
          m_nOs(sheet.OsKind()),
          m_nPage(page) {}

    void UpdateDriver();
    void ResumeDriverInstall();
    void ResumeScanInstall();
    void InstallScanDriver();
    void InstallScanDriverAlone(const std::wstring& file);
    void ManualInstall();

private:
    const std::wstring& Driver() const { return m_printer.m_strDriverName; }
    void SetTitle(const std::wstring& text) { m_view.SetItemText(m_nPage, IDC_PAGE_TITLE, text); }
    void SetStatus(UINT id) { SetStatusText(Text(id)); }
    void SetStatusText(const std::wstring& text) { m_view.SetItemText(m_nPage, IDC_PAGE_STATUS, text); }
    void SetGuide(const std::wstring& text) { m_view.SetItemText(m_nPage, IDC_PAGE_GUIDE, text); }
    // An answer other than IDYES counts as no, so the callers' declining branches have to be the
    // ones that change nothing.
    bool Ask(const std::wstring& text) { return m_view.Message(text, MB_YESNO | MB_ICONQUESTION, IDNO) == IDYES; }
    void Tell(const std::wstring& text, UINT icon = MB_ICONINFORMATION) { m_view.Message(text, MB_OK | icon, IDOK); }
    void Report(UINT textId, int detailClass) { Report(Text(textId), detailClass); }
    void Report(const std::wstring& text, int detailClass) {
        m_sheet.Report(kGroupDriver, Driver(), text, detailClass);
    }
    void LocalUpdateLine(const std::wstring& text) {
        m_host.WriteLocalLine(Text(IDS_LOCAL_DRIVER_UPDATE_FMT, Driver(), text));
    }
    void LocalFailureLine(UINT textId) {
        m_host.WriteLocalLine(Text(IDS_LOCAL_DIAG_FAILED_FMT, Driver(), Text(textId)));
    }
    void WriteNumber(const wchar_t* name, DWORD value) { m_registry.WriteNumber(name, value); }
    // The work state: ProgramState and the two job records.
    void SetState(ProgramState state) { WriteProgramState(m_registry, state); }
    DriverJob Job() const { return DriverJob::Load(m_registry); }
    ScanJob ScanRecord() const { return ScanJob::Load(m_registry); }
    template <class Change>
    void ChangeJob(Change&& change) {
        // The record is loaded again for each change and saved whole, so fields that other steps
        // wrote survive: clearing deleteDriverName after a setup leaves the downloadFile that
        // WriteJob stored. Do not keep a loaded record across such a call, since saving it later
        // would undo the change.
        DriverJob job = Job();
        change(job);
        job.Save(m_registry);
    }
    template <class Change>
    void ChangeScanJob(Change&& change) {
        ScanJob job = ScanRecord();
        change(job);
        job.Save(m_registry);
    }
    DWORD ReadNumber(const wchar_t* name) {
        // A missing value reads as 0, so the first StepLogCount writes 1.
        DWORD value = 0;
        return m_registry.ReadNumber(name, value) ? value : 0;
    }
    void StepLogCount() {
        // The count goes to the sheet and the registry together: a stored 2 becomes 3 in both, and
        // a later run of the wizard goes on from there.
        m_sheet.m_nLogCount = static_cast<int>(ReadNumber(L"LogCount")) + 1;
        WriteNumber(L"LogCount", static_cast<DWORD>(m_sheet.m_nLogCount));
    }
    void DeleteDownload(const std::wstring& path) {
        // An empty path means there was no download. The result is not looked at, so deleting a
        // file that Verified has already removed is harmless, and several failure paths rely on
        // that.
        if (!path.empty()) DeleteFileW(path.c_str());
    }
    // A resumed job that ends unfinished: the scan setup waiting for it goes too.
    void DeletePendingScanDownload() { DeleteDownload(ScanRecord().installFile); }
    void ShowChoices(int variant);
    void ShowRemovalPictures() {
        m_view.ShowItem(m_nPage, IDC_PIC_DOWNLOAD, true);
        m_view.ShowItem(m_nPage, IDC_PIC_UPDATE, true);
    }
    // The printer driver of the entry moves to the reinstallation on the
    // driver-update page.
    void MoveToReinstallation() {
        // The entry is changed before the page switch, so the update page finds it ready. With
        // this kind UpdateDriver asks its reinstall question, the default of its switch, and then
        // goes through ReplaceOld instead of InstallNew. Callers post no state afterwards, because
        // this page is left.
        LocalFailureLine(IDS_LOG_REINSTALL_ACCEPTED);
        m_sheet.m_printer.m_nKind = PRINTER_KIND_DRIVER;
        m_sheet.m_printer.m_strVersion = kUnknownDriverVersion;
        m_view.SetActivePage(PAGE_DRIVER_UPDATE);
    }
    // A failure whose guide Next opens. On the driver-install page Next
    // follows the page's state, which says so before the buttons come back.
    void PostFailure(WPARAM buttons, LPARAM pages) {
        if (m_nPage == PAGE_DRIVER_INSTALL) m_sheet.m_pPageDriverInstall->m_nState = MANUAL_FAILURE_GUIDE;
        m_view.PostState(buttons, pages);
    }
    // A downloaded program about to be started: true when its signature
    // checks out; `held` keeps it unchanged until it has been started. A
    // refused one is deleted and the user told.
    bool Verified(const std::wstring& path, base::CScopedFile& held);

    // The operations.
    enum Found { FOUND_NONE, FOUND_NEWER, FOUND_FAILED };
    Found FindNewDriver(std::vector<DriverEntry>& entries);
    bool DownloadDriver(const DriverEntry& entry, std::wstring& path);
    bool DownloadScanDriver(const std::wstring& link, std::wstring& path);
    bool FindScanDriver(const std::wstring& driverNo, std::wstring& support, std::wstring& link, std::wstring& key);
    int RemovePrinterDriver(const CPrinterInfo& printer);
    int RemoveScanDriver(const std::wstring& keyName);
    bool RunScanSetup(const std::wstring& path);
    bool RunSetupAndWait(const std::wstring& path);
    bool StartSetup(const std::wstring& path);
    bool CheckInstalledPrinter();

    // Task 2's pieces.
    enum Scan { SCAN_NOT_OFFERED, SCAN_CHOSEN, SCAN_DECLINED };
    Scan AskScanDriver(const std::wstring& driverNo);
    void ScanOnly();
    void InstallNew(const DriverEntry& entry, const std::wstring& path);
    void ReplaceOld(const DriverEntry& entry, const std::wstring& path);
    void PrepareManualInstall();
    void WriteJob(const DriverEntry& entry, const std::wstring& path);

    CKT204PropertySheet& m_sheet;
    IWizardView& m_view;
    IWizardHost& m_host;
    IDriverPlatform& m_platform;
    CRegistryStore& m_registry;
    const CPrinterInfo& m_printer;
    int m_nOs;
    int m_nPage;
    // Task 2: the scan driver chosen with the printer driver.
    bool m_bScanChosen = false;
    std::wstring m_strScanLink, m_strScanKey, m_strScanFile;
};

// The gate in front of the programs this class downloads. On true the caller keeps `held` until
// the program has been started; on false the file is gone and the user has been told, so the
// caller only sets its own title, status and buttons.
bool CDriverWork::Verified(const std::wstring& path, base::CScopedFile& held) {
    if (m_platform.CheckDownload(path, held) == DownloadTrust::Trusted) return true;
    // The handle is closed first, because a file held open without delete sharing could not be
    // deleted below.
    held.Reset();
    size_t slash = path.find_last_of(L"\\/");
    std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    std::wstring text = Text(IDS_DOWNLOAD_NOT_TRUSTED_FMT, name);
    DeleteDownload(path);
    LocalUpdateLine(text);
    Tell(text, MB_ICONSTOP);
    return false;
}

// Turns the page into the restart choice. The caller must be on the driver-update or the
// reinstallation page, since every other page number ends in the second branch below, and it posts
// the Finish button only after this call, so that Finish already finds the choices marked as
// shown.
void CDriverWork::ShowChoices(int variant) {
    RebootChoiceTexts texts = RebootChoice(variant);
    SetTitle(Text(texts.title));
    m_view.SetItemText(m_nPage, IDC_RADIO_RESTART_NOW, Text(texts.now));
    m_view.SetItemText(m_nPage, IDC_RADIO_RESTART_LATER, Text(texts.later));
    m_view.SetItemText(m_nPage, IDC_RADIO_CANCEL_INSTALL, Text(texts.cancel));
    for (int id : {IDC_RADIO_RESTART_NOW, IDC_RADIO_RESTART_LATER, IDC_RADIO_CANCEL_INSTALL}) {
        m_view.ShowItem(m_nPage, id, true);
        m_view.EnableItem(m_nPage, id, true);
    }
    // Finish reads the radio buttons from here on.
    if (m_nPage == PAGE_DRIVER_UPDATE) {
        m_sheet.m_pPageDriverUpdate->m_nState = 1;
        m_sheet.m_pPageDriverUpdate->MarkChoicesShown();
    } else {
        m_sheet.m_pPageReinstall->MarkChoicesShown();
    }
}

// ---- operations

CDriverWork::Found CDriverWork::FindNewDriver(std::vector<DriverEntry>& entries) {
    // Asks the service for an offer and cuts it into entries. The three results keep "nothing
    // newer" apart from "could not ask": UpdateDriver posts the first as a success and the second
    // as a failure. Title and status are set here for both, so the caller only posts the buttons.
    DriverOfferTexts offer;
    std::wstring failure;
    int code = CallServiceText(m_sheet, failure, [&] {
        // Emptied inside the call, so that if the call is run again no text of an earlier answer
        // is left in the offer.
        offer = DriverOfferTexts();
        return m_platform.IsNewDriver(m_printer, offer);
    });
    if (code != SVC_OK) {
        SetStatus(IDS_UPD_STATUS_SEARCH_FAILED);
        SetTitle(failure);
        return FOUND_FAILED;
    }
    entries = DriverEntries(offer.languages, offer.versions, offer.methods, offer.testPages, offer.driverNos);
    // A successful answer without versions is the service's way of saying there is nothing newer.
    // An empty text splits into no pieces, so the list of entries is then empty too.
    if (offer.versions.empty() || entries.empty()) {
        SetTitle(Text(IDS_UPD_NO_NEW_VERSION_FMT, Driver()));
        SetStatus(IDS_UPD_STATUS_SEARCH_DONE);
        return FOUND_NONE;
    }
    return FOUND_NEWER;
}

// Gets the file name and link of an entry, then the file itself. Only the entry's language and
// version are used, which is why ResumeDriverInstall can pass one with just these two filled in.
// On false, title and status are set and path is empty.
bool CDriverWork::DownloadDriver(const DriverEntry& entry, std::wstring& path) {
    std::wstring fileName, url, failure;
    int code = CallServiceText(m_sheet, failure, [&] {
        return m_platform.GetNewDriverURL(Driver(), entry.language, entry.version, fileName, url);
    });
    std::wstring name = PlainFileName(fileName);
    // The name comes from the service and is joined to the temp folder, so a refused name ends the
    // download before it starts. The code is then still SVC_OK, which falls to the "failed" text
    // below because it is not SVC_CANCELLED.
    if (code == SVC_OK && !name.empty()) {
        path = m_platform.TempFolder() + name;
        code = m_platform.DownloadFile(url, path);
        if (code == SVC_OK) return true;
    }
    UINT status = code == SVC_CANCELLED ? IDS_UPD_STATUS_DOWNLOAD_CANCELLED : IDS_UPD_STATUS_DOWNLOAD_FAILED;
    // The service call's own failure text wins. When the link was found but the file did not come,
    // that text is empty and the status text doubles as the title.
    SetTitle(failure.empty() ? Text(status) : failure);
    SetStatus(status);
    path.clear();
    return false;
}

// Unlike DownloadDriver this leaves the title alone and tells the user in a message, because
// UpdateDriver goes on with the printer driver and soon writes its own title. On false, path is
// empty, so later deletions of it do nothing.
bool CDriverWork::DownloadScanDriver(const std::wstring& link, std::wstring& path) {
    std::wstring name = LinkFileName(link);
    // The code a refused name ends with: no download is tried, and the status becomes "failed",
    // not "cancelled".
    int code = SVC_NO_FILE;
    if (!name.empty()) {
        path = m_platform.TempFolder() + name;
        code = m_platform.DownloadFile(link, path);
        if (code == SVC_OK) return true;
    }
    SetStatus(code == SVC_CANCELLED ? IDS_UPD_STATUS_DOWNLOAD_CANCELLED : IDS_UPD_STATUS_DOWNLOAD_FAILED);
    Tell(Text(IDS_UPD_SCAN_DOWNLOAD_FAILED), MB_ICONSTOP);
    path.clear();
    return false;
}

// True means only that the service answered. Whether a scan driver exists is in `support`, which
// the caller compares with "Y"; after false the output texts must not be used.
bool CDriverWork::FindScanDriver(const std::wstring& driverNo, std::wstring& support, std::wstring& link,
                                 std::wstring& key) {
    std::wstring failure;
    int code = CallServiceText(m_sheet, failure,
                               [&] { return m_platform.IsSupportedScan(Driver(), driverNo, support, link, key); });
    if (code == SVC_OK) return true;
    Tell(Text(IDS_UPD_SCAN_FIND_FAILED), MB_ICONSTOP);
    return false;
}

// Removes a driver in up to three steps: the uninstall command from the registry, a program in the
// Windows folder named by the service, and last the spooler's own deletion for what is left.
// Returns kRemoved, or 0 with title and status already set. It takes the printer as a parameter
// because ResumeDriverInstall removes a driver whose name differs from the sheet's entry.
int CDriverWork::RemovePrinterDriver(const CPrinterInfo& printer) {
    const std::wstring& driver = printer.m_strDriverName;
    std::wstring keyName, program, failure;
    int code = CallServiceText(m_sheet, failure, [&] {
        return m_platform.GetUninstallKey(driver, printer.m_strLanguage, printer.m_strVersion, keyName, program);
    });
    if (code != SVC_OK) {
        if (!failure.empty()) SetTitle(failure);
        SetStatus(IDS_UPD_STATUS_REMOVE_FAILED);
        return 0;
    }
    std::wstring command = m_platform.UninstallCommand(keyName);
    // Made after the service call, so a failed lookup never stops printing. The destructor
    // restarts the spooler on the early return below.
    CSpoolerPause pause(m_platform, IsNtFamily(m_nOs));
    // An uninstaller may restart the computer by itself. The driver's name and the state are
    // therefore stored before it runs, so that ResumeDriverInstall can see which removal was under
    // way and finish it.
    auto beforeUninstaller = [&] {
        ChangeJob([&](DriverJob& job) { job.deleteDriverName = driver; });
        SetState(PS_DRIVER_JOB);
    };
    if (!command.empty()) {
        beforeUninstaller();
        m_platform.ShowSheet(false);
        // The installed driver's own command, run as the registry gives it.
        bool ran = m_platform.RunAndWait(command);
        m_platform.ShowSheet(true);
        // An entry that is still there after the command ran means the user cancelled. A command
        // that could not be started is not taken as a cancel: the removal goes on with the steps
        // below.
        if (ran && !m_platform.UninstallCommand(keyName).empty()) {
            SetTitle(Text(IDS_UPD_REMOVE_CANCELLED_FMT, driver));
            SetStatus(IDS_UPD_STATUS_REMOVE_FAILED);
            return 0;
        }
    }
    // The service names a program of the Windows folder: a plain file name only.
    std::wstring programName = PlainFileName(program);
    if (!programName.empty()) {
        beforeUninstaller();
        m_platform.ShowSheet(false);
        m_platform.RunAndWait(Quoted(m_platform.WindowsFolder() + programName));
        m_platform.ShowSheet(true);
    }
    // The spooler lists and deletes drivers only while it runs.
    pause.End();
    int found = 0;
    // Either sign is enough to try the deletion, whereas RunSetupAndWait needs both before it
    // calls a driver installed. If the spooler refuses to delete the driver, its registry keys are
    // removed instead.
    if (m_platform.IsDriverInstalled(driver, found) || found) {
        if (!m_platform.DeleteDriver(driver, m_nOs)) m_platform.DeleteDriverRegistryKeys(driver);
    }
    SetTitle(Text(IDS_UPD_REMOVED_RESTART));
    SetStatus(IDS_UPD_STATUS_REMOVED);
    // Stored once more, because with neither a command nor a program the branches above have
    // recorded nothing, and the callers offer a restart right after kRemoved.
    beforeUninstaller();
    return kRemoved;
}

// Returns kRemoved or 0, and 0 with the user already told. With no uninstall command there is
// nothing to remove, which counts as removed. Unlike the printer driver there is no second way: a
// command that does not start ends the removal.
int CDriverWork::RemoveScanDriver(const std::wstring& keyName) {
    std::wstring command = m_platform.UninstallCommand(keyName);
    CSpoolerPause pause(m_platform, IsNtFamily(m_nOs));
    if (!command.empty()) {
        m_platform.ShowSheet(false);
        bool ran = m_platform.RunAndWait(command);
        m_platform.ShowSheet(true);
        if (!ran) {
            // An uninstaller that never ran removed nothing.
            Tell(Text(IDS_RUN_PROGRAM_FAILED), MB_ICONSTOP);
            SetStatus(IDS_UPD_STATUS_RUN_FAILED);
            return 0;
        }
        // The entry is read again after the run: an uninstaller that did its work has taken it
        // away, so a command still found means the user cancelled.
        if (!m_platform.UninstallCommand(keyName).empty()) {
            Tell(Text(IDS_UPD_SCAN_REMOVE_CANCELLED));
            SetStatus(IDS_UPD_STATUS_SCAN_CANCELLED);
            return 0;
        }
    }
    return kRemoved;
}

// Runs the downloaded scan setup and waits for it. True means its uninstall entry is there
// afterwards, and the download is deleted. On false the sheet is visible again and status is set;
// the callers delete the file and clear the scan keys. The scan record must already hold the
// uninstall key, since success is judged by it.
bool CDriverWork::RunScanSetup(const std::wstring& path) {
    base::CScopedFile held;
    if (!Verified(path, held)) {
        SetTitle(Text(IDS_UPD_SCAN_INSTALL_CANCELLED));
        SetStatus(IDS_UPD_STATUS_SCAN_CANCELLED);
        return false;
    }
    m_platform.ShowSheet(false);
    // Set before the setup runs, so that a restart in the middle of it is found recorded. This
    // overwrites the caller's state; InstallNew and ResumeDriverInstall write theirs again once
    // the printer setup has started.
    SetState(PS_SCAN_SETUP_RUNNING);
    bool ran = m_platform.RunAndWait(Quoted(path));
    // Released once the program has ended: while this handle is open the file could not be deleted
    // below.
    held.Reset();
    if (!ran) {
        // A setup that never ran installed nothing.
        m_platform.ShowSheet(true);
        Tell(Text(IDS_RUN_PROGRAM_FAILED), MB_ICONSTOP);
        SetStatus(IDS_UPD_STATUS_RUN_FAILED);
        return false;
    }
    std::wstring command = m_platform.UninstallCommand(ScanRecord().uninstallKey);
    m_platform.ShowSheet(true);
    // A setup that ran may still have been cancelled inside. RunAndWait does not tell, so the
    // missing uninstall entry decides.
    if (command.empty()) {
        SetTitle(Text(IDS_UPD_SCAN_INSTALL_CANCELLED));
        SetStatus(IDS_UPD_STATUS_SCAN_CANCELLED);
        return false;
    }
    DeleteDownload(path);
    return true;
}

// Runs the printer driver's setup to its end, for entries that want a test page. True means the
// driver is installed, and the download is deleted. On false title and status are set, and the
// callers delete the file.
bool CDriverWork::RunSetupAndWait(const std::wstring& path) {
    base::CScopedFile held;
    if (!Verified(path, held)) {
        SetTitle(Text(IDS_UPD_INSTALL_CANCELLED_FMT, Driver()));
        SetStatus(IDS_LOG_REINSTALL_DECLINED);
        return false;
    }
    m_platform.ShowSheet(false);
    m_sheet.m_nFailureGuide = 0;
    // The result is not used: a setup that did not start and one the user cancelled both leave the
    // driver missing, and the check below treats them alike.
    m_platform.RunAndWait(Quoted(path));
    held.Reset();
    m_platform.ShowSheet(true);
    // From here the job no longer names a driver to remove. If the name stayed, a later resume
    // could find the driver just installed under it and remove it again.
    ChangeJob([](DriverJob& job) { job.deleteDriverName.clear(); });
    int found = 0;
    if (m_platform.IsDriverInstalled(Driver(), found) && found) {
        if (m_nOs == OS_WIN98 || m_nOs == OS_WINME) {
            std::wstring removed = m_platform.RemoveUnknownUsbDevices();
            // Cuts the last " / " that RemoveUnknownUsbDevices leaves: "ID1 / ID2 / " has 12
            // characters and becomes "ID1 / ID2" with 9. A text shorter than 3 means no device was
            // removed, and nothing is reported.
            if (removed.size() >= 3) {
                removed.erase(removed.size() - 3);
                m_sheet.Report(kGroupSystemFinding, L"", Text(IDS_LOG_UNKNOWN_DEVICES_PREFIX) + removed + L" ]",
                               kClassUnknownDevices);
            }
        }
        DeleteDownload(path);
        return true;
    }
    SetTitle(Text(IDS_UPD_INSTALL_CANCELLED_FMT, Driver()));
    SetStatus(IDS_LOG_REINSTALL_DECLINED);
    return false;
}

// Starts the setup without waiting, for entries without a test page. On true the sheet stays
// hidden and the download stays in place, because the setup is still running from it; the callers
// then close the wizard. On false the sheet is visible and the callers delete the file.
bool CDriverWork::StartSetup(const std::wstring& path) {
    base::CScopedFile held;
    if (!Verified(path, held)) {
        SetStatus(IDS_UPD_STATUS_RUN_FAILED);
        return false;
    }
    m_platform.ShowSheet(false);
    m_sheet.m_nFailureGuide = 0;
    bool started = m_platform.StartProgram(Quoted(path), SW_SHOWNORMAL) > 31;
    held.Reset();
    if (started) {
        // Done only after a successful start. If the start fails, the record of the driver to
        // remove stays as it was.
        ChangeJob([](DriverJob& job) { job.deleteDriverName.clear(); });
        return true;
    }
    // The sheet comes back to say so.
    m_platform.ShowSheet(true);
    Tell(Text(IDS_RUN_PROGRAM_FAILED), MB_ICONSTOP);
    SetStatus(IDS_UPD_STATUS_RUN_FAILED);
    return false;
}

// Makes the new printer the default, prints a test page and asks whether it came out right. Only a
// yes returns true, and then the caller posts the closing state. On false everything is settled,
// with a state posted or the update page opened, so the caller must return without posting another
// one.
bool CDriverWork::CheckInstalledPrinter() {
    // On the driver-install page the user has already pressed Next to get to the check, so the
    // question whether to print is left out there.
    if (m_nPage != PAGE_DRIVER_INSTALL && !Ask(Text(IDS_DIAG_TEST_PRINT_ASK))) {
        SetTitle(Text(IDS_DIAG_TEST_CANCELLED_TITLE));
        SetGuide(L"\n" + Text(IDS_TEST_PAGE_CANCELLED));
        m_view.PostState(kFinishChoice, kTestCancelled);
        return false;
    }
    if (!m_platform.MakeDefaultPrinter(Driver(), m_nOs)) {
        SetTitle(Text(IDS_DIAG_DEFAULT_FAILED));
        SetStatus(IDS_DIAG_STATUS_FAILED);
        SetGuide(Text(IDS_DIAG_DEFAULT_FAILED_GUIDE));
        m_sheet.m_nFailureGuide = kGuideDefault;
        PostFailure(kNextBackDisabled, kDefaultFailed);
        return false;
    }
    SetStatus(IDS_DIAG_STATUS_TEST_PRINTING);
    // The driver name serves as the printer name.
    CPrinterInfo printer = m_printer;
    printer.m_strPrinterName = Driver();
    std::wstring failTitle, failStatus;
    if (!m_platform.PrintTestPage(printer, failTitle, failStatus)) {
        SetTitle(Text(IDS_DIAG_PRINT_INIT_FAILED));
        SetStatus(IDS_DIAG_STATUS_FAILED);
        if (Ask(Text(IDS_DIAG_REINSTALL_ASK))) {
            MoveToReinstallation();
        } else {
            SetGuide(Text(IDS_DIAG_TEST_FAILED_GUIDE));
            m_sheet.m_nFailureGuide = kGuideTestPrint;
            LocalFailureLine(IDS_LOG_TEST_PRINT_FAILED);
            PostFailure(kNext, kTestFailed);
        }
        return false;
    }
    if (Ask(Text(IDS_DIAG_TEST_PRINTED_ASK))) return true;
    SetStatus(IDS_DIAG_STATUS_TEST_DELETING);
    SetGuide(Text(IDS_TEST_PAGE_DELETING));
    // Reached when the page was printed wrong or not at all: the waiting jobs are deleted so that
    // the bad page does not come out later. If that fails, the guide is the one for waiting jobs
    // and a reinstallation is not offered.
    if (m_platform.DeleteAllJobs(Driver(), m_nOs) == JOBS_FAILED) {
        // The guide sends the user on with Next: to the waiting-jobs guide.
        SetGuide(Text(IDS_DIAG_JOBS_FAILED_GUIDE));
        m_sheet.m_nFailureGuide = kGuideJobs;
    } else {
        m_platform.Sleep(kJobsDeletedPauseMs);
        SetStatus(IDS_DIAG_STATUS_REINSTALL);
        SetGuide(L"");
        if (Ask(Text(IDS_DIAG_REINSTALL_ASK))) {
            MoveToReinstallation();
            return false;
        }
        SetTitle(Text(IDS_DIAG_TEST_WRONG_TITLE));
        SetStatus(IDS_TESTPAGE_ERROR_STATUS);
        SetGuide(Text(IDS_DIAG_TEST_WRONG_GUIDE));
        m_sheet.m_nFailureGuide = kGuideTestPrint;
        LocalFailureLine(IDS_LOG_TEST_PRINT_FAILED);
    }
    // Both branches above end here, each with its own guide number already set. The moves to the
    // reinstallation have returned before.
    PostFailure(kNextBackDisabled, kTestFailed);
    return false;
}

// ---- task 2

CDriverWork::Scan CDriverWork::AskScanDriver(const std::wstring& driverNo) {
    // Asks whether the scan driver is wanted too. A failed query and an answer other than "Y" both
    // count as not offered, so the printer driver's work goes on. A chosen one is only noted in
    // the members; the caller downloads it later.
    std::wstring support, link, key;
    if (!FindScanDriver(driverNo, support, link, key) || support != L"Y") return SCAN_NOT_OFFERED;
    bool installed = !m_platform.UninstallCommand(key).empty();
    bool yes = Ask(Text(installed ? IDS_UPD_SCAN_REINSTALL_ASK_FMT : IDS_UPD_SCAN_INSTALL_ASK_FMT, Driver()));
    // Stored for a yes and a no alike. 1 means an older scan driver is installed and has to go
    // first, which ReplaceOld and ScanOnly read back; after a no the callers clear the scan keys.
    ChangeScanJob([&](ScanJob& job) { job.uninstalling = installed ? 1 : 0; });
    if (!yes) return SCAN_DECLINED;
    // ResumeDriverInstall reads this after the restart, and runs the scan setup before the printer
    // driver's.
    ChangeScanJob([](ScanJob& job) { job.withPrinterDriver = 1; });
    m_bScanChosen = true;
    m_strScanLink = link;
    m_strScanKey = key;
    return SCAN_CHOSEN;
}

// The whole update: ask for an offer, let the user choose, download, store the job, then remove
// the old driver or install the new one. Each way out sets the texts first and posts one state
// last, since the posted state gives the user the buttons back.
void CDriverWork::UpdateDriver() {
    m_sheet.m_nLogCount = static_cast<int>(ReadNumber(L"LogCount"));
    SetTitle(Text(IDS_UPD_TITLE_SEARCH_FMT, Driver()));
    SetStatus(IDS_UPD_STATUS_SEARCHING);

    std::vector<DriverEntry> entries;
    switch (FindNewDriver(entries)) {
    case FOUND_FAILED: m_view.PostState(kFinishOnly, kFailed); return;
    case FOUND_NONE: m_view.PostState(kFinishOnly, kSucceeded); return;
    case FOUND_NEWER: break;
    }

    DriverEntry entry;
    bool scanClass = IsScanClass(m_printer.m_strPrinterClass);
    if (entries.size() == 1) {
        entry = entries[0];
        // A driver that comes with Windows needs no setup, so it is not asked about here; its
        // explanation follows further down.
        if (entry.method != L"OS") {
            bool yes = false;
            switch (m_printer.m_nKind) {
            case PRINTER_KIND_PORT_DEVICE: yes = Ask(Text(IDS_UPD_NOT_INSTALLED_ASK_FMT, Driver())); break;
            case PRINTER_KIND_INSTALLED:
                yes = Ask(Text(IDS_UPD_NEW_VERSION_ASK_FMT, Driver(), entry.version, entry.languageName));
                break;
            default: yes = Ask(Text(IDS_UPD_REINSTALL_ASK)); break;
            }
            if (!yes) {
                // The printer driver is declined; a multifunction printer's
                // scan driver may still be wanted.
                Scan scan = scanClass ? AskScanDriver(entry.driverNo) : SCAN_NOT_OFFERED;
                if (scan == SCAN_CHOSEN) {
                    ScanOnly();
                    return;
                }
                SetTitle(Text(IDS_UPD_INSTALL_CANCELLED_FMT, Driver()));
                SetStatus(IDS_UPD_STATUS_DOWNLOAD_CANCELLED);
                if (scan == SCAN_DECLINED) {
                    ClearScanKeys(m_registry, false);
                    m_view.PostState(kFinishOnly, kScanDeclined);
                } else {
                    m_view.PostState(kFinishOnly, kFailed);
                }
                return;
            }
        }
    } else {
        SetTitle(Text(IDS_UPD_TITLE_SELECT_LANG));
        SetStatus(IDS_STATUS_LANG_SELECT);
        std::vector<std::wstring> lines;
        // The lines keep the order of the entries, so the line chosen in the dialog is also the
        // entry's index.
        for (const DriverEntry& e : entries) lines.push_back(Text(IDS_LANG_ENTRY_FMT, e.languageName, e.version));
        int chosen = m_platform.ChooseLanguage(Driver(), m_printer.m_nKind, lines);
        // A cancelled dialog gives a negative number. The upper bound is checked as well, because
        // the result indexes the entries directly.
        if (chosen < 0 || static_cast<size_t>(chosen) >= entries.size()) {
            SetTitle(Text(IDS_UPD_INSTALL_CANCELLED_FMT, Driver()));
            SetStatus(IDS_UPD_STATUS_DOWNLOAD_CANCELLED);
            m_view.PostState(kFinishOnly, kCancelledLanguage);
            return;
        }
        entry = entries[chosen];
        if (scanClass && AskScanDriver(entry.driverNo) == SCAN_DECLINED) ClearScanKeys(m_registry, true);
    }

    if (entry.method == L"OS") {
        SetTitle(Text(IDS_UPD_OS_DRIVER_TITLE_FMT, Driver()));
        SetStatus(IDS_UPD_STATUS_OS_DRIVER);
        SetGuide(Text(IDS_UPD_OS_DRIVER_GUIDE));
        Report(IDS_LOG_OS_DRIVER, kClassDriver);
        LocalUpdateLine(Text(IDS_LOG_OS_DRIVER));
        m_view.PostState(kFinishOnly, kOsDriver);
        return;
    }
    // Refused before anything is downloaded or removed. An entry whose method was missing in the
    // offer has an empty method and ends here too.
    if (entry.method != L"ADD" && entry.method != L"EXE") {
        SetTitle(Text(IDS_UPD_UNKNOWN_METHOD));
        SetStatus(IDS_UPD_STATUS_DOWNLOAD_FAILED);
        m_view.PostState(kFinishOnly, kFailed);
        return;
    }

    SetTitle(Text(IDS_UPD_TITLE_DOWNLOAD));
    SetStatus(IDS_UPD_STATUS_DOWNLOADING);
    std::wstring path;
    if (!DownloadDriver(entry, path)) {
        m_view.PostState(kFinishOnly, kFailed);
        return;
    }
    // ManualInstall takes the file from the sheet, because it runs later with a work object of its
    // own.
    m_sheet.m_strDownloadFile = path;
    if (m_bScanChosen) {
        SetTitle(Text(IDS_UPD_TITLE_SCAN_INSTALL));
        SetStatus(IDS_UPD_STATUS_SCAN_DOWNLOADING);
        if (DownloadScanDriver(m_strScanLink, m_strScanFile)) {
            ChangeScanJob([&](ScanJob& job) {
                job.installFile = m_strScanFile;
                job.uninstallKey = m_strScanKey;
            });
        } else {
            // A missing scan driver does not stop the printer driver. With the flag cleared,
            // neither ReplaceOld nor InstallNew touches a scan driver any more.
            m_bScanChosen = false;
            ClearScanKeys(m_registry, false);
        }
    }
    // Stored before any removal or setup, as both may end in a restart, after which the registry
    // is all that is left of the choice.
    WriteJob(entry, path);

    // A device found at a port has no driver to remove, so its driver is installed at once. The
    // other kinds have the old driver removed first, and the new one follows after the restart.
    if (m_printer.m_nKind != PRINTER_KIND_PORT_DEVICE)
        ReplaceOld(entry, path);
    else
        InstallNew(entry, path);
}

// Writes the record from which the installation is resumed. downloadOk and downloadFile belong
// together: the file is used again only with downloadOk at 1, so this must be called after a
// complete download.
void CDriverWork::WriteJob(const DriverEntry& entry, const std::wstring& path) {
    ChangeJob([&](DriverJob& job) {
        job.installDriverName = Driver();
        job.languageCode = entry.language;
        job.driverVersion = entry.version;
        job.installMethod = entry.method;
        job.testPage = static_cast<DWORD>(entry.testPage);
        job.downloadOk = 1;
        job.downloadFile = path;
        job.executionCleaner = 1;
    });
}

// Removes the old drivers and ends at the restart choice; the new driver is not installed here but
// by ResumeDriverInstall. An old scan driver goes first, and its failure gives up the scan part
// alone.
void CDriverWork::ReplaceOld(const DriverEntry& entry, const std::wstring& path) {
    SetTitle(Text(IDS_UPD_TITLE_REMOVE_FMT, Driver()));
    ShowRemovalPictures();
    bool scanRemoval = false;
    if (m_bScanChosen && ScanRecord().uninstalling == 1) {
        scanRemoval = true;
        // The state is borrowed for the scan removal, so that a restart during it can be told
        // apart, and put back below whether the removal worked or not.
        DWORD state = ReadProgramState(m_registry);
        SetState(PS_SCAN_REMOVING);
        SetTitle(Text(IDS_UPD_TITLE_REMOVE_SCAN_FMT, Driver()));
        SetStatus(IDS_UPD_STATUS_SCAN_REMOVING);
        Tell(Text(IDS_UPD_REMOVE_SCAN_NOTICE));
        if (RemoveScanDriver(m_strScanKey) == kRemoved) {
            m_sheet.Report(kGroupDriver, Driver(), Text(IDS_LOG_SCAN_REMOVED), kClassScan);
            m_host.SetScanRemoved();
        } else {
            // The user kept the old scan driver, so the new one is dropped: the file is deleted,
            // and the emptied path turns the later deletion into nothing.
            DeleteDownload(m_strScanFile);
            m_strScanFile.clear();
            ClearScanKeys(m_registry, false);
        }
        SetState(static_cast<ProgramState>(state));
    }
    SetTitle(Text(IDS_UPD_TITLE_REMOVE_FMT, Driver()));
    SetStatus(IDS_UPD_STATUS_REMOVING);
    Tell(Text(IDS_UPD_REMOVE_NOTICE));
    if (RemovePrinterDriver(m_printer) == kRemoved) {
        // Reads as (scanRemoval or testPage == 1) ? 1 : 0. scanRemoval says that a scan removal
        // was tried, not that it worked: an entry with testPage 0 still gets variant 1 after a
        // cancelled one.
        ShowChoices(scanRemoval || entry.testPage == 1 ? 1 : 0);
        Report(IDS_LOG_DRIVER_REMOVED, kClassDriver);
        LocalUpdateLine(Text(IDS_LOG_DRIVER_REMOVED));
        m_view.PostState(kFinishChoice, kSucceeded);
        return;
    }
    // The old driver is still in place, so the downloads have no further use. The scan path may be
    // empty, which DeleteDownload ignores.
    DeleteDownload(path);
    DeleteDownload(m_strScanFile);
    m_view.PostState(kFinishOnly, kFailed);
}

// Hands an "ADD" driver to the driver-install page. The page's first state is set before Next is
// posted, because ManualInstall decides by it what to do as soon as the page opens.
void CDriverWork::PrepareManualInstall() {
    m_sheet.m_nFailureGuide = kGuideManualInstall;
    SetGuide(Text(IDS_UPD_ADD_GUIDE));
    Report(IDS_LOG_ADD_DRIVER, kClassDriver);
    LocalUpdateLine(Text(IDS_LOG_ADD_DRIVER_PREPARED));
    m_sheet.m_pPageDriverInstall->m_nState = MANUAL_UNPACK;
    m_view.PostState(kNext, kAddPrepared);
}

// Installs a driver where none was before. Both setups can run in one go, the scan setup first,
// and a failed scan setup only drops the scan part. An "ADD" driver leaves early, for the manual
// steps.
void CDriverWork::InstallNew(const DriverEntry& entry, const std::wstring& path) {
    SetTitle(Text(IDS_UPD_TITLE_INSTALL_FMT, Driver(), entry.version));
    SetStatus(IDS_UPD_STATUS_INSTALLING);
    SetState(PS_FIRST_INSTALL);
    if (entry.method == L"ADD") {
        PrepareManualInstall();
        return;
    }
    if (m_bScanChosen) {
        SetTitle(Text(IDS_UPD_TITLE_SCAN_INSTALL));
        SetStatus(IDS_UPD_STATUS_SCAN_INSTALLING);
        if (RunScanSetup(m_strScanFile)) {
            m_sheet.Report(kGroupDriver, Driver(), Text(IDS_LOG_SCAN_INSTALLED), kClassScan);
        } else {
            DeleteDownload(m_strScanFile);
            ClearScanKeys(m_registry, true);
        }
    }
    SetTitle(Text(IDS_UPD_TITLE_INSTALL));
    SetStatus(IDS_UPD_STATUS_INSTALLING);
    // With a test page the wizard has to wait for the setup and then check the printer. Without
    // one it only starts the setup and closes, so it never learns how the setup ended.
    if (entry.testPage == 1) {
        if (!RunSetupAndWait(path)) {
            DeleteDownload(path);
            m_view.PostState(kFinishOnly, kFailed);
            return;
        }
        Report(Text(IDS_LOG_NEW_INSTALLED_FMT, entry.version, entry.language), kClassNewInstall);
        m_host.WriteLocalLine(Text(IDS_LOCAL_DRIVER_INSTALLED_FMT, Driver(), entry.version, entry.language));
        StepLogCount();
        SetTitle(Text(IDS_INSTALL_DONE_TITLE));
        SetStatus(IDS_INSTALL_STATUS_CHECK);
        if (CheckInstalledPrinter()) {
            SetGuide(Text(IDS_INSTALL_DONE_GUIDE_FMT, Driver()));
            m_view.PostState(kFinishOnly, kSucceededGuide);
        }
        return;
    }
    if (!StartSetup(path)) {
        DeleteDownload(path);
        m_view.PostState(kFinishOnly, kFailed);
        return;
    }
    // Written again because RunScanSetup may have left its own state, PS_SCAN_SETUP_RUNNING, in
    // the registry.
    SetState(PS_FIRST_INSTALL);
    m_sheet.m_nEndAction = END_EXIT;
    SetTitle(Text(IDS_UPD_TITLE_SETUP_STARTED));
    SetStatus(IDS_UPD_STATUS_INSTALL_DONE);
    m_view.PostState(kClose, kSetupStarted);
}

// Takes over when the printer driver was declined but the scan driver was wanted. If an older scan
// driver is installed, it is removed and the restart choice follows; otherwise the setup runs at
// once.
void CDriverWork::ScanOnly() {
    // The printer driver is not installed, but its name is stored because ResumeScanInstall
    // reports under it after the restart.
    ChangeJob([&](DriverJob& job) { job.installDriverName = Driver(); });
    SetTitle(Text(IDS_UPD_TITLE_SCAN_INSTALL));
    SetStatus(IDS_UPD_STATUS_SCAN_DOWNLOADING);
    if (!DownloadScanDriver(m_strScanLink, m_strScanFile)) {
        m_view.PostState(kFinishOnly, kFailed);
        return;
    }
    // The state comes last: a restart before it has nothing to resume.
    ChangeScanJob([&](ScanJob& job) {
        job.installFile = m_strScanFile;
        job.uninstallKey = m_strScanKey;
    });
    SetState(PS_SCAN_REINSTALL);
    if (ScanRecord().uninstalling == 1) {
        SetTitle(Text(IDS_UPD_TITLE_REMOVE_SCAN_FMT, Driver()));
        SetStatus(IDS_UPD_STATUS_SCAN_REMOVING);
        Tell(Text(IDS_UPD_REMOVE_SCAN_NOTICE));
        if (RemoveScanDriver(m_strScanKey) == kRemoved) {
            // The buttons come last, after the report and the note to the host, so Finish cannot
            // end the wizard before these are written.
            ShowChoices(2);
            m_sheet.Report(kGroupDriver, Driver(), Text(IDS_LOG_SCAN_REMOVED), kClassScan);
            m_host.SetScanRemoved();
            m_view.PostState(kFinishChoice, kSucceeded);
        } else {
            DeleteDownload(m_strScanFile);
            ClearScanKeys(m_registry, false);
            m_view.PostState(kFinishOnly, kScanFailed);
        }
        return;
    }
    InstallScanDriverAlone(m_strScanFile);
}

// The scan driver without a printer driver: its setup runs, and the wizard
// closes when it is in; a failed setup leaves neither its download nor the
// scan keys.
void CDriverWork::InstallScanDriverAlone(const std::wstring& file) {
    SetTitle(Text(IDS_UPD_TITLE_SCAN_INSTALL));
    SetStatus(IDS_UPD_STATUS_SCAN_INSTALLING);
    if (RunScanSetup(file)) {
        ClearScanKeys(m_registry, true);
        m_sheet.Report(kGroupDriver, Driver(), Text(IDS_LOG_SCAN_INSTALLED), kClassScan);
        SetTitle(Text(IDS_UPD_TITLE_SETUP_STARTED));
        SetStatus(IDS_UPD_STATUS_INSTALL_DONE);
        m_view.PostState(kClose, kSetupStarted);
    } else {
        DeleteDownload(file);
        ClearScanKeys(m_registry, true);
        m_view.PostState(kFinishOnly, kScanFailed);
    }
}

// ---- task 4

void CDriverWork::ResumeDriverInstall() {
    // Goes on after a restart, by what is found: a final check only, an old driver that is still
    // there, a lost download, and then the installation itself. The order matters, since the new
    // driver must not be installed while the old one is still listed.
    SetTitle(Text(IDS_UPD_TITLE_INSTALL_FMT, Driver(), m_printer.m_strVersion));
    SetStatus(IDS_STATUS_READING_INFO);
    // A restart in the middle of a removal may have kept CSpoolerPause from starting the spooler
    // again, and the driver queries and the test print below need it.
    if (IsNtFamily(m_nOs) && !m_platform.IsSpoolerRunning()) m_platform.SpoolerStart();

    // The driver is in already and only the check is left. Nothing is downloaded, removed or
    // installed on this way.
    if (m_sheet.m_bFinalCheckOnly == 1) {
        SetTitle(Text(IDS_INSTALL_DONE_TITLE));
        SetStatus(IDS_INSTALL_STATUS_CHECK);
        SetGuide(Text(IDS_INSTALL_DONE_GUIDE_FMT, Driver()));
        if (CheckInstalledPrinter()) {
            SetTitle(Text(IDS_INSTALL_DONE_TITLE));
            SetStatus(IDS_INSTALL_STATUS_CHECK);
            SetGuide(Text(IDS_INSTALL_DONE_GUIDE_FMT, Driver()));
            m_view.PostState(kFinishOnly, kSucceededGuide);
        }
        return;
    }

    const std::wstring& oldDriver = m_sheet.m_strDeleteDriverName;
    int found = 0;
    // The removal was begun but the driver is still listed, so it is done again and another
    // restart is offered. An empty name means that no removal is open.
    if (!oldDriver.empty() && m_platform.IsDriverInstalled(oldDriver, found) && found) {
        SetTitle(Text(IDS_UPD_TITLE_REMOVE_FMT, oldDriver));
        SetStatus(IDS_UPD_STATUS_REMOVING);
        ShowRemovalPictures();
        // A copy, so that the sheet's entry keeps naming the new driver. Its language and version
        // go along unchanged into the question for the uninstall key.
        CPrinterInfo old = m_printer;
        old.m_strDriverName = oldDriver;
        if (RemovePrinterDriver(old) == kRemoved) {
            ShowChoices(0);
            Report(IDS_LOG_DRIVER_REMOVED, kClassDriver);
            LocalUpdateLine(Text(IDS_LOG_DRIVER_REMOVED));
            m_view.PostState(kFinishChoice, kSucceeded);
        } else {
            DeleteDownload(m_sheet.m_strDownloadFile);
            DeletePendingScanDownload();
            m_view.PostState(kFinishNoBack, kFailed);
        }
        return;
    }

    std::wstring path = m_sheet.m_strDownloadFile;
    // The stored download is used only if it was complete and still exists; a temp folder emptied
    // during the restart, for example, leads to a new download. Only the presence of the file is
    // tested here, its signature just before it is started.
    if (path.empty() || m_sheet.m_bDownloadOk != 1 || GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        SetTitle(Text(IDS_UPD_TITLE_DOWNLOAD));
        SetStatus(IDS_UPD_STATUS_DOWNLOADING);
        DriverEntry entry;
        entry.language = m_printer.m_strLanguage;
        entry.version = m_printer.m_strVersion;
        if (!DownloadDriver(entry, path)) {
            // The job ends here, so the scan setup waiting beside it is deleted too; its path is
            // in the scan record, not in this object, whose scan members are empty after a
            // restart.
            DeletePendingScanDownload();
            m_view.PostState(kFinishNoBack, kFailed);
            return;
        }
        m_sheet.m_strDownloadFile = path;
    }
    // The old driver is gone at this point. Its name may equal the new driver's, so it is cleared
    // before the setup: a resume after a restart caused by the setup would otherwise remove the
    // new driver.
    ChangeJob([](DriverJob& job) { job.deleteDriverName.clear(); });
    SetTitle(Text(IDS_UPD_TITLE_INSTALL_FMT, Driver(), m_printer.m_strVersion));
    SetStatus(IDS_UPD_STATUS_INSTALLING);
    SetState(PS_DRIVER_JOB);

    if (m_sheet.m_strInstallMethod == L"ADD") {
        PrepareManualInstall();
        return;
    }
    if (ScanRecord().withPrinterDriver == 1) {
        std::wstring scanFile = ScanRecord().installFile;
        if (RunScanSetup(scanFile)) {
            m_sheet.Report(kGroupDriver, Driver(), Text(IDS_LOG_SCAN_INSTALLED), kClassScan);
        } else {
            DeleteDownload(scanFile);
            ClearScanKeys(m_registry, true);
        }
        // RunScanSetup leaves the sheet visible. After a short pause it is hidden again, so that
        // it does not cover the printer driver's setup that follows.
        m_platform.Sleep(kAfterScanSetupMs);
        m_platform.ShowSheet(false);
    }
    if (m_sheet.m_bTestPageAfterInstall == 1) {
        if (!RunSetupAndWait(path)) {
            DeleteDownload(path);
            m_view.PostState(kFinishOnly, kFailed);
            return;
        }
        Report(Text(IDS_LOG_UPDATE_INSTALLED_FMT, m_printer.m_strVersion, m_printer.m_strLanguage), kClassDriver);
        StepLogCount();
        SetTitle(Text(IDS_INSTALL_DONE_TITLE));
        SetStatus(IDS_INSTALL_STATUS_CHECK);
        SetGuide(Text(IDS_INSTALL_DONE_GUIDE_FMT, Driver()));
        if (CheckInstalledPrinter()) m_view.PostState(kFinishOnly, kSucceededGuide);
        return;
    }
    if (!StartSetup(path)) {
        DeleteDownload(path);
        m_view.PostState(kFinishOnly, kFailed);
        return;
    }
    // Restores the state that RunScanSetup replaced when a scan setup ran first.
    SetState(PS_DRIVER_JOB);
    m_sheet.m_nEndAction = END_EXIT;
    m_view.PostState(kClose, kSucceeded);
}

// ---- tasks 5 and 6

void CDriverWork::ResumeScanInstall() {
    // Installs the scan driver whose older version was removed before the restart. No download is
    // tried here: the setup comes from the path in the scan record.
    SetTitle(Text(IDS_UPD_TITLE_SCAN_INSTALL));
    SetStatus(IDS_UPD_STATUS_SCAN_INSTALLING);
    std::wstring scanFile = ScanRecord().installFile;
    if (RunScanSetup(scanFile)) {
        // The name comes from the stored job, where ScanOnly or InstallScanDriver put it, and not
        // from the sheet's entry.
        m_sheet.Report(kGroupDriver, Job().installDriverName, Text(IDS_LOG_SCAN_INSTALLED), kClassScan);
        StepLogCount();
        SetTitle(Text(IDS_UPD_TITLE_SETUP_STARTED));
        SetStatus(IDS_UPD_STATUS_INSTALL_DONE);
        m_view.PostState(kClose, kSucceeded);
        return;
    }
    DeleteDownload(scanFile);
    ClearScanKeys(m_registry, true);
    m_view.PostState(kFinishOnly, kFailed);
}

// Downloads and installs the scan driver on its own, without asking the service for an offer. The
// link must already be in the update page's m_strScanLink when the task starts.
void CDriverWork::InstallScanDriver() {
    ChangeJob([&](DriverJob& job) { job.installDriverName = Driver(); });
    SetTitle(Text(IDS_UPD_TITLE_SCAN_INSTALL));
    SetStatus(IDS_UPD_STATUS_SCAN_DOWNLOADING);
    std::wstring scanFile;
    if (!DownloadScanDriver(m_sheet.m_pPageDriverUpdate->m_strScanLink, scanFile)) {
        m_view.PostState(kFinishOnly, kFailed);
        return;
    }
    // Only now is there a scan setup to come back to.
    SetState(PS_SCAN_REINSTALL);
    InstallScanDriverAlone(scanFile);
}

// ---- task 7

void CDriverWork::ManualInstall() {
    // One call does one step of the manual installation, chosen by the page's state: unpack the
    // download, open the Add Printer wizard, then check the printer. DriverInstallPageNext moves
    // the state between the steps; a program that does not start leads to MANUAL_START_FAILED,
    // from where Next opens the help page.
    CKT204PageDriverInstall& page = *m_sheet.m_pPageDriverInstall;
    SetTitle(Text(IDS_UPD_TITLE_INSTALL_FMT, Driver(), m_printer.m_strVersion));
    switch (page.m_nState) {
    case MANUAL_UNPACK: {
        // The archive's signature is checked before Next is offered: a Next
        // pressed meanwhile would go on to the Add Printer step.
        const std::wstring& path = m_sheet.m_strDownloadFile;
        base::CScopedFile held;
        bool trusted = Verified(path, held);
        SetStatus(IDS_UPD_STATUS_INSTALLING);
        SetGuide(Text(IDS_MANUAL_UNPACK_GUIDE));
        if (trusted) {
            // Posted before the program starts, so the guide and Next are ready while the user
            // works in the other window. A failed start replaces this state below.
            m_view.PostState(kNext, kManualStep);
            m_platform.MoveSheetAside();
        }
        bool started = trusted && m_platform.StartProgram(Quoted(path), SW_SHOWNORMAL) > 31;
        held.Reset();
        if (!started) {
            page.m_nState = MANUAL_START_FAILED;
            SetStatus(IDS_UPD_STATUS_RUN_FAILED);
            SetGuide(Text(IDS_MANUAL_UNPACK_FAILED_GUIDE));
            m_view.PostState(kWaitNoBack, kManualFailed);
        }
        return;
    }
    case MANUAL_ADD_PRINTER:
        SetStatus(IDS_UPD_STATUS_MANUAL_INSTALL);
        SetGuide(Text(IDS_MANUAL_ADD_PRINTER_GUIDE));
        // The next state is set before Next is offered, so a Next pressed at
        // once goes on to the check instead of showing this step again.
        page.m_nState = MANUAL_PRINTER_ADDED;
        m_view.PostState(kNext, kManualStep);
        if (m_platform.StartProgram(AddPrinterCommand(m_platform.WindowsFolder(), m_nOs), SW_SHOW) <= 31) {
            page.m_nState = MANUAL_START_FAILED;
            SetStatus(IDS_UPD_STATUS_RUN_FAILED);
            SetGuide(Text(IDS_MANUAL_ADD_PRINTER_FAILED_GUIDE));
            m_view.PostState(kWaitNoBack, kManualFailed);
        }
        return;
    case MANUAL_PRINTER_ADDED:
        SetStatus(IDS_DIAG_STATUS_TEST_PRINTING);
        SetGuide(Text(IDS_TEST_PAGE_PRINTING));
        // Back, Next and Cancel stay disabled while the test page prints, so that a second step
        // cannot begin meanwhile. If the check fails, CheckInstalledPrinter posts the state that
        // gives buttons back.
        m_view.PostState(kPrinting, kManualPrinting);
        if (CheckInstalledPrinter()) {
            SetTitle(Text(IDS_INSTALL_DONE_GUIDE_FMT, Driver()));
            SetStatus(IDS_UPD_STATUS_INSTALL_DONE);
            SetGuide(L"");
            m_view.PostState(kFinishOnly, kManualPrinting);
        }
        return;
    default:
        // Nothing to do in this state: the user can only finish.
        m_view.PostState(kFinishOnly, WS_PAGE_GUIDE);
        return;
    }
}

// Builds a new work object for each task, so the scan choice of an earlier task is never carried
// over; what has to last is in the sheet or the registry.
void RunDriverTask(CKT204PropertySheet& sheet, int page, void (CDriverWork::*task)()) {
    // Without the frame the task cannot run, but a state is still posted, or the page would keep
    // waiting with its buttons as they are.
    if (!sheet.m_pFrame) {
        sheet.View().PostState(kFinishOnly, kFailed);
        return;
    }
    CDriverWork work(sheet, page);
    (work.*task)();
}

}  // namespace

std::unique_ptr<IDriverPlatform> MakeDriverPlatform(CKT204PropertySheet& sheet) {
    return std::make_unique<CSheetDriverPlatform>(sheet);
}

void RunUpdateDriverTask(CKT204PropertySheet& sheet) {
    RunDriverTask(sheet, PAGE_DRIVER_UPDATE, &CDriverWork::UpdateDriver);
}
void RunResumeDriverInstallTask(CKT204PropertySheet& sheet) {
    RunDriverTask(sheet, PAGE_REINSTALL, &CDriverWork::ResumeDriverInstall);
}
void RunResumeScanInstallTask(CKT204PropertySheet& sheet) {
    RunDriverTask(sheet, PAGE_REINSTALL, &CDriverWork::ResumeScanInstall);
}
void RunInstallScanDriverTask(CKT204PropertySheet& sheet) {
    RunDriverTask(sheet, PAGE_DRIVER_UPDATE, &CDriverWork::InstallScanDriver);
}
void RunManualInstallTask(CKT204PropertySheet& sheet) {
    RunDriverTask(sheet, PAGE_DRIVER_INSTALL, &CDriverWork::ManualInstall);
}

// Answers the Next button of the driver-install page. Returning the page's own id shows the same
// page again, which then runs the step of the new state; -1 keeps the wizard from changing pages,
// here because the sheet is being closed.
LRESULT DriverInstallPageNext(CKT204PropertySheet& sheet) {
    CKT204PageDriverInstall& page = *sheet.m_pPageDriverInstall;
    switch (page.m_nState) {
    case MANUAL_UNPACK: page.m_nState = MANUAL_ADD_PRINTER; return IDD_PAGE_DRIVER_INSTALL;
    case MANUAL_START_FAILED: {
        std::wstring base = sheet.m_service.Settings().baseUrl;
        // Cuts the last 7 characters off the service address to get the site's root: 27 characters
        // leave the first 20. An address of 7 or fewer gives an empty root.
        base = base.size() > 7 ? base.substr(0, base.size() - 7) : std::wstring();
        sheet.View().OpenProgram(base + kHelpPage, L"");
        sheet.View().EndSheet(1);
        return -1;
    }
    case MANUAL_PRINTER_ADDED: {
        int found = 0;
        sheet.DriverPlatform().IsDriverInstalled(sheet.m_printer.m_strDriverName, found);
        // Next here means "the printer is added". If the driver is not found, the state goes back
        // one step and the Add Printer wizard is offered again; if it is, the state stays and
        // ManualInstall goes on to the test print.
        if (!found) {
            sheet.View().Message(Text(IDS_MANUAL_NOT_INSTALLED), MB_OK, IDOK);
            page.m_nState = MANUAL_ADD_PRINTER;
        }
        return IDD_PAGE_DRIVER_INSTALL;
    }
    case MANUAL_FAILURE_GUIDE:
        // With no guide number set the page is shown again, where ManualInstall's default branch
        // leaves only Finish.
        if (sheet.m_nFailureGuide != 0) {
            sheet.OpenFailureGuide();
            sheet.View().EndSheet(1);
            return -1;
        }
        return IDD_PAGE_DRIVER_INSTALL;
    default: return IDD_PAGE_DRIVER_INSTALL;
    }
}
