"""The clipboard viewer: what another program's copy of a reference brings up, its references'
drop-down, its zoom, a text too long for it."""
from .driver import click, geometry, key, new_window, own_clipboard, settled, shot, shown_windows, wait_for


def clipboard_viewer():
    # Another program copies a reference: the viewer shows its verses.
    before = shown_windows()
    own_clipboard("Rom 8:28; Ps 23:1")
    w = new_window(before, 10)
    shot("clipboard-viewer", "the clipboard viewer after another program copied 'Rom 8:28; Ps 23:1'")
    # Its close button, at the right end of its title row.
    vx, vy, vw, vh = geometry(w)
    click(vx + vw - 12, vy + 10)
    wait_for("the clipboard viewer to close", lambda: w not in shown_windows(), 5)


def clipboard_more():
    before = shown_windows()
    own_clipboard("Rom 8:28; Ps 23:1")
    w = new_window(before, 10)
    settled()
    # Its bar, at the right end of its title row: the references' drop-down.
    vx, vy, vw, vh = geometry(w)
    before = shown_windows()
    click(vx + vw - 63, vy + 10)
    new_window(before, 5)
    shot("clipboard-viewer-references", "the clipboard viewer's drop-down of the references copied")
    key("Escape")
    # Its zoom-in button, beside the drop-down, twice.
    for _ in range(2):
        click(vx + vw - 45, vy + 10)
    shot("clipboard-viewer-zoomed", "the clipboard viewer zoomed in twice (its + button)")
    click(vx + vw - 12, vy + 10)
    wait_for("the clipboard viewer to close", lambda: w not in shown_windows(), 5)
    # A text longer than the viewer looks at (100 K characters at first): its bar says it was cut.
    before = shown_windows()
    own_clipboard("Rom 8:28; " + "and the words after it " * 5000)
    w = new_window(before, 10)
    shot("clipboard-viewer-truncated", "the clipboard viewer after a text of 115 000 characters naming Rom 8:28 was "
         "copied: its bar says the text was cut")
    vx, vy, vw, vh = geometry(w)
    click(vx + vw - 12, vy + 10)
    wait_for("the clipboard viewer to close", lambda: w not in shown_windows(), 5)


STEPS = {
    "clipboard-viewer": clipboard_viewer,
    "clipboard-more": clipboard_more,
}
