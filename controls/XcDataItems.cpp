/*
 * Builds a tree of lists and items that can be searched, streamed and edited. Each item points
 * back at its owning list, so a walk goes up through OwnerItems and ParentItem, or down by asking
 * an item for IXcDataItems. A link extension on the item answers that question: it holds the
 * sub-item list, while the list keeps a plain pointer back to the link, and both destructors undo
 * that pair. The owning list decides whether references to an item are counted. The editor leaves
 * each change to the list and tells the provider before and after it.
 */
#include "controls/XcDataItems.h"

#include <objbase.h>

#include <cstdio>

#include "platform/rtl/SysUtils.h"

namespace {
// The provider's base view selected for the length of an item's counting.
class TBaseViewScope {
public:
  // FProvider survives this constructor only if UseContext returned normally. When OwnerProvider
  // or UseContext throws, it is set back to null, so the destructor makes no DropContext call
  // without a matching UseContext.
  explicit TBaseViewScope(IXcDataItems* owner) noexcept {
    try {
      if (owner) FProvider = owner->OwnerProvider();
      if (FProvider) FProvider->UseContext(nullptr);
    } catch (...) {
      FProvider = nullptr;
    }
  }
  // An exception leaving a destructor would end the program, so a failing DropContext is
  // swallowed.
  ~TBaseViewScope() {
    try {
      if (FProvider) FProvider->DropContext();
    } catch (...) {
    }
  }
  TBaseViewScope(const TBaseViewScope&) = delete;
  TBaseViewScope& operator=(const TBaseViewScope&) = delete;

private:
  TXcPtr<IXcDataProvider> FProvider;
};

// TXcBaseDataItem does not answer IXcDataItems itself: the answer comes from
// TXcBaseDataItemSubItems::LookupInterface, which passes the question on to the list it holds.
TXcPtr<IXcDataItems> SubItemsOf(IXcDataItem* item) { return XcQuery<IXcDataItems>(item); }
} // namespace

// Item extensions and list extensions declare ContextClosing separately in two classes, hence the
// two casts. An extension derived from neither is passed over.
void XcTellExtensionsContextClosing(TExtensibleInterfacedPersistent* host, IXcDataContext* context) {
  for (int i = 0; i < host->ExtensionCount(); ++i) {
    TAggregatedPersistentEx* ext = host->Extensions(i);
    if (auto* item = dynamic_cast<TXcDataItemAggregatedObject*>(ext))
      item->ContextClosing(context);
    else if (auto* list = dynamic_cast<TXcDataItemsAggregatedObject*>(ext))
      list->ContextClosing(context);
  }
}

// ---- TXcBaseDataItem --------------------------------------------------------------

LEXARO_CLASS_IMPL(TXcBaseDataItem, TExtensibleInterfacedPersistent) {
  props.String("ID", &TXcBaseDataItem::ID, &TXcBaseDataItem::SetID);
}

// The methods work with the plain FOwner in either case. FOwnerRef only adds a counted reference
// so that an item keeps a counting list alive; under a list that does not count, the item must not
// be used after its list is gone.
TXcBaseDataItem::TXcBaseDataItem(IXcDataItems* owner) : FOwner(owner) {
  if (owner && owner->CountsReferences()) FOwnerRef = TXcPtr<IXcDataItems>(owner);
}

void TXcBaseDataItem::AfterConstruction() {
  // AssignNewId is virtual: called from the constructor, it would miss an override in a derived
  // class. The fresh ID can still be replaced through the ID property.
  AssignNewId();
  TExtensibleInterfacedPersistent::AfterConstruction();
}

// The owner is asked on every call; a missing owner, or one that throws, means the reference is
// not counted. Release asks the same question and must get the same answer over the life of a
// reference, or the count no longer balances.
ULONG TXcBaseDataItem::AddRef() {
  TBaseViewScope scope(FOwner);
  bool counts = false;
  try {
    counts = FOwner && FOwner->CountsReferences();
  } catch (...) {
  }
  return counts ? CountedAddRef() : static_cast<ULONG>(-1);
}

