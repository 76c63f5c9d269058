// The hidden main window: owns the settings, the tray icon and its menu, and
// runs every job of the program.
#pragma once
#include <windows.h>

#include <memory>
#include <string>

#include "core/LogQueue.h"
#include "core/ProgramSettings.h"
#include "core/RegistryStore.h"
#include "Messages.h"
#include "ServiceErrors.h"
#include "core/SystemUtil.h"
#include "Tray.h"
#include "WorkState.h"
#include "base/Prompt.h"
#include "base/Window.h"
#include "service/WebService.h"
#include "wizard/WizardHost.h"

#define KT204_FRAME_CLASS L"Varnelo Printer 204"

class CKT204PropertySheet;
class CMainDialog;

class CStatusBox;

class CKT204Frame : public base::CWindow,
                    public ITrayTarget,
                    public IServiceErrorHost,
                    public IWizardHost,
                    public IWorkStateHost {
public:
    // The prompt defaults to real message boxes, the platform of the work
    // state to the real computer.
    explicit CKT204Frame(base::IUserPrompt* prompt = nullptr, IWorkStatePlatform* platform = nullptr);
    ~CKT204Frame() override;

    // Registers the frame class (icon 128 of the program file) and creates the
    // hidden frame with menu 128. False when creation failed.
    bool LoadFrame();

    void RefreshTray() override;
    // 1 go on, 0 stop.
    int PreCheck(int kind);
    // Service error handling in the wizard's terms: 1 repeat the call, 0 give up.
    int ServiceError(int code) override;
    int ServiceErrorText(int code, std::wstring& text) override;

    // Diagnosis log: a record for the web service (always 1) and a local line
    // when the user keeps a log.
    int SendLogRecord(int group, const std::wstring& driverName, const std::wstring& text, int detailClass) override;
    void WriteLocalLine(const std::wstring& text) override;
    // The answer to a shutdown or log-off query: false refuses.
    bool QueryEndSession();
    // The user log page's clear command: asks, then deletes the file. Nothing
    // happens when the page showed no entries. True when the file was deleted.
    bool ClearUserLog(size_t shownEntries);

    CProgramSettings& Settings() override { return m_settings; }
    CWebService& Service() { return m_service; }
    CTray& Tray() { return m_tray; }
    const std::wstring& OsPatchText() const { return m_strOsPatch; }
    CWorkState& WorkState() { return m_workState; }

    // IServiceErrorHost
    void RunProgramUpdateJob() override;
    bool RequestUserKey(int& code, std::wstring& key) override;
    void StoreUserKey(const std::wstring& key) override;

    // IWizardHost
    const CProgramSettings& WizardSettings() const override { return m_settings; }
    int WizardOsKind() const override;
    void SetScanRemoved() override { m_bScanRemoved = 1; }
    // The open wizard, or null.
    CKT204PropertySheet* Wizard() const { return m_pWizard; }
    // The open main dialog, or null; the dialog tells when its window is gone.
    CMainDialog* MainDialog() const { return m_pMainDialog; }
    void OnMainDialogDestroyed(CMainDialog* dialog);

    // The window the user looks at: the main dialog while it is open, else
    // the frame. Questions and messages are owned by it, so it is disabled
    // while they are up.
    HWND UserWindow() const;

    // IWorkStateHost
    int WorkOsKind() const override;
    HWND PromptOwner() const override { return UserWindow(); }
    void SetTopmost(bool topmost) override;
    void ShowStatus(UINT textId) override;
    void CloseStatus() override;
    int RunWizardWith(int mode, const WizardPending& pending) override { return RunWizard(mode, &pending); }
    void PostExit() override;
    int ReportServiceError(int code) override;
    void CheckSpooler() override { PreCheck(2); }
    void StartDiagnosis() override;
    int& CleanerFlag() override { return m_bCleaner; }
    int ScanRemovedFlag() const override { return m_bScanRemoved; }
    std::wstring ServiceBaseUrl() const override { return m_service.Settings().baseUrl; }
    int ProbeInternet() override { return m_service.ProbeInternet(); }
    int GetNewCleanerIni(std::wstring& destination) override;
    int IsNewProgram(const std::wstring& version, const std::wstring& userKey, bool visible, int& versionState,
                     std::wstring& newestVersion) override;

    // ITrayTarget
    void OnTrayNotification(WPARAM id, LPARAM mouseMessage) override;

protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    bool OnCreate();
    void OnCommand(UINT id);
    void BringForward();
    void ShowTrayMenu();
    // A tray command that arrives while the start runs is kept (a job
    // request before any other) and run once the start is over.
    void KeepForAfterStart(UINT command);
    void RunAfterStart();
    void OpenMainDialog(int kind);
    void CloseMainDialog();
    void RunJob(int activity, int mode);
    // Runs the wizard modally in the mode and returns its end action; the
    // pending fields, when given, are filled in before it runs.
    int RunWizard(int mode, const WizardPending* pending = nullptr);
    void ActOnWizardEnd(int endAction);
    void OnExit();
    int ShowMessage(UINT textId, UINT type);

    CTray m_tray;
    CProgramSettings m_settings;
    CKT204PropertySheet* m_pWizard = nullptr;
    CMainDialog* m_pMainDialog = nullptr;
    int m_bCleaner = 0;
    int m_bScanRemoved = 0;
    bool m_bStarting = false;      // from the busy flag's first setting to the start's end
    UINT m_nAfterStart = 0;        // the command kept meanwhile (kShowTrayMenu: the menu)
    bool m_bLeaving = false;       // the exit command has been posted
    CRegistryStore m_registry;
    CSystemUtil m_system;
    std::wstring m_strOsPatch;

    base::CMessageBoxPrompt m_defaultPrompt;
    base::IUserPrompt& m_prompt;
    CServiceErrorHandler m_serviceErrors;
    CWebService m_service;
    // Log records the service did not get wait here (beside the local log).
    CLogQueue m_logQueue;
    std::unique_ptr<CStatusBox> m_pStatus;
    CWorkStatePlatform m_defaultPlatform;
    IWorkStatePlatform& m_platform;
    CWorkState m_workState;
};
