// Copying verses: the seven layouts on one verse, a range and a range over
// two chapters of the real King James module, with the verse texts read
// from the module file itself; the preview page; and the dialog's copy on
// the real clipboard (with the clipboard viewer kept quiet), its settings
// and its range buttons.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/lang/CoreLang.h"
#include "core/modules/ModuleIndex.h"
#include "core/modules/Volume.h"
#include "core/settings/Globals.h"
#include "core/settings/Versification.h"
#include "controls/XcArrow.h"
#include "core/text/Utils.h"
#include "platform/gui/Application.h"
#include "platform/gui/Buttons.h"
#include "platform/gui/Clipboard.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/Win.h"
#include "platform/rtl/IniFiles.h"
#include "tests/ClipboardChain.h"
#include "tests/GuiTesting.h"
#include "tests/ImageTesting.h"
#include "tests/TestSupport.h"
#include "tests/core/modules/ModuleGenerator.h"
#include "tests/ui/ScreenPicture.h"
#include "tests/ui/ArrowTesting.h"
#include "tests/ui/RealModules.h"
#include "ui/clipboard/ClipboardViewer.h"
#include "ui/dialogs/CopyVerses.h"

namespace {

using Lines = std::vector<std::string>;

class CopyVerses : public TGuiTest {
protected:
  static void SetUpTestSuite() {
    Modules = TRealModules::Open({{"kjv.ont", mkWholeBible}}).release();
    if (!Modules) return;
    Folder = &Modules->Folder();
    Kjv = Modules->Module(0);
    ModuleText = new Lines(TRealModules::PlainLines(testsupport::ReadFileBytes(Folder->File("kjv.ont"))));
  }
  static void TearDownTestSuite() {
    delete ModuleText;
    delete Modules;
    Modules = nullptr;
    Folder = nullptr;
  }
  void SetUp() override {
    TGuiTest::SetUp();
    ASSERT_NE(Folder, nullptr) << "tests/data/modules/kjv.ont did not open";
  }
  static std::string V(int verse) { return (*ModuleText)[static_cast<size_t>(verse)]; }

