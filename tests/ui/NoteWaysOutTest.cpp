// What the reader writes comes back out exactly, by every way out: each kind
// of note (verse, footnote, general, chapter and book subject), kept as text
// and as HTML, read back from the store at the next start and written by the
// notes page, the editor's preview, the subject index and the export (text
// and web page, every form). The expected output of each is put together
// here from the pieces the reader typed, by hand.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/pages/HtmlPages.h"
#include "core/pages/PageText.h"
#include "core/settings/Globals.h"
#include "platform/rtl/Unicode.h"
#include "tests/TestSupport.h"
#include "tests/ui/NotesTesting.h"
#include "ui/notes/NotesEditor.h"
#include "ui/notes/NotesExport.h"
#include "ui/notes/SubjectStore.h"
#include "ui/notes/VerseNoteStore.h"

namespace {

// "Grâce — ἀγάπη — אַהֲבָה" in UTF-8, as the store keeps it.
const std::string OtherScripts = "Gr\xC3\xA2" "ce \xE2\x80\x94 \xE1\xBC\x80\xCE\xB3\xCE\xAC\xCF\x80\xCE\xB7"
                                 " \xE2\x80\x94 \xD7\x90\xD6\xB7\xD7\x94\xD6\xB2\xD7\x91\xD6\xB8\xD7\x94";
// A link to John 2:1 as the note editor's F3 writes it.
const std::string EditorLink = "<a href=v:26097>John 2:1</a>";
// What the reader typed: "<" and ">" that are no tags, "&", a line break,
// Greek and pointed Hebrew, and the editor's verse link.
const std::string TypedNote = "a<b & c>d\r\n" + OtherScripts + " see " + EditorLink;

enum TKeeping {
  kpText,       // typed as text, told so by the store
  kpHtml,       // written as HTML, told so by the store
  kpChosenHtml, // typed as text, then "Format as html" chosen
};

// The note each keeping stores, and what each way out must write for it.
struct TForms {
  std::string Stored;
  std::string Text;       // a text export, as is and one line per verse
  std::string Page;       // the notes page, the footnote under its verse, the preview
  std::string WebAsIs;    // a web page, as is: line breaks as "<br>"
  std::string WebOneLine; // a web page, one line per verse
};

TForms FormsOf(TKeeping keeping) {
  const std::string rest = OtherScripts + " see ";
  switch (keeping) {
  case kpText: {
    const std::string escaped = "a&lt;b &amp; c&gt;d";
    return {TypedNote, "a<b & c>d\r\n" + rest + "John 2:1", escaped + "<br>" + rest + EditorLink,
            escaped + "<br>" + rest + EditorLink, escaped + "\r\n" + rest + EditorLink};
  }
  case kpHtml: {
    // In HTML "<b & c>" is a bold tag: the page shows "a", then "d" in bold.
    const std::string stored = "<p>" + TypedNote + "</p>";
    return {stored, "ad\r\n" + rest + "John 2:1", stored, "<p>a<b & c>d<br>" + rest + EditorLink + "</p>", stored};
  }
  default:
    return {TypedNote, "ad\r\n" + rest + "John 2:1", TypedNote, "a<b & c>d<br>" + rest + EditorLink, TypedNote};
  }
}

const char* KeepingName(TKeeping k) { return k == kpText ? "text" : k == kpHtml ? "HTML" : "chosen HTML"; }

std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '&' ? "&amp;" : std::string(1, c);
  return out;
}

// "%10d", as the reader titles chapter and book subjects.
std::string TitleNumber(int n) {
  const std::string s = std::to_string(n);
  return std::string(10 - s.size(), ' ') + s;
}

class NoteWaysOut : public ::testing::Test {
protected:
  void SetUp() override { notestesting::OpenNotes(FFolder.Path()); }
  void TearDown() override { notestesting::CloseNotes(); }
  // The program ended and started again on the same store.
  void Restart() {
    notestesting::CloseNotes();
    notestesting::OpenNotes(FFolder.Path());
  }
  testsupport::TempDir FFolder;
};

