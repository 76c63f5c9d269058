/*
 * Draws a button from pictures with a transparent colour and keeps track of whether the mouse is
 * over it. SetPictures turns each bitmap into an image and a mask; taking the control over makes
 * it owner-drawn, and the parent's WM_DRAWITEM then comes back through OnReflected to DrawItem.
 * WindowProc changes the hover state, and each change asks for a redraw, so drawing only reads the
 * state. The parent's background is copied once and reused until a colour change or detaching
 * discards it.
 */
#include "PictureButton.h"

#include <shellapi.h>
#include <windowsx.h>

#include <cstring>
#include <vector>

#include "ControlLayout.h"
#include "base/App.h"
#include "base/Resources.h"

// Detaches while this class's overrides can still be reached, and destroys the cursor only when no
// message can need it any more.
CPictureButton::~CPictureButton() {
    Detach();
    if (m_hCursor) DestroyCursor(m_hCursor);
}

// Reads the bitmap as 32-bit pixels, splits them into image and mask, and makes a bitmap of each.
// The picture is filled in only after everything has succeeded, so a failure leaves it untouched;
// the scoped objects free what was made until then.
int CPictureButton::LoadPicture(UINT id, COLORREF transparent, Picture& picture) {
    // As a section the picture keeps its own colours on any display, so the
    // transparent colour matches exactly.
    base::CScopedGdiObject loaded(
        LoadImageW(base::ResourceModule(), MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    BITMAP info = {};
    if (!loaded || !GetObjectW(loaded.Get(), sizeof(info), &info) || info.bmWidth <= 0 || info.bmHeight == 0) return 1;
    // A negative height marks a bitmap stored top row first; only its size counts here.
    int width = info.bmWidth, height = info.bmHeight < 0 ? -info.bmHeight : info.bmHeight;

    BITMAPINFO format = {};
    format.bmiHeader.biSize = sizeof(format.bmiHeader);
    format.bmiHeader.biWidth = width;
    format.bmiHeader.biHeight = -height;  // top row first
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    HDC screen = GetDC(nullptr);
    int rows = GetDIBits(screen, static_cast<HBITMAP>(loaded.Get()), 0, static_cast<UINT>(height), pixels.data(),
                         &format, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    // Fewer rows than asked for would leave part of the pixels at zero, so that counts as a
    // failure.
    if (rows != height) return 2;

    // A COLORREF holds red in its lowest byte, a 32-bit pixel holds blue there. RGB(255, 0, 128)
    // is 0x008000FF as a COLORREF and becomes the key 0x00FF0080.
    uint32_t key = (static_cast<uint32_t>(GetRValue(transparent)) << 16) |
                   (static_cast<uint32_t>(GetGValue(transparent)) << 8) | GetBValue(transparent);
    controls::PictureMask split = controls::MakePictureMask(pixels, width, height, key);
    if (split.maskBits.empty()) return 2;
    // CreateBitmap expects each row of a monochrome bitmap to fill whole 16-bit words: 2 bytes for
    // a width of 10, 4 bytes for 17. The mask bits have to be laid out that way.
    base::CScopedGdiObject mask(CreateBitmap(width, height, 1, 1, split.maskBits.data()));
    void* bits = nullptr;
    base::CScopedGdiObject image(CreateDIBSection(nullptr, &format, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!mask || !image || !bits) return 2;
    // The section uses the same format as the pixels read above, 32 bits and top row first, so
    // there is no row padding and one copy is enough.
    std::memcpy(bits, split.pixels.data(), split.pixels.size() * sizeof(uint32_t));
    picture.image = std::move(image);
    picture.mask = std::move(mask);
    picture.width = width;
    picture.height = height;
    return 0;
}

// Both pictures are loaded into locals first, so a failure with either one leaves the button with
// its old pair. An outId of 0 also clears an earlier "out" picture.
int CPictureButton::SetPictures(UINT inId, COLORREF inTransparent, UINT outId, COLORREF outTransparent) {
    Picture in, out;
    if (int rc = LoadPicture(inId, inTransparent, in)) return rc;
    if (outId != 0)
        if (int rc = LoadPicture(outId, outTransparent, out)) return rc;
    m_in = std::move(in);
    m_out = std::move(out);
    Redraw();
    return 0;
}

int CPictureButton::SetCursorRes(UINT cursorId, bool redraw) {
    HCURSOR cursor = base::LoadCursorRes(cursorId);
    if (!cursor) return 1;
    // The old cursor goes only after the new one has loaded; a failed call keeps it in use.
    if (m_hCursor) DestroyCursor(m_hCursor);
    m_hCursor = cursor;
    if (redraw) Redraw();
    return 0;
}

void CPictureButton::SetTooltip(UINT textId, bool activate) {
    std::wstring text = base::LoadText(textId);
    if (!text.empty()) SetToolTipText(text, activate);
}

void CPictureButton::SetFlat(bool flat) {
    m_bFlat = flat;
    Redraw();
}

void CPictureButton::SetDrawTransparent(bool transparent) {
    m_bDrawTransparent = transparent;
    Redraw();
}

void CPictureButton::OnSubclassed() {
    LONG_PTR style = GetWindowLongPtrW(m_hWnd, GWL_STYLE);
    // Read before the next line replaces the button type, which would lose the default state.
    m_bIsDefault = (style & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
    SetWindowLongPtrW(m_hWnd, GWL_STYLE, (style & ~static_cast<LONG_PTR>(BS_TYPEMASK)) | BS_OWNERDRAW);
    Redraw();
}

void CPictureButton::OnDetaching() {
    m_bHover = false;
    // The copy fits only the place and size of this control, so it must not be carried over to
    // another one.
    m_background.Reset();
}

// Handles what the button itself receives. Cases that end in break still reach the default
// handling; those that return replace it or call it with changed values.
LRESULT CPictureButton::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_MOUSEMOVE: OnMouseMove(wParam, lParam); break;
    case WM_MOUSELEAVE:
    case WM_KILLFOCUS:
    case WM_CANCELMODE: CancelHover(); break;
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE) CancelHover();
        break;
    case WM_ENABLE:
        if (!wParam) {
            // The default handling runs first, so the button has dealt with being disabled before
            // the focus moves on.
            LRESULT result = Default(msg, wParam, lParam);
            OnDisabled();
            return result;
        }
        break;
    // An owner-drawn button reports a double-click with a notification of its own instead of a
    // second BN_CLICKED, so without this a fast second click would be lost to the parent.
    case WM_LBUTTONDBLCLK: return Default(WM_LBUTTONDOWN, wParam, lParam);  // a second press, not a double-click
    case WM_SETCURSOR:
        if (m_hCursor) {
            SetCursor(m_hCursor);
            return TRUE;
        }
        break;
    case WM_SYSCOLORCHANGE:
        m_background.Reset();
        Redraw();
        break;
    case BM_SETSTYLE:
        // The dialog makes a button its default one by its style; the button
        // stays owner-drawn and remembers it.
        m_bIsDefault = (wParam & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
        // Only the type bits are replaced; the other style bits of the request go through. Without
        // this the button would lose BS_OWNERDRAW and its pictures.
        return Default(msg, (wParam & ~static_cast<WPARAM>(BS_TYPEMASK)) | BS_OWNERDRAW, lParam);
    case WM_GETDLGCODE:
        // The dialog manager uses this answer to tell default push buttons from others, and the
        // owner-drawn type no longer shows it.
        return Default(msg, wParam, lParam) | (m_bIsDefault ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
    case WM_ERASEBKGND: return TRUE;  // the drawing covers the whole button
    }
    return Default(msg, wParam, lParam);
}

// Returning true means that result is the answer to the parent's message; false leaves the message
// to the parent.
bool CPictureButton::OnReflected(UINT msg, WPARAM wParam, LPARAM lParam, INT_PTR& result) {
    switch (msg) {
    case WM_DRAWITEM:
        DrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        result = TRUE;
        return true;
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED && !m_strTargetAddress.empty()) {
            SHELLEXECUTEINFOW info = {};
            info.cbSize = sizeof(info);
            // Keeps the shell from showing an error box of its own.
            info.fMask = SEE_MASK_FLAG_NO_UI;
            info.hwnd = GetParent(m_hWnd);
            info.lpVerb = L"open";
            info.lpFile = m_strTargetAddress.c_str();
            info.nShow = SW_SHOWMAXIMIZED;
            base::UseOle();  // the shell may hand the address to a COM handler
            ShellExecuteExW(&info);  // a failure is not the user's concern here
        }
        return false;  // the parent handles the click as well
    case WM_SYSCOLORCHANGE:
        m_background.Reset();  // taken again at the next drawing
        Redraw();
        return false;
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE) CancelHover();
        return false;
    }
    return false;
}

void CPictureButton::OnMouseMove(WPARAM keys, LPARAM position) {
    // Only a flat button tracks the mouse; a raised one does not get the hover state.
    if (!m_bFlat) return;
    // A drag that began elsewhere does not light the button up when it passes over with the left
    // button held.
    if ((keys & MK_LBUTTON) && !m_bHover) return;
    // Where the mouse was when it moved (a button holding the capture hears
    // of moves outside itself too).
    POINT cursor = {GET_X_LPARAM(position), GET_Y_LPARAM(position)};
    ClientToScreen(m_hWnd, &cursor);
    // WindowFromPoint also notices another window lying over the button. GetActiveWindow is null
    // while no window of this thread is active, so the button stays unlit when the user works in
    // another program.
    if (WindowFromPoint(cursor) == m_hWnd && GetActiveWindow() != nullptr) {
        if (m_bHover) return;
        m_bHover = true;
        Redraw();
        // One request yields a single WM_MOUSELEAVE, so it is made anew each time a hover begins.
        // Without it the picture would stay lit after the mouse has left.
        TRACKMOUSEEVENT track = {sizeof(track), TME_LEAVE, m_hWnd, 0};
        TrackMouseEvent(&track);
    } else {
        CancelHover();
    }
}

void CPictureButton::CancelHover() {
    if (!m_bHover) return;
    m_bHover = false;
    Redraw();
}

void CPictureButton::OnDisabled() {
    CancelHover();
    // Disabling took the keyboard focus away from the button (or it is still
    // here): it goes on to the next control. A focus elsewhere stays there.
    HWND focus = GetFocus();
    if (focus && focus != m_hWnd) return;
    HWND parent = GetParent(m_hWnd);
    HWND next = GetNextDlgTabItem(parent, m_hWnd, FALSE);
    // GetNextDlgTabItem can come back to the button itself when there is no other candidate; the
    // parent then takes the focus.
    SetFocus(next && next != m_hWnd ? next : parent);
}

// Paints the parent's pixels behind the button. The first call copies them from the parent's
// window into m_background, later calls draw that copy; if it cannot be made, the plain button
// colour is used.
void CPictureButton::CopyParentBackground(HDC dc, const RECT& client) {
    int width = client.right - client.left, height = client.bottom - client.top;
    if (!m_background) {
        HWND parent = GetParent(m_hWnd);
        RECT place;
        GetWindowRect(m_hWnd, &place);
        // The copy is read from the parent's client area, so the button's screen position is
        // converted to it.
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&place), 2);
        HDC parentDC = GetDC(parent);
        HDC copyDC = CreateCompatibleDC(parentDC);
        HBITMAP copy = CreateCompatibleBitmap(parentDC, width, height);
        if (copyDC && copy) {
            HGDIOBJ old = SelectObject(copyDC, copy);
            BitBlt(copyDC, 0, 0, width, height, parentDC, place.left, place.top, SRCCOPY);
            // A bitmap can be selected into only one device context at a time, so it is released
            // here before the drawing below selects it into another.
            SelectObject(copyDC, old);
            m_background.Reset(copy);
        } else if (copy) {
            DeleteObject(copy);
        }
        if (copyDC) DeleteDC(copyDC);
        ReleaseDC(parent, parentDC);
    }
    if (!m_background) {
        FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
        return;
    }
    HDC copyDC = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(copyDC, m_background.Get());
    BitBlt(dc, client.left, client.top, width, height, copyDC, 0, 0, SRCCOPY);
    SelectObject(copyDC, old);
    DeleteDC(copyDC);
}

