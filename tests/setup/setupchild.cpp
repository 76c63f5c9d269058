// Child program for the window tests:
//   setupchild CLASS TITLE EVENT
// opens a top-level window of that class and title, signals the named event
// and runs until it is ended (or for at most 60 seconds).
#include <windows.h>

#include <cwchar>

static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_TIMER) PostQuitMessage(3);
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

int wmain(int argc, wchar_t** argv) {
    if (argc != 4) return 2;
    WNDCLASSW wc = {};
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = argv[1];
    if (!RegisterClassW(&wc)) return 4;
    HWND hwnd = CreateWindowExW(0, argv[1], argv[2], WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                                wc.hInstance, nullptr);
    if (!hwnd) return 5;
    SetTimer(hwnd, 1, 60000, nullptr);
    HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[3]);
    if (ready) {
        SetEvent(ready);
        CloseHandle(ready);
    }
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    return static_cast<int>(msg.wParam);
}
