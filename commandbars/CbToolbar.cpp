/*
 * Lays out a toolbar's items in a dock, in a floating window or on a form, and routes mouse,
 * keyboard and menu input to them. The toolbar owns a root item, a chevron item and a view.
 * PlaceFor takes a snapshot of where the toolbar is or would be, the free functions turn that into
 * an orientation and limits, and the view lays out its viewers within them. Sizes travel back
 * through ResizeToContent or ArrangeContents, and counters keep the two from re-entering each
 * other. Toolbars that want shortcut keys share one list and one application hook.
 */
#include "commandbars/CbToolbar.h"

#include <algorithm>

#include "commandbars/CbAccessible.h"
#include "commandbars/CbCommon.h"
#include "platform/gui/Application.h"
#include "platform/gui/Forms.h"
#include "platform/gui/ThemeServices.h"

namespace {

const char* const StandardChevronHint = "More Buttons|";
constexpr int ChevronSize = 12;

// With no bar in the hint, find gives npos and the whole text is returned; "More Buttons|" gives
// "More Buttons".
std::string ShortHintPart(const std::string& hint) { return hint.substr(0, hint.find('|')); }

// Every toolbar that offers the form's shortcut keys to its items, and the
// hook on the application window that offers them.
std::vector<TCbCustomToolbar*> ShortCutToolbars;
// Negative while no hook is installed; UpdateShortCutHook counts an id of 0 or more as live.
int ShortCutHookId = -1;

// Offers the key to the listed toolbars in the order they registered and stops at the first that
// handles it.
bool ProcessFormShortCuts(TCustomForm* form, TWMKey& key) {
  // A handler may free toolbars: walk a copy and skip the ones gone.
  std::vector<TCbCustomToolbar*> list = ShortCutToolbars;
  for (TCbCustomToolbar* tb : list) {
    if (std::find(ShortCutToolbars.begin(), ShortCutToolbars.end(), tb) == ShortCutToolbars.end()) continue;
    // Menu bars are in the list too, even with ProcessShortCuts off, so being listed is not enough
    // to be offered keys.
    if (!tb->ProcessShortCuts()) continue;
    TCustomForm* f = GetToolWindowParentForm(tb);
    if (!f) f = GetParentForm(tb);
    // A disabled form, such as one behind a modal dialog, must not react to its shortcuts.
    if (f != form || !f->HandleAllocated() || !IsWindowEnabled(f->Handle())) continue;
    if (tb->HandleShortCut(key)) {
      key.Result = 1;
      return true;
    }
  }
  return false;
}

// Returning true tells the application that the message is dealt with. Keys go to the active
// form's toolbars first and then to the main form's, so main window shortcuts also work from
// secondary forms.
bool ShortCutMainWindowHook(TMessage& msg) {
  if (msg.Msg == CM_APPKEYDOWN) {
    TWMKey key;
    key.Msg = WM_KEYDOWN;
    key.CharCode = static_cast<WORD>(msg.WParam);
    key.KeyData = msg.LParam;
    TCustomForm* active = Screen->ActiveCustomForm();
    if (active && ProcessFormShortCuts(active, key)) return true;
    TCustomForm* main = Application->MainForm();
    // The comparison with the active form keeps the same toolbars from being offered one key
    // twice.
    if (main && main != active && ProcessFormShortCuts(main, key)) return true;
    return false;
  }
  if (msg.Msg == CM_APPSYSCOMMAND) {
    TCustomForm* active = Screen->ActiveCustomForm();
    // LParam carries a pointer to the original system command message; its own parameters are what
    // the menu bars need.
    auto* sys = reinterpret_cast<TMessage*>(msg.LParam);
    if (active && sys && SendSysCommandToMenuBars(active, sys->WParam, sys->LParam)) {
      msg.Result = 1;
      return true;
    }
  }
  return false;
}

// The chevron's double arrow, rows top to bottom, leftmost pixel in the
// high bit.
const BYTE ChevronRight[8] = {0xCC, 0x66, 0x33, 0x66, 0xCC, 0x00, 0x00, 0x00};
const BYTE ChevronDown[8] = {0x88, 0xD8, 0x70, 0x20, 0x88, 0xD8, 0x70, 0x20};

// Builds a monochrome 8 by 8 bitmap from the rows and paints it in the given colour. Each row
// takes two bytes, the second being zero padding, hence 16 bytes for 8 rows.
void DrawChevronGlyph(HDC dc, const BYTE* rows, int x, int y, int w, int h, COLORREF color) {
  BYTE packed[16]; // bitmap rows are word-aligned
  for (int i = 0; i < 8; ++i) {
    packed[2 * i] = rows[i];
    packed[2 * i + 1] = 0;
  }
  HBITMAP pattern = CreateBitmap(8, 8, 1, 1, packed);
  PaintThroughMask(dc, x, y, w, h, pattern, color);
  // The bitmap is created anew on each call, so leaving it would leak a GDI handle with every
  // paint.
  DeleteObject(pattern);
}

} // namespace

// ---- Chevron ------------------------------------------------------------------------------

LEXARO_CLASS_IMPL(TCbChevronItem, TCbCustomItem) {}

TCbChevronItem::TCbChevronItem(TCbCustomToolbar* toolbar) : TCbCustomItem(toolbar), FToolbar(toolbar) {
  SetItemStyle(static_cast<TCbItemStyleFlags>(ItemStyle() | tsSubmenu | tsNoAutoOpen));
  SetHint(StandardChevronHint);
  // Ampersands are escaped so that one in the hint shows as text and does not mark an accelerator
  // key.
  SetCaption(EscapeAmpersands(ShortHintPart(StandardChevronHint)));
}

