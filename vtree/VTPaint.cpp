// Painting the rows: each row is composed in a buffer one row high and
// copied to the target, so nothing flickers and every row is painted once.
#include <algorithm>
#include <cmath>

#include "platform/gui/Bitmaps.h"
#include "platform/gui/Win.h"
#include "vtree/BaseVTree.h"
#include "vtree/VTPaintHelpers.h"

void TBaseVTree::Paint() {
  TCanvas* canvas = Canvas();
  TRect clip = canvas->ClipRect();
  if (clip.IsEmpty())
    clip = ClientRect();
  TRect window = clip;
  window.Offset(-FOffsetX, -FOffsetY);
  PaintTree(canvas, window, clip.TopLeft());
}

void TBaseVTree::DetermineLineImage(PVNode node, TLineImage& image) {
  bool showRoot = (FOptions->PaintOptions() & toShowRoot) != 0;
  int levels = int(GetNodeDepth(node)) + (showRoot ? 1 : 0);
  image.assign(size_t(std::max(levels, 0)), ltNone);
  if (levels == 0 || !(FOptions->PaintOptions() & toShowTreeLines))
    return;
  PVNode parent = node->ParentLink;
  int index = levels - 1;
  if (parent != FRoot) {
    image[size_t(index)] = HasLaterVisibleSibling(node) ? ltTopDownRight : ltTopRight;
    PVNode n = parent;
    for (--index; n->ParentLink != FRoot && index >= 0; --index) {
      image[size_t(index)] = HasLaterVisibleSibling(n) ? ltTopDown : ltNone;
      n = n->ParentLink;
    }
    if (showRoot && index >= 0)
      image[size_t(index)] = HasLaterVisibleSibling(n) ? ltTopDown : ltNone;
  } else if (showRoot) {
    bool first = IsFirstShownChild(nullptr, node), last = IsLastShownChild(nullptr, node);
    image[size_t(index)] = first && last ? ltRight : last ? ltTopRight : first ? ltBottomRight : ltTopDownRight;
  }
}

int TBaseVTree::CheckImageIndex(PVNode node) {
  if (!node || node->NodeCheckType == ncNone)
    return -1;
  return VTCheckImageIndex(TNodeCheckType(node->NodeCheckType), TCheckState(node->CheckStatus),
                           node->Has(nsDisabled), FHotNode == node);
}

