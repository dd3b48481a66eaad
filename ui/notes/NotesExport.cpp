#include "ui/notes/NotesExport.h"

#include "core/notes/Edb.h"
#include "core/pages/HtmlPages.h"
#include "core/pages/NotesStore.h"
#include "core/pages/PageText.h"
#include "core/settings/Versification.h"
#include "core/vectors/NumberVectors.h"
#include "platform/rtl/FileIO.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Unicode.h"

namespace {

// The first line of a web page: it is written in UTF-8, and says so, or a
// browser may read its Greek and Hebrew in the system's code page.
const char* const PageStart = "<html><head><meta http-equiv=\"content-type\" content=\"text/html; charset=UTF-8\"></head>";

// The placeholders each pattern takes: a verse's reference in a verse's
// prefix; the reference and a line break in a verse's title; the title and
// a line break in a subject's. Any other "%" stays as typed.
constexpr const char* PrefixPlaceholders = "r";
constexpr const char* VerseTitlePlaceholders = "rn";
constexpr const char* SubjectTitlePlaceholders = "tn";

// The pattern is the reader's own text: in HTML its "<", ">" and "&" show as
// typed. One pass, so that a title holding "%n" or "%r" is written as it is.
std::string Placeholders(const std::string& pattern, std::string_view taken, int verse, const std::string& title,
                         bool asText) {
  const auto text = [asText](const std::string& t) { return asText ? t : HtmlEscape(t); };
  std::string s;
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
    const bool placeholder = pattern[i] == '%' && next != '\0' && taken.find(next) != std::string_view::npos;
    if (placeholder && next == 'r') {
      // Book names are the language's, in the code page: UTF-8 like the rest.
      s += text(WideToUtf8(AnsiToWide(GlobalUtils::FormatVerseRef(verse, bnLong, 0))));
    } else if (placeholder && next == 't') {
      s += text(title);
    } else if (placeholder && next == 'n') {
      s += asText ? "\r\n" : "<br>";
    } else {
      s += text(std::string(1, pattern[i]));
      continue;
    }
    ++i;
  }
  return s;
}

// The note and whether it is HTML, by the rule the pages show it by.
void ReadNote(bool footnote, int verse, std::string& text, bool& html) {
  text.clear();
  uint8_t format = HtmlPages::FootnoteFormat;
  if (footnote) TDbIO::GetFootnote(verse, DefaultNoteSet, text);
  else TDbIO::GetVerseNote(verse, format, DefaultNoteSet, text);
  html = HtmlPages::NoteIsHtml(format, text);
}

// A note as one line of the one-line-per-verse form: an HTML note's "<br>"
// become blanks. A text note keeps its line breaks, as typed: in HTML they
// stand as line breaks of the file, which a browser shows as blanks.
std::string OneLineNote(const std::string& note, bool html, bool asText) {
  if (html) {
    const std::string joined = StringReplace(note, "<br>", " ", rfReplaceAll | rfIgnoreCase);
    return asText ? HtmlPages::NoteAsText(joined, true) : joined;
  }
  if (asText) return HtmlPages::NoteAsText(note, false);
  // The only "<br>" of a text note's HTML are its line breaks: what the
  // reader typed is escaped.
  return StringReplace(HtmlPages::NoteAsHtml(note, false), "<br>", "\r\n", rfReplaceAll);
}

// A note as it is: in text without its tags, in HTML with its line breaks.
std::string NoteAsItIs(const std::string& note, bool html, bool asText) {
  if (asText) return HtmlPages::NoteAsText(note, html);
  return StringReplace(HtmlPages::NoteAsHtml(note, html), "\r\n", "<br>", rfReplaceAll);
}

void Progress(const TExportProgress& progress, int min, int max, int position) {
  if (progress) progress(min, max, position);
}

} // namespace

