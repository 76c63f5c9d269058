// What the installer's progress bar paints: how much of it is filled, the
// colour bands of the filled part and the percentage text. No Windows header.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace grad {

struct Colour {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Colour& o) const { return r == o.r && g == o.g && b == o.b; }
};

// Colours as Windows keeps them: 0x00BBGGRR.
inline Colour FromColorRef(uint32_t value) {
    return Colour{static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>((value >> 8) & 0xFF),
                  static_cast<uint8_t>((value >> 16) & 0xFF)};
}
inline uint32_t ToColorRef(Colour c) {
    return static_cast<uint32_t>(c.r) | (static_cast<uint32_t>(c.g) << 8) | (static_cast<uint32_t>(c.b) << 16);
}

// The number of bands: the largest difference of one channel between the
// two colours. Equal colours take the start colour's own channel values as
// the differences; with a black start colour that leaves 255.
int BandCount(Colour start, Colour end);
// Band k's colour: each channel start + k * difference / count, truncated,
// low 8 bits.
Colour BandColour(Colour start, Colour end, int k);

struct Band {
    int begin = 0;  // pixels from the start of the bar
    int end = 0;    // one past the last pixel
    Colour colour;
};

// The bands to paint over the first `filledLength` of `fullLength` pixels:
// band k covers the k-th of BandCount() equal parts of the full length, cut
// off where the filled length ends. Empty bands are left out.
std::vector<Band> Bands(Colour start, Colour end, int fullLength, int filledLength);

// The filled length for the bar's state: position / upper of the length;
// -1 when the position is not above the lower bound or is above the upper
// bound (only the background shows).
int FilledLength(int lower, int upper, int position, int length);

// "%3.0f %%" of (position - lower) * 100 / (upper - lower).
std::wstring PercentText(int lower, int upper, int position);

}  // namespace grad
