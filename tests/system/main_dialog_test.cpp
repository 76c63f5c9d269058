// The main dialog as a user meets it: opened from the tray, its pages in both
// layouts, its settings check boxes, the user log page and the copy button.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "FlashVersionKey.h"
#include "lang/resource.h"
#include "shell/Messages.h"
#include "tests/common/RefService.h"
#include "tests/common/RegTools.h"
#include "tests/common/TestProcess.h"
#include "tools/robot/robot.h"

namespace {

const wchar_t kProductKey[] = L"SOFTWARE\\Varnelo\\KT204";
const wchar_t kFrameClass[] = L"Varnelo Printer 204";
const wchar_t kTrayClass[] = L"KT204 Tray";
const wchar_t kUserKey[] = L"ABCDEFGHIJKLMNO";
const wchar_t kProduct[] = L"퀸다프린터204";
constexpr UINT kTrayIconId = 130;
constexpr DWORD kWait = 30000;

bool WaitFor(const std::function<bool()>& done, DWORD timeout = kWait) {
    for (DWORD waited = 0; waited < timeout; waited += robot::kPollMs) {
        if (done()) return true;
        Sleep(robot::kPollMs);
    }
    return done();
}

std::wstring ProgramFolder() {
    wchar_t folder[MAX_PATH] = L"";
    GetEnvironmentVariableW(L"ProgramFiles", folder, MAX_PATH);
    return std::wstring(folder) + L"\\Varnelo\\KT204\\";
}
std::wstring LogPath() { return ProgramFolder() + L"KT204.log"; }

DWORD GetNumber(const wchar_t* name) { return regtools::GetNumber(HKEY_LOCAL_MACHINE, kProductKey, name); }

// One running KT204, ended when the test is over.
class Program {
public:
    Program() {
        std::wstring line = L"\"" + TestFolder() + L"KT204.exe\"";
        started = robot::start_process(line, TestFolder(), {}, process);
    }
    ~Program() {
        DWORD code;
        if (started && robot::wait_process(process, 0, &code) == robot::WaitResult::timeout) {
            robot::kill_process(process);
            robot::wait_process(process, 5000, &code);
        }
        robot::close_process(process);
    }
    HWND Frame() const {
        robot::WindowQuery q;
        q.class_name = kFrameClass;
        q.pid = process.pid;
        return robot::wait_window(q, kWait);
    }
    HWND Tray() const {
        robot::WindowQuery q;
        q.class_name = kTrayClass;
        q.pid = process.pid;
        return robot::wait_window(q, kWait);
    }
    // The main dialogs of the program (dialog windows that hold the log list).
    std::vector<HWND> Dialogs() const {
        robot::WindowQuery q;
        q.class_name = robot::kDialogClass;
        q.pid = process.pid;
        std::vector<HWND> found;
        for (HWND hwnd : robot::find_windows(q))
            if (GetDlgItem(hwnd, IDC_MAIN_LOG_LIST)) found.push_back(hwnd);
        return found;
    }
    HWND WaitDialog() const {
        HWND dialog = nullptr;
        WaitFor([&] {
            std::vector<HWND> found = Dialogs();
            dialog = found.empty() || !IsWindowVisible(found[0]) ? nullptr : found[0];
            return dialog != nullptr;
        });
        return dialog;
    }
    // The diagnosis wizard of the program, once its cable guide page shows.
    HWND WaitWizard() const {
        robot::WindowQuery q;
        q.class_name = robot::kDialogClass;
        q.pid = process.pid;
        HWND wizard = nullptr;
        WaitFor([&] {
            for (HWND top : robot::find_windows(q))
                for (HWND child : robot::child_windows(top))
                    if (GetDlgCtrlID(child) == IDC_CABLE_INTRO_DIAG && IsWindowVisible(child)) wizard = top;
            return wizard != nullptr;
        });
        return wizard;
    }
    // A visible dialog window of the program other than the main dialog.
    HWND WaitQuestion(HWND mainDialog) const {
        robot::WindowQuery q;
        q.class_name = robot::kDialogClass;
        q.pid = process.pid;
        q.visible_only = true;
        HWND box = nullptr;
        WaitFor([&] {
            for (HWND w : robot::find_windows(q))
                if (w != mainDialog) box = w;
            return box != nullptr;
        });
        return box;
    }
    // A tray command, handled when the call returns.
    bool Command(UINT id) const { return robot::send(Frame(), WM_COMMAND, id, 0); }
    bool started = false;
    robot::Process process;
};

constexpr int kKeepRow = -1;

struct Placement {
    int id;
    int x, y;              // in the dialog; y kKeepRow: not checked
    int cx = -1, cy = -1;  // -1: not checked
    const wchar_t* text = nullptr;
};

// Every control that a page shows or hides.
const int kPageControls[] = {IDC_MAIN_UPDATE_DRIVER_TEXT, IDC_MAIN_DRIVER_UPDATE,  IDC_MAIN_UPDATE_PROGRAM_TEXT,
                             IDC_MAIN_PROGRAM_UPDATE,     IDC_MAIN_AUTOSTART_TEXT, IDC_MAIN_AUTOSTART,
                             IDC_MAIN_KEEP_LOG_TEXT,      IDC_MAIN_KEEP_LOG,       IDC_MAIN_DEFAULTS,
                             IDC_MAIN_LOG_LIST,           IDC_MAIN_CLEAR_LOG,      IDC_MAIN_COPY_KEY,
                             IDC_MAIN_PRODUCT_NAME,       IDC_MAIN_VERSION,        IDC_MAIN_HOME_PAGE,
                             IDC_MAIN_ERROR_REPORT,       IDC_MAIN_SPARE_BUTTON,   IDC_MAIN_SPARE_LABEL};

RECT PlaceIn(HWND dialog, HWND control) {
    RECT outer = {}, rc = {};
    robot::window_rect(dialog, outer);
    robot::window_rect(control, rc);
    return {rc.left - outer.left, rc.top - outer.top, rc.right - outer.left, rc.bottom - outer.top};
}

void ExpectPlaced(HWND dialog, const Placement& p) {
    SCOPED_TRACE(testing::Message() << "control " << p.id);
    HWND control = GetDlgItem(dialog, p.id);
    ASSERT_NE(nullptr, control);
    EXPECT_TRUE(IsWindowVisible(control));
    RECT rc = PlaceIn(dialog, control);
    EXPECT_EQ(p.x, rc.left);
    if (p.y != kKeepRow) {
        EXPECT_EQ(p.y, rc.top);
    }
    if (p.cx >= 0) {
        EXPECT_EQ(p.cx, rc.right - rc.left);
    }
    if (p.cy >= 0) {
        EXPECT_EQ(p.cy, rc.bottom - rc.top);
    }
    if (p.text) {
        EXPECT_EQ(std::wstring(p.text), robot::text_of(control).value_or(L"<no answer>"));
    }
}

// The page shows exactly its controls, where they belong; the frame's parts
// (side buttons, close and logo buttons) are on every page.
void ExpectPage(HWND dialog, bool korean, const std::vector<Placement>& shown) {
    for (int i = 0; i < 5; ++i)
        ExpectPlaced(dialog, korean ? Placement{IDC_MAIN_SIDE_DIAGNOSIS + i, 14, 76 + 42 * i, 170, 51}
                                    : Placement{IDC_MAIN_SIDE_DIAGNOSIS + i, 5, 32 + 51 * i, 170, 51});
    ExpectPlaced(dialog, {IDC_MAIN_CLOSE, 540, 7, 18, 18});
    ExpectPlaced(dialog, korean ? Placement{IDC_MAIN_LOGO, 10, 10, 106, 36} : Placement{IDC_MAIN_LOGO, 7, 5, 60, 21});
    for (const Placement& p : shown) ExpectPlaced(dialog, p);
    // Nothing of the page sits on the side buttons or on another control of
    // the page, and all of it lies inside the dialog.
    for (size_t i = 0; i < shown.size(); ++i) {
        RECT rc = PlaceIn(dialog, GetDlgItem(dialog, shown[i].id)), overlap;
        EXPECT_TRUE(rc.left >= 0 && rc.top >= 0 && rc.right <= 570 && rc.bottom <= 300) << "control " << shown[i].id;
        for (int b = IDC_MAIN_SIDE_DIAGNOSIS; b <= IDC_MAIN_SIDE_PROGRAM_INFO; ++b) {
            RECT side = PlaceIn(dialog, GetDlgItem(dialog, b));
            EXPECT_FALSE(IntersectRect(&overlap, &rc, &side)) << "control " << shown[i].id << " on side button " << b;
        }
        for (size_t j = i + 1; j < shown.size(); ++j) {
            RECT other = PlaceIn(dialog, GetDlgItem(dialog, shown[j].id));
            EXPECT_FALSE(IntersectRect(&overlap, &rc, &other))
                << "control " << shown[i].id << " on control " << shown[j].id;
        }
    }
    for (int id : kPageControls) {
        bool expected = false;
        for (const Placement& p : shown) expected = expected || p.id == id;
        if (!expected) {
            EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, id))) << "control " << id << " is hidden";
        }
    }
}

