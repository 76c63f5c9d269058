// The removal steps in this process against Wine's registry, files, spooler
// and device installer; the clock, the service control manager and the
// uninstaller start are fakes, and a few spooler answers are scripted.
#include <gtest/gtest.h>
#include <windows.h>
#include <winspool.h>

#include <algorithm>

#include "CleanerTestSupport.h"
#include "ExpectedTexts.h"
#include "PlantedDriver.h"
#include "cleaner/CleanerDebug.h"
#include "cleaner/DriverRemoval.h"
#include "cleaner/PrinterCatalog.h"
#include "cleaner/RemovalProcedure.h"
#include "core/OsKind.h"
#include "tests/common/RegTools.h"
#include "tests/common/TestProcess.h"
#include "tests/shell/FakePrompt.h"

namespace {

// Both paths are relative to HKEY_LOCAL_MACHINE. The second names the parallel-port device key
// whose instances LPT1.0 to LPT3.0 have their access lists read back in the XP device-key test.
const wchar_t kEnumUsb[] = L"SYSTEM\\CurrentControlSet\\Enum\\USB";
const wchar_t kLptEnum[] = L"SYSTEM\\CurrentControlSet\\Enum\\LPTENUM\\VARNELOLP-1200C4A1";

// Used to build failure messages. Each element gets a newline after it, so an empty list gives an
// empty text.
std::wstring Join(const std::vector<std::wstring>& lines) {
    std::wstring text;
    for (const std::wstring& line : lines) text += line + L"\n";
    return text;
}

// Both kinds of report go into one list, so a comparison checks how status texts and bar positions
// interleave and not just their values. ShowProgress(45) is kept as "bar 45".
class RecordingView : public IRemovalView {
public:
    void ShowStatus(const std::wstring& text) override { events.push_back(L"status " + text); }
    void ShowProgress(int position) override { events.push_back(L"bar " + std::to_wstring(position)); }
    std::vector<std::wstring> events;
};

// An entry that names only the given things ("Not Found" elsewhere).
CCatalogEntry Entry(const wchar_t* driver = L"Varnelo Nothing Driver") {
    CCatalogEntry e;
    e.m_nSupportOs = 0x1111111;
    // Tests that need the planted driver pass its name here. With the default, driver steps look
    // for a name that is nobody's, while the start-up test plants a Run value under exactly this
    // name.
    e.m_strDriverName = driver;
    e.m_strPnpId = L"VARNELONOTHING";
    e.m_strChksumId = L"LPTENUM\\VARNELONOTHING";
    e.m_strPrefixName = L"VNOTHING";
    // The list holds addresses, so the loop writes into e itself. A text field left out of it and
    // not set above keeps whatever CCatalogEntry starts with, not the "Not Found" marker.
    for (std::wstring* field :
         {&e.m_strPrintProcessor, &e.m_strLanguageMonitor, &e.m_strInfFile, &e.m_strVidPid, &e.m_strUninstallKey,
          &e.m_strFolderName, &e.m_strIconName, &e.m_strRunItems, &e.m_strUsbClass})
        *field = CATALOG_NOT_FOUND;
    return e;
}

// The debug capture lives as long as the test, so its counts add up over every loop pass in a
// body. Tests that need the lines of one pass alone open a DebugCapture of their own inside the
// loop.
class RemovalSteps : public testing::Test {
protected:
    // The OS family is state of the whole process. It is saved before being changed, so a test
    // body may switch families freely and leave the restoring to TearDown.
    void SetUp() override {
        m_saved = CurrentOsFamily();
        SetCurrentOsFamily(OSF_WINXP);
    }
    // This also runs when an ASSERT ends a test body early, so the family does not leak into the
    // next test and the temporary folders go either way.
    void TearDown() override {
        SetCurrentOsFamily(m_saved);
        for (const std::wstring& folder : m_folders) DeleteFolderTree(folder);
    }
    // The folder is registered for deletion before its path is handed out. Callers append file
    // names directly to the result, so the path has to end with a backslash.
    std::wstring Folder(const wchar_t* stem) {
        m_folders.push_back(TempFolder(stem));
        return m_folders.back();
    }
    // The planted driver's entry as the catalog file gives it.
    CCatalogEntry PlantedEntry() {
        // The entry takes the full route: the catalog is written to disk and read back by
        // ReadCatalogEntry. Tests built on it therefore also depend on how the reader turns the
        // text into fields.
        std::wstring ini = Folder(L"cat") + L"PRT_INFO.INI";
        // EXPECT is needed here because the ASSERT macros return without a value and do not
        // compile in a function that returns one. After a failure the test goes on with whatever
        // entry was read.
        EXPECT_TRUE(WriteCatalog(ini));
        CPrinterCatalog c;
        c.m_strIniPath = ini;
        CCatalogEntry e;
        int valid = 0;
        FakePrompt prompt;
        EXPECT_TRUE(ReadCatalogEntry(kPlantedEntry, c, e, valid, prompt));
        EXPECT_EQ(1, valid);
        return e;
    }
    // Tests steer the steps through the members of this object, such as spooler.driverListFails,
    // and read recorded calls back from it. The records last for the whole test, so loops clear
    // them before each case.
    ScopedCleanerFakes fakes;
    DebugCapture debug;
    OsFamily m_saved = OSF_NONE;
    std::vector<std::wstring> m_folders;
};

}  // namespace

// ---- the whole procedure ----------------------------------------------------------------------

TEST_F(RemovalSteps, WholeProcedureInOrderLeavesNothingTheEntryNamesAndRunsTwiceAlike) {
    CPlantedDriver planted;
    std::wstring error;
    ASSERT_TRUE(planted.Plant(error)) << testing::PrintToString(error);
    // Everything must be in place before the removal. Otherwise an item that was not planted would
    // later look like one that had been removed.
    ASSERT_TRUE(planted.NotPlanted().empty()) << testing::PrintToString(Join(planted.NotPlanted()));
    CCatalogEntry entry = PlantedEntry();
    CPrinterCatalog catalog;
    InitCatalogPaths(catalog);
    // The cleaner works out its source folder by itself. If it arrived at another folder than the
    // planted one, the steps would search the wrong place and the checks below would say nothing
    // about the planted files.
    ASSERT_EQ(planted.m_strSourceDir, catalog.m_strSourcePath);

    // The dependent files have to be collected before the steps run, because the list comes from
    // the spooler's driver information and the driver is deleted on the way. The result waits in
    // catalog.m_strDependentFiles until the driver files are removed.
    CollectDependentFiles(entry, catalog);
    RecordingView view;
    RunRemovalSteps(entry, catalog, view, INF_STEP_OWN_THREAD);

    EXPECT_TRUE(planted.Leftovers().empty()) << testing::PrintToString(Join(planted.Leftovers()));
    EXPECT_TRUE(planted.Damage().empty()) << testing::PrintToString(Join(planted.Damage()));

    // Statuses before steps 1, 2, 5, 6 and 7; positions after each step; the
    // bar walks 45..79 while the INF step runs.
    std::vector<std::wstring> expected = ExpectedReports(INF_STEP_OWN_THREAD);
    // The whole sequence is compared, so a missing, extra or reordered status or bar position
    // fails the test.
    EXPECT_EQ(expected, view.events);

    // Pauses: after the uninstallers, after steps 1 and 4, 35 bar steps, and
    // one after each Other-devices pass (two USB IDs).
    EXPECT_EQ(ExpectedPlantedPauses(INF_STEP_OWN_THREAD), fakes.clock.Sleeps());
    // The fake records the command lines instead of starting programs. Comparing the complete list
    // fixes the order of the uninstallers and rules out an additional start.
    EXPECT_EQ((std::vector<std::wstring>{L"Dorvane.exe -u", L"tilqa32.exe -u", L"perquo32.exe -u", L"wenbat32.exe -u",
                                         L"gosmir32.exe -u"}),
              fakes.system.started);
    // The driver deletion restarts the spooler on the XP family. One stop and one start show that
    // no other step restarts it as well.
    EXPECT_EQ(1, fakes.services.stops);
    EXPECT_EQ(1, fakes.services.starts);

    // The INF step wrote from a thread of its own.
    std::vector<std::wstring> lines = debug.Lines();
    // Threads runs parallel to Lines: the entry at an index is the thread that wrote the line at
    // the same index.
    std::vector<DWORD> threads = debug.Threads();
    auto inf = std::find_if(lines.begin(), lines.end(), [](const std::wstring& l) {
        return l.find(L"DeleteFile: inffiles(") != std::wstring::npos;
    });
    // This check must be fatal. With no match, inf is the end iterator and the index computed from
    // it would lie past the last thread.
    ASSERT_NE(lines.end(), inf);
    EXPECT_NE(GetCurrentThreadId(), threads[static_cast<size_t>(inf - lines.begin())]);

    // A second removal on the cleaned computer changes nothing.
    std::wstring after = planted.Snapshot();
    CollectDependentFiles(entry, catalog);
    // The spooler no longer knows the driver, so collecting again replaces the earlier list with
    // an empty one.
    EXPECT_EQ(L"", catalog.m_strDependentFiles);
    RecordingView again;
    RunRemovalSteps(entry, catalog, again, INF_STEP_OWN_THREAD);
    // The reports do not depend on how much was found: a run with nothing to remove shows the same
    // statuses and bar positions as the first.
    EXPECT_EQ(expected, again.events);
    EXPECT_EQ(after, planted.Snapshot());
}

