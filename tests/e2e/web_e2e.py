#!/usr/bin/env python3
"""End-to-end test of the program with its real web application embedded,
against the real gym server: the server package is built into a temporary
folder and served by PHP's built-in web server on 127.0.0.1 with the gym
PC's environment (fresh SQLite, migrated and seeded, one owner and gym made
through its register-gym endpoint). The page is pointed at that server by
its stored server choice, as the server dialog stores it.

1. French: the page boots signed out; the test types the phone and password
   into the sign-in form (xdotool, the fields found by their labels in the
   page's accessible tree); the page signs in with a bearer token, keeps it
   in the Secret Service and shows the gym's layout.
2. Arabic: the program starts again and boots signed in from the token the
   first run stored, and lays the gym out right to left.
3. A server that needs a newer program: the page gets 426 and the whole
   window asks for the update (its title and its button, nothing else).

Everything is observed from outside: the server's access log (which request
came, with which bearer token and language), the secret store (secret-tool)
and screenshots of the X display, kept in the artifacts folder.

usage: web_e2e.py <program> [--identifier ID] [--artifacts DIR] [--bench N]
       web_e2e.py --skip REASON      (prints the reason, exits 77)

With --bench N there are no checks: a token got from the server is put into
the Secret Service with secret-tool, the program is started N times signed in,
and the times from its start to the page's first request (the first render
of its routes) and to the gym layout's first request, as the server sees
them, are printed.

Needs xvfb-run, xdotool, ImageMagick's import, secret-tool, dbus and
gnome-keyring; re-runs itself inside a private Secret Service
(tests/support/with-keyring.sh) and under xvfb-run.
"""
import argparse
import base64
import glob
import http.client
import json
import os
import re
import shutil
import socket
import sqlite3
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request
import zlib


class _NotItself(http.client.HTTPConnection):
    """A connection that refuses to have met itself. Polling a port of this
    PC's ephemeral range that nothing listens on yet (the gateway's 47620
    among them) can connect the probe to its own address: it then reads back
    its own request ("BadStatusLine: GET /api/health HTTP/1.1") and holds the
    very port the program is about to listen on."""

    def connect(self):
        super().connect()
        if self.sock.getsockname() == self.sock.getpeername():
            self.sock.close()
            self.sock = None
            raise ConnectionRefusedError("nothing listens on %s:%d (the connection met itself)" % (self.host, self.port))


class _NotItselfHandler(urllib.request.HTTPHandler):
    def http_open(self, req):
        return self.do_open(_NotItself, req)


# Every urlopen of the scripts goes through it.
urllib.request.install_opener(urllib.request.build_opener(_NotItselfHandler))

if __name__ == "__main__":
    # The helpers the scripts share (a11y.py) import this module by its name:
    # when it runs as the script, that name is this module, not a second copy
    # with a Failure of its own that run_script would not catch.
    sys.modules.setdefault("web_e2e", sys.modules[__name__])

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.abspath(os.path.join(HERE, "..", ".."))
SKIP = 77
SCREEN = (1280, 820)
OWNER = {"name": "Amel Haddad", "phone": "0555123456", "password": "iron-club-2025",
         "gym": "Iron Club Oran", "wilaya": "Oran"}


class Failure(Exception):
    pass


