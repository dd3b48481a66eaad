"""The search: the quick search's list in three scripts, its filter, the results' menus, a search
that finds nothing."""
from .driver import (Subject, T, alt, click, close_menus, differs, enter, geometry, grab, key, main_title,
                     not_reached, rest_pointer, settled, shot, shown_windows, wait_for, x)
from .places import place, text_point


def search():
    enter("F3", "love")
    key("Return")
    shot("search-list", "the search list for 'love'")
    alt("3")
    enter("F3", "corazón", paste=True)
    key("Return")
    shot("search-list-accents", "the search list for 'corazón' in RV1909")
    alt("1")


def search_hebrew():
    # A pointed word of the Hebrew text; the first result clicked shows its verse.
    before = shown_windows()
    alt("4")
    enter("F3", "\u05D0\u05D5\u05B9\u05E8", paste=True)  # light, with its holam
    key("Return")
    settled()
    click(*place("result-row"))
    wait_for("Genesis 1:3 in the title", lambda: "1:3" in main_title(), 5)
    # The mouse left on the row shows the verse's tip over the rows below it.
    rest_pointer()
    no_tip = Subject("no tip over the list (a pop-up shown since the click)",
                     lambda rgb, sw: not (shown_windows() - before), 10)
    shot("search-list-hebrew", "the search list for a pointed Hebrew word, its first verse in the view",
         subject=no_tip)
    alt("1")


def search_menus():
    # The results' menu (a right click on a row) and the filter's menus.
    enter("F3", "love")
    key("Return")
    settled()
    # The Filter button opens the filter's palette as a menu of its own;
    # the mouse rests on it first, as a reader's does. The button's tip
    # is a new window too: the menu is the one taller than a tip.
    x("xdotool", "mousemove", *map(str, place("filter")))
    settled()
    before = shown_windows()
    click(*place("filter"))
    wait_for("the filter's menu", lambda: next((w for w in shown_windows() - before if geometry(w)[3] > 100), None),
             5)
    shot("menu-search-filter", "the search filter's menu")
    close_menus()
    click(*place("result-row"), button=3)
    shot("menu-search-results", "the search results' menu (a right click on a result)")
    # Its second item, Filter, holds the same palette as a submenu.
    key("Down", "Down", "Right")
    shot("menu-search-results-filter", "the search results' menu with its Filter submenu open")
    close_menus()
    click(*text_point())


def search_more():
    click(*text_point())
    enter("F3", "qzxqzx")
    key("Return")
    settled()
    shot("search-no-verses", "the search list for a word no verse has (\"No verses found\")")
    enter("F3", "love")
    key("Return")
    settled()
    click(*place("result-row"), button=3)
    # Options is the menu's last item; its first item opens the book names' forms.
    key("Up", "Right")
    shot("menu-search-options", "the search results' Options submenu")
    key("Right")
    shot("menu-search-options-names", "the search results' Options > book names submenu")
    close_menus()
    not_reached.append("%s: the message for more than 32000 verses found: not reachable with the test modules (a "
                       "whole Bible has 31102 verses); the Preferences' step takes it with a lower limit" % T.size)


def search_filtered():
    click(*text_point())
    enter("F3", "love")
    key("Return")
    settled()
    # The list, left of the text: its rows change colour and number once filtered.
    fx, fy = place("filter")
    rx, ry = place("result-row")
    rows = (4, ry - 20, 2 * fx - 8, 260)
    unfiltered = grab()
    x("xdotool", "mousemove", str(fx), str(fy))
    settled()
    before = shown_windows()
    click(fx, fy)
    wait_for("the filter's menu", lambda: any(geometry(w)[3] > 100 for w in shown_windows() - before), 5)
    settled(1.5)
    # The menu is the largest of the windows it brings: its drop shadows are windows too.
    m = max(shown_windows() - before, key=lambda w: geometry(w)[2] * geometry(w)[3])
    # Its third row: the New Testament, the mouse resting on it first (the row is drawn hot).
    mx, my, _, _ = geometry(m)
    cell = (mx + 4, my + 44, 130, 20)
    cold = grab()
    x("xdotool", "mousemove", str(mx + 70), str(my + 52))
    x("xdotool", "mousemove", str(mx + 72), str(my + 54))
    settled(1.5)
    shot("menu-search-filter-new-testament", "the search filter's menu with the New Testament under the mouse",
         subject=differs(cell, since=cold))
    x("xdotool", "click", "1")
    wait_for("the filter's menu to close", lambda: m not in shown_windows(), 5)
    settled()
    shot("search-list-filtered", "the search list for 'love' filtered to the New Testament (the Filter button)",
         subject=differs(rows, since=unfiltered))
    # The whole list again, by the menu's first row.
    before = shown_windows()
    click(*place("filter"))
    m = wait_for("the filter's menu", lambda: next((w for w in shown_windows() - before if geometry(w)[3] > 100), None),
                 5)
    mx, my, _, _ = geometry(m)
    click(mx + 72, my + 12)
    click(*text_point())


STEPS = {
    "search": search,
    "search-hebrew": search_hebrew,
    "search-menus": search_menus,
    "search-more": search_more,
    "search-filtered": search_filtered,
}
