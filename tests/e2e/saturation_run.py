#!/usr/bin/env python3
"""A colour adjustment run in a real window: a figure and a flat colour map
of middle saturation, written here, are imported; the map is dragged from the
manager onto the figure; the Color Adjustment Brush paints one stroke with
the blend "Saturation Up-Down" (Saturation Up) at full strength and hardness;
the map is exported.

The exported map is judged against the blend's formula worked out here from
the map's colour o: with the white source (no brush image) and the starting
low saturation cutoff, o's saturation S (between 26 and 254) is raised to 255,
t = HLS-to-RGB(H, L, 255), and each painted texel is
o + trunc((t - o) x a / 255) for its stroke alpha a; the centre of the stroke
(texels whose neighbours all changed too) has a = 255, so there the texel is t
exactly. Every changed texel must be o moved toward t by one a for all three
channels, and the texels away from the stroke keep o.

    saturation_run.py <tarvix executable> <shared data folder> <folder for screenshots>"""

import os
import re
import shutil
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import steps  # noqa: E402  (re-runs this script inside a D-Bus session)
import screen  # noqa: E402
from steps import check, step  # noqa: E402

program, data, shots = sys.argv[1:4]
# The map's colour: hue byte 12, lightness 125, saturation 71 (in the range
# that Saturation Up raises to full at once).
COLOUR = (160, 110, 90)
MAP_SIZE = 512


def f32(value):
    """The value rounded to single precision, as the conversion computes."""
    return struct.unpack("f", struct.pack("f", value))[0]


def rgb_to_hls(r, g, b):
    """Hue, lightness and saturation bytes by integer arithmetic (divisions
    truncate toward zero)."""
    def div(a, b):
        q = abs(a) // abs(b)
        return q if (a >= 0) == (b > 0) else -q
    high, low = max(r, g, b), min(r, g, b)
    lightness = (high + low) // 2
    if high == low:
        return 0, lightness, 0
    spread = high - low
    saturation = div(spread * 255, high + low if lightness <= 127 else 510 - high - low)
    sector = 0
    if r == high:
        sector = div((g - b) * 255, spread)
    if g == high:
        sector = div((b - r) * 255, spread) + 510
    if b == high:
        sector = div((r - g) * 255, spread) + 1020
    if lightness == 255:
        return 0, 255, 0
    return div(sector, 6) % 256, lightness, saturation


def hls_to_rgb(h, l, s):
    """Bytes of a hue, lightness and saturation triple, worked in single
    precision, each channel rounded half up."""
    if l == 255:
        return 255, 255, 255
    if l == 0:
        return 0, 0, 0
    if s == 0:
        return l, l, l
    lf, sf = f32(l / 255.0), f32(s / 255.0)
    m2 = f32(lf * f32(1.0 + sf)) if lf <= 0.5 else f32(f32(lf + sf) - f32(lf * sf))
    m1 = f32(f32(2.0 * lf) - m2)
    hue = f32(f32(h / 255.0) * 360.0)

    def channel(angle):
        angle = f32(angle)
        if angle > 360.0:
            angle = f32(angle - 360.0)
        if angle < 0.0:
            angle = f32(angle + 360.0)
        if angle < 60.0:
            value = f32(m1 + f32(f32(f32(m2 - m1) * angle) / 60.0))
        elif angle < 180.0:
            value = m2
        elif angle < 240.0:
            value = f32(m1 + f32(f32(f32(m2 - m1) * f32(240.0 - angle)) / 60.0))
        else:
            value = m1
        scaled = f32(value * 255.0)
        whole = int(scaled)
        return whole + (1 if scaled - whole >= 0.5 else 0)
    return channel(hue + 120.0), channel(hue), channel(hue - 120.0)


