// Task 1 (printer search and support check) and the search page's Next and
// Cancel handlers, run on the test thread against a planted computer and the
// reference web service.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "WizardTestSupport.h"
#include "base/Resources.h"
#include "base/Text.h"
#include "core/OsKind.h"
#include "lang/resource.h"
#include "service/ServiceCodes.h"
#include "tests/common/RefService.h"
#include "tests/common/RegTools.h"
#include "tests/common/TestProcess.h"
#include "wizard/KT204PropertySheet.h"

namespace {

const wchar_t kProductKey[] = L"SOFTWARE\\Varnelo\\KT204";
// The page names select requests from the reference service's log, so they must match the pages
// the program asks for, character by character.
const wchar_t kIsSupported[] = L"IsSupportedPrinter_3.0.0_.asp";
const wchar_t kNameList[] = L"GetDriverNameList_3.0.0.asp";

std::wstring T(UINT id) { return base::LoadText(id); }
// Loads a format text and fills in one wide string; a text with more placeholders cannot be used
// here.
std::wstring T(UINT id, const std::wstring& value) { return base::Format(T(id).c_str(), value.c_str()); }

// The report group for the results of a search. The host also collects reports of other groups,
// such as 6 for the devices found, and Group() sorts them out.
constexpr int kSearchResults = 5;

// Plants come first, then the sheet is made and the task runs to its end on the test thread. After
// that the outcome can be read from three places: the sheet's own fields, the view's recorded page
// moves, texts and posts, and the host's recorded reports and errors.
class Search : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(refsvc::Available()) << "the reference web service must run on this machine";
        refsvc::Reset();
        // Emptied before the service settings are written, since the delete would remove them too.
        regtools::DeleteTree(HKEY_LOCAL_MACHINE, kProductKey);
        PointSettingsAtReferenceService();
    }
    void TearDown() override {
        sheet.reset();
        // A test may have told the service to fail on a page for good. That state lives in the
        // service and not in the fixture, so it has to be cleared for the tests that follow.
        refsvc::Admin(L"POST", L"/admin/failure/clear");
        regtools::DeleteTree(HKEY_LOCAL_MACHINE, kProductKey);
    }
    // The sheet as the frame makes it, with the recorders in place of the
    // window and the frame.
    CKT204PropertySheet& Sheet(int mode) {
        // The earlier sheet is destroyed by this assignment, so references to it must not be used
        // afterwards. The frame and the view are attached below, before a task can need them.
        sheet = std::make_unique<CKT204PropertySheet>(IDS_PRODUCT_NAME, mode, nullptr, 0);
        sheet->m_pFrame = &host;
        sheet->SetView(&view);
        return *sheet;
    }
    // Returns when the search is over, so the caller can check the sheet at once. It clears
    // neither the view nor the host; a test that searches twice has to do that itself.
    CKT204PropertySheet& RunSearch(int mode) {
        CKT204PropertySheet& made = Sheet(mode);
        RunSearchTask(made);
        return made;
    }

    PlantedComputer computer;
    FakeWizardHost host;
    RecordingView view;
    // Points to the host and the view declared above it, and is therefore destroyed before them.
    std::unique_ptr<CKT204PropertySheet> sheet;
};

// ---- the decision after the search, and Next with no row chosen ---------------------------

// A report of the search result group.
struct ExpectedReport {
    const wchar_t* driverName;
    // A function and not a string, because the tables are built before main runs while the
    // resource text should be loaded when the test needs it. Lambdas without captures convert to
    // this type.
    std::wstring (*text)();
    int detailClass;
};

// Differs from -1 and 0 and from the page ids, all of which Next can return, so it can mark the
// cases in which Next is not called.
constexpr LRESULT kNoNext = -2;  // the search moved on to another page

// The defaults describe a search that stays on its page, lists nothing, opens no failure guide and
// takes no printer, so a case names just what differs. The designated initializers must follow the
// order of the members; a new member has to be placed with that in mind.
struct DecisionCase {
    const char* name;
    int mode;
    void (*plant)(PlantedComputer&);
    size_t listed = 0;  // records offered (m_listAll)
    int page = -1;      // the page the search moved to, or -1: it stayed and posted
    // Compared when page is -1. A search that moved to another page must not have posted anything.
    RecordingView::Post post = {WS_BTN_NONE, WS_PAGE_GUIDE};
    int failureGuide = 0;
    std::wstring (*title)() = nullptr;  // the last title, or nullptr: not looked at
    std::wstring (*guide)() = nullptr;
    std::vector<ExpectedReport> reports = {};
    // The printer taken (m_printer), or nullptr: none.
    const wchar_t* printer = nullptr;
    // This and the network kind are checked only when a printer is named above.
    int forceLocal = 0;
    int networkKind = NETKIND_LOCAL;
    // Next with no row selected: its result and the failure guide it opened.
    LRESULT next = kNoNext;
    // When null, Next must neither start a program nor end the wizard.
    const wchar_t* guideParameters = nullptr;
    // m_printer after the search and Next (0 / nullptr: not looked at).
    int kind = 0;
    const wchar_t* version = nullptr;
};

// Lets the test framework print a failing case by its name instead of dumping its bytes.
void PrintTo(const DecisionCase& c, std::ostream* os) { *os << c.name; }

// The printer and a device answering for it. Without the second line the printer would count as
// installed but not connected, and the search would not go on to the diagnosis by itself.
void PlantLp1200(PlantedComputer& c) {
    c.AddPrinter(L"Varnelo LP-1200 Series", L"Varnelo LP-1200 Series", L"USB001");
    c.AddUsbDevice("MFG:Varnelo;MDL:LP-1200;CLS:PRINTER;");
}
// Both the printer and a TCP port of the same name are planted. The port is what allows the search
// to class the printer as a network one.
void PlantNetworkPrinter(PlantedComputer& c) {
    c.AddPrinter(L"Varnelo LP-3500N", L"Varnelo LP-3500N", L"IP_10.0.0.7");
    c.AddTcpPort(L"IP_10.0.0.7");
}
// A device with no printer and no driver, so the service's name list is the one source for its
// driver name.
void PlantLc3400Device(PlantedComputer& c) { c.AddUsbDevice("MFG:Varnelo;MDL:LC-3400MF;CLS:PRINTER;"); }

// The parameters expected when Next opens the failure guide numbered 9; the number appears in them
// again.
const wchar_t kGuide9[] = L"-Trouvex=9&Lng=KOR";

