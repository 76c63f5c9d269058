// The installer's progress bar: band count and colours, the filled length,
// the percentage text, and the painting itself into a memory bitmap.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>

#include "setup/installer/GradientBands.h"
#include "setup/installer/GradientProgress.h"
#include "setup/installer/InstallResource.h"
#include "tests/common/TestProcess.h"

using grad::Colour;

namespace {
const Colour kInstallerColour = grad::FromColorRef(0x6B2408);  // red 8, green 36, blue 107
const Colour kBlack{0, 0, 0};
const Colour kRed{255, 0, 0};
const Colour kBlue{0, 0, 255};

// What the bar paints into a memory bitmap of its client area's size.
class CPaintedBar {
public:
    explicit CPaintedBar(HWND control) {
        GetClientRect(control, &m_rc);
        HDC screen = GetDC(nullptr);
        m_dc = CreateCompatibleDC(screen);
        m_bitmap = CreateCompatibleBitmap(screen, m_rc.right, m_rc.bottom);
        ReleaseDC(nullptr, screen);
        m_old = SelectObject(m_dc, m_bitmap);
        SendMessageW(control, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(m_dc), PRF_CLIENT);
    }
    ~CPaintedBar() {
        SelectObject(m_dc, m_old);
        DeleteObject(m_bitmap);
        DeleteDC(m_dc);
    }
    CPaintedBar(const CPaintedBar&) = delete;
    CPaintedBar& operator=(const CPaintedBar&) = delete;
    COLORREF At(int x, int y) const { return GetPixel(m_dc, x, y); }
    int Width() const { return m_rc.right; }
    int Height() const { return m_rc.bottom; }

private:
    RECT m_rc = {};
    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_old = nullptr;
};

// The colour at pixel x of a bar's inside `length` pixels long: band k covers
// [k * length / count, (k + 1) * length / count).
COLORREF BandColourAt(Colour start, Colour end, int length, int x) {
    int count = grad::BandCount(start, end);
    int k = 0;
    while (static_cast<int>(static_cast<double>(k + 1) * length / count) <= x) ++k;
    return grad::ToColorRef(grad::BandColour(start, end, k));
}

// The largest difference of one channel between two colours.
int Contrast(COLORREF a, COLORREF b) {
    return std::max({std::abs(GetRValue(a) - GetRValue(b)), std::abs(GetGValue(a) - GetGValue(b)),
                     std::abs(GetBValue(a) - GetBValue(b))});
}

INT_PTR CALLBACK PlainPage(HWND, UINT, WPARAM, LPARAM) { return FALSE; }
}  // namespace

TEST(GradientBands, InstallerColourIsRed8Green36Blue107) {
    EXPECT_EQ((Colour{8, 36, 107}), kInstallerColour);
    EXPECT_EQ(0x6B2408u, grad::ToColorRef(kInstallerColour));
}

TEST(GradientBands, TheCountIsTheLargestChannelDifference) {
    struct {
        Colour start, end;
        int count;
    } cases[] = {
        {kRed, kBlue, 255},
        {Colour{200, 100, 50}, Colour{190, 100, 50}, 10},
        {Colour{0, 0, 0}, Colour{0, 0, 5}, 5},
        {Colour{10, 60, 30}, Colour{40, 20, 31}, 40},
        // Equal colours: the start colour's own channels are the differences.
        {kInstallerColour, kInstallerColour, 107},
        {Colour{10, 20, 30}, Colour{10, 20, 30}, 30},
        // ... and a black start colour leaves 255.
        {kBlack, kBlack, 255},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.count, grad::BandCount(c.start, c.end))
            << int(c.start.r) << "," << int(c.start.g) << "," << int(c.start.b);
}

TEST(GradientBands, BandColoursStepFromTheStartTruncatedToTheirLowEightBits) {
    struct {
        Colour start, end;
        int k;
        Colour colour;
    } cases[] = {
        {kRed, kBlue, 0, kRed},
        {kRed, kBlue, 100, Colour{155, 0, 100}},
        {kRed, kBlue, 254, Colour{1, 0, 254}},
        // Equal colours grow by their own values: 8 + 106*8/107 = 15.9, 36 + 106*36/107 = 71.7, 107 + 106.
        {kInstallerColour, kInstallerColour, 0, kInstallerColour},
        {kInstallerColour, kInstallerColour, 106, Colour{15, 71, 213}},
        // 200 + 199 = 399 keeps its low 8 bits: 143; 10 + 199*10/200 = 19.95.
        {Colour{200, 10, 10}, Colour{200, 10, 10}, 199, Colour{143, 19, 19}},
        {kBlack, kBlack, 0, kBlack},
        {kBlack, kBlack, 254, kBlack},
    };
    for (const auto& c : cases) {
        Colour got = grad::BandColour(c.start, c.end, c.k);
        EXPECT_EQ(c.colour, got) << "k=" << c.k << " got " << int(got.r) << "," << int(got.g) << "," << int(got.b);
    }
}

