#!/usr/bin/env python3
"""A figure without UVs made ready for painting and painted, in a real
window, as an artist does it: a low-polygon body (the proxy figure of the
shared data, its texture vertices taken out here) is imported; everything is
selected with Ctrl+A; the paint setup wizard is gone through from its top to
its Execute button (every map switch set, Color and Bump on, the map size
typed, "Auto-UV map" on, no grid) and its question answered OK. The figure is
then painted with three brushes: the Paint Brush in blue across the chest, the
Shape Brush's rectangle in red over the belly, and the Color Adjustment Brush
set through its blend list to "Colorize" (green) and then to "Screen" (dark
blue), each a vertical stroke across both. The maps are exported after the
wizard, after the two colour brushes and after each blend, and each export is
judged against the one before:

  - the wizard's maps are of one colour each, at the typed size;
  - the Paint Brush and the Shape Brush move texels from white toward their
    colours (every changed texel lies on one of the two lines), and many
    texels reach each colour;
  - Colorize leaves white alone (it keeps a texel's lightness) and gives the
    painted texels that it reaches the green's hue;
  - Screen never darkens, and where it paints fully a texel is
    255 - (255 - texel)(255 - source) / 255.

The project is then saved (File > Save Project As...), closed (File > New
Project) and opened again (File > Open Project), and its maps exported once
more: each file is byte for byte the one exported before the project was
closed.

    setup_run.py <tarvix executable> <installation folder> <shared data folder> <folder for screenshots>"""

import colorsys
import os
import re
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import panel_steps as steps  # noqa: E402  (first: it re-runs the script inside a D-Bus session)
import accessible  # noqa: E402
import screen  # noqa: E402
from steps import choose_blend, menu_nodes  # noqa: E402

check, step, fail = steps.check, steps.step, steps.fail

MAP_SIZE = 512
WHITE = (255, 255, 255)
BLUE = (30, 60, 200)      # the Paint Brush
RED = (200, 40, 40)       # the Shape Brush
GREEN = (40, 180, 60)     # Colorize
DARK_BLUE = (0, 0, 160)   # Screen
WIZARD_SWITCHES = [("Color", True), ("Bump", True), ("Transp.", False), ("Displ.", False),
                   ("Ambient", False), ("Specular", False), ("Auto-UV map", True), ("Clear Existing Maps", False),
                   ("Make Grid in Color Map", False), ("Display UV Mapping", False)]


def figure_without_uvs(source, path):
    """A copy of an OBJ file without its texture vertices: no "vt" lines, and
    faces that name positions only."""
    faces = 0
    with open(source) as f, open(path, "w") as out:
        for line in f:
            words = line.split()
            if words and words[0] == "vt":
                continue
            if words and words[0] == "f":
                line = "f " + " ".join(w.split("/")[0] for w in words[1:]) + "\n"
                faces += 1
            out.write(line)
    with open(path) as f:
        geometry = [line.split() for line in f if line.split() and line.split()[0] in ("vt", "f")]
    check(faces > 1000 and all(words[0] == "f" and "/" not in " ".join(words) for words in geometry),
          "the figure without UVs still has texture vertices, or only %d faces" % faces)


# --- The maps ---

def export_maps(session, folder, stage):
    """File > Export..., "Image Maps" with "Export Highlighted Images Only"
    off: a save dialog comes for each map, in turn; each map is saved as
    <stage>-<kind>.png, its kind read from the name the dialog offers.
    Returns {kind: path}."""
    session.show_menu()
    session.choose("File", "Export...")
    check(session.heading("Export..."), "Export... did not show the export options")
    check(session.ui.wait(lambda: [c for c in menu_nodes(session, "combo box") if accessible.text(c) == "Image Maps"],
                          timeout=10), "the export type is not Image Maps")
    steps.set_check(session, "Export Highlighted Images Only", False)
    session.press("OK")
    saved = {}
    for _ in range(2):
        offered = offered_name(session)
        check(offered, "no save dialog offering a name appeared")
        kind = {"color.png": "Color", "bump.png": "Bump"}.get(re.split(r"[-/]", offered)[-1].lower())
        check(kind and kind not in saved, "the save dialog offers the name '%s', not one of the two maps" % offered)
        path = os.path.join(folder, "%s-%s.png" % (stage, kind))
        steps.save_as(session, path, wait_closed=False)
        check(session.ui.wait(lambda: os.path.exists(path) and os.path.getsize(path) > 0, timeout=15),
              "the map %s was not exported to %s" % (kind, path))
        # The next map's dialog may open at once: this one is gone when no
        # dialog offers this map's name any more.
        check(session.ui.wait(lambda: offered_name(session, timeout=0.5) != offered, timeout=15),
              "the save dialog of the %s map stayed open" % kind)
        saved[kind] = path
    session.newest_message(re.escape("> Exported 2 image maps"), timeout=15)
    session.hide_menu()
    return saved


