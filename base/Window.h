// Window and dialog classes with message dispatch to virtual handlers.
#pragma once
#include <windows.h>

namespace base {

// A window owned by one C++ object. The object is attached at WM_NCCREATE
// and detached at WM_NCDESTROY, after which OnFinalDestroy runs.
class CWindow {
public:
    CWindow() = default;
    virtual ~CWindow();
    CWindow(const CWindow&) = delete;
    CWindow& operator=(const CWindow&) = delete;

    // Registers a window class whose procedure dispatches to CWindow objects.
    static bool RegisterClass(const wchar_t* className, HICON icon = nullptr, HCURSOR cursor = nullptr, UINT style = 0);

    HWND Create(const wchar_t* className, const wchar_t* title, DWORD style, DWORD exStyle, int x, int y, int cx,
                int cy, HWND parent, HMENU menu);
    void Destroy();

    HWND Handle() const { return m_hWnd; }
    static CWindow* FromHandle(HWND hwnd);

protected:
    virtual LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT Default(UINT msg, WPARAM wParam, LPARAM lParam);
    virtual void OnFinalDestroy() {}

    HWND m_hWnd = nullptr;

private:
    static LRESULT CALLBACK StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
};

// Dialog from a template of the resource module, modal or modeless.
class CDialog {
public:
    explicit CDialog(UINT templateId) : m_templateId(templateId) {}
    virtual ~CDialog();
    CDialog(const CDialog&) = delete;
    CDialog& operator=(const CDialog&) = delete;

    INT_PTR DoModal(HWND parent);
    // Modal run with a loop of our own: the program's windows (or the
    // parent) are disabled until the dialog ends; the dialog is shown only
    // when asked to, so an invisible dialog never reaches the screen.
    INT_PTR RunModal(HWND parent, bool show);
    HWND CreateModeless(HWND parent);
    // Sets up a run of the own loop (RunModal's, or a caller's own window
    // around RunOwnLoop). Returns the window the run is to disable (the
    // parent, or else the application's main window), null when that is
    // not enabled now.
    HWND BeginOwnLoop(HWND parent);
    // The loop of RunModal: hands on messages until End, or until a quit
    // message (posted again for the loop outside).
    void RunOwnLoop(HWND hwnd);
    // Binds a dialog window that no object holds (one released by another
    // object of the same template) to this object, or releases this
    // object's window without destroying it.
    void AttachWindow(HWND hwnd);
    HWND ReleaseWindow();
    void Destroy();
    void End(INT_PTR result);

    HWND Handle() const { return m_hWnd; }
    HWND Item(int id) const { return GetDlgItem(m_hWnd, id); }
    void SetItemText(int id, const wchar_t* text) { SetDlgItemTextW(m_hWnd, id, text); }
    void CenterOnScreen();

protected:
    virtual BOOL OnInitDialog() { return TRUE; }
    virtual void OnOK() { End(IDOK); }
    virtual void OnCancel() { End(IDCANCEL); }
    // Returns TRUE when the message was handled.
    virtual INT_PTR DialogProc(UINT msg, WPARAM wParam, LPARAM lParam);
    virtual void OnFinalDestroy() {}

    UINT m_templateId;
    HWND m_hWnd = nullptr;
    bool m_bModal = false;
    bool m_bOwnLoop = false;
    bool m_bEnded = false;
    bool m_bDispatching = false;  // the own loop is handing on a message
    INT_PTR m_nResult = 0;

private:
    static INT_PTR CALLBACK StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
};

}  // namespace base
