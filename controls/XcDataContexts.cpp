/*
 * Implements named contexts and the lists that hold them. A lookup walks a path from list to list,
 * and additions and deletions are announced to the provider before and after they happen. A
 * context points back to its list and uses that list's lookup to refuse a name already taken.
 * Creating a context does not list it: it is constructed, receives its name in AfterConstruction
 * and is then passed to AppendContext.
 */
#include "controls/XcDataContexts.h"

#include "platform/rtl/SysUtils.h"

LEXARO_CLASS_IMPL(TXcBaseDataContexts, TExtensibleInterfacedPersistent) {}
LEXARO_CLASS_IMPL(TXcDataContexts, TXcBaseDataContexts) {}
LEXARO_CLASS_IMPL(TXcBaseDataContext, TExtensibleInterfacedPersistent) {}
LEXARO_CLASS_IMPL(TXcDataContext, TXcBaseDataContext) {}
LEXARO_CLASS_IMPL(TXcManagedDataContext, TXcDataContext) {}
LEXARO_CLASS_IMPL(TXcFixedDataContext, TXcDataContext) {}

TXcBaseDataContexts::TXcBaseDataContexts(IXcDataProvider* provider, IXcDataContext* ancestor,
                                         const TXcClass* extensionClass)
    : FProvider(provider), FAncestor(ancestor), FExtensionClass(extensionClass) {}

void TXcBaseDataContexts::AfterConstruction() {
  // Done after construction because the extension gets this list as its host, and virtual calls
  // such as ContextCount reach the derived class only by then.
  if (FExtensionClass && FExtensionClass->NewExtension) FExtensionClass->NewExtension(this);
  TExtensibleInterfacedPersistent::AfterConstruction();
}

bool TXcBaseDataContexts::LookupInterface(REFIID iid, void** obj) {
  if (IsEqualIID(iid, __uuidof(IXcDataContextList))) {
    *obj = static_cast<IXcDataContextList*>(this);
    // The caller receives a counted reference and has to release it.
    AddRef();
    return true;
  }
  return TExtensibleInterfacedPersistent::LookupInterface(iid, obj);
}

TXcPtr<IXcDataContext> TXcBaseDataContexts::FindContext(const std::string& path) {
  // Splits at the first separator of either kind: "Sales/Open" gives "Sales" and "Open", while
  // "Sales" alone leaves the rest empty.
  size_t sep = path.find_first_of("\\/");
  std::string segment = sep == std::string::npos ? path : path.substr(0, sep);
  std::string rest = sep == std::string::npos ? std::string() : path.substr(sep + 1);
  if (segment == "..") {
    // "../Open" looks for "Open" in the list that owns the ancestor. A top list has nothing above
    // it, so the result is null.
    if (!FAncestor) return nullptr;
    TXcPtr<IXcDataContextList> above = FAncestor->OwnerList();
    return above ? above->FindContext(rest) : nullptr;
  }
  // A leading separator, as in "/Open", restarts at the provider's own list. The ancestor test
  // keeps a top list from sending an empty segment back to itself without end.
  if (segment.empty() && FAncestor) {
    TXcPtr<IXcDataContextList> top = XcQuery<IXcDataContextList>(FProvider);
    return top ? top->FindContext(rest) : nullptr;
  }
  for (int i = ContextCount(); i-- > 0;) {
    TXcPtr<IXcDataContext> context = ContextAt(i);
    if (!context || !SameText(context->ContextName(), segment)) continue;
    if (rest.empty()) return context;
    // The rest of the path continues at the level the match belongs to.
    TXcPtr<IXcDataContextList> level = context->OwnerList();
    return level ? level->FindContext(rest) : nullptr;
  }
  return nullptr;
}

int TXcBaseDataContexts::IndexOfContext(IXcDataContext* context) {
  // Compares object identity, since one object's interfaces may have different addresses. An
  // absent context gives -1.
  for (int i = ContextCount(); i-- > 0;)
    if (XcSameObject(ContextAt(i).Get(), context)) return i;
  return -1;
}

