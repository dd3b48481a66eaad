// What the benchmark programs share: where the source tree and the shared
// modules are, best-of-N timing and reading a whole file. Header only, since
// every bench/*.cpp is a program of its own.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "platform/gui/Win.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Streams.h"

namespace bench {

// A folder named in the environment as the program sees it under Wine: a
// Unix path on the Z: drive, with backslashes.
inline std::string WindowsPath(std::string path) {
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

// LEXARO_SOURCE_DIR with a final backslash; empty when it is not set.
inline std::string SourceRoot() {
  const char* root = std::getenv("LEXARO_SOURCE_DIR");
  return root ? WindowsPath(root) + "\\" : std::string();
}

// The folder of the modules carried in the repository for the tests and
// benches, with a final backslash: tests/data/modules of the source tree
// (LEXARO_SOURCE_DIR, or the tree this program was built from, seen through
// Wine's Z: drive).
inline std::string ModuleFolder() {
  std::string root = SourceRoot();
  if (root.empty()) root = ExtractFilePath(ExcludeTrailingBackslash(ExtractFilePath(WindowsPath(__FILE__))));
  return root + "tests\\data\\modules\\";
}

// A folder of its own under the temporary folder (with a final backslash)
// holding this build's lexaro.exe and the King James module, for the
// benchmarks that start the program; empty, having said why, when either
// cannot be copied.
inline std::string ProgramFolder(const std::string& tag) {
  const std::string module = ModuleFolder() + "kjv.ont";
  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string build = self;
  for (int i = 0; i < 2; ++i) build.erase(build.find_last_of('\\'));
  const std::string program = build + "\\bin\\lexaro.exe";
  char temp[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, temp);
  const std::string folder = std::string(temp) + "lexaro-" + tag + "-bench-" + std::to_string(GetCurrentProcessId()) + "\\";
  CreateDirectoryA(folder.c_str(), nullptr);
  if (!CopyFileA(program.c_str(), (folder + "lexaro.exe").c_str(), FALSE) ||
      !CopyFileA(module.c_str(), (folder + "kjv.ont").c_str(), FALSE)) {
    std::printf("needs %s and %s\n", program.c_str(), module.c_str());
    return {};
  }
  SetFileAttributesA((folder + "kjv.ont").c_str(), FILE_ATTRIBUTE_NORMAL);
  return folder;
}

// The started program's visible main window, found by its class; null
// while there is none.
inline HWND FindMain(DWORD pid) {
  for (HWND wnd = FindWindowExW(nullptr, nullptr, L"TMainReaderForm", nullptr); wnd;
       wnd = FindWindowExW(nullptr, wnd, L"TMainReaderForm", nullptr)) {
    DWORD owner = 0;
    GetWindowThreadProcessId(wnd, &owner);
    if (owner == pid && IsWindowVisible(wnd)) return wnd;
  }
  return nullptr;
}

// Milliseconds since start.
inline double MillisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The best of the runs, in milliseconds: the machine is shared, and the best
// run is the one least disturbed by others.
template <class F>
double BestMilliseconds(int repeats, F&& run) {
  double best = 1e300;
  for (int i = 0; i < repeats; ++i) {
    const auto start = std::chrono::steady_clock::now();
    run();
    best = std::min(best, MillisecondsSince(start));
  }
  return best;
}

// The best and the median of timed runs, on one line.
inline void PrintBestAndMedian(const char* what, std::vector<double> times) {
  std::sort(times.begin(), times.end());
  std::printf("%-44s best %7.3f ms, median %7.3f ms\n", what, times.front(), times[times.size() / 2]);
  std::fflush(stdout);
}

// Runs body(0..count-1) and prints the mean time of one call in microseconds,
// the name padded to `width`. A warm call body(-1) first, when asked, lets
// fonts and window classes be made outside the measurement.
template <class F>
void PrintMicrosecondsPerCall(const char* name, int width, int count, const char* unit, bool warmUp, F&& body) {
  if (warmUp) body(-1);
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) body(i);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%-*s %10.2f %s\n", width, name, seconds * 1e6 / count, unit);
}

inline std::string ReadWholeFile(const std::string& path) {
  TFileStream in(path, fmOpenRead | fmShareDenyNone);
  std::string bytes(static_cast<size_t>(in.Size()), '\0');
  if (!bytes.empty()) in.ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  return bytes;
}

// A program folder under the temporary folder, for the reader's benches:
// the King James module (writable, as a user's own copy) and a config.ini
// holding [general] without the update check, then the lines given. Empty,
// after saying why, when the module cannot be copied there.
inline std::string ReaderProgramFolder(const std::string& name, const std::string& generalLines) {
  const std::string folder = GetTempDir() + name + "\\";
  ForceDirectories(folder);
  const std::string module = ModuleFolder() + "kjv.ont";
  std::string bytes;
  try {
    bytes = ReadWholeFile(module);
  } catch (...) {
  }
  if (bytes.empty()) {
    std::printf("the King James module is not at %s\n", module.c_str());
    std::fflush(stdout);
    return {};
  }
  const auto write = [](const std::string& path, const std::string& data) {
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
      const bool whole = std::fwrite(data.data(), 1, data.size(), f) == data.size();
      return std::fclose(f) == 0 && whole;
    }
    return false;
  };
  if (!write(folder + "kjv.ont", bytes) ||
      !write(folder + "config.ini", "[general]\r\ncheck.for.updates=0\r\n" + generalLines)) {
    std::printf("%s cannot be written\n", folder.c_str());
    std::fflush(stdout);
    return {};
  }
  return folder;
}

