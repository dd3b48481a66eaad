// What the preferences dialog changes in the running main window.
#include "ui/PreferencesHost.h"

#include "core/modules/Volume.h"
#include "core/modules/VolumeManager.h"
#include "core/settings/Globals.h"
#include "platform/gui/Application.h"
#include "platform/rtl/IniFiles.h"
#include "ui/HtmlViewEx.h"
#include "ui/MainForm.h"
#include "ui/VerseTooltip.h"

int TMainFormPreferencesHost::MaxSearchResults() { return FForm.PaneSettings().MaxSearchResults; }

void TMainFormPreferencesHost::SetMaxSearchResults(int value) { FForm.PaneSettings().MaxSearchResults = value; }

TVolume* TMainFormPreferencesHost::DefaultVolume() { return FForm.DefaultVolume(); }

void TMainFormPreferencesHost::ViewSetDefaultVolume(TVolume* module) {
  if (!module) return;
  FForm.ViewSetDefaultVolume(nullptr, module);
  if (TIniFile* ini = ConfigIni()) ini->UpdateFile();
}

void TMainFormPreferencesHost::ModulesChangedForViews() { FForm.ModulesChangedForViews(); }

void TMainFormPreferencesHost::ViewVolumeRenamed(TVolume* module) {
  FForm.ViewVolumeRenamed(nullptr, module);
  // The pages and the title name the module by its title too.
  FForm.RefreshViewsShowingModule(module);
  FForm.ShowViewTitle();
}

void TMainFormPreferencesHost::RefreshViewsShowingModule(TVolume* module) { FForm.RefreshViewsShowingModule(module); }

void TMainFormPreferencesHost::SetViewsFont(const std::string& name, int size) { FForm.SetViewsFont(name, size); }

void TMainFormPreferencesHost::GetNotesFont(std::string& name, int& size) {
  name = FForm.PaneSettings().NotesFontName;
  size = FForm.PaneSettings().NotesFontSize;
}

void TMainFormPreferencesHost::SetNotesFont(const std::string& name, int size, bool) {
  // The notes pane is not built yet: its settings keep the font for it.
  FForm.PaneSettings().NotesFontName = name;
  FForm.PaneSettings().NotesFontSize = size;
}

void TMainFormPreferencesHost::SetTipFont(const std::string& name, int size) {
  if (TToolTipForm* tip = ToolTipForm(); tip && tip->html) {
    tip->html->SetDefFontName(name);
    tip->html->SetDefFontSize(size);
  }
}

// The clipboard viewer reads its font from the settings when it shows.
void TMainFormPreferencesHost::SetClipViewerFont(const std::string&, int) {}

bool TMainFormPreferencesHost::TrayIconActive() { return FForm.PaneSettings().TrayIcon; }

void TMainFormPreferencesHost::SetTrayIconActive(bool active) { FForm.PaneSettings().TrayIcon = active; }

void TMainFormPreferencesHost::RestoreApplication() { Application->Restore(); }

void TMainFormPreferencesHost::RefreshInactiveViews() { FForm.RefreshInactiveViews(); }

TModalResult ShowPreferences(TMainReaderForm& form, int page) {
  CreatePreferencesDialog();
  TMainFormPreferencesHost host(form);
  frmClipViewOptions->Host = &host;
  TModalResult result = mrCancel;
  try {
    result = frmClipViewOptions->Execute(page);
  } catch (...) {
    frmClipViewOptions->Host = nullptr;
    throw;
  }
  frmClipViewOptions->Host = nullptr;
  return result;
}
