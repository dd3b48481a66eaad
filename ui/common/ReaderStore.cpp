/*
 * Hands the panes' remembered values and verse lists on to TDbIO, converting between its types and
 * plain ones. The verse list functions work in the one set named below, while remembered values
 * are found by name alone. Nothing is cached, so each call goes to the store.
 */
#include "ui/common/ReaderStore.h"

#include "core/notes/Edb.h"
#include "platform/rtl/StringList.h"

namespace ui {
namespace {
const std::string Set = "default";
}

void PushRecentValue(const std::string& name, const std::string& value) { TDbIO::PushRecentValue(name, value); }

// The values are stored under one name as comma text; empty entries are dropped, and no stored
// text gives an empty result.
std::vector<std::string> RecentValues(const std::string& name) {
  std::string text;
  TDbIO::GetConfigValue(name, text);
  TStringList values;
  values.SetCommaText(text);
  std::vector<std::string> result;
  for (int i = 0; i < values.Count(); ++i)
    if (!values.Strings(i).empty()) result.push_back(values.Strings(i));
  return result;
}

void DeleteRecentValues(const std::string& name) { TDbIO::DeleteConfigValue(name); }

std::vector<std::pair<std::wstring, int>> ListVerseLists() {
  std::vector<std::pair<std::wstring, int32_t>> lists;
  TDbIO::ListVerseLists(lists, Set);
  return {lists.begin(), lists.end()};
}

int SaveVerseList(int id, const std::wstring& title, int columns, const std::string& comments, const TObjectList& rows) {
  return TDbIO::SaveVerseList(id, title, static_cast<uint16_t>(columns), comments, rows, Set);
}

void LoadVerseList(int id, int& columns, std::string& comments, TVolume* defaultModule, TObjectList& rows) {
  uint8_t c = 1;
  TDbIO::LoadVerseList(id, c, comments, defaultModule, rows, Set);
  // Set only after the store has returned, so an error leaves the caller's columns as they were.
  columns = c;
}

void RenameVerseList(int id, const std::wstring& title) { TDbIO::RenameVerseList(id, title, Set); }
void DeleteVerseList(const std::wstring& title) { TDbIO::DeleteVerseList(title, Set); }
} // namespace ui