ULONG TXcBaseDataItem::Release() {
  bool counts = false;
  {
    TBaseViewScope scope(FOwner);
    try {
      counts = FOwner && FOwner->CountsReferences();
    } catch (...) {
    }
  }
  // The scope ends before the count may destroy the item.
  return counts ? CountedRelease() : static_cast<ULONG>(-1);
}

bool TXcBaseDataItem::LookupInterface(REFIID iid, void** obj) {
  if (IsEqualIID(iid, __uuidof(IXcDataItem))) {
    *obj = static_cast<IXcDataItem*>(this);
    AddRef();
    return true;
  }
  return TExtensibleInterfacedPersistent::LookupInterface(iid, obj);
}

// The digits follow the GUID's bytes in memory, not its usual written form. On Windows the first
// field is stored low byte first, so a first field of 12345678 gives an ID starting with 78563412.
void TXcBaseDataItem::AssignNewId() {
  GUID guid{};
  CoCreateGuid(&guid);
  const auto* bytes = reinterpret_cast<const unsigned char*>(&guid);
  char text[33];
  // Each call writes two digits and a terminator, and the next call overwrites that terminator.
  // The last one starts at offset 30 and ends at text[32], which is why the buffer has 33
  // characters.
  for (int i = 0; i < 16; ++i) std::snprintf(text + 2 * i, 3, "%02X", bytes[i]);
  FID.assign(text, 32);
}

// Items are matched by implementing object, not by interface pointer. The result is -1 for an item
// without an owner, and also for one whose owner does not list it.
int TXcBaseDataItem::IndexInOwner() {
  if (!FOwner) return -1;
  for (int i = FOwner->ItemCount(); i-- > 0;) {
    TXcPtr<IXcDataItem> item = FOwner->ItemAt(i);
    if (item && item->ImplementingObject() == this) return i;
  }
  return -1;
}

// Climbs from item to its owning list, then to that list's parent item, until this object turns up
// or a list has no parent. An item is not its own ancestor. With directOnly set, only the first
// parent is compared.
bool TXcBaseDataItem::IsAncestorOf(IXcDataItem* item, bool directOnly) {
  if (!item) return false;
  TXcPtr<IXcDataItems> owner = item->OwnerItems();
  TXcPtr<IXcDataItem> parent = owner ? owner->ParentItem() : nullptr;
  if (parent && parent->ImplementingObject() == this) return true;
  if (directOnly) return false;
  while (parent) {
    if (parent->ImplementingObject() == this) return true;
    owner = parent->OwnerItems();
    parent = owner ? owner->ParentItem() : nullptr;
  }
  return false;
}

// The sub-item list passes the call on to its own items, so the news reaches the whole subtree,
// with an item's extensions hearing of it before its sub-items.
void TXcBaseDataItem::ContextClosing(IXcDataContext* context) {
  XcTellExtensionsContextClosing(this, context);
  if (TXcPtr<IXcDataItems> sub = SubItemsOf(this)) sub->ContextClosing(context);
}

void TXcBaseDataItem::NotifyExtensions() {
  for (int i = 0; i < ExtensionCount(); ++i) {
    TXcPtr<IXcDataExtensionHook> hook;
    // The extension's own LookupInterface is asked, because a QueryInterface on an aggregated
    // object may be answered by its host.
    if (Extensions(i) && Extensions(i)->LookupInterface(__uuidof(IXcDataExtensionHook), hook.Out())) hook->ExtensionNotify();
  }
}

// The first hook that refuses settles the answer. Extensions without a hook have no say, and an
// item without extensions allows.
bool TXcBaseDataItem::ExtensionsAllow() {
  for (int i = 0; i < ExtensionCount(); ++i) {
    TXcPtr<IXcDataExtensionHook> hook;
    if (Extensions(i) && Extensions(i)->LookupInterface(__uuidof(IXcDataExtensionHook), hook.Out()) &&
        !hook->ExtensionAllows())
      return false;
  }
  return true;
}

