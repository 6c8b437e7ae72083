#!/usr/bin/env python3
"""End-to-end test of the front desk working while the gym server cannot be
reached, through the real program serving the gym itself (the server
package beside the program, behind its gateway on 127.0.0.1:47620), on a
fresh profile, driven with xdotool:

  the owner (registered through the gateway's API, with this PC claimed as
  the gym's editor device under the page's own device id) signs in by
  typing → the members list, while the page keeps its desk copy → the
  gateway stops answering (its port refuses every connection) → "New
  member" with the plan's membership, 1000 of 3000 paid → the list, the new member marked "Not sent yet" → the gateway
  answers again → the page sends the change by itself.

Checked from outside: this PC's server database (nothing arrives while the
port is shut; afterwards the member exactly once, with the number the page
proposed, the membership, its payment of 1000 and its debt of 2000), the
gateway's API and the screen. A screenshot of every step goes into the
artifacts folder (offline-<n>-<step>.png).

The server is made unreachable with a firewall rule on the gateway's port,
so the test runs in a private network namespace of its own (it enters one
with unshare when it is not in one); the server itself keeps running, as
it does when a desk loses the network.

usage: offline_e2e.py <program> [--identifier ID] [--artifacts DIR]
       offline_e2e.py --skip REASON      (prints the reason, exits 77)

The gateway's port is fixed, so this test holds the same CTest lock as the
other tests that listen on it.
"""
import argparse
import datetime
import os
import secrets
import shutil
import subprocess
import sys
import time
import zoneinfo

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gym_pc_e2e import THIS_PC_SERVES, Steps, click, dialog_open, first_start, gym_pc_run, keys, local_health, tab, \
    type_text, wait_for_health, wait_port_free  # noqa: E402
from members_e2e import (Api as MembersApi, DIALOG_FOOTER, MEMBERSHIP_DAYS, NAV_MEMBERS, OWNER, SETTLE, YELLOW, Database,  # noqa: E402
                         discs, eventually, find, near, no_dialog, press_found, shown)
from web_e2e import (SKIP, Failure, Screen, check, e2e_arguments, enter_test_session, run_script,  # noqa: E402
                     sidebar_side, sign_in_by_typing, sign_in_page_drawn)

PORT = 47620
MEMBER = {"name": "Nadia Cherif", "phone": "0661 44 55 66"}
SEEDED = ["Samir Benali", "Yasmine Rahmani"]
# The bar under the header while the page is offline, and where the members
# page's heading is then (the bar pushes the page down).
BANNER = (1000, 95)
BANNER_COLOUR = (230, 218, 208)
OFFLINE_MEMBERS_HEADING = (340, 141)
# The "Not sent yet" mark after a member's name (a warning-coloured icon).
NOT_SENT = (146, 64, 14)
NAMESPACE_FLAG = "TARVO_OFFLINE_E2E_NETNS"


def enter_private_network(script):
    """Runs `script` again in a network namespace of its own (only a loopback
    interface), where shutting the gateway's port touches nothing else."""
    if os.environ.get(NAMESPACE_FLAG) == "1":
        subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
        return
    unshare = shutil.which("unshare")
    if not unshare or not shutil.which("nft") or not shutil.which("ip"):
        print("SKIP: needs unshare, ip and nft to cut the gateway off")
        sys.exit(SKIP)
    argv = [unshare, "--net"] + ([] if os.geteuid() == 0 else ["--map-root-user"])
    os.environ[NAMESPACE_FLAG] = "1"
    os.execv(unshare, argv + [sys.executable, os.path.abspath(script)] + sys.argv[1:])


class Gateway:
    """The gateway's port, open or refusing every connection (new and open ones)."""

    TABLE = "tarvo_offline_e2e"

    def shut(self):
        script = ("add table inet {t}\n"
                  "add chain inet {t} input {{ type filter hook input priority 0; }}\n"
                  "add rule inet {t} input tcp dport {p} reject with tcp reset\n").format(t=self.TABLE, p=PORT)
        subprocess.run(["nft", "-f", "-"], input=script, text=True, check=True)

    def open(self):
        subprocess.run(["nft", "delete", "table", "inet", self.TABLE], stderr=subprocess.DEVNULL)


class Api(MembersApi):
    """The gateway's API as the owner, naming this PC's desk like the page does."""

    def set_up_gym(self):
        """The owner and their gym; this PC as the editor device; a plan and two members."""
        gym = self.must("POST", "/auth/register-gym", {
            "name": OWNER["name"], "phone": OWNER["phone"], "password": OWNER["password"],
            "password_confirmation": OWNER["password"], "locale": "en",
            "gym": {"name": OWNER["gym"], "wilaya": OWNER["wilaya"]}})["gym"]
        self.token = self.must("POST", "/auth/login", {"login": OWNER["phone"], "password": OWNER["password"],
                                                       "device_name": "offline e2e"})["token"]
        editor = self.must("PUT", "/gyms/%d/editor" % gym["id"], {"device_name": "Front desk", "force": True})
        if not editor.get("this_device"):
            raise Failure("claiming the editor device for this PC answered %r" % editor)
        self.must("POST", "/gyms/%d/plans" % gym["id"], {"name": "Mensuel", "price": 3000, "duration_days": 30})
        for name in SEEDED:
            self.must("POST", "/gyms/%d/members" % gym["id"], {"full_name": name, "membership": None})
        return gym["id"]


def banner_shown(shot):
    return near(Screen.at(shot, *BANNER), BANNER_COLOUR, 14)


def marked_rows(shot):
    """How many rows of the list show the "Not sent yet" mark: looked for in
    each row's name line, right of the initials disc."""
    return sum(1 for y in discs(shot)
               if any(near(Screen.at(shot, x, line), NOT_SENT, 12)
                      for line in range(y - 4, y + 20, 2) for x in range(410, 720, 2)))


