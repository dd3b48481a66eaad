// The cost of judging marks in the edits' text, in milliseconds (the best
// of the runs): a letter followed by a long run of its points (what a
// paste of combining marks in a row gives), and a chapter's worth of
// pointed Hebrew words, each scanned whole, cleared of marks with no base,
// and changed at its end. A run of n marks costs n steps, not n squared.
// Usage: MarkBasesBench
#include <cstdio>
#include <string>

#include "bench/BenchSupport.h"
#include "platform/rtl/MarkBases.h"

namespace {

void Measure(const char* name, const std::wstring& text) {
  volatile size_t sink = 0;
  const double scan = bench::BestMilliseconds(5, [&] { sink = sink + FindMarkWithoutBase(text); });
  const double clear = bench::BestMilliseconds(5, [&] { sink = sink + WithoutMarksWithoutBase(text).size(); });
  const double change = bench::BestMilliseconds(5, [&] {
    TTextChange typed{text.size(), text.size(), L"\u05B7"};
    sink = sink + MendChange(text, typed);
  });
  std::printf("%-34s %8zu chars   scan %8.2f ms   clear %8.2f ms   change at end %8.2f ms\n", name, text.size(), scan,
              clear, change);
}

} // namespace

int main() {
  for (size_t marks : {1000u, 10000u, 50000u}) {
    std::wstring run = L"\u05D1" + std::wstring(marks, L'\u05B0');
    char name[64];
    std::snprintf(name, sizeof name, "one letter and %zu points", marks);
    Measure(name, run);
  }
  std::wstring words;
  while (words.size() < 100000) words += L"\u05D1\u05BC\u05B0\u05E8\u05B5\u05D0\u05E9\u05C1\u05B4\u05D9\u05EA ";
  Measure("pointed words", words);
  return 0;
}
