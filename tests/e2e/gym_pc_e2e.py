#!/usr/bin/env python3
"""End-to-end test of a newcomer making this PC the gym's server, through the
real program with its real web application and the real server package
(the one the build puts beside the program, found there), once in French
and once in Arabic, each on a fresh profile (new HOME and XDG folders, no
stored token):

  the sign-in page → "Change" under the form → "Make this PC the gym's
  server" → the program starts the gym server behind its gateway on
  127.0.0.1:47620 → the page comes back on that server, signed out → the
  registration page, typed with xdotool → the new gym's layout → the
  desktop settings, which show this PC as the gym's server.

The controls are found by their role and accessible name in the page's
accessible tree (a11y.py), which also tells the dialogs, the chosen wilaya
and the settings' switch. Checked from outside: the gateway's health
answer, the server's own database (the owner and the gym), the token in
the Secret Service, the page's stored server choice and the layout's
direction on the screen. Screenshots of every step go into the artifacts
folder (gym-pc-<lang>-<n>-<step>.png), each once the screen shows what the
tree does.

usage: gym_pc_e2e.py <program> [--identifier ID] [--artifacts DIR] [--bench N]
       gym_pc_e2e.py --skip REASON      (prints the reason, exits 77)

With --bench N there are no screenshots: the French path runs once, with the
time from pressing "Make this PC the gym's server" to the gateway's first
health answer; then the program is started N times signed in on its own,
already set-up server, with the time from its start to the drawn gym layout.

The gateway's port is fixed, so this test holds the same CTest lock as the
other tests that listen on it.
"""
import argparse
import contextlib
import glob
import json
import os
import re
import shutil
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import a11y  # noqa: E402
from a11y import starting, words  # noqa: E402
from web_e2e import (SCREEN, Failure, Program, Screen, check, e2e_arguments, eventually, enter_test_session,  # noqa: E402
                     run_script, save_failure_screen, sidebar_side, stored_token)

LOCAL = "http://127.0.0.1:47620"
# The page's local storage of a PC set up as the gym's own server: its
# server choice is this PC, so the page starts the server at once.
THIS_PC_SERVES = {"tarvo.server": LOCAL, "tarvo.gymPcServer": json.dumps({"on": True, "hostname": None})}
OWNERS = {
    "fr": {"name": "Amel Haddad", "phone": "0555123456", "password": "iron-club-2025", "gym": "Iron Club Oran"},
    "ar": {"name": "Karim Benali", "phone": "0661987654", "password": "atlas-gym-2025", "gym": "Atlas Gym"},
}
# How long a request to this PC's server may take: its first answers, on a
# loaded machine, right after it started (a registration hashes a password
# and makes the gym's roles), are slow.
API_TIMEOUT = 90
# How long this PC's server may take to answer once the program starts it:
# a fresh one makes and seeds its database first.
SERVER_START_S = 180
# The wilaya list shows "31 · Oran"; typing the number picks it.
WILAYA = ("31", "Oran")


def local_health():
    """The gateway's health answer, or None while nothing gym-like answers."""
    try:
        with urllib.request.urlopen(LOCAL + "/api/health", timeout=2) as answer:
            body = json.load(answer)
            return body if body.get("server") == "gym-pc" else None
    except (OSError, ValueError):
        return None


def wait_for_health(timeout=SERVER_START_S):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if local_health():
            return time.time()
        time.sleep(0.05)
    raise Failure("the gym server never answered on %s/api/health within %d s" % (LOCAL, timeout))


def wait_port_free(timeout=90):
    deadline = time.time() + timeout
    while time.time() < deadline:
        try:
            urllib.request.urlopen(LOCAL + "/api/health", timeout=1).close()
        except OSError:
            return
        time.sleep(0.2)
    raise Failure("something still answers on %s after the program ended" % LOCAL)


def forget_token(identifier):
    """Removes the sign-in token the program keeps in the keyring."""
    subprocess.run(["secret-tool", "clear", "service", identifier, "account", "api-token"])


def first_start(identifier, root):
    """A program that starts as on a new PC: no sign-in token, new HOME and XDG folders."""
    forget_token(identifier)
    return fresh_profile(root, "profile")


