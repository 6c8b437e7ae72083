#!/usr/bin/env python3
"""End-to-end test of the gym's business pages through the real program
serving the gym itself (the server package beside the program, behind its
gateway on 127.0.0.1:47620), on a fresh profile, driven with xdotool:

  the owner (registered through the gateway's API, with four members sold
  memberships paid in cash and by card, one of them owing part of it and
  one ending within the week; three products; the cash drawer opened; a
  desk sale; a delivery; a check-in per member, one voided) signs in by
  typing, in French →
  the overview: the figures, today's entries by hour and the revenue of
  six months drawn →
  the attendance page: "Void" on a visit, the reason typed into the
  question →
  the stock page: a product picked twice by typing its name into the
  picker, "Receive goods"; the count tab: a product's barcode scanned
  three times (typed as fast as a scanner types it), "Save the count" →
  the orders page: "Refund" on the sale, one bottle of the two brought
  back →
  the shop report, the finances and the payments pages.
  Then the program starts again on the kept sign-in, in Arabic, and shows
  the same pages right to left.

Checked from outside: this PC's server database (the visit voided with the
typed reason; the delivery, its line and the stock it added; the count and
the stock it set; the refund's row, the item's returned quantity and the
bottle back on the shelf), the gateway's API (the finances and the
dashboard's figures the pages show) and the screen (the sidebar's side;
the charts' bars drawn, on the right side of their axis in Arabic). A
screenshot of every step goes into the artifacts folder
(business-<lang>-<n>-<step>.png).

usage: business_e2e.py <program> [--identifier ID] [--artifacts DIR]
       business_e2e.py --skip REASON      (prints the reason, exits 77)

The gateway's port is fixed, so this test holds the same CTest lock as the
other tests that listen on it.
"""
import argparse
import datetime
import json
import os
import sys
import time
import urllib.error
import urllib.parse
import urllib.request
import zoneinfo

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gym_pc_e2e import LOCAL, THIS_PC_SERVES, Steps, click, dialog_open, first_start, gym_pc_run, keys, \
    type_text, wait_for_health, wait_port_free  # noqa: E402
from members_e2e import OWNER, YELLOW, Api, Database, eventually, find, near, no_dialog, shown  # noqa: E402
from web_e2e import SCREEN, Failure, Screen, check, e2e_arguments, enter_test_session, run_script, \
    sidebar_side, sign_in_by_typing, sign_in_page_drawn  # noqa: E402

ZONE = zoneinfo.ZoneInfo("Africa/Algiers")

# The members, each sold a membership when added: paid in cash, by card,
# partly (2000 owed) and one that ends within the week (the overview's
# "expiring soon").
MEMBERS = [
    {"full_name": "Nadia Cherif", "phone": "0661445566", "price": 3000, "paid": 3000, "method": "cash"},
    {"full_name": "Yacine Brahimi", "phone": "0770112233", "price": 4500, "paid": 4500, "method": "card"},
    {"full_name": "Sara Meziane", "phone": "0550998877", "price": 3000, "paid": 1000, "method": "cash"},
    {"full_name": "Omar Khelifi", "phone": "0662334455", "price": 2500, "paid": 2500, "method": "card",
     "started_days_ago": 26},
]
MEMBERSHIP_DAYS = 30
# Omar's visit is voided through the API, Yacine's on the attendance page.
VOIDED_BY_API = ("Omar Khelifi", "Doublon du lecteur")
VOIDED_ON_PAGE = ("Yacine Brahimi", "Entré par erreur")
CHECK_IN_ORDER = ["Omar Khelifi", "Nadia Cherif", "Sara Meziane", "Yacine Brahimi"]

WATER = {"name": "Eau minérale 1,5 L", "sku": "6130001000015", "category": "drinks", "price": 60, "cost": 35,
         "stock": 24}
