/*
 * Adds a check box to each row of a list box. TCheckItems stores a TCheckItem in each object slot
 * and hides it behind GetObjectAt and PutObjectAt, so callers still see their own pointers. A
 * click in the check column or the space key reaches ToggleClickCheck, which picks the next state,
 * stores it through SetState and fires OnClickCheck; SetState alone fires nothing. DrawItem paints
 * the box from the stored state and leaves the rest of the row to the base class.
 */
#include "platform/gui/CheckLst.h"

#include <algorithm>
#include <vector>

#include "platform/gui/Win.h"

namespace {

// The system's check box glyph is this square.
constexpr int CheckSize = 13;

struct TCheckItem {
  void* Object = nullptr;
  TCheckBoxState State = cbUnchecked;
  bool Enabled = true;
};

} // namespace

// The items keep a TCheckItem in the place of each object, so the check
// state moves wherever the base list moves its objects (sorting included).
class TCheckListBox::TCheckItems : public TListControlItems {
public:
  TCheckItems(TCheckListBox& control)
      : TListControlItems(control, TMessages{LB_INSERTSTRING, LB_DELETESTRING, LB_RESETCONTENT}), FControl(control) {}
  // The records belong to this class and are freed here, in Delete or in Clear; the callers'
  // objects are left alone.
  ~TCheckItems() override {
    for (int i = 0; i < GetCount(); ++i) delete Item(i);
  }

  // The qualified call is needed: the override below comes back through CheckedItem to this method
  // and would recurse without end.
  TCheckItem* Item(int index) const { return static_cast<TCheckItem*>(TListControlItems::GetObjectAt(index)); }
  TCheckItem* CheckedItem(int index) const {
    CheckIndex(index, GetCount());
    return Item(index);
  }

  void* GetObjectAt(int index) const override { return CheckedItem(index)->Object; }
  void PutObjectAt(int index, void* object) override { CheckedItem(index)->Object = object; }
  void InsertObject(int index, const std::string& s, void* object) override {
    auto item = std::make_unique<TCheckItem>();
    item->Object = object;
    // The unique_ptr keeps the record until the base call returns, so an exception there frees it.
    TListControlItems::InsertObject(index, s, item.get());
    item.release();
  }
  using TListControlItems::InsertObject;
  int AddObject(const std::string& s, void* object) override {
    auto item = std::make_unique<TCheckItem>();
    item->Object = object;
    int index = TListControlItems::AddObject(s, item.get());
    item.release();
    return index;
  }
  using TListControlItems::AddObject;
  void Delete(int index) override {
    // Fetched first, because after the base Delete this index means another item or none.
    TCheckItem* item = CheckedItem(index);
    TListControlItems::Delete(index);
    delete item;
  }
  void Clear() override {
    std::vector<TCheckItem*> items;
    for (int i = 0; i < GetCount(); ++i) items.push_back(Item(i));
    TListControlItems::Clear();
    for (TCheckItem* item : items) delete item;
  }
  void Exchange(int index1, int index2) override {
    CheckIndex(index1, GetCount());
    CheckIndex(index2, GetCount());
    const std::wstring s1 = GetW(index1), s2 = GetW(index2);
    TCheckItem* item1 = Item(index1);
    TCheckItem* item2 = Item(index2);
    PutW(index1, s2);
    PutW(index2, s1);
    // The base method swaps whole records, so the check and enabled state travel with the text;
    // the override would replace only Object.
    TListControlItems::PutObjectAt(index1, item2);
    TListControlItems::PutObjectAt(index2, item1);
    FControl.Invalidate();
  }
  void Move(int curIndex, int newIndex) override {
    if (curIndex == newIndex) return;
    CheckIndex(curIndex, GetCount());
    CheckIndex(newIndex, GetCount());
    const std::wstring s = GetW(curIndex);
    TCheckItem* item = Item(curIndex);
    // The base Delete leaves the record alive for reinsertion. newIndex counts after the removal:
    // moving 0 to 2 in A, B, C gives B, C, A.
    TListControlItems::Delete(curIndex);
    InsertKept(newIndex, s, item);
  }

private:
  TCheckListBox& FControl;
};

LEXARO_CLASS_IMPL(TCheckListBox, TCustomListBox) {
  props.Boolean("AllowGrayed", &TCheckListBox::AllowGrayed, &TCheckListBox::SetAllowGrayed);
}

TCheckListBox::TCheckListBox(TComponent* owner) : TCustomListBox(owner) {
  auto items = std::make_unique<TCheckItems>(*this);
  // Taken before the move, which leaves items null.
  FCheckItems = items.get();
  SetItemsObject(std::move(items));
  SetStyle(lbOwnerDrawFixed);
}

