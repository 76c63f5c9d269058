// The update over its seams: the web service's transfers, the signature
// check, message boxes and program starts are scripted; folders, files,
// shortcuts and the registry are real.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FailingPutBack.h"
#include "FakeTrust.h"
#include "UpdateTestSupport.h"
#include "base/Text.h"
#include "lang/resource.h"
#include "service/DataTransfer.h"
#include "service/ServiceCodes.h"
#include "core/RegistryStore.h"
#include "tests/common/RegTools.h"
#include "tests/setup/ZipBuilder.h"
#include "updater/UpdateManager.h"

namespace {

// Begins with "MZ", so files built from it count as program images by content as well as by name.
// The explicit length keeps exactly the three header bytes.
const std::string kPe = std::string("MZ\x90", 3) + "program";

// Plays the web service's part in a batch: it notes the request, writes the scripted archives
// where a download would put them and returns the scripted outcome. Files and names go by index,
// in the order of the requested addresses: program archive first, language archive second.
class CScriptedTransport : public ITransport {
public:
    // The update is expected to use the batch alone; a single request is counted and fails, so
    // using one cannot go unnoticed.
    int Request(const std::wstring&, const std::wstring&, std::wstring&, std::string&, bool) override {
        ++singleRequests;
        return SVC_SERVER_ERROR;
    }
    int RequestBatch(const std::vector<std::wstring>& urls, const std::wstring& caption,
                     std::vector<std::wstring>& destinations, std::string& answer, bool visible) override {
        this->urls = urls;
        this->caption = caption;
        this->visible = visible;
        // Copied before the file names are appended below, so a test sees the folders as they were
        // asked for.
        folders = destinations;
        // Files are written only for this outcome. Each destination comes in as a folder ending
        // with a backslash and goes back as a full path, for example the temp folder plus
        // "KT204.zip". Other outcomes leave the destinations as they were and hand back just the
        // text.
        if (outcome == SVC_FILE_RECEIVED) {
            for (size_t i = 0; i < files.size() && i < destinations.size(); ++i) {
                destinations[i] += names[i];
                WriteBytes(destinations[i], files[i]);
            }
        }
        answer = text;
        return outcome;
    }
    int outcome = SVC_FILE_RECEIVED;
    std::string text;
    std::vector<std::string> files;
    std::vector<std::wstring> names = {L"KT204.zip", L"Lang_KOR.zip"};
    std::vector<std::wstring> urls, folders;
    std::wstring caption;
    bool visible = false;
    int singleRequests = 0;
};

// Scripts the state of the network, which decides between two messages when the server cannot be
// reached.
class CScriptedProbe : public IProbe {
public:
    int ProbeInternet() override { return result; }
    int result = SVC_OK;
};

// Answers at once with IDOK, so no message box halts the tests. The three lists grow together:
// entry i of each belongs to the same box.
class CRecordingPrompt : public base::IUserPrompt {
public:
    int Show(HWND, const std::wstring& text, const std::wstring& title, UINT type) override {
        texts.push_back(text);
        titles.push_back(title);
        types.push_back(type);
        return IDOK;
    }
    std::vector<std::wstring> texts, titles;
    std::vector<UINT> types;
};

// An absent value reads as 0xFFFFFFFF, which lets the tests tell "not written" from a written 0.
DWORD State(const wchar_t* name) { return regtools::GetNumber(HKEY_LOCAL_MACHINE, KT204_PRODUCT_KEY, name); }

// Builds an old installation in a scratch folder, with real files and registry values around
// scripted transfers, signature checks, message boxes and program starts. By default everything
// succeeds; a test changes one part, calls RunUpdate and then looks at the files, the registry and
// the recorded calls.
class UpdateManagerTest : public testing::Test {
protected:
    void SetUp() override {
        // This works on the real product key under HKEY_LOCAL_MACHINE: the tests need the right to
        // write there, and whatever the key held is lost.
        regtools::DeleteTree(HKEY_LOCAL_MACHINE, KT204_PRODUCT_KEY);
        regtools::SetString(HKEY_LOCAL_MACHINE, KT204_PRODUCT_KEY, L"UpdateServiceBaseUrl",
                            L"http://127.0.0.2:8204/Server/");
        // A starting value that differs from both results, 6 for a completed update and 0 for
        // none, so either one shows that the run wrote it.
        regtools::SetNumber(HKEY_LOCAL_MACHINE, KT204_PRODUCT_KEY, L"ProgramState", 3);
        paths.system = scratch.Sub(L"system");
        paths.temp = scratch.Sub(L"temp");
        paths.programs = scratch.Sub(L"programs");
        paths.desktop = scratch.Sub(L"desktop");
        paths.SetProgramFiles(scratch.Sub(L"Program Files"));
        // CreateDirectoryW makes one level at a time, so the outer folder comes first.
        CreateDirectoryW(paths.maker.c_str(), nullptr);
        CreateDirectoryW(paths.install.c_str(), nullptr);
        // The old contents differ from the archived ones, so a later read tells whether the file
        // was replaced.
        WriteBytes(paths.mainProgram, "old program");
        transport.files = {
            BuildZip(
                {{"KT204.exe", kPe + "new"}, {"usbsetup.exe", kPe + "usb"}, {"Uninstall204.exe", kPe + "uninstall"}})
                .bytes,
            BuildZip({{"Lang_KOR.dll", kPe + "language"}}).bytes};
    }
    void TearDown() override { regtools::DeleteTree(HKEY_LOCAL_MACHINE, KT204_PRODUCT_KEY); }