def check(name, got, expected):
    if got != expected:
        raise Failure("%s: expected %r, got %r" % (name, expected, got))
    print("ok   %s" % name)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class GymServer:
    """The server package on a gym PC, run by the test: php/php, artisan, and
    PHP's built-in web server with the package's router behind a router that
    logs every request."""

    # What its health answer names as the server.
    KIND = "gym-pc"

    def __init__(self, root):
        self.root = root
        self.package = os.path.join(root, "package")
        self.data = os.path.join(root, "server-data")
        self.log_path = os.path.join(root, "access.log")
        self.php = os.path.join(self.package, "php", "php")
        self.api = os.path.join(self.package, "api")
        self.port = free_port()
        self.origin = "http://127.0.0.1:%d" % self.port
        self.processes = []

    def prepare(self):
        made = subprocess.run([os.path.join(REPO, "tools", "make-php-runtime.sh"), self.package],
                              capture_output=True, text=True)
        if made.returncode != 0:
            raise Failure("make-php-runtime.sh failed: %s" % made.stderr)
        for folder in ("app/public", "app/private", "framework/cache/data", "framework/sessions",
                       "framework/views", "logs"):
            os.makedirs(os.path.join(self.data, "storage", folder))
        os.makedirs(os.path.join(self.data, "cache"))
        cache = os.path.relpath(os.path.join(self.data, "cache"), self.api)
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": os.environ.get("HOME", self.root),
            "APP_NAME": "Tarvo", "APP_ENV": "production", "APP_DEBUG": "false",
            "APP_KEY": "base64:" + base64.b64encode(os.urandom(32)).decode(),
            "APP_URL": "http://127.0.0.1:47620", "APP_TIMEZONE": "Africa/Algiers",
            "LOG_CHANNEL": "daily", "LOG_LEVEL": "warning",
            "DB_CONNECTION": "sqlite", "DB_DATABASE": os.path.join(self.data, "tarvo.sqlite"),
            "DB_FOREIGN_KEYS": "true", "DB_BUSY_TIMEOUT": "15000", "DB_JOURNAL_MODE": "wal",
            "DB_SYNCHRONOUS": "normal", "DB_TRANSACTION_MODE": "IMMEDIATE",
            "SESSION_DRIVER": "file", "CACHE_STORE": "file", "QUEUE_CONNECTION": "database",
            "FILESYSTEM_DISK": "local", "BROADCAST_CONNECTION": "log", "MAIL_MAILER": "log",
            "LARAVEL_STORAGE_PATH": os.path.join(self.data, "storage"),
            "TRUSTED_PROXIES": "127.0.0.1", "SANCTUM_STATEFUL_DOMAINS": "stateful.tarvo.invalid",
            "TARVO_GYM_PC": "1",
            "TARVO_ACCESS_LOG": self.log_path,
            "TARVO_PACKAGE_ROUTER": os.path.join(
                self.api, "vendor/laravel/framework/src/Illuminate/Foundation/resources/server.php"),
        }
        for key, name in (("PACKAGES", "packages"), ("SERVICES", "services"), ("CONFIG", "config"),
                          ("ROUTES", "routes-v7"), ("EVENTS", "events")):
            self.env["APP_%s_CACHE" % key] = "%s/%s.php" % (cache, name)
        for args in (["migrate", "--force"], ["db:seed", "--class=RolesAndPermissionsSeeder", "--force"],
                     ["db:seed", "--class=ExerciseSeeder", "--force"]):
            run = subprocess.run([self.php, "artisan"] + args + ["--no-interaction"], cwd=self.api,
                                 env=self.env, capture_output=True, text=True)
            if run.returncode != 0:
                raise Failure("artisan %s failed: %s%s" % (" ".join(args), run.stdout, run.stderr))

    def start(self):
        """The server at self.origin."""
        open(self.log_path, "w").close()
        self.output = open(os.path.join(self.root, "php-server.log"), "w")
        self.worker(self.port)

    def worker(self, port, **changes):
        """Another worker of the same package and database on `port`, its
        environment changed by `changes`; answers the origin."""
        origin = "http://127.0.0.1:%d" % port
        process = subprocess.Popen(
            [self.php, "-S", "127.0.0.1:%d" % port, "-t", os.path.join(self.api, "public"),
             os.path.join(HERE, "access-log-router.php")],
            cwd=os.path.join(self.api, "public"), env=dict(self.env, **changes), stdout=self.output,
            stderr=subprocess.STDOUT)
        self.processes.append(process)
        deadline = time.time() + 15
        while time.time() < deadline and process.poll() is None:
            try:
                with urllib.request.urlopen(origin + "/api/health", timeout=2) as answer:
                    if json.load(answer).get("server") == self.KIND:
                        return origin
            except (OSError, ValueError):
                time.sleep(0.1)
        raise Failure("the %s gym server did not come up on %s (port taken?)" % (self.KIND, origin))

    def stop(self):
        for process in self.processes:
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=60)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()

    def post(self, path, body, headers=None):
        request = urllib.request.Request(
            self.origin + "/api/v1" + path, data=json.dumps(body).encode(), method="POST",
            headers=dict({"Accept": "application/json", "Content-Type": "application/json"}, **(headers or {})))
        try:
            with urllib.request.urlopen(request, timeout=90) as answer:
                return answer.status, json.load(answer)
        except urllib.error.HTTPError as refused:
            return refused.code, json.load(refused)

    def requests(self, since=0.0):
        with open(self.log_path) as log:
            lines = [json.loads(line) for line in log if line.strip()]
        return [r for r in lines if r["time"] >= since]

    def wait_until_idle(self, quiet=1.0):
        """Until no request was logged for `quiet` seconds (the last program's
        requests still queued in the single-threaded server are done)."""
        count = -1
        while True:
            time.sleep(quiet)
            now = len(self.requests())
            if now == count:
                return
            count = now

    def wait_for(self, what, match, since, timeout=90):
        deadline = time.time() + timeout
        while time.time() < deadline:
            for request in self.requests(since):
                if match(request):
                    return request
            time.sleep(0.1)
        seen = ["%s %s %s" % (r["method"], r["path"], r.get("status")) for r in self.requests(since)]
        raise Failure("no %s within %d s; the server saw: %s" % (what, timeout, seen))


