// TList, a growable list of untyped pointers; TObjectList, the same for
// TObject instances, freeing them when it owns them; TBits, a growable set
// of flags.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Object.h"

LEXARO_EXCEPTION(EBitsError, Exception); // "Bits index out of range"

enum TListNotification { lnAdded, lnExtracted, lnDeleted };

// <0, 0 or >0 for two items of a list.
using TListSortCompare = std::function<int(void* item1, void* item2)>;

class TList : public TObject {
public:
  LEXARO_CLASS_NAME(TList)
  TList() = default;
  TList(const TList&) = delete;
  TList& operator=(const TList&) = delete;
  ~TList() override;

  int Count() const { return static_cast<int>(FList.size()); }
  // Growing adds null items; shrinking deletes items from the end.
  void SetCount(int value);
  int Capacity() const { return static_cast<int>(FList.capacity()); }
  void SetCapacity(int value);

  void* Items(int index) const;
  void* operator[](int index) const { return Items(index); }
  // Replacing an item counts as deleting the old one.
  void Put(int index, void* item);
  void* First() const { return Items(0); }
  void* Last() const { return Items(Count() - 1); }

  int Add(void* item);
  void Insert(int index, void* item);
  void Delete(int index);
  // Deletes the first occurrence; returns its former index or -1.
  int Remove(void* item);
  // Takes the item out without deleting it (an owning list does not free it).
  void* Extract(void* item);
  int IndexOf(const void* item) const;
  void Exchange(int index1, int index2);
  void Move(int curIndex, int newIndex);
  // Removes the null items.
  void Pack();
  virtual void Clear();
  // Stable.
  void Sort(const TListSortCompare& compare);

  void** List() { return FList.data(); }

protected:
  // Called after an item has come in or gone out.
  virtual void Notify(void* item, TListNotification action) {}
  // Raises EListError: the text followed by the value in parentheses.
  [[noreturn]] static void Error(const char* text, int value);
  void CheckIndex(int index) const {
    if (index < 0 || index >= Count()) Error("List index out of bounds", index);
  }

private:
  std::vector<void*> FList;
};

class TObjectList : public TList {
public:
  LEXARO_CLASS_NAME(TObjectList)
  explicit TObjectList(bool ownsObjects = true) : FOwnsObjects(ownsObjects) {}
  ~TObjectList() override;

  bool OwnsObjects() const { return FOwnsObjects; }
  void SetOwnsObjects(bool value) { FOwnsObjects = value; }

  TObject* Items(int index) const { return static_cast<TObject*>(TList::Items(index)); }
  TObject* operator[](int index) const { return Items(index); }
  void Put(int index, TObject* object) { TList::Put(index, object); }
  TObject* First() const { return Items(0); }
  TObject* Last() const { return Items(Count() - 1); }
  int Add(TObject* object) { return TList::Add(object); }
  void Insert(int index, TObject* object) { TList::Insert(index, object); }
  int Remove(TObject* object) { return TList::Remove(object); }
  TObject* Extract(TObject* object) { return static_cast<TObject*>(TList::Extract(object)); }
  int IndexOf(const TObject* object) const { return TList::IndexOf(object); }

protected:
  void Notify(void* item, TListNotification action) override;

private:
  bool FOwnsObjects;
};

class TBits : public TObject {
public:
  LEXARO_CLASS_NAME(TBits)
  int Size() const { return FSize; }
  // New bits are clear.
  void SetSize(int value);
  // Reading at or past Size raises; writing there grows Size to hold it.
  bool Bits(int index) const;
  bool operator[](int index) const { return Bits(index); }
  void SetBits(int index, bool value);
  // The first clear bit, or Size when every bit is set.
  int OpenBit() const;

private:
  [[noreturn]] static void Error();
  std::vector<uint32_t> FWords;
  int FSize = 0;
};
