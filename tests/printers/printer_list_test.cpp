// Printers, ports and drivers against an in-memory spooler.
#include <gtest/gtest.h>

#include "FakeSpooler.h"
#include "Fakes.h"
#include "base/Resources.h"
#include "base/Text.h"
#include "core/OsKind.h"
#include "lang/resource.h"
#include "printers/DeviceText.h"
#include "printers/PrinterInfo.h"
#include "printers/PrinterSystem.h"

namespace {

// Ends in a backslash, so that a file name can be appended directly.
std::wstring SystemFolder() {
    wchar_t buffer[MAX_PATH];
    GetSystemDirectoryW(buffer, MAX_PATH);
    return std::wstring(buffer) + L"\\";
}

// Creates the last folder of the path if needed, but no folder above it. The text is written in
// the ANSI code page without a byte order mark. An existing file is replaced.
void WriteVer(const std::wstring& path, const wchar_t* content) {
    CreateDirectoryW(path.substr(0, path.find_last_of(L'\\')).c_str(), nullptr);
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    std::string bytes = base::ToCodePage(content, CP_ACP);
    DWORD written;
    WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(h);
}

// Runs CPrinterSystem on an in-memory spooler while the version files are real, most of them in
// the system folder. Ver writes such a file and remembers its path, and TearDown deletes it even
// when a test stops at an ASSERT.
class Printers : public testing::Test {
protected:
    void SetUp() override {
        platform.Use(&spooler).Use(&clock);
        // The kind is a process-wide variable that a test may change, so it is put back afterwards
        // to keep later tests independent.
        savedOs = g_nOsKind;
    }
    void TearDown() override {
        g_nOsKind = savedOs;
        for (const auto& f : files) DeleteFileW(f.c_str());
    }
    std::wstring Ver(const std::wstring& path, const wchar_t* content) {
        WriteVer(path, content);
        files.push_back(path);
        return path;
    }
    FakeSpooler spooler;
    FakeClock clock;
    ScopedPlatform platform;
    // Records from the start of the test, so a count covers all calls made so far and not the last
    // one alone.
    TraceRecorder trace;
    CPrinterSystem ps;
    int savedOs = 0;
    std::vector<std::wstring> files;
};

}  // namespace

// A record without a driver name falls back to the model. As soon as the name is set it wins, even
// while the kind is still that of a port device.
TEST(PrinterRecord, DefaultsAndMethods) {
    CPrinterInfo r;
    EXPECT_EQ(NETKIND_LOCAL, r.m_nNetworkKind);
    EXPECT_EQ(SUPPORT_UNDECIDED, r.m_nSupport);
    EXPECT_EQ(0u, r.m_dwAttributes);
    EXPECT_EQ(0, r.m_bForceLocal);
    r.m_nKind = PRINTER_KIND_PORT_DEVICE;
    r.m_strModel = L"LP-1200";
    EXPECT_FALSE(r.HasDriver());
    EXPECT_EQ(L"LP-1200", r.GetDriverOrModel());
    r.m_strDriverName = L"Drv";
    EXPECT_EQ(L"Drv", r.GetDriverOrModel());
    r.m_nKind = PRINTER_KIND_INSTALLED;
    EXPECT_TRUE(r.HasDriver());
}

TEST(PrinterRecord, NetworkPrinterRules) {
    // The order of the rules shows in the rows. A record that is not an installed printer, or that
    // is forced local, is never a network printer here. Otherwise the network attribute is enough,
    // even on LPT1:, and without it a port counts as network unless its name begins with USB, LPT,
    // COM or FILE.
    struct {
        int kind;
        const wchar_t* port;
        DWORD attributes;
        int forceLocal;
        int network;
    } cases[] = {
        {PRINTER_KIND_INSTALLED, L"Ne00:", 0, 0, 1},
        {PRINTER_KIND_INSTALLED, L"USB001", 0, 0, 0},
        {PRINTER_KIND_INSTALLED, L"LPT2:", 0, 0, 0},
        {PRINTER_KIND_INSTALLED, L"COM1:", 0, 0, 0},
        {PRINTER_KIND_INSTALLED, L"FILE:", 0, 0, 0},
        {PRINTER_KIND_INSTALLED, L"IP_10.0.0.5", 0, 0, 1},
        {PRINTER_KIND_INSTALLED, L"LPT1:", PRINTER_ATTRIBUTE_NETWORK, 0, 1},
        {PRINTER_KIND_INSTALLED, L"Ne00:", 0, 1, 0},
        {PRINTER_KIND_PORT_DEVICE, L"Ne00:", 0, 0, 0},
        {PRINTER_KIND_INSTALLED, L"lpt1:", 0, 0, 1},  // prefix comparison is case-sensitive
    };
    for (const auto& c : cases) {
        CPrinterInfo r;
        r.m_nKind = c.kind;
        r.m_strPortName = c.port;
        r.m_dwAttributes = c.attributes;
        r.m_bForceLocal = c.forceLocal;
        EXPECT_EQ(c.network, r.IsNetworkPrinter()) << testing::PrintToString(std::wstring(c.port));
    }
}