def api_request(method, path, status=None, bearer=None):
    """A matcher of one request in the access log."""
    def match(request):
        if request["method"] != method or request["path"] != "/api/v1" + path:
            return False
        if status is not None and request.get("status") != status:
            return False
        if bearer is not None and request.get("authorization") != "Bearer " + bearer:
            return False
        return True
    return match


class Screen:
    """Screenshots of the X display through ImageMagick's import."""

    @staticmethod
    def grab():
        ppm = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], capture_output=True,
                             check=True).stdout
        # "P6", width, height and maxval, each followed by one whitespace byte, then the pixels.
        fields, at = [], 0
        while len(fields) < 4:
            end = at
            while ppm[end:end + 1] not in (b" ", b"\n", b"\t", b"\r"):
                end += 1
            fields.append(ppm[at:end])
            at = end + 1
        magic, width, height, maxval = fields
        width, height = int(width), int(height)
        pixels = ppm[at:at + width * height * 3]
        if magic != b"P6" or maxval != b"255" or len(pixels) != width * height * 3:
            raise Failure("unexpected screenshot format %r" % ppm[:20])
        return width, height, pixels

    @staticmethod
    def settled(timeout=20):
        """The screen once two captures half a second apart are the same."""
        deadline = time.time() + timeout
        last = Screen.grab()
        while time.time() < deadline:
            time.sleep(0.5)
            shot = Screen.grab()
            if shot == last:
                return shot
            last = shot
        return last

    @staticmethod
    def wait_until(what, condition, timeout=90):
        """The first settled screen that meets the condition."""
        deadline = time.time() + timeout
        while True:
            shot = Screen.settled()
            if condition(shot):
                return shot
            if time.time() > deadline:
                raise Failure("the screen never showed %s" % what)

    @staticmethod
    def at(shot, x, y):
        width, _, pixels = shot
        i = (y * width + x) * 3
        return tuple(pixels[i:i + 3])

    @staticmethod
    def save_png(shot, path):
        width, height, pixels = shot
        stride = width * 3
        rows = b"".join(b"\0" + pixels[y * stride:(y + 1) * stride] for y in range(height))

        def chunk(kind, body):
            return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

        with open(path, "wb") as out:
            out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                      + chunk(b"IDAT", zlib.compress(rows, 6)) + chunk(b"IEND", b""))

    @staticmethod
    def full_height_lines(shot):
        """x of every one-pixel vertical line that runs the screen's whole height
        in one colour unlike its neighbours (the sidebar's border)."""
        width, height, _ = shot

        def at(x, y):
            return Screen.at(shot, x, y)

        lines = []
        for x in range(1, width - 1):
            colour = at(x, 0)
            if all(at(x, y) == colour for y in range(0, height, 4)):
                middle = height // 2
                if at(x - 1, middle) != colour and at(x + 1, middle) != colour:
                    lines.append(x)
        return lines


