// The user layouts kept in the notes store's "config" table, reachable
// without the store's headers (they and the window headers both name clNone).
#pragma once

#include <string>
#include <vector>

namespace ui {
struct TUserLayoutRow {
  std::string Name;  // "__userlayout__" + number
  std::wstring Title; // as the user typed it
};
// In the store's order.
std::vector<TUserLayoutRow> ListUserLayouts();
std::string UserLayoutText(const std::string& name);
// Inserts or replaces the row.
void SaveUserLayout(const std::string& name, const std::wstring& title, const std::string& text);
void RetitleUserLayout(const std::string& name, const std::wstring& title);
void DeleteUserLayout(const std::string& name);
}
