#include "Update204App.h"

#include <commctrl.h>
#include <ole2.h>

#include "UpdateLogic.h"
#include "UpdateManager.h"
#include "base/Resources.h"
#include "core/LanguageModule.h"
#include "setup/SetupUtil.h"

// The module beside the update manager (the installer puts both into the
// system folder), by full path: no search path and no current folder is
// asked, and only a plain language code names a module.
std::wstring UpdateLanguageModulePath() {
    std::wstring language;
    ReadSettingString(L"ProgramLng", language);
    if (!IsPlainLanguageCode(language)) return std::wstring();
    wchar_t path[MAX_PATH * 2] = {};
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH * 2);
    if (length == 0 || length >= MAX_PATH * 2) return std::wstring();
    std::wstring folder(path, length);
    return folder.substr(0, folder.find_last_of(L'\\') + 1) + L"Lang_OTHER_" + language + L".dll";
}

bool CUpdate204App::InitInstance() {
    m_bOleReady = SUCCEEDED(OleInitialize(nullptr));
    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&icc);

    // The module holds texts and the download window only, so it is mapped
    // as data: nothing in it ever runs.
    std::wstring module = UpdateLanguageModulePath();
    if (!module.empty()) m_hLanguage.Reset(LoadLibraryExW(module.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    if (!m_hLanguage) {
        MessageBoxW(nullptr, L"It doesn't find Language Pack", nullptr, MB_OK);
        PostQuitMessage(kNoLanguageModuleExit);
        return false;
    }
    base::SetResourceModule(m_hLanguage.Get());

    std::wstring version;
    if (!upd::VersionFromCommandLine(m_strCommandLine, version)) {
        MessageBoxW(nullptr, base::LoadText(UPD_IDS_RUN_FAILED).c_str(), base::LoadText(UPD_IDS_TITLE).c_str(),
                    MB_OK | MB_ICONERROR);
        return false;
    }
    CUpdateManager manager;
    manager.Run(version);
    // No main window: the program ends here.
    return false;
}

int CUpdate204App::ExitInstance(int exitCode) {
    base::SetResourceModule(nullptr);
    m_hLanguage.Reset();
    if (m_bOleReady) OleUninitialize();
    return exitCode;
}