TCbView* TCbChevronItem::GetChevronParentView() { return FToolbar ? FToolbar->View() : nullptr; }

TCbItemViewer* TCbChevronItem::CreateViewer(TCbView* view, int groupLevel) {
  return new TCbChevronItemViewer(view, this, groupLevel);
}

// A disabled chevron gets no edge, whatever its selected or pushed state. The glyph moves one
// pixel right and down while pushed, to follow the sunken edge.
void TCbChevronItemViewer::Paint(HDC dc, TRect r, bool selected, bool pushed, bool) {
  bool enabled = FItem->Enabled();
  if (enabled) {
    if (pushed) DrawClassicEdge(dc, r, BDR_SUNKENOUTER, BF_RECT);
    else if (selected) DrawClassicEdge(dc, r, BDR_RAISEDINNER, BF_RECT);
  }
  bool vertical = FView->Orientation == axVertical;
  // In a vertical toolbar the 5 pixel wide glyph hangs from the right edge: with r.Right at 22 it
  // covers x 13 to 17.
  int x = vertical ? r.Right - 9 : r.Left + 2;
  int y = vertical ? r.Top + 2 : 4;
  int w = vertical ? 5 : 8, h = vertical ? 8 : 5;
  if (pushed) {
    ++x;
    ++y;
  }
  const BYTE* rows = vertical ? ChevronDown : ChevronRight;
  if (enabled) {
    DrawChevronGlyph(dc, rows, x, y, w, h, GetSysColor(COLOR_BTNTEXT));
  } else {
    // The highlight copy goes first and one pixel lower, so the shadow copy painted over it looks
    // engraved.
    DrawChevronGlyph(dc, rows, x, y + 1, w, h, GetSysColor(COLOR_BTNHIGHLIGHT));
    DrawChevronGlyph(dc, rows, x, y, w, h, GetSysColor(COLOR_BTNSHADOW));
  }
}

// ---- Where a toolbar is ---------------------------------------------------------------------

TCbViewAxis CbToolbarOrientation(const TCbToolbarPlace& place) {
  // Floating is tested before Docked, so it wins if a place has both set.
  if (place.Floating) return axFloating;
  if (!place.Docked) return axHorizontal;
  return place.DockPosition == dpLeft || place.DockPosition == dpRight ? axVertical : axHorizontal;
}

// Gives the length at which items wrap, with 0 for no wrapping. A floating toolbar wraps at its
// own width whatever its shrink mode; a docked one wraps only in cbsmWrap. A dock 600 wide with 14
// of border gives 586, and one narrower than the border gives 0 instead of a negative limit.
int CbToolbarWrapLimit(const TCbToolbarPlace& place) {
  if (place.Floating) return place.FloatingWrapWidth;
  if (!place.Docked || place.ShrinkMode != cbsmWrap) return 0;
  bool leftRight = place.DockPosition == dpLeft || place.DockPosition == dpRight;
  int length = leftRight ? place.DockClient.Y - place.ToolbarNC.Y : place.DockClient.X - place.ToolbarNC.X;
  return std::max(length, 0);
}

// Gives the length beyond which items go behind the chevron, with 0 for no limit. The shrunk size
// was set for the dock the toolbar is in now, so it says nothing about another dock. A shrunk size
// of 200 with 14 of border gives 186; a cleared one gives -14, raised to 0.
int CbToolbarChevronLimit(const TCbToolbarPlace& place, TCbViewAxis orientation) {
  if (place.ShrinkMode != cbsmChevron || !place.Docked || !place.IsCurrentDock) return 0;
  int nc = orientation == axVertical ? place.ToolbarNC.Y : place.ToolbarNC.X;
  return std::max(place.ShrunkSize - nc, 0);
}

// ---- Toolbar view --------------------------------------------------------------------------

LEXARO_CLASS_IMPL(TCbToolbarView, TCbView) {}

TCbToolbarView::TCbToolbarView(TCbCustomToolbar* toolbar, TCbCustomItem* parentItem, bool trackPriority)
    : TCbView(toolbar, nullptr, parentItem, toolbar, true, false, trackPriority), FToolbar(toolbar) {}

void TCbToolbarView::ResizeToContent(int width, int height) {
  // Recorded before the early return, because GetBaseSize reads it even when the size itself is
  // applied elsewhere.
  FToolbar->FBaseSize = BaseSize;
  // Inside the dockable window's own arranging the size is applied by it;
  // a layout of its own (an item changed) applies the size here.
  if (FToolbar->FInArrangeContents > 0 || FToolbar->FDestroying || !FToolbar->Parent()) return;
  // A toolbar on a form that does not size itself keeps its bounds; docked and floating ones
  // follow their content.
  if (FToolbar->AutoResize() || FToolbar->IsDocked() || FToolbar->IsFloating())
    FToolbar->ApplyArrangedSize(TPoint{std::max(width, FMinSize.X), std::max(height, FMinSize.Y)});
}

