/*
 * Gives a dialog a painted bitmap as its background, cuts the window to the bitmap's shape and can
 * play an opening animation. SetBackground turns the pixels that differ from the key colour into a
 * region, which ApplyShape puts on the window. It may run before the window exists, because
 * OnInitDialog applies the stored shape again. Create makes the window first and animates
 * afterwards, since the animation ends on the window's real rectangle. The bitmap, region and
 * icons belong to the object and are released in FreeResources.
 */
#include "SkinDialog.h"

#include <cstdlib>
#include <ctime>
#include <memory>

#include "base/Resources.h"
#include "lang/resource.h"

namespace {

shell::SkinRect FromRect(const RECT& rc) { return {rc.left, rc.top, rc.right, rc.bottom}; }
RECT ToRect(const shell::SkinRect& rc) { return {rc.left, rc.top, rc.right, rc.bottom}; }

// A COLORREF keeps red in its lowest byte, while the pixels read in MakeRegion keep it in the
// third. RGB(255, 0, 128) is 0x008000FF and becomes 0x00FF0080.
uint32_t ToPixel(COLORREF colour) {
    return (static_cast<uint32_t>(GetRValue(colour)) << 16) | (static_cast<uint32_t>(GetGValue(colour)) << 8) |
           GetBValue(colour);
}

}  // namespace

CSkinDialog::CSkinDialog(int startX, int startY, UINT templateId, HWND parent)
    : CDialog(templateId),
      m_hHollowBrush(static_cast<HBRUSH>(GetStockObject(HOLLOW_BRUSH))),
      m_hParentWnd(parent),
      m_nStartX(startX),
      m_nStartY(startY) {}

CSkinDialog::~CSkinDialog() {
    // FreeResources may already have run through OnFinalDestroy; it nulls each handle, so the
    // second run does nothing.
    Destroy();
    FreeResources();
}

HWND CSkinDialog::Create() {
    // Seeds the rand calls that pick the random point in RunOpeningAnimation.
    srand(static_cast<unsigned>(time(nullptr)));
    if (!CreateModeless(m_hParentWnd)) return nullptr;
    if (m_bAnimate && m_nDelayMs != 0 && m_nSteps != 0) RunOpeningAnimation();
    return m_hWnd;
}

