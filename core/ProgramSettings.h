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

// Work-state resets: job values emptied and ProgramState 0; scan values
// emptied, and ProgramState 0 too when resetState is set.
void ClearJobKeys(const CRegistryStore& store);
void ClearScanKeys(const CRegistryStore& store, bool resetState);