TCheckBoxState TCheckListBox::State(int index) const { return FCheckItems->CheckedItem(index)->State; }

void TCheckListBox::SetState(int index, TCheckBoxState v) {
  TCheckItem* item = FCheckItems->CheckedItem(index);
  if (item->State == v) return;
  item->State = v;
  // Without a window there is nothing to repaint; the record already holds the new state.
  if (HandleAllocated()) {
    TRect r = ItemRect(index);
    InvalidateRect(Handle(), AsRECT(r), FALSE);
  }
}

bool TCheckListBox::ItemEnabled(int index) const { return FCheckItems->CheckedItem(index)->Enabled; }

void TCheckListBox::SetItemEnabled(int index, bool v) {
  TCheckItem* item = FCheckItems->CheckedItem(index);
  if (item->Enabled == v) return;
  item->Enabled = v;
  if (HandleAllocated()) {
    TRect r = ItemRect(index);
    InvalidateRect(Handle(), AsRECT(r), FALSE);
  }
}

// HandleMessage tests clicks against this same width, 13 + 4 = 17 pixels, so the drawn column and
// the clickable one agree.
int TCheckListBox::CheckWidth() const { return CheckSize + 4; }

// At least 13 + 2 = 15 pixels, so a small font cannot make a row too low for the box.
int TCheckListBox::BaseItemHeight() const { return std::max(TCustomListBox::BaseItemHeight(), CheckSize + 2); }

void TCheckListBox::DrawItem(int index, const TRect& rect, TOwnerDrawState state) {
  TRect box(rect.Left, rect.Top, rect.Left + CheckWidth(), rect.Bottom);
  TCanvas* canvas = Canvas();
  // The check's column keeps the list's colour when the item is selected.
  TColor brush = canvas->Brush()->Color();
  canvas->Brush()->SetColor(Color());
  canvas->FillRect(box);
  canvas->Brush()->SetColor(brush);
  if (index < Items()->Count()) {
    int top = rect.Top + (rect.Height() - CheckSize) / 2;
    RECT glyph{box.Left + 2, top, box.Left + 2 + CheckSize, top + CheckSize};
    TCheckBoxState checkState = State(index);
    UINT flags = DFCS_BUTTONCHECK | DFCS_FLAT;
    if (checkState != cbUnchecked) flags |= DFCS_CHECKED;
    // A grayed item looks like a disabled checked one: ticked and inactive.
    if (checkState == cbGrayed || !ItemEnabled(index) || !Enabled()) flags |= DFCS_INACTIVE;
    DrawFrameControl(canvas->Handle(), &glyph, DFC_BUTTON, flags);
  }
  TCustomListBox::DrawItem(index, TRect(box.Right, rect.Top, rect.Right, rect.Bottom), state);
}

// Without FAllowGrayed the cycle skips cbGrayed, but a grayed state set from code still moves on
// to cbUnchecked. An index of -1 is ignored.
void TCheckListBox::ToggleClickCheck(int index) {
  if (index < 0 || index >= Items()->Count() || !ItemEnabled(index)) return;
  TCheckBoxState next = cbUnchecked;
  switch (State(index)) {
  case cbUnchecked: next = cbChecked; break;
  case cbChecked: next = FAllowGrayed ? cbGrayed : cbUnchecked; break;
  case cbGrayed: next = cbUnchecked; break;
  }
  SetState(index, next);
  ClickCheck();
}

void TCheckListBox::ClickCheck() {
  if (OnClickCheck) OnClickCheck(this);
}

void TCheckListBox::HandleMessage(TMessage& msg) {
  switch (msg.Msg) {
  case WM_LBUTTONDOWN:
  case WM_LBUTTONDBLCLK: {
    TPoint p(SmallLo(static_cast<uintptr_t>(msg.LParam)), SmallHi(static_cast<uintptr_t>(msg.LParam)));
    int index = ItemAtPos(p, true);
    if (index >= 0 && p.X < CheckWidth()) {
      // An OnClickCheck handler may free the list box, so the base handler runs only if it is
      // still alive.
      TControlWatch alive(this);
      ToggleClickCheck(index);
      if (!alive.Alive()) return;
    }
    break;
  }
  case WM_CHAR:
    // Space stops here and does not reach the base class.
    if (msg.WParam == L' ') {
      ToggleClickCheck(ItemIndex());
      msg.Result = 0;
      return;
    }
    break;
  }
  TCustomListBox::HandleMessage(msg);
}
