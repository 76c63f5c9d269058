"""The running service: pages, files, the request log, failure modes and the
admin endpoint, against one server on the test ports."""

import hashlib
import io
import math
import socket
import threading
import time
import unittest
import zipfile

import support
from support import TEST_PORTS as P, admin, get, page, query, raw_exchange, split_response

import scenario as sc

KEY = "KEYAAAAAAAAAAA1"
VER = "3.2.0"
A = "Varnelo LP-1200 Series"
server = None


def setUpModule():
    global server
    server = support.ServerProcess(P).start()


def tearDownModule():
    if server is not None:
        server.stop()
        errors = server.stderr_text()
        if "Traceback" in errors:
            raise AssertionError("the server met an unexpected error:\n" + errors)


def T(*fields):
    return "".join("%s#=%%%s*=$" % kv for kv in fields)


OK = ("RESULT", "TRUE")


class ServiceTest(unittest.TestCase):
    def setUp(self):
        status, _ = admin("POST", "/admin/reset")
        self.assertEqual(status, 200)

    def log(self, page_name=None):
        path = "/admin/log" + (query([("page", page_name)]) if page_name else "")
        status, reply = admin("GET", path)
        self.assertEqual(status, 200)
        return reply["requests"]

    def set_failure(self, **setting):
        status, reply = admin("POST", "/admin/failure", setting)
        self.assertEqual(status, 200, reply)


