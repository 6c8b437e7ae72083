#!/usr/bin/env python3
"""End-to-end test of the desktop shell: starts the real program (built with
the fixture page embedded) and follows what the page reports to a small HTTP
server on 127.0.0.1: command round trips, error texts, events, a secondary
window, a second launch handing over to the first, and closing "main".

usage: bridge_e2e.py <program> [--bench]
Needs an X display; re-runs itself under xvfb-run when there is none.
"""
import json
import os
import queue
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

PORT = 47999
reports = queue.Queue()
close_now = threading.Event()
foreign_requests = []


class Handler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def _answer(self, body=b""):
        self.send_response(200)
        self.send_header("Access-Control-Allow-Origin", "*")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        reports.put(json.loads(self.rfile.read(length)))
        self._answer()

    def do_GET(self):
        if self.path.startswith("/foreign-frame"):
            foreign_requests.append(self.path)
        self._answer(b"close" if close_now.is_set() else b"wait")


def wait_for(kind, timeout=90):
    deadline = time.time() + timeout
    while time.time() < deadline:
        try:
            report = reports.get(timeout=max(0.1, deadline - time.time()))
        except queue.Empty:
            break
        if report["kind"] == "error":
            raise AssertionError("the page failed: %s" % report["data"])
        if report["kind"] == kind:
            return report
    raise AssertionError("no %r report within %d s" % (kind, timeout))


def web_processes(program):
    """The program's page processes (WebKit's, one per window), oldest first."""
    found = []
    for child in subprocess.run(["pgrep", "-P", str(program)], capture_output=True, text=True).stdout.split():
        try:
            with open("/proc/%s/stat" % child) as stat:
                line = stat.read()
        except OSError:
            continue  # ended meanwhile
        name, fields = line[line.find("(") + 1:line.rfind(")")], line[line.rfind(")") + 2:].split()
        # (One that ended before the program restarted in place stays a zombie.)
        if name.startswith("WebKitWebProces") and fields[0] != "Z":
            found.append((int(fields[19]), int(child)))
    return [pid for _, pid in sorted(found)]


def check(name, got, expected):
    if got != expected:
        raise AssertionError("%s: expected %r, got %r" % (name, expected, got))
    print("ok   %s" % name)


def main():
    program = os.path.abspath(sys.argv[1])
    if not os.environ.get("DISPLAY"):
        xvfb = shutil.which("xvfb-run")
        if not xvfb:
            print("no display and no xvfb-run", file=sys.stderr)
            return 1
        os.execv(xvfb, [xvfb, "-a", sys.executable] + sys.argv)

    root = tempfile.mkdtemp(prefix="tarvo-e2e-")
    env = dict(os.environ)
    for name, sub in (("HOME", "home"), ("XDG_DATA_HOME", "data"), ("XDG_CONFIG_HOME", "config"),
                      ("XDG_CACHE_HOME", "cache"), ("XDG_RUNTIME_DIR", "run")):
        path = os.path.join(root, sub)
        os.makedirs(path, mode=0o700)
        env[name] = path
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)

    server = ThreadingHTTPServer(("127.0.0.1", PORT), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    first = subprocess.Popen([program], env=env)
    try:
        results = wait_for("results")["data"]
        check("first run", results["runs"], 1)
        check("the native handler is out of the page's reach", results["handlerHidden"], "undefined")
        check("a frame can't call commands", results["fromFrame"], {"own": "undefined", "heard": False})
        check("a frame of another origin is not loaded", foreign_requests, [])
        results = wait_for("results")["data"]
        check("process restart starts the program again", (results["runs"], first.poll()), (2, None))
        check("round trip of a synchronous command", results["roundTrip"], {"ok": True, "value": None})
        check("missing key rejected with the bridge's text", results["missingKey"],
              {"ok": False, "error": "command tray_labels missing required key labels"})
        check("unknown command", results["unknown"], {"ok": False, "error": "Command gate_opens not found"})
        check("plug-in command refused by the grants", results["refused"],
              {"ok": False, "error": "Command plugin:process|exit not allowed by ACL"})
        check("plug-in command allowed", results["version"], {"ok": True, "value": "1.11.2"})
        check("event arrives", results["event"], {"n": 1})
        check("local storage works on the embedded origin", results["storage"], "1")
        check("secure context with Web Crypto", results["secureContext"], True)

        bench = wait_for("bench")["data"]
        per_call_us = bench["ms"] * 1000.0 / bench["calls"]
        print("bench: %d sequential synchronous round trips, %.1f us per call" % (bench["calls"], per_call_us))
        print("bench: %d sequential asynchronous round trips (gate_usb_devices), %.1f us per call"
              % (bench["asyncCalls"], bench["asyncMs"] * 1000.0 / bench["asyncCalls"]))

        entrance = wait_for("entrance")
        check("a secondary window is answered like main", (entrance["label"], entrance["data"]),
              ("entrance-1", {"ok": False, "error": "command tray_labels missing required key labels"}))

        # A page whose process dies loads again: the entrance's page (the
        # newest of the program's page processes) is killed and reports again.
        pages = web_processes(first.pid)
        check("a page process per window", len(pages), 2)
        os.kill(pages[-1], signal.SIGKILL)
        check("the killed page loads again and is answered", wait_for("entrance")["data"],
              {"ok": False, "error": "command tray_labels missing required key labels"})
        check("the other window's page lives on", web_processes(first.pid)[0], pages[0])

        # Focus changes until now (the entrance window took the focus) don't count.
        time.sleep(0.5)
        while not reports.empty():
            stale = reports.get_nowait()
            if stale["kind"] != "focus":
                raise AssertionError("unexpected report %r" % stale)
        second = subprocess.run([program, "--autostart"], env=env, timeout=90)
        check("second launch exits with 0", second.returncode, 0)
        check("the running copy brings main forward", wait_for("focus", 10)["label"], "main")

        close_now.set()
        wait_for("closing", 10)
        code = first.wait(timeout=60)
        check("closing main while not serving ends the program with 0 (entrance still open)", code, 0)
    finally:
        if first.poll() is None:
            first.kill()
            first.wait()
        server.shutdown()
        shutil.rmtree(root, ignore_errors=True)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except AssertionError as failure:
        print("FAIL %s" % failure, file=sys.stderr)
        sys.exit(1)
