// Chapter pages (rows, paragraphs, parallel modules) and the verse-range and
// search-hit pop-ups. Every page of a chapter shares its heading with links
// to the book's chapters and its footer with the neighbouring chapters.
#include <algorithm>

#include "core/modules/Model.h"
#include "core/modules/Volume.h"
#include "core/pages/HtmlPages.h"
#include "core/pages/Links.h"
#include "core/pages/NotesStore.h"
#include "core/pages/PageLines.h"
#include "core/pages/PageText.h"
#include "core/settings/Globals.h"
#include "core/settings/Versification.h"
#include "core/text/Filters.h"
#include "core/text/Highlights.h"
#include "core/text/Utils.h"

namespace {

// Written only into pages whose utf8 flag is set; the other pages declare no charset.
const char* const Utf8Meta = "<meta HTTP-EQUIV=\"content-type\" CONTENT=\"text/html; charset=UTF-8\">";
const int HitColor = 65535;
// The verse-range pop-up shows at most this many verses after the first.
const int RangeExtraVerses = HtmlPages::RangeMaxVerses - 1;

std::string Num(int n) { return std::to_string(n); }

// A chapter below 1 becomes 1 and one past the end becomes BibleChapters, so the table lookups in
// ChapterSpan stay within the chapters.
int ClampChapter(int chapter) { return std::clamp(chapter, 1, static_cast<int>(BibleChapters)); }

// A chapter and its verses as indexes that run through the whole Bible, both ends included. The
// number of verse v within the chapter is v - First + 1.
struct TChapterSpan {
  int Chapter = 0;
  int First = 0; // first and last verse index
  int Last = 0;
};

// The chapter is clamped first, so the result's Chapter can differ from the argument; the page
// builders therefore go on with span.Chapter. A chapter that starts at verse 32 and has 25 verses
// gets Last = 32 + 25 - 1 = 56.
TChapterSpan ChapterSpan(int chapter) {
  TChapterSpan span;
  span.Chapter = ClampChapter(chapter);
  span.First = ChapterStartVerses[span.Chapter];
  span.Last = span.First + VerseCounts[span.Chapter] - 1;
  return span;
}

// Verses of the span that carry a note, ascending.
std::vector<int> NotedVerses(const TChapterSpan& span) {
  std::vector<int> verses;
  // Without a notes store the list stays empty, and the page shows no verse as noted.
  if (PagesNotesStore) PagesNotesStore->ListVerseNoteVerses(span.First, span.Last, verses, DefaultNoteSet);
  return verses;
}

// The binary search needs ascending input, which is the order NotedVerses gives. An empty list
// contains nothing, so pages built without markNotedVerses need no test of their own.
bool Contains(const std::vector<int>& sorted, int v) { return std::binary_search(sorted.begin(), sorted.end(), v); }

// Writes the title in an absolutely placed block and the chapter links in the normal flow beside
// it. The chapter must already be in range, because it selects the entry of Books. The anchor
// v_start written here is the target of the footer's middle link.
void AddChapterHeading(TPageLineList& lines, int chapter, bool utf8) {
  int book = GlobalUtils::ChapterToBook(chapter);
  lines.Add("<div style=\"position:absolute;top:0;left:2;\">");
  lines.Add("<table width=100% border=0 cellspacing=0 cellpadding=0><tr><td valign=top nowrap>");
  lines.Add("<font size=+1 color=#990000>");
  lines.Add("<a name=v_start>");
  const std::string& name = Books[book].DisplayName;
  std::string tail = " <b>" + Num(GlobalUtils::ChapterNumber(chapter)) + "</b>";
  lines.Add(PagePlainText(name, utf8) + tail);
  lines.Add("</a></font>");
  lines.Add("</td></tr></table></div>");
  lines.Add("<div align=right>");
  lines.Add("<font size=+1>");
  // Blanks under the absolutely placed title keep the chapter links clear of it.
  int blanks = static_cast<int>(name.size() + tail.size()) - 5;
  // The size counts the 8 characters of " <b>" and "</b>" as well as the visible text. For
  // "Genesis" and chapter 3 that is 7 + 9 - 5 = 11 blanks. A count of zero or less adds none.
  for (int i = 0; i < blanks; ++i) lines.Add("&nbsp;");
  lines.Add("</font>");
  lines.Add("<font size=-1>");
  int first = BookStartChapters[book];
  for (int k = 1; k <= Books[book].ChapterCount; ++k) {
    // k is the chapter's number in its book, and first + k - 1 its index in the whole Bible: in a
    // book that starts at chapter 51, k = 3 stands for 53. The chapter on show is plain bold text
    // instead of a link.
    if (first + k - 1 == chapter) {
      lines.Add("<font color=#990000><b>" + Num(k) + "</b></font> ");
    } else {
      lines.Add("<a href=" + PageLinks::ViewChapter(first + k - 1) + ">");
      lines.Add(Num(k) + "</a>");
    }
  }
  lines.Add("</font></div>");
}

// The first chapter has no previous link and the last no next link; the separators are written
// with those links, so none is left dangling. The middle link needs the anchor from
// AddChapterHeading, which is why the page builders add heading and footer under the same flag.
void AddChapterFooter(TPageLineList& lines, int chapter, bool utf8) {
  lines.Add("<div align=center><font size=-1>");
  if (chapter > 1) {
    lines.Add("<a href=" + PageLinks::Chapter(chapter - 1) + ">");
    // Only the chapter reference is escaped here; the message is joined to the markup as it is.
    lines.Add(PageText("<b>" + LangMessage("rc_btext_prev_chapter") + "</b> (" +
                           HtmlEscape(GlobalUtils::FormatChapterRef(chapter - 1)) + ")",
                       utf8));
    lines.Add("</a>&nbsp;|&nbsp;");
  }
  lines.Add(PageText("<a href=" + std::string(PageLinks::ChapterStart) + ">" + LangMessage("rc_btext_start_of_chapter") +
                         "</a>",
                     utf8));
  if (chapter < BibleChapters) {
    lines.Add("&nbsp;|&nbsp;<a href=" + PageLinks::Chapter(chapter + 1) + ">");
    lines.Add(PageText("<b>" + LangMessage("rc_btext_next_chapter") + "</b> (" +
                           HtmlEscape(GlobalUtils::FormatChapterRef(chapter + 1)) + ")",
                       utf8));
    lines.Add("</a>");
  }
  lines.Add("</font></div><br>");
}

std::string VerseText(TVolume& module, int verse, bool utf8, bool withMarkup) {
  return module.GetVerse(verse, true, utf8, withMarkup);
}

// Wraps the text in the module's font when it names one. Both tags depend on the same flag, so
// they stay paired; an empty text still adds its line.
void AddVerseWithFont(TPageLineList& lines, TVolume& module, std::string text) {
  bool font = !module.TextFont().empty();
  if (font) lines.Add(ModuleFontOpen(module));
  lines.Add(std::move(text));
  if (font) lines.Add(FontClose);
}

// The current verse of a chapter page: its hits marked, or plain text.
std::string CurrentVerseText(const TVsRef& current, TVolume& module, bool utf8, bool withMarkup) {
  return HtmlPages::BuildSearchHitText(current, module, utf8, withMarkup);
}

// 100 / columns rounded to the nearest integer, ties to even.
int ColumnPercent(int columns) {
  // The integer quotient goes up when the remainder is more than half of columns: 3 gives 33
  // remainder 1 and stays 33, 6 gives 16 remainder 4 and becomes 17. For 8 the remainder 4 is
  // exactly half and 12 is even, so it stays 12. columns must not be 0.
  int q = 100 / columns, r = 100 % columns;
  if (2 * r > columns || (2 * r == columns && q % 2 == 1)) ++q;
  return q;
}

} // namespace

