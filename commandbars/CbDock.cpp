// Docks: the list of windows a dock holds, its row arrangement (the
// arithmetic is in CbDockLayout), its frame and its shared background.
#include "commandbars/CbDock.h"

#include <algorithm>

#include "commandbars/CbCommon.h"
#include "commandbars/CbDockLayout.h"

// Keeps a dock's windows in rows and sizes the dock to fit them. Changes to the lists or the frame
// lead to ArrangeToolbars, which either notes a pending pass or runs ArrangeNow under a lock.
// ArrangeNow copies the windows' state into records, has CbArrangeDock work out the rows, then
// writes places and bounds back and resizes the dock last. FWindowList holds the assigned windows
// and FVisibleWindows those showing here. Background changes only repaint. Each BeginUpdate needs
// its EndUpdate, or arranging stays locked.
LEXARO_CLASS_IMPL(TCbBasicBackground, TComponent) {}
LEXARO_CLASS_IMPL(TCbDock, TCustomControl) {}

// Floating is tested first, so a floating window gets plFloating even when a dock is passed along.
TCbDockPlacement DockPlacementOf(const TCbDock* dock, bool floating) {
  if (floating) return plFloating;
  if (!dock) return plNone;
  return dock->Position() == dpLeft || dock->Position() == dpRight ? plVertical : plHorizontal;
}

// A close button fixes the width at 14 whatever the style, even for dhNone.
int DragHandleWidth(bool closeButtonWhenDocked, TCbDragHandleStyle style) {
  if (closeButtonWhenDocked) return 14;
  switch (style) {
  case dhDouble:
    return 9;
  case dhSingle:
    return 6;
  default:
    return 0;
  }
}

// Goes with DragHandleWidth: dhDouble without a close button is 9 wide with its first grip at 4.
// dhNone gives -1 even when a close button makes the handle 14 wide.
int DragHandleGripOffset(bool closeButtonWhenDocked, TCbDragHandleStyle style) {
  switch (style) {
  case dhDouble:
    return closeButtonWhenDocked ? 5 : 4;
  case dhSingle:
    return closeButtonWhenDocked ? 7 : 3;
  default:
    return -1;
  }
}

TCbDock::TCbDock(TComponent* owner) : TCustomControl(owner) {
  SetControlStyle((ControlStyle() | csAcceptsControls | csMenuEvents) & ~(csCaptureMouse | csClickEvents | csOpaque));
  SetParentColor(false);
  SetColor(clBtnFace);
  SetAlign(alTop);
  SetBounds(0, 0, 0, 0);
}

TCbDock::~TCbDock() {
  // The handler captured this dock, so it has to be unregistered before the dock is gone.
  if (FBackground) FBackground->RemoveChangeHandler(this);
  // The windows may outlive the dock (they belong to the form): they must
  // not keep pointing at it.
  for (TCbCustomDockableWindow* w : std::vector<TCbCustomDockableWindow*>(FWindowList)) {
    if (w->FLastDock == this) w->FLastDock = nullptr;
    if (w->FDefaultDock == this) w->FDefaultDock = nullptr;
    // The windows docked here go down with the dock's window, after this
    // part of the dock is gone.
    if (w->FCurrentDock == this) w->FCurrentDock = nullptr;
  }
  FWindowList.clear();
  FVisibleWindows.clear();
}

void TCbDock::CreateParams(TCreateParams& params) {
  TCustomControl::CreateParams(params);
  // With these class styles Windows would invalidate the whole client area at each change of size,
  // and arranging can resize the dock often.
  params.ClassStyle &= ~(CS_HREDRAW | CS_VREDRAW);
}

void TCbDock::SetPosition(TCbDockPosition v) {
  if (v == FPosition) return;
  if (ControlCount() > 0) throw EInvalidOperation("Cannot change Position of a TCbDock if it already contains controls");
  FPosition = v;
  // Indexed by the enum value, so the order must stay that of TCbDockPosition: top, bottom, left,
  // right.
  static const TAlign aligns[] = {alTop, alBottom, alLeft, alRight};
  SetAlign(aligns[v]);
}