class Program:
    """The program under test in this run's private HOME, XDG folders and Secret Service."""

    def __init__(self, path, identifier):
        self.path = path
        self.identifier = identifier
        self.process = None
        self.output = None

    def local_storage(self):
        folder = os.path.join(os.environ["XDG_DATA_HOME"], self.identifier, "webview", "data", "localstorage")
        os.makedirs(folder, exist_ok=True)
        return os.path.join(folder, "tarvo_localhost_0.localstorage")

    def store_local(self, items):
        """Writes keys of the page's local storage while the program is not running
        (the web view's own database: UTF-16 values)."""
        db = sqlite3.connect(self.local_storage())
        try:
            db.execute("CREATE TABLE IF NOT EXISTS ItemTable "
                       "(key TEXT UNIQUE ON CONFLICT REPLACE, value BLOB NOT NULL ON CONFLICT FAIL)")
            for key, value in items.items():
                db.execute("INSERT INTO ItemTable (key, value) VALUES (?, ?)", (key, value.encode("utf-16-le")))
            db.commit()
        finally:
            db.close()

    # The logs of this run's programs, for a failure's report.
    logs = []

    def start(self, log_path):
        self.output = open(log_path, "a")
        if log_path not in Program.logs:
            Program.logs.append(log_path)
        env = dict(os.environ, TARVO_CONSOLE="1")
        self.process = subprocess.Popen([self.path], env=env, stdout=self.output, stderr=subprocess.STDOUT)
        return time.time()

    def stop(self):
        if self.process is None:
            return None
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=60)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        code, self.process = self.process.returncode, None
        self.output.close()
        return code

    def keeps(self, record):
        """Whether the page's offline store on this PC holds `record` (a key
        of its key-value store, such as "roster:<gym>" for the check-in list
        or "mirror:<gym>" for the desk copy), read beside the running page
        from the web view's IndexedDB files, where keys hold their text in
        UTF-16."""
        key = record.encode("utf-16-le")
        pattern = os.path.join(os.environ["XDG_DATA_HOME"], self.identifier, "webview", "data", "databases",
                               "indexeddb", "**", "IndexedDB.sqlite3")
        for path in glob.glob(pattern, recursive=True):
            try:
                db = sqlite3.connect("file:%s?mode=ro" % path, uri=True, timeout=5)
                try:
                    keys = db.execute("SELECT CAST(r.key AS BLOB) FROM Records r JOIN ObjectStoreInfo o "
                                      "ON o.id = r.objectStoreID WHERE o.name = 'kv'").fetchall()
                finally:
                    db.close()
            except sqlite3.Error:
                continue  # not made yet, or being written: the next poll reads it
            if any(bytes(k).endswith(key) for (k,) in keys):
                return True
        return False

    def window(self):
        deadline = time.time() + 20
        while time.time() < deadline:
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Tarvo$"],
                                   capture_output=True, text=True).stdout.split()
            if found:
                return found[-1]
            time.sleep(0.2)
        raise Failure("the window \"Tarvo\" did not appear")


def stored_token(identifier):
    found = subprocess.run(["secret-tool", "lookup", "service", identifier, "account", "api-token"],
                           capture_output=True, text=True)
    return found.stdout.strip() if found.returncode == 0 else None


def type_in_steps(field, text, timeout=60, shaped=False):
    """Types `text` into the focused `field` (an a11y Control) as a11y's
    Ui.type_text does: a few letters at a time, each group once the one
    before is in the field."""
    from a11y import Ui  # a11y builds on this module: imported once both exist
    Ui.type_text(field, text, timeout, shaped)


def reader_types(text):
    """What a keyboard card reader or barcode scanner sends: `text` a key
    every millisecond or so, then Enter, in one xdotool call run ahead of the
    machine's other work. A reader is hardware: on a busy computer its keys
    do not wait for the CPU between them, as a script's would, and the
    page's reader takes a burst for a code by the gaps between keys."""
    # "type" takes every later word as text: the Enter goes in as its "\n".
    subprocess.run(["nice", "-n", "-15", "xdotool", "type", "--delay", "1", text + "\n"], check=True)


def eventually(what, probe, expected, timeout=90):
    """Polls `probe` until it gives `expected`, then records the check."""
    deadline = time.time() + timeout
    got = probe()
    while got != expected and time.time() < deadline:
        time.sleep(0.2)
        got = probe()
    check(what, got, expected)


