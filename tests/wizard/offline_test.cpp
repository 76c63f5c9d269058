// The search and the diagnosis when the web service cannot be reached: the
// support answers remembered from an earlier search stand in for the
// service's. Run on the test thread against a planted computer and the
// reference web service, whose listeners the tests close and open again.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <memory>

#include "WizardTestSupport.h"
#include "base/Resources.h"
#include "base/Text.h"
#include "core/OsKind.h"
#include "core/WholeFile.h"
#include "lang/resource.h"
#include "service/ServiceCodes.h"
#include "tests/common/RefService.h"
#include "tests/common/RegTools.h"
#include "wizard/AnswerStore.h"
#include "wizard/DiagnoseTask.h"
#include "wizard/KT204PropertySheet.h"
#include "wizard/PageMargins.h"
#include "wizard/ServiceCall.h"

namespace {

// The whole tree under this HKLM key is deleted before and after each test, so settings stored
// there do not outlive a run, and the tests need the right to write to HKLM.
const wchar_t kProductKey[] = L"SOFTWARE\\Varnelo\\KT204";
const wchar_t kLc3400[] = L"Varnelo LC-3400MF Series";
const wchar_t kLp1200[] = L"Varnelo LP-1200 Series";

std::wstring T(UINT id) { return base::LoadText(id); }
// For texts that are formats: the one argument passed is a wide string, so the text must hold a
// single string placeholder.
std::wstring T(UINT id, const std::wstring& value) { return base::Format(T(id).c_str(), value.c_str()); }

// These two take the place of the routine that prints the test page, so no test depends on a real
// printer. The result alone decides the branch of the diagnosis; both string parameters are left
// untouched.
bool PrintWorks(const CPrinterInfo&, std::wstring&, std::wstring&) { return true; }
bool PrintFails(const CPrinterInfo&, std::wstring&, std::wstring&) { return false; }

// Taken from the local clock, not from UTC, because the tests compare it with the dates stored
// beside the answers.
answers::Date Today() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return {now.wYear, now.wMonth, now.wDay};
}

// Points the service settings at loopback addresses where nothing listens
// (a refused connection, and no network behind it: the probe is refused
// too), or back at the reference service. A sheet made afterwards uses them.
void ServiceReachable(bool on) {
    if (on) {
        PointSettingsAtReferenceService();
        return;
    }
    // These two values are overwritten in place, and whatever else SetUp wrote stays. The
    // reference service itself keeps running and still takes admin calls while the program looks
    // elsewhere.
    regtools::SetString(HKEY_LOCAL_MACHINE, kProductKey, L"ServiceBaseUrl", L"http://127.0.0.1:8299/Server/");
    regtools::SetString(HKEY_LOCAL_MACHINE, kProductKey, L"ProbeHost", L"127.0.0.9");
}

