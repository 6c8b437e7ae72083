"""The program's page as assistive technologies see it: controls found by
their role and accessible name through the desktop's accessibility bus
(AT-SPI), which the web view fills from the page's own accessibility tree.

A control is found where it is now, not where a screenshot once showed it.
`Ui.wait_for(role, name)` polls the tree until a control of that role and
name is there and enabled, and fails with what was found instead; `click`
scrolls it into view and clicks its middle; `type_into` clicks a field,
waits for the focus, types, and waits until the field holds what was typed,
so that nothing typed is still on its way when the next click goes out (the
web view queues key presses and mouse clicks apart).

Names are the page's own words: `words(lang, key)` reads them from the
page's dictionaries.

Needs Debian's python3-gi and gir1.2-atspi-2.0 (the scripts run under
/usr/bin/python3).
"""
import json
import os
import re
import subprocess
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

from web_e2e import REPO, Failure, Screen  # noqa: E402

# Role names as the scripts write them (ARIA's), and AT-SPI's roles for each.
ROLES = {
    "button": (Atspi.Role.PUSH_BUTTON,),
    "toggle": (Atspi.Role.TOGGLE_BUTTON,),
    "checkbox": (Atspi.Role.CHECK_BOX,),
    "radio": (Atspi.Role.RADIO_BUTTON,),
    "textbox": (Atspi.Role.ENTRY, Atspi.Role.PASSWORD_TEXT, Atspi.Role.SPIN_BUTTON),
    "combobox": (Atspi.Role.COMBO_BOX,),
    "link": (Atspi.Role.LINK,),
    "tab": (Atspi.Role.PAGE_TAB,),
    "menuitem": (Atspi.Role.MENU_ITEM, Atspi.Role.CHECK_MENU_ITEM, Atspi.Role.RADIO_MENU_ITEM),
    "dialog": (Atspi.Role.DIALOG, Atspi.Role.ALERT),
    "heading": (Atspi.Role.HEADING,),
    "row": (Atspi.Role.TABLE_ROW, Atspi.Role.LIST_ITEM),
    "cell": (Atspi.Role.TABLE_CELL,),
    # Charts are images named by their title; a group of controls is a panel
    # named by its label; an <output> is a status bar.
    "image": (Atspi.Role.IMAGE,),
    "group": (Atspi.Role.PANEL, Atspi.Role.GROUPING),
    "status": (Atspi.Role.STATUS_BAR,),
    "landmark": (Atspi.Role.LANDMARK,),
}
FIELDS = ROLES["textbox"]


# How long a wait lasts before it fails: for a hang, never for speed.
WAIT = 60


def _safe(call, default=None):
    try:
        return call()
    except Exception:  # an object that went away while it was read
        return default


_WORDS = {}


def words(lang, key, **values):
    """The page's text for `key` ("nav.posts") in `lang`, with its
    {{placeholders}} filled from `values`."""
    if lang not in _WORDS:
        with open(os.path.join(REPO, "web", "src", "lib", "i18n", "locales", "%s.json" % lang), encoding="utf-8") as f:
            _WORDS[lang] = json.load(f)
    text = _WORDS[lang]
    for part in key.split("."):
        if not isinstance(text, dict) or part not in text:
            raise Failure("no text %r in the %s dictionary" % (key, lang))
        text = text[part]
    for name, value in values.items():
        text = text.replace("{{%s}}" % name, str(value))
    return text


def starting(text):
    """A name that begins with `text` (a radio card's title before its
    description, a button's label before its count)."""
    return re.compile(r"^\s*" + re.escape(text) + r"(\s|$)")


class Control:
    """One accessible object of the page."""

    def __init__(self, node, role, name):
        self.node, self.role, self.name = node, role, name

    def has(self, state):
        states = _safe(self.node.get_state_set)
        return bool(states and states.contains(state))

    @property
    def enabled(self):
        return self.has(Atspi.StateType.ENABLED) and self.has(Atspi.StateType.SENSITIVE)

    @property
    def showing(self):
        return self.has(Atspi.StateType.SHOWING)

    @property
    def checked(self):
        return self.has(Atspi.StateType.CHECKED) or self.has(Atspi.StateType.PRESSED)

    def has_selected(self):
        return self.has(Atspi.StateType.SELECTED)

    @property
    def focused(self):
        return self.has(Atspi.StateType.FOCUSED)

    def rect(self):
        """(x, y, width, height) on the screen, or None once it is gone."""
        box = _safe(lambda: self.node.get_extents(Atspi.CoordType.SCREEN))
        return None if box is None else (box.x, box.y, box.width, box.height)

    def text(self):
        """What a field holds."""
        text = _safe(self.node.get_text_iface)
        if text is None:
            return ""
        count = _safe(text.get_character_count, 0)
        return _safe(lambda: text.get_text(0, count), "") or ""

    def scroll_into_view(self):
        _safe(lambda: self.node.scroll_to(Atspi.ScrollType.ANYWHERE))

    def __repr__(self):
        flags = "" if self.enabled else " (disabled)"
        flags += " (checked)" if self.checked else ""
        return "%s %r%s" % (self.role, self.name, flags)


