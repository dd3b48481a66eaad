// The virtual tree: a list and tree control that keeps no data of its own.
// It holds a skeleton of small node records, created in bulk by a count, and
// asks its owner through events for each node's initialisation, children,
// check state, comparison and look when it first needs them.
//
// The implementation is split by subject: VTNodes.cpp (node memory, links,
// child counts, aggregates), VTInit.cpp (initialisation, heights, position
// cache), VTNavigation.cpp, VTSelection.cpp (selection, focus, checks),
// VTUpdate.cpp (brackets, deletion, expanding, sorting, editing entry points),
// VTGeometry.cpp (positions, rectangles, hit tests, invalidation, scroll
// bars), VTEvents.cpp (dispatchers, state changes, change reports) and
// VTPaint.cpp / VTPaintHelpers.cpp.
#pragma once

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Controls.h"
#include "platform/gui/ImageLists.h"
#include "platform/gui/Ole.h"
#include "platform/gui/Picture.h"
#include "platform/rtl/StringList.h"
#include "vtree/VTDragImage.h"
#include "vtree/VTGlobals.h"
#include "vtree/VTHeader.h"
#include "vtree/VTNodePool.h"
#include "vtree/VTOptions.h"
#include "vtree/VTPaintHelpers.h"
#include "vtree/VTTypes.h"

class TBitmap;
class TStream;
class TVTDataObject;

// What a tree asks of its drag manager (VTDragDrop.cpp), besides the drop
// target and drop source it is.
class IVTDragManager : public IUnknown {
public:
  virtual void LeaveDropTarget() = 0;
  // The data object of the drag now, or a new one for the tree's selection.
  virtual TComPtr<IDataObject> ProvideDataObject() = 0;
  virtual TBaseVTree* DragSourceTree() = 0;
  virtual bool HasDropTargetHelper() = 0;
  virtual bool IsDropTargetNow() = 0;
  // The tree is going: nothing reaches it from now on.
  virtual void OwnerGone() = 0;
};
extern const IID IID_IVTDragManager;
template <>
inline const IID& ComInterfaceId<IVTDragManager>() {
  return IID_IVTDragManager;
}

// The in-place editor a tree holds while a cell is edited.
class IVTEditLink {
public:
  virtual ~IVTEditLink() = default;
  virtual bool PrepareForNode(TBaseVTree* tree, PVNode node, TColumnIndex column) = 0;
  virtual bool StartEdit() = 0;
  virtual bool FinishEdit() = 0;
  virtual bool AbortEdit() = 0;
  virtual void PlaceEditor(const TRect& r) = 0;
};

// Events; the sender is the tree.
using TVTChangeEvent = std::function<void(TBaseVTree*, PVNode)>;
using TVTChangingEvent = std::function<void(TBaseVTree*, PVNode, bool& Allowed)>;
using TVTInitNodeEvent = std::function<void(TBaseVTree*, PVNode ParentNode, PVNode Node, TVTInitialStates& InitialStates)>;
using TVTInitChildrenEvent = std::function<void(TBaseVTree*, PVNode, uint32_t& ChildCount)>;
using TVTFreeNodeEvent = std::function<void(TBaseVTree*, PVNode)>;
using TVTGetNodeDataSizeEvent = std::function<void(TBaseVTree*, int& NodeDataSize)>;
using TVTMeasureItemEvent = std::function<void(TBaseVTree*, TCanvas* TargetCanvas, PVNode, int& NodeHeight)>;
using TVTStructureChangeEvent = std::function<void(TBaseVTree*, PVNode, TChangeReason)>;
using TVTUpdatingEvent = std::function<void(TBaseVTree*, TVTUpdateState)>;
using TVTStateChangeEvent = std::function<void(TBaseVTree*, TVTreeStates Enter, TVTreeStates Leave)>;
using TVTCheckChangingEvent = std::function<void(TBaseVTree*, PVNode, TCheckState& NewState, bool& Allowed)>;
using TVTCompareEvent = std::function<void(TBaseVTree*, PVNode Node1, PVNode Node2, TColumnIndex, int& Result)>;
using TVTFocusChangingEvent = std::function<void(TBaseVTree*, PVNode OldNode, PVNode NewNode, TColumnIndex OldColumn,
                                                 TColumnIndex NewColumn, bool& Allowed)>;
using TVTFocusChangeEvent = std::function<void(TBaseVTree*, PVNode, TColumnIndex)>;
using TVTHotNodeChangeEvent = std::function<void(TBaseVTree*, PVNode OldNode, PVNode NewNode)>;
using TVTEditChangingEvent = std::function<void(TBaseVTree*, PVNode, TColumnIndex, bool& Allowed)>;
using TVTEditChangeEvent = std::function<void(TBaseVTree*, PVNode, TColumnIndex)>;
using TVTEditCancelEvent = std::function<void(TBaseVTree*, TColumnIndex)>;
using TVTCreateEditorEvent = std::function<void(TBaseVTree*, PVNode, TColumnIndex, std::shared_ptr<IVTEditLink>& EditLink)>;
using TVTGetImageEvent = std::function<void(TBaseVTree*, PVNode, TVTImageKind, TColumnIndex, bool& Ghosted, int& ImageIndex)>;
using TVTScrollEvent = std::function<void(TBaseVTree*, int DeltaX, int DeltaY)>;
using TVTPaintEvent = std::function<void(TBaseVTree*, TCanvas* TargetCanvas)>;
using TVTBackgroundPaintEvent = std::function<void(TBaseVTree*, TCanvas* TargetCanvas, TRect R, bool& Handled)>;
using TVTBeforeItemEraseEvent = std::function<void(TBaseVTree*, TCanvas*, PVNode, TRect ItemRect, TColor& ItemColor,
                                                   bool& EraseDefault)>;
using TVTAfterItemEraseEvent = std::function<void(TBaseVTree*, TCanvas*, PVNode, TRect ItemRect)>;
using TVTBeforeItemPaintEvent = std::function<void(TBaseVTree*, TCanvas*, PVNode, TRect ItemRect, bool& CustomDraw)>;
using TVTAfterItemPaintEvent = std::function<void(TBaseVTree*, TCanvas*, PVNode, TRect ItemRect)>;
using TVTCellPaintEvent = std::function<void(TBaseVTree*, TCanvas*, PVNode, TColumnIndex, TRect CellRect)>;

// What the painter knows of the cell it paints (handed to the content painter).
struct TVTPaintInfo {
  TCanvas* Canvas = nullptr;
  PVNode Node = nullptr;
  TColumnIndex Column = ColumnNone;
  TRect CellRect;    // the whole cell in the row buffer's co-ordinates
  TRect ContentRect; // where the content (text) goes
  bool Selected = false;
  bool Focused = false;
  TAlignment CellAlignment = taLeftJustify; // mirrored for right-to-left
  TBiDiMode CellBidiMode = bdLeftToRight;
};

// Left and right alignment exchanged, centre kept.
TAlignment VTMirrorAlignment(TAlignment alignment);

// Colours the painter uses, besides the tree's own colour and font. Read
// the fields; write through TBaseVTree::SetColor (which repaints).
enum TVTColorIndex {
  ciDisabledColor, ciDropMarkColor, ciDropTargetColor, ciFocusedSelectionColor, ciGridLineColor,
  ciTreeLineColor, ciUnfocusedSelectionColor, ciBorderColor, ciHotColor, ciFocusedSelectionBorderColor,
  ciUnfocusedSelectionBorderColor, ciDropTargetBorderColor, ciSelectionRectangleBlendColor,
  ciSelectionRectangleBorderColor, ciHeaderHotColor
};
struct TVTColorSlots {
  TColor DisabledColor = clBtnShadow;
  TColor DropMarkColor = clHighlight;
  TColor DropTargetColor = clHighlight;
  TColor FocusedSelectionColor = clHighlight;
  TColor GridLineColor = clBtnFace;
  TColor TreeLineColor = clBtnShadow;
  TColor UnfocusedSelectionColor = clBtnFace;
  TColor BorderColor = clBtnFace;
  TColor HotColor = clWindowText;
  TColor FocusedSelectionBorderColor = clHighlight;
  TColor UnfocusedSelectionBorderColor = clBtnFace;
  TColor DropTargetBorderColor = clHighlight;
  TColor SelectionRectangleBlendColor = clHighlight;
  TColor SelectionRectangleBorderColor = clHighlight;
  TColor HeaderHotColor = clBtnShadow;
  // The colour of a slot by its index (0 .. 14).
  TColor& Slot(TVTColorIndex index) { return (&DisabledColor)[index]; }
  TColor Slot(TVTColorIndex index) const { return (&DisabledColor)[index]; }
};
static_assert(sizeof(TVTColorSlots) == 15 * sizeof(TColor), "the colour slots are one array");

