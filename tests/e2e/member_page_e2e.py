#!/usr/bin/env python3
"""End-to-end test of one member's page through the real program serving the
gym itself (the server package beside the program, behind its gateway on
127.0.0.1:47620), on a fresh profile, in French, driven with xdotool, with
WebKit's generated test camera in place of real devices (TARVO_FAKE_CAMERA):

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
once), and the screen (the camera's picture in the dialog, the photo in
place of the initials, the dialogs, the offline bar and the marks). A
screenshot of every step goes into the artifacts folder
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
from gym_pc_e2e import THIS_PC_SERVES, Steps, click, dialog_open, keys, local_health, type_text, wait_for_health, \
    wait_port_free  # noqa: E402
from members_e2e import (AVATAR, NAV_MEMBERS, OWNER, ROW_DISC_X, YELLOW, Database, discs, eventually, near,  # noqa: E402
                         no_dialog, press_found, shown)
from move_e2e import local_public_file  # noqa: E402
from offline_e2e import Api, Gateway, banner_shown, cut_off_main  # noqa: E402
from web_e2e import Failure, Screen, check, run_script, sidebar_side, sign_in_by_typing, sign_in_page_drawn  # noqa: E402

MEMBER = {"full_name": "Karima Saadi", "phone": "0770 12 34 56"}
PRICE, FIRST_PAID, PAID_OFFLINE = 3000, 1000, 500
PLAN_DAYS = 30

# Points and boxes of the test's screen (SCREEN), as the screenshots show
# them, left to right. The member page's header starts with the photo (or
# the initials disc), "Change photo" under its caption; the page's own
# buttons are found by their colour: the first primary one is "Renew" in
# the actions' row, the one in the left column under it "Record payment" in
# the debts card; a dialog's primary button is its last one. The offline
# bar pushes the page down, so nothing below it has a fixed place.
HEADER = (270, 100, 480, 300)
MAIN = (270, 70, 1270, 810)
LEFT_COLUMN_END = 600
CHANGE_PHOTO_BELOW_DISC = 46
# The line of the member's name and badges, online and offline.
NAME_LINE = (470, 110, 1250, 200)
# Where the photo dialog shows the camera's picture, and the toasts.
PREVIEW = (420, 200, 860, 620)
TOASTS = (460, 20, 820, 80)
# A question over a dialog is centred on the screen, above the dialog's footer.
QUESTION_BOTTOM = 600
AWAY = ["mousemove", "640", "815"]

SUCCESS_TOAST = (236, 253, 243)
# The "Not sent yet" badge: warning text on the warning tint (the offline
# bar's colours).
NOT_SENT_TEXT, NOT_SENT_TINT = (146, 64, 14), (230, 218, 208)
JPEG_START = b"\xff\xd8\xff"


def blobs(shot, colour, box, slack=6, step=4):
    """What is drawn in this colour inside the box (x0, y0, x1, y1), one
    (x0, y0, x1, y1) box per connected patch on a grid of `step` pixels, top
    to bottom: the buttons of a colour, each with its text inside."""
    x0, y0, x1, y1 = box
    left = {(x, y) for y in range(y0, y1, step) for x in range(x0, x1, step)
            if near(Screen.at(shot, x, y), colour, slack)}
    found = []
    while left:
        todo = [left.pop()]
        patch = list(todo)
        while todo:
            x, y = todo.pop()
            for dx in (-step, 0, step):
                for dy in (-step, 0, step):
                    if (x + dx, y + dy) in left:
                        left.remove((x + dx, y + dy))
                        todo.append((x + dx, y + dy))
                        patch.append((x + dx, y + dy))
        if len(patch) >= 6:
            xs, ys = [p[0] for p in patch], [p[1] for p in patch]
            found.append((min(xs), min(ys), max(xs), max(ys)))
    return sorted(found, key=lambda b: (b[1], b[0]))


def middle(box):
    return (box[0] + box[2]) // 2, (box[1] + box[3]) // 2


def share(shot, box, test, step=3):
    """The part of the box's pixels (sampled every `step`) that pass the test."""
    x0, y0, x1, y1 = box
    points = [Screen.at(shot, x, y) for y in range(y0, y1, step) for x in range(x0, x1, step)]
    return sum(1 for p in points if test(p)) / len(points)


