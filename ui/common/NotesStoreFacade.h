// What the reader's windows use of the notes store, reachable without its
// headers: they bring in the database engine, whose clNone and clDefault
// the window layer names too.
#pragma once

#include <functional>
#include <string>

namespace ui {
// An older user database upgraded; true when the oldest-format step ran.
bool UpgradeNotesDatabase();
void RepairAndCompactNotesDatabase();
bool NotesDatabaseIsReadOnly();
void CloseNotesDatabase();
// The notes store of that file opened (made when it is not there), and
// everything of it released at the end; the program's units do this,
// benches on their own.
void OpenNotesDatabase(const std::string& file);
void FreeNotesDatabase();
// What the store asks and tells when the notes file is too damaged to open
// (see TDbIO::DamagedFileHooks).
void SetDamagedNotesPrompts(
    std::function<bool(const std::string& file, const std::string& reason)> askRepair,
    std::function<void(const std::string& file, const std::string& log)> tellRepaired,
    std::function<bool(const std::string& file, const std::string& kept, const std::string& reason)> askStartEmpty = {});
// The copy of the notes file the last repair kept as it was; empty for none.
std::string NotesKeptBeforeRepair();
// The notes file could be neither opened nor made: an empty store stands in,
// taking no changes, and the reader was told why.
bool NotesDatabaseIsStandIn();
// Whether a verse of from..to has a verse note, or a footnote, in the set.
bool VerseNoteInRange(int fromVerse, int toVerse, const char* setName);
bool FootnoteInRange(int fromVerse, int toVerse, const char* setName);
}