// The page grows in a list of its own and reaches lines only through MoveTo at the end. The
// counter is cleared first, then Count runs once after the head and once at the end of each row. A
// Count added or dropped in between would shift the entries of all later verses.
void HtmlPages::BuildChapterHtml(TStrings& lines, TVolume& module, const TVsRef& current, TLineCounter& counter,
                                 int16_t footnoteMode, bool markNotedVerses, bool withMarkup, bool headerAndFooter) {
  bool utf8 = ModuleNeedsUtf8(module);
  TChapterSpan span = ChapterSpan(GlobalUtils::VerseToChapter(current.Verse));
  bool currentHasHits = !current.HitStarts.empty();
  std::vector<int> noted;
  if (markNotedVerses) noted = NotedVerses(span);

  TPageLineList page;
  counter.Clear();
  if (utf8)
    page.Add(std::string("<html><head><style>body{line-height:1.4}</style></head>") + Utf8Meta +
             "<body background=\"_body_img.bmp\" marginheight=0 marginwidth=2>");
  else
    page.Add("<html><head><style>body{line-height:1.4;}</style></head>"
             "<body background=\"_body_img.bmp\" marginheight=0 marginwidth=2>");
  if (headerAndFooter) AddChapterHeading(page, span.Chapter, utf8);
  page.Add("<table cellspacing=1 cellpadding=2>");
  page.Count(counter);

  for (int v = span.First; v <= span.Last; ++v) {
    int m = v - span.First + 1;
    bool isNoted = Contains(noted, v);
    // The current verse stands out here only when it carries search hits; without them its row
    // looks like its neighbours. The paragraph page highlights it in either case.
    bool isCurrent = v == current.Verse && currentHasHits;
    page.Add("<tr>");
    // Red marks a noted verse and green a current one with hits. A verse that is both gets the red
    // cell, so the note stays visible.
    if (isCurrent)
      page.Add(isNoted ? "<td valign=top bgcolor=#990000>" : "<td valign=top bgcolor=#006600>");
    else
      page.Add("<td valign=top nowrap>");
    page.Add("<a name=" + PageLinks::VerseAnchor(v) + "><b>");
    if (isCurrent || isNoted) {
      page.Add(isCurrent ? "<font color=white>" : "<font color=#990000>");
      page.Add(m);
      page.Add("</font>");
    } else {
      page.Add(m);
    }
    page.Add("</b></a>&nbsp;</td>");
    page.Add("<td valign=top>");

    if (isCurrent) {
      page.Add(isNoted ? "<font color=#990000>" : "<span style=\"color:#006600;background:#eeffee\">");
      AddVerseWithFont(page, module, CurrentVerseText(current, module, utf8, withMarkup));
      // The closing tag has to follow the same choice as the opening one above, since a noted
      // verse opens a font element and the others a span.
      page.Add(isNoted ? "</font>" : "</span>");
    } else {
      if (isNoted) page.Add("<font color=#990000>");
      AddVerseWithFont(page, module, VerseText(module, v, utf8, withMarkup));
      if (isNoted) page.Add("</font>");
    }

    // The note goes inside the text cell, so that cell is closed only after it. A verse without a
    // footnote adds nothing.
    if (footnoteMode == fmUnder) {
      std::string note = PageFootnote(v, utf8);
      if (!note.empty()) page.Add("<div align=right><font color=#aaaaaa size=-1>" + note + "</font></div>");
      page.Add("</td>");
    } else if (footnoteMode == fmColumn) {
      // The note cell is opened even when the verse has no footnote, so that the rows keep the
      // same columns.
      page.Add("</td><td valign=top>");
      std::string note = PageFootnote(v, utf8);
      if (!note.empty()) page.Add("<font color=#aaaaaa size=-1>" + note + "</font>");
      page.Add("</td>");
    } else {
      page.Add("</td>");
    }

    // A noted row ends in one more coloured cell at its right edge; other rows do not have it.
    if (isNoted) {
      page.Add("<td bgcolor=#990000>");
      page.Add("&nbsp;</td>");
    }
    page.Add("</tr>");
    page.Count(counter);
  }

  page.Add("</table><br>");
  // This comes after the last Count, so the footer gets no entry of its own in the counter.
  if (headerAndFooter) AddChapterFooter(page, span.Chapter, utf8);
  page.Add("</body></html>");
  page.MoveTo(lines);
}

