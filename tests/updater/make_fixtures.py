#!/usr/bin/python3
"""Signing fixtures of the update manager's tests, made at build time.

    make_fixtures.py OUT --make-archive SCRIPT --mainstub EXE --usbsetup EXE
                     --uninstall EXE --language DLL

A throw-away publisher certificate and a stranger's certificate (openssl),
signed, unsigned, altered and stranger-signed copies of a program
(osslsigncode), and the update archives the tests serve: the good pair is
packed and signed by the build's own archive script. Keys and certificates
live only in OUT; nothing here goes into the product.
"""

import argparse
import os
import shutil
import subprocess
import sys
import zipfile


def run(*command):
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if result.returncode != 0:
        sys.exit("make_fixtures: %s failed:\n%s" % (" ".join(command), result.stdout.decode(errors="replace")))
    return result.stdout.decode()


def make_certificate(out, name, subject):
    key = os.path.join(out, name + ".key")
    cert = os.path.join(out, name + ".pem")
    run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
        "-days", "3650", "-subj", subject, "-addext", "extendedKeyUsage=codeSigning")
    fingerprint = run("openssl", "x509", "-in", cert, "-noout", "-fingerprint", "-sha1")
    thumbprint = fingerprint.strip().split("=", 1)[1].replace(":", "").upper()
    with open(os.path.join(out, name + ".txt"), "w") as f:
        f.write(thumbprint)
    return cert, key


def sign(cert, key, source, target):
    run("osslsigncode", "sign", "-certs", cert, "-key", key, "-h", "sha256", "-n", "KT204 test",
        "-in", source, "-out", target)


def alter(source, target):
    # One letter of the DOS stub's message: the program still runs, its
    # signature no longer matches.
    data = bytearray(open(source, "rb").read())
    at = data.index(b"This program") + 5
    data[at] ^= 0x20
    open(target, "wb").write(bytes(data))


def write_zip(path, entries):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, content in entries:
            info = zipfile.ZipInfo(name, (2024, 5, 6, 7, 8, 10))
            info.create_system = 0
            info.external_attr = 0x20
            archive.writestr(info, content, compress_type=zipfile.ZIP_DEFLATED)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--make-archive", required=True)
    parser.add_argument("--mainstub", required=True)
    parser.add_argument("--usbsetup", required=True)
    parser.add_argument("--uninstall", required=True)
    parser.add_argument("--language", required=True)
    args = parser.parse_args()

    out = args.out
    if os.path.isdir(out):
        shutil.rmtree(out)
    os.makedirs(out)
    cert, key = make_certificate(out, "publisher", "/CN=KT204 Test Publisher/O=Varnelo Test")
    stranger_cert, stranger_key = make_certificate(out, "stranger", "/CN=KT204 Test Publisher/O=Someone Else")

    # Single files for the signature check.
    shutil.copyfile(args.mainstub, os.path.join(out, "unsigned.exe"))
    sign(cert, key, args.mainstub, os.path.join(out, "signed.exe"))
    sign(cert, key, args.language, os.path.join(out, "signed.dll"))
    alter(os.path.join(out, "signed.exe"), os.path.join(out, "altered.exe"))
    sign(stranger_cert, stranger_key, args.mainstub, os.path.join(out, "stranger.exe"))

    # The good update, packed and signed the way the build packs KT204.zip.
    text = "퀸다프린터204 프로그램 3.2.1\r\n".encode("cp949")
    with open(os.path.join(out, "KT204_3.2.1.txt"), "wb") as f:
        f.write(text)
    common = ["--sign-cert", cert, "--sign-key", key]
    run(sys.executable, args.make_archive, "--out", os.path.join(out, "program-good.zip"),
        "--work", os.path.join(out, "program-good"), *common,
        "KT204.exe=" + args.mainstub, "usbsetup.exe=" + args.usbsetup, "Uninstall204.exe=" + args.uninstall,
        "KT204_3.2.1.txt=" + os.path.join(out, "KT204_3.2.1.txt"))
    run(sys.executable, args.make_archive, "--out", os.path.join(out, "language-good.zip"),
        "--work", os.path.join(out, "language-good"), *common, "Lang_KOR.dll=" + args.language)

    # Updates with one program that must be refused.
    good = os.path.join(out, "program-good")
    signed_usbsetup = open(os.path.join(good, "usbsetup.exe"), "rb").read()
    for variant, program in (("unsigned", "unsigned.exe"), ("altered", "altered.exe"),
                             ("stranger", "stranger.exe")):
        write_zip(os.path.join(out, "program-%s.zip" % variant),
                  [("KT204.exe", open(os.path.join(out, program), "rb").read()),
                   ("usbsetup.exe", signed_usbsetup), ("KT204_3.2.1.txt", text)])
    write_zip(os.path.join(out, "language-unsigned.zip"),
              [("Lang_KOR.dll", open(args.language, "rb").read())])
    return 0


if __name__ == "__main__":
    sys.exit(main())