TPoint TCbToolbarView::UpdatePositions() {
  // When ArrangeContents applies a layout, UpdateViewLimits has already turned the shrunk size
  // into ChevronLimit, so clearing it here does not lose it for this pass.
  FToolbar->SetShrunkSize(0);
  FMinSize = TPoint{0, 0};
  if (FToolbar->IsDocked()) {
    // A docked toolbar is at least as thick as its row neighbours: with content 22 high beside a
    // 26 high window it reports 26.
    int thickness = FToolbar->DockRowThickness();
    if (Orientation == axVertical) FMinSize.X = thickness;
    else FMinSize.Y = thickness;
    // Full size stretches the toolbar along the dock. WrapLimit is 0 outside cbsmWrap, and then no
    // minimum length results.
    if (FToolbar->FullSize()) {
      if (Orientation == axVertical) FMinSize.Y = WrapLimit;
      else FMinSize.X = WrapLimit;
    }
  }
  // Placing child controls during the layout can trigger AlignControls, which would call Arrange
  // and start another layout inside this one. The count must go down on the exception path too, or
  // the toolbar would stop arranging for good.
  ++FToolbar->FDisableAlignArrange;
  TPoint size;
  try {
    size = TCbView::UpdatePositions();
  } catch (...) {
    --FToolbar->FDisableAlignArrange;
    throw;
  }
  --FToolbar->FDisableAlignArrange;
  return TPoint{std::max(size.X, FMinSize.X), std::max(size.Y, FMinSize.Y)};
}

TCbCustomItem* TCbToolbarView::GetChevronItem() { return FToolbar->ChevronItem(); }

TFont* TCbToolbarView::GetFont() { return FToolbar->SystemFont() ? TCbView::GetFont() : FToolbar->Font(); }

// A shrunk size worked out for the old content must not limit the new one, so it is dropped
// together with the positions.
void TCbToolbarView::InvalidatePositions() {
  FToolbar->SetShrunkSize(0);
  TCbView::InvalidatePositions();
}

// ---- Toolbar --------------------------------------------------------------------------------

LEXARO_CLASS_IMPL(TCbCustomToolbar, TCbCustomDockableWindow) {}
LEXARO_CLASS_IMPL(TCbToolbar, TCbCustomToolbar) {}

// Builds the parts in order of need: the root item first, since the chevron links to its subitems
// and the view shows it. A factory left empty in classes selects the standard class.
TCbCustomToolbar::TCbCustomToolbar(TComponent* owner, const TCbToolbarClasses& classes)
    : TCbCustomDockableWindow(owner) {
  SetControlStyle((ControlStyle() | csAcceptsControls | csActionClient) & ~csCaptureMouse);
  SetResizeStyles(static_cast<TCbResizeStyles>(ResizeStyles() & ~(drsEightCorner | drsClipCursor)));
  FItems = classes.RootItem ? classes.RootItem(this) : new TCbRootItem(this);
  FItems->SetParentComponent(this);
  FChevronItem = classes.ChevronItem ? classes.ChevronItem(this) : new TCbChevronItem(this);
  FChevronItem->SetLinkSubitems(FItems);
  FView = classes.View ? classes.View(this, FItems, true) : new TCbToolbarView(this, FItems, true);
  FView->BackColor = clBtnFace;
  FView->NewItemsFirstInPriority = true;
  FView->ChevronLength = ChevronSize;
  // The view was built before it could see the chevron (a base class
  // constructor calls no override): build its viewers again with it.
  FView->RebuildViewers();
  SetColor(clBtnFace);
  SetBounds(Left(), Top(), 23, 22);
}

// FDestroying is set first so that layout and message code reached during teardown holds back, and
// so that the toolbar leaves the shortcut list. The view goes before the items it shows, and the
// chevron before the root item it links to. The pointers are nulled because Paint, HandleMessage
// and others test FView.
TCbCustomToolbar::~TCbCustomToolbar() {
  FDestroying = true;
  FProcessShortCuts = false;
  FMenuBar = false;
  UpdateShortCutHook();
  delete FView;
  FView = nullptr;
  delete FChevronItem;
  FChevronItem = nullptr;
  delete FItems;
  FItems = nullptr;
}

void TCbCustomToolbar::BeginUpdate() { FView->BeginUpdate(); }
void TCbCustomToolbar::EndUpdate() { FView->EndUpdate(); }

const std::string& TCbCustomToolbar::ChevronHint() const { return FChevronItem->Hint(); }

// Sets the caption along with the hint, so the two stay in step; only the part before the bar
// becomes the caption.
void TCbCustomToolbar::SetChevronHint(const std::string& v) {
  FChevronItem->SetHint(v);
  FChevronItem->SetCaption(EscapeAmpersands(ShortHintPart(v)));
}

bool TCbCustomToolbar::ChevronHintStored() const { return ChevronHint() != StandardChevronHint; }

void TCbCustomToolbar::SetChevronMoveItems(bool v) {
  if (v == FChevronMoveItems) return;
  FChevronMoveItems = v;
  FView->SetTrackPriority(v);
  Arrange();
}

// Changes only the flag on the view; no layout is run here.
void TCbCustomToolbar::SetChevronPriorityForNewItems(TCbChevronPriorityForNewItems v) {
  FChevronPriorityForNewItems = v;
  FView->NewItemsFirstInPriority = v == cbcpHighest;
}

// The width is kept in any state but takes effect at once only while floating. The view's limits
// must be refreshed before Arrange, or it would be laid out with the old width.
void TCbCustomToolbar::SetFloatingWrapWidth(int v) {
  if (v == FFloatingWrapWidth) return;
  FFloatingWrapWidth = v;
  if (IsFloating()) {
    UpdateViewLimits();
    Arrange();
  }
}

