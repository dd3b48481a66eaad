// Items: the tree, change notices, options, groups, the action link, clicks
// and shortcuts; the thread's deferred-action queue; image lists.
#include "commandbars/CbItem.h"

#include <commctrl.h>
#include <mmsystem.h>

#include <algorithm>

#include "commandbars/CbCommon.h"
#include "platform/gui/Application.h"
#include "platform/gui/Forms.h"
#include "platform/gui/SystemApi.h"
#include "platform/gui/UtilityWindow.h"
#include "platform/rtl/Unicode.h"

namespace {

const char* const IndexErrorText = "Toolbar item index out of range";
const char* const AlreadyInsertedText = "Toolbar item already inserted";

[[noreturn]] void RaiseIndexError() { throw ECbItemError(IndexErrorText); }

// Option bits that count as layout: DeriveOptions asks for a resize when one of them flips and
// sends no notice for the rest.
constexpr TCbItemOptions LayoutOptionsMask = 0x367;

// The size option is dropped unless the style option is set too. Own and effective options both
// pass through here, so the rule holds for either.
TCbItemOptions CleanOptions(TCbItemOptions o) {
  if (!(o & cboToolbarStyle)) o &= static_cast<TCbItemOptions>(~cboToolbarSize);
  return o;
}

// ---- Deferred actions ---------------------------------------------------------------

constexpr UINT CM_CBDEFERRED = WM_USER + 256;
// Marks a slot whose click was cancelled while its message is still on the way. Setting it to null
// instead would let a new click take the index, and the old message would then fire that click
// early.
TCbCustomItem* const CancelledSlot = reinterpret_cast<TCbCustomItem*>(1);

// A slot's index travels as the LPARAM of its posted message, so the slot must keep its place
// until that message arrives. Null marks a free slot.
struct TDeferredQueue {
  std::unique_ptr<TUtilityWindow> Window;
  std::vector<TCbCustomItem*> Slots;
};
// The queue lives while the thread has items or viewers (a click can only
// be pending for one of them), and goes with the thread at the latest.
struct TThreadCommandBars {
  TDeferredQueue* Queue = nullptr;
  int Live = 0;
  ~TThreadCommandBars() {
    delete Queue;
    Queue = nullptr;
  }
};
thread_local TThreadCommandBars ThreadBars;

void DeferredWndProc(TMessage& msg) {
  if (msg.Msg != CM_CBDEFERRED || !ThreadBars.Queue) {
    if (ThreadBars.Queue) ThreadBars.Queue->Window->CallDefault(msg);
    return;
  }
  auto& slots = ThreadBars.Queue->Slots;
  TCbCustomItem* obj = nullptr;
  size_t index = static_cast<size_t>(msg.LParam);
  if (msg.LParam >= 0 && index < slots.size()) {
    obj = slots[index];
    // Freed before the click runs, so that the handler can queue further clicks.
    slots[index] = nullptr;
  }
  // A cancelled slot has now been given back and is treated as no item. The trimming below drops
  // free slots at the end and stops at one that still waits for its message, cancelled or not.
  if (obj == CancelledSlot) obj = nullptr;
  while (!slots.empty() && slots.back() == nullptr) slots.pop_back();
  if (obj) {
    try {
      // The click may free the thread's last item and the queue with it, so slots must not be used
      // after this call.
      obj->Click();
    } catch (...) {
      Application->HandleCurrentException();
    }
  }
}

} // namespace

// Leaves the click to the message loop, so it does not run inside the caller. It takes the lowest
// free slot: with [A, null, B] the item goes to index 1; without a gap it is appended.
void PostDeferredClick(TCbCustomItem* item) {
  if (!ThreadBars.Queue) {
    ThreadBars.Queue = new TDeferredQueue;
    ThreadBars.Queue->Window = std::make_unique<TUtilityWindow>(DeferredWndProc);
  }
  auto& slots = ThreadBars.Queue->Slots;
  size_t i = 0;
  while (i < slots.size() && slots[i] != nullptr) ++i;
  if (i == slots.size()) slots.push_back(item);
  else slots[i] = item;
  PostMessageW(ThreadBars.Queue->Window->Handle(), CM_CBDEFERRED, 0, static_cast<LPARAM>(i));
}

// Reaching zero frees the queue and its window; the next PostDeferredClick builds them anew. Each
// increment needs its matching decrement on the same thread, since the count is thread-local.
void CountLiveObject(int delta) {
  ThreadBars.Live += delta;
  if (ThreadBars.Live == 0) {
    delete ThreadBars.Queue;
    ThreadBars.Queue = nullptr;
  }
}

int CbLiveObjectCount() { return ThreadBars.Live; }
bool CbDeferredQueueExists() { return ThreadBars.Queue != nullptr; }

// Must run before obj is freed, as the item destructor does it. One object may hold several slots,
// so the loop goes through all of them.
void CancelDeferredActions(const void* obj) {
  if (!ThreadBars.Queue) return;
  for (TCbCustomItem*& s : ThreadBars.Queue->Slots)
    if (s == obj) s = CancelledSlot;
}