def fresh_profile(root, name):
    """New HOME and XDG folders for the program (the private bus and keyring stay)."""
    base = os.path.join(root, name)
    for key, sub in (("HOME", "home"), ("XDG_CONFIG_HOME", "config"), ("XDG_DATA_HOME", "data"),
                     ("XDG_CACHE_HOME", "cache")):
        os.makedirs(os.path.join(base, sub))
        os.environ[key] = os.path.join(base, sub)
    return base


# The user menu and its first item on the test's screen (SCREEN), left to
# right, for the scripts that still click at points of the screen.
USER_MENU = (1180, 32)
SETTINGS_ITEM = (1160, 111)


def dialog_open(lang):
    """A dialog's overlay dims the light half of the page."""
    corner = (SCREEN[0] - 10, SCREEN[1] - 10) if lang != "ar" else (10, SCREEN[1] - 10)
    return lambda shot: max(Screen.at(shot, *corner)) < 200


def press(point, what, shown, attempts=3):
    """Clicks until the screen shows what the click opens (a click that comes
    while the page is still settling can be lost)."""
    for _ in range(attempts):
        keys(click(*point))
        deadline = time.time() + 4
        while time.time() < deadline:
            if shown(Screen.grab()):
                Screen.settled()
                return
            time.sleep(0.2)
    raise Failure("clicking %r never showed %s" % (point, what))


def click(x, y):
    return ["mousemove", "--sync", str(x), str(y), "sleep", "0.2", "click", "1"]


def keys(*steps):
    for step in steps:
        subprocess.run(["xdotool"] + list(step), check=True)


def tab(count):
    return ["key", "--delay", "40"] + ["Tab"] * count


def type_text(text):
    # A letter outside the keymap is typed through a keycode that xdotool
    # remaps first; a longer pause lets the page see the new map in time.
    return ["type", "--delay", "25" if text.isascii() else "90", text]


class DeskUi(a11y.Ui):
    """The program's page through its accessible tree (a11y.Ui), with what
    these scripts need besides: one window of the program alone (the live
    screens and the entrance are windows of their own, stacked where the
    main one is), texts that are not the name of any control, and the
    option a select shows."""

    def __init__(self, program, title=None):
        super().__init__(program)
        self.title = title

    def window(self, title):
        """The same program, only the window titled `title`."""
        return DeskUi(self.program, title)

    def roots(self):
        apps = super().roots()
        if self.title is None:
            return apps
        frames = []
        for app in apps:
            for i in range(a11y._safe(app.get_child_count, 0)):
                frame = a11y._safe(lambda: app.get_child_at_index(i))
                if frame is not None and a11y._safe(frame.get_name) == self.title:
                    frames.append(frame)
        return frames

    def texts(self, within=None):
        """(control, text) of everything in view that holds text: paragraphs,
        labels, badges... (a text's embedded controls dropped)."""
        found = []
        for control in self.controls():
            rect = control.rect()
            if rect is None or rect[2] <= 0 or rect[3] <= 0 or not a11y._inside(rect, within):
                continue
            text = " ".join(control.text().replace("\ufffc", " ").split())
            if text:
                found.append((control, text))
        return found

    def wait_text(self, what, pattern, timeout=90, within=None):
        """The first control whose text matches `pattern` (a compiled
        pattern, or a text the whole text must be)."""
        test = pattern.search if isinstance(pattern, re.Pattern) else (lambda text: text == pattern)
        deadline = time.time() + timeout
        while True:
            for control, text in self.texts(within):
                if test(text):
                    return control
            if time.time() > deadline:
                raise Failure("the page never showed %s (%s); its texts were: %s" % (
                    what, a11y._shown_name(pattern), "; ".join(repr(t) for _, t in self.texts(within))[:3000]))
            time.sleep(0.25)

    @staticmethod
    def chosen(select):
        """The option a select (a combobox) shows: its selected item's name."""
        menu = a11y._safe(lambda: select.node.get_child_at_index(0))
        for i in range(a11y._safe(menu.get_child_count, 0) if menu is not None else 0):
            item = a11y._safe(lambda: menu.get_child_at_index(i))
            states = a11y._safe(item.get_state_set) if item is not None else None
            if states is not None and states.contains(a11y.Atspi.StateType.SELECTED):
                return a11y._safe(item.get_name, "") or ""
        return None

    def scroll_to(self, control, edge, timeout=90):
        """Scrolls the page until the control is at the `edge` ("top" or
        "bottom") of its view, and waits until it stays there; its box."""
        where = {"top": a11y.Atspi.ScrollType.TOP_LEFT, "bottom": a11y.Atspi.ScrollType.BOTTOM_RIGHT}[edge]
        control.node.scroll_to(where)
        deadline = time.time() + timeout
        last = control.rect()
        while True:
            time.sleep(0.25)
            now = control.rect()
            if now == last or time.time() > deadline:
                return now
            last = now


