// The node record of the virtual tree, its flags and the value sets the tree
// works with. Node records are handed around as PVNode; their memory belongs
// to the tree's node pool, never to the owner.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/rtl/Types.h"

class TBaseVTree;

// Bits of TVNodeRec::NodeStates.
enum TNodeState : uint16_t {
  nsInitialized = 1u << 0,
  nsChecking = 1u << 1,
  nsCutOrCopy = 1u << 2,
  nsDisabled = 1u << 3,
  nsDeleting = 1u << 4,
  nsExpanded = 1u << 5,
  nsHasChildren = 1u << 6,
  nsVisible = 1u << 7,
  nsSelected = 1u << 8,
  nsFreeCallRequired = 1u << 9,
  nsAllChildrenHidden = 1u << 10,
  nsClearing = 1u << 11,
  nsMultiline = 1u << 12,
  nsHeightMeasured = 1u << 13,
};

enum TCheckState : uint8_t {
  csUncheckedNormal,
  csUncheckedPressed,
  csCheckedNormal,
  csCheckedPressed,
  csMixedNormal,
  csMixedPressed,
};

enum TNodeCheckType : uint8_t { ncNone, ncTriStateCheckBox, ncCheckBox, ncRadioButton, ncButton };

// The header of every node block; the internal and the user data areas
// follow it in the same block. 64 bytes on 64-bit Windows.
struct TVNodeRec {
  uint32_t IndexInParent;
  uint32_t NumChildren;
  uint16_t OwnHeight;
  uint16_t NodeStates;
  uint8_t LineAlign;
  uint8_t CheckStatus;
  uint8_t NodeCheckType;
  uint8_t Reserved;
  uint32_t SubtreeCount;
  uint32_t SubtreeHeight;
  TVNodeRec* ParentLink;
  TVNodeRec* PrevLink;
  TVNodeRec* NextLink;
  TVNodeRec* FirstChildLink;
  TVNodeRec* LastChildLink;

  bool Has(uint16_t states) const { return (NodeStates & states) != 0; }
  void Include(uint16_t states) { NodeStates = uint16_t(NodeStates | states); }
  void Exclude(uint16_t states) { NodeStates = uint16_t(NodeStates & ~states); }
};
using PVNode = TVNodeRec*;

// A row height as a node keeps it: at least one pixel, since a row of no
// height is never found at a position and every lookup would walk past all
// of them; at most what the field holds.
inline uint16_t StoredRowHeight(int64_t height) {
  return uint16_t(height < 1 ? 1 : height > 0xFFFF ? 0xFFFF : height);
}
using TNodeArray = std::vector<PVNode>;

// Where LinkNode puts a node.
enum TVTNodeAttachMode { amNoWhere, amInsertBefore, amInsertAfter, amAddChildFirst, amAddChildLast };

// Bits of the answer of OnInitNode.
enum TVTInitialState : uint8_t {
  ivsDisabled = 1u << 0,
  ivsExpanded = 1u << 1,
  ivsHasChildren = 1u << 2,
  ivsMultiline = 1u << 3,
  ivsSelected = 1u << 4,
};
using TVTInitialStates = uint8_t;

enum TChangeReason { crIgnore, crAccumulated, crChildAdded, crChildDeleted, crNodeAdded, crNodeCopied, crNodeMoved };
enum TVTUpdateState { usBegin, usBeginSynch, usSynch, usEndSynch, usEnd, usUpdate };
enum TSortDirection { sdAscending, sdDescending };
enum TVTImageKind { ikNormal, ikSelected, ikState, ikOverlay };
enum TVTNodeAlignment { naFromBottom, naFromTop, naProportional };
enum TVTLineStyle { lsCustomStyle, lsDotted, lsSolid };
enum TVTLineMode { lmNormal, lmBands };
enum TVTButtonStyle { bsRectangle, bsTriangle };
enum TVTButtonFillMode { fmTreeColor, fmWindowColor, fmShaded, fmTransparent };
enum TVTLineType { ltNone, ltBottomRight, ltTopDown, ltTopDownRight, ltRight, ltTopRight, ltLeft, ltLeftBottom };
using TLineImage = std::vector<TVTLineType>;
enum TVTCheckImageKind { ckLightCheck, ckDarkCheck, ckLightTick, ckDarkTick, ckFlat, ckXP, ckCustom, ckSystem, ckSystemFlat };

