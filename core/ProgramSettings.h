// The frame's in-memory settings and their load and save.
#pragma once
#include <windows.h>

#include <string>

class CRegistryStore;

// Built-in version texts.
#define KT204_PROGRAM_VERSION L"3.2.0"
#define KT204_FALLBACK_VERSION L"0.0.0"

// What the program is doing now; selects the tray tip.
enum Activity {
    ACT_IDLE = 0,
    ACT_DIAGNOSIS = 1,
    ACT_DRIVER_UPDATE = 2,
    ACT_PROGRAM_UPDATE = 3,
    ACT_SETTINGS_PAGE = 4,
    ACT_USER_LOG_PAGE = 5,
    ACT_PROGRAM_INFO_PAGE = 6,
    ACT_RESUMED_INSTALL = 7,
    ACT_RESUMED_SCAN = 8,
};

struct CProgramSettings {
    std::wstring m_strLogFilePath;
    std::wstring m_strProgramVersion = KT204_PROGRAM_VERSION;
    std::wstring m_strFallbackVersion = KT204_FALLBACK_VERSION;
    int m_nActivity = ACT_IDLE;
    std::wstring m_strCountry;
    DWORD m_nUserLogSave = 1;
    DWORD m_nProgramState = 0;
    DWORD m_nProgramAutoExec = 0;
    std::wstring m_strUserKey;
    int m_bBusy = 0;
    DWORD m_nProgramAutoExecPre = 0;
    std::wstring m_strProgramLng;
    // The open wizard sheet (the frame holds the open main dialog).
    void* m_pWizard = nullptr;
};

// Length of a valid user key.
constexpr size_t kUserKeyLength = 15;

void LoadSettings(CProgramSettings& settings, const CRegistryStore& store);
void SaveSettings(const CProgramSettings& settings, const CRegistryStore& store);

// Applies the language rule to the stored values and returns the module name
// "Lang_" + ProgramLng + ".dll".
std::wstring LanguageModuleName(const CRegistryStore& store);

// ---- The work state: what crosses a restart of Windows

// ProgramState: what the next start resumes. Only the work state's own steps
// write it (the wizard, the resume, the update manager); the settings save
// never does.
enum ProgramState : DWORD {
    PS_IDLE = 0,                // nothing pending
    PS_RESUMED_DIAGNOSIS = 1,   // in memory only: the diagnosis after a restart runs
    PS_DRIVER_JOB = 3,          // the old driver removed or going: install the job's driver
    PS_FIRST_INSTALL = 5,       // a first installation's setup started or waits for a restart
    PS_UPDATE_ARRIVED = 6,      // the update manager placed the new program files
    PS_SCAN_REINSTALL = 7,      // a scan setup waits to run after the restart
    PS_SCAN_SETUP_RUNNING = 8,  // an outside scan setup runs now
    PS_SCAN_REMOVING = 9,       // an outside scan uninstaller runs now
};

DWORD ReadProgramState(const CRegistryStore& store);  // missing: PS_IDLE
void WriteProgramState(const CRegistryStore& store, ProgramState state);
// A state that the next start resumes: the program must come back after a
// restart of Windows for it.
bool ResumesAtStart(DWORD state);
// Work remains for the next start: the Run entry is written whatever the
// autostart setting says, so that the program comes back to do it.
void KeepRunEntryForPendingWork(const CRegistryStore& store);

// The printer driver job that the wizard leaves for the resume.
struct DriverJob {
    std::wstring deleteDriverName;  // the old driver removed before the restart
    std::wstring installDriverName, languageCode, driverVersion, installMethod;
    std::wstring downloadFile;  // the downloaded driver package
    DWORD downloadOk = 1;       // 1: the package was downloaded already
    DWORD testPage = 0;
    DWORD executionCleaner = 0;  // 1: the cleaner runs after the restart

    bool Complete() const {
        return !installDriverName.empty() && !languageCode.empty() && !driverVersion.empty() && !installMethod.empty();
    }
    static DriverJob Load(const CRegistryStore& store);
    // A value that is missing keeps its value from `missing`.
    static DriverJob Load(const CRegistryStore& store, DriverJob missing);
    void Save(const CRegistryStore& store) const;
    // The job forgotten: its download deleted, its values emptied (the
    // cleaner request stays), ProgramState 0.
    static void Clear(const CRegistryStore& store);
};

// The scan driver job of a multifunction printer.
struct ScanJob {
    std::wstring installFile;     // the downloaded scan setup
    std::wstring uninstallKey;    // its entry under the Uninstall key
    DWORD uninstalling = 0;       // 1: the installed scan driver is removed first
    DWORD withPrinterDriver = 0;  // 1: installed together with the printer driver

    static ScanJob Load(const CRegistryStore& store);
    void Save(const CRegistryStore& store) const;
    // The scan job forgotten: its download deleted, its values emptied, and
    // ProgramState 0 too when resetState is set.
    static void Clear(const CRegistryStore& store, bool resetState);
};

// The names the frame and the wizard have always used for the two resets.
inline void ClearJobKeys(const CRegistryStore& store) { DriverJob::Clear(store); }
inline void ClearScanKeys(const CRegistryStore& store, bool resetState) { ScanJob::Clear(store, resetState); }
