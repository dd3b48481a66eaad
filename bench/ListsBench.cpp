// Timing of the lookups the localisation library and the book-name patterns
// lean on: keyed reads from a large in-memory settings file and searches in
// a sorted string list. Prints figures; asserts nothing.
#include <chrono>
#include <cstdio>
#include <string>

#include "platform/rtl/IniFiles.h"
#include "platform/rtl/StringList.h"

namespace {

// Gives fractional seconds, which the callers scale themselves: times 1e3 for milliseconds, or
// times 1e9 over the count for nanoseconds per call.
double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

} // namespace

int main() {
  const int sections = 100, keys = 400, reads = 1000000;
  TStringList lines;
  for (int s = 0; s < sections; ++s) {
    lines.Add("[TForm" + std::to_string(s) + "]");
    for (int k = 0; k < keys; ++k) lines.Add("control" + std::to_string(k) + ".Caption='Text " + std::to_string(k) + "'");
  }
  TMemIniFile ini("");
  auto t = std::chrono::steady_clock::now();
  ini.SetStrings(lines);
  std::printf("TMemIniFile parse %d lines: %.1f ms\n", lines.Count(), Seconds(t) * 1e3);

  t = std::chrono::steady_clock::now();
  size_t total = 0;
  // The names differ in case from the stored ones, so the reads lean on case-blind lookup. Since
  // 100 divides 400, i % keys fixes the section too: i = 437 reads key 37 of section 37, and just
  // 400 of the 40,000 keys are read, 2,500 times each.
  for (int i = 0; i < reads; ++i)
    total += ini.ReadString("tform" + std::to_string(i % sections), "CONTROL" + std::to_string(i % keys) + ".caption", "")
                 .size();
  double secs = Seconds(t);
  std::printf("TMemIniFile ReadString: %.0f ns per read (%zu chars)\n", secs * 1e9 / reads, total);

  TStringList sorted;
  sorted.SetSorted(true);
  sorted.SetDuplicates(dupAccept);
  const int patterns = 5000;
  t = std::chrono::steady_clock::now();
  // 7919 shares no factor with 5000, so each number from 0 to 4999 comes up once, in scattered
  // order: 0, 2919, 838.
  for (int i = 0; i < patterns; ++i) sorted.Add("Pattern" + std::to_string((i * 7919) % patterns));
  std::printf("TStringList sorted Add of %d: %.1f ms\n", patterns, Seconds(t) * 1e3);
  t = std::chrono::steady_clock::now();
  int found = 0, index = 0;
  const int finds = 100000;
  // The numbers run to 9999 but the list stops at 4999, so half the searches look for an absent
  // name.
  for (int i = 0; i < finds; ++i) found += sorted.Find("PATTERN" + std::to_string(i % (2 * patterns)), index);
  std::printf("TStringList Find: %.0f ns per search (%d found)\n", Seconds(t) * 1e9 / finds, found);
  return 0;
}