using TColumnIndex = int;
constexpr TColumnIndex ColumnNone = -1;
constexpr TColumnIndex ColumnInvalid = -2;

// Tree states; a set of them is a 64-bit mask.
using TVTreeStates = uint64_t;
enum TVTreeState : uint64_t {
  tsCancelHintAnimation = 1ull << 0,
  tsChangePending = 1ull << 1,
  tsCheckPropagation = 1ull << 2,
  tsCollapsing = 1ull << 3,
  tsToggleFocusedSelection = 1ull << 4,
  tsClearPending = 1ull << 5,
  tsClipboardFlushing = 1ull << 6,
  tsCopyPending = 1ull << 7,
  tsCutPending = 1ull << 8,
  tsDrawSelPending = 1ull << 9,
  tsDrawSelecting = 1ull << 10,
  tsEditing = 1ull << 11,
  tsEditPending = 1ull << 12,
  tsExpanding = 1ull << 13,
  tsNodeHeightTracking = 1ull << 14,
  tsNodeHeightTrackPending = 1ull << 15,
  tsHint = 1ull << 16,
  tsInAnimation = 1ull << 17,
  tsIncrementalSearching = 1ull << 18,
  tsIncrementalSearchPending = 1ull << 19,
  tsIterating = 1ull << 20,
  tsKeyCheckPending = 1ull << 21,
  tsLeftButtonDown = 1ull << 22,
  tsLeftDblClick = 1ull << 23,
  tsMouseCheckPending = 1ull << 24,
  tsMiddleButtonDown = 1ull << 25,
  tsMiddleDblClick = 1ull << 26,
  tsNeedRootCountUpdate = 1ull << 27,
  tsOLEDragging = 1ull << 28,
  tsOLEDragPending = 1ull << 29,
  tsPainting = 1ull << 30,
  tsRightButtonDown = 1ull << 31,
  tsRightDblClick = 1ull << 32,
  tsPopupMenuShown = 1ull << 33,
  tsScrolling = 1ull << 34,
  tsScrollPending = 1ull << 35,
  tsSizing = 1ull << 36,
  tsStopValidation = 1ull << 37,
  tsStructureChangePending = 1ull << 38,
  tsSynchMode = 1ull << 39,
  tsThumbTracking = 1ull << 40,
  tsToggling = 1ull << 41,
  tsUpdateHiddenChildrenNeeded = 1ull << 42,
  tsUpdating = 1ull << 43,
  tsUseCache = 1ull << 44,
  tsUserDragObject = 1ull << 45,
  tsUseThemes = 1ull << 46,
  tsValidating = 1ull << 47,
  tsPreviouslySelectionMode = 1ull << 48,
  tsValidationNeeded = 1ull << 49,
  tsVCLDragging = 1ull << 50,
  tsVCLDragPending = 1ull << 51,
  tsVCLDragFinished = 1ull << 52,
  tsWheelPanning = 1ull << 53,
  tsWheelScrolling = 1ull << 54,
  tsWindowCreating = 1ull << 55,
  tsNeedScale = 1ull << 56,
};

// Option sets: bit k is the k-th value of the set.
enum TVTPaintOption : uint32_t {
  toHideFocusRect = 1u << 0,
  toHideSelection = 1u << 1,
  toHotTrack = 1u << 2,
  toPopupMode = 1u << 3,
  toShowBackground = 1u << 4,
  toShowButtons = 1u << 5,
  toShowDropmark = 1u << 6,
  toShowHorzGridLines = 1u << 7,
  toShowRoot = 1u << 8,
  toShowTreeLines = 1u << 9,
  toShowVertGridLines = 1u << 10,
  toThemeAware = 1u << 11,
  toUseBlendedImages = 1u << 12,
  toGhostedIfUnfocused = 1u << 13,
  toFullVertGridLines = 1u << 14,
  toAlwaysHideSelection = 1u << 15,
  toUseBlendedSelection = 1u << 16,
};
using TVTPaintOptions = uint32_t;

