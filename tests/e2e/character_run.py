#!/usr/bin/env python3
"""A character sculptor's run in a real window: the test character of
tests/data/io (Fixture.cr2 on its small figure, mirror-symmetric across
x = 0) is imported with its morphs, a new morph is created in the manager's
morph panel, one Bulge Chisel stroke with "Use Symmetry" is drawn across the
figure's right side, the morph is exported as a MOR file, its strength is set
to 50 and the morphs are written back into a copy of the character (File >
Export..., "CR2 File" with a BODY dial for each morph). The program is
started again and imports that copy.

Both character files are read here with a small reader of their own: the
copy holds every channel of the original unchanged, plus the new morph as a
BODY dial ("valueParm") and one channel per moved body part that names the
dial. The channels' deltas equal the sculpted morph's (the MOR file written
before the strength changed: the strength does not scale them) within the
file's eight decimals. The morph read back from the copy (read-only, as
everything that came from a character) is set to full strength and the
figure exported as an OBJ file: every vertex is where the copy's deltas put
it. Each part's delta numbers are its own: the sorted vertices
of the faces of its groups, so that the deltas are judged on the figure's
vertices too (both sides moved, each the mirror of its twin).

    character_run.py <tarvix executable> <installation folder> <shared data folder> <folder for screenshots>"""

import os
import re
import shutil
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import steps  # noqa: E402  (re-runs this script inside a D-Bus session)
import screen  # noqa: E402
from steps import check, step  # noqa: E402

program, installation, data, shots = sys.argv[1:5]
RUNTIME = os.path.join(installation, "tests", "data", "io", "Runtime")
CHARACTER = os.path.join("Libraries", "Character", "Fixture", "Fixture.cr2")
GEOMETRY = os.path.join("Geometries", "Fixture", "fixture.obj")
MORPH = "New Morph"
# The stroke across the figure's right side (the screen's left in the front
# view), in parts of the figure's box on the screen: from x0 to x1 at height
# y from the top.
STROKE = (0.05, 0.40, 0.45)
# The character file writes deltas with eight decimals.
WRITTEN_PRECISION = 0.5e-8 + 1e-9


def read_character(path):
    """The channel section of a character file: {actor: {channel name:
    {"dial": the dial its valueOpDeltaAdd names or None, "indexes": n,
    "numbDeltas": n, "deltas": {index: (dx, dy, dz)}, "text": its lines}}},
    and the BODY's dial names. Only the second "actor" block of a name holds
    channels; a block is followed by its lines up to the matching brace."""
    with open(path, encoding="utf-8", errors="replace") as f:
        lines = [line.rstrip("\r\n") for line in f]
    actors, dials, seen = {}, [], {}
    i = 0
    while i < len(lines):
        words = lines[i].split()
        if len(words) == 2 and words[0] == "actor" and lines[i].startswith("actor"):
            seen[words[1]] = seen.get(words[1], 0) + 1
            end = block_end(lines, i + 1)
            if seen[words[1]] == 2:
                actors[words[1]] = read_channels(lines[i + 1:end + 1], dials if words[1] == "BODY:1" else None)
            i = end + 1
            continue
        i += 1
    return actors, dials


def block_end(lines, opening):
    """The line of the brace that closes the block opened at `opening`."""
    check(lines[opening].strip() == "{", "no block opens at line %d" % (opening + 1))
    depth = 0
    for k in range(opening, len(lines)):
        text = lines[k].strip()
        if text == "{":
            depth += 1
        elif text == "}":
            depth -= 1
            if depth == 0:
                return k
    steps.fail("a block at line %d never closes" % (opening + 1))


def read_channels(lines, dials):
    channels = {}
    i = 0
    while i < len(lines):
        words = lines[i].split(None, 1)
        if len(words) == 2 and words[0] in ("targetGeom", "valueParm") and lines[i + 1].strip() == "{":
            end = block_end(lines, i + 1)
            body = lines[i + 1:end + 1]
            name = words[1].strip()
            if words[0] == "valueParm":
                if dials is not None:
                    dials.append(name)
            else:
                channels[name] = read_target(body)
            i = end + 1
            continue
        i += 1
    return channels


def read_target(body):
    target = {"dial": None, "indexes": None, "numbDeltas": None, "deltas": {}, "text": "\n".join(body)}
    for k, line in enumerate(body):
        words = line.split()
        if not words:
            continue
        if words[0] == "valueOpDeltaAdd":
            target["dial"] = body[k + 3].strip()
        elif words[0] in ("indexes", "numbDeltas"):
            target[words[0]] = int(words[1])
        elif words[0] == "d" and len(words) == 5:
            target["deltas"][int(words[1])] = tuple(float(w) for w in words[2:5])
    return target


