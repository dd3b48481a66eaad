"""Themes and layouts: the menus, pop-ups and dialogs in every theme, the user's layouts saved,
renamed and deleted, the predefined layouts."""
from .driver import (NotSeen, T, answer, choose, click, close_menus, enter, geometry, gone, key, key_to, menu,
                     message, new_window, not_reached, opened_by, return_for_message, screen_hash, settled, shot,
                     shown_windows, step, wait_for, windows)
from .places import place, text_point, word_point
from .mainwindow import menus
from .dialogs import dialogs, export_counts


def theme(i):
    """Chooses the theme i of View > Look and feel; its name, as pictures' names take it."""
    name = T.themes[i]
    before = screen_hash()
    click(*text_point())
    menu("v", 8, True)
    for _ in range(i):
        key("Down")
    key("Return")
    if i:
        wait_for("the theme %s to be drawn" % name, lambda: screen_hash() != before, 5, 0.1)
    return name.lower()


def themes():
    # Each theme draws the menus, pop-ups and dialogs in its own way: all
    # of them are taken in every theme, so that one look compares them.
    for i in range(len(T.themes)):
        prefix = "theme-%s-" % T.themes[i].lower()

        def main(i=i, prefix=prefix):
            theme(i)
            shot(prefix + "main", "the main window in the theme %s" % T.themes[i])
        if not step(prefix + "main", main) or i == 0:
            continue
        step(prefix + "menus", lambda: menus(prefix))
        step(prefix + "popups", lambda: popups(prefix))
        step(prefix + "dialogs", lambda: dialogs(prefix, counts=False))
    # Export notes keeps its choices: pictured at rest in every theme first, then with its counts.
    for i in range(1, len(T.themes)):
        prefix = "theme-%s-" % T.themes[i].lower()
        step(prefix + "export-counts", lambda: (theme(i), export_counts(prefix)))
    # Back to the first theme for the rest of the tour.
    theme(0)


def popups(prefix):
    """The pop-ups of the main window's panes; prefix names the theme they are drawn in."""
    click(*text_point())
    enter("F4", "Gen 1:1")
    key("Return")
    settled()
    px, py = word_point()
    click(px, py, 3)
    shot(prefix + "menu-bible-text", "the context menu of the Bible text")
    close_menus()
    # A verse looked up gives the history an entry to offer.
    enter("F4", "Ps 23:1")
    key("Return")
    settled()
    for name, what in (("tab-bar", "the module tab bar's menu"), ("go", "the Go button's book palette"),
                       ("history-back", "the navigation bar's history drop-down"),
                       ("footnotes-menu", "the navigation bar's footnotes drop-down")):
        click(*text_point())
        before = shown_windows()
        click(*place(name))
        new_window(before, 5)
        shot(prefix + "popup-" + name, what)
        close_menus()
    click(*place("notes-text"), button=3)
    shot(prefix + "menu-notes-pane", "the notes pane's context menu")
    close_menus()


def user_layouts():
    click(*text_point())
    # Layout > Save current layout, offered as 'User layout 1' or a name typed.
    # The actions are reached by their letters: the user's layouts move them down.
    menu("l")
    opened_by("s")
    shot("menu-layout-save", "Layout > Save current layout before any layout of the user's")
    # Its edit, left empty: the program asks for a name.
    key("Down", "Return", "Return")
    w = message(5)
    shot("message-layout-empty-name", "the warning that a layout needs a name (Save current layout, empty name)")
    answer(w, "Return")
    close_menus()
    menu("l")
    sx, sy, _, _ = geometry(opened_by("s"))
    click(sx + 60, sy + 12)  # "as: 'User layout 1'", its first item
    wait_for("the saved layout in the Layout menu", lambda: (menu("l"), settled(), True)[2], 5)
    shot("menu-layout-user", "the Layout menu with the user's saved layout 'User layout 1'")
    close_menus()
    menu("l")
    r = opened_by("r")
    shot("menu-layout-rename", "Layout > Rename layout with the user's layout in its edit")
    # The name emptied in the edit (a click puts the caret there): the same warning.
    ex, ey, ew, eh = geometry(r)
    click(ex + ew // 2, ey + eh // 2)
    key("ctrl+a", "BackSpace")
    try:
        w = return_for_message()
        shot("message-layout-rename-empty", "the warning on renaming a layout to an empty name")
        answer(w, "Return")
    except NotSeen:
        not_reached.append("%s: the warning on renaming a layout to an empty name: two Returns in the emptied "
                           "rename edit showed none this time" % T.size)
    close_menus()
    click(*text_point())
    menu("l")
    opened_by("d")
    shot("menu-layout-delete", "Layout > Delete layout with the user's layout")
    w = return_for_message()
    shot("message-layout-delete", "the question before a user's layout is deleted")
    answer(w, "y")


def layouts():
    click(*text_point())
    for i, name in enumerate(T.layouts):
        before = screen_hash()
        choose("l", i)
        wait_for("the layout %s" % name, lambda: screen_hash() != before, 5, 0.1)
        # The views the layout replaces ask first to save a verse list that changed.
        asked = [w for w in windows("^Verse list$") if w != T.main]
        if asked:
            shot("message-verse-list-changed", "the question whether to save the changed verse list, "
                 "on applying the layout %s" % name)
            key_to(asked[0], "n")
            gone("^Verse list$", 5)
        shot("layout-%s-main" % name.lower(), "the predefined layout %s" % name)


STEPS = {
    "themes": themes,
    "user-layouts": user_layouts,
    "layouts": layouts,
}
