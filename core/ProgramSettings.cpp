#include "ProgramSettings.h"

#include "RegistryStore.h"
#include "base/Text.h"

void LoadSettings(CProgramSettings& s, const CRegistryStore& store) {
    DWORD value;
    s.m_nProgramAutoExec = store.ReadNumber(L"ProgramAutoExec", value) ? value : 0;
    if (store.ReadNumber(L"ProgramAutoExecPre", value)) {
        s.m_nProgramAutoExecPre = value;
    } else {
        // First start: the program does not start with Windows until the
        // user asks for it.
        store.WriteNumber(L"ProgramAutoExecPre", 1);
        s.m_nProgramAutoExecPre = 1;
        s.m_nProgramAutoExec = 0;
    }
    s.m_nProgramState = store.ReadNumber(L"ProgramState", value) ? value : 0;
    s.m_nUserLogSave = store.ReadNumber(L"UserLogSave", value) ? value : 1;
    std::wstring text;
    s.m_strUserKey = store.ReadString(L"UserKey", text) ? text : std::wstring();
    text.clear();
    s.m_strProgramLng = store.ReadString(L"ProgramLng", text) ? text : std::wstring();
    s.m_strUserKey = base::Trim(s.m_strUserKey);
    if (s.m_strUserKey.size() != kUserKeyLength) s.m_strUserKey.clear();
}

void SaveSettings(const CProgramSettings& s, const CRegistryStore& store) {
    store.WriteNumber(L"ProgramAutoExec", s.m_nProgramAutoExec);
    if (s.m_nProgramAutoExec == 1)
        store.AutoStartOn();
    else
        store.DeleteValue(HKEY_LOCAL_MACHINE, KT204_RUN_KEY, KT204_RUN_VALUE);
    store.WriteNumber(L"ProgramState", s.m_nProgramState);
    store.WriteNumber(L"UserLogSave", s.m_nUserLogSave);
    store.WriteString(L"UserKey", s.m_strUserKey);
}

std::wstring LanguageModuleName(const CRegistryStore& store) {
    std::wstring version, language;
    store.ReadString(L"ProgramVersion", version);
    store.ReadString(L"ProgramLng", language);
    // A previous 3.1.0.x installation left a seven-character version ending
    // in 1; its language becomes Korean unless it was English.
    if (version.size() == 7 && version.back() == L'1' && language != L"ENG") store.WriteString(L"ProgramLng", L"KOR");
    language.clear();
    store.ReadString(L"ProgramLng", language);
    return L"Lang_" + language + L".dll";
}

void ClearJobKeys(const CRegistryStore& store) {
    for (const wchar_t* name : {L"InstallDriverName", L"InstallLanguageCode", L"InstallDriverVersion", L"InstallMethod",
                                L"DeleteDriverName", L"DownloadDriverFile"})
        store.WriteString(name, L"");
    for (const wchar_t* name : {L"DownloadDriverOk", L"TestPage", L"ProgramState"}) store.WriteNumber(name, 0);
}

void ClearScanKeys(const CRegistryStore& store, bool resetState) {
    store.WriteString(L"ScanInstallDriverFileName", L"");
    store.WriteString(L"ScanUninstallKey", L"");
    store.WriteNumber(L"IsUnistallScan", 0);
    store.WriteNumber(L"IsInstallScan", 0);
    if (resetState) store.WriteNumber(L"ProgramState", 0);
}
