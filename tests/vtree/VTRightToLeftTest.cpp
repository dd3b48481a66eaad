// Right-to-left trees: rows painted as the mirror of the left-to-right rows,
// the tree lines measured from the right edge, the node rectangle and the hit
// test mirrored, the scroll bar on the left and columns following the tree.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/gui/Bitmaps.h"
#include "platform/gui/ImageLists.h"
#include "platform/gui/Win.h"
#include "tests/GuiTesting.h"
#include "tests/vtree/VTTesting.h"
#include "vtree/VTHeader.h"

namespace {

// A tree whose content is 40 pixels wide in every row and paints nothing
// itself, so that what is painted is the tree's own and mirrors exactly.
class TBlankTree : public TBaseVTree {
public:
  using TBaseVTree::TBaseVTree;

protected:
  int NodeContentWidth(PVNode, TColumnIndex, TCanvas*) override { return 40; }
  void DoPaintNode(TVTPaintInfo&) override {}
};

class VTRightToLeft : public TGuiTest {
protected:
  TBlankTree* NewTree() {
    auto* tree = new TBlankTree(Form);
    tree->SetParent(Form);
    tree->SetBounds(0, 0, 240, 160);
    auto* o = tree->TreeOptions();
    o->SetPaintOptions((o->PaintOptions() | toPopupMode) & ~toThemeAware);
    return tree;
  }

  // Three top-level nodes; the first expanded with two children, the
  // second child with a child of its own, expanded.
  static void Fill(TBaseVTree* tree) {
    tree->SetRootNodeCount(3);
    PVNode first = tree->GetFirstNode();
    tree->SetChildCount(first, 2);
    tree->ToggleExpansion(first);
    PVNode child = first->LastChildLink;
    tree->SetChildCount(child, 1);
    tree->ToggleExpansion(child);
  }

