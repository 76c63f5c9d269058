/*
 * Ties one C++ object to a window through two window properties, one holding the object and one
 * the procedure that was replaced. StaticProc finds the object for an incoming message and calls
 * its WindowProc, which by default ends in the replaced procedure through Default. The two
 * properties have different lifetimes: Detach always removes the object, but keeps the old
 * procedure while StaticProc is still in the window's chain. ReflectToControl works from the
 * parent's side, finding the object by the control handle in the message.
 */
#include "SubclassedControl.h"

#include <commctrl.h>

namespace {
const wchar_t kObjectProp[] = L"KT204.Control";
const wchar_t kOldProcProp[] = L"KT204.ControlProc";
}  // namespace

// The derived part is gone by now, so OnDetaching would reach the empty base version. After an
// earlier Detach this does nothing, because m_hWnd is null.
CSubclassedControl::~CSubclassedControl() { Detach(); }

bool CSubclassedControl::SubclassDlgItem(HWND dialog, int id) { return Subclass(GetDlgItem(dialog, id)); }

bool CSubclassedControl::Subclass(HWND control) {
    // The old-procedure property is tested, not the object, because it outlives a Detach that left
    // StaticProc behind another procedure. Taking over such a window again would save that other
    // procedure as the old one, and the two would call each other without end.
    if (m_hWnd || !control || !IsWindow(control) || GetPropW(control, kOldProcProp)) return false;
    m_hWnd = control;
    SetPropW(control, kObjectProp, this);
    m_pfnOldProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CSubclassedControl::StaticProc)));
    SetPropW(control, kOldProcProp, reinterpret_cast<HANDLE>(m_pfnOldProc));
    OnSubclassed();
    return true;
}

void CSubclassedControl::Detach() {
    if (!m_hWnd) return;
    // Runs first, while the handle, the tooltip and Default still work for the derived class.
    OnDetaching();
    if (m_hToolTip) {
        // Owned by the parent: gone already when the parent is being destroyed.
        if (IsWindow(m_hToolTip)) DestroyWindow(m_hToolTip);
        m_hToolTip = nullptr;
    }
    // When another procedure was put in front of ours since, ours stays in
    // the chain and hands everything to the control's own procedure.
    if (reinterpret_cast<WNDPROC>(GetWindowLongPtrW(m_hWnd, GWLP_WNDPROC)) == &CSubclassedControl::StaticProc) {
        SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnOldProc));
        // Removed only together with the swap: in the other case StaticProc still needs it to pass
        // messages on, until WM_NCDESTROY.
        RemovePropW(m_hWnd, kOldProcProp);
    }
    RemovePropW(m_hWnd, kObjectProp);
    m_hWnd = nullptr;
}

CSubclassedControl* CSubclassedControl::FromHandle(HWND hwnd) {
    return hwnd ? static_cast<CSubclassedControl*>(GetPropW(hwnd, kObjectProp)) : nullptr;
}

bool CSubclassedControl::OnReflected(UINT, WPARAM, LPARAM, INT_PTR&) { return false; }

LRESULT CSubclassedControl::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) { return Default(msg, wParam, lParam); }

LRESULT CSubclassedControl::Default(UINT msg, WPARAM wParam, LPARAM lParam) {
    // CallWindowProcW is required here, since the value SetWindowLongPtrW returned may be a
    // special handle and not a callable address.
    return CallWindowProcW(m_pfnOldProc, m_hWnd, msg, wParam, lParam);
}

