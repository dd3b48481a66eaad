#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Unicode.h"
#include "platform/rtl/WideStringList.h"

namespace {

// Greek and Hebrew words whose 8-bit forms are all question marks of the
// same length, so that only the wide text tells them apart; and Latin ones.
const std::wstring Alpha = L"\u03b1\u03b2\u03b3";
const std::wstring Beta = L"\u03b4\u03b5\u03b6";
const std::wstring Shin = L"\u05e9\u05dc\u05dd";
const std::wstring Apple = L"apple";
const std::wstring Pear = L"Pear";

void* Tag(int k) { return reinterpret_cast<void*>(static_cast<intptr_t>(k)); }

// The list as pairs of (object tag, wide text), read item by item.
std::string Describe(const TWideStringList& list) {
  std::string s;
  for (int i = 0; i < list.Count(); ++i)
    s += std::to_string(list.ObjectInt(i)) + "=" + WideToUtf8(list.GetW(i)) + " ";
  return s;
}

// Every item's wide text is the one its object was given, and its 8-bit
// text is that text's code page form: the two never part, whatever moved.
void ExpectInStep(const TWideStringList& list, const std::map<intptr_t, std::wstring>& given, const std::string& step) {
  for (int i = 0; i < list.Count(); ++i) {
    const auto it = given.find(list.ObjectInt(i));
    ASSERT_NE(it, given.end()) << step << ": an item of no object at " << i << " in " << Describe(list);
    EXPECT_EQ(list.GetW(i), it->second) << step << ": item " << i << " in " << Describe(list);
    EXPECT_EQ(list.Strings(i), WideToAnsi(it->second)) << step << ": item " << i;
  }
}

TEST(WideStringListTest, EveryItemKeepsItsWideTextThroughMovesSortsAndCopies) {
  struct TCase {
    const char* Name;
    std::function<void(TWideStringList&)> Do;
    std::vector<int> Order; // the object tags, first to last, afterwards
  };
  // Added as Pear, alpha, apple, shin, beta (tags 5 1 4 3 2). The 8-bit
  // order puts the three question-mark words first, as they were added.
  const TCase cases[] = {
      {"exchange", [](TWideStringList& l) { l.Exchange(0, 2); }, {4, 1, 5, 3, 2}},
      {"move down", [](TWideStringList& l) { l.Move(0, 3); }, {1, 4, 3, 5, 2}},
      {"move up", [](TWideStringList& l) { l.Move(4, 1); }, {5, 2, 1, 4, 3}},
      {"delete", [](TWideStringList& l) { l.Delete(1); }, {5, 4, 3, 2}},
      {"insert", [](TWideStringList& l) { l.InsertObjectW(2, L"\u05d0", Tag(6)); }, {5, 1, 6, 4, 3, 2}},
      {"sort", [](TWideStringList& l) { l.Sort(); }, {1, 3, 2, 4, 5}},
      {"custom sort by tag, last first",
       [](TWideStringList& l) {
         l.CustomSort([](TStringList& s, int a, int b) { return int(s.ObjectInt(b) - s.ObjectInt(a)); });
       },
       {5, 4, 3, 2, 1}},
      {"sorted on", [](TWideStringList& l) { l.SetSorted(true); }, {1, 3, 2, 4, 5}},
      {"sorted, case sensitive",
       [](TWideStringList& l) {
         l.SetSorted(true);
         l.SetCaseSensitive(true);
       },
       {1, 3, 2, 4, 5}},
  };
  for (const TCase& c : cases) {
    TWideStringList list;
    const std::map<intptr_t, std::wstring> given{{1, Alpha}, {2, Beta}, {3, Shin}, {4, Apple}, {5, Pear}, {6, L"\u05d0"}};
    for (int k : {5, 1, 4, 3, 2}) list.AddObjectW(given.at(k), Tag(k));
    c.Do(list);
    ASSERT_EQ(list.Count(), static_cast<int>(c.Order.size())) << c.Name << ": " << Describe(list);
    for (size_t i = 0; i < c.Order.size(); ++i)
      EXPECT_EQ(list.ObjectInt(static_cast<int>(i)), c.Order[i]) << c.Name << ": " << Describe(list);
    ExpectInStep(list, given, c.Name);
    TWideStringList copy;
    copy.Assign(list);
    ExpectInStep(copy, given, std::string(c.Name) + ", then copied");
    EXPECT_EQ(copy.Count(), list.Count()) << c.Name;
  }
}

TEST(WideStringListTest, EightBitCallsAndLookUps) {
  TWideStringList list;
  list.AddW(Alpha);
  list.AddW(Beta);
  // Two texts the code page cannot tell apart are two items, found by their wide text.
  EXPECT_EQ(list.Strings(0), list.Strings(1));
  EXPECT_EQ(list.IndexOfW(Beta), 1);
  EXPECT_EQ(list.IndexOfW(Shin), -1);
  // An item set through the 8-bit calls reads as the code page reads it.
  list.Put(0, "caf\xE9");
  EXPECT_EQ(list.GetW(0), AnsiToWide("caf\xE9"));
  list.Add("plain");
  EXPECT_EQ(list.GetW(2), L"plain");
  list.PutW(2, Shin);
  EXPECT_EQ(list.GetW(2), Shin);
  EXPECT_EQ(list.Strings(2), WideToAnsi(Shin));
  // A sorted list that ignores a repeat adds no wide text beside it.
  TWideStringList sorted;
  sorted.SetSorted(true);
  sorted.AddW(L"b");
  sorted.AddW(L"a");
  EXPECT_EQ(sorted.AddW(L"b"), 1);
  ASSERT_EQ(sorted.Count(), 2);
  EXPECT_EQ(sorted.GetW(0), L"a");
  EXPECT_EQ(sorted.GetW(1), L"b");
  sorted.Clear();
  EXPECT_EQ(sorted.Count(), 0);
  sorted.AddW(Alpha);
  EXPECT_EQ(sorted.GetW(0), Alpha);
  EXPECT_THROW(sorted.GetW(1), Exception);
}

} // namespace
