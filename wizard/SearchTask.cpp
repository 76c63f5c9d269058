// Task 1, the printer search and support check, and the search page's Next
// and Cancel handlers.
#include <windows.h>

#include <algorithm>
#include <map>
#include <tuple>

#include "base/Resources.h"
#include "base/Text.h"
#include "core/OsKind.h"
#include "core/ProgramSettings.h"
#include "DeviceMatch.h"
#include "KT204PropertySheet.h"
#include "lang/resource.h"
#include "printers/PrinterSystem.h"
#include "printers/UsbHubWalk.h"
#include "SearchLogic.h"
#include "ServiceCall.h"
#include "SupportCall.h"

// Fills exactly four columns, in the order of the texts from SearchRowTexts. The widths add up to
// 440 for "KOR" and to 455 for any other language; only the third heading depends on the mode.
void SearchColumns(int mode, const std::wstring& programLng, SearchColumn columns[4]) {
    bool korean = programLng == L"KOR";
    columns[0] = {IDS_COL_PRINTER_NAME, korean ? 160 : 210};
    columns[1] = {IDS_COL_PORT, korean ? 70 : 65};
    columns[2] = {static_cast<UINT>(mode == WIZARD_DIAGNOSIS ? IDS_COL_SUPPORT : IDS_COL_SEARCH), korean ? 75 : 80};
    columns[3] = {IDS_COL_REMARK, korean ? 135 : 100};
}

namespace {

// Diagnosis log groups and detail classes of the search.
constexpr int kGroupSearchResult = 5;
constexpr int kGroupSystemFinding = 6;
constexpr int kGroupCancelled = 7;
constexpr int kClassUnknownDevices = 4;
constexpr int kClassNoPrinter = 11;
constexpr int kClassUnsupportedDriver = 17;
constexpr int kClassCancelled = 21;

// Failure guides the search offers.
constexpr int kGuideNetworkUpdate = 8;
constexpr int kGuideNoPrinter = 9;
constexpr int kGuideUnsupported = 10;

// The search's final states: Finish only after a failure; the page flag word
// then carries no flag.
constexpr WPARAM kFinishOnly = WS_BTN_FINISH | WS_BTN_CANCEL_DISABLED;
constexpr LPARAM kNoPageFlags = 1;

// A driver found without its version: the update always offers the newest.
const wchar_t kUnknownDriverVersion[] = L"0.00";

std::wstring Text(UINT id) { return base::LoadText(id); }
// The loaded text serves as the format string, so the resource must hold one placeholder for a
// wide string and no other.
std::wstring Text(UINT id, const std::wstring& value) { return base::Format(Text(id).c_str(), value.c_str()); }

// Takes the pointer out of the list without deleting the record, so the caller must keep it in
// another list or it is lost to the sheet's lists.
void Remove(PrinterList& list, const CPrinterInfo* record) {
    list.erase(std::remove(list.begin(), list.end(), record), list.end());
}

// The chosen record continues as a driver (re)installation of the newest driver.
void AsReinstallation(CPrinterInfo& printer) {
    // A port device keeps its kind; an installed printer turns into a driver record, which also
    // keeps SearchPageNext's later tests from taking it for one.
    if (printer.m_nKind != PRINTER_KIND_PORT_DEVICE) printer.m_nKind = PRINTER_KIND_DRIVER;
    printer.m_strVersion = kUnknownDriverVersion;
}

// One run of the search. It lives only for the call in RunSearchTask, so whatever must outlast it
// is left in the sheet: the lists, m_printer, m_bSinglePrinter and m_nFailureGuide, which
// SearchPageNext reads when the user goes on. Records are shared by pointer: a device can stand in
// m_listDevices and also in m_listAll or m_listOther, so a change through one list shows in the
// others.
class CPrinterSearch {
public:
    explicit CPrinterSearch(CKT204PropertySheet& sheet)
        : m_sheet(sheet),
          m_view(sheet.View()),
          m_settings(sheet.Host().WizardSettings()),
          m_nMode(sheet.Mode()),
          m_nOs(sheet.OsKind()),
          m_prefixes(ModelSeriesPrefixes(sheet.m_registry)) {}