void TCbDock::SetAllowDrag(bool v) {
  if (v == FAllowDrag) return;
  FAllowDrag = v;
  // Goes through child controls rather than FWindowList: a window that only keeps this dock as its
  // LastDock has no frame here to recalculate.
  for (int i = 0; i < ControlCount(); ++i)
    if (auto* w = dynamic_cast<TCbCustomDockableWindow*>(Controls(i)); w && w->HandleAllocated())
      RecalcFrame(w->Handle());
  // The drag handle changes every window's length along its row.
  ArrangeToolbars();
}

void TCbDock::SetBoundLines(TCbDockBoundLines v) {
  if (v == FBoundLines) return;
  FBoundLines = v;
  // One pixel for each line: blTop with blBottom gives height 2 and width 0. WM_NCCALCSIZE takes
  // the same pixels off the client area and ArrangeNow adds them to the dock's size, so the three
  // must agree.
  FBoundLineWidth = ((v & blLeft) ? 1 : 0) + ((v & blRight) ? 1 : 0);
  FBoundLineHeight = ((v & blTop) ? 1 : 0) + ((v & blBottom) ? 1 : 0);
  if (HandleAllocated()) RecalcFrame(Handle());
  ArrangeToolbars();
}

void TCbDock::SetBackground(TCbBasicBackground* v) {
  if (v == FBackground) return;
  if (FBackground) {
    FBackground->RemoveChangeHandler(this);
    FBackground->RemoveFreeNotification(this);
  }
  FBackground = v;
  if (v) {
    // The dock's address is the key by which RemoveChangeHandler later finds this handler. The
    // free notification makes Notification clear FBackground if the background is destroyed first.
    v->AddChangeHandler(this, [this](TObject*) { BackgroundChanged(); });
    v->FreeNotification(this);
  }
  InvalidateBackground();
}

void TCbDock::SetBackgroundOnToolbars(bool v) {
  if (v == FBackgroundOnToolbars) return;
  FBackgroundOnToolbars = v;
  InvalidateBackground();
}

// Matters only while the dock shows no windows: ArrangeNow then leaves it one pixel thick instead
// of zero.
void TCbDock::SetFixAlign(bool v) {
  if (v == FFixAlign) return;
  FFixAlign = v;
  ArrangeToolbars();
}

void TCbDock::Notification(TComponent* component, TOperation operation) {
  TCustomControl::Notification(component, operation);
  if (operation != opRemove) return;
  if (component == FBackground) FBackground = nullptr;
  if (auto* w = dynamic_cast<TCbCustomDockableWindow*>(component)) {
    // The window is taken off both lists without a new arrangement and without OnInsertRemoveBar.
    ListRemove(FWindowList, w);
    ListRemove(FVisibleWindows, w);
    if (FMovingWindow == w) FMovingWindow = nullptr;
  }
}

void TCbDock::Loaded() {
  TCustomControl::Loaded();
  // Requests made during loading were only noted as pending; this call makes up for them.
  ArrangeToolbars();
}

void TCbDock::SetParent(TWinControl* parent) {
  // Only the direct parent is tested. A null parent passes both casts, so taking the dock off its
  // form is allowed.
  if (dynamic_cast<TCbCustomDockableWindow*>(parent) || dynamic_cast<TCbDock*>(parent))
    throw EInvalidOperation("A TCbDock control cannot be placed inside a tool window or another TCbDock");
  TCustomControl::SetParent(parent);
}

// Replaces the usual alignment of child controls by the row arrangement. Requests caused by
// ArrangeNow's own moves meet the lock and do not recurse.
void TCbDock::AlignControls(TControl*, TRect&) { ArrangeToolbars(); }

void TCbDock::BeginUpdate() { ++FArrangeLockCount; }

