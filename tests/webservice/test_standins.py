"""The default scenario offers the driver package stand-ins of the build
(tools/standins): its names and keys agree with what the packages install,
and the service delivers the files of the stand-in folder it was given."""

import os
import shutil
import unittest

import support
from support import Ports, admin, get, page

import scenario as sc

PORTS = Ports(18234, 18235, 18092)
KEY = "VRN24TEST000001"
VER = "3.2.0"
server = None
folder = None


def setUpModule():
    global server, folder
    folder = support.fake_standins()
    server = support.ServerProcess(PORTS, scenario=sc.DEFAULT_SCENARIO, extra=["--standins", folder]).start()


def tearDownModule():
    if server is not None:
        server.stop()
    if folder is not None:
        shutil.rmtree(folder)


def fields(*pairs):
    return "".join("%s#=%%%s*=$" % kv for kv in (("RESULT", "TRUE"),) + pairs)


def field(text, key):
    return text.split(key + "#=%")[1].split("*=$")[0]


class ScenarioAgreesWithPackages(unittest.TestCase):
    """What the service says about a driver is what its package installs."""

    def setUp(self):
        self.data = sc.Scenario.from_path(sc.DEFAULT_SCENARIO).data
        self.packages = support.standin_packages()

    def package_of(self, file_key):
        item = self.data["files"][file_key]
        prefix = "${KT204_STANDINS}/"
        self.assertTrue(item.get("path", "").startswith(prefix), "%s is not a stand-in" % file_key)
        return self.packages[item["path"][len(prefix):-len(".exe")]]

    def test_driver_files_are_packages_that_install_the_model(self):
        checked = 0
        for model in self.data["models"]:
            if model.get("supported", "TRUE") != "TRUE":
                continue
            for driver in model.get("drivers", []):
                if driver.get("setup") == "OS":
                    continue
                with self.subTest(file=driver["file"]):
                    package = self.package_of(driver["file"])
                    self.assertEqual(package["kind"], "unpack" if driver["setup"] == "ADD" else "printer")
                    self.assertEqual(package["driver"], model["driver_name"])
                    self.assertEqual((package["version"], package["language"]), (driver["version"], driver["language"]))
                    if driver["setup"] == "ADD":
                        continue
                    self.assertEqual(package["key"], model["uninstall"]["key"])
                    self.assertEqual(package.get("program", ""), model["uninstall"]["program"])
                    checked += 1
        self.assertGreaterEqual(checked, 5)

    def test_scan_file_is_the_scan_package(self):
        scans = [m["scan"] for m in self.data["models"] if m.get("scan")]
        self.assertEqual(len(scans), 1)
        package = self.package_of(scans[0]["file"])
        self.assertEqual((package["kind"], package["key"]), ("scan", scans[0]["uninstall_key"]))


