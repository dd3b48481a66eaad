// Installed screen fonts through the system's font enumeration.
#include "platform/gui/ScreenFonts.h"

#include <algorithm>
#include <mutex>

#include "platform/gui/Registry.h"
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
  HDC dc = GetDC(nullptr);
  Fonts = dc ? DeviceFontNames(dc) : std::vector<std::string>();
  if (dc) ReleaseDC(nullptr, dc);
  FontsRead = true;
}

} // namespace

std::vector<std::string> DeviceFontNames(HDC dc) {
  std::vector<std::string> names;
  LOGFONTA lf{};
  lf.lfCharSet = DEFAULT_CHARSET;
  EnumFontFamiliesExA(dc, &lf, AddFont, reinterpret_cast<LPARAM>(&names), 0);
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return CompareText(a, b) < 0;
  });
  names.erase(std::unique(names.begin(), names.end(),
                          [](const std::string& a, const std::string& b) { return SameText(a, b); }),
              names.end());
  return names;
}

std::string FontSubstitute(const std::string& name) {
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  std::string substitute;
  try {
    if (reg.OpenKeyReadOnly("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes"))
      substitute = reg.ReadString(name);
  } catch (const ERegistryException&) {
    substitute.clear(); // a value that is not text names no substitute
  }
  return substitute.empty() ? name : substitute;
}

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