// Switching to a menu bar also changes the properties that suit one: full size, wrapping instead
// of a chevron, no close button, shortcuts processed. Switching back reverses them all.
void TCbCustomToolbar::SetMenuBar(bool v) {
  if (v == FMenuBar) return;
  FMenuBar = v;
  if (v) {
    SetControlStyle(ControlStyle() | csMenuEvents);
    FView->Style |= trMenuBar | trHiddenAccels;
  } else {
    SetControlStyle(ControlStyle() & ~csMenuEvents);
    FView->Style &= static_cast<TCbViewTraits>(~(trMenuBar | trHiddenAccels));
  }
  // While loading, the dependent properties come from the stream, and setting them here could
  // overwrite values already read.
  if (!(ComponentState() & csLoading)) {
    SetFullSize(v);
    SetShrinkMode(v ? cbsmWrap : cbsmChevron);
    SetCloseButton(!v);
    SetProcessShortCuts(v);
  }
  // Needed even after SetProcessShortCuts, which is skipped while loading and returns early when
  // its value does not change, although FMenuBar alone also calls for the hook.
  UpdateShortCutHook();
}

void TCbCustomToolbar::SetProcessShortCuts(bool v) {
  if (v == FProcessShortCuts) return;
  FProcessShortCuts = v;
  UpdateShortCutHook();
}

void TCbCustomToolbar::SetShrinkMode(TCbShrinkMode v) {
  if (v == FShrinkMode) return;
  FShrinkMode = v;
  // The dock re-lays out only the windows whose size it changes: the view
  // must not keep the limits of the old mode.
  UpdateViewLimits();
  FView->InvalidatePositions();
  // The dock arranges a docked toolbar along with its neighbours. A floating one needs nothing,
  // since its limits do not depend on the shrink mode.
  if (CurrentDock()) CurrentDock()->ArrangeToolbars();
  else if (!IsFloating()) Arrange();
}

void TCbCustomToolbar::SetSystemFont(bool v) {
  if (v == FSystemFont) return;
  FSystemFont = v;
  FView->InvalidatePositions();
  Arrange();
}

// Brings the list and the hook in line with the current flags and may be called at any time, since
// it acts only on a difference. The first toolbar to register installs the hook and the last to
// leave removes it.
void TCbCustomToolbar::UpdateShortCutHook() {
  bool want = !FDestroying && (FProcessShortCuts || FMenuBar);
  auto it = std::find(ShortCutToolbars.begin(), ShortCutToolbars.end(), this);
  if (want && it == ShortCutToolbars.end()) {
    ShortCutToolbars.push_back(this);
    if (ShortCutHookId < 0 && Application) ShortCutHookId = Application->HookMainWindow(ShortCutMainWindowHook);
  } else if (!want && it != ShortCutToolbars.end()) {
    ShortCutToolbars.erase(it);
    if (ShortCutToolbars.empty() && ShortCutHookId >= 0) {
      // If the application object is already gone, the id is just forgotten.
      if (Application) Application->UnhookMainWindow(ShortCutHookId);
      ShortCutHookId = -1;
    }
  }
  // Tells whether this toolbar is registered, not whether the shared hook exists.
  FShortCutHookInstalled = want;
}

void TCbCustomToolbar::AddControlItem(int index, TControl* control) {
  auto* item = new TCbControlItem(Owner(), control);
  FItems->Insert(index, item);
}

// Gives each child control without an item one at the end of the list. Controls that already have
// an item keep it and its position, so calling this again adds no duplicates.
void TCbCustomToolbar::AddControlItemsForChildren() {
  for (int i = 0; i < ControlCount(); ++i) {
    TControl* c = Controls(i);
    bool known = false;
    for (int j = 0; j < FItems->Count() && !known; ++j)
      if (auto* ci = dynamic_cast<TCbControlItem*>(FItems->Items(j)); ci && ci->Control() == c) known = true;
    if (!known) AddControlItem(FItems->Count(), c);
  }
}

// CM_CONTROLCHANGE is not acted on while loading, so children read from the stream get their
// missing items here, before the base class finishes loading.
void TCbCustomToolbar::Loaded() {
  AddControlItemsForChildren();
  TCbCustomDockableWindow::Loaded();
}

// Gives the total border width and height. Docked, it is computed from the dock side; otherwise it
// is measured from the window.
TPoint TCbCustomToolbar::NCSize() {
  if (IsDocked()) {
    TPoint tl, br;
    bool leftRight = CurrentDock() && (CurrentDock()->Position() == dpLeft || CurrentDock()->Position() == dpRight);
    GetDockedNCArea(tl, br, leftRight);
    return TPoint{tl.X + br.X, tl.Y + br.Y};
  }
  return TPoint{Width() - ClientWidth(), Height() - ClientHeight()};
}

// Collects what the layout rules need to know, for the real place or an imagined one. With neither
// a dock nor floating given, the toolbar's present floating state is used.
TCbToolbarPlace TCbCustomToolbar::PlaceFor(TCbDock* dock, bool floating) {
  TCbToolbarPlace p;
  p.Floating = floating || (!dock && IsFloating());
  p.Docked = dock != nullptr && !floating;
  if (dock) {
    p.DockPosition = dock->Position();
    p.DockClient = TPoint{dock->ClientWidth(), dock->ClientHeight()};
  }
  p.IsCurrentDock = dock && dock == CurrentDock();
  p.ShrinkMode = FShrinkMode;
  p.FloatingWrapWidth = FFloatingWrapWidth;
  if (dock) {
    TPoint tl, br;
    GetDockedNCArea(tl, br, dock->Position() == dpLeft || dock->Position() == dpRight);
    p.ToolbarNC = TPoint{tl.X + br.X, tl.Y + br.Y};
  } else {
    p.ToolbarNC = NCSize();
  }
  p.ShrunkSize = ShrunkSize();
  return p;
}

