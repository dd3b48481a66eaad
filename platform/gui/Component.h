// TPersistent (objects with class information, published properties and
// Assign) and TComponent (named objects in an ownership tree that frees what
// it owns and tells holders when a component they reference goes away).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gui/Properties.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Object.h"

LEXARO_EXCEPTION(EComponentError, Exception); // bad or duplicate component name

class TFiler;

class TPersistent : public TObject {
public:
  static const TClassInfo& StaticClass();
  virtual const TClassInfo& ClassType() const { return StaticClass(); }
  const char* ClassName() const noexcept override { return "TPersistent"; }
  bool InheritsFrom(const TClassInfo& cls) const { return ClassType().InheritsFrom(cls); }

  // Copies source into this object. The default asks source (AssignTo) and
  // raises EConvertError when neither side knows the other.
  virtual void Assign(const TPersistent& source);

  // Form storage of what the property table cannot describe: a class
  // names its own stored properties here (TFiler::DefineProperty).
  virtual void DefineStoredProperties(TFiler& filer) {}

protected:
  virtual void AssignTo(TPersistent& dest) const;
};

// Bits of TComponent::ComponentState.
enum : uint32_t {
  csLoading = 0x01,    // between BeginLoading and EndLoading
  csDestroying = 0x02, // the component or its owner is being destroyed
  csDesigning = 0x04,  // never set: there is no designer
};

enum TOperation { opInsert, opRemove };

class TComponent : public TPersistent {
  LEXARO_CLASS(TComponent)

public:
  // Owned by owner (may be null), which frees it with itself.
  explicit TComponent(TComponent* owner);
  // Tells everyone who asked for free notification, frees the owned
  // components (the last first) and leaves the owner.
  ~TComponent() override;
  TComponent(const TComponent&) = delete; // ownership links are not copied
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const { return FOwner; }
  const std::string& Name() const { return FName; }
  // A name is empty or an identifier (letter or "_", then letters, digits,
  // "_"), unique among the owner's components without regard to case;
  // otherwise EComponentError and the name stays.
  void SetName(const std::string& name);
  intptr_t Tag() const { return FTag; }
  void SetTag(intptr_t tag) { FTag = tag; }

  int ComponentCount() const { return static_cast<int>(FComponents.size()); }
  // EListError when index is out of range.
  TComponent* Components(int index) const;
  // Position in the owner's list; -1 without owner.
  int ComponentIndex() const;
  // An owned component by name, without regard to case; null when none.
  TComponent* FindComponent(std::string_view name) const;

  // Moves component into this owner's list (from its former owner).
  void InsertComponent(TComponent* component);
  void RemoveComponent(TComponent* component);
  // Frees every owned component.
  void DestroyComponents();
  // Frees the component: BeforeDestruction while it is whole, then delete.
  // Owners, Release and the application free their components this way.
  void Free();

  uint32_t ComponentState() const { return FState; }

  // Loading protocol for a component tree built from a description:
  // BeginLoading sets csLoading on this component and everything it owns;
  // EndLoading calls Loaded on the owned components (depth first) and then
  // on this one.
  void BeginLoading();
  void EndLoading();

  // component will get Notification(this, opRemove) when this one is freed,
  // and this one likewise when component is. Components of one owner are
  // told of each other's removal anyway.
  void FreeNotification(TComponent* component);
  void RemoveFreeNotification(TComponent* component);

protected:
  // Called for a component inserted into or removed from this owner (passed
  // on to everything this one owns) and for a freed component that asked for
  // or gave free notification. Holders override it to drop references.
  virtual void Notification(TComponent* component, TOperation operation);
  // Clears csLoading; descendants finish their setup here.
  virtual void Loaded();
  // Runs before the destructors when the component is freed through Free
  // (by its owner too), while every derived part still exists.
  virtual void BeforeDestruction() {}
  // BeforeDestruction, the first time only: Free and a class's own way of
  // being freed may both come through.
  void BeforeDestructionOnce();
  // Throws when name cannot be this component's name among its siblings.
  void ValidateRename(TComponent* component, const std::string& newName) const;

private:
  void Insert(TComponent* component);
  void Remove(TComponent* component);
  void Destroying();
  void LoadedTree();

  TComponent* FOwner = nullptr;
  std::string FName;
  intptr_t FTag = 0;
  uint32_t FState = 0;
  bool FBeforeDestructionRun = false;
  std::vector<TComponent*> FComponents;
  std::vector<TComponent*> FFreeNotifies;
};
