#!/usr/bin/env python3
"""The paint brushes beyond the colour brush in a real window, on a flat
panel written here: a 16 x 12 grid facing the front view, its UV layout the
middle 90 % of the map (so the map has texels outside the island for the
bleed), given a white map by the paint setup wizard. The front view shows the
panel without perspective, so a point on the screen and a texel of the
exported map stand in a fixed, measured relation.

1. The Shape Brush draws a band across the panel (the border for the fill).
2. Flood Fill left of the band fills up to the band and no further.
3. The Color Picker takes the exact colour under the pointer into the
   primary colour (the swatch and the colour dialog's value).
4. The Clone Brush, its source picked with Alt+click across the fill's edge,
   copies the source texels into a white part of the map.
5. Bleed Highlighted Maps with Escape held stops and leaves the map byte for
   byte as it was; without Escape the same bleed changes the map.
6. The view zoomed in twice, a "Create from Center" rectangle dragged past
   the viewport's right edge paints the rectangle clipped at that edge.
7. The Projection Brush's snapshot into a read-only folder gives its warning
   and changes nothing; into a writable folder it writes the picture and its
   projection info and sets the tiling to the fixed plane.

    brush_run.py <tarvix executable> <installation folder> <shared data folder> <folder for screenshots>"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import panel_steps as steps  # noqa: E402  (first: it re-runs the script inside a D-Bus session)
import accessible  # noqa: E402
import screen  # noqa: E402

check, step, snapshot = steps.check, steps.step, steps.snapshot

MAP_SIZE = 1024
ISLAND = (0.05, 0.95)  # the UV range the panel covers, either way
WHITE = (255, 255, 255)
BORDER = (30, 60, 90)
FILL = (220, 150, 40)
OTHER = (10, 200, 10)
RECTANGLE = (200, 40, 60)
# Texels this close to an edge between colours may hold either side or a mix
# (the screen's pixels are 1.4 texels wide here, and the fill grows by one pixel).
EDGE = 4
# How far past the island a stroke may paint.
MARGIN = 5


def write_panel(path, cells=32):
    """A 16 x 12 panel in the XY plane facing +Z, cells x cells quads."""
    lines = ["g panel", "usemtl panel"]
    for j in range(cells + 1):
        for i in range(cells + 1):
            lines.append("v %.5f %.5f 0" % (-8 + 16 * i / cells, -6 + 12 * j / cells))
    low, high = ISLAND
    for j in range(cells + 1):
        for i in range(cells + 1):
            lines.append("vt %.5f %.5f" % (low + (high - low) * i / cells, low + (high - low) * j / cells))
    for j in range(cells):
        for i in range(cells):
            a = j * (cells + 1) + i + 1
            corners = (a, a + 1, a + cells + 2, a + cells + 1)
            lines.append("f " + " ".join("%d/%d" % (c, c) for c in corners))
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


class Map:
    """An exported map: its texels by (column, row), rows from v = 1 at the top."""

    def __init__(self, path):
        self.width, self.height, self.pixels = screen.read_picture(path)
        with open(path, "rb") as f:
            self.data = f.read()
        check((self.width, self.height) == (MAP_SIZE, MAP_SIZE), "the map is %dx%d" % (self.width, self.height))

    def at(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.pixels[i:i + 3])

    def row(self, y, x0, x1):
        return [self.at(x, y) for x in range(x0, x1)]


class Panel:
    """Where the panel shows on the screen, and the texel under a point."""

    def __init__(self, shot, view):
        x0, y0, w, h = view
        mx, my = x0 + w // 2, y0 + h // 2
        check(shot.rgb(mx, my) == WHITE, "the middle of the viewport is %s, not the white panel" % (shot.rgb(mx, my),))
        left = mx
        while shot.rgb(left - 1, my) == WHITE:
            left -= 1
        right = mx
        while shot.rgb(right + 1, my) == WHITE:
            right += 1
        top = my
        while shot.rgb(mx, top - 1) == WHITE:
            top -= 1
        bottom = my
        while shot.rgb(mx, bottom + 1) == WHITE:
            bottom += 1
        self.left, self.top = left, top
        self.width, self.height = right - left + 1, bottom - top + 1
        check(abs(self.width * 3 - self.height * 4) <= 4,
              "the panel shows %dx%d pixels, not 4:3 (a perspective view?)" % (self.width, self.height))

    def point(self, fx, fy):
        """The screen pixel at fractions of the panel's width and height from its top left."""
        return self.left + int(fx * self.width), self.top + int(fy * self.height)

    def texel_x(self, sx):
        """The map column under the left edge of screen column sx."""
        low, high = ISLAND
        return (low + (high - low) * (sx - self.left) / self.width) * MAP_SIZE

    def texel_y(self, sy):
        low, high = ISLAND
        return (low + (high - low) * (sy - self.top) / self.height) * MAP_SIZE

    def texels_per_pixel(self):
        """Across and down (the map is square, the panel 4:3)."""
        return (ISLAND[1] - ISLAND[0]) * MAP_SIZE / self.width, (ISLAND[1] - ISLAND[0]) * MAP_SIZE / self.height

    def island(self):
        """The island's texel box (first column, first row, end column, end row)."""
        low, high = ISLAND
        return int(low * MAP_SIZE) + 1, int(low * MAP_SIZE) + 1, int(high * MAP_SIZE) - 1, int(high * MAP_SIZE) - 1