// The tree's colours as a stored object ("Colors.GridLineColor" in a form
// description); a copy takes the colours, never the tree.
class TVTColors : public TPersistent, public TVTColorSlots {
  LEXARO_CLASS(TVTColors)

public:
  TVTColors() = default;
  explicit TVTColors(TBaseVTree* tree) : FParentTree(tree) {}
  TVTColors(const TVTColors& other) : TPersistent(), TVTColorSlots(other) {}
  TVTColors& operator=(const TVTColors& other) {
    TVTColorSlots::operator=(other);
    return *this;
  }
  TBaseVTree* ParentTree() const { return FParentTree; }
  // Through the tree, which repaints (a free-standing set just stores).
  void SetSlot(TVTColorIndex index, TColor value);
  // All colours at once from another set of colours.
  void Assign(const TPersistent& source) override;

private:
  TBaseVTree* FParentTree = nullptr;
};

enum TScrollBarStyle { sbmRegular, sbmFlat, sbm3D };

// The input method modes a window may ask for.
enum TImeMode { imDisable, imClose, imOpen, imDontCare, imSAlpha, imAlpha, imHira, imSKata, imKata, imChinese,
                imSHanguel, imHanguel };

// Which scroll bars the tree may show and the steps of a line scroll.
class TScrollBarOptions : public TPersistent {
  LEXARO_CLASS(TScrollBarOptions)

public:
  explicit TScrollBarOptions(TBaseVTree* tree) : FTree(tree) {}
  TBaseVTree* ParentTree() const { return FTree; }
  bool AlwaysVisible() const { return FAlwaysVisible; }
  void SetAlwaysVisible(bool value);
  TScrollStyle ScrollBars() const { return FScrollBars; }
  void SetScrollBars(TScrollStyle value);
  TScrollBarStyle ScrollBarStyle() const { return FScrollBarStyle; }
  void SetScrollBarStyle(TScrollBarStyle value) { FScrollBarStyle = value; }
  // 1 .. 10000 pixels.
  int HorizontalIncrement = 20;
  int VerticalIncrement = 20;
  // Another TScrollBarOptions's settings, through the setters.
  void Assign(const TPersistent& source) override;

private:
  TBaseVTree* FTree;
  bool FAlwaysVisible = false;
  TScrollStyle FScrollBars = ssBoth;
  TScrollBarStyle FScrollBarStyle = sbmRegular;
};

// The clipboard format descriptions a tree may offer ("CSV", "HTML Format"):
// sorted, each once, and only those registered for the tree's class or an
// ancestor of it, so a list read from a form drops what the tree cannot give.
class TClipboardFormats : public TStringList {
public:
  LEXARO_CLASS_NAME(TClipboardFormats)
  explicit TClipboardFormats(TBaseVTree* tree);
  TBaseVTree* ParentTree() const { return FTree; }
  // The index of a supported description, else -1 with the list unchanged.
  int Add(const std::string& s) override { return AddIfSupported(s); }
  int AddIfSupported(const std::string& s);
  // A supported description meets the sorted list's refusal; others are
  // ignored.
  void Insert(int index, const std::string& s) override { InsertIfSupported(index, s); }
  void InsertIfSupported(int index, const std::string& s);

private:
  bool Supported(const std::string& s) const;
  TBaseVTree* FTree;
};

// What a paint pass draws (bits of TRowPaintOptions).
enum TRowPaintOption : uint32_t {
  rpBackground = 1u << 0,
  rpColumnColor = 1u << 1,
  rpFocusRect = 1u << 2,
  rpSelection = 1u << 3,
  rpDropMark = 1u << 4,
  rpGridLines = 1u << 5,
  rpMainColumnOnly = 1u << 6,
  rpSelectedOnly = 1u << 7,
};
using TRowPaintOptions = uint32_t;
// The window's paint pass.
constexpr TRowPaintOptions WindowPaintOptions =
    rpBackground | rpColumnColor | rpFocusRect | rpSelection | rpDropMark | rpGridLines;

class TPopupMenu;
using TVTGetCellIsEmptyEvent = std::function<void(TBaseVTree*, PVNode, TColumnIndex, bool& IsEmpty)>;
using TVTIncrementalSearchEvent = std::function<void(TBaseVTree*, PVNode, const std::wstring& SearchText, int& Result)>;
using TVTDragAllowedEvent = std::function<void(TBaseVTree*, PVNode, TColumnIndex, bool& Allowed)>;
using TVTKeyActionEvent = std::function<void(TBaseVTree*, WORD& CharCode, TShiftState& Shift, bool& DoDefault)>;
using TVTNodeCopyingEvent = std::function<void(TBaseVTree*, PVNode Node, PVNode Target, bool& Allowed)>;
using TVTNodeCopiedEvent = std::function<void(TBaseVTree*, PVNode)>;
using TVTPopupEvent = std::function<void(TBaseVTree*, PVNode, TColumnIndex, TPoint P, bool& AskParent,
                                         TPopupMenu*& PopupMenu)>;
using TVTGetLineStyleEvent = std::function<void(TBaseVTree*, const uint8_t*& Bits)>;

enum TVTHintMode { hmDefault, hmHint, hmHintAndDefault, hmTooltip };
enum THintAnimationType { hatNone, hatFade, hatSlide, hatSystemDefault };

// What the tree hands its hint window about a hint.
struct TVTHintData {
  TBaseVTree* HintTree = nullptr;
  PVNode HintNode = nullptr;
  TColumnIndex HintColumn = ColumnNone;
  TRect HintArea;
  std::wstring PresetHint;
  std::wstring ShownText;
  TBiDiMode HintBiDi = bdLeftToRight;
  TAlignment HintAlign = taLeftJustify;
};

enum TVTIncrementalSearch { isAll, isNone, isInitializedOnly, isVisibleOnly };
enum TVTSearchDirection { sdForward, sdBackward };
enum TVTSearchStart { ssAlwaysStartOver, ssLastHit, ssFocusedNode };

// Window timers of the tree.
constexpr UINT TimerIdAutoExpand = 1;
constexpr UINT TimerIdEdit = 2;
constexpr UINT TimerIdHeader = 3;
constexpr UINT TimerIdAutoScroll = 4;
constexpr UINT TimerIdChange = 5;
constexpr UINT TimerIdStructure = 6;
constexpr UINT TimerIdSearch = 7;

// Rows the wheel scrolls for a delta (positive: towards the top), with the
// system's wheel-lines setting; "one screen at a time" scrolls a page of
// pageRows per notch.
int WheelScrollRows(int wheelDelta, UINT systemLines, int pageRows);

class TBaseVTree : public TCustomControl {
  LEXARO_CLASS(TBaseVTree)

public:
  explicit TBaseVTree(TComponent* owner);
  ~TBaseVTree() override;

