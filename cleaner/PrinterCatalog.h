// The printer catalog "PRT_INFO.INI" as the programs read it: the catalog
// reading of CatalogReader.h over the system's INI functions, the cleaner's
// folders, and the refresh of the main program's copy.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "CatalogReader.h"
#include "InfUtil.h"
#include "base/Prompt.h"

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

// The system's INI functions on one file.
class CProfileIni : public ICatalogIni {
public:
    explicit CProfileIni(std::wstring path) : m_strPath(std::move(path)) {}
    std::wstring ReadText(const std::wstring& section, const std::wstring& key, const std::wstring& fallback,
                          size_t maxChars) override;
    unsigned ReadNumber(const std::wstring& section, const std::wstring& key, unsigned fallback) override;

private:
    std::wstring m_strPath;
};

// LoadPrinterList of CatalogReader.h on the file; into a list box.
bool LoadPrinterList(const std::wstring& iniPath, std::vector<std::wstring>& names);
bool LoadPrinterList(const std::wstring& iniPath, HWND listBox);

// Reads one entry; false (after a message) when the running system is not
// supported. valid is cleared by an empty or missing required key, and by a
// value that may not become the path or key it names (a debug line names it).
bool ReadCatalogEntry(const std::wstring& entryName, const CPrinterCatalog& catalog, CCatalogEntry& entry, int& valid,
                      base::IUserPrompt& prompt);

// CatalogListsName of CatalogReader.h on the file.
bool CatalogListsName(const std::wstring& iniPath, const std::wstring& name);

// The main program's copy of the catalog is refreshed through a download
// into a folder of its own below the temporary folder (never the program
// folder: the service names the file). Empty when no folder could be made.
std::wstring MakeCatalogDownloadFolder();
// Replaces the catalog with the downloaded file when that reads as a
// complete catalog; the download and its folder go in every case. False
// when the catalog stays as it was.
bool AdoptDownloadedCatalog(const std::wstring& downloadFolder, const std::wstring& downloaded,
                            const std::wstring& catalogPath);
