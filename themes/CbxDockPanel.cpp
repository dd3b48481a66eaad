/*
 * Panels that remember their own sizes for docking and floating, and a multi-dock that shares its
 * length among them. ArrangeNow gathers limits and wished lengths, has CbxArrangeSplits fit them
 * to the dock, and sets the bounds. Drags begin in HandleMessage with the codes from
 * DockedHitTest: edge drags change the docked width or height, split drags pass through
 * CbxSplitStep to ApplySplitSizes. FSizeUpdating ties this together: while it is set, SizeChanging
 * ignores new bounds, so a size imposed by the layout is not remembered as the panel's own.
 */
#include "themes/CbxDockPanel.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "commandbars/CbCommon.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Messages.h"
#include "platform/rtl/Exceptions.h"
#include "themes/CbxBars.h"
#include "themes/CbxDraw.h"
#include "themes/CbxNexus.h"

// ---- Lengths along a multi-dock -------------------------------------------------------

void CbxArrangeSplits(std::vector<TCbxSplitRecord>& records, int avail) {
  // There are three outcomes. If the minimums already fill the dock, each record gets its minimum
  // and the row may run past the end; if the maximums cannot fill it, each gets its maximum and
  // space is left over; otherwise the lengths are made to add up to avail exactly.
  avail = std::max(avail, 0);
  // Summed in 64 bits, as several large int limits added together could overflow.
  long long sum = 0, sumMin = 0, sumMax = 0;
  for (TCbxSplitRecord& r : records) {
    // A maximum below the minimum, such as the 0 from GetSplitLimits, means no limit. It is
    // replaced before std::clamp, which requires its upper bound not to be below the lower one.
    if (r.Max < r.Min) r.Max = avail < r.Min ? r.Min : avail;
    r.Length = std::clamp(r.Length, r.Min, r.Max);
    sum += r.Length;
    sumMin += r.Min;
    sumMax += r.Max;
  }
  if (sum != avail) {
    if (sumMin >= avail) {
      for (TCbxSplitRecord& r : records) r.Length = r.Min;
    } else if (avail < sumMax) {
      const bool growing = sum < avail;
      // Only records with room in the needed direction take part; n counts those still able to
      // move.
      std::vector<bool> movable(records.size());
      int n = 0;
      for (size_t i = 0; i < records.size(); ++i) {
        const TCbxSplitRecord& r = records[i];
        movable[i] = growing ? r.Length < r.Max : r.Min < r.Length;
        n += movable[i] ? 1 : 0;
      }
      // Ends because a round either reaches avail or pins at least one record at its limit. For
      // avail 300, lengths 50, 50, 100 and a maximum of 60 on the first, round one gives 83, 84,
      // 133 and cuts the first to 60. Round two shares the missing 23 as 12 and 11, giving 60, 96,
      // 144.
      for (;;) {
        long long total = 0;
        for (const TCbxSplitRecord& r : records) total += r.Length;
        long long delta = avail - total;
        if (delta == 0 || n == 0) break;
        // Shares by rounded running totals, so that the parts add up to delta.
        const long double share = static_cast<long double>(delta) / n;
        long double t = 0;
        long long rounded = 0;
        for (size_t i = 0; i < records.size(); ++i) {
          if (!movable[i]) continue;
          t += share;
          long long next = std::llrint(t);
          records[i].Length += static_cast<int>(next - rounded);
          rounded = next;
        }
        for (size_t i = 0; i < records.size(); ++i) {
          if (!movable[i]) continue;
          TCbxSplitRecord& r = records[i];
          // Cutting a record back brings the total short of avail again, so the next delta keeps
          // its sign and goes to the remaining records.
          if (growing && r.Length > r.Max) {
            r.Length = r.Max;
            movable[i] = false;
            --n;
          } else if (!growing && r.Length < r.Min) {
            r.Length = r.Min;
            movable[i] = false;
            --n;
          }
        }
      }
    } else {
      for (TCbxSplitRecord& r : records) r.Length = r.Max;
    }
  }
  // Records are laid end to end from 0 in their given order.
  int position = 0;
  for (TCbxSplitRecord& r : records) {
    r.Position = position;
    position += r.Length;
  }
}

namespace {

// Grows records k, k - 1, ... 0 by amount within their limits; what they
// cannot take is returned.
int GrowLeading(std::vector<TCbxSplitTrack>& records, int k, int amount) {
  // The record nearest the boundary gives or takes first, and those further away move only once it
  // has reached its limit. A negative amount shrinks them.
  for (int i = k; i >= 0 && amount != 0; --i) {
    TCbxSplitTrack& r = records[static_cast<size_t>(i)];
    int wanted = r.Length + amount;
    int got = std::clamp(wanted, r.Min, r.Max);
    amount -= got - r.Length;
    r.Length = got;
  }
  return amount;
}

} // namespace

void CbxSplitStep(std::vector<TCbxSplitTrack>& records, int k, int delta) {
  // Each step starts again from the lengths at the beginning of the drag, so delta is the whole
  // distance moved, not the distance since the last step.
  for (TCbxSplitTrack& r : records) r.Length = r.StartLength;
  if (k >= 0 && k + 1 < static_cast<int>(records.size()) && delta != 0) {
    // delta becomes what the leading side really took, which is all that the trailing side has to
    // make up for. The total length therefore stays the same.
    delta -= GrowLeading(records, k, delta);
    int rest = delta;
    for (size_t j = static_cast<size_t>(k) + 1; j < records.size() && rest != 0; ++j) {
      TCbxSplitTrack& r = records[j];
      int got = std::clamp(r.Length - rest, r.Min, r.Max);
      rest -= r.Length - got;
      r.Length = got;
    }
    if (rest != 0) {
      // The trailing side could not take it all: the move stops where it can.
      delta -= rest;
      for (int i = 0; i <= k; ++i) records[static_cast<size_t>(i)].Length = records[static_cast<size_t>(i)].StartLength;
      GrowLeading(records, k, delta);
    }
  }
  int position = 0;
  for (TCbxSplitTrack& r : records) {
    r.Position = position;
    position += r.Length;
  }
}

int CbxDockedResizeLimit(int currentLength, int formClientLength, int alignedTotal) {
  // Adds the free space of the form to the present length and holds back 32 pixels. With a length
  // of 200, a form of 800 and 500 already taken by aligned controls, the limit is 468.
  return currentLength + (formClientLength - alignedTotal) - 32;
}

// ---- Shared frame width ---------------------------------------------------------------

int DockPanelFrameWidth = 2;

void UpdateDockPanelFrameWidth() {
  // GetNCSize, the WM_NCCALCSIZE case and DockedHitTest all read this one value. A change shows on
  // an existing window only after its frame has been calculated again.
  DockPanelFrameWidth = CurrentTheme && CurrentTheme->Name() == "NewFlatLX" ? 1 : 2;
}

namespace {

// A null dock is neither vertical nor horizontal, so for a floating panel both tests are false and
// one is not the opposite of the other.
bool IsVerticalDock(const TCbDock* dock) { return dock && (dock->Position() == dpLeft || dock->Position() == dpRight); }
bool IsHorizontalDock(const TCbDock* dock) { return dock && (dock->Position() == dpTop || dock->Position() == dpBottom); }

TRect ScreenWindowRect(HWND wnd) {
  RECT r{};
  GetWindowRect(wnd, &r);
  return Rect(r.left, r.top, r.right, r.bottom);
}

TPoint CursorNow() {
  POINT p{};
  GetCursorPos(&p);
  return {p.x, p.y};
}

// The 2-pixel band of a dragged edge: across full (the dock's client
// rectangle on screen) at position edge along x (vertical band) or y.
TRect EdgeBand(const TRect& full, bool alongX, int edge) {
  return alongX ? TRect{edge - 1, full.Top, edge + 1, full.Bottom} : TRect{full.Left, edge - 1, full.Right, edge + 1};
}

// Hand-edited layouts: sizes beyond any screen are as damaged as negative ones.
int ScreenCap(bool vertical) {
  // The virtual screen spans all monitors. GetSystemMetrics returns 0 on failure, and the floor of
  // 640 keeps the cap usable then.
  int v = GetSystemMetrics(vertical ? SM_CYVIRTUALSCREEN : SM_CXVIRTUALSCREEN);
  return std::max(v, 640);
}

} // namespace

