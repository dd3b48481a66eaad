/*
 * Turns a book's number and name into its caption, and a verse into its sibling indexes in the
 * tree, by calculation alone, without touching a control.
 */
#include "ui/navigation/BibleTreeRules.h"

#include "core/settings/Versification.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"

std::wstring NumberedBookCaption(const std::wstring& format, int book, const std::wstring& name) {
  const size_t number = format.find(L"%d"), text = format.find(L"%s");
  if (number == std::wstring::npos || text == std::wstring::npos) return name;
  // The trial is the real call: a format is only refused when the values it
  // will get do not fit it.
  try {
    return number < text ? FormatW(format, {book, name}) : FormatW(format, {name, book});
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
  // Row counts from 1 at the chapter's first verse. A notes verse before the chapter gives 0 or
  // less and one past its end is set to 0; both end as index 0. The chapter's third verse gives
  // row 3, so index 2.
  int row = notesVerse - GlobalUtils::ChapterFirstVerse(chapter) + 1;
  if (row > VerseCounts[chapter]) row = 0;
  path.Book = book - first;
  path.Chapter = chapter - BookStartChapters[book];
  path.Verse = row < 1 ? 0 : row - 1;
  return true;
}
