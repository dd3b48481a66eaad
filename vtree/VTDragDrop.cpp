// Drag and drop on the tree's side: the drag manager (the tree's OLE drop
// target and drop source), the drop target's steps with their drop modes and
// proposed effects, and starting an OLE drag of the selection. The system
// calls in through COM: no exception leaves one of those methods.
#include <algorithm>

#include "platform/gui/Drag.h"
#include "platform/gui/Win.h"
#include "vtree/BaseVTree.h"
#include "vtree/VTClipboard.h"

// {6D1A3F52-8C1B-4E7A-9B0E-38A1C2D4E5F6}
const IID IID_IVTDragManager = {0x6d1a3f52, 0x8c1b, 0x4e7a, {0x9b, 0x0e, 0x38, 0xa1, 0xc2, 0xd4, 0xe5, 0xf6}};

namespace {

// Two routes share one set of drop logic. In an OLE drag the manager passes the system's enter,
// over, leave and drop calls to DragEntered, DragMovedOver, DragLeft and DropAt; in the platform's
// own drag DoDragMsg calls DragMovedOver directly and has no data object. Both keep the current
// target in FDropTargetNode and FLastDropMode. The tree asks the manager for the source tree
// during these steps, so the manager sets it before DragEntered and clears it only after DragLeft
// or DropAt. DoDragging runs the source side from the fixed selection to the deletion of moved
// nodes.
TShiftState ShiftOfKeys(DWORD keyState) {
  TShiftState shift = 0;
  if (keyState & MK_SHIFT)
    shift |= ssShift;
  if (keyState & MK_CONTROL)
    shift |= ssCtrl;
  if (keyState & MK_ALT)
    shift |= ssAlt;
  if (keyState & MK_LBUTTON)
    shift |= ssLeft;
  if (keyState & MK_RBUTTON)
    shift |= ssRight;
  if (keyState & MK_MBUTTON)
    shift |= ssMiddle;
  return shift;
}

// The manager can outlive its tree because COM references hold it, so it keeps a plain pointer
// that OwnerGone clears. Entry points that need the tree test that pointer and answer E_FAIL or an
// empty result without it.
class TVTDragManager : public TComObject<IDropTarget, IDropSource, IVTDragManager> {
public:
  explicit TVTDragManager(TBaseVTree* owner) : FOwner(owner) { FDropTargetHelper = CreateDropTargetHelper(); }

  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keyState, POINTL pt, DWORD* effect) override {
    if (!effect)
      return E_INVALIDARG;
    HRESULT r = ComCall([&] {
      FDataObject = TComPtr<IDataObject>(data);
      FIsDropTarget = true;
      BOOL full = FALSE;
      SystemParametersInfoW(SPI_GETDRAGFULLWINDOWS, 0, &full, 0);
      // Read afresh at each enter and kept for the rest of the drag, because the later over, leave
      // and drop calls use it to decide whether the drop target helper is involved.
      FFullDragging = full != FALSE;
      if (!FFullDragging)
        LockWindowUpdate(nullptr);
      POINT p{pt.x, pt.y};
      if (FDropTargetHelper && FFullDragging && FOwner)
        FDropTargetHelper->DragEnter(FOwner->Handle(), data, &p, *effect);
      // Must come before DragEntered, which gets the source back through DragSourceTree to choose
      // between move and copy.
      FDragSource = TBaseVTree::SourceTreeOf(data);
      return FOwner ? FOwner->DragEntered(keyState, {pt.x, pt.y}, *effect) : E_FAIL;
    });
    // A failed call, including one where an exception was caught, must not leave the caller's
    // allowed effects standing as if they had been accepted.
    if (FAILED(r))
      *effect = DROPEFFECT_NONE;
    return r;
  }
  HRESULT STDMETHODCALLTYPE DragOver(DWORD keyState, POINTL pt, DWORD* effect) override {
    if (!effect)
      return E_INVALIDARG;
    HRESULT r = ComCall([&] {
      POINT p{pt.x, pt.y};
      if (FDropTargetHelper && FFullDragging)
        FDropTargetHelper->DragOver(&p, *effect);
      return FOwner ? FOwner->DragMovedOver(FDragSource, keyState, dsDragMove, {pt.x, pt.y}, *effect) : E_FAIL;
    });
    if (FAILED(r))
      *effect = DROPEFFECT_NONE;
    return r;
  }
  HRESULT STDMETHODCALLTYPE DragLeave() override {
    HRESULT r = ComCall([&] {
      if (FDropTargetHelper && FFullDragging)
        FDropTargetHelper->DragLeave();
      if (FOwner)
        FOwner->DragLeft();
      return S_OK;
    });
    // Cleared outside the guarded call, so that the data object is released even when DragLeft
    // fails, and after it, because DragLeft still needs the source tree to hide its image.
    FIsDropTarget = false;
    FDragSource = nullptr;
    FDataObject = {};
    return r;
  }
  HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keyState, POINTL pt, DWORD* effect) override {
    if (!effect)
      return E_INVALIDARG;
    HRESULT r = ComCall([&] {
      POINT p{pt.x, pt.y};
      if (FDropTargetHelper && FFullDragging)
        FDropTargetHelper->Drop(data, &p, *effect);
      return FOwner ? FOwner->DropAt(data, keyState, {pt.x, pt.y}, *effect) : E_FAIL;
    });
    FIsDropTarget = false;
    FDragSource = nullptr;
    FDataObject = {};
    return r;
  }
  // Escape or holding both buttons cancels. With one button held the drag goes on, and with
  // neither it drops: in a left-button drag, pressing the right button as well cancels, while
  // releasing the left one drops.
  HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escapePressed, DWORD keyState) override {
    if (escapePressed || ((keyState & MK_LBUTTON) && (keyState & MK_RBUTTON)))
      return DRAGDROP_S_CANCEL;
    if (!(keyState & (MK_LBUTTON | MK_RBUTTON)))
      return DRAGDROP_S_DROP;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }

  void LeaveDropTarget() override {
    if (FDropTargetHelper && FFullDragging)
      FDropTargetHelper->DragLeave();
  }
  // While a drag is over the tree this returns the object being dragged in. Otherwise the event
  // may supply one, and failing that a new TVTDataObject is made for dragging, not for the
  // clipboard.
  TComPtr<IDataObject> ProvideDataObject() override {
    if (FDataObject)
      return FDataObject;
    if (!FOwner)
      return {};
    IDataObject* made = nullptr;
    if (FOwner->OnCreateDataObject)
      FOwner->OnCreateDataObject(FOwner, made);
    if (made)
      return TComPtr<IDataObject>(made);
    return TComPtr<IDataObject>(new TVTDataObject(FOwner, false));
  }
  TBaseVTree* DragSourceTree() override { return FDragSource; }
  bool HasDropTargetHelper() override { return bool(FDropTargetHelper); }
  bool IsDropTargetNow() override { return FIsDropTarget; }
  void OwnerGone() override {
    FOwner = nullptr;
    FDragSource = nullptr;
  }