def _matches(have, name):
    if isinstance(name, re.Pattern):
        return name.search(have) is not None
    return " ".join(have.split()) == name


def _shown_name(name):
    return name.pattern if isinstance(name, re.Pattern) else name


def _inside(rect, box):
    if box is None:
        return True
    x, y, w, h = rect
    x0, y0, x1, y1 = box
    return x0 <= x + w // 2 <= x1 and y0 <= y + h // 2 <= y1


def _descends_from(pid, ancestor):
    """True when `pid` was started by `ancestor` (the web view's processes)."""
    for _ in range(16):
        if not pid or pid <= 1:
            return False
        try:
            with open("/proc/%d/stat" % pid) as stat:
                line = stat.read()
        except OSError:
            return False
        pid = int(line[line.rfind(")") + 2:].split()[1])
        if pid == ancestor:
            return True
    return False


def xdotool(*steps):
    for step in steps:
        subprocess.run(["xdotool"] + list(step), check=True)


class Ui:
    """The accessible tree of one running program, and the pointer and the
    keyboard of its display."""

    def __init__(self, program):
        self.program = program
        # AT-SPI gives up on a call after a fraction of a second by default,
        # and a busy web view then looks empty.
        Atspi.set_timeout(20000, 30000)

    @property
    def pid(self):
        return self.program.process.pid

    def roots(self):
        desktop = Atspi.get_desktop(0)
        found = []
        for i in range(_safe(desktop.get_child_count, 0)):
            app = _safe(lambda: desktop.get_child_at_index(i))
            pid = _safe(app.get_process_id) if app is not None else None
            if pid == self.pid or _descends_from(pid, self.pid):
                found.append(app)
        return found

    def controls(self, roles=None):
        """The program's controls (of `roles` when given) in the page's
        order: the web view's asked in one request each, else a walk."""
        documents = self.documents()
        if documents:
            found = []
            for document in documents:
                under = _collection_matches(document, roles)
                if under is None:  # a document gone meanwhile (a reload)
                    return self.walk(roles)
                found += under
            return found
        return self.walk(roles)

    def walk(self, roles=None):
        out = []
        for root in self.roots():
            self._walk(root, roles, out, 0)
        return out

    def documents(self):
        """The web views' documents, one a window (the program opens more
        windows for the live screens): the walk stops at each."""
        found = []

        def down(node, depth):
            if depth > 30:
                return
            if _safe(node.get_role) == Atspi.Role.DOCUMENT_WEB:
                found.append(node)
                return
            for child in _children(node):
                down(child, depth + 1)

        for root in self.roots():
            down(root, 0)
        return found

    def _walk(self, node, roles, out, depth):
        if depth > 100:
            return
        role = _safe(node.get_role)
        if roles is None or role in roles:
            out.append(Control(node, _safe(node.get_role_name, "") or "", _safe(node.get_name, "") or ""))
        for i in range(_safe(node.get_child_count, 0)):
            child = _safe(lambda: node.get_child_at_index(i))
            if child is not None:
                self._walk(child, roles, out, depth + 1)

    def find(self, role, name, within=None):
        """The controls of `role` named `name` (the whole name, blanks
        folded, or a compiled pattern) whose middle is inside `within`
        (x0, y0, x1, y1 on the screen) when given."""
        found = []
        for control in self.controls(ROLES[role]):
            if _matches(control.name, name):
                rect = control.rect()
                if rect is not None and rect[2] > 0 and rect[3] > 0 and _inside(rect, within):
                    found.append(control)
        return found

    def wait_for(self, role, name, timeout=WAIT, enabled=True, within=None, check=None):
        """The first control of `role` named `name` once it is there (and
        enabled, unless `enabled` is False, and meeting `check` when given);
        a Failure after `timeout` seconds naming what was there instead."""
        deadline = time.time() + timeout
        while True:
            for control in self.find(role, name, within):
                if (control.enabled or not enabled) and (check is None or check(control)):
                    return control
            if time.time() > deadline:
                seen = [c for c in self.controls(ROLES[role]) if (c.rect() or (0, 0, 0, 0))[2] > 0]
                if not seen:  # then whatever is named on the page
                    seen = [c for c in self.controls() if c.name and c.showing]
                raise Failure("no %s%s named %r%s after %d s; there were: %s%s" % (
                    "enabled " if enabled else "", role, _shown_name(name),
                    " inside %r" % (within,) if within else "", timeout,
                    "; ".join(repr(c) for c in seen[:60]) or "none",
                    "" if self.documents() else " (no page answered: its process is busy, gone or loading)"))
            time.sleep(0.25)

    def wait_gone(self, role, name, timeout=WAIT):
        deadline = time.time() + timeout
        while self.find(role, name):
            if time.time() > deadline:
                raise Failure("the %s named %r is still there after %d s" % (role, _shown_name(name), timeout))
            time.sleep(0.25)

    def wait_state(self, role, name, what, test, timeout=WAIT):
        """Polls the control until `test(control)` holds."""
        deadline = time.time() + timeout
        while True:
            found = self.find(role, name)
            if found and test(found[0]):
                return found[0]
            if time.time() > deadline:
                raise Failure("the %s named %r never was %s (it is %r)" % (
                    role, _shown_name(name), what, found[0] if found else "gone"))
            time.sleep(0.25)

    def point(self, control, timeout=10):
        """Where a click on the control goes: its middle, scrolled into view,
        once it stands still (a dialog that opens grows into place, a list
        that loads pushes what is below it down, a smooth scroll runs)."""
        rect = control.rect()
        width, height = self.screen()

        def in_view(rect):
            return rect and 0 <= rect[0] + rect[2] // 2 < width and 0 <= rect[1] + rect[3] // 2 < height

        if not in_view(rect):
            control.scroll_into_view()
            deadline = time.time() + timeout
            while not in_view(control.rect()):
                if time.time() > deadline:
                    raise Failure("%r could not be scrolled into view (at %r)" % (control, control.rect()))
                time.sleep(0.2)
        x, y, w, h = still(control, timeout)
        return x + w // 2, y + h // 2

    @staticmethod
    def screen():
        out = subprocess.run(["xdotool", "getdisplaygeometry"], capture_output=True, text=True, check=True).stdout
        width, height = out.split()
        return int(width), int(height)

    def click(self, role, name, timeout=WAIT, within=None, check=None):
        """Clicks the control once it is there and enabled; the control."""
        return self.press_on(self.wait_for(role, name, timeout=timeout, within=within, check=check))

    def press_on(self, control):
        """Clicks the middle of a control already found."""
        x, y = self.point(control)
        pointer_at(x, y)
        xdotool(["click", "1"])
        return control

    def focus(self, role, name, timeout=WAIT, within=None):
        """Clicks a field and waits until it has the keyboard's focus."""
        deadline = time.time() + timeout
        while True:
            control = self.click(role, name, timeout=timeout, within=within)
            until = time.time() + 5
            while time.time() < until:
                if control.focused:
                    return control
                time.sleep(0.1)
            if time.time() > deadline:
                raise Failure("%r never took the focus" % control)

    def type_into(self, role, name, text, replace=False, timeout=WAIT, within=None, expect=None):
        """Types `text` into the field (after what it holds, or instead of it
        with `replace`) and waits until the field holds it all: `expect` when
        the page shapes what is typed (a predicate on the field's text, or
        the text), else what it held plus `text`."""
        control = self.focus(role, name, timeout=timeout, within=within)
        if replace:
            xdotool(["key", "ctrl+a"], ["key", "BackSpace"])
            self.settle_text(control, lambda have: have == "", "nothing")
        self.type_text(control, text, timeout, shaped=expect is not None)
        if expect is not None:
            test = expect if callable(expect) else (lambda have: have == expect)
            self.settle_text(control, test, repr(expect), timeout)
        return control

    @staticmethod
    def type_text(control, text, timeout=WAIT, shaped=False):
        """Types into the focused field a few letters at a time, each group
        once the one before is in the field and a pause has passed: however
        the machine delays the keys, they never arrive as a burst the desk's
        card reader would take for a card (at least four keys close
        together), and nothing typed is still on its way when this returns.
        A field that shapes what is typed (`shaped`) is waited for until it
        changes; a password field until it is long enough. A letter outside
        the keymap goes through a remapped keycode, which the page needs a
        moment to see."""
        secret = control.role == "password text"
        before = control.text()
        typed = ""
        for at in range(0, len(text), 3):
            group = text[at:at + 3]
            last = control.text()
            # "--": a group may start with "-", which xdotool would read as an option.
            xdotool(["type", "--delay", "30" if group.isascii() else "90", "--", group])
            typed += group
            wanted = before + typed
            if secret:
                test = lambda have: len(have) >= len(wanted)  # noqa: E731
            elif shaped:
                test = lambda have: have != last  # noqa: E731
            else:
                test = lambda have: have == wanted  # noqa: E731
            Ui.settle_text(control, test, repr(wanted), timeout)
            time.sleep(0.08)

    @staticmethod
    def settle_text(control, test, what, timeout=WAIT):
        deadline = time.time() + timeout
        while True:
            have = control.text()
            if test(have):
                return have
            if time.time() > deadline:
                raise Failure("%r never held %s (it holds %r)" % (control, what, have))
            time.sleep(0.05)

    def press(self, *keys):
        """Keys that go to the focused control (Return, Tab...)."""
        xdotool(["key", "--delay", "60"] + list(keys))

    def rest_pointer(self, x=850, y=45):
        xdotool(["mousemove", str(x), str(y)])


