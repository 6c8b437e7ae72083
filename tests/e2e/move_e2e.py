#!/usr/bin/env python3
"""End-to-end test of moving a gym from the hosted service onto this PC,
through the real program with the move fixture's web build (the real web
application built with its hosted service at a loopback test server) and the
real server package on both ends, driven with xdotool at the controls the
page names to assistive technologies (a11y.py):

  a hosted-mode gym server (the package with TARVO_GYM_PC unset) on the
  fixture's hosted origin holds a gym: its owner, two more staff members, one
  of them with a stored photo → the program starts signed in there (token in
  the Secret Service, the default server choice) → user menu → settings →
  "This PC is the gym's server" on → the Move card → copy → the owner's
  password → finish → the page is back on this PC's server
  (http://127.0.0.1:47620), signed in, at the gym's layout.

Checked from outside: this PC's own database (the gym, its three staff
members and the photo's path) and storage folder (the photo's bytes), the
move's state file, the hosted server's database (the gym marked moved), the
hosted server's access log (the export, the photo and the finish came from
the program), the token in the Secret Service, which signs the owner in
on this PC's server, and the page's accessible tree (the settings dialog,
the switch on, the Move card's buttons). Screenshots of every step go into
the artifacts folder (move-<n>-<step>.png).

usage: move_e2e.py <program> --hosted ORIGIN [--identifier ID] [--artifacts DIR]
       move_e2e.py --skip REASON      (prints the reason, exits 77)

The gateway's port is fixed, so this test holds the same CTest lock as the
other tests that listen on it.
"""
import argparse
import datetime
import glob
import json
import os
import sqlite3
import struct
import subprocess
import sys
import time
import urllib.parse
import urllib.request
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from a11y import starting, words  # noqa: E402
from web_e2e import (Failure, GymServer, Screen, api_request, check, e2e_arguments,  # noqa: E402
                     enter_test_session, run_script, sidebar_side, stored_token)
from gym_pc_e2e import (LOCAL, Steps, fresh_profile, gym_pc_run, server_database, stored_local,  # noqa: E402
                        wait_for_health, wait_port_free)
from a11y import Ui, drawn, flip  # noqa: E402

OWNER = {"name": "Amel Haddad", "phone": "0555123456", "password": "iron-club-2025",
         "gym": "Iron Club Oran", "wilaya": "Oran"}
# The two staff members added on the hosted service; the first has a photo.
STAFF = [("Yacine Trainer", "0770111222", "trainer"), ("Sara Desk", "0770333444", "receptionist")]
PHOTO_PATH = "avatars/yacine.png"
LANG = "fr"


def tiny_png():
    """A 2x2 PNG, the member's photo."""
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    rows = b"".join(b"\0" + bytes([200, 40, 40]) * 2 for _ in range(2))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 2, 2, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


class HostedServer(GymServer):
    """The server package as the hosted service runs it, on a fixed origin."""

    KIND = "hosted"

    def __init__(self, root, origin):
        super().__init__(root)
        parts = urllib.parse.urlsplit(origin)
        if parts.hostname != "127.0.0.1" or not parts.port:
            raise Failure("the hosted origin must be http://127.0.0.1:<port>, got %r" % origin)
        self.port, self.origin = parts.port, origin

    def prepare(self):
        super().prepare()
        del self.env["TARVO_GYM_PC"]
        self.env["APP_URL"] = self.origin

    def database(self):
        return sqlite3.connect(self.env["DB_DATABASE"])

    def add_staff(self, gym_id):
        """Two staff members and one photo, written as the hosted service keeps
        them (there is no API to add staff), dated a minute ago in UTC (the
        server keeps instants in UTC) so the copy made now is newer than every
        change."""
        stamp = (datetime.datetime.now(datetime.timezone.utc) - datetime.timedelta(minutes=1)).strftime("%Y-%m-%d %H:%M:%S")
        db = self.database()
        try:
            for i, (name, phone, role) in enumerate(STAFF):
                avatar = PHOTO_PATH if i == 0 else None
                user = db.execute("INSERT INTO users (name, phone, password, avatar, locale, created_at, updated_at) "
                                  "VALUES (?, ?, ?, ?, 'fr', ?, ?)",
                                  (name, phone, "$2y$10$" + "x" * 53, avatar, stamp, stamp)).lastrowid
                db.execute("INSERT INTO gym_staff (gym_id, user_id, role, created_at, updated_at) VALUES (?, ?, ?, ?, ?)",
                           (gym_id, user, role, stamp, stamp))
            db.commit()
        finally:
            db.close()
        photo = os.path.join(self.data, "storage", "app", "public", PHOTO_PATH)
        os.makedirs(os.path.dirname(photo), exist_ok=True)
        with open(photo, "wb") as out:
            out.write(tiny_png())


