// The diagnosis wizard: a property sheet of six pages. Each page visit that
// has work runs one numbered task on a worker thread; the task reaches the
// sheet only through the view (texts, WM_WIZARD_STATE, questions, page
// changes), which carries everything to the user-interface thread.
#pragma once
#include <windows.h>

#include <memory>
#include <string>

#include "AnswerStore.h"
#include "base/PropertySheet.h"
#include "base/Scoped.h"
#include "base/UiTask.h"
#include "base/Worker.h"
#include "core/RegistryStore.h"
#include "core/SystemUtil.h"
#include "printers/PrinterInfo.h"
#include "service/WebService.h"
#include "WizardHost.h"
#include "WizardPages.h"

class IDriverPlatform;

class CKT204PropertySheet : public base::CPropertySheet, public IPortDetectionHost {
public:
    // The frame passes the caption 61462, the mode, no parent and page 0.
    CKT204PropertySheet(UINT captionId, int mode, HWND parent, int firstPage);
    ~CKT204PropertySheet() override;

    // Runs the sheet modally; m_nEndAction holds the result afterwards.
    INT_PTR DoModal();

    // Starts the task on a fresh worker thread (one per page visit).
    void StartTask(int task);
    // The worker's body: runs the task of m_nTask.
    virtual void RunTask();
    // Brings the sheet to the front and flashes its caption.
    void FlashForAttention();
    // Starts the failure guide program for m_nFailureGuide.
    void OpenFailureGuide();

    // The window side and the frame. Tests put recorders in their place.
    IWizardView& View() { return *m_pView; }
    void SetView(IWizardView* view) { m_pView = view ? view : m_pOwnView.get(); }
    IWizardHost& Host() { return *m_pFrame; }
    // Programs, downloads, printers and the sheet's window as the driver
    // tasks use them. Tests put a fake in its place.
    IDriverPlatform& DriverPlatform() { return *m_pDriverPlatform; }
    void SetDriverPlatform(IDriverPlatform* platform) {
        m_pDriverPlatform = platform ? platform : m_pOwnDriverPlatform.get();
    }
    int Mode() const { return m_nMode; }
    int OsKind() const;
    bool IsClosed() const { return m_bClosed != 0; }
    // A page by index (WizardPage).
    CKT204Page& Page(int index);

    // Service error handling on the user-interface thread; 1 repeat.
    int ServiceError(int code);
    int ServiceErrorText(int code, std::wstring& text);
    // Diagnosis log record through the frame.
    void Report(int group, const std::wstring& driverName, const std::wstring& text, int detailClass);

    // IPortDetectionHost: the service's knowledge of a USB device and the
    // detection report.
    bool LookupUsbPrinter(const std::wstring& vidPid, std::wstring& model, std::wstring& driver) override;
    void Report(int group, const std::wstring& text, int detailClass) override;

    // Frees the records of the three lists (each once) and empties them.
    void FreeLists();

    // Set by the task and read by the pages; see the page handlers.
    std::unique_ptr<base::CWorkerThread> m_pThread;
    CKT204PageCableGuide* m_pPageCableGuide;
    CKT204PageSearchInfo* m_pPageSearchInfo;
    CKT204PageDriverUpdate* m_pPageDriverUpdate;
    CKT204PageDriverInstall* m_pPageDriverInstall;
    CKT204PageDiagnosis* m_pPageDiagnosis;
    CKT204PageReinstall* m_pPageReinstall;
    CRegistryStore m_registry;
    CSystemUtil m_system;
    CWebService m_service;
    // Remembered support answers and waiting log records of m_service, beside
    // the frame's local log.
    COfflineService m_offline;
    int m_bConnectRetry = 1;
    int m_bTestPageAfterInstall = 0;
    std::wstring m_strInstallMethod;
    std::wstring m_strDownloadFile;
    int m_bDownloadOk = 0;
    std::wstring m_strDeleteDriverName;
    int m_nEndAction = END_NOTHING;
    int m_bSinglePrinter = 0;
    int m_bActivated = 0;
    CPrinterInfo m_printer;
    IWizardHost* m_pFrame = nullptr;
    int m_nMode;
    int m_nTask = TASK_NONE;
    int m_nLogCount = 0;
    int m_nFailureGuide = 0;
    int m_bFinalCheckOnly = 0;
    PrinterList m_listAll, m_listOther, m_listDevices;
    base::CScopedGdiObject m_font;
    UINT_PTR m_nFlashTimer = 0;
    int m_nFlashCount = 0;
    // 1 once the sheet's window is gone (written on the user-interface
    // thread only): a task stops at its next record.
    volatile LONG m_bClosed = 0;

    // Attention timer.
    static constexpr UINT_PTR kFlashTimerId = 5671;
    static constexpr UINT kFlashPeriodMs = 300;

protected:
    void OnSheetCreated() override;
    bool PreTranslateMessage(MSG& msg) override;
    bool SheetProc(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    class CWindowView;
    void OnInitSheet();
    void OnWizardState(WPARAM buttons, LPARAM pages);
    // The page shown now, or null.
    CKT204Page* CurrentPage();
    // Escape and the Close command do what the Cancel button does, and only
    // while the user could press it: never while a task runs.
    bool CancelUsable() const;
    void CancelLikeTheButton();
    // Once, when the sheet first shows: in the middle of the work area.
    void CentreOnScreen();
    // Waits for the running task to end, running its calls meanwhile.
    void JoinTask();

    std::unique_ptr<CKT204PageCableGuide> m_cableGuide;
    std::unique_ptr<CKT204PageSearchInfo> m_searchInfo;
    std::unique_ptr<CKT204PageDriverUpdate> m_driverUpdate;
    std::unique_ptr<CKT204PageDiagnosis> m_diagnosis;
    std::unique_ptr<CKT204PageReinstall> m_reinstall;
    std::unique_ptr<CKT204PageDriverInstall> m_driverInstall;
    std::unique_ptr<base::CUiQueue> m_pQueue;
    std::unique_ptr<IWizardView> m_pOwnView;
    std::wstring m_strCaptionText;
    bool m_bCentred = false;
    IWizardView* m_pView = nullptr;
    std::unique_ptr<IDriverPlatform> m_pOwnDriverPlatform;
    IDriverPlatform* m_pDriverPlatform = nullptr;
};

// Task 1 (search page activation): the printer search and support check.
void RunSearchTask(CKT204PropertySheet& sheet);
// Task 3 (diagnosis page activation): the six-step diagnosis and its repairs.
void RunDiagnoseTask(CKT204PropertySheet& sheet);
// The search page's Next (selected: the list view's selected row or -1) and
// Cancel handlers; the results follow the property sheet's rules.
LRESULT SearchPageNext(CKT204PropertySheet& sheet, int selected);
void SearchPageCancel(CKT204PropertySheet& sheet);
// The list view's column headers and widths for the mode and language.
struct SearchColumn {
    UINT textId;
    int width;
};
void SearchColumns(int mode, const std::wstring& programLng, SearchColumn columns[4]);