private:
  TBaseVTree* FOwner;
  // Set at enter and null again after leave, drop or OwnerGone; it is not owned.
  TBaseVTree* FDragSource = nullptr;
  bool FIsDropTarget = false;
  // Holds a reference from enter until leave or drop.
  TComPtr<IDataObject> FDataObject;
  TComPtr<IDropTargetHelper> FDropTargetHelper;
  bool FFullDragging = false;
};

} // namespace

// The manager is made on first use and then kept, so OnCreateDragManager is asked again only if
// FDragManager has been emptied. Without a supplied manager the tree uses TVTDragManager.
IVTDragManager* TBaseVTree::ObtainDragManager() {
  if (!FDragManager) {
    IVTDragManager* supplied = nullptr;
    if (OnCreateDragManager)
      OnCreateDragManager(this, supplied);
    FDragManager = supplied ? TComPtr<IVTDragManager>(supplied)
                            : TComPtr<IVTDragManager>(static_cast<IVTDragManager*>(new TVTDragManager(this)));
  }
  return FDragManager.Get();
}

// True already while an OLE drag is merely pending, not just once it runs. A drag of the
// platform's own kind does not count.
bool TBaseVTree::IsDragging() const { return (FStates & (tsOLEDragging | tsOLEDragPending)) != 0; }

