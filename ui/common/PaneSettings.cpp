/*
 * Carries the pane settings between an open settings file and a TPaneSettings. Reading starts from
 * the struct's own defaults and replaces them key by key; writing puts back a smaller set of
 * values under the same section and key names. The two functions share no state, so a key renamed
 * in one must be renamed in the other, or the stored value is no longer found.
 */
#include "ui/common/PaneSettings.h"

#include "core/settings/Globals.h"
#include "platform/rtl/IniFiles.h"

TPaneSettings ReadPaneSettings(TCustomIniFile& ini) {
  // The member initialisers supply the defaults: p's current value is handed in as the fallback,
  // so with no "theme" key Theme stays "actLF1".
  TPaneSettings p;
  const auto integer = [&ini](const char* key, int value) { return ini.ReadInteger("general", key, value); };
  const auto boolean = [&ini](const char* key, bool value) { return ini.ReadBool("general", key, value); };
  const auto text = [&ini](const char* key, const std::string& value) { return ini.ReadString("general", key, value); };
  p.TreeHighlight = integer("bible.tree.highlight", p.TreeHighlight);
  p.TreeIcons = boolean("bible.tree.icons", p.TreeIcons);
  p.TreeFullBookNames = boolean("bible.tree.full.booknames", p.TreeFullBookNames);
  p.TreeNumbering = boolean("bible.tree.numbering.active", p.TreeNumbering);
  p.TreeNumberingFormat = ini.ReadStringW("general", "bible.tree.numbering.format", p.TreeNumberingFormat);
  p.DockCaptions = boolean("dbv.dock.captions", p.DockCaptions);
  // The ReadIntSetting calls get no fallback from p; the Settings entry alone describes the value.
  p.NotesFontSize = ReadIntSetting(ini, Settings::NotesFontSize);
  p.NotesFontName = ReadFontNameSetting(ini, "general", "notes.font.name", p.NotesFontName);
  p.SearchListIcons = boolean("search.list.icons", p.SearchListIcons);
  p.SearchListFullBookNames = boolean("search.list.full.booknames", p.SearchListFullBookNames);
  p.MaxSearchResults = ReadIntSetting(ini, Settings::MaxSearchResults);
  p.CategoriesState = ReadIntSetting(ini, Settings::CategoriesState);
  p.NotesWhich = integer("notes.which", p.NotesWhich);
  p.NotesSid = integer("notes.sid", p.NotesSid);
  p.Theme = text("theme", p.Theme);
  p.MaximizedView = text("maximized.view", p.MaximizedView);
  p.TrayIcon = ini.ReadBool("clipview", "trayicon", p.TrayIcon);
  // The order of the keys fixes the meaning of each FormatColors index: 0 is the back colour, 4
  // the dotted underline's.
  const char* const colorKeys[5] = {"fmt.backclr", "fmt.foreclr", "fmt.uclr", "fmt.udashedclr", "fmt.udottedclr"};
  for (int i = 0; i < 5; ++i) p.FormatColors[i] = integer(colorKeys[i], p.FormatColors[i]);
  return p;
}

// Fonts, search list options, the result limit, the tray icon and the format colours are read
// above but not written here, so a change to those in p does not reach the file through this
// function.
void WritePaneSettings(TCustomIniFile& ini, const TPaneSettings& p) {
  ini.WriteInteger("general", "notes.which", p.NotesWhich);
  ini.WriteInteger("general", "notes.sid", p.NotesSid);
  ini.WriteInteger("general", "bible.tree.highlight", p.TreeHighlight);
  ini.WriteBool("general", "bible.tree.icons", p.TreeIcons);
  ini.WriteBool("general", "bible.tree.full.booknames", p.TreeFullBookNames);
  ini.WriteBool("general", "bible.tree.numbering.active", p.TreeNumbering);
  ini.WriteStringW("general", "bible.tree.numbering.format", p.TreeNumberingFormat);
  ini.WriteString("general", "maximized.view", p.MaximizedView);
  ini.WriteString("general", "theme", p.Theme);
  ini.WriteInteger("general", "categories.state", p.CategoriesState);
  ini.WriteBool("general", "dbv.dock.captions", p.DockCaptions);
}
