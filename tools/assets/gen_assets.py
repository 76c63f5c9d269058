#!/usr/bin/python3
"""Draws every bitmap, icon and the cursor of the Korean language module.

Output: lang/res/*.bmp, *.ico, *.cur and lang/assets.rc (resource statements).
Run from anywhere:  python3 tools/assets/gen_assets.py [--sheet contact.png]

Everything is drawn from code (Pillow + the Nanum fonts); the output is
byte-identical from run to run, so the generated files can stay committed.
"""

import math
import os
import struct
import sys

from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
LANG_DIR = os.path.join(ROOT, "lang")
RES_DIR = os.path.join(LANG_DIR, "res")

FONT_DIR = "/usr/share/fonts/truetype/nanum"

# Colours the program treats specially.
SHAPE_KEY = (0, 255, 0)        # cut out of the main dialog's window region (tolerance 17)
SIDE_KEY = (148, 180, 253)     # transparent colour of the side buttons and the close button
LOGO_KEY = (255, 0, 0)         # transparent colour of the logo button
WHITE_KEY = (255, 255, 255)    # transparent colour of the page buttons
BLACK_KEY = (0, 0, 0)          # transparent colour of the link buttons of the information page

# Main dialog geometry (pixels of the 570 x 300 window).
DLG_W, DLG_H = 570, 300
DLG_RADIUS = 14
HEADER_H = 56
SIDE_PANEL = (10, 76, 187, 292)
SIDE_PANEL_FILL = (224, 234, 251)
CARD = (196, 64, 558, 292)
SIDE_BTN_X = 14 + (170 - 163) // 2          # picture centred in its 170 x 51 window
SIDE_BTN_Y0 = 76 + (51 - 42) // 2
SIDE_BTN_STEP = 42
CLOSE_POS = (540, 7)
LOGO_POS = (10, 10)

# Palette of the drawing.
NAVY = (30, 52, 104)
INK = (52, 62, 86)
GREY_TEXT = (112, 122, 142)
BLUE_TOP = (98, 160, 244)
BLUE_BOTTOM = (40, 98, 206)
BLUE_DARK = (26, 70, 160)
GREEN_TOP = (96, 206, 120)
GREEN_BOTTOM = (40, 160, 80)
RED_TOP = (246, 110, 100)
RED_BOTTOM = (206, 56, 56)
ORANGE_TOP = (255, 184, 76)
ORANGE_BOTTOM = (236, 128, 30)
NEAR_WHITE = (251, 252, 255)


# ---------------------------------------------------------------------------
# Fonts and text

_fonts = {}


def font(name, size):
    key = (name, size)
    if key not in _fonts:
        _fonts[key] = ImageFont.truetype(os.path.join(FONT_DIR, name + ".ttf"), size)
    return _fonts[key]


ROUND_B = "NanumSquareRoundB"
ROUND_R = "NanumSquareRoundR"
GOTHIC = "NanumGothic"
GOTHIC_B = "NanumGothicBold"
BARUN = "NanumBarunGothic"
BARUN_B = "NanumBarunGothicBold"


class LayoutError(Exception):
    pass


def _intersects(a, b):
    return a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]


class Sheet:
    """A finished-resolution RGB picture with a record of what occupies it.

    Every text goes through here: it must lie inside the picture (and inside
    the box it was given) and must not touch anything placed before it.
    """

    def __init__(self, img, name):
        self.img = img.convert("RGB")
        self.name = name
        self.draw = ImageDraw.Draw(self.img)
        self.taken = []

    def occupy(self, box, what):
        box = tuple(int(round(v)) for v in box)
        for other, label in self.taken:
            if _intersects(box, other):
                raise LayoutError("%s: %s %s overlaps %s %s" % (self.name, what, box, label, other))
        self.taken.append((box, what))

    def text(self, xy, txt, face, fill, anchor="ls", within=None):
        bbox = self.draw.textbbox(xy, txt, font=face, anchor=anchor)
        area = within or (0, 0, self.img.width, self.img.height)
        if bbox[0] < area[0] or bbox[1] < area[1] or bbox[2] > area[2] or bbox[3] > area[3]:
            raise LayoutError("%s: text %r %s leaves %s" % (self.name, txt, bbox, area))
        self.occupy(bbox, repr(txt))
        self.draw.text(xy, txt, font=face, fill=fill, anchor=anchor)
        return bbox

    def text_centered(self, box, txt, name, size, fill, min_size=9, pad=0):
        """Centre txt in box, shrinking the font until it fits."""
        while True:
            face = font(name, size)
            width = self.draw.textlength(txt, font=face)
            if width <= (box[2] - box[0]) - 2 * pad or size <= min_size:
                break
            size -= 1
        x = (box[0] + box[2]) / 2.0 - width / 2.0
        y = baseline_for_center(face, (box[1] + box[3]) / 2.0)
        x, y = int(round(x)), int(round(y))
        self.text((x, y), txt, face, fill, "ls", within=box)
        return size


def baseline_for_center(face, cy):
    """Baseline that centres Hangul ink vertically on cy."""
    l, t, r, b = face.getbbox("가", anchor="ls")
    return cy - (t + b) / 2.0


# ---------------------------------------------------------------------------
# Supersampled vector drawing

def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(len(a)))


def rgba(c, a=255):
    return tuple(c[:3]) + ((c[3],) if len(c) > 3 else (a,))


def colour_at(stops, t):
    t = min(1.0, max(0.0, t))
    for j in range(len(stops) - 1):
        t0, c0 = stops[j]
        t1, c1 = stops[j + 1]
        if t0 <= t <= t1:
            return mix(c0, c1, 0.0 if t1 == t0 else (t - t0) / (t1 - t0))
    return stops[-1][1] if t > stops[-1][0] else stops[0][1]


def gradient_span(size, start, g0, g1, stops, horizontal):
    """Gradient image of `size` whose first pixel along the axis lies at `start`;
    the colour runs from g0 to g1 on that axis and stays constant outside."""
    w, h = size
    n = w if horizontal else h
    stops = [(t, rgba(c)) for t, c in stops]
    line = Image.new("RGBA", (n, 1) if horizontal else (1, n))
    px = line.load()
    span = max(1.0, g1 - g0 - 1)
    for i in range(n):
        c = colour_at(stops, (start + i - g0) / span)
        px[(i, 0) if horizontal else (0, i)] = c
    return line.resize((w, h), Image.NEAREST)


class Grad:
    def __init__(self, stops, horizontal=False, box=None):
        if not isinstance(stops[0][0], (int, float)) or len(stops[0]) != 2:
            stops = [(0.0, stops[0]), (1.0, stops[1])]
        self.stops = stops
        self.horizontal = horizontal
        self.box = box


