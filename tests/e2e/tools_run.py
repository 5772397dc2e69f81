#!/usr/bin/env python3
"""Every tool of the program in a real window, one list of the menu frame at
a time: each is chosen through its menu-frame entry and takes a press, a drag
and a release over base.obj; no error line may follow (nothing on standard
output or error, no new warning in the message list, no message box), the
program must keep answering, and the main viewport must show what the tool's
kind does. The tool is then undone and the viewport must be pixel-identical
to the one before the tool (the software renderer under Xvfb is
deterministic).

The table below lists every tool with its kind and set-up. It is checked
against the program's own list twice: the class names of the tool registry
(src/tools/TVX_ToolRegistry.cpp) and the entries the menu frame shows under
each list, in their order; a tool added to either without a row here fails.

    tools_run.py <tarvix executable> <installation folder> <shared data folder> <folder for screenshots> <run>

where <run> is one of the keys of RUNS; the runs together choose every tool,
and each checks the whole menu-frame lists its tools come from."""

import os
import re
import signal
import sys
import tempfile
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import panel_steps as steps  # noqa: E402  (first: it re-runs the script inside a D-Bus session)
import screen  # noqa: E402

check, step = steps.check, steps.step

installation = sys.argv[2]
run_name = sys.argv[5] if len(sys.argv) > 5 else ""

NAVIGATE = "Navigate & Transform Tools"
SELECT = "Selection Tools"
DEFORM = "Deformation Tools"
UTILITY = "Utility Tools"
PAINT = "Paint Tools"
# The registry's list names, in the menu frame's words.
REGISTRY_LISTS = {"Navigation": NAVIGATE, "Selection": SELECT, "Deformation": DEFORM, "Utility": UTILITY,
                  "Paint": PAINT}

# What a press, drag and release does, by kind; the undo that takes it back.
#   view       the camera moves: the viewport changes; Edit > Undo Navigation
#   object     the object moves: the viewport changes; Edit > Undo
#   selection  the selection's heat shows on the figure; Edit > Undo
#   morph      the figure's shape changes; Edit > Undo
#   map        the colour map changes where the figure shows it; Edit > Undo
#   nothing    by design nothing in the viewport (the reason stands in the
#              row): the viewport stays as it was and nothing is undone
KINDS = ("view", "object", "selection", "morph", "map", "nothing")


class Tool:
    def __init__(self, menu_list, entry, class_name, kind, path="stroke", setup=(), why="", warnings=(),
                 heading=True, finish=None):
        check(kind in KINDS, "unknown kind %s" % kind)
        check(kind != "nothing" or why, "%s does nothing by design: the row must say why" % entry)
        self.menu_list, self.entry, self.class_name, self.kind = menu_list, entry, class_name, kind
        self.path, self.setup, self.why = path, setup, why
        # Whether choosing it shows its settings under its name (a tool that
        # opens a wizard instead shows none).
        self.heading = heading
        # What applies the stroke, for a tool that waits for more after the
        # release: "click at the end" (a click where the drag ended) or a key.
        self.finish = finish or ()
        # Warning lines that belong to the tool's work (not errors).
        self.warnings = [re.compile(w) for w in warnings]


MORPH_WARNING = r"! Deforming the morph 'Default Morph'"

