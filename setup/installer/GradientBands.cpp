/*
 * Computes what a gradient progress bar shows, as plain numbers and text without drawing anything.
 * FilledLength turns a position into pixels, Bands cuts that length into coloured strips using
 * BandCount and BandColour, and PercentText gives the label. The functions keep no state.
 */
#include "GradientBands.h"

#include <algorithm>
#include <cstdlib>
#include <cwchar>

namespace grad {

namespace {

struct Differences {
    int r, g, b;
};

Differences DifferencesOf(Colour start, Colour end) {
    if (start == end) return {start.r, start.g, start.b};
    return {end.r - start.r, end.g - start.g, end.b - start.b};
}

uint8_t Channel(int start, int difference, int k, int count) {
    // From 200 down to 100 in 200 bands, band 1 gets 199.5, cut to 199. As k stops at count - 1,
    // the end colour itself is not quite reached.
    double value = start + static_cast<double>(k) * difference / count;
    return static_cast<uint8_t>(static_cast<long>(value) & 0xFF);
}

}  // namespace

int BandCount(Colour start, Colour end) {
    Differences d = DifferencesOf(start, end);
    int count = std::max({std::abs(d.r), std::abs(d.g), std::abs(d.b)});
    // Only two black colours give 0 here; 255 avoids a division by zero.
    return count == 0 ? 255 : count;
}

Colour BandColour(Colour start, Colour end, int k) {
    Differences d = DifferencesOf(start, end);
    int count = BandCount(start, end);
    return Colour{Channel(start.r, d.r, k, count), Channel(start.g, d.g, k, count), Channel(start.b, d.b, k, count)};
}

std::vector<Band> Bands(Colour start, Colour end, int fullLength, int filledLength) {
    std::vector<Band> bands;
    int count = BandCount(start, end);
    for (int k = 0; k < count; ++k) {
        // Band k ends where band k + 1 begins, by the same rounding, so there are no gaps or
        // overlaps. With 255 bands on 100 pixels, bands 0 and 1 are empty and band 2 paints pixel
        // 0.
        int begin = static_cast<int>(static_cast<double>(k) * fullLength / count);
        if (begin >= filledLength) break;
        int stop = std::min(static_cast<int>(static_cast<double>(k + 1) * fullLength / count), filledLength);
        if (stop > begin) bands.push_back(Band{begin, stop, BandColour(start, end, k)});
    }
    return bands;
}

int FilledLength(int lower, int upper, int position, int length) {
    // The test of upper also keeps the division below from dividing by zero.
    if (position <= lower || position > upper || upper <= 0) return -1;
    // Position 50 of 200 on 300 pixels fills 75.
    return static_cast<int>(static_cast<double>(position) / upper * length);
}

std::wstring PercentText(int lower, int upper, int position) {
    double percent = upper == lower ? 0.0 : static_cast<double>(position - lower) * 100.0 / (upper - lower);
    wchar_t text[32] = {};
    std::swprintf(text, 32, L"%3.0f %%", percent);
    return text;
}

}  // namespace grad
