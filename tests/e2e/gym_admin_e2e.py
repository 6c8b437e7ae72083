#!/usr/bin/env python3
"""End-to-end test of the gym's own pages through the real program serving
the gym itself (the server package beside it, behind its gateway on
127.0.0.1:47620), on a fresh profile, driven with xdotool:

French, the owner (registered through the gateway's API and made one of
the platform's administrators with `php artisan tarvo:make-super-admin`,
run against this PC's own server data) signs in by typing →
the gym profile: the information, the latitude and longitude typed,
Saturday opened, saved →
the posts: a post typed, marked important and published with a
notification to the members →
the check-in settings: the location mode (offered once the gym has its
place), a radius typed, the printed cards switched off →
the staff: a receptionist added by a phone with no account yet; the dialog
then asks for a name and a first password →
the platform's administration from the user menu: the gym verified, the
users.
Arabic: the program starts again on the kept sign-in and shows the same
pages and the administration right to left.

Checked from outside: this PC's server database (the profile's columns and
opening hours; the post, the notification the queue's worker recorded once
— the program's supervisor runs the worker — and the post marked notified;
the gym verified), the gateway's API (the check-in settings equal what the
page shows again; the staff list; the new account signs in with the typed
password and manages the gym as its receptionist) and the screen. A
screenshot of every step goes into the artifacts folder
(gym-admin-<lang>-<n>-<step>.png).

usage: gym_admin_e2e.py <program> [--identifier ID] [--artifacts DIR]
       gym_admin_e2e.py --skip REASON      (prints the reason, exits 77)

The gateway's port is fixed, so this test holds the same CTest lock as the
other tests that listen on it.
"""
import argparse
import json
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gym_pc_e2e import THIS_PC_SERVES, Steps, artisan, click, dialog_open, first_start, gym_pc_run, keys, tab, \
    wait_for_health, wait_port_free  # noqa: E402
from members_e2e import OWNER, YELLOW, Api, Database, eventually, find, near, no_dialog, press_found, shown  # noqa: E402
from web_e2e import SCREEN, Failure, Screen, check, e2e_arguments, enter_test_session, run_script, \
    sidebar_side, sign_in_by_typing, sign_in_page_drawn  # noqa: E402

SETTLE = ["sleep", "0.4"]
# The sidebar with the shop's section closed: the front desk's and the
# management's items in view. Where each item is on the test's screen
# (SCREEN), as the screenshots show them; mirrored in Arabic.
SIDEBAR_CLOSED = json.dumps(["shop"])
NAV_X = {"fr": 72, "ar": 1205}
NAV_Y = {"posts": 369, "staff": 601, "profile": 639, "settings": 677}
CURRENT_X = {"fr": 230, "ar": 1050}
CURRENT = (253, 243, 209)
REST = (850, 45)

# The profile page at its top, then scrolled ten wheel notches down (the
# opening hours in view).
PROFILE_SAVE = (776, 205)
PROFILE_ABOUT = (569, 405)
PROFILE_PHONE = (435, 508)
PROFILE_EMAIL = (703, 508)
PROFILE_CITY = (703, 590)
PROFILE_ADDRESS = (569, 672)
SATURDAY = (358, 336)
# The posts page: title, text, and once a text is typed (the text box
# grows), the "Important" type, the notification switch and "Publish".
POST_TITLE = (793, 221)
POST_BODY = (793, 289)
POST_IMPORTANT = (653, 395)
POST_NOTIFY = (967, 448)
POST_PUBLISH = (1043, 458)
# The check-in settings: the "Location" mode, then (the radius field shown
# under the modes) the radius and the printed cards' switch.
MODE_GEOFENCE = (672, 347)
RADIUS_FIELD = (450, 516)
CARD_SWITCH = (1013, 759)
CHOSEN = (254, 249, 231)     # a chosen mode's card

# The user menu and its first item for a platform administrator; the
# platform's gyms page: the button column of the rows, and the users tab.
USER_MENU = (1180, 32)
ADMIN_ITEM = (1160, 111)
GYM_ROW_BUTTON = (1050, 150, 1270, 400)
USERS_TAB = {"fr": (429, 32), "ar": (1001, 32)}

PROFILE = {"description": "Salle de musculation et de cardio, coachs diplômés.", "email": "contact@ironclub.dz",
           "phone": "0555667788", "city": "Es Senia", "address": "12 rue Larbi Ben M'hidi",
           "latitude": "35.6971", "longitude": "0.6308"}