TEST(GradientBands, BandsCoverTheFilledLengthWithoutGapsInEqualParts) {
    // 255 bands over 510 pixels: two pixels each; the filled half ends inside band 127.
    auto bands = grad::Bands(kRed, kBlue, 510, 255);
    ASSERT_EQ(128u, bands.size());
    for (size_t k = 0; k < bands.size(); ++k) {
        EXPECT_EQ(static_cast<int>(2 * k), bands[k].begin);
        EXPECT_EQ(grad::BandColour(kRed, kBlue, static_cast<int>(k)), bands[k].colour);
    }
    EXPECT_EQ(255, bands.back().end);

    // More bands than pixels (107 bands over 100): every pixel is painted once.
    bands = grad::Bands(kInstallerColour, kInstallerColour, 100, 100);
    ASSERT_FALSE(bands.empty());
    EXPECT_LE(bands.size(), 100u);
    EXPECT_EQ(0, bands.front().begin);
    // Band 0 covers [0, 100/107): no whole pixel, so pixel 0 is band 1's.
    EXPECT_EQ(grad::BandColour(kInstallerColour, kInstallerColour, 1), bands.front().colour);
    EXPECT_EQ(grad::BandColour(kInstallerColour, kInstallerColour, 106), bands.back().colour);
    for (size_t i = 1; i < bands.size(); ++i) EXPECT_EQ(bands[i - 1].end, bands[i].begin);
    EXPECT_EQ(100, bands.back().end);

    // All black: 255 bands of one pixel.
    bands = grad::Bands(kBlack, kBlack, 255, 255);
    ASSERT_EQ(255u, bands.size());
    for (const auto& band : bands) {
        EXPECT_EQ(1, band.end - band.begin);
        EXPECT_EQ(kBlack, band.colour);
    }
    EXPECT_TRUE(grad::Bands(kRed, kBlue, 300, 0).empty());
}

TEST(GradientBands, FilledLengthIsPositionOverUpperOnlyInsideTheRange) {
    struct {
        int lower, upper, position, length, filled;
    } cases[] = {
        {0, 1000, 0, 150, -1},                                  // not above the lower bound
        {0, 1000, -5, 150, -1},      {0, 1000, 1001, 150, -1},  // above the upper bound
        {0, 1000, 1, 150, 0},        {0, 1000, 500, 150, 75},
        {0, 1000, 1000, 150, 150},   {1000, 2000, 1500, 200, 150},  // position / upper, whatever the lower bound
        {1000, 2000, 1000, 200, -1}, {0, 100, 33, 99, 32},          // truncated: 32.67
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.filled, grad::FilledLength(c.lower, c.upper, c.position, c.length))
            << c.lower << ".." << c.upper << " at " << c.position;
}

