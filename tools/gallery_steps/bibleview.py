"""The Bible view and its tabs: the text's menu, the parallel and verse-list pages, the tab bar and
the tabs' menus, the navigation bar's footnotes and print buttons, the formatting bar."""
from .driver import (NotSeen, Subject, T, alt, answer, click, close_menus, close_popups, colours, context_menu,
                     enter, geometry, gone, grab, key, key_to, link_coloured, main_title, new_window, pixel_where,
                     popup_at, press, problems, recover, region, rest_pointer, screen_hash, screen_pixels, settled,
                     shot, shown_windows, submenu_row, title, type_text, wait_for, window_since, windows, x)
from .places import below_word, place, text_point, word_point


def text_menu():
    px, py = word_point()
    click(px, py)
    before = context_menu((px, py), (px, py))
    shot("menu-bible-text", "the context menu of the Bible text", subject=window_since(before, titled=False))
    close_popups(before)
    # A word double-clicked, then the menu: it offers to find the word.
    x("xdotool", "mousemove", str(px), str(py), "click", "--repeat", "2", "--delay", "80", "1")
    settled()
    # Just under the letters; else on their lowest row, which leaves most of the word in sight.
    bx, by = below_word(px, py)
    before = context_menu((bx, by), (bx, by - 3))
    shot("menu-bible-text-word", "the context menu of the Bible text with a word selected (Find)",
         subject=window_since(before, titled=False))
    close_popups(before)


def tabs():
    alt("p")
    wait_for("the parallel page", lambda: "KJV" not in main_title() or "," in main_title(), 5)
    # At a first start no text is chosen for it yet: the page says so and links to the choice.
    shot("main-parallel-none-chosen", "the parallel view (Alt+P) at the first start, before any text is chosen")
    # The tab bar's menu on the parallel page starts with "Select parallel Bibles".
    before = shown_windows()
    click(*place("tab-bar"))
    new_window(before, 5)
    before = shown_windows()
    key("Down", "Return")
    popup = new_window(before, 5)
    # Keys typed while it is open go to its list, whose first text is selected: all four ticked,
    # KJV, KJV+, RV1909 (accented Spanish, the New Testament) and WLC (pointed Hebrew, the Old),
    # so that three stand side by side in either Testament.
    key("space", "Down", "space", "Down", "space", "Down", "space")
    shot("popup-parallel-select", "the window choosing and ordering the parallel texts (from the tab bar's "
         "menu), KJV, KJV+, RV1909 and WLC ticked")
    # It takes no Escape: it closes, applying the choice, when the reader clicks elsewhere.
    before = screen_hash()
    click(*text_point())
    wait_for("the parallel selection to close", lambda: popup not in shown_windows(), 5)
    wait_for("the chosen texts side by side", lambda: screen_hash() != before, 5, 0.1)
    shot("main-parallel", "the parallel view with the texts ticked side by side: at John 3 the KJV, the KJV+ and "
         "the RV1909 (the WLC holds the Old Testament alone and has no column there)")
    alt("3")
    shot("main-rv1909", "the Spanish text RV1909 (Alt+3) at that verse")
    alt("1")
    key("ctrl+l")
    alt("l")
    shot("verse-list", "the verse list (Alt+L) with the current verse added (Ctrl+L)")
    alt("1")


def tab_bar():
    # The drop-down at the left end of the module tabs; its "Choose and
    # order Bible texts..." opens the Preferences on their texts page.
    click(*text_point())
    before = shown_windows()
    click(*place("tab-bar"))
    new_window(before, 5)
    shot("menu-tab-bar", "the module tab bar's menu")
    tx, ty = place("tab-bar")
    before = shown_windows()
    click(tx + 95, ty + 164)
    new_window(before, 5)
    shot("dialog-preferences-texts-from-tab-bar",
         "the Preferences' texts page, from the tab bar menu's \"Choose and order Bible texts...\"")
    recover()
    # On the parallel page the same menu starts with "Select parallel Bibles" (the
    # window it opens is shown with the parallel view, above).
    alt("p")
    click(*text_point())
    before = shown_windows()
    click(*place("tab-bar"))
    new_window(before, 5)
    shot("menu-tab-bar-parallel", "the module tab bar's menu on the parallel page")
    close_menus()
    alt("1")
    wait_for("the first text back in the main view", lambda: "Parallel" not in main_title(), 5)


