// The clipboard verse viewer on the real King James module: the references
// it finds in copied text (English and Greek book names), how items are
// bounded and stepped, and the window itself fed through the real
// clipboard, read back from its viewer and compared with the module file's
// own lines; the chain of clipboard viewers kept whole when it leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <string>
#include <vector>

#include "core/lang/CoreLang.h"
#include "core/modules/Volume.h"
#include "core/modules/VolumeManager.h"
#include "core/settings/Globals.h"
#include "core/settings/Versification.h"
#include "core/text/Utils.h"
#include "html/HtView.h"
#include "platform/gui/Buttons.h"
#include "platform/gui/Clipboard.h"
#include "platform/gui/ProgressBar.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/Timers.h"
#include "platform/gui/Win.h"
#include "platform/rtl/IniFiles.h"
#include "tests/ClipboardChain.h"
#include "tests/GuiTesting.h"
#include "themes/MyToolPalette.h"
#include "tests/TestSupport.h"
#include "ui/clipboard/ClipboardReferences.h"
#include "ui/clipboard/ClipboardViewer.h"

namespace {

// Greek book names as a Greek language file lists them (code page 1253):
// Isaiah and 1 Corinthians.
const char* const GreekIsaiah = "\xC7\xF3\xE1\xC0\xE1\xF2";
const wchar_t* const GreekIsaiahW = L"\u0397\u03C3\u03B1\u0390\u03B1\u03C2";

std::vector<std::string> ModuleLines(const std::string& path) {
  const std::string bytes = testsupport::ReadFileBytes(path);
  std::vector<std::string> lines{""}; // line v is verse v
  size_t start = 0;
  for (size_t at; (at = bytes.find('\n', start)) != std::string::npos; start = at + 1) {
    std::string line = bytes.substr(start, at - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// Text without tags, runs of white space made one blank, trimmed.
std::wstring Plain(const std::wstring& text) {
  std::wstring out;
  bool inTag = false, blank = false;
  for (wchar_t c : text) {
    if (c == L'<') inTag = true;
    if (!inTag) {
      if (std::iswspace(c) || c == 0xA0) {
        blank = !out.empty();
      } else {
        if (blank) out += L' ';
        blank = false;
        out += c;
      }
    }
    if (c == L'>') inTag = false;
  }
  return out;
}

class ClipboardViewerTest : public TGuiTest {
protected:
  static void SetUpTestSuite() {
    const std::string kjv = testsupport::TestDataPath("modules/kjv.ont");
    const std::string rv = testsupport::TestDataPath("modules/rv1909.nt");
    if (kjv.empty() || rv.empty()) return;
    Folder = new testsupport::TempDir;
    core::lang::EnsureCoreLang();
    testsupport::WriteFileBytes(Folder->File("config.ini"), "[general]\r\ncheck.for.updates=0\r\n");
    testsupport::WriteFileBytes(Folder->File("kjv.ont"), testsupport::ReadFileBytes(kjv));
    testsupport::WriteFileBytes(Folder->File("rv1909.nt"), testsupport::ReadFileBytes(rv));
    InitGlobals(Folder->Path()); // writes the English language file
    // Another language's book names, read with the English ones.
    testsupport::WriteFileBytes(Folder->File("greek.lng"), std::string("[_main_]\r\nname='Greek'\r\n[Search.Patterns]\r\n") +
                                                             GreekIsaiah + "|23\r\n\xE1\xCA\xEF\xF1\xE9\xED\xE8\xDF\xEF\xF5\xF2|46\r\n");
    FinalizeGlobals();
    core::lang::FinalizeUnit();
    core::lang::EnsureCoreLang();
    InitGlobals(Folder->Path());
    CreateVolumeManager();
    Lines = new std::vector<std::string>(ModuleLines(Folder->File("kjv.ont")));
  }
  static void TearDownTestSuite() {
    if (!Folder) return;
    FreeVolumeManager();
    FinalizeGlobals();
    core::lang::FinalizeUnit();
    delete Lines;
    delete Folder;
    Folder = nullptr;
  }
  void SetUp() override {
    TGuiTest::SetUp();
    ASSERT_NE(Folder, nullptr) << "tests/data/modules/kjv.ont and rv1909.nt did not open";
    for (TVolume* v : VolumeManager->VisibleVolumes()) {
      if (v->Id() == "kjv") Kjv = v;
      if (v->Id() == "rv1909") Rv = v;
    }
    ASSERT_NE(nullptr, Kjv);
  }
  // The module file's line that holds the phrase, as the verse's index.
  static int VerseWith(const std::string& phrase) {
    for (size_t v = 1; v < Lines->size(); ++v)
      if ((*Lines)[v].find(phrase) != std::string::npos) return static_cast<int>(v);
    return 0;
  }
  static std::wstring VerseText(int v) { return Plain(Utils::CodePageToWide((*Lines)[static_cast<size_t>(v)], 1252)); }

  static testsupport::TempDir* Folder;
  static std::vector<std::string>* Lines;
  TVolume* Kjv = nullptr;
  TVolume* Rv = nullptr; // a New Testament in UTF-16
};
testsupport::TempDir* ClipboardViewerTest::Folder = nullptr;
std::vector<std::string>* ClipboardViewerTest::Lines = nullptr;

std::vector<std::string> Found(TClipboardReferences& refs) {
  std::vector<std::string> out;
  for (const TClipRef& r : refs.References())
    out.push_back(TClipboardReferences::FormatReference(Books[r.Book].DisplayName, r) + " <" + r.Text + ">");
  return out;
}

TEST_F(ClipboardViewerTest, FindsTheReferencesOfACopiedText) {
  struct Case {
    std::string text;
    int matches;
    std::vector<std::string> found;
  };
  const std::string greek = std::string(GreekIsaiah) + " 40:31";
  const Case cases[] = {
      {"Isaiah 40:31", 1, {"Isaiah 40:31 <Isaiah 40:31>"}},
      {"read Is 40.28-31 tonight", 1, {"Isaiah 40:28-31 <Is 40.28-31>"}},
      // The number of the second book belongs to the second reference.
      {"Mt 5:9; 1 Cor 13:4", 2, {"Matthew 5:9 <Mt 5:9;>", "1 Corinthians 13:4 <1 Cor 13:4>"}},
      // "and" followed by a Roman numeral looks like a reference too; the
      // numeral stays the next book's ("and II" would leave "Cor": 1 Corinthians).
      {"Mt 5:9, 2 Cor 5:17 and I Cor 13:4.", 4,
       {"Matthew 5:9 <Mt 5:9,>", "2 Corinthians 5:17 <2 Cor 5:17>", "1 Corinthians 13:4 <I Cor 13:4.>"}},
      {"Peace: Mt 5:9 and II Cor 5:17", 3, {"Matthew 5:9 <Mt 5:9>", "2 Corinthians 5:17 <II Cor 5:17>"}},
      {greek, 1, {"Isaiah 40:31 <" + greek + ">"}},
      {"\xE1 \xCA\xEF\xF1\xE9\xED\xE8\xDF\xEF\xF5\xF2 13:4", 1,
       {"1 Corinthians 13:4 <\xE1 \xCA\xEF\xF1\xE9\xED\xE8\xDF\xEF\xF5\xF2 13:4>"}},
      {"John 3:16-18,20; 4", 1, {"John 3:16-18,20; 4 <John 3:16-18,20; 4>"}},
      // An en dash (code page 1253) reads as a hyphen.
      {"Gen 1:1\x96" "3", 1, {"Genesis 1:1-3 <Gen 1:1-3>"}},
      // Verses past the chapter's end stop at its last verse.
      {"Psalm 117:1-9", 1, {"Psalms 117:1-2 <Psalm 117:1-9>"}},
      {"Jude 30", 1, {"Jude 1:25 <Jude 30>"}}, // a book of one chapter
      // Two places that look like references, one usable.
      {"Room 12 then Rev 22:21", 2, {"Revelation 22:21 <Rev 22:21>"}},
      {"no reference at all, only 10:30 and 5", 2, {}}, // "only 10:30", "and 5"
      {"", 0, {}},
  };
  for (const Case& c : cases) {
    TClipboardReferences refs;
    EXPECT_EQ(c.matches, refs.Find(c.text)) << c.text;
    EXPECT_EQ(c.found, Found(refs)) << c.text;
    EXPECT_EQ(0, refs.CurrentIndex());
  }
}

TEST_F(ClipboardViewerTest, ItemsAreBoundedToTheirChapter) {
  struct Case {
    int book, chapter, first, last;
    int firstIndex, lastIndex, newFirst, newLast;
  };
  const int ps117 = VerseWith("O praise the LORD, all ye nations");
  const int isa40_28 = VerseWith("hast thou not heard, <FI>that<Fi> the everlasting God");
  ASSERT_GT(ps117, 0);
  ASSERT_GT(isa40_28, 0);
  const Case cases[] = {
      {19, 117, 0, 0, ps117, ps117 + 1, 0, 2},               // whole chapter: both verses
      {19, 117, 2, 2, ps117 + 1, ps117 + 1, 2, 2},           // one verse
      {19, 117, 1, 9, ps117, ps117 + 1, 1, 2},               // end past the chapter
      {19, 117, 5, 7, ps117 + 1, ps117 + 1, 2, 2},           // start past it too
      {23, 40, 31, 28, isa40_28 + 3, isa40_28 + 3, 31, 31},  // end before the start
      {23, 40, 28, 31, isa40_28, isa40_28 + 3, 28, 31},
  };
  for (const Case& c : cases) {
    TClipRefItem item{c.chapter, c.first, c.last, 0, 0, 7};
    TClipboardReferences::Normalise(c.book, item);
    EXPECT_EQ(c.firstIndex, item.FirstIndex) << c.book << " " << c.chapter << ":" << c.first << "-" << c.last;
    EXPECT_EQ(c.lastIndex, item.LastIndex) << c.book << " " << c.chapter << ":" << c.first << "-" << c.last;
    EXPECT_EQ(c.newFirst, item.First) << c.book << " " << c.chapter << ":" << c.first << "-" << c.last;
    EXPECT_EQ(c.newLast, item.Last) << c.book << " " << c.chapter << ":" << c.first << "-" << c.last;
    EXPECT_EQ(0, item.Shift);
  }
}

TEST_F(ClipboardViewerTest, SteppingStaysInsideTheBookForVersesAndCrossesBooksForChapters) {
  const int rev22_21 = BibleVerses;
  ASSERT_NE(std::string::npos, (*Lines)[rev22_21].find("The grace of our Lord Jesus Christ"));
  const int mal4_6 = VerseWith("And he shall turn the heart of the fathers");
  const int matt1_1 = VerseWith("The book of the generation of Jesus Christ");
  ASSERT_EQ(mal4_6 + 1, matt1_1);
  struct Case {
    const char* text;
    int steps;
    int from, to, shift;
  };
  const Case cases[] = {
      {"Rev 22:21", 1, rev22_21, rev22_21, 0},             // the Bible's last verse
      {"Gen 1:1", -3, 1, 1, 0},                            // its first
      {"Mal 4:6", 2, mal4_6, mal4_6, 0},                   // the book's last verse: not into Matthew
      {"Mal 4:5", 5, mal4_6, mal4_6, 1},
      {"Mal 4:4-5", 3, mal4_6 - 1, mal4_6, 1},             // a range keeps its length
      {"Mal 4", 1, matt1_1, matt1_1 + 24, 1},              // a whole chapter goes on into Matthew 1
      {"Rev 22", 2, rev22_21 - 20, rev22_21, 0},
      {"Gen 1", -1, 1, 31, 0},
  };
  for (const Case& c : cases) {
    TClipboardReferences refs;
    ASSERT_EQ(1, refs.Find(c.text)) << c.text;
    for (int k = 0; k < std::abs(c.steps); ++k) refs.Step(0, 0, c.steps > 0 ? 1 : -1);
    int from = 0, to = 0;
    refs.ShownRange(0, 0, from, to);
    EXPECT_EQ(c.from, from) << c.text;
    EXPECT_EQ(c.to, to) << c.text;
    EXPECT_EQ(c.shift, refs.References()[0].Items[0].Shift) << c.text;
  }
  // The label of a chapter stepped into the next book names that book.
  TClipboardReferences refs;
  refs.Find("Mal 4");
  refs.Step(0, 0, 1);
  const std::string page = refs.BuildHtml(*Kjv, false, "Copy");
  EXPECT_NE(page.find("<a href=r0_0>Matthew:1</font></a>"), std::string::npos) << page;
  refs.ResetShift(0, 0);
  EXPECT_NE(refs.BuildHtml(*Kjv, false, "Copy").find("Malachi:4</font>"), std::string::npos);
}

TEST_F(ClipboardViewerTest, PageLinksAndCopyText) {
  TClipboardReferences refs;
  ASSERT_EQ(2, refs.Find("Jn 3:16-17, 20; Ps 117"));
  const std::string page = refs.BuildHtml(*Kjv, false, "Copy");
  EXPECT_EQ(0u, page.find("<html><head><meta HTTP-EQUIV=\"content-type\" CONTENT=\"text/html; charset=UTF-8\">"));
  for (const char* link : {"href=c0_0", "href=p0_0", "href=n0_0", "href=p0_1", "href=n0_1", "href=c1_0", "href=n1_0",
                           "name=v_0", "name=v_1"})
    EXPECT_NE(page.find(link), std::string::npos) << link;
  EXPECT_EQ(page.find("href=r0_0"), std::string::npos) << "no reset link before a step";
  EXPECT_EQ(page.find("href=c0_1"), std::string::npos) << "one copy link per reference";
  char kind = 0;
  int i = -1, j = -1;
  EXPECT_TRUE(refs.ParseLink("n0_1", kind, i, j));
  EXPECT_EQ('n', kind);
  EXPECT_EQ(0, i);
  EXPECT_EQ(1, j);
  for (const char* bad : {"n0_2", "n2_0", "x0_0", "n0", "n-1_0", "n0_0x", "c_"}) EXPECT_FALSE(refs.ParseLink(bad, kind, i, j)) << bad;
  // Copy: the shown verses, each followed by a blank.
  const int jn3_16 = VerseWith("For God so loved the world");
  const std::string expected = (*Lines)[jn3_16] + " " + (*Lines)[jn3_16 + 1] + " " + (*Lines)[jn3_16 + 4] + " ";
  std::string copied = refs.CopyText(0, *Kjv);
  EXPECT_EQ(Plain(Utils::CodePageToWide(expected, 1252)), Plain(Utils::CodePageToWide(copied, 1252)));
  EXPECT_EQ(' ', copied.back());
}

// The copy link gives the verses as plain text: the page's markup for a
// word in italics would show wherever the reader pastes it. A reference the
// text does not hold says so, as the text's own page does, and copies
// nothing.
TEST_F(ClipboardViewerTest, TheCopyIsPlainTextAndAReferenceTheTextLacksSaysSo) {
  const int rom8_28 = VerseWith("according to <FI>his<Fi> purpose");
  ASSERT_GT(rom8_28, 0);
  std::string plain = (*Lines)[rom8_28];
  for (const std::string tag : {"<FI>", "<Fi>"}) plain.erase(plain.find(tag), tag.size());
  TClipboardReferences refs;
  ASSERT_EQ(1, refs.Find("Rom 8:28"));
  refs.BuildHtml(*Kjv, false, "Copy");
  EXPECT_EQ(refs.CopyText(0, *Kjv), plain + " ");

  ASSERT_NE(Rv, nullptr) << "rv1909.nt is not among the modules";
  ASSERT_EQ(2, refs.Find("Ps 150; Jn 3:16"));
  const std::string page = refs.BuildHtml(*Rv, false, "Copy");
  const std::string says = "<i>" + LangMessage("rc_no_verses_in_bible") + "</i>";
  const size_t psalm = page.find("name=v_0"), john = page.find("name=v_1");
  ASSERT_LT(psalm, john);
  EXPECT_LT(page.find(says, psalm), john) << page;
  EXPECT_EQ(page.find(says, john), std::string::npos) << "John is in the text";
  EXPECT_EQ(refs.CopyText(0, *Rv), "");
  EXPECT_NE(refs.CopyText(1, *Rv), "");
}

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// What one copied text may cost: at most 50 references, and no more of them
// than fit 500 verses together on the page. An item shows at most 51 verses
// (Psalm 119 has 176), Psalm 117 has two.
TEST_F(ClipboardViewerTest, TheReferencesKeptAreBounded) {
  const auto repeat = [](const std::string& unit, int times) {
    std::string text;
    for (int k = 0; k < times; ++k) text += unit;
    return text;
  };
  const struct {
    std::string text;
    int kept;
    bool capped;
  } cases[] = {
      {repeat("Ps 119; ", 9), 9, false}, // 459 verses
      {repeat("Ps 119; ", 10), 9, true},
      {repeat("Ps 117; ", 50), 50, false},
      {repeat("Ps 117; ", 51), 50, true},
      {repeat("Ps 119; ", 12800), 9, true}, // 100 KB
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 16) + "... " + std::to_string(c.text.size()) + " bytes");
    TClipboardReferences refs;
    refs.Find(c.text);
    EXPECT_EQ(c.kept, refs.Count());
    EXPECT_EQ(c.capped, refs.Capped());
  }
  // Places that look like references but are none: the search stops after
  // a thousand of them, and a reference after them is not looked for.
  TClipboardReferences many;
  EXPECT_EQ(ClipMaxMatches, many.Find(repeat("Room 12 ", 1500) + "Ps 117"));
  EXPECT_EQ(0, many.Count());
  EXPECT_TRUE(many.Capped());
  EXPECT_EQ(1000, many.Find(repeat("Room 12 ", 999) + "Ps 117"));
  EXPECT_EQ(1, many.Count());
  // One reference of many chapters keeps the chapters that fit.
  TClipboardReferences refs;
  refs.Find("Ps 117; " + repeat("119; ", 10) + "117");
  ASSERT_EQ(1, refs.Count());
  EXPECT_EQ(10u, refs.References()[0].Items.size()); // 2 + 9 x 51; a tenth 51 would pass 500
  EXPECT_TRUE(refs.Capped());
}

// A step builds only its own reference again, and the page's bound holds
// when it makes its item longer: Psalm 118 (29 verses) stepped into Psalm
// 119 after nine others of 51 verses is cut where the page's 500 end.
TEST_F(ClipboardViewerTest, AStepRebuildsOnlyItsReferenceWithinThePagesBound) {
  const int ps119 = VerseWith("Blessed <FI>are<Fi> the undefiled in the way");
  ASSERT_GT(ps119, 0);
  // The page's text without its tags, and the module file's Psalm 119:41 and 42.
  const auto text = [](const std::string& page) { return Utils::WideToUtf8(Plain(Utils::Utf8ToWide(page))); };
  const std::string verse41 = Utils::WideToUtf8(VerseText(ps119 + 40)), verse42 = Utils::WideToUtf8(VerseText(ps119 + 41));
  ASSERT_EQ(0u, verse41.find("Let thy mercies come also unto me"));
  ASSERT_EQ(0u, verse42.find("So shall I have wherewith to answer"));
  std::string copied;
  for (int k = 0; k < 9; ++k) copied += "Ps 119; ";
  TClipboardReferences refs;
  ASSERT_EQ(10, refs.Find(copied + "Ps 118"));
  const std::string before = refs.BuildHtml(*Kjv, false, "Copy");
  EXPECT_EQ(9 * 51 + 29, refs.ShownVerses());
  EXPECT_EQ(9u, Occurrences(text(before), verse42));
  refs.Step(9, 0, 1);
  const std::string after = refs.RebuildReference(9, *Kjv, false, "Copy");
  EXPECT_EQ(ClipMaxVerses, refs.ShownVerses());
  const std::string shown = text(after);
  EXPECT_EQ(10u, Occurrences(shown, verse41)) << "the tenth Psalm 119 reaches its verse 41";
  EXPECT_EQ(9u, Occurrences(shown, verse42)) << "and stops there";
  EXPECT_EQ(verse41 + " ...", shown.substr(shown.rfind(verse41), verse41.size() + 4));
  // The nine references before it stand as they were.
  const size_t tenth = before.find("name=v_9");
  ASSERT_NE(tenth, std::string::npos);
  EXPECT_EQ(before.substr(0, tenth), after.substr(0, tenth));
  // Back again: the whole chapter of 29 verses.
  refs.ResetShift(9, 0);
  EXPECT_EQ(before, refs.RebuildReference(9, *Kjv, false, "Copy"));
}

TEST_F(ClipboardViewerTest, AUnicodeModulesVersesStandOnTheUtf8Page) {
  ASSERT_NE(Rv, nullptr) << "rv1909.nt is not among the modules";
  TClipboardReferences refs;
  ASSERT_EQ(2, refs.Find("Mt 5:9; Ps 23:1"));
  const std::string page = refs.BuildHtml(*Rv, false, "Copy");
  // The module file's own line 99 (Matthew 5:9) in UTF-8.
  EXPECT_NE(page.find("Bienaventurados los pacificadores: porque ellos ser\xC3\xA1n llamados hijos de Dios."),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("name=v_1"), std::string::npos) << "a verse the module lacks still gets its heading";
  EXPECT_EQ(refs.CopyText(0, *Rv), // UTF-8, for the clipboard's Unicode text
            "Bienaventurados los pacificadores: porque ellos ser\xC3\xA1n llamados hijos de Dios. ");
}

// Placement table for a 300 x 100 window in a 1000 x 700 work area at (10, 20).
TEST(ClipboardViewerPlace, EveryPlacementInTheWorkArea) {
  const TRect work{10, 20, 1010, 720};
  struct Case {
    int placement;
    TPoint mouse, current, expected;
  };
  const Case cases[] = {
      {0, {0, 0}, {0, 0}, {710, 620}},       {1, {0, 0}, {0, 0}, {10, 620}},
      {2, {0, 0}, {0, 0}, {710, 20}},        {3, {0, 0}, {0, 0}, {10, 20}},
      {4, {100, 200}, {0, 0}, {100, 205}},   {4, {900, 690}, {0, 0}, {710, 620}},
      {5, {0, 0}, {50, 60}, {50, 60}},       {5, {0, 0}, {50, 650}, {50, 620}},
      {9, {0, 0}, {0, 0}, {710, 620}},
  };
  for (const Case& c : cases) {
    const TPoint p = PlaceClipboardViewer(c.placement, work, 300, 100, c.mouse, c.current);
    EXPECT_EQ(c.expected.X, p.X) << c.placement;
    EXPECT_EQ(c.expected.Y, p.Y) << c.placement;
  }
}

TEST_F(ClipboardViewerTest, MakingTheWindowMovesNoneOfItsContent) {
  TfrmClipboardViewer viewer(nullptr);
  std::vector<TWinControl*> content;
  for (int i = 0; i < viewer.ControlCount(); ++i)
    if (auto* w = dynamic_cast<TWinControl*>(viewer.Controls(i))) content.push_back(w);
  ASSERT_FALSE(content.empty());
  std::vector<TRect> before;
  for (TWinControl* w : content) before.push_back(w->BoundsRect());
  viewer.HandleNeeded();
  RECT client{};
  GetClientRect(viewer.Handle(), &client);
  TRect covered;
  for (size_t i = 0; i < content.size(); ++i) {
    SCOPED_TRACE(content[i]->Name());
    EXPECT_EQ(content[i]->BoundsRect(), before[i]);
    UnionRect(covered, covered, content[i]->BoundsRect());
  }
  // The aligned content fills the client area the system gave the window.
  EXPECT_EQ(covered, Rect(0, 0, client.right, client.bottom));
}

// ---- the window, fed through the real clipboard ----

class ClipboardViewerWindow : public ClipboardViewerTest {
protected:
  void SetUp() override {
    ClipboardViewerTest::SetUp();
    if (IsSkipped()) return;
    ConfigIni()->EraseSection("clipview");
    ConfigIni()->WriteInteger("clipview", "placement", 3);
    ConfigIni()->WriteBool("clipview", "closeonmouse", false);
    Viewer = new TfrmClipboardViewer(nullptr);
    Viewer->DefaultModule = [this] { return Kjv; };
    Viewer->HandleNeeded();
    PumpMessages();
  }
  void TearDown() override {
    delete Viewer;
    Viewer = nullptr;
    ClipboardViewerTest::TearDown();
  }
  bool Shown() const { return Viewer->Showing(); }
  std::wstring ShownText() const {
    Viewer->html->SelectAll();
    std::wstring text = Viewer->html->SelText();
    Viewer->html->SetSelLength(0);
    return Plain(text);
  }
  // Puts the text on the clipboard; true when the viewer shows afterwards.
  bool CopyAndWait(const std::wstring& text, int ms = 1500) {
    Viewer->CloseViewer();
    PutTextOnClipboard(text);
    return PumpUntil([&] { return Shown(); }, ms);
  }
  TfrmClipboardViewer* Viewer = nullptr;
};

TEST_F(ClipboardViewerWindow, CopiedReferencesShowTheirVersesAndOtherTextShowsNothing) {
  const int isa40_28 = VerseWith("hast thou not heard, <FI>that<Fi> the everlasting God");
  const int matt5_9 = VerseWith("the peacemakers");
  const int cor13_4 = VerseWith("Charity suffereth long");
  ASSERT_GT(isa40_28, 0);
  ASSERT_GT(matt5_9, 0);
  ASSERT_GT(cor13_4, 0);
  struct Case {
    std::wstring text;
    std::vector<int> verses;
    std::wstring heading;
    bool several;
  };
  const Case cases[] = {
      {L"Isaiah 40:31", {isa40_28 + 3}, L"Isaiah 40:31 (Isaiah 40:31)", false},
      {L"Is 40.28-31", {isa40_28, isa40_28 + 1, isa40_28 + 2, isa40_28 + 3}, L"Isaiah 40:28-31 (Is 40.28-31)", false},
      {std::wstring(GreekIsaiahW) + L" 40:31", {isa40_28 + 3}, L"Isaiah 40:31 (" + std::wstring(GreekIsaiahW) + L" 40:31)",
       false},
      {L"Mt 5:9; 1 Cor 13:4", {matt5_9, cor13_4}, L"Matthew 5:9 (Mt 5:9;)", true},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(CopyAndWait(c.text)) << Utils::WideToUtf8(c.text);
    const std::wstring shown = ShownText();
    EXPECT_NE(shown.find(c.heading), std::wstring::npos) << Utils::WideToUtf8(shown);
    for (int v : c.verses)
      EXPECT_NE(shown.find(VerseText(v)), std::wstring::npos)
          << Utils::WideToUtf8(c.text) << ": verse " << v << " missing from\n" << Utils::WideToUtf8(shown);
    // The window stands at the top left of the work area, over everything, without the focus.
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    EXPECT_EQ(work.left, Viewer->Left());
    EXPECT_EQ(work.top, Viewer->Top());
    EXPECT_TRUE(GetWindowLongW(Viewer->Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_NE(GetForegroundWindow(), Viewer->Handle());
    EXPECT_EQ(c.several, Viewer->cmdNext->Enabled());
    EXPECT_EQ(c.several, Viewer->cmdPrev->Enabled());
  }
  std::unique_ptr<TBitmap> picture = PaintControlToBitmap(Viewer);
  SaveTestArtifact(*picture, "clipboard-viewer");

  for (const std::wstring& text : {std::wstring(L"no reference, only 10:30 and 5"), std::wstring(L"Hello world")}) {
    EXPECT_FALSE(CopyAndWait(text, 400)) << Utils::WideToUtf8(text);
  }
}

TEST_F(ClipboardViewerWindow, AMegabyteOfTextIsCutAndTheToolbarSaysSo) {
  std::wstring text(1024 * 1024, L'x');
  for (size_t k = 70; k < text.size(); k += 71) text[k] = L' ';
  const std::wstring ref = L" Isaiah 40:31 ";
  text.replace(50 * 1024, ref.size(), ref);
  ASSERT_TRUE(CopyAndWait(text, 5000));
  EXPECT_NE(ShownText().find(VerseText(VerseWith("But they that wait upon the LORD"))), std::wstring::npos);
  EXPECT_EQ("  " + LangMessage("rc_clip_truncate") + "100K", Viewer->lblTop->Caption());
  // Beyond the size looked at, a reference shows nothing.
  text.replace(50 * 1024, ref.size(), std::wstring(ref.size(), L'x'));
  text.replace(200 * 1024, ref.size(), ref);
  EXPECT_FALSE(CopyAndWait(text, 1500));
  ASSERT_TRUE(CopyAndWait(L"Isaiah 40:31"));
  EXPECT_EQ("", Viewer->lblTop->Caption());
}

// 100 KB of references (the most looked at by default) shows a bounded page
// at once, and the toolbar says that references were left out.
TEST_F(ClipboardViewerWindow, AHundredKilobytesOfReferencesShowABoundedPageAndSaySo) {
  const int ps119 = VerseWith("Blessed <FI>are<Fi> the undefiled in the way");
  const int ps117 = VerseWith("O praise the LORD, all ye nations");
  ASSERT_GT(ps119, 0);
  ASSERT_GT(ps117, 0);
  const struct {
    std::wstring unit;
    int verse;  // the first verse of each reference
    size_t shown;
    const char* notice;
  } cases[] = {
      {L"Ps 119; ", ps119, 9, "  First 9 references shown"},   // 51 verses shown of each
      {L"Ps 117; ", ps117, 50, "  First 50 references shown"}, // 2 verses each
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utils::WideToUtf8(c.unit));
    std::wstring text;
    while (text.size() < 100 * 1024) text += c.unit;
    ASSERT_TRUE(CopyAndWait(text, 10000)) << "the viewer did not show within 10 s";
    const std::wstring shown = ShownText();
    const std::wstring verse = VerseText(c.verse);
    size_t times = 0;
    for (size_t at = shown.find(verse); at != std::wstring::npos; at = shown.find(verse, at + 1)) ++times;
    EXPECT_EQ(c.shown, times);
    EXPECT_EQ(c.notice, Viewer->lblTop->Caption());
  }
  std::unique_ptr<TBitmap> picture = PaintControlToBitmap(Viewer);
  SaveTestArtifact(*picture, "clipboard-viewer-bounded");
  // A few references: no notice.
  ASSERT_TRUE(CopyAndWait(L"Ps 119; Ps 117"));
  EXPECT_EQ("", Viewer->lblTop->Caption());
}

TEST_F(ClipboardViewerWindow, TheProgramsOwnCopiesAndASwitchedOffViewerShowNothing) {
  Utils::CopyAnsiText("Isaiah 40:31", DEFAULT_CHARSET, true);
  EXPECT_FALSE(PumpUntil([&] { return Shown(); }, 500));
  EXPECT_TRUE(Viewer->Watching());
  // Its notice coming late (under Wine from another process) is still the program's own copy.
  SendMessageW(Viewer->Handle(), WM_DRAWCLIPBOARD, 0, 0);
  EXPECT_FALSE(PumpUntil([&] { return Shown(); }, 500)) << "the program's own copy was taken for the user's";
  ConfigIni()->WriteBool("clipview", "disable", true);
  EXPECT_FALSE(CopyAndWait(L"Isaiah 40:31", 500));
  ConfigIni()->WriteBool("clipview", "disable", false);
  EXPECT_TRUE(CopyAndWait(L"Isaiah 40:31"));
  // Copying anything else closes it.
  PutTextOnClipboard(L"nothing");
  EXPECT_TRUE(PumpUntil([&] { return !Shown(); }, 1000));
}

// Another program's change is noticed, but before the viewer reads the
// clipboard the program copies a reference of its own: that shows nothing,
// and the user's next copy shows as ever.
TEST_F(ClipboardViewerWindow, AChangeReadOnlyAfterTheProgramsOwnCopyShowsNothing) {
  PutTextOnClipboard(L"nothing to show");
  SendMessageW(Viewer->Handle(), WM_DRAWCLIPBOARD, 0, 0);
  Utils::CopyAnsiText("Isaiah 40:31", DEFAULT_CHARSET, true);
  EXPECT_FALSE(PumpUntil([&] { return Shown(); }, 500)) << "the program's own copy was taken for the user's";
  EXPECT_TRUE(CopyAndWait(L"Isaiah 40:31"));
}

TEST_F(ClipboardViewerWindow, StepResetAndCopyLinksZoomAndTheModuleSetting) {
  const int isa40_31 = VerseWith("But they that wait upon the LORD");
  ASSERT_TRUE(CopyAndWait(L"Isaiah 40:31"));
  bool handled = false;
  Viewer->htmlHotSpotClick(Viewer->html, "n0_0", handled);
  EXPECT_TRUE(handled);
  std::wstring shown = ShownText();
  EXPECT_NE(shown.find(VerseText(isa40_31 + 1)), std::wstring::npos) << Utils::WideToUtf8(shown);
  EXPECT_EQ(shown.find(VerseText(isa40_31)), std::wstring::npos);
  EXPECT_NE(Viewer->PageHtml().find("<a href=r0_0>41:1"), std::string::npos) << "the stepped label resets";
  Viewer->htmlHotSpotClick(Viewer->html, "r0_0", handled);
  EXPECT_NE(ShownText().find(VerseText(isa40_31)), std::wstring::npos);
  // Copy: the verse on the clipboard, and the viewer stays as it is.
  Viewer->htmlHotSpotClick(Viewer->html, "c0_0", handled);
  TClipboard clipboard;
  EXPECT_EQ(VerseText(isa40_31), Plain(clipboard.GetTextW()));
  EXPECT_FALSE(PumpUntil([&] { return !Shown(); }, 300)) << "its own copy does not close it";
  // Zoom: one point a step, within 6..24, written to the settings.
  const int size = static_cast<int>(Viewer->html->DefFontSize());
  Viewer->cmdZoomInClick(nullptr);
  EXPECT_EQ(size + 1, static_cast<int>(Viewer->html->DefFontSize()));
  EXPECT_EQ(size + 1, ConfigReadInteger("font.size", "clipview", 0));
  for (int k = 0; k < 30; ++k) Viewer->cmdZoomOutClick(nullptr);
  EXPECT_EQ(6, static_cast<int>(Viewer->html->DefFontSize()));
  EXPECT_EQ(6, ConfigReadInteger("font.size", "clipview", 0));
  ConfigIni()->DeleteKey("clipview", "font.size");
  // A module id that names no visible module: the default one, and the key is mended.
  ConfigIni()->WriteString("clipview", "text", "b:zzz");
  EXPECT_EQ(Kjv, Viewer->ClipboardViewerModule());
  EXPECT_EQ("p:def", ConfigReadString("text", "clipview", ""));
  ConfigIni()->WriteString("clipview", "text", "b:KJV");
  EXPECT_EQ(Kjv, Viewer->ClipboardViewerModule());
  EXPECT_EQ("b:KJV", ConfigReadString("text", "clipview", ""));
  Viewer->CloseViewer();
  EXPECT_FALSE(Shown());
}

// Copy on a reference the viewer's text lacks leaves the clipboard as it was.
TEST_F(ClipboardViewerWindow, CopyOnVersesTheTextLacksLeavesTheClipboardAlone) {
  ASSERT_NE(Rv, nullptr) << "rv1909.nt is not among the modules";
  Viewer->DefaultModule = [this] { return Rv; };
  ASSERT_TRUE(CopyAndWait(L"Ps 150"));
  EXPECT_NE(ShownText().find(Utils::CodePageToWide(LangMessage("rc_no_verses_in_bible"), 0)), std::wstring::npos)
      << Utils::WideToUtf8(ShownText());
  bool handled = false;
  Viewer->htmlHotSpotClick(Viewer->html, "c0_0", handled);
  EXPECT_TRUE(handled);
  TClipboard clipboard;
  EXPECT_EQ(clipboard.GetTextW(), L"Ps 150");
}

TEST_F(ClipboardViewerWindow, CountdownPlacementSizeAndAnotherCopysViewer) {
  struct Case {
    bool autoClose;
    int seconds;
    bool cancelOnMouse;
    int expected;
  };
  // Seconds outside the preferences' 3..200 count as the nearer bound.
  const Case cases[] = {{false, 5, true, 0},          {true, 5, false, 5},   {true, 5, true, -5},
                        {true, 0, false, 3},          {true, 1, true, -3},   {true, 2147483647, false, 200},
                        {true, -2147483647 - 1, true, -3}};
  for (const Case& c : cases) {
    ConfigIni()->WriteBool("clipview", "autoclose", c.autoClose);
    ConfigIni()->WriteInteger("clipview", "seconds", c.seconds);
    ConfigIni()->WriteBool("clipview", "cancelonmouse", c.cancelOnMouse);
    EXPECT_EQ(c.expected, Viewer->AutoCloseSeconds()) << c.autoClose << c.seconds << c.cancelOnMouse;
  }
  // The shortest time (a second asked): the bar runs and the viewer closes by itself.
  ConfigIni()->WriteBool("clipview", "autoclose", true);
  ConfigIni()->WriteInteger("clipview", "seconds", 1);
  ConfigIni()->WriteBool("clipview", "cancelonmouse", false);
  ASSERT_TRUE(CopyAndWait(L"Isaiah 40:31"));
  EXPECT_TRUE(Viewer->prg->Visible());
  EXPECT_EQ(30, Viewer->prg->Max());
  EXPECT_TRUE(PumpUntil([&] { return !Shown(); }, 6000));
  // A time past any int's tenths still counts down (it closed at once when it overflowed).
  ConfigIni()->WriteInteger("clipview", "seconds", 2147483647);
  ASSERT_TRUE(CopyAndWait(L"Isaiah 40:31"));
  EXPECT_EQ(2000, Viewer->prg->Max());
  EXPECT_FALSE(PumpUntil([&] { return !Shown(); }, 500));
  // Cancelled by the mouse over the page: it stays.
  ConfigIni()->WriteBool("clipview", "cancelonmouse", true);
  ASSERT_TRUE(CopyAndWait(L"Isaiah 40:31"));
  Viewer->htmlMouseMove(nullptr);
  EXPECT_FALSE(Viewer->prg->Visible());
  EXPECT_FALSE(PumpUntil([&] { return !Shown(); }, 1500));
  ConfigIni()->WriteBool("clipview", "autoclose", false);
  // Bottom right, in the user's width; the height fits one verse.
  ConfigIni()->WriteInteger("clipview", "placement", 0);
  ConfigIni()->WriteInteger("clipview", "userwidth", 300);
  ConfigIni()->WriteInteger("clipview", "userheight", 400);
  delete Viewer;
  Viewer = new TfrmClipboardViewer(nullptr);
  Viewer->DefaultModule = [this] { return Kjv; };
  Viewer->HandleNeeded();
  ASSERT_TRUE(CopyAndWait(L"Isaiah 40:31"));
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  EXPECT_EQ(300, Viewer->Width());
  EXPECT_LT(Viewer->Height(), 400) << "one verse needs less than the user's height";
  EXPECT_EQ(work.right, Viewer->Left() + Viewer->Width());
  EXPECT_EQ(work.bottom, Viewer->Top() + Viewer->Height());
  // The user's resize is kept.
  Viewer->SetBounds(Viewer->Left(), Viewer->Top(), 320, 150);
  EXPECT_EQ(320, ConfigReadInteger("userwidth", "clipview", 0));
  EXPECT_EQ(150, ConfigReadInteger("userheight", "clipview", 0));
  // Another copy of the program shows its viewer: this one stays hidden.
  auto* other = new TfrmClipboardViewer(nullptr);
  other->DefaultModule = [this] { return Kjv; };
  other->HandleNeeded();
  other->DisableWatching();
  Viewer->CloseViewer();
  other->clpViewerText("Isaiah 40:31");
  ASSERT_TRUE(other->Showing());
  Viewer->clpViewerText("Isaiah 40:31");
  EXPECT_FALSE(Shown());
  delete other;
  Viewer->clpViewerText("Isaiah 40:31");
  EXPECT_TRUE(Shown());
}

// Whatever the user's size, the page either fits the window shown or
// scrolls: the last verse can be read to its end, and the window stays on
// the screen.
TEST_F(ClipboardViewerWindow, TheLastVerseCanBeReadToItsEndAtEverySize) {
  const struct {
    int width, height;
    const wchar_t* text;
  } cases[] = {
      {370, 200, L"Rom 8:28; Ps 23:1"}, {300, 400, L"Rom 8:28; Ps 23:1"},           {500, 150, L"Rom 8:28; Ps 23:1"},
      {250, 600, L"Rom 8:28; Ps 23:1"}, {370, 200, L"Rom 8:28; Ps 23:1; John 3:16"}, {700, 120, L"John 3:16-18"},
  };
  ConfigIni()->WriteInteger("clipview", "placement", 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " " + Utils::WideToUtf8(c.text));
    ConfigIni()->WriteInteger("clipview", "userwidth", c.width);
    ConfigIni()->WriteInteger("clipview", "userheight", c.height);
    delete Viewer;
    Viewer = new TfrmClipboardViewer(nullptr);
    Viewer->DefaultModule = [this] { return Kjv; };
    Viewer->HandleNeeded();
    ASSERT_TRUE(CopyAndWait(c.text));
    PumpMessages();
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    RECT shown{};
    GetWindowRect(Viewer->Handle(), &shown);
    EXPECT_LE(shown.bottom, work.bottom);
    EXPECT_LE(shown.bottom - shown.top, c.height);
    THtmlView* page = Viewer->html;
    const int visible = page->PaintPanel()->ClientHeight();
    const bool scrolls = page->VerticalBar()->Visible() && page->VerticalBar()->HandleAllocated() &&
                         IsWindowVisible(page->VerticalBar()->Handle());
    if (page->DocHeight() > visible)
      EXPECT_TRUE(scrolls) << "a page of " << page->DocHeight() << " pixels in " << visible << " without a scroll bar"
                           << " (viewer " << Viewer->Height() << ", client " << Viewer->ClientHeight() << ", page "
                           << page->Height() << ", bar " << page->VerticalBar()->Visible() << " handle "
                           << page->VerticalBar()->HandleAllocated() << " style "
                           << (page->VerticalBar()->HandleAllocated()
                                   ? (GetWindowLongW(page->VerticalBar()->Handle(), GWL_STYLE) & WS_VISIBLE) != 0
                                   : false)
                           << " rect " << page->VerticalBar()->Left() << "," << page->VerticalBar()->Top() << " "
                           << page->VerticalBar()->Width() << "x" << page->VerticalBar()->Height() << ")";
    else
      EXPECT_FALSE(scrolls) << "the page fits";
  }
  std::unique_ptr<TBitmap> picture = PaintControlToBitmap(Viewer);
  SaveTestArtifact(*picture, "clipboard-viewer-three-references");
}

TEST_F(ClipboardViewerWindow, TheReferenceListAndNextAndPreviousMoveBetweenReferences) {
  ASSERT_TRUE(CopyAndWait(L"Mt 5:9; 1 Cor 13:4; Rev 22:21"));
  TPoint shownAt{-1, -1};
  Viewer->PopupDropMenu = [&](TCbxPopupMenu*, TPoint screen) { shownAt = screen; };
  Viewer->cmdDropMenuClick(nullptr);
  ASSERT_NE(nullptr, Viewer->DropPalette());
  ASSERT_EQ(3, Viewer->DropPalette()->ItemCount());
  EXPECT_EQ("Matthew 5:9", Viewer->DropPalette()->GetItemText(0));
  EXPECT_EQ("1 Corinthians 13:4", Viewer->DropPalette()->GetItemText(1));
  EXPECT_EQ("Revelation 22:21", Viewer->DropPalette()->GetItemText(2));
  EXPECT_EQ(Viewer->tlbxTop->ClientToScreen(TPoint{0, 10}).X, shownAt.X);
  Viewer->DropMenuChoose(2);
  EXPECT_EQ(2, Viewer->Refs().CurrentIndex());
  Viewer->cmdNextClick(nullptr);
  EXPECT_EQ(2, Viewer->Refs().CurrentIndex()) << "the last stays the last";
  for (int k = 0; k < 4; ++k) Viewer->cmdPrevClick(nullptr);
  EXPECT_EQ(0, Viewer->Refs().CurrentIndex());
  Viewer->cmdNextClick(nullptr);
  EXPECT_EQ(1, Viewer->Refs().CurrentIndex());
}

TEST_F(ClipboardViewerWindow, TheMouseMovingAwayClosesItAndOverItKeepsIt) {
  ConfigIni()->WriteBool("clipview", "closeonmouse", true);
  TPoint mouse{600, 500};
  Viewer->CursorPos = [&] { return mouse; };
  ASSERT_TRUE(CopyAndWait(L"Isaiah 40:31"));
  ASSERT_TRUE(Viewer->tmrMouse->Enabled());
  // Moved, but onto the window: it stays.
  mouse = TPoint{Viewer->Left() + 5, Viewer->Top() + 5};
  EXPECT_FALSE(PumpUntil([&] { return !Shown(); }, 1600));
  // Within 10 pixels of its edge: it stays too.
  mouse = TPoint{Viewer->Left() + Viewer->Width() + 8, Viewer->Top() + 5};
  EXPECT_FALSE(PumpUntil([&] { return !Shown(); }, 1600));
  // Away from where it was and from the window: it closes.
  mouse = TPoint{Viewer->Left() + Viewer->Width() + 200, Viewer->Top() + Viewer->Height() + 200};
  EXPECT_TRUE(PumpUntil([&] { return !Shown(); }, 2500));
  EXPECT_FALSE(Viewer->tmrMouse->Enabled()) << "hiding stops the watch";
}

// One copy noticed again after the reader closed its viewer (Wine sends
// the notice of one change more than once): the viewer stays closed, and
// the next copy, even of the same text, shows.
TEST_F(ClipboardViewerWindow, AChangeNoticedAgainAfterItsViewerClosedShowsNothing) {
  ASSERT_TRUE(CopyAndWait(L"Isaiah 40:31"));
  Viewer->CloseViewer();
  ASSERT_FALSE(Shown());
  for (int notice = 0; notice < 2; ++notice) {
    SendMessageW(Viewer->Handle(), WM_DRAWCLIPBOARD, 0, 0);
    EXPECT_FALSE(PumpUntil([&] { return Shown(); }, 500)) << "notice " << notice << " showed the closed copy again";
  }
  EXPECT_TRUE(CopyAndWait(L"Isaiah 40:31"));
}

TEST_F(ClipboardViewerWindow, WhatWasCopiedBeforeTheViewerJoinedShowsNothing) {
  delete Viewer;
  PutTextOnClipboard(L"Isaiah 40:31");
  Viewer = new TfrmClipboardViewer(nullptr);
  Viewer->DefaultModule = [this] { return Kjv; };
  Viewer->HandleNeeded();
  EXPECT_FALSE(PumpUntil([&] { return Shown(); }, 500));
  // The joining notice may come late (under Wine from another process): still nothing.
  SendMessageW(Viewer->Handle(), WM_DRAWCLIPBOARD, 0, 0);
  EXPECT_FALSE(PumpUntil([&] { return Shown(); }, 500)) << "the old content was taken for a new copy";
  EXPECT_TRUE(CopyAndWait(L"Isaiah 40:31"));
}

TEST_F(ClipboardViewerWindow, ClosingLeavesInFrontAWindowOpenedWhileItShowed) {
  HWND first = CreateWindowExW(0, L"STATIC", L"first", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200, 100, nullptr,
                               nullptr, nullptr, nullptr);
  SetForegroundWindow(first);
  PumpMessages();
  ASSERT_TRUE(CopyAndWait(L"Isaiah 40:31"));
  HWND second = CreateWindowExW(0, L"STATIC", L"second", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 200, 100, nullptr,
                                nullptr, nullptr, nullptr);
  SetForegroundWindow(second);
  PumpMessages();
  ASSERT_EQ(GetForegroundWindow(), second);
  Viewer->CloseViewer();
  PumpMessages();
  EXPECT_EQ(GetForegroundWindow(), second) << "the window opened meanwhile went behind";
  DestroyWindow(second);
  DestroyWindow(first);
}

TEST_F(ClipboardViewerWindow, TheChainStaysWholeWhenViewersLeave) {
  // The chain: Viewer was first; then a, then b join in front of it: b -> a -> Viewer.
  delete Viewer;
  TClipboardChainWatcher first;
  Viewer = new TfrmClipboardViewer(nullptr);
  Viewer->DefaultModule = [this] { return Kjv; };
  Viewer->HandleNeeded();
  TClipboardChainWatcher second; // second -> Viewer -> first
  PumpMessages();
  first.Changes = second.Changes = 0;
  ASSERT_TRUE(CopyAndWait(L"Isaiah 40:31"));
  EXPECT_EQ(1, second.Changes);
  EXPECT_EQ(1, first.Changes) << "the viewer passes the notice on";
  // A viewer behind it leaves: the viewer's next one changes.
  TClipboardChainWatcher third; // third -> second -> Viewer -> first
  third.Changes = 0;
  first.Leave();
  EXPECT_EQ(nullptr, Viewer->NextViewer());
  // The viewer itself leaves: the others still hear of every change.
  delete Viewer;
  Viewer = nullptr;
  third.Changes = second.Changes = 0;
  PutTextOnClipboard(L"after the viewer");
  PumpMessages();
  EXPECT_EQ(1, third.Changes);
  EXPECT_EQ(1, second.Changes);
  EXPECT_EQ(nullptr, second.Next) << "the viewer's place is closed";
  Viewer = new TfrmClipboardViewer(nullptr); // for TearDown
}

} // namespace

namespace {
// The pixels of a glyph that are not its transparent colour (the
// bottom-left pixel's), row by row.
std::vector<bool> GlyphInk(TBitmap& glyph) {
  HDC dc = glyph.Canvas()->Handle();
  const COLORREF transparent = GetPixel(dc, 0, glyph.Height() - 1);
  std::vector<bool> ink;
  for (int y = 0; y < glyph.Height(); ++y)
    for (int x = 0; x < glyph.Width(); ++x) ink.push_back(GetPixel(dc, x, y) != transparent);
  return ink;
}
} // namespace

TEST_F(ClipboardViewerWindow, TheToolbarShowsItsSignsAndTheReferenceListItsTestaments) {
  TSpeedButton* buttons[] = {Viewer->cmdOptions, Viewer->cmdPrev,    Viewer->cmdNext, Viewer->cmdDropMenu,
                             Viewer->cmdZoomIn,  Viewer->cmdZoomOut, Viewer->cmdClose};
  std::vector<std::vector<bool>> inks;
  for (TSpeedButton* b : buttons) {
    ASSERT_NE(nullptr, b->Glyph()) << b->Name();
    EXPECT_EQ(10, b->Glyph()->Width()) << b->Name();
    EXPECT_EQ(10, b->Glyph()->Height()) << b->Name();
    EXPECT_EQ("", b->Caption()) << b->Name();
    inks.push_back(GlyphInk(*b->Glyph()));
    EXPECT_GE(std::count(inks.back().begin(), inks.back().end(), true), 8) << b->Name();
  }
  // Seven different signs; "<" is ">" mirrored; "-" is a part of "+".
  for (size_t i = 0; i < inks.size(); ++i)
    for (size_t j = i + 1; j < inks.size(); ++j)
      EXPECT_NE(inks[i], inks[j]) << buttons[i]->Name() << " " << buttons[j]->Name();
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      EXPECT_EQ(inks[1][size_t(y * 10 + x)], inks[2][size_t(y * 10 + 9 - x)]) << x << "," << y;
      if (inks[5][size_t(y * 10 + x)]) {
        EXPECT_TRUE(inks[4][size_t(y * 10 + x)]) << x << "," << y;
      }
    }
  // The painted bar shows each sign inside its button, whole.
  ASSERT_TRUE(CopyAndWait(L"Mt 5:9; Gen 1:1"));
  std::unique_ptr<TBitmap> bar = PaintControlToBitmap(Viewer->tlbxTop);
  SaveTestArtifact(*bar, "clipboard-viewer-toolbar");
  for (size_t i = 0; i < inks.size(); ++i) {
    int left = 10, top = 10, right = -1, bottom = -1;
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 10; ++x)
        if (inks[i][size_t(y * 10 + x)]) {
          left = std::min(left, x), top = std::min(top, y);
          right = std::max(right, x + 1), bottom = std::max(bottom, y + 1);
        }
    const TRect shown = ColorBox(*bar, buttons[i]->BoundsRect(), TColor(0x404040));
    EXPECT_EQ(right - left, shown.Width()) << buttons[i]->Name();
    EXPECT_EQ(bottom - top, shown.Height()) << buttons[i]->Name();
  }
  // The reference list draws the books' testament images: two different ones.
  Viewer->PopupDropMenu = [](TCbxPopupMenu*, TPoint) {};
  Viewer->cmdDropMenuClick(nullptr);
  ASSERT_NE(nullptr, Viewer->DropPalette());
  EXPECT_EQ(Viewer->imgLst, Viewer->DropPalette()->Images());
  ASSERT_EQ(2, Viewer->imgLst->Count());
  TBitmap images[2] = {TBitmap(16, 16, pf24bit), TBitmap(16, 16, pf24bit)};
  std::vector<COLORREF> pixels[2];
  for (int i = 0; i < 2; ++i) {
    images[i].Canvas()->Brush()->SetColor(clWhite);
    images[i].Canvas()->FillRect({0, 0, 16, 16});
    Viewer->imgLst->Draw(*images[i].Canvas(), 0, 0, i);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) pixels[i].push_back(GetPixel(images[i].Canvas()->Handle(), x, y));
  }
  EXPECT_NE(pixels[0], pixels[1]);
}