// The page's controls by layout. The settings page keeps its check boxes
// and texts clear of the side buttons.
std::vector<Placement> PageLayout(int page, bool korean) {
    switch (page) {
    case 2: {
        int x = korean ? 430 : 410, y = korean ? 135 : 130;
        return {{IDC_MAIN_UPDATE_DRIVER_TEXT, x - 200, y, -1, -1,
                 L"현재 설치되어 있는 프린터의 드라이버 보다 최신 버전인 드라이버를 검색하여 새로 설치해 줍니다."},
                {IDC_MAIN_DRIVER_UPDATE, x, y + 30, 98, 22},
                {IDC_MAIN_UPDATE_PROGRAM_TEXT, x - 200, y + 70, -1, -1,
                 L"현재 설치된 퀸다프린터204 프로그램 보다 최신 버전인 프로그램을 검색하여 새로 설치해 줍니다."},
                {IDC_MAIN_PROGRAM_UPDATE, x, y + 100, 98, 22}};
    }
    case 4:
        // Rows as the dialog resource puts them.
        return {{IDC_MAIN_AUTOSTART_TEXT, 215, kKeepRow, -1, -1,
                 L"원도우즈가 시작할 때마다 퀸다프린터204 프로그램을 자동적으로 실행시켜 줍니다."},
                {IDC_MAIN_AUTOSTART, 230, kKeepRow, -1, -1, L"윈도우 시작시 자동실행"},
                {IDC_MAIN_KEEP_LOG_TEXT, 215, kKeepRow, -1, -1,
                 L"퀸다프린터204 프로그램이 프린터를 진단한 결과의 내용을 저장합니다."},
                {IDC_MAIN_KEEP_LOG, korean ? 230 : 215, kKeepRow, -1, -1, L"프린터 진단 내용 저장"},
                {IDC_MAIN_DEFAULTS, 430, 250, 98, 22}};
    case 5:
        return {{IDC_MAIN_LOG_LIST, korean ? 230 : 210, 125, 323, 112},
                {IDC_MAIN_CLEAR_LOG, korean ? 430 : 410, 250, 98, 22},
                {IDC_MAIN_COPY_KEY, korean ? 260 : 240, 250, 98, 22}};
    case 6:
        if (korean)
            return {{IDC_MAIN_PRODUCT_NAME, 221, 120, -1, -1, kProduct},
                    {IDC_MAIN_VERSION, 221, 135, -1, -1, L"Version 3.2.0"},
                    {IDC_MAIN_HOME_PAGE, 210, 257, 155, 22},
                    {IDC_MAIN_ERROR_REPORT, 380, 257, 155, 22}};
        return {{IDC_MAIN_PRODUCT_NAME, 320, 127, -1, -1, L"Varnelo 퀸다프린터204"},
                {IDC_MAIN_VERSION, 320, 142, -1, -1, L"Version 3.2.0"},
                {IDC_MAIN_HOME_PAGE, 250, 270, 129, 19},
                {IDC_MAIN_ERROR_REPORT, 400, 270, 111, 19}};
    default: return {};
    }
}

