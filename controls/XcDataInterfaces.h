// The interfaces of the data-provider framework: a provider publishes a tree
// of items (lists of items, each item with at most one sub-item list), seen
// through named contexts, and read by consumers that host services such as
// the row list. Everything is reached through these interfaces; the
// identities are fixed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "controls/XcInterfaces.h"
#include "platform/rtl/Types.h"

// Used only through pointers here, so their definitions are not needed.
class TObject;
class TComponent;
class TCanvas;
struct TXcClass;
using TXcDataItemID = std::string;
using TXcDataContextID = std::string;

// The interfaces refer to one another in circles, such as item to list and list to item, so their
// names must be known first.
struct IXcDataItem;
struct IXcDataItems;
struct IXcDataContext;
struct IXcDataContextList;
struct IXcDataConsumer;
struct IXcDataChangeListener;
struct IXcDataConsumerLinks;

// Why a provider's data changes (the Reason of its notifications).
enum TXcDataChangeReason : int {
  xcrItemAdded = 0,
  xcrItemDeleted = 1,
  xcrItemChanged = 2,
  xcrItemsChanged = 3,
  xcrProviderDestroying = 4,
  // For both context reasons the source differs between the two notices. An addition sends the
  // list's ancestor before and the context after; a deletion sends the context before and the
  // ancestor after. For a top-level list the ancestor is null, so listeners must accept a null
  // source.
  xcrContextAdded = 5,
  xcrContextDeleted = 6,
  // The values are not consecutive, as 7 has no name here. Reasons travel as plain int, so a
  // switch over them needs to cope with other values.
  xcrFullRefresh = 8,
};

// The consumer services a provider asks a consumer to host.
using TXcServiceClasses = std::vector<const TXcClass*>;

struct IXcDataProvider : IUnknown {
  // Registering does not keep a data consumer alive, because it does not count references. It must
  // be removed before it is destroyed.
  virtual void AddChangeListener(IXcDataChangeListener* listener) = 0;
  virtual void RemoveChangeListener(IXcDataChangeListener* listener) = 0;
  virtual TXcPtr<IXcDataItems> RootItemList() = 0;
  // Comes before the change and NotifyChanged after it, with the same reason. Code that changes
  // data must send both, or listeners that prepare for a change and finish it later are left
  // halfway.
  virtual void NotifyChanging(int reason, IUnknown* source) = 0;
  virtual void NotifyChanged(int reason, IUnknown* source) = 0;
  virtual TXcServiceClasses ServiceClasses() = 0;
  virtual void UseConsumer(IXcDataConsumer* consumer) = 0;
  virtual TXcPtr<IXcDataConsumer> ActiveConsumer() = 0;
  // Takes no argument, so nothing tells the provider which consumer is meant. The order of calls
  // alone has to match each drop to its UseConsumer; the same holds for UseContext and
  // DropContext.
  virtual void DropConsumer() = 0;
  // None selects the provider's base view.
  virtual void UseContext(IXcDataContext* context) = 0;
  // The context selected now (none for the base view).
  virtual TXcPtr<IXcDataContext> ActiveContext() = 0;
  virtual void DropContext() = 0;
};
// Ties the identifier to the type so that __uuidof works in the LookupInterface methods. Each
// interface below needs its own such line.
__CRT_UUID_DECL(IXcDataProvider, 0x62A7A17D, 0x1E21, 0x427E, 0x86, 0x1D, 0xC9, 0x2F, 0xBB, 0x9B, 0x09, 0xA6)

struct IXcDataItems : IUnknown {
  virtual int ItemCount() = 0;
  virtual TXcPtr<IXcDataItem> ItemAt(int index) = 0;
  virtual TXcPtr<IXcDataItem> FindItemByPath(const std::string& path) = 0;
  virtual TXcPtr<IXcDataItem> FindItemByIndexPath(const std::vector<int>& indexes) = 0;
  // None for a top-level list.
  virtual TXcPtr<IXcDataItem> ParentItem() = 0;
  virtual TXcPtr<IXcDataProvider> OwnerProvider() = 0;
  virtual TObject* ImplementingObject() = 0;
  // Whether its items count their references.
  virtual bool CountsReferences() = 0;
  virtual void ContextClosing(IXcDataContext* context) = 0;
};
__CRT_UUID_DECL(IXcDataItems, 0x93747660, 0x24FB, 0x4294, 0xBF, 0x4E, 0xC7, 0xF8, 0x8E, 0xA2, 0x39, 0x83)

