// The virtual tree's transfers: saving a tree of a million nodes to a stream
// and loading it back, and exporting 100,000 rows of a string tree as HTML.
#include <cstdio>
#include <memory>
#include <string>

#include "bench/BenchSupport.h"
#include "platform/gui/Application.h"
#include "platform/rtl/Streams.h"
#include "vtree/VTStringTree.h"

int main() {
  Application->Initialize(GetModuleHandleW(nullptr));
  {
    // A million nodes: a thousand top-level nodes with a thousand children each.
    TBaseVTree tree(nullptr);
    tree.TreeOptions()->SetMiscOptions(tree.TreeOptions()->MiscOptions() & ~toInitOnSave);
    tree.SetRootNodeCount(1000);
    for (PVNode n = tree.RootNode()->FirstChildLink; n; n = n->NextLink) {
      tree.InitializeNode(n);
      tree.SetChildCount(n, 999);
    }
    for (PVNode n = tree.GetFirstNodeNoInit(); n; n = tree.GetNextNodeNoInit(n))
      n->NodeStates |= nsInitialized;
    TMemoryStream stream;
    double save = bench::BestMilliseconds(5, [&] {
      stream.Clear();
      tree.SaveTreeToStream(stream);
    });
    // The same into a stream that has its room already, and what touching
    // that much fresh memory once costs on its own: the part of the first
    // figure that is the system's, not the records'.
    int64_t bytes = stream.Size();
    double kept = bench::BestMilliseconds(5, [&] {
      stream.Seek(0, soFromBeginning);
      tree.SaveTreeToStream(stream);
    });
    double fresh = bench::BestMilliseconds(5, [&] {
      TMemoryStream block;
      block.SetSize(bytes);
      volatile char* p = static_cast<char*>(block.Memory());
      for (int64_t i = 0; i < bytes; i += 4096)
        p[i] = 1;
    });
    TBaseVTree copy(nullptr);
    double load = bench::BestMilliseconds(5, [&] {
      stream.Seek(0, soFromBeginning);
      copy.LoadTreeFromStream(stream);
    });
    std::printf("Save a tree of %u nodes to a stream (%lld bytes): %.1f ms (target < 200 ms)\n",
                unsigned(copy.RootNode()->SubtreeCount - 1), (long long)stream.Size(), save);
    std::printf("  of which: the same save into a stream that has its room %.1f ms, first touch of %lld bytes of fresh "
                "memory %.1f ms\n",
                kept, (long long)bytes, fresh);
    std::printf("Load it back from the stream: %.1f ms (target < 200 ms)\n", load);
  }
  {
    TVStringTree tree(nullptr);
    for (int i = 0; i < 3; ++i)
      tree.Header()->Columns()->AppendColumn()->SetText(L"Column " + std::to_wstring(i));
    tree.Header()->SetMainColumn(0);
    tree.OnGetText = [](TBaseVTree*, PVNode node, TColumnIndex column, TVSTTextType, std::wstring& text) {
      text = L"Row " + std::to_wstring(node->IndexInParent) + L" <" + std::to_wstring(column) + L"> & more";
    };
    tree.SetRootNodeCount(100000);
    size_t bytes = 0;
    double html = bench::BestMilliseconds(3, [&] { bytes = tree.ExportHtml(ensAll, L"").size(); });
    std::printf("Export 100,000 rows of 3 columns as HTML (%zu bytes): %.1f ms (target < 300 ms)\n", bytes, html);
  }
  return 0;
}
