// The installer's wizard: a welcome page, the install page whose worker
// thread does the work behind the gradient progress bar, and the final page
// whose Finish starts the diagnosis program.
#pragma once
#include <windows.h>

#include <atomic>
#include <memory>
#include <string>

#include "GradientProgress.h"
#include "base/Prompt.h"
#include "base/PropertySheet.h"
#include "base/UiTask.h"
#include "base/Worker.h"
#include "setup/InstallPaths.h"

class CInstallKT204Dlg;

// What the install worker shares with the wizard. The worker keeps it alive,
// so a wizard closed during the installation never leaves it behind.
struct CInstallState {
    std::atomic<LONG> installed{0};      // the installed flag: the install result
    std::atomic<bool> abandoned{false};  // the wizard was closed: stop at the next step
    // The bar's position the worker has reached, and whether a change that
    // shows it still waits to run on the user-interface thread (the worker
    // posts no other meanwhile; the change clears the flag when it runs).
    std::atomic<int> barPosition{0};
    std::atomic<bool> barChangeWaiting{false};
    // The wizard's windows, set before the worker starts. Only the work the
    // worker posts to the user-interface thread touches them, and none of it
    // once the wizard was closed.
    HWND sheet = nullptr;
    HWND progress = nullptr;
    // The worker's one way to the wizard: it posts the bar's and the
    // buttons' changes there and asks its questions through it.
    base::CUiTarget ui;
    base::IUserPrompt* prompt = nullptr;  // the installer's message boxes; null: the system's
};

class CInstallWelcom : public base::CPropertyPage {
public:
    explicit CInstallWelcom(CInstallKT204Dlg& sheet);

protected:
    BOOL OnSetActive() override;
    BOOL OnQueryCancel() override;

private:
    CInstallKT204Dlg& m_sheet;
};

class CInstall : public base::CPropertyPage {
public:
    explicit CInstall(CInstallKT204Dlg& sheet);

    // Waits for the install worker (see WaitForInstallWorker); true once it
    // has ended (or never started).
    bool WaitForWorker(const base::CUiQueue& queue, DWORD timeoutMs);

protected:
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    BOOL OnQueryCancel() override;

private:
    CInstallKT204Dlg& m_sheet;
    CGradientProgress m_progress;
    base::CWorkerThread m_worker;
};

class CInstallEnd : public base::CPropertyPage {
public:
    explicit CInstallEnd(CInstallKT204Dlg& sheet);

protected:
    BOOL OnSetActive() override;
    BOOL OnWizardFinish() override;

private:
    CInstallKT204Dlg& m_sheet;
};

class CInstallKT204Dlg : public base::CPropertySheet {
public:
    CInstallKT204Dlg();

    // Runs the wizard modally; Escape never closes it.
    INT_PTR Run();
    std::shared_ptr<CInstallState> State() const { return m_pState; }
    // Where the install worker's work for the wizard runs.
    const base::CUiQueue& Queue() const { return m_queue; }

protected:
    // Escape never reaches the wizard's pages.
    bool PreTranslateMessage(MSG& msg) override;

private:
    std::shared_ptr<CInstallState> m_pState;
    base::CUiQueue m_queue;
    CInstallWelcom m_welcome;
    CInstall m_install;
    CInstallEnd m_end;
};

// The install worker's job: the installation, its result into the installed
// flag, then the final page (unless the wizard was closed meanwhile).
void RunInstallWorker(const std::shared_ptr<CInstallState>& state);

// The installation itself (run by the install worker). 1 on success.
int Install(CInstallState& state);

// Waits up to timeoutMs for the install worker while running the work it
// posts to the user-interface thread and answering its questions there, so
// a worker that waits for the window is never left waiting. A worker still
// running after that is left to end with the program. True when it ended.
bool WaitForInstallWorker(const base::CUiQueue& queue, base::CWorkerThread& worker, DWORD timeoutMs);

// Shows a message box of the installer (caption: the product name), on the
// user-interface thread.
int InstallMessage(HWND owner, const std::wstring& text, UINT type);
