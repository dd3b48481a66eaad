// A main-form-like window: a menu bar and two toolbars in the top dock (one
// wrapping to a second row), one floating toolbar and one hidden. Saved for a
// person to look at; its layout survives a save, a rearrangement and a load.
#include <gtest/gtest.h>

#include <cstdio>

#include "commandbars/CbCommon.h"
#include "commandbars/CbLayoutStore.h"
#include "commandbars/CbToolbar.h"
#include "tests/GuiTesting.h"
#include "tests/ImageTesting.h"

namespace {

std::string TempIniPath() {
  wchar_t dir[MAX_PATH], file[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  GetTempFileNameW(dir, L"cbl", 0, file);
  std::string path;
  for (const wchar_t* p = file; *p; ++p) path += static_cast<char>(*p);
  return path;
}

class CbToolbarForm : public TGuiTest {
protected:
  TCbToolbar* NewToolbar(const std::string& name, TCbDock* dock, int row, int items, const char* prefix) {
    auto* tb = new TCbToolbar(Form);
    tb->SetName(name);
    tb->SetText(name);
    tb->BeginUpdate();
    for (int i = 0; i < items; ++i) {
      if (i % 5 == 4) {
        tb->Items()->Add(new TCbSeparatorItem(Form));
        continue;
      }
      auto* item = new TCbItem(Form);
      item->SetCaption(std::string(prefix) + std::to_string(i + 1));
      tb->Items()->Add(item);
    }
    tb->EndUpdate();
    tb->SetDockRow(row);
    tb->SetDockPos(0);
    tb->SetCurrentDock(dock);
    return tb;
  }
  TCbSettingsOverride Saved;
};

} // namespace

TEST_F(CbToolbarForm, LayoutIsSavedForALookAndSurvivesSaveRearrangeLoad) {
  auto* top = new TCbDock(Form);
  top->SetName("dockTop");
  static_cast<TWinControl*>(top)->SetParent(Form); // the dock hides SetParent
  auto* bottom = new TCbDock(Form);
  bottom->SetName("dockBottom");
  bottom->SetPosition(dpBottom);
  static_cast<TWinControl*>(bottom)->SetParent(Form);

  auto* menu = NewToolbar("tbMenu", top, 0, 0, "");
  for (const char* title : {"&File", "&Edit", "&View", "&Help"}) {
    auto* sub = new TCbSubmenuItem(Form);
    sub->SetCaption(title);
    menu->Items()->Add(sub);
  }
  menu->SetMenuBar(true);
  auto* standard = NewToolbar("tbStandard", top, 1, 7, "Std");
  auto* format = NewToolbar("tbFormat", top, 2, 19, "Fmt");
  format->SetShrinkMode(cbsmWrap);
  format->SetFullSize(true);
  auto* floating = NewToolbar("tbFloating", top, 3, 9, "F");
  floating->SetFloatingPosition(Point(520, 380));
  floating->SetFloating(true);
  auto* hidden = NewToolbar("tbHidden", top, 4, 4, "H");
  hidden->SetVisible(false);
  Form->Show();
  ASSERT_TRUE(PumpUntil([&] { return floating->FloatFrame() && IsWindowVisible(floating->FloatFrame()->Handle()); }));
  floating->SetFloatingWrapWidth(floating->ClientWidth() / 2);
  top->ArrangeToolbars();
  PumpMessages();

  // What it must look like before anything is saved.
  EXPECT_EQ(menu->CurrentDock(), top);
  EXPECT_GE(menu->Width(), top->ClientWidth() - 2) << "a menu bar takes the dock's whole width";
  EXPECT_GT(format->Height(), standard->Height() + 10) << "the format toolbar wraps to a second row";
  EXPECT_GT(format->Top(), standard->Top());
  EXPECT_TRUE(floating->IsFloating());
  EXPECT_GT(floating->Height(), 2 * standard->Height()) << "the floating toolbar wraps at its wrap width";
  EXPECT_FALSE(hidden->Visible());
  EXPECT_NEAR(top->Height(), format->Top() + format->Height(), 2) << "the hidden toolbar takes no row";
  std::unique_ptr<TBitmap> before = PaintControlToBitmap(Form);
  SaveTestArtifact(*before, "cbtoolbar-main-form");
  std::unique_ptr<TBitmap> frameBefore = PaintControlToBitmap(floating->FloatFrame());
  SaveTestArtifact(*frameBefore, "cbtoolbar-floating-frame");

  struct TPlace {
    TCbDock* Dock;
    int Row, Pos;
    bool Floating, Visible;
    TPoint FloatPos;
    int Wrap;
  };
  auto placeOf = [](TCbToolbar* tb) {
    return TPlace{tb->CurrentDock(), tb->DockRow(), tb->DockPos(), tb->IsFloating(), tb->Visible(),
                  tb->FloatingPosition(), tb->FloatingWrapWidth()};
  };
  TCbToolbar* bars[] = {menu, standard, format, floating, hidden};
  std::vector<TPlace> saved;
  for (TCbToolbar* tb : bars) saved.push_back(placeOf(tb));

  std::string ini = TempIniPath();
  SaveDockLayoutToIni(Form, ini, "tlbx.");

  // Rearranged: rows swapped, one moved to the other dock, the floating one
  // docked and unwrapped, the hidden one shown.
  standard->SetDockRow(5);
  standard->SetDockPos(90);
  format->SetCurrentDock(bottom);
  floating->SetFloatingWrapWidth(0);
  floating->SetCurrentDock(top);
  hidden->SetVisible(true);
  PumpMessages();
  ASSERT_FALSE(floating->IsFloating());

  LoadDockLayoutFromIni(Form, ini, "tlbx.");
  top->ArrangeToolbars();
  bottom->ArrangeToolbars();
  PumpMessages();
  DeleteFileA(ini.c_str());

  for (size_t i = 0; i < saved.size(); ++i) {
    TPlace now = placeOf(bars[i]);
    const std::string& name = bars[i]->Name();
    EXPECT_EQ(now.Dock, saved[i].Dock) << name;
    EXPECT_EQ(now.Floating, saved[i].Floating) << name;
    EXPECT_EQ(now.Visible, saved[i].Visible) << name;
    EXPECT_EQ(now.Wrap, saved[i].Wrap) << name;
    if (saved[i].Floating) EXPECT_EQ(now.FloatPos, saved[i].FloatPos) << name;
    else EXPECT_EQ(now.Row, saved[i].Row) << name;
  }
  std::unique_ptr<TBitmap> after = PaintControlToBitmap(Form);
  SaveTestArtifact(*after, "cbtoolbar-main-form-reloaded");
  EXPECT_TRUE(testsupport::ImagesMatch(*before, *after, "cbtoolbar-main-form-reloaded"));
  ASSERT_NE(floating->FloatFrame(), nullptr);
  std::unique_ptr<TBitmap> frameAfter = PaintControlToBitmap(floating->FloatFrame());
  EXPECT_TRUE(testsupport::ImagesMatch(*frameBefore, *frameAfter, "cbtoolbar-floating-frame-reloaded"));
  Form->Hide();
}