class MainDialog : public testing::Test {
protected:
    void SetUp() override {
        regtools::DeleteTree(HKEY_LOCAL_MACHINE, kProductKey);
        SetString(L"ProgramLng", L"KOR");
        SetString(L"UserKey", kUserKey);
        SetNumber(L"ProgramAutoExecPre", 1);
        // No service request may leave this machine.
        SetString(L"ServiceBaseUrl", L"http://127.0.0.1:1/Server/");
        SetString(L"ProbeHost", L"127.0.0.4");
        CreateDirectoryW((ProgramFolder() + L"..").c_str(), nullptr);
        CreateDirectoryW(ProgramFolder().c_str(), nullptr);
        DeleteFileW(LogPath().c_str());
    }
    void TearDown() override {
        regtools::DeleteTree(HKEY_LOCAL_MACHINE, kProductKey);
        DeleteFileW(LogPath().c_str());
    }
    static void SetString(const wchar_t* name, const std::wstring& value) {
        regtools::SetString(HKEY_LOCAL_MACHINE, kProductKey, name, value);
    }
    static void SetNumber(const wchar_t* name, DWORD value) {
        regtools::SetNumber(HKEY_LOCAL_MACHINE, kProductKey, name, value);
    }
};

// Walks the five pages with the side buttons and checks each.
void WalkPages(const Program& program, HWND dialog, bool korean, const wchar_t* shotPrefix) {
    ExpectPage(dialog, korean, PageLayout(1, korean));
    if (shotPrefix) Screenshot(std::wstring(shotPrefix) + L"-1-main.png");
    const struct {
        int button, page;
        const wchar_t* name;
    } pages[] = {{IDC_MAIN_SIDE_UPDATE, 2, L"-2-update.png"},
                 {IDC_MAIN_SIDE_SETTINGS, 4, L"-4-settings.png"},
                 {IDC_MAIN_SIDE_USER_LOG, 5, L"-5-user-log.png"},
                 {IDC_MAIN_SIDE_PROGRAM_INFO, 6, L"-6-program-info.png"}};
    for (const auto& p : pages) {
        SCOPED_TRACE(testing::Message() << "page " << p.page);
        ASSERT_TRUE(robot::click(GetDlgItem(dialog, p.button)));
        ExpectPage(dialog, korean, PageLayout(p.page, korean));
        if (shotPrefix) Screenshot(std::wstring(shotPrefix) + p.name);
    }
    EXPECT_EQ(1u, program.Dialogs().size());
}

}  // namespace

// The tray's default command and double-click open the main page; the page
// buttons switch pages; each page shows its controls where they belong.
TEST_F(MainDialog, KoreanLayoutPagesControlsAndTexts) {
    Program program;
    HWND tray = program.Tray();
    ASSERT_NE(nullptr, tray);
    ASSERT_TRUE(robot::post(tray, WM_KT204_TRAYICON, kTrayIconId, WM_LBUTTONDBLCLK));
    HWND dialog = program.WaitDialog();
    ASSERT_NE(nullptr, dialog);
    EXPECT_EQ(kProduct, robot::text_of(dialog).value_or(L""));
    RECT rc;
    ASSERT_TRUE(robot::window_rect(dialog, rc));
    EXPECT_EQ(570, rc.right - rc.left);
    EXPECT_EQ(300, rc.bottom - rc.top);
    // The window takes the page picture's outline: its corners are cut away.
    HRGN shape = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(COMPLEXREGION, GetWindowRgn(dialog, shape));
    EXPECT_FALSE(PtInRegion(shape, 0, 0));
    EXPECT_TRUE(PtInRegion(shape, 285, 150));
    DeleteObject(shape);
    // A press anywhere drags the dialog, on its labels too (they let the
    // press through to the dialog).
    LRESULT hit = 0;
    ASSERT_TRUE(robot::send(dialog, WM_NCHITTEST, 0, MAKELPARAM(rc.left + 300, rc.top + 200), &hit));
    EXPECT_EQ(HTCAPTION, hit);
    ASSERT_TRUE(robot::send(GetDlgItem(dialog, IDC_MAIN_VERSION), WM_NCHITTEST, 0, 0, &hit));
    EXPECT_EQ(HTTRANSPARENT, hit);
    EXPECT_EQ(0, GetWindowLongW(dialog, GWL_STYLE) & WS_MAXIMIZEBOX);
    EXPECT_NE(0, GetWindowLongW(dialog, GWL_STYLE) & WS_SYSMENU);
    WalkPages(program, dialog, true, L"main-dialog-kor");
}

TEST_F(MainDialog, OtherLayoutPagesControlsAndTexts) {
    // An English module with the Korean module's resources: the layout
    // follows the language code.
    std::wstring english = TestFolder() + L"Lang_ENG.dll";
    ASSERT_TRUE(CopyFileW((TestFolder() + L"Lang_KOR.dll").c_str(), english.c_str(), FALSE));
    struct Remove {
        std::wstring path;
        ~Remove() { DeleteFileW(path.c_str()); }
    } remove{english};
    SetString(L"ProgramLng", L"ENG");
    Program program;
    ASSERT_NE(nullptr, program.Tray());
    ASSERT_TRUE(program.Command(ID_TRAY_MAIN));
    HWND dialog = program.WaitDialog();
    ASSERT_NE(nullptr, dialog);
    WalkPages(program, dialog, false, nullptr);
}

