#!/usr/bin/env python3
"""End-to-end test of the gym's core data through the real program serving
the gym itself (the server package beside the program, behind its gateway on
127.0.0.1:47620), driven like a user with xdotool on a fresh profile, at the
controls the page names to assistive technologies (a11y.py):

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
the bin, then restored), the gateway's API, the page's accessible tree
(which members each list shows, the dialogs, the ticked boxes, the toasts)
and the screen (where the sidebar is). A screenshot of every step goes into
the artifacts folder (members-<lang>-<n>-<step>.png).

usage: members_e2e.py <program> [--identifier ID] [--artifacts DIR]
       members_e2e.py --skip REASON      (prints the reason, exits 77)

The gateway's port is fixed, so this test holds the same CTest lock as the
other tests that listen on it.
"""
import argparse
import datetime
import json
import os
import re
import sqlite3
import sys
import time
import urllib.error
import urllib.request
import zoneinfo

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from a11y import ROLES, WAIT, Atspi, Control, Ui, _children, _collection_matches, _safe, words  # noqa: E402
from gym_pc_e2e import (LOCAL, THIS_PC_SERVES, Steps, click, dialog_open, first_start, gym_pc_run, keys,  # noqa: E402
                        server_database, wait_for_health, wait_port_free)
from web_e2e import (SCREEN, Failure, Screen, check, e2e_arguments, eventually, enter_test_session,  # noqa: E402
                     run_script, sidebar_side, sign_in_by_typing, sign_in_page_drawn)

OWNER = {"name": "Amel Haddad", "phone": "0555123456", "password": "iron-club-2025", "gym": "Iron Club Oran",
         "wilaya": "Oran"}
MEMBER = {"name": "Nadia Cherif", "phone": "0661 44 55 66"}


def seeded_name(number):
    """The name of a member added through the API."""
    return "Adhérent %02d" % number


# Colours and points of the test's screen (SCREEN), as old screenshots show
# them, with the helpers that look for them on a screenshot: for the scripts
# that still find controls there. The runs below find them in the page's
# accessible tree (Desk).
YELLOW = (245, 197, 24)      # a primary button
AVATAR = (245, 233, 187)     # a member's initials disc without a photo
NAV_MEMBERS = (82, 331)
MEMBERS_HEADING = (340, 104)
MEMBERSHIP_DAYS = (790, 700)
# A column through the left part of the initials discs in the members list.
ROW_DISC_X = 345
# The footer of a dialog as tall as the screen allows (the plan and add dialogs).
DIALOG_FOOTER = (304, 706, 976, 778)
SETTLE = ["sleep", "0.4"]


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


def shown(what, condition, timeout=90):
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


def no_dialog(lang):
    opened = dialog_open(lang)
    return lambda shot: not opened(shot)


def press_found(what, shot, locate):
    point = locate(shot)
    if point is None:
        raise Failure("no %s on the screen" % what)
    keys(click(*point))


# The page as assistive technologies see it: a11y.Ui with what these runs
# need besides.

def descendants(node, roles=None):
    """The controls under `node` (not itself), of `roles` when given."""
    found = _collection_matches(node, roles)
    if found is None:
        found = [c for c in (Control(child, _safe(child.get_role_name, "") or "", _safe(child.get_name, "") or "")
                             for child in _all_under(node)) if roles is None or _safe(c.node.get_role) in roles]
    return found


def _all_under(node, depth=0):
    for child in _children(node):
        yield child
        if depth < 60:
            yield from _all_under(child, depth + 1)


def text_of(node):
    """The text a node and those under it hold, blanks folded: what a
    screen reader reads out for it."""
    parts = [Control(node, "", "").text()] + [c.text() for c in descendants(node)]
    return " ".join(" ".join(parts).replace("\ufffc", " ").split())



