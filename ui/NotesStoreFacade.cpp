/*
 * Passes each call straight to TDbIO and keeps no state, so results and exceptions reach the
 * caller as the store gives them, and the order of opening and closing is up to the caller.
 */
#include "ui/NotesStoreFacade.h"

#include "core/notes/Edb.h"

namespace ui {
bool UpgradeNotesDatabase() { return TDbIO::UpgradeDatabase(); }
void RepairAndCompactNotesDatabase() { TDbIO::RepairAndCompact(); }
bool NotesDatabaseIsReadOnly() { return TDbIO::IsReadOnly(); }
void OpenNotesDatabase(const std::string& file) { TDbIO::OpenDatabase(file); }
void FreeNotesDatabase() { TDbIO::FreeDatabase(); }

void CloseNotesDatabase() { TDbIO::CloseDatabase(); }
bool VerseNoteInRange(int fromVerse, int toVerse, const char* setName) {
  return TDbIO::VerseNoteInRange(fromVerse, toVerse, setName);
}
bool FootnoteInRange(int fromVerse, int toVerse, const char* setName) {
  return TDbIO::FootnoteInRange(fromVerse, toVerse, setName);
}
}
