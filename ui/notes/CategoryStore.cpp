/*
 * Passes category and subject calls on to TDbIO, with the note set fixed to DefaultNoteSet, and
 * translates between the store's conventions and the rows callers see. On the way out a negative
 * id becomes positive with HasChildren set, and a subject that is not positive becomes -1; on the
 * way in such a subject becomes 0.
 */
#include "ui/notes/CategoryStore.h"

#include "core/notes/Edb.h"
#include "core/pages/NotesStore.h"
#include "core/vectors/NumberVectors.h"

namespace ui {
std::vector<TCategoryRow> CategoryChildren(int parentId) {
  std::vector<std::wstring> titles;
  TNumberVector32 ids, subjects;
  TDbIO::ListCategoryChildren(parentId, &titles, ids, &subjects, nullptr, DefaultNoteSet);
  std::vector<TCategoryRow> rows;
  for (int i = 0; i < static_cast<int>(titles.size()) && i < ids.Count(); ++i) {
    const int id = ids.ValueAt(i);
    const int subject = i < subjects.Count() ? subjects.ValueAt(i) : 0;
    // The sign of the stored id carries the children flag: id -12 with subject 0 gives Id 12,
    // SubjectId -1 and HasChildren true.
    rows.push_back({titles[static_cast<size_t>(i)], id < 0 ? -id : id, subject > 0 ? subject : -1, id < 0});
  }
  return rows;
}
int AddCategory(int parentId, const std::wstring& title, int subjectId) {
  // The store keeps "no subject" as 0.
  return TDbIO::AddCategory(parentId, title, subjectId > 0 ? subjectId : 0, DefaultNoteSet);
}
void RenameCategory(int id, const std::wstring& title) { TDbIO::RenameCategory(id, title, DefaultNoteSet); }
void DeleteCategory(int id) { TDbIO::DeleteCategory(id, DefaultNoteSet); }
void SetCategoryParent(int id, int parentId) { TDbIO::SetCategoryParent(id, parentId, DefaultNoteSet); }
void SetCategorySubject(int id, int subjectId) {
  TDbIO::SetCategorySubject(id, subjectId > 0 ? subjectId : 0, DefaultNoteSet);
}
std::wstring CategoryTitle(int id) {
  std::wstring title;
  TDbIO::GetCategoryTitle(id, DefaultNoteSet, title);
  return title;
}
std::wstring SubjectTitle(int subjectId) {
  std::wstring title;
  TDbIO::GetSubjectTitle(subjectId, DefaultNoteSet, title);
  return title;
}
char SubjectType(int subjectId) { return TDbIO::GetSubjectType(subjectId, DefaultNoteSet); }
}
