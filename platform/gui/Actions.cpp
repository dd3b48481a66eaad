// Actions, action links and lists; shortcut values and their texts.
#include "platform/gui/Actions.h"

#include <algorithm>

#include "platform/rtl/SysUtils.h"

namespace {

// Virtual-key codes with a fixed name; letters, digits and F1..F24 are
// named by rule. Fixed, not the keyboard layout's names, so that a text
// written in one language's settings reads back in another.
struct TKeyName {
  uint8_t Key;
  const char* Name;
};
// The order does not matter, as KeyName scans the whole table. A key that is neither here nor
// covered by KeyName's rules has no text, so its shortcut can be neither written nor read as text.
constexpr TKeyName KeyNames[] = {
    {0x08, "BkSp"}, {0x09, "Tab"},   {0x0D, "Enter"}, {0x1B, "Esc"},  {0x20, "Space"},
    {0x21, "PgUp"}, {0x22, "PgDn"},  {0x23, "End"},   {0x24, "Home"}, {0x25, "Left"},
    {0x26, "Up"},   {0x27, "Right"}, {0x28, "Down"},  {0x2D, "Ins"},  {0x2E, "Del"},
};

std::string KeyName(uint8_t key) {
  if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) return std::string(1, static_cast<char>(key));
  // 0x70 is F1 and 0x87 is F24; 0x7B, for example, is 11 past 0x70 and gives F12.
  if (key >= 0x70 && key <= 0x87) return "F" + std::to_string(key - 0x70 + 1);
  for (const TKeyName& k : KeyNames)
    if (k.Key == key) return k.Name;
  return {};
}

// The key a name stands for; 0 when none.
uint8_t KeyOfName(std::string_view name) {
  // Asks KeyName about each code instead of keeping a second table, so both directions agree by
  // construction. The counter is an int because a uint8_t could never reach 256 and end the loop.
  for (int key = 1; key < 256; ++key) {
    std::string n = KeyName(static_cast<uint8_t>(key));
    if (!n.empty() && SameText(n, name)) return static_cast<uint8_t>(key);
  }
  return 0;
}

// Removes the first match only; an item that is not in the list is ignored.
template <class T>
void EraseOne(std::vector<T*>& list, T* item) {
  auto it = std::find(list.begin(), list.end(), item);
  if (it != list.end()) list.erase(it);
}

} // namespace

// ---- Shortcuts -------------------------------------------------------------

TShortCut ShortCut(uint16_t key, TShiftState shift) {
  // The key has to fit the low byte, which is all that ShortCutToKey reads back as the key. 0
  // serves as "no shortcut" throughout.
  if (key == 0 || key > 0xFF) return 0;
  TShortCut result = key;
  if (shift & ssShift) result |= scShift;
  if (shift & ssCtrl) result |= scCtrl;
  if (shift & ssAlt) result |= scAlt;
  return result;
}

void ShortCutToKey(TShortCut shortCut, uint16_t& key, TShiftState& shift) {
  key = shortCut & 0xFF;
  shift = 0;
  if (shortCut & scShift) shift |= ssShift;
  if (shortCut & scCtrl) shift |= ssCtrl;
  if (shortCut & scAlt) shift |= ssAlt;
}

TShortCut ShortCutOf(const TWMKey& message) {
  return ShortCut(message.CharCode, KeyDataToShiftState(message.KeyData));
}

std::string ShortCutToText(TShortCut shortCut) {
  std::string name = KeyName(static_cast<uint8_t>(shortCut & 0xFF));
  // Modifiers without a nameable key give an empty text, not a dangling "Ctrl+".
  if (name.empty()) return {};
  std::string prefix;
  // The order is fixed, so a shortcut read from "Alt+Ctrl+F5" is written back as "Ctrl+Alt+F5".
  if (shortCut & scCtrl) prefix += "Ctrl+";
  if (shortCut & scShift) prefix += "Shift+";
  if (shortCut & scAlt) prefix += "Alt+";
  return prefix + name;
}

