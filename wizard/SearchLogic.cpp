/*
 * Decides how the search's records are named, grouped, shown and routed, without changing the
 * records. Brand words and prefixes are looked for as substrings with case kept, so names must be
 * upper-cased before they are tested. A record's kind, support and network state then choose its
 * texts and page. The search run uses most of these decisions, and the search page's Next handler
 * asks for the message on an undecided record.
 */
#include "SearchLogic.h"

#include "base/Resources.h"
#include "base/Text.h"
#include "core/RegistryStore.h"
#include "lang/resource.h"
#include "WizardHost.h"

namespace {

// Other vendors' brand words and product names, upper case.
const wchar_t* const kOtherBrandWords[] = {
    L"EPSON",   L"HP",        L"DESKJET",  L"LASERJET",  L"CANON",     L"XEROX",      L"FAX",    L"LEXMARK",
    L"ACROBAT", L"MICROSOFT", L"ADOBE",    L"FINEPRINT", L"OFFICEJET", L"DESIGNJET",  L"대우",   L"BROTHER",
    L"ANAGIT",  L"DOCUWORKS", L"신도리코", L"RICOH",     L"DOCUPRINT", L"PHOTOSMART", L"STYLUS",
};
const wchar_t* const kOwnBrandWords[] = {L"VARNELO", L"퀸다"};

bool Contains(const std::wstring& text, const wchar_t* part) { return text.find(part) != std::wstring::npos; }

void Join(std::wstring& list, const std::wstring& name) {
    if (!list.empty()) list += L" / ";
    list += name;
}

}  // namespace

std::vector<std::wstring> ModelSeriesPrefixes(const CRegistryStore& store) {
    std::wstring text;
    // A failed read leaves an empty text, for which ParseModelSeriesPrefixes returns the built-in
    // prefixes.
    if (!store.ReadString(kModelSeriesPrefixesValue, text)) text.clear();
    return ParseModelSeriesPrefixes(text);
}

bool HasOtherBrandWord(const std::wstring& upperName) {
    for (const wchar_t* word : kOtherBrandWords)
        if (Contains(upperName, word)) return true;
    return false;
}

bool IsOwnBrandName(const std::wstring& upperName, const std::vector<std::wstring>& prefixes, size_t count) {
    for (const wchar_t* word : kOwnBrandWords)
        if (Contains(upperName, word)) return true;
    // The second bound covers a setting with fewer prefixes than count. With the five built-in
    // ones and a count of 3, only LP, LC and IJ are tried.
    for (size_t i = 0; i < count && i < prefixes.size(); ++i)
        if (Contains(upperName, prefixes[i].c_str())) return true;
    return false;
}

std::wstring SearchName(const CPrinterInfo& record) {
    return record.m_nKind == PRINTER_KIND_PORT_DEVICE ? record.m_strModel : record.GetDriverOrModel();
}

PutAsideNames CollectPutAsideNames(const PrinterList& records, const std::vector<std::wstring>& prefixes) {
    PutAsideNames names;
    for (const CPrinterInfo* record : records) {
        std::wstring name = UpperText(SearchName(*record));
        std::wstring maker = UpperText(record->m_strManufacturer);
        // The maker's own records are tested first, so a fax of its own stays in the own list;
        // other fax or document writer records end up in neither list.
        if (IsOwnBrandName(name, prefixes, kSummaryPrefixCount) || Contains(maker, L"VARNELO"))
            Join(names.own, name);
        else if (!Contains(name, L"FAX") && !Contains(maker, L"ACROBAT"))
            Join(names.other, name);
    }
    return names;
}