  // ---- node model ----
  PVNode RootNode() const { return FRoot; }
  uint32_t RootNodeCount() const { return FRoot->NumChildren; }
  void SetRootNodeCount(uint32_t value);
  int NodeDataSize() const { return FNodeDataSize; }
  void SetNodeDataSize(int value);
  uint32_t DefaultNodeHeight() const { return FDefaultNodeHeight; }
  void SetDefaultNodeHeight(uint32_t value);
  // The owner's data area of a node; nil without one.
  void* GetUserData(PVNode node) const;
  template <typename T> T* GetNodeData(PVNode node) const { return static_cast<T*>(GetUserData(node)); }
  // Reserves a slot of the internal area (before any node exists); answers
  // its offset from the start of the node record.
  uint32_t ReserveInternalData(uint32_t size);
  uint32_t ChildCount(PVNode node) const;
  void SetChildCount(PVNode node, uint32_t value);
  uint32_t GetNodeDepth(PVNode node) const;
  // A node of this tree that is linked below the root (nil, freed or foreign
  // pointers are not).
  bool IsLiveNode(PVNode node) const;
  bool IsDescendantOf(PVNode node, PVNode ancestor) const;
  int CompareNodeOrder(PVNode a, PVNode b) const;
  // Links a free node (from AllocateNode) at a place; counts and heights are
  // kept in targetTree (nil: this tree).
  void LinkNode(PVNode node, PVNode destination, TVTNodeAttachMode mode, TBaseVTree* targetTree = nullptr);
  void UnlinkNode(PVNode node, bool keepFocus, bool reindex);
  PVNode AllocateNode();
  // Adds a new node at a place (the public insert); nil destination: the root.
  PVNode InsertNode(PVNode destination, TVTNodeAttachMode mode);
  void AdjustSubtreeCount(PVNode node, int64_t value, bool relative);
  void AdjustSubtreeHeight(PVNode node, int64_t value, bool relative);
  uint32_t UpdateCount() const { return FUpdateCount; }
  TVTreeStates TreeStates() const { return FStates; }
  uint32_t FullyVisibleCount() const { return FFullyVisibleCount; }
  // Bytes of node memory in use (pages written, not a long list's untouched
  // rows).
  size_t NodeMemory() const { return FPool.UsedBytes(); }

  // ---- initialisation and heights ----
  void InitializeNode(PVNode node);
  void InitializeChildren(PVNode node);
  virtual void ReinitializeNode(PVNode node, bool recursive);
  virtual void ReinitializeChildren(PVNode node, bool recursive);
  void ValidateSubtree(PVNode node, bool recursive);
  void ValidateChildList(PVNode node, bool recursive);
  uint32_t GetRowHeight(PVNode node);
  uint32_t NodeHeight(PVNode node) { return GetRowHeight(node); }
  void MeasureNode(TCanvas* canvas, PVNode node);
  void SetRowHeight(PVNode node, uint32_t height);
  void SetNodeHeight(PVNode node, uint32_t height) { SetRowHeight(node, height); }
  bool IsFullyVisible(PVNode node) const;
  bool HasExpandedPath(PVNode node) const;
  bool GetVisibleFlag(PVNode node);
  // Shows or hides a node (the public visible write).
  void SetVisibleFlag(PVNode node, bool value);
  bool GetExpanded(PVNode node) const { return node && node->Has(nsExpanded); }
  void SetExpanded(PVNode node, bool value);
  bool GetHasChildren(PVNode node) const { return node && node->Has(nsHasChildren); }
  void SetHasChildren(PVNode node, bool value);
  bool GetDisabled(PVNode node) const { return node && node->Has(nsDisabled); }
  void SetDisabled(PVNode node, bool value);
  void InvalidatePositionCache();
  void StartCacheValidation();
  void StopCacheValidation();
  // Builds the anchors now, on the calling thread; answers whether anchors
  // were produced.
  bool BuildPositionCache();
  // The picture tiled behind the rows with toShowBackground (when it holds a
  // bitmap), anchored at the window's top left moved by the two offsets.
  TPicture* Background() const { return FBackground.get(); }
  void SetBackground(const TPicture& picture) { FBackground->Assign(picture); }
  int BackgroundOffsetX() const { return FBackgroundOffsetX; }
  int BackgroundOffsetY() const { return FBackgroundOffsetY; }
  // index 0 is X, 1 is Y.
  void SetBackgroundOffset(int index, int value);
  // The rubber band: a dotted frame, or blended (also whenever themes are used).
  enum TVTDrawSelectionMode { smDottedRectangle, smBlendedRectangle };
  TVTDrawSelectionMode DrawSelectionMode() const { return FDrawSelectionMode; }
  void SetDrawSelectionMode(TVTDrawSelectionMode value) { FDrawSelectionMode = value; }
  // The window's theme use and OLE drop registration (VTWindow.cpp): each
  // follows its option and the system, when the window is made and when they
  // change.
  void UpdateThemeState();
  void UpdateOleDropRegistration();
  // The drop target registered for the window while toAcceptOLEDrop is set
  // (null otherwise); the tree's drag and drop handling fills its steps.
  IDropTarget* OleDropTarget() const { return FOleDropTarget.Get(); }
  // Read by the background validator while it builds (VTWorker.cpp).
  bool ValidationStopRequested() const { return FStopValidationFlag.load(std::memory_order_acquire); }
  const TCache& PositionCache() const { return FPositionCache; }
  TCacheEntry FindCacheEntryByNode(PVNode node) const;
  TCacheEntry FindCacheEntryByPosition(uint32_t y) const;

  // ---- navigation ----
  PVNode GetFirstNode();
  PVNode GetFirstNodeNoInit() const;
  PVNode GetFirstInitializedNode() const;
  PVNode GetNextInitializedNode(PVNode node) const;
  PVNode GetNextNode(PVNode node);
  PVNode GetNextNodeNoInit(PVNode node) const;
  PVNode GetPreviousNode(PVNode node);
  PVNode GetPreviousNodeNoInit(PVNode node) const;
  PVNode GetLastNode(PVNode node = nullptr);
  PVNode GetLastNodeNoInit(PVNode node = nullptr) const;
  PVNode GetFirstChildNode(PVNode node);
  PVNode GetLastChildNode(PVNode node);
  PVNode GetLastChildNodeNoInit(PVNode node) const;
  PVNode GetNextSiblingNode(PVNode node);
  PVNode GetPreviousSiblingNode(PVNode node);
  PVNode GetNextVisibleSiblingNode(PVNode node);
  PVNode GetPreviousVisibleSiblingNode(PVNode node);
  PVNode GetPreviousVisibleSiblingNodeNoInit(PVNode node) const;
  PVNode GetFirstVisibleNode();
  PVNode GetFirstVisibleNodeNoInit() const;
  PVNode GetFirstVisibleChildNode(PVNode node);
  PVNode GetLastVisibleChildNode(PVNode node);
  PVNode GetLastVisibleChildNodeNoInit(PVNode node) const;
  PVNode GetLastVisibleNode(PVNode node = nullptr);
  PVNode GetLastVisibleNodeNoInit(PVNode node = nullptr) const;
  PVNode GetNextVisibleNode(PVNode node);
  PVNode GetNextVisibleNodeNoInit(PVNode node) const;
  PVNode GetPreviousVisibleNode(PVNode node);
  PVNode GetPreviousVisibleNodeNoInit(PVNode node) const;
  PVNode GetVisibleAncestor(PVNode node) const;
  PVNode GetTopRowNode();
  PVNode GetFirstSelectedNode();
  PVNode GetNextSelectedNode(PVNode node);
  PVNode GetFirstCutCopyNode();
  PVNode GetNextCutCopyNode(PVNode node);
  TNodeArray GetSortedSelectionList(bool resolve) const;
  TNodeArray GetSortedCutCopyList(bool resolve) const;
  bool HasLaterVisibleSibling(PVNode node) const;
  bool IsFirstShownChild(PVNode parent, PVNode node) const;
  bool IsLastShownChild(PVNode parent, PVNode node) const;

