// Long lists of new rows whose records are written only when first touched:
// a table of changes to such a list answers as a plain list of rows does,
// only the touched parts cost memory, and the background build reads a
// partly made list as a walk over the whole list does.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "platform/gui/Win.h"
#include "tests/GuiTesting.h"
#include "tests/vtree/VTTesting.h"
#include "vtree/VTNodePool.h"

namespace {

class VTLazyRows : public TGuiTest {};

// A tree whose nodes carry a tag the test gives them (0: never tagged).
class TTaggedTree : public TBaseVTree {
public:
  explicit TTaggedTree(TComponent* owner) : TBaseVTree(owner) { SetNodeDataSize(sizeof(uint32_t)); }
  uint32_t Tag(PVNode node) { return *GetNodeData<uint32_t>(node); }
  void SetTag(PVNode node, uint32_t tag) { *GetNodeData<uint32_t>(node) = tag; }
};

// The plain list: a top-level row with its tag, height, whether it is shown
// and how many shown children of the default height it has open below it.
struct TRow {
  uint32_t Tag = 0;
  uint32_t Height = 18;
  bool Visible = true;
  uint32_t OpenChildren = 0;
};

struct TModel {
  std::vector<TRow> Rows;
  uint64_t ContentHeight() const {
    uint64_t h = 0;
    for (const TRow& r : Rows)
      if (r.Visible)
        h += r.Height + uint64_t(r.OpenChildren) * 18;
    return h;
  }
  uint64_t ShownRows() const {
    uint64_t n = 0;
    for (const TRow& r : Rows)
      if (r.Visible)
        n += 1 + r.OpenChildren;
    return n;
  }
  // The top of a shown top-level row.
  uint32_t Top(size_t index) const {
    uint64_t y = 0;
    for (size_t i = 0; i < index; ++i)
      if (Rows[i].Visible)
        y += Rows[i].Height + uint64_t(Rows[i].OpenChildren) * 18;
    return uint32_t(y);
  }
};

// The top-level node at a model index, found by its position.
PVNode NodeAtRow(TTaggedTree& tree, const TModel& model, size_t index) {
  int top = -1;
  PVNode node = tree.GetNodeAtPosition(int(model.Top(index)), false, &top);
  EXPECT_EQ(top, int(model.Top(index))) << "row " << index;
  return node;
}

// What the tree says of itself without a walk over every row, against the
// model: counts, content height, shown rows, and rows found by position
// (tag, index, top) at the start, the end and around the places given.
void ExpectLikeModel(TTaggedTree& tree, const TModel& model, std::vector<size_t> around, const std::string& step) {
  SCOPED_TRACE(step);
  ASSERT_EQ(tree.ChildCount(nullptr), model.Rows.size());
  EXPECT_EQ(tree.RootNode()->SubtreeHeight - tree.RootNode()->OwnHeight, model.ContentHeight());
  EXPECT_EQ(tree.FullyVisibleCount(), model.ShownRows());
  around.push_back(0);
  around.push_back(model.Rows.size() - 1);
  for (size_t at : around)
    for (size_t i = at > 2 ? at - 2 : 0; i <= at + 2 && i < model.Rows.size(); ++i) {
      if (!model.Rows[i].Visible)
        continue;
      PVNode node = NodeAtRow(tree, model, i);
      ASSERT_NE(node, nullptr) << "row " << i;
      EXPECT_EQ(node->ParentLink, tree.RootNode()) << "row " << i;
      EXPECT_EQ(node->IndexInParent, i) << "row " << i;
      EXPECT_EQ(tree.Tag(node), model.Rows[i].Tag) << "row " << i;
      EXPECT_EQ(node->OwnHeight, model.Rows[i].Height) << "row " << i;
    }
}

} // namespace