TXcBaseDataItemSubItems* TXcBaseDataItem::SubItemsLink() const {
  int index = IndexOfExtensionClass(TXcBaseDataItemSubItems::StaticClass());
  return index < 0 ? nullptr : static_cast<TXcBaseDataItemSubItems*>(Extensions(index));
}

void TXcBaseDataItem::DefineXcProperties(TXcFiler& filer) {
  TExtensibleInterfacedPersistent::DefineXcProperties(filer);
  bool hasSubItems = static_cast<bool>(SubItemsOf(this));
  filer.DefineProperty(
      "SubItems", [this](TXcReader& reader) { ReadSubItems(reader); },
      [this](TXcWriter& writer) { WriteSubItems(writer); }, hasSubItems);
}

// The list goes out as a single class entry, or as no entry when there is none. ReadSubItems
// relies on the class stored there to make the right kind of list.
void TXcBaseDataItem::WriteSubItems(TXcWriter& writer) {
  TXcPtr<IXcDataItems> sub = SubItemsOf(this);
  auto* list = sub ? dynamic_cast<TPersistent*>(sub->ImplementingObject()) : nullptr;
  XcWriteClassEntries(writer, list ? std::vector<TPersistent*>{list} : std::vector<TPersistent*>{});
}

void TXcBaseDataItem::ReadSubItems(TXcReader& reader) {
  // Lists made or dropped during the read may take and release references to this item as their
  // parent, so the item is held until the read ends.
  TXcHold hold(this);
  XcReadClassEntries(reader, TXcBaseDataItems::StaticClass(), [this](const TXcClass& cls) -> TPersistent* {
    // A class without a NewList maker cannot be built as a sub-item list, so the read stops before
    // the present list is touched.
    if (!cls.NewList) XcReadError("Invalid class type");
    TXcBaseDataItemSubItems* link = SubItemsLink();
    if (link && link->List()) {
      auto* current = dynamic_cast<TPersistent*>(link->List()->ImplementingObject());
      if (!current || &current->ClassType() != cls.Info) {
        // A list of another class gives way to the stored one.
        RemoveExtension(link);
        link = nullptr;
      }
    }
    if (!link) {
      // The result is not needed: TXcBaseDataItems::AfterConstruction attaches the new list to its
      // parent through a link, which SubItemsLink then finds. The check that follows catches a
      // list that did not attach itself.
      cls.NewList(this);
      link = SubItemsLink();
    }
    if (!link || !link->List()) XcReadError("Invalid class type");
    return dynamic_cast<TPersistent*>(link->List()->ImplementingObject());
  });
}

// ---- Extensions of items and lists ---------------------------------------------

LEXARO_CLASS_IMPL(TXcDataItemAggregatedObject, TAggregatedPersistentEx) {}
LEXARO_CLASS_IMPL(TXcDataItemsAggregatedObject, TAggregatedPersistentEx) {}

// The extension's own interfaces come first. An exception is turned into E_NOINTERFACE, since a
// COM call must report failure through its HRESULT.
HRESULT TXcDataItemAggregatedObject::QueryInterface(REFIID iid, void** obj) {
  if (!obj) return E_POINTER;
  *obj = nullptr;
  try {
    if (LookupInterface(iid, obj)) return S_OK;
  } catch (...) {
    return E_NOINTERFACE;
  }
  // The host must not be asked for this one: it could answer with the hook of a different
  // extension, and this extension would seem to have a hook it lacks.
  if (IsEqualIID(iid, __uuidof(IXcDataExtensionHook))) return E_NOINTERFACE;
  return TAggregatedPersistentEx::QueryInterface(iid, obj);
}

TXcPtr<IXcDataItem> TXcDataItemAggregatedObject::HostItem() const { return XcQuery<IXcDataItem>(HostObject()); }

TXcPtr<IXcDataItems> TXcDataItemsAggregatedObject::HostList() const { return XcQuery<IXcDataItems>(HostObject()); }

