// Task 3, the diagnosis of the chosen printer: its connection, its port, the
// default printer, the waiting jobs, the offline and paused states and a test
// print, repairing what can be repaired on the way.
#include "DiagnoseTask.h"

#include <windows.h>

#include <cwctype>

#include "base/Resources.h"
#include "base/Text.h"
#include "core/OsKind.h"
#include "core/ProgramSettings.h"
#include "core/RegistryStore.h"
#include "DeviceMatch.h"
#include "printers/NetworkIdentity.h"
#include "printers/NetworkSearch.h"
#include "printers/PortIdentLogic.h"
#include "KT204PropertySheet.h"
#include "lang/resource.h"
#include "PageMargins.h"
#include "printers/PrinterPlatform.h"
#include "printers/PrinterSystem.h"
#include "ServiceCall.h"
#include "SupportCall.h"
#include "TestPage.h"

namespace {

// Diagnosis log groups and detail classes of the diagnosis.
constexpr int kGroupOutcome = 1;
constexpr int kGroupRepairFailed = 2;
constexpr int kGroupSearchResult = 5;
constexpr int kGroupCancelled = 7;
constexpr int kClassRepaired = 1;
constexpr int kClassReinstall = 2;
constexpr int kClassNoRepair = 6;
constexpr int kClassTestCancelledNoRepair = 7;
constexpr int kClassTestFailed = 10;
constexpr int kClassDefaultFailed = 12;
constexpr int kClassNotConnected = 13;
constexpr int kClassPortNameFailed = 14;
constexpr int kClassPortChangeFailed = 15;
constexpr int kClassOfflineFailed = 19;
constexpr int kClassJobsFailed = 20;

// Failure guides the diagnosis opens.
constexpr int kGuideNotConnected = 1;
constexpr int kGuidePort = 2;
constexpr int kGuideDefault = 3;
constexpr int kGuideJobs = 4;
constexpr int kGuideOffline = 5;
constexpr int kGuideTestPrint = 6;
constexpr int kGuideNetwork = 11;

// The task's final states (WM_WIZARD_STATE).
constexpr WPARAM kRetry = WS_BTN_NONE | WS_BTN_CANCEL_DISABLED;                                               // 0x21
constexpr LPARAM kRetryPages = WS_PAGE_GUIDE | WS_PAGE_STEPS_HIDDEN | WS_PAGE_FAILURE;                        // 0xa2
constexpr WPARAM kGuideNext = WS_BTN_NONE;                                                                    // 1
constexpr WPARAM kGuideNextBackDisabled = WS_BTN_NONE | WS_BTN_BACK_DISABLED;                                 // 9
constexpr LPARAM kFailurePages = WS_PAGE_LOG_COUNT | WS_PAGE_FAILURE | WS_PAGE_STEPS_HIDDEN | WS_PAGE_GUIDE;  // 0x10a2
// Lacks the guide and hidden-steps flags of kFailurePages (0x1080 against 0x10a2), as the places
// that post it have set no guide text.
constexpr LPARAM kGaveUpPages = WS_PAGE_LOG_COUNT | WS_PAGE_FAILURE;                                          // 0x1080
constexpr WPARAM kFinishOnly = WS_BTN_FINISH | WS_BTN_CANCEL_DISABLED;                                        // 0x22
constexpr WPARAM kFinishDone = WS_BTN_FINISH | WS_BTN_BACK_DISABLED | WS_BTN_CANCEL_DISABLED;                 // 42
constexpr LPARAM kDonePages = WS_PAGE_LOG_COUNT | WS_PAGE_SUCCESS | WS_PAGE_STEPS_HIDDEN | WS_PAGE_GUIDE;     // 0x1122

// The pause between two marks, so that the user sees the steps pass.
constexpr DWORD kMarkPauseMs = 400;

const wchar_t kParallelPort[] = L"LPT1:";
const wchar_t kUnknownDriverVersion[] = L"0.00";
const wchar_t kUnknownPortDetail[] = L"UnKnown Port";
const wchar_t kUninstallRoot[] = L"software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// Null means the built-in PrintTestPage. The pointer is shared by all runs, so a replacement stays
// in force until SetDiagnosisTestPagePrinter is called again.
TestPagePrinter g_testPagePrinter = nullptr;

std::wstring Text(UINT id) { return base::LoadText(id); }
std::wstring Text(UINT id, const std::wstring& value) { return base::Format(Text(id).c_str(), value.c_str()); }

// Removes spaces and tabs only; a line feed at the end stays, and so do the blanks before it.
std::wstring TrimRight(const std::wstring& text) {
    size_t end = text.size();
    while (end > 0 && (text[end - 1] == L' ' || text[end - 1] == L'\t')) --end;
    return text.substr(0, end);
}

// One run of the diagnosis, made for a sheet and dropped after Run. The steps hand results to each
// other through the members: the device's port, the texts of the repairs done and the guide shown.
// The sheet, its view, host, settings and printer are held by reference, so the sheet must outlive
// the object.
class CDiagnosis {
public:
    explicit CDiagnosis(CKT204PropertySheet& sheet)
        : m_sheet(sheet),
          m_view(sheet.View()),
          m_host(sheet.Host()),
          m_settings(sheet.Host().WizardSettings()),
          m_printer(sheet.m_printer),
          m_nOs(sheet.OsKind()),
          m_bNetwork(sheet.m_printer.IsNetworkPrinter() != 0) {
        // The suffix stays empty for a local printer, so the texts it is appended to come out
        // unchanged there.
        if (m_bNetwork) m_strSuffix = base::Format(Text(IDS_NETWORK_SUFFIX_FMT).c_str(), m_printer.m_nNetworkKind);
    }

