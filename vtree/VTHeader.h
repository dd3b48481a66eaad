// The tree's header and its columns. A column has an index (its place in the
// collection, which names it everywhere) and a position (its place on the
// screen, which the user changes by dragging); the position map ties them.
// The header lives in the tree window's non-client area, above the rows.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Collection.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/Messages.h"
#include "platform/gui/StdCtrls.h"
#include "vtree/VTDragImage.h"
#include "vtree/VTTypes.h"

// Declares the header of a tree control as three cooperating classes: a TVTHeader owns one
// TVTreeColumns collection, and its TVTreeColumn items hold the width, position, limits and look
// of each column. Window messages enter through DispatchHeaderMessage, and what a mouse gesture
// must remember between messages stays in the header's flags and start points and in the
// collection's column indexes. Painting runs through the collection's PaintHeaderCells and its
// off-screen buffer, with events that let an owner paint parts of a button. Saving and loading
// start at the header record and go down through the collection to the single column, with a
// version number handed along on reading.
class TBaseVTree;
class TBitmap;
class TCustomImageList;
class TPopupMenu;
class TStream;
class TVTHeader;

// These bits are written to streams, and UpgradeColumnOptions translates those of older versions,
// so a value in use must not be renumbered. A new option takes the next free bit, 1 << 9; the
// 16-bit type has room up to bit 15.
enum TVTColumnOption : uint16_t {
  coAllowClick = 1u << 0,
  coDraggable = 1u << 1,
  coEnabled = 1u << 2,
  coParentBidiMode = 1u << 3,
  coParentColor = 1u << 4,
  coResizable = 1u << 5,
  coShowDropMark = 1u << 6,
  coVisible = 1u << 7,
  coAutoSpring = 1u << 8,
};
using TVTColumnOptions = uint16_t;
// 0xFF covers bits 0 to 7, so a new column has every option except coAutoSpring, which is bit 8
// (0x100) and must be asked for.
constexpr TVTColumnOptions DefaultColumnOptions = 0xFF;

// The options are part of the header record, so the bit values must stay as they are for stored
// records to keep their meaning. The next free bit is 1 << 12.
enum TVTHeaderOption : uint16_t {
  hoAutoResize = 1u << 0,
  hoColumnResize = 1u << 1,
  hoDblClickResize = 1u << 2,
  hoDrag = 1u << 3,
  hoHotTrack = 1u << 4,
  hoOwnerDraw = 1u << 5,
  hoRestrictDrag = 1u << 6,
  hoShowHint = 1u << 7,
  hoShowImages = 1u << 8,
  hoShowSortGlyphs = 1u << 9,
  hoVisible = 1u << 10,
  hoAutoSpring = 1u << 11,
};
using TVTHeaderOptions = uint16_t;

// Each state has its own bit, so several can be set at once and one can be cleared without
// touching the others. Numbering starts at bit 1; bit 0 is unassigned.
enum THeaderFlag : uint8_t {
  hfDragging = 1u << 1,
  hfDragPending = 1u << 2,
  hfLoading = 1u << 3,
  hfResizing = 1u << 4,
  hfResizePending = 1u << 5,
};
using THeaderFlags = uint8_t;

enum TVTHeaderStyle : uint8_t { hsThickButtons, hsFlatButtons, hsPlates, hsXPStyle };
enum TVTreeColumnStyle : uint8_t { vsText, vsOwnerDraw };
enum TVTHeaderColumnLayout : uint8_t { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
enum TVTDropMarkMode : uint8_t { dmmNone, dmmLeft, dmmRight };

class TVTreeColumns;
class TReader;
class TWriter;

// Keeps two numbers that change independently: the index belongs to the collection, while
// FPosition mirrors the column's slot in the collection's PositionMap. Code that changes one of
// the pair must keep the map in step.
class TVTreeColumn : public TCollectionItem {
  LEXARO_CLASS(TVTreeColumn)

public:
  explicit TVTreeColumn(TCollection* collection);
  ~TVTreeColumn() override;

  TVTreeColumns* Owner() const;
  TBaseVTree* Tree() const;

