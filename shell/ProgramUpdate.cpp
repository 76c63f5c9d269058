// The program version check, the update manager's start and the completion
// of an update at the next start.
#include "WorkState.h"

#include "base/Resources.h"
#include "base/Text.h"
#include "core/VersionText.h"
#include "lang/resource.h"
#include "service/ServiceCodes.h"

int CWorkState::CheckVersion(bool interactive, bool reportOptional, int& versionState, std::wstring& newestVersion) {
    const CProgramSettings& settings = m_host.Settings();
    std::wstring version = settings.m_strProgramVersion;
    int silent = 0;
    for (;;) {
        // Read each time: the handling of a wrong key stores a new one.
        std::wstring userKey;
        m_store.ReadString(L"UserKey", userKey);
        // An answer without a version state counts as "no newer version".
        int state = SVC_NOT_NEW_VERSION;
        std::wstring newest;
        int code = m_host.IsNewProgram(version, userKey, interactive, state, newest);
        if (code == SVC_OK) {
            if (!reportOptional && state == SVC_NEED_NOT_UPDATE) state = SVC_NOT_NEW_VERSION;
            versionState = state;
            newestVersion = newest;
            return 1;
        }
        if (code == SVC_WRONG_VERSION && version != settings.m_strFallbackVersion) {
            version = settings.m_strFallbackVersion;
            continue;
        }
        if (!interactive) return 0;
        // The fallback version refused as well: the handling would start the
        // update job, which asks this same question again.
        if (code == SVC_WRONG_VERSION) return 0;
        if (m_host.ReportServiceError(code) != kServiceRetry) return 0;
        bool asked = code == SVC_NETWORK_NOT_READY || code == SVC_OFFLINE;
        silent = asked ? 0 : silent + 1;
        if (silent >= kMaxSilentRetries) return 0;
    }
}

int CWorkState::VersionPreCheck() {
    if (m_host.ProbeInternet() != SVC_OK) return 0;
    return StartTimeVersionCheck() == 1 ? 1 : 0;
}

int CWorkState::StartTimeVersionCheck() {
    int state = 0;
    std::wstring newest;
    if (!CheckVersion(false, false, state, newest)) return 0;
    if (state != SVC_MUST_UPDATE) return 1;
    std::wstring question = base::Format(base::LoadText(IDS_PROGRAM_MUST_UPDATE_ASK).c_str(), newest.c_str());
    if (Show(question, MB_YESNO | MB_ICONQUESTION) == IDYES) StartUpdateManager(newest, MB_ICONERROR);
    return 0;
}

void CWorkState::ProgramUpdateJob() {
    // The service error handling asks for this job; a check inside the job
    // that meets such an answer does not start a second one.
    if (m_bUpdateJobRunning) return;
    m_bUpdateJobRunning = true;
    CProgramSettings& settings = m_host.Settings();
    // Run from inside another job, that job's state comes back afterwards.
    int busy = settings.m_bBusy, activity = settings.m_nActivity;
    settings.m_bBusy = 1;
    settings.m_nActivity = ACT_PROGRAM_UPDATE;
    m_host.RefreshTray();
    m_host.ShowStatus(IDS_CHECKING_VERSION);
    int state = 0;
    std::wstring newest;
    int answered = CheckVersion(true, true, state, newest);
    m_host.CloseStatus();
    if (answered) {
        if (state == SVC_NOT_NEW_VERSION) {
            Show(IDS_PROGRAM_UP_TO_DATE, MB_OK);
        } else {
            UINT ask = state == SVC_MUST_UPDATE ? IDS_PROGRAM_MUST_UPDATE_ASK : IDS_PROGRAM_OPTIONAL_UPDATE_ASK;
            if (Show(base::Format(base::LoadText(ask).c_str(), newest.c_str()), MB_YESNO | MB_ICONQUESTION) == IDYES)
                StartUpdateManager(newest, 0);
        }
    }
    settings.m_bBusy = busy;
    settings.m_nActivity = activity;
    m_host.RefreshTray();
    m_bUpdateJobRunning = false;
}

bool CWorkState::IsPlainVersionText(const std::wstring& version) { return ::IsPlainVersionText(version); }

std::wstring CWorkState::UpdateManagerCommandLine(const std::wstring& systemFolder, const std::wstring& version) {
    // The version comes from the service: only a plain one reaches the line.
    if (!IsPlainVersionText(version)) return std::wstring();
    return L"\"" + systemFolder + L"Update204.dll\" UPDATE204_OK " + version;
}

bool CWorkState::StartUpdateManager(const std::wstring& newestVersion, UINT icon) {
    std::wstring line = UpdateManagerCommandLine(m_platform.SystemFolder(), newestVersion);
    if (line.empty() || !m_platform.StartProgram(line)) {
        Show(IDS_RUN_PROGRAM_FAILED, MB_OK | icon);
        return false;
    }
    return true;
}

void CWorkState::CompleteUpdate() {
    const CProgramSettings& settings = m_host.Settings();
    m_host.WriteLocalLine(
        base::Format(base::LoadText(IDS_LOCAL_PROGRAM_UPDATED_FMT).c_str(), settings.m_strProgramVersion.c_str()));
    m_host.SetTopmost(true);
    Show(IDS_PROGRAM_UPDATE_DONE, MB_OK);
    m_store.WriteNumber(L"ProgramState", 0);
    m_host.SetTopmost(false);

    // The update manager's own files arrive in the program folder and go to
    // the system folder it runs from; a newer update manager ("UUpdate204")
    // is copied last so that it wins.
    const std::wstring language = base::Format(L"Lang_OTHER_%s.dll", base::LoadText(IDS_LANG_CODE).c_str());
    const std::wstring program = m_platform.ProgramFolder(), system = m_platform.SystemFolder();
    const struct {
        const std::wstring from, to;
    } copies[] = {{language, language}, {L"Update204.dll", L"Update204.dll"}, {L"UUpdate204.dll", L"Update204.dll"}};
    for (const auto& copy : copies) {
        std::wstring source = program + copy.from;
        if (GetFileAttributesW(source.c_str()) == INVALID_FILE_ATTRIBUTES) continue;
        CopyFileW(source.c_str(), (system + copy.to).c_str(), FALSE);
    }
    for (const std::wstring& name : {language, std::wstring(L"Update204.dll"), std::wstring(L"UUpdate204.dll")})
        DeleteFileW((program + name).c_str());
}
