#!/usr/bin/env python3
"""A sculptor's run in a real window: the base figure (mirror-symmetric across
x = 0) is imported, "Use Symmetry" turned on, the Bulge Chisel chosen from
"Deformation Tools" and one stroke drawn across the figure's right side of
the chest in the front view. The morph's strength is changed in the morph
panel (the figure shown changes), the morph is exported as a MOR file and the
stroke undone, and the morph is exported again.

The exported deltas are read back through the OBJ file's own groups (each
actor's local numbers are the sorted vertices of its group's faces) and
judged against the figure's geometry: every moved vertex lies near the
stroke or near its mirror image, both sides moved, and each delta is the
mirror of its twin's (x negated) within 1e-5. After the undo the morph holds
no delta.

    sculpt_run.py <tarvix executable> <shared data folder> <folder for screenshots>"""

import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import steps  # noqa: E402  (re-runs this script inside a D-Bus session)
import screen  # noqa: E402
from steps import check, step  # noqa: E402

program, data, shots = sys.argv[1:4]
FIGURE = os.path.join(data, "makehuman", "base.obj")
# The stroke, in parts of the figure's box on the screen: from x0 to x1 at
# height y from the top. Symmetry edits the side below x = 0 (the figure's
# right, the screen's left in the front view) and reflects it onto the other.
STROKE = (0.36, 0.44, 0.30)
MIRROR_TOLERANCE = 1e-5


def read_mor(path):
    """{actor name: {local number: (dx, dy, dz)}} of a MOR file's delta lines."""
    actors, actor = {}, None
    with open(path) as f:
        for line in f:
            words = line.split()
            if len(words) == 2 and words[0] == "actor":
                actor = actors.setdefault(words[1].split(":")[0], {})
            elif words and words[0] == "d" and actor is not None:
                actor[int(words[1])] = tuple(float(w) for w in words[2:5])
    return actors


def global_deltas(path, faces, groups):
    """The MOR file's deltas by vertex of the figure."""
    maps = {}
    for corners, group in zip(faces, groups):
        maps.setdefault(group, set()).update(v for v, _ in corners)
    deltas = {}
    for actor, lines in read_mor(path).items():
        if actor == "BODY":
            check(not lines, "the figure's own actor holds deltas")
            continue
        check(actor in maps, "the MOR file names an actor '%s' that is no group of the figure" % actor)
        local = sorted(maps[actor])
        for number, delta in lines.items():
            check(0 <= number < len(local), "actor %s has no vertex %d" % (actor, number))
            v = local[number]
            if v in deltas:
                check(deltas[v] == delta, "vertex %d has two deltas in the MOR file" % v)
            deltas[v] = delta
    return deltas


def mirror_twins(positions):
    """Each vertex's twin across x = 0 (the figure is symmetric within 1e-4)."""
    by_place = {}
    for v, (x, y, z) in enumerate(positions):
        by_place.setdefault((round(x, 3), round(y, 3), round(z, 3)), []).append(v)

    def twin(v):
        x, y, z = positions[v]
        best, distance = None, 1e-3
        for dx in (-0.001, 0, 0.001):
            for dy in (-0.001, 0, 0.001):
                for dz in (-0.001, 0, 0.001):
                    for w in by_place.get((round(-x + dx, 3), round(y + dy, 3), round(z + dz, 3)), []):
                        px, py, pz = positions[w]
                        d = max(abs(px + x), abs(py - y), abs(pz - z))
                        if d <= distance:
                            best, distance = w, d
        return best
    return twin


