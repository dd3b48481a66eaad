// The user notes store's ten tables, made through the engine, and helpers
// for tests that open databases in folders and containers.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db/dataset/DbDataManager.h"
#include "db/dataset/DbTable.h"
#include "tests/TestSupport.h"

namespace tabletest {

struct TableSchema {
  std::string Name;
  TFieldDefs Fields;
  TIndexDefs Indexes;
};

std::vector<TableSchema> NotesSchema();
void CreateNotesTables(TDbDatabase& db);
std::string Pattern(size_t size, unsigned seed);

// A database on a folder of its own, connected; Reopen makes it anew.
struct FolderDb {
  testsupport::TempDir Dir;
  std::unique_ptr<TDbDatabase> Db;
  FolderDb() { Reopen(); }
  void Reopen();
  std::string Bytes(const std::string& name) const;
  void Put(const std::string& name, const std::string& bytes) const;
};

// Restores the flush hook and the checkpoint size whatever a test does.
struct FaultGuard {
  int32_t CheckpointBytes = TDbDataManager::CheckpointBytes;
  ~FaultGuard() {
    TDbDataManager::FlushFault = nullptr;
    TDbDataManager::CheckpointBytes = CheckpointBytes;
  }
};

// Table name: id (auto-increment), n (unique index), s (string of 20,
// indexed), memo, with memos compressed at compression.
void MakeNumbers(TDbDatabase& db, const std::string& name, TCompressionLevel compression = clNone);

// The message of what f raises; "<no exception>" when it returns.
std::string RaisedText(const std::function<void()>& f);

} // namespace tabletest
