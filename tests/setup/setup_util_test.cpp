// Folders, windows, shortcuts and settings, for real under Wine; the
// notification-area sweep over windows of the test's own.
#include <gtest/gtest.h>
#include <objbase.h>
#include <shlobj.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "SetupTestSupport.h"
#include "base/Text.h"
#include "setup/SetupUtil.h"
#include "core/RegistryStore.h"
#include "tests/common/RegTools.h"

namespace {

// Relative to HKEY_CURRENT_USER. Kinds 5 and 6 take their expected folders from here, and the
// missing-value test deletes "Programs" from it for the length of one call.
const wchar_t* const kShellFolders = L"software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

std::wstring WithSeparator(const std::wstring& folder) { return folder + L"\\"; }

// A missing value comes back from regtools as the text "(missing)". The check here names that
// value, so a broken prefix is not mistaken for a wrong answer from GetSpecialFolder.
std::wstring RegistryFolder(HKEY root, const wchar_t* key, const wchar_t* name) {
    std::wstring value = regtools::GetString(root, key, name);
    EXPECT_NE(L"(missing)", value) << Narrow(name);
    return value;
}

}  // namespace

// The expected folders are asked from Windows and the registry at run time, so the test holds on
// any prefix. Kind 1 is expected bare, and kind 3 gets no separator added because GetTempPathW
// already ends its answer with one.
TEST(GetSpecialFolder, EveryKindAndItsClosingSeparator) {
    wchar_t buffer[MAX_PATH];
    GetWindowsDirectoryW(buffer, MAX_PATH);
    std::wstring windows = buffer;
    GetSystemDirectoryW(buffer, MAX_PATH);
    std::wstring system = buffer;
    GetTempPathW(MAX_PATH, buffer);
    std::wstring temp = buffer;
    struct {
        int kind;
        std::wstring expected;
    } cases[] = {
        {1, windows},
        {2, WithSeparator(system)},
        {3, temp},
        {4, WithSeparator(RegistryFolder(HKEY_LOCAL_MACHINE, L"software\\Microsoft\\Windows\\CurrentVersion",
                                         L"ProgramFilesDir"))},
        {5, WithSeparator(RegistryFolder(HKEY_CURRENT_USER, kShellFolders, L"Programs"))},
        {6, WithSeparator(RegistryFolder(HKEY_CURRENT_USER, kShellFolders, L"Desktop"))},
    };
    for (const auto& c : cases) {
        std::wstring folder;
        EXPECT_EQ(1, GetSpecialFolder(c.kind, folder)) << c.kind;
        EXPECT_EQ(c.expected, folder) << c.kind;
        // The two checks below look at the end of the text, and back() on an empty string is
        // undefined, so the test stops here first.
        ASSERT_FALSE(folder.empty());
        EXPECT_EQ(c.kind != 1, folder.back() == L'\\') << c.kind;
        // Guards against a second separator: a folder that already ends in a backslash, as the
        // temp folder does, must not get another.
        EXPECT_NE(L"\\\\", folder.substr(folder.size() - 2)) << c.kind;
    }
    // 0 and 7 lie just outside the valid kinds 1 to 6. A refused kind returns 0 and must leave the
    // caller's string as it was.
    for (int kind : {0, 7, -1}) {
        std::wstring folder = L"unchanged";
        EXPECT_EQ(0, GetSpecialFolder(kind, folder)) << kind;
        EXPECT_EQ(L"unchanged", folder);
    }
}

// This edits the real user's shell folders, so both ASSERTs stand before or at the deletion.
// Without the first, the marker "(missing)" could later be written back as if it were a folder.
TEST(GetSpecialFolder, AMissingShellFolderValueFailsAndLeavesTheOutput) {
    std::wstring saved = regtools::GetString(HKEY_CURRENT_USER, kShellFolders, L"Programs");
    ASSERT_NE(L"(missing)", saved);
    ASSERT_TRUE(regtools::DeleteValue(HKEY_CURRENT_USER, kShellFolders, L"Programs"));
    std::wstring folder = L"unchanged";
    int result = GetSpecialFolder(5, folder);
    // Put back before the result is checked, so that no failing check can leave the user without
    // the value.
    regtools::SetString(HKEY_CURRENT_USER, kShellFolders, L"Programs", saved);
    EXPECT_EQ(0, result);
    EXPECT_EQ(L"unchanged", folder);
}

