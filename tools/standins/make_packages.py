#!/usr/bin/python3
"""The driver packages of the tests, made at build time from one stand-in.

    make_packages.py OUT --program EXE --packages JSON

For each package of JSON: the stand-in program with the package's
description appended, signed with a throw-away test publisher certificate
(OUT/NAME.exe). A package with "variants" also gets an unsigned copy
(NAME_unsigned.exe) and one signed by a stranger's certificate
(NAME_stranger.exe). OUT/publisher.txt and OUT/stranger.txt hold the two
certificates' SHA-1 thumbprints (40 upper-case hexadecimal digits). Keys and
certificates live only in OUT/certs; nothing here goes into the product.
"""

import argparse
import json
import os
import shutil
import subprocess
import sys

BEGIN = b"\r\n[KT204 stand-in package]\r\n"
END = b"[end]\r\n"


def run(*command):
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if result.returncode != 0:
        sys.exit("make_packages: %s failed:\n%s" % (" ".join(command), result.stdout.decode(errors="replace")))
    return result.stdout.decode()


def make_certificate(certs, out, name, subject):
    key = os.path.join(certs, name + ".key")
    cert = os.path.join(certs, name + ".pem")
    run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
        "-days", "3650", "-subj", subject, "-addext", "extendedKeyUsage=codeSigning")
    fingerprint = run("openssl", "x509", "-in", cert, "-noout", "-fingerprint", "-sha1")
    thumbprint = fingerprint.strip().split("=", 1)[1].replace(":", "").upper()
    with open(os.path.join(out, name + ".txt"), "w") as f:
        f.write(thumbprint)
    return cert, key


def sign(cert, key, source, target):
    if os.path.exists(target):
        os.remove(target)
    run("osslsigncode", "sign", "-certs", cert, "-key", key, "-h", "sha256", "-n", "Varnelo test driver",
        "-in", source, "-out", target)


def description(name, package):
    fields = {"id": name}
    fields.update({k: v for k, v in package.items() if k != "variants"})
    text = b"".join(("%s=%s\r\n" % (k, v)).encode("utf-8") for k, v in fields.items())
    return BEGIN + text + END


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--program", required=True)
    parser.add_argument("--packages", required=True)
    args = parser.parse_args()

    with open(args.packages, encoding="utf-8") as f:
        packages = json.load(f)
    out = args.out
    os.makedirs(out, exist_ok=True)
    certs = os.path.join(out, "certs")
    if os.path.isdir(certs):
        shutil.rmtree(certs)
    os.makedirs(certs)
    cert, key = make_certificate(certs, out, "publisher", "/CN=Varnelo Test Drivers/O=Varnelo Test")
    stranger = make_certificate(certs, out, "stranger", "/CN=Varnelo Test Drivers/O=Someone Else")

    program = open(args.program, "rb").read()
    for name, package in packages.items():
        plain = os.path.join(certs, name + ".exe")
        with open(plain, "wb") as f:
            f.write(program + description(name, package))
        sign(cert, key, plain, os.path.join(out, name + ".exe"))
        if package.get("variants"):
            shutil.copyfile(plain, os.path.join(out, name + "_unsigned.exe"))
            sign(stranger[0], stranger[1], plain, os.path.join(out, name + "_stranger.exe"))
        os.remove(plain)
    return 0


if __name__ == "__main__":
    sys.exit(main())
