// The program body: what runs after every unit has started. Until the main
// window exists it runs the start-up steps built so far and reports them.
#include "ui/Program.h"

#include <windows.h>

#include "controls/BrowseForFolder.h"
#include "core/lang/LangManager.h"
#include "core/modules/Volume.h"
#include "core/modules/VolumeManager.h"
#include "core/settings/Globals.h"
#include "core/text/Utils.h"
#include "platform/gui/Application.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Units.h"
#include "ui/update/UpdateThread.h"

namespace ui {

namespace {

bool AskForModuleFolder(const std::string& statusText, std::string& folder) {
  TXcBrowseForFolderDialog dialog;
  dialog.StatusText = statusText;
  dialog.SetOptions(dialog.Options() | odNoNewButtonFolder);
  if (!dialog.Execute()) return false;
  folder = dialog.Directory();
  return true;
}

std::string StartupReport(const TUnitRegistry& units) {
  std::string text = "Lexaro started.\r\n\r\nUnits initialised:";
  for (const std::string& name : units.Started()) text += " " + name;
  text += "\r\nLanguage: " + (LangManager ? LangManager->CurrentLang() : std::string("(none)"));
  if (VolumeManager) {
    text += "\r\nModules opened: " + std::to_string(VolumeManager->ModuleCount()) +
            " (index files rebuilt: " + std::to_string(VolumeManager->IndexesBuilt()) + ")";
    for (const TVolume* volume : VolumeManager->Volumes())
      text += "\r\n  " + volume->Id() + ": " + volume->Description;
    for (const std::string& problem : VolumeManager->Problems()) text += "\r\n  not opened: " + problem;
  }
  text += "\r\n\r\nThe reader's windows are not built yet.";
  return text;
}

} // namespace

void RegisterUnits(TUnitRegistry& registry) {
  // An update check still running when the program ends is stopped, which
  // gives the user's dial-up settings back.
  registry.Add({"AutoUpdate", ulUserInterface, nullptr, StopUpdateThread});
}

int RunProgram(const TUnitRegistry& units) {
  SetCurrentDir(ExeDir());
  Utils::CleanUpAfterUpdate();
  Application->SetTitle(LangMessage("rc_app_message_title"));

  VolumeManagerHooks().AskForFolder = AskForModuleFolder;
  CreateVolumeManager();
  if (Application->Terminated()) { // no module, and the user gave up
    FreeVolumeManager();
    return 0;
  }
  Application->MessageBox(StartupReport(units), Application->Title(), MB_OK | MB_ICONINFORMATION);
  FreeVolumeManager();
  return 0;
}

} // namespace ui
