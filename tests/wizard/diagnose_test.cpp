// Task 3 (the diagnosis) run on the test thread against a planted computer,
// the reference web service and a test print that answers as told.
#include <gtest/gtest.h>
#include <windows.h>

#include <lm.h>

#include <memory>

#include "WizardTestSupport.h"
#include "base/Resources.h"
#include "base/Text.h"
#include "core/OsKind.h"
#include "lang/resource.h"
#include "printers/PrinterPlatform.h"
#include "tests/common/RefService.h"
#include "tests/common/RegTools.h"
#include "tests/common/TestNet.h"
#include "core/RegistryStore.h"
#include "wizard/DiagnoseTask.h"
#include "wizard/KT204PropertySheet.h"
#include "wizard/PageMargins.h"

namespace {

// PointSettingsAtReferenceService writes below this same key. The fixture deletes the whole tree
// before and after a test, so counters and stored names do not leak between cases.
const wchar_t kProductKey[] = L"SOFTWARE\\Varnelo\\KT204";
// The key UninstallEntry builds for the name "Varnelo LC-3400MF Scan", with the name in capitals.
// Planting an UninstallString here makes the scan driver count as installed.
const wchar_t kScanEntry[] = L"software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VARNELO LC-3400MF SCAN";

// Expected texts come from the same resources the task uses, so a reworded string does not break
// the tests.
std::wstring T(UINT id) { return base::LoadText(id); }
std::wstring T(UINT id, const std::wstring& value) { return base::Format(T(id).c_str(), value.c_str()); }
// The line expected in the local log for a failure: the driver name, then the reason.
std::wstring Failed(const std::wstring& driver, const std::wstring& text) {
    return base::Format(T(IDS_LOCAL_DIAG_FAILED_FMT).c_str(), driver.c_str(), text.c_str());
}

// What happened, in order: marks shown and pauses.
std::vector<std::wstring>* g_events = nullptr;

// Adds the order of events to the recording. Only the control number goes into the event, not
// whether the mark was shown or hidden; that remains in the inherited shows list.
class TimelineView : public RecordingView {
public:
    void ShowItem(int page, int controlId, bool show) override {
        RecordingView::ShowItem(page, controlId, show);
        if (g_events) g_events->push_back(L"mark " + std::to_wstring(controlId));
    }
};

class TimelineClock : public FakeClock {
public:
    void Sleep(DWORD ms) override {
        FakeClock::Sleep(ms);
        // Only sleeps of exactly 400 ms count as the pause between marks. Sleeps of another length
        // still reach the fake clock but would clutter the expected timeline.
        if (g_events && ms == 400) g_events->push_back(L"pause");
    }
};

// The test print as the case says.
bool g_printWorks = true;
int g_prints = 0;
// Stands in for the real test page. Both text outputs stay untouched, so the return value is the
// whole outcome. As a free function it has no object to keep the case's choice in, hence the
// globals, which SetUp resets for each test.
bool FakePrint(const CPrinterInfo&, std::wstring&, std::wstring&) {
    ++g_prints;
    return g_printWorks;
}

// A print server "\\SRV" with the print share LASER.
NET_API_STATUS WINAPI ShareEnum(LPWSTR, DWORD, LPBYTE* buffer, DWORD, LPDWORD read, LPDWORD total, LPDWORD) {
    // The caller reads the buffer after this function has returned, so the share and its strings
    // need static storage.
    static wchar_t name[] = L"LASER", path[] = L"LASER";
    static SHARE_INFO_2 share = {};
    share.shi2_netname = name;
    share.shi2_path = path;
    share.shi2_type = STYPE_PRINTQ;
    *buffer = reinterpret_cast<LPBYTE>(&share);
    *read = *total = 1;
    return NERR_Success;
}
// Nothing to release, because ShareEnum hands out static data and no heap block.
NET_API_STATUS WINAPI BufferFree(LPVOID) { return NERR_Success; }

// One diagnosis record as the host should receive it. The text is a function, so the resource is
// loaded when the test compares it and not while the static table is being built.
struct Expected {
    int group;
    std::wstring (*text)();
    int detailClass;
};

// Marks a case that is expected to end by posting a button state instead of moving to another
// page.
constexpr int kNoPost = -1;

// One row of the table below. A null or empty title, status, guide, localLines, questions,
// timeline or portAfter is not compared. The failure guide and the reports are compared for each
// case, so an empty report list demands that nothing was reported. Leaving out the status has one
// more effect: the test then expects no finish text, so a row for a successful run has to name
// IDS_DIAG_STATUS_DONE.
struct DiagnoseCase {
    const char* name;
    void (*plant)(PlantedComputer&, CPrinterInfo&);
    std::deque<int> answers = {};
    bool printWorks = true;
    // The final state, or kNoPost with the page moved to.
    RecordingView::Post post = {42, 0x1122};
    // When a page is given, the post above is ignored and the test demands that no state was
    // posted.
    int page = kNoPost;
    int failureGuide = 0;
    std::wstring (*title)() = nullptr;
    UINT status = 0;
    std::wstring (*guide)() = nullptr;
    std::vector<Expected> reports = {};
    std::vector<std::wstring (*)()> localLines = {};
    // The questions asked, in order.
    std::vector<std::wstring (*)()> questions = {};
    // Marks shown and pauses between them, or empty: not looked at.
    std::vector<std::wstring> timeline = {};
    // Compared with the first planted printer, to prove that the port was changed or left as it
    // was.
    const wchar_t* portAfter = nullptr;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DiagnoseCase. Without it a failure would print the row as raw bytes.
void PrintTo(const DiagnoseCase& c, std::ostream* os) { *os << c.name; }

const wchar_t kLp1200[] = L"Varnelo LP-1200 Series";
const wchar_t kLc3400[] = L"Varnelo LC-3400MF Series";
const wchar_t kLp3500[] = L"Varnelo LP-3500N";

// Fills the printer record the sheet works on. It is separate from the spooler's printer, so
// driver and port must be given the same values in both places. The printer is named after its
// driver; Network replaces that name afterwards.
void Installed(CPrinterInfo& p, const wchar_t* driver, const wchar_t* port, const wchar_t* printerClass,
               const wchar_t* driverNo) {
    p.m_nKind = PRINTER_KIND_INSTALLED;
    p.m_nSupport = SUPPORT_SUPPORTED;
    p.m_strPrinterName = driver;
    p.m_strDriverName = driver;
    p.m_strPortName = port;
    p.m_strPrinterClass = printerClass;
    p.m_strDriverNo = driverNo;
}
void MakeDefault(const std::wstring& printer, const std::wstring& driver, const std::wstring& port) {
    // The default printer is kept as "name,driver,port" in the device entry of the windows
    // section. This changes the real profile of the user running the tests, which is why the
    // fixture saves the entry and puts it back.
    WriteProfileStringW(L"windows", L"device", (printer + L"," + driver + L"," + port).c_str());
}
// An LP-1200 on the parallel port, already the default printer.
void ParallelLp1200(PlantedComputer& c, CPrinterInfo& p, const wchar_t* port) {
    // The case plants just this printer, so the rows below reach it as spooler.printers[0] to make
    // it refuse something.
    c.AddPrinter(kLp1200, kLp1200, port);
    c.SetParallelDevice("MFG:Varnelo;MDL:LP-1200;CLS:PRINTER;");
    Installed(p, kLp1200, port, L"LP", L"1200");
    // Being the default already, the printer needs no repair in that step, and the reports hold
    // only what the case is about.
    MakeDefault(kLp1200, kLp1200, port);
}
void Lpt1(PlantedComputer& c, CPrinterInfo& p) { ParallelLp1200(c, p, L"LPT1:"); }
// An LC-3400MF on USB (its port as the service names it: VUSB001).
void UsbLc3400(PlantedComputer& c, CPrinterInfo& p, const wchar_t* port) {
    // The port is the only thing that varies between the USB rows: VUSB001 needs no repair, USB001
    // has to be moved.
    c.AddPrinter(kLc3400, kLc3400, port);
    c.AddUsbDevice("MFG:Varnelo;MDL:LC-3400MF;CLS:PRINTER;");
    Installed(p, kLc3400, port, L"C-LMFP", L"3400");
    MakeDefault(kLc3400, kLc3400, port);
}
void Network(PlantedComputer& c, CPrinterInfo& p, bool reachable) {
    const wchar_t* name = L"\\\\SRV\\LASER";
    // Placed in the spooler directly, because AddPrinter would also plant a driver. The share path
    // serves as both printer name and port name.
    c.spooler.printers.emplace_back(name, kLp3500, name, PRINTER_ATTRIBUTE_NETWORK);
    // An unreachable server is played by leaving NETAPI32.DLL out altogether, so there is no share
    // list to find the printer in.
    if (reachable)
        c.modules.AddLibrary(L"NETAPI32.DLL",
                             {{"NetShareEnum", AsProc(&ShareEnum)}, {"NetApiBufferFree", AsProc(&BufferFree)}});
    Installed(p, kLp3500, name, L"LP", L"3500");
    // Overrides the name set by Installed: a network printer goes by its share path, not by its
    // driver.
    p.m_strPrinterName = name;
    p.m_dwAttributes = PRINTER_ATTRIBUTE_NETWORK;
    p.m_nNetworkKind = NETKIND_NETWORK;
    MakeDefault(name, kLp3500, name);
}
void ReachableNetwork(PlantedComputer& c, CPrinterInfo& p) { Network(c, p, true); }

// The suffix added to reported texts for printers planted by Network, formatted with 2. The rows
// and tests using NETKIND_MONITORED expect 3 instead.
std::wstring Net() { return base::Format(T(IDS_NETWORK_SUFFIX_FMT).c_str(), 2); }
// The test print question when nothing was repaired. After a repair it opens with the list of
// repairs instead, as in the LPT2 row below.
std::wstring TestAsk() { return T(IDS_DIAG_NO_REPAIR_INTRO) + T(IDS_DIAG_TEST_PRINT_ASK); }
std::wstring PrintedAsk() { return T(IDS_DIAG_TEST_PRINTED_ASK); }
std::wstring ReinstallAsk() { return T(IDS_DIAG_REINSTALL_ASK); }
// Lets a row demand an empty text. A null pointer in its place would mean that the text is not
// compared.
std::wstring Empty() { return L""; }

// Each row plants a computer, scripts the answers and states the outcome. Answers are used in the
// order of the questions, so a row whose run asks one question more or less needs its whole script
// checked. Rows that stop at a failed step before the test print have no answers, since no
// question is expected.
const DiagnoseCase kCases[] = {
    {.name = "AllPassWithoutRepairs",
     .plant = Lpt1,
     .answers = {IDYES, IDYES},
     .title = [] { return T(IDS_DIAG_DONE_TITLE_FMT, kLp1200); },
     .status = IDS_DIAG_STATUS_DONE,
     .guide = Empty,
     .reports = {{1, Empty, 6}},
     .localLines = {[] { return base::Format(T(IDS_LOCAL_DIAG_SUCCESS_FMT).c_str(), kLp1200, L""); }},
     .questions = {TestAsk, PrintedAsk},
     .timeline = {L"mark 1050", L"pause", L"mark 1051", L"pause", L"mark 1052", L"mark 1053", L"pause", L"mark 1054",
                  L"mark 1055"}},
    {.name = "APrinterOnLpt2WhoseDeviceAnswersOnTheParallelPortMovesToLpt1",
     .plant = [](PlantedComputer& c, CPrinterInfo& p) { ParallelLp1200(c, p, L"LPT2:"); },
     .answers = {IDYES, IDYES},
     .title = [] { return T(IDS_DIAG_DONE_TITLE_FMT, kLp1200); },
     .status = IDS_DIAG_STATUS_DONE,
     .guide = [] { return T(IDS_DIAG_REPAIRS_INTRO) + T(IDS_DETAIL_PORT_CHANGED); },
     .reports = {{1, [] { return T(IDS_STEP_PORT_LPT1); }, 1}},
     .localLines = {[] {
         // The repair appears in the local success line as well as in the report; a run without
         // repairs passes an empty text here.
         return base::Format(T(IDS_LOCAL_DIAG_SUCCESS_FMT).c_str(), kLp1200, T(IDS_STEP_PORT_LPT1).c_str());
     }},
     .questions = {[] {
                       // With a repair to tell of, the question is put together as introduction,
                       // repair, line break and then the request for the test print.
                       return T(IDS_DIAG_REPAIRS_INTRO) + T(IDS_DETAIL_PORT_CHANGED) + L"\n" +
                              T(IDS_DIAG_TEST_PRINT_ASK);
                   },
                   PrintedAsk},
     .portAfter = L"LPT1:"},
    {.name = "TheMoveToLpt1Fails",
     .plant =
         [](PlantedComputer& c, CPrinterInfo& p) {
             ParallelLp1200(c, p, L"LPT2:");
             // The printer refuses the change, so the run stops at the port step and the port is
             // still LPT2: afterwards.
             c.spooler.printers[0].refuseSet = true;
         },
     .post = {1, 0x10a2},
     .failureGuide = 2,
     .title = [] { return T(IDS_DIAG_PORT_CHANGE_FAILED); },
     .status = IDS_DIAG_STATUS_FAILED,
     .guide = [] { return T(IDS_DIAG_PORT_FAILED_GUIDE); },
     .reports = {{2, [] { return T(IDS_LOG_LPT1_FAILED); }, 15}},
     .localLines = {[] { return Failed(kLp1200, T(IDS_LOG_LPT1_FAILED)); }},
     .portAfter = L"LPT2:"},
    {.name = "AUsbPrinterAlreadyOnItsPortIsLeftAlone",
     .plant = [](PlantedComputer& c, CPrinterInfo& p) { UsbLc3400(c, p, L"VUSB001"); },
     .answers = {IDYES, IDYES},
     .status = IDS_DIAG_STATUS_DONE,
     .guide = Empty,
     .reports = {{1, Empty, 6}},
     .timeline = {L"mark 1050", L"pause", L"mark 1051", L"pause", L"mark 1052", L"mark 1053", L"pause", L"mark 1054",
                  L"mark 1055"},
     .portAfter = L"VUSB001"},
    {.name = "AUsbPrinterOnAnotherPortMovesToTheServicesPort",
     .plant = [](PlantedComputer& c, CPrinterInfo& p) { UsbLc3400(c, p, L"USB001"); },
     .answers = {IDYES, IDYES},
     .status = IDS_DIAG_STATUS_DONE,
     .reports = {{1, [] { return T(IDS_STEP_PORT_FMT, L"VUSB001"); }, 1}},
     .portAfter = L"VUSB001"},
    // The spooler refuses the change as an unknown port; closing the printer
    // afterwards leaves an error of its own.
    {.name = "AnUnknownUsbPort",
     .plant =
         [](PlantedComputer& c, CPrinterInfo& p) {
             UsbLc3400(c, p, L"USB001");
             c.spooler.printers[0].refuseSet = true;
             // This code alone selects the "unknown port" title; the two refused rows below differ
             // from this one in the error and get the general title.
             c.spooler.printers[0].setError = ERROR_UNKNOWN_PORT;
             // Replaces the last error once the printer is closed. The task therefore has to keep
             // the code of the refused change before it closes the handle, or the title would be
             // wrong.
             c.spooler.afterClose = [] { SetLastError(ERROR_INVALID_HANDLE); };
         },
     .post = {1, 0x10a2},
     .failureGuide = 2,
     .title = [] { return T(IDS_DIAG_UNKNOWN_PORT); },
     .status = IDS_DIAG_STATUS_FAILED,
     .guide = [] { return T(IDS_DIAG_PORT_FAILED_GUIDE); },
     .reports = {{2, [] { return T(IDS_LOG_PORT_CHANGE_FAILED_FMT, L"VUSB001"); }, 15}},
     .localLines = {[] { return Failed(kLc3400, T(IDS_LOG_PORT_NAME_FAILED)); }},
     .portAfter = L"USB001"},
    // Refused for another reason: an unknown-port code met elsewhere (after
    // the printer was read, or when it is closed) does not count.
    {.name = "AUsbPortChangeRefused",
     .plant =
         [](PlantedComputer& c, CPrinterInfo& p) {
             UsbLc3400(c, p, L"USB001");
             c.spooler.printers[0].refuseSet = true;
             c.spooler.printers[0].setError = ERROR_ACCESS_DENIED;
             // Leaves the unknown-port code behind before the change is tried. The change then
             // fails with access denied, and that is the code that has to decide the title.
             c.spooler.afterPrinterRead = [] { SetLastError(ERROR_UNKNOWN_PORT); };
         },
     .post = {1, 0x10a2},
     .failureGuide = 2,
     .title = [] { return T(IDS_DIAG_PORT_CHANGE_FAILED); },
     .reports = {{2, [] { return T(IDS_LOG_PORT_CHANGE_FAILED_FMT, L"VUSB001"); }, 15}}},
    {.name = "AUsbPortChangeRefusedThenAnUnknownPortAtTheClose",
     .plant =
         [](PlantedComputer& c, CPrinterInfo& p) {
             UsbLc3400(c, p, L"USB001");
             c.spooler.printers[0].refuseSet = true;
             c.spooler.printers[0].setError = ERROR_ACCESS_DENIED;
             // The reverse trap to the row above: the misleading code arrives after the refused
             // change, when the printer is closed.
             c.spooler.afterClose = [] { SetLastError(ERROR_UNKNOWN_PORT); };
         },
     .post = {1, 0x10a2},
     .failureGuide = 2,
     .title = [] { return T(IDS_DIAG_PORT_CHANGE_FAILED); },
     .reports = {{2, [] { return T(IDS_LOG_PORT_CHANGE_FAILED_FMT, L"VUSB001"); }, 15}}},
    {.name = "ASystemUsbPortThatCannotBeFoundEndsWithoutAGuide",
     .plant =
         [](PlantedComputer& c, CPrinterInfo& p) {
             // The outcome is settled at the port step, so the default printer is not set up here.
             // The ID expected in the log, VID_2C5A&PID_1200, does not occur in the planted device
             // path, which holds vid_04e8&pid_1000.
             c.AddPrinter(kLp1200, kLp1200, L"USB003");
             c.AddUsbDevice("MFG:Varnelo;MDL:LP-1200;CLS:PRINTER;");
             Installed(p, kLp1200, L"USB003", L"LP", L"1200");
         },
     .post = {0x22, 0x10a2},
     .title = [] { return T(IDS_DIAG_PORT_INFO_FAILED); },
     .status = IDS_DIAG_STATUS_FAILED,
     .guide = [] { return T(IDS_DIAG_PORT_FAILED_GUIDE); },
     .reports = {{2, [] { return T(IDS_LOG_USB_PORT_NAME_FAILED_FMT, L"VID_2C5A&PID_1200"); }, 14}},
     .localLines = {[] { return Failed(kLp1200, T(IDS_LOG_PORT_NAME_FAILED)); }},
     .portAfter = L"USB003"},
    {.name = "TheDefaultPrinterCannotBeSet",
     .plant =
         [](PlantedComputer& c, CPrinterInfo& p) {
             Lpt1(c, p);
             // Must follow Lpt1, which makes the LP-1200 the default. Naming another printer gives
             // the step something to repair, and the refused open then makes that repair fail.
             MakeDefault(L"Other", L"Other", L"LPT3:");
             c.spooler.printers[0].refuseOpen = true;
         },
     .post = {1, 0x10a2},
     .failureGuide = 3,
     .title = [] { return T(IDS_DIAG_DEFAULT_FAILED); },
     .status = IDS_DIAG_STATUS_FAILED,
     .guide = [] { return T(IDS_DIAG_DEFAULT_FAILED_GUIDE); },
     .reports = {{2, [] { return T(IDS_LOG_DEFAULT_FAILED); }, 12}},
     .localLines = {[] { return Failed(kLp1200, T(IDS_LOG_DEFAULT_FAILED)); }}},
    {.name = "WaitingJobsThatStay",
     .plant =
         [](PlantedComputer& c, CPrinterInfo& p) {
             Lpt1(c, p);
             c.spooler.printers[0].jobs = {7};
             // The job survives its deletion, so the queue is still not empty when the task has
             // tried to clear it.
             c.spooler.printers[0].jobsStay = true;
         },
     .post = {1, 0x10a2},
     .failureGuide = 4,
     .title = [] { return T(IDS_DIAG_JOBS_FAILED_TITLE); },
     .status = IDS_DIAG_STATUS_JOBS_FAILED,
     .guide = [] { return T(IDS_DIAG_JOBS_FAILED_GUIDE); },
     .reports = {{2, [] { return T(IDS_LOG_JOBS_DELETE_FAILED) + L" (6)"; }, 20}},
     .localLines = {[] { return Failed(kLp1200, T(IDS_LOG_JOBS_DELETE_FAILED) + L" (6)"); }}},
    {.name = "WaitingJobsDeleted",
     .plant =
         [](PlantedComputer& c, CPrinterInfo& p) {
             Lpt1(c, p);
             // Deleted jobs get a record of their own ahead of the closing one, whose text stays
             // empty. A changed port is handled differently: it is named in the single closing
             // record.
             c.spooler.printers[0].jobs = {7, 8};
         },
     .answers = {IDYES, IDYES},
     .status = IDS_DIAG_STATUS_DONE,
     .reports = {{1, [] { return T(IDS_LOG_JOBS_DELETED); }, 1}, {1, Empty, 6}}},
    {.name = "OfflineNotReleased",
     .plant =
         [](PlantedComputer& c, CPrinterInfo& p) {
             Lpt1(c, p);
             c.spooler.printers[0].attributes = PRINTER_ATTRIBUTE_WORK_OFFLINE;
             // Offline is a printer attribute, so refusing the set keeps it in place. The port is
             // right already, so the same refusal does not trip the port step first.
             c.spooler.printers[0].refuseSet = true;
         },
     .post = {1, 0x10a2},
     .failureGuide = 5,
     .title = [] { return T(IDS_DIAG_OFFLINE_FAILED_TITLE); },
     .status = IDS_DIAG_STATUS_FAILED,
     .guide = [] { return T(IDS_DIAG_OFFLINE_FAILED_GUIDE); },
     .reports = {{2, [] { return T(IDS_LOG_OFFLINE_FAILED); }, 19}},
     .localLines = {[] { return Failed(kLp1200, T(IDS_LOG_OFFLINE_FAILED)); }}},
    {.name = "PauseNotReleased",
     .plant =
         [](PlantedComputer& c, CPrinterInfo& p) {
             Lpt1(c, p);
             c.spooler.printers[0].status = PRINTER_STATUS_PAUSED;
             // A pause is a status and is lifted by resuming the printer, so here the resume is
             // refused and not the set.
             c.spooler.printers[0].refuseResume = true;
         },
     .post = {1, 0x10a2},
     .failureGuide = 5,
     .reports = {{2, [] { return T(IDS_LOG_PAUSE_FAILED); }, 19}}},
    {.name = "NeitherReleased",
     .plant =
         [](PlantedComputer& c, CPrinterInfo& p) {
             Lpt1(c, p);
             c.spooler.printers[0].attributes = PRINTER_ATTRIBUTE_WORK_OFFLINE;
             c.spooler.printers[0].status = PRINTER_STATUS_PAUSED;
             c.spooler.printers[0].refuseSet = true;
             // With both refusals the two failures are expected as one combined record, not as one
             // record each.
             c.spooler.printers[0].refuseResume = true;
         },
     .post = {1, 0x10a2},
     .failureGuide = 5,
     .reports = {{2, [] { return T(IDS_LOG_OFFLINE_PAUSE_FAILED); }, 19}}},
    {.name = "TestPrintDeclined",
     .plant = Lpt1,
     .answers = {IDNO},
     .title = [] { return T(IDS_DIAG_TEST_CANCELLED_TITLE); },
     .status = IDS_DIAG_STATUS_TEST_CANCELLED,
     .reports = {{1, [] { return L" " + T(IDS_LOG_TEST_PRINT_CANCELLED); }, 7}},
     .questions = {TestAsk}},
    {.name = "TestPrintFailsAndTheDriverIsReinstalled",
     .plant = Lpt1,
     .answers = {IDYES, IDYES},
     .printWorks = false,
     .post = {},
     .page = PAGE_DRIVER_UPDATE,
     .title = [] { return T(IDS_DIAG_PRINT_INIT_FAILED); },
     .reports = {{7, [] { return T(IDS_LOG_REINSTALL_AFTER_INIT_FAILED); }, 2}},
     .localLines = {[] { return Failed(kLp1200, T(IDS_LOG_REINSTALL_AFTER_INIT_FAILED)); }},
     .questions = {TestAsk, ReinstallAsk}},
    {.name = "TestPrintFailsAndTheReinstallationIsDeclined",
     .plant = Lpt1,
     .answers = {IDYES, IDNO},
     .printWorks = false,
     .post = {9, 0x10a2},
     .failureGuide = 6,
     .title = [] { return T(IDS_DIAG_PRINT_INIT_FAILED); },
     .status = IDS_DIAG_STATUS_FAILED,
     .guide = [] { return T(IDS_DIAG_TEST_FAILED_GUIDE); },
     .reports = {{7, [] { return T(IDS_LOG_REINSTALL_DECLINED); }, 10}},
     .localLines = {[] { return Failed(kLp1200, T(IDS_LOG_REINSTALL_DECLINED)); }},
     .questions = {TestAsk, ReinstallAsk}},
    {.name = "AWrongPageAndTheDriverIsReinstalled",
     .plant = Lpt1,
     .answers = {IDYES, IDNO, IDYES},
     .post = {},
     .page = PAGE_DRIVER_UPDATE,
     .status = IDS_DIAG_STATUS_REINSTALL,
     .reports = {{7, [] { return T(IDS_LOG_REINSTALL_ACCEPTED); }, 2}},
     .localLines = {[] { return Failed(kLp1200, T(IDS_LOG_REINSTALL_ACCEPTED)); }},
     .questions = {TestAsk, PrintedAsk, ReinstallAsk}},
    {.name = "AWrongPageAndTheReinstallationIsDeclined",
     .plant = Lpt1,
     .answers = {IDYES, IDNO, IDNO},
     .post = {9, 0x10a2},
     .failureGuide = 6,
     .title = [] { return T(IDS_DIAG_TEST_WRONG_TITLE); },
     .status = IDS_DIAG_STATUS_FAILED,
     .guide = [] { return T(IDS_DIAG_TEST_WRONG_GUIDE); },
     .reports = {{7, [] { return T(IDS_LOG_REINSTALL_DECLINED); }, 10}},
     .questions = {TestAsk, PrintedAsk, ReinstallAsk}},
    {.name = "ANetworkPrinterSkipsThePortStep",
     .plant = ReachableNetwork,
     .answers = {IDYES, IDYES},
     .status = IDS_DIAG_STATUS_DONE,
     .reports = {{1, Net, 6}},
     .questions = {TestAsk, PrintedAsk},
     .timeline = {L"mark 1050", L"pause", L"mark 1052", L"mark 1053", L"pause", L"mark 1054", L"mark 1055"}},
    {.name = "ANetworkPrinterNotReachable",
     .plant = [](PlantedComputer& c, CPrinterInfo& p) { Network(c, p, false); },
     .post = {9, 0x10a2},
     .failureGuide = 11,
     .title = [] { return T(IDS_DIAG_NOT_CONNECTED_FMT, kLp3500); },
     .status = IDS_DIAG_STATUS_FAILED,
     .guide = [] { return T(IDS_DIAG_NOT_CONNECTED_GUIDE); },
     .reports = {{5, [] { return T(IDS_LOG_NOT_CONNECTED) + L"\\\\SRV\\LASER" + Net(); }, 13}},
     .localLines = {[] { return Failed(kLp3500, T(IDS_LOG_NOT_CONNECTED) + L"\\\\SRV\\LASER"); }}},
    {.name = "ANetworkPrinterWhoseHostIsNotResolved",
     .plant =
         [](PlantedComputer& c, CPrinterInfo& p) {
             // The port exists, but no address is planted for it and the fake sockets know no
             // hosts, so the check has nothing to connect to.
             c.AddPrinter(kLp3500, kLp3500, L"IP_10.0.0.7");
             c.AddTcpPort(L"IP_10.0.0.7");
             Installed(p, kLp3500, L"IP_10.0.0.7", L"LP", L"3500");
             p.m_nNetworkKind = NETKIND_MONITORED;
         },
     .post = {9, 0x10a2},
     .failureGuide = 11,
     .guide = [] { return T(IDS_DIAG_NETWORK_SERVER_FAILED); },
     .reports =
         {{5,
           [] { return T(IDS_LOG_NOT_CONNECTED) + L"IP_10.0.0.7" + base::Format(T(IDS_NETWORK_SUFFIX_FMT).c_str(), 3); },
           13}}},
    {.name = "ANetworkPrinterWhoseTestPrintFails",
     .plant = ReachableNetwork,
     .answers = {IDYES},
     .printWorks = false,
     .post = {9, 0x10a2},
     .failureGuide = 6,
     .guide = [] { return T(IDS_DIAG_TEST_FAILED_GUIDE); },
     .reports = {{7, [] { return T(IDS_LOG_TEST_PRINT_FAILED) + Net(); }, 10}},
     .questions = {TestAsk}},
    {.name = "ANetworkPrinterPrintsAWrongPage",
     .plant = ReachableNetwork,
     .answers = {IDYES, IDNO},
     .post = {9, 0x10a2},
     .failureGuide = 6,
     .title = [] { return T(IDS_DIAG_TEST_WRONG_TITLE); },
     .guide = [] { return T(IDS_DIAG_TEST_WRONG_GUIDE); },
     .reports = {{7, [] { return T(IDS_LOG_TEST_PRINT_FAILED) + Net(); }, 10}},
     .questions = {TestAsk, PrintedAsk}},
    {.name = "AMultifunctionPrinterWithoutScanDriverIsOfferedOneDeclined",
     .plant = [](PlantedComputer& c, CPrinterInfo& p) { UsbLc3400(c, p, L"VUSB001"); },
     .answers = {IDYES, IDYES, IDNO},
     .status = IDS_DIAG_STATUS_DONE,
     .reports = {{1, Empty, 6}},
     .questions = {TestAsk, PrintedAsk, [] { return T(IDS_UPD_SCAN_NOT_INSTALLED_ASK); }}},
    {.name = "AMultifunctionPrinterWhoseScanDriverIsInstalledIsNotAsked",
     .plant =
         [](PlantedComputer& c, CPrinterInfo& p) {
             UsbLc3400(c, p, L"VUSB001");
             // With this entry present the question about the scan driver disappears, and the two
             // answers are enough. The fixture deletes the entry again, or later multifunction
             // rows would lose their third question.
             regtools::SetString(HKEY_LOCAL_MACHINE, kScanEntry, L"UninstallString", L"C:\\scan\\uninst.exe");
         },
     .answers = {IDYES, IDYES},
     .status = IDS_DIAG_STATUS_DONE,
     .reports = {{1, Empty, 6}},
     .questions = {TestAsk, PrintedAsk}},
    {.name = "AMultifunctionPrinterWhoseTestPrintWasDeclinedIsOfferedTheScanDriver",
     .plant = [](PlantedComputer& c, CPrinterInfo& p) { UsbLc3400(c, p, L"VUSB001"); },
     .answers = {IDNO, IDNO},
     .reports = {{1, [] { return L" " + T(IDS_LOG_TEST_PRINT_CANCELLED); }, 7}},
     .questions = {TestAsk, [] { return T(IDS_UPD_SCAN_NOT_INSTALLED_ASK); }}},
};

// Surrounds a test with a planted computer, a recording view and host, and the reference service
// in a known state. A test calls Sheet first, plants into the computer and the sheet's printer,
// scripts view.answers and then runs the task. The registry, the profile's default printer and the
// test page function are shared by the whole machine or process, so TearDown puts them back.
class Diagnose : public testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here skips the test body, while TearDown still runs.
        ASSERT_TRUE(refsvc::Available()) << "the reference web service must run on this machine";
        refsvc::Reset();
        regtools::DeleteTree(HKEY_LOCAL_MACHINE, kProductKey);
        regtools::DeleteTree(HKEY_LOCAL_MACHINE, kScanEntry);
        // Must come after the product key was deleted, because the service addresses are stored
        // below it.
        PointSettingsAtReferenceService();
        // Margins off the defaults would bring an extra question before the test print, and it
        // would use up the first scripted answer.
        ASSERT_TRUE(ResetPageMargins());
        wchar_t device[256] = {};
        GetProfileStringW(L"windows", L"device", L"", device, 256);
        m_savedDefault = device;
        // The computer's clock and network: pauses are recorded, names do
        // not resolve.
        PrinterPlatform platform = Platform();
        // Starts from the platform the planted computer has already installed, so the spooler,
        // device and module fakes stay and only these two are exchanged. The computer's own clock
        // member is out of use from here on.
        platform.pClock = &clock;
        platform.pSockets = &sockets;
        SetPrinterPlatform(platform);
        // The view and the clock add events only while this is set; TearDown clears it before the
        // vector goes away.
        g_events = &events;
        g_printWorks = true;
        g_prints = 0;
        m_previousPrinter = SetDiagnosisTestPagePrinter(&FakePrint);
    }
    void TearDown() override {
        SetDiagnosisTestPagePrinter(m_previousPrinter);
        g_events = nullptr;
        sheet.reset();
        // A null value removes the entry, which restores a profile that had no default printer.
        WriteProfileStringW(L"windows", L"device", m_savedDefault.empty() ? nullptr : m_savedDefault.c_str());
        // A failure planted by a test lives in the service, outside this process, and would
        // otherwise hit the next test.
        refsvc::Admin(L"POST", L"/admin/failure/clear");
        regtools::DeleteTree(HKEY_LOCAL_MACHINE, kProductKey);
        regtools::DeleteTree(HKEY_LOCAL_MACHINE, kScanEntry);
    }
    CKT204PropertySheet& Sheet() {
        // Each call replaces the sheet and destroys the one before, so references from an earlier
        // call must not be used any more.
        sheet = std::make_unique<CKT204PropertySheet>(IDS_PRODUCT_NAME, WIZARD_DIAGNOSIS, nullptr, 0);
        // The sheet gets plain pointers to fixture members. They are declared before the sheet and
        // so outlive it.
        sheet->m_pFrame = &host;
        sheet->SetView(&view);
        return *sheet;
    }

