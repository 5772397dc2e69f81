#!/usr/bin/env python3
"""The Skinshift wizard in a real window, as an artist converts a painted
map from one UV layout of a figure to another: the shared human figure's
"body" faces in base.obj's layout (the source) and in a7.mhuv's (the
destination), each a character file of its own in a Runtime library that
this run writes, the source wearing a 1024 x 1024 colour map baked from a
smooth function of the surface point. A configuration pairing the two
figures goes into the per-user SkinshiftData folder of the run's home
folder: its correspondence file holds, for every destination texel inside a
body face, the same barycentric point of that face in the source layout.

The wizard is opened from "Utility Tools", and its seven pages are gone
through by their buttons, fields, the folder dialog and the drop-down lists,
their titles and instructions read through the accessibility bus; every page
stands where the first one stood. On the final page Transform is pressed; the
configuration's correspondence file is a pipe that this run fills, so the
engine waits there, under the progress display, until the run has pressed
the display's Cancel: the run says it was cancelled, nothing is written into
the output folder, the page stays and works on. Transform again runs to the
end: the question about the source character is answered, and "Success!"
follows. The converted map is checked texel by texel against the
same function baked directly in a7's layout over the texels a body face
covers there: mean channel difference at most 1.5 levels, 99.9th percentile
at most 3 (bilinear sampling of the source map is all that separates them).
Closing the wizard (Alt+F4 on its first page) brings the main window back,
whose message list holds no warning, and the program ends on Ctrl+Q with
status 0.

Every step waits for the state it needs (a window shown, hidden or active,
a box, the engine at its file), never for a time: the limits below only end a
run that is stuck, and are long enough for a machine whose two cores are
busy with other work.

    skinshift_run.py <tarvix executable> <installation folder> <shared data folder> <folder for screenshots>"""

import math
import os
import re
import struct
import subprocess
import sys
import threading
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import steps  # noqa: E402  (re-runs this script inside a D-Bus session)
import accessible  # noqa: E402
import screen  # noqa: E402
from steps import check, step  # noqa: E402

program, installation, data, shots = sys.argv[1:5]
SIZE = 1024
# Rings of texels around the source map's islands that take their
# neighbour's colour, so that bilinear samples at an island's edge stay on
# the surface's colours.
BLEED = 4
MEAN_BOUND = 1.5
P999_BOUND = 3.0
WIZARD = "Tarvix-v5.1.0.4-"
PREFIX = "Transformed_"
# The pages: title, and instructions as the page shows them (the toolkit
# wraps them into lines, so blanks and line ends are compared as one blank).
PAGES = [
    ("Getting Started...", "Welcome to the Skinshift.\n\nThis utility will convert the textures from one character "
                           "to another.\n\nPlease press 'Next' to begin."),
    ("Locate Source...", "Please locate the source CR2 file.\n\n( This is the character that you are converting the "
                         "textures FROM )\n\nSupported characters:\nVictoria 4.2"),
    ("Locate Destination...", "Please locate the destination CR2 file.\n\n( This is the character that you are "
                              "converting the textures TO ).\n\nSupported Characters:\nDawn"),
    ("Locate Output Folder...", "Please locate the folder to output the newly created files.\n\nThis folder will "
                                "contain the textures and a MAT file for applying in Poser.\n\nIt is best to export "
                                "the files into the same 'Runtime' library as the source characters"),
    ("Additional Options...", "Additional options"),
    ("Final Step...", "Final Step\n\nPress 'Transform' to begin the texture transformation.\n\nPlease note that high "
                      "resolution textures may take a while to process, so please be patient."),
    ("Success!", "Click next to perform another transformation, or close the window to exit the program"),
]
PROGRESS_TITLE = "Transforming..."
PROGRESS_MESSAGE = "Please wait while the textures are being transformed..."
CANCELLED = "Texture Transformation cancelled"
REMOVE_SOURCE = ("The textures were transformed.\n\nWould you like to remove the source character and the maps that "
                 "only it uses from the scene?")
