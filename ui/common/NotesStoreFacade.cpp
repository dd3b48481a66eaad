/*
 * Passes each call on to the functions of TDbIO, so that callers reach the notes store through
 * standard library types alone. No state is kept here: results come back as the store gives them,
 * and an error it raises goes through to the caller.
 */
#include "ui/common/NotesStoreFacade.h"

#include "core/notes/Edb.h"

namespace ui {
bool UpgradeNotesDatabase() { return TDbIO::UpgradeDatabase(); }
void RepairAndCompactNotesDatabase() { TDbIO::RepairAndCompact(); }
bool NotesDatabaseIsReadOnly() { return TDbIO::IsReadOnly(); }
void OpenNotesDatabase(const std::string& file) { TDbIO::OpenDatabase(file); }
void FreeNotesDatabase() { TDbIO::FreeDatabase(); }
void SetDamagedNotesPrompts(
    std::function<bool(const std::string& file, const std::string& reason)> askRepair,
    std::function<void(const std::string& file, const std::string& log)> tellRepaired,
    std::function<bool(const std::string& file, const std::string& kept, const std::string& reason)> askStartEmpty) {
  // All three hooks are replaced together: a prompt left out, as askStartEmpty may be, arrives as
  // an empty function and drops the one set before.
  TDbIO::DamagedFileHooks().AskRepair = std::move(askRepair);
  TDbIO::DamagedFileHooks().TellRepaired = std::move(tellRepaired);
  TDbIO::DamagedFileHooks().AskStartEmpty = std::move(askStartEmpty);
}
std::string NotesKeptBeforeRepair() { return TDbIO::KeptBeforeRepair(); }
bool NotesDatabaseIsStandIn() { return TDbIO::IsStandIn(); }

void CloseNotesDatabase() { TDbIO::CloseDatabase(); }
bool VerseNoteInRange(int fromVerse, int toVerse, const char* setName) {
  return TDbIO::VerseNoteInRange(fromVerse, toVerse, setName);
}
bool FootnoteInRange(int fromVerse, int toVerse, const char* setName) {
  return TDbIO::FootnoteInRange(fromVerse, toVerse, setName);
}
}