void TCbDock::EndUpdate() {
  // A surplus call is ignored, so the count never goes below zero here. Of nested calls only the
  // outermost runs the pending arrangement.
  if (FArrangeLockCount <= 0) return;
  if (--FArrangeLockCount == 0 && FArrangePending) ArrangeToolbars();
}

TCbCustomDockableWindow* TCbDock::GetVisibleWindow(int index) const {
  if (index < 0 || index >= GetVisibleWindowCount()) throw EListError("List index out of bounds (%d)", {index});
  return FVisibleWindows[static_cast<size_t>(index)];
}

// The parent test rules out windows that are on the list only because they keep this dock as their
// LastDock.
bool IsWindowOnDockVisible(const TCbDock* dock, const TCbCustomDockableWindow* window) {
  return window->Parent() == dock && window->Visible();
}

bool TCbDock::HasVisibleWindows() const {
  for (TCbCustomDockableWindow* w : FWindowList)
    if (IsWindowOnDockVisible(this, w)) return true;
  return false;
}

void TCbDock::ChangeWindowList(bool insert, TCbCustomDockableWindow* window) {
  if (insert) {
    if (ListAddUnique(FWindowList, window)) window->FreeNotification(this);
  } else {
    ListRemove(FWindowList, window);
  }
  // The visible list is judged by the window's parent and visibility, not by insert, so those
  // should be up to date before this call.
  UpdateVisibleList(window, false);
}

void TCbDock::UpdateVisibleList(TCbCustomDockableWindow* window, bool forceRemove) {
  bool should = !forceRemove && IsWindowOnDockVisible(this, window);
  bool present = std::find(FVisibleWindows.begin(), FVisibleWindows.end(), window) != FVisibleWindows.end();
  // Without a change there is neither an arrangement nor an event; a caller that changed only
  // sizes must arrange by itself.
  if (should == present) return;
  // A new window goes to the end; the next ArrangeNow puts the list into layout order. The event
  // comes after ArrangeToolbars, so handlers see the new places unless arranging is locked.
  if (should)
    FVisibleWindows.push_back(window);
  else
    ListRemove(FVisibleWindows, window);
  ArrangeToolbars();
  if (OnInsertRemoveBar) OnInsertRemoveBar(this, should, window);
}

void TCbDock::ChangeDockSize(int newWidth, int newHeight) {
  switch (Align()) {
  case alBottom:
    // The bottom edge stays put: with top 500 and height 30, a new height of 50 gives top 480, and
    // the edge remains at 530.
    SetBounds(Left(), Top() + Height() - newHeight, newWidth, newHeight);
    break;
  case alRight:
    SetBounds(Left() + Width() - newWidth, Top(), newWidth, newHeight);
    break;
  case alNone:
  case alTop:
  case alLeft:
    SetBounds(Left(), Top(), newWidth, newHeight);
    break;
  default:
    break;
  }
}

// Measures the windows' present bounds across the row, while GetRowCrossSize uses the thickness
// stored by the last arrangement. A row without visible windows gives 0.
int TCbDock::GetRowThickness(int row, bool& fullSizeRow) const {
  fullSizeRow = false;
  if (row < 0) return 0;
  bool vertical = FPosition == dpLeft || FPosition == dpRight;
  int result = 0;
  for (TCbCustomDockableWindow* w : FWindowList) {
    if (!IsWindowOnDockVisible(this, w) || w->ArrangedRow() != row) continue;
    result = std::max(result, vertical ? w->Width() : w->Height());
    fullSizeRow = w->FullSize();
  }
  return result;
}

// Leaving out one window tells how thick the row would be without it; 0 when no other visible
// window is in the row.
int TCbDock::GetRowCrossSize(int row, const TCbCustomDockableWindow* excludeWindow) const {
  if (row < 0) return 0;
  int result = 0;
  for (TCbCustomDockableWindow* w : FWindowList)
    if (w != excludeWindow && IsWindowOnDockVisible(this, w) && w->ArrangedRow() == row)
      result = std::max(result, w->LastRowThickness());
  return result;
}

