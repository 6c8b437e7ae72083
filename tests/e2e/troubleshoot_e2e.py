#!/usr/bin/env python3
"""End-to-end test of the troubleshoot page and of the folder backups through
the real program serving the gym itself (the server package beside it,
behind its gateway on 127.0.0.1:47620), on a fresh profile:

French, signed out: the owner's gym and its members are made through the
gateway's API and this PC keeps gates whose settings hold secrets (a C3
panel's comm key, a fingerprint terminal's password, a web box forwarding
swipes to an address with a user, a password and a key). The window is
closed as a window manager closes it: the program stays the gym's server
and shows its tray icon, a libayatana-appindicator item that registers with
the StatusNotifierWatcher a panel would run (here a fake one, on the run's
own session bus). The tray menu is read as a panel reads it (the item's
Menu property, the com.canonical.dbusmenu layout) and its "Troubleshoot"
item clicked: the window comes back on the troubleshoot page, which checks
this PC and its own gym server. "Save the report" writes the report into
Documents/Tarvo Backups/Support, read back: UTF-16 little endian with a
byte-order mark, CR LF line ends, this PC's server named, the checks
listed, no secret of the gates. Then back to the sign-in page, the owner
signs in by typing and presses "Back up now" in the desktop settings: the
gym's folder in Documents/Tarvo Backups holds tarvo-data.json (format 1,
the gym, the seeded members, payments, visits and debt), its daily copy,
and six spreadsheet files in UTF-16 with a byte-order mark, tab-separated,
CR LF, their header rows in French.

Arabic, signed in from the kept token: the tray's menu in Arabic opens the
troubleshoot page right to left; "Back up now" again rewrites the
spreadsheets with Arabic headers and keeps the visits of the first file.

The page is driven with xdotool at the controls it names to assistive
technologies (a11y.py), and its toasts and headings are read there too. A
screenshot of every step goes into the artifacts folder
(troubleshoot-<lang>-<n>-<step>.png).

usage: troubleshoot_e2e.py <program> [--identifier ID] [--artifacts DIR]
       troubleshoot_e2e.py --skip REASON      (prints the reason, exits 77)

The fake tray host runs with the system's Python (/usr/bin/python3), which
has the D-Bus and GObject bindings. The gateway's port is fixed, so this
test holds the same CTest lock as the other tests that listen on it.
"""
import argparse
import glob
import json
import os
import shutil
import subprocess
import sys
import time
import uuid

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import a11y  # noqa: E402
from a11y import starting, words  # noqa: E402
from gym_pc_e2e import THIS_PC_SERVES, Steps, first_start, gym_pc_run, wait_for_health, wait_port_free  # noqa: E402
from members_e2e import OWNER, Api, eventually  # noqa: E402
from a11y import Ui, drawn, sign_in  # noqa: E402
from web_e2e import Failure, Screen, check, e2e_arguments, enter_test_session, run_script, sidebar_side, \
    sign_in_page_drawn  # noqa: E402

# The system's own Python: it has the D-Bus and GObject bindings the fake
# tray host needs (the one running the tests may not).
SYSTEM_PYTHON = "/usr/bin/python3"
WATCHER_NAME = "org.kde.StatusNotifierWatcher"


def watcher_main(log_path):
    """A StatusNotifierWatcher on the session bus, as a desktop panel has one:
    items that register are written to the log, one JSON line each (the
    sender's bus name and what it registered)."""
    import dbus
    import dbus.service
    from dbus.mainloop.glib import DBusGMainLoop
    from gi.repository import GLib

    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    interface = "org.kde.StatusNotifierWatcher"

    def log(entry):
        with open(log_path, "a") as out:
            out.write(json.dumps(entry) + "\n")

    class Watcher(dbus.service.Object):
        def __init__(self):
            super().__init__(bus, "/StatusNotifierWatcher")
            self.items = []

        @dbus.service.method(interface, in_signature="s", sender_keyword="sender")
        def RegisterStatusNotifierItem(self, service, sender=None):
            self.items.append("%s%s" % (sender, service) if service.startswith("/") else service)
            log({"sender": str(sender), "service": str(service)})
            self.StatusNotifierItemRegistered(self.items[-1])

        @dbus.service.method(interface, in_signature="s")
        def RegisterStatusNotifierHost(self, service):
            pass

        @dbus.service.signal(interface, signature="s")
        def StatusNotifierItemRegistered(self, service):
            pass

        @dbus.service.signal(interface, signature="")
        def StatusNotifierHostRegistered(self):
            pass

        def properties(self):
            return {"RegisteredStatusNotifierItems": dbus.Array(self.items, signature="s"),
                    "IsStatusNotifierHostRegistered": dbus.Boolean(True),
                    "ProtocolVersion": dbus.Int32(0)}

        @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
        def Get(self, iface, name):
            return self.properties()[name]

        @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
        def GetAll(self, iface):
            return self.properties()

    watcher = Watcher()
    # The name is held as long as this object lives.
    name = dbus.service.BusName(WATCHER_NAME, bus, do_not_queue=True)  # noqa: F841
    watcher.StatusNotifierHostRegistered()
    log({"ready": True})
    GLib.MainLoop().run()


