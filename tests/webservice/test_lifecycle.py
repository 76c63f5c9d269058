"""Starting and stopping: the command line, SIGTERM, ctl.sh."""

import json
import os
import socket
import subprocess
import tempfile
import unittest

import support
from support import Ports, ServerProcess, admin

LIFE_PORTS = Ports(18214, 18215, 18090)
CTL_PORTS = Ports(18224, 18225, 18091)


def running(pid):
    """True while the process exists and is not a zombie."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def run_server(args, timeout=20):
    return subprocess.run([support.PYTHON, support.SERVER] + args, capture_output=True, timeout=timeout,
                          stdin=subprocess.DEVNULL)


class CommandLine(unittest.TestCase):
    def test_refusals(self):
        bad_json = tempfile.NamedTemporaryFile("w", suffix=".json", delete=False)
        bad_json.write('{"models": 5}')
        bad_json.close()
        self.addCleanup(os.unlink, bad_json.name)
        cases = [
            (["--main-host", "10.1.2.3"], 2, "loopback"),
            (["--update-host", "::2"], 2, "loopback"),
            (["--port", "70000"], 2, "out of range"),
            (["--scenario", bad_json.name] + LIFE_PORTS.args(), 2, "models"),
            (["--scenario", "/no/such/scenario.json"] + LIFE_PORTS.args(), 2, "cannot read"),
        ]
        for args, code, words in cases:
            with self.subTest(args=args):
                r = run_server(args)
                self.assertEqual(r.returncode, code)
                self.assertIn(words, r.stderr.decode())
                self.assertEqual(r.stdout, b"")

    def test_busy_port_is_an_error(self):
        with socket.socket() as s:
            s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            s.bind(LIFE_PORTS.main)
            s.listen()
            r = run_server(["--scenario", support.FIXTURE] + LIFE_PORTS.args())
        self.assertEqual(r.returncode, 1)
        self.assertIn("main", r.stderr.decode())

    def test_goes_on_without_probe(self):
        with socket.socket() as s:
            s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            s.bind(LIFE_PORTS.probe)
            s.listen()
            server = ServerProcess(LIFE_PORTS).start()
            try:
                self.assertIn(" probe=off ", server.ready_line)
                status, reply = admin("GET", "/admin/health", ports=LIFE_PORTS)
                self.assertFalse(reply["listeners"]["probe"]["running"])
                self.assertTrue(reply["listeners"]["probe"]["error"])
                r = support.page(LIFE_PORTS.main, "SaveLog_3.1.0.asp", [("userkey", "KEYAAAAAAAAAAA1")])
                self.assertEqual(r.body, b"RESULT#=%TRUE*=$")
            finally:
                server.stop()


class Signals(unittest.TestCase):
    def test_sigterm_ends_pending_work(self):
        server = ServerProcess(LIFE_PORTS).start()
        try:
            self.assertEqual(server.ready_line,
                             "webservice ready main=http://127.0.0.1:18214/Server/ "
                             "update=http://127.0.0.2:18214/Server/ probe=127.0.0.3:18090 "
                             "admin=http://127.0.0.1:18215/ scenario=fixture")
            admin("POST", "/admin/failure", {"page": "SaveLog_3.1.0.asp", "mode": "hang"}, ports=LIFE_PORTS)
            admin("POST", "/admin/failure", {"page": "files", "mode": "slow", "chunk": 1, "delay": 1},
                  ports=LIFE_PORTS)
            hung = socket.create_connection(LIFE_PORTS.main, timeout=10)
            hung.sendall(b"GET /Server/SaveLog_3.1.0.asp HTTP/1.1\r\nHost: x\r\n\r\n")
            slow = socket.create_connection(LIFE_PORTS.main, timeout=10)
            slow.sendall(b"GET /files/big-1MB.bin HTTP/1.1\r\nHost: x\r\n\r\n")
            self.assertTrue(slow.recv(100))               # the download has begun
            code = server.terminate(wait=15)
            self.assertEqual(code, 0)
            self.assertIn("webservice: stopped", server.stderr_text())
            for s in (hung, slow):
                s.settimeout(10)
                try:
                    while s.recv(65536):
                        pass
                except ConnectionResetError:
                    pass
                s.close()
            with self.assertRaises(ConnectionRefusedError):
                socket.create_connection(LIFE_PORTS.main, timeout=5).close()
        finally:
            server.stop()


class Control(unittest.TestCase):
    def ctl(self, *args):
        return subprocess.run(["bash", support.CTL] + list(args), capture_output=True, timeout=60,
                              stdin=subprocess.DEVNULL)

    def test_start_status_stop(self):
        with tempfile.TemporaryDirectory() as d:
            self.addCleanup(self.ctl, "stop", d)
            self.assertEqual(self.ctl("status", d).returncode, 1)
            r = self.ctl("start", d, "--scenario", support.FIXTURE, *CTL_PORTS.args())
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertTrue(r.stdout.startswith(b"webservice ready main=http://127.0.0.1:18224/Server/"))
            with open(os.path.join(d, "webservice.json")) as f:
                ready = json.load(f)
            with open(os.path.join(d, "webservice.pid")) as f:
                pid = int(f.read())
            self.assertEqual((ready["pid"], ready["admin"]), (pid, "http://127.0.0.1:18225/"))
            status, reply = admin("GET", "/admin/health", ports=CTL_PORTS)
            self.assertEqual((status, reply["pid"]), (200, pid))
            r = self.ctl("status", d)
            self.assertEqual((r.returncode, r.stdout), (0, b"webservice running (pid %d)\n" % pid))
            r = self.ctl("start", d, *CTL_PORTS.args())
            self.assertEqual((r.returncode, r.stdout), (0, b"webservice already running (pid %d)\n" % pid))
            r = self.ctl("stop", d)
            self.assertEqual((r.returncode, r.stdout), (0, b"webservice stopped\n"))
            self.assertFalse(running(pid))
            self.assertEqual(self.ctl("status", d).returncode, 1)
            with open(os.path.join(d, "webservice.log"), "rb") as f:
                self.assertIn(b"webservice: stopped", f.read())

    def test_failed_start_shows_the_log(self):
        with tempfile.TemporaryDirectory() as d:
            r = self.ctl("start", d, "--scenario", "/no/such.json", *CTL_PORTS.args())
            self.assertEqual(r.returncode, 1)
            self.assertIn(b"cannot read", r.stderr)
            self.assertFalse(os.path.exists(os.path.join(d, "webservice.pid")))

    def test_usage(self):
        for args in ((), ("start",), ("restart", "/tmp")):
            with self.subTest(args=args):
                self.assertEqual(self.ctl(*args).returncode, 2)


if __name__ == "__main__":
    unittest.main()
