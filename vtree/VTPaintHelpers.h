// The pieces a row is painted from: fills, dotted lines, line pieces, the
// expand button, check glyphs and the shared check image lists.
#pragma once

#include "platform/gui/Graphics.h"
#include "platform/gui/ImageLists.h"
#include "vtree/VTTypes.h"

void VTFillRect(HDC dc, const TRect& r, TColor rgb);
// Every other pixel of a line, starting on an even co-ordinate.
void VTDrawDotLineH(HDC dc, int x1, int x2, int y, TColor rgb);
void VTDrawDotLineV(HDC dc, int x, int y1, int y2, TColor rgb);
// The tree-line piece of one indentation level whose column starts at x.
void VTDrawLinePiece(HDC dc, int x, int y, int h, int vAlign, int indent, TVTLineType type, TColor rgb);
// The 9 x 9 plus (collapsed) or minus (expanded) button at (x, y); fill
// clNone leaves the inside as it is.
void VTDrawExpandButton(HDC dc, int x, int y, bool expanded, TVTButtonStyle style, TColor fill, TColor frame,
                        TColor sign);
// The check image index of the node's check type and state.
int VTCheckImageIndex(TNodeCheckType type, TCheckState state, bool disabled, bool hot);
// Draws check image index (of the list, or the system's look without one)
// at (x, y) in a square of size pixels.
void VTDrawCheckGlyph(HDC dc, TCustomImageList* images, int index, int x, int y, int size);
// The check images shared by every tree; the system sets are drawn by the
// platform on first use.
TCustomImageList* VTSharedCheckImages(TVTCheckImageKind kind);
