// The cable guide page with and without a Flash player: with the test
// stand-in registered under the player's class id the page hosts two players
// in place of the still pictures, hands each its saved properties and gives
// it its movie; without it the still pictures stay and the page works the
// same. The sheet runs modally on
// the test's thread; a driver thread looks at it.
#include <gtest/gtest.h>
#include <windows.h>
#include <ole2.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/Resources.h"
#include "base/Text.h"
#include "core/ProgramSettings.h"
#include "lang/resource.h"
#include "tests/common/RegTools.h"
#include "tests/common/TestProcess.h"
#include "wizard/CablePicture.h"
#include "wizard/KT204PropertySheet.h"

namespace {

// Shared time limit for the window to appear and for WaitFor. The loops add up their 20 ms sleeps,
// not the clock, so a full wait is 1500 rounds plus whatever time the conditions themselves take.
constexpr DWORD kWaitMs = 30000;
// SetUp and TearDown delete this whole tree under HKEY_LOCAL_MACHINE, so a registration that was
// there before a test is gone after it.
const wchar_t kPlayerClassKey[] = L"Software\\Classes\\CLSID\\{D27CDB6E-AE6D-11CF-96B8-444553540000}";
// Under HKEY_CURRENT_USER. SetUp puts the log file's path here as the value MovieLog, and the
// tests compare what that file then holds.
const wchar_t kStandInSettings[] = L"Software\\KT204Test\\FlashStandIn";
const wchar_t kStandInWindowClass[] = L"KT204 Flash stand-in";
constexpr int kMovieFrames = 16;  // as tools/assets/gen_movies.py draws them

// Fixed answers to what the wizard asks of its host, so that a sheet can run without the main
// program. RunWithDriver keeps it on its stack, where it outlives the modal loop that uses it.
class TestHost : public IWizardHost {
public:
    TestHost() {
        settings.m_strUserKey = L"ABCDEFGHIJKLMNO";
        settings.m_strProgramLng = L"KOR";
    }
    const CProgramSettings& WizardSettings() const override { return settings; }
    int WizardOsKind() const override { return 5; }
    int ServiceError(int) override { return 0; }
    int ServiceErrorText(int, std::wstring&) override { return 0; }
    int SendLogRecord(int, const std::wstring&, const std::wstring&, int) override { return 1; }
    void WriteLocalLine(const std::wstring&) override {}
    CProgramSettings settings;
};

// A sheet whose tasks do nothing.
class QuietSheet : public CKT204PropertySheet {
public:
    explicit QuietSheet(int mode) : CKT204PropertySheet(IDS_PRODUCT_NAME, mode, nullptr, 0) {}
    void RunTask() override {}
};

// Runs f on the sheet's thread and hands its result back as an int. The lambda captures by
// reference, so f can fill the caller's locals, as the title check does with its text buffer.
template <typename F>
int OnUi(CKT204PropertySheet& sheet, F f) {
    return sheet.View().RunOnUi([&] { return static_cast<int>(f()); }, -12345);
}

// Runs the sheet modally here while the driver runs on its own thread; the
// sheet is closed when the driver is done.
void RunWithDriver(QuietSheet& sheet, const std::function<void()>& driver) {
    // Declared before the thread and the modal loop start, because the sheet keeps a plain pointer
    // to it.
    TestHost host;
    sheet.m_pFrame = &host;
    std::thread thread([&] {
        // The handle appears once DoModal below has made the window, so the thread may well start
        // before there is anything to look at.
        for (DWORD waited = 0; !sheet.Handle() && waited < kWaitMs; waited += 20) Sleep(20);
        if (!sheet.Handle()) {
            ADD_FAILURE() << "the wizard window did not appear";
            return;
        }
        // An empty call that has to come back from the sheet's thread: the driver starts only when
        // the window is already serving calls.
        OnUi(sheet, [] { return 0; });
        driver();
        // A failed ASSERT in the driver returns from the driver alone, so this line is still
        // reached and the modal loop ends. The message is posted, not sent, so this thread need
        // not wait for the sheet to close.
        if (HWND hwnd = sheet.Handle()) PostMessageW(hwnd, WM_WIZARD_STATE, WS_BTN_CLOSE, 0);
    });
    INT_PTR result = sheet.DoModal();
    // The thread uses the sheet, the host and the driver by reference, so it has to end before
    // this function returns.
    thread.join();
    EXPECT_NE(-1, result) << "the wizard could not be made";
}

// Polls from the calling thread. Conditions may have side effects: callers let them store the last
// text or bytes seen, which then serve for the failure message or the final comparison.
bool WaitFor(const std::function<bool()>& done) {
    for (DWORD waited = 0; waited < kWaitMs; waited += 20) {
        if (done()) return true;
        Sleep(20);
    }
    // One more look after the last sleep, so that a change during it still counts.
    return done();
}

// The buffer starts zeroed, so a null or dead window gives an empty text, which matches none of
// the expected classes.
std::wstring ClassOf(HWND hwnd) {
    wchar_t name[256] = {};
    GetClassNameW(hwnd, name, 256);
    return name;
}

// Reads the item's own style bit. IsWindowVisible would also need every parent to be visible, and
// so would mix the page's state into the item's.
bool Visible(HWND item) { return item && (GetWindowLongW(item, GWL_STYLE) & WS_VISIBLE) != 0; }

// Where the dialog template puts the item: position and size in dialog units,
// each turned into the page's pixels as the dialog manager does.
RECT TemplateRect(HWND page, int id) {
    // Here right and bottom hold the width and height until the return turns them into edges.
    // Position and size are rounded separately: with a base unit 7 pixels wide, 150 gives 263 and
    // 118 gives 207, so the right edge is 470, while mapping the edge 268 directly would give 469.
    RECT units = {id == IDC_FLASH_PARALLEL ? 7 : 150, 39, 118, 96};
    MapDialogRect(page, &units);
    return RECT{units.left, units.top, units.left + units.right, units.top + units.bottom};
}

RECT RectInPage(HWND page, HWND item) {
    RECT rc = {};
    GetWindowRect(item, &rc);
    // A RECT is laid out as two POINTs, so a count of 2 moves both corners from screen to page
    // coordinates in one call.
    MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&rc), 2);
    return rc;
}

