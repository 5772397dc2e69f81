#!/usr/bin/env python3
"""An artist's first session with Tarvix, in a real window under a window
manager, as a new user does it: start the program from a folder outside its
installation with a fresh home folder, import base.obj through File > Import...
and the file dialog, put a white colour map on the figure (import an image, drag
it from the manager onto the figure), choose the colour brush, paint a stroke
across the figure, undo and redo it, export the map as PNG, save the project,
leave the program idle, and quit through the exit question.

    artist_run.py <tarvix executable> <installation folder> <shared data folder> <folder for screenshots>

Screenshots of every step are kept in the screenshot folder; on a failure the
last one shows what the screen held.

scripts/test runs it alone (no other test at the same time): it paces itself
with fixed pauses, as a user does, rather than waiting on the program's state."""

import hashlib
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import screen  # noqa: E402

program, installation, data, shots = sys.argv[1:5]
os.makedirs(shots, exist_ok=True)
for old in os.listdir(shots):
    if old.endswith(".png"):
        os.remove(os.path.join(shots, old))

MENU_TITLE = "Tarvix Menu"
# The menu frame's three regions: x inside the frame, width, background colour.
MAIN_COLUMN = (0, 192, (174, 254, 204))
SECONDARY = (192, 269, (234, 253, 175))
ACTION = (461, 308, (253, 230, 177))
MAIN_ENTRIES = ["Action Center", "File", "Edit", "Viewports", "Help", "Manager", "Navigate & Transform Tools",
                "Selection Tools", "Paint Tools", "Deformation Tools", "Utility Tools", "Brush Tip", "Tool Control",
                "Preferences"]
FILE_ENTRIES = ["File", "New Project", "Open Project", "Save Project", "Save Project As...", "Import...", "Export...",
                "Exit"]

state = {"step": "start", "pid": None, "wm": None}


def snapshot(name):
    subprocess.run(["import", "-window", "root", os.path.join(shots, name + ".png")], check=False)


def fail(message):
    snapshot("failure")
    print("FAILED at step '%s': %s" % (state["step"], message))
    print("screenshots: %s" % shots)
    output = os.path.join(shots, "output.txt")
    if os.path.exists(output):
        print("program output (last lines):")
        with open(output, errors="replace") as f:
            print("".join(f.readlines()[-30:]))
    if state["pid"]:
        try:
            os.kill(state["pid"], signal.SIGKILL)
        except OSError:
            pass
    if state["wm"]:
        state["wm"].terminate()
    sys.exit(1)


def step(name):
    state["step"] = name
    print("step:", name, flush=True)


def check(condition, message):
    if not condition:
        fail(message)


def tree_digest(folder):
    """Names, sizes and contents of every file under folder."""
    digest = hashlib.sha256()
    for root, dirs, files in sorted(os.walk(folder)):
        dirs.sort()
        for name in sorted(files):
            path = os.path.join(root, name)
            digest.update(os.path.relpath(path, folder).encode())
            with open(path, "rb") as f:
                digest.update(hashlib.sha256(f.read()).digest())
    return digest.hexdigest()


def installation_digest():
    # The installation is what the program finds beside it: its Data folder
    # and the files at the top of the folder.
    digest = hashlib.sha256(tree_digest(os.path.join(installation, "Data")).encode())
    for name in sorted(os.listdir(installation)):
        path = os.path.join(installation, name)
        if os.path.isfile(path):
            digest.update(name.encode())
            with open(path, "rb") as f:
                digest.update(hashlib.sha256(f.read()).digest())
    return digest.hexdigest()


# Rows of the menus, from the layout the menus are built with (home 10, 10;
# 20-pixel rows, 4 pixels apart; a separator takes a 4-pixel row): the y of
# each entry's top in its region.
MAIN_ROWS = {"File": 42, "Edit": 66, "Viewports": 90, "Help": 114, "Manager": 146,
             "Navigate & Transform Tools": 178, "Selection Tools": 202, "Paint Tools": 234,
             "Deformation Tools": 258, "Utility Tools": 282, "Brush Tip": 314, "Tool Control": 338,
             "Preferences": 370}
