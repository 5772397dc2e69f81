"""What a program's windows hold, read as assistive technology reads them
(AT-SPI): labels, buttons, list rows and file names with their texts, where
they are on the screen and whether they are in view. GTK publishes this on the
accessibility bus of the session, so the program must run inside a D-Bus
session (dbus-run-session) for it to be there.

Texts are compared with their leading and trailing blanks removed (the
program's menus indent their entries with blanks)."""

import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

import screen  # noqa: E402

SCREEN = Atspi.CoordType.SCREEN


def text(node):
    try:
        return (node.get_name() or "").strip()
    except Exception:  # a node that went away while it was read
        return ""


def entered(node):
    """What a text field holds (its content, not its name)."""
    try:
        return Atspi.Text.get_text(node, 0, Atspi.Text.get_character_count(node)) or ""
    except Exception:  # no text interface, or gone while it was read
        return ""


def focused(node):
    try:
        return node.get_state_set().contains(Atspi.StateType.FOCUSED)
    except Exception:
        return False


def editable(node):
    try:
        return node.get_state_set().contains(Atspi.StateType.EDITABLE)
    except Exception:
        return False


def role(node):
    try:
        return node.get_role_name()
    except Exception:
        return ""


def showing(node):
    try:
        return node.get_state_set().contains(Atspi.StateType.SHOWING)
    except Exception:
        return False


def checked(node):
    try:
        states = node.get_state_set()
        return states.contains(Atspi.StateType.CHECKED) or states.contains(Atspi.StateType.PRESSED)
    except Exception:
        return False


def extents(node):
    """(x, y, width, height) on the screen."""
    e = node.get_extents(SCREEN)
    return e.x, e.y, e.width, e.height


def centre(node):
    x, y, w, h = extents(node)
    return x + w // 2, y + h // 2


def inside(node, box_node):
    """True when the node lies wholly inside box_node on the screen. (A list
    row's "showing" state is no help: GTK reports it for rows scrolled out
    of view too.)"""
    x, y, w, h = extents(node)
    bx, by, bw, bh = extents(box_node)
    return w > 0 and h > 0 and bx <= x and by <= y and x + w <= bx + bw and y + h <= by + bh


def children(node):
    try:
        count = node.get_child_count()
    except Exception:
        return []
    found = []
    for i in range(count):
        try:
            child = node.get_child_at_index(i)
        except Exception:
            child = None
        if child is not None:
            found.append(child)
    return found


def walk(node, only_showing=True):
    """Every node below `node` (itself first), depth first; hidden branches are
    skipped unless asked for."""
    stack = [node]
    while stack:
        current = stack.pop()
        yield current
        kids = children(current)
        if only_showing:
            kids = [k for k in kids if showing(k)]
        stack.extend(reversed(kids))


