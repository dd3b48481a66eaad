// TStrings and TStringList: line, name=value and delimited-text views over a
// list of strings, file loading and saving, and the sorted list with its
// binary search in the user's locale order.
#include "platform/rtl/StringList.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <utility>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FileIO.h"
#include "platform/rtl/Streams.h"

namespace {

const char* const SSortedListError = "Operation not allowed on sorted list";
const char* const SDuplicateString = "String list does not allow duplicates";

int LocaleCompare(const std::string& s1, const std::string& s2, DWORD flags) {
  int r = CompareStringA(LOCALE_USER_DEFAULT, flags, s1.data(), static_cast<int>(s1.size()), s2.data(),
                         static_cast<int>(s2.size()));
  if (r != 0) return r - CSTR_EQUAL;
  // The locale could not compare (a failure of the system): byte order
  // still keeps sorting and searching consistent.
  int c = s1.compare(s2);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

std::string SystemErrorText() { return SysErrorMessage(GetLastError()); }

bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= ' '; }

} // namespace

// ---- TStrings --------------------------------------------------------------

void TStrings::IndexError(int index) { throw EStringListError("List index out of bounds (" + std::to_string(index) + ")"); }

void TStrings::Put(int index, const std::string& s) {
  void* object = GetObjectAt(index);
  WithUpdate(*this, [&] {
    Delete(index);
    InsertObject(index, s, object);
  });
}

void TStrings::InsertObject(int index, const std::string& s, void* object) {
  Insert(index, s);
  PutObjectAt(index, object);
}

int TStrings::Add(const std::string& s) {
  int index = GetCount();
  Insert(index, s);
  return index;
}

int TStrings::AddObject(const std::string& s, void* object) {
  int index = Add(s);
  PutObjectAt(index, object);
  return index;
}

void TStrings::AddStrings(const TStrings& source) {
  if (&source == this) {
    std::vector<std::pair<std::string, void*>> copy;
    for (int i = 0; i < source.GetCount(); ++i) copy.emplace_back(source.Get(i), source.GetObjectAt(i));
    WithUpdate(*this, [&] {
      for (auto& [s, object] : copy) AddObject(s, object);
    });
    return;
  }
  WithUpdate(*this, [&] {
    for (int i = 0; i < source.GetCount(); ++i) AddObject(source.Get(i), source.GetObjectAt(i));
  });
}

void TStrings::Assign(const TStrings& source) {
  if (&source == this) return;
  WithUpdate(*this, [&] {
    Clear();
    Delimiter = source.Delimiter;
    QuoteChar = source.QuoteChar;
    NameValueSeparator = source.NameValueSeparator;
    AddStrings(source);
  });
}

int TStrings::IndexOf(const std::string& s) const {
  for (int i = 0; i < GetCount(); ++i)
    if (CompareStrings(Get(i), s) == 0) return i;
  return -1;
}

int TStrings::IndexOfName(const std::string& name) const {
  for (int i = 0; i < GetCount(); ++i) {
    std::string s = Get(i);
    size_t p = s.find(NameValueSeparator);
    if (p != std::string::npos && CompareStrings(s.substr(0, p), name) == 0) return i;
  }
  return -1;
}

int TStrings::IndexOfObject(const void* object) const {
  for (int i = 0; i < GetCount(); ++i)
    if (GetObjectAt(i) == object) return i;
  return -1;
}

void TStrings::Exchange(int index1, int index2) {
  std::string s1 = Get(index1);
  void* o1 = GetObjectAt(index1);
  std::string s2 = Get(index2);
  void* o2 = GetObjectAt(index2);
  WithUpdate(*this, [&] {
    Put(index1, s2);
    PutObjectAt(index1, o2);
    Put(index2, s1);
    PutObjectAt(index2, o1);
  });
}

void TStrings::Move(int curIndex, int newIndex) {
  if (curIndex == newIndex) return;
  CheckIndex(newIndex, GetCount());
  std::string s = Get(curIndex);
  void* object = GetObjectAt(curIndex);
  WithUpdate(*this, [&] {
    Delete(curIndex);
    InsertObject(newIndex, s, object);
  });
}

