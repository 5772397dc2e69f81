"""Steps that the real-window runs of the panels, the brushes and the paint
setup wizard share, on the session and the steps of every window run
(steps.py). A script that uses them is started as

    <script> <tarvix executable> <installation folder> <shared data folder> <folder for screenshots>

and imports this module first: the script then runs again in a session of
its own (steps.py), and its screenshots go to the folder named."""

import ctypes
import os
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import steps  # noqa: E402  (first: it re-runs the script in a session of its own)
import accessible  # noqa: E402
import screen  # noqa: E402
# What the runs take from steps.py through this module.
from steps import (MAIN_TITLE, MENU_TITLE, begins_with_messages, check, fail, grey_box, red,  # noqa: E402,F401
                   snapshot, start_window_manager, step)

from gi.repository import Atspi  # noqa: E402

program, installation, data, shots = sys.argv[1:5]
steps.keep_screenshots(shots)
main = steps.run_main


def start(name, home):
    """The program started in a folder of its own with `home` as the home
    folder; the menu frame is moved over the canvas's left part, out of the
    main viewport's way."""
    folder = tempfile.mkdtemp(prefix="tarvix-cwd-")
    steps.state["folders"].append(folder)
    session = steps.Session(program, home, folder, name=name, messages_in_view=True)
    session.park_menu()
    return session


def start_with_figure(name):
    """The window manager, the program with a fresh home folder and base.obj
    imported: (start time, home folder, base.obj's path, session, main viewport)."""
    started_at = time.time()
    home = tempfile.mkdtemp(prefix="tarvix-home-")
    base = os.path.join(data, "makehuman", "base.obj")
    start_window_manager()
    step("start the program and import base.obj")
    session = start(name, home)
    import_path(session, base, "Import... OBJ File")
    session.newest_message(r"> Framing viewport around all objects")
    session.hide_menu()
    time.sleep(1)
    snapshot("01-imported")
    return started_at, home, base, session, main_view(session)


