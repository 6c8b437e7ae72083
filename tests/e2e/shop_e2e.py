#!/usr/bin/env python3
"""End-to-end test of the desk's till and its receipt printer, through the
real program serving the gym itself (the server package beside the program,
behind its gateway on 127.0.0.1:47620), on a fresh profile, driven with
xdotool at the controls the page names to assistive technologies (a11y.py),
printing straight to a thermal receipt printer:

  a private CUPS scheduler with one raw queue, "POS-80", whose socket
  device is a listener of this test (the printer) → the owner (registered
  through the gateway's API, three products in the catalogue, the cash
  drawer opened with a float) signs in by typing, the page set to print
  every sale directly on "POS-80" at 80 mm → the sell page → a product's
  barcode "scanned" twice (typed as fast as a scanner types it, then
  Enter) and another found by its name → F9 → the cash received typed,
  Enter → the sale is recorded and the receipt comes out of the printer →
  the cash page. Then the same in Arabic, the program started again on the
  kept sign-in, with "Open the cash drawer" on this time.

Checked from outside: the printer's bytes (ESC @ first, the drawer's
pulse only when asked, the image in GS v 0 bands of at most 128 rows of 72
bytes, the feed and the cut last),
the image decoded from them into a PNG (shop-receipt-<lang>.png in the
artifacts folder: French laid out left to right, Arabic right to left),
this PC's server database (one order per sale with its lines, its cash
payment in the open drawer's session and the stock movements of the sale),
the page's accessible tree (the cart's lines and quantities, the payment
dialog, the sale done, the drawer's page counting the shop's sales) and
the side the layout is drawn on. A screenshot of every step goes into the
artifacts folder (shop-<lang>-<n>-<step>.png).

usage: shop_e2e.py <program> [--identifier ID] [--artifacts DIR]
       shop_e2e.py --skip REASON      (prints the reason, exits 77)

The gateway's port is fixed, so this test holds the same CTest lock as the
other tests that listen on it.
"""
import argparse
import json
import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.parse
import urllib.request
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from a11y import Ui, is_current, landmark, said, starting, words, xdotool  # noqa: E402
from business_e2e import nav_box, scan, sign_in  # noqa: E402
from gym_pc_e2e import LOCAL, THIS_PC_SERVES, Steps, first_start, gym_pc_run, wait_for_health, \
    wait_port_free  # noqa: E402
from members_e2e import OWNER, Api, Database, shown  # noqa: E402
from web_e2e import SKIP, Failure, Screen, check, e2e_arguments, enter_test_session, run_script, \
    sidebar_side  # noqa: E402

PRINTER = "POS-80"
# What the page keeps as this PC's receipt settings: every sale printed
# straight on the receipt printer, 80 mm paper; the cash drawer left shut
# in French, opened on cash sales in Arabic.
RECEIPT = {"mode": "direct", "printer": PRINTER, "paperMm": 80, "autoPrint": True, "drawer": False}
OPEN_DRAWER = {"fr": False, "ar": True}
# 576 dots across 80 mm paper, 8 to a byte.
ROW_BYTES = 72
BAND_ROWS = 128
JOB_START = b"\x1b\x40"
DRAWER_PULSE = b"\x1b\x70\x00\x19\xfa"
CENTRED = b"\x1b\x61\x01"
BAND = b"\x1d\x76\x30\x00"
JOB_END = b"\x1b\x64\x04\x1d\x56\x01"

# The catalogue: a bottle scanned by its barcode, a bar found by name, and a
# shaker that stays on the shelf. Stock counted for the first two.
WATER = {"name": "Eau minérale 1,5 L", "sku": "6130001000015", "category": "drinks", "price": 60, "stock": 24}
BAR = {"name": "Barre protéinée", "sku": "BAR-CHOCO", "category": "snacks", "price": 250, "stock": 10}
SHAKER = {"name": "Shaker 700 ml", "sku": None, "category": "accessories", "price": 900, "stock": None}
PRODUCTS = [WATER, BAR, SHAKER]
FLOAT = 5000
# Each sale: the bottle twice by its barcode, the bar once by name, paid in
# cash with a 500 banknote.
SALE_TOTAL = 2 * WATER["price"] + BAR["price"]
CASH_GIVEN = 500
BAR_SEARCH = "barre"

# The sidebar with the front desk's and the shop's sections open (the
# management's closed).
SIDEBAR_CLOSED = json.dumps(["management"])


