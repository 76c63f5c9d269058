/*
 * Runs the program from a hidden main window: tray clicks and posted messages reach WindowProc,
 * OnCommand turns them into dialog pages or jobs, and RunJob shows a status box, checks for
 * administrator rights and runs the wizard modally. The busy flag in the shared settings keeps a
 * second job out, and m_bStarting makes commands that come during OnCreate wait for RunAfterStart.
 * Job keys in the registry are cleared when a wizard ends normally and stay when a restart or exit
 * is to be followed by more work. Leaving goes by posted messages, so that running handlers return
 * first.
 */
#include "KT204Frame.h"

#include "core/DiagnosisLog.h"
#include "core/OsKind.h"
#include "core/WholeFile.h"
#include "service/ServiceCodes.h"
#include "MainDialog.h"
#include "StatusBox.h"
#include "base/App.h"
#include "printers/PrinterSystem.h"
#include "base/Resources.h"
#include "base/Text.h"
#include "lang/resource.h"
#include "wizard/KT204PropertySheet.h"

namespace {
// Main dialog pages opened by the tray commands.
enum MainDialogKind { kMainPage = 1, kSettingsPage = 4, kUserLogPage = 5, kProgramInfoPage = 6 };
constexpr UINT kAnimationPeriodMs = 200;
// Posted to the frame itself when the start is over and a command waits.
constexpr UINT kRunAfterStartMessage = WM_APP + 0x120;
// The kept tray command that opens the menu (a right-click).
constexpr UINT kShowTrayMenu = 0xFFFF;

bool IsJobCommand(UINT id) {
    return id == ID_TRAY_DIAGNOSIS || id == ID_TRAY_DRIVER_UPDATE || id == ID_TRAY_PROGRAM_UPDATE;
}
bool IsTrayCommand(UINT id) {
    return IsJobCommand(id) || id == ID_TRAY_MAIN || id == ID_TRAY_SETTINGS || id == ID_TRAY_USER_LOG ||
           id == ID_TRAY_PROGRAM_INFO;
}

INT_PTR CALLBACK MeasuringProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// The height of the transfer window as it will show (its template in the
// language module, measured once): a status box stays clear of it.
int TransferWindowHeight() {
    // -1 means not measured yet. The value becomes 0 before the attempt, so a failed measurement
    // is kept too and is not repeated; PlaceClearOfTransferWindow then leaves the box where it is.
    static int height = -1;
    if (height >= 0) return height;
    height = 0;
    HWND probe = CreateDialogParamW(base::ResourceModule(), MAKEINTRESOURCEW(IDD_DOWNLOAD), nullptr, &MeasuringProc, 0);
    if (probe) {
        RECT rc = {};
        if (GetWindowRect(probe, &rc)) height = rc.bottom - rc.top;
        DestroyWindow(probe);
    }
    return height;
}

// Moves a centred box up so that a transfer window centred on the screen
// leaves it in sight (a visible request runs while it is up).
void PlaceClearOfTransferWindow(HWND box) {
    RECT rc = {}, work = {};
    int transfer = TransferWindowHeight();
    if (!box || transfer <= 0 || !GetWindowRect(box, &rc) || !SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0))
        return;
    constexpr int kGap = 8;
    int height = rc.bottom - rc.top;
    int centre = work.top + (work.bottom - work.top) / 2;
    // With a work area from 0 to 1040, a transfer window 200 high and a box 100 high: centre 520,
    // top 520 - 100 - 8 - 100 = 312, so the box ends at 412, 8 pixels above the transfer window at
    // 420.
    int top = centre - transfer / 2 - kGap - height;
    if (top < work.top) top = work.top;
    SetWindowPos(box, nullptr, rc.left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
}  // namespace

// m_prompt and m_platform refer to the caller's object or to the default member, so a caller's
// object must outlive the frame. Helpers receive references to other members, which makes the
// declaration order in the class matter. The log queue asks for its path through a lambda because
// the path is first set in the body below.
CKT204Frame::CKT204Frame(base::IUserPrompt* prompt, IWorkStatePlatform* platform)
    : m_prompt(prompt ? *prompt : m_defaultPrompt),
      m_serviceErrors(m_prompt, *this),
      m_service(CWebService::MainProgram, base::LoadText(IDS_PRODUCT_NAME)),
      m_logQueue([this] { return FileBeside(m_settings.m_strLogFilePath, kLogQueueFileName); },
                 [this](size_t dropped) {
                     WriteLocalLine(
                         base::Format(base::LoadText(IDS_LOG_QUEUE_DROPPED_FMT).c_str(), static_cast<int>(dropped)));
                 }),
      m_platform(platform ? *platform : m_defaultPlatform),
      m_workState(*this, m_platform, m_prompt, m_registry) {
    std::wstring programFiles;
    m_system.GetFolder(CSystemUtil::FolderProgramFiles, programFiles);
    m_settings.m_strLogFilePath = programFiles + L"Varnelo\\KT204\\KT204.log";
    m_service.SetLogQueue(&m_logQueue);
}

// The windows go while the frame is still a whole object: the closing dialog calls
// OnMainDialogDestroyed, and Destroy must reach this class's WindowProc, whose WM_DESTROY case
// removes the tray icon. From the base destructor the override would no longer be called.
CKT204Frame::~CKT204Frame() {
    CloseMainDialog();
    CloseStatus();
    Destroy();
}

// WM_CREATE runs OnCreate inside Create, so the whole start, including a resumed job, happens
// before this returns. When OnCreate fails, the -1 makes the creation fail and the result is
// false.
bool CKT204Frame::LoadFrame() {
    // The icon comes from the program file itself, not the language module.
    HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_MAINFRAME));
    if (!RegisterClass(KT204_FRAME_CLASS, icon, nullptr, CS_DBLCLKS)) return false;
    HMENU menu = base::LoadMenuRes(IDR_MAINFRAME);
    HWND hwnd = Create(KT204_FRAME_CLASS, base::LoadText(IDS_PRODUCT_NAME).c_str(), WS_OVERLAPPEDWINDOW, 0,
                       CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, menu);
    if (!hwnd && menu) DestroyMenu(menu);
    return hwnd != nullptr;
}

