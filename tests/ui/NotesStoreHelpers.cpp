/*
 * Thin calls over the one static TDbIO store, which stays open between them until FreeNotesStore.
 */
#include "tests/ui/NotesStoreHelpers.h"

#include "core/notes/Edb.h"
#include "platform/rtl/FileIO.h"

namespace uitest {
void OpenNotesStore(const std::string& file) { TDbIO::OpenDatabase(file); }
void FreeNotesStore() { TDbIO::FreeDatabase(); }
bool NotesStoreIsReadOnly() { return TDbIO::IsReadOnly(); }

intptr_t HoldForWriting(const std::string& file) {
  return static_cast<intptr_t>(FileOpen(file, fmOpenReadWrite | fmShareDenyWrite));
}
void ReleaseHold(intptr_t hold) {
  // INVALID_FILE is skipped, so the result of a failed open can be passed here.
  if (hold != INVALID_FILE) FileClose(static_cast<TFileHandle>(hold));
}

std::wstring ConfigRowValue(const std::string& name) {
  std::wstring value;
  // A missing row and an empty value look the same to the caller.
  TDbIO::GetConfigValue(name, value);
  return value;
}
std::string ConfigRowText(const std::string& name) {
  std::string text;
  TDbIO::GetConfigText(name, text);
  return text;
}
}