// The meaning of Extra depends on Kind: for dakExecute a nonzero value permits the menu sound, for
// dakSysKeyMenu it is the key handed to SC_KEYMENU.
void ExecuteDoneAction(const TCbDoneActionInfo& info) {
  switch (info.Kind) {
  case dakExecute:
    if (info.Extra && IsSoundEventConfigured("MenuCommand"))
      if (auto playSound = WinMMApi().PlaySoundW)
        playSound(L"MenuCommand", nullptr, SND_ALIAS | SND_ASYNC | SND_NODEFAULT | SND_NOSTOP);
    PostDeferredClick(info.Item);
    break;
  case dakSysKeyMenu:
    SendMessageW(info.Wnd, WM_SYSCOMMAND, SC_KEYMENU, static_cast<LPARAM>(info.Extra));
    break;
  case dakHelp: {
    // A form with the help border icon answers with a pop-up beside the
    // item; any other form opens the help on the item's topic.
    TCustomForm* active = Screen->ActiveCustomForm();
    if (active && (active->BorderIcons() & biHelp))
      Application->HelpCommand(HELP_CONTEXTPOPUP, static_cast<ULONG_PTR>(info.HelpContext));
    else
      Application->HelpContext(static_cast<int>(info.HelpContext));
    break;
  }
  default:
    break;
  }
}

// ---- Action link -------------------------------------------------------------------

TCbCustomItemActionLink::TCbCustomItemActionLink(TCbCustomItem* client) : TActionLink(client), FItem(client) {}

// A property counts as linked while item and action hold the same value. The setters below test
// this first, so a value the item has set differently is not overwritten when the action changes.
bool TCbCustomItemActionLink::IsAutoCheckLinked() const {
  TCustomAction* a = CustomAction();
  return a && a->AutoCheck() == FItem->AutoCheck();
}
bool TCbCustomItemActionLink::IsCaptionLinked() const {
  return TActionLink::IsCaptionLinked() && CustomAction() && FItem->Caption() == CustomAction()->Caption();
}
bool TCbCustomItemActionLink::IsCheckedLinked() const {
  return TActionLink::IsCheckedLinked() && CustomAction() && FItem->Checked() == CustomAction()->Checked();
}
bool TCbCustomItemActionLink::IsEnabledLinked() const {
  return TActionLink::IsEnabledLinked() && CustomAction() && FItem->Enabled() == CustomAction()->Enabled();
}
bool TCbCustomItemActionLink::IsHelpContextLinked() const {
  return TActionLink::IsHelpContextLinked() && CustomAction() && FItem->HelpContext() == CustomAction()->HelpContext();
}
bool TCbCustomItemActionLink::IsHintLinked() const {
  return TActionLink::IsHintLinked() && CustomAction() && FItem->Hint() == CustomAction()->Hint();
}
bool TCbCustomItemActionLink::IsImageIndexLinked() const {
  return TActionLink::IsImageIndexLinked() && CustomAction() && FItem->ImageIndex() == CustomAction()->ImageIndex();
}
bool TCbCustomItemActionLink::IsShortCutLinked() const {
  return TActionLink::IsShortCutLinked() && CustomAction() && FItem->ShortCut() == CustomAction()->ShortCut();
}
bool TCbCustomItemActionLink::IsVisibleLinked() const {
  return TActionLink::IsVisibleLinked() && CustomAction() && FItem->Visible() == CustomAction()->Visible();
}
// Auto-check, help context, hint and shortcut are written straight to the fields and send no
// notice. The other properties go through the item's setters, so that their side effects run.
void TCbCustomItemActionLink::SetAutoCheck(bool v) {
  if (IsAutoCheckLinked()) FItem->FAutoCheck = v;
}
void TCbCustomItemActionLink::SetCaption(const std::string& v) {
  if (IsCaptionLinked()) FItem->SetCaption(v);
}
void TCbCustomItemActionLink::SetChecked(bool v) {
  if (IsCheckedLinked()) FItem->SetChecked(v);
}
void TCbCustomItemActionLink::SetEnabled(bool v) {
  if (IsEnabledLinked()) FItem->SetEnabled(v);
}
void TCbCustomItemActionLink::SetHelpContext(int v) {
  if (IsHelpContextLinked()) FItem->FHelpContext = v;
}
void TCbCustomItemActionLink::SetHint(const std::string& v) {
  if (IsHintLinked()) FItem->FHint = v;
}
void TCbCustomItemActionLink::SetImageIndex(int v) {
  if (IsImageIndexLinked()) FItem->SetImageIndex(v);
}
void TCbCustomItemActionLink::SetShortCut(TShortCut v) {
  if (IsShortCutLinked()) FItem->FShortCut = v;
}
void TCbCustomItemActionLink::SetVisible(bool v) {
  if (IsVisibleLinked()) FItem->SetVisible(v);
}

// ---- Items ----------------------------------------------------------------------------

LEXARO_CLASS_IMPL(TCbCustomItem, TComponent) {}
LEXARO_CLASS_IMPL(TCbRootItem, TCbCustomItem) {}
LEXARO_CLASS_IMPL(TCbItem, TCbCustomItem) {}
LEXARO_CLASS_IMPL(TCbSubmenuItem, TCbCustomItem) {}
LEXARO_CLASS_IMPL(TCbSeparatorItem, TCbCustomItem) {}
LEXARO_CLASS_IMPL(TCbControlItem, TCbCustomItem) {}

TCbCustomItem::TCbCustomItem(TComponent* owner) : TComponent(owner) { CountLiveObject(1); }

