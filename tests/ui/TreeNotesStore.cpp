#include "tests/ui/TreeNotesStore.h"

#include "core/notes/Edb.h"

namespace treetest {
void OpenNotes(const std::string& fileName) { TDbIO::OpenDatabase(fileName); }
void AddVerseNote(int verse, const std::string& text) { TDbIO::SetVerseNote(verse, text, "default"); }
void AddFootnote(int verse, const std::string& text) { TDbIO::SetFootnote(verse, text, "default"); }
void CloseNotes() { TDbIO::FreeDatabase(); }
} // namespace treetest
