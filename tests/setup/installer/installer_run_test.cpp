// InstallKT204.exe for real under Wine, driven by the robot: from a folder
// with the build's "KT204.zip" and from one without it, and its progress bar
// on the screen mid-installation; then the programs the archive brought,
// Diagnosis204.exe and Uninstall204.exe.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <shlobj.h>

#include <cstdio>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "setup/InstallPaths.h"
#include "setup/SetupUtil.h"
#include "base/Resources.h"
#include "base/Text.h"
#include "base/UiTask.h"
#include "base/Worker.h"
#include "setup/SystemFolderFiles.h"
#include "setup/ZipReader.h"
#include "core/RegistryStore.h"
#include "setup/installer/GradientBands.h"
#include "setup/installer/InstallKT204Dlg.h"
#include "setup/installer/InstallResource.h"
#include "tests/common/RegTools.h"
#include "tests/common/TestProcess.h"
#include "tests/updater/UpdateTestSupport.h"
#include "tools/robot/robot.h"

namespace {

// Milliseconds. It bounds one wait, not a whole test: the mid-installation loop and the waits for
// the in-process worker allow twice this, and a test that waits several times can take several
// minutes before it fails.
constexpr DWORD kWait = 60000;
const wchar_t kTitle[] = L"퀸다프린터204";
const wchar_t kCaption[] = L"설치 - 퀸다프린터204";
const wchar_t kFrameClass[] = L"Varnelo Printer 204";
const wchar_t kPending[] = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
// Control ids the property sheet gives its own wizard buttons. They are children of the wizard
// window itself, so GetDlgItem on the wizard finds them whichever page is showing.
constexpr int kBack = 0x3023, kNext = 0x3024, kFinish = 0x3025;
// The code GetExitCodeProcess reports for a process that has not ended. Here it is expected as the
// real exit code of the main program the installer ends, so it means something only after a wait
// has shown that the process is gone.
constexpr DWORD kStillActive = 259;

// A program started inside a job object, so that every program it starts in
// turn is counted.
class CJobProcess {
public:
    // Ties the completion port to the job first, then creates the process suspended, puts it in
    // the job and lets it run. In any other order an early child could start outside the job, or
    // its message could be lost, and the counts would be too low. False when any step fails; the
    // destructor cleans up what was already made.
    bool Start(const std::wstring& commandLine, const std::wstring& folder) {
        m_job = CreateJobObjectW(nullptr, nullptr);
        m_port = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
        JOBOBJECT_ASSOCIATE_COMPLETION_PORT link = {m_job, m_port};
        if (!m_job || !m_port ||
            !SetInformationJobObject(m_job, JobObjectAssociateCompletionPortInformation, &link, sizeof(link)))
            return false;
        STARTUPINFOW si = {};
        si.cb = sizeof(si);
        PROCESS_INFORMATION pi = {};
        // CreateProcessW may write into its command line, so it gets a private, writable copy.
        std::wstring line = commandLine;
        if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, folder.c_str(),
                            &si, &pi))
            return false;
        // Stored before the job assignment, so that the destructor can still end the process when
        // the assignment fails.
        m_process = pi.hProcess;
        pid = pi.dwProcessId;
        bool assigned = AssignProcessToJobObject(m_job, pi.hProcess) != FALSE;
        // Resumed even when the assignment failed: the caller learns of it from the result, and no
        // process is left suspended.
        ResumeThread(pi.hThread);
        CloseHandle(pi.hThread);
        return assigned;
    }
    // Ends the started program if a failed test left it running. Programs it started in turn are
    // not ended: the job is given no limit that would kill them when its handle closes.
    ~CJobProcess() {
        if (m_process) {
            if (WaitForSingleObject(m_process, 0) == WAIT_TIMEOUT) TerminateProcess(m_process, 1);
            CloseHandle(m_process);
        }
        if (m_port) CloseHandle(m_port);
        if (m_job) CloseHandle(m_job);
    }
    // False on a timeout, and `code` then keeps the caller's value; callers preset it to a value
    // they do not expect.
    bool WaitExit(DWORD& code, DWORD timeout = kWait) {
        if (WaitForSingleObject(m_process, timeout) != WAIT_OBJECT_0) return false;
        return GetExitCodeProcess(m_process, &code) != FALSE;
    }
    // Processes that joined the job (this one included) so far.
    int StartedPrograms() {
        // Takes what is already queued without waiting. The count lives in the object, so messages
        // WaitAllEnded took earlier are still included.
        while (TakeMessage(0)) {}
        return m_nStarted;
    }
    // Waits until every process of the job has ended; false when one still
    // runs after `timeout`.
    bool WaitAllEnded(DWORD timeout = kWait) {
        // The difference of two unsigned tick counts stays right when the counter wraps: started
        // at 0xFFFFFFF0 and read at 0x10, it gives 32 ms. Each pass waits only for the time left,
        // so a stream of messages can't stretch the total beyond the timeout.
        for (DWORD start = GetTickCount(); !m_bAllEnded;) {
            DWORD spent = GetTickCount() - start;
            if (spent >= timeout || !TakeMessage(timeout - spent)) break;
        }
        return m_bAllEnded;
    }
    DWORD pid = 0;

private:
    // The one place that takes messages off the port, so both counters are kept here. True means
    // that some message came, even one that changes neither counter; false means none came in
    // time.
    bool TakeMessage(DWORD timeout) {
        DWORD message;
        ULONG_PTR key;
        LPOVERLAPPED data;
        if (!GetQueuedCompletionStatus(m_port, &message, &key, &data, timeout)) return false;
        if (message == JOB_OBJECT_MSG_NEW_PROCESS) ++m_nStarted;
        if (message == JOB_OBJECT_MSG_ACTIVE_PROCESS_ZERO) m_bAllEnded = true;
        return true;
    }

    HANDLE m_job = nullptr, m_port = nullptr, m_process = nullptr;
    int m_nStarted = 0;
    // Set once the job's count of running processes has dropped to zero and not reset afterwards,
    // so a later WaitAllEnded returns at once.
    bool m_bAllEnded = false;
};

struct LinkInfo {
    // Stays false when the shell object can't be made or the file can't be read, so a missing
    // shortcut differs from one with empty fields.
    bool loaded = false;
    std::wstring target, description;
};

// Needs COM initialised on the calling thread, which the fixture's SetUp does. The link is loaded
// through IPersistFile and read through IShellLinkW, two interfaces of one object, and each
// obtained one is released on the way out.
LinkInfo ReadLink(const std::wstring& path) {
    LinkInfo info;
    IShellLinkW* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link))))
        return info;
    IPersistFile* file = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        if (SUCCEEDED(file->Load(path.c_str(), STGM_READ))) {
            wchar_t text[MAX_PATH] = {};
            link->GetPath(text, MAX_PATH, nullptr, 0);
            info.target = text;
            // The buffer still holds the target path; clearing it keeps that path from passing as
            // the description if GetDescription writes nothing.
            text[0] = 0;
            link->GetDescription(text, MAX_PATH);
            info.description = text;
            info.loaded = true;
        }
        file->Release();
    }
    link->Release();
    return info;
}

