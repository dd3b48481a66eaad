// What the tree tests share: an independent check of every aggregate the
// tree keeps, recomputed by plain walks over the links.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <initializer_list>
#include <map>
#include <memory>

#include "platform/gui/Bitmaps.h"
#include "platform/gui/Ole.h"
#include "tests/GuiTesting.h"
#include "vtree/BaseVTree.h"
#include "vtree/VTClipboard.h"
#include "vtree/VTStringTree.h"

// Every node below the root in pre-order, by the links alone.
inline std::vector<PVNode> AllNodes(TBaseVTree& tree) {
  std::vector<PVNode> out;
  std::vector<PVNode> stack;
  for (PVNode c = tree.RootNode()->LastChildLink; c; c = c->PrevLink)
    stack.push_back(c);
  while (!stack.empty()) {
    PVNode n = stack.back();
    stack.pop_back();
    out.push_back(n);
    for (PVNode c = n->LastChildLink; c; c = c->PrevLink)
      stack.push_back(c);
  }
  return out;
}

inline bool IsLive(TBaseVTree& tree, PVNode node) {
  if (!node)
    return true;
  auto all = AllNodes(tree);
  return std::find(all.begin(), all.end(), node) != all.end();
}

// The shown rows in order: visible nodes whose ancestors are all expanded
// and visible.
inline void CollectRows(PVNode parent, std::vector<PVNode>& rows) {
  for (PVNode c = parent->FirstChildLink; c; c = c->NextLink) {
    if (!(c->NodeStates & nsVisible))
      continue;
    rows.push_back(c);
    if (c->NodeStates & nsExpanded)
      CollectRows(c, rows);
  }
}

inline std::vector<PVNode> ShownRows(TBaseVTree& tree) {
  std::vector<PVNode> rows;
  CollectRows(tree.RootNode(), rows);
  return rows;
}

struct TSums {
  uint64_t Count = 0;
  uint64_t Height = 0;
};

// Recomputes count and height of node's subtree and compares every stored
// field on the way; returns a description of the first difference.
inline std::string CheckSubtree(TBaseVTree& tree, PVNode node, TSums& sums, bool checkHidden) {
  uint32_t n = 0;
  PVNode prev = nullptr;
  TSums children;
  uint64_t visibleHeights = 0;
  bool anyVisible = false;
  for (PVNode c = node->FirstChildLink; c; c = c->NextLink) {
    if (c->ParentLink != node)
      return "parent link";
    if (c->PrevLink != prev)
      return "previous link";
    if (c->IndexInParent != n)
      return "index " + std::to_string(c->IndexInParent) + " at " + std::to_string(n);
    TSums s;
    std::string e = CheckSubtree(tree, c, s, checkHidden);
    if (!e.empty())
      return e;
    children.Count += s.Count;
    if (c->NodeStates & nsVisible) {
      visibleHeights += s.Height;
      anyVisible = true;
    }
    prev = c;
    ++n;
  }
  if (node->LastChildLink != prev)
    return "last child link";
  if (node->NumChildren != n)
    return "child count " + std::to_string(node->NumChildren) + " for " + std::to_string(n);
  if (n > 0 && !(node->NodeStates & nsHasChildren))
    return "children without nsHasChildren";
  sums.Count = 1 + children.Count;
  sums.Height = node->OwnHeight + ((node->NodeStates & nsExpanded) ? visibleHeights : 0);
  if (node->SubtreeCount != sums.Count)
    return "subtree count " + std::to_string(node->SubtreeCount) + " for " + std::to_string(sums.Count);
  if (node->SubtreeHeight != sums.Height)
    return "subtree height " + std::to_string(node->SubtreeHeight) + " for " + std::to_string(sums.Height);
  if (checkHidden && node != tree.RootNode()) {
    bool flag = (node->NodeStates & nsAllChildrenHidden) != 0;
    if (flag != (n > 0 && !anyVisible))
      return "all-children-hidden flag";
  }
  return {};
}

// Compares every aggregate of the tree with an independent computation;
// outside update brackets also the selection and the hidden-children flags.
inline void ExpectConsistent(TBaseVTree& tree, const std::string& where = {}) {
  SCOPED_TRACE(where);
  bool outside = tree.UpdateCount() == 0;
  TSums sums;
  std::string e = CheckSubtree(tree, tree.RootNode(), sums, outside);
  ASSERT_EQ(e, "");
  std::vector<PVNode> rows = ShownRows(tree);
  EXPECT_EQ(tree.FullyVisibleCount(), rows.size());
  std::vector<PVNode> all = AllNodes(tree);
  std::vector<PVNode> selected;
  for (PVNode n : all)
    if (n->NodeStates & nsSelected)
      selected.push_back(n);
  if (outside) {
    std::vector<PVNode> bySelection(tree.SelectionArray().begin(),
                                    tree.SelectionArray().begin() + tree.SelectionCount());
    std::vector<PVNode> byAddress = selected;
    std::sort(byAddress.begin(), byAddress.end(),
              [](PVNode a, PVNode b) { return reinterpret_cast<uintptr_t>(a) < reinterpret_cast<uintptr_t>(b); });
    EXPECT_EQ(bySelection, byAddress);
    EXPECT_EQ(tree.GetSortedSelectionList(false), selected);
    std::vector<PVNode> resolved;
    for (PVNode n : selected) {
      bool inside = false;
      for (PVNode p = n->ParentLink; p != tree.RootNode(); p = p->ParentLink)
        inside = inside || (p->NodeStates & nsSelected);
      if (!inside)
        resolved.push_back(n);
    }
    EXPECT_EQ(tree.GetSortedSelectionList(true), resolved);
  }
  // The visible walk agrees with the rows.
  std::vector<PVNode> walked;
  for (PVNode n = tree.GetFirstVisibleNodeNoInit(); n; n = tree.GetNextVisibleNodeNoInit(n))
    walked.push_back(n);
  EXPECT_EQ(walked, rows);
}

