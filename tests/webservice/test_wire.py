"""Wire format, scenario checks and file contents, without a server."""

import hashlib
import io
import os
import shutil
import unittest
import zipfile
from unittest import mock

import support  # noqa: F401  (puts the tool on the import path)
import pages
import scenario as sc
import wsproto


class Escaping(unittest.TestCase):
    CASES = [
        # text, escaped as the client sends it
        ("abcXYZ019", "abcXYZ019"),
        ("a b", "a+b"),
        ("3.2.0", "3%2E2%2E0"),
        ("-_.*/~", "%2D%5F%2E%2A%2F%7E"),
        ("한국어", "%C7%D1%B1%B9%BE%EE"),
        ("퀸다 LP-1200", "%C4%FD%B4%D9+LP%2D1200"),
        ("a&b=c+d%", "a%26b%3Dc%2Bd%25"),
        ("", ""),
    ]

    def test_escape_matches_client(self):
        for text, escaped in self.CASES:
            with self.subTest(text=text):
                self.assertEqual(wsproto.escape_value(text), escaped)

    def test_decode_inverts_escape(self):
        for text, escaped in self.CASES:
            with self.subTest(text=text):
                self.assertEqual(wsproto.decode_component(escaped), text)

    def test_decode_other_forms(self):
        cases = [
            ("%c7%d1%b1%b9", "한국"),           # lower-case hex digits
            ("%ZZ%4", "%ZZ%4"),                # broken escapes stay
            ("100%", "100%"),
            ("a+%2B+b", "a + b"),
            ("%FF%FE", "\ufffd\ufffd"),          # not cp949: replaced, no error
            ("\xc7\xd1", "한"),                  # raw bytes as read from the request line
        ]
        for raw, text in cases:
            with self.subTest(raw=raw):
                self.assertEqual(wsproto.decode_component(raw), text)

    def test_parse_query_keeps_order_raw_and_decoded(self):
        got = wsproto.parse_query("userkey=K1&logdetail=%C7%D1+x&flag&&dup=1&dup=2&=v")
        self.assertEqual(got, [
            ["userkey", "K1", "K1"],
            ["logdetail", "%C7%D1+x", "한 x"],
            ["flag", "", ""],
            ["dup", "1", "1"],
            ["dup", "2", "2"],
            ["", "v", "v"],
        ])
        self.assertEqual(wsproto.parse_query(""), [])


class AnswerGrammar(unittest.TestCase):
    def test_answer_line(self):
        self.assertEqual(wsproto.answer_line([("RESULT", "TRUE"), ("DRIVERNAME", "퀸다 LP")]),
                         "RESULT#=%TRUE*=$DRIVERNAME#=%퀸다 LP*=$")
        self.assertEqual(wsproto.answer_line([]), "")
        self.assertEqual(wsproto.encode_answer("RESULT#=%한*=$"), b"RESULT#=%\xc7\xd1*=$")

    def test_get_field_reads_like_the_client(self):
        line = "USBPRINTERDRIVERNAME#=%A*=$DRIVERNAME#=%B*=$RESULT#=%TRUE*=$BROKEN#=%x"
        cases = [("RESULT", "TRUE"), ("DRIVERNAME", "A"), ("BROKEN", ""), ("MISSING", ""), ("result", "")]
        for key, value in cases:
            with self.subTest(key=key):
                self.assertEqual(wsproto.get_field(line, key), value)


class Versions(unittest.TestCase):
    def test_program_versions(self):
        cases = [("3.2.0", (3, 2, 0)), ("0.0.0", (0, 0, 0)), (" 10.1 ", (10, 1)),
                 ("3.2.x", None), ("", None), ("3..2", None), ("-1.0", None), ("３.2", None)]
        for text, value in cases:
            with self.subTest(text=text):
                self.assertEqual(wsproto.program_version(text), value)

    def test_driver_versions(self):
        cases = [("2.10", "2.1", 0), ("2.10", "1.00", 1), ("0.00", "1.05", -1),
                 ("1.2.3", "1.2.10", -1), ("", "0.00", -1), ("abc", "", 0), ("3.05", "3.5", -1)]
        for a, b, want in cases:
            with self.subTest(a=a, b=b):
                self.assertEqual(wsproto.compare_driver_versions(a, b), want)


