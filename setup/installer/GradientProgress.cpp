/*
 * Replaces the window procedure of an existing progress control and draws the bar as a colour
 * gradient with an optional percentage. Attach ties the object to the window through a window
 * property, by which the static Proc finds the object for each message. WindowProc keeps range,
 * position, step and colours in the object and answers the progress messages itself, each visible
 * change asking for a repaint; other messages go to the original procedure. Paint derives the
 * whole picture from that state. The tie is undone when the window or the object is destroyed,
 * whichever comes first.
 */
#include "GradientProgress.h"

#include "GradientBands.h"

namespace {
const wchar_t kObjectProp[] = L"KT204.GradientProgress";
}

CGradientProgress::CGradientProgress() : m_clrBkgnd(GetSysColor(COLOR_BTNFACE)) {}

CGradientProgress::~CGradientProgress() {
    // A window that outlives the object must get its procedure back, or its next message would
    // reach a destroyed object. After WM_NCDESTROY m_hWnd is null and nothing is left to do.
    if (m_hWnd && IsWindow(m_hWnd) && m_pOldProc) {
        SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pOldProc));
        RemovePropW(m_hWnd, kObjectProp);
    }
}

bool CGradientProgress::Attach(HWND control) {
    // One object serves one window at a time.
    if (!control || m_hWnd) return false;
    m_hWnd = control;
    // Set before the procedure is replaced, so that Proc finds the object from the first message
    // on.
    SetPropW(control, kObjectProp, this);
    m_pOldProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CGradientProgress::Proc)));
    InvalidateRect(control, nullptr, TRUE);
    return m_pOldProc != nullptr;
}

LRESULT CALLBACK CGradientProgress::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = static_cast<CGradientProgress*>(GetPropW(hwnd, kObjectProp));
    // The original procedure is known only through the object, so without one the default
    // procedure has to answer.
    if (!self) return DefWindowProcW(hwnd, msg, wParam, lParam);
    if (msg == WM_NCDESTROY) {
        // WM_NCDESTROY is the last message a window gets. The old procedure is copied first
        // because the members are cleared before it is called.
        WNDPROC old = self->m_pOldProc;
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
        RemovePropW(hwnd, kObjectProp);
        self->m_hWnd = nullptr;
        self->m_pOldProc = nullptr;
        return CallWindowProcW(old, hwnd, msg, wParam, lParam);
    }
    return self->WindowProc(msg, wParam, lParam);
}

// The position is not held within the range. One above the upper limit is kept, and FilledLength
// then returns -1, so only the background shows. An unchanged position causes no repaint.
int CGradientProgress::SetPos(int pos) {
    int previous = m_nPos;
    if (pos != m_nPos) {
        m_nPos = pos;
        InvalidateRect(m_hWnd, nullptr, FALSE);
    }
    return previous;
}

LRESULT CGradientProgress::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case PBM_SETRANGE: {
        // The previous limits are packed as two 16-bit halves, so larger ones set through
        // PBM_SETRANGE32 come back cut.
        LRESULT previous = MAKELONG(m_nLower, m_nUpper);
        m_nLower = LOWORD(lParam);
        m_nUpper = HIWORD(lParam);
        InvalidateRect(m_hWnd, nullptr, FALSE);
        return previous;
    }
    case PBM_SETRANGE32: {
        LRESULT previous = MAKELONG(m_nLower, m_nUpper);
        m_nLower = static_cast<int>(wParam);
        m_nUpper = static_cast<int>(lParam);
        InvalidateRect(m_hWnd, nullptr, FALSE);
        return previous;
    }
    case PBM_GETRANGE:
        // The structure is optional; the return value alone gives the limit wParam selects, the
        // lower one when it is nonzero.
        if (auto* range = reinterpret_cast<PBRANGE*>(lParam)) {
            range->iLow = m_nLower;
            range->iHigh = m_nUpper;
        }
        return wParam ? m_nLower : m_nUpper;
    case PBM_SETPOS: return SetPos(static_cast<int>(wParam));
    // The cast to int lets a negative step move the bar back.
    case PBM_DELTAPOS: return SetPos(m_nPos + static_cast<int>(wParam));
    case PBM_SETSTEP: {
        int previous = m_nStep;
        m_nStep = static_cast<int>(wParam);
        return previous;
    }
    case PBM_STEPIT: return SetPos(m_nPos + m_nStep);
    case PBM_GETPOS: return m_nPos;
    case kSetColours:
        m_clrStart = static_cast<COLORREF>(wParam);
        m_clrEnd = static_cast<COLORREF>(lParam);
        InvalidateRect(m_hWnd, nullptr, FALSE);
        return 0;
    case kShowPercent:
        m_bShowPercent = wParam != 0;
        InvalidateRect(m_hWnd, nullptr, FALSE);
        return 0;
    // Claims the background as erased. Paint covers the whole client area, and erasing first would
    // only flicker.
    case WM_ERASEBKGND: return 1;
    // The caller supplies the device context, so there is no BeginPaint and no off-screen bitmap.
    case WM_PRINTCLIENT: {
        RECT rc;
        GetClientRect(m_hWnd, &rc);
        Paint(reinterpret_cast<HDC>(wParam), rc);
        return 0;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // Also marks the window as valid; without it WM_PAINT would be sent again and again.
        HDC dc = BeginPaint(m_hWnd, &ps);
        RECT rc;
        GetClientRect(m_hWnd, &rc);
        // Painted off screen first, so the bar does not flicker.
        HDC memory = CreateCompatibleDC(dc);
        // Made compatible with dc, not memory: a new memory context holds a monochrome bitmap and
        // would yield another one.
        HBITMAP bitmap = CreateCompatibleBitmap(dc, rc.right, rc.bottom);
        HGDIOBJ old = SelectObject(memory, bitmap);
        Paint(memory, rc);
        BitBlt(dc, 0, 0, rc.right, rc.bottom, memory, 0, 0, SRCCOPY);
        // A bitmap cannot be deleted while it is selected, so the old one goes back first.
        SelectObject(memory, old);
        DeleteObject(bitmap);
        DeleteDC(memory);
        EndPaint(m_hWnd, &ps);
        return 0;
    }
    default: break;
    }
    return CallWindowProcW(m_pOldProc, m_hWnd, msg, wParam, lParam);
}

