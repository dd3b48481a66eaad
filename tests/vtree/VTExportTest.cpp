// The string tree's exports of a two-level, three-column tree whose texts
// hold markup characters, quotes, the separator and a character outside the
// basic plane: every form compared byte for byte with text written out here.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>

#include "platform/gui/Clipboard.h"
#include "platform/rtl/Unicode.h"
#include "tests/vtree/VTTesting.h"
#include "vtree/VTClipboard.h"
#include "vtree/VTStringTree.h"

namespace {

// One character but two UTF-16 units, the surrogates D83D and DE00. The HTML must join them into a
// single four-byte UTF-8 sequence, while the RTF writes one number for each unit.
const wchar_t* const Smile = L"\U0001F600";

// The tests share this tree and reach its cell texts through Texts, so a test changes a cell by
// storing a new string and exporting again. Fonts, sizes and colours are pinned because the HTML
// and RTF texts spell them out.
struct VTExport : testing::Test {
  std::unique_ptr<TVStringTree> Tree = std::make_unique<TVStringTree>(nullptr);
  // Keyed by node and column. Column -1 is what the tree asks for once it has no columns, and a
  // missing key reads as an empty text.
  std::map<std::pair<PVNode, int>, std::wstring> Texts;
  PVNode A = nullptr, A1 = nullptr, A2 = nullptr, B = nullptr;