LOW = "Low ( typically 1000x1000 max size )"
MEDIUM = "Medium ( typically 2000x2000 max size )"
HIGH = "High ( typically 4000x4000 max size )"
# The middle of the progress display's Cancel button, in pixels from the
# bottom right corner of the display's window.
CANCEL_FROM_CORNER = (63, 41)
# How long a state may take to come before the run counts as stuck. A loaded
# machine can take minutes for what takes a second otherwise; no step waits
# this long unless it is stuck.
STUCK = 120


# --- The figure in its two layouts, baked without the program ---

def read_parts(path):
    """(vertex lines, texture vertex lines, face corner texts, group of each face)."""
    vertices, textures, corners, groups = [], [], [], []
    group = ""
    with open(path) as f:
        for line in f:
            if line.startswith("v "):
                vertices.append(line.rstrip("\r\n"))
            elif line.startswith("vt "):
                textures.append(line.rstrip("\r\n"))
            elif line.startswith("g "):
                group = line[2:].strip()
            elif line.startswith("f "):
                corners.append(line[2:].strip())
                groups.append(group)
    return vertices, textures, corners, groups


def body_geometries():
    """OBJ texts of base.obj's body faces with base.obj's texture vertices and
    with a7.mhuv's (its faces have base.obj's vertex indices), one material
    "body". The helper groups are left out: they overlap in both layouts."""
    base = read_parts(os.path.join(data, "makehuman", "base.obj"))
    a7 = read_parts(os.path.join(data, "makehuman", "a7.mhuv"))
    check(len(base[2]) == len(a7[2]) == 18486, "the two layouts do not hold the same 18486 faces")
    texts = []
    for parts in (base, a7):
        faces = ["f " + corners for corners, group in zip(parts[2], base[3]) if group == "body"]
        texts.append("\n".join(base[0] + parts[1] + ["usemtl body", "g body"] + faces) + "\n")
    return texts


def parse(text):
    """(positions, texture vertices, faces as lists of (vertex, texture vertex) 0-based)."""
    positions, uvs, faces = [], [], []
    for line in text.splitlines():
        words = line.split()
        if words[0] == "v":
            positions.append((float(words[1]), float(words[2]), float(words[3])))
        elif words[0] == "vt":
            uvs.append((float(words[1]), float(words[2])))
        elif words[0] == "f":
            faces.append([tuple(int(n) - 1 for n in corner.split("/")[:2]) for corner in words[1:]])
    return positions, uvs, faces


def rasterize(layout, hit):
    """hit(texel index, face, fan triangle's corners, barycentric weights) for
    every texel centre ((x + 0.5) / SIZE, (y + 0.5) / SIZE) inside a fan
    triangle of a face; the first triangle that holds a centre takes it."""
    _, uvs, faces = layout
    taken = bytearray(SIZE * SIZE)
    for f, face in enumerate(faces):
        for t in range(1, len(face) - 1):
            corners = (0, t, t + 1)
            u = [uvs[face[k][1]][0] * SIZE for k in corners]
            v = [uvs[face[k][1]][1] * SIZE for k in corners]
            d = (v[1] - v[2]) * (u[0] - u[2]) + (u[2] - u[1]) * (v[0] - v[2])
            if abs(d) < 1e-12:
                continue
            a0, b0 = (v[1] - v[2]) / d, (u[2] - u[1]) / d
            a1, b1 = (v[2] - v[0]) / d, (u[0] - u[2]) / d
            x0, x1 = max(0, math.floor(min(u) - 0.5)), min(SIZE - 1, math.ceil(max(u)))
            for y in range(max(0, math.floor(min(v) - 0.5)), min(SIZE - 1, math.ceil(max(v))) + 1):
                py = y + 0.5 - v[2]
                for x in range(x0, x1 + 1):
                    i = y * SIZE + x
                    if taken[i]:
                        continue
                    px = x + 0.5 - u[2]
                    w0 = a0 * px + b0 * py
                    w1 = a1 * px + b1 * py
                    if w0 < -1e-9 or w1 < -1e-9 or 1.0 - w0 - w1 < -1e-9:
                        continue
                    taken[i] = 1
                    hit(i, f, corners, (w0, w1, 1.0 - w0 - w1))


