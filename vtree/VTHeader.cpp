// Columns and the header: widths and limits, the position map, the auto-size
// column, spring distribution, hit tests, the header's mouse handling and the
// header record of streams.
#include "vtree/VTHeader.h"

#include <algorithm>
#include <cmath>

#include "platform/gui/Bitmaps.h"
#include "platform/gui/Forms.h"
#include "platform/gui/ImageLists.h"
#include "platform/gui/Menus.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/Unicode.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Streams.h"
#include "vtree/BaseVTree.h"
#include "vtree/VTResources.h"

// ---- TVTreeColumn ------------------------------------------------------------------

// The column's property table is with its form storage (VTFormStorage.cpp).

TVTreeColumn::TVTreeColumn(TCollection* collection) : TCollectionItem(collection) {
  // Count() already includes the new column, so the last position is Count() - 1: a third column
  // gets position 2. A column made outside a collection skips the whole block and has neither map
  // entry nor tree.
  if (Owner()) {
    // Joined at the end: the last position.
    FPosition = uint32_t(std::max(0, Owner()->Count() - 1));
    Owner()->SizePositionMap();
    // The collection placed the columns while this one was not built yet;
    // placed again now that its width is there.
    Owner()->RecomputeOffsets(false);
    // Both calls act just when their parent flag is set, and they need the tree, which is reached
    // through the collection.
    FollowParentBiDiMode();
    FollowParentColor();
  }
}

// Takes the column out of everything that refers to columns by index while it still has its own
// index and still counts as an item. When the whole collection is being cleared this is skipped;
// RemoveAllColumns resets the indexes at once instead.
TVTreeColumn::~TVTreeColumn() {
  TVTreeColumns* owner = Owner();
  if (!owner || owner->IsClearing)
    return;
  int index = Index();
  owner->RenumberPositionMap(index, -1);
  // An index naming the deleted column becomes -1, and a higher one moves down with its column.
  // When column 1 of four goes, a sort column of 3 becomes 2 and a sort column of 1 becomes -1.
  auto renumber = [index](TColumnIndex& c) {
    if (c == index)
      c = -1;
    else if (c > index)
      --c;
  };
  renumber(owner->HoverColumn);
  renumber(owner->PressedColumn);
  renumber(owner->ResizeColumn);
  renumber(owner->ClickedColumn);
  TVTHeader* header = owner->Header();
  renumber(header->FAutoSizeIndex);
  renumber(header->FSortColumn);
  // The main column does not fall to -1 while others remain: the column that ends up at index 0
  // takes over. The test is Count() > 1 because this column is still counted here.
  if (header->FMainColumn == index)
    header->FMainColumn = owner->Count() > 1 ? 0 : -1;
  else if (header->FMainColumn > index)
    --header->FMainColumn;
  // The base destructor takes the item out of the collection, which reports
  // the change of all items.
}

TVTreeColumns* TVTreeColumn::Owner() const { return static_cast<TVTreeColumns*>(Collection()); }

// Null for a column that belongs to no collection, so callers test the result before using it.
TBaseVTree* TVTreeColumn::Tree() const { return Owner() ? Owner()->Header()->Tree() : nullptr; }

namespace {

void RepaintTree(TVTreeColumn* c) {
  if (TBaseVTree* t = c->Tree())
    if (t->HandleAllocated())
      t->Invalidate();
}

} // namespace

void TVTreeColumn::SetText(const std::wstring& value) {
  if (value == FText)
    return;
  FText = value;
  NotifyChange();
}

// Clamps the width to the column's limits and stores it, then lets the auto-size column take up
// the difference and reports the resize. While the tree loads or the columns are locked for
// updates it stops after storing, so neither the fit nor the event happens.
void TVTreeColumn::SetWidth(int value) {
  value = std::min(std::max(value, FMinWidth), FMaxWidth);
  if (value == FWidth)
    return;
  // Kept for RestorePreviousWidth, which animates back to this value.
  FPreviousWidth = FWidth;
  TVTreeColumns* owner = Owner();
  TVTHeader* header = owner ? owner->Header() : nullptr;
  // The width of the auto-size column follows from the space the others leave, so a width asked
  // for here is not stored. FitAutoSizeColumn sets it through SetWidthValue and so gets round this
  // test.
  bool autoSized = header && (header->Options() & hoAutoResize) && header->AutoSizeIndex() == Index();
  if (!autoSized) {
    FWidth = value;
    if (owner)
      owner->RecomputeOffsets(false);
  }
  if (!owner)
    return;
  TBaseVTree* tree = header->Tree();
  if (tree->IsLoadingTree() || owner->UpdateCount() > 0)
    return;
  // Passing this column's index keeps the fit from changing the column just resized: if it stands
  // at or right of the auto-size column, the next visible column after it takes the space instead.
  if (header->Options() & hoAutoResize)
    owner->FitAutoSizeColumn(Index(), false);
  tree->DoColumnResize(Index());
}

// The minimum stays between 0 and the current maximum. With a maximum of 100, asking for 150 gives
// 100. This and SetMaxWidth keep FMinWidth <= FMaxWidth, which the clamping in SetWidth relies on.
void TVTreeColumn::SetMinWidth(int value) {
  FMinWidth = std::min(std::max(value, 0), FMaxWidth);
  SetWidth(FWidth); // re-clamped by the new limit
}

// The maximum is never set below the current minimum, so code that sets both limits gets a result
// that depends on the order of the two calls.
void TVTreeColumn::SetMaxWidth(int value) {
  FMaxWidth = std::max(value, FMinWidth);
  SetWidth(FWidth);
}

void TVTreeColumn::SetOptions(TVTColumnOptions value) {
  if (value == FOptions)
    return;
  // Newly set flags and flags changed either way are kept apart: following the parent and
  // resetting the spring matter on switching on, while visibility matters in both directions.
  TVTColumnOptions added = TVTColumnOptions(value & ~FOptions);
  TVTColumnOptions changed = TVTColumnOptions(value ^ FOptions);
  FOptions = value;
  if (added & coParentBidiMode)
    FollowParentBiDiMode();
  if (added & coParentColor)
    FollowParentColor();
  // A fraction left from an earlier spell as a spring must not count toward the next distribution.
  if (added & coAutoSpring)
    SpringRemainder = 0;
  NotifyChange();
  TBaseVTree* tree = Tree();
  if (!tree || tree->IsLoadingTree())
    return;
  if (((added & coParentColor) || (changed & coVisible)) && Owner()->UpdateCount() == 0)
    RepaintTree(this);
  if ((changed & coVisible) && tree->HandleAllocated())
    tree->RefreshScrollBars(false);
}

// Moves the column to another place in the display order; its index in the collection stays the
// same. While the tree loads, the raw value is merely stored, because the other columns may not
// exist yet, and RebuildPositionMap sorts the columns by these values later.
void TVTreeColumn::SetPosition(int value) {
  TBaseVTree* tree = Tree();
  if (tree && tree->IsLoadingTree()) {
    FPosition = uint32_t(value);
    return;
  }
  TVTreeColumns* owner = Owner();
  if (!owner)
    return;
  // Out-of-range positions go to the nearest end, so FinishColumnDrop may pass a position one past
  // the last.
  value = std::max(0, std::min(value, owner->Count() - 1));
  if (uint32_t(value) == FPosition)
    return;
  owner->SizePositionMap();
  // During an update lock the position stays as it was; TVTreeColumns::Assign and LoadFromStream
  // set the whole map themselves instead.
  if (owner->UpdateCount() > 0)
    return;
  tree->CancelNodeEdit();
  // This changes the map alone. FPosition and the left offsets are written from the map by
  // RecomputeOffsets, so the map is the master copy once loading is over.
  owner->MovePositionEntry(this, value);
  owner->Header()->InvalidateHeader(this);
  RepaintTree(this);
  NotifyChange();
}

void TVTreeColumn::SetStyle(TVTreeColumnStyle value) {
  if (value != FStyle) {
    FStyle = value;
    NotifyChange();
  }
}

void TVTreeColumn::SetImageIndex(int value) {
  if (value != FImageIndex) {
    FImageIndex = value;
    NotifyChange();
  }
}

// A mode set explicitly ends the tie to the tree's mode. FollowParentBiDiMode writes the field
// directly because going through here would clear the flag it obeys.
void TVTreeColumn::SetBiDiMode(TBiDiMode value) {
  if (value == FBiDiMode)
    return;
  FBiDiMode = value;
  FOptions = TVTColumnOptions(FOptions & ~coParentBidiMode);
  NotifyChange();
  RepaintTree(this);
}

void TVTreeColumn::SetLayout(TVTHeaderColumnLayout value) {
  if (value != FLayout) {
    FLayout = value;
    NotifyChange();
  }
}

void TVTreeColumn::SetMargin(int value) {
  // Any negative margin stands for the default of 4.
  if (value < 0)
    value = 4;
  if (value != FMargin) {
    FMargin = value;
    NotifyChange();
  }
}

void TVTreeColumn::SetSpacing(int value) {
  if (value != FSpacing) {
    FSpacing = value;
    NotifyChange();
  }
}

void TVTreeColumn::SetAlignment(TAlignment value) {
  if (value == FAlignment)
    return;
  FAlignment = value;
  NotifyChange();
  RepaintTree(this);
}