  // ---- selection, focus, checks ----
  int SelectionCount() const { return FSelectionCount; }
  const TNodeArray& SelectionArray() const { return FSelection; }
  int SelectionLevel() const { return FSelectionLevel; }
  PVNode RangeAnchor() const { return FRangeAnchor; }
  bool FindInSelection(PVNode node, int& index, int high = -1, int low = -1) const;
  // Adds nodes under the selection constraints without a change report;
  // answers whether any was added.
  bool AddNodesToSelection(PVNode* nodes, int count, bool forceInsert);
  bool AddToSelection(PVNode node);
  bool AddToSelection(PVNode* nodes, int count, bool forceInsert);
  void RemoveFromSelection(PVNode node);
  void MarkForRemoval(PVNode node);
  void EmptySelection();
  void ResetRangeAnchor();
  void DeselectAll();
  bool Selected(PVNode node) const { return node && node->Has(nsSelected); }
  void SelectNode(PVNode node, bool value);
  void SelectAllNodes(bool visibleOnly);
  void SelectRange(PVNode start, PVNode finish, bool addOnly);
  void HandleClickSelection(PVNode lastFocused, PVNode newNode, bool shift, bool ctrl, bool dragPending);
  // Applies the move of a rubber band from oldRect to newRect (content
  // co-ordinates) while tsDrawSelecting is set: rows that enter or leave it
  // are selected or deselected (flipped with toggle); answers whether any did.
  bool HandleRubberBand(const TRect& oldRect, const TRect& newRect, bool toggle);
  PVNode FocusedNode() const { return FFocusedNode; }
  void FocusNode(PVNode node);
  virtual void MoveFocus(PVNode node, bool ask);
  TColumnIndex FocusedColumn() const { return FFocusedColumn; }
  void FocusColumn(TColumnIndex column);
  PVNode HotNode() const { return FHotNode; }
  void SetHotNode(PVNode node);
  PVNode DropTargetNode() const { return FDropTargetNode; }
  void SetDropTargetNode(PVNode node) { FDropTargetNode = node; }
  TNodeCheckType CheckType(PVNode node) const { return node ? TNodeCheckType(node->NodeCheckType) : ncNone; }
  void SetCheckType(PVNode node, TNodeCheckType value);
  TCheckState CheckState(PVNode node) const { return node ? TCheckState(node->CheckStatus) : csUncheckedNormal; }
  // The public check-state write: asks nothing, propagates.
  void SetCheckState(PVNode node, TCheckState value);
  virtual TCheckState NextCheckStateFor(TNodeCheckType checkType, TCheckState current);
  virtual bool AskCheckChange(PVNode node, TCheckState& newState);
  virtual void ApplyCheckClick(PVNode node, TCheckState newState);
  bool SetNodeCheckState(PVNode node, TCheckState newState);
  bool UpdateParentCheckState(PVNode node, TCheckState newState);

  // ---- brackets, deletion, expansion, sorting, editing ----
  void BeginUpdate() { BeginBulkUpdate(); }
  void EndUpdate() { EndBulkUpdate(); }
  void BeginBulkUpdate();
  void EndBulkUpdate();
  virtual void ClearTree();
  void Clear() { ClearTree(); }
  void RemoveChildren(PVNode node, bool resetHasChildren);
  void DeleteChildren(PVNode node, bool resetHasChildren = false) { RemoveChildren(node, resetHasChildren); }
  void RemoveNode(PVNode node, bool reindex = true);
  void DeleteNode(PVNode node, bool reindex = true) { RemoveNode(node, reindex); }
  virtual void RemoveSelectedNodes();
  void ToggleExpansion(PVNode node);
  void ToggleNode(PVNode node) { ToggleExpansion(node); }
  virtual void CollapseEverything(PVNode node);
  virtual void ExpandEverything(PVNode node);
  virtual void UninitializeNode(PVNode node);
  virtual void SortChildren(PVNode node, TColumnIndex column, TSortDirection direction, bool doInit);
  void SortWholeTree(TColumnIndex column, TSortDirection direction, bool doInit);
  virtual bool StartNodeEdit(PVNode node, TColumnIndex column);
  bool CommitNodeEdit();
  bool CancelNodeEdit();
  bool EditInProgress() const { return (FStates & tsEditing) != 0; }
  bool RubberBandActive() const { return (FStates & (tsDrawSelPending | tsDrawSelecting)) != 0; }
  TColumnIndex EditColumn() const { return FEditColumn; }
  // The header's sort settings; automatic sorting uses them.
  TColumnIndex SortColumn() const { return FHeader->SortColumn(); }
  void SetSortColumn(TColumnIndex c) { FHeader->SetSortColumn(c); }
  TSortDirection SortDirection() const { return FHeader->SortDirection(); }
  void SetSortDirection(TSortDirection d) { FHeader->SetSortDirection(d); }

  // ---- header and columns ----
  TVTHeader* Header() const { return FHeader.get(); }
  // The header's rectangle in window co-ordinates (empty while hidden); a
  // tree without a window puts it at the top left.
  TRect HeaderRect() const;
  // The client area's top-left in window co-ordinates.
  TPoint ClientOriginInWindow() const;
  bool IsLoadingTree() const { return (ComponentState() & csLoading) != 0; }
  // A column changed its width: rows, scroll bar, repaint, editor, event.
  virtual void DoColumnResize(TColumnIndex column);
  virtual void DoHeaderClick(TColumnIndex column, TMouseButton button, TShiftState shift, int x, int y);
  // The main column changed: an edit in progress ends.
  virtual void MainColumnChanged();
  // The reading direction of a cell and its alignment as shown: the
  // column's, or the tree's without one; right-to-left mirrors the alignment.
  void CellDirection(TColumnIndex column, TBiDiMode& bidi, TAlignment& alignment) const;
  // The columns a row is painted in, in position order; one entry of
  // ColumnNone without columns.
  std::vector<TColumnIndex> PaintColumns() const;
  void StartTimer(UINT id, unsigned ms);
  void StopTimer(UINT id);

  // ---- hints ----
  TVTHintMode HintMode() const { return FHintMode; }
  void SetHintMode(TVTHintMode value) { FHintMode = value; }
  THintAnimationType HintAnimation() const { return FHintAnimation; }
  void SetHintAnimation(THintAnimationType value) { FHintAnimation = value; }
  // The animation a hint gets: the system's choice resolved.
  THintAnimationType EffectiveHintAnimation() const;
  const TRect& LastHintRect() const { return FLastHintRect; }
  void ClearLastHintRect() { FLastHintRect = {}; }
  TVTHintData& ActiveHintRecord() { return FActiveHintRecord; }
  // The texts the hint window shows for a node when no text was preset.
  virtual std::wstring NodeHintText(PVNode node, TColumnIndex column);
  virtual std::wstring NodeTooltipText(PVNode node, TColumnIndex column);
  // Answers the platform's hint request (CM_HINTSHOW); 0: show.
  LRESULT HintShow(THintInfo& info);

  // ---- keyboard and mouse ----
  TVTIncrementalSearch IncrementalSearch() const { return FIncrementalSearch; }
  void SetIncrementalSearch(TVTIncrementalSearch value);
  TVTSearchDirection IncrementalSearchDirection() const { return FSearchDirection; }
  void SetIncrementalSearchDirection(TVTSearchDirection value) { FSearchDirection = value; }
  TVTSearchStart IncrementalSearchStart() const { return FSearchStart; }
  void SetIncrementalSearchStart(TVTSearchStart value) { FSearchStart = value; }
  unsigned IncrementalSearchTimeout() const { return FSearchTimeout; }
  void SetIncrementalSearchTimeout(unsigned value) { FSearchTimeout = value; }
  const std::wstring& SearchBuffer() const { return FSearchBuffer; }
  PVNode LastSearchNode() const { return FLastSearchNode; }
  bool WantTabs() const { return FWantTabs; }
  void SetWantTabs(bool value) { FWantTabs = value; }
  unsigned EditDelay() const { return FEditDelay; }
  void SetEditDelay(unsigned value) { FEditDelay = value; }
  PVNode CheckNode() const { return FCheckNode; }
  TCheckState PendingCheckState() const { return FPendingCheckState; }
  TPoint ClickPoint() const { return FClickPoint; }
  // One step of the type-ahead search with the character c (0: only the
  // timer restarts).
  void DoIncrementalSearchStep(wchar_t c);
  // Focuses a cell; an edit in progress ends when the focus really moved.
  void FocusCell(PVNode node, TColumnIndex column);