// Works like BuildChapterHtml, with the same head, row and footer order for the counter, but each
// verse is an anchor in running text instead of a table row. The head's Count comes before the
// first verse here too.
void HtmlPages::BuildChapterParagraphHtml(TStrings& lines, TVolume& module, const TVsRef& current,
                                          TLineCounter& counter, int16_t /*footnoteMode*/, bool markNotedVerses,
                                          bool withMarkup, bool headerAndFooter) {
  bool utf8 = ModuleNeedsUtf8(module);
  TChapterSpan span = ChapterSpan(GlobalUtils::VerseToChapter(current.Verse));
  std::vector<int> noted;
  if (markNotedVerses) noted = NotedVerses(span);

  TPageLineList page;
  counter.Clear();
  if (utf8)
    page.Add(std::string("<html><head><style>body{line-height:1.4;}</style></head>") + Utf8Meta +
             "<body marginheight=0 marginwidth=2>");
  else
    page.Add("<html><head><style>body{line-height:1.4;}</style></head><body marginheight=0 marginwidth=2>");
  if (headerAndFooter) AddChapterHeading(page, span.Chapter, utf8);
  page.Count(counter);

  for (int v = span.First; v <= span.Last; ++v) {
    int m = v - span.First + 1;
    bool isNoted = Contains(noted, v);
    bool isCurrent = v == current.Verse;
    page.Add("<a name=" + PageLinks::VerseAnchor(v) + ">");
    // One flag opens and closes the span, so the tags stay paired. When a verse is both current
    // and noted, the noted colour wins.
    bool highlighted = isCurrent || isNoted;
    if (highlighted)
      page.Add(isNoted ? "<span style=\"color:#990000;background:\">"
                       : "<span style=\"color:#006600;background:#eeffee\">");
    page.Add("&nbsp;<sup><b>" + Num(m) + "</b></sup>");
    // Only the current verse can have hits to mark; the others are read directly.
    AddVerseWithFont(page, module,
                     isCurrent ? CurrentVerseText(current, module, utf8, withMarkup)
                               : VerseText(module, v, utf8, withMarkup));
    if (highlighted) page.Add("</span>");
    page.Add("</a>");
    page.Count(counter);
  }

  page.Add("<br>");
  if (headerAndFooter) AddChapterFooter(page, span.Chapter, utf8);
  page.Add("</body></html>");
  page.MoveTo(lines);
}

