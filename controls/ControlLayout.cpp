/*
 * Computes pictures, offsets, masks and boxes with integer arithmetic from the arguments alone. No
 * state is kept between calls, so the functions can be used in any order.
 */
#include "ControlLayout.h"

#include <algorithm>
#include <cstddef>

namespace controls {

ButtonPicture PictureForState(bool hasOutPicture, bool hover, bool pressed) {
    if (!hasOutPicture || hover || pressed) return ButtonPicture::In;
    return ButtonPicture::Out;
}

Point PictureOrigin(int clientWidth, int clientHeight, int pictureWidth, int pictureHeight, bool pressed) {
    // A picture 40 wide in an area 100 wide starts at 30, or at 31 when pressed. A picture larger
    // than the area gets a negative origin and so loses a part on both sides.
    Point origin{(clientWidth - pictureWidth) / 2, (clientHeight - pictureHeight) / 2};
    if (pressed) {
        ++origin.x;
        ++origin.y;
    }
    return origin;
}

PictureMask MakePictureMask(const std::vector<uint32_t>& pixels, int width, int height, uint32_t transparent) {
    PictureMask result;
    // A size that is not positive, or too few pixels for it, gives empty vectors, which a caller
    // has to expect.
    if (width <= 0 || height <= 0 || pixels.size() < static_cast<size_t>(width) * static_cast<size_t>(height))
        return result;
    // Bytes per row, rounded up to whole 16-bit words: a width of 16 takes 2 bytes, a width of 17
    // takes 4.
    size_t stride = static_cast<size_t>((width + 15) / 16) * 2;
    result.maskBits.assign(stride * static_cast<size_t>(height), 0);
    result.pixels.assign(pixels.begin(), pixels.begin() + static_cast<std::ptrdiff_t>(width) * height);
    transparent &= 0x00FFFFFFu;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint32_t& pixel = result.pixels[static_cast<size_t>(y) * width + x];
            if ((pixel & 0x00FFFFFFu) != transparent) continue;
            // The leftmost pixel is the highest bit of its byte: x = 10 sets 0x20 in the row's
            // second byte.
            result.maskBits[static_cast<size_t>(y) * stride + x / 8] |= static_cast<uint8_t>(0x80u >> (x % 8));
            pixel = 0;
        }
    }
    return result;
}

Box FitToText(const Box& label, int textWidth, int textHeight, HorizontalAlign align, bool centreVertically) {
    int width = std::min(textWidth, label.right - label.left);
    int height = std::min(textHeight, label.bottom - label.top);
    Box box = label;
    switch (align) {
    case HorizontalAlign::Left: box.right = box.left + width; break;
    case HorizontalAlign::Right: box.left = box.right - width; break;
    case HorizontalAlign::Center:
        // A label from 10 to 110 with text 40 wide gives a box from 40 to 80. Text wider than the
        // label was cut to its width above, so the box then equals the label.
        box.left = label.left + (label.right - label.left - width) / 2;
        box.right = box.left + width;
        break;
    }
    if (centreVertically) {
        box.top = label.top + (label.bottom - label.top - height) / 2;
        box.bottom = box.top + height;
    } else {
        box.bottom = box.top + height;
    }
    return box;
}

}  // namespace controls
