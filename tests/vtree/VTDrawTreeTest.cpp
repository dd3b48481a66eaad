// The owner-drawn tree: cells, widths and hints come from the owner's events.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "platform/gui/Bitmaps.h"
#include "platform/gui/Win.h"
#include "tests/GuiTesting.h"
#include "vtree/VTDrawTree.h"
#include "vtree/VTHint.h"

namespace {

class VTDrawTree : public TGuiTest {
protected:
  TCustomVDrawTree* NewTree() {
    auto* tree = new TCustomVDrawTree(Form);
    tree->SetParent(Form);
    tree->SetBounds(0, 0, 240, 120);
    auto* o = tree->TreeOptions();
    o->SetPaintOptions(o->PaintOptions() & ~toThemeAware);
    tree->SetRootNodeCount(4);
    tree->HandleNeeded();
    return tree;
  }
};

// Each row is drawn by the owner in its content rectangle, whose text part
// is as wide as the owner says (2 x TextMargin when it says nothing).
TEST_F(VTDrawTree, TheOwnerDrawsEachRowAndGivesItsWidth) {
  TCustomVDrawTree* tree = NewTree();
  PVNode first = tree->GetFirstNode();
  EXPECT_EQ(tree->GetNodeRect(first, ColumnNone, true, true).Width(), 2 * tree->TextMargin());
  tree->OnGetNodeWidth = [](TCustomVDrawTree* t, TCanvas* canvas, PVNode node, TColumnIndex, int& width) {
    EXPECT_NE(canvas, nullptr);
    width = 20 + 10 * int(node->IndexInParent);
  };
  std::map<uint32_t, TRect> drawn;
  tree->OnDrawNode = [&](TCustomVDrawTree*, const TVTPaintInfo& info) {
    drawn[info.Node->IndexInParent] = info.ContentRect;
    // A bar as wide as the width given, in the content's place.
    TRect bar{info.ContentRect.Left, info.ContentRect.Top + 4,
              info.ContentRect.Left + 20 + 10 * int(info.Node->IndexInParent), info.ContentRect.Bottom - 4};
    info.Canvas->Brush()->SetColor(TColor(0x00C000));
    info.Canvas->FillRect(bar);
  };
  auto picture = PaintControlToBitmap(tree);
  SaveTestArtifact(*picture, "vtree-draw-tree");
  ASSERT_EQ(drawn.size(), 4u);
  for (uint32_t i = 0; i < 4; ++i) {
    PVNode n = tree->GetFirstNode();
    for (uint32_t k = 0; k < i; ++k)
      n = n->NextLink;
    TRect text = tree->GetNodeRect(n, ColumnNone, true, true);
    EXPECT_EQ(text.Width(), 20 + 10 * int(i)) << i;
    EXPECT_EQ(drawn[i].Left, text.Left) << i;
    // The bar ends where the owner's width ends.
    int y = int(i) * 18 + 9;
    EXPECT_EQ(BitmapPixel(*picture, text.Right - 1, y), TColor(0x00C000)) << i;
    EXPECT_EQ(BitmapPixel(*picture, text.Right, y), ColorToRGB(clWindow)) << i;
  }
}

// A hint shows exactly when the owner gives it an area, that area is the
// hint window's size, and the owner paints all of it.
TEST_F(VTDrawTree, HintsTakeTheOwnersAreaAndDrawing) {
  TCustomVDrawTree* tree = NewTree();
  tree->SetShowHint(true);
  tree->SetHintMode(hmHint);
  tree->OnGetHintSize = [](TCustomVDrawTree*, PVNode node, TColumnIndex column, TRect& r) {
    EXPECT_EQ(column, ColumnNone);
    if (node->IndexInParent == 1)
      r = {0, 0, 60, 24};
  };
  TRect painted;
  int draws = 0;
  tree->OnDrawHint = [&](TCustomVDrawTree*, TCanvas* canvas, PVNode node, const TRect& r, TColumnIndex) {
    EXPECT_EQ(node->IndexInParent, 1u);
    painted = r;
    ++draws;
    canvas->Brush()->SetColor(TColor(0x0000FF));
    canvas->FillRect(r);
  };
  auto ask = [&](int row, THintInfo& info) {
    info = {};
    info.HintControl = tree;
    info.CursorPos = {30, row * 18 + 9};
    info.CursorRect = tree->ClientRect();
    tree->ClearLastHintRect();
    return tree->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info));
  };
  THintInfo info;
  EXPECT_NE(ask(0, info), 0); // no area for the first row: no hint
  ASSERT_EQ(ask(1, info), 0);
  std::unique_ptr<THintWindow> window(info.HintWindowClass());
  TRect r = window->CalcHintRect(400, info.HintStr, info.HintData);
  EXPECT_EQ(r, (TRect{0, 0, 60, 24}));
  r.Offset(info.HintPos.X, info.HintPos.Y);
  window->ActivateHintData(r, info.HintStr, info.HintData);
  auto picture = PaintControlToBitmap(window.get());
  EXPECT_GE(draws, 1);
  EXPECT_EQ(painted, (TRect{0, 0, 60, 24}));
  EXPECT_EQ(BitmapPixel(*picture, 30, 12), TColor(0x0000FF));
  window->ReleaseHandle();
}

} // namespace