int CKT204Frame::ShowMessage(UINT textId, UINT type) {
    return m_prompt.Show(UserWindow(), base::LoadText(textId), base::LoadText(IDS_PRODUCT_NAME), type);
}

HWND CKT204Frame::UserWindow() const {
    HWND dialog = m_pMainDialog ? m_pMainDialog->Handle() : nullptr;
    return dialog && IsWindow(dialog) && IsWindowVisible(dialog) ? dialog : m_hWnd;
}

// The order matters: settings are loaded before anything reads them, the system is identified
// before work that depends on g_nOsKind, and the tray icon exists before work resumes, as jobs
// change its tip and animation. A false return ends the program through WM_CREATE.
bool CKT204Frame::OnCreate() {
    LoadSettings(m_settings, m_registry);
    SaveSettings(m_settings, m_registry);

    int kind = OS_UNKNOWN;
    if (!m_system.IdentifyOs(kind, m_strOsPatch)) {
        ShowMessage(IDS_OS_INFO_FAILED, MB_OK | MB_ICONERROR);
        return false;
    }
    g_nOsKind = kind;

    m_system.GetCountry(m_settings.m_strCountry);
    m_registry.WriteString(L"ProgramVersion", KT204_PROGRAM_VERSION);

    if (!m_tray.CreateIcon(this, CTray::kCallbackMessage, base::LoadText(IDS_PRODUCT_NAME),
                           m_tray.LoadIconCached(IDI_TRAY_IDLE), CTray::kIconId))
        return false;
    m_tray.SetDefaultMenuItem(0, true);

    // Busy from here on, so that a wake-up or menu choice cannot start a job beside the resumed
    // one. m_bStarting additionally makes such commands wait instead of being dropped.
    m_settings.m_bBusy = 1;
    m_bStarting = true;
    if (m_settings.m_strUserKey.size() != kUserKeyLength) ServiceError(SVC_WRONG_USER_KEY);

    m_workState.ResumeAtStart();

    m_settings.m_bBusy = 0;
    m_settings.m_nProgramState = 0;
    m_bStarting = false;
    // A tray command or wake-up that came during the start (the version
    // check can take long) runs now, once the frame is made.
    if (m_nAfterStart) PostMessageW(m_hWnd, kRunAfterStartMessage, 0, 0);
    return true;
}

// There is one slot, and a later command replaces an earlier one, except that a job stays against
// a page or menu request. Diagnosis kept, then a right-click: the diagnosis stays. Settings page
// kept, then the diagnosis: the diagnosis takes its place. A second job replaces the first.
void CKT204Frame::KeepForAfterStart(UINT command) {
    // A job asked for (the diagnosis of a wake-up) is not pushed aside by a
    // later click.
    if (m_nAfterStart && IsJobCommand(m_nAfterStart) && !IsJobCommand(command)) return;
    m_nAfterStart = command;
}