void TBaseVTree::BeginDragOperation(bool immediate, int threshold) {
  if (FDragType == dtVCL) {
    SwitchStates(tsVCLDragPending, 0);
    TCustomControl::BeginDrag(immediate, threshold);
    return;
  }
  // A second request during a pending or running OLE drag is ignored, so DoDragging is not entered
  // twice from here.
  if (FStates & (tsOLEDragging | tsOLEDragPending))
    return;
  FDragThreshold = threshold;
  // An immediate drag starts at the last click point and runs to its end inside this call;
  // otherwise only the pending state is set.
  if (immediate)
    DoDragging(FClickPoint);
  else
    SwitchStates(tsOLEDragPending, 0);
}

// Without keys a drag within the tree prefers move and one from elsewhere prefers copy. If that
// preference is not allowed, the fallback is the whole allowed set: a foreign source that allows
// only link gets link.
DWORD TBaseVTree::ProposeDropEffect(TBaseVTree* source, TShiftState shift, TPoint, DWORD allowed) {
  DWORD fallback = allowed;
  if (source == this && (allowed & DROPEFFECT_MOVE))
    fallback = DROPEFFECT_MOVE;
  else if (source != this && (allowed & DROPEFFECT_COPY))
    fallback = DROPEFFECT_COPY;
  // A key's effect counts only if the source allows it. With copy and move allowed, Ctrl+Shift
  // asks for link, which is missing, so the fallback is used: move within the tree, copy from
  // another source.
  auto take = [&](DWORD effect) { return (allowed & effect) ? effect : fallback; };
  bool ctrl = (shift & ssCtrl) != 0, sh = (shift & ssShift) != 0, alt = (shift & ssAlt) != 0;
  // The pair has to be tested before the single keys, or Ctrl+Shift would be taken for a plain
  // Ctrl and give copy.
  if (ctrl && sh)
    return take(DROPEFFECT_LINK);
  if (ctrl)
    return take(DROPEFFECT_COPY);
  if (sh)
    return take(DROPEFFECT_MOVE);
  if (alt)
    return take(DROPEFFECT_LINK);
  return fallback;
}

namespace {

bool AskDragOver(TBaseVTree* tree, TBaseVTree* source, TShiftState shift, TDragState state, TPoint pt, TDropMode mode,
                 DWORD& effect) {
  // Without a handler the drop is accepted. The handler can refuse through accept or change the
  // effect, which is passed on by reference.
  bool accept = true;
  if (tree->OnDragOver)
    tree->OnDragOver(tree, source, shift, state, pt, mode, effect, accept);
  return accept;
}

} // namespace

HRESULT TBaseVTree::DragEntered(DWORD keyState, TPoint pt, DWORD& effect) {
  SetOleDropTarget(true);
  TBaseVTree* source = FDragManager ? FDragManager->DragSourceTree() : nullptr;
  // On entry effect holds what the source allows; from here on it holds the one proposed to the
  // handler and then to the system.
  effect = ProposeDropEffect(source, ShiftOfKeys(keyState), pt, effect);
  if (AskDragOver(this, source, ShiftOfKeys(keyState), dsDragEnter, pt, FLastDropMode, effect)) {
    TPoint client = HandleAllocated() ? ScreenToClient(pt) : pt;
    THitTestResult hit;
    LocateAtPoint(client.X, client.Y, true, hit);
    if (hit.HitNode) {
      FDropTargetNode = hit.HitNode;
      TRect r = GetNodeRect(hit.HitNode, FHeader->MainColumn(), false);
      if (hit.HitZones & hzOnCaption)
        FLastDropMode = dmOnNode;
      else
        FLastDropMode = client.Y < (r.Top + r.Bottom) / 2 ? dmAbove : dmBelow;
    } else
      FLastDropMode = dmNowhere;
  } else
    effect = DROPEFFECT_NONE;
  // Over a tree the dragged nodes' image is the source tree's own, unless
  // the system shows it.
  if (source && source->FNodeDragImage && !(source->FNodeDragImage->DragImageFlags() & difSystemSupport))
    source->FNodeDragImage->RevealImage();
  return S_OK;
}