void CSubclassedControl::SetToolTipText(const std::wstring& text, bool activate) {
    if (!m_hWnd) return;
    TOOLINFOW info = {};
    info.cbSize = TTTOOLINFOW_V2_SIZE;  // understood by every version of the common controls
    // With this flag uId is a window handle, so the tool covers the whole control without a
    // rectangle. The pair hwnd and uId identifies the tool, so an update must fill in the same
    // values as the add.
    info.uFlags = TTF_IDISHWND;
    info.hwnd = GetParent(m_hWnd);
    info.uId = reinterpret_cast<UINT_PTR>(m_hWnd);
    info.lpszText = const_cast<wchar_t*>(text.c_str());
    if (!m_hToolTip) {
        INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_BAR_CLASSES};
        InitCommonControlsEx(&icc);
        m_hToolTip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                     CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, GetParent(m_hWnd), nullptr,
                                     GetModuleHandleW(nullptr), nullptr);
        // The member stays null, so the next call tries to create the tooltip again.
        if (!m_hToolTip) return;
        SendMessageW(m_hToolTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
    } else {
        SendMessageW(m_hToolTip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&info));
    }
    SendMessageW(m_hToolTip, TTM_ACTIVATE, activate ? TRUE : FALSE, 0);
}

void CSubclassedControl::RelayToToolTip(UINT msg, WPARAM wParam, LPARAM lParam) {
    // A window procedure gets just the parts of a message, so the MSG that TTM_RELAYEVENT expects
    // is put together again.
    MSG relayed = {m_hWnd, msg, wParam, lParam, static_cast<DWORD>(GetMessageTime()), {}};
    DWORD pos = GetMessagePos();
    // Screen coordinates are signed 16-bit halves. On a monitor left of the primary one, x = -100
    // arrives as 65436, and the cast to short makes it -100 again.
    relayed.pt = {static_cast<short>(LOWORD(pos)), static_cast<short>(HIWORD(pos))};
    SendMessageW(m_hToolTip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relayed));
}

LRESULT CALLBACK CSubclassedControl::StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    CSubclassedControl* self = FromHandle(hwnd);
    // Reached after a Detach that could not unhook StaticProc; the window lives on with its old
    // procedure.
    if (!self) {
        auto old = reinterpret_cast<WNDPROC>(GetPropW(hwnd, kOldProcProp));
        if (msg == WM_NCDESTROY) RemovePropW(hwnd, kOldProcProp);
        return old ? CallWindowProcW(old, hwnd, msg, wParam, lParam) : DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    if (msg == WM_NCDESTROY) {
        // WM_NCDESTROY is the window's last message. Detach runs while the handle is valid, the
        // property it may have kept is removed next, and the old procedure then finishes through
        // the local copy without touching the object.
        WNDPROC old = self->m_pfnOldProc;
        self->Detach();
        RemovePropW(hwnd, kOldProcProp);
        return CallWindowProcW(old, hwnd, msg, wParam, lParam);
    }
    if (self->m_hToolTip && msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) self->RelayToToolTip(msg, wParam, lParam);
    return self->WindowProc(msg, wParam, lParam);
}

bool ReflectToControl(HWND parent, UINT msg, WPARAM wParam, LPARAM lParam, INT_PTR& result) {
    HWND control = nullptr;
    switch (msg) {
    case WM_DRAWITEM: {
        auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        // For a menu, hwndItem holds a menu handle, which is no window to look up.
        if (item && item->CtlType != ODT_MENU) control = item->hwndItem;
        break;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    // Menu and accelerator commands carry 0 here; FromHandle then gives null and the parent
    // handles the command alone.
    case WM_COMMAND: control = reinterpret_cast<HWND>(lParam); break;
    case WM_SYSCOLORCHANGE:
    case WM_ACTIVATE:
        // Children hear of neither on their own.
        for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
            // Several children may get the message, so no single answer counts: it is dropped, and
            // false lets the parent process the message too.
            INT_PTR ignored = 0;
            if (CSubclassedControl* object = CSubclassedControl::FromHandle(child))
                object->OnReflected(msg, wParam, lParam, ignored);
        }
        return false;
    default: return false;
    }
    CSubclassedControl* object = CSubclassedControl::FromHandle(control);
    if (!object || GetParent(control) != parent) return false;
    return object->OnReflected(msg, wParam, lParam, result);
}