struct IXcDataItem : IUnknown {
  virtual TXcPtr<IXcDataItems> OwnerItems() = 0;
  virtual int IndexInOwner() = 0;
  virtual TObject* ImplementingObject() = 0;
  // The row list stores this text in place of the item, so it must stay the same while rows exist
  // and differ between items; with two equal IDs, RowOfId could name only one of the rows.
  virtual TXcDataItemID ReadId() = 0;
  virtual void ContextClosing(IXcDataContext* context) = 0;
  virtual bool IsAncestorOf(IXcDataItem* item, bool directOnly) = 0;
  virtual bool CanDelete() = 0;
};
__CRT_UUID_DECL(IXcDataItem, 0xC965CF64, 0xA1F2, 0x44A4, 0xB8, 0x56, 0x3A, 0x4E, 0xC6, 0xB6, 0x93, 0xE1)

struct IXcDataIdFinder : IUnknown {
  // An interface apart from IXcDataItems, so a list may do without it. Ask for it by query and be
  // ready for null.
  virtual TXcPtr<IXcDataItem> FindById(const TXcDataItemID& id, bool recursive) = 0;
};
__CRT_UUID_DECL(IXcDataIdFinder, 0x0F5BDC79, 0x893B, 0x45C9, 0x94, 0xE9, 0xC2, 0xB2, 0xFD, 0x4A, 0xBF, 0xE7)

struct IXcDataItemsEditor : IUnknown {
  virtual TXcPtr<IXcDataItem> AddItem(IXcDataItem* item) = 0;
  virtual TXcPtr<IXcDataItem> NewItem() = 0;
  virtual void ClearItems() = 0;
  virtual void DeleteItem(int index) = 0;
  // Takes the caller's pointer by reference, so an implementation can clear it and leave no
  // reference to the removed item behind.
  virtual void RemoveItem(TXcPtr<IXcDataItem>& item) = 0;
};
__CRT_UUID_DECL(IXcDataItemsEditor, 0x76611CC0, 0x9DCD, 0x4394, 0x8B, 0x6E, 0x1A, 0xDE, 0xF1, 0x94, 0x2B, 0xC3)

struct IXcDataExtensionHook : IUnknown {
  virtual void ExtensionNotify() = 0;
  virtual bool ExtensionAllows() = 0;
};
__CRT_UUID_DECL(IXcDataExtensionHook, 0x7067F5C1, 0x05DC, 0x4DAC, 0xA5, 0x95, 0xAF, 0x91, 0x51, 0x69, 0x5F, 0xBB)

// ---- Contexts ----------------------------------------------------------------

struct IXcDataContext : IUnknown {
  // Gives the object behind the interface, which allows an identity test: ChangeName compares it
  // with this to see whether the context found is itself.
  virtual TObject* ImplementingObject() = 0;
  // FindContext continues through this list after a match and when it goes up with "..". Null
  // there ends the search without a result.
  virtual TXcPtr<IXcDataContextList> OwnerList() = 0;
  virtual TXcDataContextID ContextName() = 0;
  // Asked before a deletion; false leaves the context in its list. TXcFixedDataContext always
  // answers false.
  virtual bool CanDelete() = 0;
};
__CRT_UUID_DECL(IXcDataContext, 0xF226D92A, 0x3493, 0x4EF8, 0x9C, 0xE6, 0x03, 0x73, 0x57, 0xEB, 0x0C, 0xEA)

