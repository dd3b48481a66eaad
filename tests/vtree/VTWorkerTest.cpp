// The background validator: anchors built on the shared thread equal a plain
// walk and the tree's own build, state changes arrive on the window's thread,
// and trees changed or freed while the thread walks them stay sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/gui/Win.h"
#include "tests/GuiTesting.h"
#include "tests/vtree/VTTesting.h"
#include "vtree/VTWorker.h"

namespace {

class VTWorker : public TGuiTest {
protected:
  TBaseVTree* NewTree() {
    auto* tree = new TBaseVTree(Form);
    tree->SetParent(Form);
    tree->SetBounds(0, 0, 200, 200);
    tree->HandleNeeded();
    return tree;
  }
};

// The anchors a build must give, from the shown rows alone: every 2000th row
// with the sum of the heights above it.
std::vector<std::pair<PVNode, uint32_t>> ExpectedAnchors(TBaseVTree& tree) {
  std::vector<std::pair<PVNode, uint32_t>> out;
  uint32_t top = 0, i = 0;
  for (PVNode n : ShownRows(tree)) {
    if (i++ % 2000 == 0)
      out.push_back({n, top});
    top += n->OwnHeight;
  }
  return out;
}

// A shape with children, collapsed branches, hidden nodes and row heights
// that vary; the same calls build it in any tree.
void BuildShape(TBaseVTree& tree) {
  tree.BeginUpdate();
  tree.SetRootNodeCount(6000);
  PVNode n = tree.GetFirstNodeNoInit();
  for (int i = 0; i < 60; ++i, n = n->NextLink) {
    tree.SetChildCount(n, 50 + i);
    if (i % 4 != 3)
      tree.SetExpanded(n, true);
    tree.SetNodeHeight(n, 10 + i % 9);
  }
  tree.SetVisibleFlag(tree.GetFirstNodeNoInit()->NextLink->NextLink, false);
  tree.EndUpdate();
}

bool UsesCache(TBaseVTree& tree) { return (tree.TreeStates() & tsUseCache) != 0; }

} // namespace

TEST_F(VTWorker, TheStateMessageSwitchesTheFourValidationStates) {
  TBaseVTree* tree = NewTree();
  struct TCase {
    const char* Name;
    WPARAM Enter;
    LPARAM Leave;
    TVTreeStates Before;
    TVTreeStates WantEnter, WantLeave;
    int Events;
  } cases[] = {
      {"validating entered, cache left in one change", 4, 2, tsUseCache, tsValidating, tsUseCache, 1},
      {"nothing asked changes nothing", 0, 0, tsUseCache, 0, 0, 0},
      {"bits above the four are ignored", 0x10, 0x20, 0, 0, 0, 0},
      {"stop and needed entered", 9, 0, 0, tsStopValidation | tsValidationNeeded, 0, 1},
      {"the end of a good build", 2, 13, tsValidating | tsValidationNeeded | tsStopValidation, tsUseCache,
       tsValidating | tsValidationNeeded | tsStopValidation, 1},
  };
  const TVTreeStates four = tsStopValidation | tsUseCache | tsValidating | tsValidationNeeded;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    tree->SwitchStates(c.Before, four & ~c.Before);
    int events = 0;
    TVTreeStates entered = 0, left = 0;
    tree->OnStateChange = [&](TBaseVTree*, TVTreeStates enter, TVTreeStates leave) {
      ++events;
      entered = enter;
      left = leave;
    };
    SendMessageW(tree->Handle(), WM_CHANGESTATE, c.Enter, c.Leave);
    tree->OnStateChange = nullptr;
    EXPECT_EQ(events, c.Events);
    if (c.Events) {
      EXPECT_EQ(entered, c.WantEnter);
      EXPECT_EQ(left, c.WantLeave);
    }
    EXPECT_EQ(tree->TreeStates() & four, ((c.Before | c.WantEnter) & ~c.WantLeave) & four);
  }
  tree->SwitchStates(0, four);
}

