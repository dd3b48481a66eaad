// The content width of a tree without header columns: the widest of the rows
// shown from the top row down, so the horizontal scroll bar reaches exactly
// the end of the longest row the user sees.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/gui/Win.h"
#include "tests/GuiTesting.h"
#include "tests/vtree/VTTesting.h"

namespace {

// Root i is 30 + 7 i pixels wide; the children of root 2 are 200 wide.
class TWideTree : public TBaseVTree {
public:
  using TBaseVTree::TBaseVTree;

protected:
  int NodeContentWidth(PVNode node, TColumnIndex, TCanvas*) override {
    return node->ParentLink == RootNode() ? 30 + 7 * int(node->IndexInParent) : 200;
  }
};

class VTExtent : public TGuiTest {};

struct TRowModel {
  int Level, Width;
};

TEST_F(VTExtent, WithoutColumnsTheContentIsAsWideAsTheWidestRowShown) {
  auto* images = new TCustomImageList(Form, 16, 16);
  struct TCase {
    const char* Name;
    int TopRow;         // first row shown
    bool ExpandSecond;  // root 2 open with its two children
    bool WithImages, WithChecks;
  } cases[] = {
      {"top", 0, false, false, false},
      {"scrolled", 10, false, false, false},
      {"open node", 0, true, false, false},
      {"open node scrolled past", 6, true, false, false},
      {"images", 0, false, true, false},
      {"check boxes", 0, true, false, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto* tree = new TWideTree(Form);
    tree->SetParent(Form);
    tree->SetBounds(0, 0, 200, 150);
    tree->OnInitNode = [&](TBaseVTree* t, PVNode parent, PVNode n, TVTInitialStates& states) {
      if (!parent && n->IndexInParent == 2)
        states |= ivsHasChildren;
      if (c.WithChecks && parent)
        t->SetCheckType(n, ncCheckBox);
    };
    tree->OnInitChildren = [](TBaseVTree*, PVNode, uint32_t& count) { count = 2; };
    if (c.WithImages) {
      tree->SetImages(images);
      tree->SetStateImages(images);
    }
    if (c.WithChecks) {
      auto* o = tree->TreeOptions();
      o->SetMiscOptions(o->MiscOptions() | toCheckSupport);
    }
    tree->SetRootNodeCount(40);
    tree->HandleNeeded();
    if (c.ExpandSecond)
      tree->SetExpanded(tree->GetFirstNode()->NextLink->NextLink, true);
    tree->SetOffsetY(-18 * c.TopRow);
    ASSERT_EQ(tree->OffsetY(), -18 * c.TopRow);
    // Rows count once shown.
    PaintControlToBitmap(tree);

    // The rows in order, by a plain model of the tree.
    std::vector<TRowModel> rows;
    for (int i = 0; i < 40; ++i) {
      rows.push_back({0, 30 + 7 * i});
      if (i == 2 && c.ExpandSecond)
        rows.insert(rows.end(), {{1, 200}, {1, 200}});
    }
    // From the top row, rows while their tops lie within the control.
    int start = (c.WithImages ? 2 * (16 + 2) : 0), widest = 0;
    for (size_t r = size_t(c.TopRow); r < rows.size() && int(r - size_t(c.TopRow)) * 18 <= 150; ++r) {
      int checks = c.WithChecks && rows[r].Level == 1 ? tree->CheckImages()->Width() + 2 : 0;
      widest = std::max(widest, start + (rows[r].Level + 1) * 18 + checks + rows[r].Width);
    }
    int expected = widest + 2 * 4;
    EXPECT_EQ(tree->RangeX(), expected);
    // The horizontal bar shows exactly when that is wider than the window.
    SCROLLINFO si{sizeof(si), SIF_RANGE};
    bool bar = GetScrollInfo(tree->Handle(), SB_HORZ, &si) && si.nMax > 0 &&
               (GetWindowLongW(tree->Handle(), GWL_STYLE) & WS_HSCROLL);
    EXPECT_EQ(bar, expected > tree->ClientWidth());
    if (bar) {
      EXPECT_EQ(si.nMax, expected);
      // The far right end is the end of the widest row.
      tree->SetOffsetX(-100000);
      EXPECT_EQ(tree->OffsetX(), tree->ClientWidth() - expected);
    }
    delete tree;
  }
}

} // namespace