  // ---- geometry ----
  int OffsetX() const { return FOffsetX; }
  int OffsetY() const { return FOffsetY; }
  void SetOffsetX(int value);
  void SetOffsetY(int value);
  // Moves the content to (x, y) (both zero or negative), clamped to the
  // ranges; answers whether anything moved.
  virtual bool SetScrollOffsets(int x, int y);
  int RangeX() const { return FRangeX; }
  int RangeY() const { return FRangeY; }
  PVNode GetNodeAtPosition(int y, bool relative, int* nodeTop = nullptr);
  TRect GetNodeRect(PVNode node, TColumnIndex column, bool textOnly, bool unclipped = false);
  TRect GetDisplayRect(PVNode node, TColumnIndex column, bool textOnly, bool unclipped = false) {
    return GetNodeRect(node, column, textOnly, unclipped);
  }
  void LocateAtPoint(int x, int y, bool relative, THitTestResult& hitInfo);
  void GetHitTestInfoAt(int x, int y, bool relative, THitTestResult& hitInfo) { LocateAtPoint(x, y, relative, hitInfo); }
  // The last column a cell's text runs on into: with toAutoSpanColumns a
  // left-to-right text takes in the following shown columns that are empty
  // for the node; otherwise the column itself.
  TColumnIndex LastSpannedColumn(PVNode node, TColumnIndex column);
  virtual void InvalidateNodeRow(PVNode node);
  void InvalidateNode(PVNode node) { InvalidateNodeRow(node); }
  void InvalidateBelowNode(PVNode node);
  void InvalidateColumnArea(TColumnIndex column);
  void RedrawNode(PVNode node);
  void SetTopVisibleNode(PVNode node);
  PVNode TopNode() { return GetTopRowNode(); }
  void SetTopNode(PVNode node) { SetTopVisibleNode(node); }
  bool ScrollNodeIntoView(PVNode node, bool center, bool horizontally = false);
  int GetColumnContentWidth(TColumnIndex column);
  // The content's width without header columns: the widest of the rows
  // shown from the top row down, with the margins.
  int WidestVisibleExtent();
  virtual void RefreshScrollBars(bool doRepaint);
  // Client size used by geometry; a tree without a window may be given one
  // (for layout without a window).
  int TreeClientWidth() const;
  int TreeClientHeight() const;

