// Lengths, font sizes, colours, box metrics, typed views, font families and
// font runs.
#include <cmath>
#include <utility>

#include "html/HtStyles.h"
#include "tests/html/HtTestSupport.h"

namespace htmltest {

// Checks how style text becomes the numbers layout and painting use. Single values go straight to
// the converters for lengths, font sizes and colours, while box, background and font tests first
// store text in a TProperties through SetByName and then read it back through typed getters or
// resolve it into arrays. The last tests cover font runs and the link variants attached to them,
// some of them in a parsed document. Every test starts with a default size of 12 points, which
// several expected values build on.
class StyleValuesTest : public HtmlTest {
protected:
  // The base fixture is set up first, so that nothing it does can replace the default size chosen
  // here.
  void SetUp() override {
    HtmlTest::SetUp();
    DefaultPointSize = 12;
  }
};

TEST_F(StyleValuesTest, LengthToPixels) {
  struct TCase {
    const char* Text;
    bool Relative;
    int Base, Em, Ex, Default, Expected;
  } cases[] = {
      {"12pt", false, 0, 13, 6, -1, 16},    {"1in", false, 0, 13, 6, -1, 96},   {"2em", false, 0, 13, 6, -1, 26},
      {"3ex", false, 0, 13, 6, -1, 18},     {"50%", false, 300, 13, 6, -1, 150}, {"12", false, 10, 13, 6, -1, 12},
      {"12", true, 10, 13, 6, -1, 120},     {"12 pt", false, 0, 13, 6, -1, 16},  {"2.54cm", false, 0, 0, 0, -1, 96},
      {"25.4mm", false, 0, 0, 0, -1, 96},   {"1pc", false, 0, 0, 0, -1, 16},     {"2.5px", false, 0, 0, 0, -1, 2},
      {"3.5px", false, 0, 0, 0, -1, 4},     {"12furlongs", false, 0, 0, 0, -7, -7}, {"auto", false, 0, 0, 0, -7, -7},
      {"", false, 0, 0, 0, -7, 0},          {"-5px", false, 0, 0, 0, 0, -5},
      // Hostile sizes stay within the pixel bound; an "e" starts the unit.
      {"99999999999px", false, 0, 0, 0, 0, MaxPixels}, {"-99999999999in", false, 0, 0, 0, 0, -MaxPixels},
      {"99999999999", true, 1000, 0, 0, 0, MaxPixels}, {"1e400px", false, 0, 0, 0, 3, 3},
  };
  // At 96 pixels per inch 12pt gives 12 / 72 * 96 = 16. A bare number is taken as pixels, or
  // multiplied by the base when Relative is set: 12 * 10 = 120. Halves round to the even pixel, so
  // 2.5px gives 2 and 3.5px gives 4. An unknown unit returns the default, but empty text gives 0.
  for (const auto& c : cases)
    EXPECT_EQ(LengthToPixels(c.Text, c.Relative, c.Base, c.Em, c.Ex, c.Default), c.Expected) << c.Text;
}

TEST_F(StyleValuesTest, FontSizeToPoints) {
  struct TCase {
    const char* Text;
    double Base, Expected;
  } cases[] = {
      {"12px", 10, 9},    {"larger", 10, 12.5}, {"smaller", 12, 9},  {"medium", 30, 14.4}, {"large", 30, 18},
      {"xx-large", 5, 36}, {"150%", 12, 18},    {"2em", 11, 22},     {"1in", 0, 72},       {"14pt", 0, 14},
      {"12 pt", 20, 12},  {"bogus", 20, 12},    {"16", 0, 12},       {"99999999999pt", 0, MaxPointSize}, {"1e4pt", 0, 12},
      {"-4pt", 0, 0},
  };
  // Pixels convert at 96 per inch, so 12px is 9 points. Percentages and em scale the base, 150% of
  // 12 being 18, while "medium" gives 14.4 whether or not the base is 30. Negative sizes end at 0
  // and huge ones at MaxPointSize.
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(FontSizeToPoints(c.Text, c.Base), c.Expected) << c.Text;
}

TEST_F(StyleValuesTest, ParseColor) {
  // TColor keeps red in the lowest byte, so "#123456" is stored as 0x563412. Colours written as
  // numbers also carry PaletteBit, while named ones such as "Red" do not.
  const TColor red = 0x0000FF | PaletteBit;
  struct TCase {
    const char* Text;
    bool NeedHash;
    bool Ok;
    TColor Colour;
  } cases[] = {
      {"#f00", false, true, red},          {"f00", false, true, red},          {"#FF0000", false, true, red},
      {"ff0000", false, true, red},        {"rgb(255, 0, 0)", false, true, red}, {"rgb(100%,0%,0%)", false, true, red},
      {"rgb(300,-4,x)", false, true, 0x0000FF | PaletteBit}, {"Red", false, true, 0x0000FF},
      {" navy ", false, true, 0x800000},   {"transparent", false, true, clNone}, {"buttonface", false, true, static_cast<TColor>(0xFF00000F)},
      // The platform's 3-D light colour is index 22, its 3-D highlight 20.
      {"threedlightshadow", false, true, static_cast<TColor>(0xFF000016)},
      {"threedhighlight", false, true, static_cast<TColor>(0xFF000014)},
      {"#123456", false, true, 0x563412 | PaletteBit}, {"bogus", false, false, 0},
      {"ff0000", true, false, 0},          {"#ff0000", true, true, red},       {"", false, false, 0},
      {"#12345678901", false, false, 0},   {"rgb", false, false, 0},
  };
  for (const auto& c : cases) {
    TColor colour = 12345;
    // Components of rgb() are held within 0 to 255 and an unreadable one counts as 0, so
    // rgb(300,-4,x) is plain red. With NeedHash set, bare hex digits are refused.
    EXPECT_EQ(ParseColor(c.Text, c.NeedHash, colour), c.Ok) << c.Text;
    if (c.Ok) {
      EXPECT_EQ(colour, c.Colour) << c.Text;
    }
  }
  // Pins the size of the name table: adding or removing a colour name means changing this number
  // too.
  EXPECT_EQ(ColorNameCount(), 176);
}

TEST_F(StyleValuesTest, ColourCacheHonoursTheNeedForAHash) {
  TColor colour = 0;
  // The first call must succeed so that an answer for this text can be remembered. Were it
  // remembered without the hash rule, the second call would wrongly accept it; the third shows
  // that the refusal did not stick either.
  ASSERT_TRUE(ParseColor("00ff00", false, colour));
  // The same text again, now from the shorthand parser: a bare word is no colour.
  EXPECT_FALSE(ParseColor("00ff00", true, colour));
  EXPECT_TRUE(ParseColor("00ff00", false, colour));
  EXPECT_EQ(colour, 0x00FF00 | PaletteBit);
}

TEST_F(StyleValuesTest, TypedViews) {
  TProperties p;
  p.SetByName("vertical-align", "text-top");
  p.SetByName("float", "right");
  p.SetByName("clear", "both");
  p.SetByName("list-style-type", "upper-roman");
  p.SetByName("list-style-image", "url('dot.bmp')");
  p.SetByName("background-image", "url(\"bg.bmp\")");
  p.SetByName("position", "relative");
  p.SetByName("visibility", "hidden");
  p.SetByName("display", "none");
  p.SetByName("text-indent", "10%");
  p.SetByName("page-break-before", "always");
  p.SetByName("text-transform", "uppercase");
  p.SetByName("line-height", "1.5");
  int v = 0;
  EXPECT_TRUE(p.GetVerticalAlign(v));
  EXPECT_EQ(v, ATop);
  EXPECT_TRUE(p.GetFloat(v));
  EXPECT_EQ(v, ARight);
  EXPECT_TRUE(p.GetClear(v));
  EXPECT_EQ(v, clrAll);
  EXPECT_EQ(p.GetListStyleType(), 9);
  EXPECT_EQ(p.GetListStyleImage(), "dot.bmp");
  std::string image;
  EXPECT_TRUE(p.GetBackgroundImage(image));
  EXPECT_EQ(image, "bg.bmp");
  EXPECT_EQ(p.GetPosition(), 2);
  EXPECT_EQ(p.GetVisibility(), 1);
  EXPECT_TRUE(p.DisplayNone());
  bool percent = false;
  // The number comes back unscaled, and the flag tells the caller that it is still a percentage to
  // be applied to a width.
  EXPECT_EQ(p.GetTextIndent(percent), 10);
  EXPECT_TRUE(percent);
  // Each flag starts as the opposite of its expected value, so the checks fail if GetPageBreaks
  // leaves one unwritten.
  bool before = false, after = true, inside = true;
  p.GetPageBreaks(before, after, inside);
  EXPECT_TRUE(before);
  EXPECT_FALSE(after);
  EXPECT_FALSE(inside);
  EXPECT_EQ(p.GetTextTransform(), 1);
  // z-index is kept as written; the stack level needs its number.
  for (auto [text, z] : {std::pair<const char*, int>{"3", 3}, {"-2", -2}, {"+4", 4}, {"auto", 0}, {"", 0}}) {
    p.SetByName("z-index", text);
    EXPECT_EQ(p.GetZIndex(), z) << text;
  }
  // A plain factor multiplies the font height passed in, 1.5 * 20 = 30; "normal" answers -1, which
  // callers must not take for a height.
  EXPECT_EQ(p.GetLineHeight(20), 30);
  p.SetByName("line-height", "normal");
  EXPECT_EQ(p.GetLineHeight(20), -1);
  // The unknown word replaces the earlier "right" as far as GetFloat is concerned: it reports no
  // float instead of the old side.
  p.SetByName("float", "sideways");
  EXPECT_FALSE(p.GetFloat(v));
  // An unparsable colour stores nothing: the colour in force stays.
  p.SetByName("color", "blue");
  p.SetByName("color", "no-such-colour");
  EXPECT_EQ(p.Props[piColor].Int(), 0xFF0000);
  EXPECT_EQ(p.GetOwnColor(), clNone); // not assigned by a rule or attribute
}

TEST_F(StyleValuesTest, BoxMetrics) {
  TProperties p;
  p.SetByName("height", "50%");
  p.SetByName("border-style", "solid");
  p.SetByName("border-top-width", "1px");
  p.SetByName("border-bottom-width", "1px");
  p.SetByName("border-left-width", "thick");
  p.SetByName("padding-top", "5px");
  p.SetByName("padding-bottom", "5px");
  p.SetByName("margin-left", "auto");
  p.SetByName("margin-right", "10%");
  TBoxValues values;
  GetBoxValues(p, values);
  TMarginArray m{};
  int autoCount = 0;
  ResolveBoxMetrics(values, 300, 200, 16, 8, autoCount, m);
  // Half of the 200 px base is 100; the two 1 px borders and two 5 px paddings are taken off,
  // leaving 88 for the content.
  EXPECT_EQ(m[HeightIdx], 88);
  EXPECT_EQ(m[BorderLeftWidthIdx], 6);
  EXPECT_EQ(m[BorderRightWidthIdx], 4); // a style without a width: medium
  EXPECT_EQ(m[MarginLeftIdx], AutoLength);
  // Horizontal percentages use the width base: 10% of 300 is 30.
  EXPECT_EQ(m[MarginRightIdx], 30);
  EXPECT_EQ(m[WidthIdx], AutoLength);
  // The two automatic values are the left margin, written as "auto", and the width, which was
  // never set.
  EXPECT_EQ(autoCount, 2);

  TProperties none;
  none.SetByName("border-top-width", "20px");
  GetBoxValues(none, values);
  ResolveBoxMetrics(values, 300, 200, 16, 8, autoCount, m);
  EXPECT_EQ(m[BorderTopWidthIdx], 0); // no style, no border

  TProperties para;
  // ParagraphSpace is a marker, not a length, and is put straight into the property. Resolving it
  // gives 14 px and sets the flag, which keeps default paragraph space apart from a margin the
  // page wrote, such as the 2em that becomes 2 * 10 = 20.
  para.Props[piMarginTop] = TPropValue::OfInt(ParagraphSpace);
  para.SetByName("margin-bottom", "2em");
  GetBoxValues(para, values);
  bool top = false, bottom = true;
  GetVerticalMargins(values, 0, 10, 5, m, top, bottom);
  EXPECT_EQ(m[MarginTopIdx], 14);
  EXPECT_TRUE(top);
  EXPECT_EQ(m[MarginBottomIdx], 20);
  EXPECT_FALSE(bottom);

  TProperties cell;
  cell.SetByName("padding-left", "10%");
  cell.SetByName("padding-top", "3px");
  GetBoxValues(cell, values);
  ResolveCellPadding(values, 10, 5, m);
  // Cell padding is not resolved to pixels here in all cases: a percentage is kept as its negative
  // and an unset side as -1, so only values from 0 up are pixels.
  EXPECT_EQ(m[PaddingLeftIdx], -10);
  EXPECT_EQ(m[PaddingTopIdx], 3);
  EXPECT_EQ(m[PaddingRightIdx], -1);
}

TEST_F(StyleValuesTest, BackgroundPosition) {
  struct TCase {
    const char* Position;
    const char* Repeat;
    int HKind, HValue, VKind, VValue;
    bool HRepeat, VRepeat;
  } cases[] = {
      {"top", "", 1, 0, 0, 0, true, true},
      {"20% left", "no-repeat", 3, 20, 5, 20, false, false},
      {"left bottom", "repeat-x", 3, 0, 2, 0, true, false},
      {"10px 30%", "repeat-y", 6, 10, 5, 30, false, true},
      {"center", "", 1, 0, 1, 0, true, true},
  };
  for (const auto& c : cases) {
    TProperties p;
    p.SetByName("background-position", c.Position);
    // Without a repeat property the background repeats both ways, which the cases with an empty
    // Repeat rely on.
    if (*c.Repeat) p.SetByName("background-repeat", c.Repeat);
    BackgroundPosition pos;
    // Entry 0 is horizontal and entry 1 vertical, whatever the written order: in "20% left" the
    // keyword claims the horizontal place and the 20% moves to the vertical one. A lone "top"
    // leaves the horizontal entry centred, with the same kind that "center" gives.
    GetBackgroundPosition(p, 16, 8, pos);
    EXPECT_EQ(pos[0].Kind, c.HKind) << c.Position;
    EXPECT_EQ(pos[0].Value, c.HValue) << c.Position;
    EXPECT_EQ(pos[1].Kind, c.VKind) << c.Position;
    EXPECT_EQ(pos[1].Value, c.VValue) << c.Position;
    EXPECT_EQ(pos[0].Repeat, c.HRepeat) << c.Position;
    EXPECT_EQ(pos[1].Repeat, c.VRepeat) << c.Position;
  }
}

TEST_F(StyleValuesTest, FontFamiliesAndStyles) {
  // Names are tried in order, with quotes removed. A generic name stands for a concrete family, so
  // "serif" gives Times New Roman, and a list with no match gives an empty string.
  EXPECT_EQ(FirstInstalledFamily("Nope, 'Courier New', serif"), "Courier New");
  EXPECT_EQ(FirstInstalledFamily("Nope, serif"), "Times New Roman");
  EXPECT_EQ(FirstInstalledFamily("\"Nope\", monospace"), "Courier New");
  EXPECT_EQ(FirstInstalledFamily("Nope, Neither"), "");
  EXPECT_EQ(FirstInstalledFamily(""), "");

  struct TCase {
    const char* Weight;
    bool Bold;
  } weights[] = {{"600", true}, {"bold", true}, {"bolder", true}, {"599", false}, {"normal", false}};
  for (const auto& w : weights) {
    TProperties p;
    p.SetByName("font-weight", w.Weight);
    ThtFontInfo info;
    p.FillFontInfo(info);
    // Numeric weights turn bold from 600 up; 599 is still normal.
    EXPECT_EQ((info.Style & fsBold) != 0, w.Bold) << w.Weight;
  }
}

TEST_F(StyleValuesTest, FontRuns) {
  auto font = std::make_unique<TMyFont>();
  font->TmHeight = 20;
  font->Style = fsItalic;
  TFontObj italic(nullptr, 0, std::move(font));
  // The overhang of a slanted run is a tenth of its height, 20 / 10 = 2; an upright run has none.
  EXPECT_EQ(italic.ItalicOverhang, 2);
  auto upright = std::make_unique<TMyFont>();
  upright->TmHeight = 20;
  EXPECT_EQ(TFontObj(nullptr, 0, std::move(upright)).ItalicOverhang, 0);

  TFontList list;
  for (int start : {0, 5, 9}) list.Add(std::make_unique<TFontObj>(nullptr, start, std::make_unique<TMyFont>()));
  int index = -1;
  // The runs start at 0, 5 and 9, so position 7 lies in the second. A position past the last start
  // belongs to the last run, however far it is.
  EXPECT_EQ(list.RunAt(7, index), list[1]);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(list.RunAt(100, index), list[2]);
  // The last run reaches to the text length, 14 - 9 = 5; other runs end where the next begins, 5 -
  // 2 = 3.
  EXPECT_EQ(list.RunLengthAt(9, 14), 5);
  EXPECT_EQ(list.RunLengthAt(2, 14), 3);
  // Deleting character 4 moves the later starts down by one, from 5 and 9 to 4 and 8.
  list.ShiftAfterDeletion(4, nullptr);
  EXPECT_EQ(list[1]->StartIndex, 4);
  // Each further deletion takes a character from the middle run: the last start goes 7, 6, 5, 4.
  // At 4 it meets the middle run's own start, so that run is empty and is removed.
  for (int i = 0; i < 4; ++i) list.ShiftAfterDeletion(4, nullptr);
  ASSERT_EQ(list.Count(), 2); // the run that lost its last character is gone
}

TEST_F(StyleValuesTest, LinkVariantsChangeTheLookNotTheMetrics) {
  TSectionList& doc = Parse("<style>a:hover { color: red; font-size: 30pt }</style>"
                            "<a href=one>x<b>y</b></a> <a href=two>z</a>");
  ASSERT_EQ(doc.LinkRuns.size(), 3u);
  TFontObj* first = doc.LinkRuns[0];
  int height = first->RunHeight;
  // The mark spreads from the given run to the others of the same link, so the whole link changes
  // its look together.
  first->MarkLinkUnderMouse(doc.LinkRuns, true);
  EXPECT_TRUE(doc.LinkRuns[0]->UnderMouse);
  EXPECT_TRUE(doc.LinkRuns[1]->UnderMouse); // the bold part of the same link
  EXPECT_FALSE(doc.LinkRuns[2]->UnderMouse);
  EXPECT_EQ(first->RunFont->Color, 0x0000FF);
  EXPECT_EQ(first->RunFont->Size, 30);
  // The hover font is 30 points, yet the run keeps its measured height, so pointing at a link does
  // not call for a new layout.
  EXPECT_EQ(first->RunHeight, height);
  first->MarkLinkUnderMouse(doc.LinkRuns, false);
  EXPECT_EQ(first->RunFont->Size, 12);
  first->MarkVisited(true);
  // The mask drops the high byte, where PaletteBit sits, so that only red, green and blue are
  // compared.
  EXPECT_EQ(first->RunFont->Color & 0xFFFFFF, RGBColor(128, 0, 128));
}

} // namespace htmltest

