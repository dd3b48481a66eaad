// The node model under random operations, checked after every step against
// an independent recomputation; and the model's edge cases.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>

#include "tests/vtree/VTTesting.h"

namespace {

// Checks the node links, counts, heights, states and events of a tree that is given no owner or
// parent window. A random run compares the tree with an independent recomputation after each step,
// and the smaller tests pin single rules with hand-worked numbers. Nodes carry an integer key as
// their data, which the compare callbacks read and the init callbacks or the test itself write.
// Node pointers are kept across sorts, moves and cuts to tell which node went where, so a pointer
// may be followed only while its node is still in the tree.
struct TKey {
  int Key;
};

// With no owner, the returned pointer is what frees the tree. The data size is set before there
// are rows, because a later change of size recreates the nodes; without it GetNodeData<TKey> would
// have no room for the key.
std::unique_ptr<TBaseVTree> NewTree() {
  auto tree = std::make_unique<TBaseVTree>(nullptr);
  tree->SetNodeDataSize(sizeof(TKey));
  return tree;
}

// The init callbacks draw from the same generator as the steps, so the sequence also depends on
// when nodes get initialised. A change in that timing turns a seed into a different run.
TEST(VTModel, RandomOperationsKeepEveryAggregate) {
  for (unsigned seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    auto tree = NewTree();
    auto options = tree->TreeOptions();
    options->SetSelectionOptions(toMultiSelect);
    tree->OnInitNode = [&](TBaseVTree* t, PVNode, PVNode node, TVTInitialStates& states) {
      // Only five key values, 0 to 4, so siblings often tie and the sort step also tests
      // stability.
      t->GetNodeData<TKey>(node)->Key = int(rng() % 5);
      if (rng() % 3 == 0)
        states |= ivsHasChildren;
    };
    // The count is 0 to 3, so a node that announced children may turn out to have none.
    tree->OnInitChildren = [&](TBaseVTree*, PVNode, uint32_t& count) { count = rng() % 4; };
    tree->OnCompareNodes = [&](TBaseVTree* t, PVNode a, PVNode b, TColumnIndex, int& result) {
      result = t->GetNodeData<TKey>(a)->Key - t->GetNodeData<TKey>(b)->Key;
    };
    tree->SetRootNodeCount(6);
    ExpectConsistent(*tree, "start");
    int depth = 0;
    for (int step = 0; step < 400; ++step) {
      // Collected anew in every step, since the step before may have freed or created nodes. In an
      // empty tree pick is null, which most cases below have to guard against.
      std::vector<PVNode> all = AllNodes(*tree);
      PVNode pick = all.empty() ? nullptr : all[rng() % all.size()];
      std::string what;
      switch (rng() % 15) {
      case 0:
        what = "child count";
        // A null node stands for the top level. It is passed one time in four, and also when the
        // tree is empty, which lets an emptied tree fill again.
        tree->SetChildCount(rng() % 4 == 0 ? nullptr : pick, rng() % 5);
        break;
      case 1:
      case 2:
        what = "toggle";
        if (pick)
          tree->ToggleExpansion(pick);
        break;
      case 3:
        what = "visibility";
        if (pick)
          tree->SetVisibleFlag(pick, rng() % 2 == 0);
        break;
      case 4: {
        what = "move";
        PVNode target = all.empty() ? nullptr : all[rng() % all.size()];
        // A node linked to itself or to something below it would cut the branch off in a loop. The
        // test for the same node is separate because IsDescendantOf answers false for a node and
        // itself.
        if (pick && target && target != pick && !tree->IsDescendantOf(target, pick)) {
          tree->UnlinkNode(pick, true, true);
          // The attach mode runs over the enum values 1 to 4 and leaves out 0.
          tree->LinkNode(pick, target, TVTNodeAttachMode(1 + rng() % 4));
        }
        break;
      }
      case 5:
        what = "delete";
        if (pick)
          tree->RemoveNode(pick);
        break;
      case 6: {
        what = "sort";
        PVNode parent = rng() % 3 == 0 ? nullptr : pick;
        // SortChildren takes null for the top level, but walking the links needs a real node, so
        // the hidden root stands in.
        PVNode p = parent ? parent : tree->RootNode();
        std::vector<PVNode> before;
        for (PVNode c = p->FirstChildLink; c; c = c->NextLink)
          before.push_back(c);
        bool down = rng() % 2 == 0;
        tree->SortChildren(parent, 0, down ? sdDescending : sdAscending, false);
        std::vector<PVNode> expected = before;
        // The expected order starts from the links as they were before the sort but reads the keys
        // as they are after it. Both comparisons are strict, so equal keys keep their earlier
        // order in either direction.
        std::stable_sort(expected.begin(), expected.end(), [&](PVNode a, PVNode b) {
          int ka = tree->GetNodeData<TKey>(a)->Key, kb = tree->GetNodeData<TKey>(b)->Key;
          return down ? ka > kb : ka < kb;
        });
        std::vector<PVNode> after;
        for (PVNode c = p->FirstChildLink; c; c = c->NextLink)
          after.push_back(c);
        // Order is compared when the parent carries nsHasChildren or has at most one child. A list
        // of none or one must come out unchanged; a longer one under a parent without the flag is
        // not judged.
        if ((p->NodeStates & nsHasChildren) || before.size() <= 1) {
          EXPECT_EQ(after, before.size() > 1 ? expected : before);
        }
        break;
      }
      case 7:
      case 8:
        what = "select";
        if (pick)
          tree->SelectNode(pick, rng() % 3 != 0);
        break;
      case 9:
        what = "bracket";
        // Keeps depth between 0 and 2. At depth 2 the test stops before its random draw and a
        // bracket is closed; at depth 0 a failed draw does nothing. Brackets stay open across
        // steps, so other operations and their checks also run inside them.
        if (depth < 2 && rng() % 2 == 0) {
          tree->BeginUpdate();
          ++depth;
        } else if (depth > 0) {
          tree->EndUpdate();
          --depth;
        }
        break;
      case 10:
        what = "insert";
        // No guard here: with an empty tree the insertion is called with a null node.
        tree->InsertNode(pick, TVTNodeAttachMode(1 + rng() % 4));
        break;
      case 11:
        what = "remove selected";
        if (rng() % 4 == 0)
          tree->RemoveSelectedNodes();
        break;
      case 12:
        what = "row height";
        if (pick)
          tree->SetNodeHeight(pick, 10 + rng() % 20);
        break;
      case 13:
        what = "whole branches";
        if (rng() % 2 == 0)
          tree->ExpandEverything(rng() % 2 == 0 ? nullptr : pick);
        else
          tree->CollapseEverything(rng() % 2 == 0 ? nullptr : pick);
        break;
      case 14:
        what = "reset";
        if (pick && rng() % 2 == 0)
          tree->UninitializeNode(pick);
        else if (pick)
          tree->ReinitializeNode(pick, rng() % 2 == 0);
        break;
      }
      // The check also runs while an update bracket is open, so the aggregates have to be right at
      // once and not just after the last EndUpdate. The step number and name in the message
      // identify the operation that broke them.
      ExpectConsistent(*tree, "step " + std::to_string(step) + " " + what);
      // The first broken step ends the whole test, as later steps on a damaged tree would only
      // bury the cause.
      if (HasFatalFailure() || HasFailure())
        return;
    }
    // Closes the brackets the random steps left open, so that the last check sees the tree outside
    // any update.
    while (depth-- > 0)
      tree->EndUpdate();
    ExpectConsistent(*tree, "end");
  }
}

TEST(VTModel, RootCountMakesUninitialisedNodes) {
  auto tree = NewTree();
  int inits = 0;
  tree->OnInitNode = [&](TBaseVTree*, PVNode, PVNode, TVTInitialStates&) { ++inits; };
  tree->SetRootNodeCount(3);
  std::vector<PVNode> all = AllNodes(*tree);
  ASSERT_EQ(all.size(), 3u);
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(all[i]->IndexInParent, i);
    EXPECT_FALSE(all[i]->NodeStates & nsInitialized);
  }
  EXPECT_EQ(inits, 0);
  // The root counts itself: three rows and the root make 4.
  EXPECT_EQ(tree->RootNode()->SubtreeCount, 4u);
  // The exact value is pinned, not just the sign: between siblings it is the distance of their
  // indexes, 0 - 2 = -2.
  EXPECT_EQ(tree->CompareNodeOrder(all[0], all[2]), -2);
}

