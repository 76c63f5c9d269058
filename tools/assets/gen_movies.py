#!/usr/bin/python3
"""Draws the two animations of the wizard's cable guide page as SWF movies.

Output: wizard/movies/paral.swf (a parallel cable going into the printer's
port) and wizard/movies/usb.swf (a USB cable going into the computer's
port). Run from anywhere:  python3 tools/assets/gen_movies.py [--out DIR]

Each movie is an uncompressed SWF file ("FWS", version 5) of plain vector
shapes: DefineShape (solid fills and outlines, straight edges only),
PlaceObject2 / RemoveObject2 to move them, ShowFrame per frame. Python's
standard library only; the output is byte-identical from run to run, so the
files stay committed beside the program sources.
"""

import argparse
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
OUT_DIR = os.path.join(ROOT, "wizard", "movies")

# Stage in pixels (the page's controls are about 1.25 times as wide as high).
WIDTH, HEIGHT = 240, 192
FRAME_RATE = 8            # frames per second
TWIPS = 20                # twips per pixel
SWF_VERSION = 5

# Frames: the plug travels in MOVE_FRAMES steps, then rests with a tick.
MOVE_FRAMES = 10
REST_FRAMES = 6
TRAVEL = 80               # pixels below its place where the plug starts

WHITE = (255, 255, 255)
PANEL = (220, 224, 232)
PANEL_LINE = (120, 128, 146)
METAL = (190, 196, 208)
METAL_DARK = (140, 146, 160)
HOLE = (40, 44, 58)
PLASTIC = (74, 78, 90)
PLASTIC_DARK = (52, 56, 66)
CABLE = (88, 92, 104)
GOLD = (214, 170, 60)
BLUE = (40, 98, 206)
GREEN = (40, 160, 80)

# Tag codes.
END, SHOW_FRAME, DEFINE_SHAPE, SET_BACKGROUND, PLACE_OBJECT2, REMOVE_OBJECT2 = 0, 1, 2, 9, 26, 28


class Bits:
    """Writes bit fields, most significant bit first, as SWF records do."""

    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.count = 0

    def unsigned(self, value, nbits):
        assert 0 <= value < (1 << nbits), (value, nbits)
        for i in range(nbits - 1, -1, -1):
            self.acc = (self.acc << 1) | ((value >> i) & 1)
            self.count += 1
            if self.count == 8:
                self.out.append(self.acc)
                self.acc = self.count = 0

    def signed(self, value, nbits):
        assert signed_bits(value) <= nbits, (value, nbits)
        self.unsigned(value & ((1 << nbits) - 1), nbits)

    def align(self):
        if self.count:
            self.out.append(self.acc << (8 - self.count))
            self.acc = self.count = 0

    def bytes(self):
        self.align()
        return bytes(self.out)


def signed_bits(*values):
    """Bits of the smallest signed field that holds every value."""
    n = 1
    for v in values:
        n = max(n, (v if v >= 0 else ~v).bit_length() + 1)
    return n


def rect(xmin, xmax, ymin, ymax):
    b = Bits()
    n = signed_bits(xmin, xmax, ymin, ymax)
    b.unsigned(n, 5)
    for v in (xmin, xmax, ymin, ymax):
        b.signed(v, n)
    return b.bytes()


def tag(code, body=b""):
    if len(body) < 0x3F:
        return struct.pack("<H", (code << 6) | len(body)) + body
    return struct.pack("<HI", (code << 6) | 0x3F, len(body)) + body


def clockwise(points):
    """The outline turned clockwise on screen (y down): the inside lies on the
    right of every edge, where fill style 1 belongs."""
    area = sum(x1 * y2 - x2 * y1 for (x1, y1), (x2, y2) in zip(points, points[1:] + points[:1]))
    return points if area > 0 else list(reversed(points))


