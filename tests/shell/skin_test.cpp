// The skin dialog's arithmetic (key colour ranges, pixel runs, the opening
// animation's rectangles) and its regions made by the system.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <vector>

#include "base/Resources.h"
#include "lang/resource.h"
#include "shell/SkinDialog.h"
#include "shell/SkinGeometry.h"

using shell::ColourRange;
using shell::PixelRun;
using shell::SkinRect;

// A channel normally reaches 17 to either side and is clamped to 0 and 255: 100 gives 83 to 117,
// and 239 gives 222 to 255. Pure black and pure white reach only 16, so a 0 channel ends at 16 in
// black but at 17 in green.
TEST(SkinGeometry, KeyColourRanges) {
    struct {
        uint32_t key;
        ColourRange range;
    } cases[] = {
        {0x000000, {0, 16, 0, 16, 0, 16}},           // black
        {0xFFFFFF, {239, 255, 239, 255, 239, 255}},  // white
        {0x00FF00, {0, 17, 238, 255, 0, 17}},        // the main dialog's pure green
        {0x6496C8, {83, 117, 133, 167, 183, 217}},   // a mid colour (100, 150, 200)
        {0x10EF80, {0, 33, 222, 255, 111, 145}},     // channels at 16 and 239
        {0x11EE01, {0, 34, 221, 255, 0, 18}},        // channels at 17, 238 and 1
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.key);
        EXPECT_EQ(c.range, shell::KeyColourRange(c.key));
    }
}

