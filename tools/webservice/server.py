#!/usr/bin/python3
"""Reference web service of the KT204 printer self-help suite.

A stand-in for the maker's web service on this machine, for tests and the
demo: the script pages of the main service and of the update service, plain
file downloads, a connectivity probe host, and an admin endpoint on loopback
that loads scenarios, sets failure modes and hands out the log of requests.

    /usr/bin/python3 tools/webservice/server.py [--scenario FILE]
        [--main-host 127.0.0.1] [--port 8204] [--update-host 127.0.0.2]
        [--probe-host 127.0.0.3] [--probe-port 80] [--admin-port 8205]

Only loopback addresses (127.0.0.0/8) are accepted for every listener.
See README.md for the admin interface and the scenario format.
"""

import argparse
import datetime
import ipaddress
import json
import os
import signal
import socket
import socketserver
import sys
import threading
import time
import traceback
import urllib.parse
from http.server import BaseHTTPRequestHandler

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import pages  # noqa: E402
from scenario import DEFAULT_SCENARIO, Scenario, ScenarioError, big_file  # noqa: E402
from wsproto import encode_answer, parse_query, split_target  # noqa: E402

# The stand-ins of a build of this checkout (tools/standins).
DEFAULT_STANDINS = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "build",
                                                 "x86_64", "bin", "standins"))

SERVICE_PATH = "/Server/"
FILES_PATH = "/files/"
LOG_LIMIT = 20000
IDLE_TIMEOUT = 60          # seconds a kept-alive connection may sit idle
HANG_DEFAULT = 120         # seconds a hung request waits at most
HANG_LIMIT = 600
SLOW_DEFAULT_CHUNK = 256
SLOW_DEFAULT_DELAY = 0.05
ADMIN_BODY_LIMIT = 16 * 1024 * 1024
FAILURE_MODES = ("none", "hang", "slow", "drop", "html_error", "no_length", "no_disposition", "raw")
HTML_ERROR = ("<html><head><title>500 Internal Server Error</title></head><body>"
              "<h1>Internal Server Error</h1><p>The page cannot be displayed.</p></body></html>\n")


def say(text):
    sys.stderr.write("webservice: %s\n" % text)
    sys.stderr.flush()


def is_loopback(host):
    try:
        return ipaddress.ip_address(host).is_loopback
    except ValueError:
        return False


class RequestLog:
    """Requests received by the service and probe listeners, oldest first.

    An entry whose answer is being sent carries "complete": false until its
    last byte is out; a reader waits (a few seconds at most) for the entries
    it asks for to be complete, so a client that has its whole answer never
    reads a half-written entry."""

    SETTLE_SECONDS = 10.0

    def __init__(self):
        self._lock = threading.Condition()
        self._entries = []
        self._seq = 0

    def add(self, entry):
        with self._lock:
            self._seq += 1
            entry["seq"] = self._seq
            self._entries.append(entry)
            if len(self._entries) > LOG_LIMIT:
                del self._entries[:len(self._entries) - LOG_LIMIT]
        return entry

    def update(self, entry, **fields):
        with self._lock:
            entry.update(fields)
            self._lock.notify_all()

    def snapshot(self, page=None, listener=None, since=0):
        with self._lock:
            def selected():
                for e in self._entries:
                    if e["seq"] <= since:
                        continue
                    if page is not None and e.get("page", "").lower() != page.lower():
                        continue
                    if listener is not None and e.get("listener") != listener:
                        continue
                    yield e
            self._lock.wait_for(lambda: all(e.get("complete", True) for e in selected()), self.SETTLE_SECONDS)
            return [json.loads(json.dumps(e)) for e in selected()]

    def clear(self):
        with self._lock:
            self._entries.clear()


