// The pixel arithmetic of docks and dockable windows as plain functions over
// small records: a dock's row arrangement, the capture zone and drop row of a
// drag, keeping a dragged outline or a floating frame on the work area, the
// sizing rectangle of a floating frame and the hit zones of frames. The dock
// and the drag loop measure windows and monitors and hand the numbers in, so
// all of it is tested as tables without windows.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "commandbars/CbDock.h"
#include "platform/rtl/Types.h"

// ---- Dock arrangement -----------------------------------------------------------

// One window of a dock for one arrangement run.
struct TCbDockLayoutWindow {
  // In.
  int DockRow = 0;
  int DockPos = 0;
  bool Visible = true;        // a visible child of the dock (else it keeps its row but takes no space)
  bool StartsNewRow = false;  // dropped between rows: gets a row of its own
  bool FullSize = false;
  bool Stretch = false;
  bool Moving = false;        // the window being dragged in this dock
  TCbShrinkMode ShrinkMode = cbsmNone;
  TPoint BaseSize;            // unshrunk content size
  TPoint NCSize;              // docked frame size
  int MinShrink = 0;          // smallest length along the row (content + frame)
  int OldShrunkSize = 0;      // the window's shrunk length before this run
  TPoint ClientSize;          // content size now (a wrapping window that stays shortened keeps it)
  // Out.
  int ArrangedRow = -1;
  int ArrangedPos = 0;
  int Row = -1;               // the row it takes space in; -1 when not visible
  int Length = 0;
  int FullLength = 0;
  int MinLength = 0;
  int ShrunkSize = 0;         // 0 at full length
  bool NeedsArrange = false;  // its content must be laid out again for the new length
  int RowThickness = 0;       // its content's extent across the row
  TRect Bounds;               // in the dock's client area
};

struct TCbDockLayoutParams {
  bool Vertical = false;      // a left or right dock
  int RowSpace = 0;           // the dock's inner length along its rows
  bool LimitToOneRow = false;
  bool SplitMode = false;     // the moving window keeps its list place and slides along its row
  int MovingListIndex = -1;   // the moving window's index in the input list
  // Content size of window i when shortened to shrunkSize; null: BaseSize.
  std::function<TPoint(size_t index, int shrunkSize)> Measure;
};

struct TCbDockLayoutResult {
  std::vector<size_t> Order; // input indexes in (row, position) order
  int MaxRow = -1;
  int Thickness = 0;         // the rows' total thickness (without bound lines)
  bool SplitPossible = false;
};

void CbArrangeDock(const TCbDockLayoutParams& params, std::vector<TCbDockLayoutWindow>& windows,
                   TCbDockLayoutResult& result);

// ---- Dragging ----------------------------------------------------------------------

// MulDiv that answers 0 for a zero denominator (a one-pixel window).
int CbMulDiv(int number, int numerator, int denominator);

// The outline at pointer p for a target size, the grab point keeping its
// relative place (grab within extent = the dragged window's size minus one).
TRect CbDragOutline(TPoint p, TPoint size, TPoint grab, TPoint extent);

// Whether pointer p is in the capture zone of a dock whose window rectangle
// is dockRect, for a window grabbed at grab within extent whose outline
// there would have outlineSize.
bool CbInCaptureZone(const TRect& dockRect, TCbDockPosition position, TPoint p, TPoint grab, TPoint extent,
                     TPoint outlineSize);

struct TCbDropRow {
  int Thickness = 0;
  bool FullSize = false; // the row holds a full-size window
};
// The row a drop at mid (the outline's middle across the rows, relative to
// the dock's window rectangle) goes to; newRow: a new row before that index.
int CbDropRowAt(const std::vector<TCbDropRow>& rows, int mid, bool windowFullSize, bool& newRow);

// Whether the pointer travelled far enough along the row to split the
// window off its row.
constexpr int CbSplitThreshold = 10;

// Keeps a floating outline on the work area: at least part of the frame
// inside the work area inset by border + 4, and the lowest 4 pixels of the
// caption (top margin topMargin) below the work area's top.
void CbKeepOutlineOnWorkArea(TRect& r, const TRect& workArea, TPoint border, int topMargin);

// Shifts a floating frame's rectangle into the work area (with
// onlyIfOffScreen: only when it lies wholly outside); left and top win.
TRect CbMoveRectOnScreen(const TRect& r, const TRect& workArea, bool onlyIfOffScreen);

// The frame rectangle while sizing from edge with the pointer delta from the
// start, kept within the limits (frame pixels; 0 maxima: none).
TRect CbSizingRect(const TRect& orig, TCbSizingEdge edge, TPoint delta, int minW, int minH, int maxW, int maxH);

// ---- Frames ------------------------------------------------------------------------

struct TCbFloatingFrameGeometry {
  TPoint Size;            // frame window size
  TPoint Border;          // GetFloatingBorderSize
  int CaptionHeight = 0;  // small-caption height
  bool ShowCaption = true;
  bool CloseButton = true;
  bool Resizable = true;
  bool EightCorner = true;
};
// Client width of the frame: the window width less both borders.
TRect CbFrameCaptionRect(const TCbFloatingFrameGeometry& g, bool adjustForBorder, bool withoutCloseButton);
TRect CbFrameCloseButtonRect(const TCbFloatingFrameGeometry& g, bool adjustForBorder);
// Hit code of a point relative to the frame's window rectangle, outside its
// client area: HT_CB_CLOSE, HT_CB_CAPTION, a sizing code or HTNOWHERE.
int CbFloatingFrameHitTest(const TCbFloatingFrameGeometry& g, TPoint p);

// The docked close button in window co-ordinates.
TRect CbDockedCloseButtonRect(bool leftRight, int handleWidth, int clientWidth);
