// ui/program: the program itself: its start-up, its body and its end.
#pragma once
#include <exception>
#include <functional>
#include <string>
#include <vector>

class TCustomForm;
class TUnitRegistry;
class TfrmStartup;

namespace ui {
// Adds the user interface's units to the program's start-up order.
void RegisterUnits(TUnitRegistry& registry);
// The program body: runs after every unit has started; returns the exit code.
int RunProgram(const TUnitRegistry& units);

// True before the module search, then whether it found a module.
extern bool HasModules;
// The start-up window while it exists.
extern TfrmStartup* StartupForm;

// The steps of the body that reach beyond the start-up window; the program
// uses DefaultProgramSteps, tests replace single steps.
struct TProgramSteps {
  // "-minimized" on the command line.
  std::function<bool()> IsStartMinimized;
  std::function<void()> CreateVolumeManager;
  std::function<bool()> HasModules;
  std::function<bool()> UpgradeDatabase;
  std::function<void()> RepairAndCompact;
  // Creates the main window; it becomes the application's main form.
  std::function<TCustomForm*()> CreateMainWindow;
  // The windows the other parts of the reader create at start (the
  // clipboard viewer, the tooltip, the notes editor); empty: none yet.
  std::function<void()> CreateClipboardViewer;
  std::function<void()> CreateToolTip;
  std::function<void()> CreateNotesEditor;
  // Tells the user, once the main window shows, which module files could
  // not be read (and why); the others are open.
  std::function<void()> TellUnreadableModules;
  // Tells the reader, before anything else shows, of the files the start
  // could not read or write, and how those of later are told.
  std::function<void()> TellFileProblems;
  // Says why the program ends when a failed step left no main window.
  std::function<void(const std::string& what)> TellStartFailure;
  std::function<void()> RunMessageLoop;
  // Where a failure of a start-up step is reported (inside its catch block).
  std::function<void()> ReportCurrentException;
};
TProgramSteps DefaultProgramSteps();
// The text of the box that names the module files left out, each with why;
// empty when there are none.
std::string UnreadableModulesText(const std::vector<std::string>& problems);
// The body in its order with the given steps; returns the exit code: 0, or
// 1 when a failed step left no main window.
int RunProgramBody(const TProgramSteps& steps);
}