TEST_F(VTWorker, AnchorsBuiltOnTheThreadEqualAWalkAndTheTreesOwnBuild) {
  TBaseVTree* tree = NewTree();
  std::vector<TVTreeStates> entered;
  bool validatingWasSent = false;
  DWORD uiThread = GetCurrentThreadId();
  tree->OnStateChange = [&](TBaseVTree*, TVTreeStates enter, TVTreeStates) {
    EXPECT_EQ(GetCurrentThreadId(), uiThread);
    if (enter & tsValidating)
      validatingWasSent = InSendMessage() != FALSE; // from the validator's thread
    entered.push_back(enter);
  };
  BuildShape(*tree);
  ASSERT_GT(tree->FullyVisibleCount(), 6000u);
  // The bracket's end hands the tree to the thread: no cache until it answers.
  EXPECT_FALSE(UsesCache(*tree));
  ASSERT_TRUE(PumpUntil([&] { return UsesCache(*tree); }, 5000));
  EXPECT_TRUE(validatingWasSent);
  EXPECT_FALSE(tree->TreeStates() & (tsValidating | tsValidationNeeded | tsStopValidation));

  auto want = ExpectedAnchors(*tree);
  const TCache& cache = tree->PositionCache();
  ASSERT_EQ(cache.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(cache[i].Node, want[i].first) << i;
    EXPECT_EQ(cache[i].AbsoluteTop, want[i].second) << i;
  }

  // A tree without a window builds on its own thread; the anchors name the
  // rows at the same places.
  TBaseVTree plain(nullptr);
  BuildShape(plain);
  ASSERT_TRUE(UsesCache(plain));
  ASSERT_EQ(plain.PositionCache().size(), cache.size());
  std::vector<PVNode> rows = ShownRows(*tree), plainRows = ShownRows(plain);
  std::map<PVNode, size_t> rowIndex, plainIndex;
  for (size_t i = 0; i < rows.size(); ++i)
    rowIndex[rows[i]] = i;
  for (size_t i = 0; i < plainRows.size(); ++i)
    plainIndex[plainRows[i]] = i;
  for (size_t i = 0; i < cache.size(); ++i) {
    EXPECT_EQ(rowIndex[cache[i].Node], plainIndex[plain.PositionCache()[i].Node]);
    EXPECT_EQ(cache[i].AbsoluteTop, plain.PositionCache()[i].AbsoluteTop);
  }

  // Lookups through the cache answer what the walk answers.
  uint32_t top = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i % 331 == 0) {
      int found = -1;
      EXPECT_EQ(tree->GetNodeAtPosition(int(top), false, &found), rows[i]);
      EXPECT_EQ(found, int(top));
      EXPECT_EQ(tree->GetNodeRect(rows[i], ColumnNone, false).Top, int(top) + tree->OffsetY());
    }
    top += rows[i]->OwnHeight;
  }
  tree->OnStateChange = nullptr;
}

TEST_F(VTWorker, TwoTreesAskingAtOnceAreBothValidatedEachOnce) {
  TBaseVTree* a = NewTree();
  TBaseVTree* b = NewTree();
  int aBuilt = 0, bBuilt = 0;
  a->OnStateChange = [&](TBaseVTree*, TVTreeStates enter, TVTreeStates) { aBuilt += (enter & tsUseCache) != 0; };
  b->OnStateChange = [&](TBaseVTree*, TVTreeStates enter, TVTreeStates) { bBuilt += (enter & tsUseCache) != 0; };
  a->SetRootNodeCount(5000);
  b->SetRootNodeCount(9000);
  // Asked again before the thread got to it: still one build.
  a->InvalidatePositionCache();
  a->StartCacheValidation();
  ASSERT_TRUE(PumpUntil([&] { return UsesCache(*a) && UsesCache(*b); }, 5000));
  PumpMessages();
  EXPECT_EQ(aBuilt, 1);
  EXPECT_EQ(bBuilt, 1);
  EXPECT_EQ(a->PositionCache().size(), 3u);
  EXPECT_EQ(b->PositionCache().size(), 5u);
  EXPECT_EQ(WorkerThread()->WaitingCount(), 0);
  a->OnStateChange = nullptr;
  b->OnStateChange = nullptr;
}

