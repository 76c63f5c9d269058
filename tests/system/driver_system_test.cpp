// Driver installation and update across a restart of Windows, as the user
// meets them: KT204 installed in its folder and started with Windows, the
// reference web service offering the driver package stand-ins, the robot
// driving the wizard. The program runs as our debuggee, so its restart
// request is caught and answered with success; the test then "restarts
// Windows" by starting the program exactly as its Run entry says.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>
#include <winspool.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FlashVersionKey.h"
#include "lang/resource.h"
#include "shell/Messages.h"
#include "tests/cleaner/ExpectedTexts.h"
#include "tests/common/DebuggeeRun.h"
#include "tests/common/RefService.h"
#include "tests/common/RegTools.h"
#include "tests/common/TestProcess.h"
#include "tests/common/WineSpooler.h"
#include "tools/robot/robot.h"
#include "tools/vhw/VhwLoader.h"

namespace {

const wchar_t kProductKey[] = L"SOFTWARE\\Varnelo\\KT204";
const wchar_t kRunKey[] = L"software\\Microsoft\\Windows\\CurrentVersion\\Run";
const wchar_t kRunValue[] = L"Varnelo Printer 204";
const wchar_t kFrameClass[] = L"Varnelo Printer 204";
const wchar_t kUserKey[] = L"VRN24TEST000001";
const wchar_t kCaption[] = L"퀸다프린터204 (사용자 번호 : VRN  24T  EST  000  001)";
const wchar_t kStandInKey[] = L"Software\\KT204Test\\DriverStandIn";
const wchar_t kSpoolerKey[] = L"Software\\Wine\\Printing\\Spooler";
const wchar_t kPageSetupKey[] = L"Software\\Microsoft\\Internet Explorer\\PageSetup";
const wchar_t kDriver[] = L"Varnelo LP-1200 Series";
const wchar_t kPackage[] = L"LP1200_KOR_210.exe";
const wchar_t kUninstallEntry[] = L"software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Varnelo LP-1200 Series";
constexpr DWORD kWait = 60000;
// A start after a restart waits for the network (10 s) before it fetches
// the cleaner's catalog; on a loaded machine a start takes its time too.
constexpr DWORD kLongWait = 180000;
constexpr int kNext = 12324, kFinish = 12325;

bool WaitFor(const std::function<bool()>& done, DWORD timeout = kWait) {
    for (DWORD start = GetTickCount(); GetTickCount() - start < timeout; Sleep(robot::kPollMs))
        if (done()) return true;
    return done();
}

std::string Utf8(const std::wstring& text) {
    int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::string ReadBytes(const std::wstring& path) {
    std::string bytes;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return bytes;
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof(buffer), &got, nullptr) && got) bytes.append(buffer, got);
    CloseHandle(file);
    return bytes;
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void RemoveTree(const std::wstring& folder) {
    // An empty name would be the current folder: the test programs' own.
    if (folder.empty()) return;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((folder + L"*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(folder + name + L"\\");
            else
                DeleteFileW((folder + name).c_str());
        } while (FindNextFileW(find, &found));
        FindClose(find);
    }
    RemoveDirectoryW(folder.c_str());
}

std::wstring ShellFolder(int csidl) {
    wchar_t path[MAX_PATH] = {};
    SHGetSpecialFolderPathW(nullptr, path, csidl, FALSE);
    return std::wstring(path) + L"\\";
}

std::wstring WindowsFolder() {
    wchar_t path[MAX_PATH] = {};
    GetWindowsDirectoryW(path, MAX_PATH);
    return std::wstring(path) + L"\\";
}

std::wstring TempPath() {
    wchar_t path[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, path);
    std::wstring folder = path;
    if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
    return folder;
}

// A text of the language module, with each "%s" filled in turn.
std::wstring Text(UINT id, const std::vector<std::wstring>& fill = {}) {
    HMODULE module = LoadLibraryExW((TestFolder() + L"Lang_KOR.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    wchar_t buffer[1024] = {};
    if (module) {
        LoadStringW(module, id, buffer, 1024);
        FreeLibrary(module);
    }
    std::wstring format = buffer, text;
    size_t next = 0;
    for (size_t at = 0; at < format.size(); ++at) {
        if (format.compare(at, 2, L"%s") == 0 && next < fill.size()) {
            text += fill[next++];
            ++at;
        } else {
            text += format[at];
        }
    }
    return text;
}

std::vector<std::wstring> DriverNames() {
    std::vector<std::wstring> names;
    DWORD needed = 0, count = 0;
    EnumPrinterDriversW(nullptr, nullptr, 1, nullptr, 0, &needed, &count);
    std::vector<BYTE> buffer(needed + 1);
    if (!EnumPrinterDriversW(nullptr, nullptr, 1, buffer.data(), needed, &needed, &count)) return names;
    auto* drivers = reinterpret_cast<DRIVER_INFO_1W*>(buffer.data());
    for (DWORD i = 0; i < count; ++i) names.push_back(drivers[i].pName);
    return names;
}

// Printer name and driver name of every local printer.
std::vector<std::pair<std::wstring, std::wstring>> Printers() {
    std::vector<std::pair<std::wstring, std::wstring>> list;
    DWORD needed = 0, count = 0;
    EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count);
    std::vector<BYTE> buffer(needed + 1);
    if (!EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.data(), needed, &needed, &count)) return list;
    auto* printers = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
    for (DWORD i = 0; i < count; ++i) list.emplace_back(printers[i].pPrinterName, printers[i].pDriverName);
    return list;
}

bool DriverInstalled(const std::wstring& name) {
    for (const auto& n : DriverNames())
        if (n == name) return true;
    return false;
}

bool PrinterOfDriver(const std::wstring& printer, const std::wstring& driver) {
    for (const auto& [p, d] : Printers())
        if (p == printer && d == driver) return true;
    return false;
}

// Every printer and driver of the spooler goes, so the computer holds only
// what a test plants.
void EmptySpooler() {
    for (const auto& [name, driver] : Printers()) {
        HANDLE printer = nullptr;
        PRINTER_DEFAULTSW access = {nullptr, nullptr, PRINTER_ALL_ACCESS};
        if (OpenPrinterW(const_cast<wchar_t*>(name.c_str()), &printer, &access)) {
            DeletePrinter(printer);
            ClosePrinter(printer);
        }
    }
    for (const auto& name : DriverNames()) DeletePrinterDriverW(nullptr, nullptr, const_cast<wchar_t*>(name.c_str()));
}

// Starts a program the way the wizard starts a setup program and waits for it.
bool RunAndWait(const std::wstring& commandLine, DWORD& exitCode) {
    std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
    line.push_back(L'\0');
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
    bool ended = WaitForSingleObject(pi.hProcess, 120000) == WAIT_OBJECT_0;
    GetExitCodeProcess(pi.hProcess, &exitCode);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return ended;
}

// A control anywhere inside the wizard (its pages are child dialogs), shown.
HWND Control(HWND sheet, int id) {
    for (HWND child : robot::child_windows(sheet))
        if (GetDlgCtrlID(child) == id && IsWindowVisible(child)) return child;
    return nullptr;
}

bool Enabled(HWND hwnd) { return hwnd && IsWindowEnabled(hwnd) && IsWindowVisible(hwnd); }

std::wstring TextOf(HWND sheet, int id) { return robot::text_of(Control(sheet, id)).value_or(L""); }

// A cleaner's catalog that does not list the LP-1200 (JSON text).
const char kOtherCatalog[] = "[PrinterLists]\\r\\ncount=1\\r\\n0=Varnelo SP-100\\r\\n";
// One that lists it, with an entry the cleaner can work with.
const char kLp1200Catalog[] =
    "[PrinterLists]\\r\\ncount=1\\r\\n0=Varnelo LP-1200 Series\\r\\n\\r\\n"
    "[Varnelo LP-1200 Series]\\r\\nSUPPORT_OS=17895697\\r\\nDRIVER_NAME=Varnelo LP-1200 Series\\r\\n"
    "PNP_ID=VARNELOLP-1200C4A1\\r\\nCHKSUM_ID=LPTENUM\\\\VARNELOLP-1200C4A1\\r\\nPREFIX_NAME=VLP12\\r\\n"
    "PRINT_PROCESSOR=VLP12PP\\r\\nLANGUAGE_MONITOR=VLP12LM\\r\\nINF_FILE=VLP12.INF\\r\\n"
    "VID_PID=VID_2C5A&PID_1200\\r\\nUNINSTALL_KEY=Varnelo LP-1200 Series\\r\\n"
    "FOLDER_NAME=Varnelo LP-1200 Cleanup\\r\\nICON_NAME=LP-1200 Cleanup\\r\\nRUN_ITEMS=VLP12Mon\\r\\n"
    "PORT_TYPE=0\\r\\n";

// The scenario of the LP-1200 alone: one Korean driver 2.10 set up by its
// setup program, with or without the test page; unless told otherwise the
// cleaner's catalog does not list the driver, so a resumed installation
// never starts the cleaner.
std::string Lp1200Scenario(bool testPage, const char* catalog = kOtherCatalog) {
    return std::string(
               "{\"name\": \"driver-restart\","
               " \"user_keys\": {\"check\": true, \"valid\": [\"VRN24TEST000001\"]},"
               " \"program\": {\"newest_version\": \"3.2.1\", \"min_version\": \"3.0.0\","
               "  \"known_versions\": [\"0.0.0\", \"3.0.0\", \"3.1.0\", \"3.2.0\", \"3.2.1\"]},"
               " \"unknown_model\": \"NOTINFO\","
               " \"catalog\": \"prt_info.ini\","
               " \"models\": [{\"names\": [\"Varnelo LP-1200 Series\", \"Varnelo LP-1200\", \"LP-1200\"],"
               "  \"supported\": \"TRUE\", \"printer_class\": \"LP\", \"driver_no\": \"1200\","
               "  \"driver_name\": \"Varnelo LP-1200 Series\", \"driver_names\": [\"Varnelo LP-1200 Series\"],"
               "  \"drivers\": [{\"language\": \"KOR\", \"language_name\": \"Korean\", \"version\": \"2.10\","
               "   \"setup\": \"EXE\", \"test_page\": \"") +
           (testPage ? "Y" : "N") +
           "\", \"driver_no\": \"1200\", \"file\": \"LP1200_KOR_210.exe\"}],"
           "  \"uninstall\": {\"key\": \"Varnelo LP-1200 Series\", \"program\": \"VLP12UN.EXE\"}}],"
           " \"files\": {\"LP1200_KOR_210.exe\": {\"path\": \"${KT204_STANDINS}/LP1200_KOR_210.exe\"},"
           "  \"prt_info.ini\": {\"text\": \"" +
           catalog + "\"}}}";
}

// The IJ-560 alone: an archive the user unpacks and installs by hand
// through the Add Printer wizard.
std::string Ij560Scenario() {
    return "{\"name\": \"driver-manual\","
           " \"user_keys\": {\"check\": true, \"valid\": [\"VRN24TEST000001\"]},"
           " \"program\": {\"newest_version\": \"3.2.1\", \"min_version\": \"3.0.0\","
           "  \"known_versions\": [\"0.0.0\", \"3.0.0\", \"3.1.0\", \"3.2.0\", \"3.2.1\"]},"
           " \"unknown_model\": \"NOTINFO\","
           " \"models\": [{\"names\": [\"Varnelo IJ-560\", \"IJ-560\"],"
           "  \"supported\": \"TRUE\", \"printer_class\": \"ip\", \"driver_no\": \"560\","
           "  \"driver_name\": \"Varnelo IJ-560\", \"driver_names\": [\"Varnelo IJ-560\"],"
           "  \"drivers\": [{\"language\": \"KOR\", \"language_name\": \"Korean\", \"version\": \"1.05\","
           "   \"setup\": \"ADD\", \"test_page\": \"N\", \"driver_no\": \"560\", \"file\": \"IJ560_KOR_105.exe\"}]}],"
           " \"files\": {\"IJ560_KOR_105.exe\": {\"path\": \"${KT204_STANDINS}/IJ560_KOR_105.exe\"}}}";
}

// The LC-3400MF multifunction printer alone, with its scan driver.
std::string Lc3400Scenario() {
    return "{\"name\": \"driver-scan\","
           " \"user_keys\": {\"check\": true, \"valid\": [\"VRN24TEST000001\"]},"
           " \"program\": {\"newest_version\": \"3.2.1\", \"min_version\": \"3.0.0\","
           "  \"known_versions\": [\"0.0.0\", \"3.0.0\", \"3.1.0\", \"3.2.0\", \"3.2.1\"]},"
           " \"unknown_model\": \"NOTINFO\","
           " \"models\": [{\"names\": [\"Varnelo LC-3400MF Series\", \"Varnelo LC-3400MF\", \"LC-3400MF\"],"
           "  \"supported\": \"TRUE\", \"printer_class\": \"C-LMFP\", \"driver_no\": \"3400\","
           "  \"driver_name\": \"Varnelo LC-3400MF Series\", \"driver_names\": [\"Varnelo LC-3400MF Series\"],"
           "  \"drivers\": [{\"language\": \"KOR\", \"language_name\": \"Korean\", \"version\": \"3.05\","
           "   \"setup\": \"EXE\", \"test_page\": \"Y\", \"driver_no\": \"3400\", \"file\": \"LC3400_KOR_305.exe\"}],"
           "  \"scan\": {\"supported\": \"Y\", \"file\": \"LC3400_Scan_KOR.exe\","
           "   \"uninstall_key\": \"Varnelo LC-3400MF Scan\"}}],"
           " \"files\": {\"LC3400_KOR_305.exe\": {\"path\": \"${KT204_STANDINS}/LC3400_KOR_305.exe\"},"
           "  \"LC3400_Scan_KOR.exe\": {\"path\": \"${KT204_STANDINS}/LC3400_Scan_KOR.exe\"}}}";
}

const wchar_t kScanEntry[] = L"software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Varnelo LC-3400MF Scan";

// One record of the service's SaveLog requests: group, driver name (as the
// query carries it), text and detail class.
struct LogRecord {
    int group;
    std::string driverQuery;
    std::wstring text;
    int detailClass;
};

size_t CountRecords(const LogRecord& r) {
    std::string log = refsvc::Log(L"SaveLog_3.1.0.asp");
    const std::string marker = "\"target\": \"";
    const std::string group = "loggroup=" + std::to_string(r.group) + "&";
    const std::string driver = "drivername=" + r.driverQuery + "&";
    const std::string detail = "logdetailclass=" + std::to_string(r.detailClass);
    std::string text(1, '"');
    text += Utf8(r.text);
    size_t n = 0;
    for (size_t at = log.find(marker); at != std::string::npos;) {
        size_t next = log.find(marker, at + marker.size());
        std::string entry = log.substr(at, next == std::string::npos ? std::string::npos : next - at);
        std::string target = entry.substr(0, entry.find('\n'));
        if (target.find(group) != std::string::npos && target.find(driver) != std::string::npos &&
            (target.find(detail + "&") != std::string::npos || target.find(detail + "\"") != std::string::npos) &&
            entry.find(text) != std::string::npos)
            ++n;
        at = next;
    }
    return n;
}

const char kDriverQuery[] = "Varnelo+LP%2D1200+Series";

class DriverJob : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(refsvc::Available()) << "the reference web service is not running";
        refsvc::Reset();
        EndFrames();
        std::wstring error;
        ASSERT_TRUE(vhw::InstallAndStart(TestFolder(), 120000, error)) << testing::PrintToString(error);
        vhw::SetUsbPrinters({});
        vhw::SetUsbTopology({}, {});
        vhw::RemoveParallelPrinter();
        Clean();

