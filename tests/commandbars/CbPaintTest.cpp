// Classic painting of toolbar buttons and menu items with images: drop-down
// and split arrows, captions below images, the checked pattern and the split
// item's arrow cell, painted into memory bitmaps and probed where the
// drawing rules put each part. The pictures go under build/ for a look.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <type_traits>

#include "commandbars/CbCommon.h"
#include "commandbars/CbItem.h"
#include "platform/gui/Bitmaps.h"
#include "tests/GuiTesting.h"
#include "tests/commandbars/CbTesting.h"

namespace {

// Builds toolbar and menu items with images, lays them out in a view, paints that view into a
// memory bitmap and probes single pixels or the bounding box of one colour. Each test adds its
// items to the fixture's Root before creating the view, then passes the view to the fixture's
// paint helper and measures against the viewers' laid-out rectangles. Expected colours are read
// from the system at run time, so the probes follow the active colour scheme, while pure green
// marks image pixels. State that affects layout or drawing, such as orientation or selection, has
// to be set before painting.
constexpr TColor ImageGreen = 0x00FF00;

TColor Sys(int index) { return static_cast<TColor>(GetSysColor(index)); }


class CbPaint : public TCbGuiTest {
protected:
  void SetUp() override {
    TCbGuiTest::SetUp();
    Images = new TCbImageList(Form, 16, 16);
    TBitmap strip;
    strip.SetSize(16, 16);
    strip.Canvas()->Brush()->SetColor(ImageGreen);
    strip.Canvas()->FillRect(TRect{0, 0, 16, 16});
    // The strip holds no fuchsia, so nothing is masked out and all 16 x 16 pixels stay green. The
    // green box found in a shot is therefore the image's full extent.
    Images->AddMasked(strip, clFuchsia);
    Root = new TCbRootItem(Form);
    Root->SetSubMenuImages(Images);
  }
  template <class T = TCbItem>
  T* Add(const std::string& caption, int image, TCbItemOptions options = 0, TCbItemStyleFlags extraStyle = 0) {
    auto* item = new T(Form);
    item->SetCaption(caption);
    item->SetImageIndex(image);
    item->SetOptions(options);
    // The extra bits are ORed onto the style the constructor set, so a submenu item keeps its own
    // flags when it also becomes a split button.
    item->SetItemStyle(static_cast<TCbItemStyleFlags>(item->ItemStyle() | extraStyle));
    // Gives a submenu item one child so that its submenu is not empty. This is a plain if, not if
    // constexpr, so Add has to compile for every T used here, even where the condition is false.
    if (std::is_same_v<T, TCbSubmenuItem>) item->Add(new TCbItem(Form));
    Root->Add(item);
    return item;
  }
  // Lays the view out and paints it on a face-coloured bitmap.
  std::unique_ptr<TBitmap> PaintView(TCbView& view, const std::string& name) {
    // The rectangles read below, and by the tests after this returns, come from this layout.
    view.EnsureLayout();
    int w = 0, h = 0;
    for (int i = 0; i < view.ViewerCount(); ++i) {
      w = std::max(w, view.Viewers(i)->BoundsRect.Right);
      h = std::max(h, view.Viewers(i)->BoundsRect.Bottom);
    }
    // Four spare pixels lie beyond the furthest right and bottom edges, so a view without viewers
    // still yields a 4 x 4 bitmap.
    auto shot = std::make_unique<TBitmap>(w + 4, h + 4, pf32bit);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, shot->Handle());
    RECT all{0, 0, w + 4, h + 4};
    FillRect(dc, &all, GetSysColorBrush(view.IsToolbar ? COLOR_BTNFACE : COLOR_MENU));
    view.DrawViewers(dc);
    // GDI may batch drawing calls; the flush completes them before the pixels are read.
    GdiFlush();
    // A bitmap can be selected into only one DC at a time, so it is released here before it is
    // saved and probed.
    SelectObject(dc, old);
    DeleteDC(dc);
    EXPECT_FALSE(SaveTestArtifact(*shot, name).empty());
    return shot;
  }
  TCbImageList* Images = nullptr;
  TCbRootItem* Root = nullptr;
};

} // namespace

