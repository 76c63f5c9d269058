#include "InstallKT204Dlg.h"

#include <prsht.h>

#include <functional>

#include "InstallResource.h"
#include "base/Resources.h"
#include "base/Scoped.h"
#include "base/Text.h"
#include "setup/SetupUtil.h"
#include "core/RegistryStore.h"

namespace {

// The wizard's own buttons.
constexpr int kBackButton = 0x3023;
constexpr int kNextButton = 0x3024;
constexpr int kFinishButton = 0x3025;

// Names the installation gives things.
const wchar_t kArchive[] = L"KT204.zip";
const wchar_t kDesktopLink[] = L"퀸다프린터 204";
const wchar_t kUninstallLink[] = L"퀸다프린터204 삭제";
const wchar_t kDiagnosisProgram[] = L"Diagnosis204.exe";
const wchar_t kUninstallProgram[] = L"Uninstall204.exe";

// The bar's colour, both ends: red 8, green 36, blue 107.
constexpr COLORREF kBarColour = 0x6B2408;
constexpr int kFinalPage = 2;
// How long the program waits for an install worker after the wizard closed.
constexpr DWORD kWorkerEndWaitMs = 30000;
// The progress phases run at a pace of their own, two positions a
// millisecond (the three phases together take two and a half seconds),
// whatever the timer's resolution; the worker moves on every few milliseconds.
constexpr DWORD kPositionsPerMs = 2;
constexpr DWORD kPhaseTickMs = 10;

base::CMessageBoxPrompt g_messageBoxes;

// Where each page puts its text, in pixels.
void PlaceText(HWND page, int id, UINT textId) {
    HWND control = GetDlgItem(page, id);
    SetWindowTextW(control, base::LoadText(textId).c_str());
    MoveWindow(control, 200, 20, 270, 200, TRUE);
}

// The sheet gives its pages the size of their templates in its own dialog
// units, which are smaller than those of the pages' font: the install page
// shows less than its template's width, and the progress bar would reach
// past its right edge. The bar ends its template's margin (11 units) before
// that edge instead.
void FitBarToPage(HWND page, HWND bar) {
    RECT area, margin = {0, 0, 11, 0}, rc;
    if (!bar || !GetClientRect(page, &area) || !GetWindowRect(bar, &rc)) return;
    MapDialogRect(page, &margin);
    MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&rc), 2);
    int right = area.right - margin.right;
    if (rc.right > right && right > rc.left)
        MoveWindow(bar, rc.left, rc.top, right - rc.left, rc.bottom - rc.top, TRUE);
}

void ShowButton(HWND sheet, int id, bool show) { ShowWindow(GetDlgItem(sheet, id), show ? SW_SHOW : SW_HIDE); }

// Lets the worker's own messages through, as between two steps of the bar.
void PumpWorkerMessages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// A change of the wizard's windows: the sheet and the progress bar.
using WizardChange = std::function<void(HWND sheet, HWND bar)>;

// Posts a change to the user-interface thread; there it does nothing once
// the wizard was closed. `done` goes with the posted work: it is released
// when the work has run or was dropped with the wizard.
bool PostChange(const CInstallState& state, WizardChange change, std::shared_ptr<void> done = nullptr) {
    const CInstallState* shared = &state;
    return state.ui.Post([shared, change = std::move(change), done = std::move(done)] {
        if (!shared->abandoned) change(shared->sheet, shared->progress);
    });
}

// Makes a change on the user-interface thread and waits until it has run
// there (or was dropped with the wizard), as a message sent to the window
// would: the worker goes at the pace of the window, step by step of the bar.
void ChangeWizard(const CInstallState& state, WizardChange change) {
    base::CScopedHandle ran(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!ran) {
        PostChange(state, std::move(change));
        return;
    }
    // Sets the event when the last copy of the posted work goes away.
    struct Signal {
        HANDLE event;
        ~Signal() { SetEvent(event); }
    };
    PostChange(state, std::move(change), std::make_shared<Signal>(Signal{ran.Get()}));
    WaitForSingleObject(ran.Get(), INFINITE);
}

// A message box of the installation, shown on the user-interface thread.
void TellUser(const CInstallState& state, UINT textId, UINT type) {
    base::IUserPrompt& prompt = state.prompt ? *state.prompt : g_messageBoxes;
    state.ui.Ask(prompt, state.sheet, base::LoadText(textId), KT204_PRODUCT_TITLE, type, IDOK);
}

// Moves the bar to the position without waiting for the window. At most one
// such change waits in the window's queue, and it shows the latest position
// when it runs: a window paints, and takes the user's input, only once no
// posted message waits for it, so a worker that posted (or posted and waited
// for) every position kept the page unpainted for the whole installation.
void ShowPosition(CInstallState& state, int position) {
    state.barPosition = position;
    if (state.barChangeWaiting.exchange(true)) return;  // the waiting change shows it
    CInstallState* shared = &state;
    if (!PostChange(state, [shared](HWND, HWND bar) {
            shared->barChangeWaiting = false;
            SendMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(shared->barPosition.load()), 0);
        }))
        state.barChangeWaiting = false;
}

