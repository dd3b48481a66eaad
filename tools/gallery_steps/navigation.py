"""Finding a place: the verse box, the Go palette, the navigation bar's history and next-book
drop-downs and zoom, the bookmarks, the Bible tree."""
from .driver import (LAST, NotSeen, Subject, click, close_menus, close_popups, differs, enter, geometry, key,
                     main_title, new_window, pixel_where, popup_at, press, region, screen_pixels, settled, shot,
                     shown_windows, title, type_text, wait_for, x)
from .notes import note_on
from .places import place, text_point


def refbox():
    enter("F4", "Jo")
    shot("refbox-suggestions", "the verse box with 'Jo' typed and its suggestions")
    key("ctrl+a")
    type_text("John 3:16", replace=True)
    key("Return")
    wait_for("John 3:16 in the title", lambda: "3:16" in main_title(), 5)
    shot("main-john-3-16", "the main window after looking up John 3:16")


def palettes():
    # The Go button opens the books; Right opens a book's chapters, then a chapter's verses.
    click(*text_point())
    before = shown_windows()
    click(*place("go"))
    new_window(before, 5)
    shot("palette-go-books", "the Go button's book palette")
    key("Home")
    for _ in range(18):
        key("Down")
    key("Right")
    shot("palette-go-chapters", "the Go palette's chapters of Psalms")
    for _ in range(22):
        key("Down")
    key("Right")
    shot("palette-go-verses", "the Go palette's verses of Psalm 23")
    close_menus()


def navigation():
    click(*text_point())
    # A book and a chapter visited, so that the history has entries to offer.
    for ref in ("Ps 23", "Rom 8:28"):
        enter("F4", ref)
        key("Return")
        settled()
    for name, what in (("history-back", "the navigation bar's history drop-down (back)"),
                       ("next-book", "the navigation bar's next-book drop-down")):
        before = shown_windows()
        click(*place(name))
        new_window(before, 5)
        shot("popup-" + name, what)
        close_menus()
    for _ in range(2):
        press(*place("zoom-in"))
    shot("main-zoomed", "the Bible text zoomed in twice")
    for _ in range(2):
        press(*place("zoom-out"))
    press(*place("paragraphs"))
    shot("main-paragraph-mode", "the Bible text in paragraph mode")
    press(*place("paragraphs"))


def bookmarks():
    click(*text_point())
    enter("F4", "Ps 23:1")
    key("Return")
    settled()
    # The first free number takes the current verse; its button then has a menu of its own.
    press(*place("bookmark-add"))
    # A set bookmark's button turns red; an empty slot's right click opens the toolbars' menu instead.
    bx, by = place("bookmark-1")
    wait_for("bookmark 1 set", lambda: pixel_where(lambda r, g, b: r > 150 and g < 100 and b < 100,
                                                    range(bx - 6, bx + 7), range(by - 10, by + 11)), 5)
    shot("main-bookmark-set", "Psalm 23:1 with bookmark 1 set (the bookmarks' add button)")
    popup_at(place("bookmark-add-to"), "popup-bookmark-add-to", "the bookmarks' \"Add bookmark to...\" menu")
    popup_at(place("bookmark-go"), "popup-bookmark-go", "the bookmarks' \"Go to bookmark\" menu")
    popup_at((bx, by), "menu-bookmark", "what a right click on a set bookmark opens: its menu \"Delete bookmark "
             "...\" below the pointer", button=3)


def tree_box():
    """The Bible tree's nodes: below its bar, left of the bookmarks' column."""
    tx, ty = place("tree-1")
    bx, _ = place("bookmark-add")
    return (0, ty + 14, bx - 20, 380)


def noted(r, g, b):
    """The letters or the ground of a node holding a note of the Old Testament (green)."""
    return g >= 80 and r < 60 and b < 60


