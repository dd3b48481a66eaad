// A text that runs on into empty cells is hit where it is painted, and the
// rubber band meets rows where their columns put them.
#include <gtest/gtest.h>

#include <string>

#include "platform/gui/Bitmaps.h"
#include "tests/GuiTesting.h"
#include "tests/ImageTesting.h"
#include "tests/vtree/VTTesting.h"

namespace {

// The form owns the trees and shows them, but each test deletes its tree at the end of a case, so
// trees of earlier cases do not pile up at the same position on the form.
class VTSpanning : public TGuiTest {
protected:
  // The form is shown, the handle created and the pending messages handled before the tree is
  // handed out, so the tests measure, hit and paint a live window. The default width of 200 is
  // exactly the 60 + 80 + 60 of the columns in the click test.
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

// The columns cover 0 to 60, 60 to 140 and 140 to 200, so X = 30 probes the caption's own cell,
// 100 the empty middle cell and 170 the cell that has text. The hit test and the painter are
// checked against the same expectation, so a change to one that the other does not follow shows up
// here.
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
    // The handler holds the loop's case and the caption by reference, which works because the tree
    // is deleted before the iteration ends. Column 1 must answer an empty text to let the run
    // pass, and column 2 a text of its own to stop it.
    tree->OnGetText = [&](TBaseVTree*, PVNode, TColumnIndex column, TVSTTextType, std::wstring& text) {
      text = column == 0 ? caption : column == 1 ? L"" : L"x";
    };
    TCustomVTreeOptions* o = tree->TreeOptions();
    if (c.Span)
      o->SetAutoOptions(o->AutoOptions() | toAutoSpanColumns);
    tree->SetRootNodeCount(2);
    THitTestResult hit;
    // Height 5 lies in the first of the two rows, so the node is the same in all cases and just
    // the column and the zone vary.
    tree->LocateAtPoint(c.X, 5, true, hit);
    EXPECT_EQ(hit.HitNode, tree->GetFirstNode());
    EXPECT_EQ(hit.HitColumn, c.Column);
    EXPECT_EQ((hit.HitZones & hzOnCaption) != 0, c.OnCaption) << "zones " << hit.HitZones;
    // The painter agrees: the middle cell has ink exactly when it is hit as
    // the caption's.
    if (c.X == 100) {
      std::unique_ptr<TBitmap> picture = PaintControlToBitmap(tree);
      int ink = 0;
      // The sampled block, 62 to 137 across and 2 to 15 down, stays two pixels inside the middle
      // column's edges and inside the first row, so marks on the borders are not counted as text.
      for (int x = 62; x < 138; ++x)
        for (int y = 2; y < 16; ++y)
          ink += BitmapPixel(*picture, x, y) != ColorToRGB(clWindow);
      // Up to 20 differing pixels still count as no text, so a stray pixel does not decide the
      // outcome.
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
  // The list is borrowed, not owned: it has to outlive the link, which the tree may hold until the
  // edit ends.
  explicit TPlacedLink(std::vector<TRect>* places) : FPlaces(places) {}
  // All steps of the edit report success, so the outcome depends on nothing but the rectangles
  // passed to PlaceEditor. Each call appends one, which makes the list's size the number of
  // placements and its last entry the current place.
  bool PrepareForNode(TBaseVTree*, PVNode, TColumnIndex) override { return true; }
  bool StartEdit() override { return true; }
  bool FinishEdit() override { return true; }
  bool AbortEdit() override { return true; }
  void PlaceEditor(const TRect& r) override { FPlaces->push_back(r); }

private:
  std::vector<TRect>* FPlaces;
};

// The expected rectangle is the text's own with at most one edge replaced by the column's. The
// edge that moves is the one away from the side the text is aligned to; reading right to left
// swaps the two sides, and centred text is widened to the left.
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
    // A text this short leaves room in the 100 pixel column, so the text's edge and the column's
    // edge differ and a missing widening would be noticed.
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
    // Exactly one placement must have happened by now; the checks below read entry 0 and would
    // mean nothing with an empty list.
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
    // The column still starts at 60 and now ends at 60 + 140 = 200. An editor widened to the right
    // must therefore move its edge from 160 to 200, while one widened to the left keeps 60.
    ASSERT_GE(places.size(), 2u);
    if (c.Grid && c.WidenedRight) {
      EXPECT_EQ(places.back().Right, 200);
    } else if (c.Grid) {
      EXPECT_EQ(places.back().Left, 60);
    }
    // The edit is ended while the tree, the link and the list of places all still exist.
    tree->CancelNodeEdit();
    delete tree;
  }
}

} // namespace