class Painter:
    """Draws shapes at s times the final size; picture() scales down."""

    def __init__(self, w, h, s=4, bg=None):
        self.w, self.h, self.s = w, h, s
        self.img = Image.new("RGBA", (w * s, h * s), rgba(bg) if bg else (0, 0, 0, 0))

    def S(self, v):
        return v * self.s

    def _paint(self, bbox, draw_fn, fill, blur=0):
        s = self.s
        margin = int(math.ceil(blur * s * 3)) + 2
        x0 = max(0, int(math.floor(bbox[0] * s)) - margin)
        y0 = max(0, int(math.floor(bbox[1] * s)) - margin)
        x1 = min(self.w * s, int(math.ceil(bbox[2] * s)) + margin)
        y1 = min(self.h * s, int(math.ceil(bbox[3] * s)) + margin)
        if x1 <= x0 or y1 <= y0:
            return
        mask = Image.new("L", (x1 - x0, y1 - y0), 0)
        draw_fn(ImageDraw.Draw(mask), x0, y0)
        if blur:
            mask = mask.filter(ImageFilter.GaussianBlur(blur * s))
        if isinstance(fill, Grad):
            gb = fill.box or bbox
            if fill.horizontal:
                paint = gradient_span((x1 - x0, y1 - y0), x0, gb[0] * s, gb[2] * s, fill.stops, True)
            else:
                paint = gradient_span((x1 - x0, y1 - y0), y0, gb[1] * s, gb[3] * s, fill.stops, False)
        else:
            paint = Image.new("RGBA", (x1 - x0, y1 - y0), rgba(fill))
        alpha = ImageChops.multiply(paint.getchannel("A"), mask)
        paint.putalpha(alpha)
        self.img.alpha_composite(paint, (x0, y0))

    # shapes ------------------------------------------------------------
    def _box(self, box, ox, oy, inset=0.0):
        s = self.s
        return (box[0] * s - ox + inset * s, box[1] * s - oy + inset * s,
                box[2] * s - ox - 1 - inset * s, box[3] * s - oy - 1 - inset * s)

    def rrect(self, box, r, fill=None, outline=None, width=1.0, blur=0):
        s = self.s
        if fill is not None:
            self._paint(box, lambda d, ox, oy: d.rounded_rectangle(
                self._box(box, ox, oy), radius=max(0, r * s), fill=255), fill, blur)
        if outline is not None:
            def ring(d, ox, oy):
                d.rounded_rectangle(self._box(box, ox, oy), radius=max(0, r * s), fill=255)
                d.rounded_rectangle(self._box(box, ox, oy, width), radius=max(0, (r - width) * s), fill=0)
            self._paint(box, ring, outline)

    def rect(self, box, fill):
        self.rrect(box, 0, fill)

    def ellipse(self, box, fill=None, outline=None, width=1.0, blur=0):
        if fill is not None:
            self._paint(box, lambda d, ox, oy: d.ellipse(self._box(box, ox, oy), fill=255), fill, blur)
        if outline is not None:
            def ring(d, ox, oy):
                d.ellipse(self._box(box, ox, oy), fill=255)
                d.ellipse(self._box(box, ox, oy, width), fill=0)
            self._paint(box, ring, outline)

    def circle(self, c, r, fill=None, outline=None, width=1.0):
        self.ellipse((c[0] - r, c[1] - r, c[0] + r, c[1] + r), fill, outline, width)

    def polygon(self, pts, fill, blur=0):
        s = self.s
        xs = [p[0] for p in pts]
        ys = [p[1] for p in pts]
        box = (min(xs), min(ys), max(xs), max(ys))
        self._paint(box, lambda d, ox, oy: d.polygon(
            [(x * s - ox, y * s - oy) for x, y in pts], fill=255), fill, blur)

    def line(self, pts, fill, width, caps=True):
        s = self.s
        xs = [p[0] for p in pts]
        ys = [p[1] for p in pts]
        hw = width / 2.0
        box = (min(xs) - hw, min(ys) - hw, max(xs) + hw, max(ys) + hw)

        def fn(d, ox, oy):
            sp = [(x * s - ox, y * s - oy) for x, y in pts]
            d.line(sp, fill=255, width=max(1, int(round(width * s))), joint="curve")
            if caps:
                for x, y in (sp[0], sp[-1]):
                    d.ellipse((x - hw * s, y - hw * s, x + hw * s, y + hw * s), fill=255)
        self._paint(box, fn, fill)

    def arc(self, c, r, start, end, fill, width):
        s = self.s
        box = (c[0] - r, c[1] - r, c[0] + r, c[1] + r)

        def fn(d, ox, oy):
            d.arc((box[0] * s - ox, box[1] * s - oy, box[2] * s - ox, box[3] * s - oy),
                  start, end, fill=255, width=max(1, int(round(width * s))))
            for ang in (start, end):
                a = math.radians(ang)
                x = (c[0] + (r - width / 2.0) * math.cos(a)) * s - ox
                y = (c[1] + (r - width / 2.0) * math.sin(a)) * s - oy
                hw = width / 2.0 * s
                d.ellipse((x - hw, y - hw, x + hw, y + hw), fill=255)
        self._paint(box, fn, fill)

    def chord(self, box, start, end, fill):
        self._paint(box, lambda d, ox, oy: d.chord(self._box(box, ox, oy), start, end, fill=255), fill)

    def picture(self):
        """Scaled down, straight (not premultiplied) RGBA."""
        return self.img.convert("RGBa").reduce(self.s).convert("RGBA")


# ---------------------------------------------------------------------------
# Glyphs and the mascot

def glyph(p, kind, c, r, col):
    """White-ish symbol of radius r centred on c (drawn inside badges and buttons)."""
    cx, cy = c

    def P(x, y):
        return (cx + x * r, cy + y * r)

    w = max(0.9, 0.2 * r)
    if kind == "check":
        p.line([P(-0.48, 0.02), P(-0.13, 0.36), P(0.5, -0.34)], col, w * 1.1)
    elif kind == "x":
        p.line([P(-0.36, -0.36), P(0.36, 0.36)], col, w * 1.1)
        p.line([P(-0.36, 0.36), P(0.36, -0.36)], col, w * 1.1)
    elif kind in ("down", "up"):
        sgn = 1 if kind == "down" else -1
        p.line([P(0, -0.5 * sgn), P(0, 0.08 * sgn)], col, w * 1.15)
        p.polygon([P(-0.42, 0.0 * sgn), P(0.42, 0.0 * sgn), P(0, 0.52 * sgn)], col)
    elif kind == "alert":
        p.line([P(0, -0.5), P(0, 0.1)], col, w * 1.1)
        p.circle(P(0, 0.4), 0.13 * r, col)
    elif kind == "search":
        p.ellipse((cx - 0.47 * r, cy - 0.47 * r, cx + 0.17 * r, cy + 0.17 * r), outline=col, width=w * 0.8)
        p.line([P(0.14, 0.14), P(0.5, 0.5)], col, w * 1.1)
    elif kind == "info":
        p.circle(P(0, -0.43), 0.13 * r, col)
        p.line([P(0, -0.12), P(0, 0.5)], col, w * 1.1)
    elif kind == "gear":
        pts = []
        teeth = 8
        for k in range(teeth * 4):
            a = 2 * math.pi * k / (teeth * 4)
            rr = 0.56 if (k % 4) in (0, 1) else 0.40
            pts.append(P(rr * math.cos(a), rr * math.sin(a)))
        p.polygon(pts, col)
    elif kind in ("refresh", "reset"):
        # clockwise arrow for refresh; its mirror image for reset
        ww = w * 0.9
        rc = 0.40 * r
        a0, a1 = -50.0, 205.0
        if kind == "reset":
            a0, a1 = 180.0 - a1, 180.0 - a0
        p.arc((cx, cy), rc + ww / 2.0, a0, a1, col, ww)
        a = math.radians(a1 if kind == "refresh" else a0)
        px_, py_ = cx + rc * math.cos(a), cy + rc * math.sin(a)
        tx, ty = -math.sin(a), math.cos(a)
        if kind == "reset":
            tx, ty = -tx, -ty
        nx, ny = math.cos(a), math.sin(a)
        hs = 0.30 * r
        p.polygon([(px_ + nx * hs, py_ + ny * hs), (px_ - nx * hs, py_ - ny * hs),
                   (px_ + tx * hs * 1.3, py_ + ty * hs * 1.3)], col)
    elif kind == "log":
        p.rrect((cx - 0.36 * r, cy - 0.5 * r, cx + 0.36 * r, cy + 0.5 * r), 0.08 * r, outline=col, width=w * 0.7)
        for k, y in enumerate((-0.24, 0.0, 0.24)):
            p.line([P(-0.18, y), P(0.18 if k < 2 else 0.05, y)], col, w * 0.6)
    elif kind == "pulse":
        p.line([P(-0.6, 0.05), P(-0.3, 0.05), P(-0.15, -0.38), P(0.05, 0.42), P(0.2, -0.12),
                P(0.3, 0.05), P(0.6, 0.05)], col, w * 0.75)
    elif kind == "disc":
        p.circle(P(0, 0), 0.5 * r, None, col, w * 0.8)
        p.circle(P(0, 0), 0.14 * r, col)
    elif kind == "copy":
        p.rrect((cx - 0.45 * r, cy - 0.45 * r, cx + 0.15 * r, cy + 0.25 * r), 0.08 * r, outline=col, width=w * 0.6)
        p.rrect((cx - 0.15 * r, cy - 0.2 * r, cx + 0.45 * r, cy + 0.5 * r), 0.08 * r, outline=col, width=w * 0.6)
    elif kind == "home":
        p.polygon([P(0, -0.55), P(0.55, -0.02), P(0.38, -0.02), P(0.38, 0.5), P(0.1, 0.5),
                   P(0.1, 0.18), P(-0.1, 0.18), P(-0.1, 0.5), P(-0.38, 0.5), P(-0.38, -0.02),
                   P(-0.55, -0.02)], col)
    elif kind == "trash":
        p.rrect((cx - 0.32 * r, cy - 0.28 * r, cx + 0.32 * r, cy + 0.52 * r), 0.07 * r, col)
        p.line([P(-0.46, -0.4), P(0.46, -0.4)], col, w * 0.6)
        p.line([P(-0.12, -0.52), P(0.12, -0.52)], col, w * 0.6)
    elif kind == "ok":
        p.line([P(-0.48, 0.02), P(-0.13, 0.36), P(0.5, -0.34)], col, w)
    return kind