class FailureTable:
    """Failure modes by page: a page name, "files/NAME" for one download,
    "files" for every download, "*" for every request."""

    def __init__(self):
        self._lock = threading.Lock()
        self._modes = {}

    @staticmethod
    def check(setting):
        if not isinstance(setting, dict):
            raise ValueError("a failure mode is a JSON object")
        page = setting.get("page", "*")
        mode = setting.get("mode")
        if not isinstance(page, str) or page == "":
            raise ValueError("page: a page name, files/NAME, files or *")
        if mode not in FAILURE_MODES:
            raise ValueError("mode: one of " + ", ".join(FAILURE_MODES))
        clean = {"page": page, "mode": mode}
        numbers = {"seconds": (0, HANG_LIMIT), "chunk": (1, 1 << 20), "delay": (0, 10),
                   "rate": (1, 1 << 30), "times": (1, 1 << 30), "status": (100, 599)}
        for key, (low, high) in numbers.items():
            if key in setting:
                value = setting[key]
                if isinstance(value, bool) or not isinstance(value, (int, float)) or not low <= value <= high:
                    raise ValueError("%s: a number from %s to %s" % (key, low, high))
                clean[key] = value
        for key in ("answer", "content_type", "encoding"):
            if key in setting:
                if not isinstance(setting[key], str):
                    raise ValueError("%s: must be text" % key)
                clean[key] = setting[key]
        if mode == "raw" and "answer" not in clean:
            raise ValueError("mode raw needs an answer")
        if "encoding" in clean:
            try:
                clean.get("answer", "").encode(clean["encoding"])
            except (LookupError, UnicodeEncodeError) as e:
                raise ValueError("encoding: %s" % e)
        return clean

    def set(self, setting):
        clean = self.check(setting)
        with self._lock:
            if clean["mode"] == "none":
                self._modes.pop(clean["page"].lower(), None)
            else:
                self._modes[clean["page"].lower()] = clean
        return clean

    def take(self, ids):
        """The failure that applies to a request with these page ids (most
        specific first); a mode with "times" is used up by its last use."""
        with self._lock:
            for pid in ids:
                setting = self._modes.get(pid.lower())
                if setting is None:
                    continue
                if "times" in setting:
                    setting["times"] -= 1
                    if setting["times"] <= 0:
                        del self._modes[pid.lower()]
                return dict(setting)
        return None

    def list(self):
        with self._lock:
            return [dict(v) for v in self._modes.values()]

    def clear(self):
        with self._lock:
            self._modes.clear()


class _TCPServer(socketserver.ThreadingMixIn, socketserver.TCPServer):
    # Plain TCP server: http.server's HTTPServer would look the address up
    # in the resolver (getfqdn), and nothing here may ask a name server.
    allow_reuse_address = True
    daemon_threads = True
    block_on_close = False
    request_queue_size = 64

    def handle_error(self, request, client_address):
        say("error while serving %s:%s\n%s" % (client_address[0], client_address[1], traceback.format_exc()))


class Listener:
    def __init__(self, name, host, port, handler, service):
        self.name = name
        self.host = host
        self.port = port
        self.handler = handler
        self.service = service
        self.server = None
        self.thread = None
        self.error = None
        self._lock = threading.Lock()

    @property
    def running(self):
        return self.server is not None

    def start(self):
        with self._lock:
            if self.server is not None:
                return True
            try:
                server = _TCPServer((self.host, self.port), self.handler, bind_and_activate=False)
                server.server_bind()
                server.server_activate()
            except OSError as e:
                self.error = "%s:%d: %s" % (self.host, self.port, e.strerror or e)
                try:
                    server.server_close()
                except Exception:
                    pass
                return False
            server.listener = self
            server.service = self.service
            self.server = server
            self.error = None
            self.thread = threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.2},
                                           name="listener-" + self.name, daemon=True)
            self.thread.start()
            return True

    def stop(self):
        with self._lock:
            server, thread = self.server, self.thread
            self.server = None
            self.thread = None
        if server is not None:
            server.shutdown()
            server.server_close()
            if thread is not None:
                thread.join(5)

    def describe(self):
        return {"host": self.host, "port": self.port, "running": self.running, "error": self.error}


