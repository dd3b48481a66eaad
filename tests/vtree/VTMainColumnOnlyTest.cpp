// A drag image of the main column only (DragImageKind diMainColumnOnly):
// the rows are painted with their main cell and nothing of the others.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/gui/Bitmaps.h"
#include "tests/GuiTesting.h"
#include "tests/vtree/VTTesting.h"
#include "vtree/VTStringTree.h"

namespace {

class VTMainColumnOnly : public TGuiTest {};

TEST_F(VTMainColumnOnly, OnlyTheMainCellOfASelectedRowIsPainted) {
  auto* tree = new TVStringTree(Form);
  tree->SetParent(Form);
  tree->SetBounds(0, 0, 320, 120);
  for (int i = 0; i < 3; ++i)
    tree->Header()->Columns()->AppendColumn()->SetWidth(100);
  tree->OnGetText = [](TBaseVTree*, PVNode n, TColumnIndex column, TVSTTextType, std::wstring& text) {
    text = L"Cell " + std::to_wstring(n->IndexInParent) + L"." + std::to_wstring(column) + L" WWW";
  };
  tree->SetRootNodeCount(3);
  tree->HandleNeeded();
  TColor ink = ColorToRGB(clWindowText), key = TColor(0x00FF00);
  int h = int(tree->DefaultNodeHeight());
  // Main column 1 in the middle: the cells left and right of it go.
  tree->Header()->SetMainColumn(1);
  tree->SelectNode(tree->GetFirstNode(), true);
  auto paint = [&](TRowPaintOptions options) {
    auto bitmap = std::make_unique<TBitmap>(300, 3 * h);
    bitmap->Canvas()->Brush()->SetColor(key);
    bitmap->Canvas()->FillRect({0, 0, 300, 3 * h});
    tree->PaintTree(bitmap->Canvas(), {0, 0, 300, 3 * h}, {0, 0}, options);
    return bitmap;
  };
  auto count = [&](TBitmap& b, int left, int right, int top, int bottom, TColor c) {
    return CountColour(b, {left, top, right, bottom}, c);
  };
  auto whole = paint(rpSelection | rpSelectedOnly);
  auto main = paint(rpSelection | rpSelectedOnly | rpMainColumnOnly);
  SaveTestArtifact(*main, "vtree-main-column-only");
  for (int column : {0, 2}) {
    EXPECT_GT(count(*whole, column * 100, column * 100 + 100, 0, h, ink), 10) << column;
    EXPECT_EQ(count(*main, column * 100, column * 100 + 100, 0, h, ink), 0) << column;
    EXPECT_EQ(count(*main, column * 100, column * 100 + 100, 0, h, key), 0) << "the row is erased: " << column;
  }
  // The main cell is the same either way; unselected rows stay unpainted.
  int differ = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 100; x < 200; ++x)
      differ += BitmapPixel(*whole, x, y) != BitmapPixel(*main, x, y);
  EXPECT_EQ(differ, 0);
  EXPECT_GT(count(*main, 100, 200, 0, h, ColorToRGB(tree->Colors().UnfocusedSelectionColor)), 0);
  EXPECT_EQ(count(*main, 0, 300, h, 3 * h, key), 300 * 2 * h);
}

} // namespace
