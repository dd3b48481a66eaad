// Painting the rows: each row is composed in a buffer one row high and
// copied to the target, so nothing flickers and every row is painted once.
#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/gui/Bitmaps.h"
#include "platform/gui/ThemeServices.h"
#include "platform/gui/Win.h"

#include <commctrl.h>
#include <vssym32.h>
#include "vtree/BaseVTree.h"
#include "vtree/VTGlobals.h"
#include "vtree/VTPaintHelpers.h"

void TBaseVTree::Paint() {
  if (!FRoot)
    return;
  TCanvas* canvas = Canvas();
  TRect clip = canvas->ClipRect();
  if (clip.IsEmpty())
    clip = ClientRect();
  // The window is the clip in content co-ordinates, while the clip's own corner stays the target.
  // With FOffsetY at -100, a clip that starts at 20 gives a window that starts at content row 120.
  TRect window = clip;
  window.Offset(-FOffsetX, -FOffsetY);
  PaintTree(canvas, window, clip.TopLeft());
  // Without columns the content is as wide as the rows just painted.
  if (!FHeader->HasColumns() && HandleAllocated() && !FInScrollRefresh && WidestVisibleExtent() != FRangeX)
    RefreshScrollBars(true);
}

// Fills one line type per indentation level, outermost first. The length counts even when no lines
// are drawn, because PaintTree takes the main column's indentation from it; that is why the image
// is sized before the early return.
void TBaseVTree::DetermineLineImage(PVNode node, TLineImage& image) {
  bool showRoot = (FOptions->PaintOptions() & toShowRoot) != 0;
  int levels = int(GetNodeDepth(node)) + (showRoot ? 1 : 0);
  image.assign(size_t(std::max(levels, 0)), ltNone);
  if (levels == 0 || !(FOptions->PaintOptions() & toShowTreeLines))
    return;
  PVNode parent = node->ParentLink;
  // The node's own level is the last entry. The walk then goes up through the parents while the
  // index goes down: at depth 2 with toShowRoot there are three entries, 2 for the node, 1 for its
  // parent and 0 for the top-level ancestor.
  int index = levels - 1;
  if (parent != FRoot) {
    image[size_t(index)] = HasLaterVisibleSibling(node) ? ltTopDownRight : ltTopRight;
    PVNode n = parent;
    // An ancestor passes a vertical line through this row only if a visible sibling of it still
    // follows further down. The loop stops at the top-level ancestor, which has an entry of its
    // own only with toShowRoot.
    for (--index; n->ParentLink != FRoot && index >= 0; --index) {
      image[size_t(index)] = HasLaterVisibleSibling(n) ? ltTopDown : ltNone;
      n = n->ParentLink;
    }
    if (showRoot && index >= 0)
      image[size_t(index)] = HasLaterVisibleSibling(n) ? ltTopDown : ltNone;
  } else if (showRoot) {
    // A top-level node has no parent line to hang from, so the first shown one must not draw
    // upward and the last must not draw downward. A single one keeps just the arm to the right.
    bool first = IsFirstShownChild(nullptr, node), last = IsLastShownChild(nullptr, node);
    image[size_t(index)] = first && last ? ltRight : last ? ltTopRight : first ? ltBottomRight : ltTopDownRight;
  }
}

// Returns -1 when there is no node or it has no check type. Otherwise the position follows the
// numbering of VTCheckImageIndex, in which a disabled node never looks hot.
int TBaseVTree::CheckImageIndex(PVNode node) {
  if (!node || node->NodeCheckType == ncNone)
    return -1;
  return VTCheckImageIndex(TNodeCheckType(node->NodeCheckType), TCheckState(node->CheckStatus),
                           node->Has(nsDisabled), FHotNode == node);
}