// Counts hidden and floating windows of the list too. Gives -1 for an empty list, or for arranged
// rows when none was placed yet.
int TCbDock::GetHighestRow(bool arranged) const {
  int result = -1;
  for (TCbCustomDockableWindow* w : FWindowList) result = std::max(result, arranged ? w->ArrangedRow() : w->DockRow());
  return result;
}

// With rows 26 and 30 thick, offset 25 gives row 0, 26 gives row 1 and 56 gives 2, one past the
// last. Empty rows are skipped, a negative offset gives the first row that has a thickness, and a
// dock without windows gives 0.
int TCbDock::RowAtOffset(int offset) const {
  int highest = GetHighestRow(true);
  int sum = 0;
  for (int row = 0; row <= highest; ++row) {
    bool full;
    int t = GetRowThickness(row, full);
    if (t == 0) continue;
    sum += t;
    if (sum > offset) return row;
  }
  return highest + 1;
}

// FDockRow and FDockPos are what a window asks for and the input of each arrangement; the arranged
// pair is the outcome. Copying it over makes later arrangements start from what is on screen.
void TCbDock::CommitArrangedPositions() {
  for (TCbCustomDockableWindow* w : FWindowList) {
    // A window no arrangement placed yet keeps what it asked for.
    if (w->FArrangedRow < 0) continue;
    w->FDockRow = w->FArrangedRow;
    w->FDockPos = w->FArrangedPos;
  }
}

void TCbDock::InvalidateBackground() {
  // The windows are repainted as well, frames included, because the background runs on across
  // them; their child controls are left out.
  Invalidate();
  for (TCbCustomDockableWindow* w : FWindowList)
    if (IsWindowOnDockVisible(this, w) && w->HandleAllocated())
      RedrawWindow(w->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ERASE | RDW_NOCHILDREN);
}

void TCbDock::BackgroundChanged() { InvalidateBackground(); }

void TCbDock::RelayMessageToWindows(TMessage& msg) {
  // Runs over a copy, since a handler may change FWindowList and so invalidate the iterators.
  for (TCbCustomDockableWindow* w : std::vector<TCbCustomDockableWindow*>(FWindowList)) {
    // Only floating windows that are showing and enabled are asked; the first nonzero answer ends
    // the relay.
    if (!(w->ControlStyle() & csMenuEvents) || !w->IsFloating() || !w->Showing() || !w->Enabled()) continue;
    LRESULT r = w->Perform(msg.Msg, msg.WParam, msg.LParam);
    if (r != 0) {
      msg.Result = r;
      return;
    }
  }
}

bool TCbDock::AcceptsDockableWindow(TCbCustomDockableWindow*) { return FAllowDrag; }

void TCbDock::DrawBackground(HDC dc, const TRect& drawRect) {
  if (FBackground) FBackground->RenderBackground(dc, drawRect);
}

bool TCbDock::UsingBackground() { return FBackground && FBackground->InUse(); }

HPALETTE TCbDock::GetPalette() { return UsingBackground() ? FBackground->BackgroundPalette() : nullptr; }

