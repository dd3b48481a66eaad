/*
 * Keeps a list of tabs in memory and mirrors it into the system's tab window whenever there is
 * one. Edits reach the list first and the window second, and both sides share the same indices. A
 * new window is built from the stored fields: CreateParams turns them into style bits, then
 * CreateWnd hands over the images, the tabs and the selection; DestroyWnd saves the selection for
 * the next window. Clicks, keys and drawing requests come back as messages through HandleMessage,
 * which turns them into the CanChange, Change and DrawTab calls.
 */
#include "platform/gui/TabControls.h"

#include <algorithm>

#include "platform/gui/Messages.h"
#include "platform/gui/ScreenFonts.h"
#include "platform/gui/Win.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Unicode.h"

// The names stand in the order of the TTabStyle values, with no numbers beside them, so a new
// style belongs at the same place in both lists.
const TEnumInfo TTabStyleInfo{"TTabStyle", {"tsTabs", "tsButtons", "tsFlatButtons"}};
const TEnumInfo TTabPositionInfo{"TTabPosition", {"tpTop", "tpBottom", "tpLeft", "tpRight"}};

// ---- TTabStrings ----------------------------------------------------------------

void TTabStrings::WindowInsert(int index) {
  // With no window the list alone holds the tab; LoadWindow sends it once a window is created.
  if (!FControl.HandleAllocated()) return;
  std::wstring wide = FList.GetW(index);
  TCITEMW item{};
  item.mask = TCIF_TEXT | TCIF_IMAGE;
  // The item only points at the text, so wide has to outlive the SendMessageW call.
  item.pszText = wide.data();
  item.iImage = FControl.FImages ? FControl.GetImageIndex(index) : -1;
  if (SendMessageW(FControl.Handle(), TCM_INSERTITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)) < 0)
    throw EListError("The tab control cannot take more tabs (%d)", {GetCount()});
  FControl.FollowCaptionFace();
}

void TTabStrings::InsertObject(int index, const std::string& s, void* object) {
  // An index equal to the count is allowed and appends: with 3 tabs, 0 to 3 are accepted, while
  // Put and Delete take only 0 to 2.
  if (index < 0 || index > GetCount()) IndexError(index);
  FList.InsertObject(index, s, object);
  WindowInsertOrUndo(index);
}

void TTabStrings::InsertW(int index, const std::wstring& s, void* object) {
  if (index < 0 || index > GetCount()) IndexError(index);
  FList.InsertObjectW(index, s, object);
  WindowInsertOrUndo(index);
}

// The list already holds the new tab when the window is asked. If the window refuses it, or an
// image handler throws, the entry is taken out again; otherwise every later index would name
// different tabs in the list and in the window.
void TTabStrings::WindowInsertOrUndo(int index) {
  try {
    WindowInsert(index);
  } catch (...) {
    FList.Delete(index);
    throw;
  }
}

// The count before the insertion is the new tab's index, as the tab goes to the end.
int TTabStrings::AddW(const std::wstring& s) {
  const int index = GetCount();
  InsertW(index, s);
  return index;
}

void TTabStrings::Put(int index, const std::string& s) {
  CheckIndex(index, GetCount());
  FList.Put(index, s);
  WindowSet(index);
}

void TTabStrings::PutW(int index, const std::wstring& s) {
  CheckIndex(index, GetCount());
  FList.PutW(index, s);
  WindowSet(index);
}