// The first five cases end with nothing listed: records that cannot be used are put aside, and
// their names appear in the title and the reports in upper case. The next ones have one record
// each, or findings that merge into one. Several records come last and show when the search still
// chooses by itself and when it has to ask.
const DecisionCase kDecisions[] = {
    {.name = "OnlyAnotherVendorsPrinter",
     .mode = WIZARD_DIAGNOSIS,
     .plant = [](PlantedComputer& c) { c.AddPrinter(L"HP LaserJet 1020", L"HP LaserJet 1020", L"USB001"); },
     .failureGuide = 9,
     .title = [] { return T(IDS_SEARCH_FOUND_FMT, L"HP LASERJET 1020"); },
     .guide = [] { return T(IDS_SEARCH_OTHER_BRAND_GUIDE); },
     .reports = {{L"", [] { return T(IDS_LOG_NO_PRINTER_FMT, L"HP LASERJET 1020"); }, 11}},
     .next = -1,
     .guideParameters = kGuide9},
    {.name = "AModelTheServiceDoesNotKnow",
     .mode = WIZARD_DRIVER_UPDATE,
     .plant = [](PlantedComputer& c) { c.AddPrinter(L"ML-1610", L"Samsong ML-1610 Series", L"LPT1:"); },
     .failureGuide = 9,
     .title = [] { return T(IDS_SEARCH_FOUND_FMT, L"SAMSONG ML-1610 SERIES"); },
     .guide = [] { return T(IDS_SEARCH_OTHER_BRAND_GUIDE); },
     .reports = {{L"", [] { return T(IDS_LOG_NO_PRINTER_FMT, L"SAMSONG ML-1610 SERIES"); }, 11}},
     .next = -1,
     .guideParameters = kGuide9},
    {.name = "AnUnknownModelOfTheMakerAndAnotherVendor",
     .mode = WIZARD_DIAGNOSIS,
     .plant =
         [](PlantedComputer& c) {
             // The two names land in different groups, the maker's own and the others. The title
             // joins both with a slash, while each group gets a report of its own.
             c.AddPrinter(L"Varnelo XQ-77", L"Varnelo XQ-77", L"USB001");
             c.AddPrinter(L"Epson Stylus C88", L"Epson Stylus C88", L"LPT1:");
         },
     .failureGuide = 9,
     .title = [] { return T(IDS_SEARCH_FOUND_FMT, L"VARNELO XQ-77 / EPSON STYLUS C88"); },
     .guide = [] { return T(IDS_SEARCH_OWN_UNSUPPORTED_GUIDE); },
     .reports = {{L"", [] { return T(IDS_LOG_NO_PRINTER_FMT, L"VARNELO XQ-77"); }, 11},
                 {L"", [] { return T(IDS_LOG_NO_PRINTER_FMT, L"EPSON STYLUS C88"); }, 11}},
     .next = -1,
     .guideParameters = kGuide9},
    {.name = "NoPrinterAtAll",
     .mode = WIZARD_DIAGNOSIS,
     .plant = [](PlantedComputer&) {},
     .failureGuide = 9,
     .title = [] { return T(IDS_SEARCH_NOTHING_FOUND); },
     .guide = [] { return T(IDS_DIAG_NO_PRINTER_GUIDE); },
     .reports = {{L"", [] { return T(IDS_LOG_NO_PRINTER_AT_ALL); }, 11}},
     .next = -1,
     .guideParameters = kGuide9},
    {.name = "OnlyAFaxPrinter",
     .mode = WIZARD_DRIVER_UPDATE,
     .plant = [](PlantedComputer& c) { c.AddPrinter(L"Fax", L"Microsoft Shared Fax Driver", L"SHRFAX:"); },
     .failureGuide = 9,
     .title = [] { return T(IDS_SEARCH_NOTHING_FOUND); },
     .guide = [] { return T(IDS_DIAG_NO_PRINTER_GUIDE); },
     .reports = {{L"", [] { return T(IDS_LOG_NO_PRINTER_AT_ALL); }, 11}},
     .next = -1,
     .guideParameters = kGuide9},
    {.name = "ASupportedUsbPrinterWhoseDeviceAnswersGoesStraightToTheDiagnosis",
     .mode = WIZARD_DIAGNOSIS,
     .plant = PlantLp1200,
     .listed = 1,
     .page = PAGE_DIAGNOSIS,
     .printer = L"Varnelo LP-1200 Series",
     .forceLocal = 1,
     .kind = PRINTER_KIND_INSTALLED},
    {.name = "ASupportedPrinterInTheDriverUpdateIsSummed",
     .mode = WIZARD_DRIVER_UPDATE,
     .plant = PlantLp1200,
     .listed = 1,
     .title = [] { return T(IDS_SEARCH_FOUND_FMT, L"Varnelo LP-1200 Series"); },
     .guide =
         [] {
             // The summary is put together from three texts: the name, the port and what Next will
             // do.
             return T(IDS_SEARCH_SUMMARY_NAME_FMT, L"Varnelo LP-1200 Series") +
                    T(IDS_SEARCH_SUMMARY_PORT_FMT, L"USB001") + T(IDS_SEARCH_SUMMARY_UPDATE);
         },
     .printer = L"Varnelo LP-1200 Series",
     .next = 0,
     .kind = PRINTER_KIND_INSTALLED},
    {.name = "ADeviceWhoseDriverIsInstalledIsListedOnceAsTheDriver",
     .mode = WIZARD_DIAGNOSIS,
     .plant =
         [](PlantedComputer& c) {
             // The device's model leads to the name of the installed driver, so the two findings
             // become one record. It keeps the driver's kind, and because no printer uses the
             // driver, the search goes to the driver update and not to the diagnosis.
             c.AddDriver(L"Varnelo LP-1200 Series");
             c.AddUsbDevice("MFG:Varnelo;MDL:LP-1200;CLS:PRINTER;");
         },
     .listed = 1,
     .page = PAGE_DRIVER_UPDATE,
     .printer = L"Varnelo LP-1200 Series",
     .forceLocal = 1,
     .kind = PRINTER_KIND_DRIVER,
     .version = L"0.00"},
    {.name = "AnUnsupportedPrinterOfTheMakerContinuesAsAReinstallation",
     .mode = WIZARD_DIAGNOSIS,
     .plant = [](PlantedComputer& c) { c.AddPrinter(L"Varnelo SP-100", L"Varnelo SP-100", L"LPT1:"); },
     .listed = 1,
     .failureGuide = 10,
     .title = [] { return T(IDS_SEARCH_FOUND_FMT, L"Varnelo SP-100"); },
     .guide = [] { return T(IDS_SEARCH_SUMMARY_UNSUPPORTED); },
     .printer = L"Varnelo SP-100",
     .next = IDD_PAGE_DRIVER_UPDATE,
     .kind = PRINTER_KIND_DRIVER,
     .version = L"0.00"},
    {.name = "ASupportedNetworkPrinterGoesToTheDiagnosis",
     .mode = WIZARD_DIAGNOSIS,
     .plant = PlantNetworkPrinter,
     .listed = 1,
     .page = PAGE_DIAGNOSIS,
     .printer = L"Varnelo LP-3500N",
     .networkKind = NETKIND_MONITORED,
     .kind = PRINTER_KIND_INSTALLED},
    {.name = "ANetworkPrinterInTheDriverUpdateOpensGuide8",
     .mode = WIZARD_DRIVER_UPDATE,
     .plant = PlantNetworkPrinter,
     .listed = 1,
     .failureGuide = 10,
     .title = [] { return T(IDS_SEARCH_FOUND_FMT, L"Varnelo LP-3500N"); },
     .guide = [] { return T(IDS_SEARCH_SUMMARY_UNSUPPORTED); },
     .printer = L"Varnelo LP-3500N",
     .next = -1,
     .guideParameters = L"-Trouvex=8&Lng=KOR",
     .kind = PRINTER_KIND_INSTALLED},
    {.name = "TheOnlyDeviceTakesItsPrinterAmongSeveral",
     .mode = WIZARD_DIAGNOSIS,
     .plant =
         [](PlantedComputer& c) {
             // Two printers are listed, yet one device answers and it fits the first. That is
             // enough to choose, so no list is shown.
             PlantLp1200(c);
             c.AddPrinter(L"Varnelo SP-100", L"Varnelo SP-100", L"LPT1:");
         },
     .listed = 2,
     .page = PAGE_DIAGNOSIS,
     .printer = L"Varnelo LP-1200 Series",
     .forceLocal = 1,
     .kind = PRINTER_KIND_INSTALLED},
    // The only device answers for the LP-1200, but the user may mean the
    // network printer: the list is shown.
    {.name = "ANetworkPrinterBesideTheOnlyDeviceShowsTheList",
     .mode = WIZARD_DIAGNOSIS,
     .plant =
         [](PlantedComputer& c) {
             PlantLp1200(c);
             PlantNetworkPrinter(c);
         },
     .listed = 2,
     .post = {WS_BTN_NONE, WS_PAGE_SEARCH_LIST},
     .title = [] { return T(IDS_SEARCH_PICK_DIAG_TITLE); },
     .next = -1},
    {.name = "ADeviceWithoutADriverIsSummedInTheDriverUpdate",
     .mode = WIZARD_DRIVER_UPDATE,
     .plant = PlantLc3400Device,
     .listed = 1,
     .title = [] { return T(IDS_SEARCH_FOUND_FMT, L"Varnelo LC-3400MF Series"); },
     .guide =
         [] {
             // The port reads USB and not USB001: a device without a printer has no spooler port,
             // so the place where it was found stands there.
             return T(IDS_SEARCH_SUMMARY_NAME_FMT, L"Varnelo LC-3400MF Series") +
                    T(IDS_SEARCH_SUMMARY_PORT_FMT, L"USB") + T(IDS_SEARCH_SUMMARY_DEVICE);
         },
     .printer = L"Varnelo LC-3400MF Series",
     .next = 0,
     .kind = PRINTER_KIND_PORT_DEVICE},
    {.name = "ADeviceWithoutADriverGoesToTheInstallationInTheDiagnosis",
     .mode = WIZARD_DIAGNOSIS,
     .plant = PlantLc3400Device,
     .listed = 1,
     .page = PAGE_DRIVER_UPDATE,
     .printer = L"Varnelo LC-3400MF Series",
     .forceLocal = 1,
     .kind = PRINTER_KIND_PORT_DEVICE},
    {.name = "SeveralPrintersNoneSupported",
     .mode = WIZARD_DIAGNOSIS,
     .plant =
         [](PlantedComputer& c) {
             // Two printers share one unsupported driver and both are listed. With nothing to
             // prefer, the user is shown the list, and Next without a chosen row stays on the
             // page.
             c.AddPrinter(L"SP-100 Office", L"Varnelo SP-100", L"LPT1:");
             c.AddPrinter(L"SP-100 Home", L"Varnelo SP-100", L"LPT2:");
         },
     .listed = 2,
     .post = {WS_BTN_NONE, WS_PAGE_SEARCH_LIST},
     .title = [] { return T(IDS_SEARCH_NONE_SUPPORTED_TITLE); },
     .next = -1},
};

