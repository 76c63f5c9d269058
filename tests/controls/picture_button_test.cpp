// The picture button: which picture each state shows, the transparent colour,
// the hover picture as the mouse goes from one button to the next, and its
// set-up results.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ControlsTestSupport.h"
#include "base/Resources.h"
#include "controls/ControlLayout.h"
#include "controls/PictureButton.h"
#include "lang/resource.h"

namespace {

const COLORREF kSideKey = RGB(148, 180, 253);  // transparent colour of the side button pictures

// A COLORREF keeps red in its lowest byte, a 32-bit bitmap pixel keeps blue there, so the channels
// swap ends: kSideKey is 0x00FDB494 as a COLORREF and 0x0094B4FD as a pixel. Colours must pass
// through here before they are compared with Pixels::At.
uint32_t ToPixel(COLORREF colour) {
    return (static_cast<uint32_t>(GetRValue(colour)) << 16) | (static_cast<uint32_t>(GetGValue(colour)) << 8) |
           GetBValue(colour);
}

// 32-bit pixels, top row first.
struct Pixels {
    int width = 0, height = 0;
    std::vector<uint32_t> values;
    // The top byte of a BI_RGB pixel carries no colour, so it is masked off before comparing. The
    // indices are not checked; the caller keeps x and y inside the picture.
    uint32_t At(int x, int y) const { return values[static_cast<size_t>(y) * width + x] & 0x00FFFFFF; }
};

// GetDIBits converts to 32 bits whatever depth the bitmap has, so rows need no padding and pixel
// (x, y) sits at y * width + x. The bitmap must not be selected into a device context during the
// call.
Pixels ReadBitmap(HBITMAP bitmap, int width, int height) {
    Pixels pixels{width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height)};
    BITMAPINFO format = {};
    // The negative height asks for the top row first, as Pixels expects.
    format.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    HDC screen = GetDC(nullptr);
    GetDIBits(screen, bitmap, 0, static_cast<UINT>(height), pixels.values.data(), &format, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    return pixels;
}

// Size 0, 0 without LR_DEFAULTSIZE loads the picture at its own size, and LR_CREATEDIBSECTION
// keeps its colours from being mapped to the display, so the key colour can be matched exactly. A
// failed load returns a picture of width 0, which the drawing test asserts against.
Pixels PicturePixels(UINT id) {
    HBITMAP bitmap = static_cast<HBITMAP>(
        LoadImageW(base::ResourceModule(), MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    if (!bitmap) return Pixels{};
    BITMAP info = {};
    GetObjectW(bitmap, sizeof(info), &info);
    // ReadBitmap negates the height itself, so it has to be handed a positive one.
    Pixels pixels = ReadBitmap(bitmap, info.bmWidth, info.bmHeight < 0 ? -info.bmHeight : info.bmHeight);
    DeleteObject(bitmap);
    return pixels;
}

// A memory surface the button draws on.
class Canvas {
public:
    Canvas(int width, int height) : m_width(width), m_height(height) {
        BITMAPINFO format = {};
        format.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        m_bitmap = CreateDIBSection(nullptr, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
        m_dc = CreateCompatibleDC(nullptr);
        // The bitmap that came with the context is kept, because both Read and the destructor must
        // put it back to release ours.
        m_old = SelectObject(m_dc, m_bitmap);
    }
    ~Canvas() {
        // A bitmap cannot be deleted while it is selected, so the old one goes back in before the
        // context and the bitmap are deleted.
        SelectObject(m_dc, m_old);
        DeleteDC(m_dc);
        DeleteObject(m_bitmap);
    }
    HDC Dc() const { return m_dc; }
    Pixels Read() const {
        // GDI may still hold drawing calls in a batch; the flush completes them before the pixels
        // are read.
        GdiFlush();
        // GetDIBits needs the bitmap out of the context. It is selected again below, so drawing
        // can go on after a read.
        SelectObject(m_dc, m_old);
        Pixels pixels = ReadBitmap(m_bitmap, m_width, m_height);
        SelectObject(m_dc, m_bitmap);
        return pixels;
    }

private:
    int m_width, m_height;
    HBITMAP m_bitmap = nullptr;
    HDC m_dc = nullptr;
    HGDIOBJ m_old = nullptr;
};

// Pixels of the drawing that differ from the picture at (x, y), its
// transparent pixels showing the background colour.
int Mismatches(const Pixels& drawn, const Pixels& picture, int x, int y, uint32_t key, uint32_t background) {
    // The loop covers the picture's area alone, so drawn must reach at least x + picture.width by
    // y + picture.height. An empty picture gives 0 mismatches, which is why the caller first
    // asserts a width above 0.
    int count = 0;
    for (int py = 0; py < picture.height; ++py)
        for (int px = 0; px < picture.width; ++px) {
            // Both key and background must be in pixel order (ToPixel), since At returns
            // 0x00RRGGBB.
            uint32_t expected = picture.At(px, py) == key ? background : picture.At(px, py);
            if (drawn.At(x + px, y + py) != expected) ++count;
        }
    return count;
}

// A mouse move as the system sends it: the point in the window's client area.
void MoveOver(HWND hwnd, int x, int y) { SendMessageW(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(x, y)); }

}  // namespace

TEST(PictureButton, PictureForEachState) {
    using controls::ButtonPicture;
    // The out picture is expected in a single row: it exists and the button is neither hovered nor
    // pressed. Without an out picture the in picture stands for the normal state too.
    struct Case {
        bool hasOut, hover, pressed;
        ButtonPicture shown;
    } cases[] = {
        {true, false, false, ButtonPicture::Out}, {true, true, false, ButtonPicture::In},
        {true, false, true, ButtonPicture::In},   {true, true, true, ButtonPicture::In},
        {false, false, false, ButtonPicture::In}, {false, true, false, ButtonPicture::In},
        {false, false, true, ButtonPicture::In},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.shown, controls::PictureForState(c.hasOut, c.hover, c.pressed))
            << "out " << c.hasOut << " hover " << c.hover << " pressed " << c.pressed;
}

TEST(PictureButton, MaskMarksTheTransparentColourAndBlanksItInThePicture) {
    // The same colour as kSideKey, already in pixel order.
    const uint32_t key = 0x94B4FD;
    // Two rows of ten: the mask rows are padded to two bytes.
    std::vector<uint32_t> pixels = {key, 1, 2, key, 4, 5, 6, 7, 8,   key,  //
                                    9,   9, 9, 9,   9, 9, 9, 9, key, key};
    controls::PictureMask split = controls::MakePictureMask(pixels, 10, 2, key);
    // A set bit marks a transparent pixel, the leftmost pixel in the highest bit. Row one has the
    // key in columns 0, 3 and 9: 1001 0000 is 0x90, and column 9 is the second bit of the next
    // byte, 0x40. Row two has it in columns 8 and 9, giving 0x00 and 0xC0.
    EXPECT_EQ((std::vector<uint8_t>{0x90, 0x40, 0x00, 0xC0}), split.maskBits);
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 0, 4, 5, 6, 7, 8, 0, 9, 9, 9, 9, 9, 9, 9, 9, 0, 0}), split.pixels);
}

