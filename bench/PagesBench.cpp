// Time to build the largest chapter page, Psalm 119 (176 verses) from the
// King James module, in rows and in paragraphs, and of a three-module
// parallel page of it, in milliseconds per page. The module is copied to a
// temporary folder so that its index can be built beside it.
// Usage: PagesBench [path of kjv.ont]; by default tests/data
// found through LEXARO_SOURCE_DIR.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/BenchSupport.h"
#include "core/lang/CoreLang.h"
#include "core/modules/Model.h"
#include "core/modules/ModuleIndex.h"
#include "core/modules/Volume.h"
#include "core/pages/HtmlPages.h"
#include "core/settings/Globals.h"
#include "core/settings/Types.h"
#include "core/settings/Versification.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/StringList.h"

namespace {

// The mean over all calls from one pair of clock readings, so a slow first call is spread out, not
// dropped: with 200 repeats, 40 ms extra on the first adds 0.2 ms to the figure. The repeats must
// be above zero, as they divide the total.
template <class F>
double MillisecondsPerCall(int repeats, F&& run) {
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < repeats; ++i) run();
  std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
  return elapsed.count() / repeats;
}

} // namespace

int main(int argc, char** argv) {
  // The argument names the module file itself, not its folder. The default appends the file name
  // directly, so the module folder has to end in a separator.
  std::string source = argc > 1 ? argv[1] : bench::ModuleFolder() + "kjv.ont";
  if (source.empty() || !FileExists(source)) {
    std::printf("PagesBench: kjv.ont not found (give its path or set LEXARO_SOURCE_DIR)\n");
    return 1;
  }
  try {
    std::string folder = IncludeTrailingPathDelimiter(GetTempDir()) + "lexaro-pages-bench\\";
    ForceDirectories(folder);
    core::lang::EnsureCoreLang();
    InitGlobals(folder);
    std::string path = folder + "kjv.ont";
    {
      // The inner block destroys both streams, so the copy is complete and closed before the index
      // is built from it.
      TFileStream in(source, fmOpenRead | fmShareDenyNone);
      TFileStream out(path, fmCreate);
      out.CopyFrom(in, 0);
    }
    TIndexHeader header;
    BuildModuleIndex(path, header);
    TVolume kjv(path, mkWholeBible);

    TVsRef current;
    // The cast keeps the value: verse numbers over the whole Bible end at 31102, below the 32767
    // that int16_t holds.
    current.Verse = static_cast<int16_t>(GlobalUtils::VerseIndex(19, 119, 105));
    TStringList lines;
    TLineCounter counter;
    constexpr int repeats = 200;
    size_t size = 0;
    double rows = MillisecondsPerCall(repeats, [&] {
      // Reading the size is inside the timed call, so the rows figure also holds the cost of
      // Text(), which the two figures below leave out.
      HtmlPages::BuildChapterHtml(lines, kjv, current, counter, fmUnder, true, false, true);
      size = lines.Text().size();
    });
    std::printf("Psalm 119, rows:        %7.3f ms per page (%zu bytes, target under 5 ms)\n", rows, size);
    double paragraphs = MillisecondsPerCall(repeats, [&] {
      HtmlPages::BuildChapterParagraphHtml(lines, kjv, current, counter, fmNone, true, false, true);
    });
    std::printf("Psalm 119, paragraphs:  %7.3f ms per page\n", paragraphs);
    // One open volume fills all three columns, so no second or third module is opened or indexed.
    std::vector<TVolume*> three = {&kjv, &kjv, &kjv};
    double parallel = MillisecondsPerCall(repeats, [&] {
      HtmlPages::BuildParallelChapterHtml(lines, three, GlobalUtils::ChapterIndex(19, 119), counter, current.Verse,
                                          fmColumn, false, true);
    });
    std::printf("Psalm 119, 3 parallel:  %7.3f ms per page\n", parallel);
    FinalizeGlobals();
    TbsCoreLang::GetCoreLang()->ChangeLanguage("");
    DeleteFile(path);
    DeleteFile(IndexFileName(path));
    DeleteFile(folder + "config.ini");
    DeleteFile(folder + "english.lng");
    // Comes last because a folder must be empty to be removed.
    RemoveDir(folder);
  } catch (const Exception& e) {
    std::printf("PagesBench: %s\n", e.Message().c_str());
    return 1;
  }
  return 0;
}
