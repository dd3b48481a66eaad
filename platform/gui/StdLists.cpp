// List box and combo box over the system's LISTBOX and COMBOBOX classes.
// The items live in the object (TListControlItems) and are copied into
// every new window; the index and selection are read from the window while
// it exists and kept in the object while it does not.
#include <algorithm>
#include <utility>

#include "platform/gui/StdCtrls.h"
#include "platform/gui/TextMeasure.h"
#include "platform/gui/Win.h"
#include "platform/rtl/Unicode.h"

namespace {

// While a W call passes its text through an 8-bit one.
struct TPassing {
  // Keeps the address of the caller's string, so s must outlive this object; the destructor clears
  // the pointer even when the call in between throws.
  TPassing(const std::wstring*& passing, const std::wstring& s) : Passing(passing) { Passing = &s; }
  ~TPassing() { Passing = nullptr; }
  const std::wstring*& Passing;
};

// The height of a line of text in font, as the list classes size their items.
int FontLineHeight(TFont* font) {
  // Gives 0 when there is no device context or the metrics cannot be read, so callers must be
  // ready for a height of 0. The previous font is selected back because the context must not be
  // left holding the control's font.
  HDC dc = MeasureDC();
  if (!dc) return 0;
  HGDIOBJ old = SelectObject(dc, font->Handle());
  TEXTMETRICW metrics{};
  BOOL ok = GetTextMetricsW(dc, &metrics);
  SelectObject(dc, old);
  return ok ? metrics.tmHeight : 0;
}

} // namespace

// ---- TListControlItems -----------------------------------------------------------

TListControlItems::TListControlItems(TWinControl& control, const TMessages& messages)
    : FControl(control), FMessages(messages) {
  // Duplicates must be accepted because AddObject puts a row into FWide and the window for each
  // call; a list that dropped one would put the three out of step.
  FList.SetDuplicates(dupAccept);
}

// Takes the pending wide text exactly once and uses it only if it converts to the very 8-bit
// string received. A character outside the code page may become "?", and AnsiToWide("?") could not
// bring it back, while the pending text still has it. A string that does not match is widened
// normally.
std::wstring TListControlItems::WideOf(const std::string& s) {
  const std::wstring* passing = std::exchange(FPassing, nullptr);
  return passing && WideToAnsi(*passing) == s ? *passing : AnsiToWide(s);
}

// Inserts at an explicit position, so the order is decided here and never by the window. The list
// classes report errors and lack of space as negative results, which become an exception that
// InsertKept and AddObject use to undo their own changes.
void TListControlItems::WindowInsert(int index, const std::wstring& s) {
  if (!FControl.HandleAllocated()) return;
  LRESULT r = SendMessageW(FControl.Handle(), FMessages.InsertString, static_cast<WPARAM>(index),
                           reinterpret_cast<LPARAM>(s.c_str()));
  if (r < 0) throw EListError("The list cannot take more items (%d)", {GetCount()});
}

// Called after the texts have changed: s is the text just shown, null means that one went away.
// The joined string is built inside the lambda, so its cost arises only if Added calls it. A
// removal matters only while another face is in use.
void TListControlItems::TextShown(const std::wstring* s) {
  if (!FControl.HandleAllocated()) return;
  if (s) FFace.Added(FControl, *s, [this] {
      std::wstring all;
      for (const std::wstring& text : FWide) all += text;
      return all;
    });
  else if (FFace.Other()) FollowFace(false);
}

void TListControlItems::FollowFace(bool fontChanged) {
  if (!FControl.HandleAllocated()) return;
  std::wstring all;
  for (const std::wstring& text : FWide) all += text;
  FFace.Follow(FControl, all, fontChanged);
}

// An index equal to the count is valid and appends. A sorted list refuses because the position is
// its own to choose; AddObject is the way in.
void TListControlItems::InsertObject(int index, const std::string& s, void* object) {
  std::wstring wide = WideOf(s);
  if (FList.Sorted()) throw EListError("Operation not allowed on sorted list");
  if (index < 0 || index > GetCount()) IndexError(index);
  InsertKept(index, wide, object);
}

// Keeps FList, FWide and the window in step: the same index must mean the same item in all three.
// Both lists are changed first, and both are rolled back if the window refuses.
void TListControlItems::InsertKept(int index, const std::wstring& s, void* object) {
  FList.InsertObject(index, WideToAnsi(s), object);
  FWide.insert(FWide.begin() + index, s);
  try {
    WindowInsert(index, s);
  } catch (...) {
    FList.Delete(index); // the object was not taken
    FWide.erase(FWide.begin() + index);
    throw;
  }
  TextShown(&s);
}

// Works with or without sorting. The wide text is fetched before the list changes, and its row
// goes wherever FList put the 8-bit one.
int TListControlItems::AddObject(const std::string& s, void* object) {
  std::wstring wide = WideOf(s);
  // A sorted list reports the place it chose. Otherwise the comma runs the add first and the index
  // is then the last one: with 3 items before, the count becomes 4 and the index is 3.
  int index = FList.Sorted() ? FList.AddObject(s, object) : (FList.AddObject(s, object), GetCount() - 1);
  FWide.insert(FWide.begin() + index, wide);
  try {
    // The window comes last, so a refusal leaves only the two lists to restore before the
    // exception goes on.
    WindowInsert(index, wide);
  } catch (...) {
    FList.Delete(index);
    FWide.erase(FWide.begin() + index);
    throw;
  }
  TextShown(&wide);
  return index;
}