// Draws one image with its overlay and blending. A missing list or a negative index draws nothing,
// so callers may pass on an index that was not found.
void TBaseVTree::DrawNodeImage(TCanvas* canvas, PVNode node, TVTImageKind kind, TCustomImageList* images,
                               int index, bool ghosted, int x, int y, bool doOverlay) {
  if (!images || index < 0)
    return;
  TVTPaintOptions paint = FOptions->PaintOptions();
  bool cut = node->Has(nsCutOrCopy) && (FStates & tsCutPending);
  bool paintFocused = Focused() || (paint & toGhostedIfUnfocused);
  bool selected = node->Has(nsSelected);
  // A disabled node or tree leaves here, before the overlay is asked for and before any blending.
  if (node->Has(nsDisabled) || !Enabled()) {
    images->Draw(*canvas, x, y, index, false);
    return;
  }
  TColor foreground = ColorToRGB(Color());
  if (selected && !ghosted && !cut)
    foreground = ColorToRGB(paintFocused || (paint & toPopupMode) ? FColors.FocusedSelectionColor
                                                                   : FColors.UnfocusedSelectionColor);
  bool ghostedOverlay;
  int overlay = doOverlay ? DoGetImageIndex(node, ikOverlay, ColumnNone, ghostedOverlay) : -1;
  UINT style = ILD_TRANSPARENT;
  // Overlay masks count from one while the index counts from zero, so overlay 0 becomes mask 1.
  if (overlay >= 0)
    style |= INDEXTOOVERLAYMASK(overlay + 1);
  // With full row selection or grid extensions, being selected does not by itself blend the image.
  // Ghosted and cut images are still blended.
  bool fullRow = (FOptions->SelectionOptions() & toFullRowSelect) || (FOptions->MiscOptions() & toGridExtensions);
  if ((paint & toUseBlendedImages) && paintFocused && (ghosted || (selected && !fullRow) || cut))
    style |= ILD_BLEND50;
  // This colour matters for ILD_BLEND50 only. CLR_DEFAULT blends a selected image with the system
  // highlight colour; a ghosted or unselected one fades toward the tree's own background.
  COLORREF fg = selected && !ghosted ? CLR_DEFAULT : COLORREF(foreground);
  ImageList_DrawEx(images->Handle(), index, canvas->Handle(), x, y, 0, 0, ImageList_GetBkColor(images->Handle()), fg,
                   style);
}

