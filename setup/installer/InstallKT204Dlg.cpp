#include "InstallKT204Dlg.h"

#include <prsht.h>

#include "InstallResource.h"
#include "base/Resources.h"
#include "base/Text.h"
#include "setup/SetupUtil.h"
#include "core/RegistryStore.h"

namespace {

// The wizard's own buttons.
constexpr int kBackButton = 0x3023;
constexpr int kNextButton = 0x3024;
constexpr int kFinishButton = 0x3025;

const wchar_t kWelcomeText[] =
    L"퀸다프린터204 프로그램 설치를 환영합니다.\n이 프로그램은 퀸다프린터204을 설치 할 것입니다.\n\n설치 프로그램과 "
    L"응용프로그램간의 오류 발생을 피하기 위해 설치전에 실행중인 다른 응용프로그램의 종료를 권합니다.\n\n계속하려면 "
    L"'다음'을, 설치를 중단하려면 '취소'를 선택하십시오";
const wchar_t kInstallText[] =
    L"퀸다프린터204란 퀸다프린터에 문제가 발생했을 경우 고객이 자동진단 프로그램을 실행하여 고객이 직접 문제점을 "
    L"해결할 수 있으며 프린터 드라이버가 설치되지 않았을 경우 프린터의 드라이버를 새로 설채해 주는 프로그램 입니다."
    L"\n\n\n\n\n\n\n     설치중 .. ";
const wchar_t kEndText[] =
    L"퀸다프린터204의 설치작업이 모두 완료되었습니다. 설치를 끝내면 프로그램이 자동 실행 됩니다.\n\n설치를 "
    L"끝내시려면 '마침'을 클릭하세요.";
const wchar_t kCancelQuestion[] =
    L"설치가 완전하게 끝나지 않았습니다. 지금 종료하면프로그램이 설치되지 않을 것입니다. \n설치를 끝내기 위해 나중에 "
    L"설치 프로그램을 다시 실행해야 합니다\n설치를 중단하겠습니까?";
const wchar_t kUnpackFailed[] = L"압축해제하는 도중에 에러가 발생했습니다.";
const wchar_t kStartFailed[] = L"프로그램을 실행시키는데 문제가 발생했습니다.";
const wchar_t kWorkerFailed[] = L"알수 없는 프로그램 오류가 발생했습니다.";

// Names the installation gives things.
const wchar_t kArchive[] = L"KT204.zip";
const wchar_t kDesktopLink[] = L"퀸다프린터 204";
const wchar_t kUninstallLink[] = L"퀸다프린터204 삭제";
const wchar_t kDiagnosisProgram[] = L"Diagnosis204.exe";
const wchar_t kUninstallProgram[] = L"Uninstall204.exe";

// The bar's colour, both ends: red 8, green 36, blue 107.
constexpr COLORREF kBarColour = 0x6B2408;
constexpr int kFinalPage = 2;

// Where each page puts its text, in pixels.
void PlaceText(HWND page, int id, const wchar_t* text) {
    HWND control = GetDlgItem(page, id);
    SetWindowTextW(control, text);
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
    if (rc.right > right && right > rc.left) MoveWindow(bar, rc.left, rc.top, right - rc.left, rc.bottom - rc.top, TRUE);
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

// One progress phase: the positions first..last, shown with a range of their own.
void ProgressPhase(CInstallState& state, int first, int last, int base) {
    SendMessageW(state.progress, PBM_SETRANGE32, 0, last - base);
    for (int position = first; position <= last && !state.abandoned; ++position) {
        PumpWorkerMessages();
        SendMessageW(state.progress, PBM_SETPOS, static_cast<WPARAM>(position - base), 0);
    }
}

// The wizard whose Escape key the message hook swallows.
thread_local HWND t_escapeSheet = nullptr;

LRESULT CALLBACK SwallowEscape(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION && wParam == PM_REMOVE && t_escapeSheet) {
        auto* msg = reinterpret_cast<MSG*>(lParam);
        if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE &&
            (msg->hwnd == t_escapeSheet || IsChild(t_escapeSheet, msg->hwnd)))
            msg->message = WM_NULL;
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

int InstallMessage(HWND owner, const wchar_t* text, UINT type) {
    return MessageBoxW(owner, text, KT204_PRODUCT_TITLE, type);
}

// ---------------------------------------------------------------- welcome

CInstallWelcom::CInstallWelcom(CInstallKT204Dlg& sheet) : CPropertyPage(IDD_INSTALL_WELCOME), m_sheet(sheet) {}

BOOL CInstallWelcom::OnSetActive() {
    PropSheet_SetWizButtons(Sheet(), PSWIZB_NEXT);
    ShowButton(Sheet(), kBackButton, false);
    PlaceText(m_hWnd, IDC_INSTALL_TEXT, kWelcomeText);
    return TRUE;
}

BOOL CInstallWelcom::OnQueryCancel() {
    return InstallMessage(Sheet(), kCancelQuestion, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// ---------------------------------------------------------------- install

CInstall::CInstall(CInstallKT204Dlg& sheet) : CPropertyPage(IDD_INSTALL_PROGRESS), m_sheet(sheet) {}

CInstall::~CInstall() {
    if (m_hWorker) CloseHandle(m_hWorker);
}

BOOL CInstall::OnInitDialog() {
    m_progress.Attach(GetDlgItem(m_hWnd, IDC_INSTALL_PROGRESS));
    return TRUE;
}

BOOL CInstall::OnSetActive() {
    ShowButton(Sheet(), kBackButton, true);
    PlaceText(m_hWnd, IDC_INSTALL_TEXT, kInstallText);
    FitBarToPage(m_hWnd, m_progress.Handle());
    // One installation per run of the wizard.
    if (m_hWorker) return TRUE;
    std::shared_ptr<CInstallState> state = m_sheet.State();
    state->sheet = Sheet();
    state->progress = m_progress.Handle();
    auto* owned = new std::shared_ptr<CInstallState>(state);
    m_hWorker = CreateThread(nullptr, 0, &CInstall::WorkerMain, owned, CREATE_SUSPENDED, nullptr);
    if (!m_hWorker) {
        delete owned;
        InstallMessage(Sheet(), kWorkerFailed, MB_OK | MB_ICONERROR);
        PropSheet_PressButton(Sheet(), PSBTN_CANCEL);
        return TRUE;
    }
    ResumeThread(m_hWorker);
    return TRUE;
}

BOOL CInstall::OnQueryCancel() {
    // Closes at once, wherever the installation stands.
    m_sheet.State()->abandoned = true;
    return TRUE;
}

bool CInstall::WaitForWorker(DWORD timeoutMs) {
    return !m_hWorker || WaitForSingleObject(m_hWorker, timeoutMs) == WAIT_OBJECT_0;
}

DWORD WINAPI CInstall::WorkerMain(LPVOID param) {
    std::unique_ptr<std::shared_ptr<CInstallState>> owned(static_cast<std::shared_ptr<CInstallState>*>(param));
    CInstallState& state = **owned;
    state.installed = Install(state);
    if (!state.abandoned) PostMessageW(state.sheet, PSM_SETCURSEL, kFinalPage, 0);
    return 0;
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
    PlaceText(m_hWnd, IDC_INSTALL_END_TEXT, kEndText);
    return TRUE;
}

BOOL CInstallEnd::OnWizardFinish() {
    if (m_sheet.State()->installed) {
        CInstallPaths paths;
        paths.Build();
        if (StartProgram(paths.install + kDiagnosisProgram) < 32)
            InstallMessage(Sheet(), kStartFailed, MB_OK);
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

void CInstallKT204Dlg::OnSheetCreated() { t_escapeSheet = m_hWnd; }

INT_PTR CInstallKT204Dlg::Run() {
    HHOOK hook = SetWindowsHookExW(WH_GETMESSAGE, &SwallowEscape, nullptr, GetCurrentThreadId());
    INT_PTR result = DoModal(nullptr);
    t_escapeSheet = nullptr;
    if (hook) UnhookWindowsHookEx(hook);
    // Closed during the installation: the worker stops at its next step.
    m_pState->abandoned = true;
    m_install.WaitForWorker(30000);
    return result;
}

// ---------------------------------------------------------------- the work

int Install(CInstallState& state) {
    // 1. The bar: 0 to 1000 in the installer's colour, with the percentage.
    SendMessageW(state.progress, PBM_SETRANGE32, 0, 1000);
    SendMessageW(state.progress, CGradientProgress::kSetColours, kBarColour, kBarColour);
    SendMessageW(state.progress, CGradientProgress::kShowPercent, 1, 0);
    PropSheet_SetWizButtons(state.sheet, 0);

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
        if (!state.abandoned) InstallMessage(state.sheet, kUnpackFailed, MB_OK | MB_ICONERROR);
        return 0;
    }
    if (state.abandoned) return 0;

    // 7. The program language.
    WriteSettingString(KT204_PRODUCT_KEY, L"ProgramLng", L"KOR");

    // 8, 9. Desktop shortcut, program group and its two shortcuts.
    std::wstring diagnosis = paths.install + kDiagnosisProgram;
    std::wstring uninstaller = JoinPath(paths.system, kUninstallProgram);
    if (!paths.desktop.empty())
        CreateShortcut(diagnosis, JoinPath(paths.desktop, kDesktopLink), KT204_PRODUCT_TITLE);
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
    if (StartProgram(paths.install + L"usbsetup.exe") <= 31) {
        if (!state.abandoned) InstallMessage(state.sheet, kStartFailed, MB_OK | MB_ICONERROR);
        return 0;
    }
    WriteSettingDword(KT204_PRODUCT_KEY, L"IsInstalled", 1);

    // 14. Progress phase 3; 15. Next comes back.
    ProgressPhase(state, 2001, 5000, 2000);
    PropSheet_SetWizButtons(state.sheet, PSWIZB_NEXT);
    Sleep(200);
    return 1;
}
