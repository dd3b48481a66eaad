// Pictures of a themed toolbar and a themed menu in the Default theme, for a
// person to look at (build/x64/test-artifacts/themes-toolbar.bmp and
// themes-menu.bmp), with a few probes that the bars came out whole.
#include <gtest/gtest.h>

#include "commandbars/CbCommon.h"
#include "tests/themes/CbxTesting.h"
#include "themes/CbxLabelItem.h"

namespace {

using namespace cbxtest;

// Builds small trees of command bar items, lays them out through a view, paints them into
// off-screen bitmaps and probes single pixels. Item hangs a new item under a parent, and Shoot
// takes a view over that tree through layout, background, optional frame and viewers, then saves
// the picture. Each test sets ViewType before it creates a view and hands Shoot the same number,
// so items and background are painted for one view type. Pixel probes add Shoot's margin to a
// viewer's bounds, because those bounds are in view coordinates.
class CbxPictures : public TCbxItemTest {
protected:
  void SetUp() override {
    TCbxItemTest::SetUp();
    // Four small pictures: a page, a disc, a star-like cross, a book.
    Icons = std::make_unique<TImageList>(nullptr, 16, 16);
    // Each pair is {inner colour, outer colour}: c[1] paints the body and the middle stripe, c[0]
    // the block between them.
    const TColor colours[][2] = {{0xFFFFFF, 0x804000}, {0x0000C0, 0x00C0FF}, {0x008000, 0x80FF80}, {0x800000, 0xFFC080}};
    for (auto& c : colours) {
      TBitmap icon(16, 16, pf32bit);
      HDC dc = icon.Canvas()->Handle();
      // Fuchsia is the mask colour given to AddMasked, so what the later rectangles leave
      // uncovered, a rim of 2 pixels at the sides and 1 at top and bottom, comes out transparent.
      FillRectColor(dc, TRect{0, 0, 16, 16}, clFuchsia);
      FillRectColor(dc, TRect{2, 1, 14, 15}, c[1]);
      FillRectColor(dc, TRect{4, 3, 12, 13}, c[0]);
      FillRectColor(dc, TRect{7, 3, 9, 13}, c[1]);
      Icons->AddMasked(icon, clFuchsia);
    }
  }
  // Returns the concrete type, so callers can go on to set what only that class offers, such as
  // SetDropdownCombo. With image left at -1 the item gets no image list at all.
  template <class T = TCbxItem>
  T* Item(TCbCustomItem* parent, const std::string& caption, int image = -1) {
    auto* item = new T(Form);
    item->SetCaption(caption);
    if (image >= 0) {
      item->SetImages(Icons.get());
      item->SetImageIndex(image);
    }
    parent->Add(item);
    return item;
  }
  // The view painted over the theme's background for its view type, inside
  // the frame a pop-up has (menus only).
  std::unique_ptr<TBitmap> Shoot(TCbView& view, int viewType, int border, const std::string& name) {
    // The bounds read below are only meaningful once the view has been laid out.
    view.EnsureLayout();
    int w = 0, h = 0;
    // The furthest right and bottom edges of the viewers give the content's size; a view without
    // viewers gives 0 x 0 and a picture of margins only.
    for (int i = 0; i < view.ViewerCount(); ++i) {
      w = std::max(w, view.Viewers(i)->BoundsRect.Right);
      h = std::max(h, view.Viewers(i)->BoundsRect.Bottom);
    }
    // Room for the frame and a 2 pixel gap on both sides: content 120 wide with border 3 gives 120
    // + 6 + 4 = 130.
    auto shot = std::make_unique<TBitmap>(w + 2 * border + 4, h + 2 * border + 4, pf32bit);
    TCanvas& canvas = *shot->Canvas();
    TRect all{0, 0, shot->Width(), shot->Height()};
    CurrentTheme->DrawViewBackground(canvas, TRect{}, all, all, CurrentTheme->GetViewBackColor(viewType), false, viewType);
    if (border > 0) {
      TCbxPopupFrameInfo frame;
      frame.ViewType = viewType;
      frame.BorderSize = TPoint{border, border};
      CurrentTheme->DrawPopupFrame(canvas, all, frame);
    }
    HDC dc = canvas.Handle();
    // The shifted origin must not outlast the viewers' painting, or later drawing on this canvas
    // would land displaced.
    int saved = SaveDC(dc);
    // Moves the view's (0, 0) to (border + 2, border + 2): 2 for the toolbars, 5 for the menu. The
    // tests add the same numbers to viewer bounds.
    SetViewportOrgEx(dc, border + 2, border + 2, nullptr);
    view.DrawViewers(dc);
    RestoreDC(dc, saved);
    // GDI may batch its calls, so they are flushed before the bitmap's pixels are saved or read.
    GdiFlush();
    EXPECT_FALSE(SaveTestArtifact(*shot, name).empty());
    return shot;
  }
  // Items are handed a raw pointer to this list, so it has to outlive their painting.
  std::unique_ptr<TImageList> Icons;
};

} // namespace

