// Deleting nodes that the tree still refers to: every event must receive a
// live node or nothing, with and without update brackets and change delays.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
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

// chains × links levels below the root, each node the only child of the
// one above, all expanded; answers the top. The caller holds an update
// bracket: each change would otherwise build the position cache at once (the
// tree has no window), a walk that costs the depth at every row.
PVNode BuildDeepChain(TBaseVTree& tree, int chains, int links) {
  // Chains of a thousand side by side, then each hung below the last: a
  // node added below a deep one costs the depth.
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
  return tops[0];
}

// Sixty thousand levels: far deeper than a call per level could go on the
// stack.
TEST(VTDeepTree, ShownHiddenValidatedAndDeletedSixtyThousandLevelsDeep) {
  const int chains = 60, links = 1000, levels = chains * links;
  TBaseVTree tree(nullptr);
  tree.BeginUpdate();
  PVNode top = BuildDeepChain(tree, chains, links);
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

// Reinitialising walks every level, in pre-order, on a stack that does not
// grow with the depth. The stack is watched from the init event: a walk
// that goes a call deeper per level is stopped there with an error of the
// test's own long before it would overflow the thread's stack.
TEST(VTDeepTree, ReinitialisingSixtyThousandLevelsUsesAFlatStack) {
  const int chains = 60, links = 1000, levels = chains * links;
  const uintptr_t budget = 64 << 10;
  struct TTooDeep {};
  TBaseVTree tree(nullptr);
  tree.BeginUpdate();
  PVNode top = BuildDeepChain(tree, chains, links);
  std::vector<PVNode> chain;
  for (PVNode n = top; n; n = n->FirstChildLink)
    chain.push_back(n);
  ASSERT_EQ(chain.size(), size_t(levels));

  uintptr_t base = 0, deepest = 0;
  std::vector<PVNode> inits;
  tree.OnInitNode = [&](TBaseVTree*, PVNode, PVNode node, TVTInitialStates& states) {
    uintptr_t used = base - uintptr_t(__builtin_frame_address(0));
    deepest = std::max(deepest, used);
    if (used > budget)
      throw TTooDeep();
    inits.push_back(node);
    // Every level keeps its child, shown.
    if (node->FirstChildLink)
      states |= ivsHasChildren | ivsExpanded;
  };
  tree.OnInitChildren = [&](TBaseVTree*, PVNode node, uint32_t& count) { count = node->FirstChildLink ? 1 : 0; };

  struct TCase {
    const char* Name;
    std::function<void()> Run;
    PVNode First;
  } const cases[] = {
      {"the top node", [&] { tree.ReinitializeNode(top, true); }, top},
      {"the whole tree", [&] { tree.ReinitializeNode(nullptr, true); }, top},
      {"the top's children", [&] { tree.ReinitializeChildren(top, true); }, chain[1]},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    inits.clear();
    deepest = 0;
    base = uintptr_t(__builtin_frame_address(0));
    bool tooDeep = false;
    try {
      c.Run();
    } catch (const TTooDeep&) {
      tooDeep = true;
    }
    EXPECT_FALSE(tooDeep) << "the walk went more than " << budget << " bytes down the stack";
    std::vector<PVNode> expected(std::find(chain.begin(), chain.end(), c.First), chain.end());
    EXPECT_TRUE(inits == expected) << inits.size() << " of " << expected.size() << " levels reinitialised";
    EXPECT_LT(deepest, budget);
  }
  EXPECT_EQ(tree.FullyVisibleCount(), uint32_t(levels));
  tree.OnInitNode = nullptr;
  tree.OnInitChildren = nullptr;
  tree.EndUpdate();
}

// A branching tree is reinitialised in pre-order, each node once, its
// children asked for after the node itself.
TEST(VTDeepTree, ReinitialisingABranchingTreeGoesInPreOrder) {
  TBaseVTree tree(nullptr);
  // 3 top nodes; the first has 2 children, its second child 2 more; the
  // third top node has 1 child (collapsed).
  auto add = [&](PVNode parent) { return tree.InsertNode(parent, amAddChildLast); };
  PVNode a = add(nullptr), b = add(nullptr), c = add(nullptr);
  PVNode a1 = add(a), a2 = add(a), a21 = add(a2), a22 = add(a2);
  PVNode c1 = add(c);
  tree.SetExpanded(a, true);
  tree.SetExpanded(a2, true);
  std::vector<std::pair<char, PVNode>> events;
  tree.OnInitNode = [&](TBaseVTree*, PVNode, PVNode node, TVTInitialStates& states) {
    events.push_back({'n', node});
    if (node->FirstChildLink)
      states |= ivsHasChildren;
  };
  tree.OnInitChildren = [&](TBaseVTree*, PVNode node, uint32_t& count) {
    events.push_back({'c', node});
    count = node->NumChildren;
  };
  struct TCase {
    const char* Name;
    std::function<void()> Run;
    std::vector<PVNode> Order;
    bool Deeper;
  } const cases[] = {
      {"whole tree", [&] { tree.ReinitializeNode(nullptr, true); }, {a, a1, a2, a21, a22, b, c, c1}, true},
      {"a branch", [&] { tree.ReinitializeNode(a2, true); }, {a2, a21, a22}, true},
      {"children of a", [&] { tree.ReinitializeChildren(a, true); }, {a1, a2, a21, a22}, true},
      {"children of a, not deeper", [&] { tree.ReinitializeChildren(a, false); }, {a1, a2}, false},
  };
  for (const TCase& t : cases) {
    SCOPED_TRACE(t.Name);
    events.clear();
    t.Run();
    // The order of the init events alone, and that every node with children
    // had them asked for after its own init.
    std::vector<PVNode> order;
    for (auto& e : events)
      if (e.first == 'n')
        order.push_back(e.second);
    EXPECT_TRUE(order == t.Order);
    for (PVNode n : t.Order) {
      auto own = std::find(events.begin(), events.end(), std::make_pair('n', n));
      if (n->FirstChildLink && t.Deeper) {
        EXPECT_NE(std::find(own, events.end(), std::make_pair('c', n)), events.end());
      }
    }
    ExpectConsistent(tree);
  }
}

} // namespace
