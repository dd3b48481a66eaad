// Builds, on a given form, the parts of a main window as the reader lays it
// out: a themed dock on top with a menu bar and two toolbars, a multi-dock on
// each side holding two panels, and a status bar. Each panel hosts a box of
// one plain colour, so that pictures of the form show where the panels are.
// Shared by the window test and the benchmark (no test framework here).
#pragma once

#include <string>
#include <vector>

#include "platform/gui/Forms.h"
#include "themes/CbxBars.h"
#include "themes/CbxDockPanel.h"
#include "themes/CbxItems.h"
#include "themes/CbxStatusBar.h"

// A control that paints its whole client area in one colour.
class TColourBox : public TCustomControl {
public:
  TColourBox(TComponent* owner, TColor colour) : TCustomControl(owner), Colour(colour) { SetAlign(alClient); }
  LEXARO_CLASS_NAME(TColourBox)
  TColor Colour;

protected:
  void Paint() override {
    Canvas()->Brush()->SetColor(Colour);
    Canvas()->FillRect(ClientRect());
  }
};

constexpr TColor kBooks = 0x00308030;
constexpr TColor kSearch = 0x00803030;
constexpr TColor kNotes = 0x00303090;
constexpr TColor kBible = 0x00909030;

struct TMainFormParts {
  TCbxDock* TopDock = nullptr;
  TCbxToolbar* MenuBar = nullptr;
  TCbxToolbar* Standard = nullptr;
  TCbxToolbar* Navigate = nullptr;
  TCbxMultiDock* LeftDock = nullptr;
  TCbxMultiDock* RightDock = nullptr;
  TCbxDockablePanel* Books = nullptr;
  TCbxDockablePanel* Search = nullptr;
  TCbxDockablePanel* Notes = nullptr;
  TCbxDockablePanel* Bible = nullptr;
  TCbxStatusBar* Status = nullptr;

  static TCbxToolbar* NewBar(TForm* form, TCbxDock* dock, const char* name, int row, int pos,
                             const std::vector<std::string>& captions, bool menuBar) {
    auto* bar = new TCbxToolbar(form);
    bar->SetName(name);
    bar->SetText(name);
    if (menuBar) {
      bar->SetMenuBar(true);
      bar->SetFullSize(true);
    }
    for (const std::string& c : captions) {
      TCbCustomItem* item = menuBar ? static_cast<TCbCustomItem*>(new TCbxSubmenuItem(form)) : new TCbxItem(form);
      item->SetCaption(c);
      bar->Items()->Add(item);
      if (menuBar)
        for (int i = 0; i < 3; ++i) {
          auto* sub = new TCbxItem(form);
          sub->SetCaption(c + " command " + std::to_string(i + 1));
          item->Add(sub);
        }
    }
    bar->SetDockRow(row);
    bar->SetDockPos(pos);
    bar->SetParent(dock);
    return bar;
  }
  static TCbxMultiDock* NewDock(TForm* form, TWinControl* host, const char* name, TCbDockPosition pos) {
    auto* dock = new TCbxMultiDock(form);
    dock->SetName(name);
    dock->SetPosition(pos);
    dock->SetParent(host);
    return dock;
  }
  static TCbxDockablePanel* NewPanel(TForm* form, TCbxMultiDock* dock, const char* name, int pos, int width,
                                     TColor colour) {
    auto* p = new TCbxDockablePanel(form);
    p->SetName(name);
    p->SetText(name + 2);
    p->SetDockPos(pos);
    p->SetDockedWidth(width);
    auto* box = new TColourBox(form, colour);
    box->SetParent(p);
    p->SetParent(dock);
    return p;
  }

  // The parts belong to form and stand on host (the form itself when null).
  void Build(TForm* form, TWinControl* host = nullptr) {
    if (!host) host = form;
    TopDock = new TCbxDock(form);
    TopDock->SetName("dkTop");
    TopDock->SetParent(host);
    LeftDock = NewDock(form, host, "mdLeft", dpLeft);
    RightDock = NewDock(form, host, "mdRight", dpRight);
    MenuBar = NewBar(form, TopDock, "tbMenu", 0, 0, {"&File", "&Edit", "&View", "&Bible", "&Help"}, true);
    Standard = NewBar(form, TopDock, "tbStandard", 1, 0, {"Open", "Save", "Print", "Copy"}, false);
    Navigate = NewBar(form, TopDock, "tbNavigate", 1, 240, {"Back", "Forward", "Search"}, false);
    Books = NewPanel(form, LeftDock, "dpBooks", 0, 150, kBooks);
    Search = NewPanel(form, LeftDock, "dpSearch", 1, 150, kSearch);
    Notes = NewPanel(form, RightDock, "dpNotes", 0, 120, kNotes);
    Bible = NewPanel(form, RightDock, "dpBible", 1, 120, kBible);
    Status = new TCbxStatusBar(form);
    Status->SetParent(host);
    const char* captions[] = {"Genesis 1:1", "KJV", "Ready"};
    int sizes[] = {160, 80, 100};
    for (int i = 0; i < 3; ++i) {
      TCbxStatusPanel* p = Status->Panels()->Add();
      p->SetCaption(captions[i]);
      p->SetSize(sizes[i]);
      if (i == 2) p->SetStretchPriority(50);
    }
  }
};
