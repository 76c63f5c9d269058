/*
 * Connects a worker thread's task to a modal wizard and its pages. A task changes the window
 * through View(): CWindowView puts the change in m_pQueue, and the user-interface thread then
 * touches a page or posts WM_WIZARD_STATE, which SheetProc hands to OnWizardState to set buttons
 * and pictures. Questions make the task wait for an answer, while plain changes do not. One task
 * runs at a time, since StartTask joins the previous one first. At the end the order matters: the
 * queue is closed, then the task is joined, and only then are the printer records freed that it
 * may still be using.
 */
#include "KT204PropertySheet.h"

#include <shellapi.h>

#include <algorithm>

#include "CablePicture.h"
#include "DriverTasks.h"
#include "base/Resources.h"
#include "base/Text.h"
#include "core/ProgramSettings.h"
#include "lang/resource.h"
#include "printers/PrinterSystem.h"
#include "service/ServiceCodes.h"
#include "SupportCall.h"

namespace {

// The Close item of the system menu.
constexpr UINT kSysMenuClose = SC_CLOSE;  // 61536

// IsWindowVisible also looks at the parent windows, so a button on a hidden sheet counts as not
// usable. A null handle, for a button that does not exist, gives false.
bool Usable(HWND button) { return button && IsWindowVisible(button) && IsWindowEnabled(button); }

}  // namespace

// ---------------------------------------------------------------- window view

// The production view: every call from the worker is carried to the
// user-interface thread through the sheet's queue. Once the queue is closed
// the calls are dropped.
class CKT204PropertySheet::CWindowView : public IWizardView {
public:
    // Has to be built on the user-interface thread, because m_uiThread remembers the thread that
    // constructs the view, and after m_pQueue exists, because the target is taken from it.
    explicit CWindowView(CKT204PropertySheet& sheet) : m_sheet(sheet), m_ui(sheet.m_pQueue->Target()) {}

