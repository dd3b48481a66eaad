// A hidden top-level window whose messages go to a function: for timers,
// the application window and objects that must see broadcasts
// (WM_SETTINGCHANGE, WM_SYSCOLORCHANGE, WM_THEMECHANGED), which a
// message-only window never gets. Every hidden window of the layer is one
// of these, and each has an end: an object's own window ends with the
// object, a shared one (one per kind and thread, see UtilityWindows) with
// the process.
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
  unsigned long FThread = 0; // the thread that made it
};

// The one owner of the layer's hidden windows: every TUtilityWindow is
// counted here while it lives, and the windows shared by a kind of work
// (where parked controls wait, what holds the mouse during a drag, what
// owns pop-up menus) are made here, one per kind and thread, on first use.
namespace UtilityWindows {
// The calling thread's shared window of kind, made on first use with
// handler (a later call's handler is not used).
TUtilityWindow& Shared(const char* kind, TUtilityWindow::THandler handler);
// Destroys the calling thread's shared windows, except one that still
// holds windows of others (a control parked there); the next use makes
// them again. Runs at the end of the process for the main thread.
void FreeShared();
// Utility windows of the calling thread that live now.
int Count();
} // namespace UtilityWindows
