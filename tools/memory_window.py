"""The memory measurement in the program's own window: the built program
under a window manager (and Xvfb when there is no display), the generated
figure of 1,000,000 quads imported through File > Import... and closed again
through File > New Project (answered Yes), five times, with the program's
resident size read from /proc after every step. The window, its OpenGL
context and its panels hold memory of their own that the headless
measurement (bench/app/memory_return.cpp) does not see.

    memory_window.py <tarvix> [cycles]

Runs itself inside a D-Bus session (the accessibility bus the steps read
the window through). scripts/memory --window starts it."""

import os
import re
import shutil
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))

import steps  # noqa: E402  (first: it re-runs the script inside a D-Bus session)

check, step = steps.check, steps.step


def write_figure(folder, side=1000):
    """A side x side grid of quads with texture vertices, as the benchmarks' generated figure."""
    path = os.path.join(folder, "figure.obj")
    with open(path, "w") as out:
        out.write("# generated figure\n")
        for j in range(side + 1):
            out.write("".join("v %.6f %.6f 0\n" % (i * 0.01 - 5.0, j * 0.01 - 5.0) for i in range(side + 1)))
        for j in range(side + 1):
            out.write("".join("vt %.6f %.6f\n" % (i / side, j / side) for i in range(side + 1)))
        for j in range(side):
            row = []
            for i in range(side):
                a = j * (side + 1) + i + 1
                row.append("f %d/%d %d/%d %d/%d %d/%d\n" % (a, a, a + 1, a + 1, a + side + 2, a + side + 2,
                                                           a + side + 1, a + side + 1))
            out.write("".join(row))
    return path


def resident_mib(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024.0
    return 0.0


def largest_mappings(pid, count=8):
    """Resident memory by what is mapped, the largest first: (MiB, name), a
    file's mappings (and the heap's pieces) summed, each anonymous mapping
    on its own."""
    found, what = {}, ""
    with open("/proc/%d/smaps" % pid) as smaps:
        for line in smaps:
            fields = line.split()
            if re.match(r"^[0-9a-f]+-[0-9a-f]+ ", line):
                what = fields[5] if len(fields) > 5 else "[anonymous %s]" % fields[0]
            elif fields and fields[0] == "Rss:":
                found[what] = found.get(what, 0.0) + int(fields[1]) / 1024.0
    return sorted(((mib, name) for name, mib in found.items()), reverse=True)[:count]


def main():
    program = sys.argv[1]
    cycles = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    work = tempfile.mkdtemp(prefix="tarvix-memory-")
    steps.state["folders"].append(work)
    step("write the figure")
    figure = write_figure(work)
    home, elsewhere = steps.begin(os.path.join(work, "shots"))
    step("start the program")
    session = steps.Session(program, home, elsewhere)
    session.park_menu()
    pid = session.process.pid
    print("started          resident %7.1f MiB" % resident_mib(pid), flush=True)
    started = resident_mib(pid)
    at_start = dict((what, mib) for mib, what in largest_mappings(pid, 1000) if not what.startswith("[anon"))
    for cycle in range(1, cycles + 1):
        step("import %d" % cycle)
        session.import_file(figure, "Import... OBJ File")
        session.newest_message(re.escape("> Framing viewport around all objects"), timeout=120)
        time.sleep(2)
        print("imported     %2d  resident %7.1f MiB" % (cycle, resident_mib(pid)), flush=True)
        step("new project %d" % cycle)
        session.show_menu()
        session.choose("File", "New Project")
        steps.answer(session, "Are you sure that you would like to create a new project?", "Yes")
        session.newest_message(re.escape("> Creating a new (empty) project"), timeout=60)
        session.hide_menu()
        time.sleep(2)
        print("new project  %2d  resident %7.1f MiB" % (cycle, resident_mib(pid)), flush=True)
    print("after %d cycles the program holds %.1f MiB more than at the start" % (cycles, resident_mib(pid) - started))
    print("its largest resident mappings (and what the same file held at the start):")
    for mib, what in largest_mappings(pid):
        print("  %7.1f MiB  %s%s" % (mib, what, "  (%.1f MiB)" % at_start[what] if what in at_start else ""))
    steps.quit_and_end(session)
    shutil.rmtree(work, ignore_errors=True)


steps.run_main(main)
