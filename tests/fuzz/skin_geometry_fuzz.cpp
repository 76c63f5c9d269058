// A skin picture as the language module holds it: width and height (one
// byte each, up to 64), the key colour (three bytes), then the pixels (three
// bytes each; missing ones black). The runs must be exactly the maximal
// stretches of key-coloured pixels; the opening animation's frames run from
// their start to the window within screen coordinates.
#include "FuzzSupport.h"
#include "shell/SkinGeometry.h"

namespace {

uint32_t Rgb(const uint8_t* p) { return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2]; }

int Coordinate(const uint8_t* p) { return int(int16_t(uint16_t(p[0] | (p[1] << 8)))); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    int width = 1 + data[0] % 64, height = 1 + data[1] % 64;
    uint32_t key = Rgb(data + 2);
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, 0);
    for (size_t i = 0; i < pixels.size() && 5 + 3 * i + 2 < size; ++i) pixels[i] = Rgb(data + 5 + 3 * i);

    shell::ColourRange range = shell::KeyColourRange(key);
    FUZZ_CHECK(shell::InRange(range, key));
    std::vector<shell::PixelRun> runs = shell::KeyColourRuns(pixels, width, height, key);
    std::vector<bool> covered(pixels.size(), false);
    int lastRow = -1, lastRight = -1;
    for (const shell::PixelRun& run : runs) {
        FUZZ_CHECK(run.row >= 0 && run.row < height && run.left >= 0 && run.left < run.right && run.right <= width);
        FUZZ_CHECK(run.row > lastRow || (run.row == lastRow && run.left > lastRight));
        const uint32_t* row = pixels.data() + static_cast<size_t>(run.row) * width;
        // Maximal: the pixels either side are not of the key colour.
        if (run.left > 0) FUZZ_CHECK(!shell::InRange(range, row[run.left - 1]));
        if (run.right < width) FUZZ_CHECK(!shell::InRange(range, row[run.right]));
        for (int x = run.left; x < run.right; ++x) covered[static_cast<size_t>(run.row) * width + x] = true;
        lastRow = run.row;
        lastRight = run.right;
    }
    for (size_t i = 0; i < pixels.size(); ++i) FUZZ_CHECK(covered[i] == shell::InRange(range, pixels[i]));
    // Too few pixels for the size: no runs at all.
    std::vector<uint32_t> cut(pixels.begin(), pixels.end() - 1);
    FUZZ_CHECK(shell::KeyColourRuns(cut, width, height, key).empty());

    if (size < 5 + 14) return 0;
    const uint8_t* p = data + size - 14;
    shell::SkinRect window{Coordinate(p), Coordinate(p + 2), Coordinate(p + 4), Coordinate(p + 6)};
    int mode = p[8] % 12, steps = 1 + p[9] % 64;
    shell::SkinRect start = shell::AnimationStart(mode, window, Coordinate(p + 10), Coordinate(p + 12),
                                                  Coordinate(p + 10), Coordinate(p + 12));
    FUZZ_CHECK(shell::AnimationFrame(start, window, 0, steps) == start);
    FUZZ_CHECK(shell::AnimationFrame(start, window, steps, steps) == window);
    for (int step = 0; step <= steps; ++step) {
        shell::SkinRect frame = shell::AnimationFrame(start, window, step, steps);
        auto between = [](int v, int a, int b) { return a <= b ? (a <= v && v <= b) : (b <= v && v <= a); };
        FUZZ_CHECK(between(frame.left, start.left, window.left) && between(frame.top, start.top, window.top));
        FUZZ_CHECK(between(frame.right, start.right, window.right) && between(frame.bottom, start.bottom, window.bottom));
    }
    return 0;
}
