// Reading the printer catalog "PRT_INFO.INI": the list of driver entries,
// one entry's values, and the main program's check of a name. The INI file
// is reached through ICatalogIni (the system's INI functions in the
// programs), so this file has no Windows header and builds natively.
//
// The catalog comes from the web service over plain HTTP: its values decide
// what the cleaner deletes. Every value that becomes part of a path, a file
// pattern or a registry key is checked when the entry is read (the shapes in
// CleanerLogic.h); an entry with a value of the wrong shape is faulty, and a
// faulty entry is never removed.
#pragma once
#include <string>
#include <vector>

// The text an absent key reads as; every removal step treats it as nothing.
#define CATALOG_NOT_FOUND L"Not Found"

// PORT_TYPE: how the printer is connected; other values are shown as "OTHER".
enum CatalogPortType {
    PORT_TYPE_LPT = 0,
    PORT_TYPE_USB = 1,
    PORT_TYPE_LPT_USB = 2,
};

// The most names [PrinterLists] is read for, whatever its "count" says.
constexpr int kMaxCatalogEntries = 1000;
// Characters of a text value the cleaner reads (the rest is cut), and of a
// listed name the main program compares.
constexpr size_t kCatalogValueChars = 259;
constexpr size_t kCatalogListedNameChars = 249;

class CCatalogEntry {
public:
    virtual ~CCatalogEntry() = default;

    unsigned m_nSupportOs = 0;
    std::wstring m_strDriverName;
    std::wstring m_strPnpId;
    std::wstring m_strChksumId;
    std::wstring m_strPrefixName;
    std::wstring m_strPrintProcessor;
    std::wstring m_strLanguageMonitor;
    std::wstring m_strInfFile;
    std::wstring m_strVidPid;
    std::wstring m_strUninstallKey;
    std::wstring m_strFolderName;
    std::wstring m_strIconName;
    std::wstring m_strRunItems;
    int m_nPortType = 0;  // a CatalogPortType
    std::wstring m_strUsbClass;
};

// One INI file, as the system's INI functions read it (section and key names
// ignore case).
class ICatalogIni {
public:
    virtual ~ICatalogIni() = default;
    // The value, at most maxChars characters of it; the fallback when the
    // key (or the file) is missing.
    virtual std::wstring ReadText(const std::wstring& section, const std::wstring& key, const std::wstring& fallback,
                                  size_t maxChars) = 0;
    // The value as the INI integer reader reads it; the fallback when missing.
    virtual unsigned ReadNumber(const std::wstring& section, const std::wstring& key, unsigned fallback) = 0;
};

// Names of [PrinterLists] in order, at most kMaxCatalogEntries; false at the
// first missing or empty name (names read so far stay), when "count" is 0,
// or when "count" is above kMaxCatalogEntries.
bool LoadPrinterList(ICatalogIni& ini, std::vector<std::wstring>& names);

// Does the file read as a catalog: a list of at least one name, read whole?
bool IsCompleteCatalog(ICatalogIni& ini);

enum class CatalogRead {
    Unsupported,  // SUPPORT_OS does not name the running system: nothing else read
    Read,         // the entry is read; valid says whether it may be removed
};

// Reads one entry. valid is cleared by an empty or missing required key, an
// empty text value, and a value that may not become what it names (its key
// goes to `refused`, once per value).
CatalogRead ReadCatalogFields(ICatalogIni& ini, const std::wstring& entryName, CCatalogEntry& entry, int& valid,
                              std::vector<std::wstring>* refused = nullptr);

// The keys of the entry's values that may not become the paths, patterns and
// keys they name (empty when every value may).
std::vector<std::wstring> UnsafeCatalogValues(const CCatalogEntry& entry);

// The main program's check before it starts the cleaner: is the name one of
// the values "0" .. count-1 of [PrinterLists] (exact, case-sensitive)? The
// search ends at the first missing key and after kMaxCatalogEntries names.
bool CatalogListsName(ICatalogIni& ini, const std::wstring& name);

// Splits a list value at any of the separators; pieces are trimmed of spaces
// and empty pieces are dropped.
std::vector<std::wstring> SplitCatalogList(const std::wstring& value, const wchar_t* separators);

// The USB IDs of VID_PID: several when the value contains a comma (split at
// "," and space), otherwise the value as one ID; none for "Not Found".
std::vector<std::wstring> UsbIdList(const std::wstring& vidPid);