class Capture:
    """The receipt printer: a listener on 127.0.0.1 that keeps every
    connection's bytes, with the time its last byte came."""

    def __init__(self):
        self.server = socket.socket()
        self.server.bind(("127.0.0.1", 0))
        self.server.listen(4)
        self.port = self.server.getsockname()[1]
        self.jobs, self.lock = [], threading.Condition()
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        while True:
            try:
                connection, _ = self.server.accept()
            except OSError:
                return
            data, last = bytearray(), None
            with connection:
                while True:
                    chunk = connection.recv(65536)
                    if not chunk:
                        break
                    data += chunk
                    last = time.time()
            with self.lock:
                self.jobs.append((bytes(data), last))
                self.lock.notify_all()

    def next_job(self, timeout=90):
        """The bytes of the next print job and the time of its last byte."""
        deadline = time.time() + timeout
        with self.lock:
            while not self.jobs:
                left = deadline - time.time()
                if left <= 0:
                    raise Failure("the receipt printer received nothing within %d s" % timeout)
                self.lock.wait(left)
            return self.jobs.pop(0)

    def pending(self):
        with self.lock:
            return len(self.jobs)

    def close(self):
        self.server.close()


class PrivateCups:
    """cupsd -f with every folder under a temporary one, listening only on a
    socket there, with one raw queue per (name, device URI); CUPS_SERVER
    points this process and its children (the program) at it."""

    @staticmethod
    def unavailable():
        if os.geteuid() != 0:
            return "a private cupsd needs root"
        if not os.path.exists("/usr/sbin/cupsd"):
            return "cupsd is not installed (package cups-daemon)"
        if not os.path.exists("/usr/lib/cups/backend/socket"):
            return "the socket backend is missing (package cups)"
        return None

    def __init__(self, queues):
        self.root = tempfile.mkdtemp(prefix="tarvo-cups-")
        # The backends run as lp and must reach the spool below.
        os.chmod(self.root, 0o755)
        for sub in ("spool", "spool/tmp", "cache", "state", "ppd"):
            os.makedirs(os.path.join(self.root, sub))
        self.socket = os.path.join(self.root, "cups.sock")
        d = self.root
        self.write("cupsd.conf",
                   "Listen %s\nLogLevel warn\nBrowsing No\nBrowseLocalProtocols none\nWebInterface No\n"
                   "DefaultAuthType None\nMaxJobs 0\nPreserveJobFiles No\n"
                   "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                   "<Policy default>\n  <Limit All>\n    Order deny,allow\n    Allow all\n  </Limit>\n</Policy>\n"
                   % self.socket)
        self.write("cups-files.conf",
                   "ServerRoot {d}\nRequestRoot {d}/spool\nTempDir {d}/spool/tmp\nCacheDir {d}/cache\n"
                   "StateDir {d}/state\nErrorLog {d}/error_log\nAccessLog {d}/access_log\nPageLog {d}/page_log\n"
                   "FileDevice Yes\nPrintcap {d}/printcap\nSystemGroup root\nServerBin /usr/lib/cups\n"
                   "DataDir /usr/share/cups\n".format(d=d))
        self.write("printers.conf", "".join(
            "<Printer {n}>\nInfo {n}\nDeviceURI {u}\nState Idle\nType 4\nAccepting Yes\nShared No\n"
            "JobSheets none none\nErrorPolicy abort-job\nOpPolicy default\n</Printer>\n".format(n=name, u=uri)
            for name, uri in queues))
        self.process = subprocess.Popen(["/usr/sbin/cupsd", "-f", "-c", os.path.join(d, "cupsd.conf"),
                                         "-s", os.path.join(d, "cups-files.conf")])
        os.environ["CUPS_SERVER"] = self.socket
        for key in ("LPDEST", "PRINTER"):
            os.environ.pop(key, None)
        deadline = time.time() + 10
        while time.time() < deadline and self.process.poll() is None:
            if self.accepts():
                return
            time.sleep(0.05)
        raise Failure("cupsd did not start: %s" % self.log())

    def write(self, name, text):
        with open(os.path.join(self.root, name), "w") as out:
            out.write(text)

    def accepts(self):
        with socket.socket(socket.AF_UNIX) as probe:
            try:
                probe.connect(self.socket)
                return True
            except OSError:
                return False

    def log(self):
        try:
            with open(os.path.join(self.root, "error_log")) as log:
                return log.read()
        except OSError:
            return ""

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=60)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        os.environ.pop("CUPS_SERVER", None)
        shutil.rmtree(self.root, ignore_errors=True)


