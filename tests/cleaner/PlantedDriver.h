// A printer driver planted in Wine's prefix the way a real installation
// leaves it (printers in the spooler, driver files in the driver folders,
// INF and PNF files, registry entries, devices, folders and shortcuts),
// with things of other drivers beside it that a removal must not touch,
// and the catalog that names it.
#pragma once
#include <string>
#include <vector>

// The catalog entry of the planted driver, a faulty entry and one for
// Windows 98 only.
extern const wchar_t kPlantedEntry[];
extern const wchar_t kFaultyEntry[];
extern const wchar_t kWin98Entry[];
extern const wchar_t kPlantedDriverName[];

// "PRT_INFO.INI" text listing the three entries (UTF-16 with byte-order mark).
std::wstring PlantedCatalogText();
bool WriteCatalog(const std::wstring& path);

class CPlantedDriver {
public:
    ~CPlantedDriver();
    // Plants everything; false with the reason when a part could not be made.
    bool Plant(std::wstring& error);
    // Removes whatever is left of the planted things and the bystanders.
    void CleanUp();

    // Things the entry names that are already in their removed state (empty
    // after a successful Plant).
    std::vector<std::wstring> NotPlanted() const;
    // What is left of the things the entry names (empty when nothing).
    std::vector<std::wstring> Leftovers() const;
    // Bystanders and kept files that are missing or changed (empty when none).
    std::vector<std::wstring> Damage() const;
    // Every inspected fact, one per line: equal texts mean equal end states.
    std::wstring Snapshot() const;

    // Planted paths the tests look at.
    std::wstring m_strDriverDir;  // spooler driver folder, with backslash
    std::wstring m_strInfDir;     // Windows' INF folder, with backslash
    std::wstring m_strSourceDir;  // the planted "SourcePath", with backslash
    std::wstring m_strProgramsDir, m_strCommonProgramsDir, m_strDesktopDir, m_strCommonDesktopDir;

private:
    bool m_bPlanted = false;
};
