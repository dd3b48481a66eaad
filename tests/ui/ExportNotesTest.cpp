// Exporting notes: the files, compared byte for byte with golden files
// written by hand (notes with markup, plain text holding "<" and "&", Greek
// bytes); the HTML read back by our own HTML engine; and the dialog driven
// through its controls with its file dialog and message boxes replaced.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <utility>

#include <string>
#include <vector>

#include "core/settings/Globals.h"
#include "core/text/Utils.h"
#include "html/HtView.h"
#include "platform/gui/PageControls.h"
#include "platform/gui/ProgressBar.h"
#include "platform/gui/StdCtrls.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Unicode.h"
#include "tests/GuiTesting.h"
#include "tests/TestSupport.h"
#include "tests/platform/gui/DialogAnswering.h"
#include "tests/ui/ArrowTesting.h"
#include "tests/ui/NotesTesting.h"
#include "tests/ui/ScreenPicture.h"
#include "ui/notes/ExportNotes.h"
#include "ui/notes/NotesExport.h"

namespace {

const std::string Greek = "\xC1\xE3\xDC\xF0\xE7"; // agape, code page 1253
// A web page's first line: it says it is written in UTF-8.
const std::string PageStart =
    "<html><head><meta http-equiv=\"content-type\" content=\"text/html; charset=UTF-8\"></head><body>";

class ExportNotes : public TGuiTest {
protected:
  void SetUp() override {
    TGuiTest::SetUp();
    notestesting::OpenNotes(FFolder.Path());
    notestesting::SetVerseNote(1, "<b>In</b> the beginning<br>God");
    notestesting::SetVerseNote(2, "a < b & c > d\r\nsecond line");
    notestesting::SetVerseNote(4, Greek + " (agape)");
    notestesting::SetFootnote(3, "see <i>this</i>");
    notestesting::SetFootnote(23146, "Matthew's first");
    FaithId = notestesting::AddSubject("Faith", 'G', "<p>by <i>grace</i></p>");
    LoveId = notestesting::AddSubject("Love", 'G', "Greek: " + Greek + " & <more>");
    notestesting::AddSubject("3", 'C', "chapter three");   // Genesis 3
    notestesting::AddSubject("66", 'B', "the last book");
  }
  void TearDown() override {
    delete Dialog;
    notestesting::CloseNotes();
    TGuiTest::TearDown();
  }
  // The file's bytes against the golden file; a differing file is kept
  // under test-artifacts for a person to compare.
  ::testing::AssertionResult MatchesGolden(const std::vector<std::string>& lines, const std::string& golden) {
    const std::string file = FFolder.File(golden);
    WriteExportFile(AnsiToWide(file), lines);
    const std::string actual = testsupport::ReadFileBytes(file);
    const std::string expected = testsupport::ReadFileBytes(testsupport::SourcePath("tests/golden/notes-export/" + golden));
    if (actual == expected) return ::testing::AssertionSuccess();
    testsupport::WriteFileBytes(testsupport::BuildFolder() + "test-artifacts\\" + golden, actual);
    return ::testing::AssertionFailure() << golden << " differs:\n" << actual << "\n--- expected:\n" << expected;
  }
  TfrmExportNotes* NewDialog() {
    Dialog = new TfrmExportNotes(nullptr);
    Dialog->ShowMessage = [this](const std::wstring& text, bool error) {
      Messages.push_back((error ? "E:" : "I:") + WideToAnsi(text));
    };
    Dialog->ChooseFile = [this](const std::wstring& proposed, std::wstring& fileName, int& filterIndex) {
      Proposed.push_back(WideToAnsi(proposed));
      fileName = AnsiToWide(FFolder.File(ChosenName));
      filterIndex = ChosenFilter;
      return true;
    };
    return Dialog;
  }