namespace {

// Each case gives the band a horizontal range and says whether rows it crosses are selected.
// Offsets count from the text's left edge, wherever alignment, reading order or column put it. The
// three-column cases use absolute positions instead: 100 to 130 lies inside the second column,
// which runs from 70 to 150, so just a caption that runs on can be met there.
TEST_F(VTSpanning, TheRubberBandMeetsTextsWhereTheyArePainted) {
  struct TCase {
    const char* What;
    int Columns;          // 0: none; else two of 70 and 120, the main one second
    TAlignment Alignment; // of the tree, or of the main column
    bool RightToLeft;
    bool Span;     // a long caption over an empty third column
    int BandLeft;  // relative to the text's painted left edge (or, with Span, absolute)
    int BandRight;
    bool Meets;
  } cases[] = {
      {"no columns, on the text", 0, taLeftJustify, false, false, 1, 4, true},
      {"no columns, right of the text", 0, taLeftJustify, false, false, 30, 60, false},
      {"right-aligned, on the text", 0, taRightJustify, false, false, 1, 4, true},
      {"right-aligned, where left-aligned text would be", 0, taRightJustify, false, false, -140, -120, false},
      {"centred, on the text", 0, taCenter, false, false, 1, 4, true},
      {"centred, left of the text", 0, taCenter, false, false, -40, -20, false},
      {"right to left, on the text", 0, taLeftJustify, true, false, 1, 4, true},
      {"right to left, left of the text", 0, taLeftJustify, true, false, -50, -20, false},
      {"main column second, on its text", 2, taLeftJustify, false, false, 1, 4, true},
      {"main column second, in the first column", 2, taLeftJustify, false, false, -70, -40, false},
      {"main column right-aligned, on its text", 2, taRightJustify, false, false, 1, 4, true},
      {"main column right to left, on its text", 2, taLeftJustify, true, false, 1, 4, true},
      {"a caption running on into an empty column", 3, taLeftJustify, false, true, 100, 130, true},
      {"a caption cut at its column's edge", 3, taLeftJustify, false, false, 100, 130, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TVStringTree* tree = NewTree(260);
    TCustomVTreeOptions* o = tree->TreeOptions();
    o->SetSelectionOptions(o->SelectionOptions() | toMultiSelect);
    if (c.Span)
      o->SetAutoOptions(o->AutoOptions() | toAutoSpanColumns);
    TColumnIndex main = ColumnNone;
    if (c.Columns == 2) {
      for (int w : {70, 120})
        tree->Header()->Columns()->AppendColumn()->SetWidth(w);
      main = 1;
      tree->Header()->SetMainColumn(main);
      tree->Header()->Columns()->GetColumn(main)->SetAlignment(c.Alignment);
      if (c.RightToLeft)
        tree->Header()->Columns()->GetColumn(main)->SetBiDiMode(bdRightToLeft);
    } else if (c.Columns == 3) {
      for (int w : {70, 80, 80})
        tree->Header()->Columns()->AppendColumn()->SetWidth(w);
      main = 0;
      tree->Header()->SetMainColumn(main);
    } else {
      tree->SetAlignment(c.Alignment);
      if (c.RightToLeft)
        tree->SetBiDiMode(bdRightToLeft);
    }
    tree->OnGetText = [&](TBaseVTree*, PVNode, TColumnIndex column, TVSTTextType, std::wstring& text) {
      if (c.Columns == 3)
        text = column == 0 ? L"A caption much longer than its column" : column == 1 ? L"" : L"x";
      else
        text = L"ab";
    };
    tree->SetRootNodeCount(6);
    std::vector<PVNode> n = AllNodes(*tree);
    // Measured on row 1 but valid for rows 2 and 3 too, since the nodes are all top-level and
    // answer the same texts.
    TRect text = tree->GetNodeRect(n[1], main, true);
    ASSERT_FALSE(text.IsEmpty());
    int left = c.Columns == 3 ? c.BandLeft : text.Left + c.BandLeft;
    int right = c.Columns == 3 ? c.BandRight : text.Left + c.BandRight;
    // Started on row 1 and drawn down over rows 2 and 3.
    tree->SwitchStates(tsDrawSelecting, 0);
    // The first rectangle is the band as it was, the second as it is now. Rows are 18 high, so the
    // old band, 20 to 21, touches row 1 and the new one, 20 to 70, rows 1 to 3. Row 1 is in both
    // and keeps its state; rows 2 and 3 are newly met and become selected.
    tree->HandleRubberBand({left, 20, right, 21}, {left, 20, right, 70}, false);
    EXPECT_EQ(tree->GetSortedSelectionList(false), c.Meets ? (TNodeArray{n[2], n[3]}) : TNodeArray{})
        << "band " << left << ".." << right << ", text " << text.Left << ".." << text.Right;
    // The second step has to pass the first step's new band as its old one, or rows would be taken
    // for newly met again. The bottom at 88 falls in row 4, which covers 72 to 90, so one more row
    // joins.
    if (c.Columns == 2 && c.Alignment == taRightJustify) {
      // For the eye: a band from the first column's middle over the text.
      tree->HandleRubberBand({left, 20, right, 70}, {40, 20, text.Right + 3, 88}, false);
      EXPECT_EQ(tree->GetSortedSelectionList(false), (TNodeArray{n[2], n[3], n[4]})); // row 1 was in both
      tree->SetFocus();
      std::unique_ptr<TBitmap> picture = PaintControlToBitmap(tree);
      testsupport::SaveArtifact(*picture, "vtree-rubber-band-columns");
    }
    // The state was entered by hand, without a mouse press, so it is also left by hand before the
    // tree is freed.
    tree->SwitchStates(0, tsDrawSelecting);
    delete tree;
  }
}

} // namespace