std::string Describe(const RECT& rc) {
    return std::to_string(rc.left) + "," + std::to_string(rc.top) + "-" + std::to_string(rc.right) + "," +
           std::to_string(rc.bottom);
}

// EnumChildWindows also walks the children of children, so a window nested inside a player or a
// picture would be counted too.
int CountChildren(HWND page, const wchar_t* className) {
    struct Search {
        const wchar_t* name;
        int count;
    } search = {className, 0};
    // The callback has to be a plain function, so its lambda captures nothing and the name and the
    // count travel through the LPARAM.
    EnumChildWindows(
        page,
        [](HWND child, LPARAM lParam) -> BOOL {
            auto* s = reinterpret_cast<Search*>(lParam);
            if (ClassOf(child) == s->name) ++s->count;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.count;
}

// A file that cannot be opened and an empty one both give an empty string; the saved-properties
// test relies on this for cases that record nothing.
std::string ReadFileBytes(const std::wstring& path) {
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::string();
    std::string bytes;
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof(buffer), &read, nullptr) && read > 0) bytes.append(buffer, read);
    CloseHandle(file);
    return bytes;
}

// Makes wide texts printable in failure messages and gives the movie paths the byte form in which
// the log holds them.
std::string Utf8(const std::wstring& text) { return base::ToCodePage(text, CP_UTF8); }

// True for a folder as well as for a file.
bool FileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The program folder's movie paths as the page builds them: the Program Files
// folder, "Varnelo\KT204" and the movie's name.
std::wstring MovieFolder() {
    return regtools::GetString(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion",
                               L"ProgramFilesDir") +
           L"\\Varnelo\\KT204";
}

