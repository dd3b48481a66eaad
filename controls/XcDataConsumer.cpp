/*
 * Connects a host component to a data provider and one of its contexts, and keeps a set of service
 * objects that match what the provider offers. Switching provider or context runs in a fixed
 * order: services are warned, the reference is replaced, unsuitable services are removed and new
 * ones created, and then the change is reported. Provider notifications come in through the
 * consumer and are passed to each service. One service holds the selected item; another flattens
 * the item tree into rows that store an id, a level and flags. Values set while the host is
 * loading are parked and applied later as fixups.
 */
#include "controls/XcDataConsumer.h"

#include <algorithm>

#include "platform/gui/Controls.h"
#include "platform/rtl/SysUtils.h"

// Raised by SetItem when the provider cannot look items up by id.
LEXARO_EXCEPTION(EIntfCastError, Exception);

namespace {
TXcPtr<IXcDataItems> ConsumedSubItems(IXcDataItem* item) { return XcQuery<IXcDataItems>(item); }
} // namespace

// ---- TXcDataConsumer --------------------------------------------------------------

LEXARO_CLASS_IMPL(TXcDataConsumer, TExtensibleInterfacedPersistent) {
  // The getter is not const, so the const_cast lets the property reader call it.
  props.String(
      "Context", [](const TXcDataConsumer& c) { return const_cast<TXcDataConsumer&>(c).Context(); },
      &TXcDataConsumer::SetContext);
}

// Repeated attributes are dropped and the first order is kept: {3, 1, 3} is stored as {3, 1}.
TXcDataConsumer::TXcDataConsumer(TComponent* host, const std::vector<int>& attributes) : FHost(host) {
  for (int attr : attributes)
    if (std::find(FAttributes.begin(), FAttributes.end(), attr) == FAttributes.end()) FAttributes.push_back(attr);
}

// The handlers are cleared first, because SetProvider(nullptr) reports changes and would otherwise
// call them with a half-destroyed consumer. Disconnecting also removes this object from the
// provider's listeners.
TXcDataConsumer::~TXcDataConsumer() {
  OnAfterChange = nullptr;
  OnProviderNotifyBefore = nullptr;
  OnProviderNotifyAfter = nullptr;
  OnServiceCreated = nullptr;
  OnChooseServiceClass = nullptr;
  try {
    SetProvider(nullptr);
  } catch (...) {
    // a destructor lets nothing out; the provider is dropped below anyway
  }
  // If SetProvider threw, these members may still hold references, so each is released here as
  // well.
  FProvider = nullptr;
  FContext = nullptr;
  FHubs.clear();
  ClearExtensions();
}

bool TXcDataConsumer::LookupInterface(REFIID iid, void** obj) {
  void* found = nullptr;
  if (IsEqualIID(iid, __uuidof(IXcDataConsumerLinks)))
    found = static_cast<IXcDataConsumerLinks*>(this);
  else if (IsEqualIID(iid, __uuidof(IXcDataConsumerSource)))
    found = static_cast<IXcDataConsumerSource*>(this);
  else if (IsEqualIID(iid, __uuidof(IXcDataChangeListener)))
    found = static_cast<IXcDataChangeListener*>(this);
  else if (IsEqualIID(iid, __uuidof(IXcDataConsumer)))
    found = static_cast<IXcDataConsumer*>(this);
  if (found) {
    *obj = found;
    return true; // not counted
  }
  return TExtensibleInterfacedPersistent::LookupInterface(iid, obj);
}

bool TXcDataConsumer::HasAttribute(int attr) {
  return std::find(FAttributes.begin(), FAttributes.end(), attr) != FAttributes.end();
}

// A consumer without a host counts as not loading, so nothing is parked for it.
bool TXcDataConsumer::HostLoading() const { return FHost && (FHost->ComponentState() & csLoading); }

// Counts just the extensions that are consumer services. Services applies the same filter, so the
// two must change together or the index loops go wrong.
int TXcDataConsumer::ServiceCount() const {
  int count = 0;
  for (int i = 0; i < ExtensionCount(); ++i)
    if (dynamic_cast<TXcDataConsumerAggregatedObject*>(Extensions(i))) ++count;
  return count;
}

// The index counts services, not extensions: with extensions {other, A, B}, Services(1) passes
// over the first, lowers the index to 0 at A and returns B. An index past the end gives null.
TXcDataConsumerAggregatedObject* TXcDataConsumer::Services(int index) const {
  for (int i = 0; i < ExtensionCount(); ++i)
    if (auto* s = dynamic_cast<TXcDataConsumerAggregatedObject*>(Extensions(i)))
      if (index-- == 0) return s;
  return nullptr;
}

// Requested fixups wait until the host has finished loading, but a service marked
// LoadedWithoutProvider makes them due at once.
bool TXcDataConsumer::ServiceFixupsDue() const {
  if (FServiceFixups && !HostLoading()) return true;
  for (int i = 0; i < ServiceCount(); ++i)
    if (Services(i)->LoadedWithoutProvider) return true;
  return false;
}

bool TXcDataConsumer::Loading() { return ServiceFixupsDue() || PendingContextApplicable(); }

void TXcDataConsumer::ApplyFixups() {
  for (int i = 0; i < ServiceCount(); ++i) Services(i)->ApplyFixup();
  // Cleared after the loop, so the request stays open if a service throws.
  FServiceFixups = false;
}

