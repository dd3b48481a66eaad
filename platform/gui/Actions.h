// Actions: named commands (caption, hint, image, shortcut, enabled and
// checked state, an execute and an update handler) that menu items, toolbar
// items and buttons link to, so that one change of the action shows in every
// client. Action lists group them, find them by shortcut and update them when
// the application is idle. Shortcut values and their texts live here too.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gui/Component.h"
#include "platform/gui/Messages.h"

// ---- Shortcuts -------------------------------------------------------------

// A virtual-key code in the low byte and the modifier bits scShift, scCtrl
// and scAlt above it; 0 is no shortcut.
using TShortCut = uint16_t;
enum : TShortCut { scNone = 0, scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000 };

// The shortcut of key with the ssShift, ssCtrl and ssAlt bits of shift
// (mouse bits are ignored). 0 when key does not fit one byte.
TShortCut ShortCut(uint16_t key, TShiftState shift);
// Splits a shortcut into its key and its shift state (ssShift, ssCtrl, ssAlt).
void ShortCutToKey(TShortCut shortCut, uint16_t& key, TShiftState& shift);
// The shortcut a key message stands for (its key and the shift keys its key
// data reports).
TShortCut ShortCutOf(const TWMKey& message);
// "Ctrl+Shift+Alt+" in that order, then the key's name ("A", "5", "F12",
// "Del", "PgDn", "Space"...). Empty for 0 and for a key without a name.
std::string ShortCutToText(TShortCut shortCut);
// The inverse of ShortCutToText; modifiers in any order and case. 0 for an
// empty text and for anything that is not a shortcut.
TShortCut TextToShortCut(std::string_view text);

// A hint is "short|long": the part before the first "|", and the part after
// it (the whole hint when it has no "|").
std::string GetShortHint(const std::string& hint);
std::string GetLongHint(const std::string& hint);
std::wstring GetShortHint(const std::wstring& hint);
std::wstring GetLongHint(const std::wstring& hint);

// ---- Actions ---------------------------------------------------------------

class TBasicAction;
class TActionList;

// The link a client (menu item, button) holds to its action. The action calls
// the link when something changes; the client's own link class overrides the
// setters to copy values into the client.
class TBasicActionLink : public TObject {
public:
  // client: the menu item, button... that holds the link (may be null).
  explicit TBasicActionLink(TObject* client) : FClient(client) {}
  ~TBasicActionLink() override; // leaves the action
  TBasicActionLink(const TBasicActionLink&) = delete;
  TBasicActionLink& operator=(const TBasicActionLink&) = delete;
  LEXARO_CLASS_NAME(TBasicActionLink)

  TObject* Client() const { return FClient; }
  TBasicAction* Action() const { return FAction; }
  // Leaves the old action and joins value's change list (null: none).
  virtual void SetAction(TBasicAction* value);
  // Runs the action (target: the client, for actions that act on a target).
  // False without an action or when nothing handled it.
  virtual bool Execute(TComponent* target = nullptr);
  // Lets the action update itself (and so its clients).
  virtual bool Update();
  // Whether the client's click handler is the action's OnExecute.
  virtual bool IsOnExecuteLinked() const { return true; }
  virtual void SetOnExecute(const TNotifyEvent& value) { (void)value; }

  // Fired when the action changed; sender is the action.
  TNotifyEvent OnChange;

protected:
  virtual void Change();

  TObject* FClient = nullptr;
  TBasicAction* FAction = nullptr;

private:
  friend class TBasicAction;
};

// Fired by an action list for every action it runs or updates: setting
// handled stops the action's own handler.
using TActionEvent = std::function<void(TBasicAction* action, bool& handled)>;

class TBasicAction : public TComponent {
  LEXARO_CLASS(TBasicAction)

public:
  explicit TBasicAction(TComponent* owner);
  ~TBasicAction() override; // clients' links lose their action

