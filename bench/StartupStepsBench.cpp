// Where the reader's start goes: the program's own start-up (the units, the
// start-up window, the module search, the main window and the windows made
// with it, the main window shown and painted), step by step, timed from the
// process's creation. The bench copies itself into a program folder with the
// King James module and runs that copy as the program would run, several
// times after a first start that builds the index; each copy writes its
// times to a file there, and the best and median of each step are printed.
// Beside each start an empty program (the same manifest, no code of ours) is
// started too: its main is entered after what the system alone costs, so that
// the first step's figure can be told apart into the system's part, the
// loading of what the program brings, and its static initialisers.
//
//   tools/wine-env wine build/x64/bench/StartupStepsBench.exe [starts]
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "commandbars/CbAccessible.h"
#include "core/modules/ModuleIndex.h"
#include "core/RegisterUnits.h"
#include "crashreport/ZorExcept.h"
#include "db/RegisterUnits.h"
#include "platform/gui/Application.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Ole.h"
#include "platform/rtl/Units.h"
#include "themes/RegisterUnits.h"
#include "ui/program/CrashReportPrinter.h"
#include "ui/program/Program.h"

namespace {

// Milliseconds since this process was created, as the system counts it.
double SinceCreation() {
  FILETIME created{}, exited{}, kernel{}, user{}, now{};
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
  GetSystemTimePreciseAsFileTime(&now);
  const auto ticks = [](const FILETIME& t) {
    return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  };
  return static_cast<double>(ticks(now) - ticks(created)) / 10000.0;
}

// When the first of the program's static initialisers ran: set by the one
// that runs before all others (a plain double, so that it needs no
// initialiser of its own).
double FirstInitialiser = 0;
struct TFirstInitialiser {
  TFirstInitialiser() { FirstInitialiser = SinceCreation(); }
};
__attribute__((init_priority(101))) TFirstInitialiser FirstInitialiserMark;

std::vector<std::pair<std::string, double>> Marks;
void Mark(const std::string& what) { Marks.emplace_back(what, SinceCreation()); }

template <class R>
std::function<R()> Timed(const std::string& name, std::function<R()> step) {
  if (!step) return step;
  return [name, step]() -> R {
    struct TEnd {
      std::string Name;
      ~TEnd() { Mark(Name); }
    } end{name};
    return step();
  };
}

// The program as lexaro.exe runs it, with each step timed and the message
// loop replaced by the main window shown, painted and closed.
// A creation-and-focus hook that does nothing: started with it, the program
// shows what one more such hook costs its start, which is what the program's
// own costs it.
LRESULT CALLBACK IdleCbtHook(int code, WPARAM wParam, LPARAM lParam) {
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

int RunAsProgram(const std::string& resultFile, bool extraCbtHook) {
  Marks.emplace_back("static initialisers begin", FirstInitialiser);
  Mark("process entered main");
  InstallCrashReporter();
  ui::HookCrashReportPrinting();
  Mark("crash reporter installed");
  Application->Initialize(GetModuleHandleW(nullptr));
  if (extraCbtHook) SetWindowsHookExW(WH_CBT, &IdleCbtHook, nullptr, GetCurrentThreadId());
  TUnitRegistry units;
  units.Add(OleUnit());
  units.Add(CbAccessibilityUnit());
  core::RegisterUnits(units);
  db::RegisterUnits(units);
  themes::RegisterUnits(units);
  ui::RegisterUnits(units);
  const int code = Application->RunUnits(units, [] {
    Mark("units started");
    ui::TProgramSteps steps = ui::DefaultProgramSteps();
    const auto volumes = steps.CreateVolumeManager;
    steps.CreateVolumeManager = [volumes] {
      Mark("start-up window shown");
      volumes();
      Mark("modules found");
    };
    steps.HasModules = Timed<bool>("modules counted", steps.HasModules);
    steps.UpgradeDatabase = Timed<bool>("notes database checked", steps.UpgradeDatabase);
    steps.CreateMainWindow = Timed<TCustomForm*>("main window made", steps.CreateMainWindow);
    steps.CreateClipboardViewer = Timed<void>("clipboard viewer made", steps.CreateClipboardViewer);
    steps.CreateToolTip = Timed<void>("tooltip made", steps.CreateToolTip);
    steps.CreateNotesEditor = Timed<void>("notes editor made", steps.CreateNotesEditor);
    steps.RunMessageLoop = [] {
      Mark("before the message loop");
      TCustomForm* main = Application->MainForm();
      if (!main) return;
      main->HandleNeeded();
      Mark("main window's window made");
      main->Show();
      Mark("main window shown");
      Application->ProcessMessages();
      RedrawWindow(main->Handle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
      Mark("main window painted");
      main->Close();
      Application->ProcessMessages();
    };
    return ui::RunProgramBody(steps);
  });
  std::ofstream out(resultFile);
  for (const auto& [what, ms] : Marks) out << ms << '\t' << what << '\n';
  return code;
}

bool Run(std::string command, const std::string& folder) {
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &si, &pi))
    return false;
  if (WaitForSingleObject(pi.hProcess, 120000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 1);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  return true;
}

bool RunCopy(const std::string& folder, const std::string& result, bool extraCbtHook = false) {
  return Run("\"" + folder + "StartupStepsBench.exe\" " + (extraCbtHook ? "--program-hooked" : "--program") + " \"" +
                 result + "\"",
             folder);
}

std::vector<std::pair<std::string, double>> ReadMarks(const std::string& path) {
  std::vector<std::pair<std::string, double>> marks;
  std::ifstream in(path);
  double ms = 0;
  std::string what;
  while (in >> ms && std::getline(in >> std::ws, what)) marks.emplace_back(what, ms);
  return marks;
}

// One program's starts: a copy of it in a program folder of its own, and
// the times of each of its steps.
struct TProgram {
  std::string Folder;
  bool ExtraCbtHook = false;
  std::vector<std::string> Order;
  std::map<std::string, std::vector<double>> Times; // each step's own time
  std::map<std::string, std::vector<double>> At;    // since the process's creation

  bool Make(const std::string& exe, const std::string& name) {
    Folder = bench::ReaderProgramFolder(name, "pos.Left=0\r\npos.Top=0\r\npos.Width=1280\r\npos.Height=800\r\n");
    if (Folder.empty()) return false;
    if (!CopyFileA(exe.c_str(), (Folder + "StartupStepsBench.exe").c_str(), FALSE)) {
      std::printf("%s cannot be copied into %s\n", exe.c_str(), Folder.c_str());
      return false;
    }
    RunCopy(Folder, Folder + "steps.txt"); // the index is built
    return true;
  }
  bool Start() {
    const std::string result = Folder + "steps.txt";
    DeleteFileA(result.c_str());
    if (!RunCopy(Folder, result, ExtraCbtHook)) return false;
    double previous = 0;
    const bool first = Order.empty();
    for (const auto& [what, ms] : ReadMarks(result)) {
      if (first) Order.push_back(what);
      Times[what].push_back(ms - previous);
      At[what].push_back(ms);
      previous = ms;
    }
    return true;
  }
  void Remove() const {
    WIN32_FIND_DATAA found{};
    HANDLE find = FindFirstFileA((Folder + "*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileA((Folder + found.cFileName).c_str());
      } while (FindNextFileA(find, &found));
      FindClose(find);
    }
    RemoveDirectoryA(Folder.c_str());
  }
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

// With a second StartupStepsBench.exe (built from another commit), the
// two programs start in turn, each in a folder of its own, the order of the
// pair swapped every time, so that a busy machine weighs on both alike; the
// medians of both and of the paired differences are printed.
//
// "--cbt-hook" in place of the other program: the other is this one with a
// creation-and-focus hook of its own that does nothing.
//
//   StartupStepsBench.exe [starts] [other StartupStepsBench.exe | --cbt-hook]
int main(int argc, char** argv) {
  if (argc > 2 && std::string(argv[1]) == "--program") return RunAsProgram(argv[2], false);
  if (argc > 2 && std::string(argv[1]) == "--program-hooked") return RunAsProgram(argv[2], true);
  const int starts = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  std::string otherExe = argc > 2 ? argv[2] : "";
  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  TProgram program, other;
  if (otherExe == "--cbt-hook") {
    otherExe = self;
    other.ExtraCbtHook = true;
  }
  const std::string id = std::to_string(GetCurrentProcessId());
  if (!program.Make(self, "lexaro-startup-steps-" + id)) return 1;
  if (!otherExe.empty() && !other.Make(otherExe, "lexaro-startup-steps-other-" + id)) return 1;

  std::string emptyProgram = self;
  emptyProgram.erase(emptyProgram.find_last_of('\\') + 1);
  emptyProgram += "StartupEmptyProgram.exe";
  std::vector<double> floor; // the empty program's main entered
  const std::string result = program.Folder + "steps.txt";
  for (int run = 0; run < starts; ++run) {
    if (!otherExe.empty() && run % 2 == 1 && !other.Start()) break;
    if (!program.Start()) break;
    if (!otherExe.empty() && run % 2 == 0 && !other.Start()) break;
    DeleteFileA(result.c_str());
    if (Run("\"" + emptyProgram + "\" \"" + result + "\"", program.Folder))
      for (const auto& [what, ms] : ReadMarks(result)) floor.push_back(ms);
  }
  std::printf("The reader's start, %d runs after the index was built (ms; best / median):\n", starts);
  std::printf("  %-28s %17s %17s\n", "step ends", "the step", "since creation");
  for (const std::string& what : program.Order) {
    // Copies: the runs stay in their order for the pairs below.
    auto t = program.Times[what];
    auto a = program.At[what];
    std::sort(t.begin(), t.end());
    std::sort(a.begin(), a.end());
    std::printf("  %-28s %7.1f / %7.1f %7.1f / %7.1f\n", what.c_str(), t.front(), t[t.size() / 2], a.front(),
                a[a.size() / 2]);
  }
  if (!floor.empty()) {
    std::sort(floor.begin(), floor.end());
    std::printf("  %-28s %7.1f / %7.1f   (the same manifest, no code of ours)\n", "empty program entered main",
                floor.front(), floor[floor.size() / 2]);
  }
  if (!otherExe.empty()) {
    std::printf("\nThis program against %s, started in turn (ms; medians of the step's own time, and of the\n"
                "paired differences this - other, each start with the other's start next to it):\n",
                otherExe.c_str());
    std::printf("  %-28s %9s %9s %9s %9s\n", "step ends", "this", "other", "this-other", "since creation");
    for (const std::string& what : program.Order) {
      const auto& mine = program.Times[what];
      const auto& theirs = other.Times[what];
      if (theirs.empty()) continue;
      std::vector<double> differences, atDifferences;
      for (size_t i = 0; i < mine.size() && i < theirs.size(); ++i) {
        differences.push_back(mine[i] - theirs[i]);
        atDifferences.push_back(program.At[what][i] - other.At[what][i]);
      }
      std::printf("  %-28s %9.1f %9.1f %9.1f %9.1f\n", what.c_str(), Median(mine), Median(theirs), Median(differences),
                  Median(atDifferences));
    }
  }
  // The checks of the module's index at start, alone.
  std::vector<double> indexChecks;
  for (int i = 0; i < 21; ++i) {
    const auto start = std::chrono::steady_clock::now();
    IndexIsStale(program.Folder + "kjv.ont");
    indexChecks.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::printf("\n  %-28s %9.2f ms (median of 21)\n", "the King James index checked", Median(indexChecks));
  std::fflush(stdout);
  program.Remove();
  if (!otherExe.empty()) other.Remove();
  return 0;
}
