// The context-menu message as the controls tell the mouse's from the keyboard's.
#pragma once

#include "platform/gui/Messages.h"

// WM_CONTEXTMENU from the keyboard (the menu key, Shift+F10) carries the
// position -1, -1: as -1 itself, or as two 16-bit halves on a 64-bit system.
inline bool IsKeyboardContextMenu(LPARAM lp) {
  const TPoint p = PointFromLParam(lp);
  return p.X == -1 && p.Y == -1;
}