def actor_vertices(obj_path):
    """{actor name: its vertices, sorted}: the vertices of the faces of every
    group whose name (one of a "g" line's names) is the actor's."""
    positions, groups, current = [], {}, []
    with open(obj_path) as f:
        for line in f:
            words = line.split()
            if not words:
                continue
            if words[0] == "v":
                positions.append(tuple(float(w) for w in words[1:4]))
            elif words[0] == "g":
                current = words[1:]
            elif words[0] == "f":
                for name in current:
                    groups.setdefault(name, set()).update(int(c.split("/")[0]) - 1 for c in words[1:])
    return positions, {name: sorted(vertices) for name, vertices in groups.items()}


def read_mor(path):
    """{actor: {local number: (dx, dy, dz)}} of a MOR file's delta lines."""
    actors, actor = {}, None
    with open(path) as f:
        for line in f:
            words = line.split()
            if len(words) == 2 and words[0] == "actor":
                actor = actors.setdefault(words[1], {})
            elif words and words[0] == "d" and actor is not None:
                actor[int(words[1])] = tuple(float(w) for w in words[2:5])
    return actors


def moved(deltas):
    return {actor: {i: d for i, d in lines.items() if any(d)} for actor, lines in deltas.items()
            if any(any(d) for d in lines.values())}


def global_deltas(per_actor, vertices):
    """The deltas by vertex of the figure; a seam vertex gets the same delta
    from every part it belongs to."""
    found = {}
    for actor, lines in per_actor.items():
        local = vertices.get(actor.split(":")[0])
        check(local is not None, "the deltas name an actor '%s' that is no group of the figure" % actor)
        for number, delta in lines.items():
            check(0 <= number < len(local), "actor %s has no vertex %d" % (actor, number))
            v = local[number]
            check(found.get(v, delta) == delta, "vertex %d moves by %s in one part and %s in another"
                  % (v, found.get(v), delta))
            found[v] = delta
    return found


def import_character(session, path):
    """File > Import... of a character, its morphs imported and its textures
    left out (the test character names maps that are not there)."""
    session.show_menu()
    session.choose("File", "Import...")
    steps.open_file(session, "Open", os.path.dirname(path), os.path.basename(path))
    check(session.heading("Import... CR2 File"), "the import options of a character did not appear")
    steps.set_checkbox(session, "Import Morphs", True)
    steps.set_checkbox(session, "Import Textures", False)
    session.press("OK")
    session.newest_message(re.escape("> Framing viewport around all objects"))


def manager_section(session):
    """The manager shown: (x of its tree, the rows from its Morphs folder
    down, the highlighted one included: its light text on the selection's
    blue is no row to steps.manager_rows)."""
    x0, rows = steps.manager_rows(session)
    separators = [r for kind, r in rows if kind == "separator"]
    check(len(separators) >= 2, "the manager's tree has no morph section: %s" % rows)
    found = [r for kind, r in rows if r > separators[1] and kind != "separator"]
    highlighted = steps.selected_row(screen.Shot(), session.panel_box("Manager"))
    if highlighted and highlighted > separators[1] and all(abs(highlighted - r) > 6 for r in found):
        found = sorted(found + [highlighted])
    return x0, found


def panel_heading(session):
    """The menu frame's labels and the heading of the panel beside the
    manager (the label after the manager's column heading)."""
    labels = [n.strip() for n in session.labels()]
    return labels, labels[len(labels) - labels[::-1].index("Manager"):][:1]


def click_row(session, x, y):
    """A click on a manager row; waits for the panel beside it to change
    (a loaded machine rebuilds it late). Answers its labels and heading."""
    before = panel_heading(session)
    screen.click(x, y, settle=0.3)
    session.ui.wait(lambda: panel_heading(session) != before, timeout=4)
    time.sleep(0.3)
    return panel_heading(session)


