#!/usr/bin/env python3
"""End-to-end test of one member's page through the real program serving the
gym itself (the server package beside the program, behind its gateway on
127.0.0.1:47620), on a fresh profile, in French, driven with xdotool at the
controls the page names to assistive technologies (a11y.py), with WebKit's
generated test camera in place of real devices (TARVO_FAKE_CAMERA):

  the owner (registered through the gateway's API, this PC claimed as the
  gym's editor device under the page's own device id; a plan of 3000 and a
  member sold it with 1000 paid, so 2000 owed) signs in by typing → the
  members list → the member's page → "Change photo" → the camera's picture
  → "Take photo" → "Use this photo" → the photo on the page → "Renew" →
  the renewal from the day after the current end; the first sale was
  minutes ago, so the page asks before selling another → the gateway stops
  answering (its port refuses every connection) → "Record payment" of part
  of the debt → kept on this PC, "Not sent yet" → the gateway answers again
  → the page sends the payment by itself.

Checked from outside: this PC's server database (the member's photo path,
the stored file under the server's public storage and its JPEG bytes; the
renewal exactly once, from the right day; nothing while the port is shut;
afterwards exactly one debt payment of the amount and the debt raised by it
once), the page's accessible tree (the dialogs and their fields, the
question, the toasts, the offline bar and the "Not sent yet" mark) and the
screen (the camera's picture in the dialog, the photo in place of the
initials). A screenshot of every step goes into the artifacts folder
(member-page-<n>-<step>.png).

Like the offline run, it shuts the gateway's port with a firewall rule in a
private network namespace of its own (entered with unshare when needed).

usage: member_page_e2e.py <program> [--identifier ID] [--artifacts DIR]
       member_page_e2e.py --skip REASON      (prints the reason, exits 77)

The gateway's port is fixed, so this test holds the same CTest lock as the
other tests that listen on it.
"""
import datetime
import os
import sys
import time
import zoneinfo

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from a11y import Atspi, starting, words  # noqa: E402
from gym_pc_e2e import THIS_PC_SERVES, Steps, local_health, wait_for_health, wait_port_free  # noqa: E402
from members_e2e import (AVATAR, OWNER, Database, Desk, descendants, eventually, near, open_page,  # noqa: E402
                         WAIT, price_label, sentence, settled_shot, shown, text_of)
from move_e2e import local_public_file  # noqa: E402
from offline_e2e import SEEDED, Api, Gateway, cut_off_main  # noqa: E402
from web_e2e import SCREEN, Failure, Screen, check, run_script, sidebar_side, sign_in_by_typing, \
    sign_in_page_drawn  # noqa: E402

MEMBER = {"full_name": "Karima Saadi", "phone": "0770 12 34 56"}
PRICE, FIRST_PAID, PAID_OFFLINE = 3000, 1000, 500
PLAN_DAYS = 30
LANG = "fr"
# Where the pointer waits, clear of the camera's picture and the toasts.
AWAY = (640, 815)
JPEG_START = b"\xff\xd8\xff"


def box_of(control):
    """The control's rectangle on the screen as (x0, y0, x1, y1), inside the screen."""
    x, y, width, height = control.rect()
    return max(x, 0), max(y, 0), min(x + width, SCREEN[0]), min(y + height, SCREEN[1])


def share(shot, box, test, step=3):
    """The part of the box's pixels (sampled every `step`) that pass the test."""
    x0, y0, x1, y1 = box
    points = [Screen.at(shot, x, y) for y in range(y0, y1, step) for x in range(x0, x1, step)]
    return sum(1 for p in points if test(p)) / max(len(points), 1)


def dark(colour):
    return sum(colour) < 60


def vivid(colour):
    """A saturated colour: the test camera's coloured text and squares, which
    nothing else of the page or a dialog's dimmed backdrop has."""
    return max(colour) - min(colour) > 150


def camera_picture(box):
    """The test camera's picture in the box: its black ground with coloured
    text, not only the black box and spinner it starts with."""
    return lambda shot: share(shot, box, dark) > 0.3 and share(shot, box, vivid, step=2) > 0.002


def standing_still(condition, box, pause=0.8):
    """The condition, on a screen whose box has not changed for `pause`
    seconds (the test camera's picture changes every frame)."""
    def test(shot):
        if not condition(shot):
            return False
        time.sleep(pause)
        later = Screen.grab()
        return condition(later) and all(Screen.at(shot, x, y) == Screen.at(later, x, y)
                                        for y in range(box[1], box[3], 4) for x in range(box[0], box[2], 4))
    return test