// Each tray command opens its page; while the dialog is open, every further
// command (and the double-click) only brings it forward.
TEST_F(MainDialog, OneDialogForRepeatedTrayCommands) {
    Program program;
    HWND tray = program.Tray();
    ASSERT_NE(nullptr, tray);
    const struct {
        UINT command;
        int page;
        int shown;  // a control only that page shows
    } commands[] = {{ID_TRAY_SETTINGS, 4, IDC_MAIN_AUTOSTART},
                    {ID_TRAY_USER_LOG, 5, IDC_MAIN_LOG_LIST},
                    {ID_TRAY_PROGRAM_INFO, 6, IDC_MAIN_VERSION},
                    {ID_TRAY_MAIN, 1, 0}};
    for (const auto& first : commands) {
        SCOPED_TRACE(testing::Message() << "opened by " << first.command);
        ASSERT_TRUE(program.Command(first.command));
        HWND dialog = program.WaitDialog();
        ASSERT_NE(nullptr, dialog);
        for (const auto& again : commands) ASSERT_TRUE(program.Command(again.command));
        ASSERT_TRUE(robot::post(tray, WM_KT204_TRAYICON, kTrayIconId, WM_LBUTTONDBLCLK));
        ASSERT_TRUE(robot::send(program.Frame(), WM_NULL, 0, 0));  // the double-click is handled
        EXPECT_EQ(1u, program.Dialogs().size());
        EXPECT_EQ(dialog, program.Dialogs().front());
        ExpectPage(dialog, true, PageLayout(first.page, true));
        if (first.shown) {
            EXPECT_TRUE(IsWindowVisible(GetDlgItem(dialog, first.shown)));
        }
        // Closed, the frame forgets it: the next command makes a new one.
        ASSERT_TRUE(robot::click(GetDlgItem(dialog, IDC_MAIN_CLOSE)));
        EXPECT_TRUE(robot::wait_destroyed(dialog, kWait));
        EXPECT_TRUE(program.Dialogs().empty());
    }
}

TEST_F(MainDialog, UserLogPageListsTheLogAndClearsItAfterAsking) {
    {
        HANDLE file = CreateFileW(LogPath().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, file);
        const char lines[] = "2004/11/5 LP-1200 test page printed\r\n2004/11/6\r\n2026/1/15   second entry  \r\n";
        DWORD written = 0;
        WriteFile(file, lines, sizeof(lines) - 1, &written, nullptr);
        CloseHandle(file);
    }
    Program program;
    ASSERT_NE(nullptr, program.Tray());
    ASSERT_TRUE(program.Command(ID_TRAY_USER_LOG));
    HWND dialog = program.WaitDialog();
    ASSERT_NE(nullptr, dialog);
    std::vector<std::vector<std::wstring>> rows;
    std::wstring error;
    ASSERT_TRUE(robot::read_list_view(GetDlgItem(dialog, IDC_MAIN_LOG_LIST), rows, &error))
        << testing::PrintToString(error);
    std::vector<std::vector<std::wstring>> expected = {{L"2004/11/5", L"LP-1200 test page printed"},
                                                       {L"2026/1/15", L"second entry"}};
    EXPECT_EQ(expected, rows);
    // The two columns keep their 310 pixels between them; the date column
    // takes what a whole date needs (the text column gives it up).
    HWND list = GetDlgItem(dialog, IDC_MAIN_LOG_LIST);
    int dateWidth = static_cast<int>(SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0));
    int textWidth = static_cast<int>(SendMessageW(list, LVM_GETCOLUMNWIDTH, 1, 0));
    EXPECT_EQ(310, dateWidth + textWidth);
    EXPECT_GE(dateWidth, 60);
    Screenshot(L"main-dialog-user-log-rows.png");

    // Clear asks first; No keeps the file.
    ASSERT_TRUE(robot::post(GetDlgItem(dialog, IDC_MAIN_CLEAR_LOG), BM_CLICK, 0, 0));
    HWND box = program.WaitQuestion(dialog);
    ASSERT_NE(nullptr, box);
    robot::MessageBoxInfo info;
    ASSERT_TRUE(robot::read_message_box(box, info));
    EXPECT_EQ(L"로그 기록을 모두 삭제하시겠습니까?", info.text);
    EXPECT_EQ(kProduct, info.title);
    ASSERT_TRUE(robot::answer_message_box(box, IDNO, kWait));
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(LogPath().c_str()));
    ASSERT_TRUE(robot::read_list_view(GetDlgItem(dialog, IDC_MAIN_LOG_LIST), rows, &error));
    EXPECT_EQ(2u, rows.size());

    // Yes deletes it and the list comes back empty.
    ASSERT_TRUE(robot::post(GetDlgItem(dialog, IDC_MAIN_CLEAR_LOG), BM_CLICK, 0, 0));
    box = program.WaitQuestion(dialog);
    ASSERT_NE(nullptr, box);
    ASSERT_TRUE(robot::answer_message_box(box, IDYES, kWait));
    EXPECT_TRUE(WaitFor([&] { return GetFileAttributesW(LogPath().c_str()) == INVALID_FILE_ATTRIBUTES; }));
    ASSERT_TRUE(WaitFor(
        [&] { return robot::read_list_view(GetDlgItem(dialog, IDC_MAIN_LOG_LIST), rows, &error) && rows.empty(); }));
}

TEST_F(MainDialog, UserLogPageWithoutALogFileIsEmptyAndClearAsksNothing) {
    Program program;
    ASSERT_NE(nullptr, program.Tray());
    ASSERT_TRUE(program.Command(ID_TRAY_USER_LOG));
    HWND dialog = program.WaitDialog();
    ASSERT_NE(nullptr, dialog);
    std::vector<std::vector<std::wstring>> rows = {{L"stale"}};
    std::wstring error;
    ASSERT_TRUE(robot::read_list_view(GetDlgItem(dialog, IDC_MAIN_LOG_LIST), rows, &error))
        << testing::PrintToString(error);
    EXPECT_TRUE(rows.empty());
    // The click is handled when the call returns; a question would still be
    // open then (and would keep the call from returning).
    ASSERT_TRUE(robot::click(GetDlgItem(dialog, IDC_MAIN_CLEAR_LOG)));
    robot::WindowQuery boxes;
    boxes.class_name = robot::kDialogClass;
    boxes.pid = program.process.pid;
    boxes.visible_only = true;
    EXPECT_EQ(std::vector<HWND>{dialog}, robot::find_windows(boxes));
}