        // The installed program: started with Windows, its texts, and the
        // stand-ins' publisher trusted.
        m_install = ShellFolder(CSIDL_PROGRAM_FILES) + L"Varnelo\\KT204\\";
        RemoveTree(m_install);
        CreateDirectoryW((ShellFolder(CSIDL_PROGRAM_FILES) + L"Varnelo").c_str(), nullptr);
        CreateDirectoryW(m_install.c_str(), nullptr);
        ASSERT_TRUE(CopyFileW((TestFolder() + L"KT204.exe").c_str(), (m_install + L"KT204.exe").c_str(), FALSE));
        for (const wchar_t* file : {L"Lang_KOR.dll", L"VuzIvid.sys"})
            ASSERT_TRUE(CopyFileW((TestFolder() + file).c_str(), (m_install + file).c_str(), FALSE));
        regtools::DeleteTree(HKEY_LOCAL_MACHINE, kProductKey);
        auto set = [](const wchar_t* name, const std::wstring& value) {
            ASSERT_TRUE(regtools::SetString(HKEY_LOCAL_MACHINE, kProductKey, name, value));
        };
        set(L"ProgramLng", L"KOR");
        set(L"UserKey", kUserKey);
        set(L"ServiceBaseUrl", refsvc::MainUrl());
        set(L"UpdateServiceBaseUrl", refsvc::UpdateUrl());
        set(L"ProbeHost", refsvc::ProbeHost());
        std::string publisher = ReadBytes(StandIns() + L"publisher.txt");
        ASSERT_EQ(40u, publisher.size()) << "the stand-ins' publisher thumbprint";
        set(L"UpdatePublisher", std::wstring(publisher.begin(), publisher.end()));
        regtools::SetNumber(HKEY_LOCAL_MACHINE, kProductKey, L"ProgramAutoExecPre", 1);
        regtools::SetNumber(HKEY_LOCAL_MACHINE, kProductKey, L"ProgramAutoExec", 1);
        regtools::SetNumber(HKEY_LOCAL_MACHINE, kProductKey, L"LogCount", 5);

