/*
 * A scroll bar drawn and operated inside its owner's window. CbxScrollBarZones divides it into
 * buttons (1 and 5), page areas (2 and 4) and thumb (3), or a bare track (0) when no thumb is
 * shown; hit tests, dragging and drawing recompute the zones first. Mouse and timer actions set
 * ByUser around ApplyPosition, which repaints and reports a new position only then. Timer 1
 * repeats a held button, timer 2 scrolls automatically, and both run on a utility window created
 * on first use.
 */
#include "themes/CbxScrollBar.h"

#include <algorithm>
#include <cmath>

#include "platform/gui/UtilityWindow.h"
#include "themes/CbxDefaultTheme.h"
#include "themes/CbxDraw.h"
#include "themes/CbxTheme.h"

namespace {
// Halves go to the even neighbour in the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
int RoundEven(double v) { return static_cast<int>(std::nearbyint(v)); }
// A right edge of -1 marks a zone that does not exist; hit tests and drawing check for it.
constexpr TRect kNoZone{0, 0, -1, -1};
} // namespace

// For length 100, thickness 16, range 200, page 50 and position 50, the buttons take 16 each and
// leave a track of 68. The thumb is 50 * 68 / 200 = 17 long and starts at 17 + 16 = 33, so the
// zones meet at 16, 33, 50 and 84.
void CbxScrollBarZones(int length, int thickness, bool vertical, int range, int pageSize, int position,
                       TRect zones[6]) {
  const int l = length, t = thickness;
  int b = t;
  // On a short bar the buttons shrink to leave a gap between them: length 30 with thickness 16
  // gives two buttons of 14.
  if (2 * t >= l - 2) b = (l - 2) / 2;
  auto zone = [&](int from, int to) { return vertical ? TRect{0, from, t, to} : TRect{from, 0, to, t}; };
  for (int i = 0; i < 6; ++i) zones[i] = kNoZone;
  zones[1] = zone(0, b);
  zones[5] = zone(l - b, l);
  const int page = pageSize > 0 ? pageSize : l;
  const int track = l - 2 * b;
  if (page < range && track > 12) {
    int c = RoundEven(static_cast<double>(page) * track / range);
    int s;
    // A thumb is at least 8 long, and its position is then scaled over what is left of the track.
    // With range 10000, page 100 and track 68, the last position 9900 gives 60, and 60 + 8 still
    // ends exactly at the track's end.
    if (c < 8) {
      c = 8;
      s = RoundEven(static_cast<double>(track - 8) * position / (range - page));
    } else {
      s = RoundEven(static_cast<double>(track) * position / range);
    }
    s += b;
    zones[3] = zone(s, s + c);
    zones[2] = zone(b, s);
    zones[4] = zone(s + c, l - b);
  } else {
    zones[0] = zone(b, l - b);
  }
}

TCbxScrollBar::TCbxScrollBar() = default;

TCbxScrollBar::~TCbxScrollBar() {
  if (FWindow) {
    ::KillTimer(FWindow->Handle(), 1);
    ::KillTimer(FWindow->Handle(), 2);
  }
}

int TCbxScrollBar::PageSize() const {
  int length = BarKind == 1 ? BarRect.Height() : BarRect.Width();
  return BarPageSize > 0 ? BarPageSize : length;
}

bool TCbxScrollBar::NeedsScrolling() const { return PageSize() < BarRange; }

void TCbxScrollBar::UpdateZones() {
  bool vertical = BarKind == 1;
  CbxScrollBarZones(vertical ? BarRect.Height() : BarRect.Width(), vertical ? BarRect.Width() : BarRect.Height(),
                    vertical, BarRange, BarPageSize, BarPosition, ZoneRects);
}

void TCbxScrollBar::PlaceBar(const TRect& r) {
  BarRect = r;
  UpdateZones();
}

void TCbxScrollBar::Redraw() {
  if (OnRepaint) OnRepaint();
}

void TCbxScrollBar::ApplyRange(int n) {
  n = std::max(n, 0);
  if (n == BarRange) return;
  BarRange = n;
  Redraw();
  // Applying the position again pulls it back into a smaller range: with page 50 and position 100,
  // a range cut to 120 leaves 70.
  ApplyPosition(BarPosition);
}

// The highest position is the range less one page, or 0 when everything fits. A change made by the
// program updates the zones but neither repaints nor calls OnPositionChange.
void TCbxScrollBar::ApplyPosition(int p) {
  p = std::clamp(p, 0, std::max(BarRange - PageSize(), 0));
  if (p == BarPosition) return;
  BarPosition = p;
  UpdateZones();
  if (ByUser) {
    Redraw();
    if (OnPositionChange) OnPositionChange();
  }
}