void TCbDock::HandleMessage(TMessage& msg) {
  switch (msg.Msg) {
  case WM_ERASEBKGND:
    if (UsingBackground() && HandleAllocated()) {
      HDC dc = reinterpret_cast<HDC>(msg.WParam);
      TRect client = ClientRect();
      int saved = SaveDC(dc);
      // The rectangle passed to DrawBackground reaches beyond the client area, so the clip keeps
      // the painting inside; RestoreDC takes the clip off again.
      IntersectClipRect(dc, client.Left, client.Top, client.Right, client.Bottom);
      // The background's origin is the parent's client origin, so it runs
      // on seamlessly across docks and windows.
      RECT wr;
      GetWindowRect(Handle(), &wr);
      POINT co{0, 0};
      ::ClientToScreen(Handle(), &co);
      TRect r = client;
      // Steps back over the frame and the dock's own offset. At Left 0, Top 40 with only a top
      // line, the client starts 1 pixel down, so r.Top is -41 and r.Left 0.
      r.Left = client.Left - (co.x - wr.left) - Left();
      r.Top = client.Top - (co.y - wr.top) - Top();
      DrawBackground(dc, r);
      RestoreDC(dc, saved);
      msg.Result = 1;
      return;
    }
    break;
  // The pattern is tied to the parent's origin, so after a move the pixels already drawn no longer
  // fit.
  case WM_MOVE:
    TCustomControl::HandleMessage(msg);
    if (UsingBackground()) InvalidateBackground();
    return;
  case WM_NCCALCSIZE: {
    TCustomControl::HandleMessage(msg);
    auto* r = reinterpret_cast<RECT*>(msg.LParam);
    // With a nonzero WParam, LParam points to NCCALCSIZE_PARAMS, whose first rectangle is the one
    // to shrink; otherwise it points to a plain RECT.
    if (msg.WParam) r = &reinterpret_cast<NCCALCSIZE_PARAMS*>(msg.LParam)->rgrc[0];
    if (FBoundLines & blTop) ++r->top;
    if (FBoundLines & blBottom) --r->bottom;
    if (FBoundLines & blLeft) ++r->left;
    if (FBoundLines & blRight) --r->right;
    return;
  }
  case WM_NCPAINT:
    DrawNCArea(false, nullptr, reinterpret_cast<HRGN>(msg.WParam));
    return;
  case WM_PRINT:
    msg.Result = HandleWMPrint(
        Handle(), msg.WParam, msg.LParam,
        [](HWND, HDC dc, void* self) { static_cast<TCbDock*>(self)->DrawNCArea(true, dc, nullptr); }, this);
    return;
  case CM_SYSCOLORCHANGE:
    TCustomControl::HandleMessage(msg);
    if (FBackground) FBackground->SystemColorsChanged();
    return;
  case WM_SYSCOMMAND:
    // Goes no further than the floating windows, whether one answers or not, unlike the dialog
    // keys below.
    RelayMessageToWindows(msg);
    return;
  case CM_DIALOGKEY:
  case CM_DIALOGCHAR:
    // Floating windows are not children of the dock, so they are asked first; the base class gets
    // the key only if none took it.
    RelayMessageToWindows(msg);
    if (msg.Result == 0) TCustomControl::HandleMessage(msg);
    return;
  default:
    break;
  }
  TCustomControl::HandleMessage(msg);
}

void TCbDock::DrawNCArea(bool drawToDC, HDC dc, HRGN clip) {
  if (!HandleAllocated()) return;
  TCbNCAreaDC area(Handle(), drawToDC, dc, clip);
  HDC useDC = area.Handle();
  if (!useDC) return;
  RECT wr;
  GetWindowRect(Handle(), &wr);
  TRect r = Rect(0, 0, wr.right - wr.left, wr.bottom - wr.top);
  // Without visible windows no line is drawn and r stays whole, so the fill below covers those
  // pixels too.
  if (FBoundLines && HasVisibleWindows()) {
    HPEN highlight = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
    HPEN shadow = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
    // The lines run along the full rectangle while r shrinks to what they leave. The highlight pen
    // comes second and so wins the bottom left and top right corners.
    TRect before = r;
    HGDIOBJ old = SelectObject(useDC, shadow);
    if (FBoundLines & blTop) {
      MoveToEx(useDC, before.Left, before.Top, nullptr);
      LineTo(useDC, before.Right, before.Top);
      ++r.Top;
    }
    if (FBoundLines & blLeft) {
      MoveToEx(useDC, before.Left, before.Top, nullptr);
      LineTo(useDC, before.Left, before.Bottom);
      ++r.Left;
    }
    SelectObject(useDC, highlight);
    if (FBoundLines & blBottom) {
      MoveToEx(useDC, before.Left, before.Bottom - 1, nullptr);
      LineTo(useDC, before.Right, before.Bottom - 1);
      --r.Bottom;
    }
    if (FBoundLines & blRight) {
      MoveToEx(useDC, before.Right - 1, before.Top, nullptr);
      LineTo(useDC, before.Right - 1, before.Bottom);
      --r.Right;
    }
    // A pen cannot be deleted while it is selected into a context, so the old one goes back first.
    SelectObject(useDC, old);
    DeleteObject(highlight);
    DeleteObject(shadow);
  }
  RECT cr;
  GetClientRect(Handle(), &cr);
  POINT co{0, 0};
  ::ClientToScreen(Handle(), &co);
  TRect client = Bounds(co.x - wr.left, co.y - wr.top, cr.right, cr.bottom);
  // Fills only what lies between the lines and the client area. A 200 x 30 dock with just a top
  // line has r and client both at 0, 1, 200, 30, so nothing is left to fill.
  if (client.IsEmpty() || !(client == r)) {
    if (!client.IsEmpty()) ExcludeClipRect(useDC, client.Left, client.Top, client.Right, client.Bottom);
    HBRUSH brush = CreateSolidBrush(ColorToRGB(Color()));
    FillRect(useDC, AsCRECT(r), brush);
    DeleteObject(brush);
  }
}