// No dock is taken to mean floating, so null gives the floating wrap width.
int TCbCustomToolbar::WrapLimitFor(TCbDock* dock) { return CbToolbarWrapLimit(PlaceFor(dock, dock == nullptr)); }

int TCbCustomToolbar::ChevronLimitFor(TCbDock* dock, TCbViewAxis orientation) {
  return CbToolbarChevronLimit(PlaceFor(dock, false), orientation);
}

// Gives the thickness of the thickest other window in this row. The toolbar leaves itself out, or
// it could never become thinner again. Alone in its row it gets 0, so its content decides.
int TCbCustomToolbar::DockRowThickness() {
  TCbDock* dock = CurrentDock();
  if (!dock) return 0;
  bool leftRight = dock->Position() == dpLeft || dock->Position() == dpRight;
  int result = 0;
  for (int i = 0; i < dock->GetVisibleWindowCount(); ++i) {
    TCbCustomDockableWindow* w = dock->GetVisibleWindow(i);
    if (w == this || w->DockRow() != DockRow()) continue;
    result = std::max(result, leftRight ? w->Width() : w->Height());
  }
  return result;
}

// Copies the toolbar's real place into the view. It has to run before a layout that should see a
// new dock, wrap width or shrink mode.
void TCbCustomToolbar::UpdateViewLimits() {
  TCbDock* dock = CurrentDock();
  TCbToolbarPlace place = PlaceFor(dock, IsFloating());
  FView->Orientation = CbToolbarOrientation(place);
  FView->ChevronLength = ChevronSize;
  if (IsDocked() || IsFloating()) {
    FView->ChevronLimit = CbToolbarChevronLimit(place, FView->Orientation);
    FView->WrapLimit = CbToolbarWrapLimit(place);
    return;
  }
  FView->ChevronLimit = 0;
  FView->WrapLimit = 0;
  // On a form, a toolbar that does not size itself, or whose width is held,
  // keeps its width: the content fits into it.
  if (!AutoResize() || HeldWidth()) {
    // This comes to the client width, never below 0: a toolbar 200 wide with a client width of 196
    // gives 196.
    int inner = std::max(Width() - (Width() - ClientWidth()), 0);
    if (FShrinkMode == cbsmChevron) FView->ChevronLimit = inner;
    else if (FShrinkMode == cbsmWrap) FView->WrapLimit = inner;
  }
}

// With apply set, the view is really laid out for the current place. Otherwise the size for the
// imagined place is only computed, with the viewers left as they are. Without a view, during
// destruction, the size is zero.
void TCbCustomToolbar::ArrangeContents(bool apply, TCbDockPlacement, bool wouldBeFloating, TCbDock* wouldBeDock,
                                       TPoint& size) {
  if (!FView) {
    size = TPoint{0, 0};
    return;
  }
  if (apply) {
    // While this count is above 0, ResizeToContent leaves the size to the caller instead of
    // applying it a second time.
    ++FInArrangeContents;
    try {
      UpdateViewLimits();
      size = FView->UpdatePositions();
    } catch (...) {
      --FInArrangeContents;
      throw;
    }
    --FInArrangeContents;
    return;
  }
  TCbToolbarPlace place = PlaceFor(wouldBeFloating ? nullptr : wouldBeDock, wouldBeFloating);
  // PlaceFor may fall back on the present floating state; the imagined place must win over it.
  place.Docked = !wouldBeFloating && wouldBeDock;
  place.Floating = wouldBeFloating;
  TCbViewAxis orientation = CbToolbarOrientation(place);
  size = TPoint{0, 0};
  TPoint base;
  int lines = 1;
  FView->ComputeLayout(false, orientation, CbToolbarWrapLimit(place), CbToolbarChevronLimit(place, orientation),
                       ChevronSize, base, size, lines);
  // GetPotentialSizes reads the line count right after each trial layout.
  FLastWrappedLines = lines;
}

// The view reports its base size through ResizeToContent, so the layout must be current before
// FBaseSize is read.
void TCbCustomToolbar::GetBaseSize(TPoint& size) {
  if (FView) FView->EnsureLayout();
  size = FBaseSize;
}

// The smallest length still shows the top priority item and the chevron: an item of 23, a border
// of 14 and the chevron's 12 give 49. Without such an item, the value passed in by the caller
// stays as the base.
void TCbCustomToolbar::GetMinShrinkSize(int& minSize) {
  TCbItemViewer* top = FView ? FView->TopPriorityViewer() : nullptr;
  bool leftRight = CurrentDock() &&
                   (CurrentDock()->Position() == dpLeft || CurrentDock()->Position() == dpRight);
  if (top) minSize = leftRight ? top->BoundsRect.Height() : top->BoundsRect.Width();
  TPoint nc = NCSize();
  minSize += (leftRight ? nc.Y : nc.X) + ChevronSize;
}