    // Each call makes a new manager, but the seams point to members of the fixture. What they
    // recorded, and what the run left on disk and in the registry, carries over to the next call,
    // so tests that run several updates reset the parts they check.
    void RunUpdate(const std::wstring& version = L"3.2.1") {
        UpdateSeams seams;
        seams.prompt = &prompt;
        seams.transport = &transport;
        seams.probe = &probe;
        seams.trust = &trust;
        seams.paths = &paths;
        seams.trace = [this](const std::wstring& text) { traces.push_back(text); };
        // Return values follow ShellExecuteW, where success is above 32: 2 is a failed start and
        // 42 a good one. The path is noted first, so a failed start is listed too.
        seams.start = [this](const std::wstring& path) -> INT_PTR {
            started.push_back(path);
            std::wstring name = path.substr(path.find_last_of(L'\\') + 1);
            return name == failingStart ? 2 : 42;
        };
        CUpdateManager(seams).Run(version);
    }

    CScratch scratch;
    CInstallPaths paths;
    CScriptedTransport transport;
    CScriptedProbe probe;
    CFakeTrust trust;
    CRecordingPrompt prompt;
    std::vector<std::wstring> started;
    std::vector<std::wstring> traces;
    std::wstring failingStart;
};

}  // namespace

// Checks what is asked of the service. The parameters are percent-encoded beyond what is usual:
// "_" becomes %5F and "." becomes %2E, so 3.2.1 is sent as 3%2E2%2E1. The expected language number
// is read from the language module rather than fixed here.
TEST_F(UpdateManagerTest, FetchesBothArchivesInOneVisibleBatch) {
    RunUpdate(L"3.2.1");
    ASSERT_EQ(2u, transport.urls.size());
    EXPECT_EQ(L"http://127.0.0.2:8204/Server/GetNewProgram_3.0.0.asp?c%5Fversion=3%2E2%2E1", transport.urls[0]);
    EXPECT_EQ(L"http://127.0.0.2:8204/Server/GetNewProgramDLL_3.0.0.asp?c%5Flanguagecode=" +
                  ModuleText(UPD_IDS_LANGUAGE_NUMBER) + L"&c%5Fversion=3%2E2%2E1",
              transport.urls[1]);
    EXPECT_EQ((std::vector<std::wstring>{paths.temp, paths.temp}), transport.folders);
    EXPECT_EQ(ModuleText(UPD_IDS_TITLE), transport.caption);
    EXPECT_TRUE(transport.visible);
    EXPECT_EQ(0, transport.singleRequests);
}

