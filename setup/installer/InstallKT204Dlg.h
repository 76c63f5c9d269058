// The installer's wizard: a welcome page, the install page whose worker
// thread does the work behind the gradient progress bar, and the final page
// whose Finish starts the diagnosis program.
#pragma once
#include <windows.h>

#include <atomic>
#include <memory>
#include <string>

#include "GradientProgress.h"
#include "base/PropertySheet.h"
#include "setup/InstallPaths.h"

class CInstallKT204Dlg;

// What the install worker shares with the wizard. The worker keeps it alive,
// so a wizard closed during the installation never leaves it behind.
struct CInstallState {
    std::atomic<LONG> installed{0};    // the installed flag: the install result
    std::atomic<bool> abandoned{false}; // the wizard was closed: stop at the next step
    HWND sheet = nullptr;
    HWND progress = nullptr;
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
    ~CInstall() override;

    // Waits for the install worker; true once it has ended (or never started).
    bool WaitForWorker(DWORD timeoutMs);

protected:
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    BOOL OnQueryCancel() override;

private:
    static DWORD WINAPI WorkerMain(LPVOID param);

    CInstallKT204Dlg& m_sheet;
    CGradientProgress m_progress;
    HANDLE m_hWorker = nullptr;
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

protected:
    void OnSheetCreated() override;

private:
    std::shared_ptr<CInstallState> m_pState;
    CInstallWelcom m_welcome;
    CInstall m_install;
    CInstallEnd m_end;
};

// The installation itself (run by the install worker). 1 on success.
int Install(CInstallState& state);

// Shows a message box of the installer (caption: the product name).
int InstallMessage(HWND owner, const wchar_t* text, UINT type);
