// The label item: its size from the font's own measurements, turning in
// vertical bars, accelerator marks, the disabled look, and relayout on every
// setter; a picture of a themed toolbar with labels goes under build/.
#include <gtest/gtest.h>

#include "commandbars/CbCommon.h"
#include "platform/rtl/Unicode.h"
#include "tests/themes/CbxTesting.h"
#include "themes/CbxLabelItem.h"

namespace {

using namespace cbxtest;

class CbxLabel : public TCbxItemTest {
protected:
  // Caption and margin are set before the label joins Root, and the pointer is returned so a test
  // can change it further. Form is passed as owner, so no test deletes the label.
  TCbxLabelItem* AddLabel(const std::string& caption, int margin = 0) {
    auto* label = new TCbxLabelItem(Form);
    label->SetCaption(caption);
    label->SetMargin(margin);
    Root->Add(label);
    return label;
  }
  // Width and height of text in font, measured here directly.
  static SIZE Extent(TFont* font, const std::wstring& text, bool turned = false) {
    // A memory device context is enough here, since text can be measured without a bitmap of its
    // own.
    HDC dc = CreateCompatibleDC(nullptr);
    LOGFONTW lf{};
    GetObjectW(font->Handle(), sizeof(lf), &lf);
    // Escapement is given in tenths of a degree, so 2700 turns the text by 270 degrees and it runs
    // downwards.
    if (turned) lf.lfEscapement = lf.lfOrientation = 2700;
    HFONT f = CreateFontIndirectW(&lf);
    HGDIOBJ old = SelectObject(dc, f);
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    // The font's line height replaces the height of the extent, so the result doesn't depend on
    // which text was measured.
    size.cy = tm.tmHeight;
    // The old font goes back first, because a font must not be deleted while it is still selected
    // into a device context.
    SelectObject(dc, old);
    DeleteObject(f);
    DeleteDC(dc);
    return size;
  }
  // Calls CalcSize on the item's viewer directly, with the view's font selected. The view must
  // already hold a viewer for the item, so the tests call EnsureLayout first.
  static TPoint Measure(TCbView& view, TCbCustomItem* item) {
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, view.GetFont()->Handle());
    int w = 0, h = 0;
    view.Find(item)->CalcSize(dc, w, h);
    DeleteDC(dc);
    return TPoint{w, h};
  }
};

} // namespace

TEST_F(CbxLabel, IsNeitherSelectableNorClickable) {
  TCbxLabelItem label(nullptr);
  EXPECT_FALSE(label.ItemStyle() & tsSelectable);
  EXPECT_TRUE(label.ItemStyle() & tsClicksTransparent);
  EXPECT_TRUE(label.ItemStyle() & tsStretch);
  EXPECT_TRUE(label.ShowAccelChar());
  EXPECT_EQ(label.Margin(), 0);
}

TEST_F(CbxLabel, SizesFollowTheFont) {
  ViewType = 0x1001;
  auto* empty = AddLabel("");
  auto* margined = AddLabel("Book", 3);
  auto* accel = AddLabel("&File");
  auto* literal = AddLabel("&File");
  literal->SetShowAccelChar(false);
  auto* tabbed = AddLabel("Tab\tignored");
  TCbView view(Form, nullptr, Root, Form, true, false, false);
  view.EnsureLayout();
  TFont* font = view.GetFont();
  // Each text is measured as it should appear: "File" without its mark, "&File" when marks are
  // shown as they are, and "Tab" without the tab and what follows it.
  SIZE zero = Extent(font, L"0"), book = Extent(font, L"Book"), file = Extent(font, L"File"),
       ampFile = Extent(font, L"&File"), tab = Extent(font, L"Tab");
  // With margin 3 and a "Book" 25 pixels wide, the width is max(3 + 25, 6) + 7 = 35; the 7 is
  // twice the margin plus one.
  struct Case {
    const char* What;
    TCbCustomItem* Item;
    int W, H;
  } cases[] = {
      // An empty label is as large as a "0", plus one in each direction.
      {"empty", empty, std::max<int>(zero.cx, 6) + 1, std::max<int>(zero.cy, 6) + 1},
      // The margin counts once inside the text size and twice around it.
      {"margin 3", margined, std::max<int>(3 + book.cx, 6) + 7, std::max<int>(3 + book.cy, 6) + 7},
      {"accelerator hidden", accel, file.cx + 1, file.cy + 1},
      {"accelerator shown as it is", literal, ampFile.cx + 1, ampFile.cy + 1},
      {"text before the tab", tabbed, tab.cx + 1, tab.cy + 1},
  };
  for (const Case& c : cases) {
    TPoint got = Measure(view, c.Item);
    EXPECT_EQ(got.X, c.W) << c.What;
    EXPECT_EQ(got.Y, c.H) << c.What;
  }
  // The floor of 6 plus one gives 7 whatever the font is.
  EXPECT_GE(Measure(view, empty).X, 7);

  // In a vertical bar the label turns unless told to stay horizontal.
  TCbView vertical(Form, nullptr, Root, Form, true, false, false);
  vertical.Orientation = axVertical;
  vertical.EnsureLayout();
  // Turning swaps the sides: the width now comes from the turned font's line height and the height
  // from the length of the text.
  SIZE turned = Extent(font, L"Book", true);
  EXPECT_EQ(Measure(vertical, margined).X, std::max<int>(3 + turned.cy, 6) + 7);
  EXPECT_EQ(Measure(vertical, margined).Y, std::max<int>(3 + book.cx, 6) + 7);
  // An explicit orientation wins over the bar's. Measure asks CalcSize afresh, so no new layout is
  // needed in between.
  margined->SetOrientation(cbxoHorizontal);
  EXPECT_EQ(Measure(vertical, margined).X, std::max<int>(3 + book.cx, 6) + 7);

  // In a menu the margin counts only around the text.
  ViewType = 0x2001;
  TCbView menu(Form, nullptr, Root, Form, false, false, false);
  menu.EnsureLayout();
  // The same 25 pixel "Book" gives max(25, 6) + 7 = 32 here, 3 less than in the toolbar.
  EXPECT_EQ(Measure(menu, margined).X, std::max<int>(book.cx, 6) + 7);
  EXPECT_EQ(Measure(menu, margined).Y, std::max<int>(book.cy, 6) + 7);
  EXPECT_EQ(Measure(menu, empty).X, std::max<int>(zero.cx, 6) + 1);
}