BADGE_COLOURS = {
    "blue": (BLUE_TOP, BLUE_BOTTOM),
    "green": (GREEN_TOP, GREEN_BOTTOM),
    "red": (RED_TOP, RED_BOTTOM),
    "orange": (ORANGE_TOP, ORANGE_BOTTOM),
    "navy": ((84, 120, 196), (40, 66, 140)),
}


def badge(p, c, r, kind, colour="blue", ring=True):
    top, bottom = BADGE_COLOURS[colour]
    if ring:
        p.circle((c[0], c[1] + r * 0.08), r * 1.02, (20, 40, 90, 40))
        p.circle(c, r, NEAR_WHITE)
    inner = r * (0.86 if ring else 1.0)
    p.ellipse((c[0] - inner, c[1] - inner, c[0] + inner, c[1] + inner),
              Grad([top, bottom], box=(c[0] - inner, c[1] - inner, c[0] + inner, c[1] + inner)))
    if kind == "gear":
        glyph(p, "gear", c, inner, NEAR_WHITE)
        p.circle(c, 0.17 * inner, bottom)
    else:
        glyph(p, kind, c, inner, NEAR_WHITE)


def mascot(p, c, W, mood="happy", sheet=0.26, arms=None, led=None, lines=True):
    """The product's mascot: a small round printer with a face.

    c is the centre of the body, W its width; the paper sheet sticks out of the
    top slot by sheet * W; returns the bounding box of the drawing.
    """
    cx, cy = c
    H = 0.72 * W
    bx0, by0, bx1, by1 = cx - W / 2, cy - H / 2, cx + W / 2, cy + H / 2
    outline = (34, 68, 142)
    ow = max(0.8, 0.035 * W)

    # ground shadow
    p.ellipse((cx - 0.48 * W, by1 + 0.02 * W, cx + 0.48 * W, by1 + 0.14 * W), (20, 40, 90, 45))
    # feet
    for sx in (-1, 1):
        p.rrect((cx + sx * 0.30 * W - 0.09 * W, by1 - 0.04 * W, cx + sx * 0.30 * W + 0.09 * W, by1 + 0.08 * W),
                0.05 * W, outline)
    # arms behind the body
    if arms:
        for side, pose in (("l", arms[0]), ("r", arms[1])):
            sx = -1 if side == "l" else 1
            sh = (cx + sx * 0.46 * W, cy + 0.06 * H)
            if pose == "up":
                hand = (cx + sx * 0.66 * W, cy - 0.42 * H)
                mid = (cx + sx * 0.64 * W, cy - 0.02 * H)
            elif pose == "out":
                hand = (cx + sx * 0.70 * W, cy + 0.02 * H)
                mid = (cx + sx * 0.60 * W, cy + 0.14 * H)
            else:  # down
                hand = (cx + sx * 0.62 * W, cy + 0.40 * H)
                mid = (cx + sx * 0.58 * W, cy + 0.20 * H)
            p.line([sh, mid, hand], outline, 0.075 * W)
            p.circle(hand, 0.075 * W, (252, 253, 255), outline, ow)
    # paper sheet in the top slot
    if sheet > 0:
        sx0, sx1 = cx - 0.27 * W, cx + 0.27 * W
        sy0 = by0 + 0.06 * W - sheet * W
        p.rect((sx0, sy0, sx1, by0 + 0.12 * W), (150, 164, 190))
        p.rect((sx0 + ow * 0.8, sy0 + ow * 0.8, sx1 - ow * 0.8, by0 + 0.12 * W), (253, 254, 255))
        if lines:
            yy = sy0 + 0.07 * W
            k = 0
            while yy < by0 - 0.02 * W:
                p.line([(sx0 + 0.07 * W, yy), (sx1 - (0.07 if k % 2 == 0 else 0.2) * W, yy)],
                       (140, 176, 232), max(0.6, 0.028 * W))
                yy += 0.07 * W
                k += 1
    # body
    p.rrect((bx0, by0, bx1, by1), 0.22 * W, Grad([(124, 178, 248), (56, 112, 214)]))
    p.rrect((bx0, by0, bx1, by1), 0.22 * W, outline=outline, width=ow)
    # glossy top
    p.rrect((bx0 + 0.08 * W, by0 + 0.04 * W, bx1 - 0.08 * W, by0 + 0.13 * W), 0.05 * W, (255, 255, 255, 60))
    # paper slot
    p.rrect((cx - 0.32 * W, by0 + 0.07 * W, cx + 0.32 * W, by0 + 0.13 * W), 0.03 * W, (30, 50, 104))
    # status light
    led_col = {"green": (120, 236, 140), "red": (255, 96, 90), "amber": (255, 196, 60)}[led or "green"]
    p.circle((bx1 - 0.12 * W, by0 + 0.10 * W), 0.035 * W, led_col)
    # face panel
    fx0, fy0, fx1, fy1 = cx - 0.38 * W, by0 + 0.19 * W, cx + 0.38 * W, by1 - 0.08 * W
    p.rrect((fx0, fy0, fx1, fy1), 0.13 * W, Grad([(253, 254, 255), (220, 233, 252)]))
    p.rrect((fx0, fy0, fx1, fy1), 0.13 * W, outline=(150, 178, 226), width=max(0.5, 0.015 * W))
    ey = (fy0 + fy1) / 2 - 0.02 * W
    eye_col = (32, 42, 78)
    for sx in (-1, 1):
        ex = cx + sx * 0.16 * W
        if mood == "sad":
            p.ellipse((ex - 0.05 * W, ey - 0.055 * W, ex + 0.05 * W, ey + 0.075 * W), eye_col)
            # drooping brows
            p.line([(ex - sx * 0.07 * W, ey - 0.13 * W), (ex + sx * 0.06 * W, ey - 0.09 * W)],
                   eye_col, 0.025 * W)
        elif mood == "worried":
            p.ellipse((ex - 0.05 * W, ey - 0.07 * W, ex + 0.05 * W, ey + 0.07 * W), eye_col)
            p.line([(ex - sx * 0.07 * W, ey - 0.14 * W), (ex + sx * 0.06 * W, ey - 0.10 * W)],
                   eye_col, 0.025 * W)
        elif mood == "focus":
            p.ellipse((ex - 0.05 * W, ey - 0.06 * W, ex + 0.05 * W, ey + 0.06 * W), eye_col)
            p.line([(ex - 0.07 * W, ey - 0.12 * W), (ex + 0.07 * W, ey - 0.12 * W)], eye_col, 0.025 * W)
        else:
            p.ellipse((ex - 0.05 * W, ey - 0.07 * W, ex + 0.05 * W, ey + 0.07 * W), eye_col)
        if W >= 40:
            p.circle((ex - 0.018 * W, ey - 0.03 * W), 0.018 * W, (255, 255, 255))
    # cheeks
    if mood in ("happy", "focus"):
        for sx in (-1, 1):
            p.ellipse((cx + sx * 0.27 * W - 0.05 * W, ey + 0.06 * W, cx + sx * 0.27 * W + 0.05 * W,
                       ey + 0.11 * W), (255, 150, 170, 150))
    # mouth
    my = ey + 0.10 * W
    if mood == "happy":
        p.chord((cx - 0.08 * W, my - 0.07 * W, cx + 0.08 * W, my + 0.07 * W), 0, 180, (200, 64, 88))
    elif mood == "sad":
        p.arc((cx, my + 0.07 * W), 0.065 * W, 200, 340, eye_col, 0.025 * W)
    elif mood == "worried":
        p.line([(cx - 0.07 * W, my + 0.02 * W), (cx - 0.025 * W, my - 0.01 * W), (cx + 0.025 * W, my + 0.02 * W),
                (cx + 0.07 * W, my - 0.01 * W)], eye_col, 0.022 * W)
    elif mood == "focus":
        p.arc((cx, my - 0.03 * W), 0.06 * W, 30, 150, eye_col, 0.025 * W)
    top = by0 + 0.06 * W - sheet * W if sheet > 0 else by0
    return (cx - 0.5 * W - (0.25 * W if arms else 0), min(top, cy - 0.42 * H - (0.1 * W if arms else 0)),
            cx + 0.5 * W + (0.25 * W if arms else 0), by1 + 0.14 * W)


