/*
 * Sets up globals and the user database, then writes notes to DefaultNoteSet. OpenNotes comes
 * first, since the writers use the store it opens; CloseNotes undoes its steps in reverse.
 */
#include "platform/rtl/Unicode.h"
#include "tests/ui/NotesTesting.h"

#include "core/lang/CoreLang.h"
#include "core/notes/Edb.h"
#include "core/pages/NotesStore.h"
#include "core/settings/Globals.h"

namespace notestesting {

void OpenNotes(const std::string& folder) {
  core::lang::EnsureCoreLang();
  InitGlobals(folder);
  // The separator is added here, so folder comes without a trailing backslash.
  TDbIO::OpenDatabase(folder + "\\user.edb");
}

void CloseNotes() {
  TDbIO::FreeDatabase();
  FinalizeGlobals();
  core::lang::FinalizeUnit();
}

void SetVerseNote(int verse, const std::string& text) { TDbIO::SetVerseNote(verse, text, DefaultNoteSet); }
void SetFootnote(int verse, const std::string& text) { TDbIO::SetFootnote(verse, text, DefaultNoteSet); }

int AddSubject(const std::string& title, char type, const std::string& comments) {
  const int id = TDbIO::AddSubject(Utf8ToWide(title), 0, 0, type, DefaultNoteSet);
  // Comments are stored separately, under the new id.
  TDbIO::SetSubjectComments(id, comments, DefaultNoteSet);
  return id;
}

} // namespace notestesting