// ---- step 0 --------------------------------------------------------------------------------------------------

TEST_F(RemovalSteps, DependentFilesOfTheDriverIgnoringCase) {
    CPlantedDriver planted;
    std::wstring error;
    ASSERT_TRUE(planted.Plant(error)) << testing::PrintToString(error);
    CPrinterCatalog catalog;
    // A leftover value shows that collecting replaces the list. If it appended, "stale" would
    // still be at the front of the expected text.
    catalog.m_strDependentFiles = L"stale";
    // The spelling differs from the planted "Varnelo LP-1200 Series" only in case, and the driver
    // must still be matched.
    CCatalogEntry entry = Entry(L"VARNELO lp-1200 SERIES");
    CollectDependentFiles(entry, catalog);
    const std::wstring d3 = planted.m_strDriverDir + L"3\\";
    // Each path has a space before and after it, so neighbours are two spaces apart: " A  B  C ".
    // The step that deletes driver files takes the list in this form.
    EXPECT_EQ(L" " + d3 + L"VLP12RES.DLL  " + d3 + L"ABCRES.DLL  " + d3 + L"UNIDRV.DLL ", catalog.m_strDependentFiles);

    // The call before left three paths in the list. When the drivers cannot be listed, they must
    // be dropped, or a later step would delete files by an outdated list.
    fakes.spooler.driverListFails = true;
    CollectDependentFiles(entry, catalog);
    EXPECT_EQ(L"", catalog.m_strDependentFiles);
    EXPECT_TRUE(debug.Has(L"KTCleaner : RemoveDriverFilesFromDriverInfo-EnumPrinterDrivers"));
}

// ---- steps 1 and 2 -----------------------------------------------------------------------------------------------

TEST_F(RemovalSteps, PrintersOfTheDriverGoWithTheAccessOfTheFamily) {
    // The access is the mask asked for when a printer is opened. XP asks for deletion and
    // administration alone, while Windows 98 asks for full printer access.
    struct {
        OsFamily family;
        DWORD access;
    } cases[] = {{OSF_WINXP, DELETE | PRINTER_ACCESS_ADMINISTER}, {OSF_WIN98, PRINTER_ALL_ACCESS}};
    for (const auto& c : cases) {
        CPlantedDriver planted;
        std::wstring error;
        ASSERT_TRUE(planted.Plant(error)) << testing::PrintToString(error);
        SetCurrentOsFamily(c.family);
        // Opens recorded for the earlier case or while planting are dropped, so the comparison
        // below sees those of this removal.
        fakes.spooler.openAccess.clear();
        KTCRemovePrinter(Entry(kPlantedDriverName));
        // Two entries mean one open for each of the two printers that use the driver, LP-1200 A
        // and LP-1200 B. Keep Printer must not add a third.
        EXPECT_EQ((std::vector<DWORD>{c.access, c.access}), fakes.spooler.openAccess) << c.family;
        std::wstring snapshot = planted.Snapshot();
        EXPECT_NE(std::wstring::npos, snapshot.find(L"printer LP-1200 A = missing"));
        EXPECT_NE(std::wstring::npos, snapshot.find(L"printer LP-1200 B = missing"));
        EXPECT_NE(std::wstring::npos, snapshot.find(L"printer Keep Printer = printer"));
    }
    fakes.spooler.printerListFails = true;
    KTCRemovePrinter(Entry(kPlantedDriverName));
    EXPECT_TRUE(debug.Has(L"KTCleaner : KTCRemovePrinter >> EnumPrinters LastError=1722\n"));
}

TEST_F(RemovalSteps, DriverDeletionAfterTheSpoolerRestart) {
    // Each row gives the family and the scripted failures first, then what is expected: spooler
    // restarts, calls that delete the driver, and whether the driver is gone. XP, 2000 and 2003
    // restart the spooler before deleting; NT4 and Windows 98 delete without a restart.
    struct {
        OsFamily family;
        bool managerOpens;
        // The queue holds the errors of successive deletion attempts, and once it is empty an
        // attempt goes through. With one ERROR_ACCESS_DENIED the first attempt fails and the
        // second deletes the driver. With two, both attempts fail and the driver stays, because
        // there is no third.
        std::deque<DWORD> errors;
        int restarts;
        size_t attempts;
        bool gone;
    } cases[] = {
        {OSF_WINXP, true, {}, 1, 1, true},
        {OSF_WIN2000, true, {}, 1, 1, true},
        {OSF_WIN2003_AND_LATER, true, {}, 1, 1, true},
        {OSF_NT4, true, {}, 0, 1, true},
        {OSF_WIN98, true, {}, 0, 1, true},
        {OSF_WINXP, false, {}, 0, 0, false},                             // no restart, no deletion
        {OSF_WINXP, true, {ERROR_UNKNOWN_PRINTER_DRIVER}, 1, 1, false},  // gone already: no retry
        {OSF_WINXP, true, {ERROR_ACCESS_DENIED}, 1, 2, true},            // one more attempt
        {OSF_WINXP, true, {ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED}, 1, 2, false},
    };
    for (const auto& c : cases) {
        CPlantedDriver planted;
        std::wstring error;
        ASSERT_TRUE(planted.Plant(error)) << testing::PrintToString(error);
        SetCurrentOsFamily(c.family);
        KTCRemovePrinter(Entry(kPlantedDriverName));  // the spooler keeps a driver that printers use
        // A new fake sets the counters of the previous case back to zero. It also replaces
        // managerOpens, so that member has to be set after this assignment.
        fakes.services = FakeSpoolerService();
        fakes.services.managerOpens = c.managerOpens;
        fakes.spooler.driverDeleteErrors = c.errors;
        // Planting and the printer removal may have left entries, and attempts is the size of this
        // list after RemoveDriver alone.
        fakes.spooler.driverDeletes.clear();
        RemoveDriver(Entry(kPlantedDriverName));
        EXPECT_EQ(c.restarts, fakes.services.starts) << c.family << " " << c.managerOpens;
        EXPECT_EQ(c.attempts, fakes.spooler.driverDeletes.size()) << c.family << " " << c.managerOpens;
        // The state is read from the snapshot text, so the check depends on the exact wording of
        // that fact. A changed wording would read as "not gone" in each row.
        bool gone = planted.Snapshot().find(L"driver Varnelo LP-1200 Series = missing") != std::wstring::npos;
        EXPECT_EQ(c.gone, gone) << c.family << " " << c.managerOpens << " " << c.errors.size();
    }
    // The labels of the spooler restart are the cleaner's error traces.
    EXPECT_TRUE(debug.Has(L"KTCleaner : SpoolerStop 1 LastError=5\n"));
}