class SearchDecision : public Search, public testing::WithParamInterface<DecisionCase> {};

TEST_P(SearchDecision, OutcomeAndNextWithNoRowChosen) {
    const DecisionCase& c = GetParam();
    // Planted before the sheet is made and the search runs, since the search reads the computer
    // once through.
    c.plant(computer);
    CKT204PropertySheet& s = RunSearch(c.mode);

    EXPECT_EQ(c.listed, s.m_listAll.size());
    // The two outcomes exclude each other: either the page changes and nothing is posted, or there
    // is one post and no page change.
    if (c.page >= 0) {
        EXPECT_EQ(std::vector<int>{c.page}, view.pages);
        EXPECT_TRUE(view.posts.empty()) << "the page change ends the task";
    } else {
        EXPECT_TRUE(view.pages.empty());
        // Fatal, as the next lines read the first post.
        ASSERT_EQ(1u, view.posts.size());
        EXPECT_EQ(c.post.buttons, view.posts[0].buttons);
        EXPECT_EQ(c.post.pages, view.posts[0].pages);
    }
    EXPECT_EQ(c.failureGuide, s.m_nFailureGuide);
    if (c.title) {
        EXPECT_EQ(c.title(), view.Last(PAGE_SEARCH, IDC_PAGE_TITLE));
    }
    if (c.guide) {
        EXPECT_EQ(c.guide(), view.Last(PAGE_SEARCH, IDC_PAGE_GUIDE));
    }
    // Reports of other groups, such as the one on the devices found, are left out, so a case lists
    // just what it says about the result.
    std::vector<FakeWizardHost::Record> reports = host.Group(kSearchResults);
    ASSERT_EQ(c.reports.size(), reports.size());
    for (size_t i = 0; i < reports.size(); ++i) {
        EXPECT_EQ(c.reports[i].driverName, reports[i].driverName);
        EXPECT_EQ(c.reports[i].text(), reports[i].text);
        EXPECT_EQ(c.reports[i].detailClass, reports[i].detailClass);
    }
    // A case without a printer leaves m_printer unchecked here; it does not claim that it is
    // empty.
    if (c.printer) {
        EXPECT_EQ(c.printer, s.m_printer.GetDriverOrModel());
        EXPECT_EQ(c.forceLocal, s.m_printer.m_bForceLocal);
        EXPECT_EQ(c.networkKind, s.m_printer.m_nNetworkKind);
    }
    EXPECT_TRUE(host.errors.empty());

    if (c.next != kNoNext) {
        // What the view recorded during the search is dropped, so the programs and the ending
        // checked below come from Next.
        view.Clear();
        // With a single record Next works on m_printer although no row is chosen. After a list it
        // has nothing to work on and returns -1.
        EXPECT_EQ(c.next, SearchPageNext(s, -1));
        if (c.guideParameters) {
            ASSERT_EQ(1u, view.programs.size());
            EXPECT_EQ(c.guideParameters, view.programs[0].parameters);
            const std::wstring program = L"Varnelo\\KT204\\Trouvex.exe";
            const std::wstring& path = view.programs[0].path;
            // Just the end of the path is compared, because the folder before it depends on the
            // machine. The expected end is 25 characters long; for a shorter path min makes substr
            // start at 0, so the comparison fails cleanly instead of substr throwing.
            EXPECT_EQ(program, path.substr(path.size() - std::min(path.size(), program.size())));
            EXPECT_EQ(std::vector<int>{1}, view.ended);
        } else {
            EXPECT_TRUE(view.programs.empty());
            EXPECT_TRUE(view.ended.empty());
        }
    }
    // Checked after Next because Next can change the record: an unsupported installed printer that
    // continues as a reinstallation becomes a driver record of version 0.00.
    if (c.kind) {
        EXPECT_EQ(c.kind, s.m_printer.m_nKind);
    }
    if (c.version) {
        EXPECT_EQ(c.version, s.m_printer.m_strVersion);
    }
}

