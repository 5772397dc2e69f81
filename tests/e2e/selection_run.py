#!/usr/bin/env python3
"""A selection run in a real window: the base figure is imported and, from
the front viewport as the import frames it, Box Select drags a box around
the head; Alt with a second box takes part of it away; the selection is
exported as a selection set, the subtraction undone and the set exported
again.

The reference is worked out here, not read from the program: the front view
is orthographic, so a vertex's place on the screen is its x and y scaled and
shifted, the scale and shift taken from the figure's box on the screen (the
extent of all its vertices). With the hidden surface removal set to "None",
a vertex is selected (fully, the box being hard) exactly when its place
lies inside the box: every
vertex more than a few pixels inside must be in the exported set and none
more than a few pixels outside.

    selection_run.py <tarvix executable> <shared data folder> <folder for screenshots>"""

import base64
import os
import struct
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import steps  # noqa: E402  (re-runs this script inside a D-Bus session)
import accessible  # noqa: E402
import screen  # noqa: E402
from steps import check, step  # noqa: E402

program, data, shots = sys.argv[1:4]
FIGURE = os.path.join(data, "makehuman", "base.obj")
# Pixels either side of a box's edge where the reference leaves a vertex
# undecided: the figure's box on the screen is found to a pixel or two.
MARGIN = 6


def read_blocks(path):
    """The base64 arrays of a text file: {array name: [bytes, ...]} in file order."""
    arrays = {}
    with open(path) as f:
        lines = [line.strip() for line in f]
    i = 0
    while i < len(lines):
        if i + 2 < len(lines) and lines[i + 1] == "{" and lines[i + 2].startswith("Size"):
            name = lines[i]
            size = int(lines[i + 2].split()[1])
            text, j = "", i + 3
            while lines[j] != "}":
                text += lines[j]
                j += 1
            check(len(text) == size, "the array %s holds %d characters, not %d" % (name, len(text), size))
            arrays.setdefault(name, []).append(base64.b64decode(text))
            i = j + 1
        else:
            i += 1
    return arrays


def main():
    home, elsewhere = steps.begin(shots)
    positions, _, _, _ = steps.read_obj(FIGURE)
    low = [min(p[k] for p in positions) for k in range(2)]
    high = [max(p[k] for p in positions) for k in range(2)]

    session = steps.start_with_figure(program, home, elsewhere, FIGURE)

    step("choose Box Select with no hidden surface removal")
    session.show_menu()
    session.choose("Selection Tools")
    check(session.heading("Selection Tools"), "Selection Tools did not show the list of selection tools")
    session.choose("Box Select")
    check(session.heading("Box Select"), "the chosen tool is not Box Select")
    steps.set_checkbox(session, "None", True)
    # Full strength and hardness: a vertex is in the box or not, with no
    # soft edge inside it.
    steps.set_spinner(session, "Strength", 100)
    steps.set_spinner(session, "Hardness", 100)
    check(accessible_checked(session, "Vertices"), "Box Select does not select vertices")
    session.hide_menu()
    steps.pointer_away(session)
    shot = screen.Shot()
    steps.snapshot("01-imported")
    box = steps.grey_box(shot, session.view)
    check(box, "the main viewport shows no figure")
    fx, fy, fw, fh = box
    # Orthographic: screen x = cx + scale * x, screen y = cy - scale * y.
    scale = (fw / (high[0] - low[0]) + fh / (high[1] - low[1])) / 2
    cx = fx + fw / 2 - scale * (high[0] + low[0]) / 2
    cy = fy + fh / 2 + scale * (high[1] + low[1]) / 2
    print("  figure box %s, %.2f pixels a unit (x %.2f, y %.2f)" % (box, scale, fw / (high[0] - low[0]),
                                                                   fh / (high[1] - low[1])))
    check(abs(fw / (high[0] - low[0]) - fh / (high[1] - low[1])) < 0.02 * scale,
          "the figure's box on the screen is not its extent seen straight from the front")
    places = [(cx + scale * p[0], cy - scale * p[1]) for p in positions]

    middle = fx + fw // 2
    head = (middle - int(0.07 * fw), fy - 12, middle + int(0.07 * fw), fy + int(0.13 * fh))
    cut = (middle, fy + int(0.06 * fh), middle + int(0.1 * fw), fy + int(0.16 * fh))

    step("box-select the head")
    drag_box(head)
    steps.pointer_away(session)
    steps.snapshot("02-head")

    step("Alt with a box takes the lower right of the head away")
    screen.run("xdotool", "keydown", "alt")
    try:
        drag_box(cut)
    finally:
        screen.run("xdotool", "keyup", "alt")
    steps.pointer_away(session)
    steps.snapshot("03-cut")
    store_selection(session)

    step("undo the subtraction")
    session.activate()
    screen.key("ctrl+z", settle=1.5)
    steps.pointer_away(session)
    steps.snapshot("04-undone")
    store_selection(session)

    step("export the selection set")
    cut_set, head_set = exported_selections(session, home, "head.SelSet", len(positions))

    step("compare with the boxes seen through the same camera")
    compare(places, head_set, [head], "the head's box")
    compare(places, cut_set, [head, cut], "the head's box less the Alt box")
    print("  %d vertices in the head's box, %d after the Alt box" % (len(head_set), len(cut_set)))

    step("quit")
    steps.quit_and_end(session)


