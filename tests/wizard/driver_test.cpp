// Tasks 2, 4, 5, 6 and 7 (driver update, resumed installations, scan driver,
// manual installation) run on the test thread against a fake of the outside
// world: the web service's answers, programs that run as a test says, the
// printer questions and the language dialog. The work state goes to the real
// registry, downloads to a real folder.
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>
#include <prsht.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "WizardTestSupport.h"
#include "base/Resources.h"
#include "base/Text.h"
#include "core/OsKind.h"
#include "core/RegistryStore.h"
#include "lang/resource.h"
#include "service/ServiceCodes.h"
#include "tests/common/FileNameCases.h"
#include "tests/common/RegTools.h"
#include "wizard/DiagnoseTask.h"
#include "wizard/DriverLogic.h"
#include "wizard/DriverTasks.h"
#include "wizard/KT204PropertySheet.h"

namespace {

// Tree under HKEY_LOCAL_MACHINE that holds the wizard's work state. SetUp and TearDown delete it
// whole, so a value that one test leaves behind can't satisfy an expectation of the next one.
const wchar_t kProductKey[] = L"SOFTWARE\\Varnelo\\KT204";
const wchar_t kUninstallRoot[] = L"software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
// The fake service names this entry as the printer driver's uninstall key unless a test changes
// it. Whether an old driver can be removed by its uninstaller then depends on whether the test
// plants the entry.
const wchar_t kDriverKeyName[] = L"Varnelo LP-1200 Driver";
const wchar_t kScanKeyName[] = L"Varnelo LC-3400MF Scan";
const wchar_t kLp1200[] = L"Varnelo LP-1200 Series";
const wchar_t kUninstaller[] = L"C:\\Program Files\\Varnelo\\LP1200\\uninst.exe -remove";
const wchar_t kScanUninstaller[] = L"C:\\Program Files\\Varnelo\\Scan\\unscan.exe";

// The expected texts come from the string resources by id, so rewording a resource breaks no test.
// The overloads with arguments format the loaded text, as with a product name or a version.
std::wstring T(UINT id) { return base::LoadText(id); }
std::wstring T(UINT id, const std::wstring& a) { return base::Format(T(id).c_str(), a.c_str()); }
std::wstring T(UINT id, const std::wstring& a, const std::wstring& b) {
    return base::Format(T(id).c_str(), a.c_str(), b.c_str());
}

// The length -1 makes the conversion count the closing null: for "ab" the size is 3 and the string
// gets 2 characters. The second call then writes its null exactly over the string's own
// terminator. An empty text gives size 1 and a failed conversion gives 0; both return an empty
// string.
std::string Narrow(const std::wstring& text) {
    int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(size > 0 ? size - 1 : 0, '\0');
    if (size > 1) WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), size, nullptr, nullptr);
    return out;
}

// Cuts the test program's own path after its last backslash, which stays in the result, so a
// relative folder such as "update_fixtures\\" can be appended directly. The fixtures are found
// beside the program whatever the current directory is.
std::wstring BinFolder() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder = path;
    return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

// The last text of a list, "(none)" when it is empty.
std::wstring LastOf(const std::vector<std::wstring>& texts) { return texts.empty() ? L"(none)" : texts.back(); }

// True for a folder as well as for a file. A path whose attributes can't be read counts as absent.
bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Only the name is put into upper case, so "Varnelo LP-1200 Driver" becomes "VARNELO LP-1200
// DRIVER" behind the unchanged root. Registry key names ignore case, so a lookup by the original
// name still reaches the same key.
std::wstring UninstallKey(const std::wstring& name) {
    std::wstring upper = name;
    for (wchar_t& c : upper) c = static_cast<wchar_t>(towupper(c));
    return kUninstallRoot + upper;
}
// A failed assertion here leaves only this helper. The test is marked as failed but goes on
// without the entry, so later failures in it may be a consequence of this one.
void PlantUninstaller(const std::wstring& name, const std::wstring& command) {
    ASSERT_TRUE(regtools::SetString(HKEY_LOCAL_MACHINE, UninstallKey(name).c_str(), L"UninstallString", command));
}
// The counterpart of PlantUninstaller. Called from an onRun hook it plays an uninstaller that did
// its work, because the tasks take a vanished entry as the sign of a finished removal.
void RemoveUninstaller(const std::wstring& name) {
    regtools::DeleteTree(HKEY_LOCAL_MACHINE, UninstallKey(name).c_str());
}

// The expectations rely on a value that was never written reading differently from one written
// empty: State gives "(missing)" for the first and an empty text for the second. Number gives
// 0xFFFFFFFF for a value that isn't there, which keeps it apart from a stored 0.
std::wstring State(const wchar_t* name) { return regtools::GetString(HKEY_LOCAL_MACHINE, kProductKey, name); }
DWORD Number(const wchar_t* name) { return regtools::GetNumber(HKEY_LOCAL_MACHINE, kProductKey, name); }

// The world outside the wizard as a test sets it up.
class FakeDriverPlatform : public IDriverPlatform {
public:
    // The service's answers.
    int newDriverCode = SVC_OK;
    // Left empty, this is the answer of a service that has nothing newer, even with the code
    // SVC_OK. Its lists are joined with "&" and belong together by position.
    DriverOfferTexts offer;
    // The file name decides where the setup lands: Download() joins it to the temp folder. The
    // link is handed to the task but nothing is fetched from it.
    std::wstring fileName = L"LP1200_KOR.exe", url = L"http://127.0.0.1/files/LP1200_KOR.exe";
    // With "N" no scan driver is offered, so tests of the plain printer path need no answer for a
    // scan question. The last part of the link, LC3400_SCAN.exe, is the name under which the scan
    // setup is stored.
    std::wstring scanSupport = L"N", scanLink = L"http://127.0.0.1/files/scan/LC3400_SCAN.exe";
    std::wstring scanKey = kScanKeyName;
    int scanCode = SVC_OK;
    // By default the service names a registry entry and no program. Tests of the other way empty
    // the key, and may give the name of a program in the Windows folder.
    std::wstring uninstallKey = kDriverKeyName, uninstallProgram;
    // Any code but SVC_OK makes DownloadFile return before it writes, so a failed download leaves
    // no file, although the attempt is still listed in downloads.
    int downloadCode = SVC_OK;
    // A downloaded file's bytes come from this file (empty: a few bytes of our own).
    std::wstring downloadSource;
    // Runs when a download starts, with its destination.
    std::function<void(const std::wstring&)> onDownload;

    // The computer.
    std::wstring temp;
    // Stands for the spooler's driver list. A hook that plays a successful setup inserts a name
    // here, DeleteDriver takes it out, and the tasks judge a setup by what they find in it
    // afterwards.
    std::set<std::wstring> installedDrivers;
    // What a program does when it runs; returns whether it could be run.
    std::function<bool(const std::wstring&)> onRun;
    // The hook for programs that are started without waiting, as onRun is for those that are
    // waited for. It runs before StartProgram returns, so it sees the files as they are at the
    // moment of the start.
    std::function<void(const std::wstring&)> onStart;  // runs when a program is started
    // The tasks treat this value as a successful start. Tests of a failed start set 2 instead.
    UINT startCode = 33;
    // The signature check: trusted unless a real check is put in place.
    IDriverPlatform* realCheck = nullptr;
    // With 1 the printer can be made the default one and the test print goes on. With 0 the check
    // ends there, before anything is printed, and leaves failure guide 3.
    int makeDefault = 1;
    bool printWorks = true;
    int jobsResult = JOBS_DELETED;
    int chosenLanguage = 0;

    // What happened.
    std::vector<std::wstring> requests, downloads, ran, started, checked, deleted;
    // Kept in step with started: the entry at one index is the show command of the program at the
    // same index.
    std::vector<int> startShows;
    std::vector<DWORD> sleeps;
    // One opening of the language dialog, with the arguments it was given. An empty list of these
    // proves that the dialog was not opened.
    struct Choice {
        std::wstring driver;
        int mode;
        std::vector<std::wstring> entries;
    };
    std::vector<Choice> choices;
    int spoolerStops = 0, spoolerStarts = 0, prints = 0;
    // Gate for the driver list: while this is false, IsDriverInstalled and DeleteDriver fail. A
    // task that forgets to start the spooler again therefore shows up in deleted as well as in
    // this flag.
    bool spoolerRunning = true;