// A typical test plants a computer, searches with the service up, turns the settings away from it
// and searches again with a new sheet. What passes from the first search to the second is the
// store file in m_folder; the sheet is replaced. The host and the view are shared by both searches
// and go on collecting, so a test clears them where it wants to see one phase alone.
class Offline : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(refsvc::Available()) << "the reference web service must run on this machine";
        refsvc::Reset();
        // The order matters here: the tree is emptied first and the settings are written after it.
        // The other way round, the delete would take the service settings with it.
        regtools::DeleteTree(HKEY_LOCAL_MACHINE, kProductKey);
        PointSettingsAtReferenceService();
        ASSERT_TRUE(ResetPageMargins());
        wchar_t device[256] = {};
        // The user's default printer, a string of the form name,driver,port, is kept because
        // PlantLc3400 overwrites it. An empty string means there was none, and TearDown then
        // removes the entry again.
        GetProfileStringW(L"windows", L"device", L"", device, 256);
        m_savedDefault = device;
        // Tests start with a page printer that succeeds. The one found here goes back in TearDown,
        // so a test may switch to PrintFails without saving anything itself.
        m_previousPrinter = SetDiagnosisTestPagePrinter(&PrintWorks);
        // The store sits beside the local log, in a folder of the test's own.
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        // The process id keeps two runs at the same time out of each other's folder. The trailing
        // backslash is needed, because the log path and StorePath append a bare file name.
        m_folder = std::wstring(temp) + L"kt204-offline-" + std::to_wstring(GetCurrentProcessId()) + L"\\";
        CreateDirectoryW(m_folder.c_str(), nullptr);
        // This path is how the code under test learns of the folder. It has to be set before the
        // first search, or the answers would be stored somewhere other than where StorePath looks.
        host.settings.m_strLogFilePath = m_folder + L"KT204.log";
        // A store left by an earlier test of this process would answer questions that a test
        // expects to stay unanswered.
        DeleteWholeFile(StorePath());
    }
    void TearDown() override {
        ServiceReachable(true);
        SetDiagnosisTestPagePrinter(m_previousPrinter);
        sheet.reset();
        // A null value deletes the entry, which restores a computer that had no default printer
        // instead of leaving an empty one.
        WriteProfileStringW(L"windows", L"device", m_savedDefault.empty() ? nullptr : m_savedDefault.c_str());
        DeleteWholeFile(StorePath());
        // RemoveDirectoryW succeeds on an empty folder alone, so the store file has to go first.
        RemoveDirectoryW(m_folder.c_str());
        regtools::DeleteTree(HKEY_LOCAL_MACHINE, kProductKey);
    }
    std::wstring StorePath() const { return m_folder + kAnswerStoreFileName; }
    // Replaces the sheet of the previous call, so a reference returned earlier is dead after this.
    // The host and the view are attached after construction and before any task runs. A second
    // search takes a new sheet because the service settings may have changed in between.
    CKT204PropertySheet& Sheet() {
        sheet = std::make_unique<CKT204PropertySheet>(IDS_PRODUCT_NAME, WIZARD_DIAGNOSIS, nullptr, 0);
        sheet->m_pFrame = &host;
        sheet->SetView(&view);
        return *sheet;
    }
    // The LC-3400MF installed on LPT1: as the default printer, its device
    // answering there.
    void PlantLc3400() {
        computer.AddPrinter(kLc3400, kLc3400, L"LPT1:");
        // The entry has the form name,driver,port. The planted printer uses its driver's name as
        // its own name, so the same text stands in the first two places.
        WriteProfileStringW(L"windows", L"device", (std::wstring(kLc3400) + L"," + kLc3400 + L",LPT1:").c_str());
        // The device reports a short model, not the driver's name. The search has to ask the
        // service which driver names belong to that model before it can match the device with the
        // printer, and that makes the first of the two remembered questions.
        computer.SetParallelDevice("MFG:Varnelo;MDL:LC-3400MF;CLS:PRINTER;");
    }
    // A search with the service up: its answers are remembered.
    void SearchOnline() {
        // Needs a planted printer and settings that reach the service. A failed ASSERT leaves this
        // helper alone; the calling test goes on after it.
        RunSearchTask(Sheet());
        ASSERT_EQ(std::vector<int>{PAGE_DIAGNOSIS}, view.pages) << "the online search went to the diagnosis";
        ASSERT_TRUE(host.errors.empty());
        // Clears the page move and the texts of the online search, so later checks see the offline
        // part alone. The host needs no clearing, as its errors were just found empty.
        view.Clear();
    }
    // A missing file, one over the size limit and one that Read refuses all come back as an empty
    // list. A test that expects entries therefore also proves that the file is well formed.
    std::vector<answers::Entry> Stored() const {
        std::string bytes;
        std::vector<answers::Entry> entries;
        if (ReadWholeFile(StorePath(), answers::kMaxFileBytes, bytes)) answers::Read(bytes, entries);
        return entries;
    }
    std::vector<std::wstring> Messages() const {
        std::vector<std::wstring> texts;
        for (const auto& shown : view.messages) texts.push_back(shown.text);
        return texts;
    }

    PlantedComputer computer;
    FakeWizardHost host;
    RecordingView view;
    // Declared after the host and the view it points to, so C++ destroys it before them even where
    // TearDown did not run its reset.
    std::unique_ptr<CKT204PropertySheet> sheet;
    std::wstring m_folder, m_savedDefault;
    TestPagePrinter m_previousPrinter = nullptr;
};

}  // namespace

