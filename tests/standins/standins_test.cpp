// The driver package stand-ins and the failure guide stand-in, run for real
// in Wine's spooler and registry, as the wizard starts them.
#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>
#include <wininet.h>
#include <winspool.h>

#include <string>
#include <vector>

#include "core/OsKind.h"
#include "printers/PrinterSystem.h"
#include "tests/common/RefService.h"
#include "tests/common/RegTools.h"
#include "tests/common/TestProcess.h"
#include "tests/common/WineSpooler.h"
#include "updater/TrustCheck.h"

namespace {

// Both keys are planted by SetUp and deleted as whole trees by Clean. The first one also holds the
// switches the tests set: SetupCancel, UninstallCancel and UnpackInstalls.
const wchar_t kStandInKey[] = L"Software\\KT204Test\\DriverStandIn";
const wchar_t kTrouvexKey[] = L"Software\\KT204Test\\Trouvex";
// Ends in a backslash so that a driver name can be appended directly.
const wchar_t kUninstallRoot[] = L"software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// What a package installs, as tools/standins/packages.json describes it.
struct PackageFacts {
    // Also the file name of the package without ".exe", and the name of its folder under Program
    // Files.
    const wchar_t* id;
    const wchar_t* driver;    // empty: no printer driver
    const wchar_t* printer;   // empty: no printer
    const wchar_t* dataFile;  // the driver's PPD
    const wchar_t* version;
    const wchar_t* language;
    // Empty when the package writes no entry; Clean then skips the registry step.
    const wchar_t* keyPath;  // the Uninstall entry under HKLM
    // The value's name, not its text; Command reads the text through it.
    const wchar_t* value;    // its command value
    const wchar_t* program;  // extra uninstall program in the Windows folder
};

const PackageFacts kLp1200Kor = {L"LP1200_KOR_210",
                                 L"Varnelo LP-1200 Series",
                                 L"Varnelo LP-1200 Series",
                                 L"VLP12.PPD",
                                 L"2.10",
                                 L"KOR",
                                 L"software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Varnelo LP-1200 Series",
                                 L"UninstallString",
                                 L"VLP12UN.EXE"};
// The odd one out: its entry lies outside the usual Uninstall branch and its value is called
// "Uninstall", so the tests cover both forms.
const PackageFacts kLc3400Eng = {L"LC3400_ENG_305",
                                 L"Varnelo LC-3400MF Series",
                                 L"Varnelo LC-3400MF Series",
                                 L"VLC34.PPD",
                                 L"3.05",
                                 L"ENG",
                                 L"SOFTWARE\\Varnelo\\LC-3400MF",
                                 L"Uninstall",
                                 L""};
// With the driver empty, Clean and the tests skip the spooler steps and deal only with the entry
// and the uninstaller.
const PackageFacts kLc3400Scan = {L"LC3400_Scan_KOR",
                                  L"",
                                  L"",
                                  L"",
                                  L"",
                                  L"",
                                  L"software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Varnelo LC-3400MF Scan",
                                  L"UninstallString",
                                  L""};
const PackageFacts kLp3500 = {L"LP3500N_KOR_140",
                              L"Varnelo LP-3500N",
                              L"Varnelo LP-3500N",
                              L"VLP35.PPD",
                              L"1.40",
                              L"KOR",
                              L"software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Varnelo LP-3500N",
                              L"UninstallString",
                              L"VLP35UN.EXE"};
const PackageFacts kIj560 = {
    L"IJ560_KOR_105", L"Varnelo IJ-560", L"Varnelo IJ-560", L"VIJ56.PPD", L"1.05", L"KOR", L"", L"", L""};
// Clean walks this list, so a package that a test installs must be in it or its traces reach the
// next test.
const PackageFacts* const kAllPackages[] = {&kLp1200Kor, &kLc3400Eng, &kLc3400Scan, &kLp3500, &kIj560};

// The first call only measures. As the length is passed explicitly, no terminator is counted and n
// is exactly the UTF-8 size. Empty text gives n = 0 and an empty result.
std::string Narrow(const std::wstring& text) {
    int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// Gives "" for a file that can't be opened as well as for an empty one, so a caller that needs the
// content must check for that.
std::string ReadBytes(const std::wstring& path) {
    // Sharing for writing lets the run log be read while another program still has it open.
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "";
    std::string data;
    char buffer[65536];
    // At the end of the file ReadFile succeeds with 0 bytes, so the loop needs both conditions to
    // stop.
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof(buffer), &read, nullptr) && read > 0) data.append(buffer, read);
    CloseHandle(file);
    return data;
}

