#!/usr/bin/env python3
"""An artist's first session with Tarvix, in a real window under a window
manager, as a new user has it: a fresh home folder holding their own files
(figure.obj, grey.png, a broken OBJ file, all in lower case), the program
started from a folder that is neither the home folder nor its installation.

The artist imports the figure and the map through File > Import..., picking
each file in the file dialog's list (the first dialog opens in the home
folder, and lower-case files are listed), drags the map from the manager onto
the figure, chooses the colour brush, paints a stroke across the chest, undoes
and redoes it, exports the map and saves the project (typing only a name, in
the letter case they like), tries to import the broken file, leaves the
program idle and quits. Then the project is opened from the command line: the
splash makes way for it, the scene and an export of the map are those from
before, and Ctrl+S saves it where it came from.

What is on the screen is read as assistive technology reads it: menu entries,
buttons, the file dialog's list and the message list by their texts (see
accessible.py); only the painting is judged from the pixels. The exported map
is checked against the figure's own geometry: each painted texel, carried
through the OBJ file's UV layout back onto the figure, lies where the stroke
went. Standard error must hold no GTK warning or critical.

    artist_run.py <tarvix executable> <installation folder> <shared data folder> <folder for screenshots>

It runs itself in a session of its own (steps.py): its own display, home
and D-Bus session, where GTK publishes the windows' contents. Screenshots of every step are kept in the
screenshot folder; on a failure the last one shows what the screen held."""

import hashlib
import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import steps  # noqa: E402  (first: it re-runs this script in a session of its own)
import accessible  # noqa: E402
import screen  # noqa: E402
from steps import check, snapshot, step  # noqa: E402

program, installation, data, shots = sys.argv[1:5]
steps.keep_screenshots(shots)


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


# --- The file dialogs ---

def open_file(session, title, folder, name):
    """In the file dialog of that title: the dialog shows `folder`, and the
    file `name` is picked in its list with a double click."""
    chooser = session.ui.file_chooser(title)
    check(chooser, "no '%s' file dialog appeared" % title)
    steps.shown_folder(session, chooser, folder)
    cell = session.ui.wait(lambda: session.ui.find(chooser, name, "table cell"), timeout=10)
    check(cell, "the '%s' dialog does not list %s" % (title, name))
    accessible.click(cell[0], double=True, settle=0.5)
    check(session.ui.wait(lambda: not session.ui.window(title, "file chooser"), timeout=10),
          "the dialog stayed open after a double click on %s" % name)


# Questions that the program must not ask here, whose mend is under way
# elsewhere: answered with No (which changes nothing) until it lands, then
# this list is emptied and such a question is a failure.
AWAITED_QUESTIONS = []


def answer_awaited_questions(session):
    for window in session.ui.windows():
        for node in accessible.walk(window):
            if accessible.role(node) == "label" and any(accessible.text(node).startswith(q) for q in AWAITED_QUESTIONS):
                print("  asked, awaiting its mend:", accessible.text(node).replace("\n", " "))
                no = session.ui.find(window, "No", "push button")
                check(no, "the question has no No button")
                accessible.click(no[0], settle=0.3)
                return


# --- The stroke in the map, carried back onto the figure ---

