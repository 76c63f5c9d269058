/*
 * Checks what the program keeps in the registry between starts: the settings, the driver and scan
 * job records, the Run entry and the language choice. Most tests store raw values, load them, save
 * or clear, and then look at the raw values again. LoadSettings has to run before SaveSettings
 * where the Run entry matters, because loading decides whether this is the first start and saving
 * then adds, keeps or removes the entry. The language tests cover two steps, from the stored
 * values to a module name and from that name to a path.
 */
#include "TestRegistry.h"
#include "core/LanguageModule.h"
#include "core/ProgramSettings.h"
#include "tests/common/TestProcess.h"

using Settings = CleanRegistryTest;

TEST_F(Settings, DefaultsOnAnEmptyKey) {
    CProgramSettings s;
    LoadSettings(s, store);
    EXPECT_EQ(0u, s.m_nProgramAutoExec);
    EXPECT_EQ(0u, s.m_nProgramState);
    // The log flag is the one number here that is on by default.
    EXPECT_EQ(1u, s.m_nUserLogSave);
    EXPECT_EQ(L"", s.m_strUserKey);
    EXPECT_EQ(L"", s.m_strProgramLng);
    // Defaults are not written back, except the first-start marker.
    DWORD number = 0;
    EXPECT_FALSE(store.ReadNumber(L"UserLogSave", number));
    // Loading writes this marker itself, so the next load already counts as a later start.
    EXPECT_TRUE(store.ReadNumber(L"ProgramAutoExecPre", number));
    EXPECT_EQ(1u, number);
}

TEST_F(Settings, UserKeyIsTrimmedAndMustHaveFifteenCharacters) {
    // Blanks are trimmed before the length is checked. The first case is 19 characters long but
    // trims to 15 and is accepted; the fifth is 17 long, trims to 14 and loads as empty. A key of
    // the wrong length is dropped whole, not cut or padded.
    struct {
        const wchar_t* stored;
        const wchar_t* expected;
    } cases[] = {
        {L"  ABCDEFGHIJKLMNO  ", L"ABCDEFGHIJKLMNO"},
        {L"ABCDEFGHIJKLMNO", L"ABCDEFGHIJKLMNO"},
        {L"ABCDEFGHIJKLMN", L""},
        {L"ABCDEFGHIJKLMNOP", L""},
        {L"  ABCDEFGHIJKLMN ", L""},
        {L"", L""},
    };
    for (const auto& c : cases) {
        store.WriteString(L"UserKey", c.stored);
        CProgramSettings s;
        LoadSettings(s, store);
        EXPECT_EQ(c.expected, s.m_strUserKey) << "stored [" << testing::PrintToString(std::wstring(c.stored)) << "]";
    }
}

TEST_F(Settings, StoredValuesAreLoaded) {
    // Without the marker this would be a first start, and the stored autostart value would load as
    // 0.
    store.WriteNumber(L"ProgramAutoExecPre", 1);
    store.WriteNumber(L"ProgramAutoExec", 1);
    store.WriteNumber(L"ProgramState", 3);
    store.WriteNumber(L"UserLogSave", 0);
    store.WriteString(L"ProgramLng", L"KOR");
    CProgramSettings s;
    LoadSettings(s, store);
    EXPECT_EQ(1u, s.m_nProgramAutoExec);
    EXPECT_EQ(3u, s.m_nProgramState);
    EXPECT_EQ(0u, s.m_nUserLogSave);
    EXPECT_EQ(L"KOR", s.m_strProgramLng);
}

TEST_F(Settings, FirstStartRemovesTheRunEntryEvenWhenAutoExecWasOn) {
    // The marker is missing here, so the stored 1 must lose: loading yields 0, and saving writes
    // that 0 back and removes the entry.
    store.WriteNumber(L"ProgramAutoExec", 1);
    // The entry has to exist beforehand, or its absence at the end would prove nothing.
    ASSERT_TRUE(store.AutoStartOn());
    CProgramSettings s;
    LoadSettings(s, store);
    EXPECT_EQ(0u, s.m_nProgramAutoExec);
    SaveSettings(s, store);
    std::wstring run;
    EXPECT_FALSE(RunValue(run));
    DWORD number = 9;
    EXPECT_TRUE(store.ReadNumber(L"ProgramAutoExec", number));
    EXPECT_EQ(0u, number);
    EXPECT_TRUE(store.ReadNumber(L"ProgramAutoExecPre", number));
    EXPECT_EQ(1u, number);
}

