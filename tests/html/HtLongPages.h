// Long pages of the constructs the reader shows, built to any length from
// the reader's own chapter page, for the painting tests and benchmarks: the
// verses of a page in rows (one table row a verse), lines ended by a bare
// CR inside PRE, and an ordered list numbered in roman numerals.
#pragma once

#include <string>

namespace htmltest {

// The reader's page in rows (tests/core/pages/golden/ps119-rows.html) with
// verses rows: its heading and chapter links, then its plain verse rows
// (all but the first, which is marked as the current verse) over and over,
// each with an anchor of its own, then its closing links.
inline std::string VersesInRows(const std::string& chapterPage, int verses) {
  const size_t tableStart = chapterPage.find("<table cellspacing=1");
  const size_t firstRow = chapterPage.find("<tr>", tableStart);
  const size_t secondRow = chapterPage.find("<tr>", firstRow + 4);
  const size_t tableEnd = chapterPage.find("</table><br>", secondRow);
  if (tableStart == std::string::npos || secondRow == std::string::npos || tableEnd == std::string::npos) return {};
  const std::string head = chapterPage.substr(0, firstRow);
  const std::string rows = chapterPage.substr(secondRow, tableEnd - secondRow);
  std::string page = head;
  page.reserve(head.size() + rows.size() * (static_cast<size_t>(verses) / 175 + 1) + 1024);
  size_t at = 0;
  for (int verse = 0; verse < verses; ++verse) {
    const size_t next = rows.find("<tr>", at + 4);
    const size_t end = next == std::string::npos ? rows.size() : next;
    std::string row = rows.substr(at, end - at);
    // Each verse an anchor of its own, as a long page has.
    if (const size_t name = row.find("name=#v_"); name != std::string::npos) {
      const size_t digits = name + 8, stop = row.find('>', digits);
      row.replace(digits, stop - digits, std::to_string(verse));
    }
    page += row;
    at = next == std::string::npos ? 0 : next;
  }
  page += chapterPage.substr(tableEnd);
  return page;
}

// lines lines of text inside PRE, each ended by a bare CR.
inline std::string LinesInPre(int lines) {
  std::string page = "<pre>";
  for (int i = 0; i < lines; ++i) page += "line " + std::to_string(i) + " of the preformatted text\r";
  return page + "</pre>";
}

// An ordered list of items items numbered I, II, III...
inline std::string RomanList(int items) {
  std::string page = "<ol type=I>";
  for (int i = 1; i <= items; ++i) page += "<li>Item " + std::to_string(i) + " of the list, numbered in roman numerals\r";
  return page + "</ol>";
}

} // namespace htmltest