// The archive's entries with their data, read with the setup utilities' reader.
std::vector<std::pair<std::wstring, std::string>> ArchiveEntries(const std::wstring& path) {
    std::vector<std::pair<std::wstring, std::string>> entries;
    CZipReader zip;
    zip.Open(path);
    for (bool more = zip.GoToFirstEntry(); more; more = zip.GoToNextEntry()) {
        CZipEntryInfo info;
        zip.GetEntryInfo(info);
        std::string data;
        zip.OpenEntry();
        char buffer[16384];
        // Reads until nothing comes or a read falls short of the buffer. An entry of 20000 bytes
        // takes reads of 16384 and 3616 and stops there; one of exactly 16384 bytes takes a second
        // read that returns 0. An empty entry is kept, with empty data.
        for (size_t got; (got = zip.ReadEntry(buffer, sizeof(buffer))) > 0;) {
            data.append(buffer, got);
            if (got < sizeof(buffer)) break;
        }
        zip.CloseEntry();
        entries.emplace_back(info.m_strName, data);
    }
    return entries;
}

// Returns the whole multi-string value as one string, with each zero character turned into '|', so
// that tests can compare and search it. The entries \"a\", \"\" read as \"a||\" and the final
// terminator. An absent key or value gives an empty string. TearDown turns the characters back
// when it restores the value.
std::wstring PendingRenames() {
    HKEY key;
    std::wstring value;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPending, 0, KEY_READ, &key) != ERROR_SUCCESS) return value;
    DWORD size = 0, type = 0;
    // The first query asks for the size alone, in bytes; the second fills a string of that many
    // bytes divided by the size of a wide character.
    if (RegQueryValueExW(key, L"PendingFileRenameOperations", nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        size > 0) {
        value.resize(size / sizeof(wchar_t));
        RegQueryValueExW(key, L"PendingFileRenameOperations", nullptr, &type, reinterpret_cast<BYTE*>(value.data()),
                         &size);
        for (wchar_t& c : value)
            if (c == 0) c = L'|';
    }
    RegCloseKey(key);
    return value;
}

// Id 1001 is read on the welcome page and again on the install page, so the id alone doesn't tell
// which page is meant; the visibility test picks the control on show. Seeing 1002 is how the tests
// recognise the final page.
HWND VisibleChild(HWND parent, int id) {
    for (HWND child : robot::child_windows(parent))
        if (GetDlgCtrlID(child) == id && IsWindowVisible(child)) return child;
    return nullptr;
}

// Keeps a missing window apart from a window whose text could not be read, so a failed comparison
// shows which it was.
std::wstring TextOf(HWND window) { return window ? robot::text_of(window).value_or(L"(none)") : L"(no window)"; }

// Polls `done` until it holds, up to `timeoutMs`; false when it never did.
template <typename Done>
bool WaitUntil(Done done, DWORD timeoutMs = kWait) {
    // The condition is tested before the clock, so it gets at least one try even with a timeout of
    // 0, and once more after the last sleep.
    for (DWORD start = GetTickCount(); !done(); Sleep(50))
        if (GetTickCount() - start >= timeoutMs) return false;
    return true;
}

bool Visible(HWND wizard, int id) {
    HWND button = GetDlgItem(wizard, id);
    return button && IsWindowVisible(button);
}

// The pixels of a screen rectangle, as the user sees them.
class CScreenPixels {
public:
    // Copies the screen once, so that reading the pixels one by one afterwards sees a single
    // moment even while the installer goes on painting. The rectangle is in screen coordinates.
    explicit CScreenPixels(const RECT& rc) : m_rc(rc) {
        HDC screen = GetDC(nullptr);
        m_dc = CreateCompatibleDC(screen);
        m_bitmap = CreateCompatibleBitmap(screen, rc.right - rc.left, rc.bottom - rc.top);
        m_old = SelectObject(m_dc, m_bitmap);
        BitBlt(m_dc, 0, 0, rc.right - rc.left, rc.bottom - rc.top, screen, rc.left, rc.top, SRCCOPY);
        ReleaseDC(nullptr, screen);
    }
    ~CScreenPixels() {
        // A bitmap can't be deleted while it is selected into a device context, so the old one
        // goes back first.
        SelectObject(m_dc, m_old);
        DeleteObject(m_bitmap);
        DeleteDC(m_dc);
    }
    // A copy would free the same bitmap and device context a second time.
    CScreenPixels(const CScreenPixels&) = delete;
    CScreenPixels& operator=(const CScreenPixels&) = delete;
    // Coordinates count from the rectangle's own top left corner, not the screen's.
    COLORREF At(int x, int y) const { return GetPixel(m_dc, x, y); }
    int Width() const { return m_rc.right - m_rc.left; }
    int Height() const { return m_rc.bottom - m_rc.top; }

private:
    RECT m_rc;
    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_old = nullptr;
};

// What the screen shows of the progress bar: whether its outline stands out
// from the page all the way round, how many pixels of its filled part show
// the installer's colour bands from its start (on a row above the percentage
// text), and whether the rest of that row is the background.
struct BarOnScreen {
    bool outline = false;
    int filled = 0;
    bool restIsBackground = false;
};

// Expects the copy to cover the bar's whole client area: a frame one pixel wide with the filled
// part inside it. It works from the colours alone, so it tells what was really painted rather than
// what position the control holds.
BarOnScreen ReadBar(const CScreenPixels& bar) {
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const int width = bar.Width(), height = bar.Height();
    BarOnScreen seen;
    // The two loops count each corner twice, and the expected total does too: for 100 by 20
    // pixels, 200 from the rows and 40 from the columns make 240, which is 2 * (100 + 20). A
    // single outline pixel in the face colour makes the sum fall short.
    int outline = 0;
    for (int x = 0; x < width; ++x)
        for (int y : {0, height - 1}) outline += bar.At(x, y) != face;
    for (int y = 0; y < height; ++y)
        for (int x : {0, width - 1}) outline += bar.At(x, y) != face;
    seen.outline = outline == 2 * (width + height);
    // Inside the frame, band k of the bar's count covers the k-th equal part.
    const int length = width - 2;
    // The same colour at both ends, as the worker sets it on the bar; the worker test further down
    // expects this value in the colour message. The band count and band colours come from the
    // installer's own gradient code, so the two can't drift apart.
    const grad::Colour colour = grad::FromColorRef(0x6B2408);
    const int count = grad::BandCount(colour, colour);
    // Walks right from the frame until a pixel is not its band's colour. Band k starts at k *
    // length / count, rounded down: with a length of 10 and 4 bands they start at 0, 2, 5 and 7,
    // so pixel 2 moves k to 1. The inner loop can skip several bands when the bar is shorter than
    // their number.
    for (int k = 0; seen.filled < length; ++seen.filled) {
        while (k + 1 < count && static_cast<int>(static_cast<double>(k + 1) * length / count) <= seen.filled) ++k;
        // The added 1 steps over the left frame line; row 2 lies inside the frame and above the
        // percentage text, whose pixels would otherwise end the count early.
        if (bar.At(1 + seen.filled, 2) != grad::ToColorRef(grad::BandColour(colour, colour, k))) break;
    }
    seen.restIsBackground = true;
    // Looks at the pixels after the first mismatch, so a gap in the filled part or a stray mark
    // behind it shows up here. A completely filled bar leaves nothing to look at and counts as
    // true.
    for (int x = seen.filled; x < length; ++x) seen.restIsBackground &= bar.At(1 + x, 2) == face;
    return seen;
}

