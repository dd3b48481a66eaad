// Which column has the focus when a node is selected or focused, and
// scrolling a focused cell into view.
#include <gtest/gtest.h>

#include <string>

#include "tests/GuiTesting.h"
#include "tests/vtree/VTTesting.h"

namespace {

// A tree without a window with columns of the given widths; the extended
// focus keeps the main column from taking the focus by itself.
void AddColumns(TBaseVTree& tree, std::initializer_list<int> widths) {
  TCustomVTreeOptions* o = tree.TreeOptions();
  o->SetSelectionOptions(o->SelectionOptions() | toExtendedFocus);
  for (int w : widths)
    tree.Header()->Columns()->AppendColumn()->SetWidth(w);
}

void SetColumnVisible(TBaseVTree& tree, TColumnIndex column, bool visible) {
  TVTreeColumn* c = tree.Header()->Columns()->GetColumn(column);
  c->SetOptions(visible ? (c->Options() | coVisible) : (c->Options() & ~coVisible));
}

TEST(VTFocusedColumn, SelectingANodeMovesAnUnseenFocusedColumnToOneShown) {
  struct TCase {
    const char* What;
    bool Columns;
    TColumnIndex Main;
    TColumnIndex Focused;    // before the selection
    TColumnIndex Hidden;     // a column made invisible, -1 none
    TColumnIndex FirstShown; // the column moved to position 0, -1 none
    TColumnIndex Expected;
  } cases[] = {
      {"no focused column: the main one", true, 1, ColumnNone, -1, -1, 1},
      {"a hidden focused column: the main one", true, 1, 2, 2, -1, 1},
      {"a shown focused column stays", true, 1, 2, -1, -1, 2},
      {"the main column hidden: the first shown", true, 1, ColumnNone, 1, 2, 2},
      {"the main column hidden, positions unmoved", true, 0, ColumnNone, 0, -1, 1},
      {"no columns: nothing to move to", false, -1, ColumnNone, -1, -1, ColumnNone},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TBaseVTree tree(nullptr);
    if (c.Columns) {
      AddColumns(tree, {60, 70, 80});
      tree.Header()->SetMainColumn(c.Main);
      if (c.FirstShown >= 0)
        tree.Header()->Columns()->GetColumn(c.FirstShown)->SetPosition(0);
    }
    tree.SetRootNodeCount(3);
    tree.FocusColumn(c.Focused);
    if (c.Hidden >= 0)
      SetColumnVisible(tree, c.Hidden, false);
    ASSERT_EQ(tree.FocusedColumn(), c.Focused);
    tree.SelectNode(NthRoot(tree, 1), true);
    EXPECT_EQ(tree.FocusedColumn(), c.Expected);
    // Deselecting leaves the column alone.
    tree.FocusColumn(c.Focused);
    tree.SelectNode(NthRoot(tree, 1), false);
    EXPECT_EQ(tree.FocusedColumn(), c.Focused);
  }
}

TEST(VTFocusedColumn, FocusingANodeGivesColumnsAFocusedColumn) {
  struct TCase {
    const char* What;
    bool Columns;
    TColumnIndex Before;
    TColumnIndex Expected;
  } cases[] = {
      {"columns, none focused: the first", true, ColumnNone, 0},
      {"columns, one focused: kept", true, 2, 2},
      {"no columns: none", false, ColumnNone, ColumnNone},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    std::vector<TColumnIndex> announced; // outlives the tree, which announces its end
    TBaseVTree tree(nullptr);
    if (c.Columns) {
      AddColumns(tree, {60, 70, 80});
      tree.Header()->SetMainColumn(1);
    }
    tree.SetRootNodeCount(3);
    tree.FocusColumn(c.Before);
    tree.OnFocusChanged = [&](TBaseVTree*, PVNode, TColumnIndex column) { announced.push_back(column); };
    tree.FocusNode(NthRoot(tree, 2));
    EXPECT_EQ(tree.FocusedColumn(), c.Expected);
    EXPECT_EQ(announced, std::vector<TColumnIndex>{c.Expected});
    // A refused move changes neither node nor column.
    tree.FocusColumn(c.Before);
    tree.OnFocusChanging = [](TBaseVTree*, PVNode, PVNode, TColumnIndex, TColumnIndex, bool& allowed) {
      allowed = false;
    };
    tree.FocusNode(NthRoot(tree, 0));
    EXPECT_EQ(tree.FocusedNode(), NthRoot(tree, 2));
    EXPECT_EQ(tree.FocusedColumn(), c.Before);
  }
}

} // namespace

