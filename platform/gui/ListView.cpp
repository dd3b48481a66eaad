/*
 * Wraps the system list window, which is always made virtual: the window holds a row count,
 * selection, focus and column widths, while captions, sub-items and images stay in item objects
 * and are handed over when it asks through HandleNotify. Changes to the items go through
 * CountChanged and changes to the columns through Update, which bring the window into line. While
 * there is no window, selection and focus live in the FSaved fields; DestroyWnd fills them and
 * CreateWnd gives them back. With owner data there are no item objects: ItemOf refills the one
 * FTempItem through OnData. Code that moves the selection itself raises FQuietSelection, so that
 * OnSelectItem stays silent.
 */
#include "platform/gui/ListView.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>

#include "platform/gui/OwnerDraw.h"
#include "platform/gui/ScreenFonts.h"
#include "platform/gui/Win.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Unicode.h"

// The names follow the same order as the views table in CreateParams, which is indexed by the
// enumeration's value; a new style has to go into both.
const TEnumInfo TViewStyleInfo{"TViewStyle", {"vsIcon", "vsSmallIcon", "vsList", "vsReport"}};

namespace {

int ColumnFormat(TAlignment a) { return a == taRightJustify ? LVCFMT_RIGHT : a == taCenter ? LVCFMT_CENTER : LVCFMT_LEFT; }

// Copies text into a buffer of capacity characters the system lent.
template <class C>
void CopyText(const std::basic_string<C>& text, C* buffer, int capacity) {
  // Even an empty text needs room for its terminator, so without a buffer or room nothing is
  // written.
  if (!buffer || capacity <= 0) return;
  // One character is held back for the terminator: with a capacity of 10, a text of 25 characters
  // is cut to 9 and the zero goes to index 9.
  size_t n = std::min(text.size(), static_cast<size_t>(capacity - 1));
  std::copy_n(text.data(), n, buffer);
  buffer[n] = 0;
}

// The system list sets both its scroll bars twice at every count change (its
// layout runs two passes, since one bar changes the other's room), and each
// setting draws the bar on the spot: a few milliseconds apiece under the
// themed look, its arrow buttons most, far more than the rows. A count change
// of a list on screen is therefore made with the window's visible bit held
// off (all the default redraw switch is). Out of sight the list's frame is
// marked for painting as a whole; unless a bar came or went, or the window
// still had paint due (a new window), only a bar whose look changed is drawn
// again, and the rows and header are left to paint once.
class TQuietCountChange {
public:
  // Notes the bars, the pending paint and the look of both bars before drawing is held off, since
  // the destructor compares against that state. For a window that is not visible the object does
  // nothing at either end.
  explicit TQuietCountChange(HWND wnd) : FWnd(wnd), FShown(IsWindowVisible(wnd) != FALSE) {
    if (!FShown) return;
    FBars = GetWindowLongPtrW(wnd, GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL);
    // Asks only whether paint is due; the FALSE keeps the call from sending an erase.
    FPaintDue = GetUpdateRect(wnd, nullptr, FALSE) != FALSE;
    for (int i = 0; i < 2; ++i) FBefore[i] = Look(i);
    // Goes straight to the default procedure, so the list's own handling of this message does not
    // run.
    DefWindowProcW(FWnd, WM_SETREDRAW, FALSE, 0);
  }
  // Ends the hold and repaints as little as the comparison with the noted state allows. It has to
  // run after the count message, so the object's scope must enclose that call.
  ~TQuietCountChange() {
    if (!FShown) return;
    // The visible bit comes back first, since RedrawWindow marks nothing in a window that is not
    // visible.
    DefWindowProcW(FWnd, WM_SETREDRAW, TRUE, 0);
    // A bar that came or went changes the frame and the room for the rows, and paint that was
    // already due must not be lost, so both cases repaint everything with the frame.
    if ((GetWindowLongPtrW(FWnd, GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL)) != FBars || FPaintDue) {
      RedrawWindow(FWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
      return;
    }
    // The order matters: this drops the frame paint that becoming visible left behind, and the
    // next call marks the client area again without the frame. The other way round, the rows would
    // be validated and stay unpainted.
    RedrawWindow(FWnd, nullptr, nullptr, RDW_VALIDATE | RDW_NOFRAME | RDW_NOCHILDREN);
    RedrawWindow(FWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    for (int i = 0; i < 2; ++i) {
      if (!(FBars & Styles[i]) || SameLook(Look(i), FBefore[i])) continue;
      SCROLLINFO info{};
      info.cbSize = sizeof info;
      info.fMask = SIF_ALL;
      // Writes the bar's own values back unchanged; the TRUE is what counts, as it makes the
      // system draw the bar.
      if (GetScrollInfo(FWnd, Bars[i], &info)) SetScrollInfo(FWnd, Bars[i], &info, TRUE);
    }
  }
  // Copying is barred because a second destructor would switch drawing on and repaint once more.
  TQuietCountChange(const TQuietCountChange&) = delete;
  TQuietCountChange& operator=(const TQuietCountChange&) = delete;

private:
  static constexpr int Bars[2] = {SB_HORZ, SB_VERT};
  static constexpr LONG Objects[2] = {static_cast<LONG>(OBJID_HSCROLL), static_cast<LONG>(OBJID_VSCROLL)};
  static constexpr LONG_PTR Styles[2] = {WS_HSCROLL, WS_VSCROLL};
  // A size of 0 marks a failed query. SameLook takes that as a difference, so in doubt the bar is
  // drawn again.
  SCROLLBARINFO Look(int i) const {
    SCROLLBARINFO info{};
    info.cbSize = sizeof info;
    if (!GetScrollBarInfo(FWnd, Objects[i], &info)) info.cbSize = 0;
    return info;
  }
  // Place, arrows, thumb and states: all a bar shows.
  static bool SameLook(const SCROLLBARINFO& a, const SCROLLBARINFO& b) {
    return a.cbSize && b.cbSize && EqualRect(&a.rcScrollBar, &b.rcScrollBar) && a.dxyLineButton == b.dxyLineButton &&
           a.xyThumbTop == b.xyThumbTop && a.xyThumbBottom == b.xyThumbBottom &&
           std::equal(std::begin(a.rgstate), std::end(a.rgstate), std::begin(b.rgstate));
  }
  HWND FWnd;
  bool FShown;
  bool FPaintDue = false;
  LONG_PTR FBars = 0;
  SCROLLBARINFO FBefore[2]{};
};

} // namespace

// ---- TListColumn ----------------------------------------------------------------

LEXARO_CLASS_IMPL(TListColumn, TCollectionItem) {
  props.String("Caption", &TListColumn::Caption, &TListColumn::SetCaption);
  props.Integer("Width", &TListColumn::Width, &TListColumn::SetWidth);
  props.Integer("MinWidth", &TListColumn::MinWidth, &TListColumn::SetMinWidth);
  props.Integer("MaxWidth", &TListColumn::MaxWidth, &TListColumn::SetMaxWidth);
  props.Enum("Alignment", TAlignmentInfo, &TListColumn::Alignment, &TListColumn::SetAlignment);
}

// Null for a column that belongs to no collection; callers must test it.
TCustomListView* TListColumn::ListView() const {
  auto* columns = static_cast<TListColumns*>(Collection());
  return columns ? columns->Owner() : nullptr;
}

// A maximum of 0 means no upper limit. The minimum is applied last and wins over a smaller
// maximum: width 60 with maximum 50 and minimum 80 becomes 50, then 80.
int TListColumn::Clamp(int width) const {
  if (FMaxWidth > 0 && width > FMaxWidth) width = FMaxWidth;
  if (width < FMinWidth) width = FMinWidth;
  return std::max(width, 0);
}

void TListColumn::SetCaption(const std::string& v) {
  FCaption = v;
  FCaptionW = AnsiToWide(v);
  Changed(false);
}

// The wide text is kept as given; only the narrow copy loses characters the code page lacks.
// SetCaption works the other way, deriving the wide text from the narrow one.
void TListColumn::SetCaptionW(const std::wstring& v) {
  FCaptionW = v;
  FCaption = WideToAnsi(v);
  Changed(false);
}

// In a report the window's figure is the current one, because the user can drag the column.
// Otherwise the last width set or saved by DestroyWnd is given.
int TListColumn::Width() const {
  TCustomListView* lv = ListView();
  if (lv && lv->HandleAllocated() && lv->ViewStyle() == vsReport)
    return static_cast<int>(SendMessageW(lv->Handle(), LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(Index()), 0));
  return FWidth;
}

void TListColumn::SetWidth(int v) {
  FWidth = Clamp(v);
  Changed(false);
}

// Setting the present width again through SetWidth applies the new limit at once: a column 40 wide
// given a minimum of 60 becomes 60.
void TListColumn::SetMinWidth(int v) {
  FMinWidth = std::max(v, 0);
  SetWidth(Width());
}

// A negative value becomes 0, which lifts the limit. A column 200 wide given a maximum of 150
// shrinks to 150 at once.
void TListColumn::SetMaxWidth(int v) {
  FMaxWidth = std::max(v, 0);
  SetWidth(Width());
}

void TListColumn::SetAlignment(TAlignment v) {
  FAlignment = v;
  Changed(false);
}

TListColumns::TListColumns(TCustomListView* owner) : TCollectionOf<TListColumn>(owner), FListView(owner) {}

// FMaking makes Update ignore calls while the collection builds the column; the one
// Update(nullptr) afterwards loads the finished set into the window.
TListColumn* TListColumns::Add() {
  FMaking = true;
  TListColumn* c = nullptr;
  try {
    c = TCollectionOf<TListColumn>::Add();
  } catch (...) {
    // Cleared on failure too, or Update would ignore later column changes.
    FMaking = false;
    throw;
  }
  FMaking = false;
  Update(nullptr);
  return c;
}

// Works as Add does. The columns behind the new one move up by one, so the whole set is loaded
// again.
TListColumn* TListColumns::Insert(int index) {
  FMaking = true;
  TListColumn* c = nullptr;
  try {
    c = TCollectionOf<TListColumn>::Insert(index);
  } catch (...) {
    FMaking = false;
    throw;
  }
  FMaking = false;
  Update(nullptr);
  return c;
}

void TListColumns::Update(TCollectionItem* item) {
  // The column is still being made; Add or Insert calls again when it is done.
  if (FMaking) return;
  // A caption or width changed: the window's column is set in place, since
  // taking every column out and back makes the window lay out all its rows
  // again, which in a long list costs far more than the change.
  if (item && FListView->UpdateColumn(item->Index())) return;
  // Reached when the change concerns the whole collection, or when the window's columns do not
  // match it and UpdateColumn gave up.
  FListView->LoadColumns();
}

// ---- TListItem ------------------------------------------------------------------

LEXARO_CLASS_IMPL(TListItem, TPersistent) {}

TListItem::TListItem(TListItems* owner) : FOwner(owner), FSubItems(std::make_unique<TStringList>()) {}

TListItem::~TListItem() = default;

TCustomListView* TListItem::ListView() const { return FOwner->Owner(); }

// The shared item of an owner data list carries its row in FIndex. Other items are searched for
// from the front, so the cost grows with the list; -1 means the item is not in it.
int TListItem::Index() const {
  if (ListView()->OwnerData()) return FIndex;
  const auto& items = FOwner->FItems;
  auto it = std::find(items.begin(), items.end(), this);
  return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}

void TListItem::SetCaption(const std::string& v) {
  FCaption = v;
  FCaptionW = AnsiToWide(v);
  CaptionChanged();
}

void TListItem::SetCaptionW(const std::wstring& v) {
  FCaptionW = v;
  FCaption = WideToAnsi(v);
  CaptionChanged();
}

// An index outside the strings gives an empty text. The wide text counts only while its narrow
// form still equals the string: after SetSubItemW(0, L"A") and then \"B\" put through SubItems(),
// the result is \"B\".
std::wstring TListItem::SubItemW(int index) const {
  if (index < 0 || index >= FSubItems->Count()) return std::wstring();
  const std::string& narrow = (*FSubItems)[index];
  // A text set through SubItems() since stands in place of the wide one.
  if (size_t(index) < FSubItemsW.size() && WideToAnsi(FSubItemsW[size_t(index)]) == narrow)
    return FSubItemsW[size_t(index)];
  return AnsiToWide(narrow);
}

void TListItem::SetSubItemW(int index, const std::wstring& v) {
  if (index < 0) throw EListError("List view sub-item index out of bounds (%d)", {index});
  while (FSubItems->Count() <= index) FSubItems->Add(std::string());
  // The loop above has filled the gap with empty strings: with two present, index 4 adds those at
  // 2, 3 and 4 before this one is put in place.
  FSubItems->Put(index, WideToAnsi(v));
  // Grows but never shrinks the wide list. The empty entries between match only an empty narrow
  // string, so SubItemW still converts the others.
  if (FSubItemsW.size() <= size_t(index)) FSubItemsW.resize(size_t(index) + 1);
  FSubItemsW[size_t(index)] = v;
  Redraw();
}

void TListItem::CaptionChanged() {
  Redraw();
  TCustomListView* lv = ListView();
  // FIndex is below 0 for a kept item and holds the row in the shared owner data item, whose
  // caption is set while OnData fills it and must start no sort.
  if (FIndex < 0 && (lv->SortType() == stText || lv->SortType() == stBoth)) lv->AlphaSort();
}

// Data is not part of what the window is told, so no redraw is asked for; a sort by data repaints
// the list itself.
void TListItem::SetData(void* v) {
  FData = v;
  TCustomListView* lv = ListView();
  if (FIndex < 0 && (lv->SortType() == stData || lv->SortType() == stBoth)) lv->AlphaSort();
}

void TListItem::SetStateIndex(int v) {
  // Any negative value is stored as -1, which the display code shows as no state image.
  FStateIndex = v < 0 ? -1 : v;
  Redraw();
}

void TListItem::SetImageIndex(int v) {
  FImageIndex = v;
  Redraw();
}

void TListItem::Redraw() const {
  TCustomListView* lv = ListView();
  // With owner data the captions are set while a row is being fetched, often for painting; asking
  // for a redraw there would have the list paint without end.
  if (lv->OwnerData() || !lv->HandleAllocated()) return;
  int i = Index();
  SendMessageW(lv->Handle(), LVM_REDRAWITEMS, static_cast<WPARAM>(i), static_cast<LPARAM>(i));
}

// Without a window the row is looked up in the saved selection that CreateWnd will apply.
bool TListItem::Selected() const {
  TCustomListView* lv = ListView();
  int i = Index();
  if (!lv->HandleAllocated())
    return std::find(lv->FSavedSelection.begin(), lv->FSavedSelection.end(), i) != lv->FSavedSelection.end();
  return SendMessageW(lv->Handle(), LVM_GETITEMSTATE, static_cast<WPARAM>(i), LVIS_SELECTED) != 0;
}

void TListItem::SetSelected(bool v) {
  TCustomListView* lv = ListView();
  int i = Index();
  if (!lv->HandleAllocated()) {
    auto& saved = lv->FSavedSelection;
    // Taken out before it may be added again, so a row stands in the saved list at most once: with
    // {2, 5}, selecting row 2 gives {5, 2}. The list is therefore not in row order.
    saved.erase(std::remove(saved.begin(), saved.end(), i), saved.end());
    if (v) saved.push_back(i);
    return;
  }
  LVITEMW item{};
  // The mask names the bits to change and leaves the focus alone; state gives their new value.
  item.stateMask = LVIS_SELECTED;
  item.state = v ? LVIS_SELECTED : 0;
  SendMessageW(lv->Handle(), LVM_SETITEMSTATE, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
}

bool TListItem::Focused() const {
  TCustomListView* lv = ListView();
  if (!lv->HandleAllocated()) return lv->FSavedFocus == Index();
  return SendMessageW(lv->Handle(), LVM_GETITEMSTATE, static_cast<WPARAM>(Index()), LVIS_FOCUSED) != 0;
}

void TListItem::SetFocused(bool v) {
  TCustomListView* lv = ListView();
  int i = Index();
  if (!lv->HandleAllocated()) {
    if (v) lv->FSavedFocus = i;
    else if (lv->FSavedFocus == i) lv->FSavedFocus = -1;
    return;
  }
  LVITEMW item{};
  item.stateMask = LVIS_FOCUSED;
  item.state = v ? LVIS_FOCUSED : 0;
  SendMessageW(lv->Handle(), LVM_SETITEMSTATE, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
}

TRect TListItem::DisplayRect(bool labelOnly) const {
  TCustomListView* lv = ListView();
  if (!lv->HandleAllocated()) return TRect();
  RECT r{};
  // The message reads the part wanted from left before it overwrites the rectangle with the
  // answer.
  r.left = labelOnly ? LVIR_LABEL : LVIR_BOUNDS;
  if (!SendMessageW(lv->Handle(), LVM_GETITEMRECT, static_cast<WPARAM>(Index()), reinterpret_cast<LPARAM>(&r)))
    return TRect();
  return TRect(r.left, r.top, r.right, r.bottom);
}

void TListItem::MakeVisible() {
  TCustomListView* lv = ListView();
  // FALSE means a partly visible row is not enough: the list scrolls until it shows whole.
  if (lv->HandleAllocated()) SendMessageW(lv->Handle(), LVM_ENSUREVISIBLE, static_cast<WPARAM>(Index()), FALSE);
}

// Destroys this very object, so the caller must not use the item afterwards.
void TListItem::Delete() { FOwner->Delete(Index()); }

// The system wants the list to have the focus before an edit begins. The message comes back as
// LVN_BEGINLABELEDIT, where OnEditing may still refuse; the result is then false.
bool TListItem::EditCaption() {
  TCustomListView* lv = ListView();
  if (lv->ReadOnly() || Index() < 0) return false;
  ::SetFocus(lv->Handle());
  return SendMessageW(lv->Handle(), LVM_EDITLABELW, static_cast<WPARAM>(Index()), 0) != 0;
}

void TListItem::CancelEdit() {
  TCustomListView* lv = ListView();
  if (lv->IsEditing()) SendMessageW(lv->Handle(), LVM_CANCELEDITLABEL, 0, 0);
}

// ---- TListItems -----------------------------------------------------------------

LEXARO_CLASS_IMPL(TListItems, TPersistent) {}

TListItems::TListItems(TCustomListView* owner) : FOwner(owner) {}

// The list owns its items and frees those that are left.
TListItems::~TListItems() {
  for (TListItem* item : FItems) delete item;
}

int TListItems::Count() const { return FOwner->OwnerData() ? FCount : static_cast<int>(FItems.size()); }

// The change is reported from the first row affected: 10 to 15 gives (10, 5), and 10 to 4 gives
// (4, -6). A negative count becomes 0.
void TListItems::SetCount(int v) {
  if (!FOwner->OwnerData()) throw EInvalidOperation("Only a list of owner data takes a count");
  v = std::max(v, 0);
  int old = FCount;
  FCount = v;
  CountChanged(std::min(old, v), v - old);
}

TListItem* TListItems::Item(int index) const {
  // The check belongs here, since ItemOf indexes the vector without one. With owner data the item
  // returned is shared, and asking for another row refills it.
  if (index < 0 || index >= Count()) throw EListError("List view item index out of bounds (%d)", {index});
  return FOwner->ItemOf(index);
}

TListItem* TListItems::Add() { return Insert(Count()); }

TListItem* TListItems::Insert(int index) {
  if (FOwner->OwnerData()) throw EInvalidOperation("A list of owner data takes its items from OnData");
  // An index equal to Count is allowed and appends, which is how Add works.
  if (index < 0 || index > Count()) throw EListError("List view item index out of bounds (%d)", {index});
  auto* item = new TListItem(this);
  FItems.insert(FItems.begin() + index, item);
  // Called once the item is in place, because the window may ask for the new row as soon as it
  // learns the count.
  CountChanged(index, 1);
  return item;
}

void TListItems::Delete(int index) {
  if (FOwner->OwnerData()) throw EInvalidOperation("A list of owner data takes its items from OnData");
  if (index < 0 || index >= Count()) throw EListError("List view item index out of bounds (%d)", {index});
  delete FItems[static_cast<size_t>(index)];
  FItems.erase(FItems.begin() + index);
  // Called after the slot is gone, so that the count sent and the rows the window then asks for
  // agree.
  CountChanged(index, -1);
}

void TListItems::Clear() {
  if (FOwner->OwnerData()) {
    SetCount(0);
    return;
  }
  // Noted before the vector is emptied, since CountChanged needs to know how many rows went.
  int n = Count();
  for (TListItem* item : FItems) delete item;
  FItems.clear();
  CountChanged(0, -n);
}

// Brings the window, or the saved state, into line after rows came (delta above 0) or went (below
// 0) at changedAt. The shift function maps old rows to new: with two rows removed at 3, row 2
// stays, 3 and 4 give -1, and 5 becomes 3. With one inserted at 3, row 3 becomes 4.
void TListItems::CountChanged(int changedAt, int delta) {
  // The shared item may hold a row whose content has changed, so the next request must fetch it
  // afresh.
  FOwner->FTempValid = false;
  int count = Count();
  if (!FOwner->HandleAllocated()) {
    // The kept selection follows its rows.
    auto shift = [&](int i) { return i < changedAt ? i : delta < 0 && i < changedAt - delta ? -1 : i + delta; };
    std::vector<int> kept;
    for (int i : FOwner->FSavedSelection)
      if (int j = shift(i); j >= 0 && j < count) kept.push_back(j);
    FOwner->FSavedSelection = kept;
    FOwner->FSavedFocus = FOwner->FSavedFocus >= 0 ? shift(FOwner->FSavedFocus) : -1;
    if (FOwner->FSavedFocus >= count) FOwner->FSavedFocus = -1;
    return;
  }
  if (FUpdateCount > 0) {
    // Inside BeginUpdate the change is only noted; EndUpdate sends the final count once.
    FCountPending = true;
    return;
  }
  HWND wnd = FOwner->Handle();
  // The window keeps the selection by row: rows that moved take theirs along.
  std::vector<int> selected = FOwner->RowsWith(LVNI_SELECTED);
  // Selection and focus are read before the new count is sent, since a smaller count makes the
  // window drop rows from both.
  int focus = static_cast<int>(SendMessageW(wnd, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
  // Only rows at or behind the change need to move. Appending at row 100 with the selection and
  // focus at 5 skips the whole work of giving them back.
  bool moved = delta != 0 && (focus >= changedAt || std::any_of(selected.begin(), selected.end(),
                                                                 [&](int i) { return i >= changedAt; }));
  // Rows of owner data are known by number only, so selection and focus stay with their row
  // numbers and are not shifted.
  if (FOwner->FOwnerData) {
    TQuietCountChange quiet(wnd);
    SendMessageW(wnd, LVM_SETITEMCOUNT, static_cast<WPARAM>(count), LVSICF_NOSCROLL);
    InvalidateRect(wnd, nullptr, TRUE);
    return;
  }
  // The flag keeps the scroll position where it is when the count changes.
  SendMessageW(wnd, LVM_SETITEMCOUNT, static_cast<WPARAM>(count), LVSICF_NOSCROLL);
  if (!moved) {
    InvalidateRect(wnd, nullptr, TRUE);
    return;
  }
  // The messages below make the window report selection changes at once; HandleNotify drops them
  // while this is above 0, as the same items stay selected. It is a counter so that such stretches
  // may nest.
  ++FOwner->FQuietSelection;
  LVITEMW none{};
  none.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  // Row -1 addresses all rows. The old marks must go first: a selection moving from row 3 to 4
  // would otherwise leave row 3 selected as well.
  SendMessageW(wnd, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&none));
  auto shift = [&](int i) { return i < changedAt ? i : delta < 0 && i < changedAt - delta ? -1 : i + delta; };
  for (int i : selected) {
    int j = shift(i);
    // The row was removed, or lies beyond the new end.
    if (j < 0 || j >= count) continue;
    LVITEMW s{};
    s.stateMask = s.state = LVIS_SELECTED;
    SendMessageW(wnd, LVM_SETITEMSTATE, static_cast<WPARAM>(j), reinterpret_cast<LPARAM>(&s));
  }
  if (focus >= 0) {
    int j = shift(focus);
    if (j >= 0 && j < count) {
      LVITEMW f{};
      f.stateMask = f.state = LVIS_FOCUSED;
      SendMessageW(wnd, LVM_SETITEMSTATE, static_cast<WPARAM>(j), reinterpret_cast<LPARAM>(&f));
    }
  }
  --FOwner->FQuietSelection;
  InvalidateRect(wnd, nullptr, TRUE);
}

void TListItems::BeginUpdate() {
  // Only the outermost call switches drawing off. If the window is made later, CreateWnd sees the
  // count and does it then.
  if (FUpdateCount++ == 0 && FOwner->HandleAllocated()) SendMessageW(FOwner->Handle(), WM_SETREDRAW, FALSE, 0);
}

void TListItems::EndUpdate() {
  // A call without its BeginUpdate is ignored, and inner calls only count down.
  if (FUpdateCount == 0 || --FUpdateCount > 0) return;
  if (!FOwner->HandleAllocated()) return;
  HWND wnd = FOwner->Handle();
  // Optional because only a pending count of owner data needs it. It lives to the end of the
  // function, so its repaint comes after drawing is switched on again.
  std::optional<TQuietCountChange> quiet;
  if (FCountPending && FOwner->FOwnerData) quiet.emplace(wnd);
  if (FCountPending) SendMessageW(wnd, LVM_SETITEMCOUNT, static_cast<WPARAM>(Count()), 0);
  FCountPending = false;
  FOwner->FTempValid = false;
  SendMessageW(wnd, WM_SETREDRAW, TRUE, 0);
  // What changed while drawing was off left nothing marked for painting, so the whole list is
  // marked.
  InvalidateRect(wnd, nullptr, TRUE);
}

// ---- TCustomListView ------------------------------------------------------------

LEXARO_CLASS_IMPL(TCustomListView, TWinControl) {
  props.Enum("ViewStyle", TViewStyleInfo, &TCustomListView::ViewStyle, &TCustomListView::SetViewStyle);
  props.Boolean("OwnerData", &TCustomListView::OwnerData, &TCustomListView::SetOwnerData);
  props.Boolean("ShowColumnHeaders", &TCustomListView::ShowColumnHeaders, &TCustomListView::SetShowColumnHeaders);
  props.Boolean("MultiSelect", &TCustomListView::MultiSelect, &TCustomListView::SetMultiSelect);
  props.Boolean("ReadOnly", &TCustomListView::ReadOnly, &TCustomListView::SetReadOnly);
  props.Boolean("HideSelection", &TCustomListView::HideSelection, &TCustomListView::SetHideSelection);
  props.Boolean("HotTrack", &TCustomListView::HotTrack, &TCustomListView::SetHotTrack);
  props.Boolean("RowSelect", &TCustomListView::RowSelect, &TCustomListView::SetRowSelect);
  props.Object("SmallImages", &TCustomListView::SmallImages, &TCustomListView::SetSmallImages);
  props.Object("LargeImages", &TCustomListView::LargeImages, &TCustomListView::SetLargeImages);
  props.Object("StateImages", &TCustomListView::StateImages, &TCustomListView::SetStateImages);
}
LEXARO_CLASS_IMPL(TListView, TCustomListView) {}

TCustomListView::TCustomListView(TComponent* owner)
    : TWinControl(owner), FItems(std::make_unique<TListItems>(this)), FColumns(std::make_unique<TListColumns>(this)),
      FCanvas(std::make_unique<TControlCanvas>()), FImageLink(std::make_unique<TChangeLink>()),
      FLargeLink(std::make_unique<TChangeLink>()), FStateLink(std::make_unique<TChangeLink>()) {
  // Made after FItems, which it takes as its owner. It is never in that list; ItemOf alone hands
  // it out.
  FTempItem = std::make_unique<TListItem>(FItems.get());
  FCanvas->SetControl(this);
  for (TChangeLink* link : {FImageLink.get(), FLargeLink.get(), FStateLink.get()})
    link->OnChange = [this](TObject*) {
      // All three lists are handed over again whichever one changed, since a changed list may have
      // a new handle.
      LoadImageLists();
      Invalidate();
    };
  SetControlStyle(ControlStyle() | csDoubleClicks);
  SetBounds(0, 0, 250, 150);
  SetTabStop(true);
  SetParentColor(false);
  SetColor(clWindow);
}

TCustomListView::~TCustomListView() {
  // The window goes while the items it may still ask for exist.
  FDestroyingWindow = true;
  // The flag set above makes DestroyWnd skip saving the state, which nobody will need again.
  if (HandleAllocated()) DestroyHandle();
  // The font belongs to this object, and by now no window can be drawing with it.
  if (FScriptFont) DeleteObject(FScriptFont);
}

// Turns the properties into window styles, which are read here alone; that is why their setters
// rebuild the window. The shared image list style keeps the window from destroying lists it does
// not own.
void TCustomListView::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  CreateSubClass(params, WC_LISTVIEWW);
  AddBorderStyle(params);
  // The window is always virtual: the object keeps the items.
  params.Style |= LVS_OWNERDATA | LVS_SHAREIMAGELISTS;
  static constexpr DWORD views[] = {LVS_ICON, LVS_SMALLICON, LVS_LIST, LVS_REPORT};
  params.Style |= views[FViewStyle];
  if (!FShowColumnHeaders) params.Style |= LVS_NOCOLUMNHEADER;
  if (!FMultiSelect) params.Style |= LVS_SINGLESEL;
  if (!FReadOnly) params.Style |= LVS_EDITLABELS;
  if (!FHideSelection) params.Style |= LVS_SHOWSELALWAYS;
}

// The mask names all five bits handled here, so one left out of ex is switched off while other
// extended styles stay as they are. The hot track styles count only with FHotTrack. Without a
// window nothing is sent; CreateWnd calls this again.
void TCustomListView::ApplyExtendedStyle() {
  DWORD ex = 0;
  if (FHotTrack) {
    ex |= LVS_EX_TRACKSELECT;
    if (FHotTrackStyles & htHandPoint) ex |= LVS_EX_ONECLICKACTIVATE;
    if (FHotTrackStyles & htUnderlineHot) ex |= LVS_EX_UNDERLINEHOT;
    if (FHotTrackStyles & htUnderlineCold) ex |= LVS_EX_UNDERLINECOLD;
  }
  if (FRowSelect) ex |= LVS_EX_FULLROWSELECT;
  DWORD mask = LVS_EX_TRACKSELECT | LVS_EX_ONECLICKACTIVATE | LVS_EX_UNDERLINEHOT | LVS_EX_UNDERLINECOLD |
               LVS_EX_FULLROWSELECT;
  if (HandleAllocated()) SendMessageW(Handle(), LVM_SETEXTENDEDLISTVIEWSTYLE, mask, ex);
}

// The order counts: columns and row count go in first, since rows can be selected, focused or
// scrolled to only once the window knows of them.
void TCustomListView::CreateWnd() {
  TWinControl::CreateWnd();
  HWND wnd = Handle();
  // Makes the window ask for its texts with the wide notices; HandleNotify answers the narrow ones
  // too.
  SendMessageW(wnd, LVM_SETUNICODEFORMAT, TRUE, 0);
  ApplyExtendedStyle();
  LoadImageLists();
  // The state image of every row is asked for with the rest of the row.
  SendMessageW(wnd, LVM_SETCALLBACKMASK, LVIS_STATEIMAGEMASK, 0);
  LoadColumns();
  FTempValid = false;
  SendMessageW(wnd, LVM_SETITEMCOUNT, static_cast<WPARAM>(FItems->Count()), 0);
  // Giving back a saved selection is no choice by the user, so OnSelectItem is not called for it.
  ++FQuietSelection;
  for (int i : FSavedSelection) {
    LVITEMW s{};
    s.stateMask = s.state = LVIS_SELECTED;
    SendMessageW(wnd, LVM_SETITEMSTATE, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&s));
  }
  if (FSavedFocus >= 0) {
    LVITEMW f{};
    f.stateMask = f.state = LVIS_FOCUSED;
    SendMessageW(wnd, LVM_SETITEMSTATE, static_cast<WPARAM>(FSavedFocus), reinterpret_cast<LPARAM>(&f));
  }
  --FQuietSelection;
  // A report scrolls by pixels, so the saved top row is multiplied by the height of row 0: row 20
  // at 17 pixels gives 340. In an empty list the rectangle request fails and nothing scrolls.
  if (FSavedTop > 0 && FViewStyle == vsReport) {
    RECT r{};
    r.left = LVIR_BOUNDS;
    if (SendMessageW(wnd, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r)))
      SendMessageW(wnd, LVM_SCROLL, 0, static_cast<LPARAM>(FSavedTop * (r.bottom - r.top)));
  }
  // BeginUpdate was called before this window existed and could not switch its drawing off.
  if (FItems->FUpdateCount > 0) SendMessageW(wnd, WM_SETREDRAW, FALSE, 0);
}

void TCustomListView::DestroyWnd() {
  if (HandleAllocated() && !FDestroyingWindow) {
    // The widths the user dragged are known only to the window. They go straight into the field,
    // as SetWidth would send them back to the window that is about to go.
    for (int i = 0; i < FColumns->Count(); ++i) FColumns->Items(i)->FWidth = FColumns->Items(i)->Width();
    FSavedSelection = RowsWith(LVNI_SELECTED);
    FSavedFocus = static_cast<int>(SendMessageW(Handle(), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
    FSavedTop = static_cast<int>(SendMessageW(Handle(), LVM_GETTOPINDEX, 0, 0));
  }
  // Changes the window reports while it is being taken down are not passed on as selection
  // changes.
  ++FQuietSelection;
  TWinControl::DestroyWnd();
  --FQuietSelection;
}

// Gives the rows in rising order. Each row found is the start of the next search, and -1 starts
// before the first row; the list is empty without a window.
std::vector<int> TCustomListView::RowsWith(UINT flags) const {
  std::vector<int> rows;
  if (!HandleAllocated()) return rows;
  for (int i = -1;;) {
    i = static_cast<int>(SendMessageW(Handle(), LVM_GETNEXTITEM, static_cast<WPARAM>(i), flags));
    // Stops as well when the answer does not move forward, so the loop ends even if the window
    // should start again from the top.
    if (i < 0 || (!rows.empty() && i <= rows.back())) break;
    rows.push_back(i);
  }
  return rows;
}

void TCustomListView::LoadColumns() {
  if (!HandleAllocated()) return;
  HWND wnd = Handle();
  HWND header = reinterpret_cast<HWND>(SendMessageW(wnd, LVM_GETHEADER, 0, 0));
  int shown = header ? static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
  // Taken out from the last to the first, so that the indexes still to come stay valid.
  for (int i = shown - 1; i >= 0; --i) SendMessageW(wnd, LVM_DELETECOLUMN, static_cast<WPARAM>(i), 0);
  for (int i = 0; i < FColumns->Count(); ++i) {
    TListColumn* c = FColumns->Items(i);
    // The structure wants a writable text, so a copy is lent for the length of the call.
    std::wstring caption = c->FCaptionW;
    LVCOLUMNW col{};
    col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT | LVCF_SUBITEM;
    col.fmt = ColumnFormat(c->FAlignment);
    col.cx = c->FWidth;
    col.pszText = caption.data();
    // This number comes back as iSubItem when the window asks for a text: 0 stands for the
    // caption, and i for the sub-item at i - 1.
    col.iSubItem = i;
    SendMessageW(wnd, LVM_INSERTCOLUMNW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&col));
  }
}

// True means nothing is left to do, as also without a window, since CreateWnd loads all columns.
// False makes Update load them all again.
bool TCustomListView::UpdateColumn(int index) {
  if (!HandleAllocated()) return true;
  HWND wnd = Handle();
  HWND header = reinterpret_cast<HWND>(SendMessageW(wnd, LVM_GETHEADER, 0, 0));
  const int shown = header ? static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
  // The window and the collection differ in number while columns are being added or removed, and
  // an index would then name the wrong column.
  if (shown != FColumns->Count() || index < 0 || index >= shown) return false;
  TListColumn* c = FColumns->Items(index);
  std::wstring caption = c->FCaptionW;
  LVCOLUMNW col{};
  col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
  col.fmt = ColumnFormat(c->FAlignment);
  // Within the column's limits, which the header would refuse otherwise.
  col.cx = c->Clamp(c->FWidth);
  col.pszText = caption.data();
  return SendMessageW(wnd, LVM_SETCOLUMNW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&col)) != 0;
}

// For settings that are window styles read only in CreateParams. DestroyWnd and CreateWnd carry
// selection, focus and widths across, which is costly, so the setters first return on an unchanged
// value.
void TCustomListView::RecreateIfMade() {
  if (HandleAllocated()) RecreateWnd();
}

void TCustomListView::SetViewStyle(TViewStyle v) {
  if (v == FViewStyle) return;
  FViewStyle = v;
  RecreateIfMade();
}

// Switching either way leaves an empty list: the item objects are freed, the count starts at 0 and
// saved rows lose their meaning. The window need not be rebuilt, because it is virtual in both
// modes.
void TCustomListView::SetOwnerData(bool v) {
  if (v == FOwnerData) return;
  if (v) {
    for (TListItem* item : FItems->FItems) delete item;
    FItems->FItems.clear();
  }
  FOwnerData = v;
  FItems->FCount = 0;
  FSavedSelection.clear();
  FSavedFocus = FSavedTop = -1;
  FTempValid = false;
  if (HandleAllocated()) SendMessageW(Handle(), LVM_SETITEMCOUNT, 0, 0);
}

void TCustomListView::SetShowColumnHeaders(bool v) {
  if (v == FShowColumnHeaders) return;
  FShowColumnHeaders = v;
  RecreateIfMade();
}

void TCustomListView::SetMultiSelect(bool v) {
  if (v == FMultiSelect) return;
  FMultiSelect = v;
  RecreateIfMade();
}

void TCustomListView::SetReadOnly(bool v) {
  if (v == FReadOnly) return;
  FReadOnly = v;
  RecreateIfMade();
}

void TCustomListView::SetHideSelection(bool v) {
  if (v == FHideSelection) return;
  FHideSelection = v;
  RecreateIfMade();
}

// The extended styles can change in a living window, so this and the next two setters need no
// rebuild.
void TCustomListView::SetHotTrack(bool v) {
  FHotTrack = v;
  ApplyExtendedStyle();
}

void TCustomListView::SetHotTrackStyles(THotTrackStyles v) {
  FHotTrackStyles = v;
  ApplyExtendedStyle();
}

void TCustomListView::SetRowSelect(bool v) {
  FRowSelect = v;
  ApplyExtendedStyle();
}

void TCustomListView::SetImageList(int which, TCustomImageList*& field, TChangeLink& link, TCustomImageList* v) {
  if (v == field) return;
  TCustomImageList* old = field;
  // The field must change before the test below, which asks whether any of the three fields still
  // holds the old list. With one list used for small and large images, clearing the small one
  // keeps the notification.
  field = v;
  // One list may serve more than one use; it is let go with its last.
  if (old && old != FSmallImages && old != FLargeImages && old != FStateImages) RemoveFreeNotification(old);
  link.SetSender(v);
  // Asks to be told when the list is destroyed; Notification then clears the field before it can
  // dangle.
  if (v) FreeNotification(v);
  if (HandleAllocated())
    SendMessageW(Handle(), LVM_SETIMAGELIST, static_cast<WPARAM>(which), reinterpret_cast<LPARAM>(v ? v->Handle() : nullptr));
}

void TCustomListView::LoadImageLists() {
  if (!HandleAllocated()) return;
  const std::pair<int, TCustomImageList*> lists[] = {
      {LVSIL_SMALL, FSmallImages}, {LVSIL_NORMAL, FLargeImages}, {LVSIL_STATE, FStateImages}};
  for (const auto& [which, list] : lists)
    SendMessageW(Handle(), LVM_SETIMAGELIST, static_cast<WPARAM>(which),
                 reinterpret_cast<LPARAM>(list ? list->Handle() : nullptr));
}

void TCustomListView::SetSmallImages(TCustomImageList* v) { SetImageList(LVSIL_SMALL, FSmallImages, *FImageLink, v); }
void TCustomListView::SetLargeImages(TCustomImageList* v) { SetImageList(LVSIL_NORMAL, FLargeImages, *FLargeLink, v); }
void TCustomListView::SetStateImages(TCustomImageList* v) { SetImageList(LVSIL_STATE, FStateImages, *FStateLink, v); }

// The three tests are separate because one list may serve several uses, and each of them has to be
// cleared.
void TCustomListView::Notification(TComponent* component, TOperation operation) {
  TWinControl::Notification(component, operation);
  if (operation != opRemove) return;
  if (component == FSmallImages) SetSmallImages(nullptr);
  if (component == FLargeImages) SetLargeImages(nullptr);
  if (component == FStateImages) SetStateImages(nullptr);
}

// The caller has to check the index. With owner data the same object is given for every row, so
// its content lasts only until another row is asked for; a repeated request for the same row does
// not call OnData again.
TListItem* TCustomListView::ItemOf(int index) const {
  if (!FOwnerData) return FItems->FItems[static_cast<size_t>(index)];
  TListItem* item = FTempItem.get();
  if (FTempValid && item->FIndex == index) return item;
  // Everything is reset before the fetch, so a field the handler leaves unset does not show the
  // value of the row fetched before.
  item->FIndex = index;
  item->FCaption.clear();
  item->FCaptionW.clear();
  item->FSubItems->Clear();
  item->FSubItemsW.clear();
  item->FImageIndex = -1;
  item->FStateIndex = -1;
  item->FData = nullptr;
  // Set before the handler runs: if it asks for this same row, it gets the item being filled
  // instead of starting another fetch.
  FTempValid = true;
  const_cast<TCustomListView*>(this)->OwnerDataFetch(item);
  return item;
}

void TCustomListView::OwnerDataFetch(TListItem* item) {
  if (OnData) OnData(this, item);
}

int TCustomListView::OwnerDataFind(TItemFind find, const std::string& findString, TPoint findPosition, void* findData,
                                   int startIndex, TSearchDirection direction, bool wrap) {
  if (FOwnerData) {
    // Stays -1, for not found, unless the handler sets it.
    int index = -1;
    if (OnDataFind) OnDataFind(this, find, findString, findPosition, findData, startIndex, direction, wrap, index);
    return index;
  }
  // The object's own items: the first caption from startIndex on (and
  // round again with wrap) that starts with or equals the text, any case.
  int n = FItems->Count();
  std::wstring wanted = AnsiToWide(findString);
  // Looks at each row at most once. With 5 rows and a start at 3, wrap gives 3, 4, 0, 1, 2;
  // without it the search ends after 4. Position and direction play no part here, so ifNearest
  // finds nothing.
  for (int k = 0; k < n; ++k) {
    int i = startIndex + k;
    if (i >= n) {
      if (!wrap) break;
      i -= n;
    }
    TListItem* item = FItems->FItems[static_cast<size_t>(i)];
    if (find == ifData) {
      if (item->FData == findData) return i;
      continue;
    }
    std::wstring caption = item->FCaptionW;
    // Cuts the caption to the length of the wanted text, so \"Annabel\" becomes \"Ann\" and equals
    // \"ann\". A shorter caption stays whole and does not match.
    if (find == ifPartialString) caption = caption.substr(0, wanted.size());
    if (find != ifNearest &&
        CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, caption.c_str(), static_cast<int>(caption.size()),
                       wanted.c_str(), static_cast<int>(wanted.size())) == CSTR_EQUAL)
      return i;
  }
  return -1;
}

TListItem* TCustomListView::Selected() const {
  int i = ItemIndex();
  return i >= 0 && i < FItems->Count() ? ItemOf(i) : nullptr;
}

void TCustomListView::SetSelected(TListItem* v) { SetItemIndex(v ? v->Index() : -1); }

int TCustomListView::ItemIndex() const {
  // The saved list is not sorted, so the lowest row is looked for, which is also the one the
  // window's search from the top gives.
  if (!HandleAllocated()) return FSavedSelection.empty() ? -1 : *std::min_element(FSavedSelection.begin(), FSavedSelection.end());
  return static_cast<int>(SendMessageW(Handle(), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

void TCustomListView::SetItemIndex(int v) {
  // An index past the end counts as no selection, just like a negative one.
  if (v >= FItems->Count()) v = -1;
  if (!HandleAllocated()) {
    FSavedSelection.clear();
    if (v >= 0) FSavedSelection.push_back(v), FSavedFocus = v;
    return;
  }
  // With multiple selection the rows chosen before would stay selected beside the new one.
  ClearSelection();
  if (v < 0) return;
  LVITEMW s{};
  s.stateMask = s.state = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageW(Handle(), LVM_SETITEMSTATE, static_cast<WPARAM>(v), reinterpret_cast<LPARAM>(&s));
}

TListItem* TCustomListView::ItemFocused() const {
  int i = HandleAllocated()
              ? static_cast<int>(SendMessageW(Handle(), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED))
              : FSavedFocus;
  return i >= 0 && i < FItems->Count() ? ItemOf(i) : nullptr;
}

// Null takes the focus from the item that has it; there is nothing to do if none has.
void TCustomListView::SetItemFocused(TListItem* v) {
  if (v) {
    v->SetFocused(true);
  } else if (TListItem* f = ItemFocused()) {
    f->SetFocused(false);
  }
}

int TCustomListView::SelCount() const {
  if (!HandleAllocated()) return static_cast<int>(FSavedSelection.size());
  return static_cast<int>(SendMessageW(Handle(), LVM_GETSELECTEDCOUNT, 0, 0));
}

// The states are combined, so a row must have all those asked for. Without a start the search
// begins before the first row. The table is indexed by the direction, whose values must keep this
// order.
TListItem* TCustomListView::GetNextItem(TListItem* start, TSearchDirection direction, TItemStates states) const {
  if (!HandleAllocated()) return nullptr;
  static constexpr UINT directions[] = {LVNI_TOLEFT, LVNI_TORIGHT, LVNI_ABOVE, LVNI_BELOW, LVNI_ALL};
  UINT flags = directions[direction];
  if (states & isCut) flags |= LVNI_CUT;
  if (states & isDropHilited) flags |= LVNI_DROPHILITED;
  if (states & isFocused) flags |= LVNI_FOCUSED;
  if (states & isSelected) flags |= LVNI_SELECTED;
  int from = start ? start->Index() : -1;
  int i = static_cast<int>(SendMessageW(Handle(), LVM_GETNEXTITEM, static_cast<WPARAM>(from), flags));
  // The start row itself is not accepted as the next one.
  return i >= 0 && i < FItems->Count() && i != from ? ItemOf(i) : nullptr;
}

TListItem* TCustomListView::GetItemAt(int x, int y) const {
  if (!HandleAllocated()) return nullptr;
  LVHITTESTINFO hit{};
  hit.pt = POINT{x, y};
  int i = static_cast<int>(SendMessageW(Handle(), LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
  // The hit must be on the item's icon, text or state image; a point merely beside them gives
  // null.
  return i >= 0 && i < FItems->Count() && (hit.flags & LVHT_ONITEM) ? ItemOf(i) : nullptr;
}

TListItem* TCustomListView::TopItem() const {
  if (!HandleAllocated() || FItems->Count() == 0) return nullptr;
  int i = static_cast<int>(SendMessageW(Handle(), LVM_GETTOPINDEX, 0, 0));
  return i >= 0 && i < FItems->Count() ? ItemOf(i) : nullptr;
}

int TCustomListView::VisibleRowCount() const {
  return HandleAllocated() ? static_cast<int>(SendMessageW(Handle(), LVM_GETCOUNTPERPAGE, 0, 0)) : 0;
}

void TCustomListView::SelectAll() {
  if (!HandleAllocated()) {
    FSavedSelection.clear();
    for (int i = 0; i < FItems->Count(); ++i) FSavedSelection.push_back(i);
    return;
  }
  LVITEMW s{};
  s.stateMask = s.state = LVIS_SELECTED;
  // Row -1 stands for all rows, so one message is enough however long the list is.
  SendMessageW(Handle(), LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&s));
}

void TCustomListView::ClearSelection() {
  if (!HandleAllocated()) {
    FSavedSelection.clear();
    return;
  }
  LVITEMW s{};
  // Only the selection bit is in the mask, so the focus stays where it is.
  s.stateMask = LVIS_SELECTED;
  SendMessageW(Handle(), LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&s));
}

void TCustomListView::UpdateItems(int first, int last) {
  // Without this a row held in the shared item would be drawn with its old content, as OnData
  // would not be asked again.
  FTempValid = false;
  if (HandleAllocated()) SendMessageW(Handle(), LVM_REDRAWITEMS, static_cast<WPARAM>(first), static_cast<LPARAM>(last));
}

bool TCustomListView::CustomDrawItem(TListItem* item, TCustomDrawState state) {
  // Without a handler the window draws the item itself.
  bool defaultDraw = true;
  if (OnCustomDrawItem) OnCustomDrawItem(this, item, state, defaultDraw);
  return defaultDraw;
}

void TCustomListView::SelectItem(TListItem* item, bool selected) {
  if (OnSelectItem) OnSelectItem(this, item, selected);
}

// Picks the font for one text: the row's own, or the same font in another face when FaceForText
// names one. FRowFont must have been set by the item stage before. CDRF_NEWFONT is returned only
// when the font in the context really changes.
LRESULT TCustomListView::SelectTextFace(HDC dc, std::wstring_view text) {
  LOGFONTW lf{};
  if (!FRowFont || GetObjectW(FRowFont, sizeof lf, &lf) != sizeof lf || !lf.lfFaceName[0]) return CDRF_DODEFAULT;
  HFONT want = FRowFont;
  const std::string face = WideToAnsi(lf.lfFaceName);
  // A symbol font keeps its face, because its characters stand for pictures and not for the
  // letters of the text.
  const std::string other = lf.lfCharSet == SYMBOL_CHARSET ? face : FaceForText(face, lf.lfWeight >= FW_BOLD, text);
  const std::wstring name = AnsiToWide(other);
  // The name has to fit with its terminator, so at most LF_FACESIZE - 1 characters are accepted.
  if (!SameText(other, face) && name.size() < LF_FACESIZE) {
    // The whole field is cleared because the comparison below goes byte by byte: remains of a
    // longer name behind the terminator would make equal fonts look different.
    std::fill(std::begin(lf.lfFaceName), std::end(lf.lfFaceName), L'\0');
    std::copy(name.begin(), name.end(), lf.lfFaceName);
    // One font is kept from cell to cell and made again only when the description differs.
    if (!FScriptFont || std::memcmp(&lf, &FScriptLog, sizeof lf) != 0) {
      // Made before the old one is deleted, so a failure leaves FScriptFont usable.
      HFONT made = CreateFontIndirectW(&lf);
      if (!made) return CDRF_DODEFAULT;
      // The old one may still be in the context, from the last cell.
      if (GetCurrentObject(dc, OBJ_FONT) == FScriptFont) SelectObject(dc, FRowFont);
      if (FScriptFont) DeleteObject(FScriptFont);
      FScriptFont = made;
      FScriptLog = lf;
    }
    want = FScriptFont;
  }
  // The window keeps whatever font the last cell left in the context, so a
  // cell in the row's own face has that font put back too.
  if (GetCurrentObject(dc, OBJ_FONT) == want) return CDRF_DODEFAULT;
  SelectObject(dc, want);
  return CDRF_NEWFONT;
}

// Goes from stage to stage: the list's stage asks for one notice per item, and in a report the
// item's stage asks for one per cell. FRowFont is set at the item stage and used by the cells that
// follow.
LRESULT TCustomListView::HandleCustomDraw(LPARAM lParam) {
  auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(lParam);
  // Every item is seen, custom drawn or not: a cell whose text the font
  // has no glyphs for is drawn in a face that has them.
  switch (cd->nmcd.dwDrawStage) {
  case CDDS_PREPAINT:
    FTempValid = false; // a new paint asks for its rows again
    return CDRF_NOTIFYITEMDRAW;
  case CDDS_ITEMPREPAINT: {
    int index = static_cast<int>(cd->nmcd.dwItemSpec);
    if (index < 0 || index >= FItems->Count()) return CDRF_DODEFAULT;
    TListItem* item = ItemOf(index);
    // A report's columns each choose their face for their own text, from
    // the font the row is drawn in.
    const bool report = FViewStyle == vsReport;
    LRESULT result = CDRF_DODEFAULT;
    if (IsCustomDrawn()) {
      result = DrawCustomItem(
          *this, *FCanvas, cd->nmcd.hdc, cd->clrText, cd->clrTextBk,
          [&] { return CustomDrawItem(item, static_cast<TCustomDrawState>(cd->nmcd.uItemState)); },
          report ? std::wstring_view() : std::wstring_view(item->CaptionW()));
      // The handler has drawn the item itself, so no font needs choosing.
      if (result & CDRF_SKIPDEFAULT) return result;
    }
    // A font set by custom drawing is the base for the row. Otherwise the window's own font is
    // asked for, since the context may still hold the substitute face of the last cell.
    FRowFont = (result & CDRF_NEWFONT) ? static_cast<HFONT>(GetCurrentObject(cd->nmcd.hdc, OBJ_FONT))
                                       : reinterpret_cast<HFONT>(SendMessageW(Handle(), WM_GETFONT, 0, 0));
    // A window that was never given a font answers null; the one in the context then serves.
    if (!FRowFont) FRowFont = static_cast<HFONT>(GetCurrentObject(cd->nmcd.hdc, OBJ_FONT));
    // The flags of the custom drawing are passed on, so the window also learns of a new font.
    if (report) return result | CDRF_NOTIFYSUBITEMDRAW;
    // DrawCustomItem was already given the caption, so no second choice of face is made.
    if (IsCustomDrawn()) return result;
    return SelectTextFace(cd->nmcd.hdc, item->CaptionW());
  }
  case CDDS_ITEMPREPAINT | CDDS_SUBITEM: {
    int index = static_cast<int>(cd->nmcd.dwItemSpec);
    if (index < 0 || index >= FItems->Count()) return CDRF_DODEFAULT;
    TListItem* item = ItemOf(index);
    return SelectTextFace(cd->nmcd.hdc, cd->iSubItem == 0 ? item->CaptionW() : item->SubItemW(cd->iSubItem - 1));
  }
  default:
    return CDRF_DODEFAULT;
  }
}

void TCustomListView::HandleNotify(TMessage& msg) {
  auto* header = reinterpret_cast<NMHDR*>(msg.LParam);
  // Zero lets the window go on as usual; only the cases that answer something change it.
  msg.Result = 0;
  switch (header->code) {
  case NM_CUSTOMDRAW:
    msg.Result = HandleCustomDraw(msg.LParam);
    return;
  case LVN_GETDISPINFOW:
  case LVN_GETDISPINFOA: {
    // The A and W records differ only in the text's character type.
    LVITEMW& item = reinterpret_cast<NMLVDISPINFOW*>(msg.LParam)->item;
    if (item.iItem < 0 || item.iItem >= FItems->Count()) return;
    TListItem* li = ItemOf(item.iItem);
    // The mask says which fields the window wants, and only those are filled in.
    if (item.mask & LVIF_TEXT) {
      // Sub-item 3 is the string at 2, and 0 is the caption. A row with fewer strings than the
      // list has columns shows empty cells.
      const std::string& text = item.iSubItem == 0 ? li->FCaption
                                : item.iSubItem - 1 < li->FSubItems->Count() ? li->FSubItems->Strings(item.iSubItem - 1)
                                                                              : std::string();
      if (header->code == LVN_GETDISPINFOW) {
        FTextBuffer = item.iSubItem == 0 ? li->FCaptionW : li->SubItemW(item.iSubItem - 1);
        CopyText(FTextBuffer, item.pszText, item.cchTextMax);
      } else {
        CopyText(text, reinterpret_cast<LVITEMA&>(item).pszText, item.cchTextMax);
      }
    }
    if ((item.mask & LVIF_IMAGE) && item.iSubItem == 0) item.iImage = li->FImageIndex;
    if ((item.mask & LVIF_STATE) && item.iSubItem == 0 && (item.stateMask & LVIS_STATEIMAGEMASK)) {
      item.state &= ~LVIS_STATEIMAGEMASK;
      // State images count from 1 in the window, and 0 means none: index 2 is sent as 3. The field
      // has four bits, so indexes 0 to 14 fit and a larger one shows no image.
      item.state |= INDEXTOSTATEIMAGEMASK(li->FStateIndex >= 0 && li->FStateIndex < 15 ? li->FStateIndex + 1 : 0);
    }
    return;
  }
  case LVN_ODFINDITEMW:
  case LVN_ODFINDITEMA: {
    auto* f = reinterpret_cast<NMLVFINDITEMW*>(msg.LParam);
    const LVFINDINFOW& info = f->lvfi;
    // The flags may come together, so the order decides: data first, then position, then partial
    // text; what is left is an exact search.
    TItemFind find = (info.flags & LVFI_PARAM)        ? ifData
                     : (info.flags & LVFI_NEARESTXY)  ? ifNearest
                     : (info.flags & LVFI_PARTIAL)    ? ifPartialString
                                                      : ifExactString;
    std::string text;
    // The text pointer has a meaning only in a search by text, so it is not read otherwise.
    if (info.psz && (info.flags & (LVFI_STRING | LVFI_PARTIAL)))
      text = header->code == LVN_ODFINDITEMW ? WideToAnsi(info.psz)
                                             : std::string(reinterpret_cast<const LVFINDINFOA&>(info).psz);
    TSearchDirection direction = info.vkDirection == VK_LEFT ? sdLeft : info.vkDirection == VK_RIGHT ? sdRight
                                 : info.vkDirection == VK_UP ? sdAbove : info.vkDirection == VK_DOWN ? sdBelow : sdAll;
    // The row found goes back to the window; -1 tells it there is none.
    msg.Result = OwnerDataFind(find, text, TPoint(info.pt.x, info.pt.y), reinterpret_cast<void*>(info.lParam),
                               f->iStart, direction, (info.flags & LVFI_WRAP) != 0);
    return;
  }
  case LVN_ITEMCHANGED: {
    auto* lv = reinterpret_cast<NMLISTVIEW*>(msg.LParam);
    // The exclusive or leaves the bits that differ, so a change of focus alone is passed over and
    // OnSelectItem hears only of rows whose selection really changed.
    if (FQuietSelection || !(lv->uChanged & LVIF_STATE) || !((lv->uNewState ^ lv->uOldState) & LVIS_SELECTED)) return;
    // The row is -1 when the change was made to all rows at once, as by SelectAll; the handler
    // then gets a null item.
    TListItem* item = lv->iItem >= 0 && lv->iItem < FItems->Count() ? ItemOf(lv->iItem) : nullptr;
    SelectItem(item, (lv->uNewState & LVIS_SELECTED) != 0);
    return;
  }
  case LVN_ODSTATECHANGED: {
    auto* s = reinterpret_cast<NMLVODSTATECHANGE*>(msg.LParam);
    // This notice covers a range of rows, as after a selection with Shift, so no single item can
    // be named and null is passed.
    if (!FQuietSelection && ((s->uNewState ^ s->uOldState) & LVIS_SELECTED))
      SelectItem(nullptr, (s->uNewState & LVIS_SELECTED) != 0);
    return;
  }
  case LVN_BEGINLABELEDITW:
  case LVN_BEGINLABELEDITA: {
    int row = reinterpret_cast<NMLVDISPINFOW*>(msg.LParam)->item.iItem;
    // CanEdit comes last, so OnEditing is asked only about a valid row of a list that may be
    // edited. TRUE refuses the edit.
    bool refuse = FReadOnly || row < 0 || row >= FItems->Count() || !CanEdit(ItemOf(row));
    msg.Result = refuse ? TRUE : FALSE;
    return;
  }
  case LVN_ENDLABELEDITW:
  case LVN_ENDLABELEDITA: {
    // No text: the edit was given up.
    LVITEMW& item = reinterpret_cast<NMLVDISPINFOW*>(msg.LParam)->item;
    if (!item.pszText || item.iItem < 0 || item.iItem >= FItems->Count()) return;
    const std::wstring typed = header->code == LVN_ENDLABELEDITW
                                   ? std::wstring(item.pszText)
                                   : AnsiToWide(reinterpret_cast<LVITEMA&>(item).pszText);
    std::string s = WideToAnsi(typed);
    // Kept from before the handler runs, to tell afterwards whether it changed the text.
    const std::string given = s;
    TListItem* edited = ItemOf(item.iItem);
    Edit(edited, s);
    // Owner data keeps its captions with the owner, whom OnEdited told. Text
    // the handler left as typed keeps the characters the code page lacks.
    if (!FOwnerData) {
      if (s == given) edited->SetCaptionW(typed);
      else edited->SetCaption(s);
    }
    return;
  }
  default:
    return;
  }
}

void TCustomListView::SetSortType(TSortType v) {
  // Sorts at once; later changes to captions or data sort again through the items' setters. With
  // stNone the present order stays.
  FSortType = v;
  if (v != stNone) AlphaSort();
}

// A negative result puts item1 first. A handler replaces the default comparison entirely, and
// leaving its result alone means the two are equal.
int TCustomListView::CompareItems(TListItem* item1, TListItem* item2, intptr_t data) {
  if (OnCompare) {
    int result = 0;
    OnCompare(this, item1, item2, data, result);
    return result;
  }
  return WideCompareText(item1->CaptionW(), item2->CaptionW());
}

bool TCustomListView::AlphaSort() {
  return CustomSort(nullptr, 0);
}

bool TCustomListView::CustomSort(const TLVCompare& compare, intptr_t data) {
  // There are no objects to put in order; the owner has to sort its own data.
  if (FOwnerData) return false;
  std::vector<TListItem*>& items = FItems->FItems;
  // The selection is kept by row: note it by item, and give it back by the
  // items' new rows.
  std::vector<TListItem*> selected;
  TListItem* focused = nullptr;
  if (HandleAllocated()) {
    for (int i : RowsWith(LVNI_SELECTED)) selected.push_back(items[static_cast<size_t>(i)]);
    int f = static_cast<int>(SendMessageW(Handle(), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
    if (f >= 0 && f < static_cast<int>(items.size())) focused = items[static_cast<size_t>(f)];
  } else {
    for (int i : FSavedSelection) selected.push_back(items[static_cast<size_t>(i)]);
    if (FSavedFocus >= 0) focused = items[static_cast<size_t>(FSavedFocus)];
  }
  // Equal items keep their order. The comparison must be consistent, never placing both a before b
  // and b before a, or the sort's result is undefined.
  std::stable_sort(items.begin(), items.end(), [&](TListItem* a, TListItem* b) {
    return (compare ? compare(a, b, data) : CompareItems(a, b, data)) < 0;
  });
  FTempValid = false;
  // Always finds its item, because sorting only reorders the vector. It searches from the front,
  // so a large selection in a long list takes time.
  auto rowOf = [&](TListItem* item) { return static_cast<int>(std::find(items.begin(), items.end(), item) - items.begin()); };
  if (!HandleAllocated()) {
    FSavedSelection.clear();
    for (TListItem* item : selected) FSavedSelection.push_back(rowOf(item));
    FSavedFocus = focused ? rowOf(focused) : -1;
    return true;
  }
  HWND wnd = Handle();
  // The same items stay selected, only in other rows, so OnSelectItem is kept silent while the
  // marks are cleared and set anew.
  ++FQuietSelection;
  LVITEMW none{};
  none.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageW(wnd, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&none));
  for (TListItem* item : selected) {
    LVITEMW st{};
    st.stateMask = st.state = LVIS_SELECTED;
    SendMessageW(wnd, LVM_SETITEMSTATE, static_cast<WPARAM>(rowOf(item)), reinterpret_cast<LPARAM>(&st));
  }
  if (focused) {
    LVITEMW st{};
    st.stateMask = st.state = LVIS_FOCUSED;
    SendMessageW(wnd, LVM_SETITEMSTATE, static_cast<WPARAM>(rowOf(focused)), reinterpret_cast<LPARAM>(&st));
  }
  --FQuietSelection;
  InvalidateRect(wnd, nullptr, TRUE);
  return true;
}

bool TCustomListView::CanEdit(TListItem* item) {
  // Without a handler editing is allowed.
  bool allow = true;
  if (OnEditing) OnEditing(this, item, allow);
  return allow;
}

// The handler may alter the text in place; HandleNotify stores what is left in it.
void TCustomListView::Edit(TListItem* item, std::string& s) {
  if (OnEdited) OnEdited(this, item, s);
}

bool TCustomListView::IsEditing() const {
  return HandleAllocated() && SendMessageW(Handle(), LVM_GETEDITCONTROL, 0, 0) != 0;
}

// Two kinds of notice arrive here: CN_NOTIFY carries the list's own, handed back by its parent,
// and WM_NOTIFY those of the header, which is a child of the list.
void TCustomListView::HandleMessage(TMessage& msg) {
  if (msg.Msg == CN_NOTIFY) {
    HandleNotify(msg);
    return;
  }
  if (msg.Msg == WM_NOTIFY && HandleAllocated()) {
    // The column header talks to the list itself: a width beyond a
    // column's limits is refused while the user drags it.
    auto* h = reinterpret_cast<NMHEADERW*>(msg.LParam);
    // The code is tested first, since only a header notice of this kind has the fields read after
    // it. The sender is compared with the list's header, so notices from other child windows pass
    // through.
    if ((h->hdr.code == HDN_ITEMCHANGINGW || h->hdr.code == HDN_ITEMCHANGINGA) && h->pitem &&
        (h->pitem->mask & HDI_WIDTH) && h->iItem >= 0 && h->iItem < FColumns->Count() &&
        h->hdr.hwndFrom == reinterpret_cast<HWND>(SendMessageW(Handle(), LVM_GETHEADER, 0, 0))) {
      TListColumn* c = FColumns->Items(h->iItem);
      // With a maximum of 200, dragging to 230 clamps to 200; the two differ, and TRUE makes the
      // header refuse the step. A width within the limits goes on to the normal handling.
      if (c->Clamp(h->pitem->cxy) != h->pitem->cxy) {
        msg.Result = TRUE;
        return;
      }
    }
  }
  TWinControl::HandleMessage(msg);
}