TOOLS = [
    Tool(NAVIGATE, "Pan View", "TVX_MoveView", "view"),
    Tool(NAVIGATE, "Zoom View", "TVX_ZoomView", "view"),
    Tool(NAVIGATE, "Rotate View", "TVX_RotateView", "view"),
    Tool(NAVIGATE, "Move Object", "TVX_MoveTransform", "object", path="from centre"),
    Tool(NAVIGATE, "Rotate Object", "TVX_RotateTransform", "object", path="from centre"),
    Tool(NAVIGATE, "Scale Object", "TVX_ScaleTransform", "object", path="from centre"),
    Tool(SELECT, "Picker", "TVX_Picker", "selection", path="click", setup=("select the chest",)),
    Tool(SELECT, "Box Select", "TVX_BoxSelectionBrush", "selection", path="box"),
    Tool(SELECT, "Lasso Select", "TVX_FreeHandSelectionBrush", "selection", path="loop"),
    Tool(SELECT, "Selection Brush", "TVX_BasicSelectionBrush_v4", "selection"),
    Tool(SELECT, "Selection Touch-up", "TVX_TouchupSelectionBrush_v4", "selection"),
    Tool(SELECT, "Selection Eraser", "TVX_EraserSelectionBrush_v4", "selection", setup=("select all",)),
    Tool(DEFORM, "Bulge Chisel", "TVX_BulgeChisel", "morph", warnings=[MORPH_WARNING]),
    Tool(DEFORM, "Resurface Chisel", "TVX_ResurfaceChisel", "morph", warnings=[MORPH_WARNING]),
    Tool(DEFORM, "Countour Chisel", "TVX_ContourChisel", "morph", warnings=[MORPH_WARNING]),
    Tool(DEFORM, "Touchup Chisel", "TVX_TouchupChisel", "morph", warnings=[MORPH_WARNING]),
    # The unwarp tools relax a morph's offsets: a bulge is made for them first.
    Tool(DEFORM, "Unwarp Chisel", "TVX_UnwarperChisel", "morph", setup=("select the chest", "warp the chest"),
         warnings=[MORPH_WARNING]),
    Tool(DEFORM, "RavazIzize Chisel", "TVX_Chisel_RavazIzize", "morph", warnings=[MORPH_WARNING]),
    # The Bulge, Geometric, Touch-up and Unwarp Hammers take their amount from
    # the drag's vertical motion alone: a diagonal drag, upwards for the last
    # two, which work on upward drags only.
    Tool(DEFORM, "Move Hammer", "TVX_MoveInPlane", "morph", setup=("select all",), warnings=[MORPH_WARNING]),
    Tool(DEFORM, "Rotate Hammer", "TVX_Rotate", "morph", setup=("select all",), warnings=[MORPH_WARNING]),
    Tool(DEFORM, "Scale Hammer", "TVX_Scale", "morph", setup=("select all",), warnings=[MORPH_WARNING]),
    Tool(DEFORM, "Bulge  Dent Hammer", "TVX_Bulge", "morph", path="box",
         setup=("select the chest",), warnings=[MORPH_WARNING]),
    Tool(DEFORM, "Geometric Hammer", "TVX_GeometricShaper", "morph", path="box", setup=("select the chest",),
         warnings=[MORPH_WARNING]),
    Tool(DEFORM, "Touch-up Hammer", "TVX_TouchupDeformer", "morph", path="up",
         setup=("select the chest",), warnings=[MORPH_WARNING]),
    Tool(DEFORM, "Unwarp Hammer", "TVX_Deformer_Unwarper", "morph", path="up",
         setup=("select the chest", "warp the chest"), warnings=[MORPH_WARNING]),
    Tool(UTILITY, "Weld Vertices", "TVX_WeldVertices", "nothing",
         why="welds through its panel's button, not through strokes"),
    Tool(UTILITY, "Subdivide Object", "TVX_SubdivideObject", "nothing",
         why="subdivides through its panel's button, not through strokes"),
    Tool(UTILITY, "Tileable Texture Maker", "TVX_TileableTextureMaker", "nothing",
         why="lays out tiles of the highlighted map through its panel's button; base.obj has no map"),
    Tool(UTILITY, "Paint Setup Wizard", "TVX_PaintWizard", "nothing",
         why="makes maps through its panel's Execute button, not through strokes"),
    Tool(UTILITY, "Brush Tile Setup", "TVX_TileSetupTool", "nothing",
         why="moves the brush tile reference, which is drawn only while brush tiling is on"),
    Tool(UTILITY, "Skinshift", "TVX_Skinshift", "nothing", setup=("keep the project",), heading=False,
         why="asks to start a new project for its wizard (answered No here, keeping the figure) and hands the "
             "viewport back to the tool before it"),
    Tool(PAINT, "Paint Brush", "TVX_ColorBrush", "map"),
    Tool(PAINT, "Clone Brush", "TVX_CloneBrush", "map", setup=("clone source",)),
    Tool(PAINT, "Retouch Brush", "TVX_RetouchBrush", "map"),
    Tool(PAINT, "Color Adjustment Brush", "TVX_ColorCorrectionBrush", "map"),
    Tool(PAINT, "Light Adjustment Brush", "TVX_LightAdjustBrush", "map"),
    Tool(PAINT, "Touch-up Etc. Brush", "TVX_TouchupEtcBrush", "map"),
    Tool(PAINT, "Shape Brush", "TVX_CombinedGeometryBrush", "map", path="box"),
    # The line runs through the points clicked, the press of the drag being
    # the first; Return applies it.
    Tool(PAINT, "Line", "TVX_ConnectedLineBrush", "map", finish=("click at the end", "Return")),
    Tool(PAINT, "Flood Fill", "TVX_FloodFillBrush", "map", path="click"),
    Tool(PAINT, "Bleed UV Seams Brush", "TVX_BleedBrush", "map"),
    Tool(PAINT, "Paint Eraser", "TVX_EraserBrush", "map"),
    Tool(PAINT, "Color Picker", "TVX_ColorGrabberBrush", "nothing",
         why="takes the colour under the pointer into the primary colour; paints nothing"),
    Tool(PAINT, "Texture Picker", "TVX_TextureGrabberBrush", "nothing",
         why="cuts the brush image out of the viewport's render; paints nothing"),
    Tool(PAINT, "Projection Brush", "TVX_ProjectionBrush", "map"),
    Tool(PAINT, "Texture Transfer Brush", "TVX_TextureTransferBrush", "map", setup=("a second figure",)),
]

