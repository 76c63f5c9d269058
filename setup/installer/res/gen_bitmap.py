#!/usr/bin/python3
"""Draws bitmap 133 of the installer: the picture on the left of every page.

Output: install133.bmp beside this script (24-bit, byte-identical from run to
run, so the generated file stays committed). Run:  python3 gen_bitmap.py
"""

import os

from PIL import Image, ImageDraw, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
FONT_DIR = "/usr/share/fonts/truetype/nanum"

# 82 dialog units wide and a page's height, in pixels of the pages' font.
WIDTH, HEIGHT = 164, 298
TOP = (8, 36, 107)        # the installer's bar colour
BOTTOM = (58, 112, 204)
PAPER = (251, 252, 255)
SHADOW = (4, 20, 66)
ACCENT = (255, 184, 76)


def font(name, size):
    return ImageFont.truetype(os.path.join(FONT_DIR, name), size)


def blend(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def centred(draw, y, text, face, fill):
    left, top, right, bottom = draw.textbbox((0, 0), text, font=face)
    draw.text(((WIDTH - (right - left)) // 2 - left, y - top), text, font=face, fill=fill)


def printer(draw, cx, cy):
    # Paper going in, the body, the tray and the paper coming out.
    draw.rectangle((cx - 26, cy - 46, cx + 26, cy - 14), fill=PAPER)
    for i in range(4):
        draw.line((cx - 18, cy - 38 + i * 7, cx + 18, cy - 38 + i * 7), fill=(170, 184, 214), width=2)
    draw.rounded_rectangle((cx - 50, cy - 18, cx + 50, cy + 22), radius=8, fill=(226, 232, 246),
                           outline=SHADOW, width=2)
    draw.rectangle((cx - 34, cy + 4, cx + 34, cy + 10), fill=SHADOW)
    draw.ellipse((cx + 32, cy - 10, cx + 40, cy - 2), fill=ACCENT)
    draw.rectangle((cx - 30, cy + 10, cx + 30, cy + 40), fill=PAPER, outline=(170, 184, 214))
    draw.text((cx - 20, cy + 15), "204", font=font("NanumGothicBold.ttf", 16), fill=TOP)


def main():
    img = Image.new("RGB", (WIDTH, HEIGHT))
    draw = ImageDraw.Draw(img)
    for y in range(HEIGHT):
        draw.line((0, y, WIDTH, y), fill=blend(TOP, BOTTOM, y / (HEIGHT - 1)))
    # Soft rings behind the printer.
    for r, shade in ((70, 0.10), (52, 0.16)):
        colour = blend(BOTTOM, PAPER, shade)
        draw.ellipse((WIDTH // 2 - r, 118 - r, WIDTH // 2 + r, 118 + r), outline=colour, width=2)
    printer(draw, WIDTH // 2, 118)
    centred(draw, 212, "퀸다프린터204", font("NanumGothicBold.ttf", 17), PAPER)
    centred(draw, 238, "프로그램 설치", font("NanumGothic.ttf", 13), (214, 224, 246))
    draw.line((24, 264, WIDTH - 24, 264), fill=ACCENT, width=2)
    centred(draw, 274, "Varnelo", font("NanumGothic.ttf", 11), (190, 204, 236))
    img.save(os.path.join(HERE, "install133.bmp"))


if __name__ == "__main__":
    main()