def pick_main(sender, path, label):
    """Opens the registered item's menu as a panel does (its Menu property,
    the com.canonical.dbusmenu layout) and clicks the item with the label.
    Prints the labels seen; exits 3 when none has the label."""
    import dbus

    bus = dbus.SessionBus()
    item = bus.get_object(sender, path)
    menu_path = item.Get("org.kde.StatusNotifierItem", "Menu", dbus_interface=dbus.PROPERTIES_IFACE)
    menu = dbus.Interface(bus.get_object(sender, menu_path), "com.canonical.dbusmenu")
    _, layout = menu.GetLayout(0, -1, dbus.Array([], signature="s"))
    items = []

    def walk(node):
        node_id, props, children = node
        if "label" in props:
            items.append((int(node_id), str(props["label"])))
        for child in children:
            walk(child)

    walk(layout)
    print(json.dumps({"menu": str(menu_path), "items": items}, ensure_ascii=False))
    chosen = [node_id for node_id, text in items if text == label]
    if not chosen:
        sys.exit(3)
    menu.Event(dbus.Int32(chosen[0]), "clicked", dbus.Int32(0, variant_level=1), dbus.UInt32(int(time.time())))


class TrayWatcher:
    """The fake panel's watcher, run with the system's Python on this run's bus."""

    def __init__(self, root):
        self.log = os.path.join(root, "tray-watcher.log")
        open(self.log, "w").close()
        self.process = subprocess.Popen([SYSTEM_PYTHON, os.path.abspath(__file__), "--tray-watcher", self.log])
        self.wait_for(lambda entry: entry.get("ready"), "the fake tray watcher on the bus", 10)

    def entries(self):
        with open(self.log) as log:
            return [json.loads(line) for line in log if line.strip()]

    def wait_for(self, match, what, timeout, after=0):
        deadline = time.time() + timeout
        while time.time() < deadline:
            found = [entry for entry in self.entries()[after:] if match(entry)]
            if found:
                return found[-1]
            if self.process.poll() is not None:
                raise Failure("the fake tray watcher ended (%s)" % self.process.returncode)
            time.sleep(0.1)
        raise Failure("no %s within %d s" % (what, timeout))

    def registered(self, after=0, timeout=90):
        """The (bus name, object path) of the item registered last, among the
        log's entries past the first `after`."""
        entry = self.wait_for(lambda e: "sender" in e, "tray item registered with the watcher", timeout, after)
        service = entry["service"]
        return (entry["sender"], service) if service.startswith("/") else (service, "/StatusNotifierItem")

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=60)


def tray_pick(item, label):
    """Clicks the tray menu's item with that label; the menu's labels."""
    run = subprocess.run([SYSTEM_PYTHON, os.path.abspath(__file__), "--tray-pick", item[0], item[1], label],
                         capture_output=True, text=True, timeout=90)
    if run.returncode not in (0, 3):
        raise Failure("reading the tray's menu failed: %s" % run.stderr[-800:])
    shown = json.loads(run.stdout.strip().splitlines()[-1])["items"]
    if run.returncode == 3:
        raise Failure("the tray menu has no item %r: %r" % (label, shown))
    return [text for _, text in shown]


def close_window(window):
    """Asks the window to close as a window manager's close button does
    (WM_DELETE_WINDOW): there is no window manager on the test's display."""
    import ctypes
    import ctypes.util

    x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [("message", ClientMessage), ("pad", ctypes.c_long * 24)]

    display = x11.XOpenDisplay(None)
    if not display:
        raise Failure("no X display to close the window on")
    try:
        event = Event()
        event.message.type = 33  # ClientMessage
        event.message.window = int(window)
        event.message.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
        event.message.format = 32
        event.message.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
        event.message.data[1] = 0  # CurrentTime
        if not x11.XSendEvent(display, int(window), 0, 0, ctypes.byref(event)):
            raise Failure("the close request could not be sent to window %s" % window)
        x11.XFlush(display)
    finally:
        x11.XCloseDisplay(display)


