// The database side of the engine-window tests, kept out of the window
// tests' own file: the engine's compression levels and the window layer's
// colours share the names clNone and clDefault.
#pragma once

#include <functional>
#include <memory>
#include <string>

class TDbDataManager;

namespace enginewindows {

using TAskPassword = std::function<bool(TDbDataManager& manager, const std::string& caption)>;
using TBuildProgress = std::function<void(const std::string& tableName, int percent, bool finished)>;

// The storage manager of a table in a memory database.
class TManagerFixture {
public:
  TManagerFixture();
  ~TManagerFixture();
  TDbDataManager& Manager();
  std::string Password();
  void SetPassword(const std::string& password);

private:
  struct TImpl;
  std::unique_ptr<TImpl> F;
};

// A folder database holding the encrypted table "secret" (password
// "right") with one row whose field s is "kept", and the table "t" with
// an integer index over 20 rows.
class TFolderDb {
public:
  TFolderDb();
  ~TFolderDb();
  bool Repair(const TAskPassword& ask, std::string& log);
  // Opens "secret" with its password; its one row's s, or "" when the
  // table does not hold exactly one row.
  std::string SecretRow();
  std::string FileBytes(const std::string& name);
  // Removes the index file of "t" and opens the table with progress as the
  // index-build hook (restored afterwards); true when it rebuilt them.
  bool OpenRebuildingIndexes(const TBuildProgress& progress);
  static bool BuildProgressHookSet();

private:
  struct TImpl;
  std::unique_ptr<TImpl> F;
};

} // namespace enginewindows
