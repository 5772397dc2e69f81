#!/usr/bin/env python3
"""The paint setup wizard in a real window, as an artist runs it: base.obj
imported and all of it selected with Ctrl+A, the wizard's "Auto-UV map" on
with Color and Bump maps at 1024 x 1024, its Execute button pressed and the
question answered OK. The completion message comes, the two new maps are
rows of the manager's Image Maps folder and the figure wears them (its
"NO MAP" marks are gone). Ctrl+Z then takes it all back: the manager has no
map again and the viewport shows the figure exactly as before the wizard.

    wizard_run.py <tarvix executable> <installation folder> <shared data folder> <folder for screenshots>"""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import panel_steps as steps  # noqa: E402  (first: it re-runs the script inside a D-Bus session)
import screen  # noqa: E402

check, step = steps.check, steps.step


def map_names(session, row):
    """The texts of the menu frame's labels after a click on each of the
    first two rows below the manager's Image Maps folder (a map's row shows
    the map's panel, headed by its name)."""
    x, y = steps.manager_section(session, "Image Maps")
    shown = []
    for k in (1, 2):
        screen.click(x + 20, y + k * row, settle=1.0)
        shown += [text for role, text in steps.describe(session) if role == "label" and text.endswith(".PNG")]
    return sorted(set(shown))


def body():
    started_at, home, base, session, view = steps.start_with_figure("wizard")
    steps.select_all(session)
    session.show_menu()
    row = steps.row_height(session)
    # The folder opened: without maps it shows one row, "( empty )".
    steps.open_row(*steps.manager_section(session, "Image Maps"))
    check(map_names(session, row) == [], "the manager lists maps before the wizard")
    session.hide_menu()
    steps.park(session)
    before = screen.Shot()
    unmapped_red = before.count(view, steps.red)
    check(unmapped_red > 50, "the figure without maps does not show the red 'NO MAP' marks")

    step("run the wizard: auto-UV, Color and Bump at 1024 x 1024")
    steps.run_wizard(session, [("Color", True), ("Bump", True), ("Auto-UV map", True)], size=(1024, 1024))
    session.newest_message(r'> "Paint Setup Wizard" complete', timeout=90)
    made = map_names(session, row)
    steps.snapshot("01-wizard-done")
    check(made == ["Bump.PNG", "Color.PNG"], "the manager's Image Maps folder shows %s, not the new maps" % made)
    session.hide_menu()
    steps.park(session)
    mapped = screen.Shot()
    check(mapped.count(view, steps.red) < unmapped_red // 10, "the figure still shows 'NO MAP'")

    step("Ctrl+Z takes the wizard's change back")
    session.activate()
    screen.key("ctrl+z", settle=1.5)
    steps.park(session)
    undone = screen.Shot()
    steps.snapshot("02-undone")
    changed = undone.changed_box(before, view)
    check(changed is None, "after Ctrl+Z the viewport differs from before the wizard in %s" % (changed,))
    session.show_menu()
    left = map_names(session, row)
    check(left == [], "after Ctrl+Z the manager still shows the maps %s" % left)
    session.hide_menu()

    steps.finish([session], started_at)


if __name__ == "__main__":
    steps.main(body)