// Scrolls if the pointer is near an edge, then finds the target node and drop mode, repaints what
// changed and finally settles the effect. DropAt and DoDragMsg use it too, so a change here
// affects both kinds of drag.
HRESULT TBaseVTree::DragMovedOver(TBaseVTree* source, DWORD keyState, TDragState state, TPoint pt, DWORD& effect) {
  TPoint client = HandleAllocated() ? ScreenToClient(pt) : pt;
  // Near an edge every drag-over message scrolls one step (after the
  // delay), so that holding the object there keeps the tree moving.
  bool scrolled = false;
  if (HandleAllocated()) {
    FScrollDirections = ScrollDirectionsAt(client.X, client.Y);
    int dx = 0, dy = 0;
    // Offsets grow when scrolling up or left. The vertical step is capped at the client height, so
    // that no rows are jumped over: an increment of 60 in a tree 40 high scrolls by 40.
    if (FScrollDirections & sdUp)
      dy = std::min(FScrollBarOptions.VerticalIncrement, TreeClientHeight());
    if (FScrollDirections & sdDown)
      dy = -std::min(FScrollBarOptions.VerticalIncrement, TreeClientHeight());
    if (FScrollDirections & sdLeft)
      dx = FScrollBarOptions.HorizontalIncrement;
    if (FScrollDirections & sdRight)
      dx = -FScrollBarOptions.HorizontalIncrement;
    if (dx || dy)
      scrolled = SetScrollOffsets(FOffsetX + dx, FOffsetY + dy);
  }
  THitTestResult hit;
  // Done after scrolling, so that the node found is the one now under the pointer.
  LocateAtPoint(client.X, client.Y, true, hit);
  PVNode node = hit.HitNode;
  const THitZones onItem = hzOnImage | hzOnStateImage | hzOnCaption;
  // In report mode a node is a target only on its images or caption, and only in the main column
  // or where there is no column. Elsewhere in the row the drop counts as being on no node.
  if (node && (FOptions->MiscOptions() & toReportMode) &&
      !((hit.HitZones & onItem) && (hit.HitColumn == FHeader->MainColumn() || hit.HitColumn == ColumnNone)))
    node = nullptr;
  TDropMode mode = dmNowhere;
  TRect rowRect;
  if (node) {
    rowRect = GetNodeRect(node, ColumnNone, false);
    // Without the drop mark there is nothing to show a place between rows, so the whole row means
    // on the node. Otherwise its halves decide: for a row from 40 to 60 the middle is 50, so 49
    // gives above and 50 gives below.
    if ((hit.HitZones & onItem) || !(FOptions->PaintOptions() & toShowDropmark))
      mode = dmOnNode;
    else
      mode = client.Y < (rowRect.Top + rowRect.Bottom) / 2 ? dmAbove : dmBelow;
  }
  // Nothing is invalidated while both node and mode stay the same, which keeps small pointer moves
  // from repainting rows.
  if (node != FDropTargetNode || mode != FLastDropMode) {
    FLastDropMode = mode;
    if (node == FDropTargetNode) {
      if (node)
        InvalidateNodeRow(node);
    } else {
      // The expand delay belongs to one node, so it starts over only when the node changes. Moving
      // about within the same row, even with a new drop mode, lets it run on.
      if (HandleAllocated())
        StopTimer(TimerIdAutoExpand);
      if (FDropTargetNode)
        InvalidateNodeRow(FDropTargetNode);
      FDropTargetNode = node;
      if (FFocusedColumn == ColumnNone)
        FFocusedColumn = FHeader->MainColumn();
      if (node) {
        InvalidateNodeRow(node);
        if ((FOptions->AutoOptions() & toAutoDropExpand) && node->Has(nsHasChildren) && HandleAllocated())
          StartTimer(TimerIdAutoExpand, FAutoExpandDelay);
      }
    }
  }
  // The rows under the image are repainted without it, then it is shown
  // again over them at the pointer.
  TVTDragImage* image =
      source && source->FNodeDragImage && source->FNodeDragImage->IsShowing() ? source->FNodeDragImage.get() : nullptr;
  // Only a pending repaint needs the image taken away; without one the image stays up and does not
  // flicker.
  if (image && HandleAllocated() && GetUpdateRect(Handle(), nullptr, FALSE)) {
    image->HideImage();
    Update();
    image->RevealImage();
  } else if (HandleAllocated())
    Update();
  if (image && image->WouldMove(pt))
    image->MoveImageTo(pt, false);
  effect = ProposeDropEffect(source, ShiftOfKeys(keyState), pt, effect);
  if (!AskDragOver(this, source, ShiftOfKeys(keyState), state, pt, FLastDropMode, effect))
    effect = DROPEFFECT_NONE;
  // Added after the handler's answer, so a refused drop can still carry the scroll bit. That is
  // why callers mask out DROPEFFECT_SCROLL before comparing with DROPEFFECT_NONE.
  if (scrolled)
    effect |= DROPEFFECT_SCROLL;
  return S_OK;
}

