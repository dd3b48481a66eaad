// The virtual tree: creating a million rows, painting the first and the last
// screen, sorting by text, and the memory a node costs.
#include <cstdio>
#include <cwchar>
#include <memory>
#include <string>

#include "bench/BenchSupport.h"
#include "platform/gui/Application.h"
#include "platform/gui/Bitmaps.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Win.h"
#include "vtree/BaseVTree.h"
#include "vtree/VTStringTree.h"


namespace {

struct TRowData {
  wchar_t Text[12];
};

// A tree that paints each row's text from its data.
class TBenchTree : public TBaseVTree {
public:
  using TBaseVTree::TBaseVTree;

protected:
  int NodeContentWidth(PVNode, TColumnIndex, TCanvas*) override { return 80; }
  void DoPaintNode(TVTPaintInfo& info) override {
    wchar_t text[16];
    int n = swprintf(text, 16, L"Row %u", info.Node->IndexInParent);
    TextOutW(info.Canvas->Handle(), info.ContentRect.Left + 2, info.ContentRect.Top + 2, text, n);
  }
};

// The process's committed private memory, summed over its address space.
size_t PrivateBytes() {
  size_t total = 0;
  MEMORY_BASIC_INFORMATION info{};
  for (char* p = nullptr; VirtualQuery(p, &info, sizeof(info)) == sizeof(info);
       p = static_cast<char*>(info.BaseAddress) + info.RegionSize)
    if (info.State == MEM_COMMIT && info.Type == MEM_PRIVATE)
      total += info.RegionSize;
  return total;
}

void PaintScreen(TBaseVTree& tree, HDC dc) { tree.PaintTo(dc, 0, 0); }

} // namespace