// The case names become part of the test names, so they must be unique and consist of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Computers, SearchDecision, testing::ValuesIn(kDecisions),
                         [](const testing::TestParamInfo<DecisionCase>& info) { return info.param.name; });

// ---- several records: the list, and Next on a chosen row -----------------------------------

// Printers of the maker (supported, unsupported, on the network), a driver
// without a printer, a device without a driver, another vendor's device on
// the parallel port and a device of the maker the service does not know.
void PlantOffice(PlantedComputer& c) {
    // This printer is planted without a device that answers for it, unlike in PlantLp1200. The
    // devices below do not fit a planted printer either, so nothing can be chosen automatically
    // and the list appears.
    c.AddPrinter(L"Varnelo LP-1200 Series", L"Varnelo LP-1200 Series", L"USB001");
    c.AddPrinter(L"Varnelo SP-100", L"Varnelo SP-100", L"LPT1:");
    PlantNetworkPrinter(c);
    c.AddDriver(L"Varnelo IJ-560");
    // It answers on LPT1, the port of the second printer, but reports another vendor's model. It
    // becomes a row of its own and is not taken for that printer's device.
    c.SetParallelDevice("MFG:HP;MDL:DeskJet 840C;CLS:PRINTER;");
    PlantLc3400Device(c);
    c.AddUsbDevice("MFG:Varnelo;MDL:KT-9000;CLS:PRINTER;");
}

TEST_F(Search, SeveralRecordsAreListedWithTheTextsOfTheMode) {
    // The same computer is searched in both modes. The support texts differ throughout, and the
    // network printer changes its verdict: it can be diagnosed but not updated. Devices appear
    // under the model they report, even where the service has supplied a driver name, and the two
    // unusable devices come last.
    struct {
        int mode;
        UINT title;
        std::vector<std::vector<std::wstring>> rows;
    } cases[] = {
        {WIZARD_DIAGNOSIS,
         IDS_SEARCH_PICK_DIAG_TITLE,
         {{L"Varnelo LP-1200 Series", L"USB001", T(IDS_SUPPORT_DIAG_OK), L""},
          {L"Varnelo SP-100", L"LPT1:", T(IDS_SUPPORT_DIAG_NO), L""},
          {L"Varnelo LP-3500N", L"IP_10.0.0.7", T(IDS_SUPPORT_DIAG_OK), T(IDS_REMARK_NETWORK)},
          {L"Varnelo IJ-560", L"", T(IDS_SUPPORT_DIAG_OK), T(IDS_REMARK_REINSTALL)},
          {L"LC-3400MF", L"USB", T(IDS_SUPPORT_DIAG_OK), T(IDS_REMARK_NO_DRIVER)},
          {L"DeskJet 840C", L"LPT1:", T(IDS_SUPPORT_NONE_DIAG), L""},
          {L"KT-9000", L"USB", T(IDS_SUPPORT_NONE_DIAG), L""}}},
        {WIZARD_DRIVER_UPDATE,
         IDS_SEARCH_PICK_UPDATE_TITLE,
         {{L"Varnelo LP-1200 Series", L"USB001", T(IDS_SUPPORT_SEARCH_OK), L""},
          {L"Varnelo SP-100", L"LPT1:", T(IDS_SUPPORT_SEARCH_NO), L""},
          {L"Varnelo LP-3500N", L"IP_10.0.0.7", T(IDS_SUPPORT_SEARCH_NO), T(IDS_REMARK_NETWORK)},
          {L"Varnelo IJ-560", L"", T(IDS_SUPPORT_SEARCH_OK), T(IDS_REMARK_REINSTALL)},
          {L"LC-3400MF", L"USB", T(IDS_SUPPORT_SEARCH_OK), T(IDS_REMARK_NO_DRIVER)},
          {L"DeskJet 840C", L"LPT1:", T(IDS_SUPPORT_NONE_SEARCH), L""},
          {L"KT-9000", L"USB", T(IDS_SUPPORT_NONE_SEARCH), L""}}},
    };
    // Planted once, before the loop. A second call would add every printer and device again and
    // double the rows.
    PlantOffice(computer);
    for (const auto& c : cases) {
        // The rows and posts of the first mode would otherwise be counted with those of the
        // second.
        view.Clear();
        CKT204PropertySheet& s = RunSearch(c.mode);
        ASSERT_EQ(1u, view.rows.size()) << c.mode;
        EXPECT_EQ(c.rows, view.rows[0]) << c.mode;
        EXPECT_EQ(T(c.title), view.Last(PAGE_SEARCH, IDC_PAGE_TITLE)) << c.mode;
        EXPECT_EQ(T(IDS_SEARCH_STATUS_DONE), view.Last(PAGE_SEARCH, IDC_PAGE_STATUS)) << c.mode;
        ASSERT_EQ(1u, view.posts.size()) << c.mode;
        // The casts give both sides the same type, as the recorded post keeps the message
        // parameters' own types.
        EXPECT_EQ(static_cast<WPARAM>(WS_BTN_NONE), view.posts[0].buttons) << c.mode;
        EXPECT_EQ(static_cast<LPARAM>(WS_PAGE_SEARCH_LIST), view.posts[0].pages) << c.mode;
        // Tells Next that a row has to be chosen.
        EXPECT_EQ(0, s.m_bSinglePrinter) << c.mode;
        EXPECT_EQ(0, s.m_nFailureGuide) << c.mode;
        EXPECT_TRUE(view.pages.empty()) << c.mode;
    }
}

