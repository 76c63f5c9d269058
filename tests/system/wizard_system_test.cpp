// The diagnosis wizard as a user meets it: opened from the tray, walked with
// its buttons, against the reference web service.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <winspool.h>

#include <algorithm>
#include <functional>
#include <vector>
#include <string>

#include "FlashVersionKey.h"
#include "core/OsKind.h"
#include "core/LogQueueFormat.h"
#include "lang/resource.h"
#include "shell/Messages.h"
#include "tests/common/RefService.h"
#include "tests/common/RegTools.h"
#include "tests/common/TestProcess.h"
#include "tests/common/WineSpooler.h"
#include "tools/vhw/VhwLoader.h"
#include "tools/robot/robot.h"

namespace {

const wchar_t kProductKey[] = L"SOFTWARE\\Varnelo\\KT204";
const wchar_t kFrameClass[] = L"Varnelo Printer 204";
const wchar_t kTrayClass[] = L"KT204 Tray";
const wchar_t kUserKey[] = L"VRN24TEST000001";
const wchar_t kCaption[] = L"퀸다프린터204 (사용자 번호 : VRN  24T  EST  000  001)";
constexpr UINT kTrayIconId = 130;
constexpr DWORD kWait = 30000;
constexpr int kNext = 12324, kCancel = 2;

std::wstring Folder() { return TestFolder(); }

bool WaitFor(const std::function<bool()>& done, DWORD timeout = kWait) {
    for (DWORD waited = 0; waited < timeout; waited += robot::kPollMs) {
        if (done()) return true;
        Sleep(robot::kPollMs);
    }
    return done();
}

// A control anywhere inside the wizard (its pages are child dialogs).
HWND Control(HWND sheet, int id) {
    for (HWND child : robot::child_windows(sheet))
        if (GetDlgCtrlID(child) == id && IsWindowVisible(child)) return child;
    return nullptr;
}

bool Enabled(HWND hwnd) { return hwnd && IsWindowEnabled(hwnd) && IsWindowVisible(hwnd); }

// The diagnosis page is the current one (whether its steps are still shown
// or a failed step has hidden them, and before its first texts when a
// question comes first).
bool OnDiagnosisPage(HWND sheet) {
    HWND page = PropSheet_GetCurrentPageHwnd(sheet);
    return page && GetDlgItem(page, IDC_STEP_TEXT_CONNECTION) != nullptr;
}

class Wizard : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(refsvc::Available()) << "the reference web service is not running";
        refsvc::Reset();
        regtools::DeleteTree(HKEY_LOCAL_MACHINE, kProductKey);
        regtools::SetString(HKEY_LOCAL_MACHINE, kProductKey, L"ProgramLng", L"KOR");
        regtools::SetString(HKEY_LOCAL_MACHINE, kProductKey, L"UserKey", kUserKey);
        regtools::SetNumber(HKEY_LOCAL_MACHINE, kProductKey, L"ProgramAutoExecPre", 1);
        regtools::SetString(HKEY_LOCAL_MACHINE, kProductKey, L"ServiceBaseUrl", refsvc::MainUrl());
        regtools::SetString(HKEY_LOCAL_MACHINE, kProductKey, L"UpdateServiceBaseUrl", refsvc::UpdateUrl());
        regtools::SetString(HKEY_LOCAL_MACHINE, kProductKey, L"ProbeHost", refsvc::ProbeHost());
        std::wstring line = L"\"" + Folder() + L"KT204.exe\"";
        ASSERT_TRUE(robot::start_process(line, Folder(), {}, m_process));
        robot::WindowQuery frame;
        frame.class_name = kFrameClass;
        frame.pid = m_process.pid;
        m_frame = robot::wait_window(frame, kWait);
        ASSERT_NE(nullptr, m_frame);
    }
    void TearDown() override {
        DWORD code;
        if (robot::wait_process(m_process, 0, &code) == robot::WaitResult::timeout) {
            robot::kill_process(m_process);
            robot::wait_process(m_process, 5000, &code);
        }
        robot::close_process(m_process);
        regtools::DeleteTree(HKEY_LOCAL_MACHINE, kProductKey);
    }
    ScopedFlashVersionKey m_flashKey;

    // Starts a job from the tray menu's command and waits for the wizard. A
    // command that arrives while the program still starts (its version check
    // runs then) is passed by, so it is given again until the wizard shows; one
    // that arrives while the job runs is passed by too.
    HWND OpenWizard(UINT command) {
        robot::WindowQuery q;
        q.title = kCaption;
        q.pid = m_process.pid;
        q.visible_only = true;
        for (DWORD start = GetTickCount(); GetTickCount() - start < 2 * kWait;) {
            robot::post(m_frame, WM_COMMAND, command, 0);
            if (HWND sheet = robot::wait_window(q, 5000)) return sheet;
        }
        return nullptr;
    }
    HWND Tray() const {
        robot::WindowQuery q;
        q.class_name = kTrayClass;
        q.pid = m_process.pid;
        return robot::wait_window(q, kWait);
    }

    robot::Process m_process;
    HWND m_frame = nullptr;
};

}  // namespace