  // ---- appearance ----
  TCustomVTreeOptions* TreeOptions() const { return FOptions.get(); }
  int Indent() const { return FIndent; }
  void SetIndent(int value);
  int Margin() const { return FMargin; }
  void SetMargin(int value);
  int TextMargin() const { return FTextMargin; }
  void SetTextMargin(int value);
  TCustomImageList* Images() const { return FImages; }
  void SetImages(TCustomImageList* value);
  TCustomImageList* StateImages() const { return FStateImages; }
  void SetStateImages(TCustomImageList* value);
  TCustomImageList* CheckImages() const;
  TVTCheckImageKind CheckImageKind() const { return FCheckImageKind; }
  void SetCheckImageKind(TVTCheckImageKind value);
  TCustomImageList* CustomCheckImages() const { return FCustomCheckImages; }
  void SetCustomCheckImages(TCustomImageList* value);
  const TVTColors& Colors() const { return FColors; }
  using TCustomControl::SetColor;
  void SetColor(TVTColorIndex index, TColor value);
  // All colours at once (one repaint, none inside an update bracket).
  void SetColors(const TVTColors& value);
  TScrollBarOptions& ScrollBarOptions() { return FScrollBarOptions; }
  // The input method the tree asks for while it has the focus, and the
  // name of the one to use; kept for the owner and copied with the settings.
  TImeMode ImeMode() const { return FImeMode; }
  void SetImeMode(TImeMode value) { FImeMode = value; }
  const std::string& ImeName() const { return FImeName; }
  void SetImeName(const std::string& value) { FImeName = value; }
  // Copies the settings of another tree (not its nodes); a read-only tree
  // takes nothing.
  void Assign(const TPersistent& source) override;
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment value);
  unsigned AutoExpandDelay() const { return FAutoExpandDelay; }
  void SetAutoExpandDelay(unsigned value) { FAutoExpandDelay = value; }
  unsigned AutoScrollDelay() const { return FAutoScrollDelay; }
  // bsSingle: a client edge with Ctl3D, a plain border without; bsNone: none.
  TBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle value);
  void SetAutoScrollDelay(unsigned value) { FAutoScrollDelay = value; }
  unsigned AutoScrollInterval() const { return FAutoScrollInterval; }
  void SetAutoScrollInterval(unsigned value) { FAutoScrollInterval = std::clamp(value, 1u, 1000u); }
  // Auto-scroll near the window's edges and auto-expand under a dragged
  // object: directions still scrolled (sd* bits), the step of each timer.
  enum : unsigned { sdLeft = 1, sdUp = 2, sdRight = 4, sdDown = 8 };
  unsigned ScrollDirections() const { return FScrollDirections; }
  unsigned ScrollDirectionsAt(int x, int y);
  bool MayAutoScroll() const;
  void AutoScrollAt(int x, int y);
  void AutoScrollTimerExpired();
  void AutoExpandTimerExpired();
  // Set by the drop target's side from an OLE drag's entering the tree to its
  // leaving or dropping; entering restarts the auto-scroll delay.
  bool IsOleDropTarget() const { return FIsOleDropTarget; }
  void SetOleDropTarget(bool value) {
    FIsOleDropTarget = value;
    if (value)
      FAutoScrollStart = 0;
  }
  // Wheel panning: the middle button marks an origin (ClickPoint) with a small
  // window; the pointer's distance from it sets the speed.
  bool IsWheelPanning() const { return (FStates & (tsWheelPanning | tsWheelScrolling)) != 0; }
  void StartWheelPanning(TPoint position);
  void StopWheelPanning();
  // The cursor for the pointer at (x, y) while panning.
  void UpdatePanningCursor(int x, int y);
  HWND PanWindow() const { return FPanWindow; }
  HCURSOR PanCursor() const { return FPanCursor; }
  // The cursor over the client area; the caller presets it.
  std::function<void(TBaseVTree*, TCursor& Cursor)> OnGetCursor;
  TVTNodeAttachMode DefaultPasteMode() const { return FDefaultPasteMode; }
  void SetDefaultPasteMode(TVTNodeAttachMode value) { FDefaultPasteMode = value; }
  int DragHeight() const { return FDragHeight; }
  void SetDragHeight(int value) { FDragHeight = value; }
  int DragWidth() const { return FDragWidth; }
  void SetDragWidth(int value) { FDragWidth = value; }
  TCursor HotCursor() const { return FHotCursor; }
  void SetHotCursor(TCursor value) { FHotCursor = value; }
  unsigned SelectionCurveRadius() const { return FSelectionCurveRadius; }
  void SetSelectionCurveRadius(unsigned value);
  TVTLineStyle LineStyle() const { return FLineStyle; }
  void SetLineStyle(TVTLineStyle value);
  TVTLineMode LineMode() const { return FLineMode; }
  void SetLineMode(TVTLineMode value);
  TVTButtonStyle ButtonStyle() const { return FButtonStyle; }
  void SetButtonStyle(TVTButtonStyle value);
  TVTButtonFillMode ButtonFillMode() const { return FButtonFillMode; }
  void SetButtonFillMode(TVTButtonFillMode value);
  TVTNodeAlignment NodeAlignment() const { return FNodeAlignment; }
  void SetNodeAlignment(TVTNodeAlignment value);
  // Milliseconds of the expand and collapse slide; 0 switches it off.
  unsigned AnimationDuration() const { return FAnimationDuration; }
  void SetAnimationDuration(unsigned value);
  // Calls step (Step, StepSize) about steps times within duration
  // milliseconds, then once with (0, 0); nothing while an animation runs or
  // for a zero duration. A step that answers false ends it early.
  void RunAnimation(int steps, int duration, const std::function<bool(int step, int stepSize)>& step);
  unsigned ChangeDelay() const { return FChangeDelay; }
  void SetChangeDelay(unsigned value) { FChangeDelay = value; }
  // Paints the rows of the content rectangle window (content co-ordinates)
  // onto canvas at target.
  void PaintTree(TCanvas* canvas, const TRect& window, TPoint target,
                 TRowPaintOptions rowOptions = WindowPaintOptions);
  int SelectionBlendFactor() const { return FSelectionBlendFactor; }
  void SetSelectionBlendFactor(int value) { FSelectionBlendFactor = value; }
  TDropMode LastDropMode() const { return FLastDropMode; }
  void SetLastDropMode(TDropMode mode) { FLastDropMode = mode; }
  // Builds the line image of a node: one entry per level, from the root's
  // level down to the node's own.
  void DetermineLineImage(PVNode node, TLineImage& image);
  int CheckImageIndex(PVNode node);
  // Draws a node's normal (with its overlay) or state image at (x, y):
  // disabled, ghosted, blended for a selected or cut node, as the options say.
  void DrawNodeImage(TCanvas* canvas, PVNode node, TVTImageKind kind, TCustomImageList* images, int index,
                     bool ghosted, int x, int y, bool doOverlay);

  // ---- state and events ----
  void SwitchStates(TVTreeStates enter, TVTreeStates leave);
  void ReportChange(PVNode node);
  void ReportStructureChange(PVNode node, TChangeReason reason);
  PVNode PendingChangeNode() const { return FPendingChangeNode; }
  PVNode PendingStructureNode() const { return FPendingStructureNode; }
  TChangeReason PendingStructureReason() const { return FPendingStructureReason; }

  TVTInitNodeEvent OnInitNode;
  TVTInitChildrenEvent OnInitChildren;
  TVTFreeNodeEvent OnFreeNode;
  TVTChangeEvent OnResetNode;
  TVTGetNodeDataSizeEvent OnGetNodeDataSize;
  TVTMeasureItemEvent OnMeasureItem;
  TVTChangeEvent OnChange;
  TVTStructureChangeEvent OnStructureChange;
  TVTUpdatingEvent OnUpdating;
  TVTStateChangeEvent OnStateChange;
  TVTCheckChangingEvent OnChecking;
  TVTChangeEvent OnChecked;
  TVTChangingEvent OnCollapsing;
  TVTChangeEvent OnCollapsed;
  TVTChangingEvent OnExpanding;
  TVTChangeEvent OnExpanded;
  TVTCompareEvent OnCompareNodes;
  TVTFocusChangingEvent OnFocusChanging;
  TVTFocusChangeEvent OnFocusChanged;
  TVTHotNodeChangeEvent OnHotChange;
  TVTEditChangingEvent OnEditing;
  TVTEditChangeEvent OnEdited;
  TVTEditCancelEvent OnEditCancelled;
  TVTCreateEditorEvent OnCreateEditor;
  TVTGetImageEvent OnGetImageIndex;
  TVTScrollEvent OnScroll;
  TVTPaintEvent OnBeforePaint;
  TVTPaintEvent OnAfterPaint;
  TVTBackgroundPaintEvent OnPaintBackground;
  TVTBeforeItemEraseEvent OnBeforeItemErase;
  TVTAfterItemEraseEvent OnAfterItemErase;
  TVTBeforeItemPaintEvent OnBeforeItemPaint;
  TVTAfterItemPaintEvent OnAfterItemPaint;
  TVTCellPaintEvent OnBeforeCellPaint;
  TVTCellPaintEvent OnAfterCellPaint;
  TVTGetLineStyleEvent OnGetLineStyle;
  TVTGetCellIsEmptyEvent OnGetCellIsEmpty;
  TVTIncrementalSearchEvent OnIncrementalSearch;
  TVTDragAllowedEvent OnDragAllowed;
  TVTKeyActionEvent OnKeyAction;
  TVTNodeCopyingEvent OnNodeCopying;
  TVTNodeCopiedEvent OnNodeCopied;
  TVTNodeCopyingEvent OnNodeMoving;
  TVTNodeCopiedEvent OnNodeMoved;
  TVTPopupEvent OnGetPopupMenu;
  std::function<void(TBaseVTree*, PVNode, TColumnIndex, int& HelpContext)> OnGetHelpContext;
  TVTHeaderClickEvent OnHeaderClick;
  TVTHeaderClickEvent OnHeaderDblClick;
  TVTHeaderMouseEvent OnHeaderMouseDown;
  TVTHeaderMouseEvent OnHeaderMouseUp;
  TVTHeaderMouseMoveEvent OnHeaderMouseMove;
  TVTHeaderDraggingEvent OnHeaderDragging;
  TVTHeaderDraggedEvent OnHeaderDragged;
  TVTHeaderDraggedOutEvent OnHeaderDraggedOut;
  TVTGetHeaderCursorEvent OnGetHeaderCursor;
  TVTHeaderPaintEvent OnHeaderDraw;
  // With hoOwnerDraw and both assigned: the owner names the parts of each
  // button (and of the background) it paints, then paints them.
  TVTHeaderPaintQueryElementsEvent OnHeaderDrawQueryElements;
  TVTAdvancedHeaderPaintEvent OnAdvancedHeaderDraw;
  std::function<void(TVTHeader*, TColumnIndex)> OnColumnResize;
  std::function<void(TBaseVTree*, TColumnIndex, TShiftState)> OnColumnClick;
  std::function<void(TBaseVTree*, TColumnIndex, TShiftState)> OnColumnDblClick;

  // ---- moving nodes, node streams, the clipboard (VTStreams.cpp, VTClipboard.cpp) ----
  // Moves source (or, with childrenOnly, its children) to target with mode;
  // into another tree the nodes travel as node records.
  void MoveNode(PVNode source, PVNode target, TVTNodeAttachMode mode, bool childrenOnly);
  virtual void SaveTreeToStream(TStream& stream, PVNode node = nullptr);
  // Clears the tree, then reads a tree stream; EVTreeError on bad data (the
  // nodes read so far stay).
  virtual void LoadTreeFromStream(TStream& stream);
  virtual void LoadTreeFromFile(const std::string& fileName);
  void StoreNode(TStream& stream, PVNode node);
  // Levels node records may nest: the reader takes no more, and a branch
  // deeper than this is refused before anything of it is written, cut or
  // moved, so every saved tree reads back.
  static constexpr uint32_t MaxRecordDepth = 1000;
  // Raises EVTreeError when the records of node (the whole tree for null)
  // would nest deeper than MaxRecordDepth.
  void CheckRecordDepth(PVNode node) const;
  virtual void StoreNodeChunks(TStream& stream, PVNode node);
  // Chunks a descendant adds to a node's record, between the base chunk and
  // the owner's data (none in the base tree).
  virtual void StoreDescendantChunks(TStream& stream, PVNode node) {}
  // Reads one node record (its end at most limit) into a new node linked at
  // destination with mode; answers the node.
  PVNode LoadNodeChunks(TStream& stream, int version, PVNode destination, TVTNodeAttachMode mode, int64_t limit);
  // One chunk of a record (not the base chunk); answers whether it was
  // understood. The stream is set to the chunk's end afterwards whatever it read.
  virtual bool LoadChunk(TStream& stream, int version, PVNode node, int chunkType, int chunkSize);
  void SkipNodeData(TStream& stream);
  // LoadNodeChunks, then the fully-visible count and the selection follow
  // the states read.
  PVNode LoadNodeInto(TStream& stream, int version, PVNode destination, TVTNodeAttachMode mode, int64_t limit);
  static void FinishChunk(TStream& stream, int64_t startPos, int64_t endPos);
  void MarkSelectionForTransfer();
  void CancelCutOrCopy();
  void CompleteCut();
  virtual void CopySelectionToClipboard();
  virtual void CutSelectionToClipboard();
  virtual bool PasteFromClipboard();
  bool ProcessTreeData(TBaseVTree* sourceTree, IDataObject* dataObject, PVNode targetNode, TVTNodeAttachMode mode,
                       bool optimized);
  // The node records of nodes (each with its subtree), one after the other.
  std::string NodeRecords(const TNodeArray& nodes);
  // "VTree Data" for the clipboard (the cut/copy set) or a drag (the
  // selection); other formats go to OnRenderOLEData.
  virtual HRESULT RenderNativeFormat(const FORMATETC& format, STGMEDIUM& medium, bool forClipboard);
  // The formats this tree offers, in order of preference.
  void NativeClipboardFormats(std::vector<FORMATETC>& formats);
  // The descriptions of the registered formats the tree may offer; empty
  // allows all. Setting clears the list and adds each supported description.
  TClipboardFormats& ClipboardFormats() { return FClipboardFormats; }
  const TClipboardFormats& ClipboardFormats() const { return FClipboardFormats; }
  void SetClipboardFormats(const TStrings& value);
  // The tree of this process that supplied a data object, or nil.
  static TBaseVTree* SourceTreeOf(IDataObject* dataObject);
  // The data object this tree has on the clipboard now, or nil.
  IDataObject* ClipboardDataObject() const { return FClipboardData; }
  std::function<void(TBaseVTree*, PVNode, TStream&)> OnSaveNode;
  std::function<void(TBaseVTree*, PVNode, TStream&)> OnLoadNode;
  std::function<void(TBaseVTree*, const FORMATETC&, STGMEDIUM&, bool ForClipboard, HRESULT& Result)> OnRenderOLEData;
  std::function<void(TBaseVTree*, std::vector<FORMATETC>& Formats)> OnGetUserClipboardFormats;
  std::function<void(TBaseVTree*, IDataObject*& DataObject)> OnCreateDataObject;
  // Live data objects of this tree tell it they are gone (VTClipboard.cpp).
  void DataObjectGone(IDataObject* dataObject);
  void DataObjectMade(TVTDataObject* dataObject);
  // A tree that goes renders what it has on the clipboard into it and cuts
  // every data object loose (a descendant calls it first, so that its own
  // formats are rendered too).
  void ReleaseTransfers();

  // ---- drag and drop (VTDragDrop.cpp) ----
  TVTDragType DragType() const { return FDragType; }
  void SetDragType(TVTDragType value) { FDragType = value; }
  TDragOperations DragOperations() const { return FDragOperations; }
  void SetDragOperations(TDragOperations value) { FDragOperations = value; }
  TVTDragImageKind DragImageKind() const { return FDragImageKind; }
  void SetDragImageKind(TVTDragImageKind value) { FDragImageKind = value; }
  TDropMode DropMode() const { return FLastDropMode; }
  // The sorted selection of the running OLE drag.
  const TNodeArray& DragSelection() const { return FDragSelection; }
  // The tree's drag manager (its drop target and drop source), made on
  // first use.
  IVTDragManager* ObtainDragManager();
  // Arms a drag (or, immediate, starts it from the last click); threshold
  // below 0: the system's.
  void BeginDragOperation(bool immediate, int threshold);
  bool IsDragging() const;
  // Runs an OLE drag of the selection, started at the client point p.
  void DoDragging(TPoint p);
  // The drop target's steps; points on the screen, effects DROPEFFECT_ values.
  HRESULT DragEntered(DWORD keyState, TPoint pt, DWORD& effect);
  HRESULT DragMovedOver(TBaseVTree* source, DWORD keyState, TDragState state, TPoint pt, DWORD& effect);
  void DragLeft();
  HRESULT DropAt(IDataObject* dataObject, DWORD keyState, TPoint pt, DWORD& effect);
  DWORD ProposeDropEffect(TBaseVTree* source, TShiftState shift, TPoint pt, DWORD allowed);
  // The drop target node with children is expanded (the auto-expand timer).
  void ExpandDropTarget();
  // Accept: the owner's verdict on a drag over the tree.
  std::function<void(TBaseVTree*, TBaseVTree* Source, TShiftState, TDragState, TPoint Pt, TDropMode, DWORD& Effect,
                     bool& Accept)>
      OnDragOver;
  std::function<void(TBaseVTree*, TBaseVTree* Source, IDataObject*, const std::vector<CLIPFORMAT>& Formats,
                     TShiftState, TPoint Pt, DWORD& Effect, TDropMode)>
      OnDragDrop;
  std::function<void(TBaseVTree*, IVTDragManager*& DragManager)> OnCreateDragManager;
  std::function<void(TBaseVTree*)> OnStartDrag;
  std::function<void(TBaseVTree*, DWORD Effect)> OnEndDrag;
  // The platform's in-process drag (dtVCL): started through the tree's own
  // drag start; as its target the tree takes the platform's drag messages.
  void BeginDrag(bool immediate, int threshold = -1) override { BeginDragOperation(immediate, threshold); }
  PVNode PlatformDropNode() const { return FPlatformDropNode; }
  DWORD PlatformDropEffect() const { return FPlatformDropEffect; }
  // The half-transparent image of the dragged nodes (hotSpot: the client
  // point the drag starts at); nil before the first OLE drag.
  void PrepareDragImage(TPoint hotSpot, IDataObject* dataObject);
  TVTDragImage* NodeDragImage() const { return FNodeDragImage.get(); }