TEST(VTModel, ShrinkingFreesFromTheEndAndOnlyInitialisedNodesAreAnnounced) {
  auto tree = NewTree();
  tree->SetRootNodeCount(5);
  std::vector<PVNode> all = AllNodes(*tree);
  // Of the rows 2, 3 and 4 that are about to go, this is the only one initialised, and so the only
  // one OnFreeNode may report.
  tree->InitializeNode(all[3]);
  std::vector<PVNode> freed;
  tree->OnFreeNode = [&](TBaseVTree*, PVNode n) { freed.push_back(n); };
  tree->SetRootNodeCount(2);
  EXPECT_EQ(freed, std::vector<PVNode>{all[3]});
  EXPECT_EQ(AllNodes(*tree), (std::vector<PVNode>{all[0], all[1]}));
  ExpectConsistent(*tree);
}

TEST(VTModel, NodeDataSize) {
  TBaseVTree plain(nullptr);
  plain.SetRootNodeCount(1);
  EXPECT_EQ(plain.NodeDataSize(), 0);
  EXPECT_EQ(plain.GetUserData(plain.GetFirstNodeNoInit()), nullptr);

  TBaseVTree asking(nullptr);
  int asked = 0;
  asking.OnGetNodeDataSize = [&](TBaseVTree*, int& size) {
    ++asked;
    size = 12;
  };
  asking.SetRootNodeCount(3);
  EXPECT_EQ(asking.NodeDataSize(), 12);
  // Three nodes were made and the size was read back, yet the callback was asked a single time:
  // the answer is kept.
  EXPECT_EQ(asked, 1);
  EXPECT_NE(asking.GetUserData(asking.GetFirstNodeNoInit()), nullptr);
  EXPECT_EQ(asking.GetUserData(asking.RootNode()), nullptr);

  // A new size recreates every node, uninitialised, releasing the old ones.
  int freed = 0;
  asking.OnFreeNode = [&](TBaseVTree*, PVNode) { ++freed; };
  // Unlike GetFirstNodeNoInit, this call initialises the row it returns. That makes one of the
  // three nodes initialised, hence exactly one OnFreeNode when the size changes.
  asking.GetFirstNode();
  asking.SetNodeDataSize(20);
  EXPECT_EQ(freed, 1);
  EXPECT_EQ(asking.RootNodeCount(), 3u);
  for (PVNode n : AllNodes(asking))
    EXPECT_FALSE(n->NodeStates & nsInitialized);
}

