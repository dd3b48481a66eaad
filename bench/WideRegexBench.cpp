// Timing of TWideRegex scanning a large text (the whole KJV module when the
// the test data is there, else generated text) with ExecNext, for a few kinds
// of expression. Prints figures; asserts nothing.
#include <chrono>
#include <cstdio>
#include <string>

#include "bench/BenchSupport.h"
#include "core/regex/WideRegex.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

std::wstring LoadText() {
  const std::string path = bench::ModuleFolder() + "kjv.ont";
  const std::string bytes = FileExists(path) ? bench::ReadWholeFile(path) : std::string();
  std::wstring text;
  if (!bytes.empty()) {
    std::printf("text: %s\n", path.c_str());
    text.reserve(bytes.size());
    for (unsigned char c : bytes) text += c == 0 ? L' ' : wchar_t(c);
    return text;
  }
  std::printf("text: generated (no %s)\n", path.c_str());
  const wchar_t* words[] = {L"And ", L"the ", L"LORD ", L"said ", L"unto ", L"Moses, ", L"grace ", L"thereof ", L"\r\n"};
  for (int i = 0; i < 800000; ++i) text += words[(i * 7 + i / 13) % 9];
  return text;
}

} // namespace

int main() {
  const std::wstring text = LoadText();
  std::printf("%zu characters\n", text.size());
  const struct {
    const wchar_t* expression;
    bool caseless;
  } cases[] = {
      {L"LORD", false},                 // literal: first-character hint
      {L"lord", true},                  // caseless literal: every position tried
      {L"\\bgr[ae]ce\\b", false},
      {L"love|mercy", false},           // alternation
      {L"(\\w+)eth\\b", false},         // repetition and a group
      {L"(?m-s)^.*\\bAmen\\.?\\s*$", false}, // multi-line anchors, whole lines
  };
  for (const auto& c : cases) {
    TWideRegex re;
    re.SetExpression(c.expression);
    if (c.caseless) re.SwitchModifier(rmI, true);
    const auto t = std::chrono::steady_clock::now();
    int hits = 0;
    try {
      if (re.Exec(text))
        do ++hits;
        while (re.ExecNext());
    } catch (const EWideRegex& e) {
      std::printf("  error: %s\n", e.Message().c_str());
    }
    const double secs = Seconds(t);
    std::string name;
    for (const wchar_t* p = c.expression; *p; ++p) name += char(*p);
    std::printf("%-28s %s %7d hits  %8.1f ms  %6.1f MB/s\n", name.c_str(), c.caseless ? "i" : " ", hits, secs * 1e3,
                double(text.size() * 2) / secs / 1e6);
  }
  return 0;
}
