// Painting the header's buttons: all of them into one retained buffer that is
// copied to the frame in one block, so hot tracking and resizing do not
// flicker.
#include <algorithm>

#include "platform/gui/Bitmaps.h"
#include "platform/gui/ImageLists.h"
#include "platform/gui/ThemeServices.h"
#include "platform/gui/Win.h"

#include <vssym32.h>
#include "vtree/BaseVTree.h"
#include "vtree/VTGlobals.h"
#include "vtree/VTHeader.h"
#include "vtree/VTPaintHelpers.h"

namespace {

// The sort and drop-mark glyphs are 16 x 16 cells.
constexpr int GlyphSize = 16;

// The utility images the header draws: drop marks, sort glyphs (raised in
// the classic look, flat grey over a theme) and the pieces of the hot bar.
enum : int {
  // The values are positions in the image list that VTUtilityImages returns, so they have to keep
  // the order of the pictures there.
  ugDropMarkLeft = 0,
  ugDropMarkRight = 1,
  ugRaisedDown = 2,
  ugRaisedUp = 3,
  ugFlatDown = 4,
  ugFlatUp = 5,
  ugHotBarLeft = 6,
  ugHotBarMiddle = 7,
  ugHotBarRight = 8,
};

// Only sdAscending picks an up glyph; whatever else the direction holds gives the down glyph.
int SortGlyphIndex(TSortDirection direction, bool themed) {
  if (direction == sdAscending)
    return themed ? ugFlatUp : ugRaisedUp;
  return themed ? ugFlatDown : ugRaisedDown;
}

void DrawUtilityGlyph(TCanvas& canvas, int x, int y, int index) { VTUtilityImages()->Draw(canvas, x, y, index); }

// The top three rows of a hot-bar piece, width pixels of it.
void DrawHotBarPiece(HDC dc, int x, int y, int width, int index) {
  ImageList_DrawEx(VTUtilityImages()->Handle(), index, dc, x, y, width, 3, CLR_NONE, CLR_NONE, ILD_NORMAL);
}

// The caption comes by value because it may be replaced by its shortened form. It is measured with
// the font selected in dc, which has to be the one LayoutHeaderCell measured with, or the bounds
// do not fit the text.
void DrawHeaderCaption(HDC dc, TVTHeader* header, std::wstring caption, TRect bounds, bool hot, bool enabled,
                       UINT format) {
  SIZE extent{};
  GetTextExtentPoint32W(dc, caption.c_str(), int(caption.size()), &extent);
  // LayoutHeaderCell makes the bounds two pixels wider than the text, so a caption 80 wide gets 82
  // and is drawn whole. It is shortened only if the layout had to cut the right edge back until
  // fewer than 80 remain.
  if (extent.cx > bounds.Width())
    caption = ShortenWithEllipsis(dc, caption, bounds.Width(), (format & DT_RTLREADING) != 0);
  SetBkMode(dc, TRANSPARENT);
  RECT r{bounds.Left, bounds.Top, bounds.Right, bounds.Bottom};
  if (enabled) {
    SetTextColor(dc, COLORREF(ColorToRGB(hot ? header->Tree()->Colors().HeaderHotColor : header->Font()->Color())));
    DrawTextW(dc, caption.c_str(), int(caption.size()), &r, format);
  } else {
    // A disabled caption looks engraved: a highlight copy one pixel right and down, then the
    // shadow copy over it. The order matters, as the second copy has to cover the first where they
    // overlap.
    RECT shifted{r.left + 1, r.top + 1, r.right + 1, r.bottom + 1};
    SetTextColor(dc, COLORREF(ColorToRGB(clBtnHighlight)));
    DrawTextW(dc, caption.c_str(), int(caption.size()), &shifted, format);
    SetTextColor(dc, COLORREF(ColorToRGB(clBtnShadow)));
    DrawTextW(dc, caption.c_str(), int(caption.size()), &r, format);
  }
}

// Pressed wins over hot, for the fill as well as for the edges. The colour constants have blue in
// the high byte and red in the low one, as COLORREF does, so they must not be read as RRGGBB.
void DrawXPCell(HDC dc, const TRect& r, bool hot, bool pressed, bool withSplitter) {
  TColor back = pressed ? TColor(0xD8DFDE) : hot ? TColor(0xF3F8FA) : TColor(0xDBEAEB);
  VTFillRect(dc, r, back);
  auto line = [&](TColor c, int x1, int y1, int x2, int y2) {
    // The old pen goes back before DeleteObject, because a pen still selected into a DC cannot be
    // deleted and would leak with each line.
    HPEN pen = CreatePen(PS_SOLID, 1, COLORREF(c));
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, x1, y1, nullptr);
    LineTo(dc, x2, y2);
    SelectObject(dc, old);
    DeleteObject(pen);
  };
  // The splitter is a dark line with a white one to its right, kept clear of the top and bottom. A
  // hot or pressed button goes without it.
  if (withSplitter && !hot && !pressed) {
    line(TColor(0xB2C5C7), r.Right - 2, r.Top + 3, r.Right - 2, r.Bottom - 5);
    line(TColor(0xFFFFFF), r.Right - 1, r.Top + 3, r.Right - 1, r.Bottom - 5);
  }
  if (pressed) {
    line(TColor(0x97A5A5), r.Left, r.Top, r.Left, r.Bottom - 1);
    line(TColor(0x97A5A5), r.Left, r.Bottom - 1, r.Right - 1, r.Bottom - 1);
    // LineTo leaves out its end point, so this upward line aims at r.Top - 1 to colour the row
    // r.Top as well. The corners work the same way: each line starts on the pixel the one before
    // left out.
    line(TColor(0x97A5A5), r.Right - 1, r.Bottom - 1, r.Right - 1, r.Top - 1);
    line(TColor(0xB8C2C1), r.Left + 1, r.Bottom - 2, r.Left + 1, r.Top);
    line(TColor(0xB8C2C1), r.Left + 1, r.Top, r.Right - 1, r.Top);
    line(TColor(0xC9D1D0), r.Left + 2, r.Bottom - 2, r.Left + 2, r.Top + 1);
    line(TColor(0xC9D1D0), r.Left + 2, r.Top + 1, r.Right - 1, r.Top + 1);
  } else if (hot) {
    // The orange bar along the bottom, from its two ends and as many middle
    // pieces as fit; a narrow button shows the right end and half a left end.
    int y = r.Bottom - 3;
    // For a button from 0 to 100 the left end goes to 0, middle pieces to 16, 32, 48, 64 and 80,
    // and the right end to 84. The last middle piece may run under the right end, which is why
    // that end is drawn last.
    if (r.Width() > 2 * GlyphSize) {
      DrawHotBarPiece(dc, r.Left, y, GlyphSize, ugHotBarLeft);
      for (int x = r.Left + GlyphSize;; x += GlyphSize) {
        DrawHotBarPiece(dc, x, y, GlyphSize, ugHotBarMiddle);
        if (x + GlyphSize + GlyphSize >= r.Right)
          break;
      }
      DrawHotBarPiece(dc, r.Right - GlyphSize, y, GlyphSize, ugHotBarRight);
    } else {
      // For a button 20 wide the right end covers 4 to 20, then the first 10 columns of the left
      // end go over it from 0 to 10. At the full 32 the two meet exactly at 16.
      DrawHotBarPiece(dc, r.Right - GlyphSize, y, GlyphSize, ugHotBarRight);
      DrawHotBarPiece(dc, r.Left, y, r.Width() / 2, ugHotBarLeft);
    }
  } else {
    line(TColor(0xCFDEE0), r.Left, r.Bottom - 3, r.Right, r.Bottom - 3);
    line(TColor(0xC3D2D5), r.Left, r.Bottom - 2, r.Right, r.Bottom - 2);
    line(TColor(0xB8C7CB), r.Left, r.Bottom - 1, r.Right, r.Bottom - 1);
  }
}

} // namespace