TEST(VTModel, InternalDataComesBeforeTheOwnersData) {
  TBaseVTree tree(nullptr);
  uint32_t first = tree.ReserveInternalData(3);
  uint32_t second = tree.ReserveInternalData(4);
  // The first slot asks for 3 bytes and takes 4, so the second begins at first + 4. Both results
  // are offsets from the start of the node.
  EXPECT_EQ(second, first + 4); // slots are rounded to 4 bytes
  EXPECT_GE(first, sizeof(TVNodeRec));
  tree.SetNodeDataSize(8);
  tree.SetRootNodeCount(2);
  PVNode a = tree.GetFirstNodeNoInit();
  auto* user = static_cast<char*>(tree.GetUserData(a));
  EXPECT_GE(user, reinterpret_cast<char*>(a) + second + 4);
  // The hidden root, rebuilt at the new size, still leads to the tree.
  EXPECT_EQ(TreeOfNode(a), &tree);
  // Internal slots must be reserved early: once the data size is set and rows exist, asking for
  // another throws.
  EXPECT_THROW(tree.ReserveInternalData(4), EVTreeError);
}

TEST(VTModel, OrderDepthAndDescent) {
  auto tree = NewTree();
  tree->SetRootNodeCount(2);
  PVNode a = tree->GetFirstNodeNoInit();
  tree->SetChildCount(a, 2);
  PVNode a1 = a->FirstChildLink;
  EXPECT_EQ(tree->CompareNodeOrder(a, a1), -1);
  EXPECT_EQ(tree->CompareNodeOrder(a1, a), 1);
  // The second child of a and the second top-level row both have index 1, so the order cannot come
  // from the indexes alone; the child comes first because its parent does.
  EXPECT_LT(tree->CompareNodeOrder(a1->NextLink, a->NextLink), 0);
  EXPECT_EQ(tree->GetNodeDepth(a1), 1u);
  EXPECT_EQ(tree->GetNodeDepth(a), 0u);
  EXPECT_TRUE(tree->IsDescendantOf(a1, a));
  EXPECT_FALSE(tree->IsDescendantOf(a, a));
  EXPECT_EQ(TreeOfNode(a1), tree.get());
  EXPECT_EQ(TreeOfNode(nullptr), nullptr);
}