class TextPages(ServiceTest):
    # description, page, query pairs in the client's order, expected answer line
    CASES = [
        ("update offered", "IsNewProgram_3.1.0.asp",
         [("c_version", VER), ("userkey", KEY), ("osPatch", "Service Pack 2"), ("plc", "1")],
         T(OK, ("ISVERSION", "NOTMUSTUPDATE"), ("NEWVERSION", "3.2.1"))),
        ("newest", "IsNewProgram_3.1.0.asp", [("c_version", "3.2.1"), ("userkey", KEY)],
         T(OK, ("ISVERSION", "NOTNEWVERSION"), ("NEWVERSION", "3.2.1"))),
        ("below minimum", "IsNewProgram_3.1.0.asp", [("c_version", "0.0.0"), ("userkey", KEY)],
         T(OK, ("ISVERSION", "MUSTUPDATE"), ("NEWVERSION", "3.2.1"))),
        ("unknown version", "IsNewProgram_3.1.0.asp", [("c_version", "3.1.9"), ("userkey", KEY)],
         T(("RESULT", "WRONGVERSION"))),
        ("wrong key", "IsNewProgram_3.1.0.asp", [("c_version", VER), ("userkey", "KEYBBBBBBBBBBB1")],
         T(("RESULT", "WRONGUSERKEY"))),
        ("log saved", "SaveLog_3.1.0.asp",
         [("userkey", KEY), ("loggroup", "1"), ("drivername", A), ("logdetail", "x"),
          ("logdetailclass", "5"), ("country", "KOR")], T(OK)),
        ("log without key", "SaveLog_3.1.0.asp", [("loggroup", "1")], T(("RESULT", "WRONGUSERKEY"))),
        ("new key", "GetUserKey_3.1.0.asp",
         [("c_version", VER), ("os", "6"), ("country", "Korea"), ("osPatch", ""), ("plc", "1")],
         T(OK, ("NEWVERSION", "3.2.1"), ("USERKEY", "KEYNEWNEWNEW001"))),
        ("new key, bad version", "GetUserKey_3.1.0.asp", [("c_version", "3.x")], T(("RESULT", "WRONGVERSION"))),
        ("supported, Korean name", "IsSupportedPrinter_3.0.0_.asp",
         [("userkey", KEY), ("isdriver", "1"), ("language", "KOR"), ("os", "6"), ("c_version", VER),
          ("printerinfo", "퀸다 LP-1200"), ("osl", "Korea"), ("pl", "KOR")],
         T(OK, ("ISSUPPORTED", "TRUE"), ("PRINTERCLASS", "lc"), ("DRIVERNO", "1200"))),
        ("not supported", "IsSupportedPrinter_3.0.0_.asp",
         [("userkey", KEY), ("os", "6"), ("c_version", VER), ("printerinfo", "Varnelo SP-100")],
         T(OK, ("ISSUPPORTED", "FALSE"))),
        ("unknown model", "IsSupportedPrinter_3.0.0_.asp",
         [("userkey", KEY), ("os", "6"), ("c_version", VER), ("printerinfo", "Other Printer 9")],
         T(OK, ("ISSUPPORTED", "NOTINFO"))),
        ("not on this OS", "IsSupportedPrinter_3.0.0_.asp",
         [("userkey", KEY), ("os", "6"), ("c_version", VER), ("printerinfo", "Varnelo LP-800")],
         T(OK, ("ISSUPPORTED", "FALSE"))),
        ("on this OS", "IsSupportedPrinter_3.0.0_.asp",
         [("userkey", KEY), ("os", "2"), ("c_version", VER), ("printerinfo", "Varnelo LP-800")],
         T(OK, ("ISSUPPORTED", "TRUE"), ("PRINTERCLASS", "LP"), ("DRIVERNO", "800"))),
        ("old program must update", "IsSupportedPrinter_3.0.0_.asp",
         [("userkey", KEY), ("c_version", "2.9.0"), ("printerinfo", A)], T(("RESULT", "MUSTUPDATE"))),
        ("page name in other case", "issupportedprinter_3.0.0_.ASP",
         [("userkey", KEY), ("c_version", VER), ("printerinfo", "Varnelo SP-100")],
         T(OK, ("ISSUPPORTED", "FALSE"))),
        ("driver name", "GetDriverName_3.0.0.asp",
         [("userkey", KEY), ("printerinfo", "퀸다 LP-1200"), ("os", "6"), ("c_version", VER)],
         T(OK, ("DRIVERNAME", A))),
        ("driver name unknown", "GetDriverName_3.0.0.asp",
         [("userkey", KEY), ("printerinfo", "Other"), ("os", "6"), ("c_version", VER)], T(OK, ("DRIVERNAME", ""))),
        ("driver name list", "GetDriverNameList_3.0.0.asp",
         [("userkey", KEY), ("printerinfo", A), ("c_version", VER), ("os", "6")],
         T(OK, ("DRIVERNAME", A + "&Varnelo LP-1200 PCL6"))),
        ("drivers, none installed", "IsNewDriver_3.0.0_.asp",
         [("userkey", KEY), ("printerinfo", A), ("isdriver", "0"), ("language", ""), ("driverversion", "1.00"),
          ("os", "6"), ("c_version", VER), ("ProgramLng", "KOR")],
         T(OK, ("NEWDRIVERVERSION", "2.10&1.50"), ("NEWDRIVERLANGUAGE", "KOR=한국어&ENG=English"),
           ("SETUPMETHOD", "EXE&ADD"), ("DRIVERNO", "1200&1201"), ("TESTPAGE", "Y&N"))),
        ("drivers newer than 2.00", "IsNewDriver_3.0.0_.asp",
         [("userkey", KEY), ("printerinfo", A), ("isdriver", "1"), ("language", "KOR"), ("driverversion", "2.00"),
          ("os", "6"), ("c_version", VER), ("ProgramLng", "KOR")],
         T(OK, ("NEWDRIVERVERSION", "2.10"), ("NEWDRIVERLANGUAGE", "KOR=한국어"),
           ("SETUPMETHOD", "EXE"), ("DRIVERNO", "1200"), ("TESTPAGE", "Y"))),
        ("no newer driver", "IsNewDriver_3.0.0_.asp",
         [("userkey", KEY), ("printerinfo", A), ("isdriver", "1"), ("driverversion", "2.1"), ("c_version", VER)],
         T(OK, ("NEWDRIVERVERSION", ""), ("NEWDRIVERLANGUAGE", ""), ("SETUPMETHOD", ""), ("DRIVERNO", ""),
           ("TESTPAGE", ""))),
        ("drivers of unknown model", "IsNewDriver_3.0.0_.asp",
         [("userkey", KEY), ("printerinfo", "Other"), ("isdriver", "0"), ("c_version", VER)],
         T(("RESULT", "NOTDRIVERINFO"))),
        ("scan", "IsSupportedScan_3.0.0.asp",
         [("userkey", KEY), ("printerinfo", A), ("driverno", "1200"), ("c_version", VER)],
         T(OK, ("SUPPORTEDSCAN", "Y"), ("SDFILELINK", "http://127.0.0.1:18204/files/scan.exe"),
           ("SDUNINSTALLKEY", "Scan Key"))),
        ("scan by driver number", "IsSupportedScan_3.0.0.asp",
         [("userkey", KEY), ("printerinfo", "LP-1200 (USB)"), ("driverno", "1201"), ("c_version", VER)],
         T(OK, ("SUPPORTEDSCAN", "Y"), ("SDFILELINK", "http://127.0.0.1:18204/files/scan.exe"),
           ("SDUNINSTALLKEY", "Scan Key"))),
        ("no scan", "IsSupportedScan_3.0.0.asp",
         [("userkey", KEY), ("printerinfo", "Varnelo LP-800"), ("driverno", "800"), ("c_version", VER)],
         T(OK, ("SUPPORTEDSCAN", "N"), ("SDFILELINK", ""), ("SDUNINSTALLKEY", ""))),
        ("scan of unknown model", "IsSupportedScan_3.0.0.asp",
         [("userkey", KEY), ("printerinfo", "Other"), ("driverno", "7"), ("c_version", VER)],
         T(("RESULT", "NOTDRIVERINFO"))),
        ("driver URL", "GetNewDriverURL_3.0.0.asp",
         [("userkey", KEY), ("printerinfo", A), ("language", "KOR"), ("driverversion", "2.10"), ("os", "6"),
          ("c_version", VER)],
         T(OK, ("FILENAME", "drv_kor.exe"), ("FILEPATH", "http://127.0.0.1:18204/files/drv_kor.exe"))),
        ("driver URL of a given link", "GetNewDriverURL_3.0.0.asp",
         [("userkey", KEY), ("printerinfo", "Varnelo LP-800"), ("language", "kor"), ("c_version", VER)],
         T(OK, ("FILENAME", "elsewhere.exe"), ("FILEPATH", "http://127.0.0.1:18204/files/elsewhere.exe"))),
        ("driver URL, no such language", "GetNewDriverURL_3.0.0.asp",
         [("userkey", KEY), ("printerinfo", A), ("language", "CHS"), ("c_version", VER)], T(("RESULT", "NOTFILE"))),
        ("driver URL, file missing", "GetNewDriverURL_3.0.0.asp",
         [("userkey", KEY), ("printerinfo", "NoFile Model"), ("language", "KOR"), ("c_version", VER)],
         T(("RESULT", "NOTFILE"))),
        ("driver URL, unknown model", "GetNewDriverURL_3.0.0.asp",
         [("userkey", KEY), ("printerinfo", "Other"), ("language", "KOR"), ("c_version", VER)],
         T(("RESULT", "NOTDRIVERINFO"))),
        ("USB port", "GetUSBPortName_3.0.0.asp",
         [("userkey", KEY), ("printerinfo", A), ("os", "6"), ("c_version", VER)],
         T(OK, ("ISMICROSOFT", "TRUE"), ("VID_PID", "VID_2C5A&PID_1200"), ("PORTNAME", "USB001"))),
        ("USB port of a parallel model", "GetUSBPortName_3.0.0.asp",
         [("userkey", KEY), ("printerinfo", "Varnelo LP-800"), ("os", "6"), ("c_version", VER)],
         T(("RESULT", "NOTDRIVERINFO"))),
        ("uninstall key", "GetUninstallKey_3.0.0.asp",
         [("userkey", KEY), ("printerinfo", A), ("language", "KOR"), ("driverversion", "2.10"), ("os", "6"),
          ("c_version", VER)], T(OK, ("UNINSTALLKEY", A), ("UNINSTALLPROGRAM", "VLP12UN.EXE"))),
        ("uninstall key of one language", "GetUninstallKey_3.0.0.asp",
         [("userkey", KEY), ("printerinfo", A), ("language", "ENG"), ("c_version", VER)],
         T(OK, ("UNINSTALLKEY", "ENG Key"), ("UNINSTALLPROGRAM", "VLP12UN.EXE"))),
        ("USB device", "GetUSBPrinterInfo_3.0.0.asp",
         [("userkey", KEY), ("language", "Korea"), ("os", "2"), ("c_version", VER), ("vid_pid", "vid_2c5a&pid_1200")],
         T(OK, ("USBPRINTERMODELNAME", "Varnelo LP-1200"), ("USBPRINTERDRIVERNAME", A))),
        ("USB device unknown", "GetUSBPrinterInfo_3.0.0.asp",
         [("userkey", KEY), ("os", "2"), ("c_version", VER), ("vid_pid", "VID_0419&PID_3600")],
         T(("RESULT", "NOTDRIVERINFO"))),
        ("USB package not newer", "GetNewQDUSB_3.0.0.asp",
         [("userkey", KEY), ("c_version", VER), ("qdusb", "2.10")], T(("RESULT", "NOTNEWVERSION"))),
        ("catalog, wrong key", "GetNewCleanerIniURL_3.0.0.asp",
         [("userkey", "short"), ("c_version", VER)], T(("RESULT", "WRONGUSERKEY"))),
    ]

    def test_answers(self):
        for desc, name, pairs, line in self.CASES:
            with self.subTest(desc):
                r = page(P.main, name, pairs)
                self.assertEqual(r.status, 200)
                self.assertEqual(r.header("Content-Type"), "text/html")
                self.assertEqual(r.header("Content-Length"), str(len(r.body)))
                self.assertIsNone(r.header("Content-Disposition"))
                self.assertEqual(r.body, line.encode("cp949"))

    UPDATE_CASES = [
        ("archive of unknown version", "GetNewProgram_3.0.0.asp", [("c_version", "1.0.0")]),
        ("archive file missing", "GetNewProgram_3.0.0.asp", [("c_version", "3.2.0")]),
        ("language archive of unknown language", "GetNewProgramDLL_3.0.0.asp",
         [("c_languagecode", "2"), ("c_version", "3.2.1")]),
    ]

    def test_update_refusals(self):
        for desc, name, pairs in self.UPDATE_CASES:
            with self.subTest(desc):
                r = page(P.update, name, pairs)
                self.assertEqual((r.status, r.header("Content-Type"), r.body),
                                 (200, "text/html", b"RESULT#=%NOTFILE*=$"))

    def test_pages_live_on_their_own_host(self):
        for addr, name in [(P.update, "IsNewProgram_3.1.0.asp"), (P.main, "GetNewProgram_3.0.0.asp"),
                           (P.main, "NoSuchPage.asp"), (P.update, "files/drv_kor.exe")]:
            with self.subTest(addr=addr, name=name):
                r = page(addr, name, [("c_version", "3.2.1")])
                self.assertEqual(r.status, 404)
                self.assertEqual(r.header("Content-Type"), "text/html")
                self.assertNotIn(b"#=%", r.body)

    def test_issued_key_becomes_valid(self):
        status, _ = admin("POST", "/admin/scenario", {"name": "keys", "user_keys": {"valid": ["K" * 15]}})
        self.assertEqual(status, 200)
        bad = page(P.main, "SaveLog_3.1.0.asp", [("userkey", "KT204K000000001")])
        self.assertEqual(bad.body, b"RESULT#=%WRONGUSERKEY*=$")
        r = page(P.main, "GetUserKey_3.1.0.asp", [("c_version", "1.0")])
        self.assertEqual(r.body, T(OK, ("NEWVERSION", "1.0"), ("USERKEY", "KT204K000000001")).encode())
        good = page(P.main, "SaveLog_3.1.0.asp", [("userkey", "KT204K000000001")])
        self.assertEqual(good.body, b"RESULT#=%TRUE*=$")
        admin("POST", "/admin/reset")
        status, _ = admin("POST", "/admin/scenario", {"name": "keys", "user_keys": {"valid": ["K" * 15]}})
        again = page(P.main, "SaveLog_3.1.0.asp", [("userkey", "KT204K000000001")])
        self.assertEqual(again.body, b"RESULT#=%WRONGUSERKEY*=$")

    def test_fixed_answer_from_scenario(self):
        line = "DRIVERNAME#=%퀸다*=$RESULT#=%TRUE*=$"
        status, _ = admin("POST", "/admin/scenario", {"answers": {"getdrivername_3.0.0.asp": line}})
        self.assertEqual(status, 200)
        r = page(P.main, "GetDriverName_3.0.0.asp", [("printerinfo", "x")])
        self.assertEqual(r.body, line.encode("cp949"))


