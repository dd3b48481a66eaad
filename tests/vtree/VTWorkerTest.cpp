// The background validator: anchors built on the shared thread equal a plain
// walk and the tree's own build, state changes arrive on the window's thread,
// and trees changed or freed while the thread walks them stay sound.
#include <gtest/gtest.h>

#include <map>
#include <memory>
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
