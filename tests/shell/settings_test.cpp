#include "TestRegistry.h"
#include "core/LanguageModule.h"
#include "core/ProgramSettings.h"

using Settings = CleanRegistryTest;

TEST_F(Settings, DefaultsOnAnEmptyKey) {
    CProgramSettings s;
    LoadSettings(s, store);
    EXPECT_EQ(0u, s.m_nProgramAutoExec);
    EXPECT_EQ(0u, s.m_nProgramState);
    EXPECT_EQ(1u, s.m_nUserLogSave);
    EXPECT_EQ(L"", s.m_strUserKey);
    EXPECT_EQ(L"", s.m_strProgramLng);
    // Defaults are not written back, except the first-start marker.
    DWORD number = 0;
    EXPECT_FALSE(store.ReadNumber(L"UserLogSave", number));
    EXPECT_TRUE(store.ReadNumber(L"ProgramAutoExecPre", number));
    EXPECT_EQ(1u, number);
}

TEST_F(Settings, UserKeyIsTrimmedAndMustHaveFifteenCharacters) {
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
    store.WriteNumber(L"ProgramAutoExec", 1);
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
    ASSERT_TRUE(CRegistryStore::AutoStartPath(expected));
    EXPECT_EQ(expected, run);
    // Turning it off removes the entry again.
    s.m_nProgramAutoExec = 0;
    SaveSettings(s, store);
    EXPECT_FALSE(RunValue(run));
}

TEST_F(Settings, SaveWritesStateLogFlagAndKey) {
    CProgramSettings s;
    s.m_nProgramState = 5;
    s.m_nUserLogSave = 0;
    s.m_strUserKey = L"ABCDEFGHIJKLMNO";
    SaveSettings(s, store);
    DWORD number = 0;
    std::wstring text;
    EXPECT_TRUE(store.ReadNumber(L"ProgramState", number));
    EXPECT_EQ(5u, number);
    EXPECT_TRUE(store.ReadNumber(L"UserLogSave", number));
    EXPECT_EQ(0u, number);
    EXPECT_TRUE(store.ReadString(L"UserKey", text));
    EXPECT_EQ(L"ABCDEFGHIJKLMNO", text);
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
        EXPECT_EQ(c.module, LanguageModuleName(store));
        std::wstring stored;
        EXPECT_EQ(c.storedAfter != nullptr, store.ReadString(L"ProgramLng", stored));
        if (c.storedAfter) {
            EXPECT_EQ(c.storedAfter, stored);
        }
    }
}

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
    EXPECT_EQ(L"", LanguageModulePath(L"", L"Lang_KOR.dll")) << "never a bare name";
}

TEST_F(Settings, ClearJobAndScanKeys) {
    for (const wchar_t* name :
         {L"InstallDriverName", L"InstallLanguageCode", L"InstallDriverVersion", L"InstallMethod", L"DeleteDriverName",
          L"DownloadDriverFile", L"ScanInstallDriverFileName", L"ScanUninstallKey"})
        store.WriteString(name, L"value");
    for (const wchar_t* name :
         {L"DownloadDriverOk", L"TestPage", L"ProgramState", L"IsUnistallScan", L"IsInstallScan", L"ExecutionCleaner"})
        store.WriteNumber(name, 1);

    ClearScanKeys(store, false);
    DWORD number = 0;
    std::wstring text;
    store.ReadNumber(L"ProgramState", number);
    EXPECT_EQ(1u, number) << "flag 0 keeps the state";
    for (const wchar_t* name : {L"ScanInstallDriverFileName", L"ScanUninstallKey"}) {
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

    store.WriteNumber(L"ProgramState", 3);
    ClearJobKeys(store);
    for (const wchar_t* name : {L"InstallDriverName", L"InstallLanguageCode", L"InstallDriverVersion", L"InstallMethod",
                                L"DeleteDriverName", L"DownloadDriverFile"}) {
        EXPECT_TRUE(store.ReadString(name, text));
        EXPECT_EQ(L"", text) << name;
    }
    for (const wchar_t* name : {L"DownloadDriverOk", L"TestPage", L"ProgramState"}) {
        EXPECT_TRUE(store.ReadNumber(name, number));
        EXPECT_EQ(0u, number) << name;
    }
    // The cleaner request is not a job key.
    EXPECT_TRUE(store.ReadNumber(L"ExecutionCleaner", number));
    EXPECT_EQ(1u, number);
}