bool TStrings::Equals(const TStrings& other) const {
  if (GetCount() != other.GetCount()) return false;
  for (int i = 0; i < GetCount(); ++i)
    if (Get(i) != other.Get(i)) return false;
  return true;
}

std::string TStrings::Names(int index) const {
  std::string s = Get(index);
  size_t p = s.find(NameValueSeparator);
  return p == std::string::npos ? std::string() : s.substr(0, p);
}

std::string TStrings::Values(const std::string& name) const {
  int i = IndexOfName(name);
  return i < 0 ? std::string() : ValueFromIndex(i);
}

void TStrings::SetValues(const std::string& name, const std::string& value) {
  int i = IndexOfName(name);
  if (!value.empty()) {
    std::string line = name + NameValueSeparator + value;
    if (i < 0)
      Add(line);
    else
      Put(i, line);
  } else if (i >= 0) {
    Delete(i);
  }
}

std::string TStrings::ValueFromIndex(int index) const {
  std::string s = Get(index);
  size_t p = s.find(NameValueSeparator);
  return p == std::string::npos ? std::string() : s.substr(p + 1);
}

std::string TStrings::Text() const {
  std::string result;
  for (int i = 0; i < GetCount(); ++i) {
    result += Get(i);
    result += "\r\n";
  }
  return result;
}

void TStrings::SetText(const std::string& text) {
  WithUpdate(*this, [&] {
    Clear();
    size_t p = 0, n = text.size();
    while (p < n) {
      size_t start = p;
      while (p < n && text[p] != '\r' && text[p] != '\n') ++p;
      Add(text.substr(start, p - start));
      if (p < n && text[p] == '\r') ++p;
      if (p < n && text[p] == '\n') ++p;
    }
  });
}

std::string TStrings::DelimitedTextOf(const TStrings& list, char delimiter, char quote) {
  int count = list.GetCount();
  if (count == 1 && list.Get(0).empty()) return std::string(2, quote);
  std::string result;
  for (int i = 0; i < count; ++i) {
    std::string s = list.Get(i);
    bool needsQuotes = std::any_of(s.begin(), s.end(), [&](char c) {
      return IsBlankOrControl(c) || c == quote || c == delimiter;
    });
    if (i > 0) result += delimiter;
    if (!needsQuotes) {
      result += s;
      continue;
    }
    result += quote;
    for (char c : s) {
      if (c == quote) result += quote;
      result += c;
    }
    result += quote;
  }
  return result;
}

void TStrings::ParseDelimitedText(const std::string& text, char delimiter, char quote) {
  WithUpdate(*this, [&] {
    Clear();
    size_t p = 0, n = text.size();
    auto skipBlanks = [&] {
      while (p < n && IsBlankOrControl(text[p])) ++p;
    };
    skipBlanks();
    while (p < n) {
      std::string item;
      if (text[p] == quote) {
        // Up to the closing quote (or the end when it is missing); a doubled
        // quote stands for one.
        ++p;
        while (p < n) {
          if (text[p] == quote) {
            if (p + 1 < n && text[p + 1] == quote) {
              item += quote;
              p += 2;
              continue;
            }
            ++p;
            break;
          }
          item += text[p++];
        }
      } else {
        size_t start = p;
        while (p < n && !IsBlankOrControl(text[p]) && text[p] != delimiter) ++p;
        item = text.substr(start, p - start);
      }
      Add(item);
      skipBlanks();
      if (p < n && text[p] == delimiter) {
        if (p + 1 == n) Add(std::string()); // a trailing delimiter ends with an empty item
        ++p;
        skipBlanks();
      }
    }
  });
}

