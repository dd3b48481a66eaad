"""The dialogs: Preferences and their in-place editors, Copy verses and its Bible menus, Export notes,
About, the Help menu's windows, the crash reporter's box."""
import os
import subprocess
import time

from .driver import (NotSeen, OUT, ROOT, T, answer, choose, click, close_dialog, close_menus, dialog, enter,
                     geometry, gone, key, key_to, new_window, pictures, popup_at, problems, settled, shot,
                     shown_windows, title, type_text, wait_for, wait_window, windows)
from .places import text_point


def dialogs(prefix, counts=True):
    """The main dialogs; prefix names the theme they are drawn in. Export notes keeps its choices
    between openings: without counts it is taken at rest alone (export_counts takes the rest)."""
    click(*text_point())  # the menu bar's keys reach the menu from the text, not from the search list
    d = dialog("Preferences", lambda: choose("f"))
    shot(prefix + "dialog-preferences-general", "Preferences, General page")
    # The page tabs, by their place in the dialog (Ctrl+Tab does not turn its pages).
    dx, dy, _, _ = geometry(d)
    for page, tab_x in (("clipboard", 108), ("texts", 181), ("fonts", 238)):
        click(dx + tab_x, dy + 34)
        shot(prefix + "dialog-preferences-" + page, "Preferences, %s page" % page)
    close_dialog("Preferences", d)
    d = dialog("Copy", lambda: key("F5"))
    shot(prefix + "dialog-copy-verses", "the copy verses dialog (F5) on the current verse")
    close_dialog("Copy", d)
    d = dialog("Export", lambda: choose("f", 1))
    shot(prefix + "dialog-export-notes", "the export notes dialog" if counts else
         "the export notes dialog at rest: no option chosen, no count, Export... disabled")
    if counts:
        # The dialog is kept between openings: after the first, the options are chosen already and
        # the picture is the same as the one before.
        export_counts(prefix, d, same_ok=True)
    close_dialog("Export", d)
    d = dialog("About", lambda: choose("h", 3))
    shot(prefix + "dialog-about", "the About box")
    close_dialog("About", d)


def export_counts(prefix, d=None, same_ok=False):
    """Export notes with its counts: they show once the notes and their range are chosen, the first
    option of each group, by their place in the dialog."""
    opened = d is None
    if opened:
        click(*text_point())
        d = dialog("Export", lambda: choose("f", 1))
    dx, dy, _, _ = geometry(d)
    click(dx + 24, dy + 64)
    click(dx + 24, dy + 112)
    shot(prefix + "dialog-export-notes-counts", "the export notes dialog with verse notes and all books chosen: "
         "their counts", same_ok=same_ok)
    if opened:
        close_dialog("Export", d)


def help_windows():
    click(*text_point())
    # Compacting shows its wait window only while it works: it is looked for at once.
    wait_window("window-compact-wait", "the wait window while the notes file is compacted (Help > Compact notes file)",
                lambda: choose("h", 1))
    settled()
    others = [w for w in windows(".") if w != T.main]
    if others:
        shot("message-compact-done", "what Compact notes file says when it is done")
        answer(others[0], "Return")
    try:
        d = dialog("^Information", lambda: choose("h", 2, True))
    except NotSeen:
        # A key of the walk along the menus lost (seen once at 800x600): the walk once more.
        close_menus()
        click(*text_point())
        d = dialog("^Information", lambda: choose("h", 2, True))
    shot("dialog-bible-information", "Help > Bible information > KJV: the module's information page")
    close_dialog("^Information", d)


def copy_menus():
    click(*text_point())
    d = dialog("^Copy", lambda: key("F5"))
    # The range buttons drop the Bible menu down: From offers the books up to the end chosen.
    for name, rel in (("from", (126, 41)), ("to", (323, 41))):
        before = shown_windows()
        click(*rel, w=d)
        new_window(before, 5)
        shot("menu-copy-verses-" + name, "the copy verses dialog's %s button with its Bible menu" % name.capitalize())
        key("Escape")
    close_dialog("^Copy", d)


def export_more():
    click(*text_point())
    try:
        d = dialog("^Export", lambda: choose("f", 1), 5)
    except NotSeen:
        close_menus()
        click(*text_point())
        d = dialog("^Export", lambda: choose("f", 1), 5)
    # Verse notes of a custom range with no ends chosen, to one file: Export says what is wrong.
    for rel in ((29, 68), (29, 176), (29, 220), (341, 390)):
        click(*rel, w=d)
    w = wait_for("the export's message", lambda: next((v for v in windows(".") if v not in (T.main, d)), None), 5)
    shot("message-export-range", "the export notes dialog's message on a custom range without its ends")
    answer(w, "Return")
    click(120, 40, w=d)
    shot("dialog-export-notes-subjects", "the export notes dialog's Subject notes tab")
    close_dialog("^Export", d)