// The slot is emptied first, so a command that cannot run now, because the program is leaving or a
// job is busy, is dropped and does not come back later.
void CKT204Frame::RunAfterStart() {
    UINT command = m_nAfterStart;
    m_nAfterStart = 0;
    if (!command || m_bLeaving || m_settings.m_bBusy == 1) return;
    if (command == kShowTrayMenu) {
        BringForward();
        if (!m_pMainDialog) ShowTrayMenu();
        return;
    }
    if (command == ID_TRAY_MAIN) SaveSettings(m_settings, m_registry);
    OnCommand(command);
}

// Derives tip and icon from m_nActivity and m_bBusy, so callers set those two first. Activities
// without a case, such as the page ones, show the product name.
void CKT204Frame::RefreshTray() {
    UINT tip = IDS_PRODUCT_NAME;
    switch (m_settings.m_nActivity) {
    case ACT_DIAGNOSIS: tip = IDS_TIP_DIAGNOSIS; break;
    case ACT_DRIVER_UPDATE: tip = IDS_TIP_DRIVER_UPDATE; break;
    case ACT_PROGRAM_UPDATE: tip = IDS_TIP_PROGRAM_UPDATE; break;
    case ACT_RESUMED_INSTALL: tip = IDS_TIP_DRIVER_INSTALL; break;
    default: break;
    }
    m_tray.SetTipRes(tip);
    if (m_settings.m_bBusy == 1) {
        if (m_tray.LoadAnimationIcons(IDI_TRAY_ANIM_FIRST, IDI_TRAY_ANIM_LAST))
            m_tray.StartAnimation(kAnimationPeriodMs, 0);
    } else {
        m_tray.StopAnimation();
        m_tray.SetIconRes(IDI_TRAY_IDLE);
    }
}

// Kind 1 stops without administrator rights, kind 2 tries to start the spooler but goes on
// whatever comes of it, and kind 3 leaves the answer to the version check. An unknown kind goes
// on.
int CKT204Frame::PreCheck(int kind) {
    switch (kind) {
    case 1:
        if (!m_system.IsAdministrator(g_nOsKind)) {
            ShowMessage(IDS_NOT_ADMIN, MB_OK);
            return 0;
        }
        return 1;
    case 2: {
        CPrinterSystem printers;
        if (!printers.IsSpoolerRunning()) printers.SpoolerStart();
        return 1;
    }
    case 3: return m_workState.VersionPreCheck();
    default: return 1;
    }
}

// The wizard's answer: 1 repeats the call, 0 gives up.
int CKT204Frame::ServiceError(int code) { return m_serviceErrors.Report(m_hWnd, code) == kServiceRetry ? 1 : 0; }

int CKT204Frame::ServiceErrorText(int code, std::wstring& text) {
    return m_serviceErrors.ReportText(m_hWnd, code, text) == kServiceRetry ? 1 : 0;
}

void CKT204Frame::RunProgramUpdateJob() {
    // Started from the main dialog (or while it is open): the dialog waits
    // for the job, so its buttons neither switch pages nor send commands
    // that the busy frame would drop.
    HWND dialog = m_pMainDialog ? m_pMainDialog->Handle() : nullptr;
    bool held = dialog && IsWindowEnabled(dialog);
    if (held) EnableWindow(dialog, FALSE);
    m_workState.ProgramUpdateJob();
    // The job may have closed the dialog, or another may have been opened; the handle taken before
    // is used only if it still belongs to the current one.
    if (held && m_pMainDialog && m_pMainDialog->Handle() == dialog) {
        EnableWindow(dialog, TRUE);
        SetForegroundWindow(dialog);
    }
}

int CKT204Frame::ReportServiceError(int code) { return m_serviceErrors.Report(UserWindow(), code); }