# The secrets of this PC's gates: the report must not hold any of them.
C3_KEY = "C3-comm-4711"
TERMINAL_PASSWORD = 938271
BOX_USER, BOX_PASSWORD, BOX_KEY = "desk", "boxsecret", "hunter2xyz"
SECRETS = [C3_KEY, str(TERMINAL_PASSWORD), BOX_PASSWORD, BOX_KEY, BOX_USER + ":"]


def gates(gym_id):
    """The page's gate store: a C3 panel with its comm key, a ZKTeco
    turnstile with its password and a web box that hands swipes on to
    another program's address with a user, a password and a key, all on
    this PC's loopback (nothing listens there: each is a problem on the
    page)."""
    def gate(name, driver):
        return {"id": str(uuid.uuid4()), "name": name, "pulseMs": 1000, "exitDoor": None, "desk": False,
                "fingerprint": "none", "sectionId": None, "driver": driver}
    return {str(gym_id): [
        gate("Porte C3", {"kind": "c3", "host": "127.0.0.1", "port": 4371, "password": C3_KEY, "door": 1}),
        gate("Tourniquet ZK", {"kind": "zkteco", "host": "127.0.0.1", "port": 4372, "password": TERMINAL_PASSWORD}),
        gate("Boîtier parking", {"kind": "web_box", "host": "127.0.0.1", "port": 4373, "openPath": "/open",
                                 "script": 1, "exitPath": "", "forwardOut": "",
                                 "forwardIn": "http://%s:%s@127.0.0.1:4374/swipe?card={card}&pwd=%s"
                                              % (BOX_USER, BOX_PASSWORD, BOX_KEY)}),
    ]}


# The gym's members, each sold a month when added; Sara owes 1500 of hers.
MEMBERS = [
    {"full_name": "Nadia Cherif", "phone": "0661445566", "price": 3000, "paid": 3000},
    {"full_name": "Yacine Brahimi", "phone": "0770112233", "price": 3000, "paid": 3000},
    {"full_name": "Sara Meziane", "phone": "0550998877", "price": 3000, "paid": 1500},
]


def seed(api):
    """The owner's gym with its members, each let in once; the gym's id."""
    gym_id = api.register_owner()
    for member in MEMBERS:
        added = api.must("POST", "/gyms/%d/members" % gym_id, {
            "full_name": member["full_name"], "phone": member["phone"],
            "membership": {"duration_days": 30, "price": member["price"], "amount_paid": member["paid"],
                           "payment_method": "cash"}})
        api.must("POST", "/gyms/%d/attendance/manual" % gym_id, {"gym_member_id": added["id"]})
    return gym_id


def fake_file_manager(root):
    """An xdg-open first on PATH that only notes what it was asked to open
    (the program opens the report's folder after saving it)."""
    folder = os.path.join(root, "bin")
    os.makedirs(folder, exist_ok=True)
    log = os.path.join(root, "xdg-open.log")
    with open(os.path.join(folder, "xdg-open"), "w") as script:
        script.write('#!/bin/sh\nprintf "%%s\\n" "$*" >> "%s"\n' % log)
    os.chmod(os.path.join(folder, "xdg-open"), 0o755)
    os.environ["PATH"] = folder + os.pathsep + os.environ["PATH"]
    open(log, "w").close()
    return log


def backups_root():
    return os.path.join(os.environ["HOME"], "Documents", "Tarvo Backups")


def window_visible():
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Tarvo$"], capture_output=True,
                           text=True).stdout.split()
    return bool(found)


def wait_window(visible, what, timeout=90):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if window_visible() == visible:
            return
        time.sleep(0.2)
    raise Failure("the window never %s" % what)


def troubleshoot_from_tray(program, watcher, lang, steps):
    """Closes the window (the program stays the gym's server, in the tray)
    and picks "Troubleshoot" in the tray's menu, as a panel shows it; the
    screen while the window was closed."""
    seen = len(watcher.entries())
    close_window(program.window())
    wait_window(False, "went away when closed")
    closed = Screen.settled()
    steps.save("window-closed", closed)
    item = watcher.registered(after=seen)
    labels = tray_pick(item, words(lang, "troubleshoot.title"))
    check("the tray's menu: open, troubleshoot, stop and quit (%s)" % lang, labels,
          [words(lang, "gymServer.tray.open"), words(lang, "troubleshoot.title"), words(lang, "gymServer.tray.quit")])
    wait_window(True, "came back from the tray's menu")
    return closed