// Asks each service through keep whether it survives the switch; survivors get the after call and
// the rest are removed. A service marked LoadedWithoutProvider stays without being asked, because
// it holds settings made before there was a provider.
void TXcDataConsumer::SwitchServices(bool (TXcDataConsumerAggregatedObject::*keep)(),
                                     void (TXcDataConsumerAggregatedObject::*after)()) {
  for (int i = 0; i < ServiceCount();) {
    TXcDataConsumerAggregatedObject* service = Services(i);
    if (service->LoadedWithoutProvider || (service->*keep)()) {
      (service->*after)();
      ++i;
    } else {
      // The index stays put here, since the next service moves into the freed position.
      RemoveExtension(service);
    }
  }
  // Comes after the removals, so that a class whose old service was just dropped can be created
  // afresh.
  UpdateServices();
}

// Setting the same provider again does nothing. Otherwise the listener moves from the old provider
// to the new one, a context is chosen, the services are switched, and hubs and the host are told
// last, when the new state is complete.
void TXcDataConsumer::SetProvider(IXcDataProvider* provider) {
  if (XcSameObject(provider, FProvider.Get())) return;
  ReportChanging(xccProvider);
  if (FProvider) FProvider->RemoveChangeListener(AsListener());
  // While fixups are pending, the services are neither warned nor switched, so the settings they
  // loaded are not thrown away.
  if (!FixupsPending())
    for (int i = 0; i < ServiceCount(); ++i) Services(i)->BeforeProviderSwitch();
  FProvider = TXcPtr<IXcDataProvider>(provider);
  if (FProvider) FProvider->AddChangeListener(AsListener());
  // A context name parked during loading wins over the default, which is the provider's first
  // context, or none if it has no contexts.
  if (PendingContextApplicable()) {
    std::string name = FPendingContext;
    SetContext(name);
    // Cleared after SetContext has returned, so a failed lookup leaves the name parked.
    FPendingContext.clear();
  } else {
    TXcPtr<IXcDataContextList> contexts = XcQuery<IXcDataContextList>(FProvider);
    if (contexts && contexts->ContextCount() > 0)
      SelectContextRef(contexts->ContextAt(0).Get());
    else
      SelectContextRef(nullptr);
  }
  if (!FixupsPending())
    SwitchServices(&TXcDataConsumerAggregatedObject::KeepsOnProviderChange,
                   &TXcDataConsumerAggregatedObject::AfterProviderSwitch);
  // Loops over a copy, because a hub may detach itself in the call and change FHubs.
  if (!Loading())
    for (auto hubs = FHubs; auto& hub : hubs) hub->HubProviderChanged(this);
  if (ServiceFixupsDue()) ApplyFixups();
  ViewChangedBy(nullptr);
  ReportChanged(xccProvider);
}

TXcDataContextID TXcDataConsumer::Context() { return FContext ? FContext->ContextName() : TXcDataContextID(); }

// The first context is what SetProvider picks by default, so the name needs storing just when
// another one, or none, is selected.
bool TXcDataConsumer::IsContextStored() {
  TXcPtr<IXcDataContextList> contexts = XcQuery<IXcDataContextList>(FProvider);
  if (!contexts || contexts->ContextCount() == 0) return false;
  return !XcSameObject(contexts->ContextAt(0).Get(), FContext.Get());
}

// Selects a context by name. An empty name deselects, and an unknown name throws and leaves the
// current context in place.
void TXcDataConsumer::SetContext(const TXcDataContextID& name) {
  if (name == Context()) return;
  if (!FProvider) {
    // During loading the context can be read before the provider, so the name is kept until a
    // provider arrives.
    if (HostLoading()) {
      FPendingContext = name;
      return;
    }
    throw EXcDataConsumer("You must specify a provider before setting the context");
  }
  if (name.empty()) {
    SelectContextRef(nullptr);
    return;
  }
  TXcPtr<IXcDataContextList> contexts = XcQuery<IXcDataContextList>(FProvider);
  if (!contexts) throw EXcDataConsumer("Provider does not support contexts");
  TXcPtr<IXcDataContext> context = contexts->FindContext(name);
  if (!context) throw EXcDataConsumer("Provider has no context named \"%s\"", {name});
  SelectContextRef(context.Get());
}

void TXcDataConsumer::SelectContextRef(IXcDataContext* context) {
  if (XcSameObject(context, FContext.Get())) return;
  // The context must belong to the current provider, traced through its owner list. The check runs
  // before anything is reported, so a refused context leaves no trace.
  if (context) {
    TXcPtr<IXcDataContextList> owner = context->OwnerList();
    TXcPtr<IXcDataProvider> provider = owner ? owner->ListProvider() : nullptr;
    if (!XcSameObject(provider.Get(), FProvider.Get()))
      throw EXcDataConsumer("The specified context is not part of the same provider");
  }
  ReportChanging(xccContext);
  // Same pattern as in SetProvider: warn the services, replace the reference, then keep or drop
  // each one.
  if (!FixupsPending())
    for (int i = 0; i < ServiceCount(); ++i) Services(i)->BeforeContextSwitch();
  FContext = TXcPtr<IXcDataContext>(context);
  if (!FixupsPending())
    SwitchServices(&TXcDataConsumerAggregatedObject::KeepsOnContextChange,
                   &TXcDataConsumerAggregatedObject::AfterContextSwitch);
  ReportChanged(xccContext);
}