def dark(colour):
    return sum(colour) < 60


def vivid(colour):
    """A saturated colour: the test camera's coloured text and squares, which
    nothing else of the page or a dialog's dimmed backdrop has."""
    return max(colour) - min(colour) > 150


def photo_disc(shot):
    """The member's initials disc in the header, or None."""
    found = blobs(shot, AVATAR, HEADER)
    return found[0] if found else None


def camera_shown(shot):
    """The photo dialog shows the test camera's picture: its black ground
    with coloured text, not only the black box and spinner it starts with."""
    return (dialog_open("fr")(shot) and share(shot, PREVIEW, dark) > 0.3
            and share(shot, PREVIEW, vivid, step=2) > 0.002)


def still(condition, pause=0.8):
    """The condition, on a screen whose preview has not changed for `pause`
    seconds (the test camera's picture changes every frame)."""
    def test(shot):
        if not condition(shot):
            return False
        time.sleep(pause)
        later = Screen.grab()
        return condition(later) and all(Screen.at(shot, x, y) == Screen.at(later, x, y)
                                        for y in range(PREVIEW[1], PREVIEW[3], 4)
                                        for x in range(PREVIEW[0], PREVIEW[2], 4))
    return test


def success_toast(shot):
    return share(shot, TOASTS, lambda c: near(c, SUCCESS_TOAST, 4)) > 0.3


def not_sent_badge(shot):
    """The "Not sent yet" badge beside the member's name."""
    return share(shot, NAME_LINE, lambda c: near(c, NOT_SENT_TEXT, 10), step=2) > 0.0005 and \
        share(shot, NAME_LINE, lambda c: near(c, NOT_SENT_TINT, 4), step=2) > 0.005


def primary_buttons(shot, box=MAIN):
    return blobs(shot, YELLOW, box)


def press_last_primary(what, shot):
    """Clicks the last primary button on the screen: with a dialog open, the
    dialog's own (the page's are dimmed under its backdrop)."""
    press_found(what, shot, lambda s: middle(primary_buttons(s)[-1]) if primary_buttons(s) else None)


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


def change_photo(program, db, member, steps):
    """The camera's picture taken and used as the member's photo."""
    shot = Screen.grab()
    disc = photo_disc(shot)
    if disc is None:
        raise Failure("the member page shows no initials disc for a member without a photo")
    x, _ = middle(disc)
    keys(click(x, disc[3] + CHANGE_PHOTO_BELOW_DISC))
    steps.save("photo-dialog", shown("the photo dialog with the test camera's picture", camera_shown, timeout=20))

    keys(AWAY)
    press_last_primary("\"Take photo\" in the photo dialog", Screen.grab())
    keys(AWAY)
    # The camera stops while the capture is shown: the picture stands still.
    shot = shown("the captured picture, standing still", still(camera_shown), timeout=15)
    steps.save("photo-taken", shot)
    check("nothing is uploaded before \"Use this photo\"",
          db.rows("SELECT photo FROM gym_members WHERE id = ?", member), [(None,)])

    press_last_primary("\"Use this photo\" in the photo dialog", shot)
    steps.save("photo-saved", shown("the dialog closed and the success toast",
                                    lambda s: no_dialog("fr")(s) and success_toast(s), timeout=20))
    eventually("the server keeps a photo for the member",
               lambda: db.rows("SELECT photo IS NOT NULL FROM gym_members WHERE id = ?", member), [(1,)])
    path = db.rows("SELECT photo FROM gym_members WHERE id = ?", member)[0][0]
    check("the photo is stored under members/ on the public disk, as a .jpg",
          (path.startswith("members/"), path.endswith(".jpg"), ".." in path), (True, True, False))
    stored = local_public_file(program.identifier, path)
    if stored is None:
        raise Failure("no file %s on this PC's public storage" % path)
    with open(stored, "rb") as photo:
        data = photo.read()
    check("the stored file is a JPEG", data[:3], JPEG_START)
    # The test camera gives 1280 x 720: the centred square, 720 pixels a side.
    check("the photo is the frame's centred square, 720 pixels a side", jpeg_size(data), (720, 720))

    shot = shown("the photo in place of the initials", lambda s: photo_disc(s) is None and no_dialog("fr")(s))
    steps.save("photo-on-page", shot)
    check("the header's photo is the camera's dark picture",
          share(shot, disc, dark) > 0.3 and share(shot, disc, lambda c: near(c, AVATAR)) < 0.01, True)


