// Start-up of lexaro.exe as a user sees it: from the process start to the main
// window painted with the first chapter's text, first with the index still to
// build, then (the figure that matters) with the index current; and the
// private bytes of the program with the King James text open.
//
// The bench looks at the program the way a person would, and as little as
// it can: the system's server and the display serve both, and a watcher that
// asks them for every window's name, or for the screen, every few
// milliseconds slows the very start it measures: the server answers one
// process at a time. It asks for the program's main window by its class
// alone and reads the screen only once that window is visible, every few
// milliseconds (5 unless given).
//
//   tools/wine-env wine build/x64/bench/StartupBench.exe [starts] [poll ms]
#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

// Dark pixels (verse text) on the screen in the window's upper client area,
// where the first verses stand.
bool ShowsText(HWND wnd) {
  RECT r{};
  GetClientRect(wnd, &r);
  POINT origin{0, 0};
  ClientToScreen(wnd, &origin);
  const int w = std::min<int>(r.right, 600), h = std::min<int>(r.bottom, 200);
  if (w <= 0 || h <= 60) return false;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = -h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, w, h, screen, origin.x, origin.y, SRCCOPY);
  GdiFlush();
  int dark = 0;
  const auto* p = static_cast<const uint32_t*>(bits);
  for (int y = 60; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t c = p[y * w + x];
      if (((c >> 16) & 0xFF) < 60 && ((c >> 8) & 0xFF) < 60 && (c & 0xFF) < 60) ++dark;
    }
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return dark > 200;
}

struct TStart {
  double Ms = -1;      // the text on the screen
  double ShownMs = -1; // the main window visible
  double PrivateMb = 0;
};

// settleMs: how long the program is left running once its text shows,
// before its memory is read and it is closed.
TStart StartOnce(const std::string& folder, DWORD pollMs, DWORD settleMs) {
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  std::string command = "\"" + folder + "lexaro.exe\"";
  TStart result;
  const Clock::time_point start = Clock::now();
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &si, &pi))
    return result;
  HWND main = nullptr;
  const auto since = [&] { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); };
  while (Clock::now() - start < std::chrono::seconds(120)) {
    if (!main && (main = bench::FindMain(pi.dwProcessId)) != nullptr) result.ShownMs = since();
    if (main && ShowsText(main)) {
      result.Ms = since();
      break;
    }
    if (WaitForSingleObject(pi.hProcess, pollMs) == WAIT_OBJECT_0) break;
  }
  if (main) {
    Sleep(settleMs);
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof counters;
    if (GetProcessMemoryInfo(pi.hProcess, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters))
      result.PrivateMb = double(std::max(counters.PrivateUsage, counters.PagefileUsage)) / (1024.0 * 1024.0);
    PostMessageW(main, WM_CLOSE, 0, 0);
  }
  if (WaitForSingleObject(pi.hProcess, 20000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 1);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  return result;
}

} // namespace

int main(int argc, char** argv) {
  const int starts = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const DWORD pollMs = argc > 2 ? static_cast<DWORD>(std::max(1, std::atoi(argv[2]))) : 5;
  const std::string folder = bench::ProgramFolder("startup");
  if (folder.empty()) return 1;
  // No update check while timing.
  const char config[] = "[general]\r\ncheck.for.updates=0\r\n";
  HANDLE f = CreateFileA((folder + "config.ini").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  WriteFile(f, config, sizeof config - 1, &written, nullptr);
  CloseHandle(f);

  const TStart first = StartOnce(folder, pollMs, 300);
  std::printf("first start (index built): %8.1f ms to Genesis 1 painted\n", first.Ms);
  std::vector<double> times, shown;
  for (int i = 0; i < starts; ++i) {
    const TStart again = StartOnce(folder, pollMs, 300);
    if (again.Ms < 0) {
      std::printf("start %d: no main window with text\n", i + 1);
      continue;
    }
    times.push_back(again.Ms);
    shown.push_back(again.ShownMs);
  }
  std::sort(times.begin(), times.end());
  std::sort(shown.begin(), shown.end());
  if (!times.empty()) {
    std::printf("later starts (index current), %zu runs, the screen read every %lu ms:\n", times.size(),
                static_cast<unsigned long>(pollMs));
    std::printf("  main window visible: best %.1f ms, median %.1f ms\n", shown.front(), shown[shown.size() / 2]);
    std::printf("  Genesis 1 on the screen: best %.1f ms, median %.1f ms, worst %.1f ms\n", times.front(),
                times[times.size() / 2], times.back());
  }
  // The crash reporter reads the program's map data two seconds after the
  // start; the memory is read after that.
  const TStart settled = StartOnce(folder, pollMs, 3000);
  std::printf("private bytes with the KJV open, 3 s after the start: %.1f MB\n", settled.PrivateMb);
  for (const char* name : {"lexaro.exe", "kjv.ont", "kjv.ont.idx", "config.ini", "english.lng", "user.edb"})
    DeleteFileA((folder + name).c_str());
  RemoveDirectoryA(folder.c_str());
  return 0;
}
