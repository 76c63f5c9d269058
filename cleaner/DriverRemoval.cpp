// Steps 0 to 6: printers, driver, monitors, print processor, driver files
// and INF files.
#include "DriverRemoval.h"

#include <winspool.h>

#include "CleanerDebug.h"
#include "CleanerLogic.h"
#include "CleanerSystem.h"
#include "RemovalSupport.h"
#include "base/Scoped.h"
#include "core/OsKind.h"
#include "printers/PortIdentLogic.h"
#include "printers/PrinterPlatform.h"
#include "printers/PrinterSystem.h"
#include "printers/SpoolerApi.h"

const wchar_t* const kUninstallerCommands[5] = {L"Dorvane.exe -u", L"tilqa32.exe -u", L"perquo32.exe -u",
                                                L"wenbat32.exe -u", L"gosmir32.exe -u"};

const wchar_t* const kProtectedFileNames[9] = {L"USBMON", L"USBPRINT", L"LEX",     L"QDUSB", L"UNIDRV",
                                               L"UNIRES", L"STDNAMES", L"PSCRIPT", L"PS5UI"};

namespace {

const wchar_t kMonitorsKey[] = L"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors";
const wchar_t kInstalledFilesKey[] = L"SYSTEM\\CurrentControlSet\\Control\\InstalledFiles";

// Asks Platform() on each call, so a spooler put in place by SetPrinterPlatform takes effect at
// once.
ISpooler& Spooler() { return *Platform().pSpooler; }

// The environment whose print processors the registry lists: "Windows 4.0"
// on the 9x family; on the NT family the spooler's own environment of this
// build ("Windows NT x86" for the 32-bit programs).
std::wstring PrintProcessorsKey() {
    // On the 9x family the result ends in "Environments\Windows 4.0\Print Processors".
    const wchar_t* environment = Is9xFamily(CurrentOsFamily()) ? L"Windows 4.0" : CurrentPrinterEnvironment();
    return std::wstring(L"SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\") + environment +
           L"\\Print Processors";
}

// Deletes every file of the folder whose name begins with the prefix (a
// file-name value: no wildcard of any Windows).
void DeletePrefixFiles(const std::wstring& folder, const std::wstring& prefix) {
    std::wstring pattern = PrefixFilePattern(folder, prefix);
    // An empty pattern means there is nothing to search for, and it stops the step before any file
    // is touched.
    if (pattern.empty()) return;
    WIN32_FIND_DATAW found;
    base::CScopedFind search(FindFirstFileW(pattern.c_str(), &found));
    if (!search) return;
    do {
        // In a do-while loop continue goes to the condition, so the search still moves on to the
        // next file.
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        // The folder must end in a backslash, since the found name is appended as it is.
        std::wstring path = folder + found.cFileName;
        if (!DeleteNormalFile(path)) CleanerErrorTrace(L"DeleteFile is failed");
        CleanerDebug(L"DeleteFile: DriverFiles(%s)\n", path.c_str());
    } while (FindNextFileW(search.Get(), &found));
}

// The name is looked for anywhere in the path, folders included: "LEX" also keeps a file called
// FLEXA.DLL. The search gets copies, so neither the caller's path nor the table can change.
bool IsProtectedFile(const std::wstring& path) {
    for (const wchar_t* name : kProtectedFileNames) {
        std::wstring haystack = path, needle = name;
        if (FindNoCase(haystack, needle, kFindNoCaseLimit)) return true;
    }
    return false;
}

}  // namespace

void CollectDependentFiles(const CCatalogEntry& entry, CPrinterCatalog& catalog) {
    // Cleared before the read, so a failed one leaves an empty list and not the files of an
    // earlier driver.
    catalog.m_strDependentFiles.clear();
    std::vector<BYTE> buffer;
    DWORD count = 0;
    if (!ReadDrivers3(buffer, count)) {
        CleanerDebug(L"RemoveDriverFilesFromDriverInfo-EnumPrinterDrivers");
        return;
    }
    // The strings of the DRIVER_INFO_3W records lie in the same buffer, which must therefore
    // outlive the loop.
    auto* drivers = reinterpret_cast<DRIVER_INFO_3W*>(buffer.data());
    for (DWORD i = 0; i < count; ++i) {
        if (!drivers[i].pName || lstrcmpiW(drivers[i].pName, entry.m_strDriverName.c_str()) != 0) continue;
        // The list is a run of zero-terminated strings closed by an empty one, and the walk ends
        // at the first name of three characters or fewer. A.DLL and B.DLL become " A.DLL  B.DLL ";
        // KTCRemoveDriverFiles splits this at the spaces again.
        for (const wchar_t* name = drivers[i].pDependentFiles; name && wcslen(name) > 3; name += wcslen(name) + 1)
            catalog.m_strDependentFiles += std::wstring(L" ") + name + L" ";
    }
}

void KTCRemovePrinter(const CCatalogEntry& entry) {
    // The commands carry no folder, so Windows looks for each program along its search path. One
    // that is not found simply fails to start, and the result is ignored.
    for (const wchar_t* command : kUninstallerCommands) CleanerSystem().RunHidden(command);
    // RunHidden does not wait, so this pause gives the uninstallers a second to work before the
    // printers are listed.
    CleanerSleep(1000);
    std::vector<BYTE> buffer;
    DWORD count = 0;
    if (!ReadPrinters2(buffer, count)) {
        CleanerErrorTrace(L"KTCRemovePrinter >> EnumPrinters");
        return;
    }
    // The names are collected first and the printers deleted afterwards, so the deletions cannot
    // disturb the walk through the list.
    std::vector<std::wstring> names;
    auto* printers = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
    for (DWORD i = 0; i < count; ++i)
        if (printers[i].pDriverName && printers[i].pPrinterName && entry.m_strDriverName == printers[i].pDriverName)
            names.push_back(printers[i].pPrinterName);
    // The NT family is asked just for the rights that deleting needs; full access could be refused
    // where these are granted.
    const DWORD access = Is9xFamily(CurrentOsFamily()) ? PRINTER_ALL_ACCESS : (DELETE | PRINTER_ACCESS_ADMINISTER);
    for (const std::wstring& name : names) {
        HANDLE printer = nullptr;
        if (!Spooler().Open(name, access, &printer) || !printer) {
            CleanerDebug(L"OpenPrinter is failed!\n");
            continue;
        }
        // Deleting a printer does not close its handle, so Close follows whatever Delete returned.
        Spooler().Delete(printer);
        Spooler().Close(printer);
    }
}

void RemoveDriver(const CCatalogEntry& entry) {
    if (IsWin2000OrLater(CurrentOsFamily())) {
        CPrinterTraceToCleaner forward;
        // If the spooler does not restart, the step ends here and the driver stays installed. The
        // other families go straight to the deletion.
        if (!CPrinterSystem().RestartSpooler()) return;
    }
    if (Spooler().DeleteDriver(entry.m_strDriverName)) return;
    // The last error must be read directly after the failed call. Any error other than an unknown
    // driver leads to one second attempt, whose result is not looked at.
    if (GetLastError() == ERROR_UNKNOWN_PRINTER_DRIVER) return;  // gone already
    Spooler().DeleteDriver(entry.m_strDriverName);
}

// Each monitor is removed twice over: through the spooler, then as a key below Monitors. If that
// key cannot be opened, the spooler part still runs for each name in the list.
void RemoveMonitors(const CCatalogEntry& entry) {
    if (IsNotFound(entry.m_strLanguageMonitor)) return;
    base::CScopedKey monitors;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kMonitorsKey, 0, KEY_ALL_ACCESS, monitors.Receive()) != ERROR_SUCCESS)
        monitors.Release();  // nothing to close, and nothing to delete below
    for (const std::wstring& name : SplitCatalogList(entry.m_strLanguageMonitor, L",")) {
        // The name is used as a subkey for a whole-tree deletion, so a refused one must not get
        // that far; the rest of the list goes on.
        if (!AcceptCatalogValue(IsPlainName(name), L"LANGUAGE_MONITOR", name)) continue;
        Spooler().DeleteMonitor(name);
        if (monitors) DeleteKeyTree(monitors.Get(), name);
    }
}