// The window is in content co-ordinates and the target is the canvas point where its top left
// lands. From the first row that touches the window, each visible row is initialised, measured,
// composed in the buffer and copied, until the target is full or the rows run out. PaintBelowRows
// fills what remains.
void TBaseVTree::PaintTree(TCanvas* canvas, const TRect& window, TPoint target, TRowPaintOptions rowOptions) {
  // tsPainting stays set through all the events below, OnAfterPaint included, and is cleared on
  // the normal way out as well as in the catch block, so an exception from a handler cannot leave
  // it set.
  SwitchStates(tsPainting, 0);
  try {
    if (OnBeforePaint)
      OnBeforePaint(this, canvas);
    HDC targetDC = canvas->Handle();
    int width = window.Width();
    TVTPaintOptions paint = FOptions->PaintOptions();
    bool focused = Focused() || (paint & toPopupMode);
    // The picture behind the rows, when there is one to show.
    TBitmap* picture = dynamic_cast<TBitmap*>(FBackground->Graphic());
    // From here on rpBackground implies a picture with a real size. The tiling below and in
    // PaintBelowRows dereferences the picture on the strength of that flag alone.
    if (!(paint & toShowBackground) || !picture || picture->Width() <= 0 || picture->Height() <= 0)
      rowOptions &= ~rpBackground;
    // Tiles are anchored at the window's top left: a content point (x, y)
    // shows the picture at (x + tileX, y + tileY).
    int tileX = FOffsetX + FBackgroundOffsetX, tileY = FOffsetY + FBackgroundOffsetY;
    // The column that shows selection and focus.
    TColumnIndex markColumn = FHeader->MainColumn();
    if ((FOptions->SelectionOptions() & toExtendedFocus) && FHeader->Columns()->IsColumnIndex(FFocusedColumn))
      markColumn = FFocusedColumn;
    // Clearing rpSelection also suppresses the drop target's mark, since both tests in the row
    // loop require it.
    if ((paint & toAlwaysHideSelection) || (!Focused() && (paint & toHideSelection)))
      rowOptions &= ~rpSelection;
    if (paint & toHideFocusRect)
      rowOptions &= ~rpFocusRect;
    bool fullRow = (FOptions->SelectionOptions() & toFullRowSelect) != 0;
    TColor back = ColorToRGB(Color());
    TColor selectionColor = ColorToRGB(focused ? FColors.FocusedSelectionColor : FColors.UnfocusedSelectionColor);
    TColor selectionBorder =
        ColorToRGB(focused ? FColors.FocusedSelectionBorderColor : FColors.UnfocusedSelectionBorderColor);
    int radius = int(FSelectionCurveRadius);
    // The last column by position gets no vertical grid line when the
    // columns fill the width.
    TColumnIndex lastColumn = ColumnNone;
    if (FHeader->HasColumns() && (FHeader->Options() & hoAutoResize) &&
        !FHeader->Columns()->VisibleColumnList().empty())
      lastColumn = FHeader->Columns()->VisibleColumnList().back()->Index();
    // A custom style starts out as dotted and keeps that if there is no handler. PatternPixel
    // reads eight bytes through this pointer for every pixel, so a pattern supplied by a handler
    // must stay valid until painting ends.
    const uint8_t* lineBits = FLineStyle == lsSolid ? VTSolidLineBits : VTDottedLineBits;
    if (FLineStyle == lsCustomStyle && OnGetLineStyle)
      OnGetLineStyle(this, lineBits);
    // The rubber band, while one is drawn, framed over the rows it covers.
    bool drawFrame = (FStates & tsDrawSelecting) && !NormalizeRect(FSelectionRect).IsEmpty();
    // Normalised because a rubber band dragged up or to the left has its corners the wrong way
    // round.
    TRect frame = NormalizeRect(FSelectionRect);
    // The first row may begin above the window. If the window starts at 50 and the row at 36,
    // targetTop lies 14 pixels above the target, and the whole row is still composed and copied.
    int top = 0;
    PVNode node = GetNodeAtPosition(window.Top, false, &top);
    int targetTop = target.Y + (top - window.Top);
    int targetBottom = target.Y + window.Height();
    // One buffer serves all rows and is resized only when the height changes. The minimum of 1
    // avoids an empty bitmap for a window or row without extent.
    TBitmap row(std::max(width, 1), 1);
    TCanvas* rc = row.Canvas();
    while (node && targetTop < targetBottom) {
      // Initialisation comes first and measuring second, as either may settle the height;
      // OwnHeight is read only after both.
      if (!node->Has(nsInitialized))
        InitializeNode(node);
      MeasureNode(canvas, node);
      int h = node->OwnHeight;
      // With rpSelectedOnly a row is painted if the node or one of its ancestors is selected, so
      // the visible descendants of a selected node come along.
      bool paintRow = !(rowOptions & rpSelectedOnly);
      for (PVNode n = node; !paintRow && n != FRoot; n = n->ParentLink)
        paintRow = n->Has(nsSelected);
      if (!paintRow) {
        // A skipped row still takes up its height, which keeps the later rows in place and leaves
        // the target untouched here.
        targetTop += h;
        top += h;
        node = GetNextVisibleNodeNoInit(node);
        continue;
      }
      if (row.Height() != h)
        row.SetSize(std::max(width, 1), std::max(h, 1));
      // The handle is fetched for each row, after the buffer may have been resized.
      HDC dc = rc->Handle();
      // From here drawing uses content x co-ordinates, while y starts at 0 in every row. With
      // window.Left at 200, content x 230 lands on buffer pixel 30.
      SetWindowOrgEx(dc, window.Left, 0, nullptr);
      TRect itemRect{0, 0, std::max(TreeClientWidth(), FRangeX), h};
      // Once this is true the erasing, the cells, OnAfterItemPaint and the drop mark are all
      // skipped. The rubber band is still drawn and the row is still copied.
      bool custom = false;
      if (OnBeforeItemPaint)
        OnBeforeItemPaint(this, rc, node, itemRect, custom);
      // The node being edited is painted as unselected.
      bool selected = (rowOptions & rpSelection) && node->Has(nsSelected) &&
                      !((FStates & tsEditing) && node == FFocusedNode);
      // While the drop would go above or below the node, the node is marked only if it is also
      // selected; the drop mark shows the position.
      bool dropTarget = (rowOptions & rpSelection) && node == FDropTargetNode &&
                        (FLastDropMode == dmOnNode || node->Has(nsSelected));
      bool gridLines = (rowOptions & rpGridLines) != 0;
      if (!custom) {
        TColor itemColor = back;
        bool eraseDefault = true;
        if (OnBeforeItemErase)
          OnBeforeItemErase(this, rc, node, itemRect, itemColor, eraseDefault);
        TRect erase{window.Left, 0, window.Left + width, h};
        // The first match decides the ground: the handler's colour, then the picture, then the
        // full row mark, then the plain background. The tiles get the row's top added, because y 0
        // in the buffer is content row top and the pattern must run on from the row before.
        if (!eraseDefault)
          VTFillRect(dc, erase, ColorToRGB(itemColor));
        else if (rowOptions & rpBackground)
          VTTilePicture(dc, erase, picture->Canvas()->Handle(), picture->Width(), picture->Height(), tileX,
                        top + tileY);
        else if (selected && fullRow) {
          // The horizontal grid line's pixel stays outside the mark. The row is filled with the
          // background first, since the rounded corners leave part of it uncovered.
          TRect r = erase;
          if (paint & toShowHorzGridLines)
            --r.Bottom;
          VTFillRect(dc, erase, back);
          VTDrawRoundedMark(dc, r, selectionColor, selectionBorder, radius);
        } else
          VTFillRect(dc, erase, back);
        if (OnAfterItemErase)
          OnAfterItemErase(this, rc, node, itemRect);

        TLineImage lines;
        DetermineLineImage(node, lines);
        std::vector<TColumnIndex> cellColumns = PaintColumns();
        // An image of the main column alone leaves the other cells erased.
        if ((rowOptions & rpMainColumnOnly) && FHeader->HasColumns())
          std::erase_if(cellColumns, [&](TColumnIndex c) { return c != FHeader->MainColumn(); });
        bool autoSpan = (FOptions->AutoOptions() & toAutoSpanColumns) != 0;
        // The index is advanced inside the body too, when a cell swallows the columns it spans.
        for (size_t ci = 0; ci < cellColumns.size(); ++ci) {
        TColumnIndex column = cellColumns[ci];
        bool isMain = column == ColumnNone || column == FHeader->MainColumn();
        // Only the main column is indented; the others get no levels and therefore no lines and no
        // button.
        int levels = isMain ? int(lines.size()) : 0;
        TRect cell = itemRect;
        if (column != ColumnNone) {
          TVTreeColumn* c = FHeader->Columns()->GetColumn(column);
          cell.Left = c->LeftOffset();
          cell.Right = cell.Left + c->Width();
          // A text may run on into the empty cells that follow it.
          if (autoSpan)
            for (TColumnIndex last = LastSpannedColumn(node, column);
                 ci + 1 < cellColumns.size() && cellColumns[ci] != last;) {
              // Each column taken in widens the cell and is passed over by the outer loop. With
              // widths 100, 50 and 70 and a span up to the third, the cell becomes 220 wide and
              // the loop goes on after that column.
              ++ci;
              cell.Right += FHeader->Columns()->GetColumn(cellColumns[ci])->Width();
            }
          // Tested after spanning, because a cell that begins left of the window may run into it
          // through the columns it took over. Nothing has been saved on the DC yet, so leaving
          // here needs no RestoreDC.
          if (cell.Right <= window.Left || cell.Left >= window.Right)
            continue;
        }
        TBiDiMode bidi;
        TAlignment alignment;
        CellDirection(column, bidi, alignment);
        // Right-to-left cells mirror the indentation, the images and the
        // content: everything is measured from the cell's right edge.
        bool rtl = bidi != bdLeftToRight;
        // Paired with the RestoreDC at the end of the cell, which lifts the cell's clip so that
        // the next cell and the drop mark are not cut off by it.
        int savedDC = SaveDC(dc);
        IntersectClipRect(dc, cell.Left, 0, cell.Right, h);
        if (column != ColumnNone && (rowOptions & rpColumnColor) && !(selected && fullRow)) {
          // A column in the tree's own colour is not filled, so the picture or the handler's
          // colour beneath it stays visible.
          TColor cc = ColorToRGB(FHeader->Columns()->GetColumn(column)->Color());
          if (cc != back)
            VTFillRect(dc, cell, cc);
        }
        if (gridLines && column != ColumnNone && column != lastColumn && (paint & toShowVertGridLines)) {
          // An empty right-to-left cell gets no line, yet the cell is narrowed all the same, so
          // the content area does not depend on whether the line was drawn.
          if (!rtl || !DoGetCellIsEmpty(node, column)) {
            TVTLinePen vpen{dc, ColorToRGB(FColors.GridLineColor), back, lineBits, top};
            VTDrawDotLineV(vpen, cell.Right - 1, 0, h);
          }
          --cell.Right;
        }
        TVTLinePen pen{dc, ColorToRGB(FColors.GridLineColor), back, lineBits, top};
        if (gridLines && (paint & toShowHorzGridLines)) {
          // Band mode leaves the indentation to the bands.
          bool bands = FLineMode == lmBands;
          // With bands, two levels and an indent of 18, the grid line starts 36 pixels into the
          // cell, or ends that far before its right edge when mirrored.
          int left = bands && !rtl ? cell.Left + FIndent * levels : cell.Left;
          int right = bands && rtl ? cell.Right - FIndent * levels - 1 : cell.Right - 1;
          VTDrawDotLineH(pen, left, right, h - 1);
          // The last pixel row now belongs to the grid line, so the content rectangle and the mark
          // end above it.
          --cell.Bottom;
        }
        if (OnBeforeCellPaint)
          OnBeforeCellPaint(this, rc, node, column, cell);
        // Row alignment of lines, button and check image.
        int imageHeight = FImages ? FImages->Height() : FStateImages ? FStateImages->Height() : 0;
        // This is the y on which the line arms, the button and the images are centred. The first
        // two alignments read LineAlign as pixels, the others as a percentage of the free height:
        // with h 20, images 16 high and LineAlign 50, it is 2 + 8 = 10.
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
        // Left edge of an indentation level's line piece.
        auto levelX = [&](int i) {
          // In a mirrored cell level 0 is the rightmost one. With a right edge of 200, margin 4
          // and indent 18, its piece starts at 178.
          return rtl ? cell.Right - FMargin - (i + 1) * FIndent : cell.Left + FMargin + i * FIndent;
        };
        if (isMain && (paint & toShowTreeLines)) {
          if (FLineMode == lmBands) {
            // Bands are part of the grid and vanish with it. They are drawn to h - 1, so a band's
            // bottom edge falls on the pixel row of the horizontal grid line and closes the gap
            // left there.
            if (gridLines) {
              TLineImage bands = VTBandImage(lines, node->Has(nsExpanded));
              for (int i = 0; i < levels; ++i)
                VTDrawLinePiece(pen, levelX(i), 0, h - 1, vAlign, FIndent, bands[size_t(i)], rtl);
            }
          } else {
            // The pen is made anew for each cell, so changing its colour here does not reach the
            // next cell's grid lines.
            pen.Color = ColorToRGB(FColors.TreeLineColor);
            for (int i = 0; i < levels; ++i)
              VTDrawLinePiece(pen, levelX(i), 0, h, vAlign, FIndent, lines[size_t(i)], rtl);
          }
        }
        // The button sits in the innermost level, so a top-level node without toShowRoot has no
        // room for one. With toAutoHideButtons it also disappears when all children are hidden.
        if (isMain && (paint & toShowButtons) && node->Has(nsHasChildren) &&
            !(node->Has(nsAllChildrenHidden) && (FOptions->AutoOptions() & toAutoHideButtons)) && levels > 0) {
          // Centres the 9 pixel button in its level. With margin 4, two levels and an indent of 18
          // the offset is 4 + 18 + 4 = 26, as 4.5 rounds to the even 4 in the default rounding
          // mode.
          int buttonOffset = FMargin + (levels - 1) * FIndent + int(std::nearbyint((FIndent - 9) / 2.0));
          int buttonX = rtl ? cell.Right - buttonOffset - 9 : cell.Left + buttonOffset;
          TColor fill = FButtonFillMode == fmTransparent    ? clNone
                        : FButtonFillMode == fmWindowColor ? ColorToRGB(clWindow)
                                                           : back;
          int buttonY = vAlign - 9 / 2;
          VTDrawExpandButton(dc, buttonX, buttonY, node->Has(nsExpanded), FButtonStyle, fill,
                             ColorToRGB(FColors.TreeLineColor), ColorToRGB(Font()->Color()),
                             FButtonFillMode == fmShaded);
          if (FStates & tsUseThemes) {
            // The theme's own glyph over the button: closed for plus, opened
            // for minus.
            ThemeServices()->DrawElement(
                dc, TThemeServices::GetElementDetails(teTreeView, TVP_GLYPH, node->Has(nsExpanded) ? GLPS_OPENED : GLPS_CLOSED),
                {buttonX, buttonY, buttonX + 9, buttonY + 9});
          }
        }
        // The leading edge of what is still free in the cell; each image
        // placed moves it on by the image's width and 2.
        int x = cell.Left + FMargin + levels * FIndent, xr = cell.Right - FMargin - levels * FIndent;
        auto place = [&](int imageWidth) {
          // An image 16 wide placed at x 40 moves x to 58. Mirrored, with xr at 160, it is drawn
          // at 144 and xr becomes 142.
          int at = rtl ? xr - imageWidth : x;
          (rtl ? xr : x) += (rtl ? -1 : 1) * (imageWidth + 2);
          return at;
        };
        // Check image, state image and normal image are placed in this order, each taking its room
        // from the content. The list is tested because ckCustom may have none assigned.
        if (isMain && (FOptions->MiscOptions() & toCheckSupport) && node->NodeCheckType != ncNone && CheckImages()) {
          int size = CheckImages()->Width();
          int index = CheckImageIndex(node), checkY = vAlign - CheckImages()->Height() / 2;
          int checkX = place(size);
          // Custom images are never replaced by themed ones, and index 0 names no themed part.
          if ((FStates & tsUseThemes) && FCheckImageKind != ckCustom && index > 0)
            DrawThemedCheck(dc, index, checkX, checkY);
          else
            VTDrawCheckGlyph(dc, CheckImages(), index, checkX, checkY, size);
        }
        bool ghosted;
        int stateIndex = FStateImages && isMain ? DoGetImageIndex(node, ikState, column, ghosted) : -1;
        if (stateIndex >= 0) {
          int at = place(FStateImages->Width());
          DrawNodeImage(rc, node, ikState, FStateImages, stateIndex, ghosted, at, vAlign - FStateImages->Height() / 2,
                        false);
        }
        int imageIndex = FImages ? DoGetImageIndex(node, node->Has(nsSelected) ? ikSelected : ikNormal, column,
                                                   ghosted)
                                 : -1;
        // A selected node without a picture of its own for that state falls back to the normal
        // one.
        if (FImages && imageIndex < 0 && node->Has(nsSelected))
          imageIndex = DoGetImageIndex(node, ikNormal, column, ghosted);
        if (imageIndex >= 0) {
          int at = place(FImages->Width());
          DrawNodeImage(rc, node, ikNormal, FImages, imageIndex, ghosted, at, vAlign - FImages->Height() / 2, true);
        }
        // Collects what DoPaintNode needs. The content rectangle is what the indentation and
        // images left free: it loses its left part normally and its right part in a mirrored cell.
        TVTPaintInfo info;
        info.Canvas = rc;
        info.Node = node;
        info.Column = column;
        info.CellRect = cell;
        info.ContentRect = rtl ? TRect{cell.Left, cell.Top, xr, cell.Bottom} : TRect{x, cell.Top, cell.Right, cell.Bottom};
        info.Selected = selected;
        info.Focused = node == FFocusedNode;
        info.CellAlignment = alignment;
        info.CellBidiMode = bidi;
        int contentWidth = NodeContentWidth(node, column, rc);
        TRect mark = info.ContentRect;
        // The mark covers the whole cell with grid extensions or full row selection, and otherwise
        // just the content. For content 40 wide in the range 100 to 200, right alignment gives 160
        // to 200 and centring 130 to 170.
        if ((FOptions->MiscOptions() & toGridExtensions) || fullRow)
          mark = cell;
        else if (alignment == taLeftJustify)
          mark.Right = std::min(mark.Right, mark.Left + contentWidth);
        else if (contentWidth < mark.Width()) {
          // Under the content where the alignment puts it.
          mark.Left = alignment == taRightJustify ? mark.Right - contentWidth
                                                  : mark.Left + (mark.Width() - contentWidth) / 2;
          mark.Right = mark.Left + contentWidth;
        }
        bool markHere = column == ColumnNone || column == markColumn;
        // A full row selection was already drawn when the row was erased, so here only a drop
        // target is marked in that mode.
        if (markHere && (selected || dropTarget) && !mark.IsEmpty() && !(fullRow && !dropTarget)) {
          TColor fill = dropTarget ? ColorToRGB(FColors.DropTargetColor) : selectionColor;
          TColor border = dropTarget ? ColorToRGB(FColors.DropTargetBorderColor) : selectionBorder;
          if (paint & toUseBlendedSelection) {
            // Blended into the row toward the colour, so lines and images show.
            TRect m = mark;
            // BlendRect addresses the buffer's pixels and does not follow the window origin,
            // unlike the GDI calls around it, so the scroll position is taken out by hand.
            m.Offset(-window.Left, 0);
            BlendRect(nullptr, dc, m, {m.Left, m.Top}, bkTowardColor, FSelectionBlendFactor, int(fill));
          } else
            VTDrawRoundedMark(dc, mark, fill, border, radius);
        }
        // The cell that is being edited keeps its lines and images but gets no content.
        if (!((FStates & tsEditing) && node == FFocusedNode && column == FEditColumn))
          DoPaintNode(info);
        if (markHere && (rowOptions & rpFocusRect) && node == FFocusedNode && focused && !mark.IsEmpty()) {
          RECT fr{mark.Left, mark.Top, mark.Right, mark.Bottom};
          // Both colours are fixed for the call, so the focus rectangle does not depend on what a
          // handler left in the DC, and then put back.
          COLORREF oldText = SetTextColor(dc, RGB(255, 255, 255)), oldBk = SetBkColor(dc, RGB(0, 0, 0));
          DrawFocusRect(dc, &fr);
          SetTextColor(dc, oldText);
          SetBkColor(dc, oldBk);
        }
        if (OnAfterCellPaint)
          OnAfterCellPaint(this, rc, node, column, cell);
        RestoreDC(dc, savedDC);
        }
        if (OnAfterItemPaint)
          OnAfterItemPaint(this, rc, node, itemRect);
        // Drawn after the cells, when no cell clip is active, because the mark spans the whole
        // row.
        if ((rowOptions & rpDropMark) && (paint & toShowDropmark) && node == FDropTargetNode)
          VTDrawDropMark(dc, itemRect, FLastDropMode, ColorToRGB(FColors.DropMarkColor));
      }
      // Each row draws its own slice of the band. A frame from 30 to 90 over a row at 40 becomes
      // -10 to 50, so its top edge lies outside this row and is clipped away.
      if (drawFrame && frame.Top < top + h && frame.Bottom > top) {
        TRect inRow{frame.Left, frame.Top - top, frame.Right, frame.Bottom - top};
        DrawSelectionFrame(dc, {window.Left, 0}, inRow, {window.Left, 0, window.Left + width, h});
      }
      // The origin must be back at zero before the copy, since BitBlt reads its source position in
      // the DC's logical co-ordinates.
      SetWindowOrgEx(dc, 0, 0, nullptr);
      BitBlt(targetDC, target.X, targetTop, width, h, dc, 0, 0, SRCCOPY);
      targetTop += h;
      top += h;
      // The next row is initialised when it is painted, not before: a
      // screen asks only for the rows it shows.
      node = GetNextVisibleNodeNoInit(node);
    }
    // Reached when the rows end before the target does, or when there are none. The shift passed
    // on turns target points back into content points.
    if (targetTop < targetBottom) {
      TRect r{target.X, targetTop, target.X + width, targetBottom};
      bool handled = false;
      if (OnPaintBackground)
        OnPaintBackground(this, canvas, r, handled);
      if (!handled)
        PaintBelowRows(targetDC, r, {window.Left - target.X, window.Top - target.Y}, rowOptions, picture, lineBits,
                       drawFrame ? &frame : nullptr);
    }
    if (OnAfterPaint)
      OnAfterPaint(this, canvas);
  } catch (...) {
    SwitchStates(0, tsPainting);
    throw;
  }
  SwitchStates(0, tsPainting);
}