// Makes this consumer and its context the active ones on the provider. Needs a provider, which the
// callers check. If the context is refused, the consumer is taken off again, so the two are set
// together or not at all.
void TXcDataConsumer::UseConsumerAndContext() {
  FProvider->UseConsumer(AsConsumer());
  try {
    FProvider->UseContext(FContext.Get());
  } catch (...) {
    FProvider->DropConsumer();
    throw;
  }
}

// Undoes UseConsumerAndContext. The active consumer is remembered first, so it can be put back if
// dropping the context fails.
void TXcDataConsumer::DropConsumerAndContext() {
  TXcPtr<IXcDataConsumer> saved = FProvider->ActiveConsumer();
  FProvider->DropConsumer();
  try {
    FProvider->DropContext();
  } catch (...) {
    FProvider->UseConsumer(saved.Get());
    throw;
  }
}

// Does nothing without a provider. Each call needs a matching EndAccess, with the provider
// unchanged in between, because both act on whatever FProvider holds at that moment.
void TXcDataConsumer::BeginAccess() {
  if (FProvider) UseConsumerAndContext();
}

void TXcDataConsumer::EndAccess() {
  if (FProvider) DropConsumerAndContext();
}

// Brings the services in line with the classes the provider offers. Existing ones are left alone
// and keep their state; without a provider every extension goes.
void TXcDataConsumer::UpdateServices() {
  if (!FProvider) {
    ClearExtensions();
    return;
  }
  TXcServiceClasses classes;
  // The provider is asked with this consumer and context active, and they are dropped again on
  // both the normal and the failing path.
  UseConsumerAndContext();
  try {
    classes = FProvider->ServiceClasses();
  } catch (...) {
    DropConsumerAndContext();
    throw;
  }
  DropConsumerAndContext();
  for (const TXcClass* cls : classes) {
    if (!cls || IndexOfExtensionClass(*cls->Info) >= 0) continue;
    const TXcClass* chosen = cls;
    // The handler may swap the class or set it to null, which skips the service.
    if (OnChooseServiceClass) OnChooseServiceClass(this, chosen);
    if (!chosen || !chosen->NewExtension) continue;
    TAggregatedPersistentEx* service = chosen->NewExtension(this);
    if (OnServiceCreated) OnServiceCreated(this, service);
  }
  // Attribute 3 adds a row list that does not depend on the provider's classes, unless one is
  // already there.
  if (HasAttribute(3) && IndexOfExtensionClass(TXcDataConsumerViewList::StaticClass()) < 0) {
    const TXcClass* chosen = &XcExtensionClass<TXcDataConsumerViewList>();
    if (OnChooseServiceClass) OnChooseServiceClass(this, chosen);
    if (chosen && chosen->NewExtension)
      if (auto* service = dynamic_cast<TXcDataConsumerAggregatedObject*>(chosen->NewExtension(this)))
        ServiceAdded(service);
  }
}

// The created event runs before the rebuild, so a handler can adjust the row list before it is
// filled.
void TXcDataConsumer::ServiceAdded(TXcDataConsumerAggregatedObject* service) {
  if (OnServiceCreated) OnServiceCreated(this, service);
  if (auto* rows = dynamic_cast<TXcCustomDataConsumerViewList*>(service)) rows->Rebuild();
}

// The context goes first, because a fixup may look up an item that exists just in that context.
void TXcDataConsumer::AfterLoad() {
  if (!FPendingContext.empty()) {
    std::string name = FPendingContext;
    SetContext(name);
    FPendingContext.clear();
  }
  if (FServiceFixups) ApplyFixups();
}

void TXcDataConsumer::ReportChanging(int reason) {
  if (OnBeforeChange) OnBeforeChange(this, reason);
}

// A host that is a control is repainted before the handler runs.
void TXcDataConsumer::ReportChanged(int reason) {
  if (auto* control = dynamic_cast<TControl*>(FHost)) control->Invalidate();
  if (OnAfterChange) OnAfterChange(this, reason);
}

// Tells the services about a view change, leaving out the one that caused it; null means that all
// are told. The host hears of it even if a service throws, so it does not go on showing the old
// view.
void TXcDataConsumer::ViewChangedBy(TXcDataConsumerAggregatedObject* service) {
  try {
    for (int i = 0; i < ServiceCount(); ++i)
      if (Services(i) != service) Services(i)->OtherViewChanged(service);
  } catch (...) {
    ReportChanged(xccView);
    throw;
  }
  ReportChanged(xccView);
}

// The services learn of the selection before the item's own command runs, so they are up to date
// if the command changes something.
void TXcDataConsumer::ReportItemSelected(IXcDataItem* item) {
  for (int i = 0; i < ServiceCount(); ++i) Services(i)->ItemWasSelected(item);
  if (TXcPtr<IXcDataItemCommand> command = XcQuery<IXcDataItemCommand>(item)) command->RunCommand(FHost);
}

void TXcDataConsumer::BeforeProviderChange(IXcDataProvider* provider, int reason, IUnknown* source) {
  if (OnProviderNotifyBefore) OnProviderNotifyBefore(provider, reason, source);
  for (int i = 0; i < ServiceCount(); ++i) Services(i)->ProviderNotifyBefore(provider, reason, source);
  // Last, so that the handler and the services still find the provider attached when they hear
  // that it is going away.
  if (reason == xcrProviderDestroying) SetProvider(nullptr);
}

