"""Helpers for the reference web service's tests: a server in a child
process on test ports, and small loopback-only HTTP clients."""

import http.client
import json
import os
import select
import signal
import socket
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))
TOOL = os.path.join(ROOT, "tools", "webservice")
SERVER = os.path.join(TOOL, "server.py")
CTL = os.path.join(TOOL, "ctl.sh")
FIXTURE = os.path.join(HERE, "data", "fixture.json")
PACKAGES = os.path.join(ROOT, "tools", "standins", "packages.json")
PYTHON = "/usr/bin/python3"

sys.path.insert(0, TOOL)

import wsproto  # noqa: E402


class Ports:
    def __init__(self, port, admin_port, probe_port):
        self.main = ("127.0.0.1", port)
        self.update = ("127.0.0.2", port)
        self.probe = ("127.0.0.3", probe_port)
        self.admin = ("127.0.0.1", admin_port)

    def args(self):
        return ["--main-host", self.main[0], "--port", str(self.main[1]),
                "--update-host", self.update[0], "--probe-host", self.probe[0],
                "--probe-port", str(self.probe[1]), "--admin-port", str(self.admin[1])]


TEST_PORTS = Ports(18204, 18205, 18080)


class ServerProcess:
    """server.py in a child process; start() returns after its ready line."""

    def __init__(self, ports, scenario=FIXTURE, extra=()):
        self.ports = ports
        self.cmd = [PYTHON, SERVER, "--scenario", scenario] + ports.args() + list(extra)
        self.proc = None
        self.ready_line = None

    def start(self, wait=15):
        # stderr goes to a file: a pipe nobody reads could fill and stall the server.
        self.errfile = tempfile.TemporaryFile()
        self.proc = subprocess.Popen(self.cmd, stdout=subprocess.PIPE, stderr=self.errfile,
                                     stdin=subprocess.DEVNULL)
        deadline = time.monotonic() + wait
        line = b""
        while time.monotonic() < deadline and b"\n" not in line:
            ready, _, _ = select.select([self.proc.stdout], [], [], 0.2)
            if ready:
                data = os.read(self.proc.stdout.fileno(), 4096)   # unbuffered: select sees all
                if not data:
                    break
                line += data
        if not line.startswith(b"webservice ready"):
            self.stop()
            raise RuntimeError("server did not start: %r %r" % (line, self.stderr_text()))
        self.ready_line = line.decode().split("\n")[0]
        return self

    def stderr_text(self):
        if self.errfile.closed:
            return self.saved_stderr
        self.errfile.seek(0)
        return self.errfile.read().decode(errors="replace")

    def terminate(self, wait=10):
        """SIGTERM, then the exit code (None when it did not end in time)."""
        self.proc.send_signal(signal.SIGTERM)
        try:
            return self.proc.wait(wait)
        except subprocess.TimeoutExpired:
            return None

    def stop(self):
        if self.proc is not None and self.proc.poll() is None:
            if self.terminate() is None:
                self.proc.kill()
                self.proc.wait(5)
        if self.proc is not None:
            self.proc.stdout.close()
            self.saved_stderr = self.stderr_text()
            self.errfile.close()


class Response:
    def __init__(self, status, headers, body):
        self.status = status
        self.headers = headers          # list of (name, value) in order
        self.body = body

    def header(self, name):
        for k, v in self.headers:
            if k.lower() == name.lower():
                return v
        return None

    @property
    def text(self):
        return self.body.decode("cp949")


def get(addr, target, headers=None, timeout=10):
    conn = http.client.HTTPConnection(addr[0], addr[1], timeout=timeout)
    try:
        conn.request("GET", target, headers=headers or {})
        r = conn.getresponse()
        return Response(r.status, r.getheaders(), r.read())
    finally:
        conn.close()


def query(pairs):
    """A query string escaped the way the client escapes it."""
    text = ""
    for key, value in pairs:
        text += ("?" if text == "" else "&") + wsproto.escape_value(key) + "=" + wsproto.escape_value(value)
    return text


def page(addr, name, pairs=()):
    return get(addr, "/Server/" + name + query(pairs))


def admin(method, path, obj=None, raw=None, ports=TEST_PORTS):
    conn = http.client.HTTPConnection(ports.admin[0], ports.admin[1], timeout=10)
    try:
        body = raw if raw is not None else (json.dumps(obj).encode() if obj is not None else None)
        headers = {"Content-Type": "application/json"} if body is not None else {}
        conn.request(method, path, body=body, headers=headers)
        r = conn.getresponse()
        return r.status, json.loads(r.read().decode("utf-8"))
    finally:
        conn.close()


def raw_exchange(addr, data, timeout=10):
    """Sends raw bytes, reads until the server closes; gives what came back."""
    with socket.create_connection(addr, timeout=timeout) as s:
        s.sendall(data)
        out = b""
        while True:
            try:
                chunk = s.recv(65536)
            except socket.timeout:
                break
            if not chunk:
                break
            out += chunk
        return out


def split_response(data):
    head, _, body = data.partition(b"\r\n\r\n")
    lines = head.decode("latin-1").split("\r\n")
    headers = [tuple(x.strip() for x in line.split(":", 1)) for line in lines[1:] if ":" in line]
    return lines[0], headers, body


def standin_packages():
    """The driver package stand-ins the build makes (tools/standins)."""
    with open(PACKAGES, encoding="utf-8") as f:
        return json.load(f)


def fake_standins():
    """A fresh folder holding a small file under every name the build gives
    a stand-in (the package, and its unsigned and stranger-signed copies);
    the caller removes it."""
    folder = tempfile.mkdtemp(prefix="standins")
    for name, package in standin_packages().items():
        names = [name + ".exe"]
        if package.get("variants"):
            names += [name + "_unsigned.exe", name + "_stranger.exe"]
        for file_name in names:
            with open(os.path.join(folder, file_name), "wb") as f:
                f.write(b"MZ stand-in " + file_name.encode())
    return folder