  static TRealModules* Modules;
  static testsupport::TempDir* Folder;
  static TVolume* Kjv;
  static Lines* ModuleText;
};
TRealModules* CopyVerses::Modules = nullptr;
testsupport::TempDir* CopyVerses::Folder = nullptr;
TVolume* CopyVerses::Kjv = nullptr;
Lines* CopyVerses::ModuleText = nullptr;

// Verses found by their words in the file, not by the code under test.
constexpr int John3_16 = 26137, Ps23_6 = 14242, Ps24_1 = 14243;

TEST_F(CopyVerses, SevenLayoutsOnOneVerseARangeAndTwoChapters) {
  ASSERT_EQ(0u, V(John3_16).find("\xB6 For God so loved the world"));
  ASSERT_EQ(0u, V(Ps23_6).find("Surely goodness and mercy"));
  ASSERT_EQ(0u, V(Ps24_1).find("The earth is the LORD"));
  const std::string j16 = V(John3_16), j17 = V(John3_16 + 1), p6 = V(Ps23_6), p1 = V(Ps24_1);
  const std::string r16 = "(John 3:16 KJV)", r17 = "(John 3:17 KJV)", rp6 = "(Psalms 23:6 KJV)", rp1 = "(Psalms 24:1 KJV)";
  const std::string one = "John 3:16-16 - KJV", two = "John 3:16-17 - KJV", cross = "Psalms 23:6-24:1 - KJV";
  struct Case {
    int start, end, layout;
    Lines expected;
  };
  const Case cases[] = {
      {John3_16, John3_16, 1, {one, r16 + " " + j16, ""}},
      {John3_16, John3_16, 2, {one, j16 + " " + r16, ""}},
      {John3_16, John3_16, 3, {one, r16, j16, ""}},
      {John3_16, John3_16, 4, {one, j16, r16, ""}},
      {John3_16, John3_16, 5, {one, "(16) " + j16 + " "}},
      {John3_16, John3_16, 6, {one, "(16) " + j16, ""}},
      {John3_16, John3_16, 7, {one, j16 + " "}},
      {John3_16, John3_16 + 1, 1, {two, r16 + " " + j16, "", r17 + " " + j17, ""}},
      {John3_16, John3_16 + 1, 2, {two, j16 + " " + r16, "", j17 + " " + r17, ""}},
      {John3_16, John3_16 + 1, 3, {two, r16, j16, "", r17, j17, ""}},
      {John3_16, John3_16 + 1, 4, {two, j16, r16, "", j17, r17, ""}},
      {John3_16, John3_16 + 1, 5, {two, "(16) " + j16 + " (17) " + j17 + " "}},
      {John3_16, John3_16 + 1, 6, {two, "(16) " + j16, "", "(17) " + j17, ""}},
      {John3_16, John3_16 + 1, 7, {two, j16 + " " + j17 + " "}},
      {Ps23_6, Ps24_1, 1, {cross, rp6 + " " + p6, "", rp1 + " " + p1, ""}},
      {Ps23_6, Ps24_1, 2, {cross, p6 + " " + rp6, "", p1 + " " + rp1, ""}},
      {Ps23_6, Ps24_1, 3, {cross, rp6, p6, "", rp1, p1, ""}},
      {Ps23_6, Ps24_1, 4, {cross, p6, rp6, "", p1, rp1, ""}},
      {Ps23_6, Ps24_1, 5, {cross, "(23:6) " + p6 + " (24:1) " + p1 + " "}},
      {Ps23_6, Ps24_1, 6, {cross, "(23:6) " + p6, "", "(24:1) " + p1, ""}},
      {Ps23_6, Ps24_1, 7, {cross, p6 + " " + p1 + " "}},
  };
  const TCopyOptions defaults;
  for (const Case& c : cases) {
    Lines lines;
    EXPECT_FALSE(BuildCopyText(lines, c.start, c.end, c.layout, *Kjv, 1000, true, defaults));
    EXPECT_EQ(c.expected, lines) << c.start << "-" << c.end << " layout " << c.layout;
  }
}

TEST_F(CopyVerses, OptionsChangeReferencesLabelsHeadingAndLines) {
  const std::string j16 = V(John3_16), j17 = V(John3_16 + 1);
  TCopyOptions noRef;
  noRef.Reference = false;
  noRef.Header = false;
  noRef.EmptyLines = false;
  TCopyOptions brackets;
  brackets.Before = "[";
  brackets.After = "]";
  brackets.Translation = false;
  brackets.EmptyLines = false;
  TCopyOptions shortNames;
  shortNames.BookNames = 3;
  shortNames.EmptyLines = false;
  struct Case {
    TCopyOptions options;
    int start, end, layout;
    Lines expected;
  };
  const Case cases[] = {
      // Without references layouts 3 and 4 are the texts alone; 5 and 6 keep their labels.
      {noRef, John3_16, John3_16 + 1, 3, {j16, j17}},
      {noRef, John3_16, John3_16 + 1, 4, {j16, j17}},
      {noRef, John3_16, John3_16 + 1, 1, {j16, j17}},
      {noRef, John3_16, John3_16 + 1, 5, {"(16) " + j16 + " (17) " + j17 + " "}},
      {noRef, John3_16, John3_16 + 1, 6, {"(16) " + j16, "(17) " + j17}},
      {brackets, John3_16, John3_16 + 1, 1, {"John 3:16-17", "[John 3:16] " + j16, "[John 3:17] " + j17}},
      {brackets, John3_16, John3_16 + 1, 6, {"John 3:16-17", "[16] " + j16, "[17] " + j17}},
      // Across books the heading names both ends in full.
      {brackets, 23145, 23146, 7, {"Malachi 4:6 - Matthew 1:1", V(23145) + " " + V(23146) + " "}},
      // An end before the start copies the heading alone.
      {brackets, John3_16 + 1, John3_16, 1, {"John 3:17-16"}},
  };
  for (const Case& c : cases) {
    Lines lines;
    BuildCopyText(lines, c.start, c.end, c.layout, *Kjv, 1000, true, c.options);
    EXPECT_EQ(c.expected, lines) << c.start << "-" << c.end << " layout " << c.layout;
  }
  Lines lines;
  BuildCopyText(lines, John3_16, John3_16, 1, *Kjv, 1000, true, shortNames);
  ASSERT_EQ(2u, lines.size());
  EXPECT_EQ(GlobalUtils::FormatVerseRef(John3_16, 3, 0) + "-16 - KJV", lines[0]);
  EXPECT_NE("John 3:16-16 - KJV", lines[0]) << "short names differ from the full ones";
}

TEST_F(CopyVerses, ThePreviewIsAPageOfAtMostTwentyTwoVerses) {
  const int ps119 = GlobalUtils::VerseIndex(19, 119, 1);
  ASSERT_EQ(15900, ps119);
  ASSERT_EQ(0u, V(ps119).find("Blessed are the undefiled in the way"));
  TCopyOptions o;
  o.EmptyLines = false;
  for (int layout : {1, 5}) {
    Lines lines;
    BuildCopyText(lines, ps119, ps119 + 175, layout, *Kjv, 20, false, o);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ("<html><body>Psalms 119:1-176 - KJV", lines.front());
    EXPECT_EQ("</body></html>", lines.back());
    if (layout == 1) {
      // Heading, 22 verses, an empty line, "...", the page's end.
      ASSERT_EQ(26u, lines.size());
      EXPECT_EQ("...", lines[lines.size() - 2]);
      EXPECT_EQ(0u, lines[22].find("(Psalms 119:22 KJV) "));
    } else {
      ASSERT_EQ(3u, lines.size()) << "one line of verses, no dots";
      EXPECT_NE(lines[1].find("(22) "), std::string::npos);
      EXPECT_EQ(lines[1].find("(23) "), std::string::npos);
    }
  }
  // The verses keep their markup in the page.
  Lines lines;
  BuildCopyText(lines, Ps24_1, Ps24_1, 7, *Kjv, 20, false, o);
  EXPECT_EQ(Lines({"<html><body>Psalms 24:1-1 - KJV", Kjv->GetVerse(Ps24_1, true, false, false) + " ", "</body></html>"}),
            lines);
  EXPECT_NE(lines[1], V(Ps24_1) + " ");
}

TEST_F(CopyVerses, AUnicodeModuleGivesUtf8AndCopiesUnicodeText) {
  testmodules::TModuleLayout layout;
  layout.Encoding = testmodules::enUtf8;
  layout.Lines = 40;
  layout.Text = [](int v) { return L"\u0391\u03B3\u03AC\u03C0\u03B7 " + std::to_wstring(v); };
  const std::string path = testmodules::WriteModule(Folder->File("greek.ont"), layout);
  TIndexHeader header;
  BuildModuleIndex(path, header);
  TVolume greek(path, mkWholeBible);
  Lines lines;
  TCopyOptions o;
  EXPECT_TRUE(BuildCopyText(lines, 2, 3, 6, greek, 20, false, o));
  EXPECT_EQ("<html><meta HTTP-EQUIV=\"content-type\" CONTENT=\"text/html; charset=UTF-8\"><body>Genesis 1:2-3 - Greek",
            lines.front());
  EXPECT_EQ("(2) \xCE\x91\xCE\xB3\xCE\xAC\xCF\x80\xCE\xB7 2", lines[1]);
  // The dialog's copy puts the Greek on the clipboard as Unicode.
  auto* dialog = new TfrmCopyVerses(Form);
  dialog->Prepare(2, &greek, nullptr, {&greek});
  dialog->tb[5]->SetDown(true);
  dialog->cmdCopyClick(dialog->cmdCopy);
  TClipboard clipboard;
  EXPECT_EQ(L"Genesis 1:2-2 - Greek\r\n(2) \u0391\u03B3\u03AC\u03C0\u03B7 2\r\n", clipboard.GetTextW());
}

TEST_F(CopyVerses, TheDialogCopiesWithItsSettingsAndKeepsTheViewerQuiet) {
  TMemIniFile settings("");
  settings.WriteInteger("CopyVerses", "style", 4); // layout 5
  settings.WriteBool("CopyVerses", "header", false);
  settings.WriteString("CopyVerses", "before", "<");
  settings.WriteString("CopyVerses", "after", ">");
  auto* viewer = new TfrmClipboardViewer(Form);
  viewer->DefaultModule = [] { return Kjv; };
  viewer->HandleNeeded();
  auto* dialog = new TfrmCopyVerses(Form);
  dialog->Prepare(John3_16, Kjv, &settings, {Kjv});
  EXPECT_EQ(5, dialog->Layout());
  EXPECT_FALSE(dialog->chkHeader->Checked());
  EXPECT_EQ("From: [John 3:16]", dialog->sbFrom->Caption());
  EXPECT_EQ("To: [John 3:16]", dialog->sbTo->Caption());
  EXPECT_EQ("(1 verses)", dialog->lblRangeCount->Caption());
  dialog->ChooseVerse(2, 43, 3, 17);
  EXPECT_EQ(John3_16 + 1, dialog->RangeEnd());
  EXPECT_EQ("(2 verses)", dialog->lblRangeCount->Caption());
  dialog->cmdCopyClick(dialog->cmdCopy);
  TClipboard clipboard;
  EXPECT_EQ(Utils::CodePageToWide("<16> " + V(John3_16) + " <17> " + V(John3_16 + 1) + " ", 1252), clipboard.GetTextW());
  EXPECT_FALSE(PumpUntil([&] { return viewer->Showing(); }, 500)) << "the program's own copy";
  EXPECT_TRUE(viewer->Watching());
  // The settings written back; the preview shows the page of the same choice.
  EXPECT_EQ(4, settings.ReadInteger("CopyVerses", "style", -1));
  EXPECT_EQ("<", settings.ReadString("CopyVerses", "before", ""));
  EXPECT_EQ(1, settings.ReadInteger("CopyVerses", "alias", -1));
  dialog->chkAlias->SetChecked(true);
  dialog->cmdCopyClick(dialog->cmdCopy);
  EXPECT_EQ(3, settings.ReadInteger("CopyVerses", "alias", -1));
  // References off: the texts before and after cannot be edited.
  dialog->chkRef->SetChecked(false);
  EXPECT_FALSE(dialog->txtBefore->Enabled());
  EXPECT_FALSE(dialog->chkTranslation->Enabled());
  dialog->chkRef->SetChecked(true);
  dialog->chkHeader->SetChecked(true);
  dialog->tb[0]->SetDown(true);
  dialog->tb1Click(dialog->tb[0]);
  std::unique_ptr<TBitmap> picture = ScreenPictureOf(dialog);
  SaveTestArtifact(*picture, "copy-verses");
  // Reset: no ends, 2 Corinthians 5:18-21.
  dialog->chkAlias->SetChecked(false);
  dialog->cmdResetRangeClick(nullptr);
  EXPECT_EQ(0, dialog->RangeStart());
  EXPECT_EQ(LangMessage("rc_copy_verse_from"), dialog->sbFrom->Caption());
  dialog->cmdCopyClick(dialog->cmdCopy);
  const std::wstring copied = clipboard.GetTextW();
  EXPECT_EQ(0u, copied.find(L"2 Corinthians 5:18-21 - KJV\r\n")) << Utils::WideToUtf8(copied);
}

// A text of one testament: the verses it lacks are left out (a bare
// reference or number says nothing); lacking the whole range, the preview
// says so as the text's own page does, and Copy says it again and leaves
// the clipboard as it was.
TEST_F(CopyVerses, VersesTheTextLacksAreLeftOutAndARangeItWhollyLacksSaysSo) {
  testmodules::TModuleLayout layout;
  layout.Kind = mkOldTestament;
  layout.Text = [](int v) { return L"old " + std::to_wstring(v); };
  const std::string path = testmodules::WriteModule(Folder->File("old.ot"), layout);
  TIndexHeader header;
  BuildModuleIndex(path, header);
  TVolume old(path, mkOldTestament);
  TCopyOptions o;
  o.Translation = false;
  constexpr int Mal4_6 = 23145, Matt1_1 = 23146;
  const std::string lacks = LangMessage("rc_no_verses_in_bible");
  struct Case {
    int start, end, layout;
    bool asText;
    Lines expected; // a page without its first line's opening and its closing line
  } cases[] = {
      {Mal4_6, Matt1_1, 6, true, {"Malachi 4:6 - Matthew 1:1", "(4:6) old 23145", ""}},
      {Mal4_6, Matt1_1, 1, true, {"Malachi 4:6 - Matthew 1:1", "(Malachi 4:6) old 23145", ""}},
      {Mal4_6, Matt1_1, 7, true, {"Malachi 4:6 - Matthew 1:1", "old 23145 "}},
      {John3_16, John3_16 + 1, 1, true, {}},
      {John3_16, John3_16 + 1, 5, false, {"John 3:16-17", lacks}},
      {John3_16, John3_16 + 1, 3, false, {"John 3:16-17", lacks}},
  };
  for (const Case& c : cases) {
    Lines lines;
    BuildCopyText(lines, c.start, c.end, c.layout, old, 20, c.asText, o);
    if (!c.asText && lines.size() >= 2) {
      lines.front() = lines.front().substr(lines.front().rfind('>') + 1);
      lines.pop_back();
    }
    EXPECT_EQ(lines, c.expected) << c.start << "-" << c.end << " layout " << c.layout;
  }
  auto* dialog = new TfrmCopyVerses(Form);
  dialog->Prepare(John3_16, &old, nullptr, {&old});
  dialog->ChooseVerse(2, 43, 3, 17);
  PutTextOnClipboard(L"kept");
  std::vector<std::wstring> boxes;
  const auto savedBox = Application->OnMessageBox;
  Application->OnMessageBox = [&boxes](const std::wstring& text, const std::wstring&, UINT) {
    boxes.push_back(text);
    return IDOK;
  };
  dialog->cmdCopyClick(dialog->cmdCopyAndClose);
  Application->OnMessageBox = savedBox;
  EXPECT_EQ(boxes, std::vector<std::wstring>{Utils::CodePageToWide(lacks, 0)});
  EXPECT_EQ(TClipboard().GetTextW(), L"kept");
  EXPECT_NE(dialog->ModalResult(), mrOk) << "the dialog stays for another range or text";
}

// What the reader typed before and after the references, and a title he
// gave the module, keep every letter (Greek, pointed Hebrew, "<", "&", a
// blank at either end) in the preview, on the clipboard and in the settings
// file read at the next opening; a settings file of before (system code
// page) reads as it did.
TEST_F(CopyVerses, TheReadersTextsAndTitleKeepEveryLetter) {
  const std::wstring title = L"\u1F10\u03BD a<b & c>d \u05D1\u05BC\u05B0";
  const std::wstring before = L"[\u1F00\u03B3<", after = L" & \u05D0\u05B7] ";
  const std::wstring kept = Kjv->ShortTitleW();
  Kjv->SetShortTitleW(title);
  testsupport::TempDir dir;
  const std::string file = dir.File("config.ini");
  {
    TIniFile settings(file);
    auto* dialog = new TfrmCopyVerses(Form);
    dialog->Prepare(John3_16, Kjv, &settings, {Kjv});
    dialog->txtBefore->SetTextW(before);
    dialog->txtAfter->SetTextW(after);
    // The preview: a UTF-8 page holding the texts, made safe for HTML.
    Lines page;
    EXPECT_TRUE(dialog->BuildCopyText(page, John3_16, John3_16, 1, *Kjv, 20, false));
    ASSERT_GE(page.size(), 2u);
    const std::string beforeHtml = "[\xE1\xBC\x80\xCE\xB3&lt;", afterHtml = " &amp; \xD7\x90\xD6\xB7] ";
    const std::string titleHtml = "\xE1\xBC\x90\xCE\xBD a&lt;b &amp; c&gt;d \xD7\x91\xD6\xBC\xD6\xB0";
    EXPECT_NE(page[0].find("John 3:16-16 - " + titleHtml), std::string::npos) << page[0];
    EXPECT_EQ(page[1].find(beforeHtml + "John 3:16 " + titleHtml + afterHtml), 0u) << page[1];
    dialog->cmdCopyClick(dialog->cmdCopy);
    delete dialog;
  }
  Kjv->SetShortTitleW(kept);
  const std::wstring verse = Utils::CodePageToWide(V(John3_16), 1252);
  TClipboard clipboard;
  EXPECT_EQ(L"John 3:16-16 - " + title + L"\r\n" + before + L"John 3:16 " + title + after + L" " + verse + L"\r\n",
            clipboard.GetTextW());
  // Stored in ASCII, read back whole by the next opening.
  const std::string stored = testsupport::ReadFileBytes(file);
  for (const char c : stored) EXPECT_TRUE(c == '\r' || c == '\n' || (c >= ' ' && c < 0x7F)) << stored;
  {
    TIniFile settings(file);
    auto* dialog = new TfrmCopyVerses(Form);
    dialog->Prepare(John3_16, Kjv, &settings, {Kjv});
    EXPECT_EQ(dialog->txtBefore->TextW(), before);
    EXPECT_EQ(dialog->txtAfter->TextW(), after);
    delete dialog;
  }
  testsupport::WriteFileBytes(file, "[CopyVerses]\r\nbefore=Caf\xE9 [\r\nafter=]\r\n");
  TIniFile old(file);
  auto* dialog = new TfrmCopyVerses(Form);
  dialog->Prepare(John3_16, Kjv, &old, {Kjv});
  EXPECT_EQ(dialog->txtBefore->TextW(), L"Caf\u00E9 [");
  // Texts the code page holds give the copy in the code page, as before.
  Lines lines;
  EXPECT_FALSE(dialog->BuildCopyText(lines, John3_16, John3_16, 1, *Kjv, 20, true));
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[1], "Caf\xE9 [John 3:16 KJV] " + V(John3_16));
  delete dialog;
}