class Service:
    def __init__(self, scenario, config):
        self.startup_scenario = scenario
        self.scenario = scenario
        self.config = config
        self.keys = pages.KeyBook()
        self.failures = FailureTable()
        self.log = RequestLog()
        self.stop_event = threading.Event()
        self.hang_event = threading.Event()
        self._lock = threading.Lock()
        self.listeners = {
            "main": Listener("main", config.main_host, config.port, ServiceHandler, self),
            "update": Listener("update", config.update_host, config.update_port, ServiceHandler, self),
            "probe": Listener("probe", config.probe_host, config.probe_port, ProbeHandler, self),
            "admin": Listener("admin", config.admin_host, config.admin_port, AdminHandler, self),
        }

    # --- state -----------------------------------------------------------

    def load(self, scenario):
        with self._lock:
            self.scenario = scenario
        self.keys.clear()

    def release_hangs(self):
        with self._lock:
            old = self.hang_event
            self.hang_event = threading.Event()
        old.set()

    def reset(self):
        self.startup_scenario.clear_cache()
        self.load(self.startup_scenario)
        self.failures.clear()
        self.release_hangs()
        self.log.clear()

    def files_base_url(self):
        base = self.scenario.data.get("files_base_url")
        if base:
            return base
        main = self.listeners["main"]
        return "http://%s:%d%s" % (main.host, main.port, FILES_PATH)

    def urls(self):
        lst = self.listeners
        return {
            "main": "http://%s:%d%s" % (lst["main"].host, lst["main"].port, SERVICE_PATH),
            "update": "http://%s:%d%s" % (lst["update"].host, lst["update"].port, SERVICE_PATH),
            "files": self.files_base_url(),
            "probe": "%s:%d" % (lst["probe"].host, lst["probe"].port),
            "admin": "http://%s:%d/" % (lst["admin"].host, lst["admin"].port),
        }

    # --- life ------------------------------------------------------------

    def start(self):
        for name in ("admin", "main", "update"):
            if not self.listeners[name].start():
                raise OSError("cannot listen for %s on %s" % (name, self.listeners[name].error))
        if not self.listeners["probe"].start():
            say("probe listener not started (%s); going on without it" % self.listeners["probe"].error)

    def shutdown(self):
        self.stop_event.set()
        self.release_hangs()
        for listener in self.listeners.values():
            listener.stop()


# --- service listeners -------------------------------------------------------

class _Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # Headers and body go out in separate writes: without this a reused
    # connection waits for the peer's delayed acknowledgement (about 40 ms).
    disable_nagle_algorithm = True
    timeout = IDLE_TIMEOUT
    server_version = "KT204-reference-service"

    def version_string(self):
        return self.server_version

    @property
    def service(self):
        return self.server.service

    def log_message(self, fmt, *args):
        if self.service.config.verbose:
            say("%s %s" % (self.server.listener.name, fmt % args))

    def raw_target(self):
        words = self.requestline.split(" ")
        return words[1] if len(words) >= 2 else ""

    def new_entry(self, page):
        target = self.raw_target()
        _, query = split_target(target)
        now = time.time()
        return self.service.log.add({
            "time": round(now, 3),
            "time_text": datetime.datetime.fromtimestamp(now).isoformat(timespec="milliseconds"),
            "listener": self.server.listener.name,
            "client": self.client_address[0],
            "client_port": self.client_address[1],
            "method": self.command,
            "host": self.headers.get("Host", ""),
            "user_agent": self.headers.get("User-Agent", ""),
            "target": target,
            "page": page,
            "params": parse_query(query),
        })