def read_job(data, drawer):
    """The receipt image a print job carries: (rows of ROW_BYTES bytes, the
    band heights); checks the job's frame on the way: ESC @, the drawer's
    pulse when it should open (ESC p 0 25 250), ESC a 1 (centred)."""
    head = JOB_START + (DRAWER_PULSE if drawer else b"") + CENTRED
    check("the job starts with ESC @, %s, then ESC a 1" % ("the drawer's pulse" if drawer else "no drawer pulse"),
          data[:len(head)].hex(" "), head.hex(" "))
    check("the job ends with the feed of 4 lines and the cut", data[-6:].hex(" "), JOB_END.hex(" "))
    at, rows, bands = len(head), [], []
    while at < len(data) - len(JOB_END):
        if data[at:at + 4] != BAND:
            raise Failure("expected GS v 0 at byte %d, found %s" % (at, data[at:at + 4].hex(" ")))
        width, height = struct.unpack("<HH", data[at + 4:at + 8])
        if width != ROW_BYTES:
            raise Failure("a band of %d bytes a row at byte %d (80 mm paper: %d)" % (width, at, ROW_BYTES))
        body = data[at + 8:at + 8 + width * height]
        if len(body) != width * height:
            raise Failure("the band at byte %d is cut short" % at)
        rows += [body[r * width:(r + 1) * width] for r in range(height)]
        bands.append(height)
        at += 8 + width * height
    check("the bands end right before the feed", at, len(data) - len(JOB_END))
    if not bands:
        raise Failure("the job holds no image")
    check("every band holds at most 128 rows, every one but the last exactly 128",
          (max(bands) <= BAND_ROWS, all(b == BAND_ROWS for b in bands[:-1])), (True, True))
    return rows, bands


def save_raster(rows, path):
    """The 1-bit image as a grey PNG (black dots black)."""
    width = len(rows[0]) * 8
    lines = b"".join(b"\0" + bytes(0 if row[x // 8] & (0x80 >> (x % 8)) else 255 for x in range(width))
                     for row in rows)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, len(rows), 8, 0, 0, 0, 0))
                  + chunk(b"IDAT", zlib.compress(lines, 6)) + chunk(b"IEND", b""))


def text_lines(rows):
    """Each drawn line of the image (a run of rows with ink between blank
    rows) as (top, bottom, first inked dot, last inked dot)."""
    def ink(row):
        xs = [i * 8 + b for i, byte in enumerate(row) if byte for b in range(8) if byte & (0x80 >> b)]
        return (xs[0], xs[-1]) if xs else None

    found, top, span = [], None, None
    for y, row in enumerate(rows + [bytes(ROW_BYTES)]):
        got = ink(row)
        if got and top is None:
            top, span = y, got
        elif got:
            span = (min(span[0], got[0]), max(span[1], got[1]))
        elif top is not None:
            found.append((top, y - 1) + span)
            top = None
    return found


