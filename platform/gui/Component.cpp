// The persistent base and the component ownership tree with its notifications.
#include "platform/gui/Component.h"

#include <algorithm>

#include "platform/rtl/SysUtils.h"

namespace {
// Only ASCII letters count, whatever the locale: "Button1" and "_x" pass, "1Button" and "" fail.
// SetName lets the empty name through before asking here.
bool IsValidIdent(std::string_view s) {
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (s.empty() || !letter(s[0])) return false;
  return std::all_of(s.begin() + 1, s.end(), [&](char c) { return letter(c) || (c >= '0' && c <= '9'); });
}

void EraseOne(std::vector<TComponent*>& list, TComponent* c) {
  auto it = std::find(list.begin(), list.end(), c);
  if (it != list.end()) list.erase(it);
}

void AddOnce(std::vector<TComponent*>& list, TComponent* c) {
  if (std::find(list.begin(), list.end(), c) == list.end()) list.push_back(c);
}
} // namespace

// ---- TPersistent ---------------------------------------------------------------

const TClassInfo& TPersistent::StaticClass() {
  static const TClassInfo info("TPersistent", nullptr, [](std::vector<TPropInfo>&) {});
  return info;
}

// The roles swap here: a destination that does not know the source lets the source try AssignTo.
// The base AssignTo throws instead of calling Assign back, so two classes that do not know each
// other end in an error, not a loop.
void TPersistent::Assign(const TPersistent& source) {
  source.AssignTo(*this);
}

void TPersistent::AssignTo(TPersistent& dest) const {
  throw EConvertError("Cannot assign a %s to a %s", {ClassName(), dest.ClassName()});
}

// ---- TComponent ----------------------------------------------------------------

LEXARO_CLASS_IMPL(TComponent, TPersistent) {
  // A form description carries the name ahead of the properties.
  props.String("Name", &TComponent::Name, &TComponent::SetName).Stored([](const TComponent&) { return false; });
  props.Integer("Tag", &TComponent::Tag, &TComponent::SetTag).Default(0);
}

TComponent::TComponent(TComponent* owner) {
  if (owner) {
    // A component created while its owner is loading joins the load, so the owner's EndLoading
    // reaches it and calls its Loaded too.
    if (owner->FState & csLoading) FState |= csLoading;
    // The opInsert notification goes out from here, before any derived constructor has run; a
    // handler sees only the TComponent part, still without a name.
    owner->InsertComponent(this);
  }
}

TComponent::~TComponent() {
  Destroying();
  // Holders drop their references before anything of ours goes away.
  while (!FFreeNotifies.empty()) {
    TComponent* holder = FFreeNotifies.back();
    FFreeNotifies.pop_back();
    // Both ends of the link are gone before the holder is told, so its Notification finds nothing
    // left to unlink. Derived destructors have already run by now, so the holder should only
    // compare and drop the pointer.
    EraseOne(holder->FFreeNotifies, this);
    holder->Notification(this, opRemove);
  }
  DestroyComponents();
  // DestroyComponents detaches a component before freeing it, so this applies only to one deleted
  // while its owner keeps it.
  if (FOwner) FOwner->RemoveComponent(this);
}

void TComponent::Destroying() {
  if (FState & csDestroying) return;
  FState |= csDestroying;
  for (TComponent* c : FComponents) c->Destroying();
}

void TComponent::SetName(const std::string& name) {
  if (name == FName) return;
  if (!name.empty() && !IsValidIdent(name)) throw EComponentError("'%s' is not a valid component name", {name});
  if (FOwner) FOwner->ValidateRename(this, name);
  FName = name;
}

void TComponent::ValidateRename(TComponent* component, const std::string& newName) const {
  if (newName.empty()) return;
  // The component itself is skipped, so changing only the case of its own name, "edit1" to
  // "Edit1", is allowed.
  for (TComponent* c : FComponents)
    if (c != component && SameText(c->FName, newName))
      throw EComponentError("A component named %s already exists", {newName});
}