# The runs, each short enough for the test budget: the tools each takes, by
# list or by class. Every tool is in exactly one run.
RUNS = {
    "navigate": lambda t: t.menu_list == NAVIGATE,
    "select": lambda t: t.menu_list == SELECT,
    "chisel": lambda t: t.menu_list == DEFORM and "Chisel" in t.class_name,
    "hammer": lambda t: t.menu_list == DEFORM and "Chisel" not in t.class_name,
    "utility": lambda t: t.menu_list == UTILITY,
    # The paint tools in two runs, each with its own paint set-up: the ones
    # before the flood fill, and the rest.
    "paint": lambda t: t.menu_list == PAINT and paint_position(t) < paint_position("Flood Fill"),
    "paint2": lambda t: t.menu_list == PAINT and paint_position(t) >= paint_position("Flood Fill"),
}


def paint_position(tool):
    entry = tool if isinstance(tool, str) else tool.entry
    return [t.entry for t in TOOLS if t.menu_list == PAINT].index(entry)


def registry_tools():
    """(list, class name) of every tool row of the program's tool registry, in its order."""
    path = os.path.join(installation, "src", "tools", "TVX_ToolRegistry.cpp")
    with open(path) as f:
        rows = re.findall(r'\{L::(\w+), "(\w+)"', f.read())
    check(rows, "no tool rows found in %s" % path)
    return [(REGISTRY_LISTS[name], class_name) for name, class_name in rows]


def check_table_against_registry():
    table = [(t.menu_list, t.class_name) for t in TOOLS]
    registry = registry_tools()
    missing = [r for r in registry if r not in table]
    extra = [t for t in table if t not in registry]
    check(not missing, "the table has no row for the registry's tools %s" % missing)
    check(not extra, "the table's tools %s are not in the registry" % extra)
    check(table == registry, "the table's rows are not in the registry's order")
    runs = {t.entry: [name for name, takes in RUNS.items() if takes(t)] for t in TOOLS}
    check(all(len(r) == 1 for r in runs.values()), "not every tool is in exactly one run: %s" % runs)


def check_menu_list(session, menu_list):
    """The menu frame's entries under the list's heading are the table's, in order."""
    session.show_menu()
    session.choose(menu_list)
    check(session.heading(menu_list), "%s did not show its list" % menu_list)
    shown = steps.list_entries(session, menu_list)
    wanted = [t.entry for t in TOOLS if t.menu_list == menu_list]
    check(shown == wanted, "the menu frame lists %s under %s; the table has %s" % (shown, menu_list, wanted))


def rest_spot(box):
    """Where the pointer rests between the steps: the viewport's top right
    corner, clear of the figure. A brush tool draws its outline there, the
    same way before and after each tool."""
    return box[0] + box[2] - 60, box[1] + 60


def rest_pointer(box):
    """The pointer to its resting place; a moment for the program to take
    the motion in when it had to move."""
    if steps.move_pointer(*rest_spot(box)):
        time.sleep(0.3)


def toggle_menu_at_rest(session, box):
    """Space toggles the menu frame with the pointer at its resting place
    (not over the figure, where a brush would leave its outline)."""
    def toggle():
        session.activate()
        rest_pointer(box)
        screen.key("space", settle=0.5)
    session.toggle_menu = toggle


