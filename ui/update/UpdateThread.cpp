/*
 * Sends the program's update query, once when the user asks or in rounds from the background, and
 * has the answer saved and announced. Starting a check replaces the old thread and its pacing
 * event, and Execute then runs SendCheck on the main thread through Synchronize. The outcome comes
 * back to one of two handlers: an answer ends the background loop, while an error leaves it to try
 * again. Set the hooks before a start, because Execute reads its waits from them on its own thread
 * without a lock.
 */
#include "ui/update/UpdateThread.h"

#include "platform/gui/Win.h"

#include "core/settings/Globals.h"
#include "core/text/Utils.h"
#include "core/ui_services/UiServices.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/Process.h"
#include "platform/rtl/SyncObjs.h"
#include "ui/update/HttpTransfer.h"

namespace {

const char GeneralSection[] = "general";
const char DefaultCheckUrl[] = "http://update.lexaro.org/webupdate/check.php";
const char InternetSettingsKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
const char* const DialValues[2] = {"EnableAutodial", "NoNetAutodial"};

TAutoUpdateThread* Thread = nullptr;
std::unique_ptr<TEvent> PacingEvent;

} // namespace

TCustomIniFile* UpdateSettings() {
  auto& hooks = UpdateCheckHooks();
  return hooks.Settings ? hooks.Settings() : ConfigIni();
}

std::string UpdateFolder() {
  auto& hooks = UpdateCheckHooks();
  return hooks.Folder ? hooks.Folder() : ExeDir();
}

std::string UpdateProgramVersion() {
  auto& hooks = UpdateCheckHooks();
  return hooks.ProgramVersion ? hooks.ProgramVersion() : Utils::GetFileVersion(ParamStr(0));
}

// The hooks are built at the first call, so they can be set at any point of start-up, and the
// returned reference changes the one shared set.
TUpdateCheckHooks& UpdateCheckHooks() {
  static TUpdateCheckHooks hooks;
  return hooks;
}

int AutodialCode(uint32_t enableAutodial, uint32_t noNetAutodial) {
  // The pair 0 and 1 has no code and falls through to -1, as does a pair holding a value above 1,
  // such as 2 and 0.
  if (enableAutodial == 0 && noNetAutodial == 0) return 1;
  if (enableAutodial == 1 && noNetAutodial == 1) return 2;
  if (enableAutodial == 1 && noNetAutodial == 0) return 3;
  return -1;
}

int ReadAutodialState() {
  HKEY key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, InternetSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return -1;
  // A value that is missing or of another type counts as 0: when only EnableAutodial exists and
  // holds 1, the pair is 1 and 0, which gives code 3.
  uint32_t values[2] = {0, 0};
  for (int i = 0; i < 2; ++i) {
    DWORD type = 0, data = 0, size = sizeof(data);
    if (RegQueryValueExA(key, DialValues[i], nullptr, &type, reinterpret_cast<BYTE*>(&data), &size) == ERROR_SUCCESS &&
        (type == REG_DWORD || type == REG_BINARY) && size == 4)
      values[i] = data;
  }
  RegCloseKey(key);
  return AutodialCode(values[0], values[1]);
}

void WriteAutodialState(int code) {
  static const uint32_t pairs[3][2] = {{0, 0}, {1, 1}, {1, 0}};
  // This also stops the -1 of ReadAutodialState, which would index in front of the table below.
  if (code < 1 || code > 3) return;
  HKEY key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, InternetSettingsKey, 0, KEY_READ | KEY_WRITE, &key) != ERROR_SUCCESS) return;
  for (int i = 0; i < 2; ++i) {
    DWORD type = 0, size = 0;
    if (RegQueryValueExA(key, DialValues[i], nullptr, &type, nullptr, &size) != ERROR_SUCCESS) continue;
    if (type != REG_DWORD && !(type == REG_BINARY && size == 4)) continue;
    // Code 3 takes pairs[2], so EnableAutodial gets 1 and NoNetAutodial gets 0.
    const DWORD data = pairs[code - 1][i];
    RegSetValueExA(key, DialValues[i], 0, type, reinterpret_cast<const BYTE*>(&data), sizeof(data));
  }
  RegCloseKey(key);
}