def surface_colour(p):
    """Slow waves over the figure (about 17 units tall), each channel 0..255."""
    return (127.5 + 100.0 * math.sin(0.9 * p[1] + 0.5 * p[0]),
            127.5 + 100.0 * math.cos(0.7 * p[0] - 0.6 * p[2]),
            127.5 + 100.0 * math.sin(0.5 * p[2] + 0.4 * p[1] + 1.0))


def bake(layout, other=None):
    """The surface colour baked into the layout's texels: (RGB bytes, coverage
    bytes). With `other` (the same faces in another layout) also the
    correspondence records: for each covered texel the other layout's
    texture point of the same surface point, and the face."""
    positions, uvs, faces = layout
    rgb = bytearray(SIZE * SIZE * 3)
    covered = bytearray(SIZE * SIZE)
    records = [struct.pack("<ffi", 0.0, 0.0, -1)] * (SIZE * SIZE) if other else None

    def hit(i, f, corners, w):
        face = faces[f]
        p = [sum(w[k] * positions[face[corners[k]][0]][a] for k in range(3)) for a in range(3)]
        for a, c in enumerate(surface_colour(p)):
            rgb[3 * i + a] = int(math.floor(c + 0.5))
        covered[i] = 1
        if other:
            source = other[2][f]
            u = sum(w[k] * other[1][source[corners[k]][1]][0] for k in range(3))
            v = sum(w[k] * other[1][source[corners[k]][1]][1] for k in range(3))
            records[i] = struct.pack("<ffi", u, v, f)
    rasterize(layout, hit)
    return rgb, covered, records


def bleed(rgb, covered, rings):
    """Uncovered texels take the colour of a covered neighbour (left, right,
    above, below, in that order), ring after ring."""
    filled = bytearray(covered)
    for _ in range(rings):
        grown = bytearray(filled)
        for i in range(SIZE * SIZE):
            if filled[i]:
                continue
            x, y = i % SIZE, i // SIZE
            for nx, ny in ((x - 1, y), (x + 1, y), (x, y - 1), (x, y + 1)):
                j = ny * SIZE + nx
                if 0 <= nx < SIZE and 0 <= ny < SIZE and filled[j]:
                    rgb[3 * i:3 * i + 3] = rgb[3 * j:3 * j + 3]
                    grown[i] = 1
                    break
        filled = grown


def write_png(path, rgb):
    """An 8-bit RGB PNG of SIZE x SIZE texels, the last row (v near 1) at the
    top of the picture, as texture coordinates stand on an image."""
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
    rows = b"".join(b"\0" + bytes(rgb[y * SIZE * 3:(y + 1) * SIZE * 3]) for y in reversed(range(SIZE)))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(rows, 6)) + chunk(b"IEND", b""))


def write(path, content):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb" if isinstance(content, bytes) else "w") as f:
        f.write(content)


def character(figure, texture):
    """A character file on one actor whose material "body" wears `texture`
    (a Runtime path) when given."""
    text = "{\nversion\n\t{\n\tnumber 4.01\n\t}\n"
    text += "figureResFile \":Runtime:Geometries:Skinshift:%s.obj\"\n" % figure
    text += "actor BODY:1\n\t{\n\tname Body\n\t}\nfigure\n\t{\n\tname %s\n\troot BODY:1\n" % figure
    text += "\tmaterial body\n\t\t{\n\t\tKdColor 1 1 1 1\n"
    if texture:
        text += "\t\ttextureMap \"%s\"\n\t\t\t0 0\n" % texture
    return text + "\t\t}\n\t}\n}\n"