struct IXcDataContextList : IUnknown {
  // May be null, in which case TXcDataContexts still changes its entries but notifies nobody.
  virtual TXcPtr<IXcDataProvider> ListProvider() = 0;
  // Null marks a top-level list, and path lookup relies on that to know where to stop.
  virtual TXcPtr<IXcDataContext> ListAncestor() = 0;
  virtual int ContextCount() = 0;
  // TXcDataContexts throws EListError for an index outside 0 to ContextCount() - 1; it does not
  // return null.
  virtual TXcPtr<IXcDataContext> ContextAt(int index) = 0;
  // Slash and backslash both separate the parts of a path, and names match without regard to case.
  // Null means that nothing matched.
  virtual TXcPtr<IXcDataContext> FindContext(const std::string& path) = 0;
  virtual int IndexOfContext(IXcDataContext* context) = 0;
};
__CRT_UUID_DECL(IXcDataContextList, 0xBA5DC787, 0x29C6, 0x40FA, 0x95, 0x42, 0xF0, 0xA1, 0xE9, 0x2A, 0x2B, 0x30)

struct IXcDataContextRename : IUnknown {
  // Offered only by contexts that can be renamed, such as TXcManagedDataContext, so a failed query
  // means the name is fixed. A name held by another context of the list raises EXcDataContexts.
  virtual void Rename(const TXcDataContextID& newName) = 0;
};
__CRT_UUID_DECL(IXcDataContextRename, 0x530367D8, 0x601C, 0x4E36, 0xB5, 0xF0, 0x35, 0x71, 0x60, 0x49, 0x7C, 0x50)

// ---- Consumers ---------------------------------------------------------------

struct IXcDataConsumer : IUnknown {
  virtual TComponent* HostComponent() = 0;
  virtual bool HasAttribute(int attr) = 0;
};
__CRT_UUID_DECL(IXcDataConsumer, 0xB2F18D03, 0xF615, 0x4AA2, 0xA5, 0x1A, 0x74, 0xD3, 0x30, 0xC0, 0x5C, 0x0E)

// Another consumer-side object that links consumers; the framework calls only
// HubProviderChanged.
struct IXcDataConsumerHub : IUnknown {
  virtual void HubProviderChanged(IXcDataConsumerLinks* links) = 0;
};
__CRT_UUID_DECL(IXcDataConsumerHub, 0x6E1F0C5B, 0x7D1A, 0x4F0E, 0x9B, 0x57, 0x2C, 0x11, 0x40, 0x8A, 0x33, 0x71)

struct IXcDataConsumerLinks : IUnknown {
  virtual void LinkedItemChanged(IXcDataConsumerHub* hub, IXcDataItem* item) = 0;
  virtual void HubAttached(IXcDataConsumerHub* hub) = 0;
  virtual void HubDetached(IXcDataConsumerHub* hub) = 0;
};
__CRT_UUID_DECL(IXcDataConsumerLinks, 0xD1AAAFDF, 0xBEB1, 0x44DB, 0xB8, 0xD8, 0xA6, 0x00, 0x80, 0xCE, 0xF3, 0xC7)

struct IXcDataConsumerSource : IUnknown {
  // Lets code that knows only the interface reach the provider. Null as long as the consumer has
  // none.
  virtual TXcPtr<IXcDataProvider> SourceProvider() = 0;
};
__CRT_UUID_DECL(IXcDataConsumerSource, 0x1F01D2E5, 0x2ACB, 0x4B84, 0xAF, 0xE6, 0x67, 0xE5, 0x63, 0xFB, 0x47, 0x0B)

struct IXcDataChangeListener : IUnknown {
  // The last chance to look at a context that is about to be deleted, since the call after the
  // change no longer carries it.
  virtual void BeforeProviderChange(IXcDataProvider* provider, int reason, IUnknown* source) = 0;
  virtual void AfterProviderChange(IXcDataProvider* provider, int reason, IUnknown* source) = 0;
  virtual TXcPtr<IXcDataConsumer> ListeningConsumer() = 0;
};
__CRT_UUID_DECL(IXcDataChangeListener, 0x5B9D1847, 0x6D35, 0x4D9C, 0x8B, 0xC2, 0x20, 0x54, 0x99, 0x7A, 0xB1, 0x20)

struct IXcDataConsumerSelection : IUnknown {
  // Null when nothing is selected.
  virtual TXcPtr<IXcDataItem> ReadSelectedItem() = 0;
  virtual void WriteSelectedItem(IXcDataItem* item) = 0;
};
__CRT_UUID_DECL(IXcDataConsumerSelection, 0xF11554AE, 0x263D, 0x4C04, 0xBC, 0xDB, 0x79, 0xF0, 0x4D, 0xE8, 0x96, 0x09)