    void Run();

private:
    // A check or repair step that returns STEP_ENDED has already set its texts and posted the
    // final state, so Run only has to return. SetPort is the exception: it leaves the texts and
    // the state to CheckPort.
    enum Step { STEP_PASSED, STEP_ENDED };

    void SetTitle(const std::wstring& text) { m_view.SetItemText(PAGE_DIAGNOSIS, IDC_PAGE_TITLE, text); }
    void SetStatus(UINT id) { m_view.SetItemText(PAGE_DIAGNOSIS, IDC_PAGE_STATUS, Text(id)); }
    void SetGuide(const std::wstring& text) {
        m_strGuide = text;
        m_view.SetItemText(PAGE_DIAGNOSIS, IDC_PAGE_GUIDE, text);
    }
    bool Offline() const { return m_sheet.m_offline.Replaying(); }
    // A line below the guide shown (its leading line feed dropped when there is none).
    void AddGuideLine(UINT id) {
        std::wstring line = Text(id);
        if (m_strGuide.empty() && !line.empty() && line[0] == L'\n') line.erase(0, 1);
        SetGuide(m_strGuide + line);
    }
    void ShowMark(int id) { m_view.ShowItem(PAGE_DIAGNOSIS, id, true); }
    void Pause() { Platform().pClock->Sleep(kMarkPauseMs); }
    const std::wstring& Driver() const { return m_printer.m_strDriverName; }
    // Any result other than IDYES counts as a refusal, so only an outright yes leads to a
    // re-pointed port, a test print or a reinstallation.
    bool Ask(const std::wstring& text, UINT type = MB_YESNO) { return m_view.Message(text, type, IDNO) == IDYES; }
    // A report of the task: its text followed by the network suffix.
    void Report(int group, const std::wstring& text, int detailClass) {
        m_sheet.Report(group, Driver(), text + m_strSuffix, detailClass);
    }
    // Unlike Report this adds no network suffix; a caller that wants it in the local line appends
    // it to the text.
    void LocalFailure(const std::wstring& text) {
        m_host.WriteLocalLine(base::Format(Text(IDS_LOCAL_DIAG_FAILED_FMT).c_str(), Driver().c_str(), text.c_str()));
    }
    // A failure whose guide opens on Next: texts, guide number, report,
    // local line and the final state.
    void Fail(UINT title, UINT guide, int guideNumber, int group, const std::wstring& text, int detailClass,
              WPARAM buttons = kGuideNext) {
        SetStatus(IDS_DIAG_STATUS_FAILED);
        SetTitle(Text(title));
        SetGuide(Text(guide));
        m_sheet.m_nFailureGuide = guideNumber;
        Report(group, text, detailClass);
        LocalFailure(text + m_strSuffix);
        // Posted last, when the texts, the guide number and the log entries are already in place.
        m_view.PostState(buttons, kFailurePages);
    }
    // Reinstallation of the driver: the driver-update page installs the newest.
    void MoveToReinstallation(UINT reportText) {
        Report(kGroupCancelled, Text(reportText), kClassReinstall);
        LocalFailure(Text(reportText) + m_strSuffix);
        // The sheet's printer is changed before the page switch, so the driver-update page meets
        // it as a driver entry with version 0.00 and not with the version it had during the
        // diagnosis.
        m_sheet.m_printer.m_nKind = PRINTER_KIND_DRIVER;
        m_sheet.m_printer.m_strVersion = kUnknownDriverVersion;
        m_view.SetActivePage(PAGE_DRIVER_UPDATE);
    }

    Step CheckConnection();
    Step CheckNetworkConnection();
    void RecordNetworkIdentity();
    bool FindPrinterAgain(std::wstring& reason);
    Step CheckPort();
    // Moves the printer to the port; a refusal keeps the system's error
    // code of the refused change in m_dwPortError.
    Step SetPort(const std::wstring& port, const std::wstring& label);
    Step MakeDefault();
    Step DeleteJobs();
    Step ReleaseOffline();
    void TestPrint();
    void Succeed();
    void DeclineReinstallation(UINT title, UINT guide);
    void SkipReinstallation(UINT title, UINT guide);
    // True when the offer moved to the driver-update page.
    bool OfferScanDriver();