TEST(SkinGeometry, PixelsInRange) {
    ColourRange green = shell::KeyColourRange(0x00FF00);
    // Both ends belong to the range. For green, red may be 0x11 (17) but not 0x12, and green may
    // be 0xEE (238) but not 0xED.
    struct {
        uint32_t pixel;
        bool inside;
    } cases[] = {
        {0x00FF00, true},  {0x11EE11, true},  {0x12EE00, false}, {0x00ED00, false},
        {0x0000FF, false}, {0xFFFFFF, false}, {0x000000, false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.inside, shell::InRange(green, c.pixel)) << std::hex << c.pixel;
    ColourRange black = shell::KeyColourRange(0);
    EXPECT_TRUE(shell::InRange(black, 0x101010));
    // Red 0x11 is 17, one past the range for black, and a single channel outside is enough to
    // reject the pixel.
    EXPECT_FALSE(shell::InRange(black, 0x111010));
    ColourRange white = shell::KeyColourRange(0xFFFFFF);
    EXPECT_TRUE(shell::InRange(white, 0xEFEFEF));
    EXPECT_FALSE(shell::InRange(white, 0xEEFFFF));
}

TEST(SkinGeometry, RunsAreMaximalAndRowByRowFromTheTop) {
    const uint32_t K = 0x00FF00, o = 0x123456;
    std::vector<uint32_t> pixels = {
        K, K, o, K,  // row 0: two runs
        o, o, o, o,  // row 1: none
        K, K, K, K,  // row 2: the whole row
    };
    // A run is left, right and row, with right being the first pixel after it: {0, 2, 0} covers
    // pixels 0 and 1. Runs do not continue from one row into the next.
    std::vector<PixelRun> expected = {{0, 2, 0}, {3, 4, 0}, {0, 4, 2}};
    EXPECT_EQ(expected, shell::KeyColourRuns(pixels, 4, 3, K));
    // A size of 4 by 4 needs 16 pixels and there are 12, so the function returns nothing instead
    // of reading past the end.
    EXPECT_TRUE(shell::KeyColourRuns(pixels, 4, 4, K).empty()) << "fewer pixels than the size says";
    EXPECT_TRUE(shell::KeyColourRuns({}, 0, 0, K).empty());
}

TEST(SkinGeometry, AnimationStartByMode) {
    // Mode 1 starts from one pixel at the centre, modes 2 to 5 from a corner pixel and 6 to 9 from
    // a strip one pixel thick along a side. Right and bottom are exclusive, so the last column is
    // 299. Mode 10 starts at the last pair of arguments, and the modes outside 1 to 10 tried here
    // start at the pair before it.
    SkinRect window = {100, 50, 300, 150};
    struct {
        int mode;
        SkinRect start;
    } cases[] = {
        {1, {200, 100, 201, 101}}, {2, {100, 50, 101, 51}},  {3, {299, 50, 300, 51}},   {4, {100, 149, 101, 150}},
        {5, {299, 149, 300, 150}}, {6, {100, 50, 101, 150}}, {7, {100, 50, 300, 51}},   {8, {299, 50, 300, 150}},
        {9, {100, 149, 300, 150}}, {10, {120, 70, 121, 71}}, {0, {900, 700, 901, 701}}, {11, {900, 700, 901, 701}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode);
        EXPECT_EQ(c.start, shell::AnimationStart(c.mode, window, 900, 700, 120, 70));
    }
    // A window without width comes back unchanged; mode 2 would otherwise make the pixel {10, 10,
    // 11, 11} out of it.
    SkinRect empty = {10, 10, 10, 40};
    EXPECT_EQ(empty, shell::AnimationStart(2, empty, 900, 700, 0, 0));
}

TEST(SkinGeometry, AnimationFramesMoveEachEdgeAndTruncate) {
    SkinRect start = {900, 700, 901, 701}, end = {115, 234, 685, 534};
    EXPECT_EQ(start, shell::AnimationFrame(start, end, 0, 25));
    // 1/25 of the way: -785 * 0.04 = -31.4 -> -31; -466 * 0.04 = -18.64 -> -18 ...
    EXPECT_EQ((SkinRect{869, 682, 893, 695}), shell::AnimationFrame(start, end, 1, 25));
    // The left edge moves by -785 * 0.96 = -753.6, cut to -753, which gives 147. Rounding down
    // would give 146.
    EXPECT_EQ((SkinRect{147, 253, 694, 541}), shell::AnimationFrame(start, end, 24, 25));
    EXPECT_EQ(end, shell::AnimationFrame(start, end, 25, 25));
}

namespace {

// A 32-bit picture made from pixels 0x00RRGGBB, top row first.
HBITMAP MakeBitmap(const std::vector<uint32_t>& pixels, int width, int height) {
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = width;
    // The negative height puts the top row first in memory, matching the order of the vector. A
    // positive one would turn the picture upside down.
    bi.bmiHeader.biHeight = -height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    // Rows of 32-bit pixels need no padding, so one copy fills the picture. The vector must hold
    // exactly width times height pixels.
    if (bitmap) memcpy(bits, pixels.data(), pixels.size() * sizeof(uint32_t));
    return bitmap;
}

// The region of the pixels for which keep says so, made one pixel at a time.
template <typename Keep>
HRGN PixelRegion(int width, int height, Keep keep) {
    // CombineRgn needs an existing region as its target, so the sum starts from an empty one. The
    // caller has to delete the result.
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (keep(x, y)) {
                HRGN pixel = CreateRectRgn(x, y, x + 1, y + 1);
                CombineRgn(region, region, pixel, RGN_OR);
                DeleteObject(pixel);
            }
    return region;
}

// COLORREF keeps red in the low byte while the test pixels keep blue there. Pure green is the same
// number in both orders.
const COLORREF kGreen = RGB(0, 255, 0);

}  // namespace

TEST(MakeRegion, AllKeyColourGivesAnEmptyRegion) {
    // Red and blue are 8, within 0 to 17, and green is 0xF0 (240), within 238 to 255.
    HBITMAP bitmap = MakeBitmap(std::vector<uint32_t>(40 * 30, 0x08F008), 40, 30);  // green within tolerance
    ASSERT_NE(nullptr, bitmap);
    HRGN region = CSkinDialog::MakeRegion(bitmap, kGreen, 0);
    ASSERT_NE(nullptr, region);
    RECT box;
    // An empty region is still a valid handle that must be deleted, unlike the null returned when
    // there is no bitmap.
    EXPECT_EQ(NULLREGION, GetRgnBox(region, &box));
    DeleteObject(region);
    DeleteObject(bitmap);
}

TEST(MakeRegion, NoKeyColourGivesTheFullRectangle) {
    HBITMAP bitmap = MakeBitmap(std::vector<uint32_t>(40 * 30, 0x20FF00), 40, 30);  // red just outside
    ASSERT_NE(nullptr, bitmap);
    HRGN region = CSkinDialog::MakeRegion(bitmap, kGreen, 0);
    ASSERT_NE(nullptr, region);
    HRGN full = CreateRectRgn(0, 0, 40, 30);
    EXPECT_TRUE(EqualRgn(region, full));
    DeleteObject(full);
    DeleteObject(region);
    DeleteObject(bitmap);
}

TEST(MakeRegion, CutsExactlyTheKeyColouredPixels) {
    const int w = 13, h = 7;
    std::vector<uint32_t> pixels(w * h);
    // Besides scattered pixels the pattern fills the first column and the last row, so there are
    // runs that touch the edges and one that spans a whole row.
    auto isKey = [](int x, int y) { return (x * 7 + y * 3) % 5 == 0 || x == 0 || y == h - 1; };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) pixels[y * w + x] = isKey(x, y) ? 0x00FF00 : 0x3366CC;
    HBITMAP bitmap = MakeBitmap(pixels, w, h);
    ASSERT_NE(nullptr, bitmap);
    HRGN outside = CSkinDialog::MakeRegion(bitmap, kGreen, 0);
    HRGN inside = CSkinDialog::MakeRegion(bitmap, kGreen, 1);
    HRGN expectedOutside = PixelRegion(w, h, [&](int x, int y) { return !isKey(x, y); });
    HRGN expectedInside = PixelRegion(w, h, [&](int x, int y) { return isKey(x, y); });
    EXPECT_TRUE(EqualRgn(outside, expectedOutside)) << "include 0: the pixels outside the key colour";
    EXPECT_TRUE(EqualRgn(inside, expectedInside)) << "include 1: the pixels within the key colour";
    // Deleting follows EXPECTs only, so a wrong shape does not leak the regions.
    for (HRGN r : {outside, inside, expectedOutside, expectedInside}) DeleteObject(r);
    DeleteObject(bitmap);
}