  // Runs OnExecute; true when it is assigned.
  virtual bool Execute();
  // Runs OnUpdate; true when it is assigned.
  virtual bool Update();
  // For actions that act on a target (the focused control): none here.
  virtual bool HandlesTarget(TObject* target) { (void)target; return false; }
  virtual void ExecuteTarget(TObject* target) { (void)target; }
  virtual void UpdateTarget(TObject* target) { (void)target; }

  // The client that ran the action last (a menu item, a button); null when
  // run otherwise. Cleared when that component is freed.
  TComponent* ActionComponent() const { return FActionComponent; }
  void SetActionComponent(TComponent* value);

  int ClientCount() const { return static_cast<int>(FClients.size()); }
  // EListError when index is out of range.
  TBasicActionLink* Clients(int index) const;

  TNotifyEvent OnExecute;
  TNotifyEvent OnUpdate;
  // Sets OnExecute and hands it to the links whose client's click handler
  // is the action's (IsOnExecuteLinked).
  void SetOnExecute(const TNotifyEvent& value);

protected:
  // Tells every client link (its OnChange) that the action changed.
  virtual void Change();
  void Notification(TComponent* component, TOperation operation) override;

  std::vector<TBasicActionLink*> FClients;

private:
  friend class TBasicActionLink;
  void RegisterChanges(TBasicActionLink* link);
  void UnRegisterChanges(TBasicActionLink* link);

  TComponent* FActionComponent = nullptr;
};

// An action that can belong to an action list, under a category.
class TContainedAction : public TBasicAction {
  LEXARO_CLASS(TContainedAction)

public:
  explicit TContainedAction(TComponent* owner);
  ~TContainedAction() override; // leaves its list

  TActionList* ActionList() const { return FActionList; }
  // Leaves the old list and joins value (at its end; null: none).
  void SetActionList(TActionList* value);
  // Position in the list; -1 without one. SetIndex moves it within the list.
  int Index() const;
  void SetIndex(int value);
  const std::string& Category() const { return FCategory; }
  void SetCategory(const std::string& value);

  // The list's OnExecute (or OnUpdate) first; the action's own handler only
  // when that did not handle it.
  bool Execute() override;
  bool Update() override;

private:
  friend class TActionList;
  TActionList* FActionList = nullptr;
  std::string FCategory;
};

// The action with the properties its clients show.
class TCustomAction : public TContainedAction {
  LEXARO_CLASS(TCustomAction)

public:
  explicit TCustomAction(TComponent* owner);

  // Runs the action unless it is disabled; an AutoCheck action first
  // toggles Checked. False when disabled or nothing handled it.
  bool Execute() override;

  // A hint handler may change the hint text a client shows, or return false
  // to show none.
  bool DoHint(std::string& hintStr);
  std::function<void(std::string& hintStr, bool& canShow)> OnHint;

  // Each setter hands the new value to every client link (which copies it
  // when the client still shows the old one), then stores it and fires the
  // links' OnChange. Setting the present value does nothing.
  bool AutoCheck() const { return FAutoCheck; }
  void SetAutoCheck(bool value);
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& value);
  // Checking an action with a GroupIndex above 0 unchecks the other actions
  // of its list with that GroupIndex.
  bool Checked() const { return FChecked; }
  void SetChecked(bool value);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool value);
  int GroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(int value);
  int HelpContext() const { return FHelpContext; }
  void SetHelpContext(int value);
  const std::string& Hint() const { return FHint; }
  void SetHint(const std::string& value);
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int value);
  TShortCut ShortCut() const { return FShortCut; }
  void SetShortCut(TShortCut value);
  bool Visible() const { return FVisible; }
  void SetVisible(bool value);

private:
  bool FAutoCheck = false;
  std::string FCaption;
  bool FChecked = false;
  bool FEnabled = true;
  int FGroupIndex = 0;
  int FHelpContext = 0;
  std::string FHint;
  int FImageIndex = -1;
  TShortCut FShortCut = 0;
  bool FVisible = true;
  bool FChecking = false; // unchecking the group: no recursion
};

