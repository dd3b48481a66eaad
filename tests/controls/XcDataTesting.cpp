/*
 * Stands in for a data provider so tests can build an item tree and watch its notifications. Add
 * and Sub grow the tree below Root, and additions go through each list's editor. NotifyChanging
 * and NotifyChanged first write a readable line to Log, then pass the call to the registered
 * listeners.
 */
#include "tests/controls/XcDataTesting.h"

#include <algorithm>

TTestProvider::TTestProvider(bool withContexts) {
  Root = XcNew<TXcDataItemsList>(static_cast<IXcDataProvider*>(this));
  Root->AddRef();
  XcNew<TXcBaseDataItemsListManagement>(Root);
  if (withContexts) {
    Contexts = XcNew<TXcDataContexts>(static_cast<IXcDataProvider*>(this), nullptr, nullptr);
    Contexts->AddRef();
  }
}

TTestProvider::~TTestProvider() {
  if (Contexts) Contexts->Release();
  Root->Release();
}

// The root list and the contexts answer for their own interfaces here, so a caller reaches them
// through the provider. Without contexts, that query ends in E_NOINTERFACE.
HRESULT TTestProvider::QueryInterface(REFIID iid, void** obj) {
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, __uuidof(IXcDataProvider))) {
    *obj = static_cast<IXcDataProvider*>(this);
    AddRef();
    return S_OK;
  }
  if (IsEqualIID(iid, __uuidof(IXcDataItems)) || IsEqualIID(iid, __uuidof(IXcDataIdFinder)))
    return Root->QueryInterface(iid, obj);
  if (Contexts && IsEqualIID(iid, __uuidof(IXcDataContextList))) return Contexts->QueryInterface(iid, obj);
  *obj = nullptr;
  return E_NOINTERFACE;
}

void TTestProvider::AddChangeListener(IXcDataChangeListener* listener) { FListeners.push_back(listener); }

// Drops every entry of the listener, so one registered twice is gone after a single call; an
// unknown one changes nothing.
void TTestProvider::RemoveChangeListener(IXcDataChangeListener* listener) {
  FListeners.erase(std::remove(FListeners.begin(), FListeners.end(), listener), FListeners.end());
}

std::string SourceName(IUnknown* source) {
  if (!source) return "none";
  // Items are tried before lists because an item with a sub-list also answers for IXcDataItems, as
  // Sub relies on.
  if (TXcPtr<IXcDataItem> item = XcQuery<IXcDataItem>(source)) return item->ReadId();
  if (TXcPtr<IXcDataItems> list = XcQuery<IXcDataItems>(source)) {
    TXcPtr<IXcDataItem> parent = list->ParentItem();
    return "list:" + (parent ? parent->ReadId() : std::string("root"));
  }
  if (TXcPtr<IXcDataContext> context = XcQuery<IXcDataContext>(source)) return "ctx:" + context->ContextName();
  return "?";
}

std::string TTestProvider::Describe(int reason, IUnknown* source) {
  return std::to_string(reason) + " " + SourceName(source);
}

void TTestProvider::NotifyChanging(int reason, IUnknown* source) {
  Log.push_back("before " + Describe(reason, source));
  // Walks a copy, so a listener may register or unregister during the call without invalidating
  // the loop.
  for (auto* listener : std::vector<IXcDataChangeListener*>(FListeners))
    listener->BeforeProviderChange(this, reason, source);
}

void TTestProvider::NotifyChanged(int reason, IUnknown* source) {
  Log.push_back("after " + Describe(reason, source));
  for (auto* listener : std::vector<IXcDataChangeListener*>(FListeners))
    listener->AfterProviderChange(this, reason, source);
}

// Bypasses Log, and the destructor does not call it.
void TTestProvider::AnnounceDestruction() {
  for (auto* listener : std::vector<IXcDataChangeListener*>(FListeners))
    listener->BeforeProviderChange(this, xcrProviderDestroying, nullptr);
}

IXcDataItemsEditor* TTestProvider::Editor(IXcDataItems* list) {
  TXcPtr<IXcDataItemsEditor> editor = XcQuery<IXcDataItemsEditor>(list);
  return editor.Get(); // held by the list
}

TXcBaseDataItem* TTestProvider::Add(IXcDataItems* list, const std::string& id, const std::string& caption) {
  TXcBaseDataItem* item = XcNew<TXcBaseDataItem>(list);
  // ID and caption are set before AddItem, so listeners told of the addition can already read
  // them.
  item->SetID(id);
  if (!caption.empty()) XcNew<TXcDataItemTextImpl>(item)->WriteCaption(caption);
  Editor(list)->AddItem(item->AsItem());
  return item;
}

IXcDataItems* TTestProvider::Sub(TXcBaseDataItem* item) {
  if (TXcPtr<IXcDataItems> sub = XcQuery<IXcDataItems>(item->AsItem())) return sub.Get();
  TXcDataItemsList* list = XcNew<TXcDataItemsList>(item->AsItem());
  // Supplies the editor that Add needs on this list.
  XcNew<TXcBaseDataItemsListManagement>(list);
  return list->AsItems();
}