TEST_F(VTLazyRows, ChangesToAPartlyMadeListAnswerAsAPlainList) {
  TTaggedTree tree(nullptr);
  tree.OnCompareNodes = [&](TBaseVTree*, PVNode a, PVNode b, TColumnIndex, int& result) {
    // Higher tags first; equal tags keep their order.
    result = int(tree.Tag(b)) - int(tree.Tag(a));
  };
  TModel model;
  size_t eager = 0; // the memory of the first 100,000 nodes made at once
  struct TStep {
    const char* Name;
    std::function<std::vector<size_t>()> Do;
  };
  uint32_t nextTag = 1;
  auto tagRow = [&](size_t index) {
    PVNode node = NodeAtRow(tree, model, index);
    tree.SetTag(node, nextTag);
    model.Rows[index].Tag = nextTag++;
    return node;
  };
  std::vector<TStep> steps = {
      {"100,000 rows",
       [&] {
         tree.SetRootNodeCount(100000);
         model.Rows.assign(100000, TRow{});
         eager = 100000 * size_t(64 + 8);
         return std::vector<size_t>{50000};
       }},
      {"a row near the start deleted",
       [&] {
         tree.DeleteNode(NodeAtRow(tree, model, 5));
         model.Rows.erase(model.Rows.begin() + 5);
         return std::vector<size_t>{5};
       }},
      {"a row inserted in the middle",
       [&] {
         PVNode node = tree.InsertNode(NodeAtRow(tree, model, 70000), amInsertBefore);
         tree.SetTag(node, nextTag);
         model.Rows.insert(model.Rows.begin() + 70000, TRow{nextTag++});
         return std::vector<size_t>{70000};
       }},
      {"a row made higher",
       [&] {
         tree.SetNodeHeight(tagRow(50000), 40);
         model.Rows[50000].Height = 40;
         return std::vector<size_t>{50000};
       }},
      {"a row hidden",
       [&] {
         tree.SetVisibleFlag(tagRow(30000), false);
         model.Rows[30000].Visible = false;
         return std::vector<size_t>{30000};
       }},
      {"3,000 children opened below a row",
       [&] {
         PVNode node = tagRow(90000);
         tree.SetChildCount(node, 3000);
         tree.SetExpanded(node, true);
         model.Rows[90000].OpenChildren = 3000;
         return std::vector<size_t>{90000};
       }},
      {"a row near the end moved to the start",
       [&] {
         PVNode node = tagRow(99000);
         tree.MoveNode(node, NodeAtRow(tree, model, 2), amInsertBefore, false);
         TRow row = model.Rows[99000];
         model.Rows.erase(model.Rows.begin() + 99000);
         model.Rows.insert(model.Rows.begin() + 2, row);
         return std::vector<size_t>{2, 99000};
       }},
      {"the last row deleted",
       [&] {
         tree.DeleteNode(tree.RootNode()->LastChildLink);
         model.Rows.pop_back();
         return std::vector<size_t>{};
       }},
      {"20,000 rows more",
       [&] {
         tree.SetRootNodeCount(uint32_t(model.Rows.size() + 20000));
         model.Rows.resize(model.Rows.size() + 20000);
         return std::vector<size_t>{model.Rows.size() - 20001};
       }},
      {"10,000 rows fewer",
       [&] {
         tree.SetRootNodeCount(uint32_t(model.Rows.size() - 10000));
         model.Rows.resize(model.Rows.size() - 10000);
         return std::vector<size_t>{};
       }},
  };
  for (const TStep& step : steps) {
    std::vector<size_t> around = step.Do();
    ExpectLikeModel(tree, model, around, step.Name);
    if (HasFatalFailure())
      return;
    // Only the places the lookups reached were made (a deletion later
    // renumbers, and so makes, every row after it).
    if (&step == &steps[0]) {
      EXPECT_LT(tree.NodeMemory(), eager / 4);
    }
  }

  tree.SortChildren(nullptr, 0, sdAscending, false);
  std::stable_sort(model.Rows.begin(), model.Rows.end(),
                   [](const TRow& a, const TRow& b) { return a.Tag > b.Tag; });
  ExpectLikeModel(tree, model, {3, 4, 5, 6}, "sorted by tag");

  // Every node now, by the links: the aggregates and the whole order.
  ExpectConsistent(tree, "after the table");
  std::vector<uint32_t> tags, expected;
  for (PVNode n = tree.RootNode()->FirstChildLink; n; n = n->NextLink)
    tags.push_back(tree.Tag(n));
  for (const TRow& r : model.Rows)
    expected.push_back(r.Tag);
  EXPECT_EQ(tags, expected);
}

