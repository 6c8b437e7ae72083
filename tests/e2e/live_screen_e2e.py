#!/usr/bin/env python3
"""End-to-end test of the live screens and the entrance kiosk, through the
real program serving the gym itself (the server package beside the program,
behind its gateway on 127.0.0.1:47620), on a fresh profile, in French,
driven with xdotool at the controls each window names to assistive
technologies (a11y.py):

  the owner (registered through the gateway's API, with a plan and a member
  who holds a paid month of it and a check-in code) signs in by typing →
  the live page from the sidebar → "Ouvrir sur un autre écran" (one display
  here, so it opens a new window "Tarvo · Écran 1") → the sidebar's
  entrance button opens the entrance window (a black page with the three
  fixed lines) → the member's code typed into the live page's code pad →
  the desk lets the member in and the other screen window shows the arrival
  large, in the success colour.

Checked from outside: the top-level windows the X server has (by their
titles), this PC's server database (exactly one check-in, by code), the
gateway's live list, each window's accessible tree (the waiting panel, the
arrival with its welcome, the earlier arrivals, the entrance's lines) and
the screen (the colours drawn: the entrance's black, the arrival's bar).
A screenshot of every step goes into the artifacts folder
(live-screen-<n>-<step>.png).

usage: live_screen_e2e.py <program> [--identifier ID] [--artifacts DIR]
       live_screen_e2e.py --skip REASON      (prints the reason, exits 77)

The gateway's port is fixed, so this test holds the same CTest lock as the
other tests that listen on it.
"""
import argparse
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from a11y import words  # noqa: E402
from gym_pc_e2e import (API_TIMEOUT, SERVER_START_S, THIS_PC_SERVES, DeskUi, Painted, Steps,  # noqa: E402
                        first_start, gym_pc_run, keys, stays, wait_for_health, wait_port_free)
from members_e2e import OWNER, Api, Database, eventually  # noqa: E402
from web_e2e import (Failure, Screen, check, e2e_arguments, enter_test_session, run_script,  # noqa: E402
                     sidebar_side, sign_in_by_typing, type_in_steps)

MEMBER = {"full_name": "Samir Benali", "checkin_code": "4827"}
PLAN = {"name": "Mensuel", "price": 3000, "duration_days": 30}

# The window titles, as the page names its windows in French.
MAIN_TITLE = "Tarvo"
SCREEN_TITLE = "Tarvo · Écran 1"
ENTRANCE_TITLE = "Tarvo · Ouvrir le scanner de la porte (borne)"

# The entrance page's fixed lines, in the three languages members read,
# whatever the page's language.
FIXED_LINES = ["اعرض رمز QR من تطبيق Tarvo أمام الكاميرا",
               "Présentez le QR de l'application Tarvo à la caméra",
               "Hold the QR from the Tarvo app up to the camera"]
# The bands left and right of the entrance page's middle column, where
# nothing but black is drawn.
BLACK_SIDES = ((16, 340), (940, 1264))

SUCCESS = (22, 101, 52)      # the light theme's success colour
BLACK = (0, 0, 0)
# A run of the success colour in one row longer than any word or button
# draws (the welcome, the days left): only the bar under the newest
# arrival, which shrinks from the arrival's whole width over a minute, is
# that long.
BAR_RUN = 300
# Past the next read of the live list (every 3 s) in each window.
NEXT_READ_S = 7


def near(colour, expected, slack):
    return all(abs(a - b) <= slack for a, b in zip(colour, expected))


def success_bar(shot, rect):
    """The row of the bar that runs under the newest arrival inside `rect`
    (x, y, width, height): a run of the success colour longer than any text
    draws; None without one. Every other row is looked at: the bar is
    thicker than that."""
    x, y, w, h = rect
    width, height, pixels = shot
    x0, x1 = max(0, x), min(width, x + w)
    for row in range(max(0, y), min(height, y + h), 2):
        line = pixels[(row * width + x0) * 3:(row * width + x1) * 3]
        run = 0
        for at in range(0, len(line), 3):
            if near(line[at:at + 3], SUCCESS, 6):
                run += 1
                if run >= BAR_RUN:
                    return row
            else:
                run = 0
    return None


def light_drawn(shot, rect):
    """Whether light text is drawn inside `rect` (on the entrance's black)."""
    x, y, w, h = rect
    return any(min(Screen.at(shot, column, row)) > 150 for row in range(y, y + h) for column in range(x, x + w, 2))


