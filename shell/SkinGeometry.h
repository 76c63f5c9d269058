// The arithmetic of the skin dialog: which colours count as the key colour,
// the one-pixel-high runs of a picture's rows that shape the window, and the
// rectangles of its opening animation. No Windows header, so it builds and is
// tested anywhere.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace shell {

// Colours within a key colour's tolerance, per channel, both ends included.
struct ColourRange {
    uint8_t lowRed = 0, highRed = 0;
    uint8_t lowGreen = 0, highGreen = 0;
    uint8_t lowBlue = 0, highBlue = 0;
    bool operator==(const ColourRange&) const = default;
};

// key as 0x00RRGGBB. Black: 0 to 16 in every channel; white: 239 to 255 in
// every channel; any other colour: 17 either side of each channel, cut at 0
// and 255 (a channel of 16 or less starts at 0, one of 239 or more ends at 255).
ColourRange KeyColourRange(uint32_t key);
bool InRange(const ColourRange& range, uint32_t pixel);

// A run of pixels of one row: columns left to right - 1.
struct PixelRun {
    int left = 0, right = 0, row = 0;
    bool operator==(const PixelRun&) const = default;
};

// The maximal runs of pixels within the key colour's range, row by row from
// the top of the picture. pixels: width * height values 0x00RRGGBB, top row
// first.
std::vector<PixelRun> KeyColourRuns(const std::vector<uint32_t>& pixels, int width, int height, uint32_t key);

struct SkinRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const SkinRect&) const = default;
};

// Where the opening animation starts, by start mode: 1 the window's centre,
// 2 to 5 its corners (top left, top right, bottom left, bottom right), 6 to 9
// a one-pixel strip along its left, top, right or bottom edge, 10 the random
// point, any other mode the click point. Points are 1 x 1 rectangles. An
// empty window rectangle is its own start.
SkinRect AnimationStart(int mode, const SkinRect& window, int clickX, int clickY, int randomX, int randomY);

// Frame step of n of the animation from start to end: each edge moved by the
// fraction step / n of its way, the product cut to a whole pixel.
SkinRect AnimationFrame(const SkinRect& start, const SkinRect& end, int step, int steps);

// Rectangles are handed to the system in batches of this many.
constexpr size_t kRegionBatch = 3000;

}  // namespace shell