// The action the program creates; the properties are published, so that
// language files reach "actNew.Caption".
class TAction : public TCustomAction {
  LEXARO_CLASS(TAction)

public:
  explicit TAction(TComponent* owner) : TCustomAction(owner) {}
};

// The client side of an action with the properties TCustomAction has. Each
// Is...Linked tells whether the client takes that value from its action (by
// default: whenever the action is a TCustomAction); each Set... is called
// with the action's new value before the action stores it, so an override
// can still compare the client's value with the action's old one.
class TActionLink : public TBasicActionLink {
public:
  explicit TActionLink(TObject* client) : TBasicActionLink(client) {}
  LEXARO_CLASS_NAME(TActionLink)

  virtual bool IsCaptionLinked() const;
  virtual bool IsCheckedLinked() const;
  virtual bool IsEnabledLinked() const;
  virtual bool IsGroupIndexLinked() const;
  virtual bool IsHelpContextLinked() const;
  virtual bool IsHintLinked() const;
  virtual bool IsImageIndexLinked() const;
  virtual bool IsShortCutLinked() const;
  virtual bool IsVisibleLinked() const;
  bool IsOnExecuteLinked() const override;

  virtual void SetAutoCheck(bool value) { (void)value; }
  virtual void SetCaption(const std::string& value) { (void)value; }
  virtual void SetChecked(bool value) { (void)value; }
  virtual void SetEnabled(bool value) { (void)value; }
  virtual void SetGroupIndex(int value) { (void)value; }
  virtual void SetHelpContext(int value) { (void)value; }
  virtual void SetHint(const std::string& value) { (void)value; }
  virtual void SetImageIndex(int value) { (void)value; }
  virtual void SetShortCut(TShortCut value) { (void)value; }
  virtual void SetVisible(bool value) { (void)value; }

protected:
  // The action as a TCustomAction; null for other actions.
  TCustomAction* CustomAction() const;
};

// The link of a client class C (a menu item, a control): for every property
// C has (Caption, Checked, Enabled, Hint, ImageIndex, ShortCut, Visible), the
// client follows its action while it still shows the action's old value.
template <class C>
class TClientActionLink : public TActionLink {
public:
  explicit TClientActionLink(C* client) : TActionLink(client), FClient(client) {}

  bool IsCaptionLinked() const override {
    if constexpr (requires(const C& c) { c.Caption(); })
      return TActionLink::IsCaptionLinked() && FClient->Caption() == CustomAction()->Caption();
    return false;
  }
  bool IsCheckedLinked() const override {
    if constexpr (requires(const C& c) { c.Checked(); })
      return TActionLink::IsCheckedLinked() && FClient->Checked() == CustomAction()->Checked();
    return false;
  }
  bool IsEnabledLinked() const override {
    if constexpr (requires(const C& c) { c.Enabled(); })
      return TActionLink::IsEnabledLinked() && FClient->Enabled() == CustomAction()->Enabled();
    return false;
  }
  bool IsHintLinked() const override {
    if constexpr (requires(const C& c) { c.Hint(); })
      return TActionLink::IsHintLinked() && FClient->Hint() == CustomAction()->Hint();
    return false;
  }
  bool IsImageIndexLinked() const override {
    if constexpr (requires(const C& c) { c.ImageIndex(); })
      return TActionLink::IsImageIndexLinked() && FClient->ImageIndex() == CustomAction()->ImageIndex();
    return false;
  }
  bool IsShortCutLinked() const override {
    if constexpr (requires(const C& c) { c.ShortCut(); })
      return TActionLink::IsShortCutLinked() && FClient->ShortCut() == CustomAction()->ShortCut();
    return false;
  }
  bool IsVisibleLinked() const override {
    if constexpr (requires(const C& c) { c.Visible(); })
      return TActionLink::IsVisibleLinked() && FClient->Visible() == CustomAction()->Visible();
    return false;
  }

