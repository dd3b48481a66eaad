// TStrings, the abstract list of 8-bit strings each with an associated
// pointer-sized object, and TStringList, its array-backed implementation with
// an optional sorted mode kept in the user's locale order.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/Object.h"

class TStream;

class TStrings : public TObject {
public:
  LEXARO_CLASS_NAME(TStrings)
  ~TStrings() override = default;

  // The primitives a concrete list supplies.
  virtual int GetCount() const = 0;
  virtual std::string Get(int index) const = 0;
  virtual void* GetObjectAt(int index) const { return nullptr; }
  virtual void Put(int index, const std::string& s);
  virtual void PutObjectAt(int index, void* object) {}
  virtual void Insert(int index, const std::string& s) = 0;
  virtual void InsertObject(int index, const std::string& s, void* object);
  virtual void Delete(int index) = 0;
  virtual void Clear() = 0;

  int Count() const { return GetCount(); }
  std::string Strings(int index) const { return Get(index); }
  void SetStrings(int index, const std::string& s) { Put(index, s); }
  void* Objects(int index) const { return GetObjectAt(index); }
  intptr_t ObjectInt(int index) const { return reinterpret_cast<intptr_t>(GetObjectAt(index)); }
  void SetObjects(int index, void* object) { PutObjectAt(index, object); }
  void SetObjects(int index, TObject* object) { PutObjectAt(index, static_cast<void*>(object)); }
  void SetObjects(int index, std::nullptr_t) { PutObjectAt(index, static_cast<void*>(nullptr)); }
  template <std::integral I>
  void SetObjects(int index, I value) { PutObjectAt(index, IntToObject(value)); }

  // Returns the index the string went to.
  virtual int Add(const std::string& s);
  virtual int AddObject(const std::string& s, void* object);
  // Through TObject* so that an owning list can free the object again.
  int AddObject(const std::string& s, TObject* object) { return AddObject(s, static_cast<void*>(object)); }
  int AddObject(const std::string& s, std::nullptr_t) { return AddObject(s, static_cast<void*>(nullptr)); }
  // An integer kept in the object slot (a book number, a flag set).
  template <std::integral I>
  int AddObject(const std::string& s, I value) { return AddObject(s, IntToObject(value)); }
  void InsertObject(int index, const std::string& s, TObject* object) {
    InsertObject(index, s, static_cast<void*>(object));
  }
  void Append(const std::string& s) { Add(s); }
  virtual void AddStrings(const TStrings& source);
  // Replaces the content (strings, objects and the delimiter settings).
  virtual void Assign(const TStrings& source);

  // -1 when absent; compares by CompareStrings.
  virtual int IndexOf(const std::string& s) const;
  int IndexOfName(const std::string& name) const;
  int IndexOfObject(const void* object) const;
  virtual void Exchange(int index1, int index2);
  virtual void Move(int curIndex, int newIndex);
  bool Equals(const TStrings& other) const;

  // name=value lines. Names(i) is empty for a line without the separator.
  std::string Names(int index) const;
  std::string Values(const std::string& name) const;
  // An empty value deletes the line; otherwise the line is changed or added.
  void SetValues(const std::string& name, const std::string& value);
  std::string ValueFromIndex(int index) const;
  char NameValueSeparator = '=';

  // Every line followed by CR LF; setting splits at CR LF, LF or CR.
  std::string Text() const;
  virtual void SetText(const std::string& text);
  // Items joined by Delimiter; an item holding a blank or control character,
  // the delimiter or the quote character is quoted with QuoteChar, quotes
  // inside doubled. Reading also splits at blanks outside quotes.
  std::string DelimitedText() const;
  void SetDelimitedText(const std::string& text);
  // DelimitedText with "," and the double quote, whatever the settings.
  std::string CommaText() const;
  void SetCommaText(const std::string& text);
  char Delimiter = ',';
  char QuoteChar = '"';

  // Changes inside a Begin/EndUpdate bracket fire OnChanging and OnChange once.
  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return FUpdateCount; }

  // 8-bit bytes as they are; lines as for SetText.
  virtual void LoadFromFile(const std::string& fileName);
  virtual void SaveToFile(const std::string& fileName) const;
  // From the stream's position to its end / the text at its position.
  virtual void LoadFromStream(TStream& stream);
  virtual void SaveToStream(TStream& stream) const;

  // <0, 0, >0. The default order ignores case in the user's locale.
  virtual int CompareStrings(const std::string& s1, const std::string& s2) const;

