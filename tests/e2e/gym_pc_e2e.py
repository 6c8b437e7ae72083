#!/usr/bin/env python3
"""End-to-end test of a newcomer making this PC the gym's server, through the
real program with its real web application and the real server package
(the one the build puts beside the program, found there), once in French
and once in Arabic, each on a fresh profile (new HOME and XDG folders, no
stored token):

  the sign-in page → "Change" under the form → "Make this PC the gym's
  server" → the program starts the gym server behind its gateway on
  127.0.0.1:47620 → the page comes back on that server, signed out → the
  registration page, typed with xdotool → the new gym's layout.

Checked from outside: the gateway's health answer, the server's own database
(the owner and the gym), the token in the Secret Service, the page's stored
server choice and the layout's direction on the screen. Screenshots of every
step go into the artifacts folder (gym-pc-<lang>-<n>-<step>.png).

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
import shutil
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from web_e2e import (SCREEN, Failure, Program, Screen, check, e2e_arguments, enter_test_session,  # noqa: E402
                     run_script, save_failure_screen, sidebar_side, sign_in_page_drawn, stored_token)

LOCAL = "http://127.0.0.1:47620"
# The page's local storage of a PC set up as the gym's own server: its
# server choice is this PC, so the page starts the server at once.
THIS_PC_SERVES = {"tarvo.server": LOCAL, "tarvo.gymPcServer": json.dumps({"on": True, "hostname": None})}
OWNERS = {
    "fr": {"name": "Amel Haddad", "phone": "0555123456", "password": "iron-club-2025", "gym": "Iron Club Oran"},
    "ar": {"name": "Karim Benali", "phone": "0661987654", "password": "atlas-gym-2025", "gym": "Atlas Gym"},
}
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


def wait_for_health(timeout=90):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if local_health():
            return time.time()
        time.sleep(0.05)
    raise Failure("the gym server never answered on %s/api/health within %d s" % (LOCAL, timeout))


def wait_port_free(timeout=20):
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


# Where the controls are on the test's screen (SCREEN), as the screenshots
# show them: the sign-in page's "Change" and "Register your gym" links, the
# server dialog's "Make this PC the gym's server" and, left to right (the
# other side for Arabic), the registration page's name field and the user menu.
CHANGE = {"fr": (996, 596), "ar": (288, 586)}
REGISTER = {"fr": (1000, 564), "ar": (306, 554)}
MAKE_THIS_PC = (640, 495)
NAME_FIELD = (920, 246)
USER_MENU = (1180, 32)
SETTINGS_ITEM = (1160, 111)


def dialog_open(lang):
    """A dialog's overlay dims the light half of the page."""
    corner = (SCREEN[0] - 10, SCREEN[1] - 10) if lang != "ar" else (10, SCREEN[1] - 10)
    return lambda shot: max(Screen.at(shot, *corner)) < 200


def registration_drawn(lang):
    """The registration form's name field: a white box across the form where
    the sign-in page has its title's subtitle."""
    return lambda shot: all(Screen.at(shot, *form_point(lang, (x, 246))) == (255, 255, 255)
                            for x in range(720, 1130, 10))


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


def sign_in_drawn(lang):
    """The sign-in page's dark product panel fills the top corner where the
    page starts (the left one left to right)."""
    if lang != "ar":
        return sign_in_page_drawn
    return lambda shot: all(channel < 40 for channel in Screen.at(shot, shot[0] - 10, 10))


def form_point(lang, point):
    x, y = point
    return (SCREEN[0] - x if lang == "ar" else x), y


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


def newcomer(program, artifacts, lang, root, shots=True):
    """One newcomer's path; returns the seconds from pressing the button to
    the gateway's first health answer."""
    owner = OWNERS[lang]
    steps = Steps(artifacts, "gym-pc-%s" % lang, shots)
    fresh_profile(root, "profile-" + lang)
    program.store_local({"corvel.lang": lang})
    program.start(os.path.join(artifacts, "gym-pc-program.log"))
    Screen.wait_until("the sign-in page", sign_in_drawn(lang))
    steps.save("sign-in")
    check("nothing serves the gateway's port before the user asks (%s)" % lang, local_health(), None)

    keys(["windowfocus", "--sync", program.window()])
    press(CHANGE[lang], "the server dialog", dialog_open(lang))
    steps.save("server-dialog")
    keys(click(*MAKE_THIS_PC))
    pressed = time.time()
    if shots:
        time.sleep(1.0)
        steps.save("server-starting", Screen.grab())
    answered = wait_for_health()
    health = local_health()
    check("the gateway answers as this gym's PC (%s)" % lang, (health["app"], health["server"]), ("tarvo", "gym-pc"))

    # Back on the sign-in page, now of this PC's server; "Register your gym"
    # is the seventh control.
    Screen.wait_until("the sign-in page on this PC's server", sign_in_drawn(lang), timeout=60)
    steps.save("sign-in-this-pc")
    keys(["windowfocus", "--sync", program.window()])
    press(REGISTER[lang], "the registration page", registration_drawn(lang))
    steps.save("register-page")
    # From the name field: phone, e-mail, password and its eye, confirmation
    # and its eye, gym name, wilaya, city, address.
    keys(click(*form_point(lang, NAME_FIELD)), type_text(owner["name"]), tab(1), type_text(owner["phone"]), tab(2),
         type_text(owner["password"]), tab(2), type_text(owner["password"]), tab(2), type_text(owner["gym"]),
         tab(1), type_text(WILAYA[0]), tab(1), type_text("Es Senia"))
    # The caret blinks in the focused field: the screen never settles.
    time.sleep(0.3)
    steps.save("register-filled", Screen.grab())
    keys(["key", "Return"])
    shot = Screen.wait_until("the gym layout's sidebar", lambda s: sidebar_side(s) is not None, timeout=45)
    steps.save("layout", shot)
    check("the new gym is laid out %s" % ("left to right" if lang == "fr" else "right to left"),
          sidebar_side(shot), "left" if lang == "fr" else "right")

    # The desktop settings (user menu, its first item) show this PC's server.
    keys(click(*form_point(lang, USER_MENU)))
    time.sleep(0.5)
    press(form_point(lang, SETTINGS_ITEM), "the desktop settings", dialog_open(lang))
    steps.save("desktop-settings")
    keys(["key", "Escape"])

    token = stored_token(program.identifier)
    check("the registration's token is kept in the Secret Service (%s)" % lang, bool(token), True)
    with urllib.request.urlopen(urllib.request.Request(
            LOCAL + "/api/v1/auth/me", headers={"Accept": "application/json", "Authorization": "Bearer " + token}),
            timeout=10) as answer:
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