def one_sided(rows):
    """How many lines are drawn only in the left half of the paper, and how
    many only in the right half: the short texts aligned at the start (the
    item names) show on which side the receipt's lines start."""
    width = ROW_BYTES * 8
    lines = [line for line in text_lines(rows) if line[1] - line[0] >= 8]
    return (sum(1 for _, _, x0, x1 in lines if x1 < width // 2),
            sum(1 for _, _, x0, x1 in lines if x0 > width // 2))


def add_products(api, gym_id):
    """The catalogue, through the products form the page posts; the ids by name."""
    ids = {}
    for product in PRODUCTS:
        fields = {"name": product["name"], "category": product["category"], "unit": "piece",
                  "price": product["price"], "is_active": "1", "sku": product["sku"] or "",
                  "stock": "" if product["stock"] is None else product["stock"]}
        request = urllib.request.Request(
            LOCAL + "/api/v1/gyms/%d/shop/products" % gym_id, method="POST",
            data=urllib.parse.urlencode(fields).encode(),
            headers={"Accept": "application/json", "Content-Type": "application/x-www-form-urlencoded",
                     "Authorization": "Bearer " + api.token})
        try:
            with urllib.request.urlopen(request, timeout=90) as answer:
                ids[product["name"]] = json.load(answer)["data"]["id"]
        except urllib.error.HTTPError as refused:
            raise Failure("adding %s answered %d: %s" % (product["name"], refused.code, refused.read()[:400]))
    return ids


def stock_of(db, product_id):
    return db.rows("SELECT stock FROM products WHERE id = ?", product_id)[0][0]


def sale_rows(db, number):
    """The order of that number, its lines, its payments and its stock movements."""
    order = db.rows("SELECT id, source, status, subtotal, discount, total, amount_paid, payment_method, "
                    "cash_received, cash_session_id, completed_at IS NOT NULL FROM shop_orders WHERE number = ?",
                    number)
    if not order:
        return None
    order_id = order[0][0]
    return {
        "order": order[0][1:],
        "items": db.rows("SELECT name, unit, quantity, unit_price, total FROM shop_order_items "
                         "WHERE shop_order_id = ? ORDER BY position", order_id),
        "payments": db.rows("SELECT amount, payment_method, source, status, cash_session_id FROM payments "
                            "WHERE shop_order_id = ?", order_id),
        "movements": db.rows("SELECT p.name, m.reason, m.change, m.stock_after FROM stock_movements m "
                             "JOIN products p ON p.id = m.product_id WHERE m.shop_order_id = ? ORDER BY p.name",
                             order_id),
    }


def open_page(ui, lang, nav, title):
    """Clicks the sidebar's item and waits until it is the current one and
    the page's heading is there."""
    name = words(lang, nav)
    ui.click("link", name, within=nav_box(ui))
    ui.wait_for("link", name, within=nav_box(ui), check=is_current)
    ui.wait_for("heading", words(lang, title), enabled=False)


def quantity(lang, product):
    """The cart line's quantity field."""
    return "%s · %s" % (words(lang, "shop.quantity"), product["name"])


def sell(ui, program, db, capture, lang, number, session, steps, stock_before):
    """One sale at the sell page in `lang`, paid in cash; the print job's bytes
    and the time from the Enter that completes it to the printer's last byte."""
    xdotool(["windowfocus", "--sync", program.window()])
    open_page(ui, lang, "nav.sell", "nav.sell")
    search = words(lang, "shop.scanOrSearch")
    # The search box has the focus when the page opens and after each addition.
    ui.wait_state("textbox", search, "focused", lambda c: c.focused)
    ui.rest_pointer()
    steps.save("sell")
    for bottles in ("1", "2"):
        scan(WATER["sku"])
        ui.wait_state("textbox", quantity(lang, WATER), "%s in the cart" % bottles, lambda c: c.text() == bottles)
    ui.type_into("textbox", search, BAR_SEARCH)
    ui.press("Return")
    ui.wait_state("textbox", quantity(lang, BAR), "in the cart", lambda c: c.text() == "1")
    ui.wait_state("textbox", search, "emptied, with the focus", lambda c: c.text() == "" and c.focused)
    ui.rest_pointer()
    steps.save("cart")
    check("nothing is sold before the payment (%s)" % lang, sale_rows(db, number), None)
    pay = starting(words(lang, "shop.pay"))
    ui.wait_for("button", pay)
    ui.press("F9")
    payment = words(lang, "shop.payment")
    ui.wait_for("dialog", payment, enabled=False)
    # "Cash received" has the focus; Enter completes the sale.
    received = words(lang, "shop.cashReceived")
    ui.wait_state("textbox", received, "focused", lambda c: c.focused)
    steps.save("payment")
    ui.type_into("textbox", received, str(CASH_GIVEN))
    ui.rest_pointer()
    steps.save("payment-cash", Screen.grab())
    waiting = capture.pending()
    ui.press("Return")
    completed = time.time()
    data, last = capture.next_job()
    check("nothing was printed before the sale (%s)" % lang, waiting, 0)
    rows = sale_rows(db, number)
    check("the sale is recorded as order #%d (%s)" % (number, lang), rows is not None, True)
    check("the order: a desk sale, completed, %d in cash with %d received (%s)" % (SALE_TOTAL, CASH_GIVEN, lang),
          rows["order"], ("desk", "completed", SALE_TOTAL, 0, SALE_TOTAL, SALE_TOTAL, "cash", CASH_GIVEN, session, 1))
    check("its lines: two bottles by the barcode, one bar by name (%s)" % lang, rows["items"],
          [(WATER["name"], "piece", 2, WATER["price"], 2 * WATER["price"]),
           (BAR["name"], "piece", 1, BAR["price"], BAR["price"])])
    check("its cash payment, in the open drawer's session (%s)" % lang, rows["payments"],
          [(SALE_TOTAL, "cash", "shop", "succeeded", session)])
    check("its stock movements (%s)" % lang, rows["movements"],
          [(BAR["name"], "sale", -1, stock_before[BAR["name"]] - 1),
           (WATER["name"], "sale", -2, stock_before[WATER["name"]] - 2)])
    # Done, the cart is empty and offers the sale's receipt again.
    ui.wait_gone("dialog", payment)
    ui.wait_for("button", words(lang, "shop.reprint"))
    ui.wait_state("button", pay, "disabled, the cart empty", lambda c: not c.enabled)
    ui.wait_gone("textbox", quantity(lang, WATER))
    ui.rest_pointer()
    steps.save("sold")
    check("one print job for the sale (%s)" % lang, capture.pending(), 0)
    return data, last - completed


def cash_page(ui, lang, sales, steps):
    """The drawer's page: still open, with the shop's sales counted in it."""
    open_page(ui, lang, "nav.cash", "cash.title")
    ui.wait_for("heading", words(lang, "cash.isOpen"), enabled=False)
    line = "%s · %d" % (words(lang, "cash.sources.shop"), sales)
    deadline = time.time() + 30
    while line not in said(landmark(ui, "main")):
        if time.time() > deadline:
            raise Failure("the drawer's page never counted %r; it says %r" % (line, said(landmark(ui, "main"))))
        time.sleep(0.25)
    ui.rest_pointer()
    steps.save("cash")


def look_at_receipt(data, artifacts, lang):
    """The receipt's image: checked, saved as a PNG, its lines' side."""
    rows, bands = read_job(data, OPEN_DRAWER[lang])
    path = os.path.join(artifacts, "shop-receipt-%s.png" % lang)
    save_raster(rows, path)
    print("     receipt %s: %d rows in %d bands, saved as %s" % (lang, len(rows), len(bands), path))
    left, right = one_sided(rows)
    if lang == "ar":
        check("the Arabic receipt's lines start on the right", (left == 0, right > 0), (True, True))
    else:
        check("the French receipt's lines start on the left", (left > 0, right == 0), (True, True))


def run(program, args, root):
    capture = Capture()
    cups = PrivateCups([(PRINTER, "socket://127.0.0.1:%d" % capture.port)])
    try:
        first_start(args.identifier, root)
        api = Api()
        program.store_local(dict(THIS_PC_SERVES, **{"corvel.lang": "fr", "tarvo.receipt": json.dumps(RECEIPT),
                                                   "corvel.sidebar.closed": SIDEBAR_CLOSED}))
        program.start(os.path.join(args.artifacts, "shop-program.log"))
        wait_for_health()
        gym_id = api.register_owner()
        ids = add_products(api, gym_id)
        session = api.must("POST", "/gyms/%d/shop/cash/open" % gym_id, {"opening_float": FLOAT})["id"]
        db = Database(program.identifier)
        check("the catalogue's counted stock", [stock_of(db, ids[p["name"]]) for p in PRODUCTS],
              [p["stock"] for p in PRODUCTS])

        steps = Steps(args.artifacts, "shop-fr")
        ui = Ui(program)
        sign_in(ui, program, "fr", OWNER["phone"], OWNER["password"])
        steps.save("layout", shown("the gym layout", lambda s: sidebar_side(s) == "left"))
        for number, lang in ((1, "fr"), (2, "ar")):
            if lang == "ar":
                check("the program ends cleanly (fr)", program.stop(), 0)
                wait_port_free()
                steps = Steps(args.artifacts, "shop-ar")
                program.store_local({"corvel.lang": "ar",
                                     "tarvo.receipt": json.dumps(dict(RECEIPT, drawer=OPEN_DRAWER["ar"]))})
                program.start(os.path.join(args.artifacts, "shop-program.log"))
                wait_for_health()
                steps.save("layout", shown("the gym layout, signed in from the kept token",
                                           lambda s: sidebar_side(s) == "right", timeout=60))
            before = {p["name"]: stock_of(db, ids[p["name"]]) for p in (WATER, BAR)}
            data, to_last_byte = sell(ui, program, db, capture, lang, number, session, steps, before)
            look_at_receipt(data, args.artifacts, lang)
            print("     Enter in the payment dialog to the printer's last byte (%s): %.0f ms"
                  % (lang, to_last_byte * 1000))
            cash_page(ui, lang, number, steps)
        check("two orders, two shop payments, the drawer still open",
              (db.rows("SELECT COUNT(*) FROM shop_orders"), db.rows("SELECT COUNT(*) FROM payments WHERE source = 'shop'"),
               db.rows("SELECT open_gym_id FROM cash_sessions WHERE id = ?", session)),
              ([(2,)], [(2,)], [(gym_id,)]))
        check("the program ends cleanly (ar)", program.stop(), 0)
        wait_port_free()
    finally:
        cups.stop()
        capture.close()


def main():
    parser = argparse.ArgumentParser()
    args = e2e_arguments(parser)
    missing = PrivateCups.unavailable()
    if missing:
        print("SKIP: %s" % missing)
        return SKIP
    if not enter_test_session(__file__):
        return 1
    with gym_pc_run(args, "shop") as (program, root):
        run(program, args, root)
    return 0


if __name__ == "__main__":
    run_script(main)