bool HtmlPages::ModulesShareCodePage(const std::vector<TVolume*>& modules) {
  if (modules.empty()) return true;
  const TVolume& first = *modules[0];
  // A Unicode first module settles the answer, even when it is the only one. Otherwise the rest
  // are compared with it: code pages 1252 and 1252 give true, 1252 and 1251 give false.
  if (first.IsUnicode()) return false;
  for (size_t i = 1; i < modules.size(); ++i)
    if (modules[i]->IsUnicode() || modules[i]->CodePage != first.CodePage) return false;
  return true;
}

void HtmlPages::BuildParallelChapterHtml(TStrings& lines, const std::vector<TVolume*>& modules, int chapter,
                                         TLineCounter& counter, int currentVerse, int16_t footnoteMode,
                                         bool withMarkup, bool headerAndFooter) {
  if (modules.empty()) {
    // No verse rows: a counter left from the previous page would misplace positions.
    counter.Clear();
    lines.Clear();
    lines.Add(LangMessage("rc_html_parallel_no_bible"));
    return;
  }
  // Modules with different code pages, or a Unicode one among them, fit on one page only as UTF-8.
  // Several modules that share a code page keep it, and ModuleNeedsUtf8 is asked only when there
  // is a single module.
  bool utf8 = !ModulesShareCodePage(modules) || (modules.size() == 1 && ModuleNeedsUtf8(*modules[0]));
  int moduleCount = static_cast<int>(modules.size());
  // The verse-number column is left out of the count. Three modules with a notes column make 4
  // columns of 25%, without it 3 of 33%. The early return above keeps the count from being 0.
  int columns = moduleCount + (footnoteMode == fmColumn ? 1 : 0);
  std::string width = Num(ColumnPercent(columns)) + "%";
  TChapterSpan span = ChapterSpan(chapter);

  TPageLineList page;
  counter.Clear();
  if (utf8)
    page.Add(std::string("<html><head><style>body{line-height:1.4;}</style>") + Utf8Meta +
             "</head><body marginheight=0 marginwidth=2>");
  else
    page.Add("<html><head><style>body{line-height:1.4;}</style></head><body marginheight=0 marginwidth=2>");
  if (headerAndFooter) AddChapterHeading(page, span.Chapter, utf8);

  auto addTitleCell = [&](const std::string& title) {
    page.Add("<td align=center nowrap style=\"border:1px ridge gray\" width=" + width + ">");
    page.Add("<font color=#990000 size=-1>");
    page.Add(title);
    page.Add("</font></td>");
  };
  // The empty first cell stands over the verse numbers. The notes title appears under the same
  // condition as the notes cells below, so titles and columns line up.
  auto addTitleRow = [&] {
    page.Add("<tr><td></td>");
    for (TVolume* module : modules) addTitleCell(PagePlainText(module->ShortTitleW(), utf8));
    if (footnoteMode == fmColumn) addTitleCell(PageText(LangMessage("rc_html_parallel_notes"), utf8));
    page.Add("</tr>");
  };
  page.Add("<table border=0 cellspacing=1 cellpadding=2>");
  addTitleRow();
  // Taken after the title row, so the upper titles belong to the head's entry and the first verse
  // starts the next one.
  page.Count(counter);

  for (int v = span.First; v <= span.Last; ++v) {
    int m = v - span.First + 1;
    // The colours follow the verse's index in the whole Bible, not its number in the chapter. In a
    // chapter that starts at 32, verse 1 is black and verse 2 green.
    bool odd = v % 2 == 1;
    bool isCurrent = v == currentVerse;
    if (odd)
      page.Add(isCurrent ? "<tr bgcolor=eeffee><td bgcolor=#006600 valign=top><b><font color=eeffee>"
                         : "<tr><td bgcolor=eeffee valign=top><b><font color=#006600>");
    else
      page.Add(isCurrent ? "<tr bgcolor=eeeeee><td bgcolor=black valign=top><b><font color=white>"
                         : "<tr><td bgcolor=eeeeee valign=top><b><font color=black>");
    page.Add("<a name=" + PageLinks::VerseAnchor(v) + ">" + Num(m) + "</a>" + "</font></b></td>");
    const char* textColor = odd ? "<font color=#006600>" : "<font color=black>";
    for (TVolume* module : modules) {
      page.Add("<td valign=top>");
      page.Add(textColor);
      // A module that lacks the verse gets an empty cell and is not asked for text, so the modules
      // after it stay under their own titles.
      AddVerseWithFont(page, *module, module->HasVerse(v) ? VerseText(*module, v, utf8, withMarkup) : std::string());
      page.Add("</font></td>");
    }
    const char* noteColor = odd ? "<font color=#006600 size=-1>" : "<font color=black size=-1>";
    if (footnoteMode == fmUnder) {
      std::string note = PageFootnote(v, utf8);
      if (!note.empty()) {
        page.Add("<tr><td  valign=top colspan=");
        // The note spans the verse-number column and one column per module, so 4 with three
        // modules.
        page.Add(moduleCount + 1);
        page.Add(" align=right>");
        page.Add(noteColor);
        page.Add(note + "</font>");
        page.Add("</td></tr>");
      }
    } else if (footnoteMode == fmColumn) {
      page.Add("<td  valign=top>");
      std::string note = PageFootnote(v, utf8);
      if (!note.empty()) {
        page.Add(noteColor);
        page.Add(note + "</font>");
      }
      // The cell is written with or without a note, and the blank keeps it from being empty.
      page.Add("&nbsp;</td>");
    }
    page.Add("</tr>");
    // One entry per verse, even when fmUnder has added a note to it.
    page.Count(counter);
  }

  addTitleRow();
  page.Add("</table>");
  page.Add("<p>");
  if (headerAndFooter) AddChapterFooter(page, span.Chapter, utf8);
  page.Add("</body></html>");
  page.MoveTo(lines);
}