class ServiceHandler(_Handler):
    def do_GET(self):
        self._answering = False
        try:
            self._serve()
        except (ConnectionError, socket.timeout):
            self.close_connection = True
        except Exception:
            say("page failed:\n" + traceback.format_exc())
            self.close_connection = True
            if not self._answering:
                try:
                    self.send_error(500)
                except Exception:
                    pass

    def _serve(self):
        svc = self.service
        listener = self.server.listener.name
        path, _ = split_target(self.raw_target())
        path = path.split("#", 1)[0]
        if path.lower().startswith("http://"):          # absolute form, as sent to a proxy
            path = "/" + path.split("/", 3)[3] if path.count("/") >= 3 else "/"
        scenario = svc.scenario
        ids = []
        is_file = False
        if path.startswith(SERVICE_PATH):
            name = urllib.parse.unquote(path[len(SERVICE_PATH):])
            table = pages.MAIN_PAGES if listener == "main" else pages.UPDATE_PAGES
            page = pages.page_name(name, table)
            entry = self.new_entry(page or name)
            if page is None:
                answer = pages.HtmlAnswer(404, "404 Not Found", "The page cannot be found.")
            else:
                entry_params = entry["params"]
                req = pages.PageRequest(entry_params, scenario, svc.keys, svc.files_base_url())
                answer = pages.answer(table, page, req)
            ids = [page or name]
        elif path.startswith(FILES_PATH) and listener == "main":
            name = urllib.parse.unquote(path[len(FILES_PATH):])
            entry = self.new_entry("files/" + name)
            content = scenario.file(name) if "/" not in name else None
            if content is None and "/" not in name:
                content = big_file(name)
            if content is None:
                answer = pages.HtmlAnswer(404, "404 Not Found", "The file cannot be found.")
            else:
                answer = pages.FileAnswer(content)
                is_file = True
            ids = ["files/" + name, "files"]
        else:
            entry = self.new_entry(path)
            answer = pages.HtmlAnswer(200, "Varnelo", "퀸다프린터204 지원 페이지 (%s)" % path.replace("<", "&lt;"))
            ids = [path]
        failure = svc.failures.take(ids + ["*"])
        self._send(entry, answer, failure, is_file)

    # --- sending -----------------------------------------------------------

    def _send(self, entry, answer, failure, plain_file):
        svc = self.service
        mode = failure["mode"] if failure else None
        record = {"failure": mode}
        if mode == "hang":
            seconds = failure.get("seconds", HANG_DEFAULT)
            svc.log.update(entry, status=None, kind="none", **record)
            hang = svc.hang_event
            deadline = time.monotonic() + seconds
            while not hang.is_set() and not svc.stop_event.is_set():
                left = deadline - time.monotonic()
                if left <= 0:
                    break
                hang.wait(min(left, 0.5))
            self.close_connection = True
            self._close_now()
            return

        status = 200
        ctype = "text/html"
        disposition = None
        text = None
        file_name = None
        if mode == "html_error":
            status, body, kind = 500, HTML_ERROR.encode("ascii"), "html"
        elif mode == "raw":
            status = failure.get("status", 200)
            ctype = failure.get("content_type", "text/html")
            text = failure["answer"]
            body = text.encode(failure.get("encoding", "cp949"), errors="replace")
            kind = "text"
        elif isinstance(answer, pages.TextAnswer):
            text = answer.line
            body, kind = encode_answer(text), "text"
        elif isinstance(answer, pages.HtmlAnswer):
            status = answer.status
            body, kind = answer.html.encode("utf-8"), "html"
        else:
            content = answer.content
            ctype = content.content_type
            # A plain download goes out as a web server sends a file, without
            # Content-Disposition: only the script pages name their files.
            disposition = None if plain_file else content.disposition
            if mode == "no_disposition":
                disposition = None
            body, kind = content, "file"
            file_name = content.key

        size = body.size if kind == "file" else len(body)
        no_length = mode == "no_length"
        record.update(status=status, kind=kind, size=size, complete=False)
        if text is not None:
            record["answer"] = text
        if file_name is not None:
            record["file"] = file_name
        svc.log.update(entry, **record)

        sent, writes, chunks = 0, 0, None
        try:
            self._answering = True
            self.send_response(status)
            if ctype:
                self.send_header("Content-Type", ctype)
            if not no_length:
                self.send_header("Content-Length", str(size))
            if disposition is not None:
                self.send_header("Content-Disposition", disposition)
            self.send_header("Cache-Control", "private")
            if no_length or mode == "drop" or self.close_connection:
                self.send_header("Connection", "close")
                self.close_connection = True
            self.end_headers()

            chunks = body.chunks() if kind == "file" else iter((body,))
            limit = size // 2 if mode == "drop" else size
            piece, delay = None, 0
            if mode == "slow":
                piece = int(failure.get("chunk", SLOW_DEFAULT_CHUNK))
                delay = piece / failure["rate"] if "rate" in failure else failure.get("delay", SLOW_DEFAULT_DELAY)
            for chunk in chunks:
                if sent >= limit:
                    break
                chunk = chunk[:limit - sent]
                if piece is None:
                    self.wfile.write(chunk)
                    sent += len(chunk)
                    writes += 1
                    continue
                for i in range(0, len(chunk), piece):
                    if writes and svc.stop_event.wait(delay):
                        raise ConnectionAbortedError("server stopping")
                    self.wfile.write(chunk[i:i + piece])
                    self.wfile.flush()
                    sent += len(chunk[i:i + piece])
                    writes += 1
            self.wfile.flush()
        finally:
            svc.log.update(entry, sent=sent, writes=writes, complete=True)
            if chunks is not None and hasattr(chunks, "close"):
                chunks.close()
        if mode == "drop":
            self._close_now()

    def _close_now(self):
        self.close_connection = True
        try:
            self.wfile.flush()
        except Exception:
            pass
        try:
            self.connection.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