  void SetCaption(const std::string& value) override {
    if constexpr (requires(C& c) { c.SetCaption(value); })
      if (IsCaptionLinked()) FClient->SetCaption(value);
  }
  void SetChecked(bool value) override {
    if constexpr (requires(C& c) { c.SetChecked(value); })
      if (IsCheckedLinked()) FClient->SetChecked(value);
  }
  void SetEnabled(bool value) override {
    if constexpr (requires(C& c) { c.SetEnabled(value); })
      if (IsEnabledLinked()) FClient->SetEnabled(value);
  }
  void SetHint(const std::string& value) override {
    if constexpr (requires(C& c) { c.SetHint(value); })
      if (IsHintLinked()) FClient->SetHint(value);
  }
  void SetImageIndex(int value) override {
    if constexpr (requires(C& c) { c.SetImageIndex(value); })
      if (IsImageIndexLinked()) FClient->SetImageIndex(value);
  }
  void SetShortCut(TShortCut value) override {
    if constexpr (requires(C& c) { c.SetShortCut(value); })
      if (IsShortCutLinked()) FClient->SetShortCut(value);
  }
  void SetVisible(bool value) override {
    if constexpr (requires(C& c) { c.SetVisible(value); })
      if (IsVisibleLinked()) FClient->SetVisible(value);
  }

  // A newly linked client shows the action's present state at once.
  void ShowActionState() {
    auto* action = CustomAction();
    if (!action) return;
    if constexpr (requires(C& c) { c.SetCaption(action->Caption()); }) FClient->SetCaption(action->Caption());
    if constexpr (requires(C& c) { c.SetChecked(true); }) FClient->SetChecked(action->Checked());
    if constexpr (requires(C& c) { c.SetEnabled(true); }) FClient->SetEnabled(action->Enabled());
    if constexpr (requires(C& c) { c.SetHint(action->Hint()); }) FClient->SetHint(action->Hint());
    if constexpr (requires(C& c) { c.SetImageIndex(0); }) FClient->SetImageIndex(action->ImageIndex());
    if constexpr (requires(C& c) { c.SetShortCut(TShortCut{}); }) FClient->SetShortCut(action->ShortCut());
    if constexpr (requires(C& c) { c.SetVisible(true); }) FClient->SetVisible(action->Visible());
  }

protected:
  C* FClient;
};

class TActionList : public TComponent {
  LEXARO_CLASS(TActionList)

public:
  explicit TActionList(TComponent* owner);
  ~TActionList() override; // its actions stay, without list

  int ActionCount() const { return static_cast<int>(FActions.size()); }
  // EListError when index is out of range.
  TContainedAction* Actions(int index) const;
  // Calls f for each action in list order; f may not add or remove actions.
  void ForEach(const std::function<void(TContainedAction*)>& f) const;

  // Looks for a TCustomAction with this shortcut, in list order: each one
  // found is updated and run when it is then visible and enabled. True when
  // one ran (the key is used up); false when none has the shortcut or each
  // that has it is disabled or hidden (the key goes on to other owners).
  bool IsShortCut(TShortCut shortCut);
  bool IsShortCut(const TWMKey& message) { return IsShortCut(ShortCutOf(message)); }
  // Updates every action (OnUpdate); the application calls it when idle.
  void UpdateActions();

  // Called by the actions: the list's OnExecute/OnUpdate; true when handled.
  virtual bool ExecuteAction(TBasicAction* action);
  virtual bool UpdateAction(TBasicAction* action);

  TActionEvent OnExecute;
  TActionEvent OnUpdate;
  // Fired when an action joins or leaves the list.
  TNotifyEvent OnChange;

private:
  friend class TContainedAction;
  void AddAction(TContainedAction* action);
  void RemoveAction(TContainedAction* action);
  void Changed();

  std::vector<TContainedAction*> FActions;
};
