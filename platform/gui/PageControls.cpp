/*
 * Keeps a list of sheets and a row of tabs in step and shows the active sheet. A sheet joins or
 * leaves through SetPageControl, which updates the list, the tabs and both sides' pointers. Page
 * indexes count all sheets while tab indexes count just those showing a tab, so TabIndex and
 * PageOfTab translate between them. Code switches sheets through SetActivePage, which moves the
 * tab too; a tab the system has moved arrives in Change, which moves just the sheet.
 */
#include "platform/gui/PageControls.h"

#include <algorithm>

#include "platform/gui/Forms.h"
#include "platform/gui/Messages.h"
#include "platform/gui/Win.h"

// ---- TTabSheet ------------------------------------------------------------------

LEXARO_CLASS_IMPL(TTabSheet, TWinControl) {
  props.Integer("PageIndex", &TTabSheet::PageIndex, &TTabSheet::SetPageIndex);
}

// A sheet starts hidden; SetActivePage or Change shows it when its turn comes.
TTabSheet::TTabSheet(TComponent* owner) : TWinControl(owner) {
  SetControlStyle(ControlStyle() | csAcceptsControls);
  SetVisible(false);
  SetAlign(alClient);
}

TTabSheet::~TTabSheet() {
  if (FPageControl) FPageControl->RemovePage(this);
}

// The parent is set before InsertPage, which may at once make the sheet active, showing it and
// bringing it to the front.
void TTabSheet::SetPageControl(TPageControl* v) {
  if (v == FPageControl) return;
  if (FPageControl) FPageControl->RemovePage(this);
  SetParent(v);
  if (v) v->InsertPage(this);
}

int TTabSheet::PageIndex() const {
  if (!FPageControl) return -1;
  auto& pages = FPageControl->FPages;
  return static_cast<int>(std::find(pages.begin(), pages.end(), this) - pages.begin());
}

void TTabSheet::SetPageIndex(int v) {
  if (FPageControl) FPageControl->MovePage(this, v);
}

void TTabSheet::HandleMessage(TMessage& msg) {
  TWinControl::HandleMessage(msg);
  if (msg.Msg == CM_TEXTCHANGED && FPageControl && TabIndex() >= 0) FPageControl->Tabs()->Put(TabIndex(), Caption());
}

// ---- TPageControl ---------------------------------------------------------------

LEXARO_CLASS_IMPL(TPageControl, TCustomTabControl) {
  props.Integer("ActivePageIndex", &TPageControl::ActivePageIndex, &TPageControl::SetActivePageIndex);
}

TPageControl::TPageControl(TComponent* owner) : TCustomTabControl(owner) {}

// With its pointer cleared, a sheet's destructor skips RemovePage, which would reach into a list
// already destroyed.
TPageControl::~TPageControl() {
  // The sheets go with the children after this part of the control.
  for (TTabSheet* page : FPages) page->FPageControl = nullptr;
}

TTabSheet* TPageControl::Pages(int index) const {
  if (index < 0 || index >= PageCount()) throw EListError("List index out of bounds (%d)", {index});
  return FPages[static_cast<size_t>(index)];
}

void TPageControl::InsertPage(TTabSheet* page) {
  FPages.push_back(page);
  // Must precede SetActivePage, which ignores a sheet belonging to another control.
  page->FPageControl = this;
  if (page->FTabVisible) Tabs()->Add(page->Caption());
  if (!FActivePage) SetActivePage(page);
  Realign();
}

void TPageControl::RemovePage(TTabSheet* page) {
  int index = page->PageIndex();
  if (index < 0 || index >= PageCount()) return;
  // Read before the erase, since TabIndex finds the sheet by walking FPages.
  int tab = page->TabIndex();
  FPages.erase(FPages.begin() + index);
  page->FPageControl = nullptr;
  if (tab >= 0) Tabs()->Delete(tab);
  if (FActivePage == page) {
    FActivePage = nullptr;
    // The sheet that moved into the gap becomes active, or the new last one: of three, removing
    // index 1 activates the old index 2, removing index 2 gives min(2, 1) = 1.
    if (!FPages.empty()) SetActivePage(FPages[static_cast<size_t>(std::min(index, PageCount() - 1))]);
  }
}

// The index is the final place, counted after the sheet is taken out: moving A to 2 in A B C D
// gives B C A D. Out-of-range values are clamped.
void TPageControl::MovePage(TTabSheet* page, int index) {
  int from = page->PageIndex();
  index = std::clamp(index, 0, PageCount() - 1);
  if (from == index) return;
  FPages.erase(FPages.begin() + from);
  FPages.insert(FPages.begin() + index, page);
  RebuildTabs();
}

