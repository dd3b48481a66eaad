/*
 * Reads and writes the notes and footnotes of single verses, each call bound to the default note
 * set of the notes database. Nothing is cached, so every call goes to the store.
 */
#include "ui/notes/VerseNoteStore.h"

#include "core/notes/Edb.h"
#include "core/pages/NotesStore.h"
#include "platform/rtl/StringList.h"

namespace ui {
std::string VerseNote(int verse, uint8_t& format) {
  std::string text;
  // Preset so that the caller has 0 unless the store puts another value there.
  format = 0;
  TDbIO::GetVerseNote(verse, format, DefaultNoteSet, text);
  return text;
}

int SetVerseNote(int verse, const std::string& text) { return TDbIO::SetVerseNote(verse, text, DefaultNoteSet); }

void SetVerseNoteFormat(int verse, uint8_t format) { TDbIO::SetVerseNoteFormat(verse, format, DefaultNoteSet); }

std::string Footnote(int verse) {
  std::string text;
  TDbIO::GetFootnote(verse, DefaultNoteSet, text);
  return text;
}

int SetFootnote(int verse, const std::string& text) { return TDbIO::SetFootnote(verse, text, DefaultNoteSet); }

std::vector<int> NotedVerses() {
  TStringList refs;
  TDbIO::ListVerseNoteRefs(refs, 1, DefaultNoteSet);
  std::vector<int> verses;
  verses.reserve(static_cast<size_t>(refs.Count()));
  // The verse number is the integer attached to each string; the string itself is dropped.
  for (int i = 0; i < refs.Count(); ++i) verses.push_back(static_cast<int>(refs.ObjectInt(i)));
  return verses;
}
}
