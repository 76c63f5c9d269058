/*
 * Turns a static control into a clickable link. Taking the control over sets its address, font,
 * size, cursor and tooltip; from then on WindowProc follows the mouse, while OnReflected answers
 * the messages that the parent hands back, for colours and clicks. Hovering is tied to the mouse
 * capture: the capture is taken when the mouse enters and released when it leaves, and losing it
 * ends the hover. A click goes through OpenLink, whose result either marks the link visited or
 * leads to a message.
 */
#include "HyperLink.h"

#include <windowsx.h>

#include "ControlLayout.h"
#include "LinkCommand.h"
#include "LinkOpener.h"
#include "base/Resources.h"
#include "lang/resource.h"

namespace {

std::wstring WindowText(HWND hwnd) {
    int length = GetWindowTextLengthW(hwnd);
    if (length <= 0) return std::wstring();
    // One character more than the text, because GetWindowTextW also writes a terminator; the
    // resize then trims to what was really copied.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(hwnd, text.data(), length + 1)));
    return text;
}

}  // namespace

CHyperLink::CHyperLink(base::IUserPrompt* prompt) : m_pPrompt(prompt ? prompt : &m_messageBox) {}

// Detaches here, while this class's overrides can still be reached; in the base destructor a
// virtual call would no longer get to them. The cursor goes last, since WindowProc uses it.
CHyperLink::~CHyperLink() {
    Detach();
    if (m_bOwnCursor) DestroyCursor(m_hCursor);
}

// Hovering wins over visited, so a visited link still lights up under the mouse.
COLORREF CHyperLink::TextColour() const {
    if (m_bHover) return GetSysColor(COLOR_HIGHLIGHT);
    return m_bVisited ? kVisitedColour : kLinkColour;
}

void CHyperLink::OnSubclassed() {
    SetWindowLongPtrW(m_hWnd, GWL_STYLE, GetWindowLongPtrW(m_hWnd, GWL_STYLE) | SS_NOTIFY);  // clicks reach the parent
    std::wstring text = WindowText(m_hWnd);
    // Address and text stand in for each other: without an address the text becomes the address,
    // and an empty control shows its address.
    if (m_strAddress.empty()) m_strAddress = text;
    if (text.empty() && !m_strAddress.empty()) SetWindowTextW(m_hWnd, m_strAddress.c_str());

    m_hOriginalFont = reinterpret_cast<HFONT>(SendMessageW(m_hWnd, WM_GETFONT, 0, 0));
    LOGFONTW font = {};
    // A control that was never given a font answers WM_GETFONT with null; the default GUI font is
    // then the base for the underlined one.
    if (!m_hOriginalFont || !GetObjectW(m_hOriginalFont, sizeof(font), &font))
        GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(font), &font);
    font.lfUnderline = m_bUnderline ? TRUE : FALSE;
    m_font.Reset(CreateFontIndirectW(&font));
    if (m_font) SendMessageW(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(m_font.Get()), FALSE);

    // Comes after WM_SETFONT, because the size is measured with the new font.
    if (m_bAdjustToText) AdjustToText();
    LoadHandCursor();
    SetToolTipText(m_strAddress, true);
}

void CHyperLink::OnDetaching() {
    if (GetCapture() == m_hWnd) ReleaseCapture();
    m_bHover = false;
    // The control must not keep m_font, which is deleted with this object.
    if (m_font) SendMessageW(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(m_hOriginalFont), FALSE);
}

