// Tree settings with effects on writing: colours, scroll-bar options, text
// alignment, and copying one tree's settings to another.
#include <algorithm>

#include "platform/gui/Win.h"
#include "vtree/BaseVTree.h"

// Applies tree settings so that a live window follows them. The single-value setters here leave
// early on an unchanged value, store a new one, then act by kind: scroll-bar options and border
// style recreate the window, while colours, alignment and curve radius only repaint. That second
// step needs an allocated handle and a tree that is not loading; otherwise just the field changes.
// The Assign methods copy mostly through such setters, so copied values have the same effects as
// values set one by one.
void TScrollBarOptions::SetAlwaysVisible(bool value) {
  if (value == FAlwaysVisible)
    return;
  // Stored before RecreateWnd, so the window is rebuilt with the new value already in place.
  FAlwaysVisible = value;
  if (!FTree->IsLoadingTree() && FTree->HandleAllocated())
    FTree->RecreateWnd();
}

void TScrollBarOptions::SetScrollBars(TScrollStyle value) {
  if (value == FScrollBars)
    return;
  FScrollBars = value;
  if (!FTree->IsLoadingTree() && FTree->HandleAllocated())
    FTree->RecreateWnd();
}

void TBaseVTree::SetBorderStyle(TBorderStyle value) {
  if (value == FBorderStyle)
    return;
  FBorderStyle = value;
  if (HandleAllocated() && !IsLoadingTree())
    RecreateWnd();
}

// FTree is not copied, so the options keep acting on their own tree. With a live window, a change
// in both AlwaysVisible and ScrollBars calls RecreateWnd twice.
void TScrollBarOptions::Assign(const TPersistent& s) {
  auto* source = dynamic_cast<const TScrollBarOptions*>(&s);
  if (!source) {
    TPersistent::Assign(s);
    return;
  }
  SetAlwaysVisible(source->FAlwaysVisible);
  HorizontalIncrement = source->HorizontalIncrement;
  SetScrollBars(source->FScrollBars);
  SetScrollBarStyle(source->FScrollBarStyle);
  VerticalIncrement = source->VerticalIncrement;
}

// Colours that belong to a tree are written through it so that it repaints; without a parent this
// is a plain store.
void TVTColors::SetSlot(TVTColorIndex index, TColor value) {
  if (FParentTree)
    FParentTree->SetColor(index, value);
  else
    Slot(index) = value;
}

void TVTColors::Assign(const TPersistent& s) {
  auto* source = dynamic_cast<const TVTColors*>(&s);
  if (!source) {
    TPersistent::Assign(s);
    return;
  }
  if (FParentTree)
    FParentTree->SetColors(*source);
  else
    *this = *source;
}

void TBaseVTree::SetColor(TVTColorIndex index, TColor value) {
  if (FColors.Slot(index) == value)
    return;
  // Writes the slot directly, because SetSlot on colours with a parent tree leads back into this
  // method.
  FColors.Slot(index) = value;
  if (IsLoadingTree() || !HandleAllocated())
    return;
  // The border lies in the window's non-client frame, which Invalidate does not reach, hence
  // RDW_FRAME; Windows honours that flag only together with RDW_INVALIDATE.
  if (index == ciBorderColor)
    RedrawWindow(Handle(), nullptr, nullptr, RDW_FRAME | RDW_NOCHILDREN | RDW_NOERASE | RDW_INVALIDATE);
  else
    Invalidate(); // tree lines and buttons are drawn from the colour at paint time
}

// Replaces the whole set with at most one repaint, without comparing old and new. While
// FUpdateCount is above zero no repaint is requested here.
void TBaseVTree::SetColors(const TVTColors& value) {
  FColors = value;
  if (FUpdateCount == 0 && HandleAllocated())
    Invalidate();
}

void TBaseVTree::SetAlignment(TAlignment value) {
  if (value == FAlignment)
    return;
  FAlignment = value;
  if (!IsLoadingTree() && HandleAllocated())
    Invalidate();
}

void TBaseVTree::SetSelectionCurveRadius(unsigned value) {
  if (value == FSelectionCurveRadius)
    return;
  FSelectionCurveRadius = value;
  if (!IsLoadingTree() && HandleAllocated())
    Invalidate();
}

