// The tree's own bitmaps and cursor, drawn here rather than read from a
// resource section, so every program that links the trees has them:
//   "VT_CHECK_LIGHT", "VT_CHECK_DARK", "VT_TICK_LIGHT", "VT_TICK_DARK",
//   "VT_FLAT", "VT_XP"  check strips, 25 images of 16 x 16 in the order of the
//                       check image index (0 empty; radio unchecked, radio
//                       checked, box unchecked, box checked, box mixed,
//                       button; each as normal, hot, pressed, disabled)
//   "VT_UTILITIES"      the utility strip, 9 images: 0 and 1 round drop-mark
//                       buttons pointing left and right; 2 and 3 raised
//                       triangles pointing down and up; 4 and 5 flat grey
//                       ones (4 is also the glyph on a button); 6, 7, 8 the
//                       left end, middle and right end of the orange hot
//                       bar, in their top three rows
//   "VT_XPBUTTONPLUS", "VT_XPBUTTONMINUS"  the shaded 9 x 9 expand buttons
//   "VT_HEADERSPLIT"    the header's column-split cursor
//   "VT_MOVEALL", "VT_MOVEEW", "VT_MOVENS"  the wheel-panning marks (bitmaps
//                       of 32 x 32, magenta outside the round mark) and the
//                       cursors while the pointer rests at the origin
//   "VT_MOVEN", "VT_MOVES", "VT_MOVEE", "VT_MOVEW", "VT_MOVENE", "VT_MOVENW",
//   "VT_MOVESE", "VT_MOVESW"  the panning cursors for each direction
// Strips that are colour-mapped use only white, silver, grey and black for
// what follows the system colours, and magenta (the top-left pixel) as mask.
#pragma once

#include <memory>
#include <string>

#include "platform/gui/Bitmaps.h"
#include "platform/gui/ImageLists.h"

// The named bitmap; EResNotFound for a name the tree does not have.
std::unique_ptr<TBitmap> VTResourceBitmap(const std::string& name);
// Fills list from the named strip: square images at the strip's height, the
// top-left pixel as mask colour, with mapColours white, silver, grey and
// black replaced by the window, face, shadow and button-text colours.
void LoadCheckBitmapStrip(TCustomImageList& list, const std::string& name, bool mapColours);
// The "VT_HEADERSPLIT" cursor (made once; the caller does not free it).
HCURSOR VTHeaderSplitCursor();
// The screen's cursor number it is installed as.
constexpr int crVTHeaderSplit = 100;
// A 32 x 32 cursor of the marked pixels in black with a white outline,
// transparent elsewhere, its hot spot at (15, 15).
HCURSOR VTOutlinedCursor(const bool (&black)[32][32]);

// The wheel-panning mark "VT_MOVEALL", "VT_MOVEEW" or "VT_MOVENS"; nil for
// another name.
std::unique_ptr<TBitmap> VTPanningBitmap(const std::string& name);
// The named panning cursor (made once; the caller does not free it); nil for
// a name the tree does not have.
HCURSOR VTPanningCursor(const std::string& name);
// Which panning cursor shows for the pointer (dx, dy) away from the origin,
// by the directions the content can scroll in.
const char* PanningCursorName(int dx, int dy, bool wider, bool higher);