void TTabStrings::WindowSet(int index) {
  if (!FControl.HandleAllocated()) return;
  std::wstring wide = FList.GetW(index);
  TCITEMW item{};
  // Only the text is marked as valid, so the tab keeps the image it has.
  item.mask = TCIF_TEXT;
  item.pszText = wide.data();
  SendMessageW(FControl.Handle(), TCM_SETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
  FControl.FollowCaptionFace();
}

void TTabStrings::Delete(int index) {
  CheckIndex(index, GetCount());
  FList.Delete(index);
  if (FControl.HandleAllocated()) SendMessageW(FControl.Handle(), TCM_DELETEITEM, static_cast<WPARAM>(index), 0);
}

void TTabStrings::Clear() {
  FList.Clear();
  if (FControl.HandleAllocated()) SendMessageW(FControl.Handle(), TCM_DELETEALLITEMS, 0, 0);
}

void TTabStrings::LoadWindow() {
  if (!FControl.HandleAllocated()) return;
  // Emptying the window first lets this run on a window that already has tabs without doubling
  // them. The tabs then go in by rising index, so each one is appended at the place it has in the
  // list.
  SendMessageW(FControl.Handle(), TCM_DELETEALLITEMS, 0, 0);
  for (int i = 0; i < GetCount(); ++i) WindowInsert(i);
  // Images of tabs that come later (a page control's sheets) were asked
  // for before those tabs existed.
  FControl.UpdateTabImages();
}

// ---- TCustomTabControl ----------------------------------------------------------

LEXARO_CLASS_IMPL(TCustomTabControl, TWinControl) {
  // SetTabIndex turns an index that has no tab into -1, so a TabIndex applied before the Tabs are
  // there is lost.
  props.Object("Tabs", &TCustomTabControl::Tabs, &TCustomTabControl::SetTabs);
  props.Integer("TabIndex", &TCustomTabControl::TabIndex, &TCustomTabControl::SetTabIndex);
  props.Boolean("MultiLine", &TCustomTabControl::MultiLine, &TCustomTabControl::SetMultiLine);
  props.Enum("Style", TTabStyleInfo, &TCustomTabControl::Style, &TCustomTabControl::SetStyle);
  props.Boolean("HotTrack", &TCustomTabControl::HotTrack, &TCustomTabControl::SetHotTrack);
  props.Boolean("RaggedRight", &TCustomTabControl::RaggedRight, &TCustomTabControl::SetRaggedRight);
  props.Enum("TabPosition", TTabPositionInfo, &TCustomTabControl::TabPosition, &TCustomTabControl::SetTabPosition);
  props.Object("Images", &TCustomTabControl::Images, &TCustomTabControl::SetImages);
  props.Boolean("OwnerDraw", &TCustomTabControl::OwnerDraw, &TCustomTabControl::SetOwnerDraw);
}
LEXARO_CLASS_IMPL(TTabControl, TCustomTabControl) {}

TCustomTabControl::TCustomTabControl(TComponent* owner)
    : TWinControl(owner), FTabs(std::make_unique<TTabStrings>(*this)), FImageLink(std::make_unique<TChangeLink>()),
      FCanvas(std::make_unique<TControlCanvas>()) {
  FCanvas->SetControl(this);
  // The image list's handle is asked for again on each change instead of being kept. Without a
  // window nothing is sent, as CreateWnd passes the handle on later.
  FImageLink->OnChange = [this](TObject*) {
    if (HandleAllocated() && FImages)
      SendMessageW(Handle(), TCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(FImages->Handle()));
    UpdateTabImages();
  };
  SetControlStyle(ControlStyle() | csAcceptsControls | csDoubleClicks);
  SetBounds(0, 0, 289, 193);
  SetTabStop(true);
}

TCustomTabControl::~TCustomTabControl() = default;

// The fields are turned into style bits only here, which is why their setters re-create an
// existing window.
void TCustomTabControl::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  CreateSubClass(params, WC_TABCONTROLW);
  params.Style |= WS_CLIPCHILDREN;
  if (FMultiLine) params.Style |= TCS_MULTILINE;
  if (FStyle == tsButtons) params.Style |= TCS_BUTTONS;
  // The system heeds the flat style only together with the button style, so both bits are set.
  if (FStyle == tsFlatButtons) params.Style |= TCS_BUTTONS | TCS_FLATBUTTONS;
  if (FHotTrack) params.Style |= TCS_HOTTRACK;
  if (FRaggedRight) params.Style |= TCS_RAGGEDRIGHT;
  if (FOwnerDraw) params.Style |= TCS_OWNERDRAWFIXED;
  // Tabs on a side stand in rows of their own.
  if (FTabPosition == tpBottom) params.Style |= TCS_BOTTOM;
  if (FTabPosition == tpLeft) params.Style |= TCS_VERTICAL | TCS_MULTILINE;
  // TCS_RIGHT has the same value as TCS_BOTTOM; it is TCS_VERTICAL beside it that makes it mean
  // the right side.
  if (FTabPosition == tpRight) params.Style |= TCS_VERTICAL | TCS_RIGHT | TCS_MULTILINE;
}

void TCustomTabControl::CreateWnd() {
  TWinControl::CreateWnd();
  if (FImages) SendMessageW(Handle(), TCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(FImages->Handle()));
  // This comes before LoadWindow, because each tab inserted there already calls FollowCaptionFace.
  // The selection comes last, since a tab must exist before it can be selected.
  FCaptionFace.WindowCreated();
  FTabs->LoadWindow();
  if (FTabIndex >= 0 && FTabIndex < FTabs->Count())
    SendMessageW(Handle(), TCM_SETCURSEL, static_cast<WPARAM>(FTabIndex), 0);
}

void TCustomTabControl::DestroyWnd() {
  // The selection has to be read while the window still exists. CreateWnd sets it again, so
  // RecreateWnd keeps the selected tab.
  if (HandleAllocated()) FTabIndex = TabIndex();
  FHotTab = -1;
  TWinControl::DestroyWnd();
}