// Cuts modifier words off the front until no "+" separates anything, then takes the rest as the
// key. "Ctrl+Shift+F5" loses "Ctrl" and "Shift" in two rounds and leaves "F5", key 0x74. Any
// failure gives 0, and so does an empty text; SetShortCutText tells these two apart.
TShortCut TextToShortCut(std::string_view text) {
  TShortCut modifiers = 0;
  for (;;) {
    size_t plus = text.find('+');
    // A "+" at the very end is the key's own text ("Ctrl++" has no name here,
    // so it fails below rather than being taken as a modifier).
    if (plus == std::string_view::npos || plus + 1 == text.size()) break;
    std::string_view word = text.substr(0, plus);
    TShortCut bit = SameText(word, "Ctrl") ? scCtrl : SameText(word, "Shift") ? scShift : SameText(word, "Alt") ? scAlt : 0;
    // An unknown word or a repeated modifier spoils the whole text: "Ctrl+Ctrl+N" gives 0.
    if (bit == 0 || (modifiers & bit)) return 0;
    modifiers |= bit;
    text.remove_prefix(plus + 1);
  }
  uint8_t key = KeyOfName(text);
  return key ? static_cast<TShortCut>(key | modifiers) : 0;
}

namespace {
// A hint may hold two texts split by a bar: "Open|Opens a file" has the short hint "Open" and the
// long hint "Opens a file". Without a bar both functions return the whole text.
template <class S> S ShortHintOf(const S& hint) {
  size_t bar = hint.find('|');
  return bar == S::npos ? hint : hint.substr(0, bar);
}

template <class S> S LongHintOf(const S& hint) {
  size_t bar = hint.find('|');
  // Only the first bar splits, so "a|b|c" keeps "b|c" as its long hint.
  return bar == S::npos ? hint : hint.substr(bar + 1);
}
} // namespace

std::string GetShortHint(const std::string& hint) { return ShortHintOf(hint); }
std::string GetLongHint(const std::string& hint) { return LongHintOf(hint); }
std::wstring GetShortHint(const std::wstring& hint) { return ShortHintOf(hint); }
std::wstring GetLongHint(const std::wstring& hint) { return LongHintOf(hint); }

// ---- TBasicActionLink --------------------------------------------------------

TBasicActionLink::~TBasicActionLink() {
  // Without this the action would keep a pointer to a dead link in FClients and call it at the
  // next change.
  if (FAction) FAction->UnRegisterChanges(this);
}

// Keeps both sides in step: a link with FAction set stands in that action's FClients. Switching
// passes no property values to the client and does not call Change.
void TBasicActionLink::SetAction(TBasicAction* value) {
  if (value == FAction) return;
  if (FAction) FAction->UnRegisterChanges(this);
  FAction = value;
  if (FAction) FAction->RegisterChanges(this);
}

bool TBasicActionLink::Execute(TComponent* target) {
  if (!FAction) return false;
  TBasicAction* action = FAction;
  // Set before the handler runs, so the action already knows its target. It stays set afterwards,
  // until SetActionComponent replaces it or the target is freed.
  action->SetActionComponent(target);
  return action->Execute();
}

bool TBasicActionLink::Update() {
  return FAction && FAction->Update();
}

void TBasicActionLink::Change() {
  // From a copy: the handler may free the client and with it this link.
  if (TNotifyEvent handler = OnChange) handler(FAction);
}

// ---- TBasicAction --------------------------------------------------------------

LEXARO_CLASS_IMPL(TBasicAction, TComponent) {}

TBasicAction::TBasicAction(TComponent* owner) : TComponent(owner) {}

TBasicAction::~TBasicAction() {
  // The clients keep their values and lose only the link's target.
  while (!FClients.empty()) {
    TBasicActionLink* link = FClients.back();
    FClients.pop_back();
    // Cleared directly, so that the link's own destructor or a later SetAction does not call
    // UnRegisterChanges on an action that is gone.
    link->FAction = nullptr;
  }
  // Withdraws the free notification that SetActionComponent asked for, as the target may outlive
  // this action.
  SetActionComponent(nullptr);
}

// The handlers run from copies: a handler may free its own action (a
// command that closes the window owning it), and nothing of the action is
// touched after the call.
bool TBasicAction::Execute() {
  // The result says whether a handler was there to run, not whether its work succeeded.
  if (!OnExecute) return false;
  TNotifyEvent handler = OnExecute;
  handler(this);
  return true;
}

bool TBasicAction::Update() {
  if (!OnUpdate) return false;
  TNotifyEvent handler = OnUpdate;
  handler(this);
  return true;
}