TEST_F(Wizard, TrayCommandOpensTheCableGuideAndNextRunsTheSearch) {
    HWND sheet = OpenWizard(ID_TRAY_DIAGNOSIS);
    ASSERT_NE(nullptr, sheet) << "the wizard did not open with its caption";
    HWND intro = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (intro = Control(sheet, IDC_CABLE_INTRO_DIAG)) != nullptr; }));
    EXPECT_EQ(L"프린터 자동 진단을 하기 위해서 프린터 전원을 켜고 고객님의 PC에 프린터 케이블을 연결 하십시오.\n",
              robot::text_of(intro).value_or(L"?"));
    EXPECT_EQ(nullptr, Control(sheet, IDC_CABLE_INTRO_UPDATE)) << "the update introduction stays hidden";
    EXPECT_NE(nullptr, Control(sheet, IDC_FLASH_PARALLEL));
    EXPECT_NE(nullptr, Control(sheet, IDC_FLASH_USB));
    Screenshot(L"wizard-cable-guide.png");

    HWND next = robot::control(sheet, kNext);
    ASSERT_NE(nullptr, next);
    robot::post(sheet, PSM_PRESSBUTTON, PSBTN_NEXT, 0);
    ASSERT_TRUE(WaitFor([&] { return Control(sheet, IDC_SEARCH_PICTURE) != nullptr; }))
        << "the search page did not open";
    EXPECT_TRUE(IsWindow(sheet));
    // The search ends by letting the user go on or cancel.
    ASSERT_TRUE(WaitFor([&] { return Enabled(robot::control(sheet, kCancel)); }, 120000));
    Screenshot(L"wizard-search.png");
    // Escape now does what Cancel does: the wizard goes and the tray is idle.
    HWND focus = robot::control(sheet, kCancel);
    robot::post(focus, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
    robot::post(focus, WM_KEYUP, VK_ESCAPE, 0xC0010001);
    EXPECT_TRUE(WaitFor([&] { return !IsWindow(sheet); })) << "Escape did not leave the wizard";
}

