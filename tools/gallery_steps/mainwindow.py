"""The main window: its first look, the menu bar's menus and submenus, the panes hidden, shown and
maximised, the panes' captions, the language, the tray icon."""
from .driver import (NotSeen, T, answer, choose, click, close_menus, dialog, geometry, gone, key, key_to, maximise,
                     menu, problems, recover, settled, shot, shown_windows, start_program, wait_for, window,
                     windows)
from .places import text_point


def start():
    """The program started in the size's program folder (the start-up window pictured on the way),
    its main window maximised."""
    T.program = start_program(T.folder)
    maximise()


def close():
    """Closing as its user does writes the settings. File > Exit: F4 with any modifier is the verse
    box's key, Alt+F4 too."""
    recover()
    click(*text_point())
    choose("f", 4)
    prog = T.program
    try:
        # A verse list changed since it was saved is asked about first: left unsaved.
        asked = wait_for("lexaro.exe to end or ask", lambda: prog.poll() is not None or windows("^Verse list$"), 15,
                         0.1)
        if asked is not True:
            answer(asked[0], "n")
        wait_for("lexaro.exe to end", lambda: prog.poll() is not None, 15, 0.1)
    except NotSeen as e:
        problems.append("%s-close: %s" % (T.size, e))
        shot("close-FAILED", "what the screen showed when File > Exit did not end the program", settle=False,
             same_ok=True)


def main_start():
    shot("main-start", "the main window at the first start, Genesis 1, default theme and layout")


def menus(prefix):
    """The menu bar's menus and submenus; prefix names the theme they are drawn in."""
    names = [("f", "file", "File menu"), ("v", "view", "View menu"), ("l", "layout", "Layout menu"),
             ("h", "help", "Help menu")]
    for accel, name, what in names:
        menu(accel)
        shot(prefix + "menu-" + name, what)
        close_menus()
    # Submenus, by their place in their menu.
    for accel, downs, name, what in [("f", 3, "file-language", "File > Language"),
                                     ("v", 8, "view-look-and-feel", "View > Look and feel"),
                                     ("v", 9, "view-toolbars", "View > Toolbars"),
                                     ("h", 2, "help-bible-information", "Help > Bible information")]:
        menu(accel, downs, True)
        shot(prefix + "menu-" + name, what)
        close_menus()


def captions():
    click(*text_point())
    key("ctrl+F12")
    settled()
    shot("main-captions-hidden", "the main window with its panes' captions hidden (View > Show/hide windows "
         "captions, Ctrl+F12)")
    key("ctrl+F12")
    settled()


def language():
    # File > Language > English, the one language of the program folder, chosen again.
    click(*text_point())
    menu("f", 3, True)
    shot("menu-file-language-choice", "File > Language with its one language lit, before it is chosen")
    key("Return")
    settled()
    shot("main-language-chosen", "the main window after File > Language > English (EN) was chosen")


def panes_hidden():
    click(*text_point())
    # Each key hides its pane; the same key shows it again.
    hidden = []
    for k, pane in (("F9", "the Bible tree"), ("F10", "the quick search"), ("F11", "the main Bible view"),
                    ("F12", "the notes")):
        key(k)
        settled()
        hidden.append("%s (%s)" % (pane, k))
        shot("main-hidden-" + k.lower(), "the main window with %s hidden" % ", ".join(hidden))
    for k in ("F12", "F11", "F10", "F9"):
        key(k)
    settled()
    click(*text_point())


def panes():
    key("F7")
    shot("main-maximised-view", "the Bible view maximised (F7)")
    key("F7")
    key("F8")
    shot("main-maximised-notes", "the notes maximised (F8)")
    key("F8")
    key("ctrl+n")
    shot("main-new-view", "a new Bible view (Ctrl+N)")


def tray():
    # The tray icon, once the Preferences turn it on; the caption's minimise
    # button then hides the window into it. Last: the tray's own window takes
    # the keyboard from the main window.
    click(*text_point())
    d = dialog("^Preferences", lambda: choose("f"), 5)
    click(30, 34, w=d)
    click(29, 113, w=d)
    shot("dialog-preferences-tray-icon", "the Preferences' General page with the tray icon turned on")
    key_to(d, "Return")
    gone("^Preferences", 5)
    gx, gy, gw, gh = geometry(T.main)
    click(gx + gw - 55, 9)
    tray = window("^Wine System Tray", 5)
    wait_for("the main window hidden", lambda: T.main not in shown_windows(), 5)
    tx, ty, _, _ = geometry(tray)
    click(tx + 13, ty + 31, button=3)
    shot("menu-tray", "the tray icon's menu (the window minimised into the tray)")
    click(tx + 45, ty + 43)
    wait_for("the main window back", lambda: T.main in shown_windows(), 5)


STEPS = {
    "start": start,
    "close": close,
    "main-start": main_start,
    "menus": lambda: menus(""),
    "captions": captions,
    "language": language,
    "panes-hidden": panes_hidden,
    "panes": panes,
    "tray": tray,
}