def windows_named(title):
    """The ids of the X windows with exactly this title."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Tarvo · "],
                           capture_output=True, text=True).stdout.split()
    return [w for w in found if subprocess.run(["xdotool", "getwindowname", w], capture_output=True,
                                               text=True).stdout.strip() == title]


def window_titled(title, timeout=90):
    deadline = time.time() + timeout
    while time.time() < deadline:
        found = windows_named(title)
        if found:
            return found[-1]
        time.sleep(0.2)
    raise Failure("no window \"%s\" appeared" % title)


def to_front(window):
    """Puts a window above the others and gives it the keyboard (there is no
    window manager on the test's display to do it). The X server takes the
    raise before the focus, which xdotool waits for: a click after this
    goes to that window."""
    keys(["windowraise", window], ["windowfocus", "--sync", window])


def black_page(shot):
    """The entrance window's page: black on both sides of its middle column
    (under its header, down to the window's foot)."""
    return all(Screen.at(shot, x, y) == BLACK for x0, x1 in BLACK_SIDES
               for y in range(90, 800, 6) for x in range(x0, x1, 6))


def arrival(window):
    """The newest arrival's part of a live screen (the member's name is its
    name), or None while the screen waits."""
    found = [c for c in window.controls() if c.role == "landmark" and c.name == MEMBER["full_name"]
             and (c.rect() or (0, 0, 0, 0))[2] > 0]
    return found[0] if found else None


def earlier_arrivals(window):
    """How many arrivals a live screen lists beside the newest one."""
    for _ in range(20):  # the list's part, found again while the page draws it anew
        boxes = [c.rect() for c in window.controls() if c.role == "landmark" and c.name == words("fr", "live.earlier")]
        boxes = [box for box in boxes if box]
        if boxes:
            x, y, w, h = boxes[0]
            return len(window.find("row", re.compile(""), within=(x, y, x + w, y + h)))
        time.sleep(0.25)
    raise Failure("the live screen %r has no list of earlier arrivals" % window.title)


def arrival_drawn(window, what):
    """The screen once the window shows the member's arrival large, with the
    welcome, and the bar under it in the success colour."""
    window.wait_for("heading", MEMBER["full_name"], enabled=False)
    window.wait_text("the welcome of the arrival on %s" % what, words("fr", "live.welcome"))

    def bar_drawn(shot):
        hero = arrival(window)  # found again: the page may draw the part anew
        box = hero.rect() if hero is not None else None
        return box is not None and success_bar(shot, box) is not None

    return drawn("the arrival on %s with its bar in the success colour" % what, bar_drawn)


def drawn(what, condition, timeout=90):
    """The first screen that meets the condition. Not waited still: the bar
    under the newest arrival shrinks the whole minute it shows."""
    deadline = time.time() + timeout
    while True:
        shot = Screen.grab()
        if condition(shot):
            return shot
        if time.time() > deadline:
            raise Failure("the screen never showed %s" % what)
        time.sleep(0.1)


def set_up_gym(api):
    """The owner and their gym, the plan, and the member with a paid month
    of it; then the member's check-in code."""
    gym_id = api.register_owner()
    plan = api.must("POST", "/gyms/%d/plans" % gym_id, PLAN)
    member = api.must("POST", "/gyms/%d/members" % gym_id, {
        "full_name": MEMBER["full_name"],
        "membership": {"plan_id": plan["id"], "price": PLAN["price"], "amount_paid": PLAN["price"],
                       "payment_method": "cash"}})
    api.must("PUT", "/gyms/%d/members/%s" % (gym_id, member["id"]), {"checkin_code": MEMBER["checkin_code"]})
    return gym_id, member["id"]


def visits(db, member_id):
    return db.rows("SELECT COUNT(*), MIN(method) FROM checkins WHERE gym_member_id = ? AND voided_at IS NULL",
                   member_id)[0]


def run(program, artifacts):
    steps = Steps(artifacts, "live-screen")
    api = Api(timeout=API_TIMEOUT)
    program.store_local(dict(THIS_PC_SERVES, **{"corvel.lang": "fr"}))
    program.start(os.path.join(artifacts, "live-screen-program.log"))
    wait_for_health(SERVER_START_S)
    gym_id, member_id = set_up_gym(api)
    db = Database(program.identifier)
    check("the member starts with no visit", visits(db, member_id), (0, None))

    sign_in_by_typing(program, OWNER["phone"], OWNER["password"])
    main_window = program.window()
    main = DeskUi(program, MAIN_TITLE)
    main.wait_for("link", words("fr", "nav.liveScreen"), timeout=60)
    steps.save("layout", Screen.wait_until("the gym layout", lambda s: sidebar_side(s) == "left"))

    painted = Painted()
    main.click("link", words("fr", "nav.liveScreen"))
    main.wait_for("heading", words("fr", "live.title"), enabled=False)
    ready = main.wait_for("heading", words("fr", "live.ready"), enabled=False)
    main.rest_pointer()
    steps.save("live-page", painted.shot(ready))
    check("no arrival is shown before anyone came", arrival(main), None)

    # One display here: the button opens one more window at once.
    painted = Painted()
    main.click("button", words("fr", "live.openScreen"))
    screen_window = window_titled(SCREEN_TITLE)
    screen = main.window(SCREEN_TITLE)
    screen.wait_for("heading", words("fr", "live.title"), enabled=False)
    steps.save("screen-window", painted.shot(screen.wait_for("heading", words("fr", "live.ready"), enabled=False)))
    check("the live screen is a second top-level window of the program",
          (len(windows_named(SCREEN_TITLE)), screen_window != main_window), (1, True))
    check("the screen window shows no arrival yet", arrival(screen), None)

    to_front(main_window)
    painted = Painted()
    main.click("link", words("fr", "nav.entranceDisplay"))
    entrance_window = window_titled(ENTRANCE_TITLE)
    entrance = main.window(ENTRANCE_TITLE)
    entrance.wait_for("heading", words("fr", "entrance.title"), enabled=False)
    lines = [entrance.wait_text("the entrance's fixed line %r" % line, line) for line in FIXED_LINES]
    painted.shot(*lines)
    shot = Screen.wait_until("the entrance page", black_page, timeout=90)
    steps.save("entrance-window", shot)
    check("the entrance is a third top-level window",
          len({main_window, screen_window, entrance_window}), 3)
    check("the entrance shows its three fixed lines (Arabic, French, English), drawn light on its black",
          [light_drawn(shot, line.rect()) for line in lines], [True, True, True])

    # The member types their code into the live page's pad; four digits send
    # it. The first three are in the field before the fourth goes, so the
    # desk's card reader never takes them for a card.
    to_front(main_window)
    pad = main.focus("textbox", words("fr", "methods.code"))
    type_in_steps(pad, MEMBER["checkin_code"][:-1])
    keys(["type", "--delay", "120", MEMBER["checkin_code"][-1]])
    eventually("the desk checks the member in once, by code", lambda: visits(db, member_id), (1, "code"),
               timeout=90)
    steps.save("checked-in", arrival_drawn(main, "the live page"))

    to_front(screen_window)
    steps.save("screen-arrival", arrival_drawn(screen, "the screen window"))
    # Past the next read of the live list in each window: the server's copy
    # of the visit merges into the arrival the desk showed at once.
    stays("the live page and the screen window list nothing earlier, and the screen window still shows the "
          "arrival large (the server's copy merged into the arrival)",
          lambda: (earlier_arrivals(main), earlier_arrivals(screen), arrival(screen) is not None), (0, 0, True),
          seconds=NEXT_READ_S)
    live = api.must("GET", "/gyms/%d/attendance/live" % gym_id, status=(200,))
    check("the gateway's live list has the one arrival, the member's, by code",
          (live["today"]["total"], [(e["member"]["full_name"], e["method"], e["member"]["membership"]["state"])
                                    for e in live["events"]]),
          (1, [(MEMBER["full_name"], "code", "active")]))
    check("still exactly one check-in for the member", visits(db, member_id), (1, "code"))
    check("and none for anyone else", db.rows("SELECT COUNT(*) FROM checkins"), [(1,)])
    check("the program ends cleanly", program.stop(), 0)
    wait_port_free()


def main():
    parser = argparse.ArgumentParser()
    args = e2e_arguments(parser)
    if not enter_test_session(__file__):
        return 1
    with gym_pc_run(args, "live-screen") as (program, root):
        first_start(args.identifier, root)
        run(program, args.artifacts)
    return 0


if __name__ == "__main__":
    run_script(main)
