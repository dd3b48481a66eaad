#include "ui/notes/SubjectStore.h"

#include "core/notes/Edb.h"
#include "core/pages/NotesStore.h"
#include "core/vectors/NumberVectors.h"
#include "platform/rtl/StringList.h"

namespace ui {
std::vector<TSubjectRow> ListSubjects(char type) {
  TStringList titles;
  TNumberVector32 ids;
  TDbIO::ListSubjects(&titles, &ids, type, DefaultNoteSet);
  std::vector<TSubjectRow> rows;
  for (int i = 0; i < titles.Count() && i < ids.Count(); ++i) rows.push_back({titles[i], static_cast<int>(ids.ValueAt(i))});
  return rows;
}

int AddSubject(const std::string& title, char type) { return TDbIO::AddSubject(title, 0, 0, type, DefaultNoteSet); }

std::string SubjectComments(int id, uint8_t& format) {
  int from = 0, to = 0;
  std::string comments;
  format = 0;
  TDbIO::GetSubject(id, from, to, format, DefaultNoteSet, comments);
  return comments;
}

void SetSubjectComments(int id, const std::string& comments) {
  TDbIO::SetSubjectComments(id, comments, DefaultNoteSet);
}
void SetSubjectFormat(int id, uint8_t format) { TDbIO::SetSubjectFormat(id, format, DefaultNoteSet); }
void RenameSubject(int id, const std::string& title) { TDbIO::RenameSubject(id, title, DefaultNoteSet); }
void DeleteSubject(int id) { TDbIO::DeleteSubject(id, DefaultNoteSet); }
}