  const std::wstring& Text() const { return FText; }
  void SetText(const std::wstring& value);
  std::wstring Hint;
  int Tag = 0;
  // There is a getter but no public setter, because the value depends on the other columns as
  // well; the collection maintains it, see RecomputeOffsets. For the edge as scrolled on screen
  // use ScrolledLeft.
  int LeftOffset() const { return FLeftOffset; }
  int Width() const { return FWidth; }
  void SetWidth(int value);
  int PreviousWidth() const { return FPreviousWidth; }
  int MinWidth() const { return FMinWidth; }
  void SetMinWidth(int value);
  int MaxWidth() const { return FMaxWidth; }
  void SetMaxWidth(int value);
  int Position() const { return int(FPosition); }
  void SetPosition(int value);
  TVTreeColumnStyle Style() const { return FStyle; }
  void SetStyle(TVTreeColumnStyle value);
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int value);
  TBiDiMode BiDiMode() const { return FBiDiMode; }
  void SetBiDiMode(TBiDiMode value);
  TVTHeaderColumnLayout Layout() const { return FLayout; }
  void SetLayout(TVTHeaderColumnLayout value);
  int Margin() const { return FMargin; }
  void SetMargin(int value);
  int Spacing() const { return FSpacing; }
  void SetSpacing(int value);
  TVTColumnOptions Options() const { return FOptions; }
  void SetOptions(TVTColumnOptions value);
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment value);
  TColor Color() const { return FColor; }
  void SetColor(TColor value);
  float SpringRemainder = 0;

  // The left edge in client co-ordinates (with the tree's horizontal offset).
  int ScrolledLeft() const;
  void AbsoluteExtent(int& left, int& right) const;
  // The button in window co-ordinates, not moved by the scroll offset.
  virtual TRect HeaderCellRect() const;
  virtual bool SameAs(const TVTreeColumn& other) const;
  void Assign(const TPersistent& source) override;
  std::string DisplayName() const override;
  // Moves the column to another index; positions stay.
  void SetIndex(int value);
  void RestorePreviousWidth();
  // Every mode other than bdLeftToRight counts as right to left, including the variants that
  // differ only in alignment or scroll bar side.
  bool ReadsRightToLeft() const { return FBiDiMode != bdLeftToRight; }
  void FollowParentBiDiMode();
  void FollowParentColor();
  // Places image, caption and sort glyph inside a button.
  virtual void LayoutHeaderCell(HDC dc, const TRect& client, bool useHeaderGlyph, bool useSortGlyph, TPoint& imageAt,
                                TPoint& sortAt, TRect& textBounds);
  void LoadFromStream(TStream& stream, int version);
  // Takes no version, unlike LoadFromStream: several layouts can be read, but the caller has no
  // choice of which one is written.
  void SaveToStream(TStream& stream) const;
  // Form storage: the caption and hint as "WideText" and "WideHint".
  void DefineStoredProperties(TFiler& filer) override;

private:
  // The collection writes offsets, positions and widths straight into its columns, because going
  // through the public setters for each one would start a fresh round of updates while the layout
  // is half done.
  friend class TVTreeColumns;
  void NotifyChange() { Changed(false); }
  // Stores the width and nothing else: no check against FMinWidth and FMaxWidth, no new offsets
  // for the columns that follow, no change notice. The caller must see to all three; other code
  // uses SetWidth.
  void SetWidthValue(int value) { FWidth = value; }
  std::wstring FText;
  int FLeftOffset = 0;
  int FWidth = 50;
  // Unsigned here, but Position() hands it out as int, so that callers can compare it with signed
  // positions and indexes.
  uint32_t FPosition = 0;
  int FMinWidth = 10;
  int FMaxWidth = 10000;
  TVTreeColumnStyle FStyle = vsText;
  int FImageIndex = -1;
  TBiDiMode FBiDiMode = bdLeftToRight;
  TVTHeaderColumnLayout FLayout = blGlyphLeft;
  int FMargin = 4;
  int FSpacing = 4;
  TVTColumnOptions FOptions = DefaultColumnOptions;
  TAlignment FAlignment = taLeftJustify;
  // Starts at the same 50 as FWidth, so restoring the width of a column that was never resized has
  // a sensible value to go back to.
  int FPreviousWidth = 50;
  TColor FColor = clWindow;
};

using TColumnsArray = std::vector<TVTreeColumn*>;
using TIndexArray = std::vector<TColumnIndex>;

// Keeps the screen order beside the collection's own order. Other code refers to columns by index,
// with -1 for no column, so an index has to be checked with IsColumnIndex before it is used to
// fetch a column.
class TVTreeColumns : public TCollection {
  LEXARO_CLASS(TVTreeColumns)

public:
  explicit TVTreeColumns(TVTHeader* header);
  ~TVTreeColumns() override;