def still(control, timeout=10):
    """The control's rectangle once it has stopped moving."""
    deadline, last = time.time() + timeout, control.rect()
    while True:
        time.sleep(0.15)
        now = control.rect()
        if now == last and now is not None:
            return now
        if time.time() > deadline:
            raise Failure("%r never stood still (last at %r)" % (control, now))
        last = now


def _children(node):
    return [child for child in (_safe(lambda i=i: node.get_child_at_index(i))
                                for i in range(_safe(node.get_child_count, 0))) if child is not None]


def _text(node, depth=0):
    if depth > 60:
        return ""
    children = _children(node)
    text = _safe(node.get_text_iface)
    if text is None:
        return " ".join([_safe(node.get_name, "") or ""] + [_text(child, depth + 1) for child in children])
    count = _safe(text.get_character_count, 0)
    out, at = [], 0
    # The text holds a placeholder where each child's own text goes.
    for char in _safe(lambda: text.get_text(0, count), "") or "":
        if char == "\ufffc":
            if at < len(children):
                out.append(" %s " % _text(children[at], depth + 1))
            at += 1
        else:
            out.append(char)
    return "".join(out)


def said(control):
    """What a screen reader reads out for the control and what is inside it
    (a table row's cells, a field's text, a toast's lines), blanks folded."""
    return " ".join(_text(control.node).split())