// True for folders as well as files.
bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::wstring StandInFolder() { return TestFolder() + L"standins\\"; }

std::wstring WindowsFolder() {
    wchar_t buffer[MAX_PATH] = {};
    GetWindowsDirectoryW(buffer, MAX_PATH);
    return buffer;
}

// Must match the path the package installs to: the tests compare it with the registered command,
// and Clean deletes by it.
std::wstring UninstallerPath(const PackageFacts& p) {
    wchar_t buffer[MAX_PATH] = {};
    GetEnvironmentVariableW(L"ProgramFiles", buffer, MAX_PATH);
    return std::wstring(buffer) + L"\\Varnelo Test Drivers\\" + p.id + L"\\Uninstall.exe";
}

std::vector<std::wstring> DriverNames() {
    std::vector<std::wstring> names;
    DWORD needed = 0, count = 0;
    // Called without a buffer, this fails on purpose and only fills in the size needed.
    EnumPrinterDriversW(nullptr, nullptr, 1, nullptr, 0, &needed, &count);
    // The extra byte keeps the buffer from being empty when there are no drivers.
    std::vector<BYTE> buffer(needed + 1);
    if (!EnumPrinterDriversW(nullptr, nullptr, 1, buffer.data(), needed, &needed, &count)) return names;
    auto* drivers = reinterpret_cast<DRIVER_INFO_1W*>(buffer.data());
    // pName points into the buffer, so the name is copied into a string before the buffer goes
    // away.
    for (DWORD i = 0; i < count; ++i) names.push_back(drivers[i].pName);
    return names;
}

bool DriverListed(const std::wstring& name) {
    for (const auto& n : DriverNames())
        if (n == name) return true;
    return false;
}

// Printer name -> driver name of every local printer.
std::vector<std::pair<std::wstring, std::wstring>> Printers() {
    std::vector<std::pair<std::wstring, std::wstring>> list;
    DWORD needed = 0, count = 0;
    // Level 2 is asked for because level 1 doesn't carry the driver name. Sizing and copying work
    // as in DriverNames.
    EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count);
    std::vector<BYTE> buffer(needed + 1);
    if (!EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.data(), needed, &needed, &count)) return list;
    auto* printers = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
    for (DWORD i = 0; i < count; ++i) list.emplace_back(printers[i].pPrinterName, printers[i].pDriverName);
    return list;
}

int PrintersOfDriver(const std::wstring& driver) {
    int n = 0;
    for (const auto& [printer, drv] : Printers())
        if (drv == driver) ++n;
    return n;
}

void DeletePrinterNamed(const std::wstring& name) {
    HANDLE printer = nullptr;
    // The default access is only enough for printing; deleting a printer needs administrative
    // rights on the handle.
    PRINTER_DEFAULTSW access = {nullptr, nullptr, PRINTER_ALL_ACCESS};
    // A printer that can't be opened, for instance because it is already gone, is passed over
    // silently.
    if (OpenPrinterW(const_cast<wchar_t*>(name.c_str()), &printer, &access)) {
        DeletePrinter(printer);
        // DeletePrinter doesn't release the handle, so it still has to be closed.
        ClosePrinter(printer);
    }
}

struct RunResult {
    bool started = false;
    bool ended = false;
    // Not 0, so a program that never started can't look like a success. Tests that only compare
    // the exit code with 0 rely on this.
    DWORD exitCode = 0xFFFFFFFF;
};

// Starts a command line as the wizard does (CreateProcess) and waits for the
// program to end.
RunResult RunAndWait(const std::wstring& commandLine) {
    RunResult run;
    // CreateProcessW may write into its command line, so it gets a writable copy with its own
    // terminator.
    std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
    line.push_back(L'\0');
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    // With no application name, the program is taken from the first part of the command line.
    // Callers therefore quote the path, which may contain spaces.
    run.started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi) != FALSE;
    if (!run.started) return run;
    // Waits at most 120000 ms, or 2 minutes. After a timeout ended stays false and the exit code
    // reads as STILL_ACTIVE (259), which isn't 0 either.
    run.ended = WaitForSingleObject(pi.hProcess, 120000) == WAIT_OBJECT_0;
    GetExitCodeProcess(pi.hProcess, &run.exitCode);
    // CreateProcessW hands over both handles, and the caller must close both.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return run;
}

