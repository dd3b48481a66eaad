"""The tour: the steps of every family in the order the reader's state needs them, at each size,
and the run around them (the work folder, the prefix, the program folder, the closing)."""
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from . import bibleview, clipboard, dialogs, looks, mainwindow, navigation, notes, readonly, search, update
from .driver import (BIN, BOXES, CPUS, HEBREW, INPUT_ONLY, LAST, LOADS, MODULES, OUT, ROOT, TEMPLATE, NotSeen, T,
                     build_probe, close_x11, env, load_note, log, write_config, not_reached, pictures,
                     pictures_written, problems, start_display, step, stop, stop_all, wineserver_kill, write_index)

FAMILIES = (mainwindow, looks, navigation, bibleview, notes, search, dialogs, clipboard, update, readonly)

# The order the steps take: each leaves the reader as the next expects it (the notes written, the
# verse current, the theme and the layout chosen). A step's code is in its family's module, found
# by its name in that module's STEPS.
ORDER = [
    "main-start", "menus", "themes", "refbox", "text-menu", "note", "tabs", "search", "search-hebrew",
    "search-menus", "palettes", "tab-bar", "dialogs", "user-layouts", "help-windows", "navigation", "footnotes",
    "notes-tabs", "search-more", "copy-menus", "select-verse", "export-more", "preferences-more", "bookmarks",
    "formatting", "bible-tree", "tab-menus", "copy-until", "verse-list-menu", "search-filtered",
    "preferences-texts-more", "notes-places", "link-tip", "notes-link-tip", "categories", "subject-bar",
    "verse-list-pages", "notes-history", "captions", "print", "language", "clipboard-viewer", "clipboard-more",
    "panes-hidden", "panes", "layouts",
    # Last: the correction it applies changes the first verse of the KJV.
    "update", "tray",
]
# Run after the program was closed: it starts the program anew.
AFTER_CLOSE = ["read-only-notes"]
# Around the others, also when only some steps are asked for.
ALWAYS = ["start", "close"]


def steps():
    """Every family's steps, by name; a name in two families, or one the order leaves out or
    names without a family, is the script's own fault."""
    table = {}
    for family in FAMILIES:
        for name, fn in family.STEPS.items():
            if name in table:
                raise SystemExit("the step '%s' is in two families" % name)
            table[name] = fn
    ordered = ALWAYS + ORDER + AFTER_CLOSE
    missing = set(table) ^ set(ordered)
    if missing or len(set(ordered)) != len(ordered):
        raise SystemExit("the tour's order and the families' steps differ: %s" % ", ".join(sorted(missing)))
    return table


def source_names(path, pattern):
    """Names of themes and layouts in their menu order, read where the program defines them."""
    with open(os.path.join(ROOT, path), encoding="utf-8") as f:
        return re.findall(pattern, f.read())


def run_size(width, height, table):
    T.size = str(width)
    T.main = T.program = None
    INPUT_ONLY.clear()  # a new display numbers its windows anew
    BOXES.clear()
    LAST["name"] = LAST["rgb"] = None
    folder = T.folder = os.path.join(T.work, "program-%s" % T.size)
    os.makedirs(folder)
    shutil.copy(os.path.join(BIN, "lexaro.exe"), folder)
    for m in sorted(os.listdir(MODULES)):
        shutil.copy(os.path.join(MODULES, m), folder)
    shutil.copy(HEBREW, folder)
    # The update command asks the tour's own service; no check in the background.
    T.first_config = ("[general]\ncheck.for.updates=0\ncheck.for.updates.url=%s/webupdate/check.php\n"
                      "auto.update.url=%s/webupdate/info_%%s.php\n" % (T.service_url, T.service_url))
    write_config(T.first_config)
    try:
        xvfb = start_display(width, height)
    except NotSeen as e:
        problems.append("%s: no step could be taken at this size: %s" % (T.size, e))
        return
    try:
        if not step("start", table["start"], always=True) and not T.main:
            problems.append("%s: no step after the start could be taken: the main window never came" % T.size)
            return
        for name in ORDER:
            step(name, table[name])
        step("close", table["close"], always=True)
        wineserver_kill()
        for name in AFTER_CLOSE:
            step(name, table[name])
    finally:
        wineserver_kill()
        close_x11(everyone=True)
        stop(xvfb, "Xvfb")


def prepare_prefix(name):
    """A copy of the template prefix for one size, its Wine settings in env: each size has its own
    wineserver, which its close ends without ending the other size's program."""
    prefix = os.path.join(T.work, "prefix-%s" % name)
    subprocess.run(["cp", "-a", TEMPLATE, prefix], check=True)
    exports = subprocess.run([os.path.join(ROOT, "tools", "wine-env"), "--exports"], capture_output=True,
                             text=True, env=dict(os.environ, LEXARO_WINEPREFIX=prefix), check=True).stdout
    for m in re.finditer(r'declare -x (\w+)="([^"]*)"', exports):
        env[m.group(1)] = m.group(2)


