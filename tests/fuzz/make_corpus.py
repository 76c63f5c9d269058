#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets from the tests' fixtures.

    python3 tests/fuzz/make_corpus.py

Each target's seeds land in tests/fuzz/corpus/<target>/seed-*, in the form the
program receives them: the reference web service's answers to its pages for
the test scenario, ZIP files like the setup tests' archives, device-ID replies
and hub replies like the printer tests' fakes, the cable guide's dialog-init
block, and the texts the logic tests use. Entries the fuzzer added (other
names) stay. Run again after the fixtures change; commit the result.
"""
import hashlib
import io
import os
import struct
import sys
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tools", "webservice"))

import pages  # noqa: E402
import scenario as scenario_module  # noqa: E402
from wsproto import encode_answer  # noqa: E402

SEP = b"\n--\n"


def cp949(text):
    return text.encode("cp949")


def utf16(text):
    return text.encode("utf-16-le")


def answers():
    """The reference service's answer to every page, for the scenarios of the tests."""
    out = []
    for path in [os.path.join(ROOT, "tests", "webservice", "data", "fixture.json"),
                 os.path.join(ROOT, "tools", "webservice", "scenarios", "default.json")]:
        scen = scenario_module.Scenario.from_path(path)
        keys = pages.KeyBook()
        models = [m["names"][0] for m in scen.data.get("models", [])][:4] or ["Varnelo LP-1200 Series"]
        for model in models:
            for version in ["3.2.1", "0.0.1", "3.0.0"]:
                for language in ["KOR", "ENG"]:
                    params = [(k, v, v) for k, v in [
                        ("userkey", (scen.user_keys.get("valid") or ["KEYAAAAAAAAAAA1"])[0]),
                        ("c_version", version), ("printerinfo", model), ("drivername", model),
                        ("os", "WINXP"), ("language", language), ("vid_pid", "VID_2C5A&PID_1200"),
                        ("version", "1.00"), ("driverno", "1200")]]
                    req = pages.PageRequest(params, scen, keys, "http://127.0.0.1/files/")
                    for table in (pages.MAIN_PAGES, pages.UPDATE_PAGES):
                        for page in table:
                            try:
                                answer = pages.answer(table, page, req)
                            except Exception:  # a page that needs what these values lack
                                continue
                            if isinstance(answer, pages.TextAnswer):
                                out.append(encode_answer(answer.line))
    return sorted(set(out))


def zip_files():
    out = []
    when = (2020, 5, 6, 7, 8, 10)
    items = [("empty.txt", b"", zipfile.ZIP_STORED), ("one.bin", b"\x00", zipfile.ZIP_DEFLATED),
             ("log.txt", b"".join(b"line %d: printer status ok\r\n" % i for i in range(40)), zipfile.ZIP_DEFLATED),
             ("stored.txt", b"stored data\r\n" * 8, zipfile.ZIP_STORED)]

    def archive(entries, stream=False, comment=b""):
        buffer = io.BytesIO()

        class Unseekable(io.RawIOBase):
            def writable(self):
                return True

            def write(self, data):
                return buffer.write(data)

        target = Unseekable() if stream else buffer
        with zipfile.ZipFile(target, "w") as z:
            for name, data, method in entries:
                info = zipfile.ZipInfo(name, date_time=when)
                info.compress_type = method
                z.writestr(info, data)
            z.comment = comment
        return buffer.getvalue()

    out.append(archive(items))
    out.append(archive(items, stream=True))
    out.append(archive(items[:2], comment=b"KT204 archive"))
    out.append(archive([("KT204.exe", b"MZ" + b"\x00" * 62, zipfile.ZIP_DEFLATED),
                        ("Lang_KOR.dll", b"MZ\x90\x00", zipfile.ZIP_STORED),
                        ("\ud504\ub9b0\ud130.txt", "퀸다 프린터".encode("utf-8"), zipfile.ZIP_DEFLATED)]))
    out.append(archive([]))
    # An extended timestamp field (0x5455) on one entry.
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as z:
        info = zipfile.ZipInfo("timed.txt", date_time=when)
        info.extra = struct.pack("<HHBI", 0x5455, 5, 1, 1600000000)
        z.writestr(info, b"time")
    out.append(buffer.getvalue())
    # A ZIP64 end locator before an end record that points to it: refused.
    plain = archive(items[:1])
    end = plain.rfind(b"PK\x05\x06")
    record = plain[end:end + 16] + b"\xff\xff\xff\xff" + plain[end + 20:]
    out.append(plain[:end] + b"PK\x06\x07" + struct.pack("<IQI", 0, len(plain), 1) + record)
    return out