// ---- shortcuts --------------------------------------------------------------

namespace {

struct LinkContents {
    bool loaded = false;
    std::wstring path;
    std::wstring description;
};

// Loads the link through the shell's own COM object, which makes it a check independent of
// CreateShortcut. `loaded` stays false when a COM step up to and including Load fails, so callers
// test it before trusting the texts.
LinkContents ReadLink(const std::wstring& file) {
    LinkContents out;
    HRESULT init = CoInitialize(nullptr);
    IShellLinkW* link = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&link)))) {
        IPersistFile* persist = nullptr;
        if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist)))) {
            if (SUCCEEDED(persist->Load(file.c_str(), STGM_READ))) {
                wchar_t buffer[1024] = {};
                out.loaded = true;
                // SLGP_RAWPATH gives the path as stored in the link, with environment variables
                // left unexpanded.
                link->GetPath(buffer, MAX_PATH, nullptr, SLGP_RAWPATH);
                out.path = buffer;
                link->GetDescription(buffer, 1024);
                out.description = buffer;
            }
            persist->Release();
        }
        link->Release();
    }
    // Balances a successful CoInitialize, S_FALSE included. On a thread that already has the other
    // COM mode the call fails and adds no reference, so an uninitialize here would take away
    // somebody else's.
    if (SUCCEEDED(init)) CoUninitialize();
    return out;
}

}  // namespace

TEST(CreateShortcut, SavedLinkReadsBack) {
    CScratchFolder root;
    struct {
        std::wstring target;
        std::wstring link;
        std::wstring description;
    } cases[] = {
        {TestFolder() + L"setupchild.exe", root.Path() + L"퀸다프린터 204", L"퀸다프린터204"},
        {TestFolder() + L"setup_tests.exe", root.Path() + L"Uninstall", L"Uninstall 퀸다프린터204"},
    };
    // The link name is passed without an extension, and CreateShortcut is expected to add ".lnk"
    // itself. The target is compared without regard to case, as Windows treats paths, but the
    // description must match exactly.
    for (const auto& c : cases) {
        EXPECT_EQ(1, CreateShortcut(c.target, c.link, c.description)) << Narrow(c.link);
        ASSERT_TRUE(FileExists(c.link + L".lnk")) << Narrow(c.link);
        LinkContents back = ReadLink(c.link + L".lnk");
        ASSERT_TRUE(back.loaded);
        EXPECT_EQ(0, lstrcmpiW(c.target.c_str(), back.path.c_str())) << Narrow(back.path);
        EXPECT_EQ(c.description, back.description);
    }
}

// The worker is in the multithreaded apartment, where asking for a single-threaded one fails with
// RPC_E_CHANGED_MODE. The shortcut must be made all the same. `result` starts at -1, which differs
// from both success (1) and failure (0).
TEST(CreateShortcut, WorksOnAThreadThatAlreadyHasCom) {
    CScratchFolder root;
    int result = -1;
    std::thread worker([&] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        result = CreateShortcut(TestFolder() + L"setupchild.exe", root.Path() + L"mta", L"mta");
        CoUninitialize();
    });
    // The join makes it sound to read `result` without a lock, and keeps `root` alive until the
    // worker has finished writing.
    worker.join();
    EXPECT_EQ(1, result);
    EXPECT_TRUE(ReadLink(root.Path() + L"mta.lnk").loaded);
}

// Two ways to fail: a parent folder that does not exist, and a file name of 260 characters, longer
// than a file system name may be. The empty listing at the end shows that neither attempt left a
// partial file behind.
TEST(CreateShortcut, FailsWhereNoFileCanBeSaved) {
    CScratchFolder root;
    std::wstring target = TestFolder() + L"setupchild.exe";
    EXPECT_EQ(0, CreateShortcut(target, root.Path() + L"no such folder\\link", L"d"));
    EXPECT_EQ(0, CreateShortcut(target, root.Path() + std::wstring(MAX_PATH, L'x'), L"d"));
    EXPECT_TRUE(ListFiles(root.Path()).empty());
}

