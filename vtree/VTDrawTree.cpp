/*
 * Passes hint sizing, hint drawing, width measuring and node painting on to the owner's handlers,
 * and does nothing of its own where a handler is not set.
 */
#include "vtree/VTDrawTree.h"

LEXARO_CLASS_IMPL(TCustomVDrawTree, TBaseVTree) {}

TCustomVDrawTree::TCustomVDrawTree(TComponent* owner) : TBaseVTree(owner) {}

void TCustomVDrawTree::DoGetHintSize(PVNode node, TColumnIndex column, TRect& r) {
  if (OnGetHintSize)
    OnGetHintSize(this, node, column, r);
}

void TCustomVDrawTree::DrawHint(TCanvas* canvas, PVNode node, const TRect& r, TColumnIndex column) {
  // The owner gets a copy: whatever it does to the rectangle stays with it.
  TRect copy = r;
  if (OnDrawHint)
    OnDrawHint(this, canvas, node, copy, column);
}

int TCustomVDrawTree::NodeContentWidth(PVNode node, TColumnIndex column, TCanvas* canvas) {
  // The handler starts from both margins; without one, this is the width of every cell.
  int width = 2 * TextMargin();
  if (OnGetNodeWidth)
    OnGetNodeWidth(this, canvas ? canvas : Canvas(), node, column, width);
  return width;
}

void TCustomVDrawTree::DoPaintNode(TVTPaintInfo& info) {
  if (OnDrawNode)
    OnDrawNode(this, info);
}