// Tries out floating wrap widths to list the sizes the toolbar can take.
void TCbCustomToolbar::GetPotentialSizes(std::vector<TPoint>& list) {
  TRect margins = FView->GetMargins(axFloating);
  int saved = FFloatingWrapWidth;
  auto layout = [this](int wrapWidth) {
    // Set directly, since SetFloatingWrapWidth would arrange the visible toolbar for every width
    // tried. The old value is put back on both ways out.
    FFloatingWrapWidth = wrapWidth;
    TPoint size;
    ArrangeContents(false, plFloating, true, nullptr, size);
    return TCbFloatLayout{size, FLastWrappedLines};
  };
  try {
    list = CbPotentialSizes(margins.Left + margins.Right, layout);
  } catch (...) {
    FFloatingWrapWidth = saved;
    throw;
  }
  FFloatingWrapWidth = saved;
}

// Prepares the sizer that steps through the possible floating sizes while an edge is dragged. It
// works in outer frame sizes, so the border is added to each content size first.
void TCbCustomToolbar::ResizeBegin(TCbSizingEdge edge) {
  TCbCustomDockableWindow::ResizeBegin(edge);
  TWinControl* frame = Parent();
  if (!frame) return;
  std::vector<TPoint> sizes;
  GetPotentialSizes(sizes);
  for (TPoint& s : sizes) AddFloatingNCSize(s);
  POINT origin{0, 0};
  if (HandleAllocated()) ::ClientToScreen(Handle(), &origin);
  TRect start = Bounds(frame->Left(), frame->Top(), frame->Width(), frame->Height());
  FSizer = std::make_unique<TCbFloatSizer>();
  bool vertical = edge == seTop || edge == seBottom;
  bool farEdge = edge == seRight || edge == seBottom;
  // The list holds outer sizes, so the size now is the frame's.
  FSizer->Begin(vertical, farEdge, start, origin.x - start.Left, FFloatingWrapWidth, std::move(sizes),
                TPoint{start.Width(), start.Height()});
}

void TCbCustomToolbar::ResizeTrack(TRect& rect, const TRect& origRect) {
  TCbCustomDockableWindow::ResizeTrack(rect, origRect);
  if (!FSizer) return;
  POINT cp;
  GetCursorPos(&cp);
  rect = FSizer->Track(TPoint{cp.x, cp.y}, origRect);
}

// The chosen wrap width is stored only on acceptance, and storing it arranges the floating toolbar
// anew.
void TCbCustomToolbar::ResizeTrackAccept() {
  TCbCustomDockableWindow::ResizeTrackAccept();
  if (FSizer) SetFloatingWrapWidth(FSizer->ChosenWrapWidth());
}

void TCbCustomToolbar::ResizeEnd() {
  TCbCustomDockableWindow::ResizeEnd();
  FSizer.reset();
}

void TCbCustomToolbar::ReadPositionData(TCbLayoutReadAccess& data) {
  TCbCustomDockableWindow::ReadPositionData(data);
  // A missing value reads as 0 and a negative one is raised to 0. The name must match the one
  // WritePositionData uses.
  if (data.ReadInt) SetFloatingWrapWidth(std::max(data.ReadInt(Name(), "FloatRightX", 0, data.Data), 0));
}

void TCbCustomToolbar::WritePositionData(TCbLayoutWriteAccess& data) {
  TCbCustomDockableWindow::WritePositionData(data);
  if (data.WriteInt) data.WriteInt(Name(), "FloatRightX", FFloatingWrapWidth, data.Data);
}

// Takes controls the view has hidden out of the tab order. Only entries added by this call are
// examined, as those before first belong to the caller.
void TCbCustomToolbar::GetTabOrderList(std::vector<TWinControl*>& list) {
  size_t first = list.size();
  TCbCustomDockableWindow::GetTabOrderList(list);
  if (!FView) return;
  std::vector<TControl*> hidden;
  FView->GetHiddenControlList(hidden);
  if (hidden.empty()) return;
  auto isHidden = [&hidden](TWinControl* c) {
    // Walking up the parents also removes controls nested inside a hidden one.
    for (TControl* p = c; p; p = p->Parent())
      if (std::find(hidden.begin(), hidden.end(), p) != hidden.end()) return true;
    return false;
  };
  list.erase(std::remove_if(list.begin() + static_cast<ptrdiff_t>(first), list.end(), isHidden), list.end());
}

// Items are drawn and are not child windows, so an item that takes clicks is reported here as if
// it were a control. The tracking also selects the item under the point.
void TCbCustomToolbar::ChildControlAt(TPoint p, bool& found) {
  TCbCustomDockableWindow::ChildControlAt(p, found);
  if (found || !HandleAllocated()) return;
  POINT sp{p.X, p.Y};
  ::ClientToScreen(Handle(), &sp);
  TPoint screen{sp.x, sp.y};
  FView->TrackMouse(&screen, true);
  TCbItemViewer* hot = FView->Selected();
  if (hot && !(hot->Item()->ItemStyle() & tsClicksTransparent)) found = true;
}

// The selection must survive while the toolbar has the mouse captured or its menu loop runs, as it
// then belongs to that operation.
void TCbCustomToolbar::CancelHotTrack() {
  if (HandleAllocated() && GetCapture() == Handle()) return;
  if (!(FView->State & stInLoop)) FView->Select(nullptr);
}