def in_dialog(ui, title, role):
    """The first control of an AT-SPI role inside the dialog, or None."""
    found = [c for box in ui.find("dialog", title) for c in descendants(box.node, (role,))
             if (c.rect() or (0, 0, 0, 0))[2] > 0]
    return found[0] if found else None


def photo(ui):
    """The member's photo in the page's header (an image named after them),
    or None while the initials stand in for it."""
    found = [c for c in ui.controls((Atspi.Role.IMAGE,)) if c.name == MEMBER["full_name"]
             and (c.rect() or (0, 0, 0, 0))[2] > 0]
    return found[0] if found else None


def jpeg_size(data):
    """(width, height) of a baseline or progressive JPEG, or None."""
    at = 2
    while at + 9 < len(data) and data[at] == 0xFF:
        marker, length = data[at + 1], int.from_bytes(data[at + 2:at + 4], "big")
        if marker in (0xC0, 0xC1, 0xC2):
            return int.from_bytes(data[at + 7:at + 9], "big"), int.from_bytes(data[at + 5:at + 7], "big")
        at += 2 + length
    return None


def set_up_member(api, gym_id):
    """The member, sold the gym's plan with part of it paid; their id."""
    plan = api.must("GET", "/gyms/%d/plans" % gym_id)[0]
    member = api.must("POST", "/gyms/%d/members" % gym_id, dict(MEMBER, membership={
        "plan_id": plan["id"], "price": PRICE, "amount_paid": FIRST_PAID, "payment_method": "cash"}))
    return member["id"]


def change_photo(program, ui, db, member, steps):
    """The camera's picture taken and used as the member's photo."""
    title = words(LANG, "members.changePhoto")
    ui.click("button", title)
    ui.dialog(title)
    ui.rest_pointer(*AWAY)
    deadline = time.time() + 30
    while in_dialog(ui, title, Atspi.Role.VIDEO) is None:
        if time.time() > deadline:
            raise Failure("the photo dialog shows no camera")
        time.sleep(0.25)
    preview = box_of(in_dialog(ui, title, Atspi.Role.VIDEO))
    steps.save("photo-dialog", shown("the photo dialog with the test camera's picture", camera_picture(preview),
                                     timeout=WAIT))

    ui.click_in(title, "button", words(LANG, "members.photo.take"))
    ui.rest_pointer(*AWAY)
    # The capture takes the camera's place, and its picture stands still.
    ui.in_dialog(title, "button", words(LANG, "members.photo.use"))
    captured = in_dialog(ui, title, Atspi.Role.IMAGE)
    check("the dialog shows the captured picture in place of the camera",
          (captured is not None, in_dialog(ui, title, Atspi.Role.VIDEO)), (True, None))
    box = box_of(captured)
    steps.save("photo-taken", shown("the captured picture, standing still",
                                    standing_still(camera_picture(box), box), timeout=WAIT))
    check("nothing is uploaded before \"Use this photo\"",
          db.rows("SELECT photo FROM gym_members WHERE id = ?", member), [(None,)])

    ui.click_in(title, "button", words(LANG, "members.photo.use"))
    ui.wait_toast(words(LANG, "members.photo.saved"))
    ui.wait_gone("dialog", title)
    steps.save("photo-saved", settled_shot(ui))
    eventually("the server keeps a photo for the member",
               lambda: db.rows("SELECT photo IS NOT NULL FROM gym_members WHERE id = ?", member), [(1,)], timeout=WAIT)
    path = db.rows("SELECT photo FROM gym_members WHERE id = ?", member)[0][0]
    check("the photo is stored under members/ on the public disk, as a .jpg",
          (path.startswith("members/"), path.endswith(".jpg"), ".." in path), (True, True, False))
    stored = local_public_file(program.identifier, path)
    if stored is None:
        raise Failure("no file %s on this PC's public storage" % path)
    with open(stored, "rb") as kept:
        data = kept.read()
    check("the stored file is a JPEG", data[:3], JPEG_START)
    # The test camera gives 1280 x 720: the centred square, 720 pixels a side.
    check("the photo is the frame's centred square, 720 pixels a side", jpeg_size(data), (720, 720))

    ui.until("the photo in place of the initials", lambda: photo(ui) is not None)
    header = box_of(photo(ui))
    shot = shown("the header's photo drawn: the camera's dark picture, no initials disc",
                 lambda s: share(s, header, dark) > 0.3 and share(s, header, lambda c: near(c, AVATAR)) < 0.01)
    steps.save("photo-on-page", shot)