void TBaseVTree::PaintTree(TCanvas* canvas, const TRect& window, TPoint target) {
  SwitchStates(tsPainting, 0);
  try {
    if (OnBeforePaint)
      OnBeforePaint(this, canvas);
    HDC targetDC = canvas->Handle();
    int width = window.Width();
    TVTPaintOptions paint = FOptions->PaintOptions();
    bool focused = Focused() || (paint & toPopupMode);
    bool showSelection = !(paint & toAlwaysHideSelection) && (focused || !(paint & toHideSelection));
    bool fullRow = (FOptions->SelectionOptions() & toFullRowSelect) != 0;
    TColor back = ColorToRGB(Color());
    int top = 0;
    PVNode node = GetNodeAtPosition(window.Top, false, &top);
    int targetTop = target.Y + (top - window.Top);
    int targetBottom = target.Y + window.Height();
    TBitmap row(std::max(width, 1), 1);
    TCanvas* rc = row.Canvas();
    while (node && targetTop < targetBottom) {
      if (!node->Has(nsInitialized))
        InitializeNode(node);
      MeasureNode(canvas, node);
      int h = node->OwnHeight;
      if (row.Height() != h)
        row.SetSize(std::max(width, 1), std::max(h, 1));
      HDC dc = rc->Handle();
      SetWindowOrgEx(dc, window.Left, 0, nullptr);
      TRect itemRect{0, 0, std::max(TreeClientWidth(), FRangeX), h};
      bool custom = false;
      if (OnBeforeItemPaint)
        OnBeforeItemPaint(this, rc, node, itemRect, custom);
      bool selected = showSelection && node->Has(nsSelected);
      if (!custom) {
        TColor itemColor = back;
        bool eraseDefault = true;
        if (OnBeforeItemErase)
          OnBeforeItemErase(this, rc, node, itemRect, itemColor, eraseDefault);
        TRect erase{window.Left, 0, window.Left + width, h};
        if (!eraseDefault)
          VTFillRect(dc, erase, ColorToRGB(itemColor));
        else if (selected && fullRow) {
          TRect r = erase;
          if (paint & toShowHorzGridLines)
            --r.Bottom;
          VTFillRect(dc, erase, back);
          VTFillRect(dc, r, ColorToRGB(focused ? FColors.FocusedSelectionColor : FColors.UnfocusedSelectionColor));
        } else
          VTFillRect(dc, erase, back);
        if (OnAfterItemErase)
          OnAfterItemErase(this, rc, node, itemRect);

        TLineImage lines;
        DetermineLineImage(node, lines);
        int levels = int(lines.size());
        TRect cell = itemRect;
        if (paint & toShowHorzGridLines) {
          VTDrawDotLineH(dc, cell.Left, cell.Right, h - 1, ColorToRGB(FColors.GridLineColor));
          --cell.Bottom;
        }
        if (OnBeforeCellPaint)
          OnBeforeCellPaint(this, rc, node, ColumnNone, cell);
        // Row alignment of lines, button and check image.
        int imageHeight = FImages ? FImages->Height() : FStateImages ? FStateImages->Height() : 0;
        int vAlign;
        if (FNodeAlignment == naFromBottom)
          vAlign = h - node->LineAlign;
        else if (FNodeAlignment == naFromTop)
          vAlign = node->LineAlign;
        else if (imageHeight)
          vAlign = MulDiv(h - imageHeight, node->LineAlign, 100) + imageHeight / 2;
        else if (paint & toShowButtons)
          vAlign = MulDiv(h - 9, node->LineAlign, 100) + 9 / 2;
        else
          vAlign = MulDiv(h, node->LineAlign, 100);
        if (paint & toShowTreeLines)
          for (int i = 0; i < levels; ++i)
            VTDrawLinePiece(dc, FMargin + i * FIndent, 0, h, vAlign, FIndent, lines[size_t(i)],
                            ColorToRGB(FColors.TreeLineColor));
        if ((paint & toShowButtons) && node->Has(nsHasChildren) &&
            !(node->Has(nsAllChildrenHidden) && (FOptions->AutoOptions() & toAutoHideButtons)) && levels > 0) {
          int buttonX = FMargin + (levels - 1) * FIndent + int(std::nearbyint((FIndent - 9) / 2.0));
          VTDrawExpandButton(dc, buttonX, vAlign - 9 / 2, node->Has(nsExpanded), FButtonStyle,
                             FButtonFillMode == fmTransparent ? clNone : back, ColorToRGB(FColors.TreeLineColor),
                             ColorToRGB(Font()->Color()));
        }
        int x = FMargin + levels * FIndent;
        if ((FOptions->MiscOptions() & toCheckSupport) && node->NodeCheckType != ncNone) {
          int size = CheckImages() ? CheckImages()->Width() : 16;
          VTDrawCheckGlyph(dc, CheckImages(), CheckImageIndex(node), x, vAlign - size / 2, size);
          x += size + 2;
        }
        bool ghosted;
        int stateIndex = FStateImages ? DoGetImageIndex(node, ikState, ColumnNone, ghosted) : -1;
        if (stateIndex >= 0) {
          FStateImages->Draw(*rc, x, vAlign - FStateImages->Height() / 2, stateIndex);
          x += FStateImages->Width() + 2;
        }
        int imageIndex = FImages ? DoGetImageIndex(node, node->Has(nsSelected) ? ikSelected : ikNormal, ColumnNone,
                                                   ghosted)
                                 : -1;
        if (FImages && imageIndex < 0 && node->Has(nsSelected))
          imageIndex = DoGetImageIndex(node, ikNormal, ColumnNone, ghosted);
        if (imageIndex >= 0) {
          FImages->Draw(*rc, x, vAlign - FImages->Height() / 2, imageIndex, !node->Has(nsDisabled));
          x += FImages->Width() + 2;
        }
        TVTPaintInfo info;
        info.Canvas = rc;
        info.Node = node;
        info.Column = ColumnNone;
        info.CellRect = cell;
        info.ContentRect = {x, cell.Top, cell.Right, cell.Bottom};
        info.Selected = selected;
        info.Focused = node == FFocusedNode;
        int contentWidth = NodeContentWidth(node, ColumnNone, rc);
        TRect mark = info.ContentRect;
        if (!(FOptions->MiscOptions() & toGridExtensions) && !fullRow)
          mark.Right = std::min(mark.Right, mark.Left + contentWidth);
        if (selected && !fullRow && !mark.IsEmpty())
          VTFillRect(dc, mark, ColorToRGB(focused ? FColors.FocusedSelectionColor : FColors.UnfocusedSelectionColor));
        if (!((FStates & tsEditing) && node == FFocusedNode))
          DoPaintNode(info);
        if (node == FFocusedNode && focused && !(paint & toHideFocusRect) && !mark.IsEmpty()) {
          RECT fr{mark.Left, mark.Top, mark.Right, mark.Bottom};
          COLORREF oldText = SetTextColor(dc, RGB(255, 255, 255)), oldBk = SetBkColor(dc, RGB(0, 0, 0));
          DrawFocusRect(dc, &fr);
          SetTextColor(dc, oldText);
          SetBkColor(dc, oldBk);
        }
        if (OnAfterCellPaint)
          OnAfterCellPaint(this, rc, node, ColumnNone, cell);
        if (OnAfterItemPaint)
          OnAfterItemPaint(this, rc, node, itemRect);
      }
      SetWindowOrgEx(dc, 0, 0, nullptr);
      BitBlt(targetDC, target.X, targetTop, width, h, dc, 0, 0, SRCCOPY);
      targetTop += h;
      // The next row is initialised when it is painted, not before: a
      // screen asks only for the rows it shows.
      node = GetNextVisibleNodeNoInit(node);
    }
    if (targetTop < targetBottom) {
      TRect r{target.X, targetTop, target.X + width, targetBottom};
      bool handled = false;
      if (OnPaintBackground)
        OnPaintBackground(this, canvas, r, handled);
      if (!handled)
        VTFillRect(targetDC, r, back);
    }
    if (OnAfterPaint)
      OnAfterPaint(this, canvas);
  } catch (...) {
    SwitchStates(0, tsPainting);
    throw;
  }
  SwitchStates(0, tsPainting);
}