// Works in two passes. The first places image, text and sort glyph by alignment and layout,
// relative to the client's corner and without regard to lack of room. The second pushes them back
// inside the margins and adds the client's origin. Room is given to the sort glyph first, then to
// the image, and the text takes what is left. An output is meaningful only if its part is shown,
// so callers must test the same conditions before using it.
void TVTreeColumn::LayoutHeaderCell(HDC dc, const TRect& client, bool useHeaderGlyph, bool useSortGlyph,
                                    TPoint& imageAt, TPoint& sortAt, TRect& textBounds) {
  bool useText = !FText.empty();
  if (!useText && !useHeaderGlyph && !useSortGlyph)
    return;
  TAlignment alignment = FAlignment;
  bool rtl = ReadsRightToLeft();
  // Left and right trade places in a right-to-left column, so from here on the alignment means the
  // physical side of the button.
  if (rtl && alignment != taCenter)
    alignment = alignment == taLeftJustify ? taRightJustify : taLeftJustify;
  int clientW = client.Width(), clientH = client.Height();
  TCustomImageList* images = Owner()->Header()->Images();
  int imgW = useHeaderGlyph && images ? images->Width() : 0, imgH = useHeaderGlyph && images ? images->Height() : 0;
  int sortW = useSortGlyph ? GlyphSize : 0, sortH = useSortGlyph ? GlyphSize : 0;
  if (useSortGlyph)
    sortAt.Y = (clientH - sortH) / 2;
  int textW = 0, textH = 0, gap = 0, textX = 0, textY = 0;
  if (useText) {
    SIZE s{};
    GetTextExtentPoint32W(dc, FText.c_str(), int(FText.size()), &s);
    textW = s.cx + 2;
    textH = s.cy;
    // The text rectangle stays at the origin during the first pass, which moves only textX and
    // textY; the offset is applied once, at the end.
    textBounds = {0, 0, textW, textH};
    gap = FSpacing;
  }
  bool side = FLayout == blGlyphLeft || FLayout == blGlyphRight;
  // A sort glyph on its own is centred in both directions, whatever the column's alignment.
  if (useSortGlyph && !useHeaderGlyph && !useText) {
    sortAt = {(clientW - sortW) / 2, (clientH - sortH) / 2};
  } else {
    if (side || !useHeaderGlyph) {
      imageAt.Y = (clientH - imgH) / 2;
      textY = (clientH - textH) / 2;
    } else if (FLayout == blGlyphTop) {
      // Image, gap and text are centred as one block. With a height of 50, an image of 16, a gap
      // of 4 and text of 13, the image starts at (50 - 33) / 2 = 8 and the text at 28.
      imageAt.Y = (clientH - imgH - textH - gap) / 2;
      textY = imageAt.Y + imgH + gap;
    } else {
      textY = (clientH - imgH - textH - gap) / 2;
      imageAt.Y = textY + textH + gap;
    }
    if (alignment == taLeftJustify) {
      // minLeft is a cursor that moves right past each part placed. With margin and spacing 4, an
      // image of 16 on the left and text of 50, the image lands at 4, the text at 24 and a
      // left-to-right sort glyph at 78.
      int minLeft = FMargin;
      if (useSortGlyph && rtl) {
        sortAt.X = minLeft;
        minLeft += sortW + FSpacing;
      }
      if (side) {
        if (useHeaderGlyph && FLayout == blGlyphLeft) {
          imageAt.X = minLeft;
          minLeft += imgW + FSpacing;
        }
        textX = minLeft;
        minLeft += textW + gap;
        if (useHeaderGlyph && FLayout == blGlyphRight) {
          imageAt.X = minLeft;
          minLeft += imgW + FSpacing;
        }
      } else {
        textX = minLeft;
        if (!useHeaderGlyph)
          minLeft += textW + gap;
        else {
          // A stacked image is centred in the button but not left of the margin. The cursor then
          // passes the wider of image and text, so that a sort glyph clears both.
          imageAt.X = std::max((clientW - imgW) / 2, minLeft);
          minLeft = std::max(textX + textW + gap, imageAt.X + imgW + FSpacing);
        }
      }
      if (useSortGlyph && !rtl)
        sortAt.X = minLeft;
    } else if (alignment == taCenter) {
      if (side) {
        // Only image, gap and text are centred here. The sort glyph is left out of the sum and is
        // hung on the outer edge afterwards, so sorting by a column does not move its caption in
        // this layout.
        int x = (clientW - imgW - gap - textW) / 2;
        if (useHeaderGlyph && FLayout == blGlyphLeft) {
          imageAt.X = x;
          x += gap + imgW;
        }
        textX = x;
        if (useHeaderGlyph && FLayout == blGlyphRight)
          imageAt.X = x + gap + textW;
      } else {
        imageAt.X = (clientW - imgW) / 2;
        textX = (clientW - textW) / 2 - (useSortGlyph ? sortW / 2 : 0);
      }
      // The outer edges of what has been placed, stacked or side by side; the sort glyph goes one
      // spacing beyond the edge where reading ends.
      int left, right;
      if (!useHeaderGlyph) {
        left = textX;
        right = textX + textW;
      } else {
        left = std::min(imageAt.X, textX);
        right = std::max(imageAt.X + imgW, textX + textW);
      }
      if (useSortGlyph)
        sortAt.X = rtl ? left - FSpacing - sortW : right + FSpacing;
    } else {
      // The mirror image of the left-aligned case: maxRight moves left past each part. With a
      // width of 100, margin and spacing 4, the sort glyph lands at 80, text of 50 at 26 and an
      // image of 16 on its left at 6.
      int maxRight = clientW - FMargin;
      if (useSortGlyph && !rtl) {
        maxRight -= sortW;
        sortAt.X = maxRight;
        maxRight -= FSpacing;
      }
      if (side) {
        if (useHeaderGlyph && FLayout == blGlyphRight) {
          imageAt.X = maxRight - imgW;
          maxRight = imageAt.X - FSpacing;
        }
        textX = maxRight - textW;
        maxRight -= textW + gap;
        if (useHeaderGlyph && FLayout == blGlyphLeft) {
          imageAt.X = maxRight - imgW;
          maxRight = imageAt.X - FSpacing;
        }
      } else {
        textX = maxRight - textW;
        if (!useHeaderGlyph)
          maxRight = textX - gap;
        else {
          imageAt.X = (clientW - imgW) / 2;
          if (imageAt.X + imgW > maxRight - FSpacing)
            imageAt.X = maxRight - imgW - FSpacing;
          maxRight = std::min(textX - gap, imageAt.X - FSpacing);
        }
      }
      if (useSortGlyph && rtl)
        sortAt.X = maxRight - sortW;
    }
  }
  // The second pass. Take a width of 60, margin and spacing 4, an image of 16 on the left, text of
  // 50 and a sort glyph, first placed at 4, 24 and 78. The glyph is pulled back to 40, the image
  // stays at 4, and the text keeps 24 to 36, which DrawHeaderCaption then has to shorten.
  int minLeft = FMargin, maxRight = clientW - FMargin;
  if (useSortGlyph) {
    if (!rtl) {
      if (sortAt.X + sortW > maxRight)
        sortAt.X = maxRight - sortW;
      maxRight = sortAt.X - FSpacing;
    }
    // The left margin is enforced after the right one, so in a button too narrow for the glyph it
    // is the right side that gets cut.
    sortAt.X = std::max(sortAt.X, FMargin);
    if (rtl)
      minLeft = sortAt.X + sortW + FSpacing;
    sortAt = {sortAt.X + client.Left, sortAt.Y + client.Top};
  }
  if (useHeaderGlyph) {
    if (imageAt.X + imgW > maxRight)
      imageAt.X = maxRight - imgW;
    // An image beside the text takes room from it; one above or below does not, so the text may
    // then use the full width.
    if (FLayout == blGlyphRight)
      maxRight = imageAt.X - FSpacing;
    imageAt.X = std::max(imageAt.X, minLeft);
    if (FLayout == blGlyphLeft)
      minLeft = imageAt.X + imgW + FSpacing;
    imageAt = {imageAt.X + client.Left, imageAt.Y + client.Top};
  }
  if (useText) {
    textX = std::max(textX, minLeft);
    textBounds.Offset(textX, textY);
    textBounds.Right = std::min(textBounds.Right, maxRight);
    textBounds.Offset(client.Left, client.Top);
  }
}