TEST_F(Wizard, TrayDoubleClickBringsTheOpenWizardForward) {
    HWND sheet = OpenWizard(ID_TRAY_DRIVER_UPDATE);
    ASSERT_NE(nullptr, sheet);
    ASSERT_TRUE(WaitFor([&] { return Control(sheet, IDC_CABLE_INTRO_UPDATE) != nullptr; }))
        << "the driver update opens on the cable guide with its own introduction";
    // Another window of this test takes the foreground.
    HWND other = CreateWindowExW(0, L"STATIC", L"other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                                 nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, other);
    // The wizard takes the foreground once at its first activation, which
    // may come after this window's first try: the test asks again until the
    // foreground is this window's.
    ASSERT_TRUE(WaitFor([&] {
        if (GetForegroundWindow() != other) SetForegroundWindow(other);
        return GetForegroundWindow() == other;
    }));
    HWND tray = Tray();
    ASSERT_NE(nullptr, tray);
    robot::post(tray, WM_KT204_TRAYICON, kTrayIconId, WM_LBUTTONDBLCLK);
    EXPECT_TRUE(WaitFor([&] { return GetForegroundWindow() == sheet; })) << "the wizard came forward";
    EXPECT_EQ(nullptr, robot::find_window([&] {
                  robot::WindowQuery q;
                  q.class_name = L"#32768";
                  q.pid = m_process.pid;
                  q.visible_only = true;
                  return q;
              }()))
        << "no tray menu while the wizard runs";
    DestroyWindow(other);
}

TEST_F(Wizard, CancelOnTheSearchPageIsRecordedAtTheService) {
    HWND sheet = OpenWizard(ID_TRAY_DIAGNOSIS);
    ASSERT_NE(nullptr, sheet);
    robot::post(sheet, PSM_PRESSBUTTON, PSBTN_NEXT, 0);
    ASSERT_TRUE(WaitFor([&] { return Control(sheet, IDC_SEARCH_PICTURE) != nullptr; }));
    ASSERT_TRUE(WaitFor([&] { return Enabled(robot::control(sheet, kCancel)); }, 120000));
    // Work state that a cancelled wizard leaves cleared.
    regtools::SetNumber(HKEY_LOCAL_MACHINE, kProductKey, L"ProgramState", 5);
    regtools::SetString(HKEY_LOCAL_MACHINE, kProductKey, L"InstallDriverName", L"Varnelo LP-1200 Series");
    robot::post(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
    EXPECT_TRUE(robot::wait_destroyed(sheet, kWait));
    EXPECT_TRUE(WaitFor([] {
        return regtools::GetNumber(HKEY_LOCAL_MACHINE, kProductKey, L"ProgramState") == 0 &&
               regtools::GetString(HKEY_LOCAL_MACHINE, kProductKey, L"InstallDriverName").empty();
    })) << "the job keys are cleared after the wizard";
    // The cancellation record: group 7, "진단 취소", class 21.
    EXPECT_TRUE(WaitFor([&] {
        std::string log = refsvc::Log(L"SaveLog_3.1.0.asp");
        return log.find("loggroup=7&") != std::string::npos && log.find("\"진단 취소 #") != std::string::npos &&
               log.find("&logdetailclass=21&") != std::string::npos;
    })) << refsvc::Log(L"SaveLog_3.1.0.asp");
    // The frame is free again: the tray menu opens.
    robot::post(Tray(), WM_KT204_TRAYICON, kTrayIconId, WM_RBUTTONUP);
    HWND menu = robot::wait_menu(kWait, m_process.pid);
    EXPECT_NE(nullptr, menu);
    if (menu) robot::close_menu(menu, kWait);
}

namespace {

// Every printer and driver of the spooler goes, so the computer holds only
// what a test plants.
void EmptySpooler() {
    DWORD needed = 0, count = 0;
    EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, nullptr, 0, &needed, &count);
    std::vector<BYTE> buffer(needed + 1);
    if (EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, buffer.data(), needed, &needed, &count)) {
        auto* printers = reinterpret_cast<PRINTER_INFO_4W*>(buffer.data());
        for (DWORD i = 0; i < count; ++i) {
            HANDLE printer = nullptr;
            PRINTER_DEFAULTSW access = {nullptr, nullptr, PRINTER_ALL_ACCESS};
            if (OpenPrinterW(printers[i].pPrinterName, &printer, &access)) {
                DeletePrinter(printer);
                ClosePrinter(printer);
            }
        }
    }
    // The drivers of this program's environment and of the 9x one (where a
    // test run as Windows 98 plants them too).
    for (const wchar_t* environment : {static_cast<const wchar_t*>(nullptr), kEnvironment9x}) {
        wchar_t* env = const_cast<wchar_t*>(environment);
        needed = count = 0;
        EnumPrinterDriversW(nullptr, env, 1, nullptr, 0, &needed, &count);
        buffer.assign(needed + 1, 0);
        if (EnumPrinterDriversW(nullptr, env, 1, buffer.data(), needed, &needed, &count)) {
            auto* drivers = reinterpret_cast<DRIVER_INFO_1W*>(buffer.data());
            std::vector<std::wstring> names;
            for (DWORD i = 0; i < count; ++i) names.push_back(drivers[i].pName);
            for (const auto& name : names) DeletePrinterDriverW(nullptr, env, const_cast<wchar_t*>(name.c_str()));
        }
    }
}

// A planted computer: printers in Wine's spooler and the devices the virtual
// hardware answers with.
class PlantedWizard : public Wizard {
protected:
    void SetUp() override {
        std::wstring error;
        ASSERT_TRUE(vhw::InstallAndStart(TestFolder(), 120000, error)) << testing::PrintToString(error);
        vhw::SetUsbPrinters({});
        vhw::SetUsbTopology({}, {});
        EmptySpooler();
        ASSERT_TRUE(WriteBytes(DriverDirectory() + L"\\KTWIZ.PPD", kTestPpd));
        if (m_pProgramEnvironment) {
            ASSERT_TRUE(WriteBytes(DriverDirectory(m_pProgramEnvironment) + L"\\KTWIZ.PPD", kTestPpd));
        }
        // Another vendor's printer: put aside by its brand, never listed.
        ASSERT_TRUE(PlantPrinter(L"HP LaserJet 1020", L"LPT2:"));
        Wizard::SetUp();
    }
    void TearDown() override {
        Wizard::TearDown();
        EmptySpooler();
        vhw::RemoveParallelPrinter();
    }
    // A printer of the maker's driver, in this program's environment and in
    // the program's when that is another.
    bool PlantPrinter(const wchar_t* name, const wchar_t* port) {
        if (!AddTestDriver(name, L"KTWIZ.PPD")) return false;
        if (m_pProgramEnvironment && !AddTestDriver(name, L"KTWIZ.PPD", nullptr, m_pProgramEnvironment)) return false;
        return AddTestPrinter(name, port, name);
    }
    HWND WaitSearchEnd(HWND sheet) {
        EXPECT_TRUE(WaitFor([&] { return Control(sheet, IDC_SEARCH_PICTURE) != nullptr; }));
        // The search has ended once the user may go on or cancel.
        EXPECT_TRUE(WaitFor([&] { return Enabled(robot::control(sheet, kCancel)); }, 120000));
        return sheet;
    }
    // The spooler environment of the program under test when Wine runs it as
    // another Windows than this test program (nullptr: the same).
    const wchar_t* m_pProgramEnvironment = nullptr;
};

}  // namespace