def zip_names():
    utf8, ansi = b"\x08", b"\x00"
    names = ["KT204.exe", "sub/a.txt", "sub\\a.txt", "a..b.txt", "..a", "sub/", "CONFIG.SYS", "COM10.txt", "LPT0",
             "", "/x", "\\\\?\\C:\\x", "C:\\x", "a.txt:hidden", "../evil", "sub/../../evil", ". /a", "CON", "Aux .txt",
             "com9", "CONOUT$", "prn.a.b", "a*b", "a|b", "Sub/A.TXT", "sub//a.txt.", "sub/a.txt "]
    out = [utf8 + n.encode("utf-8") for n in names] + [ansi + n.encode("ascii") for n in names[:8]]
    out += [utf8 + "프린터/설명서.txt".encode("utf-8"), ansi + cp949("프린터/설명서.txt"), utf8 + "😀.txt".encode("utf-8"),
            utf8 + b"\xed\xa0\x80.txt", utf8 + b"\xc0\xaf.txt", utf8 + b"\xf4\x90\x80\x80", utf8 + b"a\x00b"]
    return out


def system_folder_files():
    return [utf16(n) for n in ["MFC42.DLL", "mfc42.dll", "Uninstall204.exe", "Update204.dll", "Lang_OTHER_KOR.dll",
                               "IMEKR98U.IME", "sub/MFC42.DLL", "KT204.exe"]]


def ieee1284(text):
    data = text.encode("latin-1") if isinstance(text, str) else text
    return struct.pack(">H", len(data) + 2) + data


def device_ids():
    ids = ["MFG:Varnelo;CMD:GDI;MDL:KT-2040;CLS:PRINTER;", "MFG:Varnelo;CMD:GDI;MDL:KT-3260;CLS:PRINTER;",
           "MFG:Varnelo;MODEL:LP-1200;CMD:PCL;", "MFG:Other;MDL:P9;", "MFG:B;MDL:B;", "A:b;X:end",
           b"MFG:A\x00MDL:B;", "Q" * 298, "MFG:" + "x" * 250 + ";"]
    out = [ieee1284(i) for i in ids]
    out += [b"", b"\x00", b"\x00\x02"]
    return out


def hub_replies():
    root = "USB#ROOT_HUB#4&1b0c6d0&0#{f18a0e88-c30c-11d0-8815-00a0c906bed8}"
    data = utf16(root) + b"\x00\x00"
    out = [struct.pack("<I", 4 + len(data)) + data, struct.pack("<I", 6) + b"\x00\x00"]
    child = utf16("USB#VID_04E8&PID_3260#1#{f18a0e88-c30c-11d0-8815-00a0c906bed8}") + b"\x00\x00"
    out.append(struct.pack("<II", 1, 8 + len(child)) + child)
    out.append(struct.pack("<II", 2, 10) + b"\x00\x00")
    return out


def driver_data_files():
    return [utf16(p) for p in ["C:\\WINDOWS\\SYSTEM\\KTLISTA.PPD", "KTLISTB.PPD", "C:\\x\\KTDIRV.PPD",
                               "C:\\windows\\system32\\spool\\drivers\\x64\\3\\VLP12.PPD", "C:\\x\\noext",
                               "C:\\x\\long.ppdx", "C:\\x\\sub/../../evil.ppd", "C:evil.ppd", ""]]


def port_ident():
    ports = b"LPT1:|Local Port|1\nIP_10.0.0.5|TCPMON.DLL|1\nlpr1|LPR Port|0\nNe01:|Varnelo Network Printer Port|1"
    return [SEP.join([b"IP_10.0.0.5", ports, b"Varnelo LP-1200 Series", b"lp-1200"]),
            SEP.join([b"lpr1", ports, b"\\\\server\\LP1200", b"lp1200"]),
            SEP.join([b"NE01:", ports, cp949("퀸다 LP-1200"), cp949("퀸다")]),
            SEP.join([b"\\\\server\\share", b"", b"USB001", b"usb"])]


def dialog_init():
    movie = "Movie=C:\\Program Files\\Varnelo\\KT204\\%s\r\nWMode=Window\r\nQuality=High\r\n" \
            "AllowScriptAccess=always\r\nScale=ShowAll\r\n"
    block = b""
    for control, name in [(1093, "paral.swf"), (1094, "usb.swf")]:
        data = utf16(movie % name)
        block += struct.pack("<HHI", control, 0x0376, len(data)) + data
    record = struct.pack("<HHI", 1093, 0x0376, 5) + b"first" + struct.pack("<HHI", 1094, 0x0401, 3) + b"a\x00b"
    return [block + b"\x00\x00", record + b"\x00\x00", b"\x00\x00", record,
            struct.pack("<HHI", 7, 0x0376, 10) + b"abc\x00\x00"]


