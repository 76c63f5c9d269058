"""The script pages of the web service and how each decides its answer.

Every page takes the decoded query values and the scenario and gives a
text answer (a list of fields), a file, or a refusal line. Checks shared by
the pages, in this order: the program version (WRONGVERSION for a version the
service does not know, MUSTUPDATE below the minimum version), then the user
key (WRONGUSERKEY).
"""

import threading
import urllib.parse

from wsproto import answer_line, compare_driver_versions, program_version


class TextAnswer:
    def __init__(self, fields=None, line=None):
        self.line = line if line is not None else answer_line(fields or [])


class FileAnswer:
    def __init__(self, content):
        self.content = content


class HtmlAnswer:
    def __init__(self, status, title, text):
        self.status = status
        self.html = ("<html><head><meta charset=\"utf-8\"><title>%s</title></head>"
                     "<body><h1>%s</h1><p>%s</p></body></html>\n" % (title, title, text))


def result(value):
    return TextAnswer([("RESULT", value)])


def ok(*fields):
    return TextAnswer([("RESULT", "TRUE")] + list(fields))


class KeyBook:
    """User keys handed out while the server runs; they stay valid until a
    reset or a scenario load."""

    def __init__(self):
        self._lock = threading.Lock()
        self._issued = set()
        self._count = 0

    def clear(self):
        with self._lock:
            self._issued.clear()
            self._count = 0

    def issue(self, scenario):
        with self._lock:
            self._count += 1
            key = scenario.user_keys.get("issue") or "KT204K%09d" % self._count
            self._issued.add(key)
            return key

    def is_valid(self, scenario, key):
        keys = scenario.user_keys
        if not keys.get("check", True):
            return True
        if key is None:
            return False
        if keys.get("accept_any_15") and len(key) == 15:
            return True
        if key in keys.get("valid", []) or key == keys.get("issue"):
            return True
        with self._lock:
            return key in self._issued


class PageRequest:
    def __init__(self, params, scenario, keys, files_base_url):
        self.params = params
        self.scenario = scenario
        self.keys = keys
        self.files_base_url = files_base_url

    def value(self, key):
        """First decoded value of a query key, None when it was not sent."""
        for k, _, decoded in self.params:
            if k == key:
                return decoded
        return None

    def text(self, key):
        return self.value(key) or ""

    def file_url(self, key):
        return self.files_base_url + urllib.parse.quote(key, safe="")


# --- shared checks -------------------------------------------------------

def version_refusal(req, must_update=True):
    """WRONGVERSION or MUSTUPDATE for the request's c_version, else None."""
    prog = req.scenario.program
    text = req.text("c_version")
    version = program_version(text)
    known = prog.get("known_versions")
    if version is None or (known is not None and text.strip() not in known):
        return result("WRONGVERSION")
    minimum = program_version(prog.get("min_version") or "")
    if must_update and minimum is not None and version < minimum:
        return result("MUSTUPDATE")
    return None


def key_refusal(req):
    if req.keys.is_valid(req.scenario, req.value("userkey")):
        return None
    return result("WRONGUSERKEY")


def checks(*steps):
    """Runs the shared checks before a page: "version", "version_only"
    (no MUSTUPDATE) and "key"."""
    def wrap(page):
        def run(req):
            for step in steps:
                if step == "version":
                    refusal = version_refusal(req)
                elif step == "version_only":
                    refusal = version_refusal(req, must_update=False)
                else:
                    refusal = key_refusal(req)
                if refusal is not None:
                    return refusal
            return page(req)
        return run
    return wrap


def file_or_refusal(req, key):
    content = req.scenario.file(key) if key else None
    if content is None:
        return result("NOTFILE")
    return FileAnswer(content)


def model_of(req):
    return req.scenario.find_model(req.text("printerinfo"))


def driver_for_language(model, language, version=None):
    """The model's driver entry for a language (case-insensitive); with a
    version, an entry of that version is preferred."""
    language = (language or "").strip().upper()
    entries = [d for d in model.get("drivers", []) if d["language"].upper() == language]
    if version:
        for d in entries:
            if compare_driver_versions(d["version"], version) == 0:
                return d
    return entries[0] if entries else None