// One printer of the maker, supported, whose device answers on the parallel
// port: no list, straight on to the diagnosis.
TEST_F(PlantedWizard, TheOnePrinterWhoseDeviceAnswersGoesStraightToTheDiagnosis) {
    vhw::SetParallelReply(vhw::Ieee1284Reply("MFG:Varnelo;CMD:GDI;MDL:LP-1200;CLS:PRINTER;"));
    ASSERT_TRUE(PlantPrinter(L"Varnelo LP-1200 Series", L"LPT1:"));
    HWND sheet = OpenWizard(ID_TRAY_DIAGNOSIS);
    ASSERT_NE(nullptr, sheet);
    robot::post(sheet, PSM_PRESSBUTTON, PSBTN_NEXT, 0);
    EXPECT_TRUE(WaitFor([&] { return OnDiagnosisPage(sheet); }, 120000)) << "the diagnosis page did not open";
    EXPECT_EQ(nullptr, Control(sheet, IDC_SEARCH_LIST)) << "no list was shown";
    // The service was asked about the device and the printer.
    EXPECT_NE(std::string::npos, refsvc::Log(L"GetDriverNameList_3.0.0.asp").find("LP-1200"));
    std::string support = refsvc::Log(L"IsSupportedPrinter_3.0.0_.asp");
    EXPECT_NE(std::string::npos, support.find("\"Varnelo LP-1200 Series\"")) << support;
    EXPECT_EQ(std::string::npos, support.find("LaserJet")) << "another vendor's printer is never asked about";
}

// Two printers of the maker and no device: the list, then the chosen one.
TEST_F(PlantedWizard, TwoPrintersAreListedAndTheChosenOneIsDiagnosed) {
    vhw::RemoveParallelPrinter();
    ASSERT_TRUE(PlantPrinter(L"Varnelo LP-1200 Series", L"LPT1:"));
    ASSERT_TRUE(PlantPrinter(L"Varnelo LC-3400MF Series", L"LPT2:"));
    HWND sheet = OpenWizard(ID_TRAY_DIAGNOSIS);
    ASSERT_NE(nullptr, sheet);
    robot::post(sheet, PSM_PRESSBUTTON, PSBTN_NEXT, 0);
    WaitSearchEnd(sheet);
    HWND list = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (list = Control(sheet, IDC_SEARCH_LIST)) != nullptr; })) << "no list";
    std::vector<std::vector<std::wstring>> rows;
    std::wstring error;
    ASSERT_TRUE(robot::read_list_view(list, rows, &error)) << testing::PrintToString(error);
    std::sort(rows.begin(), rows.end());
    std::vector<std::vector<std::wstring>> expected = {
        {L"Varnelo LC-3400MF Series", L"LPT2:", L"진단가능", L""},
        {L"Varnelo LP-1200 Series", L"LPT1:", L"진단가능", L""},
    };
    EXPECT_EQ(expected, rows);
    EXPECT_EQ(L"여러 대의 프린터가 검색되었습니다.\n진단할 프린터를 목록에서 선택해 주세요.",
              robot::text_of(Control(sheet, IDC_PAGE_TITLE)).value_or(L"?"));
    EXPECT_NE(nullptr, Control(sheet, IDC_SEARCH_NOTE));
    Screenshot(L"wizard-search-list.png");

    // Next without a choice asks for one and stays.
    robot::post(sheet, PSM_PRESSBUTTON, PSBTN_NEXT, 0);
    HWND box = robot::wait_message_box(m_process.pid, kWait);
    ASSERT_NE(nullptr, box);
    robot::MessageBoxInfo info;
    ASSERT_TRUE(robot::read_message_box(box, info));
    EXPECT_EQ(L"고객님의 프린터에 해당하는 이름을 선택해 주세요.", info.text);
    ASSERT_TRUE(robot::answer_message_box(box, IDOK, kWait));

    ASSERT_TRUE(robot::read_list_view(list, rows, &error));
    int chosen = -1;
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i][0] == L"Varnelo LC-3400MF Series") chosen = static_cast<int>(i);
    ASSERT_GE(chosen, 0);
    ASSERT_TRUE(robot::select_list_row(list, chosen, &error)) << testing::PrintToString(error);
    robot::post(sheet, PSM_PRESSBUTTON, PSBTN_NEXT, 0);
    EXPECT_TRUE(WaitFor([&] { return OnDiagnosisPage(sheet); }))
        << "the diagnosis page did not open for the chosen printer";
}

namespace {

std::string ReadAllBytes(const std::wstring& path) {
    std::string bytes;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return bytes;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof(buffer), &got, nullptr) && got) bytes.append(buffer, got);
    CloseHandle(file);
    return bytes;
}

std::wstring PrinterPort(const wchar_t* name) {
    HANDLE printer = nullptr;
    if (!OpenPrinterW(const_cast<wchar_t*>(name), &printer, nullptr)) return L"";
    DWORD needed = 0;
    GetPrinterW(printer, 2, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed + 1);
    std::wstring port;
    if (GetPrinterW(printer, 2, buffer.data(), needed, &needed))
        port = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data())->pPortName;
    ClosePrinter(printer);
    return port;
}

