/*
 * Keeps a wide text beside each 8-bit item by repeating on FWide what the base list does to its
 * own items. A W call leaves a pointer to its text in FPassing and goes through the virtual 8-bit
 * call, where WideOf picks the text up again. The overrides call the base first and change FWide
 * afterwards, at the same index. The two sorts work out an order of indexes and leave the
 * rebuilding to Reorder.
 */
#include "platform/rtl/WideStringList.h"

#include <algorithm>
#include <numeric>
#include <utility>

#include "platform/rtl/Unicode.h"

namespace {
// Clears the pointer on the way out, exceptions included, so FPassing cannot outlive the caller's
// string it points to.
struct TPassingText {
  TPassingText(const std::wstring*& passing, const std::wstring& s) : Passing(passing) { Passing = &s; }
  ~TPassingText() { Passing = nullptr; }
  const std::wstring*& Passing;
};
} // namespace

std::wstring TWideStringList::WideOf(const std::string& s) {
  // The passing text is taken once: a further 8-bit call within the same W call reads its own text
  // in the code page. The comparison covers a derived list that changed the 8-bit text on its way
  // here; the wide text would no longer belong to it.
  const std::wstring* passing = std::exchange(FPassing, nullptr);
  return passing && WideToAnsi(*passing) == s ? *passing : AnsiToWide(s);
}

std::wstring TWideStringList::GetW(int index) const {
  CheckIndex(index, GetCount());
  return FWide[static_cast<size_t>(index)];
}

int TWideStringList::AddObjectW(const std::wstring& s, void* object) {
  TPassingText passing(FPassing, s);
  return AddObject(WideToAnsi(s), object);
}

void TWideStringList::InsertObjectW(int index, const std::wstring& s, void* object) {
  TPassingText passing(FPassing, s);
  InsertObject(index, WideToAnsi(s), object);
}

void TWideStringList::PutW(int index, const std::wstring& s) {
  TPassingText passing(FPassing, s);
  Put(index, WideToAnsi(s));
}

int TWideStringList::IndexOfW(const std::wstring& s) const {
  auto it = std::find(FWide.begin(), FWide.end(), s);
  return it == FWide.end() ? -1 : static_cast<int>(it - FWide.begin());
}

void TWideStringList::Put(int index, const std::string& s) {
  // Converted before the base call and stored after it, so an exception from the base leaves FWide
  // unchanged.
  std::wstring wide = WideOf(s);
  TStringList::Put(index, s);
  FWide[static_cast<size_t>(index)] = std::move(wide);
}

void TWideStringList::InsertObject(int index, const std::string& s, void* object) {
  std::wstring wide = WideOf(s);
  TStringList::InsertObject(index, s, object);
  FWide.insert(FWide.begin() + index, std::move(wide));
}

int TWideStringList::AddObject(const std::string& s, void* object) {
  std::wstring wide = WideOf(s);
  // The index comes from the base, since a sorted list chooses the place: "b" added to "a", "c"
  // lands at 1, and its wide text must too.
  const int before = GetCount();
  const int index = TStringList::AddObject(s, object);
  // A duplicate a sorted list ignores adds nothing.
  if (GetCount() > before) FWide.insert(FWide.begin() + index, std::move(wide));
  return index;
}

void TWideStringList::Delete(int index) {
  TStringList::Delete(index);
  FWide.erase(FWide.begin() + index);
}

void TWideStringList::Clear() {
  TStringList::Clear();
  FWide.clear();
}

void TWideStringList::Exchange(int index1, int index2) {
  TStringList::Exchange(index1, index2);
  std::swap(FWide[static_cast<size_t>(index1)], FWide[static_cast<size_t>(index2)]);
}

void TWideStringList::Move(int curIndex, int newIndex) {
  TStringList::Move(curIndex, newIndex);
  if (curIndex == newIndex) return;
  std::wstring s = std::move(FWide[static_cast<size_t>(curIndex)]);
  // newIndex counts in the list without the moved item: moving 0 to 2 in A B C leaves B C, then
  // gives B C A.
  FWide.erase(FWide.begin() + curIndex);
  FWide.insert(FWide.begin() + newIndex, std::move(s));
}

void TWideStringList::Assign(const TStrings& source) {
  const auto* wide = dynamic_cast<const TWideStringList*>(&source);
  // Assigning the list to itself must not reach the Clear below, which would empty the source
  // before it is copied.
  if (!wide || wide == this) {
    TStringList::Assign(source);
    return;
  }
  WithUpdate(*this, [&] {
    Clear();
    Delimiter = source.Delimiter;
    QuoteChar = source.QuoteChar;
    NameValueSeparator = source.NameValueSeparator;
    for (int i = 0; i < wide->GetCount(); ++i) AddObjectW(wide->GetW(i), wide->GetObjectAt(i));
  });
}

void TWideStringList::Reorder(const std::vector<int>& order) {
  struct TItem {
    std::string Text;
    std::wstring Wide;
    void* Object;
  };
  std::vector<TItem> items;
  items.reserve(order.size());
  // Texts are copied out first because Clear drops them. The order {2, 0, 1} turns a, b, c into c,
  // a, b.
  for (int i : order) items.push_back({Get(i), FWide[static_cast<size_t>(i)], GetObjectAt(i)});
  const bool owns = OwnsObjects();
  SetOwnsObjects(false); // the objects stay, in their new places
  WithUpdate(*this, [&] {
    Clear();
    for (TItem& item : items) {
      // The qualified call goes past this class's InsertObject, which would read the wide text
      // from the 8-bit one; the saved wide text is appended instead.
      TStringList::InsertObject(GetCount(), item.Text, item.Object);
      FWide.push_back(std::move(item.Wide));
    }
  });
  SetOwnsObjects(owns);
}

void TWideStringList::Sort() {
  if (Sorted() || GetCount() < 2) return;
  std::vector<int> order(static_cast<size_t>(GetCount()));
  std::iota(order.begin(), order.end(), 0);
  // Sorting indexes leaves the list itself alone until Reorder, so Get(a) keeps its meaning
  // throughout. Items that compare equal keep their order.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return CompareStrings(Get(a), Get(b)) < 0; });
  Reorder(order);
}

void TWideStringList::CustomSort(const TStringListSortCompare& compare) {
  if (Sorted()) {
    TStringList::CustomSort(compare); // raises: the order is fixed
    return;
  }
  if (GetCount() < 2) return;
  std::vector<int> order(static_cast<size_t>(GetCount()));
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return compare(*this, a, b) < 0; });
  Reorder(order);
}
