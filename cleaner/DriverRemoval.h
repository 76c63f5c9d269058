// The removal of one printer driver, step by step, as the catalog entry
// names it. No step's result stops the removal: each does what it can, and
// failures only reach the debug output. The steps branch on the OS
// families (core/OsKind.h).
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "PrinterCatalog.h"

// The uninstallers run (hidden, not waited for) before the printers go.
extern const wchar_t* const kUninstallerCommands[5];
// A dependent file whose path contains one of these (case ignored) stays.
extern const wchar_t* const kProtectedFileNames[9];

// Step 0: the driver's dependent files into m_strDependentFiles, before the
// spooler forgets them with the driver.
void CollectDependentFiles(const CCatalogEntry& entry, CPrinterCatalog& catalog);
// Step 1: the uninstallers, a pause, then every local printer of the driver.
void KTCRemovePrinter(const CCatalogEntry& entry);
// Step 2: the spooler restart (2000, XP and later), then the driver.
void RemoveDriver(const CCatalogEntry& entry);
// Step 3: the port and language monitors.
void RemoveMonitors(const CCatalogEntry& entry);
// Step 4: the print processor.
void MyDeletePrintProcessor(const CCatalogEntry& entry);
// Step 5: the files that begin with the prefix, then the dependent files.
void KTCRemoveDriverFiles(const CCatalogEntry& entry, const CPrinterCatalog& catalog);
// Step 6: the INF files and their precompiled copies.
void RemoveInfFiles(const CCatalogEntry& entry, CPrinterCatalog& catalog);
// The file's value under "InstalledFiles".
void UnRegisterFile(const std::wstring& path);

// Step 7: device entries of the printer on USB and on the parallel port.
void RemoveDeviceKeys(const CCatalogEntry& entry);
void DeleteUsbEnumKey(const std::wstring& id);
void DeleteOtherDevice(const std::wstring& id);
void DeletePrinterEnumKeys(int portType, const std::wstring& pnpId, const std::wstring& chksumId);
// Marks every device instance below the key: ConfigFlags 0 becomes 1024.
void MarkDevicesForReinstall(const std::wstring& keyPath, const wchar_t* failureLabel);
enum EnumKeySecurityMode {
    ENUM_KEY_OPEN_UP = 0,  // the Administrators group gets full access
    ENUM_KEY_RESTORE = 1,  // Everyone reads, the system account has full access
};
void SetEnumKeySecurity(int mode, const std::wstring& keyPath);
void DeleteUsbClassKey(int portType, const std::wstring& usbClass);

// Step 8: the driver's entry in the list of installed programs.
void DeleteUninstallKey(const CCatalogEntry& entry);
// Step 9: the start-up values.
void KTCRemoveRegRunKey(const CCatalogEntry& entry);
// Step 10: program-menu folders and desktop shortcuts.
void KTCRemoveFolder(const CCatalogEntry& entry);

enum ShellFolderKind {
    SHELL_PROGRAMS = 0,
    SHELL_DESKTOP = 1,
    SHELL_START_MENU = 2,
    SHELL_STARTUP = 3,
    SHELL_COMMON_PROGRAMS = 4,
    SHELL_COMMON_DESKTOP = 5,
    SHELL_COMMON_START_MENU = 6,
    SHELL_COMMON_STARTUP = 7,
    SHELL_PROGRAM_FILES = 8,
};
// The folder of a kind with a trailing backslash; false when it cannot be read.
bool GetShellFolder(int kind, std::wstring& folder);
// Deletes a file or a whole folder through the shell, without asking.
bool DeleteShellPath(const std::wstring& path);

// Step 11: asks Windows to restart (the shutdown privilege first on NT).
bool RebootSystem();
