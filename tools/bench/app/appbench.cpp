// Measures the main program as its user waits for it, against the reference
// web service of the bench:
//   appbench start FOLDER PROGRAM CLASS [check]
//       starts FOLDER\PROGRAM, times the start until its tray icon (window
//       class CLASS, icon 130) is in the notification area; with "check"
//       waits for the start-time version check to reach the service; then
//       reads the working set once the program is idle.
//   appbench search FOLDER N LOGFILE
//       the same start of KT204.exe, then the printer diagnosis from the
//       tray: Next on the cable page until the list shows N printers; the
//       service's log of the search's requests goes to LOGFILE.
//   appbench plant N
//       installs N printers of N bench models (skips those that exist) and
//       removes the bench printers above N.
// Prints "start=S ws=MB peak=MB" and, for a search, "search=S searchws=MB
// searchpeak=MB"; the program is ended afterwards.
#include <windows.h>
#include <commctrl.h>
#include <prsht.h>
#include <psapi.h>
#include <shellapi.h>
#include <winspool.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "lang/resource.h"
#include "tests/common/RefService.h"
#include "tests/common/WineSpooler.h"

namespace {

constexpr DWORD kTimeoutMs = 60000;
constexpr UINT kTrayIconId = 130;
constexpr int kNextButton = 12324;
// The program is left alone this long before its working set is read
// (KT204_BENCH_SETTLE_MS to change it).
constexpr DWORD kSettleMs = 500;
// The largest search the bench plants.
constexpr int kMaxPrinters = 40;

double Now() {
    LARGE_INTEGER f, c;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&c);
    return static_cast<double>(c.QuadPart) / static_cast<double>(f.QuadPart);
}

struct Find {
    DWORD pid;
    const wchar_t* cls;
    bool visibleOnly;
    HWND found;
};

BOOL CALLBACK FindProc(HWND hwnd, LPARAM param) {
    auto* f = reinterpret_cast<Find*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid != f->pid) return TRUE;
    if (f->visibleOnly && !IsWindowVisible(hwnd)) return TRUE;
    wchar_t cls[64] = {};
    GetClassNameW(hwnd, cls, 64);
    if (wcscmp(cls, f->cls) != 0) return TRUE;
    f->found = hwnd;
    return FALSE;
}

HWND TopWindow(DWORD pid, const wchar_t* cls, bool visibleOnly) {
    Find f = {pid, cls, visibleOnly, nullptr};
    EnumWindows(FindProc, reinterpret_cast<LPARAM>(&f));
    return f.found;
}

struct FindChild {
    int id;
    HWND found;
};

BOOL CALLBACK ChildProc(HWND hwnd, LPARAM param) {
    auto* f = reinterpret_cast<FindChild*>(param);
    if (GetDlgCtrlID(hwnd) != f->id) return TRUE;
    f->found = hwnd;
    return FALSE;
}

HWND Child(HWND parent, int id) {
    FindChild f = {id, nullptr};
    EnumChildWindows(parent, ChildProc, reinterpret_cast<LPARAM>(&f));
    return f.found;
}

// Polls until done() or the time-out; false on the time-out.
template <typename Done>
bool Until(Done done) {
    for (DWORD start = GetTickCount(); GetTickCount() - start < kTimeoutMs;) {
        if (done()) return true;
        Sleep(1);
    }
    return false;
}

// The notification area accepts a change that changes nothing only for an
// icon it shows.
bool IconShown(HWND tray) {
    NOTIFYICONDATAW data = {};
    data.cbSize = sizeof(data);
    data.hWnd = tray;
    data.uID = kTrayIconId;
    return Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}

struct Memory {
    double ws = 0, peak = 0;
};

Memory ReadMemory(HANDLE process) {
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof(counters);
    Memory m;
    if (GetProcessMemoryInfo(process, &counters, sizeof(counters))) {
        m.ws = static_cast<double>(counters.WorkingSetSize) / (1024.0 * 1024.0);
        m.peak = static_cast<double>(counters.PeakWorkingSetSize) / (1024.0 * 1024.0);
    }
    return m;
}

Memory IdleMemory(HANDLE process) {
    WaitForInputIdle(process, kTimeoutMs);
    wchar_t settle[16] = {};
    DWORD ms = GetEnvironmentVariableW(L"KT204_BENCH_SETTLE_MS", settle, 16) ? wcstoul(settle, nullptr, 10) : kSettleMs;
    Sleep(ms);
    return ReadMemory(process);
}

bool Fail(const char* what) {
    std::fprintf(stderr, "appbench: %s\n", what);
    return false;
}

struct Run {
    PROCESS_INFORMATION pi = {};
    double start = 0;
    Memory idle;

    ~Run() {
        if (!pi.hProcess) return;
        TerminateProcess(pi.hProcess, 0);
        WaitForSingleObject(pi.hProcess, kTimeoutMs);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    }

    // Starts the program and waits for its tray icon and, with check, for
    // its start-time version check.
    bool Start(const std::wstring& folder, const std::wstring& program, const wchar_t* trayClass, bool check) {
        std::wstring line = L"\"" + folder + L"\\" + program + L"\"";
        STARTUPINFOW si = {};
        si.cb = sizeof(si);
        if (check) refsvc::Admin(L"POST", L"/admin/log/clear");
        double t0 = Now();
        if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &si, &pi))
            return Fail("the program did not start");
        HWND tray = nullptr;
        if (!Until([&] {
                if (!tray) tray = TopWindow(pi.dwProcessId, trayClass, false);
                return tray && IconShown(tray);
            }))
            return Fail("no tray icon");
        start = Now() - t0;
        if (check &&
            !Until([] { return refsvc::Log(L"IsNewProgram_3.1.0.asp").find("\"count\": 0") == std::string::npos; }))
            return Fail("no start-time version check");
        idle = IdleMemory(pi.hProcess);
        return true;
    }
};