TTabStrings* TCustomTabControl::Tabs() const { return FTabs.get(); }

void TCustomTabControl::SetTabs(TStrings* v) {
  // Null is ignored and leaves the present tabs as they are; it does not clear them.
  if (v) FTabs->Assign(*v);
}

int TCustomTabControl::TabIndex() const {
  if (HandleAllocated()) {
    LRESULT r = SendMessageW(Handle(), TCM_GETCURSEL, 0, 0);
    return r < 0 ? -1 : static_cast<int>(r);
  }
  // Tabs may have been deleted since the index was stored: a stored 3 with only 2 tabs left
  // answers -1.
  return FTabIndex < FTabs->Count() ? FTabIndex : -1;
}

void TCustomTabControl::SetTabIndex(int v) {
  // An index out of range selects nothing instead of the nearest tab: with 3 tabs, 5 becomes -1,
  // not 2.
  if (v < 0 || v >= FTabs->Count()) v = -1;
  FTabIndex = v;
  if (HandleAllocated()) SendMessageW(Handle(), TCM_SETCURSEL, static_cast<WPARAM>(v), 0);
}

void TCustomTabControl::SetMultiLine(bool v) {
  if (v == FMultiLine) return;
  FMultiLine = v;
  if (HandleAllocated()) RecreateWnd();
}

void TCustomTabControl::SetStyle(TTabStyle v) {
  if (v == FStyle) return;
  FStyle = v;
  if (HandleAllocated()) RecreateWnd();
}

void TCustomTabControl::SetHotTrack(bool v) {
  if (v == FHotTrack) return;
  FHotTrack = v;
  if (!v) SetHotTab(-1);
  if (HandleAllocated()) RecreateWnd();
}

void TCustomTabControl::SetRaggedRight(bool v) {
  if (v == FRaggedRight) return;
  FRaggedRight = v;
  if (HandleAllocated()) RecreateWnd();
}

TRect TCustomTabControl::DisplayRect() const {
  TRect r = ClientRect();
  // FALSE asks for the step from the whole window area to the free part inside it, and the answer
  // overwrites r. Without a window the full client area is returned.
  if (HandleAllocated()) SendMessageW(Handle(), TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(AsRECT(r)));
  return r;
}

