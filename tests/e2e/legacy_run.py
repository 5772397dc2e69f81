#!/usr/bin/env python3
"""Renaming in a real window, on the figure base.obj, while the hidden
OpenGL front end follows the scene: a new material made through the
Materials panel (every new material gets its editor window, built hidden
under the viewports) is renamed in the manager tree; then the viewports'
hot keys still act (O shows and hides the wireframe overlay, Ctrl+U and
Ctrl+A clear and select all), and letters and Enter typed on the canvas
rename nothing.

The hidden front end's own rename window is asked for only by its own
menus and nodes, which the viewports cover; the renames an artist makes go
through the manager tree.

    legacy_run.py <tarvix executable> <installation folder> <shared data folder> <folder for screenshots>"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import panel_steps as steps  # noqa: E402  (first: it re-runs the script inside a D-Bus session)
import screen  # noqa: E402

check, step = steps.check, steps.step

NEW_NAME = "Scales"


def body():
    started_at, home, base, session, view = steps.start_with_figure("legacy")

    step("a new material through the Materials panel")
    steps.select_all(session)
    session.show_menu()
    row = steps.row_height(session)
    x, y = steps.manager_section(session, "Materials")
    steps.open_row(x, y)
    # The figure's own material is the first row below the folder.
    base_row = (x + 20, y + row)
    screen.click(base_row[0], base_row[1], settle=0.8)
    check(session.heading("base"), "the figure's material 'base' did not show its panel")
    session.choose("Create New Material...")
    new_row = (x + 20, y + 2 * row)
    check(steps.show_row(session, new_row, "New Material", base_row),
          "no row 'New Material' below 'base' after creating it")
    steps.snapshot("02-new-material")

    step("rename it in the manager tree")
    steps.rename_row(session, new_row, NEW_NAME)
    check(steps.show_row(session, new_row, NEW_NAME, base_row),
          "the material's row does not show its new name '%s'" % NEW_NAME)
    steps.snapshot("03-renamed")

    step("the viewports' hot keys act after the rename")
    session.hide_menu()
    steps.park(session)
    before = screen.Shot()
    session.activate()
    screen.key("o", settle=1.5)
    steps.park(session)
    overlay = screen.Shot()
    steps.snapshot("04-wireframe-overlay")
    changed = overlay.changed_box(before, view)
    check(changed, "O showed no wireframe overlay in the main viewport")
    print("  O changed the main viewport in %s" % (changed,))
    session.activate()
    screen.key("o", settle=1.5)
    steps.park(session)
    check(not screen.Shot().changed_box(before, view), "a second O did not take the wireframe overlay away")
    session.activate()
    screen.key("ctrl+u", settle=0.5)
    session.newest_message(r"> Clearing the current selection")
    steps.select_all(session)

    step("letters and Enter typed on the canvas rename nothing")
    session.activate()
    screen.type_text("xy", settle=0.3)
    screen.key("Return", settle=0.8)
    session.show_menu()
    check(steps.show_row(session, new_row, NEW_NAME, base_row), "typing on the canvas renamed the material")

    steps.finish([session], started_at)


if __name__ == "__main__":
    steps.main(body)