def speech_bubble(p, box, tail, fill=(255, 255, 255), outline=(150, 178, 226)):
    x0, y0, x1, y1 = box
    tx, ty = tail
    p.rrect((x0 + 1, y0 + 2, x1 + 1, y1 + 2), 9, (20, 40, 90, 30))
    p.polygon([(tx - 7, y1 - 2), (tx + 7, y1 - 2), (tx + 2, ty)], outline)
    p.rrect(box, 9, fill, outline, 1.2)
    p.polygon([(tx - 6, y1 - 3), (tx + 6, y1 - 3), (tx + 2, ty - 2)], fill)


# ---------------------------------------------------------------------------
# Palette reduction and file writers

def _near_shape_key(c):
    return c[0] <= 17 and c[1] >= 238 and c[2] <= 17


def to_indexed(rgb, colours, key=None, keep=None, dither=True, key_range=None):
    """Reduce an RGB picture to a palette of at most `colours` entries.

    Pixels where `keep` is 0 become exactly `key`; no other palette entry equals
    the key (or falls within `key_range`, a predicate on the colour).
    Returns (list of indices row by row, palette list of RGB tuples).
    """
    rgb = rgb.convert("RGB")
    n = colours - (1 if key is not None else 0)
    # The key area holds whatever lies behind the picture, so it costs no palette room.
    work = rgb
    q = work.quantize(colors=n, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE)
    raw = q.getpalette()[: n * 3]
    used = max(q.getdata()) + 1
    pal = [tuple(raw[i * 3: i * 3 + 3]) for i in range(used)]

    def bad(c):
        if key is None:
            return False
        return c == tuple(key) or (key_range is not None and key_range(c))

    fixed = []
    for c in pal:
        c = list(c)
        guard = 0
        while bad(tuple(c)) and guard < 40:
            if key_range is _near_shape_key:
                c[1] = 236
            else:
                c = [v + (1 if v < 128 else -1) for v in c]
            guard += 1
        fixed.append(tuple(c))
    pal = fixed
    palimg = Image.new("P", (1, 1))
    flat = []
    for i in range(256):
        flat.extend(pal[i] if i < len(pal) else pal[0])
    palimg.putpalette(flat)
    mapped = work.quantize(palette=palimg, dither=Image.Dither.FLOYDSTEINBERG if dither else Image.Dither.NONE)
    idx = list(mapped.getdata())
    idx = [i if i < len(pal) else 0 for i in idx]
    if key is not None:
        kidx = len(pal)
        pal.append(tuple(key))
        if keep is not None:
            kd = list(keep.getdata())
            idx = [kidx if kd[i] == 0 else v for i, v in enumerate(idx)]
    assert len(pal) <= colours
    return idx, pal


def bmp_bytes(size, bits, idx=None, pal=None, rgb=None):
    w, h = size
    if bits == 24:
        stride = (w * 3 + 3) & ~3
        px = rgb.convert("RGB").load()
        rows = []
        for y in range(h - 1, -1, -1):
            row = bytearray()
            for x in range(w):
                r, g, b = px[x, y]
                row += bytes((b, g, r))
            row += b"\0" * (stride - len(row))
            rows.append(bytes(row))
        palette = b""
    else:
        ncol = 1 << bits
        assert len(pal) <= ncol
        stride = ((w * bits + 31) // 32) * 4
        rows = []
        for y in range(h - 1, -1, -1):
            line = idx[y * w:(y + 1) * w]
            row = bytearray()
            if bits == 8:
                row += bytes(line)
            elif bits == 4:
                for x in range(0, w, 2):
                    hi = line[x]
                    lo = line[x + 1] if x + 1 < w else 0
                    row.append((hi << 4) | lo)
            elif bits == 1:
                for x in range(0, w, 8):
                    v = 0
                    for k in range(8):
                        if x + k < w and line[x + k]:
                            v |= 0x80 >> k
                    row.append(v)
            row += b"\0" * (stride - len(row))
            rows.append(bytes(row))
        palette = b"".join(bytes((c[2], c[1], c[0], 0)) for c in pal)
        palette += b"\0" * (4 * (ncol - len(pal)))
    pixels = b"".join(rows)
    return palette, pixels, stride


def write_bmp(path, img, bits, key=None, keep=None, dither=True, key_range=None):
    w, h = img.size
    if bits == 24:
        palette, pixels, _ = bmp_bytes((w, h), 24, rgb=img)
    else:
        idx, pal = to_indexed(img, 1 << bits, key, keep, dither, key_range)
        palette, pixels, _ = bmp_bytes((w, h), bits, idx, pal)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, bits, 0, len(pixels), 2835, 2835, 0, 0)
    offset = 14 + len(info) + len(palette)
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    with open(path, "wb") as f:
        f.write(header + info + palette + pixels)