void TXcDataConsumer::AfterProviderChange(IXcDataProvider* provider, int reason, IUnknown* source) {
  if (OnProviderNotifyAfter) OnProviderNotifyAfter(provider, reason, source);
  for (int i = 0; i < ServiceCount(); ++i) Services(i)->ProviderNotifyAfter(provider, reason, source);
  // A full refresh may affect anything, so all services must update their view; for other reasons
  // each service has already reacted in the loop above.
  if (reason == xcrFullRefresh)
    ViewChangedBy(nullptr);
  else
    ReportChanged(xccData);
}

void TXcDataConsumer::LinkedItemChanged(IXcDataConsumerHub* hub, IXcDataItem* item) {
  for (int i = 0; i < ServiceCount(); ++i) Services(i)->LinkedItemChanged(hub, item);
}

void TXcDataConsumer::HubAttached(IXcDataConsumerHub* hub) { FHubs.emplace_back(hub); }

// Removes a single entry, so a hub attached twice must detach twice.
void TXcDataConsumer::HubDetached(IXcDataConsumerHub* hub) {
  for (auto it = FHubs.begin(); it != FHubs.end(); ++it)
    if (XcSameObject(it->Get(), hub)) {
      FHubs.erase(it);
      return;
    }
}

// ---- Services ----------------------------------------------------------------------

LEXARO_CLASS_IMPL(TXcDataConsumerAggregatedObject, TAggregatedPersistentEx) {}

void TXcDataConsumerAggregatedObject::ReportChange(int reason) {
  TXcDataConsumer* consumer = HostConsumerObject();
  // A change made with no provider marks the service, and SwitchServices then keeps it when a
  // provider is set.
  LoadedWithoutProvider = !consumer->Provider();
  consumer->ReportChanged(reason);
}

void TXcDataConsumerAggregatedObject::ReportViewChange() { HostConsumerObject()->ViewChangedBy(this); }

// Sets both the consumer's flag, which waits for loading to end, and the service's own mark, which
// protects it from removal.
void TXcDataConsumerAggregatedObject::RequestFixup() {
  HostConsumerObject()->SetServiceFixups();
  LoadedWithoutProvider = true;
}

TXcPtr<IXcDataConsumer> TXcDataConsumerAggregatedObject::HostConsumer() const {
  return TXcPtr<IXcDataConsumer>(HostConsumerObject()->AsConsumer());
}

// With a selected item the view starts at that item's sub-items; otherwise it starts at the
// provider's own items. The result is null if the selected item has no sub-item list, and the view
// is then empty.
TXcPtr<IXcDataItems> TXcDataConsumerAggregatedObject::RootItemsForView() {
  TXcDataConsumer* consumer = HostConsumerObject();
  if (TXcPtr<IXcDataConsumerSelection> selection = XcQuery<IXcDataConsumerSelection>(consumer->Unknown()))
    if (TXcPtr<IXcDataItem> selected = selection->ReadSelectedItem()) return ConsumedSubItems(selected.Get());
  return XcQuery<IXcDataItems>(consumer->Provider());
}

LEXARO_CLASS_IMPL(TXcDataConsumerItemSelect, TXcDataConsumerAggregatedObject) {
  props.String(
      "Item", [](const TXcDataConsumerItemSelect& s) { return const_cast<TXcDataConsumerItemSelect&>(s).Item(); },
      &TXcDataConsumerItemSelect::SetItem);
}

bool TXcDataConsumerItemSelect::LookupInterface(REFIID iid, void** obj) {
  if (IsEqualIID(iid, __uuidof(IXcDataConsumerSelection))) {
    *obj = static_cast<IXcDataConsumerSelection*>(this);
    AddRef();
    return true;
  }
  return TXcDataConsumerAggregatedObject::LookupInterface(iid, obj);
}

TXcDataItemID TXcDataConsumerItemSelect::Item() { return FSelected ? FSelected->ReadId() : TXcDataItemID(); }

// Selects by id. An empty id clears the selection, and an id that cannot be found throws without
// changing it.
void TXcDataConsumerItemSelect::SetItem(const TXcDataItemID& id) {
  if (id == Item()) return;
  if (id.empty()) {
    WriteSelectedItem(nullptr);
    return;
  }
  TXcDataConsumer* consumer = HostConsumerObject();
  if (!consumer->Provider()) {
    if (consumer->HostLoading()) {
      // The item cannot be looked up yet, so the id waits for ApplyFixup.
      FPendingId = id;
      RequestFixup();
      return;
    }
    throw EXcDataConsumer("You must specify a provider before setting the item");
  }
  consumer->WithAccess([&] {
    TXcPtr<IXcDataIdFinder> finder = XcQuery<IXcDataIdFinder>(consumer->Provider());
    if (!finder) throw EIntfCastError("Interface not supported");
    TXcPtr<IXcDataItem> found = finder->FindById(id, true);
    if (!found) throw EXcDataConsumer("Item not found in the selected context");
    WriteSelectedItem(found.Get());
  });
}

void TXcDataConsumerItemSelect::ApplyFixup() {
  std::string id = FPendingId;
  // Cleared before the call, because SetItem parks the id again if there is still no provider.
  FPendingId.clear();
  SetItem(id);
}