// Takes the item out of everything that points to it: pending clicks, the parent, and the items
// that link to it. Children are freed last to first; each child's destructor removes it from
// FChildren, which is what ends the loop.
TCbCustomItem::~TCbCustomItem() {
  CancelDeferredActions(this);
  CountLiveObject(-1);
  while (!FChildren.empty()) delete FChildren.back();
  if (FParent) FParent->Remove(this);
  // Walks a copy, because SetLinkSubitems(nullptr) erases the entry from FLinkParents.
  for (TCbCustomItem* lp : std::vector<TCbCustomItem*>(FLinkParents))
    if (lp->FLinkSubitems == this) lp->SetLinkSubitems(nullptr);
  // Unlinked directly, not through SetLinkSubitems, so a dying item sends no link notice of its
  // own.
  if (FLinkSubitems) ListRemove(FLinkSubitems->FLinkParents, static_cast<TCbCustomItem*>(this));
  FActionLink.reset();
  FImagesLink.reset();
  FSubMenuImagesLink.reset();
}

TCbCustomItem* TCbCustomItem::Items(int index) const {
  if (index < 0 || index >= Count()) RaiseIndexError();
  return FChildren[static_cast<size_t>(index)];
}

// An item can have one parent at a time, and an index equal to Count() appends. The array and
// FParent are updated before the notice, so listeners find the item in place. The begin and end
// notices stay paired even when a listener throws.
void TCbCustomItem::Insert(int index, TCbCustomItem* item) {
  if (item->FParent) throw ECbItemError(AlreadyInsertedText);
  if (index < 0 || index > Count()) RaiseIndexError();
  FChildren.insert(FChildren.begin() + index, item);
  item->FParent = this;
  Notify(ickBeginUpdate, -1, nullptr);
  try {
    Notify(ickInserted, index, item);
    // Runs inside the update bracket, so a layout change caused by options inherited from the new
    // parent falls into the same update.
    item->DeriveOptions();
  } catch (...) {
    Notify(ickEndUpdate, -1, nullptr);
    throw;
  }
  Notify(ickEndUpdate, -1, nullptr);
}

// Takes the child out of the tree without freeing it; the caller still has to deal with it. The
// notice goes out first, while the child can still be found at index.
void TCbCustomItem::Delete(int index) {
  if (index < 0 || index >= Count()) RaiseIndexError();
  TCbCustomItem* child = FChildren[static_cast<size_t>(index)];
  Notify(ickDeleting, index, child);
  child->FParent = nullptr;
  // A listener may have changed the array meanwhile: remove by identity.
  ListRemove(FChildren, child);
}

int TCbCustomItem::IndexOf(const TCbCustomItem* item) const {
  for (size_t i = 0; i < FChildren.size(); ++i)
    if (FChildren[i] == item) return static_cast<int>(i);
  return -1;
}

void TCbCustomItem::Remove(TCbCustomItem* item) {
  int i = IndexOf(item);
  if (i >= 0) Delete(i);
}

// newIndex is the position after the removal: moving 0 to 2 in [A, B, C] first gives [B, C], then
// [B, C, A]. Insert sends its own begin and end pair inside this one, so listeners must cope with
// nesting.
void TCbCustomItem::Move(int curIndex, int newIndex) {
  if (curIndex == newIndex) return;
  // Checked before the removal: Insert would refuse a bad index too late, with the item already
  // out of the tree.
  if (newIndex < 0 || newIndex >= Count()) RaiseIndexError();
  TCbCustomItem* item = Items(curIndex);
  Notify(ickBeginUpdate, -1, nullptr);
  try {
    Delete(curIndex);
    Insert(newIndex, item);
  } catch (...) {
    Notify(ickEndUpdate, -1, nullptr);
    throw;
  }
  Notify(ickEndUpdate, -1, nullptr);
}

// Frees the children, unlike Delete. Each one removes itself from the array as it is destroyed.
void TCbCustomItem::Clear() {
  while (!FChildren.empty()) delete FChildren.back();
}

// Adding a key again raises its count and keeps the first procedure; the new one is dropped. Each
// add therefore needs its own remove.
void TCbCustomItem::AddChangeListener(const void* key, TCbItemChangeProc proc) {
  if (!FNotifyList) FNotifyList = std::make_unique<std::vector<std::shared_ptr<TListener>>>();
  for (auto& e : *FNotifyList)
    if (e->Key == key) {
      ++e->Count;
      return;
    }
  FNotifyList->push_back(std::make_shared<TListener>(TListener{key, std::move(proc), 1}));
}

void TCbCustomItem::RemoveChangeListener(const void* key) {
  if (!FNotifyList) return;
  for (size_t i = 0; i < FNotifyList->size(); ++i) {
    auto& e = (*FNotifyList)[i];
    if (e->Key != key) continue;
    if (--e->Count == 0) FNotifyList->erase(FNotifyList->begin() + static_cast<ptrdiff_t>(i));
    break;
  }
  // The list itself goes with its last entry, so a dispatch in progress must test FNotifyList
  // again after each listener.
  if (FNotifyList->empty()) FNotifyList.reset();
}

void TCbCustomItem::Notify(TCbItemChangeKind action, int index, TCbCustomItem* item) {
  DispatchNotice(this, 0, action, index, item);
}