void MyDeletePrintProcessor(const CCatalogEntry& entry) {
    const std::wstring& processor = entry.m_strPrintProcessor;
    if (IsNotFound(processor)) return;
    if (!AcceptCatalogValue(IsPlainName(processor), L"PRINT_PROCESSOR", processor)) return;
    // The registry key goes only after the spooler has given up the processor; otherwise a
    // processor still in use would lose its entry.
    if (!Spooler().DeletePrintProcessor(processor)) return;
    std::wstring keyPath = PrintProcessorsKey();
    base::CScopedKey key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_ALL_ACCESS, key.Receive()) != ERROR_SUCCESS) {
        CleanerDebug(L"MyDeletePrintProcessor: RegOpenKeyEx is failed!(%s)\n(%s)\n", processor.c_str(),
                     keyPath.c_str());
        return;
    }
    DeleteKeyTree(key.Get(), processor);
}

// Two independent passes: files found by prefix, then the files listed by CollectDependentFiles,
// which must have run before the driver was deleted. A refused prefix skips the first pass alone.
void KTCRemoveDriverFiles(const CCatalogEntry& entry, const CPrinterCatalog& catalog) {
    CleanerDebug(L"prefix files remved!\n");
    const bool is9x = Is9xFamily(CurrentOsFamily());
    const std::wstring& prefix = entry.m_strPrefixName;
    if (AcceptCatalogValue(IsFileNameValue(prefix), L"PREFIX_NAME", prefix)) {
        if (is9x) {
            DeletePrefixFiles(catalog.m_strSystemDir, prefix);
        } else if (!catalog.m_strDriverDir.empty()) {
            // The driver folder must end in a backslash: "...\W32X86\" becomes "...\W32X86\3\". An
            // empty one is skipped above, because the pattern would then start at a relative
            // folder "3\".
            DeletePrefixFiles(catalog.m_strDriverDir + L"3\\", prefix);
            DeletePrefixFiles(catalog.m_strDriverDir + L"2\\", prefix);
        }
        if (!catalog.m_strSourcePath.empty()) DeletePrefixFiles(catalog.m_strSourcePath, prefix);
    }

    CleanerDebug(L"DependentFiles remved!\n");
    for (const std::wstring& name : SplitCatalogList(catalog.m_strDependentFiles, L", ")) {
        // The spooler's list, split at spaces: a piece that is not a whole
        // name (9x) or a whole path (NT) is not deleted.
        bool whole = is9x ? IsPlainName(name) : IsFullPath(name);
        if (!whole) {
            CleanerDebug(L"Refused dependent file \"%s\": not a %s\n", name.c_str(),
                         is9x ? L"file name" : L"full path");
            continue;
        }
        // The 9x list holds bare names, which are completed with the system folder; on NT each
        // piece is already a path. The protection test below sees the completed path.
        std::wstring path = is9x ? catalog.m_strSystemDir + name : name;
        if (IsProtectedFile(path)) {
            CleanerDebug(L"FindString: %s\n", path.c_str());
            continue;
        }
        if (DeleteNormalFile(path)) CleanerDebug(L"DeleteFile is OK: (%s)\n", path.c_str());
    }
    CleanerDebug(L"KTCRemoveDriverFiles: FINISHED\n");
}