void TXcDataConsumerItemSelect::WriteSelectedItem(IXcDataItem* item) {
  if (XcSameObject(item, FSelected.Get())) return;
  FSelected = TXcPtr<IXcDataItem>(item);
  ReportViewChange();
}

// Drops the selection when the selected item or one of its ancestors is deleted. This has to
// happen in the before notification, while the tree can still answer the ancestor question.
void TXcDataConsumerItemSelect::ProviderNotifyBefore(IXcDataProvider*, int reason, IUnknown* source) {
  if (reason != xcrItemDeleted || !FSelected) return;
  TXcPtr<IXcDataItem> deleted = XcQuery<IXcDataItem>(source);
  if (!deleted) return;
  HostConsumerObject()->WithAccess([&] {
    if (XcSameObject(deleted.Get(), FSelected.Get()) || deleted->IsAncestorOf(FSelected.Get(), false))
      FSelected = nullptr;
  });
}

// ---- Row list ------------------------------------------------------------------------

TXcVisibility VisibilityOfItem(IXcDataItem* item) {
  if (!item) return 3;
  TXcVisibility state = 3;
  TXcPtr<IXcDataItems> owner = item->OwnerItems();
  TXcPtr<IXcDataProvider> provider = owner ? owner->OwnerProvider() : nullptr;
  TXcPtr<IXcDataConsumer> consumer = provider ? provider->ActiveConsumer() : nullptr;
  if (TXcPtr<IXcDataConsumerVisibility> v = XcQuery<IXcDataConsumerVisibility>(consumer)) state = v->ItemVisibility(item);
  if (state == 2 || state == 3)
    if (TXcPtr<IXcDataItemVisibility> own = XcQuery<IXcDataItemVisibility>(item)) state = own->OwnVisibility();
  return state;
}

LEXARO_CLASS_IMPL(TXcCustomDataConsumerViewList, TXcDataConsumerAggregatedObject) {
  props.Integer("LevelIndent", &TXcCustomDataConsumerViewList::GetLevelIndent,
                &TXcCustomDataConsumerViewList::SetLevelIndent);
}
LEXARO_CLASS_IMPL(TXcDataConsumerViewList, TXcCustomDataConsumerViewList) {}

TXcCustomDataConsumerViewList::TXcCustomDataConsumerViewList(TExtensibleInterfacedPersistent* host)
    : TXcDataConsumerAggregatedObject(host) {}

void TXcCustomDataConsumerViewList::AfterConstruction() {
  TXcDataConsumerAggregatedObject::AfterConstruction();
  // Without a provider there is nothing to list; the rows then come with a later Rebuild.
  if (HostConsumerObject() && HostConsumerObject()->Provider()) Rebuild();
}

bool TXcCustomDataConsumerViewList::LookupInterface(REFIID iid, void** obj) {
  if (IsEqualIID(iid, __uuidof(IXcDataConsumerRows))) {
    *obj = static_cast<IXcDataConsumerRows*>(this);
    AddRef();
    return true;
  }
  return TXcDataConsumerAggregatedObject::LookupInterface(iid, obj);
}

void TXcCustomDataConsumerViewList::SetLevelIndent(int value) {
  if (value == FLevelIndent) return;
  FLevelIndent = value;
  ReportChange(xccSetting);
}

void TXcCustomDataConsumerViewList::ClearRows() {
  while (RowCount() > 0) RemoveRowAt(0);
}

// Throws all rows away and reads them again, opened down to ExpandDepth. Earlier expansion by the
// user is lost. The view change is reported even if the list ends up empty.
void TXcCustomDataConsumerViewList::Rebuild() {
  ClearRows();
  TXcDataConsumer* consumer = HostConsumerObject();
  if (consumer->Provider()) {
    consumer->WithAccess([&] {
      if (TXcPtr<IXcDataItems> root = RootItemsForView()) {
        int at = 0;
        InsertRows(at, root.Get(), ExpandDepth());
      }
    });
  }
  ReportViewChange();
}

// Opens the ancestors of an item until it has a row. It climbs to the nearest ancestor that is
// shown and then expands on the way back down. Hidden items, items that already have a row and
// top-level items are left alone.
void TXcCustomDataConsumerViewList::RevealItem(IXcDataItem* item) {
  if (!item || VisibilityOfItem(item) == 0 || RowOfItem(item) >= 0) return;
  TXcPtr<IXcDataItems> owner = item->OwnerItems();
  TXcPtr<IXcDataItem> parent = owner ? owner->ParentItem() : nullptr;
  if (!parent) return;
  RevealItem(parent.Get());
  int row = RowOfItem(parent.Get());
  if (row < 0) return;
  // An open parent should already show the item, so its absence means that rows and data disagree.
  if (RowExpanded(row)) throw EXcDataConsumer("ViewList out of sync");
  ToggleRow(row);
}

