"""What every step of the tour stands on: the display, Wine and the programs started, the waits,
the keyboard and the mouse, the pictures and their subjects, the running of a step, the index."""
import concurrent.futures
import ctypes
import ctypes.util
import hashlib
import html
import os
import re
import select
import signal
import subprocess
import threading
import time
import traceback

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BIN = os.path.join(ROOT, "build", "x64", "bin")
OUT = os.environ.get("LEXARO_GALLERY_OUT") or os.path.join(ROOT, "build", "gallery")
MODULES = os.path.join(ROOT, "tests", "data", "modules")
HEBREW = os.path.join(ROOT, "tests", "data", "hebrew", "wlc.ot")  # the fourth tab (Alt+4)
# The prefix the tour copies is the worktree's own, beside its build: tours of two checkouts do
# not bring one prefix up to date at the same time.
TEMPLATE = os.path.join(ROOT, "build", "gallery-wineprefix")


class Tour:
    """What the tour knows of the run under way: the size taken, the program's main window."""
    size = "1280"      # the screen's width, the first part of every picture's name
    main = None        # the main window of the program running
    main_prefix = "\x00"  # the start of its title (a window whose title starts so is the main window)
    work = None        # the work folder of this run
    folder = None      # the program folder of the size under way
    program = None     # the program started there (a Popen)
    first_config = ""  # the settings the program folder had at the first start
    service_url = ""   # the tour's update service
    themes = []        # the names of the themes, in their menu's order
    layouts = []       # the names of the predefined layouts, in their menu's order
    apart = False      # whether this size is toured beside the other, in a process of its own


T = Tour()
started = []        # (Popen, name) of everything this script started
pictures = []       # (file name, what it shows)
problems = []       # steps that did not come to pass
not_reached = []    # windows a step found it could not reach, with the reason
env = dict(os.environ)


def log(text):
    # Sizes toured side by side share the output: each line says its size.
    print("[gallery%s] %s" % (" " + T.size if T.apart else "", text), flush=True)


# ---- processes ---------------------------------------------------------------

def start(args, name, **kw):
    p = subprocess.Popen(args, env=env, stdout=kw.pop("stdout", subprocess.DEVNULL),
                         stderr=kw.pop("stderr", subprocess.DEVNULL), start_new_session=True, **kw)
    started.append((p, name))
    return p