    // The answer is filled in whatever the code is, so a failure test also shows that the task
    // goes by the code and not by the texts it received.
    int IsNewDriver(const CPrinterInfo& printer, DriverOfferTexts& answer) override {
        requests.push_back(L"IsNewDriver " + printer.m_strDriverName);
        answer = offer;
        return newDriverCode;
    }
    // The logged line holds the language and version that the task asked for, and tests compare it
    // word for word. The call itself cannot fail here; a download that goes wrong is set up
    // through downloadCode.
    int GetNewDriverURL(const std::wstring& driver, const std::wstring& language, const std::wstring& version,
                        std::wstring& name, std::wstring& link) override {
        requests.push_back(L"GetNewDriverURL " + driver + L" " + language + L" " + version);
        name = fileName;
        link = url;
        return SVC_OK;
    }
    // Hands out link and key together with the support flag, even when the flag is "N". The task
    // has to look at the flag before it uses them.
    int IsSupportedScan(const std::wstring& driver, const std::wstring& driverNo, std::wstring& support,
                        std::wstring& link, std::wstring& key) override {
        requests.push_back(L"IsSupportedScan " + driver + L" " + driverNo);
        support = scanSupport;
        link = scanLink;
        key = scanKey;
        return scanCode;
    }
    // Logs only the driver, which is enough to tell whether the old driver or the new one was
    // looked up, and whether a removal was considered at all.
    int GetUninstallKey(const std::wstring& driver, const std::wstring&, const std::wstring&, std::wstring& key,
                        std::wstring& program) override {
        requests.push_back(L"GetUninstallKey " + driver);
        key = uninstallKey;
        program = uninstallProgram;
        return SVC_OK;
    }
    // The order matters to the tests: the attempt is recorded first, then the hook sees the state
    // from before the file exists, and only then does the preset code decide whether a file is
    // written.
    int DownloadFile(const std::wstring& link, const std::wstring& destination) override {
        downloads.push_back(destination);
        if (onDownload) onDownload(destination);
        if (downloadCode != SVC_OK) return downloadCode;
        // With a source set, its bytes are copied over any file of that name left from an earlier
        // case. The signature tests use this to put a real fixture in the place of the download.
        if (!downloadSource.empty())
            return CopyFileW(downloadSource.c_str(), destination.c_str(), FALSE) ? SVC_OK : SVC_NO_FILE;
        HANDLE file = CreateFileW(destination.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) return SVC_NO_FILE;
        DWORD written = 0;
        WriteFile(file, "MZ setup", 8, &written, nullptr);
        CloseHandle(file);
        (void)link;
        return SVC_OK;
    }
    std::wstring TempFolder() override { return temp; }
    std::wstring WindowsFolder() override { return L"C:\\windows\\"; }
    // Reads the real registry, so entries that a test plants or removes are seen at once, also
    // when the task looks again after an uninstaller has run. An empty name gives no command and
    // no lookup.
    std::wstring UninstallCommand(const std::wstring& keyName) override {
        return keyName.empty() ? std::wstring() : ReadUninstallCommand(CRegistryStore(), keyName);
    }
    // Without a hook a program counts as run but changes nothing. That is how the tests play a
    // setup or an uninstaller that the user cancelled: it returns true, yet no driver or entry
    // appears or goes away.
    bool RunAndWait(const std::wstring& commandLine) override {
        ran.push_back(commandLine);
        return onRun ? onRun(commandLine) : true;
    }
    // Recorded before the hook and whatever the code is, so a start that fails is listed too. A
    // test that wants to prove that nothing was attempted checks started, not the code.
    UINT StartProgram(const std::wstring& commandLine, int show) override {
        started.push_back(commandLine);
        startShows.push_back(show);
        if (onStart) onStart(commandLine);
        return startCode;
    }
    // A trusted file stays open as the production check leaves it: shared
    // for reading only.
    DownloadTrust CheckDownload(const std::wstring& path, base::CScopedFile& held) override {
        // With realCheck set, the production check decides and fills held. Otherwise the file is
        // opened with read sharing only; as long as the caller keeps held open, opening the file
        // for writing and deleting it both fail.
        checked.push_back(path);
        if (realCheck) return realCheck->CheckDownload(path, held);
        held.Reset(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        return DownloadTrust::Trusted;
    }
    // A stopped spooler lists and deletes nothing, as on Windows.
    int IsDriverInstalled(const std::wstring& driver, int& found) override {
        // Two results: the return value says whether the list could be read, and found says
        // whether the driver is in it. With the spooler stopped both are 0, so a caller has to
        // look at the return value to tell "not installed" from "not known".
        found = 0;
        if (!spoolerRunning) return 0;
        found = installedDrivers.count(driver) ? 1 : 0;
        return 1;
    }
    // A refused deletion isn't recorded, so deleted holds just the deletions that took effect.
    // Erasing the name makes the next IsDriverInstalled report the driver as gone.
    int DeleteDriver(const std::wstring& driver, int) override {
        if (!spoolerRunning) return 0;
        deleted.push_back(driver);
        installedDrivers.erase(driver);
        return 1;
    }
    // Goes into the same list under the prefix "keys ". A test that expects deleted to hold the
    // driver name alone thus also proves that this call was not made.
    void DeleteDriverRegistryKeys(const std::wstring& driver) override { deleted.push_back(L"keys " + driver); }
    int SpoolerStop() override {
        ++spoolerStops;
        spoolerRunning = false;
        return 1;
    }
    int SpoolerStart() override {
        ++spoolerStarts;
        spoolerRunning = true;
        return 1;
    }
    int IsSpoolerRunning() override { return spoolerRunning ? 1 : 0; }
    int MakeDefaultPrinter(const std::wstring&, int) override { return makeDefault; }
    int DeleteAllJobs(const std::wstring&, int) override { return jobsResult; }
    bool PrintTestPage(const CPrinterInfo&, std::wstring&, std::wstring&) override {
        ++prints;
        return printWorks;
    }
    std::wstring RemoveUnknownUsbDevices() override { return L""; }
    int ChooseLanguage(const std::wstring& driver, int mode, const std::vector<std::wstring>& entries) override {
        choices.push_back({driver, mode, entries});
        return chosenLanguage;
    }
    void ShowSheet(bool) override {}
    void MoveSheetAside() override {}
    // Returns at once and notes the wished time, so the waits of the tasks cost the tests nothing.
    void Sleep(DWORD ms) override { sleeps.push_back(ms); }
};

// An offer of one language, which opens no language dialog. The struct takes the driver number
// before the test page flag, while DriverEntries takes the flag before the number; mixing them up
// would make "1200" the flag.
DriverOfferTexts OneExe(const wchar_t* testPage) { return {L"KOR=한국어", L"2.10", L"EXE", L"1200", testPage}; }

class DriverTask : public testing::Test {
protected:
    // Clears the registry before the test as well as after it, because a run that was broken off
    // never reached TearDown. The printer set up here is an installed one with version 1.00, so
    // the usual offer of 2.10 is newer.
    void SetUp() override {
        regtools::DeleteTree(HKEY_LOCAL_MACHINE, kProductKey);
        RemoveUninstaller(kDriverKeyName);
        RemoveUninstaller(kScanKeyName);
        wchar_t base[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, base);
        m_temp = base + std::wstring(L"kt204_driver_test\\");
        // The result isn't checked, since the folder may still be there from an earlier run and
        // can be used as it is.
        CreateDirectoryW(m_temp.c_str(), nullptr);
        platform.temp = m_temp;
        printer.m_nKind = PRINTER_KIND_INSTALLED;
        printer.m_strDriverName = kLp1200;
        printer.m_strPrinterName = kLp1200;
        printer.m_strPrinterClass = L"LP";
        printer.m_strDriverNo = L"1200";
        printer.m_strLanguage = L"KOR";
        printer.m_strVersion = L"1.00";
    }
    // The sheet is destroyed first, so whatever its destructor still does comes before the keys
    // and files are deleted.
    void TearDown() override {
        sheet.reset();
        regtools::DeleteTree(HKEY_LOCAL_MACHINE, kProductKey);
        RemoveUninstaller(kDriverKeyName);
        RemoveUninstaller(kScanKeyName);
        WIN32_FIND_DATAW data;
        HANDLE find = FindFirstFileW((m_temp + L"*").c_str(), &data);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                // The listing also returns "." and "..", for which the deletion just fails.
                // Subfolders are not handled; one in here would make the RemoveDirectoryW below
                // fail, because that needs an empty folder.
                DeleteFileW((m_temp + data.cFileName).c_str());
            } while (FindNextFileW(find, &data));
            FindClose(find);
        }
        RemoveDirectoryW(m_temp.c_str());
    }
    // Builds a new sheet and destroys the one from the call before, so a reference from an earlier
    // call must not be used afterwards. The printer is copied at this moment: a test changes the
    // printer member first and calls this second. Platform, host and view are shared by all sheets
    // of a test, which is why loops over cases clear them by hand.
    CKT204PropertySheet& Sheet(int mode = WIZARD_DRIVER_UPDATE) {
        sheet = std::make_unique<CKT204PropertySheet>(IDS_PRODUCT_NAME, mode, nullptr, 0);
        sheet->m_pFrame = &host;
        sheet->SetView(&view);
        sheet->SetDriverPlatform(&platform);
        sheet->m_printer = printer;
        return *sheet;
    }
    // Follows the fake's fileName, so a test that renames the offered file gets the new path here.
    std::wstring Download() const { return m_temp + platform.fileName; }
    // The last text that was set is the one the user is left with. Texts shown on the way are
    // reached through view.All.
    std::wstring Title(int page = PAGE_DRIVER_UPDATE) const { return view.Last(page, IDC_PAGE_TITLE); }
    std::wstring Status(int page = PAGE_DRIVER_UPDATE) const { return view.Last(page, IDC_PAGE_STATUS); }
    std::wstring Guide(int page = PAGE_DRIVER_UPDATE) const { return view.Last(page, IDC_PAGE_GUIDE); }
    // Gives {0, 0} when nothing was posted, so cases that must not post at all can be written as
    // an ordinary expected value.
    RecordingView::Post LastPost() const { return view.posts.empty() ? RecordingView::Post{0, 0} : view.posts.back(); }
    std::vector<std::wstring> Messages() const {
        std::vector<std::wstring> texts;
        for (const auto& m : view.messages) texts.push_back(m.text);
        return texts;
    }
    bool Ran(const std::wstring& command) const {
        for (const auto& c : platform.ran)
            if (c == command) return true;
        return false;
    }

    // These come before sheet in the class because it is given their addresses: members are
    // destroyed in reverse order, so the sheet goes while they still exist.
    FakeDriverPlatform platform;
    FakeWizardHost host;
    RecordingView view;
    CPrinterInfo printer;
    std::unique_ptr<CKT204PropertySheet> sheet;
    std::wstring m_temp;
};

// Looks at all records and wants group, text and class to agree in a single one. It says nothing
// of order or number; tests that care about those check host.records itself.
bool HasRecord(const FakeWizardHost& host, int group, const std::wstring& text, int detailClass) {
    for (const auto& r : host.records)
        if (r.group == group && r.text == text && r.detailClass == detailClass) return true;
    return false;
}

}  // namespace

// ---------------------------------------------------------------- answer splitting and names

TEST(DriverLogic, TheOfferIsSplitIntoIndexAlignedEntries) {
    // The n-th item of each list makes up the n-th entry. "Y" becomes 1 and "N" becomes 0 in
    // testPage, and "ENG=English" is cut at the "=" into code and name.
    std::vector<DriverEntry> entries =
        DriverEntries(L"KOR=한국어&ENG=English", L"2.10&2.05", L"EXE&ADD", L"Y&N", L"1200&1201");
    ASSERT_EQ(2u, entries.size());
    EXPECT_EQ(L"KOR", entries[0].language);
    EXPECT_EQ(L"한국어", entries[0].languageName);
    EXPECT_EQ(L"2.10", entries[0].version);
    EXPECT_EQ(L"EXE", entries[0].method);
    EXPECT_EQ(1, entries[0].testPage);
    EXPECT_EQ(L"1200", entries[0].driverNo);
    EXPECT_EQ(L"ENG", entries[1].language);
    EXPECT_EQ(L"English", entries[1].languageName);
    EXPECT_EQ(L"ADD", entries[1].method);
    EXPECT_EQ(0, entries[1].testPage);
    EXPECT_EQ(L"1201", entries[1].driverNo);
    EXPECT_TRUE(DriverEntries(L"", L"", L"", L"", L"").empty());
    // A language without "=" keeps its code; a short list leaves the rest empty.
    entries = DriverEntries(L"KOR", L"1.0&1.1", L"OS", L"", L"");
    // Just the version list has two items here, and two entries come back, so the number of
    // entries isn't taken from the languages. The second entry's method is empty: the single "OS"
    // isn't repeated for it.
    ASSERT_EQ(2u, entries.size());
    EXPECT_EQ(L"KOR", entries[0].language);
    EXPECT_EQ(L"", entries[0].languageName);
    EXPECT_EQ(L"", entries[1].method);
}

