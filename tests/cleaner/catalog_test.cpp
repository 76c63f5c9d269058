/*
 * Tests how the catalog is read: the list of names, single entries with their validity, the exact
 * name check, the folder paths and the detection of the system family. The Catalog fixture writes
 * each INI text to a temporary file and points the shared catalog object at it, then restores the
 * family and deletes the files. Tests that read an entry choose the family first, because
 * SUPPORT_OS is checked against it. Where the number of reads matters, CountingIni answers in
 * place of a file.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>

#include "cleaner/CatalogReader.h"
#include "cleaner/CleanerDebug.h"
#include "cleaner/PrinterCatalog.h"
#include "core/OsKind.h"
#include "tests/shell/FakePrompt.h"

namespace {

// Writes an INI file (UTF-16 with a byte-order mark, so Korean names survive).
std::wstring WriteIni(const std::wstring& text) {
    wchar_t folder[MAX_PATH], path[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    // With 0 as its number this call creates an empty file to reserve the name; CREATE_ALWAYS
    // below then opens and truncates that file.
    GetTempFileNameW(folder, L"cat", 0, path);
    HANDLE h = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    const wchar_t bom = 0xFEFF;
    DWORD written;
    WriteFile(h, &bom, sizeof(bom), &written, nullptr);
    // The length is in bytes, two for each character, and leaves out the terminator.
    WriteFile(h, text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)), &written, nullptr);
    CloseHandle(h);
    return path;
}

class Catalog : public testing::Test {
protected:
    // The family is shared by the whole process, so a test that changes it would affect later ones
    // if it were not put back.
    void SetUp() override { saved = CurrentOsFamily(); }
    void TearDown() override {
        SetCurrentOsFamily(saved);
        for (const auto& f : files) DeleteFileW(f.c_str());
    }
    // Each call creates another file and redirects the catalog to it, so a loop over cases reads
    // its own text each time. The older files stay until TearDown.
    std::wstring Ini(const std::wstring& text) {
        files.push_back(WriteIni(text));
        catalog.m_strIniPath = files.back();
        return files.back();
    }
    OsFamily saved = OSF_NONE;
    std::vector<std::wstring> files;
    CPrinterCatalog catalog;
    FakePrompt prompt;
};

// Also the template for WithValue, which needs each key to start right after a line break and to
// occur once. VID_PID is separated by a blank here and INF_FILE by a comma and a blank.
const wchar_t kFullEntry[] =
    L"[LASER-100]\r\n"
    L"SUPPORT_OS=1118481\r\n"  // 0x111111: every system up to XP
    L"DRIVER_NAME=Varnelo LP-1200 Series\r\n"
    L"PNP_ID=VARNELOLP-1200C4A1\r\n"
    L"CHKSUM_ID=LPTENUM\\VARNELOLP-1200C4A1\r\n"
    L"PREFIX_NAME=VLP12\r\n"
    L"PRINT_PROCESSOR=VLP12PP\r\n"
    L"LANGUAGE_MONITOR=VLP12LM,VLP12 Port\r\n"
    L"INF_FILE=VLP12.INF, VLP12U.INF\r\n"
    L"VID_PID=VID_2C5A&PID_1200 VID_2C5A&PID_1201\r\n"
    L"UNINSTALL_KEY=Varnelo LP-1200 Series\r\n"
    L"FOLDER_NAME=퀸다 LP-1200\r\n"
    L"ICON_NAME=LP-1200 설명서\r\n"
    L"RUN_ITEMS=VLP12Mon\r\n"
    L"PORT_TYPE=2\r\n"
    L"USB_CLASS={4D36E979-E325-11CE-BFC1-08002BE10318}\\0005\r\n";

}  // namespace

// Name 1 is missing while name 2 exists. The list must end at the gap, so INK-200 is not picked
// up, and the result is false although one name was read.
TEST_F(Catalog, ListStopsAtTheFirstMissingName) {
    std::wstring ini = Ini(L"[PrinterLists]\r\ncount=3\r\n0=LASER-100\r\n2=INK-200\r\n");
    std::vector<std::wstring> names;
    EXPECT_FALSE(LoadPrinterList(ini, names));
    EXPECT_EQ(std::vector<std::wstring>{L"LASER-100"}, names);
}

// A count of 0 is not a complete list even with a name present, section and key names ignore case,
// and an empty name ends the list like a missing one.
TEST_F(Catalog, ListCases) {
    struct {
        const wchar_t* ini;
        bool complete;
        std::vector<std::wstring> names;
    } cases[] = {
        {L"[PrinterLists]\r\ncount=2\r\n0=A\r\n1=퀸다 B\r\n", true, {L"A", L"퀸다 B"}},
        {L"[PrinterLists]\r\ncount=0\r\n0=A\r\n", false, {}},
        {L"[printerlists]\r\nCOUNT=1\r\n0=A\r\n", true, {L"A"}},
        {L"[PrinterLists]\r\ncount=2\r\n0=A\r\n1=\r\n", false, {L"A"}},
        {L"", false, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::wstring> names;
        EXPECT_EQ(c.complete, LoadPrinterList(Ini(c.ini), names)) << testing::PrintToString(std::wstring(c.ini));
        // Names read before the list broke off are still handed back, as in the fourth case, which
        // returns false with "A".
        EXPECT_EQ(c.names, names);
    }
    std::vector<std::wstring> none;
    EXPECT_FALSE(LoadPrinterList(L"C:\\nowhere\\PRT_INFO.INI", none)) << "a missing file reads as count 0";
}

// Asks for "laser-100" while the section is [LASER-100]. The VID_PID value must come back as one
// unsplit string.
TEST_F(Catalog, FullEntryAndCaseInsensitiveSection) {
    Ini(kFullEntry);
    SetCurrentOsFamily(OSF_WINXP);
    CCatalogEntry e;
    int valid = 0;
    ASSERT_TRUE(ReadCatalogEntry(L"laser-100", catalog, e, valid, prompt));
    EXPECT_EQ(1, valid);
    EXPECT_EQ(0x111111u, e.m_nSupportOs);
    EXPECT_EQ(L"Varnelo LP-1200 Series", e.m_strDriverName);
    EXPECT_EQ(L"LPTENUM\\VARNELOLP-1200C4A1", e.m_strChksumId);
    EXPECT_EQ(L"VLP12", e.m_strPrefixName);
    EXPECT_EQ(L"VID_2C5A&PID_1200 VID_2C5A&PID_1201", e.m_strVidPid);
    EXPECT_EQ(L"퀸다 LP-1200", e.m_strFolderName);
    EXPECT_EQ(2, e.m_nPortType);
    EXPECT_EQ(L"{4D36E979-E325-11CE-BFC1-08002BE10318}\\0005", e.m_strUsbClass);
    EXPECT_TRUE(prompt.shown.empty());
}

// Keeps two results apart: the call returns true for each of these entries, and whether the entry
// is faulty is told by valid alone. 1048576 is 0x100000, which is enough to be accepted on XP.
TEST_F(Catalog, FaultyAndValidEntries) {
    struct {
        const wchar_t* ini;
        int valid;
        const wchar_t* iconName;
        const wchar_t* prefix;
    } cases[] = {
        // No ICON_NAME key: valid, the list reads "Not Found".
        {L"[E]\r\nSUPPORT_OS=1048576\r\nDRIVER_NAME=D\r\nPNP_ID=P\r\nCHKSUM_ID=C\r\nPREFIX_NAME=X\r\n"
         L"PRINT_PROCESSOR=a\r\nLANGUAGE_MONITOR=a\r\nINF_FILE=a\r\nVID_PID=a\r\nUNINSTALL_KEY=a\r\n"
         L"FOLDER_NAME=a\r\nRUN_ITEMS=a\r\n",
         1, L"Not Found", L"X"},
        // Empty PREFIX_NAME: faulty, the field stays as it was.
        {L"[E]\r\nSUPPORT_OS=1048576\r\nDRIVER_NAME=D\r\nPNP_ID=P\r\nCHKSUM_ID=C\r\nPREFIX_NAME=\r\n", 0, L"Not Found",
         L"old"},
        // An empty optional key is faulty too.
        {L"[E]\r\nSUPPORT_OS=1048576\r\nDRIVER_NAME=D\r\nPNP_ID=P\r\nCHKSUM_ID=C\r\nPREFIX_NAME=X\r\nICON_NAME=\r\n", 0,
         L"old", L"X"},
        // A missing required key.
        {L"[E]\r\nSUPPORT_OS=1048576\r\nPNP_ID=P\r\nCHKSUM_ID=C\r\nPREFIX_NAME=X\r\n", 0, L"Not Found", L"X"},
    };
    SetCurrentOsFamily(OSF_WINXP);
    for (const auto& c : cases) {
        Ini(c.ini);
        CCatalogEntry e;
        // The "old" marks show whether a field was written. An absent ICON_NAME overwrites it with
        // "Not Found", while an empty one leaves "old" in place.
        e.m_strPrefixName = L"old";
        e.m_strIconName = L"old";
        // Neither 0 nor 1, so the test notices if the reader fails to set it.
        int valid = 7;
        ASSERT_TRUE(ReadCatalogEntry(L"E", catalog, e, valid, prompt));
        EXPECT_EQ(c.valid, valid) << testing::PrintToString(std::wstring(c.ini));
        EXPECT_EQ(c.iconName, e.m_strIconName);
        EXPECT_EQ(c.prefix, e.m_strPrefixName);
    }
}

// The USB class is read with PORT_TYPE=1 but not with 0, even though the key is there.
TEST_F(Catalog, PortTypeZeroDoesNotReadTheUsbClass) {
    Ini(L"[E]\r\nSUPPORT_OS=1048576\r\nDRIVER_NAME=D\r\nPNP_ID=P\r\nCHKSUM_ID=C\r\nPREFIX_NAME=X\r\n"
        L"PORT_TYPE=0\r\nUSB_CLASS=present\r\n");
    SetCurrentOsFamily(OSF_WINXP);
    CCatalogEntry e;
    int valid = 0;
    ASSERT_TRUE(ReadCatalogEntry(L"E", catalog, e, valid, prompt));
    EXPECT_EQ(L"", e.m_strUsbClass);
    // This entry lacks the required keys, so it also shows that reading goes on to the later
    // fields after a fault. The field was empty before, so "present" can only come from this read.
    Ini(L"[E]\r\nSUPPORT_OS=1048576\r\nPORT_TYPE=1\r\nUSB_CLASS=present\r\n");
    ASSERT_TRUE(ReadCatalogEntry(L"E", catalog, e, valid, prompt));
    EXPECT_EQ(L"present", e.m_strUsbClass);
}

// SUPPORT_OS=16 is 0x10, which allows Windows 98 and not XP. The refusal has to come before any
// field is read, so the driver name stays empty although the file holds one.
TEST_F(Catalog, UnsupportedSystemIsRefusedWithAMessage) {
    Ini(L"[E]\r\nSUPPORT_OS=16\r\nDRIVER_NAME=D\r\n");
    SetCurrentOsFamily(OSF_WINXP);
    CCatalogEntry e;
    int valid = 0;
    EXPECT_FALSE(ReadCatalogEntry(L"E", catalog, e, valid, prompt));
    ASSERT_EQ(1u, prompt.shown.size());
    EXPECT_EQ(L"선택한 드라이버는 현재의 운영체제를 지원하지 않습니다. 드라이버가 지원 가능한 운영체제를 확인하십시오.",
              prompt.shown[0].text);
    EXPECT_EQ(L"퀸다프린터 클리너 유틸리티", prompt.shown[0].title);
    EXPECT_EQ(UINT(MB_OK), prompt.shown[0].type);
    EXPECT_EQ(L"", e.m_strDriverName);
    SetCurrentOsFamily(OSF_WIN98);
    // The same file is accepted once the family fits. True here says nothing about validity, since
    // most required keys are missing.
    EXPECT_TRUE(ReadCatalogEntry(L"E", catalog, e, valid, prompt));
}

// Unlike the section lookup in ReadCatalogEntry, this check respects case and wants the whole
// name, so "LASER" does not match "LASER-100". A file that isn't there lists nothing.
TEST_F(Catalog, MainProgramChecksANameExactly) {
    std::wstring ini = Ini(L"[PrinterLists]\r\ncount=2\r\n0=LASER-100\r\n1=퀸다 INK-200\r\n");
    EXPECT_TRUE(CatalogListsName(ini, L"LASER-100"));
    EXPECT_TRUE(CatalogListsName(ini, L"퀸다 INK-200"));
    EXPECT_FALSE(CatalogListsName(ini, L"laser-100")) << "case-sensitive";
    EXPECT_FALSE(CatalogListsName(ini, L"LASER"));
    EXPECT_FALSE(CatalogListsName(L"C:\\nowhere\\prt_info.ini", L"LASER-100"));
}

TEST_F(Catalog, PathsAndTheirDebugLine) {
    std::vector<std::wstring> lines;
    SetCleanerDebugSink([&](const std::wstring& line) { lines.push_back(line); });
    CPrinterCatalog c;
    InitCatalogPaths(c);
    // The sink holds a reference to the local lines vector, so it has to be removed before the
    // test returns.
    SetCleanerDebugSink(nullptr);
    wchar_t buffer[MAX_PATH];
    GetSystemDirectoryW(buffer, MAX_PATH);
    EXPECT_EQ(std::wstring(buffer) + L"\\", c.m_strSystemDir);
    GetWindowsDirectoryW(buffer, MAX_PATH);
    EXPECT_EQ(std::wstring(buffer) + L"\\Inf\\", c.m_strInfDir);
    EXPECT_EQ(c.m_strProgramDir + L"PRT_INFO.INI", c.m_strIniPath);
    EXPECT_EQ(L'\\', c.m_strDriverDir.back());
    // Setting up the paths must write one debug line and no more, ending in a line break.
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(L"KTCleaner : m_strIniPath: " + c.m_strIniPath + L"\n", lines[0]);
}

// Each character of the second argument separates on its own, and neighbouring separators produce
// no empty items. With a comma alone, the blank inside a folder name survives.
TEST(CatalogList, Splitting) {
    EXPECT_EQ((std::vector<std::wstring>{L"A.INF", L"B.INF", L"C.INF"}),
              SplitCatalogList(L"A.INF, B.INF C.INF", L", "));
    EXPECT_EQ((std::vector<std::wstring>{L"퀸다 LP", L"Other"}), SplitCatalogList(L"퀸다 LP,Other", L","));
    EXPECT_TRUE(SplitCatalogList(L"", L",").empty());
}

// Runs a child process for each version, because Wine settles the reported version when a process
// starts. The child's exit code is the family it detected.
TEST(OsFamilyDetection, EveryWineVersion) {
    struct {
        const wchar_t* wine;
        OsFamily family;
    } cases[] = {{L"win95", OSF_WIN95},
                 {L"win98", OSF_WIN98},
                 {L"winme", OSF_WINME},
                 {L"nt40", OSF_NT4},
                 {L"win2k", OSF_WIN2000},
                 {L"winxp", OSF_WINXP},
                 {L"win2003", OSF_WIN2003_AND_LATER},
                 {L"win7", OSF_WINXP}};
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring folder(exe);
    // Keeps the trailing backslash; the child program is expected beside the test program.
    folder = folder.substr(0, folder.find_last_of(L'\\') + 1);
    for (const auto& c : cases) {
        HKEY key;
        // Wine looks up AppDefaults by the program's file name, so the setting affects the child
        // and not this test. The call opens the key if it exists, and each pass overwrites the
        // Version value.
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Wine\\AppDefaults\\osfamily_child.exe",
                                                 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
        // The size of a REG_SZ value includes the terminator: "win95" takes 6 characters, or 12
        // bytes.
        RegSetValueExW(key, L"Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(c.wine),
                       static_cast<DWORD>((wcslen(c.wine) + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
        // Quoted because the folder may contain blanks, and held in a std::wstring because
        // CreateProcessW may write to its command line.
        std::wstring line = L"\"" + folder + L"osfamily_child.exe\"";
        STARTUPINFOW si = {};
        si.cb = sizeof(si);
        PROCESS_INFORMATION pi = {};
        ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
        WaitForSingleObject(pi.hProcess, 30000);
        // Stays 99 if the exit code can't be read. A child still running after the 30 seconds
        // would give STILL_ACTIVE, 259.
        DWORD code = 99;
        GetExitCodeProcess(pi.hProcess, &code);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        EXPECT_EQ(static_cast<DWORD>(c.family), code) << testing::PrintToString(std::wstring(c.wine));
    }
    RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Wine\\AppDefaults\\osfamily_child.exe");
}

// ---- values that come from the service ------------------------------------------------------

namespace {

// Counts the reads a catalog costs; answers from a table of its own.
class CountingIni : public ICatalogIni {
public:
    std::wstring ReadText(const std::wstring& section, const std::wstring& key, const std::wstring& fallback,
                          size_t maxChars) override {
        ++reads;
        if (section == L"PrinterLists" && key == L"count") return count.substr(0, maxChars);
        // The length test comes first and keeps std::stoul in range: nine digits reach at most
        // 999999999. Names are made up on demand, so two million of them cost no memory.
        if (section == L"PrinterLists" && key.size() < 10 && std::stoul(key) < listed) return L"Driver " + key;
        return fallback;
    }
    // Answers the count as a number, so the reader may fetch it through either method, and each
    // fetch is counted.
    unsigned ReadNumber(const std::wstring& section, const std::wstring& key, unsigned fallback) override {
        ++reads;
        if (section == L"PrinterLists" && key == L"count") return static_cast<unsigned>(std::stoul(count));
        return fallback;
    }
    // Held as text so that ReadText can shorten it to maxChars.
    std::wstring count;
    unsigned long listed = 0;  // names "0" .. listed-1 are there
    // The tests set this back to 0 between calls to measure one call at a time.
    int reads = 0;
};

// The hostile values of the service's catalog: each one alone makes the entry
// faulty, with a debug line that names its key.
struct HostileValue {
    const wchar_t* key;
    const wchar_t* value;
};
// The groups are wildcards and other characters not allowed in file names, reserved device names
// (COM with a superscript one is one of them), steps to a parent folder or key, and extra path
// separators or drive letters. In list values such as INF_FILE a single bad item is enough, even
// after a good one.
const HostileValue kHostileValues[] = {
    {L"PREFIX_NAME", L">"},
    {L"PREFIX_NAME", L"<"},
    {L"PREFIX_NAME", L"\"VLP"},
    {L"PREFIX_NAME", L"VLP|"},
    {L"PREFIX_NAME", L"*"},
    {L"PREFIX_NAME", L"VLP?"},
    {L"PREFIX_NAME", L"CON"},
    {L"PREFIX_NAME", L"NUL"},
    {L"PREFIX_NAME", L"COM\u00B9"},
    {L"PREFIX_NAME", L"..\\VLP"},
    {L"PREFIX_NAME", L".."},
    {L"PREFIX_NAME", L"C:VLP"},
    {L"INF_FILE", L"VLP12.INF, >"},
    {L"INF_FILE", L"..\\X.INF"},
    {L"INF_FILE", L"NUL.INF"},
    {L"INF_FILE", L"a<b.INF"},
    {L"ICON_NAME", L">"},
    {L"ICON_NAME", L"..\\..\\x"},
    {L"ICON_NAME", L"AUX"},
    {L"FOLDER_NAME", L">"},
    {L"FOLDER_NAME", L"a\\..\\.."},
    {L"FOLDER_NAME", L"x\\CON"},
    {L"FOLDER_NAME", L"퀸다, *"},
    {L"PNP_ID", L"..\\X"},
    {L"PNP_ID", L"A\\B"},
    {L"CHKSUM_ID", L"LPTENUM\\.."},
    {L"CHKSUM_ID", L"\\X"},
    {L"VID_PID", L"VID_1, ..\\.."},
    {L"UNINSTALL_KEY", L"..\\Run"},
    {L"UNINSTALL_KEY", L"A\\B"},
    {L"USB_CLASS", L"{X}\\..\\.."},
    {L"LANGUAGE_MONITOR", L"LM, ..\\Ports"},
    {L"PRINT_PROCESSOR", L"..\\winprint"},
};

// kFullEntry with one value replaced.
std::wstring WithValue(const std::wstring& key, const std::wstring& value) {
    std::wstring text = kFullEntry;
    size_t at = text.find(L"\r\n" + key + L"=");
    size_t end = text.find(L"\r\n", at + 2);
    return text.substr(0, at + 2) + key + L"=" + value + text.substr(end);
}

}  // namespace

// A refused value must not look like an unsupported system: the call still returns true, no
// message is shown, and valid drops to 0. Comparing the whole vector also proves that one value
// causes exactly one debug line.
TEST_F(Catalog, AHostileValueMakesTheEntryFaulty) {
    SetCurrentOsFamily(OSF_WINXP);
    for (const HostileValue& h : kHostileValues) {
        std::wstring what = std::wstring(h.key) + L"=" + h.value;
        Ini(WithValue(h.key, h.value));
        std::vector<std::wstring> lines;
        SetCleanerDebugSink([&](const std::wstring& line) { lines.push_back(line); });
        CCatalogEntry e;
        int valid = 7;
        EXPECT_TRUE(ReadCatalogEntry(L"LASER-100", catalog, e, valid, prompt)) << testing::PrintToString(what);
        // Removed within the loop, because the vector it writes to ends with this pass.
        SetCleanerDebugSink(nullptr);
        EXPECT_EQ(0, valid) << testing::PrintToString(what);
        EXPECT_EQ((std::vector<std::wstring>{L"KTCleaner : Refused catalog entry LASER-100: its value " +
                                             std::wstring(h.key) + L" would reach outside its folder or key\n"}),
                  lines)
            << testing::PrintToString(what);
    }
    EXPECT_TRUE(prompt.shown.empty());
    // The same entry with its own values stays valid.
    Ini(kFullEntry);
    // The control case: it shows that the replaced values, and not the template, made the entries
    // faulty.
    CCatalogEntry e;
    int valid = 0;
    ASSERT_TRUE(ReadCatalogEntry(L"LASER-100", catalog, e, valid, prompt));
    EXPECT_EQ(1, valid);
}

TEST_F(Catalog, AHugeCountIsAnsweredAtOnce) {
    // The service's catalog says 999999999 but lists two names: the main
    // program's check ends at the first missing name, the list too.
    std::wstring ini = Ini(L"[PrinterLists]\r\ncount=999999999\r\n0=LASER-100\r\n1=INK-200\r\n");
    EXPECT_TRUE(CatalogListsName(ini, L"INK-200"));
    EXPECT_FALSE(CatalogListsName(ini, L"NOT LISTED"));
    EXPECT_FALSE(CatalogListsName(ini, L"")) << "an empty name is never listed";
    std::vector<std::wstring> names;
    EXPECT_FALSE(LoadPrinterList(ini, names));
    EXPECT_EQ((std::vector<std::wstring>{L"LASER-100", L"INK-200"}), names);

    // Every name there: the reads stop at the cap all the same.
    CountingIni counting;
    counting.count = L"999999999";
    // Far more names than the cap, so a missing name can't be what ends the reads.
    counting.listed = 2000000;
    EXPECT_FALSE(CatalogListsName(counting, L"NOT LISTED"));
    // The one extra read is for the count itself.
    EXPECT_LE(counting.reads, kMaxCatalogEntries + 1);
    counting.reads = 0;
    // Names count from 0, so with a cap of 1000 "Driver 999" is the last one found and "Driver
    // 1000" is out of reach although the reader would supply it.
    EXPECT_TRUE(CatalogListsName(counting, L"Driver 999"));
    EXPECT_FALSE(CatalogListsName(counting, L"Driver 1000")) << "beyond the cap";
    counting.reads = 0;
    names.clear();
    // The names up to the cap are still delivered; just the result says that the list is cut
    // short.
    EXPECT_FALSE(LoadPrinterList(counting, names)) << "a count beyond the cap is no complete list";
    EXPECT_EQ(size_t(kMaxCatalogEntries), names.size());
    EXPECT_LE(counting.reads, kMaxCatalogEntries + 1);
    // Up to the cap a list is whole.
    counting.count = std::to_wstring(kMaxCatalogEntries);
    names.clear();
    EXPECT_TRUE(LoadPrinterList(counting, names));
    EXPECT_TRUE(IsCompleteCatalog(counting));
}