protected:
  template <std::integral I>
  static void* IntToObject(I value) {
    return reinterpret_cast<void*>(static_cast<intptr_t>(value));
  }
  virtual void SetUpdateState(bool updating) {}
  [[noreturn]] static void IndexError(int index);
  static void CheckIndex(int index, int count) {
    if (index < 0 || index >= count) IndexError(index);
  }
  static std::string DelimitedTextOf(const TStrings& list, char delimiter, char quote);
  void ParseDelimitedText(const std::string& text, char delimiter, char quote);

private:
  int FUpdateCount = 0;
};

// Runs body between BeginUpdate and EndUpdate, also when it throws.
template <class F>
void WithUpdate(TStrings& list, F body) {
  list.BeginUpdate();
  try {
    body();
  } catch (...) {
    list.EndUpdate();
    throw;
  }
  list.EndUpdate();
}

enum TDuplicates { dupIgnore, dupAccept, dupError };

class TStringList;
// Compares the items at positions index1 and index2: <0, 0 or >0.
using TStringListSortCompare = std::function<int(TStringList& list, int index1, int index2)>;

class TStringList : public TStrings {
public:
  LEXARO_CLASS_NAME(TStringList)
  TStringList() = default;
  explicit TStringList(bool ownsObjects) : FOwnsObjects(ownsObjects) {}
  // Copying would share owned objects; Assign copies explicitly.
  TStringList(const TStringList&) = delete;
  TStringList& operator=(const TStringList&) = delete;
  ~TStringList() override;

  int GetCount() const override { return static_cast<int>(FList.size()); }
  std::string Get(int index) const override;
  void* GetObjectAt(int index) const override;
  void Put(int index, const std::string& s) override;
  void PutObjectAt(int index, void* object) override;
  void Insert(int index, const std::string& s) override;
  void InsertObject(int index, const std::string& s, void* object) override;
  using TStrings::InsertObject;
  void Delete(int index) override;
  void Clear() override;

  // The string at index without a copy.
  const std::string& operator[](int index) const;

  // In a sorted list the string goes to its place; a duplicate is then
  // handled by Duplicates (ignored: the existing index is returned).
  int Add(const std::string& s) override;
  // A duplicate that is ignored leaves the existing item and its object;
  // the object passed is then not taken.
  int AddObject(const std::string& s, void* object) override;
  using TStrings::AddObject;
  int IndexOf(const std::string& s) const override;
  void Exchange(int index1, int index2) override;
  void Move(int curIndex, int newIndex) override;

  // Binary search in a sorted list: true when s is there, index then holds
  // its first occurrence; otherwise index is where s would be inserted.
  bool Find(const std::string& s, int& index) const;
  // Stable; Sort does nothing on a list that is kept sorted already.
  virtual void Sort();
  // Raises on a list that is kept sorted, whose order is fixed.
  virtual void CustomSort(const TStringListSortCompare& compare);

  bool Sorted() const { return FSorted; }
  void SetSorted(bool value);
  TDuplicates Duplicates() const { return FDuplicates; }
  void SetDuplicates(TDuplicates value) { FDuplicates = value; }
  bool CaseSensitive() const { return FCaseSensitive; }
  void SetCaseSensitive(bool value);
  // When set, Delete, Clear and destruction free the objects, which must
  // then be TObject instances added as TObject*.
  bool OwnsObjects() const { return FOwnsObjects; }
  void SetOwnsObjects(bool value) { FOwnsObjects = value; }
  int Capacity() const { return static_cast<int>(FList.capacity()); }
  void SetCapacity(int value);

  int CompareStrings(const std::string& s1, const std::string& s2) const override;

  TNotifyEvent OnChange;
  TNotifyEvent OnChanging;

protected:
  void SetUpdateState(bool updating) override;
  virtual void Changed();
  virtual void Changing();

private:
  struct TStringItem {
    std::string FString;
    void* FObject = nullptr;
  };
  void InsertItem(int index, const std::string& s, void* object);
  void SortItems(const TStringListSortCompare& compare);
  void FreeObject(void* object);

  std::vector<TStringItem> FList;
  bool FSorted = false;
  bool FCaseSensitive = false;
  bool FOwnsObjects = false;
  TDuplicates FDuplicates = dupIgnore;
};