TEST(VTModel, HiddenOnlyChildMarksItsParent) {
  auto tree = NewTree();
  tree->SetRootNodeCount(1);
  PVNode parent = tree->GetFirstNodeNoInit();
  PVNode child = tree->AllocateNode();
  // Hidden before it is linked, so LinkNode itself has to notice that the parent's only child is
  // not shown.
  child->Exclude(nsVisible);
  tree->LinkNode(child, parent, amAddChildLast);
  EXPECT_TRUE(parent->NodeStates & nsAllChildrenHidden);
  ExpectConsistent(*tree);
}

TEST(VTModel, BracketsNotifyOnceAtTheEnd) {
  auto tree = NewTree();
  std::vector<TVTUpdateState> updates;
  std::vector<PVNode> changes;
  tree->OnUpdating = [&](TBaseVTree*, TVTUpdateState s) { updates.push_back(s); };
  tree->OnChange = [&](TBaseVTree*, PVNode n) { changes.push_back(n); };
  tree->SetRootNodeCount(3);
  // Drops what SetRootNodeCount reported, leaving just the events of the brackets below.
  updates.clear();
  PVNode a = tree->GetFirstNodeNoInit(), b = a->NextLink;
  tree->BeginUpdate();
  tree->BeginUpdate();
  tree->ReportChange(a);
  tree->ReportChange(b);
  tree->EndUpdate();
  EXPECT_TRUE(changes.empty());
  tree->EndUpdate();
  // Only the outermost pair gives usBegin and usEnd; the inner BeginUpdate and EndUpdate each show
  // as usUpdate. Of the two changes reported inside, a and then b, a single event with the last
  // node comes out.
  EXPECT_EQ(updates, (std::vector<TVTUpdateState>{usBegin, usUpdate, usUpdate, usEnd}));
  EXPECT_EQ(changes, std::vector<PVNode>{b});
}

TEST(VTModel, StructureReasonsAccumulate) {
  auto tree = NewTree();
  std::vector<TChangeReason> reasons;
  tree->OnStructureChange = [&](TBaseVTree*, PVNode, TChangeReason r) { reasons.push_back(r); };
  tree->BeginUpdate();
  tree->ReportStructureChange(nullptr, crChildAdded);
  tree->ReportStructureChange(nullptr, crIgnore);
  tree->EndUpdate();
  tree->BeginUpdate();
  tree->ReportStructureChange(nullptr, crChildAdded);
  tree->ReportStructureChange(nullptr, crNodeMoved);
  tree->EndUpdate();
  // One event per outermost bracket. crIgnore does not disturb the reason already noted, so the
  // first bracket gives crChildAdded; two different reasons in the second merge into
  // crAccumulated.
  EXPECT_EQ(reasons, (std::vector<TChangeReason>{crChildAdded, crAccumulated}));
}

TEST(VTModel, SwitchStatesReportsTheRequestedSets) {
  auto tree = NewTree();
  int fired = 0;
  tree->OnStateChange = [&](TBaseVTree*, TVTreeStates enter, TVTreeStates leave) {
    ++fired;
    EXPECT_EQ(enter, TVTreeStates(tsEditing));
    EXPECT_EQ(leave, TVTreeStates(tsEditing));
  };
  // The same state is both entered and left. The event names both sets as requested, and leaving
  // wins, so the state is off afterwards.
  tree->SwitchStates(tsEditing, tsEditing);
  EXPECT_EQ(fired, 1);
  EXPECT_FALSE(tree->TreeStates() & tsEditing);
  // Replaces the handler that expects tsEditing. Leaving a state the tree is not in must raise no
  // event, so the count stays at 1.
  tree->OnStateChange = [&](TBaseVTree*, TVTreeStates, TVTreeStates) { ++fired; };
  tree->SwitchStates(0, tsHint);
  EXPECT_EQ(fired, 1);
}

