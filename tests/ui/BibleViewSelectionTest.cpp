// A selection on a page turned into a range of one verse's text, over a fake
// viewer whose page is laid out here: the header row, then one row per verse
// shown as its number, two characters, and its text; each row's source begins
// with markup that shows nothing, as a table row does. A line break inside a
// verse row takes no display position (as the viewer counts), shows in the
// selected text as CR LF and stands for the blanks of the verse at that place.
#include <gtest/gtest.h>

#include <map>

#include "core/modules/Model.h"
#include "ui/bibleview/BibleViewSelection.h"

namespace {

constexpr wchar_t Break = L'|'; // a line break in a shown row

class TFakeViewer : public ISelectionViewer {
public:
  // rows[0] is the header; rows[n] the shown text of verse n (Break marks a
  // line break). Each row's source is its line; line breaks become "<br>".
  explicit TFakeViewer(const std::vector<std::wstring>& rows) {
    std::vector<std::string> lines;
    int source = 0;
    for (size_t r = 0; r < rows.size(); ++r) {
      std::wstring shown = r == 0 ? rows[r] : std::to_wstring(r) + L"- " + rows[r];
      std::string line = "<tr>";
      source += 4;
      for (wchar_t c : shown) {
        if (c == Break) {
          FBreaksBefore.push_back(static_cast<int>(FDisplay.size()));
          line += "<br>";
          source += 4;
          continue;
        }
        FDisplay += c;
        FSource.push_back(source);
        line += static_cast<char>(c);
        ++source;
      }
      lines.push_back(line);
      source += 2; // the line's CR LF
      Rows.AddLines(lines); // the page up to the end of this row
    }
  }
  int SelStart() override { return FSelStart; }
  int SelLength() override { return FSelLength; }
  void SetSelStart(int v) override {
    FSelStart = v;
    FSelLength = 0;
  }
  void SetSelLength(int v) override { FSelLength = v; }
  std::wstring SelText() override {
    int a = FSelStart, b = FSelStart + FSelLength;
    if (a > b) std::swap(a, b);
    std::wstring out;
    for (int d = a; d < b && d < static_cast<int>(FDisplay.size()); ++d) {
      if (d > a && std::find(FBreaksBefore.begin(), FBreaksBefore.end(), d) != FBreaksBefore.end()) out += L"\r\n";
      out += FDisplay[static_cast<size_t>(d)];
    }
    return out;
  }
  // Display position p counts the shown characters from 0.
  int DisplayToSourcePos(int p) override {
    return p >= 0 && p < static_cast<int>(FSource.size()) ? FSource[static_cast<size_t>(p)] : -1;
  }
  // The display offset of the first character at or after source position s.
  int SourceToDisplayPos(int s) override {
    int d = 0;
    while (d < static_cast<int>(FSource.size()) && FSource[static_cast<size_t>(d)] < s) ++d;
    return d;
  }
  // The display offset where needle begins in the row of verse n.
  int Find(int verse, const std::wstring& needle) {
    const std::wstring head = std::to_wstring(verse) + L"- ";
    std::wstring shown = FRowText.at(verse);
    std::erase(shown, Break);
    const size_t row = FDisplay.find(head + shown); // rows are distinct
    return static_cast<int>(row + FDisplay.substr(row).find(needle));
  }
  void Select(int start, int length) {
    FSelStart = start;
    FSelLength = length;
  }
  std::map<int, std::wstring> FRowText;
  TLineCounter Rows;

private:
  std::wstring FDisplay;
  std::vector<int> FSource;
  std::vector<int> FBreaksBefore;
  int FSelStart = 0, FSelLength = 0;
};

constexpr int FirstVerse = 100;

// The module's verse text (tags already gone) and how the page shows it.
const std::map<int, std::wstring> VerseText = {
    {1, L"In the beginning was the Word"},
    {2, L"  Leading blanks here"},
    {3, L"First line  second line"},
    {10, L"Tenth verse text"},
};
std::wstring Shown(int verse) {
  switch (verse) {
  case 2: return L"Leading blanks here";
  case 3: return L"First line|second line";
  default: return VerseText.count(verse) ? VerseText.at(verse) : L"verse " + std::to_wstring(verse);
  }
}

} // namespace

