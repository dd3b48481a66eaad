// The volume manager: finds the module files in the folders the user named
// and the program folder, brings their index files up to date, opens every
// module and orders them by the user's settings.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/modules/ModuleKind.h"

class TStrings;
class TVolume;

// What the manager asks of its surroundings while it starts. An empty hook
// falls back to: a Yes/No message box; no folder browser (as if cancelled);
// the start-up window (frmStartup, when there is one) for status and
// progress; the application's message pump and its end.
struct TVolumeManagerHooks {
  // No module was found: true when the user wants to pick a folder.
  std::function<bool()> ConfirmBrowse;
  // Shows a folder browser with the instruction text; false when cancelled.
  std::function<bool(const std::string& statusText, std::string& folder)> AskForFolder;
  std::function<void(const std::string& text)> SetStatus;
  std::function<void(int steps)> AdvanceProgress;
  std::function<void()> ProcessMessages;
  std::function<void()> Terminate;
};
// The hooks the next TVolumeManager uses; the user interface fills in the
// folder browser before it creates the manager.
TVolumeManagerHooks& VolumeManagerHooks();

class TVolumeManager {
public:
  TVolumeManager();
  ~TVolumeManager();
  TVolumeManager(const TVolumeManager&) = delete;
  TVolumeManager& operator=(const TVolumeManager&) = delete;

  // Orders the modules by Order (ascending) and rebuilds the visible list.
  void SortVolumes();
  // The first module whose id equals id (case-sensitive); null when none.
  TVolume* FindVolume(const std::string& id) const;
  bool IsVisible(const TVolume* volume) const;

  int VisibleCount() const { return static_cast<int>(FVisible.size()); }
  const std::vector<TVolume*>& VisibleVolumes() const { return FVisible; }
  int ModuleCount() const { return static_cast<int>(FVolumes.size()); }
  const std::vector<TVolume*>& Volumes() const { return FVolumes; }

  // One line per module file that could not be indexed or opened at start-up
  // ("<file>: <reason>"); those modules are left out, the others open.
  const std::vector<std::string>& Problems() const { return FProblems; }
  // The folders searched, as the last start-up built them.
  const std::vector<std::string>& SearchFolders() const { return FFolders; }
  // How many index files the start-up rebuilt.
  int IndexesBuilt() const { return FIndexesBuilt; }

private:
  std::vector<std::string> BuildFolderList() const;
  std::vector<std::string> CollectModuleFiles(const std::vector<std::string>& folders) const;
  void OpenModules(const std::vector<std::string>& files);
  void ApplySettings(TVolume& volume);

  std::vector<TVolume*> FVisible;
  std::vector<TVolume*> FVolumes; // owned
  std::vector<std::string> FProblems;
  std::vector<std::string> FFolders;
  int FIndexesBuilt = 0;
};

extern TVolumeManager* VolumeManager;
// Creates VolumeManager; the program body calls it once.
void CreateVolumeManager();
// Frees VolumeManager and its modules.
void FreeVolumeManager();

// Adds the full path of every file matching mask (a folder and a pattern)
// that is not a folder, hidden or system file; returns how many it added.
int FindModuleFiles(const std::string& mask, TStrings& list);

// Trace hook between start-up steps; writes nothing.
void DebugLog(const std::string& text);
