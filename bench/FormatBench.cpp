// Format throughput on the shapes the HTML page builders use: short
// patterns with a few integers and strings, and zero-padded score keys.
#include <chrono>
#include <cstdio>
#include <string>

#include "platform/rtl/Format.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Unicode.h"

namespace {

// Body's results are added up and the sum printed, so the compiler cannot drop the calls as
// unused. The loop and the addition are timed too. 0.25 seconds for 1,000,000 calls prints as
// 250.0 ns.
template <class F>
void Measure(const char* name, int count, F&& body) {
  size_t sink = 0;
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) sink += body(i);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%-34s %8.1f ns/call  (%zu)\n", name, seconds * 1e9 / count, sink);
}

} // namespace

int main() {
  const int n = 1000000;
  std::string book = "Genesis";
  Measure("Format link line", n, [&](int i) {
    return Format("<a href=ch_%d>%s %d</a>&nbsp;|&nbsp;", {i, book, i % 50}).size();
  });
  Measure("Format %.11d score key", n, [](int i) { return Format("%.11d", {i}).size(); });
  // The mask keeps the first value within two hex digits: i = 300 gives 44, which is 2c.
  Measure("Format colour #%2x%2x%2x", n, [](int i) { return Format("#%2x%2x%2x", {i & 255, 0, 255}).size(); });
  Measure("Format %.2f", n, [](int i) { return Format("%.2f", {i * 0.01}).size(); });
  Measure("FormatW link line", n, [&](int i) {
    return FormatW(L"<a href=ch_%d>%s %d</a>", {i, L"Genesis", i % 50}).size();
  });
  Measure("IntToStr", n, [](int i) { return IntToStr(i).size(); });
  // The sum peaks at 123456 + 999999 = 1123455, well within an int.
  Measure("StrToInt", n, [](int i) { return static_cast<size_t>(StrToIntDef(" 123456", 0) + i); });
  // Two-byte and three-byte UTF-8 sequences are mixed here, written as escapes so that the source
  // file's encoding cannot change them.
  std::string verse = "\xce\x95\xce\xbd \xe1\xbc\x80\xcf\x81\xcf\x87\xe1\xbf\x87 \xe1\xbc\xa6\xce\xbd \xe1\xbd\x81 \xce\xbb\xcf\x8c\xce\xb3\xce\xbf\xcf\x82";
  // One call is the whole round trip, so the figure covers both conversions.
  Measure("Utf8ToWide+WideToUtf8 (verse)", n, [&](int) { return WideToUtf8(Utf8ToWide(verse)).size(); });
  return 0;
}