def selected_node():
    """The middle of the tree's selected node, by its ground: the highlight colour, or the green of
    a node holding a note."""
    bx, by, bw, bh = tree_box()
    rgb, sw = screen_pixels()
    rows = {}
    for y in range(by, by + bh):
        xs = [xx for xx in range(bx, bx + bw) if rgb[(y * sw + xx) * 3:(y * sw + xx) * 3 + 3] in
              (b"\x30\x96\xfa", b"\x00\x66\x00")]
        if len(xs) >= 8:
            rows[y] = xs
    if not rows:
        raise NotSeen("no selected node in the Bible tree")
    top = min(rows)
    band = [y for y in sorted(rows) if y - top < 24]
    xs = rows[band[len(band) // 2]]
    return (min(xs) + max(xs)) // 2, (band[0] + band[-1]) // 2


def bible_tree():
    # Notes on two verses of Genesis 1, the second one current: the tree has nodes to highlight
    # (the book, the chapter, the two verses) when it opens that chapter.
    for ref, text in (("Gen 1:3", "Light before the sun: 2 Cor 4:6."), ("Gen 1:5", "The first day.")):
        note_on(ref, text)
    # Synchronise: the tree opens the current chapter at its verse.
    press(*place("tree-2"))
    shot("bible-tree-synchronised", "the Bible tree synchronised with the view: its chapter and verses open, "
         "those holding notes highlighted")
    # The highlight is on at the first start: the button is pressed in the picture before. A
    # click turns it off, another on again; the mouse then leaves it, which would draw it hot.
    bx, by = place("tree-3")
    button = (bx - 11, by - 11, 23, 23)
    box = tree_box()
    pressed = (LAST["rgb"],)

    def shows(on):
        rgb, sw = screen_pixels()
        return (region(rgb, sw, button) == region(pressed[0], sw, button)) == on

    def toggle(on):
        # A click that came while the program was busy was lost on a loaded machine: the button is
        # clicked again until it shows the state asked for.
        for attempt in range(2):
            click(bx, by)
            x("xdotool", "mousemove", *map(str, text_point()))
            try:
                wait_for("the highlight button drawn %s" % ("pressed" if on else "raised"), lambda: shows(on), 10, 0.2)
                return
            except NotSeen:
                pass
    toggle(False)

    def plain(rgb, sw):
        pixels = region(rgb, sw, box)
        return not any(noted(pixels[i], pixels[i + 1], pixels[i + 2]) for i in range(0, len(pixels) - 2, 3))
    shot("bible-tree-highlight-off", "the Bible tree with its highlight button raised: the verses of Genesis 1 "
         "that hold notes drawn as the others", subject=[differs(button, since=pressed),
                                                         Subject("no node drawn green (holding a note)", plain)])
    toggle(True)
    shot("bible-tree-highlight", "the Bible tree with its highlight button pressed: the book, the chapter and the "
         "verses holding notes (Genesis 1:3 and 1:5) in bold green, the selected one on green",
         subject=[Subject("the highlight button drawn pressed, as at the first start", lambda rgb, sw:
                          region(rgb, sw, button) == region(pressed[0], sw, button)),
                  Subject("nodes drawn green (holding a note)", lambda rgb, sw: not plain(rgb, sw))])
    popup_at(place("tree-4"), "popup-bible-tree-options", "the Bible tree's options drop-down (highlights, names, "
             "icons, numbering)")
    # A verse node opens nothing on the right button; its chapter opens the palette of its verses.
    # The chapter is reached from the verse by the keys (Left selects a node's parent, and a
    # selection alone shows nothing), the tree taking them after a right click on the verse.
    click(*selected_node(), button=3)
    x("xdotool", "mousemove", *map(str, text_point()))
    settled()
    verse = selected_node()
    key("Left")

    def parent():
        try:
            node = selected_node()
        except NotSeen:
            return None  # between the two selections
        return node if node[1] < verse[1] else None
    chapter = wait_for("the chapter node selected (Left on its verse)", parent, 5)
    before = shown_windows()
    click(*chapter, button=3)
    new_window(before, 5)

    def palette(rgb, sw):
        # The palette of 31 verses in five rows, taller than a verse's tip.
        return any(not title(w) and geometry(w)[3] > 80 for w in shown_windows() - before)
    shot("popup-bible-tree-chapter", "what a right click on a chapter of the synchronised Bible tree opens: the "
         "palette of its verses", subject=Subject("the chapter's palette, a pop-up taller than a tip", palette))
    close_popups(before)


STEPS = {
    "refbox": refbox,
    "palettes": palettes,
    "navigation": navigation,
    "bookmarks": bookmarks,
    "bible-tree": bible_tree,
}