// Opens an item from the keyboard; key 0 stands for no letter and goes to the first selectable
// item. Returns false when nothing was opened, so that the caller can beep or pass the key on.
bool TCbCustomToolbar::OpenByKey(char key, bool primaryOnly) {
  FView->ShowAccelUnderlines(true);
  if (key == 0) {
    TCbItemViewer* first = FView->FirstSelectableViewer();
    if (!first) return false;
    FView->Select(first);
    FView->RunToolbarLoop(0);
    return true;
  }
  bool only = false;
  TCbItemViewer* v = FView->FindAccelViewer(nullptr, key, primaryOnly, only);
  if (!v) return false;
  bool result = false;
  if (v->Item()->Enabled()) {
    if (only) {
      FView->Select(v);
      FView->RunToolbarLoop(2);
      // The result is set after the loop, so the call returns only once the user has finished with
      // the menu.
      result = true;
    } else if (FMenuBar) {
      FView->Select(v);
      FView->RunToolbarLoop(0);
      result = true;
    }
  }
  FView->ShowAccelUnderlines(false);
  return result;
}

void TCbCustomToolbar::InitiateAction() {
  if (FUpdateActions) FView->UpdateItemActions();
}

// The OnShortCut handler comes first and can claim the key; the items are asked only if it does
// not.
bool TCbCustomToolbar::HandleShortCut(TWMKey& msg) {
  bool handled = false;
  if (OnShortCut) OnShortCut(msg, handled);
  return handled || FItems->IsShortCut(msg);
}

bool TCbCustomToolbar::HandleSysCommand(TMessage& msg) {
  // The system uses the low four bits of the command itself, so they are masked off before
  // comparing. Alt+Space is left alone for the window menu, and nothing opens while some window
  // has the mouse captured.
  if (!FMenuBar || !Enabled() || !Showing() || (msg.WParam & 0xFFF0) != SC_KEYMENU || msg.LParam == ' ' ||
      GetCapture())
    return false;
  char key = 0;
  // LParam is 0 when the menu key was pressed without a letter, and key then stays 0.
  if (msg.LParam != 0) {
    key = InputCharFromWide(static_cast<wchar_t>(msg.LParam & 0xFFFF));
    if (key == 0) return false;
  }
  if (!OpenByKey(key, false)) {
    if (key == '-') return false; // the system opens the window menu
    MessageBeep(0);
  }
  // An unmatched letter also counts as handled after the beep, and the nonzero result ends the
  // search in SendSysCommandToMenuBars.
  msg.Result = 1;
  return true;
}

void TCbCustomToolbar::AlignControls(TControl*, TRect&) {
  // While the toolbar is destroyed its control items free their controls,
  // which realigns a toolbar whose view is gone.
  if (FDisableAlignArrange <= 0 && !FDestroying) Arrange();
}

void TCbCustomToolbar::Paint() {
  if (FView) FView->DrawViewers(Canvas()->Handle());
}

void TCbCustomToolbar::MouseMove(TShiftState shift, int x, int y) {
  if (HandleAllocated()) {
    POINT sp{x, y};
    ::ClientToScreen(Handle(), &sp);
    TPoint screen{sp.x, sp.y};
    FView->TrackMouse(&screen, true);
    if (TCbItemViewer* hot = FView->Selected()) {
      // An item may keep its long hint for menus only; the toolbar's hint is then emptied so that
      // no earlier item's text remains.
      SetHintW((hot->Item()->EffectiveOptions() & cboLongHintInMenuOnly) ? std::wstring() : hot->Item()->HintW());
      hot->MouseMove(x - hot->BoundsRect.Left, y - hot->BoundsRect.Top);
    } else {
      SetHint("");
    }
    // Windows sends WM_MOUSELEAVE once per request, so it is asked for again on each move.
    TrackMouseLeave(Handle(), TME_LEAVE);
  }
  TCbCustomDockableWindow::MouseMove(shift, x, y);
}

void TCbCustomToolbar::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TWinControl* oldParent = Parent();
  TCbCustomDockableWindow::MouseDown(button, shift, x, y);
  // The inherited handler may have dragged the toolbar to another parent; that press was a move
  // and must not open an item as well.
  if (Parent() != oldParent || button != mbLeft || !HandleAllocated()) return;
  POINT sp{x, y};
  ::ClientToScreen(Handle(), &sp);
  TPoint screen{sp.x, sp.y};
  FView->TrackMouse(&screen, true);
  TCbItemViewer* hot = FView->Selected();
  if (!hot || (hot->Item()->ItemStyle() & tsClicksTransparent)) return;
  // The loop can take the mouse outside the toolbar, and a leave message must not clear the
  // selection meanwhile. The flag is reset on the exception path too.
  FIgnoreMouseLeave = true;
  try {
    FView->RunToolbarLoop(1);
  } catch (...) {
    FIgnoreMouseLeave = false;
    throw;
  }
  FIgnoreMouseLeave = false;
}

