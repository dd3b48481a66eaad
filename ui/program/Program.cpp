// The program body: what runs after every unit has started. It shows the
// start-up window while the modules are found and indexed, upgrades the
// user database, creates the main window and runs the message loop.
#include "ui/program/Program.h"

#include "controls/BrowseForFolder.h"
#include "controls/XcUtils.h"
#include "core/modules/VolumeManager.h"
#include "ui/common/NotesStoreFacade.h"
#include "core/settings/Globals.h"
#include "core/text/Utils.h"
#include "platform/gui/Application.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Timers.h"
#include "platform/gui/Win.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Units.h"
#include "ui/clipboard/ClipboardViewer.h"
#include "ui/mainwindow/MainForm.h"
#include "ui/notes/NotesEditor.h"
#include "ui/mainwindow/PreferencesHost.h"
#include "ui/bibleview/VerseTooltip.h"
#include "ui/program/Startup.h"
#include "ui/update/UpdateThread.h"

namespace ui {

bool HasModules = true;
TfrmStartup* StartupForm = nullptr;

namespace {

bool AskForModuleFolder(const std::string& statusText, std::string& folder) {
  TXcBrowseForFolderDialog dialog;
  dialog.StatusText = statusText;
  dialog.SetOptions(dialog.Options() | odNoNewButtonFolder);
  if (!dialog.Execute()) return false;
  folder = dialog.Directory();
  return true;
}

void Run(const std::function<void()>& step) {
  if (step) step();
}

void Gauge(int amount) {
  if (StartupForm) StartupForm->AdvanceProgress(amount);
}

} // namespace

void RegisterUnits(TUnitRegistry& registry) {
  // The extended controls' cursor slots, before any window needs them.
  registry.Add(XcControlsUnit());
  // An update check still running when the program ends is stopped, which
  // gives the user's dial-up settings back.
  registry.Add({"AutoUpdate", ulUserInterface, nullptr, StopUpdateThread});
  // The modules live until the forms that show them are gone.
  registry.Add({"VolumeManager", ulUserInterface, nullptr, FreeVolumeManager});
  // The notes store opens with the units, before any window: a notes file
  // too damaged to open is repaired only when the user says so here.
  SetDamagedNotesPrompts(
      [](const std::string& file, const std::string& reason) {
        const std::string text = Format(LangMessage("rc_msg_notes_damaged_ask"), {file}) + "\r\n\r\n" + reason;
        return Application->MessageBox(text, LangMessage("rc_app_message_title"), MB_YESNO | MB_ICONWARNING) == IDYES;
      },
      [](const std::string& file, const std::string& log) {
        Application->MessageBox(Format(LangMessage("rc_msg_notes_repaired"), {file}) + "\r\n\r\n" + log + "\r\n\r\n" +
                                    Format(LangMessage("rc_msg_notes_kept_as"), {NotesKeptBeforeRepair()}),
                                LangMessage("rc_app_message_title"), MB_OK | MB_ICONINFORMATION);
      },
      [](const std::string& file, const std::string& kept, const std::string& reason) {
        const std::string text = Format(LangMessage("rc_msg_notes_repair_failed"), {file}) + "\r\n" +
                                 Format(LangMessage("rc_msg_notes_kept_as"), {kept}) + "\r\n\r\n" + reason +
                                 "\r\n\r\n" + LangMessage("rc_msg_notes_start_empty");
        return Application->MessageBox(text, LangMessage("rc_app_message_title"), MB_YESNO | MB_ICONWARNING) == IDYES;
      });
}

static void TellFileProblems(const std::vector<std::wstring>& texts) {
  std::wstring text;
  for (const std::wstring& one : texts) text += (text.empty() ? L"" : L"\r\n\r\n") + one;
  if (!text.empty())
    Application->MessageBoxW(text, AnsiToWide(LangMessage("rc_app_message_title")), MB_OK | MB_ICONWARNING);
}

std::string UnreadableModulesText(const std::vector<std::string>& problems) {
  if (problems.empty()) return {};
  std::string text = LangMessage("rc_msg_modules_unreadable");
  for (const std::string& problem : problems) text += "\r\n" + problem;
  return text;
}

TProgramSteps DefaultProgramSteps() {
  TProgramSteps steps;
  steps.IsStartMinimized = [] { return Utils::HasSwitch("-minimized"); };
  steps.CreateVolumeManager = [] {
    VolumeManagerHooks().AskForFolder = AskForModuleFolder;
    CreateVolumeManager();
  };
  steps.HasModules = [] { return VolumeManager && VolumeManager->ModuleCount() > 0; };
  steps.UpgradeDatabase = [] { return UpgradeNotesDatabase(); };
  steps.RepairAndCompact = [] { RepairAndCompactNotesDatabase(); };
  steps.CreateMainWindow = []() -> TCustomForm* { return new TMainReaderForm(Application); };
  steps.CreateToolTip = [] { SetToolTipForm(new TToolTipForm(Application)); };
  // The clipboard viewer joins the viewer chain as its window is made, and
  // shows verses of the main window's default or current module.
  steps.CreateClipboardViewer = [] {
    auto* viewer = new TfrmClipboardViewer(Application);
    viewer->DefaultModule = [] {
      auto* main = dynamic_cast<TMainReaderForm*>(Application->MainForm());
      return main ? main->DefaultVolume() : nullptr;
    };
    viewer->CurrentModule = [] {
      auto* main = dynamic_cast<TMainReaderForm*>(Application->MainForm());
      return main ? main->CurrentVolume() : nullptr;
    };
    viewer->ShowOptions = ShowClipboardViewerOptions;
    viewer->HandleNeeded();
  };
  // The note editor lives as long as the program; the notes pane opens it
  // and stores what it hands back each time it hides.
  steps.CreateNotesEditor = [] {
    auto* main = dynamic_cast<TMainReaderForm*>(Application->MainForm());
    if (!main || !main->NotesPane) return;
    auto* editor = new TfrmEditNotes(Application);
    TNotesPane* pane = main->NotesPane;
    pane->Editor = editor;
    editor->OnEditorClosed = [pane](int code, int data) { pane->NotesEditorClosed(code, data); };
    editor->DefaultModule = [main] { return main->DefaultVolume(); };
    editor->CurrentModule = [main] { return main->CurrentVolume(); };
  };
  steps.TellUnreadableModules = [] {
    const std::string text = VolumeManager ? UnreadableModulesText(VolumeManager->Problems()) : std::string();
    if (text.empty()) return;
    // Told after the main window has shown itself, over it: the first timer
    // tick comes once the loop has run the window's showing and painting.
    auto* later = new TTimer(Application);
    later->SetInterval(1);
    later->OnTimer = [later, text](TObject*) {
      later->SetEnabled(false);
      Application->MessageBox(text, LangMessage("rc_app_message_title"), MB_OK | MB_ICONWARNING);
    };
    later->SetEnabled(true);
  };
  // The files the units could not read or write, told together before the
  // start-up window; those of later are told as they come.
  steps.TellFileProblems = [] {
    TellFileProblems(TakeFileProblemsW());
    SetFileProblemSink([](const std::wstring& text) { TellFileProblems({text}); });
  };
  steps.TellStartFailure = [](const std::string& what) {
    Application->MessageBox(LangMessage("rc_msg_start_failed") + "\r\n\r\n" + what, LangMessage("rc_app_message_title"),
                            MB_OK | MB_ICONERROR);
  };
  steps.RunMessageLoop = [] { Application->Run(); };
  steps.ReportCurrentException = [] { Application->HandleCurrentException(); };
  return steps;
}

int RunProgramBody(const TProgramSteps& steps) {
  Application->SetHintHidePause(30000);
  Application->SetTitle("...");
  SetCurrentDir(ExeDir());
  Utils::CleanUpAfterUpdate();
  HasModules = true;
  StartMinimized = steps.IsStartMinimized && steps.IsStartMinimized();

  Run(steps.TellFileProblems);

  TCustomForm* mainWindow = nullptr;
  bool failed = false;
  std::string failure;
  try {
    StartupForm = new TfrmStartup(Application);
    frmStartup = StartupForm;
    StartupForm->ShowStartup();
    Gauge(3);
    // The application object was initialised before the units started.
    Run(steps.CreateVolumeManager);
    HasModules = steps.HasModules && steps.HasModules() && !Application->Terminated();
    if (HasModules) {
      if (steps.UpgradeDatabase && steps.UpgradeDatabase()) {
        Gauge(6);
        StartupForm->SetStatus(LangMessage("rc_splash_change_db"));
        Run(steps.RepairAndCompact);
      }
      Gauge(10);
      Application->SetTitle("...");
      mainWindow = steps.CreateMainWindow ? steps.CreateMainWindow() : nullptr;
      Run(steps.CreateClipboardViewer);
      Gauge(10);
      Gauge(10);
      Run(steps.CreateToolTip);
      Gauge(10);
      Run(steps.CreateNotesEditor);
      Gauge(10);
      Gauge(10);
      // The tooltip's window is made with its first tip, not shown and
      // hidden here: that cost the start more than any tip's showing.
      Gauge(10);
    }
  } catch (...) {
    // Reported now, while the user can still see what happened, rather than
    // after a message loop that may never end.
    failed = true;
    try {
      throw;
    } catch (const std::exception& e) {
      failure = e.what();
    } catch (...) {
    }
    if (steps.ReportCurrentException) steps.ReportCurrentException();
  }
  if (!HasModules) return 0;
  if (StartupForm) StartupForm->Hide();
  if (!mainWindow || Application->MainForm() != mainWindow) {
    // Without a main window nothing could ever end the message loop: the
    // process would stay, invisible. The failure is reported, and said to
    // the reader; the program ends.
    if (failed && steps.TellStartFailure) steps.TellStartFailure(failure);
    return failed ? 1 : 0;
  }
  Application->SetTitle(LangMessage("rc_app_message_title"));
  if (StartMinimized) {
    mainWindow->SetWindowState(wsMinimized);
    Application->Minimize();
  }
  Run(steps.TellUnreadableModules);
  Run(steps.RunMessageLoop);
  return 0;
}

int RunProgram(const TUnitRegistry&) {
  const int exitCode = RunProgramBody(DefaultProgramSteps());
  StartupForm = nullptr;
  return exitCode;
}

} // namespace ui