// ---- settings ---------------------------------------------------------------

namespace {

const wchar_t* const kTestKey = L"SOFTWARE\\Varnelo\\KT204 setup test";
// Two levels below kTestKey, so a first write has to create the keys in between as well, and
// deleting the kTestKey tree removes this one too.
const wchar_t* const kTestSubKey = L"SOFTWARE\\Varnelo\\KT204 setup test\\Uninstall\\KT204";

struct RawValue {
    LONG rc = -1;
    DWORD type = 0;
    std::vector<BYTE> data;
};

// Reads type and bytes directly, since a text helper would hide a wrong type or a missing closing
// zero. The first query asks for the size, the second fills a buffer of that size; `rc` holds the
// result of the last call that mattered.
RawValue QueryRaw(const wchar_t* key, const wchar_t* name) {
    RawValue v;
    HKEY h;
    v.rc = RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &h);
    if (v.rc != ERROR_SUCCESS) return v;
    DWORD size = 0;
    v.rc = RegQueryValueExW(h, name, nullptr, &v.type, nullptr, &size);
    v.data.resize(size);
    if (v.rc == ERROR_SUCCESS) v.rc = RegQueryValueExW(h, name, nullptr, &v.type, v.data.data(), &size);
    RegCloseKey(h);
    return v;
}

// The tree is deleted before each test as well as after, so leftovers of an interrupted run cannot
// make a write look successful. In the product's own key just the test's value is removed, because
// that key may hold real settings.
class Settings : public testing::Test {
protected:
    void SetUp() override { regtools::DeleteTree(HKEY_LOCAL_MACHINE, kTestKey); }
    void TearDown() override {
        regtools::DeleteTree(HKEY_LOCAL_MACHINE, kTestKey);
        regtools::DeleteValue(HKEY_LOCAL_MACHINE, KT204_PRODUCT_KEY, L"SetupTestText");
    }
};

}  // namespace

// The first write finds no key and has to create it; the later texts replace the value. The stored
// size includes the terminator: "퀸다프린터204" has 8 characters and takes (8 + 1) * 2 = 18 bytes, and
// the empty text takes 2.
TEST_F(Settings, StringsAndNumbersCreateTheirKey) {
    const std::wstring texts[] = {L"퀸다프린터204", L"", L"C:\\windows\\system32\\Uninstall204.exe"};
    for (const std::wstring& text : texts) {
        ASSERT_EQ(1, WriteSettingString(kTestSubKey, L"DisplayName", text));
        RawValue v = QueryRaw(kTestSubKey, L"DisplayName");
        ASSERT_EQ(ERROR_SUCCESS, v.rc);
        EXPECT_EQ(DWORD(REG_SZ), v.type);
        EXPECT_EQ((text.size() + 1) * sizeof(wchar_t), v.data.size()) << "size counts the closing zero";
        EXPECT_EQ(text, regtools::GetString(HKEY_LOCAL_MACHINE, kTestSubKey, L"DisplayName"));
    }
    // 0xFFFFFFFE has the top bit set, so the full unsigned range must survive the round trip.
    for (DWORD number : {DWORD(0), DWORD(1), DWORD(6), DWORD(0xFFFFFFFE)}) {
        ASSERT_EQ(1, WriteSettingDword(kTestKey, L"ProgramState", number));
        RawValue v = QueryRaw(kTestKey, L"ProgramState");
        ASSERT_EQ(ERROR_SUCCESS, v.rc);
        EXPECT_EQ(DWORD(REG_DWORD), v.type);
        EXPECT_EQ(4u, v.data.size());
        EXPECT_EQ(number, regtools::GetNumber(HKEY_LOCAL_MACHINE, kTestKey, L"ProgramState"));
    }
}