TEST_F(CbxPictures, ThemedToolbar) {
  ViewType = 0x1001;
  auto* open = Item(Root, "Open", 0);
  open->SetDisplayMode(nbdmImageAndText);
  Item(Root, "Save", 1);
  Item<TCbxSeparatorItem>(Root, "");
  auto* bold = Item(Root, "Bold", 2);
  bold->SetChecked(true);
  auto* history = Item<TCbxSubmenuItem>(Root, "History", 3);
  history->SetDropdownCombo(true);
  Item(history, "Genesis 1");
  auto* view = Item<TCbxSubmenuItem>(Root, "View");
  view->SetOptions(cboDropdownArrow);
  Item(view, "Parallel");
  Item<TCbxSeparatorItem>(Root, "");
  auto* label = new TCbxLabelItem(Form);
  label->SetCaption("Search:");
  label->SetMargin(2);
  Root->Add(label);
  auto* off = Item(Root, "Print", 0);
  off->SetEnabled(false);
  TCbView bar(Form, nullptr, Root, Form, true, false, false);
  bar.EnsureLayout();
  // Selecting the viewer is what makes this button hot; it has to happen before the picture is
  // taken.
  bar.Select(bar.Find(view));
  auto shot = Shoot(bar, 0x1001, 0, "themes-toolbar");
  // The hot drop-down button is raised; the checked one sunken.
  TRect hot = bar.Find(view)->BoundsRect, down = bar.Find(bold)->BoundsRect;
  // With border 0 the margin is 2, so Left + 2, Top + 2 is the very first pixel of the button,
  // where its edge is drawn.
  EXPECT_EQ(BitmapPixel(*shot, hot.Left + 2, hot.Top + 2), Sys(COLOR_BTNHIGHLIGHT));
  EXPECT_EQ(BitmapPixel(*shot, down.Left + 2, down.Top + 2), Sys(COLOR_BTNSHADOW));
  TRect labelBox = bar.Find(label)->BoundsRect;
  labelBox.Offset(2, 2);
  EXPECT_FALSE(ColorBox(*shot, labelBox, Sys(COLOR_BTNTEXT)).IsEmpty()) << "the label's text";

  // The same items down a vertical bar: captions turned, pictures above them.
  TCbView column(Form, nullptr, Root, Form, true, false, false);
  // Set before the layout, which depends on it. The view shares Root with the horizontal bar, but
  // has viewers and bounds of its own.
  column.Orientation = axVertical;
  column.EnsureLayout();
  auto vshot = Shoot(column, 0x1001, 0, "themes-toolbar-vertical");
  TRect turned = column.Find(label)->BoundsRect;
  turned.Offset(2, 2);
  TRect text = ColorBox(*vshot, turned, Sys(COLOR_BTNTEXT));
  // Stops here if no text was found, since the proportions of an empty box prove nothing.
  ASSERT_FALSE(text.IsEmpty());
  // "Search:" on one line is wider than tall, so a box taller than wide can only come from turned
  // text.
  EXPECT_GT(text.Height(), text.Width()) << "the label turned";
}