class Desk(Ui):
    """The program's page found by role and accessible name.

    Besides a11y.Ui: a click first brings the control into the view of whatever
    scrolls it (a field of a long dialog can be on the screen yet under the
    dialog's footer) and waits until it stops moving; controls inside a
    dialog; a <select>'s option chosen with the keyboard; the members a
    table lists; the toasts; the offline bar."""

    def point(self, control, timeout=90):
        control.scroll_into_view()
        return Ui.point(self, control, timeout)

    def grab(self, control, timeout=WAIT):
        """Gives the control the keyboard's focus without a click (a click on
        a <select> opens its list)."""
        deadline = time.time() + timeout
        while not control.focused:
            _safe(lambda: Atspi.Component.grab_focus(control.node))
            until = time.time() + 2
            while time.time() < until and not control.focused:
                time.sleep(0.1)
            if time.time() > deadline:
                raise Failure("%r never took the focus" % control)
        return control

    def choose(self, name, option, timeout=WAIT):
        """Chooses `option` in the <select> named `name` with the arrow keys
        on it, and waits until it is the chosen one."""
        box = self.wait_for("combobox", name, timeout=timeout)
        options = descendants(box.node, ROLES["menuitem"])
        names = [" ".join(o.name.split()) for o in options]
        if option not in names:
            raise Failure("the list %r has no option %r (it has %r)" % (name, option, names))
        self.grab(box)
        now = [i for i, o in enumerate(options) if o.has_selected()]
        wanted = names.index(option)
        steps = wanted - (now[0] if now else 0)
        if steps:
            self.press(*(["Down"] * steps if steps > 0 else ["Up"] * -steps))
        deadline = time.time() + timeout
        while not options[wanted].has_selected():
            if time.time() > deadline:
                raise Failure("%r was never chosen in the list %r (chosen: %r)" % (
                    option, name, [o.name for o in options if o.has_selected()]))
            time.sleep(0.2)
        return box

    def dialog(self, title, timeout=WAIT):
        return self.wait_for("dialog", title, timeout=timeout, enabled=False)

    def in_dialog(self, title, role, name, timeout=WAIT):
        """The enabled control of `role` named `name` inside the dialog titled
        `title` (not one of the page under it, which may have the same name)."""
        deadline = time.time() + timeout
        while True:
            for box in self.find("dialog", title):
                for control in descendants(box.node, ROLES[role]):
                    drawn = (control.rect() or (0, 0, 0, 0))[2] > 0
                    if " ".join(control.name.split()) == name and control.enabled and drawn:
                        return control
            if time.time() > deadline:
                inside = [c for box in self.find("dialog", title) for c in descendants(box.node, ROLES[role])]
                raise Failure("no enabled %s named %r in the dialog %r after %d s; there were: %s" % (
                    role, name, title, timeout, "; ".join(repr(c) for c in inside) or "no such dialog"))
            time.sleep(0.25)

    def click_in(self, title, role, name, timeout=WAIT):
        return self.press_on(self.in_dialog(title, role, name, timeout))

    def table_rows(self):
        """The body rows of the page's tables, top to bottom: (row, the
        member it names or its text)."""
        rows = []
        for row in self.controls((Atspi.Role.TABLE_ROW,)):
            under = descendants(row.node)
            if not any(_safe(c.node.get_role) == Atspi.Role.TABLE_CELL for c in under):
                continue  # the header row
            named = [c.name for c in under if _safe(c.node.get_role) in (Atspi.Role.LINK, Atspi.Role.CHECK_BOX)
                     and c.name]
            rows.append((row, named[0] if named else text_of(row.node)))
        return rows

    def listed(self):
        """The members the page's list shows, top to bottom."""
        return [name for _, name in self.table_rows()]

    def wait_listed(self, what, expected, timeout=WAIT, key=None):
        """Waits until the list shows `expected` (in that order, or compared
        through `key`, e.g. sorted); the list."""
        deadline = time.time() + timeout
        while True:
            got = self.listed()
            if (key(got) if key else got) == expected:
                return got
            if time.time() > deadline:
                raise Failure("the list never showed %s: %r (it shows %r)" % (what, expected, got))
            time.sleep(0.3)

    def toasts(self):
        """What the toasts on the screen say. Their region stays in the page
        while it lives: it is looked for once, so that a toast's few seconds
        are not spent walking the whole page."""
        region = getattr(self, "_toasts", None)
        if region is None or not (_safe(region.get_name, "") or "").startswith("Notifications"):
            found = [c.node for c in self.controls((Atspi.Role.LANDMARK,)) if c.name.startswith("Notifications")]
            if not found:
                return []
            region = self._toasts = found[0]
        return [" ".join(c.name.split()) for c in descendants(region, ROLES["row"]) if c.name]

    def wait_toast(self, text, timeout=WAIT):
        """Waits for a toast saying `text` (or matching a pattern); its text."""
        deadline = time.time() + timeout
        while True:
            for said in self.toasts():
                if (text.search(said) if isinstance(text, re.Pattern) else said == text):
                    return said
            if time.time() > deadline:
                raise Failure("no toast saying %r after %d s (there were %r)" % (
                    text.pattern if isinstance(text, re.Pattern) else text, timeout, self.toasts()))
            time.sleep(0.2)

    def says(self, text):
        """Whether something on the page is named `text` or holds it as its
        whole text (a badge, a status line)."""
        for control in self.controls():
            if " ".join(control.name.split()) == text or " ".join(control.text().split()) == text:
                if (control.rect() or (0, 0, 0, 0))[2] > 0:
                    return True
        return False

    def offline_bar(self, lang):
        """The text of the bar that says this PC has no connection, or None."""
        title = words(lang, "offline.bannerTitle")
        for bar in self.controls((Atspi.Role.STATUS_BAR,)):
            text = text_of(bar.node)
            if text.startswith(title):
                return text
        return None

    def status_bars(self):
        """What the page's status bars say."""
        return [text_of(bar.node) for bar in self.controls((Atspi.Role.STATUS_BAR,))]

    def unsent(self, lang):
        """What the page's bars say about what this PC has not yet sent to
        the server (offline, waiting, sending): nothing once all is sent."""
        title = words(lang, "offline.bannerTitle")
        waiting = [sentence(lang, "offline.%s_%s" % (state, form)) for state in ("waiting", "sending")
                   for form in ("one", "other")]
        return [text for text in self.status_bars() if text.startswith(title) or any(p.search(text) for p in waiting)]

    def until(self, what, condition, timeout=WAIT):
        """Polls `condition()` until it holds; a Failure naming `what` after
        `timeout` seconds."""
        deadline = time.time() + timeout
        while not condition():
            if time.time() > deadline:
                raise Failure("the page never showed %s in %d s" % (what, timeout))
            time.sleep(0.25)