// Running out of memory fails the step that adds a long list, with the
// error a caller can catch, and leaves the tree as it was; rows once added
// are read and written without asking the system for memory again, so a
// touch, which may come from anywhere, cannot fail.
struct TCommits {
  static inline bool Fail = false;
  static inline size_t Asked = 0;
  static bool Commit(size_t) {
    ++Asked;
    return !Fail;
  }
};

TEST_F(VTLazyRows, RunningOutOfMemoryFailsTheAdditionNotALaterTouch) {
  struct TRestore {
    ~TRestore() {
      NodeCommitHook = nullptr;
      TCommits::Fail = false;
    }
  } restore;
  NodeCommitHook = &TCommits::Commit;
  // A short list is made node by node: the memory runs out when it has
  // made part of the list. A long one is made lazily and asks at once.
  const uint32_t few = 500;
  for (uint32_t many : {1000u, 200000u}) {
    SCOPED_TRACE(std::to_string(many) + " rows added");
    TTaggedTree tree(nullptr);
    tree.SetRootNodeCount(few);
    for (PVNode n = tree.GetFirstNode(); n; n = tree.GetNextSiblingNode(n))
      tree.SetTag(n, n->IndexInParent + 1);

    TCommits::Fail = true;
    TCommits::Asked = 0;
    bool outOfMemory = false;
    try {
      tree.SetRootNodeCount(few + many);
    } catch (const std::bad_alloc&) {
      outOfMemory = true;
    }
    TCommits::Fail = false;
    ASSERT_TRUE(outOfMemory) << "adding " << many << " rows with no memory to commit went through";
    EXPECT_GT(TCommits::Asked, 0u);
    EXPECT_EQ(tree.RootNodeCount(), few);
    ExpectConsistent(tree, "after the failed addition");
    if (HasFatalFailure())
      return;
    tree.RefreshScrollBars(false);
    EXPECT_EQ(tree.RangeY(), int(few * 18));
    uint32_t index = 0;
    for (PVNode n = tree.GetFirstNode(); n; n = tree.GetNextSiblingNode(n), ++index)
      if (tree.Tag(n) != index + 1)
        FAIL() << "row " << index << " holds " << tree.Tag(n);
    EXPECT_EQ(index, few);

    // With memory again the rows are added; once made, touching them asks
    // the system for nothing.
    tree.SetRootNodeCount(few + many);
    TCommits::Asked = 0;
    index = 0;
    for (PVNode n = tree.GetFirstNode(); n; n = tree.GetNextSiblingNode(n), ++index) {
      if (index >= few)
        tree.SetTag(n, index + 1);
    }
    EXPECT_EQ(index, few + many);
    if (many > 1000) {
      EXPECT_EQ(TCommits::Asked, 0u) << "memory asked for while rows were touched";
    }
    index = 0;
    for (PVNode n = tree.GetFirstNode(); n; n = tree.GetNextSiblingNode(n), ++index)
      if (tree.Tag(n) != index + 1)
        FAIL() << "row " << index << " holds " << tree.Tag(n);
    ExpectConsistent(tree, "made and touched");
  }
}