// A failure inside the printer layer reaches the debugger output as the
// cleaner's error trace and as nothing else: no line of the main program's
// own trace, whose prefix is not the cleaner's.
TEST(CleanerDebugOutput, PrinterLayerFailuresReachTheDebuggerOnlyAsCleanerLines) {
    // This test does not use the fixture, so no DebugCapture member is present and the lines are
    // read from the debugger output itself. It therefore has to save and restore the OS family on
    // its own.
    ScopedCleanerFakes fakes;
    OsFamily saved = CurrentOsFamily();
    SetCurrentOsFamily(OSF_WINXP);
    fakes.services.managerOpens = false;  // the spooler restart fails at its first point
    std::vector<std::wstring> lines;
    {
        // The capture covers the call alone. Its lines are copied out before the block ends, so
        // the checks below run when it is no longer active.
        DebuggerOutputCapture output;
        RemoveDriver(Entry(kPlantedDriverName));
        lines = output.Lines();
    }
    SetCurrentOsFamily(saved);
    EXPECT_EQ(0u, fakes.services.starts);
    EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), L"KTCleaner : SpoolerStop 1 LastError=5\n"))
        << testing::PrintToString(Join(lines));
    // rfind with position 0 can match at the very start only, which makes it a test for the
    // prefix. It gives 0 for a line that begins with the cleaner's prefix and npos for one that
    // does not.
    for (const std::wstring& line : lines)
        EXPECT_EQ(0u, line.rfind(L"KTCleaner : ", 0)) << testing::PrintToString(line);
}

// ---- steps 3 and 4
// ---------------------------------------------------------------------------------------------------

TEST_F(RemovalSteps, MonitorsOfTheListAndNoOther) {
    const std::wstring monitors = L"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\";
    // Each monitor key gets a Ports subkey, so the removal has to cope with a key that is not
    // empty. The third monitor is the one that the refused list item below points into.
    for (const wchar_t* name : {L"VTEST LM", L"VTEST PM", L"VTEST Keep"}) {
        regtools::SetString(HKEY_LOCAL_MACHINE, (monitors + name).c_str(), L"Driver", L"x.dll");
        MakeKey(HKEY_LOCAL_MACHINE, monitors + name + L"\\Ports");
    }
    CCatalogEntry entry = Entry();
    // The second item has a space after the comma and must still arrive as "VTEST PM". The third
    // contains a backslash and the fourth is "..", so both are refused, which gives the count of 2
    // below.
    entry.m_strLanguageMonitor = L"VTEST LM, VTEST PM,VTEST Keep\\Ports,..";
    RemoveMonitors(entry);
    // The refused items must not reach the spooler either, so the recorded deletions are exactly
    // the first two names.
    EXPECT_EQ((std::vector<std::wstring>{L"VTEST LM", L"VTEST PM"}), fakes.spooler.monitorDeletes);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, monitors + L"VTEST LM"));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, monitors + L"VTEST PM"));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, monitors + L"VTEST Keep\\Ports"));
    EXPECT_TRUE(
        debug.Has(L"KTCleaner : Refused catalog value LANGUAGE_MONITOR=\"VTEST Keep\\Ports\": it would reach "
                  L"outside its folder or key\n"));
    EXPECT_EQ(2, debug.Count(L"Refused catalog value LANGUAGE_MONITOR"));
    // The key that was meant to survive is removed here, because TearDown deletes folders but no
    // registry keys.
    ForceDeleteTree(HKEY_LOCAL_MACHINE, monitors + L"VTEST Keep");

    fakes.spooler.monitorDeletes.clear();
    RemoveMonitors(Entry());
    EXPECT_TRUE(fakes.spooler.monitorDeletes.empty()) << "\"Not Found\" names no monitor";
}

TEST_F(RemovalSteps, PrintProcessorKeyAfterTheSpoolerDeletedIt) {
    // The path contains the printer environment of the running process, which is the one the step
    // uses on the NT families. The Windows 98 part below has the fixed environment "Windows 4.0"
    // instead.
    const std::wstring key = std::wstring(L"SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\") +
                             CurrentPrinterEnvironment() + L"\\Print Processors\\VTESTPP";
    CCatalogEntry entry = Entry();
    entry.m_strPrintProcessor = L"VTESTPP";

    regtools::SetString(HKEY_LOCAL_MACHINE, key.c_str(), L"Driver", L"x.dll");
    // As long as the spooler still holds the print processor, its key must stay. Deleting the key
    // anyway would leave the spooler with a processor whose registration is gone.
    fakes.spooler.processorDeleteFails = true;
    MyDeletePrintProcessor(entry);
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, key)) << "the spooler refused: the step ends";

    fakes.spooler.processorDeleteFails = false;
    // This time the spooler accepts, and the key planted above has to be gone as well when the
    // step returns.
    MyDeletePrintProcessor(entry);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, key));

    // A key the cleaner may not change: the open failure's line.
    const std::wstring win9x =
        L"SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows 4.0\\Print Processors";
    SetCurrentOsFamily(OSF_WIN98);
    {
        // The restriction lasts for this block. Applied is asserted because without it the key
        // would open normally and the expected error line would not be written.
        ScopedReadOnlyKey readOnly(HKEY_LOCAL_MACHINE, win9x);
        ASSERT_TRUE(readOnly.Applied());
        MyDeletePrintProcessor(entry);
    }
    EXPECT_TRUE(
        debug.Has(L"KTCleaner : MyDeletePrintProcessor: RegOpenKeyEx is failed!(VTESTPP)\n(SYSTEM\\"
                  L"CurrentControlSet\\Control\\Print\\Environments\\Windows 4.0\\Print Processors)\n"));

    // The earlier calls did reach the spooler, so the record is emptied first. An empty list
    // afterwards then proves that the value with ".." was refused before the spooler was asked.
    fakes.spooler.processorDeletes.clear();
    entry.m_strPrintProcessor = L"..\\Print Processors";
    MyDeletePrintProcessor(entry);
    EXPECT_TRUE(fakes.spooler.processorDeletes.empty());
    EXPECT_EQ(1, debug.Count(L"Refused catalog value PRINT_PROCESSOR"));
}

// ---- step 5
// ------------------------------------------------------------------------------------------------------------