def tour_size(width, height, table):
    """One size's tour, from its own prefix and update service to its pictures written."""
    prepare_prefix(str(width))
    T.service_url = update.start_update_service()
    try:
        run_size(width, height, table)
    finally:
        pictures_written()
        stop_all()
        update.stop_update_service()


def tour_sizes_apart(sizes, table):
    """The sizes toured side by side, each in a process of its own (its display, prefix, program and
    update service), their pictures and findings gathered in the sizes' order: the whole tour in
    about the time of its longer size. Windows are found on a size's own display and keys sent
    there, so neither tour sees the other's."""
    children = []
    try:
        for width, height in sizes:
            result = os.path.join(T.work, "result-%d.json" % width)
            pid = os.fork()
            if pid == 0:
                code = 1
                T.apart = True
                try:
                    tour_size(width, height, table)
                    code = 0
                except BaseException as e:
                    problems.append("%d: the tour of this size ended: %s" % (width, str(e) or type(e).__name__))
                finally:
                    try:
                        with open(result, "w", encoding="utf-8") as f:
                            json.dump({"pictures": pictures, "problems": problems, "not_reached": not_reached,
                                       "loads": LOADS}, f)
                    finally:
                        sys.stdout.flush()
                        os._exit(code)
            children.append((pid, width, result))
        for pid, width, result in children:
            os.waitpid(pid, 0)
            try:
                with open(result, encoding="utf-8") as f:
                    found = json.load(f)
            except (OSError, ValueError) as e:
                problems.append("%d: the tour of this size left no findings: %s" % (width, e))
                continue
            pictures.extend(tuple(p) for p in found["pictures"])
            problems.extend(found["problems"])
            not_reached.extend(found["not_reached"])
            LOADS.extend(found["loads"])
    finally:
        # Stopped from outside: each tour closes its own programs and display on the way out.
        for pid, _, _ in children:
            try:
                if os.waitpid(pid, os.WNOHANG) == (0, 0):
                    os.kill(pid, signal.SIGTERM)
                    os.waitpid(pid, 0)
            except ChildProcessError:
                pass


def main():
    sizes = [(1280, 1024), (800, 600)]
    if len(sys.argv) > 1:
        sizes = [s for s in sizes if str(s[0]) == sys.argv[1]]
        if not sizes:
            sys.exit("usage: tools/gallery [1280|800]")
    table = steps()
    if not os.path.isfile(os.path.join(BIN, "lexaro.exe")):
        sys.exit("build/x64/bin/lexaro.exe is missing: build it first (tools/build x64)")
    for tool in ("Xvfb", "xdotool", "xwininfo", "xclip", "import", "wine", "x86_64-w64-mingw32-gcc"):
        if not shutil.which(tool):
            sys.exit("%s is missing (tools/setup installs it)" % tool)
    T.themes = [n.replace("&", "") for n in source_names("ui/mainwindow/LookAndFeel.cpp",
                                                         r'\{"actLF\d+", "([^"]+)"')]
    T.layouts = source_names("ui/mainwindow/Layouts.cpp", r'predefined\("actLt\w+", "([^"]+)"\)')
    shutil.rmtree(OUT, ignore_errors=True)
    os.makedirs(OUT)
    T.work = tempfile.mkdtemp(prefix="gallery-work.", dir=os.path.join(ROOT, "build"))
    t0 = time.time()
    try:
        # The template prefix is this script's own; --init brings it up to date.
        subprocess.run([os.path.join(ROOT, "tools", "wine-env"), "--init"],
                       env=dict(os.environ, LEXARO_WINEPREFIX=TEMPLATE), check=True)
        build_probe(T.work)
        # Side by side where the machine has processors for both and no one display is asked for.
        if len(sizes) > 1 and CPUS >= 4 and not os.environ.get("LEXARO_GALLERY_DISPLAY"):
            tour_sizes_apart(sizes, table)
        else:
            for width, height in sizes:
                tour_size(width, height, table)
        dialogs.crash_report_windows()
    finally:
        pictures_written()
        stop_all()
        note = load_note(time.time() - t0)
        write_index(note)
        if os.environ.get("LEXARO_GALLERY_KEEP"):
            log("work folder kept: " + T.work)
        else:
            shutil.rmtree(T.work, ignore_errors=True)
    log("%d pictures in %s (index.html); %s" % (len(pictures), os.path.relpath(OUT), note))
    for p in problems:
        log("could not be taken: " + p)
    for n in not_reached:
        log("not reached: " + n)
    return 1 if problems else 0