def preferences_more():
    click(*text_point())
    d = dialog("^Preferences", lambda: choose("f"))
    # The fonts page's first drop-down, opened from the keyboard.
    click(238, 34, w=d)
    key("Tab", "alt+Down")
    shot("dialog-preferences-fonts-dropdown", "the Preferences' Fonts page with its first drop-down open")
    # Cancelled, whatever the keys changed; the General page is set in a dialog of its own.
    key("Escape")
    close_dialog("^Preferences", d)
    d = dialog("^Preferences", lambda: choose("f"))
    # The General page: the search results' limit lowered to 100.
    search_limit(d, "100")
    shot("dialog-preferences-general-changed", "the Preferences' General page: at most 100 search results")
    key_to(d, "Return")
    gone("^Preferences", 5)
    settled()
    # A search finding more verses than that.
    click(*text_point())
    settled()
    enter("F3", "love")
    key("Return")
    try:
        w = wait_for("the message on too many verses", lambda: next((v for v in windows(".") if v != T.main
                                                                     and "Tray" not in title(v)), None), 5)
        shot("message-search-limit", "the message when a search finds more verses than the limit (100)")
        answer(w, "Return")
        shot("search-list-limited", "the search list cut at the limit")
    except NotSeen:
        shot("search-list-over-limit", "the search list for 'love' after the limit was set to 100 in the "
             "Preferences (546 verses, no message)")
        problems.append("%s-search-limit: no message on 546 verses found after Preferences set the limit to 100"
                        % T.size)
    # The limit as it was (32000), for the searches of the steps after this one.
    d = dialog("^Preferences", lambda: choose("f"))
    search_limit(d, "32000")
    key_to(d, "Return")
    gone("^Preferences", 5)


def search_limit(d, value):
    """Types the search results' limit into the General page of the Preferences d."""
    click(30, 34, w=d)
    click(263, 162, w=d)
    key("End")
    for _ in range(6):
        key("BackSpace")
    type_text(value, replace=True)


def preferences_texts_more():
    click(*text_point())
    d = dialog("^Preferences", lambda: choose("f"))
    click(181, 34, w=d)
    settled()
    # The first text's title: a click selects its row, a second one opens the title's editor.
    click(100, 107, w=d)
    time.sleep(0.8)
    click(100, 107, w=d)
    settled()
    shot("dialog-preferences-texts-title-editor", "the Preferences' Bible texts page with the first text's title "
         "in its in-place editor")
    key("Escape")
    # Its font, the same way: the font editor, then its list of fonts.
    click(400, 111, w=d)
    time.sleep(0.8)
    click(400, 111, w=d)
    settled()
    shot("dialog-preferences-texts-font-editor", "the Preferences' Bible texts page with the first text's font "
         "in its in-place font editor")
    before = shown_windows()
    key("alt+Down")
    new_window(before, 5)
    shot("dialog-preferences-texts-font-list", "the in-place font editor of the Bible texts page dropped down")
    key("Escape")
    settled()
    if not windows("^Preferences"):
        d = dialog("^Preferences", lambda: choose("f"))
    # The clipboard viewer's page: its background colour button's palette.
    click(108, 34, w=d)
    settled()
    dx, dy, _, _ = geometry(d)
    popup_at((dx + 462, dy + 122), "popup-preferences-colour", "the palette of the Preferences' colour button "
             "(the clipboard viewer's background colour)")
    close_dialog("^Preferences", d)


def crash_report_windows():
    """The crash reporter's box: the reader's settings never show it (its reports go to
    "bugreport.txt" alone), so the pictures are those the reporter's own tests take of it."""
    artifacts = os.path.join(ROOT, "build", "x64", "test-artifacts")
    found = False
    for name, what in (("exception-box", "the crash reporter's exception box"),
                       ("exception-box-report", "the exception box with its bug report shown")):
        bmp = os.path.join(artifacts, name + ".bmp")
        if os.path.isfile(bmp):
            file = "crash-%s.png" % name
            if subprocess.run(["convert", bmp, os.path.join(OUT, file)], capture_output=True).returncode != 0:
                problems.append("crash-report: %s.bmp could not be converted" % name)
                continue
            pictures.append((file, what + ", as crashreport_tests shows it (the reader's own settings never "
                             "show the box)"))
            found = True
    if not found:
        problems.append("crash-report: the reader's settings never show the crash reporter's windows (reports go "
                        "to bugreport.txt alone) and no fault can be caused on purpose in lexaro.exe; "
                        "crashreport_tests pictures the box (build/x64/test-artifacts/exception-box*.bmp), "
                        "not run before this tour")


STEPS = {
    "dialogs": lambda: dialogs(""),
    "help-windows": help_windows,
    "copy-menus": copy_menus,
    "export-more": export_more,
    "preferences-more": preferences_more,
    "preferences-texts-more": preferences_texts_more,
}
