// The categories of the notes store (set "default") and the subject facts
// their captions need, reachable without the store's headers (they and the
// window headers both name clNone).
#pragma once

#include <string>
#include <vector>

namespace ui {
struct TCategoryRow {
  std::wstring Title;
  int Id = 0;         // positive
  int SubjectId = -1; // -1: not linked
  bool HasChildren = false;
};
std::vector<TCategoryRow> CategoryChildren(int parentId);
int AddCategory(int parentId, const std::wstring& title, int subjectId);
void RenameCategory(int id, const std::wstring& title);
// The category and everything below it.
void DeleteCategory(int id);
void SetCategoryParent(int id, int parentId);
void SetCategorySubject(int id, int subjectId);
std::wstring CategoryTitle(int id);
std::wstring SubjectTitle(int subjectId);
// 'G', 'C' or 'B'; ' ' when there is no such subject.
char SubjectType(int subjectId);
}
