#!/usr/bin/env python3
"""End-to-end test of the gym's core data through the real program serving
the gym itself (the server package beside the program, behind its gateway on
127.0.0.1:47620), driven like a user with xdotool on a fresh profile:

French: the owner (registered through the gateway's API, with a page of
members and one more already added through the API) signs in by typing →
Plans: a plan of 3000 DA for 30 days → Members: a new member sold that plan
with 2000 paid → found by name with the search box and by the "Owes money"
filter → two members selected on page 1 and one on page 2 → "Delete 3
members" → the bin, whose three entries are restored → back in the list.

Arabic: the program starts again, signed in from the token the page kept,
and shows the members list, the add dialog and the bin (one member moved
there through the API) right to left, and restores that member.

Checked from outside: this PC's server database (the member, the
membership, its payment of 2000 and its debt of 1000; the members moved to
the bin, then restored), the gateway's API, and the screen (where the
sidebar is, which rows are drawn). A screenshot of every step goes into the
artifacts folder (members-<lang>-<n>-<step>.png).

usage: members_e2e.py <program> [--identifier ID] [--artifacts DIR]
       members_e2e.py --skip REASON      (prints the reason, exits 77)

The gateway's port is fixed, so this test holds the same CTest lock as the
other tests that listen on it.
"""
import argparse
import datetime
import json
import os
import sqlite3
import sys
import time
import urllib.error
import urllib.request
import zoneinfo

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gym_pc_e2e import (LOCAL, THIS_PC_SERVES, Steps, click, dialog_open, first_start, gym_pc_run, keys,  # noqa: E402
                        server_database, tab, type_text, wait_for_health, wait_port_free)
from web_e2e import (SCREEN, Failure, Screen, check, e2e_arguments, enter_test_session,  # noqa: E402
                     run_script, sidebar_side, sign_in_by_typing, sign_in_page_drawn)

OWNER = {"name": "Amel Haddad", "phone": "0555123456", "password": "iron-club-2025", "gym": "Iron Club Oran",
         "wilaya": "Oran"}
MEMBER = {"name": "Nadia Cherif", "phone": "0661 44 55 66"}

YELLOW = (245, 197, 24)      # a primary button
DANGER = (185, 28, 28)       # a danger button
AVATAR = (245, 233, 187)     # a member's initials disc without a photo

# The controls are reached from each page's heading: a click on it sets
# where the Tab key starts, so the header's actions and the filters are
# found by their order (bin link, "New member", search box, membership
# filter, debt filter) whatever their place. The rest is found on the
# screen: the rows by their initials discs, the selection bar's buttons and
# the dialogs' buttons by their colour. Points are those of the test's
# screen (SCREEN), as the screenshots show them, left to right.
NAV_PLANS = (78, 293)
NAV_MEMBERS = (82, 331)
PLANS_HEADING = (340, 166)
MEMBERS_HEADING = (340, 104)
BIN_HEADING = (340, 136)
PLAN_NAME = (640, 152)
MEMBERSHIP_DAYS = (790, 700)
# A column through the left part of the initials discs (clear of the
# initials), in the members list and in the bin.
ROW_TICK_X, ROW_DISC_X = 308, 345
PAGER_NEXT = (1232, 780)     # with the list scrolled to its end
DIALOG = (304, 40, 976, 780)
# The footer of a dialog as tall as the screen allows (the plan and add dialogs).
DIALOG_FOOTER = (304, 706, 976, 778)
MAIN = (270, 70, 1270, 810)

# The same in Arabic (right to left).
AR_NAV_MEMBERS = (1205, 331)
AR_MEMBERS_HEADING = (950, 104)
AR_BIN_HEADING = (900, 136)
AR_ROW_DISC_X = 935


def seeded_name(number):
    """The name of a member added through the API."""
    return "Adhérent %02d" % number


def near(colour, expected, slack=12):
    return len(colour) == 3 and all(abs(a - b) <= slack for a, b in zip(colour, expected))


