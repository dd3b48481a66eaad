// An owner-data list view of 31,102 rows (one per verse, two columns, the
// rows' texts made in OnData) on a hidden form: the time to show it (make
// the window, give the count, paint the first page) and to scroll a page
// and paint it, with the number of rows OnData was asked for. Best of 5.
#include <chrono>
#include <cstdio>
#include <string>

#include "bench/BenchSupport.h"
#include "platform/gui/Application.h"
#include "platform/gui/Forms.h"
#include "platform/gui/ListView.h"
#include "platform/gui/Win.h"

namespace {

// Paints the list as the screen would, into a memory bitmap.
void Paint(TListView* list, HDC dc) {
  list->PaintTo(dc, 0, 0);
}

} // namespace

int main() {
  Application->Initialize(GetModuleHandleW(nullptr));
  auto* form = new TForm(nullptr);
  form->SetBounds(0, 0, 400, 500);
  form->HandleNeeded();
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 300, 400);
  HGDIOBJ old = SelectObject(dc, bitmap);
  double show = 1e9, scroll = 1e9;
  int showRows = 0, scrollRows = 0;
  for (int run = 0; run < 5; ++run) {
    int asked = 0;
    auto start = std::chrono::steady_clock::now();
    auto* list = new TListView(form);
    list->SetViewStyle(vsReport);
    list->SetOwnerData(true);
    list->Columns()->Add()->SetCaption("Reference");
    list->Columns()->Add()->SetCaption("Hits");
    list->OnData = [&](TObject*, TListItem* item) {
      ++asked;
      item->SetCaption("Verse " + std::to_string(item->Index()));
      item->SubItems()->Add(std::to_string(item->Index() % 7));
    };
    list->SetParent(form);
    list->SetBounds(0, 0, 300, 400);
    list->Items()->SetCount(31102);
    Paint(list, dc);
    double t = bench::MillisecondsSince(start);
    if (t < show) show = t, showRows = asked;
    asked = 0;
    start = std::chrono::steady_clock::now();
    SendMessageW(list->Handle(), WM_VSCROLL, SB_PAGEDOWN, 0);
    Paint(list, dc);
    t = bench::MillisecondsSince(start);
    if (t < scroll) scroll = t, scrollRows = asked;
    delete list;
  }
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  std::printf("Owner-data list view of 31,102 rows: show %.2f ms (%d rows asked), scroll a page %.2f ms (%d rows "
              "asked) (best of 5)\n",
              show, showRows, scroll, scrollRows);
  delete form;
  return 0;
}
