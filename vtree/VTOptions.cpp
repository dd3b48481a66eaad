/*
 * Keeps a tree's option sets and turns a change into the repaint or window work it calls for.
 * Apart from the animation setter, each setter ignores an equal value, stores the new one, and
 * then uses the old one to find what flipped. The new value is stored first so that the tree
 * methods called afterwards already see it.
 */
#include "vtree/VTOptions.h"

#include "platform/gui/Win.h"
#include "vtree/BaseVTree.h"

TCustomVTreeOptions::TCustomVTreeOptions(TBaseVTree* owner) : FOwner(owner) {}

// False without an owner, while loading, or before there is a window. The value is then stored
// without follow-up work.
bool TCustomVTreeOptions::OwnerActive() const {
  return FOwner && !(FOwner->ComponentState() & csLoading) && FOwner->HandleAllocated();
}

void TCustomVTreeOptions::SetPaintOptions(TVTPaintOptions value) {
  if (value == FPaintOptions)
    return;
  TVTPaintOptions old = FPaintOptions;
  FPaintOptions = value;
  if (!OwnerActive())
    return;
  if ((old ^ value) & toThemeAware) {
    FOwner->UpdateThemeState();
    RedrawWindow(FOwner->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_VALIDATE | RDW_FRAME);
  } else
    FOwner->Invalidate();
}

void TCustomVTreeOptions::SetAnimationOptions(TVTAnimationOptions value) { FAnimationOptions = value; }

void TCustomVTreeOptions::SetAutoOptions(TVTAutoOptions value) {
  if (value == FAutoOptions)
    return;
  TVTAutoOptions old = FAutoOptions;
  FAutoOptions = value;
  if (((old ^ value) & toAutoSpanColumns) && OwnerActive())
    FOwner->Invalidate();
}

void TCustomVTreeOptions::SetSelectionOptions(TVTSelectionOptions value) {
  if (value == FSelectionOptions)
    return;
  TVTSelectionOptions old = FSelectionOptions;
  FSelectionOptions = value;
  // A changed selection mode or a new constraint would leave a selection the
  // new rules forbid.
  if (FOwner && (((old ^ value) & toMultiSelect) ||
                 ((value & ~old) & (toLevelSelectConstraint | toSiblingSelectConstraint))))
    FOwner->DeselectAll();
  if (FOwner && (old & toExtendedFocus) && !(value & toExtendedFocus) && FOwner->FFocusedColumn > 0 &&
      FOwner->HandleAllocated())
    FOwner->Invalidate();
  // Without extended focus only the main column takes the focus; there are no
  // header columns yet, so that is no column.
  if (FOwner && !(value & toExtendedFocus))
    FOwner->FFocusedColumn = ColumnNone;
}

void TCustomVTreeOptions::SetMiscOptions(TVTMiscOptions value) {
  if (value == FMiscOptions)
    return;
  TVTMiscOptions old = FMiscOptions;
  FMiscOptions = value;
  if (!OwnerActive())
    return;
  if ((old ^ value) & toCheckSupport)
    FOwner->Invalidate();
  // At design time the window is neither recreated nor registered for drops.
  if (FOwner->ComponentState() & csDesigning)
    return;
  if (((old ^ value) & toFullRepaintOnResize) && FOwner->HandleAllocated())
    FOwner->RecreateWnd();
  if ((old ^ value) & toAcceptOLEDrop)
    FOwner->UpdateOleDropRegistration();
}

// Copies through the target's setters, not its fields, so the target's own tree reacts to each
// changed set. Any other class goes to TPersistent.
void TCustomVTreeOptions::AssignTo(TPersistent& dest) const {
  if (auto* options = dynamic_cast<TCustomVTreeOptions*>(&dest)) {
    options->SetPaintOptions(FPaintOptions);
    options->SetAnimationOptions(FAnimationOptions);
    options->SetAutoOptions(FAutoOptions);
    options->SetSelectionOptions(FSelectionOptions);
    options->SetMiscOptions(FMiscOptions);
    return;
  }
  TPersistent::AssignTo(dest);
}
