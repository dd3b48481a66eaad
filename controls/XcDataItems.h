// Data items and item lists: an item list holds items, an item may own one
// sub-item list (through its sub-item link extension), items carry IDs and
// are found by ID path, index path and ID; the list editor adds, clears,
// deletes and removes items, telling the provider before and after.
#pragma once

#include <string>
#include <vector>

#include "controls/XcDataInterfaces.h"
#include "controls/XcPersistent.h"

LEXARO_EXCEPTION(EXcDataProvider, EXcException);
LEXARO_EXCEPTION(EXcDataItems, EXcDataProvider);

class TXcBaseDataItemSubItems;

class TXcBaseDataItem : public TExtensibleInterfacedPersistent, public IXcDataItem {
  LEXARO_CLASS(TXcBaseDataItem)

public:
  explicit TXcBaseDataItem(IXcDataItems* owner);

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** obj) override {
    return TExtensibleInterfacedPersistent::QueryInterface(iid, obj);
  }
  // With the provider's base view selected around it; counted only in a list
  // that counts references (-1 otherwise).
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  bool LookupInterface(REFIID iid, void** obj) override;

  TXcPtr<IXcDataItems> OwnerItems() override { return TXcPtr<IXcDataItems>(FOwner); }
  int IndexInOwner() override;
  TObject* ImplementingObject() override { return this; }
  TXcDataItemID ReadId() override { return FID; }
  void ContextClosing(IXcDataContext* context) override;
  bool IsAncestorOf(IXcDataItem* item, bool directOnly) override;
  bool CanDelete() override { return true; }

  const TXcDataItemID& ID() const { return FID; }
  void SetID(const TXcDataItemID& value) { FID = value; }
  // 32 upper-case hexadecimal digits of a new GUID.
  virtual void AssignNewId();
  virtual void NotifyExtensions();
  virtual bool ExtensionsAllow();

  void AfterConstruction() override;
  void DefineXcProperties(TXcFiler& filer) override;
  IXcDataItem* AsItem() { return this; }
  // The sub-item link, or null.
  TXcBaseDataItemSubItems* SubItemsLink() const;

private:
  void WriteSubItems(TXcWriter& writer);
  void ReadSubItems(TXcReader& reader);
  IXcDataItems* FOwner;                // not counted
  TXcPtr<IXcDataItems> FOwnerRef;      // set when the owner counts references
  TXcDataItemID FID;
};

// The base of item extensions.
class TXcDataItemAggregatedObject : public TAggregatedPersistentEx {
  LEXARO_CLASS(TXcDataItemAggregatedObject)

public:
  using TAggregatedPersistentEx::TAggregatedPersistentEx;
  // Its own interfaces; IXcDataExtensionHook only when it implements it; the
  // rest from the host.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** obj) override;
  TXcPtr<IXcDataItem> HostItem() const;
  TXcBaseDataItem* HostItemObject() const { return dynamic_cast<TXcBaseDataItem*>(HostObject()); }
  virtual void ContextClosing(IXcDataContext*) {}
};

class TXcBaseDataItems : public TExtensibleInterfacedPersistent, public IXcDataIdFinder, public IXcDataItems {
  LEXARO_CLASS(TXcBaseDataItems)

public:
  TXcBaseDataItems();
  explicit TXcBaseDataItems(IXcDataProvider* provider);
  // A sub-item list of parent: the provider of the parent's owning list; the
  // link is made on the parent.
  explicit TXcBaseDataItems(IXcDataItem* parent);
  ~TXcBaseDataItems() override;

  XC_FORWARD_IUNKNOWN(TExtensibleInterfacedPersistent)
  bool LookupInterface(REFIID iid, void** obj) override;

  // IXcDataItems
  TXcPtr<IXcDataItem> FindItemByPath(const std::string& path) override;
  TXcPtr<IXcDataItem> FindItemByIndexPath(const std::vector<int>& indexes) override;
  TXcPtr<IXcDataItem> ParentItem() override { return TXcPtr<IXcDataItem>(FParent); }
  TXcPtr<IXcDataProvider> OwnerProvider() override { return FProvider; }
  TObject* ImplementingObject() override { return this; }
  bool CountsReferences() override { return true; }
  void ContextClosing(IXcDataContext* context) override;
  // IXcDataIdFinder
  TXcPtr<IXcDataItem> FindById(const TXcDataItemID& id, bool recursive) override;

  virtual void InternalAdd(IXcDataItem* item) = 0;
  // Its class is registered and is an item class.
  virtual bool IsStreamedItem(IXcDataItem* item);

