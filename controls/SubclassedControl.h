// A control of a dialog taken over by one C++ object: its window procedure is
// replaced by ours (subclassing), messages go to a virtual handler, and the
// notifications the control sends its parent come back to it when the parent
// hands them on with ReflectToControl.
#pragma once
#include <windows.h>

#include <string>

class CSubclassedControl {
public:
    CSubclassedControl() = default;
    virtual ~CSubclassedControl();
    CSubclassedControl(const CSubclassedControl&) = delete;
    CSubclassedControl& operator=(const CSubclassedControl&) = delete;

    // Takes over control id of the dialog; false when there is no such
    // control or it is taken over already.
    bool SubclassDlgItem(HWND dialog, int id);
    bool Subclass(HWND control);
    // Gives the control its own procedure back (also done when it is
    // destroyed). A derived class calls it in its own destructor, so that its
    // OnDetaching still runs.
    void Detach();

    HWND Handle() const { return m_hWnd; }
    static CSubclassedControl* FromHandle(HWND hwnd);

    // A notification that the control sent its parent (WM_DRAWITEM,
    // WM_CTLCOLOR*, WM_COMMAND), handed back to it. True when the control
    // answered it with result; the parent then returns result. For WM_COMMAND
    // the control acts and returns false, so the parent handles it as well.
    virtual bool OnReflected(UINT msg, WPARAM wParam, LPARAM lParam, INT_PTR& result);

protected:
    virtual LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
    // The control's own procedure.
    LRESULT Default(UINT msg, WPARAM wParam, LPARAM lParam);
    // Right after the control was taken over.
    virtual void OnSubclassed() {}
    // Before the control is given back (or destroyed); the handle is still valid.
    virtual void OnDetaching() {}

    // A tooltip for the whole control with this text: made on first use,
    // updated after; the control hands it its mouse messages.
    void SetToolTipText(const std::wstring& text, bool activate);
    void Redraw() {
        if (m_hWnd) InvalidateRect(m_hWnd, nullptr, TRUE);
    }

    HWND m_hWnd = nullptr;
    HWND m_hToolTip = nullptr;

private:
    static LRESULT CALLBACK StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    void RelayToToolTip(UINT msg, WPARAM wParam, LPARAM lParam);

    WNDPROC m_pfnOldProc = nullptr;
};

// Call first in the parent's window or dialog procedure: hands the
// notifications of controls taken over by a CSubclassedControl back to them
// (drawing, colours, clicks) and passes system colour changes and the
// parent's deactivation on to them. True when the parent must return result
// (from a dialog procedure: return result as it is).
bool ReflectToControl(HWND parent, UINT msg, WPARAM wParam, LPARAM lParam, INT_PTR& result);