def define_shape(shape_id, parts):
    """parts: (fill colour, outline colour or None, [(x, y) pixels, ...]) in
    drawing order; each is one closed polygon."""
    fills, lines = [], []
    for fill, line, _ in parts:
        if fill not in fills:
            fills.append(fill)
        if line is not None and line not in lines:
            lines.append(line)
    assert len(fills) < 255 and len(lines) < 255
    xs = [x for _, _, pts in parts for x, _ in pts]
    ys = [y for _, _, pts in parts for _, y in pts]
    body = bytearray(struct.pack("<H", shape_id))
    body += rect(min(xs) * TWIPS - TWIPS, max(xs) * TWIPS + TWIPS, min(ys) * TWIPS - TWIPS, max(ys) * TWIPS + TWIPS)
    body.append(len(fills))
    for r, g, bl in fills:
        body += bytes((0x00, r, g, bl))  # solid fill
    body.append(len(lines))
    for r, g, bl in lines:
        body += struct.pack("<H", TWIPS) + bytes((r, g, bl))  # one pixel wide
    fill_bits = max(1, len(fills).bit_length())
    line_bits = max(1, len(lines).bit_length()) if lines else 0
    b = Bits()
    b.unsigned(fill_bits, 4)
    b.unsigned(line_bits, 4)
    for fill, line, pts in parts:
        pts = [(x * TWIPS, y * TWIPS) for x, y in clockwise(pts)]
        # Style change: move to the first corner, fill 0 none, fill 1 the
        # part's colour, the part's outline (0: none).
        b.unsigned(0, 1)  # style change record
        b.unsigned(0, 1)  # no new styles
        b.unsigned(1 if line_bits else 0, 1)
        b.unsigned(1, 1)  # fill style 1
        b.unsigned(1, 1)  # fill style 0
        b.unsigned(1, 1)  # move to
        x0, y0 = pts[0]
        n = signed_bits(x0, y0)
        b.unsigned(n, 5)
        b.signed(x0, n)
        b.signed(y0, n)
        b.unsigned(0, fill_bits)
        b.unsigned(fills.index(fill) + 1, fill_bits)
        if line_bits:
            b.unsigned(lines.index(line) + 1 if line is not None else 0, line_bits)
        x, y = x0, y0
        for nx, ny in pts[1:] + pts[:1]:
            dx, dy = nx - x, ny - y
            n = max(2, signed_bits(dx, dy))
            b.unsigned(1, 1)  # edge record
            b.unsigned(1, 1)  # straight
            b.unsigned(n - 2, 4)
            b.unsigned(1, 1)  # general line
            b.signed(dx, n)
            b.signed(dy, n)
            x, y = nx, ny
    b.unsigned(0, 6)  # end of shape
    body += b.bytes()
    return tag(DEFINE_SHAPE, bytes(body))


def matrix(tx, ty):
    b = Bits()
    b.unsigned(0, 1)  # no scale
    b.unsigned(0, 1)  # no rotation
    n = signed_bits(tx, ty) if (tx or ty) else 0
    b.unsigned(n, 5)
    if n:
        b.signed(tx, n)
        b.signed(ty, n)
    return b.bytes()


def place(depth, shape_id, dx=0, dy=0):
    return tag(PLACE_OBJECT2, bytes((0x06,)) + struct.pack("<HH", depth, shape_id) + matrix(dx * TWIPS, dy * TWIPS))


def move(depth, dx, dy):
    return tag(PLACE_OBJECT2, bytes((0x05,)) + struct.pack("<H", depth) + matrix(dx * TWIPS, dy * TWIPS))


def remove(depth):
    return tag(REMOVE_OBJECT2, struct.pack("<H", depth))


def box(x0, y0, x1, y1):
    return [(x0, y0), (x1, y0), (x1, y1), (x0, y1)]


def arrow():
    """An upward arrow right of the plug."""
    return [(BLUE, None, [(204, 96), (222, 116), (210, 116), (210, 146), (198, 146), (198, 116), (186, 116)])]


def tick():
    return [(GREEN, None, [(196, 22), (204, 14), (214, 26), (232, 6), (238, 14), (214, 40)])]


