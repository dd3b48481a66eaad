// Initialisation answers, heights, focus, click selection, editing entry
// points, whole-branch expanding and the tree's life cycle.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "platform/gui/Win.h"
#include "tests/GuiTesting.h"
#include "tests/vtree/VTTesting.h"

namespace {

// Drives TBaseVTree through direct calls and event handlers and checks the node flags, counts,
// heights and event order that result. Most tests build the tree on the stack without an owner;
// the editing and animation tests create it on the Form of TGuiTest, and the text test needs only
// a device context. Handlers are lambdas that record into captured locals, and several are
// installed only just before the step under test, so that events from building the tree stay out
// of the counts. Rows are initialised on demand, so it matters whether a test fetches them through
// GetFirstNode or GetFirstNodeNoInit.
TEST(VTInit, InitialStatesAreApplied) {
  TBaseVTree tree(nullptr);
  int childInits = 0;
  tree.OnInitNode = [](TBaseVTree*, PVNode, PVNode n, TVTInitialStates& s) {
    if (n->IndexInParent == 0)
      s |= ivsHasChildren | ivsExpanded;
    // Row 1 asks to be expanded without claiming children, so the request has no effect and the
    // row is expected to stay collapsed.
    if (n->IndexInParent == 1)
      s |= ivsExpanded;
    if (n->IndexInParent == 2)
      s |= ivsDisabled | ivsMultiline;
  };
  // Only row 0 sets ivsHasChildren, so this runs for it alone and gives it two children.
  tree.OnInitChildren = [&](TBaseVTree*, PVNode, uint32_t& count) {
    ++childInits;
    count = 2;
  };
  tree.SetRootNodeCount(3);
  PVNode a = tree.GetFirstNode();
  // Read before rows 1 and 2 are fetched: a row that starts expanded needs its child count at
  // once, so initialising row 0 has already asked for it.
  EXPECT_EQ(childInits, 1);
  EXPECT_TRUE(a->NodeStates & nsExpanded);
  EXPECT_EQ(a->NumChildren, 2u);
  PVNode b = tree.GetNextSiblingNode(a);
  EXPECT_FALSE(b->NodeStates & nsExpanded);
  PVNode c = tree.GetNextSiblingNode(b);
  EXPECT_TRUE(c->NodeStates & nsDisabled);
  EXPECT_TRUE(c->NodeStates & nsMultiline);
  ExpectConsistent(tree);

  // Initialised again, the collapsed node keeps its children.
  tree.ToggleExpansion(a);
  int inits = 0;
  // The new handler sets no states, not even ivsHasChildren. The two children must survive
  // although the second initialisation does not claim them again.
  tree.OnInitNode = [&](TBaseVTree*, PVNode, PVNode, TVTInitialStates&) { ++inits; };
  tree.ReinitializeNode(a, false);
  EXPECT_EQ(inits, 1);
  EXPECT_EQ(a->NumChildren, 2u);
  ExpectConsistent(tree);
}

TEST(VTInit, HeightsAreMeasuredOnceAndTheCacheNeverMeasures) {
  TBaseVTree tree(nullptr);
  tree.TreeOptions()->SetMiscOptions(tree.TreeOptions()->MiscOptions() | toVariableNodeHeight);
  // A multiset, because the test needs to know how often each single node was measured, not only
  // that it was.
  std::multiset<PVNode> measured;
  tree.OnMeasureItem = [&](TBaseVTree*, TCanvas*, PVNode n, int& h) {
    measured.insert(n);
    h = 30;
  };
  tree.SetRootNodeCount(2500);
  // Setting the count has already measured each row once, before any row is fetched.
  EXPECT_EQ(measured.size(), 2500u);
  PVNode a = tree.GetFirstNodeNoInit();
  // Reading the height of a measured row returns the stored 30 and leaves its count at 1.
  EXPECT_EQ(tree.NodeHeight(a), 30u);
  EXPECT_EQ(measured.count(a), 1u);
  // A node that lost its measurement is not measured by the cache build.
  tree.ReinitializeNode(a, false);
  // The cache is dropped explicitly, so that the call below has to build it while row a is without
  // a measurement.
  tree.InvalidatePositionCache();
  tree.StartCacheValidation();
  EXPECT_TRUE(tree.TreeStates() & tsUseCache);
  // This has to be checked before NodeHeight is called below, since that call does measure the row
  // and raises the count to 2.
  EXPECT_EQ(measured.count(a), 1u);
  EXPECT_EQ(tree.NodeHeight(a), 30u);
  EXPECT_EQ(measured.count(a), 2u);
  // An unchanged height changes nothing.
  int stateChanges = 0;
  // Installed only now, so that the cache transitions above are not counted.
  tree.OnStateChange = [&](TBaseVTree*, TVTreeStates, TVTreeStates) { ++stateChanges; };
  tree.SetNodeHeight(a, 30);
  EXPECT_EQ(stateChanges, 0);
  EXPECT_TRUE(tree.TreeStates() & tsUseCache);
  tree.SetNodeHeight(a, 40);
  // The root's subtree height includes a height of its own, here the default. With a default of 18
  // the sum is 18 + 2499 * 30 + 40 = 75028.
  EXPECT_EQ(tree.RootNode()->SubtreeHeight, tree.DefaultNodeHeight() + 2499u * 30 + 40);
  ExpectConsistent(tree);
}

// Whatever default is asked for, every row has the height the tree reports
// for it and the content is as high as its rows together: rows made after
// the change (a few, and a list long enough to be made lazily) and rows
// made before it (which keep their own height).
TEST(VTInit, EveryDefaultRowHeightAddsUpToTheContentHeight) {
  struct TCase {
    // The cases reach past what a signed 32-bit int can hold, so a limit applied after a signed
    // conversion would show up as a wrong row height.
    uint32_t Asked;
    uint32_t Row; // one pixel to the most a node's 16-bit field holds; 0 is 18
  } const cases[] = {{0, 18},         {1, 1},         {18, 18},         {65535, 65535},
                     {65536, 65535}, {70000, 65535}, {1u << 31, 65535}, {0xFFFFFFFFu, 65535}};
  for (const TCase& c : cases) {
    for (uint32_t count : {5u, 3000u}) {
      SCOPED_TRACE("default " + std::to_string(c.Asked) + ", " + std::to_string(count) + " rows");
      TBaseVTree tree(nullptr);
      // These two rows must still be 18 high after the default changes. Asking for 70000 with 5
      // more rows gives a content height of 2 * 18 + 5 * 65535 = 327711.
      tree.SetRootNodeCount(2); // made at the first default, 18
      tree.SetDefaultNodeHeight(c.Asked);
      EXPECT_EQ(tree.DefaultNodeHeight(), c.Row);
      tree.SetRootNodeCount(2 + count);
      // Summed in 64 bits from what NodeHeight reports for each row, so the expected total does
      // not depend on the tree's own bookkeeping.
      uint64_t sum = 0;
      uint32_t index = 0;
      for (PVNode n = tree.GetFirstNode(); n; n = tree.GetNextSiblingNode(n), ++index) {
        uint32_t h = tree.NodeHeight(n);
        if (index < 2)
          ASSERT_EQ(h, 18u) << "row " << index;
        else
          ASSERT_EQ(h, c.Row) << "row " << index;
        sum += h;
      }
      // Makes sure the walk met every row; a walk that ended early would compare an incomplete sum
      // below.
      ASSERT_EQ(index, 2 + count);
      // The scroll range is brought up to date here, before RangeY is read.
      tree.RefreshScrollBars(false);
      EXPECT_EQ(uint64_t(tree.RangeY()), sum);
      // The root's own height is part of its subtree height but not of the content, so it is taken
      // off before comparing.
      EXPECT_EQ(tree.RootNode()->SubtreeHeight - tree.RootNode()->OwnHeight, sum);
    }
  }
}

TEST(VTInit, ShrinkingAChildListRebuildsTheCacheOnce) {
  TBaseVTree tree(nullptr);
  tree.SetRootNodeCount(1);
  PVNode a = tree.GetFirstNode();
  tree.SetChildCount(a, 5000);
  // The children have to be visible for their removal to affect row positions. Expanding also
  // brings the cache into use, which the next line requires as the starting point.
  tree.ToggleExpansion(a);
  EXPECT_TRUE(tree.TreeStates() & tsUseCache);
  int builds = 0;
  // Counts only the entries into tsUseCache. Installed after the expansion, it does not see the
  // first build.
  tree.OnStateChange = [&](TBaseVTree*, TVTreeStates enter, TVTreeStates) { builds += (enter & tsUseCache) != 0; };
  tree.SetChildCount(a, 2500);
  // Taking away 2500 children must cost one rebuild at the end, not one for each removed node.
  EXPECT_EQ(builds, 1);
  EXPECT_TRUE(tree.TreeStates() & tsUseCache);
  ExpectConsistent(tree);
}

TEST(VTInit, ExpandAndCollapseEverything) {
  TBaseVTree tree(nullptr);
  // Nodes at depth 0 and 1 claim children and those at depth 2 do not, which ends the growth after
  // three levels.
  tree.OnInitNode = [](TBaseVTree* t, PVNode, PVNode n, TVTInitialStates& s) {
    if (t->GetNodeDepth(n) < 2)
      s |= ivsHasChildren;
  };
  tree.OnInitChildren = [](TBaseVTree*, PVNode, uint32_t& count) { count = 3; };
  tree.SetRootNodeCount(2);
  tree.ExpandEverything(nullptr);
  // Passing nullptr means the whole tree: 2 top rows, 2 * 3 children and 6 * 3 grandchildren, 26
  // in all.
  EXPECT_EQ(tree.FullyVisibleCount(), 2u + 6u + 18u);
  ExpectConsistent(tree);
  tree.CollapseEverything(nullptr);
  EXPECT_EQ(tree.FullyVisibleCount(), 2u);
  // The visible count cannot tell whether a node hidden inside a collapsed branch is still
  // expanded, so the flag is checked node by node.
  for (PVNode n : AllNodes(tree))
    EXPECT_FALSE(n->NodeStates & nsExpanded);
  ExpectConsistent(tree);
  // One branch only.
  PVNode second = tree.GetFirstNodeNoInit()->NextLink;
  tree.ExpandEverything(second);
  EXPECT_FALSE(tree.GetFirstNodeNoInit()->NodeStates & nsExpanded);
  // The first top row stays closed, so only the second one adds its 3 children and 9
  // grandchildren: 14 visible rows.
  EXPECT_EQ(tree.FullyVisibleCount(), 2u + 3u + 9u);
  ExpectConsistent(tree);
}

TEST(VTFocus, AskedAndAnnounced) {
  TBaseVTree tree(nullptr);
  tree.SetRootNodeCount(3);
  PVNode a = tree.GetFirstNode(), b = tree.GetNextSiblingNode(a);
  std::vector<PVNode> changed;
  bool veto = false;
  tree.OnFocusChanging = [&](TBaseVTree*, PVNode, PVNode, TColumnIndex, TColumnIndex, bool& allowed) {
    // Reads veto at the time of the call, so the test can switch from allowing to refusing without
    // a new handler.
    allowed = !veto;
  };
  tree.OnFocusChanged = [&](TBaseVTree*, PVNode n, TColumnIndex) { changed.push_back(n); };
  tree.FocusNode(a);
  tree.FocusNode(a);
  veto = true;
  tree.FocusNode(b);
  EXPECT_EQ(tree.FocusedNode(), a);
  // One entry for three calls: focusing the same node again is not announced, and neither is a
  // refused move.
  EXPECT_EQ(changed, std::vector<PVNode>{a});
  // Deleting the focused node moves the focus away without asking.
  tree.RemoveNode(a);
  EXPECT_EQ(tree.FocusedNode(), nullptr);
  // The veto is still on here. That the focus became nullptr, and was announced, shows that a
  // removal does not depend on the handler's consent.
  EXPECT_EQ(changed, (std::vector<PVNode>{a, nullptr}));
}

TEST(VTFocus, AColumnMoveAsksWithTheOldColumnFirst) {
  TBaseVTree tree(nullptr);
  for (int i = 0; i < 4; ++i)
    tree.Header()->Columns()->AppendColumn()->SetWidth(50);
  tree.SetRootNodeCount(2);
  tree.FocusNode(tree.GetFirstNode());
  // The starting column is set before the handlers exist, so it appears in neither list.
  tree.FocusColumn(0);
  // The handler refuses any move into column 3, judging by the new column.
  std::vector<std::pair<TColumnIndex, TColumnIndex>> asked;
  std::vector<TColumnIndex> announced;
  tree.OnFocusChanging = [&](TBaseVTree*, PVNode oldNode, PVNode newNode, TColumnIndex oldColumn,
                             TColumnIndex newColumn, bool& allowed) {
    EXPECT_EQ(oldNode, newNode);
    asked.emplace_back(oldColumn, newColumn);
    allowed = newColumn != 3;
  };
  tree.OnFocusChanged = [&](TBaseVTree*, PVNode, TColumnIndex c) { announced.push_back(c); };
  struct {
    // The column to move to, the old column the handler must be told, and the column focused
    // afterwards. In {3, 1, 1} the move from 1 to 3 is refused and the focus stays on 1, which is
    // why the next step again expects 1 as the old column.
    TColumnIndex to, oldAsked, focusedAfter;
  } const steps[] = {{2, 0, 2}, {1, 2, 1}, {3, 1, 1}, {0, 1, 0}, {3, 0, 0}};
  std::vector<TColumnIndex> wantAnnounced;
  for (const auto& s : steps) {
    size_t before = asked.size();
    tree.FocusColumn(s.to);
    // Each move must ask exactly once. This is an ASSERT because the next line reads the last
    // entry, which would otherwise belong to an earlier move or not exist.
    ASSERT_EQ(asked.size(), before + 1) << "move to " << s.to;
    EXPECT_EQ(asked.back(), std::make_pair(s.oldAsked, s.to)) << "move to " << s.to;
    EXPECT_EQ(tree.FocusedColumn(), s.focusedAfter) << "move to " << s.to;
    if (s.to != 3)
      wantAnnounced.push_back(s.to);
  }
  // The moves into column 3 are missing, so the announced columns are 2, 1 and 0.
  EXPECT_EQ(announced, wantAnnounced);
}

TEST(VTSelection, ClicksWithAndWithoutModifiers) {
  TBaseVTree tree(nullptr);
  tree.TreeOptions()->SetSelectionOptions(toMultiSelect);
  tree.SetRootNodeCount(6);
  std::vector<PVNode> n = AllNodes(tree);
  // The arguments are the previously focused node, the clicked node, and flags of which the first
  // extends a range and the second toggles one node. A plain click leaves only the clicked node
  // selected.
  tree.HandleClickSelection(nullptr, n[1], false, false, false);
  EXPECT_EQ(tree.GetSortedSelectionList(false), TNodeArray{n[1]});
  // The range runs from the anchor n[1] to n[4], and the anchor stays where it was, so the next
  // range click is measured from n[1] again.
  tree.HandleClickSelection(n[1], n[4], true, false, false);
  EXPECT_EQ(tree.GetSortedSelectionList(false), (TNodeArray{n[1], n[2], n[3], n[4]}));
  EXPECT_EQ(tree.RangeAnchor(), n[1]);
  // Shrinking the range keeps the anchor selected.
  tree.HandleClickSelection(n[4], n[2], true, false, false);
  EXPECT_EQ(tree.GetSortedSelectionList(false), (TNodeArray{n[1], n[2]}));
  // Toggling takes away the selected n[2] and leaves n[1] alone; toggling n[5] afterwards adds it
  // without clearing the rest.
  tree.HandleClickSelection(n[2], n[2], false, true, false);
  EXPECT_EQ(tree.GetSortedSelectionList(false), TNodeArray{n[1]});
  tree.HandleClickSelection(n[1], n[5], false, true, false);
  EXPECT_EQ(tree.GetSortedSelectionList(false), (TNodeArray{n[1], n[5]}));
  tree.SelectAllNodes(false);
  EXPECT_EQ(tree.SelectionCount(), 6);
  tree.DeselectAll();
  EXPECT_EQ(tree.SelectionCount(), 0);
  ExpectConsistent(tree);
}

// An editor that records what the tree asks of it.
class TFakeLink : public IVTEditLink {
public:
  // Points to the test's own list and is not owned, so the list has to outlive the link.
  std::vector<std::string>* Log;
  bool Accept = true;
  explicit TFakeLink(std::vector<std::string>* log) : Log(log) {}
  // Each method writes one word and reports a fixed result, so the order of the words is the order
  // in which the tree called them.
  bool PrepareForNode(TBaseVTree*, PVNode, TColumnIndex) override {
    Log->push_back("prepare");
    return Accept;
  }
  bool StartEdit() override {
    Log->push_back("start");
    return true;
  }
  bool FinishEdit() override {
    Log->push_back("finish");
    return true;
  }
  bool AbortEdit() override {
    Log->push_back("abort");
    return true;
  }
  void PlaceEditor(const TRect&) override { Log->push_back("place"); }
};

// Supplies the Form that serves as the tree's owner and parent.
class VTEditing : public TGuiTest {};

TEST_F(VTEditing, StartCommitAndCancel) {
  auto* tree = new TBaseVTree(Form);
  tree->SetParent(Form);
  tree->SetRootNodeCount(3);
  PVNode a = tree->GetFirstNode();
  std::vector<std::string> log;
  // Each edit gets a new link, but all of them write to the same log, so it is cleared between
  // edits.
  tree->OnCreateEditor = [&](TBaseVTree*, PVNode, TColumnIndex, std::shared_ptr<IVTEditLink>& link) {
    link = std::make_shared<TFakeLink>(&log);
  };
  // A wrong node would log a different word and so fail the comparison of the whole log.
  tree->OnEdited = [&](TBaseVTree*, PVNode n, TColumnIndex) { log.push_back(n == a ? "edited" : "edited?"); };
  tree->OnEditCancelled = [&](TBaseVTree*, TColumnIndex) { log.push_back("cancelled"); };
  // Not editable: nothing starts.
  EXPECT_FALSE(tree->StartNodeEdit(a, ColumnNone));
  // The refusal comes before any editor is prepared.
  EXPECT_TRUE(log.empty());
  tree->TreeOptions()->SetMiscOptions(tree->TreeOptions()->MiscOptions() | toEditable);
  EXPECT_TRUE(tree->StartNodeEdit(a, ColumnNone));
  EXPECT_TRUE(tree->EditInProgress());
  EXPECT_TRUE(tree->CommitNodeEdit());
  // The editor is placed before it is started, and the tree announces the edit only after the link
  // has finished.
  EXPECT_EQ(log, (std::vector<std::string>{"prepare", "place", "start", "finish", "edited"}));
  log.clear();
  EXPECT_TRUE(tree->StartNodeEdit(a, ColumnNone));
  EXPECT_TRUE(tree->CancelNodeEdit());
  EXPECT_FALSE(tree->EditInProgress());
  EXPECT_EQ(log, (std::vector<std::string>{"prepare", "place", "start", "abort", "cancelled"}));
  // A handler that gives no editor is an error, and no edit runs.
  tree->OnCreateEditor = [](TBaseVTree*, PVNode, TColumnIndex, std::shared_ptr<IVTEditLink>&) {};
  // A try block instead of EXPECT_THROW, because the help context of the exception has to be read.
  // FAIL is reached only when nothing was thrown.
  try {
    tree->StartNodeEdit(a, ColumnNone);
    FAIL();
  } catch (const EVTreeError& e) {
    EXPECT_EQ(e.HelpContext(), hcTFEditLinkIsNil);
  }
  // The exception must not leave the tree in its editing state.
  EXPECT_FALSE(tree->EditInProgress());
}

TEST(VTLifecycle, LoadingAndDestroying) {
  // Declared outside the block, because OnFreeNode fires while the tree is being destroyed and
  // still writes to it.
  std::set<PVNode> freed;
  {
    TBaseVTree tree(nullptr);
    tree.OnFreeNode = [&](TBaseVTree*, PVNode n) { freed.insert(n); };
    tree.BeginLoading();
    tree.SetRootNodeCount(5);
    // Between BeginLoading and EndLoading the count is only remembered; the rows come into being
    // at EndLoading.
    EXPECT_EQ(tree.GetFirstNodeNoInit(), nullptr);
    tree.EndLoading();
    EXPECT_EQ(AllNodes(tree).size(), 5u);
    ExpectConsistent(tree);
    tree.GetFirstNode();
    tree.GetLastNode();
  }
  // Of the five rows only the two initialised by GetFirstNode and GetLastNode are reported. Rows
  // that never went through initialisation are freed without the event.
  EXPECT_EQ(freed.size(), 2u);
}

class VTText : public TGuiTest {};

TEST_F(VTText, ShortenWithEllipsis) {
  HDC dc = CreateCompatibleDC(nullptr);
  // With a fixed pitch every letter has the same width, so the width of one letter is enough to
  // compute the others.
  HFONT font = CreateFontW(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, FIXED_PITCH, L"Courier New");
  HGDIOBJ old = SelectObject(dc, font);
  SIZE one{}, dots{};
  GetTextExtentPoint32W(dc, L"a", 1, &one);
  GetTextExtentPoint32W(dc, L"...", 3, &dots);
  // Exactly room for three letters and the dots.
  int width = 3 * one.cx + dots.cx;
  EXPECT_EQ(ShortenWithEllipsis(dc, L"abcdef", width, false), L"abc...");
  // The last argument selects which end is kept: false keeps the beginning of the text, true its
  // end.
  EXPECT_EQ(ShortenWithEllipsis(dc, L"abcdef", width, true), L"...def");
  // Room for the dots but for no letter gives an empty string, not bare dots.
  EXPECT_EQ(ShortenWithEllipsis(dc, L"abcdef", dots.cx, false), L"");
  EXPECT_EQ(ShortenWithEllipsis(dc, L"", 100, false), L"");

  // Measuring text of two lines, ended by CR LF or by a line separator.
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  // The second literal is split because b is a hexadecimal digit: written in one piece, the escape
  // would swallow both letters.
  for (const wchar_t* text : {L"a\r\nbb", L"a\x2028" L"bb", L"a\nbb"}) {
    // The rectangle starts with no height and far too wide. DT_CALCRECT must grow it to two lines
    // and shrink it to the longer line, the two letters bb.
    TRect r{10, 20, 500, 20};
    DrawWideTextFallback(dc, text, int(wcslen(text)), r, DT_CALCRECT, true);
    EXPECT_EQ(r.Bottom, 20 + 2 * tm.tmHeight);
    EXPECT_EQ(r.Right, 10 + 2 * one.cx);
  }
  TRect single{0, 0, 500, 0};
  // With DT_SINGLELINE the line feed no longer breaks the text, so the result is one line high.
  DrawWideTextFallback(dc, L"a\nbb", 4, single, DT_CALCRECT | DT_SINGLELINE, true);
  EXPECT_EQ(single.Bottom, tm.tmHeight);
  // The font has to be out of the device context before it is deleted, and the context gets its
  // original font back before it goes.
  SelectObject(dc, old);
  DeleteObject(font);
  DeleteDC(dc);
}

} // namespace