// The files of one archive go to different places: the uninstaller to the system folder, the
// others to the install folder. The list of starts is compared whole, so the order counts and an
// extra start fails the test.
TEST_F(UpdateManagerTest, InstallsTheArchivesRecordsStateSixAndStartsUsbSetupThenTheMainProgram) {
    RunUpdate();
    EXPECT_TRUE(prompt.texts.empty()) << Narrow(prompt.texts.empty() ? L"" : prompt.texts[0]);
    EXPECT_EQ(kPe + "new", ReadBytes(paths.mainProgram));
    EXPECT_EQ(kPe + "usb", ReadBytes(paths.install + L"usbsetup.exe"));
    EXPECT_EQ(kPe + "language", ReadBytes(paths.install + L"Lang_KOR.dll"));
    EXPECT_EQ(kPe + "uninstall", ReadBytes(paths.system + L"Uninstall204.exe"));
    EXPECT_EQ(6u, State(L"ProgramState"));
    EXPECT_EQ(0xFFFFFFFFu, State(L"IsInstalled")) << "written only on failures";
    EXPECT_EQ((std::vector<std::wstring>{paths.install + L"usbsetup.exe", paths.mainProgram}), started);
    // The downloaded archives must not stay behind in the temporary folder after a good update.
    EXPECT_FALSE(FileExists(paths.temp + L"KT204.zip"));
    EXPECT_FALSE(FileExists(paths.temp + L"Lang_KOR.zip"));
    std::wstring title = ModuleText(UPD_IDS_TITLE);
    EXPECT_TRUE(FileExists(paths.programs + title + L"\\" + title + L".lnk"));
    EXPECT_TRUE(FileExists(paths.programs + title + L"\\" + ModuleText(UPD_IDS_SECOND_SHORTCUT) + L".lnk"));
}

// The message depends on more than the outcome. A text in place of files is read: the NOTFILE
// answer means there is no file, anything else, such as an HTML page, is a server error. An
// unreachable server becomes "network not ready" when the probe says so.
TEST_F(UpdateManagerTest, ADownloadThatFailsShowsItsMessageAndRestartsTheOldProgram) {
    struct {
        int outcome;
        const char* answer;
        int probe;
        UINT message;  // 0: none
    } cases[] = {
        {SVC_TEXT_RECEIVED, "RESULT#=%NOTFILE*=$", SVC_OK, UPD_IDS_NO_FILE},
        {SVC_TEXT_RECEIVED, "<html>error</html>", SVC_OK, UPD_IDS_SERVER_ERROR},
        {SVC_SERVER_UNREACHABLE, "", SVC_OK, UPD_IDS_SERVER_UNREACHABLE},
        {SVC_SERVER_UNREACHABLE, "", SVC_NETWORK_NOT_READY, UPD_IDS_NETWORK_NOT_READY},
        {kUpdateManagerTransfer.offlineCode, "", SVC_OK, UPD_IDS_OFFLINE},  // what its transfer reports offline
        {SVC_BAD_URL, "", SVC_OK, UPD_IDS_BAD_URL},
        {SVC_THREAD_FAILED, "", SVC_OK, UPD_IDS_THREAD_FAILED},
        {SVC_SERVER_ERROR, "", SVC_OK, UPD_IDS_SERVER_ERROR},
        {SVC_CANCELLED, "", SVC_OK, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.outcome);
        // The case before has left 0 here; without the reset, the check below would pass even if
        // the run wrote nothing.
        regtools::SetNumber(HKEY_LOCAL_MACHINE, KT204_PRODUCT_KEY, L"ProgramState", 3);
        transport.outcome = c.outcome;
        transport.text = c.answer;
        probe.result = c.probe;
        prompt = CRecordingPrompt();
        started.clear();
        RunUpdate();
        if (c.message) {
            ASSERT_EQ(1u, prompt.texts.size());
            EXPECT_EQ(ModuleText(c.message), prompt.texts[0]);
            EXPECT_EQ(ModuleText(UPD_IDS_TITLE), prompt.titles[0]);
            EXPECT_EQ(static_cast<UINT>(MB_OK | MB_ICONERROR), prompt.types[0]);
        } else {
            EXPECT_TRUE(prompt.texts.empty());
        }
        // Cancelling also ends in state 0 with the old program started again; it differs from the
        // failures only in showing no message.
        EXPECT_EQ(0u, State(L"ProgramState"));
        EXPECT_EQ(std::vector<std::wstring>{paths.mainProgram}, started);
        EXPECT_EQ("old program", ReadBytes(paths.mainProgram));
    }
}

