// The frame of a table cell: its own CSS borders when it has a border style,
// else the classic sunken frame of a bordered table around a cell with content.
#pragma once

#include <windows.h>

#include "html/HtDocument.h"

// outer is the cell's box in window coordinates; background the colour the
// gaps of dashed, dotted and double borders show.
// Without CSS borders a bordered table's cell is sunken: dark above and
// left, light below and right (clNone: the colours the page suits).
void PaintCellFrame(HDC dc, const TSectionList& document, const TCellObj& cell, const RECT& outer, bool tableBorder,
                    TColor background, TColor dark = clNone, TColor light = clNone);