def inside(container, role, name):
    """The controls of `role` named `name` under the container's node (the
    web view's rectangles of dialogs and grouped lines cannot be trusted to
    hold their children's)."""
    found, roles = [], ROLES[role]

    def walk(node, depth):
        for child in _children(node):
            if _safe(child.get_role) in roles:
                control = Control(child, _safe(child.get_role_name, "") or "", _safe(child.get_name, "") or "")
                if _matches(control.name, name):
                    found.append(control)
            if depth < 60:
                walk(child, depth + 1)

    walk(container.node, 0)
    return found


def wait_inside(container, role, name, timeout=WAIT):
    """The first enabled control of `role` named `name` under the container."""
    deadline = time.time() + timeout
    while True:
        for control in inside(container, role, name):
            if control.enabled and (control.rect() or (0, 0, 0, 0))[2] > 0:
                return control
        if time.time() > deadline:
            raise Failure("no enabled %s named %r inside %r after %d s" % (role, _shown_name(name), container,
                                                                          timeout))
        time.sleep(0.25)


def row_saying(ui, test, what, timeout=WAIT):
    """The first table row or list item whose text meets `test` (a text it
    contains, or a predicate on its text)."""
    meets = test if callable(test) else (lambda text: test in text)
    deadline = time.time() + timeout
    while True:
        rows = [row for row in ui.controls(ROLES["row"]) if (row.rect() or (0, 0, 0, 0))[2] > 0]
        for row in rows:
            if meets(said(row)):
                return row
        if time.time() > deadline:
            raise Failure("no row %s after %d s; the rows: %s" % (what, timeout,
                                                                  "; ".join(repr(said(r)) for r in rows[:40])))
        time.sleep(0.25)