TEST(VTModel, ExpandingAndCollapsing) {
  auto tree = NewTree();
  uint32_t answer = 0;
  std::vector<std::string> log;
  tree->OnInitNode = [&](TBaseVTree*, PVNode, PVNode, TVTInitialStates& s) { s |= ivsHasChildren; };
  tree->OnInitChildren = [&](TBaseVTree*, PVNode, uint32_t& count) {
    log.push_back("init children");
    count = answer;
  };
  tree->OnExpanding = [&](TBaseVTree*, PVNode, bool&) { log.push_back("expanding"); };
  tree->OnExpanded = [&](TBaseVTree*, PVNode) { log.push_back("expanded"); };
  bool veto = false;
  tree->OnCollapsing = [&](TBaseVTree*, PVNode, bool& allowed) { allowed = !veto; };
  int collapsed = 0;
  tree->OnCollapsed = [&](TBaseVTree*, PVNode) { ++collapsed; };
  tree->SetRootNodeCount(2);
  PVNode a = tree->GetFirstNode();

  // No children given: the node stays closed and loses its button.
  tree->ToggleExpansion(a);
  EXPECT_EQ(log, (std::vector<std::string>{"expanding", "init children"}));
  EXPECT_FALSE(a->NodeStates & (nsExpanded | nsHasChildren));

  PVNode b = a->NextLink;
  // Initialising b first gives it ivsHasChildren, so that the toggle finds something to open.
  tree->InitializeNode(b);
  answer = 3;
  log.clear();
  tree->ToggleExpansion(b);
  EXPECT_EQ(log, (std::vector<std::string>{"expanding", "init children", "expanded"}));
  EXPECT_TRUE(b->NodeStates & nsExpanded);
  ExpectConsistent(*tree);

  veto = true;
  uint32_t height = b->SubtreeHeight, visible = tree->FullyVisibleCount();
  // b is open, so this toggle asks to collapse. The refusal must leave its height and the shown
  // row count alone as well as hold back OnCollapsed.
  tree->ToggleExpansion(b);
  EXPECT_EQ(collapsed, 0);
  EXPECT_EQ(b->SubtreeHeight, height);
  EXPECT_EQ(tree->FullyVisibleCount(), visible);

  // Freed on collapse, created anew on the next expansion.
  veto = false;
  tree->TreeOptions()->SetAutoOptions(tree->TreeOptions()->AutoOptions() | toAutoFreeOnCollapse);
  // OnFreeNode reports initialised nodes only, so the three children are initialised to make their
  // release countable.
  for (PVNode c = b->FirstChildLink; c; c = c->NextLink)
    tree->InitializeNode(c);
  int freed = 0;
  tree->OnFreeNode = [&](TBaseVTree*, PVNode) { ++freed; };
  tree->ToggleExpansion(b);
  EXPECT_EQ(freed, 3);
  EXPECT_EQ(b->NumChildren, 0u);
  // The children are gone but the flag stays; without it the next toggle would have no reason to
  // ask for the count again.
  EXPECT_TRUE(b->NodeStates & nsHasChildren);
  log.clear();
  tree->ToggleExpansion(b);
  EXPECT_EQ(log, (std::vector<std::string>{"expanding", "init children", "expanded"}));
  ExpectConsistent(*tree);
}

TEST(VTModel, SortIsStableBothWays) {
  auto tree = NewTree();
  tree->SetRootNodeCount(4);
  std::vector<PVNode> n = AllNodes(*tree);
  int keys[4] = {2, 1, 2, 1};
  for (int i = 0; i < 4; ++i)
    tree->GetNodeData<TKey>(n[size_t(i)])->Key = keys[i];
  tree->OnCompareNodes = [&](TBaseVTree* t, PVNode a, PVNode b, TColumnIndex, int& result) {
    result = t->GetNodeData<TKey>(a)->Key - t->GetNodeData<TKey>(b)->Key;
  };
  tree->SortChildren(nullptr, 0, sdAscending, false);
  EXPECT_EQ(AllNodes(*tree), (std::vector<PVNode>{n[1], n[3], n[0], n[2]}));
  tree->SortChildren(nullptr, 0, sdDescending, false);
  // This sorts the list left by the ascending sort. The twos come first as n0, n2 and the ones
  // follow as n1, n3; merely reversing the list would give n2, n0, n3, n1.
  EXPECT_EQ(AllNodes(*tree), (std::vector<PVNode>{n[0], n[2], n[1], n[3]}));
  ExpectConsistent(*tree);
}