// Replaces the text in both lists first, then in the window if there is one. Sorted lists refuse,
// since a new text could belong at another position.
void TListControlItems::Put(int index, const std::string& s) {
  std::wstring wide = WideOf(s);
  if (FList.Sorted()) throw EListError("Operation not allowed on sorted list");
  CheckIndex(index, GetCount());
  FList.Put(index, s);
  FWide[static_cast<size_t>(index)] = wide;
  if (!FControl.HandleAllocated()) return;
  // Replacing a string in the window is a delete and an insert; the item
  // stays selected if it was.
  HWND wnd = FControl.Handle();
  // The insert message tells the two window classes apart; the selection messages below differ
  // between them.
  bool isListBox = FMessages.InsertString == LB_INSERTSTRING;
  UINT getCurSel = isListBox ? LB_GETCURSEL : CB_GETCURSEL;
  // Both selection states are read before the delete, which would lose them. The current index
  // serves combo boxes and single selection, LB_GETSEL the lists with multiple selection.
  LRESULT current = SendMessageW(wnd, getCurSel, 0, 0);
  bool selected = isListBox && SendMessageW(wnd, LB_GETSEL, static_cast<WPARAM>(index), 0) > 0;
  SendMessageW(wnd, FMessages.DeleteString, static_cast<WPARAM>(index), 0);
  WindowInsert(index, wide);
  if (current == index) SendMessageW(wnd, isListBox ? LB_SETCURSEL : CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  if (selected) SendMessageW(wnd, LB_SETSEL, TRUE, index);
  TextShown(&wide);
  if (FFace.Other()) TextShown(nullptr); // the text replaced may have been the one that needed the face
}

// The check has to come first, as the vector's own indexing does not test the range.
std::wstring TListControlItems::GetW(int index) const {
  CheckIndex(index, GetCount());
  return FWide[static_cast<size_t>(index)];
}

// The 8-bit call does all the work and the wide original waits in FPassing for WideOf to pick up,
// so both kinds of call share one path and no characters are lost.
int TListControlItems::AddObjectW(const std::wstring& s, void* object) {
  TPassing passing(FPassing, s);
  return AddObject(WideToAnsi(s), object);
}

void TListControlItems::InsertObjectW(int index, const std::wstring& s, void* object) {
  TPassing passing(FPassing, s);
  InsertObject(index, WideToAnsi(s), object);
}

void TListControlItems::PutW(int index, const std::wstring& s) {
  TPassing passing(FPassing, s);
  Put(index, WideToAnsi(s));
}

// Both texts and both objects are copied before the first write, because PutW(index1, s2)
// overwrites the text that index2 needs afterwards.
void TListControlItems::Exchange(int index1, int index2) {
  const std::wstring s1 = GetW(index1), s2 = GetW(index2);
  void* o1 = GetObjectAt(index1);
  void* o2 = GetObjectAt(index2);
  WithUpdate(*this, [&] {
    PutW(index1, s2);
    PutObjectAt(index1, o2);
    PutW(index2, s1);
    PutObjectAt(index2, o1);
  });
}

// newIndex is the position after the removal. Moving 0 to 2 in A B C D deletes A, leaving B C D,
// then inserts at 2, giving B C A D. The target is checked before the delete so that a bad index
// does not cost the item.
void TListControlItems::Move(int curIndex, int newIndex) {
  if (curIndex == newIndex) return;
  CheckIndex(newIndex, GetCount());
  const std::wstring s = GetW(curIndex);
  void* object = GetObjectAt(curIndex);
  WithUpdate(*this, [&] {
    Delete(curIndex);
    InsertObjectW(newIndex, s, object);
  });
}

// Between two lists of this class the wide texts are copied directly. Other sources go to the base
// class, and so does the list itself, because Clear would empty it before the loop could read it.
void TListControlItems::Assign(const TStrings& source) {
  const auto* items = dynamic_cast<const TListControlItems*>(&source);
  if (!items || items == this) {
    TStrings::Assign(source);
    return;
  }
  WithUpdate(*this, [&] {
    Clear();
    Delimiter = source.Delimiter;
    QuoteChar = source.QuoteChar;
    NameValueSeparator = source.NameValueSeparator;
    // AddObjectW lets the target's own sorting decide the positions, so the order may differ from
    // the source's.
    for (int i = 0; i < items->GetCount(); ++i) AddObjectW(items->GetW(i), items->GetObjectAt(i));
  });
}

// The index is checked once, then the item leaves both lists and the window at the same position.
void TListControlItems::Delete(int index) {
  CheckIndex(index, GetCount());
  FList.Delete(index);
  FWide.erase(FWide.begin() + index);
  if (FControl.HandleAllocated())
    SendMessageW(FControl.Handle(), FMessages.DeleteString, static_cast<WPARAM>(index), 0);
  TextShown(nullptr);
}

void TListControlItems::Clear() {
  FList.Clear();
  FWide.clear();
  if (FControl.HandleAllocated()) SendMessageW(FControl.Handle(), FMessages.ResetContent, 0, 0);
  TextShown(nullptr);
}

// Switching sorting off only drops the flag: the items stay in their present order and the window
// needs no change. Switching it on rebuilds both lists and refills the window.
void TListControlItems::SetSorted(bool v) {
  if (v == FList.Sorted()) return;
  if (!v) {
    FList.SetSorted(false);
    return;
  }
  // The sorted list places every item again, its text with it.
  std::vector<std::wstring> texts;
  // The texts and objects are set aside before FList is emptied, and sorting is enabled while it
  // is empty. Sorting it in place would not tell where each item went, and FWide could not follow.
  texts.swap(FWide);
  std::vector<void*> objects;
  for (int i = 0; i < FList.Count(); ++i) objects.push_back(FList.GetObjectAt(i));
  FList.Clear();
  FList.SetSorted(true);
  for (size_t i = 0; i < texts.size(); ++i) {
    // The returned index places the wide text. With "b" then "a", "b" goes to 0, then "a" also
    // gets 0 and pushes "b" to 1 in both lists.
    const int index = FList.AddObject(WideToAnsi(texts[i]), objects[i]);
    FWide.insert(FWide.begin() + index, texts[i]);
  }
  LoadWindow();
}

// Replaces the window's whole content with the kept items, in their order. The reset also drops
// the selection, so a caller that needs it must set it afterwards, as CreateWnd does.
void TListControlItems::LoadWindow() {
  if (!FControl.HandleAllocated()) return;
  HWND wnd = FControl.Handle();
  // Redrawing is off during the refill so that the list is not painted again for each item.
  SendMessageW(wnd, WM_SETREDRAW, FALSE, 0);
  SendMessageW(wnd, FMessages.ResetContent, 0, 0);
  for (int i = 0; i < GetCount(); ++i) WindowInsert(i, FWide[static_cast<size_t>(i)]);
  // A new window has the control's own font; a reloaded one keeps its face
  // unless the texts now ask for another.
  FollowFace(true);
  SendMessageW(wnd, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(wnd, nullptr, TRUE);
}

// Turning redraw back on does not by itself paint what changed meanwhile, hence the invalidation.
void TListControlItems::SetUpdateState(bool updating) {
  if (!FControl.HandleAllocated()) return;
  SendMessageW(FControl.Handle(), WM_SETREDRAW, !updating, 0);
  if (!updating) InvalidateRect(FControl.Handle(), nullptr, TRUE);
}

// ---- TCustomListBox ----------------------------------------------------------------

LEXARO_CLASS_IMPL(TCustomListBox, TWinControl) {
  props.Object("Items", &TCustomListBox::Items, &TCustomListBox::SetItems);
  props.Integer("ItemIndex", &TCustomListBox::ItemIndex, &TCustomListBox::SetItemIndex);
  props.Boolean("MultiSelect", &TCustomListBox::MultiSelect, &TCustomListBox::SetMultiSelect);
  props.Boolean("ExtendedSelect", &TCustomListBox::ExtendedSelect, &TCustomListBox::SetExtendedSelect);
  props.Boolean("Sorted", &TCustomListBox::Sorted, &TCustomListBox::SetSorted);
  props.Integer("ItemHeight", &TCustomListBox::ItemHeight, &TCustomListBox::SetItemHeight);
  props.Enum("BorderStyle", TBorderStyleInfo, &TCustomListBox::BorderStyle, &TCustomListBox::SetBorderStyle);
  props.Enum("Style", TListBoxStyleInfo, &TCustomListBox::Style, &TCustomListBox::SetStyle);
}
LEXARO_CLASS_IMPL(TListBox, TCustomListBox) {}

// The items object gets a reference to this control and the three messages in which the list
// classes differ. It must not outlive the control, which owns it.
TCustomListBox::TCustomListBox(TComponent* owner)
    : TWinControl(owner),
      FItems(std::make_unique<TListControlItems>(
          *this, TListControlItems::TMessages{LB_INSERTSTRING, LB_DELETESTRING, LB_RESETCONTENT})),
      FCanvas(std::make_unique<TControlCanvas>()) {
  FCanvas->SetControl(this);
  // Clicks come from the list's own notifications, not from mouse messages.
  SetControlStyle(csDoubleClicks);
  SetBounds(0, 0, 121, 97);
  SetTabStop(true);
  SetColor(clWindow);
  SetParentColor(false);
}

TCustomListBox::~TCustomListBox() = default;

void TCustomListBox::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  CreateSubClass(params, L"LISTBOX");
  // Without LBS_NOTIFY the window would send no selection or double-click notifications, and
  // HandleMessage could not raise Click or DblClick. LBS_NOINTEGRALHEIGHT keeps the system from
  // shrinking the control to whole rows.
  params.Style |= LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL;
  // FExtendedSelect counts only together with FMultiSelect; alone it leaves the list at single
  // selection.
  if (FMultiSelect) params.Style |= FExtendedSelect ? LBS_EXTENDEDSEL : LBS_MULTIPLESEL;
  if (FBorderStyle == bsSingle) AddBorderStyle(params);
  // LBS_HASSTRINGS makes an owner-drawn window keep the texts; without it the list would store
  // only the pointer passed on insertion.
  if (FStyle == lbOwnerDrawFixed) params.Style |= LBS_OWNERDRAWFIXED | LBS_HASSTRINGS;
  if (FStyle == lbOwnerDrawVariable) params.Style |= LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS;
}

// Puts the kept state into the new window. The items must be there before anything can be
// selected, and the top index is set last because selecting an item may scroll the list.
void TCustomListBox::CreateWnd() {
  TWinControl::CreateWnd();
  HWND wnd = Handle();
  FItems->LoadWindow();
  if (FItemHeight > 0 && FStyle != lbOwnerDrawVariable) SendMessageW(wnd, LB_SETITEMHEIGHT, 0, FItemHeight);
  int count = FItems->Count();
  if (FMultiSelect) {
    // Bounded by both sizes, since items may have been added or removed while no window existed
    // and FSelected then has another length.
    for (int i = 0; i < count && i < static_cast<int>(FSelected.size()); ++i)
      if (FSelected[static_cast<size_t>(i)]) SendMessageW(wnd, LB_SETSEL, TRUE, i);
    if (FItemIndex >= 0 && FItemIndex < count) SendMessageW(wnd, LB_SETCARETINDEX, static_cast<WPARAM>(FItemIndex), FALSE);
  } else if (FItemIndex >= 0 && FItemIndex < count) {
    SendMessageW(wnd, LB_SETCURSEL, static_cast<WPARAM>(FItemIndex), 0);
  }
  SendMessageW(wnd, LB_SETTOPINDEX, static_cast<WPARAM>(std::max(FTopIndex, 0)), 0);
}

// Saves the state for the next CreateWnd. It has to run before the base class destroys the window,
// because these getters ask the window while it exists.
void TCustomListBox::DestroyWnd() {
  if (HandleAllocated()) {
    FItemIndex = ItemIndex();
    FTopIndex = TopIndex();
    FSelected.assign(static_cast<size_t>(FItems->Count()), false);
    for (int i = 0; i < FItems->Count(); ++i) FSelected[static_cast<size_t>(i)] = Selected(i);
  }
  TWinControl::DestroyWnd();
}

TStrings* TCustomListBox::Items() const { return FItems.get(); }

void TCustomListBox::SetItems(TStrings* v) {
  if (v) FItems->Assign(*v);
}

// With multiple selection this is the item with the caret, which need not be selected. An empty
// list gives -1 without asking the window.
int TCustomListBox::ItemIndex() const {
  int count = FItems->Count();
  if (HandleAllocated()) {
    if (count == 0) return -1;
    LRESULT r = SendMessageW(Handle(), FMultiSelect ? LB_GETCARETINDEX : LB_GETCURSEL, 0, 0);
    return r < 0 ? -1 : static_cast<int>(r);
  }
  // The kept index may be left over from a longer list: 4 with only 3 items reads as -1.
  return FItemIndex < count ? FItemIndex : -1;
}

void TCustomListBox::SetItemIndex(int v) {
  // An index outside the items means no item: HTML forms ask for item 0 of
  // an empty list.
  if (v < 0 || v >= FItems->Count()) v = -1;
  if (!HandleAllocated()) {
    FItemIndex = v;
    return;
  }
  // With multiple selection only the caret moves and the selected items stay as they are. With
  // single selection, -1 is how LB_SETCURSEL clears the selection.
  if (FMultiSelect)
    SendMessageW(Handle(), LB_SETCARETINDEX, static_cast<WPARAM>(v), FALSE);
  else
    SendMessageW(Handle(), LB_SETCURSEL, static_cast<WPARAM>(v), 0);
}

void TCustomListBox::SetMultiSelect(bool v) {
  if (v == FMultiSelect) return;
  FMultiSelect = v;
  // The system takes the selection mode from the style at creation, so an existing window has to
  // be made anew.
  if (HandleAllocated()) RecreateWnd();
}

void TCustomListBox::SetExtendedSelect(bool v) {
  if (v == FExtendedSelect) return;
  FExtendedSelect = v;
  // Without multiple selection the flag has no effect on the style, so it is just kept.
  if (HandleAllocated() && FMultiSelect) RecreateWnd();
}

bool TCustomListBox::Selected(int index) const {
  if (index < 0 || index >= FItems->Count()) throw EListError("List index out of bounds (%d)", {index});
  // The comparison with 0 matters: LB_GETSEL answers -1 on error, which would otherwise count as
  // selected.
  if (HandleAllocated()) return SendMessageW(Handle(), LB_GETSEL, static_cast<WPARAM>(index), 0) > 0;
  // With single selection and no window, FItemIndex is the only record consulted; FSelected serves
  // multiple selection.
  if (!FMultiSelect) return index == FItemIndex;
  return static_cast<size_t>(index) < FSelected.size() && FSelected[static_cast<size_t>(index)];
}

void TCustomListBox::SetSelected(int index, bool v) {
  if (index < 0 || index >= FItems->Count()) throw EListError("List index out of bounds (%d)", {index});
  // Single selection is expressed through the item index. Deselecting clears it only if this item
  // is the current one, so another item's selection survives.
  if (!FMultiSelect) {
    if (v)
      SetItemIndex(index);
    else if (ItemIndex() == index)
      SetItemIndex(-1);
    return;
  }
  if (HandleAllocated()) {
    SendMessageW(Handle(), LB_SETSEL, v, index);
    return;
  }
  // The flags are made long enough before the write; new entries start unselected and existing
  // ones are kept.
  if (FSelected.size() < static_cast<size_t>(FItems->Count())) FSelected.resize(static_cast<size_t>(FItems->Count()));
  FSelected[static_cast<size_t>(index)] = v;
}

int TCustomListBox::SelCount() const {
  if (!FMultiSelect) return ItemIndex() >= 0 ? 1 : 0;
  if (HandleAllocated()) return static_cast<int>(SendMessageW(Handle(), LB_GETSELCOUNT, 0, 0));
  int n = 0;
  // Each flag adds 0 or 1. Flags beyond the present items are ignored: true, false, true with only
  // 2 items left counts 1.
  for (int i = 0; i < FItems->Count() && i < static_cast<int>(FSelected.size()); ++i) n += FSelected[static_cast<size_t>(i)];
  return n;
}

int TCustomListBox::TopIndex() const {
  if (HandleAllocated()) return static_cast<int>(SendMessageW(Handle(), LB_GETTOPINDEX, 0, 0));
  return FTopIndex;
}

void TCustomListBox::SetTopIndex(int v) {
  v = std::max(v, 0);
  if (HandleAllocated())
    SendMessageW(Handle(), LB_SETTOPINDEX, static_cast<WPARAM>(v), 0);
  else
    FTopIndex = v;
}

// Rows of the variable style have no common height, so the window is asked only for the other
// styles. The fallback is the height set, or else the font's line height.
int TCustomListBox::ItemHeight() const {
  if (HandleAllocated() && FStyle != lbOwnerDrawVariable) return static_cast<int>(SendMessageW(Handle(), LB_GETITEMHEIGHT, 0, 0));
  return FItemHeight > 0 ? FItemHeight : FontLineHeight(Font());
}

void TCustomListBox::SetItemHeight(int v) {
  if (v <= 0) return;
  // Kept even when a window exists, so that CreateWnd can apply it to the next one.
  FItemHeight = v;
  if (HandleAllocated() && FStyle != lbOwnerDrawVariable) {
    SendMessageW(Handle(), LB_SETITEMHEIGHT, 0, v);
    Invalidate();
  }
}

bool TCustomListBox::Sorted() const { return FItems->Sorted(); }

void TCustomListBox::SetSorted(bool v) { FItems->SetSorted(v); }

void TCustomListBox::SetBorderStyle(TBorderStyle v) {
  if (v == FBorderStyle) return;
  FBorderStyle = v;
  if (HandleAllocated()) RecreateWnd();
}

// Walks down from the first visible row, comparing rectangles in client coordinates, and so copes
// with rows of different heights. A point below the last of 5 items gives -1 if existing is true
// and 5 otherwise; so does any point when there is no window.
int TCustomListBox::ItemAtPos(TPoint pos, bool existing) const {
  int count = FItems->Count();
  if (HandleAllocated() && ClientRect().Contains(pos)) {
    for (int i = std::max(TopIndex(), 0); i < count; ++i) {
      TRect r;
      if (SendMessageW(Handle(), LB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(AsRECT(r))) < 0) break;
      if (r.Contains(pos)) return i;
      // Rows follow each other downwards, so once one starts below the point no later one can
      // contain it.
      if (r.Top > pos.Y) break;
    }
  }
  return existing ? -1 : count;
}

// Without a window or with an index out of range the rectangle is returned as TRect constructs it.
TRect TCustomListBox::ItemRect(int index) const {
  TRect r;
  if (HandleAllocated() && index >= 0 && index < FItems->Count())
    SendMessageW(Handle(), LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(AsRECT(r)));
  return r;
}

void TCustomListBox::SetStyle(TListBoxStyle v) {
  if (v == FStyle) return;
  FStyle = v;
  if (HandleAllocated()) RecreateWnd();
}

// Unlike ItemHeight this never asks the window, so it can answer the measuring request the window
// itself sends.
int TCustomListBox::BaseItemHeight() const { return FItemHeight > 0 ? FItemHeight : FontLineHeight(Font()); }

void TCustomListBox::DrawItem(int index, const TRect& rect, TOwnerDrawState state) {
  // A handler replaces the default drawing entirely; the text is drawn only when none is set.
  if (OnDrawItem) {
    OnDrawItem(this, index, rect, state);
    return;
  }
  DrawItemText(*FCanvas, rect, index < FItems->Count() ? FItems->GetW(index) : std::wstring());
}

// height arrives holding the default and keeps it when there is no handler.
void TCustomListBox::MeasureItem(int index, int& height) {
  if (OnMeasureItem) OnMeasureItem(this, index, height);
}

void TCustomListBox::HandleMessage(TMessage& msg) {
  if (msg.Msg == CM_FONTCHANGED) {
    // The base class handles the new font first, and only then do the items react to it.
    TWinControl::HandleMessage(msg);
    FItems->FontChanged();
    return;
  }
  if (msg.Msg == CN_DRAWITEM) {
    PaintOwnerDrawItem(*this, *FCanvas, msg.LParam,
                       [this](int index, const TRect& rect, TOwnerDrawState state) { DrawItem(index, rect, state); });
    msg.Result = 1;
    return;
  }
  if (msg.Msg == CN_MEASUREITEM) {
    AnswerMeasureItem(msg, BaseItemHeight(), [this](int index, int& height) {
      // Only the variable style asks the handler per item; in the others the base height stands.
      if (FStyle == lbOwnerDrawVariable && index >= 0) MeasureItem(index, height);
    });
    return;
  }
  if (msg.Msg == CN_COMMAND) {
    // The notification code is in the high word of WParam; codes not listed are answered with 0 as
    // well.
    switch (HiWord(static_cast<uintptr_t>(msg.WParam))) {
    case LBN_SELCHANGE: Click(); break;
    case LBN_DBLCLK: DblClick(); break;
    }
    msg.Result = 0;
    return;
  }
  TWinControl::HandleMessage(msg);
}

// ---- TCustomComboBox -------------------------------------------------------------------

LEXARO_CLASS_IMPL(TCustomComboBox, TWinControl) {
  props.Enum("Style", TComboBoxStyleInfo, &TCustomComboBox::Style, &TCustomComboBox::SetStyle);
  props.Object("Items", &TCustomComboBox::Items, &TCustomComboBox::SetItems);
  props.Integer("ItemIndex", &TCustomComboBox::ItemIndex, &TCustomComboBox::SetItemIndex);
  props.String("Text", &TCustomComboBox::Text, &TCustomComboBox::SetText);
  props.Integer("DropDownCount", &TCustomComboBox::DropDownCount, &TCustomComboBox::SetDropDownCount);
  props.Boolean("Sorted", &TCustomComboBox::Sorted, &TCustomComboBox::SetSorted);
  props.Integer("MaxLength", &TCustomComboBox::MaxLength, &TCustomComboBox::SetMaxLength);
  props.Boolean("AutoDropDown", &TCustomComboBox::AutoDropDown, &TCustomComboBox::SetAutoDropDown);
  props.Integer("ItemHeight", &TCustomComboBox::ItemHeight, &TCustomComboBox::SetItemHeight);
}
LEXARO_CLASS_IMPL(TComboBox, TCustomComboBox) {}

TCustomComboBox::TCustomComboBox(TComponent* owner)
    : TWinControl(owner),
      FItems(std::make_unique<TListControlItems>(
          *this, TListControlItems::TMessages{CB_INSERTSTRING, CB_DELETESTRING, CB_RESETCONTENT})),
      FCanvas(std::make_unique<TControlCanvas>()) {
  FCanvas->SetControl(this);
  SetControlStyle(csDoubleClicks);
  SetBounds(0, 0, 145, 21);
  SetTabStop(true);
  SetColor(clWindow);
  SetParentColor(false);
}

TCustomComboBox::~TCustomComboBox() = default;

// Builds the window style and, except for csSimple, a height that includes the dropped list: a box
// 21 high with rows of 13 and a count of 8 asks for 21 + 104 + 2 = 127.
void TCustomComboBox::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  CreateSubClass(params, L"COMBOBOX");
  // The owner-draw styles have no edit part.
  static const DWORD styles[] = {CBS_DROPDOWN, CBS_SIMPLE, CBS_DROPDOWNLIST, CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS,
                                 CBS_DROPDOWNLIST | CBS_OWNERDRAWVARIABLE | CBS_HASSTRINGS};
  // The table is indexed by the value of FStyle, so its order must match the enumeration and a new
  // style needs an entry.
  params.Style |= WS_VSCROLL | CBS_AUTOHSCROLL | styles[FStyle];
  // A drop-down combo box's window height is the height of its dropped list.
  if (FStyle != csSimple) params.Height = Height() + BaseItemHeight() * FDropDownCount + 2;
}