// Field names must match exactly: MDL does not find MODEL, and mfg does not find MFG. An absent
// field gives an empty text, and the last field may lack its semicolon.
TEST(DeviceId, Fields) {
    const std::wstring id = L"MFG:Varnelo;MODEL:LP-1200;CMD:PCL;";
    EXPECT_EQ(L"Varnelo", CPrinterSystem::GetDeviceIdField(L"MFG", id));
    EXPECT_EQ(L"LP-1200", CPrinterSystem::GetDeviceIdField(L"MODEL", id));
    EXPECT_EQ(L"", CPrinterSystem::GetDeviceIdField(L"MDL", id));
    EXPECT_EQ(L"end", CPrinterSystem::GetDeviceIdField(L"X", L"A:b;X:end"));
    EXPECT_EQ(L"", CPrinterSystem::GetDeviceIdField(L"mfg", id)) << "case-sensitive";
}

TEST(DriverVersionFile, NamedAfterTheDataFileInsideItsFolder) {
    // The name after the last separator loses four characters from its last dot on and gets .VER.
    // So a.b.ppd becomes a.b.VER, long.ppdx keeps the x behind the cut, and a name without a dot
    // is just extended.
    const struct {
        const wchar_t* dataFile;
        const wchar_t* versionFile;
    } cases[] = {
        {L"C:\\WINDOWS\\SYSTEM\\KTLISTA.PPD", L"KTLISTA.VER"},
        {L"KTLISTB.PPD", L"KTLISTB.VER"},
        {L"C:\\x\\noext", L"noext.VER"},
        {L"C:\\x\\a.b.ppd", L"a.b.VER"},
        {L"C:\\x\\long.ppdx", L"longx.VER"},  // the dot and three characters go
        // Either slash and a drive's colon end a folder: the name stays in the
        // folder it is joined to.
        {L"C:\\x\\sub/../../evil.ppd", L"evil.VER"},
        {L"C:\\x/evil.ppd", L"evil.VER"},
        {L"C:evil.ppd", L"evil.VER"},
        {L"\\\\server\\share/evil.ppd", L"evil.VER"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.versionFile, DriverVersionFileName(c.dataFile)) << c.dataFile;
}

TEST_F(Printers, EmptySpoolerGivesAnEmptyList) {
    PrinterList list;
    EXPECT_EQ(1, ps.GetPrinterList(list, OS_WINXP));
    EXPECT_TRUE(list.empty());
    // An empty list with result 1 means there are no printers; result 0 means the spooler could
    // not be asked. Callers must look at the result and not at the list alone.
    spooler.enumFails = true;
    EXPECT_EQ(0, ps.GetPrinterList(list, OS_WINXP));
    EXPECT_EQ(1, trace.Count(L"GetPrinterList 2"));
}

// Three drivers cover the ways to a version: a complete file, one without Language and none at
// all. The version counts only together with the language; B therefore shows 1.00 although its
// file says 3.05.
TEST_F(Printers, ListRecordsWithVersionsFromVerFiles) {
    std::wstring sys = SystemFolder();
    Ver(sys + L"KTLISTA.VER", L"[Version]\r\nMainVersion=2.10\r\nLanguage=KOR\r\n");
    Ver(sys + L"KTLISTB.VER", L"[Version]\r\nMainVersion=3.05\r\n");
    // The first data file carries a folder and the others do not. The version files are found all
    // the same, because just the file name is used and joined to the system folder.
    spooler.drivers = {
        {L"DrvA", L"C:\\WINDOWS\\SYSTEM\\KTLISTA.PPD"}, {L"DrvB", L"KTLISTB.PPD"}, {L"DrvC", L"KTLISTC.PPD"}};
    spooler.printers = {{L"A", L"DrvA", L"LPT1:", 0x10, 0x1}, {L"B", L"DrvB", L"USB001"}, {L"C", L"DrvC", L"Ne00:"}};
    PrinterList list;
    ASSERT_EQ(1, ps.GetPrinterList(list, OS_WINXP));
    ASSERT_EQ(3u, list.size());
    EXPECT_EQ(L"A", list[0]->m_strPrinterName);
    EXPECT_EQ(PRINTER_KIND_INSTALLED, list[0]->m_nKind);
    EXPECT_EQ(0x10u, list[0]->m_dwAttributes);
    EXPECT_EQ(1u, list[0]->m_dwStatus);
    EXPECT_EQ(L"2.10", list[0]->m_strVersion);
    EXPECT_EQ(L"KOR", list[0]->m_strLanguage);
    EXPECT_EQ(L"1.00", list[1]->m_strVersion) << "MainVersion without Language";
    EXPECT_EQ(L"", list[1]->m_strLanguage);
    EXPECT_EQ(L"1.00", list[2]->m_strVersion) << "no version file";
    // The records belong to the caller until they are handed back here; the call also empties the
    // list, so it can be filled again.
    CPrinterSystem::FreePrinterList(list);
    EXPECT_TRUE(list.empty());
}

// The data file name is cut to KTPLANT and looked up as KTPLANT.VER in the system folder, where no
// such file exists. The result is 0 and both outputs keep their old text.
TEST_F(Printers, VersionFileIsNeverReadFromAnotherFolder) {
    // A version file planted beside the system folder, and a data file whose
    // name climbs there with forward slashes.
    std::wstring planted = Ver(SystemFolder() + L"..\\ktplanted\\KTPLANT.VER",
                               L"[Version]\r\nMainVersion=9.99\r\nLanguage=KOR\r\n");
    // Shows that the file is really there; without it, result 0 would prove nothing about the
    // folder.
    ASSERT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(planted.c_str()));
    std::wstring version = L"none", language = L"none";
    EXPECT_EQ(0, ps.GetDriverVersionAndLanguage(L"", L"C:\\drv\\x/../../ktplanted/KTPLANT.PPD", OS_WIN98, version,
                                                language));
    EXPECT_EQ(L"none", version);
    // RemoveDirectoryW takes an empty folder only, so the file goes first. TearDown tries to
    // delete it again and finds nothing, which does no harm.
    DeleteFileW(planted.c_str());
    RemoveDirectoryW(planted.substr(0, planted.find_last_of(L'\\')).c_str());
}

