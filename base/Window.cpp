/*
 * Ties C++ objects to window handles so that messages reach virtual handlers. Both static
 * procedures look the object up from the handle, bind it on the first message that carries its
 * pointer, and unbind it at WM_NCDESTROY before OnFinalDestroy runs. A dialog runs in the system's
 * modal loop, in its own loop or modeless, and flags set at the start decide how End closes it. In
 * the own loop End only records the result, and RunModal destroys the window once the loop
 * returns.
 */
#include "Window.h"

#include "App.h"
#include "Resources.h"

namespace base {

namespace {
const wchar_t kObjectProp[] = L"KT204.Object";
}

// The derived part is gone by now, so messages sent during this destroy reach CWindow's own
// handlers. A subclass that needs its overrides must destroy the window earlier.
CWindow::~CWindow() { Destroy(); }

bool CWindow::RegisterClass(const wchar_t* className, HICON icon, HCURSOR cursor, UINT style) {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    // A class already registered under this name counts as success and keeps its first icon,
    // cursor and style.
    if (GetClassInfoExW(GetModuleHandleW(nullptr), className, &wc)) return true;
    wc.style = style;
    wc.lpfnWndProc = &CWindow::StaticProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hIcon = icon;
    wc.hIconSm = icon;
    wc.hCursor = cursor ? cursor : LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = className;
    return RegisterClassExW(&wc) != 0;
}

HWND CWindow::Create(const wchar_t* className, const wchar_t* title, DWORD style, DWORD exStyle, int x, int y, int cx,
                     int cy, HWND parent, HMENU menu) {
    return CreateWindowExW(exStyle, className, title, style, x, y, cx, cy, parent, menu, GetModuleHandleW(nullptr),
                           this);
}

void CWindow::Destroy() {
    if (m_hWnd && IsWindow(m_hWnd)) DestroyWindow(m_hWnd);
}

CWindow* CWindow::FromHandle(HWND hwnd) { return static_cast<CWindow*>(GetPropW(hwnd, kObjectProp)); }

LRESULT CWindow::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) { return Default(msg, wParam, lParam); }

LRESULT CWindow::Default(UINT msg, WPARAM wParam, LPARAM lParam) { return DefWindowProcW(m_hWnd, msg, wParam, lParam); }

LRESULT CALLBACK CWindow::StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    CWindow* self = FromHandle(hwnd);
    if (!self && msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
        self = static_cast<CWindow*>(cs->lpCreateParams);
        if (self) {
            self->m_hWnd = hwnd;
            SetPropW(hwnd, kObjectProp, self);
        }
    }
    // Some messages, such as WM_GETMINMAXINFO, can come before WM_NCCREATE, when no object is
    // bound yet.
    if (!self) return DefWindowProcW(hwnd, msg, wParam, lParam);
    if (msg == WM_NCDESTROY) {
        LRESULT result = self->WindowProc(msg, wParam, lParam);
        RemovePropW(hwnd, kObjectProp);
        self->m_hWnd = nullptr;
        // Comes last, with the handle already cleared, and self is not touched afterwards, so an
        // override may delete the object.
        self->OnFinalDestroy();
        return result;
    }
    return self->WindowProc(msg, wParam, lParam);
}

CDialog::~CDialog() { Destroy(); }

INT_PTR CDialog::DoModal(HWND parent) {
    UseCommonControls();
    // Set before the dialog exists, because OnInitDialog may already call End, which picks
    // EndDialog by this flag.
    m_bModal = true;
    return DialogBoxParamW(ResourceModule(), MAKEINTRESOURCEW(m_templateId), parent, &CDialog::StaticProc,
                           reinterpret_cast<LPARAM>(this));
}

HWND CDialog::BeginOwnLoop(HWND parent) {
    m_bModal = true;
    m_bOwnLoop = true;
    // Cleared before the dialog is created, so an End called from OnInitDialog survives: RunModal
    // then neither shows the dialog nor waits for a message.
    m_bEnded = false;
    // Stays the result when a quit message or a failed GetMessageW ends the loop without End.
    m_nResult = -1;
    HWND owner = parent;
    if (!owner && CApp::Current()) owner = CApp::Current()->MainWindow();
    // A window that is already disabled may belong to an outer modal run; null keeps this run from
    // enabling it too early.
    return owner && IsWindowEnabled(owner) ? owner : nullptr;
}