def sentence(lang, key, **known):
    """The page's sentence for `key` as a pattern, the values not known
    beforehand (a count, minutes, a time) matched by any word."""
    text = words(lang, key, **known)
    return re.compile(r"\S+".join(re.escape(part) for part in re.split(r"\{\{\w+\}\}", text)))


def open_page(ui, lang, nav, title):
    """Clicks the sidebar's item (the dictionary key of its text) and waits for
    the page's heading."""
    ui.click("link", words(lang, nav))
    ui.wait_for("heading", words(lang, title), enabled=False)
    ui.rest_pointer()


def settled_shot(ui):
    """The screen with the pointer out of the way, once it stops changing."""
    ui.rest_pointer()
    return Screen.settled()


def price_label(lang, key):
    """A money field's label ("Prix (DA)"): the dinar's sign in the page's language."""
    return words(lang, key, currency="دج" if lang == "ar" else "DA")


class Api:
    """The gateway's API, as the owner; with a device id, naming that desk
    (X-Desk-Device) as the page does, and with a language, asking for its
    answers in it."""

    def __init__(self, device=None, language=None, timeout=90):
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
    wait_for_health(timeout=180)
    gym_id = api.register_owner()
    # The members already there (as another desk would have added them):
    # with the one added on the screen, two more than a page of the list. The
    # first has a membership paid in full, so that the "Active" filter would
    # show two members where "Owes money" shows one.
    per_page = api.meta(gym_id)["per_page"]
    seeded = per_page + 1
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
    steps.save("layout", Screen.wait_until("the gym layout", lambda s: sidebar_side(s) == "left", timeout=60))
    ui = Desk(program)
    db = Database(program.identifier)

    # Plans: a plan of 3000 for 30 days (the dialog's default length).
    open_page(ui, "fr", "nav.plans", "plans.title")
    steps.save("plans", Screen.settled())
    new_plan = words("fr", "plans.add")
    ui.click("button", new_plan)
    ui.dialog(new_plan)
    steps.save("plan-dialog", settled_shot(ui))
    ui.wait_state("textbox", words("fr", "terms.durationDays"), "30 days long", lambda c: c.text() == "30")
    ui.type_into("textbox", words("fr", "plans.name"), "Mensuel")
    ui.type_into("textbox", words("fr", "plans.price"), "3000")
    steps.save("plan-filled", settled_shot(ui))
    ui.click_in(new_plan, "button", words("fr", "common.save"))
    ui.wait_gone("dialog", new_plan)
    ui.wait_for("heading", "Mensuel", enabled=False)
    steps.save("plan-card", settled_shot(ui))
    eventually("the plan is kept on this PC's server",
               lambda: db.rows("SELECT name, price, duration_days, sessions_limit, is_active FROM plans"),
               [("Mensuel", 3000, 30, None, 1)], timeout=WAIT)

    # Members: a new one sold the plan with 2000 paid, the rest owed.
    # Newest first: a page of the seeded ones, from the last.
    first_page = [seeded_name(n) for n in range(seeded, seeded - per_page, -1)]
    open_page(ui, "fr", "nav.members", "members.title")
    ui.wait_listed("the first page of members", first_page)
    steps.save("members", settled_shot(ui))
    new_member = words("fr", "members.add")
    ui.click("button", new_member)
    ui.dialog(new_member)
    steps.save("add-dialog", settled_shot(ui))
    ui.type_into("textbox", words("fr", "members.fullName"), MEMBER["name"])
    ui.type_into("textbox", words("fr", "members.phone"), MEMBER["phone"])
    # The membership fields take the first plan's price and length once the
    # plans are in; the paid amount starts at the whole price.
    price = ui.wait_state("textbox", price_label("fr", "terms.price"), "the plan's price", lambda c: c.text() == "3000")
    check("the membership sold with the member is the new plan's",
          [o.name.split(" — ")[0] for o in descendants(ui.wait_for("combobox", words("fr", "terms.plan")).node,
                                                       ROLES["menuitem"]) if o.has_selected()], ["Mensuel"])
    check("for the plan's 30 days", ui.wait_for("textbox", words("fr", "terms.durationDays")).text(), "30")
    ui.type_into("textbox", price_label("fr", "terms.amountPaid"), "2000", replace=True)
    check("the price is still the plan's", price.text(), "3000")
    steps.save("add-filled", settled_shot(ui))
    ui.click_in(new_member, "button", words("fr", "common.save"))
    ui.wait_toast(words("fr", "members.createdToast", number=seeded + 1))
    eventually("the member is registered with the next number",
               lambda: db.rows("SELECT member_number, full_name, phone FROM gym_members WHERE member_number > ?",
                               seeded), [(seeded + 1, MEMBER["name"], "+213661445566")], timeout=WAIT)
    # The dialog closes on the new member's page.
    ui.wait_gone("dialog", new_member)
    ui.wait_for("heading", MEMBER["name"], enabled=False)
    steps.save("member-created", settled_shot(ui))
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

    # The list: a page of members, the new one first.
    page_1 = [MEMBER["name"]] + first_page[:-1]
    open_page(ui, "fr", "nav.members", "members.title")
    ui.wait_listed("page 1, the new member first", page_1)
    steps.save("members-page-1", settled_shot(ui))

    # By name with the search box, then by the debt filter.
    search = words("fr", "members.searchPlaceholder")
    ui.type_into("textbox", search, "nadia")
    ui.wait_listed("the one member found by name", [MEMBER["name"]])
    steps.save("search", settled_shot(ui))
    ui.type_into("textbox", search, "", replace=True)
    ui.wait_listed("the whole list again", page_1)
    debts = words("fr", "debts.title")
    ui.choose(debts, words("fr", "debts.filterOwing"))
    ui.wait_listed("the one member who owes money", [MEMBER["name"]])
    steps.save("owing", settled_shot(ui))
    ui.choose(debts, words("fr", "debts.filterAll"))
    ui.wait_listed("the whole list again", page_1)

    # Two on page 1 (newest first: the new member, then the last two seeded),
    # one on page 2 (Adhérent 02, then 01).
    for name in picked[:2]:
        ui.click("checkbox", name)
        ui.wait_state("checkbox", name, "ticked", lambda c: c.checked)
    ui.wait_for("button", words("fr", "members.bulk.archive_other", count=2))
    steps.save("selected-page-1", settled_shot(ui))
    ui.click("button", "2 / 2")
    ui.wait_listed("page 2: Adhérent 02 and 01", [seeded_name(2), seeded_name(1)])
    ui.click("checkbox", picked[2])
    ui.wait_state("checkbox", picked[2], "ticked", lambda c: c.checked)
    delete = words("fr", "members.bulk.archive_other", count=3)
    ui.wait_for("button", delete)
    steps.save("selected-page-2", settled_shot(ui))
    ui.click("button", delete)
    bulk = words("fr", "members.bulk.archiveTitle_other", count=3)
    check("the bulk dialog names the three selected members",
          sorted(c.name for c in descendants(ui.dialog(bulk).node, (Atspi.Role.LIST_ITEM,))), sorted(picked))
    steps.save("bulk-dialog", settled_shot(ui))
    ui.click_in(bulk, "button", delete)
    ui.wait_toast(words("fr", "members.bulk.archived_other", count=3))
    eventually("the three selected members are in the bin", db.in_bin, sorted(picked), timeout=WAIT)
    ui.wait_gone("dialog", bulk)
    steps.save("bulk-done", settled_shot(ui))
    check("the list has three members fewer", api.total(gym_id), seeded + 1 - 3)

    # The bin: select all three with the header box and restore them.
    bin_title = words("fr", "bin.title")
    ui.click("link", words("fr", "bin.openCount", count=3))
    heading = ui.wait_for("heading", bin_title, enabled=False)
    ui.wait_listed("the bin's three entries", sorted(picked), key=sorted)
    steps.save("bin", settled_shot(ui))
    everyone = words("fr", "bin.selectAll")
    ui.click("checkbox", everyone)
    ui.wait_state("checkbox", everyone, "ticked", lambda c: c.checked)
    restore = words("fr", "bin.restoreCount_other", count=3)
    ui.wait_for("button", restore)
    steps.save("bin-selected", settled_shot(ui))
    ui.click("button", restore)
    eventually("the bin is empty again", db.in_bin, [], timeout=WAIT)
    ui.wait_for("heading", words("fr", "bin.empty"), enabled=False)
    ui.wait_listed("the empty bin", [])
    steps.save("bin-restored", settled_shot(ui))
    check("every member is back in the list", api.total(gym_id), seeded + 1)
    check("no member is marked as deleted", db.rows("SELECT COUNT(*) FROM gym_members WHERE deleted_at IS NOT NULL"),
          [(0,)])
    back_to_members(ui, "fr", heading)
    ui.wait_listed("the members list again", page_1)
    steps.save("members-back", settled_shot(ui))
    check("the program ends cleanly (fr)", program.stop(), 0)
    wait_port_free()