TBasicActionLink* TBasicAction::Clients(int index) const {
  if (index < 0 || index >= ClientCount()) throw EListError("List index out of bounds (%d)", {index});
  return FClients[static_cast<size_t>(index)];
}

// Links receive the new handler while OnExecute still holds the old one, so a link can compare its
// client with the old value. Unlike the property setters of TCustomAction, this has no early
// return for an equal value, so each call ends in Change.
void TBasicAction::SetOnExecute(const TNotifyEvent& value) {
  std::vector<TBasicActionLink*> clients = FClients;
  for (TBasicActionLink* link : clients)
    if (std::find(FClients.begin(), FClients.end(), link) != FClients.end() && link->IsOnExecuteLinked())
      link->SetOnExecute(value);
  OnExecute = value;
  Change();
}

// Asks the target to announce its destruction; Notification then clears the pointer. The old
// target is released first, so this action is signed up with one target at a time.
void TBasicAction::SetActionComponent(TComponent* value) {
  if (value == FActionComponent) return;
  if (FActionComponent) FActionComponent->RemoveFreeNotification(this);
  FActionComponent = value;
  if (FActionComponent) FActionComponent->FreeNotification(this);
}

void TBasicAction::Change() {
  // A client may drop its link while being told: walk a copy, skipping
  // links that left meanwhile.
  std::vector<TBasicActionLink*> clients = FClients;
  for (TBasicActionLink* link : clients)
    if (std::find(FClients.begin(), FClients.end(), link) != FClients.end()) link->Change();
}

void TBasicAction::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  // The target is being removed, so the pointer is just dropped, without going through
  // SetActionComponent.
  if (operation == opRemove && component == FActionComponent) FActionComponent = nullptr;
}

// Does not test for duplicates; SetAction returns early for an unchanged action and so registers a
// link once.
void TBasicAction::RegisterChanges(TBasicActionLink* link) {
  FClients.push_back(link);
}

void TBasicAction::UnRegisterChanges(TBasicActionLink* link) {
  EraseOne(FClients, link);
}

// ---- TContainedAction ------------------------------------------------------------

LEXARO_CLASS_IMPL(TContainedAction, TBasicAction) {
  props.String("Category", &TContainedAction::Category, &TContainedAction::SetCategory);
}

TContainedAction::TContainedAction(TComponent* owner) : TBasicAction(owner) {}

TContainedAction::~TContainedAction() {
  SetActionList(nullptr);
}

// FActionList is not assigned here: RemoveAction clears it and AddAction sets it. Removal has to
// come first, because AddAction does not take the action off an earlier list. A move from one list
// to another calls Changed on both.
void TContainedAction::SetActionList(TActionList* value) {
  if (value == FActionList) return;
  if (FActionList) FActionList->RemoveAction(this);
  if (value) value->AddAction(this);
}

int TContainedAction::Index() const {
  if (!FActionList) return -1;
  const auto& list = FActionList->FActions;
  // FActionList is set exactly while the action stands in that list, so the search finds it;
  // without a list the answer is -1.
  return static_cast<int>(std::find(list.begin(), list.end(), this) - list.begin());
}

void TContainedAction::SetIndex(int value) {
  if (!FActionList) return;
  auto& list = FActionList->FActions;
  int count = static_cast<int>(list.size());
  // Tested before anything moves, so a bad index leaves the order as it was.
  if (value < 0 || value >= count) throw EListError("List index out of bounds (%d)", {value});
  int current = Index();
  if (current == value) return;
  list.erase(list.begin() + current);
  // The value is the position after the move. With A, B, C, moving A to 2 first leaves B, C and
  // then inserts at the end, giving B, C, A.
  list.insert(list.begin() + value, this);
  FActionList->Changed();
}

void TContainedAction::SetCategory(const std::string& value) {
  if (value == FCategory) return;
  FCategory = value;
  if (FActionList) FActionList->Changed();
}

bool TContainedAction::Execute() {
  // The list's OnExecute gets the first say. If it reports the action as handled, the action's own
  // OnExecute does not run.
  if (FActionList && FActionList->ExecuteAction(this)) return true;
  return TBasicAction::Execute();
}

bool TContainedAction::Update() {
  if (FActionList && FActionList->UpdateAction(this)) return true;
  return TBasicAction::Update();
}

