#!/usr/bin/env python3
"""End-to-end test of the live screens and the entrance kiosk, through the
real program serving the gym itself (the server package beside the program,
behind its gateway on 127.0.0.1:47620), on a fresh profile, in French,
driven with xdotool:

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
gateway's live list and the screen (the colours drawn). A screenshot of
every step goes into the artifacts folder (live-screen-<n>-<step>.png).

usage: live_screen_e2e.py <program> [--identifier ID] [--artifacts DIR]
       live_screen_e2e.py --skip REASON      (prints the reason, exits 77)

The gateway's port is fixed, so this test holds the same CTest lock as the
other tests that listen on it.
"""
import argparse
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gym_pc_e2e import THIS_PC_SERVES, Steps, click, first_start, gym_pc_run, keys, wait_for_health, wait_port_free  # noqa: E402
from members_e2e import OWNER, SETTLE, Api, Database, eventually, find, near, shown  # noqa: E402
from web_e2e import (SCREEN, Failure, Screen, check, e2e_arguments, enter_test_session, run_script,  # noqa: E402
                     sidebar_side, sign_in_by_typing, sign_in_page_drawn)

MEMBER = {"full_name": "Samir Benali", "checkin_code": "4827"}
PLAN = {"name": "Mensuel", "price": 3000, "duration_days": 30}

# The window titles, as the page names its windows in French.
SCREEN_TITLE = "Tarvo · Écran 1"
ENTRANCE_TITLE = "Tarvo · Ouvrir le scanner de la porte (borne)"

# Points of the test's screen (SCREEN), as the screenshots show them, left
# to right: the sidebar's live screen item and, at its foot, the entrance
# button; on the live page, the code pad's four boxes.
NAV_LIVE = (80, 255)
ENTRANCE_BUTTON = (130, 779)
OPEN_SCREEN = (920, 185)
CODE_PAD = (608, 800)
MAIN = (270, 70, 1270, 810)
FULL = (0, 0, SCREEN[0], SCREEN[1])
# The entrance page's fixed lines, under the camera's box, and the bands
# left and right of its middle column, where nothing but black is drawn.
FIXED_LINES = (300, 420, 980, 640)
BLACK_SIDES = ((16, 340), (940, 1264))
# The list of earlier arrivals beside the newest one: on the live page and
# on the screen window (which fills the screen but the 10 rows above it).
EARLIER = (930, 250, 1230, 800)
SCREEN_EARLIER = (855, 120, 1260, 800)
SURFACE = (255, 255, 255)
# Under the live page's header: the waiting panel or the newest arrival.
BOARD = (270, 215, 1270, 810)

SUCCESS = (22, 101, 52)      # the light theme's success colour
BLACK = (0, 0, 0)
# A run of the success colour in one row longer than any word or button
# draws (the waiting panel's heading, the live badge, "Nouvelle séance"):
# only the bar under the newest arrival, which shrinks from the arrival's
# whole width over a minute, is that long.
BAR_RUN = 300


def success_bar(shot, box):
    """The row of the bar that runs down under the newest arrival: a run of
    the success colour longer than any text draws; None without one."""
    x0, y0, x1, y1 = box
    for y in range(y0, y1):
        run = 0
        for x in range(x0, x1):
            if near(Screen.at(shot, x, y), SUCCESS, 6):
                run += 1
                if run >= BAR_RUN:
                    return y
            else:
                run = 0
    return None


def surface_drawn(shot, box):
    """Whether a card (the white surface) is drawn in the box: each earlier
    arrival is one, on the page's grey background."""
    x0, y0, x1, y1 = box
    return any(Screen.at(shot, x, y) == SURFACE for y in range(y0, y1, 4) for x in range(x0, x1, 4))


