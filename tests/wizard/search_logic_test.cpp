// The printer search's decisions that need neither the sheet nor the service.
#include <gtest/gtest.h>

#include "base/Resources.h"
#include "core/RegistryStore.h"
#include "lang/resource.h"
#include "tests/common/RegTools.h"
#include "wizard/DeviceMatch.h"
#include "wizard/SearchLogic.h"
#include "wizard/WizardHost.h"

namespace {

// The built-in list, in its fixed order. The order matters, because some callers count just the
// first few entries: with a count of three, SP and KT are left out.
const std::vector<std::wstring> kPrefixes = {L"LP", L"LC", L"IJ", L"SP", L"KT"};

// A device on a port is known by its model and other records by their driver name, so the name
// goes into the field that fits the kind and the other stays empty.
CPrinterInfo Record(int kind, const std::wstring& name, const std::wstring& manufacturer = L"") {
    CPrinterInfo record;
    record.m_nKind = kind;
    if (kind == PRINTER_KIND_PORT_DEVICE)
        record.m_strModel = name;
    else
        record.m_strDriverName = name;
    record.m_strManufacturer = manufacturer;
    return record;
}

}  // namespace

TEST(SearchLogic, OtherVendorsBrandWords) {
    // The last four rows guard against too wide a match: the maker's own names, a name that merely
    // resembles a brand, and an empty name.
    struct {
        const wchar_t* name;
        bool other;
    } cases[] = {
        {L"HP LaserJet 1020", true},
        {L"Epson Stylus C88", true},
        {L"Canon iP1000", true},
        {L"대우 DPP-300", true},
        {L"신도리코 N400", true},
        {L"Acrobat PDFWriter", true},
        {L"Microsoft XPS Document Writer", true},
        {L"Fax", true},
        {L"Varnelo LP-1200 Series", false},
        {L"퀸다 LC-3400MF", false},
        {L"Samsong ML-1610", false},
        {L"", false},
    };
    // The names are turned to upper case first, which is what lets mixed spellings such as Epson
    // and Fax match.
    for (const auto& c : cases) EXPECT_EQ(c.other, HasOtherBrandWord(UpperText(c.name))) << c.name;
}

TEST(SearchLogic, OwnBrandWordsAndModelSeriesPrefixes) {
    struct {
        const wchar_t* name;
        size_t count;
        bool own;
    } cases[] = {
        {L"VARNELO XQ-77", 0, true}, {L"퀸다 프린터", 0, true}, {L"LC-3400MF", 3, true}, {L"SP-100", 3, false},
        {L"SP-100", 5, true},        {L"KT-9000", 5, true},     {L"ML-1610", 5, false},  {L"LP-800", 0, false},
    };
    // The count says how many prefixes from the start of the list are tried; brand words count
    // whatever it is. SP is the fourth prefix, so SP-100 is not the maker's with a count of 3 and
    // is with 5. With 0 no prefix is tried, and LP-800 fails.
    for (const auto& c : cases)
        EXPECT_EQ(c.own, IsOwnBrandName(c.name, kPrefixes, c.count)) << c.name << " " << c.count;
}

TEST(SearchLogic, ModelSeriesPrefixesFromTheSetting) {
    EXPECT_EQ(kPrefixes, ParseModelSeriesPrefixes(L"")) << "built-in";
    EXPECT_EQ(kPrefixes, ParseModelSeriesPrefixes(L" , ,")) << "nothing usable: built-in";
    // Blanks are trimmed, letters turned to upper case and empty parts dropped, so the five parts
    // between the commas give three prefixes.
    EXPECT_EQ((std::vector<std::wstring>{L"AB", L"CD", L"EFG"}), ParseModelSeriesPrefixes(L" ab, CD ,,efg "));

    const wchar_t* key = L"SOFTWARE\\Varnelo\\KT204";
    // A value left on the machine would hide the built-in list that the next check expects.
    regtools::DeleteValue(HKEY_LOCAL_MACHINE, key, kModelSeriesPrefixesValue);
    CRegistryStore store;
    EXPECT_EQ(kPrefixes, ModelSeriesPrefixes(store)) << "no setting";
    ASSERT_TRUE(regtools::SetString(HKEY_LOCAL_MACHINE, key, kModelSeriesPrefixesValue, L"QX,ZZ"));
    // The same store object sees the value written after its first use, so the setting is read at
    // each call and not kept.
    EXPECT_EQ((std::vector<std::wstring>{L"QX", L"ZZ"}), ModelSeriesPrefixes(store));
    regtools::DeleteValue(HKEY_LOCAL_MACHINE, key, kModelSeriesPrefixesValue);
}