def read_utf16_table(path):
    """A file the program writes for spreadsheets and people: its text, after
    checking the byte-order mark and that every line ends with CR LF."""
    with open(path, "rb") as source:
        raw = source.read()
    check("%s starts with the UTF-16 little endian byte-order mark" % os.path.basename(path), raw[:2], b"\xff\xfe")
    body = raw[2:].decode("utf-16-le")
    check("%s: every line break is CR LF" % os.path.basename(path), body.count("\n"), body.count("\r\n"))
    return body


def saved_report(lang, started):
    """The report saved into the Support folder since `started`: its lines."""
    reports = [p for p in glob.glob(os.path.join(backups_root(), "Support", "tarvo-report-*.txt"))
               if os.path.getmtime(p) >= started - 1]
    check("one report saved into Documents/Tarvo Backups/Support (%s)" % lang, len(reports), 1)
    body = read_utf16_table(reports[0])
    lines = body.split("\r\n")
    check("the report's first line", lines[0], "Tarvo troubleshooting report")
    check("the report names this PC's own server", "Server: http://127.0.0.1:47620" in lines, True)
    for group in ("pc", "server", "gates"):
        check("the report lists the checks of \"%s\" (%s)" % (group, lang),
              "== %s ==" % words(lang, "troubleshoot.groups." + group) in lines, True)
    check("the report says this PC serves the gym (%s)" % lang,
          any(line.startswith("[OK] ") and words(lang, "troubleshoot.server.runningHere") in line for line in lines),
          True)
    setup = [line for line in lines if line.startswith("Gates: ")]
    check("the report's setup lists the three gates", len(setup) == 1 and all(
        name in setup[0] for name in ("Porte C3", "Tourniquet ZK", "Boîtier parking")), True)
    check("no secret of the gates is in the report (%s)" % lang, [s for s in SECRETS if s in body], [])
    return reports[0], lines


# The six spreadsheet files and their columns (the keys of their header titles).
SHEETS = {
    "members.csv": ["member_number", "full_name", "phone", "gender", "date_of_birth", "status", "card_code",
                    "guardian_name", "guardian_phone", "license_number", "license_expires_on",
                    "medical_expires_on", "joined_at", "notes", "archived"],
    "memberships.csv": ["member", "plan", "start_date", "end_date", "price", "amount_paid", "payment_status",
                        "sessions_total", "sessions_used", "status", "canceled_at", "notes"],
    "payments.csv": ["date", "member", "amount", "currency", "payment_method", "status", "description",
                     "refunded_at"],
    "visits.csv": ["date", "member", "method", "voided_at", "void_reason"],
    "sessions.csv": ["date", "session_type", "full_name", "amount", "phone", "canceled_at"],
    "debts.csv": ["date", "member", "amount", "paid_amount", "description", "settled_at"],
}


def gym_folder(gym):
    return os.path.join(backups_root(), "%s (%s)" % (gym["name"], gym["code"]))