// Pixels dark enough to be text in a screen rectangle.
int InkPixels(const CScreenPixels& area) {
    int ink = 0;
    for (int y = 0; y < area.Height(); ++y)
        for (int x = 0; x < area.Width(); ++x) {
            COLORREF c = area.At(x, y);
            // Dark means that the three channels sum to less than 288, an average below 96: a grey
            // of 95 gives 285 and counts, a grey of 96 gives 288 and does not.
            ink += GetRValue(c) + GetGValue(c) + GetBValue(c) < 3 * 0x60;
        }
    return ink;
}

// A window that records the private messages it is given (the progress
// bar's and the property sheet's) and whether another thread sent them.
class CRecordingWindow {
public:
    struct Received {
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
        bool fromAnotherThread;
    };

    // Creates a message-only window: it is not shown and gets no broadcasts. It belongs to the
    // constructing thread, so its procedure runs there, even for messages sent by another thread.
    CRecordingWindow() {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = &Proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"KT204TestRecordingWindow";
        RegisterClassW(&wc);  // fails harmlessly when the class exists
        // Passes the object itself as the creation parameter, which the window procedure picks up
        // in WM_NCCREATE. Copying is deleted because the window keeps this address.
        hwnd = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, this);
    }
    ~CRecordingWindow() {
        if (hwnd) DestroyWindow(hwnd);
    }
    CRecordingWindow(const CRecordingWindow&) = delete;
    CRecordingWindow& operator=(const CRecordingWindow&) = delete;

    HWND hwnd = nullptr;
    std::vector<Received> received;

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        if (msg == WM_NCCREATE)
            SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
        auto* self = reinterpret_cast<CRecordingWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        // A window's own system messages lie below WM_USER and are left out. InSendMessage is true
        // only while handling a message that another thread sent and waits on; a posted message or
        // one sent from this thread gives false.
        if (self && msg >= WM_USER) self->received.push_back({msg, wParam, lParam, InSendMessage() != FALSE});
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
};

// Message boxes that record the thread they were shown on.
class CThreadRecordingPrompt : public base::IUserPrompt {
public:
    struct Shown {
        DWORD thread;
        HWND owner;
        std::wstring text, title;
        UINT type;
    };
    int Show(HWND owner, const std::wstring& text, const std::wstring& title, UINT type) override {
        shown.push_back({GetCurrentThreadId(), owner, text, title, type});
        // Answers at once, so a worker waiting on its question goes on without anyone pressing a
        // button.
        return IDOK;
    }
    std::vector<Shown> shown;
};

// The install worker run in this process, from a folder without the program
// archive, on the installer's own texts; this thread is its user-interface
// thread and waits for it as the installer does once its wizard has closed.
struct CWorkerRun {
    // Stands in for the wizard: the two recording windows take the places of the sheet and the
    // bar, and the prompt takes that of real message boxes. Failures are not reported here, so a
    // test has to check Ready before Start.
    explicit CWorkerRun(const std::wstring& folder) {
        // Opened as a data file: the strings can be loaded, but none of the installer's code runs
        // in this process.
        module = LoadLibraryExW((BinFolder() + L"InstallKT204.exe").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        base::SetResourceModule(module);
        // The current directory belongs to the whole process, so it is saved here and put back by
        // the destructor; otherwise later tests would run from the scratch folder.
        GetCurrentDirectoryW(MAX_PATH, before);
        inFolder = SetCurrentDirectoryW(folder.c_str()) != FALSE;
        state->sheet = sheet.hwnd;
        state->progress = bar.hwnd;
        state->ui = queue.Target();
        state->prompt = &prompt;
    }
    ~CWorkerRun() {
        // A worker a failed test left running stops before its texts go.
        state->abandoned = true;
        // Without a thread there is nothing to wait for, as when Start was not reached. The module
        // is detached and freed only after this wait, since the worker may still load texts from
        // it.
        if (worker.Handle()) WaitForInstallWorker(queue, worker, 2 * kWait);
        SetCurrentDirectoryW(before);
        base::SetResourceModule(nullptr);
        if (module) FreeLibrary(module);
    }
    bool Ready() const { return module && inFolder && sheet.hwnd && bar.hwnd; }
    bool Start() {
        // The thread's function holds its own reference to the state, so the state lasts as long
        // as the worker uses it, even beyond this object.
        std::shared_ptr<CInstallState> shared = state;
        return worker.Start([shared] { RunInstallWorker(shared); });
    }
    // True when the worker ended; then the work it posted last has run and
    // the messages posted to the windows have arrived.
    bool Wait() {
        if (!WaitForInstallWorker(queue, worker, 2 * kWait)) return false;
        // The waiting work runs before the message loop because it can itself post messages to the
        // windows; the loop below then delivers them, and the recorded lists are complete when the
        // tests read them.
        queue.RunWaiting();
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        return true;
    }

    HMODULE module = nullptr;
    wchar_t before[MAX_PATH] = {};
    bool inFolder = false;
    CRecordingWindow sheet, bar;
    CThreadRecordingPrompt prompt;
    base::CUiQueue queue;
    std::shared_ptr<CInstallState> state = std::make_shared<CInstallState>();
    // Declared last, so it is destroyed first, while the queue, the prompt and the windows it
    // works with still exist.
    base::CWorkerThread worker;
};

class Installer : public testing::Test {
protected:
    // Records the state of the system before changing anything: the files the installer puts in
    // the system folder and the pending renames are read before Clean, so that TearDown can put
    // them back. The tests work on the real registry and folders, so they can't run side by side.
    void SetUp() override {
        CoInitialize(nullptr);
        ASSERT_TRUE(paths.Build());
        group = JoinPath(paths.programs, kTitle) + L"\\";
        desktopLink = JoinPath(paths.desktop, L"퀸다프린터 204.lnk");
        // A file that doesn't exist is kept as the text \"(missing)\", which tells TearDown to
        // delete the path instead of writing it.
        for (const wchar_t* name : {L"Uninstall204.exe", L"Update204.dll", L"Lang_OTHER_KOR.dll"})
            systemFiles.emplace_back(paths.system + name, ReadBytes(paths.system + name));
        pendingBefore = PendingRenames();
        Clean();
    }
    void TearDown() override {
        // Running main programs go first, since Windows doesn't let the file of a running program
        // be deleted or overwritten.
        EndFrames();
        Clean();
        for (const auto& [path, bytes] : systemFiles) {
            if (bytes == "(missing)")
                DeleteFileW(path.c_str());
            else
                WriteBytes(path, bytes);
        }
        // The uninstaller's own removal at the next start of Windows is undone.
        if (PendingRenames() != pendingBefore) {
            HKEY key;
            if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPending, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
                // Empty stands for an absent value, so the value is removed rather than written as
                // an empty list.
                if (pendingBefore.empty()) {
                    RegDeleteValueW(key, L"PendingFileRenameOperations");
                } else {
                    // The reverse of PendingRenames: '|' becomes zero again. The string still
                    // carries the original terminators, so its full length is written without
                    // adding any.
                    std::wstring raw = pendingBefore;
                    for (wchar_t& c : raw)
                        if (c == L'|') c = 0;
                    RegSetValueExW(key, L"PendingFileRenameOperations", 0, REG_MULTI_SZ,
                                   reinterpret_cast<const BYTE*>(raw.data()),
                                   static_cast<DWORD>(raw.size() * sizeof(wchar_t)));
                }
                RegCloseKey(key);
            }
        }
        CoUninitialize();
    }

