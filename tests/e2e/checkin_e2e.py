#!/usr/bin/env python3
"""End-to-end test of check-in by the desk's keyboard card reader, through
the real program serving the gym itself (the server package beside the
program, behind its gateway on 127.0.0.1:47620), on a fresh profile, driven
with xdotool at the controls the page names to assistive technologies
(a11y.py):

  the owner (registered through the gateway's API, with two members who
  hold a card and a membership) signs in by typing, with the card reader
  turned on in this PC's settings → the members list, the search field
  focused → a card is "swiped" (its number typed as fast as a reader types
  it, then Enter) → the first member is checked in and the digits leave the
  search field again → the gateway stops answering (its port refuses every
  connection) → the same card is let in again from the check-in list this
  PC keeps, and so is the second member's card → the gateway answers again
  → the page sends what it let in.

Checked from outside: this PC's server database (one visit for the first
member after the first swipe; nothing new while the port is shut; after it
opens, still exactly one visit for the first member — the second entry the
same day is not counted again — and exactly one for the second), the page's
own storage (the check-in list kept on this PC before the gateway goes) and
its accessible tree (the members listed, the search field, the toasts, the
offline bar). A screenshot of every step goes into the artifacts folder
(checkin-<n>-<step>.png).

Like the offline run, it shuts the gateway's port with a firewall rule in a
private network namespace of its own (entered with unshare when needed).

usage: checkin_e2e.py <program> [--identifier ID] [--artifacts DIR]
       checkin_e2e.py --skip REASON      (prints the reason, exits 77)

The gateway's port is fixed, so this test holds the same CTest lock as the
other tests that listen on it.
"""
import json
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from a11y import words  # noqa: E402
from gym_pc_e2e import THIS_PC_SERVES, Steps, local_health, wait_for_health, wait_port_free  # noqa: E402
from members_e2e import OWNER, WAIT, Database, Desk, eventually, open_page, settled_shot  # noqa: E402
from offline_e2e import Api, Gateway, cut_off_main  # noqa: E402
from web_e2e import Failure, Screen, check, reader_types, run_script, sidebar_side, sign_in_by_typing, \
    sign_in_page_drawn  # noqa: E402

LANG = "en"
# Two members with a card each: a ten-digit number, as most readers type it.
MEMBERS = [{"full_name": "Samir Benali", "badge_number": "4001234567"},
           {"full_name": "Yasmine Rahmani", "badge_number": "4007654321"}]


def set_up_gym(api):
    """The owner and their gym, and the two members with a paid month each."""
    gym = api.must("POST", "/auth/register-gym", {
        "name": OWNER["name"], "phone": OWNER["phone"], "password": OWNER["password"],
        "password_confirmation": OWNER["password"], "locale": "en",
        "gym": {"name": OWNER["gym"], "wilaya": OWNER["wilaya"]}})["gym"]
    api.token = api.must("POST", "/auth/login", {"login": OWNER["phone"], "password": OWNER["password"],
                                                 "device_name": "check-in e2e"})["token"]
    ids = []
    for member in MEMBERS:
        created = api.must("POST", "/gyms/%d/members" % gym["id"], dict(member, membership={
            "duration_days": 30, "price": 2500, "amount_paid": 2500, "payment_method": "cash"}))
        ids.append(created["id"])
    return gym["id"], ids


def swipe(number):
    """A card reader: the digits in a burst, then Enter."""
    reader_types(number)


def visits(db, member_id):
    return db.rows("SELECT COUNT(*), MIN(method) FROM checkins WHERE gym_member_id = ? AND voided_at IS NULL",
                   member_id)[0]


