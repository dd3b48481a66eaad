// What the preferences dialog changes in the running main window.
#include "ui/mainwindow/PreferencesHost.h"

#include "controls/XcTrayIcon.h"
#include "core/modules/Volume.h"
#include "core/modules/VolumeManager.h"
#include "core/settings/Globals.h"
#include "platform/gui/Application.h"
#include "platform/rtl/IniFiles.h"
#include "ui/clipboard/ClipboardViewer.h"
#include "ui/bibleview/HtmlViewEx.h"
#include "ui/mainwindow/MainForm.h"
#include "ui/notes/NotesPane.h"
#include "ui/search/QuickSearch.h"
#include "ui/bibleview/VerseTooltip.h"

int TMainFormPreferencesHost::MaxSearchResults() { return FForm.PaneSettings().MaxSearchResults; }

// The value goes into the pane settings first, so it is kept even when there is no quick search to
// pass it to.
void TMainFormPreferencesHost::SetMaxSearchResults(int value) {
  FForm.PaneSettings().MaxSearchResults = value;
  // The next search stops at the new limit, not only after a restart.
  if (FForm.QuickSearch) FForm.QuickSearch->ResultLimit = value;
}

TVolume* TMainFormPreferencesHost::DefaultVolume() { return FForm.DefaultVolume(); }

void TMainFormPreferencesHost::ViewSetDefaultVolume(TVolume* module) {
  if (!module) return;
  // The window passes a new default on to each view except the sender. The dialog is not a view,
  // so null is given and no view is left out.
  FForm.ViewSetDefaultVolume(nullptr, module);
  // The dialog has flushed its own keys already; this one comes after.
  if (TIniFile* ini = ConfigIni()) ini->UpdateFile();
}

// The window writes a new default only when the current one is missing or hidden; the flush below
// runs either way.
void TMainFormPreferencesHost::ModulesChangedForViews() {
  FForm.ModulesChangedForViews();
  // A default the window had to replace is stored after the dialog's flush.
  if (TIniFile* ini = ConfigIni()) ini->UpdateFile();
}

void TMainFormPreferencesHost::ViewVolumeRenamed(TVolume* module) {
  // With a null sender no view is skipped, so each one updates the module's tab caption.
  if (module) FForm.ViewVolumeRenamed(nullptr, module);
}

void TMainFormPreferencesHost::RefreshViewsShowingModule(TVolume* module) { FForm.RefreshViewsShowingModule(module); }

void TMainFormPreferencesHost::SetViewsFont(const std::string& name, int size) { FForm.SetViewsFont(name, size); }

void TMainFormPreferencesHost::GetNotesFont(std::string& name, int& size) {
  name = FForm.PaneSettings().NotesFontName;
  size = FForm.PaneSettings().NotesFontSize;
}

// The settings are stored before the pane is checked, so the choice holds without a notes pane.
// With reload false the new defaults are set but the page is not refreshed here.
void TMainFormPreferencesHost::SetNotesFont(const std::string& name, int size, bool reload) {
  FForm.PaneSettings().NotesFontName = name;
  FForm.PaneSettings().NotesFontSize = size;
  if (!FForm.NotesPane || !FForm.NotesPane->htmlNotes) return;
  FForm.NotesPane->htmlNotes->SetDefFontName(name);
  FForm.NotesPane->htmlNotes->SetDefFontSize(size);
  if (reload) FForm.NotesPane->RefreshNotesPage();
}

void TMainFormPreferencesHost::SetTipFont(const std::string& name, int size) {
  if (TToolTipForm* tip = ToolTipForm(); tip && tip->html) {
    tip->html->SetDefFontName(name);
    tip->html->SetDefFontSize(size);
  }
}

void TMainFormPreferencesHost::SetClipViewerFont(const std::string& name, int size) {
  if (TfrmClipboardViewer* viewer = ClipboardViewerForm(); viewer && viewer->html) {
    viewer->html->SetDefFontName(name);
    viewer->html->SetDefFontSize(size);
  }
}

bool TMainFormPreferencesHost::TrayIconActive() { return FForm.PaneSettings().TrayIcon; }

void TMainFormPreferencesHost::SetTrayIconActive(bool active) {
  FForm.PaneSettings().TrayIcon = active;
  // The window creates the icon object even when the setting is off, so switching it on here needs
  // only SetActive.
  if (FForm.trayIcon) FForm.trayIcon->SetActive(active);
}

// The handler ignores its sender, so null will do; it chooses between the tray icon and the
// application for the restore.
void TMainFormPreferencesHost::RestoreApplication() { FForm.mnuRestoreClick(nullptr); }

void TMainFormPreferencesHost::RefreshInactiveViews() { FForm.RefreshInactiveViews(); }

TModalResult ShowPreferences(TMainReaderForm& form, int page) {
  CreatePreferencesDialog();
  // Asked for while it runs (the clipboard viewer's "Preferences..."): the
  // running dialog keeps its host and page and is brought to the front.
  if (frmClipViewOptions->Modal()) return frmClipViewOptions->ShowModal();
  // The host lives on this call's stack while the dialog object outlasts the call, so Host must be
  // cleared on both ways out or it would dangle.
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

bool ShowClipboardViewerOptions() {
  // The cast gives null when there is no main form or it is of another class; the result is then
  // false, the same as for a dialog not closed with OK.
  auto* main = Application ? dynamic_cast<TMainReaderForm*>(Application->MainForm()) : nullptr;
  return main && ShowPreferences(*main, 1) == mrOk;
}