// Tells which levels still have a line running past this row: bit k is set if a later row at level
// k follows before any row of a lower level. With levels 0, 1, 2, 1, 0, row 2 finds row 3 for bit
// 1 and row 4 for bit 0, so the mask is 3.
std::vector<uint32_t> TXcCustomDataConsumerViewList::RowLineMask(int row) {
  int level = RowLevel(row);
  if (level <= 0) return {};
  // One word holds 32 levels: level 32 needs one word, level 33 needs two.
  std::vector<uint32_t> mask(static_cast<size_t>((level - 1) / 32 + 1), 0);
  int next = row + 1;
  // Runs from the deepest level outwards, so next just moves forward and the rows below are walked
  // once.
  for (int k = level - 1; k >= 0; --k) {
    while (next < RowCount() && RowLevel(next) > k) ++next;
    if (next < RowCount() && RowLevel(next) == k) mask[static_cast<size_t>(k / 32)] |= 1u << (k % 32);
  }
  return mask;
}

// Handled before the deletion, while the item can still give the id that finds its row.
void TXcCustomDataConsumerViewList::ProviderNotifyBefore(IXcDataProvider*, int reason, IUnknown* source) {
  if (reason != xcrItemDeleted) return;
  TXcPtr<IXcDataItem> item = XcQuery<IXcDataItem>(source);
  if (!item) return;
  HostConsumerObject()->WithAccess([&] {
    int row = RowOfItem(item.Get());
    if (row >= 0) {
      DeleteRow(row);
      ReportViewChange();
    }
  });
}

// Handled after the addition, so expanding the parent reads a list that already contains the new
// item.
void TXcCustomDataConsumerViewList::ProviderNotifyAfter(IXcDataProvider*, int reason, IUnknown* source) {
  if (reason != xcrItemAdded) return;
  TXcPtr<IXcDataItem> item = XcQuery<IXcDataItem>(source);
  if (!item) return;
  HostConsumerObject()->WithAccess([&] {
    TXcPtr<IXcDataItems> owner = item->OwnerItems();
    TXcPtr<IXcDataItem> parent = owner ? owner->ParentItem() : nullptr;
    if (!parent) {
      AddChildRow(-1, item.Get());
      ReportViewChange();
      return;
    }
    int row = RowOfItem(parent.Get());
    if (row < 0 && ExpandForNewItems()) {
      RevealItem(parent.Get());
      row = RowOfItem(parent.Get());
    }
    // The parent is not shown, so neither is the new item; it appears when its ancestors are
    // opened.
    if (row < 0) return;
    if (RowExpanded(row)) {
      AddChildRow(row, item.Get());
      ReportViewChange();
    } else if (ExpandForNewItems()) {
      // ToggleRow ignores a row without the children flag, and a parent that was empty until now
      // does not have it yet.
      if (!RowHasChildren(row)) UpdateRowFlags(row, xcRowHasChildren | xcRowHasSubItems, xcRowHasChildren | xcRowHasSubItems);
      ToggleRow(row);
    }
  });
}

// ---- TXcDataConsumerViewList ----------------------------------------------------------

TXcDataConsumerViewList::TRow& TXcDataConsumerViewList::At(int row) {
  if (row < 0 || row >= RowCount()) throw EListError("List index out of bounds (%d)", {row});
  return FRows[static_cast<size_t>(row)];
}

// Sub-items means that the item has a list at all, children that the list is not empty. Hidden
// children count too, as visibility is not looked at here.
uint32_t TXcDataConsumerViewList::FlagsFor(IXcDataItem* item, uint32_t level) {
  uint32_t flags = level & xcRowLevelMask;
  if (TXcPtr<IXcDataItems> sub = ConsumedSubItems(item)) {
    flags |= xcRowHasSubItems;
    if (sub->ItemCount() > 0) flags |= xcRowHasChildren;
  }
  return flags;
}

// Inserts the visible items of a list at a position and moves at past the last row added. The row
// just above is taken as the parent, so at must lie directly below it, or be 0 for the top level.
// Depth 0 adds this level alone; a negative depth never reaches 0 and opens everything.
void TXcDataConsumerViewList::InsertRows(int& at, IXcDataItems* items, int expandLevels) {
  if (!items) return;
  int count = items->ItemCount();
  if (at < 0 || at > RowCount()) throw EListError("List index out of bounds (%d)", {at});
  // Makes room for the whole list at once. For A with two children, hidden B, and C at depth 1,
  // three slots are made, the nested call adds two, four get filled, and the one left over is
  // erased at the end.
  FRows.insert(FRows.begin() + at, static_cast<size_t>(count), TRow{});
  uint32_t level = 0;
  if (at > 0) {
    level = (FRows[static_cast<size_t>(at - 1)].Flags & xcRowLevelMask) + 1;
    FRows[static_cast<size_t>(at - 1)].Flags |= xcRowExpanded;
  }
  int unused = count;
  for (int i = 0; i < count; ++i) {
    TXcPtr<IXcDataItem> item = items->ItemAt(i);
    if (VisibilityOfItem(item.Get()) == 0) continue;
    --unused;
    // This reference must not be used after the nested call, which can reallocate FRows.
    TRow& row = FRows[static_cast<size_t>(at)];
    row.ID = item->ReadId();
    row.Flags = FlagsFor(item.Get(), level);
    ++at;
    TXcPtr<IXcDataItems> sub = ConsumedSubItems(item.Get());
    if (expandLevels != 0 && sub && sub->ItemCount() > 0) InsertRows(at, sub.Get(), expandLevels - 1);
  }
  // The slots of hidden items, left after the last inserted row.
  if (unused > 0) FRows.erase(FRows.begin() + at, FRows.begin() + at + unused);
}