void CSkinDialog::RunOpeningAnimation() {
    RECT window;
    // The dialog is centred over a real parent: with a parent from 100 to 900 and a width of 300,
    // left is 100 + (800 - 300) / 2 = 350. Without one, or with the desktop as parent, it is
    // centred on the screen.
    if (m_hParentWnd && m_hParentWnd != GetDesktopWindow()) {
        RECT parent;
        GetWindowRect(m_hParentWnd, &parent);
        GetWindowRect(m_hWnd, &window);
        int width = window.right - window.left, height = window.bottom - window.top;
        SetWindowPos(m_hWnd, nullptr, parent.left + ((parent.right - parent.left) - width) / 2,
                     parent.top + ((parent.bottom - parent.top) - height) / 2, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    } else {
        CenterOnScreen();
    }
    // Read again because the window has just moved; both effects must end on its final place.
    GetWindowRect(m_hWnd, &window);
    shell::SkinRect rc = FromRect(window);
    int width = window.right - window.left, height = window.bottom - window.top;
    // The test for a positive size keeps rand() % 0 from happening with an empty window.
    int randomX = window.left + (width > 0 ? rand() % width : 0);
    int randomY = window.top + (height > 0 ? rand() % height : 0);
    RECT start = ToRect(shell::AnimationStart(m_nStartMode, rc, m_nStartX, m_nStartY, randomX, randomY));
    if (m_nEffect == 1)
        DrawAnimatedRects(m_hWnd, IDANI_CAPTION, &start, &window);
    else
        DrawOutlineAnimation(start, window);
}

void CSkinDialog::DrawOutlineAnimation(const RECT& start, const RECT& end) {
    GdiFlush();
    Sleep(50);
    HDC dc = GetDC(nullptr);
    if (!dc) return;
    HPEN pen = CreatePen(PS_SOLID, 2, RGB(0, 0, 0));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    // R2_NOT inverts the screen pixels and ignores the pen's colour, so every outline must be
    // drawn exactly twice.
    int oldMode = SetROP2(dc, R2_NOT);
    for (int i = 0; i < m_nSteps; ++i) {
        shell::SkinRect r = shell::AnimationFrame(FromRect(start), FromRect(end), i, m_nSteps);
        // Polyline does not close a figure, so the first corner is repeated as the fifth point.
        POINT outline[5] = {
            {r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}, {r.left, r.top}};
        Polyline(dc, outline, 5);
        GdiFlush();
        Sleep(static_cast<DWORD>(m_nDelayMs));
        Polyline(dc, outline, 5);  // inverting again gives the screen back
        GdiFlush();
    }
    SetROP2(dc, oldMode);
    // The pen has to leave the device context before it can be deleted.
    SelectObject(dc, oldPen);
    DeleteObject(pen);
    ReleaseDC(nullptr, dc);
}

// Builds the region in portions of at most batch rectangles and joins them: 4500 runs with a batch
// of 2000 go in as 2000, 2000 and 500. No runs give an empty region, a failure gives null. The
// caller owns the result.
HRGN CSkinDialog::RegionFromRuns(const std::vector<shell::PixelRun>& runs, size_t batch) {
    HRGN result = CreateRectRgn(0, 0, 0, 0);
    if (!result) return nullptr;
    // A step of 0 would keep the loop below from ever advancing.
    if (batch == 0) batch = shell::kRegionBatch;
    for (size_t first = 0; first < runs.size(); first += batch) {
        size_t count = std::min(batch, runs.size() - first);
        size_t bytes = sizeof(RGNDATAHEADER) + count * sizeof(RECT);
        std::unique_ptr<unsigned char[]> buffer(new unsigned char[bytes]);
        auto* data = reinterpret_cast<RGNDATA*>(buffer.get());
        data->rdh.dwSize = sizeof(RGNDATAHEADER);
        data->rdh.iType = RDH_RECTANGLES;
        data->rdh.nCount = static_cast<DWORD>(count);
        data->rdh.nRgnSize = static_cast<DWORD>(count * sizeof(RECT));
        // Starts inside out, so that the first rectangle replaces all four sides.
        RECT bounds = {INT_MAX, INT_MAX, INT_MIN, INT_MIN};
        auto* rects = reinterpret_cast<RECT*>(data->Buffer);
        for (size_t i = 0; i < count; ++i) {
            const shell::PixelRun& run = runs[first + i];
            // Region rectangles leave out their right and bottom edges: row + 1 covers one row,
            // and run.right counts as one past the last pixel.
            rects[i] = {run.left, run.row, run.right, run.row + 1};
            bounds.left = std::min(bounds.left, rects[i].left);
            bounds.top = std::min(bounds.top, rects[i].top);
            bounds.right = std::max(bounds.right, rects[i].right);
            bounds.bottom = std::max(bounds.bottom, rects[i].bottom);
        }
        data->rdh.rcBound = bounds;
        HRGN part = ExtCreateRegion(nullptr, static_cast<DWORD>(bytes), data);
        if (!part) {
            // A region with a portion missing would cut holes in the window, so none is returned.
            DeleteObject(result);
            return nullptr;
        }
        CombineRgn(result, result, part, RGN_OR);
        DeleteObject(part);
    }
    return result;
}

// A nonzero include gives the region of the key colour, 0 its complement within the bitmap. The
// bitmap stays the caller's, and the returned region becomes the caller's.
HRGN CSkinDialog::MakeRegion(HBITMAP bitmap, COLORREF key, int include, size_t batch) {
    if (!bitmap) return nullptr;
    BITMAP info = {};
    if (!GetObjectW(bitmap, sizeof(info), &info) || info.bmWidth <= 0 || info.bmHeight == 0) return nullptr;
    int width = info.bmWidth, height = info.bmHeight < 0 ? -info.bmHeight : info.bmHeight;

    // A 32-bit copy with bottom-up rows; each pixel reads as 0x00RRGGBB.
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    std::vector<uint32_t> bottomUp(static_cast<size_t>(width) * static_cast<size_t>(height));
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) return nullptr;
    int lines = GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), bottomUp.data(), &bi, DIB_RGB_COLORS);
    DeleteDC(dc);
    if (lines != height) return nullptr;
    // Turns the rows top-down, as window regions count them: with height 3, row 0 comes from row
    // 2. The mask clears the unused high byte, which would otherwise spoil the comparison with the
    // key.
    std::vector<uint32_t> pixels(bottomUp.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[static_cast<size_t>(y) * width + x] =
                bottomUp[static_cast<size_t>(height - 1 - y) * width + x] & 0xFFFFFF;

    HRGN region = RegionFromRuns(shell::KeyColourRuns(pixels, width, height, ToPixel(key)), batch);
    if (region && include == 0) {
        // Everything but the key colour.
        HRGN full = CreateRectRgn(0, 0, width, height);
        // The key region lies wholly inside the full rectangle, so XOR leaves exactly the other
        // pixels.
        CombineRgn(region, region, full, RGN_XOR);
        DeleteObject(full);
    }
    return region;
}