int Start(const std::wstring& folder, const std::wstring& program, const std::wstring& trayClass, bool check) {
    Run run;
    if (!run.Start(folder, program, trayClass.c_str(), check)) return 1;
    std::printf("start=%.4f ws=%.2f peak=%.2f\n", run.start, run.idle.ws, run.idle.peak);
    return 0;
}

int Search(const std::wstring& folder, int printers, const std::wstring& logFile) {
    Run run;
    if (!run.Start(folder, L"KT204.exe", L"KT204 Tray", true)) return 1;
    DWORD pid = run.pi.dwProcessId;
    HWND frame = TopWindow(pid, L"Varnelo Printer 204", false);
    if (!frame) return Fail("no frame window"), 1;
    PostMessageW(frame, WM_COMMAND, ID_TRAY_DIAGNOSIS, 0);
    HWND sheet = nullptr, next = nullptr;
    if (!Until([&] {
            sheet = TopWindow(pid, L"#32770", true);
            HWND intro = sheet ? Child(sheet, IDC_CABLE_INTRO_DIAG) : nullptr;
            next = sheet ? Child(sheet, kNextButton) : nullptr;
            return intro && IsWindowVisible(intro) && next && IsWindowEnabled(next);
        }))
        return Fail("the wizard's cable page did not come"), 1;
    refsvc::Admin(L"POST", L"/admin/log/clear");
    double t0 = Now();
    PostMessageW(sheet, PSM_PRESSBUTTON, PSBTN_NEXT, 0);
    HWND list = nullptr;
    if (!Until([&] {
            if (!list) list = Child(sheet, IDC_SEARCH_LIST);
            if (!list || !IsWindowVisible(list)) return false;
            DWORD_PTR count = 0;
            SendMessageTimeoutW(list, LVM_GETITEMCOUNT, 0, 0, SMTO_NORMAL, 1000, &count);
            return static_cast<int>(count) >= printers;
        }))
        return Fail("the list of printers did not come"), 1;
    double search = Now() - t0;
    std::string log = refsvc::Admin(L"GET", L"/admin/log");
    Memory after = IdleMemory(run.pi.hProcess);
    HANDLE file = CreateFileW(logFile.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    if (file != INVALID_HANDLE_VALUE) {
        WriteFile(file, log.data(), static_cast<DWORD>(log.size()), &written, nullptr);
        CloseHandle(file);
    }
    std::printf("start=%.4f ws=%.2f peak=%.2f search=%.4f searchws=%.2f searchpeak=%.2f\n", run.start, run.idle.ws,
                run.idle.peak, search, after.ws, after.peak);
    return 0;
}

int Plant(int printers) {
    std::wstring ppd = DriverDirectory() + L"\\BENCH.PPD";
    HANDLE file = CreateFileW(ppd.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return Fail("no driver folder"), 1;
    DWORD written = 0;
    WriteFile(file, kTestPpd, static_cast<DWORD>(strlen(kTestPpd)), &written, nullptr);
    CloseHandle(file);
    for (int i = 1; i <= printers; ++i) {
        wchar_t driver[64], printer[64];
        swprintf(driver, 64, L"Varnelo BN-%02d Series", i);
        swprintf(printer, 64, L"Bench printer %02d", i);
        AddTestDriver(driver, L"BENCH.PPD");
        HANDLE handle = nullptr;
        if (OpenPrinterW(printer, &handle, nullptr)) {
            ClosePrinter(handle);
            continue;
        }
        if (!AddTestPrinter(printer, L"LPT1:", driver)) return Fail("a printer could not be planted"), 1;
    }
    // Bench printers of a larger count before go, with their drivers (a
    // driver without a printer is a record of the search, too).
    for (int i = printers + 1; i <= kMaxPrinters; ++i) {
        wchar_t driver[64], printer[64];
        swprintf(driver, 64, L"Varnelo BN-%02d Series", i);
        swprintf(printer, 64, L"Bench printer %02d", i);
        HANDLE handle = nullptr;
        PRINTER_DEFAULTSW access = {nullptr, nullptr, PRINTER_ALL_ACCESS};
        if (OpenPrinterW(printer, &handle, &access)) {
            BOOL deleted = DeletePrinter(handle);
            ClosePrinter(handle);
            if (!deleted) return Fail("a printer could not be removed"), 1;
        }
        // Wine's spooler wants the environment named.
        DeletePrinterDriverW(nullptr, const_cast<wchar_t*>(L"Windows x64"), driver);
    }
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::wstring mode = argc > 1 ? argv[1] : L"";
    if (mode == L"start" && (argc == 5 || argc == 6))
        return Start(argv[2], argv[3], argv[4], argc == 6 && std::wstring(argv[5]) == L"check");
    if (mode == L"search" && argc == 5) return Search(argv[2], _wtoi(argv[3]), argv[4]);
    if (mode == L"plant" && argc == 3) return Plant(_wtoi(argv[2]));
    std::fwprintf(stderr, L"usage: appbench start FOLDER PROGRAM CLASS [check] | search FOLDER N LOGFILE | plant N\n");
    return 2;
}
