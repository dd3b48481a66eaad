"""Where the main window's controls are: measured places of those that have no key of their own,
and points of the Bible text found on the screen."""
from .driver import T, NotSeen, dark, geometry, pixel_where, screen_pixels

# Places of the main window's controls (maximised, the first layout) that
# have no key of their own, measured on the pictures of each size.
PLACES = {
    "1280": {"go": (212, 54), "tab-bar": (257, 104), "filter": (133, 122), "result-row": (60, 162),
             # The Bible view's navigation bar, at the left of its text.
             "history-back": (278, 130), "next-book": (278, 280), "zoom-in": (267, 308), "zoom-out": (267, 329),
             "footnotes": (262, 352), "footnotes-menu": (278, 352), "paragraphs": (267, 373), "print": (267, 394),
             # The Bible tree's bar, the formatting bar, the bookmarks' column.
             "tree-1": (11, 505), "tree-2": (34, 505), "tree-3": (58, 505), "tree-4": (80, 505),
             "format-highlight": (60, 80), "format-color": (94, 80), "format-bold": (112, 80),
             "bookmark-add": (235, 111), "bookmark-add-to": (235, 132), "bookmark-go": (235, 177),
             "bookmark-1": (235, 212), "tree-chapter": (60, 749),
             # The items of a tab's menu (a right click on the second tab).
             "tab-colour": (304, 220), "tab-lines": (375, 290), "tab-bar-colour": (304, 369)},
    "800": {"go": (216, 58), "tab-bar": (263, 109), "filter": (137, 127), "result-row": (60, 166),
            "history-back": (283, 134), "next-book": (283, 284), "zoom-in": (271, 312), "zoom-out": (271, 334),
            "footnotes": (266, 355), "footnotes-menu": (283, 355), "paragraphs": (271, 378), "print": (271, 399),
            "tree-1": (16, 293), "tree-2": (39, 293), "tree-3": (62, 293), "tree-4": (85, 293),
            "format-highlight": (63, 84), "format-color": (98, 84), "format-bold": (116, 84),
            "bookmark-add": (239, 116), "bookmark-add-to": (239, 138), "bookmark-go": (239, 182),
            "bookmark-1": (239, 218), "tree-chapter": (64, 313),
            "tab-colour": (317, 227), "tab-lines": (388, 297), "tab-bar-colour": (317, 376)},
}
# Places measured from the main window's bottom edge: the notes pane's tabs.
BOTTOM_PLACES = {"notes-places": (260, 151), "notes-categories": (26, 104), "notes-categories-list": (90, 120),
                 "notes-category-new": (49, 103), "notes-category-sub": (49, 81),
                 "notes-category-more": (55, 58),
                 "notes-subject-new": (323, 151), "notes-subject-rename": (346, 151), "notes-verses": (46, 41),
                 "notes-subjects": (102, 41), "notes-chapters": (156, 41),
                 "notes-books": (210, 41), "notes-text": (300, 120),
                 # The verse notes' bar: back, forward (each with its drop-down arrow) and the index.
                 "notes-back": (29, 151), "notes-back-menu": (46, 151), "notes-forward-menu": (84, 151),
                 "notes-edit": (280, 151), "notes-index": (326, 151)}


def place(name):
    if name in BOTTOM_PLACES:
        gx, gy, gw, gh = geometry(T.main)
        return gx + BOTTOM_PLACES[name][0], gy + gh - BOTTOM_PLACES[name][1]
    if name not in PLACES[T.size]:
        raise NotSeen("the place of '%s' is not measured at this size" % name)
    return PLACES[T.size][name]


def text_point():
    """A point in the Bible text: the middle of the right half of the main window."""
    gx, gy, gw, gh = geometry(T.main)
    return gx + gw * 3 // 4, gy + gh // 2


def word_point():
    """A point on a letter of the Bible text near text_point(): a click there is on a word,
    which the text menu's Find offers. Far enough from the screen's right and bottom edges for
    the text menu to open to the right of it and below it: a menu that has no room there opens
    to the left or higher up, over the word it offers to find (seen at 800x600)."""
    px, py = text_point()
    rgb, sw = screen_pixels()
    px, py = min(px, sw - 320), min(py, len(rgb) // (sw * 3) - 380)
    found = pixel_where(dark, range(px, max(px - 300, 0), -1), range(py, py + 120))
    if not found:
        raise NotSeen("no letter of the text near %d,%d" % (px, py))
    return found


def below_word(px, py):
    """A point just under the letters of the word at px,py, on its line's lower blank: a right
    click there still takes the word, and the menu opens below it, leaving the word in sight."""
    rgb, sw = screen_pixels()

    def inked(y):
        for xx in range(max(px - 6, 0), px + 7):
            i = (y * sw + xx) * 3
            if i + 2 < len(rgb) and max(rgb[i], rgb[i + 1], rgb[i + 2]) < 80:
                return True
        return False
    last = py
    for y in range(py, py + 30):
        if inked(y):
            last = y
        elif y - last > 2:
            break
    return px, last + 3