        // What a package run records, and the test page's way out of LPT1:.
        m_scratch = TempFolder(L"drv");
        m_runLog = m_scratch + L"runs.log";
        m_printed = TempFile(L"lpt1") + L".ps";
        ASSERT_TRUE(regtools::SetString(HKEY_CURRENT_USER, kSpoolerKey, L"LPT1:", UnixPath(m_printed)));
        for (const wchar_t* side : {L"margin_left", L"margin_top", L"margin_right", L"margin_bottom"})
            regtools::SetString(HKEY_CURRENT_USER, kPageSetupKey, side, L"0.750000");
    }

    void TearDown() override {
        for (auto& run : m_runs) run->Wait(0);
        m_runs.clear();
        EndFrames();
        Clean();
        vhw::RemoveParallelPrinter();
        RemoveTree(m_install);
        RemoveDirectoryW((ShellFolder(CSIDL_PROGRAM_FILES) + L"Varnelo").c_str());
        regtools::DeleteValue(HKEY_LOCAL_MACHINE, kRunKey, kRunValue);
        regtools::DeleteTree(HKEY_LOCAL_MACHINE, kProductKey);
        regtools::DeleteTree(HKEY_CURRENT_USER, kSpoolerKey);
        regtools::DeleteTree(HKEY_CURRENT_USER, kPageSetupKey);
        RemoveTree(m_scratch);
        DeleteFileW(m_printed.c_str());
        refsvc::Reset();
    }

    static std::wstring StandIns() { return TestFolder() + L"standins\\"; }
    static std::wstring Download() { return TempPath() + kPackage; }

    // Everything the packages and the wizard may have left: printers,
    // drivers, the Uninstall entries, the uninstallers, the downloads.
    static void Clean() {
        regtools::DeleteTree(HKEY_CURRENT_USER, kStandInKey);
        EmptySpooler();
        regtools::DeleteTree(HKEY_LOCAL_MACHINE, kUninstallEntry);
        regtools::DeleteTree(HKEY_LOCAL_MACHINE, kScanEntry);
        std::wstring drivers = ShellFolder(CSIDL_PROGRAM_FILES) + L"Varnelo Test Drivers\\";
        RemoveTree(drivers + L"LP1200_KOR_210\\");
        RemoveTree(drivers + L"LC3400_Scan_KOR\\");
        RemoveDirectoryW(drivers.c_str());
        DeleteFileW((WindowsFolder() + L"VLP12UN.EXE").c_str());
        for (const wchar_t* file : {kPackage, L"IJ560_KOR_105.exe", L"LC3400_Scan_KOR.exe"})
            DeleteFileW((TempPath() + file).c_str());
    }

    // Ends every frame left running (by a failed test) before and after.
    static void EndFrames() {
        robot::WindowQuery q;
        q.class_name = kFrameClass;
        for (HWND frame : robot::find_windows(q)) {
            robot::Process p;
            if (robot::open_process(robot::pid_of(frame), p)) {
                robot::kill_process(p);
                DWORD code;
                robot::wait_process(p, 10000, &code);
                robot::close_process(p);
            }
        }
    }

    void RecordRuns() { ASSERT_TRUE(regtools::SetString(HKEY_CURRENT_USER, kStandInKey, L"RunLog", m_runLog)); }

    // "<file>\t<role>\t<outcome>" of every package run recorded so far.
    std::vector<std::string> Runs() const {
        std::vector<std::string> runs;
        std::string text = ReadBytes(m_runLog);
        for (size_t at = 0; at < text.size();) {
            size_t end = text.find("\r\n", at);
            if (end == std::string::npos) break;
            std::string line = text.substr(at, end - at);
            size_t third = line.find('\t', line.find('\t', line.find('\t') + 1) + 1);
            runs.push_back(line.substr(0, third));
            at = end + 2;
        }
        return runs;
    }
    bool Ran(const std::string& record) const {
        for (const auto& r : Runs())
            if (r == record) return true;
        return false;
    }

    // The LP-1200 installed by its own package, as an older version (1.00)
    // whose update the service offers.
    void PlantOldDriver() {
        std::wstring copy = m_scratch + kPackage;
        ASSERT_TRUE(CopyFileW((StandIns() + kPackage).c_str(), copy.c_str(), FALSE));
        DWORD code = 1;
        ASSERT_TRUE(RunAndWait(L"\"" + copy + L"\"", code)) << "the package ended within 2 minutes";
        ASSERT_EQ(0u, code);
        ASSERT_TRUE(
            WriteBytes(DriverDirectory() + L"\\3\\VLP12.VER", "[Version]\r\nMainVersion=1.00\r\nLanguage=KOR\r\n"));
        DeleteFileW(copy.c_str());
        ASSERT_TRUE(PrinterOfDriver(kDriver, kDriver));
    }

    // The printer device of an LP-1200 answers on the parallel port; no
    // driver is installed.
    void PlantNewDevice() { vhw::SetParallelReply(vhw::Ieee1284Reply("MFG:Varnelo;CMD:GDI;MDL:LP-1200;CLS:PRINTER;")); }

    // Starts the program as our debuggee and waits for its frame.
    // With `followChildren` the programs it starts are debugged too.
    CDebuggeeRun* Start(const std::wstring& commandLine, bool followChildren = false) {
        m_runs.push_back(std::make_unique<CDebuggeeRun>());
        CDebuggeeRun* run = m_runs.back().get();
        run->FollowChildren(followChildren);
        if (!run->Start(commandLine)) {
            ADD_FAILURE() << "cannot start " << Utf8(commandLine);
            return nullptr;
        }
        robot::WindowQuery q;
        q.class_name = kFrameClass;
        q.pid = run->Pid();
        m_frame = robot::wait_window(q, kWait);
        EXPECT_NE(nullptr, m_frame) << "no frame window of " << Utf8(commandLine);
        return run;
    }
    CDebuggeeRun* StartInstalled() { return Start(L"\"" + m_install + L"KT204.exe\""); }

    // Windows starts again: the program comes back through its Run entry,
    // exactly as that entry names it.
    CDebuggeeRun* RestartWindows() {
        std::wstring line = regtools::GetString(HKEY_LOCAL_MACHINE, kRunKey, kRunValue);
        EXPECT_EQ(L"\"" + m_install + L"KT204.exe\"", line) << "the Run entry names the installed program";
        if (line == L"(missing)") return nullptr;
        return Start(line);
    }

    HWND WaitWizard(DWORD pid, DWORD timeout = kWait) {
        robot::WindowQuery q;
        q.title = kCaption;
        q.pid = pid;
        q.visible_only = true;
        return robot::wait_window(q, timeout);
    }

    // The message boxes the process shows, for a failure's message.
    static std::string Boxes(DWORD pid) {
        std::string text = "message boxes:";
        robot::WindowQuery q;
        q.class_name = robot::kDialogClass;
        q.pid = pid;
        q.visible_only = true;
        for (HWND box : robot::find_windows(q)) {
            robot::MessageBoxInfo info;
            if (robot::read_message_box(box, info, 2000)) text += " [" + Utf8(info.text) + "]";
        }
        return text;
    }

    // Waits for the next message box of the process, checks its text and
    // answers it.
    void Answer(DWORD pid, const std::wstring& text, int button, DWORD timeout = kWait) {
        HWND box = robot::wait_message_box(pid, timeout);
        if (!box) Screenshot(L"driver-no-message-box.png");
        ASSERT_NE(nullptr, box) << "no message box; expected: " << Utf8(text);
        robot::MessageBoxInfo info;
        ASSERT_TRUE(robot::read_message_box(box, info));
        ASSERT_EQ(Utf8(text), Utf8(info.text));
        EXPECT_EQ(Utf8(Text(IDS_PRODUCT_NAME)), Utf8(info.title));
        ASSERT_TRUE(robot::answer_message_box(box, button, kWait));
    }

    // The driver update from the tray up to the question the driver-update
    // page asks: cable guide, search (one record), its summary, Next.
    HWND OpenDriverUpdate(CDebuggeeRun* run) {
        // A command that arrives while the program still starts (its version
        // check runs then) is passed by: it is given again until the wizard
        // shows.
        HWND sheet = nullptr;
        for (DWORD start = GetTickCount(); !sheet && GetTickCount() - start < kLongWait;) {
            robot::post(m_frame, WM_COMMAND, ID_TRAY_DRIVER_UPDATE, 0);
            sheet = WaitWizard(run->Pid(), 5000);
        }
        if (!sheet) {
            Screenshot(L"driver-no-wizard.png");
            ADD_FAILURE() << "the wizard did not open; " << Boxes(run->Pid());
            return nullptr;
        }
        EXPECT_TRUE(WaitFor([&] { return Control(sheet, IDC_CABLE_INTRO_UPDATE) != nullptr; }));
        robot::post(sheet, PSM_PRESSBUTTON, PSBTN_NEXT, 0);
        EXPECT_TRUE(WaitFor([&] { return Control(sheet, IDC_SEARCH_PICTURE) != nullptr; })) << "no search page";
        // One record: the search ends with its summary and Next.
        EXPECT_TRUE(WaitFor([&] { return Enabled(robot::control(sheet, kNext)); }, kLongWait))
            << "the search did not end with Next; title: " << Utf8(TextOf(sheet, IDC_PAGE_TITLE));
        Screenshot(L"driver-search-summary.png");
        robot::post(sheet, PSM_PRESSBUTTON, PSBTN_NEXT, 0);
        return sheet;
    }

    // The installation's check: the test page printed into the file behind
    // LPT1: and confirmed, then the summary.
    void ConfirmTestPage(DWORD pid, HWND sheet) {
        ASSERT_NO_FATAL_FAILURE(Answer(pid, Text(IDS_DIAG_TEST_PRINT_ASK), IDYES, kLongWait));
        EXPECT_TRUE(WaitFor([&] { return ReadBytes(m_printed).find("%%EOF") != std::string::npos; }))
            << "the test page did not come out of LPT1:";
        ASSERT_NO_FATAL_FAILURE(Answer(pid, Text(IDS_DIAG_TEST_PRINTED_ASK), IDYES));
        EXPECT_TRUE(WaitFor([&] {
            return TextOf(sheet, IDC_PAGE_GUIDE) == Text(IDS_INSTALL_DONE_GUIDE_FMT, {kDriver}) &&
                   Enabled(robot::control(sheet, kFinish));
        })) << "no success summary; title: "
            << Utf8(TextOf(sheet, IDC_PAGE_TITLE)) << ", guide: " << Utf8(TextOf(sheet, IDC_PAGE_GUIDE));
        EXPECT_EQ(Utf8(Text(IDS_INSTALL_DONE_TITLE)), Utf8(TextOf(sheet, IDC_PAGE_TITLE)));
        EXPECT_NE(nullptr, Control(sheet, IDC_PIC_SUCCESS)) << "the success picture";
        wchar_t defaultPrinter[256] = {};
        DWORD size = 256;
        EXPECT_TRUE(GetDefaultPrinterW(defaultPrinter, &size));
        EXPECT_EQ(Utf8(kDriver), Utf8(defaultPrinter)) << "the new printer became the default printer";
    }

    // The package the wizard ran left the driver, its printer on LPT1:, its
    // version file and its Uninstall entry, and the download is gone.
    void ExpectNewDriverInstalled() {
        EXPECT_TRUE(PrinterOfDriver(kDriver, kDriver)) << "the printer of the new driver";
        std::string version = ReadBytes(DriverDirectory() + L"\\3\\VLP12.VER");
        EXPECT_NE(std::string::npos, version.find("MainVersion=2.10")) << version;
        EXPECT_NE(L"(missing)", regtools::GetString(HKEY_LOCAL_MACHINE, kUninstallEntry, L"UninstallString"));
        EXPECT_FALSE(Exists(Download())) << "the downloaded setup program is deleted";
    }

    DWORD State() const { return regtools::GetNumber(HKEY_LOCAL_MACHINE, kProductKey, L"ProgramState"); }
    std::wstring Value(const wchar_t* name) const { return regtools::GetString(HKEY_LOCAL_MACHINE, kProductKey, name); }
    // The job keys as the frame's clearing leaves them.
    bool JobCleared() const {
        return State() == 0 && Value(L"InstallDriverName").empty() && Value(L"InstallLanguageCode").empty() &&
               Value(L"InstallDriverVersion").empty() && Value(L"InstallMethod").empty() &&
               Value(L"DeleteDriverName").empty() && Value(L"DownloadDriverFile").empty();
    }
    std::string JobText() const {
        return "ProgramState " + std::to_string(State()) + ", InstallDriverName " + Utf8(Value(L"InstallDriverName")) +
               ", InstallMethod " + Utf8(Value(L"InstallMethod")) + ", DeleteDriverName " +
               Utf8(Value(L"DeleteDriverName")) + ", DownloadDriverFile " + Utf8(Value(L"DownloadDriverFile"));
    }

    std::wstring m_install, m_scratch, m_runLog, m_printed;
    std::vector<std::unique_ptr<CDebuggeeRun>> m_runs;
    HWND m_frame = nullptr;
    ScopedFlashVersionKey m_flashKey;
};

}  // namespace