void TCbxScrollBar::ScrollTo(int p) {
  ByUser = true;
  ApplyPosition(std::clamp(p, 0, std::max(BarRange - PageSize(), 0)));
  ByUser = false;
}

// Takes co-ordinates relative to the bar's own corner, since the zones start at 0. The bare track
// is not tested, so 0 means that nothing usable was hit.
int TCbxScrollBar::ZoneAt(int x, int y) {
  UpdateZones();
  for (int i = 1; i <= 5; ++i) {
    const TRect& z = ZoneRects[i];
    if (z.Right >= 0 && z.Contains({x, y})) return i;
  }
  return 0;
}

void TCbxScrollBar::Step() {
  ByUser = true;
  switch (HeldZone) {
  case 1:
    ApplyPosition(BarPosition - BarIncrement);
    break;
  case 2:
    ApplyPosition(BarPosition - PageSize());
    break;
  case 4:
    ApplyPosition(BarPosition + PageSize());
    break;
  case 5:
    ApplyPosition(BarPosition + BarIncrement);
    break;
  default:
    break;
  }
  ByUser = false;
}

void TCbxScrollBar::SetTimer(int id, int interval) {
  if (!FWindow)
    FWindow = std::make_unique<TUtilityWindow>([this](TMessage& m) {
      if (m.Msg != WM_TIMER) return;
      // HandleTimer has to set an interval to be called again; if it leaves 0, the timer ends.
      // Otherwise SetTimer with the same id replaces the running timer, which is how the first
      // delay of 500 ms turns into repeats of 100 ms.
      int interval = 0;
      int id = static_cast<int>(m.WParam);
      HandleTimer(id, interval);
      if (interval < 1)
        KillTimer(id);
      else
        ::SetTimer(FWindow->Handle(), static_cast<UINT_PTR>(id), static_cast<UINT>(interval), nullptr);
    });
  ::SetTimer(FWindow->Handle(), static_cast<UINT_PTR>(id), static_cast<UINT>(interval), nullptr);
}

void TCbxScrollBar::KillTimer(int id) {
  if (FWindow) ::KillTimer(FWindow->Handle(), static_cast<UINT_PTR>(id));
}

void TCbxScrollBar::HandleMouseDown(bool rightButton, int x, int y) {
  if (rightButton) return;
  HeldZone = ZoneAt(x, y);
  HeldPoint = PointerPoint = {x, y};
  // Dragging is measured from this position and HeldPoint, not from the last mouse move, so
  // rounding errors do not add up.
  HeldPosition = BarPosition;
  if (HeldZone == 1 || HeldZone == 2 || HeldZone == 4 || HeldZone == 5) {
    Step();
    SetTimer(1, 500);
  }
  Redraw();
}

void TCbxScrollBar::HandleMouseMove(int x, int y) {
  // Remembered even when no thumb is held, because the repeat timer compares the pointer with the
  // held page area.
  PointerPoint = {x, y};
  if (HeldZone != 3) return;
  UpdateZones();
  const bool vertical = BarKind == 1;
  int delta = vertical ? y - HeldPoint.Y : x - HeldPoint.X;
  int t = vertical ? ZoneRects[4].Bottom - ZoneRects[2].Top : ZoneRects[4].Right - ZoneRects[2].Left;
  // Without a thumb the zones are absent and t comes out negative, so this also ends the drag
  // there. It keeps both divisors below above zero.
  if (t <= 8 || BarRange <= 0) return;
  int p;
  // Reverses the scaling of CbxScrollBarZones, with the same split between a proportional thumb
  // and one of the smallest size. With track 68, range 200 and page 50, a drag of 17 pixels moves
  // the position by 50.
  if (RoundEven(static_cast<double>(t) * BarPageSize / BarRange) > 7)
    p = RoundEven(static_cast<double>(delta) * BarRange / t);
  else
    p = RoundEven(static_cast<double>(delta) * (BarRange - BarPageSize) / (t - 8));
  p += HeldPosition;
  if (p != BarPosition) {
    ByUser = true;
    ApplyPosition(p);
    ByUser = false;
  }
}

void TCbxScrollBar::HandleMouseUp(bool rightButton, int, int) {
  KillTimer(1);
  if (rightButton) return;
  HeldZone = 0;
  Redraw();
}