class StandIns : public testing::Test {
protected:
    void SetUp() override {
        // Removes what an interrupted earlier run may have left. It has to come before the RunLog
        // values are set, as it deletes both keys.
        Clean();
        // The result ends in a backslash: file names are appended to it directly, and TearDown
        // cuts that last character off.
        m_scratch = TempFolder(L"sti");
        m_log = m_scratch + L"runs.log";
        ASSERT_TRUE(regtools::SetString(HKEY_CURRENT_USER, kStandInKey, L"RunLog", m_log));
        ASSERT_TRUE(regtools::SetString(HKEY_CURRENT_USER, kTrouvexKey, L"RunLog", m_log));
    }
    void TearDown() override {
        Clean();
        // SHFileOperationW wants a list of paths: one null ends the path, a second ends the list.
        // The trailing backslash is dropped first.
        std::vector<wchar_t> from(m_scratch.begin(), m_scratch.end() - 1);
        from.insert(from.end(), {L'\0', L'\0'});
        SHFILEOPSTRUCTW op = {};
        op.wFunc = FO_DELETE;
        op.pFrom = from.data();
        op.fFlags = FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT;
        SHFileOperationW(&op);
    }

    // Everything a package may have left: printers, drivers, files, entries.
    static void Clean() {
        // This drops RunLog and every switch with it. A test that calls Clean between packages
        // must set RunLog again, and can rely on no cancel switch carrying over.
        regtools::DeleteTree(HKEY_CURRENT_USER, kStandInKey);
        regtools::DeleteTree(HKEY_CURRENT_USER, kTrouvexKey);
        for (const PackageFacts* p : kAllPackages) {
            if (*p->driver) {
                // The printers go first, because the spooler refuses to delete a driver that a
                // printer still uses. Printers() is a snapshot, so deleting inside the loop
                // doesn't disturb it.
                for (const auto& [printer, driver] : Printers())
                    if (driver == p->driver) DeletePrinterNamed(printer);
                DeletePrinterDriverW(nullptr, nullptr, const_cast<wchar_t*>(p->driver));
            }
            if (*p->keyPath) regtools::DeleteTree(HKEY_LOCAL_MACHINE, p->keyPath);
            DeleteFileW(UninstallerPath(*p).c_str());
            // Cuts the path at its last backslash, so "...\LP1200_KOR_210\Uninstall.exe" becomes
            // "...\LP1200_KOR_210". RemoveDirectoryW only takes an empty folder, hence the file is
            // deleted first.
            RemoveDirectoryW(UninstallerPath(*p).substr(0, UninstallerPath(*p).find_last_of(L'\\')).c_str());
            // Without the check for an empty name, the path would be that of the Windows folder
            // itself.
            if (*p->program) DeleteFileW((WindowsFolder() + L"\\" + p->program).c_str());
        }
    }

    // The package as the wizard has it: downloaded into a folder of its own.
    std::wstring Download(const std::wstring& file) {
        // The copy keeps the package's file name, because the first field of the log record is
        // compared with it.
        std::wstring path = m_scratch + file;
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function
        // returning a string doesn't allow.
        EXPECT_TRUE(CopyFileW((StandInFolder() + file).c_str(), path.c_str(), FALSE)) << Narrow(file);
        return path;
    }
    RunResult Setup(const PackageFacts& p) {
        return RunAndWait(L"\"" + Download(std::wstring(p.id) + L".exe") + L"\"");
    }

    // The tests take the text "(missing)" as the sign that there is no such value.
    std::wstring Command(const PackageFacts& p) { return regtools::GetString(HKEY_LOCAL_MACHINE, p.keyPath, p.value); }