// Prepared again after a range was chosen (the dialog is kept): a verse
// other than the range's start is a range of that one verse, wherever the
// old end lies; the range's own start offers the range again.
TEST_F(CopyVerses, PreparedAgainAtAnotherVerseTheRangeIsThatVerseAlone) {
  constexpr int John3_35 = John3_16 + 19, John3_36 = John3_16 + 20, John4_2 = John3_16 + 22;
  ASSERT_EQ(0u, V(John3_35).find("The Father loveth the Son"));
  ASSERT_EQ(0u, V(John4_2).find("(Though Jesus himself baptized not"));
  auto* dialog = new TfrmCopyVerses(Form);
  ASSERT_EQ(0u, V(John4_2 + 5).find("There cometh a woman of Samaria"));
  const struct {
    int prepared, start, end;
    const char* to;
  } cases[] = {
      {Ps23_6, Ps23_6, Ps23_6, "To: [Psalms 23:6]"},         // before the range
      {John3_36, John3_36, John3_36, "To: [John 3:36]"},     // within it
      {John3_35, John3_35, John4_2, "To: [John 4:2]"},       // at its start
      {John4_2 + 5, John4_2 + 5, John4_2 + 5, "To: [John 4:7]"}, // after it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.prepared);
    dialog->Prepare(Ps23_6, Kjv, nullptr, {Kjv});
    dialog->ChooseVerse(1, 43, 3, 35);
    dialog->ChooseVerse(2, 43, 4, 2);
    ASSERT_EQ(John3_35, dialog->RangeStart());
    ASSERT_EQ(John4_2, dialog->RangeEnd());
    dialog->Prepare(c.prepared, Kjv, nullptr, {Kjv});
    EXPECT_EQ(c.start, dialog->RangeStart());
    EXPECT_EQ(c.end, dialog->RangeEnd());
    EXPECT_EQ("(" + std::to_string(c.end - c.start + 1) + " verses)", dialog->lblRangeCount->Caption());
    EXPECT_EQ(c.to, dialog->sbTo->Caption());
  }
}

