// KT204 as a user meets it: started as a program, found by its windows,
// driven through its tray icon and menu.
#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>
#include <psapi.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "FlashVersionKey.h"
#include "lang/resource.h"
#include "shell/Messages.h"
#include "tests/common/RegTools.h"
#include "tools/robot/robot.h"

namespace {

// The tests seed registry values, start the real program and judge it from outside, by its
// windows, message boxes, exit code and what it writes back to the registry. The fixture prepares
// the product key, Program owns the process, and the helpers build on its process id to reach the
// tray window and menu. The key and the window classes are shared by the whole machine, so two of
// these tests must not run at the same time. Values a start should read have to be written before
// Program is constructed.
const wchar_t kProductKey[] = L"SOFTWARE\\Varnelo\\KT204";
const wchar_t kFrameClass[] = L"Varnelo Printer 204";
const wchar_t kTrayClass[] = L"KT204 Tray";
// The shell identifies an icon by its window and this number together, so it has to equal the id
// the program registers. The same number goes into the simulated tray click.
constexpr UINT kTrayIconId = 130;
constexpr DWORD kWait = 20000;

// Keeps the final backslash so callers can append a file name directly: C:\t\tests.exe gives
// C:\t\.
std::wstring Folder() {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

void SetString(const wchar_t* name, const std::wstring& value) {
    regtools::SetString(HKEY_LOCAL_MACHINE, kProductKey, name, value);
}
void SetNumber(const wchar_t* name, DWORD value) { regtools::SetNumber(HKEY_LOCAL_MACHINE, kProductKey, name, value); }
std::wstring GetString(const wchar_t* name) { return regtools::GetString(HKEY_LOCAL_MACHINE, kProductKey, name); }
DWORD GetNumber(const wchar_t* name) { return regtools::GetNumber(HKEY_LOCAL_MACHINE, kProductKey, name); }

// One running KT204, ended when the test is over.
class Program {
public:
    Program() : Program(Folder() + L"KT204.exe", Folder()) {}
    Program(const std::wstring& program, const std::wstring& workFolder) {
        // The quotes keep a path with spaces together as one program name. A constructor cannot
        // use ASSERT_TRUE, so the result is stored for the test to check.
        started = robot::start_process(L"\"" + program + L"\"", workFolder, {}, process);
    }
    // A wait of 0 ms only asks whether the process still runs, and only then is it killed. This
    // also covers tests that leave early through a failed ASSERT. The second wait gives the killed
    // process time to go before later cleanup touches its files or registry values.
    ~Program() {
        DWORD code;
        if (started && robot::wait_process(process, 0, &code) == robot::WaitResult::timeout) {
            robot::kill_process(process);
            robot::wait_process(process, 5000, &code);
        }
        robot::close_process(process);
    }
    // Limited to this process, so a frame of another running copy is not taken for it. The frame
    // is found even though it is hidden.
    HWND WaitFrame() const {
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
    // False stands for a timeout as well as any outcome other than an exit, so assert the result
    // before relying on code.
    bool WaitExit(DWORD& code, DWORD timeout = kWait) const {
        return robot::wait_process(process, timeout, &code) == robot::WaitResult::exited;
    }
    bool started = false;
    robot::Process process;
};

class KT204 : public testing::Test {
protected:
    void SetUp() override {
        // Values left by an earlier run that broke off would otherwise change how the program
        // starts.
        regtools::DeleteTree(HKEY_LOCAL_MACHINE, kProductKey);
        SetString(L"ProgramLng", L"KOR");
        SetString(L"UserKey", L"ABCDEFGHIJKLMNO");
        SetNumber(L"ProgramAutoExecPre", 1);
        // No service request may leave this machine.
        SetString(L"ServiceBaseUrl", L"http://127.0.0.1:1/Server/");
        SetString(L"ProbeHost", L"127.0.0.4");
    }
    void TearDown() override {
        regtools::DeleteTree(HKEY_LOCAL_MACHINE, kProductKey);
        // Only the failed version identification test writes this key. It lies outside the product
        // key, and if it stayed, later starts of KT204.exe would meet the same failure.
        regtools::DeleteTree(HKEY_CURRENT_USER, L"Software\\Wine\\AppDefaults\\KT204.exe");
    }
    ScopedFlashVersionKey flashKey;
};

// Imitates what the shell sends for a right click: the icon id in wParam and the mouse message in
// lParam. It is posted because a sent message could block here for as long as the menu is open.
// Returns null when the tray window does not appear.
HWND OpenTrayMenu(const Program& program) {
    HWND tray = program.Tray();
    if (!tray) return nullptr;
    robot::post(tray, WM_KT204_TRAYICON, kTrayIconId, WM_RBUTTONUP);
    return robot::wait_menu(kWait, program.process.pid);
}

// Window and id are enough to name the icon. uFlags stays 0, so a modify call made with this
// record alters neither picture, tip nor message.
NOTIFYICONDATAW IconRecord(HWND tray) {
    NOTIFYICONDATAW data = {};
    data.cbSize = sizeof(data);
    data.hWnd = tray;
    data.uID = kTrayIconId;
    return data;
}

// The notification area accepts a change that changes nothing only for an
// icon it shows.
bool IconShown(HWND tray) {
    NOTIFYICONDATAW data = IconRecord(tray);
    return Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}

// Only the sleeps are counted, so the real wait can run somewhat over kWait. The check after the
// loop covers the last sleep.
bool WaitIconShown(HWND tray) {
    for (DWORD waited = 0; waited < kWait; waited += robot::kPollMs) {
        if (IconShown(tray)) return true;
        Sleep(robot::kPollMs);
    }
    return IconShown(tray);
}

}  // namespace

TEST_F(KT204, StartsHiddenWithItsTrayIcon) {
    Program program;
    ASSERT_TRUE(program.started);
    HWND frame = program.WaitFrame();
    ASSERT_NE(nullptr, frame);
    EXPECT_FALSE(IsWindowVisible(frame));
    EXPECT_NE(nullptr, program.Tray());
    // The fixture leaves this value unset, so it can only come from the start itself.
    EXPECT_EQ(L"3.2.0", GetString(L"ProgramVersion"));
    // Nothing is pending. Only the work state's own steps write ProgramState
    // (the settings save does not), so a first start leaves it unwritten,
    // which reads as 0.
    DWORD state = GetNumber(L"ProgramState");
    EXPECT_TRUE(state == 0 || state == 0xFFFFFFFFu) << state;
}

// The names of the libraries a process has loaded, in lower case.
std::vector<std::wstring> LoadedLibraries(DWORD pid) {
    std::vector<std::wstring> names;
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
    if (!process) return names;
    HMODULE modules[512];
    DWORD bytes = 0;
    if (EnumProcessModules(process, modules, sizeof(modules), &bytes)) {
        // bytes is the space all modules would need, which can exceed the array: 600 modules with
        // 8-byte handles report 4800 bytes, and the second condition stops the loop at 512.
        for (DWORD i = 0; i < bytes / sizeof(HMODULE) && i < 512; ++i) {
            wchar_t name[MAX_PATH] = {};
            if (!GetModuleBaseNameW(process, modules[i], name, MAX_PATH)) continue;
            CharLowerW(name);
            names.push_back(name);
        }
    }
    CloseHandle(process);
    return names;
}

TEST_F(KT204, TheTrayCarriesNoLibraryThatOnlyAJobNeeds) {
    Program program;
    ASSERT_TRUE(program.started);
    HWND tray = program.Tray();
    ASSERT_NE(nullptr, tray);
    // A list taken before the icon is up could miss libraries that the start has yet to load.
    ASSERT_TRUE(WaitIconShown(tray));
    std::vector<std::wstring> loaded = LoadedLibraries(program.process.pid);
    // Guards the checks below: with an empty list every one of them would pass.
    ASSERT_NE(loaded.end(), std::find(loaded.begin(), loaded.end(), L"shell32.dll")) << "the tray's own library";
    for (const wchar_t* job : {L"setupapi.dll", L"winspool.drv", L"crypt32.dll", L"wintrust.dll", L"ole32.dll",
                               L"oleaut32.dll", L"wsock32.dll"})
        EXPECT_EQ(loaded.end(), std::find(loaded.begin(), loaded.end(), job)) << testing::PrintToString(job);
}

TEST_F(KT204, SecondCopyWakesTheFirstAndEnds) {
    Program first;
    HWND frame = first.WaitFrame();
    ASSERT_NE(nullptr, frame);
    // The starting point for the last check: only if the frame is not topmost now can the second
    // start be what made it so.
    EXPECT_FALSE(GetWindowLongW(frame, GWL_EXSTYLE) & WS_EX_TOPMOST);

    Program second;
    ASSERT_TRUE(second.started);
    DWORD code = 1234;
    ASSERT_TRUE(second.WaitExit(code));
    EXPECT_EQ(0u, code) << "the second copy ends without a message";

    // No process id here, so frames of all processes count. One means the second copy left none
    // behind.
    robot::WindowQuery q;
    q.class_name = kFrameClass;
    EXPECT_EQ(1u, robot::count_windows(q));
    // The wake-up brought the running copy forward (topmost).
    for (int i = 0; i < 100 && !(GetWindowLongW(frame, GWL_EXSTYLE) & WS_EX_TOPMOST); ++i) Sleep(50);
    EXPECT_TRUE(GetWindowLongW(frame, GWL_EXSTYLE) & WS_EX_TOPMOST);
}

TEST_F(KT204, MissingLanguageModuleIsReportedWithExitCodeMinusOne) {
    regtools::DeleteValue(HKEY_LOCAL_MACHINE, kProductKey, L"ProgramLng");  // looks for Lang_.dll
    Program program;
    ASSERT_TRUE(program.started);
    HWND box = robot::wait_message_box(program.process.pid, kWait);
    ASSERT_NE(nullptr, box);
    robot::MessageBoxInfo info;
    ASSERT_TRUE(robot::read_message_box(box, info));
    EXPECT_EQ(L"It doesn't find Language Pack", info.text);
    ASSERT_EQ(1u, info.buttons.size());
    EXPECT_EQ(IDOK, info.buttons[0].id);
    // The program waits inside the box, so it has to be answered before the exit can be awaited.
    ASSERT_TRUE(robot::answer_message_box(box, IDOK, kWait));
    DWORD code = 0;
    ASSERT_TRUE(program.WaitExit(code));
    // Exit codes are unsigned, so -1 arrives as 0xFFFFFFFF.
    EXPECT_EQ(static_cast<DWORD>(-1), code);
    robot::WindowQuery q;
    q.class_name = kFrameClass;
    EXPECT_EQ(0u, robot::count_windows(q));
}

// A folder of its own below the temporary folder, gone with the object.
class ScratchFolder {
public:
    explicit ScratchFolder(const wchar_t* stem) {
        wchar_t temp[MAX_PATH], name[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        // With 0 as its number the call picks an unused name and creates a file to reserve it.
        // That file has to go before a folder can take the name. Only the first three characters
        // of stem are used.
        GetTempFileNameW(temp, stem, 0, name);
        DeleteFileW(name);
        CreateDirectoryW(name, nullptr);
        path = std::wstring(name) + L"\\";
    }
    // Clears files one level deep; a subfolder would be left and keep the folder from being
    // removed. A program started from here must have ended first, because Windows does not delete
    // a running executable.
    ~ScratchFolder() {
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW((path + L"*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileW((path + found.cFileName).c_str());
            } while (FindNextFileW(search, &found));
            FindClose(search);
        }
        RemoveDirectoryW(path.c_str());
    }
    std::wstring path;
};

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

TEST_F(KT204, ALanguageModuleOnlyFromTheProgramFolderAndNeverRun) {
    // planted_lang.dll leaves "<its path>.ran" when its code runs.
    const std::wstring planted = Folder() + L"planted_lang.dll";
    ASSERT_TRUE(Exists(planted));
    struct {
        const char* what;
        // The code becomes part of the name Lang_<code>.dll. With ..\..\x that is
        // Lang_..\..\x.dll, which steps into a folder and out again and so ends at x.dll.
        const wchar_t* language;
        bool ownProgramFolder;  // a copy of the program in a folder without its module
        const wchar_t* plantedInWorkFolder;
    } cases[] = {
        {"a language code that climbs out of the module name", L"../x", false, L"x.dll"},
        {"the same with backslashes", L"..\\..\\x", false, L"x.dll"},
        {"a code with a folder", L"\\x", false, L"x.dll"},
        {"the program folder's module missing: the search path would find one", L"KOR", true, L"Lang_KOR.dll"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetString(L"ProgramLng", c.language);
        ScratchFolder work(L"kw"), programFolder(L"kp");
        ASSERT_TRUE(CopyFileW(planted.c_str(), (work.path + c.plantedInWorkFolder).c_str(), FALSE));
        std::wstring program = Folder() + L"KT204.exe";
        if (c.ownProgramFolder) {
            program = programFolder.path + L"KT204.exe";
            ASSERT_TRUE(CopyFileW((Folder() + L"KT204.exe").c_str(), program.c_str(), FALSE));
        }
        {
            // The inner block ends the process before the marker is looked for and before the
            // scratch folders are deleted.
            Program run(program, work.path);
            ASSERT_TRUE(run.started);
            HWND box = robot::wait_message_box(run.process.pid, kWait);
            ASSERT_NE(nullptr, box);
            robot::MessageBoxInfo info;
            ASSERT_TRUE(robot::read_message_box(box, info));
            EXPECT_EQ(L"It doesn't find Language Pack", info.text);
            ASSERT_TRUE(robot::answer_message_box(box, IDOK, kWait));
            DWORD code = 0;
            ASSERT_TRUE(run.WaitExit(code));
            EXPECT_EQ(static_cast<DWORD>(-1), code);
        }
        // The message and exit code show that the module was refused; the missing marker shows
        // that it was not run on the way there either.
        EXPECT_FALSE(Exists(work.path + c.plantedInWorkFolder + L".ran")) << "the planted library ran";
    }
}

TEST_F(KT204, TheLanguageModuleIsMappedAsDataAndItsCodeNeverRuns) {
    // A module with code in the program folder's place of Lang_KOR.dll.
    ScratchFolder programFolder(L"kp");
    const std::wstring program = programFolder.path + L"KT204.exe";
    ASSERT_TRUE(CopyFileW((Folder() + L"KT204.exe").c_str(), program.c_str(), FALSE));
    ASSERT_TRUE(
        CopyFileW((Folder() + L"planted_lang.dll").c_str(), (programFolder.path + L"Lang_KOR.dll").c_str(), FALSE));
    {
        Program run(program, programFolder.path);
        ASSERT_TRUE(run.started);
        // The module loaded: the program went on to its frame (its texts
        // are empty, the module has none).
        EXPECT_NE(nullptr, run.WaitFrame());
    }
    EXPECT_FALSE(Exists(programFolder.path + L"Lang_KOR.dll.ran")) << "the module's entry point ran";
}

TEST_F(KT204, OldVersionWithAnotherLanguageLoadsTheKoreanModule) {
    SetString(L"ProgramVersion", L"3.1.0.1");
    SetString(L"ProgramLng", L"JPN");
    Program program;
    ASSERT_NE(nullptr, program.WaitFrame());
    // The frame can be found while it is still being created. Waiting for the tray window as well
    // makes sure the start has written the values read below.
    ASSERT_NE(nullptr, program.Tray()) << "the frame is created";
    EXPECT_EQ(L"KOR", GetString(L"ProgramLng"));
    EXPECT_EQ(L"3.2.0", GetString(L"ProgramVersion"));
}

TEST_F(KT204, FailedWindowsVersionIdentificationEndsTheProgram) {
    // Wine reads this setting per executable name and then reports Windows 3.1 to the program. It
    // must be in place before the start.
    regtools::SetString(HKEY_CURRENT_USER, L"Software\\Wine\\AppDefaults\\KT204.exe", L"Version", L"win31");
    Program program;
    HWND box = robot::wait_message_box(program.process.pid, kWait);
    ASSERT_NE(nullptr, box);
    robot::MessageBoxInfo info;
    ASSERT_TRUE(robot::read_message_box(box, info));
    EXPECT_EQ(L"OS 정보를 가져오는데 실패했습니다.", info.text);
    EXPECT_EQ(L"퀸다프린터204", info.title);
    ASSERT_TRUE(robot::answer_message_box(box, IDOK, kWait));
    DWORD code = 1234;
    ASSERT_TRUE(program.WaitExit(code));
    robot::WindowQuery q;
    q.class_name = kTrayClass;
    EXPECT_EQ(0u, robot::count_windows(q)) << "no tray icon was made";
}

TEST_F(KT204, TrayMenuItemsSeparatorsAndDefault) {
    SetNumber(L"UserLogSave", 0);
    Program program;
    ASSERT_NE(nullptr, program.WaitFrame());
    ASSERT_NE(nullptr, program.Tray()) << "the frame is created (settings loaded and saved)";
    SetNumber(L"UserLogSave", 5);  // the save before the menu opens puts back 0

    HWND menu = OpenTrayMenu(program);
    ASSERT_NE(nullptr, menu);
    std::vector<robot::MenuItem> items;
    std::wstring error;
    ASSERT_TRUE(robot::read_menu(menu, items, &error)) << testing::PrintToString(error);
    struct {
        UINT id;
        const wchar_t* text;  // nullptr: separator
    } expected[] = {
        {ID_TRAY_MAIN, L"퀸다프린터204"},
        {0, nullptr},
        {ID_TRAY_DIAGNOSIS, L"프린터 진단 하기"},
        {ID_TRAY_DRIVER_UPDATE, L"드라이버 업데이트"},
        {ID_TRAY_PROGRAM_UPDATE, L"프로그램 업데이트"},
        {0, nullptr},
        {ID_TRAY_SETTINGS, L"설정"},
        {ID_TRAY_USER_LOG, L"사용자 로그"},
        {ID_TRAY_PROGRAM_INFO, L"프로그램 정보"},
        {0, nullptr},
        {ID_TRAY_EXIT, L"종료"},
    };
    // Must stop the test on a mismatch, since the loop runs over items but also indexes expected.
    ASSERT_EQ(std::size(expected), items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "position " << i);
        EXPECT_EQ(expected[i].text == nullptr, items[i].separator);
        if (expected[i].text) {
            EXPECT_EQ(expected[i].id, items[i].id);
            EXPECT_EQ(expected[i].text, items[i].text);
        }
        EXPECT_EQ(i == 0, items[i].is_default);
    }
    // The program loaded 0 and the test then wrote 5 behind its back. Reading 0 again shows that
    // opening the menu saved the settings.
    EXPECT_EQ(0u, GetNumber(L"UserLogSave"));
    EXPECT_TRUE(robot::close_menu(menu, kWait));
}

TEST_F(KT204, ExitFromTheTrayMenu) {
    Program program;
    HWND frame = program.WaitFrame();
    ASSERT_NE(nullptr, frame);
    // Written after the start, so the cleared values checked at the end must be the work of the
    // exit command.
    SetNumber(L"ProgramState", 5);
    SetString(L"InstallDriverName", L"laser-100");
    HWND menu = OpenTrayMenu(program);
    ASSERT_NE(nullptr, menu);
    std::wstring error;
    ASSERT_TRUE(robot::pick_menu_item(menu, ID_TRAY_EXIT, kWait, &error)) << testing::PrintToString(error);
    DWORD code = 1234;
    ASSERT_TRUE(program.WaitExit(code));
    EXPECT_EQ(0u, code);
    EXPECT_EQ(0u, GetNumber(L"ProgramState"));
    EXPECT_EQ(L"", GetString(L"InstallDriverName"));
}

// After the shell restarts, its new taskbar has an empty notification area
// and tells every top-level window so: the program puts its icon back.
TEST_F(KT204, TrayIconComesBackWhenTheTaskbarIsMadeAgain) {
    Program program;
    ASSERT_NE(nullptr, program.WaitFrame());
    HWND tray = program.Tray();
    ASSERT_NE(nullptr, tray);
    ASSERT_TRUE(WaitIconShown(tray)) << "the icon is in the notification area after the start";

    NOTIFYICONDATAW data = IconRecord(tray);
    // Removes the icon without the program's knowledge, which leaves the same state as a new,
    // empty notification area.
    ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &data));
    ASSERT_FALSE(IconShown(tray));
    // Registering the same text yields the same message number in every process, so the program
    // recognises this broadcast as the shell's own.
    ASSERT_TRUE(robot::post(HWND_BROADCAST, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0));
    EXPECT_TRUE(WaitIconShown(tray)) << "the icon is back";
}

// Windows asks the program before it shuts down or logs off: while an outside
// scan driver uninstaller runs the program says no and tells the user why.
TEST_F(KT204, ShutdownIsRefusedWhileAScanDriverIsRemoved) {
    Program program;
    HWND frame = program.WaitFrame();
    ASSERT_NE(nullptr, frame);
    // Set while the program runs. The second query below gets a different answer after only this
    // value changed, without a restart.
    SetNumber(L"ProgramState", 9);
    LRESULT answer = TRUE;
    bool answered = false;
    // The send returns only when the program has answered, and the program first waits for its box
    // to be closed. On one thread that would block, so the query gets its own, with a limit of 40
    // seconds to cover both finding and answering the box.
    std::thread query([&] { answered = robot::send(frame, WM_QUERYENDSESSION, 0, 0, &answer, 2 * kWait); });
    HWND box = robot::wait_message_box(program.process.pid, kWait);
    robot::MessageBoxInfo info;
    bool read = box && robot::read_message_box(box, info);
    if (read) robot::answer_message_box(box, IDOK, kWait);
    // Must come before the first ASSERT: leaving the function with an unjoined thread would
    // terminate the whole test program.
    query.join();
    ASSERT_TRUE(read) << "the refusal is explained";
    EXPECT_EQ(L"프린터 드라이버 삭제 후 재부팅하세요", info.text);
    EXPECT_EQ(L"퀸다프린터204", info.title);
    ASSERT_TRUE(answered);
    EXPECT_EQ(FALSE, answer);

    SetNumber(L"ProgramState", 0);
    // Preset to the opposite of the expected answer, as in the first query, so an untouched value
    // cannot pass.
    answer = FALSE;
    ASSERT_TRUE(robot::send(frame, WM_QUERYENDSESSION, 0, 0, &answer, kWait));
    EXPECT_EQ(TRUE, answer);
}
