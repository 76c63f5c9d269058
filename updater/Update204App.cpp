#include "Update204App.h"

#include <commctrl.h>
#include <ole2.h>

#include "UpdateLogic.h"
#include "UpdateManager.h"
#include "base/Resources.h"
#include "setup/SetupUtil.h"

std::wstring UpdateLanguageModuleName() {
    std::wstring language;
    ReadSettingString(L"ProgramLng", language);
    return L"Lang_OTHER_" + language + L".dll";
}

bool CUpdate204App::InitInstance() {
    m_bOleReady = SUCCEEDED(OleInitialize(nullptr));
    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&icc);

    // The module holds texts and the download window only, so it is mapped
    // as data: nothing in it ever runs.
    m_hLanguage.Reset(LoadLibraryExW(UpdateLanguageModuleName().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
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
