// What the user sees while a branch slides open and while a rubber band is
// drawn over columns: probed in memory and written as pictures.
#include <gtest/gtest.h>

#include <memory>

#include "platform/gui/Bitmaps.h"
#include "tests/GuiTesting.h"
#include "tests/ImageTesting.h"
#include "tests/vtree/VTTesting.h"

namespace {

class VTPictures : public TGuiTest {};

// The tree window's client pixels as they stand now, without a paint.
std::unique_ptr<TBitmap> WindowPixels(TWinControl* control) {
  auto picture = std::make_unique<TBitmap>(control->ClientWidth(), control->ClientHeight());
  picture->SetPixelFormat(pf32bit);
  HDC dc = GetDC(control->Handle());
  BitBlt(picture->Canvas()->Handle(), 0, 0, control->ClientWidth(), control->ClientHeight(), dc, 0, 0, SRCCOPY);
  ReleaseDC(control->Handle(), dc);
  return picture;
}

TEST_F(VTPictures, ABranchSlidesOpenInItsColumnsColours) {
  Form->Show();
  auto* tree = new TBaseVTree(Form);
  tree->SetParent(Form);
  tree->SetBounds(0, 0, 300, 200);
  const TColor colours[] = {clNone, clYellow, clAqua};
  for (int i = 0; i < 3; ++i) {
    TVTreeColumn* c = tree->Header()->Columns()->AppendColumn();
    c->SetWidth(i == 0 ? 80 : 100);
    if (colours[i] != clNone)
      c->SetColor(colours[i]);
  }
  tree->SetAnimationDuration(60);
  tree->SetRootNodeCount(3);
  PVNode a = tree->GetFirstNode();
  tree->SetChildCount(a, 6);
  tree->HandleNeeded();
  PumpMessages();
  UpdateWindow(tree->Handle());
  int paints = 0;
  tree->OnBeforePaint = [&](TBaseVTree*, TCanvas*) { ++paints; };
  tree->ToggleExpansion(a);
  // The last frame of the slide, before any row is painted again.
  std::unique_ptr<TBitmap> frame = WindowPixels(tree);
  ASSERT_EQ(paints, 0) << "the rows were painted over the slide";
  testsupport::SaveArtifact(*frame, "vtree-toggle-animation-frame");
  // Below the opened row, where the six new rows come: each column in its
  // own colour, the first in the tree's.
  const int row = int(tree->DefaultNodeHeight());
  const struct {
    int X;
    TColor Colour;
  } probes[] = {{40, tree->Color()}, {130, clYellow}, {230, clAqua}};
  for (int y : {row + 4, row + 3 * row, row + 6 * row - 4})
    for (const auto& p : probes)
      EXPECT_TRUE(testsupport::PixelIs(*frame, p.X, y, ColorToRGB(p.Colour))) << "at " << p.X << "," << y;
  ExpectConsistent(*tree);
}

} // namespace