def stop(p, name):
    if p.poll() is not None:
        return
    try:
        os.killpg(p.pid, signal.SIGTERM)
    except ProcessLookupError:
        return
    try:
        p.wait(5)
    except subprocess.TimeoutExpired:
        try:
            os.killpg(p.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        p.wait(5)


def wineserver_kill():
    if "WINEPREFIX" in env and os.path.isdir(env["WINEPREFIX"]):
        try:
            subprocess.run(["wineserver", "-k"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           timeout=30 * slack())
            subprocess.run(["wineserver", "-w"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           timeout=30 * slack())
        except subprocess.TimeoutExpired:
            # Its processes are ended with the rest at the close (stop_all); the tour goes on.
            log("the wineserver did not end within its time")


def stop_all():
    try:
        wineserver_kill()
    except Exception as e:  # the display and the others are stopped all the same
        log("stopping the wineserver: %s" % e)
    for p, name in reversed(started):
        stop(p, name)
    started.clear()


def x(*args, check=False):
    """An X client (xdotool, xclip, import) on our display; its output."""
    r = subprocess.run(list(args), env=env, capture_output=True, text=True, timeout=60 * slack())
    if check and r.returncode != 0:
        raise RuntimeError("%s failed: %s" % (" ".join(args), r.stderr.strip()))
    return r.stdout.strip()


# ---- waiting -------------------------------------------------------------------

class NotSeen(Exception):
    pass


CPUS = os.cpu_count() or 1
LOADS = []  # the load averages seen at the start of each step


def slack():
    """How many times longer than on a quiet machine things take now: the runnable processes per
    processor, one on a quiet machine. Every wait's time is multiplied by it."""
    return 1.0 + os.getloadavg()[0] / CPUS


def wait_for(what, cond, timeout=15.0, step=0.05):
    """Polls cond until it gives a true value; says what it waited for otherwise. The time given is
    what a quiet machine needs: it is stretched by the machine's load."""
    timeout *= slack()
    end = time.time() + timeout
    while True:
        v = cond()
        if v:
            return v
        if time.time() > end:
            raise NotSeen("waited %.0f s for %s" % (timeout, what))
        time.sleep(step)


def windows(name):
    out = x("xdotool", "search", "--onlyvisible", "--name", name)
    return [w for w in out.split() if w]


def shown_windows():
    """Every window on the screen, with a title or without (the clipboard viewer has none), but
    those that draw nothing: Wine maps one over the whole screen while it holds the mouse in a
    window (seen at 800x600 after a pop-up of the formatting bar), which is no window of the
    program's to picture or to close."""
    out = x("xdotool", "search", "--onlyvisible", "--name", "^")
    return set(w for w in out.split() if w and not input_only(w))


INPUT_ONLY = {}  # by window: whether it only takes input and draws nothing


def input_only(w):
    if w not in INPUT_ONLY:
        INPUT_ONLY[w] = "Class: InputOnly" in x("xwininfo", "-id", w)
    return INPUT_ONLY[w]


def new_window(before, timeout=10.0):
    """A window shown since the set of windows 'before' was taken."""
    return wait_for("a new window on the screen", lambda: next(iter(sorted(shown_windows() - before)), None),
                    timeout)


def window(name, timeout=15.0):
    return wait_for("a window named /%s/" % name, lambda: (windows(name) or [None])[0], timeout)


def other_window(timeout=10.0):
    """A shown window other than the main window."""
    return wait_for("a window besides the main window",
                    lambda: next((w for w in windows(".") if w != T.main and
                                  not title(w).startswith("Wine System Tray")), None), timeout)


def gone(name, timeout=10.0):
    wait_for("the window /%s/ to close" % name, lambda: not windows(name), timeout)


def title(w):
    return x("xdotool", "getwindowname", w)


def main_title():
    return title(T.main) if T.main else ""


def screen_hash():
    return hashlib.md5(grab()[0]).hexdigest()


def settled(timeout=4.0):
    """Waits until two looks at the screen in a row are the same (the program has painted)."""
    last = [None]

    def same():
        h = screen_hash()
        ok = h == last[0]
        last[0] = h
        return ok
    try:
        # Looks as far apart as import's used to be: a program still at work between two quick
        # looks would pass for settled.
        wait_for("the screen to settle", same, timeout, step=0.4)
    except NotSeen:
        pass  # a blinking caret or an animation; the picture is taken all the same


# ---- input -------------------------------------------------------------------------

def key(*keys):
    for k in keys:
        x("xdotool", "key", "--clearmodifiers", k)


# ---- typing, read back ----------------------------------------------------------------
#
# Keys typed by xdotool while the program is busy on a loaded machine can be lost ("A ote" for
# "A note"). The tour types only once an edit has the keys and reads back what the edit holds
# through a probe of its own (keys_probe.c, run in the tour's prefix beside the program: the
# window that has the focus in the foreground thread, its class, its selection, WM_GETTEXT), and
# types again what was lost.

PROBE = {"exe": None, "p": None}


def build_probe(folder):
    """The probe built for the tour's Wine (mingw-w64, as the program is)."""
    exe = os.path.join(folder, "keys_probe.exe")
    subprocess.run(["x86_64-w64-mingw32-gcc", "-O1", "-s", "-o", exe,
                    os.path.join(os.path.dirname(os.path.abspath(__file__)), "keys_probe.c")], check=True)
    PROBE["exe"] = exe


def probe(command):
    """One command to the probe (started anew when it is not running: a wineserver ended takes it
    along); its answer."""
    p = PROBE["p"]
    if p is None or p.poll() is not None:
        p = PROBE["p"] = start(["wine", PROBE["exe"]], "keys probe", stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE)
    p.stdin.write((command + "\n").encode())
    p.stdin.flush()
    ready, _, _ = select.select([p.stdout], [], [], 60 * slack())
    line = p.stdout.readline().decode("utf-8", "replace").strip() if ready else ""
    if not line:
        stop(p, "keys probe")
        raise NotSeen("the keys probe gave no answer to '%s'" % command)
    return line


class Focus:
    """The window that has the keys: its handle, its class, its selection, its text."""

    def __init__(self, answer):
        hwnd, cls, start_, end, text = (answer.split(" ") + [""] * 5)[:5]
        self.hwnd, self.cls = hwnd, cls
        self.text = bytes.fromhex(text).decode("utf-8", "replace")
        if "rich" in cls.lower():
            # A rich edit counts a paragraph's end as one place; its text gives two characters.
            self.text = self.text.replace("\r\n", "\r")
        self.sel = (int(start_), int(end))

    def editing(self):
        return "edit" in self.cls.lower()


def focus_now():
    """The window that has the keys, or None (no window has them, or it was too busy to say)."""
    answer = probe("read")
    return None if answer in ("none", "busy") or answer.count(" ") < 3 else Focus(answer)


def edit_focused():
    f = focus_now()
    return f if f and f.editing() else None


def select_text(f, start_, end):
    """Selects a range of the edit f (the keys then type over it)."""
    probe("select %s %d %d" % (f.hwnd, start_, end))


def type_text(text, replace=False, paste=False):
    """Types text into the edit that has the keys, once one has them (keys typed before went to
    another window or nowhere), and reads the edit back: what a loaded machine lost is typed again,
    over what came of the try before. With replace, the text is to be the edit's whole text (the
    caller's Ctrl+A or the box's own selection; a selection lost is made again). With paste, the
    text is pasted from the clipboard (Ctrl+V), as a text xdotool cannot type is."""
    def whole(g):
        # A rich edit's selection of everything ends past its text, on the last paragraph's mark.
        return g.sel[0] == 0 and g.sel[1] >= len(g.text)
    f = wait_for("an edit to take the keys", edit_focused, 10, 0.2)
    if replace and not whole(f):
        select_text(f, 0, -1)
        f = wait_for("the edit's text selected", lambda: next(
            (g for g in [edit_focused()] if g and g.hwnd == f.hwnd and whole(g)), None), 5, 0.2)
    head, tail = f.text[:f.sel[0]], f.text[f.sel[1]:]
    want = head + text + tail
    now = f
    for attempt in range(3):
        if paste:
            paste_text(text)
        else:
            x("xdotool", "type", "--delay", "20", text)

        def typed():
            g = focus_now()
            if not g or g.hwnd != f.hwnd:
                return None
            # The box may add the rest of a name it knows, selected for the next key to replace.
            whole = g.text == want or (g.text.startswith(head + text) and g.text.endswith(tail) and
                                       g.sel == (len(head + text), len(g.text) - len(tail)))
            return g if whole else None
        try:
            wait_for("'%s' typed" % text, typed, 2 + 0.05 * len(text), 0.2)
            return
        except NotSeen:
            pass
        now = focus_now()
        if not now or now.hwnd != f.hwnd:
            raise NotSeen("the keys left the edit while '%s' was typed" % text)
        if not (now.text.startswith(head) and now.text.endswith(tail)):
            raise NotSeen("typing '%s' changed the edit's text around it: '%s'" % (text, now.text))
        log("typed '%s', the edit held '%s': typed again" % (text, now.text[len(head):len(now.text) - len(tail)]))
        select_text(now, len(head), len(now.text) - len(tail))
    raise NotSeen("typed '%s' three times, the edit holds '%s'" % (text, now.text))


def enter(opener, text, paste=False):
    """A box's key (F4 the verse box, F3 the search box), pressed again when the keys did not reach
    an edit, and text typed (or pasted) in place of the box's own."""
    def reached():
        f = edit_focused()
        # The box the key reached the first time: a key lost while another edit had the keys
        # would leave the text typed there.
        return f if f and BOXES.setdefault((T.main, opener), f.hwnd) == f.hwnd else None
    for attempt in range(3):
        key(opener)
        try:
            wait_for("the keys in the box of %s" % opener, reached, 3, 0.2)
            break
        except NotSeen:
            if attempt == 2:
                raise
    key("ctrl+a")
    type_text(text, replace=True, paste=paste)


BOXES = {}  # by main window and key: the edit the key gave the keys to


def paste_text(text):
    """Puts text on the clipboard (xclip) and pastes it with Ctrl+V."""
    own_clipboard(text)
    key("ctrl+v")


def own_clipboard(text):
    """xclip holds the clipboard (in the foreground, so that it is stopped with the rest)."""
    for p, name in list(started):
        if name == "xclip":
            stop(p, name)
            started.remove((p, name))
    p = start(["xclip", "-quiet", "-selection", "clipboard", "-i"], "xclip", stdin=subprocess.PIPE)
    p.stdin.write(text.encode("utf-8"))
    p.stdin.close()
    wait_for("xclip to own the clipboard", lambda: clipboard() == text, 5)


def clipboard():
    r = subprocess.run(["xclip", "-selection", "clipboard", "-o"], env=env, capture_output=True,
                       timeout=10 * slack())
    return r.stdout.decode("utf-8", "replace")


def click(px, py, button=1, w=None):
    """A click at a point of the screen, or of window w when given."""
    if w:
        x("xdotool", "mousemove", "--window", w, str(px), str(py))
    else:
        x("xdotool", "mousemove", str(px), str(py))
    x("xdotool", "click", str(button))


def rest_pointer():
    """The mouse left to rest on the status line, where nothing shows a tip: a picture taken with it
    still on the button just pressed shows the button's tip over the window."""
    gx, gy, gw, gh = geometry(T.main)
    x("xdotool", "mousemove", str(gx + 60), str(gy + gh - 14))


def press(px, py):
    """A click on a button of the main window's bars, the mouse then resting away from it."""
    click(px, py)
    rest_pointer()


def geometry(w):
    out = x("xdotool", "getwindowgeometry", "--shell", w)
    g = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
    if "WIDTH" not in g:
        raise NotSeen("the window %s is gone" % w)
    return int(g["X"]), int(g["Y"]), int(g["WIDTH"]), int(g["HEIGHT"])


# ---- pictures ----------------------------------------------------------------------

class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


XLIB = {}  # the display's connection, by display name


def grab_x11(raw=False):
    """The screen read from the X server by libX11 itself, in some hundredths of a second where
    ImageMagick's import takes some tenths: a window up for a moment (the wait windows) is seen.
    With raw, the server's own pixels (BGRX), to be turned into RGB by rgb_of only when kept."""
    name = (env.get("DISPLAY", ""), threading.get_ident())  # one connection to a thread
    if "lib" not in XLIB:
        lib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        lib.XOpenDisplay.restype = ctypes.c_void_p
        lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        lib.XDefaultRootWindow.restype = ctypes.c_ulong
        lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        lib.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_void_p]
        lib.XGetImage.restype = ctypes.POINTER(_XImage)
        lib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                  ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        lib.XFree.argtypes = [ctypes.c_void_p]
        lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        XLIB["lib"] = lib
    lib = XLIB["lib"]
    conns = XLIB.setdefault("conns", {})
    if name not in conns:
        d = lib.XOpenDisplay(name[0].encode())
        if not d:
            raise OSError("cannot open the display " + name[0])
        sw, sh = map(int, x("xdotool", "getdisplaygeometry").split())
        conns[name] = (d, sw, sh)
    d, sw, sh = conns[name]
    image = lib.XGetImage(d, lib.XDefaultRootWindow(d), 0, 0, sw, sh, 0xFFFFFFFF, 2)  # ZPixmap
    if not image:
        raise OSError("XGetImage gave nothing")
    try:
        im = image.contents
        if im.bits_per_pixel != 32 or im.bytes_per_line != sw * 4:
            raise OSError("a screen of %d bits per pixel" % im.bits_per_pixel)
        pixels = ctypes.string_at(im.data, sw * sh * 4)
    finally:
        lib.XFree(image.contents.data)
        lib.XFree(image)
    return (pixels if raw else rgb_of(pixels, sw, sh)), sw, sh


def rgb_of(raw, sw, sh):
    """RGB bytes of the server's BGRX pixels (little-endian)."""
    rgb = bytearray(sw * sh * 3)
    rgb[0::3], rgb[1::3], rgb[2::3] = raw[2::4], raw[1::4], raw[0::4]
    return bytes(rgb)


def close_x11(everyone=False):
    """Closes this thread's connection to the display (every thread's, once they have ended): one
    left open when its server goes would end this script at its next use, as Xlib does."""
    me = threading.get_ident()
    for k in list(XLIB.get("conns", {})):
        if everyone or k[1] == me:
            XLIB["lib"].XCloseDisplay(XLIB["conns"].pop(k)[0])


class Recorder:
    """Looks at the screen as often as it can, in a thread of its own, and keeps each look that
    differs from the one before: what a window shows for a moment is kept."""

    def __init__(self):
        self.looks, self.stopped = [], False
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        try:
            while not self.stopped and len(self.looks) < 200:
                # Kept as the server gives them: a look costs no more than the server's reply.
                raw, sw, sh = grab_x11(raw=True)
                if not self.looks or self.looks[-1][0] != raw:
                    self.looks.append((raw, sw, sh))
                time.sleep(0.005)
        except OSError:
            pass
        finally:
            close_x11()

    def stop(self):
        self.stopped = True
        self.thread.join(10)
        return [(rgb_of(raw, sw, sh), sw, sh) for raw, sw, sh in self.looks]


def grab():
    """The screen's pixels as rows of RGB bytes, its width and its height."""
    try:
        return grab_x11()
    except OSError:
        sw, sh = map(int, x("xdotool", "getdisplaygeometry").split())
        r = subprocess.run(["import", "-silent", "-window", "root", "-depth", "8", "rgb:-"], env=env,
                           capture_output=True, timeout=30 * slack())
        return r.stdout, sw, sh


LAST = {"name": None, "rgb": None}  # the picture taken last, to tell a picture that shows nothing new


class Subject:
    """What a picture is to show, checked on the screen before it is taken: 'what' says it in the
    list of steps that could not be taken, 'seen' tells it from the screen's pixels (rgb, width)."""

    def __init__(self, what, seen, timeout=5.0):
        self.what, self.seen, self.timeout = what, seen, timeout


def differs(box=None, since=None):
    """A subject: the screen (or the box x, y, w, h of it) differs from the picture before (or from
    the pixels 'since', a grab())."""
    def seen(rgb, sw):
        before = since[0] if since else LAST["rgb"]
        return before is None or region(rgb, sw, box) != region(before, sw, box)
    where = "the region %dx%d+%d+%d" % (box[2], box[3], box[0], box[1]) if box else "the screen"
    return Subject("%s changed since %s" % (where, "the pixels before" if since else "the picture before"), seen)


def colours(pixels):
    """The colours of RGB bytes, with the number of pixels of each."""
    counts = {}
    for i in range(0, len(pixels) - 2, 3):
        c = pixels[i:i + 3]
        counts[c] = counts.get(c, 0) + 1
    return counts


def inked(pixels):
    """The number of dark pixels (letters) of RGB bytes."""
    return sum(1 for i in range(0, len(pixels) - 2, 3) if max(pixels[i:i + 3]) < 120)


def region(rgb, sw, box):
    """The pixels of the box x, y, w, h of a grab (the whole grab without a box), cut to the screen."""
    if not box or rgb is None:
        return rgb
    bx, by, bw, bh = box
    left, right = max(bx, 0), min(bx + bw, sw)
    rows = len(rgb) // (sw * 3)
    return b"".join(rgb[(yy * sw + left) * 3:(yy * sw + right) * 3] for yy in range(max(by, 0), min(by + bh, rows)))


def window_since(before, titled=None):
    """A subject: a window shown since the set 'before' of shown windows: a pop-up (no title)
    when titled is False, a window with a title when True, either when None."""
    def seen(rgb, sw):
        for w in sorted(shown_windows() - before):
            t = title(w)
            if titled is None or bool(t) == titled:
                return True
        return False
    kind = {None: "a new window", False: "a new pop-up (a window without a title)",
            True: "a new window with a title"}[titled]
    return Subject(kind, seen)


def titled(pattern):
    """A subject: a shown window whose title matches pattern."""
    return Subject("a window named /%s/" % pattern, lambda rgb, sw: bool(windows(pattern)))


def shot(name, what, settle=True, subject=(), same_ok=False):
    """Takes a picture once its subjects are on the screen. A subject that does not come, or a screen
    the same as in the picture before (unless same_ok), ends the step: the picture would not show
    what the index says."""
    if settle:
        settled()
    subjects = [subject] if isinstance(subject, Subject) else list(subject)
    rgb, sw, sh = grab()
    for s in subjects:
        end = time.time() + s.timeout * slack()
        while not s.seen(rgb, sw):
            if time.time() > end:
                raise NotSeen("the picture '%s' did not show its subject: %s" % (name, s.what))
            time.sleep(0.1)
            if settle:
                settled(1.0)
            rgb, sw, sh = grab()
    if not same_ok and LAST["rgb"] == rgb:
        raise NotSeen("the picture '%s' would be the same as the picture before it ('%s')" % (name, LAST["name"]))
    save(name, what, rgb, sw, sh)


# The pictures are written to their files beside the tour, not in its way: a file written took a
# second or two of a loaded machine at every picture, while the program waited for nothing.
WRITER = concurrent.futures.ThreadPoolExecutor(max_workers=2)
WRITING = []  # (file, the writing under way)


def write_png(file, rgb, sw, sh):
    subprocess.run(["convert", "-size", "%dx%d" % (sw, sh), "-depth", "8", "rgb:-", os.path.join(OUT, file)],
                   input=rgb, check=True, timeout=60 * slack())


def pictures_written():
    """Waits for the pictures still being written; those that could not be are listed and left out."""
    for file, future in WRITING:
        try:
            future.result()
        except Exception as e:
            problems.append("%s: the picture could not be written: %s" % (file, e))
            pictures[:] = [p for p in pictures if p[0] != file]
    WRITING.clear()


def save(name, what, rgb, sw, sh):
    file = "%s-%s.png" % (T.size, name)
    themed = re.match(r"theme-(\w+)-(?!main)", name)
    if themed:
        what += " (theme %s)" % themed.group(1).capitalize()
    WRITING.append((file, WRITER.submit(write_png, file, rgb, sw, sh)))
    LAST["name"], LAST["rgb"] = file, rgb
    pictures.append((file, "%s (%s)" % (what, "1280x1024" if T.size == "1280" else "800x600")))
    log("%s: %s" % (file, what))


def wait_window(name, what, action, last=True):
    """Takes the wait window that action brings, up only while the program works (the corrections'
    some hundredths of a second): the screen is looked at as often as it can be meanwhile. Of the
    looks in which the window's caption row, where the window stood, differs from the screen both
    before and after, the picture is the one with most drawn on the window's face (its clip, its
    text); a window never drawn while it was up is listed among the steps that could not be taken
    when this was the last try. Whether it was taken."""
    rec = Recorder()
    t0 = time.time()
    try:
        action()
        # Seen and gone, or gone before it was looked for: the window is kept hidden, by its name.
        seen = []

        def over():
            up = windows("^Work in progress")
            seen.extend(up)
            return (seen and not up) or None
        try:
            wait_for("the wait window to come and go", over, 3)
        except NotSeen:
            if seen:
                wait_for("the wait window to go", over, 20)
    finally:
        looks = rec.stop()
    log("%s: the work lasted %.2f s, %d looks at the screen meanwhile" % (name, time.time() - t0, len(looks)))
    after = grab()
    kept = x("xdotool", "search", "--name", "^Work in progress").split()
    if not kept or not looks:
        if last:
            problems.append("%s-%s: no wait window was seen" % (T.size, name))
        return False
    bx, by, bw, bh = geometry(kept[0])
    caption = (bx, by + 6, bw, 1)
    body = (bx, by + 24, bw, bh - 24)
    base = region(looks[0][0], looks[0][1], caption)
    drawn = []
    for rgb, sw, sh in looks[1:]:
        row = region(rgb, sw, caption)
        # The caption: most of the row one colour, not the white of a page or a dialog, and new there.
        colour, n = max(colours(row).items(), key=lambda item: item[1])
        if n >= bw * 0.7 and sum(colour) < 3 * 225 and row != base and row != region(after[0], sw, caption):
            # How much is drawn on the window's face besides its ground: the caption comes before
            # the face and the face's clip after its text, so the first look may lack them.
            face = colours(region(rgb, sw, body))
            drawn.append((sum(face.values()) - max(face.values()), rgb, sw, sh))
    if not drawn:
        if last:
            problems.append("%s-%s: the wait window was never seen drawn (%d looks at the screen while it worked)" %
                            (T.size, name, len(looks)))
        return False
    ink, rgb, sw, sh = max(drawn, key=lambda look: look[0])
    log("%s: %d looks of the wait window drawn, the fullest with %d pixels off its ground" % (name, len(drawn), ink))
    save(name, what, rgb, sw, sh)
    return True


# ---- steps -------------------------------------------------------------------------

def step(name, fn, always=False):
    """Runs one part of the tour; a part that fails is logged and the tour goes on. Whether it was
    taken whole. A part run always (the start, the close) is run also when only some are asked for."""
    only = os.environ.get("LEXARO_GALLERY_STEPS")
    if not always and only and not any(name.startswith(n) or n.startswith(name) for n in only.split(",")):
        return True
    LOADS.append(os.getloadavg()[0])
    try:
        fn()
        return True
    except NotSeen as e:
        failed(name, str(e))
    except Exception as e:
        # A fault of the script or of a tool it runs (one that outlived its time on a loaded
        # machine) ends this step alone; the log says where it came from.
        where = traceback.extract_tb(e.__traceback__)[-1]
        failed(name, "%s: %s (%s:%d)" % (type(e).__name__, e, os.path.basename(where.filename), where.lineno))
    return False


def failed(name, reason):
    problems.append("%s-%s: %s" % (T.size, name, reason))
    log("!! %s: %s" % (name, reason))
    try:
        shot(name + "-FAILED", "what the screen showed when '%s' failed: %s" % (name, reason), settle=False,
             same_ok=True)
    except Exception:
        pass
    try:
        recover()
    except Exception as e:
        log("closing what '%s' left open: %s" % (name, e))


def recover():
    """Closes what a failed step left open: pop-ups, menus, dialogs, editors, so that the next step
    starts from the main window alone. An editor asked to close asks whether to save: No, its
    step failed anyway; an editor left open took the keys of every step after it."""
    for _ in range(4):
        key("Escape")
    for _ in range(5):
        left = [w for w in windows(".") if T.main and w != T.main and title(w) and
                not title(w).startswith(T.main_prefix) and not title(w).startswith("Wine System Tray")]
        if not left:
            return
        # A question first: the window it is asked over takes no key while it is up.
        for w in sorted(left, key=lambda w: title(w) != "Lexaro"):
            # Made active by a click on its caption, then real keys: keys sent to a window that was
            # not active reached another (an editor's F2 the Bible view, which opens a footnote
            # editor) or none. A message box bears the program's name: No for a question,
            # Escape for the others.
            try:
                gx, gy, _, _ = geometry(w)
            except NotSeen:
                continue
            click(gx + 40, gy + 8)
            key(*(["n", "Escape"] if title(w) == "Lexaro" else ["Escape"]))
        settled(1.0)
    log("left open after a failed step: %s" % ", ".join(title(w) for w in windows(".") if w != T.main))


# ---- the display and the program -----------------------------------------------------

def display_free(n):
    return not os.path.exists("/tmp/.X%d-lock" % n) and not os.path.exists("/tmp/.X11-unix/X%d" % n)


def start_display(width, height):
    """An Xvfb of this script's own: a display number another took first (its server started between
    the look and ours) makes ours end, and the next number is tried."""
    fixed = os.environ.get("LEXARO_GALLERY_DISPLAY")
    n = int(fixed.lstrip(":")) if fixed else 180
    while True:
        if fixed:
            # The previous size's display may still be going away.
            wait_for("the display :%d to be free" % n, lambda: display_free(n), 10, 0.1)
        else:
            while not display_free(n):
                n += 1
        p = start(["Xvfb", ":%d" % n, "-screen", "0", "%dx%dx24" % (width, height), "-nolisten", "tcp"], "Xvfb")
        env["DISPLAY"] = ":%d" % n
        wait_for("the display :%d" % n, lambda: p.poll() is not None or subprocess.run(
            ["xdpyinfo"], env=env, capture_output=True).returncode == 0, 20, 0.1)
        if p.poll() is None:
            return p
        if fixed:
            raise NotSeen("Xvfb could not take the display :%d" % n)
        n += 1


def write_config(text):
    """The program folder's settings file, as the tour gives it before a start."""
    with open(os.path.join(T.folder, "config.ini"), "w", encoding="utf-8", newline="\r\n") as f:
        f.write(text)


STARTUP_SIZE = (515, 296)  # the start-up window: its picture's size, at the middle of the screen
GAUGE_COLOURS = {b"\x10\x24\x3a", b"\xf0\xc0\x40"}  # its gauge's ground and bar


class StartupWatch:
    """Looks at the screen as often as it can, in a thread of its own, while the program starts, for
    the start-up window: borderless and untitled at the middle of the screen, it is known by its
    gauge, painted, with the screen round it still empty (as before the start, or black: Wine's
    window over the whole screen at the start, or a window not yet painted). A look in which the
    main window is painted round it, or over it, is not the start-up window's picture."""

    def __init__(self):
        self.blank, self.sw, self.sh = grab()
        self.found, self.stopped = None, False
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def seen(self, rgb):
        sw, sh = self.sw, self.sh
        sx, sy = (sw - STARTUP_SIZE[0]) // 2, (sh - STARTUP_SIZE[1]) // 2
        gauge = colours(region(rgb, sw, (sx + 44, sy + 241, 428, 1)))
        if sum(n for c, n in gauge.items() if c in GAUGE_COLOURS) < 428 * 0.9:
            return False
        # Painted whole: Wine puts a window's painting on the screen in pieces, and a look between
        # two showed the gauge under a window black above it. The face has no black of its own
        # (corners aside): a stretch of black inside is a part not painted yet.
        face_w, quarter = STARTUP_SIZE[0] - 16, (STARTUP_SIZE[0] - 16) // 4
        for y in range(sy + 8, sy + STARTUP_SIZE[1] - 8, 2):
            row = region(rgb, sw, (sx + 8, y, face_w, 1))
            if any(not row[i * quarter * 3:(i + 1) * quarter * 3].strip(b"\0") for i in range(4)):
                return False
        around = [(sx, sy - 12, STARTUP_SIZE[0], 4), (sx, sy + STARTUP_SIZE[1] + 8, STARTUP_SIZE[0], 4),
                  (sx - 12, sy, 4, STARTUP_SIZE[1]), (sx + STARTUP_SIZE[0] + 8, sy, 4, STARTUP_SIZE[1])]
        return all(region(rgb, sw, box) == region(self.blank, sw, box) or
                   set(colours(region(rgb, sw, box))) == {b"\0\0\0"} for box in around)

    def run(self):
        try:
            while not self.stopped and not self.found:
                rgb, sw, sh = grab_x11()
                if self.seen(rgb):
                    self.found = (rgb, sw, sh)
                time.sleep(0.01)
        except OSError:
            pass
        finally:
            close_x11()

    def stop(self):
        self.stopped = True
        self.thread.join(30)
        return self.found


def start_program(folder):
    """Starts lexaro.exe in the program folder and waits for its main window; the start-up
    window is pictured when it is seen first."""
    log_file = open(os.path.join(T.work, "program-%s.log" % T.size), "ab")
    watch = StartupWatch()
    p = start(["wine", "lexaro.exe"], "lexaro.exe", cwd=folder, stdout=log_file, stderr=log_file)
    # The main window carries the place it shows as its title; the start-up window none.

    def shown():
        if p.poll() is not None:
            raise NotSeen("lexaro.exe ended with %s before showing its window" % p.poll())
        return (windows(".") or [None])[0]
    try:
        T.main = wait_for("the main window", shown, 90, 0.1)
    finally:
        found = watch.stop()
    if found:
        save("startup", "the start-up window, with its gauge and status line", *found)
    else:
        problems.append("%s-startup: the main window came before the start-up window was seen painted" % T.size)
    T.main_prefix = title(T.main)
    return p


def maximise():
    """The main window maximised by its caption's maximise button, Wine's own drawing (the display
    has no window manager). Its window menu (Alt+Space) came back open after it had maximised the
    window; a double click on the caption, made before the program painted it on a loaded
    machine, left the caption black and the window as it was."""
    before = geometry(T.main)
    sw, sh = map(int, x("xdotool", "getdisplaygeometry").split())
    if before[2] >= sw and before[3] >= sh:
        return  # a window larger than the screen starts maximised
    gx, gy, gw, gh = before

    def caption_drawn():
        # The caption's row: one colour along most of it, not the black of an unpainted window.
        row = region(grab()[0], sw, (gx + 40, gy + 9, gw - 120, 1))
        colour, n = max(colours(row).items(), key=lambda item: item[1])
        return n >= (gw - 120) * 0.6 and colour != b"\0\0\0"
    wait_for("the main window's caption drawn", caption_drawn, 30, 0.2)
    for attempt in range(2):
        click(gx + gw - 34, gy + 9)
        try:
            # The whole screen's width, not a first change of size: a picture taken meanwhile would
            # show the window between its two sizes.
            wait_for("the main window to be maximised", lambda: geometry(T.main)[2] >= sw, 10)
            return
        except NotSeen:
            # A click that came while the program was busy with its start: once more.
            if attempt:
                raise


# ---- menus, dialogs, pop-ups ------------------------------------------------------------

MENUS = "fvlh"  # File, View, Layout, Help: the menu bar's order


def menu(accel, downs=0, right=False, what=""):
    """Opens a menu of the menu bar, walks down, opens the submenu.

    Alt+F opens File and Right walks along the bar: Alt+L is the verse-list tab's key."""
    def opened(keys):
        # Keys that come before the menu is on the screen are lost: each menu is waited for.
        before = shown_windows()
        key(*keys)
        try:
            new_window(before, 3)
        except NotSeen:
            pass
        settled(1.5)
    opened(["alt+f"])
    for _ in range(MENUS.index(accel)):
        opened(["Right"])
    for _ in range(downs):
        key("Down")
    if right:
        settled(1.5)
        opened(["Right"])


def choose(accel, downs=0, right=False):
    """A command of the menu bar: its menu, the item, Return. A Return that comes while the menu
    is still taking the keyboard is lost and leaves the menu open: it is given again then."""
    before = shown_windows()
    menu(accel, downs, right)
    opened = shown_windows() - before
    key("Return")
    try:
        wait_for("the menu to close", lambda: not (opened & shown_windows()), 1.5)
    except NotSeen:
        key("Return")


def alt(k):
    """A view's Alt key (Alt+1..9, Alt+P, Alt+L); a click on the status line then ends the
    keyboard mode the menu bar is left in, which would otherwise take the next letters typed.
    Not a click in the text: that would make the verse under it current, and the page would no
    longer show the verse it was asked for."""
    key("alt+" + k)
    gx, gy, gw, gh = geometry(T.main)
    click(gx + 60, gy + gh - 14)


def close_menus():
    key("Escape", "Escape", "Escape")


def dialog(name, opener, timeout=10):
    """Opens a dialog with the given key strokes and waits for its title."""
    opener()
    return window(name, timeout)


def close_dialog(name, w):
    key_to(w, "Escape")
    try:
        gone(name, 5)
    except NotSeen:
        # A window that takes no Escape: the close button of its caption.
        dx, dy, dw, _ = geometry(w)
        click(dx + dw - 12, dy + 8)
        gone(name, 5)


def message(timeout=10.0):
    """A message box or small window of the program's over the main window."""
    return other_window(timeout)


def focus_on(w, timeout=5.0):
    """Waits until window w takes the keyboard (a real key then reaches it); whether it did."""
    def focused():
        # The focus can be on a window some levels inside w (a message box's): its parents are
        # walked up to the root.
        f = x("xdotool", "getwindowfocus")
        for _ in range(6):
            if not f or f == w:
                return bool(f)
            m = re.search(r"Parent window id: (0x[0-9a-f]+)", x("xwininfo", "-tree", "-id", f))
            # The root's parent is none (0): xwininfo given 0 waits for a window clicked.
            f = str(int(m.group(1), 16)) if m and int(m.group(1), 16) else None
        return False
    try:
        return wait_for("the window %s to take the keys" % w, focused, timeout, 0.1)
    except NotSeen:
        return False


def key_to(w, *keys):
    """Real keys to window w, made active first by a click on its caption when it does not have the
    keys. A key sent to the window itself (XSendEvent) that closed it on its press left the release
    to nobody: Wine took the key as held, and the window under it got a run of them (a note's memo
    filled with empty lines, the link inserted there scrolled out of sight, a letter lost)."""
    if not focus_on(w, 0.5):
        gx, gy, _, _ = geometry(w)
        click(gx + 40, gy + 8)
        if not focus_on(w, 3):
            # A box raised while a menu holds the keyboard (a layout's empty name) never has the
            # focus to X: the keys go to its window, the one way they reach it.
            for k in keys:
                x("xdotool", "key", "--window", w, k)
            return
    key(*keys)


def answer(w, keys):
    """Answers a question by its buttons' keys and waits until it is gone."""
    key_to(w, keys)
    try:
        wait_for("the question to close", lambda: w not in shown_windows(), 3)
    except NotSeen:
        # A key that came while the program was busy: once more.
        if w in shown_windows():
            key_to(w, keys)
        wait_for("the question to close", lambda: w not in shown_windows(), 5)


def opened_by(letter):
    """Opens the submenu of an open menu by its item's letter, and waits for it."""
    before = shown_windows()
    key(letter)
    w = new_window(before, 3)
    settled(1.5)
    return w


def return_for_message():
    """Presses Return and waits for the message box it brings. After a box was answered by a
    key sent to its window, Wine's X11 driver can drop the next real Return's press, so a
    second press is made when no box came."""
    key("Return")
    try:
        return message(3)
    except NotSeen:
        key("Return")
        return message(3)


def context_menu(*points):
    """A right click at the first point, at the next when no menu came (a press that came while the
    program was busy); the set of windows shown before it."""
    before = shown_windows()
    for point in points:
        click(*point, button=3)
        try:
            new_window(before, 3)
            break
        except NotSeen:
            pass
    return before


def popup_at(point, name, what, button=1, timeout=5):
    """Clicks a point that opens a pop-up, waits for it and takes it; then closes it."""
    before = shown_windows()
    click(*point, button=button)
    new_window(before, timeout)
    shot(name, what, subject=window_since(before, titled=False))
    close_popups(before)


def close_popups(before):
    """Closes the windows shown since the set 'before' by Escape, and waits until they are gone: a
    pop-up left open takes the next click meant for the window under it."""
    from .places import text_point

    def left():
        return shown_windows() - before
    # The mouse leaves the button that opened it first: resting there, it brought the button's tip
    # once the pop-up had closed, a window no Escape closes.
    if T.main:
        rest_pointer()
    for i in range(3):
        if not left():
            break
        if i < 2:
            key("Escape")
        else:
            # A tip takes no key: it goes when the mouse leaves its place.
            x("xdotool", "mousemove", *map(str, text_point()))
        try:
            wait_for("the pop-up to close", lambda: not left(), 2)
        except NotSeen:
            pass
    if left():
        raise NotSeen("the pop-up did not close on Escape nor when the mouse left it")
    settled()


# ---- reading the screen ---------------------------------------------------------------

def screen_pixels():
    """The screen's pixels as rows of RGB bytes, and the screen's width."""
    rgb, sw, _ = grab()
    return rgb, sw


def pixel_where(test, xs, ys):
    """The first point (by rows, then columns) whose colour passes test(r, g, b), or None."""
    rgb, sw = screen_pixels()
    for y in ys:
        for xx in xs:
            i = (y * sw + xx) * 3
            if 0 <= i and i + 2 < len(rgb) and test(rgb[i], rgb[i + 1], rgb[i + 2]):
                return xx, y
    return None


def dark(r, g, b):
    return max(r, g, b) < 80


def link_coloured(r, g, b):
    """A link's letters: blue or green well above the other two colours."""
    return (b > r + 60 and b > g + 30) or (g > r + 40 and g > b + 40)


def submenu_row(m):
    """The middle of the first row of menu m that opens a submenu: its arrow, at the menu's right
    edge (the keys' texts beside the items end before it)."""
    mx, my, mw, mh = geometry(m)
    rows = []
    rgb, sw = screen_pixels()
    for y in range(my, my + mh):
        if any(dark(*rgb[(y * sw + xx) * 3:(y * sw + xx) * 3 + 3]) for xx in range(mx + mw - 12, mx + mw - 3)):
            rows.append(y)
        elif rows:
            break
    if not rows:
        raise NotSeen("no submenu in the menu at %d,%d" % (mx, my))
    return mx + mw // 3, (rows[0] + rows[-1]) // 2


# ---- the index -------------------------------------------------------------------------

# What the tour does not take yet; the index names them beside the steps that failed.
NOT_TAKEN = [
    "the categories pane's menus: the pane has none but its bar's drop-down (taken); its tree opens no menu",
    "link tips over verse references in the Bible text: the test modules' text has no reference links, and a "
    "footnote's reference (\"see 1 John 4:9\") shows as plain text, with no tip",
    "the print dialog itself: no printer is installed in the tour's Wine prefix, the program says so instead "
    "(taken)",
    "File > Language with more than one language: the program folder has English alone",
]


def load_note(seconds):
    """The run's time and the machine's load meanwhile, for the closing note."""
    loads = LOADS or [os.getloadavg()[0]]
    return ("run in %d min %02d s; load average (1 min) at the steps' starts %.1f to %.1f, mean %.1f, on %d "
            "processors" % (seconds // 60, seconds % 60, min(loads), max(loads), sum(loads) / len(loads), CPUS))


def write_index(note=""):
    rows = "\n".join('<figure><a href="%s"><img src="%s" width="640"></a><figcaption>%s<br><code>%s</code>'
                     '</figcaption></figure>' % (f, f, html.escape(w), f) for f, w in pictures)
    trouble = "".join("<li>%s</li>" % html.escape(p) for p in problems)
    trouble += "".join("<li>not taken by the tour: %s</li>" % html.escape(n) for n in NOT_TAKEN + not_reached)
    with open(os.path.join(OUT, "index.html"), "w", encoding="utf-8") as f:
        f.write("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Lexaro gallery</title>\n"
                "<style>figure{display:inline-block;margin:8px;vertical-align:top;width:640px}</style></head>\n"
                "<body><h1>Lexaro gallery</h1><p>%d pictures of the reader, taken by tools/gallery on %s (%s).</p>\n"
                "%s%s\n</body></html>\n" % (len(pictures), time.strftime("%Y-%m-%d %H:%M"), html.escape(note),
                                             "<h2>Steps that could not be taken</h2><ul>%s</ul>" % trouble
                                             if trouble else "", rows))