void TBaseVTree::DragLeft() {
  SetOleDropTarget(false);
  TBaseVTree* source = FDragManager ? FDragManager->DragSourceTree() : nullptr;
  if (source && source->FNodeDragImage)
    source->FNodeDragImage->HideImage();
  if (HandleAllocated())
    StopTimer(TimerIdAutoExpand);
  if (FDropTargetNode)
    InvalidateNodeRow(FDropTargetNode);
  FDropTargetNode = nullptr;
  if (HandleAllocated())
    Update();
  // The handler is told of the leave with no source and the point 0,0. Its answer and any effect
  // it sets are dropped.
  DWORD none = DROPEFFECT_NONE;
  AskDragOver(this, nullptr, 0, dsDragLeave, {0, 0}, FLastDropMode, none);
}

void TBaseVTree::ExpandDropTarget() {
  // A window timer keeps firing until stopped, so it is ended before the node opens. The test for
  // nsExpanded matters because ToggleExpansion would close a node that is already open.
  StopTimer(TimerIdAutoExpand);
  if (FDropTargetNode && FDropTargetNode->Has(nsHasChildren) && !FDropTargetNode->Has(nsExpanded))
    ToggleExpansion(FDropTargetNode);
}

HRESULT TBaseVTree::DropAt(IDataObject* dataObject, DWORD keyState, TPoint pt, DWORD& effect) {
  if (HandleAllocated()) {
    StopTimer(TimerIdAutoExpand);
    StopTimer(TimerIdAutoScroll);
  }
  SwitchStates(0, tsScrolling | tsScrollPending);
  // Clears the drop target on each way out, whether the drop is refused, done, or ended by an
  // exception from the handler.
  struct TClearTarget {
    TBaseVTree* Tree;
    ~TClearTarget() {
      Tree->SetOleDropTarget(false);
      if (Tree->FDropTargetNode)
        Tree->InvalidateNodeRow(Tree->FDropTargetNode);
      Tree->FDropTargetNode = nullptr;
    }
  } clear{this};
  TBaseVTree* source = FDragManager ? FDragManager->DragSourceTree() : nullptr;
  // One last move at the drop point brings node, mode and effect up to date and lets the
  // OnDragOver handler refuse before OnDragDrop is called.
  HRESULT r = DragMovedOver(source, keyState, dsDragMove, pt, effect);
  if (FAILED(r) || (effect & ~DROPEFFECT_SCROLL) == DROPEFFECT_NONE)
    return E_FAIL;
  std::vector<CLIPFORMAT> formats;
  TComPtr<IEnumFORMATETC> e;
  if (dataObject && dataObject->EnumFormatEtc(DATADIR_GET, e.Put()) == S_OK && e && e->Reset() == S_OK) {
    FORMATETC f;
    ULONG fetched = 0;
    while (e->Next(1, &f, &fetched) == S_OK && fetched == 1) {
      formats.push_back(f.cfFormat);
      // The enumerator allocates the target device with the COM allocator and leaves it to the
      // caller, so it is freed here for each format.
      if (f.ptd)
        CoTaskMemFree(f.ptd);
    }
  }
  if (OnDragDrop)
    OnDragDrop(this, source, dataObject, formats, ShiftOfKeys(keyState), HandleAllocated() ? ScreenToClient(pt) : pt,
               effect, FLastDropMode);
  return S_OK;
}

