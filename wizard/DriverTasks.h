// The wizard's driver work (tasks 2, 4, 5, 6 and 7): finding, downloading,
// removing and installing printer and scan drivers. Everything outside the
// program goes through IDriverPlatform, so that the tasks' decisions can be
// tested against a fake.
#pragma once
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "base/Scoped.h"
#include "printers/PrinterInfo.h"

class CKT204PropertySheet;

// Whether a downloaded program may be started.
enum class DownloadTrust {
    Trusted,  // validly signed by a publisher of the publisher setting
    Refused,  // unsigned, altered, signed by someone else, or unreadable
};

// The answer texts of the newer-driver question.
struct DriverOfferTexts {
    std::wstring languages, versions, methods, driverNos, testPages;
};

class IDriverPlatform {
public:
    virtual ~IDriverPlatform() = default;

    // ---- the web service (each gives a service result code)
    virtual int IsNewDriver(const CPrinterInfo& printer, DriverOfferTexts& offer) = 0;
    virtual int GetNewDriverURL(const std::wstring& driverName, const std::wstring& language,
                                const std::wstring& version, std::wstring& fileName, std::wstring& url) = 0;
    virtual int IsSupportedScan(const std::wstring& driverName, const std::wstring& driverNo, std::wstring& support,
                                std::wstring& link, std::wstring& uninstallKey) = 0;
    virtual int GetUninstallKey(const std::wstring& driverName, const std::wstring& language,
                                const std::wstring& version, std::wstring& uninstallKey,
                                std::wstring& uninstallProgram) = 0;
    // The visible transfer window; SVC_OK when the file is on disk.
    virtual int DownloadFile(const std::wstring& url, const std::wstring& destination) = 0;

    // ---- folders and programs
    // The temporary and the Windows folder, each ending with a backslash.
    virtual std::wstring TempFolder() = 0;
    virtual std::wstring WindowsFolder() = 0;
    // The uninstall command of an uninstall key name (the uninstall key
    // rule, HKEY_LOCAL_MACHINE); empty when the driver is not installed.
    virtual std::wstring UninstallCommand(const std::wstring& keyName) = 0;
    // Runs the command line and waits for it; false when it could not start.
    virtual bool RunAndWait(const std::wstring& commandLine) = 0;
    // Starts the command line without waiting; the start code (above 31:
    // started).
    virtual UINT StartProgram(const std::wstring& commandLine, int show) = 0;
    // The signature check of a downloaded program. A trusted file stays open
    // in `held`, shared for reading only: nobody can change, replace or
    // delete it until the caller has started the program from it and lets
    // the handle go.
    virtual DownloadTrust CheckDownload(const std::wstring& path, base::CScopedFile& held) = 0;

    // ---- printers and the spooler
    // 1 when the installed drivers could be read; found: the exact name is one.
    virtual int IsDriverInstalled(const std::wstring& driverName, int& found) = 0;
    virtual int DeleteDriver(const std::wstring& driverName, int osKind) = 0;
    virtual void DeleteDriverRegistryKeys(const std::wstring& driverName) = 0;
    virtual int SpoolerStop() = 0;
    virtual int SpoolerStart() = 0;
    virtual int IsSpoolerRunning() = 0;
    virtual int MakeDefaultPrinter(const std::wstring& printerName, int osKind) = 0;
    // A DeleteJobsResult.
    virtual int DeleteAllJobs(const std::wstring& printerName, int osKind) = 0;
    virtual bool PrintTestPage(const CPrinterInfo& printer, std::wstring& failTitle, std::wstring& failStatus) = 0;
    // Windows 98 and Me: removes the Other devices left by the connected USB
    // printers; the identifiers removed, " / " between them (empty: none).
    virtual std::wstring RemoveUnknownUsbDevices() = 0;

    // ---- the sheet's window
    // The driver language dialog; the chosen index or -1.
    virtual int ChooseLanguage(const std::wstring& driverName, int mode, const std::vector<std::wstring>& entries) = 0;
    // Hides the sheet (made topmost first) while an outside program runs, or shows it again.
    virtual void ShowSheet(bool show) = 0;
    // Moves the sheet's top-left corner to (its width, its height).
    virtual void MoveSheetAside() = 0;
    virtual void Sleep(DWORD ms) = 0;
};

// The production platform of a sheet.
std::unique_ptr<IDriverPlatform> MakeDriverPlatform(CKT204PropertySheet& sheet);

// Task 2 (driver-update page): a newer or missing driver, found, downloaded
// and installed, the old one removed first.
void RunUpdateDriverTask(CKT204PropertySheet& sheet);
// Task 4 (reinstall page, mode 7): the installation resumed after a restart.
void RunResumeDriverInstallTask(CKT204PropertySheet& sheet);
// Task 5 (reinstall page, mode 8): the scan driver installed after a restart.
void RunResumeScanInstallTask(CKT204PropertySheet& sheet);
// Task 6 (driver-update page with its scan-driver flag): the scan driver alone.
void RunInstallScanDriverTask(CKT204PropertySheet& sheet);
// Task 7 (driver-install page): the manual installation by the page's state.
void RunManualInstallTask(CKT204PropertySheet& sheet);
// The driver-install page's Next: a page id, or -1 to stay (the sheet closes).
LRESULT DriverInstallPageNext(CKT204PropertySheet& sheet);

// The driver-install page's states.
enum ManualInstallState {
    MANUAL_UNPACK = 1,         // start the downloaded archive
    MANUAL_ADD_PRINTER = 2,    // open the Add Printer wizard
    MANUAL_START_FAILED = 3,   // a program could not be started
    MANUAL_PRINTER_ADDED = 4,  // the Add Printer wizard was opened: test print next
    MANUAL_FAILURE_GUIDE = 5,  // Next opens the failure guide
};