def renew(db, member, first_end, steps):
    """The renewal from the day after the current end, asked about first
    since the first sale was minutes ago, sold once."""
    shot = Screen.grab()
    buttons = primary_buttons(shot)
    if not buttons:
        raise Failure("no primary button on the member page")
    keys(click(*middle(buttons[0])), AWAY)
    shot = shown("the renewal dialog", dialog_open("fr"))
    steps.save("renew-dialog", shot)
    press_last_primary("save button in the renewal dialog", shot)
    keys(AWAY)
    # The question sits over the renewal dialog, whose buttons it dims: the
    # one primary button left is the question's, in the middle of the screen.
    shot = shown("the sold-just-now question", lambda s: len(primary_buttons(s)) == 1
                 and primary_buttons(s)[0][3] < QUESTION_BOTTOM, timeout=10)
    steps.save("renew-asked", shot)
    check("nothing is sold before the answer",
          db.rows("SELECT COUNT(*) FROM memberships WHERE gym_member_id = ?", member), [(1,)])
    press_last_primary("\"Sell another one\" in the question", shot)
    keys(AWAY)
    first_start = first_end - datetime.timedelta(days=PLAN_DAYS)
    start = first_end + datetime.timedelta(days=1)
    memberships = ("SELECT start_date, end_date, price, amount_paid FROM memberships WHERE gym_member_id = ? "
                   "ORDER BY start_date")
    eventually("the renewal is sold from the day after the current end, paid in full",
               lambda: db.rows(memberships, member),
               [(first_start.isoformat(), first_end.isoformat(), PRICE, FIRST_PAID),
                (start.isoformat(), (start + datetime.timedelta(days=PLAN_DAYS)).isoformat(), PRICE, PRICE)])
    steps.save("renewed", shown("the dialog closed and the success toast",
                                lambda s: no_dialog("fr")(s) and success_toast(s)))
    time.sleep(2)
    check("the renewal is sold once",
          (db.rows("SELECT COUNT(*) FROM memberships WHERE gym_member_id = ?", member),
           db.rows("SELECT amount FROM payments WHERE gym_member_id = ? AND source = 'membership' ORDER BY amount",
                   member)), ([(2,)], [(FIRST_PAID,), (PRICE,)]))


def debt_payments(db, member):
    return db.rows("SELECT amount, description, status FROM payments WHERE gym_member_id = ? AND source = 'debt'",
                   member)


def debt_rows(db, member):
    return db.rows("SELECT amount, paid_amount, remaining, settled_at FROM debts WHERE gym_member_id = ?", member)