void CGradientProgress::Paint(HDC dc, const RECT& client) {
    // The bar draws its own one-pixel frame: the progress control drops the
    // border its template gives it, and the background is the dialog's own
    // colour, so without the frame nothing would show how long the bar is.
    FrameRect(dc, &client, GetSysColorBrush(COLOR_WINDOWFRAME));
    RECT rc = client;
    InflateRect(&rc, -1, -1);
    // A control too small for anything inside the frame ends here, before any brush is created.
    if (rc.right <= rc.left || rc.bottom <= rc.top) return;
    HBRUSH background = CreateSolidBrush(m_clrBkgnd);
    FillRect(dc, &rc, background);
    bool vertical = (GetWindowLongW(m_hWnd, GWL_STYLE) & PBS_VERTICAL) != 0;
    int length = vertical ? rc.bottom - rc.top : rc.right - rc.left;
    int filled = grad::FilledLength(m_nLower, m_nUpper, m_nPos, length);
    // At -1 the percentage is left out as well. At 0, a position above the lower limit but short
    // of one pixel, there are no bands but the text is still drawn.
    if (filled >= 0) {
        for (const grad::Band& band :
             grad::Bands(grad::FromColorRef(m_clrStart), grad::FromColorRef(m_clrEnd), length, filled)) {
            // A vertical bar fills from the bottom up.
            RECT part = vertical ? RECT{rc.left, rc.bottom - band.end, rc.right, rc.bottom - band.begin}
                                 : RECT{rc.left + band.begin, rc.top, rc.left + band.end, rc.bottom};
            // There can be up to 255 bands in one paint, so each brush is released at once to keep
            // few GDI objects in use.
            HBRUSH brush = CreateSolidBrush(grad::ToColorRef(band.colour));
            FillRect(dc, &part, brush);
            DeleteObject(brush);
        }
        if (m_bShowPercent) {
            std::wstring text = grad::PercentText(m_nLower, m_nUpper, m_nPos);
            // Null means the parent uses the system font; the context then keeps the font it has.
            HFONT font = reinterpret_cast<HFONT>(SendMessageW(GetParent(m_hWnd), WM_GETFONT, 0, 0));
            HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
            SetBkMode(dc, TRANSPARENT);
            // The text colour where the text lies on the bands; on the
            // background, which is as light as the text colour, the button
            // text colour, so that the percentage can be read at any position.
            RECT bands = vertical ? RECT{rc.left, rc.bottom - filled, rc.right, rc.bottom}
                                  : RECT{rc.left, rc.top, rc.left + filled, rc.bottom};
            // The same text is drawn twice in the same place, clipped to the filled part and then
            // to the rest, so a digit across the edge changes colour exactly there.
            for (bool onBands : {true, false}) {
                // Saving and restoring drops the first clip region; otherwise the second pass
                // would exclude all that is left of it and draw nothing.
                int saved = SaveDC(dc);
                if (onBands)
                    IntersectClipRect(dc, bands.left, bands.top, bands.right, bands.bottom);
                else
                    ExcludeClipRect(dc, bands.left, bands.top, bands.right, bands.bottom);
                SetTextColor(dc, onBands ? m_clrText : GetSysColor(COLOR_BTNTEXT));
                RECT box = rc;
                DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &box,
                          DT_CENTER | DT_VCENTER | DT_SINGLELINE);
                RestoreDC(dc, saved);
            }
            // The font belongs to the parent, so it is deselected but not deleted.
            if (oldFont) SelectObject(dc, oldFont);
        }
    }
    DeleteObject(background);
}
