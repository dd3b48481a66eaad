// Command-bar timings: opening a 30-item pop-up menu until its first paint
// is done, and laying out a 40-item toolbar view (measuring included).
#include <windows.h>

#include "bench/BenchSupport.h"

#include <chrono>
#include <cstdio>
#include <string>

#include "commandbars/CbItem.h"
#include "platform/gui/Application.h"

namespace {

template <class F>
void Measure(const char* name, int count, const char* unit, F&& body) {
  bench::PrintMicrosecondsPerCall(name, 48, count, unit, true, body);
}

class TBarWindow : public TCustomControl {
public:
  explicit TBarWindow(TComponent* owner) : TCustomControl(owner) {}
};

} // namespace

int main() {
  Application->Initialize(GetModuleHandleW(nullptr));

  TCbRootItem menu(nullptr);
  for (int i = 0; i < 30; ++i) {
    if (i % 8 == 7) {
      menu.Add(new TCbSeparatorItem(nullptr));
      continue;
    }
    auto* item = i == 3 || i == 11 ? static_cast<TCbCustomItem*>(new TCbSubmenuItem(nullptr)) : new TCbItem(nullptr);
    item->SetCaption("Menu item &" + std::to_string(i + 1) + (i % 5 == 0 ? "\tCtrl+F" + std::to_string(i % 9 + 1) : ""));
    if (i == 3 || i == 11)
      for (int j = 0; j < 5; ++j) {
        auto* sub = new TCbItem(nullptr);
        sub->SetCaption("Sub item " + std::to_string(j));
        item->Add(sub);
      }
    menu.Add(item);
  }
  Measure("Open a 30-item pop-up, first paint done", 200, "us/open", [&](int) {
    TCbPopupWindow* popup = menu.CreatePopup(nullptr, nullptr, false, false, false, Point(100, 100), cbpaLeft);
    UpdateWindow(popup->Handle());
    GdiFlush();
    delete popup;
  });

  // What the system itself takes to show and remove a top-level window of
  // that size: the floor under the figure above.
  Measure("Baseline: show and destroy a bare pop-up window", 200, "us/open", [&](int) {
    HWND w = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, L"STATIC", L"", WS_POPUP, 100, 100, 160, 480,
                             Application->Handle(), nullptr, nullptr, nullptr);
    SetWindowPos(w, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    UpdateWindow(w);
    GdiFlush();
    DestroyWindow(w);
  });

  TBarWindow bar(nullptr);
  bar.SetBounds(0, 0, 1200, 26);
  bar.SetParentWindow(Application->Handle());
  bar.HandleNeeded();
  TCbRootItem tools(nullptr);
  for (int i = 0; i < 40; ++i) {
    if (i % 6 == 5) {
      tools.Add(new TCbSeparatorItem(nullptr));
      continue;
    }
    auto* item = new TCbItem(nullptr);
    item->SetCaption("Tool " + std::to_string(i + 1));
    tools.Add(item);
  }
  TCbView view(nullptr, nullptr, &tools, &bar, true, false, true);
  view.ChevronLength = 12;
  Measure("Lay out a 40-item toolbar view", 2000, "us/layout", [&](int) {
    view.InvalidatePositions();
    view.UpdatePositions();
  });
  view.ChevronLimit = 600;
  Measure("Lay out a 40-item toolbar view behind a chevron", 2000, "us/layout", [&](int) {
    view.InvalidatePositions();
    view.UpdatePositions();
  });
  view.ChevronLimit = 0;
  view.WrapLimit = 400;
  Measure("Lay out a 40-item toolbar view wrapped at 400", 2000, "us/layout", [&](int) {
    view.InvalidatePositions();
    view.UpdatePositions();
  });
  return 0;
}
