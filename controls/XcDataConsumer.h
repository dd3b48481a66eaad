// The data consumer: connects a control (its host component) to a provider
// and one of its contexts, listens to the provider's changes and hosts
// consumer services (extensions), such as the item selection and the row
// list that flattens the item tree into rows for list-like controls.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "controls/XcDataContexts.h"

// Derived from the provider's exception, so a handler for EXcDataProvider also catches consumer
// errors. Put the narrower handler first where both are caught.
LEXARO_EXCEPTION(EXcDataConsumer, EXcDataProvider);

// Declared early because consumer and service refer to each other: the consumer's methods take
// service pointers, and a service returns its consumer.
class TXcDataConsumerAggregatedObject;

using TXcServiceCreatedEvent = std::function<void(TObject* sender, TAggregatedPersistentEx* service)>;
using TXcChooseServiceClassEvent = std::function<void(TObject* sender, const TXcClass*& serviceClass)>;
using TXcConsumerChangeEvent = std::function<void(TObject* sender, int reason)>;
using TXcProviderNotifyEvent = std::function<void(IXcDataProvider* provider, int reason, IUnknown* source)>;

// Consumer change reasons.
enum : int { xccProvider = 0, xccData = 1, xccView = 2, xccContext = 3, xccSetting = 4 };

// Several of the bases bring their own IUnknown, so the three IUnknown methods are overridden once
// here and serve them all. Services are reached as TXcDataConsumerAggregatedObject, whose empty
// virtuals let each service react only to the events it needs.
class TXcDataConsumer : public TExtensibleInterfacedPersistent,
                        public IXcDataConsumerLinks,
                        public IXcDataConsumerSource,
                        public IXcDataChangeListener,
                        public IXcDataConsumer {
  LEXARO_CLASS(TXcDataConsumer)

public:
  TXcDataConsumer(TComponent* host, const std::vector<int>& attributes);
  ~TXcDataConsumer() override;

  // Settles the choice between the IUnknown bases by handing the question to the extensible base
  // class.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** obj) override {
    return TExtensibleInterfacedPersistent::QueryInterface(iid, obj);
  }
  // The consumer lives as long as its host: nothing is counted.
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(-1); }
  // Nothing is destroyed here, so a TXcPtr to a consumer does not keep it alive. Whoever stores
  // one must let go of it before the host goes.
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(-1); }
  bool LookupInterface(REFIID iid, void** obj) override;

  // IXcDataConsumer
  TComponent* HostComponent() override { return FHost; }
  bool HasAttribute(int attr) override;
  // IXcDataConsumerSource
  TXcPtr<IXcDataProvider> SourceProvider() override { return FProvider; }
  // IXcDataChangeListener
  void BeforeProviderChange(IXcDataProvider* provider, int reason, IUnknown* source) override;
  void AfterProviderChange(IXcDataProvider* provider, int reason, IUnknown* source) override;
  // The pointer returned gives the caller no ownership, because AddRef counts nothing.
  TXcPtr<IXcDataConsumer> ListeningConsumer() override { return TXcPtr<IXcDataConsumer>(AsConsumer()); }
  // IXcDataConsumerLinks
  void LinkedItemChanged(IXcDataConsumerHub* hub, IXcDataItem* item) override;
  void HubAttached(IXcDataConsumerHub* hub) override;
  void HubDetached(IXcDataConsumerHub* hub) override;

  // Returns a reference to the field, not a copy. Code that needs the old provider while the field
  // changes must copy the pointer first, or it will see the new value.
  const TXcPtr<IXcDataProvider>& Provider() const { return FProvider; }
  virtual void SetProvider(IXcDataProvider* provider);
  // The current context's name; empty when none.
  TXcDataContextID Context();
  void SetContext(const TXcDataContextID& name);
  // Stored only when the provider has contexts and another than its first
  // is selected.
  bool IsContextStored();
  // Returned by value, so the caller holds its own pointer even if FContext changes afterwards. It
  // is null when no context is selected.
  virtual TXcPtr<IXcDataContext> ContextRef() { return FContext; }
  virtual void SelectContextRef(IXcDataContext* context);

  virtual void ReportChanging(int reason);
  virtual void ReportChanged(int reason);
  virtual void ServiceAdded(TXcDataConsumerAggregatedObject* service);
  virtual void UpdateServices();
  virtual void AfterLoad();
  // Every call needs a matching EndAccess, also when the code between them throws. WithAccess
  // keeps that pairing and is the easier choice.
  void BeginAccess();
  void EndAccess();
  // f between BeginAccess and EndAccess.
  template <class F>
  void WithAccess(F&& f) {
    // Stands outside the try: if BeginAccess itself throws, EndAccess is not called for an access
    // that never began.
    BeginAccess();
    try {
      f();
    } catch (...) {
      // A second exception from EndAccess is swallowed here, so that the one thrown by f is what
      // the rethrow below passes on.
      try {
        EndAccess();
      } catch (...) {
      }
      throw;
    }
    // Also outside the try, so a failing EndAccess is not run a second time. On this path its
    // exception does reach the caller.
    EndAccess();
  }
  void ReportItemSelected(IXcDataItem* item);
  void ViewChangedBy(TXcDataConsumerAggregatedObject* service);

  int ServiceCount() const;
  TXcDataConsumerAggregatedObject* Services(int index) const;
  // Only raises the flag, which makes FixupsPending true. The fixups themselves are not applied by
  // this call.
  void SetServiceFixups() { FServiceFixups = true; }
  bool HostLoading() const;
  // Loading: service fixups are due or a pending context name can be applied.
  bool Loading();

  // Names one definite base. Converting the object straight to IUnknown would be ambiguous, as
  // several bases derive from it.
  IXcDataConsumer* AsConsumer() { return this; }
  IXcDataChangeListener* AsListener() { return this; }

  // The events are empty until assigned, and calling an empty std::function throws
  // std::bad_function_call, so test each one before calling it.
  TXcServiceCreatedEvent OnServiceCreated;
  // The class pointer is passed by reference, so a handler can put another service class in its
  // place.
  TXcChooseServiceClassEvent OnChooseServiceClass;
  TXcConsumerChangeEvent OnBeforeChange;
  TXcConsumerChangeEvent OnAfterChange;
  TXcProviderNotifyEvent OnProviderNotifyBefore;
  TXcProviderNotifyEvent OnProviderNotifyAfter;