int main() {
  Application->Initialize(GetModuleHandleW(nullptr));
  TForm form(nullptr);
  form.SetBounds(0, 0, 800, 700);
  form.HandleNeeded();
  auto* tree = new TBenchTree(&form);
  tree->SetParent(&form);
  tree->SetBounds(0, 0, 600, 600);
  tree->HandleNeeded();
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 600, 600);
  HGDIOBJ old = SelectObject(dc, bitmap);
  PaintScreen(*tree, dc);

  // First, while no node of the process has touched memory: a new tree, its
  // count set and its first screen painted, as a user opening a list waits
  // for; then a million children of one node opened and painted.
  {
    auto* fresh = new TBenchTree(&form);
    fresh->SetParent(&form);
    fresh->SetBounds(0, 0, 600, 600);
    fresh->HandleNeeded();
    double shown = bench::BestMilliseconds(1, [&] {
      fresh->SetRootNodeCount(1000000);
      PaintScreen(*fresh, dc);
    });
    std::printf("%-52s %8.2f ms\n", "Fresh process: 1,000,000 rows set, first screen", shown);
    std::printf("%-52s %8.2f MB\n", "  node memory in use", double(fresh->NodeMemory()) / 1048576.0);
    double opened = bench::BestMilliseconds(1, [&] {
      PVNode top = fresh->GetFirstNode();
      fresh->SetChildCount(top, 1000000);
      fresh->SetExpanded(top, true);
      PaintScreen(*fresh, dc);
    });
    std::printf("%-52s %8.2f ms\n", "Fresh process: 1,000,000 children opened, painted", opened);
    std::printf("%-52s %8.2f MB\n", "  node memory in use", double(fresh->NodeMemory()) / 1048576.0);
    double freed = bench::BestMilliseconds(1, [&] { delete fresh; });
    std::printf("%-52s %8.2f ms\n", "  the tree of 2,000,000 nodes freed", freed);
  }

  // Each run starts from an empty tree; only the step named is timed.
  double set = 1e300, first = 1e300;
  for (int run = 0; run < 5; ++run) {
    tree->SetRootNodeCount(0);
    set = std::min(set, bench::BestMilliseconds(1, [&] { tree->SetRootNodeCount(1000000); }));
    first = std::min(first, bench::BestMilliseconds(1, [&] { PaintScreen(*tree, dc); }));
  }
  std::printf("%-52s %8.2f ms\n", "Set 1,000,000 root nodes (from none)", set);
  std::printf("%-52s %8.2f ms\n", "Paint the first screen (600 x 600)", first);
  // The anchors of the last filling come from the background validator; the
  // time until the tree uses them is the build on the thread plus its two
  // state messages.
  auto waitForCache = [](TBaseVTree& t) {
    while (!(t.TreeStates() & tsUseCache)) {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
      Application->ProcessMessages();
    }
  };
  double validated = bench::BestMilliseconds(1, [&] {
    tree->InvalidatePositionCache();
    tree->StartCacheValidation();
    waitForCache(*tree);
  });
  std::printf("%-52s %8.2f ms\n", "Position cache of 1,000,000 rows built on the thread", validated);
  double last = bench::BestMilliseconds(5, [&] {
    tree->SetOffsetY(0);
    tree->SetOffsetY(-(tree->RangeY() - tree->ClientHeight()));
    PaintScreen(*tree, dc);
  });
  std::printf("%-52s %8.2f ms\n", "Scroll to the last node and paint", last);
  double rect = bench::BestMilliseconds(5, [&] {
    PVNode n = tree->RootNode()->LastChildLink;
    if (tree->GetNodeRect(n, ColumnNone, false).IsEmpty())
      std::printf("no rectangle\n");
  });
  std::printf("%-52s %8.3f ms\n", "Rectangle of the last of 1,000,000 rows", rect);
  // 700,000 rows go from the end of a window scrolled to the last row: at
  // the top level and below an expanded node.
  auto shrink = [&](PVNode parent) {
    tree->SetChildCount(parent, 1000000);
    tree->SetOffsetY(-(tree->RangeY() - tree->ClientHeight()));
    PaintScreen(*tree, dc);
    return bench::BestMilliseconds(1, [&] {
      tree->SetChildCount(parent, 300000);
      PaintScreen(*tree, dc);
    });
  };
  std::printf("%-52s %8.2f ms\n", "Shrink 1,000,000 root nodes to 300,000 and paint", shrink(nullptr));
  tree->SetRootNodeCount(1);
  PVNode top = tree->RootNode()->FirstChildLink;
  tree->SetChildCount(top, 1);
  tree->SetExpanded(top, true);
  std::printf("%-52s %8.2f ms\n", "Shrink 1,000,000 children to 300,000 and paint", shrink(top));

  // Memory and the first filling of a new tree, whose pages are fresh from
  // the system (under Wine first touches of pages dominate this figure).
  tree->SetRootNodeCount(0);
  auto* fresh = new TBenchTree(&form);
  size_t before = PrivateBytes();
  double cold = bench::BestMilliseconds(1, [&] { fresh->SetRootNodeCount(1000000); });
  size_t after = PrivateBytes();
  std::printf("%-52s %8.2f ms\n", "Set 1,000,000 root nodes in a new tree (fresh pages)", cold);
  std::printf("%-52s %8.1f bytes\n", "Private bytes per node (no owner data)", double(after - before) / 1e6);
  std::printf("%-52s %8.1f bytes\n", "Node pool bytes per node", double(fresh->NodeMemory()) / 1e6);
  delete fresh;
  // What a user waits for: a new tree with its window, the count set and the
  // first screen painted. Each run is a tree of its own, so its pages are
  // fresh from the system.
  {
    std::vector<double> times;
    for (int run = 0; run < 5; ++run) {
      auto* shown = new TBenchTree(&form);
      shown->SetParent(&form);
      shown->SetBounds(0, 0, 600, 600);
      shown->HandleNeeded();
      times.push_back(bench::BestMilliseconds(1, [&] {
        shown->SetRootNodeCount(1000000);
        PaintScreen(*shown, dc);
      }));
      delete shown;
    }
    bench::PrintBestAndMedian("New tree: 1,000,000 rows set, first screen", times);
  }

  // Sorting 100,000 nodes by their text.
  tree->SetNodeDataSize(sizeof(TRowData));
  unsigned seed = 12345;
  tree->OnInitNode = [&](TBaseVTree* t, PVNode, PVNode node, TVTInitialStates&) {
    seed = seed * 1103515245u + 12345u;
    swprintf(t->GetNodeData<TRowData>(node)->Text, 12, L"%08u", (seed >> 4) % 100000000u);
  };
  tree->OnCompareNodes = [](TBaseVTree* t, PVNode a, PVNode b, TColumnIndex, int& result) {
    result = std::wcscmp(t->GetNodeData<TRowData>(a)->Text, t->GetNodeData<TRowData>(b)->Text);
  };
  double sort = 1e300;
  for (int run = 0; run < 5; ++run) {
    tree->SetRootNodeCount(0);
    tree->SetRootNodeCount(100000);
    tree->ValidateChildList(nullptr, false);
    sort = std::min(sort, bench::BestMilliseconds(1, [&] { tree->SortChildren(nullptr, 0, sdAscending, false); }));
  }
  std::printf("%-52s %8.2f ms\n", "Sort 100,000 nodes by text", sort);

  // The keyboard in a string tree of 1,000,000 rows with four columns: a
  // Page Down step is the key's work (focus, selection, scrolling) and the
  // paint of the screen that follows.
  tree->SetRootNodeCount(0);
  auto* strings = new TVStringTree(&form);
  strings->SetParent(&form);
  strings->SetBounds(0, 0, 600, 600);
  for (int i = 0; i < 4; ++i)
    strings->Header()->Columns()->AppendColumn()->SetWidth(140);
  strings->Header()->SetOptions(strings->Header()->Options() | hoVisible | hoAutoResize);
  strings->OnGetText = [](TBaseVTree*, PVNode node, TColumnIndex column, TVSTTextType, std::wstring& text) {
    wchar_t buffer[32];
    swprintf(buffer, 32, L"Row %u, column %d", node->IndexInParent, column);
    text = buffer;
  };
  strings->HandleNeeded();
  strings->SetRootNodeCount(1000000);
  waitForCache(*strings); // as the message loop would have let it
  strings->FocusNode(strings->GetFirstNode());
  PaintScreen(*strings, dc);
  const int steps = 200;
  auto pageDown = [&] {
    for (int i = 0; i < steps; ++i) {
      strings->Perform(WM_KEYDOWN, VK_NEXT, 0);
      PaintScreen(*strings, dc);
    }
  };
  double page = bench::BestMilliseconds(3, [&] {
    strings->FocusNode(strings->GetFirstNode());
    pageDown();
  }) / steps;
  std::printf("%-52s %8.3f ms\n", "Page Down and paint, 1,000,000 rows (a step)", page);
  double keyOnly = bench::BestMilliseconds(3, [&] {
    strings->FocusNode(strings->GetFirstNode());
    for (int i = 0; i < steps; ++i)
      strings->Perform(WM_KEYDOWN, VK_NEXT, 0);
  }) / steps;
  std::printf("%-52s %8.3f ms\n", "  of which the key alone", keyOnly);
  {
    double paintOnly = bench::BestMilliseconds(3, [&] {
      for (int i = 0; i < steps; ++i)
        PaintScreen(*strings, dc);
    }) / steps;
    std::printf("%-52s %8.3f ms\n", "  of which the paint alone", paintOnly);
    // What the system's calls alone cost for the same screen: each row
    // filled in a row bitmap, each cell clipped, measured and drawn, the row
    // copied out; the tree's paint cannot be cheaper than this.
    int rowH = int(strings->DefaultNodeHeight()), rowW = strings->ClientWidth();
    int rows = (strings->ClientHeight() + rowH - 1) / rowH;
    HDC rowDC = CreateCompatibleDC(dc);
    HBITMAP rowBmp = CreateCompatibleBitmap(dc, rowW, rowH);
    SelectObject(rowDC, rowBmp);
    SelectObject(rowDC, GetStockObject(DEFAULT_GUI_FONT));
    double floor = bench::BestMilliseconds(3, [&] {
      for (int i = 0; i < steps; ++i)
        for (int r = 0; r < rows; ++r) {
          RECT all{0, 0, rowW, rowH};
          FillRect(rowDC, &all, (HBRUSH)GetStockObject(WHITE_BRUSH));
          SetBkMode(rowDC, TRANSPARENT);
          for (int c = 0; c < 4; ++c) {
            wchar_t buffer[32];
            int n = swprintf(buffer, 32, L"Row %u, column %d", 1000 + r, c);
            SIZE sz;
            GetTextExtentPoint32W(rowDC, buffer, n, &sz);
            RECT cell{c * 140 + 4, 0, c * 140 + 136, rowH};
            int saved = SaveDC(rowDC);
            IntersectClipRect(rowDC, c * 140, 0, c * 140 + 140, rowH);
            DrawTextW(rowDC, buffer, n, &cell, DT_NOPREFIX | DT_VCENTER | DT_SINGLELINE | DT_LEFT);
            RestoreDC(rowDC, saved);
          }
          BitBlt(dc, 0, r * rowH, rowW, rowH, rowDC, 0, 0, SRCCOPY);
        }
    }) / steps;
    std::printf("%-52s %8.3f ms\n", "The same screen with the system's calls alone", floor);
    DeleteDC(rowDC);
    DeleteObject(rowBmp);
  }
  double pageEnd = bench::BestMilliseconds(3, [&] {
    strings->FocusNode(strings->GetLastNode());
    for (int i = 0; i < steps; ++i) {
      strings->Perform(WM_KEYDOWN, VK_PRIOR, 0);
      PaintScreen(*strings, dc);
    }
  }) / steps;
  std::printf("%-52s %8.3f ms\n", "Page Up and paint near the end (a step)", pageEnd);

  // Type-ahead over 100,000 rows: the one match is the last row, so a step
  // compares every row's text.
  strings->SetRootNodeCount(0);
  strings->OnGetText = [](TBaseVTree*, PVNode node, TColumnIndex, TVSTTextType, std::wstring& text) {
    if (node->IndexInParent == 99999)
      text = L"zebra";
    else {
      wchar_t buffer[16];
      swprintf(buffer, 16, L"a%06u", node->IndexInParent);
      text = buffer;
    }
  };
  strings->SetRootNodeCount(100000);
  waitForCache(*strings);
  strings->SetIncrementalSearch(isAll);
  double search = bench::BestMilliseconds(5, [&] {
    strings->SetIncrementalSearch(isNone); // forgets the last search
    strings->SetIncrementalSearch(isAll);
    strings->FocusNode(strings->GetFirstNode());
    strings->DoIncrementalSearchStep(L'z');
  });
  if (strings->FocusedNode() != strings->GetLastNode())
    std::printf("type-ahead missed\n");
  std::printf("%-52s %8.2f ms\n", "Type-ahead step over 100,000 rows", search);

  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  return 0;
}