    void SetItemText(int page, int controlId, const std::wstring& text) override {
        // The text is captured by value: posted work may run after the worker has returned from
        // this call and its own string is gone.
        Run([this, page, controlId, text] { m_sheet.Page(page).SetItemText(controlId, text); });
    }
    void ShowItem(int page, int controlId, bool show) override {
        Run([this, page, controlId, show] { m_sheet.Page(page).ShowItem(controlId, show); });
    }
    void EnableItem(int page, int controlId, bool enable) override {
        Run([this, page, controlId, enable] { m_sheet.Page(page).EnableItem(controlId, enable); });
    }
    void PostState(WPARAM buttons, LPARAM pages) override {
        // Through the same queue as the texts, so that they arrive in order.
        Run([this, buttons, pages] {
            // The window is checked when the work runs and not when it is queued, as it may have
            // gone in between. The message is posted, so OnWizardState runs from the message loop
            // and not inside the caller.
            if (m_sheet.Handle()) PostMessageW(m_sheet.Handle(), WM_WIZARD_STATE, buttons, pages);
        });
    }
    void SetActivePage(int page) override {
        Run([this, page] { m_sheet.SetActivePageById(m_sheet.Page(page).TemplateId()); });
    }
    int Message(const std::wstring& text, UINT type, int defaultAnswer) override {
        // Call waits for the answer, unlike Run. Once the queue is closed the caller gets
        // defaultAnswer, so each caller should pass the answer that lets its task end.
        return m_ui.Call(
            [this, text, type] {
                return MessageBoxW(m_sheet.Handle(), text.c_str(), base::LoadText(IDS_PRODUCT_NAME).c_str(), type);
            },
            defaultAnswer);
    }
    void SetListRows(const std::vector<std::vector<std::wstring>>& rows) override {
        Run([this, rows] { m_sheet.m_pPageSearchInfo->SetRows(rows); });
    }
    void EndSheet(int result) override {
        Run([this, result] { m_sheet.EndSheet(result); });
    }
    void OpenProgram(const std::wstring& path, const std::wstring& parameters) override {
        SHELLEXECUTEINFOW info = {};
        info.cbSize = sizeof(info);
        // Windows shows no error box of its own when the program cannot be started. The call is
        // made on the caller's thread and does not pass through the queue.
        info.fMask = SEE_MASK_FLAG_NO_UI;
        info.lpVerb = L"open";
        info.lpFile = path.c_str();
        info.lpParameters = parameters.c_str();
        info.nShow = SW_SHOWNORMAL;
        ShellExecuteExW(&info);
    }
    int RunOnUi(std::function<int()> work, int defaultResult) override {
        // The caller waits for the work's result, so the work may write to the caller's variables
        // by reference, as ServiceErrorText does.
        return m_ui.Call(std::move(work), defaultResult);
    }
    void SetFinishText(const std::wstring& text) override {
        Run([this, text] {
            // SendMessageW returns only after the sheet has handled the text, so the pointer into
            // the captured string stays valid for the whole call.
            if (m_sheet.Handle())
                SendMessageW(m_sheet.Handle(), PSM_SETFINISHTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
        });
    }

private:
    // Window changes are posted: the worker never waits for the window's
    // thread, which may itself be waiting for the worker to end (a page
    // change starts the next page's task only once this one has ended).
    // The queue keeps them in order with the questions.
    // On the window's own thread (the pages' handlers) they run at once.
    void Run(std::function<void()> work) {
        if (GetCurrentThreadId() == m_uiThread)
            work();
        else
            m_ui.Post(std::move(work));
    }

    CKT204PropertySheet& m_sheet;
    base::CUiTarget m_ui;
    DWORD m_uiThread = GetCurrentThreadId();
};

// ---------------------------------------------------------------- sheet

CKT204PropertySheet::CKT204PropertySheet(UINT captionId, int mode, HWND, int firstPage)
    : CPropertySheet(base::LoadText(captionId)),
      m_service(CWebService::MainProgram, base::LoadText(IDS_PRODUCT_NAME)),
      m_offline([this] { return m_pFrame ? m_pFrame->WizardSettings().m_strLogFilePath : std::wstring(); }),
      m_nMode(mode),
      m_pQueue(std::make_unique<base::CUiQueue>()) {
    // m_pFrame is still null at this point. The log path was therefore handed over as a function
    // that reads the frame's settings when it is called and gives an empty path without a frame.
    m_offline.Attach(m_service);
    RegisterCablePictureClass();
    m_cableGuide = std::make_unique<CKT204PageCableGuide>(*this);
    m_searchInfo = std::make_unique<CKT204PageSearchInfo>(*this);
    m_driverUpdate = std::make_unique<CKT204PageDriverUpdate>(*this);
    m_diagnosis = std::make_unique<CKT204PageDiagnosis>(*this);
    m_reinstall = std::make_unique<CKT204PageReinstall>(*this);
    m_driverInstall = std::make_unique<CKT204PageDriverInstall>(*this);
    // The raw pointers are what tasks and page handlers use; ownership stays with the unique_ptr
    // members, so nobody may delete through them.
    m_pPageCableGuide = m_cableGuide.get();
    m_pPageSearchInfo = m_searchInfo.get();
    m_pPageDriverUpdate = m_driverUpdate.get();
    m_pPageDiagnosis = m_diagnosis.get();
    m_pPageReinstall = m_reinstall.get();
    m_pPageDriverInstall = m_driverInstall.get();
    AddPage(m_pPageCableGuide);
    AddPage(m_pPageSearchInfo);
    AddPage(m_pPageDriverUpdate);
    AddPage(m_pPageDiagnosis);
    AddPage(m_pPageReinstall);
    AddPage(m_pPageDriverInstall);
    // A resumed installation ignores firstPage: WIZARD_RESUME_SCAN_INSTALL with firstPage 0 still
    // opens on PAGE_REINSTALL.
    bool resume = mode == WIZARD_RESUME_DRIVER_INSTALL || mode == WIZARD_RESUME_SCAN_INSTALL;
    SetStartPage(resume ? PAGE_REINSTALL : firstPage);
    SetWizardMode();
    // The view takes its target from m_pQueue, which the initializer list has already made.
    // m_pView and m_pDriverPlatform start on the sheet's own objects, and passing null to their
    // setters brings these back.
    m_pOwnView = std::make_unique<CWindowView>(*this);
    m_pView = m_pOwnView.get();
    m_pOwnDriverPlatform = MakeDriverPlatform(*this);
    m_pDriverPlatform = m_pOwnDriverPlatform.get();
}

CKT204PropertySheet::~CKT204PropertySheet() {
    // The task may still be reading printer records, so it has to end before the lists are freed.
    // This also covers a sheet destroyed without DoModal having run to its end.
    JoinTask();
    FreeLists();
}

void CKT204PropertySheet::FreeLists() {
    // The put-aside records and the devices may also sit in the offered list:
    // each record is freed once.
    PrinterList all;
    // Collects each pointer once. With A and B in m_listAll, B in m_listOther and A and C in
    // m_listDevices, the list to free is A, B, C; freeing list by list would release A and B
    // twice.
    for (PrinterList* list : {&m_listAll, &m_listOther, &m_listDevices})
        for (CPrinterInfo* record : *list)
            if (std::find(all.begin(), all.end(), record) == all.end()) all.push_back(record);
    CPrinterSystem::FreePrinterList(all);
    // Emptying the lists leaves no pointers to freed records, so a second call, such as the
    // destructor's, finds nothing to free.
    m_listAll.clear();
    m_listOther.clear();
    m_listDevices.clear();
}

// An index without a case of its own gives the driver-install page and no error. A new page needs
// its case here, or the view's calls for it would land on that page.
CKT204Page& CKT204PropertySheet::Page(int index) {
    switch (index) {
    case PAGE_CABLE_GUIDE: return *m_pPageCableGuide;
    case PAGE_SEARCH: return *m_pPageSearchInfo;
    case PAGE_DRIVER_UPDATE: return *m_pPageDriverUpdate;
    case PAGE_DIAGNOSIS: return *m_pPageDiagnosis;
    case PAGE_REINSTALL: return *m_pPageReinstall;
    default: return *m_pPageDriverInstall;
    }
}

// Gives 0 as long as no frame is set.
int CKT204PropertySheet::OsKind() const { return m_pFrame ? m_pFrame->WizardOsKind() : 0; }

INT_PTR CKT204PropertySheet::DoModal() {
    if (m_pFrame) {
        DWORD count = 0;
        // m_nLogCount changes only when the value could be read; otherwise it keeps its present
        // value. OnWizardState writes the same value back each time it counts.
        if (m_registry.ReadNumber(L"LogCount", count)) m_nLogCount = static_cast<int>(count);
    }
    INT_PTR result = CPropertySheet::DoModal(nullptr);
    // The sheet is gone: what the task still carries to it is dropped, its
    // questions get their default answers, and the sheet waits for it here.
    m_pQueue->Close();
    // WM_DESTROY sets this too, but that message does not come when the sheet's window could not
    // be created.
    m_bClosed = 1;
    JoinTask();
    return result;
}

// Does nothing without a task, so it can be called at any point of the sheet's life. It belongs on
// the user-interface thread, where the task's queued calls have to run.
void CKT204PropertySheet::JoinTask() {
    if (!m_pThread) return;
    // The task's calls to the sheet are answered while waiting (after the
    // sheet has gone they are refused at once).
    if (HANDLE thread = m_pThread->Handle()) m_pQueue->WaitForThread(thread);
    m_pThread->Join();
    m_pThread.reset();
}

void CKT204PropertySheet::StartTask(int task) {
    // RunTask reads m_nTask on the new thread, so the number has to be in place before Start.
    m_nTask = task;
    // The previous visit's task has posted its final state before the user
    // could leave its page; it ends on its own.
    JoinTask();
    m_pThread = std::make_unique<base::CWorkerThread>();
    if (!m_pThread->Start([this] { RunTask(); })) {
        // Dropped so that a later JoinTask does not wait for a thread that never ran. Without its
        // task the page could not go on, so the sheet ends after the message.
        m_pThread.reset();
        MessageBoxW(m_hWnd, base::LoadText(IDS_THREAD_FAILED).c_str(), base::LoadText(IDS_PRODUCT_NAME).c_str(), MB_OK);
        EndSheet(IDOK);
    }
}

// Runs on the worker thread. A number without a case, such as TASK_NONE, ends the thread without
// any work.
void CKT204PropertySheet::RunTask() {
    switch (m_nTask) {
    case TASK_SEARCH_PRINTERS: RunSearchTask(*this); break;
    case TASK_DIAGNOSE: RunDiagnoseTask(*this); break;
    case TASK_UPDATE_DRIVER: RunUpdateDriverTask(*this); break;
    case TASK_RESUME_DRIVER_INSTALL: RunResumeDriverInstallTask(*this); break;
    case TASK_RESUME_SCAN_INSTALL: RunResumeScanInstallTask(*this); break;
    case TASK_INSTALL_SCAN_DRIVER: RunInstallScanDriverTask(*this); break;
    case TASK_MANUAL_INSTALL: RunManualInstallTask(*this); break;
    default: break;
    }
}

int CKT204PropertySheet::ServiceError(int code) {
    // The frame is called on the user-interface thread while the task waits. The answer is 0,
    // which is not the repeat answer 1, when there is no frame or the queue is closed, so a task
    // does not go on repeating after the sheet has gone.
    return View().RunOnUi([this, code] { return m_pFrame ? m_pFrame->ServiceError(code) : 0; }, 0);
}

int CKT204PropertySheet::ServiceErrorText(int code, std::wstring& text) {
    // The caller's text is captured by reference, so a view put in with SetView must not let
    // RunOnUi return while the work can still run.
    return View().RunOnUi([this, code, &text] { return m_pFrame ? m_pFrame->ServiceErrorText(code, text) : 0; }, 0);
}

void CKT204PropertySheet::Report(int group, const std::wstring& driverName, const std::wstring& text, int detailClass) {
    // Called directly on the caller's thread and not through the view, so a task's record reaches
    // SendLogRecord on the worker thread. Without a frame the record is dropped.
    if (m_pFrame) m_pFrame->SendLogRecord(group, driverName, text, detailClass);
}

void CKT204PropertySheet::Report(int group, const std::wstring& text, int detailClass) {
    Report(group, L"", text, detailClass);
}

bool CKT204PropertySheet::LookupUsbPrinter(const std::wstring& vidPid, std::wstring& model, std::wstring& driver) {
    if (!m_pFrame) return false;
    const CProgramSettings& settings = m_pFrame->WizardSettings();
    // Starts at 0, so a call that never sets it counts as not found. True needs both an answered
    // request and a device the service knows; a failed request and an unknown device look the same
    // to the caller.
    int found = 0;
    SupportOutcome asked = AskSupport(*this, nullptr, [&] {
        // The page's language value carries the country name.
        int code = m_service.GetUSBPrinterInfo(settings.m_strUserKey, settings.m_strCountry, OsKind(),
                                               settings.m_strProgramVersion, vidPid, model, driver, found);
        // The service does not know the device: not one of the maker's printers.
        return code == SVC_NO_DRIVER_INFO ? SVC_OK : code;
    });
    return asked == SUPPORT_ANSWERED && found != 0;
}

void CKT204PropertySheet::OpenFailureGuide() {
    std::wstring programFiles;
    m_system.GetFolder(CSystemUtil::FolderProgramFiles, programFiles);
    // The format puts nothing between the folder and the next part, so it relies on GetFolder
    // giving the folder with a backslash at its end.
    std::wstring path = base::Format(L"%s%s%s%s", programFiles.c_str(), L"Varnelo\\KT204", L"\\", L"Trouvex.exe");
    std::wstring lng = m_pFrame ? m_pFrame->WizardSettings().m_strProgramLng : std::wstring();
    // With m_nFailureGuide 3 and the language value xx the parameters are "-Trouvex=3&Lng=xx".
    // Without a frame the language part stays empty.
    View().OpenProgram(path, base::Format(L"-Trouvex=%d&Lng=%s", m_nFailureGuide, lng.c_str()));
}

void CKT204PropertySheet::FlashForAttention() {
    if (!m_hWnd) return;
    SetForegroundWindow(m_hWnd);
    // A new call during flashing starts the count again but keeps the running timer, so the period
    // does not change.
    m_nFlashCount = 5;
    if (!m_nFlashTimer) m_nFlashTimer = SetTimer(m_hWnd, kFlashTimerId, kFlashPeriodMs, nullptr);
}

void CKT204PropertySheet::OnSheetCreated() { OnInitSheet(); }

// Splits the key into groups of three with two spaces between them. Working from the back keeps
// the earlier positions right: ABCDEFGHIJKLMNO becomes "ABC  DEF  GHI  JKL  MNO". A position at or
// past the end is skipped, so ABCDEF gives "ABC  DEF" without trailing spaces, and an empty key
// stays empty. Anything after the twelfth character stays in one group.
static std::wstring SpacedUserKey(const std::wstring& key) {
    std::wstring spaced = key;
    for (size_t position : {12, 9, 6, 3})
        if (position < spaced.size()) spaced.insert(position, L"  ");
    return spaced;
}

void CKT204PropertySheet::OnInitSheet() {
    std::wstring key = m_pFrame ? m_pFrame->WizardSettings().m_strUserKey : std::wstring();
    // Set before the window text, because SheetProc puts this string in place of whatever
    // WM_SETTEXT brings. The closing bracket is added here, so the prefix text has to contain the
    // opening one.
    m_strCaptionText = base::LoadText(IDS_WIZARD_CAPTION_PREFIX) + SpacedUserKey(key) + L")";
    SetWindowTextW(m_hWnd, m_strCaptionText.c_str());
    // Gives the sheet its own button on the taskbar.
    SetWindowLongPtrW(m_hWnd, GWL_EXSTYLE, GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE) | WS_EX_APPWINDOW);
    // The Close item stays: like Escape it does what Cancel does, while
    // Cancel can be pressed (WM_SYSCOMMAND below).
    LOGFONTW lf = {};
    // A positive height is the height of the character cell; a negative one would ask for the
    // height of the characters themselves and give a larger font.
    lf.lfHeight = 9;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    wcscpy_s(lf.lfFaceName, L"MS Sans Serif");
    // The window does not take ownership of a font set with WM_SETFONT, so the font is kept in a
    // member and has to live as long as the window uses it.
    m_font.Reset(CreateFontIndirectW(&lf));
    if (m_font.IsValid()) SendMessageW(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(m_font.Get()), FALSE);
    // Replaces the property sheet's built-in labels, so that the buttons follow the program's own
    // text resources.
    SetDlgItemTextW(m_hWnd, WIZBTN_FINISH, base::LoadText(IDS_BTN_FINISH).c_str());
    SetDlgItemTextW(m_hWnd, WIZBTN_BACK, base::LoadText(IDS_BTN_BACK).c_str());
    SetDlgItemTextW(m_hWnd, WIZBTN_NEXT, base::LoadText(IDS_BTN_NEXT).c_str());
    SetDlgItemTextW(m_hWnd, WIZBTN_CANCEL, base::LoadText(IDS_BTN_CANCEL).c_str());
}