// Passes a notice up before calling this level's own listeners. An embedded group shows its
// children in its parent, so the parent hears of them too, with ancestor naming the group they
// came through. Listeners get true as second argument when the notice came from such a group.
// Levels up to depth 10 pass it on and depth 11 does not, which ends cycles of links.
void TCbCustomItem::DispatchNotice(TCbCustomItem* ancestor, int depth, TCbItemChangeKind action, int index,
                                   TCbCustomItem* item) {
  if (depth <= 10 && (FItemStyle & tsEmbeddedGroup) && FParent)
    FParent->DispatchNotice(ancestor == this && depth == 0 ? this : ancestor, depth + 1, action, index, item);
  // Items that show this level through a link are told too, if they are embedded groups, each with
  // itself as the ancestor. The copy guards against listeners that change links.
  for (TCbCustomItem* lp : std::vector<TCbCustomItem*>(FLinkParents)) {
    if (lp == FParent) continue;
    if (depth <= 10 && (lp->FItemStyle & tsEmbeddedGroup) && lp->FParent)
      lp->FParent->DispatchNotice(lp, depth + 1, action, index, item);
  }
  size_t i = 0;
  while (FNotifyList && i < FNotifyList->size()) {
    // The shared pointer keeps the procedure alive while it runs, even if it removes its own
    // entry.
    std::shared_ptr<TListener> entry = (*FNotifyList)[i];
    entry->Proc(ancestor, ancestor != this, action, index, item);
    // The listener may have unregistered itself, even freeing the list.
    if (!FNotifyList || i >= FNotifyList->size()) break;
    // Advances if the entry is still in its place. When A removes itself from [A, B], B moves to
    // index 0, i stays 0 and B is called next.
    if ((*FNotifyList)[i] == entry) ++i;
  }
}

// The parent's listeners are told, as they are the ones that show this item. An item without a
// parent changes silently.
void TCbCustomItem::Change(bool needResize) {
  if (FParent) FParent->Notify(needResize ? ickChangedResize : ickChanged, -1, this);
}

void TCbCustomItem::SetName(const std::string& name) {
  if (name == Name()) return;
  TComponent::SetName(name);
  if (FParent) FParent->Notify(ickNameChanged, -1, this);
}

// Both forms of the caption are kept in step, whichever setter is used.
void TCbCustomItem::SetCaption(const std::string& v) {
  if (v == FCaption) return;
  FCaption = v;
  FCaptionW = AnsiToWide(v);
  Change(true);
}

std::wstring TCbCustomItem::HintW() const { return KeptWide(FHintW, FHint); }

void TCbCustomItem::SetHintW(const std::wstring& v) {
  FHintW = v;
  FHint = WideToAnsi(v);
}

void TCbCustomItem::SetCaptionW(const std::wstring& v) {
  // Compares the wide text, so two captions that differ only in characters the ANSI form cannot
  // hold still count as different.
  if (v == FCaptionW) return;
  FCaptionW = v;
  FCaption = WideToAnsi(v);
  Change(true);
}

void TCbCustomItem::SetChecked(bool v) {
  if (v == FChecked) return;
  FChecked = v;
  Change(false);
  // Siblings are cleared after this item is set, so listeners may briefly see two checked. The
  // calls with false end here and do not recurse.
  if (v) UncheckGroupSiblings();
}

// Group 0 means no group. Walks a copy, since the change notices may alter the parent's children.
void TCbCustomItem::UncheckGroupSiblings() {
  if (FGroupIndex == 0 || !FParent) return;
  for (TCbCustomItem* sib : std::vector<TCbCustomItem*>(FParent->FChildren))
    if (sib != this && sib->FGroupIndex == FGroupIndex) sib->SetChecked(false);
}

void TCbCustomItem::SetDisplayMode(TCbItemDisplayMode v) {
  if (v == FDisplayMode) return;
  FDisplayMode = v;
  Change(true);
}

void TCbCustomItem::SetEnabled(bool v) {
  if (v == FEnabled) return;
  FEnabled = v;
  EnabledChanged();
}

void TCbCustomItem::SetGroupIndex(int v) {
  if (v == FGroupIndex) return;
  FGroupIndex = v;
  // A checked item that joins a group wins over the one checked there before.
  if (FChecked) UncheckGroupSiblings();
}

void TCbCustomItem::SetImageIndex(int v) {
  if (v == FImageIndex) return;
  // The size changes when an image appears or goes: from -1 to 3 is a resize, from 3 to 5 just a
  // redraw.
  bool resize = (FImageIndex == -1) != (v == -1);
  FImageIndex = v;
  Change(resize);
}

void TCbCustomItem::SetVisible(bool v) {
  if (v == FVisible) return;
  FVisible = v;
  Change(true);
}

void TCbCustomItem::SetInheritOptions(bool v) {
  if (v == FInheritOptions) return;
  FInheritOptions = v;
  DeriveOptions();
}

void TCbCustomItem::SetMaskOptions(TCbItemOptions v) {
  if (v == FMaskOptions) return;
  FMaskOptions = v;
  DeriveOptions();
}

void TCbCustomItem::SetOptions(TCbItemOptions v) {
  // Cleaned before the comparison, so that setting an uncleaned form of the current value is no
  // change.
  v = CleanOptions(v);
  if (v == FOptions) return;
  FOptions = v;
  DeriveOptions();
}

// Effective options are the parent's without those masked here, plus the item's own. With A and B
// from the parent, a mask of B and own option C, the result is A and C. Own options are added
// last, so the mask does not remove them. cboDefault is not inherited.
void TCbCustomItem::DeriveOptions() {
  TCbItemOptions base = 0;
  if (FInheritOptions && FParent) base = FParent->FEffectiveOptions & static_cast<TCbItemOptions>(~cboDefault);
  TCbItemOptions n = CleanOptions(static_cast<TCbItemOptions>((base & ~FMaskOptions) | FOptions));
  // Stopping here also spares the whole subtree when nothing changed.
  if (n == FEffectiveOptions) return;
  TCbItemOptions old = FEffectiveOptions;
  FEffectiveOptions = n;
  // The exclusive or leaves the flipped bits: a flip of 0x001 is in the mask and asks for a
  // resize, a flip of 0x008 alone is not.
  if ((old ^ n) & LayoutOptionsMask) Change(true);
  for (TCbCustomItem* c : FChildren)
    if (c->FInheritOptions) c->DeriveOptions();
}