class CablePage : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
        // Set only after success, since each successful OleInitialize, S_FALSE included, needs one
        // OleUninitialize.
        m_bOle = true;
        // Loaded by its full path and held for the whole test, so that Call reaches the same
        // module, with the same object counts, that COM uses for the players.
        m_module = LoadLibraryW((TestFolder() + L"FlashStandIn.dll").c_str());
        ASSERT_NE(nullptr, m_module) << "FlashStandIn.dll beside the tests";
        // Clears a registration left by an earlier run; otherwise the test without a player would
        // find one.
        regtools::DeleteTree(HKEY_LOCAL_MACHINE, kPlayerClassKey);
        m_log = TempFile(L"movies");
        ASSERT_TRUE(regtools::SetString(HKEY_CURRENT_USER, kStandInSettings, L"MovieLog", m_log));
        PlantMovies();
    }

    void TearDown() override {
        // Unregistering needs the DLL's own entry point, so it comes before FreeLibrary. The check
        // that the key is gone has to come before the DeleteTree below, which would remove it in
        // any case.
        if (m_bRegistered) {
            EXPECT_EQ(S_OK, Call("DllUnregisterServer"));
            EXPECT_EQ(L"(missing)", regtools::GetString(HKEY_LOCAL_MACHINE, kPlayerClassKey, nullptr))
                << "unregistering removes the class";
        }
        regtools::DeleteTree(HKEY_LOCAL_MACHINE, kPlayerClassKey);
        regtools::DeleteTree(HKEY_CURRENT_USER, kStandInSettings);
        if (!m_log.empty()) DeleteFileW(m_log.c_str());
        // Backwards, so that files go before the folders holding them. DeleteFileW fails on a
        // folder, which then goes to RemoveDirectoryW; that in turn refuses a folder that is not
        // empty, so files from elsewhere survive.
        for (auto it = m_planted.rbegin(); it != m_planted.rend(); ++it)
            if (!DeleteFileW(it->c_str())) RemoveDirectoryW(it->c_str());
        // OLE is closed while the DLL is still loaded, because shutting down may yet call into its
        // code.
        if (m_bOle) OleUninitialize();
        if (m_module) FreeLibrary(m_module);
    }

    // Calls an exported function that takes no arguments. A missing export gives E_NOTIMPL, which
    // fails the comparisons with S_OK instead of crashing.
    HRESULT Call(const char* entry) {
        using Entry = HRESULT(WINAPI*)();
        auto fn = reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(m_module, entry)));
        return fn ? fn() : E_NOTIMPL;
    }

    // Registers the stand-in the way regsvr32 does.
    void Register() {
        // An ASSERT leaves only this function, so tests wrap the call in ASSERT_NO_FATAL_FAILURE
        // to stop as well.
        ASSERT_EQ(S_OK, Call("DllRegisterServer"));
        m_bRegistered = true;
        std::wstring inproc = std::wstring(kPlayerClassKey) + L"\\InprocServer32";
        EXPECT_EQ(TestFolder() + L"FlashStandIn.dll", regtools::GetString(HKEY_LOCAL_MACHINE, inproc.c_str(), nullptr));
        // With this model COM makes the player directly on the sheet's single-threaded apartment,
        // which OleInitialize set up, without a proxy in between.
        EXPECT_EQ(L"Apartment", regtools::GetString(HKEY_LOCAL_MACHINE, inproc.c_str(), L"ThreadingModel"));
        std::wstring version = std::wstring(kPlayerClassKey) + L"\\Version";
        EXPECT_NE(L"(missing)", regtools::GetString(HKEY_LOCAL_MACHINE, version.c_str(), nullptr))
            << "the program's start looks for the player's Version key";
    }

    // The movies where the program's installation puts them, when they are
    // not there yet; what is planted goes again after the test.
    void PlantMovies() {
        std::wstring folder = MovieFolder();
        // The parent folder, listed first below because CreateDirectoryW makes just one level at a
        // time.
        std::wstring maker = folder.substr(0, folder.find_last_of(L'\\'));
        // A folder that already exists makes the call fail and is not noted, so TearDown leaves it
        // alone.
        for (const std::wstring& f : {maker, folder})
            if (CreateDirectoryW(f.c_str(), nullptr)) m_planted.push_back(f);
        for (const wchar_t* name : {L"paral.swf", L"usb.swf"}) {
            std::wstring target = folder + L"\\" + name;
            // Movies of a real installation are used as they are and stay out of m_planted, so the
            // test does not delete them.
            if (FileExists(target)) continue;
            ASSERT_TRUE(CopyFileW((TestFolder() + name).c_str(), target.c_str(), TRUE)) << Utf8(target);
            m_planted.push_back(target);
        }
    }

    HMODULE m_module = nullptr;
    bool m_bOle = false;
    // Tells TearDown whether there is a registration to undo and check.
    bool m_bRegistered = false;
    // Path of the log file; it stays empty if SetUp stops before naming it.
    std::wstring m_log;
    std::vector<std::wstring> m_planted;  // files and folders, in the order made
};

}  // namespace