// An installed printer whose driver is older than the service's: the old
// driver is removed by its own uninstaller, the restart is asked for and
// caught, and after the restart the new driver is installed, its test page
// printed and the success summary shown.
TEST_F(DriverJob, AnUpdateRemovesTheOldDriverAndInstallsTheNewOneAfterTheRestart) {
    ASSERT_NO_FATAL_FAILURE(PlantOldDriver());
    ASSERT_NO_FATAL_FAILURE(RecordRuns());
    ASSERT_TRUE(refsvc::LoadScenario(Lp1200Scenario(true)));
    CDebuggeeRun* first = StartInstalled();
    ASSERT_NE(nullptr, first);
    ASSERT_TRUE(first->Intercepting()) << "the restart request cannot be caught";

    HWND sheet = OpenDriverUpdate(first);
    ASSERT_NE(nullptr, sheet);
    ASSERT_NO_FATAL_FAILURE(
        Answer(first->Pid(), Text(IDS_UPD_NEW_VERSION_ASK_FMT, {kDriver, L"2.10", L"Korean"}), IDYES, kLongWait));
    ASSERT_NO_FATAL_FAILURE(Answer(first->Pid(), Text(IDS_UPD_REMOVE_NOTICE), IDOK, kLongWait));

    // The old driver is gone; the page offers the restart.
    HWND now = nullptr;
    ASSERT_TRUE(WaitFor(
        [&] {
            now = Control(sheet, IDC_RADIO_RESTART_NOW);
            return now && Enabled(robot::control(sheet, kFinish));
        },
        kLongWait))
        << "no restart choice; title: " << Utf8(TextOf(sheet, IDC_PAGE_TITLE));
    Screenshot(L"driver-update-restart-choice.png");
    EXPECT_EQ(Utf8(Text(IDS_UPD_STATUS_REMOVED)), Utf8(TextOf(sheet, IDC_PAGE_STATUS)));
    EXPECT_FALSE(DriverInstalled(kDriver)) << "the old driver is removed";
    EXPECT_TRUE(Printers().empty()) << "with its printer";
    EXPECT_EQ(L"(missing)", regtools::GetString(HKEY_LOCAL_MACHINE, kUninstallEntry, L"UninstallString"));
    EXPECT_TRUE(Ran("Uninstall.exe\tuninstall\tremoved")) << "the driver's own uninstaller ran";
    EXPECT_TRUE(Ran("VLP12UN.EXE\tprogram\tran")) << "the uninstall program the service names ran";
    EXPECT_FALSE(Ran("LP1200_KOR_210.exe\tsetup\tinstalled")) << "no setup before the restart";
    EXPECT_TRUE(WaitFor([] {
        return CountRecords({1, kDriverQuery, Text(IDS_LOG_DRIVER_REMOVED), 2}) == 1;
    })) << refsvc::Log(L"SaveLog_3.1.0.asp");
    // The job for the next start.
    EXPECT_EQ(3u, State());
    EXPECT_EQ(Utf8(kDriver), Utf8(Value(L"DeleteDriverName")));
    EXPECT_EQ(Utf8(kDriver), Utf8(Value(L"InstallDriverName")));
    EXPECT_EQ(L"KOR", Value(L"InstallLanguageCode"));
    EXPECT_EQ(L"2.10", Value(L"InstallDriverVersion"));
    EXPECT_EQ(L"EXE", Value(L"InstallMethod"));
    EXPECT_EQ(1u, regtools::GetNumber(HKEY_LOCAL_MACHINE, kProductKey, L"TestPage"));
    EXPECT_EQ(Utf8(Download()), Utf8(Value(L"DownloadDriverFile")));
    EXPECT_TRUE(Exists(Download())) << "the download waits for the restart";

    // Restart now.
    ASSERT_TRUE(robot::click(now));
    LRESULT checked = 0;
    ASSERT_TRUE(robot::send(now, BM_GETCHECK, 0, 0, &checked));
    ASSERT_EQ(BST_CHECKED, checked);
    robot::post(sheet, PSM_PRESSBUTTON, PSBTN_FINISH, 0);
    ASSERT_TRUE(first->Wait(kWait)) << "the program did not exit after asking for the restart";
    std::vector<UINT> calls = first->ExitWindowsCalls();
    ASSERT_EQ(1u, calls.size()) << "one restart request";
    EXPECT_EQ(static_cast<UINT>(EWX_REBOOT), calls[0] & EWX_REBOOT);
    EXPECT_EQ(3u, State()) << "the job survives the program's end";
    EXPECT_EQ(Utf8(kDriver), Utf8(Value(L"InstallDriverName")));

    // Windows starts again: the program asks to install the new driver.
    CDebuggeeRun* second = RestartWindows();
    ASSERT_NE(nullptr, second);
    ASSERT_NE(nullptr, robot::wait_message_box(second->Pid(), kLongWait)) << "no question after the restart";
    EXPECT_EQ(0u, State()) << "the resume clears the state before it asks";
    ASSERT_NO_FATAL_FAILURE(
        Answer(second->Pid(), Text(IDS_RESUME_INSTALL_NEW_ASK_FMT, {kDriver, L"2.10"}), IDYES, kLongWait));
    HWND resumed = WaitWizard(second->Pid());
    ASSERT_NE(nullptr, resumed) << "the wizard did not open for the resumed installation";
    ASSERT_NO_FATAL_FAILURE(ConfirmTestPage(second->Pid(), resumed));
    Screenshot(L"driver-update-installed-after-restart.png");
    EXPECT_TRUE(Ran("LP1200_KOR_210.exe\tsetup\tinstalled"));
    ASSERT_NO_FATAL_FAILURE(ExpectNewDriverInstalled());
    EXPECT_TRUE(WaitFor([] {
        return CountRecords({1, kDriverQuery, Text(IDS_LOG_UPDATE_INSTALLED_FMT, {L"2.10", L"KOR"}), 2}) == 1;
    })) << refsvc::Log(L"SaveLog_3.1.0.asp");
    EXPECT_NE(std::string::npos, refsvc::Log(L"GetNewCleanerIniURL_3.0.0.asp").find("\"target\""))
        << "the cleaner's catalog was fetched after the restart";
    EXPECT_EQ(0u, regtools::GetNumber(HKEY_LOCAL_MACHINE, kProductKey, L"ExecutionCleaner"));

    robot::post(resumed, PSM_PRESSBUTTON, PSBTN_FINISH, 0);
    EXPECT_TRUE(robot::wait_destroyed(resumed, kWait));
    EXPECT_TRUE(WaitFor([&] { return JobCleared(); })) << JobText();
    EXPECT_TRUE(second->ExitWindowsCalls().empty()) << "no second restart";
}