TEST_F(Printers, ListTakesTheDriversFromOneEnumerationAndOpensOnlyAPrinterWhoseDriverIsNotListed) {
    Ver(SystemFolder() + L"KTONCEA.VER", L"[Version]\r\nMainVersion=2.10\r\nLanguage=KOR\r\n");
    spooler.drivers = {{L"DrvA", L"C:\\x\\KTONCEA.PPD"}};
    // A1 and A2 share a driver, so one entry of the enumeration must serve both. X names a driver
    // that is not listed and is the one case in which opening the printer is worth the cost.
    spooler.printers = {{L"A1", L"DrvA", L"LPT1:"}, {L"A2", L"DrvA", L"USB001"}, {L"X", L"Gone", L"LPT2:"}};
    PrinterList list;
    ASSERT_EQ(1, ps.GetPrinterList(list, OS_WINXP));
    ASSERT_EQ(3u, list.size());
    std::vector<std::wstring> opened;
    // Picks the printer names out of the recorded calls: a call beginning with "open " has its
    // name from position 5 up to the next blank. With the blank at position 6 one character is
    // taken, as for X. Names containing blanks would be cut.
    for (const std::wstring& call : spooler.calls)
        if (call.rfind(L"open ", 0) == 0) opened.push_back(call.substr(5, call.find(L' ', 5) - 5));
    EXPECT_EQ(std::vector<std::wstring>{L"X"}, opened) << "only the printer whose driver the enumeration lacks";
    EXPECT_EQ(L"2.10", list[0]->m_strVersion);
    EXPECT_EQ(L"KOR", list[0]->m_strLanguage);
    EXPECT_EQ(L"2.10", list[1]->m_strVersion);
    EXPECT_EQ(L"KOR", list[1]->m_strLanguage);
    EXPECT_EQ(L"1.00", list[2]->m_strVersion);
    EXPECT_EQ(L"", list[2]->m_strLanguage);
    CPrinterSystem::FreePrinterList(list);
    EXPECT_EQ(0u, spooler.OpenPrinters());
}