enum TVTAnimationOption : uint8_t { toAnimatedToggle = 1u << 0 };
using TVTAnimationOptions = uint8_t;

enum TVTAutoOption : uint16_t {
  toAutoDropExpand = 1u << 0,
  toAutoExpand = 1u << 1,
  toAutoScroll = 1u << 2,
  toAutoScrollOnExpand = 1u << 3,
  toAutoSort = 1u << 4,
  toAutoSpanColumns = 1u << 5,
  toAutoTristateTracking = 1u << 6,
  toAutoHideButtons = 1u << 7,
  toAutoDeleteMovedNodes = 1u << 8,
  toDisableAutoscrollOnFocus = 1u << 9,
  toAutoChangeScale = 1u << 10,
  toAutoFreeOnCollapse = 1u << 11,
};
using TVTAutoOptions = uint16_t;

enum TVTSelectionOption : uint16_t {
  toDisableDrawSelection = 1u << 0,
  toExtendedFocus = 1u << 1,
  toFullRowSelect = 1u << 2,
  toLevelSelectConstraint = 1u << 3,
  toMiddleClickSelect = 1u << 4,
  toMultiSelect = 1u << 5,
  toRightClickSelect = 1u << 6,
  toSiblingSelectConstraint = 1u << 7,
  toCenterScrollIntoView = 1u << 8,
  toSimpleDrawSelection = 1u << 9,
};
using TVTSelectionOptions = uint16_t;

enum TVTMiscOption : uint16_t {
  toAcceptOLEDrop = 1u << 0,
  toCheckSupport = 1u << 1,
  toEditable = 1u << 2,
  toFullRepaintOnResize = 1u << 3,
  toGridExtensions = 1u << 4,
  toInitOnSave = 1u << 5,
  toReportMode = 1u << 6,
  toToggleOnDblClick = 1u << 7,
  toWheelPanning = 1u << 8,
  toReadOnly = 1u << 9,
  toVariableNodeHeight = 1u << 10,
  toFullRowDrag = 1u << 11,
};
using TVTMiscOptions = uint16_t;

// Zones of a hit test.
enum THitZone : uint32_t {
  hzAbove = 1u << 0,
  hzBelow = 1u << 1,
  hzNowhere = 1u << 2,
  hzOnNode = 1u << 3,
  hzOnButton = 1u << 4,
  hzOnCheckBox = 1u << 5,
  hzOnIndent = 1u << 6,
  hzOnCaption = 1u << 7,
  hzLeftOfCaption = 1u << 8,
  hzRightOfCaption = 1u << 9,
  hzOnImage = 1u << 10,
  hzOnStateImage = 1u << 11,
  hzLeftOfTree = 1u << 12,
  hzRightOfTree = 1u << 13,
};
using THitZones = uint32_t;

struct THitTestResult {
  PVNode HitNode = nullptr;
  THitZones HitZones = 0;
  TColumnIndex HitColumn = ColumnNone;
};

// One anchor of the position cache: a node and the top of its row.
struct TCacheEntry {
  PVNode Node = nullptr;
  uint32_t AbsoluteTop = 0;
};
using TCache = std::vector<TCacheEntry>;

// Drag and drop: which mechanism a drag uses, what it may do with the
// nodes, and what its image shows.
enum TVTDragType { dtOLE, dtVCL };
enum TDragOperation : uint8_t { doCopy = 1u << 0, doMove = 1u << 1, doLink = 1u << 2 };
using TDragOperations = uint8_t;
enum TVTDragImageKind { diComplete, diMainColumnOnly, diNoImage };
