#!/usr/bin/env python3
"""End-to-end test of the front desk working while the gym server cannot be
reached, through the real program serving the gym itself (the server
package beside the program, behind its gateway on 127.0.0.1:47620), on a
fresh profile, driven with xdotool at the controls the page names to
assistive technologies (a11y.py):

  the owner (registered through the gateway's API, with this PC claimed as
  the gym's editor device under the page's own device id) signs in by
  typing → the members list, while the page keeps its desk copy → the
  gateway stops answering (its port refuses every connection) → "New
  member" with the plan's membership, 1000 of 3000 paid → the list, the
  new member marked "Not sent yet" → the gateway answers again → the page
  sends the change by itself.

Checked from outside: this PC's server database (nothing arrives while the
port is shut; afterwards the member exactly once, with the number the page
proposed, the membership, its payment of 1000 and its debt of 2000), the
gateway's API, the page's offline database (the desk copy kept before the
port shuts) and the page's accessible tree (the offline bar, the list's
rows and their "Not sent yet" marks). A screenshot of every step goes into the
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
from a11y import Atspi, Ui, drawn, said, sign_in, starting, words  # noqa: E402
from gym_pc_e2e import THIS_PC_SERVES, Steps, first_start, gym_pc_run, local_health, wait_for_health, \
    wait_port_free  # noqa: E402
from members_e2e import Api as MembersApi, OWNER, Database, eventually, near  # noqa: E402
from web_e2e import SKIP, Failure, Screen, check, e2e_arguments, enter_test_session, run_script, \
    sidebar_side  # noqa: E402

PORT = 47620
MEMBER = {"name": "Nadia Cherif", "phone": "0661 44 55 66"}
SEEDED = ["Samir Benali", "Yasmine Rahmani"]
PAID = "1000"
# The bar under the header while the page is offline, as the screen shows it
# (for the scripts that look for it on a screenshot).
BANNER = (1000, 95)
BANNER_COLOUR = (230, 218, 208)
NAMESPACE_FLAG = "TARVO_OFFLINE_E2E_NETNS"


def offline_bar(ui, lang):
    """The status bar that tells the page is offline, or None."""
    title = words(lang, "offline.bannerTitle")
    for bar in ui.controls((Atspi.Role.STATUS_BAR,)):
        if said(bar).startswith(title) and (bar.rect() or (0, 0, 0, 0))[2] > 0:
            return bar
    return None


def wait_offline_bar(ui, lang, shown, timeout=90):
    """The offline bar once it is there (or None once it is gone)."""
    deadline = time.time() + timeout
    while True:
        bar = offline_bar(ui, lang)
        if (bar is not None) == shown:
            return bar
        if time.time() > deadline:
            raise Failure("the offline bar %s after %d s" % ("never came" if shown else "is still there", timeout))
        time.sleep(0.25)


def edit_button(lang, name):
    """The name of the edit button on a member's row of the list."""
    return "%s: %s" % (words(lang, "memberEdit.button"), name)


def listed(ui, lang):
    """The members the list shows, by their rows' edit buttons."""
    mark = edit_button(lang, "")
    return sorted(c.name[len(mark):] for c in ui.find("button", starting(mark.strip())) if c.name.startswith(mark))


def wait_listed(ui, lang, names, timeout=90):
    deadline = time.time() + timeout
    while listed(ui, lang) != sorted(names):
        if time.time() > deadline:
            check("the members list shows", listed(ui, lang), sorted(names))
        time.sleep(0.25)


def not_sent_marks(ui, lang):
    """The "Not sent yet" marks of the list, each as the name of the member
    on whose line it stands."""
    mark = words(lang, "offline.notSentYet")
    marks = [c.rect() for c in ui.controls((Atspi.Role.IMAGE,)) if c.name == mark and (c.rect() or (0, 0, 0, 0))[2] > 0]
    names = []
    for x, y, w, h in marks:
        band = (0, y - 10, 10000, y + h + 10)
        line = [name for name in SEEDED + [MEMBER["name"]] if ui.find("link", name, within=band)]
        names.append(line[0] if len(line) == 1 else None)
    return sorted(names, key=str)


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