class ProbeHandler(_Handler):
    """The connectivity probe host: the client only opens a TCP connection;
    a browser or GET gets a small page."""

    timeout = 10

    def handle(self):
        self._entry = None
        try:
            super().handle()
        except (ConnectionError, socket.timeout, OSError):
            pass
        if self._entry is None:
            now = time.time()
            self.service.log.add({
                "time": round(now, 3),
                "time_text": datetime.datetime.fromtimestamp(now).isoformat(timespec="milliseconds"),
                "listener": "probe", "client": self.client_address[0],
                "client_port": self.client_address[1], "method": "", "host": "", "user_agent": "",
                "target": "", "page": "probe", "params": [], "kind": "connect",
            })

    def do_GET(self):
        self._entry = self.new_entry("probe")
        body = b"<html><head><title>OK</title></head><body>OK</body></html>\n"
        self.service.log.update(self._entry, status=200, kind="html", size=len(body))
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    do_HEAD = do_GET


# --- admin ------------------------------------------------------------------

class AdminHandler(_Handler):
    server_version = "KT204-webservice-admin"

    def do_GET(self):
        self._dispatch("GET")

    def do_POST(self):
        self._dispatch("POST")

    def do_DELETE(self):
        self._dispatch("DELETE")

    def _dispatch(self, method):
        try:
            if not is_loopback(self.client_address[0]):
                return self._reply(403, {"ok": False, "error": "loopback only"})
            path, query = split_target(self.path)
            args = {k: v for k, _, v in parse_query(query)}
            body = self._body() if method != "GET" else None
            route = ADMIN_ROUTES.get((method, path.rstrip("/") or "/"))
            if route is None:
                return self._reply(404, {"ok": False, "error": "no such admin operation: %s %s" % (method, path)})
            status, reply = route(self, args, body)
            self._reply(status, reply)
        except _BadRequest as e:
            self._reply(400, {"ok": False, "error": str(e)})
        except (ConnectionError, socket.timeout):
            self.close_connection = True
        except Exception as e:
            say("admin failed:\n" + traceback.format_exc())
            try:
                self._reply(500, {"ok": False, "error": repr(e)})
            except Exception:
                self.close_connection = True

    def _body(self):
        length = self.headers.get("Content-Length")
        if length is None:
            return b""
        try:
            n = int(length)
        except ValueError:
            raise _BadRequest("Content-Length is not a number")
        if n < 0 or n > ADMIN_BODY_LIMIT:
            raise _BadRequest("body too large")
        return self.rfile.read(n)

    def _reply(self, status, obj):
        data = json.dumps(obj, ensure_ascii=False, indent=1).encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", "application/json; charset=utf-8")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def json_body(self, body):
        if not body:
            return {}
        try:
            return json.loads(body.decode("utf-8"))
        except (UnicodeDecodeError, ValueError) as e:
            raise _BadRequest("body is not JSON: %s" % e)

    # --- operations ------------------------------------------------------

    def op_health(self, args, body):
        svc = self.service
        return 200, {"ok": True, "pid": os.getpid(), "scenario": svc.scenario.name,
                     "urls": svc.urls(),
                     "listeners": {k: v.describe() for k, v in svc.listeners.items()}}

    def op_scenario_get(self, args, body):
        svc = self.service
        return 200, {"ok": True, "name": svc.scenario.name, "source": svc.scenario.source,
                     "base_dir": svc.scenario.base_dir, "scenario": svc.scenario.data}

    def op_scenario_load(self, args, body):
        path = args.get("path")
        if path is None and not body:
            raise _BadRequest("give a scenario as the JSON body, {\"path\": FILE} or ?path=FILE")
        data = self.json_body(body)
        if path is None and isinstance(data, dict) and set(data) == {"path"}:
            path = data["path"]
        try:
            if path is not None:
                if not isinstance(path, str):
                    raise _BadRequest("path: must be text")
                # A bare name is one of the scenarios kept beside the default one.
                if not os.path.isabs(path) and not os.path.exists(path):
                    path = os.path.join(os.path.dirname(DEFAULT_SCENARIO), path)
                scenario = Scenario.from_path(path)
            else:
                scenario = Scenario(data, os.path.dirname(DEFAULT_SCENARIO))
        except ScenarioError as e:
            raise _BadRequest(str(e))
        self.service.load(scenario)
        return 200, {"ok": True, "name": scenario.name}

    def op_reset(self, args, body):
        self.service.reset()
        return 200, {"ok": True, "name": self.service.scenario.name}

    def op_failure_set(self, args, body):
        data = self.json_body(body)
        settings = data if isinstance(data, list) else [data]
        try:
            done = [self.service.failures.check(s) for s in settings]
        except ValueError as e:
            raise _BadRequest(str(e))
        for setting in done:
            self.service.failures.set(setting)
        return 200, {"ok": True, "failures": self.service.failures.list()}

    def op_failure_list(self, args, body):
        return 200, {"ok": True, "failures": self.service.failures.list()}

    def op_failure_clear(self, args, body):
        self.service.failures.clear()
        self.service.release_hangs()
        return 200, {"ok": True}

    def op_log(self, args, body):
        try:
            since = int(args.get("since", "0"))
        except ValueError:
            raise _BadRequest("since: a number")
        entries = self.service.log.snapshot(args.get("page"), args.get("listener"), since)
        return 200, {"ok": True, "count": len(entries), "requests": entries}

    def op_log_clear(self, args, body):
        self.service.log.clear()
        return 200, {"ok": True}

    def op_listener(self, args, body):
        data = self.json_body(body)
        name = data.get("name") if isinstance(data, dict) else None
        enabled = data.get("enabled") if isinstance(data, dict) else None
        if name not in ("main", "update", "probe") or not isinstance(enabled, bool):
            raise _BadRequest("give name (main, update or probe) and enabled (true/false)")
        listener = self.service.listeners[name]
        if enabled:
            if not listener.start():
                return 500, {"ok": False, "error": listener.error}
        else:
            listener.stop()
        return 200, {"ok": True, "listener": listener.describe()}

    def op_checksum(self, args, body):
        name = args.get("name", "")
        content = self.service.scenario.file(name) or big_file(name)
        if content is None:
            return 404, {"ok": False, "error": "no such file: %s" % name}
        return 200, {"ok": True, "name": name, "size": content.size, "sha256": content.sha256()}

    def op_shutdown(self, args, body):
        threading.Thread(target=self.service.stop_event.set, daemon=True).start()
        return 200, {"ok": True}