def discs(shot, x=ROW_DISC_X):
    """The middle (y) of every initials disc drawn in column x, top to bottom."""
    found, run = [], None
    for y in range(70, SCREEN[1]):
        if near(Screen.at(shot, x, y), AVATAR):
            run = run if run is not None else y
        elif run is not None:
            if y - run >= 16:
                found.append((run + y) // 2)
            run = None
    return found


def find(shot, colour, box):
    """The middle of what is drawn in this colour inside the box (x0, y0, x1,
    y1), or None."""
    x0, y0, x1, y1 = box
    points = [(x, y) for y in range(y0, y1, 2) for x in range(x0, x1, 4) if near(Screen.at(shot, x, y), colour, 6)]
    if not points:
        return None
    xs, ys = [p[0] for p in points], [p[1] for p in points]
    return (min(xs) + max(xs)) // 2, (min(ys) + max(ys)) // 2


def bar_button(shot, colour, box=MAIN):
    """A button of the selection bar: in this colour, above the first row."""
    rows = discs(shot)
    x0, y0, x1, _ = box
    return find(shot, colour, (x0, y0 + 60, x1, rows[0] - 30)) if rows else None


# The web view queues key presses and mouse clicks apart, so a click right
# after typing (or typing right after a click) can overtake it: wait between.
SETTLE = ["sleep", "0.4"]


def from_heading(heading, stops):
    """Keys that put the focus `stops` Tab presses after the page's heading.
    The pointer leaves the heading first: a synchronous move to where it
    already is would wait for a motion that never comes."""
    x, y = heading
    return [["mousemove", str(x + 6), str(y + 2)], click(x, y), SETTLE, tab(stops)]


def shown(what, condition, timeout=20):
    """The screen once it meets the condition and its animations (dialogs,
    toasts: a few hundred milliseconds) have run."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        if condition(Screen.grab()):
            time.sleep(0.5)
            shot = Screen.grab()
            if condition(shot):
                return shot
        time.sleep(0.15)
    raise Failure("the screen never showed %s" % what)


def eventually(what, probe, expected, timeout=15):
    """Polls `probe` until it gives `expected`, then records the check."""
    deadline = time.time() + timeout
    got = probe()
    while got != expected and time.time() < deadline:
        time.sleep(0.2)
        got = probe()
    check(what, got, expected)


def rows(count, x=ROW_DISC_X):
    return lambda shot: len(discs(shot, x)) == count


def no_dialog(lang):
    opened = dialog_open(lang)
    return lambda shot: not opened(shot)


def press_found(what, shot, locate):
    point = locate(shot)
    if point is None:
        raise Failure("no %s on the screen" % what)
    keys(click(*point))


class Api:
    """The gateway's API, as the owner; with a device id, naming that desk
    (X-Desk-Device) as the page does, and with a language, asking for its
    answers in it."""

    def __init__(self, device=None, language=None, timeout=20):
        self.device, self.language, self.timeout = device, language, timeout
        self.token = None

    def call(self, method, path, body=None, headers=None):
        sent = {"Accept": "application/json", "Content-Type": "application/json"}
        if self.language:
            sent["Accept-Language"] = self.language
        if self.device:
            sent["X-Desk-Device"] = self.device
        if self.token:
            sent["Authorization"] = "Bearer " + self.token
        sent.update(headers or {})
        request = urllib.request.Request(LOCAL + "/api/v1" + path, method=method, headers=sent,
                                         data=None if body is None else json.dumps(body).encode())
        try:
            with urllib.request.urlopen(request, timeout=self.timeout) as answer:
                return answer.status, json.load(answer)
        except urllib.error.HTTPError as refused:
            return refused.code, json.load(refused)

    def must(self, method, path, body=None, status=(200, 201)):
        """The answer's data; any other status than those given is a failure."""
        got, answer = self.call(method, path, body)
        if got not in status:
            raise Failure("%s %s answered %d: %r" % (method, path, got, answer))
        return answer.get("data")

    def register_owner(self):
        status, body = self.call("POST", "/auth/register-gym", {
            "name": OWNER["name"], "phone": OWNER["phone"], "password": OWNER["password"],
            "password_confirmation": OWNER["password"], "locale": "fr",
            "gym": {"name": OWNER["gym"], "wilaya": OWNER["wilaya"]}})
        if status != 201:
            raise Failure("register-gym answered %d: %r" % (status, body))
        status, signed_in = self.call("POST", "/auth/login", {
            "login": OWNER["phone"], "password": OWNER["password"], "device_name": "members e2e"})
        if status != 200:
            raise Failure("auth/login answered %d: %r" % (status, signed_in))
        self.token = signed_in["data"]["token"]
        return body["data"]["gym"]["id"]

    def meta(self, gym_id):
        status, body = self.call("GET", "/gyms/%d/members" % gym_id)
        if status != 200:
            raise Failure("GET members answered %d: %r" % (status, body))
        return body["meta"]

    def total(self, gym_id):
        return self.meta(gym_id)["total"]


class Database:
    """This PC's own server database, read while the server runs."""

    def __init__(self, identifier):
        self.path = server_database(identifier)

    def rows(self, sql, *args):
        db = sqlite3.connect("file:%s?mode=ro" % self.path, uri=True)
        try:
            return db.execute(sql, args).fetchall()
        finally:
            db.close()

    def in_bin(self):
        return sorted(name for name, in self.rows(
            "SELECT full_name FROM gym_members WHERE deleted_at IS NOT NULL AND purge_at IS NOT NULL"))


def french(program, artifacts, api):
    steps = Steps(artifacts, "members-fr")
    program.store_local(dict(THIS_PC_SERVES, **{"corvel.lang": "fr"}))
    program.start(os.path.join(artifacts, "members-program.log"))
    wait_for_health()
    gym_id = api.register_owner()
    # The members already there (as another desk would have added them):
    # with the one added on the screen, two more than a page of the list. The
    # first has a membership paid in full, so that the "Active" filter would
    # show two members where "Owes money" shows one.
    seeded = api.meta(gym_id)["per_page"] + 1
    picked = [seeded_name(seeded), seeded_name(seeded - 1), seeded_name(1)]
    for number in range(1, seeded + 1):
        paid = {"duration_days": 30, "price": 2500, "amount_paid": 2500, "payment_method": "cash"}
        status, body = api.call("POST", "/gyms/%d/members" % gym_id,
                                {"full_name": seeded_name(number), "membership": paid if number == 1 else None})
        if status != 201:
            raise Failure("adding a member through the API answered %d: %r" % (status, body))
    Screen.wait_until("the sign-in page of this PC's server", sign_in_page_drawn, timeout=60)
    steps.save("sign-in")
    sign_in_by_typing(program, OWNER["phone"], OWNER["password"])
    shot = shown("the gym layout", lambda s: sidebar_side(s) == "left")
    steps.save("layout", shot)
    db = Database(program.identifier)

    # Plans: a plan of 3000 for 30 days (the dialog's default length).
    keys(click(*NAV_PLANS))
    steps.save("plans", shown("the plans page", lambda s: find(s, YELLOW, MAIN) is not None))
    keys(*from_heading(PLANS_HEADING, 1), ["key", "Return"])
    steps.save("plan-dialog", shown("the plan dialog", dialog_open("fr")))
    keys(click(*PLAN_NAME), SETTLE, type_text("Mensuel"), tab(1), type_text("3000"))
    time.sleep(0.3)
    shot = Screen.grab()
    steps.save("plan-filled", shot)
    press_found("save button in the plan dialog", shot, lambda s: find(s, YELLOW, DIALOG_FOOTER))
    steps.save("plan-card", shown("the plans page again", no_dialog("fr")))
    eventually("the plan is kept on this PC's server",
               lambda: db.rows("SELECT name, price, duration_days, sessions_limit, is_active FROM plans"),
               [("Mensuel", 3000, 30, None, 1)])

    # Members: a new one sold the plan with 2000 paid, the rest owed.
    keys(click(*NAV_MEMBERS))
    steps.save("members", shown("the members page", lambda s: len(discs(s)) >= 4))
    keys(*from_heading(MEMBERS_HEADING, 2), ["key", "Return"])
    steps.save("add-dialog", shown("the add dialog", dialog_open("fr")))
    # The name field has the focus; the paid amount is three stops after the length.
    keys(type_text(MEMBER["name"]), tab(1), type_text(MEMBER["phone"]), SETTLE, click(*MEMBERSHIP_DAYS), SETTLE,
         tab(3), ["key", "ctrl+a"], type_text("2000"))
    time.sleep(0.4)
    shot = Screen.grab()
    steps.save("add-filled", shot)
    press_found("save button in the add dialog", shot, lambda s: find(s, YELLOW, DIALOG_FOOTER))
    eventually("the member is registered with the next number",
               lambda: db.rows("SELECT member_number, full_name, phone FROM gym_members WHERE member_number > ?",
                               seeded), [(seeded + 1, MEMBER["name"], "+213661445566")])
    steps.save("member-created", shown("the dialog closed", no_dialog("fr")))
    member = db.rows("SELECT id FROM gym_members WHERE member_number = ?", seeded + 1)[0][0]
    today = datetime.datetime.now(zoneinfo.ZoneInfo("Africa/Algiers")).date()
    check("the membership sold with the member: the plan, price 3000, 2000 paid, 30 days from today",
          db.rows("SELECT p.name, m.price, m.amount_paid, m.status, m.payment_method, m.start_date, m.end_date "
                  "FROM memberships m JOIN plans p ON p.id = m.plan_id WHERE m.gym_member_id = ?", member),
          [("Mensuel", 3000, 2000, "active", "cash", today.isoformat(),
            (today + datetime.timedelta(days=30)).isoformat())])
    check("its payment of 2000", db.rows("SELECT amount, source, status FROM payments WHERE gym_member_id = ?",
                                         member), [(2000, "membership", "succeeded")])
    check("and its debt of 1000", db.rows("SELECT amount, paid_amount, remaining, settled_at FROM debts "
                                          "WHERE gym_member_id = ?", member), [(1000, 0, 1000, None)])

    # The list: a page of rows, as many as the screen holds.
    keys(click(*NAV_MEMBERS))
    shot = shown("the members list", lambda s: len(discs(s)) >= 4)
    steps.save("members-page-1", shot)
    full = len(discs(shot))

    # By name with the search box (third stop), then by the debt filter (fifth).
    keys(*from_heading(MEMBERS_HEADING, 3), type_text("nadia"))
    steps.save("search", shown("the one member found by name", rows(1)))
    keys(["key", "ctrl+a", "BackSpace"])
    shown("the whole list again", rows(full))
    keys(*from_heading(MEMBERS_HEADING, 5), ["key", "Down"])
    steps.save("owing", shown("the one member who owes money", rows(1)))
    keys(["key", "Up"])
    shown("the whole list again", rows(full))

    # Two on page 1 (newest first: the new member, then the last two seeded),
    # one on page 2 (Adhérent 02, then 01).
    first = discs(Screen.grab())
    keys(click(ROW_TICK_X, first[1] + 7))
    shot = shown("the selection bar", lambda s: discs(s) and discs(s)[0] > first[0])
    keys(click(ROW_TICK_X, discs(shot)[2] + 7))
    time.sleep(0.5)
    steps.save("selected-page-1", Screen.grab())
    keys(["mousemove", "--sync", "768", "600"], ["click", "--repeat", "40", "--delay", "20", "5"])
    time.sleep(0.6)
    keys(click(*PAGER_NEXT))
    shot = shown("page 2: Adhérent 02 and 01", rows(2))
    keys(click(ROW_TICK_X, discs(shot)[1] + 7))
    time.sleep(0.5)
    shot = Screen.grab()
    steps.save("selected-page-2", shot)
    press_found("\"Delete 3 members\" in the selection bar", shot, lambda s: bar_button(s, DANGER))
    shot = shown("the bulk dialog", dialog_open("fr"))
    steps.save("bulk-dialog", shot)
    press_found("confirmation in the bulk dialog", shot, lambda s: find(s, DANGER, DIALOG))
    eventually("the three selected members are in the bin", db.in_bin, sorted(picked))
    steps.save("bulk-done", shown("the bulk dialog closed", no_dialog("fr")))
    check("the list has three members fewer", api.total(gym_id), seeded + 1 - 3)

    # The bin (first stop after the heading): select all three (the header
    # box, after "Empty the bin") and restore them.
    keys(*from_heading(MEMBERS_HEADING, 1), ["key", "Return"])
    steps.save("bin", shown("the bin's three entries", rows(3)))
    keys(*from_heading(BIN_HEADING, 2), ["key", "space"])
    shot = shown("the bin's selection bar", lambda s: bar_button(s, YELLOW) is not None)
    steps.save("bin-selected", shot)
    press_found("\"Restore 3 members\" in the selection bar", shot, lambda s: bar_button(s, YELLOW))
    eventually("the bin is empty again", db.in_bin, [])
    steps.save("bin-restored", shown("the empty bin", rows(0)))
    check("every member is back in the list", api.total(gym_id), seeded + 1)
    check("no member is marked as deleted", db.rows("SELECT COUNT(*) FROM gym_members WHERE deleted_at IS NOT NULL"),
          [(0,)])
    # The back link comes just before the heading.
    keys(click(*BIN_HEADING), SETTLE, ["key", "shift+Tab", "Return"])
    steps.save("members-back", shown("the members list again", rows(full)))
    check("the program ends cleanly (fr)", program.stop(), 0)
    wait_port_free()


def arabic(program, artifacts, api):
    steps = Steps(artifacts, "members-ar")
    program.store_local({"corvel.lang": "ar"})
    program.start(os.path.join(artifacts, "members-program.log"))
    wait_for_health()
    gym_id = api.call("GET", "/me/managed-gyms")[1]["data"][0]["gym"]["id"]
    db = Database(program.identifier)
    # One member in the bin, so that the bin shows a row.
    member = db.rows("SELECT id FROM gym_members WHERE full_name = 'Adhérent 05'")[0][0]
    status, body = api.call("DELETE", "/gyms/%d/members/%s" % (gym_id, member))
    if status != 200:
        raise Failure("deleting a member through the API answered %d: %r" % (status, body))
    shot = shown("the gym layout, signed in from the kept token", lambda s: sidebar_side(s) == "right", timeout=60)
    steps.save("layout", shot)
    keys(click(*AR_NAV_MEMBERS))
    shot = shown("the members list", lambda s: len(discs(s, AR_ROW_DISC_X)) >= 4)
    steps.save("list", shot)
    check("the list is laid out right to left (sidebar on the right)", sidebar_side(shot), "right")
    keys(*from_heading(AR_MEMBERS_HEADING, 2), ["key", "Return"])
    steps.save("add-dialog", shown("the add dialog", dialog_open("ar")))
    keys(["key", "Escape"])
    shown("the list again", no_dialog("ar"))
    keys(*from_heading(AR_MEMBERS_HEADING, 1), ["key", "Return"])
    shot = shown("the bin's one entry, on the right", rows(1, AR_ROW_DISC_X))
    steps.save("bin", shot)
    # After the heading: "Empty the bin", the header box, the row's box, its "Restore".
    keys(*from_heading(AR_BIN_HEADING, 4), ["key", "Return"])
    eventually("the member restored from the Arabic bin", db.in_bin, [])
    steps.save("bin-restored", shown("the empty bin", rows(0, AR_ROW_DISC_X)))
    check("the program ends cleanly (ar)", program.stop(), 0)
    wait_port_free()


def main():
    parser = argparse.ArgumentParser()
    args = e2e_arguments(parser)

    if not enter_test_session(__file__):
        return 1
    with gym_pc_run(args, "members") as (program, root):
        first_start(args.identifier, root)
        api = Api()
        french(program, args.artifacts, api)
        arabic(program, args.artifacts, api)
    return 0


if __name__ == "__main__":
    run_script(main)
