#!/usr/bin/env python3
"""Prints the container's figures (bench/ContainerBench.exe under Wine) beside
SQLite's for the same work, measured in the same run on the same folder:
10,000 files of 1 KB written (one autocommitted row each) and read back after
reopening; without a flush per file (WAL, synchronous NORMAL) and with one
(WAL, synchronous FULL). The runs take turns, three rounds by default, and
each figure is the median of its rounds with the spread beside it: on a
machine whose disk is shared, one flush costs ten times more in one minute
than in the next, and figures taken minutes apart compare the disk, not the
two programs.
  bench/container_vs_sqlite.py [folder] [rounds]   (default: build/x64/bench-tmp, 3)
LEXARO_CONTAINER_BENCH_BEFORE may name another build of ContainerBench.exe
(an earlier version); its figures are then printed beside, from the same run."""
import os, sqlite3, subprocess, sys, time
from statistics import median

from sqlite_side import fresh_wal_database, remove_database

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FILES = 10000
DATA = bytes((i * 31 + 7) & 0xFF for i in range(1024))


def sqlite_run(folder, synchronous):
    path = os.path.join(folder, "bench.sqlite")
    db = fresh_wal_database(path, synchronous)
    db.execute("CREATE TABLE files (name TEXT PRIMARY KEY, data BLOB)")
    t = time.perf_counter()
    for i in range(FILES):
        db.execute("INSERT INTO files VALUES (?, ?)", ("\\file%d.dat" % i, DATA))
    db.close()
    write = (time.perf_counter() - t) * 1000
    t = time.perf_counter()
    db = sqlite3.connect(path, isolation_level=None)
    db.execute("PRAGMA synchronous=" + synchronous)
    bad = 0
    for i in range(FILES):
        row = db.execute("SELECT data FROM files WHERE name = ?", ("\\file%d.dat" % i,)).fetchone()
        bad += row is None or row[0] != DATA
    db.close()
    read = (time.perf_counter() - t) * 1000
    remove_database(path)
    return write, read, bad


def container_run(exe, folder):
    winfolder = "Z:" + folder.replace("/", "\\")
    out = subprocess.run([os.path.join(ROOT, "tools", "wine-env"), "wine", exe, winfolder],
                         capture_output=True, text=True).stdout
    ms = [float(line.split()[-4]) for line in out.splitlines() if line.rstrip().endswith("files/s")]
    flush = [float(line.split()[-2]) for line in out.splitlines() if "FileFlush" in line]
    ms += flush[:1] or [float("nan")]
    if len(ms) != 5:
        sys.exit(exe + " did not run:\n" + out)
    return ms


def main():
    folder = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "x64", "bench-tmp"))
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    os.makedirs(folder, exist_ok=True)
    exe = os.path.join(ROOT, "build", "x64", "bench", "ContainerBench.exe")
    before_exe = os.environ.get("LEXARO_CONTAINER_BENCH_BEFORE")
    runs = {"container": [], "before": [], "sqlite": []}
    for _ in range(rounds):
        runs["container"].append(container_run(exe, folder))
        if before_exe:
            runs["before"].append(container_run(before_exe, folder))
        normal = sqlite_run(folder, "NORMAL")
        full = sqlite_run(folder, "FULL")
        runs["sqlite"].append([normal[0], normal[1], full[0], full[1]])
    rows = [("write 10,000 x 1 KB", 0, "WAL+NORMAL"),
            ("read back 10,000 x 1 KB", 1, "WAL+NORMAL"),
            ("write 10,000 x 1 KB, flush each", 2, "WAL+FULL"),
            ("read back after the flushed run", 3, "WAL+FULL")]

    def cell(name, i):
        v = [r[i] for r in runs[name]]
        return median(v), min(v), max(v)

    print("median of %d rounds taken in turns (lowest..highest in brackets)" % rounds)
    head = "%-32s" % "work"
    if before_exe:
        head += " %24s %7s" % ("before ms", "ratio")
    print(head + " %24s %24s %7s  %s" % ("container ms", "sqlite ms", "ratio", "sqlite mode"))
    for what, i, mode in rows:
        s, slo, shi = cell("sqlite", i)
        line = "%-32s" % what
        if before_exe:
            b, blo, bhi = cell("before", i)
            line += " %8.1f (%6.0f..%6.0f) %6.2fx" % (b, blo, bhi, s / b)
        c, clo, chi = cell("container", i)
        line += " %8.1f (%6.0f..%6.0f) %8.1f (%6.0f..%6.0f) %6.2fx  %s" % (c, clo, chi, s, slo, shi, s / c, mode)
        print(line)
    ratios = sorted(r[2] / c[2] for r, c in zip(runs["sqlite"], runs["container"]))
    print("flushed write, ratio within each round: " + " ".join("%.2fx" % x for x in ratios))
    waits = [c[4] for c in runs["container"]]
    print("of the container's flushed write, waiting in FileFlush: median %.1f ms" % median(waits))
    print("(ratio = sqlite time / container time: above 1 the container is faster)")


if __name__ == "__main__":
    main()