def landmark(ui, kind, timeout=WAIT):
    """The page's landmark of that ARIA role ("navigation", "main")."""
    deadline = time.time() + timeout
    while True:
        for control in ui.controls(ROLES["landmark"]):
            attributes = _safe(control.node.get_attributes) or {}
            if attributes.get("xml-roles") == kind and (control.rect() or (0, 0, 0, 0))[2] > 0:
                return control
        if time.time() > deadline:
            raise Failure("no %s landmark on the page after %d s" % (kind, timeout))
        time.sleep(0.25)


def is_current(control):
    """The sidebar's item of the page shown (aria-current="page")."""
    return (_safe(control.node.get_attributes) or {}).get("current") == "page"


def flip(ui, name, on, timeout=WAIT):
    """Turns the switch named `name` on (or off) from the keyboard: focused
    through the tree, then Space. The web view gives a switch inside a
    dialog a box many times its size (its thumb moves by a transform inside
    the dialog's), so a click at that box's middle would land beside it."""
    control = ui.wait_for("toggle", name, timeout=timeout)
    deadline = time.time() + timeout
    while not control.focused:
        _safe(control.node.grab_focus)
        if time.time() > deadline:
            raise Failure("%r never took the focus" % control)
        time.sleep(0.2)
    if control.checked != on:
        ui.press("space")
    return ui.wait_state("toggle", name, "on" if on else "off", lambda c: c.checked == on, timeout=timeout)


def region(shot, rect):
    """The pixels of a box (x, y, width, height) of a screenshot, clipped to it."""
    width, height, pixels = shot
    x, y, w, h = rect
    x0, y0, x1, y1 = max(0, x), max(0, y), min(width, x + w), min(height, y + h)
    if x1 <= x0 or y1 <= y0:
        return b""
    return b"".join(pixels[(row * width + x0) * 3:(row * width + x1) * 3] for row in range(y0, y1))


def drawn(where, before, timeout=WAIT, settle=True):
    """The settled screen once what the tree shows is painted too: the box of
    `where` (a control, or x, y, width, height) no longer looks as on
    `before`, a screenshot from before it changed (the web view can paint
    well after its tree has changed). Without `settle` the first such
    screen (a field with the focus has a blinking caret)."""
    deadline = time.time() + timeout
    while True:
        rect = where.rect() if isinstance(where, Control) else where
        shot = Screen.settled() if settle else Screen.grab()
        if rect is not None and region(shot, rect) != region(before, rect):
            return shot
        if time.time() > deadline:
            raise Failure("%r is in the tree but the screen never showed it (at %r)" % (where, rect))
        time.sleep(0.2)


def sign_in(ui, lang, login, password):
    """Signs in from the sign-in page by typing into its named fields."""
    ui.wait_for("button", words(lang, "auth.login"), timeout=60)
    ui.type_into("textbox", words(lang, "auth.phoneOrEmail"), login)
    ui.type_into("textbox", words(lang, "auth.password"), password)
    ui.click("button", words(lang, "auth.login"))
    ui.rest_pointer()


def _collection_matches(node, roles=None):
    """The controls under `node` (not itself), of `roles` when given, in the
    page's order, asked of the web view in one request (AT-SPI's
    Collection); None when it cannot answer. One round trip instead of
    hundreds for a walk."""
    rule = Atspi.MatchRule.new(Atspi.StateSet.new([]), Atspi.CollectionMatchType.ALL, {},
                               Atspi.CollectionMatchType.ALL, list(roles or []),
                               Atspi.CollectionMatchType.ANY if roles else Atspi.CollectionMatchType.ALL,
                               [], Atspi.CollectionMatchType.ALL, False)
    found = _safe(lambda: node.get_matches(rule, Atspi.CollectionSortOrder.CANONICAL, 0, True))
    if found is None:
        return None
    return [Control(match, _safe(match.get_role_name, "") or "", _safe(match.get_name, "") or "") for match in found]


def pointer_at(x, y, timeout=10):
    """Moves the pointer and waits until it is there. (A synchronous move to
    where the pointer already is would wait for a motion that never comes.)"""
    xdotool(["mousemove", str(x), str(y)])
    deadline = time.time() + timeout
    while True:
        out = subprocess.run(["xdotool", "getmouselocation", "--shell"], capture_output=True, text=True).stdout
        at = dict(line.split("=", 1) for line in out.split() if "=" in line)
        if (at.get("X"), at.get("Y")) == (str(x), str(y)):
            return
        if time.time() > deadline:
            raise Failure("the pointer never reached %d, %d (it is at %r)" % (x, y, at))
        time.sleep(0.05)
