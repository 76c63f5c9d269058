#!/usr/bin/python3
"""Packs the program archive "KT204.zip" from the built programs.

    make_archive.py --out KT204.zip --work DIR [signing options] ENTRY...

ENTRY is NAME=PATH (the file PATH goes into the archive as NAME) or
?NAME=PATH (the same, left out when PATH does not exist). With
--sign-cert and --sign-key every program and library (every file that is a
PE image) is signed with osslsigncode before it is packed; the key's
password, if any, is read from --sign-password-file. Entries are deflated,
with MS-DOS attributes (archive) and the files' modification times, in the
order given. The archive is only rewritten when an input or the signing
set-up changed.
"""

import argparse
import hashlib
import json
import os
import shutil
import subprocess
import sys
import time
import zipfile

SIGN_DESCRIPTION = "퀸다프린터204"


def parse_entries(arguments):
    entries = []
    for argument in arguments:
        optional = argument.startswith("?")
        if optional:
            argument = argument[1:]
        name, sep, path = argument.partition("=")
        if not sep or not name or not path:
            sys.exit("make_archive: bad entry %r (NAME=PATH)" % argument)
        if "/" in name or "\\" in name or name in (".", ".."):
            sys.exit("make_archive: entry name %r must be a plain file name" % name)
        entries.append((name, path, optional))
    return entries


def is_pe(path):
    with open(path, "rb") as f:
        return f.read(2) == b"MZ"


def stamp_of(entries, args):
    h = hashlib.sha256()
    h.update(open(__file__, "rb").read())
    for name, path, _ in entries:
        st = os.stat(path)
        h.update(("%s\0%s\0%d\0%d\n" % (name, os.path.abspath(path), st.st_size, st.st_mtime_ns)).encode())
    for signing in (args.sign_cert, args.sign_key, args.sign_password_file):
        if signing:
            st = os.stat(signing)
            h.update(("%s\0%d\0%d\n" % (os.path.abspath(signing), st.st_size, st.st_mtime_ns)).encode())
    return h.hexdigest()


def sign(args, source, target):
    command = [args.osslsigncode, "sign", "-certs", args.sign_cert, "-key", args.sign_key,
               "-h", "sha256", "-n", SIGN_DESCRIPTION]
    if args.sign_password_file:
        command += ["-readpass", args.sign_password_file]
    command += ["-in", source, "-out", target]
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if result.returncode != 0 or not os.path.exists(target):
        sys.exit("make_archive: signing %s failed:\n%s" % (source, result.stdout.decode(errors="replace")))


def main():
    parser = argparse.ArgumentParser(description="Packs the program archive.")
    parser.add_argument("--out", required=True)
    parser.add_argument("--work", required=True, help="folder for the signed copies")
    parser.add_argument("--sign-cert")
    parser.add_argument("--sign-key")
    parser.add_argument("--sign-password-file")
    parser.add_argument("--osslsigncode", default="osslsigncode")
    parser.add_argument("entries", nargs="+")
    args = parser.parse_args()
    if bool(args.sign_cert) != bool(args.sign_key):
        sys.exit("make_archive: --sign-cert and --sign-key go together")

    entries = []
    for name, path, optional in parse_entries(args.entries):
        if os.path.isfile(path):
            entries.append((name, path, optional))
        elif not optional:
            sys.exit("make_archive: %s (for %s) is missing" % (path, name))

    stamp = stamp_of(entries, args)
    stamp_file = args.out + ".stamp"
    if os.path.exists(args.out) and os.path.exists(stamp_file) and open(stamp_file).read() == stamp:
        return 0

    if os.path.isdir(args.work):
        shutil.rmtree(args.work)
    os.makedirs(args.work)
    temporary = args.out + ".part"
    with zipfile.ZipFile(temporary, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as archive:
        for name, path, _ in entries:
            packed = path
            if args.sign_cert and is_pe(path):
                packed = os.path.join(args.work, name)
                sign(args, path, packed)
            info = zipfile.ZipInfo(name, time.localtime(os.stat(path).st_mtime)[:6])
            info.create_system = 0          # MS-DOS attributes
            info.external_attr = 0x20       # archive
            info.compress_type = zipfile.ZIP_DEFLATED
            with open(packed, "rb") as f:
                archive.writestr(info, f.read(), compress_type=zipfile.ZIP_DEFLATED, compresslevel=9)
    os.replace(temporary, args.out)
    with open(stamp_file, "w") as f:
        f.write(stamp)
    print("make_archive: %s: %s%s" % (os.path.basename(args.out), ", ".join(n for n, _, _ in entries),
                                      " (signed)" if args.sign_cert else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main())
