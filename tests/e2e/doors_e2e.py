#!/usr/bin/env python3
"""End-to-end test of the doors, through the real program serving the gym
itself (the server package beside the program, behind its gateway on
127.0.0.1:47620), on a fresh profile:

  the owner, a plan, members (one with a fingerprint ID, one with a
  fingerprint ID and no membership, two with a card) and a fingerprint
  terminal are set up through the gateway's API → this PC gets three gates
  in the page's store (a Modbus relay board that opens for check-ins at the
  desk and for every terminal, a C3 panel with its way-in door 1 and way-out
  door 2, a web box), the terminal relay and the box listener → the owner
  signs in by typing → the terminal (tests/e2e/terminal_sim.py) shakes hands
  and posts a scan of the member's ID through the relay → the relay board's
  coil is pulsed and the server records the scan as a visit → the same
  upload sent again opens nothing and counts nothing → a scan of the
  member without membership opens nothing → the panel reports the card of
  a member at its way-in door → the panel opens door 1 and the server has
  the visit; the same card at the way-out door opens door 2 and checks
  nobody in → the box reports the other card on its way in and its way out
  → the box's open and close addresses are called, one visit → the devices
  page and the gates card, in French, then in Arabic after a restart.

Checked from outside: this PC's server database (visits with their method
and door, the refusal kept as a device alert), what each door peer received
(tests/e2e/peers/: the relay board's coil writes, the panel's door commands,
the box's requests), the page's accessible tree (the gates card's last
card of the panel and of the box, with its holder) and the screen. Each
source opens its own gate and no other; what must not happen (a repeated
scan, a refused one, a way out) is watched for a few seconds past the
page's decision. The pages' controls are found by role and accessible name
(a11y.py). A screenshot of every step goes into the artifacts folder
(doors-<n>-<step>.png), and every line the panel peer printed (its door
commands, and each record it handed out in a reply and forgot) into
doors-c3-peer.log.

usage: doors_e2e.py <program> --modbus-peer P --c3-peer P [--identifier ID] [--artifacts DIR] [--bench N]
       doors_e2e.py --skip REASON      (prints the reason, exits 77)

With --bench N there are no screenshots: N members with fingerprint IDs are
each scanned once, one after another, and the times from the terminal's
upload to the relay board's first coil write are printed (p50, p99).

Runs in a private network namespace of its own (the relay and the box
listener listen on every address). The gateway's port is fixed, so this
test holds the same CTest lock as the other tests that listen on it.
"""
import argparse
import datetime
import http.server
import json
import math
import os
import re
import secrets
import subprocess
import sys
import threading
import time
import urllib.error
import urllib.request
import uuid
import zoneinfo

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from a11y import words  # noqa: E402
from gym_pc_e2e import (API_TIMEOUT, SERVER_START_S, THIS_PC_SERVES, DeskUi, Painted, Steps,  # noqa: E402
                        first_start, gym_pc_run, stays, wait_for_health, wait_port_free)
from members_e2e import OWNER, Database, eventually  # noqa: E402
from offline_e2e import Api, enter_private_network  # noqa: E402
from terminal_sim import Terminal, attendance_line  # noqa: E402
from web_e2e import (Failure, Screen, check, e2e_arguments, enter_test_session, free_port,  # noqa: E402
                     run_script, sidebar_side, sign_in_by_typing)

SERIAL = "CQZ7231000123"
# Who comes to the doors: a fingerprint ID, a card at the panel, a card at
# the box, and a fingerprint ID without any membership.
SCANNED = {"full_name": "Samir Benali", "device_pin": "101"}
PANEL_CARD = {"full_name": "Yasmine Rahmani", "badge_number": "4001234567"}
BOX_CARD = {"full_name": "Nadia Cherif", "badge_number": "4007654321"}
REFUSED = {"full_name": "Karim Saidi", "device_pin": "102"}
# The panel's event for a card it does not hold itself (the page decides).
CARD_TO_DECIDE = 27
COIL_ON, COIL_OFF = 0xFF00, 0x0000
WRITE_COIL = 5
PANEL_DOOR_COMMAND = 5