    CKT204PropertySheet& m_sheet;
    IWizardView& m_view;
    IWizardHost& m_host;
    const CProgramSettings& m_settings;
    // The sheet's own printer seen read-only, not a copy: what is written through
    // m_sheet.m_printer, such as a new port name, shows here at once.
    const CPrinterInfo& m_printer;
    CPrinterSystem m_system;
    int m_nOs;
    bool m_bNetwork;
    std::wstring m_strSuffix;
    std::wstring m_strSteps;   // labels of the repairs done
    std::wstring m_strDetail;  // one line per repair done
    // Filled by CheckConnection and read by CheckPort, so the two must run in that order. It stays
    // empty for a network printer, which skips CheckPort.
    std::wstring m_strDevicePort;
    std::wstring m_strGuide;  // the guide text shown
    DWORD m_dwPortError = 0;  // the last refused port change's error code
};

// A local printer passes CheckConnection and CheckPort, a network printer CheckNetworkConnection
// alone; from there both take the same steps. The test print comes last because its question and
// its result are worded by the repairs collected before it.
void CDiagnosis::Run() {
    // Cleared so that a guide number left by an earlier run does not outlast it when this one
    // succeeds.
    m_sheet.m_nFailureGuide = 0;
    CheckPageMargins(m_view);
    DWORD count = 0;
    // A missing count is also written back as 0, so that the registry value exists from here on.
    if (m_sheet.m_registry.ReadNumber(L"LogCount", count)) {
        m_sheet.m_nLogCount = static_cast<int>(count);
    } else {
        m_sheet.m_nLogCount = 0;
        m_sheet.m_registry.WriteNumber(L"LogCount", 0);
    }
    SetTitle(Text(IDS_DIAG_TITLE_FMT, Driver()));
    SetStatus(IDS_DIAG_STATUS_CONNECTION);

    if (m_bNetwork) {
        if (CheckNetworkConnection() != STEP_PASSED) return;
    } else {
        if (CheckConnection() != STEP_PASSED || m_sheet.IsClosed()) return;
        if (CheckPort() != STEP_PASSED) return;
    }
    // IsClosed is tested before each step, so a sheet closed during one repair does not start the
    // next. The jobs are deleted before the printer is released: otherwise a paused queue would
    // start printing its old jobs as soon as the pause is lifted.
    for (Step (CDiagnosis::*step)() : {&CDiagnosis::MakeDefault, &CDiagnosis::DeleteJobs, &CDiagnosis::ReleaseOffline})
        if (m_sheet.IsClosed() || (this->*step)() != STEP_PASSED) return;
    if (m_sheet.IsClosed()) return;
    TestPrint();
}

// Lists the devices on the ports and lets FindPrinterDevice match them by driver name, which also
// leaves the device's port for CheckPort. A miss is handled in two stages over two runs, with
// m_bConnectRetry on the sheet as the memory between them.
CDiagnosis::Step CDiagnosis::CheckConnection() {
    PrinterList devices;
    m_system.DetectPortDevices(devices, m_nOs, &m_sheet, 0);
    int found = FindPrinterDevice(m_sheet, devices, Driver(), m_strDevicePort);
    // The list can go at once: the match has copied the port name out and keeps no pointer to a
    // device.
    CPrinterSystem::FreePrinterList(devices);
    if (Offline()) m_sheet.m_offline.TellOnce(m_view);
    // This covers a service that gave up and also, offline, devices that were found but have no
    // remembered answer. Neither shows that the printer is unplugged, so no such title is set and
    // no report is sent. Offline with no device at all gives DEVICE_NOT_FOUND instead and goes on
    // below.
    if (found == DEVICE_SERVICE_FAILED) {
        SetStatus(IDS_DIAG_STATUS_FAILED);
        m_sheet.m_nFailureGuide = kGuideNotConnected;
        m_view.PostState(kGuideNext, kGaveUpPages);
        return STEP_ENDED;
    }
    if (found != DEVICE_FOUND) {
        SetTitle(Text(IDS_DIAG_NOT_CONNECTED_FMT, Driver()));
        SetStatus(IDS_DIAG_STATUS_FAILED);
        // With the flag at 1, the first miss only shows the cable guide and sets it to 0; a miss
        // on the next run skips this block, reports the failure and sets it back to 1. A run that
        // finds the printer also sets it to 1, so a later miss starts with the cable guide again.
        if (m_sheet.m_bConnectRetry == 1) {
            // The user checks the cable; Next runs the diagnosis again.
            SetGuide(Text(IsUsbCapable(m_nOs) ? IDS_DIAG_CHECK_CABLE_USB_GUIDE : IDS_DIAG_CHECK_CABLE_LPT_GUIDE));
            m_sheet.m_bConnectRetry = 0;
            m_view.PostState(kRetry, kRetryPages);
            return STEP_ENDED;
        }
        SetGuide(Text(IDS_DIAG_NOT_CONNECTED_GUIDE));
        m_sheet.m_nFailureGuide = kGuideNotConnected;
        m_sheet.m_bConnectRetry = 1;
        std::wstring text = Text(IDS_LOG_NOT_CONNECTED) + m_printer.m_strPortName;
        Report(kGroupSearchResult, text, kClassNotConnected);
        LocalFailure(text);
        m_view.PostState(kGuideNextBackDisabled, kFailurePages);
        return STEP_ENDED;
    }
    m_sheet.m_bConnectRetry = 1;
    ShowMark(IDC_STEP_MARK_CONNECTION);
    return STEP_PASSED;
}

// Asks the printer system whether the printer can be reached and, if it cannot, tries to find it
// at another address. Success records its identity for a later search; failure picks the guide by
// the kind of refusal, and the reports follow.
CDiagnosis::Step CDiagnosis::CheckNetworkConnection() {
    int result = m_system.CheckNetworkPrinter(m_printer.m_strPrinterName, m_printer.m_strPortName,
                                              m_printer.m_nNetworkKind, m_nOs);
    // Most often the printer has only changed its address: it is looked for
    // on the local network before the step fails.
    std::wstring searchReason;
    // The search runs only for an unreachable printer, not for a closed print port or a server
    // failure. FindPrinterAgain returns true only after checking the new address itself, so the
    // result can be set here without another check.
    if (result == NETCHECK_NOT_REACHABLE && FindPrinterAgain(searchReason)) result = NETCHECK_REACHABLE;
    if (result == NETCHECK_REACHABLE) {
        RecordNetworkIdentity();
        ShowMark(IDC_STEP_MARK_CONNECTION);
        return STEP_PASSED;
    }
    SetTitle(Text(IDS_DIAG_NOT_CONNECTED_FMT, Driver()));
    SetStatus(IDS_DIAG_STATUS_FAILED);
    // A printer that answers but refuses its print port is not reported as
    // unplugged: the user is told to restart it.
    const bool refused = result == NETCHECK_PRINT_PORT_CLOSED;
    SetGuide(Text(refused                        ? IDS_NET_PRINT_PORT_REFUSED
                  : result == 2 || result == 3 ? IDS_DIAG_NETWORK_SERVER_FAILED
                                               : IDS_DIAG_NOT_CONNECTED_GUIDE));
    m_sheet.m_nFailureGuide = kGuideNetwork;
    std::wstring text = Text(IDS_LOG_NOT_CONNECTED) + m_printer.m_strPortName;
    if (refused) text += Text(IDS_NET_LOG_PRINT_PORT_REFUSED);
    // Empty unless a search ran and ended without a printer or without a changed port; the log
    // then carries the cause behind the port name.
    text += searchReason;
    Report(kGroupSearchResult, text, kClassNotConnected);
    LocalFailure(text);
    m_view.PostState(kGuideNextBackDisabled, kFailurePages);
    return STEP_ENDED;
}

namespace {
// The search and the matching work on narrow strings, the page and the settings on wide ones. Both
// directions use the system's ANSI code page, so characters that page lacks do not survive the
// conversion.
std::string Narrow(const std::wstring& text) { return base::ToCodePage(text, CP_ACP); }
std::wstring Wide(const std::string& text) { return base::FromCodePage(text, CP_ACP); }
}  // namespace

// A port the program can re-point (Standard TCP/IP, LPR, the maker's
// monitor) whose printer does not answer: the printers of the local network
// are asked. The one with the recorded serial number or MAC address is the
// printer; without a record the user picks among those of the driver's
// model. The port then goes to the new address. `reason` tells the log why
// the printer was not found again.
bool CDiagnosis::FindPrinterAgain(std::wstring& reason) {
    const std::wstring& port = m_printer.m_strPortName;
    // A name holding two backslashes, such as \\server\printer, belongs to a printer shared by
    // another computer, whose port is not this machine's to change.
    if (m_printer.m_nNetworkKind != NETKIND_MONITORED || m_printer.m_strPrinterName.find(L"\\\\") != std::wstring::npos)
        return false;
    const int kind = m_system.GetNetworkPortKind(port);
    std::wstring oldAddress;
    // The old address is read before anything is changed, as the log line about the move names
    // both. A port whose kind or address cannot be found out is left alone, and no search is
    // started.
    if (kind == NETPORT_NONE || !m_system.GetNetworkPortAddress(port, oldAddress, kind)) return false;

    NetworkSearchBounds bounds;
    std::vector<AnsweringPrinter> answers = SearchLocalNetwork(bounds, [this](int percent) {
        if (m_sheet.IsClosed()) return false;
        m_view.SetItemText(PAGE_DIAGNOSIS, IDC_PAGE_STATUS, base::Format(Text(IDS_NET_SEARCHING_FMT).c_str(), percent));
        return true;
    });
    // Set ahead of the matching, so that each later return without a chosen printer carries it;
    // only a refused port change replaces it with its own text.
    reason = Text(IDS_NET_LOG_NOT_FOUND);
    NetworkIdentity recorded;
    LoadNetworkIdentity(port, recorded);
    MatchResult match =
        MatchAnswers(answers, Narrow(recorded.strSerial), Narrow(recorded.strMac), Narrow(m_printer.m_strDriverName));
    const AnsweringPrinter* chosen = nullptr;
    if (match.kind == MatchKind::Identity) {
        // An identity match is taken without asking the user. The pointer leads into answers, so
        // that vector must stay unchanged until the new address has been read from it.
        chosen = &answers[match.indexes[0]];
    } else {
        // The candidates are offered one after another and the first yes wins. With three matches
        // the user sees up to three questions, each naming the count 3; with none the loop does
        // not run and chosen stays null.
        for (size_t i : match.indexes) {
            if (m_sheet.IsClosed()) return false;
            const AnsweringPrinter& a = answers[i];
            const std::wstring model = Wide(a.model), address = Wide(DottedAddress(a.address)), serial = Wide(a.serial);
            std::wstring question =
                match.indexes.size() == 1
                    ? base::Format(Text(IDS_NET_FOUND_ASK_FMT).c_str(), model.c_str(), address.c_str(), serial.c_str())
                    : base::Format(Text(IDS_NET_SEVERAL_ASK_FMT).c_str(), static_cast<int>(match.indexes.size()),
                                   model.c_str(), address.c_str(), serial.c_str());
            if (Ask(question)) {
                chosen = &a;
                break;
            }
        }
    }
    // The search has written its percentages into the status line, so the connection text goes
    // back before either outcome is handled.
    SetStatus(IDS_DIAG_STATUS_CONNECTION);
    if (!chosen) return false;

    const std::wstring newAddress = Wide(DottedAddress(chosen->address));
    // From here the port itself is altered. A refusal ends the search with its own log text, and
    // no repair is recorded.
    if (!m_system.SetNetworkPortAddress(port, kind, newAddress)) {
        reason = Text(IDS_NET_LOG_REPOINT_FAILED);
        return false;
    }
    const std::wstring line = base::Format(Text(IDS_NET_LOG_REPOINTED_FMT).c_str(), port.c_str(), oldAddress.c_str(),
                                           newAddress.c_str());
    // Logged as soon as the port is changed and before the new check, so the change is on record
    // even if the printer still does not answer.
    Report(kGroupOutcome, line, kClassRepaired);
    m_host.WriteLocalLine(line);
    m_strSteps += base::Format(Text(IDS_NET_REPOINTED_STEP_FMT).c_str(), newAddress.c_str());
    m_strDetail += base::Format(Text(IDS_NET_REPOINTED_DETAIL_FMT).c_str(), newAddress.c_str());
    // Checked again where it is now.
    if (m_system.CheckNetworkPrinter(m_printer.m_strPrinterName, port, m_printer.m_nNetworkKind, m_nOs) !=
        NETCHECK_REACHABLE) {
        // The printer was found and the port moved, so a "not found" text would be wrong; the
        // caller then logs the plain connection failure.
        reason.clear();
        return false;
    }
    reason.clear();
    return true;
}

// What identifies the printer on its port (serial number, MAC address,
// model), so that it is recognised should its address change.
void CDiagnosis::RecordNetworkIdentity() {
    if (m_printer.m_nNetworkKind != NETKIND_MONITORED) return;
    // The address is read from the port again, so after FindPrinterAgain has moved it the record
    // is made for the new address.
    std::wstring address;
    if (!m_system.GetNetworkPortAddress(m_printer.m_strPortName, address,
                                        m_system.GetNetworkPortKind(m_printer.m_strPortName)))
        return;
    const std::string host = base::ToCodePage(address, CP_ACP);
    uint32_t ip = 0;
    // A dotted address is used as it is; only a host name goes to the resolver. If neither gives
    // an address, nothing is recorded and the connection step still passes.
    if (!ParseDottedAddress(host, ip) && !Platform().pSockets->Resolve(host, ip)) return;
    NetworkIdentity identity;
    // Saved only when the printer could be read, so a failed query does not write over an identity
    // recorded earlier.
    if (ReadNetworkIdentity(ip, identity)) SaveNetworkIdentity(m_printer.m_strPortName, address, identity);
}

// Compares the port the printer is set to with the one its device is on, and moves the printer
// when they differ. A device on LPT1: settles the port by itself; for any other the support
// service is asked for the USB port name.
CDiagnosis::Step CDiagnosis::CheckPort() {
    SetStatus(IDS_DIAG_STATUS_PORT);
    std::wstring current;
    // The port is read afresh, as it may have changed since the printer was listed; if that fails,
    // the name known so far stands. The write goes to the sheet's printer, which m_printer refers
    // to, so the comparisons below see it.
    if (m_system.KT204GetPortName(m_printer.m_strPrinterName, current)) m_sheet.m_printer.m_strPortName = current;

    if (m_strDevicePort == kParallelPort) {
        if (m_printer.m_strPortName != kParallelPort) {
            if (SetPort(kParallelPort, Text(IDS_STEP_PORT_LPT1)) != STEP_PASSED) {
                Fail(IDS_DIAG_PORT_CHANGE_FAILED, IDS_DIAG_PORT_FAILED_GUIDE, kGuidePort, kGroupRepairFailed,
                     Text(IDS_LOG_LPT1_FAILED), kClassPortChangeFailed);
                return STEP_ENDED;
            }
        }
    } else {
        int isMicrosoft = 0;
        std::wstring vidPid, port;
        SupportOutcome asked = AskSupport(m_sheet, nullptr, [&] {
            return m_sheet.m_service.GetUSBPortName(m_settings.m_strUserKey, Driver(), m_nOs,
                                                    m_settings.m_strProgramVersion, isMicrosoft, vidPid, port);
        });
        if (Offline()) m_sheet.m_offline.TellOnce(m_view);
        // Offline, an answer that is not remembered ends here too, since without it there is no
        // port name to compare with.
        if (asked != SUPPORT_ANSWERED) {
            SetStatus(IDS_DIAG_STATUS_FAILED);
            m_view.PostState(kFinishOnly, kGaveUpPages);
            return STEP_ENDED;
        }
        if (isMicrosoft) {
            // The system's USB port driver: the port is looked up, and the
            // maker's lookup library stands in when that fails.
            std::wstring found;
            // The first lookup uses the vidPid the service sent, the fallback the one recorded
            // with the printer. When both fail, found is emptied so that nothing left in it is
            // taken for a port; the empty name then ends the step below.
            if (!m_system.GetMsUsbPortName(vidPid, found, L"", m_nOs) &&
                !m_system.GetUtilDevicePort(m_printer.m_strModel, m_printer.m_strManufacturer, m_printer.m_strVidPid,
                                            found))
                found.clear();
            port = found;
        }
        // No port to move the printer to (an empty one would leave it on none).
        if (port.empty()) {
            SetStatus(IDS_DIAG_STATUS_FAILED);
            SetTitle(Text(IDS_DIAG_PORT_INFO_FAILED));
            SetGuide(Text(IDS_DIAG_PORT_FAILED_GUIDE));
            Report(kGroupRepairFailed, Text(IDS_LOG_USB_PORT_NAME_FAILED_FMT, vidPid), kClassPortNameFailed);
            LocalFailure(Text(IDS_LOG_PORT_NAME_FAILED));
            m_view.PostState(kFinishOnly, kFailurePages);
            return STEP_ENDED;
        }
        // Equal names skip the change, and then no repair is listed. The comparison is exact, so
        // names that differ only in case count as different.
        if (port != m_printer.m_strPortName) {
            if (SetPort(port, Text(IDS_STEP_PORT_FMT, port)) != STEP_PASSED) {
                // The code comes from the SetPort call just made. An unknown port gets its own
                // title; the guide, the report and the final state are the same for every refusal.
                bool unknownPort = m_dwPortError == ERROR_UNKNOWN_PORT;
                if (unknownPort) m_strDetail = kUnknownPortDetail;
                SetStatus(IDS_DIAG_STATUS_FAILED);
                SetTitle(Text(unknownPort ? IDS_DIAG_UNKNOWN_PORT : IDS_DIAG_PORT_CHANGE_FAILED));
                SetGuide(Text(IDS_DIAG_PORT_FAILED_GUIDE));
                m_sheet.m_nFailureGuide = kGuidePort;
                Report(kGroupRepairFailed, Text(IDS_LOG_PORT_CHANGE_FAILED_FMT, port), kClassPortChangeFailed);
                LocalFailure(Text(IDS_LOG_PORT_NAME_FAILED));
                m_view.PostState(kGuideNext, kFailurePages);
                return STEP_ENDED;
            }
        }
    }
    Pause();
    ShowMark(IDC_STEP_MARK_PORT);
    return STEP_PASSED;
}

// The label and the detail are added before the change is tried. That holds because CheckPort ends
// the run on a refusal, so TestPrint and Succeed, which show these texts, are reached only when
// the change took.
CDiagnosis::Step CDiagnosis::SetPort(const std::wstring& port, const std::wstring& label) {
    m_strSteps += label;
    m_strDetail += Text(IDS_DETAIL_PORT_CHANGED);
    int error = 0;
    m_dwPortError = 0;
    if (!m_system.KT204SetPortName(m_printer.m_strPrinterName, port, m_nOs, error)) {
        // Taken at once: the change leaves the refused call's own code.
        m_dwPortError = GetLastError();
        return STEP_ENDED;
    }
    // Recorded only after the system accepted the change, so the sheet's printer keeps its real
    // port when it is refused.
    m_sheet.m_printer.m_strPortName = port;
    return STEP_PASSED;
}

// The first step that local and network printers share. It goes by the printer's name and not its
// port, and Fail handles a refusal in full: texts, guide, report and state.
CDiagnosis::Step CDiagnosis::MakeDefault() {
    SetStatus(IDS_DIAG_STATUS_DEFAULT);
    if (!m_system.MakeDefaultPrinter(m_printer.m_strPrinterName, m_nOs, m_strSteps, m_strDetail)) {
        Fail(IDS_DIAG_DEFAULT_FAILED, IDS_DIAG_DEFAULT_FAILED_GUIDE, kGuideDefault, kGroupRepairFailed,
             Text(IDS_LOG_DEFAULT_FAILED), kClassDefaultFailed);
        return STEP_ENDED;
    }
    Pause();
    ShowMark(IDC_STEP_MARK_DEFAULT);
    return STEP_PASSED;
}

// Deleted jobs are reported at once but added neither to m_strSteps nor to m_strDetail. A run
// whose only action was deleting jobs is therefore still described as one without repairs by
// TestPrint and Succeed.
CDiagnosis::Step CDiagnosis::DeleteJobs() {
    SetStatus(IDS_DIAG_STATUS_JOBS);
    int error = 0;
    int result = m_system.DeleteAllJobs(m_printer.m_strPrinterName, m_nOs, error);
    if (result == JOBS_DELETED) {
        Pause();
        ShowMark(IDC_STEP_MARK_JOBS);
        Report(kGroupOutcome, Text(IDS_LOG_JOBS_DELETED), kClassRepaired);
        return STEP_PASSED;
    }
    // An empty queue is a pass as well; with nothing done there is neither a pause nor a report.
    if (result == JOBS_NONE) {
        ShowMark(IDC_STEP_MARK_JOBS);
        return STEP_PASSED;
    }
    SetStatus(IDS_DIAG_STATUS_JOBS_FAILED);
    SetTitle(Text(IDS_DIAG_JOBS_FAILED_TITLE));
    SetGuide(Text(IDS_DIAG_JOBS_FAILED_GUIDE));
    m_sheet.m_nFailureGuide = kGuideJobs;
    // The suffix goes before the error code, so with error 5 the text ends in " (5)". That is why
    // the sheet's Report is called directly below: the class's own would append the suffix a
    // second time.
    std::wstring text = base::Format(L"%s (%d)", (Text(IDS_LOG_JOBS_DELETE_FAILED) + m_strSuffix).c_str(), error);
    m_sheet.Report(kGroupRepairFailed, Driver(), text, kClassJobsFailed);
    LocalFailure(text);
    m_view.PostState(kGuideNext, kFailurePages);
    return STEP_ENDED;
}

CDiagnosis::Step CDiagnosis::ReleaseOffline() {
    SetStatus(IDS_DIAG_STATUS_ONLINE);
    int result = m_system.ReleaseOfflineAndPause(m_printer.m_strPrinterName, m_nOs, m_strSteps, m_strDetail);
    if (result == RELEASE_DONE) {
        Pause();
        ShowMark(IDC_STEP_MARK_OFFLINE);
        return STEP_PASSED;
    }
    // Each result other than the two named ones, not just a particular code, gets the text for
    // both the offline and the paused state.
    UINT text = result == RELEASE_OFFLINE_FAILED ? IDS_LOG_OFFLINE_FAILED
                : result == RELEASE_PAUSE_FAILED ? IDS_LOG_PAUSE_FAILED
                                                 : IDS_LOG_OFFLINE_PAUSE_FAILED;
    Fail(IDS_DIAG_OFFLINE_FAILED_TITLE, IDS_DIAG_OFFLINE_FAILED_GUIDE, kGuideOffline, kGroupRepairFailed, Text(text),
         kClassOfflineFailed);
    return STEP_ENDED;
}

// Asks before printing, prints, then asks whether the page came out right. Only a yes to the
// second question leads to Succeed. After a failed or wrong print, a network printer gets the
// failure guide, an offline session skips the reinstallation, and otherwise the user is asked
// about it.
void CDiagnosis::TestPrint() {
    SetStatus(IDS_DIAG_STATUS_TEST_PREPARE);
    std::wstring question =
        m_strDetail.empty()
            ? base::Format(L"%s%s", Text(IDS_DIAG_NO_REPAIR_INTRO).c_str(), Text(IDS_DIAG_TEST_PRINT_ASK).c_str())
            : Text(IDS_DIAG_REPAIRS_INTRO) + m_strDetail + L"\n" + Text(IDS_DIAG_TEST_PRINT_ASK);
    if (!Ask(question)) {
        SetStatus(IDS_DIAG_STATUS_TEST_CANCELLED);
        SetTitle(Text(IDS_DIAG_TEST_CANCELLED_TITLE));
        // The class follows the repairs listed: with m_strSteps empty it is
        // kClassTestCancelledNoRepair (7), otherwise kClassRepaired (1), since the repairs were
        // made even though the test was declined.
        Report(kGroupOutcome, m_strSteps + L" " + Text(IDS_LOG_TEST_PRINT_CANCELLED),
               m_strSteps.empty() ? kClassTestCancelledNoRepair : kClassRepaired);
        // When the offer was accepted, the driver-update page is already active, and posting this
        // page's finish state would act on the wrong page.
        if (!OfferScanDriver()) m_view.PostState(kFinishDone, kDonePages);
        return;
    }

    SetStatus(IDS_DIAG_STATUS_TEST_PRINTING);
    std::wstring failTitle, failStatus;
    TestPagePrinter print = g_testPagePrinter ? g_testPagePrinter : PrintTestPage;
    if (!print(m_printer, failTitle, failStatus)) {
        SetTitle(Text(IDS_DIAG_PRINT_INIT_FAILED));
        SetStatus(IDS_DIAG_STATUS_FAILED);
        // The network is tested first, so a network printer gets its guide in an offline session
        // too and is not offered a reinstallation.
        if (m_bNetwork) {
            SetGuide(Text(IDS_DIAG_TEST_FAILED_GUIDE));
            m_sheet.m_nFailureGuide = kGuideTestPrint;
            Report(kGroupCancelled, Text(IDS_LOG_TEST_PRINT_FAILED), kClassTestFailed);
            LocalFailure(Text(IDS_LOG_TEST_PRINT_FAILED) + m_strSuffix);
            m_view.PostState(kGuideNextBackDisabled, kFailurePages);
        } else if (Offline()) {
            // Title 0 keeps the print failure title set above; after a page that printed wrongly,
            // a title is passed instead.
            SkipReinstallation(0, IDS_DIAG_TEST_FAILED_GUIDE);
        } else if (Ask(Text(IDS_DIAG_REINSTALL_ASK))) {
            MoveToReinstallation(IDS_LOG_REINSTALL_AFTER_INIT_FAILED);
        } else {
            DeclineReinstallation(0, IDS_DIAG_TEST_FAILED_GUIDE);
        }
        return;
    }

    if (Ask(Text(IDS_DIAG_TEST_PRINTED_ASK))) {
        Succeed();
        return;
    }
    // The page did not come out right: its job goes, and the driver may be
    // reinstalled.
    SetStatus(IDS_DIAG_STATUS_TEST_DELETING);
    int error = 0;
    if (m_system.DeleteAllJobs(m_printer.m_strPrinterName, m_nOs, error) == JOBS_FAILED) {
        SetGuide(Text(IDS_DIAG_JOBS_FAILED_GUIDE));
        m_view.PostState(kFinishDone, kRetryPages);
    }
    Pause();
    if (m_bNetwork) {
        SetStatus(IDS_DIAG_STATUS_FAILED);
        SetTitle(Text(IDS_DIAG_TEST_WRONG_TITLE));
        SetGuide(Text(IDS_DIAG_TEST_WRONG_GUIDE));
        m_sheet.m_nFailureGuide = kGuideTestPrint;
        Report(kGroupCancelled, Text(IDS_LOG_TEST_PRINT_FAILED), kClassTestFailed);
        LocalFailure(Text(IDS_LOG_TEST_PRINT_FAILED) + m_strSuffix);
        m_view.PostState(kGuideNextBackDisabled, kFailurePages);
        return;
    }
    if (Offline()) {
        SkipReinstallation(IDS_DIAG_TEST_WRONG_TITLE, IDS_DIAG_TEST_WRONG_GUIDE);
        return;
    }
    SetStatus(IDS_DIAG_STATUS_REINSTALL);
    if (Ask(Text(IDS_DIAG_REINSTALL_ASK)))
        MoveToReinstallation(IDS_LOG_REINSTALL_ACCEPTED);
    else
        DeclineReinstallation(IDS_DIAG_TEST_WRONG_TITLE, IDS_DIAG_TEST_WRONG_GUIDE);
}

// The reinstallation was declined: the test print's failure guide opens on
// Next. title 0 keeps the title shown.
void CDiagnosis::DeclineReinstallation(UINT title, UINT guide) {
    if (title) SetTitle(Text(title));
    SetStatus(IDS_DIAG_STATUS_FAILED);
    // The guide number below only says which guide Next opens; this text is what the page shows
    // until then.
    SetGuide(Text(guide));
    m_sheet.m_nFailureGuide = kGuideTestPrint;
    Report(kGroupCancelled, Text(IDS_LOG_REINSTALL_DECLINED), kClassTestFailed);
    LocalFailure(Text(IDS_LOG_REINSTALL_DECLINED) + m_strSuffix);
    m_view.PostState(kGuideNextBackDisabled, kFailurePages);
}

// Offline the driver cannot be reinstalled: the user is told so instead of
// being asked, and the test print's failure guide opens on Next.
void CDiagnosis::SkipReinstallation(UINT title, UINT guide) {
    if (title) SetTitle(Text(title));
    SetStatus(IDS_DIAG_STATUS_FAILED);
    SetGuide(Text(guide));
    // Must follow SetGuide, because the line is appended to the guide text that call has stored.
    AddGuideLine(IDS_OFFLINE_REINSTALL_SKIPPED);
    m_sheet.m_nFailureGuide = kGuideTestPrint;
    Report(kGroupCancelled, Text(IDS_LOG_TEST_PRINT_FAILED), kClassTestFailed);
    LocalFailure(Text(IDS_LOG_TEST_PRINT_FAILED) + m_strSuffix);
    m_view.PostState(kGuideNextBackDisabled, kFailurePages);
}

void CDiagnosis::Succeed() {
    ShowMark(IDC_STEP_MARK_TEST_PRINT);
    SetTitle(Text(IDS_DIAG_DONE_TITLE_FMT, Driver()));
    SetStatus(IDS_DIAG_STATUS_DONE);
    // Without repairs the guide is emptied on purpose, which clears any text shown earlier. An
    // offline line added next then starts the guide and loses its leading line feed.
    SetGuide(m_strDetail.empty() ? std::wstring() : Text(IDS_DIAG_REPAIRS_INTRO) + m_strDetail);
    if (Offline()) AddGuideLine(IDS_OFFLINE_DIAG_DONE);
    m_view.SetFinishText(Text(IDS_BTN_DONE));
    // The labels are trimmed for the report only; the local line below takes them as collected. An
    // empty list is reported as kClassNoRepair.
    Report(kGroupOutcome, TrimRight(m_strSteps), m_strSteps.empty() ? kClassNoRepair : kClassRepaired);
    m_host.WriteLocalLine(base::Format(Text(IDS_LOCAL_DIAG_SUCCESS_FMT).c_str(), Driver().c_str(), m_strSteps.c_str()));
    if (!OfferScanDriver()) m_view.PostState(kFinishDone, kDonePages);
}

// Offers the scan driver when five things hold: a local printer, one of the three classes, an
// online session, a service answer of "Y" and no uninstall command found. False leaves the final
// state to the caller; true means the page has been switched.
bool CDiagnosis::OfferScanDriver() {
    const std::wstring& printerClass = m_printer.m_strPrinterClass;
    if (m_bNetwork || (printerClass != L"LC" && printerClass != L"IC" && printerClass != L"C-LMFP")) return false;
    // Tested after the printer class, so the line about the skipped scan driver appears only for
    // printers that could have been offered one.
    if (Offline()) {
        AddGuideLine(IDS_OFFLINE_SCAN_SKIPPED);
        return false;
    }
    std::wstring support, link, keyName, failure;
    int code = CallServiceText(m_sheet, failure, [&] {
        return m_sheet.m_service.IsSupportedScan(m_settings.m_strUserKey, Driver(), m_printer.m_strDriverNo,
                                                 m_settings.m_strProgramVersion, support, link, keyName);
    });
    // A failed query is shown but does not fail the diagnosis: false lets the caller post its
    // normal finish. The general text stands in when the service gave none.
    if (code != SVC_OK) {
        m_view.Message(failure.empty() ? Text(IDS_UPD_SCAN_FIND_FAILED) : failure, MB_OK, IDOK);
        return false;
    }
    // An uninstall command under the key named by the service is taken as the sign that the scan
    // driver is installed already.
    if (support != L"Y" || !ReadUninstallCommand(m_sheet.m_registry, keyName).empty()) return false;
    if (!Ask(Text(IDS_UPD_SCAN_NOT_INSTALLED_ASK), MB_YESNO | MB_ICONQUESTION)) return false;
    m_sheet.m_registry.WriteString(L"ScanUninstallKey", keyName);
    // The flag and the link are set before the page switch, so the driver-update page has them
    // when it becomes active.
    m_sheet.m_pPageDriverUpdate->m_bScanDriver = 1;
    m_sheet.m_pPageDriverUpdate->m_strScanLink = link;
    m_view.SetActivePage(PAGE_DRIVER_UPDATE);
    return true;
}

}  // namespace