TEST_F(RemovalSteps, DriverFilesByPrefixAndDependentFilesExceptProtectedOnes) {
    // The second row leaves the source path empty. The step must then skip that folder and still
    // treat the driver folders as in the other NT row.
    struct {
        OsFamily family;
        bool sourceKnown;
    } cases[] = {{OSF_WINXP, true}, {OSF_WIN2000, false}, {OSF_WIN98, true}};
    for (const auto& c : cases) {
        SetCurrentOsFamily(c.family);
        const bool nt = c.family != OSF_WIN98;
        CPrinterCatalog catalog;
        catalog.m_strDriverDir = Folder(L"drv");
        catalog.m_strSystemDir = Folder(L"sys");
        catalog.m_strSourcePath = c.sourceKnown ? Folder(L"src") : L"";
        const std::wstring v3 = catalog.m_strDriverDir + L"3\\", v2 = catalog.m_strDriverDir + L"2\\";
        CreateDirectoryW(v3.c_str(), nullptr);
        CreateDirectoryW(v2.c_str(), nullptr);
        // Dependent files are full paths into the "3" folder on the NT families. On Windows 98
        // they are bare names that the step looks up in the system folder.
        const std::wstring depDir = nt ? v3 : catalog.m_strSystemDir;
        // The VTST files are candidates by prefix, in both upper and lower case. The three files
        // in depDir are reached through the dependent list, and KEEP.DLL is named by neither.
        std::vector<std::wstring> files = {v3 + L"VTST1.DLL",      v3 + L"vtst1.hlp",
                                           v2 + L"VTST2.DLL",      catalog.m_strSystemDir + L"VTST9.DRV",
                                           depDir + L"UNIDRV.DLL", depDir + L"PSCRIPT5.DLL",
                                           depDir + L"ABCRES.DLL", v3 + L"KEEP.DLL"};
        if (c.sourceKnown) files.push_back(catalog.m_strSourcePath + L"VTSTSRC.DLL");
        for (const std::wstring& f : files) ASSERT_TRUE(WriteBytes(f, "x")) << testing::PrintToString(f);
        // DeleteFile refuses a read-only file, so the step has to clear the attribute first. On
        // the NT rows this file must be gone.
        SetFileAttributesW((v3 + L"VTST1.DLL").c_str(), FILE_ATTRIBUTE_READONLY);
        CreateDirectoryW((v3 + L"VTSTDIR").c_str(), nullptr);  // a folder is not a file
        // This builds the same form that CollectDependentFiles leaves, with a space on each side
        // of every item.
        for (const wchar_t* name : {L"UNIDRV.DLL", L"PSCRIPT5.DLL", L"ABCRES.DLL"})
            catalog.m_strDependentFiles += L" " + (nt ? depDir + name : std::wstring(name)) + L" ";

        CCatalogEntry entry = Entry();
        entry.m_strPrefixName = L"VTST";
        // A capture for each case is needed because the first and the last line are checked by
        // position below.
        DebugCapture lines;
        KTCRemoveDriverFiles(entry, catalog);

        // The families search different places. NT empties the "3" and "2" folders of prefix
        // matches and leaves the system folder alone, while Windows 98 does the reverse.
        EXPECT_EQ(!nt, FileExists(v3 + L"VTST1.DLL")) << c.family;
        EXPECT_EQ(!nt, FileExists(v3 + L"vtst1.hlp")) << c.family;
        EXPECT_EQ(!nt, FileExists(v2 + L"VTST2.DLL")) << c.family;
        EXPECT_EQ(nt, FileExists(catalog.m_strSystemDir + L"VTST9.DRV")) << c.family;
        if (c.sourceKnown) {
            EXPECT_FALSE(FileExists(catalog.m_strSourcePath + L"VTSTSRC.DLL")) << c.family;
        }
        // UNIDRV.DLL and PSCRIPT5.DLL belong to Windows and are shared by other printer drivers,
        // so they stay although the dependent list names them. ABCRES.DLL from the same list is
        // deleted.
        EXPECT_TRUE(FileExists(depDir + L"UNIDRV.DLL")) << c.family;
        EXPECT_TRUE(FileExists(depDir + L"PSCRIPT5.DLL")) << c.family;
        EXPECT_FALSE(FileExists(depDir + L"ABCRES.DLL")) << c.family;
        EXPECT_TRUE(FileExists(v3 + L"KEEP.DLL")) << c.family;
        EXPECT_TRUE(FolderExists(v3 + L"VTSTDIR")) << c.family;

        std::vector<std::wstring> got = lines.Lines();
        // This has to be fatal, because front and back must not be called on an empty list.
        ASSERT_GE(got.size(), 4u);
        EXPECT_EQ(L"KTCleaner : prefix files remved!\n", got.front());
        EXPECT_EQ(L"KTCleaner : KTCRemoveDriverFiles: FINISHED\n", got.back());
        if (nt) {
            EXPECT_TRUE(lines.Has(L"KTCleaner : DeleteFile: DriverFiles(" + v3 + L"VTST1.DLL)\n"));
        }
        EXPECT_TRUE(lines.Has(L"KTCleaner : DependentFiles remved!\n"));
        EXPECT_TRUE(lines.Has(L"KTCleaner : FindString: " + depDir + L"UNIDRV.DLL\n"));
        EXPECT_TRUE(lines.Has(L"KTCleaner : DeleteFile is OK: (" + depDir + L"ABCRES.DLL)\n"));
    }
}

TEST_F(RemovalSteps, DriverFileValuesThatReachOutsideAreRefused) {
    CPrinterCatalog catalog;
    catalog.m_strDriverDir = Folder(L"drv");
    const std::wstring v3 = catalog.m_strDriverDir + L"3\\";
    CreateDirectoryW(v3.c_str(), nullptr);
    // The file sits one level above the "3" folder. A prefix of "..\OUT" joined to that folder
    // would reach exactly this file.
    const std::wstring outside = catalog.m_strDriverDir + L"OUTSIDE.DLL";
    ASSERT_TRUE(WriteBytes(outside, "x"));
    ASSERT_TRUE(WriteBytes(v3 + L"ANY.DLL", "x"));
    // A piece of a path that held a space is no path of its own.
    catalog.m_strDependentFiles = L" Files\\ANY.DLL  ..\\OUTSIDE.DLL ";
    // The first prefix climbs out of the folder. "*" and the empty text would match each file in
    // it, and "?NY" would match ANY.DLL. The loop also offers the dependent list again on each
    // pass, so its two relative paths must be turned down every time.
    for (const wchar_t* prefix : {L"..\\OUT", L"*", L"", L"?NY"}) {
        CCatalogEntry entry = Entry();
        entry.m_strPrefixName = prefix;
        KTCRemoveDriverFiles(entry, catalog);
        EXPECT_TRUE(FileExists(outside)) << testing::PrintToString(std::wstring(prefix));
        EXPECT_TRUE(FileExists(v3 + L"ANY.DLL")) << testing::PrintToString(std::wstring(prefix));
    }
    // One refusal for each of the four prefixes.
    EXPECT_EQ(4, debug.Count(L"Refused catalog value PREFIX_NAME"));
    EXPECT_TRUE(debug.Has(L"KTCleaner : Refused dependent file \"Files\\ANY.DLL\": not a full path\n"));
}