class Offers(unittest.TestCase):
    def setUp(self):
        self.assertEqual(admin("POST", "/admin/reset", ports=PORTS)[0], 200)

    def standin(self, name):
        with open(os.path.join(folder, name), "rb") as f:
            return f.read()

    def ask(self, name, pairs):
        r = page(PORTS.main, name, [("userkey", KEY)] + pairs + [("c_version", VER)])
        self.assertEqual(r.status, 200)
        return r.text

    def download(self, link):
        prefix = "http://%s:%d" % PORTS.main
        self.assertTrue(link.startswith(prefix), link)
        r = get(PORTS.main, link[len(prefix):])
        self.assertEqual(r.status, 200, link)
        return r.body

    def test_new_drivers_in_one_and_several_languages(self):
        cases = [
            ("Varnelo LP-1200 Series", ("NEWDRIVERVERSION", "2.10&2.10"), ("NEWDRIVERLANGUAGE", "KOR=한국어&ENG=English"),
             ("SETUPMETHOD", "EXE&EXE"), ("DRIVERNO", "1200&1200"), ("TESTPAGE", "Y&N")),
            ("Varnelo LP-3500N", ("NEWDRIVERVERSION", "1.40"), ("NEWDRIVERLANGUAGE", "KOR=한국어"),
             ("SETUPMETHOD", "EXE"), ("DRIVERNO", "3500"), ("TESTPAGE", "Y")),
            ("Varnelo IJ-560", ("NEWDRIVERVERSION", "1.05"), ("NEWDRIVERLANGUAGE", "KOR=한국어"),
             ("SETUPMETHOD", "ADD"), ("DRIVERNO", "560"), ("TESTPAGE", "N")),
            ("Varnelo LP-800", ("NEWDRIVERVERSION", "1.00"), ("NEWDRIVERLANGUAGE", "KOR=한국어"),
             ("SETUPMETHOD", "OS"), ("DRIVERNO", "800"), ("TESTPAGE", "N")),
        ]
        for model, *answer in cases:
            with self.subTest(model=model):
                text = self.ask("IsNewDriver_3.0.0_.asp", [("printerinfo", model), ("isdriver", "0"), ("os", "2")])
                self.assertEqual(text, fields(*answer))

    def test_driver_links_deliver_the_stand_ins(self):
        for model, language, name in [("Varnelo LP-1200 Series", "KOR", "LP1200_KOR_210.exe"),
                                      ("Varnelo LP-1200 Series", "ENG", "LP1200_ENG_210.exe"),
                                      ("LC-3400MF", "KOR", "LC3400_KOR_305.exe"),
                                      ("Varnelo IJ-560", "KOR", "IJ560_KOR_105.exe")]:
            with self.subTest(file=name):
                text = self.ask("GetNewDriverURL_3.0.0.asp", [("printerinfo", model), ("language", language)])
                self.assertEqual(field(text, "FILENAME"), name)
                self.assertEqual(self.download(field(text, "FILEPATH")), self.standin(name))

    def test_scan_driver_and_uninstall_keys(self):
        text = self.ask("IsSupportedScan_3.0.0.asp", [("printerinfo", "Varnelo LC-3400MF Series"), ("driverno", "3400")])
        self.assertEqual(field(text, "SUPPORTEDSCAN"), "Y")
        self.assertEqual(field(text, "SDUNINSTALLKEY"), "Varnelo LC-3400MF Scan")
        self.assertEqual(self.download(field(text, "SDFILELINK")), self.standin("LC3400_Scan_KOR.exe"))
        for model, key, program in [("Varnelo LP-1200 Series", "Varnelo LP-1200 Series", "VLP12UN.EXE"),
                                    ("Varnelo LC-3400MF Series", "SOFTWARE\\Varnelo\\LC-3400MF", "")]:
            with self.subTest(model=model):
                text = self.ask("GetUninstallKey_3.0.0.asp", [("printerinfo", model), ("language", "KOR")])
                self.assertEqual(text, fields(("UNINSTALLKEY", key), ("UNINSTALLPROGRAM", program)))

    def test_refused_copies_by_scenario_name(self):
        for variant in ("unsigned", "stranger"):
            with self.subTest(variant=variant):
                status, reply = admin("POST", "/admin/scenario", {"path": "driver-%s.json" % variant}, ports=PORTS)
                self.assertEqual(status, 200, reply)
                text = self.ask("GetNewDriverURL_3.0.0.asp", [("printerinfo", "LP-1200"), ("language", "KOR")])
                self.assertEqual(field(text, "FILENAME"), "LP1200_KOR_210.exe")
                self.assertEqual(self.download(field(text, "FILEPATH")),
                                 self.standin("LP1200_KOR_210_%s.exe" % variant))

    def test_missing_stand_in_is_no_file(self):
        os.rename(os.path.join(folder, "LP3500N_KOR_140.exe"), os.path.join(folder, "moved.exe"))
        self.addCleanup(os.rename, os.path.join(folder, "moved.exe"), os.path.join(folder, "LP3500N_KOR_140.exe"))
        text = self.ask("GetNewDriverURL_3.0.0.asp", [("printerinfo", "LP-3500N"), ("language", "KOR")])
        self.assertEqual(text, "RESULT#=%NOTFILE*=$")


if __name__ == "__main__":
    unittest.main()