TEST(GradientBands, PercentTextIsThreeWideWithoutDecimals) {
    struct {
        int lower, upper, position;
        const wchar_t* text;
    } cases[] = {
        {0, 1000, 500, L" 50 %"},     {0, 1000, 1000, L"100 %"},
        {0, 3000, 1, L"  0 %"},       {0, 1000, 999, L"100 %"},  // 99.9 rounds
        {1000, 2000, 1500, L" 50 %"}, {0, 1000, 5, L"  0 %"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.text, grad::PercentText(c.lower, c.upper, c.position));
}

TEST(GradientProgress, PaintsItsFrameThenItsBandsThenTheBackground) {
    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&icc);
    HWND parent = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 400, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, parent);
    HWND control = CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD | WS_VISIBLE, 0, 0, 300, 20, parent, nullptr,
                                   nullptr, nullptr);
    ASSERT_NE(nullptr, control);
    CGradientProgress bar;
    ASSERT_TRUE(bar.Attach(control));
    SendMessageW(control, PBM_SETRANGE32, 0, 1000);
    SendMessageW(control, PBM_SETPOS, 500, 0);
    SendMessageW(control, CGradientProgress::kSetColours, RGB(255, 0, 0), RGB(0, 0, 255));
    EXPECT_EQ(500, SendMessageW(control, PBM_GETPOS, 0, 0));
    EXPECT_EQ(1000, SendMessageW(control, PBM_GETRANGE, FALSE, 0));

    const COLORREF frame = GetSysColor(COLOR_WINDOWFRAME);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    {
        CPaintedBar painted(control);
        ASSERT_EQ(300, painted.Width());
        // A one-pixel frame; inside it 298 pixels, half of them filled.
        for (int x : {0, 299}) EXPECT_EQ(frame, painted.At(x, 10)) << "x=" << x;
        for (int y : {0, 19}) EXPECT_EQ(frame, painted.At(150, y)) << "y=" << y;
        for (int x : {1, 40, 149}) EXPECT_EQ(BandColourAt(kRed, kBlue, 298, x - 1), painted.At(x, 10)) << "x=" << x;
        for (int x : {150, 298}) EXPECT_EQ(face, painted.At(x, 10)) << "x=" << x;
    }

    // Above the upper bound only the frame and the background show.
    SendMessageW(control, PBM_SETPOS, 1001, 0);
    {
        CPaintedBar painted(control);
        EXPECT_EQ(frame, painted.At(0, 10));
        EXPECT_EQ(face, painted.At(1, 10));
    }
    DestroyWindow(parent);
}

// The install page as the installer makes it (its own page out of
// InstallKT204.exe), early in a phase of 0 ... 3000: the bar shows its whole
// length, not only the few filled pixels on the page's own colour.
TEST(GradientProgress, TheInstallPagesBarShowsItsWholeLengthEarlyInAPhase) {
    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_WIN95_CLASSES};
    InitCommonControlsEx(&icc);
    HMODULE installer = LoadLibraryExW((TestFolder() + L"InstallKT204.exe").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(nullptr, installer);
    HWND parent = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 800, 400, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, parent);
    HWND page = CreateDialogParamW(installer, MAKEINTRESOURCEW(IDD_INSTALL_PROGRESS), parent, &PlainPage, 0);
    ASSERT_NE(nullptr, page);
    HWND control = GetDlgItem(page, IDC_INSTALL_PROGRESS);
    ASSERT_NE(nullptr, control);
    CGradientProgress bar;
    ASSERT_TRUE(bar.Attach(control));
    // As the installation drives it: its colour at both ends, the percentage on.
    SendMessageW(control, PBM_SETRANGE32, 0, 3000);
    SendMessageW(control, CGradientProgress::kSetColours, 0x6B2408, 0x6B2408);
    SendMessageW(control, CGradientProgress::kShowPercent, 1, 0);
    SendMessageW(control, PBM_SETPOS, 240, 0);

    CPaintedBar painted(control);
    const int width = painted.Width(), height = painted.Height();
    ASSERT_GT(width, 100);
    ASSERT_GT(height, 6);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);  // the page's own colour
    // The outline, all the way round, stands out from the page.
    int outline = 0;
    for (int x = 0; x < width; ++x)
        for (int y : {0, height - 1}) outline += painted.At(x, y) != face;
    for (int y = 0; y < height; ++y)
        for (int x : {0, width - 1}) outline += painted.At(x, y) != face;
    EXPECT_EQ(2 * width + 2 * height, outline) << "pixels of the bar's outline that differ from the page";
    // Inside: 8 % in the installer's colour bands, then the background.
    const int length = width - 2, filled = 240 * length / 3000;
    ASSERT_GT(filled, 2);
    for (int x : {0, filled / 2, filled - 1})
        EXPECT_EQ(BandColourAt(kInstallerColour, kInstallerColour, length, x), painted.At(1 + x, height / 2))
            << "x=" << x;
    for (int x : {filled + 1, length - 2}) EXPECT_EQ(face, painted.At(1 + x, height / 2)) << "x=" << x;
    // The percentage, which lies on the background here, can be read: its
    // pixels stand out from the background (white would not).
    int legible = 0;
    for (int x = filled + 1; x < length; ++x)
        for (int y = 1; y < height - 1; ++y) legible += Contrast(painted.At(1 + x, y), face) > 96;
    EXPECT_GT(legible, 10) << "pixels of the percentage that stand out from the background";

    DestroyWindow(parent);
    FreeLibrary(installer);
}
