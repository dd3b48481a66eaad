#!/usr/bin/env python3
"""Prints the container's figures (bench/ContainerBench.exe under Wine) beside
SQLite's for the same work, measured in the same run on the same folder:
10,000 files of 1 KB written (one autocommitted row each) and read back after
reopening; without a flush per file (WAL, synchronous NORMAL) and with one
(WAL, synchronous FULL).
  bench/container_vs_sqlite.py [folder]   (default: build/x64/bench-tmp)
LEXARO_CONTAINER_BENCH_BEFORE may name another build of ContainerBench.exe
(an earlier version); its figures are then printed beside, from the same run."""
import os, sqlite3, subprocess, sys, time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FILES = 10000
DATA = bytes((i * 31 + 7) & 0xFF for i in range(1024))


def sqlite_run(folder, synchronous):
    path = os.path.join(folder, "bench.sqlite")
    for suffix in ("", "-wal", "-shm"):
        if os.path.exists(path + suffix):
            os.remove(path + suffix)
    db = sqlite3.connect(path, isolation_level=None)
    db.execute("PRAGMA journal_mode=WAL")
    db.execute("PRAGMA synchronous=" + synchronous)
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
    for suffix in ("", "-wal", "-shm"):
        if os.path.exists(path + suffix):
            os.remove(path + suffix)
    return write, read, bad


def container_run(exe, folder):
    winfolder = "Z:" + folder.replace("/", "\\")
    out = subprocess.run([os.path.join(ROOT, "tools", "wine-env"), "wine", exe, winfolder],
                         capture_output=True, text=True).stdout
    ms = [float(line.split()[-4]) for line in out.splitlines() if line.rstrip().endswith("files/s")]
    if len(ms) != 4:
        sys.exit(exe + " did not run:\n" + out)
    return ms


def main():
    folder = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "x64", "bench-tmp"))
    os.makedirs(folder, exist_ok=True)
    ms = container_run(os.path.join(ROOT, "build", "x64", "bench", "ContainerBench.exe"), folder)
    before_exe = os.environ.get("LEXARO_CONTAINER_BENCH_BEFORE")
    before = container_run(before_exe, folder) if before_exe else None
    normal = sqlite_run(folder, "NORMAL")
    full = sqlite_run(folder, "FULL")
    rows = [("write 10,000 x 1 KB", 0, normal[0], "WAL+NORMAL"),
            ("read back 10,000 x 1 KB", 1, normal[1], "WAL+NORMAL"),
            ("write 10,000 x 1 KB, flush each", 2, full[0], "WAL+FULL"),
            ("read back after the flushed run", 3, full[1], "WAL+FULL")]
    head = "%-34s" % "work"
    if before:
        head += " %12s %8s" % ("before ms", "ratio")
    print(head + " %12s %12s %8s  %s" % ("container ms", "sqlite ms", "ratio", "sqlite mode"))
    for what, i, s, mode in rows:
        line = "%-34s" % what
        if before:
            line += " %12.1f %7.2fx" % (before[i], s / before[i])
        print(line + " %12.1f %12.1f %7.2fx  %s" % (ms[i], s, s / ms[i], mode))
    print("(ratio = sqlite time / container time: above 1 the container is faster)")


if __name__ == "__main__":
    main()