TEST_F(RemovalSteps, PrefixesWithAWildcardOrDeviceMeaningDeleteNoFile) {
    // "<", ">" and '"' are wildcards of FindFirstFile on Windows (and ">" lists
    // every file under Wine); a device name is no file of the folder.
    for (OsFamily family : {OSF_WINXP, OSF_WIN98}) {
        SetCurrentOsFamily(family);
        CPrinterCatalog catalog;
        catalog.m_strDriverDir = Folder(L"drv");
        catalog.m_strSystemDir = Folder(L"sys");
        catalog.m_strSourcePath = Folder(L"src");
        const std::wstring v3 = catalog.m_strDriverDir + L"3\\", v2 = catalog.m_strDriverDir + L"2\\";
        CreateDirectoryW(v3.c_str(), nullptr);
        CreateDirectoryW(v2.c_str(), nullptr);
        std::vector<std::wstring> planted;
        // The names are chosen to be hit if a prefix slips through: "K>" and "KEEP " aim at
        // KEEP.DLL, "CONFIG." at CONFIG.SYS and "NUL" at NUL.DLL.txt. The one-letter file is the
        // shortest match for a single wildcard.
        for (const std::wstring& folder : {v3, v2, catalog.m_strSystemDir, catalog.m_strSourcePath})
            for (const wchar_t* name : {L"KEEP.DLL", L"A", L"NUL.DLL.txt", L"CONFIG.SYS", L"\u00B9.dll"}) {
                planted.push_back(folder + name);
                ASSERT_TRUE(WriteBytes(planted.back(), "x")) << testing::PrintToString(planted.back());
            }
        // Besides wildcards and device names, the list has a prefix ending in a dot and one ending
        // in a space, which Windows strips from the end of a file name. U+00B9 is a superscript
        // one, which Windows accepts as the digit in a device name such as LPT1.
        for (const wchar_t* prefix :
             {L">", L"<", L"\"", L"|", L">>>", L"K>", L"CON", L"NUL", L"COM1", L"LPT\u00B9", L"CONFIG.", L"KEEP "}) {
            CCatalogEntry entry = Entry();
            entry.m_strPrefixName = prefix;
            KTCRemoveDriverFiles(entry, catalog);
            for (const std::wstring& file : planted)
                EXPECT_TRUE(FileExists(file)) << family << " " << testing::PrintToString(std::wstring(prefix)) << " "
                                              << testing::PrintToString(file);
        }
    }
    // Twelve prefixes for two families give 24 lines. The fixture's capture spans both passes of
    // the outer loop.
    EXPECT_EQ(24, debug.Count(L"Refused catalog value PREFIX_NAME"));
}

// ---- step 6
// ---------------------------------------------------------------------------------------------------------------