TEST_F(Printers, VersionFileInTheDriverFolderOnTheNtFamily) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // The driver folder has a subfolder for each driver version. The driver below has version 3,
    // so its file is expected in \3, whatever folder its data file names.
    spooler.driverDirectory = std::wstring(temp) + L"ktdrivers";
    // WriteVer creates just the last folder, \3, so this one has to exist before.
    CreateDirectoryW(spooler.driverDirectory.c_str(), nullptr);
    Ver(spooler.driverDirectory + L"\\3\\KTDIRV.VER", L"[Version]\r\nMainVersion=1.50\r\nLanguage=ENG\r\n");
    spooler.drivers = {{L"Drv", L"C:\\x\\KTDIRV.PPD", 3}};
    spooler.printers = {{L"P", L"Drv", L"LPT1:"}};
    std::wstring version, language;
    // The process-wide kind says the opposite each time: the kind given decides.
    g_nOsKind = OS_VISTA_AND_LATER;
    // The data file is left empty: the driver is looked up through the printer P.
    EXPECT_EQ(1, ps.GetDriverVersionAndLanguage(L"P", L"", OS_WINXP, version, language));
    EXPECT_EQ(L"1.50", version);
    EXPECT_EQ(L"ENG", language);
    g_nOsKind = OS_WINXP;
    // Emptied, because a failed call leaves the output alone and the 1.50 from before would
    // remain.
    version.clear();
    // Not the NT family of the printer layer.
    EXPECT_EQ(0, ps.GetDriverVersionAndLanguage(L"P", L"", OS_VISTA_AND_LATER, version, language));
    EXPECT_EQ(L"", version);
    // The printer list hands its kind on.
    PrinterList list;
    ASSERT_EQ(1, ps.GetPrinterList(list, OS_WIN2000));
    ASSERT_EQ(1u, list.size());
    EXPECT_EQ(L"1.50", list[0]->m_strVersion);
    CPrinterSystem::FreePrinterList(list);
    // Again the global kind contradicts the argument. With OS_WIN98 the driver folder is not
    // searched, and the record falls back to 1.00.
    g_nOsKind = OS_WIN2000;
    ASSERT_EQ(1, ps.GetPrinterList(list, OS_WIN98));
    ASSERT_EQ(1u, list.size());
    EXPECT_EQ(L"1.00", list[0]->m_strVersion) << "no driver folder outside the NT family";
    CPrinterSystem::FreePrinterList(list);
    EXPECT_EQ(0u, spooler.OpenPrinters());
}

TEST_F(Printers, DriverListsAndInstalledCheck) {
    spooler.drivers = {{L"Varnelo LP-1200 Series", L"A.PPD", 3, {L"A.DLL", L"B.DLL"}}, {L"Other", L"O.PPD"}};
    // The two lists run in step: the data file at an index belongs to the driver name at the same
    // index.
    std::vector<std::wstring> names, data;
    ASSERT_EQ(1, ps.GetDriverInfoList(names, data));
    EXPECT_EQ((std::vector<std::wstring>{L"Varnelo LP-1200 Series", L"Other"}), names);
    EXPECT_EQ((std::vector<std::wstring>{L"A.PPD", L"O.PPD"}), data);
    int found = -1;
    // The result says that the check could be made; the answer is in found. With the last argument
    // 1 the whole driver name must match, so LP-1200 is not found. With 0 a part is enough, and it
    // is found inside "Varnelo LP-1200 Series".
    EXPECT_EQ(1, ps.IsDriverInstalled(L"LP-1200", found, 1));
    EXPECT_EQ(0, found);
    EXPECT_EQ(1, ps.IsDriverInstalled(L"LP-1200", found, 0));
    EXPECT_EQ(1, found);
    // Hides the fixture's member of the same name, so TearDown does not try to delete the paths
    // collected here.
    std::vector<std::wstring> files;
    EXPECT_EQ(1, ps.GetDriverFileInfo(L"Varnelo LP-1200 Series", files));
    EXPECT_EQ((std::vector<std::wstring>{SystemFolder() + L"\\A.DLL", SystemFolder() + L"\\B.DLL"}), files);
}

