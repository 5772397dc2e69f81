#!/usr/bin/env python3
"""The menu frame's panels in a real window, as an artist uses them, on the
figure base.obj: a morph's strength spinner changes the figure on screen;
"One Viewport" leaves one viewport; the hotkey panel's Delete is disabled
for a reserved key and enabled for one of the user's own.

    panels_run.py <tarvix executable> <installation folder> <shared data folder> <folder for screenshots>"""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import panel_steps as steps  # noqa: E402  (first: it re-runs the script inside a D-Bus session)
import accessible  # noqa: E402
import screen  # noqa: E402

check, step = steps.check, steps.step

def write_wide_morph(base, path):
    """base.obj with every vertex twice as far from the middle sideways: a
    morph target that changes the figure's outline in the front view."""
    with open(base) as f, open(path, "w") as out:
        for line in f:
            if line.startswith("v "):
                x, y, z = (float(v) for v in line.split()[1:4])
                line = "v %.6f %.6f %.6f\n" % (2.0 * x, y, z)
            out.write(line)


def key_panel(session):
    """The hotkey panel's texts, from its "Key(s): " line on, or None while
    no hotkey's panel shows."""
    def look():
        labels = [text for role, text in steps.describe(session) if role == "label"]
        keys = [i for i, text in enumerate(labels) if text.startswith("Key(s): ")]
        return [labels[keys[0]]] + labels[:keys[0]] if keys else None
    return session.ui.wait(look, timeout=10)


def body():
    started_at, home, base, session, view = steps.start_with_figure("panels")

    step("a morph's strength spinner changes the figure on screen")
    wide = os.path.join(home, "wide.obj")
    write_wide_morph(base, wide)
    steps.import_path(session, wide, "Import... OBJ File", [("As Morph Target", True)])
    time.sleep(1)
    session.show_menu()
    row = steps.row_height(session)
    x, y = steps.manager_section(session, "Morphs")
    steps.open_row(x, y)
    steps.snapshot("03-morphs-open")
    # The imported morph is the second row below its folder, after the figure's own.
    screen.click(x + 20, y + 2 * row, settle=0.8)
    steps.check(session.ui.wait_for(steps.MENU_TITLE, "Strength", "label", timeout=10),
                "the morph's panel with its strength spinner did not appear: %s" % steps.describe(session)[-12:])
    session.hide_menu()
    steps.park(session)
    before = screen.Shot()
    session.show_menu()
    steps.type_into_field(session, "Strength", 0)
    session.hide_menu()
    steps.park(session)
    after = screen.Shot()
    steps.snapshot("04-morph-at-0")
    changed = after.changed_box(before, view)
    check(changed and changed[2] > view[2] // 8, "the figure did not change on screen (changed: %s)" % (changed,))
    print("  the strength spinner at 0 changed the view in %s" % (changed,))

    step('"One Viewport" leaves one viewport')
    check(steps.viewport_headers(session) == 4, "the start shows %d viewports, not 4" % steps.viewport_headers(session))
    session.show_menu()
    session.choose("Viewports", "Configuration...")
    session.choose("One Viewport")
    check(session.ui.wait(lambda: steps.viewport_headers(session) == 1, timeout=10),
          "%d viewports show after 'One Viewport'" % steps.viewport_headers(session))
    session.hide_menu()
    steps.snapshot("05-one-viewport")

    step("the hotkey panel's Delete is disabled for a reserved key")
    session.show_menu()
    x, y = steps.manager_section(session, "Hotkeys")
    steps.open_row(x, y)
    folders = [(fx, fy) for fx, fy in steps.manager_folders(session) if fy > y]
    check(len(folders) >= 2, "the Hotkeys folder shows no 'User Editable' and 'Reserved' folders: %s" % folders)
    steps.open_row(folders[1][0] + 40, folders[1][1])
    steps.snapshot("06-hotkeys-open")
    # The first reserved key: its panel says so, and Delete is greyed.
    screen.click(folders[1][0] + 60, folders[1][1] + row, settle=0.8)
    reserved = key_panel(session)
    check(reserved and "Reserved" in reserved, "the panel of a reserved key does not say 'Reserved': %s" % reserved)
    check(not steps.enabled(steps.menu_node(session, "Delete", "label")), "Delete is enabled for a reserved key")
    # A key of the user's own can be deleted.
    steps.open_row(folders[0][0] + 40, folders[0][1])
    screen.click(folders[0][0] + 60, folders[0][1] + row, settle=0.8)
    own = session.ui.wait(lambda: (key_panel(session) or [None])[0] not in (None, reserved[0]) and key_panel(session),
                          timeout=10)
    check(own and "Reserved" not in own, "the panel of an editable key did not appear: %s" % own)
    check(steps.enabled(steps.menu_node(session, "Delete", "label")), "Delete is disabled for an editable key")
    print("  reserved: %s; editable: %s" % (reserved[0], own[0]))
    steps.snapshot("07-hotkey-panel")
    session.hide_menu()

    steps.finish([session], started_at)


if __name__ == "__main__":
    steps.main(body)