def run(program, artifacts, device):
    steps = Steps(artifacts, "offline")
    gateway = Gateway()
    api = Api(device)
    program.store_local(dict(THIS_PC_SERVES, **{"corvel.lang": "en", "tarvo.deviceId": device}))
    program.start(os.path.join(artifacts, "offline-program.log"))
    wait_for_health()
    gym_id = api.set_up_gym()
    db = Database(program.identifier)
    ui = Ui(program)

    sign_in(ui, "en", OWNER["phone"], OWNER["password"])
    shot = Screen.wait_until("the gym layout", lambda s: sidebar_side(s) == "left", timeout=60)
    steps.save("layout", shot)
    ui.click("link", words("en", "nav.members"))
    ui.wait_for("heading", words("en", "members.title"), enabled=False)
    wait_listed(ui, "en", SEEDED)
    ui.rest_pointer()
    shot = drawn(ui.wait_for("button", edit_button("en", SEEDED[0])), shot)
    steps.save("members-online", shot)
    # The gym opened, so the page fetches its desk copy at once: the network
    # goes once the page has stored it.
    eventually("the page keeps its desk copy of the gym", lambda: program.keeps("mirror:%d" % gym_id), True,
               timeout=60)

    gateway.shut()
    check("the gateway no longer answers", local_health(), None)
    # The page notices on its next request (the editor heartbeat, every 15 s).
    shot = drawn(wait_offline_bar(ui, "en", True, timeout=60), shot)
    steps.save("offline-bar", shot)

    ui.click("button", words("en", "members.add"))
    shot = drawn(ui.wait_for("dialog", words("en", "members.add"), enabled=False), shot)
    steps.save("add-dialog", shot)
    ui.type_into("textbox", words("en", "auth.fullName"), MEMBER["name"])
    ui.type_into("textbox", words("en", "members.phone"), MEMBER["phone"])
    # The plan's membership is sold with the new member; 1000 of it paid now.
    ui.wait_state("checkbox", words("en", "members.sellFirstMembership"), "ticked", lambda c: c.checked)
    paid = ui.type_into("textbox", words("en", "terms.amountPaid", currency="DA"), PAID, replace=True)
    ui.rest_pointer()
    shot = drawn(paid, shot, settle=False)
    steps.save("add-filled", shot)
    ui.click("button", words("en", "common.save"))
    ui.wait_gone("dialog", words("en", "members.add"))
    # The page opens the new member's page.
    shot = drawn(ui.wait_for("heading", MEMBER["name"], enabled=False), shot)
    ui.rest_pointer()
    steps.save("saved", shot)
    ui.click("link", words("en", "nav.members"))
    ui.wait_for("heading", words("en", "members.title"), enabled=False)
    wait_listed(ui, "en", SEEDED + [MEMBER["name"]])
    bar = offline_bar(ui, "en")
    check("the page is still offline", bar is not None, True)
    bar = bar.rect()
    ui.rest_pointer()
    shot = drawn(ui.wait_for("button", edit_button("en", MEMBER["name"]), enabled=False), shot)
    steps.save("list-not-sent", shot)
    check("one row is marked \"Not sent yet\": the new member's", not_sent_marks(ui, "en"), [MEMBER["name"]])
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
    wait_offline_bar(ui, "en", False, timeout=90)
    wait_listed(ui, "en", SEEDED + [MEMBER["name"]])
    steps.save("sent", drawn(bar, shot))
    # The sent change stays until a newer desk copy covers it; the list
    # shows it from the server by then.
    ui.click("link", words("en", "nav.members"))
    ui.wait_for("heading", words("en", "members.title"), enabled=False)
    wait_listed(ui, "en", SEEDED + [MEMBER["name"]])
    eventually("no row is marked \"Not sent yet\" any more", lambda: not_sent_marks(ui, "en"), [], timeout=90)
    ui.rest_pointer()
    steps.save("list-online")
    check("still no row marked \"Not sent yet\" once the list is drawn", not_sent_marks(ui, "en"), [])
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