# --- main service pages --------------------------------------------------

@checks("version_only", "key")
def is_new_program(req):
    prog = req.scenario.program
    newest_text = prog.get("newest_version") or req.text("c_version")
    version = program_version(req.text("c_version"))
    newest = program_version(newest_text)
    minimum = program_version(prog.get("min_version") or "")
    if version >= newest:
        state = "NOTNEWVERSION"
    elif prog.get("mandatory") or (minimum is not None and version < minimum):
        state = "MUSTUPDATE"
    else:
        state = "NOTMUSTUPDATE"
    return ok(("ISVERSION", state), ("NEWVERSION", newest_text))


@checks("key")
def save_log(req):
    return ok()


@checks("version_only")
def get_user_key(req):
    newest = req.scenario.program.get("newest_version") or req.text("c_version")
    return ok(("NEWVERSION", newest), ("USERKEY", req.keys.issue(req.scenario)))


@checks("version", "key")
def is_supported_printer(req):
    model = model_of(req)
    if model is None:
        return ok(("ISSUPPORTED", req.scenario.data.get("unknown_model") or "NOTINFO"))
    state = model.get("supported", "TRUE")
    allowed = model.get("supported_os")
    if state == "TRUE" and allowed is not None and req.text("os").strip() not in [str(o) for o in allowed]:
        state = "FALSE"
    if state != "TRUE":
        return ok(("ISSUPPORTED", state))
    return ok(("ISSUPPORTED", "TRUE"), ("PRINTERCLASS", model.get("printer_class", "")),
              ("DRIVERNO", model.get("driver_no", "")))


def _driver_name(model):
    if model.get("driver_name"):
        return model["driver_name"]
    if model.get("driver_names"):
        return model["driver_names"][0]
    return model["names"][0]


@checks("version", "key")
def get_driver_name(req):
    model = model_of(req)
    return ok(("DRIVERNAME", _driver_name(model) if model else ""))


@checks("version", "key")
def get_driver_name_list(req):
    model = model_of(req)
    if model is None:
        return ok(("DRIVERNAME", ""))
    names = model.get("driver_names") or [_driver_name(model)]
    return ok(("DRIVERNAME", "&".join(names)))


@checks("version", "key")
def is_new_driver(req):
    model = model_of(req)
    if model is None:
        return result("NOTDRIVERINFO")
    installed = req.text("driverversion")
    entries = model.get("drivers", [])
    if req.text("isdriver").strip() != "0":
        entries = [d for d in entries if compare_driver_versions(d["version"], installed) > 0]

    def joined(get):
        return "&".join(get(d) for d in entries)

    return ok(("NEWDRIVERVERSION", joined(lambda d: d["version"])),
              ("NEWDRIVERLANGUAGE", joined(lambda d: "%s=%s" % (d["language"], d.get("language_name") or d["language"]))),
              ("SETUPMETHOD", joined(lambda d: d.get("setup", "EXE"))),
              ("DRIVERNO", joined(lambda d: d.get("driver_no") or model.get("driver_no", ""))),
              ("TESTPAGE", joined(lambda d: d.get("test_page", "N"))))


@checks("version", "key")
def is_supported_scan(req):
    model = model_of(req) or req.scenario.find_model_by_driver_no(req.text("driverno"))
    if model is None:
        return result("NOTDRIVERINFO")
    scan = model.get("scan")
    if not scan or scan.get("supported", "Y") != "Y":
        return ok(("SUPPORTEDSCAN", "N"), ("SDFILELINK", ""), ("SDUNINSTALLKEY", ""))
    link = scan.get("url") or (req.file_url(scan["file"]) if scan.get("file") else "")
    return ok(("SUPPORTEDSCAN", "Y"), ("SDFILELINK", link), ("SDUNINSTALLKEY", scan.get("uninstall_key", "")))


@checks("version", "key")
def get_new_driver_url(req):
    model = model_of(req)
    if model is None:
        return result("NOTDRIVERINFO")
    driver = driver_for_language(model, req.text("language"), req.text("driverversion"))
    if driver is None or not driver.get("file"):
        return result("NOTFILE")
    key = driver["file"]
    if driver.get("url"):
        return ok(("FILENAME", key), ("FILEPATH", driver["url"]))
    content = req.scenario.file(key)
    if content is None:
        return result("NOTFILE")
    return ok(("FILENAME", content.name), ("FILEPATH", req.file_url(key)))