void TBaseVTree::SetIndent(int value) {
  if (value == FIndent)
    return;
  FIndent = value;
  if (HandleAllocated())
    Invalidate();
}

void TBaseVTree::SetMargin(int value) {
  if (value == FMargin)
    return;
  FMargin = value;
  if (HandleAllocated())
    Invalidate();
}

void TBaseVTree::SetTextMargin(int value) {
  if (value == FTextMargin)
    return;
  FTextMargin = value;
  if (HandleAllocated())
    Invalidate();
}

void TBaseVTree::SetImages(TCustomImageList* value) {
  FImages = value;
  if (value)
    value->FreeNotification(this);
  if (HandleAllocated())
    Invalidate();
}

void TBaseVTree::SetStateImages(TCustomImageList* value) {
  FStateImages = value;
  if (value)
    value->FreeNotification(this);
  if (HandleAllocated())
    Invalidate();
}

void TBaseVTree::SetCustomCheckImages(TCustomImageList* value) {
  FCustomCheckImages = value;
  if (value)
    value->FreeNotification(this);
  if (HandleAllocated())
    Invalidate();
}

TCustomImageList* TBaseVTree::CheckImages() const {
  return FCheckImageKind == ckCustom ? FCustomCheckImages : VTSharedCheckImages(FCheckImageKind);
}

void TBaseVTree::SetCheckImageKind(TVTCheckImageKind value) {
  FCheckImageKind = value;
  if (HandleAllocated())
    Invalidate();
}

void TBaseVTree::SetLineStyle(TVTLineStyle value) {
  FLineStyle = value;
  if (HandleAllocated())
    Invalidate();
}

void TBaseVTree::SetLineMode(TVTLineMode value) {
  FLineMode = value;
  if (HandleAllocated())
    Invalidate();
}

void TBaseVTree::SetButtonStyle(TVTButtonStyle value) {
  FButtonStyle = value;
  if (HandleAllocated())
    Invalidate();
}

void TBaseVTree::SetButtonFillMode(TVTButtonFillMode value) {
  FButtonFillMode = value;
  if (HandleAllocated())
    Invalidate();
}

void TBaseVTree::SetNodeAlignment(TVTNodeAlignment value) {
  FNodeAlignment = value;
  if (HandleAllocated())
    Invalidate();
}