// r is the part of the header to repaint and horizontalOffset the shift of the first column from
// its left edge. Buffer and dc share one coordinate system, so handlers and drawing code work with
// header coordinates throughout. The background comes first, then the visible buttons in display
// order, then the copy.
void TVTreeColumns::PaintHeaderCells(HDC dc, const TRect& r, int horizontalOffset) {
  TBaseVTree* tree = FHeader->Tree();
  TRect hr = tree->HeaderRect();
  // The buffer reaches from the origin to the far corner of both rectangles, as drawing is not
  // shifted to r, and has at least one pixel each way for an empty header.
  FPaintBuffer->SetSize(std::max({hr.Right, r.Right, 1}), std::max({hr.Bottom, r.Bottom, 1}));
  TCanvas* canvas = FPaintBuffer->Canvas();
  // LayoutHeaderCell and DrawHeaderCaption both measure in this buffer's DC, so the header's font
  // has to be set before the first button.
  canvas->Font()->Assign(*FHeader->Font());
  HDC bdc = canvas->Handle();
  TVTHeaderOptions options = FHeader->Options();
  TVTHeaderStyle style = FHeader->Style();
  // Advanced owner drawing needs both of its handlers, one to name the parts and one to draw them.
  // When it is on, the simple handler is not called.
  bool advancedOwnerDraw =
      (options & hoOwnerDraw) && tree->OnAdvancedHeaderDraw && tree->OnHeaderDrawQueryElements;
  bool simpleOwnerDraw = (options & hoOwnerDraw) && tree->OnHeaderDraw && !advancedOwnerDraw;
  THeaderPaintInfo info;
  info.PaintCanvas = canvas;
  // A vertical scroll bar on the left of a right-to-left tree pushes the
  // buttons right by its width.
  if (tree->BiDiMode() != bdLeftToRight && tree->TreeClientHeight() < tree->RangeY())
    horizontalOffset += GetSystemMetrics(SM_CXVSCROLL);
  THeaderPaintElements elements = 0;
  if (advancedOwnerDraw) {
    // With no column set, this first query is about the strip behind all the buttons; each button
    // is asked about again in the loop.
    info.ButtonRect = r;
    info.PaintColumn = nullptr;
    tree->OnHeaderDrawQueryElements(FHeader, info, elements);
  }
  // The theme may have gone since the tree last looked: then the header
  // falls back to its own look.
  bool themed = (tree->TreeStates() & tsUseThemes) != 0;
  // The first branch that applies paints the background: the owner, the theme, the XP look, a
  // plain fill. DrawElement does its drawing inside the condition, so the empty statement means
  // done, and a false result passes on to the next branch.
  if (elements & hpeBackground)
    tree->OnAdvancedHeaderDraw(FHeader, info, hpeBackground);
  else if (themed &&
           ThemeServices()->DrawElement(bdc, TThemeServices::GetElementDetails(teHeader, HP_HEADERITEMRIGHT, HIRS_NORMAL), r))
    ;
  else if (style == hsXPStyle)
    DrawXPCell(bdc, hr, false, false, false);
  else
    VTFillRect(bdc, r, ColorToRGB(FHeader->Background()));
  bool allowRightEdge = !(style != hsThickButtons && (options & hoAutoResize) && tree->BevelKind() != bkNone);
  info.WithRightEdge = allowRightEdge;
  // An empty rectangle that the loop rolls along. With r.Left 0, an offset of -30 and widths of
  // 100 and 80, the buttons are -30 to 70 and 70 to 150.
  TRect run{r.Left + horizontalOffset, r.Top, r.Left + horizontalOffset, r.Bottom};
  int last = int(PositionMap.size()) - 1;
  for (int p = 0; p <= last; ++p) {
    TVTreeColumn* c = GetColumn(PositionMap[size_t(p)]);
    if (!(c->Options() & coVisible))
      continue;
    run.Left = run.Right;
    run.Right += c->Width();
    // run has to advance before this test, since columns scrolled out on the left still push the
    // others along. Past the right end the loop can stop, as positions only grow.
    if (run.Right <= r.Left)
      continue;
    if (run.Left > r.Right)
      break;
    int index = c->Index();
    bool enabled = (c->Options() & coEnabled) != 0;
    info.IsHover = index == HoverColumn && (options & hoHotTrack) && enabled;
    info.IsPressed = index == PressedColumn;
    info.IsActive = enabled && tree->Enabled();
    TCustomImageList* images = FHeader->Images();
    info.WithImage = (options & hoShowImages) && images && c->ImageIndex() >= 0;
    info.WithSortGlyph = index == FHeader->SortColumn() && (options & hoShowSortGlyphs);
    info.MarkKind = dmmNone;
    if ((c->Options() & coShowDropMark) && index == DropColumn && index != DraggedColumn)
      info.MarkKind = DropBeforeTarget ? dmmLeft : dmmRight;
    info.ButtonRect = run;
    bool hover = info.IsHover, pressed = info.IsPressed;
    // The simple handler paints the complete button, so nothing else is drawn for it. The clip
    // region keeps it out of the neighbouring buttons and inside r.
    if (c->Style() == vsOwnerDraw && simpleOwnerDraw) {
      HRGN clip = CreateRectRgn(std::max(run.Left, r.Left), run.Top, std::min(run.Right, r.Right), run.Bottom);
      SelectClipRgn(bdc, clip);
      tree->OnHeaderDraw(FHeader, canvas, c, run, hover, pressed, info.MarkKind);
      SelectClipRgn(bdc, nullptr);
      DeleteObject(clip);
      continue;
    }
    // Cleared for each column, so that the answer given for the background or the previous button
    // does not carry over.
    elements = 0;
    if (advancedOwnerDraw) {
      info.PaintColumn = c;
      tree->OnHeaderDrawQueryElements(FHeader, info, elements);
    }
    bool rightEdge = info.WithRightEdge || p != last;
    if (elements & hpeBackground)
      tree->OnAdvancedHeaderDraw(FHeader, info, hpeBackground);
    else if (themed && ThemeServices()->DrawElement(
                           bdc,
                           TThemeServices::GetElementDetails(teHeader, HP_HEADERITEM,
                                                              pressed ? HIS_PRESSED : hover ? HIS_HOT : HIS_NORMAL),
                           info.ButtonRect))
      ;
    else if (style == hsXPStyle)
      DrawXPCell(bdc, info.ButtonRect, hover, pressed, rightEdge);
    else {
      RECT br{info.ButtonRect.Left, info.ButtonRect.Top, info.ButtonRect.Right, info.ButtonRect.Bottom};
      UINT edge, flags;
      // Among these classic styles hovering changes the edge only for hsPlates, and only if the
      // column takes clicks. BF_RIGHT is added apart from the other flags because the last button
      // may have to go without it.
      if (pressed) {
        edge = style == hsThickButtons ? EDGE_RAISED : BDR_SUNKENINNER;
        flags = style == hsThickButtons ? 0x780F : 0x280F;
      } else if (style == hsPlates && hover && (c->Options() & coAllowClick)) {
        edge = BDR_RAISEDINNER;
        flags = 0x280B | (rightEdge ? BF_RIGHT : 0);
      } else {
        edge = style == hsThickButtons ? EDGE_RAISED : BDR_RAISEDINNER;
        flags = (style == hsThickButtons ? 0x380B : style == hsFlatButtons ? 0x280B : 0x380B) |
                (rightEdge ? BF_RIGHT : 0);
      }
      DrawEdge(bdc, &br, edge, flags);
    }
    HRGN clip = CreateRectRgn(std::max(run.Left, r.Left), run.Top, std::min(run.Right, r.Right), run.Bottom);
    SelectClipRgn(bdc, clip);
    // From here on ButtonRect is the inset content area, so the handler called for the remaining
    // elements sees a rectangle two pixels smaller on each side than the one it got for
    // hpeBackground.
    info.ButtonRect = {run.Left + 2, run.Top + 2, run.Right - 2, run.Bottom - 2};
    TRect inner = info.ButtonRect;
    UINT format = DT_LEFT | DT_TOP | DT_NOPREFIX | (c->ReadsRightToLeft() ? DT_RTLREADING : 0);
    c->LayoutHeaderCell(bdc, inner, info.WithImage, info.WithSortGlyph, info.GlyphPos, info.SortGlyphPos,
                        info.CaptionRect);
    // The content of a pressed button moves one pixel right and down. This comes before the
    // owner's parts are drawn, so they move along.
    if (pressed) {
      info.GlyphPos = {info.GlyphPos.X + 1, info.GlyphPos.Y + 1};
      info.SortGlyphPos = {info.SortGlyphPos.X + 1, info.SortGlyphPos.Y + 1};
      info.CaptionRect.Offset(1, 1);
    }
    // The background is already painted. What stays set are the parts the owner draws itself, and
    // each step below skips its part if it is among them.
    THeaderPaintElements requested = THeaderPaintElements(elements & ~hpeBackground);
    TPoint glyphPos = info.GlyphPos, sortPos = info.SortGlyphPos;
    // In a left-to-right column the image is dropped when the sort glyph would cover it: an image
    // 16 wide at 4 needs the glyph at 20 or beyond.
    if (!(requested & hpeHeaderGlyph) && info.WithImage &&
        (!info.WithSortGlyph || c->ReadsRightToLeft() || sortPos.X >= glyphPos.X + images->Width()))
      images->Draw(*canvas, glyphPos.X, glyphPos.Y, c->ImageIndex(), info.IsActive);
    if (!(requested & hpeText) && !c->Text().empty())
      DrawHeaderCaption(bdc, FHeader, c->Text(), info.CaptionRect, hover && (options & hoHotTrack) && !themed,
                        info.IsActive, format);
    if (!(requested & hpeSortGlyph) && info.WithSortGlyph)
      DrawUtilityGlyph(*canvas, sortPos.X, sortPos.Y, SortGlyphIndex(FHeader->SortDirection(), themed));
    if (!(requested & hpeDropMark) && info.MarkKind != dmmNone) {
      int y = (inner.Top + inner.Bottom - GlyphSize) / 2;
      bool left = info.MarkKind == dmmLeft;
      DrawUtilityGlyph(*canvas, left ? inner.Left : inner.Right - GlyphSize, y, left ? ugDropMarkLeft : ugDropMarkRight);
    }
    if (requested) {
      // The state is saved around the handler, so fonts, colours or clipping it changes do not
      // reach the next button. It runs last and so paints over the standard parts.
      int saved = SaveDC(bdc);
      tree->OnAdvancedHeaderDraw(FHeader, info, requested);
      RestoreDC(bdc, saved);
    }
    SelectClipRgn(bdc, nullptr);
    DeleteObject(clip);
  }
  // Only r is copied, from the same place in the buffer, so the rest of the frame stays as it is.
  BitBlt(dc, r.Left, r.Top, r.Width(), r.Height(), bdc, r.Left, r.Top, SRCCOPY);
}