// ---- TCustomAction ------------------------------------------------------------------

LEXARO_CLASS_IMPL(TCustomAction, TContainedAction) {}

TCustomAction::TCustomAction(TComponent* owner) : TContainedAction(owner) {}

bool TCustomAction::Execute() {
  if (!FEnabled) return false;
  // Toggled before the handlers run, so that they see the new state. A disabled action has already
  // returned and keeps its check mark.
  if (FAutoCheck) SetChecked(!FChecked);
  return TContainedAction::Execute();
}

// The handler may rewrite the text in place or veto the hint through canShow. Without a handler
// the hint is shown unchanged.
bool TCustomAction::DoHint(std::string& hintStr) {
  bool canShow = true;
  if (OnHint) OnHint(hintStr, canShow);
  return canShow;
}

namespace {
// Hands value to each client link for which linked holds (before the action
// stores it, so a link may compare its client with the old value); a link
// that a client frees meanwhile is skipped.
template <class Linked, class Set>
void ToClients(const std::vector<TBasicActionLink*>& clients, Linked linked, Set set) {
  // The parameter refers to the action's live FClients, so a link missing from it has left since
  // this copy was made. The search compares pointers only and does not touch the link itself.
  std::vector<TBasicActionLink*> copy = clients;
  for (TBasicActionLink* client : copy) {
    if (std::find(clients.begin(), clients.end(), client) == clients.end()) continue;
    // Links that are not TActionLink have no such setters and are passed over; they still hear of
    // the change through Change.
    if (auto* link = dynamic_cast<TActionLink*>(client); link && linked(*link)) set(*link);
  }
}
} // namespace

void TCustomAction::SetAutoCheck(bool value) {
  if (value == FAutoCheck) return;
  // Whether a client takes AutoCheck is for its link to say.
  ToClients(FClients, [](TActionLink&) { return true; }, [&](TActionLink& l) { l.SetAutoCheck(value); });
  FAutoCheck = value;
  Change();
}

// The pattern of the plain setters below: return if nothing changes, hand the value to the linked
// clients, store it, then call Change. Change comes last so that OnChange handlers read the new
// value from the action.
void TCustomAction::SetCaption(const std::string& value) {
  if (value == FCaption) return;
  ToClients(FClients, [](TActionLink& l) { return l.IsCaptionLinked(); }, [&](TActionLink& l) { l.SetCaption(value); });
  FCaption = value;
  Change();
}

void TCustomAction::SetChecked(bool value) {
  // FChecked still holds the old value while the links are told, so a client that writes its new
  // state back would start the round again. FChecking drops such nested calls.
  if (value == FChecked || FChecking) return;
  FChecking = true;
  try {
    ToClients(FClients, [](TActionLink& l) { return l.IsCheckedLinked(); }, [&](TActionLink& l) { l.SetChecked(value); });
    FChecked = value;
    // Checking one action of a group unchecks the others; group 0 means no group. If A is checked
    // and B becomes checked, B calls A's SetChecked(false), which skips this branch because its
    // value is false, so the calls do not spread further. Unchecking directly is allowed and can
    // leave a group with nothing checked.
    if (value && FGroupIndex > 0 && ActionList()) {
      ActionList()->ForEach([this](TContainedAction* a) {
        auto* other = dynamic_cast<TCustomAction*>(a);
        if (other && other != this && other->FGroupIndex == FGroupIndex) other->SetChecked(false);
      });
    }
  } catch (...) {
    // If the flag stayed set after an exception, later calls would return at once and the check
    // mark could not change again.
    FChecking = false;
    throw;
  }
  // Cleared before Change, so that a handler called from there may set Checked again.
  FChecking = false;
  Change();
}

void TCustomAction::SetEnabled(bool value) {
  if (value == FEnabled) return;
  ToClients(FClients, [](TActionLink& l) { return l.IsEnabledLinked(); }, [&](TActionLink& l) { l.SetEnabled(value); });
  FEnabled = value;
  Change();
}