    // Runs before and after each test, so it has to cope with an installation that is complete,
    // partial or absent. Deletions that find nothing are ignored.
    void Clean() {
        EndFrames();
        RemoveFolderTree(paths.install);
        // RemoveDirectoryW succeeds only on an empty folder, so anything else kept under this
        // folder survives.
        RemoveDirectoryW(paths.maker.c_str());
        DeleteFileW(desktopLink.c_str());
        RemoveFolderTree(group);
        regtools::DeleteTree(HKEY_LOCAL_MACHINE, KT204_PRODUCT_KEY);
        regtools::DeleteTree(HKEY_LOCAL_MACHINE, KT204_UNINSTALL_KEY);
        // Only the single value goes: the key that lists programs started with Windows is shared
        // with others.
        regtools::DeleteValue(HKEY_LOCAL_MACHINE, KT204_RUN_KEY, KT204_RUN_VALUE);
        ClearMainStub();
    }

    // Finds the main programs by their window class, whoever started them, and so also ends ones
    // the diagnosis program launched. A program that has no window yet is not found.
    static void EndFrames() {
        robot::WindowQuery q;
        q.class_name = kFrameClass;
        for (HWND frame : robot::find_windows(q)) {
            robot::Process p;
            if (robot::open_process(robot::pid_of(frame), p)) {
                robot::kill_process(p);
                DWORD code;
                // Ending a process takes effect after the call returns; the wait keeps the file
                // deletions that follow from meeting files still in use.
                robot::wait_process(p, 10000, &code);
                robot::close_process(p);
            }
        }
    }

    // The main program's stand-in, running under the frame's class.
    bool StartMainProgram(robot::Process& process) {
        // Returns once the window exists, because other programs find the main program by that
        // window. The caller owns the process handle and has to close it.
        if (!robot::start_process(L"\"" + BinFolder() + L"mainstub.exe\"", BinFolder(), {}, process)) return false;
        robot::WindowQuery q;
        q.class_name = kFrameClass;
        q.pid = process.pid;
        return robot::wait_window(q, kWait) != nullptr;
    }

    // Waits for a visible window, so the buttons can be clicked as soon as this returns. Null when
    // none appears in time.
    HWND Wizard(DWORD pid) {
        robot::WindowQuery q;
        q.class_name = robot::kDialogClass;
        q.title = kCaption;
        q.pid = pid;
        q.visible_only = true;
        return robot::wait_window(q, kWait);
    }

    // From the welcome page through the installation to the final page;
    // `message` receives the text of a message the installation shows.
    bool RunToFinalPage(HWND wizard, DWORD pid, std::wstring& message) {
        // Presses Next once, then polls for the final page or a message box, since either can come
        // first and the worker waits while a box is open. With several boxes `message` holds the
        // last text; with none it keeps what the caller put in.
        if (!robot::click(GetDlgItem(wizard, kNext))) return false;
        // 1200 passes of 50 ms give about a minute, plus the time spent reading and answering
        // boxes.
        for (int i = 0; i < 1200; ++i) {
            if (VisibleChild(wizard, 1002)) return true;
            // A timeout of 0 makes this a single look, so the final page is checked again without
            // delay.
            if (HWND box = robot::wait_message_box(pid, 0)) {
                robot::MessageBoxInfo info;
                std::wstring error;
                EXPECT_TRUE(robot::read_message_box(box, info, kWait, &error)) << Narrow(error);
                message = info.text;
                EXPECT_EQ(kTitle, info.title);
                robot::answer_message_box(box, IDOK, kWait);
            }
            Sleep(50);
        }
        return false;
    }

    // Installs from a folder holding the build's archive; Finish is pressed
    // while a main program runs, so the diagnosis program only wakes it.
    void InstallFromArchive(CJobProcess& installer) {
        // The archive is copied alone into a fresh folder that becomes the installer's current
        // directory; the installer itself is started from the build folder.
        std::wstring folder = scratch.Sub(L"cd");
        ASSERT_TRUE(CopyFileW((BinFolder() + L"KT204.zip").c_str(), (folder + L"KT204.zip").c_str(), FALSE));
        ASSERT_TRUE(installer.Start(L"\"" + BinFolder() + L"InstallKT204.exe\"", folder));
        HWND wizard = Wizard(installer.pid);
        ASSERT_NE(nullptr, wizard);
        std::wstring message;
        ASSERT_TRUE(RunToFinalPage(wizard, installer.pid, message));
        EXPECT_EQ(L"", message);
        // Started after the installation and before Finish: one started earlier would have been
        // ended by the installer, and with none running the diagnosis program would start its own.
        ASSERT_TRUE(StartMainProgram(runningAtFinish));
        ASSERT_TRUE(robot::click(GetDlgItem(wizard, kFinish)));
        DWORD code = 1;
        ASSERT_TRUE(installer.WaitExit(code));
        EXPECT_EQ(0u, code);
        // The installer ends right after starting the diagnosis program; the
        // installation is complete once that program has found and woken the
        // running main program (until then it may still start one of its own)
        // and every program the installation started has ended.
        ASSERT_TRUE(WaitUntil([] { return ReadMainStub().wakes > 0; }))
            << "the diagnosis program did not wake the main program that ran at Finish";
        ASSERT_TRUE(installer.WaitAllEnded()) << "a program the installation started still runs";
    }

    CScratch scratch;
    CInstallPaths paths;
    std::wstring group, desktopLink, pendingBefore;
    std::vector<std::pair<std::wstring, std::string>> systemFiles;
    // Filled by InstallFromArchive; the test that called it closes the handle.
    robot::Process runningAtFinish;
};

}  // namespace

