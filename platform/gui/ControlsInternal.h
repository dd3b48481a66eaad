// Controls: the state a control's windows and its message pipeline share
// (Controls.cpp and ControlMessages.cpp, and the edits' creation hook in
// StdEdits.cpp). Only for those files.
#pragma once

#include <functional>

#include "platform/gui/Win.h"

class TControl;
class TControlCanvas;
class TWinControl;

LRESULT CALLBACK ControlWindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);

namespace ControlsInternal {

// The control whose window CreateWindowExW is making on this thread: the
// window procedure attaches it at the first message, before WM_NCCREATE.
extern thread_local TWinControl* CreatingControl;

// The control under the mouse (for CM_MOUSEENTER/LEAVE) and the graphic
// control holding the mouse while a button is down.
extern TControl* MouseControl;
extern TControl* CaptureControl;

// A system-class control whose window CreateWindowExW is making, with the
// id it asked for (its parent measures an owner-draw list before the call
// returns).
extern thread_local TWinControl* CreatingSystemControl;
extern thread_local UINT CreatingSystemControlId;
// Set while CreateWindowExW makes a system-class window for a control, until
// a creation hook takes it: the first window the hook sees is that control's
// own, which its control subclasses itself; the windows the system class
// makes inside it come after.
extern thread_local bool ControlWindowNext;

// The window whose WM_NCDESTROY this thread is handling.
extern thread_local HWND EndingWnd;

// Shows or hides the control's window as its Visible and Showing say.
void ShowWindowAsControl(TWinControl* w);

// Runs paint with the canvas drawing on a context it is handed (not one of
// its own), and leaves the canvas without it, whatever paint throws.
void PaintOnCanvas(TControlCanvas& canvas, HDC dc, const std::function<void()>& paint);

} // namespace ControlsInternal
