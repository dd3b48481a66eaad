// ui/common: what the reader's parts share (settings, stores, pop-ups, pictures).
//
// The settings of the reader's panes that the main window keeps for them.
#pragma once

#include <string>

class TCustomIniFile;

// The settings of the panes the main window holds (Bible tree, notes,
// quick search, categories, formatting, layouts), read at construction
// and kept for the panes; those the window writes at close go back as
// they are until a pane changes them.
struct TPaneSettings {
  int TreeHighlight = 1;
  bool TreeIcons = true;
  bool TreeFullBookNames = true;
  bool TreeNumbering = false;
  std::wstring TreeNumberingFormat = L"%d. %s"; // as the reader typed it
  bool DockCaptions = true;
  int NotesFontSize = 10;
  std::string NotesFontName = "tahoma";
  bool SearchListIcons = true;
  bool SearchListFullBookNames = true;
  int MaxSearchResults = 32000;
  int CategoriesState = 0;
  int NotesWhich = 0;
  int NotesSid = 0;
  std::string Theme = "actLF1";
  std::string MaximizedView = "none";
  bool TrayIcon = false;
  int FormatColors[5] = {65535, 255, 0, 0, 0}; // fmt.backclr, foreclr, uclr, udashedclr, udottedclr
};
// The pane settings from [general] (and [clipview]) of settings already open.
TPaneSettings ReadPaneSettings(TCustomIniFile& ini);
void WritePaneSettings(TCustomIniFile& ini, const TPaneSettings& settings);