// The check boxes change the settings in memory only: the system close
// writes nothing, the next save (before the tray menu opens) does; the close
// button saves at once.
TEST_F(MainDialog, CheckBoxesReachTheRegistryAtTheNextSave) {
    Program program;
    HWND tray = program.Tray();
    ASSERT_NE(nullptr, tray);
    ASSERT_EQ(1u, GetNumber(L"UserLogSave")) << "the start saved the default";
    ASSERT_TRUE(program.Command(ID_TRAY_SETTINGS));
    HWND dialog = program.WaitDialog();
    ASSERT_NE(nullptr, dialog);
    HWND keepLog = GetDlgItem(dialog, IDC_MAIN_KEEP_LOG);
    LRESULT state = 0;
    ASSERT_TRUE(robot::send(keepLog, BM_GETCHECK, 0, 0, &state));
    EXPECT_EQ(BST_CHECKED, state);
    ASSERT_TRUE(robot::click(keepLog));
    ASSERT_TRUE(robot::send(keepLog, BM_GETCHECK, 0, 0, &state));
    EXPECT_EQ(BST_UNCHECKED, state);

    ASSERT_TRUE(robot::post(dialog, WM_SYSCOMMAND, SC_CLOSE, 0));
    ASSERT_TRUE(robot::wait_destroyed(dialog, kWait));
    ASSERT_TRUE(robot::send(program.Frame(), WM_NULL, 0, 0));
    EXPECT_EQ(1u, GetNumber(L"UserLogSave")) << "the system close saves nothing";

    // The save before the tray menu opens writes it.
    ASSERT_TRUE(robot::post(tray, WM_KT204_TRAYICON, kTrayIconId, WM_RBUTTONUP));
    HWND menu = robot::wait_menu(kWait, program.process.pid);
    ASSERT_NE(nullptr, menu);
    EXPECT_EQ(0u, GetNumber(L"UserLogSave"));
    EXPECT_TRUE(robot::close_menu(menu, kWait));

    // The dialog shows the value in memory; the close button saves it.
    ASSERT_TRUE(program.Command(ID_TRAY_SETTINGS));
    dialog = program.WaitDialog();
    ASSERT_NE(nullptr, dialog);
    keepLog = GetDlgItem(dialog, IDC_MAIN_KEEP_LOG);
    ASSERT_TRUE(robot::send(keepLog, BM_GETCHECK, 0, 0, &state));
    EXPECT_EQ(BST_UNCHECKED, state);
    ASSERT_TRUE(robot::click(keepLog));
    ASSERT_TRUE(robot::click(GetDlgItem(dialog, IDC_MAIN_CLOSE)));
    EXPECT_EQ(1u, GetNumber(L"UserLogSave")) << "the close button saves at once";
    EXPECT_TRUE(robot::wait_destroyed(dialog, kWait));
}

TEST_F(MainDialog, DefaultsButtonSetsBothCheckBoxes) {
    SetNumber(L"ProgramAutoExec", 1);
    SetNumber(L"UserLogSave", 0);
    Program program;
    ASSERT_NE(nullptr, program.Tray());
    ASSERT_TRUE(program.Command(ID_TRAY_SETTINGS));
    HWND dialog = program.WaitDialog();
    ASSERT_NE(nullptr, dialog);
    LRESULT autoStart = 0, keepLog = 0;
    ASSERT_TRUE(robot::send(GetDlgItem(dialog, IDC_MAIN_AUTOSTART), BM_GETCHECK, 0, 0, &autoStart));
    ASSERT_TRUE(robot::send(GetDlgItem(dialog, IDC_MAIN_KEEP_LOG), BM_GETCHECK, 0, 0, &keepLog));
    EXPECT_EQ(BST_CHECKED, autoStart);
    EXPECT_EQ(BST_UNCHECKED, keepLog);
    ASSERT_TRUE(robot::click(GetDlgItem(dialog, IDC_MAIN_DEFAULTS)));
    ASSERT_TRUE(robot::send(GetDlgItem(dialog, IDC_MAIN_AUTOSTART), BM_GETCHECK, 0, 0, &autoStart));
    ASSERT_TRUE(robot::send(GetDlgItem(dialog, IDC_MAIN_KEEP_LOG), BM_GETCHECK, 0, 0, &keepLog));
    EXPECT_EQ(BST_UNCHECKED, autoStart);
    EXPECT_EQ(BST_CHECKED, keepLog);
    EXPECT_EQ(0u, GetNumber(L"UserLogSave")) << "not saved yet";
    ASSERT_TRUE(robot::click(GetDlgItem(dialog, IDC_MAIN_CLOSE)));
    EXPECT_EQ(0u, GetNumber(L"ProgramAutoExec"));
    EXPECT_EQ(1u, GetNumber(L"UserLogSave"));
}

TEST_F(MainDialog, CopyButtonPutsTheUserKeyOnTheClipboard) {
    if (OpenClipboard(nullptr)) {
        EmptyClipboard();
        CloseClipboard();
    }
    Program program;
    ASSERT_NE(nullptr, program.Tray());
    ASSERT_TRUE(program.Command(ID_TRAY_USER_LOG));
    HWND dialog = program.WaitDialog();
    ASSERT_NE(nullptr, dialog);
    ASSERT_TRUE(robot::click(GetDlgItem(dialog, IDC_MAIN_COPY_KEY)));
    std::string text;
    EXPECT_TRUE(WaitFor([&] {
        if (!OpenClipboard(nullptr)) return false;
        if (HANDLE data = GetClipboardData(CF_TEXT)) {
            if (const char* bytes = static_cast<const char*>(GlobalLock(data))) {
                text = bytes;
                GlobalUnlock(data);
            }
        }
        CloseClipboard();
        return text == "ABCDEFGHIJKLMNO";
    })) << "clipboard holds \""
        << text << "\"";
}