TAutoUpdateThread::TAutoUpdateThread(bool interactive) : TThread(true), FInteractive(interactive) {
  auto& hooks = UpdateCheckHooks();
  if (TCustomIniFile* settings = UpdateSettings()) {
    FCheckUrl = settings->ReadString(GeneralSection, "check.for.updates.url", DefaultCheckUrl);
    // The leading :: picks the free function; inside the class the member of the same name hides
    // it.
    FInstallationId = ::InstallationId(*settings);
  } else {
    FCheckUrl = DefaultCheckUrl;
  }
  const std::string version = UpdateProgramVersion();
  FHttp = std::make_unique<THTTPGet>(nullptr);
  FHttp->OnDoneString = [this](THTTPGet*, const std::string& answer) { HandleUpdateAnswer(answer); };
  FHttp->OnError = [this](THTTPGet*) { HandleUpdateError(); };
  FHttp->BinaryData = false;
  FHttp->UseCache = false;
  FHttp->WaitThread = true;
  FHttp->AcceptTypes = "*/*";
  FHttp->Agent = "Lexaro AutoUpdateX " + version;
  FHttp->TimeoutMs = hooks.TimeoutMs;
}

TAutoUpdateThread::~TAutoUpdateThread() {
  // The flag goes up before the event is set, so that a thread woken from its wait finds
  // Terminated true and leaves instead of sleeping out the pause.
  Terminate();
  if (PacingEvent) PacingEvent->SetEvent();
  try {
    WaitFor();
  } catch (...) {
    // Never started: nothing to wait for.
  }
  // The program may end while a background request is on its way: the
  // answer will never come, so the user's dial-up settings come back here.
  if (FBusy) RestoreDialState();
  // Both handlers capture this, so they are cut before the request component goes.
  FHttp->OnDoneString = nullptr;
  FHttp->OnError = nullptr;
  FHttp.reset();
}

void TAutoUpdateThread::RestoreDialState() {
  if (!FDialSwitched) return;
  // Clearing the flag lets one switch be undone only once; a later call cannot overwrite what the
  // user has set since.
  FDialSwitched = false;
  WriteAutodialState(FSavedDialState);
}

void TAutoUpdateThread::SendCheck() {
  auto& hooks = UpdateCheckHooks();
  FBusy = true;
  if (!FInteractive) {
    // The state must be read before code 1 turns both switches off, or the switched state would be
    // saved as the user's own.
    FSavedDialState = ReadAutodialState();
    WriteAutodialState(1);
    FDialSwitched = true;
  }
  const std::string version = UpdateProgramVersion();
  FHttp->URL = FCheckUrl;
  FHttp->PostQuery = BuildUpdateQuery(FInstallationId, version,
                                      hooks.Modules ? hooks.Modules() : InstalledModuleVersions(), FInteractive);
  FHttp->StartStringTransfer();
}

