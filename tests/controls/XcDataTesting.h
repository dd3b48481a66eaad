// A provider for the data framework's tests: a root item list with an
// editor, optional contexts, the consumer and context selections as stacks,
// and a log of every notification it relays.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "controls/XcDataConsumer.h"
#include "controls/XcDataPainters.h"

class TTestProvider : public IXcDataProvider {
public:
  explicit TTestProvider(bool withContexts = false);
  ~TTestProvider();

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** obj) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++FRefs); }
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--FRefs); }

  void AddChangeListener(IXcDataChangeListener* listener) override;
  void RemoveChangeListener(IXcDataChangeListener* listener) override;
  TXcPtr<IXcDataItems> RootItemList() override { return TXcPtr<IXcDataItems>(Root->AsItems()); }
  void NotifyChanging(int reason, IUnknown* source) override;
  void NotifyChanged(int reason, IUnknown* source) override;
  TXcServiceClasses ServiceClasses() override { return Services; }
  void UseConsumer(IXcDataConsumer* consumer) override { Consumers.emplace_back(consumer); }
  TXcPtr<IXcDataConsumer> ActiveConsumer() override { return Consumers.empty() ? nullptr : Consumers.back(); }
  void DropConsumer() override {
    if (!Consumers.empty()) Consumers.pop_back();
  }
  void UseContext(IXcDataContext* context) override { ContextStack.emplace_back(context); }
  TXcPtr<IXcDataContext> ActiveContext() override { return ContextStack.empty() ? nullptr : ContextStack.back(); }
  void DropContext() override {
    if (!ContextStack.empty()) ContextStack.pop_back();
  }

  // Reason 4 to the listeners, as a provider does when it goes.
  void AnnounceDestruction();
  // An item with id appended to list through its editor (told to the listeners).
  TXcBaseDataItem* Add(IXcDataItems* list, const std::string& id, const std::string& caption = {});
  TXcBaseDataItem* Add(const std::string& id) { return Add(Root->AsItems(), id); }
  // The sub-item list of item, made (with an editor) when missing; no notification.
  IXcDataItems* Sub(TXcBaseDataItem* item);
  static IXcDataItemsEditor* Editor(IXcDataItems* list);

  TXcDataItemsList* Root = nullptr;
  TXcDataContexts* Contexts = nullptr;
  TXcServiceClasses Services;
  std::vector<std::string> Log;
  std::vector<TXcPtr<IXcDataConsumer>> Consumers;
  std::vector<TXcPtr<IXcDataContext>> ContextStack;

private:
  std::string Describe(int reason, IUnknown* source);
  long FRefs = 1;
  std::vector<IXcDataChangeListener*> FListeners;
};

// The class and message of what f raises; "no error" when nothing.
template <class F>
std::string ErrorOf(F&& f) {
  try {
    f();
  } catch (const Exception& e) {
    return std::string(e.ClassName()) + ": " + e.Message();
  }
  return "no error";
}

// The identity of a source in the log: an item's ID, "list:" and the parent's
// ID (or "root"), "ctx:" and a context's name, or "none".
std::string SourceName(IUnknown* source);