def settled_view(session, box):
    """The viewport with the pointer at rest, once three screenshots a
    moment apart agree (the software renderer's redraw may be on its way on
    a loaded machine)."""
    rest_pointer(box)
    shots = [steps.grab(box)]
    for _ in range(40):
        time.sleep(0.35)
        shots = shots[-2:] + [steps.grab(box)]
        if len(shots) == 3 and shots[0] == shots[1] == shots[2]:
            return shots[0]
    steps.fail("the viewport kept changing")


def view_when(session, box, wanted, timeout=15):
    """The settled viewport once it is as `wanted` says, or once the time is
    up (a redraw on a loaded machine can take seconds to arrive)."""
    rest_pointer(box)
    end = time.time() + timeout
    while time.time() < end and not wanted(steps.grab(box)):
        time.sleep(0.25)
    return settled_view(session, box)


def save_view(pixels, box, name):
    """Keeps grabbed pixels as a picture in the screenshot folder."""
    raw = os.path.join(steps.shots, name + ".bgr")
    with open(raw, "wb") as f:
        f.write(pixels)
    screen.run("convert", "-size", "%dx%d" % box[2:], "-depth", "8", "bgr:" + raw, raw[:-4] + ".png", check=False)
    os.remove(raw)


def new_rows(before, after):
    """The rows of the message list (newest first) that came after `before`."""
    for k in range(len(after) + 1):
        rest = after[k:]
        if rest == before[:len(rest)]:
            return after[:k]
    return after


def path_points(kind, figure):
    """The pointer's way over the figure's chest, in screen points."""
    fx, fy, fw, fh = figure

    def at(u, v):
        return fx + int(fw * u), fy + int(fh * v)
    if kind == "click":
        return [at(0.44, 0.3)] * 2
    if kind == "from centre":
        return [at(0.5 + 0.15 * k / 10, 0.3 + 0.05 * k / 10) for k in range(11)]
    if kind == "up":
        return [at(0.40 + 0.2 * k / 10, 0.36 - 0.12 * k / 10) for k in range(11)]
    if kind == "chest":
        return [at(0.38 + 0.24 * k / 10, 0.27 + 0.16 * k / 10) for k in range(11)]
    if kind == "box":
        return [at(0.40 + 0.2 * k / 10, 0.24 + 0.12 * k / 10) for k in range(11)]
    if kind == "loop":
        corners = [(0.40, 0.24), (0.60, 0.24), (0.60, 0.36), (0.40, 0.36), (0.40, 0.25)]
        points = []
        for (u0, v0), (u1, v1) in zip(corners, corners[1:]):
            points += [at(u0 + (u1 - u0) * k / 5, v0 + (v1 - v0) * k / 5) for k in range(5)]
        return points
    return [at(0.36 + 0.28 * k / 14, 0.30) for k in range(15)]


class Observer:
    """What the program shows besides the viewport: its output, its windows
    and its message list."""

    def __init__(self, session):
        self.session = session

    def mark(self):
        self.output = os.path.getsize(self.session.output_path)
        self.windows = self.window_names()
        self.rows = [text for text, _ in self.session.ui.message_rows()]

    def window_names(self):
        return sorted((steps.accessible.role(w), steps.accessible.text(w)) for w in self.session.ui.windows())

    def check_quiet(self, tool):
        session = self.session
        check(session.process.poll() is None, "the program ended with status %s" % session.process.poll())
        with open(session.output_path, errors="replace") as f:
            f.seek(self.output)
            printed = f.read()
        check(not printed.strip(), "%s printed: %s" % (tool.entry, printed.strip()[:500]))
        now = self.window_names()
        new = [w for w in now if w not in self.windows]
        check(not new, "%s brought up the windows %s" % (tool.entry, new))
        rows = new_rows(self.rows, [text for text, _ in session.ui.message_rows()])
        print("  new messages: %s" % rows)
        wrong = [r for r in rows if r.startswith("!") and not any(w.fullmatch(r) for w in tool.warnings)]
        check(not wrong, "%s warned: %s" % (tool.entry, wrong))


QUESTIONS = ("keep the project",)
# Set-ups made with other tools, before the row's tool is chosen; and those
# of them that leave a selection.
BEFORE_CHOOSING = ("select all", "select the chest", "warp the chest")
SELECTIONS = ("select all", "select the chest")
# The selection that the last selection set-up left: every row is undone to
# the state after its set-up, so it stands until another one is made.
standing = {"selection": None}


