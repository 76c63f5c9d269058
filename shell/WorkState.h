// The work that survives a restart of Windows: the start-time resume (driver
// installation, cleaner, scan driver, program update completion), the
// shutdown check, and the program version check with the update manager's
// start. The decisions live here; the frame and the platform are reached
// through two narrow interfaces so that every branch can run against fakes.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "base/Prompt.h"
#include "core/ProgramSettings.h"
#include "core/RegistryStore.h"
#include "printers/PrinterInfo.h"

// The wizard sheet's fields that the frame fills before a resumed run
// (modes 7 and 8). The defaults are the sheet's own.
struct WizardPending {
    CPrinterInfo printer;
    std::wstring deleteDriverName;
    std::wstring downloadFile;
    std::wstring installMethod;
    int downloadOk = 0;
    int testPageAfterInstall = 0;
    int finalCheckOnly = 0;
};

// What the work state needs of the computer.
class IWorkStatePlatform {
public:
    virtual ~IWorkStatePlatform() = default;
    // Is the version key of the Flash player's class registered?
    virtual bool FlashPlayerInstalled() = 0;
    // Opens a page in the user's browser.
    virtual void OpenPage(const std::wstring& url) = 0;
    // Exact name; false when the question itself failed.
    virtual bool IsDriverInstalled(const std::wstring& driverName, int& found) = 0;
    // The VID/PID texts of the connected USB devices.
    virtual std::vector<std::wstring> UsbDeviceIds() = 0;
    // True when a device of the Other devices class with that hardware id
    // was removed.
    virtual bool RemoveUnknownDevices(const std::wstring& hardwareId) = 0;
    virtual void ReenumerateDevices() = 0;
    // Starts a command line and does not wait; false when it did not start.
    virtual bool StartProgram(const std::wstring& commandLine) = 0;
    // A real wait (the network comes up after a restart); messages go on.
    virtual void Wait(DWORD milliseconds) = 0;
    virtual void Reboot() = 0;
    // Both end with a backslash: Program Files + "Varnelo\KT204\", and the
    // system folder.
    virtual std::wstring ProgramFolder() = 0;
    virtual std::wstring SystemFolder() = 0;
};

// The production platform: registry, browser, spooler, device installer,
// process start and folders.
class CWorkStatePlatform : public IWorkStatePlatform {
public:
    bool FlashPlayerInstalled() override;
    void OpenPage(const std::wstring& url) override;
    bool IsDriverInstalled(const std::wstring& driverName, int& found) override;
    std::vector<std::wstring> UsbDeviceIds() override;
    bool RemoveUnknownDevices(const std::wstring& hardwareId) override;
    void ReenumerateDevices() override;
    bool StartProgram(const std::wstring& commandLine) override;
    void Wait(DWORD milliseconds) override;
    void Reboot() override;
    std::wstring ProgramFolder() override;
    std::wstring SystemFolder() override;
};

// What the work state needs of the frame.
class IWorkStateHost {
public:
    virtual ~IWorkStateHost() = default;
    // The frame's settings block (busy flag, Activity, in-memory ProgramState).
    virtual CProgramSettings& Settings() = 0;
    virtual int WorkOsKind() const = 0;
    // Owner of the message boxes.
    virtual HWND PromptOwner() const = 0;
    virtual void RefreshTray() = 0;
    virtual void SetTopmost(bool topmost) = 0;
    virtual void ShowStatus(UINT textId) = 0;
    virtual void CloseStatus() = 0;
    // Runs the wizard modally with the pending fields; its end action.
    virtual int RunWizardWith(int mode, const WizardPending& pending) = 0;
    // Posts the exit command to the frame.
    virtual void PostExit() = 0;
    virtual int SendLogRecord(int group, const std::wstring& driverName, const std::wstring& text, int detailClass) = 0;
    virtual void WriteLocalLine(const std::wstring& text) = 0;
    // Message box form of the service error handling: kServiceRetry or
    // kServiceGiveUp.
    virtual int ReportServiceError(int code) = 0;
    // Pre-check kind 2 (print spooler).
    virtual void CheckSpooler() = 0;
    // The printer diagnosis job (command 32771).
    virtual void StartDiagnosis() = 0;
    // The frame's cleaner flag and scan-removed flag.
    virtual int& CleanerFlag() = 0;
    virtual int ScanRemovedFlag() const = 0;
    // Service requests.
    virtual std::wstring ServiceBaseUrl() const = 0;
    virtual int ProbeInternet() = 0;
    virtual int GetNewCleanerIni(std::wstring& destination) = 0;
    virtual int IsNewProgram(const std::wstring& version, const std::wstring& userKey, bool visible, int& versionState,
                             std::wstring& newestVersion) = 0;
};

class CWorkState {
public:
    CWorkState(IWorkStateHost& host, IWorkStatePlatform& platform, base::IUserPrompt& prompt,
               const CRegistryStore& store)
        : m_host(host), m_platform(platform), m_prompt(prompt), m_store(store) {}

    // Plug-in check, dispatch on the ProgramState read at start (the
    // settings block's), then DiagnosisExecuteOk.
    void ResumeAtStart();
    // ProgramState 3 and 5.
    void ResumeDriverInstall(DWORD stateAtStart);
    // ProgramState 7.
    void ResumeScanDriver();
    // The wizard's end action: reboots or exits for end actions 5 and 4,
    // writing the Run entry first when the wizard left work for the next
    // start; true when the program is on its way out.
    bool LeaveForEndAction(int endAction);
    // Windows 98 and Me: devices of the Other devices class that match a
    // connected USB device are removed, and a record names them.
    void CleanUpOtherDevices();
    // The answer to a shutdown or log-off query (after the framework's own):
    // false refuses.
    bool MayEndSession();

    // Program version check. The loop: 1 with the version state and the
    // newest version, 0 when given up. The interactive form asks through
    // the service error handling; the start-time form gives up silently.
    int CheckVersion(bool interactive, bool reportOptional, int& versionState, std::wstring& newestVersion);
    // Pre-check kind 3: the connection probe, then the start-time check.
    int VersionPreCheck();
    // 1 when the program may go on without an update.
    int StartTimeVersionCheck();
    // Command 32773 and the service error handling's update request.
    void ProgramUpdateJob();
    // ProgramState 6: the first start after the update manager's work.
    void CompleteUpdate();

    // The command lines this unit starts programs with.
    static std::wstring CleanerCommandLine(const std::wstring& programFolder, const std::wstring& driverName);
    static std::wstring UpdateManagerCommandLine(const std::wstring& systemFolder, const std::wstring& version);
    // A version text fit for the update manager's command line: digits,
    // letters, dots, '-' and '_' only, not empty.
    static bool IsPlainVersionText(const std::wstring& version);
    // Consecutive silent retries (codes the handling retries without asking)
    // after which a request loop gives up.
    static constexpr int kMaxSilentRetries = 3;
    static constexpr DWORD kNetworkWaitMs = 10000;

private:
    // The cleaner step; true when the resume goes on with the installation
    // check.
    bool CleanerStep();
    // Step 9 of the resume: everything cleared, the job over.
    void EndResume();
    bool StartUpdateManager(const std::wstring& newestVersion, UINT icon);
    void IncrementLogCount();
    int Show(const std::wstring& text, UINT type);
    int Show(UINT textId, UINT type);

    IWorkStateHost& m_host;
    IWorkStatePlatform& m_platform;
    base::IUserPrompt& m_prompt;
    const CRegistryStore& m_store;
    bool m_bUpdateJobRunning = false;
};
