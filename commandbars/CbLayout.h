// The pixel arithmetic of the command bars as plain functions over small
// records: where a view puts its item viewers, and where a pop-up goes.
// Views measure their viewers and hand the sizes in; monitor rectangles and
// the parent's viewer rectangles come in the same way, so both are tested as
// tables without any window.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/rtl/Types.h"

enum TCbViewAxis : uint8_t { axHorizontal, axVertical, axFloating };

// One viewer of a view for one layout run: what the view knows of it going
// in, where it ends up coming out.
struct TCbLayoutViewer {
  // In.
  TPoint Size;                // natural size (measured only when Candidate)
  bool Candidate = true;      // would be shown: visible item, hosted control present, not an embedded group
  bool Separator = false;
  bool Control = false;       // hosts a control
  bool Chevron = false;       // the chevron's own viewer
  bool ToolbarSize = false;   // sized like a toolbar button
  bool UniformWidth = false;  // takes part in same-width sizing
  bool Stretch = false;       // spans the row thickness in a toolbar
  // Out.
  TRect R;
  bool Shown = false;
  bool BehindChevron = false;
  bool BreakSep = false;
  bool ScrolledOut = false;
};

struct TCbLayoutParams {
  TCbViewAxis Orientation = axHorizontal;
  bool IsToolbar = false;
  bool ChevronPopup = false;   // a chevron pop-up: wrapping does not widen it
  int WrapLimit = 0;
  int ChevronLimit = 0;
  int ChevronLength = 0;
  int MaxPopupHeight = 0;
  int ScrollPos = 0;
  // The view's own margins (UseMargins); otherwise CbViewMargins.
  bool UseMargins = false;
  TRect Margins;
  // Viewer indexes, highest priority first; empty: the viewer order.
  std::vector<int> Priority;
};

struct TCbLayoutResult {
  TPoint BaseSize;
  TPoint TotalSize;
  int WrappedLines = 1;
  int ScrollPos = 0;
  bool UpArrowShown = false;
  bool DownArrowShown = false;
  bool ChevronApplied = false;
  bool ChevronEnabled = false; // a real item (not only controls) went behind the chevron
};

constexpr int CbScrollArrowHeight = 19;
constexpr int CbWrapSeparatorSize = 6;

// Margins a view leaves around its viewers (left, top, right, bottom).
TRect CbViewMargins(TCbViewAxis orientation);
void CbComputeLayout(const TCbLayoutParams& params, std::vector<TCbLayoutViewer>& viewers, TCbLayoutResult& result);

// ---- Pop-up placement -----------------------------------------------------------

using TCbSlideDirections = uint8_t;
enum : TCbSlideDirections { sdLeft = 1, sdRight = 2, sdDown = 4, sdUp = 8 };

// The popup alignments of the class library: 0 left, 1 right, 2 centre.
enum : uint8_t { cbpaLeft = 0, cbpaRight = 1, cbpaCenter = 2 };

struct TCbPopupPlacement {
  bool PositionAsSubmenu = false;
  uint8_t Alignment = cbpaLeft;
  bool Opposite = false;
  TRect MonitorBounds;
  TRect ParentItemRect;
  TPoint NCSize;
  int X = 0, Y = 0;
  int Width = 0, Height = 0;
  TCbSlideDirections AnimationDirection = 0;
  bool PlaySound = true;
};

// What placement needs of the view that opens the pop-up.
struct TCbPlacementParent {
  bool Exists = false;             // false: a pop-up at a point
  bool Vertical = false;           // the parent view is laid out axVertical
  std::vector<TRect> ViewerRects;  // its shown viewers, screen co-ordinates
  TRect WindowRect;                // its window with the frame, screen co-ordinates; empty when unknown
};

enum TCbPopupOrigin : uint8_t {
  poAtPoint,        // context menu at a screen point
  poSubmenu,        // beside a menu item
  poChevronVertical,
  poChevron,
  poVerticalParent, // beside a button of a vertical toolbar
  poDropDown        // under a toolbar button
};

// The first proposal before fitting on the monitor: sets X and Y.
void CbProposePopupPosition(TCbPopupOrigin origin, bool menuDropRight, TPoint point, TCbPopupPlacement& p);
// Fits the proposal on the monitor and picks the slide directions; returns
// whether the pop-up ends up on the far side of its item (its own submenus
// then keep opening that way). A submenu goes beside its parent menu's
// window, right or left, and is shifted over it only when neither side has
// room, by as little as the monitor allows.
bool CbPlacePopup(const TCbPlacementParent& parent, TCbPopupPlacement& p);