void TCustomComboBox::CreateWnd() {
  // Filling the new window notifies as typing would; that is no change.
  FCreating = true;
  // Forgets the height measured for the previous window. A measuring request during creation may
  // set it again; otherwise LoadState works it out.
  FFieldHeight = 0;
  // FCreating must be reset on failure too, or HandleMessage would go on ignoring every
  // notification.
  try {
    TWinControl::CreateWnd();
    LoadState();
  } catch (...) {
    FCreating = false;
    throw;
  }
  FCreating = false;
}

// Null without a window and in the styles that have no edit part, so callers must test the result.
// GetComboBoxInfo requires cbSize to be filled in beforehand.
TCustomEdit* TCustomComboBox::EditPart() const {
  if (!HandleAllocated() || (FStyle != csDropDown && FStyle != csSimple)) return nullptr;
  COMBOBOXINFO info{};
  info.cbSize = sizeof info;
  return GetComboBoxInfo(Handle(), &info) ? TEditPart::Of(info.hwndItem) : nullptr;
}

// Order matters: the items are loaded before one is selected, and the typed text goes in last
// because selecting an item writes that item's text into the edit part.
void TCustomComboBox::LoadState() {
  HWND wnd = Handle();
  FItems->LoadWindow();
  // A limit of 0 means the system's maximum, not an empty field.
  SendMessageW(wnd, CB_LIMITTEXT, static_cast<WPARAM>(FMaxLength), 0);
  SendMessageW(wnd, CB_SETMINVISIBLE, static_cast<WPARAM>(FDropDownCount), 0);
  if (FStyle == csOwnerDrawFixed || FStyle == csOwnerDrawVariable) {
    // The selection field keeps the height it was measured at rather than
    // the one the font set after it.
    if (FFieldHeight <= 0) {
      FFieldHeight = BaseItemHeight();
      // Index -1 stands for the selection field, for the handler as in the message below.
      if (FStyle == csOwnerDrawVariable) MeasureItem(-1, FFieldHeight);
    }
    // The height is held between 1 and 255; a handler asking for 300 gets 255.
    SendMessageW(wnd, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), std::clamp(FFieldHeight, 1, 255));
  }
  int count = FItems->Count();
  // An index beyond the present items selects nothing. If item 2 is "Red" and the kept text is
  // "Red", selecting is enough; if the user had typed "Re", the text is written back over it.
  if (FItemIndex >= 0 && FItemIndex < count) SendMessageW(wnd, CB_SETCURSEL, static_cast<WPARAM>(FItemIndex), 0);
  // A typed text that is no item's comes back as typed.
  if ((FStyle == csDropDown || FStyle == csSimple) && (FItemIndex < 0 || FItemIndex >= count || FItems->GetW(FItemIndex) != FText))
    SetWindowTextW(wnd, FText.c_str());
}