void TBaseVTree::PaintBelowRows(HDC target, const TRect& r, TPoint shift, TRowPaintOptions rowOptions,
                                TBitmap* picture, const uint8_t* lineBits, const TRect* frame) {
  // Composed in a buffer whose co-ordinates are the content's, so that the
  // rubber band can be blended into it, then copied in one transfer.
  TBitmap buffer(std::max(r.Width(), 1), std::max(r.Height(), 1));
  HDC dc = buffer.Canvas()->Handle();
  // With r starting at 60 and a shift of 120, the area starts at content row 180, and the window
  // origin maps that to the buffer's first pixel row. The tiles therefore need no row top added
  // here.
  TRect area = r;
  area.Offset(shift.X, shift.Y);
  SetWindowOrgEx(dc, area.Left, area.Top, nullptr);
  TColor back = ColorToRGB(Color());
  TVTPaintOptions paint = FOptions->PaintOptions();
  if (rowOptions & rpBackground) {
    VTTilePicture(dc, area, picture->Canvas()->Handle(), picture->Width(), picture->Height(),
                  FOffsetX + FBackgroundOffsetX, FOffsetY + FBackgroundOffsetY);
  } else if (FHeader->HasColumns()) {
    bool autoResize = (FHeader->Options() & hoAutoResize) != 0;
    bool gridLines = (rowOptions & rpGridLines) && (paint & toShowVertGridLines) && (paint & toFullVertGridLines);
    std::vector<TVTreeColumn*> visible = FHeader->Columns()->VisibleColumnList();
    int right = area.Left;
    for (size_t i = 0; i < visible.size(); ++i) {
      TVTreeColumn* c = visible[i];
      TRect cell{c->LeftOffset(), area.Top, c->LeftOffset() + c->Width(), area.Bottom};
      // Updated before the visibility test, so columns scrolled out of the area still count toward
      // the right edge. What lies beyond it is filled with the tree's colour afterwards.
      right = std::max(right, cell.Right);
      if (cell.Right <= area.Left || cell.Left >= area.Right)
        continue;
      TColor colour = (c->Options() & coParentColor) ? back : ColorToRGB(c->Color());
      VTFillRect(dc, cell, colour);
      // An auto-resized last column ends at the edge and gets no line, matching lastColumn in
      // PaintTree.
      if (gridLines && !(autoResize && i + 1 == visible.size())) {
        // The row top is 0 because y is already a content co-ordinate; the dots continue those of
        // the rows above.
        TVTLinePen pen{dc, ColorToRGB(FColors.GridLineColor), colour, lineBits, 0};
        VTDrawDotLineV(pen, cell.Right - 1, area.Top, area.Bottom - 1);
      }
    }
    if (right < area.Right)
      VTFillRect(dc, {right, area.Top, area.Right, area.Bottom}, back);
  } else
    VTFillRect(dc, area, back);
  if (frame)
    DrawSelectionFrame(dc, area.TopLeft(), *frame, area);
  SetWindowOrgEx(dc, 0, 0, nullptr);
  BitBlt(target, r.Left, r.Top, r.Width(), r.Height(), dc, 0, 0, SRCCOPY);
}