TEST(DriverLogic, FileNamesFromTheServiceArePlainNamesOrRefused) {
    struct {
        const wchar_t* in;
        const wchar_t* plain;
        const wchar_t* link;
    } cases[] = {
        {L"LP1200_KOR.exe", L"LP1200_KOR.exe", L"LP1200_KOR.exe"},
        {L"http://host/a/b/scan.exe", L"", L"scan.exe"},
        {L"..\\..\\windows\\evil.exe", L"", L""},
        {L"C:evil.exe", L"", L""},
        {L"a/../b.exe", L"", L"b.exe"},
        {L"http://host/files/..", L"", L""},
        {L"http://host/files/", L"", L""},
        {L"name.", L"", L""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(std::wstring(c.plain), PlainFileName(c.in)) << Narrow(c.in);
        EXPECT_EQ(std::wstring(c.link), LinkFileName(c.in)) << Narrow(c.in);
    }
}

TEST(DriverLogic, AnswerFieldsAndLinksFollowTheOneFileNameRule) {
    // Both functions are held to one shared table, so they can't drift apart. A name with a
    // problem must come back empty, and one without must come back unchanged, not cleaned up.
    for (const FileNameCase& c : kFileNameCases) {
        std::wstring name = c.name;
        std::wstring kept = c.problem == names::NameProblem::None ? name : std::wstring();
        EXPECT_EQ(kept, PlainFileName(name)) << Narrow(name);
        if (name.find(L'/') != std::wstring::npos) continue;  // a link keeps only the part after its last "/"
        EXPECT_EQ(kept, LinkFileName(L"http://127.0.0.1/files/" + name)) << Narrow(name);
    }
}

TEST(DriverLogic, TheAddPrinterWizardStartsByFullPath) {
    struct {
        // On the 9x systems the program lies in the Windows folder itself, on the NT family in
        // system32 below it. The path is quoted so that a folder with a space stays one argument,
        // and the full path keeps the search order from picking a program of the same name
        // elsewhere.
        int osKind;
        const wchar_t* command;
    } cases[] = {
        {OS_WIN95, L"\"C:\\WINDOWS\\RUNDLL32.EXE\" SHELL32.DLL,SHHelpShortcuts_RunDLL AddPrinter"},
        {OS_WINME, L"\"C:\\WINDOWS\\RUNDLL32.EXE\" SHELL32.DLL,SHHelpShortcuts_RunDLL AddPrinter"},
        {OS_NT4, L"\"C:\\WINDOWS\\system32\\rundll32.exe\" SHELL32.DLL,SHHelpShortcuts_RunDLL AddPrinter"},
        {OS_WINXP, L"\"C:\\WINDOWS\\system32\\rundll32.exe\" SHELL32.DLL,SHHelpShortcuts_RunDLL AddPrinter"},
        {OS_VISTA_AND_LATER, L"\"C:\\WINDOWS\\system32\\rundll32.exe\" SHELL32.DLL,SHHelpShortcuts_RunDLL AddPrinter"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.command, AddPrinterCommand(L"C:\\WINDOWS\\", c.osKind)) << c.osKind;
}

TEST(DriverLogic, RebootChoiceVariants) {
    struct {
        // The numbers are string ids that T turns into the shown texts. Variant 3 differs from 0
        // in the title alone, "later" has the same id in each case, and an unknown variant such as
        // 9 falls back to the texts of variant 0.
        int variant;
        RebootChoiceTexts texts;
    } cases[] = {
        {0, {61513, 61514, 61515, 61516}}, {1, {61447, 61448, 61515, 61450}}, {2, {61446, 61449, 61515, 61451}},
        {3, {61445, 61514, 61515, 61516}}, {9, {61513, 61514, 61515, 61516}},
    };
    for (const auto& c : cases) {
        RebootChoiceTexts t = RebootChoice(c.variant);
        EXPECT_EQ(c.texts.title, t.title) << c.variant;
        EXPECT_EQ(c.texts.now, t.now) << c.variant;
        EXPECT_EQ(c.texts.later, t.later) << c.variant;
        EXPECT_EQ(c.texts.cancel, t.cancel) << c.variant;
    }
}

// ---------------------------------------------------------------- task 2

TEST_F(DriverTask, NoNewerDriverEndsTheSearch) {
    // The call succeeds and the offer is empty, which is the only difference from an offer of a
    // new driver. The title is about the printer, and nothing is downloaded.
    platform.offer = {};
    RunUpdateDriverTask(Sheet());
    EXPECT_EQ(T(IDS_UPD_NO_NEW_VERSION_FMT, kLp1200), Title());
    EXPECT_EQ(T(IDS_UPD_STATUS_SEARCH_DONE), Status());
    EXPECT_EQ((RecordingView::Post{0x22, 0x100}), LastPost());
    EXPECT_TRUE(platform.downloads.empty());
}

TEST_F(DriverTask, AServiceFailureShowsTheHandlersText) {
    // The title comes from the host's error text and not from a resource of this task, since the
    // wording for a service code belongs to the error handler.
    platform.newDriverCode = SVC_SERVER_ERROR;
    RunUpdateDriverTask(Sheet());
    EXPECT_EQ(host.errorText, Title());
    EXPECT_EQ(T(IDS_UPD_STATUS_SEARCH_FAILED), Status());
    EXPECT_EQ((RecordingView::Post{0x22, 0x80}), LastPost());
}

TEST_F(DriverTask, TwoLanguagesOpenTheDialogAndCancelEndsTheTask) {
    // Two entries are what opens the dialog. Its lines are built from name and version by
    // position, and -1 stands for the dialog having been cancelled, which ends the task before any
    // download.
    platform.offer = {L"KOR=한국어&ENG=English", L"2.10&2.05", L"EXE&EXE", L"1200&1201", L"Y&Y"};
    platform.chosenLanguage = -1;
    RunUpdateDriverTask(Sheet());
    ASSERT_EQ(1u, platform.choices.size());
    EXPECT_EQ(kLp1200, platform.choices[0].driver);
    EXPECT_EQ(PRINTER_KIND_INSTALLED, platform.choices[0].mode);
    EXPECT_EQ((std::vector<std::wstring>{T(IDS_LANG_ENTRY_FMT, L"한국어", L"2.10"),
                                         T(IDS_LANG_ENTRY_FMT, L"English", L"2.05")}),
              platform.choices[0].entries);
    EXPECT_EQ(T(IDS_UPD_INSTALL_CANCELLED_FMT, kLp1200), Title());
    EXPECT_EQ(T(IDS_UPD_STATUS_DOWNLOAD_CANCELLED), Status());
    EXPECT_EQ((RecordingView::Post{0x22, 0x400}), LastPost());
    EXPECT_TRUE(platform.downloads.empty());
}

TEST_F(DriverTask, TheChosenLanguageIsDownloaded) {
    platform.offer = {L"KOR=한국어&ENG=English", L"2.10&2.05", L"EXE&EXE", L"1200&1201", L"Y&Y"};
    // The dialog's result is an index from 0, so 1 picks "ENG" with version 2.05. That pair has to
    // go on together into the download request and the stored job; taking one of them from entry 0
    // would fetch the wrong setup.
    platform.chosenLanguage = 1;
    PlantUninstaller(kDriverKeyName, kUninstaller);
    platform.onRun = [](const std::wstring&) {
        RemoveUninstaller(kDriverKeyName);
        return true;
    };
    RunUpdateDriverTask(Sheet());
    // The request at index 0 was IsNewDriver. No scan question lies between the two for this
    // printer class.
    EXPECT_EQ(L"GetNewDriverURL Varnelo LP-1200 Series ENG 2.05", platform.requests.at(1));
    EXPECT_EQ(L"ENG", State(L"InstallLanguageCode"));
    EXPECT_EQ(L"2.05", State(L"InstallDriverVersion"));
}

TEST_F(DriverTask, TheOsMethodNeverDownloads) {
    // The method decides before any question or download: the task only tells the user what to do,
    // and it still leaves a record and a local line, so the log shows how the update ended.
    platform.offer = {L"KOR=한국어", L"2.10", L"OS", L"1200", L"N"};
    RunUpdateDriverTask(Sheet());
    EXPECT_TRUE(platform.downloads.empty());
    EXPECT_TRUE(view.messages.empty()) << "no question for a driver that ships with Windows";
    EXPECT_EQ(T(IDS_UPD_OS_DRIVER_TITLE_FMT, kLp1200), Title());
    EXPECT_EQ(T(IDS_UPD_STATUS_OS_DRIVER), Status());
    EXPECT_EQ(T(IDS_UPD_OS_DRIVER_GUIDE), Guide());
    EXPECT_TRUE(HasRecord(host, 1, T(IDS_LOG_OS_DRIVER), 2));
    ASSERT_EQ(1u, host.localLines.size());
    EXPECT_EQ(T(IDS_LOCAL_DRIVER_UPDATE_FMT, kLp1200, T(IDS_LOG_OS_DRIVER)), host.localLines[0]);
    EXPECT_EQ((RecordingView::Post{0x22, 0x1102}), LastPost());
}

TEST_F(DriverTask, TheQuestionDependsOnTheKindAndNoEndsTheTask) {
    // The kind picks the wording. A device without a driver is asked about a first installation, a
    // bare driver about a reinstallation, and only an installed printer is told the new version
    // and language. All of them end the same way on "no".
    struct {
        int kind;
        std::wstring question;
    } cases[] = {
        {PRINTER_KIND_PORT_DEVICE, T(IDS_UPD_NOT_INSTALLED_ASK_FMT, kLp1200)},
        {PRINTER_KIND_DRIVER, T(IDS_UPD_REINSTALL_ASK)},
        {PRINTER_KIND_INSTALLED, base::Format(T(IDS_UPD_NEW_VERSION_ASK_FMT).c_str(), kLp1200, L"2.10", L"한국어")},
    };
    for (const auto& c : cases) {
        view.Clear();
        view.messages.clear();
        view.answers = {IDNO};
        platform.offer = OneExe(L"Y");
        printer.m_nKind = c.kind;
        RunUpdateDriverTask(Sheet());
        ASSERT_EQ(1u, view.messages.size()) << c.kind;
        EXPECT_EQ(c.question, view.messages[0].text) << c.kind;
        EXPECT_EQ(static_cast<UINT>(MB_YESNO | MB_ICONQUESTION), view.messages[0].type);
        EXPECT_EQ(T(IDS_UPD_INSTALL_CANCELLED_FMT, kLp1200), Title());
        EXPECT_EQ((RecordingView::Post{0x22, 0x80}), LastPost());
        EXPECT_TRUE(platform.downloads.empty());
    }
}

// The stored job is what a later start of the wizard resumes from, so its values must match the
// file on disk: language, version and method of the chosen entry, the test page flag "N" as 0, and
// the path of the finished download.
TEST_F(DriverTask, TheJobIsWrittenAfterTheDownload) {
    view.answers = {IDYES};  // install the missing driver
    platform.offer = {L"KOR=한국어", L"2.10", L"EXE", L"1200", L"N"};
    printer.m_nKind = PRINTER_KIND_PORT_DEVICE;
    RunUpdateDriverTask(Sheet());
    ASSERT_EQ(1u, platform.downloads.size());
    EXPECT_EQ(Download(), platform.downloads[0]);
    EXPECT_EQ(kLp1200, State(L"InstallDriverName"));
    EXPECT_EQ(L"KOR", State(L"InstallLanguageCode"));
    EXPECT_EQ(L"2.10", State(L"InstallDriverVersion"));
    EXPECT_EQ(L"EXE", State(L"InstallMethod"));
    EXPECT_EQ(0u, Number(L"TestPage"));
    EXPECT_EQ(1u, Number(L"DownloadDriverOk"));
    EXPECT_EQ(Download(), State(L"DownloadDriverFile"));
    EXPECT_EQ(1u, Number(L"ExecutionCleaner"));
}

TEST_F(DriverTask, AFailedDownloadSaysWhy) {
    // A cancelled download and a broken one differ in the status text but end with the same post.
    // The job must not have been written at all, not even empty, or a later start would try to
    // resume an installation that has no file.
    struct {
        int code;
        UINT status;
    } cases[] = {{SVC_CANCELLED, IDS_UPD_STATUS_DOWNLOAD_CANCELLED},
                 {SVC_NETWORK_ERROR, IDS_UPD_STATUS_DOWNLOAD_FAILED}};
    for (const auto& c : cases) {
        view.Clear();
        platform.offer = {L"KOR=한국어", L"2.10", L"EXE", L"1200", L"N"};
        platform.downloadCode = c.code;
        printer.m_nKind = PRINTER_KIND_PORT_DEVICE;
        view.answers = {IDYES};
        RunUpdateDriverTask(Sheet());
        EXPECT_EQ(T(c.status), Status()) << c.code;
        EXPECT_EQ((RecordingView::Post{0x22, 0x80}), LastPost());
        EXPECT_EQ(L"(missing)", State(L"InstallDriverName")) << "no job without a file";
        EXPECT_TRUE(platform.started.empty());
    }
}

TEST_F(DriverTask, AKindOneDeviceNeverRunsAnUninstallerAndInstallsAtOnce) {
    view.answers = {IDYES};  // install the missing driver
    // The entry is planted although it must not be used: the task has to decide by the printer's
    // kind and not by what it finds in the registry. It therefore doesn't even ask for the
    // uninstall key, and it leaves the spooler alone.
    PlantUninstaller(kDriverKeyName, kUninstaller);
    platform.offer = OneExe(L"N");
    printer.m_nKind = PRINTER_KIND_PORT_DEVICE;
    RunUpdateDriverTask(Sheet());
    EXPECT_TRUE(std::none_of(platform.requests.begin(), platform.requests.end(),
                             [](const std::wstring& r) { return r.rfind(L"GetUninstallKey", 0) == 0; }));
    EXPECT_TRUE(platform.ran.empty());
    EXPECT_EQ(0, platform.spoolerStops);
    ASSERT_EQ(1u, platform.started.size());
    EXPECT_EQ(L"\"" + Download() + L"\"", platform.started[0]);
}

// Flag "N" means that nothing follows the setup, so the task starts it without waiting and lets
// the wizard end. The download can't be deleted at that point, because the setup has only just
// been started from it.
TEST_F(DriverTask, TestPageFlagZeroStartsTheSetupAndClosesTheWizard) {
    view.answers = {IDYES};  // install the missing driver
    platform.offer = OneExe(L"N");
    printer.m_nKind = PRINTER_KIND_PORT_DEVICE;
    CKT204PropertySheet& s = Sheet();
    RunUpdateDriverTask(s);
    ASSERT_EQ(1u, platform.started.size());
    EXPECT_EQ(SW_SHOWNORMAL, platform.startShows[0]);
    EXPECT_EQ(5u, Number(L"ProgramState"));
    EXPECT_EQ(L"", State(L"DeleteDriverName"));
    EXPECT_EQ(END_EXIT, s.m_nEndAction);
    EXPECT_EQ(T(IDS_UPD_TITLE_SETUP_STARTED), Title());
    EXPECT_EQ(T(IDS_UPD_STATUS_INSTALL_DONE), Status());
    EXPECT_EQ((RecordingView::Post{0x40, 0x1100}), LastPost());
    EXPECT_TRUE(Exists(Download())) << "the setup program still runs from it";
}

TEST_F(DriverTask, ASetupThatCannotStartDeletesTheDownload) {
    view.answers = {IDYES};  // install the missing driver
    platform.offer = OneExe(L"N");
    // The program never ran, so nothing needs the file any more and it is deleted, unlike after a
    // successful start. The wizard also stays open, which END_NOTHING shows.
    platform.startCode = 2;
    printer.m_nKind = PRINTER_KIND_PORT_DEVICE;
    CKT204PropertySheet& s = Sheet();
    RunUpdateDriverTask(s);
    EXPECT_EQ(T(IDS_RUN_PROGRAM_FAILED), LastOf(Messages()));
    EXPECT_EQ(T(IDS_UPD_STATUS_RUN_FAILED), Status());
    EXPECT_EQ((RecordingView::Post{0x22, 0x80}), LastPost());
    EXPECT_FALSE(Exists(Download()));
    EXPECT_EQ(END_NOTHING, s.m_nEndAction);
}

TEST_F(DriverTask, TestPageFlagOneWaitsReportsAndChecksThePrinter) {
    platform.offer = OneExe(L"Y");
    printer.m_nKind = PRINTER_KIND_PORT_DEVICE;
    // The hook plays a setup that works by adding the driver to the spooler's list. Without that
    // line the task would take the same run for a cancelled setup, as the test after this one
    // shows.
    platform.onRun = [this](const std::wstring&) {
        platform.installedDrivers.insert(kLp1200);
        return true;
    };
    view.answers = {IDYES, IDYES, IDYES};  // install, print a test page, it came out right
    RunUpdateDriverTask(Sheet());
    ASSERT_EQ(1u, platform.ran.size());
    EXPECT_EQ(L"\"" + Download() + L"\"", platform.ran[0]);
    EXPECT_TRUE(platform.started.empty());
    EXPECT_TRUE(HasRecord(host, 1, T(IDS_LOG_NEW_INSTALLED_FMT, L"2.10", L"KOR"), 22));
    EXPECT_EQ(base::Format(T(IDS_LOCAL_DRIVER_INSTALLED_FMT).c_str(), kLp1200, L"2.10", L"KOR"),
              LastOf(host.localLines));
    // The counter was missing before, and the first record brings it to 1.
    EXPECT_EQ(1u, Number(L"LogCount"));
    EXPECT_EQ((std::vector<std::wstring>{T(IDS_UPD_NOT_INSTALLED_ASK_FMT, kLp1200), T(IDS_DIAG_TEST_PRINT_ASK),
                                         T(IDS_DIAG_TEST_PRINTED_ASK)}),
              Messages());
    EXPECT_EQ(1, platform.prints);
    EXPECT_EQ(T(IDS_INSTALL_DONE_GUIDE_FMT, kLp1200), Guide());
    EXPECT_EQ((RecordingView::Post{0x22, 0x102}), LastPost());
    EXPECT_FALSE(Exists(Download())) << "the setup file is deleted after the installation";
}

// No hook is set, so the setup runs and returns but the driver isn't listed afterwards. The task
// must go by that, not by the fact that the program could be run, and then it reports no
// installation and deletes the file.
TEST_F(DriverTask, ASetupTheUserCancelledIsToldAndItsFileDeleted) {
    platform.offer = OneExe(L"Y");
    printer.m_nKind = PRINTER_KIND_PORT_DEVICE;
    view.answers = {IDYES};
    RunUpdateDriverTask(Sheet());
    ASSERT_EQ(1u, platform.ran.size());
    EXPECT_EQ(T(IDS_UPD_INSTALL_CANCELLED_FMT, kLp1200), Title());
    EXPECT_EQ(T(IDS_LOG_REINSTALL_DECLINED), Status());
    EXPECT_EQ((RecordingView::Post{0x22, 0x80}), LastPost());
    EXPECT_FALSE(Exists(Download()));
}

TEST_F(DriverTask, RemovingTheOldDriverOffersTheRestartChoice) {
    struct {
        // The offer's flag selects the texts of the restart choice: variant 1 when a test page is
        // to follow the installation, variant 0 when not.
        const wchar_t* testPage;
        int variant;
    } cases[] = {{L"N", 0}, {L"Y", 1}};
    for (const auto& c : cases) {
        view.Clear();
        platform.ran.clear();
        platform.deleted.clear();
        platform.spoolerStops = 0;
        PlantUninstaller(kDriverKeyName, kUninstaller);
        platform.installedDrivers = {kLp1200};
        platform.offer = OneExe(c.testPage);
        std::wstring stateDuringUninstall;
        platform.onRun = [&](const std::wstring&) {
            // Read from inside the uninstaller's run: the name of the driver and state 3 must
            // already be stored by then, giving "Varnelo LP-1200 Series/3". An uninstaller that
            // restarts the computer itself would otherwise leave nothing to resume from.
            stateDuringUninstall = State(L"DeleteDriverName") + L"/" + std::to_wstring(Number(L"ProgramState"));
            RemoveUninstaller(kDriverKeyName);
            return true;
        };
        view.answers = {IDYES};
        CKT204PropertySheet& s = Sheet();
        RunUpdateDriverTask(s);
        ASSERT_EQ(1u, platform.ran.size()) << c.variant;
        EXPECT_EQ(kUninstaller, platform.ran[0]) << "run as the registry gives it";
        EXPECT_EQ(std::wstring(kLp1200) + L"/3", stateDuringUninstall);
        EXPECT_EQ(1, platform.spoolerStops) << "NT family";
        EXPECT_EQ(std::vector<std::wstring>{kLp1200}, platform.deleted);
        EXPECT_EQ(kLp1200, State(L"DeleteDriverName"));
        EXPECT_EQ(3u, Number(L"ProgramState"));
        RebootChoiceTexts texts = RebootChoice(c.variant);
        EXPECT_EQ(T(texts.title), Title()) << c.variant;
        EXPECT_EQ(T(texts.now), view.Last(PAGE_DRIVER_UPDATE, IDC_RADIO_RESTART_NOW)) << c.variant;
        EXPECT_EQ(T(texts.cancel), view.Last(PAGE_DRIVER_UPDATE, IDC_RADIO_CANCEL_INSTALL)) << c.variant;
        EXPECT_EQ(T(IDS_UPD_STATUS_REMOVED), Status());
        EXPECT_EQ(1, s.m_pPageDriverUpdate->m_nState);
        EXPECT_TRUE(s.m_pPageDriverUpdate->ChoicesShown());
        EXPECT_TRUE(HasRecord(host, 1, T(IDS_LOG_DRIVER_REMOVED), 2));
        // The task stops at the choice and neither starts nor deletes the setup. The stored job
        // and the kept download are what the next start works with.
        EXPECT_EQ((RecordingView::Post{0x2a, 0x100}), LastPost());
        EXPECT_TRUE(Exists(Download())) << "installed after the restart";
        EXPECT_EQ(LastOf(Messages()), T(IDS_UPD_REMOVE_NOTICE));
    }
}

// On the NT family the spooler is stopped while an uninstaller runs. It runs
// again on every way out of the removal, and the removal's own driver check
// and deletion run with it running (a stopped spooler lists nothing).
TEST_F(DriverTask, TheSpoolerRunsAgainAfterEveryRemoval) {
    // Each case is one way out of a removal. In deleted stand the drivers that must have been
    // deleted; it stays empty when the uninstaller was cancelled, and for the scan driver, whose
    // removal deletes no printer driver.
    struct Case {
        const char* name;
        bool scan;             // the scan driver's removal (scan-only path)
        bool uninstaller;      // an uninstall entry is there
        bool removesItsEntry;  // the uninstaller takes its entry away
        std::vector<std::wstring> deleted;
    };
    const Case cases[] = {
        {"uninstaller", false, true, true, {kLp1200}},         {"cancelled uninstaller", false, true, false, {}},
        {"no uninstaller", false, false, false, {kLp1200}},    {"scan uninstaller", true, true, true, {}},
        {"cancelled scan uninstaller", true, true, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view.Clear();
        platform.ran.clear();
        platform.deleted.clear();
        platform.spoolerStops = 0;
        platform.spoolerRunning = true;
        RemoveUninstaller(kDriverKeyName);
        RemoveUninstaller(kScanKeyName);
        const wchar_t* key = c.scan ? kScanKeyName : kDriverKeyName;
        if (c.uninstaller) PlantUninstaller(key, c.scan ? kScanUninstaller : kUninstaller);
        platform.onRun = [&](const std::wstring&) {
            // Checked inside the hook, because after the task the spooler runs again and the stop
            // could no longer be seen.
            EXPECT_FALSE(platform.spoolerRunning) << "stopped while the uninstaller runs";
            if (c.removesItsEntry) RemoveUninstaller(key);
            return true;
        };
        if (c.scan) {
            printer.m_strDriverName = L"Varnelo LC-3400MF Series";
            printer.m_strPrinterClass = L"IC";
            platform.scanSupport = L"Y";
            // The queue is used in the order of the questions. The "no" turns down the printer
            // driver so that the scan driver's removal is the only one in this run; otherwise the
            // stop count could come from either of the two.
            view.answers = {IDNO, IDYES};  // not the printer driver, the scan driver again
        } else {
            printer.m_strDriverName = kLp1200;
            printer.m_strPrinterClass = L"LP";
            platform.scanSupport = L"N";
            view.answers = {IDYES};
        }
        platform.installedDrivers = {kLp1200};
        platform.offer = OneExe(L"N");
        RunUpdateDriverTask(Sheet());
        // Also true for the case without an uninstaller: the spooler is stopped once there too,
        // and it has to be running again before the driver is deleted directly.
        EXPECT_EQ(1, platform.spoolerStops) << "NT family";
        EXPECT_TRUE(platform.spoolerRunning) << "printing works again";
        EXPECT_EQ(c.deleted, platform.deleted);
    }
}

// A downloaded setup starts from the very file that was checked: from the
// check until the program has started nobody can change or delete it.
TEST_F(DriverTask, ACheckedSetupCannotBeReplacedBeforeItStarts) {
    struct Case {
        const char* name;
        const wchar_t* testPage;  // Y: run and wait, N: started
    };
    for (const Case& c : {Case{"run and wait", L"Y"}, Case{"started", L"N"}}) {
        SCOPED_TRACE(c.name);
        view.Clear();
        platform.ran.clear();
        platform.started.clear();
        platform.installedDrivers.clear();
        printer.m_nKind = PRINTER_KIND_PORT_DEVICE;
        platform.offer = OneExe(c.testPage);
        // Both start as true, so the test fails too if the hook is never reached. Only a refused
        // attempt inside it can turn them to false.
        bool replaced = true, deleted = true;
        auto tryToSwap = [&](const std::wstring& line) {
            // The command line is the quoted path and nothing else, so dropping the first and the
            // last character leaves the path. It would no longer fit if arguments were added to
            // the line.
            std::wstring path = line.substr(1, line.size() - 2);  // the quoted path
            HANDLE writer =
                CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
            replaced = writer != INVALID_HANDLE_VALUE;
            if (replaced) CloseHandle(writer);
            deleted = DeleteFileW(path.c_str()) != FALSE;
            // Makes the waited-for setup count as installed. The run then goes through the test
            // page questions to its normal end, where the file is deleted.
            platform.installedDrivers.insert(kLp1200);
        };
        platform.onRun = [&](const std::wstring& line) {
            tryToSwap(line);
            return true;
        };
        platform.onStart = tryToSwap;
        // Enough answers for the longer way: install, print, page came out right. The started
        // variant uses the first one, and the rest is replaced in the next round.
        view.answers = {IDYES, IDYES, IDYES};
        RunUpdateDriverTask(Sheet());
        EXPECT_EQ(1u, platform.ran.size() + platform.started.size());
        EXPECT_FALSE(replaced) << "opened for writing while it was starting";
        EXPECT_FALSE(deleted) << "deleted while it was starting";
        if (*c.testPage == L'Y') {
            EXPECT_FALSE(Exists(Download())) << "and deleted once the setup is done with it";
        }
        // The started variant leaves its setup on disk. Removing it here keeps the cases
        // independent of each other.
        DeleteFileW(Download().c_str());
    }
}

// The uninstaller runs to its end, but its registry entry is still there, and that is what the
// task judges by. Deleting the driver anyway would take away a driver that the user chose to keep,
// so deleted stays empty and the download goes.
TEST_F(DriverTask, AnUninstallerWhoseKeyStaysCountsAsCancelled) {
    PlantUninstaller(kDriverKeyName, kUninstaller);
    platform.installedDrivers = {kLp1200};
    platform.offer = OneExe(L"N");
    view.answers = {IDYES};
    CKT204PropertySheet& s = Sheet();
    RunUpdateDriverTask(s);
    ASSERT_EQ(1u, platform.ran.size());
    EXPECT_EQ(T(IDS_UPD_REMOVE_CANCELLED_FMT, kLp1200), Title());
    EXPECT_EQ(T(IDS_UPD_STATUS_REMOVE_FAILED), Status());
    EXPECT_TRUE(platform.deleted.empty());
    EXPECT_FALSE(s.m_pPageDriverUpdate->ChoicesShown());
    EXPECT_EQ((RecordingView::Post{0x22, 0x80}), LastPost());
    EXPECT_FALSE(Exists(Download()));
}

TEST_F(DriverTask, TheServicesUninstallProgramRunsFromTheWindowsFolder) {
    // With no key to look up, the service's program name is used instead. It is joined to the
    // Windows folder and quoted, so the service can name a program but not a place.
    platform.uninstallKey = L"";
    platform.uninstallProgram = L"LPUNINST.EXE";
    platform.installedDrivers = {kLp1200};
    platform.offer = OneExe(L"N");
    view.answers = {IDYES};
    RunUpdateDriverTask(Sheet());
    EXPECT_EQ(std::vector<std::wstring>{L"\"C:\\windows\\LPUNINST.EXE\""}, platform.ran);
    EXPECT_EQ((RecordingView::Post{0x2a, 0x100}), LastPost());
    // A name that leaves the Windows folder is not run.
    view.Clear();
    platform.ran.clear();
    // The name is refused because of its path, but the removal isn't given up: it ends with the
    // same restart choice as before, just without running a program.
    platform.uninstallProgram = L"..\\Temp\\evil.exe";
    view.answers = {IDYES};
    RunUpdateDriverTask(Sheet());
    EXPECT_EQ((RecordingView::Post{0x2a, 0x100}), LastPost());
    EXPECT_TRUE(platform.ran.empty());
}

// Here the download is an archive that the user installs by hand, so the update task starts
// nothing. It hands over to the install page through the sheet: the file's path, the page's first
// step, and failure guide 7, which Next opens if the installation leads nowhere.
TEST_F(DriverTask, TheAddMethodPreparesTheManualInstallation) {
    view.answers = {IDYES};  // install the missing driver
    platform.offer = {L"KOR=한국어", L"2.10", L"ADD", L"1200", L"N"};
    printer.m_nKind = PRINTER_KIND_PORT_DEVICE;
    CKT204PropertySheet& s = Sheet();
    RunUpdateDriverTask(s);
    EXPECT_EQ(7, s.m_nFailureGuide);
    EXPECT_EQ(MANUAL_UNPACK, s.m_pPageDriverInstall->m_nState);
    EXPECT_EQ(Download(), s.m_strDownloadFile);
    EXPECT_EQ(5u, Number(L"ProgramState"));
    EXPECT_EQ(T(IDS_UPD_ADD_GUIDE), Guide());
    EXPECT_TRUE(HasRecord(host, 1, T(IDS_LOG_ADD_DRIVER), 2));
    EXPECT_EQ(T(IDS_LOCAL_DRIVER_UPDATE_FMT, kLp1200, T(IDS_LOG_ADD_DRIVER_PREPARED)), LastOf(host.localLines));
    EXPECT_EQ((RecordingView::Post{1, 0x1202}), LastPost());
    EXPECT_TRUE(platform.started.empty());
}

// The scan question of multifunction printers.
struct ScanCase {
    const char* name;
    DriverOfferTexts offer;
    std::wstring support;
    // Plants the scan driver's uninstall entry before the task. The question then is about a
    // reinstallation, and a "yes" would bring a removal first.
    bool scanInstalled;
    std::deque<int> answers;
    RecordingView::Post post;
    // Here too 0xFFFFFFFF means that the value was never written. That keeps "the job was never
    // started", as when both drivers are declined, apart from a state that was set back to 0.
    DWORD programState;     // after the task
    DWORD isUninstallScan;  // after the task (0xFFFFFFFF: not written)
    bool scanDownloaded;
    bool printerDownloaded;
};
// Found by googletest through the parameter's type. A failure then names the case instead of
// printing the bytes of the struct.
void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }

class ScanQuestion : public DriverTask, public testing::WithParamInterface<ScanCase> {};

std::wstring Lc() { return L"Varnelo LC-3400MF Series"; }

TEST_P(ScanQuestion, Branches) {
    const ScanCase& c = GetParam();
    printer.m_strDriverName = Lc();
    printer.m_strPrinterName = Lc();
    printer.m_strPrinterClass = L"LC";
    printer.m_nKind = PRINTER_KIND_PORT_DEVICE;
    platform.offer = c.offer;
    platform.scanSupport = c.support;
    if (c.scanInstalled) PlantUninstaller(kScanKeyName, kScanUninstaller);
    // The scan setup leaves its uninstall entry behind.
    platform.onRun = [](const std::wstring&) {
        // Every offer in the table has the test page flag "N", so a printer setup is started and
        // does not come through here. What is waited for is the scan setup, and its entry is the
        // proof that it installed something.
        PlantUninstaller(kScanKeyName, kScanUninstaller);
        return true;
    };
    view.answers = c.answers;
    RunUpdateDriverTask(Sheet());
    EXPECT_EQ(c.post, LastPost());
    EXPECT_EQ(c.programState, Number(L"ProgramState"));
    // The value's name is spelled this way in the registry. Put right here alone, it would read a
    // value that doesn't exist and every case that expects 0 would fail.
    EXPECT_EQ(c.isUninstallScan, Number(L"IsUnistallScan"));
    bool scanDownloaded = false, printerDownloaded = false;
    for (const auto& d : platform.downloads) {
        if (d == m_temp + L"LC3400_SCAN.exe") scanDownloaded = true;
        if (d == Download()) printerDownloaded = true;
    }
    EXPECT_EQ(c.scanDownloaded, scanDownloaded);
    EXPECT_EQ(c.printerDownloaded, printerDownloaded);
}

// With one language the printer driver has its own question, so those cases answer it first and
// the scan question second. With two languages the dialog takes the place of that question: the
// fake's default index 0 picks "KOR", and the one queued answer belongs to the scan driver. State
// 5 therefore appears where the printer setup was started, and 0 where the scan driver went alone.
INSTANTIATE_TEST_SUITE_P(
    DriverTask, ScanQuestion,
    testing::Values(
        // One entry, the printer driver declined, the scan driver wanted: the scan driver alone.
        ScanCase{"PrinterNoScanYes", OneExe(L"N"), L"Y", false, {IDNO, IDYES}, {0x40, 0x1100}, 0, 0, true, false},
        // Both declined: the scan keys are cleared and the state stays.
        ScanCase{
            "PrinterNoScanNo", OneExe(L"N"), L"Y", false, {IDNO, IDNO}, {0x22, 0x1400}, 0xFFFFFFFF, 0, false, false},
        // No scan driver to offer: the declined printer driver ends the task.
        ScanCase{"PrinterNoNoScanOffered",
                 OneExe(L"N"),
                 L"N",
                 false,
                 {IDNO},
                 {0x22, 0x80},
                 0xFFFFFFFF,
                 0xFFFFFFFF,
                 false,
                 false},
        // An installed scan driver, its reinstallation declined too: keys cleared.
        ScanCase{"PrinterNoScanInstalledNo",
                 OneExe(L"N"),
                 L"Y",
                 true,
                 {IDNO, IDNO},
                 {0x22, 0x1400},
                 0xFFFFFFFF,
                 0,
                 false,
                 false},
        // Several languages: the scan question follows the choice; yes installs both.
        ScanCase{"LanguageChosenScanYes",
                 {L"KOR=한국어&ENG=English", L"2.10&2.05", L"EXE&EXE", L"1200&1201", L"N&N"},
                 L"Y",
                 false,
                 {IDYES},
                 {0x40, 0x1100},
                 5,
                 0,
                 true,
                 true},
        // Several languages, scan declined: the printer driver goes on alone.
        ScanCase{"LanguageChosenScanNo",
                 {L"KOR=한국어&ENG=English", L"2.10&2.05", L"EXE&EXE", L"1200&1201", L"N&N"},
                 L"Y",
                 false,
                 {IDNO},
                 {0x40, 0x1100},
                 5,
                 0,
                 false,
                 true}));

TEST_F(DriverTask, TheScanOnlyPathInstallsTheScanDriverAndClearsItsKeys) {
    printer.m_strDriverName = Lc();
    // Another printer class that leads to the scan question, beside "LC" and "IC" in the tests
    // around this one. With "LP" and a service that answers "N" the question isn't asked.
    printer.m_strPrinterClass = L"C-LMFP";
    platform.offer = OneExe(L"N");
    platform.scanSupport = L"Y";
    platform.onRun = [](const std::wstring&) {
        PlantUninstaller(kScanKeyName, kScanUninstaller);
        return true;
    };
    view.answers = {IDNO, IDYES};
    RunUpdateDriverTask(Sheet());
    ASSERT_EQ(1u, platform.ran.size());
    EXPECT_EQ(L"\"" + m_temp + L"LC3400_SCAN.exe\"", platform.ran[0]);
    EXPECT_EQ(Lc(), State(L"InstallDriverName"));
    // The value must be empty and not missing: it was written for this job and cleared when the
    // setup had finished. Left as it was, it would name a file that has just been deleted.
    EXPECT_EQ(L"", State(L"ScanInstallDriverFileName")) << "cleared after the installation";
    EXPECT_EQ(0u, Number(L"IsInstallScan"));
    EXPECT_TRUE(HasRecord(host, 1, T(IDS_LOG_SCAN_INSTALLED), 3));
    EXPECT_FALSE(Exists(m_temp + L"LC3400_SCAN.exe"));
}

TEST_F(DriverTask, AnInstalledScanDriverIsRemovedFirstWithTheScanRestartChoice) {
    printer.m_strDriverName = Lc();
    printer.m_strPrinterClass = L"IC";
    platform.offer = OneExe(L"N");
    platform.scanSupport = L"Y";
    PlantUninstaller(kScanKeyName, kScanUninstaller);
    platform.onRun = [](const std::wstring&) {
        RemoveUninstaller(kScanKeyName);
        return true;
    };
    DWORD stateDuringDownload = 0;
    // Takes the state at the moment the download starts. State 7 tells the next start to install
    // the scan driver, so it may be stored only when the setup's path is stored as well; a break
    // during the download would otherwise leave a job without a file.
    platform.onDownload = [&](const std::wstring&) { stateDuringDownload = Number(L"ProgramState"); };
    view.answers = {IDNO, IDYES};
    CKT204PropertySheet& s = Sheet();
    RunUpdateDriverTask(s);
    EXPECT_NE(7u, stateDuringDownload) << "the scan reinstallation is pending only once its values are stored";
    EXPECT_EQ(m_temp + L"LC3400_SCAN.exe", State(L"ScanInstallDriverFileName"));
    EXPECT_EQ(std::vector<std::wstring>{kScanUninstaller}, platform.ran);
    EXPECT_EQ(1, host.scanRemoved);
    EXPECT_TRUE(HasRecord(host, 1, T(IDS_LOG_SCAN_REMOVED), 3));
    // Variant 2 is the restart choice for the scan driver alone. Only its uninstaller has run; the
    // new scan setup waits on disk for state 7 to be picked up.
    EXPECT_EQ(T(RebootChoice(2).title), Title());
    EXPECT_TRUE(s.m_pPageDriverUpdate->ChoicesShown());
    EXPECT_EQ(7u, Number(L"ProgramState"));
    EXPECT_EQ((RecordingView::Post{0x2a, 0x100}), LastPost());
}

// An old scan driver that is still there after its uninstaller (cancelled),
// or whose uninstaller cannot be started, is not removed: no restart choice,
// no removal reported, and the scan setup downloaded for it is deleted.
TEST_F(DriverTask, AScanDriverNotRemovedEndsTheScanOnlyPathWithoutARestart) {
    // Two ways of not getting rid of the old scan driver: the uninstaller runs and its entry
    // stays, or it can't be run at all. They differ in message and status but must leave the same
    // result.
    struct {
        const char* name;
        bool starts;
        UINT message, status;
    } cases[] = {{"cancelled", true, IDS_UPD_SCAN_REMOVE_CANCELLED, IDS_UPD_STATUS_SCAN_CANCELLED},
                 {"cannot start", false, IDS_RUN_PROGRAM_FAILED, IDS_UPD_STATUS_RUN_FAILED}};
    printer.m_strDriverName = Lc();
    printer.m_strPrinterClass = L"IC";
    platform.offer = OneExe(L"N");
    platform.scanSupport = L"Y";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view.Clear();
        host.records.clear();
        host.scanRemoved = 0;
        platform.ran.clear();
        PlantUninstaller(kScanKeyName, kScanUninstaller);
        platform.onRun = [&](const std::wstring&) { return c.starts; };  // its entry stays
        view.answers = {IDNO, IDYES};  // not the printer driver, the scan driver again
        CKT204PropertySheet& s = Sheet();
        RunUpdateDriverTask(s);
        EXPECT_EQ(std::vector<std::wstring>{kScanUninstaller}, platform.ran);
        EXPECT_EQ(0, host.scanRemoved);
        EXPECT_FALSE(HasRecord(host, 1, T(IDS_LOG_SCAN_REMOVED), 3));
        EXPECT_FALSE(s.m_pPageDriverUpdate->ChoicesShown());
        EXPECT_EQ(T(c.message), LastOf(Messages()));
        EXPECT_EQ(T(c.status), Status());
        EXPECT_EQ((RecordingView::Post{0x22, 0x1080}), LastPost());
        // The path had been stored before the removal was tried and has to be emptied with the
        // job. The file it named is deleted too, so a value left behind would point to nothing.
        EXPECT_EQ(L"", State(L"ScanInstallDriverFileName"));
        EXPECT_FALSE(Exists(m_temp + L"LC3400_SCAN.exe")) << "the download is deleted with the cancelled job";
    }
}

// A printer driver replaced together with the scan driver: a scan driver that
// is dropped on the way, or a replacement that ends because the old printer
// driver stays, leaves no scan setup in the download folder.
TEST_F(DriverTask, ADroppedScanDriverLeavesNoDownloadWhenThePrinterDriverIsReplaced) {
    // In the first case the old printer driver stays, so the whole replacement ends and both
    // downloads go. In the second only the scan driver stays: it is dropped, the printer driver is
    // removed as planned, and its setup is kept for the time after the restart.
    struct {
        const char* name;
        bool scanInstalled;     // its uninstaller runs first and leaves its entry
        bool printerRemovable;  // the printer uninstaller removes its entry
        RecordingView::Post post;
        bool printerDownloadKept;
    } cases[] = {{"printer driver stays", false, false, {0x22, 0x80}, false},
                 {"scan driver stays", true, true, {0x2a, 0x100}, true}};
    printer.m_strDriverName = Lc();
    printer.m_strPrinterName = Lc();
    printer.m_strPrinterClass = L"LC";
    platform.offer = {L"KOR=한국어&ENG=English", L"2.10&2.05", L"EXE&EXE", L"1200&1201", L"N&N"};
    platform.scanSupport = L"Y";
    platform.uninstallKey = kDriverKeyName;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view.Clear();
        platform.ran.clear();
        RemoveUninstaller(kScanKeyName);
        if (c.scanInstalled) PlantUninstaller(kScanKeyName, kScanUninstaller);
        PlantUninstaller(kDriverKeyName, kUninstaller);
        platform.onRun = [&](const std::wstring& command) {
            // Reacts to the command and not to the order of the calls, because in the second case
            // the scan uninstaller runs before this one and must leave its entry in place.
            if (command == kUninstaller && c.printerRemovable) RemoveUninstaller(kDriverKeyName);
            return true;
        };
        view.answers = {IDYES};  // the scan driver too
        RunUpdateDriverTask(Sheet());
        // The printer uninstaller must be the last program run, which shows that the scan driver's
        // failed removal didn't stop the printer part.
        ASSERT_EQ(std::wstring(kUninstaller), LastOf(platform.ran));
        EXPECT_EQ(c.post, LastPost());
        EXPECT_EQ(c.printerDownloadKept, Exists(Download()));
        EXPECT_FALSE(Exists(m_temp + L"LC3400_SCAN.exe"));
    }
}