TEST_F(CablePage, WithAPlayerTheAnimationsStandInPlaceOfThePicturesAndGetTheirMovies) {
    ASSERT_NO_FATAL_FAILURE(Register());
    const struct {
        int id;
        std::wstring movie;
    } players[] = {{IDC_FLASH_PARALLEL, MovieFolder() + L"\\paral.swf"}, {IDC_FLASH_USB, MovieFolder() + L"\\usb.swf"}};
    {
        // The inner block destroys the sheet, and with it the pages, before the log is compared
        // and the DLL is asked whether anything is still held.
        QuietSheet sheet(WIZARD_DIAGNOSIS);
        RunWithDriver(sheet, [&] {
            HWND page = sheet.Page(PAGE_CABLE_GUIDE).Handle();
            ASSERT_NE(nullptr, page);
            for (const auto& player : players) {
                SCOPED_TRACE(player.id);
                // The page's own code finds the item by this id, so a player has to answer to the
                // same id as the picture it replaced.
                HWND control = GetDlgItem(page, player.id);
                ASSERT_NE(nullptr, control);
                EXPECT_EQ(kStandInWindowClass, ClassOf(control)) << "the player's window carries the item's id";
                EXPECT_EQ(page, GetParent(control));
                EXPECT_TRUE(Visible(control));
                RECT expected = TemplateRect(page, player.id), actual = RectInPage(page, control);
                EXPECT_TRUE(EqualRect(&expected, &actual)) << Describe(actual) << " instead of " << Describe(expected);
            }
            EXPECT_EQ(0, CountChildren(page, kCablePictureClass)) << "the still pictures are gone";
            EXPECT_EQ(2, CountChildren(page, kStandInWindowClass));
            // The players sit in the pictures' places of the tab order.
            HWND parallel = GetDlgItem(page, IDC_FLASH_PARALLEL), usb = GetDlgItem(page, IDC_FLASH_USB);
            // Sibling order is the tab order. The four checks together pin the run: hint, parallel
            // player, the "or" text, USB player, parallel label.
            EXPECT_EQ(GetDlgItem(page, IDC_CABLE_PICTURE_HINT), GetWindow(parallel, GW_HWNDPREV));
            EXPECT_EQ(GetDlgItem(page, IDC_CABLE_OR), GetWindow(parallel, GW_HWNDNEXT));
            EXPECT_EQ(GetDlgItem(page, IDC_CABLE_OR), GetWindow(usb, GW_HWNDPREV));
            EXPECT_EQ(GetDlgItem(page, IDC_CABLE_PARALLEL_LABEL), GetWindow(usb, GW_HWNDNEXT));

            // Each plays its movie from the program folder (the stand-in
            // shows "<frame>/<frames> <path>"), past its first frames.
            for (const auto& player : players) {
                SCOPED_TRACE(player.id);
                // For the parallel movie this is "/16 " and the full path, so a title such as
                // "3/16 " followed by that path matches.
                std::wstring suffix = L"/" + std::to_wstring(kMovieFrames) + L" " + player.movie;
                std::wstring title;
                bool playing = WaitFor([&] {
                    wchar_t text[1024] = {};
                    // The text is read on the sheet's thread, and the buffer is filled by the time
                    // OnUi returns.
                    OnUi(sheet, [&] { return GetWindowTextW(GetDlgItem(page, player.id), text, 1024); });
                    title = text;
                    // The strict size test keeps the subtraction from wrapping and leaves room for
                    // the frame number. _wtoi stops at the slash, so "3/16 ..." gives 3; frames 1
                    // and 2 are not yet enough.
                    return title.size() > suffix.size() &&
                           title.compare(title.size() - suffix.size(), suffix.size(), suffix) == 0 &&
                           _wtoi(title.c_str()) >= 3;
                });
                EXPECT_TRUE(playing) << "the stand-in shows " << Utf8(title);
            }
            Screenshot(L"cable_guide_players.png");
        });
    }
    // Each player first loaded the properties the dialog saved for it (the
    // movies of a standard installation and the way they play), then had
    // its movie put once through the property, exactly with the path.
    std::string expected;
    // The saved properties carry a fixed C: path, whatever this machine's program folder is. The
    // movie line that follows uses the real folder, so the two paths may differ.
    const char* savedMovies[] = {"paral.swf", "usb.swf"};
    for (size_t i = 0; i < 2; ++i) {
        expected += std::string("saved\tMovie=C:\\Program Files\\Varnelo\\KT204\\") + savedMovies[i] +
                    "|WMode=Window|Quality=High|AllowScriptAccess=always|Scale=ShowAll\r\n";
        // The loop fixes the order as well: both lines of the parallel player come before those of
        // the USB player.
        expected += std::to_string(players[i].id) + "\t" + Utf8(players[i].movie) + "\r\n";
    }
    std::string recorded;
    // Waits for the length alone. The condition leaves its last reading in recorded, and the full
    // comparison below then catches wrong or surplus lines.
    EXPECT_TRUE(WaitFor([&] { return (recorded = ReadFileBytes(m_log)).size() >= expected.size(); }));
    // Comparing the whole file also shows that no movie was put twice.
    EXPECT_EQ(expected, recorded);
    // The page let go of both players when it went.
    EXPECT_EQ(S_OK, Call("DllCanUnloadNow")) << "a player or its class object is still held";
}