TEST_F(Settings, WritesFailWhereNoKeyCanBeMade) {
    // A key name may not begin with a backslash.
    EXPECT_EQ(0, WriteSettingString(L"\\SOFTWARE\\x", L"v", L"t"));
    EXPECT_EQ(0, WriteSettingDword(L"\\SOFTWARE\\x", L"v", 1));
}

TEST_F(Settings, ReadsStringsOfTheSettingsKey) {
    ASSERT_TRUE(regtools::SetString(HKEY_LOCAL_MACHINE, KT204_PRODUCT_KEY, L"SetupTestText", L"KOR"));
    std::wstring value = L"before";
    EXPECT_EQ(1, ReadSettingString(L"SetupTestText", value));
    EXPECT_EQ(L"KOR", value);

    ASSERT_TRUE(regtools::SetString(HKEY_LOCAL_MACHINE, KT204_PRODUCT_KEY, L"SetupTestText", std::wstring(300, L'k')));
    // Set again because the successful read above left "KOR" here; the failing reads that follow
    // must not touch it.
    value = L"before";
    EXPECT_EQ(0, ReadSettingString(L"SetupTestText", value)) << "longer than a setting can be";
    EXPECT_EQ(L"before", value);

    ASSERT_TRUE(regtools::DeleteValue(HKEY_LOCAL_MACHINE, KT204_PRODUCT_KEY, L"SetupTestText"));
    EXPECT_EQ(0, ReadSettingString(L"SetupTestText", value));
    EXPECT_EQ(L"before", value);
}

// ---- ending the main program ------------------------------------------------

namespace {

int g_sweeps = 0;
void CountSweep() { ++g_sweeps; }

// Swaps the sweep for the life of the object and puts the old one back even when an ASSERT leaves
// the test early. It also sets the counter to 0, so each pass of a loop counts its own sweeps.
class ScopedSweep {
public:
    explicit ScopedSweep(void (*sweep)()) : m_saved(CSetupSeams::s_sweepTrayIcons) {
        CSetupSeams::s_sweepTrayIcons = sweep;
        g_sweeps = 0;
    }
    ~ScopedSweep() { CSetupSeams::s_sweepTrayIcons = m_saved; }

private:
    void (*m_saved)();
};

// A child program with a window; ended by the test at the latest.
class WindowChild {
public:
    // Returns once the child has signalled the named event, has ended, or 20 seconds have passed.
    // The process id and the counter keep event names apart between test programs and between
    // children of one program.
    WindowChild(const std::wstring& className, const std::wstring& title) {
        static int counter = 0;
        std::wstring eventName = base::Format(L"KT204SetupChildReady%lu_%d", GetCurrentProcessId(), ++counter);
        HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, eventName.c_str());
        std::wstring line =
            L"\"" + TestFolder() + L"setupchild.exe\" \"" + className + L"\" \"" + title + L"\" " + eventName;
        STARTUPINFOW si = {};
        si.cb = sizeof(si);
        // CreateProcessW may write into its command line, so it gets a writable copy with its own
        // closing zero.
        std::vector<wchar_t> buffer(line.begin(), line.end());
        buffer.push_back(0);
        if (CreateProcessW(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &m_pi)) {
            // Waiting on the process too means a child that dies early ends the wait at once. That
            // gives WAIT_OBJECT_0 + 1, so Ready() stays false.
            HANDLE both[2] = {ready, m_pi.hProcess};
            m_ready = WaitForMultipleObjects(2, both, FALSE, 20000) == WAIT_OBJECT_0;
        }
        CloseHandle(ready);
    }
    // The handles are zero when the process could not be created. Terminating a child that
    // CloseProgramWindow has already ended merely fails, so both outcomes are cleaned up the same
    // way.
    ~WindowChild() {
        if (m_pi.hProcess) {
            TerminateProcess(m_pi.hProcess, 1);
            CloseHandle(m_pi.hProcess);
            CloseHandle(m_pi.hThread);
        }
    }
    bool Ready() const { return m_ready; }
    bool Ended() const { return WaitForSingleObject(m_pi.hProcess, 0) == WAIT_OBJECT_0; }
    // STILL_ACTIVE (259) comes back for a running process and also for one that ended with that
    // very code, so check Ended() to tell them apart.
    DWORD ExitCode() const {
        DWORD code = 0;
        GetExitCodeProcess(m_pi.hProcess, &code);
        return code;
    }

private:
    PROCESS_INFORMATION m_pi = {};
    bool m_ready = false;
};

}  // namespace