// A printer device without a driver, first installation by a setup program
// with the test page: all in one run, no restart.
TEST_F(DriverJob, AFirstInstallationWithTheTestPageEndsInTheSameRun) {
    PlantNewDevice();
    ASSERT_NO_FATAL_FAILURE(RecordRuns());
    ASSERT_TRUE(refsvc::LoadScenario(Lp1200Scenario(true)));
    CDebuggeeRun* run = StartInstalled();
    ASSERT_NE(nullptr, run);
    HWND sheet = OpenDriverUpdate(run);
    ASSERT_NE(nullptr, sheet);
    ASSERT_NO_FATAL_FAILURE(Answer(run->Pid(), Text(IDS_UPD_NOT_INSTALLED_ASK_FMT, {kDriver}), IDYES, kLongWait));
    ASSERT_NO_FATAL_FAILURE(ConfirmTestPage(run->Pid(), sheet));
    Screenshot(L"driver-first-install-done.png");
    EXPECT_EQ(std::vector<std::string>{"LP1200_KOR_210.exe\tsetup\tinstalled"}, Runs());
    ASSERT_NO_FATAL_FAILURE(ExpectNewDriverInstalled());
    EXPECT_TRUE(WaitFor([] {
        return CountRecords({1, kDriverQuery, Text(IDS_LOG_NEW_INSTALLED_FMT, {L"2.10", L"KOR"}), 22}) == 1;
    })) << refsvc::Log(L"SaveLog_3.1.0.asp");
    EXPECT_EQ(5u, State()) << "a first installation is under way";

    robot::post(sheet, PSM_PRESSBUTTON, PSBTN_FINISH, 0);
    EXPECT_TRUE(robot::wait_destroyed(sheet, kWait));
    EXPECT_TRUE(WaitFor([&] { return JobCleared(); })) << JobText();
    EXPECT_TRUE(run->ExitWindowsCalls().empty()) << "no restart";
    robot::WindowQuery frame;
    frame.class_name = kFrameClass;
    frame.pid = run->Pid();
    EXPECT_NE(nullptr, robot::find_window(frame)) << "the program keeps running";
}