TEST(PictureButton, DrawsThePictureOfItsStateCentredWithoutItsTransparentColour) {
    Pixels in = PicturePixels(IDB_SIDE_DIAGNOSIS_HOT), out = PicturePixels(IDB_SIDE_DIAGNOSIS);
    ASSERT_GT(in.width, 0);
    ASSERT_EQ(in.width, out.width);
    ASSERT_NE(in.values, out.values) << "the two pictures must differ for this test to tell them apart";
    const uint32_t key = ToPixel(kSideKey), face = ToPixel(GetSysColor(COLOR_BTNFACE));
    // Half of the spare 8 and 10 pixels gives the offsets 4 and 5. As they differ, a mix-up of the
    // two axes would show.
    const int width = in.width + 8, height = in.height + 10;  // the picture sits at (4, 5), pressed at (5, 6)

    ReflectingParent parent;
    ASSERT_TRUE(parent.Open(false));
    HWND hwnd = parent.AddChild(L"BUTTON", L"", BS_PUSHBUTTON, 100, 0, 0, width, height);
    CPictureButton button;
    ASSERT_TRUE(button.Subclass(hwnd));
    // The child was created as a push button; subclassing must have changed its type, or the
    // system would not send WM_DRAWITEM for it.
    EXPECT_EQ(BS_OWNERDRAW, GetWindowLongPtrW(hwnd, GWL_STYLE) & BS_TYPEMASK);
    button.SetDrawTransparent(false);  // the background is the button face: known pixels

    struct Case {
        const char* what;
        bool withOut;
        UINT state;
        // Refers to in or out above, which outlive the table, so no pixels are copied.
        const Pixels& shown;
        int x, y;
    } cases[] = {
        {"only in: normal", false, 0, in, 4, 5},          {"only in: pressed", false, ODS_SELECTED, in, 5, 6},
        {"only in: focused", false, ODS_FOCUS, in, 4, 5}, {"only in: disabled", false, ODS_DISABLED, in, 4, 5},
        {"in and out: normal", true, 0, out, 4, 5},       {"in and out: pressed", true, ODS_SELECTED, in, 5, 6},
    };
    for (const Case& c : cases) {
        // The same button runs through the whole table, so a call must also replace the pictures
        // set by the case before. An out id of 0 means there is no out picture.
        ASSERT_EQ(0,
                  button.SetPictures(IDB_SIDE_DIAGNOSIS_HOT, kSideKey, c.withOut ? IDB_SIDE_DIAGNOSIS : 0, kSideKey));
        // A new surface for each case, so that pixels left from the previous one cannot satisfy
        // the checks.
        Canvas canvas(width, height);
        DRAWITEMSTRUCT item = {ODT_BUTTON, 100, 0, ODA_DRAWENTIRE, c.state, hwnd, canvas.Dc(), {0, 0, width, height},
                               0};
        // The way the system asks: WM_DRAWITEM to the parent, which hands it back.
        EXPECT_EQ(TRUE, SendMessageW(parent.Handle(), WM_DRAWITEM, 100, reinterpret_cast<LPARAM>(&item))) << c.what;
        Pixels drawn = canvas.Read();
        EXPECT_EQ(0, Mismatches(drawn, c.shown, c.x, c.y, key, face)) << c.what;
        // Mismatches looks at nothing outside the picture. The corner lies in the margin, so this
        // shows that the background was filled there as well.
        EXPECT_EQ(face, drawn.At(0, 0)) << c.what;
    }
}

