// Extra Bible views named by the settings file, as lexaro.exe meets them:
// for a settings file naming N views ("[tlbx._bible_view_dock_N]" with
// Visible=1, as a hand-edited or damaged file may name hundreds), the time
// from the process start to the main window shown, and from the window's
// close to the process's end (the settings of every view written back).
// How many views the settings may bring back is chosen from these figures.
//
//   tools/wine-env wine build/x64/bench/ExtraViewsBench.exe [N ...]
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

void WriteText(const std::string& file, const std::string& text) {
  HANDLE f = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(f);
}

// The views after the first two a reader would have docked by hand.
std::string SettingsNaming(int views) {
  std::string text = "[general]\r\ncheck.for.updates=0\r\n";
  for (int n = 2; n < views + 2; ++n) {
    text += "[tlbx._bible_view_dock_" + std::to_string(n) + "]\r\nRev=2000\r\nVisible=1\r\nDockedTo=" +
            (n % 2 ? "mdckRight" : "mdckBottom") + "\r\nDockRow=0\r\nDockPos=" + std::to_string(n * 10) + "\r\n";
    text += "[tlbx._bible_view_" + std::to_string(n) + "]\r\ndbv.current.verse=" + std::to_string(n) + "\r\n";
  }
  return text;
}

struct TRun {
  double ShownMs = -1;
  double ExitMs = -1;
  int Sections = 0; // view sections in the settings afterwards
};

TRun RunOnce(const std::string& folder, int views) {
  WriteText(folder + "config.ini", SettingsNaming(views));
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  std::string command = "\"" + folder + "lexaro.exe\"";
  TRun result;
  const Clock::time_point start = Clock::now();
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &si, &pi))
    return result;
  const auto since = [](Clock::time_point from) {
    return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
  };
  HWND main = nullptr;
  while (Clock::now() - start < std::chrono::seconds(300)) {
    if ((main = bench::FindMain(pi.dwProcessId)) != nullptr) break;
    if (WaitForSingleObject(pi.hProcess, 10) == WAIT_OBJECT_0) break;
  }
  if (main) {
    result.ShownMs = since(start);
    Sleep(500);
    const Clock::time_point close = Clock::now();
    PostMessageW(main, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(pi.hProcess, 600000) == WAIT_OBJECT_0) result.ExitMs = since(close);
  }
  if (WaitForSingleObject(pi.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 1);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  const std::string settings = ReadWholeFile(folder + "config.ini");
  for (size_t at = 0; (at = settings.find("[tlbx._bible_view_dock_", at)) != std::string::npos; ++at) ++result.Sections;
  return result;
}

} // namespace

int main(int argc, char** argv) {
  std::vector<int> counts;
  for (int i = 1; i < argc; ++i) counts.push_back(std::max(0, std::atoi(argv[i])));
  if (counts.empty()) counts = {0, 16, 32, 64, 128, 300};
  const std::string folder = bench::ProgramFolder("views");
  if (folder.empty()) return 1;
  RunOnce(folder, 0); // the index built, the language file written
  std::printf("%8s %14s %14s %10s\n", "views", "window (ms)", "exit (ms)", "kept");
  for (int views : counts) {
    const TRun run = RunOnce(folder, views);
    std::printf("%8d %14.0f %14.0f %10d\n", views, run.ShownMs, run.ExitMs, run.Sections);
    std::fflush(stdout);
  }
  for (const char* name : {"lexaro.exe", "kjv.ont", "kjv.ont.idx", "config.ini", "english.lng", "user.edb"})
    DeleteFileA((folder + name).c_str());
  RemoveDirectoryA(folder.c_str());
  return 0;
}