// As with the reading direction, an explicit colour clears coParentColor; setting the colour the
// column already has leaves the flag alone.
void TVTreeColumn::SetColor(TColor value) {
  if (value == FColor)
    return;
  FColor = value;
  FOptions = TVTColumnOptions(FOptions & ~coParentColor);
  NotifyChange();
  RepaintTree(this);
}

// FLeftOffset counts from the left edge of the first column, and the tree's horizontal offset
// turns it into a client co-ordinate.
int TVTreeColumn::ScrolledLeft() const { return FLeftOffset + (Tree() ? Tree()->OffsetX() : 0); }

void TVTreeColumn::AbsoluteExtent(int& left, int& right) const {
  left = FLeftOffset;
  right = FLeftOffset + FWidth;
}

// The horizontal scroll offset is not included; InvalidateHeader adds it before it repaints the
// cell.
TRect TVTreeColumn::HeaderCellRect() const {
  TRect r = Tree() ? Tree()->HeaderRect() : TRect{};
  r.Left += FLeftOffset;
  r.Right = r.Left + FWidth;
  return r;
}

// Compares the settings but not the values that arise at run time, such as the left offset, the
// previous width and the spring remainder.
bool TVTreeColumn::SameAs(const TVTreeColumn& o) const {
  return FBiDiMode == o.FBiDiMode && FImageIndex == o.FImageIndex && FLayout == o.FLayout && FMargin == o.FMargin &&
         FMaxWidth == o.FMaxWidth && FMinWidth == o.FMinWidth && FPosition == o.FPosition &&
         FSpacing == o.FSpacing && FStyle == o.FStyle && FText == o.FText && Hint == o.Hint && FWidth == o.FWidth &&
         FAlignment == o.FAlignment && FColor == o.FColor && Tag == o.Tag && FOptions == o.FOptions;
}

void TVTreeColumn::Assign(const TPersistent& source) {
  auto* s = dynamic_cast<const TVTreeColumn*>(&source);
  if (!s) {
    TCollectionItem::Assign(source);
    return;
  }
  // The options are emptied while the values are copied, so that no flag takes part in the
  // setters. The old ones are put back before SetOptions, which compares old with new to find out
  // which flags were added and what has to be refreshed.
  TVTColumnOptions old = FOptions;
  FOptions = 0;
  SetBiDiMode(s->FBiDiMode);
  SetImageIndex(s->FImageIndex);
  SetLayout(s->FLayout);
  SetMargin(s->FMargin);
  SetMaxWidth(s->FMaxWidth);
  SetMinWidth(s->FMinWidth);
  SetPosition(int(s->FPosition));
  SetSpacing(s->FSpacing);
  SetStyle(s->FStyle);
  SetText(s->FText);
  Hint = s->Hint;
  SetWidth(s->FWidth);
  SetAlignment(s->FAlignment);
  SetColor(s->FColor);
  Tag = s->Tag;
  FOptions = old;
  SetOptions(s->FOptions);
  NotifyChange();
}

std::string TVTreeColumn::DisplayName() const {
  // Text with a character above 0xFF is replaced by the numbered name, so the column at index 2
  // shows as "Column 2". Empty text passes the test and goes through the conversion.
  bool latin1 = std::all_of(FText.begin(), FText.end(), [](wchar_t c) { return c <= 0xFF; });
  if (latin1)
    return WideToAnsi(FText);
  return Format("Column %d", {Index()});
}

// Changes the column's place in the collection without moving it on screen. The value is clamped
// to the existing indexes.
void TVTreeColumn::SetIndex(int value) {
  int old = Index();
  if (!Owner() || value == old)
    return;
  value = std::max(0, std::min(value, Owner()->Count() - 1));
  if (value == old)
    return;
  // The map holds indexes, so it is renumbered before the collection moves the item; offsets
  // recomputed after the move then look up the right columns.
  Owner()->RenumberPositionMap(old, value);
  TCollectionItem::SetIndex(value);
}

// AnimateWidth ends in SetWidth, which records the width being left. A column that went from 100
// to 150 returns to 100 and then remembers 150, so a second call brings 150 back.
void TVTreeColumn::RestorePreviousWidth() {
  if (Owner())
    Owner()->AnimateWidth(Index(), FPreviousWidth);
}

void TVTreeColumn::FollowParentBiDiMode() {
  if ((FOptions & coParentBidiMode) && Tree() && FBiDiMode != Tree()->BiDiMode()) {
    FBiDiMode = Tree()->BiDiMode();
    NotifyChange();
  }
}

void TVTreeColumn::FollowParentColor() {
  if ((FOptions & coParentColor) && Tree() && FColor != Tree()->Color()) {
    FColor = Tree()->Color();
    NotifyChange();
  }
}

// The order and size of these fields are the stream format, and LoadFromStream must read them in
// the same sequence. Texts go as a count of 16-bit units followed by the units, without a
// terminator.
void TVTreeColumn::SaveToStream(TStream& stream) const {
  stream.WriteI32(int32_t(FText.size()));
  for (wchar_t c : FText)
    stream.WriteU16(uint16_t(c));
  stream.WriteI32(int32_t(Hint.size()));
  for (wchar_t c : Hint)
    stream.WriteU16(uint16_t(c));
  stream.WriteI32(FWidth);
  stream.WriteI32(FMinWidth);
  stream.WriteI32(FMaxWidth);
  stream.WriteI32(FStyle);
  stream.WriteI32(FImageIndex);
  stream.WriteI32(FLayout);
  stream.WriteI32(FMargin);
  stream.WriteI32(FSpacing);
  stream.WriteI32(FBiDiMode);
  stream.WriteI32(FOptions);
  stream.WriteI32(Tag);
  stream.WriteI32(FAlignment);
  stream.WriteI32(int32_t(FColor));
}

namespace {

// A length field of UTF-16 text: never negative, never more than the
// stream still holds.
std::wstring ReadCountedText(TStream& stream) {
  int32_t n = stream.ReadI32();
  // Checked before the string is allocated, so a damaged length cannot ask for a huge block. The
  // product is taken in 64 bits because a count of 0x40000000 doubled would overflow 32. A count
  // of 10 needs 20 bytes left in the stream.
  if (n < 0 || int64_t(n) * 2 > stream.Size() - stream.Position())
    throw EStreamError("Invalid text length %d in a column record", {n});
  std::wstring s(size_t(n), L'\0');
  for (auto& c : s)
    c = wchar_t(stream.ReadU16());
  return s;
}

int32_t ReadEnum(TStream& stream, int32_t high) {
  // The low byte alone carries the value, so a field of 0x102 reads as 2. The limit is inclusive:
  // high is the last value allowed.
  int32_t v = stream.ReadI32() & 0xFF;
  if (v > high)
    throw EStreamError("Invalid value %d in a column record", {v});
  return v;
}

} // namespace

// Reads the complete record before it sets anything, so a read error leaves this column's
// properties untouched. Tag and alignment are present from version 1 and the colour from version
// 2; for older records those properties keep the values the column has.
void TVTreeColumn::LoadFromStream(TStream& stream, int version) {
  std::wstring text = ReadCountedText(stream);
  std::wstring hint = ReadCountedText(stream);
  int32_t width = stream.ReadI32();
  int32_t minWidth = stream.ReadI32();
  int32_t maxWidth = stream.ReadI32();
  auto style = TVTreeColumnStyle(ReadEnum(stream, vsOwnerDraw));
  int32_t imageIndex = stream.ReadI32();
  auto layout = TVTHeaderColumnLayout(ReadEnum(stream, blGlyphBottom));
  int32_t margin = stream.ReadI32();
  int32_t spacing = stream.ReadI32();
  auto bidi = TBiDiMode(ReadEnum(stream, bdRightToLeftReadingOnly));
  uint32_t options = stream.ReadU32();
  int32_t tag = 0;
  auto alignment = taLeftJustify;
  TColor color = clWindow;
  if (version >= 1) {
    tag = stream.ReadI32();
    alignment = TAlignment(ReadEnum(stream, taCenter));
  }
  if (version >= 2)
    color = TColor(stream.ReadI32());
  SetText(text);
  Hint = hint;
  // The limits first: a width saved below the default minimum comes back.
  SetMaxWidth(maxWidth);
  SetMinWidth(minWidth);
  SetWidth(width);
  SetStyle(style);
  SetImageIndex(imageIndex);
  SetLayout(layout);
  SetMargin(margin);
  SetSpacing(spacing);
  // Before SetOptions, because setting a different mode clears coParentBidiMode; in the other
  // order the flag just read could be lost.
  SetBiDiMode(bidi);
  SetOptions(UpgradeColumnOptions(options, version));
  if (version >= 1) {
    Tag = tag;
    SetAlignment(alignment);
  }
  if (version >= 2)
    SetColor(color);
}

// Turns the option bits of older records into today's layout. Version 3 uses 16 bits and version 2
// the low 8.
TVTColumnOptions UpgradeColumnOptions(uint32_t value, int version) {
  if (version >= 3)
    return TVTColumnOptions(value & 0xFFFF);
  if (version == 2)
    return TVTColumnOptions(value & 0xFF);
  // Before version 2, bit 4 of today's layout did not exist: bits 0 to 3 stay and bits 4 to 6 move
  // up by one, leaving bit 4 clear. A stored 0x7F becomes 0x0F | 0xE0 = 0xEF.
  return TVTColumnOptions((value & 0x0F) | ((value & 0x70) << 1));
}