def still_screen(quiet=1.0, timeout=20):
    """The screen once two captures `quiet` seconds apart are the same (a
    dialog's zoom, a smooth scroll, a toast's slide are over)."""
    deadline = time.time() + timeout
    last = Screen.grab()
    while time.time() < deadline:
        time.sleep(quiet)
        shot = Screen.grab()
        if shot == last:
            return shot
        last = shot
    return last


def _box(shot, rect):
    """The pixels of the screen inside `rect` (x, y, width, height), clipped to it."""
    width, height, pixels = shot
    x, y, w, h = rect
    x0, y0, x1, y1 = max(0, x), max(0, y), min(width, x + w), min(height, y + h)
    if x0 >= x1 or y0 >= y1:
        return b""
    return b"".join(pixels[(row * width + x0) * 3:(row * width + x1) * 3] for row in range(y0, y1))


class Painted:
    """The screen before an action, to tell when the page's paint has caught
    up with its accessible tree after it: the tree follows the page at once,
    the paint can come a second later on a loaded machine, and a screenshot
    taken in between would show the page before the action."""

    def __init__(self, before=None):
        self.before = before or Screen.grab()

    def shot(self, *controls, timeout=90, quiet=1.0):
        """The screen once the box of each control (as the tree has it) is
        drawn otherwise than before the action, and the screen is still for
        `quiet` seconds (None: at once)."""
        deadline = time.time() + timeout
        while True:
            shot = Screen.grab()
            boxes = [control.rect() for control in controls]
            if all(box and _box(shot, box) != _box(self.before, box) for box in boxes):
                # A caret blinks in a focused field: that screen is never still.
                return shot if quiet is None else still_screen(quiet)
            if time.time() > deadline:
                raise Failure("the screen never drew %s" % ", ".join(repr(c) for c in controls))
            time.sleep(0.1)


def stays(what, probe, expected, seconds):
    """Polls `probe` for `seconds` and fails as soon as it is not `expected`:
    for what must not happen, seen over a time that covers the page's next
    round (its polls, its decision); then records the check."""
    deadline = time.time() + seconds
    while True:
        got = probe()
        if got != expected:
            raise Failure("%s: expected %r all along, got %r" % (what, expected, got))
        if time.time() > deadline:
            break
        time.sleep(0.1)
    check(what, got, expected)


class Steps:
    """Numbered screenshots of one run."""

    def __init__(self, artifacts, prefix, enabled=True):
        self.artifacts, self.prefix, self.enabled, self.count = artifacts, prefix, enabled, 0

    def save(self, name, shot=None):
        if not self.enabled:
            return
        self.count += 1
        shot = shot or Screen.settled()
        Screen.save_png(shot, os.path.join(self.artifacts, "%s-%d-%s.png" % (self.prefix, self.count, name)))


def server_database(identifier):
    found = glob.glob(os.path.join(os.environ["XDG_DATA_HOME"], identifier, "server", "tarvo.sqlite"))
    if not found:
        raise Failure("no tarvo.sqlite under %s/%s/server" % (os.environ["XDG_DATA_HOME"], identifier))
    return found[0]