// The defaults describe a Next that stays on the page and does nothing: no message, no report, no
// program and no printer taken.
struct NextCase {
    const char* name;
    int mode;
    // The index of a row in the list that PlantOffice leads to, or -1 for none.
    int selected;
    std::deque<int> answers = {};
    // Follows the convention of Windows wizard pages: -1 stays, 0 goes to the following page, and
    // a dialog id jumps to that page.
    LRESULT result = -1;
    std::wstring (*message)() = nullptr;  // nullptr: no message
    // Compared only when a message is expected.
    UINT messageType = MB_OK;
    std::vector<ExpectedReport> reports = {};
    const wchar_t* guideParameters = nullptr;
    // m_printer afterwards (nullptr: still empty), its kind and version.
    const wchar_t* printer = nullptr;
    int kind = 0;
    const wchar_t* version = nullptr;
};

void PrintTo(const NextCase& c, std::ostream* os) { *os << c.name; }

// The selected numbers rest on the row order of PlantOffice: 0 is supported, 1 unsupported, 2 on
// the network, 3 a driver without a printer, 4 a device without a driver, 5 another vendor's
// device and 6 an unknown one of the maker. A change to the planting moves these numbers.
const NextCase kNextCases[] = {
    {.name = "NoRowChosen",
     .mode = WIZARD_DIAGNOSIS,
     .selected = -1,
     .message = [] { return T(IDS_SEARCH_SELECT_PRINTER); }},
    {.name = "ASupportedPrinterIsDiagnosed",
     .mode = WIZARD_DIAGNOSIS,
     .selected = 0,
     .result = IDD_PAGE_DIAGNOSIS,
     .printer = L"Varnelo LP-1200 Series",
     .kind = PRINTER_KIND_INSTALLED,
     .version = L"1.00"},
    {.name = "ASupportedPrinterGetsItsDriverUpdated",
     .mode = WIZARD_DRIVER_UPDATE,
     .selected = 0,
     .result = 0,
     .printer = L"Varnelo LP-1200 Series",
     .kind = PRINTER_KIND_INSTALLED,
     .version = L"1.00"},
    {.name = "AnUnsupportedPrinterTakenWithOkIsReinstalled",
     .mode = WIZARD_DIAGNOSIS,
     .selected = 1,
     .answers = {IDOK},
     .result = IDD_PAGE_DRIVER_UPDATE,
     .message = [] { return T(IDS_SEARCH_NO_AUTO_DIAG_FMT, L"Varnelo SP-100"); },
     .messageType = MB_OKCANCEL,
     .reports = {{L"Varnelo SP-100", [] { return T(IDS_LOG_UNSUPPORTED_DRIVER); }, 17}},
     .printer = L"Varnelo SP-100",
     .kind = PRINTER_KIND_DRIVER,
     .version = L"0.00"},
    {.name = "AnUnsupportedPrinterDeclinedStays",
     .mode = WIZARD_DIAGNOSIS,
     .selected = 1,
     .answers = {IDCANCEL},
     .message = [] { return T(IDS_SEARCH_NO_AUTO_DIAG_FMT, L"Varnelo SP-100"); },
     .messageType = MB_OKCANCEL,
     .reports = {{L"Varnelo SP-100", [] { return T(IDS_LOG_UNSUPPORTED_DRIVER); }, 17}}},
    {.name = "AnUnsupportedPrinterInTheDriverUpdateIsNotReported",
     .mode = WIZARD_DRIVER_UPDATE,
     .selected = 1,
     .answers = {IDOK},
     .result = IDD_PAGE_DRIVER_UPDATE,
     .message = [] { return T(IDS_SEARCH_NO_AUTO_DIAG_FMT, L"Varnelo SP-100"); },
     .messageType = MB_OKCANCEL,
     .printer = L"Varnelo SP-100",
     .kind = PRINTER_KIND_DRIVER,
     .version = L"0.00"},
    {.name = "ANetworkPrinterInTheDriverUpdateOpensGuide8",
     .mode = WIZARD_DRIVER_UPDATE,
     .selected = 2,
     .message = [] { return T(IDS_SEARCH_NETWORK_NO_UPDATE); },
     .guideParameters = L"-Trouvex=8&Lng=KOR"},
    {.name = "ANetworkPrinterIsDiagnosed",
     .mode = WIZARD_DIAGNOSIS,
     .selected = 2,
     .result = IDD_PAGE_DIAGNOSIS,
     .printer = L"Varnelo LP-3500N",
     .kind = PRINTER_KIND_INSTALLED},
    {.name = "ADriverWithoutPrinterGoesToTheDriverUpdate",
     .mode = WIZARD_DIAGNOSIS,
     .selected = 3,
     .result = 0,
     .printer = L"Varnelo IJ-560",
     .kind = PRINTER_KIND_DRIVER,
     .version = L"0.00"},
    {.name = "ADeviceWithoutDriverGoesToTheDriverUpdate",
     .mode = WIZARD_DIAGNOSIS,
     .selected = 4,
     .result = 0,
     .printer = L"Varnelo LC-3400MF Series",
     .kind = PRINTER_KIND_PORT_DEVICE},
    {.name = "AnotherVendorsDevice",
     .mode = WIZARD_DIAGNOSIS,
     .selected = 5,
     .message = [] { return T(IDS_SEARCH_OTHER_BRAND_FMT, L"DeskJet 840C"); },
     .reports = {{L"", [] { return T(IDS_LOG_NO_PRINTER_FMT, L"DeskJet 840C"); }, 11}}},
    {.name = "AnUnknownDeviceOfTheMakerInTheDriverUpdate",
     .mode = WIZARD_DRIVER_UPDATE,
     .selected = 6,
     .message = [] { return T(IDS_SEARCH_UNSUPPORTED_OWN_FMT, L"KT-9000"); }},
};

class SearchNext : public Search, public testing::WithParamInterface<NextCase> {};

