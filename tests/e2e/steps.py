"""The session and the steps that every window run shares (artist_run.py,
the tool runs, and through panel_steps.py the panel runs): each runs the
built program in a real window under a window manager, on a display and
inside a D-Bus session of its own (own_session.sh), reads the menu frame and
the message list through the accessibility bus (accessible.py) and drives the
pointer and keys with xdotool (screen.py). A run imports this module first:
it then runs again inside its own session.

The window manager runs with the system's configuration less its Alt+mouse
bindings, so that Alt+drag reaches the program (as it does where users bind
window moves to another key) instead of moving the window."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

if not os.environ.get("TARVIX_E2E_SESSION"):
    own_session = os.path.join(os.path.dirname(os.path.abspath(__file__)), "own_session.sh")
    os.execvp("bash", ["bash", own_session, sys.executable] + sys.argv)

import accessible  # noqa: E402
import screen  # noqa: E402

MAIN_TITLE = "Tarvix"
MENU_TITLE = "Tarvix Menu"
# What GTK and the libraries under it print when a control or a call is
# wrong: "Gtk-CRITICAL **", "GLib-GObject-WARNING **", "** (tarvix:1): CRITICAL **".
TOOLKIT_COMPLAINT = re.compile(r"(WARNING|CRITICAL) \*\*")
# Complaints whose mend is under way elsewhere: tolerated until it lands,
# then this list is emptied.
AWAITING_MENDS = []

state = {"step": "start", "processes": [], "wm": None, "outputs": [], "shots": None, "start": None, "folders": []}


def snapshot(name):
    if state["shots"]:
        subprocess.run(["import", "-window", "root", os.path.join(state["shots"], name + ".png")], check=False)


def fail(message):
    snapshot("failure")
    print("FAILED at step '%s': %s" % (state["step"], message))
    print("screenshots: %s" % state["shots"])
    for output in state["outputs"]:
        if os.path.exists(output):
            print("program output %s (last lines):" % output)
            with open(output, errors="replace") as f:
                print("".join(f.readlines()[-30:]))
    for process in state["processes"]:
        if process.poll() is None:
            process.kill()
            process.wait()
    stop_window_manager()
    sys.exit(1)


def check(condition, message):
    if not condition:
        fail(message)


def step(name):
    state["step"] = name
    if state["start"] is None:
        state["start"] = time.time()
    print("%5.1f s  step: %s" % (time.time() - state["start"], name), flush=True)


def run_main(main):
    """Runs main(); any exception is a failure with its screenshot."""
    try:
        main()
    except SystemExit:
        raise
    except BaseException as error:  # noqa: BLE001 - a broken step is a failure with its screenshot
        fail("%s: %s" % (type(error).__name__, error))


SYSTEM_OPENBOX_RC = "/etc/xdg/openbox/rc.xml"


def keep_screenshots(folder):
    """The run's screenshots (and the program's output) go to `folder`; an
    earlier run's are removed."""
    os.makedirs(folder, exist_ok=True)
    state["shots"] = folder
    for old in os.listdir(folder):
        if old.endswith((".png", ".txt", ".ppm")):
            os.remove(os.path.join(folder, old))


