// The clipboard viewer against the worst texts another program can copy
// under the default size looked at (100 KB): from the clipboard's change to
// the viewer's window shown, and the memory the process holds afterwards.
// Each text is a different way to make the most work: references of the
// longest chapter (the page's verse bound), of a short one (the reference
// bound), one reference of many chapters (the item bound), and places that
// look like references but are none (the whole text searched, nothing
// shown). Then a step on the page of 50 references, and what a step cost
// when it built the whole page again.
#include "platform/gui/Win.h"

#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "core/lang/CoreLang.h"
#include "core/modules/Volume.h"
#include "core/modules/VolumeManager.h"
#include "core/settings/Globals.h"
#include "html/HtView.h"
#include "platform/gui/Application.h"
#include "ui/clipboard/ClipboardViewer.h"

namespace {

double PrivateMb() {
  PROCESS_MEMORY_COUNTERS_EX counters{};
  counters.cb = sizeof counters;
  GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters);
  return double(std::max(counters.PrivateUsage, counters.PagefileUsage)) / (1024.0 * 1024.0);
}

double PeakWorkingSetMb() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
  return double(counters.PeakWorkingSetSize) / (1024.0 * 1024.0);
}

// The text put on the clipboard as another program would. (The tests' own
// writer reports through the test framework, which a bench has not.)
void PutTextOnClipboard(const std::wstring& text) {
  for (int i = 0; i < 100 && !OpenClipboard(nullptr); ++i) Sleep(20);
  EmptyClipboard();
  HGLOBAL data = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
  std::memcpy(GlobalLock(data), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
  GlobalUnlock(data);
  if (!SetClipboardData(CF_UNICODETEXT, data)) GlobalFree(data);
  CloseClipboard();
}

// Units repeated to 100 KB (102400 characters, the default "maxsize").
std::wstring Repeated(const std::wstring& unit) {
  std::wstring text;
  while (text.size() + unit.size() <= 100 * 1024) text += unit;
  return text;
}

} // namespace

int main() {
  Application->Initialize(GetModuleHandleW(nullptr));
  const std::string folder = bench::ReaderProgramFolder("lexaro-clipboard-flood-bench", "");
  if (folder.empty()) return 1;
  core::lang::EnsureCoreLang();
  InitGlobals(folder);
  CreateVolumeManager();
  TVolume* kjv = VolumeManager->VisibleCount() > 0 ? VolumeManager->VisibleVolumes().front() : nullptr;
  if (!kjv) {
    std::printf("no module in %s\n", folder.c_str());
    return 1;
  }
  ConfigIni()->WriteBool("clipview", "closeonmouse", false);
  TfrmClipboardViewer viewer(nullptr);
  viewer.DefaultModule = [kjv] { return kjv; };
  viewer.HandleNeeded();
  Application->ProcessMessages();
  // Warm: the module's first verses, the viewer's first page.
  PutTextOnClipboard(L"Isaiah 40:31");
  for (int i = 0; i < 200 && !viewer.Showing(); ++i) Application->ProcessMessages(), Sleep(5);
  viewer.CloseViewer();

  std::wstring chapters = L"Ps ";
  for (int c = 1; chapters.size() < 100 * 1024 - 8; c = c % 150 + 1) chapters += std::to_wstring(c) + L"; ";
  const struct {
    const char* name;
    std::wstring text;
    bool shows;
  } cases[] = {
      {"\"Ps 119; \" repeated (176 verses each)", Repeated(L"Ps 119; "), true},
      {"\"Ps 117; \" repeated (2 verses each)", Repeated(L"Ps 117; "), true},
      {"\"Ps 1; 2; 3; ...\" (one reference)", chapters, true},
      {"\"Room 12 \" repeated (no reference)", Repeated(L"Room 12 "), false},
  };
  std::printf("clipboard text of 100 KB (default limit): change to window shown, memory after\n");
  for (const auto& c : cases) {
    std::vector<double> times;
    double privateBefore = 0, privateAfter = 0;
    for (int run = 0; run < 5; ++run) {
      viewer.CloseViewer();
      viewer.Refs().Find("");
      Application->ProcessMessages();
      privateBefore = PrivateMb();
      const auto start = std::chrono::steady_clock::now();
      PutTextOnClipboard(c.text + std::wstring(run % 2 ? L" " : L""));
      // Shown, or (nothing to show) the text searched.
      while (c.shows ? !viewer.Showing() : viewer.Refs().Matches() == 0) {
        if (bench::MillisecondsSince(start) > 60000) break;
        MSG msg;
        if (!Application->ProcessMessage(msg)) MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
      }
      if (c.shows) UpdateWindow(viewer.html->Handle());
      times.push_back(bench::MillisecondsSince(start));
      privateAfter = PrivateMb();
    }
    std::sort(times.begin(), times.end());
    std::printf("  %-40s best %8.1f ms, median %8.1f ms; %d references, %d verses on the page; private %.1f MB "
                "(+%.1f), peak working set so far %.1f MB\n",
                c.name, times.front(), times[times.size() / 2], viewer.Refs().Count(), viewer.Refs().ShownVerses(),
                privateAfter, privateAfter - privateBefore, PeakWorkingSetMb());
    std::fflush(stdout);
  }

  // A step on the page of 50 references: the link through the window, and
  // the page's text alone, built for the one reference or all over again.
  PutTextOnClipboard(Repeated(L"Ps 117; "));
  for (MSG msg; !viewer.Showing();)
    if (!Application->ProcessMessage(msg)) Sleep(1);
  bool handled = false;
  int k = 0;
  const double click = bench::BestMilliseconds(10, [&] {
    viewer.htmlHotSpotClick(viewer.html, (++k % 2 ? "n" : "p") + std::string("25_0"), handled);
    UpdateWindow(viewer.html->Handle());
  });
  TClipboardReferences& refs = viewer.Refs();
  const double one = bench::BestMilliseconds(20, [&] {
    refs.Step(25, 0, ++k % 2 ? 1 : -1);
    refs.RebuildReference(25, *kjv, true, "Copy");
  });
  const double all = bench::BestMilliseconds(20, [&] {
    refs.Step(25, 0, ++k % 2 ? 1 : -1);
    refs.BuildHtml(*kjv, true, "Copy");
  });
  std::printf("a step on the page of %d references: %.2f ms through the link (page reloaded); its text %.3f ms "
              "(one reference built) against %.3f ms (the whole page built)\n",
              refs.Count(), click, one, all);
  return 0;
}