// The link is kept on both sides: the target lists this item in FLinkParents, so notices and the
// target's destructor can find it. A link to itself is taken as no link.
void TCbCustomItem::SetLinkSubitems(TCbCustomItem* v) {
  if (v == this) v = nullptr;
  if (v == FLinkSubitems) return;
  if (FLinkSubitems) ListRemove(FLinkSubitems->FLinkParents, static_cast<TCbCustomItem*>(this));
  FLinkSubitems = v;
  if (v) {
    ListAddUnique(v->FLinkParents, static_cast<TCbCustomItem*>(this));
    v->FreeNotification(this);
  }
  Notify(ickLinkSubitems, -1, nullptr);
}

// Swaps the list and its change link, and returns whether the layout may have changed. Replacing a
// 16x16 list by another 16x16 one returns false; removing a list returns true.
bool TCbCustomItem::ChangeImageList(TCustomImageList*& field, TCustomImageList* value,
                                    std::unique_ptr<TCbImageChangeLink>& link) {
  // No real list has size -1, so setting a first list counts as a resize.
  int oldW = -1, oldH = -1;
  if (field) {
    oldW = field->Width();
    oldH = field->Height();
    if (link) link->SetSender(nullptr);
  }
  field = value;
  if (!value) {
    link.reset();
    return true;
  }
  if (!link) {
    link = std::make_unique<TCbImageChangeLink>();
    link->OnChange = [this](TObject* sender) { ImageListChanged(sender); };
  }
  // Remembered because a later change notice finds the list already at its new size;
  // ImageListChanged compares against these.
  link->LastWidth = value->Width();
  link->LastHeight = value->Height();
  link->SetSender(value);
  value->FreeNotification(this);
  return value->Width() != oldW || value->Height() != oldH;
}

// The sender is the change link, not the image list, which tells the two roles apart even if one
// list serves both.
void TCbCustomItem::ImageListChanged(TObject* sender) {
  if (FSubMenuImagesLink && sender == FSubMenuImagesLink.get()) {
    FSubMenuImagesLink->LastWidth = FSubMenuImages->Width();
    FSubMenuImagesLink->LastHeight = FSubMenuImages->Height();
    Notify(ickSubMenuImages, -1, nullptr);
  } else if (FImagesLink && sender == FImagesLink.get()) {
    // Replacing a picture at the same size just redraws; going from 16 to 20 pixels asks for a new
    // layout.
    bool resize = FImages->Width() != FImagesLink->LastWidth || FImages->Height() != FImagesLink->LastHeight;
    FImagesLink->LastWidth = FImages->Width();
    FImagesLink->LastHeight = FImages->Height();
    Change(resize);
  }
}

void TCbCustomItem::SetImages(TCustomImageList* v) {
  if (v == FImages) return;
  // The swap runs first, as the argument, so listeners already see the new list.
  Change(ChangeImageList(FImages, v, FImagesLink));
}

void TCbCustomItem::SetSubMenuImages(TCustomImageList* v) {
  if (v == FSubMenuImages) return;
  ChangeImageList(FSubMenuImages, v, FSubMenuImagesLink);
  // Goes to this item's own listeners, since these images concern the level below it; SetImages
  // tells the parent's.
  Notify(ickSubMenuImages, -1, nullptr);
}

TBasicAction* TCbCustomItem::Action() const { return FActionLink ? FActionLink->Action() : nullptr; }

void TCbCustomItem::SetAction(TBasicAction* value) {
  if (!value) {
    FActionLink.reset();
    return;
  }
  if (!FActionLink) FActionLink = std::make_unique<TCbCustomItemActionLink>(this);
  FActionLink->SetAction(value);
  // A later change of the action is copied in full, without the check for defaults. The item owns
  // the link, so the captured pointer does not outlive the item.
  FActionLink->OnChange = [this](TObject* sender) {
    if (sender == Action()) ActionChange(Action(), false);
  };
  // While either side is still loading, values the item already has are kept.
  ActionChange(value, (value->ComponentState() & csLoading) || (ComponentState() & csLoading));
  value->FreeNotification(this);
}

// With checkDefaults, a property is taken from the action only if the item still has its default.
// A caption already loaded stays, and a disabled item stays disabled, while an enabled one takes
// the action's state. Actions that are not a TCustomAction have none of these properties and are
// ignored.
void TCbCustomItem::ActionChange(TBasicAction* sender, bool checkDefaults) {
  auto* a = dynamic_cast<TCustomAction*>(sender);
  if (!a) return;
  if (!checkDefaults || !FAutoCheck) FAutoCheck = a->AutoCheck();
  if (!checkDefaults || FCaption.empty()) SetCaption(a->Caption());
  if (!checkDefaults || !FChecked) SetChecked(a->Checked());
  if (!checkDefaults || FEnabled) SetEnabled(a->Enabled());
  if (!checkDefaults || FHelpContext == 0) FHelpContext = a->HelpContext();
  if (!checkDefaults || FHint.empty()) FHint = a->Hint();
  if (!checkDefaults || FImageIndex == -1) SetImageIndex(a->ImageIndex());
  if (!checkDefaults || FShortCut == 0) FShortCut = a->ShortCut();
  if (!checkDefaults || FVisible) SetVisible(a->Visible());
  if (!checkDefaults || !OnClick) OnClick = TakenOverHandler(a);
}