TEST_P(SearchNext, ChosenRow) {
    const NextCase& c = GetParam();
    PlantOffice(computer);
    CKT204PropertySheet& s = RunSearch(c.mode);
    // If no list was shown, the chosen index would point at nothing, so the test stops here.
    ASSERT_EQ(1u, view.rows.size()) << "the list was shown";
    view.Clear();
    // The search has already reported the devices it found. With that gone, the records compared
    // below are those of Next.
    host.records.clear();
    view.answers = c.answers;

    EXPECT_EQ(c.result, SearchPageNext(s, c.selected));
    if (c.message) {
        ASSERT_EQ(1u, view.messages.size());
        EXPECT_EQ(c.message(), view.messages[0].text);
        EXPECT_EQ(c.messageType, view.messages[0].type);
    } else {
        EXPECT_TRUE(view.messages.empty());
    }
    // All records are counted, not just the search result group, so a report of Next in another
    // group would fail the case as well.
    ASSERT_EQ(c.reports.size(), host.records.size());
    for (size_t i = 0; i < c.reports.size(); ++i) {
        EXPECT_EQ(kSearchResults, host.records[i].group);
        EXPECT_EQ(c.reports[i].driverName, host.records[i].driverName);
        EXPECT_EQ(c.reports[i].text(), host.records[i].text);
        EXPECT_EQ(c.reports[i].detailClass, host.records[i].detailClass);
    }
    // The guide opens after the message, and the wizard ends with it. Where no guide is expected,
    // it must not have ended.
    if (c.guideParameters) {
        ASSERT_EQ(1u, view.programs.size());
        EXPECT_EQ(c.guideParameters, view.programs[0].parameters);
        EXPECT_EQ(std::vector<int>{1}, view.ended);
    } else {
        EXPECT_TRUE(view.programs.empty());
        EXPECT_TRUE(view.ended.empty());
    }
    // Here a missing printer is a claim: a row that was refused or declined must leave m_printer
    // empty.
    EXPECT_EQ(c.printer ? c.printer : L"", s.m_printer.GetDriverOrModel());
    if (c.printer) {
        EXPECT_EQ(c.kind, s.m_printer.m_nKind);
    }
    if (c.version) {
        EXPECT_EQ(c.version, s.m_printer.m_strVersion);
    }
}

INSTANTIATE_TEST_SUITE_P(Office, SearchNext, testing::ValuesIn(kNextCases),
                         [](const testing::TestParamInfo<NextCase>& info) { return info.param.name; });

// ---- what the service is asked --------------------------------------------------------------

TEST_F(Search, TheServiceIsAskedWithEachRecordsFacts) {
    // The driver names a data file, and the version file planted for it holds 1.05 and KOR. The
    // language is taken over from there, while the version of a driver without a printer stays
    // 0.00.
    computer.AddDriver(L"Varnelo IJ-560", L"VIJ560.PPD");
    computer.AddVersionFile(L"VIJ560.PPD", L"1.05", L"KOR");
    PlantLc3400Device(computer);
    CKT204PropertySheet& s = RunSearch(WIZARD_DRIVER_UPDATE);

    ASSERT_EQ(2u, s.m_listAll.size());
    const CPrinterInfo& driver = *s.m_listAll[0];
    EXPECT_EQ(PRINTER_KIND_DRIVER, driver.m_nKind);
    EXPECT_EQ(L"0.00", driver.m_strVersion) << "a driver's own version does not count";
    EXPECT_EQ(L"KOR", driver.m_strLanguage);
    EXPECT_EQ(L"IP", driver.m_strPrinterClass);
    EXPECT_EQ(L"560", driver.m_strDriverNo);
    const CPrinterInfo& device = *s.m_listAll[1];
    // The device's record carries both names: the model it reported, which is sent to the service,
    // and the driver name that the service gave back.
    EXPECT_EQ(PRINTER_KIND_PORT_DEVICE, device.m_nKind);
    EXPECT_EQ(L"Varnelo LC-3400MF Series", device.m_strDriverName);
    EXPECT_EQ(L"C-LMFP", device.m_strPrinterClass);

    std::vector<std::string> asked = ServiceTargets(kIsSupported);
    ASSERT_EQ(2u, asked.size());
    // The start shared by both questions. Comparing the complete requests also fixes the order of
    // the parameters and their escaping.
    const std::string start = "/Server/IsSupportedPrinter_3.0.0_.asp?userkey=VRN24TEST000001&";
    // A driver is asked for by its driver name with isdriver=1, a device by its model with
    // isdriver=0 and an empty language. Spaces are sent as plus signs and hyphens as %2D.
    EXPECT_EQ(
        start + "isdriver=1&language=KOR&os=6&c%5Fversion=3%2E2%2E0&printerinfo=Varnelo+IJ%2D560&osl=Korea&pl=KOR",
        asked[0]);
    EXPECT_EQ(start + "isdriver=0&language=&os=6&c%5Fversion=3%2E2%2E0&printerinfo=LC%2D3400MF&osl=Korea&pl=KOR",
              asked[1]);
    std::vector<std::string> names = ServiceTargets(kNameList);
    // One question for two records: the driver already has its name, so the list is asked for the
    // device alone.
    ASSERT_EQ(1u, names.size());
    EXPECT_EQ(
        "/Server/GetDriverNameList_3.0.0.asp?userkey=VRN24TEST000001&printerinfo=LC%2D3400MF&"
        "c%5Fversion=3%2E2%2E0&os=6",
        names[0]);
}

TEST_F(Search, PrintersOfOneModelShareOneSupportCheck) {
    // Three printers but two drivers. The printer names and ports differ on purpose, so that
    // sharing can rest on the driver name alone.
    computer.AddPrinter(L"LP-1200 upstairs", L"Varnelo LP-1200 Series", L"LPT1:");
    computer.AddPrinter(L"LP-1200 downstairs", L"Varnelo LP-1200 Series", L"LPT2:");
    computer.AddPrinter(L"IJ-560 office", L"Varnelo IJ-560", L"FILE:");
    CKT204PropertySheet& s = RunSearch(WIZARD_DIAGNOSIS);

    ASSERT_EQ(3u, s.m_listAll.size());
    // The one answer must reach every record of the model, the class and the driver number
    // included, and not just the record for which it was asked.
    for (const CPrinterInfo* record : s.m_listAll) {
        EXPECT_EQ(SUPPORT_SUPPORTED, record->m_nSupport) << testing::PrintToString(record->m_strPrinterName);
        EXPECT_FALSE(record->m_strPrinterClass.empty()) << testing::PrintToString(record->m_strPrinterName);
    }
    EXPECT_EQ(s.m_listAll[0]->m_strPrinterClass, s.m_listAll[1]->m_strPrinterClass);
    EXPECT_EQ(s.m_listAll[0]->m_strDriverNo, s.m_listAll[1]->m_strDriverNo);
    std::vector<std::string> asked = ServiceTargets(kIsSupported);
    ASSERT_EQ(2u, asked.size()) << "one question per model";
    // The ampersand at the end makes sure that the value stops there, so a longer model name would
    // not match.
    EXPECT_NE(std::string::npos, asked[0].find("printerinfo=Varnelo+LP%2D1200+Series&"));
    EXPECT_NE(std::string::npos, asked[1].find("printerinfo=Varnelo+IJ%2D560&"));
}