// Shrinks or grows the control to its text, so that only the text itself reacts to the mouse.
void CHyperLink::AdjustToText() {
    std::wstring text = WindowText(m_hWnd);
    LONG_PTR style = GetWindowLongPtrW(m_hWnd, GWL_STYLE);
    HDC dc = GetDC(m_hWnd);
    HGDIOBJ font = m_font ? m_font.Get() : reinterpret_cast<HGDIOBJ>(SendMessageW(m_hWnd, WM_GETFONT, 0, 0));
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    RECT measured = {};
    // DT_CALCRECT measures without drawing. The prefix flag follows the control's style, so an
    // ampersand is measured the way the control shows it.
    DrawTextW(dc, text.c_str(), -1, &measured, DT_CALCRECT | DT_SINGLELINE | ((style & SS_NOPREFIX) ? DT_NOPREFIX : 0));
    if (old) SelectObject(dc, old);
    ReleaseDC(m_hWnd, dc);

    HWND parent = GetParent(m_hWnd);
    RECT place;
    GetWindowRect(m_hWnd, &place);
    // SetWindowPos wants a child's position in parent coordinates; the rectangle is converted as
    // two points.
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&place), 2);
    controls::HorizontalAlign align = controls::HorizontalAlign::Left;
    if ((style & SS_TYPEMASK) == SS_CENTER) align = controls::HorizontalAlign::Center;
    if ((style & SS_TYPEMASK) == SS_RIGHT) align = controls::HorizontalAlign::Right;
    controls::Box fitted =
        controls::FitToText({place.left, place.top, place.right, place.bottom}, measured.right - measured.left,
                            measured.bottom - measured.top, align, (style & SS_CENTERIMAGE) != 0);
    SetWindowPos(m_hWnd, nullptr, fitted.left, fitted.top, fitted.right - fitted.left, fitted.bottom - fitted.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void CHyperLink::LoadHandCursor() {
    if (m_hCursor) return;
    wchar_t folder[MAX_PATH] = {};
    UINT length = GetWindowsDirectoryW(folder, MAX_PATH);
    // If the buffer is too small, the function returns the size it needs, which is not below
    // MAX_PATH.
    if (length > 0 && length < MAX_PATH) {
        std::wstring path(folder);
        if (path.back() != L'\\') path += L'\\';
        path += L"winhlp32.exe";
        // Only its resources are wanted: loaded as data, nothing of it runs.
        HMODULE help = GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES
                           ? nullptr
                           : LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        if (help) {
            HCURSOR hand = LoadCursorW(help, MAKEINTRESOURCEW(kHandCursorId));
            if (hand) m_hCursor = CopyCursor(hand);  // a copy outlives the module
            m_bOwnCursor = m_hCursor != nullptr;
            FreeLibrary(help);
        }
    }
    // The system's hand is shared, so m_bOwnCursor stays false and the destructor leaves it alone.
    if (!m_hCursor) m_hCursor = LoadCursorW(nullptr, IDC_HAND);
}

void CHyperLink::SetHover(bool hover) {
    if (m_bHover == hover) return;
    m_bHover = hover;
    Redraw();
}

LRESULT CHyperLink::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_SETCURSOR:
        if (m_hCursor) {
            SetCursor(m_hCursor);
            return TRUE;
        }
        break;
    case WM_MOUSEMOVE:
        if (!m_bHover) {
            SetHover(true);
            SetCapture(m_hWnd);  // so that leaving the text is seen
        } else {
            // The signed macros matter: under capture, a position left of or above the control is
            // negative.
            POINT point = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            RECT client;
            GetClientRect(m_hWnd, &client);
            if (!PtInRect(&client, point)) {
                // The hover is cleared first, so the WM_CAPTURECHANGED that ReleaseCapture sends
                // finds nothing left to do.
                SetHover(false);
                ReleaseCapture();
            }
        }
        break;
    case WM_CAPTURECHANGED:
        if (reinterpret_cast<HWND>(lParam) != m_hWnd) SetHover(false);
        break;
    }
    return Default(msg, wParam, lParam);
}

bool CHyperLink::OnReflected(UINT msg, WPARAM wParam, LPARAM, INT_PTR& result) {
    switch (msg) {
    case WM_CTLCOLORSTATIC: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, TextColour());
        SetBkMode(dc, TRANSPARENT);
        // The hollow brush paints nothing, so the parent's background stays visible behind the
        // text.
        result = reinterpret_cast<INT_PTR>(GetStockObject(HOLLOW_BRUSH));
        return true;
    }
    case WM_COMMAND:
        if (HIWORD(wParam) == STN_CLICKED) OnClicked();
        // Not claimed as handled, so the parent can act on the click as well.
        return false;
    }
    return false;
}

void CHyperLink::OnClicked() {
    int result = OpenLink(m_strAddress, SW_SHOW);
    if (result > 32) {
        m_bVisited = true;
        Redraw();
        return;
    }
    // A box under a held capture would not get the user's clicks.
    if (GetCapture() == m_hWnd) ReleaseCapture();
    SetHover(false);
    MessageBeep(MB_ICONEXCLAMATION);
    m_pPrompt->Show(GetParent(m_hWnd), L"Unable to open hyperlink:\n\n" + controls::LinkErrorText(result),
                    base::LoadText(IDS_PRODUCT_NAME), MB_OK | MB_ICONEXCLAMATION);
}
