// The notes store as the reader's window tests open and hold it, kept apart
// from the window headers (the database headers name clNone and clDefault too).
#pragma once

#include <string>
#include <vector>

namespace readerstore {
// Opens the store of the program folder (FindUserDatabaseFile).
void Open();
void Close();
// Held for writing by "another program" while open: the store reopened
// read-only. Release lets go of it (and reopens the store writable).
void HoldByAnotherProgram();
void Release();
bool IsReadOnly();
// The formatting runs stored for a verse of a module, in stored order.
struct TRun {
  int Type = 0, Start = 0, End = 0;
  std::string Value;
};
std::vector<TRun> Markup(const std::string& moduleId, int verse);
} // namespace readerstore