TEST_F(NoteWaysOut, EveryKindOfNoteComesOutAsTypedByEveryWayOut) {
  // Verse notes and footnotes on Genesis 1:1..3, one keeping each.
  const TKeeping keepings[] = {kpText, kpHtml, kpChosenHtml};
  for (int k = 0; k < 3; ++k) {
    const int verse = 1 + k;
    ui::SetVerseNote(verse, FormsOf(keepings[k]).Stored);
    if (keepings[k] == kpChosenHtml) {
      ui::SetVerseNoteFormat(verse, 2);
    } else {
      // A footnote keeps no format: only its text tells.
      ui::SetFootnote(verse, FormsOf(keepings[k]).Stored);
    }
  }
  // Subjects: general ones titled with what the reader may type, chapter
  // subjects on Genesis 1..3, book subjects on Genesis..Leviticus.
  const std::string title = "a<b & c>d " + OtherScripts;
  for (int k = 0; k < 3; ++k) {
    const std::string stored = FormsOf(keepings[k]).Stored;
    const int ids[] = {notestesting::AddSubject(title + " " + KeepingName(keepings[k]), 'G', stored),
                       notestesting::AddSubject(TitleNumber(1 + k), 'C', stored),
                       notestesting::AddSubject(TitleNumber(1 + k), 'B', stored)};
    if (keepings[k] == kpChosenHtml)
      for (int id : ids) ui::SetSubjectFormat(id, 2);
  }
  Restart();

  const std::string prefix = "a<b & %r: ", titleLine = "%na<b & [%r]";
  const auto verseExport = [&](bool footnotes, int verse, bool oneLine, bool asText) {
    TVerseNotesExport o;
    o.Footnotes = footnotes;
    o.From = o.To = verse;
    o.OneLinePerVerse = oneLine;
    o.WithPrefix = o.WithTitle = true;
    o.Prefix = prefix;
    o.Title = titleLine;
    return VerseNotesExportLines(o, asText);
  };
  using Lines = std::vector<std::string>;
  // The page says it is UTF-8, as it is written.
  const std::string open = "<html><head><meta http-equiv=\"content-type\" content=\"text/html; charset=UTF-8\"></head><body>",
                    close = "</body></html>";
  for (int k = 0; k < 3; ++k) {
    const TForms f = FormsOf(keepings[k]);
    const int verse = 1 + k;
    const std::string ref = "Genesis 1:" + std::to_string(verse);
    SCOPED_TRACE(std::string("kept as ") + KeepingName(keepings[k]));
    for (bool footnote : {false, true}) {
      if (footnote && keepings[k] == kpChosenHtml) continue;
      SCOPED_TRACE(footnote ? "footnote" : "verse note");
      std::string stored;
      uint8_t format = HtmlPages::FootnoteFormat;
      if (footnote) stored = ui::Footnote(verse);
      else stored = ui::VerseNote(verse, format);
      EXPECT_EQ(stored, f.Stored) << "read back from the store";
      if (footnote) EXPECT_EQ(PageFootnote(verse, true), f.Page) << "under its verse";
      else EXPECT_TRUE(HtmlPages::BuildVerseNoteHtml(verse, stored, format).ends_with(f.Page + close));
      EXPECT_EQ(NotePreviewHtml(stored, format), f.Page);
      EXPECT_EQ(verseExport(footnote, verse, true, true), (Lines{"a<b & " + ref + ": " + f.Text}));
      EXPECT_EQ(verseExport(footnote, verse, true, false),
                (Lines{open, "a&lt;b &amp; " + ref + ": " + f.WebOneLine, "<br>", close}));
      EXPECT_EQ(verseExport(footnote, verse, false, true), (Lines{"\r\na<b & [" + ref + "]", f.Text}));
      EXPECT_EQ(verseExport(footnote, verse, false, false),
                (Lines{open, "<br>a&lt;b &amp; [" + ref + "]", "<br>", f.WebAsIs, close}));
    }
    for (char type : {'G', 'C', 'B'}) {
      SCOPED_TRACE(std::string("subject of type ") + type);
      std::vector<int32_t> ids;
      std::vector<std::wstring> titles;
      ListExportSubjects(type, ids, titles);
      ASSERT_EQ(ids.size(), 3u);
      // General subjects by title, the others by book and chapter.
      const std::string expectedTitle = type == 'G'   ? title + " " + KeepingName(keepings[k])
                                        : type == 'C' ? "Genesis " + std::to_string(1 + k)
                                                      : std::vector<std::string>{"Genesis", "Exodus", "Leviticus"}[k];
      size_t at = 0;
      while (at < titles.size() && WideToUtf8(titles[at]) != expectedTitle) ++at;
      ASSERT_LT(at, titles.size()) << expectedTitle;
      const std::string listed = expectedTitle;
      uint8_t format = 0;
      const std::string stored = ui::SubjectComments(ids[at], format);
      EXPECT_EQ(stored, f.Stored) << "read back from the store";
      const std::string page = HtmlPages::BuildSubjectNoteHtml(listed, stored, format);
      EXPECT_NE(page.find("<b>" + Escaped(listed) + "</b>"), std::string::npos) << page;
      EXPECT_TRUE(page.ends_with(f.Page + close)) << page;
      EXPECT_EQ(NotePreviewHtml(stored, format), f.Page);
      TSubjectNotesExport o;
      o.Ids = {ids[at]};
      o.Titles = {titles[at]};
      o.WithTitle = true;
      o.Title = "%n[ %t ] & <";
      EXPECT_EQ(SubjectNotesExportLines(o, true), (Lines{"\r\n[ " + listed + " ] & <", f.Text}));
      EXPECT_EQ(SubjectNotesExportLines(o, false),
                (Lines{open, "<br>[ " + Escaped(listed) + " ] &amp; &lt;", "<br>", f.WebAsIs, close}));
      o.All = false;
      o.Selected = 0;
      EXPECT_EQ(SubjectNotesExportLines(o, false),
                (Lines{open, "<html><title>" + Escaped(listed) + "</title><body>", f.WebAsIs, close}));
    }
  }
  // The subject index lists each general subject's title as typed.
  const std::string index = HtmlPages::BuildSubjectListHtml();
  for (TKeeping k : keepings)
    EXPECT_NE(index.find("\r\n" + Escaped(title + " " + KeepingName(k)) + "\r\n"), std::string::npos) << index;
}

} // namespace
