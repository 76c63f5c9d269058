// Application object: start-up, the message loop and exit.
#pragma once
#include <windows.h>

namespace base {

class CApp {
public:
    CApp();
    virtual ~CApp();
    CApp(const CApp&) = delete;
    CApp& operator=(const CApp&) = delete;

    // Runs InitInstance, then the message loop when it succeeded, then
    // ExitInstance. Returns the process exit code.
    int Main(HINSTANCE instance);

    HINSTANCE Instance() const { return m_hInstance; }
    HWND MainWindow() const { return m_hMainWnd; }
    void SetMainWindow(HWND hwnd) { m_hMainWnd = hwnd; }
    static CApp* Current();

protected:
    virtual bool InitInstance() = 0;
    // Returns the exit code; receives the one the message loop ended with.
    virtual int ExitInstance(int exitCode) { return exitCode; }

    HINSTANCE m_hInstance = nullptr;
    HWND m_hMainWnd = nullptr;
};

// Pumps messages until WM_QUIT; modeless dialogs get their keyboard handling.
int RunMessageLoop();

// Dispatches the messages that are waiting now; false when WM_QUIT arrived
// (it is posted again so the outer loop ends too).
bool PumpWaitingMessages();

// Set up when the first window that needs them is made, not when a program
// starts (the main program's tray needs neither): the common controls (for
// every dialog and property sheet), and OLE on the calling thread (for the
// ActiveX host). EndOle undoes this thread's UseOle, at exit.
void UseCommonControls();
void UseOle();
void EndOle();

}  // namespace base
