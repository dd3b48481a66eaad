"""The notes: the note editor and its verse selection, the notes pane's tabs, bars, drop-downs and
link tips, the categories pane, the subjects."""
from .driver import (NotSeen, Subject, T, answer, click, close_dialog, close_menus, enter, focus_on, geometry, gone,
                     inked, key, key_to, link_coloured, main_title, new_window, not_reached, pixel_where, popup_at,
                     press, region, settled, shot, shown_windows, type_text, wait_for, window, window_since,
                     windows, x)
from .places import place, text_point
from .bibleview import close_footnote_editors

# A plain text note: "a<b" is no tag in it, and shows as typed.
NOTE = "God's love: café, über, ἀγάπη (agapē), \u05D0\u05B7\u05D4\u05B2\u05D1\u05B8\u05D4. If a<b, b>a."


def note():
    # The notes pane shows the current verse; F2 there opens the editor.
    gx, gy, gw, gh = geometry(T.main)
    click(gx + 300, gy + gh - 110)
    key("F2")
    w = window("^Notes on")
    ex, ey, ew, eh = geometry(w)
    click(ex + ew // 4, ey + eh // 2)
    type_text(NOTE, paste=True)
    shot("note-editor", "the note editor with a note in French, German, Greek and Hebrew")
    key("F5")
    shot("note-editor-preview", "the note editor with its preview (F5)")
    # F3 asks for a verse to link: the verse selection dialog.
    key("F3")
    d = window("^Select", 5)
    shot("dialog-select-verse", "the verse selection dialog (from the note editor's F3)")
    close_dialog("^Select", d)
    save_note(w)
    shot("notes-pane-note", "the notes pane with the saved note on the verse clicked in the text menu's step")


def save_note(e):
    """Saves the note of the editor e by its F2, pressed once the editor takes the keys: on a
    loaded machine a key pressed as the dialog over it closed was lost, and one sent to the
    editor's window while it was not active reached the Bible view, whose F2 opens a footnote
    editor. Once more when the editor stays."""
    for attempt in range(2):
        # An Escape meant for a dialog over the editor that reached the editor once the dialog had
        # closed (a key sent to a window arrives in two halves on a loaded machine) asks whether to
        # save: yes, as F2 would.
        asked = [v for v in windows("^Lexaro$") if v != T.main]
        if asked:
            answer(asked[0], "y")
            gone("^Notes on", 5)
            break
        if not focus_on(e):
            ex, ey, ew, eh = geometry(e)
            click(ex + ew // 2, ey + 8)  # its caption
            focus_on(e)
        key("F2")
        try:
            gone("^Notes on", 5)
            break
        except NotSeen:
            if attempt:
                raise
    # An F2 that also reached the main window opened an editor there: closed, unchanged.
    close_footnote_editors()
    for v in windows("^Notes on"):
        key_to(v, "Escape")
        gone("^Notes on", 5)


def note_on(ref, text):
    """Writes a note on a verse with the note editor (its text replaces any the verse had)."""
    click(*text_point())
    enter("F4", ref)
    key("Return")
    wait_for("%s in the title" % ref, lambda: ref.split()[-1] in main_title(), 5)
    settled()
    # The bar's edit button: F2 reaches the editor only from the notes' page, which the
    # keyboard may have left.
    click(*place("notes-edit"))
    e = window("^Notes on")
    ex, ey, ew, eh = geometry(e)
    click(ex + ew // 4, ey + eh // 2)
    key("ctrl+a")
    # Typed, not pasted: a reference on the clipboard brings up the clipboard viewer.
    type_text(text, replace=True)
    save_note(e)
    settled()


def notes_tabs():
    for name, what in (("subjects", "Subjects"), ("chapters", "Chapters"), ("books", "Books")):
        press(*place("notes-" + name))
        shot("notes-pane-" + name, "the notes pane's %s tab" % what)
    click(*place("notes-verses"))
    click(*place("notes-text"), button=3)
    shot("menu-notes-pane", "the notes pane's context menu")
    close_menus()


def select_verse():
    close_footnote_editors()
    click(*place("notes-text"))
    key("F2")
    e = window("^Notes on")
    key("F3")
    d = window("^Select", 5)
    # John, its third chapter, verse 15 by the keys, then verse 16 by a click: the preview shows it.
    click(257, 136, w=d)
    key("Right", "Down", "Down", "Down", "Right")
    for _ in range(16):
        key("Down")
    key("Up")
    click(288, 264, w=d)
    shot("dialog-select-verse-chosen", "the verse selection dialog with John 3:16 chosen and its preview")
    # The mouse leaves the preview first: a verse tip shown over it stays on the screen, under the
    # editor, once the dialog is gone with the mouse still at its place.
    ex, ey, ew, eh = geometry(e)
    x("xdotool", "mousemove", str(ex + ew // 4), str(ey + eh - 30))
    settled()
    key_to(d, "Return")
    try:
        gone("^Select", 3)
    except NotSeen:
        key_to(d, "Return")
        gone("^Select", 5)
    # The memo, left of the preview below the editor's bar, shows the text with the link.
    memo = (ex + 8, ey + 48, ew - 330, eh - 60)
    try:
        shot("note-editor-verse-link", "the note editor with the link to John 3:16 the dialog inserted",
             subject=Subject("letters in the note editor's memo", lambda rgb, sw: inked(region(rgb, sw, memo)) >= 60))
    finally:
        # Closed whatever the picture showed: an editor left open took the keys and clicks of the
        # next four steps (seen at 1280x1024 on a loaded machine).
        save_note(e)


def notes_places():
    click(*text_point())
    # Two verses with a note pane each visited give the notes' history entries.
    for ref in ("Ps 23:1", "John 3:16"):
        enter("F4", ref)
        key("Return")
        settled()
        click(*place("notes-text"))
    popup_at(place("notes-places"), "popup-notes-places", "the notes pane's drop-down of the places visited")


def link_tip():
    # A link to a verse in the note editor's preview: the mouse resting on it shows the verse.
    click(*place("notes-text"))
    key("F2")
    e = window("^Notes on")
    ex, ey, ew, eh = geometry(e)
    click(ex + ew // 4, ey + eh // 2)
    key("ctrl+a")
    type_text("<a href=v:26137>John 3:16</a>", replace=True)
    settled()
    try:
        # The link's letters in the preview, the editor's right part (the preview follows the typing
        # only while it is on: F5 turns it on when no link shows).
        def link():
            return pixel_where(link_coloured, range(ex + ew - 300, ex + ew - 20), range(ey + 30, ey + eh // 2))
        found = link()
        if not found:
            key_to(e, "F5")
            settled()
            found = wait_for("the verse link in the note editor's preview", link, 5)
        before = shown_windows()
        # The mouse comes to rest on it, as a reader's does: two moves, then no more.
        x("xdotool", "mousemove", str(found[0] + 2), str(found[1]))
        x("xdotool", "mousemove", str(found[0] + 4), str(found[1] + 1))
        new_window(before, 5)
        shot("note-editor-link-tip", "the tip over a verse link in the note editor's preview",
             subject=window_since(before, titled=False))
    finally:
        key_to(e, "Escape")
        settled()
        asked = [v for v in windows(".") if v not in (T.main, e)]
        if asked:
            answer(asked[0], "n")


def notes_link_tip():
    # A verse link of a note written as HTML, in the notes pane: the mouse resting on it shows
    # the verse.
    note_on("John 3:16", "<p>God's love: <a href=v:26137>John 3:16</a>.</p>")
    gx, gy, gw, gh = geometry(T.main)
    link = pixel_where(link_coloured, range(gx + 30, gx + gw // 2), range(gy + gh - 135, gy + gh - 60))
    if not link:
        raise NotSeen("no verse link on the notes page")
    before = shown_windows()
    x("xdotool", "mousemove", str(link[0] + 2), str(link[1]))
    x("xdotool", "mousemove", str(link[0] + 4), str(link[1] + 1))
    new_window(before, 5)
    shot("notes-pane-link-tip", "the tip over a verse link of a note in the notes pane")
    x("xdotool", "mousemove", *map(str, text_point()))
    settled()


def categories():
    # The notes pane's Categories label, at its left, opens the categories pane with its bar.
    press(*place("notes-categories"))
    settled()
    shot("notes-categories-pane", "the notes pane's categories pane, empty, with its bar")
    # A category, then one inside it.
    for button, name, what in (("notes-category-new", "Prayer", "a new category"),
                               ("notes-category-sub", "Psalms of praise", "a category inside the first")):
        before = shown_windows()
        click(*place(button))
        try:
            w = new_window(before, 3)
            shot("dialog-notes-category-" + button[-3:], "what the categories bar's button for %s opens" % what)
            type_text(name)
            key("Return")
            wait_for("the category's window to close", lambda: w not in shown_windows(), 5)
        except NotSeen:
            # An edit in the list itself.
            shot("notes-category-edit-" + button[-3:], "the categories pane editing %s" % what)
            type_text(name)
            key("Return")
        settled()
        click(*place("notes-categories-list"))
    shot("notes-categories", "the categories pane with a category and one inside it")
    # The bar's last button holds the commands its height leaves out.
    popup_at(place("notes-category-more"), "popup-notes-categories-more", "the categories bar's drop-down of the "
             "commands it has no room for")
    # The label closes the pane again, giving the notes their width back.
    click(*place("notes-categories"))
    settled()


def subject_bar():
    # The Subjects tab's bar has two items more: a new subject and its rename.
    click(*place("notes-subjects"))
    settled()
    for item, what in (("notes-subject-new", "a new subject"), ("notes-subject-rename", "the subject's rename")):
        before = shown_windows()
        click(*place(item))
        try:
            w = new_window(before, 3)
        except NotSeen:
            raise NotSeen("nothing opened by the Subjects bar's button for %s" % what)
        shot("dialog-" + item, "what the Subjects bar's button for %s opens" % what)
        if item == "notes-subject-new":
            type_text("Grace")
            key("Return")
            wait_for("the subject's window to close", lambda: w not in shown_windows(), 5)
            settled()
            shot("notes-pane-subject-new", "the notes pane's Subjects tab with the subject 'Grace' added")
        else:
            key("Escape")
            settled()
    click(*place("notes-verses"))


def notes_history():
    # The notes' history keeps the pages with a note: three notes written, the last shown.
    for ref, text in (("Ps 23:1", "The shepherd of Israel: Ps 80:1."),
                      ("Rom 8:28", "All things work together: Gen 50:20."), ("John 3:16", "Love shown: 1 John 4:9.")):
        note_on(ref, text)
    before = shown_windows()
    click(*place("notes-back-menu"))
    new_window(before, 5)
    shot("popup-notes-back", "the notes pane's back drop-down: the notes seen before")
    # Its first page chosen, one step back, gives the forward drop-down its page.
    key("Down", "Return")
    settled()
    try:
        popup_at(place("notes-forward-menu"), "popup-notes-forward", "the notes pane's forward drop-down")
    except NotSeen:
        key("Escape")
        not_reached.append("%s: the notes pane's forward drop-down: its arrow opened no list after the back "
                           "drop-down's page was chosen" % T.size)
    press(*place("notes-index"))
    settled()
    shot("notes-pane-index", "the notes pane's note index (its bar's index button, Ctrl+W)")
    click(*place("notes-verses"))


STEPS = {
    "note": note,
    "notes-tabs": notes_tabs,
    "select-verse": select_verse,
    "notes-places": notes_places,
    "link-tip": link_tip,
    "notes-link-tip": notes_link_tip,
    "categories": categories,
    "subject-bar": subject_bar,
    "notes-history": notes_history,
}