INT_PTR CDialog::RunModal(HWND parent, bool show) {
    UseCommonControls();
    HWND disabled = BeginOwnLoop(parent);
    HWND hwnd = CreateDialogParamW(ResourceModule(), MAKEINTRESOURCEW(m_templateId), parent, &CDialog::StaticProc,
                                   reinterpret_cast<LPARAM>(this));
    if (!hwnd) {
        m_bOwnLoop = false;
        return -1;
    }
    if (disabled) EnableWindow(disabled, FALSE);
    if (show && !m_bEnded) ShowWindow(hwnd, SW_SHOWNORMAL);
    RunOwnLoop(hwnd);
    // Enabled before the dialog goes away so that Windows can activate it; with the owner still
    // disabled, activation could pass to another program.
    if (disabled) EnableWindow(disabled, TRUE);
    if (IsWindow(hwnd)) DestroyWindow(hwnd);
    m_bOwnLoop = false;
    return m_nResult;
}

void CDialog::RunOwnLoop(HWND hwnd) {
    MSG msg;
    while (!m_bEnded) {
        BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) {
            PostQuitMessage(static_cast<int>(msg.wParam));  // for the outer loop
            break;
        }
        if (got == -1) break;
        m_bDispatching = true;
        if (!IsDialogMessageW(hwnd, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        m_bDispatching = false;
    }
}

HWND CDialog::CreateModeless(HWND parent) {
    UseCommonControls();
    m_bModal = false;
    return CreateDialogParamW(ResourceModule(), MAKEINTRESOURCEW(m_templateId), parent, &CDialog::StaticProc,
                              reinterpret_cast<LPARAM>(this));
}

void CDialog::AttachWindow(HWND hwnd) {
    m_hWnd = hwnd;
    SetWindowLongPtrW(hwnd, DWLP_USER, reinterpret_cast<LONG_PTR>(this));
}

HWND CDialog::ReleaseWindow() {
    HWND hwnd = m_hWnd;
    // Without this, the next message would still be sent to this object, which may be gone by
    // then.
    if (hwnd) SetWindowLongPtrW(hwnd, DWLP_USER, 0);
    m_hWnd = nullptr;
    return hwnd;
}

void CDialog::Destroy() {
    if (m_hWnd && IsWindow(m_hWnd) && !m_bModal) DestroyWindow(m_hWnd);
}

void CDialog::End(INT_PTR result) {
    if (!m_hWnd) return;
    if (m_bOwnLoop) {
        m_nResult = result;
        m_bEnded = true;
        // The loop looks at the flag after each message it hands on; only a
        // call from elsewhere (a message sent from another thread, which the
        // loop's wait delivers) must wake it.
        if (!m_bDispatching) PostMessageW(m_hWnd, WM_NULL, 0, 0);
    } else if (m_bModal)
        EndDialog(m_hWnd, result);
    else
        DestroyWindow(m_hWnd);
}

void CDialog::CenterOnScreen() {
    RECT rc;
    GetWindowRect(m_hWnd, &rc);
    RECT work;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // With a work area from 0 to 1920 and a dialog 400 wide, x is 0 + (1920 - 400) / 2 = 760.
    int x = work.left + ((work.right - work.left) - (rc.right - rc.left)) / 2;
    int y = work.top + ((work.bottom - work.top) - (rc.bottom - rc.top)) / 2;
    SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR CDialog::DialogProc(UINT msg, WPARAM wParam, LPARAM) {
    switch (msg) {
    case WM_INITDIALOG: return OnInitDialog();
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            OnOK();
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            OnCancel();
            return TRUE;
        }
        break;
    }
    return FALSE;
}

// The object sits in the dialog's own window data, read on every message
// without a trip to the window system (a window property would be one).
INT_PTR CALLBACK CDialog::StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    CDialog* self = reinterpret_cast<CDialog*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    if (!self && msg == WM_INITDIALOG) {
        self = reinterpret_cast<CDialog*>(lParam);
        self->m_hWnd = hwnd;
        SetWindowLongPtrW(hwnd, DWLP_USER, reinterpret_cast<LONG_PTR>(self));
    }
    // Messages before WM_INITDIALOG, such as WM_SETFONT, find no object and are left to the
    // default handling.
    if (!self) return FALSE;
    if (msg == WM_NCDESTROY) {
        INT_PTR result = self->DialogProc(msg, wParam, lParam);
        SetWindowLongPtrW(hwnd, DWLP_USER, 0);
        self->m_hWnd = nullptr;
        self->OnFinalDestroy();
        return result;
    }
    return self->DialogProc(msg, wParam, lParam);
}

}  // namespace base