    PlantedComputer computer;
    TimelineClock clock;
    FakeSockets sockets;
    FakeWizardHost host;
    TimelineView view;
    // Filled through g_events by both the view and the clock, which is what puts marks and pauses
    // into one sequence.
    std::vector<std::wstring> events;
    std::unique_ptr<CKT204PropertySheet> sheet;
    std::wstring m_savedDefault;
    TestPagePrinter m_previousPrinter = nullptr;
};

// Adds the table row to the fixture, so plain TEST_F cases can use Diagnose without a parameter.
class DiagnoseSteps : public Diagnose, public testing::WithParamInterface<DiagnoseCase> {};

TEST_P(DiagnoseSteps, OutcomeTextsReportsAndState) {
    const DiagnoseCase& c = GetParam();
    CKT204PropertySheet& s = Sheet();
    // Needs the sheet to exist, since planting also fills its printer record.
    c.plant(computer, s.m_printer);
    view.answers = c.answers;
    g_printWorks = c.printWorks;
    RunDiagnoseTask(s);

    const int page = PAGE_DIAGNOSIS;
    // The opening title and status are the same whatever the outcome, so the first texts are
    // checked here and the last ones against the row.
    EXPECT_EQ(T(IDS_DIAG_TITLE_FMT, s.m_printer.m_strDriverName), view.All(page, IDC_PAGE_TITLE).front());
    EXPECT_EQ(T(IDS_DIAG_STATUS_CONNECTION), view.All(page, IDC_PAGE_STATUS).front());
    if (c.page == kNoPost) {
        // Stops the test if nothing was posted, because the next lines read the first entry.
        ASSERT_EQ(1u, view.posts.size());
        EXPECT_EQ(c.post.buttons, view.posts[0].buttons);
        EXPECT_EQ(c.post.pages, view.posts[0].pages);
        EXPECT_TRUE(view.pages.empty());
    } else {
        EXPECT_TRUE(view.posts.empty()) << "the page change ends the task";
        EXPECT_EQ(std::vector<int>{c.page}, view.pages);
        // Moving to the update page is the reinstallation path: the installed printer has become a
        // driver entry with version 0.00.
        EXPECT_EQ(PRINTER_KIND_DRIVER, s.m_printer.m_nKind);
        EXPECT_EQ(L"0.00", s.m_printer.m_strVersion);
    }
    EXPECT_EQ(c.failureGuide, s.m_nFailureGuide);
    if (c.title) {
        EXPECT_EQ(c.title(), view.Last(page, IDC_PAGE_TITLE));
    }
    if (c.status) {
        EXPECT_EQ(T(c.status), view.Last(page, IDC_PAGE_STATUS));
    }
    if (c.guide) {
        EXPECT_EQ(c.guide(), view.Last(page, IDC_PAGE_GUIDE));
    }
    // The counts have to match before the loop, which indexes both lists together.
    ASSERT_EQ(c.reports.size(), host.records.size());
    for (size_t i = 0; i < c.reports.size(); ++i) {
        EXPECT_EQ(c.reports[i].group, host.records[i].group) << i;
        EXPECT_EQ(s.m_printer.m_strDriverName, host.records[i].driverName) << i;
        EXPECT_EQ(c.reports[i].text(), host.records[i].text) << i;
        EXPECT_EQ(c.reports[i].detailClass, host.records[i].detailClass) << i;
    }
    if (!c.localLines.empty()) {
        ASSERT_EQ(c.localLines.size(), host.localLines.size());
        for (size_t i = 0; i < c.localLines.size(); ++i) EXPECT_EQ(c.localLines[i](), host.localLines[i]);
    }
    if (!c.questions.empty()) {
        ASSERT_EQ(c.questions.size(), view.messages.size());
        for (size_t i = 0; i < c.questions.size(); ++i) EXPECT_EQ(c.questions[i](), view.messages[i].text) << i;
    }
    if (!c.timeline.empty()) {
        EXPECT_EQ(c.timeline, events);
    }
    if (c.portAfter) {
        EXPECT_EQ(c.portAfter, computer.spooler.printers[0].port);
    }
    // The finish text belongs to a completed diagnosis only. A declined test print posts the same
    // 42 and 0x1122 but must not set it.
    bool succeeded = c.status == IDS_DIAG_STATUS_DONE;
    EXPECT_EQ(succeeded ? std::vector<std::wstring>{T(IDS_BTN_DONE)} : std::vector<std::wstring>{}, view.finishTexts);
    // No row plants a service failure, so an error here means the reference service did not answer
    // as expected.
    EXPECT_TRUE(host.errors.empty());
}

