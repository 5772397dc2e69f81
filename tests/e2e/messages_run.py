#!/usr/bin/env python3
"""What the window says and shows, read as a user reads it: the sizes of
Create New Map refused as their field is left (Tab), the field showing what
it held before, and a click on OK straight from a refused field changing
nothing; the Hotkeys note wrapped inside its panel; and a project opened
from the command line, from a folder with brackets in its name and a file
name with a Latin-1 byte, saying that it loads and naming that path as it
is.

    messages_run.py <tarvix executable> <installation folder> <shared data folder> <folder for screenshots>"""

import os
import re
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import panel_steps as steps  # noqa: E402  (first: it re-runs the script inside a D-Bus session)
import accessible  # noqa: E402
import screen  # noqa: E402

check, step = steps.check, steps.step

NOTE = "Note: Right click most interface items to assign a hotkey"


def refusal(what, typed):
    return '! The %s "%s" is not a number of pixels from 2 to 20000; nothing was changed.' % (what, typed)


def size_field(session, label):
    """The number field beside the menu frame's label of that text."""
    node = steps.menu_node(session, label, "label")
    lx, ly, lw, lh = accessible.extents(node)
    fields = [n for n in accessible.walk(session.menu()) if accessible.role(n) == "text"
              and abs(accessible.centre(n)[1] - (ly + lh // 2)) <= 8 and accessible.extents(n)[0] >= lx + lw - 4]
    check(fields, "no field beside '%s': %s" % (label, steps.describe(session)))
    return min(fields, key=lambda n: accessible.extents(n)[0])


def type_over(session, label, text, then):
    """The field's text selected and typed over, then the key `then` (Tab)."""
    field = size_field(session, label)
    accessible.click(field, settle=0.2)
    screen.key("ctrl+a", settle=0.1)
    screen.type_text(text, settle=0.2)
    if then:
        screen.key(then, settle=0.5)
    return field


def field_shows(session, label, wanted):
    return session.ui.wait(lambda: accessible.entered(size_field(session, label)) == wanted, timeout=5)


def message_lines(session):
    """The message list's lines, newest first, each message's rows joined
    again (a long line is wrapped over several rows, at spaces)."""
    lines = []
    for text, _ in session.ui.message_rows():
        if text.startswith(("> ", "! ")) or not lines:
            lines.append(text)
        else:
            lines[-1] += " " + text
    return lines


def create_new_map(session):
    """Manager > the Image Maps folder > Create New Map...: its panel."""
    session.show_menu()
    x, y = steps.manager_section(session, "Image Maps")
    screen.click(x, y, settle=0.8)
    session.choose("Create New Map...")
    check(session.heading("Create New Image Map"), "Create New Map... did not show its panel")


def body():
    started_at = time.time()
    home = tempfile.mkdtemp(prefix="tarvix-home-")
    steps.steps.state["folders"].append(home)
    steps.start_window_manager()

    step("start the program and save its empty project")
    first = steps.start("first", home)
    first.activate()
    screen.key("ctrl+s", settle=0.5)
    steps.steps.save_by_name(first, home, "plain.tarvix")
    saved = os.path.join(home, "plain.tarvix")
    first.newest_message(re.escape("> Saved the project " + saved))

    step("Create New Map: a width typed that is no size, then Tab")
    create_new_map(first)
    check(field_shows(first, "Width", "2,048"), "the new map's width does not start at 2,048")
    for typed in ("1e9", "12abc"):
        type_over(first, "Width", typed, "Tab")
        first.newest_message(re.escape(refusal("width", typed)))
        check(field_shows(first, "Width", "2,048"), "after '%s' and Tab the width field shows %r, not 2,048"
              % (typed, accessible.entered(size_field(first, "Width"))))
    steps.snapshot("02-width-refused")

    step("a height that is no size, then a click on OK straight away")
    type_over(first, "Height", "1e9", None)
    first.press("OK")
    first.newest_message(re.escape(refusal("height", "1e9")))
    time.sleep(0.5)
    check(first.heading("Create New Image Map", timeout=2), "the click on OK went on after the refusal: %s"
          % steps.describe(first)[:6])
    check(field_shows(first, "Height", "2,048"), "the height field shows %r after the refusal, not 2,048"
          % accessible.entered(size_field(first, "Height")))
    lines = message_lines(first)
    check(lines.count(refusal("height", "1e9")) == 1, "the refusal was not said once: %s" % lines[:4])

    step("a plain width kept as typed, and OK makes the map")
    type_over(first, "Width", "512", "Tab")
    check(field_shows(first, "Width", "512"), "the width field shows %r, not 512 as typed"
          % accessible.entered(size_field(first, "Width")))
    check(message_lines(first)[0] == refusal("height", "1e9"), "a plain width was answered: %s" % message_lines(first)[:2])
    first.press("OK")
    check(first.ui.wait(lambda: first.ui.wait_for(steps.MENU_TITLE, "Size: 512x2048", "label", timeout=1), timeout=10),
          "the new map's panel does not say 'Size: 512x2048': %s" % steps.describe(first)[-12:])
    steps.snapshot("03-map-made")

    step("the Hotkeys note wraps inside its panel")
    x, y = steps.manager_section(first, "Hotkeys")
    screen.click(x, y, settle=0.8)
    check(first.heading("Hotkeys"), "the Hotkeys folder's panel did not show")
    notes = [n for n in accessible.walk(first.menu()) if accessible.role(n) == "label"
             and (n.get_name() or "").startswith("Note:")]
    check(notes, "the Hotkeys panel shows no note: %s" % steps.describe(first))
    words = " ".join((notes[0].get_name() or "").split())
    check(words == NOTE, "the note reads %r" % words)
    nx, ny, nw, nh = accessible.extents(notes[0])
    px, py, pw, ph = first.panel_box("Hotkeys")
    check(nx >= px and nx + nw <= px + pw, "the note (%d to %d) passes its panel (%d to %d)" % (nx, nx + nw, px, px + pw))
    steps.snapshot("04-hotkeys-note")
    first.hide_menu()
    first.quit()

    step("open the project from the command line, from a folder and a name users have")
    folder = os.path.join(home.encode(), b"figures [old]")
    os.makedirs(folder)
    project = os.path.join(folder, b"caf\xe9.tarvix")
    shutil.move(saved, project)
    shown = os.path.join(home, "figures [old]", "caf\ufffd.tarvix")
    second = steps.steps.Session(steps.program, home, home, [project], name="second", messages_in_view=True)
    loading = "> Loading the project " + shown
    check(second.ui.wait(lambda: loading in message_lines(second), timeout=30),
          "the message list does not say that %r loads: %s" % (shown, message_lines(second)[:4]))
    time.sleep(1)
    lines = message_lines(second)
    check(not any(line.startswith("! ") for line in lines[:lines.index(loading)]),
          "the project did not load: %s" % lines[:4])
    steps.snapshot("05-opened")
    second.quit()

    steps.finish([first, second], started_at)


if __name__ == "__main__":
    steps.main(body)