// A string tree whose captions live in a map: texts are asked of it and new
// texts (edits, loads, pastes) stored in it; the tree gets one top-level
// node per root text and multi-selection.
inline void UseCaptions(TCustomVStringTree& tree, std::map<PVNode, std::wstring>& captions,
                        std::initializer_list<const wchar_t*> roots) {
  tree.TreeOptions()->SetSelectionOptions(toMultiSelect);
  tree.OnGetText = [&captions](TBaseVTree*, PVNode node, TColumnIndex, TVSTTextType, std::wstring& text) {
    auto it = captions.find(node);
    if (it != captions.end())
      text = it->second;
  };
  tree.OnNewText = [&captions](TBaseVTree*, PVNode node, TColumnIndex, const std::wstring& text) {
    captions[node] = text;
  };
  tree.OnFreeNode = [&captions](TBaseVTree*, PVNode node) { captions.erase(node); };
  tree.SetRootNodeCount(uint32_t(roots.size()));
  PVNode n = tree.GetFirstNode();
  for (const wchar_t* text : roots) {
    captions[n] = text;
    n = tree.GetNextSiblingNode(n);
  }
}

// The captions of a node's children (the top level for nil).
inline std::vector<std::wstring> ChildTexts(TCustomVStringTree& tree, PVNode parent = nullptr) {
  std::vector<std::wstring> out;
  for (PVNode c = (parent ? parent : tree.RootNode())->FirstChildLink; c; c = c->NextLink)
    out.push_back(tree.FetchCellText(c, -1));
  return out;
}

// The n-th top-level node.
inline PVNode NthRoot(TBaseVTree& tree, int n) {
  PVNode c = tree.RootNode()->FirstChildLink;
  while (c && n-- > 0)
    c = c->NextLink;
  return c;
}

// Window tests of trees that reach OLE (the clipboard, drag and drop): OLE
// started on the main thread and the trees' formats registered first; at
// the end the clipboard let go of, then the trees freed while OLE still
// runs (a going tree flushes its data), then OLE stopped.
class TVTOleWindowTest : public TGuiTest {
protected:
  std::map<PVNode, std::wstring> Captions;

  void SetUp() override {
    TGuiTest::SetUp();
    ASSERT_TRUE(OleInitializeMainThread());
    ClipboardFormatList();
  }
  void TearDown() override {
    OleSetClipboard(nullptr);
    TGuiTest::TearDown();
    OleUninitializeMainThread();
  }
};

// Ends the process when a step takes longer than its limit: a hang in a
// test must fail the run, not stall it.
class TWatchdog {
public:
  TWatchdog(const char* what, int seconds) : FThread([this, what, seconds] {
      std::unique_lock<std::mutex> lock(FMutex);
      if (!FDone.wait_for(lock, std::chrono::seconds(seconds), [this] { return FFinished; })) {
        std::fprintf(stderr, "watchdog: %s took more than %d s\n", what, seconds);
        std::fflush(stderr);
        std::abort();
      }
    }) {}
  ~TWatchdog() {
    {
      std::lock_guard<std::mutex> lock(FMutex);
      FFinished = true;
    }
    FDone.notify_all();
    FThread.join();
  }

private:
  std::mutex FMutex;
  std::condition_variable FDone;
  bool FFinished = false;
  std::thread FThread;
};
// The formats a data object lists for reading, in its order.
inline std::vector<CLIPFORMAT> Enumerated(IDataObject* data) {
  std::vector<CLIPFORMAT> out;
  TComPtr<IEnumFORMATETC> e;
  if (data->EnumFormatEtc(DATADIR_GET, e.Put()) != S_OK)
    return out;
  FORMATETC f;
  ULONG fetched = 0;
  while (e->Next(1, &f, &fetched) == S_OK && fetched == 1)
    out.push_back(f.cfFormat);
  return out;
}

// The tree's header as it paints it, in a 32-bit bitmap as large as the
// header rectangle's far corner.
inline std::unique_ptr<TBitmap> HeaderPicture(TBaseVTree& tree) {
  TRect r = tree.HeaderRect();
  auto picture = std::make_unique<TBitmap>(r.Right, r.Bottom);
  picture->SetPixelFormat(pf32bit);
  tree.Header()->Columns()->PaintHeaderCells(picture->Canvas()->Handle(), r, tree.OffsetX());
  return picture;
}

// Pixels of colour inside r.
inline int CountColour(TBitmap& b, const TRect& r, TColor colour) {
  int n = 0;
  for (int y = r.Top; y < r.Bottom; ++y)
    for (int x = r.Left; x < r.Right; ++x)
      n += BitmapPixel(b, x, y) == colour;
  return n;
}

// Pixels that differ between two pictures of one size.
inline int DifferentPixels(TBitmap& a, TBitmap& b) {
  int n = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      n += BitmapPixel(a, x, y) != BitmapPixel(b, x, y);
  return n;
}