void TCustomComboBox::DestroyWnd() {
  if (HandleAllocated()) {
    // Index and text are read while the window can still answer; LoadState compares them to tell a
    // picked item from typed text.
    FItemIndex = ItemIndex();
    FText = TextW();
  }
  TWinControl::DestroyWnd();
}

TStrings* TCustomComboBox::Items() const { return FItems.get(); }

void TCustomComboBox::SetItems(TStrings* v) {
  if (v) FItems->Assign(*v);
}

void TCustomComboBox::SetStyle(TComboBoxStyle v) {
  if (v == FStyle) return;
  FStyle = v;
  if (HandleAllocated()) RecreateWnd();
}

int TCustomComboBox::ItemIndex() const {
  if (HandleAllocated()) {
    LRESULT r = SendMessageW(Handle(), CB_GETCURSEL, 0, 0);
    return r < 0 ? -1 : static_cast<int>(r);
  }
  return FItemIndex < FItems->Count() ? FItemIndex : -1;
}

void TCustomComboBox::SetItemIndex(int v) {
  if (v < 0 || v >= FItems->Count()) v = -1;
  // CB_SETCURSEL updates the shown text itself and sends no selection notification, so setting the
  // index from code does not raise Click or Select.
  if (HandleAllocated()) {
    SendMessageW(Handle(), CB_SETCURSEL, static_cast<WPARAM>(v), 0);
    return;
  }
  // Without a window nothing else would bring the text in line with the index, so it is set here;
  // -1 empties it.
  FItemIndex = v;
  SetTextW(v >= 0 ? FItems->GetW(v) : std::wstring());
}