def artisan(program, identifier, *args):
    """Runs `php artisan <args>` of the server package beside the program
    against this PC's own server data, with the environment the program
    gives its PHP processes (its database, storage, key and framework
    caches); the command's output. Safe while the server runs: the database
    is SQLite in WAL mode with a busy time-out."""
    package = os.path.join(os.path.dirname(program.path), "server")
    php_dir = os.path.join(package, "php")
    api = os.path.join(package, "api")
    data = os.path.join(os.environ["XDG_DATA_HOME"], identifier, "server")
    with open(os.path.join(data, "app.key")) as key:
        app_key = key.read().strip()
    cache = os.path.relpath(os.path.join(data, "cache"), api)
    env = {
        "PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": os.environ.get("HOME", data), "PHPRC": php_dir,
        "APP_NAME": "Tarvo", "APP_ENV": "production", "APP_DEBUG": "false", "APP_KEY": app_key,
        "APP_URL": LOCAL, "APP_TIMEZONE": "Africa/Algiers", "LOG_CHANNEL": "daily", "LOG_LEVEL": "warning",
        "DB_CONNECTION": "sqlite", "DB_DATABASE": os.path.join(data, "tarvo.sqlite"), "DB_FOREIGN_KEYS": "true",
        "DB_BUSY_TIMEOUT": "15000", "DB_JOURNAL_MODE": "wal", "DB_SYNCHRONOUS": "normal",
        "DB_TRANSACTION_MODE": "IMMEDIATE", "SESSION_DRIVER": "file", "CACHE_STORE": "file",
        "QUEUE_CONNECTION": "database", "FILESYSTEM_DISK": "local", "BROADCAST_CONNECTION": "log",
        "MAIL_MAILER": "log", "LARAVEL_STORAGE_PATH": os.path.join(data, "storage"), "TRUSTED_PROXIES": "127.0.0.1",
        "SANCTUM_STATEFUL_DOMAINS": "stateful.tarvo.invalid", "TARVO_GYM_PC": "1",
    }
    for key, name in (("PACKAGES", "packages"), ("SERVICES", "services"), ("CONFIG", "config"),
                      ("ROUTES", "routes-v7"), ("EVENTS", "events")):
        env["APP_%s_CACHE" % key] = "%s/%s.php" % (cache, name)
    command = [os.path.join(php_dir, "php"), "-dextension_dir=" + os.path.join(php_dir, "ext"),
               "-dcurl.cainfo=" + os.path.join(php_dir, "cacert.pem"),
               "-dopenssl.cafile=" + os.path.join(php_dir, "cacert.pem"), "artisan"] + list(args) + ["--no-interaction"]
    run = subprocess.run(command, cwd=api, env=env, capture_output=True, text=True, timeout=120)
    if run.returncode != 0:
        raise Failure("artisan %s failed (%d): %s%s" % (" ".join(args), run.returncode, run.stdout[-800:],
                                                        run.stderr[-800:]))
    return run.stdout


def stored_local(program, key):
    db = sqlite3.connect(program.local_storage())
    try:
        row = db.execute("SELECT value FROM ItemTable WHERE key = ?", (key,)).fetchone()
    finally:
        db.close()
    return bytes(row[0]).decode("utf-16-le") if row else None


@contextlib.contextmanager
def gym_pc_run(args, prefix):
    """One run of the program as this PC's gym server: nothing else may serve
    the gateway's port; this run's screenshots only (<prefix>-*.png) and an
    empty <prefix>-program.log in the artifacts folder; the server package
    the build put beside the program, used as scripts/start.sh does, with no
    tunnel (no internet here, and the gym is served by this PC). Yields the
    program and a temporary folder; on a failure the screen is kept as
    <prefix>-failure.png; the program is stopped and the folder removed."""
    if local_health() is not None:
        raise Failure("another gym server already answers on %s" % LOCAL)
    program = Program(os.path.abspath(args.program), args.identifier)
    os.makedirs(args.artifacts, exist_ok=True)
    for old in glob.glob(os.path.join(args.artifacts, "%s-*.png" % prefix)):
        os.remove(old)
    open(os.path.join(args.artifacts, "%s-program.log" % prefix), "w").close()
    root = tempfile.mkdtemp(prefix="tarvo-%s-e2e-" % prefix)
    try:
        package = os.path.join(os.path.dirname(program.path), "server")
        if not os.path.exists(os.path.join(package, "php", "php")):
            raise Failure("no server package beside the program (%s)" % package)
        os.environ.pop("TARVO_SERVER_BUNDLE", None)
        os.environ["TARVO_NO_TUNNEL"] = "1"
        yield program, root
    except Failure:
        save_failure_screen(os.path.join(args.artifacts, "%s-failure.png" % prefix))
        raise
    finally:
        program.stop()
        shutil.rmtree(root, ignore_errors=True)


