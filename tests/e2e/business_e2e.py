#!/usr/bin/env python3
"""End-to-end test of the gym's business pages through the real program
serving the gym itself (the server package beside the program, behind its
gateway on 127.0.0.1:47620), on a fresh profile, driven with xdotool at the
controls the page names to assistive technologies (a11y.py):

  the owner (registered through the gateway's API, with four members sold
  memberships paid in cash and by card, one of them owing part of it and
  one ending within the week; three products; the cash drawer opened; a
  desk sale; a delivery; a check-in per member, one voided) signs in by
  typing, in French →
  the overview: the figures, today's entries by hour and the revenue of
  six months drawn →
  the attendance page: "Void" on the newest visit, the reason typed into
  the question →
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
dashboard's figures the pages show), the page's accessible tree (which
visits are counted or voided, the lines of the delivery and of the count,
the dialogs, the tabs, who owes, the payments listed) and the screen (the
sidebar's side; the charts' bars drawn, on the right side of their axis in
Arabic). A screenshot of every step goes into the artifacts folder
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
import re
import sys
import time
import urllib.error
import urllib.parse
import urllib.request
import zoneinfo

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from a11y import ROLES, Atspi, Control, Ui, _children, _safe, inside, is_current, landmark, row_saying, said, starting, still, wait_inside, \
    words, xdotool  # noqa: E402
from gym_pc_e2e import LOCAL, THIS_PC_SERVES, Steps, first_start, gym_pc_run, wait_for_health, \
    wait_port_free  # noqa: E402
from members_e2e import OWNER, Api, Database, eventually, shown  # noqa: E402
from web_e2e import SCREEN, Failure, Screen, check, e2e_arguments, enter_test_session, reader_types, \
    run_script, sidebar_side  # noqa: E402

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
        with urllib.request.urlopen(request, timeout=90) as answer:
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

def box(control):
    """The control's rectangle as (x0, y0, x1, y1) on the screen."""
    x, y, w, h = control.rect()
    return x, y, x + w, y + h


def section_button(lang, key):
    """A sidebar section's button: its title in capitals, then how many
    items it holds while closed."""
    return re.compile(r"^\s*" + re.escape(words(lang, key)) + r"(\s|$)", re.IGNORECASE)


def sign_in(ui, program, lang, login, password):
    """Types the login and the password into the sign-in form and sends it."""
    xdotool(["windowfocus", "--sync", program.window()])
    ui.type_into("textbox", words(lang, "auth.phoneOrEmail"), login, timeout=60)
    ui.type_into("textbox", words(lang, "auth.password"), password)
    ui.press("Return")


def scan(code):
    """A barcode scanner: the code's characters in a burst, then Enter."""
    reader_types(code)


# The sidebar with the front desk's and the shop's sections open and the
# management's closed: its items come into view once the front desk is
# closed and the management opened.
SIDEBAR_CLOSED = json.dumps(["management"])
# Each page: its sidebar item and its heading.
NAV = {"attendance": "nav.attendance", "stock": "nav.stock", "orders": "nav.orders",
       "report": "nav.shopReport", "finances": "nav.finances", "payments": "nav.payments"}
TITLE = {"attendance": "attendance.title", "stock": "stock.title", "orders": "shop.ordersTitle",
         "report": "report.title", "finances": "finances.title", "payments": "payments.title"}
INK = (245, 197, 24)         # the charts' bars and lines
REFUND_REASON_TEXT = "Le client a rapporté une bouteille"


def nav_box(ui):
    return box(landmark(ui, "navigation"))


