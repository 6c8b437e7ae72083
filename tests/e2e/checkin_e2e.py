#!/usr/bin/env python3
"""End-to-end test of check-in by the desk's keyboard card reader, through
the real program serving the gym itself (the server package beside the
program, behind its gateway on 127.0.0.1:47620), on a fresh profile, driven
with xdotool:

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
same day is not counted again — and exactly one for the second), and the
screen. A screenshot of every step goes into the artifacts folder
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
from gym_pc_e2e import THIS_PC_SERVES, Steps, click, keys, local_health, tab, wait_for_health, wait_port_free  # noqa: E402
from members_e2e import MEMBERS_HEADING, NAV_MEMBERS, OWNER, Database, discs, eventually, shown  # noqa: E402
from offline_e2e import Api, Gateway, banner_shown, cut_off_main  # noqa: E402
from web_e2e import Screen, check, run_script, sidebar_side, sign_in_by_typing, sign_in_page_drawn  # noqa: E402

# Two members with a card each: a ten-digit number, as most readers type it.
MEMBERS = [{"full_name": "Samir Benali", "badge_number": "4001234567"},
           {"full_name": "Yasmine Rahmani", "badge_number": "4007654321"}]
# The text of the members page's search field (the third stop after its
# heading), right of where the caret of an empty field blinks. Typed text is
# near black; the placeholder is a grey no darker than (107, 107, 101).
SEARCH_TEXT = (306, 178, 670, 198)
DARKEST_PLACEHOLDER = 315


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
    """A card reader: the digits 15 ms apart, then Enter."""
    keys(["type", "--delay", "15", number], ["key", "Return"])


def search_is_empty(shot):
    x0, y0, x1, y1 = SEARCH_TEXT
    return not any(sum(Screen.at(shot, x, y)) < DARKEST_PLACEHOLDER - 60
                   for y in range(y0, y1) for x in range(x0, x1, 2))


def visits(db, member_id):
    return db.rows("SELECT COUNT(*), MIN(method) FROM checkins WHERE gym_member_id = ? AND voided_at IS NULL",
                   member_id)[0]


def run(program, artifacts, device):
    steps = Steps(artifacts, "checkin")
    gateway = Gateway()
    api = Api(device)
    program.store_local(dict(THIS_PC_SERVES, **{"corvel.lang": "en", "tarvo.deviceId": device,
                                               "tarvo.cardReader": json.dumps({"enabled": True, "format": "decimal"})}))
    program.start(os.path.join(artifacts, "checkin-program.log"))
    wait_for_health()
    gym_id, (first, second) = set_up_gym(api)
    db = Database(program.identifier)

    Screen.wait_until("the sign-in page of this PC's server", sign_in_page_drawn, timeout=60)
    sign_in_by_typing(program, OWNER["phone"], OWNER["password"])
    steps.save("layout", shown("the gym layout", lambda s: sidebar_side(s) == "left"))
    keys(click(*NAV_MEMBERS))
    steps.save("members", shown("the two members", lambda s: len(discs(s)) == len(MEMBERS)))
    # The gym opened, so the page fetches its check-in list at once.
    time.sleep(4)

    keys(click(*MEMBERS_HEADING), tab(3))
    swipe(MEMBERS[0]["badge_number"])
    eventually("the first member is checked in by the card", lambda: visits(db, first), (1, "nfc"), timeout=20)
    shot = shown("the search field empty again", search_is_empty, timeout=10)
    steps.save("checked-in", shot)
    check("both members are still listed (the swipe did not search)", len(discs(shot)), len(MEMBERS))

    gateway.shut()
    check("the gateway no longer answers", local_health(), None)
    # The members list tells how long ago each visit was, so the screen never
    # settles: the toasts are taken as they show.
    swipe(MEMBERS[0]["badge_number"])
    time.sleep(1.0)
    steps.save("again-offline", Screen.grab())
    swipe(MEMBERS[1]["badge_number"])
    time.sleep(1.0)
    steps.save("second-offline", Screen.grab())
    check("nothing reached the server while it could not be reached",
          (visits(db, first)[0], visits(db, second)[0]), (1, 0))
    # The page notices on its next request (the editor heartbeat, every 15 s).
    steps.save("offline-bar", shown("the offline bar", banner_shown, timeout=45))

    gateway.open()
    eventually("the second member's visit reaches the server once", lambda: visits(db, second), (1, "nfc"),
               timeout=75)
    steps.save("sent", shown("the bar gone", lambda s: not banner_shown(s), timeout=30))
    time.sleep(3)
    check("the first member still has exactly one visit", visits(db, first), (1, "nfc"))
    check("the second member has exactly one visit", visits(db, second), (1, "nfc"))
    found = api.must("GET", "/gyms/%d/attendance/members?q=Yasmine" % gym_id, status=(200,))
    check("the desk's member search gives the member with their card",
          [(m["full_name"], m.get("badge_number")) for m in found], [(MEMBERS[1]["full_name"], MEMBERS[1]["badge_number"])])
    check("the program ends cleanly", program.stop(), 0)
    wait_port_free()


def main():
    return cut_off_main(__file__, "checkin", run)


if __name__ == "__main__":
    run_script(main)