TEST_F(VTWorker, AChangeDuringABuildWaitsForTheThreadAndIsValidatedAfresh) {
  TBaseVTree* tree = NewTree();
  bool validating = false;
  tree->OnStateChange = [&](TBaseVTree*, TVTreeStates enter, TVTreeStates) { validating |= (enter & tsValidating) != 0; };
  tree->SetRootNodeCount(600000);
  ASSERT_TRUE(PumpUntil([&] { return validating; }, 5000));
  // The thread walks the nodes now (or has just finished); this change
  // stops it first.
  tree->SetRootNodeCount(700000);
  EXPECT_FALSE(tree->TreeStates() & (tsValidating | tsStopValidation));
  ExpectConsistent(*tree);
  ASSERT_TRUE(PumpUntil([&] { return UsesCache(*tree); }, 5000));
  auto want = ExpectedAnchors(*tree);
  ASSERT_EQ(tree->PositionCache().size(), want.size());
  EXPECT_EQ(tree->PositionCache().back().Node, want.back().first);
  EXPECT_EQ(tree->PositionCache().back().AbsoluteTop, want.back().second);
  tree->OnStateChange = nullptr;
}

TEST_F(VTWorker, AChangeFromWithinTheThreadsOwnMessageDoesNotWaitForIt) {
  // The thread waits in its message for this handler: a change made here
  // must not wait for the thread in turn.
  TBaseVTree* tree = NewTree();
  int changes = 0;
  tree->OnStateChange = [&](TBaseVTree* t, TVTreeStates enter, TVTreeStates) {
    if ((enter & tsValidating) && changes == 0) {
      ++changes;
      t->SetRootNodeCount(5000);
    }
  };
  tree->SetRootNodeCount(9000);
  ASSERT_TRUE(PumpUntil([&] { return changes == 1 && UsesCache(*tree) && WorkerThread()->WaitingCount() == 0 &&
                                     WorkerThread()->ActiveTree() == nullptr; },
                        5000));
  PumpMessages();
  ASSERT_TRUE(UsesCache(*tree));
  ExpectConsistent(*tree);
  auto want = ExpectedAnchors(*tree);
  ASSERT_EQ(tree->PositionCache().size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(tree->PositionCache()[i].Node, want[i].first);
    EXPECT_EQ(tree->PositionCache()[i].AbsoluteTop, want[i].second);
  }
  tree->OnStateChange = nullptr;
}

TEST_F(VTWorker, FreeingTreesWhileValidatedOrQueuedIsSafe) {
  TBaseVTree* survivor = NewTree();
  TBaseVTree* busy = NewTree();
  TBaseVTree* queued = NewTree();
  bool validating = false;
  busy->OnStateChange = [&](TBaseVTree*, TVTreeStates enter, TVTreeStates) { validating |= (enter & tsValidating) != 0; };
  busy->SetRootNodeCount(1000000);
  ASSERT_TRUE(PumpUntil([&] { return validating; }, 5000));
  // The thread walks the million rows now, or has just done so and waits to
  // say so; two more trees queue behind it.
  queued->SetRootNodeCount(4000);
  survivor->SetRootNodeCount(4000);
  EXPECT_GE(WorkerThread()->WaitingCount(), 1);
  delete busy;
  EXPECT_NE(WorkerThread()->ActiveTree(), busy);
  delete queued;
  // The freed trees are neither active nor waiting; the one left is served.
  ASSERT_TRUE(PumpUntil([&] { return UsesCache(*survivor); }, 5000));
  EXPECT_EQ(WorkerThread()->WaitingCount(), 0);
  EXPECT_EQ(survivor->PositionCache().size(), 2u);
}

