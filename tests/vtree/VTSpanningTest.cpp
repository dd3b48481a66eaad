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

namespace {

// An editor that keeps where the tree puts it.
class TPlacedLink : public IVTEditLink {
public:
  explicit TPlacedLink(std::vector<TRect>* places) : FPlaces(places) {}
  bool PrepareForNode(TBaseVTree*, PVNode, TColumnIndex) override { return true; }
  bool StartEdit() override { return true; }
  bool FinishEdit() override { return true; }
  bool AbortEdit() override { return true; }
  void PlaceEditor(const TRect& r) override { FPlaces->push_back(r); }

private:
  std::vector<TRect>* FPlaces;
};

TEST_F(VTSpanning, UnderGridExtensionsTheEditorReachesTheCellsFarSide) {
  // Column 1 runs from 60 to 160.
  struct TCase {
    const char* What;
    bool Grid;
    TAlignment Alignment;
    bool RightToLeft;
    bool WidenedRight; // else widened left (when Grid)
  } cases[] = {
      {"plain: the text's own rectangle", false, taLeftJustify, false, false},
      {"left-aligned: to the right edge", true, taLeftJustify, false, true},
      {"right-aligned: to the left edge", true, taRightJustify, false, false},
      {"centred: to the left edge", true, taCenter, false, false},
      {"left-aligned read right to left: to the left edge", true, taLeftJustify, true, false},
      {"right-aligned read right to left: to the right edge", true, taRightJustify, true, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    std::vector<TRect> places;
    TVStringTree* tree = NewTree(300);
    for (int w : {60, 100, 80})
      tree->Header()->Columns()->AppendColumn()->SetWidth(w);
    TVTreeColumn* column = tree->Header()->Columns()->GetColumn(1);
    column->SetAlignment(c.Alignment);
    if (c.RightToLeft)
      column->SetBiDiMode(bdRightToLeft);
    tree->OnGetText = [](TBaseVTree*, PVNode, TColumnIndex, TVSTTextType, std::wstring& text) { text = L"ab"; };
    tree->OnCreateEditor = [&](TBaseVTree*, PVNode, TColumnIndex, std::shared_ptr<IVTEditLink>& link) {
      link = std::make_shared<TPlacedLink>(&places);
    };
    TCustomVTreeOptions* o = tree->TreeOptions();
    o->SetMiscOptions(o->MiscOptions() | toEditable | (c.Grid ? toGridExtensions : 0));
    tree->SetRootNodeCount(3);
    PVNode node = AllNodes(*tree)[1];
    tree->FocusNode(node);
    ASSERT_TRUE(tree->StartNodeEdit(node, 1));
    ASSERT_EQ(places.size(), 1u);
    TRect text = tree->GetNodeRect(node, 1, true, true);
    TRect expected = text;
    if (c.Grid && c.WidenedRight)
      expected.Right = 160;
    else if (c.Grid)
      expected.Left = 60;
    EXPECT_EQ(places[0].Left, expected.Left);
    EXPECT_EQ(places[0].Right, expected.Right);
    EXPECT_EQ(places[0].Top, text.Top);
    // A column that changes its width places the editor again, by the
    // same rule.
    column->SetWidth(140);
    ASSERT_GE(places.size(), 2u);
    if (c.Grid && c.WidenedRight) {
      EXPECT_EQ(places.back().Right, 200);
    } else if (c.Grid) {
      EXPECT_EQ(places.back().Left, 60);
    }
    tree->CancelNodeEdit();
    delete tree;
  }
}

} // namespace