// The refused library is in the second archive, yet nothing from the first may be placed either.
// So the signatures of both archives have to be settled before the first file is replaced.
TEST_F(UpdateManagerTest, AnUpdateWithARefusedProgramChangesNothing) {
    trust.refuse = {L"Lang_KOR.dll"};
    RunUpdate();
    ASSERT_EQ(1u, prompt.texts.size());
    EXPECT_EQ(base::Format(ModuleText(UPD_IDS_NOT_TRUSTED).c_str(), L"Lang_KOR.dll"), prompt.texts[0]);
    // Needed beside the comparison above: if the module's text were missing or had no place for
    // the name, both sides there would be equally wrong and still match.
    EXPECT_NE(std::wstring::npos, prompt.texts[0].find(L"Lang_KOR.dll"));
    EXPECT_EQ("old program", ReadBytes(paths.mainProgram));
    EXPECT_FALSE(FileExists(paths.install + L"usbsetup.exe"));
    EXPECT_FALSE(FileExists(paths.install + L"Lang_KOR.dll"));
    EXPECT_FALSE(FileExists(paths.system + L"Uninstall204.exe"));
    EXPECT_EQ(0u, State(L"ProgramState"));
    // A refusal leaves this value unwritten, unlike a failure to unpack or place, which sets it to
    // 0.
    EXPECT_EQ(0xFFFFFFFFu, State(L"IsInstalled"));
    EXPECT_EQ(std::vector<std::wstring>{paths.mainProgram}, started) << "the old program runs on, no USB setup";
    EXPECT_FALSE(FileExists(paths.temp + L"KT204.zip"));
    EXPECT_FALSE(FileExists(paths.temp + L"Lang_KOR.zip"));
}

// An update is both archives placed whole or nothing: a damaged archive, or a
// file that cannot be placed while every replaced file goes back, leaves the
// old installation whole, tells the user, records no completed update and
// starts no USB setup.
TEST_F(UpdateManagerTest, AnUpdateNotPlacedWholeLeavesTheOldInstallationAndIsNotReportedComplete) {
    // A damaged archive is told in two parts, what went wrong and that nothing was installed; a
    // file that cannot be placed gives the second part alone.
    const std::wstring unpackFailed = ModuleText(UPD_IDS_UNPACK_FAILED) + L"\n" + ModuleText(UPD_IDS_NOT_INSTALLED);
    struct Case {
        const char* name;
        bool programDamaged, languageDamaged, fileInUse;
        std::wstring message;
    };
    const Case cases[] = {
        {"damaged program archive", true, false, false, unpackFailed},
        {"damaged language archive", false, true, false, unpackFailed},
        {"both damaged", true, true, false, unpackFailed},
        {"a file that cannot be placed, all put back", false, false, true, ModuleText(UPD_IDS_NOT_INSTALLED)},
    };
    // Kept aside because the cases overwrite the transport's archives; each case picks the good or
    // the damaged content anew.
    const std::string programArchive = transport.files[0], languageArchive = transport.files[1];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        regtools::SetNumber(HKEY_LOCAL_MACHINE, KT204_PRODUCT_KEY, L"ProgramState", 3);
        // Removed so that the 0 expected below must come from this run.
        regtools::DeleteValue(HKEY_LOCAL_MACHINE, KT204_PRODUCT_KEY, L"IsInstalled");
        prompt = CRecordingPrompt();
        started.clear();
        transport.files[0] = c.programDamaged ? "this is no archive" : programArchive;
        transport.files[1] = c.languageDamaged ? "this is no archive" : languageArchive;
        // These two are written afresh for each case. The main program is not, so it has to
        // survive one failed update after another.
        WriteBytes(paths.install + L"Lang_KOR.dll", "old language");
        WriteBytes(paths.system + L"Uninstall204.exe", "old uninstaller");
        HANDLE inUse = INVALID_HANDLE_VALUE;
        if (c.fileInUse) {
            // Sharing for reading only means that the file can be neither written, renamed nor
            // deleted while the handle is open, so the update cannot replace it.
            inUse = CreateFileW((paths.system + L"Uninstall204.exe").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(INVALID_HANDLE_VALUE, inUse);
        }
        RunUpdate();
        // Closed before the checks, since a failed ASSERT leaves the test at once, and the open
        // handle would block the next case's write and the removal of the scratch folder.
        if (inUse != INVALID_HANDLE_VALUE) CloseHandle(inUse);
        ASSERT_EQ(1u, prompt.texts.size());
        EXPECT_EQ(c.message, prompt.texts[0]);
        EXPECT_EQ(0u, State(L"ProgramState")) << "no update to complete";
        EXPECT_EQ(0u, State(L"IsInstalled"));
        EXPECT_EQ("old program", ReadBytes(paths.mainProgram));
        EXPECT_EQ("old language", ReadBytes(paths.install + L"Lang_KOR.dll"));
        EXPECT_EQ("old uninstaller", ReadBytes(paths.system + L"Uninstall204.exe"));
        // There was no such file before the update, so undoing it means deleting what was newly
        // placed as well as restoring what was replaced.
        EXPECT_FALSE(FileExists(paths.install + L"usbsetup.exe"));
        EXPECT_EQ(std::vector<std::wstring>{paths.mainProgram}, started) << "the old program runs on, no USB setup";
    }
}