int TCustomTabControl::IndexOfTabAt(int x, int y) const {
  if (!HandleAllocated()) return -1;
  TCHITTESTINFO hit{};
  hit.pt = POINT{x, y};
  return static_cast<int>(SendMessageW(Handle(), TCM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
}

bool TCustomTabControl::CanChange() {
  bool allow = true;
  if (OnChanging) OnChanging(this, allow);
  return allow;
}

void TCustomTabControl::Change() {
  if (OnChange) OnChange(this);
}

void TCustomTabControl::FollowCaptionFace(bool fontChanged) {
  std::wstring captions;
  // All captions are joined, so the face is chosen for the whole control and not for the tab that
  // changed last.
  for (int i = 0; i < FTabs->Count(); ++i) captions += FTabs->GetW(i);
  FCaptionFace.Follow(*this, captions, fontChanged);
}

void TCustomTabControl::HandleMessage(TMessage& msg) {
  if (msg.Msg == CM_FONTCHANGED) {
    TWinControl::HandleMessage(msg);
    FollowCaptionFace(true);
    return;
  }
  if (msg.Msg == CN_DRAWITEM) {
    auto* d = reinterpret_cast<DRAWITEMSTRUCT*>(msg.LParam);
    TCanvas& canvas = *FCanvas;
    canvas.SetHandle(d->hDC);
    // The context goes back to the system as it came, whatever the handler throws.
    struct TDetach {
      TCanvas& Canvas;
      ~TDetach() { Canvas.SetHandle(nullptr); }
    } detach{canvas};
    // Font and brush are set afresh for every tab, as DrawTab or its handler may have changed them
    // for the one before (the default recolours the font for the hot tab).
    canvas.SetFont(*Font());
    canvas.Brush()->SetColor(Color());
    DrawTab(static_cast<int>(d->itemID), TRect(d->rcItem.left, d->rcItem.top, d->rcItem.right, d->rcItem.bottom),
            (d->itemState & ODS_SELECTED) != 0);
    msg.Result = 1;
    return;
  }
  if (msg.Msg == CN_NOTIFY) {
    auto* header = reinterpret_cast<NMHDR*>(msg.LParam);
    switch (header->code) {
    case TCN_SELCHANGING:
      // The system reads the answer the other way round: TRUE forbids the change.
      msg.Result = CanChange() ? FALSE : TRUE;
      // Noted for the WM_KEYDOWN branch below, during whose base call this notification can
      // arrive.
      if (msg.Result) FRefused = true;
      return;
    case TCN_SELCHANGE:
      // The window has already switched by now, so the field is brought up to date before OnChange
      // runs.
      FTabIndex = TabIndex();
      Change();
      msg.Result = 0;
      return;
    }
  }
  if (msg.Msg == WM_MOUSEMOVE && HandleAllocated()) {
    // The coordinates are signed: while the mouse is captured it may be left of the window, and x
    // = -5 arrives as 65531 unless cast to short.
    SetHotTab(FHotTrack ? IndexOfTabAt(static_cast<short>(LOWORD(msg.LParam)), static_cast<short>(HIWORD(msg.LParam)))
                        : -1);
  } else if (msg.Msg == CM_MOUSELEAVE && msg.LParam == 0) {
    SetHotTab(-1);
  }
  if (msg.Msg == WM_KEYDOWN && HandleAllocated()) {
    // Some tab classes move the selection on a key even when the change
    // was refused: the refused tab is put back.
    int before = TabIndex();
    // Cleared first, so that a refusal left over from a mouse click does not count for this key.
    FRefused = false;
    // A handler run by the key may destroy the control, so alive is asked before any member is
    // touched again.
    TControlWatch alive(this);
    TWinControl::HandleMessage(msg);
    if (alive.Alive() && FRefused && TabIndex() != before)
      SendMessageW(Handle(), TCM_SETCURSEL, static_cast<WPARAM>(before), 0);
    return;
  }
  TWinControl::HandleMessage(msg);
}

void TCustomTabControl::SetTabPosition(TTabPosition v) {
  if (v == FTabPosition) return;
  FTabPosition = v;
  if (HandleAllocated()) RecreateWnd();
}

void TCustomTabControl::SetImages(TCustomImageList* v) {
  if (v == FImages) return;
  // The control does not own the images. It asks to be told when they are freed, and Notification
  // then comes back here with null, so that neither FImages nor the window keeps a dead list.
  if (FImages) RemoveFreeNotification(FImages);
  FImages = v;
  FImageLink->SetSender(v);
  if (v) FreeNotification(v);
  if (HandleAllocated()) SendMessageW(Handle(), TCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(v ? v->Handle() : nullptr));
  UpdateTabImages();
}

void TCustomTabControl::Notification(TComponent* component, TOperation operation) {
  TWinControl::Notification(component, operation);
  if (operation == opRemove && component == FImages) SetImages(nullptr);
}

int TCustomTabControl::GetImageIndex(int tabIndex) {
  int index = tabIndex;
  if (OnGetImageIndex) OnGetImageIndex(this, tabIndex, index);
  return index;
}

void TCustomTabControl::UpdateTabImages() {
  if (!HandleAllocated()) return;
  // The window's own count is used, so only tabs that are really there are set, even if the list
  // is longer at that moment.
  int n = static_cast<int>(SendMessageW(Handle(), TCM_GETITEMCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    TCITEMW item{};
    item.mask = TCIF_IMAGE;
    item.iImage = FImages ? GetImageIndex(i) : -1;
    SendMessageW(Handle(), TCM_SETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
  }
}

void TCustomTabControl::SetHotTab(int v) {
  if (v == FHotTab) return;
  // The system tracks only the tabs it draws itself.
  if (FOwnerDraw && HandleAllocated())
    for (int tab : {FHotTab, v}) {
      // Both the tab left and the tab entered are redrawn; -1 stands for no tab and is skipped.
      RECT r{};
      if (tab >= 0 && SendMessageW(Handle(), TCM_GETITEMRECT, static_cast<WPARAM>(tab), reinterpret_cast<LPARAM>(&r)))
        InvalidateRect(Handle(), &r, FALSE);
    }
  // InvalidateRect only queues the painting, so DrawTab runs later and already sees the new hot
  // tab.
  FHotTab = v;
}

void TCustomTabControl::SetOwnerDraw(bool v) {
  if (v == FOwnerDraw) return;
  FOwnerDraw = v;
  if (HandleAllocated()) RecreateWnd();
}

void TCustomTabControl::DrawTab(int tabIndex, const TRect& rect, bool active) {
  // A handler replaces the default drawing entirely, the background fill included.
  if (OnDrawTab) {
    OnDrawTab(this, tabIndex, rect, active);
    return;
  }
  FCanvas->FillRect(rect);
  // The colour need not be put back: the next CN_DRAWITEM sets the font again before it draws.
  if (tabIndex == FHotTab) FCanvas->Font()->SetColor(clHotLight);
  if (tabIndex >= 0 && tabIndex < FTabs->Count()) FCanvas->TextOutW(rect.Left + 4, rect.Top + 2, FTabs->GetW(tabIndex));
}
