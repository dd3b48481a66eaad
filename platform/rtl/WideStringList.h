// A string list whose items keep their text whole in any script: the
// 8-bit text (the system code page) is the list's as ever, and each item's
// wide text is kept beside it, moving with it.
#pragma once

#include <string>
#include <vector>

#include "platform/rtl/StringList.h"

class TWideStringList : public TStringList {
public:
  LEXARO_CLASS_NAME(TWideStringList)
  TWideStringList() = default;

  // An item added or changed through the 8-bit calls gets its text read in
  // the code page; the W calls pass through them (so a derived list sees
  // every item come and go) with the text kept whole.
  std::wstring GetW(int index) const;
  int AddW(const std::wstring& s) { return AddObjectW(s, nullptr); }
  int AddObjectW(const std::wstring& s, void* object);
  void InsertObjectW(int index, const std::wstring& s, void* object = nullptr);
  void PutW(int index, const std::wstring& s);
  // -1 when absent; whole texts compared as they stand.
  int IndexOfW(const std::wstring& s) const;

  void Put(int index, const std::string& s) override;
  void InsertObject(int index, const std::string& s, void* object) override;
  using TStringList::InsertObject;
  int AddObject(const std::string& s, void* object) override;
  using TStringList::AddObject;
  void Delete(int index) override;
  void Clear() override;
  void Exchange(int index1, int index2) override;
  void Move(int curIndex, int newIndex) override;
  void Assign(const TStrings& source) override;
  void Sort() override;
  void CustomSort(const TStringListSortCompare& compare) override;

private:
  // The wide text of the 8-bit text s an 8-bit call was handed: the text a
  // W call is passing through, else s read in the code page.
  std::wstring WideOf(const std::string& s);
  // Puts the items in the order given (old indexes).
  void Reorder(const std::vector<int>& order);
  std::vector<std::wstring> FWide; // beside the 8-bit items, item for item
  const std::wstring* FPassing = nullptr;
};
