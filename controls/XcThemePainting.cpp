/*
 * Paints control backgrounds and push-button faces so that they match the system's visual styles,
 * with plain drawing as the fallback. Both painters first ask XcThemesEnabled, whose answer can be
 * forced through ThemesOverride, and both draw plainly for a control in the designer. Background
 * filling then has two themed paths: the theme library paints the parent's background for a
 * windowed control, or the parent itself is asked to erase into the control's device context.
 */
#include "controls/XcThemePainting.h"

#include "platform/gui/SystemApi.h"
#include "platform/gui/ThemeServices.h"

#include <vssym32.h>

namespace {
int ThemesOverride = -1;
} // namespace

bool XcThemesEnabled() {
  if (ThemesOverride >= 0) return ThemesOverride != 0;
  return VisualStylesActive();
}

void SetXcThemesOverride(int enabled) { ThemesOverride = enabled; }

void IncludeThemeStyleFlags(TControl* control, TControlStyle flags) {
  control->SetControlStyle(control->ControlStyle() | (flags & (csNeedsBorderPaint | csParentBackground)));
}

TControlStyle ThemeStyleFlags(const TControl* control) {
  return control->ControlStyle() & (csNeedsBorderPaint | csParentBackground);
}

void FillThemedBackgroundColor(TControl* control, TCanvas* canvas, const TRect& rect, TColor color,
                               bool needsParentBackground) {
  TWinControl* parent = control->Parent();
  // The null test on parent must stand before the colour tests, which read through it. Colours are
  // compared again as RGB, so a system colour and a literal of the same shade count as equal.
  bool plain = (control->ComponentState() & csDesigning) || !parent ||
               (color != parent->Color() && ColorToRGB(color) != ColorToRGB(parent->Color())) || !XcThemesEnabled() ||
               (needsParentBackground && !(control->ControlStyle() & csParentBackground));
  if (plain) {
    TColor previous = canvas->Brush()->Color();
    if (previous != color) canvas->Brush()->SetColor(color);
    canvas->FillRect(rect);
    if (previous != color) canvas->Brush()->SetColor(previous);
    return;
  }
  HDC dc = canvas->Handle();
  auto* windowed = dynamic_cast<TWinControl*>(control);
  const TUxThemeApi& ux = UxThemeApi();
  // This path needs a window handle, so a control without a window of its own takes the longer way
  // below, as does a double-buffered one.
  if (windowed && !windowed->DoubleBuffered() && ux.DrawThemeParentBackground) {
    RECT r{rect.Left, rect.Top, rect.Right, rect.Bottom};
    ux.DrawThemeParentBackground(windowed->Handle(), dc, &r);
    return;
  }
  // The parent erases its background into this device context, moved so
  // that the parent's co-ordinates land where the control lies (on both
  // axes, also where the control sits at 0 on one of them).
  POINT oldOrg{};
  // For a control at 10, 20 and a rect of 0, 0, 50, 30, the origin moves by 10, 20 and the clip
  // becomes 10, 20, 60, 50 in the parent's co-ordinates.
  OffsetWindowOrgEx(dc, control->Left(), control->Top(), &oldOrg);
  HRGN saved = CreateRectRgn(0, 0, 0, 0);
  bool hadClip = GetClipRgn(dc, saved) == 1;
  IntersectClipRect(dc, rect.Left + control->Left(), rect.Top + control->Top(), rect.Right + control->Left(),
                    rect.Bottom + control->Top());
  auto restore = [&] {
    // SelectClipRgn works on a copy, so the saved region can be deleted straight after; null
    // removes the clipping where there was none before.
    SelectClipRgn(dc, hadClip ? saved : nullptr);
    DeleteObject(saved);
    SetWindowOrgEx(dc, oldOrg.x, oldOrg.y, nullptr);
  };
  try {
    parent->Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(dc));
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

void FillThemedBackground(TControl* control, TCanvas* canvas, const TRect& rect, bool needsParentBackground) {
  FillThemedBackgroundColor(control, canvas, rect, canvas->Brush()->Color(), needsParentBackground);
}

TRect DrawThemedButtonFace(TControl* control, TCanvas* canvas, const TRect& client, int bevelWidth, TButtonStyle style,
                           bool isRounded, bool isDown, bool isFocused, bool isHot) {
  TThemeServices* services = ThemeServices();
  const bool themed = style != bsWin31 && !(control && (control->ComponentState() & csDesigning)) &&
                      XcThemesEnabled() && services->Theme(teButton);
  if (!themed) return DrawButtonFace(*canvas, client, bevelWidth, isRounded, isDown, isFocused);
  int state = isDown ? PBS_PRESSED : isFocused ? PBS_DEFAULTED : isHot ? PBS_HOT : PBS_NORMAL;
  HDC dc = canvas->Handle();
  const TThemedElementDetails face = TThemeServices::GetElementDetails(teButton, BP_PUSHBUTTON, state);
  services->DrawElement(dc, face, client);
  const TRect inside = services->ContentRect(dc, face, client);
  RECT content{inside.Left, inside.Top, inside.Right, inside.Bottom};
  if (isFocused) DrawFocusRect(dc, &content);
  return {content.left + bevelWidth, content.top + bevelWidth, content.right - bevelWidth, content.bottom - bevelWidth};
}

bool IsMouseOverControl(const TControl* control) {
  POINT p{};
  if (!GetCursorPos(&p)) return false;
  TPoint local = control->ScreenToClient({p.x, p.y});
  TRect r = control->ClientRect();
  // The right and bottom edges are outside: a client area 75 wide accepts 0 to 74. Only positions
  // are compared, so another window lying on top makes no difference.
  return local.X >= r.Left && local.X < r.Right && local.Y >= r.Top && local.Y < r.Bottom;
}
