#include "App.h"

namespace base {

namespace {
CApp* g_app = nullptr;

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

}  // namespace base