void TXcDataContexts::AppendContext(IXcDataContext* context) {
  if (!context) return;
  TXcPtr<IXcDataContext> found = FindContext(context->ContextName());
  if (found) {
    if (XcSameObject(found.Get(), context)) return;
    throw EXcDataContexts("A context with that name already exists");
  }
  TXcPtr<IXcDataProvider> provider = ListProvider();
  // The new context is not listed yet, so this notice carries the ancestor; the one after the
  // insertion carries the context.
  if (provider) provider->NotifyChanging(xcrContextAdded, ListAncestor().Get());
  FContexts.emplace_back(context);
  if (provider) provider->NotifyChanged(xcrContextAdded, context);
}

TXcPtr<IXcDataContext> TXcDataContexts::ContextAt(int index) {
  if (index < 0 || index >= ContextCount()) throw EListError("List index out of bounds (%d)", {index});
  return FContexts[static_cast<size_t>(index)];
}

void TXcDataContexts::DeleteContextAt(int index) {
  TXcPtr<IXcDataContext> context = ContextAt(index);
  // Returns before any notice, so listeners hear nothing of a refused deletion.
  if (!context || !context->CanDelete()) return;
  // Owner and ancestor are fetched now because the context may no longer exist after the erase.
  TXcPtr<IXcDataContextList> owner = context->OwnerList();
  TXcPtr<IXcDataContext> ancestor = owner ? owner->ListAncestor() : nullptr;
  TXcPtr<IXcDataProvider> provider = ListProvider();
  if (provider) provider->NotifyChanging(xcrContextDeleted, context.Get());
  // Gives up the local reference, so the context can be freed by the erase and is not kept alive
  // through the closing notice.
  context = nullptr;
  FContexts.erase(FContexts.begin() + index);
  if (provider) provider->NotifyChanged(xcrContextDeleted, ancestor.Get());
}

void TXcDataContexts::RemoveContextEntry(IXcDataContext* context) {
  int index = IndexOfContext(context);
  if (index >= 0) DeleteContextAt(index);
}

TXcBaseDataContext::TXcBaseDataContext(TXcBaseDataContexts* contexts, const TXcDataContextID& name)
    : FContexts(contexts), FInitialName(name) {
  if (!contexts) throw EXcDataContexts("Cannot create a context without a context list owner");
}

void TXcBaseDataContext::AfterConstruction() {
  // Not possible in the constructor: ContextName and StoreName are still pure virtual there.
  ChangeName(FInitialName);
  FInitialName.clear();
  TExtensibleInterfacedPersistent::AfterConstruction();
}

bool TXcBaseDataContext::LookupInterface(REFIID iid, void** obj) {
  if (IsEqualIID(iid, __uuidof(IXcDataContext))) {
    *obj = static_cast<IXcDataContext*>(this);
    AddRef();
    return true;
  }
  return TExtensibleInterfacedPersistent::LookupInterface(iid, obj);
}

TXcPtr<IXcDataContextList> TXcBaseDataContext::OwnerList() { return TXcPtr<IXcDataContextList>(FContexts->AsList()); }

void TXcBaseDataContext::ChangeName(const TXcDataContextID& name) {
  if (name == ContextName()) return;
  TXcPtr<IXcDataContext> found = FContexts->FindContext(name);
  // Finding itself is allowed, so a listed context can go from "open" to "Open" although the
  // lookup ignores case.
  if (found && found->ImplementingObject() != this) throw EXcDataContexts("A context with that name already exists");
  StoreName(name);
}

bool TXcManagedDataContext::LookupInterface(REFIID iid, void** obj) {
  if (IsEqualIID(iid, __uuidof(IXcDataContextRename))) {
    *obj = static_cast<IXcDataContextRename*>(this);
    AddRef();
    return true;
  }
  return TXcDataContext::LookupInterface(iid, obj);
}
