#!/usr/bin/env python3
"""The primary colour in a real window, as an artist sets it: through the
brush tip page's colour dialog; a stroke of the colour brush on base.obj
(given a white colour map by the paint setup wizard) then leaves exactly
that colour, mixed with the white where the soft brush thins out, in the
exported map.

    colour_run.py <tarvix executable> <installation folder> <shared data folder> <folder for screenshots>"""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import panel_steps as steps  # noqa: E402  (first: it re-runs the script inside a D-Bus session)
import accessible  # noqa: E402
import screen  # noqa: E402

check, step = steps.check, steps.step

COLOUR = (30, 144, 200)


def on_blend(pixel, colour, slack=3):
    """True when the pixel is white and `colour` mixed in some proportion
    (what a soft brush of that colour leaves on a white map)."""
    t = None
    for p, c in zip(pixel, colour):
        if 255 - c > 40:
            t = (255 - p) / (255 - c)
            break
    if t is None or t < -0.02 or t > 1.02:
        return False
    return all(abs(p - (255 - t * (255 - c))) <= slack for p, c in zip(pixel, colour))


def body():
    started_at, home, base, session, view = steps.start_with_figure("colour")

    step("give every material a white colour map with the paint setup wizard")
    steps.select_all(session)
    steps.run_wizard(session, [("Color", True), ("Bump", False), ("Auto-UV map", False)], size=(1024, 1024))
    session.newest_message(r'> "Paint Setup Wizard" complete', timeout=60)

    step("set the primary colour on the brush tip page")
    steps.set_primary_colour(session, COLOUR)
    session.hide_menu()
    swatch = steps.primary_swatch(session)
    check(swatch == COLOUR, "the primary swatch shows %s, not %s" % (swatch, COLOUR))

    step("paint a stroke across the chest")
    session.show_menu()
    session.choose("Paint Tools", "Paint Brush")
    check(session.heading("Paint Brush"), "the chosen tool is not the colour brush")
    session.hide_menu()
    steps.park(session)
    figure = steps.grey_box(screen.Shot(), view)
    check(figure, "the main viewport shows no figure")
    fx, fy, fw, fh = figure
    y = fy + fh // 4
    steps.stroke(session, [(fx + fw * (35 + k) // 100, y) for k in range(0, 31, 2)])
    steps.snapshot("02-painted")

    step("export the map: the stroke has the primary colour")
    width, height, pixels = steps.export_map(session, home, "painted.png")
    painted = full = off = 0
    for i in range(0, width * height * 3, 3):
        pixel = tuple(pixels[i:i + 3])
        if pixel == (255, 255, 255):
            continue
        painted += 1
        full += all(abs(p - c) <= 2 for p, c in zip(pixel, COLOUR))
        off += not on_blend(pixel, COLOUR)
    print("  %d painted texels, %d of them the full colour, %d off its blend with white" % (painted, full, off))
    check(painted > 100, "the exported map holds only %d painted texels" % painted)
    check(full > 20, "only %d texels have the primary colour %s" % (full, COLOUR))
    check(off == 0, "%d painted texels are no blend of white and %s" % (off, COLOUR))

    steps.finish([session], started_at)


if __name__ == "__main__":
    steps.main(body)
