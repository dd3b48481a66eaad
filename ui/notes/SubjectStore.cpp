/*
 * Plain functions through which the user interface reads and changes note subjects. Each is bound
 * to the default note set and passes its arguments to the notes database's static calls, so a
 * subject is known here by its id alone and no state is kept.
 */
#include "ui/notes/SubjectStore.h"

#include "core/notes/Edb.h"
#include "core/pages/NotesStore.h"
#include "core/vectors/NumberVectors.h"

namespace ui {
std::vector<TSubjectRow> ListSubjects(char type) {
  std::vector<std::wstring> titles;
  TNumberVector32 ids;
  TDbIO::ListSubjects(&titles, &ids, type, DefaultNoteSet);
  std::vector<TSubjectRow> rows;
  // Stops at the shorter list, so a title without an id is dropped.
  for (size_t i = 0; i < titles.size() && static_cast<int>(i) < ids.Count(); ++i)
    rows.push_back({titles[i], static_cast<int>(ids.ValueAt(static_cast<int>(i)))});
  return rows;
}

int AddSubject(const std::wstring& title, char type) { return TDbIO::AddSubject(title, 0, 0, type, DefaultNoteSet); }

std::string SubjectComments(int id, uint8_t& format) {
  // The call needs both variables, but their values go no further.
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
void RenameSubject(int id, const std::wstring& title) { TDbIO::RenameSubject(id, title, DefaultNoteSet); }
void DeleteSubject(int id) { TDbIO::DeleteSubject(id, DefaultNoteSet); }
}