def skin_geometry():
    out = []
    green, red = b"\x00\xff\x00", b"\xc0\x20\x20"
    for width, height, pattern in [(8, 4, [green, red, red, green]), (16, 2, [green] * 5 + [red] * 3),
                                   (5, 5, [b"\x00\xf0\x10", red])]:
        pixels = b"".join(pattern[i % len(pattern)] for i in range(width * height))
        tail = struct.pack("<hhhhBBhh", 100, 80, 500, 400, 3, 20, 250, 200)
        out.append(bytes([width - 1, height - 1]) + green + pixels + tail)
    out.append(b"\x00\x00\xff\xff\xff\xff\xff\xff")
    return out


def name_lists():
    return [b"Varnelo LP-1200 Series&Varnelo LP-1200 PCL6", b"&&A&&B&", b"LP,LC,IJ,SP,KT", b" lp , ,\tkt ,",
            cp949("퀸다 LP-1200&Varnelo SP-100"), b",,,", b""]


def driver_logic():
    return [SEP.join([cp949("KOR=한국어&ENG=English"), b"2.10&1.50", b"EXE&ADD", b"Y&N", b"1200&1201",
                      b"drv_kor.exe"]),
            SEP.join([b"KOR", b"2.10", b"OS", b"Y", b"1200", b"http://127.0.0.1:8080/files/drv_kor.exe"]),
            SEP.join([b"", b"", b"", b"", b"", b"CON.exe"]),
            SEP.join([b"A=B=C&&D", b"1&2&3", b"EXE", b"", b"9", b"..\\..\\evil.exe"])]


def cleaner_logic():
    return [b'/d"Varnelo LP-1200 Series"' + SEP + b"VLP12", b"/dVarnelo LP-1200" + SEP + b"Varnelo\\KT204",
            b'"x" /d' + SEP + b"C:\\WINDOWS\\SYSTEM32\\VLP12.DLL", b"" + SEP + b"\\\\server\\share\\VLP12.DLL",
            b'/d"A' + SEP + b"..", b"/d" + SEP + b"VLP*.*"]


def update_logic():
    thumb = b"3A:5F:0C:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:00:12"
    return [SEP.join([b"UPDATE204_OK 3.2.1", b"KT204.exe", b"MZ\x90\x00", thumb + b";" + b"ab" * 20]),
            SEP.join([b"UPDATE204_OK", b"readme.txt", b"text", b"not a thumbprint, " + b"0" * 40]),
            SEP.join([b"x UPDATE204_OK 1", b"setup.exe. .", b"", b""])]


def link_command():
    return [b"http://127.0.0.1:8080/files/drv_kor.exe" + SEP +
            b'"C:\\Program Files\\Internet Explorer\\iexplore.exe" -nohome "%1"',
            b"C:\\docs\\guide\\" + SEP + b"C:\\browser.exe %1",
            b"http://x/\"a b\"" + SEP + b"browser.exe",
            b"http://x/a\\\\" + SEP + b"b.exe \"%1\" -x"]


def version_text():
    return [b"3.2.1", b"3.3.0-beta_1", b"3.2.1 & calc", b"..\\x", b"3.2.1\"", b"", cp949("버전3")]


def log_lines():
    return [b"2024/1/31 first entry\r\n2024/2/1 second entry\r\n",
            cp949("2024/1/31 프린터 진단 결과: 정상\r\n"), b" \r\n2024/1/31  \r\nnospace\r\n",
            b"2024/1/31\tx y\r\n\r\n"]


TARGETS = {
    "answer": answers, "zip_archive": zip_files, "zip_names": zip_names,
    "system_folder_files": system_folder_files, "device_id": device_ids, "hub_reply": hub_replies,
    "driver_data_file": driver_data_files, "port_ident": port_ident, "dialog_init": dialog_init,
    "skin_geometry": skin_geometry, "name_lists": name_lists, "driver_logic": driver_logic,
    "cleaner_logic": cleaner_logic, "update_logic": update_logic, "link_command": link_command,
    "version_text": version_text, "log_line": log_lines,
}


def main():
    for target, make in TARGETS.items():
        folder = os.path.join(HERE, "corpus", target)
        os.makedirs(folder, exist_ok=True)
        for old in os.listdir(folder):
            if old.startswith("seed-"):
                os.remove(os.path.join(folder, old))
        for data in make():
            name = "seed-" + hashlib.sha1(data).hexdigest()[:16]
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