// ---- TVTreeColumns -----------------------------------------------------------------

LEXARO_CLASS_IMPL(TVTreeColumns, TCollection) {}

TVTreeColumns::TVTreeColumns(TVTHeader* header)
    : TCollection(TCollection::ItemsOf<TVTreeColumn>(), header), FHeader(header),
      FPaintBuffer(std::make_unique<TBitmap>()) {
  FPaintBuffer->SetPixelFormat(pf32bit);
}

TVTreeColumns::~TVTreeColumns() {
  IsClearing = true;
}

// Deletes the columns in one go. IsClearing makes their destructors skip the index corrections, so
// the stored indexes are reset here beforehand.
void TVTreeColumns::RemoveAllColumns() {
  IsClearing = true;
  HoverColumn = PressedColumn = ResizeColumn = ClickedColumn = -1;
  // While a header record is being read the three header indexes are left alone;
  // ReadHeaderRecordUnchecked handles them after the columns.
  if (!(FHeader->HeaderFlags & hfLoading)) {
    FHeader->FAutoSizeIndex = -1;
    FHeader->FMainColumn = -1;
    FHeader->FSortColumn = -1;
  }
  try {
    Clear();
  } catch (...) {
    // A flag left set would make later single deletions skip the renumbering of the map and the
    // stored indexes.
    IsClearing = false;
    throw;
  }
  IsClearing = false;
}

// Adds up the visible widths in display order until the sum passes the point. Y is in header
// co-ordinates, with 0 at the header's top row. With widths 100 and 50 and an offset of -30 the
// right edges are 70 and 120, so X = 80 hits the second column. ColumnInvalid means outside or
// right of the last column.
TColumnIndex TVTreeColumns::ColumnAtPoint(TPoint p, bool relative) const {
  TBaseVTree* tree = FHeader->Tree();
  if (p.X < 0 || p.Y < 0 || p.Y > tree->Height())
    return ColumnInvalid;
  int right = relative ? tree->OffsetX() : 0;
  for (TColumnIndex i : PositionMap) {
    TVTreeColumn* c = GetColumn(i);
    if (!(c->Options() & coVisible))
      continue;
    right += c->Width();
    if (p.X < right)
      return i;
  }
  return ColumnInvalid;
}

// Unlike the searches by point, this answers ColumnNone for a position out of range.
TColumnIndex TVTreeColumns::ColumnAtPosition(int position) const {
  if (position >= 0 && position < int(PositionMap.size()))
    return PositionMap[size_t(position)];
  return ColumnNone;
}

// Like ColumnAtPoint, but without checking the point against the window, and with the column's
// edges as a by-product. On a miss both edges hold the right end of the last visible column; a
// negative X falls to the first column whose right edge lies beyond it.
TColumnIndex TVTreeColumns::ColumnAndExtentAt(TPoint p, bool relative, int& left, int& right) const {
  left = relative ? FHeader->Tree()->OffsetX() : 0;
  right = left;
  for (TColumnIndex i : PositionMap) {
    TVTreeColumn* c = GetColumn(i);
    if (!(c->Options() & coVisible))
      continue;
    right = left + c->Width();
    if (p.X < right)
      return i;
    left = right;
  }
  return ColumnInvalid;
}

void TVTreeColumns::GetHorzBounds(TColumnIndex column, int& left, int& right) const {
  // Without a valid column the full client width counts as the cell, which suits a tree that has
  // no columns.
  if (!IsColumnIndex(column)) {
    left = 0;
    right = FHeader->Tree()->TreeClientWidth();
    return;
  }
  left = GetColumn(column)->ScrolledLeft();
  right = left + GetColumn(column)->Width();
}

TColumnIndex TVTreeColumns::FirstVisibleColumn() const {
  for (TColumnIndex i : PositionMap)
    if (GetColumn(i)->Options() & coVisible)
      return i;
  return ColumnInvalid;
}

TColumnIndex TVTreeColumns::LastVisibleColumn() const {
  for (auto it = PositionMap.rbegin(); it != PositionMap.rend(); ++it)
    if (GetColumn(*it)->Options() & coVisible)
      return *it;
  return ColumnInvalid;
}

// The neighbour is the one in display order, found by position, and need not have the next index.
// The result may be a hidden column; NextVisibleColumn steps over those.
TColumnIndex TVTreeColumns::NextColumn(TColumnIndex column) const {
  if (!IsColumnIndex(column))
    return ColumnInvalid;
  int pos = GetColumn(column)->Position();
  if (pos + 1 >= Count())
    return ColumnInvalid;
  return PositionMap[size_t(pos + 1)];
}

TColumnIndex TVTreeColumns::PreviousColumn(TColumnIndex column) const {
  if (!IsColumnIndex(column))
    return ColumnInvalid;
  int pos = GetColumn(column)->Position();
  if (pos <= 0)
    return ColumnInvalid;
  return PositionMap[size_t(pos - 1)];
}

TColumnIndex TVTreeColumns::NextVisibleColumn(TColumnIndex column) const {
  // The body runs before the test, so the starting column itself is never the answer unless it is
  // not a column at all. The loop ends because NextColumn gives ColumnInvalid after the last
  // position.
  do
    column = NextColumn(column);
  while (column != ColumnInvalid && !(GetColumn(column)->Options() & coVisible));
  return column;
}

TColumnIndex TVTreeColumns::PreviousVisibleColumn(TColumnIndex column) const {
  do
    column = PreviousColumn(column);
  while (column != ColumnInvalid && !(GetColumn(column)->Options() & coVisible));
  return column;
}

TColumnsArray TVTreeColumns::VisibleColumnList() const {
  TColumnsArray list;
  for (TColumnIndex i : PositionMap)
    if (GetColumn(i)->Options() & coVisible)
      list.push_back(GetColumn(i));
  return list;
}

// The end of the last visible column is the total, since hidden columns add nothing to the
// offsets. The result therefore depends on RecomputeOffsets having run after the last change of
// width or order.
int TVTreeColumns::ColumnsWidth() const {
  if (Count() == 0 || PositionMap.empty())
    return 0;
  TColumnIndex last = PositionMap.back();
  if (!(GetColumn(last)->Options() & coVisible))
    last = PreviousVisibleColumn(last);
  if (last < 0)
    return 0;
  return GetColumn(last)->LeftOffset() + GetColumn(last)->Width();
}

bool TVTreeColumns::SameColumns(const TVTreeColumns& other) const {
  if (Count() != other.Count() || PositionMap != other.PositionMap)
    return false;
  for (int i = 0; i < Count(); ++i)
    if (!GetColumn(i)->SameAs(*other.GetColumn(i)))
      return false;
  return true;
}

void TVTreeColumns::Assign(const TPersistent& source) {
  TCollection::Assign(source);
  if (auto* s = dynamic_cast<const TVTreeColumns*>(&source)) {
    // The map copied from the source names columns by index, which fits because the items were
    // copied just before. The recompute is forced so that it also works inside an update lock.
    PositionMap = s->PositionMap;
    RecomputeOffsets(true);
  }
}

// Slides the columns right of the border to their new place and then sets the width for real. The
// width is clamped first, so the slide and the later SetWidth aim at the same value. Without a
// window the slide is left out.
void TVTreeColumns::AnimateWidth(TColumnIndex column, int newWidth) {
  if (!IsColumnIndex(column))
    return;
  TVTreeColumn* c = GetColumn(column);
  newWidth = std::min(std::max(newWidth, c->MinWidth()), c->MaxWidth());
  if (newWidth == c->Width())
    return;
  TBaseVTree* tree = FHeader->Tree();
  if (tree->HandleAllocated()) {
    // The strips right of the border slide in 32 steps on the window's own
    // device context, so that the header in the frame moves too.
    TRect hr = tree->HeaderRect();
    int border = hr.Left + c->LeftOffset() + c->Width();
    TPoint origin = tree->ClientOriginInWindow();
    int rightEnd = origin.X + tree->TreeClientWidth();
    RECT header{border, hr.Top, rightEnd, hr.Bottom};
    RECT client{border, origin.Y, rightEnd, origin.Y + tree->TreeClientHeight()};
    // Integer division: from 100 to 170 gives steps of 2, which cover 64 pixels, and SetWidth at
    // the end adds the other 6. A change of fewer than 32 pixels gives step 0 and jumps without
    // sliding.
    int step = (newWidth - c->Width()) / 32;
    HDC dc = GetWindowDC(tree->Handle());
    if (step > 0) {
      // When the column grows, the strip at the border is filled with the tree's colour first, so
      // the scrolling leaves background behind it rather than a copy of old content.
      RECT fill{client.left, client.top, client.left + step, client.bottom};
      HBRUSH brush = CreateSolidBrush(COLORREF(ColorToRGB(tree->Color())));
      FillRect(dc, &fill, brush);
      DeleteObject(brush);
    } else {
      // When the column shrinks, the scrolled area must begin one step further left, because
      // ScrollDC clips to the same rectangle and the content has to move into that strip.
      header.left += step;
      client.left += step;
    }
    for (int i = 0; i < 32 && step != 0; ++i) {
      ScrollDC(dc, step, 0, &header, &header, nullptr, nullptr);
      header.left += step;
      ScrollDC(dc, step, 0, &client, &client, nullptr, nullptr);
      client.left += step;
      Sleep(1);
    }
    ReleaseDC(tree->Handle(), dc);
  }
  // This is what changes the column: it does the clamping, offsets, auto-size fit and resize
  // event, while the loop above merely moved pixels.
  c->SetWidth(newWidth);
}

