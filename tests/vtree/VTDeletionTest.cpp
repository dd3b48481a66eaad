// Deleting nodes that the tree still refers to: every event must receive a
// live node or nothing, with and without update brackets and change delays.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "tests/GuiTesting.h"
#include "tests/vtree/VTTesting.h"

namespace {

class VTDeletion : public TGuiTest {};

enum TRole { roFocused, roSelected, roHot, roDropTarget, roPendingChange };
const char* const RoleNames[] = {"focused", "selected", "hot", "drop target", "pending change"};

TEST_F(VTDeletion, EveryEventGetsALiveNodeOrNothing) {
  for (int role = roFocused; role <= roPendingChange; ++role)
    for (bool bracket : {false, true})
      for (unsigned delay : {0u, 200u})
        for (bool parentGoes : {false, true}) {
          SCOPED_TRACE(std::string(RoleNames[role]) + (bracket ? ", in a bracket" : "") + ", delay " +
                       std::to_string(delay) + (parentGoes ? ", parent deleted" : ", node deleted"));
          auto* tree = new TBaseVTree(Form);
          tree->SetParent(Form);
          tree->TreeOptions()->SetSelectionOptions(toMultiSelect);
          tree->SetChangeDelay(delay);
          tree->SetRootNodeCount(4);
          PVNode parent = tree->GetFirstNode()->NextLink;
          tree->SetChildCount(parent, 3);
          tree->ToggleExpansion(parent);
          PVNode target = tree->GetFirstChildNode(parent)->NextLink;
          tree->InitializeNode(target);

          std::set<PVNode> freed;
          int bad = 0, events = 0;
          auto check = [&](PVNode n, const char* event) {
            ++events;
            if (n && (freed.count(n) || !IsLive(*tree, n))) {
              ++bad;
              ADD_FAILURE() << event << " got a released node";
            }
          };
          tree->OnFreeNode = [&](TBaseVTree*, PVNode n) {
            if (freed.count(n))
              ADD_FAILURE() << "released twice";
            freed.insert(n);
          };
          tree->OnChange = [&](TBaseVTree*, PVNode n) { check(n, "OnChange"); };
          tree->OnStructureChange = [&](TBaseVTree*, PVNode n, TChangeReason) { check(n, "OnStructureChange"); };
          tree->OnFocusChanged = [&](TBaseVTree*, PVNode n, TColumnIndex) { check(n, "OnFocusChanged"); };
          tree->OnFocusChanging = [&](TBaseVTree*, PVNode a, PVNode b, TColumnIndex, TColumnIndex, bool&) {
            check(a, "OnFocusChanging");
            check(b, "OnFocusChanging");
          };
          tree->OnHotChange = [&](TBaseVTree*, PVNode a, PVNode b) {
            check(a, "OnHotChange");
            check(b, "OnHotChange");
          };

          switch (role) {
          case roFocused: tree->FocusNode(target); break;
          case roSelected: tree->SelectNode(target, true); break;
          case roHot: tree->SetHotNode(target); break;
          case roDropTarget: tree->SetDropTargetNode(target); break;
          case roPendingChange: break;
          }
          if (bracket)
            tree->BeginUpdate();
          if (role == roPendingChange || bracket)
            tree->ReportChange(target);
          tree->RemoveNode(parentGoes ? parent : target);
          if (bracket)
            tree->EndUpdate();
          ASSERT_TRUE(PumpUntil([&] {
            return !(tree->TreeStates() & (tsChangePending | tsStructureChangePending));
          }));
          EXPECT_EQ(bad, 0);
          EXPECT_GT(events, 0);
          for (PVNode n : {tree->FocusedNode(), tree->HotNode(), tree->DropTargetNode(), tree->RangeAnchor(),
                           tree->PendingChangeNode(), tree->PendingStructureNode()})
            EXPECT_TRUE(!n || IsLive(*tree, n));
          ExpectConsistent(*tree);
          delete tree;
        }
}

TEST_F(VTDeletion, DelayedChangesCollapseIntoOne) {
  auto* tree = new TBaseVTree(Form);
  tree->SetParent(Form);
  tree->TreeOptions()->SetSelectionOptions(toMultiSelect);
  tree->SetChangeDelay(200);
  tree->SetRootNodeCount(3);
  std::vector<PVNode> got;
  tree->OnChange = [&](TBaseVTree*, PVNode n) { got.push_back(n); };
  PVNode a = tree->GetFirstNode(), b = a->NextLink, c = b->NextLink;
  tree->SelectNode(a, true);
  tree->SelectNode(b, true);
  tree->SelectNode(c, true);
  EXPECT_TRUE(got.empty());
  ASSERT_TRUE(PumpUntil([&] { return !got.empty(); }));
  PumpMessages();
  EXPECT_EQ(got, std::vector<PVNode>{c});
}

// Sixty thousand levels, each node the only child of the one above, all
// expanded: far deeper than a call per level could go on the stack.
TEST(VTDeepTree, ShownHiddenValidatedAndDeletedSixtyThousandLevelsDeep) {
  const int chains = 60, links = 1000, levels = chains * links;
  TBaseVTree tree(nullptr);
  // Each change would otherwise build the position cache at once (the tree
  // has no window), a walk that costs the depth at every row.
  tree.BeginUpdate();
  // Chains of a thousand side by side, then each hung below the last.
  std::vector<PVNode> tops, bottoms;
  for (int c = 0; c < chains; ++c) {
    PVNode last = nullptr;
    for (int i = 0; i < links; ++i) {
      PVNode parent = last;
      last = tree.InsertNode(parent, amAddChildLast);
      if (parent)
        tree.SetExpanded(parent, true);
      if (!parent)
        tops.push_back(last);
    }
    bottoms.push_back(last);
  }
  for (int c = 1; c < chains; ++c) {
    tree.MoveNode(tops[size_t(c)], bottoms[size_t(c - 1)], amAddChildLast, false);
    tree.SetExpanded(bottoms[size_t(c - 1)], true);
  }
  PVNode top = tops[0];
  ASSERT_EQ(tree.RootNode()->FirstChildLink, top);
  ASSERT_EQ(tree.RootNode()->LastChildLink, top);
  // Counted by the links alone.
  std::vector<PVNode> chain;
  for (PVNode n = top; n; n = n->FirstChildLink)
    chain.push_back(n);
  ASSERT_EQ(chain.size(), size_t(levels));
  EXPECT_EQ(top->SubtreeCount, uint32_t(levels));
  EXPECT_EQ(tree.FullyVisibleCount(), uint32_t(levels));

  tree.SetVisibleFlag(top, false);
  EXPECT_EQ(tree.FullyVisibleCount(), 0u);
  tree.SetVisibleFlag(top, true);
  EXPECT_EQ(tree.FullyVisibleCount(), uint32_t(levels));
  tree.ToggleExpansion(top);
  EXPECT_EQ(tree.FullyVisibleCount(), 1u);
  tree.ToggleExpansion(top);
  EXPECT_EQ(tree.FullyVisibleCount(), uint32_t(levels));

  tree.ValidateChildList(nullptr, true);
  int initialised = 0;
  for (PVNode n : chain)
    initialised += (n->NodeStates & nsInitialized) != 0;
  EXPECT_EQ(initialised, levels);

  // The deepest goes first, the top last.
  std::vector<PVNode> freed;
  tree.OnFreeNode = [&](TBaseVTree*, PVNode n) { freed.push_back(n); };
  tree.DeleteNode(top);
  tree.OnFreeNode = nullptr;
  ASSERT_EQ(freed.size(), size_t(levels));
  EXPECT_TRUE(std::equal(freed.begin(), freed.end(), chain.rbegin()));
  EXPECT_EQ(tree.RootNode()->FirstChildLink, nullptr);
  EXPECT_EQ(tree.RootNode()->SubtreeCount, 1u);
  EXPECT_EQ(tree.FullyVisibleCount(), 0u);
  tree.EndUpdate();
  ExpectConsistent(tree);
}

} // namespace