def pay_offline(db, member, gateway, steps):
    """Part of the debt paid while the gateway refuses every connection:
    kept on this PC, marked as not sent, nothing on the server."""
    gateway.shut()
    check("the gateway no longer answers", local_health(), None)
    # The page notices on its next request (the editor heartbeat, every 15 s).
    shot = shown("the offline bar", banner_shown, timeout=45)
    steps.save("offline-bar", shot)
    pay = [b for b in primary_buttons(shot) if b[2] < LEFT_COLUMN_END]
    if not pay:
        raise Failure("no \"Record payment\" in the debts card")
    keys(click(*middle(pay[0])))
    shown("the payment dialog", dialog_open("fr"))
    # The amount has the focus, filled with the whole balance.
    keys(["key", "ctrl+a"], type_text(str(PAID_OFFLINE)), AWAY)
    time.sleep(0.4)
    shot = Screen.grab()
    steps.save("pay-dialog", shot)
    press_last_primary("save button in the payment dialog", shot)
    shot = shown("the payment kept on this PC: the dialog closed, the success toast, \"Not sent yet\"",
                 lambda s: no_dialog("fr")(s) and success_toast(s) and not_sent_badge(s) and banner_shown(s))
    steps.save("paid-offline", shot)
    time.sleep(2)
    check("nothing reached the server while it could not be reached",
          (debt_payments(db, member), debt_rows(db, member)), ([], [(PRICE - FIRST_PAID, 0, PRICE - FIRST_PAID, None)]))


def run(program, artifacts, device):
    steps = Steps(artifacts, "member-page")
    gateway = Gateway()
    api = Api(device)
    program.store_local(dict(THIS_PC_SERVES, **{"corvel.lang": "fr", "tarvo.deviceId": device}))
    os.environ["TARVO_FAKE_CAMERA"] = "1"
    program.start(os.path.join(artifacts, "member-page-program.log"))
    wait_for_health()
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
    steps.save("layout", shown("the gym layout", lambda s: sidebar_side(s) == "left"))
    keys(click(*NAV_MEMBERS))
    shot = shown("the members list", lambda s: len(discs(s)) == 3)
    steps.save("members", shot)
    # Newest first: the member is the first row; a click on the row opens their page.
    keys(click(ROW_DISC_X + 200, discs(shot)[0]))
    steps.save("member-page", shown("the member's page: the initials disc and the buttons",
                                    lambda s: photo_disc(s) is not None and len(primary_buttons(s)) >= 2))

    change_photo(program, db, member, steps)
    renew(db, member, first_end, steps)
    pay_offline(db, member, gateway, steps)

    gateway.open()
    # Offline, the page asks the server every 15 s whether it is back, then
    # sends what waits.
    eventually("the payment reaches the server once, as a debt payment of that amount",
               lambda: debt_payments(db, member), [(PAID_OFFLINE, "Debt payment", "succeeded")], timeout=75)
    owed = PRICE - FIRST_PAID
    check("the debt is raised by it once", debt_rows(db, member), [(owed, PAID_OFFLINE, owed - PAID_OFFLINE, None)])
    shot = shown("the bar and the mark gone", lambda s: not banner_shown(s) and not not_sent_badge(s), timeout=30)
    steps.save("sent", shot)
    time.sleep(3)
    check("still one debt payment and the debt raised once after the page settled",
          (debt_payments(db, member), debt_rows(db, member)),
          ([(PAID_OFFLINE, "Debt payment", "succeeded")], [(owed, PAID_OFFLINE, owed - PAID_OFFLINE, None)]))
    check("the payment counts as paid on the first membership",
          db.rows("SELECT amount_paid FROM memberships WHERE gym_member_id = ? ORDER BY start_date", member),
          [(FIRST_PAID + PAID_OFFLINE,), (PRICE,)])
    check("the API gives the balance that is left",
          api.must("GET", "/gyms/%d/members/%s/debts" % (gym_id, member))["balance_due"], owed - PAID_OFFLINE)
    # The debts card, under the fold: the wheel over the page.
    keys(["mousemove", "440", "600", "sleep", "0.1", "click", "--repeat", "5", "5"])
    steps.save("debts-card")
    check("the program ends cleanly", program.stop(), 0)
    wait_port_free()


def main():
    return cut_off_main(__file__, "member-page", run)


if __name__ == "__main__":
    run_script(main)