TEST_F(RemovalSteps, InfModelsAndTheirHardwareIds) {
    std::wstring folder = Folder(L"inf");
    // The second ID is in mixed case and is searched for in lower case below.
    WriteBytes(folder + L"A.INF", InfText({"USB\\VID_1111&PID_2222", "LPTENUM\\VarneloLP-1200C4A1"}));
    WriteBytes(folder + L"NOMANU.INF", "[Version]\r\nSignature=\"$Windows NT$\"\r\n");
    WriteBytes(folder + L"NOTWIN4.INF", "not an inf at all");
    CInfUtil inf;
    // The last three rows must give a plain false: an INF that lists no manufacturer, a file that
    // is no INF at all, and a file that does not exist.
    struct {
        const wchar_t* file;
        const wchar_t* text;
        bool found;
    } cases[] = {
        {L"A.INF", L"lptenum\\varnelolp-1200c4a1", true},  // case ignored
        {L"A.INF", L"VID_1111", true},                     // part of the ID
        {L"A.INF", L"VID_2C5A", false},
        {L"A.INF", L"", false},  // an empty text names nothing
        {L"NOMANU.INF", L"VID_1111", false},
        {L"NOTWIN4.INF", L"VID_1111", false},
        {L"MISSING.INF", L"VID_1111", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.found, inf.InfHasHardwareId(folder + c.file, c.text))
            << testing::PrintToString(std::wstring(c.file)) << testing::PrintToString(std::wstring(c.text));
}

TEST_F(RemovalSteps, InfDeletionByNameAndByHardwareIdKeepsWindowsOwn) {
    // The folder's own name contains the prefix and "OEM": neither may make
    // every INF in it match.
    std::wstring folder = Folder(L"inf") + L"OEM VLP12\\";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    const std::string id = "LPTENUM\\VARNELOLP-1200C4A1";
    // With a prefix, an INF goes if its name starts with that prefix, or if it is an OEM file that
    // lists the ID. In "ALL" mode the ID alone decides, so VLP12.INF stays and DRV12.INF goes. The
    // last three files list the ID and still stay in both modes.
    struct Planted {
        const wchar_t* name;
        std::string text;
        bool pnf;
        bool goneByPrefix;   // DeleteInfFiles("VLP12", id)
        bool goneInAllMode;  // DeleteInfFiles("ALL", id)
    } files[] = {
        {L"VLP12.INF", InfText({"USB\\VID_1111&PID_2222"}), true, true, false},
        {L"OEM12.INF", InfText({id}), true, true, true},
        {L"OEM13.INF", InfText({"USB\\VID_1111&PID_2222"}), true, false, false},
        {L"DRV12.INF", InfText({id}), false, false, true},  // neither OEM nor the prefix
        {L"NTPRINT.INF", InfText({id}), true, false, false},
        {L"MSPRINT.INF", InfText({id}), false, false, false},
        {L"QDUSB2VLP12.INF", InfText({id}), false, false, false},
    };
    for (const char* mode : {"prefix", "all"}) {
        // The files are written again for each mode, which brings back what the previous mode
        // deleted.
        for (const Planted& f : files) {
            ASSERT_TRUE(WriteBytes(folder + f.name, f.text));
            // Windows keeps a precompiled .PNF beside an INF. It has the same name with the last
            // four characters replaced, so VLP12.INF belongs to VLP12.PNF, and the two must go or
            // stay together.
            if (f.pnf)
                WriteBytes(folder + std::wstring(f.name).replace(std::wstring(f.name).size() - 4, 4, L".PNF"), "P");
        }
        CInfUtil inf;
        bool all = std::string(mode) == "all";
        // The result is not the number of deleted INF files: each mode removes two of them and the
        // expected value is 1 both times.
        EXPECT_EQ(1, inf.DeleteInfFiles(all ? L"ALL" : L"VLP12", L"LPTENUM\\VARNELOLP-1200C4A1", folder));
        for (const Planted& f : files) {
            bool gone = all ? f.goneInAllMode : f.goneByPrefix;
            std::wstring pnf = std::wstring(f.name).replace(std::wstring(f.name).size() - 4, 4, L".PNF");
            EXPECT_EQ(!gone, FileExists(folder + f.name))
                << mode << " " << testing::PrintToString(std::wstring(f.name));
            if (f.pnf) {
                EXPECT_EQ(!gone, FileExists(folder + pnf)) << mode << " " << testing::PrintToString(pnf);
            }
        }
    }
}

TEST_F(RemovalSteps, InfFullPathThroughTheDeviceInstaller) {
    // The device installer looks in the Inf folder of Windows itself, so the file has to be
    // planted there and not in a temporary folder. That is also why it is deleted by hand at the
    // end.
    const std::wstring path = WindowsFolder() + L"\\Inf\\OEM77.INF";
    ASSERT_TRUE(WriteBytes(path, InfText({"USB\\VID_7777&PID_0001"})));
    CInfUtil inf;
    std::wstring found = inf.GetInfFullPath(L"OEM77.INF");
    // The comparison ignores case because the installer may spell the path differently from the
    // text built here.
    EXPECT_EQ(0, lstrcmpiW(path.c_str(), found.c_str())) << testing::PrintToString(found);
    EXPECT_EQ(L"", inf.GetInfFullPath(L"OEM78.INF"));
    DeleteFileW(path.c_str());
}

TEST_F(RemovalSteps, InfStepOfBothFamilies) {
    const wchar_t* installed = L"SYSTEM\\CurrentControlSet\\Control\\InstalledFiles";
    for (OsFamily family : {OSF_WINXP, OSF_WIN98}) {
        SetCurrentOsFamily(family);
        CPrinterCatalog catalog;
        catalog.m_strInfDir = Folder(L"inf");
        // The OTHER subfolder tells the families apart: Windows 98 searches it for hardware IDs,
        // and XP leaves it alone.
        const std::wstring inf = catalog.m_strInfDir, other = inf + L"OTHER\\";
        CreateDirectoryW(other.c_str(), nullptr);
        WriteBytes(inf + L"win95.inf", "[Version]\r\nSignature=\"$Chicago$\"\r\n");
        // The content is no INF text, so this file can be removed through its name in INF_FILE
        // alone.
        WriteBytes(inf + L"VTESTA.INF", "x");
        // The ID carries a revision that the catalog value does not have, so it is found as part
        // of a longer ID.
        WriteBytes(inf + L"OEM1.INF", InfText({"USB\\VID_2C5A&PID_1201&REV_0001"}));
        WriteBytes(inf + L"OEM2.INF", InfText({"USB\\VID_2C5A&PID_1200"}));
        // This is the ID that Entry puts into m_strChksumId. The file is therefore found through
        // that field and not through the USB list.
        WriteBytes(other + L"ANY1.INF", InfText({"LPTENUM\\VARNELONOTHING"}));
        WriteBytes(other + L"ANY2.INF", InfText({"USB\\VID_2C5A&PID_1201"}));
        // The product part equals a listed one but the vendor part differs. The file must stay,
        // which shows that the two parts are matched together.
        WriteBytes(other + L"ANY3.INF", InfText({"USB\\VID_9999&PID_1201"}));
        // The value is named by the full path of the INF, and it has to disappear together with
        // the file.
        regtools::SetString(HKEY_LOCAL_MACHINE, installed, (inf + L"VTESTA.INF").c_str(), L"1");

        CCatalogEntry entry = Entry();
        entry.m_strInfFile = L"VTESTA.INF, ..\\VTESTB.INF";
        entry.m_strVidPid = L"VID_2C5A&PID_1200, VID_2C5A&PID_1201";
        DebugCapture lines;
        RemoveInfFiles(entry, catalog);
        const bool is9x = family == OSF_WIN98;
        // win95.inf lists no hardware ID and is not named in the entry, yet the Windows 98 branch
        // removes it. On XP it stays.
        EXPECT_EQ(!is9x, FileExists(inf + L"win95.inf")) << family;
        EXPECT_FALSE(FileExists(inf + L"VTESTA.INF")) << family;
        EXPECT_FALSE(ValueExists(HKEY_LOCAL_MACHINE, installed, (inf + L"VTESTA.INF").c_str())) << family;
        EXPECT_FALSE(FileExists(inf + L"OEM1.INF")) << family;
        EXPECT_FALSE(FileExists(inf + L"OEM2.INF")) << family;
        EXPECT_EQ(!is9x, FileExists(other + L"ANY1.INF")) << family;
        EXPECT_EQ(!is9x, FileExists(other + L"ANY2.INF")) << family;
        EXPECT_TRUE(FileExists(other + L"ANY3.INF")) << family;
        EXPECT_TRUE(lines.Has(L"KTCleaner : DeleteFile: inffiles(" + inf + L"VTESTA.INF)\n")) << family;
        EXPECT_TRUE(lines.Has(L"KTCleaner : UnRegistry File " + inf + L"VTESTA.INF")) << family;
        EXPECT_TRUE(lines.Has(L"KTCleaner : szFile; VID_2C5A&PID_1200\n")) << family;
        EXPECT_TRUE(lines.Has(L"KTCleaner : szFile; VID_2C5A&PID_1201\n")) << family;
        EXPECT_EQ(1, lines.Count(L"Refused catalog value INF_FILE=\"..\\VTESTB.INF\"")) << family;
    }
}

// ---- step 7
// ------------------------------------------------------------------------------------------------------------------

TEST_F(RemovalSteps, DeviceKeysOnXpForTwoUsbIds) {
    CPlantedDriver planted;
    std::wstring error;
    ASSERT_TRUE(planted.Plant(error)) << testing::PrintToString(error);
    CCatalogEntry entry = PlantedEntry();
    // The step is called alone, without the driver removal before it, so the states below are its
    // own doing.
    RemoveDeviceKeys(entry);
    std::wstring state = planted.Snapshot();
    // USB keys and Other-devices entries go for both listed IDs and stay for the foreign one. The
    // LPTENUM and USBPRINT instance keys are not deleted; what counts there is ConfigFlags, which
    // differs by instance and must be missing for LPT3.0.
    for (const wchar_t* fact :
         {L"HKLM\\SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_2C5A&PID_1200 = missing",
          L"HKLM\\SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_2C5A&PID_1201 = missing",
          L"HKLM\\SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_1111&PID_2222 = key",
          L"Other device USB\\VID_2C5A&PID_1200 = 0 devices", L"Other device USB\\VID_2C5A&PID_1201 = 0 devices",
          L"Other device USB\\VID_1111&PID_2222 = 1 devices",
          L"LPTENUM\\VARNELOLP-1200C4A1\\LPT1.0 : ConfigFlags = 0x400",
          L"LPTENUM\\VARNELOLP-1200C4A1\\LPT2.0 : ConfigFlags = 0x40",
          L"LPTENUM\\VARNELOLP-1200C4A1\\LPT3.0 : ConfigFlags = missing",
          L"USBPRINT\\VARNELOLP-1200C4A1\\7&2B&0&USB001 : ConfigFlags = 0x400"})
        EXPECT_NE(std::wstring::npos, state.find(fact)) << testing::PrintToString(std::wstring(fact)) << "\n"
                                                        << testing::PrintToString(state);
    EXPECT_TRUE(debug.Has(L"KTCleaner : [DeleteOtherDevice] Delete Other Device USB\\VID_2C5A&PID_1200&REV_0100 \n"));
    EXPECT_TRUE(debug.Has(L"KTCleaner : [DeleteOtherDevice] Delete Other Device USB\\VID_2C5A&PID_1201&REV_0100 \n"));
    EXPECT_TRUE(debug.Has(L"KTCleaner : KeyName: " + std::wstring(kLptEnum) + L"\\LPT1.0\n"));

    // Each instance key ends with the restored access list: Everyone reads,
    // the system account has full access, both inherited.
    for (const wchar_t* instance : {L"\\LPT1.0", L"\\LPT2.0", L"\\LPT3.0"}) {
        std::vector<AceInfo> aces;
        WORD control = 0;
        ASSERT_TRUE(ReadKeyAces(HKEY_LOCAL_MACHINE, kLptEnum + std::wstring(instance), aces, &control));
        // The entries are read by index below, so a different number has to end the test here.
        // Their order is part of the expectation.
        ASSERT_EQ(2u, aces.size()) << testing::PrintToString(std::wstring(instance));
        EXPECT_EQ(L"S-1-1-0", aces[0].sid);
        EXPECT_EQ(static_cast<DWORD>(KEY_READ), aces[0].mask);
        EXPECT_EQ(L"S-1-5-18", aces[1].sid);
        EXPECT_EQ(static_cast<DWORD>(KEY_ALL_ACCESS), aces[1].mask);
        for (const AceInfo& ace : aces) EXPECT_EQ(CONTAINER_INHERIT_ACE | INHERITED_ACE, ace.flags);
        EXPECT_TRUE(control & SE_DACL_AUTO_INHERITED);
    }

    // PORT_TYPE 0: no USB entries are touched.
    ASSERT_TRUE(MakeKey(HKEY_LOCAL_MACHINE, std::wstring(kEnumUsb) + L"\\VID_2C5A&PID_1200\\again"));
    // The key was created again just above and the ID list is unchanged, so the port type alone
    // decides that it survives.
    entry.m_nPortType = 0;
    RemoveDeviceKeys(entry);
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, std::wstring(kEnumUsb) + L"\\VID_2C5A&PID_1200"));
}