namespace {

class VTAnimation : public TGuiTest {};

TEST_F(VTAnimation, StepsCoverTheDistanceThenAFinalCall) {
  auto* tree = new TBaseVTree(Form);
  std::vector<std::pair<int, int>> calls;
  tree->RunAnimation(40, 20, [&](int step, int size) {
    calls.emplace_back(step, size);
    return true;
  });
  // Guarantees at least one step besides the final call, which the index calls.size() - 2 below
  // relies on.
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls.back(), (std::pair<int, int>{0, 0}));
  EXPECT_EQ(calls.front().first, 0);
  int covered = 0;
  // Stops before the last entry, the closing call with 0 and 0, which is not a step.
  for (size_t i = 0; i + 1 < calls.size(); ++i) {
    EXPECT_GT(calls[i].second, 0);
    covered += calls[i].second;
  }
  // The last step may overshoot the distance, but by no more than its own size. Three steps of 15
  // would cover 45, within the limit of 40 + 15.
  EXPECT_LE(covered, 40 + calls[calls.size() - 2].second);
  EXPECT_FALSE(tree->TreeStates() & tsInAnimation);
  // A zero duration, or an animation already running, does nothing.
  calls.clear();
  tree->RunAnimation(40, 0, [&](int step, int size) {
    calls.emplace_back(step, size);
    return true;
  });
  EXPECT_TRUE(calls.empty());
  // Sets the state by hand to imitate a running animation; the nested run must then return without
  // a single call.
  tree->SwitchStates(tsInAnimation, 0);
  tree->RunAnimation(40, 20, [&](int step, int size) {
    calls.emplace_back(step, size);
    return true;
  });
  EXPECT_TRUE(calls.empty());
}

