// Event dispatchers, the one state-change routine, change reports with their
// delay timers, and the tree's side of in-place editing.
#include "platform/gui/Messages.h"
#include "platform/gui/Win.h"
#include "vtree/BaseVTree.h"
#include "vtree/VTWorker.h"

// Enters and leaves states in one step; a bit in both sets ends up cleared. OnStateChange runs
// before FStates is written, so the handler still sees the old states, and it is called only when
// some bit would really change.
void TBaseVTree::SwitchStates(TVTreeStates enter, TVTreeStates leave) {
  if (OnStateChange && ((enter & ~FStates) | (FStates & leave)) != 0) {
    // The handler may free the tree (a form closed from it).
    TControlWatch alive(this);
    DoStateChange(enter, leave);
    if (!alive.Alive())
      return;
  }
  FStates = (FStates | enter) & ~leave;
  // An atomic copy of one bit, which another thread can read without touching FStates. It is
  // written right after FStates, so code that changes FStates elsewhere would leave the two apart.
  FStopValidationFlag.store((FStates & tsStopValidation) != 0, std::memory_order_release);
}

void TBaseVTree::DoStateChange(TVTreeStates enter, TVTreeStates leave) {
  if (OnStateChange)
    OnStateChange(this, enter, leave);
}

void TBaseVTree::StopTimer(UINT id) {
  // Only a timer that runs is killed: the system call costs more than a
  // node's deletion, and a batch of them stops the change timer per node.
  uint32_t bit = 1u << id;
  if (!(FRunningTimers & bit))
    return;
  // Cleared even when the window is gone, since a window's timers end with it.
  FRunningTimers &= ~bit;
  if (HandleAllocated())
    KillTimer(Handle(), id);
}

// Each timer has one bit in FRunningTimers, so ids must stay below 32. The bit is set only when
// the system accepted the timer.
void TBaseVTree::StartTimer(UINT id, unsigned ms) {
  if (SetTimer(Handle(), id, ms, nullptr))
    FRunningTimers |= 1u << id;
}

// Gathers many changes into one report, and the last node wins. With a delay of 100 ms, reports at
// 0, 60 and 120 ms restart the timer each time and give one OnChange at about 220 ms. Inside an
// update block the node is only recorded and no timer starts.
void TBaseVTree::ReportChange(PVNode node) {
  if (FStates & tsChangePending)
    StopTimer(TimerIdChange);
  else
    SwitchStates(tsChangePending, 0);
  FPendingChangeNode = node;
  if (FUpdateCount > 0)
    return;
  if (FChangeDelay == 0 || (FStates & tsSynchMode))
    DoChange(node);
  else
    StartTimer(TimerIdChange, FChangeDelay);
}

void TBaseVTree::ReportStructureChange(PVNode node, TChangeReason reason) {
  if (FStates & tsStructureChangePending)
    StopTimer(TimerIdStructure);
  else
    SwitchStates(tsStructureChangePending, 0);
  FPendingStructureNode = node;
  // crIgnore stands for no reason stored yet. The first real reason is kept, a second one turns it
  // into crAccumulated even when both are equal, and a later crIgnore leaves the stored reason
  // alone.
  if (FPendingStructureReason == crIgnore)
    FPendingStructureReason = reason;
  else if (reason != crIgnore)
    FPendingStructureReason = crAccumulated;
  if (FUpdateCount > 0)
    return;
  if (FChangeDelay == 0 || (FStates & tsSynchMode))
    DoStructureChange(node, reason);
  else
    StartTimer(TimerIdStructure, FChangeDelay);
}

void TBaseVTree::DoChange(PVNode node) {
  // A direct call overtakes a waiting timer, which would otherwise report the same change again.
  StopTimer(TimerIdChange);
  if (OnChange)
    OnChange(this, node);
  SwitchStates(0, tsChangePending);
  FPendingChangeNode = nullptr;
}

