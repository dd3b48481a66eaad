/*
 * Wraps the process-wide TDbIO database for tests; the only state kept here is Holder, the file
 * handle that HoldByAnotherProgram takes and Release gives back.
 */
#include "tests/ui/ReaderStoreTesting.h"

#include "core/modules/TagData.h"
#include "core/notes/Edb.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/FileIO.h"

namespace readerstore {
namespace {
TFileHandle Holder = INVALID_FILE;
}

void Open() { TDbIO::OpenDatabase(FindUserDatabaseFile()); }
void Close() { TDbIO::FreeDatabase(); }

void HoldByAnotherProgram() {
  const std::string file = FindUserDatabaseFile();
  // Our own connection must go first, since a deny-write open fails while another handle has the
  // file open for writing.
  TDbIO::FreeDatabase();
  Holder = FileOpen(file, fmOpenReadWrite | fmShareDenyWrite);
  TDbIO::OpenDatabase(file);
}

void Release() {
  const std::string file = FindUserDatabaseFile();
  TDbIO::FreeDatabase();
  // Without a prior hold this is skipped, and Release merely reopens the store.
  if (Holder != INVALID_FILE) FileClose(Holder);
  Holder = INVALID_FILE;
  TDbIO::OpenDatabase(file);
}

bool IsReadOnly() { return TDbIO::IsReadOnly(); }

std::vector<TRun> Markup(const std::string& moduleId, int verse) {
  // The list owns its TTagData items, so the fields are copied out before it goes.
  TObjectList runs(true);
  TDbIO::LoadMarkup(moduleId, verse, runs);
  std::vector<TRun> result;
  for (int i = 0; i < runs.Count(); ++i) {
    const auto* r = static_cast<const TTagData*>(runs[i]);
    result.push_back({r->Type, r->Pos1, r->Pos2, r->Value});
  }
  return result;
}
} // namespace readerstore