def show_morph(session, name):
    """Clicks the manager's rows from its Morphs folder down to its Groups
    folder until the morph panel of that name shows. A row that shows no
    morph panel is a folder (an imported character's folders start closed):
    when no row shows the morph, the folders not opened yet are opened with a
    double click, from the lowest up, and the rows tried again. Answers the
    panel's labels."""
    session.show_menu()
    session.choose("Manager")
    check(session.heading("Manager"), "Manager did not show the manager")
    opened, shown = set(), []
    for _ in range(5):
        x0, rows = manager_section(session)
        closed = []
        for row in rows:
            labels, heading = click_row(session, x0 + 70, row)
            if heading == ["Groups"]:
                break
            if "Strength" in labels:
                shown += heading
                if heading == [name]:
                    return labels
            elif heading and heading[0] not in opened:
                closed.append(row)
                opened.add(heading[0])
        if not closed:
            break
        for row in reversed(closed):
            steps.open_row_at(x0 + 70, row)
    steps.fail("no row of the manager's Morphs folder shows the morph '%s' (they show %s)" % (name, shown))


def create_morph(session):
    """Morphs > "Create New Morph..." in the panel of the manager's Morphs folder."""
    session.show_menu()
    session.choose("Manager")
    check(session.heading("Manager"), "Manager did not show the manager")
    x0, rows = manager_section(session)
    labels, heading = click_row(session, x0 + 70, rows[0])
    check(heading == ["Morphs"] and "Create New Morph..." in labels,
          "the Morphs folder's panel offers no 'Create New Morph...': %s" % labels)
    session.choose("Create New Morph...")
    session.newest_message(re.escape('> Created the morph "%s"' % MORPH))


def export_mor(session, home, name):
    def choose(s):
        steps.choose_export_type(s, "MOR Injection File")
        check(s.ui.wait(lambda: "Name: " + MORPH in [n.strip() for n in s.labels()], timeout=10),
              "the MOR export does not name the morph '%s': %s" % (MORPH, s.labels()))
    return session.export("Export...", home, name, choose)