TEST_F(VTAnimation, TogglingSlidesTheRowsBelow) {
  auto* tree = new TBaseVTree(Form);
  tree->SetParent(Form);
  tree->SetAnimationDuration(30);
  EXPECT_TRUE(tree->TreeOptions()->AnimationOptions() & toAnimatedToggle);
  tree->SetRootNodeCount(5);
  PVNode a = tree->GetFirstNode();
  tree->SetChildCount(a, 3);
  int animations = 0;
  tree->OnStateChange = [&](TBaseVTree*, TVTreeStates enter, TVTreeStates) {
    animations += (enter & tsInAnimation) != 0;
  };
  tree->ToggleExpansion(a);
  tree->ToggleExpansion(a);
  // One animation for opening and one for closing.
  EXPECT_EQ(animations, 2);
  ExpectConsistent(*tree);
  // A zero duration also clears toAnimatedToggle, so the third toggle changes the node without an
  // animation and the count stays at 2.
  tree->SetAnimationDuration(0);
  EXPECT_FALSE(tree->TreeOptions()->AnimationOptions() & toAnimatedToggle);
  tree->ToggleExpansion(a);
  EXPECT_EQ(animations, 2);
}

} // namespace

namespace {

TEST(VTSelection, RubberBandGrowsAndShrinks) {
  TBaseVTree tree(nullptr);
  tree.TreeOptions()->SetSelectionOptions(toMultiSelect);
  tree.SetRootNodeCount(10);
  std::vector<PVNode> n = AllNodes(tree);
  int changes = 0;
  tree.OnChange = [&](TBaseVTree*, PVNode node) {
    ++changes;
    // A band changes many nodes at once, so the change is announced without naming one.
    EXPECT_EQ(node, nullptr);
  };
  // HandleRubberBand acts only in this state, which is set by hand here in place of a mouse drag.
  tree.SwitchStates(tsDrawSelecting, 0);
  // The first application (no previous band) changes nothing.
  EXPECT_FALSE(tree.HandleRubberBand({}, {0, 5, 150, 20}, false));
  EXPECT_EQ(tree.SelectionCount(), 0);
  // Grown over three more rows, the band adds them; shrunk by one row, it
  // removes that one.
  EXPECT_TRUE(tree.HandleRubberBand({0, 5, 150, 20}, {0, 5, 150, 80}, false));
  EXPECT_EQ(tree.GetSortedSelectionList(false), (TNodeArray{n[2], n[3], n[4]}));
  // Row 4 begins at 72, below the new bottom of 60, and leaves the band; row 3, from 54 to 72,
  // still touches it.
  EXPECT_TRUE(tree.HandleRubberBand({0, 5, 150, 80}, {0, 5, 150, 60}, false));
  EXPECT_EQ(tree.GetSortedSelectionList(false), (TNodeArray{n[2], n[3]}));
  EXPECT_EQ(changes, 2);
  // Toggle mode flips the rows that enter.
  EXPECT_TRUE(tree.HandleRubberBand({0, 100, 150, 101}, {0, 50, 150, 101}, true));
  EXPECT_EQ(tree.GetSortedSelectionList(false), (TNodeArray{n[4]}));
  // A band left of the tree meets no row.
  EXPECT_FALSE(tree.HandleRubberBand({-50, 5, -10, 20}, {-50, 5, -10, 80}, false));
  ExpectConsistent(tree);
  // Without drawing nothing happens.
  tree.SwitchStates(0, tsDrawSelecting);
  EXPECT_FALSE(tree.HandleRubberBand({0, 5, 150, 60}, {0, 5, 150, 180}, false));
}

} // namespace