def choose_tool(session, name, settings=()):
    """Paint Tools > name, then the number fields given as (label, value)."""
    session.show_menu()
    session.choose("Paint Tools", name)
    check(session.heading(name), "the chosen tool is not '%s'" % name)
    for label, value in settings:
        steps.type_into_field(session, label, value)
    session.hide_menu()
    steps.park(session)


def export(session, home, name):
    path = os.path.join(home, name)
    steps.export_map(session, home, name)
    return Map(path)


def expect_runs(texels, y, runs, what):
    """Along row y the texels hold the given colours over the given column
    ranges ((first, end, colour), ends excluded), leaving EDGE texels out
    beside each boundary."""
    for first, end, colour in runs:
        for x in range(int(first) + EDGE, int(end) - EDGE):
            found = texels.at(x, y)
            check(found == colour, "%s: texel (%d, %d) is %s, not %s" % (what, x, y, found, colour))


def drag(points):
    screen.drag(points, step_delay=0.04)
    time.sleep(1.5)


def body():
    started_at = time.time()
    home = tempfile.mkdtemp(prefix="tarvix-home-")
    panel_obj = os.path.join(home, "panel.obj")
    write_panel(panel_obj)
    steps.start_window_manager()
    step("start the program and import panel.obj")
    session = steps.start("brush", home)
    steps.import_path(session, panel_obj, "Import... OBJ File")
    session.newest_message(r"> Framing viewport around all objects")

    step("give the panel a white map with the paint setup wizard")
    steps.select_all(session)
    steps.run_wizard(session, [("Color", True), ("Bump", False), ("Auto-UV map", False)], size=(MAP_SIZE, MAP_SIZE))
    session.newest_message(r'> "Paint Setup Wizard" complete', timeout=60)
    session.hide_menu()
    steps.park(session)
    view = steps.main_view(session)
    panel = Panel(screen.Shot(), view)
    print("  the panel shows at (%d, %d), %dx%d pixels" % (panel.left, panel.top, panel.width, panel.height))
    island = panel.island()
    snapshot("01-white-panel")

    step("a band of the border colour across the panel with the Shape Brush")
    steps.set_primary_colour(session, BORDER)
    session.show_menu()
    session.choose("Paint Tools", "Shape Brush")
    check(session.heading("Shape Brush"), "the chosen tool is not the Shape Brush")
    steps.set_check(session, "Create from Center", False)
    steps.type_into_field(session, "Hardness", 100)
    session.hide_menu()
    steps.park(session)
    band_left, _ = panel.point(0.45, 0)
    band_right = band_left + 40
    top, bottom = panel.top - 30, panel.top + panel.height + 30
    drag([(band_left, top)] + [(band_left + 40 * k // 12, top + (bottom - top) * k // 12) for k in range(1, 13)])
    steps.park(session)
    snapshot("02-band")
    # The band as drawn: its first and last columns on the screen, top to bottom of the panel.
    shot = screen.Shot()
    columns = [x for x in range(panel.left, panel.left + panel.width) if shot.rgb(x, panel.top + panel.height // 2) == BORDER]
    check(columns, "the band shows nowhere on the panel")
    band_left, band_right = columns[0], columns[-1] + 1
    check(band_right - band_left == len(columns) and abs(len(columns) - 40) <= 2,
          "the band is not one run of 40 columns: %d columns from %d" % (len(columns), band_left))
    for y in (panel.top, panel.top + panel.height - 1):
        check([shot.rgb(x, y) for x in (band_left, band_right - 1)] == [BORDER, BORDER],
              "the band does not reach the panel's edge at row %d" % y)

    step("flood fill left of the band stops at the band")
    steps.set_primary_colour(session, FILL)
    choose_tool(session, "Flood Fill", [("Strength", 100), ("Hardness", 100)])
    screen.click(*panel.point(0.2, 0.5), settle=1.5)
    steps.park(session)
    snapshot("03-filled")
    filled = export(session, home, "filled.png")
    band = (panel.texel_x(band_left), panel.texel_x(band_right))
    print("  the band covers map columns %.1f to %.1f" % band)
    for y in range(island[1] + EDGE, island[3] - EDGE, 7):
        expect_runs(filled, y, [(island[0], band[0], FILL), (band[0], band[1], BORDER), (band[1], island[2], WHITE)],
                    "the filled map")
    # (Painting runs on a texel or two past the island, so seams take no gaps.)
    for y in (0, island[1] - MARGIN, island[3] + MARGIN, MAP_SIZE - 1):
        check(set(filled.row(y, 0, MAP_SIZE)) == {WHITE}, "the map's row %d outside the panel is not all white" % y)
    check(set(filled.row(MAP_SIZE // 2, 0, island[0] - MARGIN)) == {WHITE}, "the fill reached left of the panel")

    step("the Color Picker takes the colour under the pointer")
    choose_tool(session, "Color Picker")
    pick = (band_left + 20, panel.point(0, 0.7)[1])
    under = screen.Shot().rgb(*pick)
    check(under == BORDER, "the band shows %s on the screen, not %s" % (under, BORDER))
    check(steps.primary_swatch(session) == FILL, "the primary colour is not the fill's before the pick")
    screen.click(*pick, settle=1.0)
    steps.park(session)
    swatch = steps.primary_swatch(session)
    check(swatch == under, "the primary swatch shows %s after the pick, not the %s under the pointer" % (swatch, under))
    named = steps.primary_colour_name(session)
    check(named == "#%02X%02X%02X" % under, "the colour dialog holds %s, not the picked %s" % (named, under))
    print("  picked %s, the colour dialog holds %s" % (under, named))

    step("the Clone Brush copies the Alt-clicked region")
    choose_tool(session, "Clone Brush", [("Strength", 100), ("Hardness", 100)])
    # The source straddles the fill's edge at the band; the copy goes right of the band.
    source = (band_left, panel.point(0, 0.3)[1])
    target = (panel.point(0.75, 0)[0], panel.point(0, 0.55)[1])
    screen.run("xdotool", "mousemove", "--sync", str(source[0]), str(source[1]))
    time.sleep(0.3)
    screen.run("xdotool", "keydown", "alt", "click", "1", "keyup", "alt")
    time.sleep(0.8)
    drag([(target[0] + k * 3, target[1]) for k in range(0, 11)])
    steps.park(session)
    snapshot("04-cloned")
    cloned = export(session, home, "cloned.png")
    scale = panel.texels_per_pixel()
    shift = ((source[0] - target[0]) * scale[0], (source[1] - target[1]) * scale[1])
    copied = {FILL: 0, BORDER: 0}
    x0, x1 = int(band[1]) + EDGE, island[2]
    for y in range(island[1], island[3]):
        for x in range(x0, x1):
            colour = cloned.at(x, y)
            if colour == WHITE:
                continue
            check(filled.at(x, y) == WHITE, "texel (%d, %d) changed before the clone" % (x, y))
            if colour not in copied:
                continue
            copied[colour] += 1
            # The copy of a texel that shows one colour whole is that colour at the source.
            sx, sy = x + shift[0], y + shift[1]
            around = {filled.at(int(sx) + dx, int(sy) + dy) for dx in (-1, 0, 1, 2) for dy in (-1, 0, 1, 2)}
            check(colour in around, "texel (%d, %d) became %s; the source around (%.1f, %.1f) holds %s"
                  % (x, y, colour, sx, sy, sorted(around)))
    print("  copied %d texels of the fill and %d of the border" % (copied[FILL], copied[BORDER]))
    check(copied[FILL] > 100 and copied[BORDER] > 100, "the copy holds too little of the source: %s" % copied)
    for y in range(island[1] + EDGE, island[3] - EDGE, 7):
        expect_runs(cloned, y, [(island[0], band[0], FILL)], "left of the band after the clone")

    step("a Create from Center rectangle dragged past the viewport's edge is clipped there")
    session.activate()
    screen.run("xdotool", "mousemove", "--sync", *map(str, panel.point(0.5, 0.5)))
    screen.key("F2", settle=0.5)
    session.newest_message(r'> Using the "Zoom View" tool\.')
    screen.run("xdotool", "click", "1")
    time.sleep(1)
    steps.set_primary_colour(session, RECTANGLE)
    session.show_menu()
    session.choose("Paint Tools", "Shape Brush")
    check(session.heading("Shape Brush"), "the chosen tool is not the Shape Brush")
    steps.set_check(session, "Create from Center", True)
    session.hide_menu()
    steps.park(session)
    before = screen.Shot()
    snapshot("06-zoomed")
    middle_y = view[1] + view[3] * 2 // 3
    # The viewport's last column: the white panel fills it when zoomed in.
    edge = view[0] + view[2] - 10
    while before.rgb(edge + 1, middle_y) == WHITE:
        edge += 1
    centre = (edge - 120, middle_y)
    corner = (edge + 40, middle_y + 70)
    drag([(centre[0] + (corner[0] - centre[0]) * k // 15, centre[1] + (corner[1] - centre[1]) * k // 15)
          for k in range(16)])
    steps.park(session)
    after = screen.Shot()
    snapshot("07-rectangle")
    check(session.process.poll() is None, "the program ended during the drag")
    painted = [(x, y) for y in range(view[1], view[1] + view[3]) for x in range(view[0], after.width)
               if after.rgb(x, y) == RECTANGLE]
    check(painted, "the rectangle painted nothing on the screen")
    xs, ys = [p[0] for p in painted], [p[1] for p in painted]
    box = (min(xs), min(ys), max(xs), max(ys))
    wanted = (2 * centre[0] - corner[0], 2 * centre[1] - corner[1], edge, corner[1])
    print("  the rectangle shows at %s; dragged from %s to %s, the viewport's edge at %d" % (box, centre, corner, edge))
    check(all(abs(a - b) <= 2 for a, b in zip(box, wanted)),
          "the rectangle shows at %s on the screen, not clipped to %s" % (box, wanted))
    check(len(painted) == (box[2] - box[0] + 1) * (box[3] - box[1] + 1), "the rectangle on the screen has holes")
    changed = after.changed_box(before, (view[0], view[1], box[0] - view[0] - 2, view[3]))
    check(changed is None, "the screen changed left of the rectangle, at %s" % (changed,))
    clipped = export(session, home, "clipped.png")
    texels = [(x, y) for y in range(MAP_SIZE) for x in range(MAP_SIZE) if clipped.at(x, y) == RECTANGLE]
    check(texels, "the map holds no texel of the rectangle")
    txs, tys = [p[0] for p in texels], [p[1] for p in texels]
    tbox = (min(txs), min(tys), max(txs), max(tys))
    check(len(texels) == (tbox[2] - tbox[0] + 1) * (tbox[3] - tbox[1] + 1),
          "the rectangle's texels are no solid rectangle in the map (box %s, %d texels)" % (tbox, len(texels)))
    # Zoomed in twice, a screen pixel covers half the texels it did.
    for name, pixels, texel_span, per_pixel in (("width", box[2] - box[0] + 1, tbox[2] - tbox[0] + 1, scale[0] / 2),
                                                ("height", box[3] - box[1] + 1, tbox[3] - tbox[1] + 1, scale[1] / 2)):
        check(abs(texel_span - pixels * per_pixel) <= 2 * per_pixel + 1,
              "the rectangle is %d texels in %s for %d pixels on the screen (%.2f texels a pixel)"
              % (texel_span, name, pixels, per_pixel))
    print("  the rectangle covers map texels %s" % (tbox,))

    step("a projection snapshot into a read-only folder warns and changes nothing")
    locked = os.path.join(home, "locked")
    os.mkdir(locked)
    steps.make_read_only(locked)
    tiling = steps.tiling_type(session)
    check(tiling == "Viewport Plane", "the tiling's Type reads '%s' before any snapshot, not 'Viewport Plane'" % tiling)
    session.show_menu()
    session.choose("Paint Tools", "Projection Brush")
    check(session.heading("Projection Brush"), "the chosen tool is not the Projection Brush")
    session.hide_menu()
    steps.park(session)
    before = screen.Shot()
    session.show_menu()
    session.press("Take Snapshot")
    picture = os.path.join(locked, "projection.png")
    steps.save_as(session, picture)
    # The warning above the image file's own refusal, each wrapped over as
    # many lines of the list as the folder's path takes.
    warned = ["! The snapshot could not be written to %s; the tiling is unchanged" % picture,
              "! The image file %s cannot be written" % picture]

    def warnings():
        return steps.begins_with_messages([text for text, _ in session.ui.message_rows()[:8]], warned)
    check(session.ui.wait(warnings, timeout=20),
          "the message list does not begin with %s: %s" % (warned, session.ui.message_rows()[:6]))
    check(os.listdir(locked) == [], "the read-only folder holds %s" % os.listdir(locked))
    session.hide_menu()
    steps.park(session)
    check(screen.Shot().changed_box(before, view) is None, "the viewport changed after the failed snapshot")
    check(steps.tiling_type(session) == tiling, "the tiling changed after the failed snapshot")

    step("the same snapshot into a writable folder writes it and sets the tiling")
    open_folder = os.path.join(home, "open")
    os.mkdir(open_folder)
    session.show_menu()
    session.choose("Paint Tools", "Projection Brush")
    session.press("Take Snapshot")
    steps.save_as(session, os.path.join(open_folder, "projection.png"))
    check(session.ui.wait(lambda: sorted(os.listdir(open_folder)) == ["projection.png", "projection.projectionInfo"],
                          timeout=20), "the snapshot wrote %s" % sorted(os.listdir(open_folder)))
    tiling = steps.tiling_type(session)
    check(tiling == "Fixed Plane", "the tiling's Type reads '%s' after the snapshot, not 'Fixed Plane'" % tiling)

    step("the whole-map bleed with Escape held stops and changes nothing")
    session.show_menu()
    # The bleed works on the maps highlighted in the manager: the panel's map,
    # the first row in the Image Maps folder.
    row = steps.row_height(session)
    x, y = steps.manager_section(session, "Image Maps")
    steps.open_row(x, y)
    screen.click(x + 20, y + row, settle=0.8)
    snapshot("05-map-highlighted")
    session.choose("Paint Tools", "Bleed UV Seams Brush")
    check(session.heading("Bleed UV Seams Brush"), "the chosen tool is not the bleed brush")
    # This map bleeds in a fraction of a second, before any progress shows,
    # so Escape goes down before the button is clicked and stays down until
    # the bleed has answered: the bleed sees it whether it looks while it
    # runs or as it ends. The press goes into the Outer Radius field, which
    # keeps it from the hot keys (pressed elsewhere it would cancel
    # everything at once, before the button's command runs); its repeats,
    # which go to the button once clicked, must do nothing.
    steps.type_into_field(session, "Outer Radius", 16)
    button = steps.menu_node(session, "Bleed Highlighted Maps", "push button")
    bx, by = accessible.centre(button)
    screen.run("xdotool", "mousemove", "--sync", str(bx), str(by))
    time.sleep(0.3)
    cancelled_text = "> Bleeding cancelled: the maps are unchanged"
    screen.run("xdotool", "keydown", "Escape")
    try:
        time.sleep(0.2)
        clicked = time.time()
        screen.run("xdotool", "click", "1")
        said = session.ui.wait(lambda: session.ui.message_rows()[:1] == [(cancelled_text, True)], timeout=30)
    finally:
        screen.run("xdotool", "keyup", "Escape")
    check(said, "the bleed did not say '%s': %s" % (cancelled_text, session.ui.message_rows()[:3]))
    print("  the cancel showed %.1f s after the click" % (time.time() - clicked))
    check(session.ui.window(steps.MENU_TITLE), "the menu frame closed: Escape reached the hot keys")
    time.sleep(0.5)
    cancelled = export(session, home, "cancelled.png")
    # (Only the snapshots came after the rectangle's export, and they paint nothing.)
    check(cancelled.data == clipped.data, "the map exported after the cancelled bleed differs from the one before")

    step("the same bleed without Escape changes the map outside the island")
    session.show_menu()
    session.choose("Paint Tools", "Bleed UV Seams Brush")
    session.press("Bleed Highlighted Maps")
    session.newest_message(r"> Bled the texture seams for 1 maps", timeout=60)
    session.hide_menu()
    bled = export(session, home, "bled.png")
    y = MAP_SIZE // 2
    outside = bled.row(y, island[0] - 2 * MARGIN, island[0] - MARGIN)
    check(set(outside) == {FILL}, "the bleed did not carry the fill out of the island: %s" % outside)

    step("quit")
    session.quit()
    steps.undo_read_only(locked)
    steps.finish([session], started_at)
    shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    steps.main(body)