// The windows an action left to repaint inside a window (ideally only those
// whose look it changed), with the size of their invalid areas and the time
// each takes to repaint alone, in the order the system would paint them.
inline void PrintInvalidWindows(HWND top, const char* title) {
  std::vector<HWND> invalid;
  EnumChildWindows(
      top,
      [](HWND wnd, LPARAM list) -> BOOL {
        RECT r{};
        if (IsWindowVisible(wnd) && GetUpdateRect(wnd, &r, FALSE))
          reinterpret_cast<std::vector<HWND>*>(list)->push_back(wnd);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&invalid));
  std::printf("    %s:", title);
  for (HWND wnd : invalid) {
    RECT r{};
    GetUpdateRect(wnd, &r, FALSE);
    char name[64] = {};
    GetClassNameA(wnd, name, sizeof name);
    const auto start = std::chrono::steady_clock::now();
    RedrawWindow(wnd, nullptr, nullptr, RDW_UPDATENOW);
    std::printf(" %s %ldx%ld %.2f ms;", name, r.right - r.left, r.bottom - r.top,
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::printf("\n");
}


// Where the time of an action goes among the messages the thread's windows
// are sent while it runs: per window class and message, the number of
// messages, the time inside them (with what they sent on) and the time their
// own window procedure took apart from those. Sent messages only (a paint
// asked for with RDW_UPDATENOW is sent); one profile at a time per thread.
class TMessageProfile {
public:
  TMessageProfile() {
    Current() = this;
    FCall = SetWindowsHookExW(WH_CALLWNDPROC, &CallHook, nullptr, GetCurrentThreadId());
    FReturn = SetWindowsHookExW(WH_CALLWNDPROCRET, &ReturnHook, nullptr, GetCurrentThreadId());
  }
  ~TMessageProfile() {
    if (FCall) UnhookWindowsHookEx(FCall);
    if (FReturn) UnhookWindowsHookEx(FReturn);
    Current() = nullptr;
  }
  TMessageProfile(const TMessageProfile&) = delete;
  TMessageProfile& operator=(const TMessageProfile&) = delete;

  // Every entry that took at least minMs in all, the dearest first.
  void Print(const char* title, double minMs) const {
    std::vector<std::pair<std::string, TEntry>> rows(FEntries.begin(), FEntries.end());
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.second.Self > b.second.Self; });
    std::printf("    %s (window class, message: count, in all, alone):\n", title);
    for (const auto& [key, e] : rows)
      if (e.Total >= minMs) std::printf("      %-40s %5d %8.2f ms %8.2f ms\n", key.c_str(), e.Count, e.Total, e.Self);
    std::fflush(stdout);
  }

  // Messages are counted only while recording (from the start); switch it
  // between messages, never inside one.
  void SetRecording(bool on) { FRecording = on; }
  // The time inside messages that no other message of the profile sent.
  double OutermostMs() const { return FOutermost; }

private:
  struct TEntry {
    int Count = 0;
    double Total = 0, Self = 0;
  };
  struct TFrame {
    std::string Key;
    std::chrono::steady_clock::time_point Start;
    double Children = 0;
  };
  static TMessageProfile*& Current() {
    static thread_local TMessageProfile* current = nullptr;
    return current;
  }
  static std::string KeyOf(HWND wnd, UINT msg) {
    char name[64] = {};
    GetClassNameA(wnd, name, sizeof name);
    char key[128];
    std::snprintf(key, sizeof key, "%s 0x%04X", name, msg);
    return key;
  }
  static LRESULT CALLBACK CallHook(int code, WPARAM wp, LPARAM lp) {
    if (TMessageProfile* p = Current(); p && p->FRecording && code == HC_ACTION) {
      const auto* m = reinterpret_cast<const CWPSTRUCT*>(lp);
      p->FStack.push_back({KeyOf(m->hwnd, m->message), std::chrono::steady_clock::now(), 0});
    }
    return CallNextHookEx(nullptr, code, wp, lp);
  }
  static LRESULT CALLBACK ReturnHook(int code, WPARAM wp, LPARAM lp) {
    if (TMessageProfile* p = Current(); p && p->FRecording && code == HC_ACTION && !p->FStack.empty()) {
      TFrame frame = p->FStack.back();
      p->FStack.pop_back();
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - frame.Start).count();
      TEntry& e = p->FEntries[frame.Key];
      ++e.Count;
      e.Total += ms;
      e.Self += ms - frame.Children;
      if (!p->FStack.empty()) p->FStack.back().Children += ms;
      else p->FOutermost += ms;
    }
    return CallNextHookEx(nullptr, code, wp, lp);
  }
  HHOOK FCall = nullptr, FReturn = nullptr;
  std::vector<TFrame> FStack;
  std::map<std::string, TEntry> FEntries;
  double FOutermost = 0;
  bool FRecording = true;
};

} // namespace bench