// OnClick taken over from an action carries a mark of where it came from:
// function objects cannot be compared, and handlers of one type (lambdas
// made by one factory in a loop, plain functions) are not the same handler.
struct TCbCustomItem::TActionHandler {
  TNotifyEvent Handler;
  // Used as an address to compare, not dereferenced here.
  const TBasicAction* Source;
  void operator()(TObject* sender) const {
    if (Handler) Handler(sender);
  }
};

TNotifyEvent TCbCustomItem::TakenOverHandler(TCustomAction* action) {
  // Returns an empty handler instead of a wrapper around nothing, so that a plain test of OnClick
  // stays meaningful.
  if (!action->OnExecute) return nullptr;
  return TActionHandler{action->OnExecute, action};
}

// False for a handler the program set itself, and for one taken over from an action that has since
// been replaced.
bool TCbCustomItem::OnClickIsActions() const {
  const TActionHandler* h = OnClick.target<TActionHandler>();
  return h && h->Source == Action();
}

void TCbCustomItem::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation != opRemove) return;
  // The component may be half destroyed: compare addresses only.
  for (size_t i = 0; i < FLinkParents.size(); ++i)
    if (static_cast<TComponent*>(FLinkParents[i]) == component) {
      FLinkParents.erase(FLinkParents.begin() + static_cast<ptrdiff_t>(i));
      break;
    }
  // These tests are independent because one component may fill several roles, such as one image
  // list used for both fields. Each setter is called with null, which also drops its change link.
  if (FActionLink && component == FActionLink->Action()) SetAction(nullptr);
  if (component == FImages) SetImages(nullptr);
  if (component == FSubMenuImages) SetSubMenuImages(nullptr);
  if (component == FLinkSubitems) SetLinkSubitems(nullptr);
}

void TCbCustomItem::Loaded() {
  TComponent::Loaded();
  // Runs after streaming, so the check for defaults lets the loaded values win over the action's.
  if (TBasicAction* a = Action()) ActionChange(a, true);
}

// Text after a tab in the caption comes before the real shortcut: "Copy\tCtrl+C" gives "Ctrl+C"
// whatever FShortCut holds.
std::string TCbCustomItem::GetShortCutText() const {
  size_t tab = FCaption.find('\t');
  if (tab != std::string::npos) return FCaption.substr(tab + 1);
  if (FShortCut != 0) return ShortCutToText(FShortCut);
  return {};
}

// Opening a submenu counts as a click, so OnClick can fill it. A split button is left out, as
// opening its list is not a click on the button.
void TCbCustomItem::DoPopup(TCbCustomItem* sender, bool fromLink) {
  if (OnPopup) OnPopup(sender, fromLink);
  if (!(FItemStyle & tsSplitButton)) Click();
}

void TCbCustomItem::Click() {
  if (!FEnabled) return;
  // An item whose auto-check is linked leaves the toggle to the action; toggling here as well
  // could flip it twice.
  if (FAutoCheck && (!FActionLink || !FActionLink->IsAutoCheckLinked())) SetChecked(!FChecked);
  // A handler of the item's own replaces the action. One taken over from the action falls through
  // to Execute, so the action runs as a whole.
  if (OnClick && Action() && !OnClickIsActions()) {
    // The handler may free the item, so no member is touched after it.
    OnClick(this);
    return;
  }
  if (FActionLink && Action()) FActionLink->Execute(this);
  else if (OnClick) OnClick(this);
}

// Gives the action a chance to refresh its state, such as enabled or checked, before the item is
// used.
void TCbCustomItem::InitiateAction() {
  if (FActionLink) FActionLink->Update();
}

// Starts with an empty record of searched levels. topChild receives the child of this level that
// leads to the match, or null if the match is itself such a child.
TCbCustomItem* TCbCustomItem::FindShortCutItem(TShortCut key, int depth, TCbCustomItem*& topChild) {
  TShortCutSearch searched;
  return FindShortCutItem(key, depth, topChild, searched);
}

// Links may form cycles, and one linked group may be shown in many places:
// a level already searched without a match with at least as many link
// steps left has nothing new to offer, so each level is searched at most
// once per remaining depth and one key costs work in proportion to the tree.
TCbCustomItem* TCbCustomItem::FindShortCutItem(TShortCut key, int depth, TCbCustomItem*& topChild,
                                               TShortCutSearch& searched) {
  TCbCustomItem* level = this;
  int links = 0;
  // A link replaces the item's own children by the target's, so the search goes on at the end of
  // the chain.
  while (level->FLinkSubitems) {
    // depth counts link steps, not nesting: from depth 20 a chain of 5 is still followed, a sixth
    // step gives 26 and ends the search.
    if (++links > 25 || depth + links > 25) return nullptr;
    level = level->FLinkSubitems;
  }
  depth += links;
  // A level met again below itself (a cycle of links) is being searched
  // already: -1 marks it.
  auto seen = searched.find(level);
  // A level searched in vain at depth 3 is skipped at depth 5 but searched again at depth 1, where
  // more link steps remain.
  if (seen != searched.end() && (seen->second < 0 || seen->second <= depth)) return nullptr;
  searched[level] = -1;
  for (TCbCustomItem* c : level->FChildren) {
    // Items without a shortcut hold 0, so a key of 0 must not match them.
    if (c->FShortCut == key && key != 0) {
      topChild = nullptr;
      return c;
    }
    if (c->FChildren.empty() && !c->FLinkSubitems) continue;
    // The deeper steps are thrown away; the caller needs just the first one and searches again
    // from there.
    TCbCustomItem* dummy = nullptr;
    if (TCbCustomItem* found = c->FindShortCutItem(key, depth, dummy, searched)) {
      topChild = c;
      return found;
    }
  }
  searched[level] = depth;
  return nullptr;
}