void TBaseVTree::DoStructureChange(PVNode node, TChangeReason reason) {
  StopTimer(TimerIdStructure);
  if (OnStructureChange)
    OnStructureChange(this, node, reason);
  SwitchStates(0, tsStructureChangePending);
  FPendingStructureNode = nullptr;
  // Back to the empty value, or the next single change would be taken for an accumulated one.
  FPendingStructureReason = crIgnore;
}

void TBaseVTree::DoUpdating(TVTUpdateState state) {
  if (OnUpdating)
    OnUpdating(this, state);
}

void TBaseVTree::DoInitNode(PVNode parent, PVNode node, TVTInitialStates& states) {
  if (OnInitNode)
    OnInitNode(this, parent, node, states);
}

void TBaseVTree::DoInitChildren(PVNode node, uint32_t& childCount) {
  if (OnInitChildren)
    OnInitChildren(this, node, childCount);
}

void TBaseVTree::DoFreeNode(PVNode node) {
  if (OnFreeNode)
    OnFreeNode(this, node);
}

void TBaseVTree::DoReset(PVNode node) {
  if (OnResetNode)
    OnResetNode(this, node);
}

int TBaseVTree::DoGetNodeDataSize() {
  int size = 0;
  if (OnGetNodeDataSize)
    OnGetNodeDataSize(this, size);
  return size;
}

void TBaseVTree::DoMeasureItem(TCanvas* canvas, PVNode node, int& height) {
  if (OnMeasureItem)
    OnMeasureItem(this, canvas, node, height);
}

// A read-only tree refuses without asking the handler; otherwise the change goes ahead unless the
// handler objects.
bool TBaseVTree::DoChecking(PVNode node, TCheckState& newState) {
  if (ReadOnly())
    return false;
  bool allowed = true;
  if (OnChecking)
    OnChecking(this, node, newState, allowed);
  return allowed;
}

void TBaseVTree::DoChecked(PVNode node) {
  if (OnChecked)
    OnChecked(this, node);
}

bool TBaseVTree::DoCollapsing(PVNode node) {
  bool allowed = true;
  if (OnCollapsing)
    OnCollapsing(this, node, allowed);
  return allowed;
}

void TBaseVTree::DoCollapsed(PVNode node) {
  if (OnCollapsed)
    OnCollapsed(this, node);
}

bool TBaseVTree::DoExpanding(PVNode node) {
  bool allowed = true;
  if (OnExpanding)
    OnExpanding(this, node, allowed);
  return allowed;
}

void TBaseVTree::DoExpanded(PVNode node) {
  if (OnExpanded)
    OnExpanded(this, node);
}

int TBaseVTree::DoCompare(PVNode node1, PVNode node2, TColumnIndex column) {
  // Without a handler all nodes compare as equal.
  int result = 0;
  if (OnCompareNodes)
    OnCompareNodes(this, node1, node2, column, result);
  return result;
}

bool TBaseVTree::DoFocusChanging(PVNode oldNode, PVNode newNode, TColumnIndex oldColumn, TColumnIndex newColumn) {
  bool allowed = true;
  if (OnFocusChanging)
    OnFocusChanging(this, oldNode, newNode, oldColumn, newColumn, allowed);
  return allowed;
}

void TBaseVTree::DoFocusChange(PVNode node, TColumnIndex column) {
  if (OnFocusChanged)
    OnFocusChanged(this, node, column);
}

void TBaseVTree::DoHotChange(PVNode oldNode, PVNode newNode) {
  if (OnHotChange)
    OnHotChange(this, oldNode, newNode);
}

void TBaseVTree::DoCanEdit(PVNode node, TColumnIndex column, bool& allowed) {
  if (OnEditing)
    OnEditing(this, node, column, allowed);
}

// Options, Enabled and ReadOnly only give the starting answer; DoCanEdit hands it by reference to
// OnEditing, which has the last word. BeginCellEdit tests ReadOnly again on its own.
bool TBaseVTree::DoEditing(PVNode node, TColumnIndex column) {
  bool allowed = (FOptions->MiscOptions() & toEditable) && Enabled() && !ReadOnly();
  DoCanEdit(node, column, allowed);
  return allowed;
}