void TCustomAction::SetGroupIndex(int value) {
  if (value == FGroupIndex) return;
  ToClients(FClients, [](TActionLink& l) { return l.IsGroupIndexLinked(); }, [&](TActionLink& l) { l.SetGroupIndex(value); });
  FGroupIndex = value;
  // A checked action joining a group unchecks the group's others.
  if (FChecked && FGroupIndex > 0 && ActionList()) {
    // The comparison reads the FGroupIndex stored just above, so the store has to come first. The
    // newcomer keeps its check mark and the members already there lose theirs.
    ActionList()->ForEach([this](TContainedAction* a) {
      auto* other = dynamic_cast<TCustomAction*>(a);
      if (other && other != this && other->FGroupIndex == FGroupIndex) other->SetChecked(false);
    });
  }
  Change();
}

void TCustomAction::SetHelpContext(int value) {
  if (value == FHelpContext) return;
  ToClients(FClients, [](TActionLink& l) { return l.IsHelpContextLinked(); }, [&](TActionLink& l) { l.SetHelpContext(value); });
  FHelpContext = value;
  Change();
}

void TCustomAction::SetHint(const std::string& value) {
  if (value == FHint) return;
  ToClients(FClients, [](TActionLink& l) { return l.IsHintLinked(); }, [&](TActionLink& l) { l.SetHint(value); });
  FHint = value;
  Change();
}

void TCustomAction::SetImageIndex(int value) {
  if (value == FImageIndex) return;
  ToClients(FClients, [](TActionLink& l) { return l.IsImageIndexLinked(); }, [&](TActionLink& l) { l.SetImageIndex(value); });
  FImageIndex = value;
  Change();
}

void TCustomAction::SetShortCut(TShortCut value) {
  if (value == FShortCut) return;
  ToClients(FClients, [](TActionLink& l) { return l.IsShortCutLinked(); }, [&](TActionLink& l) { l.SetShortCut(value); });
  FShortCut = value;
  Change();
}

void TCustomAction::SetVisible(bool value) {
  if (value == FVisible) return;
  ToClients(FClients, [](TActionLink& l) { return l.IsVisibleLinked(); }, [&](TActionLink& l) { l.SetVisible(value); });
  FVisible = value;
  Change();
}

// ---- TAction ------------------------------------------------------------------------

namespace {
// Shortcuts are published as their text ("Ctrl+N"), as a language file or a
// settings file would write them.
std::string ShortCutText(const TAction& a) {
  return ShortCutToText(a.ShortCut());
}
// An empty text clears the shortcut. As TextToShortCut also gives 0 for text it cannot read, a 0
// from a non-empty text raises the error and leaves the old shortcut in place.
void SetShortCutText(TAction& a, const std::string& text) {
  TShortCut value = TextToShortCut(text);
  if (value == 0 && !text.empty()) throw EPropertyConvertError("'%s' is not a shortcut", {text});
  a.SetShortCut(value);
}
} // namespace

// Values written by property name go through the normal setters, so linked clients follow them
// too. TCustomAction publishes none of these itself.
LEXARO_CLASS_IMPL(TAction, TCustomAction) {
  props.Boolean("AutoCheck", &TAction::AutoCheck, &TAction::SetAutoCheck);
  props.String("Caption", &TAction::Caption, &TAction::SetCaption);
  props.Boolean("Checked", &TAction::Checked, &TAction::SetChecked);
  props.Boolean("Enabled", &TAction::Enabled, &TAction::SetEnabled);
  props.Integer("GroupIndex", &TAction::GroupIndex, &TAction::SetGroupIndex);
  props.Integer("HelpContext", &TAction::HelpContext, &TAction::SetHelpContext);
  props.String("Hint", &TAction::Hint, &TAction::SetHint);
  props.Integer("ImageIndex", &TAction::ImageIndex, &TAction::SetImageIndex);
  props.String("ShortCut", ShortCutText, SetShortCutText);
  props.Boolean("Visible", &TAction::Visible, &TAction::SetVisible);
}

// ---- TActionLink ----------------------------------------------------------------------

TCustomAction* TActionLink::CustomAction() const {
  // Null both without an action and for an action that is not a TCustomAction.
  return dynamic_cast<TCustomAction*>(FAction);
}

