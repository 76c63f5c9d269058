/*
 * Reads printer entries from a catalog ini and checks the shape of values meant for the removal
 * steps. ReadCatalogFields fills an entry only when its SUPPORT_OS fits, then hands it to
 * UnsafeCatalogValues, whose refusals clear the valid flag. In an entry, CATALOG_NOT_FOUND marks
 * an absent key, which an optional field may have, while an empty value makes the entry invalid.
 * The list readers walk keys numbered from 0 up to a cap.
 */
#include "CatalogReader.h"

#include <cwchar>

#include "CleanerLogic.h"
#include "core/OsKind.h"

namespace {

const wchar_t kListSection[] = L"PrinterLists";

bool IsNotFound(const std::wstring& value) { return value == CATALOG_NOT_FOUND; }

std::wstring TrimBlanks(const std::wstring& text) {
    const wchar_t* blanks = L" \t";
    size_t first = text.find_first_not_of(blanks);
    if (first == std::wstring::npos) return std::wstring();
    size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

// A list value ("Not Found": nothing) whose every piece has the shape.
bool ListHasShape(const std::wstring& value, const wchar_t* separators, bool (*shape)(const std::wstring&)) {
    // Tested on the whole value first, since the marker contains a blank and some lists are split
    // at blanks.
    if (IsNotFound(value)) return true;
    for (const std::wstring& piece : SplitCatalogList(value, separators))
        if (!shape(piece)) return false;
    return true;
}

bool OneHasShape(const std::wstring& value, bool (*shape)(const std::wstring&)) {
    return IsNotFound(value) || shape(value);
}

}  // namespace

// Names are appended as they are read, so after a false return the vector can hold part of the
// list. A count of 3 needs the keys 0, 1 and 2, each with a value.
bool LoadPrinterList(ICatalogIni& ini, std::vector<std::wstring>& names) {
    const unsigned count = ini.ReadNumber(kListSection, L"count", 0);
    if (count == 0) return false;
    const unsigned limit = count < unsigned(kMaxCatalogEntries) ? count : unsigned(kMaxCatalogEntries);
    for (unsigned i = 0; i < limit; ++i) {
        std::wstring value = ini.ReadText(kListSection, std::to_wstring(i), CATALOG_NOT_FOUND, kCatalogValueChars);
        if (value.empty() || IsNotFound(value)) return false;
        names.push_back(value);
    }
    // A count above the cap still yields the names up to the cap, but the catalog does not pass as
    // complete.
    return count <= unsigned(kMaxCatalogEntries);
}

bool IsCompleteCatalog(ICatalogIni& ini) {
    std::vector<std::wstring> names;
    return LoadPrinterList(ini, names);
}

CatalogRead ReadCatalogFields(ICatalogIni& ini, const std::wstring& entryName, CCatalogEntry& entry, int& valid,
                              std::vector<std::wstring>* refused) {
    // Stays 1 on the Unsupported return, where only m_nSupportOs was set, so callers must look at
    // the returned CatalogRead before this flag.
    valid = 1;
    entry.m_nSupportOs = ini.ReadNumber(entryName, L"SUPPORT_OS", 0);
    if (!IsOsSupported(entry.m_nSupportOs)) return CatalogRead::Unsupported;
    struct Field {
        const wchar_t* key;
        std::wstring* target;
    };
    const Field required[] = {{L"DRIVER_NAME", &entry.m_strDriverName},
                              {L"PNP_ID", &entry.m_strPnpId},
                              {L"CHKSUM_ID", &entry.m_strChksumId},
                              {L"PREFIX_NAME", &entry.m_strPrefixName}};
    for (const Field& f : required) {
        std::wstring value = ini.ReadText(entryName, f.key, CATALOG_NOT_FOUND, kCatalogValueChars);
        // A missing required value clears the flag, but the loop goes on and the field keeps what
        // it held before.
        if (value.empty() || IsNotFound(value))
            valid = 0;
        else
            *f.target = value;
    }
    auto readOptional = [&](const wchar_t* key, std::wstring& target) {
        std::wstring value = ini.ReadText(entryName, key, CATALOG_NOT_FOUND, kCatalogValueChars);
        // An absent key stores the CATALOG_NOT_FOUND text itself in the field and stays valid; the
        // shape checks and UsbIdList look for that text.
        if (value.empty())
            valid = 0;
        else
            target = value;
    };
    const Field optional[] = {{L"PRINT_PROCESSOR", &entry.m_strPrintProcessor},
                              {L"LANGUAGE_MONITOR", &entry.m_strLanguageMonitor},
                              {L"INF_FILE", &entry.m_strInfFile},
                              {L"VID_PID", &entry.m_strVidPid},
                              {L"UNINSTALL_KEY", &entry.m_strUninstallKey},
                              {L"FOLDER_NAME", &entry.m_strFolderName},
                              {L"ICON_NAME", &entry.m_strIconName},
                              {L"RUN_ITEMS", &entry.m_strRunItems}};
    for (const Field& f : optional) readOptional(f.key, *f.target);
    entry.m_nPortType = static_cast<int>(ini.ReadNumber(entryName, L"PORT_TYPE", 0));
    // For an LPT entry the key is not read, so the field keeps its earlier content, and the shape
    // check passes it over too.
    if (entry.m_nPortType != PORT_TYPE_LPT) readOptional(L"USB_CLASS", entry.m_strUsbClass);

    std::vector<std::wstring> unsafe = UnsafeCatalogValues(entry);
    if (!unsafe.empty()) valid = 0;
    if (refused) *refused = std::move(unsafe);
    return CatalogRead::Read;
}

std::vector<std::wstring> UnsafeCatalogValues(const CCatalogEntry& e) {
    // Each value by what it becomes in the removal steps. Required values
    // that are missing are the valid flag's business, not a shape's.
    struct Check {
        const wchar_t* key;
        bool ok;
    };
    auto required = [](const std::wstring& value, bool (*shape)(const std::wstring&)) {
        return value.empty() || IsNotFound(value) || shape(value);
    };
    bool usbIds = true;
    // An absent or empty VID_PID gives no ids, so usbIds stays true.
    for (const std::wstring& id : UsbIdList(e.m_strVidPid)) usbIds = usbIds && IsPlainName(id);
    const Check checks[] = {
        {L"PNP_ID", required(e.m_strPnpId, IsPlainName)},                // a key below the enumerators
        {L"CHKSUM_ID", required(e.m_strChksumId, IsNestedName)},         // a key below the parallel enumerator
        {L"PREFIX_NAME", required(e.m_strPrefixName, IsFileNameValue)},  // a file pattern
        {L"PRINT_PROCESSOR", OneHasShape(e.m_strPrintProcessor, IsPlainName)},
        {L"LANGUAGE_MONITOR", ListHasShape(e.m_strLanguageMonitor, L",", IsPlainName)},
        {L"INF_FILE", ListHasShape(e.m_strInfFile, L", ", IsFileNameValue)},
        {L"VID_PID", usbIds},
        {L"UNINSTALL_KEY", OneHasShape(e.m_strUninstallKey, IsPlainName)},
        {L"FOLDER_NAME", ListHasShape(e.m_strFolderName, L",", IsFolderValue)},
        {L"ICON_NAME", ListHasShape(e.m_strIconName, L",", IsFileNameValue)},
        {L"USB_CLASS",
         e.m_nPortType == PORT_TYPE_LPT || e.m_strUsbClass.empty() || OneHasShape(e.m_strUsbClass, IsNestedName)},
    };
    std::vector<std::wstring> unsafe;
    for (const Check& c : checks)
        if (!c.ok) unsafe.push_back(c.key);
    return unsafe;
}

bool CatalogListsName(ICatalogIni& ini, const std::wstring& name) {
    std::wstring countText = ini.ReadText(kListSection, L"count", L"", 9);
    // Text that does not start with a number converts to 0, and a count of 0 or below skips the
    // loop.
    long count = std::wcstol(countText.c_str(), nullptr, 10);
    // A count above the cap is only cut here, while LoadPrinterList reports it as a failure.
    if (count > kMaxCatalogEntries) count = kMaxCatalogEntries;
    for (long i = 0; i < count; ++i) {
        std::wstring value = ini.ReadText(kListSection, std::to_wstring(i), L"", kCatalogListedNameChars);
        if (value.empty()) return false;  // the list ends at its first missing name
        if (name == value) return true;
    }
    return false;
}

// Each character of separators splits on its own, and empty pieces are dropped: "a, b,,c" split at
// commas gives a, b and c.
std::vector<std::wstring> SplitCatalogList(const std::wstring& value, const wchar_t* separators) {
    std::vector<std::wstring> parts;
    size_t start = 0;
    while (start <= value.size()) {
        size_t end = value.find_first_of(separators, start);
        if (end == std::wstring::npos) end = value.size();
        std::wstring piece = TrimBlanks(value.substr(start, end - start));
        if (!piece.empty()) parts.push_back(piece);
        // For "ab" with no separator, end is 2 and start becomes 3, which is past the size and
        // ends the loop.
        start = end + 1;
    }
    return parts;
}

std::vector<std::wstring> UsbIdList(const std::wstring& vidPid) {
    if (IsNotFound(vidPid) || vidPid.empty()) return {};
    // Blanks separate ids only when a comma is present: "A B,C" gives A, B and C, while "A B"
    // stays one id.
    if (vidPid.find(L',') != std::wstring::npos) return SplitCatalogList(vidPid, L", ");
    return {vidPid};
}