LEXARO_CLASS_IMPL(TXcBaseDataItemSubItems, TXcDataItemAggregatedObject) {}

TXcBaseDataItemSubItems::TXcBaseDataItemSubItems(TExtensibleInterfacedPersistent* host, IXcDataItems* list)
    : TXcDataItemAggregatedObject(host), FList(list) {}

// The list's back pointer is cleared before the reference is dropped. Reset may destroy the list,
// and its destructor would otherwise find FLink still set and try to remove this link while it is
// already being destroyed.
TXcBaseDataItemSubItems::~TXcBaseDataItemSubItems() {
  if (FList)
    if (auto* list = dynamic_cast<TXcBaseDataItems*>(FList->ImplementingObject())) list->FLink = nullptr;
  FList.Reset();
}

// The link's own interfaces win over the list's. IUnknown is never taken from the list, because
// COM identity rests on that pointer and the list is a different object from the item.
bool TXcBaseDataItemSubItems::LookupInterface(REFIID iid, void** obj) {
  if (TXcDataItemAggregatedObject::LookupInterface(iid, obj)) return true;
  if (!FList || IsEqualIID(iid, IID_IUnknown)) return false;
  auto* list = dynamic_cast<TExtensibleInterfacedPersistent*>(FList->ImplementingObject());
  return list && list->LookupInterface(iid, obj);
}

// ---- TXcBaseDataItems -------------------------------------------------------------

LEXARO_CLASS_IMPL(TXcBaseDataItems, TExtensibleInterfacedPersistent) {}

TXcBaseDataItems::TXcBaseDataItems() = default;

TXcBaseDataItems::TXcBaseDataItems(IXcDataProvider* provider) : FProvider(provider) {}

// The provider is taken over once, from the list that owns the parent; a parent outside a list
// leaves it null. FParentRef is set only if that list counts references, while FParent serves
// ParentItem in both cases.
TXcBaseDataItems::TXcBaseDataItems(IXcDataItem* parent) {
  TXcPtr<IXcDataItems> parentOwner = parent ? parent->OwnerItems() : nullptr;
  if (parentOwner) FProvider = parentOwner->OwnerProvider();
  FParent = parent;
  if (parentOwner && parentOwner->CountsReferences()) FParentRef = TXcPtr<IXcDataItem>(parent);
}

TXcBaseDataItems::~TXcBaseDataItems() {
  if (FLink) {
    // The link holds this list: take it out of its item without letting its
    // reference destroy the list a second time.
    TXcBaseDataItemSubItems* link = FLink;
    // Cleared first so that nothing reached from the removal below can follow FLink back into this
    // half-destroyed list.
    FLink = nullptr;
    if (link->List().Get() == static_cast<IXcDataItems*>(this)) link->ForgetList();
    if (link->HostObject()) link->HostObject()->RemoveExtension(link);
  }
}

// The link takes a reference to this list through virtual calls, so it is made after the
// constructors have run. If the parent's implementing object cannot carry extensions, FLink stays
// null and the list is not attached.
void TXcBaseDataItems::AfterConstruction() {
  if (FParent) {
    auto* host = dynamic_cast<TExtensibleInterfacedPersistent*>(FParent->ImplementingObject());
    if (host) FLink = XcNew<TXcBaseDataItemSubItems>(host, static_cast<IXcDataItems*>(this));
  }
  TExtensibleInterfacedPersistent::AfterConstruction();
}

bool TXcBaseDataItems::LookupInterface(REFIID iid, void** obj) {
  if (IsEqualIID(iid, __uuidof(IXcDataItems))) {
    *obj = static_cast<IXcDataItems*>(this);
    AddRef();
    return true;
  }
  if (IsEqualIID(iid, __uuidof(IXcDataIdFinder))) {
    *obj = static_cast<IXcDataIdFinder*>(this);
    AddRef();
    return true;
  }
  return TExtensibleInterfacedPersistent::LookupInterface(iid, obj);
}

