#!/usr/bin/env python3
"""Prints the notes store's figures (bench/NotesBench.exe under Wine) beside
SQLite's for the same work, measured in the same run on the same folder:
saving one verse note (find the verse's row, update or insert, commit; one
transaction per note, WAL, synchronous NORMAL) averaged over 1,000 new notes,
1,000 edits, and 20,000 edits (which take in the checkpoints of either side),
and listing the noted verses of a chapter.
  bench/notes_vs_sqlite.py [folder]   (default: build/x64/bench-tmp)"""
import os, subprocess, sys, time

from sqlite_side import fresh_wal_database, remove_database

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SAVES = 1000
LISTS = 10000
CHAPTER_FROM = 23146 + 25 * 10
CHAPTER_TO = CHAPTER_FROM + 24


def verse(i):
    return 1 + (i * 31) % 31102


def text(i, p):
    t = "Note %d of pass %d: " % (i, p)
    while len(t) < 200:
        t += "grace and peace "
    return t


def save(db, v, t):
    db.execute("BEGIN")
    row = db.execute("SELECT id FROM sn WHERE vindex = ?", (v,)).fetchone()
    if row:
        db.execute("UPDATE sn SET text = ?, format = 3 WHERE id = ?", (t, row[0]))
    else:
        db.execute("INSERT INTO sn (vindex, text, format) VALUES (?, ?, 3)", (v, t))
    db.execute("COMMIT")


def sqlite_run(folder):
    path = os.path.join(folder, "notes.sqlite")
    db = fresh_wal_database(path, "NORMAL")
    db.execute("CREATE TABLE sn (id INTEGER PRIMARY KEY, vindex INTEGER UNIQUE, text TEXT, format INTEGER)")
    per_save = []
    for p, saves in enumerate((SAVES, SAVES, 20 * SAVES)):
        t = time.perf_counter()
        for n in range(saves):
            i = n % SAVES
            save(db, verse(i), text(i, p if p < 2 else 2 + n // SAVES))
        per_save.append((time.perf_counter() - t) * 1000 / saves)
    for v in range(CHAPTER_FROM, CHAPTER_TO + 1, 2):
        save(db, v, "chapter note")
    best = 1e300
    for _ in range(3):
        t = time.perf_counter()
        for _ in range(LISTS):
            rows = db.execute("SELECT vindex FROM sn WHERE vindex BETWEEN ? AND ? ORDER BY vindex",
                              (CHAPTER_FROM, CHAPTER_TO)).fetchall()
        best = min(best, (time.perf_counter() - t) * 1e6 / LISTS)
    db.close()
    remove_database(path)
    return per_save, best, len(rows)


def main():
    folder = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "x64", "bench-tmp"))
    os.makedirs(folder, exist_ok=True)
    exe = os.path.join(ROOT, "build", "x64", "bench", "NotesBench.exe")
    out = subprocess.run([os.path.join(ROOT, "tools", "wine-env"), "wine", exe, folder],
                         capture_output=True, text=True).stdout
    figures = [float(line.split()[-2 if "ms/save" in line else -4]) for line in out.splitlines()
               if "ms/save" in line or "us/list" in line]
    if len(figures) != 4:
        sys.exit("NotesBench did not run:\n" + out)
    saves, listing, listed = sqlite_run(folder)
    rows = [("save one note (insert), ms", figures[0], saves[0]),
            ("save one note (edit), ms", figures[1], saves[1]),
            ("20,000 edits, checkpoints in, ms", figures[2], saves[2]),
            ("list a chapter's noted verses, us", figures[3], listing)]
    print("%-36s %12s %12s %8s" % ("work (WAL, synchronous NORMAL)", "notes store", "sqlite", "ratio"))
    for what, ours, theirs in rows:
        print("%-36s %12.3f %12.3f %7.2fx" % (what, ours, theirs, theirs / ours))
    print("(ratio = sqlite time / notes store time: above 1 the notes store is faster; %d verses listed)" % listed)
    passes = iter(("insert", "edit", "20,000 edits"))
    for line in out.splitlines():
        if line.startswith("of which"):
            print("notes store, %s: %s" % (next(passes, "?"), line))


if __name__ == "__main__":
    main()