    void Run();

private:
    // STEP_DONE lets the run go on, STEP_FAILED ends it with the failure text on the page, and
    // STEP_GONE means the sheet was closed, so the run ends without touching the view again.
    enum Step { STEP_DONE, STEP_FAILED, STEP_GONE };

    void SetTitle(const std::wstring& text) { m_view.SetItemText(PAGE_SEARCH, IDC_PAGE_TITLE, text); }
    void SetStatus(UINT id) { m_view.SetItemText(PAGE_SEARCH, IDC_PAGE_STATUS, Text(id)); }
    void SetGuide(const std::wstring& text) { m_view.SetItemText(PAGE_SEARCH, IDC_PAGE_GUIDE, text); }
    // Callers that loop over m_listAll must loop over a copy, as CheckSupport does, because this
    // shortens the list.
    void MoveToOther(CPrinterInfo* record) {
        Remove(m_sheet.m_listAll, record);
        m_sheet.m_listOther.push_back(record);
    }
    // The service's values are read at each call: a renewed user key counts
    // for the repeated call.
    const std::wstring& Key() const { return m_settings.m_strUserKey; }
    const std::wstring& Version() const { return m_settings.m_strProgramVersion; }

    void UpdateUsbDriver();
    void RemoveUnknownUsbDevices();
    Step Gather(std::wstring& failure);
    Step CheckSupport(std::wstring& failure);
    void DecideNoRecord();
    void DecideOneRecord();
    void DecideSeveralRecords();
    bool DeviceAnswers(const CPrinterInfo& record);
    Step GoOnOffline();
    void TakeConnected(const CPrinterInfo& record);