void TBaseVTree::Assign(const TPersistent& source) {
  auto* s = dynamic_cast<const TBaseVTree*>(&source);
  if (!s) {
    TCustomControl::Assign(source);
    return;
  }
  // A read-only target is left untouched, and assigning a tree to itself does nothing.
  if (ReadOnly() || s == this)
    return;
  SetAlign(s->Align());
  SetAnchors(s->Anchors());
  SetAutoScrollDelay(s->FAutoScrollDelay);
  SetAutoScrollInterval(s->FAutoScrollInterval);
  SetAutoSize(s->AutoSize());
  SetBackground(*s->FBackground);
  SetBevelEdges(s->BevelEdges());
  SetBevelInner(s->BevelInner());
  SetBevelKind(s->BevelKind());
  SetBevelOuter(s->BevelOuter());
  SetBevelWidth(s->BevelWidth());
  SetBiDiMode(s->BiDiMode());
  SetBorderStyle(s->FBorderStyle);
  SetBorderWidth(s->BorderWidth());
  SetChangeDelay(s->FChangeDelay);
  SetCheckImageKind(s->FCheckImageKind);
  // Qualified because the two-argument SetColor of this class hides the inherited one, which sets
  // the control's own colour.
  TCustomControl::SetColor(s->Color());
  SetColors(s->FColors);
  SetConstraints(s->Constraints());
  SetCtl3D(s->Ctl3D());
  SetDefaultNodeHeight(s->FDefaultNodeHeight);
  SetDefaultPasteMode(s->FDefaultPasteMode);
  SetDragCursor(s->DragCursor());
  SetDragImageKind(s->FDragImageKind);
  SetDragKind(s->DragKind());
  SetDragMode(s->DragMode());
  SetEnabled(s->Enabled());
  Font()->Assign(*s->Font());
  FHeader->Assign(*s->FHeader);
  SetHintAnimation(s->FHintAnimation);
  SetHintMode(s->FHintMode);
  SetHotCursor(s->FHotCursor);
  SetImages(s->FImages);
  SetImeMode(s->FImeMode);
  SetImeName(s->FImeName);
  SetIndent(s->FIndent);
  SetMargin(s->FMargin);
  SetNodeAlignment(s->FNodeAlignment);
  // Node data size, default height and options are all set before SetRootNodeCount below, so they
  // already apply when the root count changes.
  SetNodeDataSize(s->FNodeDataSize);
  FOptions->Assign(*s->FOptions);
  SetParentBiDiMode(s->ParentBiDiMode());
  SetParentColor(s->ParentColor());
  SetParentCtl3D(s->ParentCtl3D());
  SetParentFont(s->ParentFont());
  SetParentShowHint(s->ParentShowHint());
  SetPopupMenu(s->PopupMenu());
  // Copies only the number of root nodes, not their data or children.
  SetRootNodeCount(s->RootNodeCount());
  FScrollBarOptions.Assign(s->FScrollBarOptions);
  SetShowHint(s->ShowHint());
  SetStateImages(s->FStateImages);
  SetTabOrder(s->TabOrder());
  SetTabStop(s->TabStop());
  SetVisible(s->Visible());
  SetSelectionCurveRadius(s->FSelectionCurveRadius);
  SetSelectionBlendFactor(s->FSelectionBlendFactor);
  SetEditDelay(s->FEditDelay);
  SetAnimationDuration(s->FAnimationDuration);
  SetAlignment(s->FAlignment);
  SetLineMode(s->FLineMode);
  SetLineStyle(s->FLineStyle);
  SetButtonStyle(s->FButtonStyle);
  SetButtonFillMode(s->FButtonFillMode);
  SetTextMargin(s->FTextMargin);
  SetIncrementalSearch(s->FIncrementalSearch);
  SetIncrementalSearchDirection(s->FSearchDirection);
  SetIncrementalSearchStart(s->FSearchStart);
  SetIncrementalSearchTimeout(s->FSearchTimeout);
  SetWantTabs(s->FWantTabs);
}
