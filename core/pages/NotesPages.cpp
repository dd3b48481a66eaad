// Notes and subject pages: the subject index pieces, the noted-verse list and
// the page of one verse note or one subject.
#include <string_view>

#include "core/pages/HtmlPages.h"
#include "core/pages/Links.h"
#include "core/pages/NotesStore.h"
#include "core/pages/PageText.h"
#include "core/settings/Globals.h"
#include "core/settings/Versification.h"
#include "core/text/Filters.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Unicode.h"

namespace {

// Turns what the notes store holds into HTML: fragments that index subjects and noted verses, and
// whole pages for one verse note or one subject. The index builders ask PagesNotesStore for
// titles, ids or verses, gather lines in a TPageLines and return the joined string; with no store
// open they get empty lists. The page builders first decide whether a note is HTML or text. An
// HTML note is passed on as stored, while a text note goes through WalkTextNote, which keeps the
// editor's verse links live and lets the rest be escaped.
const char* const HeadingColor = "#990000";

// The fragments are lines, each followed by CR LF.
class TPageLines {
public:
  void Add(std::string_view line) {
    FText += line;
    FText += "\r\n";
  }
  // Gives out the buffer itself, so that a finished builder can move the string out instead of
  // copying it.
  std::string& Text() { return FText; }

private:
  std::string FText;
};

// The book number must be a valid index into Books, as nothing here checks it. A form past the end
// of the book's Names gives an empty string.
std::string BookName(int book, uint8_t form) {
  const TBookInfo& info = Books[book];
  return form < info.Names.size() ? HtmlEscape(info.Names[form].Name) : std::string();
}

// Subjects of one type whose title is a number in 1..last (book numbers or
// chapter indexes written "%10d"), in title order. Other titles cannot
// come from the reader and are passed over.
std::vector<int> NumberedSubjects(char type, int last) {
  std::vector<int> numbers;
  if (!PagesNotesStore) return numbers;
  std::vector<std::wstring> titles;
  PagesNotesStore->ListSubjects(&titles, nullptr, type, DefaultNoteSet);
  // Numbers padded to one width sort as text in the same order as by value. The callers rely on
  // this ascending order, TNumberCursor above all.
  for (const std::wstring& wide : titles) {
    const std::string narrow = WideToUtf8(wide);
    std::string_view title = narrow;
    // Cuts the padding, so that "         5" is parsed as "5"; a title of blanks only is skipped.
    size_t p = title.find_first_not_of(' ');
    if (p == std::string_view::npos) continue;
    int n = 0;
    // The range test lets callers use the number as an index into Books, or as a chapter index,
    // without testing it again.
    if (PageLinks::NumberAfter(title.substr(p), {}, n) && n >= 1 && n <= last) numbers.push_back(n);
  }
  return numbers;
}

// Walks an ascending list of numbers alongside a counter: Take(n) is true
// when n is listed and moves past it (and past repeats of it).
class TNumberCursor {
public:
  explicit TNumberCursor(std::vector<int> numbers) : FNumbers(std::move(numbers)) {}
  // The position only moves forward, so callers must ask in ascending order. With the list 2, 2,
  // 5, Take(1) is false, Take(2) is true and passes both entries, Take(3) is false and Take(5) is
  // true.
  bool Take(int n) {
    while (FPos < FNumbers.size() && FNumbers[FPos] < n) ++FPos;
    if (FPos >= FNumbers.size() || FNumbers[FPos] != n) return false;
    while (FPos < FNumbers.size() && FNumbers[FPos] == n) ++FPos;
    return true;
  }

private:
  std::vector<int> FNumbers;
  size_t FPos = 0;
};

// Ends the current table and opens a second one under a rule, so that the books after
// OldTestamentBooks stand in a grid of their own.
void AddTestamentRule(TPageLines& lines) {
  lines.Add("</td></tr></table><hr color=#990000 size=1 noshade>");
  lines.Add("<table width=100%><tr><td>");
}

// Only the text is folded to lower case, so the prefix must be given in lower case. The position
// must not lie past the end of the text, because the subtraction is unsigned and would wrap to a
// huge length.
bool StartsWithNoCase(std::string_view text, size_t at, std::string_view prefix) {
  if (text.size() - at < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = text[at + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// The length of the editor's verse link at text[at] ("<a href=v:...>"
// up to and including its "</a>"), with the end of its opening tag; 0 when
// none starts there.
size_t EditorLinkAt(std::string_view text, size_t at, size_t& tagEnd) {
  static constexpr std::string_view open = "<a href=v:", close = "</a>";
  if (!StartsWithNoCase(text, at, open)) return 0;
  tagEnd = at + open.size();
  while (tagEnd < text.size() && text[tagEnd] != '>') {
    const unsigned char c = static_cast<unsigned char>(text[tagEnd]);
    // A blank, control character, quote, "<" or "&" in the target rejects the link. TextNoteHtml
    // copies the opening tag without escaping it, so the tag may hold one unquoted attribute and
    // nothing more.
    if (c <= ' ' || c == '<' || c == '"' || c == '\'' || c == '&') return 0;
    ++tagEnd;
  }
  // A tag that is not closed, or one with no target as in "<a href=v:>", counts as plain text.
  if (tagEnd >= text.size() || tagEnd == at + open.size()) return 0;
  for (size_t end = tagEnd + 1; end < text.size(); ++end) {
    // For "<a href=v:1>x</a>" at position 0, tagEnd is 11 and the closing tag starts at 13, so the
    // length is 13 + 4 - 0 = 17.
    if (StartsWithNoCase(text, end, close)) return end + close.size() - at;
    // Another anchor that opens before the closing tag means that this one has no end of its own,
    // so its "<" is left as text.
    if (text[end] == '<' && StartsWithNoCase(text, end, "<a ")) return 0;
  }
  return 0;
}

// A text note as its runs of plain text and the editor's verse links, in
// order: plain(run) for the text between links, link(opening tag, text)
// for each link (its "</a>" is implied).
template <class TPlain, class TLink>
void WalkTextNote(std::string_view note, TPlain plain, TLink link) {
  size_t from = 0;
  for (size_t i = 0; i < note.size(); ++i) {
    if (note[i] != '<') continue;
    size_t tagEnd = 0;
    const size_t length = EditorLinkAt(note, i, tagEnd);
    if (length == 0) continue;
    // The run is empty when a link opens the note or follows another link directly, so the
    // callback must accept empty text.
    plain(note.substr(from, i - from));
    // With the 17 characters of "<a href=v:1>x</a>" at position 0, the opening tag is the first 12
    // and the text is 0 + 17 - 4 - 12 = 1 character, "x".
    link(note.substr(i, tagEnd + 1 - i), note.substr(tagEnd + 1, i + length - 4 - (tagEnd + 1)));
    from = i + length;
    // The loop's own increment then lands on the first character after the link.
    i = from - 1;
  }
  // The tail after the last link, or the whole note when it holds none.
  plain(note.substr(from));
}

// The first link leads to the opposite of what is shown now: a note shown as HTML offers text, and
// one shown as text offers HTML.
std::string FormatLinks(bool asHtml, uint8_t format) {
  std::string s = asHtml ? "[<a href=" + std::string(PageLinks::FormatText) + ">" + LangMessage("rc_hmsg_format_text")
                         : "[<a href=" + std::string(PageLinks::FormatHtml) + ">" + LangMessage("rc_hmsg_format_html");
  s += "</a>]";
  // The link to automatic choice appears for formats 1 and 2. Formats 3 and 4 also fix the answer
  // in NoteIsHtml, but they get no such link.
  if (format == 1 || format == 2)
    s += "&nbsp;[<a href=" + std::string(PageLinks::FormatAuto) + ">" + LangMessage("rc_hmsg_format_auto") + "</a>]";
  return s;
}

// The heading goes in as it is, so the caller must escape it. The small-font cell on the right is
// left open for the format links, and NotePageHeadEnd has to follow to close it.
std::string NotePageStart(const std::string& heading) {
  return std::string("<html><body marginheight=2 marginwidth=2>") + "<table width=100%><tr><td width=100%>" +
         "<font size=+1 color=" + HeadingColor + "><b>" + heading +
         "</b></font></td><td nowrap valign=top><font size=-1>";
}

const char* const NotePageHeadEnd = "</font></td></tr></table>";
const char* const NotePageEnd = "</body></html>";

} // namespace

std::string HtmlPages::BuildSubjectListHtml() {
  TPageLines lines;
  if (!PagesNotesStore) return lines.Text();
  std::vector<std::wstring> titles;
  std::vector<int32_t> ids;
  PagesNotesStore->ListSubjects(&titles, &ids, 'G', DefaultNoteSet);
  // Both lengths bound the loop, so titles and ids of unequal number are read only as far as they
  // pair up.
  for (size_t i = 0; i < titles.size() && i < ids.size(); ++i) {
    lines.Add("<a href=" + PageLinks::ViewSubject(ids[i]) + ">");
    lines.Add(HtmlEscape(WideToUtf8(titles[i])));
    lines.Add("</a><br>");
  }
  // Text() returns a reference, so a plain return would copy the string; the move takes the buffer
  // from a builder that is about to end.
  return std::move(lines.Text());
}

std::string HtmlPages::BuildNoteListHtml() {
  TPageLines lines;
  if (!PagesNotesStore) return lines.Text();
  std::vector<int> verses;
  PagesNotesStore->ListVerseNoteVerses(1, BibleVerses, verses, DefaultNoteSet);
  for (int v : verses) {
    // Repeats the range asked of the store, so that a number outside it reaches neither the link
    // nor FormatVerseRef.
    if (v < 1 || v > BibleVerses) continue;
    lines.Add("<a href=" + PageLinks::ViewNote(v) + ">");
    lines.Add(HtmlEscape(GlobalUtils::FormatVerseRef(v, bnLong, 0)) + "</a><br>");
  }
  return std::move(lines.Text());
}

std::string HtmlPages::BuildBookSubjectsHtml(uint8_t bookNameForm) {
  TPageLines lines;
  lines.Add("<font size=-1>");
  lines.Add("<table width=100% border=0>");
  std::vector<int> books = NumberedSubjects('B', BibleBooks);
  for (size_t i = 0; i < books.size(); ++i) {
    int b = books[i];
    // Rows are counted by links written, not by book number: subjects for books 2, 5 and 9 share
    // the first row.
    if (i % 3 == 0) lines.Add("<tr>");
    lines.Add("<td align=center nowrap>");
    lines.Add("<a href=" + PageLinks::ViewBookSubject(b) + ">" + BookName(b, bookNameForm) + "</a>");
    lines.Add("</td>");
    if (b == OldTestamentBooks) AddTestamentRule(lines);
    if ((i + 1) % 3 == 0) lines.Add("</tr>");
  }
  lines.Add("</tr></table>");
  lines.Add("</font>");
  return std::move(lines.Text());
}

std::string HtmlPages::BuildAddBookSubjectHtml(uint8_t bookNameForm) {
  TPageLines lines;
  lines.Add("<font size=-1>");
  lines.Add("<table width=100%>");
  // Books that already have a subject show as plain names and the others as links that add one.
  // With no store the list is empty, so each book becomes a link.
  TNumberCursor withSubject(NumberedSubjects('B', BibleBooks));
  for (int b = 1; b <= BibleBooks; ++b) {
    if ((b - 1) % 3 == 0) lines.Add("<tr>");
    lines.Add("<td align=center nowrap>");
    if (withSubject.Take(b))
      lines.Add(BookName(b, bookNameForm));
    else
      lines.Add("<a href=" + PageLinks::AddBookSubject(b) + ">" + BookName(b, bookNameForm) + "</a>");
    lines.Add("</td>");
    if (b == OldTestamentBooks) AddTestamentRule(lines);
    if (b % 3 == 0) lines.Add("</tr>");
  }
  lines.Add("</tr></table>");
  lines.Add("</font>");
  return std::move(lines.Text());
}

std::string HtmlPages::BuildChapterSubjectsHtml(uint8_t bookNameForm) {
  TPageLines lines;
  // Zero matches no book, so the first chapter writes its book heading. Later headings depend on
  // the ascending order, which keeps the chapters of one book together.
  int previousBook = 0;
  for (int c : NumberedSubjects('C', BibleChapters)) {
    int b = GlobalUtils::ChapterToBook(c);
    if (b != previousBook) {
      lines.Add("<br>");
      lines.Add("<font color=#990000>");
      lines.Add(BookName(b, bookNameForm) + "</font>");
      lines.Add(":&nbsp;&nbsp;");
      previousBook = b;
    }
    lines.Add("<font size=-1>");
    lines.Add("<a href=" + PageLinks::ViewChapterSubject(c) + ">" + std::to_string(GlobalUtils::ChapterNumber(c)) +
              "</a>&nbsp;");
    lines.Add("</font>");
  }
  return std::move(lines.Text());
}

std::string HtmlPages::BuildAddChapterSubjectHtml(uint8_t bookNameForm) {
  TPageLines lines;
  TNumberCursor withSubject(NumberedSubjects('C', BibleChapters));
  for (int b = 1; b <= BibleBooks; ++b) {
    lines.Add("<font color=#990000><b>");
    lines.Add(BookName(b, bookNameForm) + "</font>");
    lines.Add("</b><br>");
    lines.Add("<font size=-1>");
    for (int n = 1; n <= Books[b].ChapterCount; ++n) {
      // Take needs an argument that rises through both loops, so chapter indexes have to run on
      // from one book to the next.
      int c = GlobalUtils::ChapterIndex(b, n);
      if (withSubject.Take(c))
        lines.Add(std::to_string(n) + "&nbsp;");
      else
        lines.Add("<a href=" + PageLinks::AddChapterSubject(c) + ">" + std::to_string(n) + "</a>&nbsp;");
    }
    lines.Add("</font>");
    lines.Add("<hr color=#006600 size=1 noshade>");
  }
  return std::move(lines.Text());
}

std::string HtmlPages::TextNoteHtml(const std::string& note) {
  std::string html;
  html.reserve(note.size() + note.size() / 8);
  const auto plain = [&html](std::string_view run) {
    // Escaping must come first: the other way round, the "<br>" put in for a line end would itself
    // be escaped and show as text. Only CR LF pairs become breaks.
    html += StringReplace(HtmlEscape(run), "\r\n", "<br>", rfReplaceAll);
  };
  WalkTextNote(
      note, plain,
      [&](std::string_view openTag, std::string_view text) {
        // The opening tag is copied unchanged because EditorLinkAt has checked its characters,
        // while the link text is escaped like any other run: "a<b" inside a link becomes "a&lt;b".
        html += openTag;
        plain(text);
        html += "</a>";
      });
  return html;
}

bool HtmlPages::NoteIsHtml(uint8_t format, std::string_view note) {
  // Formats 1 to 4 fix the answer whatever the note contains; for any other value the note's
  // content decides.
  if (format == 2 || format == 4) return true;
  if (format == 1 || format == 3) return false;
  return Filters::IsHtml(note);
}

std::string HtmlPages::NoteAsHtml(const std::string& note, bool html) { return html ? note : TextNoteHtml(note); }

std::string HtmlPages::NoteAsText(const std::string& note, bool html) {
  if (html) return Filters::StripTags(note);
  std::string text;
  text.reserve(note.size());
  // Keeps a link's words and drops its tags, and escapes nothing because the result is plain text:
  // "see <a href=v:5>this</a> & that" gives "see this & that".
  WalkTextNote(
      note, [&text](std::string_view run) { text += run; },
      [&text](std::string_view, std::string_view linkText) { text += linkText; });
  return text;
}

std::string HtmlPages::BuildVerseNoteHtml(int verse, const std::string& note, uint8_t format) {
  std::string page = NotePageStart(HtmlEscape(GlobalUtils::FormatVerseRef(verse, bnLong, 0)));
  // An empty note has no format to switch, so the format links are left out and a link to add a
  // note stands in the body.
  if (note.empty()) {
    page += NotePageHeadEnd;
    page += "<font size=-1>" + LangMessage("rc_hmsg_no_notes_on_verse") + "<br><a href=" +
            std::string(PageLinks::EditNotes) + ">" + LangMessage("rc_hmsg_notes_add") + "</a></font>";
  } else {
    const bool html = NoteIsHtml(format, note);
    page += FormatLinks(html, format);
    page += NotePageHeadEnd;
    page += NoteAsHtml(note, html);
  }
  return page + NotePageEnd;
}

std::string HtmlPages::BuildSubjectNoteHtml(const std::string& title, const std::string& comments, uint8_t format) {
  std::string page = NotePageStart(HtmlEscape(title));
  const bool html = NoteIsHtml(format, comments);
  // Unlike the verse page, a subject page shows the format links even when there are no comments
  // yet.
  page += FormatLinks(html, format);
  page += NotePageHeadEnd;
  if (comments.empty())
    page += "<font size=-1>" + LangMessage("rc_msg_no_comments_on_subject") + "<br><a href=" +
            std::string(PageLinks::EditSubjectNote) + ">" + LangMessage("rc_msg_add_comments_on_subject") +
            "</a></font>";
  else
    page += NoteAsHtml(comments, html);
  return page + NotePageEnd;
}