std::vector<std::string> VerseNotesExportLines(const TVerseNotesExport& o, bool asText, const TExportProgress& progress) {
  std::vector<std::string> lines;
  std::vector<int> noted;
  if (o.Footnotes) TDbIO::ListFootnoteVerses(o.From, o.To, noted, DefaultNoteSet);
  else TDbIO::ListVerseNoteVerses(o.From, o.To, noted, DefaultNoteSet);
  if (!asText) lines.push_back(std::string(PageStart) + "<body>");
  std::string note;
  bool html = false;
  if (o.OneLinePerVerse) {
    size_t next = 0;
    for (int v = o.From; v <= o.To; ++v) {
      if (v % 100 == 0) Progress(progress, o.From / 100, o.To / 100, v / 100);
      const std::string prefix = o.WithPrefix ? Placeholders(o.Prefix, PrefixPlaceholders, v, "", asText) : std::string();
      while (next < noted.size() && noted[next] < v) ++next;
      if (next < noted.size() && noted[next] == v) {
        ReadNote(o.Footnotes, v, note, html);
        lines.push_back(prefix + OneLineNote(note, html, asText));
      } else if (o.EmptyLines) {
        lines.push_back(prefix);
      } else {
        continue;
      }
      if (!asText) lines.push_back("<br>");
    }
  } else {
    const int count = static_cast<int>(noted.size());
    for (int k = 0; k < count; ++k) {
      if (k % 100 == 0) Progress(progress, 0, count, k);
      const int v = noted[static_cast<size_t>(k)];
      if (o.WithTitle) {
        lines.push_back(Placeholders(o.Title, VerseTitlePlaceholders, v, "", asText));
        if (!asText) lines.push_back("<br>");
      }
      ReadNote(o.Footnotes, v, note, html);
      lines.push_back(NoteAsItIs(note, html, asText));
    }
  }
  if (!asText) lines.push_back("</body></html>");
  return lines;
}

std::vector<std::string> SubjectNotesExportLines(const TSubjectNotesExport& o, bool asText,
                                                 const TExportProgress& progress) {
  std::vector<std::string> lines;
  if (!asText) lines.push_back(std::string(PageStart) + "<body>");
  auto subjectText = [&](size_t k) {
    int from = 0, to = 0;
    uint8_t format = 0;
    std::string comments;
    TDbIO::GetSubject(o.Ids[k], from, to, format, DefaultNoteSet, comments);
    lines.push_back(NoteAsItIs(comments, HtmlPages::NoteIsHtml(format, comments), asText));
  };
  if (o.All) {
    const int count = static_cast<int>(o.Ids.size());
    for (int k = 0; k < count; ++k) {
      Progress(progress, 0, count, k);
      if (o.WithTitle) {
        const std::string title = WideToUtf8(o.Titles[static_cast<size_t>(k)]);
        lines.push_back(Placeholders(o.Title, SubjectTitlePlaceholders, 0, title, asText));
        if (!asText) lines.push_back("<br>");
      }
      subjectText(static_cast<size_t>(k));
    }
  } else if (o.Selected >= 0 && o.Selected < static_cast<int>(o.Ids.size())) {
    const size_t k = static_cast<size_t>(o.Selected);
    if (!asText) lines.push_back("<html><title>" + HtmlEscape(WideToUtf8(o.Titles[k])) + "</title><body>");
    subjectText(k);
  }
  if (!asText) lines.push_back("</body></html>");
  return lines;
}

void ListExportSubjects(char type, std::vector<int32_t>& ids, std::vector<std::wstring>& titles) {
  std::vector<std::wstring> list;
  TNumberVector32 numbers;
  TDbIO::ListSubjects(&list, &numbers, type, DefaultNoteSet);
  ids.clear();
  titles.clear();
  for (int i = 0; i < static_cast<int>(list.size()) && i < numbers.Count(); ++i) {
    ids.push_back(numbers.ValueAt(i));
    const std::wstring& title = list[static_cast<size_t>(i)];
    const int number = StrToIntDef(Trim(WideToUtf8(title)), 0);
    if (type == 'C') titles.push_back(AnsiToWide(GlobalUtils::FormatChapterRef(number)));
    else if (type == 'B') titles.push_back(number >= 1 && number <= BibleBooks ? AnsiToWide(Books[number].DisplayName) : title);
    else titles.push_back(title);
  }
}

int ExportNoteCount(bool footnotes) {
  return footnotes ? TDbIO::FootnoteCount(DefaultNoteSet) : TDbIO::VerseNoteCount(DefaultNoteSet);
}

int ExportNotedVerses(bool footnotes, int from, int to) {
  std::vector<int> list;
  return footnotes ? TDbIO::ListFootnoteVerses(from, to, list, DefaultNoteSet)
                   : TDbIO::ListVerseNoteVerses(from, to, list, DefaultNoteSet);
}

void WriteExportFile(const std::wstring& fileName, const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  TFileStream file(fileName, fmCreate);
  file.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}