def prepare(home):
    """The Runtime library, the source map and the configuration; the a7
    layout's bake (RGB, coverage) that the converted map is judged by."""
    base_text, a7_text = body_geometries()
    base, a7 = parse(base_text), parse(a7_text)
    runtime = os.path.join(home, "Runtime")
    write(os.path.join(runtime, "Geometries", "Skinshift", "base.obj"), base_text)
    write(os.path.join(runtime, "Geometries", "Skinshift", "a7.obj"), a7_text)
    source_rgb, source_covered, _ = bake(base)
    bleed(source_rgb, source_covered, BLEED)
    os.makedirs(os.path.join(runtime, "textures", "Skinshift"))
    write_png(os.path.join(runtime, "textures", "Skinshift", "base_color.png"), source_rgb)
    library = os.path.join(runtime, "Libraries", "Character", "Skinshift")
    source = os.path.join(library, "Base.cr2")
    destination = os.path.join(library, "A7.cr2")
    write(source, character("base", ":Runtime:textures:Skinshift:base_color.png"))
    write(destination, character("a7", None))

    expected_rgb, expected_covered, records = bake(a7, other=base)
    configuration = os.path.join(home, ".Tarvix", "SkinshiftData", "human")
    write(os.path.join(configuration, "settings.ini"), "sourceObj base\ndestObj a7\n")
    write(os.path.join(configuration, "DestMapGroups.txt"), "group Body %d %d\nmat body\n" % (SIZE, SIZE))
    held = HeldFile(os.path.join(configuration, "S2D_Body"), zlib.compress(b"".join(records), 6))
    return source, destination, expected_rgb, expected_covered, held


class HeldFile:
    """A file of the configuration as a pipe that this run fills: a reader
    waits at it until the run lets the bytes go, so the run knows where the
    program stands. Each opening of the pipe gets the whole file."""

    def __init__(self, path, data):
        os.mkfifo(path)
        self.path, self.data = path, data
        self.opened = threading.Event()  # a reader waits at the file
        self.release = threading.Event()  # the reader may have the bytes
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        while True:
            descriptor = os.open(self.path, os.O_WRONLY)  # returns once a reader opened the pipe
            self.opened.set()
            self.release.wait()
            try:
                view = memoryview(self.data)
                while view:
                    view = view[os.write(descriptor, view):]
            except BrokenPipeError:  # the reader stopped early (a cancelled run)
                pass
            os.close(descriptor)
            self.opened.clear()


def compare(path, expected_rgb, expected_covered):
    """Mean and 99.9th percentile of the channel differences over the covered
    texels, and how many texels that is."""
    width, height, picture = screen.read_picture(path)
    check((width, height) == (SIZE, SIZE), "the converted map is %d x %d, not %d x %d" % (width, height, SIZE, SIZE))
    # The picture's top row is the texels' last row.
    pixels = b"".join(picture[(SIZE - 1 - y) * SIZE * 3:(SIZE - y) * SIZE * 3] for y in range(SIZE))
    histogram = [0] * 256
    texels = 0
    for i in range(SIZE * SIZE):
        if expected_covered[i]:
            texels += 1
            for a in range(3):
                histogram[abs(pixels[3 * i + a] - expected_rgb[3 * i + a])] += 1
    count = 3 * texels
    mean = sum(e * n for e, n in enumerate(histogram)) / count
    rank, p999 = int(count * 0.999), 0
    for e, n in enumerate(histogram):
        rank -= n
        if rank < 0:
            p999 = e
            break
    return mean, p999, texels


# --- The wizard's windows ---

def same_text(a, b):
    return " ".join(a.split()) == " ".join(b.split())


def page_window(session, number, timeout=STUCK):
    """The wizard's page `number` (1 to 7) once it is shown, checked for its
    title and instructions, and for standing where the page before it stood
    (as the X server has the window: its place and size)."""
    title, instructions = PAGES[number - 1]
    window = session.ui.wait(lambda: session.ui.window(WIZARD + title), timeout=timeout)
    if not window:
        shown = [accessible.text(w) for w in session.ui.windows()]
        steps.fail("the wizard's page '%s' did not show; shown: %s" % (WIZARD + title, shown))
    labels = [accessible.text(n) for n in accessible.walk(window) if accessible.role(n) == "label"]
    check(any(same_text(text, instructions) for text in labels),
          "page '%s' does not show its instructions; its labels: %s" % (title, labels))
    others = [accessible.text(w) for w in session.ui.windows() if accessible.text(w).startswith(WIZARD)]
    check(others == [WIZARD + title], "more than one page of the wizard shows: %s" % others)
    shown = page_id(number)
    if place["expected"] is None:
        place["expected"] = screen.geometry(shown)
    # A page shown before is moved once it shows: it may stand where it last
    # stood for a moment.
    end = time.time() + timeout
    while screen.geometry(shown) != place["expected"] and time.time() < end:
        time.sleep(0.05)
    check(screen.geometry(shown) == place["expected"], "page %d stands at %s, not at %s where the page before it "
          "stood: the pages move as they turn" % (number, screen.geometry(shown), place["expected"]))
    place["turns"] += 1
    return window