void CPictureButton::DrawPicture(HDC dc, const Picture& picture, int x, int y) {
    HDC pictureDC = CreateCompatibleDC(dc);
    if (!pictureDC) return;
    // A monochrome source turns its 0 bits into the text colour and its 1 bits
    // into the background colour: the mask keeps the background where the
    // picture is transparent and clears it elsewhere; the picture fills in.
    COLORREF oldText = SetTextColor(dc, RGB(0, 0, 0));
    COLORREF oldBack = SetBkColor(dc, RGB(255, 255, 255));
    HGDIOBJ old = SelectObject(pictureDC, picture.mask.Get());
    // The order matters: AND first, then OR. Where the picture is transparent, the mask gives
    // white and the image black, so the background survives both steps. Elsewhere the mask gives
    // black, which clears the pixel, and the OR puts the picture's colour there.
    BitBlt(dc, x, y, picture.width, picture.height, pictureDC, 0, 0, SRCAND);
    SelectObject(pictureDC, picture.image.Get());
    BitBlt(dc, x, y, picture.width, picture.height, pictureDC, 0, 0, SRCPAINT);
    SelectObject(pictureDC, old);
    // The caller goes on drawing with this context, so its colours are put back.
    SetTextColor(dc, oldText);
    SetBkColor(dc, oldBack);
    DeleteDC(pictureDC);
}

