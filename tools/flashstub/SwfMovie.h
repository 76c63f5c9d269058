// The part of an SWF movie that the stand-in player draws: the header (stage,
// frame rate, frame count), the background colour, shapes with solid fills
// and outlines (DefineShape 1 to 3), and the display list of every frame
// (PlaceObject, PlaceObject2, RemoveObject, RemoveObject2, ShowFrame).
// Compressed movies and everything else are left out. Each sub-path of a
// shape is drawn as one polygon in its fill, which is right for the simple
// closed outlines of the suite's own movies, not for shapes in general.
#pragma once
#include <cstdint>
#include <map>
#include <vector>

namespace swf {

struct Point {
    double x, y;  // twips
};

struct Path {
    bool filled = false;
    uint32_t fill = 0;  // 0xRRGGBB
    bool outlined = false;
    uint32_t line = 0;
    int lineWidth = 0;  // twips
    std::vector<Point> points;
};

struct Shape {
    std::vector<Path> paths;
};

// a, b, c, d: scale and rotation (x' = a x + c y + tx, y' = b x + d y + ty).
struct Matrix {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
};

struct Placed {
    int character = 0;
    Matrix matrix;
};

// Depth to what stands there.
using DisplayList = std::map<int, Placed>;

struct Movie {
    int version = 0;
    int xMin = 0, xMax = 0, yMin = 0, yMax = 0;  // stage, twips
    double frameRate = 0;
    int frameCount = 0;  // as the header says
    uint32_t background = 0xFFFFFF;
    std::map<int, Shape> shapes;
    std::vector<DisplayList> frames;  // as shown by each ShowFrame
};

// False when the data is no uncompressed SWF movie; a damaged tag ends the
// reading with what was read so far.
bool Parse(const std::vector<unsigned char>& data, Movie& movie);

}  // namespace swf