TEST_F(CbPaint, ToolbarButtonsShowTheirArrowsCaptionsBelowImagesAndTheCheckedPattern) {
  ASSERT_NE(Sys(COLOR_BTNFACE), Sys(COLOR_BTNHIGHLIGHT)) << "the checked pattern would not show";
  auto* dropdown = Add<TCbSubmenuItem>("", 0, cboDropdownArrow);
  auto* split = Add<TCbSubmenuItem>("", 0, 0, tsSplitButton);
  auto* below = Add("Below", 0, cboImageAboveCaption);
  auto* checked = Add("", 0);
  checked->SetChecked(true);
  auto* beside = Add("Beside", 0);
  beside->SetDisplayMode(nbdmImageAndText);
  TCbView view(Form, nullptr, Root, Form, true, false, false);
  std::unique_ptr<TBitmap> shot = PaintView(view, "commandbars-toolbar-classic");
  TBitmap& b = *shot;
  TColor text = Sys(COLOR_BTNTEXT);

  // A drop-down button is 8 pixels wider, its triangle in the last 11 less a
  // 3-pixel margin; a split button's arrow part is the 9 pixels left of a
  // 2-pixel margin. The triangle's corners lie 2 left and right of the
  // centre, one row up, and its tip one row down.
  struct {
    const char* Name;
    TCbCustomItem* Item;
    int Extra, Margin;
  } arrows[] = {{"drop-down", dropdown, 8, 3}, {"split", split, 11, 2}};
  for (auto& a : arrows) {
    SCOPED_TRACE(a.Name);
    TRect r = view.Find(a.Item)->BoundsRect;
    EXPECT_EQ(r.Width(), 6 + 17 + a.Extra);
    // The centre is the mean of the arrow part's two edges. Drop-down: width 31, edges 20 and 28,
    // centre 24. Split: width 34, edges 23 and 32, so 55 / 2 rounds down to 27.
    int cx = r.Left + (r.Width() - 11 + r.Width() - a.Margin) / 2, cy = r.Top + r.Height() / 2;
    for (TPoint p : {Point(cx, cy), Point(cx - 2, cy - 1), Point(cx + 2, cy - 1), Point(cx, cy + 1)})
      EXPECT_EQ(BitmapPixel(b, p.X, p.Y), text) << p.X - r.Left << "," << p.Y - r.Top;
    EXPECT_EQ(ColorBox(b, Rect(r.Right - 11, r.Top, r.Right, r.Bottom), ImageGreen), TRect{}) << "image in the arrow";
  }
  {
    SCOPED_TRACE("caption below the image");
    TRect r = view.Find(below)->BoundsRect;
    TRect image = ColorBox(b, r, ImageGreen);
    TRect caption = ColorBox(b, r, text);
    // A colour that is not found gives an empty box with zero edges, which could satisfy the
    // comparison below without anything having been drawn.
    ASSERT_FALSE(image.IsEmpty());
    ASSERT_FALSE(caption.IsEmpty());
    EXPECT_LE(image.Bottom, caption.Top) << "caption and image overlap";
    EXPECT_EQ(image.Top, r.Top + 3) << "image one pixel into its cell below the frame";
  }
  {
    SCOPED_TRACE("caption beside the image");
    TRect r = view.Find(beside)->BoundsRect;
    TRect image = ColorBox(b, r, ImageGreen);
    TRect caption = ColorBox(b, r, text);
    ASSERT_FALSE(caption.IsEmpty());
    EXPECT_LE(image.Right, caption.Left);
  }
  {
    SCOPED_TRACE("checked: a 2 x 2 dither of face and highlight inside the sunken frame");
    TRect r = view.Find(checked)->BoundsRect;
    TColor a = BitmapPixel(b, r.Left + 2, r.Top + 2), c = BitmapPixel(b, r.Left + 3, r.Top + 2);
    TColor d = BitmapPixel(b, r.Left + 2, r.Top + 3);
    EXPECT_NE(a, c);
    EXPECT_EQ(a, BitmapPixel(b, r.Left + 3, r.Top + 3));
    EXPECT_EQ(c, d);
    // Either colour may come first, because only the alternation matters and not the phase in
    // which the pattern starts.
    EXPECT_TRUE((a == Sys(COLOR_BTNFACE) && c == Sys(COLOR_BTNHIGHLIGHT)) ||
                (a == Sys(COLOR_BTNHIGHLIGHT) && c == Sys(COLOR_BTNFACE)));
    EXPECT_EQ(BitmapPixel(b, r.Left, r.Top), Sys(COLOR_BTNSHADOW)) << "sunken frame";
    EXPECT_EQ(ColorBox(b, r, ImageGreen).Left, r.Left + 4) << "image moved by (1, 1)";
  }
}

TEST_F(CbPaint, VerticalToolbarArrowPointsLeftAtTheBottom) {
  auto* dropdown = Add<TCbSubmenuItem>("", 0, cboDropdownArrow);
  TCbView view(Form, nullptr, Root, Form, true, false, false);
  // Set before PaintView, whose layout has to see the orientation for the arrow's extra 8 pixels
  // to go into the height.
  view.Orientation = axVertical;
  std::unique_ptr<TBitmap> shot = PaintView(view, "commandbars-toolbar-vertical-arrow");
  TRect r = view.Find(dropdown)->BoundsRect;
  EXPECT_EQ(r.Height(), 6 + 16 + 8);
  // The same mean as for the horizontal arrow, taken along the height: (30 - 11 + 30 - 3) / 2 = 23
  // rows below the top.
  int cx = r.Left + r.Width() / 2, cy = r.Top + (r.Height() - 11 + r.Height() - 3) / 2;
  EXPECT_EQ(BitmapPixel(*shot, cx - 2, cy), Sys(COLOR_BTNTEXT));
  EXPECT_EQ(BitmapPixel(*shot, cx - 1, cy + 2), Sys(COLOR_BTNTEXT));
  // Text colour just right of the centre would mean a triangle that extends to the right.
  EXPECT_NE(BitmapPixel(*shot, cx + 1, cy), Sys(COLOR_BTNTEXT)) << "the tip points left";
}