DEFAULT_HOURS = ["08:00", "22:00"]
POST = {"title": "Horaires du Ramadan", "body": "La salle ouvre de 14h à 23h pendant tout le mois."}
RADIUS = 250


def mirror(lang, point):
    return (SCREEN[0] - point[0], point[1]) if lang == "ar" else point


def rest_pointer():
    keys(["mousemove", str(REST[0]), str(REST[1])])


def scroll(notches, lang="fr"):
    """Wheel notches over the page: down when positive, up when negative."""
    x, y = mirror(lang, (770, 600))
    keys(["mousemove", "--sync", str(x), str(y)],
         ["click", "--repeat", str(abs(notches)), "--delay", "40", "5" if notches > 0 else "4"])
    time.sleep(0.8)


def open_page(lang, name):
    """Clicks the sidebar's item and waits until it is the current one."""
    keys(click(NAV_X[lang], NAV_Y[name]))
    shown("the %s page" % name, lambda shot: near(Screen.at(shot, CURRENT_X[lang], NAV_Y[name]), CURRENT, 3))
    rest_pointer()
    time.sleep(0.6)
    return Screen.settled()


def human(text):
    """Typed at a person's pace (faster, the desk's card reader would take it for a card)."""
    return ["type", "--delay", "60", text]


def gym_row(db):
    row = db.rows("SELECT description, email, phone, city, address, latitude, longitude, opening_hours "
                  "FROM gyms")[0]
    return row[:5] + (float(row[5]) if row[5] is not None else None, float(row[6]) if row[6] is not None else None,
                      json.loads(row[7]) if row[7] else None)


def profile(steps, db):
    """The gym's information, its place and Saturday's hours, saved."""
    steps.save("profile", open_page("fr", "profile"))
    keys(click(*PROFILE_ABOUT), SETTLE, human(PROFILE["description"]), SETTLE,
         click(*PROFILE_PHONE), SETTLE, human(PROFILE["phone"]), SETTLE,
         click(*PROFILE_EMAIL), SETTLE, human(PROFILE["email"]), SETTLE,
         click(*PROFILE_CITY), SETTLE, human(PROFILE["city"]), SETTLE,
         click(*PROFILE_ADDRESS), SETTLE, human(PROFILE["address"]),
         # Latitude and longitude follow the address.
         tab(1), human(PROFILE["latitude"]), tab(1), human(PROFILE["longitude"]))
    time.sleep(0.6)
    steps.save("profile-typed", Screen.grab())
    scroll(10)
    keys(click(*SATURDAY))
    time.sleep(0.6)
    rest_pointer()
    steps.save("profile-saturday", Screen.grab())
    scroll(-20)
    keys(click(*PROFILE_SAVE))
    hours = {day: None for day in ("saturday", "sunday", "monday", "tuesday", "wednesday", "thursday", "friday")}
    hours["saturday"] = DEFAULT_HOURS
    eventually("the profile as typed, in this PC's server database",
               lambda: gym_row(db),
               (PROFILE["description"], PROFILE["email"], PROFILE["phone"], PROFILE["city"], PROFILE["address"],
                float(PROFILE["latitude"]), float(PROFILE["longitude"]), hours), timeout=20)
    rest_pointer()
    # The saved toast, the button no longer busy.
    time.sleep(1.0)
    steps.save("profile-saved", Screen.grab())


def post(steps, db):
    """A post typed and published with a notification to the members."""
    steps.save("posts", open_page("fr", "posts"))
    keys(click(*POST_TITLE), SETTLE, human(POST["title"]), SETTLE, click(*POST_BODY), SETTLE, human(POST["body"]),
         SETTLE, click(*POST_IMPORTANT), SETTLE, click(*POST_NOTIFY))
    time.sleep(0.6)
    steps.save("post-typed", Screen.grab())
    keys(click(*POST_PUBLISH))
    eventually("the post is kept, to be notified",
               lambda: db.rows("SELECT title, body, type, send_notification, is_active FROM announcements"),
               [(POST["title"], POST["body"], "warning", 1, 1)], timeout=20)
    rest_pointer()
    steps.save("post-published", Screen.grab())
    # The program's supervisor runs the queue's worker (it polls every 3 s).
    eventually("the queue's worker recorded the notification once",
               lambda: db.rows("SELECT n.title, n.body FROM gym_notifications n JOIN announcements a "
                               "ON a.id = n.announcement_id"), [(POST["title"], POST["body"])], timeout=45)
    check("the post is marked notified", db.rows("SELECT notified_at IS NOT NULL FROM announcements"), [(1,)])
    check("no job left in the queue", db.rows("SELECT COUNT(*) FROM jobs"), [(0,)])
    rest_pointer()
    steps.save("post-listed", Screen.settled())