std::string HtmlPages::BuildVerseRangeHtml(int fromVerse, int toVerse, TVolume& module, bool wholePage,
                                           bool withMarkup) {
  if (fromVerse < 1 || fromVerse > BibleVerses) return std::string();
  bool utf8 = ModuleNeedsUtf8(module);
  // A range past the last verse ends there; one that runs backwards is the
  // first verse alone.
  int to = std::min(toVerse, static_cast<int>(BibleVerses));
  // From here 0 means a single verse without a number. A toVerse equal to fromVerse is kept, so
  // that verse goes through the loop below and does get its number.
  if (to < fromVerse) to = 0;
  // From 100 to 200 the limit gives shownTo = 150, which is 51 verses, and truncated is true. With
  // to = 0 shownTo is 0 and truncated is false.
  int shownTo = std::min(to, fromVerse + RangeExtraVerses);
  bool truncated = fromVerse + RangeExtraVerses < to;

  std::string html;
  if (wholePage) {
    html = utf8 ? std::string("<html>") + Utf8Meta + "<body background=\"_body_img.bmp\" marginheight=8 marginwidth=4>"
                : "<html><body background=\"_body_img.bmp\" marginheight=8 marginwidth=4>";
    html += "<div align=center><font color=#006600><b>";
    // The heading names the verses shown, not those asked for, because it is given shownTo.
    html += PageText(HtmlEscape(GlobalUtils::FormatVerseRef(fromVerse, bnLong, shownTo)) + "</b> (", utf8) +
            PagePlainText(module.ShortTitleW(), utf8) + ")</font></div>";
    // A cut range has the dots here and again after the last verse; without wholePage only the
    // latter appear.
    if (truncated) html += "...";
  }
  const bool font = !module.TextFont().empty();
  auto addVerse = [&](int v) {
    if (font) html += ModuleFontOpen(module);
    html += VerseText(module, v, utf8, withMarkup);
    if (font) html += FontClose;
  };
  if (shownTo <= 0) {
    addVerse(fromVerse);
  } else {
    // The whole requested range decides, including a part cut off by the limit. Within one chapter
    // a bare verse number is enough; across chapters each label is a reference made by
    // FormatVerseRef.
    bool oneChapter = GlobalUtils::VerseToChapter(fromVerse) == GlobalUtils::VerseToChapter(to);
    for (int h = fromVerse; h <= shownTo; ++h) {
      std::string label = oneChapter ? Num(GlobalUtils::VerseNumber(h))
                                     : PagePlainText(GlobalUtils::FormatVerseRef(h, bnNone, 0), utf8);
      html += "<sup><font color=#990000><b> " + label + "</b></font></sup>";
      addVerse(h);
    }
  }
  if (truncated) html += "...";
  if (wholePage) html += "</body></html>";
  return html;
}

