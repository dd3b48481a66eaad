// The HTML pages every view of the reader shows: chapter pages (rows,
// paragraphs, parallel modules), verse-range and search-hit pop-ups, and the
// notes, subject and verse-list pages. Links follow core/pages/Links.h.
// Built from the modules, the notes store (core/pages/NotesStore.h), the
// settings and the messages of the current language; no state of their own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TLineCounter;
class TObjectList;
class TStrings;
class TVolume;
struct TVsRef;

// Footnote modes of the chapter pages.
enum : int16_t {
  fmNone = 0,   // no footnotes
  fmUnder = 1,  // under the verse text
  fmColumn = 2, // in a column of their own
};

class HtmlPages {
public:
  HtmlPages() = delete;

  // ---- chapter pages ----
  // The pages fill lines (cleared first) and the line counter: one entry for
  // the page head, then one per verse row, so that a text position maps to
  // its verse. The chapter is the current verse's; search hits of the current
  // verse are marked. headerAndFooter adds the chapter heading with links to
  // every chapter of the book and the navigation footer.
  static void BuildChapterHtml(TStrings& lines, TVolume& module, const TVsRef& current, TLineCounter& counter,
                               int16_t footnoteMode, bool markNotedVerses, bool withMarkup, bool headerAndFooter);
  // Running text with verse numbers; footnotes are not shown.
  static void BuildChapterParagraphHtml(TStrings& lines, TVolume& module, const TVsRef& current,
                                        TLineCounter& counter, int16_t footnoteMode, bool markNotedVerses,
                                        bool withMarkup, bool headerAndFooter);
  // One column per module; no modules gives the "choose modules" message.
  static void BuildParallelChapterHtml(TStrings& lines, const std::vector<TVolume*>& modules, int chapter,
                                       TLineCounter& counter, int currentVerse, int16_t footnoteMode,
                                       bool withMarkup, bool headerAndFooter);
  // True when no module is Unicode and all share the first one's code page.
  static bool ModulesShareCodePage(const std::vector<TVolume*>& modules);

  // ---- pop-ups (one string without line breaks) ----
  // At most RangeMaxVerses verses from fromVerse; toVerse 0 or less is one
  // verse. A whole page adds html, body and a heading naming the range.
  static constexpr int RangeMaxVerses = 51;
  static std::string BuildVerseRangeHtml(int fromVerse, int toVerse, TVolume& module, bool wholePage,
                                         bool withMarkup);
  // The verse's text with its search hits marked.
  static std::string BuildSearchHitText(const TVsRef& hit, TVolume& module, bool toUtf8, bool withMarkup);
  static std::string BuildSearchHitHtml(const TVsRef& hit, TVolume& module, bool withMarkup);

  // ---- notes and subjects (fragments placed inside the reader's own page) ----
  // General subjects in title order, each a link to the subject.
  static std::string BuildSubjectListHtml();
  // Every verse that has a note, as a link to the note.
  static std::string BuildNoteListHtml();
  // Three columns of the books that have a book subject / of all books, those
  // without a subject as links to create one; a rule between the testaments.
  // bookNameForm picks the book names' alias column (0..3).
  static std::string BuildBookSubjectsHtml(uint8_t bookNameForm);
  static std::string BuildAddBookSubjectHtml(uint8_t bookNameForm);
  // The chapters that have a chapter subject, grouped by book / every
  // chapter of every book, those without a subject as links to create one.
  static std::string BuildChapterSubjectsHtml(uint8_t bookNameForm);
  static std::string BuildAddChapterSubjectHtml(uint8_t bookNameForm);

  // ---- what a note is, and how it is written out ----
  // A verse note, a subject's comments (general, chapter and book) and a
  // footnote are either HTML or text, by one rule for every way out (the
  // pages, the editor's preview, the export, what is pasted into a note):
  // formats 2 and 4 are HTML, 1 and 3 text, and a note without a format (0:
  // not yet told, and every footnote, which keeps none) is HTML when
  // Filters::IsHtml finds a tag of its list in it.
  static bool NoteIsHtml(uint8_t format, std::string_view note);
  static constexpr uint8_t FootnoteFormat = 0;
  // The note as a page shows it: HTML as it stands; text as typed, with its
  // line breaks and the editor's verse links (TextNoteHtml).
  static std::string NoteAsHtml(const std::string& note, bool html);
  // The note as plain text: HTML without its tags; text as typed, the
  // editor's verse links written as their text ("see John 2:1").
  static std::string NoteAsText(const std::string& note, bool html);

  // ---- one note (a whole page in one line) ----
  // A note shows by NoteIsHtml.
  static std::string BuildVerseNoteHtml(int verse, const std::string& note, uint8_t format);
  // title in UTF-8.
  static std::string BuildSubjectNoteHtml(const std::string& title, const std::string& comments, uint8_t format);
  // A note in text format as HTML that shows every character as typed, each
  // CR LF a line break. Only the verse links the note editor writes stay
  // links: "<a href=v:" + target + ">" + text + "</a>", the target
  // unquoted and without blanks (the link's text is shown as typed too).
  static std::string TextNoteHtml(const std::string& note);

  // ---- verse lists ----
  // Each list's title with its id; the page is UTF-8.
  static void BuildVerseListIndexHtml(TStrings& lines, const std::vector<std::pair<std::wstring, int>>& titles);
  // True for no rows, or when every row is of one module that is not Unicode.
  // rows holds TVLEntry items.
  static bool VerseListSingleAnsiModule(const TObjectList* rows);
  // The rows in a grid of columns (at least 1) whose rows alternate black
  // and green; no rows gives the message that explains verse lists.
  static void BuildVerseListHtml(const TObjectList* rows, TStrings& lines, int columns, bool withMarkup);
};