// One progress phase: the positions first..last, shown with a range of their
// own, at the phases' pace.
void ProgressPhase(CInstallState& state, int first, int last, int base) {
    ChangeWizard(state, [range = last - base](HWND, HWND bar) { SendMessageW(bar, PBM_SETRANGE32, 0, range); });
    const DWORD start = GetTickCount();
    for (int position = first; !state.abandoned;) {
        PumpWorkerMessages();
        ShowPosition(state, position - base);
        if (position == last) break;
        Sleep(kPhaseTickMs);
        DWORD reached = (GetTickCount() - start) * kPositionsPerMs;
        position = reached >= static_cast<DWORD>(last - first) ? last : first + static_cast<int>(reached);
    }
}

}  // namespace

int InstallMessage(HWND owner, const std::wstring& text, UINT type) {
    return MessageBoxW(owner, text.c_str(), KT204_PRODUCT_TITLE, type);
}

// ---------------------------------------------------------------- welcome

CInstallWelcom::CInstallWelcom(CInstallKT204Dlg& sheet) : CPropertyPage(IDD_INSTALL_WELCOME), m_sheet(sheet) {}

BOOL CInstallWelcom::OnSetActive() {
    PropSheet_SetWizButtons(Sheet(), PSWIZB_NEXT);
    ShowButton(Sheet(), kBackButton, false);
    PlaceText(m_hWnd, IDC_INSTALL_TEXT, IDS_INSTALL_WELCOME_TEXT);
    return TRUE;
}