# What the page shows, reloaded on this PC's server, until that server serves.
WAITING_TEXT = "Tarvo…"


def waiting_for_server(ui, steps, painted):
    """Keeps the screen while the page waits for this PC's server to serve;
    when the server is up before the wait is seen, the screen as it is then
    (with a note: nothing is checked on it). The screen kept, when the wait
    was seen."""
    deadline = time.time() + 90
    while time.time() < deadline:
        waiting = [control for control, text in ui.texts() if text == WAITING_TEXT]
        if waiting:
            shot = painted.shot(waiting[0], quiet=None)
            steps.save("server-starting", shot)
            return shot
        if local_health():
            print("note the server answered before the page's wait for it was seen")
            steps.save("server-starting", Screen.grab())
            return None
        time.sleep(0.05)
    raise Failure("the page never waited for this PC's server, nor did the server answer")


def newcomer(program, artifacts, lang, root, shots=True):
    """One newcomer's path; returns the seconds from pressing the button to
    the gateway's first health answer."""
    owner = OWNERS[lang]
    steps = Steps(artifacts, "gym-pc-%s" % lang, shots)
    fresh_profile(root, "profile-" + lang)
    program.store_local({"corvel.lang": lang})
    painted = Painted()
    program.start(os.path.join(artifacts, "gym-pc-program.log"))
    ui = DeskUi(program)
    change = ui.wait_for("button", words(lang, "gymServer.connect.change"), timeout=60)
    steps.save("sign-in", painted.shot(ui.wait_for("textbox", words(lang, "auth.phoneOrEmail")), change))
    check("nothing serves the gateway's port before the user asks (%s)" % lang, local_health(), None)

    keys(["windowfocus", "--sync", program.window()])
    painted = Painted()
    ui.click("button", words(lang, "gymServer.connect.change"))
    title = ui.wait_for("heading", words(lang, "gymServer.connect.title"), enabled=False)
    ui.wait_for("dialog", words(lang, "gymServer.connect.title"), enabled=False)
    steps.save("server-dialog", painted.shot(title, ui.wait_for("button", words(lang, "gymServer.connect.useThisPc"))))
    painted = Painted()
    ui.click("button", words(lang, "gymServer.connect.useThisPc"))
    pressed = time.time()
    if shots:
        # The sign-in page on this PC's server comes after the page's wait
        # (or, when the wait went by unseen, after the dialog).
        painted = Painted(waiting_for_server(ui, steps, painted) or painted.before)
    answered = wait_for_health(SERVER_START_S)
    health = local_health()
    check("the gateway answers as this gym's PC (%s)" % lang, (health["app"], health["server"]), ("tarvo", "gym-pc"))

    # Back on the sign-in page, now of this PC's server, which it names.
    server_line = ui.wait_text("the sign-in page on this PC's server", starting(words(
        lang, "gymServer.connect.current", server=words(lang, "gymServer.connect.thisPc"))), timeout=60)
    login = ui.wait_for("textbox", words(lang, "auth.phoneOrEmail"))
    steps.save("sign-in-this-pc", painted.shot(server_line, login))
    keys(["windowfocus", "--sync", program.window()])
    painted = Painted()
    ui.click("link", words(lang, "auth.registerGym"))
    title = ui.wait_for("heading", words(lang, "auth.registerTitle"), enabled=False)
    name = ui.wait_for("textbox", words(lang, "auth.fullName"))
    ui.rest_pointer()
    steps.save("register-page", painted.shot(title, name))
    for key, text in (("auth.fullName", owner["name"]), ("auth.phone", owner["phone"]),
                      ("auth.password", owner["password"]), ("auth.confirmPassword", owner["password"]),
                      ("gym.name", owner["gym"])):
        ui.type_into("textbox", words(lang, key), text)
    # The wilaya list follows the gym's name; typed on the focused list, the
    # number picks "31 · Oran" (a click would open the list's own menu).
    ui.press("Tab")
    wilaya = ui.wait_for("combobox", words(lang, "gym.wilaya"), check=lambda c: c.focused)
    keys(["type", "--delay", "60", WILAYA[0]])
    chosen = lambda: (ui.chosen(wilaya) or "").split(" ")[0]  # noqa: E731
    eventually("the wilaya list shows the typed number (%s)" % lang, chosen, WILAYA[0])
    painted = Painted()
    city = ui.type_into("textbox", words(lang, "gym.city"), "Es Senia")
    ui.rest_pointer()
    # The caret blinks in the focused field: the screen is never still.
    steps.save("register-filled", painted.shot(city, quiet=None))
    ui.press("Return")
    ui.wait_for("link", words(lang, "nav.overview"), timeout=60)
    shot = Screen.wait_until("the gym layout's sidebar", lambda s: sidebar_side(s) is not None, timeout=90)
    steps.save("layout", shot)
    check("the new gym is laid out %s" % ("left to right" if lang == "fr" else "right to left"),
          sidebar_side(shot), "left" if lang == "fr" else "right")

    # The desktop settings (the user menu's first item) show this PC's server.
    ui.click("combobox", starting(owner["name"]))
    ui.wait_for("menuitem", words(lang, "desktop.settingsTitle"))
    painted = Painted()
    ui.click("menuitem", words(lang, "desktop.settingsTitle"))
    title = ui.wait_for("heading", words(lang, "desktop.settingsTitle"), enabled=False)
    ui.wait_for("dialog", words(lang, "desktop.settingsTitle"), enabled=False)
    server_switch = ui.wait_state("toggle", words(lang, "gymServer.title"), "on", lambda c: c.checked)
    check("the desktop settings show this PC as the gym's server (%s)" % lang, server_switch.checked, True)
    ui.rest_pointer()
    steps.save("desktop-settings", painted.shot(title, ui.wait_text(
        "the gym server's part of the settings", words(lang, "gymServer.title"))))
    ui.press("Escape")
    ui.wait_gone("dialog", words(lang, "desktop.settingsTitle"))

    token = stored_token(program.identifier)
    check("the registration's token is kept in the Secret Service (%s)" % lang, bool(token), True)
    with urllib.request.urlopen(urllib.request.Request(
            LOCAL + "/api/v1/auth/me", headers={"Accept": "application/json", "Authorization": "Bearer " + token}),
            timeout=90) as answer:
        me = json.load(answer)["data"]
    check("the token signs the owner in on this PC's server (%s)" % lang, me.get("phone") or me.get("user", {}).get("phone"),
          owner["phone"])
    check("the program ends cleanly (%s)" % lang, program.stop(), 0)
    wait_port_free()

    db = sqlite3.connect(server_database(program.identifier))
    try:
        gyms = db.execute("SELECT name, wilaya FROM gyms").fetchall()
    finally:
        db.close()
    check("this PC's own database holds the one gym registered (%s)" % lang, gyms, [(owner["gym"], WILAYA[1])])
    check("the page keeps this PC as its server (%s)" % lang, stored_local(program, "tarvo.server"), LOCAL)
    return answered - pressed


