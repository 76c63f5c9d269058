/*
 * Takes a program from start-up through its message loop to exit, and prepares common controls and
 * OLE on demand. Main stores the instance, then either enters RunMessageLoop or drains what a
 * failed start left in the queue, and hands the resulting code to ExitInstance. RunMessageLoop and
 * PumpWaitingMessages offer a message to its dialog before they dispatch it themselves.
 */
#include "App.h"

#include <commctrl.h>
#include <ole2.h>

#include <atomic>

namespace base {

namespace {
CApp* g_app = nullptr;

// Finds the top-level window above the message's target and, when that is of the system's dialog
// class, lets it handle the keys. True means the message was already dispatched, so the caller
// must skip its own dispatch. Thread messages have no window and are left alone.
bool TranslateForDialog(MSG& msg) {
    if (!msg.hwnd) return false;
    HWND root = GetAncestor(msg.hwnd, GA_ROOT);
    if (!root) return false;
    wchar_t cls[16] = {};
    GetClassNameW(root, cls, 16);
    return lstrcmpW(cls, L"#32770") == 0 && IsDialogMessageW(root, &msg);
}
}  // namespace

CApp::CApp() { g_app = this; }
CApp::~CApp() {
    if (g_app == this) g_app = nullptr;
}

CApp* CApp::Current() { return g_app; }

int CApp::Main(HINSTANCE instance) {
    m_hInstance = instance;
    int code = 0;
    if (InitInstance()) {
        code = RunMessageLoop();
    } else {
        // A start-up that failed may have posted a quit code of its own.
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                code = static_cast<int>(msg.wParam);
                break;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    return ExitInstance(code);
}

int RunMessageLoop() {
    MSG msg;
    BOOL got;
    while ((got = GetMessageW(&msg, nullptr, 0, 0)) != 0) {
        // An error is nonzero too; without this test the loop would go on with a message that was
        // not filled in.
        if (got == -1) return -1;
        if (TranslateForDialog(msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return static_cast<int>(msg.wParam);
}

bool PumpWaitingMessages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            return false;
        }
        if (TranslateForDialog(msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return true;
}

namespace {
std::atomic<bool> g_commonControls{false};
thread_local bool t_ole = false;
}  // namespace

void UseCommonControls() {
    // Two threads that get here at once both register the classes; that is
    // harmless, and neither makes a window before its own call returned.
    if (g_commonControls.load(std::memory_order_acquire)) return;
    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&icc);
    g_commonControls.store(true, std::memory_order_release);
}

void UseOle() {
    if (t_ole) return;
    // S_FALSE, for a thread that had OLE already, counts as success and also needs its
    // OleUninitialize. After a failure the flag stays false, so the next call tries again and
    // EndOle does nothing.
    t_ole = SUCCEEDED(OleInitialize(nullptr));
}

void EndOle() {
    if (!t_ole) return;
    t_ole = false;
    OleUninitialize();
}

}  // namespace base