TEST_F(CablePage, WithoutAPlayerTheStillPicturesStayAndThePageWorks) {
    // Guards the premise: with the class registered, the page would host players and the checks
    // below would test the wrong case.
    ASSERT_EQ(L"(missing)", regtools::GetString(HKEY_LOCAL_MACHINE, kPlayerClassKey, nullptr));
    // The page serves two wizards with one template; each mode shows its own introduction and
    // hides the other's.
    const struct {
        int mode;
        int introShown, introHidden;
    } modes[] = {{WIZARD_DIAGNOSIS, IDC_CABLE_INTRO_DIAG, IDC_CABLE_INTRO_UPDATE},
                 {WIZARD_DRIVER_UPDATE, IDC_CABLE_INTRO_UPDATE, IDC_CABLE_INTRO_DIAG}};
    for (const auto& m : modes) {
        SCOPED_TRACE(m.mode);
        QuietSheet sheet(m.mode);
        RunWithDriver(sheet, [&] {
            HWND hwnd = sheet.Handle();
            HWND page = sheet.Page(PAGE_CABLE_GUIDE).Handle();
            ASSERT_NE(nullptr, page);
            for (int id : {IDC_FLASH_PARALLEL, IDC_FLASH_USB}) {
                HWND picture = GetDlgItem(page, id);
                ASSERT_NE(nullptr, picture);
                EXPECT_EQ(kCablePictureClass, ClassOf(picture));
                EXPECT_TRUE(Visible(picture));
                RECT expected = TemplateRect(page, id), actual = RectInPage(page, picture);
                EXPECT_TRUE(EqualRect(&expected, &actual)) << Describe(actual) << " instead of " << Describe(expected);
            }
            EXPECT_EQ(0, CountChildren(page, kStandInWindowClass));
            EXPECT_TRUE(Visible(GetDlgItem(page, m.introShown)));
            EXPECT_FALSE(Visible(GetDlgItem(page, m.introHidden)));
            // The lambda is called on the spot, only to turn the label's buffer into a string for
            // the comparison.
            EXPECT_EQ(base::LoadText(IDS_CABLE_PARALLEL), [&] {
                wchar_t text[256] = {};
                GetWindowTextW(GetDlgItem(page, IDC_CABLE_PARALLEL_LABEL), text, 256);
                return std::wstring(text);
            }());
            // One picture is enough, so the second mode does not overwrite it.
            if (m.mode == WIZARD_DIAGNOSIS) Screenshot(L"cable_guide_pictures.png");
            // Next still leads to the search.
            PostMessageW(hwnd, PSM_PRESSBUTTON, PSBTN_NEXT, 0);
            EXPECT_EQ(
                1, OnUi(sheet, [&] { return PropSheet_GetCurrentPageHwnd(hwnd) == sheet.Page(PAGE_SEARCH).Handle(); }));
        });
    }
    EXPECT_FALSE(FileExists(m_log)) << "no player was made, so no movie was given";
}