TEST_F(Offline, TheAnswersOfASearchAreRememberedWithTheirDate) {
    PlantLc3400();
    SearchOnline();
    std::vector<answers::Entry> entries = Stored();
    std::vector<std::string> pages;
    for (const answers::Entry& e : entries) {
        pages.push_back(e.page);
        EXPECT_TRUE(e.date == Today()) << e.page;
        EXPECT_EQ(std::string::npos, e.key.find("userkey")) << "a renewed user key keeps the answer";
        EXPECT_EQ(std::string::npos, e.key.find("c%5Fversion")) << "so does a program update";
    }
    // The name list comes first because the device's model is turned into driver names before
    // support is asked. Comparing the page names as a whole shows what was stored even when the
    // count is wrong.
    EXPECT_EQ((std::vector<std::string>{"GetDriverNameList_3.0.0.asp", "IsSupportedPrinter_3.0.0_.asp"}), pages);
    // Fatal, because the next two lines index the entries.
    ASSERT_EQ(2u, entries.size());
    // The query sent holds userkey, printerinfo, c%5Fversion and os, in that order. The key keeps
    // the question mark, printerinfo and os and drops the other two, so the same question matches
    // after either of those has changed.
    EXPECT_EQ("?printerinfo=LC%2D3400MF&os=6", entries[0].key);
    EXPECT_NE(std::string::npos, entries[1].answer.find("ISSUPPORTED#=%TRUE*=$"));
}