  TVTHeader* Header() const { return FHeader; }
  // The cast is not checked at run time. It holds only while every item in this collection is a
  // TVTreeColumn, which AppendColumn relies on too.
  TVTreeColumn* GetColumn(int index) const { return static_cast<TVTreeColumn*>(Items(index)); }
  TVTreeColumn* operator[](int index) const { return GetColumn(index); }
  virtual TVTreeColumn* AppendColumn() { return static_cast<TVTreeColumn*>(Add()); }
  virtual void RemoveAllColumns();
  virtual TColumnIndex ColumnAtPoint(TPoint p, bool relative) const;
  virtual TColumnIndex ColumnAtPosition(int position) const;
  TColumnIndex ColumnAndExtentAt(TPoint p, bool relative, int& left, int& right) const;
  void GetHorzBounds(TColumnIndex column, int& left, int& right) const;
  TColumnIndex FirstVisibleColumn() const;
  TColumnIndex LastVisibleColumn() const;
  TColumnIndex NextColumn(TColumnIndex column) const;
  TColumnIndex PreviousColumn(TColumnIndex column) const;
  TColumnIndex NextVisibleColumn(TColumnIndex column) const;
  TColumnIndex PreviousVisibleColumn(TColumnIndex column) const;
  TColumnsArray VisibleColumnList() const;
  // With three columns 0, 1 and 2 pass, while -1 (no column) and 3 fail. In an empty collection
  // every index fails.
  bool IsColumnIndex(TColumnIndex column) const { return column >= 0 && column < Count(); }
  int ColumnsWidth() const;
  bool SameColumns(const TVTreeColumns& other) const;
  void Assign(const TPersistent& source) override;
  void AnimateWidth(TColumnIndex column, int newWidth);
  void FitAutoSizeColumn(TColumnIndex currentColumn, bool force);
  bool TrackColumnAt(TPoint p, TColumnIndex& stored);
  // HoverColumn is passed by reference, so TrackColumnAt can compare the column under p with the
  // remembered one and replace it in the same call.
  bool HoverColumnAt(TPoint p) { return TrackColumnAt(p, HoverColumn); }
  TColumnIndex PressColumnAt(TPoint p);
  void ClickColumnAt(TPoint p, TMouseButton button, bool force, bool dblClick);
  // Paints the header area r (window co-ordinates of the header, or of a
  // bitmap) into the buffer and copies it to dc; horizontalOffset is added to
  // r.Left for the left edge of the button at position 0.
  virtual void PaintHeaderCells(HDC dc, const TRect& r, int horizontalOffset);
  void LoadFromStream(TStream& stream, int version);
  void SaveToStream(TStream& stream) const;

  // Position map maintenance.
  void SizePositionMap();
  void MovePositionEntry(TVTreeColumn* column, int newPos);
  // The map's values are column indexes, so moving a column to another index makes them stale,
  // even though nothing moves on the screen. Moving index 0 to 2 among three columns turns the old
  // 1 and 2 into 0 and 1, and all three entries need new values.
  void RenumberPositionMap(TColumnIndex oldIndex, TColumnIndex newIndex);
  void RebuildPositionMap();
  void RecomputeOffsets(bool force);

  // The subscript is the position and the value is the column index: {2, 0, 1} shows column 2
  // first, then column 0, then column 1. Column 2 then has FPosition 0. Writing here directly does
  // not update FPosition.
  TIndexArray PositionMap;
  bool PositionsPending = false;
  bool IsClearing = false;
  // This and the five fields below hold indexes, not pointers, with -1 for none. After columns are
  // deleted or reordered a kept index may name a different column or none.
  TColumnIndex HoverColumn = -1;
  TColumnIndex PressedColumn = -1;
  TColumnIndex ResizeColumn = -1;
  TColumnIndex ClickedColumn = -1;
  TColumnIndex DraggedColumn = -1;
  TColumnIndex DropColumn = -1;
  // Says on which side of DropColumn the dragged column lands, so it means something only while
  // DropColumn is a real column.
  bool DropBeforeTarget = false;
  // The collection keeps ownership; callers must not delete the bitmap or hold the pointer beyond
  // the collection's life.
  TBitmap* PaintBuffer() const { return FPaintBuffer.get(); }

protected:
  void Update(TCollectionItem* item) override;

private:
  friend class TVTreeColumn;
  TVTHeader* FHeader;
  // With only a forward declaration of TBitmap, the destructor of TVTreeColumns must be defined
  // where TBitmap is complete, which is why it is not written inline here.
  std::unique_ptr<TBitmap> FPaintBuffer;
};