TEST(VTModel, AutomaticSortingKeepsNewChildrenInOrder) {
  auto tree = NewTree();
  int next = 0;
  const int keys[] = {5, 3, 9, 1, 7, 2, 8};
  tree->OnInitNode = [&](TBaseVTree* t, PVNode, PVNode n, TVTInitialStates&) {
    // Keys are handed out in the order of initialisation: the four rows take 5, 3, 9, 1 and the
    // three children added later take 7, 2, 8.
    t->GetNodeData<TKey>(n)->Key = keys[next++ % 7];
  };
  tree->OnCompareNodes = [](TBaseVTree* t, PVNode a, PVNode b, TColumnIndex, int& result) {
    result = t->GetNodeData<TKey>(a)->Key - t->GetNodeData<TKey>(b)->Key;
  };
  tree->TreeOptions()->SetAutoOptions(tree->TreeOptions()->AutoOptions() | toAutoSort);
  tree->SetSortColumn(0);
  tree->SetRootNodeCount(4); // sorted at the end of the count's bracket
  auto keysInOrder = [&](PVNode parent) {
    std::vector<int> k;
    for (PVNode c = parent->FirstChildLink; c; c = c->NextLink)
      k.push_back(tree->GetNodeData<TKey>(c)->Key);
    return k;
  };
  EXPECT_EQ(keysInOrder(tree->RootNode()), (std::vector<int>{1, 3, 5, 9}));
  PVNode first = tree->GetFirstNodeNoInit();
  tree->SetChildCount(first, 3); // sorted as it is applied
  EXPECT_EQ(keysInOrder(first), (std::vector<int>{2, 7, 8}));
  tree->SetSortDirection(sdDescending);
  // An empty bracket after the change of direction; by its end the rows must stand in descending
  // order.
  tree->BeginUpdate();
  tree->EndUpdate();
  EXPECT_EQ(keysInOrder(tree->RootNode()), (std::vector<int>{9, 5, 3, 1}));
  ExpectConsistent(*tree);
}

TEST(VTModel, SortWholeTreeLeavesUninitialisedSubtrees) {
  auto tree = NewTree();
  tree->SetRootNodeCount(2);
  PVNode a = tree->GetFirstNodeNoInit();
  tree->SetChildCount(a, 3);
  std::vector<PVNode> before;
  for (PVNode c = a->FirstChildLink; c; c = c->NextLink)
    before.push_back(c);
  tree->OnCompareNodes = [&](TBaseVTree*, PVNode x, PVNode y, TColumnIndex, int& result) {
    // This comparison would reverse the children if it were applied: for indexes 0 and 1 it gives
    // 1 - 0 = 1, which puts the later one first. An unchanged order therefore shows that they were
    // left alone.
    result = int(y->IndexInParent) - int(x->IndexInParent);
  };
  tree->SortWholeTree(0, sdAscending, false);
  std::vector<PVNode> after;
  for (PVNode c = a->FirstChildLink; c; c = c->NextLink)
    after.push_back(c);
  EXPECT_EQ(after, before);
}

TEST(VTModel, RemoveSelectedNodesDeletesASelectedSubtreeOnce) {
  auto tree = NewTree();
  tree->TreeOptions()->SetSelectionOptions(toMultiSelect);
  tree->SetRootNodeCount(2);
  PVNode a = tree->GetFirstNodeNoInit();
  tree->SetChildCount(a, 2);
  tree->SelectNode(a, true);
  // The child is selected along with its parent. Removing the parent already takes the child away,
  // so the removal must not go on to the child as a node of its own.
  tree->SelectNode(a->FirstChildLink, true);
  int freed = 0;
  tree->OnFreeNode = [&](TBaseVTree*, PVNode) { ++freed; };
  tree->RemoveSelectedNodes();
  EXPECT_EQ(tree->RootNodeCount(), 1u);
  EXPECT_EQ(tree->SelectionCount(), 0);
  ExpectConsistent(*tree);
}

TEST(VTModel, SortedSelectionLists) {
  auto tree = NewTree();
  tree->TreeOptions()->SetSelectionOptions(toMultiSelect);
  tree->SetRootNodeCount(2);
  PVNode a = tree->GetFirstNodeNoInit(), b = a->NextLink;
  tree->SetChildCount(a, 1);
  PVNode a1 = a->FirstChildLink;
  tree->SelectNode(b, true);
  tree->SelectNode(a1, true);
  tree->SelectNode(a, true);
  // Nodes were selected as b, a1, a but are returned in tree order. With true, a1 is left out
  // because its selected parent a covers it; with false it is listed too.
  EXPECT_EQ(tree->GetSortedSelectionList(true), (TNodeArray{a, b}));
  EXPECT_EQ(tree->GetSortedSelectionList(false), (TNodeArray{a, a1, b}));
}