def run(program, artifacts, device):
    steps = Steps(artifacts, "checkin")
    gateway = Gateway()
    api = Api(device)
    program.store_local(dict(THIS_PC_SERVES, **{"corvel.lang": LANG, "tarvo.deviceId": device,
                                               "tarvo.cardReader": json.dumps({"enabled": True, "format": "decimal"})}))
    program.start(os.path.join(artifacts, "checkin-program.log"))
    wait_for_health(timeout=180)
    gym_id, (first, second) = set_up_gym(api)
    db = Database(program.identifier)

    Screen.wait_until("the sign-in page of this PC's server", sign_in_page_drawn, timeout=60)
    sign_in_by_typing(program, OWNER["phone"], OWNER["password"])
    steps.save("layout", Screen.wait_until("the gym layout", lambda s: sidebar_side(s) == "left", timeout=60))
    ui = Desk(program)
    open_page(ui, LANG, "nav.members", "members.title")
    # Newest first.
    listed = [m["full_name"] for m in MEMBERS[::-1]]
    ui.wait_listed("the two members", listed)
    steps.save("members", settled_shot(ui))
    # The gym opened, so the page fetches its check-in list at once: the
    # offline swipes below are decided from it.
    deadline = time.time() + 60
    while not program.keeps("roster:%d" % gym_id):
        if time.time() > deadline:
            raise Failure("the page never kept the gym's check-in list on this PC")
        time.sleep(0.5)

    search = words(LANG, "members.searchPlaceholder")
    field = ui.focus("textbox", search)
    swipe(MEMBERS[0]["badge_number"])
    ui.rest_pointer()
    ui.wait_toast(words(LANG, "cardReader.welcome", name=MEMBERS[0]["full_name"]))
    eventually("the first member is checked in by the card", lambda: visits(db, first), (1, "nfc"), timeout=WAIT)
    ui.settle_text(field, lambda have: have == "", "nothing (the card's digits leave it)")
    steps.save("checked-in", settled_shot(ui))
    check("both members are still listed (the swipe did not search)", ui.listed(), listed)

    gateway.shut()
    check("the gateway no longer answers", local_health(), None)
    # Both let in from the list this PC keeps. Each card waits until the
    # toasts before it have gone, so that the one it shows is its own. The
    # members list tells how long ago each visit was, so the screen never
    # settles: the toasts are taken as they show.
    for member, name in ((MEMBERS[0], "again-offline"), (MEMBERS[1], "second-offline")):
        ui.until("the toasts gone", lambda: not ui.toasts(), timeout=WAIT)
        swipe(member["badge_number"])
        ui.wait_toast(words(LANG, "cardReader.welcome", name=member["full_name"]))
        steps.save(name, Screen.grab())
        ui.settle_text(field, lambda have: have == "", "nothing (the card's digits leave it)")
    check("nothing reached the server while it could not be reached",
          (visits(db, first)[0], visits(db, second)[0]), (1, 0))
    # The page notices on its next request (the editor heartbeat, every 15 s).
    ui.until("the offline bar", lambda: ui.offline_bar(LANG) is not None, timeout=60)
    steps.save("offline-bar", Screen.grab())

    gateway.open()
    eventually("the second member's visit reaches the server once", lambda: visits(db, second), (1, "nfc"),
               timeout=90)
    ui.until("the bar gone", lambda: ui.offline_bar(LANG) is None, timeout=60)
    steps.save("sent", Screen.grab())
    ui.until("nothing left to send", lambda: not ui.unsent(LANG), timeout=60)
    check("the first member still has exactly one visit", visits(db, first), (1, "nfc"))
    check("the second member has exactly one visit", visits(db, second), (1, "nfc"))
    found = api.must("GET", "/gyms/%d/attendance/members?q=Yasmine" % gym_id, status=(200,))
    check("the desk's member search gives the member with their card",
          [(m["full_name"], m.get("badge_number")) for m in found],
          [(MEMBERS[1]["full_name"], MEMBERS[1]["badge_number"])])
    check("the program ends cleanly", program.stop(), 0)
    wait_port_free()


def main():
    return cut_off_main(__file__, "checkin", run)


if __name__ == "__main__":
    run_script(main)