def checkin_settings(steps, api, gym_id):
    """Location check-in with a typed radius, printed cards refused: what
    the server answers is what the page shows again."""
    steps.save("settings", open_page("fr", "settings"))
    # A click while the page still settles can be lost: again until the
    # mode's card is the chosen one.
    def chosen(shot):
        return near(Screen.at(shot, MODE_GEOFENCE[0], 440), CHOSEN, 4)

    for attempt in range(3):
        keys(click(*MODE_GEOFENCE))
        try:
            shown("the location mode chosen", chosen, timeout=4)
            break
        except Failure:
            if attempt == 2:
                raise
    keys(click(*RADIUS_FIELD), SETTLE, ["key", "ctrl+a"], human(str(RADIUS)), tab(1), SETTLE, click(*CARD_SWITCH))
    time.sleep(1.0)
    rest_pointer()
    steps.save("settings-changed", Screen.settled())
    wanted = {"self_checkin_mode": "geofence", "has_location": True, "geofence_radius_m": RADIUS,
              "allow_member_qr": True, "allow_card": False, "allow_checkin_code": True, "allow_face_checkin": True}
    eventually("the server's check-in settings are the screen's: location mode, the typed radius, no cards",
               lambda: {k: v for k, v in api.must("GET", "/gyms/%d/settings/attendance" % gym_id).items()
                        if k in wanted}, wanted, timeout=15)
    # Shown again from the server's answer.
    open_page("fr", "profile")
    open_page("fr", "settings")
    cards_off = lambda shot: not near(Screen.at(shot, CARD_SWITCH[0] - 12, CARD_SWITCH[1]), YELLOW, 20)  # noqa: E731
    steps.save("settings-again", shown("the settings again, from the server: the location mode, no cards",
                                       lambda shot: chosen(shot) and cards_off(shot), timeout=10))


# The staff dialog (a phone or e-mail, then the role).
STAFF_LOGIN = (640, 381)
# Once the server asked for the account's details: the note, the name and
# the password (the dialog grows upwards).
INFO_NOTE = (221, 229, 249)
STAFF_NAME = (640, 480)
STAFF_PASSWORD = (640, 562)
STAFF = {"phone": "0770 22 33 44", "name": "Rania Djebbar", "password": "accueil-2025"}


def staff(steps, api, gym_id):
    """A receptionist added by a phone with no account yet: the dialog asks
    for the name and a first password, and the account then signs in."""
    shot = open_page("fr", "staff")
    steps.save("staff", shot)
    add = find(shot, YELLOW, (270, 80, 1270, 220))
    if add is None:
        raise Failure("no \"Add\" button on the staff page")
    keys(click(*add))
    shot = shown("the add dialog", dialog_open("fr"))
    steps.save("staff-dialog", shot)
    keys(click(*STAFF_LOGIN), SETTLE, human(STAFF["phone"]), SETTLE, ["key", "Return"])
    shot = shown("the name and password fields", lambda shot: find(shot, INFO_NOTE, (409, 350, 871, 430)) is not None)
    steps.save("staff-needs-account", shot)
    keys(click(*STAFF_NAME), SETTLE, human(STAFF["name"]), SETTLE, click(*STAFF_PASSWORD), SETTLE,
         human(STAFF["password"]))
    time.sleep(0.5)
    steps.save("staff-account-typed", Screen.grab())
    keys(["key", "Return"])
    eventually("the new receptionist on the staff list, with the account made from the dialog",
               lambda: sorted((e["role"], e["user"]["name"], e["user"]["phone"]) for e in api.must(
                   "GET", "/gyms/%d/staff" % gym_id)), sorted([
                       ("owner", OWNER["name"], OWNER["phone"]),
                       ("receptionist", STAFF["name"], "0" + STAFF["phone"].replace(" ", "")[1:])]), timeout=15)
    steps.save("staff-added", shown("the dialog closed", no_dialog("fr")))
    newcomer = Api()
    status, signed_in = newcomer.call("POST", "/auth/login", {"login": STAFF["phone"], "password": STAFF["password"],
                                                              "device_name": "gym admin e2e"})
    check("the new account signs in with the password typed in the dialog", status, 200)
    newcomer.token = signed_in["data"]["token"]
    check("and manages this gym as its receptionist",
          [(g["gym"]["id"], g.get("role")) for g in newcomer.must("GET", "/me/managed-gyms")],
          [(gym_id, "receptionist")])