// At least one row is shown. The value is kept for later windows and sent to the present one.
void TCustomComboBox::SetDropDownCount(int v) {
  FDropDownCount = std::max(v, 1);
  if (HandleAllocated()) SendMessageW(Handle(), CB_SETMINVISIBLE, static_cast<WPARAM>(FDropDownCount), 0);
}

bool TCustomComboBox::Sorted() const { return FItems->Sorted(); }

void TCustomComboBox::SetSorted(bool v) { FItems->SetSorted(v); }

bool TCustomComboBox::DroppedDown() const {
  return HandleAllocated() && SendMessageW(Handle(), CB_GETDROPPEDSTATE, 0, 0) != 0;
}

void TCustomComboBox::SetDroppedDown(bool v) { SendMessageW(Handle(), CB_SHOWDROPDOWN, v, 0); }

void TCustomComboBox::SetMaxLength(int v) {
  FMaxLength = std::max(v, 0);
  if (HandleAllocated()) SendMessageW(Handle(), CB_LIMITTEXT, static_cast<WPARAM>(FMaxLength), 0);
}

void TCustomComboBox::Clear() {
  FItems->Clear();
  FItemIndex = -1;
  SetText({});
}

// Only the value that was set; BaseItemHeight supplies the font's height when there is none.
int TCustomComboBox::ItemHeight() const { return FItemHeight; }