def wheel(ui, button, times=3):
    """Turns the wheel over the middle of the page's main part."""
    x0, y0, x1, y1 = box(landmark(ui, "main"))
    xdotool(["mousemove", "--sync", str((x0 + x1) // 2), str((y0 + y1) // 2)],
            ["click", "--repeat", str(times), "--delay", "40", button])


def to_top(ui):
    """The page scrolled to its top (its first part at the top of the main
    part, then the wheel turned up past its margin), the pointer at rest."""
    first = [c for c in (Control(n, "", "") for n in _children(landmark(ui, "main").node))
             if (c.rect() or (0, 0, 0, 0))[3] > 0][0]
    _safe(lambda: first.node.scroll_to(Atspi.ScrollType.TOP_EDGE))
    wheel(ui, "4")
    ui.rest_pointer()
    still(first)


def to_end(ui):
    """The page scrolled to its end (its last part at the bottom of the
    screen, then the wheel turned down past its margin), the pointer at rest."""
    last = [c for c in (Control(n, "", "") for n in _children(landmark(ui, "main").node))
            if (c.rect() or (0, 0, 0, 0))[3] > 0][-1]
    _safe(lambda: last.node.scroll_to(Atspi.ScrollType.BOTTOM_EDGE))
    wheel(ui, "5")
    ui.rest_pointer()
    still(last)


def open_page(ui, lang, page):
    """Clicks the sidebar's item, waits until it is the current one and the
    page's heading is there; the page at its top, the pointer at rest."""
    name = words(lang, NAV[page])
    ui.click("link", name, within=nav_box(ui))
    ui.wait_for("link", name, within=nav_box(ui), check=is_current)
    ui.wait_for("heading", words(lang, TITLE[page]), enabled=False)
    to_top(ui)
    return Screen.settled()


def open_management(ui, lang):
    """Closes the front desk's section and opens the management's."""
    expanded = Atspi.StateType.EXPANDED
    for key, opened in (("nav.frontDesk", False), ("nav.management", True)):
        ui.click("button", section_button(lang, key), within=nav_box(ui))
        ui.wait_state("button", section_button(lang, key), "open" if opened else "closed",
                      lambda c, opened=opened: c.has(expanded) == opened)
    ui.rest_pointer()


# How the charts lay out their plot in the chart's box (the page's chart
# style): a margin of 8 around, the value axis' labels beside the plot on
# the side where the time starts (its width set by each chart), the time
# axis' labels 30 high under it. The hour charts run 6h to 23h.
CHART_MARGIN, TIME_AXIS = 8, 30
VALUE_AXIS = {"hours": 36, "revenue": 52, "report": 52, "finances": 48}


def plot(chart, kind, lang):
    """The plot's box (x0, y0, x1, y1) inside the chart where it is now:
    the value axis on the left, on the right in Arabic."""
    x0, y0, x1, y1 = box(chart)
    x0, x1 = x0 + CHART_MARGIN, x1 - CHART_MARGIN
    if lang == "ar":
        x1 -= VALUE_AXIS[kind]
    else:
        x0 += VALUE_AXIS[kind]
    return x0, max(y0 + CHART_MARGIN, 0), x1, min(y1 - TIME_AXIS, SCREEN[1])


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


def near(colour, expected, slack):
    return len(colour) == 3 and all(abs(a - b) <= slack for a, b in zip(colour, expected))


def bars_at_hour(chart, hour, lang):
    """A test of an hour chart: one bar, in the hour's slot (of 18, 6h
    first: on the left, on the right in Arabic), none for an hour outside
    6h-23h."""
    def test(shot):
        x0, y0, x1, y1 = plot(chart, "hours", lang)
        bars = columns(shot, INK, (x0, y0, x1, y1))
        if not 6 <= hour <= 23:
            return bars == []
        part = (hour - 6 + 0.5) / 18
        slot = x1 - part * (x1 - x0) if lang == "ar" else x0 + part * (x1 - x0)
        return len(bars) == 1 and abs((bars[0][0] + bars[0][1]) / 2 - slot) <= 12
    return test


def one_bar_at_the_end(chart, kind, lang):
    """A test of a chart over this month: a bar for today only, at the
    plot's end (its right, its left in Arabic)."""
    def test(shot):
        x0, y0, x1, y1 = plot(chart, kind, lang)
        bars = columns(shot, INK, (x0, y0, x1, y1))
        if len(bars) != 1:
            return False
        return bars[0][1] > x1 - 70 if lang != "ar" else bars[0][0] < x0 + 70
    return test


def peak_at_the_end(chart, lang):
    """A test of the revenue area: its line drawn, highest at the latest
    month (the plot's right, its left in Arabic)."""
    def test(shot):
        x0, y0, x1, y1 = plot(chart, "revenue", lang)
        # The line is drawn smoothed: its colour give or take the blending.
        line = [(x, y) for y in range(y0, y1) for x in range(x0, x1) if near(Screen.at(shot, x, y), INK, 30)]
        if len(line) < 100:
            return False
        top = min(line, key=lambda p: p[1])
        return top[0] > x1 - 60 if lang != "ar" else top[0] < x0 + 60
    return test


def chart(ui, name):
    return ui.wait_for("image", name, enabled=False)


def voided_visits(db):
    return sorted(db.rows("SELECT m.full_name, c.void_reason FROM checkins c JOIN gym_members m "
                          "ON m.id = c.gym_member_id WHERE c.voided_at IS NOT NULL"))


def stock(db, product_id):
    return db.rows("SELECT stock FROM products WHERE id = ?", product_id)[0][0]


def visits(ui, lang):
    """Each visit the attendance page lists, by member: "counted" when its
    row has its "Void", "voided" when it says so."""
    void, voided = words(lang, "attendance.void"), words(lang, "attendance.voided")
    found = {}
    for row in ui.controls(ROLES["row"]):
        text = said(row)
        for name in CHECK_IN_ORDER:
            if name in text:
                if inside(row, "button", void):
                    found[name] = "counted"
                elif voided in text.split(" "):
                    found[name] = "voided"
                else:
                    found[name] = "neither: %s" % text
    return found


def listed(ui):
    """The members of the visits listed, top to bottom."""
    return [name for row in ui.controls(ROLES["row"]) for name in CHECK_IN_ORDER if name in said(row)]


def wait_visits(ui, lang, expected, timeout=90):
    deadline = time.time() + timeout
    while True:
        got = visits(ui, lang)
        if got == expected or time.time() > deadline:
            check("the attendance page's visits", got, expected)
            return
        time.sleep(0.25)


def overview(ui, lang, steps, hour):
    ui.wait_for("heading", words(lang, "overview.hello", name=OWNER["name"].split()[0]), enabled=False, timeout=60)
    ui.rest_pointer()
    hours = chart(ui, words(lang, "overview.todayByHour"))
    steps.save("overview", shown("the overview's hour bars", bars_at_hour(hours, hour, lang), timeout=90))
    revenue = chart(ui, words(lang, "overview.revenue6Months"))
    to_end(ui)
    steps.save("overview-revenue", shown("the revenue of six months, highest this month",
                                         peak_at_the_end(revenue, lang)))


def attendance(ui, lang, steps, hour, db=None):
    """The attendance page; in French, the newest visit voided through the
    question with a reason."""
    open_page(ui, lang, "attendance")
    counted = {name: "counted" for name in CHECK_IN_ORDER}
    before = dict(counted, **{VOIDED_BY_API[0]: "voided"})
    after = dict(before, **{VOIDED_ON_PAGE[0]: "voided"})
    wait_visits(ui, lang, before if db else after)
    ui.rest_pointer()
    steps.save("attendance")
    if db:
        check("the visits newest first: the one voided on the page heads the list", listed(ui),
              list(reversed(CHECK_IN_ORDER)))
        row = row_saying(ui, VOIDED_ON_PAGE[0], "of %s's visit" % VOIDED_ON_PAGE[0])
        ui.press_on(wait_inside(row, "button", words(lang, "attendance.void")))
        question = words(lang, "attendance.void")
        ui.wait_for("dialog", question, enabled=False)
        ui.type_into("textbox", words(lang, "attendance.voidReason"), VOIDED_ON_PAGE[1])
        ui.rest_pointer()
        steps.save("attendance-void-reason")
        ui.press("Return")
        eventually("the newest visit is voided with the reason typed, the one voided before keeps its own",
                   lambda: voided_visits(db), sorted([VOIDED_BY_API, VOIDED_ON_PAGE]), timeout=90)
        ui.wait_gone("dialog", question)
        wait_visits(ui, lang, after)
        steps.save("attendance-voided")
    hours = chart(ui, words(lang, "attendance.byHour"))
    to_end(ui)
    steps.save("attendance-hours", shown("the hour bars", bars_at_hour(hours, hour, lang)))


def receive_and_count(ui, steps, db, products, supplier_id):
    """The stock page (French): the bar picked twice by name and received
    from the known supplier typed in lower case; then the count."""
    steps.save("stock", open_page(ui, "fr", "stock"))
    bar = products[BAR["name"]]
    before = stock(db, bar)
    picker = words("fr", "shop.scanOrSearch")
    quantity = "%s · %s" % (words("fr", "shop.quantity"), BAR["name"])
    # After a pick the picker is empty and keeps the focus.
    for picked in ("1", "2"):
        ui.type_into("combobox", picker, BAR_SEARCH)
        ui.press("Return")
        ui.wait_state("textbox", quantity, "the bar's quantity %s" % picked, lambda c: c.text() == picked)
        ui.wait_state("combobox", picker, "emptied, with the focus", lambda c: c.text() == "" and c.focused)
    ui.type_into("textbox", words("fr", "stock.supplier"), DELIVERY["supplier_name"].lower() + " ")
    ui.rest_pointer()
    steps.save("stock-receive")
    ui.click("button", words("fr", "stock.receiveGoods"))
    eventually("the delivery: the known supplier, the bar twice at its cost price",
               lambda: db.rows("SELECT p.number, p.supplier_id, p.supplier_name, i.product_id, i.quantity, i.unit_cost "
                               "FROM purchases p JOIN purchase_items i ON i.purchase_id = p.id WHERE p.number = 2"),
               [(2, supplier_id, DELIVERY["supplier_name"], bar, 2, BAR["cost"])], timeout=90)
    check("the bar's stock went up by 2", stock(db, bar), before + 2)
    # Received, the page shows the deliveries.
    ui.wait_state("tab", words("fr", "stock.tabs.purchases"), "shown", lambda c: c.has_selected())
    row_saying(ui, lambda text: text.split(" ")[0] == "2" and DELIVERY["supplier_name"] in text
               and "2 × %s" % BAR["name"] in text, "of the delivery just received, the bar twice")
    ui.rest_pointer()
    steps.save("stock-deliveries")

    count_tab = words("fr", "stock.tabs.count")
    ui.click("tab", count_tab)
    ui.wait_state("tab", count_tab, "shown", lambda c: c.has_selected())
    counted = lambda product: "%s · %s" % (words("fr", "stock.counted"), product["name"])  # noqa: E731
    ui.wait_for("textbox", counted(WHEY))
    for pieces in ("1", "2", "3"):
        scan(WHEY["sku"])
        ui.wait_state("textbox", counted(WHEY), "counted %s by the scanner" % pieces, lambda c: c.text() == pieces)
    ui.type_into("textbox", counted(WATER), str(WATER_COUNTED))
    row_saying(ui, lambda text: text.startswith(WHEY["name"]) and text.endswith("3 3 ✓"),
               "of the whey, counted as expected")
    ui.rest_pointer()
    steps.save("stock-count")
    save = words("fr", "stock.saveCount")
    ui.click("button", save)
    question = ui.wait_for("dialog", save, enabled=False)
    ui.rest_pointer()
    steps.save("stock-count-question")
    counted_at = db.rows("SELECT COUNT(*) FROM stock_movements WHERE reason = 'count'")[0][0]
    ui.press_on(wait_inside(question, "button", save))
    eventually("the water is set to what was counted", lambda: stock(db, products[WATER["name"]]), WATER_COUNTED,
               timeout=90)
    check("one correction: the water's, the whey scanned three times was right",
          db.rows("SELECT product_id, change, stock_after FROM stock_movements WHERE reason = 'count'")[counted_at:],
          [(products[WATER["name"]], -1, WATER_COUNTED)])
    check("the whey keeps its 3", stock(db, products[WHEY["name"]]), WHEY["stock"])
    ui.wait_gone("dialog", save)
    # Saved, the count starts again empty.
    ui.wait_state("textbox", counted(WATER), "emptied", lambda c: c.text() == "")
    ui.rest_pointer()
    steps.save("stock-counted")


def refund(ui, steps, db, products, sale):
    """The orders page (French): one bottle of the sale brought back."""
    steps.save("orders", open_page(ui, "fr", "orders"))
    number = "#%d" % sale["number"]
    row = row_saying(ui, lambda text: text.split(" ")[0] == number, "of the sale %s" % number)
    ui.press_on(wait_inside(row, "button", words("fr", "shop.refund")))
    title = words("fr", "shop.refundTitle", number=sale["number"])
    dialog = ui.wait_for("dialog", title, enabled=False)
    ui.rest_pointer()
    steps.save("orders-refund-dialog")
    water_line = wait_inside(dialog, "group", WATER["name"])
    ui.press_on(wait_inside(water_line, "button", words("fr", "shop.more")))
    ui.wait_state("status", "%s · %s" % (words("fr", "shop.quantity"), WATER["name"]), "one bottle chosen",
                  lambda c: said(c) == "1")
    ui.type_into("textbox", "%s (%s)" % (words("fr", "shop.refundReason"), words("fr", "common.optional")),
                 REFUND_REASON_TEXT)
    # The dialog's button says what goes back: one bottle's price.
    before_amount = words("fr", "shop.refundValue", amount="\0").split("\0")[0]
    give_back = re.compile("^" + re.escape(before_amount) + r"\D*%d\D*$" % WATER["price"])
    ui.wait_for("button", give_back)
    ui.rest_pointer()
    steps.save("orders-refund-chosen")
    water = products[WATER["name"]]
    before = stock(db, water)
    ui.click("button", give_back)
    eventually("the refund: one bottle's price given back in cash, back on the shelf, with the reason",
               lambda: [tuple(float(v) if isinstance(v, (int, float)) else v for v in row) for row in db.rows(
                   "SELECT value, amount, debt_canceled, payment_method, restock, reason FROM shop_refunds "
                   "WHERE shop_order_id = ?", sale["id"])],
               [(float(WATER["price"]), float(WATER["price"]), 0.0, "cash", 1.0, REFUND_REASON_TEXT)], timeout=90)
    check("the sale's lines: one of the two bottles returned",
          db.rows("SELECT product_id, quantity, refunded_quantity FROM shop_order_items WHERE shop_order_id = ? "
                  "ORDER BY position", sale["id"]), [(water, 2, 1), (products[BAR["name"]], 1, 0)])
    check("the bottle is back in stock", stock(db, water), before + 1)
    ui.wait_gone("dialog", title)
    returned = words("fr", "shop.returnedCount_one", count=1)
    row_saying(ui, lambda text: text.split(" ")[0] == number and returned in text,
               "of the sale %s with its bottle returned" % number)
    ui.rest_pointer()
    steps.save("orders-refunded")


def report_pages(ui, lang, steps, owing=None, payments=None):
    """The shop report, the finances and the payments pages; their charts
    drawn from the end where this month ends. Who owes and how many
    payments the pages list, when given (names and a count)."""
    open_page(ui, lang, "report")
    sales = chart(ui, starting(words(lang, "report.overTime") + " ·"))
    steps.save("report", shown("the report's bar for today", one_bar_at_the_end(sales, "report", lang)))
    to_end(ui)
    steps.save("report-end")
    open_management(ui, lang)
    open_page(ui, lang, "finances")
    money = chart(ui, words(lang, "finances.moneyInOverTime"))
    steps.save("finances", shown("the money in of today", one_bar_at_the_end(money, "finances", lang)))
    to_end(ui)
    steps.save("finances-end")
    tab = words(lang, "finances.tabs.owing")
    ui.click("tab", tab)
    ui.wait_state("tab", tab, "shown", lambda c: c.has_selected())
    for name in owing or ():
        row_saying(ui, lambda text, name=name: name in text, "of %s, who owes" % name)
    ui.rest_pointer()
    steps.save("finances-owing")
    open_page(ui, lang, "payments")
    if payments is not None:
        check("the payments page lists them all", len(payment_rows(ui, payments)), payments)
    steps.save("payments")


def payment_rows(ui, expected, timeout=90):
    """The payments the list shows (its rows but the header), once there are `expected`."""
    deadline = time.time() + timeout
    while True:
        rows = [row for row in ui.controls([Atspi.Role.TABLE_ROW])
                if inside(row, "cell", re.compile(""))]
        if len(rows) == expected or time.time() > deadline:
            return rows
        time.sleep(0.25)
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
    ui = Ui(program)

    steps = Steps(args.artifacts, "business-fr")
    sign_in(ui, program, "fr", OWNER["phone"], OWNER["password"])
    Screen.wait_until("the gym layout", lambda s: sidebar_side(s) == "left", timeout=60)
    overview(ui, "fr", steps, hour)
    stats, _, _ = figures(api, gym_id)
    check("the overview's figures: 4 active members, 3 visits counted today, the month's revenue",
          (stats["active_members"], stats["checkins_today"], float(stats["monthly_revenue"])),
          (4, 3, float(sum(m["paid"] for m in MEMBERS) + SALE_TOTAL)))
    attendance(ui, "fr", steps, hour, db)
    receive_and_count(ui, steps, db, products, supplier_id)
    refund(ui, steps, db, products, sale)
    owing = [m["full_name"] for m in MEMBERS if m["paid"] < m["price"]]
    report_pages(ui, "fr", steps, owing=owing, payments=len(MEMBERS) + 1)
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
    Screen.wait_until("the gym layout, signed in from the kept token", lambda s: sidebar_side(s) == "right",
                      timeout=60)
    overview(ui, "ar", steps, hour)
    attendance(ui, "ar", steps, hour)
    steps.save("stock", open_page(ui, "ar", "stock"))
    count_tab = words("ar", "stock.tabs.count")
    ui.click("tab", count_tab)
    ui.wait_state("tab", count_tab, "shown", lambda c: c.has_selected())
    ui.wait_for("textbox", "%s · %s" % (words("ar", "stock.counted"), WATER["name"]))
    ui.rest_pointer()
    steps.save("stock-count")
    steps.save("orders", open_page(ui, "ar", "orders"))
    report_pages(ui, "ar", steps, owing=owing, payments=len(MEMBERS) + 1)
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
