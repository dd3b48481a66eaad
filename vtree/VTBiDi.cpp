// Right-to-left reading of the tree: the direction and alignment of a cell,
// the scroll bar on the left, and the columns that follow the tree's mode.
#include "platform/gui/Win.h"
#include "vtree/BaseVTree.h"

TAlignment VTMirrorAlignment(TAlignment alignment) {
  return alignment == taLeftJustify ? taRightJustify : alignment == taRightJustify ? taLeftJustify : alignment;
}

void TBaseVTree::CellDirection(TColumnIndex column, TBiDiMode& bidi, TAlignment& alignment) const {
  TVTreeColumns* columns = FHeader->Columns();
  if (columns->IsColumnIndex(column)) {
    bidi = columns->GetColumn(column)->BiDiMode();
    alignment = columns->GetColumn(column)->Alignment();
  } else {
    bidi = BiDiMode();
    alignment = FAlignment;
  }
  if (bidi != bdLeftToRight)
    alignment = VTMirrorAlignment(alignment);
}

void TBaseVTree::BiDiModeChanged() {
  TVTreeColumns* columns = FHeader->Columns();
  for (int i = 0; i < columns->Count(); ++i)
    columns->GetColumn(i)->FollowParentBiDiMode();
  // The vertical scroll bar changes sides with the reading order.
  if (HandleAllocated() && !IsLoadingTree())
    RecreateWnd();
  else
    Invalidate();
}