class ScenarioChecks(unittest.TestCase):
    BAD = [
        ([], "must be a JSON object"),
        ({"models": [{"names": []}]}, "models[0].names"),
        ({"models": [{"names": ["A"], "supported": "YES"}]}, "models[0].supported"),
        ({"models": [{"names": ["A"], "drivers": [{"language": "KOR"}]}]}, "needs language and version"),
        ({"models": [{"names": ["A"], "drivers": [{"language": "KOR", "version": "1", "setup": "MSI"}]}]},
         "setup"),
        ({"models": [{"names": ["A"], "usb_port": {"is_microsoft": "TRUE"}}]}, "is_microsoft"),
        ({"program": {"newest_version": "three"}}, "program.newest_version"),
        ({"program": {"archives": {"1.0": {"languages": {"1": 5}}}}}, "languages"),
        ({"user_keys": {"valid": "K"}}, "user_keys.valid"),
        ({"files": {"a/b": {"text": "x"}}}, "plain file name"),
        ({"files": {"a": {"text": "x", "path": "y"}}}, "exactly one"),
        ({"files": {"a": {}}}, "exactly one"),
        ({"files": {"a": {"base64": "***"}}}, "base64"),
        ({"files": {"a": {"text": "한", "encoding": "ascii"}}}, "cannot be written"),
        ({"files": {"a": {"pattern": {"size": -1}}}}, "pattern"),
        ({"files": {"a": {"text": "x", "optional": True}}}, "optional"),
        ({"files": {"a": {"zip": {"e": {"nothing": 1}}}}}, "entry e"),
        ({"usb_devices": {"VID_1&PID_2": {"driver_name": "x"}}}, "usb_devices"),
        ({"unknown_model": "MAYBE"}, "unknown_model"),
        ({"qdusb": {"version": "1.0"}}, "qdusb"),
    ]

    def test_faults_are_named(self):
        for data, words in self.BAD:
            with self.subTest(data=data):
                with self.assertRaises(sc.ScenarioError) as ctx:
                    sc.Scenario(data, support.HERE)
                self.assertIn(words, str(ctx.exception))

    def test_minimal_scenario_loads(self):
        s = sc.Scenario({}, support.HERE)
        self.assertIsNone(s.find_model("anything"))
        self.assertIsNone(s.file("x"))

    def test_unreadable_file_is_named(self):
        with self.assertRaises(sc.ScenarioError) as ctx:
            sc.Scenario.from_path(os.path.join(support.HERE, "data", "no-such.json"))
        self.assertIn("cannot read", str(ctx.exception))

    def test_model_lookup_ignores_case_and_blanks(self):
        s = sc.Scenario.from_path(support.FIXTURE)
        for name in ("varnelo lp-1200 series", "  Varnelo   LP-1200 Series ", "퀸다 LP-1200"):
            with self.subTest(name=name):
                self.assertEqual(s.find_model(name)["driver_no"], "1200")
        self.assertIsNone(s.find_model("Varnelo LP-1200"))
        self.assertIsNone(s.find_model(""))
        self.assertEqual(s.find_model_by_driver_no("1201")["driver_no"], "1200")
        self.assertEqual(s.usb_device("vid_2c5a&pid_1200")["model"], "Varnelo LP-1200")