TEST(MakeRegion, MoreThanOneBatchOfRunsGivesTheSameRegionAsOnePass) {
    // Every other pixel is key coloured: 100 runs per row, 9000 in all.
    const int w = 200, h = 90;
    std::vector<uint32_t> pixels(w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) pixels[y * w + x] = (x + y) % 2 ? 0x00FF00 : 0xFFFFFF;
    // Makes sure that the picture really needs more than two batches; with a larger kRegionBatch
    // the comparison below would no longer test the joining of batches.
    ASSERT_GT(shell::KeyColourRuns(pixels, w, h, 0x00FF00).size(), 2 * shell::kRegionBatch);
    HBITMAP bitmap = MakeBitmap(pixels, w, h);
    ASSERT_NE(nullptr, bitmap);
    HRGN batched = CSkinDialog::MakeRegion(bitmap, kGreen, 0);
    // SIZE_MAX as the batch size puts all runs into a single pass.
    HRGN onePass = CSkinDialog::MakeRegion(bitmap, kGreen, 0, SIZE_MAX);
    HRGN expected = PixelRegion(w, h, [](int x, int y) { return (x + y) % 2 == 0; });
    ASSERT_NE(nullptr, batched);
    ASSERT_NE(nullptr, onePass);
    EXPECT_TRUE(EqualRgn(batched, onePass));
    EXPECT_TRUE(EqualRgn(batched, expected));
    for (HRGN r : {batched, onePass, expected}) DeleteObject(r);
    DeleteObject(bitmap);
}

TEST(MakeRegion, NoBitmapNoRegion) { EXPECT_EQ(nullptr, CSkinDialog::MakeRegion(nullptr, kGreen, 0)); }

// The page pictures of the language module carry the dialog's outline: its
// rounded corners are pure green and cut away.
TEST(MakeRegion, PagePicturesHaveRoundedCorners) {
    // The page ids must be consecutive, because a gap would load no bitmap and stop the test.
    for (UINT id = IDB_PAGE_MAIN; id <= IDB_PAGE_PROGRAM_INFO; ++id) {
        SCOPED_TRACE(testing::Message() << "bitmap " << id);
        HBITMAP bitmap = base::LoadBitmapRes(id);
        ASSERT_NE(nullptr, bitmap);
        HRGN region = CSkinDialog::MakeRegion(bitmap, kGreen, 0);
        ASSERT_NE(nullptr, region);
        RECT box;
        // A complex region is more than one rectangle, so something has been cut. The box still
        // reaches the full 570 by 300, which puts the last pixel at 569, 299.
        EXPECT_EQ(COMPLEXREGION, GetRgnBox(region, &box));
        EXPECT_EQ(570, box.right);
        EXPECT_EQ(300, box.bottom);
        for (POINT corner : {POINT{0, 0}, POINT{569, 0}, POINT{0, 299}, POINT{569, 299}})
            EXPECT_FALSE(PtInRegion(region, corner.x, corner.y)) << corner.x << "," << corner.y;
        // Two of these points lie close to the top and right edges, which shows that the cut stays
        // in the corners and does not trim the straight sides.
        for (POINT inner : {POINT{285, 150}, POINT{20, 150}, POINT{285, 2}, POINT{560, 150}})
            EXPECT_TRUE(PtInRegion(region, inner.x, inner.y)) << inner.x << "," << inner.y;
        DeleteObject(region);
        DeleteObject(bitmap);
    }
}