TEST_F(CopyVerses, AltLPressesCopyAndClose) {
  auto* dialog = new TfrmCopyVerses(nullptr);
  dialog->Prepare(John3_16, Kjv, nullptr, {Kjv});
  dialog->Show();
  dialog->chkHeader->SetFocus();
  PumpMessages();
  {
    TClipboard clipboard;
    clipboard.Open();
    clipboard.Clear();
    clipboard.Close();
  }
  PostKey(dialog->chkHeader, 'L', true);
  PumpMessages();
  TClipboard clipboard;
  EXPECT_EQ(0u, clipboard.GetTextW().find(L"John 3:16-16 - KJV")) << "Copy and C&lose copied";
  EXPECT_EQ(mrOk, dialog->ModalResult());
  delete dialog;
}

// Each layout button pictures its layout: seven different pictures, every
// one with verse text, and references only where the layout puts any.
// Each arrow leads from under the box of "Verse reference" down and then
// right to what depends on it.
TEST_F(CopyVerses, TheArrowsLeadFromVerseReferenceToItsOptions) {
  TMemIniFile settings("");
  auto* dialog = new TfrmCopyVerses(Form);
  dialog->Prepare(John3_16, Kjv, &settings, {Kjv});
  std::unique_ptr<TBitmap> picture = PaintControlToBitmap(dialog);
  SaveTestArtifact(*picture, "copy-verses-arrows");
  const struct {
    TXcArrow* Arrow;
    TControl* Target;
  } arrows[] = {{dialog->XcArrow1, dialog->chkTranslation}, {dialog->XcArrow2, dialog->txtBefore}};
  for (const auto& a : arrows) {
    EXPECT_EQ(clGrayText, a.Arrow->Pen()->Color()) << a.Arrow->Name();
    EXPECT_EQ(clScrollBar, a.Arrow->Brush()->Color()) << a.Arrow->Name();
    arrowtesting::ExpectArrowLeadsFromTo(*picture, a.Arrow, arrowtesting::BoundsOf(dialog->chkRef),
                                         arrowtesting::BoundsOf(a.Target), clGrayText);
  }
  delete dialog;
}

