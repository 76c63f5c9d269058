/*
 * Stateless arithmetic for a shaped window and its opening outline. KeyColourRange widens a key
 * colour to a range per channel, and KeyColourRuns tests every pixel against it with InRange to
 * collect runs row by row. AnimationStart picks a rectangle on or in the window, and
 * AnimationFrame moves such a rectangle edge by edge towards an end.
 */
#include "SkinGeometry.h"

namespace shell {

namespace {
uint8_t Red(uint32_t c) { return static_cast<uint8_t>(c >> 16); }
uint8_t Green(uint32_t c) { return static_cast<uint8_t>(c >> 8); }
uint8_t Blue(uint32_t c) { return static_cast<uint8_t>(c); }
// Tested before subtracting, because the cast would wrap: 10 - 17 would become 249 instead of 0.
uint8_t Low(uint8_t c) { return c <= 16 ? 0 : static_cast<uint8_t>(c - 17); }
uint8_t High(uint8_t c) { return c >= 239 ? 255 : static_cast<uint8_t>(c + 17); }
}  // namespace

ColourRange KeyColourRange(uint32_t key) {
    // Drops the top byte, which would otherwise keep a black or white key from matching the two
    // cases below.
    key &= 0xFFFFFF;
    if (key == 0) return {0, 16, 0, 16, 0, 16};
    if (key == 0xFFFFFF) return {239, 255, 239, 255, 239, 255};
    return {Low(Red(key)), High(Red(key)), Low(Green(key)), High(Green(key)), Low(Blue(key)), High(Blue(key))};
}

bool InRange(const ColourRange& r, uint32_t pixel) {
    uint8_t red = Red(pixel), green = Green(pixel), blue = Blue(pixel);
    return red >= r.lowRed && red <= r.highRed && green >= r.lowGreen && green <= r.highGreen && blue >= r.lowBlue &&
           blue <= r.highBlue;
}

std::vector<PixelRun> KeyColourRuns(const std::vector<uint32_t>& pixels, int width, int height, uint32_t key) {
    std::vector<PixelRun> runs;
    // The product is formed in size_t so that it does not overflow int; too few pixels give no
    // runs rather than a read past the end.
    if (width <= 0 || height <= 0 || pixels.size() < static_cast<size_t>(width) * static_cast<size_t>(height))
        return runs;
    ColourRange range = KeyColourRange(key);
    for (int y = 0; y < height; ++y) {
        const uint32_t* row = pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
        int x = 0;
        while (x < width) {
            if (!InRange(range, row[x])) {
                ++x;
                continue;
            }
            int start = x;
            while (x < width && InRange(range, row[x])) ++x;
            // x is now one past the run: matching columns 3 to 5 give {3, 6, y}.
            runs.push_back({start, x, y});
        }
    }
    return runs;
}

SkinRect AnimationStart(int mode, const SkinRect& w, int clickX, int clickY, int randomX, int randomY) {
    if (w.right <= w.left || w.bottom <= w.top) return w;
    auto point = [](int x, int y) { return SkinRect{x, y, x + 1, y + 1}; };
    switch (mode) {
    case 1: return point((w.left + w.right) / 2, (w.top + w.bottom) / 2);
    case 2: return point(w.left, w.top);
    // right and bottom are exclusive, so a window from 0 to 100 has its last column at 99.
    case 3: return point(w.right - 1, w.top);
    case 4: return point(w.left, w.bottom - 1);
    case 5: return point(w.right - 1, w.bottom - 1);
    case 6: return {w.left, w.top, w.left + 1, w.bottom};
    case 7: return {w.left, w.top, w.right, w.top + 1};
    case 8: return {w.right - 1, w.top, w.right, w.bottom};
    case 9: return {w.left, w.bottom - 1, w.right, w.bottom};
    case 10: return point(randomX, randomY);
    default: return point(clickX, clickY);
    }
}

SkinRect AnimationFrame(const SkinRect& start, const SkinRect& end, int step, int steps) {
    if (steps <= 0) return end;
    double fraction = static_cast<double>(step) / steps;
    // The cast cuts towards zero: from 100 to 0, step 1 of 3 gives 100 - 33 = 67. With step equal
    // to steps the edge lands exactly on its end.
    auto edge = [fraction](int from, int to) { return from + static_cast<int>((to - from) * fraction); };
    return {edge(start.left, end.left), edge(start.top, end.top), edge(start.right, end.right),
            edge(start.bottom, end.bottom)};
}

}  // namespace shell