// Answers the next message box of the process whose text starts with the
// beginning given; false when another box came or none.
bool Answer(DWORD pid, const std::wstring& textStart, int button, std::wstring& seen) {
    HWND box = robot::wait_message_box(pid, 120000);
    if (!box) return false;
    robot::MessageBoxInfo info;
    if (!robot::read_message_box(box, info)) return false;
    seen = info.text;
    if (info.text.compare(0, textStart.size(), textStart) != 0) return false;
    return robot::answer_message_box(box, button, kWait);
}

const wchar_t kSpoolerKey[] = L"Software\\Wine\\Printing\\Spooler";
const wchar_t kPageSetupKey[] = L"Software\\Microsoft\\Internet Explorer\\PageSetup";
// Wine's version setting for one program file.
const wchar_t kProgramVersionKey[] = L"Software\\Wine\\AppDefaults\\KT204.exe";

// A Windows version the program is run as: Wine's name for it (nullptr: the
// prefix's own, Windows XP), the OS kind the program reports to the service,
// and whether its printer layer takes the NT branches.
struct WindowsVersion {
    const wchar_t* wine;
    int osKind;
    bool ntFamily;
};

void PrintTo(const WindowsVersion& version, std::ostream* out) {
    *out << (version.wine ? testing::PrintToString(std::wstring(version.wine)) : std::string("the prefix's Windows"));
}

// The main diagnosis under the prefix's Windows and, through Wine's setting
// for the program alone, under a 9x and another NT version.
class FullDiagnosis : public PlantedWizard, public testing::WithParamInterface<WindowsVersion> {
protected:
    void SetUp() override {
        if (GetParam().wine) {
            ASSERT_TRUE(regtools::SetString(HKEY_CURRENT_USER, kProgramVersionKey, L"Version", GetParam().wine));
            // Wine's spooler keeps the drivers of a program it runs as 9x in
            // the 9x environment, as Windows 98 keeps its own.
            if (!GetParam().ntFamily) m_pProgramEnvironment = kEnvironment9x;
        }
        PlantedWizard::SetUp();
    }
    void TearDown() override {
        PlantedWizard::TearDown();
        if (GetParam().wine) regtools::DeleteTree(HKEY_CURRENT_USER, kProgramVersionKey);
    }
    std::wstring Suffix() const { return GetParam().wine ? std::wstring(L"-") + GetParam().wine : L""; }
};

bool IsDefaultBySpooler(const wchar_t* name) {
    HANDLE printer = nullptr;
    if (!OpenPrinterW(const_cast<wchar_t*>(name), &printer, nullptr)) return false;
    DWORD needed = 0;
    GetPrinterW(printer, 2, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed + 1);
    bool flagged = GetPrinterW(printer, 2, buffer.data(), needed, &needed) &&
                   (reinterpret_cast<PRINTER_INFO_2W*>(buffer.data())->Attributes & PRINTER_ATTRIBUTE_DEFAULT);
    ClosePrinter(printer);
    return flagged;
}

}  // namespace