# Where the page that shows must stand (x, y, width, height as the X server
# has the window; the first page's place, until the run moves a page), and
# how many times a page was found there.
place = {"expected": None, "turns": 0}


def move_page(session, number, dx, dy):
    """Moves the shown page `number` by (dx, dy) pixels, as a user drags its
    title bar, and waits until the X server has it there: the pages that
    follow must stand there too."""
    shown = page_id(number)
    x, y, w, h = screen.geometry(shown)
    # xdotool places the frame's corner, which the bus gives as the window's
    # place; the X server's figure above is the window inside the frame.
    fx, fy, _, _ = accessible.extents(page_window(session, number))
    screen.run("xdotool", "windowmove", shown, str(fx + dx), str(fy + dy))
    until("page %d's move by (%d, %d)" % (number, dx, dy), lambda: screen.geometry(shown) == (x + dx, y + dy, w, h))
    place["expected"] = (x + dx, y + dy, w, h)


def page_id(number):
    """The X window of the wizard's page `number` once the X server shows it."""
    found = x_window(WIZARD + PAGES[number - 1][0])
    check(found, "the X server shows no page '%s'" % PAGES[number - 1][0])
    return found


def sensitive(node):
    try:
        return node.get_state_set().contains(accessible.Atspi.StateType.SENSITIVE)
    except Exception:
        return False


def button(session, window, name):
    """The page's button once it shows and takes clicks."""
    found = session.ui.wait(lambda: [n for n in session.ui.find(window, name, "push button") if sensitive(n)],
                            timeout=STUCK)
    check(found, "the page '%s' has no '%s' button that takes clicks" % (accessible.text(window), name))
    return found[0]


def next_page(session, window, number):
    press(button(session, window, "Next"))
    return page_window(session, number)


def type_into(window, text):
    fields = [n for n in accessible.walk(window) if accessible.role(n) == "text"]
    check(len(fields) == 1, "the page '%s' has %d text fields, not one" % (accessible.text(window), len(fields)))
    accessible.click(fields[0], settle=0.3)
    screen.key("ctrl+a", settle=0.1)
    screen.type_text(text, settle=0.3)
    return fields[0]


def field_text(window):
    fields = [n for n in accessible.walk(window) if accessible.role(n) == "text"]
    return steps.spinner_text(fields[0]) if fields else None


def progress_display(session, timeout=30, required=True):
    """The progress display once it shows its title, message, bar and Cancel
    button: (window, Cancel button), or None when it is not required and did
    not show. Looked for often: the run is short."""
    def look():
        for window in session.ui.windows():
            if accessible.text(window) != PROGRESS_TITLE:
                continue
            nodes = list(accessible.walk(window))
            cancel = [n for n in nodes if accessible.role(n) == "push button" and accessible.text(n) == "Cancel"]
            if (cancel and any(accessible.text(n) == PROGRESS_MESSAGE for n in nodes)
                    and any(accessible.role(n) == "progress bar" for n in nodes)):
                return window, cancel[0]
        return None
    found = session.ui.wait(look, timeout=timeout, step=0.05)
    check(found or not required, "no progress display '%s' saying '%s' with a bar and a Cancel button appeared"
          % (PROGRESS_TITLE, PROGRESS_MESSAGE))
    return found


def x_windows(title):
    """The ids of the shown windows of that title, as the X server has them."""
    return screen.run("xdotool", "search", "--onlyvisible", "--name", "^%s$" % re.escape(title), check=False).split()


def x_window(title, timeout=STUCK):
    """The id of the shown window of that title, looked for every 20 ms."""
    end = time.time() + timeout
    while time.time() < end:
        ids = x_windows(title)
        if ids:
            return ids[0]
        time.sleep(0.02)
    steps.fail("no window '%s' showed" % title)


