"""The screen and the pointer of the test display, as a user has them: screenshots
read back from the X server, windows found by their titles, and the pointer and
keyboard driven through xdotool. Only the standard library and two programs
(ImageMagick's import, xdotool) are used."""

import subprocess
import time


def run(*args, check=True):
    if args[:3] == ("xdotool", "mousemove", "--sync") and _pointer_is_at(args[3:]):
        # With the program's windows up, xdotool's --sync waits about 15 s for
        # a motion that never comes when the pointer is there already.
        return ""
    return subprocess.run(args, check=check, capture_output=True, text=True).stdout


def _pointer_is_at(target):
    if len(target) != 2 or not all(str(v).lstrip("-").isdigit() for v in target):
        return False
    where = subprocess.run(("xdotool", "getmouselocation", "--shell"), capture_output=True, text=True).stdout
    fields = dict(line.split("=", 1) for line in where.split() if "=" in line)
    return fields.get("X") == str(int(target[0])) and fields.get("Y") == str(int(target[1]))


def parse_ppm(data):
    """(width, height, RGB bytes from the top row) of a binary PPM picture."""
    # P6 header: magic, width, height, maxval, each followed by whitespace.
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        start = at
        while not data[at:at + 1].isspace():
            at += 1
        fields.append(data[start:at])
    return int(fields[1]), int(fields[2]), data[at + 1:]


def read_picture(path):
    """(width, height, RGB bytes) of a picture file of any format ImageMagick reads."""
    return parse_ppm(subprocess.run(["convert", path, "-depth", "8", "ppm:-"], check=True, capture_output=True).stdout)


class Shot:
    """One screenshot of the whole display as RGB rows from the top."""

    def __init__(self):
        data = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], check=True,
                              capture_output=True).stdout
        self.width, self.height, self.pixels = parse_ppm(data)

    def rgb(self, x, y):
        i = (y * self.width + x) * 3
        return self.pixels[i], self.pixels[i + 1], self.pixels[i + 2]

    def count(self, box, test):
        """How many pixels of the box (x, y, width, height) pass the test."""
        x0, y0, w, h = box
        n = 0
        for y in range(max(0, y0), min(self.height, y0 + h)):
            for x in range(max(0, x0), min(self.width, x0 + w)):
                n += test(self.rgb(x, y))
        return n

    def changed_box(self, other, box):
        """The bounding box of the pixels that differ from the other shot inside box, or None."""
        x0, y0, w, h = box
        found = None
        for y in range(max(0, y0), min(self.height, y0 + h), 2):
            row = (y * self.width) * 3
            for x in range(max(0, x0), min(self.width, x0 + w), 2):
                i = row + x * 3
                if self.pixels[i:i + 3] != other.pixels[i:i + 3]:
                    if found is None:
                        found = [x, y, x, y]
                    else:
                        found = [min(found[0], x), min(found[1], y), max(found[2], x), max(found[3], y)]
        if found is None:
            return None
        return found[0], found[1], found[2] - found[0] + 1, found[3] - found[1] + 1

    def text_rows(self, box, background):
        """The rows of text inside a box whose background is one colour: a list of
        (top, bottom) bands of rows holding pixels far from that colour. A band
        spanning the whole box's width in one colour (a separator line) is left out."""
        x0, y0, w, h = box
        bands, start = [], None
        for y in range(y0, y0 + h + 1):
            marked = False
            if y < y0 + h:
                colours = set()
                for x in range(x0, x0 + w):
                    r, g, b = self.rgb(x, y)
                    if abs(r - background[0]) + abs(g - background[1]) + abs(b - background[2]) > 120:
                        colours.add((r, g, b))
                # A separator runs edge to edge in one or two shades; text does not.
                marked = bool(colours) and not self.is_line(x0, y, w)
            if marked and start is None:
                start = y
            elif not marked and start is not None:
                bands.append((start, y - 1))
                start = None
        return bands

    def is_line(self, x0, y, w):
        first = self.rgb(x0 + 2, y)
        return all(self.rgb(x, y) == first for x in range(x0 + 2, x0 + w - 2, 3))


def wait_for_window_manager(process, timeout=20.0):
    """Waits until the window manager just started as `process` answers for the
    desktop: a window mapped before it runs stays undecorated and deaf to
    Alt+F4 on a busy machine. None once it does, else why it did not."""
    deadline = time.time() + timeout
    while subprocess.run(["xdotool", "get_desktop"], stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL).returncode != 0:
        if process.poll() is not None:
            return "the window manager ended at its start"
        if time.time() >= deadline:
            return "the window manager did not start within %d seconds" % timeout
        time.sleep(0.2)
    return None


def find_window(title, timeout=15.0, visible=True):
    """The id of the first window whose title is exactly `title`, or None."""
    end = time.time() + timeout
    while time.time() < end:
        args = ["xdotool", "search"] + (["--onlyvisible"] if visible else []) + ["--name", "^%s$" % title]
        ids = run(*args, check=False).split()
        if ids:
            return ids[0]
        time.sleep(0.2)
    return None


def geometry(window):
    """(x, y, width, height) of a window on the screen."""
    values = dict(line.split("=") for line in run("xdotool", "getwindowgeometry", "--shell", window).split())
    return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])


def settled_window(title, timeout=20.0):
    """(id, geometry) of the window titled exactly `title` once one stays: a
    window found while the program starts can be replaced before it is read
    (the window manager frames it again), so a vanished one is searched
    again."""
    end = time.time() + timeout
    while True:
        window = find_window(title, timeout=max(0.2, end - time.time()))
        if window:
            try:
                return window, geometry(window)
            except subprocess.CalledProcessError:
                if time.time() >= end:
                    raise
        if time.time() >= end:
            return None, None
        time.sleep(0.2)


def window_titles():
    titles = {}
    for window in run("xdotool", "search", "--onlyvisible", "--name", ".", check=False).split():
        titles[window] = run("xdotool", "getwindowname", window, check=False).strip()
    return titles


def click(x, y, settle=0.6):
    run("xdotool", "mousemove", "--sync", str(x), str(y))
    time.sleep(0.15)
    run("xdotool", "click", "1")
    time.sleep(settle)


def key(*keys, window=None, settle=0.5):
    args = ["xdotool", "key", "--clearmodifiers"]
    if window:
        args += ["--window", window]
    run(*(args + list(keys)))
    time.sleep(settle)


def type_text(text, settle=0.3):
    run("xdotool", "type", "--delay", "20", text)
    time.sleep(settle)


def drag(points, button_settle=0.3, step_delay=0.05):
    """Press at the first point, move through the others, release at the last."""
    x, y = points[0]
    run("xdotool", "mousemove", "--sync", str(x), str(y))
    time.sleep(button_settle)
    run("xdotool", "mousedown", "1")
    time.sleep(button_settle)
    for x, y in points[1:]:
        run("xdotool", "mousemove", str(x), str(y))
        time.sleep(step_delay)
    time.sleep(button_settle)
    run("xdotool", "mouseup", "1")
