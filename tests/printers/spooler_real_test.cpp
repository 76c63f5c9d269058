// The printer layer against Wine's own spooler: a driver and printers that
// the test installs, their records, ports, default printer, offline release,
// the spooler service and the driver's removal with its printers and files.
#include <gtest/gtest.h>
#include <windows.h>
#include <winspool.h>

#include <string>
#include <vector>

#include "base/Text.h"
#include "printers/PrinterSystem.h"
#include "core/OsKind.h"
#include "tests/common/WineSpooler.h"

namespace {

// The tests look up their driver and printers by these exact names, because the real spooler may
// list others beside them.
const wchar_t kDriver[] = L"KT204 Test Driver";
const wchar_t kPrinterA[] = L"KT204 Test Printer A";
const wchar_t kPrinterB[] = L"KT204 Test Printer B";

// The folder comes back without a closing backslash, so callers add one before the file name.
std::wstring SystemFolder() {
    wchar_t buffer[MAX_PATH];
    GetSystemDirectoryW(buffer, MAX_PATH);
    return buffer;
}

bool FileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// What the spooler lists for a driver: the files it brought (data, help and
// dependent files) and the modules it runs on (driver and configuration).
bool ReadDriverFiles(const wchar_t* name, std::vector<std::wstring>& files, std::vector<std::wstring>& modules) {
    // The first call passes no buffer and is expected to fail; it is made for the size it leaves
    // in needed. Level 3 selects the DRIVER_INFO_3 records.
    DWORD needed = 0, returned = 0;
    EnumPrinterDriversW(nullptr, nullptr, 3, nullptr, 0, &needed, &returned);
    // At least one byte, so that data() points at something even when the spooler reports no size.
    std::vector<BYTE> buffer(needed ? needed : 1);
    if (!EnumPrinterDriversW(nullptr, nullptr, 3, buffer.data(), needed, &needed, &returned)) return false;
    // The records and the strings they point to share this buffer. The names are copied into the
    // result vectors before it goes out of scope.
    auto* drivers = reinterpret_cast<DRIVER_INFO_3W*>(buffer.data());
    for (DWORD i = 0; i < returned; ++i) {
        if (!drivers[i].pName || std::wstring(name) != drivers[i].pName) continue;
        for (const wchar_t* file : {drivers[i].pDataFile, drivers[i].pHelpFile})
            if (file && *file) files.push_back(file);
        // Dependent files are one block of strings, each with its own terminator, and an empty
        // string closes the block. Stepping by the length plus one lands on the next name.
        for (const wchar_t* file = drivers[i].pDependentFiles; file && *file; file += wcslen(file) + 1)
            files.push_back(file);
        // The modules are kept apart because deleting the driver must remove the other files and
        // leave these in place.
        for (const wchar_t* file : {drivers[i].pDriverPath, drivers[i].pConfigFile})
            if (file && *file) modules.push_back(file);
        return true;
    }
    return false;
}

void WriteText(const std::wstring& path, const std::string& text) {
    // CREATE_ALWAYS empties a file left by an earlier run, so a test starts from exactly this
    // text.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written;
    WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(h);
}

class WineSpooler : public testing::Test {
protected:
    // The order matters: the driver refers to the files and the printers refer to the driver by
    // name. Each step is asserted, so a failed installation ends the test before its body runs.
    void SetUp() override {
        WriteText(DriverDirectory() + L"\\KTTEST.PPD", kTestPpd);
        WriteText(DriverDirectory() + L"\\KTTESTRES.DAT", "resources");
        // The version file has the base name of the driver's data file, KTTEST, with another
        // extension. The expected version 2.10 and language KOR come from this text.
        WriteText(SystemFolder() + L"\\KTTEST.VER", "[Version]\r\nMainVersion=2.10\r\nLanguage=KOR\r\n");
        // The explicit \0 and the literal's own terminator together make the double end that a
        // list of dependent files needs.
        ASSERT_TRUE(AddTestDriver(kDriver, L"KTTEST.PPD", L"KTTESTRES.DAT\0")) << GetLastError();
        ASSERT_TRUE(AddTestPrinter(kPrinterA, L"LPT1:", kDriver)) << GetLastError();
        // The two printers get different ports, so the default printer test can tell from the port
        // which printer was written.
        ASSERT_TRUE(AddTestPrinter(kPrinterB, L"FILE:", kDriver)) << GetLastError();
    }
    void TearDown() override {
        // A printer that does not open is passed over. That is the normal case after the test that
        // deletes the driver with its printers.
        for (const wchar_t* name : {kPrinterA, kPrinterB}) {
            HANDLE printer = nullptr;
            if (OpenPrinterW(const_cast<wchar_t*>(name), &printer, nullptr)) {
                DeletePrinter(printer);
                ClosePrinter(printer);
            }
        }
        DeleteFileW((SystemFolder() + L"\\KTTEST.VER").c_str());
    }
    // The pointer belongs to the list and is valid until FreePrinterList. A name that is not
    // listed gives nullptr.
    const CPrinterInfo* Find(const PrinterList& list, const wchar_t* name) {
        for (const CPrinterInfo* r : list)
            if (r->m_strPrinterName == name) return r;
        return nullptr;
    }
    CPrinterSystem ps;
};

}  // namespace