TEST_F(Printers, PortNameAndDefaultPrinter) {
    spooler.printers = {{L"P", L"Drv", L"USB001"}};
    std::wstring port;
    EXPECT_EQ(1, ps.KT204GetPortName(L"P", port));
    EXPECT_EQ(L"USB001", port);
    EXPECT_EQ(0, ps.KT204GetPortName(L"Q", port));
    EXPECT_EQ(1, trace.Count(L"KT204GetPortName 1"));

    // 9x branch: the default attribute, texts appended once.
    std::wstring steps, detail;
    // The first call sets the attribute and appends the texts. The second finds the printer to be
    // the default already and returns 1 without appending, so repeated calls do not pile up lines
    // in the caller's log.
    EXPECT_EQ(1, ps.MakeDefaultPrinter(L"P", OS_WIN98, steps, detail));
    EXPECT_TRUE(spooler.printers[0].attributes & PRINTER_ATTRIBUTE_DEFAULT);
    EXPECT_EQ(base::LoadText(IDS_STEP_DEFAULT_PRINTER), steps);
    EXPECT_EQ(base::LoadText(IDS_DETAIL_DEFAULT_SET), detail);
    EXPECT_EQ(1, ps.MakeDefaultPrinter(L"P", OS_WIN98, steps, detail));
    EXPECT_EQ(base::LoadText(IDS_STEP_DEFAULT_PRINTER), steps) << "already the default: nothing appended";
    spooler.printers[0].refuseSet = true;
    // The attribute has to be cleared as well; otherwise the call would end early with "already
    // the default" and never meet the refusal.
    spooler.printers[0].attributes = 0;
    EXPECT_EQ(0, ps.MakeDefaultPrinter(L"P", OS_WIN98, steps, detail));
    EXPECT_EQ(0, ps.MakeDefaultPrinter(L"Q", OS_WIN98, steps, detail));
    // Covers the failed calls too: a refused change must still close the printer.
    EXPECT_EQ(0u, spooler.OpenPrinters());
}

namespace {

// Stands in for the caller of the detection. It knows no USB printer, so model and manufacturer
// have to come from the device ID, and it keeps the reports in the order they arrive.
class FakeHost : public IPortDetectionHost {
public:
    bool LookupUsbPrinter(const std::wstring&, std::wstring&, std::wstring&) override { return false; }
    void Report(int group, const std::wstring& text, int detailClass) override {
        reports.push_back({group, text, detailClass});
    }
    struct Sent {
        int group;
        std::wstring text;
        int detailClass;
    };
    std::vector<Sent> reports;
};

}  // namespace

TEST_F(Printers, PortDevicesAndTheirReport) {
    FakeDeviceIo io;
    FakeDeviceInstaller installer;
    platform.Use(&io).Use(&installer);
    // The list of device IDs is shared by the whole process, so it is emptied before and after;
    // entries of other tests would otherwise mix with this one.
    CPrinterSystem::UsbDeviceIdList().clear();
    FakeHost host;

    // Nothing on the parallel port or USB: no record, no report.
    PrinterList list;
    ps.DetectPortDevices(list, OS_WIN98, &host, 1);
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(host.reports.empty());

    // One USB printer: one record and the report with its model and "USB".
    const wchar_t* path = L"\\\\?\\usb#vid_2c5a&pid_1200#1#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";
    // The same device is entered twice. The installer lists its path, in ANSI text, under the
    // first part of the class GUID, and the device fake below answers at that path. If the two
    // paths differed, the device would be listed but could not be opened.
    installer.entries[kUsbPrinterInterfaces[0].interfaceClass.Data1].push_back({base::ToCodePage(path, CP_ACP)});
    io.AddReplyDevice(path, kUsbPrinterInterfaces[0].dwIoControlCode, Ieee1284("MFG:Varnelo;MODEL:LP-1200;CMD:PCL;"));
    ps.DetectPortDevices(list, OS_WIN98, &host, 1);
    ASSERT_EQ(1u, list.size());
    EXPECT_EQ(PRINTER_KIND_PORT_DEVICE, list[0]->m_nKind);
    EXPECT_EQ(L"USB", list[0]->m_strPortName);
    EXPECT_EQ(L"LP-1200", list[0]->m_strModel) << "MODEL when there is no MDL";
    EXPECT_EQ(L"Varnelo", list[0]->m_strManufacturer);
    EXPECT_EQ(L"1.00", list[0]->m_strVersion);
    ASSERT_EQ(1u, host.reports.size());
    EXPECT_EQ(6, host.reports[0].group);
    EXPECT_EQ(5, host.reports[0].detailClass);
    EXPECT_EQ(base::Format(L"%s %s ] (%s)", base::LoadText(IDS_LOG_DEVICES_FOUND_PREFIX).c_str(), L"LP-1200", L"USB"),
              host.reports[0].text);

    // Without the report flag nothing is sent.
    CPrinterSystem::FreePrinterList(list);
    // The report flag is now 0. The count stays at 1, the report of the call before, although the
    // same printer is still connected.
    ps.DetectPortDevices(list, OS_WIN98, &host, 0);
    EXPECT_EQ(1u, host.reports.size());
    CPrinterSystem::FreePrinterList(list);
    CPrinterSystem::UsbDeviceIdList().clear();
}
