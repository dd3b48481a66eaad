// Deleting nodes that the tree still refers to: every event must receive a
// live node or nothing, with and without update brackets and change delays.
#include <gtest/gtest.h>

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

} // namespace
