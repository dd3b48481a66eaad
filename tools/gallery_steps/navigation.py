"""Finding a place: the verse box, the Go palette, the navigation bar's history and next-book
drop-downs and zoom, the bookmarks, the Bible tree."""
from .driver import (LAST, click, close_menus, differs, key, main_title, new_window, pixel_where, popup_at, Subject,
                     region, settled, shot, shown_windows, type_text, wait_for, x)
from .places import place, text_point


def refbox():
    key("F4")
    type_text("Jo")
    shot("refbox-suggestions", "the verse box with 'Jo' typed and its suggestions")
    key("ctrl+a")
    type_text("John 3:16")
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
        key("F4")
        key("ctrl+a")
        type_text(ref)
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
        click(*place("zoom-in"))
    shot("main-zoomed", "the Bible text zoomed in twice")
    for _ in range(2):
        click(*place("zoom-out"))
    click(*place("paragraphs"))
    shot("main-paragraph-mode", "the Bible text in paragraph mode")
    click(*place("paragraphs"))


def bookmarks():
    click(*text_point())
    key("F4", "ctrl+a")
    type_text("Ps 23:1")
    key("Return")
    settled()
    # The first free number takes the current verse; its button then has a menu of its own.
    click(*place("bookmark-add"))
    # A set bookmark's button turns red; an empty slot's right click opens the toolbars' menu instead.
    bx, by = place("bookmark-1")
    wait_for("bookmark 1 set", lambda: pixel_where(lambda r, g, b: r > 150 and g < 100 and b < 100,
                                                    range(bx - 6, bx + 7), range(by - 10, by + 11)), 5)
    shot("main-bookmark-set", "Psalm 23:1 with bookmark 1 set (the bookmarks' add button)")
    popup_at(place("bookmark-add-to"), "popup-bookmark-add-to", "the bookmarks' \"Add bookmark to...\" menu")
    popup_at(place("bookmark-go"), "popup-bookmark-go", "the bookmarks' \"Go to bookmark\" menu")
    popup_at((bx, by), "menu-bookmark", "what a right click on a set bookmark opens: its menu \"Delete bookmark "
             "...\" below the pointer", button=3)


def bible_tree():
    click(*text_point())
    # Synchronise: the tree opens the current chapter at its verse.
    click(*place("tree-2"))
    shot("bible-tree-synchronised", "the Bible tree synchronised with the view: its chapter and verses open")
    # The highlight is on at the first start: the button is pressed in the picture before. A
    # click turns it off, another on again; the mouse then leaves it, which would draw it hot.
    bx, by = place("tree-3")
    button = (bx - 11, by - 11, 23, 23)
    pressed = (LAST["rgb"],)
    click(bx, by)
    x("xdotool", "mousemove", *map(str, text_point()))
    shot("bible-tree-highlight-off", "the Bible tree with its highlight button raised (highlighting off)",
         subject=differs(button, since=pressed))
    click(bx, by)
    x("xdotool", "mousemove", *map(str, text_point()))
    shot("bible-tree-highlight", "the Bible tree with its highlight button pressed (the verses with notes "
         "highlighted)", subject=Subject("the highlight button drawn pressed, as at the first start", lambda rgb, sw:
                                         region(rgb, sw, button) == region(pressed[0], sw, button)))
    popup_at(place("tree-4"), "popup-bible-tree-options", "the Bible tree's options drop-down (highlights, names, "
             "icons, numbering)")
    popup_at(place("tree-chapter"), "popup-bible-tree-verse", "what a right click on a verse of the synchronised "
             "Bible tree opens", button=3)


STEPS = {
    "refbox": refbox,
    "palettes": palettes,
    "navigation": navigation,
    "bookmarks": bookmarks,
    "bible-tree": bible_tree,
}
