#include "ui/navigation/BibleTreeRules.h"

#include "core/settings/Versification.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"

std::string NumberedBookCaption(const std::string& format, int book, const std::string& name) {
  const size_t number = format.find("%d"), text = format.find("%s");
  if (number == std::string::npos || text == std::string::npos) return name;
  // The trial is the real call: a format is only refused when the values it
  // will get do not fit it.
  try {
    return number < text ? Format(format, {book, name}) : Format(format, {name, book});
  } catch (const Exception&) {
    return name;
  }
}

bool BibleTreePathOf(int treeKind, int verse, int notesVerse, TBibleTreePath& path) {
  path = {};
  if (verse < 1 || verse > BibleVerses) return false;
  const int chapter = GlobalUtils::VerseToChapter(verse);
  const int book = GlobalUtils::ChapterToBook(chapter);
  const int first = treeKind == 1 ? OldTestamentBooks + 1 : 1;
  const int last = treeKind == 0 ? OldTestamentBooks : BibleBooks;
  if (book < first || book > last) return false;
  int row = notesVerse - GlobalUtils::ChapterFirstVerse(chapter) + 1;
  if (row > VerseCounts[chapter]) row = 0;
  path.Book = book - first;
  path.Chapter = chapter - BookStartChapters[book];
  path.Verse = row < 1 ? 0 : row - 1;
  return true;
}