    std::vector<std::string> LogLines() {
        std::vector<std::string> lines;
        std::string text = ReadBytes(m_log);
        for (size_t at = 0; at < text.size();) {
            size_t end = text.find("\r\n", at);
            // Text after the last line break is left out, so a half-written record isn't returned:
            // "a\r\nb" gives only "a".
            if (end == std::string::npos) break;
            lines.push_back(text.substr(at, end - at));
            at = end + 2;
        }
        return lines;
    }
    // The last record: "<file>\t<role>\t<outcome>" (the command line cut off).
    std::string LastRecord() {
        auto lines = LogLines();
        // Gives a readable mismatch in the failing test instead of calling back() on an empty
        // vector.
        if (lines.empty()) return "(no record)";
        std::string line = lines.back();
        // The nested calls find the first, second and third tab, from the inside out.
        // "x.exe\tsetup\tinstalled\tx" becomes "x.exe\tsetup\tinstalled"; with no third tab the
        // whole line is kept.
        size_t third = line.find('\t', line.find('\t', line.find('\t') + 1) + 1);
        return line.substr(0, third);
    }

    std::wstring m_scratch;
    std::wstring m_log;
};

}  // namespace

TEST_F(StandIns, SetupAddsTheDriverItsPrinterAndItsUninstallEntry) {
    for (const PackageFacts* p : {&kLp1200Kor, &kLc3400Eng, &kLp3500}) {
        SCOPED_TRACE(Narrow(p->id));
        std::wstring file = std::wstring(p->id) + L".exe";
        std::wstring path = Download(file);
        std::wstring commandLine = L"\"" + path + L"\"";
        // Run directly rather than through Setup, because the whole record, command line included,
        // is compared below.
        RunResult run = RunAndWait(commandLine);
        ASSERT_TRUE(run.ended) << "started " << run.started << ", ended within 2 minutes";
        EXPECT_EQ(0u, run.exitCode);
        EXPECT_EQ(Narrow(file + L"\tsetup\tinstalled\t" + commandLine), LogLines().back());

        // What the wizard checks after a setup program: the driver is installed.
        EXPECT_TRUE(DriverListed(p->driver));
        CPrinterSystem ps;
        int found = 0;
        EXPECT_EQ(1, ps.IsDriverInstalled(p->driver, found, 1));
        EXPECT_EQ(1, found);
        // A printer of that name uses it, and its version file tells version and language.
        PrinterList list;
        ASSERT_EQ(1, ps.GetPrinterList(list, OS_WINXP));
        // Points into the list, so every check on it must come before FreePrinterList. Other local
        // printers may be in the list too, hence the search by name.
        const CPrinterInfo* record = nullptr;
        for (const CPrinterInfo* r : list)
            if (r->m_strPrinterName == p->printer) record = r;
        ASSERT_NE(nullptr, record);
        EXPECT_EQ(p->driver, record->m_strDriverName);
        EXPECT_EQ(L"LPT1:", record->m_strPortName);
        EXPECT_EQ(p->version, record->m_strVersion);
        EXPECT_EQ(p->language, record->m_strLanguage);
        CPrinterSystem::FreePrinterList(list);

        // The Uninstall entry names the uninstaller, which is where it says.
        EXPECT_EQ(L"\"" + UninstallerPath(*p) + L"\" /uninstall", Command(*p));
        EXPECT_TRUE(Exists(UninstallerPath(*p)));
        if (*p->program) {
            EXPECT_TRUE(Exists(WindowsFolder() + L"\\" + p->program));
        }
        // Each package starts from a clean machine. Clean has also deleted the RunLog value, so it
        // is set again.
        Clean();
        ASSERT_TRUE(regtools::SetString(HKEY_CURRENT_USER, kStandInKey, L"RunLog", m_log));
    }
}

TEST_F(StandIns, ScanSetupWritesOnlyItsUninstallEntry) {
    // The comparison after the setup covers names and order, so a driver added, removed or
    // replaced would show.
    std::vector<std::wstring> before = DriverNames();
    RunResult run = Setup(kLc3400Scan);
    ASSERT_TRUE(run.ended) << "started " << run.started << ", ended within 2 minutes";
    EXPECT_EQ(0u, run.exitCode);
    EXPECT_EQ("LC3400_Scan_KOR.exe\tsetup\tinstalled", LastRecord());
    EXPECT_EQ(L"\"" + UninstallerPath(kLc3400Scan) + L"\" /uninstall", Command(kLc3400Scan));
    EXPECT_EQ(before, DriverNames());
}