// Runs an OLE drag from start to finish. Editing ends and the selection is settled first;
// OleDragDrop then returns the final effect, which decides whether the dragged nodes are deleted.
void TBaseVTree::DoDragging(TPoint p) {
  if (FStates & (tsEditing | tsEditPending))
    CancelNodeEdit();
  if (FHotNode) {
    InvalidateNodeRow(FHotNode);
    FHotNode = nullptr;
  }
  // A drag can begin on a focused node that is not selected; it is added so that it is among the
  // nodes dragged.
  if (FFocusedNode && !FFocusedNode->Has(nsSelected)) {
    AddNodesToSelection(&FFocusedNode, 1, false);
    InvalidateNodeRow(FFocusedNode);
  }
  if (HandleAllocated())
    Update();
  // A branch whose records could not be read back is not dragged at all: a
  // move would delete what the target failed to take.
  TNodeArray dragged = GetSortedSelectionList(true);
  for (PVNode node : dragged)
    CheckRecordDepth(node);
  // A copy taken before the drag, so what is deleted afterwards does not depend on how the
  // selection changes meanwhile.
  FDragSelection = std::move(dragged);
  SwitchStates(tsOLEDragging, tsClearPending | tsOLEDragPending);
  DWORD effect = DROPEFFECT_NONE;
  try {
    if (OnStartDrag)
      OnStartDrag(this);
    IVTDragManager* manager = ObtainDragManager();
    TComPtr<IDataObject> data = manager->ProvideDataObject();
    TComPtr<IDropSource> source;
    // The drop source is requested through COM because the manager may have been supplied by the
    // event and need not be a TVTDragManager.
    manager->QueryInterface(IID_IDropSource, reinterpret_cast<void**>(source.Put()));
    PrepareDragImage(p, data.Get());
    FLastDropMode = dmOnNode;
    DWORD allowed = 0;
    if (FDragOperations & doCopy)
      allowed |= DROPEFFECT_COPY;
    if (FDragOperations & doMove)
      allowed |= DROPEFFECT_MOVE;
    if (FDragOperations & doLink)
      allowed |= DROPEFFECT_LINK;
    // With none of the three operations set, all are allowed; an empty set would leave no effect
    // to drop with.
    if (!allowed)
      allowed = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
    effect = OleDragDrop(data.Get(), allowed, source.Get());
    manager->LeaveDropTarget();
    if (FNodeDragImage)
      FNodeDragImage->FinishDrag();
    if (OnEndDrag)
      OnEndDrag(this, effect);
    // Nodes a drop in this process moved are no longer in the drag
    // selection; what is left was copied elsewhere and goes now.
    if (effect == DROPEFFECT_MOVE && (FOptions->AutoOptions() & toAutoDeleteMovedNodes)) {
      // Groups the deletions into one update. The catch block below ends it before rethrowing, so
      // that a failed deletion does not leave the tree locked in an update.
      BeginUpdate();
      try {
        // Runs from last to first: three nodes give i as 2, 1 and 0, and an empty list gives no
        // pass. The live test skips nodes that have gone in the meantime.
        for (size_t i = FDragSelection.size(); i-- > 0;)
          if (IsLiveNode(FDragSelection[i]))
            DeleteNode(FDragSelection[i]);
      } catch (...) {
        EndUpdate();
        throw;
      }
      EndUpdate();
    }
  } catch (...) {
    if (FNodeDragImage)
      FNodeDragImage->FinishDrag();
    // Without this reset, BeginDragOperation would take the failed drag for a running one and
    // refuse each later OLE drag.
    SwitchStates(0, tsOLEDragging);
    FDragSelection.clear();
    throw;
  }
  SwitchStates(0, tsOLEDragging);
  FDragSelection.clear();
}

// ---- The platform's in-process drag ----