class Peer:
    """A door peer program (tests/e2e/peers/): its port, and every line it printed."""

    def __init__(self, path, name):
        self.name = name
        self.process = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
        self.lines = []
        self.changed = threading.Condition()
        threading.Thread(target=self._read, daemon=True).start()
        self.port = int(self.wait_for("its port", lambda line: line.startswith("port "))[0].split()[1])

    def _read(self):
        for line in self.process.stdout:
            with self.changed:
                self.lines.append(line.rstrip("\n"))
                self.changed.notify_all()

    def wait_for(self, what, match, timeout=90):
        deadline = time.time() + timeout
        with self.changed:
            while True:
                found = [line for line in self.lines if match(line)]
                if found:
                    return found
                if time.time() > deadline:
                    raise Failure("the %s peer never printed %s" % (self.name, what))
                self.changed.wait(0.1)

    def said(self, verb):
        with self.changed:
            return [line.split()[1:] for line in self.lines if line.split()[:1] == [verb]]

    def say(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()

    def close(self, log_path=None):
        """Ends the peer; with `log_path`, keeps every line it printed there."""
        if self.process.poll() is None:
            self.process.stdin.close()
            try:
                self.process.wait(timeout=60)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        if log_path:
            with self.changed, open(log_path, "w") as out:
                out.writelines(line + "\n" for line in self.lines)


class RelayBoard(Peer):
    def writes(self):
        """(unit, function, coil, value) of every request, in order."""
        return [tuple(int(v) for v in w[1:]) for w in self.said("write")]

    def timed_writes(self):
        return [(int(w[0]),) + tuple(int(v) for v in w[1:]) for w in self.said("write")]


class Panel(Peer):
    def door_commands(self):
        """The data of every door command (01 <door> 01 <seconds> 00), in hex."""
        return [r[2] for r in self.said("request") if int(r[1]) == PANEL_DOOR_COMMAND]

    def commands(self):
        return [int(r[1]) for r in self.said("request")]

    def swipe(self, card, door, inout):
        self.say("swipe %s %d %d %d" % (card, door, CARD_TO_DECIDE, inout))
        self.wait_for("that it queued the swipe", lambda line: line == "queued")
        with self.changed:
            self.lines.remove("queued")


class WebBox:
    """The web box's relay side: the addresses the program calls to open, answered 200."""

    def __init__(self):
        calls = self.calls = []

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                calls.append(self.path)
                body = b"OK"
                self.send_response(200)
                self.send_header("Content-Type", "text/plain")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *_):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


def gates_for(gym_id, relay_board, panel, box, pulse_ms=1000, only_relay=False):
    """The page's gate store for the gym: the relay board for the desk and
    every terminal; the panel and the box for the cards swiped at them."""
    relay_gate = {"id": str(uuid.uuid4()), "name": "Tourniquet", "pulseMs": pulse_ms, "exitDoor": None,
                  "desk": True, "fingerprint": "all", "sectionId": None,
                  "driver": {"kind": "modbus", "host": "127.0.0.1", "port": relay_board.port, "unit": 1, "coil": 0}}
    if only_relay:
        return {str(gym_id): [relay_gate]}, relay_gate, None, None
    panel_gate = {"id": str(uuid.uuid4()), "name": "Porte C3", "pulseMs": 1000, "exitDoor": 2, "desk": False,
                  "fingerprint": "none", "sectionId": None,
                  "driver": {"kind": "c3", "host": "127.0.0.1", "port": panel.port, "password": "", "door": 1}}
    box_gate = {"id": str(uuid.uuid4()), "name": "Boîtier parking", "pulseMs": 1000, "exitDoor": None, "desk": False,
                "fingerprint": "none", "sectionId": None,
                "driver": {"kind": "web_box", "host": "127.0.0.1", "port": box.port, "openPath": "/open", "script": 1,
                           "exitPath": "/close", "forwardIn": "", "forwardOut": ""}}
    return {str(gym_id): [relay_gate, panel_gate, box_gate]}, relay_gate, panel_gate, box_gate


