// What the wizard's tasks and pages need around them: the frame (user key,
// versions, service errors, diagnosis log) and the sheet's window side (page
// texts, buttons and pictures, questions, page changes). Both are interfaces
// so that the tasks' decisions can be tested against recorders.
#pragma once
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

struct CProgramSettings;

// Wizard modes (given by the frame).
enum WizardMode {
    WIZARD_DIAGNOSIS = 1,
    WIZARD_DRIVER_UPDATE = 2,
    WIZARD_RESUME_DRIVER_INSTALL = 7,
    WIZARD_RESUME_SCAN_INSTALL = 8,
};

// Tasks (m_nTask).
enum WizardTask {
    TASK_NONE = 0,
    TASK_SEARCH_PRINTERS = 1,
    TASK_UPDATE_DRIVER = 2,
    TASK_DIAGNOSE = 3,
    TASK_RESUME_DRIVER_INSTALL = 4,
    TASK_RESUME_SCAN_INSTALL = 5,
    TASK_INSTALL_SCAN_DRIVER = 6,
    TASK_MANUAL_INSTALL = 7,
};

// Pages by index, in the order they are added to the sheet.
enum WizardPage {
    PAGE_CABLE_GUIDE = 0,
    PAGE_SEARCH = 1,
    PAGE_DRIVER_UPDATE = 2,
    PAGE_DIAGNOSIS = 3,
    PAGE_REINSTALL = 4,
    PAGE_DRIVER_INSTALL = 5,
    PAGE_COUNT = 6,
};

// End actions (m_nEndAction) read by the frame after the sheet closes.
enum WizardEndAction {
    END_CANCEL_INSTALL = 1,
    END_NOTHING = 2,
    END_EXIT = 4,
    END_RESTART = 5,
};

// The sheet's standard wizard buttons.
enum WizardButton {
    WIZBTN_BACK = 12323,
    WIZBTN_NEXT = 12324,
    WIZBTN_FINISH = 12325,
    WIZBTN_CANCEL = IDCANCEL,
};

// The button-and-picture message a task posts to the sheet: wParam button
// flags, lParam page flags.
constexpr UINT WM_WIZARD_STATE = WM_APP + 3;

enum WizardButtonFlag : WPARAM {
    WS_BTN_NONE = 0x01,  // posted when every bit below is to be clear
    WS_BTN_FINISH = 0x02,
    WS_BTN_BACK_HIDDEN = 0x04,
    WS_BTN_BACK_DISABLED = 0x08,
    WS_BTN_CANCEL_HIDDEN = 0x10,
    WS_BTN_CANCEL_DISABLED = 0x20,
    WS_BTN_CLOSE = 0x40,
    WS_BTN_NEXT_DISABLED = 0x80,
};

enum WizardPageFlag : LPARAM {
    WS_PAGE_GUIDE = 0x02,
    WS_PAGE_FAILURE_GUIDE_BUTTON = 0x08,
    WS_PAGE_SEARCH_LIST = 0x10,
    WS_PAGE_STEPS_HIDDEN = 0x20,
    WS_PAGE_FAILURE = 0x80,
    WS_PAGE_SUCCESS = 0x100,
    WS_PAGE_DOWNLOAD = 0x200,
    WS_PAGE_TROUBLE = 0x400,
    WS_PAGE_LOG_COUNT = 0x1000,
};

// The frame, as the wizard sees it. Called on the user-interface thread
// unless said otherwise.
class IWizardHost {
public:
    virtual ~IWizardHost() = default;
    // User key, program version, program language (ProgramLng), country.
    virtual const CProgramSettings& WizardSettings() const = 0;
    virtual int WizardOsKind() const = 0;
    // The standard handling of a service error: 1 repeat the call, 0 give up.
    virtual int ServiceError(int code) = 0;
    // The same, also giving the failure text of the code.
    virtual int ServiceErrorText(int code, std::wstring& text) = 0;
    // Diagnosis log: a record for the web service and a local line. These
    // two may be called from a worker thread.
    virtual int SendLogRecord(int group, const std::wstring& driverName, const std::wstring& text, int detailClass) = 0;
    virtual void WriteLocalLine(const std::wstring& text) = 0;
    // The driver update removed the scan driver (the frame's scan-removed
    // flag). May be called from a worker thread.
    virtual void SetScanRemoved() {}
};

// The sheet's window side, as the tasks and page handlers use it. Safe to
// call from the task's worker thread: the production form carries the work
// to the user-interface thread; once the sheet is gone the calls do nothing
// and questions get their default answer.
class IWizardView {
public:
    virtual ~IWizardView() = default;
    // A control's text on a page (title 1017, status 1034, guide 1045, ...).
    virtual void SetItemText(int page, int controlId, const std::wstring& text) = 0;
    virtual void ShowItem(int page, int controlId, bool show) = 0;
    virtual void EnableItem(int page, int controlId, bool enable) = 0;
    // WM_WIZARD_STATE.
    virtual void PostState(WPARAM buttons, LPARAM pages) = 0;
    virtual void SetActivePage(int page) = 0;
    // A message box owned by the sheet, caption 61462; the ID* answer.
    virtual int Message(const std::wstring& text, UINT type, int defaultAnswer = IDCANCEL) = 0;
    // The search page's list view: one row of four column texts per record.
    virtual void SetListRows(const std::vector<std::vector<std::wstring>>& rows) = 0;
    // Ends the sheet's modal run with the result.
    virtual void EndSheet(int result) = 0;
    // Starts a program with the shell's open verb and no error interface.
    virtual void OpenProgram(const std::wstring& path, const std::wstring& parameters) = 0;
    // Runs the work on the user-interface thread and returns its result
    // (defaultResult when the sheet is gone).
    virtual int RunOnUi(std::function<int()> work, int defaultResult) = 0;
    // The Finish button's text (PSM_SETFINISHTEXT).
    virtual void SetFinishText(const std::wstring& text) = 0;
};