namespace {

// The keys and buttons held now, as an OLE drag reports them.
DWORD KeyStateNow() {
  DWORD keys = 0;
  // The high bit of GetKeyState means held down; the low bit is only the toggle state and is
  // masked away.
  auto down = [](int key) { return (GetKeyState(key) & 0x8000) != 0; };
  if (down(VK_SHIFT))
    keys |= MK_SHIFT;
  if (down(VK_CONTROL))
    keys |= MK_CONTROL;
  if (down(VK_MENU))
    keys |= MK_ALT;
  if (down(VK_LBUTTON))
    keys |= MK_LBUTTON;
  if (down(VK_RBUTTON))
    keys |= MK_RBUTTON;
  if (down(VK_MBUTTON))
    keys |= MK_MBUTTON;
  return keys;
}

} // namespace

void TBaseVTree::DoDragMsg(TMessage& msg) {
  auto* rec = reinterpret_cast<TDragRec*>(msg.LParam);
  if (!rec) {
    TCustomControl::DoDragMsg(msg);
    return;
  }
  // The source is the drag object, or the control a control's own drag
  // object drags when no drag object of the owner's is active.
  TObject* source = rec->Source;
  if (auto* own = dynamic_cast<TDragControlObject*>(rec->Source); own && !(FStates & tsUserDragObject))
    source = own->Control();
  TBaseVTree* sourceTree = dynamic_cast<TBaseVTree*>(source);
  TPoint client = ScreenToClient(rec->Pos);
  switch (static_cast<TDragMessage>(msg.WParam)) {
  case dmDragEnter:
  case dmDragLeave:
  case dmDragMove: {
    // Indexed by the message value itself, so the order must match TDragMessage: enter, leave,
    // move.
    static const TDragState states[] = {dsDragEnter, dsDragLeave, dsDragMove};
    TDragState state = states[msg.WParam];
    if (state == dsDragEnter)
      SwitchStates(tsVCLDragging, 0);
    else if (state == dsDragLeave)
      SwitchStates(0, tsVCLDragging);
    else if (MayAutoScroll())
      AutoScrollAt(client.X, client.Y);
    // The platform's drag carries no allowed effects, so copy and move are offered and link is
    // never proposed.
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    DragMovedOver(sourceTree, KeyStateNow(), state, rec->Pos, effect);
    // Kept apart from FDropTargetNode because a leave clears that one below. A drop message
    // arriving after the leave can then still find its node and effect.
    FPlatformDropNode = FDropTargetNode;
    FPlatformDropEffect = effect;
    if (state == dsDragLeave) {
      if (HandleAllocated())
        StopTimer(TimerIdAutoScroll);
      SwitchStates(0, tsScrolling | tsScrollPending);
      if (FDropTargetNode)
        InvalidateNodeRow(FDropTargetNode);
      FDropTargetNode = nullptr;
    }
    // The result tells the platform whether the tree accepts; the scroll bit alone is not
    // acceptance.
    msg.Result = (effect & ~DROPEFFECT_SCROLL) != DROPEFFECT_NONE ? 1 : 0;
    break;
  }
  case dmDragDrop: {
    if (FDropTargetNode)
      InvalidateNodeRow(FDropTargetNode);
    // The remembered node may have been deleted since the last move, so it is used only if still
    // live; otherwise the drop has no target node.
    FDropTargetNode = IsLiveNode(FPlatformDropNode) ? FPlatformDropNode : nullptr;
    // Resets both node pointers and the drag and scroll states even if the drop handler throws.
    struct TClearTarget {
      TBaseVTree* Tree;
      ~TClearTarget() {
        if (Tree->FDropTargetNode)
          Tree->InvalidateNodeRow(Tree->FDropTargetNode);
        Tree->FDropTargetNode = nullptr;
        Tree->FPlatformDropNode = nullptr;
        Tree->SwitchStates(0, tsVCLDragging | tsScrolling | tsScrollPending);
      }
    } clear{this};
    if (HandleAllocated())
      StopTimer(TimerIdAutoScroll);
    DWORD effect = FPlatformDropEffect;
    // No OLE data exists in this kind of drag, so the handler gets a null data object and an empty
    // format list and has to work from the source.
    if (OnDragDrop)
      OnDragDrop(this, sourceTree, nullptr, {}, ShiftOfKeys(KeyStateNow()), client, effect, FLastDropMode);
    break;
  }
  case dmFindTarget: {
    TControl* found = ControlAtPos(client, false);
    msg.Result = reinterpret_cast<LRESULT>(found ? found : this);
    // Being asked for a target shows that the pending drag is under way, so pending clear and edit
    // actions are dropped with the pending state.
    if (FStates & tsVCLDragPending)
      SwitchStates(tsVCLDragging, tsClearPending | tsEditPending | tsVCLDragPending);
    break;
  }
  default: // a cancelled drag: nothing to do here
    break;
  }
}