    CKT204PropertySheet& m_sheet;
    IWizardView& m_view;
    const CProgramSettings& m_settings;
    int m_nMode;
    int m_nOs;
    // Read once when the search is built. SearchPageNext reads the setting again, since this
    // object is gone by then.
    std::vector<std::wstring> m_prefixes;
};

void CPrinterSearch::Run() {
    // A guide left from an earlier run would make SearchPageNext open it instead of going on.
    m_sheet.m_nFailureGuide = 0;
    if (m_nOs == OS_WIN98 || m_nOs == OS_WINME) {
        UpdateUsbDriver();
        RemoveUnknownUsbDevices();
    }
    // Gather only appends to the sheet's lists, so they must be emptied before it starts.
    m_sheet.FreeLists();
    SetTitle(Text(IDS_SEARCH_TITLE));
    SetStatus(IDS_STATUS_READING_INFO);
    SetStatus(IDS_SEARCH_STATUS_SEARCHING);

    std::wstring failure;
    Step step = Gather(failure);
    if (step == STEP_DONE) {
        SetStatus(IDS_SEARCH_STATUS_SUPPORT);
        step = CheckSupport(failure);
    }
    // Comes after both steps because each of them can ask the service, and only then is it known
    // whether remembered answers were used.
    if (step == STEP_DONE && m_sheet.m_offline.Replaying()) step = GoOnOffline();
    if (step == STEP_GONE) return;
    if (step == STEP_FAILED) {
        SetTitle(failure.empty() ? Text(IDS_SEARCH_GATHER_FAILED) : failure);
        SetStatus(IDS_STATUS_CHECK_FAILED);
        m_view.PostState(kFinishOnly, kNoPageFlags);
        return;
    }

    // Devices put aside still stand in the list when there is one.
    PrinterList& all = m_sheet.m_listAll;
    // Such a device then stands in both lists. One listed printer and one device put aside make
    // two records, so the user gets the list; with no listed record at all, the devices stay aside
    // and DecideNoRecord names them.
    if (!all.empty() && !m_sheet.m_listOther.empty())
        for (CPrinterInfo* record : m_sheet.m_listOther)
            if (record->m_nKind == PRINTER_KIND_PORT_DEVICE) all.push_back(record);

    if (all.empty())
        DecideNoRecord();
    else if (all.size() == 1)
        DecideOneRecord();
    else
        DecideSeveralRecords();
}

// Windows 98 and Me: a newer maker USB driver package, if the service has one.
void CPrinterSearch::UpdateUsbDriver() {
    std::wstring windows, temp;
    m_sheet.m_system.GetFolder(CSystemUtil::FolderWindows, windows);
    m_sheet.m_system.GetFolder(CSystemUtil::FolderTemp, temp);
    // Holds five characters and the terminating zero, so a longer version is cut. When the file or
    // the entry is missing, the version reads as "0.0". The path is joined without a separator, so
    // the folder text must end in a backslash.
    wchar_t installed[6] = {};
    GetPrivateProfileStringW(L"VERSION", L"version", L"0.0", installed, 6, (windows + L"inf\\Qdusb2.inf").c_str());
    int code = m_sheet.m_service.GetNewQDUSB(Key(), Version(), installed, temp);
    // A failure is reported only; the search goes on either way.
    if (code != SVC_OK && code != SVC_NOT_NEW_VERSION) m_sheet.ServiceError(code);
}

// Windows 98 and Me: devices left in the Other devices class by earlier
// connections of the maker's USB printers.
void CPrinterSearch::RemoveUnknownUsbDevices() {
    DWORD connected = 0;
    std::vector<std::wstring> ids;
    EnumUsbDevices(connected, ids);
    CPrinterSystem printers;
    std::wstring removedIds;
    for (const std::wstring& id : ids) {
        int removed = 0;
        // An id is listed only if the call succeeded and removed something; a failure for one id
        // does not stop the others.
        if (printers.RemoveUnknownDevices(id, removed) && removed) removedIds += id + L" / ";
    }
    if (removedIds.empty()) return;
    // Drops the last " / ", three characters: "A / B / " becomes "A / B".
    removedIds.erase(removedIds.size() - 3);
    m_sheet.Report(kGroupSystemFinding, L"", Text(IDS_LOG_UNKNOWN_DEVICES_PREFIX) + removedIds + L" ]",
                   kClassUnknownDevices);
}

// Builds m_listAll in three rounds: the installed printers, the drivers left over, then the
// devices on the ports whose driver is not installed yet. Support is not decided here;
// CheckSupport does that for the finished list.
CPrinterSearch::Step CPrinterSearch::Gather(std::wstring& failure) {
    CPrinterSystem system;
    PrinterList printers;
    std::vector<std::wstring> drivers, dataFiles;
    if (!system.GetPrinterList(printers, m_nOs) || !system.GetDriverInfoList(drivers, dataFiles)) {
        // The printers have not been handed to the sheet yet, so they must be freed here. Once
        // they are in m_listAll they belong to the sheet's lists.
        CPrinterSystem::FreePrinterList(printers);
        failure = Text(IDS_SEARCH_GATHER_FAILED);
        return STEP_FAILED;
    }
    // The loop below removes the used drivers, but the device check further down needs the full
    // set.
    const std::vector<std::wstring> installed = drivers;

    // Printers, and the drivers that no printer uses.
    PrinterList& all = m_sheet.m_listAll;
    for (CPrinterInfo* printer : printers) {
        all.push_back(printer);
        // A driver is removed by the first printer that uses it; a second printer with the same
        // driver finds nothing and moves on.
        auto used = std::find(drivers.begin(), drivers.end(), printer->m_strDriverName);
        if (used == drivers.end()) continue;
        // drivers and dataFiles belong together by index, so both lose the same position. For
        // drivers A, B, C and a printer using B, index 1 goes from both. The position must be
        // worked out before drivers.erase invalidates the iterator.
        dataFiles.erase(dataFiles.begin() + (used - drivers.begin()));
        drivers.erase(used);
    }
    for (size_t i = 0; i < drivers.size(); ++i) {
        auto* record = new CPrinterInfo;
        record->m_nKind = PRINTER_KIND_DRIVER;
        record->m_strDriverName = drivers[i];
        std::wstring version, language;
        // Only the language is kept from this call; the version is replaced by
        // kUnknownDriverVersion whether or not the call succeeds.
        if (system.GetDriverVersionAndLanguage(L"", dataFiles[i], m_nOs, version, language))
            record->m_strLanguage = language;
        record->m_strVersion = kUnknownDriverVersion;
        all.push_back(record);
    }

    // Devices on the ports: those whose driver is installed are already
    // listed through it; those the service does not know are put aside.
    PrinterList& devices = m_sheet.m_listDevices;
    system.DetectPortDevices(devices, m_nOs, &m_sheet, 1);
    for (CPrinterInfo* device : devices) {
        if (m_sheet.IsClosed()) return STEP_GONE;
        // Each device starts out put aside and is taken back once the service names a driver for
        // it, so every early continue before that leaves it in m_listOther.
        m_sheet.m_listOther.push_back(device);
        std::wstring list;
        SupportOutcome asked = AskSupport(m_sheet, &failure, [&] {
            return m_sheet.m_service.GetDriverNameList(Key(), device->m_strModel, Version(), m_nOs, list);
        });
        if (asked == SUPPORT_GAVE_UP) return STEP_FAILED;
        // Offline and not remembered: put aside as a device the service does not know.
        if (asked == SUPPORT_NOT_REMEMBERED) continue;
        std::vector<std::wstring> names = SplitDriverNames(list);
        if (names.empty()) continue;
        Remove(m_sheet.m_listOther, device);
        bool driverInstalled = std::any_of(names.begin(), names.end(), [&](const std::wstring& name) {
            return std::find(installed.begin(), installed.end(), name) != installed.end();
        });
        // The device is now in neither m_listAll nor m_listOther, which avoids a second entry for
        // one printer. It stays in m_listDevices, where DeviceAnswers can still find it.
        if (driverInstalled) continue;
        std::wstring driver;
        asked = AskSupport(m_sheet, &failure, [&] {
            return m_sheet.m_service.GetDriverName(Key(), device->m_strModel, m_nOs, Version(), driver);
        });
        // Only giving up ends the search. When this answer is not remembered offline, the device
        // is still listed.
        if (asked == SUPPORT_GAVE_UP) return STEP_FAILED;
        device->m_strDriverName = driver;
        all.push_back(device);
    }
    return STEP_DONE;
}

// Settles the support of each record in m_listAll. Records with another vendor's brand word or an
// undecided answer move to m_listOther; the rest stay and take over the service's answer. A return
// of STEP_FAILED or STEP_GONE leaves the remaining records unchecked.
CPrinterSearch::Step CPrinterSearch::CheckSupport(std::wstring& failure) {
    CPrinterSystem system;
    const std::wstring languageCode = Text(IDS_LANG_CODE);
    const PrinterList records = m_sheet.m_listAll;  // records leave the list on the way
    // Key of the answers map. It holds what differs between records; the system, country and
    // program language are the same for the whole run and need no place in it.
    struct SupportQuestion {
        std::wstring name;
        int isDriver;
        std::wstring language;
        // The map needs an ordering over all three fields: leaving one out would let records with
        // different questions share an answer.
        bool operator<(const SupportQuestion& o) const {
            return std::tie(name, isDriver, language) < std::tie(o.name, o.isDriver, o.language);
        }
    };
    struct SupportAnswer {
        int support;
        std::wstring printerClass, driverNo;
    };
    std::map<SupportQuestion, SupportAnswer> answers;
    for (CPrinterInfo* record : records) {
        if (m_sheet.IsClosed()) return STEP_GONE;
        std::wstring name = SearchName(*record);
        // Tested before the service is asked, so such a record costs no call. It keeps the support
        // value it came with.
        if (HasOtherBrandWord(UpperText(name))) {
            MoveToOther(record);
            continue;
        }
        int support = record->m_nSupport;
        std::wstring printerClass = record->m_strPrinterClass, driverNo = record->m_strDriverNo;
        // Records that ask the same question (printers of one model) share
        // one answer of the service.
        SupportQuestion question{name, record->HasDriver() ? 1 : 0, record->m_strLanguage};
        // Three printers of one model with the same language cause one call: the first asks and
        // stores, the other two copy the answer.
        auto answered = answers.find(question);
        if (answered != answers.end()) {
            support = answered->second.support;
            printerClass = answered->second.printerClass;
            driverNo = answered->second.driverNo;
        } else {
            SupportOutcome asked = AskSupport(m_sheet, &failure, [&] {
                return m_sheet.m_service.IsSupportedPrinter(Key(), question.isDriver, record->m_strLanguage, m_nOs,
                                                            Version(), name, m_settings.m_strCountry, languageCode,
                                                            support, printerClass, driverNo);
            });
            if (asked == SUPPORT_GAVE_UP) return STEP_FAILED;
            // Offline and not remembered: listed as not supported.
            if (asked == SUPPORT_NOT_REMEMBERED) support = SUPPORT_OTHER_VENDOR;
            // Stores the answer before the network rule below changes the record, so a local
            // printer with the same question still gets the service's own answer.
            answers.emplace(question, SupportAnswer{support, printerClass, driverNo});
        }
        if (support == SUPPORT_UNDECIDED) {
            MoveToOther(record);
            continue;
        }
        record->m_nSupport = support;
        record->m_strPrinterClass = printerClass;
        record->m_strDriverNo = driverNo;
        if (!record->IsNetworkPrinter()) continue;
        // A network printer's driver is not updated from here; for the
        // diagnosis its port decides how it is reached.
        if (m_nMode == WIZARD_DRIVER_UPDATE)
            record->m_nSupport = SUPPORT_OTHER_VENDOR;
        else if (m_nMode == WIZARD_DIAGNOSIS)
            record->m_nNetworkKind =
                system.GetNetworkPortKind(record->m_strPortName) ? NETKIND_MONITORED : NETKIND_NETWORK;
    }
    return STEP_DONE;
}

// Shows the summary when m_listAll is empty. The names come from the records put aside, own ones
// first, and each group gets its own report. A fax of another vendor is left out of the names, so
// if it is the only record the page says that nothing was found.
void CPrinterSearch::DecideNoRecord() {
    // With a guide set, SearchPageNext opens it at once and does not ask for a selection from the
    // empty list.
    m_sheet.m_nFailureGuide = kGuideNoPrinter;
    PutAsideNames names = CollectPutAsideNames(m_sheet.m_listOther, m_prefixes);
    m_view.ShowItem(PAGE_SEARCH, IDC_SEARCH_PICTURE, true);
    m_view.ShowItem(PAGE_SEARCH, IDC_PAGE_TITLE, true);
    SetStatus(IDS_SEARCH_STATUS_MANUAL);
    std::wstring shown;
    if (!names.own.empty()) {
        SetGuide(Text(IDS_SEARCH_OWN_UNSUPPORTED_GUIDE));
        m_sheet.Report(kGroupSearchResult, L"", Text(IDS_LOG_NO_PRINTER_FMT, names.own), kClassNoPrinter);
        shown = names.own;
    }
    if (!names.other.empty()) {
        // The guide for the maker's own printers stays when both groups have names; the
        // other-brand guide is for other brands alone. With own "A" and other "B", the title shows
        // "A / B".
        SetGuide(Text(shown.empty() ? IDS_SEARCH_OTHER_BRAND_GUIDE : IDS_SEARCH_OWN_UNSUPPORTED_GUIDE));
        m_sheet.Report(kGroupSearchResult, L"", Text(IDS_LOG_NO_PRINTER_FMT, names.other), kClassNoPrinter);
        shown = shown.empty() ? names.other : shown + L" / " + names.other;
    }
    if (!shown.empty()) {
        SetTitle(Text(IDS_SEARCH_FOUND_FMT, shown));
        SetStatus(IDS_STATUS_CHECK_FAILED);
    } else {
        SetTitle(Text(IDS_SEARCH_NOTHING_FOUND));
        SetStatus(IDS_STATUS_CHECK_FAILED);
        SetGuide(Text(IDS_DIAG_NO_PRINTER_GUIDE));
        m_sheet.Report(kGroupSearchResult, L"", Text(IDS_LOG_NO_PRINTER_AT_ALL), kClassNoPrinter);
    }
    m_view.PostState(WS_BTN_NONE, WS_PAGE_GUIDE);
}

void CPrinterSearch::DecideOneRecord() {
    const CPrinterInfo& record = *m_sheet.m_listAll.front();
    m_sheet.m_bSinglePrinter = 1;
    // A copy: SearchPageNext works on m_printer in the single case, and changes to it do not reach
    // the record in the list.
    m_sheet.m_printer = record;
    // The device lookup comes last, so it only runs for a supported record in the diagnosis.
    bool connected = m_nMode == WIZARD_DIAGNOSIS && record.m_nSupport == SUPPORT_SUPPORTED && DeviceAnswers(record);
    int page = SingleRecordPage(record, m_nMode, connected);
    // A page index means the search can go on by itself, so the summary texts below are skipped.
    if (page >= 0) {
        if (connected) m_sheet.m_printer.m_bForceLocal = 1;
        m_view.SetActivePage(page);
        return;
    }
    SetTitle(Text(IDS_SEARCH_ONE_FOUND_TITLE));
    SetStatus(IDS_SEARCH_STATUS_DONE);
    bool failureGuide = false;
    SetGuide(SingleRecordGuide(record, m_nMode, failureGuide));
    if (failureGuide) m_sheet.m_nFailureGuide = kGuideUnsupported;
    SetTitle(Text(IDS_SEARCH_FOUND_FMT, record.GetDriverOrModel()));
    if (record.m_nSupport == SUPPORT_UNDECIDED) {
        m_sheet.Report(kGroupSearchResult, record.m_strDriverName, Text(IDS_LOG_UNSUPPORTED_DRIVER),
                       kClassUnsupportedDriver);
        m_view.PostState(kFinishOnly, WS_PAGE_GUIDE);
    } else {
        m_view.PostState(WS_BTN_NONE, WS_PAGE_GUIDE);
    }
}

void CPrinterSearch::DecideSeveralRecords() {
    const PrinterList& all = m_sheet.m_listAll;
    // With one device on the ports, the supported record it belongs to is
    // taken without asking; not when a supported printer on a network port
    // is among the records: the user may mean that one, which a device on
    // the ports cannot tell.
    const bool networkPrinter = std::any_of(all.begin(), all.end(), [](const CPrinterInfo* record) {
        return record->m_nSupport == SUPPORT_SUPPORTED && record->IsNetworkPrinter();
    });
    // The lookup is limited to the diagnosis and to exactly one device; with two devices, a match
    // would not show which printer the user means.
    if (!networkPrinter && m_sheet.m_listDevices.size() == 1 && m_nMode == WIZARD_DIAGNOSIS) {
        const CPrinterInfo* match = nullptr;
        int matches = 0;
        for (const CPrinterInfo* record : all) {
            if (m_sheet.IsClosed()) return;
            if (record->m_nSupport == SUPPORT_SUPPORTED && DeviceAnswers(*record)) {
                match = record;
                ++matches;
            }
        }
        // Only a single match is taken. If two supported records both match the one device, as two
        // printers sharing a driver can, the choice goes to the user.
        if (matches == 1) {
            TakeConnected(*match);
            return;
        }
    }
    // Tells SearchPageNext to use the selected row instead of m_printer.
    m_sheet.m_bSinglePrinter = 0;
    SetStatus(IDS_SEARCH_STATUS_DONE);
    SetTitle(Text(m_nMode == WIZARD_DIAGNOSIS ? IDS_SEARCH_PICK_DIAG_TITLE : IDS_SEARCH_PICK_UPDATE_TITLE));
    std::vector<std::vector<std::wstring>> rows;
    // One row for each record, in the order of m_listAll: SearchPageNext uses the row number as an
    // index into that list, so skipping or sorting rows here would pick the wrong printer.
    for (const CPrinterInfo* record : all) rows.push_back(SearchRowTexts(*record, m_nMode));
    m_view.SetListRows(rows);
    bool anySupported = std::any_of(all.begin(), all.end(),
                                    [](const CPrinterInfo* record) { return record->m_nSupport == SUPPORT_SUPPORTED; });
    // Replaces only the title; the list is still shown and a row can still be chosen.
    if (!anySupported) SetTitle(Text(IDS_SEARCH_NONE_SUPPORTED_TITLE));
    m_view.PostState(WS_BTN_NONE, WS_PAGE_SEARCH_LIST);
}

bool CPrinterSearch::DeviceAnswers(const CPrinterInfo& record) {
    std::wstring port;
    // Only DEVICE_FOUND counts as an answer; the port that was found is not kept.
    bool found = FindPrinterDevice(m_sheet, m_sheet.m_listDevices, record.m_strDriverName, port) == DEVICE_FOUND;
    if (m_sheet.m_offline.Replaying()) m_sheet.m_offline.TellOnce(m_view);
    return found;
}

// The service could not be reached and the search went on with the answers
// remembered: the user is told so once; with none of them remembered it
// fails as it would without them (the handler's text stays the failure).
CPrinterSearch::Step CPrinterSearch::GoOnOffline() {
    answers::Date oldest, newest;
    if (!m_sheet.m_offline.m_answers.DatesUsed(oldest, newest)) return STEP_FAILED;
    m_sheet.m_offline.TellOnce(m_view);
    return STEP_DONE;
}

void CPrinterSearch::TakeConnected(const CPrinterInfo& record) {
    m_sheet.m_printer = record;
    // Set after the assignment, which would otherwise overwrite it. It changes the sheet's copy,
    // not the record in the list.
    m_sheet.m_printer.m_bForceLocal = 1;
    m_view.SetActivePage(record.m_nKind == PRINTER_KIND_INSTALLED ? PAGE_DIAGNOSIS : PAGE_DRIVER_UPDATE);
}

// Opens the failure guide and closes the sheet; the page stays meanwhile.
LRESULT OpenGuideAndClose(CKT204PropertySheet& sheet) {
    sheet.OpenFailureGuide();
    sheet.View().EndSheet(1);
    return -1;
}

}  // namespace

