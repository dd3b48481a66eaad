/*
 * Builds small real databases for tests that must not include the engine's headers themselves. One
 * fixture wraps a storage manager over a memory database; the other fills a temporary folder with
 * two tables and disconnects, and its methods then repair, reopen or read those files. Engine
 * objects stay inside the TImpl structs, so callers see just plain types and callbacks.
 */
#include "tests/db/ui/EngineTables.h"

#include <cstdio>

#include "db/dataset/DbDataManager.h"
#include "db/dataset/DbTable.h"
#include "tests/TestSupport.h"

namespace enginewindows {

struct TManagerFixture::TImpl {
  TDbDatabase Db;
  // Declared after Db so that it is destroyed first, since it works on the file system that Db
  // provides.
  std::unique_ptr<TDbDataManager> Manager;
};

TManagerFixture::TManagerFixture() : F(std::make_unique<TImpl>()) {
  F->Db.SetInMemory(true);
  F->Db.SetDatabaseName("engine tables");
  F->Db.Connect();
  F->Manager = std::make_unique<TDbDataManager>(F->Db.FileSystem(), "secret");
}

// Defined here, where TImpl is complete; unique_ptr cannot delete an incomplete type.
TManagerFixture::~TManagerFixture() = default;
TDbDataManager& TManagerFixture::Manager() { return *F->Manager; }
std::string TManagerFixture::Password() { return F->Manager->Password(); }
void TManagerFixture::SetPassword(const std::string& password) { F->Manager->SetPassword(password); }

struct TFolderDb::TImpl {
  testsupport::TempDir Dir;
  TDbDatabase Db;
};

TFolderDb::TFolderDb() : F(std::make_unique<TImpl>()) {
  F->Db.SetDirectory(F->Dir.Path());
  {
    TDbTable t(F->Db);
    t.TableName = "secret";
    t.Password = "right";
    t.FieldDefs.Add("s", ftString, 40);
    t.CreateTable();
    t.Open();
    t.Append();
    t.FieldByName("s").SetAsString("kept");
    t.Post();
  }
  {
    TDbTable t(F->Db);
    t.TableName = "t";
    t.FieldDefs.Add("n", ftInteger);
    t.IndexDefs.Add("n", "n", 0);
    t.CreateTable();
    t.Open();
    for (int i = 0; i < 20; ++i) {
      t.Append();
      // Stores 20 down to 1, so index order is the reverse of the order of insertion.
      t.FieldByName("n").SetAsInteger(20 - i);
      t.Post();
    }
  }
  F->Db.Disconnect();
}

TFolderDb::~TFolderDb() = default;

bool TFolderDb::Repair(const TAskPassword& ask, std::string& log) {
  F->Db.OnAskTablePassword = ask;
  const bool result = F->Db.RepairDatabase(log, false);
  F->Db.OnAskTablePassword = nullptr;
  return result;
}

std::string TFolderDb::SecretRow() {
  TDbTable t(F->Db);
  t.TableName = "secret";
  t.Password = "right";
  t.Open();
  return t.RecordCount() == 1 ? t.FieldByName("s").AsString() : std::string();
}

std::string TFolderDb::FileBytes(const std::string& name) { return testsupport::ReadFileBytes(F->Dir.File(name)); }

bool TFolderDb::OpenRebuildingIndexes(const TBuildProgress& progress) {
  // With the index file gone, Open has to build the index again, which makes it call the hook.
  std::remove(F->Dir.File("t.idx").c_str());
  // The hook is static and would outlive this call. The destructor clears it even when Open
  // throws.
  struct TRestore {
    ~TRestore() { TDbDataManager::OnBuildIndexesProgress = nullptr; }
  } restore;
  TDbDataManager::OnBuildIndexesProgress = progress;
  TDbTable t(F->Db);
  t.TableName = "t";
  t.Open();
  return t.DataManager()->IndexesRebuiltOnOpen();
}

bool TFolderDb::BuildProgressHookSet() { return static_cast<bool>(TDbDataManager::OnBuildIndexesProgress); }

} // namespace enginewindows
