#!/usr/bin/env python3
"""Writes the benchmark archive: 300 files, about 50 MB, the same bytes every time.

    make_archive.py ARCHIVE

Each file mixes blocks that do not compress (like code and pictures) with
blocks of log-like text; one file in ten is stored rather than deflated.
"""
import random
import sys
import zipfile

FILES = 300
BLOCK = 4096


def text_block(rng, n):
    lines = []
    size = 0
    while size < n:
        line = f"{rng.randrange(100000):05d} port=LPT{rng.randrange(1, 4)} state={rng.choice(['ready', 'busy', 'offline', 'paused'])} jobs={rng.randrange(40)}\r\n"
        lines.append(line)
        size += len(line)
    return "".join(lines).encode()[:n]


def content(rng):
    size = rng.randrange(56_000, 434_000)
    parts = []
    left = size
    while left > 0:
        n = min(BLOCK, left)
        parts.append(rng.randbytes(n) if rng.random() < 0.55 else text_block(rng, n))
        left -= n
    return b"".join(parts)


def main():
    rng = random.Random(204)
    with zipfile.ZipFile(sys.argv[1], "w") as z:
        for i in range(FILES):
            info = zipfile.ZipInfo(f"file{i:03d}.bin", date_time=(2022, 1, 2, 3, 4, 6))
            info.compress_type = zipfile.ZIP_STORED if i % 10 == 9 else zipfile.ZIP_DEFLATED
            z.writestr(info, content(rng))


if __name__ == "__main__":
    main()
