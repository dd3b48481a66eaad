// The main window as the preferences dialog sees it, and the menu command
// that opens the dialog.
#pragma once

#include "ui/dialogs/Preferences.h"

class TMainReaderForm;

class TMainFormPreferencesHost : public IPreferencesHost {
public:
  explicit TMainFormPreferencesHost(TMainReaderForm& form) : FForm(form) {}
  int MaxSearchResults() override;
  void SetMaxSearchResults(int value) override;
  TVolume* DefaultVolume() override;
  void ViewSetDefaultVolume(TVolume* module) override;
  void ModulesChangedForViews() override;
  void ViewVolumeRenamed(TVolume* module) override;
  void RefreshViewsShowingModule(TVolume* module) override;
  void SetViewsFont(const std::string& name, int size) override;
  void GetNotesFont(std::string& name, int& size) override;
  void SetNotesFont(const std::string& name, int size, bool reload) override;
  void SetTipFont(const std::string& name, int size) override;
  void SetClipViewerFont(const std::string& name, int size) override;
  bool TrayIconActive() override;
  void SetTrayIconActive(bool active) override;
  void RestoreApplication() override;
  void RefreshInactiveViews() override;

private:
  TMainReaderForm& FForm;
};

// Creates the dialog when needed and shows it modally on a page (0 general,
// 1 clipboard viewer, 2 modules, 3 fonts) for the main window.
TModalResult ShowPreferences(TMainReaderForm& form, int page);

// The clipboard viewer's options command: the dialog on its clipboard page
// for the program's main window; true when closed with OK.
bool ShowClipboardViewerOptions();