TEST(SearchLogic, NamesOfTheRecordsPutAside) {
    CPrinterInfo records[] = {
        Record(PRINTER_KIND_PORT_DEVICE, L"LP-1200"),
        Record(PRINTER_KIND_INSTALLED, L"Varnelo XQ-77"),
        Record(PRINTER_KIND_PORT_DEVICE, L"ZX-1", L"VARNELO Korea"),  // the maker by its device ID
        Record(PRINTER_KIND_INSTALLED, L"HP DeskJet 840C"),
        Record(PRINTER_KIND_INSTALLED, L"Microsoft Shared Fax Driver"),     // left out
        Record(PRINTER_KIND_PORT_DEVICE, L"PDF Writer", L"Adobe Acrobat"),  // left out
        Record(PRINTER_KIND_DRIVER, L"SP-100 Series"),                      // the fourth prefix does not count here
    };
    // The list holds pointers into the array above, which has to outlive it.
    PrinterList list;
    for (CPrinterInfo& record : records) list.push_back(&record);
    PutAsideNames names = CollectPutAsideNames(list, kPrefixes);
    // Names come out in upper case, joined in list order. The three get here by different ways: a
    // prefix, a brand word in the name, and a brand word in the manufacturer.
    EXPECT_EQ(L"LP-1200 / VARNELO XQ-77 / ZX-1", names.own);
    EXPECT_EQ(L"HP DESKJET 840C / SP-100 SERIES", names.other);
    EXPECT_EQ(L"", CollectPutAsideNames({}, kPrefixes).own);
}

TEST(SearchLogic, DriverNameListAnswers) {
    EXPECT_EQ((std::vector<std::wstring>{L"Varnelo LP-1200 Series", L"Varnelo LP-1200 PCL6"}),
              SplitDriverNames(L"Varnelo LP-1200 Series&Varnelo LP-1200 PCL6"));
    // Empty parts at the start, in the middle and at the end are dropped, so stray separators do
    // not produce drivers without a name.
    EXPECT_EQ((std::vector<std::wstring>{L"A", L"B"}), SplitDriverNames(L"&A&&B&"));
    EXPECT_TRUE(SplitDriverNames(L"").empty());
    EXPECT_TRUE(SplitDriverNames(L"&").empty());
}

TEST(SearchLogic, WhereASingleRecordGoes) {
    // A page of -1 means that the search does not move on by itself. The flag for a found device
    // decides for local printers; a supported network printer goes to the diagnosis without it.
    struct {
        const char* name;
        int kind;
        int support;
        const wchar_t* port;
        int mode;
        bool deviceFound;
        int page;
    } cases[] = {
        {"installed and connected", PRINTER_KIND_INSTALLED, SUPPORT_SUPPORTED, L"USB001", WIZARD_DIAGNOSIS, true,
         PAGE_DIAGNOSIS},
        {"driver and connected", PRINTER_KIND_DRIVER, SUPPORT_SUPPORTED, L"", WIZARD_DIAGNOSIS, true,
         PAGE_DRIVER_UPDATE},
        {"device", PRINTER_KIND_PORT_DEVICE, SUPPORT_SUPPORTED, L"USB", WIZARD_DIAGNOSIS, true, PAGE_DRIVER_UPDATE},
        {"not connected", PRINTER_KIND_INSTALLED, SUPPORT_SUPPORTED, L"USB001", WIZARD_DIAGNOSIS, false, -1},
        {"driver update", PRINTER_KIND_INSTALLED, SUPPORT_SUPPORTED, L"USB001", WIZARD_DRIVER_UPDATE, true, -1},
        {"network", PRINTER_KIND_INSTALLED, SUPPORT_SUPPORTED, L"IP_10.0.0.7", WIZARD_DIAGNOSIS, false, PAGE_DIAGNOSIS},
        {"unsupported network", PRINTER_KIND_INSTALLED, SUPPORT_OTHER_VENDOR, L"IP_10.0.0.7", WIZARD_DIAGNOSIS, false,
         -1},
        {"unsupported", PRINTER_KIND_INSTALLED, SUPPORT_OTHER_VENDOR, L"USB001", WIZARD_DIAGNOSIS, true, -1},
    };
    for (const auto& c : cases) {
        CPrinterInfo record = Record(c.kind, L"Varnelo LP-1200 Series");
        // Support is set by hand, so the decision is tested without asking the service.
        record.m_nSupport = c.support;
        record.m_strPortName = c.port;
        EXPECT_EQ(c.page, SingleRecordPage(record, c.mode, c.deviceFound)) << c.name;
    }
}

TEST(SearchLogic, MessageForARecordOfUndecidedSupport) {
    // KT is the fifth prefix and counts here, so the whole list is used, unlike in
    // CollectPutAsideNames. Fax and PDF names get the plain message, not the one on another brand.
    struct {
        const wchar_t* name;
        UINT message;
    } cases[] = {
        {L"VARNELO XQ-77", IDS_SEARCH_UNSUPPORTED_OWN_FMT},
        {L"KT-9000", IDS_SEARCH_UNSUPPORTED_OWN_FMT},
        {L"FAX", IDS_SEARCH_UNSUPPORTED_FMT},
        {L"ACROBAT DISTILLER", IDS_SEARCH_UNSUPPORTED_FMT},
        {L"DESKJET 840C", IDS_SEARCH_OTHER_BRAND_FMT},
    };
    for (const auto& c : cases) EXPECT_EQ(c.message, UndecidedRecordMessage(c.name, kPrefixes)) << c.name;
}