void TBaseVTree::DoEdited(PVNode node, TColumnIndex column) {
  if (OnEdited)
    OnEdited(this, node, column);
}

// With no handler the result is null and BeginCellEdit quietly gives up. A handler that is set but
// delivers no link is an error.
std::shared_ptr<IVTEditLink> TBaseVTree::DoCreateEditor(PVNode node, TColumnIndex column) {
  std::shared_ptr<IVTEditLink> link;
  if (OnCreateEditor) {
    OnCreateEditor(this, node, column, link);
    if (!link)
      RaiseTreeError(SEditLinkIsNil, hcTFEditLinkIsNil);
  }
  return link;
}

int TBaseVTree::DoGetImageIndex(PVNode node, TVTImageKind kind, TColumnIndex column, bool& ghosted) {
  // -1 means no image and stays when the handler sets nothing.
  int index = -1;
  ghosted = false;
  if (OnGetImageIndex)
    OnGetImageIndex(this, node, kind, column, ghosted, index);
  return index;
}

void TBaseVTree::DoScroll(int deltaX, int deltaY) {
  if (OnScroll)
    OnScroll(this, deltaX, deltaY);
}

bool TBaseVTree::DoGetCellIsEmpty(PVNode node, TColumnIndex column) {
  bool isEmpty = true;
  if (OnGetCellIsEmpty)
    OnGetCellIsEmpty(this, node, column, isEmpty);
  return isEmpty;
}

int TBaseVTree::DoIncrementalSearch(PVNode node, const std::wstring& text) {
  int result = 0;
  if (OnIncrementalSearch)
    OnIncrementalSearch(this, node, text, result);
  return result;
}

bool TBaseVTree::DoDragAllowed(PVNode node, TColumnIndex column) {
  // Unlike most of the questions here, this one starts at no: a drag needs a handler that grants
  // it.
  bool allowed = false;
  if (OnDragAllowed)
    OnDragAllowed(this, node, column, allowed);
  return allowed;
}

bool TBaseVTree::DoKeyAction(WORD& charCode, TShiftState& shift) {
  bool doDefault = true;
  if (OnKeyAction)
    OnKeyAction(this, charCode, shift, doDefault);
  return doDefault;
}

bool TBaseVTree::DoNodeCopying(PVNode node, PVNode target) {
  bool allowed = true;
  if (OnNodeCopying)
    OnNodeCopying(this, node, target, allowed);
  return allowed;
}

void TBaseVTree::DoNodeCopied(PVNode node) {
  if (OnNodeCopied)
    OnNodeCopied(this, node);
}

bool TBaseVTree::DoNodeMoving(PVNode node, PVNode target) {
  bool allowed = true;
  if (OnNodeMoving)
    OnNodeMoving(this, node, target, allowed);
  return allowed;
}

void TBaseVTree::DoNodeMoved(PVNode node) {
  if (OnNodeMoved)
    OnNodeMoved(this, node);
}

// Asks for the node first and then for its parents, until a menu comes back or the handler clears
// askParent. The root itself is not asked for on the way up; a call with no node or with the root
// asks once, with a null node and no column.
TPopupMenu* TBaseVTree::DoGetPopupMenu(PVNode node, TColumnIndex column, TPoint p) {
  TPopupMenu* menu = nullptr;
  if (!OnGetPopupMenu)
    return nullptr;
  if (!node || node == FRoot) {
    bool askParent = false;
    OnGetPopupMenu(this, nullptr, ColumnNone, p, askParent, menu);
    return menu;
  }
  bool askParent = true;
  for (PVNode n = node; n != FRoot && !menu && askParent; n = n->ParentLink)
    OnGetPopupMenu(this, n, column, p, askParent, menu);
  return menu;
}

bool TBaseVTree::MayEditCell(PVNode node, TColumnIndex column) { return DoEditing(node, column); }