struct IXcDataItemCommand : IUnknown {
  virtual void RunCommand(TComponent* component) = 0;
};
__CRT_UUID_DECL(IXcDataItemCommand, 0x86859A20, 0x560D, 0x4E9A, 0xAC, 0x8B, 0x24, 0x57, 0x78, 0x94, 0x51, 0xB0)

// ---- Rows ----------------------------------------------------------------------

// 0 hides an item; any other value shows it.
using TXcVisibility = int;

// Row numbers are positions in the flattened list and not lasting handles. Rebuilding, expanding
// or collapsing can move them, so keep an item or its ID and ask for the row again.
struct IXcDataConsumerRows : IUnknown {
  virtual int ExpandDepth() = 0;
  virtual void SetExpandDepth(int value) = 0;
  virtual bool ExpandForNewItems() = 0;
  virtual void SetExpandForNewItems(bool value) = 0;
  virtual int LevelIndent() = 0;
  virtual void SetLevelIndent(int value) = 0;
  virtual void Rebuild() = 0;
  virtual void RevealItem(IXcDataItem* item) = 0;
  // Rows below shift by the number shown or hidden: expanding row 2 with three visible, collapsed
  // sub-items turns the old row 3 into row 6.
  virtual void ToggleRow(int row) = 0;
  // Counts through the whole list, not among siblings. With A expanded over A1 and A2 and followed
  // by B, the rows are 0 to 3: B is row 3, though its index in its own list is 1.
  virtual int RowOfItem(IXcDataItem* item) = 0;
  virtual int RowOfId(const TXcDataItemID& id) = 0;
  virtual int SiblingPosOfItem(IXcDataItem* item) = 0;
  virtual int SiblingPosOfId(const TXcDataItemID& id) = 0;
  virtual TXcPtr<IXcDataItem> ItemAtRow(int row) = 0;
  virtual int RowLevel(int row) = 0;
  virtual bool RowExpanded(int row) = 0;
  virtual bool RowHasChildren(int row) = 0;
  virtual TXcPtr<IXcDataItem> ParentItemOfRow(int row) = 0;
  // A parent stands above its sub-items, so it is the nearest earlier row whose level is one less.
  // With levels 0, 1, 2, 1 the parent of row 3 is row 0.
  virtual int ParentRow(int row) = 0;
  virtual TXcPtr<IXcDataItem> NextSiblingItem(int row) = 0;
  // Rows of deeper levels may lie between siblings: with levels 0, 1, 2, 1 the sibling after row 1
  // is row 3.
  virtual int NextSiblingRow(int row) = 0;
  virtual TXcPtr<IXcDataItem> ChildItemOf(IXcDataItem* parentItem, int index) = 0;
  virtual TXcPtr<IXcDataItem> ChildItemOfRow(int parentRow, int index) = 0;
  virtual int ChildRowOf(IXcDataItem* parentItem, int index) = 0;
  virtual int ChildRowOfRow(int parentRow, int index) = 0;
  virtual std::vector<uint32_t> RowLineMask(int row) = 0;
  virtual int RowCount() = 0;
};
__CRT_UUID_DECL(IXcDataConsumerRows, 0xF3A78F68, 0xD998, 0x4877, 0x8C, 0x73, 0x1E, 0x0D, 0x29, 0x87, 0x80, 0x8D)

// Only ItemVisibility is used by the framework.
struct IXcDataConsumerVisibility : IUnknown {
  // The consumer's view of an item, while OwnVisibility is the item's own. VisibilityOfItem takes
  // both into account, and both are optional interfaces.
  virtual TXcVisibility ItemVisibility(IXcDataItem* item) = 0;
};
__CRT_UUID_DECL(IXcDataConsumerVisibility, 0x09EBDED8, 0x502E, 0x4C2E, 0x98, 0x42, 0x31, 0x28, 0x50, 0xFF, 0x33, 0x58)

// Only OwnVisibility is used by the framework.
struct IXcDataItemVisibility : IUnknown {
  virtual TXcVisibility OwnVisibility() = 0;
};
__CRT_UUID_DECL(IXcDataItemVisibility, 0x5BD81E0B, 0xDAD2, 0x4560, 0x94, 0x3A, 0x20, 0x5E, 0x0F, 0xF2, 0xA9, 0x7F)

