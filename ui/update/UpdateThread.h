// ui/update: the online update: its check, corrections, download and dialogs.
//
// The update-check thread: one check in the background at most every 7 days
// while the program runs alone, or one the user asks for. The answer is
// handled on the main thread and announced to the main window with
// WM_USER+23 (WParam: an answer arrived; LParam: the user asked).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/Threads.h"
#include "ui/update/UpdateCheck.h"

class TCustomIniFile;
class THTTPGet;

// What the check takes from its surroundings; an empty entry falls back to
// the program's own: the settings file, the program's folder, a message to
// the main window, the single-instance test on the main window, the running
// program's version and the volume manager's modules.
struct TUpdateCheckHooks {
  std::function<TCustomIniFile*()> Settings;
  std::function<std::string()> Folder;
  std::function<void(bool answered, bool interactive)> Done;
  std::function<bool()> IsSingleInstance;
  std::function<std::string()> ProgramVersion;
  std::function<std::vector<TModuleVersion>()> Modules;
  uint32_t FirstWaitMs = 20000; // before a background check
  uint32_t CycleWaitMs = 60000; // after each try
  uint32_t TimeoutMs = 30000;   // of the request
};
TUpdateCheckHooks& UpdateCheckHooks();
// What the update uses of its surroundings, from the hooks when set: the
// program's folder (ending in its separator), the running version and the
// settings file (null when there is none).
std::string UpdateFolder();
std::string UpdateProgramVersion();
TCustomIniFile* UpdateSettings();

// The dial-up switches "EnableAutodial" and "NoNetAutodial" of the per-user
// internet settings as one code: 1 both off, 2 both on, 3 only the first
// on, -1 anything else or no key.
int AutodialCode(uint32_t enableAutodial, uint32_t noNetAutodial);
int ReadAutodialState();
// Codes 1..3 write their pair into the values that exist, keeping their
// type; any other code writes nothing.
void WriteAutodialState(int code);

class TAutoUpdateThread : public TThread {
public:
  // Main thread: reads the address and the installation id (making it when
  // there is none) and creates the request component.
  explicit TAutoUpdateThread(bool interactive);
  // Stops the thread; a background request still on its way gets the user's
  // dial-up settings back.
  ~TAutoUpdateThread() override;

  void SendCheck();
  bool Busy() const { return FBusy; }
  bool Interactive() const { return FInteractive; }
  const std::string& CheckUrl() const { return FCheckUrl; }
  const std::string& InstallationId() const { return FInstallationId; }

protected:
  void Execute() override;

private:
  void HandleUpdateAnswer(const std::string& answer);
  void HandleUpdateError();
  void RestoreDialState();

  std::atomic<bool> FBusy{false};
  int FSavedDialState = -1;
  bool FDialSwitched = false;
  std::unique_ptr<THTTPGet> FHttp;
  std::string FInstallationId;
  std::string FCheckUrl;
  bool FInteractive = false;
};

// At most one thread, with its pacing event, exists at a time.
void StartBackgroundUpdateCheck();
void StartManualUpdateCheck();
void StopUpdateThread();
// The running thread, null when none (for the main window and tests).
TAutoUpdateThread* UpdateThread();