def first_frame(what, condition, timeout=60):
    """When a capture of the screen first meets the condition (unsettled)."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        shot = Screen.grab()
        if condition(shot):
            return time.time()
    raise Failure("the screen never showed %s" % what)


def bench(program, artifacts, root, runs):
    to_answer = newcomer(program, artifacts, "fr", root, shots=False)
    layout = []
    for _ in range(runs):
        start = program.start(os.path.join(artifacts, "gym-pc-program.log"))
        layout.append((first_frame("the gym layout", lambda s: sidebar_side(s) is not None) - start) * 1000)
        program.stop()
        wait_port_free()
    print("bench: pressing \"Make this PC the gym's server\" to the local gym server's first answer: %.0f ms"
          % (to_answer * 1000))
    print("bench: program start to the gym layout, signed in on this PC's set-up server: median %.0f ms, "
          "min %.0f ms, max %.0f ms over %d starts (screen polled: up to one capture late)"
          % (statistics.median(layout), min(layout), max(layout), len(layout)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bench", type=int, default=0)
    args = e2e_arguments(parser)

    if not enter_test_session(__file__):
        return 1
    with gym_pc_run(args, "gym-pc") as (program, root):
        if args.bench:
            bench(program, args.artifacts, root, args.bench)
            return 0
        for lang in ("fr", "ar"):
            forget_token(args.identifier)
            newcomer(program, args.artifacts, lang, root)
    return 0


if __name__ == "__main__":
    run_script(main)
