// The cleaner's two windows: the main window with the catalog's driver list
// (dialog 102) and the small progress window of command-line mode (dialog
// 130), and the two modes of the program.
#pragma once
#include <windows.h>

#include <memory>
#include <string>

#include "PrinterCatalog.h"
#include "RemovalProcedure.h"
#include "base/Prompt.h"
#include "base/UiTask.h"
#include "base/Window.h"
#include "base/Worker.h"

// The removal runs on a worker thread, so the window keeps painting and
// answering meanwhile; the worker reaches the window only through the
// window's queue. While it runs the window cannot be closed (its exit button
// is off). When the window is destroyed anyway, its queue closes with it and
// the worker's later reports are dropped; the removal still runs to its end,
// and the dialog object waits for it when it goes away.
class CCleanerDlg : public base::CDialog, public IRemovalView {
public:
    CCleanerDlg(CPrinterCatalog& catalog, CCatalogEntry& entry, base::IUserPrompt& prompt);
    ~CCleanerDlg() override;

    // On the window's thread only.
    void ShowStatus(const std::wstring& text) override;
    void ShowProgress(int position) override;

    std::wstring m_strStatus;   // exchanged with the status line
    HWND m_progress = nullptr;  // the progress bar
    HICON m_hIcon = nullptr;
    HICON m_hSmallIcon = nullptr;
    base::CWorkerThread m_worker;  // the running removal
    int m_nProgress = 0;
    int m_bEntryValid = 0;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}  // no OK button: Enter does not close the window
    void OnCancel() override;
    INT_PTR DialogProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    void OnSelChangeList();
    void OnStart();
    // Posted by the worker as its last report: the end status and the final question.
    void OnRemovalFinished();
    void PaintMinimised();

    CPrinterCatalog& m_catalog;
    CCatalogEntry& m_entry;
    base::IUserPrompt& m_prompt;
    std::unique_ptr<base::CUiQueue> m_pQueue;  // open while the window exists
    bool m_bRemoving = false;                  // from Start until the removal's end is shown
};

class CCleanerProgressDlg : public base::CDialog, public IRemovalView {
public:
    CCleanerProgressDlg();
    void ShowStatus(const std::wstring& text) override;
    void ShowProgress(int position) override;

protected:
    void OnOK() override {}
    void OnCancel() override {}  // the removal cannot be cancelled
};

// The window caption: "퀸다프린터 클리너 유틸리티", a space and the version
// text of the program file (the name alone when the file has no version).
std::wstring CleanerCaption(const std::wstring& programPath);
// The version text of a file's version block; empty when it has none.
std::wstring FileVersionText(const std::wstring& path);

// Command-line mode for one entry: the progress window, steps 0 to 10, the
// final notice and the restart. Steps 1 to 10 run on a worker while the
// progress window keeps painting. Nothing is removed for an entry that is
// refused or faulty. Returns 1 when the removal ran.
int RunCommandLineMode(const std::wstring& entryName, CPrinterCatalog& catalog, CCatalogEntry& entry,
                       CCleanerProgressDlg& progress, base::IUserPrompt& prompt);