protected:
  void DoDragMsg(TMessage& msg) override;
  void DoStartDrag(TDragObject*& dragObject) override;
  void DoEndDrag(TObject* target, int x, int y) override;

public:


protected:
  void Paint() override;
  // Dispatchers of events the input, clipboard and drag handling raise.
  virtual bool DoGetCellIsEmpty(PVNode node, TColumnIndex column);
  virtual int DoIncrementalSearch(PVNode node, const std::wstring& text);
  virtual bool DoDragAllowed(PVNode node, TColumnIndex column);
  virtual bool DoKeyAction(WORD& charCode, TShiftState& shift);
  virtual bool DoNodeCopying(PVNode node, PVNode target);
  virtual void DoNodeCopied(PVNode node);
  virtual bool DoNodeMoving(PVNode node, PVNode target);
  virtual void DoNodeMoved(PVNode node);
  // The menu for a node (asked of the node, then of its ancestors while the
  // handler lets it), or for no node.
  virtual TPopupMenu* DoGetPopupMenu(PVNode node, TColumnIndex column, TPoint p);
  void HandleMessage(TMessage& msg) override;
  void KeyDown(WORD& key, TShiftState shift) override;
  bool DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos) override;
  void KeyUp(WORD& key, TShiftState shift) override;
  // The window's mouse, keyboard, frame and header messages; true: handled.
  bool HandleInputMessage(TMessage& msg);
  virtual void HandleMouseDown(TMessage& msg, const THitTestResult& hit);
  virtual void HandleMouseUp(TMessage& msg, const THitTestResult& hit);
  virtual void HandleMouseDblClick(TMessage& msg, const THitTestResult& hit);
  virtual void HandleHotTrack(int x, int y);
  // Pops up the menu the owner gives for a node and column at a client point.
  void ShowPopupFor(PVNode node, TColumnIndex column, TPoint p);
  // The part of a cell under x (relative to the cell's left edge).
  void LocateCellPart(THitTestResult& hit, int x, TAlignment alignment, int cellWidth);
  void CreateParams(TCreateParams& params) override;
  void ChangeScale(int m, int d) override;
  void BiDiModeChanged();
  void CreateWnd() override;
  void Loaded() override;
  // Form storage: "Columns", and the option set of older forms ("Options").
  void DefineStoredProperties(TFiler& filer) override;
  void ReadOldOptions(TReader& reader);
  void Notification(TComponent* component, TOperation operation) override;

  // A descendant's own options class replaces the base one (before any
  // option is set).
  void SetTreeOptionsObject(std::unique_ptr<TCustomVTreeOptions> options) { FOptions = std::move(options); }
  virtual void ReleaseNode(PVNode node);
  // Dispatchers: each supplies the defaults of its out parameters.
  virtual void DoInitNode(PVNode parent, PVNode node, TVTInitialStates& states);
  virtual void DoInitChildren(PVNode node, uint32_t& childCount);
  virtual void DoFreeNode(PVNode node);
  virtual void DoReset(PVNode node);
  virtual int DoGetNodeDataSize();
  virtual void DoMeasureItem(TCanvas* canvas, PVNode node, int& height);
  virtual void DoChange(PVNode node);
  virtual void DoStructureChange(PVNode node, TChangeReason reason);
  virtual void DoUpdating(TVTUpdateState state);
  virtual void DoStateChange(TVTreeStates enter, TVTreeStates leave);
  virtual bool DoChecking(PVNode node, TCheckState& newState);
  virtual void DoChecked(PVNode node);
  virtual bool DoCollapsing(PVNode node);
  virtual void DoCollapsed(PVNode node);
  virtual bool DoExpanding(PVNode node);
  virtual void DoExpanded(PVNode node);
  virtual int DoCompare(PVNode node1, PVNode node2, TColumnIndex column);
  virtual bool DoFocusChanging(PVNode oldNode, PVNode newNode, TColumnIndex oldColumn, TColumnIndex newColumn);
  virtual void DoFocusChange(PVNode node, TColumnIndex column);
  virtual void DoHotChange(PVNode oldNode, PVNode newNode);
  virtual bool DoEditing(PVNode node, TColumnIndex column);
  virtual void DoEdited(PVNode node, TColumnIndex column);
  virtual void DoCanEdit(PVNode node, TColumnIndex column, bool& allowed);
  virtual std::shared_ptr<IVTEditLink> DoCreateEditor(PVNode node, TColumnIndex column);
  virtual int DoGetImageIndex(PVNode node, TVTImageKind kind, TColumnIndex column, bool& ghosted);
  virtual void DoScroll(int deltaX, int deltaY);
  virtual bool MayEditCell(PVNode node, TColumnIndex column);
  virtual void BeginCellEdit();
  // Places the editor over the edited cell (with toGridExtensions widened
  // to the cell's far side).
  void FitEditorToCell();
  virtual bool FinishCellEdit();
  virtual bool AbortCellEdit();
  // The width the node's content needs in a column (the base tree shows no
  // content of its own).
  virtual int NodeContentWidth(PVNode node, TColumnIndex column, TCanvas* canvas) { return 0; }
  // The text that stands for a node outside the tree (tree-view queries);
  // the base tree has none.
  virtual std::wstring NodeText(PVNode node) { return {}; }
  // Paints a cell's content (the base tree paints nothing).
  virtual void DoPaintNode(TVTPaintInfo& info) {}