// The selection and the target share the DC's logical co-ordinates, and the origin is the logical
// point of the buffer's pixel (0, 0). Leaves the DC without a clip region, so it must not be
// called inside a cell's clip.
void TBaseVTree::DrawSelectionFrame(HDC dc, TPoint origin, const TRect& selection, const TRect& target) {
  TRect sel = NormalizeRect(selection);
  // Themes force the blended form whatever the draw mode says.
  if (FDrawSelectionMode == smBlendedRectangle || (FStates & tsUseThemes)) {
    TRect part{std::max(sel.Left, target.Left), std::max(sel.Top, target.Top), std::min(sel.Right, target.Right),
               std::min(sel.Bottom, target.Bottom)};
    if (part.IsEmpty())
      return;
    // Blending works on the buffer's pixels, which start at the origin.
    TRect pixels = part;
    pixels.Offset(-origin.X, -origin.Y);
    BlendRect(nullptr, dc, pixels, pixels.TopLeft(), bkTowardColor, FSelectionBlendFactor,
              int(ColorToRGB(FColors.SelectionRectangleBlendColor)));
    // Clip regions are in device pixels and ignore the window origin, hence the shifted rectangle.
    // SelectClipRgn works on a copy, so the region remains ours to delete.
    HRGN clip = CreateRectRgn(pixels.Left, pixels.Top, pixels.Right, pixels.Bottom);
    SelectClipRgn(dc, clip);
    HBRUSH brush = CreateSolidBrush(COLORREF(ColorToRGB(FColors.SelectionRectangleBorderColor)));
    // The frame is that of the whole selection, not of the visible part. Framing the part would
    // draw a horizontal line at the edge of every row the band crosses.
    RECT fr{sel.Left, sel.Top, sel.Right, sel.Bottom};
    FrameRect(dc, &fr, brush);
    DeleteObject(brush);
    SelectClipRgn(dc, nullptr);
    DeleteObject(clip);
    return;
  }
  // The frame's parts inside the target: its sides, and its top or bottom
  // edge where they fall inside.
  TRect pixels = target;
  pixels.Offset(-origin.X, -origin.Y);
  HRGN clip = CreateRectRgn(pixels.Left, pixels.Top, pixels.Right, pixels.Bottom);
  SelectClipRgn(dc, clip);
  RECT fr{sel.Left, sel.Top, sel.Right, sel.Bottom};
  COLORREF oldText = SetTextColor(dc, RGB(255, 255, 255)), oldBk = SetBkColor(dc, RGB(0, 0, 0));
  DrawFocusRect(dc, &fr);
  SetTextColor(dc, oldText);
  SetBkColor(dc, oldBk);
  SelectClipRgn(dc, nullptr);
  DeleteObject(clip);
}

