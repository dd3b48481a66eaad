// What the preferences dialog changes in the running main window.
#include "ui/PreferencesHost.h"

#include "controls/XcTrayIcon.h"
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

// A null module changes nothing. The choice is written out at once with UpdateFile; without a
// settings file it still holds for the running window. The open views and the form each keep their
// own default, so both are told.
void TMainFormPreferencesHost::ViewSetDefaultVolume(TVolume* module) {
  if (!module) return;
  if (TIniFile* ini = ConfigIni()) {
    ini->WriteString("general", "vol.default", module->Id());
    ini->UpdateFile();
  }
  for (TfmBibleView* view : FForm.Views()) view->SetDefaultVolume(module);
  FForm.SetDefaultVolume(module);
}

void TMainFormPreferencesHost::ModulesChangedForViews() {
  if (!VolumeManager) return;
  TVolume* defaultVolume = FForm.DefaultVolume();
  // A default that is missing or hidden is replaced by the first visible module or, when all are
  // hidden, by the first of the whole list. With modules A hidden and B visible, a default of A
  // becomes B.
  if ((!defaultVolume || !VolumeManager->IsVisible(defaultVolume)) && !VolumeManager->Volumes().empty()) {
    defaultVolume = VolumeManager->VisibleCount() > 0 ? VolumeManager->VisibleVolumes().front()
                                                      : VolumeManager->Volumes().front();
    FForm.SetDefaultVolume(defaultVolume);
  }
  for (TfmBibleView* view : FForm.Views()) {
    // Each view gets the new list and default before ModulesChanged, so that it reacts with the
    // new modules in hand.
    view->SetModules(VolumeManager->Volumes(), defaultVolume, &FForm);
    view->ModulesChanged();
  }
}

void TMainFormPreferencesHost::ViewVolumeRenamed(TVolume* module) {
  // The title is already in the settings; the views show it on their next page.
  for (TfmBibleView* view : FForm.Views()) view->RefreshIfShowsModule(module);
  FForm.ShowViewTitle();
}

void TMainFormPreferencesHost::RefreshViewsShowingModule(TVolume* module) {
  for (TfmBibleView* view : FForm.Views()) view->RefreshIfShowsModule(module);
}

void TMainFormPreferencesHost::SetViewsFont(const std::string& name, int size) {
  for (TfmBibleView* view : FForm.Views()) view->SetTextFont(name, size);
}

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
  // The tip window or its viewer may not exist yet; then there is nothing to update.
  if (TToolTipForm* tip = ToolTipForm(); tip && tip->html) {
    tip->html->SetDefFontName(name);
    tip->html->SetDefFontSize(size);
  }
}

// The clipboard viewer reads its font from the settings when it shows.
void TMainFormPreferencesHost::SetClipViewerFont(const std::string&, int) {}

bool TMainFormPreferencesHost::TrayIconActive() { return FForm.PaneSettings().TrayIcon; }

void TMainFormPreferencesHost::SetTrayIconActive(bool active) {
  // The setting is changed even when there is no tray icon, so TrayIconActive, which reads the
  // setting, agrees with the last choice.
  FForm.PaneSettings().TrayIcon = active;
  if (FForm.trayIcon) FForm.trayIcon->SetActive(active);
}

void TMainFormPreferencesHost::RestoreApplication() { FForm.mnuRestoreClick(nullptr); }

void TMainFormPreferencesHost::RefreshInactiveViews() {
  // The active view is passed over, since this look belongs to the others.
  for (TfmBibleView* view : FForm.Views())
    if (!view->Active()) view->ApplyInactiveLook();
}

TModalResult ShowPreferences(TMainReaderForm& form, int page) {
  // This has to come first, as frmClipViewOptions is used right after it.
  CreatePreferencesDialog();
  // The host lives on the stack for this one call, while the dialog stays reachable through its
  // global pointer. Host is therefore cleared on both ways out, by return and by exception, or it
  // would point to a destroyed object.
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