def windows_named(title):
    """The ids of the X windows with exactly this title."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Tarvo · "],
                           capture_output=True, text=True).stdout.split()
    return [w for w in found if subprocess.run(["xdotool", "getwindowname", w], capture_output=True,
                                               text=True).stdout.strip() == title]


def window_titled(title, timeout=30):
    deadline = time.time() + timeout
    while time.time() < deadline:
        found = windows_named(title)
        if found:
            return found[-1]
        time.sleep(0.2)
    raise Failure("no window \"%s\" appeared" % title)


def to_front(window):
    """Puts a window above the others and gives it the keyboard (there is no
    window manager on the test's display to do it)."""
    keys(["windowraise", window], ["windowfocus", "--sync", window])
    time.sleep(0.5)


def black_page(shot):
    """The entrance window's page: black on both sides of its middle column
    (under its header, down to the window's foot)."""
    return all(Screen.at(shot, x, y) == BLACK for x0, x1 in BLACK_SIDES
               for y in range(90, 800, 6) for x in range(x0, x1, 6))


def light_rows(shot, box):
    """The rows where light text is drawn on a black page, grouped into lines
    (top, bottom) of text."""
    x0, y0, x1, y1 = box
    rows = [y for y in range(y0, y1) if any(min(Screen.at(shot, x, y)) > 150 for x in range(x0, x1, 2))]
    lines = []
    for y in rows:
        if lines and y - lines[-1][1] <= 2:
            lines[-1][1] = y
        else:
            lines.append([y, y])
    return [tuple(line) for line in lines]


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
    api = Api()
    program.store_local(dict(THIS_PC_SERVES, **{"corvel.lang": "fr"}))
    program.start(os.path.join(artifacts, "live-screen-program.log"))
    wait_for_health()
    gym_id, member_id = set_up_gym(api)
    db = Database(program.identifier)
    check("the member starts with no visit", visits(db, member_id), (0, None))

    Screen.wait_until("the sign-in page of this PC's server", sign_in_page_drawn, timeout=60)
    sign_in_by_typing(program, OWNER["phone"], OWNER["password"])
    main_window = program.window()
    steps.save("layout", shown("the gym layout", lambda s: sidebar_side(s) == "left"))

    keys(click(*NAV_LIVE))
    shot = shown("the live page's waiting panel", lambda s: find(s, SUCCESS, BOARD) is not None, timeout=30)
    steps.save("live-page", shot)
    check("no arrival is shown before anyone came", success_bar(shot, BOARD), None)

    # One display here: the button opens one more window at once.
    keys(click(*OPEN_SCREEN))
    screen_window = window_titled(SCREEN_TITLE)
    shot = shown("the screen window's waiting panel", lambda s: find(s, SUCCESS, FULL) is not None, timeout=30)
    steps.save("screen-window", shot)
    check("the live screen is a second top-level window of the program",
          (len(windows_named(SCREEN_TITLE)), screen_window != main_window), (1, True))
    check("the screen window shows no arrival yet", success_bar(shot, FULL), None)

    to_front(main_window)
    keys(click(*ENTRANCE_BUTTON))
    entrance_window = window_titled(ENTRANCE_TITLE)
    shot = shown("the entrance page", black_page, timeout=30)
    steps.save("entrance-window", shot)
    check("the entrance is a third top-level window",
          len({main_window, screen_window, entrance_window}), 3)
    check("the entrance shows its three fixed lines (Arabic, French, English)",
          len(light_rows(shot, FIXED_LINES)), 3)

    # The member types their code into the live page's pad; four digits send it.
    to_front(main_window)
    keys(click(*CODE_PAD), SETTLE, ["type", "--delay", "120", MEMBER["checkin_code"]])
    eventually("the desk checks the member in once, by code", lambda: visits(db, member_id), (1, "code"),
               timeout=20)
    shot = shown("the arrival on the live page", lambda s: success_bar(s, BOARD) is not None, timeout=15)
    steps.save("checked-in", shot)
    # Past the next read of the live list: the server's copy of the visit
    # merges into the arrival the desk showed at once.
    time.sleep(4)
    check("the live page lists nothing earlier (the server's copy merged into the arrival)",
          surface_drawn(Screen.grab(), EARLIER), False)

    to_front(screen_window)
    shot = shown("the arrival on the screen window", lambda s: success_bar(s, FULL) is not None, timeout=15)
    steps.save("screen-arrival", shot)
    time.sleep(4)
    shot = Screen.grab()
    check("the screen window still shows the arrival large", success_bar(shot, FULL) is not None, True)
    check("and lists nothing earlier", surface_drawn(shot, SCREEN_EARLIER), False)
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