TEST_F(CbxLabel, PaintsTurnedUnderlinedAndDisabled) {
  ViewType = 0x1001;
  auto* label = AddLabel("&Wide caption");
  // Starts at -1 so that a handler that was not called can be told from one called with flags 0.
  int adjustFlags = -1;
  label->OnAdjustFont = [&](TCbCustomItem*, TCbItemViewer*, TFont*, uint32_t flags) { adjustFlags = flags; };
  TCbView view(Form, nullptr, Root, Form, true, false, false);
  view.EnsureLayout();
  TCbItemViewer* viewer = view.Find(label);
  TColor text = Sys(COLOR_BTNTEXT);
  auto paint = [&](TCbView& v, int w, int h) {
    auto cell = std::make_unique<TBitmap>(w, h, pf32bit);
    FillRectColor(cell->Canvas()->Handle(), TRect{0, 0, w, h}, kMarker);
    PaintCell(*cell, v.Find(label), 0, w, h, false, false);
    return cell;
  };
  int w = viewer->BoundsRect.Width(), h = viewer->BoundsRect.Height();
  auto flat = paint(view, w, h);
  TRect box = ColorBox(*flat, TRect{0, 0, w, h}, text);
  ASSERT_FALSE(box.IsEmpty());
  EXPECT_GT(box.Width(), box.Height()) << "horizontal";
  EXPECT_EQ(adjustFlags, 0);
  // The accelerator's underline: a row of text pixels below the glyphs
  // under the "W" only.
  int underline = box.Bottom - 1;
  int run = 0;
  for (int x = box.Left; x < box.Right; ++x) run += BitmapPixel(*flat, x, underline) == text;
  EXPECT_GT(run, 3);
  // One letter out of twelve characters is underlined, so even a wide "W" stays below a third of
  // the text's width.
  EXPECT_LT(run, box.Width() / 3);

  TCbView vertical(Form, nullptr, Root, Form, true, false, false);
  vertical.Orientation = axVertical;
  vertical.EnsureLayout();
  TRect vb = vertical.Find(label)->BoundsRect;
  auto turned = paint(vertical, vb.Width(), vb.Height());
  TRect tbox = ColorBox(*turned, TRect{0, 0, vb.Width(), vb.Height()}, text);
  ASSERT_FALSE(tbox.IsEmpty());
  EXPECT_GT(tbox.Height(), tbox.Width()) << "turned in a vertical bar";

  // The view and cell size from the first painting are used again, so the label's enabled state is
  // the only thing that differs.
  label->SetEnabled(false);
  auto grey = paint(view, w, h);
  EXPECT_EQ(adjustFlags, static_cast<int>(CBX_IS_DISABLED));
  EXPECT_TRUE(ColorBox(*grey, TRect{0, 0, w, h}, text).IsEmpty());
  EXPECT_FALSE(ColorBox(*grey, TRect{0, 0, w, h}, Sys(COLOR_BTNSHADOW)).IsEmpty()) << "the disabled look";
}

TEST_F(CbxLabel, EverySetterRelaysOut) {
  auto* label = AddLabel("Text", 2);
  int resizes = 0;
  // Registered after AddLabel, so adding the label is not counted. The lambda refers to a local
  // counter and must be removed before the test returns.
  Root->AddChangeListener(this, [&](TCbCustomItem*, bool, TCbItemChangeKind kind, int, TCbCustomItem*) {
    if (kind == ickChangedResize) ++resizes;
  });
  // Margin, caption and accelerator flag receive the values they already have. A setter that
  // returned early on an equal value would leave the count below 5.
  label->SetMargin(2);
  label->SetCaption("Text");
  label->SetOrientation(cbxoAuto);
  label->SetShowAccelChar(true);
  label->FontSettings()->SetBold(tsTrue);
  EXPECT_EQ(resizes, 5);
  Root->RemoveChangeListener(this);
}