TEST_F(Offline, AnAnswerThatIsNotWholeIsNotRemembered) {
    PlantLc3400();
    // The support answer lacks its driver number.
    refsvc::SetFailure(R"({"page":"IsSupportedPrinter_3.0.0_.asp","mode":"raw",)"
                       R"("answer":"RESULT#=%TRUE*=$ISSUPPORTED#=%TRUE*=$PRINTERCLASS#=%LC*=$"})");
    // How this search ends is not looked at; what matters is what it leaves in the store.
    RunSearchTask(Sheet());
    std::vector<answers::Entry> entries = Stored();
    // The name list of the same search was whole and is kept. Wholeness is judged for each answer,
    // so one bad answer does not discard its neighbours.
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ("GetDriverNameList_3.0.0.asp", entries[0].page);
}

// The service gone: the remembered answers carry the search to the
// diagnosis, which runs all six checks; the scan driver question, which
// needs the service, is skipped with a line.
TEST_F(Offline, RememberedAnswersCarryTheSearchAndTheDiagnosis) {
    PlantLc3400();
    SearchOnline();
    ServiceReachable(false);
    // The service's request log still holds the online search. With it cleared, the empty list of
    // scan questions at the end speaks for the offline part alone.
    refsvc::Admin(L"POST", L"/admin/log/clear");

    CKT204PropertySheet& s = Sheet();
    RunSearchTask(s);
    // Two questions fail to reach the service, the name list and the support check, yet one error
    // is reported. With no scripted answer the handler gives up at the first, and from then on the
    // store is asked without another error.
    EXPECT_EQ(std::vector<int>{SVC_NETWORK_NOT_READY}, host.errors) << "asked once, given up";
    EXPECT_EQ(std::vector<int>{PAGE_DIAGNOSIS}, view.pages);
    EXPECT_EQ(1, s.m_printer.m_bForceLocal);
    EXPECT_EQ(L"C-LMFP", s.m_printer.m_strPrinterClass);
    ASSERT_EQ(1u, view.messages.size()) << "told once";
    // Both answers were stored by the online search of this test, so both dates given to the
    // notice are today's.
    EXPECT_EQ(OfflineNoticeText(Today(), Today()), view.messages[0].text);
    // The line above compares the notice with the function that makes such notices and would
    // accept a text without a date. This one checks that the day can be read in it.
    EXPECT_NE(std::wstring::npos, view.messages[0].text.find(base::Format(T(IDS_OFFLINE_DATE_FMT).c_str(), Today().year,
                                                                          Today().month, Today().day)));

    view.Clear();
    // One Yes to printing the test page and one Yes to having seen it come out, in the order of
    // the two messages expected below.
    view.answers = {IDYES, IDYES};
    RunDiagnoseTask(s);
    // The host was not cleared after the search, so the one error is still the search's and the
    // diagnosis has added none.
    EXPECT_EQ(std::vector<int>{SVC_NETWORK_NOT_READY}, host.errors) << "the diagnosis asks no more";
    EXPECT_EQ((std::vector<std::wstring>{T(IDS_DIAG_NO_REPAIR_INTRO) + T(IDS_DIAG_TEST_PRINT_ASK),
                                         T(IDS_DIAG_TEST_PRINTED_ASK)}),
              Messages())
        << "no second notice, no scan question";
    ASSERT_EQ(1u, view.posts.size());
    EXPECT_TRUE((RecordingView::Post{42, 0x1122} == view.posts[0]));
    EXPECT_EQ(T(IDS_DIAG_DONE_TITLE_FMT, kLc3400), view.Last(PAGE_DIAGNOSIS, IDC_PAGE_TITLE));
    // The expected guide is the offline closing text without its first character, followed by the
    // line on the skipped scan question. Both parts must be there, in this order.
    EXPECT_EQ(T(IDS_OFFLINE_DIAG_DONE).substr(1) + T(IDS_OFFLINE_SCAN_SKIPPED),
              view.Last(PAGE_DIAGNOSIS, IDC_PAGE_GUIDE));
    // The loop needs the mark ids to be consecutive from the connection to the test print. It asks
    // that each mark was switched on at some time, not that it stayed on.
    for (int mark = IDC_STEP_MARK_CONNECTION; mark <= IDC_STEP_MARK_TEST_PRINT; ++mark)
        EXPECT_TRUE(std::any_of(view.shows.begin(), view.shows.end(),
                                [&](const RecordingView::Item& i) { return i.id == mark && i.on; }))
            << "mark " << mark;
    EXPECT_EQ(1u, host.Group(1).size()) << "the success report";
    EXPECT_TRUE(ServiceTargets(L"IsSupportedScan_3.0.0.asp").empty());
}

// A user who keeps answering Yes reaches the repeat limit, and the search
// goes on offline as after a No.
TEST_F(Offline, TheRepeatLimitGoesOfflineToo) {
    PlantLc3400();
    SearchOnline();
    ServiceReachable(false);
    // An answer of 1 means repeat the call. There is one for each permitted call, so the handler
    // does not give up and the limit itself has to end the repeating.
    host.errorAnswers = std::deque<int>(kMaxServiceCalls, 1);
    CKT204PropertySheet& s = Sheet();
    RunSearchTask(s);
    // The last permitted call is reported to the handler as well. As the count stops exactly at
    // the limit, the second question of the search raised no error of its own.
    EXPECT_EQ(static_cast<size_t>(kMaxServiceCalls), host.errors.size());
    EXPECT_EQ(std::vector<int>{PAGE_DIAGNOSIS}, view.pages);
    ASSERT_EQ(1u, view.messages.size());
    EXPECT_EQ(OfflineNoticeText(Today(), Today()), view.messages[0].text);
}

// Windows 98: the device the USB hub walk finds is named by the service;
// offline its remembered answer names it.
TEST_F(Offline, OnWindows98TheHubWalksDeviceIsNamedFromTheRememberedAnswer) {
    host.osKind = OS_WIN98;
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    // The online search may fetch this package into the temporary folder. It is deleted after the
    // search so that it does not stay on the machine.
    const std::wstring package = std::wstring(temp) + L"Qdusb2.zip";
    computer.bus.AddController(0, L"ROOT98");
    // The device is known here by its two USB ids alone. Its model and its driver name have to
    // come from the service's answer to those ids.
    computer.bus.AddHub(L"ROOT98", {{1, 0x04E8, 0x3260}});
    RunSearchTask(Sheet());
    DeleteFileW(package.c_str());
    ASSERT_EQ(std::vector<int>{PAGE_DRIVER_UPDATE}, view.pages) << "the online search took the device";
    view.Clear();
    ServiceReachable(false);

    CKT204PropertySheet& s = Sheet();
    RunSearchTask(s);
    // The USB driver package's check, then the device's name: given up once each.
    EXPECT_EQ((std::vector<int>{SVC_NETWORK_NOT_READY, SVC_NETWORK_NOT_READY}), host.errors);
    EXPECT_EQ(std::vector<int>{PAGE_DRIVER_UPDATE}, view.pages);
    // The hub walk cannot supply either name. Finding both filled in proves that the remembered
    // answer was found by the device's ids and read in full.
    EXPECT_EQ(L"Varnelo LP-1200", s.m_printer.m_strModel);
    EXPECT_EQ(L"Varnelo LP-1200 Series", s.m_printer.m_strDriverName);
    EXPECT_EQ(1, s.m_printer.m_bForceLocal);
    ASSERT_EQ(1u, view.messages.size());
    EXPECT_EQ(OfflineNoticeText(Today(), Today()), view.messages[0].text);
}

// Answers of long ago are still used, and the notice says when they came;
// a model with no answer is listed as not supported.
TEST_F(Offline, AStaleAnswerIsUsedWithItsDateAndAModelWithoutAnswerIsListedUnsupported) {
    PlantLc3400();
    SearchOnline();
    // The answers came two years ago.
    std::vector<answers::Entry> entries = Stored();
    // With an empty list the loop below would change nothing, and the later checks would fail for
    // a reason hard to see.
    ASSERT_FALSE(entries.empty());
    // The date alone is changed, so the keys still match the questions of the second search.
    // Writing through answers::Write keeps the file in the form that Read accepts.
    for (answers::Entry& e : entries) e.date = {2024, 3, 9};
    ASSERT_TRUE(WriteWholeFile(StorePath(), answers::Write(entries)));
    // A second printer the service was never asked about.
    computer.AddPrinter(kLp1200, kLp1200, L"LPT2:");
    // The second printer was planted after the online search, so the store has nothing for it. One
    // search thus meets a question with an answer and one without.
    ServiceReachable(false);

    CKT204PropertySheet& s = Sheet();
    RunSearchTask(s);
    ASSERT_EQ(1u, view.messages.size());
    EXPECT_EQ(OfflineNoticeText({2024, 3, 9}, {2024, 3, 9}), view.messages[0].text);
    EXPECT_NE(std::wstring::npos, view.messages[0].text.find(L"2024년 3월 9일"))
        << testing::PrintToString(view.messages[0].text);
    // With one device on the ports its printer is taken; the other stays unsupported.
    EXPECT_EQ(std::vector<int>{PAGE_DIAGNOSIS}, view.pages);
    EXPECT_EQ(kLc3400, s.m_printer.m_strDriverName);
    ASSERT_EQ(2u, s.m_listAll.size());
    // A missing answer does not end the search: the record stays in the list and gets the same
    // support value as another vendor's printer.
    for (const CPrinterInfo* record : s.m_listAll)
        EXPECT_EQ(record->m_strDriverName == kLc3400 ? SUPPORT_SUPPORTED : SUPPORT_OTHER_VENDOR, record->m_nSupport)
            << testing::PrintToString(record->m_strDriverName);
}

TEST_F(Offline, TheListShowsAModelWithoutAnswerAsUnsupported) {
    // No device on the ports: the search lists its records.
    computer.AddPrinter(kLc3400, kLc3400, L"LPT1:");
    RunSearchTask(Sheet());
    // One entry and not two: the driver name list is asked for models reported by devices, and
    // here no device answers. The one question is the printer's support check.
    ASSERT_EQ(1u, Stored().size());
    view.Clear();
    computer.AddPrinter(kLp1200, kLp1200, L"LPT2:");
    ServiceReachable(false);
    RunSearchTask(Sheet());
    ASSERT_EQ(1u, view.rows.size()) << "the list is shown";
    // The columns are name, port, support and remark, and the rows follow the order of planting.
    // Neither printer gets a remark; they differ in the support text alone.
    std::vector<std::vector<std::wstring>> expected = {
        {kLc3400, L"LPT1:", T(IDS_SUPPORT_DIAG_OK), L""},
        {kLp1200, L"LPT2:", T(IDS_SUPPORT_DIAG_NO), L""},
    };
    EXPECT_EQ(expected, view.rows[0]);
}

// Without a remembered answer, or with a store that is broken, the search
// fails as it always did.
TEST_F(Offline, WithoutRememberedAnswersTheSearchFailsAsBefore) {
    struct Case {
        const char* name;
        std::string store;  // empty: no file
    };
    // This store is well formed and its answer is whole. What sets it apart is the key, which
    // belongs to a model that is not planted, so the case shows that a readable store is not
    // enough.
    std::string otherModel;
    {
        answers::Entry e{"GetDriverNameList_3.0.0.asp",
                         "?printerinfo=XQ%2D77&os=6",
                         "RESULT#=%TRUE*=$DRIVERNAME#=%Varnelo XQ-77*=$",
                         {2026, 1, 2}};
        otherModel = answers::Write({e});
    }
    // The three cases take different ways to the same end: no file to read, a file refused because
    // its record breaks off inside the answer, and a file that is read but has no matching key.
    const Case cases[] = {
        {"no store", ""},
        {"a broken store", "KT204 ANSWERS 1\nA\tGetDriverNameList_3.0.0.asp\t?x\t2026\t1\t2\tRES"},
        {"a store of other models", otherModel},
    };
    PlantLc3400();
    ServiceReachable(false);
    for (const Case& c : cases) {
        // Deleted in each round, also for the case without a file, because the store of the
        // previous case would otherwise still be there.
        DeleteWholeFile(StorePath());
        if (!c.store.empty()) {
            ASSERT_TRUE(WriteWholeFile(StorePath(), c.store));
        }
        view.Clear();
        // The host serves all the cases, so its errors would add up from one to the next.
        host.errors.clear();
        CKT204PropertySheet& s = Sheet();
        RunSearchTask(s);
        // The first unreachable question is put to the handler once. With nothing remembered for
        // it the search ends there, so no second question can add an error.
        EXPECT_EQ(std::vector<int>{SVC_NETWORK_NOT_READY}, host.errors) << c.name;
        EXPECT_TRUE(view.messages.empty()) << c.name << ": no offline notice";
        EXPECT_TRUE(view.pages.empty()) << c.name;
        // The title is the text that the error handler supplied, not one of the search's own.
        EXPECT_EQ(host.errorText, view.Last(PAGE_SEARCH, IDC_PAGE_TITLE)) << c.name;
        EXPECT_EQ(T(IDS_STATUS_CHECK_FAILED), view.Last(PAGE_SEARCH, IDC_PAGE_STATUS)) << c.name;
        ASSERT_EQ(1u, view.posts.size()) << c.name;
        EXPECT_TRUE((RecordingView::Post{WS_BTN_FINISH | WS_BTN_CANCEL_DISABLED, 1} == view.posts[0])) << c.name;
    }
}

// The driver reinstallation the diagnosis offers after a failed test print
// needs the service: offline it is not offered, and a line says why.
TEST_F(Offline, AFailedTestPrintOffersNoReinstallation) {
    PlantLc3400();
    SearchOnline();
    ServiceReachable(false);
    CKT204PropertySheet& s = Sheet();
    RunSearchTask(s);
    // Switched after the search and before the diagnosis, which is where the test page is printed.
    // TearDown puts the earlier routine back.
    SetDiagnosisTestPagePrinter(&PrintFails);
    view.Clear();
    // One answer is enough: it agrees to the test print. A further question would show up in
    // Messages and fail the comparison below.
    view.answers = {IDYES};
    RunDiagnoseTask(s);
    EXPECT_EQ(std::vector<std::wstring>{T(IDS_DIAG_NO_REPAIR_INTRO) + T(IDS_DIAG_TEST_PRINT_ASK)}, Messages())
        << "the reinstallation is not asked";
    // The view was cleared after the search, so its move to the diagnosis does not count here.
    EXPECT_TRUE(view.pages.empty()) << "no move to the driver update";
    EXPECT_EQ(T(IDS_DIAG_TEST_FAILED_GUIDE) + T(IDS_OFFLINE_REINSTALL_SKIPPED),
              view.Last(PAGE_DIAGNOSIS, IDC_PAGE_GUIDE));
    EXPECT_EQ(6, s.m_nFailureGuide);
    ASSERT_EQ(1u, view.posts.size());
    EXPECT_TRUE((RecordingView::Post{9, 0x10a2} == view.posts[0]));
}

// ---- the store's format ---------------------------------------------------------------------

TEST(AnswerStoreFormat, OnlyWholeAnswersOfTheSupportPagesAreKept) {
    struct Case {
        const char* page;
        const char* answer;
        bool whole;
    };
    // A field is written as NAME#=%value*=$ and is not accepted without its end mark. RESULT must
    // be TRUE, and the page decides what else is needed. For the support page that depends on the
    // value: TRUE needs both PRINTERCLASS and DRIVERNO, FALSE and NOTINFO need nothing more, and
    // an unknown value such as MAYBE is refused.
    const Case cases[] = {
        {"IsSupportedPrinter_3.0.0_.asp", "RESULT#=%TRUE*=$ISSUPPORTED#=%TRUE*=$PRINTERCLASS#=%LP*=$DRIVERNO#=%12*=$",
         true},
        {"IsSupportedPrinter_3.0.0_.asp", "RESULT#=%TRUE*=$ISSUPPORTED#=%TRUE*=$PRINTERCLASS#=%LP*=$", false},
        {"IsSupportedPrinter_3.0.0_.asp", "RESULT#=%TRUE*=$ISSUPPORTED#=%FALSE*=$", true},
        {"IsSupportedPrinter_3.0.0_.asp", "RESULT#=%TRUE*=$ISSUPPORTED#=%NOTINFO*=$", true},
        {"IsSupportedPrinter_3.0.0_.asp", "RESULT#=%TRUE*=$ISSUPPORTED#=%MAYBE*=$", false},
        {"IsSupportedPrinter_3.0.0_.asp", "RESULT#=%WRONGUSERKEY*=$ISSUPPORTED#=%FALSE*=$", false},
        {"GetDriverNameList_3.0.0.asp", "RESULT#=%TRUE*=$DRIVERNAME#=%A&B*=$", true},
        {"GetDriverNameList_3.0.0.asp", "RESULT#=%TRUE*=$DRIVERNAME#=%*=$", true},  // an unknown device
        {"GetDriverNameList_3.0.0.asp", "RESULT#=%TRUE*=$DRIVERNAME#=%A&B", false},
        {"GetDriverName_3.0.0.asp", "RESULT#=%TRUE*=$", false},
        {"GetUSBPortName_3.0.0.asp", "RESULT#=%TRUE*=$ISMICROSOFT#=%TRUE*=$VID_PID#=%V*=$PORTNAME#=%USB001*=$", true},
        {"GetUSBPortName_3.0.0.asp", "RESULT#=%TRUE*=$ISMICROSOFT#=%TRUE*=$VID_PID#=%V*=$", false},
        {"GetUSBPrinterInfo_3.0.0.asp", "RESULT#=%TRUE*=$USBPRINTERMODELNAME#=%M*=$USBPRINTERDRIVERNAME#=%D*=$", true},
        {"GetUSBPrinterInfo_3.0.0.asp", "RESULT#=%NOTDRIVERINFO*=$", false},  // an unknown device is asked again
        {"SaveLog_3.1.0.asp", "RESULT#=%TRUE*=$", false},                     // not a support page
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.whole, answers::IsWholeAnswer(c.page, c.answer)) << c.page << " " << c.answer;
}

TEST(AnswerStoreFormat, AFullStoreDropsTheOldestAndANewAnswerReplacesItsQuery) {
    // All entries share one page, so the key alone tells their queries apart. The names parameter
    // lets a later entry carry a different answer for the same key.
    auto entry = [](const char* key, answers::Date date, const char* names = "A") {
        return answers::Entry{"GetDriverNameList_3.0.0.asp", key,
                              std::string("RESULT#=%TRUE*=$DRIVERNAME#=%") + names + "*=$", date};
    };
    std::vector<answers::Entry> entries;
    ASSERT_TRUE(answers::Remember(entries, entry("?a", {2026, 5, 1}), 3));
    ASSERT_TRUE(answers::Remember(entries, entry("?b", {2025, 1, 1}), 3));
    ASSERT_TRUE(answers::Remember(entries, entry("?c", {2026, 1, 1}), 3));
    // The limit is three, so this fourth entry pushes one out. It is ?b, dated 2025-01-01,
    // although ?a was added before it: the date decides, not the place in the list.
    ASSERT_TRUE(answers::Remember(entries, entry("?d", {2026, 6, 1}), 3));
    std::vector<std::string> keys;
    for (const auto& e : entries) keys.push_back(e.key);
    EXPECT_EQ((std::vector<std::string>{"?a", "?c", "?d"}), keys) << "the oldest answer went";
    // The store is full again, but ?a is already in it. Its answer is replaced and nothing is
    // dropped, so the size stays at three.
    ASSERT_TRUE(answers::Remember(entries, entry("?a", {2026, 7, 1}, "B"), 3));
    ASSERT_EQ(3u, entries.size());
    EXPECT_EQ("RESULT#=%TRUE*=$DRIVERNAME#=%B*=$", answers::Find(entries, "GetDriverNameList_3.0.0.asp", "?a")->answer);
    // A month of 13 is refused when the entry is added, so it cannot reach the file.
    EXPECT_FALSE(answers::Remember(entries, entry("?e", {2026, 13, 1}), 3)) << "no such date";
    std::vector<answers::Entry> read;
    ASSERT_TRUE(answers::Read(answers::Write(entries), read));
    // Reading and writing once more must give the same bytes, which covers every stored field and
    // the order of the entries in one comparison.
    EXPECT_EQ(answers::Write(entries), answers::Write(read));
}

TEST(AnswerStoreFormat, AStoreNotWholeInEveryPartIsRefused) {
    const std::string good = answers::Write(
        {{"GetDriverNameList_3.0.0.asp", "?printerinfo=LP", "RESULT#=%TRUE*=$DRIVERNAME#=%A*=$", {2026, 1, 2}}});
    // Each variant below spoils one property and leaves the rest as it was, so a refusal can be
    // put down to that property. Here the closing END line with its count is gone.
    std::string noEnd = good.substr(0, good.rfind("END"));
    std::string badDate = good;
    // The pattern is ten characters long and so is its replacement, so the month turns from 1 to 0
    // and nothing else moves.
    badDate.replace(badDate.find("\t2026\t1\t2\t"), 10, "\t2026\t0\t2\t");
    std::string notWhole = good;
    // Takes the three characters of the last field's end mark and leaves the line break. The lines
    // of the file are still in order, but the answer in the record is no longer whole.
    notWhole.replace(notWhole.find("*=$\n"), 3, "");
    std::string twice = good;
    // Copies the record, from the character after the line break before A up to END, and inserts
    // the copy before END. The count is then raised from 1 to 2 to match, which leaves the
    // repeated query as the one thing wrong.
    twice.insert(twice.find("END"), twice.substr(twice.find("\nA\t") + 1, twice.find("END") - twice.find("\nA\t") - 1));
    twice.replace(twice.rfind("END\t1"), 5, "END\t2");
    // The fifth variant loses just its last byte, so even a cut that spares the END line and its
    // count is noticed.
    for (const std::string& bytes : {noEnd, badDate, notWhole, twice, good.substr(0, good.size() - 1)}) {
        std::vector<answers::Entry> read;
        EXPECT_FALSE(answers::Read(bytes, read)) << bytes;
        // A refused file yields no entries at all, not the ones read before the bad place.
        EXPECT_TRUE(read.empty());
    }
    std::vector<answers::Entry> read;
    // The counterpart: the unchanged bytes are accepted, so the refusals above come from the
    // changes made.
    EXPECT_TRUE(answers::Read(good, read));
}