private:
  friend class TCustomVTreeOptions;
  void BuildRootNode();
  // Asks the owner for the data size once, before the first node is made.
  void SettleNodeDataSize();
  // Unlinks and frees the untouched nodes that end parent's list (at most
  // limit), without making them: shown leaves nothing refers to, never
  // initialised. Answers how many went (0: the last node is not such a
  // one); the caller keeps the parent's counts.
  uint32_t DropUntouchedTail(PVNode parent, uint32_t limit, uint16_t& height);
  uint32_t NodeBlockSize() const;
  void ResizeChildList(PVNode node, uint32_t newCount);
  uint32_t CountVisibleDescendants(PVNode node) const;
  void RecomputeAllChildrenHidden(PVNode parent);
  void ForgetNode(PVNode node);
  void FireChange();
  void FireStructureChange();
  bool IsDestroying() const { return FDestroying || (ComponentState() & csDestroying) != 0; }
  bool IsLoading() const { return (ComponentState() & csLoading) != 0; }
  bool ReadOnly() const;
  void PackSelection();
  void InsertSortedIntoSelection(TNodeArray& nodes);
  int MainColumnContentStart(PVNode node, int level);
  void AnimateToggle(bool expand, const TRect& scrollRect, int distance);
  // The area below the last row (target r; content = target + shift), and
  // the rubber band over a buffer whose pixel (0, 0) is the point origin.
  void PaintBelowRows(HDC target, const TRect& r, TPoint shift, TRowPaintOptions rowOptions, TBitmap* picture,
                      const uint8_t* lineBits, const TRect* frame);
  void DrawSelectionFrame(HDC dc, TPoint origin, const TRect& selection, const TRect& target);
  void DrawThemedCheck(HDC dc, int index, int x, int y);

  PVNode FRoot = nullptr;
  TVTNodePool FPool;
  uint32_t FInternalDataSize = 0;
  int FNodeDataSize = -1;
  uint32_t FDefaultNodeHeight = 18;
  uint32_t FUpdateCount = 0;
  TVTreeStates FStates = 0;
  PVNode FFocusedNode = nullptr;
  TColumnIndex FFocusedColumn = ColumnNone;
  TColumnIndex FEditColumn = ColumnNone;
  PVNode FHotNode = nullptr;
  PVNode FDropTargetNode = nullptr;
  PVNode FPlatformDropNode = nullptr;
  std::unique_ptr<TVTDragImage> FNodeDragImage;
  DWORD FPlatformDropEffect = 0;
  PVNode FRangeAnchor = nullptr;
  TNodeArray FSelection;
  int FSelectionCount = 0;
  int FSelectionLevel = -1;
  TNodeArray FTempNodes;
  TCache FPositionCache;
  uint32_t FCacheStartIndex = 0;
  bool FCacheHasClosing = false;
  bool FDestroying = false;
  bool FInScrollRefresh = false;
  uint32_t FRunningTimers = 0; // bit per timer id started and not stopped
  int FCacheHold = 0; // while above 0 (a batch of deletions) neither the anchors nor the window are refreshed
  std::atomic<bool> FStopValidationFlag{false}; // tsStopValidation, for the validator's thread
  TRect FSelectionRect; // the rubber band, in content co-ordinates
  uint32_t FFullyVisibleCount = 0;
  int FOffsetX = 0;
  int FOffsetY = 0;
  int FRangeX = 0;
  int FRangeY = 0;
  PVNode FPendingChangeNode = nullptr;
  PVNode FPendingStructureNode = nullptr;
  TChangeReason FPendingStructureReason = crIgnore;
  unsigned FChangeDelay = 0;
  std::unique_ptr<TVTHeader> FHeader;
  TComPtr<IDropTarget> FOleDropTarget;
  std::unique_ptr<TPicture> FBackground = std::make_unique<TPicture>();
  int FBackgroundOffsetX = 0;
  int FBackgroundOffsetY = 0;
  TVTDrawSelectionMode FDrawSelectionMode = smDottedRectangle;
  std::unique_ptr<TDropTargetLink> FOleDropLink;
  TScrollBarOptions FScrollBarOptions{this};
  TClipboardFormats FClipboardFormats{this};
  TAlignment FAlignment = taLeftJustify;
  TImeMode FImeMode = imDontCare;
  std::string FImeName;
  unsigned FAutoExpandDelay = 1000;
  unsigned FAutoScrollDelay = 1000;
  unsigned FAutoScrollInterval = 1;
  TBorderStyle FBorderStyle = bsSingle;
  unsigned FScrollDirections = 0;
  uint32_t FAutoScrollStart = 0; // system tick an edge was first reached, 0 = not yet
  bool FIsOleDropTarget = false;
  HWND FPanWindow = nullptr;
  std::unique_ptr<TBitmap> FPanBitmap;
  HCURSOR FPanCursor = nullptr;
  TVTNodeAttachMode FDefaultPasteMode = amAddChildLast;
  int FDragHeight = 350;
  int FDragWidth = 200;
  TCursor FHotCursor = crDefault;
  unsigned FSelectionCurveRadius = 0;
  TVTHintMode FHintMode = hmDefault;
  THintAnimationType FHintAnimation = hatSystemDefault;
  TRect FLastHintRect;
  TVTHintData FActiveHintRecord;
  TVTIncrementalSearch FIncrementalSearch = isNone;
  TVTSearchDirection FSearchDirection = sdForward;
  TVTSearchStart FSearchStart = ssFocusedNode;
  unsigned FSearchTimeout = 1000;
  std::wstring FSearchBuffer;
  PVNode FLastSearchNode = nullptr;
  bool FWantTabs = false;
  unsigned FEditDelay = 1000;
  PVNode FCheckNode = nullptr;
  TCheckState FPendingCheckState = csUncheckedNormal;
  TPoint FClickPoint;
  TShiftState FDrawSelShift = 0; // modifier keys when the rubber band started
  std::shared_ptr<IVTEditLink> FEditLink;
  std::unique_ptr<TCustomVTreeOptions> FOptions;
  int FIndent = 18;
  int FMargin = 4;
  int FTextMargin = 4;
  TCustomImageList* FImages = nullptr;
  TCustomImageList* FStateImages = nullptr;
  TCustomImageList* FCustomCheckImages = nullptr;
  TVTCheckImageKind FCheckImageKind = ckLightCheck;
  TVTColors FColors{this};
  TVTLineStyle FLineStyle = lsDotted;
  TVTLineMode FLineMode = lmNormal;
  TVTButtonStyle FButtonStyle = bsRectangle;
  TVTButtonFillMode FButtonFillMode = fmTreeColor;
  TVTNodeAlignment FNodeAlignment = naProportional;
  int FSelectionBlendFactor = 128;
  unsigned FAnimationDuration = 200;
  TDropMode FLastDropMode = dmNowhere;
  // Transfers (VTStreams.cpp, VTClipboard.cpp).
  int FLoadDepth = 0;
  uint32_t FStoreDepth = 0;
  IDataObject* FClipboardData = nullptr;
  std::vector<TVTDataObject*> FDataObjects;
  TNodeArray FDragSelection;
  TComPtr<IVTDragManager> FDragManager;
  TVTDragType FDragType = dtOLE;
  TDragOperations FDragOperations = doCopy | doMove;
  TVTDragImageKind FDragImageKind = diComplete;
  int FDragThreshold = -1;
};