TEST_F(StandIns, UninstallerRemovesPrintersDriverFilesAndEntry) {
    std::wstring driverFolder = DriverDirectory();
    for (const PackageFacts* p : {&kLp1200Kor, &kLc3400Eng, &kLc3400Scan}) {
        SCOPED_TRACE(Narrow(p->id));
        ASSERT_EQ(0u, Setup(*p).exitCode);
        std::wstring command = Command(*p);
        ASSERT_NE(L"(missing)", command);
        if (*p->driver) {
            // A second printer of the driver, made by the user.
            ASSERT_TRUE(AddTestPrinter((std::wstring(p->printer) + L" (copy 2)").c_str(), L"FILE:", p->driver));
            // One printer from the setup and one added above. The uninstaller has to remove both,
            // not just its own, before the driver can go.
            ASSERT_EQ(2, PrintersOfDriver(p->driver));
            ASSERT_TRUE(Exists(driverFolder + L"\\" + p->dataFile));
        }

        // Runs the command exactly as it stands in the registry, quotes and "/uninstall" included.
        RunResult run = RunAndWait(command);
        ASSERT_TRUE(run.ended) << "started " << run.started << ", ended within 2 minutes";
        EXPECT_EQ(0u, run.exitCode);
        EXPECT_EQ("Uninstall.exe\tuninstall\tremoved", LastRecord());
        EXPECT_EQ(L"(missing)", Command(*p)) << "the Uninstall entry is gone";
        if (*p->driver) {
            EXPECT_FALSE(DriverListed(p->driver));
            EXPECT_EQ(0, PrintersOfDriver(p->driver));
            std::wstring data = p->dataFile;
            // The version file shares the data file's base name: "VLP12.PPD" gives "VLP12.VER".
            std::wstring ver = data.substr(0, data.find_last_of(L'.')) + L".VER";
            // The spooler keeps the active files of version 3 drivers in the subfolder "3", so
            // both places are checked.
            for (const std::wstring& file :
                 {driverFolder + L"\\" + data, driverFolder + L"\\3\\" + data, driverFolder + L"\\3\\" + ver})
                EXPECT_FALSE(Exists(file)) << Narrow(file);
        }
        Clean();
        ASSERT_TRUE(regtools::SetString(HKEY_CURRENT_USER, kStandInKey, L"RunLog", m_log));
    }
}

TEST_F(StandIns, CancelledUninstallLeavesEverything) {
    // One package with a driver and one without, so both kinds of uninstall are cancelled.
    for (const PackageFacts* p : {&kLp1200Kor, &kLc3400Scan}) {
        SCOPED_TRACE(Narrow(p->id));
        ASSERT_EQ(0u, Setup(*p).exitCode);
        // Set anew in each round, since Clean at the end of the round deletes it.
        ASSERT_TRUE(regtools::SetNumber(HKEY_CURRENT_USER, kStandInKey, L"UninstallCancel", 1));
        std::wstring command = Command(*p);
        RunResult run = RunAndWait(command);
        ASSERT_TRUE(run.ended) << "started " << run.started << ", ended within 2 minutes";
        EXPECT_EQ(2u, run.exitCode);
        EXPECT_EQ("Uninstall.exe\tuninstall\tcancelled", LastRecord());
        EXPECT_EQ(command, Command(*p)) << "the wizard sees the entry and knows the user cancelled";
        if (*p->driver) {
            EXPECT_TRUE(DriverListed(p->driver));
            EXPECT_EQ(1, PrintersOfDriver(p->driver));
        }
        Clean();
        ASSERT_TRUE(regtools::SetString(HKEY_CURRENT_USER, kStandInKey, L"RunLog", m_log));
    }
}

TEST_F(StandIns, CancelledSetupInstallsNothing) {
    ASSERT_TRUE(regtools::SetNumber(HKEY_CURRENT_USER, kStandInKey, L"SetupCancel", 1));
    RunResult run = Setup(kLp1200Kor);
    ASSERT_TRUE(run.ended) << "started " << run.started << ", ended within 2 minutes";
    EXPECT_EQ(2u, run.exitCode);
    EXPECT_EQ("LP1200_KOR_210.exe\tsetup\tcancelled", LastRecord());
    EXPECT_FALSE(DriverListed(kLp1200Kor.driver));
    EXPECT_EQ(L"(missing)", Command(kLp1200Kor));
}

