// A Bible view on a shown form 1000 x 760 pixels in the Default theme, with
// three whole-Bible modules (the King James module, its Strong's edition and
// a second copy of the first): the time from the key to the page painted
// (the tab clicked, the page built, loaded, laid out, scrolled and the window
// repainted) for
//  - Alt+2 / Alt+1, switching modules on a chapter (Genesis 1, John 3),
//  - Alt+P, the parallel page of the three modules on Psalm 119 (176 verses),
//    from one module's page of it.
// Each is run 15 times (the way back between them not timed); best and median
// are printed. Usage: ModuleTabsBench; the modules come from tests/data.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "core/modules/ModuleIndex.h"
#include "core/modules/Model.h"
#include "core/modules/Volume.h"
#include "core/pages/HtmlPages.h"
#include "platform/rtl/StringList.h"
#include "core/settings/Versification.h"
#include "platform/gui/Application.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Win.h"
#include "themes/CbxDefaultTheme.h"
#include "themes/CbxNexus.h"
#include "themes/CbxTheme.h"
#include "ui/bibleview/BibleView.h"
#include "ui/bibleview/HtmlViewEx.h"
#include "platform/gui/Actions.h"

namespace {

void Paint(TForm& form) { RedrawWindow(form.Handle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN); }

// The key's own work (the tab clicked, the page made and loaded) of the last press.
std::vector<double> KeyWork;

double Press(TfmBibleView& view, TForm& form, WORD key) {
  const auto start = std::chrono::steady_clock::now();
  WORD k = key;
  view.HandleKey(k, ssAlt);
  KeyWork.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  Paint(form);
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void Report(const char* title, std::vector<double> times) {
  std::sort(times.begin(), times.end());
  std::sort(KeyWork.begin(), KeyWork.end());
  std::printf("  %-44s best %7.2f ms, median %7.2f ms (the key's work: median %5.2f ms)\n", title, times.front(),
              times[times.size() / 2], KeyWork[KeyWork.size() / 2]);
  KeyWork.clear();
}

std::string CopyModule(const std::string& from, const std::string& name) {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  const std::string path = std::string(temp) + name;
  if (!CopyFileA(from.c_str(), path.c_str(), FALSE)) return {};
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  TIndexHeader header;
  BuildModuleIndex(path, header);
  return path;
}

} // namespace

int main() {
  Application->Initialize(GetModuleHandleW(nullptr));
  if (!IsThemeRegistered("Default")) RegisterTheme("Default", MakeDefaultTheme);
  CreateThemeNexus("Default");
  const std::string folder = bench::ModuleFolder();
  const std::vector<std::string> paths = {CopyModule(folder + "kjv.ont", "lexaro_tabsbench_a.ont"),
                                          CopyModule(folder + "kjvs.ont", "lexaro_tabsbench_b.ont"),
                                          CopyModule(folder + "kjv.ont", "lexaro_tabsbench_c.ont")};
  for (const std::string& p : paths)
    if (p.empty()) {
      std::printf("kjv.ont and kjvs.ont not found in %s\n", folder.c_str());
      return 1;
    }
  {
    TVolume a(paths[0], mkWholeBible), b(paths[1], mkWholeBible), c(paths[2], mkWholeBible);
    auto* form = new TForm(nullptr);
    form->SetBounds(0, 0, 1000, 760);
    auto* view = new TfmBibleView(form);
    view->SetParent(form);
    view->SetAlign(alClient);
    view->SetModules({&a, &b, &c}, &a, nullptr);
    form->Show();
    view->SetActive(true);
    view->ShowParallelRef(TVsRef{1}, {&a, &b, &c}, false); // the parallel list, fonts and caches made once
    view->ShowModuleVerse(1, &a);
    Application->ProcessMessages();

    std::printf("Module tabs, the key to the page painted (15 runs):\n");
    for (const auto& [title, verse] : {std::pair{"Alt+2 / Alt+1 on Genesis 1 (31 verses)", 1},
                                       std::pair{"Alt+2 / Alt+1 on John 3 (36 verses)", GlobalUtils::VerseIndex(43, 3, 1)}}) {
      view->ShowModuleVerse(verse, &a);
      Paint(*form);
      std::vector<double> times;
      for (int run = 0; run < 15; ++run) times.push_back(Press(*view, *form, run % 2 ? '1' : '2'));
      Report(title, times);
    }
    // Of that, the tab bar alone: the tab ticked and the form repainted.
    {
      std::vector<double> times;
      for (int run = 0; run < 15; ++run) {
        const auto start = std::chrono::steady_clock::now();
        view->SelectTab(run % 2 ? &a : &b, vtSingle);
        Paint(*form);
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        KeyWork.push_back(0);
      }
      Report("  of which the tab ticked and repainted", times);
    }
    const int psalm119 = GlobalUtils::VerseIndex(19, 119, 1);
    std::vector<double> parallel;
    for (int run = 0; run < 15; ++run) {
      view->ShowModuleVerse(psalm119, &a);
      Paint(*form);
      Application->ProcessMessages();
      parallel.push_back(Press(*view, *form, 'P'));
      if (view->ParallelShownList().size() != 3) std::printf("  (the parallel page shows %zu modules)\n", view->ParallelShownList().size());
    }
    Report("Alt+P, three modules on Psalm 119 (176 verses)", parallel);
    // Of the key's work: the page built, and loaded into the viewer (parsed and laid out).
    TStringList lines;
    TLineCounter counter;
    const int chapter = GlobalUtils::VerseToChapter(psalm119);
    const double build = bench::BestMilliseconds(15, [&] {
      HtmlPages::BuildParallelChapterHtml(lines, {&a, &b, &c}, chapter, counter, psalm119, 1, true, true);
    });
    const double load = bench::BestMilliseconds(15, [&] { view->html->LoadFromStrings(lines); });
    // The same load from one module's page of the chapter, as Alt+P does it:
    // the page left is freed first (the viewer's clear alone, then the load).
    std::vector<double> afterSingle, clear, loadAfterClear;
    for (int run = 0; run < 15; ++run) {
      view->ShowModuleVerse(psalm119, &a);
      auto start = std::chrono::steady_clock::now();
      view->html->LoadFromStrings(lines);
      afterSingle.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
      view->ShowModuleVerse(psalm119, &a);
      start = std::chrono::steady_clock::now();
      view->html->Clear();
      const auto cleared = std::chrono::steady_clock::now();
      view->html->LoadFromStrings(lines);
      clear.push_back(std::chrono::duration<double, std::milli>(cleared - start).count());
      loadAfterClear.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - cleared).count());
    }
    for (auto* times : {&afterSingle, &clear, &loadAfterClear}) std::sort(times->begin(), times->end());
    std::printf("  %-44s build %5.2f ms, load %5.2f ms (best)\n", "", build, load);
    std::printf("  %-44s load after one module's page: best %5.2f ms, median %5.2f ms; the old page freed: "
                "best %5.2f ms, median %5.2f ms, then the load: best %5.2f ms\n",
                "", afterSingle.front(), afterSingle[afterSingle.size() / 2], clear.front(), clear[clear.size() / 2],
                loadAfterClear.front());
    // Of the key's work: the parallel page's own button on the navigation
    // bar, shown for the parallel page and hidden for one module's.
    view->ShowModuleVerse(psalm119, &a);
    Paint(*form);
    std::vector<double> button;
    for (int run = 0; run < 15; ++run) {
      const auto start = std::chrono::steady_clock::now();
      view->actParallelSelect->SetVisible(true);
      button.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
      view->actParallelSelect->SetVisible(false);
    }
    std::sort(button.begin(), button.end());
    std::printf("  %-44s the parallel selection button shown on the bar: best %5.2f ms, median %5.2f ms\n", "",
                button.front(), button[button.size() / 2]);
    std::printf("  targets: 16 ms for a module switch, 50 ms for the parallel page of Psalm 119\n");
    delete form;
  }
  FreeThemeNexus();
  for (const std::string& p : paths) {
    DeleteFileA(p.c_str());
    DeleteFileA(IndexFileName(p).c_str());
  }
  return 0;
}