void TCustomComboBox::SetItemHeight(int v) {
  if (v <= 0 || v == FItemHeight) return;
  FItemHeight = v;
  // The fixed style is measured when its window is created, so a new height needs a new window.
  // Other styles just keep the value.
  if (HandleAllocated() && FStyle == csOwnerDrawFixed) RecreateWnd();
}

int TCustomComboBox::BaseItemHeight() const { return FItemHeight > 0 ? FItemHeight : FontLineHeight(Font()); }

void TCustomComboBox::DrawItem(int index, const TRect& rect, TOwnerDrawState state) {
  if (OnDrawItem) {
    OnDrawItem(this, index, rect, state);
    return;
  }
  DrawItemText(*FCanvas, rect, index < FItems->Count() ? FItems->GetW(index) : std::wstring());
}

void TCustomComboBox::MeasureItem(int index, int& height) {
  if (OnMeasureItem) OnMeasureItem(this, index, height);
}

void TCustomComboBox::Change() {
  if (OnChange) OnChange(this);
}

// OnSelect takes the place of OnChange for a pick: with both handlers set, only OnSelect runs.
void TCustomComboBox::Select() {
  if (OnSelect)
    OnSelect(this);
  else
    Change();
}

void TCustomComboBox::DropDown() {
  if (OnDropDown) OnDropDown(this);
}