TEST_F(Settings, LaterStartsRecreateTheRunEntry) {
    store.WriteNumber(L"ProgramAutoExecPre", 1);
    store.WriteNumber(L"ProgramAutoExec", 1);
    CProgramSettings s;
    LoadSettings(s, store);
    SaveSettings(s, store);
    std::wstring run, expected;
    ASSERT_TRUE(RunValue(run));
    // The expected value comes from the store's own path function, so this test shows that the
    // entry returns but not what it should look like.
    ASSERT_TRUE(CRegistryStore::AutoStartPath(expected));
    EXPECT_EQ(expected, run);
    // Turning it off removes the entry again.
    s.m_nProgramAutoExec = 0;
    SaveSettings(s, store);
    EXPECT_FALSE(RunValue(run));
}

TEST_F(Settings, SaveWritesLogFlagAndKeyAndLeavesTheWorkStateAlone) {
    store.WriteNumber(L"ProgramState", 3);
    store.WriteString(L"InstallDriverName", L"Varnelo LP-1200 Series");
    CProgramSettings s;
    s.m_nProgramState = 0;  // the frame's copy after the resume
    s.m_nUserLogSave = 0;
    s.m_strUserKey = L"ABCDEFGHIJKLMNO";
    // Writing the frame's 0 over the stored 3 would lose the work a later start has to resume.
    SaveSettings(s, store);
    DWORD number = 0;
    std::wstring text;
    EXPECT_TRUE(store.ReadNumber(L"ProgramState", number));
    EXPECT_EQ(3u, number) << "only the work state writes ProgramState";
    EXPECT_TRUE(store.ReadString(L"InstallDriverName", text));
    EXPECT_EQ(L"Varnelo LP-1200 Series", text);
    EXPECT_TRUE(store.ReadNumber(L"UserLogSave", number));
    EXPECT_EQ(0u, number);
    EXPECT_TRUE(store.ReadString(L"UserKey", text));
    EXPECT_EQ(L"ABCDEFGHIJKLMNO", text);
}

// The Run entry follows the autostart setting, except that it stays while the
// next start has work to resume.
TEST_F(Settings, TheRunEntryStaysWhileWorkWaitsForTheNextStart) {
    struct Case {
        DWORD autoExec, state;
        bool before, after;
    };
    // With autostart off, four of the work states keep an existing entry, while
    // PS_SCAN_SETUP_RUNNING and PS_SCAN_REMOVING let it go. Keeping is not creating: PS_DRIVER_JOB
    // without an entry stays without one. The rows that start without an entry follow rows that
    // end without one, so a leftover cannot blur their result.
    const Case cases[] = {
        {0, PS_IDLE, true, false},          {0, PS_DRIVER_JOB, true, true},     {0, PS_FIRST_INSTALL, true, true},
        {0, PS_UPDATE_ARRIVED, true, true}, {0, PS_SCAN_REINSTALL, true, true}, {0, PS_SCAN_SETUP_RUNNING, true, false},
        {0, PS_SCAN_REMOVING, true, false}, {0, PS_DRIVER_JOB, false, false},   {1, PS_IDLE, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "autoexec " << c.autoExec << " state " << c.state << " before " << c.before);
        WipeProductKey();
        // On a first start the entry would go whatever the state, so the marker has to be set for
        // each case.
        store.WriteNumber(L"ProgramAutoExecPre", 1);
        store.WriteNumber(L"ProgramAutoExec", c.autoExec);
        store.WriteNumber(L"ProgramState", c.state);
        if (c.before) {
            ASSERT_TRUE(store.AutoStartOn());
        }
        CProgramSettings s;
        LoadSettings(s, store);
        // The copy in memory now says idle while the registry still holds the case's state, so a
        // correct result shows that saving goes by the stored state.
        s.m_nProgramState = PS_IDLE;
        SaveSettings(s, store);
        std::wstring run;
        EXPECT_EQ(c.after, RunValue(run));
        DWORD state = 99;
        store.ReadNumber(L"ProgramState", state);
        EXPECT_EQ(c.state, state);
    }
}

