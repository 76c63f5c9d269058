#!/usr/bin/env python3
"""Writes archives made by Python's zipfile for the setup tests.

    make_fixtures.py OUTPUT_FOLDER

OUTPUT_FOLDER/source/       the files, flat (the extraction does not make folders)
OUTPUT_FOLDER/python_file.zip    written to a file: sizes in the local headers
OUTPUT_FOLDER/python_stream.zip  written to a stream: data descriptors
"""
import io
import os
import random
import sys
import zipfile


class Unseekable(io.RawIOBase):
    """A write-only stream without tell/seek, so zipfile writes descriptors."""

    def __init__(self, target):
        self.target = target

    def writable(self):
        return True

    def write(self, data):
        return self.target.write(data)


def contents():
    rng = random.Random(204)
    text = "".join(f"line {i}: printer status ok\r\n" for i in range(8000)).encode()
    return [
        ("empty.txt", b"", zipfile.ZIP_STORED),
        ("one.bin", b"\x00", zipfile.ZIP_DEFLATED),
        ("chunk.bin", rng.randbytes(16384), zipfile.ZIP_DEFLATED),
        ("chunk_plus.bin", rng.randbytes(16385), zipfile.ZIP_STORED),
        ("noise.bin", rng.randbytes(150000), zipfile.ZIP_DEFLATED),
        ("log.txt", text, zipfile.ZIP_DEFLATED),
        ("stored_log.txt", text[:30000], zipfile.ZIP_STORED),
    ]


def write(archive, items):
    with zipfile.ZipFile(archive, "w") as z:
        for name, data, method in items:
            info = zipfile.ZipInfo(name, date_time=(2020, 5, 6, 7, 8, 10))
            info.compress_type = method
            z.writestr(info, data)


def main():
    out = sys.argv[1]
    source = os.path.join(out, "source")
    os.makedirs(source, exist_ok=True)
    items = contents()
    for name, data, _ in items:
        with open(os.path.join(source, name), "wb") as f:
            f.write(data)
    write(os.path.join(out, "python_file.zip"), items)
    with open(os.path.join(out, "python_stream.zip"), "wb") as f:
        write(Unseekable(f), items)


if __name__ == "__main__":
    main()