bool CKT204PropertySheet::PreTranslateMessage(MSG& msg) {
    // Escape is the Cancel button's key: it leaves the wizard only when
    // Cancel could be pressed (the dialog manager would send the cancel
    // command whatever the button's state).
    if (msg.message != WM_KEYDOWN || msg.wParam != VK_ESCAPE) return false;
    // Only keys meant for the sheet or one of its children cancel it. Escape is reported as
    // handled in every case, so the dialog manager does not act on it while Cancel is disabled.
    if (m_hWnd && (msg.hwnd == m_hWnd || IsChild(m_hWnd, msg.hwnd))) CancelLikeTheButton();
    return true;
}

bool CKT204PropertySheet::CancelUsable() const { return m_hWnd && Usable(GetDlgItem(m_hWnd, WIZBTN_CANCEL)); }

void CKT204PropertySheet::CancelLikeTheButton() {
    // Through the button's own path: the page's cancel handler runs first.
    if (CancelUsable()) PostMessageW(m_hWnd, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
}

CKT204Page* CKT204PropertySheet::CurrentPage() {
    HWND current = m_hWnd ? PropSheet_GetCurrentPageHwnd(m_hWnd) : nullptr;
    if (!current) return nullptr;
    // Pages that have not been shown yet may have no window. They cannot match by mistake, since
    // current is not null here.
    for (int index = 0; index < PAGE_COUNT; ++index)
        if (Page(index).Handle() == current) return &Page(index);
    return nullptr;
}

void CKT204PropertySheet::CentreOnScreen() {
    RECT work = {}, sheet = {};
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0) || !GetWindowRect(m_hWnd, &sheet)) return;
    int width = sheet.right - sheet.left, height = sheet.bottom - sheet.top;
    // In a work area of 1024 by 740 at 0,0 a sheet of 500 by 400 goes to 262,170. A sheet 800 high
    // would get y = -30 and is moved to 0, which keeps its caption on the screen.
    int x = work.left + ((work.right - work.left) - width) / 2;
    int y = work.top + ((work.bottom - work.top) - height) / 2;
    SetWindowPos(m_hWnd, nullptr, x < work.left ? work.left : x, y < work.top ? work.top : y, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// True means the message is finished and result is its answer; false passes it on to the default
// handling. Cases that need the default handling first, such as WM_ACTIVATE, call DefaultSheetProc
// themselves and return true.
bool CKT204PropertySheet::SheetProc(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (msg) {
    case WM_WIZARD_STATE:
        OnWizardState(wParam, lParam);
        result = 0;
        return true;
    case WM_SETTEXT:
        // A wizard takes each page's title as its caption; this one keeps
        // the user key there.
        if (m_strCaptionText.empty()) return false;
        // Goes straight to the default procedure: SetWindowTextW would send WM_SETTEXT again and
        // end up back in this case.
        result = DefaultSheetProc(msg, wParam, reinterpret_cast<LPARAM>(m_strCaptionText.c_str()));
        return true;
    case WM_SHOWWINDOW:
        // Shown for the first time, at its full size: in the middle of the
        // screen (a sheet without a parent would open at the corner).
        if (wParam && !m_bCentred) {
            m_bCentred = true;
            CentreOnScreen();
        }
        return false;
    // Windows uses the low four bits of wParam for itself, so they are masked off before the
    // comparison.
    case WM_SYSCOMMAND:
        // The Close item, the caption's close box and Alt+F4.
        if ((wParam & 0xFFF0) != SC_CLOSE) return false;
        CancelLikeTheButton();
        result = 0;
        return true;
    // The state is worked out each time the system menu opens, because tasks enable and disable
    // Cancel while the sheet is shown. A nonzero high word marks a window menu.
    case WM_INITMENUPOPUP:
        if (HIWORD(lParam) && reinterpret_cast<HMENU>(wParam) == GetSystemMenu(m_hWnd, FALSE))
            EnableMenuItem(reinterpret_cast<HMENU>(wParam), kSysMenuClose,
                           MF_BYCOMMAND | (CancelUsable() ? MF_ENABLED : MF_GRAYED));
        return false;
    case WM_ACTIVATE:
        result = DefaultSheetProc(msg, wParam, lParam);
        if (!m_bActivated) {
            // Making the sheet topmost and at once normal again lifts it above the other programs'
            // windows without keeping it there. m_bActivated limits this to the first activation.
            SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
            SetWindowPos(m_hWnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
            SetForegroundWindow(m_hWnd);
            m_bActivated = 1;
        }
        return true;
    case WM_TIMER:
        if (wParam != kFlashTimerId) return false;
        // From a count of 5 the ticks see 5, 4, 3, 2, 1 and 0. The sixth stops the timer but still
        // flashes, so the caption changes six times in about 1.8 seconds. FlashWindow switches the
        // caption to its other state each time, and an even number brings it back to where it
        // began.
        if (m_nFlashCount-- <= 0) {
            KillTimer(m_hWnd, kFlashTimerId);
            m_nFlashTimer = 0;
        }
        FlashWindow(m_hWnd, TRUE);
        result = DefaultSheetProc(msg, wParam, lParam);
        return true;
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        // A click on the sheet shows that the user has noticed it, so the flashing stops. The
        // click itself still gets its normal handling.
        if (m_nFlashTimer) {
            KillTimer(m_hWnd, kFlashTimerId);
            m_nFlashTimer = 0;
        }
        return false;
    case WM_DESTROY:
        // The task's calls to the sheet stop here.
        m_pQueue->Close();
        m_bClosed = 1;
        return false;
    default: return false;
    }
}

namespace {

void Show(HWND sheet, int id, bool show) {
    if (HWND item = GetDlgItem(sheet, id)) ShowWindow(item, show ? SW_SHOW : SW_HIDE);
}
void Enable(HWND sheet, int id, bool enable) {
    if (HWND item = GetDlgItem(sheet, id)) EnableWindow(item, enable);
}

}  // namespace

// Applies one posted state in a fixed order. The picture blocks are not exclusive: a later one can
// undo an earlier one, so moving a block changes the outcome when several flags are set.
void CKT204PropertySheet::OnWizardState(WPARAM buttons, LPARAM pages) {
    CKT204Page& search = *m_pPageSearchInfo;
    CKT204Page& update = *m_pPageDriverUpdate;
    CKT204Page& diagnosis = *m_pPageDiagnosis;
    CKT204Page& reinstall = *m_pPageReinstall;
    CKT204Page& install = *m_pPageDriverInstall;

    // 1. The log count, or the diagnosis page's success picture.
    if (pages & WS_PAGE_LOG_COUNT) {
        // Saved at each increase, so the next DoModal with a frame continues from this number.
        ++m_nLogCount;
        m_registry.WriteNumber(L"LogCount", static_cast<DWORD>(m_nLogCount));
    } else {
        // Cleared first, so the picture stays only if the success block further down shows it
        // again.
        diagnosis.ShowItem(IDC_PIC_SUCCESS, false);
    }
    // 2. Close.
    if (buttons & WS_BTN_CLOSE) {
        // Nothing after this is applied, but a log count sent with the same message has already
        // been saved.
        EndSheet(IDOK);
        return;
    }
    // 3. Buttons.
    bool finish = (buttons & WS_BTN_FINISH) != 0;
    // Finish and Next share one place: exactly one of them is shown, and it gets the focus.
    Show(m_hWnd, WIZBTN_FINISH, finish);
    Enable(m_hWnd, WIZBTN_FINISH, finish);
    Show(m_hWnd, WIZBTN_NEXT, !finish);
    Enable(m_hWnd, WIZBTN_NEXT, !finish);
    if (HWND focus = GetDlgItem(m_hWnd, finish ? WIZBTN_FINISH : WIZBTN_NEXT)) SetFocus(focus);
    // A page without a way back keeps Back hidden, whatever its task posts.
    CKT204Page* current = CurrentPage();
    // When the current page is not known, only the posted flags decide about Back.
    bool backAllowed = !current || current->HasBack();
    Show(m_hWnd, WIZBTN_BACK, backAllowed && !(buttons & WS_BTN_BACK_HIDDEN));
    Enable(m_hWnd, WIZBTN_BACK, backAllowed && !(buttons & WS_BTN_BACK_DISABLED));
    // Has the last word on whether Next is enabled, after the choice between Finish and Next;
    // which of the two is visible does not change.
    if (buttons & WS_BTN_NEXT_DISABLED)
        Enable(m_hWnd, WIZBTN_NEXT, false);
    else
        Enable(m_hWnd, WIZBTN_NEXT, true);
    Show(m_hWnd, WIZBTN_CANCEL, !(buttons & WS_BTN_CANCEL_HIDDEN));
    // Also switches Escape, Alt+F4 and the Close item, which all ask CancelUsable. A task that
    // must not be interrupted only needs to post this flag.
    Enable(m_hWnd, WIZBTN_CANCEL, !(buttons & WS_BTN_CANCEL_DISABLED));

    // 4. Page controls (pages without a window yet are skipped by the page).
    bool guide = (pages & WS_PAGE_GUIDE) != 0;
    for (CKT204Page* page : {&search, &update, &reinstall, &diagnosis, &install}) page->ShowItem(IDC_PAGE_GUIDE, guide);
    install.ShowItem(IDC_BTN_FAILURE_GUIDE, (pages & WS_PAGE_FAILURE_GUIDE_BUTTON) != 0);
    if (pages & WS_PAGE_SEARCH_LIST) {
        search.ShowItem(IDC_SEARCH_LIST, true);
        search.SetItemTextRes(IDC_SEARCH_NOTE,
                              m_nMode == WIZARD_DIAGNOSIS ? IDS_SEARCH_NOTE_DIAG : IDS_SEARCH_NOTE_UPDATE);
        search.ShowItem(IDC_SEARCH_NOTE, true);
    } else {
        search.ShowItem(IDC_SEARCH_LIST, false);
        search.ShowItem(IDC_SEARCH_NOTE, false);
    }
    if (pages & WS_PAGE_STEPS_HIDDEN) {
        // Both loops count through control identifiers, so the step texts and the step marks each
        // have to keep consecutive numbers in the resource header.
        for (int id = IDC_STEP_TEXT_CONNECTION; id <= IDC_STEP_TEXT_TEST_PRINT; ++id) diagnosis.ShowItem(id, false);
        for (int id = IDC_STEP_MARK_CONNECTION; id <= IDC_STEP_MARK_TEST_PRINT; ++id) diagnosis.ShowItem(id, false);
    }
    if (pages & WS_PAGE_FAILURE) {
        for (CKT204Page* page : {&diagnosis, &update, &reinstall, &install}) page->ShowItem(IDC_PIC_FAILURE, true);
        diagnosis.ShowItem(IDC_PIC_DIAGNOSING, false);
        for (CKT204Page* page : {&update, &reinstall}) {
            page->ShowItem(IDC_PIC_DOWNLOAD, false);
            page->ShowItem(IDC_PIC_UPDATE, false);
        }
        install.ShowItem(IDC_PIC_DOWNLOAD, false);
        install.ShowItem(IDC_PIC_SUCCESS, false);
    } else {
        // The driver-install page is left out: its failure picture stays until a success, download
        // or trouble state replaces it.
        for (CKT204Page* page : {&diagnosis, &update, &reinstall}) page->ShowItem(IDC_PIC_FAILURE, false);
    }
    if (pages & WS_PAGE_SUCCESS) {
        for (CKT204Page* page : {&diagnosis, &update, &reinstall, &install}) page->ShowItem(IDC_PIC_SUCCESS, true);
        diagnosis.ShowItem(IDC_PIC_DIAGNOSING, false);
        for (CKT204Page* page : {&update, &reinstall}) {
            page->ShowItem(IDC_PIC_DOWNLOAD, false);
            page->ShowItem(IDC_PIC_UPDATE, false);
        }
        install.ShowItem(IDC_PIC_DOWNLOAD, false);
        install.ShowItem(IDC_PIC_FAILURE, false);
    }
    // Comes after the failure and success blocks, so a download sent together with either still
    // shows its picture on the update, reinstall and install pages.
    if (pages & WS_PAGE_DOWNLOAD) {
        for (CKT204Page* page : {&update, &reinstall, &install}) {
            page->ShowItem(IDC_PIC_DOWNLOAD, true);
            page->ShowItem(IDC_PIC_UPDATE, false);
        }
        install.ShowItem(IDC_PIC_SUCCESS, false);
        diagnosis.ShowItem(IDC_PIC_TROUBLE, false);
        diagnosis.ShowItem(IDC_PIC_FAILURE, false);
    } else {
        for (CKT204Page* page : {&update, &reinstall, &install}) page->ShowItem(IDC_PIC_DOWNLOAD, false);
    }
    // Being last, trouble wins on the diagnosis and install pages: with WS_PAGE_FAILURE also set,
    // their failure pictures are shown above and hidden again here.
    if (pages & WS_PAGE_TROUBLE) {
        diagnosis.ShowItem(IDC_PIC_TROUBLE, true);
        diagnosis.ShowItem(IDC_PIC_DIAGNOSING, false);
        diagnosis.ShowItem(IDC_PIC_FAILURE, false);
        diagnosis.ShowItem(IDC_PIC_SUCCESS, false);
        install.ShowItem(IDC_PIC_TROUBLE, true);
        install.ShowItem(IDC_PIC_FAILURE, false);
        install.ShowItem(IDC_PIC_SUCCESS, false);
    } else {
        diagnosis.ShowItem(IDC_PIC_TROUBLE, false);
    }
}
