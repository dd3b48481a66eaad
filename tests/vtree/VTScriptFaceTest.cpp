// Cells in a script the tree's face lacks: pointed Hebrew in a Tahoma tree is
// drawn in a face that has it, with no box in the picture, while Latin rows
// keep the tree's face.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/gui/Bitmaps.h"
#include "tests/GuiTesting.h"
#include "tests/MissingGlyphBoxes.h"
#include "tests/ScriptSamples.h"
#include "vtree/VTStringTree.h"

namespace {

using scriptsamples::Genesis1v1;

class VTScriptFace : public TGuiTest {};

TEST_F(VTScriptFace, AHebrewRowShowsNoBoxInTheTreesFace) {
  const std::wstring rows[] = {L"Genesis 1:1 " + Genesis1v1, Genesis1v1, L"\u1F00\u03B3\u03AC\u03C0\u03B7 caf\u00E9"};
  auto* tree = new TVStringTree(Form);
  tree->SetParent(Form);
  tree->SetBounds(0, 0, 700, 120);
  tree->Font()->SetName("Tahoma");
  tree->Font()->SetHeight(-13);
  tree->SetColor(clWhite);
  tree->Font()->SetColor(clBlack);
  tree->OnGetText = [&](TBaseVTree*, PVNode n, TColumnIndex, TVSTTextType, std::wstring& text) {
    text = rows[n->IndexInParent];
  };
  tree->SetRootNodeCount(3);
  tree->HandleNeeded();
  std::unique_ptr<TBitmap> picture = PaintControlToBitmap(tree);
  SaveTestArtifact(*picture, "vtree-hebrew-rows");
  const int rowHeight = int(tree->DefaultNodeHeight());
  const glyphboxes::TInk box = glyphboxes::BoxOf("Tahoma", 13);
  ASSERT_GT(box.Width, 0);
  for (int row = 0; row < 3; ++row) {
    const TRect r{0, row * rowHeight, 700 - 20, (row + 1) * rowHeight};
    EXPECT_EQ(glyphboxes::BoxesIn(*picture, r, box), 0) << "row " << row;
    // The row shows its text: dark pixels in it.
    const glyphboxes::TInk ink = glyphboxes::InkOf(*picture, r);
    int dark = 0;
    for (bool d : ink.Dark) dark += d;
    EXPECT_GT(dark, 40) << "row " << row;
  }
}

} // namespace
