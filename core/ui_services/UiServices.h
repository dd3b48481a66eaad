// What the engine uses of the reader's windows, which the user interface
// builds on top of it: the start-up window while modules are indexed, the
// clipboard viewer while the engine writes to the clipboard, and the main
// window when an update takes over. The user interface sets each pointer
// when its window exists and clears it before the window goes; the engine
// does without a window whose pointer is null.
#pragma once

#include <string>

#include "platform/gui/WindowHandle.h"

// The start-up window (frmStartup).
class IStartupWindow {
public:
  virtual ~IStartupWindow() = default;
  // The status line's caption: the current step's text.
  virtual void SetStatus(const std::string& text) = 0;
  // Advances the progress gauge by count and repaints it.
  virtual void AdvanceProgress(int count) = 0;
};

// The clipboard viewer (frmClipboardViewer). While watching is off it
// ignores clipboard changes, so the engine's own writes do not reach it.
class IClipboardViewer {
public:
  virtual ~IClipboardViewer() = default;
  virtual void DisableWatching() = 0; // cannot fail
  virtual void EnableWatching() = 0;  // cannot fail
};

// The main window (frmMain).
class IMainWindow {
public:
  virtual ~IMainWindow() = default;
  virtual TWindowHandle Handle() = 0;
  // Asks whether the window may close; it may save the user's work or ask
  // the user, who can refuse.
  virtual bool CloseQuery() = 0;
  // Ends the program once control is back in its message loop.
  virtual void TerminateApplication() = 0;
};

extern IStartupWindow* frmStartup;
extern IClipboardViewer* frmClipboardViewer;
extern IMainWindow* frmMain;