def offered_name(session, timeout=15):
    """The file name a shown save dialog offers (its name field), or None."""
    def look():
        for window in session.ui.windows():
            if accessible.role(window) != "file chooser":
                continue
            for node in accessible.walk(window):
                if accessible.role(node) == "text":
                    iface = node.get_text_iface()
                    value = iface.get_text(0, iface.get_character_count()).strip() if iface else ""
                    if value:
                        return value
        return None
    return session.ui.wait(look, timeout=timeout)


class Picture:
    def __init__(self, path):
        self.width, self.height, self.pixels = screen.read_picture(path)

    def texels(self):
        p = self.pixels
        return [tuple(p[i:i + 3]) for i in range(0, self.width * self.height * 3, 3)]


def changed(before, after):
    """{index: (old, new)} of the texels that differ."""
    return {i: (o, n) for i, (o, n) in enumerate(zip(before.texels(), after.texels())) if o != n}


def toward(old, new, colour, slack=3):
    """True when `new` is `old` moved toward `colour` by one proportion in all
    three channels (what a brush of that colour leaves where it thins out)."""
    spans = [(o, n, c) for o, n, c in zip(old, new, colour)]
    widest = max(spans, key=lambda s: abs(s[2] - s[0]))
    if abs(widest[2] - widest[0]) == 0:
        return False
    t = (widest[1] - widest[0]) / (widest[2] - widest[0])
    if t < -0.02 or t > 1.02:
        return False
    return all(abs(n - (o + t * (c - o))) <= slack for o, n, c in spans)


def near(a, b, slack=2):
    return all(abs(x - y) <= slack for x, y in zip(a, b))


def hue(rgb):
    return colorsys.rgb_to_hls(*(c / 255.0 for c in rgb))[0]


def hue_distance(a, b):
    d = abs(a - b) % 1.0
    return min(d, 1.0 - d)