def in_any_language(key):
    """A pattern for the page's text `key` in any of its languages (French,
    Arabic, English), the whole name."""
    from a11y import words  # a11y builds on this module: imported once both exist
    return re.compile("^(%s)$" % "|".join(re.escape(words(lang, key)) for lang in ("fr", "ar", "en")))


def sign_in_by_typing(program, login, password):
    """Types the phone and the password into the sign-in form, found by
    their labels in whichever language the page shows, each field holding
    what was typed before the next, then sends the form with Return from the
    password field."""
    from a11y import Ui  # a11y builds on this module: imported once both exist
    subprocess.run(["xdotool", "windowfocus", "--sync", program.window()], check=True)
    ui = Ui(program)
    for key, text in (("auth.phoneOrEmail", login), ("auth.password", password)):
        field = ui.focus("textbox", in_any_language(key), timeout=60)
        type_in_steps(field, text)
    ui.press("Return")


def sidebar_side(shot):
    """Where the gym layout's sidebar is: its border is the one line that runs
    the screen's whole height; None while no such line is drawn."""
    lines = Screen.full_height_lines(shot)
    if len(lines) != 1:
        return None
    return "left" if lines[0] < shot[0] // 2 else "right"


def sign_in_page_drawn(shot):
    """The sign-in page's dark product panel fills the top left corner."""
    return all(channel < 40 for channel in Screen.at(shot, 10, 10))


def save_layout(artifacts, name, program=None, lang=None):
    """Keeps the gym layout's screenshot once its sidebar is drawn; the side
    the sidebar is on. Given the program and the page's language, the
    sidebar's first link is waited for in the page's accessible tree first."""
    if program is not None:
        from a11y import Ui, words  # a11y builds on this module: imported once both exist
        Ui(program).wait_for("link", words(lang, "nav.overview"), timeout=60)
    shot = Screen.wait_until("the gym layout's sidebar", lambda s: sidebar_side(s) is not None)
    Screen.save_png(shot, os.path.join(artifacts, name))
    return sidebar_side(shot)


def run_french(program, server, artifacts, gym_id):
    since = time.time()
    program.store_local({"tarvo.server": server.origin, "corvel.lang": "fr"})
    program.start(os.path.join(artifacts, "desktop-program.log"))
    server.wait_for("GET /auth/me answered 401 (the page boots signed out)",
                    api_request("GET", "/auth/me", status=401), since)
    sign_in_by_typing(program, "0555 12 34 56", OWNER["password"])
    login = server.wait_for("POST /auth/login", api_request("POST", "/auth/login"), since, timeout=90)
    check("the sign-in form posts to the gym server from the embedded origin",
          (login["status"], login["origin"], login["desktop"]), (200, "tarvo://localhost", "1.11.2"))
    me = server.wait_for("GET /auth/me with a bearer token",
                         lambda r: api_request("GET", "/auth/me", 200)(r) and bool(r["authorization"]), since)
    token = stored_token(program.identifier)
    check("the bearer token the page sends is the one kept in the Secret Service",
          me["authorization"], "Bearer %s" % token)
    server.wait_for("GET /me/managed-gyms with the stored token",
                    api_request("GET", "/me/managed-gyms", 200, token), since)
    server.wait_for("the layout's pending counts", api_request("GET", "/gyms/%d/subscription-requests" % gym_id,
                                                               bearer=token), since)
    check("the gym layout is shown left to right (sidebar on the left)",
          save_layout(artifacts, "desktop-layout-fr.png", program, "fr"), "left")
    french = [r["language"] for r in server.requests(since) if r["path"].startswith("/api/v1/")
              and r["method"] != "OPTIONS"]
    check("every API request asks for French", set(french), {"fr"})
    check("the program ends cleanly", program.stop(), 0)
    return token