// Either slash separates segments, and letter case is ignored. For "A/B", item A is found here and
// B in A's sub-items. A segment ".." moves to the list holding the parent item, and fails in a
// list without a parent. An empty path, or one ending in "..", gives null because no item is named
// last.
TXcPtr<IXcDataItem> TXcBaseDataItems::FindItemByPath(const std::string& path) {
  TXcPtr<IXcDataItems> current(static_cast<IXcDataItems*>(this));
  std::string rest = path;
  while (current && !rest.empty()) {
    size_t sep = rest.find_first_of("\\/");
    std::string segment = sep == std::string::npos ? rest : rest.substr(0, sep);
    rest = sep == std::string::npos ? std::string() : rest.substr(sep + 1);
    TXcPtr<IXcDataItem> parent = current->ParentItem();
    if (segment == "..") {
      if (!parent) return nullptr;
      current = parent->OwnerItems();
      continue;
    }
    // An empty segment in a sub-item list jumps to the provider's root list, so "/A" looks for A
    // at the root. Within "A//B" the doubled slash does the same after A, and B is then sought at
    // the root.
    if (segment.empty() && parent) {
      TXcPtr<IXcDataProvider> provider = current->OwnerProvider();
      current = provider ? provider->RootItemList() : nullptr;
      continue;
    }
    TXcPtr<IXcDataItem> match;
    // The search runs backwards, so of several items with the same ID the last one is taken.
    for (int i = current->ItemCount(); i-- > 0 && !match;) {
      TXcPtr<IXcDataItem> item = current->ItemAt(i);
      if (item && SameText(item->ReadId(), segment)) match = item;
    }
    if (!match) continue; // passed over: the next segment is looked up here
    if (rest.empty()) return match;
    current = SubItemsOf(match.Get());
  }
  return nullptr;
}

// With indexes 2 and 0 this takes item 2 here, then item 0 of its sub-items. An empty path gives
// null, as does a step into an item without sub-items; how a bad index is treated is up to ItemAt.
TXcPtr<IXcDataItem> TXcBaseDataItems::FindItemByIndexPath(const std::vector<int>& indexes) {
  TXcPtr<IXcDataItems> current(static_cast<IXcDataItems*>(this));
  TXcPtr<IXcDataItem> item;
  for (size_t i = 0; i < indexes.size(); ++i) {
    if (!current) return nullptr;
    item = current->ItemAt(indexes[i]);
    if (i + 1 < indexes.size()) current = SubItemsOf(item.Get());
  }
  return item;
}

// The ID is first tried as a path from this list, so slashes in it act as separators. Only then
// are the sub-item lists searched, depth first and from the last item back; a sub-list without
// IXcDataIdFinder is skipped.
TXcPtr<IXcDataItem> TXcBaseDataItems::FindById(const TXcDataItemID& id, bool recursive) {
  TXcPtr<IXcDataItem> found = FindItemByPath(id);
  if (found || !recursive) return found;
  for (int i = ItemCount(); i-- > 0;) {
    TXcPtr<IXcDataItem> item = ItemAt(i);
    if (TXcPtr<IXcDataIdFinder> finder = XcQuery<IXcDataIdFinder>(SubItemsOf(item.Get())))
      if ((found = finder->FindById(id, true))) return found;
  }
  return nullptr;
}

void TXcBaseDataItems::ContextClosing(IXcDataContext* context) {
  XcTellExtensionsContextClosing(this, context);
  for (int i = 0; i < ItemCount(); ++i)
    if (TXcPtr<IXcDataItem> item = ItemAt(i)) item->ContextClosing(context);
}

// The class is looked up by name in the registry, since an item of an unregistered class could not
// be made again when read. WriteItems leaves such items out without an error.
bool TXcBaseDataItems::IsStreamedItem(IXcDataItem* item) {
  auto* obj = item ? dynamic_cast<TPersistent*>(item->ImplementingObject()) : nullptr;
  const TXcClass* cls = obj ? FindXcClass(obj->ClassName()) : nullptr;
  return cls && cls->InheritsFrom(TXcBaseDataItem::StaticClass());
}