TEST_F(CbPaint, MenuItemsShowTheCheckedImageCellTheSubmenuArrowAndTheSplitArrowCell) {
  auto* checked = Add("&Checked", 0);
  checked->SetChecked(true);
  auto* sub = Add<TCbSubmenuItem>("&More", -1);
  auto* split = Add<TCbSubmenuItem>("&Split", -1, 0, tsSplitButton);
  auto* mark = Add("&Mark", -1);
  mark->SetChecked(true);
  TCbView view(Form, nullptr, Root, Form, false, false, false);
  // Lays out first so that the split item's viewer can be looked up and selected; the selection
  // must be in place when PaintView draws.
  view.EnsureLayout();
  view.Select(view.Find(split));
  std::unique_ptr<TBitmap> shot = PaintView(view, "commandbars-menu-classic");
  TBitmap& b = *shot;
  int checkW = GetSystemMetrics(SM_CXMENUCHECK), checkH = GetSystemMetrics(SM_CYMENUCHECK);
  {
    SCOPED_TRACE("checked image cell: sunken frame with the dither inside");
    TRect r = view.Find(checked)->BoundsRect;
    EXPECT_EQ(BitmapPixel(b, r.Left, r.Top + 2), Sys(COLOR_BTNSHADOW));
    // Horizontal neighbours just inside the frame must differ, which a solid fill would fail.
    TColor a = BitmapPixel(b, r.Left + 1, r.Top + 1), c = BitmapPixel(b, r.Left + 2, r.Top + 1);
    EXPECT_NE(a, c);
    EXPECT_TRUE(a == Sys(COLOR_BTNHIGHLIGHT) || c == Sys(COLOR_BTNHIGHLIGHT));
  }
  {
    SCOPED_TRACE("submenu arrow: the system's arrow at the right end, vertically centred");
    TRect r = view.Find(sub)->BoundsRect;
    int top = r.Top + (r.Height() - checkH) / 2;
    TRect arrow = ColorBox(b, Rect(r.Right - checkW, top, r.Right, top + checkH), Sys(COLOR_MENUTEXT));
    EXPECT_FALSE(arrow.IsEmpty());
    // The strip above the centred square must hold no arrow pixels, so an arrow drawn at the row's
    // top fails here.
    EXPECT_EQ(ColorBox(b, Rect(r.Right - checkW, r.Top, r.Right, top), Sys(COLOR_MENUTEXT)), TRect{});
  }
  {
    SCOPED_TRACE("checked without image: the mark's dark line, then its light line, around the cell's centre");
    TRect r = view.Find(mark)->BoundsRect;
    int column = r.Height(); // the images are square: MulDiv(19, height, 19)
    TRect cell = Rect(r.Left + 1, r.Top + 1, r.Left + column + 1, r.Bottom + 1);
    // For a row at (0, 0) that is 22 high, the cell is (1, 1, 23, 23), giving cx = 10 and cy = 13.
    // The dark probes then fall on (8, 11), (10, 13), (14, 9) and (10, 14), and the light ones on
    // (7, 11) and (7, 12).
    int cx = (cell.Left + cell.Right) / 2 - 2, cy = (cell.Top + cell.Bottom) / 2 + 1;
    for (TPoint p : {Point(-2, -2), Point(0, 0), Point(4, -4), Point(0, 1)})
      EXPECT_EQ(BitmapPixel(b, cx + p.X, cy + p.Y), Sys(COLOR_BTNTEXT)) << p.X << "," << p.Y;
    // Two pixels one above the other on the light line: the dither would
    // give them different colours.
    EXPECT_EQ(BitmapPixel(b, cx - 3, cy - 2), Sys(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(BitmapPixel(b, cx - 3, cy - 1), Sys(COLOR_BTNHIGHLIGHT));
  }
  {
    SCOPED_TRACE("selected split item: the highlight stops before its sunken arrow cell");
    TRect r = view.Find(split)->BoundsRect;
    // The arrow cell takes the last checkW pixels of the row. The probes fall on its left edge,
    // two pixels before it and two pixels inside it.
    int cellLeft = r.Right - checkW;
    EXPECT_EQ(BitmapPixel(b, cellLeft, r.Top + r.Height() / 2), Sys(COLOR_BTNSHADOW));
    // Flat menus paint the selection in a different system colour, so the expected value depends
    // on that setting.
    EXPECT_EQ(BitmapPixel(b, cellLeft - 2, r.Top + 2),
              Sys(AreFlatMenusEnabled() ? COLOR_MENUHILIGHT : COLOR_HIGHLIGHT));
    EXPECT_EQ(BitmapPixel(b, cellLeft + 2, r.Top + 2), Sys(COLOR_BTNFACE)) << "the cell is not highlighted";
  }
}