def set_up_gym(api, extra_pins=0):
    """The owner and their gym, a plan, the members (and `extra_pins` more,
    each with a fingerprint ID and a paid month), and the terminal."""
    gym = api.must("POST", "/auth/register-gym", {
        "name": OWNER["name"], "phone": OWNER["phone"], "password": OWNER["password"],
        "password_confirmation": OWNER["password"], "locale": "fr",
        "gym": {"name": OWNER["gym"], "wilaya": OWNER["wilaya"]}})["gym"]
    api.token = api.must("POST", "/auth/login", {"login": OWNER["phone"], "password": OWNER["password"],
                                                 "device_name": "doors e2e"})["token"]
    gym_id = gym["id"]
    plan = api.must("POST", "/gyms/%d/plans" % gym_id, {"name": "Mensuel", "price": 3000, "duration_days": 30})
    month = {"plan_id": plan["id"], "amount_paid": 3000, "payment_method": "cash"}
    ids = {}
    for member in (SCANNED, PANEL_CARD, BOX_CARD):
        ids[member["full_name"]] = api.must("POST", "/gyms/%d/members" % gym_id, dict(member, membership=month))["id"]
    ids[REFUSED["full_name"]] = api.must("POST", "/gyms/%d/members" % gym_id, dict(REFUSED, membership=None))["id"]
    pins = [str(2001 + n) for n in range(extra_pins)]
    for n, pin in enumerate(pins):
        api.must("POST", "/gyms/%d/members" % gym_id,
                 {"full_name": "Adhérent %03d" % (n + 1), "device_pin": pin, "membership": month})
    device = api.must("POST", "/gyms/%d/devices" % gym_id, {"name": "Entrée principale", "serial_number": SERIAL.lower()})
    check("the server keeps the terminal's serial number in capitals", device["serial_number"], SERIAL)
    return gym_id, ids, pins


def visits(db, member_id):
    """(count, method, door) of the member's visits."""
    return db.rows("SELECT COUNT(*), MIN(method), MIN(door) FROM checkins WHERE gym_member_id = ? AND voided_at IS NULL",
                   member_id)[0]


def box_swipe(port, path):
    """A box's call for a card: GET on the PC's listener, answered at once."""
    with urllib.request.urlopen("http://127.0.0.1:%d%s" % (port, path), timeout=5) as answer:
        return answer.status, answer.read()


def answers(probe):
    try:
        probe()
        return True
    except urllib.error.HTTPError:
        return True
    except OSError:
        return False


