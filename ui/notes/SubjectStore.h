// The subjects of the notes store (set "default"), reachable without the
// store's headers (they and the window headers both name clNone). Types:
// 'G' general subject, 'C' chapter notes, 'B' book notes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ui {
struct TSubjectRow {
  std::wstring Title;
  int Id = 0;
};
// In the store's title order.
std::vector<TSubjectRow> ListSubjects(char type);
// The new subject's id (empty comments, format 0, no verses).
int AddSubject(const std::wstring& title, char type);
std::string SubjectComments(int id, uint8_t& format);
void SetSubjectComments(int id, const std::string& comments);
void SetSubjectFormat(int id, uint8_t format);
void RenameSubject(int id, const std::wstring& title);
void DeleteSubject(int id);
}
