// The verse-list index and the verse-list page: rows of verses and passages
// from any modules in a grid of columns.
#include "core/modules/Model.h"
#include "core/modules/Volume.h"
#include "core/pages/HtmlPages.h"
#include "core/pages/Links.h"
#include "core/pages/PageLines.h"
#include "core/pages/PageText.h"
#include "core/settings/Globals.h"
#include "core/settings/Versification.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/Unicode.h"

namespace {

// Builds the index that links to each verse list, and the grid page of one list, where a cell
// holds a verse or passage with text from its row's module. The grid page settles its encoding
// first: the system code page when all rows share one non-Unicode module of the system charset or
// none has a module, otherwise UTF-8. That choice then governs the page head and the text calls.
// The grid's lines gather in a TPageLineList and replace the caller's list in one step at the end.
const char* const TopSpacer = "<div style=\"height:25px;\">&nbsp;</div>";

// The list holds untyped pointers and the cast is unchecked, so each item must be a TVLEntry.
const TVLEntry& Row(const TObjectList& rows, int i) { return *static_cast<const TVLEntry*>(rows[i]); }

std::string RowReference(int f, int t) {
  std::string ref = GlobalUtils::FormatVerseRef(f, bnShortest, 0);
  // A last verse of zero or less marks a row of a single verse.
  if (t <= 0) return ref;
  int fromChapter = GlobalUtils::VerseToChapter(f), toChapter = GlobalUtils::VerseToChapter(t);
  // The end is given only as far as it differs: verses 3 to 7 of one chapter end in "-7", while a
  // passage that crosses into another book gets a second full reference.
  if (fromChapter == toChapter) return ref + "-" + std::to_string(GlobalUtils::VerseNumber(t));
  if (GlobalUtils::ChapterToBook(fromChapter) == GlobalUtils::ChapterToBook(toChapter))
    return ref + "-" + GlobalUtils::FormatVerseRef(t, 255, 0);
  return ref + "-" + GlobalUtils::FormatVerseRef(t, bnShortest, 0);
}

// A row whose module is gone shows its reference with no text.
void AddVerse(TPageLineList& page, TVolume* module, int verse, bool utf8, bool withMarkup) {
  if (!module) return;
  // One test decides both the opening and the closing tag, so the two stay paired.
  bool font = !module->TextFont().empty();
  if (font) page.Add(ModuleFontOpen(*module));
  page.Add(module->GetVerse(verse, true, utf8, withMarkup));
  if (font) page.Add(FontClose);
}

} // namespace

void HtmlPages::BuildVerseListIndexHtml(TStrings& lines, const std::vector<std::pair<std::wstring, int>>& titles) {
  lines.BeginUpdate();
  lines.Clear();
  // UTF-8, so that a title of any script is shown as it was typed.
  lines.Add("<html><head><style>body{line-height:1.3;}</style><meta HTTP-EQUIV=\"content-type\" "
            "CONTENT=\"text/html; charset=UTF-8\"></head><body>");
  lines.Add(TopSpacer);
  for (const auto& [title, id] : titles) {
    lines.Add("<a href=" + PageLinks::VerseList(id) + ">");
    lines.Add(HtmlEscape(WideToUtf8(title)));
    lines.Add("</a><br>");
  }
  lines.Add("</body></html>");
  lines.EndUpdate();
}

bool HtmlPages::VerseListSingleAnsiModule(const TObjectList* rows) {
  // No rows count as a single module, so the answer is true.
  if (!rows || rows->Count() == 0) return true;
  const TVolume* first = Row(*rows, 0).Volume;
  if (first && first->IsUnicode()) return false;
  for (int i = 1; i < rows->Count(); ++i) {
    const TVolume* module = Row(*rows, i).Volume;
    // A missing module is compared like any other: rows that all lack one agree, but a mix of
    // missing and present gives false.
    if ((module && module->IsUnicode()) || module != first) return false;
  }
  return true;
}

void HtmlPages::BuildVerseListHtml(const TObjectList* rows, TStrings& lines, int columns, bool withMarkup) {
  TPageLineList page;
  if (!rows || rows->Count() == 0) {
    page.Add(TopSpacer + LangMessage("rc_html_verse_list_default"));
    page.MoveTo(lines);
    return;
  }
  // At least one column, since the row arithmetic below divides by k.
  int k = columns < 1 ? 1 : columns;
  const TVolume* first = Row(*rows, 0).Volume;
  // A single non-Unicode module is not enough: if its charset differs from the system's, the page
  // is still UTF-8.
  bool utf8 = !(VerseListSingleAnsiModule(rows) && !(first && first->IsUnicode()) &&
                (!first || first->Charset == SystemCharset));
  if (utf8)
    page.Add("<html><head><style>body{line-height:1.4;}</style><meta HTTP-EQUIV=\"content-type\" "
             "CONTENT=\"text/html; charset=UTF-8\"></head><body>");
  else
    page.Add("<html><head><style>body{line-height:1.4;}</style></head><body marginheight=2 marginwidth=2>");
  page.Add(TopSpacer);
  page.Add("<table border=0 cellspacing=1 cellpadding=2>");

  int count = rows->Count();
  for (int i = 0; i < count; ++i) {
    const TVLEntry& row = Row(*rows, i);
    int f = row.First, t = row.Last;
    // With 3 columns and 5 entries, entries 0 and 3 open a row, entry 2 closes the first, and the
    // test after the loop closes the short second one.
    if (i % k == 0) page.Add("<tr >");
    page.Add("<td valign=top><b>");
    page.Add("<a name=" + PageLinks::VerseListRowAnchor(i) + ">");
    page.Add("<a href=" + PageLinks::VerseListRow(i) + ">");
    page.Add(PagePlainText(RowReference(f, t), utf8));
    page.Add("</a></a></b>");
    // The colour alternates by table row: with 3 columns, entries 0 to 2 are black, 3 to 5 green
    // and 6 to 8 black again.
    page.Add(i % (2 * k) < k ? "<font color=black>" : "<font color=#006600>");
    if (t <= 0) {
      AddVerse(page, row.Volume, f, utf8, withMarkup);
    } else {
      bool oneChapter = GlobalUtils::VerseToChapter(f) == GlobalUtils::VerseToChapter(t);
      // Rows never hold verses past the last one; a damaged row stops there.
      int last = t > BibleVerses ? BibleVerses : t;
      // A first verse below 1 is raised to 1, so the module is not asked for a verse before the
      // first.
      for (int h = f < 1 ? 1 : f; h <= last; ++h) {
        // Inside one chapter the verse number is enough as a label; a passage over several
        // chapters needs the reference on each verse.
        std::string label = oneChapter ? std::to_string(GlobalUtils::VerseNumber(h))
                                       : HtmlEscape(GlobalUtils::FormatVerseRef(h, 255, 0));
        page.Add(PageText("<sup><font color=#990000><b>" + label + "</b></font></sup>", utf8));
        AddVerse(page, row.Volume, h, utf8, withMarkup);
      }
    }
    page.Add("</font>");
    page.Add("<font color=bbbbbb size=-1>(" + (row.Volume ? PagePlainText(row.Volume->ShortTitleW(), utf8) : std::string()) +
             ")</font>");
    page.Add("</td>");
    if ((i + 1) % k == 0) page.Add("</tr>");
  }
  if (count % k != 0) page.Add("</tr>");
  page.Add("</table></body></html>");
  page.MoveTo(lines);
}