// The tsUserDragObject state set here makes DoDragMsg pass on the drag object itself as the source
// instead of the control behind it.
void TBaseVTree::DoStartDrag(TDragObject*& dragObject) {
  if (OnStartDrag)
    OnStartDrag(this);
  TCustomControl::DoStartDrag(dragObject);
  if (dragObject)
    SwitchStates(tsUserDragObject, 0);
}

void TBaseVTree::DoEndDrag(TObject* target, int x, int y) {
  TCustomControl::DoEndDrag(target, x, y);
  // The press that started the drag gets its release, so that the tree
  // leaves its button states.
  if (HandleAllocated()) {
    // Chosen from the tree's own button states, with left as the default when neither right nor
    // middle is down.
    UINT up = (FStates & tsRightButtonDown) ? WM_RBUTTONUP : (FStates & tsMiddleButtonDown) ? WM_MBUTTONUP : WM_LBUTTONUP;
    POINT p{};
    GetCursorPos(&p);
    ::ScreenToClient(Handle(), &p);
    // Posted rather than sent, so it is handled after this method has cleared the drag states.
    PostMessageW(Handle(), up, 0, MAKELPARAM(p.x, p.y));
  }
  SwitchStates(0, tsUserDragObject | tsVCLDragging | tsVCLDragPending);
}

// Renders the selected nodes around the hot spot into a bitmap and gives it to FNodeDragImage.
// Does nothing without a window handle, with images turned off or with an empty image size.
void TBaseVTree::PrepareDragImage(TPoint hotSpot, IDataObject* dataObject) {
  if (FDragImageKind == diNoImage || !HandleAllocated() || FDragWidth <= 0 || FDragHeight <= 0)
    return;
  if (!FNodeDragImage)
    FNodeDragImage = std::make_unique<TVTDragImage>(this);
  // A DragWidth x DragHeight piece of the content centred on the hot spot;
  // what lies left of or above the content stays in the tree's colour.
  TPoint content{hotSpot.X - FOffsetX, hotSpot.Y - FOffsetY};
  // With a hot spot at content 150,20 and a size of 200 x 100, the piece runs from 50,-30 to
  // 250,70. Nothing lies above 0, so painting starts at content row 0 and goes to bitmap row 30.
  TRect r{content.X - FDragWidth / 2, content.Y - FDragHeight / 2, 0, 0};
  r.Right = r.Left + FDragWidth;
  r.Bottom = r.Top + FDragHeight;
  TRect painted = r;
  TPoint target{0, 0};
  if (painted.Left < 0) {
    target.X = -painted.Left;
    painted.Left = 0;
  }
  if (painted.Top < 0) {
    target.Y = -painted.Top;
    painted.Top = 0;
  }
  TBitmap image(FDragWidth, FDragHeight);
  image.Canvas()->Brush()->SetColor(Color());
  image.Canvas()->FillRect({0, 0, FDragWidth, FDragHeight});
  TRowPaintOptions options = rpSelection | rpSelectedOnly;
  if (FDragImageKind == diMainColumnOnly)
    options |= rpMainColumnOnly;
  PaintTree(image.Canvas(), painted, target, options);
  // Adding the offsets turns content coordinates back into client ones. It uses r, not painted,
  // because the bitmap includes the blank margin.
  TPoint topLeft = ClientToScreen({r.Left + FOffsetX, r.Top + FOffsetY});
  FNodeDragImage->KeyColor = Color();
  FNodeDragImage->PrepareImage(image, topLeft, ClientToScreen(hotSpot), dataObject);
}
