// A page under construction as lines, for the builders that hand the
// caller a line list and fill its line counter row by row.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/modules/Model.h"
#include "platform/rtl/StringList.h"

class TPageLineList {
public:
  void Add(std::string line) { FLines.push_back(std::move(line)); }
  void Add(std::string_view line) { FLines.emplace_back(line); }
  void Add(const char* line) { FLines.emplace_back(line); }
  void Add(int number) { FLines.push_back(std::to_string(number)); }
  // One counter entry: the page's text length so far.
  void Count(TLineCounter& counter) const { counter.AddLines(FLines); }
  // Replaces the list's content with the page.
  void MoveTo(TStrings& lines) {
    lines.BeginUpdate();
    lines.Clear();
    for (std::string& line : FLines) lines.Add(line);
    lines.EndUpdate();
    FLines.clear();
  }

private:
  std::vector<std::string> FLines;
};