void TXcBaseDataItems::DefineXcProperties(TXcFiler& filer) {
  TExtensibleInterfacedPersistent::DefineXcProperties(filer);
  filer.DefineProperty(
      "Items", [this](TXcReader& reader) { ReadItems(reader); }, [this](TXcWriter& writer) { WriteItems(writer); },
      true);
}

void TXcBaseDataItems::WriteItems(TXcWriter& writer) {
  std::vector<TPersistent*> streamed;
  for (int i = 0; i < ItemCount(); ++i) {
    TXcPtr<IXcDataItem> item = ItemAt(i);
    if (IsStreamedItem(item.Get())) streamed.push_back(dynamic_cast<TPersistent*>(item->ImplementingObject()));
  }
  XcWriteClassEntries(writer, streamed);
}

void TXcBaseDataItems::ReadItems(TXcReader& reader) {
  XcReadClassEntries(reader, TXcBaseDataItem::StaticClass(), [this](const TXcClass& cls) -> TPersistent* {
    if (!cls.NewItem) XcReadError("Invalid class type");
    TXcBaseDataItem* item = cls.NewItem(static_cast<IXcDataItems*>(this));
    try {
      // The list takes the item over here. If it refuses, nobody owns the new object, so it is
      // freed before the exception goes on.
      InternalAdd(item->AsItem());
    } catch (...) {
      TExtensibleInterfacedPersistent::Free(item);
      throw;
    }
    return item;
  });
}

// ---- TXcDataItemsList -------------------------------------------------------------

LEXARO_CLASS_IMPL(TXcDataItemsList, TXcBaseDataItems) {}

// FItems holds plain pointers, so the vector's own destruction would leave every item object
// behind.
TXcDataItemsList::~TXcDataItemsList() { ClearObjects(); }

TXcPtr<IXcDataItem> TXcDataItemsList::ItemAt(int index) {
  if (index < 0 || index >= ItemCount()) throw EListError("List index out of bounds (%d)", {index});
  return TXcPtr<IXcDataItem>(FItems[static_cast<size_t>(index)]->AsItem());
}

// Takes ownership of the object, which must derive from TXcBaseDataItem. The same item must not be
// added twice, because each entry is destroyed separately.
void TXcDataItemsList::InternalAdd(IXcDataItem* item) {
  auto* obj = item ? dynamic_cast<TXcBaseDataItem*>(item->ImplementingObject()) : nullptr;
  if (!obj) throw EXcDataItems("Item cannot be added");
  FItems.push_back(obj);
}

int TXcDataItemsList::IndexOfObject(const TXcBaseDataItem* item) const {
  for (size_t i = FItems.size(); i-- > 0;)
    if (FItems[i] == item) return static_cast<int>(i);
  return -1;
}

void TXcDataItemsList::DeleteObject(int index) {
  if (index < 0 || index >= ItemCount()) throw EListError("List index out of bounds (%d)", {index});
  TXcBaseDataItem* item = FItems[static_cast<size_t>(index)];
  // The entry goes before the object does, so code run by the item's destruction finds no dangling
  // pointer in the list.
  FItems.erase(FItems.begin() + index);
  TExtensibleInterfacedPersistent::Free(item);
}

// Works from the last item back and removes each entry before deleting its object. The vector is
// looked at afresh on each pass, so no index or iterator has to survive a destructor.
void TXcDataItemsList::ClearObjects() {
  while (!FItems.empty()) {
    TXcBaseDataItem* item = FItems.back();
    FItems.pop_back();
    delete item; // whatever still counts it, it goes with its list
  }
}

// ---- List editor -------------------------------------------------------------------

LEXARO_CLASS_IMPL(TXcBaseDataItemsManagement, TXcDataItemsAggregatedObject) {}
LEXARO_CLASS_IMPL(TXcBaseDataItemsListManagement, TXcBaseDataItemsManagement) {}

