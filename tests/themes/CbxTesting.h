// What the themed-item tests share: a form whose window answers the
// view-type query, a 16 x 16 green image, the Default theme current with
// flat menus off, and a way to paint one viewer into a bitmap.
#pragma once

#include <algorithm>
#include <memory>
#include <string>

#include "platform/gui/Bitmaps.h"
#include "platform/gui/ImageLists.h"
#include "tests/GuiTesting.h"
#include "tests/commandbars/CbTesting.h"
#include "themes/CbxDefaultTheme.h"
#include "themes/CbxDraw.h"
#include "themes/CbxFlatTheme.h"
#include "themes/CbxItems.h"
#include "themes/CbxNexus.h"
#include "themes/CbxStripesTheme.h"
#include "themes/CbxVazerizTheme.h"

namespace cbxtest {

constexpr TColor kMarker = 0x345678, kGreen = 0x00FF00;

inline TColor Sys(int index) { return static_cast<TColor>(GetSysColor(index)); }

// The five themes the program selects by name, registered as its start does.
inline const char* const kThemeNames[] = {"Default", "FlatLX", "NewFlatLX", "StripesLX", "VazerizUD"};
inline void RegisterProgramThemes() {
  const TCbxThemeClass classes[] = {MakeDefaultTheme, MakeFlatLXTheme, MakeNewFlatLXTheme, MakeStripesLXTheme,
                                    MakeVazerizUDTheme};
  for (size_t i = 0; i < 5; ++i)
    if (!IsThemeRegistered(kThemeNames[i])) RegisterTheme(kThemeNames[i], classes[i]);
}


// The states every theme's item tables are painted in. Selected and enabled
// is hot; selected and disabled is the keyboard's selection (the mouse is
// not over it).
struct TState {
  const char* Name;
  bool Enabled, Checked, Selected, Pushed;
};
inline const TState kStates[] = {
    {"normal", true, false, false, false},   {"hot", true, false, true, false},
    {"pushed", true, false, true, true},     {"checked", true, true, false, false},
    {"checked and hot", true, true, true, false}, {"disabled", false, false, false, false},
    {"disabled and keyboard-selected", false, false, true, false},
};

// BlendColors per channel, written out: w below 100 is percent of a, else thousandths.
inline TColor BlendByHand(TColor a, TColor b, int w) {
  int d = w < 100 ? 100 : 1000;
  TColor out = 0;
  for (int shift : {0, 8, 16}) {
    int ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
    out |= ((ca * w + cb * (d - w) + d / 2) / d) << shift;
  }
  return out;
}

// The rows of the flat themes' tables (buttons, menus) each state stands for.
struct TRows {
  int Button, Menu;
};
inline TRows RowsOf(const TState& s) {
  std::string n = s.Name;
  if (n == "normal") return {0, 0};
  if (n == "hot") return {4, 2};
  if (n == "pushed") return {3, 2};
  if (n == "checked") return {2, 0};
  if (n == "checked and hot") return {6, 2};
  if (n == "disabled") return {1, 1};
  return {5, 3};
}

// A form whose window answers the view-type query, a root item with a
// 16 x 16 green image, and the Default theme current.
class TCbxItemTest : public TCbGuiTest {
protected:
  void SetUp() override {
    TCbGuiTest::SetUp();
    if (!IsThemeRegistered("Default")) RegisterTheme("Default", MakeDefaultTheme);
    CreateThemeNexus("Default");
    SavedFlat = ThemeManager().Values().FlatMenusActive;
    ThemeManager().Values().FlatMenusActive = false;
    Form->HookWindowProc([this](TMessage& msg, const TWndMethod& next) {
      if (msg.Msg == CM_CBXVIEWTYPE) msg.Result = ViewType;
      else next(msg);
    });
    Images = std::make_unique<TImageList>(nullptr, 16, 16);
    TBitmap strip(16, 16, pf32bit);
    strip.Canvas()->Brush()->SetColor(kGreen);
    strip.Canvas()->FillRect(TRect{0, 0, 16, 16});
    Images->AddMasked(strip, clFuchsia);
    Root = new TCbRootItem(Form);
  }
  void TearDown() override {
    ThemeManager().Values().FlatMenusActive = SavedFlat;
    FreeThemeNexus();
    TCbGuiTest::TearDown();
  }
  template <class T = TCbxItem>
  T* Add(const std::string& caption, bool image) {
    auto* item = new T(Form);
    item->SetCaption(caption);
    if (image) {
      item->SetImages(Images.get());
      item->SetImageIndex(0);
    }
    Root->Add(item);
    return item;
  }
  // Paints viewer into a cell of target at (x, 0) as the view would: the
  // view's font selected, the cell's origin at the viewer's top-left.
  static void PaintCell(TBitmap& target, TCbItemViewer* viewer, int x, int w, int h, bool selected, bool pushed) {
    HDC dc = target.Canvas()->Handle();
    int saved = SaveDC(dc);
    SetViewportOrgEx(dc, x, 0, nullptr);
    TFont* font = viewer->View()->GetFont();
    SelectObject(dc, font ? font->Handle() : GetStockObject(DEFAULT_GUI_FONT));
    viewer->Paint(dc, TRect{0, 0, w, h}, selected, pushed, false);
    GdiFlush();
    RestoreDC(dc, saved);
  }
  // The viewer of item painted in state s over background into a new
  // bitmap, which is also copied into picture at (x, y); x moves on.
  static std::unique_ptr<TBitmap> PaintState(TCbxItem* item, TCbItemViewer* viewer, const TState& s,
                                             TColor background, TBitmap& picture, int& x, int y) {
    item->SetEnabled(s.Enabled);
    item->SetChecked(s.Checked);
    int w = viewer->BoundsRect.Width(), h = viewer->BoundsRect.Height();
    auto cell = std::make_unique<TBitmap>(w, h, pf32bit);
    FillRectColor(cell->Canvas()->Handle(), TRect{0, 0, w, h}, background);
    PaintCell(*cell, viewer, 0, w, h, s.Selected, s.Pushed);
    BitBlt(picture.Canvas()->Handle(), x, y, w, h, cell->Canvas()->Handle(), 0, 0, SRCCOPY);
    x += w + 4;
    return cell;
  }
  int ViewType = 0;
  bool SavedFlat = false;
  std::unique_ptr<TImageList> Images;
  TCbRootItem* Root = nullptr;
};

} // namespace cbxtest