// The diagnosis side button saves the settings and starts the diagnosis job,
// which closes the dialog before the wizard opens.
TEST_F(MainDialog, DiagnosisButtonSavesClosesAndStartsTheDiagnosis) {
    Program program;
    ASSERT_NE(nullptr, program.Tray());
    ASSERT_TRUE(program.Command(ID_TRAY_SETTINGS));
    HWND dialog = program.WaitDialog();
    ASSERT_NE(nullptr, dialog);
    ASSERT_TRUE(robot::click(GetDlgItem(dialog, IDC_MAIN_KEEP_LOG)));
    ASSERT_TRUE(robot::click(GetDlgItem(dialog, IDC_MAIN_SIDE_DIAGNOSIS)));
    EXPECT_EQ(0u, GetNumber(L"UserLogSave")) << "saved before the job starts";
    EXPECT_TRUE(robot::wait_destroyed(dialog, kWait));
    // The wizard's cable guide page.
    EXPECT_NE(nullptr, program.WaitWizard()) << "the diagnosis wizard did not open";
    EXPECT_TRUE(program.Dialogs().empty());
}

namespace {

// A click as the user makes it: the pointer moves onto the window and the
// button goes down and up, so the input reaches whatever window is there
// and enabled (a disabled one under a question does not get it). Unless
// `anyway`, it first waits until the window under the pointer is this one,
// shown and taking input (a dialog just made may still be on its way to the
// screen on a busy machine).
bool RealClick(HWND window, bool anyway = false) {
    POINT centre = {};
    bool ready = WaitFor([&] {
        RECT rc = {};
        if (!robot::window_rect(window, rc)) return false;
        centre = {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
        return anyway || (IsWindowVisible(window) && IsWindowEnabled(window) && WindowFromPoint(centre) == window);
    });
    if (!ready) return false;
    if (!SetCursorPos(centre.x, centre.y)) return false;
    // The move travels with the button in one batch, at absolute coordinates:
    // the button never goes down where an earlier pointer position was.
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    INPUT input[3] = {};
    for (INPUT& in : input) {
        in.type = INPUT_MOUSE;
        in.mi.dx = static_cast<LONG>(centre.x * 65535LL / (width > 1 ? width - 1 : 1));
        in.mi.dy = static_cast<LONG>(centre.y * 65535LL / (height > 1 ? height - 1 : 1));
    }
    input[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    input[1].mi.dwFlags = MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_ABSOLUTE;
    input[2].mi.dwFlags = MOUSEEVENTF_LEFTUP | MOUSEEVENTF_ABSOLUTE;
    return SendInput(3, input, sizeof(INPUT)) == 3;
}

// Returns once the program waits for input again (what was queued for it is handled).
void WaitIdle(const Program& program) {
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, program.process.pid);
    if (!process) return;
    WaitForInputIdle(process, kWait);
    CloseHandle(process);
}

// The program's visible dialog windows that hold a control with this id.
std::vector<HWND> VisibleDialogsWith(const Program& program, int id) {
    robot::WindowQuery q;
    q.class_name = robot::kDialogClass;
    q.pid = program.process.pid;
    q.visible_only = true;
    std::vector<HWND> found;
    for (HWND w : robot::find_windows(q))
        if (GetDlgItem(w, id) && !GetDlgItem(w, IDC_MAIN_LOG_LIST) && (id == IDC_XFER_STATUS || !GetDlgItem(w, IDC_XFER_STATUS)))
            found.push_back(w);
    return found;
}

// The visible message boxes of the program (dialogs with the message text's
// control).
std::vector<HWND> Questions(const Program& program, HWND mainDialog) {
    robot::WindowQuery q;
    q.class_name = robot::kDialogClass;
    q.pid = program.process.pid;
    q.visible_only = true;
    std::vector<HWND> found;
    for (HWND w : robot::find_windows(q))
        if (w != mainDialog && GetDlgItem(w, 0xFFFF))
            found.push_back(w);
    return found;
}

void WriteLog(const char* lines) {
    HANDLE file = CreateFileW(LogPath().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    DWORD written = 0;
    WriteFile(file, lines, static_cast<DWORD>(strlen(lines)), &written, nullptr);
    CloseHandle(file);
}

}  // namespace

// The start runs its version check only where the Flash player is found.
class MainDialogStart : public MainDialog {
    ScopedFlashVersionKey m_flashKey;
};

// The clear question belongs to the dialog: the dialog is disabled while it
// is up, so a second click on the clear button asks nothing more.
TEST_F(MainDialog, TheClearQuestionHoldsTheDialogAndASecondClickAsksNothingMore) {
    WriteLog("2004/11/5 LP-1200 test page printed\r\n");
    Program program;
    ASSERT_NE(nullptr, program.Tray());
    ASSERT_TRUE(program.Command(ID_TRAY_USER_LOG));
    HWND dialog = program.WaitDialog();
    ASSERT_NE(nullptr, dialog);
    HWND clear = GetDlgItem(dialog, IDC_MAIN_CLEAR_LOG);
    // The first click only brings the question up: a click message, which
    // no pointer position can lose; the second is a real one.
    ASSERT_TRUE(robot::post(clear, BM_CLICK, 0, 0));
    HWND box = program.WaitQuestion(dialog);
    ASSERT_NE(nullptr, box);
    EXPECT_EQ(dialog, GetWindow(box, GW_OWNER)) << "the question is not the dialog's";
    EXPECT_FALSE(IsWindowEnabled(dialog)) << "the dialog takes clicks while its question is up";
    ASSERT_TRUE(RealClick(clear, true));
    WaitIdle(program);
    EXPECT_EQ(1u, Questions(program, dialog).size()) << "a second click asked a second question";
    ASSERT_TRUE(robot::answer_message_box(box, IDNO, kWait));
    EXPECT_TRUE(WaitFor([&] { return Questions(program, dialog).empty() && IsWindowEnabled(dialog); }));
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(LogPath().c_str()));
}

// The dialog's own program update: its status box stays in sight beside the
// transfer window, the dialog takes no clicks meanwhile (no page switch, no
// command dropped by the busy program), and its messages are the dialog's.
TEST_F(MainDialogStart, ItsProgramUpdateHoldsTheDialogAndKeepsTheStatusBoxInSight) {
    ASSERT_TRUE(refsvc::Available()) << "the reference web service is not running";
    refsvc::Reset();
    SetString(L"ServiceBaseUrl", refsvc::MainUrl());
    SetString(L"ProbeHost", refsvc::ProbeHost());
    Program program;
    ASSERT_NE(nullptr, program.Tray());
    // The start's own version check is over before the dialog's begins.
    ASSERT_TRUE(WaitFor([] { return refsvc::Log(L"IsNewProgram_3.1.0.asp").find("\"count\": 1") != std::string::npos; }));
    refsvc::SetFailure(R"({"page":"IsNewProgram_3.1.0.asp","mode":"hang","seconds":60})");
    ASSERT_TRUE(program.Command(ID_TRAY_MAIN));
    HWND dialog = program.WaitDialog();
    ASSERT_NE(nullptr, dialog);
    ASSERT_TRUE(robot::click(GetDlgItem(dialog, IDC_MAIN_SIDE_UPDATE)));
    ASSERT_TRUE(robot::post(GetDlgItem(dialog, IDC_MAIN_PROGRAM_UPDATE), BM_CLICK, 0, 0));
    HWND status = nullptr, transfer = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        auto boxes = VisibleDialogsWith(program, IDC_STATUS_TEXT);
        auto windows = VisibleDialogsWith(program, IDC_XFER_STATUS);
        status = boxes.empty() ? nullptr : boxes[0];
        transfer = windows.empty() ? nullptr : windows[0];
        return status && transfer;
    })) << "the version check shows its status box and transfer window: " << (status != nullptr) << " "
        << (transfer != nullptr) << " dialogs " << VisibleDialogsWith(program, 0xFFFF).size() << " log "
        << refsvc::Log(L"IsNewProgram_3.1.0.asp").substr(0, 40) << " enabled " << IsWindowEnabled(dialog);
    if (!status || !transfer) Screenshot(L"main-dialog-program-update-failed.png");
    RECT statusRect = {}, transferRect = {}, overlap = {};
    robot::window_rect(status, statusRect);
    robot::window_rect(transfer, transferRect);
    EXPECT_FALSE(IntersectRect(&overlap, &statusRect, &transferRect))
        << "the transfer window covers the status box: " << statusRect.left << "," << statusRect.top << "-"
        << statusRect.right << "," << statusRect.bottom << " and " << transferRect.left << "," << transferRect.top
        << "-" << transferRect.right << "," << transferRect.bottom;
    EXPECT_FALSE(IsWindowEnabled(dialog)) << "the dialog takes clicks during its program update";
    Screenshot(L"main-dialog-program-update.png");
    // A click on the diagnosis button meanwhile does nothing.
    ASSERT_TRUE(RealClick(GetDlgItem(dialog, IDC_MAIN_SIDE_DIAGNOSIS), true));
    WaitIdle(program);
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(dialog, IDC_MAIN_PROGRAM_UPDATE))) << "the page was switched";
    // The service answers again; every message of the update is the
    // dialog's, and the dialog is usable once the update is over.
    refsvc::Admin(L"POST", L"/admin/failure/clear");
    int messages = 0;
    for (int round = 0; round < 5; ++round) {
        HWND box = nullptr;
        ASSERT_TRUE(WaitFor([&] {
            auto found = Questions(program, dialog);
            box = found.empty() ? nullptr : found[0];
            return box != nullptr || (IsWindowEnabled(dialog) && VisibleDialogsWith(program, IDC_XFER_STATUS).empty());
        })) << "the dialog stays disabled after its program update";
        if (!box) break;
        ++messages;
        EXPECT_EQ(dialog, GetWindow(box, GW_OWNER)) << "the update's message is not the dialog's";
        EXPECT_FALSE(IsWindowEnabled(dialog));
        robot::MessageBoxInfo info;
        ASSERT_TRUE(robot::read_message_box(box, info));
        int answer = IDOK;
        for (const auto& button : info.buttons)
            if (button.id == IDNO) answer = IDNO;
        ASSERT_TRUE(robot::answer_message_box(box, answer, kWait));
        ASSERT_TRUE(robot::wait_destroyed(box, kWait));
    }
    EXPECT_GE(messages, 1) << "the update said nothing";
    EXPECT_TRUE(IsWindowEnabled(dialog));
    EXPECT_TRUE(program.Dialogs().size() == 1 && IsWindowVisible(dialog));
    refsvc::Reset();
}