TEST(SelectionInVerse, GivesTheRangeOfTheVersesOwnText) {
  struct TCase {
    const char* What;
    int Verse;               // row the selection begins in
    const wchar_t* From;     // shown text the selection begins at (empty: the row's first character)
    int Length;              // shown characters selected; negative: made from right to left
    bool Ok;
    const wchar_t* Expected; // the verse's own text the range covers
  };
  const TCase cases[] = {
      {"a word", 1, L"beginning", 9, true, L"beginning"},
      {"right to left", 1, L"beginning", -9, true, L"beginning"},
      {"begun in the number", 1, L"", 5, true, L"In"}, // "1- In": the number and two characters dropped
      {"only the number", 1, L"", 3, false, L""},
      {"a verse's last word", 1, L"Word", 4, true, L"Word"},
      {"a whole verse", 10, L"", 20, true, L"Tenth verse text"},
      {"leading blanks of the verse", 2, L"blanks", 6, true, L"blanks"},
      {"over a line break", 3, L"line", 10, true, L"line  second"},
      {"after a line break", 3, L"second", 6, true, L"second"},
      {"two-digit verse", 10, L"verse", 5, true, L"verse"},
      {"two verses", 1, L"Word", 10, false, L""},
      {"header", 0, L"", 4, false, L""},
  };
  for (const TCase& c : cases) {
    std::vector<std::wstring> rows = {L"Genesis 1"};
    for (int v = 1; v <= 12; ++v) rows.push_back(Shown(v));
    TFakeViewer viewer(rows);
    for (int v = 1; v <= 12; ++v) viewer.FRowText[v] = Shown(v);
    int start = 0;
    if (c.Verse == 0) start = 0;
    else if (*c.From) start = viewer.Find(c.Verse, c.From);
    else start = viewer.Find(c.Verse, std::to_wstring(c.Verse) + L"- ");
    if (c.Length < 0) viewer.Select(start - c.Length, c.Length);
    else viewer.Select(start, c.Length);
    TSelectionInVerse r;
    const auto text = [](int verse) {
      const int n = verse - FirstVerse + 1;
      return VerseText.count(n) ? VerseText.at(n) : L"verse " + std::to_wstring(n);
    };
    const bool ok = SelectionInVerse(viewer, viewer.Rows, FirstVerse, 12, text, r);
    ASSERT_EQ(c.Ok, ok) << c.What;
    if (!ok) continue;
    EXPECT_EQ(FirstVerse + c.Verse - 1, r.VerseIndex) << c.What;
    const std::wstring own = text(r.VerseIndex);
    ASSERT_LE(static_cast<size_t>(r.Start + r.TextLength), own.size()) << c.What;
    EXPECT_EQ(std::wstring(c.Expected), own.substr(static_cast<size_t>(r.Start), static_cast<size_t>(r.TextLength)))
        << c.What;
    // The selection to restore shows the same characters (blanks and line breaks aside).
    viewer.Select(r.DisplayStart, r.DisplayLength);
    auto letters = [](std::wstring t) {
      std::erase_if(t, [](wchar_t ch) { return ch == L' ' || ch == L'\r' || ch == L'\n'; });
      return t;
    };
    EXPECT_EQ(letters(c.Expected), letters(viewer.SelText()))
        << c.What;
  }
}

TEST(SelectionInVerse, RowOfAPosition) {
  TFakeViewer viewer({L"Head", L"one", L"two"});
  // "Head" then "1- one" then "2- two", counted from 0.
  const int expected[] = {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 2, 2};
  for (int p = 0; p < 12; ++p) EXPECT_EQ(expected[p], PageRowOfDisplayPos(viewer, viewer.Rows, p)) << p;
}
