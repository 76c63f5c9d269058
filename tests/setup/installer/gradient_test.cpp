// The installer's progress bar: band count and colours, the filled length,
// the percentage text, and the painting itself into a memory bitmap.
#include <gtest/gtest.h>
#include <windows.h>

#include "setup/installer/GradientBands.h"
#include "setup/installer/GradientProgress.h"

using grad::Colour;

namespace {
const Colour kInstallerColour = grad::FromColorRef(0x6B2408);  // red 8, green 36, blue 107
const Colour kBlack{0, 0, 0};
const Colour kRed{255, 0, 0};
const Colour kBlue{0, 0, 255};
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
        {0, 1000, 0, 150, -1},      // not above the lower bound
        {0, 1000, -5, 150, -1},
        {0, 1000, 1001, 150, -1},   // above the upper bound
        {0, 1000, 1, 150, 0},
        {0, 1000, 500, 150, 75},
        {0, 1000, 1000, 150, 150},
        {1000, 2000, 1500, 200, 150},  // position / upper, whatever the lower bound
        {1000, 2000, 1000, 200, -1},
        {0, 100, 33, 99, 32},       // truncated: 32.67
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
        {0, 1000, 500, L" 50 %"}, {0, 1000, 1000, L"100 %"}, {0, 3000, 1, L"  0 %"},
        {0, 1000, 999, L"100 %"},  // 99.9 rounds
        {1000, 2000, 1500, L" 50 %"}, {0, 1000, 5, L"  0 %"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.text, grad::PercentText(c.lower, c.upper, c.position));
}

TEST(GradientProgress, PaintsItsBandsThenTheBackground) {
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

    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 300, 20);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    SendMessageW(control, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    // Band k covers [k*300/255, (k+1)*300/255); half the bar is filled.
    for (int x : {0, 40, 149}) {
        int k = x * 255 / 300;
        while (static_cast<int>(static_cast<double>(k + 1) * 300 / 255) <= x) ++k;
        while (static_cast<int>(static_cast<double>(k) * 300 / 255) > x) --k;
        EXPECT_EQ(grad::ToColorRef(grad::BandColour(kRed, kBlue, k)), GetPixel(dc, x, 10)) << "x=" << x;
    }
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), GetPixel(dc, 150, 10));
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), GetPixel(dc, 299, 10));

    // Above the upper bound only the background shows.
    SendMessageW(control, PBM_SETPOS, 1001, 0);
    SendMessageW(control, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), GetPixel(dc, 0, 10));
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    DestroyWindow(parent);
}