TEST_F(VTLazyRows, UntouchedRowsAreLiveHandlesUntilDeletedAndWalksReachThemAll) {
  TTaggedTree tree(nullptr);
  tree.SetRootNodeCount(50000);
  PVNode last = tree.RootNode()->LastChildLink;
  EXPECT_TRUE(tree.IsLiveNode(last));
  // Walking backwards from the end and forwards from the start meet.
  uint32_t forward = 0, backward = 0;
  for (PVNode n = tree.GetFirstNodeNoInit(); n; n = n->NextLink)
    ++forward;
  for (PVNode n = last; n; n = n->PrevLink)
    ++backward;
  EXPECT_EQ(forward, 50000u);
  EXPECT_EQ(backward, 50000u);
  EXPECT_EQ(last->IndexInParent, 49999u);
  EXPECT_EQ(tree.GetLastNode(), last);
  tree.DeleteNode(last);
  EXPECT_FALSE(tree.IsLiveNode(last));
  // Cleared and filled again: the new rows answer as new.
  tree.Clear();
  tree.SetRootNodeCount(40000);
  EXPECT_EQ(tree.RootNode()->LastChildLink->IndexInParent, 39999u);
  ExpectConsistent(tree, "filled again");

  // Untouched rows cut from the end are dead handles; a focused one among
  // them loses the focus; a row that was touched keeps its place.
  PVNode dropped = tree.RootNode()->LastChildLink;
  PVNode touched = tree.GetFirstNode();
  for (int i = 0; i < 25000; ++i)
    touched = touched->NextLink;
  tree.SetRootNodeCount(30000);
  EXPECT_FALSE(tree.IsLiveNode(dropped));
  EXPECT_TRUE(tree.IsLiveNode(touched));
  EXPECT_EQ(tree.RootNode()->LastChildLink->IndexInParent, 29999u);
  EXPECT_EQ(tree.RootNode()->LastChildLink->NextLink, nullptr);
  ExpectConsistent(tree, "cut to 30,000");
  tree.SetRootNodeCount(60000);
  tree.FocusNode(tree.RootNode()->LastChildLink);
  tree.SetRootNodeCount(45000);
  EXPECT_EQ(tree.FocusedNode(), nullptr);
  ExpectConsistent(tree, "cut with the focus at the end");
  // Below a collapsed node and below an open one, cut and cleared.
  PVNode parent = tree.GetFirstNode();
  tree.SetChildCount(parent, 20000);
  tree.SetChildCount(parent, 5000);
  ExpectConsistent(tree, "collapsed parent cut");
  tree.SetExpanded(parent, true);
  tree.SetChildCount(parent, 30000);
  tree.SetChildCount(parent, 7000);
  ExpectConsistent(tree, "open parent cut");
  tree.SetChildCount(parent, 30000);
  tree.DeleteChildren(parent);
  ExpectConsistent(tree, "open parent cleared");
  tree.SetChildCount(parent, 30000);
  tree.Clear();
  EXPECT_EQ(tree.RootNode()->SubtreeCount, 1u);
  EXPECT_EQ(tree.FullyVisibleCount(), 0u);
}

TEST_F(VTLazyRows, TheBackgroundBuildOverAPartlyMadeListEqualsAWalk) {
  auto* tree = new TBaseVTree(Form);
  tree->SetParent(Form);
  tree->SetBounds(0, 0, 200, 200);
  tree->HandleNeeded();
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    tree->SetRootNodeCount(0);
    tree->BeginUpdate();
    tree->SetRootNodeCount(300000);
    // A few places made and changed before the build.
    PVNode n = tree->GetFirstNodeNoInit();
    for (int i = 0; i < 100000 * round; ++i)
      n = n->NextLink;
    tree->SetNodeHeight(n, 30);
    tree->SetChildCount(n, 5000);
    tree->SetExpanded(n, true);
    tree->EndUpdate();
    // While the thread walks, this thread makes other places by walking to
    // them.
    int found = 0;
    for (int y = 0; y < 5000000 && !(tree->TreeStates() & tsUseCache); y += 700000)
      found += tree->GetNodeAtPosition(y, false) != nullptr;
    EXPECT_GT(found, 0);
    ASSERT_TRUE(PumpUntil([&] { return (tree->TreeStates() & tsUseCache) != 0; }, 10000));
    std::vector<PVNode> rows = ShownRows(*tree);
    ASSERT_EQ(rows.size(), 305000u);
    const TCache& cache = tree->PositionCache();
    ASSERT_EQ(cache.size(), (rows.size() + 1999) / 2000);
    uint32_t top = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
      if (i % 2000 == 0) {
        EXPECT_EQ(cache[i / 2000].Node, rows[i]) << i;
        EXPECT_EQ(cache[i / 2000].AbsoluteTop, top) << i;
      }
      top += rows[i]->OwnHeight;
    }
  }
  delete tree;
}