  void AfterConstruction() override;
  void DefineXcProperties(TXcFiler& filer) override;
  IXcDataItems* AsItems() { return this; }
  TXcBaseDataItemSubItems* Link() const { return FLink; }

protected:
  friend class TXcBaseDataItemSubItems;
  IXcDataItem* FParent = nullptr;     // not counted
  TXcPtr<IXcDataItem> FParentRef;     // counted under a counting parent list
  TXcPtr<IXcDataProvider> FProvider;
  TXcBaseDataItemSubItems* FLink = nullptr;

private:
  void WriteItems(TXcWriter& writer);
  void ReadItems(TXcReader& reader);
};

// The base of list extensions.
class TXcDataItemsAggregatedObject : public TAggregatedPersistentEx {
  LEXARO_CLASS(TXcDataItemsAggregatedObject)

public:
  using TAggregatedPersistentEx::TAggregatedPersistentEx;
  TXcPtr<IXcDataItems> HostList() const;
  TXcBaseDataItems* HostListObject() const { return dynamic_cast<TXcBaseDataItems*>(HostObject()); }
  virtual void ContextClosing(IXcDataContext*) {}
};

// The extension of an item that holds its sub-item list.
class TXcBaseDataItemSubItems : public TXcDataItemAggregatedObject {
  LEXARO_CLASS(TXcBaseDataItemSubItems)

public:
  TXcBaseDataItemSubItems(TExtensibleInterfacedPersistent* host, IXcDataItems* list);
  explicit TXcBaseDataItemSubItems(TExtensibleInterfacedPersistent* host) : TXcBaseDataItemSubItems(host, nullptr) {}
  ~TXcBaseDataItemSubItems() override;
  // Its own interfaces, else the list's.
  bool LookupInterface(REFIID iid, void** obj) override;
  const TXcPtr<IXcDataItems>& List() const { return FList; }
  // For a list going away by itself: forgets it without releasing it.
  void ForgetList() { FList.Detach(); }

private:
  TXcPtr<IXcDataItems> FList;
};

// A list that owns its item objects: removing an entry destroys the item,
// and items live until then (no reference counting).
class TXcDataItemsList : public TXcBaseDataItems {
  LEXARO_CLASS(TXcDataItemsList)

public:
  using TXcBaseDataItems::TXcBaseDataItems;
  ~TXcDataItemsList() override;
  int ItemCount() override { return static_cast<int>(FItems.size()); }
  // EListError "List index out of bounds (%d)".
  TXcPtr<IXcDataItem> ItemAt(int index) override;
  bool CountsReferences() override { return false; }
  void InternalAdd(IXcDataItem* item) override;

  // The item objects (for the list editor).
  int IndexOfObject(const TXcBaseDataItem* item) const;
  void DeleteObject(int index);
  void ClearObjects();

private:
  std::vector<TXcBaseDataItem*> FItems;
};

class TXcBaseDataItemsManagement : public TXcDataItemsAggregatedObject, public IXcDataItemsEditor {
  LEXARO_CLASS(TXcBaseDataItemsManagement)

public:
  using TXcDataItemsAggregatedObject::TXcDataItemsAggregatedObject;
  XC_FORWARD_IUNKNOWN(TXcDataItemsAggregatedObject)
  bool LookupInterface(REFIID iid, void** obj) override;
};

// The editor of a TXcDataItemsList. Every change is told to the list's
// provider before and after.
class TXcBaseDataItemsListManagement : public TXcBaseDataItemsManagement {
  LEXARO_CLASS(TXcBaseDataItemsListManagement)

public:
  using TXcBaseDataItemsManagement::TXcBaseDataItemsManagement;
  TXcPtr<IXcDataItem> AddItem(IXcDataItem* item) override;
  // What kind of item a list makes is its provider's business: this editor
  // raises EXcDataItems.
  TXcPtr<IXcDataItem> NewItem() override;
  void ClearItems() override;
  // EXcDataItems "Item cannot be deleted" when the item refuses.
  void DeleteItem(int index) override;
  // Takes the caller's reference and destroys the item. An item that is
  // still referenced elsewhere is not removed: EXcDataItems "Item is still
  // in use", and the caller keeps its reference.
  void RemoveItem(TXcPtr<IXcDataItem>& item) override;

private:
  TXcDataItemsList& List() const;
};

// The item extensions and list extensions of an item's or list's ContextClosing.
void XcTellExtensionsContextClosing(TExtensibleInterfacedPersistent* host, IXcDataContext* context);
