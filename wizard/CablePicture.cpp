/*
 * Paints a still picture with plain GDI calls, in proportion to the control's client area.
 * RegisterCablePictureClass ties the class name to PictureProc, which on WM_PAINT clears the area,
 * draws the cable, lays one of two plugs over it by the control's dialog id and frames the result.
 * Nothing is kept between paints, so a control of another size gets its proportions worked out
 * anew.
 */
#include "CablePicture.h"

#include "base/Scoped.h"
#include "lang/resource.h"

const wchar_t kCablePictureClass[] = L"{D27CDB6E-AE6D-11CF-96B8-444553540000}";

namespace {

void Fill(HDC dc, const RECT& rc, COLORREF colour) {
    base::CScopedGdiObject brush(CreateSolidBrush(colour));
    FillRect(dc, &rc, static_cast<HBRUSH>(brush.Get()));
}

void Polygon(HDC dc, const POINT* points, int count, COLORREF fill, COLORREF line) {
    base::CScopedGdiObject brush(CreateSolidBrush(fill));
    base::CScopedGdiObject pen(CreatePen(PS_SOLID, 2, line));
    HGDIOBJ oldBrush = SelectObject(dc, brush.Get());
    HGDIOBJ oldPen = SelectObject(dc, pen.Get());
    ::Polygon(dc, points, count);
    // The old brush and pen go back before the scoped holders end, because GDI does not delete an
    // object still selected into a device context.
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
}

// A cable coming from the bottom into a plug in the middle.
void DrawCable(HDC dc, const RECT& rc) {
    int cx = (rc.left + rc.right) / 2;
    RECT cable = {cx - 4, (rc.top + rc.bottom) / 2, cx + 4, rc.bottom - 4};
    Fill(dc, cable, RGB(90, 90, 90));
}

// A 25-pin D plug: a trapezoid shell with two rows of pins.
void DrawParallelPlug(HDC dc, const RECT& rc) {
    int w = rc.right - rc.left, h = rc.bottom - rc.top;
    int cx = rc.left + w / 2, top = rc.top + h / 5;
    int half = w * 2 / 5, depth = h * 3 / 10;
    POINT shell[] = {
        {cx - half, top}, {cx + half, top}, {cx + half - w / 14, top + depth}, {cx - half + w / 14, top + depth}};
    Polygon(dc, shell, 4, RGB(200, 200, 210), RGB(70, 70, 90));
    int pinsTop = 13, pinsBottom = 12;
    for (int row = 0; row < 2; ++row) {
        int pins = row == 0 ? pinsTop : pinsBottom;
        int y = top + depth / 3 + row * depth / 3;
        // With w = 140, half is 56: the upper row spans 112 - 20 = 92 pixels, the lower 10 fewer,
        // following the narrowing shell.
        int span = half * 2 - w / 7 - row * w / 14;
        for (int i = 0; i < pins; ++i) {
            // Multiplying before dividing by pins - 1 puts the first and last pin exactly on the
            // row's ends and keeps rounding from adding up.
            int x = cx - span / 2 + span * i / (pins - 1);
            RECT pin = {x - 1, y - 1, x + 2, y + 2};
            Fill(dc, pin, RGB(180, 140, 40));
        }
    }
    RECT body = {cx - w / 5, top + depth, cx + w / 5, top + depth + h / 6};
    Fill(dc, body, RGB(60, 60, 70));
}

// A flat USB plug: the metal shell with its two openings, a grip below.
void DrawUsbPlug(HDC dc, const RECT& rc) {
    int w = rc.right - rc.left, h = rc.bottom - rc.top;
    int cx = rc.left + w / 2, top = rc.top + h / 6;
    RECT shell = {cx - w / 6, top, cx + w / 6, top + h / 4};
    Fill(dc, shell, RGB(190, 190, 200));
    for (int side : {-1, 1}) {
        RECT hole = {cx + side * w / 14 - 3, top + h / 12, cx + side * w / 14 + 3, top + h / 12 + 5};
        Fill(dc, hole, RGB(70, 70, 90));
    }
    RECT grip = {cx - w / 5, shell.bottom, cx + w / 5, shell.bottom + h / 5};
    Fill(dc, grip, RGB(60, 60, 70));
}

LRESULT CALLBACK PictureProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT rc;
        GetClientRect(hwnd, &rc);
        Fill(dc, rc, RGB(255, 255, 255));
        // The cable goes first: in a control 100 high it starts at 50, and the plug drawn next
        // reaches down to 66 (parallel) or 61 (USB) and covers its end.
        DrawCable(dc, rc);
        if (GetDlgCtrlID(hwnd) == IDC_FLASH_PARALLEL)
            DrawParallelPlug(dc, rc);
        else
            DrawUsbPlug(dc, rc);
        FrameRect(dc, &rc, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
        EndPaint(hwnd, &ps);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace

bool RegisterCablePictureClass() {
    WNDCLASSW existing;
    // A name already registered counts as success, since RegisterClassW would refuse it a second
    // time.
    if (GetClassInfoW(GetModuleHandleW(nullptr), kCablePictureClass, &existing)) return true;
    WNDCLASSW wc = {};
    wc.style = CS_GLOBALCLASS;  // the dialog is made from the language module
    wc.lpfnWndProc = PictureProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kCablePictureClass;
    return RegisterClassW(&wc) != 0;
}