// ---- The dockable panel ----------------------------------------------------------------

LEXARO_CLASS_IMPL(TCbxDockablePanel, TCbCustomDockableWindow) {}

TCbxDockablePanel::TCbxDockablePanel(TComponent* owner) : TCbCustomDockableWindow(owner) {
  SetCloseButtonWhenDocked(true);
  SetDblClickUndock(false);
  SetFullSize(true);
  SetColor(clNone);
  // Keeps SizeChanging from recording the starting 128 by 128 as a floating size, which would stop
  // CalcPanelSize from deriving one later.
  FSizeUpdating = true;
  SetBounds(Left(), Top(), 128, 128);
  FSizeUpdating = false;
  UpdateEffectiveColor();
  AddThemeListener(this);
}

// Pairs with AddThemeListener in the constructor, so that no theme change is announced to a
// destroyed panel.
TCbxDockablePanel::~TCbxDockablePanel() { RemoveThemeListener(this); }

void TCbxDockablePanel::SetBoundsLocked(int left, int top, int width, int height) {
  // The old value is restored rather than cleared, so a call made while the flag is already set
  // leaves it set.
  bool saved = FSizeUpdating;
  FSizeUpdating = true;
  try {
    SetBounds(left, top, width, height);
  } catch (...) {
    FSizeUpdating = saved;
    throw;
  }
  FSizeUpdating = saved;
}

int TCbxDockablePanel::PanelViewType() const {
  return (IsFloating() ? CBX_VT_DOCKPANEL | CBX_VT_FLOATING | 1 : CBX_VT_DOCKPANEL | 1) |
         (Resizable() ? CBX_VT_RESIZABLE : 0);
}

void TCbxDockablePanel::UpdateEffectiveColor() {
  TColor c = Color();
  // clNone hands the choice to the theme by view type, with clBtnFace when there is no theme. A
  // colour set on the panel itself wins over both.
  if (c == clNone) c = CurrentTheme ? CurrentTheme->GetViewBackColor(PanelViewType()) : clBtnFace;
  FEffectiveColor = c;
}

void TCbxDockablePanel::BroadcastEffectiveColor() {
  for (int i = 0; i < ControlCount(); ++i)
    Controls(i)->Perform(CM_PARENTCOLORCHANGED, 1, static_cast<LPARAM>(FEffectiveColor));
}

bool TCbxDockablePanel::IsVerticalCaption() const {
  // True means a caption down the left side, false one along the top. By default only panels in
  // top and bottom docks have it on the left; a floating panel gives false in every case.
  switch (FCaptionRotation) {
  case dpcrAlwaysHorz:
    return false;
  case dpcrAlwaysVert:
    return IsDocked();
  default:
    return IsHorizontalDock(CurrentDock());
  }
}

void TCbxDockablePanel::GetNCSize(TPoint& size) const {
  // What the frame takes from the window, zero unless docked. With a frame width of 2 and a top
  // caption of 17 it is 4 by 21. It must agree with the WM_NCCALCSIZE case, because client sizes
  // are turned into window sizes by adding it.
  size = {};
  if (!IsDocked()) return;
  size = {2 * DockPanelFrameWidth, 2 * DockPanelFrameWidth};
  if (FShowCaptionWhenDocked) {
    int caption = GetSmallCaptionHeight();
    if (IsVerticalCaption())
      size.X += caption;
    else
      size.Y += caption;
  }
}

bool TCbxDockablePanel::CanDockTo(TCbDock* dock) {
  if (!TCbCustomDockableWindow::CanDockTo(dock)) return false;
  // Multi-docks are docks too, so they have to be recognised first; everything else counts as a
  // standard dock.
  if (dynamic_cast<TCbxMultiDock*>(dock)) return (FSupportedDocks & dkMultiDock) != 0;
  return (FSupportedDocks & dkStandardDock) != 0;
}

void TCbxDockablePanel::CalcPanelSize(TCbDock* dock, TPoint& size) {
  TPoint nc;
  GetNCSize(nc);
  // Along the dock a panel fills the client length less its own frame, and across it keeps its
  // remembered size. Any other dock, null included, asks for the floating size.
  if (IsHorizontalDock(dock)) {
    size = {dock->ClientWidth() - nc.X, FDockedHeight};
  } else if (IsVerticalDock(dock)) {
    size = {FDockedWidth, dock->ClientHeight() - nc.Y};
  } else {
    // The panel may still be docked when its floating size is asked for, so its present client
    // size and the kind of dock are noted: 1 for top or bottom, 2 otherwise.
    if (IsDocked()) {
      FDockedClient = {Width() - nc.X, Height() - nc.Y};
      FDockedKind = IsHorizontalDock(CurrentDock()) ? 1 : 2;
    }
    // 0 means that no floating size has been set yet. A panel last docked at the top starts with
    // the client width it had there and with FDockedHeight.
    if (FFloatingWidth == 0) FFloatingWidth = FDockedKind == 1 ? FDockedClient.X : FDockedWidth;
    if (FFloatingHeight == 0) FFloatingHeight = FDockedKind == 2 ? FDockedClient.Y : FDockedHeight;
    size = {FFloatingWidth, FFloatingHeight};
  }
}

void TCbxDockablePanel::ArrangeContents(bool, TCbDockPlacement, bool wouldBeFloating, TCbDock* wouldBeDock,
                                        TPoint& size) {
  // wouldBeFloating overrules the dock, since null is what selects the floating size.
  CalcPanelSize(wouldBeFloating ? nullptr : wouldBeDock, size);
}

void TCbxDockablePanel::GetBaseSize(TPoint& size) { CalcPanelSize(IsFloating() ? nullptr : CurrentDock(), size); }

void TCbxDockablePanel::GetDockedCloseButtonRect(bool leftRight, TRect& r) {
  // The rectangle is measured from the window's corner, so the frame width is added to the client
  // size. With a client width of 100, frame 2 and caption 17, a top caption's button runs from 86
  // to 102, level with the client area's right edge.
  int s = GetSmallCaptionHeight() - 1;
  int fw = DockPanelFrameWidth;
  if (leftRight || !IsVerticalCaption())
    r = Bounds(ClientWidth() + fw - s, fw, s, s);
  else
    r = Bounds(fw, ClientHeight() + fw - s, s, s);
}

void TCbxDockablePanel::GetMinMaxSize(int& minClientWidth, int& minClientHeight, int& maxClientWidth,
                                      int& maxClientHeight) {
  minClientWidth = FMinClientWidth;
  minClientHeight = FMinClientHeight;
  maxClientWidth = FMaxClientWidth;
  maxClientHeight = FMaxClientHeight;
}

void TCbxDockablePanel::SizeChanging(int newWidth, int newHeight) {
  // Bounds set by the layout stop here; the rest are taken as the panel's own wish. Docked, only
  // the size across the dock is remembered, since the other follows from the dock; floating, both
  // are.
  if (FSizeUpdating) return;
  TPoint nc;
  GetNCSize(nc);
  if (IsVerticalDock(CurrentDock()))
    FDockedWidth = newWidth - nc.X;
  else if (IsFloating())
    FFloatingWidth = newWidth - nc.X;
  if (IsHorizontalDock(CurrentDock()))
    FDockedHeight = newHeight - nc.Y;
  else if (IsFloating())
    FFloatingHeight = newHeight - nc.Y;
}