// A minimised dialog comes back with a double-click and with a right-click
// on the tray icon (the menu does not open while the dialog exists).
TEST_F(MainDialog, AMinimisedDialogComesBackFromTheTray) {
    Program program;
    HWND tray = program.Tray();
    ASSERT_NE(nullptr, tray);
    ASSERT_TRUE(program.Command(ID_TRAY_MAIN));
    HWND dialog = program.WaitDialog();
    ASSERT_NE(nullptr, dialog);
    for (UINT mouse : {UINT(WM_LBUTTONDBLCLK), UINT(WM_RBUTTONUP)}) {
        SCOPED_TRACE(mouse);
        ASSERT_TRUE(robot::send(dialog, WM_SYSCOMMAND, SC_MINIMIZE, 0));
        ASSERT_TRUE(WaitFor([&] { return IsIconic(dialog) != FALSE; }));
        ASSERT_TRUE(robot::post(tray, WM_KT204_TRAYICON, kTrayIconId, mouse));
        EXPECT_TRUE(WaitFor([&] { return !IsIconic(dialog) && IsWindowVisible(dialog); }))
            << "the dialog stayed minimised";
        RECT rc = {};
        robot::window_rect(dialog, rc);
        EXPECT_GT(rc.left, -1000) << "the dialog is still off the screen";
    }
    EXPECT_EQ(1u, program.Dialogs().size());
}