// Events the header raises (the tree is the sender).
using TVTHeaderClickEvent =
    std::function<void(TVTHeader*, TColumnIndex, TMouseButton, TShiftState, int x, int y)>;
using TVTHeaderMouseEvent = std::function<void(TVTHeader*, TMouseButton, TShiftState, int x, int y)>;
using TVTHeaderMouseMoveEvent = std::function<void(TVTHeader*, TShiftState, int x, int y)>;
using TVTHeaderDraggingEvent = std::function<void(TVTHeader*, TColumnIndex, bool& Allowed)>;
using TVTHeaderDraggedEvent = std::function<void(TVTHeader*, TColumnIndex, int OldPosition)>;
using TVTHeaderDraggedOutEvent = std::function<void(TVTHeader*, TColumnIndex, TPoint DropPosition)>;
using TVTGetHeaderCursorEvent = std::function<void(TVTHeader*, HCURSOR& Cursor)>;
using TVTHeaderPaintEvent = std::function<void(TVTHeader*, TCanvas* HeaderCanvas, TVTreeColumn*, TRect R, bool Hover,
                                               bool Pressed, TVTDropMarkMode DropMark)>;
// The parts of a header button an owner may paint itself.
enum : uint8_t { hpeBackground = 1, hpeDropMark = 2, hpeHeaderGlyph = 4, hpeSortGlyph = 8, hpeText = 16 };
using THeaderPaintElements = uint8_t;
// What the owner is told of the button being painted. Cleared once a paint;
// CaptionRect, GlyphPos and SortGlyphPos keep the previous button's values
// until the current button's layout has run.
struct THeaderPaintInfo {
  // The query event gets both this record and the element set by reference, so a handler can
  // choose what it will paint. The paint event gets the set by value, so changes to it there go
  // nowhere.
  TCanvas* PaintCanvas = nullptr;
  TVTreeColumn* PaintColumn = nullptr; // nil: the header's background
  TRect ButtonRect;
  TRect CaptionRect;
  bool IsHover = false;
  bool IsPressed = false;
  bool IsActive = false;
  bool WithImage = false;
  bool WithSortGlyph = false;
  bool WithRightEdge = false;
  TVTDropMarkMode MarkKind = dmmNone;
  TPoint GlyphPos;
  TPoint SortGlyphPos;
};
using TVTHeaderPaintQueryElementsEvent =
    std::function<void(TVTHeader*, THeaderPaintInfo& PaintInfo, THeaderPaintElements& Elements)>;
using TVTAdvancedHeaderPaintEvent =
    std::function<void(TVTHeader*, THeaderPaintInfo& PaintInfo, THeaderPaintElements Elements)>;

// Owns its columns, font and drag image through unique_ptr, but only points to the tree, the image
// list and the popup menu, which belong to others and must not be freed here.
class TVTHeader : public TPersistent {
  LEXARO_CLASS(TVTHeader)

public:
  explicit TVTHeader(TBaseVTree* tree);
  ~TVTHeader() override;

  TBaseVTree* Tree() const { return FTree; }
  TVTreeColumns* Columns() const { return FColumns.get(); }
  // Copies into the existing collection rather than replacing it, so a pointer obtained from
  // Columns() stays valid, though pointers to single columns may not.
  void SetColumns(const TVTreeColumns& value) { FColumns->Assign(value); }
  int Height() const { return FHeight; }
  void SetHeight(int value);
  TFont* Font() const { return FFont.get(); }
  void SetFont(const TFont& value);
  bool ParentFont() const { return FParentFont; }
  void SetParentFont(bool value);
  TVTHeaderOptions Options() const { return FOptions; }
  void SetOptions(TVTHeaderOptions value);
  // Outlives a single message: a press, the moves after it and the release arrive as separate
  // calls and find out here which gesture is under way.
  THeaderFlags HeaderFlags = 0;
  int ResizeOrigin = 0;
  TVTHeaderStyle Style() const { return FStyle; }
  void SetStyle(TVTHeaderStyle value);
  TColor Background() const { return FBackground; }
  void SetBackground(TColor value);
  TColumnIndex AutoSizeIndex() const { return FAutoSizeIndex; }
  void SetAutoSizeIndex(TColumnIndex value);
  TPopupMenu* PopupMenu = nullptr;
  TColumnIndex MainColumn() const;
  void SetMainColumn(TColumnIndex value);
  TCustomImageList* Images() const { return FImages; }
  void SetImages(TCustomImageList* value);
  TColumnIndex SortColumn() const { return FSortColumn; }
  void SetSortColumn(TColumnIndex value);
  TSortDirection SortDirection() const { return FSortDirection; }
  void SetSortDirection(TSortDirection value);
  TPoint ResizeStartPoint;
  TPoint DragStartPoint;
  int SpringBaseWidth = 0;