void CKT204Frame::SetTopmost(bool topmost) {
    SetWindowPos(m_hWnd, topmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void CKT204Frame::ShowStatus(UINT textId) {
    CloseStatus();
    m_pStatus = std::make_unique<CStatusBox>();
    m_pStatus->Open(m_hWnd);
    m_pStatus->SetText(base::LoadText(textId));
    PlaceClearOfTransferWindow(m_pStatus->Handle());
}

void CKT204Frame::CloseStatus() {
    if (!m_pStatus) return;
    m_pStatus->Destroy();
    m_pStatus.reset();
}

void CKT204Frame::PostExit() {
    // Set before the posted command arrives, so that RunAfterStart does not begin a kept command
    // in between. Unlike OnExit, this leaves the job keys in the registry for the next start.
    m_bLeaving = true;
    PostMessageW(m_hWnd, WM_COMMAND, ID_APP_EXIT, 0);
}

// The diagnosis after a restart runs at once, inside the start, while the
// in-memory ProgramState says it is a resumed one.
void CKT204Frame::StartDiagnosis() { RunJob(ACT_DIAGNOSIS, WIZARD_DIAGNOSIS); }

int CKT204Frame::GetNewCleanerIni(std::wstring& destination) {
    return m_service.GetNewCleanerIni(m_settings.m_strUserKey, m_settings.m_strProgramVersion, destination);
}

int CKT204Frame::IsNewProgram(const std::wstring& version, const std::wstring& userKey, bool visible, int& versionState,
                              std::wstring& newestVersion) {
    return m_service.IsNewProgram(version, userKey, m_strOsPatch, base::LoadText(IDS_LANG_ONE), visible, versionState,
                                  newestVersion);
}

bool CKT204Frame::QueryEndSession() { return m_workState.MayEndSession(); }

bool CKT204Frame::RequestUserKey(int& code, std::wstring& key) {
    std::wstring newest;
    code = m_service.GetUserKey(m_settings.m_strProgramVersion, g_nOsKind, m_settings.m_strCountry, m_strOsPatch,
                                base::LoadText(IDS_LANG_ONE), newest, key);
    return true;
}

int CKT204Frame::SendLogRecord(int group, const std::wstring& driverName, const std::wstring& text, int detailClass) {
    DWORD count = TakeLogCount(m_registry);
    m_service.SaveLog(m_settings.m_strUserKey, group, driverName, MakeLogDetail(text, count), detailClass,
                      m_settings.m_strProgramLng);
    return 1;
}

void CKT204Frame::WriteLocalLine(const std::wstring& text) {
    if (m_settings.m_nUserLogSave == 1) CLogFile::AppendLine(m_settings.m_strLogFilePath, text);
}

// Busy while the question is up, since its message loop still dispatches tray commands and a job
// must not start behind it. The return value is the user's answer, which tells the dialog whether
// to reload its list.
bool CKT204Frame::ClearUserLog(size_t shownEntries) {
    if (shownEntries == 0) return false;
    m_settings.m_bBusy = 1;
    bool deleted = ShowMessage(IDS_LOG_CLEAR_ASK, MB_YESNO | MB_ICONQUESTION) == IDYES;
    if (deleted) CLogFile::Delete(m_settings.m_strLogFilePath);
    m_settings.m_bBusy = 0;
    return deleted;
}

void CKT204Frame::StoreUserKey(const std::wstring& key) {
    m_settings.m_strUserKey = key;
    m_registry.WriteString(L"UserKey", key);
}

int CKT204Frame::WizardOsKind() const { return g_nOsKind; }

int CKT204Frame::WorkOsKind() const { return g_nOsKind; }

void CKT204Frame::BringForward() {
    SetForegroundWindow(m_hWnd);
    if (m_pMainDialog) {
        // A minimised dialog comes back where it was.
        HWND dialog = m_pMainDialog->Handle();
        if (IsIconic(dialog)) ShowWindow(dialog, SW_RESTORE);
        SetForegroundWindow(dialog);
    }
    if (m_pWizard) m_pWizard->FlashForAttention();
}

void CKT204Frame::ShowTrayMenu() {
    SaveSettings(m_settings, m_registry);
    HMENU menu = base::LoadMenuRes(CTray::kMenuId);
    if (!menu) return;
    HMENU popup = GetSubMenu(menu, 0);
    if (popup) {
        SetMenuDefaultItem(popup, m_tray.DefaultMenuItem(), m_tray.DefaultByPosition());
        POINT pt;
        GetCursorPos(&pt);
        // The menu closes on a click elsewhere only if its owner is the foreground window, and the
        // WM_NULL posted afterwards lets the next opening work properly. The choice arrives as
        // WM_COMMAND in OnCommand.
        SetForegroundWindow(m_hWnd);
        TrackPopupMenu(popup, TPM_LEFTBUTTON, pt.x, pt.y, 0, m_hWnd, nullptr);
        PostMessageW(m_hWnd, WM_NULL, 0, 0);
    }
    DestroyMenu(menu);
}

void CKT204Frame::OnTrayNotification(WPARAM, LPARAM mouseMessage) {
    UINT mouse = LOWORD(mouseMessage);
    // An open wizard means that a resumed job has something to bring forward, so the click then
    // takes the ordinary way below, where the busy flag holds back menu and dialog.
    if (m_bStarting && !m_pWizard && (mouse == WM_RBUTTONUP || mouse == WM_LBUTTONDBLCLK)) {
        // Nothing is on the screen to come forward yet: the click is kept.
        BringForward();
        KeepForAfterStart(mouse == WM_RBUTTONUP ? kShowTrayMenu : ID_TRAY_MAIN);
        return;
    }
    switch (mouse) {
    case WM_RBUTTONUP:
        BringForward();
        if (!m_pMainDialog && m_settings.m_bBusy != 1) ShowTrayMenu();
        break;
    case WM_LBUTTONDBLCLK:
        BringForward();
        if (m_settings.m_bBusy != 1) {
            SaveSettings(m_settings, m_registry);
            SendMessageW(m_hWnd, WM_COMMAND, ID_TRAY_MAIN, 0);
        }
        break;
    default: break;
    }
}

// The kind is handed to the dialog as its page number, so MainDialogKind has to agree with the
// PAGE_ constants. It takes effect on a new dialog only: one already open is brought forward on
// the page it shows.
void CKT204Frame::OpenMainDialog(int kind) {
    int activity = kind == kSettingsPage      ? ACT_SETTINGS_PAGE
                   : kind == kUserLogPage     ? ACT_USER_LOG_PAGE
                   : kind == kProgramInfoPage ? ACT_PROGRAM_INFO_PAGE
                                              : ACT_IDLE;
    if (activity != ACT_IDLE) {
        m_settings.m_nActivity = activity;
        RefreshTray();
    }
    if (m_pMainDialog) {
        HWND dialog = m_pMainDialog->Handle();
        if (IsIconic(dialog)) ShowWindow(dialog, SW_RESTORE);
        SetForegroundWindow(dialog);
    } else {
        POINT cursor = {};
        GetCursorPos(&cursor);
        m_pMainDialog = CMainDialog::Open(*this, kind, cursor, m_settings.m_strProgramLng);
    }
    if (activity != ACT_IDLE) {
        m_settings.m_nActivity = ACT_IDLE;
        RefreshTray();
    }
}

void CKT204Frame::CloseMainDialog() {
    if (!m_pMainDialog) return;
    // The handle is read first, because DestroyWindow may delete the dialog object before it
    // returns.
    HWND dialog = m_pMainDialog->Handle();
    ShowWindow(dialog, SW_HIDE);
    // The dialog forgets itself here (OnMainDialogDestroyed) and is deleted.
    DestroyWindow(dialog);
    m_pMainDialog = nullptr;
}

void CKT204Frame::OnMainDialogDestroyed(CMainDialog* dialog) {
    if (m_pMainDialog == dialog) m_pMainDialog = nullptr;
}

// StartDiagnosis calls this directly, past OnCommand's busy test, since the start has already set
// the flag. Allowed or not, the job puts flag, activity and tray back at the end; without that no
// later job would be accepted.
void CKT204Frame::RunJob(int activity, int mode) {
    m_settings.m_bBusy = 1;
    m_settings.m_nActivity = activity;
    CloseMainDialog();
    RefreshTray();
    SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);

    CStatusBox status;
    status.Open(m_hWnd);
    status.SetText(base::LoadText(IDS_CHECKING_SYSTEM));
    bool allowed = PreCheck(1) == 1;
    if (!allowed) SendLogRecord(6, L"", base::LoadText(IDS_LOG_ADMIN_FAILED), 18);
    status.Destroy();
    SetWindowPos(m_hWnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    if (allowed) ActOnWizardEnd(RunWizard(mode));
    m_settings.m_bBusy = 0;
    m_settings.m_nActivity = ACT_IDLE;
    RefreshTray();
}

int CKT204Frame::RunWizard(int mode, const WizardPending* pending) {
    CKT204PropertySheet sheet(IDS_PRODUCT_NAME, mode, nullptr, 0);
    sheet.m_pFrame = this;
    if (pending) {
        sheet.m_printer = pending->printer;
        sheet.m_strDeleteDriverName = pending->deleteDriverName;
        sheet.m_strDownloadFile = pending->downloadFile;
        sheet.m_bDownloadOk = pending->downloadOk;
        sheet.m_strInstallMethod = pending->installMethod;
        sheet.m_bTestPageAfterInstall = pending->testPageAfterInstall;
        sheet.m_bFinalCheckOnly = pending->finalCheckOnly;
    }
    // The sheet lives on the stack, so both pointers are valid only while DoModal runs and are
    // cleared right after it. m_pWizard also tells the tray and start code that a wizard is open.
    m_pWizard = &sheet;
    m_settings.m_pWizard = &sheet;
    sheet.DoModal();
    m_pWizard = nullptr;
    m_settings.m_pWizard = nullptr;
    return sheet.m_nEndAction;
}

void CKT204Frame::ActOnWizardEnd(int endAction) {
    // A restart or an exit keeps what the wizard left for the next start.
    if (m_workState.LeaveForEndAction(endAction)) return;
    ClearJobKeys(m_registry);
    ClearScanKeys(m_registry, false);
}

void CKT204Frame::OnExit() {
    m_bLeaving = true;
    ClearJobKeys(m_registry);
    CloseMainDialog();
    PostMessageW(m_hWnd, WM_COMMAND, ID_APP_EXIT, 0);
}

void CKT204Frame::OnCommand(UINT id) {
    // A job command can still arrive while a job runs: posted by a wake-up or
    // queued from the menu, and dispatched inside the running job's modal
    // loop. Only one job runs at a time.
    if (m_bStarting && !m_pWizard && IsTrayCommand(id)) {
        KeepForAfterStart(id);
        return;
    }
    bool job = IsJobCommand(id);
    if (job && m_settings.m_bBusy != 0) return;
    switch (id) {
    case ID_TRAY_MAIN: OpenMainDialog(kMainPage); break;
    case ID_TRAY_SETTINGS: OpenMainDialog(kSettingsPage); break;
    case ID_TRAY_USER_LOG: OpenMainDialog(kUserLogPage); break;
    case ID_TRAY_PROGRAM_INFO: OpenMainDialog(kProgramInfoPage); break;
    case ID_TRAY_DIAGNOSIS: RunJob(ACT_DIAGNOSIS, 1); break;
    case ID_TRAY_DRIVER_UPDATE: RunJob(ACT_DRIVER_UPDATE, 2); break;
    case ID_TRAY_PROGRAM_UPDATE: RunProgramUpdateJob(); break;
    case ID_TRAY_EXIT: OnExit(); break;
    case ID_APP_EXIT:
        m_bLeaving = true;
        PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
        break;
    default: break;
    }
}

LRESULT CKT204Frame::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CREATE: return OnCreate() ? 0 : -1;
    case WM_COMMAND: OnCommand(LOWORD(wParam)); return 0;
    // lParam tells two wake-ups apart: 1 comes from a second start of the program and only brings
    // the frame forward, 0 asks for the diagnosis as well. Once the start is over, a busy frame
    // drops that request.
    case WM_KT204_ACTIVATE:
        SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        SetForegroundWindow(m_hWnd);
        // A wake-up that asks for the diagnosis while the program still
        // starts (the diagnosis program of the installer's Finish finds the
        // frame as soon as it exists) is kept for the start's end.
        if (lParam == 0 && m_bStarting && !m_pWizard)
            KeepForAfterStart(ID_TRAY_DIAGNOSIS);
        else if (lParam == 0 && m_settings.m_bBusy == 0)
            PostMessageW(m_hWnd, WM_COMMAND, ID_TRAY_DIAGNOSIS, 0);
        break;
    case kRunAfterStartMessage: RunAfterStart(); return 0;
    case WM_QUERYENDSESSION:
        // The framework's answer first, then the work that must not be cut.
        if (!Default(msg, wParam, lParam)) return FALSE;
        return QueryEndSession() ? TRUE : FALSE;
    case WM_KT204_CLOSEMAIN:
        if (m_pMainDialog) DestroyWindow(m_pMainDialog->Handle());
        return 0;
    // During a failed start the frame is not yet registered as the main window, so no quit is
    // posted here; InitInstance posts it instead.
    case WM_DESTROY:
        m_tray.StopAnimation();
        m_tray.RemoveIcon();
        // The program ends with its main window.
        if (base::CApp::Current() && base::CApp::Current()->MainWindow() == m_hWnd) PostQuitMessage(0);
        return 0;
    default: break;
    }
    return Default(msg, wParam, lParam);
}