class FileContents(unittest.TestCase):
    def setUp(self):
        self.s = sc.Scenario.from_path(support.FIXTURE)

    def body(self, key):
        content = self.s.file(key)
        return b"".join(content.chunks())

    def test_each_kind(self):
        with open(os.path.join(support.HERE, "data", "qdusb.bin"), "rb") as f:
            qdusb = f.read()
        cases = [
            ("drv_eng.exe", b"English driver package", "drv_eng.exe"),
            ("scan.exe", b"MZ\x90\x00\x03\x00\x00\x00\x04\x00\x00\x00\xff\xff\x00\x00\xb8\x00\x00\x00", "scan.exe"),
            ("catalog.ini", "[PrinterLists]\r\ncount=1\r\n0=Varnelo LP-1200 Series\r\n; 퀸다\r\n".encode("cp949"),
             "catalog.ini"),
            ("qdusb.bin", qdusb, "qdusb.bin"),
        ]
        for key, data, name in cases:
            with self.subTest(key=key):
                content = self.s.file(key)
                self.assertEqual(self.body(key), data)
                self.assertEqual(content.size, len(data))
                self.assertEqual(content.disposition, "filename=" + name)

    def test_missing_path_is_no_file(self):
        self.assertIsNone(self.s.file("missing.zip"))
        self.assertIsNone(self.s.file("not-listed"))

    def test_pattern_is_deterministic(self):
        block = sc.pattern_block("drv_kor.exe")
        self.assertEqual(len(block), 65536)
        self.assertEqual(block[:32], hashlib.sha256(b"drv_kor.exe:0").digest())
        self.assertEqual(self.body("drv_kor.exe"), block[:5000])

    def test_zip_archive(self):
        content = self.s.file("prog.zip")
        self.assertEqual(content.name, "KT204.zip")
        zf = zipfile.ZipFile(io.BytesIO(self.body("prog.zip")))
        self.assertEqual(zf.namelist(), ["KT204.exe", "readme.txt"])   # the optional entry is left out
        self.assertEqual(zf.read("readme.txt"), "퀸다프린터204".encode("cp949"))
        info = zf.getinfo("KT204.exe")
        self.assertEqual((info.create_system, info.external_attr, info.compress_type, info.date_time),
                         (0, 0x20, zipfile.ZIP_DEFLATED, sc.ZIP_DATE))
        self.assertIsNone(zf.testzip())

    def test_big_files(self):
        cases = [("big-50MB.bin", 50 * 1024 * 1024), ("big-3KB.bin", 3072), ("big-7.bin", 7),
                 ("big-1B.bin", 1), ("big-0MB.bin", 0), ("big-9999999MB.bin", None), ("big-1GB.bin", None),
                 ("big-.bin", None), ("xbig-1.bin", None)]
        for name, size in cases:
            with self.subTest(name=name):
                self.assertEqual(sc.big_file_size(name), size)
        content = sc.big_file("big-70000.bin")
        data = b"".join(content.chunks())
        block = sc.pattern_block("big")
        self.assertEqual(data, block + block[:70000 - 65536])


class DefaultScenario(unittest.TestCase):
    """The demo scenario loads, and every file it names can be delivered."""

    def setUp(self):
        # The driver packages come from a build's stand-in folder.
        folder = support.fake_standins()
        self.addCleanup(shutil.rmtree, folder)
        patch = mock.patch.dict(os.environ, {"KT204_STANDINS": folder})
        patch.start()
        self.addCleanup(patch.stop)
        self.s = sc.Scenario.from_path(sc.DEFAULT_SCENARIO)

    def test_named_files_exist(self):
        data = self.s.data
        named = [data["catalog"], data["qdusb"]["file"]]
        for arc in data["program"]["archives"].values():
            named.append(arc["program"])
            named.extend(arc["languages"].values())
        for model in data["models"]:
            named.extend(d["file"] for d in model.get("drivers", []) if d.get("file"))
            if model.get("scan", {}).get("file"):
                named.append(model["scan"]["file"])
        for key in named:
            with self.subTest(key=key):
                self.assertIsNotNone(self.s.file(key))

    def test_catalog_lists_its_sections(self):
        import configparser
        text = b"".join(self.s.file("prt_info.ini").chunks()).decode("cp949")
        ini = configparser.ConfigParser(interpolation=None)
        ini.optionxform = str
        ini.read_string(text)
        count = int(ini["PrinterLists"]["count"])
        names = [ini["PrinterLists"][str(i)] for i in range(count)]
        self.assertGreaterEqual(count, 1)
        for name in names:
            with self.subTest(name=name):
                self.assertIn(name, ini)
                self.assertIsNotNone(self.s.find_model(ini[name]["DRIVER_NAME"]))

    def test_usb_devices_name_known_models(self):
        for vid_pid, dev in self.s.data["usb_devices"].items():
            with self.subTest(vid_pid=vid_pid):
                self.assertIsNotNone(self.s.find_model(dev["model"]))
                self.assertIsNotNone(self.s.find_model(dev["driver_name"]))

    def test_issued_key_is_fifteen_characters(self):
        keys = self.s.data["user_keys"]
        self.assertEqual(len(keys["issue"]), 15)
        for key in keys["valid"]:
            self.assertEqual(len(key), 15, key)


class Pages(unittest.TestCase):
    def test_page_names(self):
        self.assertEqual(pages.page_name("issupportedprinter_3.0.0_.ASP", pages.MAIN_PAGES),
                         "IsSupportedPrinter_3.0.0_.asp")
        self.assertIsNone(pages.page_name("GetNewProgram_3.0.0.asp", pages.MAIN_PAGES))
        self.assertEqual(len(pages.MAIN_PAGES), 14)
        self.assertEqual(len(pages.UPDATE_PAGES), 2)


if __name__ == "__main__":
    unittest.main()
