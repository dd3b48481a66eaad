// Whole-Bible search times over the real modules, through TVolume::Search
// (8-bit kjv.ont) and TVolume::SearchWide (UTF-8 kjvs.ont, UTF-16
// rv1909.nt) as the reader calls them: a common word, a rare word, a phrase
// and a regular expression with alternation. Each figure is the best of
// several runs on an open module that was searched before, as when the user
// searches again; the first search after opening a module is timed apart,
// with the size of the text copy it makes. Takes the module folder as its
// argument; by default tests/data of the source tree.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "core/lang/CoreLang.h"
#include "core/modules/ModuleIndex.h"
#include "core/modules/Volume.h"
#include "core/search/SearchText.h"
#include "core/settings/Globals.h"
#include "core/settings/Types.h"
#include "core/settings/Versification.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Unicode.h"

namespace {

using Clock = std::chrono::steady_clock;
using bench::BestMilliseconds;

struct TQuery {
  const char* What;
  std::string Pattern; // UTF-8
};

} // namespace

int main(int argc, char** argv) {
  const std::string source = IncludeTrailingBackslash(argc > 1 ? argv[1] : bench::ModuleFolder());
  const struct {
    const char* file;
    ModuleKind kind;
    std::vector<TQuery> queries;
  } modules[] = {
      {"kjv.ont", mkWholeBible,
       {{"common word \"the\"", "the"},
        {"rare word \"Methuselah\"", "Methuselah"},
        {"phrase \"in the beginning\"", "in the beginning"},
        {"alternation \"faith|hope|charity\"", "faith|hope|charity"}}},
      {"kjvs.ont", mkWholeBible,
       {{"common word \"the\"", "the"},
        {"rare word \"Methuselah\"", "Methuselah"},
        {"phrase \"in the beginning\"", "in the beginning"},
        {"alternation \"faith|hope|charity\"", "faith|hope|charity"}}},
      {"rv1909.nt", mkNewTestament,
       {{"common word \"que\"", "que"},
        {"rare word \"Zaqueo\"", "Zaqueo"},
        {"phrase \"el reino de los cielos\"", "el reino de los cielos"},
        {"alternation \"fe|esperanza|caridad\"", "fe|esperanza|caridad"}}},
  };
  const std::string work = GetTempDir() + "lexaro-search-bench\\";
  ForceDirectories(work);
  for (const auto& m : modules) {
    if (!CopyFile(source + m.file, work + m.file, false)) {
      std::printf("cannot copy %s%s\n", source.c_str(), m.file);
      return 1;
    }
    TIndexHeader header;
    BuildModuleIndex(work + m.file, header);
  }
  core::lang::EnsureCoreLang();
  InitGlobals(work);

  for (const auto& m : modules) {
    {
      // The very first search of an opened module also makes the module's
      // tag-free copy that every later search runs over.
      TVolume opened(work + m.file, m.kind);
      int verses = BibleVerses, hits = 0;
      TVsRefArray result;
      const auto start = Clock::now();
      if (opened.IsUnicode()) opened.SearchWide(Utf8ToWide(m.queries[1].Pattern), verses, hits, result);
      else opened.Search(m.queries[1].Pattern, verses, hits, result);
      const double first = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      std::printf("%-10s first search after opening (the copy made)             %8.2f ms, copy %.2f MB\n", m.file,
                  first, double(opened.SearchTextBytes()) / (1024.0 * 1024.0));
    }
    TVolume volume(work + m.file, m.kind);
    // What every search pays before matching: each verse read through the book cache.
    size_t bytes = 0;
    const double read = BestMilliseconds(10, [&] {
      for (int v = ModuleFirstVerse(m.kind); v <= ModuleLastVerse(m.kind); ++v) bytes += volume.GetRaw(v).size();
    });
    std::printf("%-10s reading every verse's bytes (no search)              %8.2f ms\n", m.file, read);
    for (const TQuery& q : m.queries) {
      int verses = 0, hits = 0;
      const auto search = [&](TVsRefArray& result) {
        verses = BibleVerses;
        if (volume.IsUnicode()) volume.SearchWide(Utf8ToWide(q.Pattern), verses, hits, result);
        else volume.Search(q.Pattern, verses, hits, result);
      };
      // A first search fills a new result; a search again refills the
      // reader's result of the one before.
      double fresh = 1e30;
      for (int i = 0; i < 10; ++i) {
        TVsRefArray result;
        const auto start = Clock::now();
        search(result);
        fresh = std::min(fresh, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      }
      TVsRefArray kept;
      const double again = BestMilliseconds(10, [&] { search(kept); });
      std::printf("%-10s %-7s %-38s %8.2f ms first, %8.2f ms again  %5d verses %6d hits%s\n", m.file,
                  volume.IsUnicode() ? (volume.IsUtf8() ? "UTF-8" : "UTF-16") : "8-bit", q.What, fresh, again, verses,
                  hits, hits > 10000 && volume.IsUnicode() ? " (stopped past 10,000 hits)" : "");
    }
  }
  // The four kinds of search a reader makes most, as the reader repeats
  // them (the result of the search before refilled): best and median of 10.
  {
    const struct {
      const char* file;
      ModuleKind kind;
      const char* queries[4][2];
    } everyday[] = {
        {"kjv.ont", mkWholeBible,
         {{"common word \"lord\"", "lord"},
          {"rare word \"Methuselah\"", "Methuselah"},
          {"phrase \"in the beginning\"", "in the beginning"},
          {"class \"gr[ae]ce\"", "gr[ae]ce"}}},
        {"kjvs.ont", mkWholeBible,
         {{"common word \"lord\"", "lord"},
          {"rare word \"Methuselah\"", "Methuselah"},
          {"phrase \"in the beginning\"", "in the beginning"},
          {"class \"gr[ae]ce\"", "gr[ae]ce"}}},
    };
    for (const auto& m : everyday) {
      TVolume volume(work + m.file, m.kind);
      TVsRefArray kept;
      for (const auto& q : m.queries) {
        int verses = 0, hits = 0;
        // A search into a new result, and one that refills the result of
        // the search before, as the reader's search box does.
        for (const bool again : {false, true}) {
          std::vector<double> times;
          for (int i = 0; i < 11; ++i) {
            TVsRefArray fresh;
            TVsRefArray& result = again ? kept : fresh;
            verses = BibleVerses;
            const auto start = Clock::now();
            if (volume.IsUnicode()) volume.SearchWide(Utf8ToWide(q[1]), verses, hits, result);
            else volume.Search(q[1], verses, hits, result);
            if (i > 0) times.push_back(bench::MillisecondsSince(start));
          }
          const std::string what = std::string(m.file) + " " + q[0] + " (" + std::to_string(verses) + " verses)" +
                                   (again ? " again" : " new");
          bench::PrintBestAndMedian(what.c_str(), times);
        }
      }
    }
  }
  // What a common word costs beyond finding it: the same word found in a
  // lower-cased copy of the module's verses by the search's own scan
  // alone, each place counted and nothing built.
  {
    TVolume volume(work + "kjv.ont", mkWholeBible);
    std::string text;
    for (int v = ModuleFirstVerse(mkWholeBible); v <= ModuleLastVerse(mkWholeBible); ++v) {
      text.append(volume.GetRaw(v));
      text.push_back('\n');
    }
    for (char& c : text) c = c >= 'A' && c <= 'Z' ? char(c + 32) : c;
    size_t found = 0;
    std::vector<double> times;
    for (int i = 0; i < 11; ++i) {
      const auto start = Clock::now();
      found = 0;
      for (size_t at = FindBytes(text, "lord", 0); at != std::string::npos; at = FindBytes(text, "lord", at + 4)) ++found;
      if (i > 0) times.push_back(bench::MillisecondsSince(start));
    }
    const std::string what = "kjv.ont scan alone for \"lord\" (" + std::to_string(found) + " places, tags kept)";
    bench::PrintBestAndMedian(what.c_str(), times);
  }
  // Patterns that make a backtracking engine work hard, and patterns whose
  // answer is every verse: each search ends with its result or is stopped
  // at TVolume::SearchStepLimit steps of matching (or by PCRE's match limit
  // on one verse); the time is what the user waits, the steps what bounds
  // it on every machine alike.
  {
    TVolume volume(work + "kjv.ont", mkWholeBible);
    for (const char* pattern : {".", "[a-z]", "\\w", "e", "(a|\\w|\\s)*day", "a.*?b.*?c.*?d.*?e.*?f.*?xq", "(.*a){6}x",
                                "(\\w+\\s?)*z", "((a|e)+)+x", "(.*?,){11}P"}) {
      int verses = BibleVerses, hits = 0;
      TVsRefArray result;
      std::string outcome;
      const auto start = Clock::now();
      try {
        volume.Search(pattern, verses, hits, result);
        outcome = std::to_string(verses) + " verses";
      } catch (const ESearchStopped& e) {
        outcome = "stopped: " + e.Message().substr(0, 60);
      }
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      std::printf("kjv.ont    8-bit   pattern %-30s %9.1f ms %12llu steps  %s\n", pattern, ms,
                  static_cast<unsigned long long>(volume.SearchSteps()), outcome.c_str());
    }
  }
  // The floor under a common word: the result alone, one entry with two hit
  // arrays per verse found, built and freed as a search builds and frees it.
  const std::vector<int32_t> starts = {0, 10, 20, 30}, ends = {3, 13, 23, 33};
  const double floor = BestMilliseconds(10, [&] {
    TVsRefArray result;
    result.reserve(BibleVerses + 1);
    for (int v = 1; v <= 27997; ++v) {
      TVsRef& ref = result.emplace_back();
      ref.Verse = static_cast<int16_t>(v);
      ref.HitStarts.assign(starts.begin(), starts.end());
      ref.HitEnds.assign(ends.begin(), ends.end());
    }
  });
  std::printf("result arrays alone for 27997 verses (no reading, no matching)   %8.2f ms\n", floor);
  std::printf("target: a common word over the whole KJV (kjv.ont) under 5 ms\n");

  FinalizeGlobals();
  for (const auto& m : modules) {
    DeleteFile(work + m.file);
    DeleteFile(work + m.file + ".idx");
  }
  DeleteFile(work + "config.ini");
  DeleteFile(work + "english.lng");
  RemoveDir(work);
  return 0;
}