TEST(PictureButton, SetUpResults) {
    ReflectingParent parent;
    ASSERT_TRUE(parent.Open(false));
    CPictureButton button;
    ASSERT_TRUE(button.Subclass(parent.AddChild(L"BUTTON", L"", BS_PUSHBUTTON, 100, 0, 0, 50, 20)));
    EXPECT_EQ(0, button.SetPictures(IDB_SIDE_DIAGNOSIS_HOT, kSideKey));
    EXPECT_EQ(0, button.SetPictures(IDB_SIDE_DIAGNOSIS_HOT, kSideKey, IDB_SIDE_DIAGNOSIS, kSideKey));
    // Id 4242 is expected to match no resource: set-up returns 1 for a picture that cannot be
    // loaded, and the next line expects the same when the in picture loads but the out picture
    // does not.
    EXPECT_EQ(1, button.SetPictures(4242, kSideKey));
    EXPECT_EQ(1, button.SetPictures(IDB_SIDE_DIAGNOSIS_HOT, kSideKey, 4242, kSideKey));
    EXPECT_EQ(0, button.SetCursorRes(IDCUR_HAND));
    EXPECT_EQ(1, button.SetCursorRes(4242));
}

TEST(PictureButton, HoverFollowsTheMouseFromOneButtonToTheNext) {
    ReflectingParent parent;
    ASSERT_TRUE(parent.Open(true));
    HWND firstWindow = parent.AddChild(L"BUTTON", L"", BS_PUSHBUTTON | WS_TABSTOP, 101, 10, 10, 120, 40);
    HWND secondWindow = parent.AddChild(L"BUTTON", L"", BS_PUSHBUTTON | WS_TABSTOP, 102, 150, 10, 120, 40);
    CPictureButton first, second;
    ASSERT_TRUE(first.Subclass(firstWindow));
    ASSERT_TRUE(second.Subclass(secondWindow));

    MoveOver(firstWindow, 60, 20);
    EXPECT_TRUE(first.IsHovering());
    // Over the next button: it gets the move, the first one the leave that it asked for.
    MoveOver(secondWindow, 60, 20);
    // Sent by hand because the moves above are messages too: the real mouse pointer has not moved,
    // so the test cannot rely on the system to send the leave.
    SendMessageW(firstWindow, WM_MOUSELEAVE, 0, 0);
    EXPECT_FALSE(first.IsHovering());
    EXPECT_TRUE(second.IsHovering());
    // A move of the first button to a point over the second (it holds the
    // capture while pressed) clears it as well.
    MoveOver(firstWindow, 60, 20);
    ASSERT_TRUE(first.IsHovering());
    // The point is in the first button's own coordinates: 200 is past its width of 120, and 10 +
    // 200 = 210 in the parent falls within the second button, which spans 150 to 269.
    SendMessageW(firstWindow, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(200, 20));
    EXPECT_FALSE(first.IsHovering());
    // Pressed elsewhere and moved in: no hover while the button is held.
    SendMessageW(firstWindow, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(60, 20));
    // The hover was already cleared by the move outside, so this checks that a move inside does
    // not start it again while MK_LBUTTON is set.
    EXPECT_FALSE(first.IsHovering());
}

