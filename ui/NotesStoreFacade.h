// What the reader's windows use of the notes store, reachable without its
// headers: they bring in the database engine, whose clNone and clDefault
// the window layer names too.
#pragma once

namespace ui {
// An older user database upgraded; true when the oldest-format step ran.
bool UpgradeNotesDatabase();
void RepairAndCompactNotesDatabase();
bool NotesDatabaseIsReadOnly();
void CloseNotesDatabase();
}