def painted_points(obj_path, picture_path, is_painted):
    """For every painted texel of the map, the points of the figure that wear
    it (through the OBJ file's UV layout; texel rows run from v = 1 at the
    top). Returns (painted texel count, list of point lists)."""
    positions, uvs, polygons, _ = steps.read_obj(obj_path)
    check(all(t >= 0 for corners in polygons for _, t in corners), "%s has corners without UVs" % obj_path)
    faces = [(corners[0], corners[k], corners[k + 1]) for corners in polygons for k in range(1, len(corners) - 1)]
    width, height, pixels = screen.read_picture(picture_path)
    painted = set()
    for i in range(0, width * height):
        if is_painted(pixels[3 * i], pixels[3 * i + 1], pixels[3 * i + 2]):
            painted.add((i % width, i // width))
    wearers = {texel: [] for texel in painted}
    for (p0, t0), (p1, t1), (p2, t2) in faces:
        (u0, v0), (u1, v1), (u2, v2) = uvs[t0], uvs[t1], uvs[t2]
        # Texel centres inside the triangle, in texel coordinates.
        a = (u0 * width, (1 - v0) * height)
        b = (u1 * width, (1 - v1) * height)
        c = (u2 * width, (1 - v2) * height)
        area = (b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1])
        if abs(area) < 1e-12:
            continue
        for ty in range(int(min(a[1], b[1], c[1])), int(max(a[1], b[1], c[1])) + 1):
            for tx in range(int(min(a[0], b[0], c[0])), int(max(a[0], b[0], c[0])) + 1):
                if (tx, ty) not in wearers:
                    continue
                px, py = tx + 0.5, ty + 0.5
                w1 = ((px - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (py - a[1])) / area
                w2 = ((b[0] - a[0]) * (py - a[1]) - (px - a[0]) * (b[1] - a[1])) / area
                w0 = 1 - w1 - w2
                if min(w0, w1, w2) < -1e-6:
                    continue
                point = tuple(w0 * positions[p0][k] + w1 * positions[p1][k] + w2 * positions[p2][k]
                              for k in range(3))
                wearers[(tx, ty)].append(point)
    return len(painted), list(wearers.values())


def check_stroke_in_map(obj_path, picture_path, stroke):
    """The painted texels lie on the figure where the stroke went. `stroke`
    gives the stroke in the front view as fractions of the figure's box on
    the screen: across from x0 to x1 (placed evenly about the middle, so the
    view's left and right need not be known), at y down from the top."""
    positions, _, _, _ = steps.read_obj(obj_path)
    low = [min(p[k] for p in positions) for k in range(3)]
    high = [max(p[k] for p in positions) for k in range(3)]
    x0, x1, y = stroke
    middle = (low[0] + high[0]) / 2
    half = (x1 - x0) / 2 * (high[0] - low[0])
    level = high[1] - y * (high[1] - low[1])
    # The brush's radius and the view's perspective, in figure units.
    slack = 0.07 * (high[1] - low[1])
    count, wearers = painted_points(obj_path, picture_path, lambda r, g, b: r < 100 and g < 100 and b < 100)
    check(count > 50, "the exported map holds only %d painted texels" % count)
    on_stroke = [[p for p in points if abs(p[0] - middle) <= half + slack and abs(p[1] - level) <= slack]
                 for points in wearers]
    on_stroke = [points for points in on_stroke if points]
    check(len(on_stroke) >= 0.95 * count,
          "only %d of the %d painted texels lie on the figure where the stroke went (%.2f either side of x %.2f, "
          "at height %.2f)" % (len(on_stroke), count, half, middle, level))
    xs = [p[0] for points in on_stroke for p in points]
    check(min(xs) < middle - 0.5 * half and max(xs) > middle + 0.5 * half,
          "the painted texels do not run across the stroke (x %.2f to %.2f; the stroke %.2f either side of %.2f)"
          % (min(xs), max(xs), half, middle))
    return count, len(on_stroke)


# --- The splash ---

def splash_box(shown, hidden, box):
    """Where the splash was: the part of the viewport that changed when it went."""
    return hidden.changed_box(shown, box)


def splash_still_shown(shot, first, box):
    x0, y0, w, h = box
    same = total = 0
    for y in range(y0, y0 + h, 2):
        for x in range(x0, x0 + w, 2):
            total += 1
            same += shot.rgb(x, y) == first.rgb(x, y)
    return same > 0.6 * total


# --- The run ---

def main():
    home, elsewhere = steps.begin(shots)
    before_install = installation_digest()
    # The artist's own files, named in lower case: a figure nobody here made,
    # a light grey map, and a file that is no OBJ file although named so.
    figure = os.path.join(home, "figure.obj")
    shutil.copy(os.path.join(data, "makehuman", "proxies", "female1605.obj"), figure)
    subprocess.run(["convert", "-size", "512x512", "xc:rgb(200,200,200)", "PNG24:" + os.path.join(home, "grey.png")],
                   check=True)
    with open(os.path.join(home, "broken.obj"), "w") as f:
        f.write("Notes for the figure, saved under the wrong name.\n")

    step("start the program")
    first = steps.Session(program, home, elsewhere, name="first", messages_in_view=True)
    mx, my, mw, mh = first.geometry
    # The main viewport: the right three quarters of the canvas, below its
    # drop-down lists.
    view = (mx + mw // 4 + 8, my + 90, mw - mw // 4 - 40, mh - 250)
    with_splash = screen.Shot()
    snapshot("01-started")
    # Space shows the menu frame (and closes the splash); it opens centred
    # over the window, and the artist moves it over the canvas's left part,
    # out of the figure's way, where it stays when shown again.
    first.park_menu()
    started = screen.Shot()
    splash = splash_box(with_splash, started, view)
    check(splash, "no splash was shown at the start")

    step("import figure.obj, picked in the dialog's list of the home folder")
    first.show_menu()
    first.choose("File")
    check(first.heading("File"), "File did not show the File list")
    first.choose("Import...")
    open_file(first, "Open", home, "figure.obj")
    check(first.heading("Import... OBJ File"), "the import options of an OBJ file did not appear")
    first.press("OK")
    first.newest_message(re.escape("> Framing viewport around all objects"))
    first.hide_menu()
    time.sleep(1)
    imported = screen.Shot()
    snapshot("02-imported")
    check(imported.changed_box(started, view), "the viewports show nothing new after the import")
    figure_box = steps.grey_box(imported, view)
    check(figure_box, "the main viewport shows no figure")
    fx, fy, fw, fh = figure_box
    unmapped_red = imported.count(figure_box, steps.red)
    check(unmapped_red > 20, "the figure without a map does not show the red 'NO MAP' marks")

    step("import grey.png and drag it from the manager onto the figure")
    first.show_menu()
    first.choose("File", "Import...")
    open_file(first, "Open", home, "grey.png")
    check(first.heading("Import... PNG"), "the import options of a PNG file did not appear")
    first.press("OK")
    check(first.heading("Manager"), "the manager did not show the imported map")
    time.sleep(0.5)
    snapshot("03-map-imported")
    # The manager draws its tree itself: the new map is the row it highlights.
    row = steps.selected_row(screen.Shot(), first.panel_box("Manager"))
    check(row, "the manager shows no highlighted map")
    start = (first.panel_box("Manager")[0] + 60, row)
    # On the figure's chest, right of the menu frame over the canvas's left part.
    target = (fx + fw // 2, fy + fh // 3)
    screen.drag([start] + [(start[0] + (target[0] - start[0]) * k // 12, start[1] + (target[1] - start[1]) * k // 12)
                           for k in range(1, 13)], step_delay=0.05)
    first.newest_message(re.escape('> Applied the map "grey.png" to the "Color" channel of the material "figure" in '
                                   'the object "figure.obj".'))
    first.hide_menu()
    mapped = screen.Shot()
    snapshot("04-map-on-figure")
    check(mapped.count(figure_box, steps.red) < unmapped_red // 10, "the figure still shows 'NO MAP'")

    step("choose the colour brush")
    first.show_menu()
    first.choose("Paint Tools")
    check(first.heading("Paint Tools"), "Paint Tools did not show the list of paint tools")
    first.choose("Paint Brush")
    check(first.heading("Paint Brush"), "the chosen tool is not the colour brush ('Paint Brush')")
    first.hide_menu()

    step("paint a stroke across the chest")
    away = (mx + mw - 60, my + 80)
    screen.run("xdotool", "mousemove", "--sync", str(away[0]), str(away[1]))
    time.sleep(0.5)
    before = screen.Shot()
    stroke = (0.42, 0.58, 1.0 / 3.0)
    y = fy + int(fh * stroke[2])
    points = [(fx + int(fw * (stroke[0] + (stroke[1] - stroke[0]) * k / 20)), y) for k in range(0, 21)]
    screen.drag(points, step_delay=0.04)
    time.sleep(1.5)
    screen.run("xdotool", "mousemove", "--sync", str(away[0]), str(away[1]))
    time.sleep(0.8)
    painted = screen.Shot()
    snapshot("05-painted")
    stroke_box = (points[0][0] - 4, y - 12, points[-1][0] - points[0][0] + 8, 24)
    check(painted.changed_box(before, stroke_box), "the stroke changed nothing on screen")

    step("undo and redo the stroke")
    first.activate()
    screen.key("ctrl+z", settle=1.2)
    undone = screen.Shot()
    check(undone.changed_box(before, stroke_box) is None, "Ctrl+Z left the stroke on screen")
    screen.key("ctrl+shift+z", settle=1.2)
    redone = screen.Shot()
    snapshot("06-redone")
    check(redone.changed_box(painted, stroke_box) is None, "redo did not bring the stroke back")

    step("export the map, typing only its name")
    steps.export_map(first, home, "exported.png")
    exported = os.path.join(home, "exported.png")
    print("  %d painted texels, %d of them where the stroke went" % check_stroke_in_map(figure, exported, stroke))

    step("save the project, typing only its name")
    first.activate()
    screen.key("ctrl+s", settle=0.3)
    steps.save_by_name(first, home, "first.Tarvix")
    project = os.path.join(home, "first.Tarvix")
    first.newest_message(re.escape("> Saved the project " + project))
    check(os.path.exists(project), "the project was not written as typed: %s" % sorted(os.listdir(home)))
    with open(project, "rb") as f:
        top = f.read(4000).decode("latin-1")
    check("Tarvix-5.1 Project File" in top and "Version 5.1.0.4" in top, "the project's heading is missing")
    with open(project, "rb") as f:
        saved = f.read()
    scene = manager_picture(first, "saved")

    step("try to import a broken OBJ file")
    first.show_menu()
    first.choose("File", "Import...")
    open_file(first, "Open", home, "broken.obj")
    first.press("OK")
    first.newest_message(re.escape("> Nothing was imported from " + os.path.join(home, "broken.obj")))
    rows = first.ui.message_rows()
    check(len(rows) > 1 and rows[1] == ("! This OBJ file has no vertices!", True),
          "the reason of the refusal is not in view below it: %s" % rows[:3])
    first.hide_menu()
    check(manager_picture(first, "refused") == scene, "the refused import changed the scene")

    step("leave the program idle")
    time.sleep(0.5)
    used = idle_seconds(first.process.pid, 2.0)
    check(used < 0.2, "the idle program used %.2f s of processor time in 2 s" % used)

    step("quit through the exit question")
    first.quit()

    step("open the project from the command line")
    second = steps.Session(program, home, elsewhere, [project], name="second", messages_in_view=True)

    def opened():
        answer_awaited_questions(second)
        return not splash_still_shown(screen.Shot(), with_splash, splash)
    # The start-up project is opened a moment after the window is up; the
    # splash that the start shows then makes way for it.
    check(second.ui.wait(opened, timeout=20, step=0.5), "the splash stays on top of the opened project")
    time.sleep(1)
    snapshot("07-reopened")
    step("save the opened project with Ctrl+S")
    os.utime(project, (0, 0))
    second.activate()
    screen.key("ctrl+s", settle=0.5)
    second.newest_message(re.escape("> Saved the project " + project))
    check(not second.ui.window("Save", "file chooser"), "Ctrl+S asked for a name for the opened project")
    check(os.path.getmtime(project) > 0, "Ctrl+S did not write the project back")
    with open(project, "rb") as f:
        resaved = f.read()
    for name, contents in (("saved", saved), ("saved-again", resaved)):
        with open(os.path.join(shots, "project-%s.txt" % name), "wb") as f:
            f.write(contents)
    # The scene written again is the scene that was opened: every byte of
    # its objects, morphs, maps, layers, selections and viewports.
    before, after = project_blocks(saved), project_blocks(resaved)
    for name in sorted(set(before) | set(after)):
        check(before.get(name) == after.get(name),
              "the opened project, saved again, has another '%s' block than the one saved" % name.decode())

    step("export the map of the opened project")
    steps.export_map(second, home, "reopened.png")
    check(screen.read_picture(os.path.join(home, "reopened.png")) == screen.read_picture(exported),
          "the map exported after reopening differs from the one exported before")
    second.quit()

    step("read standard error")
    for session in (first, second):
        complaints = session.complaints()
        check(not complaints, "the toolkit complained %d times, first: %s" % (len(complaints), complaints[:3]))
    check(installation_digest() == before_install, "the installation folder changed")
    steps.end()


def project_blocks(project):
    """The top-level blocks of a project file by their headings ("objects",
    "map 0", "viewport 2", ...), and its other lines as "settings"."""
    lines = project.split(b"\n")
    blocks, settings, i = {}, [], 0
    while i < len(lines):
        line = lines[i]
        if line.startswith(b"\t") and not line.startswith(b"\t\t") and lines[i + 1:i + 2] == [b"\t{"]:
            end = lines.index(b"\t}", i + 2)
            blocks[b" ".join(line.split())] = b"\n".join(lines[i:end + 1])
            i = end + 1
        else:
            settings.append(line)
            i += 1
    blocks[b"settings"] = b"\n".join(settings)
    return blocks


def manager_picture(session, name):
    """The manager's tree as drawn (objects, materials, maps and their
    names), as the pixels of its column; kept as a picture beside the
    screenshots."""
    session.show_menu()
    session.choose("Manager")
    check(session.heading("Manager", timeout=5), "Manager did not show the manager")
    # The pointer off the menu frame, so no tooltip covers the tree.
    mx, my, mw, mh = session.geometry
    screen.run("xdotool", "mousemove", "--sync", str(mx + mw - 60), str(my + 80))
    time.sleep(0.5)
    x0, y0, w, h = session.panel_box("Manager")
    shot = screen.Shot()
    pixels = b"".join(shot.pixels[((y * shot.width) + x0) * 3:((y * shot.width) + x0 + w) * 3]
                      for y in range(y0, y0 + h))
    with open(os.path.join(shots, "manager-%s.ppm" % name), "wb") as f:
        f.write(b"P6 %d %d 255\n" % (w, h) + pixels)
    session.hide_menu()
    return pixels


def idle_seconds(pid, seconds):
    def ticks():
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])
    first = ticks()
    time.sleep(seconds)
    return (ticks() - first) / os.sysconf("SC_CLK_TCK")


if __name__ == "__main__":
    steps.run_main(main)
