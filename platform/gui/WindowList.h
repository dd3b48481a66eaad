// Finding the program's windows among the system's top-level windows.
#pragma once

#include <string>
#include <vector>

#include "platform/gui/WindowHandle.h"

// Every top-level window of the desktop, in the system's z-order.
std::vector<TWindowHandle> TopLevelWindows();
// The window's class name, at most maxLength characters (system code page);
// empty when the window is gone.
std::string WindowClassName(TWindowHandle window, int maxLength = 255);
