// Top-level window enumeration and class names through the system.
#include "platform/gui/WindowList.h"

#include "platform/gui/Win.h"

namespace {
BOOL CALLBACK CollectWindow(HWND window, LPARAM param) {
  // No exception may leave this callback: push_back can only fail on memory,
  // and then the list simply ends here.
  try {
    reinterpret_cast<std::vector<TWindowHandle>*>(param)->push_back(window);
    return TRUE;
  } catch (...) {
    return FALSE;
  }
}
} // namespace

std::vector<TWindowHandle> TopLevelWindows() {
  std::vector<TWindowHandle> windows;
  EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&windows));
  return windows;
}

std::string WindowClassName(TWindowHandle window, int maxLength) {
  if (!window || maxLength <= 0) return {};
  std::string name(static_cast<size_t>(maxLength) + 1, '\0');
  int n = GetClassNameA(window, name.data(), maxLength + 1);
  name.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return name;
}