void TCbDock::ArrangeToolbars() {
  // FCommitPositions stays set when the pass is put off, so the commit still happens in the later
  // one.
  if (FArrangeLockCount > 0 || (ComponentState() & csLoading)) {
    FArrangePending = true;
    return;
  }
  // Held during the pass because moving windows and resizing the dock can ask for another
  // arrangement.
  ++FArrangeLockCount;
  try {
    ArrangeNow();
  } catch (...) {
    --FArrangeLockCount;
    FArrangePending = false;
    FCommitPositions = false;
    throw;
  }
  --FArrangeLockCount;
  // Drops requests the pass itself caused, which would otherwise make a later EndUpdate arrange
  // again. The commit flag lasts for one pass and must be set anew for the next.
  FArrangePending = false;
  FCommitPositions = false;
}

void TCbDock::SetWindowPlace(TCbCustomDockableWindow* w, int row, int pos) {
  w->FDockRow = row;
  w->FDockPos = pos;
}

void TCbDock::SetArrangedPlace(TCbCustomDockableWindow* w, int row, int pos) {
  w->FArrangedRow = row;
  w->FArrangedPos = pos;
}

void TCbDock::ArrangeNow() {
  const bool vertical = FPosition == dpLeft || FPosition == dpRight;
  if (!HasVisibleWindows()) {
    int thickness = FFixAlign ? 1 : 0;
    if (vertical)
      ChangeDockSize(thickness, Height());
    else
      ChangeDockSize(Width(), thickness);
    return;
  }
  int clientWidth = std::max(0, Width() - FBoundLineWidth);
  int clientHeight = std::max(0, Height() - FBoundLineHeight);

  // Runs backwards so that erasing an entry does not shift those still to be visited.
  for (size_t i = FWindowList.size(); i-- > 0;) {
    TCbCustomDockableWindow* w = FWindowList[i];
    if (w->ComponentState() & csDestroying) {
      FWindowList.erase(FWindowList.begin() + static_cast<ptrdiff_t>(i));
      ListRemove(FVisibleWindows, w);
    }
  }
  if (FLimitToOneRow)
    for (TCbCustomDockableWindow* w : FWindowList) w->FDockRow = 0;

  // Records, result.Order and Measure all use indexes into this copy, which keeps its order even
  // when FWindowList is replaced below.
  std::vector<TCbCustomDockableWindow*> list = FWindowList;
  std::vector<TCbDockLayoutWindow> records(list.size());
  TCbDockLayoutParams params;
  params.Vertical = vertical;
  params.RowSpace = vertical ? clientHeight : clientWidth;
  params.LimitToOneRow = FLimitToOneRow;
  params.SplitMode = FSplitMode;
  for (size_t i = 0; i < list.size(); ++i) {
    TCbCustomDockableWindow* w = list[i];
    TCbDockLayoutWindow& r = records[i];
    r.DockRow = w->FDockRow;
    r.DockPos = w->FDockPos;
    r.Visible = IsWindowOnDockVisible(this, w);
    r.StartsNewRow = w->FStartsNewRow;
    r.FullSize = w->FFullSize;
    r.Stretch = w->FStretch;
    r.Moving = w == FMovingWindow;
    if (r.Moving) params.MovingListIndex = static_cast<int>(i);
    r.OldShrunkSize = w->FShrunkSize;
    // Hidden windows keep a record with their row and position, but are not measured.
    if (!r.Visible) continue;
    w->GetBaseSize(r.BaseSize);
    w->GetNCSize(r.NCSize);
    r.ShrinkMode = w->GetShrinkMode();
    int minSize = 0;
    w->GetMinShrinkSize(minSize);
    r.MinShrink = minSize;
    r.ClientSize = {w->Width() - r.NCSize.X, w->Height() - r.NCSize.Y};
  }
  params.Measure = [&](size_t index, int shrunkSize) {
    TCbCustomDockableWindow* w = list[index];
    // Measuring changes the window's real FShrunkSize, as ArrangeContents takes no such argument.
    // The placing loop below writes the final value for windows that got a row.
    w->FShrunkSize = shrunkSize;
    TPoint size;
    w->ArrangeContents(false, DockPlacementOf(this, false), false, this, size);
    return size;
  };
  TCbDockLayoutResult result;
  CbArrangeDock(params, records, result);
  // Only raised here: a pass that finds no split leaves the flag as it was.
  if (result.SplitPossible) FSplitPossible = true;

  std::vector<TCbCustomDockableWindow*> sorted;
  std::vector<TCbCustomDockableWindow*> visible;
  for (size_t k : result.Order) {
    TCbCustomDockableWindow* w = list[k];
    sorted.push_back(w);
    if (std::find(FVisibleWindows.begin(), FVisibleWindows.end(), w) != FVisibleWindows.end()) visible.push_back(w);
    w->FArrangedRow = records[k].ArrangedRow;
    w->FArrangedPos = records[k].ArrangedPos;
    if (FCommitPositions) {
      w->FDockRow = w->FArrangedRow;
      w->FDockPos = w->FArrangedPos;
    }
  }
  FVisibleWindows = visible;
  // The list takes the new order only on a commit; otherwise the next pass starts from the same
  // order as this one.
  if (FCommitPositions) FWindowList = sorted;

  for (size_t k : result.Order) {
    const TCbDockLayoutWindow& r = records[k];
    if (r.Row < 0) continue;
    TCbCustomDockableWindow* w = list[k];
    // SetBounds and Arrange may run code that frees the window, so its members are touched
    // afterwards only if it is still alive.
    TControlWatch alive(w);
    w->FShrunkSize = r.ShrunkSize;
    w->FLastRowThickness = r.RowThickness;
    ++w->FBoundsUpdateCount;
    try {
      if (r.NeedsArrange) w->FArrangePending = true;
      w->SetBounds(r.Bounds.Left, r.Bounds.Top, r.Bounds.Width(), r.Bounds.Height());
      // Tests the window's flag rather than r.NeedsArrange, so that a request left from earlier is
      // served too.
      if (w->FArrangePending) w->Arrange();
    } catch (...) {
      if (alive.Alive()) --w->FBoundsUpdateCount;
      throw;
    }
    if (!alive.Alive()) continue;
    --w->FBoundsUpdateCount;
    // Written again because the calls above may have changed it.
    w->FShrunkSize = r.ShrunkSize;
  }

  // Only the thickness changes; the length along the edge stays. With rows 26 thick in total and
  // lines at top and bottom, a horizontal dock becomes 28 high.
  if (vertical)
    ChangeDockSize(FBoundLineWidth + result.Thickness, Height());
  else
    ChangeDockSize(Width(), FBoundLineHeight + result.Thickness);
}
