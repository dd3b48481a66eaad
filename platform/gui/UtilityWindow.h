// A hidden top-level window whose messages go to a function: for timers,
// the application window and objects that must see broadcasts
// (WM_SETTINGCHANGE, WM_SYSCOLORCHANGE, WM_THEMECHANGED), which a
// message-only window never gets.
#pragma once

#include <functional>

#include "platform/gui/Messages.h"

class TUtilityWindow {
public:
  using THandler = std::function<void(TMessage& msg)>;
  // handler gets every message; what it leaves with Result 0 and does not
  // mark (see Handled) goes to the default window procedure.
  explicit TUtilityWindow(THandler handler, const wchar_t* caption = L"");
  ~TUtilityWindow();
  TUtilityWindow(const TUtilityWindow&) = delete;
  TUtilityWindow& operator=(const TUtilityWindow&) = delete;

  HWND Handle() const { return FHandle; }
  // Inside the handler: leave the message to the default window procedure.
  void CallDefault(TMessage& msg);

private:
  friend LRESULT CALLBACK UtilityWindowProc(HWND, UINT, WPARAM, LPARAM);
  HWND FHandle = nullptr;
  THandler FHandler;
  bool FDefault = false;
};