// Opens the editor on the focused cell in the order create, scroll into view, prepare, place,
// start. The pending state and both timers are dropped first, so they are gone even when no editor
// opens. It does nothing without a focused node, on a disabled node, in a read-only tree or while
// a link is still held.
void TBaseVTree::BeginCellEdit() {
  if (FStates & tsHint)
    SwitchStates(0, tsHint);
  StopTimer(TimerIdAutoScroll);
  StopTimer(TimerIdEdit);
  SwitchStates(0, tsEditPending);
  if (!FFocusedNode || FFocusedNode->Has(nsDisabled) || ReadOnly() || FEditLink)
    return;
  FEditLink = DoCreateEditor(FFocusedNode, FEditColumn);
  if (!FEditLink)
    return;
  // Editing excludes the mouse's pending actions: selecting, dragging, checking and scrolling are
  // given up together as it begins.
  SwitchStates(tsEditing, tsToggleFocusedSelection | tsClearPending | tsDrawSelPending | tsDrawSelecting |
                              tsMouseCheckPending | tsOLEDragging | tsOLEDragPending | tsScrolling | tsScrollPending);
  // Scrolling comes before placing, because the editor's rectangle is taken from where the node
  // then stands.
  if (HandleAllocated())
    ScrollNodeIntoView(FFocusedNode, (FOptions->SelectionOptions() & toCenterScrollIntoView) != 0, true);
  if (FEditLink->PrepareForNode(this, FFocusedNode, FEditColumn)) {
    FitEditorToCell();
    InvalidateNodeRow(FFocusedNode);
    if (!FEditLink->StartEdit())
      SwitchStates(0, tsEditing);
  } else
    SwitchStates(0, tsEditing);
  // Tests the state and not the return values, so the link is dropped whichever way editing ended
  // during the start.
  if (!(FStates & tsEditing))
    FEditLink.reset();
}

// Begins with the rectangle of the cell's text and, with grid extensions, widens it on one side.
// For text from 40 to 90 in a cell from 20 to 200, left alignment gives 40 to 200 and the other
// alignments give 20 to 90.
void TBaseVTree::FitEditorToCell() {
  if (!FEditLink || !FFocusedNode)
    return;
  TRect r = GetNodeRect(FFocusedNode, FEditColumn, true, !FFocusedNode->Has(nsMultiline));
  if (FOptions->MiscOptions() & toGridExtensions) {
    // The editor takes the cell from the text to the cell's far side.
    TRect cell = GetNodeRect(FFocusedNode, FEditColumn, false);
    TBiDiMode bidi;
    TAlignment alignment;
    CellDirection(FHeader->Columns()->IsColumnIndex(FEditColumn) ? FEditColumn : ColumnNone, bidi, alignment);
    if (alignment == taLeftJustify)
      r.Right = cell.Right;
    else
      r.Left = cell.Left;
  }
  // Leaves the bottom pixel row to the grid line.
  if (FOptions->PaintOptions() & toShowHorzGridLines)
    --r.Bottom;
  FEditLink->PlaceEditor(r);
}

// The link may refuse to finish; then the editor stays open and the result is false. A pending
// edit is cancelled in both cases.
bool TBaseVTree::FinishCellEdit() {
  bool result = (FStates & tsEditing) && FEditLink && FEditLink->FinishEdit();
  if (result) {
    // State and link are cleared before OnEdited runs, so the handler finds the tree out of
    // editing and BeginCellEdit would not stop at an old link.
    SwitchStates(0, tsEditing);
    FEditLink.reset();
    DoEdited(FFocusedNode, FEditColumn);
  }
  SwitchStates(0, tsEditPending);
  return result;
}

// A waiting edit is cancelled even when no editor is open; the result tells only whether an open
// one was aborted. Here the link is still held while OnEditCancelled runs, and a tree being
// destroyed does not release it at this point.
bool TBaseVTree::AbortCellEdit() {
  StopTimer(TimerIdEdit);
  SwitchStates(0, tsEditPending);
  bool result = (FStates & tsEditing) && FEditLink && FEditLink->AbortEdit();
  if (result) {
    SwitchStates(0, tsEditing);
    if (OnEditCancelled)
      OnEditCancelled(this, FEditColumn);
    if (!IsDestroying())
      FEditLink.reset();
  }
  return result;
}