// Archives that hold nothing install nothing: no completed update either.
TEST_F(UpdateManagerTest, EmptyArchivesAreNoUpdate) {
    // These are well-formed archives without entries, so unpacking succeeds and the message lacks
    // the part about unpacking that damaged archives bring.
    transport.files = {BuildZip({}).bytes, BuildZip({}).bytes};
    RunUpdate();
    ASSERT_EQ(1u, prompt.texts.size());
    EXPECT_EQ(ModuleText(UPD_IDS_NOT_INSTALLED), prompt.texts[0]);
    EXPECT_EQ(0u, State(L"ProgramState"));
    EXPECT_EQ(std::vector<std::wstring>{paths.mainProgram}, started);
}

// The files are already in place when a start fails, so the state stays 6 and only IsInstalled,
// set to 0, marks the failure. The first pass fails the USB setup, the second the main program.
TEST_F(UpdateManagerTest, AProgramThatDoesNotStartIsReported) {
    for (const wchar_t* program : {L"usbsetup.exe", L"KT204.exe"}) {
        SCOPED_TRACE(Narrow(program));
        regtools::DeleteValue(HKEY_LOCAL_MACHINE, KT204_PRODUCT_KEY, L"IsInstalled");
        prompt = CRecordingPrompt();
        failingStart = program;
        RunUpdate();
        ASSERT_EQ(1u, prompt.texts.size());
        EXPECT_EQ(ModuleText(UPD_IDS_RUN_FAILED), prompt.texts[0]);
        EXPECT_EQ(0u, State(L"IsInstalled"));
        EXPECT_EQ(6u, State(L"ProgramState"));
    }
}

// The runtime files of the program archive are placed only where the system
// folder lacks them; where it has them, a signature they would fail (they
// are signed by their own maker) does not hold up the update.
TEST_F(UpdateManagerTest, AnUpdateCarryingRuntimeFilesTheSystemHasIsInstalled) {
    // Of the two runtime files in the archive, this one is already present and must keep its
    // content; the other is missing and must be placed.
    WriteBytes(paths.system + L"MFC42.DLL", "runtime already there");
    transport.files[0] = BuildZip({{"KT204.exe", kPe + "new"},
                                   {"usbsetup.exe", kPe + "usb"},
                                   {"MFC42.DLL", kPe + "runtime"},
                                   {"MFC42LOC.DLL", kPe + "local runtime"}})
                             .bytes;
    // Refusing exactly the file that is not going to be placed shows that its signature is not
    // held against the update: otherwise a message would appear and KT204.exe would stay old.
    trust.refuse = {L"MFC42.DLL"};
    RunUpdate();
    EXPECT_TRUE(prompt.texts.empty()) << Narrow(prompt.texts.empty() ? L"" : prompt.texts[0]);
    EXPECT_EQ(kPe + "new", ReadBytes(paths.mainProgram));
    EXPECT_EQ("runtime already there", ReadBytes(paths.system + L"MFC42.DLL"));
    EXPECT_EQ(kPe + "local runtime", ReadBytes(paths.system + L"MFC42LOC.DLL")) << "missing there: placed";
    EXPECT_EQ(6u, State(L"ProgramState"));
    EXPECT_EQ(0xFFFFFFFFu, State(L"IsInstalled"));
}