TEST_F(CbxPictures, ThemedMenu) {
  ViewType = 0x2001;
  Item(Root, "&Open...\tCtrl+O", 0);
  Item(Root, "&Save", 1);
  Item<TCbxSeparatorItem>(Root, "");
  // Checked without a picture, while the next item is checked with one, so the menu shows both
  // forms of the mark.
  auto* wrap = Item(Root, "&Word wrap");
  wrap->SetChecked(true);
  auto* bold = Item(Root, "&Bold", 2);
  bold->SetChecked(true);
  auto* recent = Item<TCbxSubmenuItem>(Root, "&Recent");
  Item(recent, "John 3");
  auto* history = Item<TCbxSubmenuItem>(Root, "&History", 3);
  history->SetDropdownCombo(true);
  Item(history, "Genesis 1");
  auto* off = Item(Root, "&Print\tCtrl+P");
  off->SetEnabled(false);
  Item<TCbxSeparatorItem>(Root, "");
  auto* label = new TCbxLabelItem(Form);
  label->SetCaption("Bible modules");
  Root->Add(label);
  Item(Root, "E&xit\tAlt+F4");
  TCbView menu(Form, nullptr, Root, Form, false, false, false);
  menu.EnsureLayout();
  menu.Select(menu.Find(bold));
  auto shot = Shoot(menu, 0x2001, 3, "themes-menu");
  TRect row = menu.Find(bold)->BoundsRect;
  // Border 3 plus the gap of 2 takes the row from view to picture coordinates.
  row.Offset(5, 5);
  // Right is exclusive, so this is the third pixel from the row's right end, away from the picture
  // and caption at the left.
  EXPECT_EQ(BitmapPixel(*shot, row.Right - 3, row.Top + 1), Sys(COLOR_HIGHLIGHT)) << "the selected row";
  EXPECT_EQ(BitmapPixel(*shot, 0, 0), Sys(COLOR_3DLIGHT)) << "the raised frame (classic menus)";
}

// Painting again and again holds no more GDI objects than painting once:
// every pen, brush, font and region a paint makes is given back.
TEST_F(CbxPictures, RepaintingKeepsGdiObjects) {
  for (bool flat : {false, true}) {
    ThemeManager().Values().FlatMenusActive = flat;
    // Each pass builds a tree of its own instead of adding to the fixture's Root, so both passes
    // paint the same set of items.
    TCbRootItem* root = new TCbRootItem(Form);
    auto* bold = Item(root, "&Bold\tCtrl+B", 2);
    bold->SetChecked(true);
    Item(root, "&Wrap")->SetChecked(true);
    auto* history = Item<TCbxSubmenuItem>(root, "&History", 3);
    history->SetDropdownCombo(true);
    Item(history, "Genesis 1");
    auto* view = Item<TCbxSubmenuItem>(root, "&View");
    view->SetOptions(cboDropdownArrow);
    Item(view, "Parallel");
    Item(root, "&Print", 0)->SetEnabled(false);
    Item<TCbxSeparatorItem>(root, "");
    auto* label = new TCbxLabelItem(Form);
    label->SetCaption("Label");
    root->Add(label);
    for (int type : {0x1001, 0x2001}) {
      // Has to be in place before the view is created and laid out. Here 0x1001 is the toolbar and
      // 0x2001 the menu, matching the first flag given to the view.
      ViewType = type;
      TCbView v(Form, nullptr, root, Form, type == 0x1001, false, false);
      v.EnsureLayout();
      TBitmap shot(400, 300, pf32bit);
      HDC dc = shot.Canvas()->Handle();
      // Every viewer unselected, then each selected.
      auto paintAll = [&] {
        // Clears the selection left by the previous round, so that every round paints the same
        // states.
        v.Select(nullptr);
        v.DrawViewers(dc);
        for (int i = 0; i < v.ViewerCount(); ++i) {
          v.Select(v.Viewers(i));
          v.DrawViewer(v.Viewers(i), dc, false);
        }
      };
      // A first full round lets anything created once and then kept come into being before the
      // count is taken.
      paintAll();
      int before = GdiObjectCount();
      // One object lost per round would leave the count 3 higher, and one lost per viewer more
      // still.
      for (int round = 0; round < 3; ++round) paintAll();
      EXPECT_EQ(GdiObjectCount(), before) << std::hex << type << (flat ? " flat" : "");
    }
  }
}
