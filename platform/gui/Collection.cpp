// Collections of persistent items.
#include "platform/gui/Collection.h"

#include <algorithm>

// ---- TCollectionItem -----------------------------------------------------------

LEXARO_CLASS_IMPL(TCollectionItem, TPersistent) {}

TCollectionItem::TCollectionItem(TCollection* collection) {
  SetCollection(collection);
}

TCollectionItem::~TCollectionItem() {
  SetCollection(nullptr);
}

// The collection edits both sides of the link: RemoveItem nulls FCollection and InsertItem sets
// it. Joining another collection appends the item and gives it a new ID from that collection's
// counter; the old ID does not carry over.
void TCollectionItem::SetCollection(TCollection* collection) {
  if (collection == FCollection) return;
  if (FCollection) FCollection->RemoveItem(this);
  if (collection) collection->InsertItem(this);
}

int TCollectionItem::Index() const {
  if (!FCollection) return -1;
  auto& items = FCollection->FItems;
  return static_cast<int>(std::find(items.begin(), items.end(), this) - items.begin());
}

void TCollectionItem::SetIndex(int index) {
  if (!FCollection) return;
  auto& items = FCollection->FItems;
  int current = Index();
  index = std::clamp(index, 0, static_cast<int>(items.size()) - 1);
  if (index == current) return;
  // The index is the final position because the item comes out first: in A B C D, SetIndex(2) on A
  // leaves B C D, then B C A D. Neighbours shift too, so the whole collection is reported as
  // changed.
  items.erase(items.begin() + current);
  items.insert(items.begin() + index, this);
  Changed(true);
}

void TCollectionItem::Changed(bool allItems) {
  if (FCollection) FCollection->ItemChanged(allItems ? nullptr : this);
}

// ---- TCollection ---------------------------------------------------------------

LEXARO_CLASS_IMPL(TCollection, TPersistent) {}

TCollection::TCollection(TItemFactory factory, TPersistent* owner) : FFactory(std::move(factory)), FOwner(owner) {}

TCollection::~TCollection() {
  FUpdateCount = 1; // Update is virtual: no calls while the collection goes away
  // Clear raises the count to 2 and drops it back to 1, so its EndUpdate never reaches the zero
  // that would call Update.
  Clear();
}

TCollectionItem* TCollection::Items(int index) const {
  if (index < 0 || index >= Count()) throw EListError("List index out of bounds (%d)", {index});
  return FItems[static_cast<size_t>(index)];
}

TCollectionItem* TCollection::Add() {
  TCollectionItem* item = FFactory ? FFactory(this) : new TCollectionItem(this);
  // A factory that forgot to pass the collection still yields a member.
  if (item->Collection() != this) item->SetCollection(this);
  return item;
}

// The range is checked before Add, so a bad index leaves no stray item behind. Outside an update,
// inserting before the end calls Update for the append and again for the move.
TCollectionItem* TCollection::Insert(int index) {
  if (index < 0 || index > Count()) throw EListError("List index out of bounds (%d)", {index});
  TCollectionItem* item = Add();
  item->SetIndex(index);
  return item;
}

void TCollection::Delete(int index) {
  delete Items(index); // the item's destructor takes it out
}

void TCollection::Clear() {
  if (FItems.empty()) return;
  // Each deleted item reports its own removal through RemoveItem; the bracket folds these into one
  // Update.
  BeginUpdate();
  while (!FItems.empty()) delete FItems.back();
  EndUpdate();
}

TCollectionItem* TCollection::FindItemID(int id) const {
  for (TCollectionItem* item : FItems)
    if (item->FID == id) return item;
  return nullptr;
}

void TCollection::BeginUpdate() {
  ++FUpdateCount;
}

void TCollection::EndUpdate() {
  if (FUpdateCount > 0 && --FUpdateCount == 0) Changed();
}

void TCollection::Changed() {
  if (FUpdateCount == 0) Update(nullptr);
}

void TCollection::ItemChanged(TCollectionItem* item) {
  if (FUpdateCount == 0) Update(item);
}

void TCollection::InsertItem(TCollectionItem* item) {
  FItems.push_back(item);
  item->FCollection = this;
  // The counter only goes up, even across Clear, so a freed item's ID is not handed out again.
  item->FID = FNextID++;
  Changed();
}

void TCollection::RemoveItem(TCollectionItem* item) {
  auto it = std::find(FItems.begin(), FItems.end(), item);
  if (it != FItems.end()) FItems.erase(it);
  item->FCollection = nullptr;
  Changed();
}

void TCollection::Assign(const TPersistent& source) {
  auto* other = dynamic_cast<const TCollection*>(&source);
  if (!other) {
    TPersistent::Assign(source);
    return;
  }
  // Clearing would destroy the very items about to be copied.
  if (other == this) return;
  BeginUpdate();
  try {
    Clear();
    for (TCollectionItem* item : other->FItems) Add()->Assign(*item);
  } catch (...) {
    // Items copied before the failure stay, but the count must come down or later changes would
    // never reach Update.
    EndUpdate();
    throw;
  }
  EndUpdate();
}