namespace {

class VTFocusedCell : public TGuiTest {
protected:
  TVStringTree* NewTree() {
    Form->Show();
    auto* t = new TVStringTree(Form);
    t->SetParent(Form);
    t->SetBounds(0, 0, 200, 120);
    t->OnGetText = [](TBaseVTree*, PVNode node, TColumnIndex column, TVSTTextType, std::wstring& text) {
      text = L"row " + std::to_wstring(node->IndexInParent) + L" cell " + std::to_wstring(column);
    };
    t->HandleNeeded();
    PumpMessages();
    return t;
  }
};

TEST_F(VTFocusedCell, FocusingAColumnScrollsItsCellIntoView) {
  TVStringTree* tree = NewTree();
  for (int w : {150, 150, 150, 150})
    tree->Header()->Columns()->AppendColumn()->SetWidth(w);
  tree->TreeOptions()->SetSelectionOptions(tree->TreeOptions()->SelectionOptions() | toExtendedFocus);
  tree->SetRootNodeCount(30);
  PVNode node = AllNodes(*tree)[20];
  tree->FocusNode(node);
  // Each column in turn, from either side: its text ends up inside the
  // window, and the row too.
  for (TColumnIndex column : {3, 0, 2, 1, 3}) {
    SCOPED_TRACE(column);
    tree->FocusColumn(column);
    TRect text = tree->GetNodeRect(node, column, true);
    EXPECT_GE(text.Left, 0);
    EXPECT_LE(text.Right, tree->ClientWidth());
    EXPECT_GE(text.Top, 0);
    EXPECT_LE(text.Bottom, tree->ClientHeight());
  }
  // Asked not to scroll sideways on a focus change, the tree leaves the
  // offset where it is.
  TCustomVTreeOptions* o = tree->TreeOptions();
  o->SetAutoOptions(o->AutoOptions() | toDisableAutoscrollOnFocus);
  int offset = tree->OffsetX();
  tree->FocusColumn(0);
  EXPECT_EQ(tree->OffsetX(), offset);
}

TEST_F(VTFocusedCell, WithoutAHorizontalBarARowKeepsClearOfWhereItWouldBe) {
  TVStringTree* tree = NewTree();
  tree->ScrollBarOptions().SetScrollBars(ssVertical);
  tree->OnGetText = [](TBaseVTree*, PVNode node, TColumnIndex, TVSTTextType, std::wstring& text) {
    text = L"a caption that is far wider than the window it is shown in, row " +
           std::to_wstring(node->IndexInParent);
  };
  tree->SetRootNodeCount(60);
  // Rows count for the width once initialised.
  for (PVNode n = tree->GetFirstVisibleNode(); n; n = tree->GetNextVisibleNode(n))
    ;
  tree->RefreshScrollBars(true);
  ASSERT_GT(tree->RangeX(), tree->ClientWidth());
  PVNode node = AllNodes(*tree)[30];
  EXPECT_TRUE(tree->ScrollNodeIntoView(node, false));
  TRect r = tree->GetNodeRect(node, ColumnNone, false);
  EXPECT_EQ(r.Bottom, tree->ClientHeight() - GetSystemMetrics(SM_CYHSCROLL));
  // With the bar allowed the row sits on the bottom edge.
  tree->ScrollBarOptions().SetScrollBars(ssBoth);
  tree->SetOffsetY(0);
  EXPECT_TRUE(tree->ScrollNodeIntoView(node, false));
  r = tree->GetNodeRect(node, ColumnNone, false);
  EXPECT_EQ(r.Bottom, tree->ClientHeight());
}

} // namespace
