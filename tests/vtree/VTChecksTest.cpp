// Check states and their propagation, as a table of trees and clicks.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "tests/vtree/VTTesting.h"

namespace {

// A tree of one tri-state parent with three children of the given type
// (index 0 parent, 1-3 children); each case changes it and names the
// expected states.
struct TCheckCase {
  const char* Name;
  // The parent is a tri-state check box in every case; only the children's type varies.
  TNodeCheckType ChildType;
  // Runs before the handlers are installed, so its clicks are not counted. It may be null when the
  // fresh tree is already the starting point.
  std::function<void(TBaseVTree&, PVNode parent, PVNode kids[3])> Setup;
  // The change under test, and the only part whose events are counted.
  std::function<void(TBaseVTree&, PVNode parent, PVNode kids[3])> Act;
  // The expected states describe the tree after Act, including what Setup left behind.
  TCheckState Parent;
  TCheckState Kids[3];
  int Checking; // OnChecking calls
  int Checked;  // OnChecked calls
};

// What a click on the node's check image does.
void Click(TBaseVTree& tree, PVNode node) {
  // The wanted state is worked out first, then the change is asked for, and it is applied only
  // when it was allowed. A refused click therefore leaves the node as it was.
  TCheckState state = tree.NextCheckStateFor(tree.CheckType(node), tree.CheckState(node));
  if (tree.AskCheckChange(node, state))
    tree.ApplyCheckClick(node, state);
}

TEST(VTChecks, PropagationTable) {
  // Shared between the table and the OnChecking handler: a Setup names the child here and the
  // handler refuses it.
  PVNode vetoed = nullptr;
  // The counts include the clicked node and all those the change spreads to. Checking the parent
  // gives 1 + 3 = 4 calls. A vetoed child is still asked but not reported as checked, giving 4 and
  // 3, whereas a disabled child is not even asked, giving 3 and 3.
  const TCheckCase cases[] = {
      {"checking the parent checks every child", ncCheckBox, nullptr,
       [](TBaseVTree& t, PVNode p, PVNode*) { Click(t, p); }, csCheckedNormal,
       {csCheckedNormal, csCheckedNormal, csCheckedNormal}, 4, 4},
      {"one child unchecked makes the parent mixed", ncTriStateCheckBox,
       [](TBaseVTree& t, PVNode p, PVNode*) { Click(t, p); },
       [](TBaseVTree& t, PVNode, PVNode* k) { Click(t, k[1]); }, csMixedNormal,
       {csCheckedNormal, csUncheckedNormal, csCheckedNormal}, 2, 2},
      {"all children unchecked make the parent unchecked", ncTriStateCheckBox,
       [](TBaseVTree& t, PVNode p, PVNode*) { Click(t, p); },
       [](TBaseVTree& t, PVNode, PVNode* k) {
         // Each click asks the child and then the parent, 3 * 2 = 6 calls. The parent goes from
         // checked to mixed, stays mixed, and becomes unchecked with the last child.
         Click(t, k[0]);
         Click(t, k[1]);
         Click(t, k[2]);
       },
       csUncheckedNormal, {csUncheckedNormal, csUncheckedNormal, csUncheckedNormal}, 6, 6},
      {"a vetoed child leaves the parent mixed", ncCheckBox,
       [&](TBaseVTree&, PVNode, PVNode* k) { vetoed = k[1]; },
       [](TBaseVTree& t, PVNode p, PVNode*) { Click(t, p); }, csMixedNormal,
       {csCheckedNormal, csUncheckedNormal, csCheckedNormal}, 4, 3},
      {"a disabled child keeps its state", ncCheckBox,
       [](TBaseVTree& t, PVNode, PVNode* k) { t.SetDisabled(k[2], true); },
       [](TBaseVTree& t, PVNode p, PVNode*) { Click(t, p); }, csMixedNormal,
       {csCheckedNormal, csCheckedNormal, csUncheckedNormal}, 3, 3},
      {"children that all refuse keep the parent unchecked", ncCheckBox,
       [](TBaseVTree& t, PVNode, PVNode* k) {
         // With every child disabled only the parent is asked and reported, once each, yet it ends
         // unchecked because no child took the new state.
         for (int i = 0; i < 3; ++i)
           t.SetDisabled(k[i], true);
       },
       [](TBaseVTree& t, PVNode p, PVNode*) { Click(t, p); }, csUncheckedNormal,
       {csUncheckedNormal, csUncheckedNormal, csUncheckedNormal}, 1, 1},
      {"a radio button unchecks its siblings silently", ncRadioButton,
       [](TBaseVTree& t, PVNode, PVNode* k) { Click(t, k[0]); },
       [](TBaseVTree& t, PVNode, PVNode* k) { Click(t, k[2]); }, csUncheckedNormal,
       {csUncheckedNormal, csUncheckedNormal, csCheckedNormal}, 1, 1},
      {"a read-only tree changes nothing and asks nothing", ncCheckBox,
       [](TBaseVTree& t, PVNode, PVNode*) {
         t.TreeOptions()->SetMiscOptions(t.TreeOptions()->MiscOptions() | toReadOnly);
       },
       [](TBaseVTree& t, PVNode p, PVNode* k) {
         // Both a click from above and one from below must be turned down before OnChecking is
         // called.
         Click(t, p);
         Click(t, k[0]);
       },
       csUncheckedNormal, {csUncheckedNormal, csUncheckedNormal, csUncheckedNormal}, 0, 0},
  };
  for (const TCheckCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A pointer left from the previous case would refer to a node of a destroyed tree and could
    // happen to match a new one.
    vetoed = nullptr;
    TBaseVTree tree(nullptr);
    tree.SetRootNodeCount(1);
    PVNode parent = tree.GetFirstNode();
    tree.SetCheckType(parent, ncTriStateCheckBox);
    tree.SetChildCount(parent, 3);
    // Relies on there being exactly three children: the last one is reached through the parent's
    // link.
    PVNode kids[3] = {parent->FirstChildLink, parent->FirstChildLink->NextLink, parent->LastChildLink};
    for (PVNode k : kids)
      tree.SetCheckType(k, c.ChildType);
    if (c.Setup)
      c.Setup(tree, parent, kids);
    int checking = 0, checked = 0;
    // Installed between Setup and Act, so only the events of Act are counted.
    tree.OnChecking = [&](TBaseVTree*, PVNode n, TCheckState&, bool& allowed) {
      ++checking;
      if (n == vetoed)
        allowed = false;
    };
    tree.OnChecked = [&](TBaseVTree*, PVNode) { ++checked; };
    c.Act(tree, parent, kids);
    EXPECT_EQ(tree.CheckState(parent), c.Parent);
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(tree.CheckState(kids[i]), c.Kids[i]) << "child " << i;
    EXPECT_EQ(checking, c.Checking);
    EXPECT_EQ(checked, c.Checked);
    // Both marks belong to a running change and must be gone from the nodes and the tree once the
    // click has returned.
    for (PVNode n : AllNodes(tree))
      EXPECT_FALSE(n->NodeStates & nsChecking);
    EXPECT_FALSE(tree.TreeStates() & tsCheckPropagation);
  }
}

TEST(VTChecks, GrandparentIsToldTwice) {
  TBaseVTree tree(nullptr);
  tree.SetRootNodeCount(1);
  PVNode grand = tree.GetFirstNode();
  tree.SetChildCount(grand, 1);
  PVNode parent = grand->FirstChildLink;
  tree.SetChildCount(parent, 1);
  PVNode child = parent->FirstChildLink;
  tree.SetCheckType(grand, ncTriStateCheckBox);
  tree.SetCheckType(parent, ncTriStateCheckBox);
  tree.SetCheckType(child, ncCheckBox);
  std::vector<PVNode> asked;
  tree.OnChecking = [&](TBaseVTree*, PVNode n, TCheckState& s, bool&) {
    // Each level has a single child, so every ancestor goes straight to checked and is never
    // offered the mixed state.
    asked.push_back(n);
    EXPECT_EQ(s, csCheckedNormal);
  };
  Click(tree, child);
  // The question travels upwards from the clicked child, and the topmost node is asked twice
  // within the one click.
  EXPECT_EQ(asked, (std::vector<PVNode>{child, parent, grand, grand}));
  EXPECT_EQ(tree.CheckState(grand), csCheckedNormal);
}

TEST(VTChecks, AFailingHandlerDoesNotFreezeTheCheckBox) {
  TBaseVTree tree(nullptr);
  tree.SetRootNodeCount(1);
  PVNode parent = tree.GetFirstNode();
  tree.SetChildCount(parent, 1);
  PVNode child = parent->FirstChildLink;
  tree.SetCheckType(parent, ncTriStateCheckBox);
  tree.SetCheckType(child, ncCheckBox);
  // Throws only for the child, so the parent's change is already under way and its marks are set
  // when the exception passes through.
  tree.OnChecking = [&](TBaseVTree*, PVNode n, TCheckState&, bool&) {
    if (n == child)
      throw Exception("handler failed");
  };
  EXPECT_THROW(Click(tree, parent), Exception);
  EXPECT_FALSE(parent->NodeStates & nsChecking);
  EXPECT_FALSE(tree.TreeStates() & tsCheckPropagation);
  tree.OnChecking = nullptr;
  // The second click has to work as if the first had not happened. Had the parent been left
  // checked, this click would uncheck it and the expectation below would fail.
  Click(tree, parent);
  EXPECT_EQ(tree.CheckState(parent), csCheckedNormal);
  EXPECT_EQ(tree.CheckState(child), csCheckedNormal);
}

TEST(VTChecks, NextStatesAndImageIndexes) {
  TBaseVTree tree(nullptr);
  EXPECT_EQ(tree.NextCheckStateFor(ncCheckBox, csCheckedNormal), csUncheckedNormal);
  EXPECT_EQ(tree.NextCheckStateFor(ncTriStateCheckBox, csMixedNormal), csCheckedNormal);
  // A click on a checked radio button keeps it checked; only choosing a sibling clears it.
  EXPECT_EQ(tree.NextCheckStateFor(ncRadioButton, csCheckedNormal), csCheckedNormal);
  EXPECT_EQ(tree.NextCheckStateFor(ncButton, csCheckedNormal), csUncheckedNormal);
  EXPECT_EQ(tree.NextCheckStateFor(ncNone, csUncheckedNormal), csMixedNormal);
  tree.SetRootNodeCount(1);
  PVNode n = tree.GetFirstNode();
  // A node without a check type has no image.
  EXPECT_EQ(tree.CheckImageIndex(n), -1);
  // The indexes fit blocks of four in the order normal, hot, pressed, disabled. An unchecked box
  // is 9 and hot 10; a checked one starts at 13, so disabled it is 13 + 3 = 16.
  struct {
    TNodeCheckType Type;
    TCheckState State;
    bool Hot, Disabled;
    int Index;
  } table[] = {{ncCheckBox, csUncheckedNormal, false, false, 9},  {ncCheckBox, csUncheckedNormal, true, false, 10},
               {ncCheckBox, csCheckedNormal, false, true, 16},    {ncTriStateCheckBox, csMixedNormal, true, false, 18},
               {ncRadioButton, csCheckedPressed, false, false, 7}, {ncRadioButton, csUncheckedNormal, false, true, 4},
               {ncButton, csCheckedNormal, true, false, 22},       {ncButton, csMixedPressed, false, false, 19}};
  // One node serves all rows, so each pass sets type, state, disabled and hot anew and nothing
  // carries over from the row before.
  for (auto& row : table) {
    tree.SetCheckType(n, row.Type);
    // Written directly into the node, which allows the pressed states to be set without a click
    // and its events.
    n->CheckStatus = row.State;
    tree.SetDisabled(n, row.Disabled);
    tree.SetHotNode(row.Hot ? n : nullptr);
    EXPECT_EQ(tree.CheckImageIndex(n), row.Index) << int(row.Type) << "/" << int(row.State);
  }
}

} // namespace