// A printer on the wrong port whose device answers on the parallel port: the
// diagnosis moves it to LPT1:, makes it the default printer, prints the test
// page and ends with the success summary, reported to the service and written
// to the local log.
TEST_P(FullDiagnosis, RepairsThePortAndEndsWithTheSummary) {
    vhw::SetParallelReply(vhw::Ieee1284Reply("MFG:Varnelo;CMD:GDI;MDL:LP-1200;CLS:PRINTER;"));
    ASSERT_TRUE(PlantPrinter(L"Varnelo LP-1200 Series", L"LPT2:"));
    // The test page goes from LPT1: into a file; the page margins are the
    // defaults, so the diagnosis asks nothing about them.
    std::wstring printed = TempFile(L"lpt1") + L".ps";
    regtools::SetString(HKEY_CURRENT_USER, kSpoolerKey, L"LPT1:", UnixPath(printed));
    for (const wchar_t* side : {L"margin_left", L"margin_top", L"margin_right", L"margin_bottom"})
        regtools::SetString(HKEY_CURRENT_USER, kPageSetupKey, side, L"0.750000");
    regtools::SetNumber(HKEY_LOCAL_MACHINE, kProductKey, L"UserLogSave", 1);
    wchar_t programFiles[MAX_PATH] = {};
    ExpandEnvironmentStringsW(L"%ProgramFiles%", programFiles, MAX_PATH);
    // The local log lives in the program's folder, as installed.
    CreateDirectoryW((std::wstring(programFiles) + L"\\Varnelo").c_str(), nullptr);
    CreateDirectoryW((std::wstring(programFiles) + L"\\Varnelo\\KT204").c_str(), nullptr);
    std::wstring logFile = std::wstring(programFiles) + L"\\Varnelo\\KT204\\KT204.log";
    DeleteFileW(logFile.c_str());

    HWND sheet = OpenWizard(ID_TRAY_DIAGNOSIS);
    ASSERT_NE(nullptr, sheet);
    robot::post(sheet, PSM_PRESSBUTTON, PSBTN_NEXT, 0);

    std::wstring seen;
    ASSERT_TRUE(Answer(m_process.pid, L"※ 진단 과정에서 다음의 작업을 수행했습니다.", IDYES, seen))
        << "the test print question names the repairs: " << testing::PrintToString(seen);
    EXPECT_NE(std::wstring::npos, seen.find(L"프린터 포트명를 변경하였습니다.")) << testing::PrintToString(seen);
    ASSERT_TRUE(Answer(m_process.pid, L"시험 인쇄 시간이 필요하므로", IDYES, seen)) << testing::PrintToString(seen);

    HWND title = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        title = Control(sheet, IDC_PAGE_TITLE);
        return title && robot::text_of(title).value_or(L"").find(L"프린터의 점검이 완료되었습니다") == 0;
    })) << "no success summary";
    EXPECT_EQ(L"프린터의 점검이 완료되었습니다. < Varnelo LP-1200 Series > 프린터로 인쇄할 수가 있습니다.",
              robot::text_of(title).value_or(L"?"));
    EXPECT_TRUE(WaitFor([&] { return Control(sheet, IDC_PIC_SUCCESS) != nullptr; })) << "no success picture";
    EXPECT_TRUE(WaitFor([&] { return robot::text_of(robot::control(sheet, 12325)).value_or(L"") == L"완료"; }))
        << "Finish does not read 완료";
    Screenshot(L"wizard-diagnosis-done" + Suffix() + L".png");

    // The program ran as the Windows asked for.
    std::string support = refsvc::Log(L"IsSupportedPrinter_3.0.0_.asp");
    EXPECT_NE(std::string::npos, support.find("&os=" + std::to_string(GetParam().osKind) + "&")) << support;
    // What was repaired: the port, and the default printer the way the
    // program's Windows keeps it (the 9x branch flags the printer itself).
    EXPECT_EQ(L"LPT1:", PrinterPort(L"Varnelo LP-1200 Series"));
    if (GetParam().ntFamily) {
        wchar_t defaultPrinter[256] = {};
        DWORD size = 256;
        ASSERT_TRUE(GetDefaultPrinterW(defaultPrinter, &size));
        EXPECT_EQ(L"Varnelo LP-1200 Series", std::wstring(defaultPrinter));
    } else {
        EXPECT_TRUE(IsDefaultBySpooler(L"Varnelo LP-1200 Series"));
    }
    EXPECT_TRUE(WaitFor([&] { return ReadAllBytes(printed).find("%%EOF") != std::string::npos; }))
        << "the test page did not come out of LPT1:";
    // The success report (group 1, the repairs' labels, class 1) and the local line.
    std::string log;
    EXPECT_TRUE(WaitFor([&] {
        log = refsvc::Log(L"SaveLog_3.1.0.asp");
        return log.find("\"[포트변경(LPT1:)]") != std::string::npos;
    })) << log;
    EXPECT_NE(std::string::npos, log.find("loggroup=1&drivername=Varnelo+LP%2D1200+Series")) << log;
    std::string local;
    EXPECT_TRUE(WaitFor([&] {
        local = ReadAllBytes(logFile);
        return !local.empty();
    }));
    std::wstring expectedLine = L"Varnelo LP-1200 Series 진단 성공 : [포트변경(LPT1:)]";
    int length = WideCharToMultiByte(CP_ACP, 0, expectedLine.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string expectedBytes(length > 0 ? length - 1 : 0, '\0');
    WideCharToMultiByte(CP_ACP, 0, expectedLine.c_str(), -1, expectedBytes.data(), length, nullptr, nullptr);
    EXPECT_NE(std::string::npos, local.find(expectedBytes)) << local;

    regtools::DeleteTree(HKEY_CURRENT_USER, kSpoolerKey);
    regtools::DeleteTree(HKEY_CURRENT_USER, kPageSetupKey);
    DeleteFileW(printed.c_str());
    DeleteFileW(logFile.c_str());
}

INSTANTIATE_TEST_SUITE_P(Windows, FullDiagnosis,
                         testing::Values(WindowsVersion{nullptr, OS_WINXP, true},
                                         WindowsVersion{L"win98", OS_WIN98, false},
                                         WindowsVersion{L"nt40", OS_NT4, true}),
                         [](const testing::TestParamInfo<WindowsVersion>& info) {
                             switch (info.param.osKind) {
                             case OS_WIN98: return std::string("Win98");
                             case OS_NT4: return std::string("Nt4");
                             default: return std::string("PrefixDefault");
                             }
                         });