INSTANTIATE_TEST_SUITE_P(Computers, DiagnoseSteps, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<DiagnoseCase>& info) { return info.param.name; });

// The host answers the echo but takes no connection on its print port: the
// diagnosis tells so instead of reporting the printer unplugged.
TEST_F(Diagnose, ANetworkPrinterThatRefusesItsPrintPortIsToldApart) {
    const wchar_t kPortData[] = L"System\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports\\IP_10.0.0.7";
    ASSERT_TRUE(regtools::SetString(HKEY_LOCAL_MACHINE, kPortData, L"IPAddress", L"10.0.0.7"));
    // A port other than 9100, so the probe checked below shows that the number was read from the
    // port's own data.
    ASSERT_TRUE(regtools::SetNumber(HKEY_LOCAL_MACHINE, kPortData, L"PortNumber", 9101));
    CKT204PropertySheet& s = Sheet();
    computer.AddPrinter(kLp3500, kLp3500, L"IP_10.0.0.7");
    computer.AddTcpPort(L"IP_10.0.0.7");
    Installed(s.m_printer, kLp3500, L"IP_10.0.0.7", L"LP", L"3500");
    s.m_printer.m_nNetworkKind = NETKIND_MONITORED;
    sockets.hosts["10.0.0.7"] = 0x0700000A;
    sockets.readiness = {1, 1, 1};
    sockets.tcp[{0x0700000A, 9101}] = TCP_REFUSED;
    RunDiagnoseTask(s);
    // Removed before the checks, because a failed ASSERT leaves the function at once and the key
    // would stay for later tests.
    regtools::DeleteTree(HKEY_LOCAL_MACHINE, kPortData);

    // Exactly one connection attempt is allowed, to the planted address and port.
    EXPECT_EQ((std::vector<std::pair<uint32_t, uint16_t>>{{0x0700000A, 9101}}), sockets.probed);
    EXPECT_EQ(11, s.m_nFailureGuide);
    EXPECT_EQ(T(IDS_NET_PRINT_PORT_REFUSED), view.Last(PAGE_DIAGNOSIS, IDC_PAGE_GUIDE));
    ASSERT_EQ(1u, host.records.size());
    // The reason for the refusal stands between the port name and the network suffix. The local
    // log and the guide of an unresolved host do not carry it.
    EXPECT_EQ(T(IDS_LOG_NOT_CONNECTED) + L"IP_10.0.0.7" + T(IDS_NET_LOG_PRINT_PORT_REFUSED) +
                  base::Format(T(IDS_NETWORK_SUFFIX_FMT).c_str(), 3),
              host.records[0].text);
    ASSERT_EQ(1u, view.posts.size());
    EXPECT_EQ(9, view.posts[0].buttons);

    EXPECT_EQ(T(IDS_DIAG_NOT_CONNECTED_FMT, kLp3500), view.Last(PAGE_DIAGNOSIS, IDC_PAGE_TITLE));
}