void CPictureButton::DrawCaption(HDC dc, RECT rc, bool pressed, bool disabled) {
    int length = GetWindowTextLengthW(m_hWnd);
    if (length <= 0) return;
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(m_hWnd, text.data(), length + 1)));
    HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessageW(m_hWnd, WM_GETFONT, 0, 0));
    HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
    int oldMode = SetBkMode(dc, TRANSPARENT);
    COLORREF oldColour = GetTextColor(dc);
    // Moves the caption one pixel right and down, so that it seems to sink with the button.
    if (pressed) OffsetRect(&rc, 1, 1);
    const UINT format = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
    // Disabled text looks engraved: a highlight copy one pixel right and down, then the
    // shadow-coloured text over it. In reverse order the highlight would cover the text.
    if (disabled) {
        RECT light = rc;
        OffsetRect(&light, 1, 1);
        SetTextColor(dc, GetSysColor(COLOR_3DHILIGHT));
        DrawTextW(dc, text.c_str(), -1, &light, format);
        SetTextColor(dc, GetSysColor(COLOR_3DSHADOW));
        DrawTextW(dc, text.c_str(), -1, &rc, format);
    } else {
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        DrawTextW(dc, text.c_str(), -1, &rc, format);
    }
    SetTextColor(dc, oldColour);
    SetBkMode(dc, oldMode);
    if (oldFont) SelectObject(dc, oldFont);
}

