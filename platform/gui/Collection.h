// TCollection: an owned, ordered list of TCollectionItem objects of one kind
// (list-view columns, grid columns), each a persistent with its own published
// properties, reached by index.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/gui/Component.h"

class TCollection;

class TCollectionItem : public TPersistent {
  LEXARO_CLASS(TCollectionItem)

public:
  // Joins collection (may be null) at its end.
  explicit TCollectionItem(TCollection* collection);
  // Leaves its collection.
  ~TCollectionItem() override;
  TCollectionItem(const TCollectionItem&) = delete;
  TCollectionItem& operator=(const TCollectionItem&) = delete;

  TCollection* Collection() const { return FCollection; }
  // Moves the item to the end of another collection (or out of any).
  void SetCollection(TCollection* collection);
  // Position in the collection; -1 without one.
  int Index() const;
  // Moves the item within its collection; the index is clamped to the list.
  void SetIndex(int index);
  // Number unique within the collection, kept across moves and deletions.
  int ID() const { return FID; }
  virtual std::string DisplayName() const { return ClassName(); }

protected:
  // Reports a change to the collection (all items, or this one).
  void Changed(bool allItems);

private:
  friend class TCollection;
  TCollection* FCollection = nullptr;
  int FID = 0;
};

class TCollection : public TPersistent {
  LEXARO_CLASS(TCollection)

public:
  // Makes a new item inside the collection (new T(collection)).
  using TItemFactory = std::function<TCollectionItem*(TCollection*)>;
  template <class T>
  static TItemFactory ItemsOf() {
    return [](TCollection* c) -> TCollectionItem* { return new T(c); };
  }

  // Items come from factory (plain TCollectionItem when empty). owner is the
  // persistent the collection belongs to, if any.
  explicit TCollection(TItemFactory factory = {}, TPersistent* owner = nullptr);
  // Frees the items.
  ~TCollection() override;
  TCollection(const TCollection&) = delete; // Assign copies items explicitly
  TCollection& operator=(const TCollection&) = delete;

  TPersistent* Owner() const { return FOwner; }
  int Count() const { return static_cast<int>(FItems.size()); }
  // EListError when index is out of range.
  TCollectionItem* Items(int index) const;
  TCollectionItem* Add();
  // A new item at index (0..Count); EListError outside.
  TCollectionItem* Insert(int index);
  // Frees the item at index; EListError when out of range.
  void Delete(int index);
  void Clear();
  // The item with that ID; null when none.
  TCollectionItem* FindItemID(int id) const;

  // Between BeginUpdate and the matching EndUpdate, Update is held back and
  // called once at the end.
  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return FUpdateCount; }

  // From another collection: replaces the items by new ones assigned from
  // the source's items.
  void Assign(const TPersistent& source) override;

protected:
  // A change to item (null: to the whole collection), outside any update.
  virtual void Update(TCollectionItem* item) {}
  void Changed();

private:
  friend class TCollectionItem;
  void InsertItem(TCollectionItem* item);
  void RemoveItem(TCollectionItem* item);
  void ItemChanged(TCollectionItem* item);

  std::vector<TCollectionItem*> FItems;
  TItemFactory FFactory;
  TPersistent* FOwner;
  int FUpdateCount = 0;
  int FNextID = 0;
};

// A collection of T items with typed access.
template <class T>
class TCollectionOf : public TCollection {
public:
  explicit TCollectionOf(TPersistent* owner = nullptr) : TCollection(ItemsOf<T>(), owner) {}
  T* Add() { return static_cast<T*>(TCollection::Add()); }
  T* Insert(int index) { return static_cast<T*>(TCollection::Insert(index)); }
  T* Items(int index) const { return static_cast<T*>(TCollection::Items(index)); }
};