def renew(ui, db, member, first_end, steps):
    """The renewal from the day after the current end, asked about first
    since the first sale was minutes ago, sold once."""
    title = words(LANG, "members.renewTitle", name=MEMBER["full_name"])
    ui.click("button", words(LANG, "members.renew"))
    ui.dialog(title)
    # The form is ready once it holds the plan's price.
    ui.wait_state("textbox", price_label(LANG, "terms.price"), "the plan's price", lambda c: c.text() == str(PRICE))
    steps.save("renew-dialog", settled_shot(ui))
    ui.click_in(title, "button", words(LANG, "common.save"))
    question = words(LANG, "members.addMembership")
    asked = text_of(ui.dialog(question).node)
    check("the question says the member was sold a membership minutes ago",
          bool(sentence(LANG, "members.soldJustNow", name=MEMBER["full_name"]).search(asked)), True)
    steps.save("renew-asked", settled_shot(ui))
    check("nothing is sold before the answer",
          db.rows("SELECT COUNT(*) FROM memberships WHERE gym_member_id = ?", member), [(1,)])
    ui.click_in(question, "button", question)
    ui.wait_toast(words(LANG, "members.membershipAdded"))
    first_start = first_end - datetime.timedelta(days=PLAN_DAYS)
    start = first_end + datetime.timedelta(days=1)
    memberships = ("SELECT start_date, end_date, price, amount_paid FROM memberships WHERE gym_member_id = ? "
                   "ORDER BY start_date")
    eventually("the renewal is sold from the day after the current end, paid in full",
               lambda: db.rows(memberships, member),
               [(first_start.isoformat(), first_end.isoformat(), PRICE, FIRST_PAID),
                (start.isoformat(), (start + datetime.timedelta(days=PLAN_DAYS)).isoformat(), PRICE, PRICE)],
               timeout=WAIT)
    ui.wait_gone("dialog", question)
    ui.wait_gone("dialog", title)
    # The page has the sale back from the server once its history lists both.
    ui.until("the membership history with both memberships", lambda: len(ui.table_rows()) == 2)
    steps.save("renewed", settled_shot(ui))
    check("the renewal is sold once",
          (db.rows("SELECT COUNT(*) FROM memberships WHERE gym_member_id = ?", member),
           db.rows("SELECT amount FROM payments WHERE gym_member_id = ? AND source = 'membership' ORDER BY amount",
                   member)), ([(2,)], [(FIRST_PAID,), (PRICE,)]))


def debt_payments(db, member):
    return db.rows("SELECT amount, description, status FROM payments WHERE gym_member_id = ? AND source = 'debt'",
                   member)


def debt_rows(db, member):
    return db.rows("SELECT amount, paid_amount, remaining, settled_at FROM debts WHERE gym_member_id = ?", member)


def pay_offline(ui, db, member, gateway, steps):
    """Part of the debt paid while the gateway refuses every connection:
    kept on this PC, marked as not sent, nothing on the server."""
    gateway.shut()
    check("the gateway no longer answers", local_health(), None)
    # The page notices on its next request (the editor heartbeat, every 15 s).
    ui.until("the offline bar", lambda: ui.offline_bar(LANG) is not None, timeout=60)
    steps.save("offline-bar", settled_shot(ui))
    ui.click("button", words(LANG, "debts.pay"))
    pay = words(LANG, "debts.payTitle")
    ui.dialog(pay)
    # The amount has the focus, filled with the whole balance.
    amount = price_label(LANG, "debts.amount")
    ui.wait_for("textbox", amount, check=lambda c: c.focused and c.text() == str(PRICE - FIRST_PAID))
    ui.type_into("textbox", amount, str(PAID_OFFLINE), replace=True)
    steps.save("pay-dialog", settled_shot(ui))
    ui.click_in(pay, "button", words(LANG, "common.save"))
    ui.wait_toast(words(LANG, "debts.paidToast"))
    ui.wait_gone("dialog", pay)
    not_sent = words(LANG, "offline.notSentYet")
    ui.until("the payment marked \"Not sent yet\"", lambda: ui.says(not_sent))
    check("the page is still offline", ui.offline_bar(LANG) is not None, True)
    steps.save("paid-offline", settled_shot(ui))
    check("nothing reached the server while it could not be reached",
          (debt_payments(db, member), debt_rows(db, member)), ([], [(PRICE - FIRST_PAID, 0, PRICE - FIRST_PAID, None)]))