def main():
    home, elsewhere = steps.begin(shots)
    runtime = os.path.join(home, "Runtime")
    shutil.copytree(RUNTIME, runtime)
    character = os.path.join(runtime, CHARACTER)
    positions, vertices = actor_vertices(os.path.join(runtime, GEOMETRY))
    original, original_dials = read_character(character)
    check(any(original.values()), "the test character holds no morph channels")

    step("start the program and import the character with its morphs")
    session = steps.Session(program, home, elsewhere)
    session.park_menu()
    import_character(session, character)

    step("create a morph in the morph panel")
    create_morph(session)

    step("turn symmetry on and choose the Bulge Chisel")
    steps.symmetric_bulge_chisel(session)
    session.hide_menu()
    steps.pointer_away(session)
    before = screen.Shot()
    steps.snapshot("01-imported")
    figure_box = steps.grey_box(before, session.view)
    check(figure_box, "the main viewport shows no figure")
    fx, fy, fw, fh = figure_box

    step("sculpt the morph with one stroke")
    y = fy + int(fh * STROKE[2])
    points = [(fx + int(fw * (STROKE[0] + (STROKE[1] - STROKE[0]) * k / 12)), y) for k in range(13)]
    screen.drag(points, step_delay=0.04)
    time.sleep(1.0)
    steps.pointer_away(session)
    steps.snapshot("02-stroked")
    check(screen.Shot().changed_box(before, session.view), "the stroke changed nothing on screen")

    step("export the sculpted morph as a MOR file")
    sculpted = moved(read_mor(export_mor(session, home, "sculpted.pz2")))
    sculpted_vertices = global_deltas(sculpted, vertices)
    print("  the stroke moved %d vertices: %s" % (len(sculpted_vertices), sorted(sculpted_vertices)))
    check(len(sculpted_vertices) >= 2, "the stroke moved %d vertices" % len(sculpted_vertices))
    sides = {positions[v][0] > 0 for v in sculpted_vertices if abs(positions[v][0]) > 1e-6}
    check(sides == {True, False}, "the stroke moved vertices on one side only")
    twins = {v: w for v in range(len(positions)) for w in range(len(positions))
             if max(abs(positions[v][0] + positions[w][0]), abs(positions[v][1] - positions[w][1]),
                    abs(positions[v][2] - positions[w][2])) < 1e-6}
    for v, d in sculpted_vertices.items():
        check(v in twins, "vertex %d at %s has no mirror twin" % (v, positions[v]))
        e = sculpted_vertices.get(twins[v], (0.0, 0.0, 0.0))
        check(max(abs(d[0] + e[0]), abs(d[1] - e[1]), abs(d[2] - e[2])) <= 1e-6,
              "vertex %d moved by %s, its twin %d by %s: not mirrored" % (v, d, twins[v], e))

    step("set the morph's strength to 50")
    show_morph(session, MORPH)
    steps.set_spinner(session, "Strength", 50)
    session.hide_menu()

    step("write the morphs back into a copy of the character")
    copy_name = "Fixture-sculpted.cr2"

    def choose_cr2(s):
        steps.choose_export_type(s, "CR2 File")
        steps.set_checkbox(s, "Auto-adjust joint parameters", False)
        steps.set_checkbox(s, "Create New OBJ file", False)
        steps.set_checkbox(s, "Export Morphs", True)
        steps.set_checkbox(s, "Setup Full Body Morphs", True)
    copy = session.export("Export...", os.path.dirname(character), copy_name, choose_cr2)
    written, dials = read_character(copy)
    # The import's empty "Default Morph" gets a dial too, but moves nothing.
    check(sorted(dials) == sorted(original_dials + [MORPH, "Default Morph"]),
          "the copy's BODY dials are %s, not the original's %s, '%s' and 'Default Morph'"
          % (dials, original_dials, MORPH))
    check(not [actor for actor, channels in written.items() if "Default Morph" in channels],
          "the empty morph 'Default Morph' has channels in the copy")
    for actor, channels in original.items():
        for name, target in channels.items():
            check(written.get(actor, {}).get(name, {}).get("text") == target["text"],
                  "the channel '%s' of %s differs in the copy" % (name, actor))
    injected = {actor: channels[MORPH] for actor, channels in written.items() if MORPH in channels}
    check(injected, "the copy holds no channel of the morph '%s'" % MORPH)
    for actor, target in injected.items():
        check(target["dial"] == MORPH, "%s's channel '%s' names the dial %s" % (actor, MORPH, target["dial"]))
        check(target["numbDeltas"] == len(vertices[actor.split(":")[0]]),
              "%s's channel counts %s vertices; the part has %d" % (actor, target["numbDeltas"],
                                                                   len(vertices[actor.split(":")[0]])))
        check(target["indexes"] == len(target["deltas"]), "%s's channel announces %s deltas and holds %d"
              % (actor, target["indexes"], len(target["deltas"])))
    copied = moved({actor: target["deltas"] for actor, target in injected.items()})
    check(set(copied) == set(sculpted), "the copy moves the parts %s, the morph %s" % (sorted(copied),
                                                                                   sorted(sculpted)))
    worst = 0.0
    for actor, lines in sculpted.items():
        check(set(lines) == set(copied[actor]), "%s: the copy moves %s, the morph %s"
              % (actor, sorted(copied[actor]), sorted(lines)))
        for number, delta in lines.items():
            error = max(abs(a - b) for a, b in zip(delta, copied[actor][number]))
            worst = max(worst, error)
            check(error <= WRITTEN_PRECISION, "%s vertex %d: the copy says %s, the morph %s"
                  % (actor, number, copied[actor][number], delta))
    print("  the copy's deltas are the morph's within %.2g" % worst)

    step("quit, start again and import the copy")
    session.quit()
    complaints = session.complaints()
    session = steps.Session(program, home, elsewhere)
    session.park_menu()
    import_character(session, copy)

    step("the re-imported morph at full strength, the figure exported as an OBJ file")
    labels = show_morph(session, MORPH)
    # What came from a character is the host's: read-only, at strength 0.
    check("Read Only" in labels, "the re-imported morph is not read-only: %s" % labels)
    steps.set_spinner(session, "Strength", 100)
    session.hide_menu()
    shape = session.export("Export...", home, "reimported.obj", lambda s: steps.choose_export_type(s, "OBJ File"))
    exported, _, _, _ = steps.read_obj(shape)
    check(len(exported) == len(positions), "the exported figure has %d vertices, not %d"
          % (len(exported), len(positions)))
    # Each vertex is where the copy's deltas put it (the OBJ file has eight
    # decimals too); every other morph is at strength 0 or moves nothing.
    copied_vertices = global_deltas(copied, vertices)
    worst = 0.0
    for v, (base, out) in enumerate(zip(positions, exported)):
        delta = copied_vertices.get(v, (0.0, 0.0, 0.0))
        error = max(abs(b + d - o) for b, d, o in zip(base, delta, out))
        worst = max(worst, error)
        check(error <= 2 * WRITTEN_PRECISION + 1e-7, "vertex %d is at %s; the copy's deltas put it at %s"
              % (v, out, tuple(b + d for b, d in zip(base, delta))))
    print("  the re-imported figure is where the copy's deltas put it within %.2g" % worst)

    step("quit")
    session.quit()
    complaints += session.complaints()
    check(not complaints, "the toolkit complained %d times, first: %s" % (len(complaints), complaints[:3]))
    steps.end()


if __name__ == "__main__":
    steps.run_main(main)
