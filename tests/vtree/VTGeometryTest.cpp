// Initialisation on demand over many rows, positions and rectangles against
// an exact walk (with the position cache on and off), and painting.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>

#include "platform/gui/Bitmaps.h"
#include "platform/gui/Win.h"
#include "tests/GuiTesting.h"
#include "tests/vtree/VTTesting.h"

namespace {

// A tree that shows "Node <index>" in every row, counting what it is asked.
class TTextTree : public TBaseVTree {
public:
  using TBaseVTree::TBaseVTree;
  std::map<PVNode, int> TextAsked;

protected:
  std::wstring Text(PVNode node) const {
    std::wstring s = L"Node " + std::to_wstring(node->IndexInParent);
    return s;
  }
  int NodeContentWidth(PVNode node, TColumnIndex, TCanvas* canvas) override {
    SIZE size{};
    std::wstring s = Text(node);
    GetTextExtentPoint32W(canvas->Handle(), s.c_str(), int(s.size()), &size);
    return size.cx + 2 * TextMargin();
  }
  void DoPaintNode(TVTPaintInfo& info) override {
    ++TextAsked[info.Node];
    HDC dc = info.Canvas->Handle();
    std::wstring s = Text(info.Node);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, info.Selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : GetSysColor(COLOR_WINDOWTEXT));
    RECT r{info.ContentRect.Left + TextMargin(), info.ContentRect.Top, info.ContentRect.Right,
           info.ContentRect.Bottom};
    DrawTextW(dc, s.c_str(), int(s.size()), &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  }
};

class VTGeometry : public TGuiTest {
protected:
  TTextTree* NewTree(int width = 300, int height = 300) {
    auto* tree = new TTextTree(Form);
    tree->SetParent(Form);
    tree->SetBounds(0, 0, width, height);
    return tree;
  }
};

// Top of every shown row by adding heights, independently of the tree.
std::map<PVNode, int> RowTops(TBaseVTree& tree) {
  std::map<PVNode, int> tops;
  int y = 0;
  for (PVNode n : ShownRows(tree)) {
    tops[n] = y;
    y += n->OwnHeight;
  }
  return tops;
}

TEST_F(VTGeometry, OneScreenInitialisesOnlyItsRows) {
  TTextTree* tree = NewTree();
  std::set<PVNode> inits, measured;
  int otherEvents = 0;
  tree->OnInitNode = [&](TBaseVTree*, PVNode, PVNode n, TVTInitialStates&) {
    EXPECT_TRUE(inits.insert(n).second);
  };
  tree->OnInitChildren = [&](TBaseVTree*, PVNode, uint32_t&) { ++otherEvents; };
  tree->OnMeasureItem = [&](TBaseVTree*, TCanvas*, PVNode n, int&) { EXPECT_TRUE(measured.insert(n).second); };
  tree->SetRootNodeCount(100000);
  EXPECT_TRUE(measured.empty());
  EXPECT_TRUE(inits.empty());
  EXPECT_EQ(otherEvents, 0);

  int rows = (tree->ClientHeight() + 17) / 18;
  auto picture = PaintControlToBitmap(tree);
  EXPECT_EQ(int(inits.size()), rows);
  EXPECT_EQ(int(tree->TextAsked.size()), rows);
  EXPECT_EQ(measured, inits);
  std::vector<PVNode> shown = ShownRows(*tree);
  for (int i = 0; i < rows; ++i) {
    EXPECT_TRUE(inits.count(shown[size_t(i)]));
    EXPECT_EQ(tree->TextAsked[shown[size_t(i)]], 1);
  }

  // The last screen: only its rows are new.
  inits.clear();
  measured.clear();
  tree->TextAsked.clear();
  tree->SetOffsetY(-(tree->RangeY() - tree->ClientHeight()));
  EXPECT_EQ(tree->OffsetY(), -(100000 * 18 - tree->ClientHeight()));
  picture = PaintControlToBitmap(tree);
  int lastRows = (tree->ClientHeight() + 17) / 18 + 1;
  EXPECT_LE(int(inits.size()), lastRows);
  EXPECT_GE(int(inits.size()), lastRows - 1);
  EXPECT_TRUE(inits.count(shown.back()));
  EXPECT_EQ(tree->TextAsked.size(), inits.size());
  EXPECT_EQ(measured, inits);
  EXPECT_EQ(otherEvents, 0);
}

TEST_F(VTGeometry, PositionsAndRectanglesAgreeWithAWalk) {
  TTextTree* tree = NewTree();
  tree->TreeOptions()->SetMiscOptions(tree->TreeOptions()->MiscOptions() | toVariableNodeHeight);
  tree->OnMeasureItem = [](TBaseVTree*, TCanvas*, PVNode n, int& h) { h = 12 + int(n->IndexInParent % 7) * 3; };
  tree->SetRootNodeCount(3000);
  PVNode n = tree->GetFirstNodeNoInit();
  for (int i = 0; i < 40; ++i, n = n->NextLink) {
    tree->SetChildCount(n, 100 + i);
    if (i % 3 != 2)
      tree->ToggleExpansion(n);
  }
  tree->SetVisibleFlag(tree->GetFirstNodeNoInit()->NextLink, false);
  ASSERT_GT(tree->FullyVisibleCount(), 4000u);
  std::map<PVNode, int> tops = RowTops(*tree);
  std::vector<PVNode> rows = ShownRows(*tree);
  for (bool cache : {false, true}) {
    SCOPED_TRACE(cache ? "with the cache" : "exact walk");
    if (cache) {
      // The tree has a window: the shared thread builds the anchors.
      tree->StartCacheValidation();
      PumpUntil([&] { return (tree->TreeStates() & tsUseCache) != 0; }, 5000);
    } else
      tree->InvalidatePositionCache();
    EXPECT_EQ(bool(tree->TreeStates() & tsUseCache), cache);
    for (size_t i = 0; i < rows.size(); i += 97) {
      PVNode row = rows[i];
      int top = -1;
      EXPECT_EQ(tree->GetNodeAtPosition(tops[row], false, &top), row);
      EXPECT_EQ(top, tops[row]);
      EXPECT_EQ(tree->GetNodeAtPosition(tops[row] + row->OwnHeight - 1, false), row);
      TRect r = tree->GetNodeRect(row, ColumnNone, false);
      EXPECT_EQ(r.Top, tops[row] + tree->OffsetY());
      EXPECT_EQ(r.Height(), row->OwnHeight);
    }
    int end = int(tree->RootNode()->SubtreeHeight - tree->RootNode()->OwnHeight);
    EXPECT_EQ(tree->GetNodeAtPosition(end, false), nullptr);
    EXPECT_EQ(tree->GetNodeAtPosition(-10, false), rows.front());
    // A node inside a collapsed branch has no rectangle.
    PVNode closed = tree->GetFirstNodeNoInit()->NextLink->NextLink;
    EXPECT_TRUE(tree->GetNodeRect(closed->FirstChildLink, ColumnNone, false).IsEmpty());
  }
  THitTestResult hit;
  tree->LocateAtPoint(-1, 5, true, hit);
  EXPECT_EQ(hit.HitNode, nullptr);
  EXPECT_TRUE(hit.HitZones & hzLeftOfTree);
  tree->LocateAtPoint(5, 5, true, hit);
  EXPECT_EQ(hit.HitNode, tree->GetTopRowNode());
  EXPECT_TRUE(hit.HitZones & hzOnNode);
}

TEST_F(VTGeometry, ScrollingIntoViewOpensTheWay) {
  TTextTree* tree = NewTree();
  tree->SetRootNodeCount(50);
  PVNode a = tree->GetFirstNodeNoInit()->NextLink;
  tree->SetChildCount(a, 2);
  tree->SetChildCount(a->FirstChildLink, 2);
  PVNode deep = a->FirstChildLink->LastChildLink;
  EXPECT_TRUE(tree->ScrollNodeIntoView(deep, false) || tree->GetNodeRect(deep, ColumnNone, false).Top >= 0);
  EXPECT_TRUE(a->NodeStates & nsExpanded);
  EXPECT_TRUE(a->FirstChildLink->NodeStates & nsExpanded);
  PVNode last = tree->RootNode()->LastChildLink;
  EXPECT_TRUE(tree->ScrollNodeIntoView(last, false));
  TRect r = tree->GetNodeRect(last, ColumnNone, false);
  EXPECT_EQ(r.Bottom, tree->ClientHeight());
  tree->SetTopVisibleNode(a);
  EXPECT_EQ(tree->GetTopRowNode(), a);
  ExpectConsistent(*tree);
}

TEST_F(VTGeometry, ColumnContentWidthIsTheWidestRow) {
  TTextTree* tree = NewTree();
  tree->SetRootNodeCount(12);
  PVNode first = tree->GetFirstNode();
  tree->SetChildCount(first, 2);
  tree->ToggleExpansion(first);
  // Independently: indentation and margins plus the text of each shown row.
  HDC dc = tree->Canvas()->Handle();
  int widest = 0;
  for (PVNode n : ShownRows(*tree)) {
    std::wstring s = L"Node " + std::to_wstring(n->IndexInParent);
    SIZE size{};
    GetTextExtentPoint32W(dc, s.c_str(), int(s.size()), &size);
    int depth = n->ParentLink == tree->RootNode() ? 0 : 1;
    widest = std::max(widest, 2 * tree->Margin() + (depth + 1) * tree->Indent() + int(size.cx) + 2 * tree->TextMargin());
  }
  EXPECT_EQ(tree->GetColumnContentWidth(ColumnNone), widest);
}

// A column's area is the strip under it, client high, where the columns lie
// now (scrolled with the content); nothing in an update bracket or for an
// index that is no column.
TEST_F(VTGeometry, AColumnsAreaIsTheStripBelowItsHeaderButton) {
  Form->Show(); // a hidden window keeps no update region
  TTextTree* tree = NewTree(200, 120);
  for (int w : {50, 80, 120})
    tree->Header()->Columns()->AppendColumn()->SetWidth(w);
  tree->Header()->SetOptions(tree->Header()->Options() | hoVisible);
  tree->SetRootNodeCount(30);
  const int h = tree->TreeClientHeight();
  // The strip as the columns' widths give it: 50 | 80 | 120 from the left.
  auto strip = [&](TColumnIndex column, int offset) {
    int left = offset;
    for (TColumnIndex c = 0; c < column; ++c)
      left += c == 0 ? 50 : 80;
    return RECT{left, 0, left + (column == 0 ? 50 : column == 1 ? 80 : 120), h};
  };
  auto invalidated = [&](const std::function<void()>& act) {
    PumpMessages();
    ValidateRect(tree->Handle(), nullptr);
    act();
    RECT r{};
    GetUpdateRect(tree->Handle(), &r, FALSE);
    return r;
  };
  auto same = [](const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
  };
  for (int offset : {0, -30}) {
    tree->SetOffsetX(offset);
    ASSERT_EQ(tree->OffsetX(), offset);
    for (TColumnIndex column : {0, 1, 2}) {
      SCOPED_TRACE("column " + std::to_string(column) + ", offset " + std::to_string(offset));
      RECT got = invalidated([&] { tree->InvalidateColumnArea(column); });
      RECT want = strip(column, offset);
      RECT client{0, 0, tree->TreeClientWidth(), h};
      IntersectRect(&want, &want, &client);
      EXPECT_TRUE(same(got, want)) << got.left << "," << got.top << "," << got.right << "," << got.bottom;
    }
  }
  for (TColumnIndex column : {ColumnNone, ColumnInvalid, TColumnIndex(3)}) {
    RECT none = invalidated([&] { tree->InvalidateColumnArea(column); });
    EXPECT_TRUE(IsRectEmpty(&none)) << "column " << column;
  }
  tree->BeginUpdate();
  RECT inBracket = invalidated([&] { tree->InvalidateColumnArea(1); });
  EXPECT_TRUE(IsRectEmpty(&inBracket));
  tree->EndUpdate();
}

TEST_F(VTGeometry, OffsetsAreClampedAndReported) {
  TTextTree* tree = NewTree(200, 100);
  tree->SetRootNodeCount(20);
  std::vector<std::pair<int, int>> scrolls;
  tree->OnScroll = [&](TBaseVTree*, int dx, int dy) { scrolls.emplace_back(dx, dy); };
  tree->SetOffsetY(-50);
  tree->SetOffsetY(-100000);
  tree->SetOffsetY(10);
  int range = 20 * 18 - tree->ClientHeight();
  EXPECT_EQ(scrolls, (std::vector<std::pair<int, int>>{{0, -50}, {0, -(range - 50)}, {0, range}}));
  EXPECT_EQ(tree->OffsetY(), 0);
  tree->SetOffsetY(0);
  EXPECT_EQ(scrolls.size(), 3u);
}

TEST_F(VTGeometry, TheWindowsScrollBarFollowsTheContent) {
  TTextTree* tree = NewTree(200, 100);
  tree->SetRootNodeCount(30);
  SCROLLINFO si{sizeof(si), SIF_ALL};
  ASSERT_TRUE(GetScrollInfo(tree->Handle(), SB_VERT, &si));
  EXPECT_EQ(si.nMax, 30 * 18);
  EXPECT_EQ(int(si.nPage), tree->ClientHeight() + 1);
  tree->ScrollBarOptions().VerticalIncrement = 18; // a line step of one row
  tree->Perform(WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(tree->OffsetY(), -18);
  tree->Perform(WM_VSCROLL, SB_PAGEDOWN, 0);
  EXPECT_EQ(tree->OffsetY(), -18 - tree->ClientHeight());
  tree->Perform(WM_VSCROLL, SB_BOTTOM, 0);
  EXPECT_EQ(tree->OffsetY(), -(30 * 18 - tree->ClientHeight()));
  ASSERT_TRUE(GetScrollInfo(tree->Handle(), SB_VERT, &si));
  EXPECT_EQ(si.nPos, 30 * 18 - tree->ClientHeight());
  tree->Perform(WM_VSCROLL, SB_TOP, 0);
  EXPECT_EQ(tree->OffsetY(), 0);
  // Fewer rows than the window holds: no bar, no offset.
  tree->SetRootNodeCount(2);
  EXPECT_EQ(tree->RangeY(), 36);
  EXPECT_FALSE(GetWindowLongW(tree->Handle(), GWL_STYLE) & WS_VSCROLL);
}

// Shrinking a child list from the end of a window scrolled to its last row:
// the window follows once for the whole batch, while each deleted child is
// still reported and leaves neither selection nor focus behind.
TEST_F(VTGeometry, AShrinkingChildListRefreshesTheWindowOnce) {
  TTextTree* tree = NewTree(200, 100);
  tree->TreeOptions()->SetSelectionOptions(tree->TreeOptions()->SelectionOptions() | toMultiSelect);
  tree->SetRootNodeCount(1);
  PVNode top = tree->RootNode()->FirstChildLink;
  tree->SetChildCount(top, 3000);
  tree->SetExpanded(top, true);
  std::vector<PVNode> kids;
  for (PVNode c = top->FirstChildLink; c; c = c->NextLink)
    kids.push_back(c);
  for (int i : {10, 500, 1500, 2999})
    tree->SelectNode(kids[size_t(i)], true);
  tree->FocusNode(kids[2600]);
  int clientH = tree->ClientHeight();
  tree->SetOffsetY(-(3001 * 18 - clientH));
  ASSERT_EQ(tree->OffsetY(), -(3001 * 18 - clientH));
  std::vector<int> scrolls;
  int deleted = 0, added = 0;
  // The tree outlives this body (the form frees it, reporting its last
  // children deleted): the handlers go before the counters they write.
  struct TDetach {
    TTextTree* Tree;
    ~TDetach() {
      Tree->OnScroll = nullptr;
      Tree->OnStructureChange = nullptr;
    }
  } detach{tree};
  tree->OnScroll = [&](TBaseVTree*, int, int dy) { scrolls.push_back(dy); };
  tree->OnStructureChange = [&](TBaseVTree*, PVNode node, TChangeReason reason) {
    EXPECT_EQ(node, top);
    (reason == crChildDeleted ? deleted : added) += 1;
  };
  tree->SetChildCount(top, 1000);
  // One scroll, by the height of the rows that went.
  ASSERT_EQ(scrolls.size(), 1u);
  EXPECT_EQ(scrolls[0], 2000 * 18);
  EXPECT_EQ(tree->OffsetY(), -(1001 * 18 - clientH));
  SCROLLINFO si{sizeof(si), SIF_ALL};
  ASSERT_TRUE(GetScrollInfo(tree->Handle(), SB_VERT, &si));
  EXPECT_EQ(si.nMax, 1001 * 18);
  EXPECT_EQ(si.nPos, 1001 * 18 - clientH);
  EXPECT_EQ(deleted, 2000);
  EXPECT_EQ(added, 1);
  EXPECT_EQ(tree->FocusedNode(), nullptr);
  std::vector<PVNode> selected;
  for (PVNode n : AllNodes(*tree))
    if (n->NodeStates & nsSelected)
      selected.push_back(n);
  ASSERT_EQ(selected.size(), 2u);
  EXPECT_EQ(selected[0], kids[10]);
  EXPECT_EQ(selected[1], kids[500]);
  EXPECT_EQ(tree->SelectionCount(), 2);
  ExpectConsistent(*tree, "after the shrink");
}

TEST_F(VTGeometry, EmptyTreeHasNoRange) {
  TTextTree* tree = NewTree();
  tree->RefreshScrollBars(true);
  EXPECT_EQ(tree->RangeY(), 0);
  EXPECT_EQ(tree->GetNodeAtPosition(0, true), nullptr);
}

} // namespace

namespace {

class VTPaint : public VTGeometry {};

std::unique_ptr<TBitmap> Square(TColor color) {
  auto b = std::make_unique<TBitmap>(16, 16);
  b->Canvas()->Brush()->SetColor(color);
  b->Canvas()->FillRect({0, 0, 16, 16});
  return b;
}

TEST_F(VTPaint, RowsWithLinesButtonsChecksImagesGridSelectionAndFocus) {
  TTextTree* tree = NewTree(260, 200);
  auto* images = new TCustomImageList(Form, 16, 16);
  for (TColor c : {TColor(0x0000C0), TColor(0x00A000)}) {
    auto b = Square(c);
    images->Add(*b);
  }
  tree->SetImages(images);
  auto* o = tree->TreeOptions();
  o->SetMiscOptions(o->MiscOptions() | toCheckSupport);
  // The classic look: buttons and check images of the tree's own.
  o->SetPaintOptions((o->PaintOptions() | toShowHorzGridLines | toPopupMode) & ~toThemeAware);
  tree->OnGetImageIndex = [](TBaseVTree*, PVNode n, TVTImageKind kind, TColumnIndex, bool&, int& index) {
    if (kind == ikNormal || kind == ikSelected)
      index = int(n->IndexInParent % 2);
  };
  tree->OnInitNode = [](TBaseVTree* t, PVNode parent, PVNode n, TVTInitialStates& s) {
    t->SetCheckType(n, parent ? ncCheckBox : ncTriStateCheckBox);
  };
  tree->SetRootNodeCount(4);
  PVNode first = tree->GetFirstNode();
  tree->SetChildCount(first, 3);
  tree->ToggleExpansion(first);
  PVNode second = tree->GetNextVisibleNode(first);
  PVNode third = tree->GetNextVisibleNode(second);
  tree->SetCheckState(second, csCheckedNormal);
  tree->SelectNode(third, true);
  tree->FocusNode(first);
  tree->SetChildCount(first->NextLink, 2);

  auto picture = PaintControlToBitmap(tree);
  SaveTestArtifact(*picture, "vtree-rows");
  TColor back = ColorToRGB(clWindow);
  int h = 18;
  int checkSize = tree->CheckImages()->Width();
  // Row 0 (top level, expanded): the button's frame and its minus sign, no plus bar.
  int bx = 4 + 4, by = 9 - 4;
  EXPECT_EQ(BitmapPixel(*picture, bx, by), ColorToRGB(clBtnShadow));
  EXPECT_EQ(BitmapPixel(*picture, bx + 3, by + 4), ColorToRGB(clWindowText));
  EXPECT_EQ(BitmapPixel(*picture, bx + 4, by + 2), back);
  // Row 4 (the collapsed second top-level node with children): plus.
  EXPECT_EQ(BitmapPixel(*picture, bx + 4, 4 * h + by + 2), ColorToRGB(clWindowText));
  // The normal image of row 0 (index 0: red) after the check image.
  int imageX = 4 + 18 + checkSize + 2;
  EXPECT_EQ(BitmapPixel(*picture, imageX + 8, 9), TColor(0x0000C0));
  // Row 1 is a child: one level further in, image 0 as well; row 2 image 1 (green).
  EXPECT_EQ(BitmapPixel(*picture, imageX + 18 + 8, h + 9), TColor(0x0000C0));
  EXPECT_EQ(BitmapPixel(*picture, imageX + 18 + 8, 2 * h + 9), TColor(0x00A000));
  // The check image of row 1 (checked) differs from that of row 3 (unchecked).
  bool differs = false;
  for (int y = 0; y < checkSize && !differs; ++y)
    for (int x = 0; x < checkSize && !differs; ++x)
      differs = BitmapPixel(*picture, 22 + 18 + x, h + 9 - checkSize / 2 + y) !=
                BitmapPixel(*picture, 22 + 18 + x, 3 * h + 9 - checkSize / 2 + y);
  EXPECT_TRUE(differs);
  // The selected row 2: highlight behind its text, from the content start.
  int textX = imageX + 18 + 16 + 2;
  EXPECT_EQ(BitmapPixel(*picture, textX + 1, 2 * h + 2), ColorToRGB(clHighlight));
  EXPECT_EQ(BitmapPixel(*picture, 250, 2 * h + 2), back);
  // Grid lines: every other pixel of each row's last line, in a checkerboard
  // anchored at the content's origin (dots where x + y is even).
  EXPECT_EQ(BitmapPixel(*picture, 201, h - 1), ColorToRGB(clBtnFace));
  EXPECT_EQ(BitmapPixel(*picture, 200, h - 1), back);
  EXPECT_EQ(BitmapPixel(*picture, 201, 2 * h - 1), ColorToRGB(clBtnFace));
  // Tree lines: the children's vertical line at the middle of level 1, dotted.
  int lineX = 4 + 18 + 9;
  int dots = 0;
  for (int y = h; y < 4 * h; ++y)
    dots += BitmapPixel(*picture, lineX, y) == ColorToRGB(clBtnShadow);
  EXPECT_GT(dots, 10);
  EXPECT_LT(dots, 3 * h);
  // The focus rectangle around row 0's text is drawn (not plain background).
  int frame = 0;
  for (int x = imageX + 18; x < imageX + 18 + 40; ++x)
    frame += BitmapPixel(*picture, x, 0) != back;
  EXPECT_GT(frame, 10);
  EXPECT_EQ(BitmapPixel(*picture, imageX + 18 + 20, 1 * h), back);
  // Below the last row: background.
  EXPECT_EQ(BitmapPixel(*picture, 100, 195), back);

  // A disabled node's image is drawn disabled, the others as they are.
  tree->SetDisabled(first->NextLink, true);
  auto blended = PaintControlToBitmap(tree);
  SaveTestArtifact(*blended, "vtree-rows-disabled");
  EXPECT_EQ(BitmapPixel(*blended, imageX + 18 + 8, h + 9), TColor(0x0000C0));
  EXPECT_NE(BitmapPixel(*blended, imageX + 8, 4 * h + 9), TColor(0x00A000));
}

} // namespace

namespace {

TEST_F(VTPaint, LineStylesBandsDropMarksAndBlendedSelection) {
  TTextTree* tree = NewTree(200, 120);
  auto* o = tree->TreeOptions();
  o->SetPaintOptions(o->PaintOptions() | toShowHorzGridLines | toPopupMode);
  tree->SetRootNodeCount(3);
  PVNode first = tree->GetFirstNode();
  tree->SetChildCount(first, 2);
  tree->ToggleExpansion(first);
  TColor back = ColorToRGB(clWindow), lines = ColorToRGB(clBtnShadow), grid = ColorToRGB(clBtnFace);
  int h = 18, lineX = 4 + 18 + 9; // the children's vertical line (level 1)

  // Solid lines have no gaps.
  tree->SetLineStyle(lsSolid);
  auto solid = PaintControlToBitmap(tree);
  for (int y = h; y < 2 * h; ++y)
    EXPECT_EQ(BitmapPixel(*solid, lineX, y), lines) << y;
  // A custom pattern from the owner: every other row of the pattern empty.
  static const uint8_t stripes[8] = {0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF};
  tree->SetLineStyle(lsCustomStyle);
  tree->OnGetLineStyle = [](TBaseVTree*, const uint8_t*& bits) { bits = stripes; };
  auto custom = PaintControlToBitmap(tree);
  EXPECT_EQ(BitmapPixel(*custom, lineX, h), lines);
  EXPECT_EQ(BitmapPixel(*custom, lineX, h + 1), back);

  // Bands: grid-coloured verticals at the level edges, no tree lines.
  tree->SetLineStyle(lsSolid);
  tree->SetLineMode(lmBands);
  auto bands = PaintControlToBitmap(tree);
  SaveTestArtifact(*bands, "vtree-bands");
  EXPECT_EQ(BitmapPixel(*bands, 4, 5), grid);
  EXPECT_EQ(BitmapPixel(*bands, lineX, h + 5), back);
  tree->SetLineMode(lmNormal);

  // A drop mark above the third row; the drop target on a node.
  PVNode target = tree->GetNextVisibleNode(tree->GetNextVisibleNode(first));
  tree->SetDropTargetNode(target);
  tree->SetLastDropMode(dmAbove);
  auto drop = PaintControlToBitmap(tree);
  EXPECT_EQ(BitmapPixel(*drop, 100, 2 * h + 1), ColorToRGB(clHighlight));
  tree->SetLastDropMode(dmOnNode);
  auto onNode = PaintControlToBitmap(tree);
  EXPECT_EQ(BitmapPixel(*onNode, 100, 2 * h + 1), back);
  tree->SetDropTargetNode(nullptr);

  // Blended selection: halfway between the row's colour and the highlight.
  tree->SelectNode(first, true);
  o->SetPaintOptions(o->PaintOptions() | toUseBlendedSelection);
  auto blended = PaintControlToBitmap(tree);
  TColor hi = ColorToRGB(clHighlight), mixed = BitmapPixel(*blended, 4 + 18 + 20, 3);
  for (int shift : {0, 8, 16}) {
    int expected = (int((back >> shift) & 0xFF) * 128 + int((hi >> shift) & 0xFF) * 128) / 256;
    EXPECT_NEAR(int((mixed >> shift) & 0xFF), expected, 1);
  }
  // While a rubber band is drawn its frame shows over the rows.
  tree->SwitchStates(tsDrawSelecting, 0);
  tree->HandleRubberBand({10, 10, 100, 60}, {10, 10, 120, 70}, false);
  auto band = PaintControlToBitmap(tree);
  tree->SwitchStates(0, tsDrawSelecting);
  int framed = 0;
  for (int x = 10; x < 120; ++x)
    framed += BitmapPixel(*band, x, 10) != BitmapPixel(*blended, x, 10);
  EXPECT_GT(framed, 20);
  int side = 0;
  for (int y = 20; y < 60; ++y)
    side += BitmapPixel(*band, 10, y) != BitmapPixel(*blended, 10, y);
  EXPECT_GT(side, 10);
  // Only the selected rows (and those below a selected row) are painted.
  auto* bitmap = new TBitmap(200, 120);
  std::unique_ptr<TBitmap> own(bitmap);
  bitmap->Canvas()->Brush()->SetColor(TColor(0x00FF00));
  bitmap->Canvas()->FillRect({0, 0, 200, 120});
  tree->PaintTree(bitmap->Canvas(), {0, 0, 200, 120}, {0, 0}, rpSelection | rpSelectedOnly);
  EXPECT_NE(BitmapPixel(*bitmap, 150, 5), TColor(0x00FF00));
  EXPECT_NE(BitmapPixel(*bitmap, 150, h + 5), TColor(0x00FF00));
  EXPECT_EQ(BitmapPixel(*bitmap, 150, 3 * h + 5), TColor(0x00FF00));
}

} // namespace