def until(what, condition, timeout=STUCK, step=0.05):
    """Waits for the condition (checked every `step` seconds); a failure
    naming `what` when it does not come."""
    end = time.time() + timeout
    while not condition():
        check(time.time() < end, "%s did not happen" % what)
        time.sleep(step)


def activate(window_id):
    """Makes the window the active one, as a click on it would, and waits
    until the window manager says it is."""
    def active():
        screen.run("xdotool", "windowactivate", "--sync", window_id, check=False)
        return screen.run("xdotool", "getactivewindow", check=False).strip() == window_id
    until("activating window %s" % window_id, active, step=0.2)


def press(node, settle=0.5):
    """A click on the node's middle. The pointer is moved without waiting for
    its motion to be reported: a button that stands where the last one was
    (Transform where Next was) gets no motion."""
    x, y = accessible.centre(node)
    screen.run("xdotool", "mousemove", str(x), str(y))
    time.sleep(0.15)
    screen.run("xdotool", "click", "1")
    time.sleep(settle)


def choose_folder(session, folder):
    """In the folder dialog, as a user picks a folder: its parent folder's
    place in the side bar (the dialog starts among the recent files, where
    Open takes nothing), the folder's row in the list, Open."""
    title = "Choose a folder"
    dialog = session.ui.file_chooser(title, timeout=STUCK)
    check(dialog, "no '%s' dialog appeared" % title)
    activate(x_window(title))
    places = session.ui.wait(lambda: [n for n in session.ui.find(dialog, "Home") if accessible.role(n) == "label"],
                             timeout=STUCK)
    check(places, "the '%s' dialog's side bar has no Home place" % title)
    accessible.click(places[0], settle=1.0)
    name = os.path.basename(folder.rstrip("/"))
    rows = session.ui.wait(lambda: [n for n in session.ui.find(dialog, name, "table cell")
                                    if accessible.inside(n, dialog)], timeout=STUCK)
    check(rows, "the '%s' dialog's list shows no '%s' in the home folder" % (title, name))
    accessible.click(rows[0], settle=0.5)
    buttons = session.ui.wait(lambda: session.ui.find(dialog, "Open", "push button"), timeout=STUCK)
    check(buttons, "the '%s' dialog has no Open button" % title)
    accessible.click(buttons[0], settle=0.5)
    check(session.ui.wait(lambda: not session.ui.window(title, "file chooser"), timeout=STUCK),
          "the '%s' dialog stayed open after Open on %s" % (title, folder))