// Without the test page the setup program is only started: the wizard
// closes with "exit the program", the program ends, and its next start finds
// the driver installed and reports the first installation.
TEST_F(DriverJob, AFirstInstallationWithoutTheTestPageIsFinishedAtTheNextStart) {
    PlantNewDevice();
    ASSERT_NO_FATAL_FAILURE(RecordRuns());
    ASSERT_TRUE(refsvc::LoadScenario(Lp1200Scenario(false)));
    CDebuggeeRun* first = StartInstalled();
    ASSERT_NE(nullptr, first);
    HWND sheet = OpenDriverUpdate(first);
    ASSERT_NE(nullptr, sheet);
    ASSERT_NO_FATAL_FAILURE(Answer(first->Pid(), Text(IDS_UPD_NOT_INSTALLED_ASK_FMT, {kDriver}), IDYES, kLongWait));

    // The setup runs on its own; the wizard and the program end.
    EXPECT_TRUE(robot::wait_destroyed(sheet, kLongWait)) << "the wizard did not close";
    ASSERT_TRUE(first->Wait(kWait)) << "the program did not exit";
    EXPECT_TRUE(first->ExitWindowsCalls().empty()) << "no restart";
    EXPECT_EQ(5u, State());
    EXPECT_EQ(Utf8(kDriver), Utf8(Value(L"InstallDriverName")));
    EXPECT_EQ(L"2.10", Value(L"InstallDriverVersion"));
    EXPECT_EQ(L"EXE", Value(L"InstallMethod"));
    EXPECT_EQ(0u, regtools::GetNumber(HKEY_LOCAL_MACHINE, kProductKey, L"TestPage"));
    EXPECT_EQ(6u, regtools::GetNumber(HKEY_LOCAL_MACHINE, kProductKey, L"LogCount"))
        << "the closing wizard stepped the log count";
    ASSERT_TRUE(WaitFor([&] { return Ran("LP1200_KOR_210.exe\tsetup\tinstalled"); }, kLongWait))
        << "the setup program did not finish";
    EXPECT_TRUE(DriverInstalled(kDriver));
    EXPECT_EQ(0u, CountRecords({1, kDriverQuery, Text(IDS_LOG_NEW_INSTALLED_FMT, {L"2.10", L"KOR"}), 22}))
        << "not yet reported";

    // The next start finds the driver: the first installation is reported,
    // the log count stepped and the job cleared.
    CDebuggeeRun* second = RestartWindows();
    ASSERT_NE(nullptr, second);
    EXPECT_TRUE(WaitFor(
        [] {
            return CountRecords({1, kDriverQuery, Text(IDS_LOG_NEW_INSTALLED_FMT, {L"2.10", L"KOR"}), 22}) == 1;
        },
        kLongWait))
        << refsvc::Log(L"SaveLog_3.1.0.asp");
    EXPECT_TRUE(WaitFor([&] { return JobCleared(); })) << JobText();
    EXPECT_EQ(7u, regtools::GetNumber(HKEY_LOCAL_MACHINE, kProductKey, L"LogCount")) << "and the report stepped it";
    EXPECT_EQ(nullptr, WaitWizard(second->Pid(), 0)) << "no wizard without the test page";
    EXPECT_EQ(nullptr, robot::wait_message_box(second->Pid(), 0)) << "no question";
    EXPECT_EQ(std::vector<std::string>{"LP1200_KOR_210.exe\tsetup\tinstalled"}, Runs()) << "the setup ran once";
    EXPECT_TRUE(second->ExitWindowsCalls().empty());
}

// A setup program whose signature does not check out is never started: the
// user is told, the download is deleted and no job is left behind.
TEST_F(DriverJob, AnUnsignedOrStrangerSignedSetupProgramIsRefused) {
    PlantNewDevice();
    ASSERT_NO_FATAL_FAILURE(RecordRuns());
    for (const char* scenario : {"driver-unsigned.json", "driver-stranger.json"}) {
        SCOPED_TRACE(scenario);
        ASSERT_TRUE(refsvc::LoadScenario(std::string("{\"path\": \"") + scenario + "\"}"));
        CDebuggeeRun* run = StartInstalled();
        ASSERT_NE(nullptr, run);
        HWND sheet = OpenDriverUpdate(run);
        ASSERT_NE(nullptr, sheet);
        ASSERT_NO_FATAL_FAILURE(Answer(run->Pid(), Text(IDS_UPD_NOT_INSTALLED_ASK_FMT, {kDriver}), IDYES, kLongWait));
        ASSERT_NO_FATAL_FAILURE(Answer(run->Pid(), Text(IDS_DOWNLOAD_NOT_TRUSTED_FMT, {kPackage}), IDOK, kLongWait));
        EXPECT_TRUE(WaitFor([&] { return Enabled(robot::control(sheet, kFinish)); })) << "the wizard ends with Finish";
        EXPECT_EQ(Utf8(Text(IDS_UPD_INSTALL_CANCELLED_FMT, {kDriver})), Utf8(TextOf(sheet, IDC_PAGE_TITLE)));
        Screenshot(std::wstring(L"driver-refused-") + (scenario[7] == 'u' ? L"unsigned" : L"stranger") + L".png");
        EXPECT_TRUE(Runs().empty()) << "the setup program never ran";
        EXPECT_FALSE(Exists(Download())) << "the download is deleted";
        EXPECT_FALSE(DriverInstalled(kDriver));
        EXPECT_EQ(L"(missing)", regtools::GetString(HKEY_LOCAL_MACHINE, kUninstallEntry, L"UninstallString"));

        robot::post(sheet, PSM_PRESSBUTTON, PSBTN_FINISH, 0);
        EXPECT_TRUE(robot::wait_destroyed(sheet, kWait));
        EXPECT_TRUE(WaitFor([&] { return JobCleared(); })) << JobText();
        EXPECT_EQ(0u, CountRecords({1, kDriverQuery, Text(IDS_LOG_NEW_INSTALLED_FMT, {L"2.10", L"KOR"}), 22}));
        EXPECT_TRUE(run->ExitWindowsCalls().empty());
        run->Wait(0);
        EndFrames();
    }
}