std::string HtmlPages::BuildSearchHitText(const TVsRef& hit, TVolume& module, bool toUtf8, bool withMarkup) {
  // A start without an end, or the reverse, is ignored: 3 starts and 2 ends mark 2 hits.
  size_t hits = std::min(hit.HitStarts.size(), hit.HitEnds.size());
  if (module.IsUnicode()) {
    // Hits are marked in the wide text, before the conversion to UTF-8 changes the length of
    // letters outside ASCII. This branch returns UTF-8 whatever toUtf8 says.
    std::wstring text = module.GetVerseW(hit.Verse, withMarkup);
    for (size_t i = 0; i < hits; ++i) text = HtmlFmt::MarkHitW(text, hit.HitStarts[i], hit.HitEnds[i], HitColor);
    // The module's own tags become HTML after marking, as they do on
    // every other verse of the page.
    return Filters::ModuleTagsToHtml(Utils::WideToUtf8(text));
  }
  // Read in the module's code page and converted only after marking. A letter of one byte there
  // can take two or more in UTF-8, which would move every position behind it.
  std::string text = module.GetVerse(hit.Verse, true, false, withMarkup);
  for (size_t i = 0; i < hits; ++i) text = HtmlFmt::MarkHit(text, hit.HitStarts[i], hit.HitEnds[i], HitColor);
  return toUtf8 ? Utils::CodePageToUtf8(text, module.CodePage) : text;
}

std::string HtmlPages::BuildSearchHitHtml(const TVsRef& hit, TVolume& module, bool withMarkup) {
  if (hit.Verse < 1 || hit.Verse > BibleVerses) return std::string();
  // The same flag goes to the verse text, the head and the heading, so the declared charset
  // matches the bytes of them all.
  bool utf8 = ModuleNeedsUtf8(module);
  std::string text = BuildSearchHitText(hit, module, utf8, withMarkup);
  std::string html = utf8 ? std::string("<html><head><style>body{line-height:1.4}</style></head>") + Utf8Meta +
                                "<body background=\"_body_img.bmp\" marginheight=8 marginwidth=4>"
                          : "<html><head><style>body{line-height:1.4}</style></head>"
                            "<body background=\"_body_img.bmp\" marginheight=8 marginwidth=4>";
  int chapter = GlobalUtils::VerseToChapter(hit.Verse);
  html += "<div align=center><font color=#006600><b>" +
          PagePlainText(Books[GlobalUtils::ChapterToBook(chapter)].DisplayName, utf8) + "&nbsp;" +
          Num(GlobalUtils::ChapterNumber(chapter)) + ":" + Num(GlobalUtils::VerseNumber(hit.Verse)) + "</b> (" +
          PagePlainText(module.ShortTitleW(), utf8) + ")</font></div>";
  const bool font = !module.TextFont().empty();
  if (font) html += ModuleFontOpen(module);
  html += text;
  if (font) html += FontClose;
  return html + "</body></html>";
}