  testsupport::TempDir FFolder;
  int FaithId = 0, LoveId = 0;
  TfrmExportNotes* Dialog = nullptr;
  std::vector<std::string> Messages;
  std::vector<std::string> Proposed;
  std::string ChosenName = "out.htm";
  int ChosenFilter = 2;
};

TEST_F(ExportNotes, FilesMatchTheirGoldenFiles) {
  TVerseNotesExport lines;
  lines.WithPrefix = true;
  TVerseNotesExport asIs;
  asIs.OneLinePerVerse = false;
  asIs.WithTitle = true;
  std::vector<int32_t> ids;
  std::vector<std::wstring> titles;
  ListExportSubjects('G', ids, titles);
  ASSERT_EQ((std::vector<std::wstring>{L"Faith", L"Love"}), titles);
  EXPECT_EQ((std::vector<int32_t>{FaithId, LoveId}), ids);
  TSubjectNotesExport all;
  all.Ids = ids;
  all.Titles = titles;
  all.WithTitle = true;
  TSubjectNotesExport one = all;
  one.All = false;
  one.Selected = 1;
  struct Case {
    std::vector<std::string> lines;
    const char* golden;
  };
  const Case cases[] = {
      {VerseNotesExportLines(lines, true), "verse-lines.txt"},
      {VerseNotesExportLines(lines, false), "verse-lines.htm"},
      {VerseNotesExportLines(asIs, true), "verse-asis.txt"},
      {VerseNotesExportLines(asIs, false), "verse-asis.htm"},
      {SubjectNotesExportLines(all, true), "subjects-all.txt"},
      {SubjectNotesExportLines(all, false), "subjects-all.htm"},
      {SubjectNotesExportLines(one, false), "subject-one.htm"},
  };
  for (const Case& c : cases) EXPECT_TRUE(MatchesGolden(c.lines, c.golden));
}

TEST_F(ExportNotes, RangesKindsAndEmptyLines) {
  struct Case {
    TVerseNotesExport options;
    bool asText;
    std::vector<std::string> lines;
  };
  TVerseNotesExport five;
  five.From = 1;
  five.To = 5;
  five.EmptyLines = true;
  five.WithPrefix = true;
  five.Prefix = "[%r] ";
  TVerseNotesExport bare = five;
  bare.WithPrefix = false;
  TVerseNotesExport footnotes;
  footnotes.Footnotes = true;
  TVerseNotesExport newTestament = footnotes;
  newTestament.From = 23146;
  TVerseNotesExport fromMatthew; // a range holding no verse note
  fromMatthew.From = 23146;
  const Case cases[] = {
      // Exactly one line per verse, noted or not.
      {five, true,
       {"[Genesis 1:1] In the beginning God", "[Genesis 1:2] a < b & c > d\r\nsecond line", "[Genesis 1:3] ",
        "[Genesis 1:4] " + Greek + " (agape)", "[Genesis 1:5] "}},
      {five, false,
       {PageStart, "[Genesis 1:1] <b>In</b> the beginning God", "<br>",
        "[Genesis 1:2] a &lt; b &amp; c &gt; d\r\nsecond line", "<br>", "[Genesis 1:3] ", "<br>",
        "[Genesis 1:4] " + Greek + " (agape)", "<br>", "[Genesis 1:5] ", "<br>", "</body></html>"}},
      {bare, true, {"In the beginning God", "a < b & c > d\r\nsecond line", "", Greek + " (agape)", ""}},
      // Footnotes are text or HTML as the pages show them: "<i>" makes no
      // HTML, and shows as typed.
      {footnotes, true, {"see <i>this</i>", "Matthew's first"}},
      {footnotes, false,
       {PageStart, "see &lt;i&gt;this&lt;/i&gt;", "<br>", "Matthew's first", "<br>", "</body></html>"}},
      {newTestament, true, {"Matthew's first"}},
      {fromMatthew, true, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.lines, VerseNotesExportLines(c.options, c.asText));
  // Chapter and book subjects as the list shows them.
  std::vector<int32_t> ids;
  std::vector<std::wstring> titles;
  ListExportSubjects('C', ids, titles);
  EXPECT_EQ((std::vector<std::wstring>{L"Genesis 3"}), titles);
  ListExportSubjects('B', ids, titles);
  EXPECT_EQ((std::vector<std::wstring>{L"Revelation"}), titles);
  EXPECT_EQ(3, ExportNoteCount(false));
  EXPECT_EQ(2, ExportNoteCount(true));
  EXPECT_EQ(2, ExportNotedVerses(false, 2, 23145));
  EXPECT_EQ(1, ExportNotedVerses(true, 23146, 31102));
}

// Each pattern takes its own placeholders: a verse's prefix the verse's
// reference; a verse's title the reference and a line break; a subject's
// title its title and a line break. Whatever else is typed, "%" and all,
// is written as typed.
TEST_F(ExportNotes, EachPatternTakesItsOwnPlaceholdersAndKeepsTheRestAsTyped) {
  const std::string typed = "[%t|%n|%r|%x]";
  TVerseNotesExport prefix;
  prefix.To = 1;
  prefix.WithPrefix = true;
  prefix.Prefix = typed + ": ";
  TVerseNotesExport title;
  title.To = 1;
  title.OneLinePerVerse = false;
  title.WithTitle = true;
  title.Title = typed;
  std::vector<int32_t> ids;
  std::vector<std::wstring> titles;
  ListExportSubjects('G', ids, titles);
  TSubjectNotesExport subject;
  subject.Ids = {ids.at(0)};
  subject.Titles = {titles.at(0)};
  subject.WithTitle = true;
  subject.Title = typed;
  const struct {
    const char* field;
    std::vector<std::string> text, page;
  } cases[] = {
      {"a verse's prefix",
       VerseNotesExportLines(prefix, true),
       VerseNotesExportLines(prefix, false)},
      {"a verse's title", VerseNotesExportLines(title, true), VerseNotesExportLines(title, false)},
      {"a subject's title", SubjectNotesExportLines(subject, true), SubjectNotesExportLines(subject, false)},
  };
  const std::vector<std::vector<std::string>> text = {
      {"[%t|%n|Genesis 1:1|%x]: In the beginning God"},
      {"[%t|\r\n|Genesis 1:1|%x]", "In the beginningGod"},
      {"[Faith|\r\n|%r|%x]", "by grace"},
  };
  const std::vector<std::vector<std::string>> page = {
      {PageStart, "[%t|%n|Genesis 1:1|%x]: <b>In</b> the beginning God", "<br>", "</body></html>"},
      {PageStart, "[%t|<br>|Genesis 1:1|%x]", "<br>", "<b>In</b> the beginning<br>God", "</body></html>"},
      {PageStart, "[Faith|<br>|%r|%x]", "<br>", "<p>by <i>grace</i></p>", "</body></html>"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(text[i], cases[i].text) << cases[i].field << ", plain text";
    EXPECT_EQ(page[i], cases[i].page) << cases[i].field << ", web page";
  }
}

TEST_F(ExportNotes, OurHtmlEngineShowsEveryNoteOfTheExport) {
  // The page says it is UTF-8, as the notes the editor stores are.
  const std::wstring greek = L"\u1F00\u03B3\u03AC\u03C0\u03B7 (agape)";
  notestesting::SetVerseNote(4, WideToUtf8(greek));
  TVerseNotesExport o;
  o.WithPrefix = true;
  const std::string file = FFolder.File("notes.htm");
  WriteExportFile(AnsiToWide(file), VerseNotesExportLines(o, false));
  auto* view = new THtmlView(Form);
  view->SetParent(Form);
  view->SetBounds(0, 0, 400, 300);
  view->LoadFromFile(file);
  view->SelectAll();
  const std::wstring shown = view->SelText();
  for (const std::wstring& note : {std::wstring(L"Genesis 1:1: In the beginning God"), std::wstring(L"a < b & c > d"),
                                   std::wstring(L"second line"), std::wstring(L"Genesis 1:4: ")})
    EXPECT_NE(shown.find(note), std::wstring::npos) << Utils::WideToUtf8(note);
  EXPECT_NE(shown.find(greek), std::wstring::npos) << WideToUtf8(shown);
}

TEST_F(ExportNotes, TheDialogEnablesExportOnlyForACompleteChoice) {
  NewDialog();
  TfrmExportNotes& d = *Dialog;
  EXPECT_FALSE(d.cmdExport->Enabled());
  d.optSimpleNotes->SetChecked(true);
  EXPECT_EQ("3", d.lblNoteCount->Caption());
  d.optVpl->SetChecked(true);
  EXPECT_FALSE(d.cmdExport->Enabled()) << "no range yet";
  EXPECT_TRUE(d.chkVplRef->Enabled());
  EXPECT_TRUE(d.chkVplRef->Checked()) << "each note goes with its verse unless the user says otherwise";
  EXPECT_TRUE(d.edtPrefix->Enabled());
  d.chkVplRef->SetChecked(false);
  EXPECT_FALSE(d.edtPrefix->Enabled());
  d.chkVplRef->SetChecked(true);
  EXPECT_TRUE(d.edtPrefix->Enabled());
  d.optNotesNT->SetChecked(true);
  EXPECT_TRUE(d.cmdExport->Enabled());
  EXPECT_EQ("0", d.lblNoteCount2->Caption());
  EXPECT_FALSE(d.cmdNotesFrom->Enabled());
  d.optFootNotes->SetChecked(true);
  EXPECT_EQ("2", d.lblNoteCount->Caption());
  EXPECT_EQ("1", d.lblNoteCount2->Caption());
  d.optAsIs->SetChecked(true);
  EXPECT_FALSE(d.chkVplRef->Enabled());
  EXPECT_TRUE(d.chkAsIsRef->Enabled());
  d.pages->SetActivePage(d.tabNotes);
  std::unique_ptr<TBitmap> picture = ScreenPictureOf(Dialog);
  EXPECT_FALSE(GetWindowLongW(d.prg->Handle(), GWL_STYLE) & WS_VISIBLE) << "the progress bar shows only while exporting";
  SaveTestArtifact(*picture, "export-notes-verses");

  d.pages->SetActivePage(d.tabSubjects);
  d.pagesChange(nullptr);
  EXPECT_FALSE(d.cmdExport->Enabled());
  d.optChapters->SetChecked(true);
  EXPECT_EQ(1, d.cmbSubj->Items()->Count());
  EXPECT_EQ("Genesis 3", d.cmbSubj->Items()->Strings(0));
  d.optSubjOne->SetChecked(true);
  EXPECT_FALSE(d.cmdExport->Enabled()) << "no subject chosen";
  d.cmbSubj->SetItemIndex(0);
  d.cmbSubjChange(nullptr);
  EXPECT_TRUE(d.cmdExport->Enabled());
  d.optSubjects->SetChecked(true);
  EXPECT_EQ("2", d.lblCBCount->Caption());
  d.cmbSubj->SetItemIndex(1);
  d.cmbSubjChange(nullptr);
  picture = ScreenPictureOf(Dialog);
  SaveTestArtifact(*picture, "export-notes-subjects");
}

// The dialog is kept between openings with its choices; the totals it
// shows are those of the notes at each opening: a note written while it was
// closed counts at the next one.
TEST_F(ExportNotes, EachOpeningShowsTheTotalsOfTheNotesWrittenSince) {
  NewDialog();
  TfrmExportNotes& d = *Dialog;
  const struct {
    const char* kind;
    TRadioButton* option;
    std::function<void()> write;
    std::vector<std::pair<TLabel*, std::string>> before, after;
  } cases[] = {
      {"verse notes", d.optSimpleNotes, [] { notestesting::SetVerseNote(5, "five"); },
       {{d.lblNoteCount, "3"}, {d.lblNoteCount2, "3"}}, {{d.lblNoteCount, "4"}, {d.lblNoteCount2, "4"}}},
      {"footnotes", d.optFootNotes, [] { notestesting::SetFootnote(6, "six"); },
       {{d.lblNoteCount, "2"}, {d.lblNoteCount2, "2"}}, {{d.lblNoteCount, "3"}, {d.lblNoteCount2, "3"}}},
      {"subjects", d.optSubjects, [] { notestesting::AddSubject("Hope", 'G', "and a future"); },
       {{d.lblCBCount, "2"}}, {{d.lblCBCount, "3"}}},
  };
  for (const auto& c : cases) {
    d.Show();
    d.optNotesAll->SetChecked(true);
    c.option->SetChecked(true);
    for (const auto& [label, caption] : c.before) EXPECT_EQ(label->Caption(), caption) << c.kind << " " << label->Name();
    d.Close();
    c.write();
    d.Show();
    EXPECT_TRUE(c.option->Checked()) << c.kind;
    for (const auto& [label, caption] : c.after) EXPECT_EQ(label->Caption(), caption) << c.kind << " " << label->Name();
    d.Close();
  }
  EXPECT_EQ(d.cmbSubj->Items()->Count(), 3) << "the subjects to choose from";
}

// Each count stands on the line of the option it counts (the custom range's
// under that line's buttons), not between two lines.
TEST_F(ExportNotes, EachCountStandsOnTheLineOfTheOptionItCounts) {
  NewDialog();
  TfrmExportNotes& d = *Dialog;
  const auto middle = [](const TControl* c) { return c->Top() + c->Height() / 2; };
  struct Case {
    TRadioButton* option;
    TLabel* count;
  } cases[] = {
      {d.optSimpleNotes, d.lblNoteCount}, {d.optFootNotes, d.lblNoteCount}, {d.optNotesAll, d.lblNoteCount2},
      {d.optNotesOT, d.lblNoteCount2},    {d.optNotesNT, d.lblNoteCount2},  {d.optSubjects, d.lblCBCount},
      {d.optChapters, d.lblCBCount},      {d.optBooks, d.lblCBCount},
  };
  for (const Case& c : cases) {
    c.option->SetChecked(true);
    ASSERT_FALSE(c.count->Caption().empty()) << c.option->Name();
    EXPECT_EQ(c.count->Parent(), c.option->Parent()) << c.option->Name();
    EXPECT_LE(std::abs(middle(c.count) - middle(c.option)), 2)
        << c.option->Name() << ": its line's middle is at " << middle(c.option) << ", the count's at " << middle(c.count);
    EXPECT_GE(c.count->Left(), c.option->Left() + 140) << c.option->Name() << " overlaps its count";
  }
  // The custom range: under its ends, clear of the line above and of the buttons.
  d.optNotesCustom->SetChecked(true);
  EXPECT_GE(d.lblNoteCount2->Top(), d.cmdNotesFrom->Top() + d.cmdNotesFrom->Height());
  EXPECT_LE(d.lblNoteCount2->Top() + d.lblNoteCount2->Height(), d.pnlRange->Height());
  d.pages->SetActivePage(d.tabNotes);
  SaveTestArtifact(*ScreenPictureOf(Dialog), "export-notes-counts");
}

// Each arrow leads from under its option's square down and then right to
// the option that depends on it, in the dialogs' arrow colours.
TEST_F(ExportNotes, TheArrowsLeadFromAnOptionToWhatDependsOnIt) {
  NewDialog();
  TfrmExportNotes& d = *Dialog;
  const struct {
    TXcArrow* Arrow;
    TControl* Source;
    TControl* Target;
  } arrows[] = {{d.arrVpl, d.optVpl, d.chkVplRef}, {d.arrAsIs, d.optAsIs, d.chkAsIsRef},
                {d.arrSubjOne, d.optSubjOne, d.cmbSubj}};
  for (const auto& a : arrows) {
    EXPECT_EQ(clAppWorkSpace, a.Arrow->Pen()->Color()) << a.Arrow->Name();
    EXPECT_EQ(clScrollBar, a.Arrow->Brush()->Color()) << a.Arrow->Name();
    ASSERT_EQ(a.Arrow->Parent(), a.Target->Parent()) << a.Arrow->Name();
    std::unique_ptr<TBitmap> picture = PaintControlToBitmap(a.Arrow->Parent());
    SaveTestArtifact(*picture, "export-notes-" + a.Arrow->Name());
    arrowtesting::ExpectArrowLeadsFromTo(*picture, a.Arrow, arrowtesting::BoundsOf(a.Source),
                                         arrowtesting::BoundsOf(a.Target), clAppWorkSpace);
  }
}

// Only the choices the button waits for, everything else as the dialog
// opens: every exported note names its verse, every subject its title (the
// files written by hand for the forms with references and titles).
TEST_F(ExportNotes, TheFirstChoicesAloneExportEachNoteWithItsVerseOrTitle) {
  NewDialog();
  TfrmExportNotes& d = *Dialog;
  ChosenFilter = 1;
  const struct {
    TRadioButton* TfrmExportNotes::*kind;
    TRadioButton* TfrmExportNotes::*form;
    const char* golden;
  } cases[] = {
      {&TfrmExportNotes::optSimpleNotes, &TfrmExportNotes::optVpl, "verse-lines.txt"},
      {&TfrmExportNotes::optSimpleNotes, &TfrmExportNotes::optAsIs, "verse-asis.txt"},
      {&TfrmExportNotes::optSubjects, &TfrmExportNotes::optSubjAll, "subjects-all.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.golden);
    const bool subjects = c.kind == &TfrmExportNotes::optSubjects;
    d.pages->SetActivePage(subjects ? d.tabSubjects : d.tabNotes);
    d.pagesChange(nullptr);
    (d.*c.kind)->SetChecked(true);
    (d.*c.form)->SetChecked(true);
    if (!subjects) d.optNotesAll->SetChecked(true);
    ASSERT_TRUE(d.cmdExport->Enabled());
    ChosenName = c.golden;
    d.cmdExportClick(nullptr);
    EXPECT_EQ(testsupport::ReadFileBytes(testsupport::SourcePath(std::string("tests/golden/notes-export/") + c.golden)),
              testsupport::ReadFileBytes(FFolder.File(ChosenName)));
  }
}

// The prefix and the titles typed into the dialog go into the file in
// UTF-8, as the notes do: every letter of any script kept, none of them a
// byte of the system code page.
TEST_F(ExportNotes, ThePrefixAndTitlesTypedAreWrittenInUtf8) {
  NewDialog();
  TfrmExportNotes& d = *Dialog;
  ChosenFilter = 1;
  // "Grâce", a Greek alpha with its breathing, "<", "&".
  const std::wstring typed = L"Gr\u00E2ce \u1F00<%r> & : ";
  const std::string typedUtf8 = "Gr\xC3\xA2" "ce \xE1\xBC\x80<";
  d.pages->SetActivePage(d.tabNotes);
  d.pagesChange(nullptr);
  d.optSimpleNotes->SetChecked(true);
  d.optNotesAll->SetChecked(true);
  d.optVpl->SetChecked(true);
  d.chkVplRef->SetChecked(true);
  d.edtPrefix->SetTextW(typed);
  ChosenName = "prefix.txt";
  d.cmdExportClick(nullptr);
  EXPECT_NE(testsupport::ReadFileBytes(FFolder.File(ChosenName)).find(typedUtf8 + "Genesis 1:2> & : a < b & c > d"),
            std::string::npos)
      << testsupport::ReadFileBytes(FFolder.File(ChosenName));
  d.optAsIs->SetChecked(true);
  d.chkAsIsRef->SetChecked(true);
  d.edtTitle->SetTextW(L"\u05D1\u05BC\u05B0 " + typed);
  ChosenName = "title.txt";
  d.cmdExportClick(nullptr);
  const std::string hebrew = "\xD7\x91\xD6\xBC\xD6\xB0 ";
  EXPECT_NE(testsupport::ReadFileBytes(FFolder.File(ChosenName)).find(hebrew + typedUtf8 + "Genesis 1:2> & : \r\n"),
            std::string::npos)
      << testsupport::ReadFileBytes(FFolder.File(ChosenName));
  d.pages->SetActivePage(d.tabSubjects);
  d.pagesChange(nullptr);
  d.optSubjects->SetChecked(true);
  d.optSubjAll->SetChecked(true);
  d.chkSubjTitle->SetChecked(true);
  d.txtSubjTitle->SetTextW(L"\u1F00 %t \u00E2");
  ChosenName = "subjects.txt";
  d.cmdExportClick(nullptr);
  EXPECT_NE(testsupport::ReadFileBytes(FFolder.File(ChosenName)).find("\xE1\xBC\x80 Faith \xC3\xA2\r\n"),
            std::string::npos)
      << testsupport::ReadFileBytes(FFolder.File(ChosenName));
}

// The reference "%r" names the book in the language's words, which the
// language file gives in the code page: the file holds them in UTF-8 like
// every other text of it ("Génesis" of a Spanish language file).
TEST_F(ExportNotes, BookNamesOfTheReferenceAreWrittenInUtf8) {
  const std::string kept = Books[1].Names[bnLong].Name;
  Books[1].Names[bnLong].Name = WideToAnsi(L"G\u00E9nesis");
  TVerseNotesExport o;
  o.From = 2;
  o.To = 2;
  o.WithPrefix = true;
  o.Prefix = "\xE1\xBC\x80 %r: "; // a Greek alpha typed before it, in UTF-8
  const std::vector<std::string> text = VerseNotesExportLines(o, true), html = VerseNotesExportLines(o, false);
  Books[1].Names[bnLong].Name = kept;
  // "é" is C3 A9 in UTF-8.
  const std::string expected = "\xE1\xBC\x80 G\xC3\xA9nesis 1:2: a < b & c > d";
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text[0].substr(0, expected.size()), expected) << text[0];
  ASSERT_GE(html.size(), 2u);
  const std::string htmlExpected = "\xE1\xBC\x80 G\xC3\xA9nesis 1:2: ";
  EXPECT_EQ(html[1].substr(0, htmlExpected.size()), htmlExpected) << html[1];
}

// The real save dialog: it proposes the chapter's name, the reader types a
// Greek one, and the file is written under that name, which the message
// then names whole.
TEST_F(ExportNotes, TheSaveDialogGivesTheFileTheNameTypedInAnyScript) {
  Dialog = new TfrmExportNotes(nullptr);
  std::vector<std::wstring> shown;
  Dialog->ShowMessage = [&](const std::wstring& text, bool) { shown.push_back(text); };
  TfrmExportNotes& d = *Dialog;
  d.pages->SetActivePage(d.tabSubjects);
  d.optChapters->SetChecked(true);
  d.optSubjOne->SetChecked(true);
  d.cmbSubj->SetItemIndex(0);
  d.saveDialog->SetInitialDirW(AnsiToWide(FFolder.Path().substr(0, FFolder.Path().size() - 1)));
  const std::wstring typed = L"\x1F00\x03B3\x03AC\x03C0\x03B7 \x05D0\x05B7\x05D4\x05B2\x05D1\x05B8\x05D4";
  std::wstring proposed;
  dialoganswering::Answering<int>(
      L"#32770",
      [&](HWND wnd) {
        HWND box = dialoganswering::FileNameBox(wnd);
        proposed = dialoganswering::WindowText(box);
        SetWindowTextW(box, typed.c_str());
        dialoganswering::Press(wnd, IDOK);
      },
      [&] {
        d.cmdExportClick(nullptr);
        return 0;
      });
  EXPECT_EQ(proposed, L"Genesis 3");
  const std::wstring file = AnsiToWide(FFolder.Path()) + typed + L".txt";
  ASSERT_NE(GetFileAttributesW(file.c_str()), INVALID_FILE_ATTRIBUTES) << "no file under the typed name";
  EXPECT_EQ(testsupport::ReadFileBytes(file), "chapter three\r\n");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find(typed + L".txt"), std::wstring::npos) << WideToUtf8(shown[0]);
}

TEST_F(ExportNotes, TheDialogExportsChecksTheCustomRangeAndReportsAFileItCannotWrite) {
  NewDialog();
  TfrmExportNotes& d = *Dialog;
  d.optSimpleNotes->SetChecked(true);
  d.optVpl->SetChecked(true);
  d.chkVplRef->SetChecked(true);
  d.optNotesCustom->SetChecked(true);
  EXPECT_TRUE(d.cmdNotesFrom->Enabled());
  d.cmdExportClick(nullptr);
  EXPECT_EQ((std::vector<std::string>{"I:" + LangMessage("rc_custom_range_error")}), Messages);
  EXPECT_TRUE(Proposed.empty());
  // Only a start: the range runs to the end of the Bible.
  d.ChooseVerse = [](int& verse) {
    verse = 2;
    return true;
  };
  d.cmdNotesFromClick(nullptr);
  EXPECT_EQ(2, d.NotesFrom());
  EXPECT_EQ(31102, d.NotesTo());
  EXPECT_EQ("Genesis 1:2", d.lblNotesFrom->Caption());
  EXPECT_EQ("Revelation 22:21", d.lblNotesTo->Caption());
  EXPECT_EQ("2", d.lblNoteCount2->Caption());
  Messages.clear();
  ChosenName = "range.txt";
  ChosenFilter = 1;
  d.cmdExportClick(nullptr);
  EXPECT_EQ((std::vector<std::string>{"verseNotes"}), Proposed);
  EXPECT_EQ("Genesis 1:2: a < b & c > d\r\nsecond line\r\nGenesis 1:4: " + Greek + " (agape)\r\n",
            testsupport::ReadFileBytes(FFolder.File("range.txt")));
  ASSERT_EQ(1u, Messages.size());
  EXPECT_EQ("I:" + LangMessage("rc_export_done_msg") + "\r\n" + FFolder.File("range.txt"), Messages[0]);
  EXPECT_FALSE(d.prg->Visible());
  // An end before the start.
  d.ChooseVerse = [](int& verse) {
    verse = 1;
    return true;
  };
  d.cmdNotesToClick(nullptr);
  Messages.clear();
  d.cmdExportClick(nullptr);
  EXPECT_EQ((std::vector<std::string>{"I:" + LangMessage("rc_custom_range_error")}), Messages);
  // A file that cannot be created: told as every file the program cannot
  // write, naming it, and nothing else.
  d.optNotesAll->SetChecked(true);
  ChosenName = "no such folder\\x.txt";
  Messages.clear();
  TakeFileProblems();
  d.cmdExportClick(nullptr);
  EXPECT_TRUE(Messages.empty()) << testing::PrintToString(Messages);
  const std::vector<std::string> told = TakeFileProblems();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find("no such folder\\x.txt\" cannot be written"), std::string::npos) << told[0];
  // Subjects: the proposed names.
  d.pages->SetActivePage(d.tabSubjects);
  ChosenName = "subject.htm";
  ChosenFilter = 2;
  d.optSubjects->SetChecked(true);
  d.optSubjOne->SetChecked(true);
  d.cmbSubj->SetItemIndex(1);
  Proposed.clear();
  d.cmdExportClick(nullptr);
  EXPECT_EQ(testsupport::ReadFileBytes(testsupport::SourcePath("tests/golden/notes-export/subject-one.htm")),
            testsupport::ReadFileBytes(FFolder.File("subject.htm")));
  d.optBooks->SetChecked(true);
  d.cmbSubj->SetItemIndex(0);
  d.cmdExportClick(nullptr);
  d.optSubjAll->SetChecked(true);
  d.cmdExportClick(nullptr);
  d.optChapters->SetChecked(true);
  d.cmdExportClick(nullptr);
  EXPECT_EQ((std::vector<std::string>{"*", "Revelation", "bookNotes", "chapterNotes"}), Proposed);
}

} // namespace
