"""The reader started again with its notes file read-only: its message at the start, and the one
on a note it cannot save."""
import os
import subprocess

from .driver import (NotSeen, T, answer, click, geometry, key, key_to, maximise, settled, shot, shown_windows,
                     start, title, type_text, wait_for, window, windows, write_config)
from .places import place


def read_only_notes():
    """The program started again with its notes file read-only: it says so at its start, and a
    note written then cannot be saved (the editor keeps it)."""
    folder = T.folder
    notes = os.path.join(folder, "user.edb")
    if not os.path.isfile(notes):
        raise NotSeen("the notes file user.edb in the program folder")
    # The settings of the first start: its layout and window, where the tour's places were
    # measured, not the layout the tour ended in (the notes bar elsewhere or gone).
    write_config(T.first_config)
    mode = os.stat(notes).st_mode
    os.chmod(notes, 0o444)
    # Root writes to a file whatever its mode: for root the file is made immutable as well.
    immutable = os.geteuid() == 0 and subprocess.run(["chattr", "+i", notes], capture_output=True).returncode == 0
    try:
        log_file = open(os.path.join(T.work, "program-%s.log" % T.size), "ab")
        start(["wine", "lexaro.exe"], "lexaro.exe", cwd=folder, stdout=log_file, stderr=log_file)
        w = window("^Read-only notes", 90)
        shot("message-read-only-notes", "the message at the start when the notes file cannot be written")
        # Answered by a real key, once a click on its caption has made it active: a key sent to its
        # window left the note editor opened next with empty lines before the text typed in it.
        wx, wy, _, _ = geometry(w)
        click(wx + 40, wy + 8)
        key("Return")
        try:
            wait_for("the message to close", lambda: w not in shown_windows(), 5)
        except NotSeen:
            key("Return")
        T.main = wait_for("the main window", lambda: next((v for v in windows(".") if "Read-only" not in title(v)),
                                                          None), 60)
        T.main_prefix = title(T.main)
        maximise()
        settled()
        click(*place("notes-edit"))
        e = window("^Notes on", 5)
        ex, ey, ew, eh = geometry(e)
        click(ex + ew // 4, ey + eh // 2)
        # The new note's whole text: nothing but what is typed.
        type_text("A note the read-only file cannot take.", replace=True)
        key("F2")
        m = wait_for("the message on the note not saved", lambda: next((v for v in windows(".")
                                                                        if v not in (T.main, e)), None), 10)
        shot("message-read-only-note-save", "the message on saving a note while the notes file is read-only")
        answer(m, "Return")
        key_to(e, "Escape")
        settled()
        for v in [v for v in windows(".") if v not in (T.main, e)]:
            answer(v, "n")
    finally:
        if immutable:
            subprocess.run(["chattr", "-i", notes], capture_output=True)
        os.chmod(notes, mode)


STEPS = {
    "read-only-notes": read_only_notes,
}