def footnotes():
    click(*text_point())
    enter("F4", "John 3:16")
    key("Return")
    settled()
    before = shown_windows()
    press(*place("footnotes"))
    w = new_window(before, 5)
    shot("footnote-editor", "the footnote editor on John 3:16 (the navigation bar's footnotes button)")
    ex, ey, ew, eh = geometry(w)
    click(ex + ew // 2, ey + eh // 2)
    type_text("For God so loved: the Greek has \u1f20\u03b3\u03ac\u03c0\u03b7\u03c3\u03b5\u03bd.", paste=True)
    shot("footnote-editor-text", "the footnote editor with a footnote typed")
    before = shown_windows()
    key_to(w, "Escape")
    settled()
    asked = [v for v in windows(".") if v not in (T.main, w)]
    if asked:
        shot("message-footnote-save", "the question whether to save the changed footnote")
        answer(asked[0], "y")
    rest_pointer()
    settled()
    shot("main-footnote-below", "John 3 with the footnote below its verse")
    before = shown_windows()
    click(*place("footnotes-menu"))
    new_window(before, 5)
    shot("popup-footnotes-menu", "the footnotes drop-down: shown, below or beside the verse")
    key("Down", "Down", "Down", "Return")
    rest_pointer()
    settled()
    shot("main-footnote-beside", "John 3 with the footnote beside its verse")
    before = shown_windows()
    click(*place("footnotes-menu"))
    new_window(before, 5)
    key("Down", "Down", "Return")
    settled()
    close_footnote_editors()


def close_footnote_editors():
    """Closes a footnote editor left open (a key or click of the step that reached its button),
    keeping the footnote as it was: the steps after it want the main window's keyboard."""
    for e in windows("^Footnotes on"):
        key_to(e, "Escape")
        settled()
        for v in [v for v in windows(".") if v not in (T.main, e) and not title(v).startswith("Footnotes on")]:
            answer(v, "n")
        gone("^Footnotes on", 5)


def formatting():
    click(*text_point())
    enter("F4", "Gen 1:1")
    key("Return")
    settled()
    for name, what in (("format-highlight", "the formatting bar's highlight palette"),
                       ("format-color", "the formatting bar's text colour palette")):
        popup_at(place(name), "popup-" + name, what)
    # A word double-clicked and made bold and highlighted: its line takes the highlight's colour,
    # one the text had nowhere before.
    px, py = word_point()
    gx, gy, gw, gh = geometry(T.main)
    text = (px - gw // 4, gy + 100, gw // 2, gh - 250)
    plain = grab()
    before_colours = colours(region(plain[0], plain[1], text))
    x("xdotool", "mousemove", str(px), str(py), "click", "--repeat", "2", "--delay", "80", "1")
    click(*place("format-bold"))
    before = shown_windows()
    click(*place("format-highlight"))
    new_window(before, 5)
    # Down first reaches "No background color", the next one the first colour; Right the colour
    # beside it. (Right from the first row left the palette for the text colour's, and Return there
    # took "No text color".)
    key("Down", "Down", "Right", "Return")
    settled()
    click(*text_point())
    line = (max(px - 150, 0), py - 12, 300, 28)

    def highlighted(rgb, sw):
        # A colour, not a grey: the bold letters' smoothing brings greys the page had nowhere before.
        found = colours(region(rgb, sw, line))
        return sum(n for c, n in found.items() if c not in before_colours and max(c) - min(c) > 60) >= 30
    shot("main-formatted-text", "the Bible text after a word of it was made bold and highlighted by the formatting "
         "bar", subject=Subject("a colour new to the text (the highlight) on the word's line", highlighted))


def tab_menus():
    # A right click on a tab: its own menu (colour, title, default, information).
    tx, ty = place("tab-bar")
    popup_at((tx + 45, ty), "menu-tab", "a module tab's own menu (a right click on the KJV+ tab)", button=3)
    # Its colours and options, chosen in it: a red tab, tabs on several lines, a tab bar colour.
    one_line = tab_bar_height()
    for item in ("tab-colour", "tab-lines", "tab-bar-colour"):
        before = shown_windows()
        click(tx + 45, ty, button=3)
        new_window(before, 5)
        click(*place(item))
        rest_pointer()
        settled()
    wrapped = lambda: tab_bar_height() >= one_line * 1.6  # noqa: E731
    retitled = False
    try:
        if not wrapped():
            # "Tabs on several lines" wraps the tabs only where they do not fit one line, as the six
            # do at 800x600: a long title given to the tab in its menu makes them more than a line,
            # said again on a wider screen until they do not fit.
            for n in range(1, 4):
                retitle(tx + 45, ty, " / ".join([LONG_TITLE] * n))
                retitled = True
                try:
                    wait_for("the tabs on several lines", wrapped, 3, 0.2)
                    break
                except NotSeen:
                    if n == 3:
                        raise
            rest_pointer()
        shot("main-tab-colours", "the module tabs with a tab colour, a tab bar colour and tabs on several lines" +
             (" (the KJV+ tab given a long title in its menu, so that they do not fit one line)" if retitled else ""),
             subject=Subject("the tab bar on several lines", lambda rgb, sw: wrapped()))
    finally:
        if retitled:
            # Its own title back, also when the picture failed: the tabs on one line, as the places
            # of the steps after were measured, and the tab's name in their pictures.
            recover()
            retitle(tx + 45, ty, "KJV+")
            wait_for("the tabs back on one line", lambda: not wrapped(), 5, 0.2)


LONG_TITLE = "King James Version with Strong's numbers, Old and New Testament"
TAB_TITLE_ROW = 57  # the Title edit of a tab's menu, below the menu's top


def retitle(px, py, text):
    """Gives the tab at px, py a title by the Title edit of its menu (a right click on the tab)."""
    before = shown_windows()
    click(px, py, button=3)
    m = new_window(before, 5)
    settled(1.5)
    mx, my, mw, _ = geometry(m)
    click(mx + min(150, mw // 2), my + TAB_TITLE_ROW)
    key("ctrl+a")
    type_text(text, replace=True)
    key("Return")
    wait_for("the tab's menu to close", lambda: m not in shown_windows(), 5, 0.1)
    settled()


def tab_bar_height():
    """The height of the module tab bar: the longest run of its ground's colour through the tab bar's
    place, over columns of its right half (a column on a tab's letters is cut short by them)."""
    rgb, sw = screen_pixels()
    tx, ty = place("tab-bar")
    gx, gy, gw, gh = geometry(T.main)

    def at(px, y):
        i = (y * sw + px) * 3
        return rgb[i:i + 3]
    best = 0
    for px in range(gx + gw - 40, gx + gw // 2, -7):
        ground = at(px, ty)
        top = bottom = ty
        while top > 0 and at(px, top - 1) == ground:
            top -= 1
        while (bottom + 2) * sw * 3 <= len(rgb) and at(px, bottom + 1) == ground:
            bottom += 1
        best = max(best, bottom - top + 1)
    return best


def copy_until():
    click(*text_point())
    enter("F4", "Gen 1:1")
    key("Return")
    settled()
    px, py = word_point()
    click(px, py)
    before = shown_windows()
    click(px, py, 3)
    m = new_window(before, 5)
    settled()
    # "Copy ... until verse", the text menu's one submenu (its rows move with the word under
    # the mouse), opens a palette of the verses after the menu's verse.
    before = shown_windows()
    click(*submenu_row(m))
    new_window(before, 5)
    shot("menu-bible-text-copy-until", "the text menu's \"Copy ... until verse\" with its palette of verses")
    close_menus()


def verse_list_menu():
    click(*text_point())
    key("ctrl+l")
    alt("l")
    settled()
    shot("verse-list-verses", "the verse list with the verses added to it")
    # The list's own bar, at its left: one, two and three columns.
    tx, ty = place("tab-bar")
    for columns, dy in ((2, 156), (3, 178)):
        press(tx + 5, ty + dy)
        shot("verse-list-%d-columns" % columns, "the verse list in %d columns" % columns)
    press(tx + 5, ty + 134)
    # Its first row's reference, a link: a click on it opens the row's menu.
    try:
        link = pixel_where(link_coloured, range(tx + 15, tx + 160), range(ty + 40, ty + 75))
        if not link:
            raise NotSeen("no reference link on the verse list's first row")
        popup_at(link, "menu-verse-list-row", "what a click on a verse list row's reference opens (the row's menu)")
    finally:
        alt("1")


def verse_list_pages():
    click(*text_point())
    key("ctrl+l")
    alt("l")
    settled()
    tx, ty = place("tab-bar")
    try:
        # The list saved under a name, so that the contents page has a title to list.
        before = shown_windows()
        click(tx + 5, ty + 46)
        w = new_window(before, 3)
        shot("dialog-verse-list-save", "what the verse list bar's save button opens for a new list")
        type_text("Creation")
        key("Return")
        wait_for("the verse list's window to close", lambda: w not in shown_windows(), 5)
        settled()
        # The list's bar: its contents page, then its rename and erase commands (cancelled).
        press(tx + 5, ty + 112)
        settled()
        shot("verse-list-contents", "the verse list's contents page (its bar's list button) with the list 'Creation'")
        # Its title's link shows the list again.
        click(tx + 33, ty + 53)
        settled()
        for dy, name, what in ((68, "rename", "rename"), (90, "erase", "erase")):
            # Each opens a window with a title; the button's tip, a window too, is not it. A click
            # right after the box before it closed can be lost: it is made once more.
            before = shown_windows()
            w = None
            for _ in range(2):
                click(tx + 5, ty + dy)
                try:
                    w = wait_for("a window with a title", lambda: next(
                        (v for v in sorted(shown_windows() - before) if title(v)), None), 3)
                    break
                except NotSeen:
                    pass
            if not w:
                problems.append("%s-verse-list-%s: no window opened by the verse list bar's %s button" % (
                    T.size, name, what))
                continue
            shot("dialog-verse-list-" + name, "what the verse list bar's %s button opens" % what,
                 subject=window_since(before, titled=True))
            # The rename is cancelled by a real Escape: one sent to its window (xdotool's --window)
            # left Wine closing the next box, the erase question, as soon as it came. The question
            # before erasing takes No.
            if name == "rename":
                key("Escape")
                wait_for("the rename window to close", lambda: w not in shown_windows(), 5)
            else:
                answer(w, "n")
        # A verse more, then the bar's new-list button: the question whether to save the change.
        alt("1")
        key("ctrl+l")
        alt("l")
        settled()
        before = shown_windows()
        click(tx + 5, ty + 24)
        w = new_window(before, 5)
        shot("message-verse-list-new", "the question of the verse list bar's new-list button on a changed list")
        answer(w, "Escape")
        settled()
    finally:
        alt("1")


def print_text():
    # The print dialog needs a printer; with none installed the program says so instead.
    click(*text_point())
    before = shown_windows()
    press(*place("print"))
    w = new_window(before, 10)
    shot("message-print", "what the Bible view's print button shows (with no printer installed here, in place "
         "of the print dialog)")
    answer(w, "Escape")


STEPS = {
    "text-menu": text_menu,
    "tabs": tabs,
    "tab-bar": tab_bar,
    "footnotes": footnotes,
    "formatting": formatting,
    "tab-menus": tab_menus,
    "copy-until": copy_until,
    "verse-list-menu": verse_list_menu,
    "verse-list-pages": verse_list_pages,
    "print": print_text,
}