TEST_F(Installer, TheBuildsArchiveHoldsTheSuiteAndTheProgramsItStarts) {
    std::vector<std::wstring> names;
    for (const auto& entry : ArchiveEntries(BinFolder() + L"KT204.zip")) names.push_back(entry.first);
    for (const wchar_t* needed : {L"KT204.exe", L"Lang_KOR.dll", L"Update204.dll", L"Lang_OTHER_KOR.dll",
                                  L"Diagnosis204.exe", L"Uninstall204.exe", L"usbsetup.exe", L"paral.swf", L"usb.swf"})
        EXPECT_NE(names.end(), std::find(names.begin(), names.end(), needed)) << Narrow(needed);
    for (const auto& entry : ArchiveEntries(BinFolder() + L"KT204.zip")) {
        // A settings file: it has neither of the two signatures and is not compared with the
        // build's files.
        if (entry.first == L"prt_info.ini") continue;
        bool movie = entry.first == L"paral.swf" || entry.first == L"usb.swf";
        // \"MZ\" opens a Windows executable or DLL, \"FW\" an uncompressed Flash movie.
        EXPECT_EQ(movie ? "FW" : "MZ", entry.second.substr(0, 2)) << Narrow(entry.first) << " is a program or movie";
        // Every program is this build's; the update manager is packed under its installed name.
        std::wstring built = entry.first == L"Update204.dll" ? L"Update204.exe" : entry.first;
        // Compared inside EXPECT_TRUE, so a mismatch prints the entry's name and not the contents
        // of two binaries.
        EXPECT_TRUE(ReadBytes(BinFolder() + built) == entry.second) << Narrow(entry.first);
    }
}

TEST_F(Installer, FromAFolderWithTheArchiveItInstallsRegistersAndFinishStartsTheDiagnosis) {
    robot::Process before;
    ASSERT_TRUE(StartMainProgram(before));
    CJobProcess installer;
    InstallFromArchive(installer);
    robot::close_process(runningAtFinish);

    // The main program that ran before was ended by the installation.
    DWORD code = 0;
    ASSERT_EQ(robot::WaitResult::exited, robot::wait_process(before, kWait, &code));
    // The wait above has already shown that the process ended, so this is the exit code the
    // installer gave it and not a sign that it still runs.
    EXPECT_EQ(kStillActive, code);
    robot::close_process(before);

    // Every entry where the installer's lists send it.
    for (const auto& [name, data] : ArchiveEntries(BinFolder() + L"KT204.zip")) {
        // The expected place comes from the installer's own rule table, so this checks that the
        // files went where the table says, not that the table is right.
        bool toSystem = SystemFolderRuleFor(SetupProgram::Installer, name) != SystemFolderRule::DefaultFolder;
        std::wstring expected = (toSystem ? paths.system : paths.install) + name;
        EXPECT_TRUE(ReadBytes(expected) == data) << Narrow(expected);
        // A file meant for the system folder must not be left in the install folder as well.
        EXPECT_EQ(!toSystem, FileExists(paths.install + name)) << Narrow(name);
    }

    // Settings, removal entry, shortcuts.
    EXPECT_EQ(L"KOR", regtools::GetString(HKEY_LOCAL_MACHINE, KT204_PRODUCT_KEY, L"ProgramLng"));
    EXPECT_EQ(1u, regtools::GetNumber(HKEY_LOCAL_MACHINE, KT204_PRODUCT_KEY, L"IsInstalled"));
    EXPECT_EQ(L"\"" + paths.system + L"Uninstall204.exe\"",
              regtools::GetString(HKEY_LOCAL_MACHINE, KT204_UNINSTALL_KEY, L"UninstallString"));
    EXPECT_EQ(kTitle, regtools::GetString(HKEY_LOCAL_MACHINE, KT204_UNINSTALL_KEY, L"DisplayName"));
    struct {
        std::wstring link, target, description;
    } links[] = {
        {desktopLink, paths.install + L"Diagnosis204.exe", kTitle},
        {group + L"퀸다프린터204.lnk", paths.install + L"Diagnosis204.exe", kTitle},
        {group + L"퀸다프린터204 삭제.lnk", paths.system + L"Uninstall204.exe", L"Uninstall 퀸다프린터204"},
    };
    for (const auto& l : links) {
        LinkInfo info = ReadLink(l.link);
        ASSERT_TRUE(info.loaded) << Narrow(l.link);
        EXPECT_EQ(0, lstrcmpiW(l.target.c_str(), info.target.c_str())) << Narrow(info.target);
        EXPECT_EQ(l.description, info.description);
    }

    // The USB setup ran once (its line is complete once it ends with the
    // line break); Finish started the diagnosis program, which asked the
    // running main program for the diagnosis.
    std::wstring usbLog = paths.install + L"usbsetup.log";
    std::string usbLines;
    // The log can be seen between its creation and its last byte, so the test waits for the
    // closing line break before comparing. The exact comparison then also shows that the setup ran
    // once, since a second run would add a line.
    bool complete = WaitUntil([&] {
        usbLines = ReadBytes(usbLog);
        return usbLines.size() >= 2 && usbLines.compare(usbLines.size() - 2, 2, "\r\n") == 0;
    });
    EXPECT_TRUE(complete) << "the USB setup wrote no complete line: " << usbLines;
    EXPECT_EQ("usbsetup ran\r\n", usbLines);
    MainStubRecord record = ReadMainStub();
    EXPECT_EQ(1u, record.wakes);
    EXPECT_EQ(0u, record.wakeLParam);
    EXPECT_EQ(2u, record.starts) << "no main program was started beside the running one";
    EXPECT_GE(installer.StartedPrograms(), 3) << "installer, USB setup, diagnosis program";
}

TEST_F(Installer, FromAFolderWithoutTheArchiveItReportsTheUnpackingAndFinishStartsNothing) {
    CJobProcess installer;
    // The empty current directory is what makes the unpacking fail; nothing else differs from the
    // test with the archive.
    ASSERT_TRUE(installer.Start(L"\"" + BinFolder() + L"InstallKT204.exe\"", scratch.Sub(L"empty")));
    HWND wizard = Wizard(installer.pid);
    ASSERT_NE(nullptr, wizard);
    EXPECT_FALSE(Visible(wizard, kBack));
    EXPECT_NE(std::wstring::npos, TextOf(VisibleChild(wizard, 1001)).find(L"설치를 환영합니다"));
    std::wstring message;
    ASSERT_TRUE(RunToFinalPage(wizard, installer.pid, message));
    EXPECT_EQ(L"압축해제하는 도중에 에러가 발생했습니다.", message);
    EXPECT_TRUE(Visible(wizard, kFinish));
    EXPECT_FALSE(Visible(wizard, kBack));
    EXPECT_FALSE(Visible(wizard, kNext));
    EXPECT_FALSE(Visible(wizard, IDCANCEL));
    EXPECT_NE(std::wstring::npos, TextOf(VisibleChild(wizard, 1002)).find(L"설치작업이 모두 완료되었습니다"));
    ASSERT_TRUE(robot::click(GetDlgItem(wizard, kFinish)));
    DWORD code = 1;
    ASSERT_TRUE(installer.WaitExit(code));
    EXPECT_EQ(0u, code);
    // The job counts the installer itself, so 1 means that it started no other program, neither
    // the USB setup nor the diagnosis program.
    EXPECT_EQ(1, installer.StartedPrograms()) << "nothing but the installer ran";
    // SetUp deleted these keys, so \"(missing)\" and 0xFFFFFFFF, what the helpers give for an
    // absent value, show that the failed installation wrote nothing.
    EXPECT_EQ(L"(missing)", regtools::GetString(HKEY_LOCAL_MACHINE, KT204_PRODUCT_KEY, L"ProgramLng"));
    EXPECT_EQ(0xFFFFFFFFu, regtools::GetNumber(HKEY_LOCAL_MACHINE, KT204_PRODUCT_KEY, L"IsInstalled"));
    EXPECT_EQ(L"(missing)", regtools::GetString(HKEY_LOCAL_MACHINE, KT204_UNINSTALL_KEY, L"UninstallString"));
    EXPECT_FALSE(FileExists(desktopLink));
    EXPECT_FALSE(FileExists(group));
}