void UninstallEntry(const std::wstring& keyName, std::wstring& key, std::wstring& value) {
    std::wstring upper = keyName;
    for (wchar_t& c : upper) c = static_cast<wchar_t>(std::towupper(c));
    if (upper.find(L"SOFTWARE\\") == std::wstring::npos) {
        key = kUninstallRoot + upper;
        value = L"UninstallString";
    } else {
        key = upper;
        value = L"Uninstall";
    }
}

// The result of the read is not passed on, so a caller learns only whether a command came back,
// not why it is empty.
std::wstring ReadUninstallCommand(const CRegistryStore& registry, const std::wstring& keyName) {
    std::wstring key, value, command;
    UninstallEntry(keyName, key, value);
    registry.ReadStringAt(key.c_str(), value.c_str(), command);
    return command;
}

// Returns the printer set before, so that a caller can put it back afterwards; null brings back
// the built-in test page.
TestPagePrinter SetDiagnosisTestPagePrinter(TestPagePrinter printer) {
    TestPagePrinter previous = g_testPagePrinter;
    g_testPagePrinter = printer;
    return previous;
}

void RunDiagnoseTask(CKT204PropertySheet& sheet) {
    // Without a frame no step is run: only the finish button is left, and the printer and the
    // registry stay untouched.
    if (!sheet.m_pFrame) {
        sheet.View().PostState(kFinishOnly, kGaveUpPages);
        return;
    }
    CDiagnosis(sheet).Run();
}