BOOL CInstallWelcom::OnQueryCancel() {
    return InstallMessage(Sheet(), base::LoadText(IDS_INSTALL_CANCEL_ASK), MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// ---------------------------------------------------------------- install

CInstall::CInstall(CInstallKT204Dlg& sheet) : CPropertyPage(IDD_INSTALL_PROGRESS), m_sheet(sheet) {}

BOOL CInstall::OnInitDialog() {
    m_progress.Attach(GetDlgItem(m_hWnd, IDC_INSTALL_PROGRESS));
    return TRUE;
}

BOOL CInstall::OnSetActive() {
    ShowButton(Sheet(), kBackButton, true);
    PlaceText(m_hWnd, IDC_INSTALL_TEXT, IDS_INSTALL_WORKING_TEXT);
    FitBarToPage(m_hWnd, m_progress.Handle());
    // One installation per run of the wizard.
    if (m_worker.Handle()) return TRUE;
    std::shared_ptr<CInstallState> state = m_sheet.State();
    state->sheet = Sheet();
    state->progress = m_progress.Handle();
    state->ui = m_sheet.Queue().Target();
    if (!m_worker.Start([state] { RunInstallWorker(state); })) {
        InstallMessage(Sheet(), base::LoadText(IDS_INSTALL_WORKER_FAILED), MB_OK | MB_ICONERROR);
        PropSheet_PressButton(Sheet(), PSBTN_CANCEL);
    }
    return TRUE;
}

BOOL CInstall::OnQueryCancel() {
    // Closes at once, wherever the installation stands.
    m_sheet.State()->abandoned = true;
    return TRUE;
}

bool CInstall::WaitForWorker(const base::CUiQueue& queue, DWORD timeoutMs) {
    return WaitForInstallWorker(queue, m_worker, timeoutMs);
}

void RunInstallWorker(const std::shared_ptr<CInstallState>& state) {
    state->installed = Install(*state);
    if (!state->abandoned)
        PostChange(
            *state, [](HWND sheet, HWND) { PostMessageW(sheet, PSM_SETCURSEL, kFinalPage, 0); }, state);
}

bool WaitForInstallWorker(const base::CUiQueue& queue, base::CWorkerThread& worker, DWORD timeoutMs) {
    if (!worker.Handle()) return true;
    if (queue.WaitForThread(worker.Handle(), timeoutMs)) return worker.Join();
    // It touches only the state it shares, and its way to the wizard
    // refuses work once the wizard's queue is gone.
    worker.Detach();
    return false;
}

// ---------------------------------------------------------------- final page

CInstallEnd::CInstallEnd(CInstallKT204Dlg& sheet) : CPropertyPage(IDD_INSTALL_END), m_sheet(sheet) {}

BOOL CInstallEnd::OnSetActive() {
    HWND sheet = Sheet();
    PropSheet_SetWizButtons(sheet, PSWIZB_FINISH);
    ShowButton(sheet, kBackButton, false);
    ShowButton(sheet, kNextButton, false);
    ShowButton(sheet, IDCANCEL, false);
    ShowButton(sheet, kFinishButton, true);
    PlaceText(m_hWnd, IDC_INSTALL_END_TEXT, IDS_INSTALL_END_TEXT);
    return TRUE;
}

BOOL CInstallEnd::OnWizardFinish() {
    if (m_sheet.State()->installed) {
        CInstallPaths paths;
        paths.Build();
        if (!ProgramStarted(StartProgram(paths.install + kDiagnosisProgram)))
            InstallMessage(Sheet(), base::LoadText(IDS_INSTALL_START_FAILED), MB_OK);
    }
    return TRUE;
}

// ---------------------------------------------------------------- sheet

CInstallKT204Dlg::CInstallKT204Dlg()
    : CPropertySheet(base::LoadText(IDS_INSTALL_CAPTION)),
      m_pState(std::make_shared<CInstallState>()),
      m_welcome(*this),
      m_install(*this),
      m_end(*this) {
    SetWizardMode();
    AddPage(&m_welcome);
    AddPage(&m_install);
    AddPage(&m_end);
}

bool CInstallKT204Dlg::PreTranslateMessage(MSG& msg) { return msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE; }

INT_PTR CInstallKT204Dlg::Run() {
    INT_PTR result = DoModal(nullptr);
    // Closed during the installation: the worker stops at its next step.
    // Its changes of the wizard are skipped from now on; a question it asks
    // meanwhile is answered here.
    m_pState->abandoned = true;
    m_install.WaitForWorker(m_queue, kWorkerEndWaitMs);
    return result;
}

// ---------------------------------------------------------------- the work

int Install(CInstallState& state) {
    // 1. The bar: 0 to 1000 in the installer's colour, with the percentage.
    ChangeWizard(state, [](HWND sheet, HWND bar) {
        SendMessageW(bar, PBM_SETRANGE32, 0, 1000);
        SendMessageW(bar, CGradientProgress::kSetColours, kBarColour, kBarColour);
        SendMessageW(bar, CGradientProgress::kShowPercent, 1, 0);
        PropSheet_SetWizButtons(sheet, 0);
    });

    // 2. Paths; 3. the running main program ends; 4. the maker's folder.
    CInstallPaths paths;
    paths.Build();
    CloseProgramWindow(KT204_MAIN_WINDOW);
    CreateDirectoryW(paths.maker.c_str(), nullptr);

    // 5. Progress phase 1.
    ProgressPhase(state, 0, 1000, 0);
    if (state.abandoned) return 0;

    // 6. The program archive of the current folder.
    if (paths.install.empty() ||
        ExtractProgramArchive(kArchive, paths.install, paths.system, SetupProgram::Installer) != EXTRACT_OK) {
        if (!state.abandoned) TellUser(state, IDS_INSTALL_UNPACK_FAILED, MB_OK | MB_ICONERROR);
        return 0;
    }
    if (state.abandoned) return 0;

    // 7. The program language.
    WriteSettingString(KT204_PRODUCT_KEY, L"ProgramLng", L"KOR");

    // 8, 9. Desktop shortcut, program group and its two shortcuts.
    std::wstring diagnosis = paths.install + kDiagnosisProgram;
    std::wstring uninstaller = JoinPath(paths.system, kUninstallProgram);
    if (!paths.desktop.empty()) CreateShortcut(diagnosis, JoinPath(paths.desktop, kDesktopLink), KT204_PRODUCT_TITLE);
    if (!paths.programs.empty()) {
        std::wstring group = JoinPath(paths.programs, KT204_PRODUCT_TITLE) + L"\\";
        CreateDirectoryW(group.c_str(), nullptr);
        CreateShortcut(diagnosis, group + KT204_PRODUCT_TITLE, KT204_PRODUCT_TITLE);
        CreateShortcut(uninstaller, group + kUninstallLink, base::Format(L"Uninstall %s", KT204_PRODUCT_TITLE));
    }

    // 10. Removal entry; the path is quoted so that it stays one program
    // name whatever folder the system is in.
    WriteSettingString(KT204_UNINSTALL_KEY, L"UninstallString", L"\"" + uninstaller + L"\"");
    WriteSettingString(KT204_UNINSTALL_KEY, L"DisplayName", KT204_PRODUCT_TITLE);

    // 11. Progress phase 2.
    ProgressPhase(state, 1001, 2000, 1000);
    if (state.abandoned) return 0;

    // 12. The USB setup program the archive brought; 13. installed.
    if (!ProgramStarted(StartProgram(paths.install + L"usbsetup.exe"))) {
        if (!state.abandoned) TellUser(state, IDS_INSTALL_START_FAILED, MB_OK | MB_ICONERROR);
        return 0;
    }
    WriteSettingDword(KT204_PRODUCT_KEY, L"IsInstalled", 1);

    // 14. Progress phase 3; 15. Next comes back.
    ProgressPhase(state, 2001, 5000, 2000);
    ChangeWizard(state, [](HWND sheet, HWND) { PropSheet_SetWizButtons(sheet, PSWIZB_NEXT); });
    Sleep(200);
    return 1;
}