  void SetUp() override {
    TVStringTree& t = *Tree;
    t.Font()->SetName("Arial");
    t.Font()->SetSize(10);
    t.Font()->SetColor(clBlack);
    t.Header()->Font()->SetName("Arial");
    t.Header()->Font()->SetSize(8);
    t.Header()->Font()->SetColor(clBlack);
    t.Header()->SetHeight(20);
    t.SetColor(clWhite);
    const wchar_t* names[] = {L"Name", L"Value", L"Note"};
    const int widths[] = {100, 80, 60};
    for (int i = 0; i < 3; ++i) {
      TVTreeColumn* c = t.Header()->Columns()->AppendColumn();
      c->SetText(names[i]);
      c->SetWidth(widths[i]);
    }
    TVTreeColumn* first = t.Header()->Columns()->GetColumn(0);
    // Without coParentColor the main column shows its own colour instead of the tree's white,
    // which is why bgcolor appears on the first column's cells and the indent cells alone.
    first->SetOptions(first->Options() & ~coParentColor);
    first->SetColor(TColor(0x102030));
    t.Header()->SetMainColumn(0);
    t.OnGetText = [this](TBaseVTree*, PVNode node, TColumnIndex column, TVSTTextType, std::wstring& text) {
      auto it = Texts.find({node, column});
      text = it == Texts.end() ? L"" : it->second;
    };
    t.SetRootNodeCount(2);
    A = t.RootNode()->FirstChildLink;
    B = A->NextLink;
    // A gets two children and B none, which makes two levels. A is not expanded here, yet the full
    // exports below still list A1 and A2.
    t.SetChildCount(A, 2);
    A1 = A->FirstChildLink;
    A2 = A1->NextLink;
    auto set = [&](PVNode n, const wchar_t* a, const wchar_t* b, const wchar_t* c) {
      Texts[{n, 0}] = a;
      Texts[{n, 1}] = b;
      Texts[{n, 2}] = c;
    };
    set(A, L"a<b", L"x&y", L"say \"hi\"");
    set(A1, L"tab\there", Smile, L"c,d");
    set(A2, L"plain", L"", L"q\"\tt");
    set(B, L"B", L"1", L"2");
  }
};

// A TColor keeps red in its lowest byte, so the bytes are printed from the low end: 0x102030 gives
// #302010. ColorToRGB first turns a system colour such as clBtnFace into its actual value.
std::string Hex(TColor color) {
  unsigned rgb = unsigned(ColorToRGB(color));
  char b[8];
  std::snprintf(b, sizeof b, "#%02X%02X%02X", rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
  return b;
}

// Every UTF-16 unit as RTF's \uN followed by the '?' fallback.
std::string RtfUnits(const std::wstring& s) {
  std::string out;
  // The casts wrap a unit into the signed 16-bit range that RTF numbers use: 0x00E9 stays 233,
  // 0x8000 becomes -32768, and the two units of Smile become -10179 and -8704.
  for (wchar_t c : s)
    out += "\\u" + std::to_string(int(int16_t(uint16_t(c)))) + "\\'3f";
  return out;
}

} // namespace

// With two levels the main column takes two fields. A root writes its text and then an empty
// field, a child writes the empty field first, and the heading "Name" is followed by two
// separators for the same reason.
TEST_F(VTExport, TabTextCsvAndUtf16) {
  std::string smile = WideToAnsi(Smile);
  // The narrow export quotes a field that holds the separator or a quote, and doubles the quotes
  // inside, so say "hi" is quoted here although it has no tab.
  EXPECT_EQ(Tree->ExportText(ensAll, '\t'), "Name\t\tValue\tNote\r\n"
                                            "a<b\t\tx&y\t\"say \"\"hi\"\"\"\r\n"
                                            "\t\"tab\there\"\t" + smile + "\tc,d\r\n"
                                            "\tplain\t\t\"q\"\"\tt\"\r\n"
                                            "B\t\t1\t2\r\n");
  // With a comma as separator the quoting moves: the text with a tab goes out bare, "c,d" gets
  // quotes, and A2's note keeps them because of its inner quote.
  EXPECT_EQ(Tree->ExportText(ensAll, ','), "Name,,Value,Note\r\n"
                                           "a<b,,x&y,\"say \"\"hi\"\"\"\r\n"
                                           ",tab\there," + smile + ",\"c,d\"\r\n"
                                           ",plain,,\"q\"\"\tt\"\r\n"
                                           "B,,1,2\r\n");
  // UTF-16 quotes only a field with the separator, doubling its quotes.
  EXPECT_EQ(Tree->ExportUnicodeText(ensAll, L'\t'), std::wstring(L"Name\t\tValue\tNote\r\n"
                                                                 L"a<b\t\tx&y\tsay \"hi\"\r\n"
                                                                 L"\t\"tab\there\"\t") +
                                                        Smile + L"\tc,d\r\n"
                                                                L"\tplain\t\t\"q\"\"\tt\"\r\n"
                                                                L"B\t\t1\t2\r\n");
  // Only the selected nodes; without columns a plain indented list.
  Tree->SelectNode(A2, true);
  // A2 comes out without its unselected parent but keeps its empty indent field, and the heading
  // line is still written.
  EXPECT_EQ(Tree->ExportText(ensSelected, '\t'), "Name\t\tValue\tNote\r\n\tplain\t\t\"q\"\"\tt\"\r\n");
  Tree->Header()->Columns()->RemoveAllColumns();
  Texts[{A, -1}] = L"top";
  Texts[{A1, -1}] = L"inner";
  // Twelve characters cover "top\r\n" (5) and "\tinner\r" (7). The rows after that have no text
  // stored under column -1.
  EXPECT_EQ(Tree->ExportText(ensAll, '\t').substr(0, 12), "top\r\n\tinner\r");
  Tree->Clear();
  EXPECT_EQ(Tree->ExportText(ensAll, '\t'), "");
}

TEST_F(VTExport, HtmlEscapesEveryTextAndItsWrapperPointsAtTheMarkers) {
  // One cell gets a bold font so that it differs from the table's default style and must carry a
  // style attribute of its own. The other cells rely on the class.
  Tree->OnPaintText = [this](TBaseVTree*, TCanvas* canvas, PVNode node, TColumnIndex column, TVSTTextType) {
    if (node == B && column == 1)
      canvas->Font()->SetStyle(fsBold);
  };
  std::string face = Hex(clBtnFace);
  // The two spaces before height are deliberate: a cell with its own font has its style attribute
  // between them, as the bold cell in the last row shows.
  std::string cell = " <td class=\"normalborder\"  height=\"18px\" align=left";
  // A root's main cell spans two columns. A child's row starts with an 18 pixel filler cell
  // instead and its main cell has no colspan, so each row fills the same four table columns.
  std::string expected =
      "<style type=\"text/css\">\r\n"
      ".default{font: 10pt 'Arial';color:#000000;}\r\n"
      ".header{font: 8pt 'Arial';color:#000000;}\r\n"
      ".noborder{border-style:none;padding-left:4px;padding-right:4px;}\r\n"
      ".normalborder {border-top:none; border-left:none; border-right:none;border-bottom:none;"
      "padding-left:4px;padding-right:4px;}</style>\r\n"
      "<table class=\"default\" bgcolor=#FFFFFF border=\"1\" frame=box cellspacing=\"0\" cellpadding=4>\r\n"
      "<tr class=\"header\" style=\"padding-left:4px;padding-right:4px;\">\r\n"
      "<th height=\"20px\" align=left colspan=\"2\" bgcolor=" + face + " width=\"100px\">Name</th>"
      "<th height=\"20px\" align=left bgcolor=" + face + " width=\"80px\">Value</th>"
      "<th height=\"20px\" align=left bgcolor=" + face + " width=\"60px\">Note</th></tr>\r\n"
      " <tr class=\"default\">\r\n" +
      cell + " colspan=\"2\" bgcolor=#302010>a&lt;b</td>" + cell + ">x&amp;y</td>" + cell +
      ">say &quot;hi&quot;</td> </tr>\r\n"
      " <tr class=\"default\">\r\n"
      "<td class=\"noborder\" width=\"18\" height=\"18px\" bgcolor=#302010>&nbsp;</td>" +
      cell + " bgcolor=#302010>tab\there</td>" + cell + ">\xF0\x9F\x98\x80</td>" + cell + ">c,d</td> </tr>\r\n"
      " <tr class=\"default\">\r\n"
      "<td class=\"noborder\" width=\"18\" height=\"18px\" bgcolor=#302010>&nbsp;</td>" +
      cell + " bgcolor=#302010>plain</td>" + cell + "></td>" + cell + ">q&quot;\tt</td> </tr>\r\n"
      " <tr class=\"default\">\r\n" +
      cell + " colspan=\"2\" bgcolor=#302010>B</td>" +
      " <td class=\"normalborder\"  style=\"{font: bold 10pt 'Arial';color:#000000;}\" height=\"18px\" align=left>1</td>" +
      cell + ">2</td> </tr>\r\n"
      "</table>";
  // Kept for the wrapper checks at the end of the test, so it has to be taken before the font name
  // changes.
  std::string html = Tree->ExportHtml(ensAll, L"");
  EXPECT_EQ(html, expected);

  // A caption is escaped too; a hostile font name cannot end the style.
  Tree->Font()->SetName("X\"><script>");
  std::string hostile = Tree->ExportHtml(ensAll, L"<b>\"cap\"");
  EXPECT_NE(hostile.find("caption=\"&lt;b&gt;&quot;cap&quot;\""), std::string::npos);
  EXPECT_EQ(hostile.find("<script>"), std::string::npos);

  // The wrapper: eight-digit offsets from the start of the data to the
  // document, the fragment and the ends.
  std::string wrapped = WrapHtmlFragment(html);
  // Each offset has eight digits, so the header's length does not depend on the data. Its lines
  // take 13 + 20 + 18 + 24 + 22 = 97 bytes, which is the StartHTML value.
  EXPECT_EQ(wrapped.substr(0, 40), "Version:1.0\r\nStartHTML:00000097\r\nEndHTML");
  // The colon in the search keeps the lookup on the header lines, since the markers in the
  // document have none. std::stoul reads base ten, so the leading zeros do no harm.
  auto number = [&](const std::string& name) {
    size_t at = wrapped.find(name + ":");
    return std::stoul(wrapped.substr(at + name.size() + 1, 8));
  };
  size_t startFragment = number("StartFragment"), endFragment = number("EndFragment");
  // The fragment starts right behind its 20-character marker, and the end offset points at the
  // first character of the closing marker. Neither marker belongs to the fragment.
  EXPECT_EQ(startFragment, 269u);
  EXPECT_EQ(wrapped.substr(startFragment - 20, 20), "<!--StartFragment-->");
  EXPECT_EQ(wrapped.substr(endFragment, 18), "<!--EndFragment-->");
  EXPECT_EQ(wrapped.substr(startFragment, endFragment - startFragment), html);
  EXPECT_EQ(wrapped.substr(number("StartHTML"), 9), "<!DOCTYPE");
  // The end offset is the length of the wrapped text itself. The NUL that the clipboard form adds
  // later is not counted.
  EXPECT_EQ(number("EndHTML"), wrapped.size());
  // The platform's own reader of the format finds the same fragment.
  std::string fragment;
  ASSERT_TRUE(ExtractHtmlFragment(wrapped, fragment));
  EXPECT_EQ(fragment, html);
}

TEST_F(VTExport, RtfTableWithUnitsAsSignedNumbers) {
  int ppi = ScreenPixelsPerInch();
  // A twip is 1/1440 inch. At 96 pixels per inch the widths 100, 80 and 60 give the right edges
  // 1500, 2700 and 3600, since \cellx takes positions from the left and not widths.
  auto twips = [&](int px) { return std::to_string(int(std::nearbyint(px * 1440.0 / ppi))); };
  // Font sizes are in half points, so 8 and 10 point become \fs16 and \fs20, and each is written
  // just where the font changes. Children are indented by \tab inside the first cell, and an empty
  // text leaves no space before \cell.
  std::string expected = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1043{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red0\\green0\\blue0;}"
                         "\\uc1\\trowd\\trgaph70\\cellx" + twips(100) + "\\cellx" + twips(180) + "\\cellx" + twips(240) +
                         "\\pard\\intbl\\f0\\cf1\\fs16 " + RtfUnits(L"Name") + "\\cell " + RtfUnits(L"Value") +
                         "\\cell " + RtfUnits(L"Note") + "\\cell\\row"
                         "\\pard\\intbl\\fs20 " + RtfUnits(L"a<b") + "\\cell\\pard\\intbl " + RtfUnits(L"x&y") +
                         "\\cell\\pard\\intbl " + RtfUnits(L"say \"hi\"") + "\\cell\\row"
                         "\\pard\\intbl\\tab  " + RtfUnits(L"tab\there") + "\\cell\\pard\\intbl " + RtfUnits(Smile) +
                         "\\cell\\pard\\intbl " + RtfUnits(L"c,d") + "\\cell\\row"
                         "\\pard\\intbl\\tab  " + RtfUnits(L"plain") + "\\cell\\pard\\intbl\\cell\\pard\\intbl " +
                         RtfUnits(L"q\"\tt") + "\\cell\\row"
                         "\\pard\\intbl " + RtfUnits(L"B") + "\\cell\\pard\\intbl " + RtfUnits(L"1") +
                         "\\cell\\pard\\intbl " + RtfUnits(L"2") + "\\cell\\row"
                         "\\pard\\par}";
  EXPECT_EQ(Tree->ExportRtf(ensAll), expected);
  // Units above 0x7FFF are negative; e acute is positive.
  EXPECT_EQ(RtfUnits(L"\u00e9\u8000"), "\\u233\\'3f\\u-32768\\'3f");
  Texts[{B, 0}] = L"\u00e9\u8000";
  EXPECT_NE(Tree->ExportRtf(ensAll).find("\\u233\\'3f\\u-32768\\'3f"), std::string::npos);
}

TEST_F(VTExport, ClipboardTextFormatsAreTheExportsWithTheirTerminators) {
  ClipboardFormatList();
  Tree->SelectNode(A1, true);
  std::string text = Tree->ClipboardText(CF_TEXT, ensSelected);
  EXPECT_EQ(text, Tree->ExportText(ensSelected, '\t') + std::string(1, '\0'));
  std::string wide = Tree->ClipboardText(CF_UNICODETEXT, ensSelected);
  std::wstring w = Tree->ExportUnicodeText(ensSelected, L'\t');
  // The byte count takes in the terminating zero unit: n units give (n + 1) * 2 bytes.
  EXPECT_EQ(wide, std::string(reinterpret_cast<const char*>(w.c_str()), (w.size() + 1) * 2));
  std::string html = Tree->ClipboardText(HtmlClipFormat, ensSelected);
  EXPECT_EQ(html, WrapHtmlFragment(Tree->ExportHtml(ensSelected, L"")) + std::string(1, '\0'));
  EXPECT_EQ(Tree->ClipboardText(RtfClipFormat, ensSelected), Tree->ClipboardText(RtfNoObjectsClipFormat, ensSelected));
  // A format the tree has no export for gives an empty string, without even a terminator.
  EXPECT_EQ(Tree->ClipboardText(12345, ensSelected), "");
  // No columns and no selected nodes: plain text is one NUL byte.
  Tree->Header()->Columns()->RemoveAllColumns();
  Tree->DeselectAll();
  EXPECT_EQ(Tree->ClipboardText(CF_TEXT, ensSelected), std::string(1, '\0'));
}

// Cell texts reach the HTML as UTF-8 with the markup characters as
// entities; a surrogate without its partner becomes U+FFFD.
TEST_F(VTExport, HtmlCellTextsAreUtf8WithEntities) {
  // Text is put into a cell and Html is the exact byte sequence it must become. In D834 D834 DD1E
  // the first unit has no partner and turns into EF BF BD, while the other two still join into one
  // character. U+FFFF is no surrogate and passes through.
  struct TCase {
    std::wstring Text;
    std::string Html;
  } cases[] = {
      {L"\x00E9t\x00E9", "\xC3\xA9t\xC3\xA9"},
      {L"\x05D0<\x20AC>", "\xD7\x90&lt;\xE2\x82\xAC&gt;"},
      {L"\xFFFF", "\xEF\xBF\xBF"},
      {L"\xD834\xDD1E&", "\xF0\x9D\x84\x9E&amp;"},
      {L"a\xD834", "a\xEF\xBF\xBD"},
      {L"\xDD1E" L"b", "\xEF\xBF\xBD" "b"},
      {L"\xD834\xD834\xDD1E", "\xEF\xBF\xBD\xF0\x9D\x84\x9E"},
      {L"\"'", "&quot;'"},
  };
  for (const TCase& c : cases) {
    // B's third cell is the last one of the table, so its text ends up directly before the closing
    // tags and can be compared at the end of the document.
    Texts[{B, 2}] = c.Text;
    std::string html = Tree->ExportHtml(ensAll, L"");
    std::string tail = " align=left>" + c.Html + "</td> </tr>\r\n</table>";
    // The sizes are unsigned, so a shorter document would make the subtraction below wrap around.
    // The assertion stops the test first.
    ASSERT_GE(html.size(), tail.size());
    EXPECT_EQ(html.substr(html.size() - tail.size()), tail);
  }
}

// A long export gives every row, in order, as a short one does.
TEST_F(VTExport, ALongHtmlExportHasEveryRowInOrder) {
  Tree->Clear();
  // The keys are node pointers. Old entries must go with the old nodes, because a new node could
  // be placed at the same address.
  Texts.clear();
  Tree->SetRootNodeCount(1000);
  // Rows 0, 7, 14 and so on get a longer text with a two-byte character and an ampersand, so that
  // row lengths differ in the output.
  auto text = [](int k) {
    return L"row " + std::to_wstring(k) + (k % 7 ? L"" : L" \x00E9 & more text to vary the length");
  };
  int i = 0;
  for (PVNode n = Tree->GetFirstNode(); n; n = Tree->GetNextNode(n))
    Texts[{n, 0}] = text(i++);
  std::string html = Tree->ExportHtml(ensAll, L"");
  size_t at = 0;
  for (int k = 0; k < 1000; ++k) {
    // Anchoring the text between ">" and "</td>" keeps "row 1" from matching inside "row 10".
    std::string cell = ">row " + std::to_string(k) + (k % 7 ? "" : " \xC3\xA9 &amp; more text to vary the length") + "</td>";
    size_t found = html.find(cell, at);
    ASSERT_NE(found, std::string::npos) << "row " << k;
    // The next search starts behind this match, so a row that came too early is not found and the
    // test fails.
    at = found + cell.size();
  }
  size_t rows = 0;
  // The heading row has class "header", so this counts node rows alone and would show a row
  // written twice.
  for (size_t p = html.find("<tr class=\"default\">"); p != std::string::npos; p = html.find("<tr class=\"default\">", p + 1))
    ++rows;
  EXPECT_EQ(rows, 1000u);
  EXPECT_EQ(html.substr(html.size() - 8), "</table>");
}
