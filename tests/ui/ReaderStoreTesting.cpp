#include "tests/ui/ReaderStoreTesting.h"

#include "core/notes/Edb.h"
#include "platform/rtl/FileIO.h"

namespace readerstore {
namespace {
TFileHandle Holder = INVALID_FILE;
}

void Open() { TDbIO::OpenDatabase(FindUserDatabaseFile()); }
void Close() { TDbIO::FreeDatabase(); }

void HoldByAnotherProgram() {
  const std::string file = FindUserDatabaseFile();
  TDbIO::FreeDatabase();
  Holder = FileOpen(file, fmOpenReadWrite | fmShareDenyWrite);
  TDbIO::OpenDatabase(file);
}

void Release() {
  const std::string file = FindUserDatabaseFile();
  TDbIO::FreeDatabase();
  if (Holder != INVALID_FILE) FileClose(Holder);
  Holder = INVALID_FILE;
  TDbIO::OpenDatabase(file);
}

bool IsReadOnly() { return TDbIO::IsReadOnly(); }
} // namespace readerstore