def local_public_file(identifier, path):
    """The file of `path` on the public storage disk of this PC's server, or None."""
    found = glob.glob(os.path.join(os.environ["XDG_DATA_HOME"], identifier, "server", "storage", "app", "public", path))
    return found[0] if found else None


def move_state_file(identifier):
    found = glob.glob(os.path.join(os.environ["XDG_DATA_HOME"], identifier, "server", "move.json"))
    return found[0] if found else None


def wait_for_move_state(identifier, state, timeout=90):
    """This PC's move state once it is `state`."""
    deadline = time.time() + timeout
    seen = None
    while time.time() < deadline:
        path = move_state_file(identifier)
        if path:
            try:
                with open(path) as f:
                    seen = json.load(f)
            except (OSError, ValueError):
                seen = None
            if seen and seen.get("state") == state:
                return seen
        time.sleep(0.2)
    raise Failure("this PC's move state never became %r (last seen %r)" % (state, seen))


def local_me(token):
    with urllib.request.urlopen(urllib.request.Request(
            LOCAL + "/api/v1/auth/me", headers={"Accept": "application/json", "Authorization": "Bearer " + token}),
            timeout=90) as answer:
        me = json.load(answer)["data"]
    return me.get("phone") or me.get("user", {}).get("phone")


def run(program, hosted, artifacts, root, gym_id):
    steps = Steps(artifacts, "move")
    fresh_profile(root, "profile")
    status, signed_in = hosted.post("/auth/login", {"login": OWNER["phone"], "password": OWNER["password"],
                                                    "device_name": "Tarvo Desktop"})
    if status != 200:
        raise Failure("login on the hosted server answered %d: %r" % (status, signed_in))
    hosted_token = signed_in["data"]["token"]
    subprocess.run(["secret-tool", "store", "--label=api-token", "service", program.identifier,
                    "account", "api-token"], input=hosted_token, text=True, check=True)
    program.store_local({"corvel.lang": "fr"})
    since = time.time()
    program.start(os.path.join(artifacts, "move-program.log"))
    hosted.wait_for("GET /me/managed-gyms on the hosted server with the stored token",
                    api_request("GET", "/me/managed-gyms", 200, hosted_token), since)
    shot = Screen.wait_until("the gym layout's sidebar", lambda s: sidebar_side(s) is not None, timeout=90)
    steps.save("hosted-layout", shot)

    ui = Ui(program)
    ui.click("combobox", starting(OWNER["name"]))
    settings = words(LANG, "desktop.settingsTitle")
    ui.click("menuitem", settings)
    ui.rest_pointer()
    shot = drawn(ui.wait_for("dialog", settings, enabled=False), shot)
    steps.save("settings", shot)
    server = words(LANG, "gymServer.title")
    flip(ui, server, True)
    wait_for_health()
    # The dialog grows by the server's status and the Move card.
    copy = ui.wait_for("button", words(LANG, "gymServer.move.copy"))
    ui.point(copy)
    ui.rest_pointer()
    shot = drawn(copy, shot)
    steps.save("server-on", shot)

    since = time.time()
    ui.click("button", words(LANG, "gymServer.move.copy"))
    hosted.wait_for("the export download", api_request("GET", "/gyms/%d/move/export" % gym_id, 200), since)
    steps.save("copying", Screen.grab())
    copied = wait_for_move_state(program.identifier, "copied")
    check("the copy is of the hosted gym", (copied["gymId"], copied["gymName"]), (str(gym_id), OWNER["gym"]))
    # The card asks for the owner's password to finish.
    finish = ui.wait_for("button", words(LANG, "gymServer.move.finish"), enabled=False)
    ui.point(finish)
    ui.rest_pointer()
    shot = drawn(finish, shot)
    steps.save("copied", shot)
    password = ui.type_into("textbox", words(LANG, "gymServer.move.password"), OWNER["password"])
    ui.wait_for("button", words(LANG, "gymServer.move.finish"))
    ui.rest_pointer()
    steps.save("password", drawn(password, shot, settle=False))
    ui.press("Return")
    finish = hosted.wait_for("the finish", api_request("POST", "/gyms/%d/move/finish" % gym_id), since)
    check("the hosted service accepts the finish", finish["status"], 200)
    # The settings dialog stays open until the page reloads on this PC's server.
    ui.wait_gone("dialog", settings, timeout=90)
    ui.wait_for("combobox", starting(OWNER["name"]), timeout=90)
    shot = Screen.wait_until("the gym layout on this PC's server", lambda s: sidebar_side(s) is not None,
                             timeout=90)
    check("the settings are closed on this PC's server", ui.find("dialog", settings), [])
    steps.save("local-layout", shot)
    check("this PC's move state is live", wait_for_move_state(program.identifier, "live")["state"], "live")

    bearer = "Bearer " + hosted_token
    moved = [(r["method"], r["path"].split("?")[0], r["status"], r["authorization"] == bearer)
             for r in hosted.requests(since) if "/move/" in r["path"] and r["method"] != "OPTIONS"]
    check("the program fetched the export and the photo, and the page finished, with the hosted token", moved,
          [("GET", "/api/v1/gyms/%d/move/export" % gym_id, 200, True),
           ("GET", "/api/v1/gyms/%d/move/file" % gym_id, 200, True),
           ("POST", "/api/v1/gyms/%d/move/finish" % gym_id, 200, True)])
    db = hosted.database()
    try:
        moved_at = db.execute("SELECT moved_at FROM gyms WHERE id = ?", (gym_id,)).fetchone()[0]
    finally:
        db.close()
    check("the hosted gym is marked moved", moved_at is not None, True)

    token = stored_token(program.identifier)
    check("the Secret Service holds a token of this PC's server, not the hosted one",
          bool(token) and token != hosted_token, True)
    check("that token signs the owner in on this PC's server", local_me(token), OWNER["phone"])
    check("the page has this PC as its server", stored_local(program, "tarvo.server"), LOCAL)
    check("the program ends cleanly", program.stop(), 0)
    wait_port_free()

    db = sqlite3.connect(server_database(program.identifier))
    try:
        gyms = db.execute("SELECT id, name, wilaya, moved_at FROM gyms").fetchall()
        staff = db.execute("SELECT u.name, u.phone, s.role, u.avatar FROM gym_staff s JOIN users u ON u.id = s.user_id "
                           "WHERE s.gym_id = ? ORDER BY u.phone", (gym_id,)).fetchall()
    finally:
        db.close()
    check("this PC's database holds the moved gym, under its id", gyms, [(gym_id, OWNER["gym"], OWNER["wilaya"], None)])
    check("this PC's database holds the gym's owner and its two staff members, the photo's path kept", staff,
          sorted([(OWNER["name"], OWNER["phone"], "owner", None)]
                 + [(name, phone, role, PHOTO_PATH if i == 0 else None) for i, (name, phone, role) in enumerate(STAFF)],
                 key=lambda row: row[1]))
    photo = local_public_file(program.identifier, PHOTO_PATH)
    check("the photo is in this PC's storage", photo is not None, True)
    with open(photo, "rb") as f:
        check("the photo's bytes are the hosted ones", f.read(), tiny_png())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--hosted", default="http://127.0.0.1:47699")
    args = e2e_arguments(parser)

    if not enter_test_session(__file__):
        return 1
    with gym_pc_run(args, "move") as (program, root):
        hosted = HostedServer(os.path.join(root, "hosted"), args.hosted)
        try:
            os.makedirs(hosted.root)
            hosted.prepare()
            hosted.start()
            status, registered = hosted.post("/auth/register-gym", {
                "name": OWNER["name"], "phone": OWNER["phone"], "password": OWNER["password"],
                "password_confirmation": OWNER["password"], "locale": "fr",
                "gym": {"name": OWNER["gym"], "wilaya": OWNER["wilaya"]}})
            if status != 201:
                raise Failure("register-gym on the hosted server answered %d: %r" % (status, registered))
            gym_id = registered["data"]["gym"]["id"]
            hosted.add_staff(gym_id)
            run(program, hosted, args.artifacts, root, gym_id)
        finally:
            hosted.stop()
    return 0


if __name__ == "__main__":
    run_script(main)