def back_to_members(ui, lang, heading):
    """The bin's link back to the members list: the one just above the bin's
    heading (the sidebar and the header have links of that name too)."""
    x, y, width, _ = heading.rect()
    ui.click("link", words(lang, "members.title"), within=(x, y - 60, x + width, y))
    ui.wait_for("heading", words(lang, "members.title"), enabled=False)


def arabic(program, artifacts, api):
    steps = Steps(artifacts, "members-ar")
    program.store_local({"corvel.lang": "ar"})
    program.start(os.path.join(artifacts, "members-program.log"))
    wait_for_health(timeout=180)
    gym_id = api.call("GET", "/me/managed-gyms")[1]["data"][0]["gym"]["id"]
    db = Database(program.identifier)
    per_page = api.meta(gym_id)["per_page"]
    # One member in the bin, so that the bin shows a row.
    member = db.rows("SELECT id FROM gym_members WHERE full_name = 'Adhérent 05'")[0][0]
    status, body = api.call("DELETE", "/gyms/%d/members/%s" % (gym_id, member))
    if status != 200:
        raise Failure("deleting a member through the API answered %d: %r" % (status, body))
    steps.save("layout", Screen.wait_until("the gym layout, signed in from the kept token",
                                           lambda s: sidebar_side(s) == "right", timeout=60))
    ui = Desk(program)
    open_page(ui, "ar", "nav.members", "members.title")
    ui.until("a full page of members", lambda: len(ui.listed()) == per_page)
    shot = settled_shot(ui)
    steps.save("list", shot)
    check("the list is laid out right to left (sidebar on the right)", sidebar_side(shot), "right")
    first = ui.listed()[0]
    box, link = ui.wait_for("checkbox", first), ui.wait_for("link", first)
    check("a row's box is right of the member's name", box.rect()[0] > link.rect()[0] + link.rect()[2], True)
    new_member = words("ar", "members.add")
    ui.click("button", new_member)
    ui.dialog(new_member)
    steps.save("add-dialog", settled_shot(ui))
    ui.wait_for("textbox", words("ar", "members.fullName"), check=lambda c: c.focused)
    ui.press("Escape")
    ui.wait_gone("dialog", new_member)
    ui.click("link", words("ar", "bin.openCount", count=1))
    ui.wait_for("heading", words("ar", "bin.title"), enabled=False)
    ui.wait_listed("the bin's one entry", ["Adhérent 05"])
    steps.save("bin", settled_shot(ui))
    ui.click("button", words("ar", "bin.restore"))
    eventually("the member restored from the Arabic bin", db.in_bin, [], timeout=WAIT)
    ui.wait_for("heading", words("ar", "bin.empty"), enabled=False)
    steps.save("bin-restored", settled_shot(ui))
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
