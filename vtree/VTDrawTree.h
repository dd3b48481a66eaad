// The tree that leaves all drawing to its owner: cells, their widths and the
// hints are the owner's events; there is no text machinery.
#pragma once

#include <functional>

#include "vtree/BaseVTree.h"

class TCustomVDrawTree;

using TVTDrawNodeEvent = std::function<void(TCustomVDrawTree* Sender, const TVTPaintInfo& PaintInfo)>;
using TVTGetNodeWidthEvent = std::function<void(TCustomVDrawTree* Sender, TCanvas* HintCanvas, PVNode Node,
                                                TColumnIndex Column, int& NodeWidth)>;
using TVTGetHintSizeEvent =
    std::function<void(TCustomVDrawTree* Sender, PVNode Node, TColumnIndex Column, TRect& R)>;
using TVTDrawHintEvent = std::function<void(TCustomVDrawTree* Sender, TCanvas* HintCanvas, PVNode Node,
                                            const TRect& R, TColumnIndex Column)>;

class TCustomVDrawTree : public TBaseVTree {
  LEXARO_CLASS(TCustomVDrawTree)

public:
  explicit TCustomVDrawTree(TComponent* owner);

  // The hint's rectangle for a cell, from the owner; empty: no hint.
  virtual void DoGetHintSize(PVNode node, TColumnIndex column, TRect& r);
  // Paints the hint of a cell into the hint window's buffer.
  void DrawHint(TCanvas* canvas, PVNode node, const TRect& r, TColumnIndex column);

  TVTDrawNodeEvent OnDrawNode;
  TVTGetNodeWidthEvent OnGetNodeWidth;
  TVTGetHintSizeEvent OnGetHintSize;
  TVTDrawHintEvent OnDrawHint;

protected:
  int NodeContentWidth(PVNode node, TColumnIndex column, TCanvas* canvas) override;
  void DoPaintNode(TVTPaintInfo& info) override;
};