  TCustomImageList* Squares(int size) {
    auto* images = new TCustomImageList(Form, size, size);
    for (TColor c : {TColor(0x0000C0), TColor(0x00A000)}) {
      TBitmap b(size, size);
      b.Canvas()->Brush()->SetColor(c);
      b.Canvas()->FillRect({0, 0, size, size});
      images->Add(b);
    }
    return images;
  }
};

// Everything but the tree lines (whose short arm ends one pixel apart by
// construction) mirrors pixel for pixel: buttons, state and normal images,
// and the selection mark under the content.
TEST_F(VTRightToLeft, RowsAreTheMirrorOfTheLeftToRightRows) {
  std::unique_ptr<TBitmap> pictures[2];
  for (int rtl = 0; rtl < 2; ++rtl) {
    TBlankTree* tree = NewTree();
    auto* o = tree->TreeOptions();
    o->SetPaintOptions(o->PaintOptions() & ~toShowTreeLines);
    tree->SetImages(Squares(16));
    tree->SetStateImages(Squares(12));
    tree->OnGetImageIndex = [](TBaseVTree*, PVNode n, TVTImageKind kind, TColumnIndex, bool&, int& index) {
      if (kind == ikState)
        index = n->IndexInParent == 1 ? 1 : -1;
      else
        index = int(n->IndexInParent % 2);
    };
    Fill(tree);
    tree->SelectNode(tree->GetFirstNode()->FirstChildLink, true);
    if (rtl)
      tree->SetBiDiMode(bdRightToLeft);
    pictures[rtl] = PaintControlToBitmap(tree);
    if (rtl)
      SaveTestArtifact(*pictures[rtl], "vtree-rtl-mirror");
    delete tree;
  }
  TBitmap& ltr = *pictures[0];
  TBitmap& rtl = *pictures[1];
  ASSERT_EQ(ltr.Width(), rtl.Width());
  int w = ltr.Width(), differing = 0, painted = 0;
  for (int y = 0; y < ltr.Height(); ++y)
    for (int x = 0; x < w; ++x) {
      TColor a = BitmapPixel(ltr, w - 1 - x, y), b = BitmapPixel(rtl, x, y);
      differing += a != b;
      painted += b != ColorToRGB(clWindow);
    }
  EXPECT_EQ(differing, 0);
  // Not a blank picture mirrored onto itself.
  EXPECT_GT(painted, 1000);
  // The first row's button at the right: its offset is the margin and
  // (18 - 9) / 2 rounded to even, 8; its right frame 8 pixels from the edge.
  EXPECT_EQ(BitmapPixel(rtl, w - 9, 9), ColorToRGB(clBtnShadow));
  EXPECT_EQ(BitmapPixel(ltr, 8, 9), ColorToRGB(clBtnShadow));
}

// Tree lines of a right-to-left tree, probed where the rules put them: a
// level's column starts at right - margin - (level + 1) x indent, its
// vertical at the column's start + indent div 2, the short arm from there
// back to the column's start.
TEST_F(VTRightToLeft, TreeLinesAreMeasuredFromTheRightEdge) {
  TBlankTree* tree = NewTree();
  tree->SetLineStyle(lsSolid);
  tree->SetIndent(19);
  Fill(tree);
  tree->SetBiDiMode(bdRightToLeft);
  auto picture = PaintControlToBitmap(tree);
  SaveTestArtifact(*picture, "vtree-rtl-lines");
  TColor line = ColorToRGB(clBtnShadow), back = ColorToRGB(clWindow);
  int w = tree->ClientWidth(), h = 18, margin = 4, indent = 19, half = 9;
  auto column = [&](int level) { return w - margin - (level + 1) * indent; };
  // Rows: 0 first, 1 its first child, 2 its second child, 3 the grandchild,
  // 4 and 5 the other top-level nodes. Vertical of level 0 runs through
  // rows 0 to 4 (the first node has later siblings).
  for (int row = 1; row < 5; ++row)
    EXPECT_EQ(BitmapPixel(*picture, column(0) + half, row * h + 1), line) << row;
  // Level 1 continues below the first child, not below the second.
  EXPECT_EQ(BitmapPixel(*picture, column(1) + half, 1 * h + 1), line);
  EXPECT_EQ(BitmapPixel(*picture, column(1) + half, 3 * h + 1), back);
  // The first child's arm (at the row's alignment, 9): from its vertical to
  // the column's start, and not a pixel further toward the content.
  int armY = 1 * h + 9;
  for (int x = column(1); x <= column(1) + half; ++x)
    EXPECT_EQ(BitmapPixel(*picture, x, armY), line) << x;
  EXPECT_EQ(BitmapPixel(*picture, column(1) - 1, armY), back);
  // Nothing of the lines on the left half of the window.
  for (int y = 0; y < 6 * h; ++y)
    for (int x = 0; x < w / 2; ++x)
      ASSERT_NE(BitmapPixel(*picture, x, y), line) << x << "," << y;
}

// The node rectangle and the hit test measure from the right edge, with the
// alignment mirrored: a left-aligned tree reading right to left puts its
// content at the right.
TEST_F(VTRightToLeft, NodeRectangleAndHitZonesAreMirrored) {
  TBlankTree* tree = NewTree();
  auto* o = tree->TreeOptions();
  o->SetMiscOptions(o->MiscOptions() | toCheckSupport);
  tree->SetImages(Squares(16));
  tree->OnGetImageIndex = [](TBaseVTree*, PVNode, TVTImageKind, TColumnIndex, bool&, int& index) { index = 0; };
  tree->OnInitNode = [](TBaseVTree* t, PVNode, PVNode n, TVTInitialStates&) { t->SetCheckType(n, ncCheckBox); };
  Fill(tree);
  tree->SetBiDiMode(bdRightToLeft);
  PVNode child = tree->GetFirstNode()->FirstChildLink; // depth 1, second row
  int w = tree->ClientWidth(), checkW = tree->CheckImages()->Width();
  // Content start from the right: margin, two levels (root shown), check, image.
  int start = 4 + 2 * 18 + checkW + 2 + 16 + 2;
  TRect text = tree->GetNodeRect(child, ColumnNone, true);
  EXPECT_EQ(text.Right, w - start);
  EXPECT_EQ(text.Left, w - start - 40);
  EXPECT_EQ(text.Top, 18);
  struct TCase {
    int FromRight; // pixels from the right edge
    THitZones Zone;
  } cases[] = {
      {1, hzOnIndent},                              // level 0's column
      {18 + 9, hzOnIndent},                         // a button's place, but no children
      {2 * 18 + 1, hzOnCheckBox},                   // the margin counts as the check box
      {2 * 18 + 4 + checkW + 2 + 8, hzOnImage},     // middle of the image
      {start + 20, hzOnCaption},                    // on the content
      {start + 40 + 10, hzLeftOfCaption},           // beyond the content, on the left
  };
  for (const TCase& c : cases) {
    THitTestResult hit;
    tree->GetHitTestInfoAt(w - c.FromRight, 18 + 5, true, hit);
    EXPECT_EQ(hit.HitNode, child) << c.FromRight;
    EXPECT_TRUE(hit.HitZones & c.Zone) << c.FromRight << " zones " << hit.HitZones;
  }
  // The first node has children: its button zone is level 0's column.
  THitTestResult hit;
  tree->GetHitTestInfoAt(w - 9, 5, true, hit);
  EXPECT_TRUE(hit.HitZones & hzOnButton) << hit.HitZones;
  tree->GetHitTestInfoAt(w - 20, 5, true, hit);
  EXPECT_FALSE(hit.HitZones & hzOnButton) << hit.HitZones;
}

// The vertical scroll bar sits on the left while the tree reads right to
// left; columns that follow the tree take its reading order, others keep
// their own.
TEST_F(VTRightToLeft, ScrollBarSideAndColumnsFollowTheTree) {
  TBlankTree* tree = NewTree();
  tree->Header()->Columns()->AppendColumn();
  auto* own = tree->Header()->Columns()->AppendColumn();
  own->SetOptions(TVTColumnOptions(own->Options() & ~coParentBidiMode));
  tree->HandleNeeded();
  EXPECT_FALSE(GetWindowLongW(tree->Handle(), GWL_EXSTYLE) & WS_EX_LEFTSCROLLBAR);
  tree->SetBiDiMode(bdRightToLeft);
  EXPECT_TRUE(GetWindowLongW(tree->Handle(), GWL_EXSTYLE) & WS_EX_LEFTSCROLLBAR);
  EXPECT_EQ(tree->Header()->Columns()->GetColumn(0)->BiDiMode(), bdRightToLeft);
  EXPECT_EQ(own->BiDiMode(), bdLeftToRight);
  // A column added now takes the tree's order at once.
  EXPECT_EQ(tree->Header()->Columns()->AppendColumn()->BiDiMode(), bdRightToLeft);
  tree->SetBiDiMode(bdLeftToRight);
  EXPECT_FALSE(GetWindowLongW(tree->Handle(), GWL_EXSTYLE) & WS_EX_LEFTSCROLLBAR);
  EXPECT_EQ(tree->Header()->Columns()->GetColumn(0)->BiDiMode(), bdLeftToRight);
}

} // namespace