// Paints from back to front: background, frame, picture, caption, focus rectangle. Each layer
// relies on the ones before it, and the background has to cover the whole rectangle because
// WM_ERASEBKGND erases nothing.
void CPictureButton::DrawItem(const DRAWITEMSTRUCT& item) {
    HDC dc = item.hDC;
    RECT rc = item.rcItem;
    bool pressed = (item.itemState & ODS_SELECTED) != 0;
    bool focused = (item.itemState & ODS_FOCUS) != 0;
    bool disabled = (item.itemState & ODS_DISABLED) != 0;

    if (m_bDrawTransparent)
        CopyParentBackground(dc, rc);
    else
        FillRect(dc, &rc, GetSysColorBrush(COLOR_BTNFACE));

    if (!m_bFlat) {
        if (pressed)
            FrameRect(dc, &rc, GetSysColorBrush(COLOR_BTNSHADOW));
        else
            DrawEdge(dc, &rc, EDGE_RAISED, BF_RECT);  // highlight and light, shadow and dark shadow
    }

    const Picture& picture =
        controls::PictureForState(m_out.IsValid(), m_bHover, pressed) == controls::ButtonPicture::In ? m_in : m_out;
    // Before SetPictures has succeeded there is no picture, and the button shows only its caption.
    if (picture.IsValid()) {
        controls::Point origin =
            controls::PictureOrigin(rc.right - rc.left, rc.bottom - rc.top, picture.width, picture.height, pressed);
        // The origin is computed from the button's size alone, so the corner of the item's
        // rectangle is added.
        DrawPicture(dc, picture, rc.left + origin.x, rc.top + origin.y);
    }

    DrawCaption(dc, rc, pressed, disabled);

    // A flat button shows no focus rectangle. DrawFocusRect inverts pixels, so it depends on the
    // background having been repainted first; a second call on the same spot would erase it.
    if (focused && !m_bFlat) {
        RECT focus = rc;
        // Three pixels in on each side, clear of the raised edge: 80 by 24 becomes 74 by 18.
        InflateRect(&focus, -3, -3);
        DrawFocusRect(dc, &focus);
    }
}