def saturation_up_target(colour):
    """The colour the blend moves a texel toward at full alpha, with a white
    source (brightness 255) and the starting cutoff (table entry 255 for
    saturations 26 to 254)."""
    h, l, s = rgb_to_hls(*colour)
    check(26 <= s <= 254, "the map's colour has saturation %d, outside the range raised at once" % s)
    raised = min(255, s + 255 * 255 // 255)
    return hls_to_rgb(h, l, raised)


def blended(o, t, a):
    return tuple(oc + int((tc - oc) * a / 255) for oc, tc in zip(o, t))


def main():
    home, elsewhere = steps.begin(shots)
    figure = os.path.join(home, "figure.obj")
    shutil.copy(os.path.join(data, "makehuman", "proxies", "female1605.obj"), figure)
    flat = os.path.join(home, "flat.png")
    subprocess.run(["convert", "-size", "%dx%d" % (MAP_SIZE, MAP_SIZE), "xc:rgb(%d,%d,%d)" % COLOUR, "PNG24:" + flat],
                   check=True)
    target = saturation_up_target(COLOUR)
    print("  the map's colour %s, the blend's target %s (hue, lightness, saturation %s)"
          % (COLOUR, target, rgb_to_hls(*COLOUR)))

    session = steps.start_with_figure(program, home, elsewhere, figure)
    session.hide_menu()
    steps.pointer_away(session)
    figure_box = steps.grey_box(screen.Shot(), session.view)
    check(figure_box, "the main viewport shows no figure")
    fx, fy, fw, fh = figure_box

    step("import the flat map and drag it onto the figure")
    session.import_file(flat, "Import... PNG")
    check(session.heading("Manager"), "the manager did not show the imported map")
    time.sleep(0.5)
    manager = session.panel_box("Manager")
    row = steps.selected_row(screen.Shot(), manager)
    check(row, "the manager shows no highlighted map")
    start = (manager[0] + 60, row)
    end = (fx + fw // 2, fy + fh // 3)
    screen.drag([start] + [(start[0] + (end[0] - start[0]) * k // 12, start[1] + (end[1] - start[1]) * k // 12)
                           for k in range(1, 13)], step_delay=0.05)
    session.newest_message(re.escape('> Applied the map "flat.png" to the "Color" channel of the material "figure" '
                                     'in the object "figure.obj".'))

    step("choose the Color Adjustment Brush with Saturation Up")
    session.show_menu()
    session.choose("Paint Tools")
    check(session.heading("Paint Tools"), "Paint Tools did not show the list of paint tools")
    session.choose("Color Adjustment Brush")
    check(session.heading("Color Adjustment Brush"), "the chosen tool is not the Color Adjustment Brush")
    steps.choose_blend(session, "Saturation Up-Down")
    steps.set_spinner(session, "Strength", 100)
    steps.set_spinner(session, "Hardness", 100)
    session.hide_menu()

    step("paint a stroke across the chest")
    y = fy + int(fh / 3)
    points = [(fx + int(fw * (0.42 + 0.16 * k / 20)), y) for k in range(21)]
    screen.drag(points, step_delay=0.04)
    time.sleep(1.5)
    steps.pointer_away(session)
    steps.snapshot("02-painted")

    step("export the map")
    exported = session.export("Export...", home, "exported.png")
    width, height, pixels = screen.read_picture(exported)
    check((width, height) == (MAP_SIZE, MAP_SIZE), "the exported map is %dx%d" % (width, height))

    def texel(x, y):
        i = (y * width + x) * 3
        return tuple(pixels[i:i + 3])
    changed = {(x, y) for y in range(height) for x in range(width) if texel(x, y) != COLOUR}
    check(len(changed) > 50, "the stroke changed only %d texels of the map" % len(changed))
    alphas = {}
    for x, y in changed:
        found = [a for a in range(1, 256) if blended(COLOUR, target, a) == texel(x, y)]
        check(found, "texel (%d, %d) is %s: no stroke alpha moves %s toward %s to it"
              % (x, y, texel(x, y), COLOUR, target))
        alphas[(x, y)] = found
    centre = [p for p in changed if all((p[0] + dx, p[1] + dy) in changed for dx in (-2, -1, 0, 1, 2)
                                        for dy in (-2, -1, 0, 1, 2))]
    check(len(centre) > 10, "the stroke has only %d texels inside its painted area" % len(centre))
    wrong = [p for p in centre if texel(*p) != target]
    print("  %d texels changed, %d at the stroke's centre; %d of those are the target %s"
          % (len(changed), len(centre), len(centre) - len(wrong), target))
    check(not wrong, "%d centre texels are not the blend's target %s, e.g. %s at %s"
          % (len(wrong), target, texel(*wrong[0]) if wrong else None, wrong[0] if wrong else None))

    step("quit")
    steps.quit_and_end(session)


if __name__ == "__main__":
    steps.run_main(main)