void TCbxScrollBar::HandleTimer(int timerId, int& interval) {
  if (timerId == 1 && HeldZone != 0) {
    // Paging stops once the thumb has reached the pointer or the pointer has left the area.
    // Returning with the interval at 0 ends the timer.
    if ((HeldZone == 2 || HeldZone == 4) && ZoneAt(PointerPoint.X, PointerPoint.Y) != HeldZone) return;
    Step();
    interval = 100;
  } else if (timerId == 2 && AutoScrollOn) {
    interval = AutoScrollInterval;
    ScrollTo(BarPosition + AutoScrollStep);
    if (BarPosition == 0 || BarPosition + PageSize() == BarRange) interval = 0;
    if (OnAutoScrollStep) OnAutoScrollStep(AutoScrollStep, interval);
    // The flag follows the final interval, so it goes off together with the timer, for instance
    // when either end has been reached.
    AutoScrollOn = interval > 0;
  }
}

void TCbxScrollBar::StartAutoScroll(int step, int interval) {
  if (step == 0) return;
  AutoScrollStep = step;
  AutoScrollInterval = interval;
  // If scrolling is already under way, only the step and interval change; the next tick picks them
  // up.
  if (!AutoScrollOn) {
    AutoScrollOn = true;
    SetTimer(2, interval);
  }
}

void TCbxScrollBar::StopAutoScroll() {
  if (!AutoScrollOn) return;
  AutoScrollOn = false;
  KillTimer(2);
}

void TCbxScrollBar::DrawBar(TCanvas& canvas) {
  UpdateZones();
  HDC dc = canvas.Handle();
  POINT old{};
  // Moves the origin to the bar's corner, as the zones are counted from 0. It is put back on the
  // normal path and in the catch block.
  OffsetViewportOrgEx(dc, BarRect.Left, BarRect.Top, &old);
  const bool vertical = BarKind == 1;
  const bool enabled = NeedsScrolling();
  const TCbxSystemValues& s = CbxSystem();
  try {
    for (int zone : {1, 5}) {
      const TRect& r = ZoneRects[zone];
      bool pushed = HeldZone == zone;
      // Each arrow has a block of four states starting at this number, with pressed at + 2 and
      // disabled at + 3: a pressed button at the right end is 13 + 2 = 15.
      int base = vertical ? (zone == 1 ? 1 : 5) : (zone == 1 ? 9 : 13);
      if (s.VisualStylesActive && s.StyleDataScrollbar()) {
        DrawStylePart(s.StyleDataScrollbar(), dc, 1, !enabled ? base + 3 : pushed ? base + 2 : base, r);
      } else {
        RECT rr{r.Left, r.Top, r.Right, r.Bottom};
        UINT kind = vertical ? (zone == 1 ? DFCS_SCROLLUP : DFCS_SCROLLDOWN) : (zone == 1 ? DFCS_SCROLLLEFT : DFCS_SCROLLRIGHT);
        DrawFrameControl(dc, &rr, DFC_SCROLL, kind | (enabled ? 0 : DFCS_INACTIVE) | (pushed ? DFCS_PUSHED | DFCS_FLAT : 0));
      }
    }
    if (ZoneRects[0].Right >= 0) FillRectColor(dc, ZoneRects[0], clScrollBar);
    for (int zone : {2, 4}) {
      const TRect& r = ZoneRects[zone];
      // A page area can exist and still be empty, as the one before the thumb is at position 0.
      if (r.Right < 0 || r.IsEmpty()) continue;
      bool pushed = HeldZone == zone;
      if (s.VisualStylesActive && s.StyleDataScrollbar()) {
        int part = zone == 2 ? (vertical ? 6 : 4) : (vertical ? 7 : 5);
        DrawStylePart(s.StyleDataScrollbar(), dc, part, !enabled ? 4 : pushed ? 3 : 1, r);
      } else if (pushed) {
        FillRectColor(dc, r, cl3DDkShadow);
      } else {
        FillRectHalftone(dc, r, clBtnHighlight, clScrollBar);
      }
    }
    if (ZoneRects[3].Right >= 0) {
      TRect r = ZoneRects[3];
      if (s.VisualStylesActive && s.StyleDataScrollbar()) {
        DrawStylePart(s.StyleDataScrollbar(), dc, vertical ? 3 : 2, HeldZone == 3 ? 3 : 1, r);
      } else {
        RECT rr{r.Left, r.Top, r.Right, r.Bottom};
        // BF_ADJUST shrinks the rectangle to the inside of the edge, so the fill that follows does
        // not paint over it.
        DrawEdge(dc, &rr, EDGE_RAISED, BF_RECT | BF_ADJUST);
        FillRect(dc, &rr, GetSysColorBrush(COLOR_BTNFACE));
      }
    }
  } catch (...) {
    SetViewportOrgEx(dc, old.x, old.y, nullptr);
    throw;
  }
  SetViewportOrgEx(dc, old.x, old.y, nullptr);
}
