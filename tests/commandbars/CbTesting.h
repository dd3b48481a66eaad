// What the command-bar window tests share: menus open at once, with no
// animation or hover delay, and the real pointer waits in the screen's corner
// so that it hovers over no item by chance.
#pragma once

#include <windows.h>

#include "commandbars/CbCommon.h"
#include "commandbars/CbDock.h"
#include "commandbars/CbItem.h"
#include "tests/GuiTesting.h"

// A dock named name on the form's side pos.
inline TCbDock* NewDock(TForm* form, const char* name, TCbDockPosition pos = dpTop) {
  auto* dock = new TCbDock(form);
  dock->SetName(name);
  dock->SetPosition(pos);
  dock->SetParent(form);
  return dock;
}

// The shown pop-up of this thread's open menu that has no parent pop-up, if any.
inline TCbPopupWindow* FindRootPopup() {
  TCbPopupWindow* found = nullptr;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND wnd, LPARAM data) -> BOOL {
        auto* pw = dynamic_cast<TCbPopupWindow*>(FindControl(wnd));
        if (pw && !pw->View()->ParentView() && IsWindowVisible(wnd)) *reinterpret_cast<TCbPopupWindow**>(data) = pw;
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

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