def and_mask_bytes(alpha_bits, w, h):
    stride = ((w + 31) // 32) * 4
    out = bytearray()
    for y in range(h - 1, -1, -1):
        row = bytearray()
        for x in range(0, w, 8):
            v = 0
            for k in range(8):
                if x + k < w and alpha_bits[y * w + x + k]:
                    v |= 0x80 >> k
            row.append(v)
        row += b"\0" * (stride - len(row))
        out += row
    return bytes(out)


def icon_image_bytes(img, bits):
    """One image of an icon resource: DIB with doubled height, colour and AND mask."""
    w, h = img.size
    alpha = list(img.getchannel("A").getdata())
    transparent = [1 if a < 128 else 0 for a in alpha]
    if bits == 32:
        px = img.load()
        rows = []
        for y in range(h - 1, -1, -1):
            row = bytearray()
            for x in range(w):
                r, g, b, a = px[x, y]
                if a == 0:
                    r = g = b = 0
                row += bytes((b, g, r, a))
            rows.append(bytes(row))
        palette = b""
        pixels = b"".join(rows)
    else:
        rgb = Image.new("RGB", img.size, (0, 0, 0))
        rgb.paste(img.convert("RGB"), (0, 0))
        keep = Image.new("L", img.size, 0)
        keep.putdata([0 if t else 255 for t in transparent])
        # index of the key (black) is used for every transparent pixel
        idx, pal = to_indexed(rgb, 1 << bits, (0, 0, 0), keep, dither=False)
        palette, pixels, _ = bmp_bytes((w, h), bits, idx, pal)
    mask = and_mask_bytes(transparent, w, h)
    info = struct.pack("<IiiHHIIiiII", 40, w, h * 2, 1, bits, 0, len(pixels) + len(mask), 0, 0, 0, 0)
    return info + palette + pixels + mask


def write_ico(path, images):
    """images: list of (RGBA picture, bits)."""
    blobs = [icon_image_bytes(img, bits) for img, bits in images]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for (img, bits), blob in zip(images, blobs):
        w, h = img.size
        colours = 16 if bits == 4 else 0
        out += struct.pack("<BBBBHHII", w % 256, h % 256, colours, 0, 1, bits, len(blob), offset)
        offset += len(blob)
    with open(path, "wb") as f:
        f.write(out + b"".join(blobs))


def write_cur(path, rows, hotspot):
    """Monochrome 32 x 32 cursor from text rows: X black, . white, space transparent."""
    w = h = 32
    colour = []
    transparent = []
    for y in range(h):
        line = rows[y] if y < len(rows) else ""
        for x in range(w):
            ch = line[x] if x < len(line) else " "
            colour.append(1 if ch == "." else 0)
            transparent.append(1 if ch == " " else 0)
    _, xor, _ = bmp_bytes((w, h), 1, colour, [(0, 0, 0), (255, 255, 255)])
    mask = and_mask_bytes(transparent, w, h)
    palette = bytes((0, 0, 0, 0, 255, 255, 255, 0))
    info = struct.pack("<IiiHHIIiiII", 40, w, h * 2, 1, 1, 0, len(xor) + len(mask), 0, 0, 0, 0)
    blob = info + palette + xor + mask
    out = struct.pack("<HHH", 0, 2, 1)
    out += struct.pack("<BBBBHHII", w, h, 2, 0, hotspot[0], hotspot[1], len(blob), 6 + 16)
    with open(path, "wb") as f:
        f.write(out + blob)


# ---------------------------------------------------------------------------
# Main dialog: shared frame, page backgrounds and buttons

def dialog_frame():
    """The part of every page that the buttons sit on: header and side panel."""
    p = Painter(DLG_W, DLG_H, 4, bg=SIDE_PANEL_FILL)
    p.rect((0, 0, DLG_W, DLG_H), Grad([(236, 243, 254), (218, 230, 251)]))
    # header
    p.rect((0, 0, DLG_W, HEADER_H), Grad([(70, 134, 232), (30, 84, 192)]))
    p.rect((0, 0, DLG_W, HEADER_H * 0.46), (255, 255, 255, 26))
    for cx, cy, r, a in ((470, -30, 80, 16), (520, 60, 46, 12), (360, 70, 40, 10)):
        p.circle((cx, cy), r, (255, 255, 255, a))
    p.rect((0, HEADER_H - 1, DLG_W, HEADER_H), (22, 58, 140))
    p.rect((0, HEADER_H, DLG_W, HEADER_H + 3), Grad([(20, 50, 120, 60), (20, 50, 120, 0)]))
    # side panel
    p.rrect(SIDE_PANEL, 10, SIDE_PANEL_FILL)
    p.rrect(SIDE_PANEL, 10, outline=(194, 210, 240), width=1)
    img = p.picture().convert("RGB")
    sheet = Sheet(img, "frame")
    sheet.occupy((LOGO_POS[0], LOGO_POS[1], LOGO_POS[0] + 106, LOGO_POS[1] + 36), "logo")
    sheet.occupy((CLOSE_POS[0], CLOSE_POS[1], CLOSE_POS[0] + 18, CLOSE_POS[1] + 18), "close")
    sheet.text((132, 30), "퀸다프린터204", font(ROUND_B, 19), (252, 253, 255))
    sheet.text((133, 47), "프린터 자가 진단 도우미", font(BARUN, 11), (206, 224, 252))
    return sheet


def shape_mask():
    m = Image.new("L", (DLG_W, DLG_H), 0)
    ImageDraw.Draw(m).rounded_rectangle((0, 0, DLG_W - 1, DLG_H - 1), radius=DLG_RADIUS, fill=255)
    return m


def finish_page(sheet):
    """Window border along the cut-out edge; returns (content, keep mask)."""
    keep = shape_mask()
    inner = keep.filter(ImageFilter.MinFilter(3))
    edge = ImageChops.subtract(keep, inner)
    img = sheet.img.copy()
    img.paste((24, 60, 140), (0, 0), edge)
    return img, keep


def card(p, heading=None):
    x0, y0, x1, y1 = CARD
    p.rrect((x0 + 1, y0 + 2, x1 + 1, y1 + 2), 10, (30, 60, 130, 46), blur=1.5)
    p.rrect(CARD, 10, (255, 255, 255))
    p.rrect(CARD, 10, outline=(198, 211, 236), width=1)
    if heading:
        p.rrect((x0 + 1, y0 + 1, x1 - 1, 112), 9, Grad([(244, 248, 255), (255, 255, 255)]))
        p.rect((x0 + 12, 113, x1 - 12, 114), (222, 230, 244))


# Where the dialog puts its controls on each page; nothing drawn may sit under them.
PAGE_CONTROLS = {
    701: [((230, 135, 425, 180), "text 1025"), ((430, 165, 528, 187), "button 1010"),
          ((230, 205, 425, 250), "text 1026"), ((430, 235, 528, 257), "button 1013")],
    702: [((430, 250, 528, 272), "button 1008")],
    703: [((230, 125, 553, 237), "log list"), ((260, 250, 358, 272), "button 1030"),
          ((430, 250, 528, 272), "button 1017")],
    704: [((221, 120, 400, 150), "labels 1016/1072"), ((210, 257, 365, 279), "button 1029"),
          ((380, 257, 535, 279), "button 1014")],
}
SIDE_COLUMN = (14, 76, 184, 295)


def page_background(number, frame):
    base = frame.img.copy()
    p = Painter(DLG_W, DLG_H, 4)
    head = {
        701: ("refresh", "업데이트", "새 드라이버와 새 프로그램을 찾아 설치합니다."),
        702: ("gear", "환경 설정", "프로그램이 동작하는 방식을 정합니다."),
        703: ("log", "사용자 로그", "지금까지의 프린터 진단 기록입니다."),
        704: ("info", "프로그램 정보", "버전 정보와 고객 지원 안내"),
    }.get(number)
    card(p, head)
    extra = []
    if head:
        badge(p, (221, 89), 15, head[0])
        # a small mascot peeking in at the right of the heading
        if number != 704:
            extra.append(("mascot", mascot(p, (528, 96), 36, "happy", sheet=0.2)))
    if number == 700:
        p.rrect((206, 236, 430, 280), 10, Grad([(236, 244, 255), (222, 234, 253)]))
        p.rrect((206, 236, 430, 280), 10, outline=(168, 194, 240), width=1)
        badge(p, (226, 258), 11, "pulse")
        for i, kind in enumerate(("pulse", "down", "log")):
            badge(p, (221, 160 + 24 * i), 8.5, kind, ("blue", "green", "orange")[i], ring=False)
        speech_bubble(p, (432, 76, 548, 108), (478, 122))
        extra.append(("mascot", mascot(p, (486, 200), 92, "happy", sheet=0.2, arms=("down", "up"))))
    if number == 701:
        badge(p, (216, 146), 10, "down", "green", ring=False)
        badge(p, (216, 216), 10, "refresh", "blue", ring=False)
    if number == 704:
        extra.append(("mascot", mascot(p, (482, 186), 80, "happy", sheet=0.22, arms=("down", "up"))))
    layer = p.picture()
    base.paste(layer, (0, 0), layer)
    sheet = Sheet(base, "page%d" % number)
    for box, what in frame.taken + [(SIDE_COLUMN, "side buttons")] + PAGE_CONTROLS.get(number, []):
        sheet.occupy(box, what)
    for what, box in extra:
        sheet.occupy(box, what)
    if head:
        sheet.text((244, 91), head[1], font(ROUND_B, 17), NAVY)
        sheet.text((245, 106), head[2], font(BARUN, 11), GREY_TEXT)
    if number == 700:
        sheet.text((212, 98), "안녕하세요!", font(ROUND_B, 22), (38, 88, 188))
        sheet.text((213, 122), "퀸다프린터204가 프린터를 점검하고", font(BARUN, 13), INK)
        sheet.text((213, 140), "문제를 찾아 해결해 드립니다.", font(BARUN, 13), INK)
        for i, t in enumerate(("프린터 자동 진단", "최신 드라이버 설치", "진단 기록 보관")):
            sheet.text((235, 165 + 24 * i), t, font(BARUN, 12), (70, 82, 108))
        sheet.text_centered((242, 236, 426, 280), "프린터 진단 버튼을 눌러 보세요", BARUN_B, 13, (34, 72, 160))
        sheet.text_centered((434, 77, 546, 106), "도와드릴게요!", ROUND_B, 13, (38, 88, 188))
    if number == 704:
        sheet.text((221, 180), "프린터 자가 진단 프로그램", font(BARUN, 12), INK)
        sheet.text((221, 200), "Copyright © Varnelo.", font(BARUN, 11), GREY_TEXT)
        sheet.text((221, 215), "All rights reserved.", font(BARUN, 11), GREY_TEXT)
    return finish_page(sheet)


def key_picture(layer, under, threshold=1):
    """Composite a button picture over what lies behind it; return (content, keep)."""
    content = under.convert("RGBA").copy()
    content.alpha_composite(layer)
    keep = layer.getchannel("A").point(lambda a: 255 if a >= threshold else 0)
    return content.convert("RGB"), keep


SIDE_BUTTONS = [
    ("pulse", "프린터 진단"),
    ("refresh", "업데이트"),
    ("gear", "환경 설정"),
    ("log", "사용자 로그"),
    ("info", "프로그램 정보"),
]


def side_button(i, hover, frame_img):
    kind, label = SIDE_BUTTONS[i]
    w, h = 163, 42
    p = Painter(w, h, 4)
    box = (2, 5, 161, 37)
    if hover:
        p.rrect((box[0], box[1] + 1, box[2], box[3] + 1), 10, (20, 50, 130, 70))
        p.rrect(box, 10, Grad([(110, 172, 250), (46, 104, 214)]))
        p.rrect(box, 10, outline=(28, 76, 172), width=1)
        p.rrect((box[0] + 3, box[1] + 2, box[2] - 3, box[1] + 14), 7, (255, 255, 255, 40))
        p.circle((20, 21), 11, NEAR_WHITE)
        glyph_colour = (40, 98, 206)
        if kind == "gear":
            glyph(p, "gear", (20, 21), 11 * 0.86, glyph_colour)
            p.circle((20, 21), 0.17 * 11 * 0.86, NEAR_WHITE)
        else:
            glyph(p, kind, (20, 21), 11 * 0.86, glyph_colour)
        p.line([(147, 16), (151.5, 21), (147, 26)], NEAR_WHITE, 1.8)
        text_col = (252, 253, 255)
    else:
        p.rrect((box[0], box[1] + 1, box[2], box[3] + 1), 10, (40, 70, 140, 40))
        p.rrect(box, 10, Grad([(253, 254, 255), (232, 240, 253)]))
        p.rrect(box, 10, outline=(170, 192, 232), width=1)
        badge(p, (20, 21), 11, kind, "blue", ring=False)
        p.line([(147, 16), (151.5, 21), (147, 26)], (150, 172, 214), 1.6)
        text_col = NAVY
    layer = p.picture()
    under = frame_img.crop((SIDE_BTN_X, SIDE_BTN_Y0 + SIDE_BTN_STEP * i,
                            SIDE_BTN_X + w, SIDE_BTN_Y0 + SIDE_BTN_STEP * i + h))
    content, keep = key_picture(layer, under)
    sheet = Sheet(content, "side%d" % i)
    sheet.occupy((8, 9, 33, 33), "icon")
    sheet.occupy((143, 14, 154, 28), "chevron")
    sheet.text_centered((38, 8, 140, 34), label, GOTHIC_B, 13, text_col)
    return sheet.img, keep


def close_button(frame_img):
    p = Painter(18, 18, 8)
    p.circle((9, 9.5), 8.5, (10, 30, 90, 70))
    p.circle((9, 9), 8.4, Grad([(250, 120, 112), (212, 60, 60)]))
    p.circle((9, 9), 8.4, outline=(150, 30, 40), width=0.9)
    p.line([(6, 6), (12, 12)], NEAR_WHITE, 1.9)
    p.line([(6, 12), (12, 6)], NEAR_WHITE, 1.9)
    under = frame_img.crop((CLOSE_POS[0], CLOSE_POS[1], CLOSE_POS[0] + 18, CLOSE_POS[1] + 18))
    return key_picture(p.picture(), under)


def emblem(p, box):
    """The maker's emblem: a rounded tile with the mascot's face."""
    x0, y0, x1, y1 = box
    w = x1 - x0
    p.rrect((x0, y0 + w * 0.04, x1, y1 + w * 0.04), w * 0.26, (10, 30, 80, 60))
    p.rrect(box, w * 0.26, Grad([(255, 255, 255), (222, 234, 252)]))
    p.rrect(box, w * 0.26, outline=(34, 68, 142), width=max(0.8, w * 0.045))
    cx = (x0 + x1) / 2
    # blue cap with the slot, two eyes and a smile
    p.rrect((x0 + w * 0.16, y0 + w * 0.18, x1 - w * 0.16, y0 + w * 0.40), w * 0.08, Grad([BLUE_TOP, BLUE_BOTTOM]))
    p.rrect((x0 + w * 0.26, y0 + w * 0.26, x1 - w * 0.26, y0 + w * 0.31), w * 0.02, (30, 50, 104))
    for sx in (-1, 1):
        p.ellipse((cx + sx * w * 0.15 - w * 0.055, y0 + w * 0.50, cx + sx * w * 0.15 + w * 0.055, y0 + w * 0.65),
                  (32, 42, 78))
    p.chord((cx - w * 0.1, y0 + w * 0.62, cx + w * 0.1, y0 + w * 0.78), 0, 180, (200, 64, 88))


def logo_button(frame_img):
    p = Painter(106, 36, 4)
    emblem(p, (1, 1, 34, 34))
    layer = p.picture()
    under = frame_img.crop((LOGO_POS[0], LOGO_POS[1], LOGO_POS[0] + 106, LOGO_POS[1] + 36))
    content, keep = key_picture(layer, under)
    # the text belongs to the picture: mark its area as kept
    sheet = Sheet(content, "logo")
    sheet.occupy((0, 0, 36, 36), "emblem")
    b1 = sheet.text((41, 21), "퀸다", font(ROUND_B, 20), (252, 253, 255))
    b2 = sheet.text((42, 33), "VARNELO", font(BARUN_B, 9), (200, 220, 252))
    d = ImageDraw.Draw(keep)
    d.rectangle((b1[0] - 1, b1[1] - 1, b1[2], b1[3]), fill=255)
    d.rectangle((b2[0] - 1, b2[1] - 1, b2[2], b2[3]), fill=255)
    return sheet.img, keep


BUTTON_STYLES = {
    "primary": dict(fill=([(104, 166, 248), (40, 98, 206)]), edge=(28, 76, 168), text=(252, 253, 255),
                    icon="white"),
    "secondary": dict(fill=([(252, 253, 255), (224, 235, 252)]), edge=(132, 162, 218), text=NAVY,
                      icon="blue"),
    "orange": dict(fill=([(255, 190, 96), (234, 122, 30)]), edge=(186, 92, 20), text=(253, 253, 252),
                    icon="white"),
    "green": dict(fill=([(110, 214, 130), (40, 160, 82)]), edge=(30, 120, 60), text=(252, 254, 252),
                    icon="white"),
}


def page_button(size, label, style, kind=None, backdrop=(255, 255, 255), radius=None):
    w, h = size
    st = BUTTON_STYLES[style]
    p = Painter(w, h, 4)
    r = radius if radius is not None else 6
    p.rrect((0, 0, w, h), r, Grad(st["fill"]))
    p.rrect((0, 0, w, h), r, outline=st["edge"], width=1)
    p.rrect((2, 1.2, w - 2, h * 0.5), max(1, r - 2), (255, 255, 255, 46))
    text_box = (4, 1, w - 4, h - 1)
    if kind:
        ic = h * 0.32
        c = (6 + ic, h / 2.0)
        if st["icon"] == "white":
            p.circle(c, ic, NEAR_WHITE)
            glyph(p, kind, c, ic * 0.9, st["edge"])
        else:
            glyph(p, kind, c, ic * 1.25, BLUE_BOTTOM)
        text_box = (int(c[0] + ic + 3), 1, w - 5, h - 1)
    layer = p.picture()
    under = Image.new("RGB", size, backdrop)
    content, keep = key_picture(layer, under)
    sheet = Sheet(content, label)
    if kind:
        sheet.occupy((1, 1, text_box[0] - 1, h - 1), "icon")
    sheet.text_centered(text_box, label, BARUN_B, 12, st["text"], min_size=11)
    return sheet.img, keep


# ---------------------------------------------------------------------------
# Wizard pictures

def wizard_card(w, h):
    p = Painter(w, h, 4)
    p.rect((0, 0, w, h), Grad([(230, 240, 255), (252, 253, 255)]))
    p.ellipse((w * 0.08, h * 0.12, w * 0.92, h * 0.74), (255, 255, 255, 150))
    return p


def finish_card(p, w, h):
    img = p.picture().convert("RGB")
    d = ImageDraw.Draw(img)
    d.rectangle((0, 0, w - 1, h - 1), outline=(168, 190, 228))
    return img


WIZARD_PICTURES = {
    200: ("happy", "down", "blue", "다운로드 중", "green"),
    201: ("happy", "up", "green", "업데이트", "green"),
    202: ("sad", "x", "red", "실패했어요", "red"),
    203: ("happy", "check", "green", "완료했어요!", "green"),
    205: ("focus", "search", "blue", "프린터 검색", "green"),
    206: ("focus", "pulse", "blue", "진단하는 중...", "amber"),
    8003: ("worried", "alert", "orange", "점검이 필요해요", "amber"),
}


def wizard_mascot_picture(number):
    mood, kind, colour, caption, led = WIZARD_PICTURES[number]
    w, h = 103, 140
    p = wizard_card(w, h)
    arms = ("down", "up") if mood == "happy" else (("down", "down") if mood != "focus" else ("down", "out"))
    if number == 202:
        arms = ("down", "down")
    box = mascot(p, (48, 74), 58, mood, sheet=0.22, arms=arms, led=led)
    if mood == "focus" and kind == "search":
        # magnifying glass in the raised hand
        p.circle((84, 68), 9, (255, 255, 255, 120), (60, 70, 96), 2.6)
        p.line([(90.5, 74.5), (97, 81)], (60, 70, 96), 3.2)
    badge(p, (81, 24), 14, kind, colour)
    img = finish_card(p, w, h)
    sheet = Sheet(img, "wiz%d" % number)
    sheet.occupy((box[0], box[1], box[2], box[3] - 2), "mascot")
    sheet.text_centered((4, 114, w - 4, 134), caption, ROUND_B, 12, NAVY, min_size=10)
    return sheet.img


def search_picture():
    w, h = 76, 48
    p = Painter(w, h, 4)
    p.rect((0, 0, w, h), Grad([(230, 240, 255), (252, 253, 255)]))
    mascot(p, (30, 28), 36, "focus", sheet=0.22)
    p.circle((55, 22), 10, (255, 255, 255, 130), (52, 64, 96), 2.6)
    p.line([(62, 29), (70, 37)], (52, 64, 96), 3.6)
    p.arc((55, 22), 6.5, 200, 260, (255, 255, 255), 1.4)
    return finish_card(p, w, h)


def install_picture():
    w, h = 150, 120
    p = wizard_card(w, h)
    box = mascot(p, (62, 58), 62, "happy", sheet=0.22, arms=("down", "out"))
    # a driver disc held out
    p.circle((112, 62), 17, Grad([(236, 242, 252), (190, 206, 232)]), (90, 110, 150), 1.4)
    p.circle((112, 62), 12, (255, 255, 255, 0), (160, 190, 240), 2.2)
    p.circle((112, 62), 4.5, (120, 140, 180))
    p.circle((112, 62), 2.5, (240, 244, 252))
    badge(p, (128, 26), 12, "down", "green")
    img = finish_card(p, w, h)
    sheet = Sheet(img, "install")
    sheet.occupy((box[0], box[1], box[2], box[3] - 2), "mascot")
    sheet.text_centered((6, 98, w - 6, 116), "드라이버 설치", ROUND_B, 13, NAVY)
    return sheet.img


def panel_picture(number):
    """163 x 110 pictures kept in the module for the side panel."""
    w, h = 163, 110
    p = wizard_card(w, h)
    if number == 183:
        box = mascot(p, (50, 58), 58, "happy", sheet=0.22, arms=("down", "up"))
        speech_bubble(p, (90, 12, 158, 40), (100, 52))
        caption = None
    elif number == 185:
        box = mascot(p, (44, 56), 56, "focus", sheet=0.22, arms=("down", "out"))
        badge(p, (129, 38), 17, "gear", "blue")
        caption = "프린터 점검"
    else:  # 705
        box = mascot(p, (40, 60), 50, "happy", sheet=0.22)
        caption = None
    img = finish_card(p, w, h)
    sheet = Sheet(img, "panel%d" % number)
    sheet.occupy((box[0], box[1], box[2], box[3] - 2), "mascot")
    if number == 183:
        sheet.text_centered((92, 13, 156, 38), "반가워요!", ROUND_B, 13, (38, 88, 188))
    elif number == 185:
        sheet.text_centered((96, 66, 160, 88), caption, ROUND_B, 13, NAVY)
    else:
        sheet.text((78, 52), "퀸다프린터", font(ROUND_B, 16), (38, 88, 188))
        sheet.text((79, 74), "204", font(ROUND_B, 20), NAVY)
        sheet.text((80, 92), "자가 진단 도우미", font(BARUN, 11), GREY_TEXT)
    return sheet.img


def test_page_picture():
    w, h = 467, 248
    p = Painter(w, h, 4, bg=(255, 255, 255))
    p.ellipse((20, 190, 250, 240), (226, 236, 252))
    box = mascot(p, (132, 150), 150, "happy", sheet=0.0, arms=("up", "out"))
    # the freshly printed sheet leaving the printer
    sx0, sy0, sx1, sy1 = 268, 20, 448, 232
    p.rrect((sx0 + 3, sy0 + 4, sx1 + 3, sy1 + 4), 0, (40, 60, 110, 50), blur=2)
    p.rect((sx0, sy0, sx1, sy1), (255, 255, 255))
    p.rrect((sx0, sy0, sx1, sy1), 0, outline=(150, 164, 190), width=1.2)
    swatches = [(0, 174, 239), (236, 0, 140), (255, 236, 0), (35, 31, 32)]
    for i, c in enumerate(swatches):
        p.rect((sx0 + 14 + i * 40, 66, sx0 + 14 + i * 40 + 32, 98), c)
    for i, c in enumerate([(230, 40, 40), (40, 170, 70), (40, 90, 220)]):
        p.rect((sx0 + 14 + i * 52, 134, sx0 + 14 + i * 52 + 44, 148), c)
    p.rect((sx0 + 14, 156, sx1 - 14, 170), Grad([(255, 255, 255), (20, 20, 20)], horizontal=True))
    p.rrect((sx0 + 14, 156, sx1 - 14, 170), 0, outline=(150, 150, 150), width=0.8)
    for k in range(3):
        p.line([(sx0 + 14, 200 + k * 10), (sx1 - 14 - (60 if k == 2 else 0), 200 + k * 10)], (200, 208, 222), 3)
    img = p.picture().convert("RGB")
    sheet = Sheet(img, "testpic")
    sheet.occupy(box, "mascot")
    sheet.text((sx0 + 14, 48), "퀸다프린터204", font(ROUND_B, 17), (38, 88, 188))
    for i, t in enumerate(("C", "M", "Y", "K")):
        sheet.text_centered((sx0 + 14 + i * 40, 98, sx0 + 14 + i * 40 + 32, 112), t, BARUN_B, 11, INK)
    sheet.text((sx0 + 14, 128), "색상과 농도 확인", font(BARUN, 11), GREY_TEXT)
    sheet.text((sx0 + 14, 190), "가나다라 ABC 123", font(BARUN, 11), INK)
    return sheet.img


def maker_logo(w, h):
    p = Painter(w, h, 4, bg=(255, 255, 255))
    emblem(p, (4, 4, 48, 48))
    img = p.picture().convert("RGB")
    sheet = Sheet(img, "maker logo")
    sheet.occupy((0, 0, 52, 52), "emblem")
    sheet.text((58, 31), "퀸다", font(ROUND_B, 28), (34, 80, 180))
    sheet.text((59, 46), "VARNELO", font(BARUN_B, 12), (92, 110, 150))
    return sheet.img


# ---------------------------------------------------------------------------
# Icons

def tray_printer(size, sheet_px=0.0, led=(120, 236, 140), mood_face=True, phase=None):
    """Small printer with a face, readable at 16 x 16."""
    s = 16
    p = Painter(size, size, s)
    k = size / 16.0
    outline = (24, 52, 118)
    slot_y = 6.0 * k
    # paper coming out of the top slot (sheet_px in pixels of this size)
    if sheet_px > 0:
        top = slot_y - sheet_px
        p.rect((4.0 * k, top, 12.0 * k, slot_y + 1 * k), (110, 124, 150))
        p.rect((4.0 * k + 0.8 * k * (0.75 if size > 16 else 1), top + 0.8 * k * (0.75 if size > 16 else 1),
                12.0 * k - 0.8 * k * (0.75 if size > 16 else 1), slot_y + 1 * k), (255, 255, 255))
        if phase is not None:
            # printed lines travel up with the sheet
            y = top + 2.0 * k
            i = 0
            while y < slot_y - 0.6 * k:
                p.rect((5.4 * k, y, (10.6 if i % 2 == 0 else 9.0) * k, y + 1.0 * k), (66, 120, 220))
                y += 2.0 * k
                i += 1
    p.rrect((1.0 * k, 4.6 * k, 15.0 * k, 14.6 * k), 2.6 * k, Grad([(120, 176, 250), (44, 100, 210)]))
    p.rrect((1.0 * k, 4.6 * k, 15.0 * k, 14.6 * k), 2.6 * k, outline=outline, width=1.0 * (k if size > 16 else 1))
    p.rect((3.4 * k, 5.6 * k, 12.6 * k, 6.8 * k), (22, 40, 96))
    p.circle((13.1 * k, 6.2 * k), 0.95 * k, led)
    p.rrect((2.8 * k, 8.0 * k, 13.2 * k, 13.2 * k), 1.6 * k, Grad([(255, 255, 255), (214, 228, 250)]))
    if mood_face:
        for sx in (6.0, 10.0):
            p.rrect((sx * k - 0.75 * k, 9.0 * k, sx * k + 0.75 * k, 11.4 * k), 0.7 * k, (26, 34, 70))
        if size > 16:
            p.chord((6.6 * k, 10.7 * k, 9.4 * k, 12.6 * k), 0, 180, (200, 64, 88))
    return p.picture()


def program_icon(size):
    if size >= 32:
        p = Painter(size, size, 8)
        mascot(p, (16, 18.6), 29, "happy", sheet=0.22, lines=True)
        return p.picture()
    return tray_printer(size, sheet_px=4, phase=0)


def check_icon(size):
    p = Painter(size, size, 8)
    r = size / 2.0 - 0.5
    c = (size / 2.0, size / 2.0)
    p.circle((c[0], c[1] + size * 0.03), r, (20, 60, 30, 60))
    p.circle(c, r - size * 0.02, Grad([GREEN_TOP, GREEN_BOTTOM], box=(0, 0, size, size)))
    p.circle(c, r - size * 0.02, outline=(24, 110, 50), width=max(1.0, size / 32.0))
    p.line([(size * 0.28, size * 0.52), (size * 0.44, size * 0.68), (size * 0.73, size * 0.35)],
           NEAR_WHITE, size * 0.11)
    return p.picture()


BUSY_FRAMES = 14


def busy_icon(size, frame):
    # the sheet grows out of the printer, printed lines riding on it; the light blinks
    k = size // 16
    ext = k * 1 + int(round(frame * 5.0 * k / (BUSY_FRAMES - 1)))
    led = (255, 190, 40) if frame % 2 == 0 else (170, 110, 40)
    return tray_printer(size, sheet_px=ext, led=led, phase=frame)


# ---------------------------------------------------------------------------
# Cursor

HAND = [
    "      XX",
    "     X..X",
    "     X..X",
    "     X..X",
    "     X..X",
    "     X..XXX",
    "     X..X..XXX",
    "     X..X..X..XX",
    " XX  X..X..X..X.X",
    "X..X X........X..X",
    "X...XX...........X",
    " X...X...........X",
    "  X..............X",
    "  X..............X",
    "   X.............X",
    "   X............X",
    "    X...........X",
    "    X..........X",
    "     X.........X",
    "     X.........X",
    "     XXXXXXXXXXX",
]
HAND_HOTSPOT = (6, 0)


# ---------------------------------------------------------------------------

def main(argv):
    sheet_path = None
    if "--sheet" in argv:
        sheet_path = argv[argv.index("--sheet") + 1]
    os.makedirs(RES_DIR, exist_ok=True)
    made = []          # (kind, number, path, preview)

    def bmp(number, img, bits, key=None, keep=None, dither=True, key_range=None):
        path = os.path.join(RES_DIR, "bmp%d.bmp" % number)
        write_bmp(path, img, bits, key, keep, dither, key_range)
        made.append(("BITMAP", number, path))

    frame = dialog_frame()
    frame_img = frame.img

    # close, side buttons, logo
    c, k = close_button(frame_img)
    bmp(154, c, 8, SIDE_KEY, k)
    for i in range(5):
        c, k = side_button(i, False, frame_img)
        bmp(155 + 2 * i, c, 8, SIDE_KEY, k)
        c, k = side_button(i, True, frame_img)
        bmp(156 + 2 * i, c, 8, SIDE_KEY, k)
    c, k = logo_button(frame_img)
    bmp(253, c, 8, LOGO_KEY, k)

    # page buttons
    c, k = page_button((98, 22), "드라이버 업데이트", "primary")
    bmp(173, c, 8, WHITE_KEY, k)
    c, k = page_button((98, 22), "기본값", "secondary", "reset")
    bmp(179, c, 8, WHITE_KEY, k)
    c, k = page_button((98, 22), "로그 삭제", "secondary", "trash")
    bmp(180, c, 8, WHITE_KEY, k)
    c, k = page_button((98, 22), "프로그램 업데이트", "primary")
    bmp(181, c, 8, WHITE_KEY, k)
    c, k = page_button((98, 22), "복사", "secondary", "copy")
    bmp(256, c, 4, WHITE_KEY, k, dither=False)
    c, k = page_button((98, 22), "확인", "primary", "ok")
    bmp(706, c, 8, WHITE_KEY, k)
    c, k = page_button((111, 19), "오류 신고", "orange", "alert", radius=9.5)
    bmp(178, c, 8, BLACK_KEY, k)
    c, k = page_button((129, 19), "홈페이지", "primary", "home", radius=9.5)
    bmp(254, c, 8, BLACK_KEY, k)

    # page backgrounds
    for number in range(700, 705):
        c, k = page_background(number, frame)
        bmp(number, c, 8, SHAPE_KEY, k, key_range=_near_shape_key)

    # wizard and other pictures
    for number in (183, 185, 705):
        bmp(number, panel_picture(number), 8)
    for number in (200, 201, 202, 203, 205, 206, 8003):
        bmp(number, wizard_mascot_picture(number), 8)
    bmp(210, search_picture(), 8)
    bmp(8001, test_page_picture(), 24)
    bmp(8002, maker_logo(147, 54), 24)
    bmp(8005, install_picture(), 8)

    # icons
    def ico(number, pictures):
        path = os.path.join(RES_DIR, "icon%d.ico" % number)
        images = []
        for pic in pictures:
            for bits in (32, 8, 4):
                images.append((pic, bits))
        write_ico(path, images)
        made.append(("ICON", number, path))

    ico(128, [program_icon(32), program_icon(16)])
    ico(192, [check_icon(32), check_icon(16)])
    ico(553, [tray_printer(32, sheet_px=4), tray_printer(16, sheet_px=2)])
    for f in range(BUSY_FRAMES):
        ico(554 + f, [busy_icon(32, f), busy_icon(16, f)])

    cur = os.path.join(RES_DIR, "cursor168.cur")
    write_cur(cur, HAND, HAND_HOTSPOT)
    made.append(("CURSOR", 168, cur))

    lines = ["// Bitmaps, icons and the cursor of the language module.",
             "// Generated by tools/assets/gen_assets.py; edit the generator, not this file.",
             ""]
    for kind, number, path in sorted(made, key=lambda m: ({"BITMAP": 0, "ICON": 1, "CURSOR": 2}[m[0]], m[1])):
        rel = os.path.relpath(path, LANG_DIR).replace(os.sep, "/")
        lines.append('%d %s "%s"' % (number, kind, rel))
    with open(os.path.join(LANG_DIR, "assets.rc"), "w", newline="\n") as f:
        f.write("\n".join(lines) + "\n")

    if sheet_path:
        contact_sheet(made, sheet_path)
    print("wrote %d files" % len(made))


def contact_sheet(made, path):
    tiles = []
    for kind, number, p in made:
        if kind == "BITMAP":
            im = Image.open(p).convert("RGB")
            scale = 1 if im.width > 300 else (2 if im.width > 60 else 4)
            tiles.append((number, [im.resize((im.width * scale, im.height * scale), Image.NEAREST)]))
        elif kind == "ICON":
            ims = []
            for sz in (32, 16):
                im = Image.open(p)
                im.size = (sz, sz)
                im = im.convert("RGBA")
                bg = Image.new("RGBA", im.size, (200, 200, 200, 255))
                bg.alpha_composite(im)
                ims.append(bg.convert("RGB").resize((sz * 4, sz * 4), Image.NEAREST))
            tiles.append((number, ims))
        else:
            im = Image.new("RGB", (32, 32), (200, 200, 200))
            for y, row in enumerate(HAND):
                for x, ch in enumerate(row):
                    if ch != " ":
                        im.putpixel((x, y), (0, 0, 0) if ch == "X" else (255, 255, 255))
            tiles.append((number, [im.resize((128, 128), Image.NEAREST)]))
    width = 1400
    x = y = 10
    row_h = 0
    placed = []
    for number, ims in tiles:
        tw = sum(i.width for i in ims) + 8 * (len(ims) - 1)
        th = max(i.height for i in ims) + 14
        if x + tw > width:
            x = 10
            y += row_h + 10
            row_h = 0
        placed.append((x, y, number, ims))
        x += tw + 14
        row_h = max(row_h, th)
    sheet = Image.new("RGB", (width, y + row_h + 10), (90, 90, 90))
    d = ImageDraw.Draw(sheet)
    for x, y, number, ims in placed:
        d.text((x, y), str(number), fill=(255, 255, 0))
        xx = x
        for im in ims:
            sheet.paste(im, (xx, y + 12))
            xx += im.width + 8
    sheet.save(path)


if __name__ == "__main__":
    main(sys.argv[1:])