void RunSearchTask(CKT204PropertySheet& sheet) {
    // Without a frame no search is run, and the page offers Finish alone.
    if (!sheet.m_pFrame) {
        sheet.View().PostState(kFinishOnly, kNoPageFlags);
        return;
    }
    CPrinterSearch(sheet).Run();
}

// Answers the wizard's Next: -1 keeps the page, a dialog id jumps to that page, and 0 goes on to
// the following one. After a list the chosen record is copied to m_printer; after a single result
// m_printer was already filled by DecideOneRecord.
LRESULT SearchPageNext(CKT204PropertySheet& sheet, int selected) {
    IWizardView& view = sheet.View();
    CPrinterInfo& printer = sheet.m_printer;
    if (!sheet.m_bSinglePrinter) {
        if (sheet.m_nFailureGuide != 0) return OpenGuideAndClose(sheet);
        // Covers both no selection and a row beyond the list, so the index below is valid.
        if (selected < 0 || static_cast<size_t>(selected) >= sheet.m_listAll.size()) {
            view.Message(Text(IDS_SEARCH_SELECT_PRINTER), MB_OK);
            return -1;
        }
        const CPrinterInfo& record = *sheet.m_listAll[static_cast<size_t>(selected)];
        if (record.m_nSupport == SUPPORT_OTHER_VENDOR) {
            // In a driver update CheckSupport gives every network printer this support value, so
            // the user is told why and gets the network guide instead of a reinstallation.
            if (sheet.Mode() == WIZARD_DRIVER_UPDATE && record.IsNetworkPrinter()) {
                view.Message(Text(IDS_SEARCH_NETWORK_NO_UPDATE), MB_OK);
                sheet.m_nFailureGuide = kGuideNetworkUpdate;
                return OpenGuideAndClose(sheet);
            }
            if (sheet.Mode() == WIZARD_DIAGNOSIS)
                sheet.Report(kGroupSearchResult, record.m_strDriverName, Text(IDS_LOG_UNSUPPORTED_DRIVER),
                             kClassUnsupportedDriver);
            // m_printer is changed only after OK; Cancel leaves the page and the earlier choice as
            // they were.
            if (view.Message(Text(IDS_SEARCH_NO_AUTO_DIAG_FMT, record.GetDriverOrModel()), MB_OKCANCEL) != IDOK)
                return -1;
            printer = record;
            AsReinstallation(printer);
            return IDD_PAGE_DRIVER_UPDATE;
        }
        // The records left here are undecided, such as devices that Run put back from m_listOther.
        // They cannot be taken further: the user gets a message and stays on the page.
        if (record.m_nSupport != SUPPORT_SUPPORTED) {
            std::wstring name = record.GetDriverOrModel();
            if (sheet.Mode() == WIZARD_DIAGNOSIS)
                sheet.Report(kGroupSearchResult, L"", Text(IDS_LOG_NO_PRINTER_FMT, name), kClassNoPrinter);
            std::vector<std::wstring> prefixes = ModelSeriesPrefixes(sheet.m_registry);
            view.Message(Text(UndecidedRecordMessage(UpperText(name), prefixes), name), MB_OK);
            return -1;
        }
        printer = record;
    } else if (printer.m_nSupport == SUPPORT_OTHER_VENDOR) {
        // This branch comes before the guide test below, so a local printer goes to the driver
        // page even if DecideOneRecord has set a guide.
        if (!printer.IsNetworkPrinter()) {
            AsReinstallation(printer);
            return IDD_PAGE_DRIVER_UPDATE;
        }
        sheet.m_nFailureGuide = kGuideNetworkUpdate;
        return OpenGuideAndClose(sheet);
    }
    // Matters for a single record only, as the list branch has already tested the guide at its
    // start.
    if (sheet.m_nFailureGuide != 0) return OpenGuideAndClose(sheet);
    // An installed printer in the diagnosis goes straight to its page; the other cases take the
    // next page in order.
    if (printer.m_nKind == PRINTER_KIND_INSTALLED && sheet.Mode() == WIZARD_DIAGNOSIS) return IDD_PAGE_DIAGNOSIS;
    return 0;
}

void SearchPageCancel(CKT204PropertySheet& sheet) {
    if (sheet.Mode() == WIZARD_DIAGNOSIS)
        sheet.Report(kGroupCancelled, L"", Text(IDS_LOG_DIAG_CANCELLED), kClassCancelled);
    DWORD count = 0;
    // The count goes up only when it can be read, so a missing value is not created here.
    if (sheet.m_registry.ReadNumber(L"LogCount", count)) sheet.m_registry.WriteNumber(L"LogCount", count + 1);
}