// Each job is one record: what is saved loads back, and a reset forgets the
// record and deletes the download it named.
TEST_F(Settings, JobRecordsLoadWhatWasSavedAndTheirResetDeletesTheirDownloads) {
    // Real files are needed, since the reset is judged by what is left on disk.
    std::wstring package = TempFile(L"pkg"), scan = TempFile(L"scan");
    ASSERT_TRUE(WriteBytes(package, "MZ driver"));
    ASSERT_TRUE(WriteBytes(scan, "MZ scan"));
    DriverJob job;
    job.deleteDriverName = L"Varnelo LP-1100";
    job.installDriverName = L"Varnelo LP-1200 Series";
    job.languageCode = L"KOR";
    job.driverVersion = L"2.10";
    job.installMethod = L"EXE";
    job.downloadFile = package;
    // A missing value loads as 1, so only a 0 can show that this field was really saved.
    job.downloadOk = 0;
    job.testPage = 1;
    job.executionCleaner = 1;
    job.Save(store);
    DriverJob loaded = DriverJob::Load(store);
    EXPECT_EQ(job.deleteDriverName, loaded.deleteDriverName);
    EXPECT_EQ(job.installDriverName, loaded.installDriverName);
    EXPECT_EQ(job.languageCode, loaded.languageCode);
    EXPECT_EQ(job.driverVersion, loaded.driverVersion);
    EXPECT_EQ(job.installMethod, loaded.installMethod);
    EXPECT_EQ(package, loaded.downloadFile);
    EXPECT_EQ(0u, loaded.downloadOk);
    EXPECT_EQ(1u, loaded.testPage);
    EXPECT_EQ(1u, loaded.executionCleaner);
    // The record counts as complete although downloadOk is 0, so Complete does not tell whether
    // the download succeeded.
    EXPECT_TRUE(loaded.Complete());

    ScanJob scanJob;
    scanJob.installFile = scan;
    scanJob.uninstallKey = L"scan-key";
    scanJob.uninstalling = 1;
    scanJob.withPrinterDriver = 1;
    scanJob.Save(store);
    DWORD number = 0;
    EXPECT_TRUE(store.ReadNumber(L"IsUnistallScan", number)) << "the value keeps its stored name";
    EXPECT_EQ(1u, number);
    ScanJob scanLoaded = ScanJob::Load(store);
    EXPECT_EQ(scan, scanLoaded.installFile);
    EXPECT_EQ(L"scan-key", scanLoaded.uninstallKey);
    EXPECT_EQ(1u, scanLoaded.uninstalling);
    EXPECT_EQ(1u, scanLoaded.withPrinterDriver);

    // The scan job goes first while the driver package still exists, which shows that each reset
    // deletes its own file and leaves the other job's alone.
    ScanJob::Clear(store, false);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(scan.c_str()));
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(package.c_str()));
    DriverJob::Clear(store);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(package.c_str()));
    EXPECT_EQ(1u, DriverJob::Load(store).executionCleaner) << "the cleaner request is not a job key";
    // A missing DownloadDriverOk counts as downloaded.
    store.DeleteValue(HKEY_LOCAL_MACHINE, KT204_PRODUCT_KEY, L"DownloadDriverOk");
    // Absence and 0 differ here: the stored 0 loaded as 0 above, and the deleted value loads as 1.
    EXPECT_EQ(1u, DriverJob::Load(store).downloadOk);
}

TEST_F(Settings, LanguageRule) {
    struct {
        const wchar_t* version;  // nullptr: not stored
        const wchar_t* language;
        const wchar_t* module;
        const wchar_t* storedAfter;
    } cases[] = {
        {L"3.1.0.1", L"ENG", L"Lang_ENG.dll", L"ENG"},  {L"3.1.0.1", L"JPN", L"Lang_KOR.dll", L"KOR"},
        {L"3.1.0.1", nullptr, L"Lang_KOR.dll", L"KOR"}, {L"3.1.0.2", L"JPN", L"Lang_JPN.dll", L"JPN"},
        {L"3.2.0", L"JPN", L"Lang_JPN.dll", L"JPN"},    {L"13.1.01", L"CHN", L"Lang_KOR.dll", L"KOR"},
        {nullptr, L"KOR", L"Lang_KOR.dll", L"KOR"},     {nullptr, nullptr, L"Lang_.dll", nullptr},
    };
    for (const auto& c : cases) {
        WipeProductKey();
        if (c.version) store.WriteString(L"ProgramVersion", c.version);
        if (c.language) store.WriteString(L"ProgramLng", c.language);
        // This call also writes the replaced language back to the store, so it must come before
        // the read below.
        EXPECT_EQ(c.module, LanguageModuleName(store));
        std::wstring stored;
        EXPECT_EQ(c.storedAfter != nullptr, store.ReadString(L"ProgramLng", stored));
        if (c.storedAfter) {
            EXPECT_EQ(c.storedAfter, stored);
        }
    }
}