TEST_F(Search, AFailedSupportCheckIsRepeatedWhenTheHandlerSaysSo) {
    PlantLp1200(computer);
    // With times set to 1 the bad answer is given once, and the next call gets the regular one.
    refsvc::SetFailure(R"({"page":"IsSupportedPrinter_3.0.0_.asp","mode":"raw","answer":"RESULT#=%BROKEN*=$",)"
                       R"("times":1})");
    // An answer of 1 tells the program to repeat the call. Without it the handler gives up, as in
    // the next test.
    host.errorAnswers = {1};
    RunSearch(WIZARD_DIAGNOSIS);
    EXPECT_EQ(std::vector<int>{SVC_SERVER_ERROR}, host.errors);
    // The failed request and its repeat both reach the service, while the handler was asked once.
    EXPECT_EQ(2u, ServiceTargets(kIsSupported).size());
    EXPECT_EQ(std::vector<int>{PAGE_DIAGNOSIS}, view.pages) << "the repeated call answered";
}

TEST_F(Search, ASupportCheckTheHandlerGivesUpEndsTheSearchWithItsText) {
    PlantLp1200(computer);
    // No number of times is given, so a repeat would fail too; TearDown clears this. With no
    // scripted answer the handler gives up at the first error.
    refsvc::SetFailure(R"({"page":"IsSupportedPrinter_3.0.0_.asp","mode":"raw","answer":"RESULT#=%BROKEN*=$"})");
    host.errorText = L"서버에 문제가 발생했습니다.";
    RunSearch(WIZARD_DIAGNOSIS);
    EXPECT_EQ(std::vector<int>{SVC_SERVER_ERROR}, host.errors);
    EXPECT_EQ(1u, ServiceTargets(kIsSupported).size()) << "no repeat";
    // The title shows the handler's text, so the user reads the reason there, and the status line
    // says that the check failed.
    EXPECT_EQ(host.errorText, view.Last(PAGE_SEARCH, IDC_PAGE_TITLE));
    EXPECT_EQ(T(IDS_STATUS_CHECK_FAILED), view.Last(PAGE_SEARCH, IDC_PAGE_STATUS));
    ASSERT_EQ(1u, view.posts.size());
    EXPECT_EQ(static_cast<WPARAM>(WS_BTN_FINISH | WS_BTN_CANCEL_DISABLED), view.posts[0].buttons);
    EXPECT_TRUE(view.pages.empty());
}

TEST_F(Search, ASpoolerThatCannotBeReadEndsTheSearch) {
    PlantLp1200(computer);
    // The printers are planted all the same, so an empty result cannot be the reason for the
    // failure.
    computer.spooler.enumFails = true;
    RunSearch(WIZARD_DIAGNOSIS);
    EXPECT_EQ(T(IDS_SEARCH_GATHER_FAILED), view.Last(PAGE_SEARCH, IDC_PAGE_TITLE));
    EXPECT_EQ(T(IDS_STATUS_CHECK_FAILED), view.Last(PAGE_SEARCH, IDC_PAGE_STATUS));
    ASSERT_EQ(1u, view.posts.size());
    EXPECT_EQ(static_cast<WPARAM>(WS_BTN_FINISH | WS_BTN_CANCEL_DISABLED), view.posts[0].buttons);
    // A list that could not be gathered is not put to the service: the search ends before its
    // first question.
    EXPECT_TRUE(ServiceTargets(kIsSupported).empty());
}

TEST_F(Search, TheSearchStopsWhenTheSheetIsGone) {
    PlantOffice(computer);
    CKT204PropertySheet& s = Sheet(WIZARD_DIAGNOSIS);
    // The devices' report arrives while the user closes the wizard.
    host.onRecord = [&s](const FakeWizardHost::Record& record) {
        // Runs inside the task, at the moment the devices are reported. The flag is thus set
        // between gathering the records and asking the service, which is the place where the
        // search has to notice it.
        if (record.group == 6) s.m_bClosed = 1;
    };
    RunSearchTask(s);
    ASSERT_EQ(1u, host.Group(6).size()) << "the devices were found";
    // Neither question was sent, and nothing was posted or moved either: a closed sheet must not
    // be touched by a search that is still running.
    EXPECT_TRUE(ServiceTargets(kNameList).empty());
    EXPECT_TRUE(ServiceTargets(kIsSupported).empty());
    EXPECT_TRUE(view.posts.empty());
    EXPECT_TRUE(view.pages.empty());
}

// ---- Windows 98 and Me ----------------------------------------------------------------------

TEST_F(Search, OnWindows98TheUsbDriverIsCheckedAndUnknownDevicesAreRemoved) {
    host.osKind = OS_WIN98;
    wchar_t windows[MAX_PATH] = {};
    GetWindowsDirectoryW(windows, MAX_PATH);
    const std::wstring inf = std::wstring(windows) + L"\\inf\\Qdusb2.inf";
    // Written into the machine's own Windows folder, so the test needs the right to do so. Its
    // version, 1.00, is what the program reports to the service as the present one.
    ASSERT_TRUE(WriteBytes(inf, "[Version]\r\nSignature=\"$CHICAGO$\"\r\nClass=USB\r\nversion=1.00\r\n"));
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring package = std::wstring(temp) + L"Qdusb2.zip";
    // Removed beforehand, so that finding the file after the search proves that this search
    // fetched it.
    DeleteFileW(package.c_str());
    // A printer of the maker behind the root hub, a device of the maker the
    // service does not know, and the first one's leftover in Other devices.
    computer.bus.AddController(0, L"ROOT98");
    // The first two devices share a vendor id that the program looks up; the third has another.
    // That is why two lookups are expected below for three devices.
    computer.bus.AddHub(L"ROOT98", {{1, 0x04E8, 0x3260}, {1, 0x04E8, 0x9999}, {1, 0x046D, 0xC077}});
    // The first entry carries the ids of a device found behind the hub and is to be removed. The
    // second is a PCI device and has to stay.
    computer.installer.otherDevices = {{L"USB\\VID_04E8&PID_3260\\5&2A1B3C"}, {L"PCI\\VEN_8086&DEV_7112"}};

    CKT204PropertySheet& s = RunSearch(WIZARD_DIAGNOSIS);
    // Deleted before the first check, so that a failing ASSERT cannot leave it on the machine.
    DeleteFileW(inf.c_str());

    std::vector<std::string> usb = ServiceTargets(L"GetNewQDUSB_3.0.0.asp");
    ASSERT_EQ(1u, usb.size());
    EXPECT_NE(std::string::npos, usb[0].find("&qdusb=1%2E00")) << usb[0];
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(package.c_str())) << "the newer package was fetched";
    DeleteFileW(package.c_str());

    EXPECT_TRUE(computer.installer.otherDevices[0].removed);
    EXPECT_FALSE(computer.installer.otherDevices[1].removed);
    std::vector<FakeWizardHost::Record> findings = host.Group(6);
    ASSERT_FALSE(findings.empty());
    // The report names the removed entry by its two ids, not by the full instance path, and closes
    // the bracket that the prefix opens.
    EXPECT_EQ(T(IDS_LOG_UNKNOWN_DEVICES_PREFIX) + L"VID_04E8&PID_3260 ]", findings[0].text);
    EXPECT_EQ(4, findings[0].detailClass);
    EXPECT_EQ(L"", findings[0].driverName);

    // The hub walk's printer is known to the service: it is the one printer,
    // and its device answers.
    EXPECT_TRUE(host.errors.empty()) << "an unknown device is no service failure";
    std::vector<std::string> lookups = ServiceTargets(L"GetUSBPrinterInfo_3.0.0.asp");
    ASSERT_EQ(2u, lookups.size()) << "one per device of the maker's vendors";
    EXPECT_NE(std::string::npos, lookups[0].find("&language=Korea&os=2&")) << "the country name: " << lookups[0];
    // The device unknown to the service adds no record. One remains, and as a device without a
    // driver it goes to the driver update, not to the diagnosis.
    EXPECT_EQ(std::vector<int>{PAGE_DRIVER_UPDATE}, view.pages);
    EXPECT_EQ(PRINTER_KIND_PORT_DEVICE, s.m_printer.m_nKind);
    EXPECT_EQ(L"Varnelo LP-1200", s.m_printer.m_strModel);
    EXPECT_EQ(L"Varnelo LP-1200 Series", s.m_printer.m_strDriverName);
    EXPECT_EQ(L"VID_04E8&PID_3260", s.m_printer.m_strVidPid);
    EXPECT_EQ(1, s.m_printer.m_bForceLocal);
}