def platform_admin(lang, steps, db, act):
    """The platform's administration from the user menu: the gyms (the
    gym verified when `act`) and the users."""
    keys(click(*mirror(lang, USER_MENU)))
    time.sleep(0.6)
    steps.save("user-menu", Screen.grab())
    keys(click(*mirror(lang, ADMIN_ITEM)))
    shot = shown("the platform's gyms", lambda shot: sidebar_side(shot) is None and find(
        shot, YELLOW if act else (255, 255, 255), mirror_box(lang, GYM_ROW_BUTTON)) is not None, timeout=20)
    steps.save("admin-gyms", shot)
    if act:
        press_found("\"Verify\" on the gym's row", shot, lambda s: find(s, YELLOW, mirror_box(lang, GYM_ROW_BUTTON)))
        eventually("the gym is verified", lambda: db.rows("SELECT is_verified FROM gyms"), [(1,)])
        rest_pointer()
        steps.save("admin-gym-verified", shown("the gym's row verified",
                                               lambda s: find(s, YELLOW, mirror_box(lang, GYM_ROW_BUTTON)) is None))
    keys(click(*USERS_TAB[lang]))
    # The tab's tint moves to "Users".
    shown("the platform's users", lambda shot: near(Screen.at(shot, USERS_TAB[lang][0], 20), CURRENT, 3))
    rest_pointer()
    steps.save("admin-users", Screen.settled())


def mirror_box(lang, box):
    if lang != "ar":
        return box
    x0, y0, x1, y1 = box
    return SCREEN[0] - x1, y0, SCREEN[0] - x0, y1


def run(program, args, root):
    first_start(args.identifier, root)
    steps = Steps(args.artifacts, "gym-admin-fr")
    api = Api()
    program.store_local(dict(THIS_PC_SERVES, **{"corvel.lang": "fr", "corvel.sidebar.closed": SIDEBAR_CLOSED}))
    program.start(os.path.join(args.artifacts, "gym-admin-program.log"))
    wait_for_health()
    gym_id = api.register_owner()
    db = Database(program.identifier)
    # The owner is made one of the platform's administrators on this PC's
    # own server, as its operator would.
    artisan(program, args.identifier, "tarvo:make-super-admin", OWNER["phone"])
    Screen.wait_until("the sign-in page of this PC's server", sign_in_page_drawn, timeout=60)
    sign_in_by_typing(program, OWNER["phone"], OWNER["password"])
    steps.save("layout", shown("the gym layout", lambda s: sidebar_side(s) == "left", timeout=30))
    rest_pointer()
    profile(steps, db)
    post(steps, db)
    checkin_settings(steps, api, gym_id)
    staff(steps, api, gym_id)
    platform_admin("fr", steps, db, act=True)
    check("the program ends cleanly (fr)", program.stop(), 0)
    wait_port_free()

    steps = Steps(args.artifacts, "gym-admin-ar")
    program.store_local({"corvel.lang": "ar"})
    program.start(os.path.join(args.artifacts, "gym-admin-program.log"))
    wait_for_health()
    steps.save("layout", shown("the gym layout, signed in from the kept token", lambda s: sidebar_side(s) == "right",
                               timeout=60))
    for page in ("profile", "posts", "settings", "staff"):
        steps.save(page, open_page("ar", page))
    platform_admin("ar", steps, db, act=False)
    check("the program ends cleanly (ar)", program.stop(), 0)
    wait_port_free()


def main():
    args = e2e_arguments(argparse.ArgumentParser())
    if not enter_test_session(__file__):
        return 1
    with gym_pc_run(args, "gym-admin") as (program, root):
        run(program, args, root)
    return 0


if __name__ == "__main__":
    run_script(main)