std::string TStrings::DelimitedText() const { return DelimitedTextOf(*this, Delimiter, QuoteChar); }
void TStrings::SetDelimitedText(const std::string& text) { ParseDelimitedText(text, Delimiter, QuoteChar); }
std::string TStrings::CommaText() const { return DelimitedTextOf(*this, ',', '"'); }
void TStrings::SetCommaText(const std::string& text) { ParseDelimitedText(text, ',', '"'); }

void TStrings::BeginUpdate() {
  if (FUpdateCount == 0) SetUpdateState(true);
  ++FUpdateCount;
}

void TStrings::EndUpdate() {
  if (FUpdateCount <= 0) return;
  if (--FUpdateCount == 0) SetUpdateState(false);
}

void TStrings::LoadFromFile(const std::string& fileName) { SetText(ReadWholeFile(fileName)); }

void TStrings::SaveToFile(const std::string& fileName) const {
  TFileHandle h = FileCreate(fileName);
  if (h == INVALID_FILE) throw EFCreateError("Cannot create file \"" + fileName + "\". " + SystemErrorText());
  std::string data = Text();
  bool ok = FileWrite(h, data.data(), static_cast<int64_t>(data.size())) == static_cast<int64_t>(data.size());
  FileClose(h);
  if (!ok) throw EWriteError("Stream write error");
}

void TStrings::LoadFromStream(TStream& stream) {
  int64_t position = stream.Position();
  int64_t size = stream.Size();
  std::string data = stream.ReadBytes(size > position ? size - position : 0);
  SetText(data);
}

void TStrings::SaveToStream(TStream& stream) const { stream.WriteBytes(Text()); }

int TStrings::CompareStrings(const std::string& s1, const std::string& s2) const {
  return LocaleCompare(s1, s2, NORM_IGNORECASE);
}

// ---- TStringList -----------------------------------------------------------

TStringList::~TStringList() {
  OnChange = nullptr;
  OnChanging = nullptr;
  if (FOwnsObjects)
    for (auto& item : FList) FreeObject(std::exchange(item.FObject, nullptr));
}

void TStringList::FreeObject(void* object) { delete static_cast<TObject*>(object); }

std::string TStringList::Get(int index) const { return (*this)[index]; }

const std::string& TStringList::operator[](int index) const {
  CheckIndex(index, GetCount());
  return FList[static_cast<size_t>(index)].FString;
}

void* TStringList::GetObjectAt(int index) const {
  CheckIndex(index, GetCount());
  return FList[static_cast<size_t>(index)].FObject;
}

void TStringList::Put(int index, const std::string& s) {
  if (FSorted) throw EStringListError(SSortedListError);
  CheckIndex(index, GetCount());
  Changing();
  FList[static_cast<size_t>(index)].FString = s;
  Changed();
}

void TStringList::PutObjectAt(int index, void* object) {
  CheckIndex(index, GetCount());
  Changing();
  FList[static_cast<size_t>(index)].FObject = object;
  Changed();
}

void TStringList::Insert(int index, const std::string& s) { InsertObject(index, s, static_cast<void*>(nullptr)); }

void TStringList::InsertObject(int index, const std::string& s, void* object) {
  if (FSorted) throw EStringListError(SSortedListError);
  if (index < 0 || index > GetCount()) IndexError(index);
  InsertItem(index, s, object);
}

void TStringList::InsertItem(int index, const std::string& s, void* object) {
  Changing();
  FList.insert(FList.begin() + index, TStringItem{s, object});
  Changed();
}

int TStringList::Add(const std::string& s) { return AddObject(s, static_cast<void*>(nullptr)); }

int TStringList::AddObject(const std::string& s, void* object) {
  int index = GetCount();
  if (FSorted && Find(s, index)) {
    if (FDuplicates == dupIgnore) return index;
    if (FDuplicates == dupError) throw EStringListError(SDuplicateString);
  }
  InsertItem(index, s, object);
  return index;
}

void TStringList::Delete(int index) {
  CheckIndex(index, GetCount());
  Changing();
  void* object = FList[static_cast<size_t>(index)].FObject;
  FList.erase(FList.begin() + index);
  if (FOwnsObjects) FreeObject(object);
  Changed();
}

