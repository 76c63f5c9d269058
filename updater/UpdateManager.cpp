#include "UpdateManager.h"

#include "UpdateLogic.h"
#include "UpdateStaging.h"
#include "base/Resources.h"
#include "base/Text.h"
#include "service/ServiceCodes.h"
#include "setup/SetupUtil.h"
#include "core/ProgramSettings.h"
#include "core/RegistryStore.h"

namespace {

// The work state the update manager leaves for the main program's next start.
constexpr DWORD kNoWork = PS_IDLE;                        // nothing to complete
constexpr DWORD kUpdateFilesArrived = PS_UPDATE_ARRIVED;  // the main program completes the update

void WriteState(const wchar_t* name, DWORD value) { WriteSettingDword(KT204_PRODUCT_KEY, name, value); }

}  // namespace

CUpdateManager::CUpdateManager(const UpdateSeams& seams)
    : m_strTitle(base::LoadText(UPD_IDS_TITLE)), m_prompt(seams.prompt ? *seams.prompt : m_defaultPrompt) {
    if (seams.paths)
        m_paths = *seams.paths;
    else
        m_paths.Build();
    if (seams.trust) {
        m_pTrust = seams.trust;
    } else {
        m_defaultTrust = std::make_unique<CAuthenticodeCheck>(LoadPublishers());
        m_pTrust = m_defaultTrust.get();
    }
    m_start = seams.start ? seams.start : [](const std::wstring& path) { return ::StartProgram(path); };
    m_trace = seams.trace ? seams.trace : [](const std::wstring& text) {
        OutputDebugStringW((L"Update204 : " + text + L"\n").c_str());
    };
    if (seams.transport && seams.probe)
        m_pService = std::make_unique<CWebService>(CWebService::UpdateManager, m_strTitle, *seams.transport,
                                                   *seams.probe, ServiceSettings::Load());
    else
        m_pService = std::make_unique<CWebService>(CWebService::UpdateManager, m_strTitle);
}

CUpdateManager::~CUpdateManager() = default;

void CUpdateManager::Show(const std::wstring& text) { m_prompt.Show(nullptr, text, m_strTitle, MB_OK | MB_ICONERROR); }

void CUpdateManager::ShowText(UINT id) { Show(base::LoadText(id)); }

bool CUpdateManager::StartProgram(const std::wstring& path) {
    return !m_paths.install.empty() && ProgramStarted(m_start(path));
}

void CUpdateManager::Trace(const std::wstring& text) { m_trace(text); }

void CUpdateManager::RefreshProgramGroup() {
    if (m_paths.programs.empty() || m_paths.install.empty()) return;
    std::wstring title = m_strTitle;
    std::wstring group = JoinPath(m_paths.programs, title);
    CreateDirectoryW(group.c_str(), nullptr);
    CreateShortcut(m_paths.install + L"Diagnosis204.exe", JoinPath(group, title), title);
    std::wstring second = base::LoadText(UPD_IDS_SECOND_SHORTCUT);
    if (!second.empty()) CreateShortcut(JoinPath(m_paths.system, second), JoinPath(group, second), second);
}

void CUpdateManager::Run(const std::wstring& version) {
    RefreshProgramGroup();
    CloseProgramWindow(KT204_MAIN_WINDOW);

    std::wstring destinations[2] = {m_paths.temp, m_paths.temp};
    int result = m_pService->GetNewProgram(version, base::LoadText(UPD_IDS_LANGUAGE_NUMBER), destinations);
    if (result == SVC_OK) {
        InstallArchives(destinations[0], destinations[1]);
    } else {
        Trace(base::Format(L"download of version %s failed: %d", version.c_str(), result));
        if (UINT id = upd::MessageForResult(result)) ShowText(id);
        WriteState(L"ProgramState", kNoWork);
    }

    if (!StartProgram(m_paths.mainProgram)) {
        ShowText(UPD_IDS_RUN_FAILED);
        WriteState(L"IsInstalled", 0);
    }
    // A destination that received no file is still the bare folder.
    for (const std::wstring& archive : destinations)
        if (archive != m_paths.temp) DeleteFileW(archive.c_str());
}

