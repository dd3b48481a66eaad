// Theme services: painting through the system's visual styles (uxtheme, bound
// once in SystemApi) with one style-data handle per class kept open until
// the visual style changes (WM_THEMECHANGED, which a hidden top-level window
// of the services hears), and the classic helpers that paint without them
// (button face, edges, frame controls).
#pragma once

#include "platform/gui/Win.h"

#include <uxtheme.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "platform/gui/Graphics.h"

class TUtilityWindow;

// The theme classes the layer paints with; each maps to one style-data class.
enum TThemedElement {
  teButton, teComboBox, teEdit, teExplorerBar, teHeader, teListView, teMenu, tePage, teProgress, teRebar,
  teScrollBar, teSpin, teStatus, teTab, teToolBar, teToolTip, teTrackBar, teTreeView, teWindow,
  teElementCount
};

// One element of a class: its part and state numbers (vssym32.h).
struct TThemedElementDetails {
  TThemedElement Element = teButton;
  int Part = 0;
  int State = 0;
};

class TThemeServices {
public:
  TThemeServices();
  ~TThemeServices();
  TThemeServices(const TThemeServices&) = delete;
  TThemeServices& operator=(const TThemeServices&) = delete;

  // The visual-style library is there.
  bool ThemesAvailable() const;
  // Visual styles are on and this program is themed; read at start and at
  // every theme change.
  bool ThemesEnabled() const { return FEnabled; }
  // The style data of an element's class, opened on first use and kept;
  // null when themes are off or the class has none.
  HTHEME Theme(TThemedElement element);
  // How many classes have open style data now.
  int OpenThemeCount() const;
  // The class name the style data is opened with ("BUTTON", ...).
  static const wchar_t* ClassName(TThemedElement element);

  static TThemedElementDetails GetElementDetails(TThemedElement element, int part, int state) {
    return {element, part, state};
  }
  // Nothing is painted, and false is answered, when themes are off.
  bool DrawElement(HDC dc, const TThemedElementDetails& details, const TRect& r, const TRect* clip = nullptr);
  bool DrawText(HDC dc, const TThemedElementDetails& details, const std::wstring& text, const TRect& r, DWORD flags);
  bool DrawEdge(HDC dc, const TThemedElementDetails& details, const TRect& r, UINT edge, UINT flags, TRect* content = nullptr);
  // The part of r that holds an element's content; r itself without themes.
  TRect ContentRect(HDC dc, const TThemedElementDetails& details, const TRect& r);
  // The element's size (TS_TRUE: as drawn, TS_MIN, TS_DRAW); 0 x 0 without
  // themes.
  TSize PartSize(HDC dc, const TThemedElementDetails& details, THEMESIZE kind = TS_TRUE);
  bool HasTransparentParts(const TThemedElementDetails& details);
  // Paints the part of the parent under r (in wnd's client co-ordinates;
  // null: all of it) into dc; false when themes are off.
  bool DrawParentBackground(HWND wnd, HDC dc, const TRect* r = nullptr);
  // A colour property (TMT_FILLCOLOR, TMT_TEXTCOLOR, TMT_BORDERCOLOR, ...)
  // of the element; clNone when themes are off or the style has none.
  TColor ColorOf(const TThemedElementDetails& details, int property);

  // Closes every style data handle and reads ThemesEnabled again, then tells
  // the change listeners (in the order they came) and fires OnThemeChange.
  // WM_THEMECHANGED runs it.
  void ApplyThemeChange();
  TNotifyEvent OnThemeChange;

  // Whoever derives values from the style data (colours, sizes, which
  // classes open) reads them again here, after the old handles are closed,
  // so that nobody keeps a handle of its own. Answers the key to remove it.
  int AddChangeListener(std::function<void()> listener);
  void RemoveChangeListener(int key);

  // The hidden window that hears WM_THEMECHANGED.
  HWND Handle() const;

private:
  void CloseAll();
  bool FEnabled = false;
  std::array<HTHEME, teElementCount> FThemes{};
  TUtilityWindow* FWindow = nullptr;
  std::vector<std::pair<int, std::function<void()>>> FListeners;
  int FNextListenerKey = 1;
};

// Whether visual styles are on and this program is themed, asked of the
// system now (the services keep the answer until the next theme change).
bool VisualStylesActive();

// The program's theme services, made on first use (on the main thread).
TThemeServices* ThemeServices();

// ---- classic helpers ----------------------------------------------------------

// A push button's face without visual styles: a raised edge bevelWidth
// lines deep (sunken, one shadow line, when down), framed in black when
// focused (and, rounded, without its outer corner pixels); the face filled
// in clBtnFace. Answers the content rectangle (moved one pixel right and
// down when down).
TRect DrawButtonFace(TCanvas& canvas, const TRect& client, int bevelWidth, bool isRounded, bool isDown, bool isFocused);
// The system's edge (EDGE_*/BDR_* and BF_* flags) on the canvas; with
// BF_ADJUST rect becomes what lies inside the edge.
void DrawCanvasEdge(TCanvas& canvas, TRect& rect, UINT edge, UINT flags);
// The system's frame control (DFC_* kind, DFCS_* state) in rect.
void DrawCanvasFrameControl(TCanvas& canvas, const TRect& rect, UINT kind, UINT state);
// The same two on a device context, for painting code that has no canvas.
void DrawClassicEdge(HDC dc, TRect& rect, UINT edge, UINT flags);
void DrawClassicFrameControl(HDC dc, const TRect& rect, UINT kind, UINT state);
