// The printer catalog "PRT_INFO.INI": the list of driver entries and one
// entry's names of everything that belongs to a driver.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "InfUtil.h"
#include "base/Prompt.h"

// The text an absent key reads as; every removal step treats it as nothing.
#define CATALOG_NOT_FOUND L"Not Found"

// PORT_TYPE: how the printer is connected; other values are shown as "OTHER".
enum CatalogPortType {
    PORT_TYPE_LPT = 0,
    PORT_TYPE_USB = 1,
    PORT_TYPE_LPT_USB = 2,
};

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

class CPrinterCatalog {
public:
    CInfUtil m_infUtil;
    std::wstring m_strProgramDir;
    std::wstring m_strSystemDir;
    std::wstring m_strSourcePath;
    std::wstring m_strInfDir;
    std::wstring m_strIniPath;
    std::wstring m_strDriverDir;
    std::wstring m_strDependentFiles;
};

// Fills the path fields (the catalog beside the running program).
void InitCatalogPaths(CPrinterCatalog& catalog);

// Names of [PrinterLists] in order; false at the first missing or empty name
// (names read so far stay) or when "count" is 0.
bool LoadPrinterList(const std::wstring& iniPath, std::vector<std::wstring>& names);
bool LoadPrinterList(const std::wstring& iniPath, HWND listBox);

// Reads one entry; false (after a message) when the running system is not
// supported. valid is cleared by an empty or missing required key.
bool ReadCatalogEntry(const std::wstring& entryName, const CPrinterCatalog& catalog, CCatalogEntry& entry, int& valid,
                      base::IUserPrompt& prompt);

// The main program's check before it starts the cleaner: is the name one of
// the values "0" .. count-1 of [PrinterLists] (exact, case-sensitive)?
bool CatalogListsName(const std::wstring& iniPath, const std::wstring& name);

// Splits a list value at any of the separators; empty pieces are dropped.
std::vector<std::wstring> SplitCatalogList(const std::wstring& value, const wchar_t* separators);