// A tray command that comes while the start still runs (its version check
// waits for a slow service) runs once the start is over.
TEST_F(MainDialogStart, ATrayCommandDuringASlowStartRunsWhenTheStartIsOver) {
    ASSERT_TRUE(refsvc::Available()) << "the reference web service is not running";
    struct Case {
        const char* name;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        bool toTray;
    };
    const Case cases[] = {{"a double-click", WM_KT204_TRAYICON, kTrayIconId, WM_LBUTTONDBLCLK, true},
                          {"the diagnosis program's wake-up", WM_KT204_ACTIVATE, 0, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        refsvc::Reset();
        SetString(L"ServiceBaseUrl", refsvc::MainUrl());
        SetString(L"ProbeHost", refsvc::ProbeHost());
        refsvc::SetFailure(R"({"page":"IsNewProgram_3.1.0.asp","mode":"hang","seconds":60})");
        Program program;
        HWND tray = program.Tray();
        ASSERT_NE(nullptr, tray);
        HWND frame = program.Frame();
        ASSERT_TRUE(WaitFor([] { return refsvc::Log(L"IsNewProgram_3.1.0.asp").find("\"count\": 1") != std::string::npos; }))
            << "the start did not reach its version check";
        ASSERT_TRUE(robot::post(c.toTray ? tray : frame, c.message, c.wParam, c.lParam));
        ASSERT_TRUE(robot::send(frame, WM_NULL, 0, 0));  // handled inside the start
        ASSERT_TRUE(robot::send(frame, WM_NULL, 0, 0));
        EXPECT_TRUE(program.Dialogs().empty());
        // The service answers at last; the start ends.
        refsvc::Admin(L"POST", L"/admin/failure/clear");
        if (c.toTray) {
            EXPECT_NE(nullptr, program.WaitDialog()) << "the double-click was lost";
        } else {
            EXPECT_NE(nullptr, program.WaitWizard()) << "the wake-up's diagnosis was lost";
        }
    }
    refsvc::Reset();
}

std::string Narrow8(const std::wstring& text) {
    int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size > 0 ? size : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), size, nullptr, nullptr);
    out.resize(strlen(out.c_str()));
    return out;
}

// An entry longer than its column is read whole in the list: the row under
// the pointer shows it in a tip.
TEST_F(MainDialog, TheWholeLogEntryShowsInATipOverItsRow) {
    const std::wstring entry =
        L"Varnelo LP-1200 Series 진단 성공 : [포트변경(LPT1:)] [기본프린터 지정] [오프라인 작업 해제] "
        L"[일시정지 해제]";
    {
        std::string line = "2026/1/15 ";
        int size = WideCharToMultiByte(CP_ACP, 0, entry.c_str(), -1, nullptr, 0, nullptr, nullptr);
        std::string ansi(static_cast<size_t>(size), '\0');
        WideCharToMultiByte(CP_ACP, 0, entry.c_str(), -1, ansi.data(), size, nullptr, nullptr);
        ansi.resize(strlen(ansi.c_str()));
        WriteLog((line + ansi + "\r\n2026/1/16 second entry\r\n").c_str());
    }
    Program program;
    ASSERT_NE(nullptr, program.Tray());
    ASSERT_TRUE(program.Command(ID_TRAY_USER_LOG));
    HWND dialog = program.WaitDialog();
    ASSERT_NE(nullptr, dialog);
    HWND list = GetDlgItem(dialog, IDC_MAIN_LOG_LIST);
    std::vector<std::vector<std::wstring>> rows;
    ASSERT_TRUE(WaitFor([&] { return robot::read_list_view(list, rows) && rows.size() == 2; }));
    ASSERT_EQ(entry, rows[0][1]);
    // The pointer rests on the first row's text (below the header).
    RECT rc = {};
    ASSERT_TRUE(robot::window_rect(list, rc));
    HWND header = FindWindowExW(list, nullptr, L"SysHeader32", nullptr);
    RECT head = {};
    if (header) robot::window_rect(header, head);
    int y = (header ? head.bottom : rc.top + 20) + 6;
    robot::WindowQuery tips;
    tips.class_name = L"tooltips_class32";
    tips.pid = program.process.pid;
    tips.visible_only = true;
    HWND tip = nullptr;
    std::wstring shown;
    // The pointer comes in from outside the list and rests on the row.
    SetCursorPos(rc.left - 20, y);
    ASSERT_TRUE(WaitFor([&] {
        INPUT move = {};
        move.type = INPUT_MOUSE;
        move.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
        int x = rc.left + 200;
        move.mi.dx = static_cast<LONG>(x * 65535 / (GetSystemMetrics(SM_CXSCREEN) - 1));
        move.mi.dy = static_cast<LONG>(y * 65535 / (GetSystemMetrics(SM_CYSCREEN) - 1));
        SendInput(1, &move, sizeof(move));
        tip = robot::find_window(tips);
        shown = tip ? robot::text_of(tip).value_or(L"") : L"";
        return tip && !shown.empty();
    })) << "no tip over the row: " << (tip != nullptr) << " text '" << Narrow8(shown) << "' all tips "
        << [&] { robot::WindowQuery all = tips; all.visible_only = false; return robot::find_windows(all).size(); }();
    if (!tip) Screenshot(L"main-dialog-user-log-tip-failed.png");
    EXPECT_EQ(L"2026/1/15  " + entry, shown);
    Screenshot(L"main-dialog-user-log-tip.png");
}