void TCustomComboBox::CloseUp() {
  if (OnCloseUp) OnCloseUp(this);
}

// Dropping the list makes the system pick the matching item and select the
// whole edit text, so the next key would replace what the user typed: the
// text and the caret are put back as they were.
void TCustomComboBox::DropForTyping() {
  // Does nothing when the list is already down, so only the first of several typed characters
  // opens it.
  if (!FAutoDropDown || !HandleAllocated() || DroppedDown()) return;
  const std::wstring text = TextW();
  // The result packs the start in the low word and the end in the high word: a caret after 3
  // characters is 3 in both. It must be read before the list drops.
  const LRESULT selection = SendMessageW(Handle(), CB_GETEDITSEL, 0, 0);
  SetDroppedDown(true);
  // The other styles have no edit text or caret to restore.
  if (FStyle == csDropDown || FStyle == csSimple) {
    if (TextW() != text) SetWindowTextW(Handle(), text.c_str());
    SendMessageW(Handle(), CB_SETEDITSEL, 0, MAKELPARAM(LOWORD(selection), HIWORD(selection)));
  }
}

void TCustomComboBox::HandleMessage(TMessage& msg) {
  if (msg.Msg == CM_FONTCHANGED) {
    TWinControl::HandleMessage(msg);
    FItems->FontChanged();
    return;
  }
  // In the list styles the box itself gets the typed characters; Enter,
  // Escape, Tab and Backspace are commands, not typing. The key picks its
  // item first: a list dropped before it would close again on the pick.
  if (msg.Msg == WM_CHAR && msg.WParam >= L' ' && FAutoDropDown) {
    // The base class may run handlers that free this control, so no member may be touched before
    // the watch has been asked.
    TControlWatch alive(this);
    TWinControl::HandleMessage(msg);
    if (alive.Alive()) DropForTyping();
    return;
  }
  if (msg.Msg == CN_DRAWITEM) {
    PaintOwnerDrawItem(*this, *FCanvas, msg.LParam,
                       [this](int index, const TRect& rect, TOwnerDrawState state) { DrawItem(index, rect, state); });
    msg.Result = 1;
    return;
  }
  if (msg.Msg == CN_MEASUREITEM) {
    AnswerMeasureItem(msg, BaseItemHeight(), [this](int index, int& height) {
      // Unlike the list box, the handler is also asked for negative indexes, which mean the
      // selection field.
      if (FStyle == csOwnerDrawVariable) MeasureItem(index, height);
      // Kept so that LoadState can give the field this height again after the font has been set.
      if (index < 0) FFieldHeight = height;
    });
    return;
  }
  // Stops the notifications raised while CreateWnd fills the window before they reach any handler.
  if (msg.Msg == CN_COMMAND && FCreating) {
    msg.Result = 0;
    return;
  }
  if (msg.Msg == CN_COMMAND) {
    switch (HiWord(static_cast<uintptr_t>(msg.WParam))) {
    case CBN_SELCHANGE: {
      // The edit part shows the picked item only after this notification;
      // handlers read Text now.
      int index = ItemIndex();
      // Not needed in the list styles, which have no edit part; an index of -1 has no text to
      // show.
      if (index >= 0 && (FStyle == csDropDown || FStyle == csSimple)) SetWindowTextW(Handle(), FItems->GetW(index).c_str());
      TControlWatch alive(this);
      Click();
      if (alive.Alive()) Select(); // OnClick may have freed the box
      break;
    }
    case CBN_EDITCHANGE: {
      // OnChange may free the box, and DropForTyping would then work on a dead object.
      TControlWatch alive(this);
      Change();
      if (alive.Alive()) DropForTyping();
      break;
    }
    case CBN_DROPDOWN: DropDown(); break;
    case CBN_CLOSEUP: CloseUp(); break;
    }
    msg.Result = 0;
    return;
  }
  // Messages not handled above, including characters while AutoDropDown is off, take the base
  // class's course.
  TWinControl::HandleMessage(msg);
}