def check_backup(gym, lang, started, visits):
    """The gym's backup folder as "Back up now" left it."""
    folder = gym_folder(gym)
    data_file = os.path.join(folder, "tarvo-data.json")
    eventually("tarvo-data.json written by the backup (%s)" % lang,
               lambda: os.path.exists(data_file) and os.path.getmtime(data_file) >= started - 1, True, timeout=60)
    # The spreadsheets are written after the JSON files.
    eventually("the six spreadsheets written (%s)" % lang,
               lambda: all(os.path.exists(os.path.join(folder, n)) and os.path.getmtime(os.path.join(folder, n))
                           >= started - 1 for n in SHEETS), True, timeout=90)
    with open(data_file, "rb") as source:
        raw = source.read()
    data = json.loads(raw.decode("utf-8"))
    check("the backup's format and gym (%s)" % lang, (data["format"], data["gym"]["id"]), (1, gym["id"]))
    check("the backup holds the seeded members (%s)" % lang, sorted(m["full_name"] for m in data["members"]),
          sorted(m["full_name"] for m in MEMBERS))
    check("one payment per member (%s)" % lang, sorted(float(p["amount"]) for p in data["payments"]),
          sorted(float(m["paid"]) for m in MEMBERS))
    check("the visits kept (%s)" % lang, len(data["visits"]), visits)
    check("Sara's debt (%s)" % lang, [float(d["remaining"]) for d in data["debts"]], [1500.0])
    copies = sorted(os.path.basename(p) for p in glob.glob(os.path.join(folder, "copy-*.json")))
    check("one daily copy (%s)" % lang, len(copies), 1)
    with open(os.path.join(folder, copies[0]), "rb") as source:
        check("the daily copy is the same file (%s)" % lang, source.read(), raw)
    for name, columns in SHEETS.items():
        rows = read_utf16_table(os.path.join(folder, name)).split("\r\n")
        check("%s: the header row in %s, tab-separated" % (name, lang), rows[0].split("\t"),
              [words(lang, "backup.col." + c) for c in columns])
        expected = {"members.csv": len(MEMBERS), "memberships.csv": len(MEMBERS), "payments.csv": len(MEMBERS),
                    "visits.csv": visits, "sessions.csv": 0, "debts.csv": 1}[name]
        check("%s: a row per entry, each with every column (%s)" % (name, lang),
              [len(r.split("\t")) for r in rows[1:]], [len(columns)] * expected)
    members = read_utf16_table(os.path.join(folder, "members.csv")).split("\r\n")[1:]
    check("members.csv names the members", sorted(r.split("\t")[1] for r in members),
          sorted(m["full_name"] for m in MEMBERS))
    return data


def shown_text(ui, text):
    """A control of the page (a toast, a status line) that says `text`, or None."""
    for control in ui.controls():
        if control.showing and text in control.name and (control.rect() or (0, 0, 0, 0))[2] > 0:
            return control
    return None


def wait_text(ui, text, timeout=90):
    deadline = time.time() + timeout
    while True:
        found = shown_text(ui, text)
        if found is not None:
            return found
        if time.time() > deadline:
            raise Failure("the page never said %r" % text)
        time.sleep(0.25)


def toast_drawn(ui, text, before):
    """The screen with the toast that says `text`: the pointer rests on it,
    which holds it open however long the screen takes to show it."""
    toast = wait_text(ui, text)
    x, y = ui.point(toast)
    a11y.xdotool(["mousemove", str(x), str(y)])
    shot = drawn(toast, before)
    ui.rest_pointer()
    return shot