namespace htmltest {

TEST_F(StyleValuesTest, DuplicatedRunsShowTheNormalLinkVariant) {
  TSectionList& doc = Parse("<a href=x>link</a> text");
  const TSection* section = TextSections(doc)[0];
  TFontObj* link = doc.LinkRuns[0];
  link->MarkUnderMouse(true);
  ASSERT_EQ(link->RunFont->Color & 0xFFFFFF, RGBColor(0, 0, 255));
  // The source run is switched to its visited look before copying, so a copy of whatever font was
  // showing would fail the colour check below.
  link->MarkVisited(true);
  std::unique_ptr<TFontList> copy = TFontList::Duplicate(nullptr, section->Fonts);
  ASSERT_EQ(copy->Count(), section->Fonts.Count());
  EXPECT_EQ(copy->Items(0)->LinkTarget.URL, "x");
  EXPECT_EQ(copy->Items(0)->LinkTarget.LinkNumber, link->LinkTarget.LinkNumber);
  EXPECT_EQ(copy->Items(0)->RunFont->Color & 0xFFFFFF, RGBColor(0, 0, 255)); // variant 0, not the visited one
  // The copy keeps the link's address and number but has no variant fonts of its own.
  EXPECT_EQ(copy->Items(0)->LinkFonts, nullptr);
}

} // namespace htmltest