private:
  // Either reason is enough: with FServiceFixups false and a pending name of "Sales" the result is
  // still true.
  bool FixupsPending() const { return FServiceFixups || !FPendingContext.empty(); }
  // Narrower than FixupsPending. While the host is loading, a pending name "Sales" counts as
  // pending but not as applicable, so it has to wait until loading ends.
  bool PendingContextApplicable() const { return !FPendingContext.empty() && !HostLoading(); }
  bool ServiceFixupsDue() const;
  void ApplyFixups();
  // The services kept by keep, told by after; the others destroyed.
  void SwitchServices(bool (TXcDataConsumerAggregatedObject::*keep)(), void (TXcDataConsumerAggregatedObject::*after)());
  void UseConsumerAndContext();
  void DropConsumerAndContext();
  // A plain pointer: the consumer does not own its host.
  TComponent* FHost;
  std::vector<int> FAttributes;
  TXcPtr<IXcDataProvider> FProvider;
  TXcPtr<IXcDataContext> FContext;
  bool FServiceFixups = false;
  // Empty means that no name is waiting, so an empty context name cannot itself be pending.
  std::string FPendingContext;
  // Counted pointers: a hub stays referenced for as long as it is in this vector.
  std::vector<TXcPtr<IXcDataConsumerHub>> FHubs;
};

// The base of consumer services.
class TXcDataConsumerAggregatedObject : public TAggregatedPersistentEx {
  LEXARO_CLASS(TXcDataConsumerAggregatedObject)

public:
  using TAggregatedPersistentEx::TAggregatedPersistentEx;
  bool LoadedWithoutProvider = false;