class _BadRequest(Exception):
    pass


ADMIN_ROUTES = {
    ("GET", "/admin/health"): AdminHandler.op_health,
    ("GET", "/admin/scenario"): AdminHandler.op_scenario_get,
    ("POST", "/admin/scenario"): AdminHandler.op_scenario_load,
    ("POST", "/admin/reset"): AdminHandler.op_reset,
    ("GET", "/admin/failure"): AdminHandler.op_failure_list,
    ("POST", "/admin/failure"): AdminHandler.op_failure_set,
    ("POST", "/admin/failure/clear"): AdminHandler.op_failure_clear,
    ("DELETE", "/admin/failure"): AdminHandler.op_failure_clear,
    ("GET", "/admin/log"): AdminHandler.op_log,
    ("POST", "/admin/log/clear"): AdminHandler.op_log_clear,
    ("DELETE", "/admin/log"): AdminHandler.op_log_clear,
    ("POST", "/admin/listener"): AdminHandler.op_listener,
    ("GET", "/admin/checksum"): AdminHandler.op_checksum,
    ("POST", "/admin/shutdown"): AdminHandler.op_shutdown,
}


# --- command line -------------------------------------------------------------

def parse_args(argv):
    p = argparse.ArgumentParser(description="Reference web service of the KT204 suite (loopback only).")
    p.add_argument("--scenario", default=DEFAULT_SCENARIO, help="scenario JSON file (default: %(default)s)")
    p.add_argument("--main-host", default="127.0.0.1", help="main service host (default: %(default)s)")
    p.add_argument("--port", type=int, default=8204, help="port of both service hosts (default: %(default)s)")
    p.add_argument("--update-host", default="127.0.0.2", help="update service host (default: %(default)s)")
    p.add_argument("--update-port", type=int, default=None, help="port of the update host (default: --port)")
    p.add_argument("--probe-host", default="127.0.0.3", help="connectivity probe host (default: %(default)s)")
    p.add_argument("--probe-port", type=int, default=80, help="probe port (default: %(default)s)")
    p.add_argument("--admin-host", default="127.0.0.1", help="admin host (default: %(default)s)")
    p.add_argument("--admin-port", type=int, default=8205, help="admin port (default: %(default)s)")
    p.add_argument("--ready-file", default=None, help="write the service URLs as JSON here once listening")
    p.add_argument("--verbose", action="store_true", help="print every request on stderr")
    p.add_argument("--standins", default=None,
                   help="folder of the built test stand-ins that scenarios name as $KT204_STANDINS "
                        "(default: $KT204_STANDINS, else %s)" % DEFAULT_STANDINS)
    args = p.parse_args(argv)
    if args.update_port is None:
        args.update_port = args.port
    for name in ("main_host", "update_host", "probe_host", "admin_host"):
        if not is_loopback(getattr(args, name)):
            p.error("--%s must be a loopback address (127.0.0.0/8)" % name.replace("_", "-"))
    for name in ("port", "update_port", "probe_port", "admin_port"):
        if not 1 <= getattr(args, name) <= 65535:
            p.error("--%s out of range" % name.replace("_", "-"))
    return args