def main_view(session):
    """The main viewport: the right three quarters of the canvas, below its
    drop-down lists."""
    mx, my, mw, mh = session.geometry
    return (mx + mw // 4 + 8, my + 90, mw - mw // 4 - 40, mh - 250)


def enabled(node):
    try:
        states = node.get_state_set()
        return states.contains(Atspi.StateType.ENABLED) and states.contains(Atspi.StateType.SENSITIVE)
    except Exception:
        return False


def menu_node(session, name, kind=None, timeout=10):
    node = session.ui.wait_for(MENU_TITLE, name, kind, timeout=timeout)
    check(node, "the menu frame shows no %s '%s'" % (kind or "item", name))
    return node


def set_check(session, name, wanted):
    """Clicks the menu frame's check box of that text until its tick is `wanted`."""
    box = menu_node(session, name, "check box")
    if accessible.checked(box) != wanted:
        accessible.click(box, settle=0.3)
    check(session.ui.wait(lambda: accessible.checked(menu_node(session, name, "check box")) == wanted, timeout=5),
          "the check box '%s' did not change to %s" % (name, wanted))


def type_into_field(session, label, value):
    """Types `value` into the number field beside the menu frame's label of
    that text (the field to its right on the same row) and presses Return."""
    node = menu_node(session, label, "label")
    lx, ly, lw, lh = accessible.extents(node)
    menu = session.menu()
    fields = [n for n in accessible.walk(menu) if accessible.role(n) == "text"
              and abs(accessible.centre(n)[1] - (ly + lh // 2)) <= 8 and accessible.extents(n)[0] >= lx + lw - 4]
    check(fields, "no field beside '%s'" % label)
    field = min(fields, key=lambda n: accessible.extents(n)[0])
    accessible.click(field, settle=0.2)
    screen.key("ctrl+a", settle=0.1)
    screen.type_text(str(value), settle=0.1)
    screen.key("Return", settle=0.5)
    return field


def open_path(session, path):
    """In the shown Open dialog: the path typed into its location field, Return."""
    chooser = session.ui.file_chooser("Open")
    check(chooser, "no 'Open' file dialog appeared")
    time.sleep(0.3)
    screen.key("ctrl+l", settle=0.3)
    screen.type_text(path, settle=0.3)
    check(session.ui.field_takes("Open", "file chooser", path),
          "the Open dialog's location field took neither the typed path nor the path set whole")
    # Closed means gone from X too: the bus can miss a shown window for a moment.
    def closed():
        return not session.ui.window("Open", "file chooser") and not screen.find_window("Open", timeout=0.5)
    for attempt in range(2):
        screen.key("Return", settle=0.5)
        if session.ui.wait(closed, timeout=10):
            return
    fail("the dialog stayed open after the path %s" % path)


def import_path(session, path, heading, options=()):
    """File > Import...: the path typed into the dialog's location field, the
    import options ticked as given ((text, bool) pairs), OK."""
    session.show_menu()
    session.choose("File", "Import...")
    open_path(session, path)
    check(session.heading(heading), "the import options '%s' did not appear" % heading)
    for name, wanted in options:
        set_check(session, name, wanted)
    session.press("OK")


def select_all(session):
    session.hide_menu()
    session.activate()
    screen.key("ctrl+a", settle=0.5)
    session.newest_message(re.escape("> Select All"))


def answer(session, title, button, timeout=10):
    """Clicks `button` in the shown window of that title (a message box)."""
    def look():
        window = session.ui.window(title)
        return session.ui.find(window, button, "push button") if window else None
    found = session.ui.wait(look, timeout=timeout)
    check(found, "no '%s' box with a '%s' button appeared" % (title, button))
    accessible.click(found[0], settle=0.3)


def set_primary_colour(session, rgb):
    """Brush Tip: the swatch beside "Primary Color" opens the colour dialog,
    the colour's hexadecimal name is typed into it and chosen."""
    accessible.click(open_colour_dialog(session), settle=0.2)
    screen.key("ctrl+a", settle=0.1)
    screen.type_text("#%02X%02X%02X" % rgb, settle=0.1)
    screen.key("Return", settle=0.3)
    if session.ui.window("Choose colour"):
        answer(session, "Choose colour", "Select")
    check(session.ui.wait(lambda: not session.ui.window("Choose colour"), timeout=5), "the colour dialog stayed open")


def primary_swatch(session):
    """The colour the main window's primary swatch shows (bottom left, below
    the Brush Tip button)."""
    node = session.ui.wait_for(MAIN_TITLE, "Brush Tip", "push button", window_kind="frame")
    check(node, "the main window shows no Brush Tip button")
    x, y, w, h = accessible.extents(node)
    return screen.Shot().rgb(x + 14, y + h + 44)


def run_wizard(session, switches, size=None, confirm="OK"):
    """Utility Tools > Paint Setup Wizard with its check boxes set as given
    ((text, bool) pairs) and the map size typed, then its Execute button
    pressed and the question answered."""
    session.show_menu()
    session.choose("Utility Tools", "Paint Setup Wizard")
    check(session.heading("Paint Setup Wizard"), "the wizard's settings did not appear")
    for name, wanted in switches:
        set_check(session, name, wanted)
    if size:
        type_into_field(session, "Width", size[0])
        type_into_field(session, "Height", size[1])
    session.press("Execute")
    answer(session, "Warning", confirm)


def stroke(session, points, settle=1.5):
    """A stroke with the left button through the points; the pointer then
    rests away from the viewports."""
    screen.drag(points, step_delay=0.04)
    time.sleep(settle)
    park(session)


def park(session):
    mx, my, mw, mh = session.geometry
    screen.run("xdotool", "mousemove", "--sync", str(mx + mw - 60), str(my + 80))
    time.sleep(0.6)


def export_map(session, folder, name):
    steps.export_map(session, folder, name)
    return screen.read_picture(os.path.join(folder, name))


def finish(sessions, started_at):
    for session in sessions:
        complaints = session.complaints()
        check(not complaints, "the toolkit complained %d times, first: %s" % (len(complaints), complaints[:3]))
    steps.end(started_at)


def describe(session):
    """The menu frame's texts and roles, for a failure's message."""
    menu = session.menu()
    return [(accessible.role(n), accessible.text(n)) for n in accessible.walk(menu)
            if accessible.text(n)] if menu else []


# --- The manager tree (drawn by the toolkit's own tree, not on the accessibility bus) ---

FOLDER = (230, 190, 80)  # the folder icon's yellow
# The top-level folders of the manager tree, in their order.
MANAGER_SECTIONS = ["Objects", "Materials", "Image Maps", "Image Map Layers", "Display Groups", "Morphs", "Groups",
                    "Selection Presets", "Brush Tile Presets", "Viewport Presets", "Tool Presets", "Hotkeys"]


def manager_folders(session):
    """The folder rows of the manager tree as (icon x, row y), from the top."""
    session.choose("Manager")
    check(session.heading("Manager"), "Manager did not show the manager")
    park(session)
    x0, y0, w, h = session.panel_box("Manager")
    shot = screen.Shot()
    rows, band = [], None
    colour = bytes(FOLDER)
    for y in range(y0, y0 + h):
        line = shot.pixels[(y * shot.width + x0) * 3:(y * shot.width + x0 + w // 2) * 3]
        at = line.find(colour)
        while at >= 0 and at % 3:
            at = line.find(colour, at + 1)
        if at >= 0 and band is None:
            band = (x0 + at // 3, y)
        elif at < 0 and band is not None:
            rows.append((band[0], (band[1] + y - 1) // 2))
            band = None
    return rows


def manager_section(session, name):
    """(x, y) of the text of a top-level folder of the manager tree."""
    rows = manager_folders(session)
    left = min(x for x, _ in rows) if rows else 0
    top = [(x, y) for x, y in rows if x == left]
    index = MANAGER_SECTIONS.index(name)
    check(len(top) > index, "the manager shows %d top-level folders, not the '%s' folder (%s)" % (len(top), name, top))
    x, y = top[index]
    return x + 40, y


def row_height(session):
    """The tree's row height: the step between two folder rows one after the other."""
    ys = [y for _, y in manager_folders(session)]
    steps = [b - a for a, b in zip(ys, ys[1:])]
    check(steps, "the manager shows fewer than two folders")
    return min(steps)


def open_row(x, y):
    """A double click on a tree row: its folder opens (or closes)."""
    screen.run("xdotool", "mousemove", "--sync", str(x), str(y))
    time.sleep(0.15)
    screen.run("xdotool", "click", "--repeat", "2", "--delay", "80", "1")
    time.sleep(0.8)


def viewport_headers(session):
    """How many viewports show their drop-down lists (each viewport's header
    is a small window of its own holding its view and its map list)."""
    count = 0
    for window in session.ui.windows():
        if accessible.text(window) == "" and any(accessible.role(n) == "combo box" and accessible.text(n) == "Color Maps"
                                                 for n in accessible.walk(window)):
            count += 1
    return count


def list_entries(session, heading):
    """The texts of the entries of the menu frame's column under that heading,
    from the top (the heading left out)."""
    menu = session.menu()
    for node in accessible.walk(menu) if menu else []:
        if accessible.role(node) == "label" and steps.is_heading(node, heading):
            return [accessible.text(n) for n in accessible.walk(node.get_parent())
                    if accessible.role(n) == "label" and n != node and accessible.text(n)]
    fail("the menu frame shows no column headed '%s'" % heading)


def pointer_off(session):
    """The pointer off the main window (no brush outline or hover mark is
    drawn in the viewports then)."""
    mx, my, mw, mh = session.geometry
    screen.run("xdotool", "mousemove", "--sync", str(mx + mw + 40), str(my + mh // 2))
    time.sleep(0.5)


class _XImage(ctypes.Structure):
    # The head of Xlib's XImage, up to the fields read here.
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_char)), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


_xlib = {}


def grab(box):
    """The pixels of a box of the screen, (x, y, width, height), as the X
    server shows them (blue, green, red, rows from the top): straight from
    Xlib, in milliseconds where a screenshot program takes seconds on a
    loaded machine."""
    if not _xlib:
        lib = ctypes.cdll.LoadLibrary("libX11.so.6")
        lib.XOpenDisplay.restype = ctypes.c_void_p
        lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        lib.XDefaultRootWindow.restype = ctypes.c_ulong
        lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        lib.XGetImage.restype = ctypes.POINTER(_XImage)
        lib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                  ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        lib.XDestroyImage.argtypes = [ctypes.POINTER(_XImage)]
        display = lib.XOpenDisplay(None)
        check(display, "the X display %s does not open" % os.environ.get("DISPLAY"))
        _xlib.update(lib=lib, display=display, root=lib.XDefaultRootWindow(display))
    lib, display = _xlib["lib"], _xlib["display"]
    x, y, w, h = box
    z_pixmap, all_planes = 2, 0xFFFFFFFF
    image = lib.XGetImage(display, _xlib["root"], x, y, w, h, all_planes, z_pixmap)
    check(image, "the screen's box %s cannot be read" % (box,))
    try:
        line = image.contents.bytes_per_line
        check(image.contents.bits_per_pixel == 32, "the screen does not hold 32 bits a pixel")
        data = ctypes.string_at(image.contents.data, line * h)
    finally:
        lib.XDestroyImage(image)
    pixels = bytearray(b"".join(data[r * line:r * line + 4 * w] for r in range(h)))
    # The fourth byte of a pixel is whatever last wrote it (OpenGL's alpha or
    # the toolkit's padding), not something shown: only blue, green and red stay.
    del pixels[3::4]
    return bytes(pixels)


# --- The colour dialog, snapshots and read-only folders (brush_run.py) ---

def open_colour_dialog(session):
    """Brush Tip: the swatch beside "Primary Color" opens the colour dialog;
    its text field for the colour's hexadecimal name."""
    session.show_menu()
    session.choose("Brush Tip")
    check(session.heading("Brush Tip"), "Brush Tip did not show the brush tip page")
    lx, ly, lw, lh = accessible.extents(menu_node(session, "Primary Color", "label"))
    screen.click(lx + lw + 12, ly + lh // 2, settle=0.8)
    dialog = session.ui.wait(lambda: session.ui.window("Choose colour"), timeout=10)
    check(dialog, "the primary colour's swatch opened no colour dialog")
    names = [n for n in accessible.walk(dialog) if accessible.role(n) == "text"]
    check(len(names) == 1, "the colour dialog has %d text fields, not one for the colour's name" % len(names))
    return names[0]


def primary_colour_name(session):
    """The primary colour's hexadecimal name as the colour dialog shows it
    (the dialog is then closed with Cancel, changing nothing)."""
    field = open_colour_dialog(session)
    iface = field.get_text_iface()
    name = iface.get_text(0, iface.get_character_count()).strip() if iface else ""
    answer(session, "Choose colour", "Cancel")
    check(session.ui.wait(lambda: not session.ui.window("Choose colour"), timeout=5), "the colour dialog stayed open")
    session.hide_menu()
    return name


def save_as(session, path, wait_closed=True):
    """In the shown save dialog: the whole path typed over the offered name,
    then Save. With `wait_closed`, checks that the dialog is gone after
    (off where the next dialog may follow at once)."""
    def choosers():
        return [w for w in session.ui.windows() if accessible.role(w) == "file chooser"]
    found = session.ui.wait(choosers, timeout=15)
    check(found, "no save dialog appeared")
    title = accessible.text(found[-1])
    screen.run("xdotool", "windowactivate", "--sync", screen.find_window(title, timeout=5) or "", check=False)
    screen.key("ctrl+a", settle=0.3)
    screen.type_text(path, settle=0.5)
    check(session.ui.field_takes(title, "file chooser", path),
          "the '%s' dialog's field took neither the typed path nor the path set whole" % title)
    # Every shown chooser is searched, newest first: the one found first may
    # be the last dialog's, still on the bus while it closes, and the new
    # one's buttons can come onto the bus after its field.
    def save_button():
        for dialog in reversed(choosers()):
            buttons = session.ui.find(dialog, "Save", "push button")
            if buttons:
                return buttons[0]
        return None
    button = session.ui.wait(save_button, timeout=15)
    check(button, "the '%s' dialog has no Save button" % title)
    # The pointer off the button first: the dialog before this one had its
    # Save button in the same place, and a synchronous move to where the
    # pointer already is waits for a motion that never comes.
    x, y = accessible.centre(button)
    screen.run("xdotool", "mousemove", str(x - 40), str(y - 40))
    accessible.click(button, settle=0.5)
    if wait_closed:
        check(session.ui.wait(lambda: not choosers(), timeout=10), "the '%s' dialog stayed open after Save" % title)


def make_read_only(folder):
    """No file can be made in `folder`: its write bits off and, for root (whom
    those do not stop), its immutable attribute on. Checked by trying."""
    os.chmod(folder, 0o555)
    if os.geteuid() == 0:
        subprocess.run(["chattr", "+i", folder], check=False, capture_output=True)
    probe = os.path.join(folder, "probe")
    try:
        with open(probe, "w"):
            pass
    except OSError:
        return
    os.remove(probe)
    undo_read_only(folder)
    fail("the folder %s cannot be made read-only here" % folder)


def undo_read_only(folder):
    if os.geteuid() == 0:
        subprocess.run(["chattr", "-i", folder], check=False, capture_output=True)
    os.chmod(folder, 0o755)


def tiling_type(session):
    """The brush tiling's Type as the Brush Tile Setup tool shows it (the
    tool stays chosen)."""
    session.show_menu()
    session.choose("Utility Tools", "Brush Tile Setup")
    check(session.heading("Brush Tile Setup"), "the chosen tool is not the Brush Tile Setup")
    lx, ly, lw, lh = accessible.extents(menu_node(session, "Type", "label"))
    combos = [n for n in accessible.walk(session.menu()) if accessible.role(n) == "combo box"
              and abs(accessible.centre(n)[1] - (ly + lh // 2)) <= 8]
    check(combos, "no list beside the tiling's Type")
    session.hide_menu()
    return accessible.text(combos[0])



def show_row(session, point, heading, elsewhere, timeout=10):
    """Clicks the manager tree's row at `elsewhere`, then the one at `point`
    (a click on the row already chosen leaves the panel as it was): true when
    the panel beside the tree then shows `heading` (the item's name)."""
    screen.click(elsewhere[0], elsewhere[1], settle=0.8)
    screen.click(point[0], point[1], settle=0.8)
    return session.heading(heading, timeout=timeout)

def rename_row(session, point, name):
    """Renames the manager tree's row at `point` as an artist does: the row
    chosen, F2, the new name typed over the old one, Enter."""
    screen.click(point[0], point[1], settle=0.8)
    screen.key("F2", settle=0.8)
    screen.key("ctrl+a", settle=0.2)
    screen.type_text(name, settle=0.3)
    screen.key("Return", settle=1.0)


# --- The pointer moved without xdotool's --sync wait ---

def pointer_location():
    """(x, y) of the pointer on the screen."""
    values = dict(line.split("=", 1) for line in screen.run("xdotool", "getmouselocation", "--shell").split())
    return int(values["X"]), int(values["Y"])


def move_pointer(x, y, timeout=5.0):
    """Moves the pointer to (x, y) and returns once the X server has it there.
    xdotool's --sync waits for the pointer to leave the place it was at, so a
    move to where it already is waits out xdotool's 15 s time-out; here a
    pointer already in place is left alone, and one that does not arrive is a
    failure that says where it is. True when the pointer moved."""
    if pointer_location() == (x, y):
        return False
    screen.run("xdotool", "mousemove", str(x), str(y))
    end = time.time() + timeout
    while True:
        at = pointer_location()
        if at == (x, y):
            return True
        check(time.time() < end, "the pointer did not reach (%d, %d) within %.0f s: it is at %s" % (x, y, timeout, at))
        time.sleep(0.02)