void TBaseVTree::HandleMessage(TMessage& msg) {
  if (!FRoot) {
    // The nodes are gone: the window's last messages need nothing of them.
    TCustomControl::HandleMessage(msg);
    return;
  }
  // Input is offered first, and true means the message is used up. In the switch below, a case
  // that returns keeps the message from the base class, while one that breaks passes it on at the
  // end.
  if (HandleInputMessage(msg))
    return;
  switch (msg.Msg) {
  case WM_CHANGESTATE: {
    // From the validator's thread: the states it asks to enter and to leave,
    // applied here on the window's own thread.
    auto states = [](uintptr_t bits) {
      TVTreeStates s = 0;
      // The position in this table is the bit number in the message, so the sender must use the
      // same order: 5, with bits 0 and 2 set, gives tsStopValidation and tsValidating.
      const TVTreeStates map[4] = {tsStopValidation, tsUseCache, tsValidating, tsValidationNeeded};
      for (int i = 0; i < 4; ++i)
        if (bits & (uintptr_t(1) << i))
          s |= map[i];
      return s;
    };
    TWorkerMessageScope scope;
    SwitchStates(states(uintptr_t(msg.WParam) & 0xFF), states(uintptr_t(msg.LParam) & 0xFF));
    return;
  }
  case CM_BIDIMODECHANGED:
    BiDiModeChanged();
    break;
  case CM_CTL3DCHANGED:
    // The border's kind follows the 3-D look.
    if (FBorderStyle == bsSingle && HandleAllocated() && !IsLoadingTree())
      RecreateWnd();
    break;
  case WM_TIMER:
    if (msg.WParam == TimerIdChange) {
      // System timers repeat until they are killed, but this one is wanted once.
      StopTimer(TimerIdChange);
      // A timer message may still be in the queue after the change was reported directly; the
      // pending bit tells whether anything is left to report.
      if (FStates & tsChangePending)
        DoChange(FPendingChangeNode);
      return;
    }
    if (msg.WParam == TimerIdStructure) {
      StopTimer(TimerIdStructure);
      if (FStates & tsStructureChangePending)
        DoStructureChange(FPendingStructureNode, FPendingStructureReason);
      return;
    }
    break;
  case WM_ERASEBKGND:
    // Says that the background is done, so the system does not erase it before each paint and
    // cause flicker.
    msg.Result = 1;
    return;
  case CM_DENYSUBCLASSING:
    // The tree paints its own frame and header: the themes stay out.
    msg.Result = 1;
    return;
  // The edit messages any program may send: the tree's own clipboard
  // operations.
  case WM_COPY:
    CopySelectionToClipboard();
    return;
  case WM_CUT:
    CutSelectionToClipboard();
    return;
  case WM_PASTE:
    PasteFromClipboard();
    return;
  case WM_THEMECHANGED:
    TCustomControl::HandleMessage(msg);
    UpdateThemeState();
    RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_VALIDATE | RDW_FRAME);
    return;
  case WM_SYSCOLORCHANGE:
    // The built-in check strips follow the system colours: made anew.
    VTFreeCheckImages();
    Invalidate();
    break;
  case WM_SIZE:
    TCustomControl::HandleMessage(msg);
    // tsSizing stops recursion: showing or hiding a scroll bar changes the client area, which
    // sends WM_SIZE again from inside RefreshScrollBars.
    if (!(FStates & (tsSizing | tsWindowCreating)) && ClientHeight() >= 1) {
      SwitchStates(tsSizing, 0);
      try {
        FHeader->DistributeSpring();
        RefreshScrollBars(true);
        if ((FStates & tsEditing) && !FHeader->HasColumns())
          FitEditorToCell();
      } catch (...) {
        // Without this, one exception would leave tsSizing set and later size changes would skip
        // the layout.
        SwitchStates(0, tsSizing);
        throw;
      }
      SwitchStates(0, tsSizing);
    }
    return;
  case WM_VSCROLL:
  case WM_HSCROLL: {
    // The window's own scroll bars: lines, pages and the thumb.
    bool vertical = msg.Msg == WM_VSCROLL;
    SCROLLINFO si{sizeof(si), SIF_ALL};
    GetScrollInfo(Handle(), vertical ? SB_VERT : SB_HORZ, &si);
    // Offsets are zero or negative while scroll positions count up from zero. With FOffsetY at
    // -300 and a line of 18, a line down makes 318, which goes back as -318.
    int pos = vertical ? -FOffsetY : -FOffsetX;
    int page = vertical ? TreeClientHeight() : TreeClientWidth();
    int line = vertical ? FScrollBarOptions.VerticalIncrement : FScrollBarOptions.HorizontalIncrement;
    switch (LOWORD(msg.WParam)) {
    case SB_LINEUP: pos -= line; break;
    case SB_LINEDOWN: pos += line; break;
    case SB_PAGEUP: pos -= page; break;
    case SB_PAGEDOWN: pos += page; break;
    case SB_THUMBTRACK:
    // Taken from the scroll info because the message itself carries only 16 bits of the position,
    // too few for a long tree.
    case SB_THUMBPOSITION: pos = si.nTrackPos; break;
    case SB_TOP: pos = 0; break;
    case SB_BOTTOM: pos = vertical ? FRangeY : FRangeX; break;
    // Other codes, such as the end of a scroll, move nothing.
    default: return;
    }
    if (vertical)
      SetScrollOffsets(FOffsetX, -pos);
    else
      SetScrollOffsets(-pos, FOffsetY);
    return;
  }
  default:
    break;
  }
  TCustomControl::HandleMessage(msg);
}

