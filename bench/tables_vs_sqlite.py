#!/usr/bin/env python3
"""Prints the table engine's figures for the notes store's way of saving
(bench/TablesBench.exe under Wine: one row with a memo posted and flushed at a
time, in a container file) beside SQLite's for the same rows, measured in the
same run in the same folder: one autocommitted INSERT per row, in WAL mode with
synchronous NORMAL and FULL.
  bench/tables_vs_sqlite.py [rows] [folder]   (defaults: 10000, build/x64/bench-tmp)"""
import os, subprocess, sys, time

from sqlite_side import fresh_wal_database, remove_database

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MEMO = "n" * 300


def sqlite_run(folder, rows, synchronous):
    path = os.path.join(folder, "notes.sqlite")
    db = fresh_wal_database(path, synchronous)
    db.execute("CREATE TABLE sn (id INTEGER PRIMARY KEY, vindex INTEGER UNIQUE, format INTEGER, text TEXT)")
    t = time.perf_counter()
    for i in range(rows):
        db.execute("INSERT INTO sn (vindex, format, text) VALUES (?, ?, ?)",
                   ((i * 7919) % 31102 + 1, i % 3, MEMO + str(i)))
    ms = (time.perf_counter() - t) * 1000
    db.close()
    remove_database(path)
    return ms


def main():
    rows = int(sys.argv[1]) if len(sys.argv) > 1 else 10000
    folder = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else os.path.join(ROOT, "build", "x64", "bench-tmp"))
    os.makedirs(folder, exist_ok=True)
    exe = os.path.join(ROOT, "build", "x64", "bench", "TablesBench.exe")
    winfolder = "Z:" + folder.replace("/", "\\") + "\\"
    out = subprocess.run([os.path.join(ROOT, "tools", "wine-env"), "wine", exe, str(rows), "container", winfolder],
                         capture_output=True, text=True).stdout
    print(out.rstrip())
    line = [l for l in out.splitlines() if l.startswith("insert rows with a memo")]
    if not line:
        sys.exit("TablesBench did not run")
    engine = float(line[0].split()[-4])
    normal = sqlite_run(folder, rows, "NORMAL")
    full = sqlite_run(folder, rows, "FULL")
    print()
    print("%-40s %10s %10s" % ("insert a row with a memo, commit each", "total ms", "ms/row"))
    for what, ms in (("table engine (flush after each)", engine), ("sqlite WAL, synchronous NORMAL", normal),
                     ("sqlite WAL, synchronous FULL", full)):
        print("%-40s %10.1f %10.3f" % (what, ms, ms / rows))


if __name__ == "__main__":
    main()