TEST_F(Installer, EscapeDoesNothingAndCancelOnTheWelcomePageAsksFirst) {
    CJobProcess installer;
    ASSERT_TRUE(installer.Start(L"\"" + BinFolder() + L"InstallKT204.exe\"", scratch.Sub(L"empty")));
    HWND wizard = Wizard(installer.pid);
    ASSERT_NE(nullptr, wizard);
    // CJobProcess keeps its handle to itself, so the test opens its own, with the rights
    // WaitForInputIdle needs.
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, installer.pid);
    ASSERT_NE(nullptr, process);

    HWND focus = GetDlgItem(wizard, kNext);
    // Keys normally go to the focused button, but the wizard window is tried too, so neither way
    // in may close it.
    for (HWND target : {focus, wizard}) {
        // The last argument is what a real keyboard would send: repeat count 1 and scan code 1 in
        // both messages, with the two top bits set for the release.
        robot::post(target, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
        robot::post(target, WM_KEYUP, VK_ESCAPE, 0xC0010001);
    }
    // Once the keys have been handled the wizard waits for input again.
    WaitForInputIdle(process, kWait);
    EXPECT_EQ(nullptr, robot::wait_message_box(installer.pid, 0)) << "Escape asked the cancel question";
    EXPECT_TRUE(IsWindow(wizard));

    // No has to come first: it leaves the wizard open to be asked again, while Yes ends the
    // program.
    for (int answer : {IDNO, IDYES}) {
        ASSERT_TRUE(robot::command(wizard, IDCANCEL));
        HWND box = robot::wait_message_box(installer.pid, kWait);
        ASSERT_NE(nullptr, box);
        robot::MessageBoxInfo info;
        std::wstring error;
        ASSERT_TRUE(robot::read_message_box(box, info, kWait, &error)) << Narrow(error);
        EXPECT_NE(std::wstring::npos, info.text.find(L"설치를 중단하겠습니까?"));
        ASSERT_TRUE(robot::answer_message_box(box, answer, kWait));
        if (answer == IDNO) {
            WaitForInputIdle(process, kWait);
            EXPECT_TRUE(IsWindow(wizard)) << "No keeps the wizard open";
        }
    }
    DWORD code = 1;
    ASSERT_TRUE(installer.WaitExit(code));
    EXPECT_EQ(0u, code);
    EXPECT_FALSE(FileExists(paths.install));
    CloseHandle(process);
}

TEST_F(Installer, TheDiagnosisProgramStartsTheMainProgramWhenItIsNotRunning) {
    // The diagnosis program beside a main program (the stand-in) that is not running.
    std::wstring folder = scratch.Sub(L"suite");
    ASSERT_TRUE(CopyFileW((BinFolder() + L"Diagnosis204.exe").c_str(), (folder + L"Diagnosis204.exe").c_str(), FALSE));
    ASSERT_TRUE(CopyFileW((BinFolder() + L"mainstub.exe").c_str(), (folder + L"KT204.exe").c_str(), FALSE));
    robot::Process diagnosis;
    ASSERT_TRUE(robot::start_process(L"\"" + folder + L"Diagnosis204.exe\"", folder, {}, diagnosis));
    DWORD code = 1;
    ASSERT_EQ(robot::WaitResult::exited, robot::wait_process(diagnosis, kWait, &code));
    EXPECT_EQ(0u, code);
    robot::close_process(diagnosis);
    // It has posted its wake-up before it ended; the stand-in records it.
    EXPECT_TRUE(WaitUntil([] { return ReadMainStub().wakes > 0; })) << "the started main program was not woken";
    MainStubRecord record = ReadMainStub();
    // One start and one wake-up: the diagnosis program started the missing main program and then
    // also asked it for the diagnosis, as it does with a running one.
    EXPECT_EQ(1u, record.starts);
    EXPECT_EQ(0, lstrcmpiW((folder + L"KT204.exe").c_str(), record.path.c_str())) << Narrow(record.path);
    EXPECT_EQ(1u, record.wakes);
    EXPECT_EQ(0u, record.wakeLParam);
}

TEST_F(Installer, TheUninstallerAsksThenRemovesWhatTheInstallerAndTheProgramWrote) {
    CJobProcess installer;
    InstallFromArchive(installer);
    EndFrames();
    robot::close_process(runningAtFinish);
    // What the program itself adds: its start with Windows, work state, a log.
    ASSERT_TRUE(CRegistryStore().AutoStartOn());
    regtools::SetNumber(HKEY_LOCAL_MACHINE, KT204_PRODUCT_KEY, L"ProgramState", 6);
    // A file that is not in the archive, so the check that the folder is gone also proves that the
    // uninstaller doesn't stop at the files it knows.
    WriteBytes(paths.install + L"KT204.log", "log line\r\n");
    std::wstring uninstaller = paths.system + L"Uninstall204.exe";
    ASSERT_TRUE(FileExists(uninstaller));

    // No comes first, to show on a complete installation that nothing is removed; Yes then removes
    // it. Each answer needs a fresh start of the uninstaller.
    for (int answer : {IDNO, IDYES}) {
        robot::Process p;
        ASSERT_TRUE(robot::start_process(L"\"" + uninstaller + L"\"", paths.system, {}, p));
        HWND box = robot::wait_message_box(p.pid, kWait);
        ASSERT_NE(nullptr, box);
        robot::MessageBoxInfo info;
        std::wstring error;
        ASSERT_TRUE(robot::read_message_box(box, info, kWait, &error)) << Narrow(error);
        EXPECT_EQ(kTitle, info.title);
        EXPECT_NE(std::wstring::npos, info.text.find(L"삭제하시겠습니까?"));
        ASSERT_TRUE(robot::answer_message_box(box, answer, kWait));
        // After Yes a second box reports the end, and the process can't exit until it is answered.
        if (answer == IDYES) {
            HWND done = robot::wait_message_box(p.pid, kWait);
            ASSERT_NE(nullptr, done);
            ASSERT_TRUE(robot::answer_message_box(done, IDOK, kWait));
        }
        // A value that neither answer expects, so a code that was not written can't pass for 0 or
        // 1.
        DWORD code = 99;
        ASSERT_EQ(robot::WaitResult::exited, robot::wait_process(p, kWait, &code));
        robot::close_process(p);
        if (answer == IDNO) {
            EXPECT_EQ(1u, code);
            EXPECT_TRUE(FileExists(paths.mainProgram)) << "No removes nothing";
            EXPECT_EQ(L"KOR", regtools::GetString(HKEY_LOCAL_MACHINE, KT204_PRODUCT_KEY, L"ProgramLng"));
        } else {
            EXPECT_EQ(0u, code);
        }
    }
    EXPECT_FALSE(FileExists(paths.install));
    EXPECT_FALSE(FileExists(paths.maker));
    EXPECT_FALSE(FileExists(paths.system + L"Update204.dll"));
    EXPECT_FALSE(FileExists(paths.system + L"Lang_OTHER_KOR.dll"));
    EXPECT_NE(std::wstring::npos, PendingRenames().find(L"Uninstall204.exe"))
        << "the running uninstaller goes at the next start of Windows";
    EXPECT_FALSE(FileExists(desktopLink));
    EXPECT_FALSE(FileExists(group));
    EXPECT_EQ(L"(missing)", regtools::GetString(HKEY_LOCAL_MACHINE, KT204_RUN_KEY, KT204_RUN_VALUE));
    EXPECT_EQ(L"(missing)", regtools::GetString(HKEY_LOCAL_MACHINE, KT204_UNINSTALL_KEY, L"DisplayName"));
    EXPECT_EQ(0xFFFFFFFFu, regtools::GetNumber(HKEY_LOCAL_MACHINE, KT204_PRODUCT_KEY, L"ProgramState"));
    HKEY product;
    // The values read above would also be missing from a key left empty; this asks that the key
    // itself is gone.
    EXPECT_NE(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, KT204_PRODUCT_KEY, 0, KEY_READ, &product));
}