TEST_F(RemovalSteps, DeviceKeysOfThe9xFamilyByPortType) {
    // The 9x family keeps Enum directly under HKEY_LOCAL_MACHINE. LPTENUM appears twice because
    // the ID in the entry, LPTENUM\VTESTLPT, already begins with it and is placed below
    // Enum\LPTENUM.
    const std::wstring lpt = L"Enum\\LPTENUM\\LPTENUM\\VTESTLPT", usbprint = L"Enum\\USBPRINT\\VTESTPNP",
                       usb = L"Enum\\USB\\VID_2C5A&PID_7777",
                       usbClass =
                           L"SYSTEM\\CurrentControlSet\\Services\\Class\\"
                           L"{4D36E979-E325-11CE-BFC1-08002BE10318}\\0777";
    // Port type 0 covers the parallel key, 1 the USB keys and 2 both. Windows 95 with type 2 still
    // leaves the USB device and class keys, and the two NT families touch none of these paths. The
    // class key goes exactly when the USB key goes.
    struct {
        OsFamily family;
        int portType;
        bool lptGone, usbprintGone, usbGone, classGone;
    } cases[] = {
        {OSF_WIN98, 0, true, false, false, false}, {OSF_WIN98, 1, false, true, true, true},
        {OSF_WINME, 2, true, true, true, true},    {OSF_WIN95, 2, true, true, false, false},
        {OSF_NT4, 2, false, false, false, false},  {OSF_WINXP, 2, false, false, false, false},
    };
    for (const auto& c : cases) {
        // All four keys are made again for each row, since the row before may have deleted some of
        // them.
        for (const std::wstring& key : {lpt + L"\\0000", usbprint + L"\\0000", usb + L"\\0000", usbClass})
            ASSERT_TRUE(MakeKey(HKEY_LOCAL_MACHINE, key));
        SetCurrentOsFamily(c.family);
        CCatalogEntry entry = Entry();
        entry.m_nPortType = c.portType;
        entry.m_strChksumId = L"LPTENUM\\VTESTLPT";
        entry.m_strPnpId = L"VTESTPNP";
        entry.m_strVidPid = L"VID_2C5A&PID_7777";
        entry.m_strUsbClass = L"{4D36E979-E325-11CE-BFC1-08002BE10318}\\0777";
        RemoveDeviceKeys(entry);
        EXPECT_EQ(!c.lptGone, KeyExists(HKEY_LOCAL_MACHINE, lpt)) << c.family << " " << c.portType;
        EXPECT_EQ(!c.usbprintGone, KeyExists(HKEY_LOCAL_MACHINE, usbprint)) << c.family << " " << c.portType;
        EXPECT_EQ(!c.usbGone, KeyExists(HKEY_LOCAL_MACHINE, usb)) << c.family << " " << c.portType;
        EXPECT_EQ(!c.classGone, KeyExists(HKEY_LOCAL_MACHINE, usbClass)) << c.family << " " << c.portType;
    }
    ForceDeleteTree(HKEY_LOCAL_MACHINE, L"Enum\\LPTENUM");
    ForceDeleteTree(HKEY_LOCAL_MACHINE, L"Enum\\USBPRINT");
    ForceDeleteTree(HKEY_LOCAL_MACHINE, L"Enum\\USB");
    // Just the 0777 subkey is removed, because the class key above it can hold other printers.
    ForceDeleteTree(HKEY_LOCAL_MACHINE, usbClass);
}

namespace {
// advapi32 as the cleaner looks it up, with a failing object-entry function.
class FailingAceLoader : public IModuleLoader {
public:
    HMODULE Load(const wchar_t* name) override { return LoadLibraryW(name); }
    // A single export is swapped and each other lookup gives the real function, so the access list
    // is built normally up to the point where an entry is added.
    FARPROC Find(HMODULE module, const char* exportName) override {
        if (std::string(exportName) == "AddAccessAllowedObjectAce")
            return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&Fail));
        return GetProcAddress(module, exportName);
    }
    void Free(HMODULE module) override { FreeLibrary(module); }
    // The cleaner calls this through a plain function pointer. Its parameters and WINAPI
    // convention therefore have to match AddAccessAllowedObjectAce exactly, and it has to be
    // static. The error set here is the 87 in the expected trace.
    static BOOL WINAPI Fail(PACL, DWORD, DWORD, DWORD, GUID*, GUID*, PSID) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
};
}  // namespace

TEST_F(RemovalSteps, AnIncompleteAccessListIsNotApplied) {
    const std::wstring key = L"SYSTEM\\CurrentControlSet\\Enum\\LPTENUM\\VTESTACL\\0000";
    ASSERT_TRUE(MakeKey(HKEY_LOCAL_MACHINE, key));
    std::vector<AceInfo> before, after;
    ASSERT_TRUE(ReadKeyAces(HKEY_LOCAL_MACHINE, key, before));
    FailingAceLoader loader;
    // The platform is shared by the whole process and would otherwise keep a pointer to the local
    // loader. It is copied first, so that the one changed member is the module loader.
    PrinterPlatform saved = Platform();
    PrinterPlatform platform = saved;
    platform.pModules = &loader;
    SetPrinterPlatform(platform);
    SetEnumKeySecurity(ENUM_KEY_RESTORE, key);
    // The platform is restored before the next ASSERT. A fatal failure in between would leave the
    // test with the pointer aimed at a destroyed loader.
    SetPrinterPlatform(saved);
    ASSERT_TRUE(ReadKeyAces(HKEY_LOCAL_MACHINE, key, after));
    ASSERT_EQ(before.size(), after.size());
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(before[i].sid, after[i].sid);
        EXPECT_EQ(before[i].mask, after[i].mask);
    }
    // The restored list has two entries, one for Everyone and one for the system account. Both are
    // attempted and each failure leaves its own line.
    EXPECT_EQ(2, debug.Count(L"KTCleaner : AddAccessAllowedObjectAce LastError=87\n"));
    EXPECT_EQ(0, debug.Count(L"RegSetKeySecurity"));

    // With the real functions back, opening up replaces the list by a single entry: full access
    // for the Administrators group, inherited by subkeys. Unlike the restored entries it does not
    // carry the INHERITED_ACE flag.
    SetEnumKeySecurity(ENUM_KEY_OPEN_UP, key);
    ASSERT_TRUE(ReadKeyAces(HKEY_LOCAL_MACHINE, key, after));
    ASSERT_EQ(1u, after.size());
    EXPECT_EQ(L"S-1-5-32-544", after[0].sid);
    EXPECT_EQ(static_cast<DWORD>(KEY_ALL_ACCESS), after[0].mask);
    EXPECT_EQ(CONTAINER_INHERIT_ACE, after[0].flags);
    ForceDeleteTree(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Enum\\LPTENUM\\VTESTACL");
}

// ---- steps 8 to 11
// -------------------------------------------------------------------------------------------------------------

