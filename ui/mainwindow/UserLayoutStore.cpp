#include "ui/mainwindow/UserLayoutStore.h"

#include "core/notes/Edb.h"
#include "platform/rtl/StringList.h"

namespace ui {
std::vector<TUserLayoutRow> ListUserLayouts() {
  TStringList names, titles;
  TDbIO::ListUserLayouts(names, titles);
  std::vector<TUserLayoutRow> rows;
  for (int i = 0; i < names.Count() && i < titles.Count(); ++i) rows.push_back({names[i], titles[i]});
  return rows;
}

std::string UserLayoutText(const std::string& name) {
  std::string text;
  TDbIO::GetConfigText(name, text);
  return text;
}

void SaveUserLayout(const std::string& name, const std::string& title, const std::string& text) {
  TDbIO::SetConfigEntry(name, title, text);
}

void RetitleUserLayout(const std::string& name, const std::string& title) { TDbIO::SetConfigValue(name, title); }

void DeleteUserLayout(const std::string& name) { TDbIO::DeleteUserLayout(name); }
}