def run(program, artifacts, device):
    steps = Steps(artifacts, "member-page")
    gateway = Gateway()
    api = Api(device)
    program.store_local(dict(THIS_PC_SERVES, **{"corvel.lang": LANG, "tarvo.deviceId": device}))
    os.environ["TARVO_FAKE_CAMERA"] = "1"
    program.start(os.path.join(artifacts, "member-page-program.log"))
    wait_for_health(timeout=180)
    gym_id = api.set_up_gym()
    member = set_up_member(api, gym_id)
    db = Database(program.identifier)
    today = datetime.datetime.now(zoneinfo.ZoneInfo("Africa/Algiers")).date()
    first_end = today + datetime.timedelta(days=PLAN_DAYS)
    check("the member's first membership: the plan's 30 days from today, 1000 of 3000 paid, 2000 owed",
          (db.rows("SELECT start_date, end_date, price, amount_paid FROM memberships WHERE gym_member_id = ?", member),
           debt_rows(db, member)),
          ([(today.isoformat(), first_end.isoformat(), PRICE, FIRST_PAID)],
           [(PRICE - FIRST_PAID, 0, PRICE - FIRST_PAID, None)]))

    Screen.wait_until("the sign-in page of this PC's server", sign_in_page_drawn, timeout=60)
    sign_in_by_typing(program, OWNER["phone"], OWNER["password"])
    steps.save("layout", Screen.wait_until("the gym layout", lambda s: sidebar_side(s) == "left", timeout=60))
    ui = Desk(program)
    open_page(ui, LANG, "nav.members", "members.title")
    # Newest first: the member, then the two added with the gym.
    ui.wait_listed("the three members", [MEMBER["full_name"]] + SEEDED[::-1])
    steps.save("members", settled_shot(ui))
    ui.click("link", MEMBER["full_name"])
    ui.wait_for("heading", MEMBER["full_name"], enabled=False)
    ui.wait_for("button", words(LANG, "members.renew"))
    ui.wait_for("button", words(LANG, "debts.pay"))
    check("the member page shows the initials, no photo, for a member without one", photo(ui), None)
    steps.save("member-page", settled_shot(ui))

    change_photo(program, ui, db, member, steps)
    renew(ui, db, member, first_end, steps)
    pay_offline(ui, db, member, gateway, steps)

    gateway.open()
    # Offline, the page asks the server every 15 s whether it is back, then
    # sends what waits.
    eventually("the payment reaches the server once, as a debt payment of that amount",
               lambda: debt_payments(db, member), [(PAID_OFFLINE, "Debt payment", "succeeded")], timeout=90)
    owed = PRICE - FIRST_PAID
    check("the debt is raised by it once", debt_rows(db, member), [(owed, PAID_OFFLINE, owed - PAID_OFFLINE, None)])
    not_sent = words(LANG, "offline.notSentYet")
    ui.until("the bar and the mark gone", lambda: ui.offline_bar(LANG) is None and not ui.says(not_sent), timeout=60)
    steps.save("sent", settled_shot(ui))
    ui.until("nothing left to send", lambda: not ui.unsent(LANG), timeout=60)
    check("still one debt payment and the debt raised once once the page has nothing left to send",
          (debt_payments(db, member), debt_rows(db, member)),
          ([(PAID_OFFLINE, "Debt payment", "succeeded")], [(owed, PAID_OFFLINE, owed - PAID_OFFLINE, None)]))
    check("the payment counts as paid on the first membership",
          db.rows("SELECT amount_paid FROM memberships WHERE gym_member_id = ? ORDER BY start_date", member),
          [(FIRST_PAID + PAID_OFFLINE,), (PRICE,)])
    check("the API gives the balance that is left",
          api.must("GET", "/gyms/%d/members/%s/debts" % (gym_id, member))["balance_due"], owed - PAID_OFFLINE)
    # The debts card, under the fold: down to its debt, now partly paid.
    ui.point(ui.wait_for("row", starting(words(LANG, "debts.forMembership", plan="Mensuel")), enabled=False))
    steps.save("debts-card", settled_shot(ui))
    check("the program ends cleanly", program.stop(), 0)
    wait_port_free()


def main():
    return cut_off_main(__file__, "member-page", run)


if __name__ == "__main__":
    run_script(main)
