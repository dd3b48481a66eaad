// The user notes store's ten tables, made through the engine, and helpers
// for tests that open databases in folders and containers.
#pragma once

#include <string>
#include <vector>

#include "db/dataset/DbTable.h"

namespace tabletest {

struct TableSchema {
  std::string Name;
  TFieldDefs Fields;
  TIndexDefs Indexes;
};

std::vector<TableSchema> NotesSchema();
void CreateNotesTables(TDbDatabase& db);
std::string Pattern(size_t size, unsigned seed);

} // namespace tabletest
