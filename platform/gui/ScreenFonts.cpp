// Installed screen fonts through the system's font enumeration.
#include "platform/gui/ScreenFonts.h"

#include "platform/gui/Win.h"

#include <algorithm>
#include <mutex>

#include "platform/rtl/SysUtils.h"

namespace {

std::mutex FontsLock;
std::vector<std::string> Fonts;
bool FontsRead = false;

int CALLBACK AddFont(const LOGFONTA* font, const TEXTMETRICA*, DWORD, LPARAM param) {
  // No exception may leave this callback: without memory the list ends here.
  try {
    auto* names = reinterpret_cast<std::vector<std::string>*>(param);
    // Vertical variants ("@Name") are not separate choices for text.
    if (font->lfFaceName[0] != '@') names->emplace_back(font->lfFaceName);
    return 1;
  } catch (...) {
    return 0;
  }
}

void ReadFonts() {
  std::vector<std::string> names;
  HDC dc = GetDC(nullptr);
  if (dc) {
    LOGFONTA lf{};
    lf.lfCharSet = DEFAULT_CHARSET;
    EnumFontFamiliesExA(dc, &lf, AddFont, reinterpret_cast<LPARAM>(&names), 0);
    ReleaseDC(nullptr, dc);
  }
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return CompareText(a, b) < 0;
  });
  names.erase(std::unique(names.begin(), names.end(),
                          [](const std::string& a, const std::string& b) { return SameText(a, b); }),
              names.end());
  Fonts = std::move(names);
  FontsRead = true;
}

} // namespace

const std::vector<std::string>& ScreenFontNames() {
  std::lock_guard<std::mutex> lock(FontsLock);
  if (!FontsRead) ReadFonts();
  return Fonts;
}

bool IsScreenFont(const std::string& name) {
  const std::vector<std::string>& names = ScreenFontNames();
  auto it = std::lower_bound(names.begin(), names.end(), name,
                             [](const std::string& a, const std::string& b) { return CompareText(a, b) < 0; });
  return it != names.end() && SameText(*it, name);
}

void RefreshScreenFonts() {
  std::lock_guard<std::mutex> lock(FontsLock);
  Fonts.clear();
  FontsRead = false;
}