// A player that cannot read the saved properties it is handed starts from
// its defaults and is hosted all the same; readable ones reach it whole.
TEST_F(CablePage, SavedPropertiesThePlayerCannotReadLeaveItWithItsDefaults) {
    ASSERT_NO_FATAL_FAILURE(Register());
    // The raw bytes of the text, two for each character and no terminating zero:
    // "Quality=High\r\n" has 14 characters and becomes 28 bytes.
    auto utf16 = [](const std::wstring& text) {
        return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
    };
    // The first case shows what a good stream leaves in the log; the others each break one thing.
    // The last is a narrow text of 9 bytes, which cannot be a whole number of two-byte characters.
    const struct {
        const char* what;
        std::string stream;
        std::string record;  // what the stand-in records, empty for nothing
    } cases[] = {
        {"readable", utf16(L"Movie=C:\\m.swf\r\nQuality=High\r\n"), "saved\tMovie=C:\\m.swf|Quality=High\r\n"},
        {"no movie", utf16(L"Quality=High\r\n"), ""},
        {"a line without its end", utf16(L"Movie=C:\\m.swf"), ""},
        {"an odd byte count", std::string("Movie=x\r\n"), ""},
    };
    // A bare parent window is enough here: the player is tried without the wizard, its sheet or a
    // second thread.
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"KT204 test host";
    RegisterClassW(&wc);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each case without a log, so that a record from the case before cannot pass for
        // this one's.
        DeleteFileW(m_log.c_str());
        HWND parent = CreateWindowExW(0, wc.lpszClassName, L"", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                                      wc.hInstance, nullptr);
        ASSERT_NE(nullptr, parent);
        // Plays the part of the dialog's still picture. For a child window the menu argument
        // carries the id, by which Create is told what to replace.
        CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 10, 10, 100, 80, parent,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_FLASH_PARALLEL)), wc.hInstance, nullptr);
        {
            // The block ends the player's life before its parent window is destroyed.
            CShockwaveFlash player;
            // True is expected for the unreadable streams too: refused properties must not cost
            // the page its player.
            EXPECT_TRUE(player.Create(parent, IDC_FLASH_PARALLEL, c.stream));
            EXPECT_EQ(kStandInWindowClass, ClassOf(GetDlgItem(parent, IDC_FLASH_PARALLEL)));
            player.Destroy();
        }
        DestroyWindow(parent);
        // A case without a record may leave no file at all; ReadFileBytes gives an empty string
        // for that as well.
        EXPECT_EQ(c.record, ReadFileBytes(m_log));
    }
    // Asked once after all the cases, so it also covers what the refused loads might have kept.
    EXPECT_EQ(S_OK, Call("DllCanUnloadNow")) << "a player or its class object is still held";
}
