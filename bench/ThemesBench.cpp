// Themed painting and theme switching: a 30-button toolbar and a 30-row
// pop-up painted through the Default theme into a memory bitmap, and a theme
// switch heard by a toolbar, a menu bar and a dock that lay themselves out
// and repaint on the three steps, as the themed bars do.
#include <windows.h>

#include "bench/BenchSupport.h"

#include <string>

#include "commandbars/CbToolbar.h"
#include "platform/gui/Application.h"
#include "platform/gui/Bitmaps.h"
#include "platform/gui/Forms.h"
#include "platform/gui/ImageLists.h"
#include "platform/rtl/Units.h"
#include "themes/CbxDefaultTheme.h"
#include "themes/CbxDraw.h"
#include "themes/CbxItems.h"
#include "themes/CbxNexus.h"
#include "themes/RegisterUnits.h"

namespace {

// The mean over all calls, and the mean of the least disturbed tenth of
// them: the machine is shared by several builds.
template <class F>
void Measure(const char* name, int count, const char* unit, F&& body) {
  bench::PrintMicrosecondsPerCall(name, 60, count, unit, true, body);
  int batch = std::max(1, count / 10), i = 0;
  double best = bench::BestMilliseconds(10, [&] {
    for (int k = 0; k < batch; ++k) body(i++);
  });
  std::printf("%-60s %10.2f %s (best tenth)\n", name, best * 1000.0 / batch, unit);
}

// Paints every viewer of view into a bitmap of its size.
void PaintView(TCbView* view, TBitmap& target) {
  HDC dc = target.Canvas()->Handle();
  FillRectColor(dc, TRect{0, 0, target.Width(), target.Height()}, CurrentTheme->GetViewBackColor(0x1001));
  view->DrawViewers(dc);
  GdiFlush();
}

TSize ViewExtent(TCbView* view) {
  view->EnsureLayout();
  TSize size{1, 1};
  for (int i = 0; i < view->ViewerCount(); ++i) {
    size.cx = std::max<long>(size.cx, view->Viewers(i)->BoundsRect.Right);
    size.cy = std::max<long>(size.cy, view->Viewers(i)->BoundsRect.Bottom);
  }
  return size;
}

} // namespace

