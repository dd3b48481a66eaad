// Themed command-bar timings in the Default theme: laying out a main-window
// form (menu bar, two toolbars, two panels split in a multi-dock on each
// side, status bar) again after it is resized, and opening a themed 30-item
// pop-up menu, shadow included, until its first paint is done; and switching
// the shown form among the five themes.
#include <windows.h>

#include "bench/BenchSupport.h"

#include <cstdio>
#include <string>

#include "platform/gui/Application.h"
#include "tests/themes/MainFormBuilder.h"
#include "themes/CbxDefaultTheme.h"
#include "themes/CbxFlatTheme.h"
#include "themes/CbxNexus.h"
#include "themes/CbxPopups.h"
#include "themes/CbxStripesTheme.h"
#include "themes/CbxVazerizTheme.h"

namespace {

void PumpAll() {
  MSG msg;
  while (Application->ProcessMessage(msg)) {
  }
}

} // namespace

int main() {
  Application->Initialize(GetModuleHandleW(nullptr));
  RegisterTheme("Default", MakeDefaultTheme);
  CreateThemeNexus("Default");
  UpdateDockPanelFrameWidth();

  {
    auto* form = new TForm(nullptr);
    form->SetBounds(40, 40, 900, 650);
    TMainFormParts parts;
    parts.Build(form);
    form->Show();
    PumpAll();
    // Each run: one size change, the form's alignment of docks and status
    // bar, the docks' arrangement and the panels' repaint, drawn at once.
    int step = 0;
    bench::PrintMicrosecondsPerCall("Relayout the main form on a resize", 48, 200, "us/resize", true, [&](int) {
      ++step;
      form->SetBounds(40, 40, 900 + (step % 2 ? 37 : 0), 650 + (step % 2 ? 23 : 0));
      RedrawWindow(form->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
      GdiFlush();
    });
    bench::PrintMicrosecondsPerCall("The same resize, not painted", 48, 200, "us/resize", true, [&](int) {
      ++step;
      form->SetBounds(40, 40, 900 + (step % 2 ? 37 : 0), 650 + (step % 2 ? 23 : 0));
      GdiFlush();
    });
    // A switch among the five themes with the form shown: every bar, panel
    // and the status bar lay themselves out again and repaint.
    RegisterTheme("FlatLX", MakeFlatLXTheme);
    RegisterTheme("NewFlatLX", MakeNewFlatLXTheme);
    RegisterTheme("StripesLX", MakeStripesLXTheme);
    RegisterTheme("VazerizUD", MakeVazerizUDTheme);
    const char* themes[] = {"FlatLX", "NewFlatLX", "StripesLX", "VazerizUD", "Default"};
    bench::PrintMicrosecondsPerCall("Switch the shown main form among five themes", 48, 50, "us/switch",
                                    true, [&](int i) {
                                      SelectTheme(themes[((i % 5) + 5) % 5]);
                                      RedrawWindow(form->Handle(), nullptr, nullptr,
                                                   RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
                                      GdiFlush();
                                    });
    SelectTheme("Default");
    delete form;
    PumpAll();
  }
  {
    // The same parts inside a host control of a fixed form: a resize of the
    // host is the relayout alone, without moving a top-level window.
    auto* form = new TForm(nullptr);
    form->SetBounds(40, 40, 1000, 750);
    auto* host = new TColourBox(form, clBtnFace);
    host->SetAlign(alNone);
    host->SetBounds(0, 0, 900, 650);
    host->SetParent(form);
    TMainFormParts parts;
    parts.Build(form, host);
    form->Show();
    PumpAll();
    int step = 0;
    bench::PrintMicrosecondsPerCall("Relayout of the same parts in a resized host", 48, 500, "us/resize", true, [&](int) {
      ++step;
      host->SetBounds(0, 0, 900 + (step % 2 ? 37 : 0), 650 + (step % 2 ? 23 : 0));
      GdiFlush();
    });
    bench::PrintMicrosecondsPerCall("The same, painted at once", 48, 200, "us/resize", true, [&](int) {
      ++step;
      host->SetBounds(0, 0, 900 + (step % 2 ? 37 : 0), 650 + (step % 2 ? 23 : 0));
      RedrawWindow(host->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
      GdiFlush();
    });
    // The floor: the same window moves of a form whose children are plain
    // windows in the same places.
    delete form;
    PumpAll();
  }
  {
    int step = 0;
    auto* plain = new TForm(nullptr);
    plain->SetBounds(40, 40, 900, 650);
    TAlign aligns[] = {alTop, alLeft, alRight, alBottom};
    for (TAlign a : aligns) {
      auto* box = new TColourBox(plain, kBooks);
      box->SetAlign(a);
      box->SetBounds(0, 0, 150, 60);
      box->SetParent(plain);
      for (int i = 0; i < 2; ++i) {
        auto* inner = new TColourBox(plain, kNotes);
        inner->SetAlign(i ? alBottom : alTop);
        inner->SetBounds(0, 0, 150, 25);
        inner->SetParent(box);
      }
    }
    plain->Show();
    PumpAll();
    // The floor of the host figure: the same windows moved inside a host.
    auto* host = new TColourBox(plain, clBtnFace);
    host->SetAlign(alNone);
    host->SetBounds(0, 0, 900, 650);
    host->SetParent(plain);
    for (int i = plain->ControlCount() - 1; i >= 0; --i)
      if (plain->Controls(i) != host) plain->Controls(i)->SetParent(host);
    PumpAll();
    bench::PrintMicrosecondsPerCall("Baseline: resize a host of 12 plain windows", 48, 500, "us/resize", true, [&](int) {
      ++step;
      host->SetBounds(0, 0, 900 + (step % 2 ? 37 : 0), 650 + (step % 2 ? 23 : 0));
      GdiFlush();
    });
    for (int i = host->ControlCount() - 1; i >= 0; --i) host->Controls(i)->SetParent(plain);
    delete host;
    bench::PrintMicrosecondsPerCall("Baseline: resize a form of 12 plain windows", 48, 200, "us/resize", true, [&](int) {
      ++step;
      plain->SetBounds(40, 40, 900 + (step % 2 ? 37 : 0), 650 + (step % 2 ? 23 : 0));
      RedrawWindow(plain->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
      GdiFlush();
    });
    delete plain;
    PumpAll();
  }

  TCbxRootItem menu(nullptr);
  for (int i = 0; i < 30; ++i) {
    if (i % 8 == 7) {
      menu.Add(new TCbxSeparatorItem(nullptr));
      continue;
    }
    auto* item = i == 3 || i == 11 ? static_cast<TCbCustomItem*>(new TCbxSubmenuItem(nullptr)) : new TCbxItem(nullptr);
    item->SetCaption("Menu item &" + std::to_string(i + 1) + (i % 5 == 0 ? "\tCtrl+F" + std::to_string(i % 9 + 1) : ""));
    if (i == 3 || i == 11)
      for (int j = 0; j < 5; ++j) {
        auto* sub = new TCbxItem(nullptr);
        sub->SetCaption("Sub item " + std::to_string(j));
        item->Add(sub);
      }
    menu.Add(item);
  }
  bench::PrintMicrosecondsPerCall("Open a themed 30-item pop-up with its shadow", 48, 200, "us/open", true, [&](int) {
    TCbPopupWindow* popup = menu.PopupAtControlRect(false, Bounds(100, 80, 60, 20), cbpaLeft);
    UpdateWindow(popup->Handle());
    GdiFlush();
    delete popup;
  });
  FreeThemeNexus();
  return 0;
}