def do_setup(session, what, figure):
    if what in SELECTIONS:
        if standing["selection"] == what:
            return
        standing["selection"] = what
    if what == "select all":
        steps.select_all(session)
    elif what == "clone source":
        x, y = path_points("stroke", figure)[0]
        # Above the stroke: the source's crosshair, which follows the pointer
        # from the first stroke on, then stays above the viewport while the
        # pointer rests on the viewport's top corner.
        steps.move_pointer(x, y - figure[3] // 5)
        time.sleep(0.2)
        screen.run("xdotool", "keydown", "alt")
        try:
            screen.run("xdotool", "click", "1")
            time.sleep(0.5)
        finally:
            screen.run("xdotool", "keyup", "alt")
    elif what == "select the chest":
        # A box over the chest, not the whole figure: a hammer that shapes
        # the selection against its edge has an edge to work with.
        stroke_with(session, SELECT, "Box Select", path_points("chest", figure))
    elif what == "warp the chest":
        # A bulge of the selected chest: a tool that relaxes the morph's
        # offsets has nothing to relax on the bare figure. (The hammer, not a
        # chisel: after a chisel's bulge, which renews the normals of the
        # vertices under the brush only, the undo of the Unwarp Chisel's
        # stroke shaded the bulge's rim otherwise than before the stroke.)
        stroke_with(session, DEFORM, "Bulge  Dent Hammer", path_points("box", figure))
    elif what == "a second figure":
        # The transfer brush paints with the colours of the same polygons of
        # another object of the same shape: base.obj again, wearing a red map.
        folder = tempfile.mkdtemp(prefix="tarvix-second-")
        with open(os.path.join(folder, "second.mtl"), "w") as f:
            f.write("newmtl second\nmap_Kd second.png\n")
        screen.run("convert", "-size", "64x64", "xc:rgb(%d,%d,%d)" % SECOND_COLOUR,
                   "PNG24:" + os.path.join(folder, "second.png"))
        with open(os.path.join(steps.data, "makehuman", "base.obj")) as source, \
                open(os.path.join(folder, "second.obj"), "w") as f:
            f.write("mtllib second.mtl\nusemtl second\n" + source.read())
        steps.import_path(session, os.path.join(folder, "second.obj"), "Import... OBJ File")
        session.newest_message(r"> Framing viewport around (all objects|current selection)", timeout=60)
        session.hide_menu()
    elif what == "keep the project":
        question = "Using this feature will create a new project"

        def look():
            for window in session.ui.windows():
                if any(steps.accessible.text(n).startswith(question) for n in steps.accessible.walk(window)):
                    return session.ui.find(window, "No", "push button")
            return None
        no = session.ui.wait(look, timeout=10)
        check(no, "no question about a new project with a No button appeared")
        steps.accessible.click(no[0], settle=0.5)
    else:
        steps.fail("unknown set-up %s" % what)


def stroke_with(session, menu_list, entry, points):
    """A stroke with another tool than the row's."""
    session.show_menu()
    session.choose(menu_list, entry)
    check(session.heading(entry), "choosing %s did not show its settings" % entry)
    session.hide_menu()
    steps.stroke(session, points, settle=1.0)


def undo(session, tool):
    """Ctrl+Z; the camera has an undo of its own in the Edit menu."""
    if tool.kind == "view":
        session.show_menu()
        session.choose("Edit", "Undo Navigation")
        session.hide_menu()
    else:
        session.activate()
        screen.key("ctrl+z", settle=1.0)


def try_tool(session, tool, box, figure, observer):
    step("%s (%s)" % (tool.entry, tool.kind))
    for what in tool.setup:
        if what in BEFORE_CHOOSING:
            do_setup(session, what, figure)
    session.show_menu()
    session.choose(tool.menu_list, tool.entry)
    if tool.heading:
        check(session.heading(tool.entry), "choosing %s did not show its settings" % tool.entry)
    # A question that choosing the tool asks is answered first (Space, which
    # hides the menu frame, would press the question's button).
    for what in tool.setup:
        if what in QUESTIONS:
            do_setup(session, what, figure)
    session.hide_menu()
    for what in tool.setup:
        if what not in BEFORE_CHOOSING + QUESTIONS:
            do_setup(session, what, figure)
    before = settled_view(session, box)
    observer.mark()
    points = path_points(tool.path, figure)
    steps.stroke(session, points, settle=1.0)
    for what in tool.finish:
        if what == "click at the end":
            steps.move_pointer(*points[-1])
            screen.run("xdotool", "click", "1")
            time.sleep(0.5)
        else:
            session.activate()
            screen.key(what, settle=1.0)
    if tool.kind == "nothing":
        after = settled_view(session, box)
    else:
        after = view_when(session, box, lambda shown: shown != before)
    observer.check_quiet(tool)
    if tool.kind == "nothing":
        check(after == before, "%s changed the viewport, though it %s" % (tool.entry, tool.why))
        return
    check(after != before, "%s left the viewport as it was: no %s change" % (tool.entry, tool.kind))
    undo(session, tool)
    undone = view_when(session, box, lambda shown: shown == before)
    if undone != before:
        for name, pixels in (("before", before), ("undone", undone)):
            save_view(pixels, box, "%s-%s" % (tool.class_name, name))
    check(undone == before, "after the undo of %s the viewport is not the one before it" % tool.entry)


# A tool's turn (its choice, set-up, stroke, checks and undo) takes about
# twenty seconds and the start with its import under a minute; a turn that
# runs for minutes waits on something that will not come, and fails naming
# the wait it was in.
TOOL_TIME_LIMIT = 100
START_TIME_LIMIT = 150


def time_limit(seconds, what):
    """From now on `what` has `seconds` to finish (time_limit(0) ends the limit)."""
    def expired(signum, frame):
        waits = ["%s:%d %s" % (os.path.basename(f.filename), f.lineno, f.name)
                 for f in traceback.extract_stack(frame)[-4:]]
        raise TimeoutError("%s did not finish within %d s; it was waiting in %s" % (what, seconds, " < ".join(
            reversed(waits))))
    signal.signal(signal.SIGALRM, expired)
    signal.alarm(seconds)


BASE_COLOUR = (30, 144, 200)
SECOND_COLOUR = (200, 40, 40)


def paint_setup(session, figure):
    """A white colour map on every material (the paint setup wizard) and a
    stroke of colour down the chest, which the paint tools' strokes cross: the
    adjusting, smearing and bleeding brushes need colours to work on."""
    step("paint set-up: a white map with a stroke of colour")
    do_setup(session, "select all", figure)
    steps.run_wizard(session, [("Color", True), ("Bump", False), ("Auto-UV map", False)], size=(1024, 1024))
    session.newest_message(r'> "Paint Setup Wizard" complete', timeout=60)
    steps.set_primary_colour(session, BASE_COLOUR)
    session.choose(PAINT, "Paint Brush")
    check(session.heading("Paint Brush"), "the chosen tool is not the colour brush")
    session.hide_menu()
    fx, fy, fw, fh = figure
    steps.stroke(session, [(fx + fw // 2, fy + fh * (20 + k) // 100) for k in range(0, 26, 2)])


def body():
    check(run_name in RUNS, "name a run: %s" % sorted(RUNS))
    check_table_against_registry()
    time_limit(START_TIME_LIMIT, "the start")
    started_at, home, base, session, box = steps.start_with_figure("tools-%s" % run_name)
    figure = steps.grey_box(screen.Shot(), box)
    check(figure, "the main viewport shows no figure")
    toggle_menu_at_rest(session, box)
    observer = Observer(session)
    painting = run_name.startswith("paint")
    if painting:
        paint_setup(session, figure)
        start_map = steps.export_map(session, home, "start.png")
    tools = [t for t in TOOLS if RUNS[run_name](t)]
    for menu_list in sorted(set(t.menu_list for t in tools), key=[t.menu_list for t in TOOLS].index):
        step("the menu frame's %s against the table" % menu_list)
        check_menu_list(session, menu_list)
        session.hide_menu()

    def check_map():
        # Before a second figure comes in with a map of its own, which the
        # export could take in place of the painted one.
        step("the map after every paint tool so far was undone")
        check(steps.export_map(session, home, "end.png") == start_map, "the exported map is not the one from before")
    for tool in tools:
        if painting and "a second figure" in tool.setup:
            check_map()
            painting = False
        time_limit(TOOL_TIME_LIMIT, tool.entry)
        try_tool(session, tool, box, figure, observer)
    time_limit(0, "")
    if painting:
        check_map()
    steps.finish([session], started_at)


if __name__ == "__main__":
    steps.main(body)