  virtual void ProviderNotifyBefore(IXcDataProvider*, int, IUnknown*) {}
  virtual void ProviderNotifyAfter(IXcDataProvider*, int, IUnknown*) {}
  virtual void ApplyFixup() {}
  // The two defaults differ: a service goes when the provider changes but stays when only the
  // context changes. A service that should outlive a provider must override this, as the row list
  // does.
  virtual bool KeepsOnProviderChange() { return false; }
  virtual bool KeepsOnContextChange() { return true; }
  virtual void OtherViewChanged(TXcDataConsumerAggregatedObject*) {}
  virtual void ItemWasSelected(IXcDataItem*) {}
  virtual void LinkedItemChanged(IXcDataConsumerHub*, IXcDataItem*) {}
  // The moment to let go of whatever belongs to the old provider; the row list clears its rows
  // here.
  virtual void BeforeProviderSwitch() {}
  virtual void AfterProviderSwitch() {}
  virtual void BeforeContextSwitch() {}
  virtual void AfterContextSwitch() {}

  void ReportChange(int reason);
  void ReportViewChange();
  void RequestFixup();
  TXcPtr<IXcDataConsumer> HostConsumer() const;
  // Null when the host is of another class, so test the result before using it.
  TXcDataConsumer* HostConsumerObject() const { return dynamic_cast<TXcDataConsumer*>(HostObject()); }
  // The selected item's sub-item list when an item is selected, else the
  // provider's top-level list.
  TXcPtr<IXcDataItems> RootItemsForView();
};

// The item selection service.
class TXcDataConsumerItemSelect : public TXcDataConsumerAggregatedObject, public IXcDataConsumerSelection {
  LEXARO_CLASS(TXcDataConsumerItemSelect)

public:
  using TXcDataConsumerAggregatedObject::TXcDataConsumerAggregatedObject;
  // The service base and the selection interface both declare the IUnknown methods; the base named
  // here answers for both.
  XC_FORWARD_IUNKNOWN(TXcDataConsumerAggregatedObject)
  bool LookupInterface(REFIID iid, void** obj) override;

  TXcPtr<IXcDataItem> ReadSelectedItem() override { return FSelected; }
  void WriteSelectedItem(IXcDataItem* item) override;
  // The ID of the selected item, empty when none.
  TXcDataItemID Item();
  void SetItem(const TXcDataItemID& id);
  void ApplyFixup() override;
  void ProviderNotifyBefore(IXcDataProvider* provider, int reason, IUnknown* source) override;

private:
  // An ID is plain text and holds no item, unlike FSelected, which keeps a reference to one.
  TXcDataItemID FPendingId;
  TXcPtr<IXcDataItem> FSelected;
};

// ---- Rows ----------------------------------------------------------------------

// Row flags: the level in the low 24 bits.
constexpr uint32_t xcRowLevelMask = 0x00FFFFFF;
// Flags share one word with the level. An expanded row at level 2 that also has xcRowHasSubItems
// is 0x60000002, and masking with xcRowLevelMask gives back 2.
constexpr uint32_t xcRowExpanded = 0x20000000;
constexpr uint32_t xcRowHasSubItems = 0x40000000;
constexpr uint32_t xcRowHasChildren = 0x80000000;

// The visibility of an item as the active consumer and the item see it.
TXcVisibility VisibilityOfItem(IXcDataItem* item);

// Splits policy from storage: rebuilding, revealing and reacting to the provider belong here,
// while the pure virtuals leave the keeping of rows to a derived class.
class TXcCustomDataConsumerViewList : public TXcDataConsumerAggregatedObject, public IXcDataConsumerRows {
  LEXARO_CLASS(TXcCustomDataConsumerViewList)

public:
  explicit TXcCustomDataConsumerViewList(TExtensibleInterfacedPersistent* host);
  XC_FORWARD_IUNKNOWN(TXcDataConsumerAggregatedObject)
  bool LookupInterface(REFIID iid, void** obj) override;
  void AfterConstruction() override;

  int ExpandDepth() override { return FExpandDepth; }
  // Only stores the depth. Rows that already exist are untouched until something rebuilds them.
  void SetExpandDepth(int value) override { FExpandDepth = value; }
  bool ExpandForNewItems() override { return FExpandForNewItems; }
  void SetExpandForNewItems(bool value) override { FExpandForNewItems = value; }
  int LevelIndent() override { return FLevelIndent; }
  void SetLevelIndent(int value) override;
  int GetLevelIndent() const { return FLevelIndent; }