def main():
    home, elsewhere = steps.begin(shots)
    positions, _, faces, groups = steps.read_obj(FIGURE)

    session = steps.start_with_figure(program, home, elsewhere, FIGURE)

    step("turn symmetry on and choose the Bulge Chisel")
    steps.symmetric_bulge_chisel(session)
    session.hide_menu()
    steps.pointer_away(session)
    before = screen.Shot()
    steps.snapshot("01-imported")
    figure_box = steps.grey_box(before, session.view)
    check(figure_box, "the main viewport shows no figure")
    fx, fy, fw, fh = figure_box

    step("stroke the figure")
    y = fy + int(fh * STROKE[2])
    points = [(fx + int(fw * (STROKE[0] + (STROKE[1] - STROKE[0]) * k / 12)), y) for k in range(13)]
    screen.drag(points, step_delay=0.04)
    time.sleep(1.0)
    session.newest_message(re.escape("! Deforming the morph 'Default Morph'"))
    steps.pointer_away(session)
    stroked = screen.Shot()
    steps.snapshot("02-stroked")
    check(stroked.changed_box(before, session.view), "the stroke changed nothing on screen")

    step("change the morph's strength in the morph panel")
    session.show_menu()
    session.choose("Manager")
    check(session.heading("Manager"), "Manager did not show the manager")
    x0, rows = steps.manager_rows(session)
    separators = [r for kind, r in rows if kind == "separator"]
    check(len(separators) >= 2, "the manager's tree has no morph section: %s" % rows)
    folders = [r for kind, r in rows if kind == "folder" and r > separators[1]]
    check(folders, "the manager's tree shows no Morphs folder: %s" % rows)
    screen.run("xdotool", "mousemove", "--sync", str(x0 + 60), str(folders[0]))
    screen.run("xdotool", "click", "--repeat", "2", "--delay", "80", "1")
    time.sleep(1)
    x0, rows = steps.manager_rows(session)
    below = [r for kind, r in rows if r > folders[0] + 5]
    check(below and [k for k, r in rows if r == below[0]][0] == "item",
          "the Morphs folder opened on no morph: %s" % rows)
    screen.click(x0 + 70, below[0], settle=1.0)
    check(session.ui.wait(lambda: "Strength" in [n.strip() for n in session.labels()], timeout=5),
          "a click on the morph did not show the morph panel")
    steps.set_spinner(session, "Strength", 50)
    session.hide_menu()
    steps.pointer_away(session)
    halved = screen.Shot()
    steps.snapshot("03-strength-50")
    # Half the strength shows half the bulge: the figure changes where the
    # stroke and its mirror image went, and nowhere else.
    around = (fx - 20, fy - 20, fw + 40, fh + 40)
    changed = halved.changed_box(stroked, around)
    check(changed, "the strength changed nothing on screen")
    cx, cy, cw, ch = changed
    middle = fx + fw // 2
    reach = session.view[2] // 10
    print("  the strength changed the box %s; the stroke ran from x %d to %d at y %d" % (changed, points[0][0],
                                                                                      points[-1][0], y))
    check(cx < points[-1][0] and cx + cw > 2 * middle - points[-1][0],
          "the strength changed the figure on one side of its middle only: %s" % (changed,))
    check(cx >= points[0][0] - reach and cx + cw <= 2 * middle - points[0][0] + reach and
          cy >= y - reach and cy + ch <= y + reach,
          "the strength changed the figure away from the stroke: %s" % (changed,))

    step("export the morph as a MOR file")
    mor = session.export("Export...", home, "stroke.pz2", lambda s: steps.choose_export_type(s, "MOR Injection File"))
    deltas = global_deltas(mor, faces, groups)
    moved = {v: d for v, d in deltas.items() if max(abs(c) for c in d) > 0}
    print("  %d vertices moved" % len(moved))
    check(len(moved) >= 20, "the MOR file moves only %d vertices" % len(moved))

    # Where the stroke went, in figure units: the figure's box on the screen
    # spans its extent in x and y (front view); the slack covers the brush's
    # radius (a tenth of the viewport), its smoothing and the perspective.
    low = [min(p[k] for p in positions) for k in range(3)]
    high = [max(p[k] for p in positions) for k in range(3)]
    sx0 = low[0] + STROKE[0] * (high[0] - low[0])
    sx1 = low[0] + STROKE[1] * (high[0] - low[0])
    sy = high[1] - STROKE[2] * (high[1] - low[1])
    slack = 0.1 * (high[1] - low[1])

    def near_stroke(x, y):
        dx = max(sx0 - x, 0.0, x - sx1)
        return dx * dx + (y - sy) ** 2 <= slack * slack
    far = [v for v in moved if not (near_stroke(positions[v][0], positions[v][1]) or
                                    near_stroke(-positions[v][0], positions[v][1]))]
    check(not far, "%d moved vertices lie away from the stroke and its mirror image, e.g. vertex %d at %s"
          % (len(far), far[0] if far else -1, positions[far[0]] if far else None))
    sides = {positions[v][0] > 0 for v in moved if abs(positions[v][0]) > 1e-3}
    check(sides == {True, False}, "the stroke moved vertices on one side only")

    twin = mirror_twins(positions)
    worst = 0.0
    for v, d in moved.items():
        w = twin(v)
        check(w is not None, "vertex %d at %s has no mirror twin" % (v, positions[v]))
        e = deltas.get(w, (0.0, 0.0, 0.0))
        error = max(abs(d[0] + e[0]), abs(d[1] - e[1]), abs(d[2] - e[2]))
        worst = max(worst, error)
        check(error <= MIRROR_TOLERANCE, "vertex %d moved by %s, its twin %d by %s: not mirrored" % (v, d, w, e))
    print("  every delta mirrors its twin's within %.2g" % worst)

    step("undo the strength, then the stroke")
    # The strength typed in the morph panel is an undo record of its own,
    # made after the stroke: the first undo takes it back, the second the
    # stroke.
    session.activate()
    screen.key("ctrl+z", settle=1.5)
    steps.pointer_away(session)
    restored = screen.Shot()
    check(restored.changed_box(halved, around), "the first undo did not bring the strength back on screen")
    screen.key("ctrl+z", settle=1.5)
    mor = session.export("Export...", home, "undone.pz2", lambda s: steps.choose_export_type(s, "MOR Injection File"))
    left = {v: d for v, d in global_deltas(mor, faces, groups).items() if max(abs(c) for c in d) > 0}
    check(not left, "after the undo the morph still moves %d vertices" % len(left))

    step("quit")
    steps.quit_and_end(session)


if __name__ == "__main__":
    steps.run_main(main)