TEST_F(WineSpooler, PrinterListWithDriverVersionFromTheVerFile) {
    PrinterList list;
    ASSERT_EQ(1, ps.GetPrinterList(list, OS_WINXP));
    const CPrinterInfo* a = Find(list, kPrinterA);
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(PRINTER_KIND_INSTALLED, a->m_nKind);
    EXPECT_EQ(kDriver, a->m_strDriverName);
    EXPECT_EQ(L"LPT1:", a->m_strPortName);
    EXPECT_EQ(L"2.10", a->m_strVersion);
    EXPECT_EQ(L"KOR", a->m_strLanguage);
    // A printer on the local port LPT1: must not be counted as a network printer.
    EXPECT_EQ(0, a->IsNetworkPrinter());
    // The list holds plain pointers that the caller has to release, so nothing may use a after
    // this line.
    CPrinterSystem::FreePrinterList(list);

    std::vector<std::wstring> names, data;
    ASSERT_EQ(1, ps.GetDriverInfoList(names, data));
    int found = 0;
    // The return value says whether the query worked, and found carries its answer. The deletion
    // test below relies on the answer going to 0.
    EXPECT_EQ(1, ps.IsDriverInstalled(kDriver, found, 1));
    EXPECT_EQ(1, found);
    std::wstring version, language;
    // With no printer name the lookup goes by the data file's path. The test creates no such
    // folder, so the base name is what leads to the version file.
    EXPECT_EQ(1, ps.GetDriverVersionAndLanguage(L"", L"C:\\any\\KTTEST.PPD", OS_WINXP, version, language));
    EXPECT_EQ(L"2.10", version);
}

TEST_F(WineSpooler, PortChangeAndPortName) {
    // Starts at a value that the call has to overwrite, so an error code left untouched would be
    // noticed.
    int error = -1;
    EXPECT_EQ(1, ps.KT204SetPortName(kPrinterA, L"FILE:", OS_WINXP, error));
    EXPECT_EQ(SETPORT_ERROR_NONE, error);
    std::wstring port;
    ASSERT_EQ(1, ps.KT204GetPortName(kPrinterA, port));
    EXPECT_EQ(L"FILE:", port);
    EXPECT_EQ(0, ps.KT204SetPortName(L"KT204 no such printer", L"LPT1:", OS_WINXP, error));
    EXPECT_EQ(SETPORT_OPEN_FAILED, error);
}

TEST_F(WineSpooler, DefaultPrinterInBothBranches) {
    std::wstring steps, detail;
    ASSERT_EQ(1, ps.MakeDefaultPrinter(kPrinterB, OS_WINXP, steps, detail));
    wchar_t device[256] = {};
    GetProfileStringW(L"windows", L"device", L"", device, 256);
    // The profile entry has the form printer,driver,port. Comparing the whole text checks all
    // three fields at once.
    EXPECT_EQ(std::wstring(kPrinterB) + L"," + kDriver + L",FILE:", device);
    EXPECT_FALSE(steps.empty());
    std::wstring again;
    // Making the same printer the default again must succeed and append no steps. A separate
    // string is used because steps still holds the first call's text.
    EXPECT_EQ(1, ps.MakeDefaultPrinter(kPrinterB, OS_WINXP, again, detail));
    EXPECT_TRUE(again.empty()) << "already the default";

    steps.clear();
    // The branch for the 9x family is checked by the default attribute in the printer's own record
    // instead of the profile entry. Printer A is used because B is already the default.
    ASSERT_EQ(1, ps.MakeDefaultPrinter(kPrinterA, OS_WIN98, steps, detail));
    HANDLE printer = nullptr;
    ASSERT_TRUE(OpenPrinterW(const_cast<wchar_t*>(kPrinterA), &printer, nullptr));
    DWORD needed = 0;
    GetPrinterW(printer, 2, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed);
    ASSERT_TRUE(GetPrinterW(printer, 2, buffer.data(), needed, &needed));
    ClosePrinter(printer);
    EXPECT_TRUE(reinterpret_cast<PRINTER_INFO_2W*>(buffer.data())->Attributes & PRINTER_ATTRIBUTE_DEFAULT);
}

