// Times the table engine the way the notes store uses it, in a container
// file: 10,000 notes with a memo, each posted and flushed on its own; FindKey
// on the 10,000-row unique index; a filtered scan, whole and in narrow
// ranges; reopening the table.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "db/dataset/DbDataManager.h"
#include "db/dataset/DbTable.h"
#include "platform/rtl/Files.h"

namespace {

double Ms(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

void CreateNotes(TDbDatabase& db) {
  TDbTable t(db);
  t.TableName = "sn_default";
  t.FieldDefs.Add("text", ftMemo);
  t.FieldDefs.Add("vindex", ftInteger);
  t.FieldDefs.Add("id", ftAutoInc);
  t.FieldDefs.Add("format", ftWord);
  t.IndexDefs.Add("vindex", "vindex", ixUnique);
  t.IndexDefs.Add("PrimaryKey", "id", ixPrimary);
  t.CreateTable();
}

} // namespace

int main(int argc, char** argv) {
  // Optional: a row count, "folder" to use a folder store instead of a
  // container file ("container" for the default), and the folder to work in
  // (with its final backslash; default %TEMP%).
  const int kRows = argc > 1 ? std::atoi(argv[1]) : 10000;
  const bool folder = argc > 2 && std::string(argv[2]) == "folder";
  const char* temp = std::getenv("TEMP");
  const std::string where = argc > 3 ? std::string(argv[3]) : std::string(temp ? temp : ".") + "\\";
  const std::string path = where + "lexaro-tables-bench.edb";
  const std::string dir = where + "lexaro-tables-bench\\";
  DeleteFile(path);
  if (folder) {
    ForceDirectories(dir);
    for (const char* ext : {".dat", ".idx", ".bif", ".bdf", ".jnl"}) DeleteFile(dir + "sn_default" + ext);
  }
  auto use = [&](TDbDatabase& db) {
    if (folder) db.SetDirectory(dir);
    else db.SetDatabaseFileName(path);
  };
  const std::string memo(300, 'n');
  std::printf("%d rows, %s\n", kRows, folder ? "folder store" : "container file");
  try {
    {
      TDbDatabase db;
      use(db);
      if (!folder) db.CreateDatabase();
      CreateNotes(db);
      TDbTable t(db);
      t.TableName = "sn_default";
      t.Open();
      auto t0 = std::chrono::steady_clock::now();
      for (int i = 0; i < kRows; ++i) {
        t.Append();
        t.FieldByName("vindex").SetAsInteger((i * 7919) % 31102 + 1);
        t.FieldByName("format").SetAsInteger(i % 3);
        t.FieldByName("text").SetAsString(memo + std::to_string(i));
        t.Post();
        t.FlushBuffers();
      }
      const double insertMs = Ms(t0);
      std::printf("%-44s %9.1f ms %9.1f rows/s\n", "insert rows with a memo, flush after each", insertMs,
                  kRows / (insertMs / 1000.0));

      t.SetIndexName("vindex");
      t0 = std::chrono::steady_clock::now();
      int found = 0;
      for (int i = 0; i < kRows; ++i) found += t.FindKey({TVariant((i * 7919) % 31102 + 1)}) ? 1 : 0;
      const double findMs = Ms(t0);
      std::printf("%-44s %9.1f ms %9.2f us/call (%d found)\n", "FindKey on the unique index, one per row",
                  findMs, findMs * 1000.0 / kRows, found);

      t0 = std::chrono::steady_clock::now();
      t.SetFilter("format=1 and vindex > 1000");
      t.SetFiltered(true);
      int rows = 0;
      for (t.First(); !t.Eof(); t.Next()) ++rows;
      t.SetFiltered(false);
      std::printf("%-44s %9.1f ms (%d rows)\n", "filtered scan (format=1 and vindex > 1000)", Ms(t0), rows);

      // A filter inside a narrow range, as a view of one chapter's notes is:
      // the view is built anew for each range.
      constexpr int kRanges = 1000;
      t0 = std::chrono::steady_clock::now();
      t.SetFilter("format=1");
      t.SetFiltered(true);
      rows = 0;
      for (int k = 0; k < kRanges; ++k) {
        const int low = (k * 31) % 31000 + 1;
        t.SetRange({TVariant(low)}, {TVariant(low + 30)});
        for (t.First(); !t.Eof(); t.Next()) ++rows;
      }
      t.CancelRange();
      t.SetFiltered(false);
      const double rangeMs = Ms(t0);
      std::printf("%-44s %9.1f ms %9.2f us/range (%d rows)\n", "filtered scan in 1000 ranges of 31 keys", rangeMs,
                  rangeMs * 1000.0 / kRanges, rows);
    }
    auto t0 = std::chrono::steady_clock::now();
    TDbDatabase db;
    use(db);
    TDbTable t(db);
    t.TableName = "sn_default";
    t.Open();
    const int count = t.RecordCount();
    std::printf("%-44s %9.1f ms (%d rows, indexes %s)\n", "reopen the table", Ms(t0), count,
                t.DataManager()->IndexesRebuiltOnOpen() ? "rebuilt" : "loaded");
  } catch (const std::exception& e) {
    std::printf("failed: %s\n", e.what());
    return 1;
  }
  DeleteFile(path);
  return 0;
}