TEST_F(RemovalSteps, UninstallEntryAndStartUpValues) {
    const wchar_t* run = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
    const std::wstring uninstall = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
    // "Varnelo Nothing Driver" is the default driver name of Entry and does not appear in the run
    // items below. It must go all the same, because the step also removes the value named after
    // the driver.
    for (const wchar_t* name : {L"Varnelo Nothing Driver", L"VTestMon", L"VTestTray", L"VTestKeep"})
        regtools::SetString(HKEY_LOCAL_MACHINE, run, name, L"x.exe");
    // The subkey makes sure that the uninstall key is removed as a whole tree.
    ASSERT_TRUE(MakeKey(HKEY_LOCAL_MACHINE, uninstall + L"VTest Driver\\Sub"));
    ASSERT_TRUE(MakeKey(HKEY_LOCAL_MACHINE, uninstall + L"VTest Keep"));
    CCatalogEntry entry = Entry();
    entry.m_strUninstallKey = L"VTest Driver";
    // One separator is followed by a space and the other is not, and both must split. The last
    // name has no value in the registry, so it must be passed over without a trace.
    entry.m_strRunItems = L"VTestMon, VTestTray,VTestMissing";
    DeleteUninstallKey(entry);
    KTCRemoveRegRunKey(entry);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, uninstall + L"VTest Driver"));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, uninstall + L"VTest Keep"));
    for (const wchar_t* name : {L"Varnelo Nothing Driver", L"VTestMon", L"VTestTray"})
        EXPECT_FALSE(ValueExists(HKEY_LOCAL_MACHINE, run, name)) << testing::PrintToString(std::wstring(name));
    EXPECT_TRUE(ValueExists(HKEY_LOCAL_MACHINE, run, L"VTestKeep"));
    EXPECT_TRUE(debug.Has(L"KTCleaner : KTCRemoveRegRunKey: VTestMon\n"));
    EXPECT_TRUE(debug.Has(L"KTCleaner : KTCRemoveRegRunKey: VTestTray\n"));
    EXPECT_EQ(0, debug.Count(L"VTestMissing")) << "only deleted values are reported";

    // "Not Found" and names that reach outside the Uninstall key.
    for (const wchar_t* name : {CATALOG_NOT_FOUND, L"", L"..", L"VTest Keep\\.."}) {
        entry.m_strUninstallKey = name;
        DeleteUninstallKey(entry);
        EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, uninstall + L"VTest Keep"))
            << testing::PrintToString(std::wstring(name));
    }
    // Four names are tried but three are refused: "Not Found" means there is nothing to delete and
    // is skipped without a line.
    EXPECT_EQ(3, debug.Count(L"Refused catalog value UNINSTALL_KEY"));
    regtools::DeleteValue(HKEY_LOCAL_MACHINE, run, L"VTestKeep");
    ForceDeleteTree(HKEY_LOCAL_MACHINE, uninstall + L"VTest Keep");
}

TEST_F(RemovalSteps, ShellFoldersOfEveryKind) {
    // The loop relies on the kinds being consecutive numbers that end with SHELL_PROGRAM_FILES. A
    // kind added after it would be missed here and would break the check of the first invalid
    // number below.
    for (int kind = SHELL_PROGRAMS; kind <= SHELL_PROGRAM_FILES; ++kind) {
        std::wstring folder;
        ASSERT_TRUE(GetShellFolder(kind, folder)) << kind;
        // Callers append names directly to the folder, so the closing backslash is part of the
        // contract.
        EXPECT_EQ(L'\\', folder.back()) << kind;
        // The two start-up folders may be absent from the Wine prefix, so for them a path is
        // enough.
        EXPECT_TRUE(FolderExists(folder) || kind == SHELL_STARTUP || kind == SHELL_COMMON_STARTUP) << kind;
    }
    std::wstring folder;
    EXPECT_FALSE(GetShellFolder(SHELL_PROGRAM_FILES + 1, folder));
}

TEST_F(RemovalSteps, MenuFoldersAndShortcutsOfTheFamily) {
    std::wstring programs, commonPrograms, desktop, commonDesktop;
    ASSERT_TRUE(GetShellFolder(SHELL_PROGRAMS, programs));
    ASSERT_TRUE(GetShellFolder(SHELL_COMMON_PROGRAMS, commonPrograms));
    ASSERT_TRUE(GetShellFolder(SHELL_DESKTOP, desktop));
    ASSERT_TRUE(GetShellFolder(SHELL_COMMON_DESKTOP, commonDesktop));
    for (OsFamily family : {OSF_WINXP, OSF_WINME}) {
        SetCurrentOsFamily(family);
        // Each menu folder holds a subfolder with a file, so a removal that handles empty folders
        // alone would fail.
        for (const std::wstring& base : {programs, commonPrograms}) {
            CreateDirectoryW((base + L"퀸다 VTest").c_str(), nullptr);
            CreateDirectoryW((base + L"퀸다 VTest\\Sub").c_str(), nullptr);
            WriteBytes(base + L"퀸다 VTest\\Sub\\a.txt", "a");
        }
        for (const std::wstring& base : {desktop, commonDesktop}) WriteBytes(base + L"VTest 설명서.LNK", "lnk");
        CCatalogEntry entry = Entry();
        // The second and third items climb upwards; the third starts with a valid name but would
        // end above the Programs folder. Both are refused, which gives the count of 2 below.
        entry.m_strFolderName = L"퀸다 VTest,..,퀸다 VTest\\..\\..";
        // The catalog gives the shortcut without its extension, and the step has to add ".LNK".
        entry.m_strIconName = L"VTest 설명서,..\\VTest 설명서";
        DebugCapture lines;
        KTCRemoveFolder(entry);
        const bool nt = family == OSF_WINXP;
        EXPECT_FALSE(FolderExists(programs + L"퀸다 VTest")) << family;
        // The folders shared by all users are handled on the NT family alone. On Windows ME the
        // common menu folder and the common shortcut stay.
        EXPECT_EQ(!nt, FolderExists(commonPrograms + L"퀸다 VTest")) << family;
        EXPECT_FALSE(FileExists(desktop + L"VTest 설명서.LNK")) << family;
        EXPECT_EQ(!nt, FileExists(commonDesktop + L"VTest 설명서.LNK")) << family;
        EXPECT_TRUE(FolderExists(programs)) << family;
        EXPECT_TRUE(lines.Has(L"KTCleaner : KTCRemoveFolder: " + programs + L"퀸다 VTest")) << family;
        EXPECT_TRUE(lines.Has(L"KTCleaner : KTCRemoveFolder: " + desktop + L"VTest 설명서.LNK")) << family;
        EXPECT_EQ(2, lines.Count(L"Refused catalog value FOLDER_NAME")) << family;
        EXPECT_EQ(1, lines.Count(L"Refused catalog value ICON_NAME")) << family;
        // On the Windows ME pass the common items are still there by design and have to be cleared
        // by hand, because they lie outside the temporary folders.
        DeleteFolderTree(commonPrograms + L"퀸다 VTest");
        DeleteFileW((commonDesktop + L"VTest 설명서.LNK").c_str());
    }
    // Nothing left: the shell is asked without a question or an error box.
    EXPECT_FALSE(DeleteShellPath(programs + L"퀸다 VTest"));
}

TEST_F(RemovalSteps, RestartRequest) {
    for (OsFamily family : {OSF_WINXP, OSF_WIN98}) {
        SetCurrentOsFamily(family);
        // The record is emptied for each family, so the comparison below proves exactly one
        // request with EWX_REBOOT and no other flag. The fake notes the request and does not
        // restart the computer.
        fakes.system.restarts.clear();
        EXPECT_TRUE(RebootSystem());
        EXPECT_EQ(std::vector<UINT>{EWX_REBOOT}, fakes.system.restarts) << family;
    }
    // When the system turns the request down, RebootSystem has to pass that on to its caller.
    fakes.system.restartAccepted = false;
    EXPECT_FALSE(RebootSystem());
}