  void InvalidateHeader(TVTreeColumn* column = nullptr, bool toRightEnd = false);
  bool PointInHeader(TPoint p) const;
  // Not const, unlike PointInHeader, so a call may change the header's state and should not be
  // used as a mere question.
  virtual bool SplitterAt(TPoint p);
  virtual void RefreshHeaderFrame();
  void ClampMainColumn();
  bool HasColumns() const { return FColumns->Count() > 0; }
  virtual void ScaleHeaderFont(int m, int d);
  // The base class always agrees; a derived header overrides this to keep its columns from being
  // written.
  virtual bool MayWriteColumns() const { return true; }
  static TShiftState KeyboardShiftState();
  void FitColumnsToContent(bool animated);
  void RestoreColumnWidths();
  void DistributeSpring();
  // The header's share of the tree's window messages; true: handled.
  virtual bool DispatchHeaderMessage(TMessage& msg);
  // Header record: columns, sizes, options, font, main and sort column. A
  // damaged record raises EStreamError (EReadError when it ends early) and
  // keeps the columns the header had.
  virtual void ReadHeaderRecord(TStream& stream);
  virtual void WriteHeaderRecord(TStream& stream) const;
  void Assign(const TPersistent& source) override;
  // Goes through the virtual ReadHeaderRecord, so a derived header that extends the record is
  // honoured here too. SaveToStream does the same with WriteHeaderRecord, and the two overrides
  // must agree on the layout.
  void LoadFromStream(TStream& stream) { ReadHeaderRecord(stream); }
  TVTDragImage& DragImage() { return *FDragImage; }
  // The tree's stored "Columns" property.
  void ReadColumnsProperty(TReader& reader);
  void WriteColumnsProperty(TWriter& writer) const;
  void SaveToStream(TStream& stream) const { WriteHeaderRecord(stream); }

private:
  friend class TVTreeColumns;
  friend class TVTreeColumn;
  bool TrackHeaderMouseMove(TMessage& msg);
  // Takes screen co-ordinates, as does FinishColumnDrop. Windows sends those with WM_NCMOUSEMOVE
  // but client co-ordinates with WM_MOUSEMOVE, so a point from the latter has to be converted
  // first.
  void DragColumnTo(TPoint screen);
  void FinishColumnDrop(TPoint screen);
  // Carries no promise about the old columns when reading fails; that promise belongs to
  // ReadHeaderRecord, so loading code should call that one.
  void ReadHeaderRecordUnchecked(TStream& stream);

  TBaseVTree* FTree;
  std::unique_ptr<TVTreeColumns> FColumns;
  int FHeight = 17;
  std::unique_ptr<TFont> FFont;
  bool FParentFont = false;
  // The initial value is 2 + 8 = 10: resizing and dragging are on, while hoVisible is not among
  // the initial bits.
  TVTHeaderOptions FOptions = hoColumnResize | hoDrag;
  TVTHeaderStyle FStyle = hsThickButtons;
  TColor FBackground = clBtnFace;
  TColumnIndex FAutoSizeIndex = -1;
  TColumnIndex FMainColumn = -1;
  TCustomImageList* FImages = nullptr;
  TColumnIndex FSortColumn = -1;
  TSortDirection FSortDirection = sdAscending;
  std::unique_ptr<TVTDragImage> FDragImage;
  void BeginColumnDrag(TPoint p, TPoint start);
};

// Upgrades the option bits of a column read from an older stream version.
TVTColumnOptions UpgradeColumnOptions(uint32_t value, int version);