// Walks from this item down to the one with the key, updating actions and running the popup
// handlers on the way as if the menus had been opened. Returns true once the item was clicked,
// even if its handler threw, so the key counts as used.
bool TCbCustomItem::IsShortCut(const TWMKey& msg) {
  TShortCut key = ::ShortCut(msg.CharCode, KeyDataToShiftState(msg.KeyData));
  if (key == 0) return false;
  // Handlers may rebuild the menus so that the path is lost. The walk then starts again from the
  // top, at most four times in all.
  for (int restarts = 0; restarts < 4; ++restarts) {
    TCbCustomItem* top = nullptr;
    if (!FindShortCutItem(key, 0, top)) return false;
    TCbCustomItem* level = this;
    bool restart = false;
    // Each step goes one level down the path; a path that comes back to a
    // level it passed (links in a cycle) leads nowhere.
    std::vector<TCbCustomItem*> walked;
    for (;;) {
      if (std::find(walked.begin(), walked.end(), level) != walked.end()) return false;
      walked.push_back(level);
      // A disabled level blocks the items below it, just as its menu could not be opened.
      if (!level->FEnabled) return false;
      TCbCustomItem* resolved = ResolveLinkedItem(level);
      // Refreshed before the enabled states are read. The copy allows for update handlers that add
      // or remove children.
      for (TCbCustomItem* c : std::vector<TCbCustomItem*>(resolved->FChildren)) c->InitiateAction();
      // An embedded group has no popup of its own; its children are shown in the parent.
      if (!(level->FItemStyle & tsEmbeddedGroup)) {
        try {
          // The linked item is told first, with the item that links to it as sender, so it can
          // fill the shared children before the search below.
          if (resolved != level) resolved->DoPopup(level, true);
          level->DoPopup(level, false);
        } catch (...) {
          Application->HandleCurrentException();
        }
      }
      TCbCustomItem* next = nullptr;
      // Searched anew, since the handlers just called may have changed the children or their
      // shortcuts.
      TCbCustomItem* match = level->FindShortCutItem(key, 0, next);
      if (!match) {
        restart = true;
        break;
      }
      if (next) {
        level = next;
        continue;
      }
      if (!match->FEnabled) return false;
      try {
        match->Click();
      } catch (...) {
        Application->HandleCurrentException();
      }
      return true;
    }
    if (!restart) break;
  }
  return false;
}

// Follows links to the item whose children are shown. The limit of 25 steps ends a cycle at one of
// its members; null gives null.
TCbCustomItem* ResolveLinkedItem(TCbCustomItem* item) {
  int steps = 0;
  while (item && item->LinkSubitems() && steps++ < 25) item = item->LinkSubitems();
  return item;
}

// Derived items override this to supply their own viewer type, as the separator does.
TCbItemViewer* TCbCustomItem::CreateViewer(TCbView* view, int groupLevel) {
  return new TCbItemViewer(view, this, groupLevel);
}

bool TCbCustomItem::ViewerNeedsRecreate(TCbItemViewer*) { return false; }

TCbSubmenuItem::TCbSubmenuItem(TComponent* owner) : TCbCustomItem(owner) {
  SetItemStyle(ItemStyle() | tsSubmenu);
}

// A separator cannot be selected, needs no redraw when the mouse passes, and lets clicks through.
TCbSeparatorItem::TCbSeparatorItem(TComponent* owner) : TCbCustomItem(owner) {
  SetItemStyle(static_cast<TCbItemStyleFlags>(
      (ItemStyle() & ~(tsSelectable | tsRedrawOnSelChange | tsRedrawOnMouseOverChange)) | tsSeparator |
      tsClicksTransparent));
}

void TCbSeparatorItem::SetBlank(bool v) {
  if (v == FBlank) return;
  FBlank = v;
  Change(false);
}

TCbItemViewer* TCbSeparatorItem::CreateViewer(TCbView* view, int groupLevel) {
  return new TCbSeparatorItemViewer(view, this, groupLevel);
}

// Clicks pass through the item, and it cannot be selected itself.
TCbControlItem::TCbControlItem(TComponent* owner) : TCbCustomItem(owner) {
  SetItemStyle(static_cast<TCbItemStyleFlags>((ItemStyle() & ~tsSelectable) | tsClicksTransparent));
}

TCbControlItem::TCbControlItem(TComponent* owner, TControl* control) : TCbControlItem(owner) {
  FControl = control;
  if (control) control->FreeNotification(this);
}

TCbControlItem::~TCbControlItem() {
  // The item leaves its tree (and its views) before the control it hosts
  // goes, so that nothing lays out an item whose control is half freed.
  if (Parent()) Parent()->Remove(this);
  TControl* c = FControl;
  // Cleared before the delete, so that the removal notice of the control finds no match and sends
  // no change.
  FControl = nullptr;
  delete c;
}