void TAutoUpdateThread::Execute() {
  auto& hooks = UpdateCheckHooks();
  // The request component belongs to the main thread: checks start there.
  if (FInteractive) {
    Synchronize([this] { SendCheck(); });
    // The thread ends here, but its object stays until the next start or stop, so the answer still
    // finds its handlers.
    return;
  }
  while (!Terminated()) {
    PacingEvent->WaitFor(hooks.FirstWaitMs);
    if (Terminated()) break;
    // This stays true when a round is skipped because a request is still out or another instance
    // runs, so the loop tries again later. Only a check that is not yet due ends the thread.
    bool due = true;
    Synchronize([&] {
      if (FBusy || Terminated()) return;
      if (hooks.IsSingleInstance ? !hooks.IsSingleInstance()
                                 : frmMain && !Utils::IsSingleInstance(frmMain->Handle()))
        return;
      TCustomIniFile* settings = UpdateSettings();
      if (settings && !UpdateCheckDue(*settings, Now())) {
        due = false;
        return;
      }
      SendCheck();
    });
    if (!due) break;
    // With the default waits, rounds that nobody cuts short come 60 + 20 = 80 seconds apart.
    PacingEvent->WaitFor(hooks.CycleWaitMs);
    // Without the reset a signalled event could end the following waits at once. A stop signal
    // wiped here is not lost, because Terminate is called before SetEvent and the loop tests that
    // flag.
    PacingEvent->ResetEvent();
  }
}

void TAutoUpdateThread::HandleUpdateAnswer(const std::string& answer) {
  auto& hooks = UpdateCheckHooks();
  TUpdateAnswerResult result;
  try {
    // The dial-up settings come first, so an exception while saving the answer cannot keep them
    // from being handled.
    if (!FInteractive) RestoreDialState();
    if (TCustomIniFile* settings = UpdateSettings())
      result = SaveUpdateAnswer(answer, UpdateFolder(), *settings, Now());
    else
      result.Arrived = !answer.empty();
  } catch (...) {
    // Whatever failed, the main window still hears of the answer below.
  }
  try {
    // A background check stays silent unless the answer is valid; a check the user asked for is
    // reported either way.
    if (result.Valid || FInteractive) {
      if (hooks.Done) hooks.Done(result.Arrived, FInteractive);
      else if (frmMain) PostMessageW(frmMain->Handle(), WM_UPDATE_CHECK_DONE, result.Arrived ? 1 : 0, FInteractive ? 1 : 0);
    }
  } catch (...) {
  }
  // This ends the background loop after an answer of either kind, valid or not.
  Terminate();
  if (PacingEvent) PacingEvent->SetEvent();
  FBusy = false;
}

void TAutoUpdateThread::HandleUpdateError() {
  auto& hooks = UpdateCheckHooks();
  if (!FInteractive) RestoreDialState();
  try {
    if (FInteractive) {
      if (hooks.Done) hooks.Done(false, true);
      else if (frmMain) PostMessageW(frmMain->Handle(), WM_UPDATE_CHECK_DONE, 0, 1);
    }
  } catch (...) {
  }
  // Terminate is not called here: with FBusy cleared, the background loop may send again in a
  // later round.
  FBusy = false;
}

TAutoUpdateThread* UpdateThread() { return Thread; }

// The thread is deleted before the event because Execute may still be waiting on it. Thread is
// cleared first, so UpdateThread does not hand out an object that is being destroyed.
void StopUpdateThread() {
  if (Thread) {
    TAutoUpdateThread* thread = Thread;
    Thread = nullptr;
    delete thread;
  }
  PacingEvent.reset();
}

namespace {

void StartThread(bool interactive) {
  // The event must exist before the thread starts, since Execute uses it without a null test.
  PacingEvent = std::make_unique<TEvent>(true, false, "lexaro-auto-update-event");
  PacingEvent->ResetEvent();
  Thread = new TAutoUpdateThread(interactive);
  Thread->Start();
}

} // namespace

void StartBackgroundUpdateCheck() {
  TCustomIniFile* settings = UpdateSettings();
  if (settings && (!settings->ReadBool(GeneralSection, "check.for.updates", true) || !UpdateCheckDue(*settings, Now())))
    return;
  // A background thread still waiting or asking is kept: one thread at a time.
  if (Thread && !Thread->Finished() && !Thread->Interactive()) return;
  StopUpdateThread();
  StartThread(false);
}

// The settings and the due date are not asked here, and even a busy background thread is replaced;
// its destructor then calls RestoreDialState.
void StartManualUpdateCheck() {
  StopUpdateThread();
  StartThread(true);
}