// ---- Text, pictures and painting --------------------------------------------

struct IXcDataItemText : IUnknown {
  virtual std::string ReadCaption() = 0;
  virtual void WriteCaption(const std::string& value) = 0;
  // WriteCaption returns nothing that could report a refusal, so this is the way to ask
  // beforehand.
  virtual bool CanEditCaption() = 0;
};
__CRT_UUID_DECL(IXcDataItemText, 0x94FA56D9, 0x281B, 0x4B52, 0xB4, 0x6D, 0x15, 0xE7, 0xBA, 0xDA, 0x70, 0xDA)

struct IXcDataItemGlyph : IUnknown {
  // Passed as int, so this header does not need the enumeration; callers convert on both sides.
  virtual int Alignment() = 0; // a TAlignment
  virtual void SetAlignment(int value) = 0;
  virtual int ImageIndex() = 0;
  virtual void SetImageIndex(int value) = 0;
  virtual int SelectedIndex() = 0;
  virtual void SetSelectedIndex(int value) = 0;
};
__CRT_UUID_DECL(IXcDataItemGlyph, 0x6425D73A, 0x90CF, 0x42ED, 0x9A, 0xB2, 0x63, 0x12, 0x5A, 0x4C, 0x07, 0x74)

class TCustomImageList;
struct IXcDataItemsImageLists : IUnknown {
  // Image lists travel as plain pointers, so no references are counted through this interface.
  virtual TCustomImageList* DisabledImages() = 0;
  virtual void SetDisabledImages(TCustomImageList* value) = 0;
  virtual TCustomImageList* HotImages() = 0;
  virtual void SetHotImages(TCustomImageList* value) = 0;
  virtual TCustomImageList* Images() = 0;
  virtual void SetImages(TCustomImageList* value) = 0;
};
__CRT_UUID_DECL(IXcDataItemsImageLists, 0x735755A6, 0xAD11, 0x460C, 0xB9, 0x85, 0x46, 0x46, 0x4D, 0x73, 0xED, 0xBC)

// The low eight owner-draw state flags (ODS_SELECTED ... ODS_INACTIVE).
using TXcProviderDrawState = uint8_t;
// Drops the flags above the low byte. ODS_SELECTED with ODS_NOACCEL is 0x0101 and becomes 0x01, so
// a painter cannot see the second flag.
inline TXcProviderDrawState ProviderDrawState(unsigned ownerDrawState) {
  return static_cast<TXcProviderDrawState>(ownerDrawState & 0xFF);
}

struct IXcDataItemsPainter : IUnknown {
  // Rows can be painted by index here or by item through PaintItem; the state is the reduced byte
  // from ProviderDrawState in both cases.
  virtual void PaintRow(TCanvas* canvas, const TRect& rect, int index, TXcProviderDrawState state) = 0;
  // The result comes back in size, as the method itself returns nothing.
  virtual void MeasureRow(TCanvas* canvas, int index, TSize& size) = 0;
  virtual void PaintItem(TCanvas* canvas, const TRect& rect, IXcDataItem* item, TXcProviderDrawState state) = 0;
  virtual void MeasureOne(TCanvas* canvas, IXcDataItem* item, TSize& size) = 0;
  // Takes neither an index nor an item, so it can be asked even when the list is empty.
  virtual void TypicalSize(TCanvas* canvas, TSize& size) = 0;
};
__CRT_UUID_DECL(IXcDataItemsPainter, 0x4EA490F4, 0x7CCF, 0x44A1, 0xAA, 0x26, 0x53, 0x20, 0xCD, 0xE9, 0xFA, 0xFC)

struct IXcDataItemPainter : IUnknown {
  // For an item that paints itself, so unlike the list's painter it needs no index or item
  // argument.
  virtual void Paint(TCanvas* canvas, const TRect& rect, TXcProviderDrawState state) = 0;
  virtual void Measure(TCanvas* canvas, TSize& size) = 0;
};
__CRT_UUID_DECL(IXcDataItemPainter, 0x9E877A0D, 0x01C2, 0x4204, 0xAA, 0x74, 0x84, 0xD6, 0x51, 0x6B, 0xBE, 0xB9)