int main() {
  Application->Initialize(GetModuleHandleW(nullptr));
  TUnitRegistry units;
  themes::RegisterUnits(units);
  units.InitializeAll();
  RegisterTheme("Alternate", MakeDefaultTheme);

  TImageList images(nullptr, 16, 16);
  TBitmap icon(16, 16, pf32bit);
  FillRectColor(icon.Canvas()->Handle(), TRect{0, 0, 16, 16}, 0x00C000);
  FillRectColor(icon.Canvas()->Handle(), TRect{4, 4, 12, 12}, clFuchsia);
  images.AddMasked(icon, clFuchsia);

  TForm form(nullptr);
  form.SetBounds(0, 0, 1600, 500);
  auto* dock = new TCbDock(&form);
  dock->SetName("dockTop");
  static_cast<TWinControl*>(dock)->SetParent(&form);
  auto* menuBar = new TCbToolbar(&form);
  menuBar->SetName("tbMenu");
  menuBar->SetMenuBar(true);
  for (const char* caption : {"&File", "&Edit", "&View", "&Search", "&Notes", "&Tools", "&Window", "&Help"}) {
    auto* top = new TCbxSubmenuItem(&form);
    top->SetCaption(caption);
    top->Add(new TCbxItem(&form));
    menuBar->Items()->Add(top);
  }
  menuBar->SetCurrentDock(dock);
  auto* toolbar = new TCbToolbar(&form);
  toolbar->SetName("tbMain");
  toolbar->SetImages(&images);
  toolbar->BeginUpdate();
  for (int i = 0; i < 30; ++i) {
    TCbCustomItem* item;
    if (i % 10 == 9) {
      item = new TCbxSeparatorItem(&form);
    } else {
      auto* button = new TCbxItem(&form);
      button->SetCaption("B" + std::to_string(i));
      button->SetImageIndex(0);
      button->SetDisplayMode(i % 3 == 0 ? nbdmImageAndText : nbdmDefault);
      button->SetChecked(i % 7 == 3);
      button->SetEnabled(i % 11 != 5);
      item = button;
    }
    toolbar->Items()->Add(item);
  }
  toolbar->EndUpdate();
  toolbar->SetDockRow(1);
  toolbar->SetCurrentDock(dock);
  // Themed bars and pop-ups answer the view-type query themselves.
  auto answer = [](TWinControl* control, int viewType) {
    control->HookWindowProc([viewType](TMessage& msg, const TWndMethod& next) {
      if (msg.Msg == CM_CBXVIEWTYPE) msg.Result = viewType;
      else next(msg);
    });
  };
  answer(toolbar, 0x1001);
  answer(menuBar, 0x1002);
  form.Show();

  TSize barSize = ViewExtent(toolbar->View());
  TBitmap barShot(barSize.cx, barSize.cy, pf32bit);
  toolbar->View()->Select(toolbar->View()->Viewers(4));
  Measure("Paint a 30-button themed toolbar", 500, "us/paint", [&](int) { PaintView(toolbar->View(), barShot); });
  // The same without the pictures: under Wine an image-list draw alone
  // takes a good part of the time above.
  toolbar->SetImages(nullptr);
  toolbar->View()->EnsureLayout();
  Measure("Paint a 30-button themed toolbar, captions only", 500, "us/paint",
          [&](int) { PaintView(toolbar->View(), barShot); });
  toolbar->SetImages(&images);

  TCbRootItem menuRoot(nullptr);
  menuRoot.SetSubMenuImages(&images);
  for (int i = 0; i < 30; ++i) {
    TCbCustomItem* item;
    if (i % 8 == 7) {
      item = new TCbxSeparatorItem(&form);
    } else if (i % 6 == 5) {
      auto* sub = new TCbxSubmenuItem(&form);
      sub->SetCaption("&More " + std::to_string(i));
      sub->Add(new TCbxItem(&form));
      item = sub;
    } else {
      auto* row = new TCbxItem(&form);
      row->SetCaption("&Command " + std::to_string(i) + (i % 4 == 0 ? "\tCtrl+" + std::to_string(i % 10) : ""));
      row->SetImageIndex(i % 3 == 0 ? 0 : -1);
      row->SetChecked(i % 5 == 2);
      item = row;
    }
    menuRoot.Add(item);
  }
  TForm popupWindow(nullptr);
  answer(&popupWindow, 0x2001);
  TCbView popup(&popupWindow, nullptr, &menuRoot, &popupWindow, false, false, false);
  TSize popupSize = ViewExtent(&popup);
  TBitmap popupShot(popupSize.cx, popupSize.cy, pf32bit);
  popup.Select(popup.Viewers(3));
  Measure("Paint a 30-row themed pop-up", 500, "us/paint", [&](int) { PaintView(&popup, popupShot); });
  menuRoot.SetSubMenuImages(nullptr);
  popup.EnsureLayout();
  Measure("Paint a 30-row themed pop-up, captions only", 500, "us/paint", [&](int) { PaintView(&popup, popupShot); });
  menuRoot.SetSubMenuImages(&images);

  // The listeners do what the themed bars do on each step: new sizes on the
  // first, a new layout and a repaint on the last.
  auto listen = [](TWinControl* control, std::function<void(WPARAM)> onStep) {
    control->HookWindowProc([onStep](TMessage& msg, const TWndMethod& next) {
      if (msg.Msg == CM_CBXTHEMECHANGE) onStep(msg.WParam);
      next(msg);
    });
    AddThemeListener(control);
  };
  for (TCbToolbar* bar : {toolbar, menuBar})
    listen(bar, [bar](WPARAM step) {
      if (step == 1) bar->View()->InvalidatePositions();
      if (step == 3) {
        bar->View()->UpdatePositions();
        bar->Repaint();
      }
    });
  listen(dock, [dock](WPARAM step) {
    if (step == 1) dock->ArrangeToolbars();
    if (step == 3) dock->Repaint();
  });
  const char* names[] = {"Alternate", "Default"};
  Measure("Switch theme (toolbar, menu bar and dock listening)", 200, "us/switch",
          [&](int i) { SelectTheme(names[(i + 2) % 2]); });
  // The program's own themes, each switch to a theme of another class.
  const char* programThemes[] = {"FlatLX", "NewFlatLX", "StripesLX", "VazerizUD", "Default"};
  Measure("Switch among the program's five themes (same listeners)", 200, "us/switch",
          [&](int i) { SelectTheme(programThemes[((i % 5) + 5) % 5]); });
  SelectTheme("Default");

  for (TWinControl* c : {static_cast<TWinControl*>(toolbar), static_cast<TWinControl*>(menuBar),
                         static_cast<TWinControl*>(dock)})
    RemoveThemeListener(c);
  units.FinalizeAll();
  return 0;
}
