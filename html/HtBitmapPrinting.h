// Pictures on a printer canvas: stretched bitmaps, transparent bitmaps
// through a clip region made from their mask, and thin background pictures
// widened into strips. Also the screen depth the engine prepares pictures for.
#pragma once

#include "platform/gui/Bitmaps.h"
#include "platform/gui/Win.h"

// 4 for 4 bits or fewer, 8 up to 8 bits, else 24.
int ColorBitsForDepth(int bitsTimesPlanes);
// Reads the screen's depth into ScreenColorBits and builds EnginePalette on
// an 8-bit screen; deletes the palette again at FinalizeScreenColors.
void InitializeScreenColors();
void FinalizeScreenColors();

// Copies all rows of bitmap to (x, y, width, height) through the engine
// palette. Failures are swallowed: a picture is left out, never the page.
void PrintStretchedBitmap(TCanvas& canvas, int x, int y, HBITMAP bitmap, int height, int width);
// Rows firstRow.. firstRow + rowCount - 1 of picture, scaled to width x
// height at (x, y), leaving the page untouched where mask is white. The
// picture itself is not changed.
void PrintMaskedBitmap(TCanvas& canvas, int x, int y, int width, int height, TBitmap& picture, TBitmap& mask,
                       int firstRow, int rowCount);
// The pixels of bitmap not of colour transparent, as one region through
// transform; null when there are none. The caller deletes it.
HRGN OpaqueRegion(TBitmap& bitmap, const XFORM& transform, TColor transparent);
// A new bitmap of graphic, a side of one pixel widened to up to 100.
TBitmap* StretchThinPicture(TGraphic& graphic, int width, int height);