std::vector<std::wstring> SearchRowTexts(const CPrinterInfo& record, int mode) {
    bool diagnosis = mode == WIZARD_DIAGNOSIS;
    std::wstring name = record.m_nKind == PRINTER_KIND_INSTALLED ? record.m_strPrinterName
                        : record.m_nKind == PRINTER_KIND_DRIVER  ? record.m_strDriverName
                                                                 : record.m_strModel;
    UINT support = record.m_nSupport == SUPPORT_SUPPORTED ? (diagnosis ? IDS_SUPPORT_DIAG_OK : IDS_SUPPORT_SEARCH_OK)
                   : record.m_nSupport == SUPPORT_OTHER_VENDOR
                       ? (diagnosis ? IDS_SUPPORT_DIAG_NO : IDS_SUPPORT_SEARCH_NO)
                       : (diagnosis ? IDS_SUPPORT_NONE_DIAG : IDS_SUPPORT_NONE_SEARCH);
    std::wstring remark;
    // The order matters: the network remark wins over the two below. A local installed printer, or
    // a local port device still undecided, gets an empty remark.
    if (record.IsNetworkPrinter())
        remark = base::LoadText(IDS_REMARK_NETWORK);
    else if (record.m_nSupport != SUPPORT_UNDECIDED && record.m_nKind == PRINTER_KIND_PORT_DEVICE)
        remark = base::LoadText(IDS_REMARK_NO_DRIVER);
    else if (record.m_nSupport == SUPPORT_SUPPORTED && record.m_nKind == PRINTER_KIND_DRIVER)
        remark = base::LoadText(IDS_REMARK_REINSTALL);
    // This order must match the columns that SearchColumns sets up: name, port, support, remark.
    return {name, record.m_strPortName, base::LoadText(support), remark};
}

int SingleRecordPage(const CPrinterInfo& record, int mode, bool deviceFound) {
    if (record.m_nSupport != SUPPORT_SUPPORTED) return -1;
    if (mode == WIZARD_DIAGNOSIS && deviceFound)
        return record.m_nKind == PRINTER_KIND_INSTALLED ? PAGE_DIAGNOSIS : PAGE_DRIVER_UPDATE;
    // The mode needs no test: in a driver update CheckSupport has already marked network printers
    // SUPPORT_OTHER_VENDOR, so they leave at the first line.
    if (record.IsNetworkPrinter()) return PAGE_DIAGNOSIS;
    return -1;
}

std::wstring SingleRecordGuide(const CPrinterInfo& record, int mode, bool& failureGuide) {
    failureGuide = record.m_nSupport != SUPPORT_SUPPORTED;
    if (failureGuide) return base::LoadText(IDS_SEARCH_SUMMARY_UNSUPPORTED);
    std::wstring guide =
        base::Format(base::LoadText(IDS_SEARCH_SUMMARY_NAME_FMT).c_str(), record.GetDriverOrModel().c_str());
    // A driver record stands for a driver that no printer uses, so it has no port to name.
    if (record.m_nKind != PRINTER_KIND_DRIVER)
        guide += base::Format(base::LoadText(IDS_SEARCH_SUMMARY_PORT_FMT).c_str(), record.m_strPortName.c_str());
    // The mode only matters for an installed printer; a device or a bare driver has one text for
    // both modes.
    UINT next = record.m_nKind == PRINTER_KIND_PORT_DEVICE ? IDS_SEARCH_SUMMARY_DEVICE
                : record.m_nKind == PRINTER_KIND_DRIVER    ? IDS_SEARCH_SUMMARY_DRIVER
                : mode == WIZARD_DIAGNOSIS                 ? IDS_SEARCH_SUMMARY_DIAG
                                                           : IDS_SEARCH_SUMMARY_UPDATE;
    return guide + base::LoadText(next);
}

UINT UndecidedRecordMessage(const std::wstring& upperName, const std::vector<std::wstring>& prefixes) {
    // All prefixes count here, while CollectPutAsideNames stops after kSummaryPrefixCount. With
    // the built-in list, "SP" marks a name as the maker's own here but not in the summary.
    if (IsOwnBrandName(upperName, prefixes, prefixes.size())) return IDS_SEARCH_UNSUPPORTED_OWN_FMT;
    if (Contains(upperName, L"FAX") || Contains(upperName, L"ACROBAT")) return IDS_SEARCH_UNSUPPORTED_FMT;
    return IDS_SEARCH_OTHER_BRAND_FMT;
}
