// The cleaner's two windows: the main window with the catalog's driver list
// (dialog 102) and the small progress window of command-line mode (dialog
// 130), and the two modes of the program.
#pragma once
#include <windows.h>

#include <string>

#include "PrinterCatalog.h"
#include "RemovalProcedure.h"
#include "base/Prompt.h"
#include "base/Window.h"

class CCleanerDlg : public base::CDialog, public IRemovalView {
public:
    CCleanerDlg(CPrinterCatalog& catalog, CCatalogEntry& entry, base::IUserPrompt& prompt);
    ~CCleanerDlg() override;

    void ShowStatus(const std::wstring& text) override;
    void ShowProgress(int position) override;

    std::wstring m_strStatus;   // exchanged with the status line
    HWND m_progress = nullptr;  // the progress bar
    HICON m_hIcon = nullptr;
    HICON m_hSmallIcon = nullptr;
    HANDLE m_hThread = nullptr;  // the INF step of a running removal
    int m_nProgress = 0;
    int m_bEntryValid = 0;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}  // no OK button: Enter does not close the window
    INT_PTR DialogProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    void OnSelChangeList();
    void OnStart();
    void PaintMinimised();

    CPrinterCatalog& m_catalog;
    CCatalogEntry& m_entry;
    base::IUserPrompt& m_prompt;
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
// final notice and the restart. Nothing is removed for an entry that is
// refused or faulty. Returns 1 when the removal ran.
int RunCommandLineMode(const std::wstring& entryName, CPrinterCatalog& catalog, CCatalogEntry& entry,
                       CCleanerProgressDlg& progress, base::IUserPrompt& prompt);