BAR = {"name": "Barre protéinée", "sku": "BAR-CHOCO", "category": "snacks", "price": 250, "cost": 150, "stock": 10}
WHEY = {"name": "Whey isolate 2 kg", "sku": "WHEY-2KG", "category": "supplements", "price": 9000, "cost": 7000,
        "stock": 3, "low_stock_at": 5}
PRODUCTS = [WATER, BAR, WHEY]
FLOAT = 5000
# The desk sale: two bottles and a bar, in cash; one bottle comes back.
SALE = [(WATER, 2), (BAR, 1)]
SALE_TOTAL = 2 * WATER["price"] + BAR["price"]
CASH_GIVEN = 500
# The delivery made through the API; the one on the page brings the bar
# twice (picked twice by name), at its cost price.
DELIVERY = {"supplier_name": "Sarl Oasis Boissons", "note": "Facture 2291", "product": WATER, "quantity": 12}
BAR_SEARCH = "barre"
# The count: the whey's barcode scanned three times (3, as expected) and
# the water's count typed one short; the bar is left uncounted.
WATER_COUNTED = 33


def today():
    return datetime.datetime.now(ZONE).date()


def add_product(api, gym_id, product):
    """A product through the products form the page posts (a multipart form
    in the page, here its url-encoded twin); its id."""
    fields = {"name": product["name"], "category": product["category"], "unit": "piece", "price": product["price"],
              "cost_price": product["cost"], "is_active": "1", "sku": product["sku"], "stock": product["stock"]}
    if "low_stock_at" in product:
        fields["low_stock_at"] = product["low_stock_at"]
    request = urllib.request.Request(
        LOCAL + "/api/v1/gyms/%d/shop/products" % gym_id, method="POST",
        data=urllib.parse.urlencode(fields).encode(),
        headers={"Accept": "application/json", "Content-Type": "application/x-www-form-urlencoded",
                 "Authorization": "Bearer " + api.token})
    try:
        with urllib.request.urlopen(request, timeout=20) as answer:
            return json.load(answer)["data"]["id"]
    except urllib.error.HTTPError as refused:
        raise Failure("adding %s answered %d: %s" % (product["name"], refused.code, refused.read()[:400]))


def seed(api, gym_id, db):
    """The gym's business before the owner signs in; the ids of the members
    (by name), of the products (by name), and the desk sale."""
    members = {}
    for member in MEMBERS:
        start = today() - datetime.timedelta(days=member.get("started_days_ago", 0))
        added = api.must("POST", "/gyms/%d/members" % gym_id, {
            "full_name": member["full_name"], "phone": member["phone"],
            "membership": {"start_date": start.isoformat(), "duration_days": MEMBERSHIP_DAYS,
                           "price": member["price"], "amount_paid": member["paid"],
                           "payment_method": member["method"]}})
        members[member["full_name"]] = added["id"]
    products = {p["name"]: add_product(api, gym_id, p) for p in PRODUCTS}
    api.must("POST", "/gyms/%d/shop/cash/open" % gym_id, {"opening_float": FLOAT})
    sale = api.must("POST", "/gyms/%d/shop/orders" % gym_id, {
        "items": [{"product_id": products[p["name"]], "quantity": n} for p, n in SALE],
        "payment_method": "cash", "amount_paid": SALE_TOTAL, "cash_received": CASH_GIVEN})
    api.must("POST", "/gyms/%d/shop/purchases" % gym_id, {
        "supplier_id": None, "supplier_name": DELIVERY["supplier_name"], "note": DELIVERY["note"],
        "items": [{"product_id": products[DELIVERY["product"]["name"]], "quantity": DELIVERY["quantity"],
                   "unit_cost": DELIVERY["product"]["cost"], "expires_on": None}]})
    # A second apart, so that the attendance page (newest first) lists them
    # in this order backwards: Yacine's visit is its first row.
    for name in CHECK_IN_ORDER:
        api.must("POST", "/gyms/%d/attendance/manual" % gym_id, {"gym_member_id": members[name]})
        time.sleep(1.1)
    voided = visit_of(db, members[VOIDED_BY_API[0]])
    api.must("POST", "/gyms/%d/attendance/%s/void" % (gym_id, voided), {"reason": VOIDED_BY_API[1]})
    return members, products, sale