def screened(texel, source):
    return tuple(255 - (255 - t) * (255 - s) // 255 for t, s in zip(texel, source))


def judge_brushes(before, after, brushes):
    """Brushes of one colour each, in places of their own: every texel they
    changed lies between what it was and one of the colours, and many texels
    reached each colour (`brushes`: (colour, how many at least) pairs)."""
    diff = changed(before, after)
    off = [(i, o, n) for i, (o, n) in diff.items() if not any(toward(o, n, c) for c, _ in brushes)]
    print("  %d texels changed, %d of them off the lines toward %s" % (len(diff), len(off),
                                                                      [c for c, _ in brushes]))
    check(not off, "%d texels are not moved toward a brush's colour, e.g. %s" % (len(off), off[:3]))
    for colour, least in brushes:
        full = sum(near(n, colour) for o, n in diff.values())
        print("  %d texels of %s" % (full, colour))
        check(full >= least, "only %d texels have the colour %s" % (full, colour))


def judge_colorize(before, after):
    diff = changed(before, after)
    white = [i for i, (o, n) in diff.items() if o == WHITE]
    green = [n for o, n in diff.values() if o != WHITE and hue_distance(hue(n), hue(GREEN)) < 0.03
             and colorsys.rgb_to_hls(*(c / 255.0 for c in n))[2] > 0.2]
    print("  Colorize: %d texels changed, %d of them white before, %d now of the green's hue" %
          (len(diff), len(white), len(green)))
    check(len(diff) > 50, "Colorize changed only %d texels" % len(diff))
    check(not white, "Colorize changed %d white texels (it keeps their lightness)" % len(white))
    check(len(green) > 20, "only %d colorized texels took the green's hue" % len(green))


def judge_screen(before, after):
    diff = changed(before, after)
    darker = [(o, n) for o, n in diff.values() if any(nc < oc for oc, nc in zip(o, n))]
    beyond = [(o, n) for o, n in diff.values()
              if any(nc > sc + 1 for nc, sc in zip(n, screened(o, DARK_BLUE)))]
    full = sum(near(n, screened(o, DARK_BLUE), 1) for o, n in diff.values())
    print("  Screen: %d texels changed, %d fully screened, %d darker, %d beyond the screened colour" %
          (len(diff), full, len(darker), len(beyond)))
    check(len(diff) > 50, "Screen changed only %d texels" % len(diff))
    check(not darker, "Screen darkened %d texels, e.g. %s" % (len(darker), darker[:3]))
    check(not beyond, "Screen lightened %d texels past the screened colour, e.g. %s" % (len(beyond), beyond[:3]))
    check(full > 20, "only %d texels are fully screened" % full)


# --- The brushes ---

def choose_tool(session, group, name):
    session.show_menu()
    session.choose(group, name)
    check(session.heading(name), "the chosen tool is not the %s" % name)


def at(figure, fx, fy):
    x, y, w, h = figure
    return x + int(w * fx), y + int(h * fy)


def line(figure, start, end, count=20):
    (x0, y0), (x1, y1) = at(figure, *start), at(figure, *end)
    return [(x0 + (x1 - x0) * k // count, y0 + (y1 - y0) * k // count) for k in range(count + 1)]


# --- The project ---

def file_command(session, entry):
    session.show_menu()
    session.choose("File")
    check(session.heading("File"), "File did not show the File list")
    session.choose(entry)


def body():
    started_at = time.time()
    home = tempfile.mkdtemp(prefix="tarvix-home-")
    exports = os.path.join(home, "exports")
    os.makedirs(exports)
    figure_path = os.path.join(home, "bare.obj")
    figure_without_uvs(os.path.join(steps.data, "makehuman", "proxies", "female1605.obj"), figure_path)
    steps.start_window_manager()

    step("start the program and import the figure without UVs")
    session = steps.start("setup", home)
    steps.import_path(session, figure_path, "Import... OBJ File")
    session.newest_message(re.escape("> Framing viewport around all objects"))
    session.hide_menu()
    steps.park(session)
    view = steps.main_view(session)
    shot = screen.Shot()
    figure = steps.grey_box(shot, view)
    check(figure, "the main viewport shows no figure")
    unmapped_red = shot.count(figure, steps.red)
    check(unmapped_red > 20, "the figure without maps does not show the red 'NO MAP' marks")
    steps.snapshot("01-imported")

    step("select everything and go through the paint setup wizard")
    steps.select_all(session)
    session.show_menu()
    session.choose("Utility Tools", "Paint Setup Wizard")
    check(session.heading("Paint Setup Wizard"), "the wizard's settings did not appear")
    for name, wanted in WIZARD_SWITCHES:
        steps.set_check(session, name, wanted)
    steps.type_into_field(session, "Width", MAP_SIZE)
    steps.type_into_field(session, "Height", MAP_SIZE)
    steps.snapshot("02-wizard-set")
    session.press("Execute")
    steps.answer(session, "Warning", "OK")
    session.newest_message(r'> "Paint Setup Wizard" complete', timeout=90)
    session.hide_menu()
    steps.park(session)
    check(screen.Shot().count(figure, steps.red) < unmapped_red // 10, "the figure still shows 'NO MAP'")
    steps.snapshot("03-wizard-done")

    step("export the new maps")
    stages = [export_maps(session, exports, "0-new")]
    new = {kind: Picture(path) for kind, path in stages[0].items()}
    for kind, picture in new.items():
        check((picture.width, picture.height) == (MAP_SIZE, MAP_SIZE),
              "the new %s map is %d x %d" % (kind, picture.width, picture.height))
        colours = set(picture.texels())
        check(len(colours) == 1, "the new %s map holds %d colours, not one" % (kind, len(colours)))
    check(set(new["Color"].texels()) == {WHITE}, "the new colour map is not white: %s" % set(new["Color"].texels()))

    def paint(stage, points, settle=1.5):
        session.hide_menu()
        steps.stroke(session, points, settle=settle)
        steps.snapshot(stage)
        stages.append(export_maps(session, exports, stage))
        return Picture(stages[-2]["Color"]), Picture(stages[-1]["Color"])

    step("the Paint Brush in blue across the chest")
    steps.set_primary_colour(session, BLUE)
    choose_tool(session, "Paint Tools", "Paint Brush")
    session.hide_menu()
    steps.stroke(session, line(figure, (0.38, 0.26), (0.62, 0.26)))

    step("the Shape Brush's rectangle in red over the belly")
    steps.set_primary_colour(session, RED)
    choose_tool(session, "Paint Tools", "Shape Brush")
    choose_blend(session, "Rectangle")
    # Drawn from its centre (the brush's "Create from Center") to a corner,
    # below the blue stroke.
    before, after = paint("1-brushes", line(figure, (0.50, 0.41), (0.58, 0.45), count=10))
    judge_brushes(before, after, [(BLUE, 20), (RED, 100)])

    step("the Color Adjustment Brush: Colorize in green across both")
    steps.set_primary_colour(session, GREEN)
    choose_tool(session, "Paint Tools", "Color Adjustment Brush")
    choose_blend(session, "Colorize")
    steps.type_into_field(session, "Strength", 100)
    before, after = paint("2-colorize", line(figure, (0.46, 0.20), (0.46, 0.46)))
    judge_colorize(before, after)

    step("the Color Adjustment Brush: Screen in dark blue across both")
    steps.set_primary_colour(session, DARK_BLUE)
    choose_tool(session, "Paint Tools", "Color Adjustment Brush")
    choose_blend(session, "Screen")
    before, after = paint("3-screen", line(figure, (0.54, 0.20), (0.54, 0.46)))
    judge_screen(before, after)
    painted = stages[-1]

    step("save the project")
    project = os.path.join(home, "setup.Tarvix")
    file_command(session, "Save Project As...")
    steps.save_as(session, project)
    session.newest_message(re.escape("> Saved the project " + project), timeout=30)
    check(os.path.getsize(project) > 0, "the project was not written to %s" % project)

    step("close it with File > New Project")
    file_command(session, "New Project")
    answer_question(session, "Are you sure that you would like to create a new project?", "Yes")
    session.newest_message(re.escape("> Creating a new (empty) project"), timeout=20)
    session.hide_menu()
    steps.park(session)
    check(steps.grey_box(screen.Shot(), view) is None, "the figure is still shown after New Project")
    steps.snapshot("05-closed")

    step("open the project again")
    file_command(session, "Open Project")
    steps.open_path(session, project)
    check(session.ui.wait(lambda: any(text == "> Loading the project " + project
                                      for text, _ in session.ui.message_rows()[:6]), timeout=30),
          "the message list does not say that the project is loading: %s" % session.ui.message_rows()[:6])
    session.hide_menu()
    steps.park(session)
    check(session.ui.wait(lambda: steps.grey_box(screen.Shot(), view) is not None, timeout=30),
          "the opened project shows no figure")
    steps.snapshot("06-reopened")

    step("export the maps of the opened project")
    reopened = export_maps(session, exports, "4-reopened")
    for kind in ("Color", "Bump"):
        with open(painted[kind], "rb") as f:
            first = f.read()
        with open(reopened[kind], "rb") as f:
            second = f.read()
        if first != second:
            same_pixels = Picture(painted[kind]).pixels == Picture(reopened[kind]).pixels
            fail("the %s map exported after reopening differs from the one before (%d and %d bytes; the pixels %s)"
                 % (kind, len(first), len(second), "are the same" if same_pixels else "differ too"))

    step("quit")
    session.quit()
    steps.finish([session], started_at)


def answer_question(session, question, button):
    """Clicks `button` in the shown box whose text begins with `question`."""
    def look():
        for window in session.ui.windows():
            if any(accessible.role(n) == "label" and accessible.text(n).startswith(question)
                   for n in accessible.walk(window)):
                return session.ui.find(window, button, "push button")
        return None
    found = session.ui.wait(look, timeout=10)
    check(found, "no box asking '%s' with a %s button appeared" % (question, button))
    accessible.click(found[0], settle=0.5)


if __name__ == "__main__":
    steps.main(body)