void TBaseVTree::CreateParams(TCreateParams& params) {
  TCustomControl::CreateParams(params);
  params.Style |= WS_CLIPCHILDREN | WS_TABSTOP;
  // A window that repaints whole on every size change, or only what a size
  // change uncovers.
  if (FOptions->MiscOptions() & toFullRepaintOnResize)
    params.ClassStyle |= UINT(CS_HREDRAW | CS_VREDRAW);
  else
    params.ClassStyle &= ~UINT(CS_HREDRAW | CS_VREDRAW);
  if (BiDiMode() != bdLeftToRight)
    params.ExStyle |= WS_EX_LEFTSCROLLBAR;
  if (FBorderStyle == bsSingle)
    AddBorderStyle(params);
}

void TBaseVTree::ChangeScale(int m, int d) {
  TCustomControl::ChangeScale(m, d);
  // A zero divisor is turned away here, since MulDiv would answer -1 and that would become a huge
  // unsigned height.
  if (m == d || d == 0 || !(FOptions->AutoOptions() & toAutoChangeScale))
    return;
  // While a form is read, only a height the form stored is in its scale.
  if (IsLoadingTree() && !(FStates & tsNeedScale))
    return;
  // A default height of 18 scaled from 96 to 144 becomes 27.
  SetDefaultNodeHeight(uint32_t(MulDiv(int(FDefaultNodeHeight), m, d)));
  // A header following the tree's font is scaled with it.
  if (!FHeader->ParentFont())
    FHeader->ScaleHeaderFont(m, d);
}

void TBaseVTree::Notification(TComponent* component, TOperation operation) {
  TCustomControl::Notification(component, operation);
  if (operation != opRemove)
    return;
  // The lists belong to others, so a pointer must go when its list does. The tests are separate
  // because one list may serve in several of these roles.
  if (component == FImages)
    FImages = nullptr;
  if (component == FStateImages)
    FStateImages = nullptr;
  if (component == FCustomCheckImages)
    FCustomCheckImages = nullptr;
}