void TPageControl::SetActivePage(TTabSheet* v) {
  if (v && v->FPageControl != this) return;
  if (v == FActivePage) return;
  TTabSheet* old = FActivePage;
  FActivePage = v;
  if (v) {
    // Gives -1, no tab selected, for a sheet whose tab is hidden.
    SetTabIndex(v->TabIndex());
    v->SetVisible(true);
    v->BringToFront();
  } else {
    SetTabIndex(-1);
  }
  if (old) old->SetVisible(false);
}

int TPageControl::ActivePageIndex() const { return FActivePage ? FActivePage->PageIndex() : -1; }

void TPageControl::SetActivePageIndex(int v) {
  // An index out of range leaves no sheet active, where Pages would throw.
  SetActivePage(v >= 0 && v < PageCount() ? FPages[static_cast<size_t>(v)] : nullptr);
}

void TPageControl::SelectNextPage(bool goForward) {
  if (FPages.empty()) return;
  int n = PageCount();
  int current = ActivePageIndex();
  // Round the sheets that show a tab.
  int next = current;
  for (int k = 0; k < n; ++k) {
    // Adding n - 1 steps back without going negative: from 0 of 4, (0 + 3) % 4 = 3. With no active
    // sheet the search starts at 0 in either direction.
    next = next < 0 ? 0 : (next + (goForward ? 1 : n - 1)) % n;
    if (FPages[static_cast<size_t>(next)]->FTabVisible) break;
  }
  // CanChange comes last, so it is asked just when there is another sheet to turn to.
  if (next == current || !FPages[static_cast<size_t>(next)]->FTabVisible || !CanChange()) return;
  SetActivePageIndex(next);
  TCustomTabControl::Change();
}

void TPageControl::Change() {
  // The system moved the selected tab: its sheet follows.
  TTabSheet* page = PageOfTab(TCustomTabControl::TabIndex());
  if (page != FActivePage) {
    TTabSheet* old = FActivePage;
    FActivePage = page;
    if (page) {
      page->SetVisible(true);
      page->BringToFront();
    }
    if (old) old->SetVisible(false);
  }
  TCustomTabControl::Change();
}

void TPageControl::AlignControls(TControl* control, TRect& rect) {
  // Sheets are aligned to the client area, so narrowing it to the display area keeps them clear of
  // the tabs.
  rect = DisplayRect();
  TCustomTabControl::AlignControls(control, rect);
}

void TPageControl::HandleMessage(TMessage& msg) {
  if (msg.Msg == CM_DIALOGKEY && msg.WParam == VK_TAB && PageCount() > 0) {
    TShiftState shift = KeyDataToShiftState(msg.LParam);
    // Where the focus is: the window that has it, else (a form not yet
    // active) the form's active control.
    HWND focus = GetFocus();
    TCustomForm* form = GetParentForm(this);
    bool inside = HandleAllocated() && focus && (focus == Handle() || IsChild(Handle(), focus));
    if (!inside && form)
      for (TControl* c = form->ActiveControl(); c && !inside; c = c->Parent()) inside = c == this;
    if ((shift & ssCtrl) && !(shift & ssAlt) && inside) {
      SelectNextPage(!(shift & ssShift));
      msg.Result = 1;
      return;
    }
  }
  TCustomTabControl::HandleMessage(msg);
}

void TTabSheet::SetImageIndex(int v) {
  if (v == FImageIndex) return;
  FImageIndex = v;
  if (FPageControl) FPageControl->UpdateTabImages();
}

int TPageControl::GetImageIndex(int tabIndex) {
  TTabSheet* page = PageOfTab(tabIndex);
  int index = page ? page->ImageIndex() : -1;
  // The handler has the last word, starting from the sheet's own image.
  if (OnGetImageIndex) OnGetImageIndex(this, tabIndex, index);
  return index;
}

void TTabSheet::SetTabVisible(bool v) {
  if (v == FTabVisible) return;
  FTabVisible = v;
  if (FPageControl) FPageControl->RebuildTabs();
}

int TTabSheet::TabIndex() const {
  if (!FPageControl || !FTabVisible) return -1;
  int tab = 0;
  for (TTabSheet* p : FPageControl->FPages) {
    if (p == this) return tab;
    if (p->FTabVisible) ++tab;
  }
  return -1;
}

TTabSheet* TPageControl::PageOfTab(int tab) const {
  if (tab < 0) return nullptr;
  // The count drops just at sheets with a tab: with A, hidden B and C, tab 1 passes A, skips B and
  // gives C.
  for (TTabSheet* p : FPages)
    if (p->FTabVisible && tab-- == 0) return p;
  return nullptr;
}

void TPageControl::RebuildTabs() {
  Tabs()->BeginUpdate();
  Tabs()->Clear();
  for (TTabSheet* p : FPages)
    if (p->FTabVisible) Tabs()->Add(p->Caption());
  Tabs()->EndUpdate();
  // Clearing the tabs loses the selection, so it is set again from the active sheet, whose tab may
  // have moved or gone.
  SetTabIndex(FActivePage ? FActivePage->TabIndex() : -1);
}