// This and the tests below look only at the action's type, not at the client's current value. With
// these answers a changed property goes to the link even where the client's own value has come to
// differ.
bool TActionLink::IsCaptionLinked() const { return CustomAction() != nullptr; }
bool TActionLink::IsCheckedLinked() const { return CustomAction() != nullptr; }
bool TActionLink::IsEnabledLinked() const { return CustomAction() != nullptr; }
bool TActionLink::IsGroupIndexLinked() const { return CustomAction() != nullptr; }
bool TActionLink::IsHelpContextLinked() const { return CustomAction() != nullptr; }
bool TActionLink::IsHintLinked() const { return CustomAction() != nullptr; }
bool TActionLink::IsImageIndexLinked() const { return CustomAction() != nullptr; }
bool TActionLink::IsShortCutLinked() const { return CustomAction() != nullptr; }
bool TActionLink::IsVisibleLinked() const { return CustomAction() != nullptr; }
bool TActionLink::IsOnExecuteLinked() const { return CustomAction() != nullptr; }

// ---- TActionList ----------------------------------------------------------------------

LEXARO_CLASS_IMPL(TActionList, TComponent) {}

TActionList::TActionList(TComponent* owner) : TComponent(owner) {}

TActionList::~TActionList() {
  while (!FActions.empty()) {
    // The actions are not freed here, only released. Clearing the pointer keeps a later
    // SetActionList, such as the one in the action's destructor, from calling into a list that is
    // gone. OnChange is not raised.
    FActions.back()->FActionList = nullptr;
    FActions.pop_back();
  }
}

TContainedAction* TActionList::Actions(int index) const {
  if (index < 0 || index >= ActionCount()) throw EListError("List index out of bounds (%d)", {index});
  return FActions[static_cast<size_t>(index)];
}

// Walks FActions itself and not a copy, so f must not add or remove actions.
void TActionList::ForEach(const std::function<void(TContainedAction*)>& f) const {
  for (TContainedAction* a : FActions) f(a);
}

// Runs the first action with this shortcut that is visible and enabled, and tells whether there
// was one. A hidden or disabled match does not end the search, so two actions can share a shortcut
// as long as one of them is available.
bool TActionList::IsShortCut(TShortCut shortCut) {
  // 0 is also the value of an action without a shortcut, so searching for it would match those.
  if (shortCut == 0) return false;
  // Handlers may add or free actions: walk a copy and skip the departed.
  std::vector<TContainedAction*> actions = FActions;
  for (TContainedAction* a : actions) {
    if (std::find(FActions.begin(), FActions.end(), a) == FActions.end()) continue;
    auto* action = dynamic_cast<TCustomAction*>(a);
    if (!action || action->ShortCut() != shortCut) continue;
    // Brings Visible and Enabled up to date before they are tested, as they may depend on an
    // OnUpdate handler. That handler may also remove the action, hence the second search.
    action->Update();
    if (std::find(FActions.begin(), FActions.end(), a) == FActions.end()) continue;
    if (action->Visible() && action->Enabled()) {
      // No component started this run, so a target left from an earlier one is cleared.
      action->SetActionComponent(nullptr);
      action->Execute();
      // The key counts as used even if Execute returns false because no handler was assigned.
      return true;
    }
  }
  return false;
}

void TActionList::UpdateActions() {
  // An OnUpdate handler may change the list, so this walks a copy and skips actions that have
  // left, as IsShortCut does.
  std::vector<TContainedAction*> actions = FActions;
  for (TContainedAction* a : actions)
    if (std::find(FActions.begin(), FActions.end(), a) != FActions.end()) a->Update();
}

bool TActionList::ExecuteAction(TBasicAction* action) {
  // Starts as false, so a handler that only looks on, or no handler at all, lets the action go on
  // to its own OnExecute. UpdateAction does the same for OnUpdate.
  bool handled = false;
  if (OnExecute) OnExecute(action, handled);
  return handled;
}

bool TActionList::UpdateAction(TBasicAction* action) {
  bool handled = false;
  if (OnUpdate) OnUpdate(action, handled);
  return handled;
}

void TActionList::AddAction(TContainedAction* action) {
  FActions.push_back(action);
  action->FActionList = this;
  Changed();
}

void TActionList::RemoveAction(TContainedAction* action) {
  EraseOne(FActions, action);
  // Both sides are cut before Changed, so an OnChange handler finds the action gone from the list
  // and without a list of its own.
  action->FActionList = nullptr;
  Changed();
}

void TActionList::Changed() {
  // Stays silent while the list is being destroyed, so the handler is not called with a list that
  // is half gone.
  if (OnChange && !(ComponentState() & csDestroying)) OnChange(this);
}
