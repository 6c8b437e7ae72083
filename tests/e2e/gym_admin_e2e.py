#!/usr/bin/env python3
"""End-to-end test of the gym's own pages through the real program serving
the gym itself (the server package beside it, behind its gateway on
127.0.0.1:47620), on a fresh profile, driven with xdotool at the controls
the page names to assistive technologies (a11y.py):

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

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from a11y import Ui, starting, words  # noqa: E402
from gym_pc_e2e import THIS_PC_SERVES, Steps, artisan, first_start, gym_pc_run, wait_for_health, \
    wait_port_free  # noqa: E402
from members_e2e import OWNER, Api, Database, eventually  # noqa: E402
from web_e2e import Screen, check, e2e_arguments, enter_test_session, run_script, sidebar_side, \
    sign_in_by_typing, sign_in_page_drawn  # noqa: E402

# The sidebar with the shop's section closed: the front desk's and the
# management's items in view.
SIDEBAR_CLOSED = json.dumps(["shop"])
NAV = {"posts": "nav.posts", "staff": "nav.staff", "profile": "nav.gymProfile", "settings": "nav.settings"}
TITLE = {"posts": "posts.title", "staff": "staff.title", "profile": "gymProfile.title", "settings": "settings.title"}

PROFILE = {"description": "Salle de musculation et de cardio, coachs diplômés.", "email": "contact@ironclub.dz",
           "phone": "0555667788", "city": "Es Senia", "address": "12 rue Larbi Ben M'hidi",
           "latitude": "35.6971", "longitude": "0.6308"}
# Each profile field by the key of its label.
PROFILE_FIELDS = [("description", "gymProfile.about"), ("phone", "auth.phone"), ("email", "auth.email"),
                  ("city", "gym.city"), ("address", "gym.address"), ("latitude", "gymProfile.latitude"),
                  ("longitude", "gymProfile.longitude")]
DEFAULT_HOURS = ["08:00", "22:00"]
POST = {"title": "Horaires du Ramadan", "body": "La salle ouvre de 14h à 23h pendant tout le mois."}
RADIUS = 250
STAFF = {"phone": "0770 22 33 44", "name": "Rania Djebbar", "password": "accueil-2025"}


def open_page(ui, lang, name):
    """Clicks the sidebar's item and waits for the page's heading."""
    ui.click("link", words(lang, NAV[name]))
    ui.wait_for("heading", words(lang, TITLE[name]), enabled=False)
    ui.rest_pointer()
    return Screen.settled()


def gym_row(db):
    row = db.rows("SELECT description, email, phone, city, address, latitude, longitude, opening_hours "
                  "FROM gyms")[0]
    return row[:5] + (float(row[5]) if row[5] is not None else None, float(row[6]) if row[6] is not None else None,
                      json.loads(row[7]) if row[7] else None)


def profile(ui, steps, db):
    """The gym's information, its place and Saturday's hours, saved."""
    steps.save("profile", open_page(ui, "fr", "profile"))
    for field, label in PROFILE_FIELDS:
        ui.type_into("textbox", words("fr", label), PROFILE[field])
    ui.rest_pointer()
    steps.save("profile-typed", Screen.settled())
    saturday = words("fr", "days.saturday")
    ui.click("checkbox", saturday)
    ui.wait_state("checkbox", saturday, "ticked", lambda c: c.checked)
    ui.rest_pointer()
    steps.save("profile-saturday", Screen.settled())
    ui.click("button", words("fr", "common.save"))
    hours = {day: None for day in ("saturday", "sunday", "monday", "tuesday", "wednesday", "thursday", "friday")}
    hours["saturday"] = DEFAULT_HOURS
    eventually("the profile as typed, in this PC's server database",
               lambda: gym_row(db),
               (PROFILE["description"], PROFILE["email"], PROFILE["phone"], PROFILE["city"], PROFILE["address"],
                float(PROFILE["latitude"]), float(PROFILE["longitude"]), hours), timeout=90)
    ui.rest_pointer()
    steps.save("profile-saved", Screen.settled())


def post(ui, steps, db):
    """A post typed and published with a notification to the members."""
    steps.save("posts", open_page(ui, "fr", "posts"))
    ui.type_into("textbox", words("fr", "posts.titlePlaceholder"), POST["title"])
    ui.type_into("textbox", words("fr", "posts.newPost"), POST["body"])
    important = words("fr", "posts.types.warning")
    ui.click("toggle", important)
    ui.wait_state("toggle", important, "chosen", lambda c: c.checked)
    notify = words("fr", "posts.notify")
    ui.click("toggle", notify)
    ui.wait_state("toggle", notify, "on", lambda c: c.checked)
    ui.rest_pointer()
    steps.save("post-typed", Screen.settled())
    ui.click("button", words("fr", "posts.publishAndNotify"))
    eventually("the post is kept, to be notified",
               lambda: db.rows("SELECT title, body, type, send_notification, is_active FROM announcements"),
               [(POST["title"], POST["body"], "warning", 1, 1)], timeout=90)
    ui.rest_pointer()
    steps.save("post-published", Screen.settled())
    # The program's supervisor runs the queue's worker (it polls every 3 s).
    eventually("the queue's worker recorded the notification once",
               lambda: db.rows("SELECT n.title, n.body FROM gym_notifications n JOIN announcements a "
                               "ON a.id = n.announcement_id"), [(POST["title"], POST["body"])], timeout=60)
    check("the post is marked notified", db.rows("SELECT notified_at IS NOT NULL FROM announcements"), [(1,)])
    check("no job left in the queue", db.rows("SELECT COUNT(*) FROM jobs"), [(0,)])
    ui.wait_for("heading", POST["title"], enabled=False)
    ui.rest_pointer()
    steps.save("post-listed", Screen.settled())


def checkin_settings(ui, steps, api, gym_id):
    """Location check-in with a typed radius, printed cards refused: what
    the server answers is what the page shows again."""
    steps.save("settings", open_page(ui, "fr", "settings"))
    geofence = starting(words("fr", "settings.modes.geofence.title"))
    ui.click("radio", geofence)
    ui.wait_state("radio", geofence, "chosen", lambda c: c.checked)
    ui.type_into("textbox", words("fr", "settings.radius"), str(RADIUS), replace=True)
    ui.press("Tab")
    cards = words("fr", "settings.allowCard")
    ui.click("toggle", cards)
    ui.wait_state("toggle", cards, "off", lambda c: not c.checked)
    ui.rest_pointer()
    steps.save("settings-changed", Screen.settled())
    wanted = {"self_checkin_mode": "geofence", "has_location": True, "geofence_radius_m": RADIUS,
              "allow_member_qr": True, "allow_card": False, "allow_checkin_code": True, "allow_face_checkin": True}
    eventually("the server's check-in settings are the screen's: location mode, the typed radius, no cards",
               lambda: {k: v for k, v in api.must("GET", "/gyms/%d/settings/attendance" % gym_id).items()
                        if k in wanted}, wanted, timeout=90)
    # Shown again from the server's answer.
    open_page(ui, "fr", "profile")
    open_page(ui, "fr", "settings")
    ui.wait_state("radio", geofence, "chosen again", lambda c: c.checked)
    ui.wait_state("toggle", cards, "off again", lambda c: not c.checked)
    ui.wait_state("textbox", words("fr", "settings.radius"), "the radius again", lambda c: c.text() == str(RADIUS))
    steps.save("settings-again", Screen.settled())


def staff(ui, steps, api, gym_id):
    """A receptionist added by a phone with no account yet: the dialog asks
    for the name and a first password, and the account then signs in."""
    steps.save("staff", open_page(ui, "fr", "staff"))
    ui.click("button", words("fr", "staff.add"))
    ui.wait_for("dialog", words("fr", "staff.add"), enabled=False)
    steps.save("staff-dialog", Screen.settled())
    ui.type_into("textbox", words("fr", "auth.phoneOrEmail"), STAFF["phone"])
    ui.press("Return")
    # The server knows no such account: the dialog asks for its details.
    name = ui.wait_for("textbox", words("fr", "auth.fullName"))
    steps.save("staff-needs-account", Screen.settled())
    ui.type_into("textbox", name.name, STAFF["name"])
    ui.type_into("textbox", words("fr", "staff.tempPassword"), STAFF["password"])
    steps.save("staff-account-typed", Screen.settled())
    ui.press("Return")
    eventually("the new receptionist on the staff list, with the account made from the dialog",
               lambda: sorted((e["role"], e["user"]["name"], e["user"]["phone"]) for e in api.must(
                   "GET", "/gyms/%d/staff" % gym_id)), sorted([
                       ("owner", OWNER["name"], OWNER["phone"]),
                       ("receptionist", STAFF["name"], "0" + STAFF["phone"].replace(" ", "")[1:])]), timeout=90)
    ui.wait_gone("dialog", words("fr", "staff.add"))
    steps.save("staff-added", Screen.settled())
    newcomer = Api()
    status, signed_in = newcomer.call("POST", "/auth/login", {"login": STAFF["phone"], "password": STAFF["password"],
                                                              "device_name": "gym admin e2e"})
    check("the new account signs in with the password typed in the dialog", status, 200)
    newcomer.token = signed_in["data"]["token"]
    check("and manages this gym as its receptionist",
          [(g["gym"]["id"], g.get("role")) for g in newcomer.must("GET", "/me/managed-gyms")],
          [(gym_id, "receptionist")])


def platform_admin(ui, lang, steps, db, act):
    """The platform's administration from the user menu: the gyms (the
    gym verified when `act`) and the users."""
    ui.click("combobox", starting(OWNER["name"]))
    steps.save("user-menu", Screen.settled())
    ui.click("menuitem", words(lang, "nav.platformAdmin"))
    ui.wait_for("heading", words(lang, "admin.gyms"), enabled=False)
    if act:
        ui.click("button", words(lang, "admin.verify"))
        eventually("the gym is verified", lambda: db.rows("SELECT is_verified FROM gyms"), [(1,)], timeout=90)
        ui.wait_for("button", words(lang, "admin.unverify"))
    else:
        ui.wait_for("button", words(lang, "admin.unverify"))
    ui.rest_pointer()
    steps.save("admin-gyms", Screen.settled())
    users = words(lang, "admin.users")
    ui.click("link", users)
    ui.wait_for("heading", users, enabled=False)
    ui.rest_pointer()
    steps.save("admin-users", Screen.settled())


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
    ui = Ui(program)
    steps.save("layout", Screen.wait_until("the gym layout", lambda s: sidebar_side(s) == "left", timeout=60))
    profile(ui, steps, db)
    post(ui, steps, db)
    checkin_settings(ui, steps, api, gym_id)
    staff(ui, steps, api, gym_id)
    platform_admin(ui, "fr", steps, db, act=True)
    check("the program ends cleanly (fr)", program.stop(), 0)
    wait_port_free()

    steps = Steps(args.artifacts, "gym-admin-ar")
    program.store_local({"corvel.lang": "ar"})
    program.start(os.path.join(args.artifacts, "gym-admin-program.log"))
    wait_for_health()
    steps.save("layout", Screen.wait_until("the gym layout, signed in from the kept token",
                                           lambda s: sidebar_side(s) == "right", timeout=60))
    for page in ("profile", "posts", "settings", "staff"):
        steps.save(page, open_page(ui, "ar", page))
    platform_admin(ui, "ar", steps, db, act=False)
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
