/*
 * Forwards each layout operation to a static TDbIO call and turns the store's parallel lists into
 * rows, keeping no state between calls.
 */
#include "ui/mainwindow/UserLayoutStore.h"

#include "core/notes/Edb.h"
#include "platform/rtl/StringList.h"

namespace ui {
std::vector<TUserLayoutRow> ListUserLayouts() {
  TStringList names;
  std::vector<std::wstring> titles;
  TDbIO::ListUserLayouts(names, titles);
  std::vector<TUserLayoutRow> rows;
  // The shorter list ends the loop, so no row is made from a name without a title or the reverse.
  for (int i = 0; i < names.Count() && i < static_cast<int>(titles.size()); ++i)
    rows.push_back({names[i], titles[static_cast<size_t>(i)]});
  return rows;
}

std::string UserLayoutText(const std::string& name) {
  std::string text;
  TDbIO::GetConfigText(name, text);
  return text;
}

void SaveUserLayout(const std::string& name, const std::wstring& title, const std::string& text) {
  TDbIO::SetConfigEntry(name, title, text);
}

void RetitleUserLayout(const std::string& name, const std::wstring& title) { TDbIO::SetConfigValue(name, title); }

void DeleteUserLayout(const std::string& name) { TDbIO::DeleteUserLayout(name); }
}
