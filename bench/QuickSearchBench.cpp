// The quick search in the reader's main window (1100 x 760, the King James
// module, the Default theme): the time from Enter in the search box to the
// result list painted, for a common word ("lord", several thousand verses),
// a word of a few hundred verses ("lamb") and a rare name ("Melchizedek").
// Each search runs 15 times with the list showing the last results (as one
// search follows another); best and median are printed, with the module
// search alone for comparison, and the first search after the list was
// cleared (the list window is made anew with its column headers), and the
// common word searched after another word, so that the list's count changes.
// Target: under 30 ms for the common word.
// Usage: QuickSearchBench; the module comes from tests/data.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "bench/BenchSupport.h"
#include "core/lang/CoreLang.h"
#include "core/modules/Volume.h"
#include "core/modules/VolumeManager.h"
#include "core/settings/Globals.h"
#include "platform/gui/Application.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Win.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Unicode.h"
#include "themes/CbxDefaultTheme.h"
#include "themes/CbxNexus.h"
#include "themes/CbxTheme.h"
#include "ui/mainwindow/MainForm.h"
#include "ui/search/QuickSearch.h"

int main() {
  Application->Initialize(GetModuleHandleW(nullptr));
  const std::string folder =
      bench::ReaderProgramFolder("lexaro-quicksearch-bench", "pos.Left=0\r\npos.Top=0\r\npos.Width=1100\r\npos.Height=760\r\n");
  if (folder.empty()) return 1;
  core::lang::EnsureCoreLang();
  InitGlobals(folder);
  RegisterTheme("Default", MakeDefaultTheme);
  CreateThemeNexus("Default");
  CreateVolumeManager();
  {
    // No box waits for a click (the notes store is not opened here).
    Application->OnMessageBox = [](const std::wstring&, const std::wstring&, UINT) { return IDOK; };
    TMainReaderForm form(nullptr);
    form.Show();
    Application->ProcessMessages();
    TQuickSearch& search = *form.QuickSearch;
    TVolume& kjv = *form.CurrentVolume();
    for (const wchar_t* word : {L"lord", L"lamb", L"Melchizedek"}) {
      std::vector<double> times, fills;
      // The list once cleared (its column headers go, which makes the list
      // window anew at the next search): the first search is timed apart.
      search.cmdQuickSearchCloseClick(nullptr);
      double first = 0;
      for (int run = 0; run < 16; ++run) {
        RedrawWindow(form.Handle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
        Application->ProcessMessages();
        search.Box().SetTextW(word);
        const auto start = std::chrono::steady_clock::now();
        WORD key = VK_RETURN;
        search.txtQuickSearchKeyDown(search.txtQuickSearch, key, 0);
        fills.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        RedrawWindow(form.Handle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (run == 0) {
          first = ms;
          fills.clear();
        } else {
          times.push_back(ms);
        }
      }
      std::sort(times.begin(), times.end());
      std::sort(fills.begin(), fills.end());
      const std::string pattern = WideToUtf8(word);
      const double alone = bench::BestMilliseconds(15, [&] {
        int verses = 32000, hits = 0;
        TVsRefArray found;
        kjv.Search(pattern, verses, hits, found);
      });
      std::printf("%-12s %5d verses: Enter to the list painted best %7.2f ms, median %7.2f ms "
                  "(the search with the list filled %7.2f ms, the module search alone %7.2f ms)\n",
                  pattern.c_str(), search.RowCount(), times.front(), times[times.size() / 2],
                  fills[fills.size() / 2], alone);
      std::printf("%-12s first search after clearing: %7.2f ms\n", "", first);
      std::fflush(stdout);
    }
    {
      // One search after another of a different word: the list's count
      // changes each time (the runs above give the same count again).
      std::vector<double> times;
      for (int run = 0; run < 32; ++run) {
        RedrawWindow(form.Handle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
        Application->ProcessMessages();
        const bool common = run % 2 == 1;
        search.Box().SetTextW(common ? L"lord" : L"lamb");
        const auto start = std::chrono::steady_clock::now();
        WORD key = VK_RETURN;
        search.txtQuickSearchKeyDown(search.txtQuickSearch, key, 0);
        RedrawWindow(form.Handle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
        if (common && run > 1)
          times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
      }
      std::sort(times.begin(), times.end());
      std::printf("lord after lamb (%5d verses after 175): best %7.2f ms, median %7.2f ms\n", search.RowCount(),
                  times.front(), times[times.size() / 2]);
    }
    {
      // Where the time goes: the messages of a few searches of the common
      // word after another word (both searches), and what runs outside them.
      bench::TMessageProfile profile;
      double all = 0;
      const int runs = 6;
      for (int run = 0; run < 2 * runs; ++run) {
        RedrawWindow(form.Handle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
        Application->ProcessMessages();
        search.Box().SetTextW(run % 2 == 1 ? L"lord" : L"lamb");
        const auto start = std::chrono::steady_clock::now();
        WORD key = VK_RETURN;
        search.txtQuickSearchKeyDown(search.txtQuickSearch, key, 0);
        RedrawWindow(form.Handle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
        all += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      }
      std::printf("lamb then lord, %d times over, profiled: %.2f ms a pair, %.2f ms of it outside messages\n", runs,
                  all / runs, (all - profile.OutermostMs()) / runs);
      profile.Print("the messages of those searches, over all pairs", 1.0);
    }
    std::printf("target: under 30 ms for the common word\n");
    Application->OnMessageBox = nullptr;
  }
  FreeVolumeManager();
  FreeThemeNexus();
  FinalizeGlobals();
  return 0;
}