namespace {

std::wstring ProgramFolder() {
    wchar_t programFiles[MAX_PATH] = {};
    ExpandEnvironmentStringsW(L"%ProgramFiles%", programFiles, MAX_PATH);
    return std::wstring(programFiles) + L"\\Varnelo\\KT204\\";
}

void DeleteStores() {
    for (const wchar_t* name : {L"KT204Answers.dat", L"KT204LogQueue.dat"}) {
        DeleteFileW((ProgramFolder() + name).c_str());
        DeleteFileW((ProgramFolder() + name + L".new").c_str());
    }
}

// The records of the queue file, in order (none when it is missing or broken).
std::vector<logq::Record> QueuedRecords() {
    std::vector<logq::Record> records;
    logq::Read(ReadAllBytes(ProgramFolder() + L"KT204LogQueue.dat"), records);
    return records;
}

class OfflineWizard : public PlantedWizard {
protected:
    void SetUp() override {
        CreateDirectoryW(ProgramFolder().substr(0, ProgramFolder().size() - 7).c_str(), nullptr);
        CreateDirectoryW(ProgramFolder().c_str(), nullptr);
        DeleteStores();
        PlantedWizard::SetUp();
    }
    void TearDown() override {
        PlantedWizard::TearDown();
        DeleteStores();
        regtools::DeleteTree(HKEY_CURRENT_USER, kSpoolerKey);
        regtools::DeleteTree(HKEY_CURRENT_USER, kPageSetupKey);
    }
    // Ends the program from its tray menu's Exit and starts it again.
    void Restart() {
        robot::post(m_frame, WM_COMMAND, ID_TRAY_EXIT, 0);
        DWORD code = 0;
        ASSERT_EQ(robot::WaitResult::exited, robot::wait_process(m_process, kWait, &code)) << "the program did not end";
        robot::close_process(m_process);
        std::wstring line = L"\"" + Folder() + L"KT204.exe\"";
        ASSERT_TRUE(robot::start_process(line, Folder(), {}, m_process));
        robot::WindowQuery frame;
        frame.class_name = kFrameClass;
        frame.pid = m_process.pid;
        m_frame = robot::wait_window(frame, kWait);
        ASSERT_NE(nullptr, m_frame);
    }
    // Finish on the diagnosis page once it is offered; the wizard closes.
    void Finish(HWND sheet) {
        ASSERT_TRUE(WaitFor([&] { return Enabled(robot::control(sheet, 12325)); }, 120000)) << "no Finish";
        robot::post(sheet, PSM_PRESSBUTTON, PSBTN_FINISH, 0);
        ASSERT_TRUE(robot::wait_destroyed(sheet, kWait));
    }
};

}  // namespace