// Cases that break go on to the base class at the end; those that return have either finished the
// message or already passed it on. With the view gone, everything goes straight to the base class.
void TCbCustomToolbar::HandleMessage(TMessage& msg) {
  if (!FView) {
    TCbCustomDockableWindow::HandleMessage(msg);
    return;
  }
  switch (msg.Msg) {
  case WM_GETOBJECT: {
    LRESULT result = 0;
    if (CbAnswerGetObject(FView, msg.WParam, msg.LParam, result)) {
      msg.Result = result;
      return;
    }
    break;
  }
  case WM_SYSCOMMAND:
    if (HandleSysCommand(msg)) return;
    break;
  case WM_SETCURSOR:
    if (LOWORD(msg.LParam) == HTCLIENT && HandleAllocated()) {
      POINT cp;
      GetCursorPos(&cp);
      TPoint screen{cp.x, cp.y};
      FView->TrackMouse(&screen, true);
      if (TCbItemViewer* hot = FView->Selected()) {
        POINT p = cp;
        ::ScreenToClient(Handle(), &p);
        HCURSOR cursor = nullptr;
        hot->GetCursor(Point(p.x - hot->BoundsRect.Left, p.y - hot->BoundsRect.Top), cursor);
        // If the item names no cursor, the base class chooses one.
        if (cursor) {
          ::SetCursor(cursor);
          msg.Result = 1;
          return;
        }
      }
    }
    break;
  case WM_MOUSELEAVE:
    if (!FIgnoreMouseLeave) CancelHotTrack();
    break;
  case CM_MOUSELEAVE:
    CancelHotTrack();
    break;
  case WM_NCMOUSEMOVE:
    CancelHotTrack();
    SetHint("");
    break;
  case WM_CANCELMODE:
    TCbCustomDockableWindow::HandleMessage(msg);
    if (FView->State & stInLoop) FView->CancelLoop();
    return;
  case CM_DIALOGKEY:
    if (msg.WParam == VK_MENU && FMenuBar) FView->ShowAccelUnderlines(true);
    break;
  case CM_DIALOGCHAR:
    // Menu bars stay out of this, as they get their keys through WM_SYSCOMMAND.
    if (char key = InputCharFromWide(static_cast<wchar_t>(msg.WParam));
        !FMenuBar && Enabled() && Showing() && key != 0 && OpenByKey(key, true)) {
      msg.Result = 1;
      return;
    }
    break;
  case CM_CONTROLCHANGE:
    TCbCustomDockableWindow::HandleMessage(msg);
    // LParam is nonzero when a control is being added. AddControlItemsForChildren covers the
    // loading case.
    if (msg.LParam != 0 && !(ComponentState() & csLoading)) {
      auto* c = reinterpret_cast<TControl*>(msg.WParam);
      bool known = false;
      for (int j = 0; j < FItems->Count() && !known; ++j)
        if (auto* ci = dynamic_cast<TCbControlItem*>(FItems->Items(j)); ci && ci->Control() == c) known = true;
      if (!known && c) AddControlItem(FItems->Count(), c);
    }
    return;
  case CM_CONTROLLISTCHANGE:
    TCbCustomDockableWindow::HandleMessage(msg);
    if (msg.LParam == 0 && !FDestroying) {
      auto* c = reinterpret_cast<TControl*>(msg.WParam);
      // Runs backwards because deleting an item takes it out of the list and shifts those after
      // it.
      for (int j = FItems->Count() - 1; j >= 0; --j)
        if (auto* ci = dynamic_cast<TCbControlItem*>(FItems->Items(j)); ci && ci->Control() == c) {
          ci->SetControl(nullptr); // the control lives on
          delete ci;
        }
    }
    return;
  case CM_COLORCHANGED:
    FView->BackColor = Color();
    break;
  case CM_FONTCHANGED:
    TCbCustomDockableWindow::HandleMessage(msg);
    // With the system font in use, the toolbar's own font does not affect the layout.
    if (!FSystemFont) {
      FView->InvalidatePositions();
      Arrange();
    }
    return;
  case CM_WININICHANGE:
    TCbCustomDockableWindow::HandleMessage(msg);
    if (msg.WParam == SPI_SETNONCLIENTMETRICS) {
      // The menu font must be rebuilt before the layout, or items would be measured with the old
      // one.
      CbRecreateMenuFont();
      FView->InvalidatePositions();
      Arrange();
    }
    return;
  case CM_SHOWHINTCHANGED:
    TCbCustomDockableWindow::HandleMessage(msg);
    if (ShowHint()) FView->Style |= trAllHints;
    else FView->Style &= static_cast<TCbViewTraits>(~trAllHints);
    return;
  case CM_HINTSHOW: {
    auto* info = reinterpret_cast<THintInfo*>(msg.LParam);
    if (!info) break;
    // The toolbar's own hint is dropped, so over empty space no text is shown.
    info->HintStr.clear();
    if (TCbItemViewer* v = FView->ViewerFromPoint(info->CursorPos); v && !v->BoundsRect.IsEmpty()) v->HintShow(*info);
    return;
  }
  }
  TCbCustomDockableWindow::HandleMessage(msg);
}

// Searches the control tree depth first for a menu bar that accepts the command and stops at the
// first nonzero answer. Hidden or disabled children are skipped with everything inside them.
bool SendSysCommandToMenuBars(TWinControl* control, WPARAM wParam, LPARAM lParam) {
  if (!control || !control->Showing()) return false;
  for (int i = 0; i < control->ControlCount(); ++i) {
    auto* child = dynamic_cast<TWinControl*>(control->Controls(i));
    if (!child || !child->Visible() || !child->Enabled()) continue;
    // Docks are asked as well as toolbars, but only when they carry csMenuEvents, which SetMenuBar
    // sets on a toolbar.
    if ((dynamic_cast<TCbDock*>(child) || dynamic_cast<TCbCustomToolbar*>(child)) &&
        (child->ControlStyle() & csMenuEvents) && child->HandleAllocated() &&
        SendMessageW(child->Handle(), WM_SYSCOMMAND, wParam, lParam) != 0)
      return true;
    if (SendSysCommandToMenuBars(child, wParam, lParam)) return true;
  }
  return false;
}