// Takes ownership of the bitmap. It must not be the one already held, because that one is deleted
// first.
void CSkinDialog::SetBackground(HBITMAP bitmap, COLORREF key) {
    if (m_hBackground) DeleteObject(m_hBackground);
    if (m_hShapeRegion) DeleteObject(m_hShapeRegion);
    m_hBackground = bitmap;
    m_hShapeRegion = MakeRegion(bitmap, key, 0);
    ApplyShape();
    if (m_hWnd) RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void CSkinDialog::ApplyShape() {
    if (!m_hWnd || !m_hShapeRegion) return;
    // The window owns the region it is given: it gets a copy.
    HRGN copy = CreateRectRgn(0, 0, 0, 0);
    if (!copy) return;
    // CombineRgn needs an existing destination region, hence the empty one made above.
    CombineRgn(copy, m_hShapeRegion, nullptr, RGN_COPY);
    // Once the call succeeds the system owns the copy; only after a failure is it still ours to
    // delete.
    if (!SetWindowRgn(m_hWnd, copy, TRUE)) DeleteObject(copy);
}

BOOL CSkinDialog::OnInitDialog() {
    if (!m_hIcon) m_hIcon = base::LoadIconRes(IDR_MAINFRAME, GetSystemMetrics(SM_CXICON));
    if (!m_hSmallIcon) m_hSmallIcon = base::LoadIconRes(IDR_MAINFRAME, GetSystemMetrics(SM_CXSMICON));
    SendMessageW(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    SendMessageW(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hSmallIcon ? m_hSmallIcon : m_hIcon));
    ApplyShape();
    return TRUE;
}

// Returning false leaves the erasing to the base class. The bitmap is drawn unscaled from the top
// left corner.
bool CSkinDialog::OnEraseBackground(HDC dc) {
    if (!m_hBackground) return false;
    BITMAP info = {};
    GetObjectW(m_hBackground, sizeof(info), &info);
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, m_hBackground);
    BitBlt(dc, 0, 0, info.bmWidth, info.bmHeight, memory, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    DeleteDC(memory);
    return true;
}

bool CSkinDialog::OnPaintMinimised() {
    // Tested before BeginPaint, which would validate the window and leave the normal painting
    // nothing to draw.
    if (!IsIconic(m_hWnd)) return false;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m_hWnd, &ps);
    SendMessageW(m_hWnd, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    RECT client;
    GetClientRect(m_hWnd, &client);
    int x = (client.right - GetSystemMetrics(SM_CXICON) + 1) / 2;
    int y = (client.bottom - GetSystemMetrics(SM_CYICON) + 1) / 2;
    if (m_hIcon) DrawIcon(dc, x, y, m_hIcon);
    EndPaint(m_hWnd, &ps);
    return true;
}

// A dialog procedure hands most results back through DWLP_MSGRESULT and returns TRUE; the icon
// query and the control colour messages are exceptions whose value is returned directly.
INT_PTR CSkinDialog::DialogProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_ERASEBKGND:
        if (!OnEraseBackground(reinterpret_cast<HDC>(wParam))) break;
        SetWindowLongPtrW(m_hWnd, DWLP_MSGRESULT, TRUE);
        return TRUE;
    case WM_PAINT:
        if (OnPaintMinimised()) return TRUE;
        break;
    case WM_QUERYDRAGICON: return reinterpret_cast<INT_PTR>(m_hIcon);
    case WM_NCHITTEST:
        // A press anywhere drags the dialog.
        SetWindowLongPtrW(m_hWnd, DWLP_MSGRESULT, HTCAPTION);
        return TRUE;
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC: {
        wchar_t className[32] = L"";
        GetClassNameW(reinterpret_cast<HWND>(lParam), className, 32);
        // Trackbars also send WM_CTLCOLORSTATIC; they get the base class's handling instead of the
        // hollow brush, which lets the skin show through the other controls.
        if (lstrcmpiW(className, L"msctls_trackbar32") == 0) break;
        SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
        return reinterpret_cast<INT_PTR>(m_hHollowBrush);
    }
    default: break;
    }
    return CDialog::DialogProc(msg, wParam, lParam);
}

void CSkinDialog::OnFinalDestroy() { FreeResources(); }

// The hollow brush is a stock object and is not released here.
void CSkinDialog::FreeResources() {
    if (m_hBackground) DeleteObject(m_hBackground);
    if (m_hShapeRegion) DeleteObject(m_hShapeRegion);
    if (m_hIcon) DestroyIcon(m_hIcon);
    if (m_hSmallIcon) DestroyIcon(m_hSmallIcon);
    m_hBackground = nullptr;
    m_hShapeRegion = nullptr;
    m_hIcon = nullptr;
    m_hSmallIcon = nullptr;
}
