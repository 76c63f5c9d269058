#include "ProgramSettings.h"

#include "RegistryStore.h"
#include "base/Text.h"

#include <utility>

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
    s.m_nProgramState = ReadProgramState(store);
    s.m_nUserLogSave = store.ReadNumber(L"UserLogSave", value) ? value : 1;
    std::wstring text;
    s.m_strUserKey = store.ReadString(L"UserKey", text) ? text : std::wstring();
    text.clear();
    s.m_strProgramLng = store.ReadString(L"ProgramLng", text) ? text : std::wstring();
    s.m_strUserKey = base::Trim(s.m_strUserKey);
    if (s.m_strUserKey.size() != kUserKeyLength) s.m_strUserKey.clear();
}

// The work state is not the frame's to save: ProgramState and the job values
// are written only by the steps that start or end a job, so a save from the
// tray never turns a pending job back into the state in memory. The Run
// entry stays while a job waits for the next start.
void SaveSettings(const CProgramSettings& s, const CRegistryStore& store) {
    store.WriteNumber(L"ProgramAutoExec", s.m_nProgramAutoExec);
    if (s.m_nProgramAutoExec == 1)
        store.AutoStartOn();
    else if (!ResumesAtStart(ReadProgramState(store)))
        store.DeleteValue(HKEY_LOCAL_MACHINE, KT204_RUN_KEY, KT204_RUN_VALUE);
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

namespace {

const wchar_t kProgramState[] = L"ProgramState";

// Each value of a job record is named once here; loading, saving and
// clearing walk the same list. `cleared`: the reset empties it.
template <class Job, class Visit>
void DriverJobValues(Job& job, Visit&& visit) {
    visit(L"DeleteDriverName", job.deleteDriverName, true);
    visit(L"InstallDriverName", job.installDriverName, true);
    visit(L"InstallLanguageCode", job.languageCode, true);
    visit(L"InstallDriverVersion", job.driverVersion, true);
    visit(L"InstallMethod", job.installMethod, true);
    visit(L"DownloadDriverOk", job.downloadOk, true);
    visit(L"DownloadDriverFile", job.downloadFile, true);
    visit(L"TestPage", job.testPage, true);
    visit(L"ExecutionCleaner", job.executionCleaner, false);
}

template <class Job, class Visit>
void ScanJobValues(Job& job, Visit&& visit) {
    visit(L"ScanInstallDriverFileName", job.installFile, true);
    visit(L"ScanUninstallKey", job.uninstallKey, true);
    visit(L"IsUnistallScan", job.uninstalling, true);  // the value's name has always been spelt so
    visit(L"IsInstallScan", job.withPrinterDriver, true);
}

struct Reader {
    const CRegistryStore& store;
    void operator()(const wchar_t* name, std::wstring& value, bool) const { store.ReadString(name, value); }
    void operator()(const wchar_t* name, DWORD& value, bool) const { store.ReadNumber(name, value); }
};

struct Writer {
    const CRegistryStore& store;
    void operator()(const wchar_t* name, const std::wstring& value, bool) const { store.WriteString(name, value); }
    void operator()(const wchar_t* name, DWORD value, bool) const { store.WriteNumber(name, value); }
};

struct Clearer {
    const CRegistryStore& store;
    void operator()(const wchar_t* name, const std::wstring&, bool cleared) const {
        if (cleared) store.WriteString(name, L"");
    }
    void operator()(const wchar_t* name, DWORD, bool cleared) const {
        if (cleared) store.WriteNumber(name, 0);
    }
};

// A job that is forgotten takes its download with it: nothing will start it.
void DeleteDownload(const std::wstring& path) {
    if (!path.empty()) DeleteFileW(path.c_str());
}

}  // namespace

DWORD ReadProgramState(const CRegistryStore& store) {
    DWORD state = PS_IDLE;
    return store.ReadNumber(kProgramState, state) ? state : PS_IDLE;
}

void WriteProgramState(const CRegistryStore& store, ProgramState state) { store.WriteNumber(kProgramState, state); }

bool ResumesAtStart(DWORD state) {
    return state == PS_DRIVER_JOB || state == PS_FIRST_INSTALL || state == PS_UPDATE_ARRIVED ||
           state == PS_SCAN_REINSTALL;
}

void KeepRunEntryForPendingWork(const CRegistryStore& store) {
    if (ResumesAtStart(ReadProgramState(store))) store.AutoStartOn();
}

DriverJob DriverJob::Load(const CRegistryStore& store) { return Load(store, DriverJob()); }

DriverJob DriverJob::Load(const CRegistryStore& store, DriverJob missing) {
    DriverJob job = std::move(missing);
    DriverJobValues(job, Reader{store});
    return job;
}

void DriverJob::Save(const CRegistryStore& store) const { DriverJobValues(*this, Writer{store}); }

void DriverJob::Clear(const CRegistryStore& store) {
    DeleteDownload(Load(store).downloadFile);
    DriverJob job;
    DriverJobValues(job, Clearer{store});
    WriteProgramState(store, PS_IDLE);
}

ScanJob ScanJob::Load(const CRegistryStore& store) {
    ScanJob job;
    ScanJobValues(job, Reader{store});
    return job;
}

void ScanJob::Save(const CRegistryStore& store) const { ScanJobValues(*this, Writer{store}); }

void ScanJob::Clear(const CRegistryStore& store, bool resetState) {
    DeleteDownload(Load(store).installFile);
    ScanJob job;
    ScanJobValues(job, Clearer{store});
    if (resetState) WriteProgramState(store, PS_IDLE);
}