// ---------------------------------------------------------------- signatures

TEST_F(DriverTask, AnUntrustedDownloadIsRefusedDeletedAndNotStarted) {
    std::wstring fixtures = BinFolder() + L"update_fixtures\\";
    char publisher[64] = {};
    HANDLE file = CreateFileW((fixtures + L"publisher.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file) << "the update fixtures are built with the tests";
    DWORD read = 0;
    // Reads exactly 40 characters, without any line end that may follow them in the file. They are
    // stored as the wanted publisher before the first case, since the real check is used in all of
    // them.
    ReadFile(file, publisher, 40, &read, nullptr);
    CloseHandle(file);
    ASSERT_EQ(40u, read);
    ASSERT_TRUE(CRegistryStore().WriteString(L"UpdatePublisher", std::wstring(publisher, publisher + 40)));

    // Apart from the file without a signature there is one signed by someone else and one changed
    // after signing, so a signature alone is not enough. Both ways of running a setup are covered,
    // and the trusted file shows that the check doesn't simply refuse everything.
    struct {
        const wchar_t* fixture;
        UINT testPage;  // 1 run and wait, 0 started
        bool trusted;
    } cases[] = {
        {L"unsigned.exe", 1, false}, {L"stranger.exe", 1, false}, {L"altered.exe", 0, false},
        {L"stranger.exe", 0, false}, {L"signed.exe", 1, true},    {L"signed.exe", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.fixture) + (c.testPage ? " waited for" : " started"));
        view.Clear();
        view.messages.clear();
        host.localLines.clear();
        platform.ran.clear();
        platform.started.clear();
        platform.downloadSource = fixtures + c.fixture;
        platform.offer = OneExe(c.testPage ? L"Y" : L"N");
        printer.m_nKind = PRINTER_KIND_PORT_DEVICE;
        view.answers = {IDYES};
        CKT204PropertySheet& s = Sheet();
        // The real platform is built for the current sheet and lends the fake its signature check
        // alone. Running programs stays with the fake, so not even the trusted fixture is really
        // executed.
        std::unique_ptr<IDriverPlatform> real = MakeDriverPlatform(s);
        platform.realCheck = real.get();
        RunUpdateDriverTask(s);
        // Taken back before real is destroyed at the end of this round. The fake outlives it and
        // would otherwise keep a pointer to a deleted object.
        platform.realCheck = nullptr;
        size_t programs = platform.ran.size() + platform.started.size();
        if (c.trusted) {
            EXPECT_EQ(1u, programs);
            continue;
        }
        EXPECT_EQ(0u, programs) << "an untrusted program never runs";
        EXPECT_FALSE(Exists(Download())) << "the refused download is deleted";
        std::wstring refusal = T(IDS_DOWNLOAD_NOT_TRUSTED_FMT, platform.fileName);
        EXPECT_EQ(refusal, LastOf(Messages()));
        EXPECT_EQ(T(IDS_LOCAL_DRIVER_UPDATE_FMT, kLp1200, refusal), LastOf(host.localLines));
        EXPECT_EQ((RecordingView::Post{0x22, 0x80}), LastPost());
        EXPECT_EQ(END_NOTHING, s.m_nEndAction);
        // Just the variant that waits shows the cancelled title; the one that is started isn't
        // checked for a title here.
        if (c.testPage) {
            EXPECT_EQ(T(IDS_UPD_INSTALL_CANCELLED_FMT, kLp1200), Title());
        }
    }
}

// ---------------------------------------------------------------- task 4

TEST_F(DriverTask, AFinalCheckOnlyPrintsTheTestPage) {
    CKT204PropertySheet& s = Sheet(WIZARD_RESUME_DRIVER_INSTALL);
    s.m_bFinalCheckOnly = 1;
    // The spooler is found stopped after the restart, and a test page can't be printed without it,
    // so the task has to start it once. The empty lists prove that this way asks the service
    // nothing and runs no setup.
    platform.spoolerRunning = false;
    view.answers = {IDYES, IDYES};
    RunResumeDriverInstallTask(s);
    EXPECT_EQ(1, platform.spoolerStarts);
    EXPECT_TRUE(platform.requests.empty());
    EXPECT_TRUE(platform.ran.empty());
    EXPECT_EQ(1, platform.prints);
    EXPECT_EQ(T(IDS_INSTALL_DONE_TITLE), Title(PAGE_REINSTALL));
    EXPECT_EQ(T(IDS_INSTALL_DONE_GUIDE_FMT, kLp1200), Guide(PAGE_REINSTALL));
    EXPECT_EQ((RecordingView::Post{0x22, 0x102}), LastPost());
}

// A file of the download folder, really on disk.
std::wstring PlantFile(const std::wstring& path) {
    // Returns the path, so a call can stand where the path is needed. A failed creation is
    // reported but doesn't end the test, because the function has to return a value.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    EXPECT_NE(INVALID_HANDLE_VALUE, file) << Narrow(path);
    if (file != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(file, "MZ", 2, &written, nullptr);
        CloseHandle(file);
    }
    return path;
}

// The check after an installation, by its outcome: each failure leaves the
// texts, the failure guide that Next opens, the local line and the buttons;
// a wanted reinstallation goes to the driver-update page with kind 2.
TEST_F(DriverTask, TheCheckAfterAnInstallationByOutcome) {
    // Marks a text that the case doesn't settle. As a title it means that the title from the start
    // of the check is still the last one; as a guide it means that the guide isn't compared.
    const std::wstring none = L"(none)";
    struct {
        const char* name;
        int makeDefault;
        bool printWorks;
        int jobsResult;
        // The questions come in this order: print a page, did it come out right, reinstall. Yes,
        // no, yes thus prints, calls the page wrong and wants the driver again. When the printing
        // itself fails, the middle question is left out, so there the second answer is already
        // about the reinstallation.
        std::deque<int> answers;
        std::wstring title, guide;
        int failureGuide;
        UINT localLine;  // 61276 with this text; 0: none
        RecordingView::Post post;
        bool reinstall;
    } cases[] = {
        {"declined",
         1,
         true,
         JOBS_DELETED,
         {IDNO},
         T(IDS_DIAG_TEST_CANCELLED_TITLE),
         L"\n" + T(IDS_TEST_PAGE_CANCELLED),
         0,
         0,
         {0x2a, 0x1402},
         false},
        {"no default printer",
         0,
         true,
         JOBS_DELETED,
         {IDYES},
         T(IDS_DIAG_DEFAULT_FAILED),
         T(IDS_DIAG_DEFAULT_FAILED_GUIDE),
         3,
         0,
         {9, 0x1082},
         false},
        {"not printed",
         1,
         false,
         JOBS_DELETED,
         {IDYES, IDNO},
         T(IDS_DIAG_PRINT_INIT_FAILED),
         T(IDS_DIAG_TEST_FAILED_GUIDE),
         6,
         IDS_LOG_TEST_PRINT_FAILED,
         {1, 0x10a2},
         false},
        {"not printed, reinstalled",
         1,
         false,
         JOBS_DELETED,
         {IDYES, IDYES},
         T(IDS_DIAG_PRINT_INIT_FAILED),
         none,
         0,
         IDS_LOG_REINSTALL_ACCEPTED,
         {0, 0},
         true},
        {"wrong page, jobs stay",
         1,
         true,
         JOBS_FAILED,
         {IDYES, IDNO},
         none,
         T(IDS_DIAG_JOBS_FAILED_GUIDE),
         4,
         0,
         {9, 0x10a2},
         false},
        {"wrong page",
         1,
         true,
         JOBS_DELETED,
         {IDYES, IDNO, IDNO},
         T(IDS_DIAG_TEST_WRONG_TITLE),
         T(IDS_DIAG_TEST_WRONG_GUIDE),
         6,
         IDS_LOG_TEST_PRINT_FAILED,
         {9, 0x10a2},
         false},
        {"wrong page, reinstalled",
         1,
         true,
         JOBS_DELETED,
         {IDYES, IDNO, IDYES},
         none,
         L"",
         0,
         IDS_LOG_REINSTALL_ACCEPTED,
         {0, 0},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view.Clear();
        host.localLines.clear();
        platform.makeDefault = c.makeDefault;
        platform.printWorks = c.printWorks;
        platform.jobsResult = c.jobsResult;
        view.answers = c.answers;
        CKT204PropertySheet& s = Sheet(WIZARD_RESUME_DRIVER_INSTALL);
        s.m_bFinalCheckOnly = 1;
        RunResumeDriverInstallTask(s);
        // Each answer that is asked for leaves the queue. One that is left over means that a
        // question was skipped, even if the final texts happen to be right.
        EXPECT_TRUE(view.answers.empty()) << "every question asked";
        // The final-check texts come first; a failure replaces them.
        std::vector<std::wstring> titles = view.All(PAGE_REINSTALL, IDC_PAGE_TITLE);
        EXPECT_EQ(c.title == none ? T(IDS_INSTALL_DONE_TITLE) : c.title, LastOf(titles));
        if (c.guide != none) {
            EXPECT_EQ(c.guide, Guide(PAGE_REINSTALL));
        }
        EXPECT_EQ(c.failureGuide, s.m_nFailureGuide);
        EXPECT_EQ(c.localLine ? T(IDS_LOCAL_DIAG_FAILED_FMT, kLp1200, T(c.localLine)) : L"(none)",
                  LastOf(host.localLines));
        EXPECT_EQ(c.post, LastPost());
        if (c.reinstall) {
            // The wizard moves to the update page and the printer is recast as a bare driver with
            // version "0.00". The update task then asks about a reinstallation and doesn't compare
            // with the 1.00 that the printer came with.
            EXPECT_EQ(std::vector<int>{PAGE_DRIVER_UPDATE}, view.pages);
            EXPECT_EQ(PRINTER_KIND_DRIVER, s.m_printer.m_nKind);
            EXPECT_EQ(L"0.00", s.m_printer.m_strVersion);
        } else {
            EXPECT_TRUE(view.pages.empty());
            EXPECT_EQ(PRINTER_KIND_INSTALLED, s.m_printer.m_nKind);
        }
    }
}

TEST_F(DriverTask, AResumedInstallationUsesItsDownloadOrFetchesItAgain) {
    // The file is used only if it exists and its download was noted as finished. In the third case
    // a file is there but the mark is 0, so it may be incomplete and has to be fetched again.
    struct {
        const char* name;
        bool fileThere;
        int downloadOk;
        bool downloadsAgain;
    } cases[] = {
        {"FileThere", true, 1, false},
        {"FileMissing", false, 1, true},
        {"DownloadNotDone", true, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view.Clear();
        platform.downloads.clear();
        platform.started.clear();
        platform.requests.clear();
        std::wstring pending = m_temp + L"pending.exe";
        // Removes what the case before planted; without this the "FileMissing" case would find the
        // file.
        DeleteFileW(pending.c_str());
        if (c.fileThere) PlantFile(pending);
        CKT204PropertySheet& s = Sheet(WIZARD_RESUME_DRIVER_INSTALL);
        s.m_strDownloadFile = pending;
        s.m_bDownloadOk = c.downloadOk;
        s.m_strInstallMethod = L"EXE";
        s.m_bTestPageAfterInstall = 0;
        RunResumeDriverInstallTask(s);
        std::wstring used = c.downloadsAgain ? Download() : pending;
        if (c.downloadsAgain) {
            ASSERT_EQ(1u, platform.downloads.size());
            // It is the first request, so the resumed job doesn't look for a newer driver. It asks
            // for the language and version it was started with, here "KOR" and 1.00.
            EXPECT_EQ(L"GetNewDriverURL Varnelo LP-1200 Series KOR 1.00", platform.requests.at(0));
        } else {
            EXPECT_TRUE(platform.downloads.empty());
        }
        EXPECT_EQ(std::vector<std::wstring>{L"\"" + used + L"\""}, platform.started);
        // The old driver's name is cleared, while the state is still 3 when the setup has been
        // started.
        EXPECT_EQ(L"", State(L"DeleteDriverName"));
        EXPECT_EQ(3u, Number(L"ProgramState"));
        EXPECT_EQ(END_EXIT, s.m_nEndAction);
        EXPECT_EQ((RecordingView::Post{0x40, 0x100}), LastPost());
    }
}

TEST_F(DriverTask, AResumeWhoseDownloadFailsEndsWithoutBack) {
    // The pending file doesn't exist although it is marked as downloaded, so the task tries again,
    // and this attempt is cancelled. The printer job can't go on after that, and the scan setup
    // that was waiting for it is deleted as well.
    platform.downloadCode = SVC_CANCELLED;
    // The scan setup that was to run with it goes with the job.
    std::wstring scanFile = PlantFile(m_temp + L"LC3400_SCAN.exe");
    CRegistryStore().WriteString(L"ScanInstallDriverFileName", scanFile);
    CRegistryStore().WriteNumber(L"IsInstallScan", 1);
    CKT204PropertySheet& s = Sheet(WIZARD_RESUME_DRIVER_INSTALL);
    s.m_strDownloadFile = m_temp + L"gone.exe";
    s.m_bDownloadOk = 1;
    s.m_strInstallMethod = L"EXE";
    RunResumeDriverInstallTask(s);
    EXPECT_EQ(T(IDS_UPD_STATUS_DOWNLOAD_CANCELLED), Status(PAGE_REINSTALL));
    EXPECT_EQ((RecordingView::Post{0x26, 0x80}), LastPost());
    EXPECT_TRUE(platform.started.empty());
    EXPECT_FALSE(Exists(scanFile));
}

TEST_F(DriverTask, AResumeWithATestPageWaitsReportsTheUpdateAndChecks) {
    // A resumed installation is reported as an update, with another text and class than the first
    // installation in the test page test above. Version and language come from the sheet's
    // printer, since there is no offer in this run.
    std::wstring pending = PlantFile(m_temp + L"pending.exe");
    platform.onRun = [this](const std::wstring&) {
        platform.installedDrivers.insert(kLp1200);
        return true;
    };
    view.answers = {IDYES, IDYES};
    CKT204PropertySheet& s = Sheet(WIZARD_RESUME_DRIVER_INSTALL);
    s.m_strDownloadFile = pending;
    s.m_bDownloadOk = 1;
    s.m_strInstallMethod = L"EXE";
    s.m_bTestPageAfterInstall = 1;
    RunResumeDriverInstallTask(s);
    EXPECT_EQ(std::vector<std::wstring>{L"\"" + pending + L"\""}, platform.ran);
    EXPECT_TRUE(HasRecord(host, 1, T(IDS_LOG_UPDATE_INSTALLED_FMT, L"1.00", L"KOR"), 2));
    EXPECT_EQ(1u, Number(L"LogCount"));
    EXPECT_EQ(1, platform.prints);
    EXPECT_EQ((RecordingView::Post{0x22, 0x102}), LastPost());
    EXPECT_FALSE(Exists(pending));
}

TEST_F(DriverTask, AnOldDriverStillInstalledAfterTheRestartIsRemovedAgain) {
    // Another name than the printer's, so the test can tell that the lookup, the deletion and the
    // stored name are all about the old driver and not about the one to be installed.
    const wchar_t kOld[] = L"Varnelo LP-1000";
    platform.installedDrivers = {kOld};
    PlantUninstaller(kDriverKeyName, kUninstaller);
    platform.onRun = [](const std::wstring&) {
        RemoveUninstaller(kDriverKeyName);
        return true;
    };
    CKT204PropertySheet& s = Sheet(WIZARD_RESUME_DRIVER_INSTALL);
    s.m_strDeleteDriverName = kOld;
    s.m_strDownloadFile = PlantFile(m_temp + L"pending.exe");
    RunResumeDriverInstallTask(s);
    // The removal comes first, before the pending download is looked at. Since the old driver had
    // survived one restart, the user gets the restart choice again and the setup is not started
    // yet.
    EXPECT_EQ(L"GetUninstallKey Varnelo LP-1000", platform.requests.at(0));
    EXPECT_EQ(std::vector<std::wstring>{kOld}, platform.deleted);
    EXPECT_EQ(kOld, State(L"DeleteDriverName"));
    EXPECT_EQ(T(RebootChoice(0).title), Title(PAGE_REINSTALL));
    EXPECT_TRUE(s.m_pPageReinstall->ChoicesShown());
    EXPECT_EQ((RecordingView::Post{0x2a, 0x100}), LastPost());
    EXPECT_TRUE(platform.started.empty());
    // Cancelled this time: the download goes.
    view.Clear();
    platform.deleted.clear();
    platform.installedDrivers = {kOld};
    PlantUninstaller(kDriverKeyName, kUninstaller);
    // Without a hook the uninstaller runs but leaves its entry, which the task takes as cancelled.
    platform.onRun = nullptr;
    std::wstring scanFile = PlantFile(m_temp + L"LC3400_SCAN.exe");
    CRegistryStore().WriteString(L"ScanInstallDriverFileName", scanFile);
    CRegistryStore().WriteNumber(L"IsInstallScan", 1);
    // This call destroys the first sheet, so s must not be used from here on.
    CKT204PropertySheet& again = Sheet(WIZARD_RESUME_DRIVER_INSTALL);
    again.m_strDeleteDriverName = kOld;
    again.m_strDownloadFile = PlantFile(m_temp + L"pending.exe");
    RunResumeDriverInstallTask(again);
    EXPECT_EQ(T(IDS_UPD_REMOVE_CANCELLED_FMT, kOld), Title(PAGE_REINSTALL));
    EXPECT_EQ((RecordingView::Post{0x26, 0x80}), LastPost());
    EXPECT_FALSE(Exists(m_temp + L"pending.exe"));
    EXPECT_FALSE(Exists(scanFile)) << "the scan setup pending with it goes too";
}

// ---------------------------------------------------------------- tasks 5 and 6

TEST_F(DriverTask, TheScanDriverIsInstalledAfterTheRestart) {
    // A setup that can't be run and one that runs without leaving an uninstall entry both count as
    // not installed. They end with the same post and a cleared job, but the user is told different
    // things.
    struct {
        const char* name;
        bool starts;
        bool setupInstalls;
        RecordingView::Post post;
    } cases[] = {{"installed", true, true, {0x40, 0x100}},
                 {"cancelled", true, false, {0x22, 0x80}},
                 {"cannot start", false, false, {0x22, 0x80}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view.Clear();
        host.records.clear();
        RemoveUninstaller(kScanKeyName);
        std::wstring scanFile = PlantFile(m_temp + L"LC3400_SCAN.exe");
        CRegistryStore store;
        store.WriteString(L"ScanInstallDriverFileName", scanFile);
        store.WriteString(L"ScanUninstallKey", kScanKeyName);
        store.WriteString(L"InstallDriverName", Lc());
        // The store is filled as it would be after the restart: state 7, the setup's path, the key
        // to look for afterwards, and the driver name for the record. The log counter starts at 4,
        // so a reported installation must bring it to 5.
        store.WriteNumber(L"ProgramState", 7);
        store.WriteNumber(L"LogCount", 4);
        platform.onRun = [&](const std::wstring&) {
            // The state moves on to 8 before the setup starts, so a setup that restarts the
            // computer isn't begun a second time as if nothing had happened.
            EXPECT_EQ(8u, Number(L"ProgramState")) << "while the scan setup runs";
            if (c.setupInstalls) PlantUninstaller(kScanKeyName, kScanUninstaller);
            return c.starts;
        };
        RunResumeScanInstallTask(Sheet(WIZARD_RESUME_SCAN_INSTALL));
        EXPECT_EQ(c.post, LastPost());
        EXPECT_FALSE(Exists(scanFile));
        if (c.setupInstalls) {
            ASSERT_EQ(1u, host.records.size());
            EXPECT_EQ(Lc(), host.records[0].driverName);
            EXPECT_EQ(T(IDS_LOG_SCAN_INSTALLED), host.records[0].text);
            EXPECT_EQ(3, host.records[0].detailClass);
            EXPECT_EQ(5u, Number(L"LogCount"));
        } else {
            EXPECT_TRUE(host.records.empty()) << "nothing was installed";
            if (c.starts) {
                EXPECT_EQ(T(IDS_UPD_SCAN_INSTALL_CANCELLED), Title(PAGE_REINSTALL));
            } else {
                EXPECT_EQ(T(IDS_RUN_PROGRAM_FAILED), LastOf(Messages()));
                EXPECT_EQ(T(IDS_UPD_STATUS_RUN_FAILED), Status(PAGE_REINSTALL));
            }
            EXPECT_EQ(0u, Number(L"ProgramState"));
            EXPECT_EQ(L"", State(L"ScanInstallDriverFileName"));
        }
    }
}

TEST_F(DriverTask, TheScanDriverOfferedByTheDiagnosisIsInstalledAlone) {
    // The key comes from the registry here and the link from the page, as the diagnosis leaves
    // them. The service isn't asked, and the file takes its name from that link: LC_SCAN_2.exe,
    // not the one in the fake's own answer.
    CRegistryStore().WriteString(L"ScanUninstallKey", kScanKeyName);
    platform.onRun = [](const std::wstring&) {
        PlantUninstaller(kScanKeyName, kScanUninstaller);
        return true;
    };
    CKT204PropertySheet& s = Sheet();
    s.m_pPageDriverUpdate->m_bScanDriver = 1;
    s.m_pPageDriverUpdate->m_strScanLink = L"http://127.0.0.1/files/LC_SCAN_2.exe";
    DWORD stateDuringDownload = 0;
    platform.onDownload = [&](const std::wstring&) { stateDuringDownload = Number(L"ProgramState"); };
    RunInstallScanDriverTask(s);
    EXPECT_NE(7u, stateDuringDownload) << "no scan reinstallation is pending before its setup is on disk";
    EXPECT_EQ(std::vector<std::wstring>{m_temp + L"LC_SCAN_2.exe"}, platform.downloads);
    EXPECT_EQ(std::vector<std::wstring>{L"\"" + m_temp + L"LC_SCAN_2.exe\""}, platform.ran);
    EXPECT_EQ(kLp1200, State(L"InstallDriverName"));
    EXPECT_EQ(0u, Number(L"ProgramState"));
    EXPECT_TRUE(HasRecord(host, 1, T(IDS_LOG_SCAN_INSTALLED), 3));
    EXPECT_EQ((RecordingView::Post{0x40, 0x1100}), LastPost());
}

// ---------------------------------------------------------------- task 7 and the install page's Next

TEST_F(DriverTask, TheManualInstallationGoesFromUnpackToAddPrinterToTheTestPrint) {
    // The page's state carries the whole sequence: the task carries out the current step, and
    // DriverInstallPageNext decides which step comes next. The test therefore calls them in turn,
    // as the page would.
    CKT204PropertySheet& s = Sheet();
    s.m_strDownloadFile = PlantFile(m_temp + L"LP1200_ADD.exe");
    s.m_pPageDriverInstall->m_nState = MANUAL_UNPACK;
    RunManualInstallTask(s);
    EXPECT_EQ(T(IDS_UPD_TITLE_INSTALL_FMT, kLp1200, L"1.00"), Title(PAGE_DRIVER_INSTALL));
    EXPECT_EQ(T(IDS_MANUAL_UNPACK_GUIDE), Guide(PAGE_DRIVER_INSTALL));
    EXPECT_EQ(std::vector<std::wstring>{L"\"" + s.m_strDownloadFile + L"\""}, platform.started);
    EXPECT_EQ(SW_SHOWNORMAL, platform.startShows.at(platform.startShows.size() - 1));
    EXPECT_EQ((RecordingView::Post{1, 0x20a}), LastPost());

    // Next after unpacking only moves the state on and returns the same page. The Add Printer
    // wizard is started by the following run of the task, not by Next itself.
    EXPECT_EQ(IDD_PAGE_DRIVER_INSTALL, DriverInstallPageNext(s));
    EXPECT_EQ(MANUAL_ADD_PRINTER, s.m_pPageDriverInstall->m_nState);
    RunManualInstallTask(s);
    EXPECT_EQ(L"\"C:\\windows\\system32\\rundll32.exe\" SHELL32.DLL,SHHelpShortcuts_RunDLL AddPrinter",
              LastOf(platform.started))
        << "the system program by its full path";
    EXPECT_EQ(SW_SHOW, platform.startShows.at(platform.startShows.size() - 1));
    EXPECT_EQ(MANUAL_PRINTER_ADDED, s.m_pPageDriverInstall->m_nState);
    EXPECT_EQ(T(IDS_UPD_STATUS_MANUAL_INSTALL), Status(PAGE_DRIVER_INSTALL));
    EXPECT_EQ((RecordingView::Post{1, 0x20a}), LastPost());

    // Next before the driver is there: told so, and the Add Printer wizard again.
    EXPECT_EQ(IDD_PAGE_DRIVER_INSTALL, DriverInstallPageNext(s));
    EXPECT_EQ(T(IDS_MANUAL_NOT_INSTALLED), LastOf(Messages()));
    EXPECT_EQ(MANUAL_ADD_PRINTER, s.m_pPageDriverInstall->m_nState);
    RunManualInstallTask(s);
    // Inserted after the task has started the Add Printer wizard, as if the user had finished it
    // meanwhile. Next then finds the driver, stays at the same step and shows no further message.
    platform.installedDrivers.insert(kLp1200);
    size_t messages = view.messages.size();
    EXPECT_EQ(IDD_PAGE_DRIVER_INSTALL, DriverInstallPageNext(s));
    EXPECT_EQ(messages, view.messages.size());
    EXPECT_EQ(MANUAL_PRINTER_ADDED, s.m_pPageDriverInstall->m_nState);

    view.answers = {IDYES};  // the page came out right; no question before printing here
    RunManualInstallTask(s);
    // The last guide text is the empty one set at the end, so the "printing" text is the one
    // before it. The posts have the same pattern: one while the page is being printed, then the
    // final one.
    EXPECT_EQ(
        T(IDS_TEST_PAGE_PRINTING),
        view.All(PAGE_DRIVER_INSTALL, IDC_PAGE_GUIDE).at(view.All(PAGE_DRIVER_INSTALL, IDC_PAGE_GUIDE).size() - 2));
    EXPECT_EQ((RecordingView::Post{0xa8, 0x202}), view.posts.at(view.posts.size() - 2));
    EXPECT_EQ(T(IDS_DIAG_TEST_PRINTED_ASK), LastOf(Messages()));
    EXPECT_EQ(T(IDS_INSTALL_DONE_GUIDE_FMT, kLp1200), Title(PAGE_DRIVER_INSTALL));
    EXPECT_EQ(T(IDS_UPD_STATUS_INSTALL_DONE), Status(PAGE_DRIVER_INSTALL));
    EXPECT_EQ(L"", Guide(PAGE_DRIVER_INSTALL));
    EXPECT_EQ((RecordingView::Post{0x22, 0x202}), LastPost());
}

TEST_F(DriverTask, AManualStepThatCannotStartGoesToState3) {
    // Both steps end in one state but with different guides, because what the user can do by hand
    // instead depends on the step that failed.
    struct {
        int state;
        UINT guide;
    } cases[] = {{MANUAL_UNPACK, IDS_MANUAL_UNPACK_FAILED_GUIDE},
                 {MANUAL_ADD_PRINTER, IDS_MANUAL_ADD_PRINTER_FAILED_GUIDE}};
    platform.startCode = 2;
    for (const auto& c : cases) {
        view.Clear();
        CKT204PropertySheet& s = Sheet();
        s.m_strDownloadFile = PlantFile(m_temp + L"LP1200_ADD.exe");
        s.m_pPageDriverInstall->m_nState = c.state;
        RunManualInstallTask(s);
        EXPECT_EQ(MANUAL_START_FAILED, s.m_pPageDriverInstall->m_nState) << c.state;
        EXPECT_EQ(T(IDS_UPD_STATUS_RUN_FAILED), Status(PAGE_DRIVER_INSTALL)) << c.state;
        EXPECT_EQ(T(c.guide), Guide(PAGE_DRIVER_INSTALL)) << c.state;
        EXPECT_EQ((RecordingView::Post{8, 0x82}), LastPost()) << c.state;
    }
}

// An archive that fails the signature check: the page goes to state 3 and
// never offers Next on the way (a Next pressed meanwhile would have gone on to
// the Add Printer step); the archive is not started.
TEST_F(DriverTask, AnUntrustedArchiveNeverOffersNextOnTheInstallPage) {
    std::wstring fixtures = BinFolder() + L"update_fixtures\\";
    ASSERT_TRUE(CRegistryStore().WriteString(L"UpdatePublisher", std::wstring(40, L'0')));
    CKT204PropertySheet& s = Sheet();
    s.m_strDownloadFile = m_temp + L"IJ560_ADD.exe";
    // The archive is copied straight to where the update task would have put it. There is no
    // download in this test; the check has to take place when the archive is about to be started.
    ASSERT_TRUE(CopyFileW((fixtures + L"unsigned.exe").c_str(), s.m_strDownloadFile.c_str(), FALSE));
    s.m_pPageDriverInstall->m_nState = MANUAL_UNPACK;
    std::unique_ptr<IDriverPlatform> real = MakeDriverPlatform(s);
    platform.realCheck = real.get();
    RunManualInstallTask(s);
    platform.realCheck = nullptr;
    EXPECT_TRUE(platform.started.empty());
    EXPECT_EQ(MANUAL_START_FAILED, s.m_pPageDriverInstall->m_nState);
    // Only the failure's own post (Next then opens the help page); never the
    // step's post that offers Next on to the Add Printer step.
    ASSERT_EQ(1u, view.posts.size());
    EXPECT_EQ((RecordingView::Post{8, 0x82}), view.posts[0]);
}

// A failed test print after the manual installation: Next opens the failure
// guide that the page's guide text points to, instead of printing again.
TEST_F(DriverTask, AFailedTestPrintOnTheInstallPageLeavesNextToTheFailureGuide) {
    struct {
        const char* name;
        int makeDefault;
        bool printWorks;
        int jobsResult;
        std::deque<int> answers;
        int failureGuide;
    } cases[] = {
        {"no default printer", 0, true, JOBS_DELETED, {}, 3},
        {"not printed", 1, false, JOBS_DELETED, {IDNO}, 6},
        {"wrong page", 1, true, JOBS_DELETED, {IDNO, IDNO}, 6},
        {"wrong page, jobs stay", 1, true, JOBS_FAILED, {IDNO}, 4},
    };
    platform.installedDrivers = {kLp1200};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view.Clear();
        platform.makeDefault = c.makeDefault;
        platform.printWorks = c.printWorks;
        platform.jobsResult = c.jobsResult;
        view.answers = c.answers;
        CKT204PropertySheet& s = Sheet();
        // The guide that the ADD method left for the installation itself. A failed print must
        // replace it with its own number, or Next would open help for the wrong problem.
        s.m_nFailureGuide = 7;
        s.m_pPageDriverInstall->m_nState = MANUAL_PRINTER_ADDED;
        RunManualInstallTask(s);
        EXPECT_TRUE(view.answers.empty()) << "every question asked";
        EXPECT_EQ(c.failureGuide, s.m_nFailureGuide);
        EXPECT_EQ(MANUAL_FAILURE_GUIDE, s.m_pPageDriverInstall->m_nState);
        // The result -1 stands for no move to a page: Next opened a program and ended the wizard
        // instead of repeating the print.
        EXPECT_EQ(-1, DriverInstallPageNext(s));
        ASSERT_EQ(1u, view.programs.size());
        EXPECT_NE(std::wstring::npos, view.programs[0].path.find(L"Trouvex.exe"));
        EXPECT_EQ(std::vector<int>{1}, view.ended);
    }
}

TEST_F(DriverTask, TheInstallPagesNextByState) {
    ASSERT_TRUE(CRegistryStore().WriteString(L"ServiceBaseUrl", L"http://127.0.0.1:8204/Server/"));
    // Guide and state work together: the failure state opens the local help program only when a
    // guide is set, and a set guide is ignored in state 0. After a step that couldn't start, Next
    // opens a web page whose address keeps host and port of the service address stored above but
    // not its folder.
    struct {
        int state, failureGuide;
        LRESULT result;
        int stateAfter;
        std::wstring program;  // opened, or empty
        bool ended;
    } cases[] = {
        {MANUAL_UNPACK, 0, IDD_PAGE_DRIVER_INSTALL, MANUAL_ADD_PRINTER, L"", false},
        {MANUAL_START_FAILED, 0, -1, MANUAL_START_FAILED, L"http://127.0.0.1:8204/kor/help/help.asp", true},
        {MANUAL_FAILURE_GUIDE, 7, -1, MANUAL_FAILURE_GUIDE, L"Trouvex.exe", true},
        {MANUAL_FAILURE_GUIDE, 0, IDD_PAGE_DRIVER_INSTALL, MANUAL_FAILURE_GUIDE, L"", false},
        {0, 7, IDD_PAGE_DRIVER_INSTALL, 0, L"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        view.programs.clear();
        view.ended.clear();
        CKT204PropertySheet& s = Sheet();
        s.m_pPageDriverInstall->m_nState = c.state;
        s.m_nFailureGuide = c.failureGuide;
        EXPECT_EQ(c.result, DriverInstallPageNext(s));
        EXPECT_EQ(c.stateAfter, s.m_pPageDriverInstall->m_nState);
        if (c.program.empty()) {
            EXPECT_TRUE(view.programs.empty());
        } else {
            ASSERT_EQ(1u, view.programs.size());
            const std::wstring& path = view.programs[0].path;
            // Compares just the end of the path, since the program's folder depends on where the
            // tests lie. The minimum keeps the subtraction from going below zero when the path is
            // shorter than the expected text.
            EXPECT_EQ(c.program, path.substr(path.size() - std::min(path.size(), c.program.size())));
        }
        EXPECT_EQ(c.ended ? std::vector<int>{1} : std::vector<int>{}, view.ended);
    }
}

// ---------------------------------------------------------------- the real sheet

namespace {

constexpr DWORD kWindowWaitMs = 30000;

// Asks every 20 ms, at most 1500 times within the 30 seconds, and once more at the end, so a
// condition that comes true during the last sleep still counts. It must not run on the thread that
// owns the windows, or they couldn't change while it sleeps.
bool WaitUntil(const std::function<bool()>& done) {
    for (DWORD waited = 0; waited < kWindowWaitMs; waited += 20) {
        if (done()) return true;
        Sleep(20);
    }
    return done();
}

// Cuts a text after 1023 characters. For a window of the same process the text is fetched with a
// message, so a call from another thread waits until the window's thread handles messages.
std::wstring WindowText(HWND hwnd) {
    wchar_t buffer[1024] = {};
    GetWindowTextW(hwnd, buffer, 1024);
    return buffer;
}

// Looks at the control's own style bit. Unlike IsWindowVisible it doesn't ask whether the parent
// windows are shown, and a control that doesn't exist counts as not visible.
bool Visible(HWND item) { return item && (GetWindowLongW(item, GWL_STYLE) & WS_VISIBLE) != 0; }

// A message box of the sheet (owned by it, caption 61462) showing the text.
HWND FindMessageBox(HWND sheet, const std::wstring& text) {
    // Carries the search through the callback's parameter, because a lambda that is passed as a
    // Windows callback can't capture anything.
    struct Search {
        HWND sheet;
        std::wstring caption, text;
        HWND found = nullptr;
    } search{sheet, T(IDS_PRODUCT_NAME), text};
    EnumThreadWindows(
        GetWindowThreadProcessId(sheet, nullptr),
        [](HWND hwnd, LPARAM param) -> BOOL {
            Search& s = *reinterpret_cast<Search*>(param);
            // Owner and caption together leave out other windows of the thread. The text then
            // decides which box it is, since the installation question and the removal notice
            // share the caption.
            if (GetWindow(hwnd, GW_OWNER) != s.sheet || WindowText(hwnd) != s.caption) return TRUE;
            bool hasText = false;
            for (HWND child = GetWindow(hwnd, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
                if (WindowText(child) == s.text) hasText = true;
            if (!hasText) return TRUE;
            s.found = hwnd;
            // Stops the enumeration at the first match. TRUE in the other branches only means to
            // go on with the next window.
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Waits for the message box and presses its button; false when it never came.
bool Answer(HWND sheet, const std::wstring& text, int button) {
    HWND box = nullptr;
    if (!WaitUntil([&] { return (box = FindMessageBox(sheet, text)) != nullptr; })) return false;
    HWND item = GetDlgItem(box, button);
    if (!item) return false;
    // Posted and not sent, so this thread goes on at once and doesn't wait for all that the sheet
    // does after the box has closed.
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), reinterpret_cast<LPARAM>(item));
    return true;
}

}  // namespace

TEST_F(DriverTask, OnTheRealSheetAReplacedDriverEndsWithTheRestartChoice) {
    platform.offer = OneExe(L"N");
    // Neither a key nor a program is named, so no uninstaller runs and the removal is the direct
    // deletion of the driver. That keeps the test to the windows.
    platform.uninstallKey = L"";
    platform.installedDrivers = {kLp1200};
    CKT204PropertySheet& s = Sheet(WIZARD_DRIVER_UPDATE);
    // From here the sheet shows real windows and message boxes, so this test queues no answers; it
    // has to press the buttons itself.
    s.SetView(nullptr);  // the sheet's own window side
    // DoModal below keeps the test thread busy until the wizard closes, so a second thread plays
    // the user. It uses EXPECT and ADD_FAILURE with a return, because a fatal assertion would only
    // end this function and not the test.
    std::thread driver([&] {
        if (!WaitUntil([&] { return s.Handle() != nullptr; })) {
            ADD_FAILURE() << "the wizard window did not appear";
            return;
        }
        // Changing the page belongs on the thread that owns the windows, and RunOnUi takes the
        // call there.
        s.View().RunOnUi(
            [&] {
                s.SetActivePageById(IDD_PAGE_DRIVER_UPDATE);
                return 0;
            },
            0);
        HWND sheet = s.Handle();
        EXPECT_TRUE(
            Answer(sheet, base::Format(T(IDS_UPD_NEW_VERSION_ASK_FMT).c_str(), kLp1200, L"2.10", L"한국어"), IDYES))
            << "the installation question";
        EXPECT_TRUE(Answer(sheet, T(IDS_UPD_REMOVE_NOTICE), IDOK)) << "the removal notice";
        HWND page = s.Page(PAGE_DRIVER_UPDATE).Handle();
        HWND finish = GetDlgItem(sheet, WIZBTN_FINISH);
        // The controls are changed while the removal is still finishing, so the test waits for the
        // last of them to be shown and for Finish to be enabled before it reads any text.
        bool ready = WaitUntil([&] {
            return Visible(GetDlgItem(page, IDC_RADIO_CANCEL_INSTALL)) && Visible(finish) && IsWindowEnabled(finish);
        });
        EXPECT_TRUE(ready) << "the restart choice and Finish";
        for (int id : {IDC_RADIO_RESTART_NOW, IDC_RADIO_RESTART_LATER, IDC_RADIO_CANCEL_INSTALL}) {
            EXPECT_TRUE(Visible(GetDlgItem(page, id))) << id;
            EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, id))) << id;
        }
        EXPECT_EQ(T(IDS_UPD_PAGE_TITLE), WindowText(GetDlgItem(page, IDC_PAGE_TITLE)));
        EXPECT_EQ(T(IDS_RADIO_RESTART_LATER), WindowText(GetDlgItem(page, IDC_RADIO_RESTART_LATER)));
        EXPECT_EQ(T(IDS_UPD_STATUS_REMOVED), WindowText(GetDlgItem(page, IDC_PAGE_STATUS)));
        // Restart later and install: the frame exits and installs at the next start.
        s.View().RunOnUi(
            [&] {
                // Checks the middle button and clears the others of the range. It is done before
                // Finish is pressed, because the choice is read then.
                CheckRadioButton(page, IDC_RADIO_RESTART_NOW, IDC_RADIO_CANCEL_INSTALL, IDC_RADIO_RESTART_LATER);
                return 0;
            },
            0);
        PostMessageW(sheet, PSM_PRESSBUTTON, PSBTN_FINISH, 0);
        if (!WaitUntil([&] { return !IsWindow(sheet); })) {
            ADD_FAILURE() << "Finish did not close the wizard";
            // Closes the wizard another way if Finish didn't do it. Without this DoModal would
            // never return, and the test would hang instead of failing.
            PostMessageW(sheet, WM_WIZARD_STATE, WS_BTN_CLOSE, 0);
        }
    });
    s.DoModal();
    // The thread uses local variables of this test by reference, so it has to end before they go
    // out of scope, and the results below are read only when both sides are done.
    driver.join();
    // Restarting later ends the program but keeps the job: state 3 and the removed driver's name
    // are what the next start resumes from.
    EXPECT_EQ(END_EXIT, s.m_nEndAction);
    EXPECT_EQ(std::vector<std::wstring>{kLp1200}, platform.deleted);
    EXPECT_EQ(3u, Number(L"ProgramState"));
    EXPECT_EQ(kLp1200, State(L"DeleteDriverName"));
}
