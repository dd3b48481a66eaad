// A text that runs on into empty cells is hit where it is painted, and the
// rubber band meets rows where their columns put them.
#include <gtest/gtest.h>

#include <string>

#include "platform/gui/Bitmaps.h"
#include "tests/GuiTesting.h"
#include "tests/vtree/VTTesting.h"

namespace {

class VTSpanning : public TGuiTest {
protected:
  TVStringTree* NewTree(int width = 200) {
    Form->Show();
    auto* t = new TVStringTree(Form);
    t->SetParent(Form);
    t->SetBounds(0, 0, width, 120);
    t->HandleNeeded();
    PumpMessages();
    return t;
  }
};

TEST_F(VTSpanning, AClickOnTextRunningOnIsAClickOnItsCell) {
  const std::wstring caption = L"A caption much longer than two columns together";
  struct TCase {
    const char* What;
    bool Span;
    bool MiddleRightToLeft;
    int X;
    TColumnIndex Column;
    bool OnCaption;
  } cases[] = {
      {"spanned: the empty middle cell is the caption's", true, false, 100, 0, true},
      {"not spanned: the empty middle cell is its own", false, false, 100, 1, false},
      {"spanned: a cell with text of its own stops the run", true, false, 170, 2, false},
      {"spanned: the caption's own cell", true, false, 30, 0, true},
      {"a right-to-left cell takes no run", true, true, 100, 1, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TVStringTree* tree = NewTree();
    for (int w : {60, 80, 60})
      tree->Header()->Columns()->AppendColumn()->SetWidth(w);
    if (c.MiddleRightToLeft)
      tree->Header()->Columns()->GetColumn(1)->SetBiDiMode(bdRightToLeft);
    tree->OnGetText = [&](TBaseVTree*, PVNode, TColumnIndex column, TVSTTextType, std::wstring& text) {
      text = column == 0 ? caption : column == 1 ? L"" : L"x";
    };
    TCustomVTreeOptions* o = tree->TreeOptions();
    if (c.Span)
      o->SetAutoOptions(o->AutoOptions() | toAutoSpanColumns);
    tree->SetRootNodeCount(2);
    THitTestResult hit;
    tree->LocateAtPoint(c.X, 5, true, hit);
    EXPECT_EQ(hit.HitNode, tree->GetFirstNode());
    EXPECT_EQ(hit.HitColumn, c.Column);
    EXPECT_EQ((hit.HitZones & hzOnCaption) != 0, c.OnCaption) << "zones " << hit.HitZones;
    // The painter agrees: the middle cell has ink exactly when it is hit as
    // the caption's.
    if (c.X == 100) {
      std::unique_ptr<TBitmap> picture = PaintControlToBitmap(tree);
      int ink = 0;
      for (int x = 62; x < 138; ++x)
        for (int y = 2; y < 16; ++y)
          ink += BitmapPixel(*picture, x, y) != ColorToRGB(clWindow);
      EXPECT_EQ(ink > 20, c.OnCaption) << "ink " << ink;
    }
    delete tree;
  }
}

} // namespace