TComponent* TComponent::Components(int index) const {
  if (index < 0 || index >= ComponentCount()) throw EListError("List index out of bounds (%d)", {index});
  return FComponents[static_cast<size_t>(index)];
}

int TComponent::ComponentIndex() const {
  if (!FOwner) return -1;
  auto& list = FOwner->FComponents;
  return static_cast<int>(std::find(list.begin(), list.end(), this) - list.begin());
}

TComponent* TComponent::FindComponent(std::string_view name) const {
  if (name.empty()) return nullptr;
  for (TComponent* c : FComponents)
    if (SameText(c->FName, name)) return c;
  return nullptr;
}

void TComponent::InsertComponent(TComponent* component) {
  if (!component || component->FOwner == this) return;
  if (component == this) throw EComponentError("A component cannot own itself");
  for (TComponent* o = FOwner; o; o = o->FOwner)
    if (o == component) throw EComponentError("A component cannot own its own owner");
  // All checks come before the first change, so a cycle or a name clash throws with the component
  // still in its former owner's list.
  ValidateRename(component, component->FName);
  if (component->FOwner) component->FOwner->RemoveComponent(component);
  Insert(component);
  Notification(component, opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
  if (!component || component->FOwner != this) return;
  Remove(component);
  Notification(component, opRemove);
}

void TComponent::Insert(TComponent* component) {
  FComponents.push_back(component);
  component->FOwner = this;
}

void TComponent::Remove(TComponent* component) {
  EraseOne(FComponents, component);
  component->FOwner = nullptr;
}

void TComponent::DestroyComponents() {
  while (!FComponents.empty()) {
    TComponent* c = FComponents.back();
    // A dying owner's components are all going: telling each of the others
    // would only cost time. Holders elsewhere hear through free notification.
    if (FState & csDestroying)
      Remove(c);
    else
      RemoveComponent(c);
    // The component is already out of the list, so the loop ends even though Free may remove
    // further siblings; the last one is looked up afresh each round.
    c->Free();
  }
}

void TComponent::Free() {
  BeforeDestructionOnce();
  delete this;
}

void TComponent::BeforeDestructionOnce() {
  if (FBeforeDestructionRun) return;
  // Set before the call, so an override that leads back here does not run a second time.
  FBeforeDestructionRun = true;
  BeforeDestruction();
}

void TComponent::FreeNotification(TComponent* component) {
  if (!component || component == this) return;
  AddOnce(FFreeNotifies, component);
  // The link is kept on both sides, so whichever component dies first finds the other in its own
  // list and can remove itself there. AddOnce keeps one entry per pair, which a single EraseOne
  // then clears.
  AddOnce(component->FFreeNotifies, this);
}

void TComponent::RemoveFreeNotification(TComponent* component) {
  if (!component) return;
  EraseOne(FFreeNotifies, component);
  EraseOne(component->FFreeNotifies, this);
}

// The news travels down the whole owned subtree through this base version; an override that does
// not call it cuts off everything below and leaves the free-notification link in place.
void TComponent::Notification(TComponent* component, TOperation operation) {
  if (operation == opRemove && component) RemoveFreeNotification(component);
  // A handler may free components: walk by index and check the bound each time.
  for (size_t i = FComponents.size(); i-- > 0;)
    if (i < FComponents.size()) FComponents[i]->Notification(component, operation);
}

void TComponent::BeginLoading() {
  FState |= csLoading;
  for (TComponent* c : FComponents) c->BeginLoading();
}

void TComponent::EndLoading() {
  LoadedTree();
}

void TComponent::LoadedTree() {
  // Owned components finish first, so Loaded can rely on them. The size is read each round, so
  // components appended by a Loaded call are visited too. Without csLoading, Loaded is skipped,
  // which makes a second EndLoading harmless.
  for (size_t i = 0; i < FComponents.size(); ++i) FComponents[i]->LoadedTree();
  if (FState & csLoading) {
    Loaded();
    FState &= ~static_cast<uint32_t>(csLoading); // also when an override forgot
  }
}

void TComponent::Loaded() {
  FState &= ~static_cast<uint32_t>(csLoading);
}