class Program:
    """The accessible windows of one running process."""

    def __init__(self, pid, timeout=30.0):
        self.pid = pid
        self.app = None
        end = time.time() + timeout
        while time.time() < end and self.app is None:
            desktop = Atspi.get_desktop(0)
            for candidate in children(desktop):
                try:
                    if candidate.get_process_id() == pid:
                        self.app = candidate
                except Exception:
                    pass
            if self.app is None:
                time.sleep(0.3)

    def window(self, title, kind=None):
        """The shown top-level window of that title (and role), or None."""
        for top in children(self.app) if self.app else []:
            if showing(top) and text(top) == title and (kind is None or role(top) == kind):
                return top
        return None

    def field_holds(self, title, kind, value):
        """Whether a text field of that window holds `value` whole."""
        window = self.window(title, kind)
        return bool(window) and any(entered(node) == value for node in walk(window) if role(node) == "text")

    def field_settles(self, title, kind, value, timeout):
        """Whether a text field of that window comes to hold `value` whole:
        waits while the fields' texts still change (a slow program is still
        taking the keys typed), and gives up once they have stood still for
        a moment or after `timeout` seconds."""
        last, since = None, time.monotonic()
        deadline = since + timeout
        while time.monotonic() < deadline:
            window = self.window(title, kind)
            texts = [entered(node) for node in walk(window) if role(node) == "text"] if window else []
            if value in texts:
                return True
            if texts != last:
                last, since = texts, time.monotonic()
            elif time.monotonic() - since >= 1.5:
                return False
            time.sleep(0.2)
        return False

    def field_takes(self, title, kind, value):
        """Whether that window's field holds `value` after it was typed: a
        slow program loses the keys typed after a completion pops up, so the
        field is then given the value whole (fill_focused_field)."""
        return self.field_settles(title, kind, value, timeout=20) or self.fill_focused_field(title, kind, value)

    def fill_focused_field(self, title, kind, value):
        """Sets the text of the focused field of that window through the bus
        (the window's editable field when the bus shows none focused): for
        when typed keys were lost. Tried a few times, since the dialog may be
        rebuilding its field as keys come in, then by slow keys. Whether it
        took."""
        for _ in range(3):
            window = self.window(title, kind)
            fields = [node for node in walk(window) if role(node) == "text"] if window else []
            chosen = [node for node in fields if focused(node)] or [node for node in fields if editable(node)]
            if chosen:
                try:
                    Atspi.EditableText.set_text_contents(chosen[0], value)
                except Exception:
                    pass
                if self.wait(lambda: entered(chosen[0]) == value, timeout=3) is not None:
                    return True
            time.sleep(0.5)
        # Last, the keys again, slowly, over the field's whole text.
        screen.key("ctrl+a", settle=0.3)
        screen.run("xdotool", "type", "--delay", "80", value)
        return self.field_settles(title, kind, value, timeout=10 + 0.1 * len(value))

    def windows(self):
        return [top for top in children(self.app) if showing(top)] if self.app else []

    def find(self, within, name, kind=None):
        """The shown nodes below `within` whose text is `name` (and role `kind`)."""
        return [n for n in walk(within) if text(n) == name and (kind is None or role(n) == kind)]

    def button(self, name):
        """The first shown push button of that text in any of the windows, or None."""
        for window in self.windows():
            found = self.find(window, name, "push button")
            if found:
                return found[0]
        return None

    def wait(self, look, timeout=15.0, step=0.25):
        """Calls look() until it answers something true; that answer, or None."""
        end = time.time() + timeout
        while True:
            found = look()
            if found:
                return found
            if time.time() > end:
                return None
            time.sleep(step)

    def wait_for(self, within_title, name, kind=None, timeout=15.0, window_kind=None):
        def look():
            top = self.window(within_title, window_kind)
            nodes = self.find(top, name, kind) if top else []
            return nodes[0] if nodes else None
        return self.wait(look, timeout)

    def file_chooser(self, title, timeout=15.0):
        return self.wait(lambda: self.window(title, "file chooser"), timeout)

    def message_rows(self, main_title="Tarvix"):
        """The rows of the main window's message list, newest first, each as
        (text, wholly in view): the left one of the two lists along the
        bottom."""
        top = self.window(main_title, "frame")
        if not top:
            return []
        tables = [n for n in walk(top) if role(n) == "table"]
        if not tables:
            return []
        messages = min(tables, key=lambda t: extents(t)[0])
        return [(text(cell), inside(cell, messages)) for cell in children(messages) if role(cell) == "table cell"]


def show_main_and_column(program, timeout=10.0):
    """The runs place their steps on the main viewport beside the column of
    the other three (the right three quarters of the canvas). The program
    starts as a new project does, the main viewport filling the canvas: its
    Res button brings the column back, and then reads Max. None when it
    did, else what went wrong."""
    restore = program.wait(lambda: program.button("Res"), timeout)
    if not restore:
        return "the start shows no Res button: the main viewport does not fill the canvas"
    click(restore, settle=0.5)
    if not program.wait(lambda: program.button("Max"), timeout):
        return "Res did not bring the other viewports back beside the main one"
    return None


def click(node, double=False, settle=0.6):
    x, y = centre(node)
    screen.run("xdotool", "mousemove", "--sync", str(x), str(y))
    time.sleep(0.15)
    screen.run("xdotool", "click", "--repeat", "2" if double else "1", "--delay", "80", "1")
    time.sleep(settle)