// Gives one column the width that the other visible ones leave free. With a client width of 400
// and others of 120 and 80 it gets 200, kept within its limits. With force set, the width is
// stored and reported even when it has not changed.
void TVTreeColumns::FitAutoSizeColumn(TColumnIndex currentColumn, bool force) {
  if (Count() == 0)
    return;
  TColumnIndex target = FHeader->AutoSizeIndex();
  // Without a valid auto-size index the column with the highest index takes the space.
  if (!IsColumnIndex(target))
    target = Count() - 1;
  // A column the user is resizing must not be pulled back by the fit. If it stands at or right of
  // the target, the next visible column after it becomes the target; if there is none, nothing is
  // fitted.
  if (currentColumn >= 0 && IsColumnIndex(currentColumn) &&
      GetColumn(currentColumn)->Position() >= GetColumn(target)->Position())
    target = NextVisibleColumn(currentColumn);
  if (target < 0)
    return;
  TBaseVTree* tree = FHeader->Tree();
  // Before the window exists there is no client area to measure, so the control's own width serves
  // instead.
  int space = tree->HandleAllocated() ? tree->TreeClientWidth() : tree->Width();
  for (int i = 0; i < Count(); ++i)
    if (i != target && (GetColumn(i)->Options() & coVisible))
      space -= GetColumn(i)->Width();
  TVTreeColumn* t = GetColumn(target);
  // The minimum is applied last and wins: if less space is left than MinWidth, the columns
  // together become wider than the client area.
  int newWidth = std::max(std::min(space, t->MaxWidth()), t->MinWidth());
  if (force || newWidth != t->Width()) {
    // SetWidth would refuse the width for the auto-size column and call this method again, so the
    // value is stored directly and the offsets are renewed here.
    t->SetWidthValue(newWidth);
    RecomputeOffsets(false);
    tree->DoColumnResize(target);
  }
}

// Updates a remembered column to the one under the point and repaints the old and the new button.
// It returns whether anything changed. The point comes in client co-ordinates, where the header
// has negative Y, hence the added height.
bool TVTreeColumns::TrackColumnAt(TPoint p, TColumnIndex& stored) {
  p.Y += FHeader->Height();
  TColumnIndex now = ColumnAtPoint(p, true);
  if (now == stored)
    return false;
  if (stored >= 0 && IsColumnIndex(stored))
    FHeader->InvalidateHeader(GetColumn(stored));
  if (now >= 0)
    FHeader->InvalidateHeader(GetColumn(now));
  stored = now;
  return true;
}

// Marks the column as pressed if it is enabled and clickable, yet returns the index found in
// either case. The mouse-down handling needs that index because a column that cannot be clicked
// may still be draggable.
TColumnIndex TVTreeColumns::PressColumnAt(TPoint p) {
  p.Y += FHeader->Height();
  TColumnIndex index = ColumnAtPoint(p, true);
  if (index >= 0 && index != PressedColumn &&
      (GetColumn(index)->Options() & (coAllowClick | coEnabled)) == (coAllowClick | coEnabled)) {
    if (IsColumnIndex(PressedColumn))
      FHeader->InvalidateHeader(GetColumn(PressedColumn));
    PressedColumn = index;
    FHeader->InvalidateHeader(GetColumn(index));
  }
  return index;
}

void TVTreeColumns::ClickColumnAt(TPoint p, TMouseButton button, bool force, bool dblClick) {
  p.Y += FHeader->Height();
  TColumnIndex index = ColumnAtPoint(p, true);
  // Without force a click counts when the button is released over the column it was pressed on.
  // Double clicks and the right and middle buttons pass force, as they set no pressed column.
  if (index >= 0 && (GetColumn(index)->Options() & coAllowClick) && (force || index == PressedColumn)) {
    ClickedColumn = index;
    TShiftState shift = TVTHeader::KeyboardShiftState();
    if (dblClick)
      shift |= ssDouble;
    FHeader->Tree()->DoHeaderClick(index, button, shift, p.X, p.Y);
    // Tested again because the click handler may have deleted columns.
    if (IsColumnIndex(index))
      FHeader->InvalidateHeader(GetColumn(index));
  } else
    ClickedColumn = -1;
}

// Brings the map to the length of the collection. New columns are appended at the end under their
// own index: a map of three that grows to four gets the entry 3 at position 3. After a single
// deletion the lengths already agree, since the column's destructor removed its entry.
void TVTreeColumns::SizePositionMap() {
  size_t n = size_t(Count());
  if (PositionMap.size() == n)
    return;
  size_t old = PositionMap.size();
  PositionMap.resize(n);
  for (size_t p = old; p < n; ++p)
    PositionMap[p] = TColumnIndex(p);
  if (n < old) {
    bool again = true;
    while (again) {
      again = false;
      for (auto& e : PositionMap)
        if (e >= TColumnIndex(n)) {
          --e;
          again = true;
        }
    }
  }
}

// Shifts the entries between the two positions by one and puts the column in the gap. Moving
// position 0 to 2 turns {0, 1, 2, 3} into {1, 2, 0, 3}. The column's Position() must still match
// the map when this is called.
void TVTreeColumns::MovePositionEntry(TVTreeColumn* column, int newPos) {
  int oldPos = column->Position();
  if (oldPos == newPos || oldPos >= int(PositionMap.size()) || newPos >= int(PositionMap.size()))
    return;
  if (oldPos < newPos)
    std::copy(PositionMap.begin() + oldPos + 1, PositionMap.begin() + newPos + 1, PositionMap.begin() + oldPos);
  else
    std::copy_backward(PositionMap.begin() + newPos, PositionMap.begin() + oldPos, PositionMap.begin() + oldPos + 1);
  PositionMap[size_t(newPos)] = column->Index();
}

// Adjusts the map to a changed column index and leaves the display order alone. A new index of -1
// means the column is going away: its entry is removed and the higher ones drop by one.
void TVTreeColumns::RenumberPositionMap(TColumnIndex oldIndex, TColumnIndex newIndex) {
  if (newIndex == -1) {
    auto it = std::find(PositionMap.begin(), PositionMap.end(), oldIndex);
    if (it != PositionMap.end())
      PositionMap.erase(it);
    for (auto& e : PositionMap)
      if (e > oldIndex)
        --e;
    return;
  }
  // The tests form one chain so that the moved entry is not shifted again. Moving index 1 to 3
  // turns entry 1 into 3, 2 into 1 and 3 into 2.
  for (auto& e : PositionMap) {
    if (e == oldIndex)
      e = newIndex;
    else if (oldIndex < newIndex && e > oldIndex && e <= newIndex)
      --e;
    else if (oldIndex > newIndex && e >= newIndex && e < oldIndex)
      ++e;
  }
}

void TVTreeColumns::RebuildPositionMap() {
  // Positions read from a form may repeat or run past the count; those
  // columns keep their order behind the valid ones.
  SizePositionMap();
  std::vector<TColumnIndex> order(static_cast<size_t>(Count()));
  for (int i = 0; i < Count(); ++i)
    order[size_t(i)] = i;
  // The sort is stable, so columns with the same position stay in index order: positions 5, 0, 5
  // give the map {1, 0, 2}. FPosition is unsigned, so a negative value stored during loading sorts
  // to the end.
  std::stable_sort(order.begin(), order.end(),
                   [&](TColumnIndex a, TColumnIndex b) { return GetColumn(a)->FPosition < GetColumn(b)->FPosition; });
  PositionMap = order;
  // Cleared before the recompute, which does nothing while the flag is set. The order has been
  // read from FPosition by then, so those fields may be overwritten.
  PositionsPending = false;
  RecomputeOffsets(true);
}

// Derives every column's position and left edge from the map. Force overrides an update lock but
// not pending positions, as those fields still hold the values loaded from the form. With widths
// 100, 50 (hidden) and 80 the offsets are 0, 100 and 100.
void TVTreeColumns::RecomputeOffsets(bool force) {
  if (PositionsPending || (!force && UpdateCount() > 0))
    return;
  int sum = 0;
  for (size_t p = 0; p < PositionMap.size(); ++p) {
    TVTreeColumn* c = GetColumn(PositionMap[p]);
    c->FPosition = uint32_t(p);
    c->FLeftOffset = sum;
    if (c->Options() & coVisible)
      sum += c->Width();
  }
}

// Runs after a change in the collection; a null item means that more than one column may have
// changed. The map is sized first because the offsets are worked out from it.
void TVTreeColumns::Update(TCollectionItem* item) {
  SizePositionMap();
  TBaseVTree* tree = FHeader->Tree();
  if (tree->IsLoadingTree())
    PositionsPending = true;
  else
    RecomputeOffsets(false);
  // As soon as there are columns, one of them has to be the main column.
  if (Count() > 0 && FHeader->FMainColumn < 0)
    FHeader->FMainColumn = 0;
  // A loading tree or header takes care of the fit and repaint when it is done, so nothing is
  // fitted to half-read columns.
  if (tree->IsLoadingTree() || (FHeader->HeaderFlags & hfLoading))
    return;
  if (FHeader->Options() & hoAutoResize)
    FitAutoSizeColumn(ColumnInvalid, false);
  if (item)
    FHeader->InvalidateHeader(static_cast<TVTreeColumn*>(item));
  else if (tree->HandleAllocated()) {
    tree->RefreshScrollBars(false);
    FHeader->InvalidateHeader();
    tree->Invalidate();
  }
}