def run_arabic(program, server, artifacts, gym_id, token):
    since = time.time()
    program.store_local({"corvel.lang": "ar"})
    program.start(os.path.join(artifacts, "desktop-program.log"))
    me = server.wait_for("GET /auth/me with the stored token", api_request("GET", "/auth/me", bearer=token), since)
    check("the page boots signed in from the Secret Service, in Arabic", (me["status"], me["language"]), (200, "ar"))
    server.wait_for("the layout's pending counts", api_request("GET", "/gyms/%d/subscription-requests" % gym_id,
                                                               bearer=token), since)
    check("the gym layout is laid out right to left (sidebar on the right)",
          save_layout(artifacts, "desktop-layout-ar.png", program, "ar"), "right")
    check("no sign-in was needed", [r for r in server.requests(since) if r["path"] == "/api/v1/auth/login"], [])
    check("the program ends cleanly", program.stop(), 0)


def only_middle_drawn(shot):
    """Nothing but the background in the outer thirds of the screen, something
    drawn in the middle (the update screen's text and button)."""
    width, height, _ = shot
    background = Screen.at(shot, 0, 0)
    outer = [x for x in range(0, width, 8) if x < width // 3 or x >= width - width // 3]
    if any(Screen.at(shot, x, y) != background for x in outer for y in range(0, height, 8)):
        return False
    return any(Screen.at(shot, x, y) != background for x in range(width // 3, width - width // 3, 4)
               for y in range(0, height, 4))


def run_too_old(program, server, artifacts):
    """The server refuses this program's version: the whole window asks for the update."""
    since = time.time()
    port = free_port()
    origin = server.worker(port, TARVO_MIN_DESKTOP_VERSION="99.0.0")
    program.store_local({"tarvo.server": origin})
    program.start(os.path.join(artifacts, "desktop-program.log"))
    me = server.wait_for("GET /auth/me", lambda r: api_request("GET", "/auth/me")(r) and r["port"] == port, since)
    check("a server that needs a newer program answers 426 to its version", (me["status"], me["desktop"]),
          (426, "1.11.2"))
    from a11y import Ui, words  # a11y builds on this module: imported once both exist
    ui = Ui(program)
    # The page keeps the language of the run before: Arabic.
    update = {("heading", words("ar", "desktop.updateRequiredTitle")),
              ("push button", words("ar", "desktop.installUpdate"))}
    ui.wait_for("button", words("ar", "desktop.installUpdate"), timeout=90)
    shown = {(c.role, " ".join(c.name.split())) for c in ui.controls() if c.name and c.showing
             and c.role not in ("frame", "document web")}
    check("the whole window asks for the update: its title and its button, and no other control", shown, update)
    shot = Screen.wait_until("the update screen drawn in the middle alone", only_middle_drawn)
    Screen.save_png(shot, os.path.join(artifacts, "desktop-update-needed.png"))
    check("the whole window asks for the update (nothing but the middle drawn)", only_middle_drawn(shot), True)
    check("the program ends cleanly", program.stop(), 0)


def bench(program, server, artifacts, gym_id, token, runs):
    first, layout = [], []
    for _ in range(runs):
        start = program.start(os.path.join(artifacts, "desktop-program.log"))
        # The user's query starts when the router's root renders; its preflight comes first.
        request = server.wait_for("the page's first request", lambda r: r["path"] == "/api/v1/auth/me", start)
        shown = server.wait_for("the layout's first request",
                                lambda r: r["path"] == "/api/v1/gyms/%d/subscription-requests" % gym_id, start)
        first.append((request["time"] - start) * 1000)
        layout.append((shown["time"] - start) * 1000)
        program.stop()
        server.wait_until_idle()
    for name, values in (("program start to the page's first request (first rendered route)", first),
                         ("program start to the gym layout's first request", layout)):
        print("bench: %s: median %.0f ms, min %.0f ms, max %.0f ms over %d starts"
              % (name, statistics.median(values), min(values), max(values), len(values)))


def save_access_log(server, path):
    """The access log without the bearer tokens."""
    if not os.path.exists(server.log_path):
        return
    with open(path, "w") as out:
        for request in server.requests():
            if request.get("authorization"):
                request["authorization"] = "Bearer (hidden)"
            out.write(json.dumps(request) + "\n")


def save_failure_screen(path):
    """Keeps what the display shows when a check fails (when there is one)."""
    if os.environ.get("DISPLAY"):
        Screen.save_png(Screen.grab(), path)


def run_script(main):
    """Exits with the code `main` returns, or with 1 and the failed check."""
    try:
        sys.exit(main())
    except Failure as failure:
        print("FAIL %s" % failure, file=sys.stderr)
        print_log_tails()
        sys.exit(1)


def print_log_tails(lines=25):
    """The end of each log of this run's programs: where a failure's cause
    shows when only the test's output is kept."""
    for path in Program.logs:
        try:
            with open(path, errors="replace") as log:
                tail = log.readlines()[-lines:]
        except OSError:
            continue
        print("---- the end of %s" % os.path.basename(path), file=sys.stderr)
        sys.stderr.writelines(tail)


def e2e_arguments(parser):
    """Adds the arguments every end-to-end script takes (program, --identifier,
    --artifacts, --skip) and parses them; --skip prints its reason and exits
    with SKIP."""
    parser.add_argument("program", nargs="?")
    parser.add_argument("--identifier", default="app.tarvo.desk")
    parser.add_argument("--artifacts", default=os.path.join(REPO, "build", "test-artifacts"))
    parser.add_argument("--skip")
    args = parser.parse_args()
    if args.skip:
        print("SKIP: %s" % args.skip)
        sys.exit(SKIP)
    if not args.program:
        parser.error("the program is required")
    return args


def enter_test_session(script):
    """Runs `script` again inside a private Secret Service and, without a
    display, under xvfb-run; then False when a tool the tests drive is missing."""
    if not os.environ.get("TARVO_PRIVATE_KEYRING"):
        argv = [os.path.join(REPO, "tests", "support", "with-keyring.sh"), sys.executable, os.path.abspath(script)]
        os.execv(argv[0], argv + sys.argv[1:])
    if not os.environ.get("DISPLAY"):
        xvfb = shutil.which("xvfb-run")
        if not xvfb:
            print("no display and no xvfb-run", file=sys.stderr)
            return False
        # -noreset: the X server otherwise resets whenever its last client
        # leaves (between two starts of the program), and a program started
        # during the reset finds no display.
        os.execv(xvfb, [xvfb, "-a", "-s", "-screen 0 %dx%dx24 -noreset" % SCREEN, sys.executable] + sys.argv)
    for tool in ("xdotool", "import", "secret-tool"):
        if not shutil.which(tool):
            print("%s is not installed" % tool, file=sys.stderr)
            return False
    return True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bench", type=int, default=0)
    args = e2e_arguments(parser)

    if not enter_test_session(__file__):
        return 1

    program = Program(os.path.abspath(args.program), args.identifier)
    os.makedirs(args.artifacts, exist_ok=True)
    open(os.path.join(args.artifacts, "desktop-program.log"), "w").close()
    root = tempfile.mkdtemp(prefix="tarvo-web-e2e-")
    server = GymServer(root)
    try:
        server.prepare()
        server.start()
        status, registered = server.post("/auth/register-gym", {
            "name": OWNER["name"], "phone": OWNER["phone"], "password": OWNER["password"],
            "password_confirmation": OWNER["password"], "locale": "fr",
            "gym": {"name": OWNER["gym"], "wilaya": OWNER["wilaya"]}})
        if status != 201:
            raise Failure("register-gym answered %d: %r" % (status, registered))
        gym_id = registered["data"]["gym"]["id"]
        if args.bench:
            status, signed_in = server.post("/auth/login", {"login": OWNER["phone"], "password": OWNER["password"],
                                                            "device_name": "Tarvo Desktop"})
            token = signed_in["data"]["token"]
            subprocess.run(["secret-tool", "store", "--label=api-token", "service", args.identifier,
                            "account", "api-token"], input=token, text=True, check=True)
            program.store_local({"tarvo.server": server.origin, "corvel.lang": "fr"})
            bench(program, server, args.artifacts, gym_id, token, args.bench)
            return 0
        token = run_french(program, server, args.artifacts, gym_id)
        run_arabic(program, server, args.artifacts, gym_id, token)
        run_too_old(program, server, args.artifacts)
    except Failure:
        save_failure_screen(os.path.join(args.artifacts, "desktop-failure.png"))
        raise
    finally:
        program.stop()
        server.stop()
        save_access_log(server, os.path.join(args.artifacts, "desktop-access.log"))
        shutil.rmtree(root, ignore_errors=True)
    return 0


if __name__ == "__main__":
    run_script(main)