TEST_F(CopyVerses, EachLayoutButtonShowsAPictureOfItsLayout) {
  auto* dialog = new TfrmCopyVerses(nullptr);
  std::vector<std::vector<COLORREF>> pictures;
  for (int i = 0; i < 7; ++i) {
    TSpeedButton* b = dialog->tb[i];
    EXPECT_EQ("", b->Caption()) << i + 1;
    ASSERT_NE(nullptr, b->Glyph()) << i + 1;
    ASSERT_EQ(16, b->Glyph()->Width()) << i + 1;
    ASSERT_EQ(16, b->Glyph()->Height()) << i + 1;
    HDC dc = b->Glyph()->Canvas()->Handle();
    const COLORREF transparent = GetPixel(dc, 0, 15);
    std::set<COLORREF> inks;
    pictures.emplace_back();
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        const COLORREF c = GetPixel(dc, x, y);
        pictures.back().push_back(c);
        if (c != transparent) inks.insert(c);
      }
    // Layout 7 is verse text alone; the others add references or numbers.
    EXPECT_EQ(i == 6 ? 1u : 2u, inks.size()) << i + 1;
  }
  for (size_t i = 0; i < pictures.size(); ++i)
    for (size_t j = i + 1; j < pictures.size(); ++j) EXPECT_NE(pictures[i], pictures[j]) << i + 1 << " " << j + 1;
  delete dialog;
}

} // namespace