def wait_for_doors(terminal, box_port, panel, timeout=60):
    """The page's boot steps ran: the relay and the box listener answer, the panel is polled."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        if (answers(terminal.poll) and (box_port is None or answers(lambda: box_swipe(box_port, "/")))
                and (panel is None or 118 in panel.commands())):
            return
        time.sleep(0.3)
    raise Failure("the relay, the box listener or the panel watch did not start within %d s" % timeout)


def start_signed_out(program, artifacts, local, lang="fr"):
    program.store_local(dict(local, **{"corvel.lang": lang}))
    program.start(os.path.join(artifacts, "doors-program.log"))
    wait_for_health(SERVER_START_S)
    sign_in_by_typing(program, OWNER["phone"], OWNER["password"])


def scan_now(terminal, zone, pin):
    """The terminal uploads one scan of `pin` at its clock's time now (the gym's zone)."""
    return terminal.upload_scans([attendance_line(pin, datetime.datetime.now(zoneinfo.ZoneInfo(zone)))])


def fingerprint(db, terminal, zone, relay_board, panel, box, ids, steps):
    status, text = terminal.handshake()
    check("the terminal's handshake is answered", (status, text.splitlines()[:1]), (200, ["GET OPTION FROM: " + SERIAL]))
    check("the handshake comes from the gym server (its time zone line)", any(
        line.startswith("TimeZone=") for line in text.splitlines()), True)

    member = ids[SCANNED["full_name"]]
    scan = attendance_line(SCANNED["device_pin"], datetime.datetime.now(zoneinfo.ZoneInfo(zone)))
    check("the relay takes the scan", terminal.upload_scans([scan]), (200, "OK: 1"))
    eventually("the relay board's coil is pulsed once", relay_board.writes,
               [(1, WRITE_COIL, 0, COIL_ON), (1, WRITE_COIL, 0, COIL_OFF)], timeout=90)
    on, off = (write[0] for write in relay_board.timed_writes())
    check("the coil stays on for the gate's pulse of 1 s", 950 <= (off - on) / 1e6 <= 1700, True)
    eventually("the server records the scan as a visit at the terminal", lambda: visits(db, member),
               (1, "biometric", "terminal:" + SERIAL), timeout=90)
    steps.save("scanned", Screen.grab())

    # A terminal that got no answer sends the same upload again. The page
    # decides the doors at once, one scan after the other: what it does not
    # open within a few seconds it does not open.
    check("the relay takes the same upload again", terminal.upload_scans([scan]), (200, "OK: 1"))
    stays("the repeated scan opens nothing", lambda: len(relay_board.writes()), 2, seconds=3)

    refused = ids[REFUSED["full_name"]]
    check("the relay takes the refused member's scan", scan_now(terminal, zone, REFUSED["device_pin"]), (200, "OK: 1"))
    eventually("the server keeps the refusal as the terminal's alert", lambda: db.rows(
        "SELECT result FROM device_alerts WHERE gym_member_id = ? AND pin = ?", refused, REFUSED["device_pin"]),
        [("denied",)], timeout=90)
    # The relay hands its uploads to the server one after the other, oldest
    # first, and the server decides each in one request: once the refusal
    # is kept, the repeated upload before it and the refused scan itself are
    # decided.
    check("the repeated scan is no second visit", visits(db, member)[0], 1)
    check("no visit for the member without membership", visits(db, refused)[0], 0)
    stays("the relay board did not open for the refused scan", lambda: len(relay_board.writes()), 2, seconds=3)
    check("the scans opened neither the panel nor the box", (panel.door_commands(), box.calls), ([], []))


def last_card(ui, card, *more):
    """The gates card's line of the last card seen, naming the card's holder
    and what else is given (the door...)."""
    pattern = ".*".join(re.escape(part) for part in (card["badge_number"],) + more + (card["full_name"],))
    return ui.wait_text("the card %s on the gates card" % card["badge_number"], re.compile(pattern))


def panel_card(ui, db, relay_board, panel, box, panel_gate, ids, steps):
    member = ids[PANEL_CARD["full_name"]]
    painted = Painted()
    panel.swipe(PANEL_CARD["badge_number"], door=1, inout=0)
    # 01 <door> 01 <seconds> 00: a 1000 ms pulse opens the door for 1 s.
    eventually("the panel is told to open door 1", panel.door_commands, ["0101010100"], timeout=90)
    eventually("the server records the card as a visit at the panel's gate", lambda: visits(db, member),
               (1, "nfc", "gate:" + panel_gate["id"]), timeout=90)
    steps.save("panel-in", painted.shot(last_card(ui, PANEL_CARD, words("fr", "devices.c3.wayIn"))))

    panel.swipe(PANEL_CARD["badge_number"], door=2, inout=1)
    eventually("the same card at the way-out door opens door 2", panel.door_commands,
               ["0101010100", "0102010100"], timeout=90)
    # A visit would be the server's before the door opened (the door opens on
    # its answer): looked at a while longer all the same.
    stays("leaving checks nobody in", lambda: visits(db, member)[0], 1, seconds=2)
    check("the panel's cards opened neither the relay board nor the box", (len(relay_board.writes()), box.calls),
          (2, []))


def box_card(ui, db, relay_board, panel, box, box_port, box_gate, ids, steps):
    member = ids[BOX_CARD["full_name"]]
    painted = Painted()
    check("the box's way-in call is answered at once",
          box_swipe(box_port, "/api/script1/" + BOX_CARD["badge_number"]), (200, b""))
    eventually("the box's open address is called", lambda: box.calls, ["/open"], timeout=90)
    eventually("the server records the card as a visit at the box's gate", lambda: visits(db, member),
               (1, "nfc", "gate:" + box_gate["id"]), timeout=90)
    steps.save("box-in", painted.shot(last_card(ui, BOX_CARD, words("fr", "devices.c3.wayIn"))))

    check("the box's way-out call is answered at once",
          box_swipe(box_port, "/api/close/script1/" + BOX_CARD["badge_number"]), (200, b""))
    eventually("the box's close address is called", lambda: box.calls, ["/open", "/close"], timeout=90)
    stays("leaving by the box checks nobody in", lambda: visits(db, member)[0], 1, seconds=2)
    check("the box's cards opened neither the relay board nor the panel",
          (len(relay_board.writes()), len(panel.door_commands())), (2, 2))


def run(program, artifacts, device, peers):
    relay_board, panel, box = peers
    steps = Steps(artifacts, "doors")
    api = Api(device, timeout=API_TIMEOUT)
    base = dict(THIS_PC_SERVES, **{"tarvo.deviceId": device})
    program.store_local(dict(base, **{"corvel.lang": "fr"}))
    program.start(os.path.join(artifacts, "doors-program.log"))
    wait_for_health(SERVER_START_S)
    gym_id, ids, _ = set_up_gym(api)
    db = Database(program.identifier)
    zone = db.rows("SELECT timezone FROM gyms WHERE id = ?", gym_id)[0][0]
    # The gates, the relay and the box port are this PC's, kept by the page:
    # written while the program is stopped, for the gym it now serves.
    check("the program stops to take this PC's doors", program.stop(), 0)
    wait_port_free()
    relay_port, box_port = free_port(), free_port()
    gates, _, panel_gate, box_gate = gates_for(gym_id, relay_board, panel, box)
    local = dict(base, **{"tarvo.gates": json.dumps(gates),
                          "tarvo.fingerprintRelay": json.dumps({"port": relay_port, "gymId": str(gym_id)}),
                          "tarvo.boxPort": str(box_port),
                          # The sidebar with its management section open (and
                          # the front desk's, the current one, as always).
                          "corvel.sidebar.closed": json.dumps(["shop"])})
    start_signed_out(program, artifacts, local, "fr")
    ui = DeskUi(program)
    steps.save("layout", layout_drawn(ui, "fr"))
    terminal = Terminal(SERIAL, "http://127.0.0.1:%d" % relay_port)
    wait_for_doors(terminal, box_port, panel)
    # The gym opened, so the page fetches its check-in list at once.
    eventually("the page holds the gym's check-in list", lambda: program.keeps("roster:%d" % gym_id), True, timeout=60)

    fingerprint(db, terminal, zone, relay_board, panel, box, ids, steps)
    devices = api.must("GET", "/gyms/%d/devices" % gym_id, status=(200,))["devices"]
    check("the terminal is online on the devices list", [(d["serial_number"], d["is_online"]) for d in devices],
          [(SERIAL, True)])
    # The cards are swiped with the gates card in view: it shows the last
    # card of the panel and of the box.
    open_devices_page(ui, "fr", steps)
    steps.save("gates-card-fr", scroll_to_gates(ui, "fr"))
    panel_card(ui, db, relay_board, panel, box, panel_gate, ids, steps)
    box_card(ui, db, relay_board, panel, box, box_port, box_gate, ids, steps)
    # Each gate's line names its last card, the way out, and its holder.
    for card in (PANEL_CARD, BOX_CARD):
        last_card(ui, card, words("fr", "devices.c3.wayOut"))
    steps.save("gates-card-fr-end", scroll_to_gates_end(ui, "fr"))
    check("in the end, one visit each for the scanned member and the two cards",
          [visits(db, ids[m["full_name"]])[0] for m in (SCANNED, PANEL_CARD, BOX_CARD, REFUSED)], [1, 1, 1, 0])

    check("the program stops for Arabic", program.stop(), 0)
    wait_port_free()
    program.store_local(dict(local, **{"corvel.lang": "ar"}))
    program.start(os.path.join(artifacts, "doors-program.log"))
    wait_for_health(SERVER_START_S)
    layout_drawn(ui, "ar", timeout=60)
    open_devices_page(ui, "ar", steps)
    steps.save("gates-card-ar", scroll_to_gates(ui, "ar"))
    steps.save("gates-card-ar-end", scroll_to_gates_end(ui, "ar"))
    check("the program ends cleanly", program.stop(), 0)
    wait_port_free()


def layout_drawn(ui, lang, timeout=90):
    """The screen once the gym layout is there (its sidebar's first item)
    and drawn on its language's side."""
    ui.wait_for("link", words(lang, "nav.overview"), timeout=timeout)
    side = "left" if lang == "fr" else "right"
    return Screen.wait_until("the gym layout with its sidebar on the %s" % side, lambda s: sidebar_side(s) == side,
                             timeout=timeout)


def open_devices_page(ui, lang, steps):
    """The devices page from the sidebar's item, its heading and its add button drawn."""
    painted = Painted()
    ui.click("link", words(lang, "nav.devices"))
    heading = ui.wait_for("heading", words(lang, "devices.title"), enabled=False)
    add = ui.wait_for("button", words(lang, "devices.add"))
    ui.rest_pointer()
    steps.save("devices-%s" % lang, painted.shot(heading, add))


def scroll_to_gates(ui, lang):
    """Scrolls the page until the gates card's head is at the top of the
    view (under the header); the screen then."""
    heading = ui.wait_for("heading", words(lang, "devices.gates.title"), enabled=False)
    painted = Painted()
    ui.scroll_to(heading, "top")
    _, y, _, _ = heading.rect()
    if not 64 <= y < 220:
        raise Failure("the gates card's head is at y %d after the scroll, not at the top (%s)" % (y, lang))
    return painted.shot(heading)


def scroll_to_gates_end(ui, lang):
    """Scrolls the page until the gates card's last line (the wiring advice)
    is at the bottom of the view; the screen then."""
    wiring = ui.wait_text("the gates card's wiring advice", words(lang, "devices.gates.wiring"))
    painted = Painted()
    ui.scroll_to(wiring, "bottom")
    _, y, _, h = wiring.rect()
    if not 0 < y + h <= Screen.grab()[1]:
        raise Failure("the gates card's last line is not in view after the scroll (%s)" % lang)
    return painted.shot(wiring)


def nearest_rank(sorted_values, share):
    return sorted_values[max(0, math.ceil(share * len(sorted_values)) - 1)]


def bench(program, artifacts, device, relay_board, runs):
    api = Api(device, timeout=API_TIMEOUT)
    base = dict(THIS_PC_SERVES, **{"tarvo.deviceId": device})
    program.store_local(dict(base, **{"corvel.lang": "fr"}))
    program.start(os.path.join(artifacts, "doors-program.log"))
    wait_for_health(SERVER_START_S)
    gym_id, _, pins = set_up_gym(api, extra_pins=runs)
    db = Database(program.identifier)
    zone = db.rows("SELECT timezone FROM gyms WHERE id = ?", gym_id)[0][0]
    program.stop()
    wait_port_free()
    relay_port = free_port()
    # The shortest pulse: each scan waits for the previous opening to end.
    gates, _, _, _ = gates_for(gym_id, relay_board, None, None, pulse_ms=100, only_relay=True)
    start_signed_out(program, artifacts, dict(base, **{
        "tarvo.gates": json.dumps(gates),
        "tarvo.fingerprintRelay": json.dumps({"port": relay_port, "gymId": str(gym_id)})}))
    layout_drawn(DeskUi(program), "fr")
    terminal = Terminal(SERIAL, "http://127.0.0.1:%d" % relay_port)
    wait_for_doors(terminal, None, None)
    eventually("the page holds the gym's check-in list", lambda: program.keeps("roster:%d" % gym_id), True, timeout=60)
    terminal.handshake()

    latencies = []
    for pin in pins:
        before = len(relay_board.writes())
        posted = time.monotonic_ns()
        status, _ = scan_now(terminal, zone, pin)
        if status != 200:
            raise Failure("the relay answered %d to a scan" % status)
        deadline = time.time() + 10
        while len(relay_board.writes()) < before + 2:
            if time.time() > deadline:
                raise Failure("no opening for the scan of %s" % pin)
            time.sleep(0.002)
        first = relay_board.timed_writes()[before]
        if first[1:] != (1, WRITE_COIL, 0, COIL_ON):
            raise Failure("the first write after a scan was %r" % (first,))
        latencies.append((first[0] - posted) / 1e6)
        time.sleep(0.05)
    eventually("the server records every scan", lambda: db.rows(
        "SELECT COUNT(*) FROM checkins WHERE method = 'biometric'")[0][0], runs, timeout=60)
    program.stop()
    wait_port_free()
    ordered = sorted(latencies)
    print("bench: fingerprint scan posted to the relay -> the gate's first Modbus coil write, server on this PC: "
          "p50 %.1f ms, p99 %.1f ms, min %.1f ms, max %.1f ms over %d scans"
          % (nearest_rank(ordered, 0.5), nearest_rank(ordered, 0.99), ordered[0], ordered[-1], len(ordered)))


def main():
    # Each check as it passes, also through the pipes of the test session.
    sys.stdout.reconfigure(line_buffering=True)
    parser = argparse.ArgumentParser()
    parser.add_argument("--modbus-peer")
    parser.add_argument("--c3-peer")
    parser.add_argument("--bench", type=int, default=0)
    args = e2e_arguments(parser)
    if not args.modbus_peer or not args.c3_peer:
        parser.error("--modbus-peer and --c3-peer are required")
    enter_private_network(__file__)
    if not enter_test_session(__file__):
        return 1
    with gym_pc_run(args, "doors") as (program, root):
        first_start(args.identifier, root)
        relay_board = RelayBoard(os.path.abspath(args.modbus_peer), "Modbus")
        panel = box = None
        try:
            if args.bench:
                bench(program, args.artifacts, secrets.token_hex(24), relay_board, args.bench)
                return 0
            panel = Panel(os.path.abspath(args.c3_peer), "C3")
            box = WebBox()
            run(program, args.artifacts, secrets.token_hex(24), (relay_board, panel, box))
        finally:
            relay_board.close()
            if panel:
                panel.close(os.path.join(args.artifacts, "doors-c3-peer.log"))
            if box:
                box.close()
    return 0


if __name__ == "__main__":
    run_script(main)