void TStringList::Clear() {
  if (FList.empty()) return;
  Changing();
  std::vector<TStringItem> old = std::move(FList);
  FList.clear();
  if (FOwnsObjects)
    for (auto& item : old) FreeObject(item.FObject);
  Changed();
}

int TStringList::IndexOf(const std::string& s) const {
  if (!FSorted) return TStrings::IndexOf(s);
  int index;
  return Find(s, index) ? index : -1;
}

void TStringList::Exchange(int index1, int index2) {
  if (FSorted) throw EStringListError(SSortedListError);
  CheckIndex(index1, GetCount());
  CheckIndex(index2, GetCount());
  Changing();
  std::swap(FList[static_cast<size_t>(index1)], FList[static_cast<size_t>(index2)]);
  Changed();
}

void TStringList::Move(int curIndex, int newIndex) {
  if (FSorted) throw EStringListError(SSortedListError);
  CheckIndex(curIndex, GetCount());
  CheckIndex(newIndex, GetCount());
  if (curIndex == newIndex) return;
  Changing();
  TStringItem item = std::move(FList[static_cast<size_t>(curIndex)]);
  FList.erase(FList.begin() + curIndex);
  FList.insert(FList.begin() + newIndex, std::move(item));
  Changed();
}

bool TStringList::Find(const std::string& s, int& index) const {
  // First position whose string is not below s.
  int lo = 0, hi = GetCount();
  while (lo < hi) {
    int mid = lo + (hi - lo) / 2;
    if (CompareStrings(FList[static_cast<size_t>(mid)].FString, s) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  index = lo;
  return lo < GetCount() && CompareStrings(FList[static_cast<size_t>(lo)].FString, s) == 0;
}

void TStringList::SortItems(const TStringListSortCompare& compare) {
  if (FList.size() < 2) return;
  Changing();
  // The compare function reads the list by index, so the items stay where
  // they are while an index permutation is sorted, and move once at the end.
  std::vector<int> order(FList.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return compare(*this, a, b) < 0; });
  std::vector<TStringItem> sorted;
  sorted.reserve(FList.size());
  for (int i : order) sorted.push_back(std::move(FList[static_cast<size_t>(i)]));
  FList = std::move(sorted);
  Changed();
}

void TStringList::Sort() {
  if (FSorted) return;
  SortItems([](TStringList& list, int a, int b) {
    return list.CompareStrings(list.FList[static_cast<size_t>(a)].FString, list.FList[static_cast<size_t>(b)].FString);
  });
}

void TStringList::CustomSort(const TStringListSortCompare& compare) {
  if (FSorted) throw EStringListError(SSortedListError);
  SortItems(compare);
}

void TStringList::SetSorted(bool value) {
  if (value == FSorted) return;
  if (value) Sort();
  FSorted = value;
}

void TStringList::SetCaseSensitive(bool value) {
  if (value == FCaseSensitive) return;
  FCaseSensitive = value;
  if (FSorted) {
    // The order depends on the comparison: sort again so that Find holds.
    FSorted = false;
    Sort();
    FSorted = true;
  }
}

void TStringList::SetCapacity(int value) {
  if (value < GetCount()) throw EStringListError("List capacity out of bounds (" + std::to_string(value) + ")");
  if (static_cast<size_t>(value) > FList.capacity())
    FList.reserve(static_cast<size_t>(value));
  else
    FList.shrink_to_fit();
}

int TStringList::CompareStrings(const std::string& s1, const std::string& s2) const {
  return LocaleCompare(s1, s2, FCaseSensitive ? 0 : NORM_IGNORECASE);
}

void TStringList::SetUpdateState(bool updating) {
  if (updating)
    Changing();
  else
    Changed();
}

void TStringList::Changed() {
  if (UpdateCount() == 0 && OnChange) OnChange(this);
}

void TStringList::Changing() {
  if (UpdateCount() == 0 && OnChanging) OnChanging(this);
}