def visit_of(db, member_id):
    rows = db.rows("SELECT id FROM checkins WHERE gym_member_id = ?", member_id)
    if len(rows) != 1:
        raise Failure("expected one visit of member %s, found %r" % (member_id, rows))
    return rows[0][0]

# The sidebar with the front desk's and the shop's sections open and the
# management's closed (its items come into view once the front desk is
# closed and the management opened): where each item is on the test's
# screen (SCREEN), as the screenshots show them, mirrored in Arabic.
SIDEBAR_CLOSED = json.dumps(["management"])
NAV_X = {"fr": 72, "ar": 1205}
NAV_Y = {"attendance": 217, "orders": 485, "stock": 599, "report": 637}
SECTION_X = {"fr": 120, "ar": 1150}
FRONT_DESK_Y, MANAGEMENT_Y = 104, 412
NAV_MANAGEMENT_Y = {"finances": 449, "payments": 487}
# The current item's tint, looked for on the item's line past its label.
CURRENT_X = {"fr": 230, "ar": 1050}
CURRENT = (253, 243, 209)
# Where the pointer rests while the screen is captured: an empty part of
# the header, away from every chart's tooltip and from the toasts (a toast
# under the pointer stays).
REST = (850, 45)
DANGER = (185, 28, 28)       # a danger button, or a ghost button's danger text
INK = YELLOW                 # the charts' bars and lines

# Boxes (x0, y0, x1, y1) of the test's screen, French layout; mirror() turns
# them for Arabic. The plots' inner width (without the axis labels) is what
# the hour bars are placed in: 18 slots, 6h to 23h.
OVERVIEW_HOURS = (353, 405, 727, 592)          # page at its top
OVERVIEW_REVENUE = (369, 520, 1219, 750)       # page scrolled to its end
ATTENDANCE_HOURS = (353, 560, 1219, 750)       # page scrolled to its end
ATTENDANCE_VOID = (1150, 200, 1245, 700)       # the "Void" buttons' column
REPORT_CHART = (369, 490, 1219, 717)           # page at its top
FINANCES_CHART = (365, 575, 1219, 803)         # page at its top
# The stock page with one line to receive: the supplier field and the row of
# "Receive goods"; the count tab (products by name: bar, water, whey).
STOCK_COUNT_TAB = (435, 189)
SUPPLIER_FIELD = (532, 489)
RECEIVE_ROW = (1000, 540, 1240, 600)
WATER_COUNT = (910, 509)
SAVE_COUNT_ROW = (1000, 670, 1240, 725)
QUESTION = (448, 300, 832, 520)
# The orders page with its one sale, and the refund dialog over it: the
# sale's "Refund", the water's "+", the reason and the dialog's footer.
REFUND_BUTTON = (1181, 321)
REFUND_WATER_PLUS = (836, 303)
REFUND_REASON = (640, 557)
REFUND_FOOTER = (700, 620, 880, 680)
REFUND_REASON_TEXT = "Le client a rapporté une bouteille"
# The finances page scrolled to its end: the "Who owes" tab.
OWING_TAB = (479, 589)


def mirror(lang, box):
    """A French box (or point) for the page's direction in `lang`."""
    if lang != "ar":
        return box
    if len(box) == 2:
        return SCREEN[0] - box[0], box[1]
    x0, y0, x1, y1 = box
    return SCREEN[0] - x1, y0, SCREEN[0] - x0, y1


def columns(shot, colour, box):
    """The (x0, x1) of every run of columns inside the box that hold the
    colour, left to right: a chart's bars."""
    x0, y0, x1, y1 = box
    found, start = [], None
    for x in range(x0, x1):
        has = any(Screen.at(shot, x, y) == colour for y in range(y0, y1, 2))
        if has and start is None:
            start = x
        elif not has and start is not None:
            found.append((start, x - 1))
            start = None
    if start is not None:
        found.append((start, x1 - 1))
    return found