class FileAnswers(ServiceTest):
    def scenario(self):
        return sc.Scenario.from_path(support.FIXTURE)

    def expect(self, key):
        return b"".join(self.scenario().file(key).chunks())

    def test_page_files(self):
        cases = [
            (P.main, "GetNewCleanerIniURL_3.0.0.asp", [("userkey", KEY), ("c_version", VER)],
             "catalog.ini", "catalog.ini"),
            (P.main, "GetNewQDUSB_3.0.0.asp", [("userkey", KEY), ("c_version", VER), ("qdusb", "0.0")],
             "qdusb.bin", "qdusb.bin"),
            (P.update, "GetNewProgram_3.0.0.asp", [("c_version", "3.2.1")], "prog.zip", "KT204.zip"),
            (P.update, "GetNewProgramDLL_3.0.0.asp", [("c_languagecode", "1"), ("c_version", "3.2.1")],
             "lang.zip", "Lang_KOR.zip"),
        ]
        for addr, name, pairs, key, file_name in cases:
            with self.subTest(name):
                r = page(addr, name, pairs)
                self.assertEqual(r.status, 200)
                self.assertEqual(r.header("Content-Type"), "application/octet-stream")
                self.assertEqual(r.header("Content-Disposition"), "filename=" + file_name)
                self.assertEqual(r.header("Content-Length"), str(len(r.body)))
                self.assertEqual(r.body, self.expect(key))

    def test_disposition_as_the_scenario_writes_it(self):
        scenario = {"user_keys": {"check": False}, "catalog": "c.ini",
                    "files": {"c.ini": {"text": "x", "disposition": "filename=..\\..\\evil.exe"}}}
        self.assertEqual(admin("POST", "/admin/scenario", scenario)[0], 200)
        r = page(P.main, "GetNewCleanerIniURL_3.0.0.asp", [("c_version", VER)])
        self.assertEqual((r.header("Content-Disposition"), r.body), ("filename=..\\..\\evil.exe", b"x"))

    def test_archive_unpacks(self):
        r = page(P.update, "GetNewProgram_3.0.0.asp", [("c_version", "3.2.1")])
        zf = zipfile.ZipFile(io.BytesIO(r.body))
        self.assertEqual(zf.namelist(), ["KT204.exe", "readme.txt"])
        self.assertEqual(zf.read("KT204.exe"), b"program")

    def test_driver_link_downloads_the_file(self):
        r = page(P.main, "GetNewDriverURL_3.0.0.asp",
                 [("userkey", KEY), ("printerinfo", A), ("language", "KOR"), ("c_version", VER)])
        link = r.text.split("FILEPATH#=%")[1].split("*=$")[0]
        prefix = "http://127.0.0.1:%d" % P.main[1]
        self.assertTrue(link.startswith(prefix), link)
        f = get(P.main, link[len(prefix):])
        self.assertEqual(f.status, 200)
        self.assertEqual(f.header("Content-Type"), "application/octet-stream")
        self.assertEqual(f.header("Content-Length"), "5000")
        self.assertIsNone(f.header("Content-Disposition"))   # a plain web server names no file
        self.assertEqual(f.body, self.expect("drv_kor.exe"))

    def test_unknown_download(self):
        for target in ("/files/absent.exe", "/files/missing.zip", "/files/../data/fixture.json", "/files/"):
            with self.subTest(target=target):
                r = get(P.main, target)
                self.assertEqual(r.status, 404)
                self.assertEqual(r.header("Content-Type"), "text/html")

    def test_big_file_and_checksum(self):
        r = get(P.main, "/files/big-1MB.bin")
        self.assertEqual(r.header("Content-Length"), str(1 << 20))
        self.assertEqual(len(r.body), 1 << 20)
        self.assertEqual(r.body, sc.pattern_block("big") * 16)
        status, reply = admin("GET", "/admin/checksum?name=big-1MB.bin")
        self.assertEqual((status, reply["size"], reply["sha256"]),
                         (200, 1 << 20, hashlib.sha256(r.body).hexdigest()))
        status, reply = admin("GET", "/admin/checksum?name=drv_kor.exe")
        self.assertEqual(reply["sha256"], hashlib.sha256(self.expect("drv_kor.exe")).hexdigest())
        status, _ = admin("GET", "/admin/checksum?name=absent.exe")
        self.assertEqual(status, 404)

    def test_site_pages_are_html(self):
        r = get(P.main, "/kor/help/help.asp")
        self.assertEqual((r.status, r.header("Content-Type")), (200, "text/html"))
        self.assertIn("퀸다프린터204".encode("utf-8"), r.body)


