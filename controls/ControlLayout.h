// Drawing and placement decisions of the picture button and the hyperlink
// label that need no window: which picture a state shows, where it goes, the
// transparency mask, and a label's box around its text. No Windows header, so
// they build and are tested anywhere.
#pragma once
#include <cstdint>
#include <vector>

namespace controls {

enum class ButtonPicture { In, Out };

// The "in" picture while the mouse is over the button or while it is pressed,
// else the "out" picture; without an "out" picture the "in" one always.
ButtonPicture PictureForState(bool hasOutPicture, bool hover, bool pressed);

struct Point {
    int x = 0, y = 0;
};
// Top left corner of a picture centred in a client area; a pressed button's
// picture sits one pixel to the right and one down.
Point PictureOrigin(int clientWidth, int clientHeight, int pictureWidth, int pictureHeight, bool pressed);

// A picture split for drawing with a transparent colour: the mask (one bit per
// pixel, rows padded to 16 bits as monochrome bitmaps want them, set where the
// picture has the transparent colour) is combined with the background first
// (AND), then the picture with its transparent pixels made black (OR).
struct PictureMask {
    std::vector<uint8_t> maskBits;
    std::vector<uint32_t> pixels;
};
// pixels: width * height values 0x00RRGGBB, top row first; transparent in
// the same form.
PictureMask MakePictureMask(const std::vector<uint32_t>& pixels, int width, int height, uint32_t transparent);

struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const Box&) const = default;
};
enum class HorizontalAlign { Left, Center, Right };
// The box of a label shrunk to its text, keeping its horizontal alignment,
// its vertical centre when it centres vertically (else its top). The box never
// grows beyond the label's own size.
Box FitToText(const Box& label, int textWidth, int textHeight, HorizontalAlign align, bool centreVertically);

}  // namespace controls