void CUpdateManager::InstallArchives(const std::wstring& programArchive, const std::wstring& languageArchive) {
    CreateDirectoryW(m_paths.maker.c_str(), nullptr);
    // The update is staged beside the installation: on its volume, and
    // protected like it, so that files moved into place keep the program
    // folder's permissions and nobody without its rights changes them first.
    CUpdateStaging staging(*m_pTrust);
    bool made = !m_paths.install.empty() && staging.Create(m_paths.maker);
    if (!made) Trace(L"no staging folder in " + m_paths.maker);

    std::wstring failure;
    DWORD result =
        made ? staging.StageProgramArchive(programArchive, m_paths.install, m_paths.system, &failure) : EXTRACT_FAILED;
    bool whole = result == EXTRACT_OK;
    if (result != EXTRACT_OK)
        Trace(base::Format(L"program archive %s: %lu %s", programArchive.c_str(), result, failure.c_str()));
    failure.clear();
    result = made ? staging.StageLanguageArchive(languageArchive, m_paths.install, &failure) : EXTRACT_FAILED;
    if (result != EXTRACT_OK) {
        whole = false;
        Trace(base::Format(L"language archive %s: %lu %s", languageArchive.c_str(), result, failure.c_str()));
    }
    // An update is both archives or nothing: a new language module over the
    // old program (or the reverse) is no update. The installation stays as
    // it was, the user is told so, and nothing is reported complete.
    if (!whole) {
        Show(base::LoadText(UPD_IDS_UNPACK_FAILED) + L"\n" + base::LoadText(UPD_IDS_NOT_INSTALLED));
        WriteState(L"IsInstalled", 0);
        WriteState(L"ProgramState", kNoWork);
        return;
    }
    if (staging.StagedNames().empty()) {
        Trace(L"update refused: the archives hold no file");
        ShowText(UPD_IDS_NOT_INSTALLED);
        WriteState(L"ProgramState", kNoWork);
        return;
    }

    // Nothing is installed unless every program and library of both archives
    // is signed by the publisher; the installation stays as it was.
    std::wstring refused;
    TrustResult why;
    if (!staging.Verify(refused, why)) {
        Trace(base::Format(L"update refused: %s %s (0x%08lX) %s", refused.c_str(), TrustVerdictText(why.verdict),
                           static_cast<unsigned long>(why.status), why.signer.c_str()));
        Show(base::Format(base::LoadText(UPD_IDS_NOT_TRUSTED).c_str(), refused.c_str()));
        WriteState(L"ProgramState", kNoWork);
        return;
    }
    std::wstring failed;
    std::vector<std::wstring> notRestored;
    switch (staging.Place(m_paths.install, m_paths.system, failed, &notRestored)) {
    case CUpdateStaging::PlaceResult::Placed: break;
    case CUpdateStaging::PlaceResult::PutBack:
        // Every replaced file is back: the old installation is whole.
        Trace(L"cannot place " + failed + L"; the installation was put back");
        ShowText(UPD_IDS_NOT_INSTALLED);
        WriteState(L"IsInstalled", 0);
        WriteState(L"ProgramState", kNoWork);
        return;
    case CUpdateStaging::PlaceResult::PutBackFailed: {
        // Old and new files are mixed now: no update was installed, and the
        // installation needs repair. USB setup does not run on it.
        std::wstring files;
        for (const std::wstring& file : notRestored) files += L" " + file;
        Trace(L"update failed: cannot place " + failed + L"; not put back:" + files);
        ShowText(UPD_IDS_NOT_PUT_BACK);
        WriteState(L"IsInstalled", 0);
        WriteState(L"ProgramState", kNoWork);
        return;
    }
    }
    WriteState(L"ProgramState", kUpdateFilesArrived);

    if (!StartProgram(m_paths.install + L"usbsetup.exe")) {
        ShowText(UPD_IDS_RUN_FAILED);
        WriteState(L"IsInstalled", 0);
    }
}
