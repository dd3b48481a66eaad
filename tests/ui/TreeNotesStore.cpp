/*
 * Passes each call straight on to TDbIO, whose one open database the calls share, so OpenNotes
 * must come first; notes are kept and read under the name "default".
 */
#include "tests/ui/TreeNotesStore.h"

#include "core/notes/Edb.h"

namespace treetest {
void OpenNotes(const std::string& fileName) { TDbIO::OpenDatabase(fileName); }
void AddVerseNote(int verse, const std::string& text) { TDbIO::SetVerseNote(verse, text, "default"); }
void AddFootnote(int verse, const std::string& text) { TDbIO::SetFootnote(verse, text, "default"); }
std::string VerseNoteText(int verse) {
  uint8_t format = 0;
  std::string text;
  TDbIO::GetVerseNote(verse, format, "default", text);
  return text;
}
void CloseNotes() { TDbIO::FreeDatabase(); }
} // namespace treetest