// Writes the count, the column records and then the position map. An empty collection is the count
// alone, and LoadFromStream likewise stops after a count of 0.
void TVTreeColumns::SaveToStream(TStream& stream) const {
  stream.WriteI32(Count());
  if (Count() == 0)
    return;
  for (int i = 0; i < Count(); ++i)
    GetColumn(i)->SaveToStream(stream);
  for (TColumnIndex i : PositionMap)
    stream.WriteI32(i);
}

void TVTreeColumns::LoadFromStream(TStream& stream, int version) {
  RemoveAllColumns();
  int32_t n = stream.ReadI32();
  if (n == 0)
    return;
  // A column record has at least 14 fields of 4 bytes.
  if (n < 0 || int64_t(n) * 60 > stream.Size() - stream.Position())
    throw EStreamError("Invalid column count %d in a header record", {n});
  // Holds back recomputing and events for each appended column; EndUpdate must follow on the error
  // path as well, or the collection would stay locked.
  BeginUpdate();
  try {
    for (int i = 0; i < n; ++i)
      AppendColumn()->LoadFromStream(stream, version);
    TIndexArray map(static_cast<size_t>(n));
    std::vector<bool> seen(static_cast<size_t>(n), false);
    for (auto& e : map) {
      e = stream.ReadI32();
      // Each index must occur exactly once. The map is used elsewhere to look up columns without a
      // check, and a repeated entry would show one column twice and lose another.
      if (e < 0 || e >= n || seen[size_t(e)])
        throw EStreamError("The column position map of a header record is no permutation");
      seen[size_t(e)] = true;
    }
    PositionMap = map;
    // Forced, because the update lock is still held at this point.
    RecomputeOffsets(true);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// ---- TVTHeader ---------------------------------------------------------------------


TVTHeader::TVTHeader(TBaseVTree* tree) : FTree(tree), FFont(std::make_unique<TFont>()) {
  FColumns = std::make_unique<TVTreeColumns>(this);
  FDragImage = std::make_unique<TVTDragImage>(tree);
  FDragImage->FadeEdges = false;
  FDragImage->PostBias = 0;
  FDragImage->PreBias = -50;
  FDragImage->Opacity = 140;
  // Any change to the font object itself, including those made while reading a record, repaints
  // the header without going through SetFont.
  FFont->OnChange = [this](TObject*) { InvalidateHeader(); };
}

TVTHeader::~TVTHeader() {
  // The handler refers to this header, so it is detached first. The columns are then destroyed
  // explicitly while the header's other members still exist.
  FFont->OnChange = nullptr;
  FColumns->IsClearing = true;
  FColumns.reset();
}

void TVTHeader::SetHeight(int value) {
  if (value == FHeight)
    return;
  FHeight = value;
  // The header is part of the window frame, so another height moves the client area and the frame
  // has to be calculated anew; a repaint alone would not do.
  if (!FTree->IsLoadingTree())
    RefreshHeaderFrame();
}

void TVTHeader::SetFont(const TFont& value) {
  FFont->Assign(value);
  FParentFont = false;
}

void TVTHeader::SetParentFont(bool value) {
  if (value == FParentFont)
    return;
  FParentFont = value;
  // Assigns to the font directly, since SetFont would clear the flag just set.
  if (value)
    FFont->Assign(*FTree->Font());
}

void TVTHeader::SetOptions(TVTHeaderOptions value) {
  TVTHeaderOptions old = FOptions;
  if (value == old)
    return;
  TVTHeaderOptions added = TVTHeaderOptions(value & ~old), removed = TVTHeaderOptions(old & ~value);
  FOptions = value;
  if (((added | removed) & hoAutoResize) && HasColumns()) {
    FColumns->FitAutoSizeColumn(ColumnInvalid, false);
    if (FTree->HandleAllocated()) {
      FTree->RefreshScrollBars(false);
      if (added & hoAutoResize)
        FTree->Invalidate();
    }
  }
  if (!FTree->IsLoadingTree() && FTree->HandleAllocated()) {
    // Showing or hiding the header changes the size of the client area, so the frame is
    // recalculated before the repaint.
    if ((added | removed) & hoVisible)
      RefreshHeaderFrame();
    InvalidateHeader();
    FTree->Invalidate();
  }
}

void TVTHeader::SetStyle(TVTHeaderStyle value) {
  if (value == FStyle)
    return;
  FStyle = value;
  if (!FTree->IsLoadingTree())
    InvalidateHeader();
}

void TVTHeader::SetBackground(TColor value) {
  if (value == FBackground)
    return;
  FBackground = value;
  InvalidateHeader();
}

void TVTHeader::SetAutoSizeIndex(TColumnIndex value) {
  // Stored without a range check; FitAutoSizeColumn falls back to the last column when the index
  // names none.
  FAutoSizeIndex = value;
  if (FOptions & hoAutoResize)
    FColumns->FitAutoSizeColumn(ColumnInvalid, false);
}

TColumnIndex TVTHeader::MainColumn() const { return HasColumns() ? FMainColumn : -1; }

// While the tree loads, the value is kept as it comes because the columns may follow later.
// Afterwards it is clamped to the existing columns, or -1 when there are none, and the focused
// column moves along unless toExtendedFocus lets it differ.
void TVTHeader::SetMainColumn(TColumnIndex value) {
  if (FTree->IsLoadingTree()) {
    FMainColumn = value;
    return;
  }
  value = std::max(0, std::min(value, FColumns->Count() - 1));
  if (!HasColumns())
    value = -1;
  if (value == FMainColumn)
    return;
  FMainColumn = value;
  FTree->MainColumnChanged();
  if (!(FTree->TreeOptions()->SelectionOptions() & toExtendedFocus))
    FTree->FocusColumn(FMainColumn);
  if (FTree->HandleAllocated())
    FTree->Invalidate();
}

void TVTHeader::SetImages(TCustomImageList* value) {
  if (value == FImages)
    return;
  FImages = value;
  if (!FTree->IsLoadingTree())
    InvalidateHeader();
}

// -1 means no sort column and is the lower limit of the clamp. Both the old and the new column are
// repainted, and with toAutoSort the tree is sorted at once unless it is locked for updates.
void TVTHeader::SetSortColumn(TColumnIndex value) {
  if (FTree->IsLoadingTree()) {
    FSortColumn = value;
    return;
  }
  value = std::max(-1, std::min(value, FColumns->Count() - 1));
  if (value == FSortColumn)
    return;
  if (FColumns->IsColumnIndex(FSortColumn))
    InvalidateHeader(FColumns->GetColumn(FSortColumn));
  FSortColumn = value;
  if (FColumns->IsColumnIndex(FSortColumn))
    InvalidateHeader(FColumns->GetColumn(FSortColumn));
  if ((FTree->TreeOptions()->AutoOptions() & toAutoSort) && FTree->UpdateCount() == 0)
    FTree->SortWholeTree(FSortColumn, FSortDirection, true);
}

void TVTHeader::SetSortDirection(TSortDirection value) {
  if (value == FSortDirection)
    return;
  FSortDirection = value;
  InvalidateHeader();
  if ((FTree->TreeOptions()->AutoOptions() & toAutoSort) && FTree->UpdateCount() == 0)
    FTree->SortWholeTree(FSortColumn, FSortDirection, true);
}

// Repaints the header, or one column's cell and, if asked, everything to the right of it. It does
// nothing while the header is hidden or there is no window, so setters may call it freely.
void TVTHeader::InvalidateHeader(TVTreeColumn* column, bool toRightEnd) {
  if (!(FOptions & hoVisible) || !FTree->HandleAllocated())
    return;
  TRect hr = FTree->HeaderRect();
  TRect r = hr;
  if (column) {
    r = column->HeaderCellRect();
    r.Offset(FTree->OffsetX(), 0);
    if (toRightEnd)
      r.Right = hr.Right;
  }
  // RedrawWindow expects client co-ordinates, but the header lies in the frame above the client
  // area. Subtracting the client origin gives negative values: with a header 20 high and no
  // border, its top becomes -20. RDW_FRAME is needed for the frame to be repainted at all.
  TPoint o = FTree->ClientOriginInWindow();
  RECT rc{r.Left - o.X, r.Top - o.Y, r.Right - o.X, r.Bottom - o.Y};
  RedrawWindow(FTree->Handle(), &rc, nullptr,
               RDW_FRAME | RDW_INVALIDATE | RDW_VALIDATE | RDW_NOINTERNALPAINT | RDW_NOERASE | RDW_NOCHILDREN);
}

// Takes client co-ordinates and moves the header's window rectangle to match them. A header
// without height contains no point.
bool TVTHeader::PointInHeader(TPoint p) const {
  TRect r = FTree->HeaderRect();
  TPoint o = FTree->ClientOriginInWindow();
  r.Offset(-o.X, -o.Y);
  return r.Height() > 0 && p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom;
}

// Looks for a column border near the point and leaves the result in ResizeColumn, which is reset
// to -1 on every call. Going from right to left means that a column of zero width is met before
// its left neighbour at the same border and can be pulled open again.
bool TVTHeader::SplitterAt(TPoint p) {
  FColumns->ResizeColumn = -1;
  if (!HasColumns())
    return false;
  int x = FTree->OffsetX() + FColumns->ColumnsWidth();
  for (auto it = FColumns->PositionMap.rbegin(); it != FColumns->PositionMap.rend(); ++it) {
    TVTreeColumn* c = FColumns->GetColumn(*it);
    if (!(c->Options() & coVisible))
      continue;
    // For a border at 100 this accepts X from 98 to 104. A hit on a column that cannot be resized
    // ends the search.
    if (x - 3 < p.X && p.X < x + 5) {
      if (!(c->Options() & coResizable))
        return false;
      FColumns->ResizeColumn = *it;
      // The left edge of the column, so that a mouse move can set the width simply as mouse X
      // minus this value.
      ResizeOrigin = x - c->Width();
      return true;
    }
    x -= c->Width();
  }
  return false;
}

void TVTHeader::RefreshHeaderFrame() {
  if (!FTree->HandleAllocated())
    return;
  // Nothing is moved or resized; SWP_FRAMECHANGED makes Windows ask for the frame measurements
  // again, which is how a new header height or visibility takes effect.
  SetWindowPos(FTree->Handle(), nullptr, 0, 0, 0, 0,
               SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED | SWP_NOOWNERZORDER |
                   SWP_NOSENDCHANGING);
}

void TVTHeader::ClampMainColumn() {
  if (FMainColumn < 0)
    FMainColumn = 0;
  // With no columns this turns the 0 from above into -1.
  if (FMainColumn > FColumns->Count() - 1)
    FMainColumn = FColumns->Count() - 1;
}

void TVTHeader::ScaleHeaderFont(int m, int d) { FFont->SetSize(MulDiv(FFont->Size(), m, d)); }

TShiftState TVTHeader::KeyboardShiftState() {
  TShiftState s = 0;
  // A negative result has the high bit set, which means the key is down.
  if (GetKeyState(VK_SHIFT) < 0)
    s |= ssShift;
  if (GetKeyState(VK_CONTROL) < 0)
    s |= ssCtrl;
  if (GetKeyState(VK_MENU) < 0)
    s |= ssAlt;
  return s;
}

void TVTHeader::FitColumnsToContent(bool animated) {
  // Works on a copy of the map, because setting a width raises the resize event and a handler may
  // reorder the columns during the loop.
  for (TColumnIndex i : TIndexArray(FColumns->PositionMap)) {
    TVTreeColumn* c = FColumns->GetColumn(i);
    if ((c->Options() & (coResizable | coVisible)) != (coResizable | coVisible))
      continue;
    int w = FTree->GetColumnContentWidth(i);
    if (animated)
      FColumns->AnimateWidth(i, w);
    else
      c->SetWidth(w);
  }
}

void TVTHeader::RestoreColumnWidths() {
  TIndexArray map = FColumns->PositionMap;
  for (auto it = map.rbegin(); it != map.rend(); ++it) {
    TVTreeColumn* c = FColumns->GetColumn(*it);
    if ((c->Options() & (coResizable | coVisible)) == (coResizable | coVisible))
      c->RestorePreviousWidth();
  }
}

// Shares a change of the header's width equally among the spring columns. The first call has no
// base width and just records it. From 300 to 310 with three springs, each share is 3.33: each
// column grows by 3 and keeps 0.33 for the next time.
void TVTHeader::DistributeSpring() {
  int width = FTree->HeaderRect().Width();
  if ((FOptions & hoAutoSpring) && SpringBaseWidth != 0) {
    float delta = float(width - SpringBaseWidth);
    int sign = delta >= 0 ? 1 : -1;
    int springs = 0;
    for (int i = 0; i < FColumns->Count(); ++i)
      if (FColumns->GetColumn(i)->Options() & coAutoSpring)
        ++springs;
    if (delta != 0 && springs > 0) {
      float remaining = std::fabs(delta);
      float share = remaining / float(springs);
      for (int i = 0; i < FColumns->Count(); ++i) {
        TVTreeColumn* c = FColumns->GetColumn(i);
        if (!(c->Options() & coAutoSpring))
          continue;
        // Whole pixels are applied and the fraction stays with the column, so repeated small
        // changes are not lost: shares of 0.4 give nothing twice and one pixel the third time,
        // with 0.2 left over.
        float sum = c->SpringRemainder + share;
        if (sum >= 1)
          c->SetWidth(c->Width() + sign * int(std::trunc(sum)));
        c->SpringRemainder = sum - std::trunc(sum);
        remaining -= share;
        if (remaining < 0)
          break;
      }
    }
  }
  // Recorded even with hoAutoSpring off, so switching it on later starts from the current width
  // and not from an old one.
  SpringBaseWidth = width;
}

void TVTHeader::Assign(const TPersistent& source) {
  auto* s = dynamic_cast<const TVTHeader*>(&source);
  if (!s) {
    TPersistent::Assign(source);
    return;
  }
  SetAutoSizeIndex(s->FAutoSizeIndex);
  SetBackground(s->FBackground);
  // The columns must come before the main and the sort column, whose setters clamp to the number
  // of columns present.
  SetColumns(*s->FColumns);
  SetFont(*s->FFont);
  SetHeight(s->FHeight);
  SetImages(s->FImages);
  SetMainColumn(s->FMainColumn);
  SetOptions(s->FOptions);
  // After SetFont, which clears the flag. If the source follows its parent, the font just copied
  // is replaced by that of this header's own tree.
  SetParentFont(s->FParentFont);
  PopupMenu = s->PopupMenu;
  SetSortColumn(s->FSortColumn);
  SetSortDirection(s->FSortDirection);
  SetStyle(s->FStyle);
}

void TVTHeader::WriteHeaderRecord(TStream& stream) const {
  // The -1 marks a record with a version number, here 3. Records without one begin with the column
  // count, which is never negative, so the reader can tell them apart by the first field.
  stream.WriteI32(-1);
  stream.WriteI32(3);
  FColumns->SaveToStream(stream);
  stream.WriteI32(FAutoSizeIndex);
  stream.WriteI32(int32_t(FBackground));
  stream.WriteI32(FHeight);
  stream.WriteI32(FOptions);
  stream.WriteI32(FStyle);
  stream.WriteI32(int32_t(FFont->Color()));
  stream.WriteI32(FFont->Height());
  std::string name = FFont->Name();
  stream.WriteI32(int32_t(name.size()));
  stream.WriteBytes(name);
  stream.WriteI32(FFont->Pitch());
  stream.WriteI32(FFont->Style());
  stream.WriteI32(FMainColumn);
  stream.WriteI32(FSortColumn);
  stream.WriteI32(FSortDirection);
}

void TVTHeader::ReadHeaderRecord(TStream& stream) {
  // A damaged record must not leave half a header: what the header holds now
  // is kept aside and put back when reading fails.
  TMemoryStream saved;
  WriteHeaderRecord(saved);
  try {
    ReadHeaderRecordUnchecked(stream);
  } catch (...) {
    // Writing left the position at the end, so the copy is rewound before it is read back. The
    // first error is then passed on to the caller.
    saved.SetPosition(0);
    ReadHeaderRecordUnchecked(saved);
    throw;
  }
}

void TVTHeader::ReadHeaderRecordUnchecked(TStream& stream) {
  // hfLoading keeps RemoveAllColumns from resetting the header's indexes and Update from fitting
  // and repainting after each column. The options are emptied as well, so that setters such as
  // SetAutoSizeIndex do not fit columns and InvalidateHeader does nothing.
  HeaderFlags |= hfLoading;
  TVTHeaderOptions kept = FOptions;
  FOptions = 0;
  try {
    int32_t first = stream.ReadI32();
    int version = -1;
    if (first <= -1)
      version = stream.ReadI32();
    else
      stream.Seek(-4, soFromCurrent);
    if (version > 3)
      throw EStreamError("Unknown header record version %d", {version});
    FColumns->LoadFromStream(stream, version);
    int32_t autoSize = stream.ReadI32();
    auto background = TColor(stream.ReadI32());
    int32_t height = stream.ReadI32();
    uint32_t options = stream.ReadU32() & 0xFFFF;
    int32_t style = stream.ReadI32() & 0xFF;
    auto fontColor = TColor(stream.ReadI32());
    int32_t fontHeight = stream.ReadI32();
    int32_t nameLength = stream.ReadI32();
    if (nameLength < 0 || nameLength > 255 || nameLength > stream.Size() - stream.Position())
      throw EStreamError("Invalid font name length %d in a header record", {nameLength});
    std::string name = stream.ReadBytes(nameLength);
    int32_t pitch = stream.ReadI32() & 0xFF;
    int32_t fontStyle = stream.ReadI32() & 0x0F;
    // Checked before any of the header's own setters runs. The columns have already been replaced
    // by then, which is why ReadHeaderRecord keeps a copy of the former state.
    if (height < 0 || height > 10000 || style > hsXPStyle || pitch > fpFixed)
      throw EStreamError("Invalid value in a header record");
    int32_t mainColumn = 0, sortColumn = -1, sortDirection = 0;
    if (version >= 1) {
      mainColumn = stream.ReadI32();
      sortColumn = stream.ReadI32();
      sortDirection = stream.ReadI32() & 0xFF;
      if (sortDirection > sdDescending)
        throw EStreamError("Invalid sort direction in a header record");
    }
    SetAutoSizeIndex(autoSize);
    SetBackground(background);
    SetHeight(height);
    // The former options return just before SetOptions, which then sees the real difference and
    // refreshes the frame and the fit accordingly.
    FOptions = kept;
    SetOptions(TVTHeaderOptions(options));
    SetStyle(TVTHeaderStyle(style));
    FFont->SetColor(fontColor);
    FFont->SetHeight(fontHeight);
    FFont->SetName(name);
    FFont->SetPitch(TFontPitch(pitch));
    FFont->SetStyle(TFontStyles(fontStyle));
    if (version >= 1) {
      SetMainColumn(mainColumn);
      SetSortColumn(sortColumn);
      SetSortDirection(TSortDirection(sortDirection));
    }
  } catch (...) {
    // Zero means that the error came before the options were put back or replaced, so the former
    // ones are restored here.
    if (FOptions == 0)
      FOptions = kept;
    HeaderFlags &= THeaderFlags(~hfLoading);
    throw;
  }
  HeaderFlags &= THeaderFlags(~hfLoading);
  // The fit and the scroll bars were held back during reading and are made up for once the columns
  // are complete.
  if (FOptions & hoAutoResize)
    FColumns->FitAutoSizeColumn(ColumnInvalid, false);
  FTree->RefreshScrollBars(false);
  InvalidateHeader();
}

// ---- The header's mouse handling ---------------------------------------------------

bool TVTHeader::DispatchHeaderMessage(TMessage& msg) {
  // Non-client mouse messages carry screen co-ordinates and client ones client co-ordinates; both
  // end up as client points, in which the header has negative Y.
  auto pointOf = [&](bool screen) {
    TPoint p = PointFromLParam(msg.LParam);
    return screen ? FTree->ScreenToClient(p) : p;
  };
  auto cursorPoint = [&] {
    POINT c{};
    GetCursorPos(&c);
    return FTree->ScreenToClient({c.x, c.y});
  };
  // Header co-ordinates: the header's top row is Y = 0.
  auto headerY = [&](TPoint p) { return p.Y + FHeight; };
  // True means that the message is used up here and its Result is settled; false leaves it to the
  // tree, even where the header has already reacted to it.
  switch (msg.Msg) {
  case WM_SIZE:
    if ((FOptions & hoAutoResize) && !(FTree->TreeStates() & tsWindowCreating)) {
      FColumns->FitAutoSizeColumn(ColumnInvalid, false);
      InvalidateHeader();
    }
    return false;
  case WM_KILLFOCUS:
  case WM_KEYDOWN:
    if (msg.Msg == WM_KEYDOWN && msg.WParam != VK_ESCAPE)
      return false;
    // Losing the focus or pressing Escape ends a running drag without moving the column.
    if (HeaderFlags & hfDragging) {
      ReleaseCapture();
      FDragImage->FinishDrag();
      HeaderFlags &= THeaderFlags(~hfDragging);
      FColumns->DropColumn = -1;
      InvalidateHeader();
      msg.Result = 0;
      return true;
    }
    // Cancelling a resize ends it where it is: the width reached so far stays.
    if (HeaderFlags & hfResizing) {
      ReleaseCapture();
      HeaderFlags &= THeaderFlags(~hfResizing);
      msg.Result = 0;
      return true;
    }
    return false;
  case WM_SETCURSOR: {
    // During a press, drag or resize the cursor stays as it is. hfLoading is masked out because it
    // is not a mouse operation.
    if (HeaderFlags & ~hfLoading) {
      msg.Result = 1;
      return true;
    }
    TPoint p = cursorPoint();
    if (!PointInHeader(p))
      return false;
    HCURSOR cursor = Screen->Cursors(crArrow);
    HCURSOR arrow = cursor;
    if ((FOptions & hoColumnResize) && SplitterAt(p))
      cursor = Screen->Cursors(crVTHeaderSplit);
    if (FTree->OnGetHeaderCursor)
      FTree->OnGetHeaderCursor(this, cursor);
    // If neither the splitter nor the event handler chose another cursor, the message goes on to
    // the normal handling.
    if (cursor != arrow) {
      SetCursor(cursor);
      msg.Result = 1;
      return true;
    }
    return false;
  }
  case WM_NCMOUSEMOVE: {
    TPoint p = pointOf(true);
    if (FTree->OnHeaderMouseMove)
      FTree->OnHeaderMouseMove(this, KeyboardShiftState(), p.X, headerY(p));
    // The frame gives no lasting sign when the mouse leaves it, so a 50 ms timer checks the
    // pointer from here on and clears the hover state; see WM_TIMER below.
    if (PointInHeader(p) &&
        (FColumns->HoverColumnAt(p) || (FColumns->PressedColumn >= 0 && FColumns->PressedColumn != FColumns->HoverColumn)))
      FTree->StartTimer(TimerIdHeader, 50);
    return false;
  }
  case WM_NCLBUTTONDOWN: {
    TPoint p = pointOf(true);
    FTree->StopTimer(TimerIdAutoScroll);
    FTree->StopTimer(TimerIdEdit);
    FTree->SwitchStates(0, tsScrolling | tsScrollPending | tsEditPending);
    // Kept in screen co-ordinates, since the drag threshold in TrackHeaderMouseMove is measured on
    // the screen.
    DragStartPoint = PointFromLParam(msg.LParam);
    if (!PointInHeader(p))
      return false;
    if (FTree->OnHeaderMouseDown)
      FTree->OnHeaderMouseDown(this, mbLeft, KeyboardShiftState(), p.X, headerY(p));
    // A press on a border prepares a resize and one on a button prepares a click or a drag. Both
    // are merely pending until the mouse moves.
    if ((FOptions & hoColumnResize) && SplitterAt(p)) {
      FColumns->HoverColumn = -1;
      ResizeStartPoint = p;
      HeaderFlags |= hfResizePending;
    } else {
      TColumnIndex index = FColumns->PressColumnAt(p);
      if ((FOptions & hoDrag) && index >= 0 && (FColumns->GetColumn(index)->Options() & coDraggable))
        HeaderFlags |= hfDragPending;
      else if (FColumns->PressedColumn < 0)
        return false;
    }
    // With the capture set, the following moves and the release arrive as client messages, even
    // when the pointer leaves the header or the window.
    SetCapture(FTree->Handle());
    msg.Result = 0;
    return true;
  }
  case WM_MOUSEMOVE:
    return TrackHeaderMouseMove(msg);
  // The release arrives as a client message while the capture is held and as a non-client one
  // otherwise, hence the two ways of reading the point.
  case WM_NCLBUTTONUP:
  case WM_LBUTTONUP: {
    bool client = msg.Msg == WM_LBUTTONUP;
    TPoint p = pointOf(!client);
    bool flags = (HeaderFlags & ~hfLoading) != 0;
    bool handled = false;
    if (flags) {
      ReleaseCapture();
      if (HeaderFlags & hfDragging)
        FinishColumnDrop(client ? FTree->ClientToScreen(p) : PointFromLParam(msg.LParam));
      msg.Result = 0;
      handled = true;
    }
    if (!client) {
      FColumns->ClickColumnAt(p, mbLeft, false, false);
      if (FTree->OnHeaderMouseUp)
        FTree->OnHeaderMouseUp(this, mbLeft, KeyboardShiftState(), p.X, headerY(p));
    } else {
      // A drag has already reset PressedColumn to -1, so dropping a column does not also click it.
      if (FColumns->PressedColumn >= 0)
        FColumns->ClickColumnAt(p, mbLeft, false, false);
      if (flags && FTree->OnHeaderMouseUp)
        FTree->OnHeaderMouseUp(this, mbLeft, KeysToShiftState(msg.WParam), p.X, p.Y);
    }
    if (FColumns->IsColumnIndex(FColumns->ResizeColumn))
      InvalidateHeader(FColumns->GetColumn(FColumns->ResizeColumn));
    FColumns->ResizeColumn = -1;
    if (FColumns->IsColumnIndex(FColumns->PressedColumn))
      InvalidateHeader(FColumns->GetColumn(FColumns->PressedColumn));
    FColumns->PressedColumn = -1;
    HeaderFlags &= THeaderFlags(~(hfDragging | hfDragPending | hfResizing | hfResizePending));
    return handled;
  }
  case WM_NCLBUTTONDBLCLK:
  case WM_NCRBUTTONDBLCLK:
  case WM_NCMBUTTONDBLCLK: {
    TPoint p = pointOf(true);
    if (!PointInHeader(p))
      return false;
    TMouseButton button =
        msg.Msg == WM_NCLBUTTONDBLCLK ? mbLeft : msg.Msg == WM_NCRBUTTONDBLCLK ? mbRight : mbMiddle;
    // A double click on a border fits that column to its content but not below its minimum;
    // anywhere else it counts as a double click on the button.
    if ((FOptions & hoDblClickResize) && SplitterAt(p) && FColumns->ResizeColumn >= 0) {
      TColumnIndex c = FColumns->ResizeColumn;
      FColumns->AnimateWidth(c, std::max(FColumns->GetColumn(c)->MinWidth(), FTree->GetColumnContentWidth(c)));
    } else
      FColumns->ClickColumnAt(p, button, true, true);
    if (FColumns->ClickedColumn >= 0 && FTree->OnHeaderDblClick)
      FTree->OnHeaderDblClick(this, FColumns->ClickedColumn, button, KeyboardShiftState() | ssDouble, p.X, headerY(p));
    return false;
  }
  case WM_NCRBUTTONDOWN:
  case WM_NCMBUTTONDOWN: {
    TPoint p = pointOf(true);
    if (PointInHeader(p) && FTree->OnHeaderMouseDown)
      FTree->OnHeaderMouseDown(this, msg.Msg == WM_NCRBUTTONDOWN ? mbRight : mbMiddle, KeyboardShiftState(), p.X,
                               headerY(p));
    return false;
  }
  case WM_NCRBUTTONUP: {
    TPoint p = pointOf(true);
    if (PointInHeader(p)) {
      FColumns->ClickColumnAt(p, mbRight, true, false);
      if (FTree->OnHeaderMouseUp)
        FTree->OnHeaderMouseUp(this, mbRight, KeyboardShiftState(), p.X, headerY(p));
      FColumns->PressedColumn = -1;
      FColumns->ResizeColumn = -1;
    }
    if (PopupMenu) {
      // The menu takes over the mouse, so the timers and the hover mark are ended before it opens.
      // Its position is the raw message point, which is already in screen co-ordinates.
      FTree->StopTimer(TimerIdAutoScroll);
      FTree->StopTimer(TimerIdHeader);
      FColumns->HoverColumn = -1;
      FTree->SwitchStates(0, tsScrolling | tsScrollPending);
      PopupMenu->SetPopupComponent(FTree);
      PopupMenu->Popup(PointFromLParam(msg.LParam).X, PointFromLParam(msg.LParam).Y);
      msg.Result = 0;
      return true;
    }
    return false;
  }
  case WM_NCMBUTTONUP: {
    TPoint p = pointOf(true);
    if (PointInHeader(p)) {
      FColumns->ClickColumnAt(p, mbMiddle, true, false);
      if (FTree->OnHeaderMouseUp)
        FTree->OnHeaderMouseUp(this, mbMiddle, KeyboardShiftState(), p.X, headerY(p));
      FColumns->PressedColumn = -1;
    }
    return false;
  }
  case WM_TIMER:
    if (msg.WParam != TimerIdHeader)
      return false;
    {
      TPoint p = cursorPoint();
      // As long as the pointer is over the header and has not left a pressed button, the timer
      // goes on. Otherwise it stops and the hover, click and press marks are cleared together,
      // which also drops a press that was moved off its button.
      if (PointInHeader(p) && (FColumns->PressedColumn < 0 || FColumns->PressedColumn == FColumns->HoverColumn))
        return true;
      FTree->StopTimer(TimerIdHeader);
      FColumns->HoverColumn = FColumns->ClickedColumn = FColumns->PressedColumn = -1;
      msg.Result = 0;
      InvalidateHeader();
      return true;
    }
  default:
    return false;
  }
}

// Carries a mouse operation from pending to active. The first move after a press on a border just
// switches to resizing, and later moves set the width; a drag begins once the threshold is passed.
bool TVTHeader::TrackHeaderMouseMove(TMessage& msg) {
  TPoint m = PointFromLParam(msg.LParam);
  if (HeaderFlags & hfResizePending) {
    FTree->StopTimer(TimerIdHeader);
    HeaderFlags = THeaderFlags((HeaderFlags & ~hfResizePending) | hfResizing);
  } else if (HeaderFlags & hfResizing) {
    if (FColumns->IsColumnIndex(FColumns->ResizeColumn))
      FColumns->GetColumn(FColumns->ResizeColumn)->SetWidth(m.X - ResizeOrigin);
  } else if (HeaderFlags & hfDragPending) {
    TPoint p = FTree->ClientToScreen(m);
    if (!(FOptions & hoDrag))
      return false;
    bool allowed = true;
    if (FTree->OnHeaderDragging)
      FTree->OnHeaderDragging(this, FColumns->PressedColumn, allowed);
    int threshold = Mouse->DragThreshold();
    // The distance must exceed the threshold in at least one direction: with a threshold of 5, six
    // pixels start the drag and five do not. Until then the handler is asked on each move and can
    // refuse.
    if (!allowed || (std::abs(DragStartPoint.X - p.X) <= threshold && std::abs(DragStartPoint.Y - p.Y) <= threshold))
      return false;
    FTree->StopTimer(TimerIdHeader);
    if (FColumns->IsColumnIndex(FColumns->PressedColumn))
      InvalidateHeader(FColumns->GetColumn(FColumns->PressedColumn));
    FColumns->PressedColumn = FColumns->HoverColumn = -1;
    FColumns->DropColumn = -1;
    // The point of the press is passed along because the pointer may have crossed into a
    // neighbouring column before the threshold was reached.
    BeginColumnDrag(p, DragStartPoint);
    HeaderFlags = THeaderFlags((HeaderFlags & ~hfDragPending) | hfDragging);
    DragColumnTo(p);
  } else if (HeaderFlags & hfDragging)
    DragColumnTo(FTree->ClientToScreen(m));
  else
    return false;
  msg.Result = 0;
  return true;
}

// Finds the column under the point where the press began and makes its button the drag image. If
// there is no column there, no image is prepared and DraggedColumn stays invalid, which
// FinishColumnDrop tests for.
void TVTHeader::BeginColumnDrag(TPoint p, TPoint start) {
  FColumns->DropColumn = -1;
  TPoint s = FTree->ScreenToClient(start);
  s.Y += FHeight;
  FColumns->DraggedColumn = FColumns->ColumnAtPoint(s, true);
  if (!FColumns->IsColumnIndex(FColumns->DraggedColumn))
    return;
  // The dragged button alone, painted from the header at its left edge.
  TVTreeColumn* c = FColumns->GetColumn(FColumns->DraggedColumn);
  TBitmap image(c->Width(), FHeight);
  TCanvas* canvas = image.Canvas();
  RECT all{0, 0, c->Width(), FHeight};
  FillRect(canvas->Handle(), &all, GetSysColorBrush(COLOR_BTNFACE));
  // Shifting by the negative left offset puts this column's left edge at 0, so the image holds its
  // button and clips the others.
  FColumns->PaintHeaderCells(canvas->Handle(), {0, 0, c->Width(), FHeight}, -c->LeftOffset());
  TPoint at = FTree->ClientToScreen({c->ScrolledLeft(), -FHeight});
  FDragImage->MoveRestriction = (FOptions & hoRestrictDrag) ? dmlHorizontal : dmlNone;
  FDragImage->PrepareImage(image, at, p);
  FDragImage->RevealImage();
}

// Follows the pointer and marks the column and the side on which a drop would insert. Off the
// columns the last target stays, and FinishColumnDrop decides by the window rectangle.
void TVTHeader::DragColumnTo(TPoint screen) {
  TPoint c = FTree->ScreenToClient(screen);
  c.Y += FHeight;
  TColumnIndex column = FColumns->ColumnAtPoint(c, true);
  bool repaint = column != ColumnInvalid && column != FColumns->DropColumn;
  if (column >= 0) {
    int left, right;
    FColumns->GetHorzBounds(column, left, right);
    // The left half means insert before, the right half after: for a column from 100 to 200, X =
    // 149 is before and 150 is after.
    bool before = c.X < (left + right) / 2;
    if (before != FColumns->DropBeforeTarget) {
      FColumns->DropBeforeTarget = before;
      repaint = true;
    }
  }
  if (repaint) {
    if (FColumns->IsColumnIndex(FColumns->DropColumn)) {
      TColumnIndex old = FColumns->DropColumn;
      // Cleared before the repaint is requested, so that the old button is drawn without its drop
      // mark.
      FColumns->DropColumn = -1;
      InvalidateHeader(FColumns->GetColumn(old));
    }
    if (column >= 0) {
      FColumns->DropColumn = column;
      InvalidateHeader(FColumns->GetColumn(column));
    }
  }
  FDragImage->MoveImageTo(screen, repaint);
}

void TVTHeader::FinishColumnDrop(TPoint screen) {
  FDragImage->FinishDrag();
  RECT wr{};
  GetWindowRect(FTree->Handle(), &wr);
  bool inside = screen.X >= wr.left && screen.X < wr.right && screen.Y >= wr.top && screen.Y < wr.bottom;
  TColumnIndex dragged = FColumns->DraggedColumn;
  TColumnIndex drop = FColumns->DropColumn;
  // A move needs a target other than the dragged column, a pointer inside the window and two
  // indexes that still exist; everything else is reported as dragged out.
  if (drop >= 0 && drop != dragged && inside && FColumns->IsColumnIndex(dragged) && FColumns->IsColumnIndex(drop)) {
    int oldPos = FColumns->GetColumn(dragged)->Position();
    int targetPos = FColumns->GetColumn(drop)->Position();
    int newPos;
    // Taking the column out shifts the positions behind it down by one. Dragging position 0 before
    // 2 therefore gives 1, and after 2 gives 2; dragging 3 before 1 gives 1, and after 1 gives 2.
    if (FColumns->DropBeforeTarget)
      newPos = oldPos < targetPos ? std::max(targetPos - 1, 0) : targetPos;
    else
      newPos = oldPos < targetPos ? targetPos : targetPos + 1;
    FColumns->GetColumn(dragged)->SetPosition(newPos);
    if (FTree->OnHeaderDragged)
      FTree->OnHeaderDragged(this, dragged, oldPos);
  } else if (FTree->OnHeaderDraggedOut)
    FTree->OnHeaderDraggedOut(this, dragged, screen);
  FColumns->DropColumn = -1;
  InvalidateHeader();
}
