#include "ui/NotesStoreFacade.h"

#include "core/notes/Edb.h"

namespace ui {
bool UpgradeNotesDatabase() { return TDbIO::UpgradeDatabase(); }
void RepairAndCompactNotesDatabase() { TDbIO::RepairAndCompact(); }
bool NotesDatabaseIsReadOnly() { return TDbIO::IsReadOnly(); }
void CloseNotesDatabase() { TDbIO::CloseDatabase(); }
}