TEST_F(VTWorker, TheLastTreeEndsTheThreadAndANewTreeStartsAnother) {
  int before = WorkerUsers();
  ASSERT_EQ(before, 0) << "no tree outlives its test";
  TBaseVTree* tree = NewTree();
  EXPECT_EQ(WorkerUsers(), before + 1);
  ASSERT_NE(WorkerThread(), nullptr);
  uint32_t firstThread = WorkerThread()->ThreadID();
  tree->SetRootNodeCount(3000);
  ASSERT_TRUE(PumpUntil([&] { return UsesCache(*tree); }, 5000));
  delete tree;
  EXPECT_EQ(WorkerUsers(), before);
  EXPECT_EQ(WorkerThread(), nullptr);
  tree = NewTree();
  ASSERT_NE(WorkerThread(), nullptr);
  EXPECT_NE(WorkerThread()->ThreadID(), firstThread);
  tree->SetRootNodeCount(3000);
  EXPECT_TRUE(PumpUntil([&] { return UsesCache(*tree); }, 5000));
}

namespace {

// Every node the trees initialise must be freed exactly once: a node freed
// twice, or one freed that was never made, shows here.
struct TNodeLedger {
  std::set<PVNode> Alive;
  int Twice = 0;
  void Watch(TBaseVTree& tree) {
    tree.OnInitNode = [this](TBaseVTree*, PVNode, PVNode node, TVTInitialStates&) {
      if (!Alive.insert(node).second)
        ++Twice;
    };
    tree.OnFreeNode = [this](TBaseVTree*, PVNode node) {
      if (Alive.erase(node) != 1)
        ++Twice;
    };
  }
};

// The cache is only in use when it names the rows a walk finds.
void ExpectCacheMatchesTheWalkWhenUsed(TBaseVTree& tree, const char* where) {
  if (!UsesCache(tree))
    return;
  auto want = ExpectedAnchors(tree);
  const TCache& cache = tree.PositionCache();
  ASSERT_EQ(cache.size(), want.size()) << where;
  for (size_t i = 0; i < want.size(); ++i) {
    ASSERT_EQ(cache[i].Node, want[i].first) << where << " anchor " << i;
    ASSERT_EQ(cache[i].AbsoluteTop, want[i].second) << where << " anchor " << i;
  }
}

// A node somewhere in the tree: a random child among the first few thousand
// of each level, going deeper by chance.
PVNode RandomNode(TBaseVTree& tree, std::mt19937& rng) {
  PVNode node = nullptr;
  for (PVNode parent = tree.RootNode(); parent->FirstChildLink && (!node || rng() % 2); parent = node) {
    uint32_t index = rng() % std::min<uint32_t>(parent->NumChildren, 3000);
    node = parent->FirstChildLink;
    while (index-- > 0 && node->NextLink)
      node = node->NextLink;
  }
  return node;
}

// One random change of the structure, the heights or the order.
void RandomChange(TBaseVTree& tree, std::mt19937& rng) {
  switch (rng() % 9) {
  case 0:
    if (PVNode n = RandomNode(tree, rng))
      tree.InsertNode(n, TVTNodeAttachMode(amInsertBefore + rng() % 4));
    break;
  case 1:
    if (PVNode n = RandomNode(tree, rng))
      tree.DeleteNode(n);
    break;
  case 2:
    if (PVNode n = RandomNode(tree, rng))
      tree.SetChildCount(n, rng() % 300);
    break;
  case 3:
    if (rng() % 4 == 0)
      tree.Clear();
    tree.SetRootNodeCount(2001 + rng() % 30000);
    break;
  case 4:
    if (PVNode n = RandomNode(tree, rng))
      tree.SetNodeHeight(n, 4 + rng() % 40);
    break;
  case 5:
    if (PVNode n = RandomNode(tree, rng))
      tree.ToggleExpansion(n);
    break;
  case 6:
    tree.SortWholeTree(0, rng() % 2 ? sdAscending : sdDescending, false);
    break;
  case 7:
    if (PVNode n = RandomNode(tree, rng))
      tree.SetVisibleFlag(n, !n->Has(nsVisible));
    break;
  default:
    // A long walk for the thread to be busy with.
    tree.SetRootNodeCount(60000 + rng() % 40000);
    break;
  }
}

} // namespace