bool TXcBaseDataItemsManagement::LookupInterface(REFIID iid, void** obj) {
  if (IsEqualIID(iid, __uuidof(IXcDataItemsEditor))) {
    *obj = static_cast<IXcDataItemsEditor*>(this);
    AddRef();
    return true;
  }
  return TXcDataItemsAggregatedObject::LookupInterface(iid, obj);
}

TXcDataItemsList& TXcBaseDataItemsListManagement::List() const {
  auto* list = dynamic_cast<TXcDataItemsList*>(HostObject());
  if (!list) throw EXcDataItems("The editor's host is not an item list");
  return *list;
}

// The list is the source before the change and the new item after it. If the provider throws from
// NotifyChanging, nothing has been added yet.
TXcPtr<IXcDataItem> TXcBaseDataItemsListManagement::AddItem(IXcDataItem* item) {
  TXcDataItemsList& list = List();
  TXcPtr<IXcDataProvider> provider = list.OwnerProvider();
  if (provider) provider->NotifyChanging(xcrItemAdded, list.AsItems());
  list.InternalAdd(item);
  if (provider) provider->NotifyChanged(xcrItemAdded, item);
  return TXcPtr<IXcDataItem>(item);
}

TXcPtr<IXcDataItem> TXcBaseDataItemsListManagement::NewItem() {
  throw EXcDataItems("This list makes no new items of its own");
}

// Items are not asked CanDelete here, unlike in DeleteItem and RemoveItem.
void TXcBaseDataItemsListManagement::ClearItems() {
  TXcDataItemsList& list = List();
  TXcPtr<IXcDataProvider> provider = list.OwnerProvider();
  if (provider) provider->NotifyChanging(xcrItemsChanged, list.AsItems());
  list.ClearObjects();
  if (provider) provider->NotifyChanged(xcrItemsChanged, list.AsItems());
}

// A bad index raises in ItemAt, and a refusing item raises before the provider hears of anything.
// The closing notification has a null source because the item no longer exists by then.
void TXcBaseDataItemsListManagement::DeleteItem(int index) {
  TXcDataItemsList& list = List();
  IXcDataItem* item = list.ItemAt(index).Get(); // the list owns it: no count is held
  if (!item) return;
  if (!item->CanDelete()) throw EXcDataItems("Item cannot be deleted");
  TXcPtr<IXcDataProvider> provider = list.OwnerProvider();
  if (provider) provider->NotifyChanging(xcrItemDeleted, item);
  list.DeleteObject(index);
  if (provider) provider->NotifyChanged(xcrItemDeleted, nullptr);
}

void TXcBaseDataItemsListManagement::RemoveItem(TXcPtr<IXcDataItem>& item) {
  if (!item) return;
  if (!item->CanDelete()) throw EXcDataItems("Item cannot be deleted");
  TXcDataItemsList& list = List();
  auto* obj = dynamic_cast<TXcBaseDataItem*>(item->ImplementingObject());
  int index = obj ? list.IndexOfObject(obj) : -1;
  if (!obj || index < 0) throw EXcDataItems("Item is not in this list");
  // The caller's reference is taken over; any other reference keeps the item.
  obj->HoldReference();
  item.Reset();
  // Only the hold taken above should be left, which makes the count 1. A count of 2 means one more
  // counted reference exists, and the item stays in the list.
  if (obj->RefCount() != 1) {
    // The caller gets its reference back before the hold ends, so the item is never without either
    // of them.
    item = TXcPtr<IXcDataItem>(obj->AsItem());
    obj->ReleaseHold();
    throw EXcDataItems("Item is still in use");
  }
  TXcPtr<IXcDataProvider> provider = list.OwnerProvider();
  try {
    if (provider) provider->NotifyChanging(xcrItemDeleted, obj->AsItem());
  } catch (...) {
    obj->ReleaseHold();
    throw;
  }
  obj->ReleaseHold();
  // The index is looked up again because the provider's reaction to NotifyChanging may have moved
  // the item.
  list.DeleteObject(list.IndexOfObject(obj));
  if (provider) provider->NotifyChanged(xcrItemDeleted, nullptr);
}