def run(program, artifacts, device):
    steps = Steps(artifacts, "offline")
    gateway = Gateway()
    api = Api(device)
    program.store_local(dict(THIS_PC_SERVES, **{"corvel.lang": "en", "tarvo.deviceId": device}))
    program.start(os.path.join(artifacts, "offline-program.log"))
    wait_for_health()
    gym_id = api.set_up_gym()
    db = Database(program.identifier)

    Screen.wait_until("the sign-in page of this PC's server", sign_in_page_drawn, timeout=60)
    sign_in_by_typing(program, OWNER["phone"], OWNER["password"])
    steps.save("layout", shown("the gym layout", lambda s: sidebar_side(s) == "left"))
    keys(click(*NAV_MEMBERS))
    steps.save("members-online", shown("the two members", lambda s: len(discs(s)) == len(SEEDED)))
    # The gym opened, so the page fetches its desk copy at once; give it the
    # time of a couple of round trips before the network goes.
    time.sleep(4)

    gateway.shut()
    check("the gateway no longer answers", local_health(), None)
    # The page notices on its next request (the editor heartbeat, every 15 s).
    steps.save("offline-bar", shown("the offline bar", banner_shown, timeout=45))

    # "New member" is the second stop after the heading; the name field has
    # the focus, the paid amount is three stops after the membership's length.
    keys(click(*OFFLINE_MEMBERS_HEADING), SETTLE, tab(2), ["key", "Return"])
    steps.save("add-dialog", shown("the add dialog", dialog_open("en")))
    keys(type_text(MEMBER["name"]), tab(1), type_text(MEMBER["phone"]), SETTLE, click(*MEMBERSHIP_DAYS), SETTLE,
         tab(3), ["key", "ctrl+a"], type_text("1000"))
    time.sleep(0.4)
    shot = Screen.grab()
    steps.save("add-filled", shot)
    press_found("save button in the add dialog", shot, lambda s: find(s, YELLOW, DIALOG_FOOTER))
    steps.save("saved", shown("the dialog closed", no_dialog("en")))
    keys(click(*NAV_MEMBERS))
    shot = shown("the list with the new member", lambda s: banner_shown(s) and len(discs(s)) == len(SEEDED) + 1)
    steps.save("list-not-sent", shot)
    check("one row is marked \"Not sent yet\"", marked_rows(shot), 1)
    check("nothing reached the server while it could not be reached",
          db.rows("SELECT COUNT(*) FROM gym_members WHERE full_name = ?", MEMBER["name"]), [(0,)])

    gateway.open()
    # Offline, the page asks the server every 15 s whether it is back, then
    # sends what waits.
    eventually("the member reaches the server once, with the number the page proposed",
               lambda: db.rows("SELECT member_number, full_name, phone FROM gym_members WHERE full_name = ?",
                               MEMBER["name"]), [(len(SEEDED) + 1, MEMBER["name"], "+213661445566")], timeout=60)
    member = db.rows("SELECT id FROM gym_members WHERE full_name = ?", MEMBER["name"])[0][0]
    today = datetime.datetime.now(zoneinfo.ZoneInfo("Africa/Algiers")).date()
    check("the membership sold offline: the plan, 3000, 1000 paid, 30 days from today",
          db.rows("SELECT p.name, m.price, m.amount_paid, m.status, m.start_date, m.end_date "
                  "FROM memberships m JOIN plans p ON p.id = m.plan_id WHERE m.gym_member_id = ?", member),
          [("Mensuel", 3000, 1000, "active", today.isoformat(), (today + datetime.timedelta(days=30)).isoformat())])
    check("its payment of 1000", db.rows("SELECT amount, status FROM payments WHERE gym_member_id = ?", member),
          [(1000, "succeeded")])
    check("its debt of 2000", db.rows("SELECT amount, paid_amount, remaining FROM debts WHERE gym_member_id = ?",
                                      member), [(2000, 0, 2000)])
    found = api.must("GET", "/gyms/%d/members?q=%s" % (gym_id, "Nadia"), status=(200,))
    check("the API lists the member once", [(m["member_number"], m["full_name"]) for m in found],
          [(len(SEEDED) + 1, MEMBER["name"])])
    steps.save("sent", shown("the bar gone, the list online", lambda s: not banner_shown(s)
                             and len(discs(s)) == len(SEEDED) + 1, timeout=30))
    # The sent change stays until a newer desk copy covers it; the list
    # shows it from the server by then.
    keys(click(*NAV_MEMBERS))
    time.sleep(3)
    shot = Screen.settled()
    steps.save("list-online", shot)
    check("no row is marked \"Not sent yet\" any more", marked_rows(shot), 0)
    check("still one such member after the page settled",
          db.rows("SELECT COUNT(*) FROM gym_members WHERE full_name = ?", MEMBER["name"]), [(1,)])
    check("the program ends cleanly", program.stop(), 0)
    wait_port_free()


def cut_off_main(script, prefix, run):
    """The main of a run that cuts the gateway off: in a private network
    namespace and a test session, the program as this PC's server on a fresh
    profile, `run` with the page's device id (48 hex digits, so that a claim
    names this desk); the port is opened again whatever happens."""
    parser = argparse.ArgumentParser()
    args = e2e_arguments(parser)
    enter_private_network(script)
    if not enter_test_session(script):
        return 1
    with gym_pc_run(args, prefix) as (program, root):
        first_start(args.identifier, root)
        try:
            run(program, args.artifacts, secrets.token_hex(24))
        finally:
            Gateway().open()
    return 0


def main():
    return cut_off_main(__file__, "offline", run)


if __name__ == "__main__":
    run_script(main)
