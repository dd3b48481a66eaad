"""What the *_vs_sqlite.py scripts share: SQLite's side of a comparison,
a fresh database in WAL mode with the synchronous level the comparison pairs
with the engine's own syncing."""
import os
import sqlite3


def remove_database(path):
    for suffix in ("", "-wal", "-shm"):
        if os.path.exists(path + suffix):
            os.remove(path + suffix)


def fresh_wal_database(path, synchronous):
    remove_database(path)
    db = sqlite3.connect(path, isolation_level=None)
    db.execute("PRAGMA journal_mode=WAL")
    db.execute("PRAGMA synchronous=" + synchronous)
    return db