def main(argv=None):
    args = parse_args(sys.argv[1:] if argv is None else argv)
    # Scenario paths name the driver package stand-ins through this variable.
    os.environ["KT204_STANDINS"] = os.path.abspath(
        args.standins or os.environ.get("KT204_STANDINS") or DEFAULT_STANDINS)
    try:
        scenario = Scenario.from_path(args.scenario)
    except ScenarioError as e:
        say("scenario: %s" % e)
        return 2
    service = Service(scenario, args)

    def on_signal(signum, frame):
        service.stop_event.set()

    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGINT, on_signal)
    try:
        service.start()
    except OSError as e:
        say(str(e))
        service.shutdown()
        return 1
    urls = service.urls()
    if args.ready_file:
        tmp = args.ready_file + ".tmp"
        with open(tmp, "w", encoding="utf-8") as f:
            json.dump(dict(urls, pid=os.getpid(), scenario=scenario.name), f)
        os.replace(tmp, args.ready_file)
    probe = urls["probe"] if service.listeners["probe"].running else "off"
    print("webservice ready main=%s update=%s probe=%s admin=%s scenario=%s"
          % (urls["main"], urls["update"], probe, urls["admin"], scenario.name), flush=True)
    while not service.stop_event.wait(0.5):
        pass
    say("stopping")
    service.shutdown()
    say("stopped")
    return 0


if __name__ == "__main__":
    sys.exit(main())
