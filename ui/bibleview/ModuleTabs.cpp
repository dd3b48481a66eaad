// The texts and colours of a Bible view's module tabs.
#include "ui/bibleview/ModuleTabs.h"

#include "core/modules/Volume.h"
#include "core/settings/Globals.h"
#include "platform/rtl/Unicode.h"

namespace {

constexpr TColor TabColors[ModuleTabColorCount] = {
    // Colours are written red, green, blue; TColor keeps blue highest.
    0x0000C2, 0xC60095, 0xB62B00, 0x1F7A00, 0x007C6E, 0x136FB0, 0x4F4F4F, 0x7D7D7D,
};

} // namespace

TColor ModuleTabColor(int index) {
  // The range test runs before the table is read, so -1 or 8 gives clNone instead of reaching
  // outside TabColors.
  return index >= 0 && index < ModuleTabColorCount ? TabColors[index] : clNone;
}

namespace {

// An empty std::function tests false, and calling it would throw; with no lookup given,
// LangMessage answers instead.
std::string Message(const TMessageLookup& message, const std::string& key) {
  return message ? message(key) : LangMessage(key);
}

} // namespace

std::wstring ModuleTabPlainHint(const TVolume& module, int index, const TMessageLookup& message) {
  // Index 0 gives " (Alt+1)" and 8 gives " (Alt+9)"; below 0 and from 9 on the text stays empty.
  const std::string hotKey = index >= 0 && index <= 8 ? " (Alt+" + std::to_string(index + 1) + ")" : "";
  const char* testaments = module.Kind() == mkOldTestament   ? "rc_tab_ot_only"
                           : module.Kind() == mkNewTestament ? "rc_tab_nt_only"
                                                             : "rc_tab_ont";
  // Only the key and testament texts pass through AnsiToWide; the description is already wide and
  // is joined as it is.
  return module.DescriptionW() + AnsiToWide(hotKey + "\r(" + Message(message, testaments) + ")");
}

std::wstring ModuleTabDefaultMark(const TMessageLookup& message) {
  return AnsiToWide("\r -[ " + Message(message, "rc_tab_hint_default") + " ]-");
}

std::wstring ModuleTabHint(const TVolume& module, int index, bool isDefault, const TMessageLookup& message) {
  std::wstring hint = ModuleTabPlainHint(module, index, message);
  if (isDefault) hint += ModuleTabDefaultMark(message);
  return hint;
}