TEST_F(WineSpooler, OfflineIsReleased) {
    HANDLE printer = nullptr;
    // Writing the printer's record back needs more than the default access, so full access is
    // asked for.
    PRINTER_DEFAULTSW access = {nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(const_cast<wchar_t*>(kPrinterA), &printer, &access));
    DWORD needed = 0;
    GetPrinterW(printer, 2, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed);
    ASSERT_TRUE(GetPrinterW(printer, 2, buffer.data(), needed, &needed));
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
    // The record is read, changed and written back whole. Setting the flag with |= keeps the
    // printer's other attributes.
    info->Attributes |= PRINTER_ATTRIBUTE_WORK_OFFLINE;
    // A null descriptor leaves the printer's security as it is; otherwise the call would try to
    // write the one just read.
    info->pSecurityDescriptor = nullptr;
    ASSERT_TRUE(SetPrinterW(printer, 2, buffer.data(), 0));
    ClosePrinter(printer);

    std::wstring steps, detail;
    EXPECT_EQ(RELEASE_DONE, ps.ReleaseOfflineAndPause(kPrinterA, OS_WINXP, steps, detail));
    EXPECT_FALSE(steps.empty());
    PrinterList list;
    // The result is checked through a new list and not through info, which still holds the record
    // with the offline flag set.
    ps.GetPrinterList(list, OS_WINXP);
    const CPrinterInfo* a = Find(list, kPrinterA);
    ASSERT_NE(nullptr, a);
    EXPECT_FALSE(a->m_dwAttributes & PRINTER_ATTRIBUTE_WORK_OFFLINE);
    CPrinterSystem::FreePrinterList(list);
    steps.clear();
    // The second call finds no flag to clear. That is success as well, and the empty steps show
    // that nothing was attempted.
    EXPECT_EQ(RELEASE_DONE, ps.ReleaseOfflineAndPause(kPrinterA, OS_WINXP, steps, detail));
    EXPECT_TRUE(steps.empty()) << "nothing to release: nothing appended";
}

TEST_F(WineSpooler, SpoolerServiceIsQueriedStoppedAndStarted) {
    // Wine starts its spooler service on demand: bring it to a known state.
    ASSERT_EQ(1, ps.SpoolerStart());
    EXPECT_EQ(1, ps.IsSpoolerRunning());
    EXPECT_EQ(1, ps.SpoolerStart()) << "already running";
    // Stopping follows a start that was checked, so this is a change from running to stopped. The
    // second stop then covers the case with nothing to do.
    ASSERT_EQ(1, ps.SpoolerStop());
    EXPECT_EQ(0, ps.IsSpoolerRunning());
    EXPECT_EQ(1, ps.SpoolerStop()) << "already stopped";
    ASSERT_EQ(1, ps.RestartSpooler()) << "a stopped spooler is started by the restart";
    EXPECT_EQ(1, ps.IsSpoolerRunning());
    PrinterList list;
    // A running service is not enough: the printers have to be readable again through it.
    EXPECT_EQ(1, ps.GetPrinterList(list, OS_WINXP)) << "the spooler answers after the restart";
    EXPECT_NE(nullptr, Find(list, kPrinterA));
    CPrinterSystem::FreePrinterList(list);
}

TEST_F(WineSpooler, DriverIsDeletedWithItsPrintersAndItsFiles) {
    std::vector<std::wstring> files, modules;
    // Read before the deletion, because afterwards the spooler has no entry to read the names
    // from.
    ASSERT_TRUE(ReadDriverFiles(kDriver, files, modules));
    // These are KTTEST.PPD and KTTESTRES.DAT. A different count would mean that the checks after
    // the deletion look at other files than the ones installed.
    ASSERT_EQ(2u, files.size()) << "the data file and one dependent file";
    for (const std::wstring& file : files) ASSERT_TRUE(FileExists(file)) << file;
    ASSERT_FALSE(modules.empty());

    ASSERT_EQ(1, ps.KTDeleteDriver(kDriver, OS_WINXP));
    PrinterList list;
    ps.GetPrinterList(list, OS_WINXP);
    EXPECT_EQ(nullptr, Find(list, kPrinterA));
    EXPECT_EQ(nullptr, Find(list, kPrinterB));
    CPrinterSystem::FreePrinterList(list);
    // Starts at 1, so the 0 expected below must have been written by the query.
    int found = 1;
    ps.IsDriverInstalled(kDriver, found, 1);
    EXPECT_EQ(0, found);
    // Wine's spooler refuses the delete-files flag: the files go after the driver.
    for (const std::wstring& file : files) EXPECT_FALSE(FileExists(file)) << file;
    // Not the system's printer driver that every driver here runs on: a
    // driver installed afterwards still prints.
    for (const std::wstring& module : modules) EXPECT_TRUE(FileExists(module)) << module;
    ASSERT_TRUE(AddTestDriver(kDriver, L"KTTEST.PPD", L"KTTESTRES.DAT\0")) << GetLastError();
    ASSERT_TRUE(AddTestPrinter(kPrinterA, L"FILE:", kDriver)) << GetLastError();
    // Opening a device context makes the system load the driver, which goes further than checking
    // that its modules are still on disk.
    HDC dc = CreateDCW(nullptr, kPrinterA, nullptr, nullptr);
    EXPECT_NE(nullptr, dc) << GetLastError();
    if (dc) DeleteDC(dc);
}