def accessible_checked(session, name):
    return accessible.checked(steps.checkbox(session, name))


def drag_box(corners):
    x0, y0, x1, y1 = corners
    screen.drag([(x0, y0)] + [(x0 + (x1 - x0) * k // 8, y0 + (y1 - y0) * k // 8) for k in range(1, 9)],
                step_delay=0.05)
    time.sleep(1.0)


def inside(place, corners, margin):
    x, y = place
    x0, y0, x1, y1 = corners
    return x0 + margin <= x <= x1 - margin and y0 + margin <= y <= y1 - margin


def compare(places, selected, boxes, what):
    """`selected` must hold every vertex surely inside the first box and
    outside the others, and none surely outside that."""
    first, others = boxes[0], boxes[1:]

    def surely_in(p):
        return inside(p, first, MARGIN) and not any(inside(p, o, -MARGIN) for o in others)

    def surely_out(p):
        return not inside(p, first, -MARGIN) or any(inside(p, o, MARGIN) for o in others)
    missing = [v for v, p in enumerate(places) if surely_in(p) and v not in selected]
    extra = [v for v in selected if surely_out(places[v])]
    wanted = sum(1 for p in places if surely_in(p))
    check(wanted > 100, "%s holds only %d vertices of the figure" % (what, wanted))
    check(not missing, "%d vertices inside %s are not selected, e.g. %d at %s" % (
        len(missing), what, missing[0] if missing else -1, places[missing[0]] if missing else None))
    check(not extra, "%d selected vertices lie outside %s, e.g. %d at %s" % (
        len(extra), what, extra[0] if extra else -1, places[extra[0]] if extra else None))


def store_selection(session):
    """The manager's Selection Presets folder: "Create Selection Preset..."
    stores the selection as it stands."""
    session.show_menu()
    session.choose("Manager")
    check(session.heading("Manager"), "Manager did not show the manager")
    x0, rows = steps.manager_rows(session)
    separators = [r for kind, r in rows if kind == "separator"]
    folders = [r for kind, r in rows if kind == "folder" and len(separators) >= 3 and r > separators[2]]
    check(folders, "the manager's tree shows no Selection Presets folder: %s" % rows)
    screen.click(x0 + 60, folders[0], settle=1.0)
    session.choose("Create Selection Preset...")
    session.newest_message(r'> Created the selection ".*"')
    session.hide_menu()


def exported_selections(session, home, name, vertex_count):
    """File > Export... as a selection set; the vertices that each selection
    it holds selects, in the file's order."""
    path = session.export("Export...", home, name, lambda s: steps.choose_export_type(s, "Selection Set"))
    arrays = read_blocks(path).get("data", [])
    check(len(arrays) == 2, "the selection set holds %d selections, not the two stored" % len(arrays))
    sets = []
    for block in arrays:
        check(len(block) == 4 * vertex_count, "a selection holds %d bytes, not a float per vertex" % len(block))
        values = struct.unpack("<%df" % vertex_count, block)
        check(all(value in (0.0, 1.0) for value in values), "a hard box left values between 0 and 1")
        sets.append({v for v, value in enumerate(values) if value == 1.0})
    return sets


if __name__ == "__main__":
    steps.run_main(main)