// Adds an item as the last child of a row, or at the very end for -1, with sub-items opened to the
// given depth.
void TXcDataConsumerViewList::AppendRow(int parentRow, IXcDataItem* item, int expandLevels) {
  if (!item || VisibilityOfItem(item) == 0) return;
  int pos;
  uint32_t level = 0;
  if (parentRow == -1) {
    pos = RowCount();
  } else {
    TRow& parent = At(parentRow);
    // Opening a closed parent reads all its children from the data, so adding the item separately
    // would list it twice.
    if ((parent.Flags & xcRowHasChildren) && !(parent.Flags & xcRowExpanded)) {
      ToggleRow(parentRow);
      return;
    }
    level = (parent.Flags & xcRowLevelMask) + 1;
    parent.Flags |= xcRowExpanded | xcRowHasSubItems | xcRowHasChildren;
    // Skips the parent's whole subtree. With the parent at row 4 on level 1 and rows 5 to 7 on
    // levels 2, 3 and 1, the new row goes in at 7.
    pos = parentRow + 1;
    while (pos < RowCount() && RowLevel(pos) >= static_cast<int>(level)) ++pos;
  }
  FRows.insert(FRows.begin() + pos, TRow{item->ReadId(), FlagsFor(item, level)});
  TXcPtr<IXcDataItems> sub = ConsumedSubItems(item);
  if (expandLevels != 0 && sub && sub->ItemCount() > 0) {
    int at = pos + 1;
    InsertRows(at, sub.Get(), expandLevels - 1);
  }
}

// Like AppendRow, but the new row stays closed, and a closed parent is opened first.
void TXcDataConsumerViewList::AddChildRow(int parentRow, IXcDataItem* item) {
  if (!item || VisibilityOfItem(item) == 0) return;
  if (parentRow == -1) {
    FRows.push_back(TRow{item->ReadId(), FlagsFor(item, 0)});
    return;
  }
  if (!RowExpanded(parentRow)) {
    if (!RowHasChildren(parentRow))
      UpdateRowFlags(parentRow, xcRowHasChildren | xcRowHasSubItems, xcRowHasChildren | xcRowHasSubItems);
    ToggleRow(parentRow);
  }
  // Opening the parent may already have brought the item in.
  if (RowOfItem(item) >= 0) return;
  int level = RowLevel(parentRow);
  int pos = parentRow + 1;
  while (pos < RowCount() && RowLevel(pos) > level) ++pos;
  InsertRow(pos, parentRow, item);
}

// The caller picks the position, which must lie inside the parent's block; here just the range is
// checked, and the level comes from the parent.
void TXcDataConsumerViewList::InsertRow(int at, int parentRow, IXcDataItem* item) {
  if (!item || VisibilityOfItem(item) == 0) return;
  uint32_t level = 0;
  if (parentRow != -1) {
    TRow& parent = At(parentRow);
    level = (parent.Flags & xcRowLevelMask) + 1;
    parent.Flags |= xcRowExpanded | xcRowHasSubItems | xcRowHasChildren;
  }
  if (at < 0 || at > RowCount()) throw EListError("List index out of bounds (%d)", {at});
  FRows.insert(FRows.begin() + at, TRow{item->ReadId(), FlagsFor(item, level)});
}

// Collapsing first removes the descendants, so a single row is left to erase.
void TXcDataConsumerViewList::DeleteRow(int row) {
  CollapseRow(row);
  // A row directly below its parent may be the only child. With levels 0, 1, 0, deleting row 1
  // leaves no child and the parent loses its flags; with 0, 1, 1 the next child moves up and they
  // stay.
  bool firstChild = row > 0 && RowLevel(row) == RowLevel(row - 1) + 1;
  FRows.erase(FRows.begin() + row);
  if (firstChild) {
    int before = row - 1;
    if (row >= RowCount() || RowLevel(row) != RowLevel(before) + 1)
      FRows[static_cast<size_t>(before)].Flags &= ~(xcRowExpanded | xcRowHasChildren);
  }
}

// Removes the following rows that lie deeper than this one, up to the first at the same or a lower
// level. It reports nothing; that is left to the caller.
void TXcDataConsumerViewList::CollapseRow(int row) {
  TRow& r = At(row);
  if ((r.Flags & (xcRowExpanded | xcRowHasChildren)) != (xcRowExpanded | xcRowHasChildren)) return;
  uint32_t level = r.Flags & xcRowLevelMask;
  int end = row + 1;
  while (end < RowCount() && (FRows[static_cast<size_t>(end)].Flags & xcRowLevelMask) > level) ++end;
  FRows.erase(FRows.begin() + row + 1, FRows.begin() + end);
  FRows[static_cast<size_t>(row)].Flags &= ~xcRowExpanded;
}

void TXcDataConsumerViewList::ToggleRow(int row) {
  if (!RowHasChildren(row)) return;
  if (RowExpanded(row)) {
    CollapseRow(row);
  } else {
    HostConsumerObject()->WithAccess([&] {
      TXcPtr<IXcDataItem> item = ItemAtRow(row);
      TXcPtr<IXcDataItems> sub = ConsumedSubItems(item.Get());
      int at = row + 1;
      // Depth 0 shows the direct children alone. InsertRows also sets the expanded flag on this
      // row, as the one just above the insert position.
      InsertRows(at, sub.Get(), 0);
    });
  }
  ReportViewChange();
}