TEST_F(Search, OnWindowsMeNothingRemovedIsNotReported) {
    host.osKind = OS_WINME;
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring package = std::wstring(temp) + L"Qdusb2.zip";
    computer.bus.AddController(0, L"ROOTME");
    // One device of a vendor that is looked up, with a product id the service does not know.
    computer.bus.AddHub(L"ROOTME", {{1, 0x04E8, 0x9999}});
    // An entry that matches nothing on the hub, so the removal has no work to do.
    computer.installer.otherDevices = {{L"PCI\\VEN_8086&DEV_7112"}};
    RunSearch(WIZARD_DIAGNOSIS);
    DeleteFileW(package.c_str());

    // The clock is planted and notes the pause, so the test can check its length.
    EXPECT_EQ(std::vector<DWORD>{2000}, computer.clock.sleeps) << "the walk's device was looked for";
    EXPECT_FALSE(computer.installer.otherDevices[0].removed);
    // Looks through all the records and not one group, so the report cannot slip by under another
    // number.
    for (const FakeWizardHost::Record& record : host.records)
        EXPECT_EQ(std::wstring::npos, record.text.find(T(IDS_LOG_UNKNOWN_DEVICES_PREFIX))) << "nothing was removed";
    std::vector<std::string> usb = ServiceTargets(L"GetNewQDUSB_3.0.0.asp");
    ASSERT_EQ(1u, usb.size());
    // With no version to read, 0.0 is sent, so the question is asked even when the driver is
    // absent.
    EXPECT_NE(std::string::npos, usb[0].find("&qdusb=0%2E0")) << "no driver file: " << usb[0];
}

TEST_F(Search, OnWindowsMeAnUpToDateUsbDriverIsKeptWithoutAMessage) {
    host.osKind = OS_WINME;
    wchar_t windows[MAX_PATH] = {}, temp[MAX_PATH] = {};
    GetWindowsDirectoryW(windows, MAX_PATH);
    GetTempPathW(MAX_PATH, temp);
    const std::wstring inf = std::wstring(windows) + L"\\inf\\Qdusb2.inf";
    const std::wstring package = std::wstring(temp) + L"Qdusb2.zip";
    DeleteFileW(package.c_str());
    // Differs from the Windows 98 test in the version: 2.10 is one for which the service has
    // nothing newer.
    ASSERT_TRUE(WriteBytes(inf, "[Version]\r\nSignature=\"$CHICAGO$\"\r\nClass=USB\r\nversion=2.10\r\n"));
    RunSearch(WIZARD_DIAGNOSIS);
    DeleteFileW(inf.c_str());

    std::vector<std::string> usb = ServiceTargets(L"GetNewQDUSB_3.0.0.asp");
    ASSERT_EQ(1u, usb.size());
    EXPECT_NE(std::string::npos, usb[0].find("&qdusb=2%2E10")) << usb[0];
    // The service's reply that there is nothing newer must not be taken for an error, or the user
    // would be asked about a failure that did not happen.
    EXPECT_TRUE(host.errors.empty()) << "nothing newer is no failure";
    // The file was deleted before the search, so its absence shows that nothing was fetched.
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(package.c_str()));
    EXPECT_EQ(T(IDS_SEARCH_NOTHING_FOUND), view.Last(PAGE_SEARCH, IDC_PAGE_TITLE)) << "the search went on";
}

// ---- Cancel -----------------------------------------------------------------------------------

TEST_F(Search, CancelRecordsTheCancellationAndStepsTheJobCounter) {
    // The mode decides whether the cancellation is reported, and the counter moves in both modes:
    // 7 becomes 8. In the last case there is no counter, and 0xFFFFFFFF is what the reading helper
    // gives for a missing value.
    struct {
        int mode;
        bool counterStored;
        bool reported;
        DWORD counterAfter;
    } cases[] = {
        {WIZARD_DIAGNOSIS, true, true, 8},
        {WIZARD_DRIVER_UPDATE, true, false, 8},
        {WIZARD_DIAGNOSIS, false, true, 0xFFFFFFFF},  // no counter: none is made
    };
    for (const auto& c : cases) {
        host.records.clear();
        // Each case starts without the counter and then stores it if wanted, so the 8 left by the
        // case before cannot pass for a result.
        regtools::DeleteValue(HKEY_LOCAL_MACHINE, kProductKey, L"LogCount");
        if (c.counterStored) regtools::SetNumber(HKEY_LOCAL_MACHINE, kProductKey, L"LogCount", 7);
        // No search runs first: Cancel has to work on a sheet that has found nothing yet.
        SearchPageCancel(Sheet(c.mode));
        EXPECT_EQ(c.counterAfter, regtools::GetNumber(HKEY_LOCAL_MACHINE, kProductKey, L"LogCount")) << c.mode;
        if (c.reported) {
            ASSERT_EQ(1u, host.records.size()) << c.mode;
            EXPECT_EQ(7, host.records[0].group);
            EXPECT_EQ(T(IDS_LOG_DIAG_CANCELLED), host.records[0].text);
            EXPECT_EQ(21, host.records[0].detailClass);
        } else {
            EXPECT_TRUE(host.records.empty()) << c.mode;
        }
    }
}

}  // namespace