def pick_from_list(session, combo, entry):
    """Opens a drop-down list by its arrow (the list's text is a read-only
    field, which a click only puts the cursor in) and clicks its entry; the
    texts of all its entries, from the top."""
    x, y, w, h = accessible.extents(combo)
    screen.click(x + w - h // 2, y + h // 2, settle=0.5)

    def look():
        for window in session.ui.windows():
            items = [n for n in accessible.walk(window) if accessible.role(n) == "menu item"]
            if any(accessible.text(n) == entry for n in items):
                return items
        return None
    items = session.ui.wait(look, timeout=STUCK)
    check(items, "the drop-down list has no entry '%s'" % entry)
    texts = [accessible.text(n) for n in items]
    accessible.click([n for n in items if accessible.text(n) == entry][0], settle=0.5)
    return texts


def answer_box(session, caption, text, button_name, timeout):
    """Waits for a box whose text is exactly `text`, clicks its button once
    the X server shows the box (by its caption) and has made it the active
    window, and waits until the box is gone: a click taken before the box
    stood in its place, or while the program was still busy elsewhere, is
    made again."""
    def look():
        for window in session.ui.windows():
            if any(accessible.role(n) == "label" and accessible.text(n) == text for n in accessible.walk(window)):
                buttons = session.ui.find(window, button_name, "push button")
                if buttons:
                    return window, buttons[0]
        return None
    found = session.ui.wait(look, timeout=timeout)
    if not found:
        shown = [(accessible.text(w), steps.box_texts(session, w)) for w in session.ui.windows()]
        steps.fail("no box saying '%s' with a %s button appeared; shown: %s" % (text, button_name, shown))
    end = time.time() + STUCK
    while found:
        _, node = found
        box = x_window(caption)
        activate(box)
        press(node, settle=0)
        # The answer's state: the box has gone from the bus.
        gone = session.ui.wait(lambda: not look(), timeout=5, step=0.1)
        check(gone or time.time() < end, "the box saying '%s' stayed after its %s button was clicked" %
              (text, button_name))
        found = None if gone else look()


def output_files(folder):
    return sorted(os.listdir(folder))


def main():
    home, elsewhere = steps.begin(shots)
    step("write the characters, the source map and the configuration")
    source, destination, expected_rgb, expected_covered, correspondence = prepare(home)
    output = os.path.join(home, "Converted")
    os.makedirs(output)
    configuration = os.path.join(home, ".Tarvix", "SkinshiftData", "human")
    configuration_files = output_files(configuration)

    step("start the program and open the wizard from Utility Tools")
    session = steps.Session(program, home, elsewhere)
    session.show_menu()
    session.choose("Utility Tools", "Skinshift")
    page = page_window(session, 1)
    check(not x_windows(steps.MAIN_TITLE), "the main window still shows beside the wizard")
    check(not session.ui.find(page, "Update", "push button"),
          "the first page offers an Update button, but no updater runs here")
    check(not session.ui.find(page, "Back", "push button"), "the first page shows a Back button")

    step("pages 2 and 3: the two characters typed in")
    page = next_page(session, page, 2)
    type_into(page, source)
    # The user moves the page: the pages that follow, those shown before
    # included, stand where it was put.
    move_page(session, 2, 40, -30)
    page = next_page(session, page, 3)
    press(button(session, page, "Back"))
    page = page_window(session, 2)
    page = next_page(session, page, 3)
    type_into(page, destination)
    page = next_page(session, page, 4)

    step("page 4: the output folder through Locate")
    press(button(session, page, "Locate"))
    choose_folder(session, output)
    check(session.ui.wait(lambda: field_text(page_window(session, 4)) == output, timeout=STUCK),
          "the output folder's field shows '%s', not %s" % (field_text(page_window(session, 4)), output))
    page = next_page(session, page_window(session, 4), 5)

    step("page 5: the prefix, PNG and the configured resolution")
    check(field_text(page) == PREFIX, "the prefix field shows '%s', not '%s'" % (field_text(page), PREFIX))
    for label in ("Output File Prefix", "Image File Format", "Resolution"):
        check(session.ui.find(page, label, "label"), "page 5 shows no '%s'" % label)
    combos = [n for n in accessible.walk(page) if accessible.role(n) == "combo box"]
    check([accessible.text(c) for c in combos][:1] == ["PNG"], "the image format does not read PNG: %s" %
          [accessible.text(c) for c in combos])
    check(len(combos) == 2, "page 5 shows %d drop-down lists, not two" % len(combos))
    check(accessible.text(combos[1]) == LOW, "the resolution reads '%s', not '%s' at first" %
          (accessible.text(combos[1]), LOW))
    # The configured size: the converted map is the group's 1024 x 1024.
    offered = pick_from_list(session, combos[1], HIGH)
    check(offered == [LOW, MEDIUM, HIGH], "the resolutions offered are %s" % offered)
    page = page_window(session, 5)
    check(accessible.text([n for n in accessible.walk(page) if accessible.role(n) == "combo box"][1]) == HIGH,
          "the resolution did not become '%s'" % HIGH)
    page = next_page(session, page, 6)
    check(not session.ui.find(page, "Next", "push button"), "the final page shows a Next button")

    step("Transform, cancelled on the progress display")
    # The engine opens the correspondence file once the characters are in:
    # it waits there, under the progress display, until the file is let go.
    # Cancel is pressed in that state, where it stands in the display's window
    # (checked through the accessibility bus on the second run); the program
    # takes the press at its first progress step after the file comes.
    press(button(session, page, "Transform"), settle=0)
    check(correspondence.opened.wait(STUCK), "Transform did not bring the engine to the correspondence file")
    display = x_window(PROGRESS_TITLE)
    x, y, w, h = screen.geometry(display)
    screen.run("xdotool", "mousemove", str(x + w - CANCEL_FROM_CORNER[0]), str(y + h - CANCEL_FROM_CORNER[1]),
               "click", "1")
    correspondence.release.set()
    answer_box(session, "Error...", CANCELLED, "OK", timeout=STUCK)
    steps.snapshot("01-cancelled")
    page = page_window(session, 6)
    check(output_files(output) == [], "the cancelled run wrote %s" % output_files(output))
    check(output_files(configuration) == configuration_files,
          "the cancelled run changed the configuration folder: %s" % output_files(configuration))
    check(not session.ui.window(WIZARD + PAGES[6][0]), "'Success!' showed after the cancel")

    step("Transform to the end")
    started = time.time()
    press(button(session, page, "Transform"), settle=0)
    display = x_window(PROGRESS_TITLE)
    try:
        x, y, w, h = screen.geometry(display)
    except subprocess.CalledProcessError:  # gone already
        x = y = w = h = -1
    # The engine has the file at once this time: the run can end before the
    # bus has the display or before its button's place is read (the cancelled
    # run above has already shown the display whole). The place the first run
    # pressed is checked while there is a button to read.
    found = progress_display(session, timeout=10, required=False)
    cx, cy, cw, ch = accessible.extents(found[1]) if found else (-1, -1, -1, -1)
    if cw > 0 and ch > 0 and w > 0:
        px, py = x + w - CANCEL_FROM_CORNER[0], y + h - CANCEL_FROM_CORNER[1]
        check(cx <= px < cx + cw and cy <= py < cy + ch, "the progress display's Cancel button is at %s, not "
              "under the point %s where the first run pressed it" % ((cx, cy, cw, ch), (px, py)))
    answer_box(session, "Confirm...", REMOVE_SOURCE, "Yes", timeout=STUCK)
    page = page_window(session, 7)
    print("  the run took %.1f s from Transform to 'Success!'" % (time.time() - started))
    check(not session.ui.find(page, "Back", "push button"), "'Success!' shows a Back button")
    steps.snapshot("02-success")
    written = output_files(output)
    check(written == [PREFIX + "Body_Color.PNG", PREFIX + "MAT.png", PREFIX + "MAT.pz2"],
          "the output folder holds %s" % written)
    with open(os.path.join(output, PREFIX + "MAT.pz2"), errors="replace") as f:
        check(PREFIX + "Body_Color.PNG" in f.read(), "the MAT file does not name the converted map")

    step("the converted map against the function baked in the a7 layout")
    mean, p999, texels = compare(os.path.join(output, PREFIX + "Body_Color.PNG"), expected_rgb, expected_covered)
    print("  %d texels covered by body faces: mean error %.3f, 99.9th percentile %d" % (texels, mean, p999))
    check(texels > SIZE * SIZE // 4, "only %d texels are covered by the a7 layout's body faces" % texels)
    check(mean <= MEAN_BOUND and p999 <= P999_BOUND, "the converted map is off: mean error %.3f (at most %.1f), "
          "99.9th percentile %d (at most %d)" % (mean, MEAN_BOUND, p999, P999_BOUND))

    step("Next starts again; closing the wizard brings the main window back")
    page = next_page(session, page, 1)
    # Alt+F4 closes the active window: the page is made active first, as a
    # click on it would, and the key goes only to it.
    first = page_id(1)
    activate(first)
    screen.key("alt+F4", settle=0)
    until("the main window's return after Alt+F4 on the first page",
          lambda: x_windows(steps.MAIN_TITLE) and first not in x_windows(WIZARD + PAGES[0][0]))
    check(session.ui.wait(lambda: session.ui.window(steps.MAIN_TITLE), timeout=STUCK),
          "the main window shows, but not on the accessibility bus")
    check(not [w for w in session.ui.windows() if accessible.text(w).startswith(WIZARD)],
          "a page of the wizard still shows after it closed")
    check(place["turns"] >= 12, "the pages' places were checked only %d times" % place["turns"])
    warnings = [text for text, _ in session.ui.message_rows() if text.startswith("!")]
    check(not warnings, "the message list holds warnings: %s" % warnings)
    steps.quit_and_end(session)


if __name__ == "__main__":
    steps.run_main(main)