// A driver installed by hand: the wizard downloads the archive, the
// driver-install page starts it and then the Add Printer wizard, and the
// test page proves the printer the user added.
TEST_F(DriverJob, AManualInstallationGoesThroughTheDriverInstallPage) {
    const wchar_t driver[] = L"Varnelo IJ-560";
    vhw::SetParallelReply(vhw::Ieee1284Reply("MFG:Varnelo;CMD:GDI;MDL:IJ-560;CLS:PRINTER;"));
    ASSERT_NO_FATAL_FAILURE(RecordRuns());
    // The archive installs the driver and its printer, as the user would.
    ASSERT_TRUE(regtools::SetNumber(HKEY_CURRENT_USER, kStandInKey, L"UnpackInstalls", 1));
    ASSERT_TRUE(refsvc::LoadScenario(Ij560Scenario()));
    CDebuggeeRun* run = StartInstalled();
    ASSERT_NE(nullptr, run);
    HWND sheet = OpenDriverUpdate(run);
    ASSERT_NE(nullptr, sheet);
    ASSERT_NO_FATAL_FAILURE(Answer(run->Pid(), Text(IDS_UPD_NOT_INSTALLED_ASK_FMT, {driver}), IDYES, kLongWait));
    ASSERT_TRUE(WaitFor([&] {
        return TextOf(sheet, IDC_PAGE_GUIDE) == Text(IDS_UPD_ADD_GUIDE) && Enabled(robot::control(sheet, kNext));
    })) << "the manual installation is not prepared; title: "
        << Utf8(TextOf(sheet, IDC_PAGE_TITLE));
    EXPECT_EQ(5u, State());
    EXPECT_EQ(L"ADD", Value(L"InstallMethod"));
    EXPECT_TRUE(WaitFor([&] {
        return CountRecords({1, "Varnelo+IJ%2D560", Text(IDS_LOG_ADD_DRIVER), 2}) == 1;
    })) << refsvc::Log(L"SaveLog_3.1.0.asp");
    EXPECT_TRUE(Runs().empty()) << "nothing started before the user goes on";

    // Next: the driver-install page starts the archive.
    robot::post(sheet, PSM_PRESSBUTTON, PSBTN_NEXT, 0);
    ASSERT_TRUE(WaitFor([&] { return Ran("IJ560_KOR_105.exe\tsetup\tunpacked and installed"); }, kLongWait))
        << "the archive did not run";
    EXPECT_EQ(Utf8(Text(IDS_MANUAL_UNPACK_GUIDE)), Utf8(TextOf(sheet, IDC_PAGE_GUIDE)));
    Screenshot(L"driver-manual-unpack.png");
    EXPECT_TRUE(DriverInstalled(driver));

    // Next opens the Add Printer wizard, the next one prints the test page.
    // (The page's state steps right after its buttons: a Next that comes in
    // between shows the step again, so Next is pressed until the question.)
    ASSERT_TRUE(WaitFor([&] { return Enabled(robot::control(sheet, kNext)); }));
    robot::post(sheet, PSM_PRESSBUTTON, PSBTN_NEXT, 0);
    ASSERT_TRUE(WaitFor([&] { return TextOf(sheet, IDC_PAGE_STATUS) == Text(IDS_UPD_STATUS_MANUAL_INSTALL); }))
        << "the Add Printer step did not come";
    HWND box = nullptr;
    for (DWORD start = GetTickCount(); !box && GetTickCount() - start < kLongWait;) {
        if (Enabled(robot::control(sheet, kNext))) robot::post(sheet, PSM_PRESSBUTTON, PSBTN_NEXT, 0);
        box = robot::wait_message_box(run->Pid(), 5000);
    }
    ASSERT_NE(nullptr, box) << "no test page question";
    EXPECT_TRUE(WaitFor([&] { return ReadBytes(m_printed).find("%%EOF") != std::string::npos; }))
        << "the test page did not come out of LPT1:";
    ASSERT_NO_FATAL_FAILURE(Answer(run->Pid(), Text(IDS_DIAG_TEST_PRINTED_ASK), IDYES));
    EXPECT_TRUE(WaitFor([&] {
        return TextOf(sheet, IDC_PAGE_TITLE) == Text(IDS_INSTALL_DONE_GUIDE_FMT, {driver}) &&
               Enabled(robot::control(sheet, kFinish));
    })) << "no success summary; title: "
        << Utf8(TextOf(sheet, IDC_PAGE_TITLE));
    Screenshot(L"driver-manual-done.png");
    EXPECT_TRUE(PrinterOfDriver(driver, driver));

    robot::post(sheet, PSM_PRESSBUTTON, PSBTN_FINISH, 0);
    EXPECT_TRUE(robot::wait_destroyed(sheet, kWait));
    EXPECT_TRUE(WaitFor([&] { return JobCleared(); })) << JobText();
    EXPECT_TRUE(run->ExitWindowsCalls().empty());
}

// A multifunction printer whose printer driver the user declines and whose
// scan driver he wants: the scan driver alone is downloaded and set up, and
// the wizard closes with nothing left to resume.
TEST_F(DriverJob, TheScanDriverAloneIsInstalledWhenThePrinterDriverIsDeclined) {
    const wchar_t driver[] = L"Varnelo LC-3400MF Series";
    vhw::SetParallelReply(vhw::Ieee1284Reply("MFG:Varnelo;CMD:GDI;MDL:LC-3400MF;CLS:PRINTER;"));
    ASSERT_NO_FATAL_FAILURE(RecordRuns());
    ASSERT_TRUE(refsvc::LoadScenario(Lc3400Scenario()));
    CDebuggeeRun* run = StartInstalled();
    ASSERT_NE(nullptr, run);
    HWND sheet = OpenDriverUpdate(run);
    ASSERT_NE(nullptr, sheet);
    ASSERT_NO_FATAL_FAILURE(Answer(run->Pid(), Text(IDS_UPD_NOT_INSTALLED_ASK_FMT, {driver}), IDNO, kLongWait));
    ASSERT_NO_FATAL_FAILURE(Answer(run->Pid(), Text(IDS_UPD_SCAN_INSTALL_ASK_FMT, {driver}), IDYES, kLongWait));

    // The scan setup runs and the wizard closes by itself.
    EXPECT_TRUE(robot::wait_destroyed(sheet, kLongWait)) << "the wizard did not close";
    EXPECT_EQ(std::vector<std::string>{"LC3400_Scan_KOR.exe\tsetup\tinstalled"}, Runs());
    EXPECT_NE(L"(missing)", regtools::GetString(HKEY_LOCAL_MACHINE, kScanEntry, L"UninstallString"))
        << "the scan driver's Uninstall entry";
    EXPECT_FALSE(DriverInstalled(driver)) << "no printer driver";
    EXPECT_FALSE(Exists(TempPath() + L"LC3400_Scan_KOR.exe")) << "the scan download is deleted";
    EXPECT_TRUE(WaitFor([&] {
        return CountRecords({1, "Varnelo+LC%2D3400MF+Series", Text(IDS_LOG_SCAN_INSTALLED), 3}) == 1;
    })) << refsvc::Log(L"SaveLog_3.1.0.asp");
    EXPECT_TRUE(WaitFor([&] {
        return JobCleared() && Value(L"ScanInstallDriverFileName").empty() && Value(L"ScanUninstallKey").empty() &&
               regtools::GetNumber(HKEY_LOCAL_MACHINE, kProductKey, L"IsInstallScan") == 0;
    })) << JobText();
    EXPECT_TRUE(run->ExitWindowsCalls().empty());
    robot::WindowQuery frame;
    frame.class_name = kFrameClass;
    frame.pid = run->Pid();
    EXPECT_NE(nullptr, robot::find_window(frame)) << "the program keeps running";
}

// With autostart on, and with autostart off and a right-click on the tray
// icon before the cleaner's restart (the menu saves the settings): the job
// the cleaner step leaves must bring the program back either way.
class CleanerRestart : public DriverJob, public testing::WithParamInterface<bool> {
protected:
    bool AutostartOff() const { return GetParam(); }
    // Right-clicks the tray icon of the program and closes the menu it opens.
    void RightClickTray(DWORD pid) {
        robot::WindowQuery q;
        q.class_name = L"KT204 Tray";
        q.pid = pid;
        HWND tray = robot::wait_window(q, kWait);
        ASSERT_NE(nullptr, tray);
        ASSERT_TRUE(robot::post(tray, WM_KT204_TRAYICON, 130, WM_RBUTTONUP));
        HWND menu = robot::wait_menu(kWait, pid);
        ASSERT_NE(nullptr, menu) << "the tray menu did not open";
        Screenshot(L"driver-cleaner-tray-menu.png");
        EXPECT_TRUE(robot::close_menu(menu, kWait));
    }
};