TEST(CloseProgramWindow, EndsTheProgramFoundByClassOrTitle) {
    struct {
        const char* what;
        bool byClass;
    } cases[] = {{"by class", true}, {"by title", false}};
    for (const auto& c : cases) {
        ScopedSweep sweep(&CountSweep);
        WindowChild child(L"KT204 setup test class", L"KT204 setup test title");
        ASSERT_TRUE(child.Ready()) << c.what;
        EXPECT_EQ(1, CloseProgramWindow(c.byClass ? L"KT204 setup test class" : L"KT204 setup test title")) << c.what;
        EXPECT_TRUE(child.Ended()) << c.what << ": ended before the call returned";
        // A running program reports STILL_ACTIVE as its exit code, and the call is expected to end
        // it with that value. The Ended() check above proves that the process is really gone.
        EXPECT_EQ(DWORD(STILL_ACTIVE), child.ExitCode()) << c.what << ": ends with the exit code it had";
        EXPECT_EQ(1, g_sweeps) << c.what;
        EXPECT_EQ(nullptr, FindWindowW(L"KT204 setup test class", nullptr)) << c.what;
    }
}

// No ScopedSweep here, so the sweep that the seam holds by default runs against the actual
// desktop.
TEST(CloseProgramWindow, WithTheRealSweep) {
    WindowChild child(L"KT204 setup sweep class", L"KT204 setup sweep title");
    ASSERT_TRUE(child.Ready());
    EXPECT_EQ(1, CloseProgramWindow(L"KT204 setup sweep class"));
    EXPECT_TRUE(child.Ended());
}