FILE_ROWS = {"New Project": 42, "Open Project": 66, "Save Project": 90, "Save Project As...": 114,
             "Import...": 146, "Export...": 170, "Exit": 202}
FIRST_LIST_ROW = 42


class MenuFrame:
    """The floating menu frame, found on the screen by its title and by the
    colour of its main column."""

    def __init__(self):
        self.window = screen.find_window(MENU_TITLE, timeout=20)
        check(self.window, "no window titled '%s' appeared" % MENU_TITLE)
        self.locate()

    def locate(self):
        shot = screen.Shot()
        gx, gy, _, _ = screen.geometry(self.window)
        # The region's top-left pixel: the first pixel of the main column's
        # colour near where the window manager says the frame is.
        for y in range(max(0, gy - 80), min(shot.height, gy + 80)):
            for x in range(max(0, gx - 40), min(shot.width, gx + 60)):
                if shot.rgb(x, y) == MAIN_COLUMN[2]:
                    self.x, self.y = x, y
                    return
        fail("the menu frame's main column is not on the screen")

    def region_box(self, region):
        rx, rw, _ = region
        return self.x + rx, self.y, rw, 468

    def click_row(self, region, top, settle=0.8):
        screen.click(self.x + region[0] + 60, self.y + top + 10, settle=settle)

    def click_entry(self, region, names, name, settle=0.8):
        rows = MAIN_ROWS if region is MAIN_COLUMN else FILE_ROWS
        self.locate()
        self.click_row(region, rows[name], settle)


def new_dialog(known, timeout=15.0):
    """A window that appeared besides the known ones."""
    end = time.time() + timeout
    while time.time() < end:
        for window, title in screen.window_titles().items():
            if window not in known and title:
                return window, title
        time.sleep(0.2)
    return None, None


def choose_file_in_dialog(path, known, save=False):
    dialog, title = new_dialog(known)
    check(dialog, "no file dialog appeared")
    screen.run("xdotool", "windowactivate", "--sync", dialog, check=False)
    time.sleep(0.5)
    if save:
        screen.key("ctrl+a")
        screen.type_text(path)
    else:
        # Typing a path that starts with "/" opens the dialog's location field.
        screen.type_text(path)
    time.sleep(0.5)
    screen.key("Return", settle=1.5)


def red(pixel):
    r, g, b = pixel
    return r > 150 and g < 90 and b < 90