// Rows A, B (collapsed, with B1 > B1a) and C; A expanded with A1.
TEST(VTModel, NextAndPreviousRowFromInsideACollapsedBranch) {
  auto tree = NewTree();
  tree->SetRootNodeCount(3);
  PVNode a = tree->GetFirstNodeNoInit(), b = a->NextLink, c = b->NextLink;
  tree->SetChildCount(a, 1);
  tree->SetChildCount(b, 1);
  tree->SetChildCount(b->FirstChildLink, 1);
  tree->ToggleExpansion(a);
  tree->ToggleExpansion(b);
  tree->ToggleExpansion(b->FirstChildLink);
  PVNode deep = b->FirstChildLink->FirstChildLink;
  // Closes B while B1 below it stays expanded, so B1a has an open parent and is still not shown.
  tree->ToggleExpansion(b);
  EXPECT_EQ(tree->GetNextVisibleNode(deep), c);
  EXPECT_EQ(tree->GetPreviousVisibleNode(deep), b);
  EXPECT_EQ(tree->GetNextVisibleNodeNoInit(deep), c);
  EXPECT_EQ(tree->GetPreviousVisibleNodeNoInit(deep), b);
  // A hidden node: the rows around it.
  tree->SetVisibleFlag(b, false);
  EXPECT_EQ(tree->GetNextVisibleNode(b), c);
  // A is open, so the row above the hidden B is A's child A1 and not A itself.
  EXPECT_EQ(tree->GetPreviousVisibleNode(b), a->FirstChildLink);
  EXPECT_EQ(tree->GetLastVisibleChildNode(b), nullptr);
}

TEST(VTModel, InitialisingWalkVisitsEveryNodeOnce) {
  auto tree = NewTree();
  std::map<PVNode, int> inits, childInits;
  tree->OnInitNode = [&](TBaseVTree*, PVNode parent, PVNode node, TVTInitialStates& s) {
    ++inits[node];
    // Top-level rows arrive with a null parent, not the hidden root. Only they claim children, so
    // the walk makes 3 rows with 2 children each, 9 nodes, and asks for 3 child counts.
    if (!parent)
      s |= ivsHasChildren;
  };
  tree->OnInitChildren = [&](TBaseVTree*, PVNode node, uint32_t& count) {
    ++childInits[node];
    count = 2;
  };
  tree->SetRootNodeCount(3);
  int visited = 0;
  for (PVNode n = tree->GetFirstNode(); n; n = tree->GetNextNode(n))
    ++visited;
  EXPECT_EQ(visited, 9);
  EXPECT_EQ(inits.size(), 9u);
  for (auto& [n, count] : inits)
    EXPECT_EQ(count, 1);
  EXPECT_EQ(childInits.size(), 3u);
  EXPECT_EQ(tree->GetFirstSelectedNode(), nullptr);
}

TEST(VTModel, PositionCacheAnchors) {
  for (uint32_t count : {2000u, 2001u, 4500u}) {
    auto tree = NewTree();
    tree->SetRootNodeCount(count);
    tree->StartCacheValidation();
    const TCache& cache = tree->PositionCache();
    // Exactly 2000 rows are too few for a cache: it stays empty and tsUseCache is off. One row
    // more turns it on.
    if (count == 2000) {
      EXPECT_TRUE(cache.empty());
      EXPECT_FALSE(tree->TreeStates() & tsUseCache);
      continue;
    }
    // One anchor for every started block of 2000 rows: 2001 rows need 2, and 4500 need 3, at rows
    // 0, 2000 and 4000.
    size_t slots = (count + 1999) / 2000;
    ASSERT_EQ(cache.size(), slots);
    std::vector<PVNode> rows = ShownRows(*tree);
    for (size_t i = 0; i < slots; ++i) {
      EXPECT_EQ(cache[i].Node, rows[i * 2000]);
      EXPECT_EQ(cache[i].AbsoluteTop, i * 2000 * tree->DefaultNodeHeight());
    }
    EXPECT_TRUE(tree->TreeStates() & tsUseCache);
  }
}

TEST(VTModel, SelectionConstraints) {
  auto tree = NewTree();
  tree->SetRootNodeCount(3);
  PVNode a = tree->GetFirstNodeNoInit(), b = a->NextLink;
  tree->SetChildCount(a, 2);
  // Single selection: a new node replaces the old one.
  tree->SelectNode(a, true);
  tree->SelectNode(b, true);
  EXPECT_EQ(tree->GetSortedSelectionList(false), TNodeArray{b});
  // A disabled node is never added, and no change is reported.
  tree->TreeOptions()->SetSelectionOptions(toMultiSelect | toLevelSelectConstraint);
  int changes = 0;
  tree->OnChange = [&](TBaseVTree*, PVNode) { ++changes; };
  PVNode c = b->NextLink;
  tree->SetDisabled(c, true);
  EXPECT_FALSE(tree->AddToSelection(c));
  EXPECT_EQ(changes, 0);
  // The level constraint keeps only nodes of the first node's depth.
  tree->SelectNode(b, true);
  // b, at depth 0, is already selected and sets the level. Of these three, a has the same depth
  // and joins it, while its two children at depth 1 are dropped.
  TNodeArray mixed{a, a->FirstChildLink, a->LastChildLink};
  tree->AddToSelection(mixed.data(), 3, false);
  EXPECT_EQ(tree->GetSortedSelectionList(false), (TNodeArray{a, b}));
  ExpectConsistent(*tree);
}