TEST_F(Diagnose, ADeviceNotFoundTwiceAsksForTheCableThenOpensGuide1) {
    CKT204PropertySheet& s = Sheet();
    computer.AddPrinter(kLp1200, kLp1200, L"LPT1:");
    // No device is planted on the parallel port, so the connection check finds nothing behind
    // LPT1: in each of the three runs.
    Installed(s.m_printer, kLp1200, L"LPT1:", L"LP", L"1200");
    struct {
        int os;
        UINT guide;
    } firsts[] = {{OS_WINXP, IDS_DIAG_CHECK_CABLE_USB_GUIDE}, {OS_NT4, IDS_DIAG_CHECK_CABLE_LPT_GUIDE}};
    // Both passes are a first miss and differ only in the system, which decides between the USB
    // and the parallel cable text.
    for (const auto& first : firsts) {
        host.osKind = first.os;
        view.Clear();
        host.records.clear();
        // Armed again for each pass, because a first miss uses it up and leaves 0. That 0 is what
        // sends the next run to the guide.
        s.m_bConnectRetry = 1;
        RunDiagnoseTask(s);
        EXPECT_EQ(T(IDS_DIAG_NOT_CONNECTED_FMT, kLp1200), view.Last(PAGE_DIAGNOSIS, IDC_PAGE_TITLE));
        EXPECT_EQ(T(IDS_DIAG_STATUS_FAILED), view.Last(PAGE_DIAGNOSIS, IDC_PAGE_STATUS));
        EXPECT_EQ(T(first.guide), view.Last(PAGE_DIAGNOSIS, IDC_PAGE_GUIDE));
        EXPECT_EQ(0, s.m_bConnectRetry);
        EXPECT_EQ(0, s.m_nFailureGuide);
        EXPECT_EQ((std::vector<RecordingView::Post>{{0x21, 0xa2}}), view.posts);
        // A first miss only asks the user to look at the cable, so nothing is reported yet.
        EXPECT_TRUE(host.records.empty());
    }
    view.Clear();
    // The flag is still 0 from the loop, so this run counts as the second miss: it opens guide 1,
    // reports the failure and sets the flag back to 1.
    RunDiagnoseTask(s);
    EXPECT_EQ(T(IDS_DIAG_NOT_CONNECTED_GUIDE), view.Last(PAGE_DIAGNOSIS, IDC_PAGE_GUIDE));
    EXPECT_EQ(1, s.m_bConnectRetry);
    EXPECT_EQ(1, s.m_nFailureGuide);
    EXPECT_EQ((std::vector<RecordingView::Post>{{9, 0x10a2}}), view.posts);
    ASSERT_EQ(1u, host.records.size());
    EXPECT_EQ(5, host.records[0].group);
    EXPECT_EQ(T(IDS_LOG_NOT_CONNECTED) + L"LPT1:", host.records[0].text);
    EXPECT_EQ(13, host.records[0].detailClass);
    // The host's local lines were not cleared between the runs, so a single line also proves that
    // the first misses wrote none.
    EXPECT_EQ(std::vector<std::wstring>{Failed(kLp1200, T(IDS_LOG_NOT_CONNECTED) + L"LPT1:")}, host.localLines);
}