class RequestLog(ServiceTest):
    def test_log_keeps_the_request_as_received(self):
        pairs = [("userkey", KEY), ("loggroup", "3"), ("drivername", "퀸다 LP-1200"),
                 ("logdetail", "연결 확인 - OK (USB)"), ("logdetailclass", "5"), ("country", "KOR")]
        target = "/Server/SaveLog_3.1.0.asp" + query(pairs)
        self.assertEqual(get(P.main, target).body, b"RESULT#=%TRUE*=$")
        entries = self.log("SaveLog_3.1.0.asp")
        self.assertEqual(len(entries), 1)
        e = entries[0]
        self.assertEqual(e["target"], target)
        self.assertEqual((e["listener"], e["client"], e["host"], e["method"], e["page"]),
                         ("main", "127.0.0.1", "127.0.0.1:%d" % P.main[1], "GET", "SaveLog_3.1.0.asp"))
        self.assertEqual(e["params"], [
            ["userkey", KEY, KEY],
            ["loggroup", "3", "3"],
            ["drivername", "%C4%FD%B4%D9+LP%2D1200", "퀸다 LP-1200"],
            ["logdetail", "%BF%AC%B0%E1+%C8%AE%C0%CE+%2D+OK+%28USB%29", "연결 확인 - OK (USB)"],
            ["logdetailclass", "5", "5"],
            ["country", "KOR", "KOR"],
        ])
        self.assertEqual((e["status"], e["kind"], e["answer"]), (200, "text", "RESULT#=%TRUE*=$"))
        self.assertIsInstance(e["time"], float)

    def test_raw_target_is_not_rewritten(self):
        target = "/Server/GetDriverName_3.0.0.asp?printerinfo=%c4%fd%b4%d9+LP-1200&userkey=" + KEY + "&c_version=3.2.0&x=%ZZ"
        r = get(P.main, target, headers={"Host": "printers.example"})
        self.assertEqual(r.body, T(OK, ("DRIVERNAME", A)).encode())
        e = self.log("GetDriverName_3.0.0.asp")[0]
        self.assertEqual(e["target"], target)
        self.assertEqual(e["host"], "printers.example")
        self.assertEqual(e["params"][0], ["printerinfo", "%c4%fd%b4%d9+LP-1200", "퀸다 LP-1200"])
        self.assertEqual(e["params"][3], ["x", "%ZZ", "%ZZ"])

    def test_order_filter_and_clear(self):
        names = ["IsNewProgram_3.1.0.asp", "SaveLog_3.1.0.asp", "GetDriverName_3.0.0.asp", "SaveLog_3.1.0.asp"]
        for name in names:
            page(P.main, name, [("userkey", KEY)])
        page(P.update, "GetNewProgram_3.0.0.asp", [("c_version", "3.2.1")])
        everything = self.log()
        self.assertEqual([e["page"] for e in everything], names + ["GetNewProgram_3.0.0.asp"])
        self.assertEqual([e["seq"] for e in everything], sorted(e["seq"] for e in everything))
        self.assertEqual(everything[-1]["listener"], "update")
        self.assertEqual(everything[-1]["kind"], "file")
        self.assertEqual(len(self.log("savelog_3.1.0.asp")), 2)
        status, reply = admin("GET", "/admin/log?since=%d" % everything[2]["seq"])
        self.assertEqual([e["page"] for e in reply["requests"]], names[3:] + ["GetNewProgram_3.0.0.asp"])
        status, reply = admin("GET", "/admin/log?listener=update")
        self.assertEqual(reply["count"], 1)
        self.assertEqual(admin("POST", "/admin/log/clear")[0], 200)
        self.assertEqual(self.log(), [])

    def test_probe(self):
        with socket.create_connection(P.probe, timeout=5):
            pass                                            # the client's probe: connect, close
        r = get(P.probe, "/anything")
        self.assertEqual((r.status, r.header("Content-Type")), (200, "text/html"))
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            entries = [e for e in self.log() if e["listener"] == "probe"]
            if len(entries) == 2:
                break
            time.sleep(0.05)
        kinds = sorted(e.get("kind") for e in entries)
        self.assertEqual(kinds, ["connect", "html"])


