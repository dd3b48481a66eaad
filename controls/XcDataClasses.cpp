// The framework's stored classes.
#include "controls/XcDataConsumer.h"
#include "controls/XcDataPainters.h"

namespace {
// Fills just the factory that takes an owning list, since an item is created inside an
// IXcDataItems.
template <class T>
TXcClass ItemClass() {
  return {&T::StaticClass(), nullptr, [](IXcDataItems* owner) -> TXcBaseDataItem* { return XcNew<T>(owner); }, nullptr};
}
// The counterpart for lists: the factory takes the parent item, and the item factory stays null.
template <class T>
TXcClass ListClass() {
  return {&T::StaticClass(), nullptr, nullptr, [](IXcDataItem* parent) -> TXcBaseDataItems* { return XcNew<T>(parent); }};
}
// Leaves all three factories null, so the entry carries class info alone and nothing can be
// created through it.
TXcClass PlainClass(const TClassInfo& info) { return {&info, nullptr, nullptr, nullptr}; }
} // namespace

// The helper picked for a class decides which factory its entry offers: owner list, parent item,
// host extension or none.
void RegisterXcDataClasses() {
  RegisterXcClass(ListClass<TXcDataItemsList>());
  RegisterXcClass(XcExtensionClass<TXcCustomDataItemsImages>());
  RegisterXcClass(XcExtensionClass<TXcCustomDataItemsTextRenderer>());
  RegisterXcClass(XcExtensionClass<TXcBaseDataItemsListManagement>());
  RegisterXcClass(ItemClass<TXcBaseDataItem>());
  RegisterXcClass(XcExtensionClass<TXcDataItemTextImpl>());
  RegisterXcClass(XcExtensionClass<TXcDataItemImageImpl>());
  RegisterXcClass(PlainClass(TXcDataConsumer::StaticClass()));
  RegisterXcClass(XcExtensionClass<TXcDataConsumerItemSelect>());
  RegisterXcClass(PlainClass(TXcDataContexts::StaticClass()));
  RegisterXcClass(PlainClass(TXcDataContext::StaticClass()));
  RegisterXcClass(PlainClass(TXcManagedDataContext::StaticClass()));
  RegisterXcClass(PlainClass(TXcFixedDataContext::StaticClass()));
}
