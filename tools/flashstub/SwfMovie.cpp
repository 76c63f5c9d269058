/*
 * Turns the bytes of an uncompressed SWF movie into shapes keyed by id and one display list per
 * shown frame. Parse checks the signature, reads the stage and frame rate, then walks the tags in
 * file order, giving each body its own Reader that cannot pass the tag's end. Place and remove
 * tags edit one running list, which ShowFrame copies, so tag order decides what a frame holds.
 * Shape and place tags are read first and stored only if the Reader, whose failure flag stays set,
 * did not run out.
 */
#include "SwfMovie.h"

#include <cstddef>

namespace swf {

namespace {

// Reads bytes and bit fields of a range of the data; past the end it reads
// zeros and remembers that it ran out.
class Reader {
public:
    Reader(const std::vector<unsigned char>& data, size_t begin, size_t end) : m_data(data), m_pos(begin), m_end(end) {}

    bool Failed() const { return m_failed; }
    size_t Position() const { return m_pos; }

    // Drops the unread bits of the current byte. m_pos is already past that byte, so the next read
    // starts at the following one.
    void Align() { m_bits = 0; }
    unsigned Byte() {
        Align();
        if (m_pos >= m_end) {
            m_failed = true;
            return 0;
        }
        return m_data[m_pos++];
    }
    unsigned U16() {
        // The low byte needs its own statement, since the operands of | have no fixed order of
        // evaluation. Bytes 0x34 0x12 give 0x1234.
        unsigned low = Byte();
        return low | (Byte() << 8);
    }
    uint32_t U32() {
        uint32_t low = U16();
        return low | (static_cast<uint32_t>(U16()) << 16);
    }
    uint32_t Rgb() {
        uint32_t r = Byte(), g = Byte(), b = Byte();
        return (r << 16) | (g << 8) | b;
    }
    // Takes bits from the top of each byte down and carries on across byte borders: from 0xB0
    // (1011 0000), Bits(1) gives 1 and a following Bits(3) gives 3. A count of 0 reads nothing;
    // running out discards the bits gathered so far.
    uint32_t Bits(int count) {
        uint32_t value = 0;
        for (int i = 0; i < count; ++i) {
            if (m_bits == 0) {
                if (m_pos >= m_end) {
                    m_failed = true;
                    return 0;
                }
                m_current = m_data[m_pos++];
                m_bits = 8;
            }
            --m_bits;
            value = (value << 1) | ((m_current >> m_bits) & 1);
        }
        return value;
    }
    int32_t SignedBits(int count) {
        if (count == 0) return 0;
        uint32_t value = Bits(count);
        // Extends the sign by hand: with a count of 5, 11110 is 30, its top bit is set, and the
        // result is -2. A count of 32 is kept out because shifting by 32 is undefined.
        if (count < 32 && (value & (1u << (count - 1)))) value |= ~((1u << count) - 1);
        return static_cast<int32_t>(value);
    }

private:
    const std::vector<unsigned char>& m_data;
    size_t m_pos;
    size_t m_end;
    unsigned m_current = 0;
    int m_bits = 0;
    bool m_failed = false;
};

enum Tag {
    TagEnd = 0,
    TagShowFrame = 1,
    TagDefineShape = 2,
    TagPlaceObject = 4,
    TagRemoveObject = 5,
    TagSetBackgroundColor = 9,
    TagDefineShape2 = 22,
    TagPlaceObject2 = 26,
    TagRemoveObject2 = 28,
    TagDefineShape3 = 32,
};

// Scale and rotation are 16.16 fixed point, so a raw 32768 becomes 0.5; the offsets are whole
// twips. A pair whose leading bit is 0 keeps its identity defaults.
Matrix ReadMatrix(Reader& r) {
    r.Align();
    Matrix m;
    if (r.Bits(1)) {
        int n = static_cast<int>(r.Bits(5));
        m.a = r.SignedBits(n) / 65536.0;
        m.d = r.SignedBits(n) / 65536.0;
    }
    if (r.Bits(1)) {
        int n = static_cast<int>(r.Bits(5));
        m.b = r.SignedBits(n) / 65536.0;
        m.c = r.SignedBits(n) / 65536.0;
    }
    int n = static_cast<int>(r.Bits(5));
    m.tx = r.SignedBits(n);
    m.ty = r.SignedBits(n);
    r.Align();
    return m;
}

struct Styles {
    std::vector<uint32_t> fills;
    std::vector<std::pair<uint32_t, int>> lines;  // colour, width
    int fillBits = 0, lineBits = 0;
};

bool ReadStyles(Reader& r, int tag, Styles& styles) {
    r.Align();
    styles.fills.clear();
    styles.lines.clear();
    unsigned count = r.Byte();
    // DefineShape has no long form of the count, so there 0xFF simply means 255 entries.
    if (count == 0xFF && tag != TagDefineShape) count = r.U16();
    for (unsigned i = 0; i < count; ++i) {
        // The data of other fill types is not parsed, so the start of the next style would be
        // unknown; the whole shape is given up.
        if (r.Byte() != 0x00) return false;  // gradients and bitmaps are not drawn
        styles.fills.push_back(r.Rgb());
        if (tag == TagDefineShape3) r.Byte();
    }
    count = r.Byte();
    if (count == 0xFF && tag != TagDefineShape) count = r.U16();
    for (unsigned i = 0; i < count; ++i) {
        int width = static_cast<int>(r.U16());
        uint32_t colour = r.Rgb();
        if (tag == TagDefineShape3) r.Byte();
        styles.lines.emplace_back(colour, width);
    }
    styles.fillBits = static_cast<int>(r.Bits(4));
    styles.lineBits = static_cast<int>(r.Bits(4));
    return !r.Failed();
}

bool ReadShape(Reader& r, int tag, int& id, Shape& shape) {
    id = static_cast<int>(r.U16());
    int n = static_cast<int>(r.Bits(5));
    for (int i = 0; i < 4; ++i) r.SignedBits(n);  // bounds
    Styles styles;
    if (!ReadStyles(r, tag, styles)) return false;
    unsigned fill0 = 0, fill1 = 0, line = 0;
    double x = 0, y = 0;
    Path path;
    // Stores the current path, if it has a segment and something to draw, and starts another at
    // the pen with the current styles. Style indexes count from 1, so index 1 takes fills[0], and
    // 0 or an index past the list means none. fill1 wins over fill0. Colours are copied into the
    // path, so ReadStyles may replace the lists later.
    auto finish = [&] {
        if (path.points.size() > 1 && (path.filled || path.outlined)) shape.paths.push_back(path);
        path = Path();
        unsigned fill = fill1 ? fill1 : fill0;
        path.filled = fill > 0 && fill <= styles.fills.size();
        if (path.filled) path.fill = styles.fills[fill - 1];
        path.outlined = line > 0 && line <= styles.lines.size();
        if (path.outlined) {
            path.line = styles.lines[line - 1].first;
            path.lineWidth = styles.lines[line - 1].second;
        }
        path.points.push_back({x, y});
    };
    finish();
    for (int records = 0; records < 1000000 && !r.Failed(); ++records) {
        if (r.Bits(1) == 0) {
            unsigned flags = r.Bits(5);
            if (flags == 0) break;  // end of shape
            if (flags & 0x01) {
                int bits = static_cast<int>(r.Bits(5));
                x = r.SignedBits(bits);
                y = r.SignedBits(bits);
            }
            // The indexes are read with the old bit widths; a new style list in the same record
            // follows them and changes the widths for later records.
            if (flags & 0x02) fill0 = r.Bits(styles.fillBits);
            if (flags & 0x04) fill1 = r.Bits(styles.fillBits);
            if (flags & 0x08) line = r.Bits(styles.lineBits);
            if (flags & 0x10) {
                if (!ReadStyles(r, tag, styles)) return false;
            }
            finish();
            continue;
        }
        bool straight = r.Bits(1) != 0;
        // The stored width is two less than the real one: 0 means 2 bits, 15 means 17.
        int bits = static_cast<int>(r.Bits(4)) + 2;
        if (straight) {
            double dx = 0, dy = 0;
            if (r.Bits(1)) {
                dx = r.SignedBits(bits);
                dy = r.SignedBits(bits);
            } else if (r.Bits(1)) {
                dy = r.SignedBits(bits);
            } else {
                dx = r.SignedBits(bits);
            }
            x += dx;
            y += dy;
            path.points.push_back({x, y});
        } else {  // quadratic curve, drawn as eight straight pieces
            // The control point is relative to the pen, the end point to the control point.
            double cx = x + r.SignedBits(bits), cy = y + r.SignedBits(bits);
            double ax = cx + r.SignedBits(bits), ay = cy + r.SignedBits(bits);
            for (int i = 1; i <= 8; ++i) {
                // With x = 0, cx = 100 and ax = 100, i = 4 gives t = 0.5 and the point 0 + 50 + 25
                // = 75. x and y must stay at the curve's start until the loop is done.
                double t = i / 8.0, u = 1 - t;
                path.points.push_back(
                    {u * u * x + 2 * u * t * cx + t * t * ax, u * u * y + 2 * u * t * cy + t * t * ay});
            }
            x = ax;
            y = ay;
        }
    }
    finish();
    return !r.Failed();
}

}  // namespace

bool Parse(const std::vector<unsigned char>& data, Movie& movie) {
    movie = Movie();
    if (data.size() < 21 || data[0] != 'F' || data[1] != 'W' || data[2] != 'S') return false;
    movie.version = data[3];
    Reader header(data, 4, data.size());
    size_t length = header.U32();
    // The smaller of the declared and the real size counts. A declared length below 8 leaves r an
    // empty range, so Parse returns false.
    size_t end = length < data.size() ? length : data.size();
    Reader r(data, 8, end);
    int n = static_cast<int>(r.Bits(5));
    movie.xMin = r.SignedBits(n);
    movie.xMax = r.SignedBits(n);
    movie.yMin = r.SignedBits(n);
    movie.yMax = r.SignedBits(n);
    r.Align();
    movie.frameRate = r.U16() / 256.0;
    movie.frameCount = static_cast<int>(r.U16());
    if (r.Failed() || movie.xMax <= movie.xMin || movie.yMax <= movie.yMin) return false;

    DisplayList list;
    size_t pos = r.Position();
    while (pos + 2 <= end) {
        Reader head(data, pos, end);
        unsigned codeAndLength = head.U16();
        // The low six bits hold the length: 0x0243 is code 9 with 3 bytes of body.
        unsigned code = codeAndLength >> 6;
        size_t tagLength = codeAndLength & 0x3F;
        if (tagLength == 0x3F) tagLength = head.U32();
        if (head.Failed()) break;
        size_t body = head.Position();
        // body is at most end here, so the subtraction cannot wrap, while body + tagLength could.
        if (tagLength > end - body) break;
        pos = body + tagLength;
        Reader t(data, body, pos);
        switch (code) {
        // This break leaves only the switch; setting pos to end is what stops the loop.
        case TagEnd: pos = end; break;
        case TagShowFrame: movie.frames.push_back(list); break;
        case TagSetBackgroundColor: movie.background = t.Rgb(); break;
        case TagDefineShape:
        case TagDefineShape2:
        case TagDefineShape3: {
            int id = 0;
            Shape shape;
            if (ReadShape(t, static_cast<int>(code), id, shape)) movie.shapes[id] = shape;
            break;
        }
        case TagPlaceObject: {
            Placed placed;
            placed.character = static_cast<int>(t.U16());
            int depth = static_cast<int>(t.U16());
            placed.matrix = ReadMatrix(t);
            if (!t.Failed()) list[depth] = placed;
            break;
        }
        case TagPlaceObject2: {
            unsigned flags = t.Byte();
            int depth = static_cast<int>(t.U16());
            Placed placed;
            auto found = list.find(depth);
            // A change starts from what stands at the depth: flags 0x05 sets a new matrix and
            // keeps the character. Without a character in the tag and with nothing at the depth,
            // the tag is ignored below.
            if ((flags & 0x01) && found != list.end()) placed = found->second;
            if (flags & 0x02) placed.character = static_cast<int>(t.U16());
            if (flags & 0x04) placed.matrix = ReadMatrix(t);
            if (!t.Failed() && ((flags & 0x02) || found != list.end())) list[depth] = placed;
            break;
        }
        case TagRemoveObject: {
            t.U16();
            list.erase(static_cast<int>(t.U16()));
            break;
        }
        case TagRemoveObject2: list.erase(static_cast<int>(t.U16())); break;
        default: break;
        }
    }
    return true;
}

}  // namespace swf