// An update that fails half-way and cannot put every replaced file back has
// left a mixed installation: it is reported as failed, not as installed.
TEST_F(UpdateManagerTest, AnUpdateThatCannotPutTheOldFilesBackIsReportedAsFailed) {
    // Two failures are needed here. The open uninstaller stops the update after other files were
    // replaced, which starts the undoing; the failing put-back then keeps the main program from
    // being restored.
    WriteBytes(paths.system + L"Uninstall204.exe", "old uninstaller");
    HANDLE inUse = CreateFileW((paths.system + L"Uninstall204.exe").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, inUse);
    {
        // Lives only for this run; when the block ends, the real put-back is in place again for
        // later tests.
        CFailingPutBack failing(paths.mainProgram);
        RunUpdate();
    }
    CloseHandle(inUse);
    ASSERT_EQ(1u, prompt.texts.size());
    EXPECT_EQ(ModuleText(UPD_IDS_NOT_PUT_BACK), prompt.texts[0]);
    EXPECT_FALSE(prompt.texts[0].empty());
    bool logged = false;
    // Both names must be in the same trace line; two separate lines would not satisfy this.
    for (const std::wstring& line : traces)
        logged = logged || (line.find(L"Uninstall204.exe") != std::wstring::npos &&
                            line.find(paths.mainProgram) != std::wstring::npos);
    EXPECT_TRUE(logged) << "the log names the file not placed and the file not put back";
    EXPECT_EQ(0u, State(L"ProgramState"));
    EXPECT_EQ(0u, State(L"IsInstalled"));
    EXPECT_EQ(std::vector<std::wstring>{paths.mainProgram}, started) << "no USB setup on a mixed installation";
    // The file that could not be placed was never replaced, so it is still the old one.
    EXPECT_EQ("old uninstaller", ReadBytes(paths.system + L"Uninstall204.exe"));
}

// The transfer window is shared with the main program: it finds its window
// and texts under the numbers of the main program's language module, which
// the update manager's module therefore keeps.
static_assert(UPD_IDD_DOWNLOAD == IDD_DOWNLOAD);
// Numbers that drift apart between the two modules' headers stop the build, before a window could
// come up without its texts.
static_assert(UPD_IDC_XFER_PROGRESS == IDC_XFER_PROGRESS);
static_assert(UPD_IDC_XFER_STATUS == IDC_XFER_STATUS);
static_assert(UPD_IDC_XFER_CANCEL == IDC_XFER_CANCEL);
static_assert(UPD_IDS_XFER_DOWNLOADING == IDS_XFER_DOWNLOADING);
static_assert(UPD_IDS_XFER_CONNECTING == IDS_XFER_CONNECTING);
static_assert(UPD_IDS_XFER_CANCEL_ASK == IDS_XFER_CANCEL_ASK);

TEST(UpdateLanguageModule, HoldsTheTransferWindowAndItsTextsWhereTheWindowLooksThemUp) {
    EXPECT_EQ(static_cast<UINT>(UPD_IDS_XFER_CANCEL_BUTTON), kUpdateManagerTransfer.buttonTextId);
    // Loaded separately from the handle that ModuleText keeps for itself, so freeing it below does
    // not disturb the text lookups that follow.
    HMODULE module = LoadLibraryExW((BinFolder() + L"Lang_OTHER_KOR.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(nullptr, module);
    EXPECT_NE(nullptr, FindResourceW(module, MAKEINTRESOURCEW(IDD_DOWNLOAD), RT_DIALOG));
    FreeLibrary(module);
    // ModuleText gives an empty text for a number the module lacks, so a text that is not empty
    // proves the entry is there.
    for (UINT id : {static_cast<UINT>(IDS_XFER_DOWNLOADING), static_cast<UINT>(IDS_XFER_CONNECTING),
                    static_cast<UINT>(IDS_XFER_CANCEL_ASK), kUpdateManagerTransfer.buttonTextId})
        EXPECT_NE(L"", ModuleText(id)) << id;
}