// The stored code becomes part of a DLL path, so anything that could leave the folder or is no
// plain code yields an empty path. Separators, dots, a colon, a blank, a wildcard and Korean
// letters are refused, and so is a name without the Lang_ prefix.
TEST(LanguageModule, OnlyAPlainCodeNamesAModuleInTheProgramFolder) {
    struct {
        const wchar_t* name;
        const wchar_t* path;
    } cases[] = {
        {L"Lang_KOR.dll", L"C:\\Program Files\\Varnelo\\KT204\\Lang_KOR.dll"},
        {L"Lang_ENG.dll", L"C:\\Program Files\\Varnelo\\KT204\\Lang_ENG.dll"},
        {L"Lang_.dll", L""},  // no language stored: no module
        {L"Lang_../x.dll", L""},
        {L"Lang_..\\..\\x.dll", L""},
        {L"Lang_C:\\x.dll", L""},
        {L"Lang_KOR .dll", L""},
        {L"Lang_K*R.dll", L""},
        {L"Lang_ABCDEFGHI.dll", L""},  // longer than any language code
        {L"Lang_퀸다.dll", L""},
        {L"x.dll", L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.path, LanguageModulePath(L"C:\\Program Files\\Varnelo\\KT204\\", c.name))
            << testing::PrintToString(std::wstring(c.name));
    // Given a bare file name, Windows would look for the DLL along its own search path, so an
    // unknown folder has to give no path.
    EXPECT_EQ(L"", LanguageModulePath(L"", L"Lang_KOR.dll")) << "never a bare name";
}

TEST_F(Settings, ClearJobAndScanKeys) {
    for (const wchar_t* name :
         {L"InstallDriverName", L"InstallLanguageCode", L"InstallDriverVersion", L"InstallMethod", L"DeleteDriverName",
          L"DownloadDriverFile", L"ScanInstallDriverFileName", L"ScanUninstallKey"})
        store.WriteString(name, L"value");
    // All numbers start at 1, so a 0 found later can only come from clearing.
    for (const wchar_t* name :
         {L"DownloadDriverOk", L"TestPage", L"ProgramState", L"IsUnistallScan", L"IsInstallScan", L"ExecutionCleaner"})
        store.WriteNumber(name, 1);

    ClearScanKeys(store, false);
    DWORD number = 0;
    std::wstring text;
    store.ReadNumber(L"ProgramState", number);
    EXPECT_EQ(1u, number) << "flag 0 keeps the state";
    for (const wchar_t* name : {L"ScanInstallDriverFileName", L"ScanUninstallKey"}) {
        // Clearing stores an empty string and keeps the value, so the read still succeeds.
        EXPECT_TRUE(store.ReadString(name, text));
        EXPECT_EQ(L"", text) << name;
    }
    for (const wchar_t* name : {L"IsUnistallScan", L"IsInstallScan"}) {
        EXPECT_TRUE(store.ReadNumber(name, number));
        EXPECT_EQ(0u, number);
    }
    ClearScanKeys(store, true);
    store.ReadNumber(L"ProgramState", number);
    EXPECT_EQ(0u, number);

    // The scan reset has just set the state to 0; it needs a new value for the job reset to be
    // visible.
    store.WriteNumber(L"ProgramState", 3);
    ClearJobKeys(store);
    for (const wchar_t* name : {L"InstallDriverName", L"InstallLanguageCode", L"InstallDriverVersion", L"InstallMethod",
                                L"DeleteDriverName", L"DownloadDriverFile"}) {
        EXPECT_TRUE(store.ReadString(name, text));
        EXPECT_EQ(L"", text) << name;
    }
    // DownloadDriverOk must be present as 0, because DriverJob::Load would take a missing one for
    // a finished download.
    for (const wchar_t* name : {L"DownloadDriverOk", L"TestPage", L"ProgramState"}) {
        EXPECT_TRUE(store.ReadNumber(name, number));
        EXPECT_EQ(0u, number) << name;
    }
    // The cleaner request is not a job key.
    EXPECT_TRUE(store.ReadNumber(L"ExecutionCleaner", number));
    EXPECT_EQ(1u, number);
}