def rows_of(shot, colour, box, gap=10):
    """The middle (y) of every run of rows inside the box that hold the
    colour, top to bottom, runs less than `gap` apart taken as one: a
    column of buttons' texts, a line of text each."""
    x0, y0, x1, y1 = box
    runs = []
    for y in range(y0, y1):
        if any(Screen.at(shot, x, y) == colour for x in range(x0, x1)):
            if runs and y - runs[-1][1] < gap:
                runs[-1][1] = y
            else:
                runs.append([y, y])
    return [(top + bottom) // 2 for top, bottom in runs]


def hour_slot(box, hour, lang):
    """The middle (x) of the hour's bar in an hour chart's plot (18 slots,
    6h first: on the left, on the right in Arabic), or None for an hour the
    chart leaves out."""
    if not 6 <= hour <= 23:
        return None
    x0, _, x1, _ = mirror(lang, box)
    part = (hour - 6 + 0.5) / 18
    return round(x1 - part * (x1 - x0)) if lang == "ar" else round(x0 + part * (x1 - x0))


def bars_at_hour(box, hour, lang):
    """A test of the hour chart: one bar, in the hour's slot (none outside 6h-23h)."""
    def test(shot):
        bars = columns(shot, INK, mirror(lang, box))
        slot = hour_slot(box, hour, lang)
        if slot is None:
            return bars == []
        return len(bars) == 1 and abs((bars[0][0] + bars[0][1]) / 2 - slot) <= 12
    return test


def one_bar_at_the_end(box, lang):
    """A test of a chart over this month: a bar for today only, at the
    plot's end (its right, its left in Arabic)."""
    def test(shot):
        x0, _, x1, _ = mirror(lang, box)
        bars = columns(shot, INK, (x0, box[1], x1, box[3]))
        if len(bars) != 1:
            return False
        return bars[0][1] > x1 - 70 if lang != "ar" else bars[0][0] < x0 + 70
    return test


def peak_at_the_end(box, lang):
    """A test of the revenue area: its line drawn, highest at the latest
    month (the plot's right, its left in Arabic)."""
    def test(shot):
        x0, y0, x1, y1 = mirror(lang, box)
        # The line is drawn smoothed: its colour give or take the blending.
        line = [(x, y) for y in range(y0, y1) for x in range(x0, x1) if near(Screen.at(shot, x, y), INK, 30)]
        if len(line) < 100:
            return False
        top = min(line, key=lambda p: p[1])
        return top[0] > x1 - 60 if lang != "ar" else top[0] < x0 + 60
    return test


def rest_pointer():
    keys(["mousemove", str(REST[0]), str(REST[1])])


def scroll(to_end, lang):
    """Scrolls the page to its top or its end, the pointer then put to rest."""
    x, y = mirror(lang, (770, 600))
    keys(["mousemove", "--sync", str(x), str(y)], ["click", "--repeat", "15", "--delay", "25", "5" if to_end else "4"])
    rest_pointer()
    time.sleep(0.8)


def current_item(lang, y):
    return lambda shot: near(Screen.at(shot, CURRENT_X[lang], y), CURRENT, 3)


def open_page(lang, y, what):
    """Clicks the sidebar's item at height y and waits until it is the
    current one; the page at its top, the pointer at rest."""
    keys(click(NAV_X[lang], y))
    shown(what, current_item(lang, y))
    scroll(False, lang)
    return Screen.settled()


def open_management(lang):
    """Closes the front desk's section and opens the management's."""
    keys(click(SECTION_X[lang], FRONT_DESK_Y))
    time.sleep(0.6)
    keys(click(SECTION_X[lang], MANAGEMENT_Y))
    time.sleep(0.6)


def press_found(what, shot, colour, box):
    point = find(shot, colour, box)
    if point is None:
        raise Failure("no %s on the screen" % what)
    keys(click(*point))


def voided_visits(db):
    return sorted(db.rows("SELECT m.full_name, c.void_reason FROM checkins c JOIN gym_members m "
                          "ON m.id = c.gym_member_id WHERE c.voided_at IS NOT NULL"))


def stock(db, product_id):
    return db.rows("SELECT stock FROM products WHERE id = ?", product_id)[0][0]


def human(text):
    """Typed at a person's pace: faster, the page's scanner reader would take it for a code."""
    return ["type", "--delay", "120", text]


def scan(code):
    """A barcode scanner: the code's characters 15 ms apart, then Enter."""
    keys(["type", "--delay", "15", code], ["key", "Return"])


def overview(lang, steps, hour):
    shot = shown("the overview's hour bars", bars_at_hour(OVERVIEW_HOURS, hour, lang), timeout=30)
    steps.save("overview", shot)
    scroll(True, lang)
    shot = shown("the revenue of six months, highest this month", peak_at_the_end(OVERVIEW_REVENUE, lang))
    steps.save("overview-revenue", shot)


def attendance(lang, steps, hour, db=None):
    """The attendance page; in French, the newest visit voided through the
    question with a reason."""
    open_page(lang, NAV_Y["attendance"], "the attendance page")
    void_column = mirror(lang, ATTENDANCE_VOID)
    shot = shown("the two visits still counted, each with its \"Void\"",
                 lambda s: len(rows_of(s, DANGER, void_column)) == (3 if db else 2))
    steps.save("attendance", shot)
    if db:
        first = rows_of(shot, DANGER, void_column)[0]
        keys(click((void_column[0] + void_column[2]) // 2, first))
        shown("the question", dialog_open(lang))
        keys(type_text(VOIDED_ON_PAGE[1]))
        time.sleep(0.4)
        steps.save("attendance-void-reason", Screen.grab())
        keys(["key", "Return"])
        eventually("the newest visit is voided with the reason typed, the one voided before keeps its own",
                   lambda: voided_visits(db), sorted([VOIDED_BY_API, VOIDED_ON_PAGE]))
        steps.save("attendance-voided", shown("the voided row", lambda s: len(rows_of(s, DANGER, void_column)) == 2))
    scroll(True, lang)
    steps.save("attendance-hours", shown("the hour bars", bars_at_hour(ATTENDANCE_HOURS, hour, lang)))


def receive_and_count(steps, db, products, supplier_id):
    """The stock page (French): the bar picked twice by name and received
    from the known supplier typed in lower case; then the count."""
    open_page("fr", NAV_Y["stock"], "the stock page")
    steps.save("stock")
    bar = products[BAR["name"]]
    before = stock(db, bar)
    # The picker has the focus; after a pick it is empty and keeps it.
    for _ in range(2):
        keys(human(BAR_SEARCH))
        time.sleep(0.5)
        keys(["key", "Return"])
        time.sleep(0.6)
    keys(click(*SUPPLIER_FIELD), ["sleep", "0.4"], human(DELIVERY["supplier_name"].lower() + " "))
    time.sleep(0.6)
    shot = Screen.grab()
    steps.save("stock-receive", shot)
    press_found("\"Receive goods\"", shot, YELLOW, RECEIVE_ROW)
    eventually("the delivery: the known supplier, the bar twice at its cost price",
               lambda: db.rows("SELECT p.number, p.supplier_id, p.supplier_name, i.product_id, i.quantity, i.unit_cost "
                               "FROM purchases p JOIN purchase_items i ON i.purchase_id = p.id WHERE p.number = 2"),
               [(2, supplier_id, DELIVERY["supplier_name"], bar, 2, BAR["cost"])])
    check("the bar's stock went up by 2", stock(db, bar), before + 2)
    steps.save("stock-deliveries")

    keys(click(*STOCK_COUNT_TAB))
    time.sleep(1.2)
    for _ in range(3):
        scan(WHEY["sku"])
        time.sleep(0.6)
    keys(click(*WATER_COUNT), ["sleep", "0.4"], human(str(WATER_COUNTED)))
    time.sleep(0.6)
    shot = Screen.grab()
    steps.save("stock-count", shot)
    press_found("\"Save the count\"", shot, YELLOW, SAVE_COUNT_ROW)
    shot = shown("the count's question", dialog_open("fr"))
    steps.save("stock-count-question", shot)
    counted_at = db.rows("SELECT COUNT(*) FROM stock_movements WHERE reason = 'count'")[0][0]
    press_found("the question's \"Save the count\"", shot, YELLOW, QUESTION)
    eventually("the water is set to what was counted", lambda: stock(db, products[WATER["name"]]), WATER_COUNTED)
    check("one correction: the water's, the whey scanned three times was right",
          db.rows("SELECT product_id, change, stock_after FROM stock_movements WHERE reason = 'count'")[counted_at:],
          [(products[WATER["name"]], -1, WATER_COUNTED)])
    check("the whey keeps its 3", stock(db, products[WHEY["name"]]), WHEY["stock"])
    steps.save("stock-counted", shown("the count saved", no_dialog("fr")))


def refund(steps, db, products, sale):
    """The orders page (French): one bottle of the sale brought back."""
    open_page("fr", NAV_Y["orders"], "the orders page")
    steps.save("orders")
    keys(click(*REFUND_BUTTON))
    shot = shown("the refund dialog", dialog_open("fr"))
    steps.save("orders-refund-dialog", shot)
    keys(click(*REFUND_WATER_PLUS), ["sleep", "0.4"], click(*REFUND_REASON), ["sleep", "0.4"], human(REFUND_REASON_TEXT))
    time.sleep(0.6)
    shot = Screen.grab()
    steps.save("orders-refund-chosen", shot)
    water = products[WATER["name"]]
    before = stock(db, water)
    press_found("the refund's button", shot, DANGER, REFUND_FOOTER)
    eventually("the refund: one bottle's price given back in cash, back on the shelf, with the reason",
               lambda: [tuple(float(v) if isinstance(v, (int, float)) else v for v in row) for row in db.rows(
                   "SELECT value, amount, debt_canceled, payment_method, restock, reason FROM shop_refunds "
                   "WHERE shop_order_id = ?", sale["id"])],
               [(float(WATER["price"]), float(WATER["price"]), 0.0, "cash", 1.0, REFUND_REASON_TEXT)])
    check("the sale's lines: one of the two bottles returned",
          db.rows("SELECT product_id, quantity, refunded_quantity FROM shop_order_items WHERE shop_order_id = ? "
                  "ORDER BY position", sale["id"]), [(water, 2, 1), (products[BAR["name"]], 1, 0)])
    check("the bottle is back in stock", stock(db, water), before + 1)
    steps.save("orders-refunded", shown("the dialog closed", no_dialog("fr")))


def report_pages(lang, steps):
    """The shop report, the finances and the payments pages; their charts
    drawn from the end where this month ends."""
    open_page(lang, NAV_Y["report"], "the shop report")
    steps.save("report", shown("the report's bar for today", one_bar_at_the_end(REPORT_CHART, lang)))
    scroll(True, lang)
    steps.save("report-end")
    open_management(lang)
    open_page(lang, NAV_MANAGEMENT_Y["finances"], "the finances page")
    steps.save("finances", shown("the money in of today", one_bar_at_the_end(FINANCES_CHART, lang)))
    scroll(True, lang)
    steps.save("finances-end")
    keys(click(*mirror(lang, OWING_TAB)))
    time.sleep(1.2)
    rest_pointer()
    steps.save("finances-owing")
    open_page(lang, NAV_MANAGEMENT_Y["payments"], "the payments page")
    steps.save("payments")


def figures(api, gym_id):
    """The figures the pages show, as the gateway answers them."""
    start = today().replace(day=1).isoformat()
    period = "start_date=%s&end_date=%s" % (start, today().isoformat())
    stats = api.must("GET", "/gyms/%d/dashboard" % gym_id)["statistics"]
    money = api.must("GET", "/gyms/%d/finances?%s" % (gym_id, period))
    _, payments = api.call("GET", "/gyms/%d/payments?%s&status=succeeded" % (gym_id, period))
    return stats, money, payments


def run(program, args, root):
    first_start(args.identifier, root)
    # The API in French, as the desk's page asks: the texts the server keeps
    # with the payments (what they are for) are the French ones.
    api = Api(language="fr")
    program.store_local(dict(THIS_PC_SERVES, **{"corvel.lang": "fr", "corvel.sidebar.closed": SIDEBAR_CLOSED}))
    program.start(os.path.join(args.artifacts, "business-program.log"))
    wait_for_health()
    gym_id = api.register_owner()
    db = Database(program.identifier)
    _, products, sale = seed(api, gym_id, db)
    supplier_id = db.rows("SELECT id FROM suppliers WHERE name = ?", DELIVERY["supplier_name"])[0][0]
    hour = datetime.datetime.now(ZONE).hour

    steps = Steps(args.artifacts, "business-fr")
    Screen.wait_until("the sign-in page of this PC's server", sign_in_page_drawn, timeout=60)
    sign_in_by_typing(program, OWNER["phone"], OWNER["password"])
    shown("the gym layout", lambda s: sidebar_side(s) == "left")
    rest_pointer()
    overview("fr", steps, hour)
    stats, _, _ = figures(api, gym_id)
    check("the overview's figures: 4 active members, 3 visits counted today, the month's revenue",
          (stats["active_members"], stats["checkins_today"], float(stats["monthly_revenue"])),
          (4, 3, float(sum(m["paid"] for m in MEMBERS) + SALE_TOTAL)))
    attendance("fr", steps, hour, db)
    receive_and_count(steps, db, products, supplier_id)
    refund(steps, db, products, sale)
    report_pages("fr", steps)
    _, money, payments = figures(api, gym_id)
    check("the finances: money in, the bottle given back, Sara's 2000 still owed",
          (float(money["money_in"]), float(money["refunded"]), float(money["debts"]["outstanding"])),
          (float(sum(m["paid"] for m in MEMBERS) + SALE_TOTAL), float(WATER["price"]), 2000.0))
    check("the payments page's list: five payments", payments["meta"]["total"], 5)
    check("the program ends cleanly (fr)", program.stop(), 0)
    wait_port_free()

    steps = Steps(args.artifacts, "business-ar")
    program.store_local({"corvel.lang": "ar", "corvel.sidebar.closed": SIDEBAR_CLOSED})
    program.start(os.path.join(args.artifacts, "business-program.log"))
    wait_for_health()
    shown("the gym layout, signed in from the kept token", lambda s: sidebar_side(s) == "right", timeout=60)
    rest_pointer()
    overview("ar", steps, hour)
    attendance("ar", steps, hour)
    open_page("ar", NAV_Y["stock"], "the stock page")
    steps.save("stock")
    keys(click(*mirror("ar", STOCK_COUNT_TAB)))
    time.sleep(1.2)
    rest_pointer()
    steps.save("stock-count")
    open_page("ar", NAV_Y["orders"], "the orders page")
    steps.save("orders")
    report_pages("ar", steps)
    check("the program ends cleanly (ar)", program.stop(), 0)
    wait_port_free()


def main():
    parser = argparse.ArgumentParser()
    args = e2e_arguments(parser)
    if not enter_test_session(__file__):
        return 1
    with gym_pc_run(args, "business") as (program, root):
        run(program, args, root)
    return 0


if __name__ == "__main__":
    run_script(main)