@checks("version", "key")
def get_new_cleaner_ini(req):
    return file_or_refusal(req, req.scenario.data.get("catalog"))


@checks("version", "key")
def get_new_qdusb(req):
    qdusb = req.scenario.data.get("qdusb")
    if qdusb is None:
        return result("NOTFILE")
    if compare_driver_versions(req.text("qdusb"), qdusb["version"]) >= 0:
        return result("NOTNEWVERSION")
    return file_or_refusal(req, qdusb["file"])


@checks("version", "key")
def get_usb_port_name(req):
    model = model_of(req)
    if model is None or model.get("usb_port") is None:
        return result("NOTDRIVERINFO")
    usb = model["usb_port"]
    return ok(("ISMICROSOFT", "TRUE" if usb.get("is_microsoft") else "FALSE"),
              ("VID_PID", usb.get("vid_pid", "")), ("PORTNAME", usb.get("port_name", "")))


@checks("version", "key")
def get_uninstall_key(req):
    model = model_of(req)
    if model is None:
        return result("NOTDRIVERINFO")
    base = model.get("uninstall") or {}
    key, program = base.get("key", ""), base.get("program", "")
    driver = driver_for_language(model, req.text("language"), req.text("driverversion"))
    if driver is not None:
        key = driver.get("uninstall_key", key)
        program = driver.get("uninstall_program", program)
    return ok(("UNINSTALLKEY", key), ("UNINSTALLPROGRAM", program))


@checks("version", "key")
def get_usb_printer_info(req):
    device = req.scenario.usb_device(req.text("vid_pid"))
    if device is None:
        return result("NOTDRIVERINFO")
    return ok(("USBPRINTERMODELNAME", device["model"]), ("USBPRINTERDRIVERNAME", device.get("driver_name", "")))


# --- update service pages ------------------------------------------------

def _archive(req):
    return req.scenario.program.get("archives", {}).get(req.text("c_version").strip())


def get_new_program(req):
    arc = _archive(req)
    return file_or_refusal(req, arc.get("program") if arc else None)


def get_new_program_dll(req):
    arc = _archive(req)
    key = arc.get("languages", {}).get(req.text("c_languagecode").strip()) if arc else None
    return file_or_refusal(req, key)


MAIN_PAGES = {
    "IsNewProgram_3.1.0.asp": is_new_program,
    "SaveLog_3.1.0.asp": save_log,
    "GetUserKey_3.1.0.asp": get_user_key,
    "IsSupportedPrinter_3.0.0_.asp": is_supported_printer,
    "GetDriverName_3.0.0.asp": get_driver_name,
    "GetDriverNameList_3.0.0.asp": get_driver_name_list,
    "IsNewDriver_3.0.0_.asp": is_new_driver,
    "IsSupportedScan_3.0.0.asp": is_supported_scan,
    "GetNewDriverURL_3.0.0.asp": get_new_driver_url,
    "GetNewCleanerIniURL_3.0.0.asp": get_new_cleaner_ini,
    "GetNewQDUSB_3.0.0.asp": get_new_qdusb,
    "GetUSBPortName_3.0.0.asp": get_usb_port_name,
    "GetUninstallKey_3.0.0.asp": get_uninstall_key,
    "GetUSBPrinterInfo_3.0.0.asp": get_usb_printer_info,
}

UPDATE_PAGES = {
    "GetNewProgram_3.0.0.asp": get_new_program,
    "GetNewProgramDLL_3.0.0.asp": get_new_program_dll,
}

ALL_PAGES = dict(MAIN_PAGES, **UPDATE_PAGES)


def page_name(name, table):
    """The page's own spelling for a name in the URL (the pages, like those
    of the maker's server, do not care about case), or None."""
    lower = name.lower()
    for page in table:
        if page.lower() == lower:
            return page
    return None


def answer(table, page, req):
    fixed = req.scenario.fixed_answer(page)
    if fixed is not None:
        return TextAnswer(line=fixed)
    return table[page](req)