TEST_F(Installer, MidInstallationThePageShowsItsTextAndABarThatMoves) {
    std::wstring folder = scratch.Sub(L"cd");
    ASSERT_TRUE(CopyFileW((BinFolder() + L"KT204.zip").c_str(), (folder + L"KT204.zip").c_str(), FALSE));
    CJobProcess installer;
    ASSERT_TRUE(installer.Start(L"\"" + BinFolder() + L"InstallKT204.exe\"", folder));
    HWND wizard = Wizard(installer.pid);
    ASSERT_NE(nullptr, wizard);
    ASSERT_TRUE(robot::click(GetDlgItem(wizard, kNext)));

    // The installation runs as it does for a user; the screen is read while
    // its worker works. Inside a phase the bar's filled part on the screen
    // shows (the page paints a little after the position changes, never
    // ahead of it) and grows from one reading to another.
    std::wstring faults = L"the install page was never seen inside a phase";
    std::vector<int> lengths;
    bool shot = false;
    // Takes readings without a pause until three lengths are seen, the final page appears or two
    // minutes pass. `continue` drops a reading that can't be judged; the installation goes on by
    // itself meanwhile.
    for (DWORD start = GetTickCount(); GetTickCount() - start < 2 * kWait && !VisibleChild(wizard, 1002);) {
        HWND bar = VisibleChild(wizard, 1000), text = VisibleChild(wizard, 1001);
        LRESULT before = 0, after = 0, upper = 0, upperAfter = 0;
        RECT rcBar, rcText;
        // Only positions from 2 to 90 percent of the range are used: with a range of 1000, from 20
        // to 900. Near the start nothing may be painted yet, and near the end the next phase could
        // begin during the reading. Failed sends and an empty range are skipped as well.
        if (!bar || !text || !robot::send(bar, PBM_GETRANGE, FALSE, 0, &upper) ||
            !robot::send(bar, PBM_GETPOS, 0, 0, &before) || upper <= 0 || before * 50 < upper ||
            before * 10 > upper * 9 || !GetClientRect(bar, &rcBar) || !GetClientRect(text, &rcText))
            continue;
        // Turns the client rectangles into screen coordinates, which the pixel copy needs; the
        // count of 2 covers both corners of the rectangle.
        MapWindowPoints(bar, nullptr, reinterpret_cast<POINT*>(&rcBar), 2);
        MapWindowPoints(text, nullptr, reinterpret_cast<POINT*>(&rcText), 2);
        // The text control reaches down behind the bar, so without this limit the bar's dark
        // pixels would count as text.
        rcText.bottom = std::min(rcText.bottom, rcText.top + 60);  // its first lines, above the bar
        // The screen is copied between the two position readings, so the painted length belongs to
        // a position no higher than `after`.
        CScreenPixels barPixels(rcBar), textPixels(rcText);
        if (!robot::send(bar, PBM_GETPOS, 0, 0, &after) || !robot::send(bar, PBM_GETRANGE, FALSE, 0, &upperAfter) ||
            upperAfter != upper || after < before)
            continue;  // a new phase began meanwhile
        BarOnScreen seen = ReadBar(barPixels);
        const int length = barPixels.Width() - 2;
        const int least = 1;
        // The longest fill the later position allows: position 300 of 1000 in a bar 398 pixels
        // wide inside gives 119.4, so 119. Painting may lag behind but not run ahead; one pixel is
        // enough as the lower bound.
        const int most = static_cast<int>(static_cast<double>(after) / upper * length);
        const int ink = InkPixels(textPixels);
        if (!seen.outline || !seen.restIsBackground || seen.filled < least || seen.filled > most || ink < 200) {
            // Describes the latest rejected reading. It is printed only if no reading was ever
            // accepted, so a single bad moment doesn't fail the test.
            faults = base::Format(
                L"at %d to %d of %d: outline %d, %d filled pixels (not %d to %d), the rest %ls, "
                L"%d text pixels",
                static_cast<int>(before), static_cast<int>(after), static_cast<int>(upper), seen.outline ? 1 : 0,
                seen.filled, least, most, seen.restIsBackground ? L"background" : L"not background", ink);
            continue;
        }
        faults.clear();
        if (!shot) {
            Screenshot(L"installer-progress.png");
            std::printf("[ the page read at %d of %d ]\n", static_cast<int>(before), static_cast<int>(upper));
            shot = true;
        }
        // Repeats of the same length are dropped, so three entries mean that the bar was seen to
        // change twice.
        if (lengths.empty() || lengths.back() != seen.filled) lengths.push_back(seen.filled);
        if (lengths.size() >= 3) break;
    }
    EXPECT_TRUE(shot) << Narrow(faults);
    EXPECT_GE(lengths.size(), 3u) << "the bar on the screen did not move";

    // Cancel on the install page closes the wizard at once; the worker stops
    // at its next step (and no diagnosis program is started).
    ASSERT_TRUE(robot::command(wizard, IDCANCEL));
    DWORD code = 1;
    ASSERT_TRUE(installer.WaitExit(code));
    EXPECT_EQ(0u, code);
}

