/*
 * Keeps a table of named themes, hands out one shared, use-counted instance of each, and runs the
 * manager that tracks system colours and visual-style state. A theme is registered with a factory,
 * built by the first AcquireTheme and destroyed by the last matching ReleaseTheme. The manager
 * hears of changes through its window and the theme services, recomputes its values, and only then
 * notifies listeners with CM_CBXSYSCHANGE and a numeric code. The functions at the end work out
 * caption, drag handle and close button geometry.
 */
#include "themes/CbxTheme.h"

#include <algorithm>

#include "commandbars/CbCommon.h"
#include "platform/gui/Bitmaps.h"
#include "platform/gui/ThemeServices.h"
#include "platform/gui/UtilityWindow.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Unicode.h"
#include "themes/CbxDraw.h"

namespace {

constexpr size_t kMaxThemeName = 255;

// Instance is set only while UseCount is above zero; between uses the entry keeps just the name
// and the factory.
struct TThemeEntry {
  std::string Name;
  TCbxThemeClass ThemeClass = nullptr;
  std::unique_ptr<TCbxTheme> Instance;
  int UseCount = 0;
};

// Built on first call, so registration works even from another file's static initialiser. A
// registration may move the entries, so no reference to one outlasts it; the theme objects
// themselves stay where they are.
std::vector<TThemeEntry>& Registry() {
  static std::vector<TThemeEntry> registry;
  return registry;
}

// Two names that agree in their first 255 bytes therefore count as the same theme.
std::string CutName(const std::string& name) { return name.size() > kMaxThemeName ? name.substr(0, kMaxThemeName) : name; }

// Folds only A to Z, independent of locale; all other bytes must match exactly.
bool SameTextAscii(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

} // namespace

// The duplicate test goes through FindThemeIndex, so it ignores ASCII case and anything past the
// cut. No theme object is created yet.
void RegisterTheme(const std::string& name, TCbxThemeClass themeClass) {
  if (name.empty() || !themeClass) throw Exception("Cannot register theme");
  if (FindThemeIndex(name) >= 0) throw Exception("Theme " + name + " is already registered");
  TThemeEntry entry;
  entry.Name = CutName(name);
  entry.ThemeClass = themeClass;
  Registry().push_back(std::move(entry));
}

int FindThemeIndex(const std::string& name) {
  // A long name is looked for as it was stored: cut to the same length.
  std::string wanted = CutName(name);
  auto& reg = Registry();
  for (size_t i = 0; i < reg.size(); ++i)
    if (SameTextAscii(reg[i].Name, wanted)) return static_cast<int>(i);
  return -1;
}

bool IsThemeRegistered(const std::string& name) { return FindThemeIndex(name) >= 0; }

// Every successful call must be paired with one ReleaseTheme.
TCbxTheme* AcquireTheme(const std::string& name) {
  int index = FindThemeIndex(name);
  if (index < 0) throw Exception("Unknown theme " + name);
  TThemeEntry& entry = Registry()[static_cast<size_t>(index)];
  if (!entry.Instance) {
    std::unique_ptr<TCbxTheme> theme = entry.ThemeClass(entry.Name);
    if (!theme) throw Exception("Unknown theme " + name);
    TMessage msg{CM_CBXSYSCHANGE, static_cast<WPARAM>(AppIsActive() ? 1 : 0), 0, 0};
    // Sent before the entry takes ownership: if the theme throws here it is destroyed, and the
    // entry stays empty with its count unchanged.
    theme->Dispatch(msg);
    entry.Instance = std::move(theme);
  }
  ++entry.UseCount;
  return entry.Instance.get();
}

void ReleaseTheme(TCbxTheme*& theme) {
  auto& reg = Registry();
  // Entries without an instance hold null, so the test of theme keeps a null argument from
  // matching one of them; it ends in the exception instead.
  auto it = std::find_if(reg.begin(), reg.end(), [&](const TThemeEntry& e) { return theme && e.Instance.get() == theme; });
  if (it == reg.end()) throw Exception("Cannot release theme");
  if (it->UseCount == 0) throw Exception("Cannot release theme " + it->Name);
  // The caller's pointer is cleared only when the last use ends. With a count of 2, the first
  // release leaves both the theme and the pointer as they were.
  if (--it->UseCount == 0) {
    it->Instance.reset();
    theme = nullptr;
  }
}

std::vector<std::string> RegisteredThemeNames() {
  std::vector<std::string> names;
  for (const TThemeEntry& e : Registry()) names.push_back(e.Name);
  return names;
}

// ---- Manager -----------------------------------------------------------------

bool VisualStylesAvailable() { return VisualStylesActive(); }

namespace {

// The nine classes, in the order VisualStylesActive needs them all open.
constexpr TThemedElement kStyleClasses[] = {teButton, teScrollBar, teRebar,       teToolBar, teWindow,
                                            teComboBox, teExplorerBar, teStatus, teSpin};

// Depends on VisualStylesActive, so Recalculate must set that flag before it asks for any handle.
HTHEME StyleData(const TCbxSystemValues& values, TThemedElement element) {
  return values.VisualStylesActive ? ThemeServices()->Theme(element) : nullptr;
}

} // namespace

HTHEME TCbxSystemValues::StyleDataButton() const { return StyleData(*this, teButton); }
HTHEME TCbxSystemValues::StyleDataScrollbar() const { return StyleData(*this, teScrollBar); }
HTHEME TCbxSystemValues::StyleDataRebar() const { return StyleData(*this, teRebar); }
HTHEME TCbxSystemValues::StyleDataToolbar() const { return StyleData(*this, teToolBar); }
HTHEME TCbxSystemValues::StyleDataWindow() const { return StyleData(*this, teWindow); }
HTHEME TCbxSystemValues::StyleDataCombobox() const { return StyleData(*this, teComboBox); }
HTHEME TCbxSystemValues::StyleDataExplorerbar() const { return StyleData(*this, teExplorerBar); }
HTHEME TCbxSystemValues::StyleDataStatus() const { return StyleData(*this, teStatus); }
HTHEME TCbxSystemValues::StyleDataSpin() const { return StyleData(*this, teSpin); }

TCbxThemeManager::TCbxThemeManager() {
  // The brush is null where the system lacks this colour, hence the fallback. Recalculate leaves
  // this value alone.
  FValues.HotLightColor = GetSysColorBrush(COLOR_HOTLIGHT) ? clHotLight : clHighlight;
  FWindow = std::make_unique<TUtilityWindow>([this](TMessage& msg) { WndProc(msg); });
  // The style data is the theme services': a visual-style change reaches
  // this manager through them, after they closed the old handles.
  FThemeChangeKey = ThemeServices()->AddChangeListener([this] { SystemChanged(); });
  Recalculate();
}

// The registered callback captures this, so it must not outlive the manager.
TCbxThemeManager::~TCbxThemeManager() { ThemeServices()->RemoveChangeListener(FThemeChangeKey); }

HWND TCbxThemeManager::Handle() const { return FWindow ? FWindow->Handle() : nullptr; }

void TCbxThemeManager::Recalculate() {
  RecreateScratchObjects();
  // 8 bits per pixel counts as low colour, 16 does not.
  FValues.LowColorDisplay = DisplayBitsPerPixel() < 12;
  FValues.WhiteButtonFace = ColorToRGB(clBtnFace) == 0xFFFFFF;
  FValues.SimpleColorMode = FValues.LowColorDisplay || FValues.WhiteButtonFace;

  // Visual styles count as active only when every class the themes paint
  // with has style data.
  TThemeServices* services = ThemeServices();
  FValues.VisualStylesActive = IsWinXPOrLater() && AllowVisualStyles && services->ThemesEnabled() &&
                               std::all_of(std::begin(kStyleClasses), std::end(kStyleClasses),
                                           [services](TThemedElement e) { return services->Theme(e) != nullptr; });

  // System colours go in first, so a failed theme query below leaves a usable value.
  FValues.ButtonFaceColor = clBtnFace;
  FValues.ButtonTextColor = clBtnText;
  const TUxThemeApi& ux = UxThemeApi();
  if (FValues.VisualStylesActive && ux.GetThemeColor) {
    COLORREF c = 0;
    HTHEME toolbar = FValues.StyleDataToolbar();
    if (SUCCEEDED(ux.GetThemeColor(toolbar, 0, 0, 3802, &c))) FValues.ButtonFaceColor = static_cast<TColor>(c);
    if (SUCCEEDED(ux.GetThemeColor(toolbar, 0, 0, 3803, &c))) FValues.ButtonTextColor = static_cast<TColor>(c);
  }
  FValues.FlatMenusActive = IsWinXPOrLater() && AreFlatMenusEnabled();
  FValues.MenuBackColor = clMenu;
  FValues.MenuTextColor = clMenuText;
}

void TCbxThemeManager::RemoveListener(TCbxMessageObject* listener) {
  auto it = std::find(FListeners.begin(), FListeners.end(), listener);
  if (it != FListeners.end()) FListeners.erase(it);
}

void TCbxThemeManager::SendToListeners(WPARAM code) {
  // Indexing instead of iterators lets a listener add or remove entries while it is being
  // notified. The count taken here bounds the round, and the second test stops it if the list
  // shrinks.
  size_t count = FListeners.size();
  for (size_t i = 0; i < count && i < FListeners.size(); ++i) {
    TMessage msg{CM_CBXSYSCHANGE, code, 0, 0};
    FListeners[i]->Dispatch(msg);
  }
}

// Values are refreshed first, so listeners read the new ones. All listeners get code 1 before any
// gets code 2, then 3.
void TCbxThemeManager::SystemChanged() {
  Recalculate();
  if (!FListeners.empty())
    for (WPARAM code = 1; code <= 3; ++code) SendToListeners(code);
}

void TCbxThemeManager::WndProc(TMessage& msg) {
  // No exception may leave a window procedure: a listener's failure ends
  // this round of notices and nothing more.
  try {
    switch (msg.Msg) {
    case WM_SYSCOLORCHANGE:
    case WM_DISPLAYCHANGE:
      SystemChanged();
      break;
    case WM_ACTIVATEAPP:
      SendToListeners(msg.WParam ? 4 : 5);
      break;
    default:
      break;
    }
  } catch (...) {
  }
  // Reached for every message, also after a caught exception.
  FWindow->CallDefault(msg);
}

TCbxThemeManager& ThemeManager() {
  static TCbxThemeManager manager;
  return manager;
}

const TCbxSystemValues& CbxSystem() { return ThemeManager().Values(); }

void AddSysChangeListener(TCbxMessageObject* listener) { ThemeManager().AddListener(listener); }
void RemoveSysChangeListener(TCbxMessageObject* listener) { ThemeManager().RemoveListener(listener); }

// ---- Frame geometry ----------------------------------------------------------

void GetFloatingCaptionRect(const TCbxFloatFrameInfo& info, bool addBorder, bool excludeCloseButton, TRect& r) {
  // With a client width of 100 and a small caption height of 17 this gives 0, 0, 100, 16; leaving
  // out the square close button moves Right to 84.
  r = TRect{0, 0, info.ClientWidth, GetSmallCaptionHeight() - 1};
  if (excludeCloseButton) r.Right -= r.Bottom - r.Top;
  if (addBorder) {
    // Both edges move by the same amount: the border shifts the rectangle without resizing it.
    r.Left += info.FloatingBorderSize.X;
    r.Right += info.FloatingBorderSize.X;
    r.Top += info.FloatingBorderSize.Y;
    r.Bottom += info.FloatingBorderSize.Y;
  }
}

void GetFloatingCloseButtonRect(const TCbxFloatFrameInfo& info, bool addBorder, TRect& r) {
  GetFloatingCaptionRect(info, addBorder, false, r);
  // A square at the caption's right end, exactly the part that excludeCloseButton cuts off.
  r.Left = r.Right - (r.Bottom - r.Top);
}

int GetBarDragHandleSize(const TCbxBarFrameInfo& info) {
  if (!info.AllowDrag) return 0;
  // A close button needs the wider handle whatever the style, even dhNone.
  if (info.CloseButtonState & 1) return 14;
  switch (info.DragHandleStyle) {
  case 0: return 9; // dhDouble
  case 1: return 0; // dhNone
  default: return 6; // dhSingle
  }
}

void GetBarCloseButtonRect(const TCbxBarFrameInfo& info, TRect& r) {
  // Meaningful only when the bar shows a close button: the handle is then 14 and the side 13. A
  // handle size of 0 would give -1.
  int side = GetBarDragHandleSize(info) - 1;
  // A vertical bar has the button at its right end, others at the left. With a border of 2 and a
  // client width of 23, x runs from 12 to 25.
  int x = info.IsVertical ? info.BorderSize.X + info.ClientWidth - side : info.BorderSize.X;
  int y = info.BorderSize.Y;
  r = TRect{x, y, x + side, y + side};
}

void TCbxTheme::DrawCaptionText(TCanvas& canvas, const TRect& r, const TCbxItemInfo& itemInfo,
                                const std::string& caption, uint32_t format, bool rotated) {
  // Forwards to the virtual wide overload, so a theme that overrides only that one handles narrow
  // captions too.
  DrawCaptionText(canvas, r, itemInfo, AnsiToWide(caption), format, rotated);
}
