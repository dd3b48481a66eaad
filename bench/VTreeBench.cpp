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

#include <psapi.h>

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

size_t PrivateBytes() {
  PROCESS_MEMORY_COUNTERS_EX counters{};
  counters.cb = sizeof(counters);
  GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof(counters));
  return counters.PrivateUsage;
}

void PaintScreen(TBenchTree& tree, HDC dc) { tree.PaintTo(dc, 0, 0); }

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

  double set = bench::BestMilliseconds(5, [&] {
    tree->SetRootNodeCount(0);
    tree->SetRootNodeCount(1000000);
  });
  std::printf("%-52s %8.2f ms\n", "Set 1,000,000 root nodes (from none)", set);
  double first = bench::BestMilliseconds(5, [&] {
    tree->SetRootNodeCount(0);
    tree->SetRootNodeCount(1000000);
    PaintScreen(*tree, dc);
  });
  std::printf("%-52s %8.2f ms\n", "  ... and paint the first screen (600 x 600)", first - set);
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

  // Memory: the pool's blocks, and the process's private bytes, per node.
  tree->SetRootNodeCount(0);
  size_t before = PrivateBytes();
  tree->SetRootNodeCount(1000000);
  size_t after = PrivateBytes();
  std::printf("%-52s %8.1f bytes\n", "Private bytes per node (no owner data)", double(after - before) / 1e6);
  std::printf("%-52s %8.1f bytes\n", "Node pool bytes per node", double(tree->NodeMemory()) / 1e6);
  tree->SetRootNodeCount(0);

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

  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  return 0;
}