TEST(InstallerTexts, TheInstallerCarriesItsTextsUnderTheirNames) {
    HMODULE installer = LoadLibraryExW((BinFolder() + L"InstallKT204.exe").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(nullptr, installer);
    struct {
        UINT id;
        const wchar_t* text;
    } cases[] = {
        {IDS_INSTALL_CAPTION, L"설치 - 퀸다프린터204"},
        {IDS_INSTALL_WELCOME_TEXT,
         L"퀸다프린터204 프로그램 설치를 환영합니다.\n이 프로그램은 퀸다프린터204을 설치 할 것입니다.\n\n설치 "
         L"프로그램과 "
         L"응용프로그램간의 오류 발생을 피하기 위해 설치전에 실행중인 다른 응용프로그램의 종료를 "
         L"권합니다.\n\n계속하려면 "
         L"'다음'을, 설치를 중단하려면 '취소'를 선택하십시오"},
        {IDS_INSTALL_WORKING_TEXT,
         L"퀸다프린터204란 퀸다프린터에 문제가 발생했을 경우 고객이 자동진단 프로그램을 실행하여 고객이 직접 문제점을 "
         L"해결할 수 있으며 프린터 드라이버가 설치되지 않았을 경우 프린터의 드라이버를 새로 설채해 주는 프로그램 "
         L"입니다."
         L"\n\n\n\n\n\n\n     설치중 .. "},
        {IDS_INSTALL_END_TEXT,
         L"퀸다프린터204의 설치작업이 모두 완료되었습니다. 설치를 끝내면 프로그램이 자동 실행 됩니다.\n\n설치를 "
         L"끝내시려면 '마침'을 클릭하세요."},
        {IDS_INSTALL_CANCEL_ASK,
         L"설치가 완전하게 끝나지 않았습니다. 지금 종료하면프로그램이 설치되지 않을 것입니다. \n설치를 끝내기 위해 "
         L"나중에 "
         L"설치 프로그램을 다시 실행해야 합니다\n설치를 중단하겠습니까?"},
        {IDS_INSTALL_UNPACK_FAILED, L"압축해제하는 도중에 에러가 발생했습니다."},
        {IDS_INSTALL_START_FAILED, L"프로그램을 실행시키는데 문제가 발생했습니다."},
        {IDS_INSTALL_WORKER_FAILED, L"알수 없는 프로그램 오류가 발생했습니다."},
    };
    for (const auto& c : cases) {
        const wchar_t* text = nullptr;
        // With a buffer size of 0, LoadStringW stores a pointer to the string inside the module
        // and returns its length. That text has no terminating zero, so the copy is made by
        // length, and the module must stay loaded until the loop is done.
        int n = LoadStringW(installer, c.id, reinterpret_cast<LPWSTR>(&text), 0);
        EXPECT_EQ(std::wstring(c.text), n > 0 ? std::wstring(text, static_cast<size_t>(n)) : L"(missing)")
            << "string " << c.id;
    }
    FreeLibrary(installer);
}

TEST_F(Installer, TheWorkersQuestionAndItsChangesOfTheWizardRunOnTheInterfaceThread) {
    // With no archive in the folder, the worker is sure to ask its question and then go on to the
    // final page, which is the path these checks follow.
    CWorkerRun run(scratch.Sub(L"empty"));
    ASSERT_TRUE(run.Ready());
    ASSERT_TRUE(run.Start());
    ASSERT_TRUE(run.Wait()) << "the worker did not end";
    EXPECT_EQ(0, run.state->installed.load());

    // The unpacking failure, asked on this thread, over the wizard.
    ASSERT_EQ(1u, run.prompt.shown.size());
    const auto& shown = run.prompt.shown[0];
    EXPECT_EQ(GetCurrentThreadId(), shown.thread) << "the question was shown on the worker's own thread";
    EXPECT_EQ(run.sheet.hwnd, shown.owner);
    EXPECT_EQ(L"압축해제하는 도중에 에러가 발생했습니다.", shown.text);
    EXPECT_EQ(kTitle, shown.title);
    EXPECT_EQ(static_cast<UINT>(MB_OK | MB_ICONERROR), shown.type);

    // The bar: set up, then phase 1 moving forward (never back) to its end, none of it
    // sent from the worker's thread.
    std::vector<CRecordingWindow::Received> expected = {
        {PBM_SETRANGE32, 0, 1000, false},
        {CGradientProgress::kSetColours, 0x6B2408, 0x6B2408, false},
        {CGradientProgress::kShowPercent, 1, 0, false},
        {PBM_SETRANGE32, 0, 1000, false},
    };
    // The four set-up messages and at least two positions, so a bar that jumped straight to its
    // end would fail.
    ASSERT_GT(run.bar.received.size(), expected.size() + 1) << "the bar did not move in steps";
    for (size_t i = 0; i < run.bar.received.size(); ++i) {
        const auto& got = run.bar.received[i];
        if (i < expected.size())
            EXPECT_TRUE(got.msg == expected[i].msg && got.wParam == expected[i].wParam &&
                        got.lParam == expected[i].lParam)
                << "bar message " << i << ": " << got.msg << " " << got.wParam << " " << got.lParam;
        else
            EXPECT_TRUE(got.msg == PBM_SETPOS && got.wParam <= 1000 &&
                        (i == expected.size() || got.wParam >= run.bar.received[i - 1].wParam))
                << "bar message " << i << ": " << got.msg << " " << got.wParam << " " << got.lParam;
        EXPECT_FALSE(got.fromAnotherThread) << "bar message " << i << " was sent from the worker's thread";
    }
    EXPECT_EQ(1000u, run.bar.received.back().wParam) << "the phase did not end at its last position";
    // The sheet: Next and Back off, then the final page.
    ASSERT_EQ(2u, run.sheet.received.size());
    EXPECT_EQ(static_cast<UINT>(PSM_SETWIZBUTTONS), run.sheet.received[0].msg);
    // The buttons to enable are flags in lParam, so 0 turns them all off.
    EXPECT_EQ(0, run.sheet.received[0].lParam);
    EXPECT_EQ(static_cast<UINT>(PSM_SETCURSEL), run.sheet.received[1].msg);
    // Pages count from 0, so 2 is the third page, after the welcome and install pages.
    EXPECT_EQ(2u, run.sheet.received[1].wParam);
    for (const auto& got : run.sheet.received) EXPECT_FALSE(got.fromAnotherThread);
}

TEST_F(Installer, AWizardClosedAtOnceLetsTheWorkerEndWithoutTouchingItsWindowsOrAsking) {
    CWorkerRun run(scratch.Sub(L"empty"));
    ASSERT_TRUE(run.Ready());
    // The worker's changes to the windows wait in the queue until this thread runs them, which
    // first happens in Wait. The flag set below is therefore in place before any of them can run,
    // however fast the worker is.
    ASSERT_TRUE(run.Start());
    // Cancel on the install page, before the worker's first change has run.
    run.state->abandoned = true;
    ASSERT_TRUE(run.Wait()) << "the worker did not end";
    EXPECT_EQ(0, run.state->installed.load());
    // No box, no bar message and no sheet message: work that was queued before the flag was set
    // must check it too, since it runs afterwards in Wait.
    EXPECT_TRUE(run.prompt.shown.empty());
    EXPECT_TRUE(run.bar.received.empty());
    EXPECT_TRUE(run.sheet.received.empty());
}
