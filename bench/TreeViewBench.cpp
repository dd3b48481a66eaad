// A tree view of 10,000 nodes (100 books of 99 verses, a node class of its
// own) on a hidden form: the time to build it inside one BeginUpdate and
// EndUpdate, to expand every book, to sort it, to re-make its window with
// every node's state, to paint it and to clear it. Best of 5 runs each.
#include <chrono>
#include <cstdio>
#include <string>

#include "bench/BenchSupport.h"
#include "platform/gui/Application.h"
#include "platform/gui/Forms.h"
#include "platform/gui/TreeView.h"
#include "platform/gui/Win.h"

namespace {

class TVerseNode : public TTreeNode {
public:
  explicit TVerseNode(TTreeNodes* owner) : TTreeNode(owner) {}
  int Verse = 0;
};

class TVerseTree : public TTreeView {
public:
  explicit TVerseTree(TComponent* owner) : TTreeView(owner) {}

protected:
  TTreeNode* CreateNode() override { return new TVerseNode(Items()); }
};

struct TTimes {
  double Build = 1e9, Expand = 1e9, Sort = 1e9, Recreate = 1e9, Paint = 1e9, Clear = 1e9;
};

void Keep(double& best, double t) {
  if (t < best) best = t;
}

void Run(TForm* form, TTimes& best) {
  auto* tree = new TVerseTree(form);
  tree->SetParent(form);
  tree->SetBounds(0, 0, 300, 400);
  tree->HandleNeeded();
  TTreeNodes* nodes = tree->Items();
  auto start = std::chrono::steady_clock::now();
  nodes->BeginUpdate();
  for (int book = 99; book >= 0; --book) {
    TTreeNode* root = nodes->Add(nullptr, "Book " + std::to_string(book));
    for (int verse = 1; verse < 100; ++verse)
      static_cast<TVerseNode*>(nodes->AddChild(root, std::to_string(verse)))->Verse = book * 100 + verse;
  }
  nodes->EndUpdate();
  Keep(best.Build, bench::MillisecondsSince(start));
  start = std::chrono::steady_clock::now();
  tree->FullExpand();
  Keep(best.Expand, bench::MillisecondsSince(start));
  start = std::chrono::steady_clock::now();
  tree->AlphaSort(true);
  Keep(best.Sort, bench::MillisecondsSince(start));
  start = std::chrono::steady_clock::now();
  tree->RecreateWnd();
  Keep(best.Recreate, bench::MillisecondsSince(start));
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 300, 400);
  HGDIOBJ old = SelectObject(dc, bitmap);
  start = std::chrono::steady_clock::now();
  tree->PaintTo(dc, 0, 0);
  Keep(best.Paint, bench::MillisecondsSince(start));
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  start = std::chrono::steady_clock::now();
  nodes->Clear();
  Keep(best.Clear, bench::MillisecondsSince(start));
  delete tree;
}

} // namespace

int main() {
  Application->Initialize(GetModuleHandleW(nullptr));
  auto* form = new TForm(nullptr);
  form->SetBounds(0, 0, 400, 500);
  form->HandleNeeded();
  TTimes best;
  for (int run = 0; run < 5; ++run) Run(form, best);
  std::printf("Tree view of 10,000 nodes: build %.1f ms (target under 100), expand all %.1f ms, sort %.1f ms, "
              "re-make the window %.1f ms, paint %.1f ms, clear %.1f ms (best of 5)\n",
              best.Build, best.Expand, best.Sort, best.Recreate, best.Paint, best.Clear);
  delete form;
  return 0;
}
