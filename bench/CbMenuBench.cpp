// Command-bar timings: opening a 30-item pop-up menu until its first paint
// is done, painting the open menu again, painting a 30-button toolbar with
// images, checked buttons and drop-down arrows, and laying out a 40-item
// toolbar view (measuring included).
#include <windows.h>

#include "bench/BenchSupport.h"

#include <chrono>
#include <cstdio>
#include <string>

#include "commandbars/CbItem.h"
#include "platform/gui/Application.h"
#include "platform/gui/Bitmaps.h"

namespace {

// Builds a pop-up menu and two sets of toolbar items once, then prints the mean time of opening,
// painting and laying them out. Measure hands each case to the shared timing helper with a warm
// call first, so what the first use creates stays out of the figure. Painting cases draw into a
// memory bitmap, which leaves window work out; layout cases mark the positions stale and work them
// out again. The three layout figures share one view whose limits are changed between them, so
// their order matters.
template <class F>
void Measure(const char* name, int count, const char* unit, F&& body) {
  bench::PrintMicrosecondsPerCall(name, 48, count, unit, true, body);
}

// A bare control that adds nothing to its base class; it gives the toolbar views a window to
// belong to without a real toolbar's own work.
class TBarWindow : public TCustomControl {
public:
  explicit TBarWindow(TComponent* owner) : TCustomControl(owner) {}
};

} // namespace

int main() {
  Application->Initialize(GetModuleHandleW(nullptr));

  TCbRootItem menu(nullptr);
  for (int i = 0; i < 30; ++i) {
    // Separators fall at 7, 15 and 23, so the 30 entries are 3 separators, 2 submenus and 25 plain
    // items.
    if (i % 8 == 7) {
      menu.Add(new TCbSeparatorItem(nullptr));
      continue;
    }
    auto* item = i == 3 || i == 11 ? static_cast<TCbCustomItem*>(new TCbSubmenuItem(nullptr)) : new TCbItem(nullptr);
    // Every fifth caption carries a shortcut after a tab, so the shortcut column is measured as
    // well: i = 10 gives "Menu item &11" and "Ctrl+F2".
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
    // UpdateWindow has the pending paint done at once instead of leaving it to the message queue,
    // and GdiFlush carries out the batched drawing before the clock stops. The deletion below is
    // inside the timed call too.
    UpdateWindow(popup->Handle());
    GdiFlush();
    delete popup;
  });

  {
    TCbPopupWindow* popup = menu.CreatePopup(nullptr, nullptr, false, false, false, Point(100, 100), cbpaLeft);
    UpdateWindow(popup->Handle());
    RECT r{};
    GetClientRect(popup->Handle(), &r);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // Made from the screen's DC, because a new memory DC holds a monochrome bitmap and a bitmap
    // compatible with that would have no colours.
    HBITMAP bmp = CreateCompatibleBitmap(screen, r.right, r.bottom);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bmp);
    Measure("Paint the open 30-item pop-up into a bitmap", 500, "us/paint", [&](int) {
      popup->View()->DrawViewers(dc);
      GdiFlush();
    });
    // The bitmap must be out of the DC before it can be deleted.
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
    delete popup;
  }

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

  {
    TBarWindow strip(nullptr);
    strip.SetBounds(0, 0, 1600, 30);
    strip.SetParentWindow(Application->Handle());
    strip.HandleNeeded();
    TCbImageList images(nullptr, 16, 16);
    for (int i = 0; i < 8; ++i) {
      TBitmap b;
      b.SetSize(16, 16);
      // For i from 0 to 7 red runs from 0 to 210 and green from 200 down to 60, so both stay
      // within a byte. Blue is 90 throughout, so no square matches the mask colour given below.
      b.Canvas()->Brush()->SetColor(static_cast<TColor>(RGB(30 * i, 200 - 20 * i, 90)));
      b.Canvas()->FillRect(TRect(0, 0, 16, 16));
      images.AddMasked(b, 0xFF00FF);
    }
    TCbRootItem buttons(nullptr);
    buttons.SetSubMenuImages(&images);
    for (int i = 0; i < 30; ++i) {
      auto* item = i % 5 == 4 ? static_cast<TCbCustomItem*>(new TCbSubmenuItem(nullptr)) : new TCbItem(nullptr);
      item->SetImageIndex(i % 8);
      if (i % 3 == 0) item->SetCaption("Button " + std::to_string(i + 1));
      if (i % 7 == 2) item->SetChecked(true);
      if (i % 5 == 4) item->SetOptions(cboDropdownArrow);
      // i % 10 == 9 is a subset of i % 5 == 4, so the split style lands on submenu items alone: 9,
      // 19 and 29. The flag is added to the style the item already has.
      if (i % 10 == 9) item->SetItemStyle(static_cast<TCbItemStyleFlags>(item->ItemStyle() | tsSplitButton));
      buttons.Add(item);
    }
    // Declared after the items, the images and the strip, so it is destroyed before what it points
    // to.
    TCbView view(nullptr, nullptr, &buttons, &strip, true, false, true);
    view.UpdatePositions();
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, 1600, 30);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bmp);
    Measure("Paint a 30-button toolbar into a bitmap", 500, "us/paint", [&](int) {
      view.DrawViewers(dc);
      GdiFlush();
    });
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
  }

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
    // Without this, a repeat could rest on the positions left by the call before.
    view.InvalidatePositions();
    view.UpdatePositions();
  });
  view.ChevronLimit = 600;
  Measure("Lay out a 40-item toolbar view behind a chevron", 2000, "us/layout", [&](int) {
    view.InvalidatePositions();
    view.UpdatePositions();
  });
  // The view is the one used above, so the limit of 600 is cleared first; otherwise both limits
  // would be set for the wrapped figure.
  view.ChevronLimit = 0;
  view.WrapLimit = 400;
  Measure("Lay out a 40-item toolbar view wrapped at 400", 2000, "us/layout", [&](int) {
    view.InvalidatePositions();
    view.UpdatePositions();
  });
  return 0;
}