// INFs named by the catalog go first, then those that DeleteInfFiles finds by prefix or hardware
// ID, and on the 9x family those in the OTHER folder. Failures do not stop a later pass.
void RemoveInfFiles(const CCatalogEntry& entry, CPrinterCatalog& catalog) {
    const bool is9x = Is9xFamily(CurrentOsFamily());
    const std::vector<std::wstring> ids = UsbIdList(entry.m_strVidPid);
    const bool several = entry.m_strVidPid.find(L',') != std::wstring::npos;
    CInfUtil& inf = catalog.m_infUtil;
    const std::wstring& infDir = catalog.m_strInfDir;

    if (is9x) DeleteNormalFile(infDir + L"win95.inf");
    if (!IsNotFound(entry.m_strInfFile)) {
        for (const std::wstring& name : SplitCatalogList(entry.m_strInfFile, L", ")) {
            if (!AcceptCatalogValue(IsFileNameValue(name), L"INF_FILE", name)) continue;
            std::wstring path = FileInFolder(infDir, name);
            DeleteNormalFile(path);
            CleanerDebug(L"DeleteFile: inffiles(%s)\n", path.c_str());
            // Its precompiled copy goes with it: once the INF is gone, the
            // passes below no longer see it.
            if (path.size() > 4 && lstrcmpiW(path.c_str() + path.size() - 4, L".INF") == 0)
                DeleteNormalFile(path.substr(0, path.size() - 4) + L".PNF");
            // Runs even if the file could not be deleted or was already gone, so no stale entry
            // stays for it.
            UnRegisterFile(path);
        }
    }
    const std::wstring& prefix = entry.m_strPrefixName;
    if (AcceptCatalogValue(IsFileNameValue(prefix), L"PREFIX_NAME", prefix)) {
        // Files whose name contains the prefix go in this first call already; the calls with the
        // USB IDs add the OEM files that list such an ID.
        inf.DeleteInfFiles(prefix, entry.m_strChksumId, infDir);
        for (const std::wstring& id : ids) {
            if (several) CleanerDebug(L"szFile; %s\n", id.c_str());
            inf.DeleteInfFiles(prefix, id, infDir);
        }
    }
    if (is9x) {
        std::wstring other = infDir + L"OTHER\\";
        // "ALL" turns off the test of the file name, so here the hardware ID alone decides, and an
        // empty ID deletes nothing.
        inf.DeleteInfFiles(L"ALL", entry.m_strChksumId, other);
        for (const std::wstring& id : ids) inf.DeleteInfFiles(L"ALL", id, other);
    }
}

// The values are named by the full path of the file, so the path must be spelled as it was
// registered, apart from case. A value that does not exist is no error here.
void UnRegisterFile(const std::wstring& path) {
    base::CScopedKey key;
    LONG rc = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kInstalledFilesKey, 0, KEY_WRITE, key.Receive());
    if (rc != ERROR_SUCCESS) {
        SetLastError(static_cast<DWORD>(rc));
        CleanerErrorTrace(L"UnRegisterFile");
        return;
    }
    RegDeleteValueW(key.Get(), path.c_str());
    key.Reset();
    CleanerDebug(L"UnRegistry File %s", path.c_str());
}