TEST_F(Diagnose, AConnectionCheckTheServiceCannotAnswerOpensGuide1) {
    CKT204PropertySheet& s = Sheet();
    Lpt1(computer, s.m_printer);
    // The printer itself is in order; what fails is the service page the connection check asks,
    // which returns an answer that cannot be read.
    refsvc::SetFailure(R"({"page":"GetDriverNameList_3.0.0.asp","mode":"raw","answer":"RESULT#=%BROKEN*=$"})");
    RunDiagnoseTask(s);
    // The host has no scripted error answer and returns 0, so the request is not repeated and one
    // error is recorded. The run then ends without a diagnosis record.
    EXPECT_EQ(1u, host.errors.size());
    EXPECT_EQ(T(IDS_DIAG_STATUS_FAILED), view.Last(PAGE_DIAGNOSIS, IDC_PAGE_STATUS));
    EXPECT_EQ(1, s.m_nFailureGuide);
    EXPECT_EQ((std::vector<RecordingView::Post>{{1, 0x1080}}), view.posts);
    EXPECT_TRUE(host.records.empty());
}

TEST_F(Diagnose, AcceptedScanDriverMovesToTheDriverUpdatePage) {
    CKT204PropertySheet& s = Sheet();
    UsbLc3400(computer, s.m_printer, L"VUSB001");
    // Yes to the test print, yes to the page having printed, and yes to the scan driver.
    view.answers = {IDYES, IDYES, IDYES};
    RunDiagnoseTask(s);
    ASSERT_EQ(3u, view.messages.size());
    EXPECT_EQ(static_cast<UINT>(MB_YESNO | MB_ICONQUESTION), view.messages[2].type);
    EXPECT_TRUE(view.posts.empty()) << "the page change ends the task";
    EXPECT_EQ(std::vector<int>{PAGE_DRIVER_UPDATE}, view.pages);
    // The update page is told what to install through its own members, set before the page becomes
    // active.
    EXPECT_EQ(1, s.m_pPageDriverUpdate->m_bScanDriver);
    EXPECT_NE(std::wstring::npos, s.m_pPageDriverUpdate->m_strScanLink.find(L"LC3400_Scan_KOR.exe"))
        << s.m_pPageDriverUpdate->m_strScanLink;
    // Stored as a bare name. UninstallEntry turns such a name into the full key, which is the one
    // in kScanEntry.
    EXPECT_EQ(L"Varnelo LC-3400MF Scan", regtools::GetString(HKEY_LOCAL_MACHINE, kProductKey, L"ScanUninstallKey"));
    EXPECT_EQ(PRINTER_KIND_INSTALLED, s.m_printer.m_nKind) << "the printer driver stays";
}

TEST_F(Diagnose, MarginsOffTheDefaultsAreOfferedFirst) {
    CKT204PropertySheet& s = Sheet();
    Lpt1(computer, s.m_printer);
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExW(HKEY_CURRENT_USER, kPageSetupKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
    const wchar_t wide[] = L"1.000000";
    // The size counts the terminating null, as a REG_SZ value needs: 9 characters, 18 bytes.
    RegSetValueExW(key, L"margin_left", 0, REG_SZ, reinterpret_cast<const BYTE*>(wide), sizeof(wide));
    RegCloseKey(key);
    // Yes resets the margins and no declines the test print, which keeps the run short.
    view.answers = {IDYES, IDNO};
    RunDiagnoseTask(s);
    ASSERT_EQ(2u, view.messages.size());
    EXPECT_EQ(T(IDS_MARGIN_RESET_ASK), view.messages[0].text);
    EXPECT_EQ(TestAsk(), view.messages[1].text);
    double margins[PAGE_MARGIN_COUNT];
    // Read back from the registry, so the check covers what was really stored.
    ASSERT_TRUE(ReadPageMargins(margins));
    EXPECT_TRUE(PageMarginsAreDefaults(margins));
}

TEST_F(Diagnose, AMissingJobCounterIsStartedAtZero) {
    CKT204PropertySheet& s = Sheet();
    Lpt1(computer, s.m_printer);
    // SetUp deleted the product key, so there is no stored counter. The 12 in memory must give way
    // to 0, both in the sheet and in the registry.
    s.m_nLogCount = 12;
    view.answers = {IDNO};
    RunDiagnoseTask(s);
    EXPECT_EQ(0, s.m_nLogCount);
    EXPECT_EQ(0u, regtools::GetNumber(HKEY_LOCAL_MACHINE, kProductKey, L"LogCount"));
    regtools::SetNumber(HKEY_LOCAL_MACHINE, kProductKey, L"LogCount", 33);
    // The one scripted answer is spent, so a question in this run gets IDOK. Only the counter
    // matters here: a stored 33 is taken over as it is.
    RunDiagnoseTask(s);
    EXPECT_EQ(33, s.m_nLogCount);
}

TEST(UninstallEntryRule, NameOrWholeKey) {
    std::wstring key, value;
    // A bare name is put in capitals below the Uninstall key, and the command is in
    // UninstallString. A text that is a key path already is only put in capitals, and the value is
    // then Uninstall.
    UninstallEntry(L"Varnelo LC-3400MF Scan", key, value);
    EXPECT_EQ(L"software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VARNELO LC-3400MF SCAN", key);
    EXPECT_EQ(L"UninstallString", value);
    UninstallEntry(L"Software\\Varnelo\\Scan", key, value);
    EXPECT_EQ(L"SOFTWARE\\VARNELO\\SCAN", key);
    EXPECT_EQ(L"Uninstall", value);
}

}  // namespace

// ---- a network printer found again, on the run's test network --------------------------------

// The diagnosis of an LP-3500N on a Standard TCP/IP port whose address no
// longer answers, against real printer hosts (tools/testnet): the sockets,
// the clock and the service manager are the real ones, the spooler's
// printers are planted.
class DiagnoseMoved : public Diagnose {
protected:
    static constexpr wchar_t kPort[] = L"IP_10.77.0.21";
    static constexpr wchar_t kPortData[] =
        L"System\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports\\IP_10.77.0.21";
    void SetUp() override {
        // Has to come first: it installs the fake clock and sockets, which the lines below
        // exchange for the real ones.
        Diagnose::SetUp();
        ASSERT_TRUE(TestNetAvailable()) << "no test network: run the tests through scripts/test.sh";
        PrinterPlatform platform = Platform();
        platform.pSockets = Win32Platform().pSockets;
        platform.pClock = Win32Platform().pClock;
        platform.pServices = Win32Platform().pServices;
        SetPrinterPlatform(platform);
        // Clears what an interrupted run may have left, so the port starts with the old address
        // and nothing else.
        regtools::DeleteTree(HKEY_LOCAL_MACHINE, kPortData);
        ASSERT_TRUE(regtools::SetString(HKEY_LOCAL_MACHINE, kPortData, L"IPAddress", L"10.77.0.21"));
        ASSERT_TRUE(regtools::SetNumber(HKEY_LOCAL_MACHINE, kPortData, L"PortNumber", 9100));
    }
    void TearDown() override {
        // The hosts live in the test network, outside this process, and would answer the searches
        // of later tests.
        for (const std::string& host : m_hosts) TestNet("host-del", host);
        regtools::DeleteTree(HKEY_LOCAL_MACHINE, kPortData);
        Diagnose::TearDown();
    }
    void AddHost(const std::string& name, const std::string& address, const std::string& serial,
                 const std::string& model = "LP-3500N") {
        // On failure this ASSERT leaves only AddHost, not the calling test. The name is noted
        // after success, so TearDown deletes just the hosts that were added.
        ASSERT_EQ(TestNet("host-add", name + " " + address + " serial=" + serial + " model=" + model), 0);
        m_hosts.push_back(name);
    }
    // Gives a new sheet but adds to the same spooler. Before a second call in one test the
    // spooler's printers must be cleared, or the printer would be there twice.
    CKT204PropertySheet& Printer() {
        CKT204PropertySheet& s = Sheet();
        computer.AddPrinter(kLp3500, kLp3500, kPort);
        computer.AddTcpPort(kPort);
        Installed(s.m_printer, kLp3500, kPort, L"LP", L"3500");
        s.m_printer.m_nNetworkKind = NETKIND_MONITORED;
        MakeDefault(kLp3500, kLp3500, kPort);
        return s;
    }
    // Read from the registry on each call, so it shows what the diagnosis wrote to the port.
    std::wstring PortAddress() { return regtools::GetString(HKEY_LOCAL_MACHINE, kPortData, L"IPAddress"); }
    std::vector<std::string> m_hosts;
};

TEST_F(DiagnoseMoved, APrinterThatMovedIsFoundByItsSerialAndRePointed) {
    AddHost("mv", "10.77.0.21", "VM3500");
    AddHost("mvtwin", "10.77.0.22", "VM3501");  // the same model: only the serial tells them apart
    // A first diagnosis at the old address records what identifies the printer.
    {
        CKT204PropertySheet& s = Printer();
        // Declining the test print is enough; the serial must have been stored by then.
        view.answers = {IDNO};
        RunDiagnoseTask(s);
        EXPECT_EQ(regtools::GetString(HKEY_LOCAL_MACHINE,
                                      (std::wstring(KT204_PRODUCT_KEY) + L"\\NetworkPrinters\\IP_10.77.0.21").c_str(),
                                      L"Serial"),
                  L"VM3500");
    }
    // The printer gets another address.
    ASSERT_EQ(TestNet("host-move", "mv 10.77.0.61"), 0);
    // Only the spooler and the recordings are reset. The product key keeps the serial from the
    // first run, which the second run depends on.
    computer.spooler.printers.clear();
    view.Clear();
    host.records.clear();
    host.localLines.clear();
    CKT204PropertySheet& s = Printer();
    view.answers = {IDNO};
    RunDiagnoseTask(s);

    EXPECT_EQ(L"10.77.0.61", PortAddress());  // read back from the monitor's data
    EXPECT_EQ(0, s.m_nFailureGuide);
    EXPECT_TRUE(view.All(PAGE_DIAGNOSIS, IDC_PAGE_STATUS).size() > 2);
    bool progressShown = false;
    // The search reports its progress through the status text, and 100 has to be among the values
    // shown.
    for (const std::wstring& status : view.All(PAGE_DIAGNOSIS, IDC_PAGE_STATUS))
        if (status == base::Format(T(IDS_NET_SEARCHING_FMT).c_str(), 100)) progressShown = true;
    EXPECT_TRUE(progressShown);
    const std::wstring line = base::Format(T(IDS_NET_LOG_REPOINTED_FMT).c_str(), kPort, L"10.77.0.21", L"10.77.0.61");
    ASSERT_FALSE(host.records.empty());
    // The report carries the network suffix, while the local line below has the same text without
    // it.
    EXPECT_EQ(line + base::Format(T(IDS_NETWORK_SUFFIX_FMT).c_str(), 3), host.records[0].text);
    ASSERT_FALSE(host.localLines.empty());
    EXPECT_EQ(line, host.localLines[0]);
    // No question before the test print: the serial decided. The test print
    // question names the repair.
    ASSERT_EQ(1u, view.messages.size());
    EXPECT_NE(std::wstring::npos,
              view.messages[0].text.find(base::Format(T(IDS_NET_REPOINTED_DETAIL_FMT).c_str(), L"10.77.0.61")));
    ASSERT_EQ(1u, view.posts.size());
    EXPECT_EQ(42, view.posts[0].buttons);  // the diagnosis went through to the test print
}

TEST_F(DiagnoseMoved, TwoPrintersOfTheModelAndNoRecordLetTheUserChoose) {
    AddHost("ch1", "10.77.0.31", "VC0001");
    AddHost("ch2", "10.77.0.32", "VC0002");
    // Also reachable, so the count of three messages shows that it was left out: two offers and
    // the test print question.
    AddHost("chx", "10.77.0.33", "VC0003", "LC-500N");  // another model: never offered
    CKT204PropertySheet& s = Printer();
    view.answers = {IDNO, IDYES, IDNO};  // not the first, the second; no test print
    RunDiagnoseTask(s);
    ASSERT_EQ(3u, view.messages.size());
    EXPECT_NE(std::wstring::npos, view.messages[0].text.find(L"10.77.0.31"));
    EXPECT_NE(std::wstring::npos, view.messages[1].text.find(L"10.77.0.32"));
    EXPECT_EQ(base::Format(T(IDS_NET_SEVERAL_ASK_FMT).c_str(), 2, L"LP-3500N", L"10.77.0.32", L"VC0002"),
              view.messages[1].text);
    // The port follows the offer that was accepted, not the first one found.
    EXPECT_EQ(L"10.77.0.32", PortAddress());
    EXPECT_EQ(0, s.m_nFailureGuide);
}

TEST_F(DiagnoseMoved, OneCandidateIsAskedAndNoKeepsThePort) {
    AddHost("one", "10.77.0.41", "VO0001");
    CKT204PropertySheet& s = Printer();
    // Without a stored serial even a single match needs consent, so this answer goes to the offer
    // and not to a test print.
    view.answers = {IDNO};
    RunDiagnoseTask(s);
    ASSERT_EQ(1u, view.messages.size());
    EXPECT_EQ(base::Format(T(IDS_NET_FOUND_ASK_FMT).c_str(), L"LP-3500N", L"10.77.0.41", L"VO0001"),
              view.messages[0].text);
    EXPECT_EQ(L"10.77.0.21", PortAddress());
    // After the refusal the run ends as an unreachable network printer, with the old address kept.
    EXPECT_EQ(11, s.m_nFailureGuide);
}

TEST_F(DiagnoseMoved, NoPrinterOnTheNetworkTakesTheOldPathWithTheReason) {
    CKT204PropertySheet& s = Printer();
    RunDiagnoseTask(s);
    EXPECT_TRUE(view.messages.empty());
    EXPECT_EQ(11, s.m_nFailureGuide);
    EXPECT_EQ(T(IDS_DIAG_NOT_CONNECTED_GUIDE), view.Last(PAGE_DIAGNOSIS, IDC_PAGE_GUIDE));
    ASSERT_EQ(1u, host.records.size());
    // The usual "not connected" report, with the outcome of the search between the port name and
    // the suffix.
    EXPECT_EQ(T(IDS_LOG_NOT_CONNECTED) + kPort + T(IDS_NET_LOG_NOT_FOUND) +
                  base::Format(T(IDS_NETWORK_SUFFIX_FMT).c_str(), 3),
              host.records[0].text);
    EXPECT_EQ(L"10.77.0.21", PortAddress());
}