TEST_F(StandIns, ExtraUninstallProgramAndArchiveOnlyRecordTheirRuns) {
    ASSERT_EQ(0u, Setup(kLp1200Kor).exitCode);
    std::wstring program = WindowsFolder() + L"\\VLP12UN.EXE";
    // The program is started on its own, without the registered uninstaller, so the driver and the
    // entry must both survive it.
    RunResult run = RunAndWait(L"\"" + program + L"\"");
    ASSERT_TRUE(run.ended) << "started " << run.started << ", ended within 2 minutes";
    EXPECT_EQ(0u, run.exitCode);
    EXPECT_EQ("VLP12UN.EXE\tprogram\tran", LastRecord());
    EXPECT_TRUE(DriverListed(kLp1200Kor.driver));
    EXPECT_NE(L"(missing)", Command(kLp1200Kor));

    // Taken while the LP-1200 driver is still installed; an equal list afterwards shows that the
    // archive added no driver.
    std::vector<std::wstring> before = DriverNames();
    run = RunAndWait(L"\"" + Download(L"IJ560_KOR_105.exe") + L"\"");
    ASSERT_TRUE(run.ended) << "started " << run.started << ", ended within 2 minutes";
    EXPECT_EQ(0u, run.exitCode);
    EXPECT_EQ("IJ560_KOR_105.exe\tsetup\tunpacked", LastRecord());
    EXPECT_EQ(before, DriverNames());
    // There is no Clean between the runs, so the log has gathered one record for each of the
    // three.
    EXPECT_EQ(3u, LogLines().size()) << "the setup, the program and the archive";
}

TEST_F(StandIns, ArchiveInstallsItsDriverOnlyWhenTheTestSaysSo) {
    // Without this switch the same archive only records "unpacked", as the test above expects.
    ASSERT_TRUE(regtools::SetNumber(HKEY_CURRENT_USER, kStandInKey, L"UnpackInstalls", 1));
    RunResult run = Setup(kIj560);
    ASSERT_TRUE(run.ended) << "started " << run.started << ", ended within 2 minutes";
    EXPECT_EQ(0u, run.exitCode);
    EXPECT_EQ("IJ560_KOR_105.exe\tsetup\tunpacked and installed", LastRecord());
    CPrinterSystem ps;
    int found = 0;
    EXPECT_EQ(1, ps.IsDriverInstalled(kIj560.driver, found, 1));
    EXPECT_EQ(1, found);
    std::wstring version, language;
    EXPECT_EQ(1, ps.GetDriverVersionAndLanguage(kIj560.printer, L"", OS_WINXP, version, language));
    EXPECT_EQ(L"1.05", version);
    EXPECT_EQ(L"KOR", language);
    // The path is built from the driver name because this package's keyPath is empty and Command
    // has nothing to look up.
    EXPECT_EQ(L"(missing)",
              regtools::GetString(HKEY_LOCAL_MACHINE, (std::wstring(kUninstallRoot) + kIj560.driver).c_str(),
                                  L"UninstallString"))
        << "a driver installed by hand has no Uninstall entry";
}

TEST_F(StandIns, FailureGuideRecordsItsCommandLine) {
    std::wstring path = Download(L"Trouvex.exe");
    // Opened as the wizard opens it: the shell's open verb, no error interface.
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof(info);
    info.lpVerb = L"open";
    info.lpFile = path.c_str();
    info.lpParameters = L"-Trouvex=3&Lng=KOR";
    info.nShow = SW_SHOWNORMAL;
    // Keeps a failed start from showing a message box that would hold up the test; the failure
    // comes back as FALSE instead.
    info.fMask = SEE_MASK_FLAG_NO_UI;
    ASSERT_TRUE(ShellExecuteExW(&info)) << GetLastError();
    // The record is written in one piece: wait for it.
    std::vector<std::string> lines;
    // No process handle is requested, so the log is polled every 50 ms. The unsigned subtraction
    // stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 gives 0x20.
    for (DWORD start = GetTickCount(); lines.empty() && GetTickCount() - start < 120000; Sleep(50)) lines = LogLines();
    ASSERT_EQ(1u, lines.size()) << "the failure guide recorded its run within 2 minutes";
    const std::string& line = lines[0];
    EXPECT_EQ(0u, line.find("Trouvex.exe\t")) << line;
    // Only the end of the line is compared, which leaves open how the shell writes the program's
    // path in front of the parameters.
    const std::string tail = " -Trouvex=3&Lng=KOR";
    // Keeps the subtraction in the next check from going below zero on a short record.
    ASSERT_GT(line.size(), tail.size());
    EXPECT_EQ(tail, line.substr(line.size() - tail.size())) << line;
}