// The former control is not freed here; the destructor frees just the one held at the end.
void TCbControlItem::SetControl(TControl* v) {
  if (v == FControl) return;
  FControl = v;
  if (v) v->FreeNotification(this);
  Change(true);
}

void TCbControlItem::Notification(TComponent* component, TOperation operation) {
  TCbCustomItem::Notification(component, operation);
  if (operation == opRemove && component == FControl) SetControl(nullptr);
}

// ---- Image lists ------------------------------------------------------------------------

LEXARO_CLASS_IMPL(TCbCustomImageList, TCustomImageList) {}
LEXARO_CLASS_IMPL(TCbImageList, TCbCustomImageList) {}

namespace {
// Changes in the companion lists are passed on as changes of the main list, so its users redraw.
// Edits to the bitmap rebuild the images.
void InitImageList(TCbCustomImageList* list, std::unique_ptr<TBitmap>& bitmap, TChangeLink* links[3],
                   const std::function<void()>& rebuild) {
  for (int i = 0; i < 3; ++i)
    links[i]->OnChange = [list](TObject*) {
      // While loading or being destroyed the list is incomplete, and its users must not be made to
      // draw from it.
      if (!(list->ComponentState() & (csLoading | csDestroying))) list->Change();
    };
  bitmap = std::make_unique<TBitmap>();
  bitmap->OnChange = [rebuild](TObject*) { rebuild(); };
}
} // namespace

TCbCustomImageList::TCbCustomImageList(TComponent* owner) : TCustomImageList(owner) {
  TChangeLink* links[3] = {&FCheckedLink, &FDisabledLink, &FHotLink};
  InitImageList(this, FImagesBitmap, links, [this] { RebuildFromBitmap(); });
}
TCbCustomImageList::TCbCustomImageList(TComponent* owner, int width, int height)
    : TCustomImageList(owner, width, height) {
  TChangeLink* links[3] = {&FCheckedLink, &FDisabledLink, &FHotLink};
  InitImageList(this, FImagesBitmap, links, [this] { RebuildFromBitmap(); });
}
TCbCustomImageList::~TCbCustomImageList() {
  // Keeps the bitmap, as it is destroyed, from calling a rebuild on a list that is going away.
  if (FImagesBitmap) FImagesBitmap->OnChange = nullptr;
}

void TCbCustomImageList::SetImagesBitmap(const TBitmap* v) {
  if (v) FImagesBitmap->Assign(*v);
  else FImagesBitmap->SetSize(0, 0);
  RebuildFromBitmap();
}

void TCbCustomImageList::SetImagesBitmapMaskColor(TColor v) {
  if (v == FMaskColor) return;
  FMaskColor = v;
  RebuildFromBitmap();
}

void TCbCustomImageList::RebuildFromBitmap() {
  // An empty bitmap leaves the present images alone, so a list filled by other means keeps them.
  if (!FImagesBitmap || FImagesBitmap->Empty()) return;
  Clear();
  AddMasked(*FImagesBitmap, FMaskColor);
}

void TCbCustomImageList::SetCompanion(TCustomImageList*& field, TChangeLink& link, TCustomImageList* value) {
  // A list that was its own companion would answer each of its changes with another one.
  if (value == this) value = nullptr;
  if (field == value) return;
  link.SetSender(value);
  field = value;
  if (value) value->FreeNotification(this);
  if (!(ComponentState() & (csLoading | csDestroying))) Change();
}

void TCbCustomImageList::Notification(TComponent* component, TOperation operation) {
  TCustomImageList::Notification(component, operation);
  if (operation != opRemove) return;
  // No else here: the same list may serve for several states and must be dropped from each.
  if (component == FCheckedImages) SetCheckedImages(nullptr);
  if (component == FDisabledImages) SetDisabledImages(nullptr);
  if (component == FHotImages) SetHotImages(nullptr);
}

// Disabled images come first, then checked, then hot, then the list itself. drawEnabled tells
// whether to draw normally: a disabled companion already has the right look. A disabled, checked
// item with only checked images gets that list and drawEnabled false.
TCustomImageList* TCbCustomImageList::ListForState(int index, bool enabled, bool selected, bool checked,
                                                   bool& drawEnabled) const {
  drawEnabled = true;
  if (!enabled && FDisabledImages) return FDisabledImages;
  drawEnabled = enabled;
  if (checked && FCheckedImages) return FCheckedImages;
  if (selected && FHotImages) return FHotImages;
  return const_cast<TCbCustomImageList*>(this);
}

void TCbCustomImageList::DrawState(HDC dc, int x, int y, int index, bool enabled, bool selected, bool checked) {
  bool drawEnabled = true;
  TCustomImageList* list = ListForState(index, enabled, selected, checked, drawEnabled);
  // Tested against the chosen list, as a companion may hold fewer images: index 5 in a list of 4
  // draws nothing.
  if (!list || !list->Handle() || index < 0 || index >= list->Count()) return;
  if (drawEnabled) return list->DrawFlags(dc, x, y, index, ILD_TRANSPARENT);
  // The class library's disabled look (the image's shape embossed in the
  // button shades), not the system's blend: that dithers the picture with
  // the selection colour.
  TCanvas canvas;
  canvas.SetHandle(dc);
  list->Draw(canvas, x, y, index, false);
  // The device context belongs to the caller, so it is detached before the canvas is destroyed.
  canvas.SetHandle(nullptr);
}
