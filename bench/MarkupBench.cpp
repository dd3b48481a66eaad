// Cost per verse of the verse markup paths a chapter page takes: module tags
// to HTML, tag stripping for search, rendering a verse's highlight runs (8-bit
// and UTF-16) and marking a search hit, in microseconds per verse.
#include <chrono>
#include <cstdio>
#include <string>

#include "core/modules/TagData.h"
#include "core/text/Filters.h"
#include "core/text/Highlights.h"
#include "platform/rtl/Lists.h"

namespace {

// Returns the mean over all the calls, not the best run, with the loop's own small cost included.
// The count must be above zero, as it is the divisor.
template <class F>
double MicrosecondsPerCall(int repeats, F&& run) {
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < repeats; ++i) run();
  std::chrono::duration<double, std::micro> elapsed = std::chrono::steady_clock::now() - start;
  return elapsed.count() / repeats;
}

} // namespace

int main() {
  const std::string verse =
      "<FI>And<Fi> God said, Let there be light: and there was light.<CM>And God saw the light, that it was "
      "good: and God divided the light from the darkness.<CL><FO>And the evening and the morning were the first "
      "day.<Fo>";
  const std::string plainVerse =
      "For God so loved the world, that he gave his only begotten Son, that whosoever believeth in him should "
      "not perish, but have everlasting life.";
  // Widening byte by byte gives correct UTF-16 only because the verse is plain ASCII; an accented
  // letter in UTF-8 would become two wrong characters.
  const std::wstring wideVerse(verse.begin(), verse.end());
  // The four ranges overlap, so rendering has to cope with several styles in force at once rather
  // than with separate runs.
  TObjectList runs;
  runs.Add(new TTagData("#FFFF00", 4, 60, ttBackground));
  runs.Add(new TTagData(" ", 10, 30, ttBold));
  runs.Add(new TTagData("#FF0000", 20, 90, ttTextColor));
  runs.Add(new TTagData("1px solid blue", 0, 120, ttUnderline));
  constexpr int repeats = 200000;
  // Each result feeds this sum and the exit code depends on it, so the compiler can't drop the
  // measured calls as unused.
  size_t sink = 0;

  // A verse with no tags gives the base cost of the pass, to set against the tagged verse below.
  const double noTags = MicrosecondsPerCall(repeats, [&] { sink += Filters::ModuleTagsToHtml(plainVerse).size(); });
  const double tags = MicrosecondsPerCall(repeats, [&] { sink += Filters::ModuleTagsToHtml(verse).size(); });
  const double strip = MicrosecondsPerCall(repeats, [&] { sink += Filters::StripTags(verse).size(); });
  const double isHtml = MicrosecondsPerCall(repeats, [&] { sink += Filters::IsHtml(verse); });
  const double render = MicrosecondsPerCall(repeats, [&] { sink += HtmlFmt::RenderMarkup(verse, runs).size(); });
  const double renderW = MicrosecondsPerCall(repeats, [&] { sink += HtmlFmt::RenderMarkupW(wideVerse, runs).size(); });
  const double hit = MicrosecondsPerCall(repeats, [&] { sink += HtmlFmt::MarkHit(verse, 30, 45, 65535).size(); });
  // The list is built anew in each call so that every toggle starts from the same two runs,
  // whatever ApplyMarkup does to the list it is given. The figure therefore includes making the
  // list and its two entries. It runs 20,000 times instead of 200,000, and the helper divides by
  // that same smaller count.
  const double merge = MicrosecondsPerCall(repeats / 10, [&] {
    TObjectList work;
    work.Add(new TTagData("#FFFF00", 4, 60, ttBackground));
    work.Add(new TTagData(" ", 10, 30, ttBold));
    sink += HtmlFmt::ApplyMarkup(verse, 20, 50, "", ttBold, work).size();
  });

  std::printf("Verse of %zu bytes with 6 module tags; 4 highlight runs (us per verse)\n", verse.size());
  std::printf("ModuleTagsToHtml, no tags:  %7.3f\n", noTags);
  std::printf("ModuleTagsToHtml:           %7.3f\n", tags);
  std::printf("StripTags:                  %7.3f\n", strip);
  std::printf("IsHtml:                     %7.3f\n", isHtml);
  std::printf("RenderMarkup, 8-bit:        %7.3f\n", render);
  std::printf("RenderMarkup, UTF-16:       %7.3f\n", renderW);
  std::printf("MarkHit:                    %7.3f\n", hit);
  std::printf("ApplyMarkup (bold toggle):  %7.3f\n", merge);
  // A sum above zero gives exit code 0, the normal success.
  return sink == 0;
}