def troubleshoot_page(ui, lang, steps, closed, opened=None):
    """The troubleshoot page once its checks ran (shown over `closed`, the
    screen without the window); its report saved and read back (and, with
    the fake file manager's log, the folder it opened)."""
    heading = ui.wait_for("heading", words(lang, "troubleshoot.title"), enabled=False, timeout=90)
    # The checks of this PC and of the gates take a moment: the report can be
    # saved once they are done.
    save = ui.wait_for("button", words(lang, "troubleshoot.support.save"), timeout=60)
    ui.rest_pointer()
    shot = drawn(heading, closed)
    steps.save("page", shot)
    check("the troubleshoot page stands alone, without the gym's sidebar (%s)" % lang, sidebar_side(shot), None)
    back = ui.wait_for("button", words(lang, "troubleshoot.back")).rect()
    check("the troubleshoot page's back button starts its header (%s)" % lang,
          "right" if back[0] + back[2] // 2 > shot[0] // 2 else "left", "right" if lang == "ar" else "left")
    ui.point(save)
    ui.rest_pointer()
    shot = drawn(save, shot)
    steps.save("support", shot)
    started = time.time()
    ui.click("button", words(lang, "troubleshoot.support.save"))
    eventually("the report is saved (%s)" % lang, lambda: bool(
        glob.glob(os.path.join(backups_root(), "Support", "tarvo-report-*.txt"))) and time.time() - started > 0.5, True)
    path, _ = saved_report(lang, started)
    steps.save("report-saved", toast_drawn(ui, words(lang, "troubleshoot.support.saved", path=path), shot))
    shutil.copyfile(path, os.path.join(steps.artifacts, "%s-report.txt" % steps.prefix))
    if opened:
        eventually("the Support folder was opened after saving",
                   lambda: open(opened).read().splitlines()[-1:], [os.path.dirname(path)])


def back_up_now(ui, api, gym_id, lang, steps, visits):
    """"Back up now" in the desktop settings; the backup read back."""
    gym = api.must("GET", "/gyms/%d" % gym_id)
    settings, shot = desktop_settings(ui, lang, steps)
    steps.save("desktop-settings", shot)
    started = time.time()
    ui.click("button", words(lang, "backup.now"))
    data = check_backup(gym, lang, started, visits)
    steps.save("backed-up", toast_drawn(ui, words(lang, "backup.done"), shot))
    ui.press("Escape")
    ui.wait_gone("dialog", settings)
    return data


def french(program, args, watcher, opened):
    steps = Steps(args.artifacts, "troubleshoot-fr")
    program.store_local(dict(THIS_PC_SERVES, **{"corvel.lang": "fr", "tarvo.gates": json.dumps(gates(1))}))
    program.start(os.path.join(args.artifacts, "troubleshoot-program.log"))
    wait_for_health()
    api = Api()
    gym_id = seed(api)
    check("the gym is the first of this PC's server (the gates are kept under its id)", gym_id, 1)
    ui = Ui(program)
    ui.wait_for("button", words("fr", "auth.login"), timeout=60)
    steps.save("sign-in", Screen.wait_until("the sign-in page drawn", sign_in_page_drawn, timeout=90))
    closed = troubleshoot_from_tray(program, watcher, "fr", steps)
    troubleshoot_page(ui, "fr", steps, closed, opened)
    # Back to where the page was opened from: the sign-in page.
    ui.click("button", words("fr", "troubleshoot.back"))
    sign_in(ui, "fr", OWNER["phone"], OWNER["password"])
    steps.save("layout", Screen.wait_until("the gym layout", lambda s: sidebar_side(s) == "left", timeout=60))
    back_up_now(ui, api, gym_id, "fr", steps, len(MEMBERS))
    check("the program ends cleanly (fr)", program.stop(), 0)
    wait_port_free()


def desktop_settings(ui, lang, steps):
    """The desktop settings dialog from the user menu's "Desktop app": its
    title and the screen that shows it."""
    before = Screen.grab()
    ui.click("combobox", starting(OWNER["name"]))
    settings = words(lang, "desktop.settingsTitle")
    shot = drawn(ui.wait_for("menuitem", settings), before)
    steps.save("user-menu", shot)
    ui.click("menuitem", settings)
    ui.rest_pointer()
    return settings, drawn(ui.wait_for("dialog", settings, enabled=False), shot)


def arabic(program, args, watcher):
    steps = Steps(args.artifacts, "troubleshoot-ar")
    program.store_local({"corvel.lang": "ar"})
    program.start(os.path.join(args.artifacts, "troubleshoot-program.log"))
    wait_for_health()
    ui = Ui(program)
    ui.wait_for("combobox", starting(OWNER["name"]), timeout=60)
    steps.save("layout", Screen.wait_until("the gym layout, signed in from the kept token",
                                           lambda s: sidebar_side(s) == "right", timeout=60))
    closed = troubleshoot_from_tray(program, watcher, "ar", steps)
    troubleshoot_page(ui, "ar", steps, closed)
    ui.click("button", words("ar", "troubleshoot.back"))
    ui.wait_for("combobox", starting(OWNER["name"]), timeout=90)
    Screen.wait_until("the gym layout again", lambda s: sidebar_side(s) == "right", timeout=90)
    api = Api()
    api.token = api.must("POST", "/auth/login", {"login": OWNER["phone"], "password": OWNER["password"],
                                                 "device_name": "troubleshoot e2e"})["token"]
    back_up_now(ui, api, 1, "ar", steps, len(MEMBERS))
    check("the program ends cleanly (ar)", program.stop(), 0)
    wait_port_free()


def run(program, args, root):
    first_start(args.identifier, root)
    opened = fake_file_manager(root)
    watcher = TrayWatcher(root)
    try:
        french(program, args, watcher, opened)
        arabic(program, args, watcher)
    finally:
        watcher.stop()


def main():
    args = e2e_arguments(argparse.ArgumentParser())
    if not enter_test_session(__file__):
        return 1
    with gym_pc_run(args, "troubleshoot") as (program, root):
        run(program, args, root)
    return 0


if __name__ == "__main__":
    if sys.argv[1:2] == ["--tray-watcher"]:
        watcher_main(sys.argv[2])
    elif sys.argv[1:2] == ["--tray-pick"]:
        pick_main(*sys.argv[2:5])
    else:
        run_script(main)