def parallel_parts():
    """The printer's back with its port, and the parallel plug with its cable
    in the place where it sits in the port."""
    panel = [
        (PANEL, PANEL_LINE, box(16, 6, 224, 62)),
        # The port: a trapezoid shell with a dark opening and a row of contacts.
        (METAL_DARK, PANEL_LINE, [(62, 20), (178, 20), (170, 50), (70, 50)]),
        (HOLE, None, [(68, 24), (172, 24), (166, 46), (74, 46)]),
    ]
    for i in range(18):
        x = 76 + i * 5
        panel.append((GOLD, None, box(x, 33, x + 3, 37)))
    plug = [
        (CABLE, None, box(114, 90, 126, 260)),
        (PLASTIC, PLASTIC_DARK, [(78, 48), (162, 48), (154, 92), (86, 92)]),
        (PLASTIC_DARK, None, box(100, 60, 140, 64)),
        (PLASTIC_DARK, None, box(100, 70, 140, 74)),
        (METAL, METAL_DARK, [(70, 25), (170, 25), (164, 48), (76, 48)]),
        (HOLE, None, [(80, 30), (160, 30), (156, 42), (84, 42)]),
    ]
    return panel, plug


def usb_parts():
    """The computer's side with its USB port, and the USB plug with its cable
    in the place where it sits in the port."""
    panel = [
        (PANEL, PANEL_LINE, box(16, 6, 224, 62)),
        # Two ventilation slots and the port: a metal frame, a dark opening
        # and the contact tongue in its upper half.
        (METAL_DARK, None, box(30, 16, 70, 20)),
        (METAL_DARK, None, box(30, 26, 70, 30)),
        (METAL, PANEL_LINE, box(88, 24, 152, 48)),
        (HOLE, None, box(92, 28, 148, 44)),
        (WHITE, None, box(96, 29, 144, 35)),
    ]
    plug = [
        (CABLE, None, box(114, 96, 126, 260)),
        (PLASTIC_DARK, None, box(104, 90, 136, 100)),
        (PLASTIC, PLASTIC_DARK, box(86, 52, 154, 92)),
        (PLASTIC_DARK, None, box(96, 60, 144, 63)),
        (PLASTIC_DARK, None, box(96, 80, 144, 83)),
        (METAL, METAL_DARK, box(93, 29, 147, 52)),
        (HOLE, None, box(106, 38, 114, 43)),
        (HOLE, None, box(126, 38, 134, 43)),
    ]
    return panel, plug


def movie(panel, plug):
    """A whole movie: the port stays, the plug rises into it while an arrow
    blinks, then a tick shows that it sits."""
    shapes = [(1, panel), (2, plug), (3, arrow()), (4, tick())]
    body = bytearray()
    body += struct.pack("<H", FRAME_RATE << 8)
    frames = MOVE_FRAMES + REST_FRAMES
    body += struct.pack("<H", frames)
    tags = bytearray(tag(SET_BACKGROUND, bytes(WHITE)))
    for shape_id, shape_parts in shapes:
        tags += define_shape(shape_id, shape_parts)
    for frame in range(frames):
        offset = round(TRAVEL * (MOVE_FRAMES - 1 - frame) / (MOVE_FRAMES - 1)) if frame < MOVE_FRAMES else 0
        if frame == 0:
            tags += place(1, 1)
            tags += place(2, 2, 0, offset)
            tags += place(3, 3)
        elif frame < MOVE_FRAMES:
            tags += move(2, 0, offset)
            if frame % 2:
                tags += remove(3)
            elif frame < MOVE_FRAMES - 1:
                tags += place(3, 3)
        if frame == MOVE_FRAMES:
            tags += place(4, 4)
        tags += tag(SHOW_FRAME)
    tags += tag(END)
    header_rest = rect(0, WIDTH * TWIPS, 0, HEIGHT * TWIPS) + bytes(body) + bytes(tags)
    length = 8 + len(header_rest)
    return b"FWS" + bytes((SWF_VERSION,)) + struct.pack("<I", length) + header_rest


def main():
    parser = argparse.ArgumentParser(description="Draws the cable guide's movies.")
    parser.add_argument("--out", default=OUT_DIR, help="folder for paral.swf and usb.swf")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    for name, parts in (("paral.swf", parallel_parts()), ("usb.swf", usb_parts())):
        data = movie(*parts)
        with open(os.path.join(args.out, name), "wb") as f:
            f.write(data)
        print("%s: %d bytes, %d x %d, %d frames at %d fps" % (name, len(data), WIDTH, HEIGHT,
                                                            MOVE_FRAMES + REST_FRAMES, FRAME_RATE))


if __name__ == "__main__":
    main()
