// What the command-bar window tests share: menus open at once, with no
// animation or hover delay, and the real pointer waits in the screen's corner
// so that it hovers over no item by chance.
#pragma once

#include <windows.h>

#include "commandbars/CbCommon.h"
#include "tests/GuiTesting.h"

class TCbGuiTest : public TGuiTest {
protected:
  void SetUp() override {
    TGuiTest::SetUp();
    Saved = CbSettingsOverride;
    CbSettingsOverride.MenuAnimation = 0;
    CbSettingsOverride.MenuShowDelay = 0;
    GetCursorPos(&SavedCursor);
    SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1);
  }
  void TearDown() override {
    CbSettingsOverride = Saved;
    SetCursorPos(SavedCursor.x, SavedCursor.y);
    TGuiTest::TearDown();
  }

  TCbSettingsOverride Saved;
  POINT SavedCursor{};
};