def main():
    for tool in ("xdotool", "openbox", "import", "convert"):
        check(shutil.which(tool), "%s is missing (scripts/setup installs it)" % tool)
    home = tempfile.mkdtemp(prefix="tarvix-home-")
    work = tempfile.mkdtemp(prefix="tarvix-work-")
    before_install = installation_digest()
    # The white map the artist paints on, a file of their own.
    skin = os.path.join(work, "Skin.png")
    subprocess.run(["convert", "-size", "512x512", "xc:white", "PNG24:" + skin], check=True)

    state["wm"] = subprocess.Popen(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(1)

    step("start the program")
    env = dict(os.environ, HOME=home)
    output = open(os.path.join(shots, "output.txt"), "w")
    process = subprocess.Popen([program], cwd=work, env=env, stdout=output, stderr=subprocess.STDOUT)
    state["pid"] = process.pid
    main_window = screen.find_window("Tarvix", timeout=30)
    check(main_window, "no window titled Tarvix appeared")
    time.sleep(2)
    screen.run("xdotool", "windowactivate", "--sync", main_window, check=False)
    mx, my, mw, mh = screen.geometry(main_window)
    # Space shows the menu frame (and closes the splash) and hides it again.
    screen.run("xdotool", "mousemove", str(mx + mw // 2), str(my + mh // 2))
    toggle_menu(main_window)
    menu = MenuFrame()
    # It opens centred over the window; the artist moves it over the canvas's
    # left part, out of the figure's way, where it stays when shown again.
    screen.run("xdotool", "windowmove", "--sync", menu.window, str(mx), str(my + 60), check=False)
    time.sleep(0.5)
    toggle_menu(main_window)
    started = screen.Shot()
    snapshot("01-started")

    step("import base.obj through File > Import...")
    toggle_menu(main_window)
    menu.locate()
    import_file(menu, os.path.join(data, "makehuman", "base.obj"))
    time.sleep(3)
    toggle_menu(main_window)
    imported = screen.Shot()
    snapshot("03-imported")
    # The main viewport: the right three quarters of the canvas.
    view = (mx + mw // 4, my + 60, mw - mw // 4 - 30, mh - 220)
    figure = imported.changed_box(started, view)
    check(figure, "the viewports show nothing new after the import")

    step("import a white image map and drag it onto the figure")
    toggle_menu(main_window)
    menu.locate()
    import_file(menu, skin)
    time.sleep(1.5)
    snapshot("04-map-imported")
    # The manager lists the new map highlighted.
    row = selected_row(screen.Shot(), menu.region_box(SECONDARY))
    check(row, "the manager shows no highlighted map")
    fx, fy, fw, fh = figure
    # On the figure, right of the menu frame that covers the canvas's left part.
    target = (max(fx + fw // 2, menu.x + 800), fy + fh // 3)
    start = (menu.x + SECONDARY[0] + 60, row)
    screen.drag([start] + [(start[0] + (target[0] - start[0]) * k // 12, start[1] + (target[1] - start[1]) * k // 12)
                           for k in range(1, 13)], step_delay=0.08)
    time.sleep(1.5)
    snapshot("05-map-on-figure")

    step("choose the colour brush")
    menu.click_entry(MAIN_COLUMN, MAIN_ENTRIES, "Paint Tools")
    menu.click_row(SECONDARY, FIRST_LIST_ROW)
    toggle_menu(main_window)

    step("paint a stroke across the figure")
    away = (menu.x + 800, menu.y + 10)
    screen.run("xdotool", "mousemove", "--sync", str(away[0]), str(away[1]))
    time.sleep(0.8)
    before = screen.Shot()
    y = fy + fh // 3
    points = [(fx + fw * 2 // 5 + fw * k // 100, y) for k in range(0, 21)]
    screen.drag(points, step_delay=0.05)
    time.sleep(2)
    screen.run("xdotool", "mousemove", "--sync", str(away[0]), str(away[1]))
    time.sleep(0.8)
    painted = screen.Shot()
    snapshot("06-painted")
    # The first half of the stroke: the brush's outline stays drawn where the
    # pointer left the canvas, at its end.
    stroke_box = (fx + fw * 2 // 5 - 4, y - 12, fw // 10, 24)
    changed = painted.changed_box(before, stroke_box)
    check(changed, "the stroke changed nothing on screen")

    step("undo and redo the stroke")
    screen.run("xdotool", "windowactivate", "--sync", main_window, check=False)
    screen.key("ctrl+z", settle=1.5)
    undone = screen.Shot()
    snapshot("07-undone")
    check(undone.changed_box(before, stroke_box) is None, "Ctrl+Z left the stroke on screen")
    screen.key("ctrl+shift+z", settle=1.5)
    redone = screen.Shot()
    snapshot("08-redone")
    check(redone.changed_box(painted, stroke_box) is None, "redo did not bring the stroke back")

    step("export the map as PNG")
    toggle_menu(main_window)
    menu.locate()
    menu.click_entry(MAIN_COLUMN, MAIN_ENTRIES, "File")
    menu.click_entry(SECONDARY, FILE_ENTRIES, "Export...")
    snapshot("09-export-options")
    # The first export type is "Image Maps": OK asks where to save the highlighted map.
    exported = os.path.join(work, "Exported.png")
    known = set(screen.window_titles())
    click_ok(menu, screen.Shot())
    choose_file_in_dialog(exported, known, save=True)
    time.sleep(2)
    check(os.path.exists(exported), "no map was exported to %s" % exported)
    check(dark_texels(exported) > 50, "the exported map holds no stroke")

    step("save the project")
    project = os.path.join(work, "First.tvx")
    screen.run("xdotool", "windowactivate", "--sync", main_window, check=False)
    known = set(screen.window_titles())
    screen.key("ctrl+s", settle=1.0)
    choose_file_in_dialog(project, known, save=True)
    time.sleep(2)
    saved = [name for name in os.listdir(work) if name.startswith("First")]
    check(saved, "no project file was written in %s" % work)
    with open(os.path.join(work, saved[0]), "rb") as f:
        top = f.read(4000).decode("latin-1")
    check("Tarvix-5.1 Project File" in top and "Version 5.1.0.4" in top, "the project's heading is missing")

    step("leave the program idle")
    time.sleep(1)
    used = idle_seconds(process.pid, 3.0)
    check(used < 0.3, "the idle program used %.2f s of processor time in 3 s" % used)

    raise SystemExit(finish(process, home, work, before_install))


def toggle_menu(main_window):
    screen.run("xdotool", "windowactivate", "--sync", main_window, check=False)
    screen.key("space", settle=1.2)


def import_file(menu, path):
    menu.click_entry(MAIN_COLUMN, MAIN_ENTRIES, "File")
    known = set(screen.window_titles())
    menu.click_entry(SECONDARY, FILE_ENTRIES, "Import...", settle=0.5)
    choose_file_in_dialog(path, known)
    time.sleep(1)
    snapshot("import-options")
    click_ok(menu, screen.Shot())


def selected_row(shot, box):
    """The middle of the band of rows that a list's selection fills with its
    blue, or None."""
    x0, y0, w, h = box
    rows = []
    for y in range(y0, y0 + h):
        blue = 0
        for x in range(x0 + 4, x0 + w - 4, 2):
            r, g, b = shot.rgb(x, y)
            blue += b > 180 and r < 110 and g < 170
        if blue > (w - 8) // 4:
            rows.append(y)
        elif rows:
            break
    return (rows[0] + rows[-1]) // 2 if rows else None


def dark_texels(path):
    ppm = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], check=True, capture_output=True).stdout
    fields, at = [], 0
    while len(fields) < 4:
        while ppm[at:at + 1].isspace():
            at += 1
        start = at
        while not ppm[at:at + 1].isspace():
            at += 1
        fields.append(ppm[start:at])
    pixels = ppm[at + 1:]
    return sum(1 for i in range(0, len(pixels) - 2, 3) if pixels[i] < 128 and pixels[i + 1] < 128 and pixels[i + 2] < 128)


def idle_seconds(pid, seconds):
    def ticks():
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])
    first = ticks()
    time.sleep(seconds)
    return (ticks() - first) / os.sysconf("SC_CLK_TCK")


def click_ok(menu, shot):
    """Clicks OK, the left one of the two buttons that end a dialog panel: the
    lowest row of the action panel holding a long run of button face."""
    menu.locate()
    shot = screen.Shot()
    x0, y0, w, h = menu.region_box(ACTION)
    for y in range(y0 + h - 1, y0, -1):
        run = 0
        for x in range(x0, x0 + w):
            r, g, b = shot.rgb(x, y)
            run = run + 1 if min(r, g, b) > 200 and max(r, g, b) - min(r, g, b) < 12 else 0
            if run >= 100:
                screen.click(x0 + 60, y - 8, settle=1.0)
                return
    fail("the action panel shows no OK button")


def finish(process, home, work, before_install):
    step("quit through the exit question")
    screen.key("ctrl+q", settle=1.0)
    known = {w for w, t in screen.window_titles().items() if t in ("Tarvix", MENU_TITLE)}
    question, _ = new_dialog(known, timeout=10)
    check(question, "no exit question appeared")
    snapshot("90-question")
    screen.run("xdotool", "windowactivate", "--sync", question, check=False)
    screen.key("alt+y")
    try:
        status = process.wait(timeout=15)
    except subprocess.TimeoutExpired:
        fail("the program did not end within 15 seconds of Yes")
    check(status == 0, "the program ended with status %d" % status)
    state["pid"] = None
    check(installation_digest() == before_install, "the installation folder changed")
    state["wm"].terminate()
    shutil.rmtree(home, ignore_errors=True)
    shutil.rmtree(work, ignore_errors=True)
    print("1 passed, 0 failed")
    return 0


if __name__ == "__main__":
    main()