TEST(VTGlobals, ErrorsAndRoutines) {
  try {
    RaiseTreeError(SEditLinkIsNil, hcTFEditLinkIsNil);
    FAIL();
  } catch (const EVTreeError& e) {
    EXPECT_EQ(e.Message(), "Edit link must not be nil.");
    EXPECT_EQ(e.HelpContext(), 2000);
  }
  TRect n = NormalizeRect({10, 20, 5, 2});
  EXPECT_EQ(n, (TRect{5, 2, 10, 20}));
  // The -1 values mark rectangles the call does not write. With an offset of 5 across and 0 down,
  // the horizontal pair s1 and d1 is filled in and s2 must keep its marks.
  TRect clip, scroll, s1{-1, -1, -1, -1}, s2 = s1, d1 = s1, d2 = s1;
  ComputeDragRects(100, 20, 5, 0, clip, scroll, s1, s2, d1, d2);
  EXPECT_EQ(scroll, (TRect{0, 0, 95, 20}));
  EXPECT_EQ(s1, (TRect{0, 0, 5, 20}));
  EXPECT_EQ(d1, (TRect{95, 0, 5, 20}));
  EXPECT_EQ(s2, (TRect{-1, -1, -1, -1}));
  EXPECT_EQ(BlendChannel(255, 0, bkUniform, 128, 0), 127);
  // The last argument is added after the blend: 127 + 10 = 137, and below it half of 250 less 20,
  // 125 - 20 = 105.
  EXPECT_EQ(BlendChannel(255, 0, bkUniform, 128, 10), 137);
  EXPECT_EQ(BlendChannel(0, 250, bkUniform, 128, -20), 105);
  EXPECT_EQ(BlendChannel(255, 0, bkTowardColor, 255, 0), 254);
  // Pointer-sized values above 4 GB sort as whole values.
  std::vector<uintptr_t> v{uintptr_t(1) << 40, 5, (uintptr_t(1) << 40) - 1, 3};
  // Both bounds are inclusive, so 0 to 3 covers the four values. The low 32 bits of 1 << 40 are
  // zero and those of the value just below it are all ones, so comparing low halves would swap the
  // two.
  SortPointerArray(v.data(), 0, 3);
  EXPECT_EQ(v, (std::vector<uintptr_t>{3, 5, (uintptr_t(1) << 40) - 1, uintptr_t(1) << 40}));
  TBaseVTree first(nullptr); // the first tree sets the shared state up
  EXPECT_TRUE(TreeGlobalsReady);
  EXPECT_TRUE(ProcessorMMX);
  EXPECT_NE(TreeReferenceFormat, 0u);
  // The results are the values Win32 image lists know as CLR_NONE and CLR_DEFAULT.
  EXPECT_EQ(ImageListColor(clNone), 0xFFFFFFFFu);
  EXPECT_EQ(ImageListColor(clDefault), 0xFF000000u);
}

TEST(VTOptions, DefaultsAndSideEffects) {
  auto tree = NewTree();
  TCustomVTreeOptions* o = tree->TreeOptions();
  // The default sets are pinned as whole masks, so a flag added to or lost from the defaults, or a
  // renumbered one, fails here.
  EXPECT_EQ(o->PaintOptions(), 7008u);
  EXPECT_EQ(o->AutoOptions(), 329u);
  EXPECT_EQ(o->MiscOptions(), 425u);
  EXPECT_EQ(o->SelectionOptions(), 0u);
  EXPECT_EQ(o->AnimationOptions(), 0u);
  o->SetSelectionOptions(toMultiSelect);
  tree->SetRootNodeCount(2);
  tree->SelectNode(tree->GetFirstNodeNoInit(), true);
  // Taking multiple selection away empties the selection, even though the one selected node would
  // be allowed without it.
  o->SetSelectionOptions(0);
  EXPECT_EQ(tree->SelectionCount(), 0);
  TBaseVTree other(nullptr);
  other.TreeOptions()->Assign(*o);
  EXPECT_EQ(other.TreeOptions()->SelectionOptions(), 0u);
  EXPECT_EQ(other.TreeOptions()->PaintOptions(), 7008u);
}

} // namespace