def start_window_manager():
    """Starts openbox with the system's configuration less its Alt+button
    bindings (Alt+drag moves and resizes windows there): Alt with the mouse
    belongs to the program here (Alt+box selection, the clone brush's
    source)."""
    for tool in ("xdotool", "openbox", "import", "convert"):
        check(shutil.which(tool), "%s is missing (scripts/setup installs it)" % tool)
    check(os.path.exists(SYSTEM_OPENBOX_RC), "openbox's configuration %s is missing" % SYSTEM_OPENBOX_RC)
    with open(SYSTEM_OPENBOX_RC) as f:
        text = f.read()
    text, removed = re.subn(r'<mousebind button="A-[^"]*"[^>]*>.*?</mousebind>', "", text, flags=re.S)
    check(removed > 0, "the openbox configuration has no Alt+button bindings to remove")
    folder = tempfile.mkdtemp(prefix="tarvix-openbox-")
    state["folders"].append(folder)
    path = os.path.join(folder, "rc.xml")
    with open(path, "w") as f:
        f.write(text)
    state["wm"] = subprocess.Popen(["openbox", "--sm-disable", "--config-file", path], stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
    problem = screen.wait_for_window_manager(state["wm"])
    check(problem is None, problem)


def begin(shots):
    """Clears old screenshots, starts the window manager, gives a fresh home
    folder and a start folder that is not the installation."""
    keep_screenshots(shots)
    start_window_manager()
    home = tempfile.mkdtemp(prefix="tarvix-home-")
    elsewhere = tempfile.mkdtemp(prefix="tarvix-cwd-")
    state["folders"] += [home, elsewhere]
    return home, elsewhere


def stop_window_manager():
    """Ends the window manager and waits until it has: the display goes to
    another test next, whose own window manager gives up on finding one."""
    if state["wm"]:
        state["wm"].terminate()
        try:
            state["wm"].wait(timeout=30)
        except subprocess.TimeoutExpired:
            state["wm"].kill()
            state["wm"].wait()
        state["wm"] = None


def end(started_at=None):
    """The window manager stopped, the run's folders removed, the run's
    time and its verdict printed (from `started_at`, else its first step)."""
    stop_window_manager()
    for folder in state["folders"]:
        shutil.rmtree(folder, ignore_errors=True)
    print("the run took %.0f s" % (time.time() - (started_at or state["start"])))
    print("1 passed, 0 failed")


def start_with_figure(program, home, folder, figure):
    """The program started, its menu frame parked, the figure imported and
    framed in the viewports."""
    step("start the program and import %s" % os.path.basename(figure))
    session = Session(program, home, folder)
    session.park_menu()
    session.import_file(figure, "Import... OBJ File")
    session.newest_message(re.escape("> Framing viewport around all objects"))
    return session


def is_heading(node, name):
    """A column's heading: its text unindented (the entries under it are)."""
    raw = node.get_name() or ""
    return not raw.startswith(" ") and raw.strip() == name


class Session:
    """One run of the program: its process, its main window, its menu frame
    and its message list. The program's output goes to output-<name>.txt in
    the screenshot folder (output.txt without a name); with
    `messages_in_view` a message waited for must also be in view in the
    list."""

    def __init__(self, program, home, folder, arguments=(), name=None, messages_in_view=False):
        self.messages_in_view = messages_in_view
        self.output_path = os.path.join(state["shots"], "output-%s.txt" % name if name else "output.txt")
        state["outputs"].append(self.output_path)
        output = open(self.output_path, "w")
        env = dict(os.environ, HOME=home)
        self.process = subprocess.Popen([program] + list(arguments), cwd=folder, env=env, stdout=output,
                                        stderr=subprocess.STDOUT)
        state["processes"].append(self.process)
        self.main_window = screen.find_window(MAIN_TITLE, timeout=40)
        check(self.main_window, "no window titled Tarvix appeared")
        self.ui = accessible.Program(self.process.pid)
        check(self.ui.app, "the program's windows are not on the accessibility bus")
        check(self.ui.wait(lambda: self.ui.message_rows(), timeout=20), "the message list never showed a line")
        time.sleep(1)
        self.main_window, self.geometry = screen.settled_window(MAIN_TITLE)
        check(self.main_window, "the window titled Tarvix went away")
        self.activate()
        self.geometry = screen.geometry(self.main_window)
        if not arguments:  # a project opened at the start shows its own layout
            problem = accessible.show_main_and_column(self.ui)
            check(problem is None, problem)
        mx, my, mw, mh = self.geometry
        # The main viewport: the right three quarters of the canvas, below its
        # drop-down lists.
        self.view = (mx + mw // 4 + 8, my + 76, mw - mw // 4 - 40, mh - 236)

    def activate(self):
        screen.run("xdotool", "windowactivate", "--sync", self.main_window, check=False)

    def toggle_menu(self):
        self.activate()
        mx, my, mw, mh = self.geometry
        # Over the viewport's right edge: clear of the parked menu frame and the figure.
        screen.run("xdotool", "mousemove", "--sync", str(mx + mw - 80), str(my + mh // 2))
        screen.key("space", settle=0.5)

    def show_menu(self):
        self._menu_shown(True)

    def hide_menu(self):
        self._menu_shown(False)
        time.sleep(0.5)

    def _menu_shown(self, shown):
        # Space toggles the menu frame; a press that the window took before it
        # had the focus back is pressed again.
        for _ in range(3):
            if bool(self.ui.window(MENU_TITLE)) == shown:
                return
            self.toggle_menu()
            if self.ui.wait(lambda: bool(self.ui.window(MENU_TITLE)) == shown, timeout=4):
                return
        fail("Space did not %s the menu frame" % ("show" if shown else "hide"))

    def park_menu(self):
        """Shows the menu frame once and moves it over the canvas's left part,
        out of the figure's way, where it stays when shown again."""
        self.show_menu()
        menu_window = screen.find_window(MENU_TITLE, timeout=10)
        mx, my, mw, mh = self.geometry
        screen.run("xdotool", "windowmove", "--sync", menu_window, str(mx), str(my + 60), check=False)
        time.sleep(0.5)
        self.hide_menu()

    def menu(self):
        return self.ui.window(MENU_TITLE)

    def labels(self):
        menu = self.menu()
        return [n.get_name() for n in accessible.walk(menu) if accessible.role(n) == "label"] if menu else []

    def choose(self, *path):
        """Clicks the menu frame's entries by their texts, one after the other."""
        for name in path:
            entry = self.ui.wait_for(MENU_TITLE, name, "label", timeout=10)
            if not entry:
                print("  the menu frame's labels:", self.labels())
            check(entry, "the menu frame has no entry '%s'" % name)
            accessible.click(entry, settle=0.3)

    def heading(self, name, timeout=10):
        def look():
            menu = self.menu()
            return menu and any(accessible.role(n) == "label" and is_heading(n, name) for n in accessible.walk(menu))
        found = self.ui.wait(look, timeout)
        if not found:
            print("  the menu frame's labels:", self.labels())
        return found

    def panel_box(self, heading):
        """(x, y, width, height) of the menu frame's column under that heading."""
        menu = self.menu()
        for node in accessible.walk(menu) if menu else []:
            if accessible.role(node) == "label" and is_heading(node, heading):
                return accessible.extents(node.get_parent())
        fail("the menu frame shows no column headed '%s'" % heading)

    def press(self, button, timeout=10):
        node = self.ui.wait_for(MENU_TITLE, button, "push button", timeout=timeout)
        check(node, "the menu frame shows no '%s' button" % button)
        accessible.click(node, settle=0.3)

    def newest_message(self, wanted, timeout=20):
        """Waits for the newest line of the message list to be `wanted` (a
        pattern), and in view when the session asks for that."""
        seen = []

        def look():
            rows = self.ui.message_rows()
            if rows:
                seen[:] = rows[:3]
                return re.fullmatch(wanted, rows[0][0]) and (rows[0][1] or not self.messages_in_view)
            return False
        if not self.ui.wait(look, timeout):
            fail("the newest message is not '%s'%s; the list begins %s"
                 % (wanted, " in view" if self.messages_in_view else "", seen))

    def import_file(self, path, heading):
        """File > Import..., the file picked in the dialog's list, its import
        options confirmed with OK."""
        self.show_menu()
        self.choose("File")
        check(self.heading("File"), "File did not show the File list")
        self.choose("Import...")
        open_file(self, "Open", os.path.dirname(path), os.path.basename(path))
        check(self.heading(heading), "the import options '%s' did not appear" % heading)
        self.press("OK")

    def export(self, kind_heading, folder, name, choose_kind=None):
        """File > Export...: `choose_kind` picks the export type when given, OK,
        then only the file name is typed into the save dialog."""
        self.show_menu()
        self.choose("File", "Export...")
        check(self.heading("Export..."), "Export... did not show the export options")
        if choose_kind:
            choose_kind(self)
        check(self.heading(kind_heading), "the export options '%s' did not appear" % kind_heading)
        self.press("OK")
        save_file(self, folder, name)
        path = os.path.join(folder, name)
        check(self.ui.wait(lambda: os.path.exists(path) and os.path.getsize(path) > 0, timeout=10),
              "nothing was exported as typed, to %s: %s" % (path, sorted(os.listdir(folder))))
        time.sleep(0.3)
        self.hide_menu()
        return path

    def quit(self):
        self.activate()
        screen.key("ctrl+q", settle=0.5)
        question = "Are you sure that you want to exit the program?"

        def look():
            for window in self.ui.windows():
                if any(accessible.text(n).startswith(question) for n in accessible.walk(window)):
                    return self.ui.find(window, "Yes", "push button")
            return None
        yes = self.ui.wait(look, timeout=10)
        check(yes, "no exit question with a Yes button appeared")
        accessible.click(yes[0], settle=0.2)
        try:
            status = self.process.wait(timeout=15)
        except subprocess.TimeoutExpired:
            fail("the program did not end within 15 seconds of Yes")
        check(status == 0, "the program ended with status %d" % status)

    def complaints(self):
        with open(self.output_path, errors="replace") as f:
            return [line.strip() for line in f
                    if TOOLKIT_COMPLAINT.search(line) and not any(known.search(line) for known in AWAITING_MENDS)]


def begins_with_messages(rows, messages):
    """Whether the message list's rows (their texts, from the top) begin with
    `messages`, each on one row or wrapped over several (a wrap at a blank
    drops the blank)."""
    i = 0
    for message in messages:
        if i >= len(rows):
            return False
        text = rows[i]
        i += 1
        while text != message:
            if i >= len(rows):
                return False
            if message.startswith(text + rows[i]):
                text += rows[i]
            elif message.startswith(text + " " + rows[i]):
                text += " " + rows[i]
            else:
                return False
            i += 1
    return True


def open_file(session, title, folder, name):
    """In the file dialog of that title: the file's whole path typed into its
    location field, then its Open button."""
    enter_path(session, title, "Open", os.path.join(folder, name), "ctrl+l")


def save_file(session, folder, name):
    """In the save dialog: the whole path typed as the name, then Save."""
    enter_path(session, "Save", "Save", os.path.join(folder, name), "ctrl+a")


def enter_path(session, title, button, path, select_key):
    chooser = session.ui.file_chooser(title)
    check(chooser, "no '%s' file dialog appeared" % title)
    screen.run("xdotool", "windowactivate", "--sync", screen.find_window(title, timeout=5) or "", check=False)
    screen.key(select_key, settle=0.3)
    screen.type_text(path, settle=0.5)
    check(session.ui.field_takes(title, "file chooser", path),
          "the '%s' dialog's field took neither the typed path nor the path set whole" % title)
    # The button rather than Return, which a completion popup may take.
    for attempt in range(4):
        # The bus may miss a shown window for a moment on a loaded machine:
        # the dialog counts as closed only when X has no such window either.
        window = session.ui.wait(lambda: session.ui.window(title, "file chooser"), timeout=3)
        if not window:
            if screen.find_window(title, timeout=1):
                continue
            check(attempt > 0, "the '%s' dialog closed before its %s button was pressed" % (title, button))
            return
        buttons = session.ui.wait(lambda: session.ui.find(window, button, "push button"), timeout=10)
        check(buttons, "the '%s' dialog has no %s button" % (title, button))
        accessible.click(buttons[0], settle=0.5)
        if session.ui.wait(lambda: not session.ui.window(title, "file chooser"), timeout=8):
            return
    fail("the '%s' dialog stayed open after %s" % (title, path))


def shown_folder(session, chooser, folder):
    """The folder a file dialog shows: its path bar's pressed button."""
    name = os.path.basename(folder.rstrip("/"))
    ok = session.ui.wait(lambda: [n for n in session.ui.find(chooser, name, "toggle button") if accessible.checked(n)],
                         timeout=10)
    if not ok:
        buttons = [accessible.text(n) for n in accessible.walk(chooser) if accessible.role(n) == "toggle button"]
        fail("the file dialog does not show the folder %s (its path bar: %s)" % (folder, buttons))


def save_by_name(session, folder, name):
    """In the save dialog: the dialog shows `folder`; only the name is typed."""
    chooser = session.ui.file_chooser("Save")
    check(chooser, "no save dialog appeared")
    shown_folder(session, chooser, folder)
    screen.run("xdotool", "windowactivate", "--sync", screen.find_window("Save", timeout=5) or "", check=False)
    screen.key("ctrl+a", settle=0.2)
    screen.type_text(name, settle=0.2)
    screen.key("Return", settle=0.5)
    check(session.ui.wait(lambda: not session.ui.window("Save", "file chooser"), timeout=10),
          "the save dialog stayed open after Return")


def export_map(session, folder, name):
    """File > Export...: the first type, "Image Maps", saves the highlighted
    map; the save dialog shows `folder` and only the name is typed."""
    session.show_menu()
    session.choose("File", "Export...")
    check(session.heading("Export..."), "Export... did not show the export options")
    session.press("OK")
    save_by_name(session, folder, name)
    path = os.path.join(folder, name)
    check(session.ui.wait(lambda: os.path.exists(path), timeout=10),
          "no map was exported as typed, to %s: %s" % (path, sorted(os.listdir(folder))))
    session.hide_menu()


def read_obj(path):
    """(positions, texture vertices, faces as lists of (v, vt) 0-based, group name of each face)."""
    positions, uvs, faces, groups = [], [], [], []
    group = ""
    with open(path) as f:
        for line in f:
            parts = line.split()
            if not parts:
                continue
            if parts[0] == "v":
                positions.append(tuple(float(p) for p in parts[1:4]))
            elif parts[0] == "vt":
                uvs.append((float(parts[1]), float(parts[2])))
            elif parts[0] == "g":
                group = parts[1] if len(parts) > 1 else ""
            elif parts[0] == "f":
                corners = []
                for p in parts[1:]:
                    fields = p.split("/")
                    corners.append((int(fields[0]) - 1, int(fields[1]) - 1 if len(fields) > 1 and fields[1] else -1))
                faces.append(corners)
                groups.append(group)
    return positions, uvs, faces, groups


def grey_box(shot, box):
    """The box of the grey pixels inside `box`: the figure, lit in grey tones
    on the viewport's checkered lilac and white."""
    x0, y0, w, h = box
    columns, rows = {}, {}
    for y in range(y0, y0 + h, 2):
        for x in range(x0, x0 + w, 2):
            r, g, b = shot.rgb(x, y)
            if abs(b - r) <= 4 and abs(g - r) <= 4 and 40 < r < 225:
                columns[x] = columns.get(x, 0) + 1
                rows[y] = rows.get(y, 0) + 1
    xs = sorted(x for x, n in columns.items() if n >= 2)
    ys = sorted(y for y, n in rows.items() if n >= 2)
    if not xs or not ys:
        return None
    return xs[0], ys[0], xs[-1] - xs[0] + 1, ys[-1] - ys[0] + 1


def red(pixel):
    """The red of the 'NO MAP' marks on a figure without a map."""
    r, g, b = pixel
    return r > 150 and g < 90 and b < 90


def manager_rows(session):
    """The manager's tree as drawn: a list of (kind, middle row) from the top,
    kind "folder" (a row with a folder icon), "item" (a row of text) or
    "separator" (a line across the tree)."""
    menu = session.menu()
    panes = [n for n in accessible.walk(menu) if accessible.role(n) == "scroll pane"] if menu else []
    check(panes, "the manager shows no tree")
    x0, y0, w, h = accessible.extents(panes[0])
    # The pointer off the menu frame, so no tooltip covers the tree.
    mx, my, mw, mh = session.geometry
    screen.run("xdotool", "mousemove", "--sync", str(mx + mw - 80), str(my + 80))
    time.sleep(0.8)
    shot = screen.Shot()
    rows, band = [], None
    for y in range(y0, y0 + h + 1):
        dark = folder = 0
        if y < y0 + h:
            for x in range(x0, x0 + w):
                r, g, b = shot.rgb(x, y)
                dark += r + g + b < 200
                folder += x < x0 + 45 and r > 200 and 120 < g < 200 and b < 100
        if dark > w // 2:
            rows.append(("separator", y))
            continue
        if dark or folder:
            if band is None:
                band = [y, y, False]
            band[1] = y
            band[2] = band[2] or folder >= 8
        elif band is not None:
            rows.append(("folder" if band[2] else "item", (band[0] + band[1]) // 2))
            band = None
    return x0, rows


def pick_in_combo(session, combo, entry):
    """Opens a drop-down list with a click and clicks its entry of that text."""
    accessible.click(combo, settle=0.5)

    def look():
        for window in session.ui.windows():
            found = [n for n in accessible.walk(window) if accessible.text(n) == entry
                     and accessible.role(n) in ("menu item", "table cell", "list item")]
            if found:
                return found
        return None
    found = session.ui.wait(look, timeout=5)
    check(found, "the drop-down list has no entry '%s'" % entry)
    accessible.click(found[0], settle=0.5)


def menu_nodes(session, kind):
    menu = session.menu()
    return [n for n in accessible.walk(menu) if accessible.role(n) == kind] if menu else []


def choose_export_type(session, name):
    combos = menu_nodes(session, "combo box")
    check(combos, "the export options have no Type list")
    pick_in_combo(session, combos[0], name)
    check(session.ui.wait(lambda: any(accessible.text(c) == name for c in menu_nodes(session, "combo box")),
                          timeout=10), "the export type did not become '%s'" % name)


def choose_blend(session, blend):
    """The brush's blend list (the menu frame's first drop-down list) set to
    `blend`; a list showing it already is left alone."""
    lists = menu_nodes(session, "combo box")
    check(lists, "the brush shows no blend list")
    if accessible.text(lists[0]) != blend:
        pick_in_combo(session, lists[0], blend)
    check(session.ui.wait(lambda: [c for c in menu_nodes(session, "combo box")[:1] if accessible.text(c) == blend],
                          timeout=10), "the blend did not become %s" % blend)


def spinner_beside(session, label):
    """The text field of the menu frame's spinner on the row of that label."""
    labels = session.ui.wait(lambda: [n for n in menu_nodes(session, "label") if accessible.text(n) == label],
                             timeout=10)
    check(labels, "the menu frame shows no '%s'" % label)
    lx, ly, lw, lh = accessible.extents(labels[0])
    for node in menu_nodes(session, "text"):
        x, y, w, h = accessible.extents(node)
        if x > lx and abs((y + h / 2) - (ly + lh / 2)) <= 8:
            return node
    fail("no spinner stands beside '%s'" % label)


def set_spinner(session, label, value):
    field = spinner_beside(session, label)
    x, y = accessible.centre(field)
    screen.run("xdotool", "mousemove", "--sync", str(x), str(y))
    screen.run("xdotool", "click", "--repeat", "3", "--delay", "60", "1")
    time.sleep(0.3)
    screen.key("ctrl+a", settle=0.1)
    screen.type_text(str(value), settle=0.2)
    screen.key("Tab", settle=0.8)
    check(session.ui.wait(lambda: spinner_text(spinner_beside(session, label)) == str(value), timeout=10),
          "the '%s' spinner does not show %s" % (label, value))


def spinner_text(node):
    try:
        iface = node.get_text_iface()
        return iface.get_text(0, iface.get_character_count()).strip() if iface else ""
    except Exception:
        return ""


def checkbox(session, name):
    """The menu frame's check box of that text (a panel just chosen may still
    be building its controls)."""
    boxes = session.ui.wait(lambda: [n for n in menu_nodes(session, "check box") if accessible.text(n) == name],
                            timeout=10)
    check(boxes, "the menu frame shows no check box '%s'" % name)
    return boxes[0]


def set_checkbox(session, name, on):
    if accessible.checked(checkbox(session, name)) != on:
        accessible.click(checkbox(session, name), settle=0.5)
    check(session.ui.wait(lambda: accessible.checked(checkbox(session, name)) == on, timeout=5),
          "the check box '%s' did not turn %s" % (name, "on" if on else "off"))


def pointer_away(session):
    """The pointer to the viewport's right edge, where the menu toggles and
    the brush outline stays clear of the figure, then off the window."""
    mx, my, mw, mh = session.geometry
    for dx in (90, 80):
        screen.run("xdotool", "mousemove", "--sync", str(mx + mw - dx), str(my + mh // 2))
        time.sleep(0.3)
    screen.run("xdotool", "mousemove", "--sync", str(mx + mw + 40), str(my + mh // 2))
    time.sleep(0.8)


def open_row_at(x, y):
    """A double click on a tree row: its folder opens (or closes)."""
    screen.run("xdotool", "mousemove", "--sync", str(x), str(y))
    time.sleep(0.15)
    screen.run("xdotool", "click", "--repeat", "2", "--delay", "80", "1")
    time.sleep(0.8)


def box_texts(session, window):
    return [accessible.text(n) for n in accessible.walk(window) if accessible.role(n) == "label" and accessible.text(n)]


def answer(session, question, button, timeout=10):
    """Waits for a box whose text begins with `question` and clicks its button."""
    def look():
        for window in session.ui.windows():
            if accessible.text(window) in (MAIN_TITLE, MENU_TITLE):
                continue
            if any(text.startswith(question) for text in box_texts(session, window)):
                return session.ui.find(window, button, "push button")
        return None
    found = session.ui.wait(look, timeout=timeout)
    if not found:
        shown = [(accessible.text(w), box_texts(session, w)) for w in session.ui.windows()
                 if accessible.text(w) not in (MAIN_TITLE, MENU_TITLE)]
        fail("no box asking '%s' with a %s button appeared; shown: %s" % (question, button, shown))
    accessible.click(found[0], settle=0.5)


def symmetric_bulge_chisel(session):
    """"Use Symmetry" turned on and the Bulge Chisel chosen from "Deformation
    Tools"; the menu frame is left shown."""
    session.show_menu()
    session.choose("Tool Control", "Mirror and Symmetry")
    check(session.heading("Mirror and Symmetry"), "Mirror and Symmetry did not show the symmetry options")
    set_checkbox(session, "Use Symmetry", True)
    session.choose("Deformation Tools")
    check(session.heading("Deformation Tools"), "Deformation Tools did not show the list of deformation tools")
    session.choose("Bulge Chisel")
    check(session.heading("Bulge Chisel"), "the chosen tool is not the Bulge Chisel")


def selected_row(shot, box):
    """The middle of the band of rows that a tree's selection fills with its
    blue, or None."""
    x0, y0, w, h = box
    rows = []
    for y in range(y0, y0 + h):
        blue = 0
        for x in range(x0 + 4, x0 + w - 4, 2):
            r, g, b = shot.rgb(x, y)
            blue += b > 180 and r < 110 and g < 170
        if blue > (w - 8) // 4:
            rows.append(y)
        elif rows:
            break
    return (rows[0] + rows[-1]) // 2 if rows else None


def quit_and_end(session):
    """Ctrl+Q answered Yes, no toolkit complaint in the program's output, the
    window manager stopped and the run's folders removed."""
    session.quit()
    complaints = session.complaints()
    check(not complaints, "the toolkit complained %d times, first: %s" % (len(complaints), complaints[:3]))
    end()