TEST(StandInSignatures, SignedPackagesPassTheCheckTheUnsignedAndStrangerCopiesDoNot) {
    std::string publisher = ReadBytes(StandInFolder() + L"publisher.txt");
    std::string stranger = ReadBytes(StandInFolder() + L"stranger.txt");
    // An exact size also catches a missing file, which reads as "", and a stray line break at the
    // end.
    ASSERT_EQ(40u, publisher.size());
    ASSERT_EQ(40u, stranger.size());
    // If the two were equal, the stranger's copy would prove nothing about the publisher check.
    ASSERT_NE(publisher, stranger);
    // The publisher as the setting "UpdatePublisher" would name it.
    CAuthenticodeCheck check(upd::ParsePublishers(std::wstring(publisher.begin(), publisher.end())));
    // The signer is expected even where the verdict is WrongPublisher: the check must report who
    // signed the file. Only the unsigned copy has none.
    struct {
        const wchar_t* file;
        TrustVerdict verdict;
        std::string signer;
    } cases[] = {
        {L"LP1200_KOR_210.exe", TrustVerdict::Trusted, publisher},
        {L"LP1200_ENG_210.exe", TrustVerdict::Trusted, publisher},
        {L"LC3400_KOR_305.exe", TrustVerdict::Trusted, publisher},
        {L"LC3400_ENG_305.exe", TrustVerdict::Trusted, publisher},
        {L"LC3400_Scan_KOR.exe", TrustVerdict::Trusted, publisher},
        {L"IJ560_KOR_105.exe", TrustVerdict::Trusted, publisher},
        {L"LP3500N_KOR_140.exe", TrustVerdict::Trusted, publisher},
        {L"LP1200_KOR_210_unsigned.exe", TrustVerdict::Unsigned, ""},
        {L"LP1200_KOR_210_stranger.exe", TrustVerdict::WrongPublisher, stranger},
    };
    for (const auto& c : cases) {
        std::wstring path = StandInFolder() + c.file;
        // Opened without write sharing and held until Check returns, so nobody can open the file
        // for writing in the meantime.
        HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, file) << Narrow(path);
        TrustResult result = check.Check(path, file);
        CloseHandle(file);
        // Comparing the texts makes a failure print the verdicts in words.
        EXPECT_EQ(TrustVerdictText(c.verdict), std::wstring(TrustVerdictText(result.verdict)))
            << Narrow(c.file) << " status " << std::hex << result.status;
        EXPECT_EQ(c.signer, Narrow(result.signer)) << Narrow(c.file);
    }
}

TEST(StandInService, TheReferenceServiceDeliversTheBuiltPackages) {
    // An unavailable service fails the test rather than skipping it.
    ASSERT_TRUE(refsvc::Available()) << "the reference web service runs";
    refsvc::Reset();
    std::wstring base = refsvc::MainUrl();
    // Swaps the last part of the address: "x/Server/" becomes "x/files/". This relies on MainUrl
    // ending in "Server/".
    base = base.substr(0, base.size() - std::wstring(L"Server/").size()) + L"files/";
    HINTERNET session = InternetOpenW(L"KT204 test", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    ASSERT_NE(nullptr, session);
    for (const wchar_t* name : {L"LP1200_KOR_210.exe", L"LC3400_Scan_KOR.exe", L"IJ560_KOR_105.exe"}) {
        // The flags bypass the WinINet cache, so the bytes come from the service and not from an
        // earlier run.
        HINTERNET url = InternetOpenUrlW(session, (base + name).c_str(), nullptr, 0,
                                         INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE, 0);
        ASSERT_NE(nullptr, url) << Narrow(name) << " " << GetLastError();
        std::string body;
        char buffer[65536];
        // As with ReadFile, success with 0 bytes marks the end of the download.
        DWORD read = 0;
        while (InternetReadFile(url, buffer, sizeof(buffer), &read) && read > 0) body.append(buffer, read);
        InternetCloseHandle(url);
        std::string built = ReadBytes(StandInFolder() + name);
        // Otherwise a missing built file and an empty download would compare as equal.
        ASSERT_FALSE(built.empty());
        // EXPECT_TRUE keeps a mismatch from dumping two whole programs into the test output; the
        // sizes are printed instead.
        EXPECT_TRUE(body == built) << Narrow(name) << ": " << body.size() << " bytes, built " << built.size();
    }
    InternetCloseHandle(session);
}