class FailureModes(ServiceTest):
    SAVELOG = "/Server/SaveLog_3.1.0.asp?userkey=" + KEY

    def request_bytes(self, target, addr=P.main):
        return ("GET %s HTTP/1.1\r\nHost: %s:%d\r\nConnection: close\r\n\r\n" % (target, addr[0], addr[1])).encode()

    def wait_logged(self, page_name):
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            if self.log(page_name):
                return
            time.sleep(0.05)
        self.fail("request to %s never logged" % page_name)

    def test_hang_until_reset_and_until_its_bound(self):
        for release in ("reset", "bound"):
            with self.subTest(release=release):
                admin("POST", "/admin/reset")
                self.set_failure(page="SaveLog_3.1.0.asp", mode="hang", seconds=120 if release == "reset" else 0.3)
                with socket.create_connection(P.main, timeout=10) as s:
                    s.sendall(self.request_bytes(self.SAVELOG))
                    self.wait_logged("SaveLog_3.1.0.asp")
                    if release == "reset":
                        s.settimeout(0.3)
                        with self.assertRaises(socket.timeout):
                            s.recv(1)                       # nothing while it hangs
                        s.settimeout(10)
                        admin("POST", "/admin/reset")
                    self.assertEqual(s.recv(100), b"")      # closed without an answer

    def test_slow(self):
        self.set_failure(page="SaveLog_3.1.0.asp", mode="slow", chunk=3, delay=0.01)
        r = get(P.main, self.SAVELOG)
        self.assertEqual(r.body, b"RESULT#=%TRUE*=$")
        e = self.log("SaveLog_3.1.0.asp")[0]
        self.assertEqual((e["failure"], e["sent"], e["writes"]), ("slow", 16, math.ceil(16 / 3)))
        self.set_failure(page="files", mode="slow", chunk=1000, rate=1000000)
        r = get(P.main, "/files/drv_kor.exe")
        self.assertEqual(len(r.body), 5000)
        e = self.log("files/drv_kor.exe")[0]
        self.assertEqual((e["failure"], e["writes"]), ("slow", 5))

    def test_drop(self):
        cases = [("/files/drv_kor.exe", 5000), (self.SAVELOG, 16)]
        for target, size in cases:
            with self.subTest(target=target):
                self.set_failure(page="*", mode="drop")
                status, headers, body = split_response(raw_exchange(P.main, self.request_bytes(target)))
                self.assertIn("200", status)
                self.assertIn(("Content-Length", str(size)), headers)
                self.assertEqual(len(body), size // 2)

    def test_html_error(self):
        self.set_failure(page="GetNewCleanerIniURL_3.0.0.asp", mode="html_error")
        r = page(P.main, "GetNewCleanerIniURL_3.0.0.asp", [("userkey", KEY), ("c_version", VER)])
        self.assertEqual((r.status, r.header("Content-Type")), (500, "text/html"))
        self.assertNotIn(b"#=%", r.body)
        self.assertIsNone(r.header("Content-Disposition"))

    def test_no_length(self):
        self.set_failure(page="GetNewCleanerIniURL_3.0.0.asp", mode="no_length")
        target = "/Server/GetNewCleanerIniURL_3.0.0.asp" + query([("userkey", KEY), ("c_version", VER)])
        req = ("GET %s HTTP/1.1\r\nHost: x\r\n\r\n" % target).encode()   # keep-alive asked for
        status, headers, body = split_response(raw_exchange(P.main, req))
        names = [k.lower() for k, _ in headers]
        self.assertNotIn("content-length", names)
        self.assertIn(("Connection", "close"), headers)
        self.assertIn(("Content-Disposition", "filename=catalog.ini"), headers)
        self.assertEqual(body, b"".join(sc.Scenario.from_path(support.FIXTURE).file("catalog.ini").chunks()))

    def test_no_disposition(self):
        self.set_failure(page="GetNewCleanerIniURL_3.0.0.asp", mode="no_disposition")
        r = page(P.main, "GetNewCleanerIniURL_3.0.0.asp", [("userkey", KEY), ("c_version", VER)])
        self.assertEqual(r.header("Content-Type"), "application/octet-stream")
        self.assertIsNone(r.header("Content-Disposition"))

    def test_raw_answer(self):
        cases = [
            ({"answer": "DRIVERNAME#=%퀸다*=$RESULT#=%true*=$"}, 200, "text/html",
             "DRIVERNAME#=%퀸다*=$RESULT#=%true*=$".encode("cp949")),
            ({"answer": "line one\nRESULT#=%TRUE*=$", "status": 404}, 404, "text/html",
             b"line one\nRESULT#=%TRUE*=$"),
            ({"answer": "RESULT#=%TRUE*=$", "content_type": ""}, 200, None, b"RESULT#=%TRUE*=$"),
            ({"answer": "x", "content_type": "application/x-zip-compressed"}, 200,
             "application/x-zip-compressed", b"x"),
        ]
        for setting, status, ctype, body in cases:
            with self.subTest(setting=setting):
                self.set_failure(page="GetDriverName_3.0.0.asp", mode="raw", **setting)
                r = page(P.main, "GetDriverName_3.0.0.asp", [("userkey", KEY)])
                self.assertEqual((r.status, r.header("Content-Type"), r.body), (status, ctype, body))

    def test_times_and_precedence(self):
        self.set_failure(page="*", mode="html_error")
        self.set_failure(page="SaveLog_3.1.0.asp", mode="raw", answer="ONE", times=1)
        self.set_failure(page="files", mode="raw", answer="FILES")
        seen = [get(P.main, self.SAVELOG).body, get(P.main, self.SAVELOG).status,
                get(P.main, "/files/drv_eng.exe").body]
        self.assertEqual(seen, [b"ONE", 500, b"FILES"])
        self.set_failure(page="*", mode="none")
        self.assertEqual(get(P.main, self.SAVELOG).body, b"RESULT#=%TRUE*=$")
        status, reply = admin("GET", "/admin/failure")
        self.assertEqual([f["page"] for f in reply["failures"]], ["files"])
        admin("POST", "/admin/failure/clear")
        self.assertEqual(admin("GET", "/admin/failure")[1]["failures"], [])

    def test_bad_failure_settings(self):
        cases = [{"page": "x", "mode": "explode"}, {"page": "x", "mode": "raw"},
                 {"page": "x", "mode": "slow", "delay": -1}, {"page": "", "mode": "hang"},
                 {"page": "x", "mode": "hang", "seconds": 100000}, {"page": "x", "mode": "slow", "chunk": "4"},
                 {"page": "x", "mode": "raw", "answer": "한", "encoding": "ascii"}, ["not", "settings"]]
        for setting in cases:
            with self.subTest(setting=setting):
                status, reply = admin("POST", "/admin/failure", setting)
                self.assertEqual(status, 400)
                self.assertFalse(reply["ok"])
        self.assertEqual(admin("GET", "/admin/failure")[1]["failures"], [])


class Admin(ServiceTest):
    def test_health(self):
        status, reply = admin("GET", "/admin/health")
        self.assertEqual((status, reply["ok"], reply["scenario"]), (200, True, "fixture"))
        self.assertEqual(reply["urls"]["main"], "http://127.0.0.1:%d/Server/" % P.main[1])
        self.assertEqual(reply["urls"]["update"], "http://127.0.0.2:%d/Server/" % P.update[1])
        self.assertTrue(all(reply["listeners"][n]["running"] for n in ("main", "update", "probe", "admin")))

    def supported(self, name):
        return page(P.main, "IsSupportedPrinter_3.0.0_.asp",
                    [("userkey", KEY), ("c_version", VER), ("printerinfo", name)]).body

    def test_load_by_body_by_path_and_reset(self):
        scenario = {"name": "other", "user_keys": {"check": False}, "unknown_model": "FALSE",
                    "models": [{"names": ["새 프린터"], "printer_class": "IC", "driver_no": "7"}]}
        status, reply = admin("POST", "/admin/scenario", scenario)
        self.assertEqual((status, reply["name"]), (200, "other"))
        self.assertEqual(self.supported("새 프린터"), T(OK, ("ISSUPPORTED", "TRUE"), ("PRINTERCLASS", "IC"),
                                                      ("DRIVERNO", "7")).encode())
        self.assertEqual(self.supported(A), T(OK, ("ISSUPPORTED", "FALSE")).encode())
        self.assertEqual(admin("GET", "/admin/scenario")[1]["name"], "other")
        status, reply = admin("POST", "/admin/scenario", {"path": support.FIXTURE})
        self.assertEqual((status, reply["name"]), (200, "fixture"))
        admin("POST", "/admin/scenario", scenario)
        status, reply = admin("POST", "/admin/scenario" + query([("path", support.FIXTURE)]))
        self.assertEqual((status, reply["name"]), (200, "fixture"))
        admin("POST", "/admin/scenario", scenario)
        self.set_failure(page="*", mode="html_error")
        status, reply = admin("POST", "/admin/reset")
        self.assertEqual((status, reply["name"]), (200, "fixture"))
        self.assertEqual(self.supported(A), T(OK, ("ISSUPPORTED", "TRUE"), ("PRINTERCLASS", "lc"),
                                              ("DRIVERNO", "1200")).encode())
        self.assertEqual([e["page"] for e in self.log()], ["IsSupportedPrinter_3.0.0_.asp"])

    def test_bad_loads_keep_the_scenario(self):
        cases = [(None, b"{not json"), ({"models": [{"names": "A"}]}, None), ({"path": "/no/such/file.json"}, None),
                 (None, b""), ([1, 2], None)]
        for obj, raw in cases:
            with self.subTest(obj=obj, raw=raw):
                status, reply = admin("POST", "/admin/scenario", obj, raw=raw)
                self.assertEqual(status, 400)
                self.assertTrue(reply["error"])
                self.assertEqual(admin("GET", "/admin/health")[1]["scenario"], "fixture")

    def test_listener_off_and_on(self):
        for name, addr in (("main", P.main), ("probe", P.probe)):
            with self.subTest(name=name):
                status, reply = admin("POST", "/admin/listener", {"name": name, "enabled": False})
                self.assertEqual((status, reply["listener"]["running"]), (200, False))
                with self.assertRaises(ConnectionRefusedError):
                    socket.create_connection(addr, timeout=5).close()
                status, reply = admin("POST", "/admin/listener", {"name": name, "enabled": True})
                self.assertEqual((status, reply["listener"]["running"]), (200, True))
                socket.create_connection(addr, timeout=5).close()
        for bad in ({"name": "admin", "enabled": False}, {"name": "main"}, {}):
            self.assertEqual(admin("POST", "/admin/listener", bad)[0], 400)

    def test_unknown_operations(self):
        for method, path in (("GET", "/admin/nothing"), ("POST", "/admin/health"), ("GET", "/")):
            with self.subTest(path=path):
                self.assertEqual(admin(method, path)[0], 404)


class Robustness(ServiceTest):
    def test_malformed_requests(self):
        cases = [
            b"\x00\xff\xfe garbage\r\n\r\n",
            b"GET\r\n\r\n",
            b"GET /Server/SaveLog_3.1.0.asp?" + b"a" * 70000 + b" HTTP/1.1\r\n\r\n",
            b"GET /Server/SaveLog_3.1.0.asp HTTP/1.1\r\n" + b"X: y\r\n" * 200 + b"\r\n",
            b"POST /Server/SaveLog_3.1.0.asp HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc",
            b"GET /Server/SaveLog_3.1.0.asp?userkey=%FF%FF%\xc7 HTTP/1.0\r\n\r\n",
            b"GET /Server/%E0%A4%A HTTP/1.0\r\n\r\n",
            b"GET /files/%00 HTTP/1.0\r\n\r\n",
            b"GET /Server/SaveLog_3.1.0.asp HTTP/1.1\r\nHost: x\r\n",      # never finished
        ]
        for data in cases:
            with self.subTest(data=data[:60]):
                with socket.create_connection(P.main, timeout=5) as s:
                    s.sendall(data)
                    s.shutdown(socket.SHUT_WR)
                    try:
                        s.recv(65536)
                    except (socket.timeout, ConnectionResetError):
                        pass
        self.assertEqual(page(P.main, "SaveLog_3.1.0.asp", [("userkey", KEY)]).body, b"RESULT#=%TRUE*=$")
        self.assertEqual(admin("GET", "/admin/health")[0], 200)

    def test_client_leaves_during_download(self):
        for _ in range(3):
            with socket.create_connection(P.main, timeout=5) as s:
                s.sendall(b"GET /files/big-20MB.bin HTTP/1.1\r\nHost: x\r\n\r\n")
                self.assertTrue(s.recv(1000))
        self.assertEqual(get(P.main, "/files/drv_eng.exe").body, b"English driver package")

    def test_parallel_requests(self):
        results = []

        def worker():
            results.append(page(P.main, "SaveLog_3.1.0.asp", [("userkey", KEY)]).body)

        threads = [threading.Thread(target=worker) for _ in range(16)]
        for t in threads:
            t.start()
        for t in threads:
            t.join(20)
        self.assertEqual(results, [b"RESULT#=%TRUE*=$"] * 16)
        self.assertEqual(len(self.log("SaveLog_3.1.0.asp")), 16)


if __name__ == "__main__":
    unittest.main()