TEST_F(VTWorker, ALeafDeletedDuringABuildIsFreedOnlyOnceTheThreadHasLetGo) {
  TWatchdog watchdog("deleting leaves during builds", 120);
  TBaseVTree* tree = NewTree();
  // 200,000 rows: top-level leaves and 50 expanded parents of leaves.
  tree->SetRootNodeCount(100000);
  PVNode parent = tree->GetFirstNodeNoInit();
  for (int i = 0; i < 50; ++i, parent = parent->NextLink) {
    tree->SetChildCount(parent, 2000);
    tree->SetExpanded(parent, true);
  }
  // Freed nodes are announced only when initialised.
  for (PVNode n : AllNodes(*tree))
    tree->InitializeNode(n);
  int frees = 0, freedWhileHeld = 0, deletedDuringWalk = 0;
  tree->OnFreeNode = [&](TBaseVTree* t, PVNode) {
    ++frees;
    // The thread still holding the tree could be reading this very node.
    if (WorkerThread()->ActiveTree() == t || (t->TreeStates() & tsValidating))
      ++freedWhileHeld;
  };
  bool walking = false;
  tree->OnStateChange = [&](TBaseVTree*, TVTreeStates enter, TVTreeStates) { walking |= (enter & tsValidating) != 0; };
  std::mt19937 rng(70);
  const int rounds = 500;
  for (int round = 0; round < rounds; ++round) {
    walking = false;
    ASSERT_TRUE(PumpUntil([&] { return walking; }, 5000)) << "round " << round << ": the thread never started";
    // Let the walk get somewhere; the thread cannot end it before this
    // thread serves its last message.
    auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(rng() % 400);
    while (std::chrono::steady_clock::now() < until) {
    }
    if (tree->TreeStates() & tsValidating)
      ++deletedDuringWalk;
    // A leaf: a top-level node past the parents, or a child of one of them.
    PVNode owner = tree->RootNode();
    if (rng() % 2) {
      owner = tree->GetFirstNodeNoInit();
      for (uint32_t k = rng() % 50; k > 0; --k)
        owner = owner->NextLink;
    }
    PVNode leaf = owner == tree->RootNode() ? owner->LastChildLink : owner->FirstChildLink;
    for (uint32_t k = rng() % 1500; k > 0; --k)
      leaf = owner == tree->RootNode() ? leaf->PrevLink : leaf->NextLink;
    ASSERT_EQ(leaf->FirstChildLink, nullptr);
    tree->DeleteNode(leaf);
  }
  EXPECT_EQ(frees, rounds);
  EXPECT_EQ(freedWhileHeld, 0) << "of " << frees << " leaves freed while the thread held the tree";
  // How many deletions meet a walk depends on how the system shares the
  // processors (a third under a loaded machine, most on a quiet one); a
  // few dozen are enough for a freed node under the thread to show.
  EXPECT_GT(deletedDuringWalk, rounds / 20) << "the deletions did not meet running builds";
  ExpectConsistent(*tree);
  EXPECT_EQ(AllNodes(*tree).size(), 100000u + 50u * 2000u - rounds);
  ASSERT_TRUE(PumpUntil([&] { return UsesCache(*tree); }, 5000));
  ExpectCacheMatchesTheWalkWhenUsed(*tree, "after the deletions");
  tree->OnStateChange = nullptr;
  tree->OnFreeNode = nullptr;
}