void TBaseVTree::DrawThemedCheck(HDC dc, int index, int x, int y) {
  // Radio buttons, check boxes and push buttons of the button class, in
  // the state the index names within its group.
  int part = index <= 8 ? BP_RADIOBUTTON : index <= 20 ? BP_CHECKBOX : BP_PUSHBUTTON;
  int state = index <= 8 ? index : index <= 20 ? index - 8 : index - 20;
  ThemeServices()->DrawElement(dc, TThemeServices::GetElementDetails(teButton, part, state), {x - 1, y, x + 16, y + 16});
  if (part == BP_PUSHBUTTON) {
    TCanvas canvas;
    // The canvas merely borrows the caller's DC and is detached before it goes out of scope.
    canvas.SetHandle(dc);
    VTUtilityImages()->Draw(canvas, x, y, 4);
    canvas.SetHandle(nullptr);
  }
}

// Index 0 selects the horizontal offset, any other value the vertical one. Both are added to the
// scroll offset when PaintTree anchors the tiles.
void TBaseVTree::SetBackgroundOffset(int index, int value) {
  int& field = index == 0 ? FBackgroundOffsetX : FBackgroundOffsetY;
  if (field == value)
    return;
  field = value;
  if (HandleAllocated())
    Invalidate();
}

void TBaseVTree::SetIndent(int value) {
  if (value == FIndent)
    return;
  FIndent = value;
  // Without a window there is nothing to repaint; the new value is read at the next painting. The
  // setters below follow the same pattern.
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

// Null is allowed and turns the images off. The free notification lets the tree learn that a list
// it does not own is being destroyed, before it paints from it again.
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

// The list is used only while the check image kind is ckCustom, but may be assigned earlier.
void TBaseVTree::SetCustomCheckImages(TCustomImageList* value) {
  FCustomCheckImages = value;
  if (value)
    value->FreeNotification(this);
  if (HandleAllocated())
    Invalidate();
}

// Can return null, for ckCustom without a list. The other lists are shared between trees and can
// be freed by VTFreeCheckImages, so ask again for each use instead of keeping the pointer.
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

// lmBands shows its bands only where horizontal or vertical grid lines are requested through
// rpGridLines; normal tree lines do not need that.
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

// The nodes keep their LineAlign, which is merely read differently afterwards: 10 may mean ten
// pixels from the top, ten from the bottom or ten percent of the free height.
void TBaseVTree::SetNodeAlignment(TVTNodeAlignment value) {
  FNodeAlignment = value;
  if (HandleAllocated())
    Invalidate();
}