  virtual void AppendRow(int parentRow, IXcDataItem* item, int expandLevels) = 0;
  // The position is passed by reference, so an implementation can move it past the rows it
  // inserts.
  virtual void InsertRows(int& at, IXcDataItems* items, int expandLevels) = 0;
  virtual void AddChildRow(int parentRow, IXcDataItem* item) = 0;
  virtual void InsertRow(int at, int parentRow, IXcDataItem* item) = 0;
  virtual void DeleteRow(int row) = 0;
  virtual void CollapseRow(int row) = 0;
  virtual void UpdateRowFlags(int row, uint32_t value, uint32_t mask) = 0;
  virtual void ClearRows();
  void Rebuild() override;
  // EXcDataConsumer "ViewList out of sync" when the parent row is expanded
  // yet holds no row for the item.
  void RevealItem(IXcDataItem* item) override;
  std::vector<uint32_t> RowLineMask(int row) override;

  // Overrides the default so that the service and its settings survive a new provider; only the
  // rows are replaced.
  bool KeepsOnProviderChange() override { return true; }
  // Clears before the switch, so that row IDs of the old provider are never looked up in the new
  // one.
  void BeforeProviderSwitch() override { ClearRows(); }
  void AfterProviderSwitch() override { Rebuild(); }
  // Nothing is cleared before a context switch, so rows of the old context stand until this call.
  void AfterContextSwitch() override { Rebuild(); }
  void OtherViewChanged(TXcDataConsumerAggregatedObject*) override { Rebuild(); }
  void ProviderNotifyBefore(IXcDataProvider* provider, int reason, IUnknown* source) override;
  void ProviderNotifyAfter(IXcDataProvider* provider, int reason, IUnknown* source) override;

  // Row removal by the base's ClearRows.
  virtual void RemoveRowAt(int row) = 0;

private:
  int FExpandDepth = 0;
  bool FExpandForNewItems = false;
  int FLevelIndent = 16;
};

class TXcDataConsumerViewList : public TXcCustomDataConsumerViewList {
  LEXARO_CLASS(TXcDataConsumerViewList)

public:
  using TXcCustomDataConsumerViewList::TXcCustomDataConsumerViewList;

  // Holds an ID instead of an item pointer, so a row keeps no item alive. The item has to be found
  // again from its ID, which therefore must identify it within the provider.
  struct TRow {
    TXcDataItemID ID;
    uint32_t Flags = 0;
  };
  // A live view of the vector: indexes and references into it go stale once rows are inserted or
  // removed.
  const std::vector<TRow>& Rows() const { return FRows; }

  void AppendRow(int parentRow, IXcDataItem* item, int expandLevels) override;
  void InsertRows(int& at, IXcDataItems* items, int expandLevels) override;
  void AddChildRow(int parentRow, IXcDataItem* item) override;
  void InsertRow(int at, int parentRow, IXcDataItem* item) override;
  void DeleteRow(int row) override;
  void CollapseRow(int row) override;
  void UpdateRowFlags(int row, uint32_t value, uint32_t mask) override;
  void RemoveRowAt(int row) override;
  void ToggleRow(int row) override;

  int RowOfItem(IXcDataItem* item) override;
  int RowOfId(const TXcDataItemID& id) override;
  int SiblingPosOfItem(IXcDataItem* item) override;
  int SiblingPosOfId(const TXcDataItemID& id) override;
  TXcPtr<IXcDataItem> ItemAtRow(int row) override;
  int RowLevel(int row) override;
  bool RowExpanded(int row) override;
  bool RowHasChildren(int row) override;
  TXcPtr<IXcDataItem> ParentItemOfRow(int row) override;
  int ParentRow(int row) override;
  TXcPtr<IXcDataItem> NextSiblingItem(int row) override;
  int NextSiblingRow(int row) override;
  TXcPtr<IXcDataItem> ChildItemOf(IXcDataItem* parentItem, int index) override;
  TXcPtr<IXcDataItem> ChildItemOfRow(int parentRow, int index) override;
  int ChildRowOf(IXcDataItem* parentItem, int index) override;
  int ChildRowOfRow(int parentRow, int index) override;
  int RowCount() override { return static_cast<int>(FRows.size()); }

private:
  // The reference points into FRows, so do not hold it across an insertion or removal.
  TRow& At(int row);
  uint32_t FlagsFor(IXcDataItem* item, uint32_t level);
  std::vector<TRow> FRows;
};