TEST_F(VTWorker, TreesChangedClearedAndFreedWhileTheThreadWalksThemStaySound) {
  TWatchdog watchdog("the validator under changes", 150);
  std::mt19937 rng(38);
  TNodeLedger ledger;
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    auto* form = new TForm(nullptr);
    form->SetBounds(0, 0, 300, 300);
    std::vector<TBaseVTree*> trees;
    for (int i = 0; i < 3; ++i) {
      auto* tree = new TBaseVTree(form);
      tree->SetParent(form);
      tree->SetBounds(0, 0, 200, 200);
      tree->HandleNeeded();
      tree->SetDefaultNodeHeight(12 + 5 * i);
      ledger.Watch(*tree);
      tree->OnCompareNodes = [](TBaseVTree*, PVNode a, PVNode b, TColumnIndex, int& result) {
        result = a->OwnHeight != b->OwnHeight ? int(a->OwnHeight) - int(b->OwnHeight) : (a < b ? -1 : a > b);
      };
      trees.push_back(tree);
    }
    BuildShape(*trees[0]);
    trees[1]->SetRootNodeCount(80000);
    trees[2]->SetRootNodeCount(2500);
    for (int step = 0; step < 30; ++step) {
      TBaseVTree& tree = *trees[rng() % trees.size()];
      RandomChange(tree, rng);
      if (step % 3 == 0)
        PumpUntil([&] { return WorkerThread()->ActiveTree() != nullptr; }, int(rng() % 20));
      if (step % 8 == 0)
        for (TBaseVTree* t : trees) {
          ExpectConsistent(*t, "step " + std::to_string(step));
          ExpectCacheMatchesTheWalkWhenUsed(*t, "during the changes");
        }
    }
    if (round % 2 == 0) {
      // Left alone, every tree ends with a cache equal to the walk.
      ASSERT_TRUE(PumpUntil([&] {
        for (TBaseVTree* t : trees)
          if (!UsesCache(*t) && t->FullyVisibleCount() > 2000)
            return false;
        return true;
      }, 10000));
      for (TBaseVTree* t : trees)
        ExpectCacheMatchesTheWalkWhenUsed(*t, "at rest");
    }
    // The program ends with a long walk running and another tree queued.
    bool validating = false;
    trees[1]->OnStateChange = [&](TBaseVTree*, TVTreeStates enter, TVTreeStates) {
      validating |= (enter & tsValidating) != 0;
    };
    trees[1]->SetRootNodeCount(150000);
    PumpUntil([&] { return validating; }, 2000);
    trees[2]->SetRootNodeCount(5000);
    delete form;
    EXPECT_EQ(ledger.Twice, 0);
    EXPECT_TRUE(ledger.Alive.empty()) << ledger.Alive.size() << " nodes never freed";
  }
  EXPECT_EQ(WorkerUsers(), 0);
  EXPECT_EQ(WorkerThread(), nullptr) << "the last tree ended the thread";
}

TEST_F(VTWorker, ATreeFreedFromItsOwnStateChangeIsLetGo) {
  TWatchdog watchdog("trees freed inside the thread's message", 60);
  // Freed when the thread says it starts: the thread waits for that
  // handling and must then leave the freed nodes alone. First with another
  // tree keeping the thread, then as the last tree of the process.
  for (int last = 0; last < 2; ++last) {
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(std::string(last ? "the last tree" : "another tree stays") + ", round " + std::to_string(round));
      auto* form = new TForm(nullptr);
      TBaseVTree* other = nullptr;
      if (!last) {
        other = new TBaseVTree(form);
        other->SetParent(form);
        other->HandleNeeded();
      }
      auto* doomed = new TBaseVTree(form);
      doomed->SetParent(form);
      doomed->HandleNeeded();
      bool freed = false;
      doomed->OnStateChange = [&](TBaseVTree* t, TVTreeStates enter, TVTreeStates) {
        if ((enter & tsValidating) && !freed) {
          freed = true;
          delete t;
        }
      };
      doomed->SetRootNodeCount(300000 + 1000 * round);
      ASSERT_TRUE(PumpUntil([&] { return freed && (!WorkerThread() || !WorkerThread()->ActiveTree()); }, 5000));
      if (other) {
        // The thread goes on serving the tree that stayed.
        other->SetRootNodeCount(4000);
        ASSERT_TRUE(PumpUntil([&] { return UsesCache(*other); }, 5000));
        EXPECT_EQ(other->PositionCache().size(), 2u);
      } else {
        EXPECT_EQ(WorkerThread(), nullptr);
        EXPECT_EQ(WorkerUsers(), 0);
      }
      delete form;
    }
  }
  // A tree made afterwards gets a working thread.
  TBaseVTree* tree = NewTree();
  tree->SetRootNodeCount(3000);
  EXPECT_TRUE(PumpUntil([&] { return UsesCache(*tree); }, 5000));
}