// Changes just the bits in mask, so the level stored in the same word survives as long as mask
// leaves it out.
void TXcDataConsumerViewList::UpdateRowFlags(int row, uint32_t value, uint32_t mask) {
  TRow& r = At(row);
  r.Flags = (r.Flags & ~mask) | (value & mask);
}

// Takes out one row without touching its children or the parent's flags, unlike DeleteRow. The
// bare At call is there for its range check.
void TXcDataConsumerViewList::RemoveRowAt(int row) {
  At(row);
  FRows.erase(FRows.begin() + row);
}

// Ids are compared without regard to case, and the search runs from the end, so the last of
// several equal ids wins.
int TXcDataConsumerViewList::RowOfId(const TXcDataItemID& id) {
  for (int i = RowCount(); i-- > 0;)
    if (SameText(FRows[static_cast<size_t>(i)].ID, id)) return i;
  return -1;
}

int TXcDataConsumerViewList::RowOfItem(IXcDataItem* item) { return item ? RowOfId(item->ReadId()) : -1; }

int TXcDataConsumerViewList::RowLevel(int row) { return static_cast<int>(At(row).Flags & xcRowLevelMask); }
bool TXcDataConsumerViewList::RowExpanded(int row) { return (At(row).Flags & xcRowExpanded) != 0; }
bool TXcDataConsumerViewList::RowHasChildren(int row) { return (At(row).Flags & xcRowHasChildren) != 0; }

// Rows are stored parent first, so the parent is the nearest earlier row with a lower level: with
// levels 0, 1, 2, 1, row 3 goes back to row 0. Top-level rows give -1.
int TXcDataConsumerViewList::ParentRow(int row) {
  int level = RowLevel(row);
  for (int i = row; i-- > 0;)
    if (RowLevel(i) < level) return i;
  return -1;
}

TXcPtr<IXcDataItem> TXcDataConsumerViewList::ParentItemOfRow(int row) {
  int parent = ParentRow(row);
  return parent < 0 ? nullptr : ItemAtRow(parent);
}

// Skips deeper rows; meeting a lower level or the end means that there is no further sibling.
int TXcDataConsumerViewList::NextSiblingRow(int row) {
  int level = RowLevel(row);
  int i = row + 1;
  while (i < RowCount() && RowLevel(i) > level) ++i;
  return i < RowCount() && RowLevel(i) == level ? i : -1;
}

TXcPtr<IXcDataItem> TXcDataConsumerViewList::NextSiblingItem(int row) {
  int next = NextSiblingRow(row);
  return next < 0 ? nullptr : ItemAtRow(next);
}

// Rows hold ids, not items, so the item is looked up again in the parent's list, and the parent in
// the same way up to the root. The cost grows with the depth, and the result is null once the id
// is no longer found.
TXcPtr<IXcDataItem> TXcDataConsumerViewList::ItemAtRow(int row) {
  const TXcDataItemID id = At(row).ID;
  int parent = ParentRow(row);
  TXcPtr<IXcDataItems> list = parent < 0 ? RootItemsForView() : ConsumedSubItems(ItemAtRow(parent).Get());
  TXcPtr<IXcDataIdFinder> finder = XcQuery<IXcDataIdFinder>(list);
  return finder ? finder->FindById(id, false) : nullptr;
}

int TXcDataConsumerViewList::SiblingPosOfId(const TXcDataItemID& id) {
  int row = RowOfId(id);
  // Covers both -1 for an unknown id and 0 for the first row, which has no siblings before it.
  if (row <= 0) return row;
  int level = RowLevel(row);
  int pos = 0;
  for (int i = row; i-- > 0;) {
    int l = RowLevel(i);
    // A lower level is the parent, where the siblings begin. With levels 0, 1, 2, 1, row 3 skips
    // row 2, counts row 1 and stops at row 0, giving 1.
    if (l < level) break;
    if (l == level) ++pos;
  }
  return pos;
}

int TXcDataConsumerViewList::SiblingPosOfItem(IXcDataItem* item) { return item ? SiblingPosOfId(item->ReadId()) : -1; }

// Passing -1 addresses the top level, as the search then starts at row 0. The row below the parent
// is taken as child 0 without looking at its level, so the parent must be open.
int TXcDataConsumerViewList::ChildRowOfRow(int parentRow, int index) {
  int row = parentRow + 1;
  if (row >= RowCount()) return -1;
  for (int i = 0; i < index; ++i) {
    row = NextSiblingRow(row);
    if (row < 0) return -1;
  }
  return row;
}

// A null parent item gives row -1, so the index then counts top-level rows.
int TXcDataConsumerViewList::ChildRowOf(IXcDataItem* parentItem, int index) {
  return ChildRowOfRow(RowOfItem(parentItem), index);
}

TXcPtr<IXcDataItem> TXcDataConsumerViewList::ChildItemOfRow(int parentRow, int index) {
  int row = ChildRowOfRow(parentRow, index);
  return row < 0 ? nullptr : ItemAtRow(row);
}

TXcPtr<IXcDataItem> TXcDataConsumerViewList::ChildItemOf(IXcDataItem* parentItem, int index) {
  int row = ChildRowOf(parentItem, index);
  return row < 0 ? nullptr : ItemAtRow(row);
}