// An update whose old driver the restart took away, with the cleaner asked
// for: the start after the restart runs the cleaner for the driver the
// cleaner's catalog lists, the cleaner asks for another restart, and the
// start after that one installs the new driver.
TEST_P(CleanerRestart, TheCleanerRunsAfterTheRestartAndTheNextRestartInstallsTheNewDriver) {
    if (AutostartOff()) regtools::SetNumber(HKEY_LOCAL_MACHINE, kProductKey, L"ProgramAutoExec", 0);
    ASSERT_TRUE(CopyFileW((TestFolder() + L"KTCleaner.exe").c_str(), (m_install + L"KTCleaner.exe").c_str(), FALSE));
    ASSERT_NO_FATAL_FAILURE(RecordRuns());
    ASSERT_TRUE(refsvc::LoadScenario(Lp1200Scenario(true, kLp1200Catalog)));
    // The job the update left for its restart; the package waits in the
    // temporary folder.
    ASSERT_TRUE(CopyFileW((StandIns() + kPackage).c_str(), Download().c_str(), FALSE));
    auto set = [](const wchar_t* name, const std::wstring& value) {
        ASSERT_TRUE(regtools::SetString(HKEY_LOCAL_MACHINE, kProductKey, name, value));
    };
    set(L"DeleteDriverName", kDriver);
    set(L"InstallDriverName", kDriver);
    set(L"InstallLanguageCode", L"KOR");
    set(L"InstallDriverVersion", L"2.10");
    set(L"InstallMethod", L"EXE");
    set(L"DownloadDriverFile", Download());
    for (const auto& [name, value] : std::vector<std::pair<const wchar_t*, DWORD>>{
             {L"ProgramState", 3}, {L"TestPage", 1}, {L"DownloadDriverOk", 1}, {L"ExecutionCleaner", 1}})
        ASSERT_TRUE(regtools::SetNumber(HKEY_LOCAL_MACHINE, kProductKey, name, value));
    ASSERT_FALSE(DriverInstalled(kDriver)) << "the old driver is gone";
    regtools::DeleteValue(HKEY_LOCAL_MACHINE, kRunKey, kRunValue);

    // Windows has started again: the program starts the cleaner.
    CDebuggeeRun* first = Start(L"\"" + m_install + L"KT204.exe\"", true);
    ASSERT_NE(nullptr, first);
    DWORD cleaner = first->WaitChildStarted(L"KTCleaner.exe", kLongWait);
    ASSERT_NE(0u, cleaner) << "the cleaner was not started; " << Boxes(first->Pid())
                           << "; the catalog: " << ReadBytes(m_install + L"prt_info.ini") << "; "
                           << refsvc::Log(L"GetNewCleanerIniURL_3.0.0.asp");
    EXPECT_TRUE(WaitFor([] {
        return CountRecords({1, kDriverQuery, Text(IDS_LOG_CLEANER_STARTED), 8}) == 1;
    })) << refsvc::Log(L"SaveLog_3.1.0.asp");
    EXPECT_TRUE(WaitFor([&] { return State() == 3; })) << JobText();
    EXPECT_EQ(0u, regtools::GetNumber(HKEY_LOCAL_MACHINE, kProductKey, L"ExecutionCleaner"));
    EXPECT_TRUE(WaitFor([&] {
        return regtools::GetString(HKEY_LOCAL_MACHINE, kRunKey, kRunValue) == L"\"" + m_install + L"KT204.exe\"";
    })) << "the Run entry brings the program back";
    EXPECT_EQ(Utf8(kDriver), Utf8(Value(L"InstallDriverName")));
    EXPECT_EQ(Utf8(kDriver), Utf8(Value(L"DeleteDriverName")));

    // The cleaner works through the entry its /d argument names, tells the
    // user and asks for the restart.
    HWND notice = nullptr;
    ASSERT_TRUE(WaitFor(
        [&] {
            robot::WindowQuery q;
            q.class_name = robot::kDialogClass;
            q.pid = cleaner;
            q.visible_only = true;
            for (HWND dialog : robot::find_windows(q))
                if (robot::control(dialog, robot::kMessageBoxTextId)) notice = dialog;
            return notice != nullptr;
        },
        kLongWait))
        << "the cleaner's notice did not come";
    robot::MessageBoxInfo info;
    ASSERT_TRUE(robot::read_message_box(notice, info));
    EXPECT_EQ(Utf8(CLEANER_FINAL_NOTICE), Utf8(info.text));
    Screenshot(L"driver-cleaner-notice.png");
    ASSERT_TRUE(robot::answer_message_box(notice, IDOK, kWait));
    ASSERT_TRUE(first->WaitChildEnded(cleaner, kWait)) << "the cleaner did not end";
    std::vector<CDebuggeeRun::ExitWindowsCall> calls = first->AllExitWindowsCalls();
    ASSERT_EQ(1u, calls.size()) << "one restart request";
    EXPECT_EQ(cleaner, calls[0].pid);
    EXPECT_EQ("KTCleaner.exe", Utf8(calls[0].image));
    EXPECT_EQ(static_cast<UINT>(EWX_REBOOT), calls[0].flags & EWX_REBOOT);
    std::wstring folderLine;
    for (const std::wstring& line : first->Lines())
        if (line.rfind(L"KTCleaner : KTCRemoveFolder: ", 0) == 0 &&
            line.find(L"Varnelo LP-1200 Cleanup") != std::wstring::npos)
            folderLine = line;
    EXPECT_FALSE(folderLine.empty()) << "the cleaner did not read the LP-1200 entry";
    EXPECT_EQ(3u, State()) << "the job waits for the restart";
    if (AutostartOff()) {
        // The user opens the tray menu before Windows restarts: the job and
        // the Run entry stay.
        ASSERT_NO_FATAL_FAILURE(RightClickTray(first->Pid()));
        EXPECT_EQ(3u, State()) << "after the tray menu; " << JobText();
        EXPECT_EQ(Utf8(L"\"" + m_install + L"KT204.exe\""),
                  Utf8(regtools::GetString(HKEY_LOCAL_MACHINE, kRunKey, kRunValue)))
            << "the Run entry after the tray menu";
    }

    // The restart ends the program; Windows starts again and the program
    // asks to install the new driver.
    first->Wait(0);
    CDebuggeeRun* second = RestartWindows();
    ASSERT_NE(nullptr, second);
    ASSERT_NO_FATAL_FAILURE(
        Answer(second->Pid(), Text(IDS_RESUME_INSTALL_NEW_ASK_FMT, {kDriver, L"2.10"}), IDYES, kLongWait));
    HWND resumed = WaitWizard(second->Pid());
    ASSERT_NE(nullptr, resumed) << "the wizard did not open for the resumed installation";
    ASSERT_NO_FATAL_FAILURE(ConfirmTestPage(second->Pid(), resumed));
    EXPECT_TRUE(Ran("LP1200_KOR_210.exe\tsetup\tinstalled"));
    ASSERT_NO_FATAL_FAILURE(ExpectNewDriverInstalled());
    EXPECT_TRUE(WaitFor([] {
        return CountRecords({1, kDriverQuery, Text(IDS_LOG_UPDATE_INSTALLED_FMT, {L"2.10", L"KOR"}), 2}) == 1;
    })) << refsvc::Log(L"SaveLog_3.1.0.asp");
    EXPECT_EQ(1u, CountRecords({1, kDriverQuery, Text(IDS_LOG_CLEANER_STARTED), 8})) << "the cleaner ran once";

    robot::post(resumed, PSM_PRESSBUTTON, PSBTN_FINISH, 0);
    EXPECT_TRUE(robot::wait_destroyed(resumed, kWait));
    EXPECT_TRUE(WaitFor([&] { return JobCleared(); })) << JobText();
    EXPECT_TRUE(second->ExitWindowsCalls().empty()) << "no further restart";
}

INSTANTIATE_TEST_SUITE_P(Autostart, CleanerRestart, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("OffAndTrayMenu") : std::string("On");
                         });
