// Link texts of the pages and the verse-link parser.
#include "core/pages/Links.h"

#include "core/modules/Volume.h"
#include "core/settings/Versification.h"

namespace {

std::string Join(std::string_view prefix, int number) { return std::string(prefix) + std::to_string(number); }

// Changes only A to Z; bytes of other letters pass through unchanged, whatever the locale.
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameTextAscii(std::string_view a, std::string_view b) {
  // Equal lengths are needed before the loop, which indexes both texts by the size of the first.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

// A verse index 1..31102 written in decimal digits; -1 for anything else.
int VerseNumberText(std::string_view text) {
  int n = 0;
  // The empty prefix makes the whole text the number. "007" gives 7, while "", "0", "+5" and
  // "31103" give -1.
  if (!PageLinks::NumberAfter(text, {}, n) || n < 1 || n > BibleVerses) return -1;
  return n;
}

} // namespace

std::string PageLinks::ViewChapter(int chapter) { return Join(ViewChapterPrefix, chapter); }
std::string PageLinks::Chapter(int chapter) { return Join(ChapterPrefix, chapter); }
std::string PageLinks::VerseAnchor(int verse) { return Join(VerseAnchorPrefix, verse); }
std::string PageLinks::ViewSubject(int subjectId) { return Join(ViewSubjectPrefix, subjectId); }
std::string PageLinks::ViewNote(int verse) { return Join(ViewNotePrefix, verse); }
std::string PageLinks::ViewBookSubject(int book) { return Join(ViewBookSubjectPrefix, book); }
std::string PageLinks::AddBookSubject(int book) { return Join(AddBookSubjectPrefix, book); }
std::string PageLinks::ViewChapterSubject(int chapter) { return Join(ViewChapterSubjectPrefix, chapter); }
std::string PageLinks::AddChapterSubject(int chapter) { return Join(AddChapterSubjectPrefix, chapter); }
std::string PageLinks::VerseList(int verseListId) { return Join(VerseListPrefix, verseListId); }
std::string PageLinks::VerseListRow(int row) { return Join(VerseListRowPrefix, row); }
std::string PageLinks::VerseListRowAnchor(int row) { return Join(VerseListRowAnchorPrefix, row); }

std::string PageLinks::Verse(int fromVerse, int toVerse, std::string_view moduleId) {
  std::string link(VersePrefix);
  if (!moduleId.empty()) {
    link += moduleId;
    link += ':';
  }
  link += std::to_string(fromVerse);
  // A toVerse of 0 or equal to fromVerse gives the short form. Verses 5 to 8 with the id "ab" give
  // "v:ab:5-8", and 5 to 5 without an id gives "v:5".
  if (toVerse > fromVerse) link += "-" + std::to_string(toVerse);
  return link;
}

bool PageLinks::NumberAfter(std::string_view link, std::string_view prefix, int& number) {
  // The prefix alone is refused too, so at least one character is left to read as digits.
  if (link.size() <= prefix.size() || link.substr(0, prefix.size()) != prefix) return false;
  std::string_view digits = link.substr(prefix.size());
  // Nine digits reach at most 999999999, which fits an int, so the loop cannot overflow.
  if (digits.size() > 9) return false;
  int n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  // Set only on success; a refused link leaves the caller's value as it was.
  number = n;
  return true;
}

void PageLinks::ParseVerseLink(std::string_view link, const std::vector<TVolume*>& modules, int16_t& fromVerse,
                               int16_t& toVerse, TVolume*& module) {
  fromVerse = -1;
  toVerse = -1;
  if (link.size() < 3) return;
  module = nullptr;
  size_t p = link.rfind(':');
  // In "v:5" the last colon is at 1 and there is no id. In "v:ab:5" it is at 4, so the id is the 2
  // characters from position 2.
  if (p != std::string_view::npos && p > 1) {
    std::string_view id = link.substr(2, p - 2);
    for (TVolume* candidate : modules) {
      if (candidate && SameTextAscii(candidate->Id(), id)) {
        module = candidate;
        break;
      }
    }
  }
  // A link without a colon is read as verses from its first character.
  std::string_view verses = p == std::string_view::npos ? link : link.substr(p + 1);
  size_t dash = verses.find('-');
  int from = VerseNumberText(verses.substr(0, dash));
  if (from < 0) return;
  // The largest index, 31102, fits into int16_t.
  fromVerse = static_cast<int16_t>(from);
  if (dash == std::string_view::npos) return;
  int to = VerseNumberText(verses.substr(dash + 1));
  if (to < 0) return;
  // The end is not compared with the start, so the caller can receive a range that runs backwards.
  toVerse = static_cast<int16_t>(to);
}