void TCbxDockablePanel::GetFloatingBorderSize(TPoint& size) {
  size = {1, 1};
  if (CurrentTheme) CurrentTheme->GetViewBorderSize(PanelViewType() | CBX_VT_FLOATING, size);
}

void TCbxDockablePanel::SetParent(TWinControl* parent) {
  TCbCustomDockableWindow::SetParent(parent);
  // A floating frame starts without the panel's snap distance, so it is passed on at every change
  // of parent. A dock fails the cast and is left alone.
  if (auto* frame = dynamic_cast<TCbxFloatingWindowParent*>(parent)) frame->SetSnapDistance(FSnapDistance);
}

TCbFloatingWindowParent* TCbxDockablePanel::CreateFloatingWindowParent() {
  return new TCbxFloatingWindowParent(nullptr);
}

// ---- Property writers ----

void TCbxDockablePanel::SetBorderSize(int v) {
  if (v == FBorderSize) return;
  FBorderSize = v;
  Realign();
}

void TCbxDockablePanel::SetCaptionRotation(TDPCaptionRotation v) {
  FCaptionRotation = v;
  // SWP_FRAMECHANGED makes Windows send WM_NCCALCSIZE, where the caption is cut from the other
  // side. The remaining flags leave place, size and order as they are.
  if (IsDocked() && HandleAllocated())
    SetWindowPos(Handle(), nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void TCbxDockablePanel::SetShowCaptionWhenDocked(bool v) {
  FShowCaptionWhenDocked = v;
  if (IsDocked() && HandleAllocated())
    SetWindowPos(Handle(), nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void TCbxDockablePanel::SetDockedWidth(int v) {
  // The value is remembered on any dock or none, but changes the bounds only in a left or right
  // dock, where the width is the panel's to choose. ArrangeToolbars then lets the dock follow the
  // new thickness.
  v = std::max(v, FMinClientWidth);
  if (v == FDockedWidth) return;
  FDockedWidth = v;
  if (IsVerticalDock(CurrentDock())) {
    TPoint nc;
    GetNCSize(nc);
    SetBoundsLocked(Left(), Top(), v + nc.X, Height());
    CurrentDock()->ArrangeToolbars();
  }
}

void TCbxDockablePanel::SetDockedHeight(int v) {
  v = std::max(v, FMinClientHeight);
  if (v == FDockedHeight) return;
  FDockedHeight = v;
  if (IsHorizontalDock(CurrentDock())) {
    TPoint nc;
    GetNCSize(nc);
    SetBoundsLocked(Left(), Top(), Width(), v + nc.Y);
    CurrentDock()->ArrangeToolbars();
  }
}

void TCbxDockablePanel::SetFloatingWidth(int v) {
  v = std::max(v, 0);
  // While docked the width may stay 0, which makes CalcPanelSize derive one when the panel floats.
  // A floating panel has to respect its minimum at once.
  if (!IsDocked()) v = std::max(v, FMinClientWidth);
  if (v == FFloatingWidth) return;
  FFloatingWidth = v;
  // v serves directly as the window width, because GetNCSize is zero when the panel is not docked.
  if (!IsDocked()) SetBoundsLocked(Left(), Top(), v, Height());
}

void TCbxDockablePanel::SetFloatingHeight(int v) {
  v = std::max(v, 0);
  if (!IsDocked()) v = std::max(v, FMinClientHeight);
  if (v == FFloatingHeight) return;
  FFloatingHeight = v;
  if (!IsDocked()) SetBoundsLocked(Left(), Top(), Width(), v);
}

// At least 8 pixels of client width always remain. The sizes already stored are not adjusted here.
void TCbxDockablePanel::SetMinClientWidth(int v) { FMinClientWidth = std::max(v, 8); }
void TCbxDockablePanel::SetMinClientHeight(int v) { FMinClientHeight = std::max(v, 8); }

void TCbxDockablePanel::SetSnapDistance(int v) {
  FSnapDistance = std::max(v, 0);
  if (auto* frame = dynamic_cast<TCbxFloatingWindowParent*>(Parent())) frame->SetSnapDistance(FSnapDistance);
}

void TCbxDockablePanel::SetSplitWidth(int v) {
  v = std::max(v, 0);
  if (v == FSplitWidth) return;
  FSplitWidth = v;
  // FSplitWidth is the length along a top or bottom multi-dock only; on a vertical one ArrangeNow
  // reads FSplitHeight, so there is nothing to lay out again.
  if (dynamic_cast<TCbxMultiDock*>(CurrentDock()) && IsHorizontalDock(CurrentDock())) CurrentDock()->ArrangeToolbars();
}

void TCbxDockablePanel::SetSplitHeight(int v) {
  v = std::max(v, 0);
  if (v == FSplitHeight) return;
  FSplitHeight = v;
  if (dynamic_cast<TCbxMultiDock*>(CurrentDock()) && IsVerticalDock(CurrentDock())) CurrentDock()->ArrangeToolbars();
}

// ---- Layout keys ----

void TCbxDockablePanel::WritePositionData(TCbLayoutWriteAccess& access) {
  // The docked and floating values are client sizes without the frame, while the split values are
  // whole window lengths. ReadPositionData has to use the same keys and meanings.
  const std::string& name = Name();
  access.WriteInt(name, "DPDockedWidth", FDockedWidth, access.Data);
  access.WriteInt(name, "DPDockedHeight", FDockedHeight, access.Data);
  access.WriteInt(name, "DPFloatingWidth", FFloatingWidth, access.Data);
  access.WriteInt(name, "DPFloatingHeight", FFloatingHeight, access.Data);
  access.WriteInt(name, "DPSplitWidth", FSplitWidth, access.Data);
  access.WriteInt(name, "DPSplitHeight", FSplitHeight, access.Data);
}

void TCbxDockablePanel::ReadPositionData(TCbLayoutReadAccess& access) {
  const std::string& name = Name();
  // A settings file may be damaged or edited by hand: every value goes
  // through the writers' rules (and is kept within a screen), so no panel
  // comes back with a negative or unusable size.
  auto limit = [](int minimum, int maximum, bool vertical) {
    // A maximum not above the minimum counts as none and gives way to the screen's size. The
    // result is never below the minimum, so the clamps that use it have valid bounds.
    return maximum > minimum ? maximum : std::max(minimum, ScreenCap(vertical));
  };
  auto read = [&](const char* key, int current) { return access.ReadInt(name, key, current, access.Data); };
  FDockedWidth = std::clamp(read("DPDockedWidth", FDockedWidth), FMinClientWidth,
                            limit(FMinClientWidth, FMaxClientWidth, false));
  FDockedHeight = std::clamp(read("DPDockedHeight", FDockedHeight), FMinClientHeight,
                             limit(FMinClientHeight, FMaxClientHeight, true));
  int fw = read("DPFloatingWidth", FFloatingWidth);
  // Zero or less is read as not set, so that CalcPanelSize picks a size when the panel first
  // floats.
  FFloatingWidth = fw <= 0 ? 0 : std::clamp(fw, FMinClientWidth, limit(FMinClientWidth, FMaxClientWidth, false));
  int fh = read("DPFloatingHeight", FFloatingHeight);
  FFloatingHeight = fh <= 0 ? 0 : std::clamp(fh, FMinClientHeight, limit(FMinClientHeight, FMaxClientHeight, true));
  // No minimum is applied yet: ArrangeNow fetches the limits and CbxArrangeSplits raises a length
  // that is too short.
  FSplitWidth = std::clamp(read("DPSplitWidth", FSplitWidth), 0, ScreenCap(false));
  FSplitHeight = std::clamp(read("DPSplitHeight", FSplitHeight), 0, ScreenCap(true));
}

// ---- Platform hooks ----

void TCbxDockablePanel::AlignControls(TControl* control, TRect& rect) {
  UpdateDockPanelFrameWidth();
  // The border comes off the rectangle before the base class places the controls in it, so aligned
  // controls keep clear of the edge.
  if (FBorderSize != 0) {
    rect.Left += FBorderSize;
    rect.Top += FBorderSize;
    rect.Right -= FBorderSize;
    rect.Bottom -= FBorderSize;
  }
  TCbCustomDockableWindow::AlignControls(control, rect);
}

bool TCbxDockablePanel::CanAutoSize(int&, int&) { return true; }

void TCbxDockablePanel::ConstrainedResize(int& minWidth, int& minHeight, int& maxWidth, int& maxHeight) {
  TCbCustomDockableWindow::ConstrainedResize(minWidth, minHeight, maxWidth, maxHeight);
  TPoint nc;
  GetNCSize(nc);
  // The limits are client sizes, so the frame is added to reach window sizes. Zero or less leaves
  // what the base class has set.
  if (FMinClientWidth > 0) minWidth = FMinClientWidth + nc.X;
  if (FMinClientHeight > 0) minHeight = FMinClientHeight + nc.Y;
  if (FMaxClientWidth > 0) maxWidth = FMaxClientWidth + nc.X;
  if (FMaxClientHeight > 0) maxHeight = FMaxClientHeight + nc.Y;
}

void TCbxDockablePanel::Loaded() {
  TCbCustomDockableWindow::Loaded();
  BroadcastEffectiveColor();
}

// Measures the client area before and after the frame is recalculated and makes up the difference.
// If a new frame shrinks the client width from 200 to 196, dw is 4: the window grows by 4 and
// moves 2 to the left.
void TCbxDockablePanel::RecalcFrameKeepClient(TWinControl* window) {
  if (!window || !window->HandleAllocated()) return;
  HWND wnd = window->Handle();
  RECT before{};
  GetClientRect(wnd, &before);
  // Drawing is held back with SWP_NOREDRAW, as the window may still be resized; RedrawWindow at
  // the end paints everything once.
  SetWindowPos(wnd, nullptr, 0, 0, 0, 0,
               SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
  RECT after{};
  GetClientRect(wnd, &after);
  int dw = (before.right - before.left) - (after.right - after.left);
  int dh = (before.bottom - before.top) - (after.bottom - after.top);
  if (window == this && IsDocked() && CurrentDock()) {
    // Docked, the place and size are the dock's: it lays the panel out
    // again with the new frame, as it lays out a panel made in this theme.
    if (dw != 0 || dh != 0) CurrentDock()->ArrangeToolbars();
  } else if (dw != 0 || dh != 0) {
    window->SetBounds(window->Left() - dw / 2, window->Top() - dh / 2, window->Width() + dw, window->Height() + dh);
  }
  RedrawWindow(wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

// ---- Frame painting and hit testing ----

void TCbxDockablePanel::GetDockPanelInfo(TCbxBarFrameInfo& info) {
  info = {};
  info.WindowHandle = HandleAllocated() ? Handle() : nullptr;
  info.ViewType = PanelViewType();
  if (CurrentDock()) {
    // The two flags run opposite ways: IsVertical tells the theme that the caption is along the
    // top, IsVerticalCaption that it is down the left side.
    info.IsVertical = !IsVerticalCaption();
    info.AllowDrag = CurrentDock()->AllowDrag();
  }
  info.BorderStyle = static_cast<uint8_t>(BorderStyle());
  if (CurrentTheme) CurrentTheme->GetViewBorderSize(info.ViewType, info.BorderSize);
  info.ClientWidth = ClientWidth();
  info.ClientHeight = ClientHeight();
  info.DragHandleStyle = FShowCaptionWhenDocked ? 1 : 0;
  info.EffectiveColor = FEffectiveColor;
  // Without a caption or a close button the state stays 0, and the theme draws no button.
  // Otherwise 1 is shown, 5 is shown and pressed, and hot adds 2.
  if (FShowCaptionWhenDocked && CloseButtonWhenDocked())
    info.CloseButtonState = (ClosePressed() ? 5u : 1u) | (CloseHot() ? 2u : 0u);
}

void TCbxDockablePanel::DrawNCArea(bool drawToDC, HDC dc, HRGN clip) {
  if (!IsDocked() || !HandleAllocated()) return;
  TCbNCAreaDC area(Handle(), drawToDC, dc, clip);
  HDC use = area.Handle();
  if (!use) return;
  TCbxBarFrameInfo info;
  GetDockPanelInfo(info);
  TRect wr = ScreenWindowRect(Handle());
  // Frame painting uses coordinates from the window's own corner, so the screen rectangle gives
  // only the size.
  TRect r{0, 0, wr.Width(), wr.Height()};
  // On the window itself the client area is clipped out, so that the frame does not paint over the
  // contents. A given DC gets the whole rectangle.
  if (!drawToDC) {
    TPoint origin = ClientOrigin();
    TRect client = Bounds(origin.X - wr.Left, origin.Y - wr.Top, ClientWidth(), ClientHeight());
    ExcludeClipRect(use, client.Left, client.Top, client.Right, client.Bottom);
  }
  // info.Caption points into this string, which therefore has to live until DrawPanelFrame has
  // returned.
  std::wstring caption = TextW();
  info.Caption = caption.c_str();
  {
    TCanvas canvas;
    canvas.SetHandle(use);
    canvas.Brush()->SetColor(FEffectiveColor);
    if (CurrentTheme)
      CurrentTheme->DrawPanelFrame(canvas, r, info);
    else
      FillRectColor(use, r, FEffectiveColor);
    // The DC belongs to area, so the canvas lets go of it before its own end.
    canvas.SetHandle(nullptr);
  }
}

int TCbxDockablePanel::DockedHitTest(TPoint p) {
  TCbDock* dock = CurrentDock();
  // Order decides where zones overlap: the sizing edge first, then the split edges, the client
  // area, and last the caption. Points and rectangles are in screen coordinates.
  TRect r = ScreenWindowRect(Handle());
  // Only the edge facing away from the dock's side of the form can be dragged, such as the bottom
  // edge in a top dock.
  if (Resizable()) {
    switch (dock->Position()) {
    case dpTop:
      if (p.Y >= r.Bottom - 2) return HTBOTTOM;
      break;
    case dpBottom:
      if (p.Y <= r.Top + 2) return HTTOP;
      break;
    case dpLeft:
      if (p.X >= r.Right - 2) return HTRIGHT;
      break;
    case dpRight:
      if (p.X <= r.Left + 2) return HTLEFT;
      break;
    }
  }
  if (p.X >= r.Right - 2 && CanSplitAt(3)) return HT_CBX_SPLITRIGHT;
  if (p.Y >= r.Bottom - 2 && CanSplitAt(1)) return HT_CBX_SPLITBOTTOM;
  if (p.X <= r.Left + 2 && CanSplitAt(2)) return HT_CBX_SPLITLEFT;
  if (p.Y <= r.Top + 2 && CanSplitAt(0)) return HT_CBX_SPLITTOP;
  // The client area is the hosted controls' own: a click on its background
  // must neither start a drag nor be lost.
  TPoint origin = ClientOrigin();
  if (Bounds(origin.X, origin.Y, ClientWidth(), ClientHeight()).Contains(p)) return HTCLIENT;
  int fw = DockPanelFrameWidth;
  TRect inner{r.Left + fw, r.Top + fw, r.Right - fw, r.Bottom - fw};
  // The frame itself, and a panel without a caption, offer nothing to grab.
  if (!inner.Contains(p) || !FShowCaptionWhenDocked) return HTNOWHERE;
  int caption = GetSmallCaptionHeight();
  if (!IsVerticalCaption()) {
    // The zone is a little larger than the button, 21 pixels for a caption of 17, but the client
    // area has already been ruled out, so it cannot reach into that. Without a button d is 0 and
    // the test cannot hold, as p is not above inner.
    int d = CloseButtonWhenDocked() ? caption + 4 : 0;
    if (p.X >= inner.Right - d && p.Y < inner.Top + d) return HT_CB_CLOSE;
  } else {
    int d = CloseButtonWhenDocked() ? caption - 4 : 0;
    if (p.Y >= inner.Bottom - d && p.X < inner.Left + d) return HT_CB_CLOSE;
  }
  return HT_CB_DRAG;
}

void TCbxDockablePanel::HandleMessage(TMessage& msg) {
  switch (msg.Msg) {
  case WM_NCCALCSIZE: {
    // With WParam set, LParam points to NCCALCSIZE_PARAMS, whose first rectangle is the proposed
    // window; otherwise it points to that rectangle directly. Either way it is shrunk in place to
    // the client area.
    auto* r = reinterpret_cast<RECT*>(msg.LParam);
    if (msg.WParam) r = &reinterpret_cast<NCCALCSIZE_PARAMS*>(msg.LParam)->rgrc[0];
    // A floating panel's rectangle is left as it is, so all of its window is client area; the
    // border belongs to the floating frame.
    if (IsDocked()) {
      UpdateDockPanelFrameWidth();
      InflateRect(r, -DockPanelFrameWidth, -DockPanelFrameWidth);
      if (FShowCaptionWhenDocked) {
        if (IsVerticalCaption())
          r->left += GetSmallCaptionHeight();
        else
          r->top += GetSmallCaptionHeight();
      }
      // A window smaller than its own frame would give a reversed rectangle; it becomes an empty
      // one instead.
      if (r->right < r->left) r->right = r->left;
      if (r->bottom < r->top) r->bottom = r->top;
    }
    msg.Result = 0;
    return;
  }
  case WM_NCHITTEST:
    if (IsDocked() && HandleAllocated()) {
      msg.Result = DockedHitTest(PointFromLParam(msg.LParam));
      return;
    }
    break;
  case WM_SETCURSOR:
    // WParam names the window under the pointer. Hosted controls pass this message up to their
    // parent, and their cursors must not be replaced here.
    if (IsDocked() && CurrentDock()->AllowDrag() && reinterpret_cast<HWND>(msg.WParam) == Handle()) {
      int code = LoWord(static_cast<uintptr_t>(msg.LParam));
      TCursor cursor = crDefault;
      if (code == HT_CB_DRAG && FShowCaptionWhenDocked) cursor = crArrow;
      if (code == HT_CBX_SPLITLEFT || code == HT_CBX_SPLITRIGHT) cursor = crSizeWE;
      if (code == HT_CBX_SPLITTOP || code == HT_CBX_SPLITBOTTOM) cursor = crSizeNS;
      if (cursor != crDefault) {
        ::SetCursor(Screen->Cursors(cursor));
        msg.Result = 1;
        return;
      }
    }
    break;
  case WM_NCLBUTTONDOWN: {
    int code = static_cast<int>(msg.WParam);
    // The range also takes in the two top corner codes, but DockedHitTest returns only the four
    // plain edges.
    if (code >= HTLEFT && code <= HTBOTTOM) {
      TrackEdgeResize(code);
      return;
    }
    // Relies on the four split codes being consecutive, with left lowest and bottom highest.
    if (code >= HT_CBX_SPLITLEFT && code <= HT_CBX_SPLITBOTTOM) {
      TrackSplitResize(code);
      return;
    }
    if (code == HT_CB_DRAG && IsMovable()) {
      // The move cursor stays for as long as the base class handles the press, and the old one
      // comes back even if that throws.
      HCURSOR old = ::SetCursor(Screen->Cursors(crSizeAll));
      try {
        TCbCustomDockableWindow::HandleMessage(msg);
      } catch (...) {
        ::SetCursor(old);
        throw;
      }
      ::SetCursor(old);
      return;
    }
    break;
  }
  case WM_ERASEBKGND: {
    TRect cr = ClientRect();
    FillRectColor(reinterpret_cast<HDC>(msg.WParam), cr, FEffectiveColor);
    msg.Result = 1;
    return;
  }
  case WM_WINDOWPOSCHANGED: {
    TCbCustomDockableWindow::HandleMessage(msg);
    auto* pos = reinterpret_cast<WINDOWPOS*>(msg.LParam);
    // Records the client size and the kind of dock while docked, so that CalcPanelSize can still
    // use them once the panel has left the dock.
    if (IsDocked()) {
      TPoint nc;
      GetNCSize(nc);
      FDockedClient = {Width() - nc.X, Height() - nc.Y};
      FDockedKind = IsHorizontalDock(CurrentDock()) ? 1 : 2;
    }
    // Contents are realigned only when the size may have changed, and painted at once so that they
    // keep up with the resize.
    if (pos && !(pos->flags & SWP_NOSIZE)) {
      Realign();
      if (HandleAllocated()) UpdateWindow(Handle());
    }
    // The theme's colour depends on the view type, which differs between docked and floating, so
    // it is fetched again when the panel is shown.
    if (pos && (pos->flags & SWP_SHOWWINDOW)) {
      UpdateEffectiveColor();
      BroadcastEffectiveColor();
    }
    return;
  }
  case CM_COLORCHANGED:
    UpdateEffectiveColor();
    if (IsDocked() && HandleAllocated())
      RedrawWindow(Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Invalidate();
    BroadcastEffectiveColor();
    return;
  case CM_CONTROLCHANGE:
    TCbCustomDockableWindow::HandleMessage(msg);
    // A newly added control is told the colour only when the panel takes it from the theme.
    if (msg.LParam && Color() == clNone)
      reinterpret_cast<TControl*>(msg.WParam)->Perform(CM_PARENTCOLORCHANGED, 1, static_cast<LPARAM>(FEffectiveColor));
    return;
  case CM_TEXTCHANGED:
    TCbCustomDockableWindow::HandleMessage(msg);
    if (HandleAllocated()) {
      if (IsDocked())
        RedrawWindow(Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
      else if (FloatFrame() && FloatFrame()->HandleAllocated())
        RedrawWindow(FloatFrame()->Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
    }
    return;
  case CM_CBXTHEMECHANGE:
    UpdateDockPanelFrameWidth();
    // WParam 1 opens a theme change and 3 closes it. Layout is held between them, so both must
    // arrive or the panel stays unarranged.
    if (msg.WParam == 1) DisableArrange();
    if (msg.WParam == 3) {
      EnableArrange();
      UpdateEffectiveColor();
      // The border to be recalculated belongs to the floating frame when there is one, otherwise
      // to the panel. A panel being destroyed is left out.
      if (HandleAllocated() && !(ComponentState() & csDestroying))
        RecalcFrameKeepClient(IsFloating() && FloatFrame() ? static_cast<TWinControl*>(FloatFrame()) : this);
      Invalidate();
      BroadcastEffectiveColor();
    }
    return;
  case CM_CBXVIEWTYPE:
    msg.Result = PanelViewType();
    return;
  case CM_CBXEFFECTIVECOLOR:
    // The colour goes back to the sender in WParam; a Result of 1 says that it was filled in.
    msg.WParam = static_cast<WPARAM>(FEffectiveColor);
    msg.Result = 1;
    return;
  default:
    break;
  }
  TCbCustomDockableWindow::HandleMessage(msg);
}

// ---- Edge resizing ----

bool TCbxDockablePanel::NotifyResizeStage(bool vertical, TCbxResizingStage stage) {
  // Used at the start and the end of a drag. The handler may refuse through allow, in which case
  // no size is set; without a handler the stage counts as allowed.
  int newSize = vertical ? Height() : Width();
  bool allow = true;
  if (OnDockedResizing) OnDockedResizing(this, vertical, newSize, stage, allow);
  if (allow) {
    if (vertical)
      SetHeight(newSize);
    else
      SetWidth(newSize);
  }
  return allow;
}

bool TCbxDockablePanel::BeginDockedResize(bool vertical) { return NotifyResizeStage(vertical, rsBeginResizing); }

bool TCbxDockablePanel::EndDockedResize(bool vertical) { return NotifyResizeStage(vertical, rsEndResizing); }

bool TCbxDockablePanel::DockedResizeStep(bool vertical, int& newSize) {
  TCbDock* dock = CurrentDock();
  if (dock && dock->Parent()) {
    TPoint client;
    TWinControl* host = dock->Parent();
    if (auto* form = dynamic_cast<TCustomForm*>(host))
      GetFormClientSize(form, client);
    else
      client = {host->ClientWidth(), host->ClientHeight()};
    int aligned = 0;
    // Adds up the visible controls aligned along the same axis. A dock aligned there is among
    // them, which is why CbxDockedResizeLimit adds the current length back.
    for (int i = 0; i < host->ControlCount(); ++i) {
      TControl* c = host->Controls(i);
      if (!c->Visible()) continue;
      TAlign a = c->Align();
      if (vertical && (a == alTop || a == alBottom)) aligned += c->Height();
      if (!vertical && (a == alLeft || a == alRight)) aligned += c->Width();
    }
    int limit = CbxDockedResizeLimit(vertical ? Height() : Width(), vertical ? client.Y : client.X, aligned);
    newSize = std::min(newSize, limit);
  }
  TPoint nc;
  GetNCSize(nc);
  int ncLength = vertical ? nc.Y : nc.X;
  int minimum = vertical ? FMinClientHeight : FMinClientWidth;
  int maximum = vertical ? FMaxClientHeight : FMaxClientWidth;
  // The limits apply to the client size, so the frame is taken off and put back. With a frame of
  // 21 and a minimum of 32, a request for 40 becomes 19, then 32, then 53. Coming after the form's
  // limit, the minimum wins over it.
  int c = newSize - ncLength;
  if (c < minimum)
    c = minimum;
  else if (minimum < maximum && maximum < c)
    c = maximum;
  newSize = c + ncLength;
  bool allow = true;
  if (OnDockedResizing) OnDockedResizing(this, vertical, newSize, rsResizing, allow);
  return allow;
}

void TCbxDockablePanel::TrackEdgeResize(int hitCode) {
  TCbDock* dock = CurrentDock();
  if (!dock || !HandleAllocated()) return;
  const bool vertical = hitCode == HTTOP || hitCode == HTBOTTOM;
  // The handler can refuse here, before the capture and the screen DC are taken, so that nothing
  // has to be undone.
  if (!BeginDockedResize(vertical)) return;
  SetCapture(Handle());
  HDC screen = GetDC(nullptr);
  const TRect o = ScreenWindowRect(Handle());
  TPoint dockOrigin = dock->ClientOrigin();
  const TRect d = Bounds(dockOrigin.X, dockOrigin.Y, dock->ClientWidth(), dock->ClientHeight());
  TPoint n;
  GetNCSize(n);
  const TPoint start = CursorNow();
  TPoint last = start;
  TRect tracked = o;
  // A live drag resizes the panel at each step; otherwise only a band is moved over the screen and
  // the size is set at the end.
  const bool live = FSmoothDockedResize;
  const int startDocked = vertical ? FDockedHeight : FDockedWidth;
  // Makes ArrangeNow take the dock's thickness from this panel's current bounds instead of the
  // remembered sizes.
  FResizing = true;
  auto edgeOf = [&](const TRect& t) {
    switch (hitCode) {
    case HTLEFT:
      return t.Left;
    case HTRIGHT:
      return t.Right;
    case HTTOP:
      return t.Top;
    default:
      return t.Bottom;
    }
  };
  TRect band = EdgeBand(d, !vertical, edgeOf(o));
  if (!live) DrawDragOutline(screen, &band, nullptr);
  auto step = [&] {
    int dx = last.X - start.X, dy = last.Y - start.Y;
    TRect t = o;
    // Every edge moves by the pointer's distance, so that a pointer brought
    // back to where it started gives back the starting size.
    int size = 0;
    switch (hitCode) {
    case HTLEFT:
      size = o.Width() - dx;
      break;
    case HTRIGHT:
      size = o.Width() + dx;
      break;
    case HTTOP:
      size = o.Height() - dy;
      break;
    default:
      size = o.Height() + dy;
      break;
    }
    // A refused step changes nothing: tracked keeps the last rectangle that was allowed.
    if (!DockedResizeStep(vertical, size)) return;
    // The edge opposite the dragged one stays in place, so the size corrected by DockedResizeStep
    // is applied to the dragged edge alone.
    switch (hitCode) {
    case HTLEFT:
      t.Left = t.Right - size;
      break;
    case HTRIGHT:
      t.Right = t.Left + size;
      break;
    case HTTOP:
      t.Top = t.Bottom - size;
      break;
    default:
      t.Bottom = t.Top + size;
      break;
    }
    if (t == tracked) return;
    if (live) {
      dock->BeginUpdate();
      try {
        if (vertical)
          SetDockedHeight(t.Height() - n.Y);
        else
          SetDockedWidth(t.Width() - n.X);
      } catch (...) {
        dock->EndUpdate();
        throw;
      }
      dock->EndUpdate();
    } else {
      TRect moved = EdgeBand(d, !vertical, edgeOf(t));
      // The old band is passed along with the new one so that it is removed. The first call had no
      // old band, and the last one has no new one.
      DrawDragOutline(screen, &moved, &band);
      band = moved;
    }
    tracked = t;
  };
  auto finish = [&] {
    // The loop can also end because another window took the capture, and that one must not be
    // released.
    if (GetCapture() == Handle()) ReleaseCapture();
    bool allowed = EndDockedResize(vertical);
    if (!live) {
      DrawDragOutline(screen, nullptr, &band);
      if (allowed) {
        if (vertical)
          SetDockedHeight(tracked.Height() - n.Y);
        else
          SetDockedWidth(tracked.Width() - n.X);
      }
    } else if (!allowed) {
      // A refused drag keeps nothing: neither the bounds nor the size
      // the live steps remembered.
      if (vertical)
        FDockedHeight = startDocked;
      else
        FDockedWidth = startDocked;
      // The starting rectangle is in screen coordinates, while SetBounds works in the parent's.
      TPoint topLeft = Parent() ? Parent()->ScreenToClient({o.Left, o.Top}) : TPoint{o.Left, o.Top};
      SetBoundsLocked(topLeft.X, topLeft.Y, o.Width(), o.Height());
    }
    ReleaseDC(nullptr, screen);
    FResizing = false;
    // FResizing is cleared first, so that this final layout works from the remembered sizes again.
    if (CurrentDock()) CurrentDock()->ArrangeToolbars();
  };
  try {
    RunCaptureLoop(this, last, step, [](const MSG&) {});
  } catch (...) {
    // After an exception the flag, capture, band and DC are given back, but the end stage is not
    // announced and no size is set.
    FResizing = false;
    if (GetCapture() == Handle()) ReleaseCapture();
    if (!live) DrawDragOutline(screen, nullptr, &band);
    ReleaseDC(nullptr, screen);
    throw;
  }
  finish();
}

// ---- Split resizing ----

void TCbxDockablePanel::GetSplitLimits(bool vertical, int& minLength, int& maxLength) {
  // Converts the client limits to window lengths; 0 stands for no limit and must not have the
  // frame added, or it would turn into a real one.
  TPoint nc;
  GetNCSize(nc);
  int ncLength = vertical ? nc.Y : nc.X;
  int minimum = vertical ? FMinClientHeight : FMinClientWidth;
  int maximum = vertical ? FMaxClientHeight : FMaxClientWidth;
  minLength = minimum > 0 ? minimum + ncLength : 0;
  maxLength = maximum > 0 ? maximum + ncLength : 0;
}

bool TCbxDockablePanel::CanSplitAt(int edge) {
  auto* dock = dynamic_cast<TCbxMultiDock*>(CurrentDock());
  if (!dock || !HandleAllocated()) return false;
  int count = dock->GetVisibleWindowCount();
  std::vector<TCbCustomDockableWindow*> order;
  for (int i = 0; i < count; ++i) order.push_back(dock->GetVisibleWindow(i));
  // Sorted by the place last laid out, as the list's own order can differ from it.
  std::stable_sort(order.begin(), order.end(),
                   [](const auto* a, const auto* b) { return a->ArrangedPos() < b->ArrangedPos(); });
  bool last = !order.empty() && order.back() == this;
  // Only boundaries between two panels can be dragged. The first panel, at position 0, has none
  // before it and the last has none after it, and edges across the dock never split.
  if (dock->IsVertical()) {
    if (edge == 0) return ArrangedPos() > 0;
    if (edge == 1) return !last;
    return false;
  }
  if (edge == 2) return ArrangedPos() > 0;
  if (edge == 3) return !last;
  return false;
}

void TCbxDockablePanel::TrackSplitResize(int hitCode) {
  auto* dock = dynamic_cast<TCbxMultiDock*>(CurrentDock());
  if (!dock || !HandleAllocated()) return;
  const bool vertical = dock->IsVertical();
  const int avail = dock->AvailableLength();
  std::vector<TCbxDockablePanel*> panels;
  std::vector<TCbxSplitTrack> tracks;
  std::vector<int> thickness;
  std::vector<TCbCustomDockableWindow*> order;
  for (int i = 0; i < dock->GetVisibleWindowCount(); ++i) order.push_back(dock->GetVisibleWindow(i));
  std::stable_sort(order.begin(), order.end(),
                   [](const auto* a, const auto* b) { return a->ArrangedPos() < b->ArrangedPos(); });
  long long sumMin = 0, sumMax = 0;
  for (TCbCustomDockableWindow* w : order) {
    auto* p = dynamic_cast<TCbxDockablePanel*>(w);
    if (!p) break;
    TCbxSplitTrack t;
    p->GetSplitLimits(vertical, t.Min, t.Max);
    // The same reading of a missing maximum as in CbxArrangeSplits, so that dragging and layout
    // agree on the limits.
    if (t.Max < t.Min) t.Max = avail < t.Min ? t.Min : avail;
    t.StartLength = std::clamp(vertical ? p->Height() : p->Width(), t.Min, t.Max);
    sumMin += t.Min;
    sumMax += t.Max;
    panels.push_back(p);
    tracks.push_back(t);
    thickness.push_back(vertical ? p->Width() : p->Height());
  }
  // If the panels cannot fill the dock exactly within their limits, they all sit at their minimum
  // or maximum and no boundary can move.
  if (avail < sumMin || sumMax < avail) return;
  int index = static_cast<int>(std::find(panels.begin(), panels.end(), this) - panels.begin());
  if (index >= static_cast<int>(panels.size())) return;
  // k is the panel before the boundary. The right edge of panel 1 and the left edge of panel 2 are
  // the same boundary, and both give k = 1.
  const int k = hitCode == HT_CBX_SPLITBOTTOM || hitCode == HT_CBX_SPLITRIGHT ? index : index - 1;
  if (k < 0 || k + 1 >= static_cast<int>(panels.size())) return;
  // A step of 0 moves nothing but fills in Length and Position, which the first band needs.
  CbxSplitStep(tracks, k, 0);
  bool live = true;
  // One panel that does not allow smooth resizing switches the drag to the band for all, as a
  // split changes several panels at once.
  for (TCbxDockablePanel* p : panels) live = live && p->FSmoothDockedResize;

  SetCapture(Handle());
  HDC screen = GetDC(nullptr);
  TPoint dockOrigin = dock->ClientOrigin();
  const TRect d = Bounds(dockOrigin.X, dockOrigin.Y, dock->ClientWidth(), dock->ClientHeight());
  auto bandAt = [&](int boundary) {
    int along = (vertical ? d.Top : d.Left) + boundary;
    return EdgeBand(d, !vertical, along);
  };
  TRect band = bandAt(tracks[static_cast<size_t>(k) + 1].Position);
  if (!live) DrawDragOutline(screen, &band, nullptr);
  const TPoint start = CursorNow();
  TPoint last = start;
  auto step = [&] {
    // A pointer back on its starting line gives back the starting lengths.
    int delta = vertical ? last.Y - start.Y : last.X - start.X;
    CbxSplitStep(tracks, k, delta);
    if (live) {
      dock->ApplySplitSizes(panels, tracks, thickness);
    } else {
      TRect moved = bandAt(tracks[static_cast<size_t>(k) + 1].Position);
      DrawDragOutline(screen, &moved, &band);
      band = moved;
    }
  };
  auto cleanUp = [&] {
    if (GetCapture() == Handle()) ReleaseCapture();
    if (!live) DrawDragOutline(screen, nullptr, &band);
    ReleaseDC(nullptr, screen);
  };
  try {
    RunCaptureLoop(this, last, step, [](const MSG&) {});
  } catch (...) {
    cleanUp();
    throw;
  }
  cleanUp();
  // With the band this is the first time that the new lengths reach the panels; after a live drag
  // it repeats the last step. An exception skips it.
  dock->ApplySplitSizes(panels, tracks, thickness);
}

// ---- The multi-dock ----------------------------------------------------------------

LEXARO_CLASS_IMPL(TCbxMultiDock, TCbDock) {}

TCbxMultiDock::TCbxMultiDock(TComponent* owner) : TCbDock(owner) {}

bool TCbxMultiDock::AcceptsDockableWindow(TCbCustomDockableWindow* window) {
  return dynamic_cast<TCbxDockablePanel*>(window) != nullptr;
}

int TCbxMultiDock::AvailableLength() const {
  int length = IsVertical() ? Height() - BoundLineHeight() : Width() - BoundLineWidth();
  return std::max(length, 0);
}

void TCbxMultiDock::HandleMessage(TMessage& msg) {
  // Catches controls given this dock as their parent without going through AcceptsDockableWindow,
  // and throws before the base class sees the message.
  if (msg.Msg == CM_CONTROLLISTCHANGE && msg.LParam != 0) {
    auto* control = reinterpret_cast<TControl*>(msg.WParam);
    if (control && !dynamic_cast<TCbxDockablePanel*>(control))
      throw EInvalidOperation("Cannot insert %s into TCbxMultiDock", {std::string(control->ClassName())});
  }
  TCbDock::HandleMessage(msg);
}

void TCbxMultiDock::ApplySplitSizes(const std::vector<TCbxDockablePanel*>& panels,
                                    const std::vector<TCbxSplitTrack>& tracks, const std::vector<int>& thickness) {
  const bool vertical = IsVertical();
  BeginUpdate();
  // Set on all panels at once, because the layout below may also touch panels other than the one
  // being placed.
  for (TCbxDockablePanel* p : panels) p->FSizeUpdating = true;
  auto unlock = [&] {
    for (TCbxDockablePanel* p : panels) p->FSizeUpdating = false;
  };
  try {
    for (size_t i = 0; i < panels.size() && i < tracks.size(); ++i) {
      TCbxDockablePanel* p = panels[i];
      const TCbxSplitTrack& t = tracks[i];
      if (vertical) {
        // The wished length has to be stored before ArrangeToolbars, since ArrangeNow reads it
        // from there and would otherwise bring back the old split.
        p->FSplitHeight = std::max(t.Length, 0);
        p->SetBounds(0, t.Position, thickness[i], t.Length);
      } else {
        p->FSplitWidth = std::max(t.Length, 0);
        p->SetBounds(t.Position, 0, t.Length, thickness[i]);
      }
    }
    ArrangeToolbars();
    EndUpdate();
  } catch (...) {
    unlock();
    EndUpdate();
    throw;
  }
  unlock();
}

void TCbxMultiDock::ArrangeNow() {
  const bool vertical = IsVertical();
  if (!HasVisibleWindows()) {
    // An empty dock shrinks to nothing, or to a single pixel when FixAlign is set.
    int thickness = FixAlign() ? 1 : 0;
    if (vertical)
      ChangeDockSize(thickness, Height());
    else
      ChangeDockSize(Width(), thickness);
    return;
  }
  const int avail = AvailableLength();
  std::vector<TCbCustomDockableWindow*>& list = MutableWindowList();
  std::vector<TCbCustomDockableWindow*>& visible = MutableVisibleList();
  // Walks backwards so that erasing does not shift the entries still to be visited. Windows being
  // destroyed leave both lists before anything below calls them.
  for (size_t i = list.size(); i-- > 0;) {
    TCbCustomDockableWindow* w = list[i];
    if (w->ComponentState() & csDestroying) {
      list.erase(list.begin() + static_cast<ptrdiff_t>(i));
      std::erase(visible, w);
    }
  }
  // A multi-dock has a single row, so each window is put in row 0 and keeps its position along it.
  for (TCbCustomDockableWindow* w : list) SetWindowPlace(w, 0, w->DockPos());

  auto byDockPos = [](const TCbCustomDockableWindow* a, const TCbCustomDockableWindow* b) {
    // A window still being read with no place yet goes after the placed ones.
    auto key = [](const TCbCustomDockableWindow* w) {
      return w->DockPos() < 0 && (w->ComponentState() & csLoading) ? INT_MAX : w->DockPos();
    };
    return key(a) < key(b);
  };
  std::vector<TCbCustomDockableWindow*> sorted = list;
  TCbCustomDockableWindow* dragged = MovingWindow();
  auto oldIt = std::find(sorted.begin(), sorted.end(), dragged);
  const ptrdiff_t oldIndex = dragged && oldIt != sorted.end() ? oldIt - sorted.begin() : -1;
  std::stable_sort(sorted.begin(), sorted.end(), byDockPos);
  // In split mode the dragged window keeps the index it had before sorting, whatever its DockPos
  // now says.
  if (oldIndex >= 0 && SplitMode()) {
    std::erase(sorted, dragged);
    sorted.insert(sorted.begin() + std::min<ptrdiff_t>(oldIndex, static_cast<ptrdiff_t>(sorted.size())), dragged);
  }
  std::stable_sort(visible.begin(), visible.end(), byDockPos);

  std::vector<TCbxDockablePanel*> panels;
  std::vector<TCbxSplitRecord> records;
  int draggedRecord = -1;
  for (TCbCustomDockableWindow* w : sorted) {
    auto* p = dynamic_cast<TCbxDockablePanel*>(w);
    // panels and records grow together, so one index serves both; hidden windows get no share of
    // the length.
    if (!p || !IsWindowOnDockVisible(this, w)) continue;
    TCbxSplitRecord r;
    p->GetSplitLimits(vertical, r.Min, r.Max);
    r.Length = vertical ? p->FSplitHeight : p->FSplitWidth;
    if (w == dragged) draggedRecord = static_cast<int>(records.size());
    panels.push_back(p);
    records.push_back(r);
  }
  CbxArrangeSplits(records, avail);

  // Arranged places are set on every pass, but they become the windows' lasting places and list
  // order only when CommitPositions agrees.
  for (size_t i = 0; i < panels.size(); ++i) SetArrangedPlace(panels[i], 0, records[i].Position);
  if (CommitPositions()) {
    for (TCbCustomDockableWindow* w : sorted) SetWindowPlace(w, w->ArrangedRow() < 0 ? 0 : w->ArrangedRow(), w->ArrangedPos());
    list = sorted;
  }

  int thickness = 0;
  TCbxDockablePanel* resizing = nullptr;
  for (TCbxDockablePanel* p : panels)
    if (p->FResizing) resizing = p;
  if (!resizing) {
    for (size_t i = 0; i < panels.size(); ++i) {
      TCbxDockablePanel* p = panels[i];
      p->SetShrunkSize(0);
      // A panel being dragged in does not count towards the thickness when others are present and
      // an earlier thickness is known, so a thick one cannot swell the dock.
      if (static_cast<int>(i) == draggedRecord && panels.size() > 1 && FRememberedThickness > 0) continue;
      TPoint base, nc;
      p->GetBaseSize(base);
      p->GetNCSize(nc);
      thickness = std::max(thickness, vertical ? base.X + nc.X : base.Y + nc.Y);
    }
  } else {
    // During an edge drag the dock follows the dragged panel within the limits of all. With
    // minimums of 53 and 80 and one maximum of 250, a thickness of 300 becomes 250 and one of 60
    // becomes 80.
    int largestMin = 0, smallestMax = INT_MAX;
    for (TCbxDockablePanel* p : panels) {
      TPoint nc;
      p->GetNCSize(nc);
      int minimum = (vertical ? p->FMinClientWidth : p->FMinClientHeight) + (vertical ? nc.X : nc.Y);
      int maximum = vertical ? p->FMaxClientWidth : p->FMaxClientHeight;
      maximum = maximum > 0 ? maximum + (vertical ? nc.X : nc.Y) : 0;
      largestMin = std::max(largestMin, minimum);
      // A maximum of 0, or one below the panel's own minimum, sets no limit for the others.
      if (maximum >= minimum) smallestMax = std::min(smallestMax, maximum);
    }
    thickness = vertical ? resizing->Width() : resizing->Height();
    if (largestMin < smallestMax && smallestMax < thickness) thickness = smallestMax;
    if (thickness < largestMin) thickness = largestMin;
  }
  if (thickness > 0) FRememberedThickness = thickness;

  for (size_t i = 0; i < panels.size(); ++i) {
    TCbxDockablePanel* p = panels[i];
    const TCbxSplitRecord& r = records[i];
    // Setting bounds can run handlers that destroy the panel, so p is touched afterwards only if
    // it is still alive.
    TControlWatch alive(p);
    p->BeginBoundsUpdate();
    bool saved = p->FSizeUpdating;
    // Lengths and thickness imposed here must not be recorded by SizeChanging as the panel's own
    // docked size.
    p->FSizeUpdating = true;
    try {
      if (vertical)
        p->SetBounds(0, r.Position, thickness, r.Length);
      else
        p->SetBounds(r.Position, 0, r.Length, thickness);
    } catch (...) {
      if (alive.Alive()) {
        p->FSizeUpdating = saved;
        p->EndBoundsUpdate();
      }
      throw;
    }
    if (!alive.Alive()) continue;
    p->FSizeUpdating = saved;
    p->EndBoundsUpdate();
  }
  // Only the thickness changes; the length along the dock stays as it is, and the bound lines are
  // added on top of the panels.
  if (vertical)
    ChangeDockSize(BoundLineWidth() + thickness, Height());
  else
    ChangeDockSize(Width(), BoundLineHeight() + thickness);
}
