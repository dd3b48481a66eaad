// A Bible view on a shown form 1000 x 760 pixels with the screen's fonts and
// the King James module: the time from Ctrl+Page Down to the next chapter
// painted (the page built, loaded, laid out, scrolled and the window
// repainted), for ordinary chapters (Genesis 1 to 2, John 3 to 4) and for
// Psalm 118 to 119 (176 verses). Each step is run 15 times from the chapter
// before (Ctrl+Page Up between them, not timed); best and median are printed.
// Usage: BibleViewBench; the module comes from tests/data.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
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
#include "ui/bibleview/BibleView.h"
#include "ui/bibleview/HtmlViewEx.h"

namespace {

double KeyMs = 0, RedrawMs = 0;
bool PrintNextInvalid = false;

void Step(TfmBibleView& view, TForm& form, WORD key) {
  const auto start = std::chrono::steady_clock::now();
  view.HandleKey(key, ssCtrl);
  const auto shown = std::chrono::steady_clock::now();
  if (PrintNextInvalid) {
    bench::PrintInvalidWindows(form.Handle(), "left to repaint by the step");
    PrintNextInvalid = false;
  }
  RedrawWindow(form.Handle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  KeyMs = std::chrono::duration<double, std::milli>(shown - start).count();
  RedrawMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - shown).count();
}

void Measure(TfmBibleView& view, TForm& form, TVolume& module, const char* title, int fromChapter) {
  std::vector<double> times, keys, redraws;
  for (int run = 0; run < 15; ++run) {
    view.ShowModuleVerse(ChapterStartVerses[fromChapter], &module);
    RedrawWindow(form.Handle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    Application->ProcessMessages();
    const auto start = std::chrono::steady_clock::now();
    Step(view, form, VK_NEXT);
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    keys.push_back(KeyMs);
    redraws.push_back(RedrawMs);
  }
  std::sort(times.begin(), times.end());
  std::sort(keys.begin(), keys.end());
  std::sort(redraws.begin(), redraws.end());
  std::printf("  %-30s best %7.2f ms, median %7.2f ms (the key's work %5.2f ms, the repaint %5.2f ms, medians)\n",
              title, times.front(), times[times.size() / 2], keys[keys.size() / 2], redraws[redraws.size() / 2]);
  view.ShowModuleVerse(ChapterStartVerses[fromChapter], &module);
  RedrawWindow(form.Handle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  Application->ProcessMessages();
  PrintNextInvalid = true;
  Step(view, form, VK_NEXT);
  // Where the time goes: the page built, loaded into the viewer (parsed and
  // laid out), the window painted.
  TStringList lines;
  TLineCounter counter;
  TVsRef ref;
  ref.Verse = static_cast<int16_t>(ChapterStartVerses[fromChapter + 1]);
  const double build = bench::BestMilliseconds(
      15, [&] { HtmlPages::BuildChapterHtml(lines, module, ref, counter, 1, true, true, true); });
  const double load = bench::BestMilliseconds(15, [&] { view.html->LoadFromStrings(lines); });
  // The same for chapters the viewer has not measured yet (15 of the next book).
  std::vector<std::unique_ptr<TStringList>> others;
  for (int i = 0; i < 15; ++i) {
    others.push_back(std::make_unique<TStringList>());
    TVsRef other;
    other.Verse = static_cast<int16_t>(ChapterStartVerses[std::min(fromChapter + 40 + i, 1189)]);
    HtmlPages::BuildChapterHtml(*others.back(), module, other, counter, 1, true, true, true);
  }
  size_t next = 0;
  const double loadNew = bench::BestMilliseconds(15, [&] { view.html->LoadFromStrings(*others[next++]); });
  const double paint = bench::BestMilliseconds(15, [&] {
    view.html->PaintPanel()->Invalidate();
    RedrawWindow(form.Handle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  });
  // The first paint of a page just loaded.
  next = 0;
  double paintNew = 1e300;
  for (int i = 0; i < 15; ++i) {
    view.html->LoadFromStrings(*others[static_cast<size_t>(i)]);
    const auto start = std::chrono::steady_clock::now();
    RedrawWindow(form.Handle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    paintNew = std::min(paintNew, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  // Of that first paint, the page's own panel alone (the rest is the other
  // windows of the form that the load made repaint).
  double panelNew = 1e300;
  for (int i = 0; i < 15; ++i) {
    view.html->LoadFromStrings(*others[static_cast<size_t>(i)]);
    const auto start = std::chrono::steady_clock::now();
    RedrawWindow(view.html->PaintPanel()->Handle(), nullptr, nullptr, RDW_UPDATENOW);
    panelNew = std::min(panelNew, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    RedrawWindow(form.Handle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  }
  std::printf("  %-30s build %5.2f ms, load %5.2f ms (a page not seen before %5.2f ms), paint %5.2f ms (a page just "
              "loaded %5.2f ms, its page panel alone %5.2f ms)\n", "", build, load, loadNew, paint, paintNew, panelNew);
}

} // namespace

int main() {
  Application->Initialize(GetModuleHandleW(nullptr));
  const std::string source = bench::ModuleFolder() + "kjv.ont";
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  const std::string path = std::string(temp) + "lexaro_bibleviewbench.ont";
  if (!CopyFileA(source.c_str(), path.c_str(), FALSE)) {
    std::printf("kjv.ont not found at %s\n", source.c_str());
    return 1;
  }
  TIndexHeader header;
  BuildModuleIndex(path, header);
  {
    TVolume kjv(path, mkWholeBible);
    auto* form = new TForm(nullptr);
    form->SetBounds(0, 0, 1000, 760);
    auto* view = new TfmBibleView(form);
    view->SetParent(form);
    view->SetAlign(alClient);
    view->SetModules({&kjv}, &kjv, nullptr);
    form->Show();
    view->ShowModuleVerse(1, &kjv); // fonts and caches made once
    Application->ProcessMessages();
    std::printf("Bible view, Ctrl+Page Down to the next chapter painted (15 runs):\n");
    Measure(*view, *form, kjv, "Genesis 1 -> 2 (25 verses)", 1);
    Measure(*view, *form, kjv, "John 3 -> 4 (54 verses)", GlobalUtils::ChapterIndex(43, 3));
    Measure(*view, *form, kjv, "Psalm 118 -> 119 (176 verses)", GlobalUtils::ChapterIndex(19, 118));
    std::printf("  targets: 16 ms for a chapter, 30 ms for Psalm 119\n");
    delete form;
  }
  DeleteFileA(path.c_str());
  DeleteFileA(IndexFileName(path).c_str());
  return 0;
}