TEST(PictureButton, FocusLossCancelModeAndDisablingClearTheHover) {
    ReflectingParent parent;
    ASSERT_TRUE(parent.Open(true));
    HWND firstWindow = parent.AddChild(L"BUTTON", L"", BS_PUSHBUTTON | WS_TABSTOP, 101, 10, 10, 120, 40);
    HWND secondWindow = parent.AddChild(L"BUTTON", L"", BS_PUSHBUTTON | WS_TABSTOP, 102, 150, 10, 120, 40);
    CPictureButton first;
    ASSERT_TRUE(first.Subclass(firstWindow));

    struct Case {
        const char* what;
        // Receives the button's window; the deactivation case looks up the parent from it. The
        // lambdas capture nothing, which lets them convert to plain function pointers.
        void (*act)(HWND);
    } cases[] = {
        {"focus loss", [](HWND hwnd) { SendMessageW(hwnd, WM_KILLFOCUS, 0, 0); }},
        {"cancel mode", [](HWND hwnd) { SendMessageW(hwnd, WM_CANCELMODE, 0, 0); }},
        {"parent deactivated", [](HWND hwnd) { SendMessageW(GetParent(hwnd), WM_ACTIVATE, WA_INACTIVE, 0); }},
        {"disabled", [](HWND hwnd) { EnableWindow(hwnd, FALSE); }},
    };
    for (const Case& c : cases) {
        // Each case has to begin enabled, focused and hovering, otherwise the hover could be off
        // for a reason other than the action tested.
        EnableWindow(firstWindow, TRUE);
        SetFocus(firstWindow);
        MoveOver(firstWindow, 60, 20);
        ASSERT_TRUE(first.IsHovering()) << c.what;
        c.act(firstWindow);
        EXPECT_FALSE(first.IsHovering()) << c.what;
    }
    // Relies on the disabling case being the last in the table: another case after it would enable
    // the first button and take the focus back.
    EXPECT_EQ(secondWindow, GetFocus()) << "disabling hands the focus on to the next control";
}

TEST(PictureButton, DoubleClickIsASecondPress) {
    ReflectingParent parent;
    ASSERT_TRUE(parent.Open(false));
    HWND hwnd = parent.AddChild(L"BUTTON", L"", BS_PUSHBUTTON, 100, 0, 0, 50, 20);
    CPictureButton button;
    ASSERT_TRUE(button.Subclass(hwnd));
    // The system sends the second press of a quick pair as WM_LBUTTONDBLCLK in place of
    // WM_LBUTTONDOWN, and a plain owner-drawn button answers that with BN_DOUBLECLICKED.
    for (UINT press : {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK}) {
        SendMessageW(hwnd, press, MK_LBUTTON, MAKELPARAM(5, 5));
        SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    }
    // The whole list is compared, so an extra notification between the two clicks fails the test
    // as well.
    EXPECT_EQ((std::vector<std::pair<int, int>>{{100, BN_CLICKED}, {100, BN_CLICKED}}), parent.commands);
}
