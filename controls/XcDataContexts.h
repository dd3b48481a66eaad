// Data contexts: named alternative views of a provider's items, held in
// context lists (the provider's own at the top; a list may belong to a
// context, its ancestor) and found by name paths.
#pragma once

#include <string>
#include <vector>

#include "controls/XcDataItems.h"

LEXARO_EXCEPTION(EXcDataContexts, EXcDataProvider);

class TXcBaseDataContext;

class TXcBaseDataContexts : public TExtensibleInterfacedPersistent, public IXcDataContextList {
  LEXARO_CLASS(TXcBaseDataContexts)

public:
  // Creates one extension of extensionClass (when given) with the list as host.
  TXcBaseDataContexts(IXcDataProvider* provider, IXcDataContext* ancestor, const TXcClass* extensionClass = nullptr);
  XC_FORWARD_IUNKNOWN(TExtensibleInterfacedPersistent)
  bool LookupInterface(REFIID iid, void** obj) override;
  void AfterConstruction() override;

  // IXcDataContextList
  TXcPtr<IXcDataProvider> ListProvider() override { return FProvider; }
  TXcPtr<IXcDataContext> ListAncestor() override { return FAncestor; }
  TXcPtr<IXcDataContext> FindContext(const std::string& path) override;
  int IndexOfContext(IXcDataContext* context) override;

  // Adds context unless it is there; EXcDataContexts "A context with that
  // name already exists" when another context has its name.
  virtual void AppendContext(IXcDataContext* context) = 0;
  // A context that cannot be deleted stays, silently.
  virtual void DeleteContextAt(int index) = 0;
  virtual void RemoveContextEntry(IXcDataContext* context) = 0;
  // Without notifications.
  virtual void ClearContextEntries() = 0;
  IXcDataContextList* AsList() { return this; }

private:
  TXcPtr<IXcDataProvider> FProvider;
  TXcPtr<IXcDataContext> FAncestor;
  const TXcClass* FExtensionClass;
};

class TXcDataContexts : public TXcBaseDataContexts {
  LEXARO_CLASS(TXcDataContexts)

public:
  using TXcBaseDataContexts::TXcBaseDataContexts;
  void AppendContext(IXcDataContext* context) override;
  void DeleteContextAt(int index) override;
  void RemoveContextEntry(IXcDataContext* context) override;
  void ClearContextEntries() override { FContexts.clear(); }
  int ContextCount() override { return static_cast<int>(FContexts.size()); }
  // EListError "List index out of bounds (%d)".
  TXcPtr<IXcDataContext> ContextAt(int index) override;

private:
  std::vector<TXcPtr<IXcDataContext>> FContexts;
};

class TXcBaseDataContext : public TExtensibleInterfacedPersistent, public IXcDataContext {
  LEXARO_CLASS(TXcBaseDataContext)

public:
  // EXcDataContexts "Cannot create a context without a context list owner"
  // without a list. The context is not added to the list.
  TXcBaseDataContext(TXcBaseDataContexts* contexts, const TXcDataContextID& name);
  XC_FORWARD_IUNKNOWN(TExtensibleInterfacedPersistent)
  bool LookupInterface(REFIID iid, void** obj) override;
  void AfterConstruction() override;

  TObject* ImplementingObject() override { return this; }
  TXcPtr<IXcDataContextList> OwnerList() override;
  bool CanDelete() override { return true; }
  virtual bool IsStreamedContext() { return !CanDelete(); }

  virtual void StoreName(const TXcDataContextID& name) = 0;
  // EXcDataContexts "A context with that name already exists" when another
  // context of the list answers to it (without regard to case).
  virtual void ChangeName(const TXcDataContextID& name);
  IXcDataContext* AsContext() { return this; }

private:
  TXcBaseDataContexts* FContexts; // not counted
  TXcDataContextID FInitialName;
};

class TXcDataContext : public TXcBaseDataContext {
  LEXARO_CLASS(TXcDataContext)

public:
  using TXcBaseDataContext::TXcBaseDataContext;
  void StoreName(const TXcDataContextID& name) override { FName = name; }
  TXcDataContextID ContextName() override { return FName; }

private:
  TXcDataContextID FName;
};

class TXcManagedDataContext : public TXcDataContext, public IXcDataContextRename {
  LEXARO_CLASS(TXcManagedDataContext)

public:
  using TXcDataContext::TXcDataContext;
  XC_FORWARD_IUNKNOWN(TXcDataContext)
  bool LookupInterface(REFIID iid, void** obj) override;
  void Rename(const TXcDataContextID& newName) override { ChangeName(newName); }
};

class TXcFixedDataContext : public TXcDataContext {
  LEXARO_CLASS(TXcFixedDataContext)

public:
  using TXcDataContext::TXcDataContext;
  bool CanDelete() override { return false; }
};
