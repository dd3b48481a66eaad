// Toolbar timings: arranging a top dock of 8 toolbars with 20 items each
// after the form was resized (the dock's rows and every toolbar's own
// layout, chevrons included), and the toolbars' layouts alone.
#include <windows.h>

#include "bench/BenchSupport.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "commandbars/CbToolbar.h"
#include "platform/gui/Application.h"
#include "platform/gui/Forms.h"

namespace {

// Fills one dock on a form that is not shown with eight toolbars, then times three things on them:
// the dock's arrangement after a width change, the layouts alone under changing chevron limits,
// and a measuring call that repeats with the same arguments. The toolbars keep the state the
// earlier cases left, so the last figure is taken under the chevron limits set before it.
template <class F>
void Measure(const char* name, int count, const char* unit, F&& body) {
  bench::PrintMicrosecondsPerCall(name, 56, count, unit, true, body);
}

} // namespace

int main() {
  Application->Initialize(GetModuleHandleW(nullptr));
  TForm form(nullptr);
  form.SetBounds(0, 0, 1400, 600);
  form.HandleNeeded();
  auto* dock = new TCbDock(&form);
  dock->SetName("dockTop");
  static_cast<TWinControl*>(dock)->SetParent(&form);
  std::vector<TCbToolbar*> bars;
  for (int b = 0; b < 8; ++b) {
    auto* tb = new TCbToolbar(&form);
    tb->SetName("tbBench" + std::to_string(b));
    tb->BeginUpdate();
    for (int i = 0; i < 20; ++i) {
      if (i % 7 == 6) {
        tb->Items()->Add(new TCbSeparatorItem(&form));
        continue;
      }
      auto* item = new TCbItem(&form);
      item->SetCaption("T" + std::to_string(b) + "." + std::to_string(i));
      tb->Items()->Add(item);
    }
    tb->EndUpdate();
    // Integer division spreads the bars over rows 0, 0, 0, 1, 1, 1, 2, 2.
    tb->SetDockRow(b / 3);
    tb->SetDockPos(b * 40);
    tb->SetCurrentDock(dock);
    bars.push_back(tb);
  }
  const int widths[] = {1400, 900, 500, 1200, 700};
  Measure("Arrange a dock of 8 toolbars x 20 items after a resize", 200, "us/arrange", [&](int i) {
    // The added 5 keeps the index valid for the warm call: i = -1 gives 4, width 700, and i = 0
    // then gives 1400. Neighbouring widths differ, so each call is a real resize.
    form.SetBounds(0, 0, widths[(i + 5) % 5], 600);
    dock->ArrangeToolbars();
  });
  Measure("Lay out 8 toolbars x 20 items behind chevrons", 200, "us/8 layouts", [&](int i) {
    for (TCbToolbar* tb : bars) {
      // A third of each width gives limits of 466, 300, 166, 400 and 233.
      tb->View()->ChevronLimit = widths[(i + 5) % 5] / 3;
      tb->View()->InvalidatePositions();
      tb->View()->UpdatePositions();
    }
  });
  Measure("Measure 8 toolbars x 20 items for a place (no change)", 200, "us/8 layouts", [&](int) {
    for (TCbToolbar* tb : bars) {
      TPoint size;
      tb->ArrangeContents(false, plHorizontal, false, dock, size);
    }
  });
  return 0;
}