// Names that match nothing, an empty name and a null one must all return 0. The window made below
// belongs to this process: ending its owner would end the test program itself.
TEST(CloseProgramWindow, UnknownNamesAndOwnWindowsAreLeftAlone) {
    ScopedSweep sweep(&CountSweep);
    EXPECT_EQ(0, CloseProgramWindow(L"KT204 no such window anywhere"));
    EXPECT_EQ(0, CloseProgramWindow(L""));
    EXPECT_EQ(0, CloseProgramWindow(nullptr));

    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"KT204 setup own window";
    RegisterClassW(&wc);
    HWND own =
        CreateWindowExW(0, wc.lpszClassName, L"own", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(nullptr, own);
    EXPECT_EQ(0, CloseProgramWindow(L"KT204 setup own window")) << "the calling program is never ended";
    EXPECT_TRUE(IsWindow(own));
    DestroyWindow(own);
    EXPECT_EQ(0, g_sweeps) << "the notification area is not touched";
}

// ---- the sweep --------------------------------------------------------------

namespace {

// Keyed by window, so a test can tell both which moves arrived and whether a window other than the
// intended one received some.
std::map<HWND, std::vector<POINT>> g_moves;
std::vector<DWORD> g_pauses;

LRESULT CALLBACK RecordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_MOUSEMOVE) {
        EXPECT_EQ(0u, wParam) << "no key flags";
        // The coordinates are signed 16-bit halves of lParam, x in the low word and y in the high
        // one; the casts keep a negative position negative.
        g_moves[hwnd].push_back({static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void RecordPause(DWORD ms) { g_pauses.push_back(ms); }

// Builds a private taskbar whose windows carry the class names the search looks for, with
// RecordingProc behind them. Classes registered by this module are found before global ones, so
// "ToolbarWindow32" here is the recorder and not the common control. Registering again in a later
// test fails harmlessly, as the first registration still stands.
class SweepTree : public testing::Test {
protected:
    void SetUp() override {
        for (const wchar_t* name : {L"KT204 test taskbar", L"TrayNotifyWnd", L"SysPager", L"ToolbarWindow32"}) {
            WNDCLASSW wc = {};
            wc.lpfnWndProc = RecordingProc;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.lpszClassName = name;
            RegisterClassW(&wc);
        }
        m_savedPause = CSetupSeams::s_pause;
        // Pauses are recorded instead of waited for, which keeps the tests quick and lets them
        // check the lengths.
        CSetupSeams::s_pause = &RecordPause;
        g_moves.clear();
        g_pauses.clear();
        taskbar = Make(L"KT204 test taskbar", nullptr, 300, 40);
    }
    void TearDown() override {
        // Destroying the taskbar destroys its child windows too, so tests need not clean up what
        // they made below it.
        DestroyWindow(taskbar);
        CSetupSeams::s_pause = m_savedPause;
    }
    // Without a parent the window is a top-level popup. Neither style has a border, so the client
    // area has exactly the size asked for, which the sweep's step counts depend on.
    HWND Make(const wchar_t* cls, HWND parent, int cx, int cy) {
        HWND h = CreateWindowExW(0, cls, L"", parent ? WS_CHILD : WS_POPUP, 0, 0, cx, cy, parent, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
        EXPECT_NE(nullptr, h) << Narrow(cls);
        return h;
    }

    HWND taskbar = nullptr;

private:
    void (*m_savedPause)(DWORD) = nullptr;
};

}  // namespace

// The tree grows between the checks, so their order matters: each new window should change the
// answer. The toolbar directly below the notification window is added last and must win over the
// one in the pager, which is still there.
TEST_F(SweepTree, FindsTheIconToolbarOrFallsBackToTheNotifyWindow) {
    EXPECT_EQ(nullptr, FindTrayIconArea(taskbar)) << "no notification window";
    HWND notify = Make(L"TrayNotifyWnd", taskbar, 100, 30);
    EXPECT_EQ(notify, FindTrayIconArea(taskbar)) << "no toolbar";
    HWND pager = Make(L"SysPager", notify, 80, 30);
    HWND pagedToolbar = Make(L"ToolbarWindow32", pager, 80, 30);
    EXPECT_EQ(pagedToolbar, FindTrayIconArea(taskbar)) << "toolbar inside the pager";
    HWND toolbar = Make(L"ToolbarWindow32", notify, 60, 30);
    EXPECT_EQ(toolbar, FindTrayIconArea(taskbar)) << "toolbar directly below";
}

TEST_F(SweepTree, MovesOverTheAreaInEightPixelSteps) {
    // The size is one pixel past a step both ways: 17 allows x = 0, 8, 16 and 9 allows y = 0, 8,
    // six moves in all. At 16 by 8 there would be two, so a wrong limit shows. The test runs no
    // message loop, so the moves must have arrived when SweepWindow returns.
    HWND area = Make(L"ToolbarWindow32", taskbar, 17, 9);
    SweepWindow(area);
    // x from 0 while below the width, and for each x, y from 0 while below the height.
    const std::vector<std::pair<int, int>> expected = {{0, 0}, {0, 8}, {8, 0}, {8, 8}, {16, 0}, {16, 8}};
    ASSERT_EQ(expected.size(), g_moves[area].size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(expected[i].first, g_moves[area][i].x) << i;
        EXPECT_EQ(expected[i].second, g_moves[area][i].y) << i;
    }
    EXPECT_EQ(std::vector<DWORD>(expected.size(), 10), g_pauses) << "10 ms after every move";
    EXPECT_EQ(1u, g_moves.size()) << "only the area receives moves";

    g_moves.clear();
    g_pauses.clear();
    // x could still run from 0 to 32, but with height 0 not even y = 0 is below the limit, so
    // there is neither a move nor a pause.
    HWND flat = Make(L"ToolbarWindow32", taskbar, 40, 0);
    SweepWindow(flat);
    EXPECT_TRUE(g_moves.empty()) << "an area without height gets nothing";
    EXPECT_TRUE(g_pauses.empty());
}