// A search with the service up remembers its answers. With the service gone
// (its URLs and the probe host on loopback ports where nothing listens) the
// user gives up the repeat, is told once that the wizard works offline, and
// the diagnosis completes with the test page out of LPT1:; its log records
// wait in the queue, across a restart, and arrive in order once the service
// answers again.
TEST_F(OfflineWizard, TheDiagnosisCompletesOfflineAndItsRecordsArriveLater) {
    // A multifunction printer: the diagnosis would ask about its scan driver.
    vhw::SetParallelReply(vhw::Ieee1284Reply("MFG:Varnelo;CMD:GDI;MDL:LC-3400MF;CLS:PRINTER;"));
    ASSERT_TRUE(PlantPrinter(L"Varnelo LC-3400MF Series", L"LPT1:"));
    std::wstring printed = TempFile(L"lpt1") + L".ps";
    regtools::SetString(HKEY_CURRENT_USER, kSpoolerKey, L"LPT1:", UnixPath(printed));
    for (const wchar_t* side : {L"margin_left", L"margin_top", L"margin_right", L"margin_bottom"})
        regtools::SetString(HKEY_CURRENT_USER, kPageSetupKey, side, L"0.750000");

    // Online: the search goes straight to the diagnosis; the test print and
    // the scan driver are declined.
    HWND sheet = OpenWizard(ID_TRAY_DIAGNOSIS);
    ASSERT_NE(nullptr, sheet);
    robot::post(sheet, PSM_PRESSBUTTON, PSBTN_NEXT, 0);
    std::wstring seen;
    ASSERT_TRUE(Answer(m_process.pid, L"※ 진단 과정에서", IDNO, seen)) << testing::PrintToString(seen);
    ASSERT_TRUE(Answer(m_process.pid, L"스캔 드라이버가 설치되어 있지 않습니다.", IDNO, seen))
        << testing::PrintToString(seen);
    Finish(sheet);
    std::string store = ReadAllBytes(ProgramFolder() + L"KT204Answers.dat");
    EXPECT_NE(std::string::npos, store.find("GetDriverNameList_3.0.0.asp")) << store;
    EXPECT_NE(std::string::npos, store.find("IsSupportedPrinter_3.0.0_.asp")) << store;
    EXPECT_TRUE(QueuedRecords().empty()) << "the service got every record";

    // The service gone.
    regtools::SetString(HKEY_LOCAL_MACHINE, kProductKey, L"ServiceBaseUrl", L"http://127.0.0.1:8299/Server/");
    regtools::SetString(HKEY_LOCAL_MACHINE, kProductKey, L"ProbeHost", L"127.0.0.9");
    Restart();
    refsvc::Admin(L"POST", L"/admin/log/clear");
    sheet = OpenWizard(ID_TRAY_DIAGNOSIS);
    ASSERT_NE(nullptr, sheet);
    robot::post(sheet, PSM_PRESSBUTTON, PSBTN_NEXT, 0);
    ASSERT_TRUE(Answer(m_process.pid, L"네트워크가 준비되지 않았습니다.", IDNO, seen)) << testing::PrintToString(seen);
    HWND box = robot::wait_message_box(m_process.pid, 120000);
    ASSERT_NE(nullptr, box);
    robot::MessageBoxInfo info;
    ASSERT_TRUE(robot::read_message_box(box, info));
    EXPECT_EQ(0u, info.text.find(L"서버에 접속할 수 없어 저장해 둔 지원 정보로 진단합니다."))
        << testing::PrintToString(info.text);
    EXPECT_NE(std::wstring::npos, info.text.find(L"드라이버 다운로드와 설치는\n서버에 접속된 후에 할 수 있습니다."));
    SYSTEMTIME now;
    GetLocalTime(&now);
    std::wstring today =
        std::to_wstring(now.wYear) + L"년 " + std::to_wstring(now.wMonth) + L"월 " + std::to_wstring(now.wDay) + L"일";
    EXPECT_NE(std::wstring::npos, info.text.find(today)) << testing::PrintToString(info.text);
    Screenshot(L"offline-notice.png");
    ASSERT_TRUE(robot::answer_message_box(box, IDOK, kWait));

    ASSERT_TRUE(Answer(m_process.pid, L"※ 진단 과정에서", IDYES, seen)) << testing::PrintToString(seen);
    ASSERT_TRUE(Answer(m_process.pid, L"시험 인쇄 시간이 필요하므로", IDYES, seen)) << testing::PrintToString(seen);
    HWND title = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        title = Control(sheet, IDC_PAGE_TITLE);
        return title && robot::text_of(title).value_or(L"").find(L"프린터의 점검이 완료되었습니다") == 0;
    })) << "no success summary";
    EXPECT_TRUE(WaitFor([&] { return Control(sheet, IDC_PIC_SUCCESS) != nullptr; }));
    EXPECT_TRUE(WaitFor([&] { return ReadAllBytes(printed).find("%%EOF") != std::string::npos; }))
        << "the test page did not come out of LPT1:";
    // The scan driver question needs the service: a line says it was skipped.
    HWND guide = nullptr;
    EXPECT_TRUE(WaitFor([&] {
        guide = Control(sheet, IDC_PAGE_GUIDE);
        return guide && robot::text_of(guide).value_or(L"").find(L"스캔 드라이버 설치 여부는\n확인하지 않았습니다") !=
                            std::wstring::npos;
    })) << testing::PrintToString(guide ? robot::text_of(guide).value_or(L"?") : L"no guide");
    Screenshot(L"offline-diagnosis-done.png");
    Finish(sheet);

    // What the service did not get waits, with the job counter of its time.
    std::vector<logq::Record> queued = QueuedRecords();
    ASSERT_FALSE(queued.empty());
    EXPECT_TRUE(std::any_of(queued.begin(), queued.end(),
                            [](const logq::Record& r) {
                                return r.group == 1 && r.driverName == "Varnelo LC-3400MF Series" && r.detailClass == 6;
                            }))
        << "the success report is queued: " << ReadAllBytes(ProgramFolder() + L"KT204LogQueue.dat");
    EXPECT_EQ(std::string::npos, refsvc::Log(L"SaveLog_3.1.0.asp").find("\"seq\"")) << "nothing reached the service";

    // The service back: the first request of the next start (its version
    // check) sends them, in order, each once.
    regtools::SetString(HKEY_LOCAL_MACHINE, kProductKey, L"ServiceBaseUrl", refsvc::MainUrl());
    regtools::SetString(HKEY_LOCAL_MACHINE, kProductKey, L"ProbeHost", refsvc::ProbeHost());
    Restart();
    ASSERT_TRUE(WaitFor([] {
        return GetFileAttributesW((ProgramFolder() + L"KT204LogQueue.dat").c_str()) == INVALID_FILE_ATTRIBUTES;
    })) << "the queue was not sent";
    std::string log = refsvc::Log(L"SaveLog_3.1.0.asp");
    size_t at = 0;
    for (const logq::Record& r : queued) {
        std::string detail = "\"" + r.detail + "\"";
        size_t found = log.find(detail, at);
        ASSERT_NE(std::string::npos, found) << "not arrived in order: " << r.detail << "\n" << log;
        EXPECT_EQ(std::string::npos, log.find(detail, found + detail.size())) << "sent twice: " << r.detail;
        at = found + detail.size();
    }
    DeleteFileW(printed.c_str());
}
