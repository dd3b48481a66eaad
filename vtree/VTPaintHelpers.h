// The pieces a row is painted from: fills, dotted lines, line pieces, the
// expand button, check glyphs and the shared check image lists.
#pragma once

#include "platform/gui/Graphics.h"
#include "platform/gui/ImageLists.h"
#include "vtree/VTTypes.h"

void VTFillRect(HDC dc, const TRect& r, TColor rgb);
// How tree and grid lines are drawn: an 8 x 8 pattern (a 0 bit is a dot in
// Color, a 1 bit a gap in Back; bit 7 is the leftmost column), anchored at
// the content's origin (RowTop is the row's top in the content).
struct TVTLinePen {
  HDC DC = nullptr;
  TColor Color = 0;
  TColor Back = 0xFFFFFF;
  const uint8_t* Bits = nullptr;
  int RowTop = 0;
};
extern const uint8_t VTDottedLineBits[8];
extern const uint8_t VTSolidLineBits[8];
// 1-pixel lines from the lower to the higher co-ordinate, both included.
void VTDrawDotLineH(const TVTLinePen& pen, int x1, int x2, int y);
void VTDrawDotLineV(const TVTLinePen& pen, int x, int y1, int y2);
// The tree-line piece of one indentation level whose column starts at x.
void VTDrawLinePiece(const TVTLinePen& pen, int x, int y, int h, int vAlign, int indent, TVTLineType type,
                     bool reverse = false);
// The band image of a row (band line mode) from its line image.
TLineImage VTBandImage(const TLineImage& lines, bool expanded);
enum TDropMode { dmNowhere, dmAbove, dmOnNode, dmBelow };
// The drop mark in r for dmAbove and dmBelow (nothing for the others).
void VTDrawDropMark(HDC dc, const TRect& r, TDropMode mode, TColor rgb);
// The 9 x 9 plus (collapsed) or minus (expanded) button at (x, y); fill
// clNone leaves the inside as it is; shaded rectangles are the shaded
// button pictures instead.
void VTDrawExpandButton(HDC dc, int x, int y, bool expanded, TVTButtonStyle style, TColor fill, TColor frame,
                        TColor sign, bool shaded = false);
// The check image index of the node's check type and state.
int VTCheckImageIndex(TNodeCheckType type, TCheckState state, bool disabled, bool hot);
// Draws check image index (of the list, or the system's look without one)
// at (x, y) in a square of size pixels.
void VTDrawCheckGlyph(HDC dc, TCustomImageList* images, int index, int x, int y, int size);
// The check images shared by every tree, made on first use: the strips of
// the built-in kinds (VTResources.h) and the system sets drawn by the
// platform; null for ckCustom.
TCustomImageList* VTSharedCheckImages(TVTCheckImageKind kind);
// The utility images (4: the glyph over a themed check button).
TCustomImageList* VTUtilityImages();
void VTFreeCheckImages();
// Covers r of dc with copies of the w x h picture in src so that the pixel
// at (x, y) shows the picture's ((x + ox) mod w, (y + oy) mod h).
void VTTilePicture(HDC dc, const TRect& r, HDC src, int w, int h, int ox, int oy);
// A selection mark: r filled with fill and framed with frame, its corners
// rounded by radius.
void VTDrawRoundedMark(HDC dc, const TRect& r, TColor fill, TColor frame, int radius);