namespace {

// Opens the dispatchers the input, clipboard and drag handling will call.
class TOpenTree : public TBaseVTree {
public:
  using TBaseVTree::TBaseVTree;
  using TBaseVTree::DoDragAllowed;
  using TBaseVTree::DoGetCellIsEmpty;
  using TBaseVTree::DoGetPopupMenu;
  using TBaseVTree::DoIncrementalSearch;
  using TBaseVTree::DoKeyAction;
  using TBaseVTree::DoNodeCopying;
  using TBaseVTree::DoNodeMoving;
};

TEST(VTEvents, DispatcherDefaults) {
  TOpenTree tree(nullptr);
  tree.SetRootNodeCount(1);
  PVNode a = tree.GetFirstNode();
  WORD key = 'A';
  TShiftState shift{};
  // Without handlers.
  EXPECT_TRUE(tree.DoGetCellIsEmpty(a, 0));
  EXPECT_EQ(tree.DoIncrementalSearch(a, L"x"), 0);
  EXPECT_FALSE(tree.DoDragAllowed(a, 0));
  // True means that the tree goes on with its own handling of the key.
  EXPECT_TRUE(tree.DoKeyAction(key, shift));
  EXPECT_TRUE(tree.DoNodeCopying(a, nullptr));
  EXPECT_TRUE(tree.DoNodeMoving(a, nullptr));
  EXPECT_EQ(tree.DoGetPopupMenu(a, 0, {}), nullptr);
  // Handlers see the defaults and may change them.
  tree.OnGetCellIsEmpty = [](TBaseVTree*, PVNode, TColumnIndex, bool& e) {
    // The checks inside the handlers prove that each one receives the default from above before it
    // changes it.
    EXPECT_TRUE(e);
    e = false;
  };
  tree.OnDragAllowed = [](TBaseVTree*, PVNode, TColumnIndex, bool& allowed) {
    EXPECT_FALSE(allowed);
    allowed = true;
  };
  tree.OnKeyAction = [](TBaseVTree*, WORD& k, TShiftState&, bool& d) {
    EXPECT_TRUE(d);
    k = 'B';
    d = false;
  };
  EXPECT_FALSE(tree.DoGetCellIsEmpty(a, 0));
  EXPECT_TRUE(tree.DoDragAllowed(a, 0));
  EXPECT_FALSE(tree.DoKeyAction(key, shift));
  // The handler gets the key by reference, so its replacement reaches the caller's variable.
  EXPECT_EQ(key, 'B');
}

TEST(VTEvents, PopupMenuIsAskedUpTheAncestors) {
  TOpenTree tree(nullptr);
  tree.SetRootNodeCount(1);
  PVNode a = tree.GetFirstNode();
  tree.SetChildCount(a, 1);
  PVNode child = a->FirstChildLink;
  std::vector<PVNode> asked;
  tree.OnGetPopupMenu = [&](TBaseVTree*, PVNode n, TColumnIndex, TPoint, bool& askParent, TPopupMenu*&) {
    asked.push_back(n);
    // For a node the walk to the parent is preset. Without a node there is no parent to go on to,
    // so the flag starts as false.
    EXPECT_EQ(askParent, n != nullptr);
  };
  EXPECT_EQ(tree.DoGetPopupMenu(child, 0, {}), nullptr);
  // No handler gives a menu, so the walk goes on from the child to its parent and ends there; the
  // tree's root node is not asked.
  EXPECT_EQ(asked, (std::vector<PVNode>{child, a}));
  asked.clear();
  tree.DoGetPopupMenu(nullptr, 0, {});
  EXPECT_EQ(asked, std::vector<PVNode>{nullptr});
  // A handler that stops the walk is asked once.
  asked.clear();
  tree.OnGetPopupMenu = [&](TBaseVTree*, PVNode n, TColumnIndex, TPoint, bool& askParent, TPopupMenu*&) {
    asked.push_back(n);
    askParent = false;
  };
  tree.DoGetPopupMenu(child, 0, {});
  EXPECT_EQ(asked, std::vector<PVNode>{child});
}

} // namespace
