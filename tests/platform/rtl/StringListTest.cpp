/*
 * Checks a string list that carries an object slot beside each string: sorting and searching,
 * duplicates, delimited and line text, name=value lines, change events, ownership and loading and
 * saving. Comparison ignores case by default, and this one order drives Find, IndexOf and the
 * duplicate check, so the settings made before the strings are added decide the outcome. Many
 * tests run a table of cases through one reused list, which also shows that each load replaces the
 * former contents. Steps within a test build on each other.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Streams.h"
#include "tests/TestSupport.h"

namespace {

// Reads through the base class by index, so a comparison covers count, order and text at once.
std::vector<std::string> Items(const TStrings& list) {
  std::vector<std::string> v;
  for (int i = 0; i < list.Count(); ++i) v.push_back(list.Strings(i));
  return v;
}

// Clears first, so a list reused across cases starts empty. Add is used, which means a sorted list
// would put the strings in its own order.
void FillWith(TStrings& list, const std::vector<std::string>& items) {
  list.Clear();
  for (auto& s : items) list.Add(s);
}

// A missing exception gives the fallback text and so a mismatch that shows in the output.
// Exceptions other than E and its descendants are not caught here.
template <class E, class F>
std::string MessageOf(F f) {
  try {
    f();
  } catch (const E& e) {
    return e.Message();
  }
  return "(nothing raised)";
}

// Counts its destructions, to see what an owning list frees.
struct TCounted : TObject {
  explicit TCounted(int& deaths) : FDeaths(deaths) {}
  ~TCounted() override { ++FDeaths; }
  int& FDeaths;
};

TEST(StringList, SortedFindGivesPositionOrInsertionPoint) {
  TStringList list;
  list.SetSorted(true);
  list.SetDuplicates(dupAccept);
  // Case is ignored, so b and B are equal. The B added later ends up in front of the b, at the
  // place where Find reports the first of its equals.
  for (const char* s : {"b", "a", "C", "B", "d"}) list.Add(s);
  ASSERT_EQ(Items(list), (std::vector<std::string>{"a", "B", "b", "C", "d"}));

  // For a string that is absent, index is where it would be inserted: "bb" goes to 3, behind both
  // b's, and "e" to 5, which is the count. For one that is present it is the first of its equals.
  struct Case {
    const char* s;
    bool found;
    int index;
  } cases[] = {
      {"a", true, 0}, {"A", true, 0},   {"b", true, 1},  {"B", true, 1},  {"c", true, 3},
      {"", false, 0}, {"aa", false, 1}, {"bb", false, 3}, {"e", false, 5}, {"D", true, 4},
  };
  for (const Case& c : cases) {
    // Reset for each case, so a Find that leaves index alone cannot pass with the value of the
    // case before.
    int index = -1;
    EXPECT_EQ(list.Find(c.s, index), c.found) << c.s;
    EXPECT_EQ(index, c.index) << c.s;
  }
  EXPECT_EQ(list.IndexOf("c"), 3);
  EXPECT_EQ(list.IndexOf("zz"), -1);
}

TEST(StringList, CaseSensitiveOrderAndSearch) {
  TStringList list;
  for (const char* s : {"B", "a", "b", "A"}) list.Add(s);
  // Now a and A are different strings, and Find must tell them apart: A is at 1, not at 0.
  list.SetCaseSensitive(true);
  list.SetSorted(true);
  // The locale puts the lower-case letter first.
  EXPECT_EQ(Items(list), (std::vector<std::string>{"a", "A", "b", "B"}));
  int index = -1;
  EXPECT_TRUE(list.Find("A", index));
  EXPECT_EQ(index, 1);
  EXPECT_EQ(list.IndexOf("B"), 3);
  // Switching back to the default order sorts again, so Find still holds.
  list.SetCaseSensitive(false);
  EXPECT_TRUE(list.Find("B", index));
  // Either B or b may stand at the found place in the default order, so the list's own comparison
  // is used and not the exact text.
  EXPECT_EQ(list.CompareStrings(list[index], "b"), 0);
  EXPECT_EQ(list.IndexOf("A"), list.IndexOf("a"));
}

TEST(StringList, LocaleOrderNotByteOrder) {
  TStringList list;
  // Byte E9 is greater than any ASCII letter and Z is less than the lower-case ones, so byte order
  // would give Z, a, b, e and the accented word last.
  FillWith(list, {"b", "\xE9t\xE9", "Z", "e", "a"}); // "été" belongs between e and Z
  list.Sort();
  EXPECT_EQ(Items(list), (std::vector<std::string>{"a", "b", "e", "\xE9t\xE9", "Z"}));
}

TEST(StringList, DuplicatesIgnoreAcceptError) {
  TStringList list;
  list.SetSorted(true);
  EXPECT_EQ(list.AddObject("x", 1), 0);
  // Goes in front and pushes x from 0 to 1, which is the index the ignored X returns next.
  EXPECT_EQ(list.AddObject("a", 2), 0);
  EXPECT_EQ(list.AddObject("X", 3), 1); // ignored: the existing item keeps its object
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.ObjectInt(1), 1);

  list.SetDuplicates(dupError);
  // "A" equals the stored "a" because case is ignored; the refused string must not change the
  // count.
  EXPECT_EQ(MessageOf<EStringListError>([&] { list.Add("A"); }), "String list does not allow duplicates");
  EXPECT_EQ(list.Count(), 2);

  list.SetDuplicates(dupAccept);
  list.Add("A");
  EXPECT_EQ(list.Count(), 3);

  // An unsorted list takes everything whatever Duplicates says.
  TStringList plain;
  plain.SetDuplicates(dupError);
  plain.Add("a");
  plain.Add("a");
  EXPECT_EQ(plain.Count(), 2);
}

TEST(StringList, SortedListRefusesPositionalChanges) {
  TStringList list;
  list.SetSorted(true);
  list.Add("b");
  list.Add("a");
  const std::string msg = "Operation not allowed on sorted list";
  EXPECT_EQ(MessageOf<EStringListError>([&] { list.Insert(0, "z"); }), msg);
  EXPECT_EQ(MessageOf<EStringListError>([&] { list.SetStrings(0, "z"); }), msg);
  // Both indexes are valid, so the sorted state alone is the reason for the error. The same holds
  // for Move.
  EXPECT_EQ(MessageOf<EStringListError>([&] { list.Exchange(0, 1); }), msg);
  EXPECT_EQ(MessageOf<EStringListError>([&] { list.Move(0, 1); }), msg);
  EXPECT_EQ(
      MessageOf<EStringListError>([&] { list.CustomSort([](TStringList&, int, int) { return 0; }); }),
      msg);
  list.Sort(); // already in order: nothing to do, no error
  EXPECT_EQ(Items(list), (std::vector<std::string>{"a", "b"}));
}

TEST(StringList, IndexErrorsNameTheIndex) {
  TStringList list;
  FillWith(list, {"a", "b"});
  EXPECT_EQ(MessageOf<EStringListError>([&] { list.Strings(2); }), "List index out of bounds (2)");
  EXPECT_EQ(MessageOf<EStringListError>([&] { list.Delete(-1); }), "List index out of bounds (-1)");
  EXPECT_EQ(MessageOf<EStringListError>([&] { list.Objects(5); }), "List index out of bounds (5)");
  // With two items, Insert accepts 0 to 2, one more than the calls that need an existing item.
  EXPECT_EQ(MessageOf<EStringListError>([&] { list.Insert(3, "x"); }), "List index out of bounds (3)");
  EXPECT_EQ(MessageOf<EStringListError>([&] { list.SetObjects(2, nullptr); }), "List index out of bounds (2)");
  EXPECT_EQ(MessageOf<EStringListError>([&] { list.Exchange(0, 2); }), "List index out of bounds (2)");
  // The list error is also a general list error.
  EXPECT_THROW(list.Strings(-3), EListError);
  list.Insert(2, "c"); // the end is a valid insertion point
  EXPECT_EQ(Items(list), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(StringList, InsertDeleteExchangeMoveKeepObjects) {
  TStringList list;
  list.AddObject("a", 1);
  list.AddObject("b", 2);
  // The object slot is as wide as a pointer, so a plain number can be kept in it and read back
  // with ObjectInt.
  list.InsertObject(0, "z", reinterpret_cast<void*>(26));
  list.Exchange(0, 2);
  EXPECT_EQ(Items(list), (std::vector<std::string>{"b", "a", "z"}));
  EXPECT_EQ(list.ObjectInt(0), 2);
  EXPECT_EQ(list.ObjectInt(2), 26);
  // Move takes z out of the last place and puts it first, and b and a shift up by one. Exchanging
  // 2 and 0 would have given z, a, b instead.
  list.Move(2, 0);
  EXPECT_EQ(Items(list), (std::vector<std::string>{"z", "b", "a"}));
  EXPECT_EQ(list.ObjectInt(0), 26);
  list.Delete(1);
  EXPECT_EQ(Items(list), (std::vector<std::string>{"z", "a"}));
  EXPECT_EQ(list.ObjectInt(1), 1);
  EXPECT_EQ(list.IndexOfObject(reinterpret_cast<void*>(26)), 0);
  EXPECT_EQ(list.IndexOf("A"), 1); // case-insensitive by default
}

TEST(StringList, CustomSortReadsItemsByIndexAndIsStable) {
  TStringList list;
  // Sort by the number in the object slot; equal numbers keep their order.
  const char* names[] = {"c", "a", "d", "b", "e"};
  int keys[] = {3, 1, 3, 2, 1};
  for (int i = 0; i < 5; ++i) list.AddObject(names[i], keys[i]);
  // The callback gets two indexes and fetches what it needs from the list. Key 1 belongs to a and
  // e, key 2 to b, key 3 to c and d, and each pair keeps its order of adding.
  list.CustomSort([](TStringList& l, int i, int j) { return static_cast<int>(l.ObjectInt(i) - l.ObjectInt(j)); });
  EXPECT_EQ(Items(list), (std::vector<std::string>{"a", "e", "b", "c", "d"}));

  // Descending by text through the list itself.
  list.CustomSort([](TStringList& l, int i, int j) { return l.CompareStrings(l[j], l[i]); });
  EXPECT_EQ(Items(list), (std::vector<std::string>{"e", "d", "c", "b", "a"}));
}

TEST(StringList, WritingDelimitedTextQuotesOnlyWhatNeedsIt) {
  // A list with no strings writes nothing, while a list of one empty string writes a pair of
  // quotes; otherwise the two could not be told apart when read back. Beside other items an empty
  // string needs no quotes, as the delimiter already shows it.
  struct Case {
    std::vector<std::string> items;
    std::string comma;
  } cases[] = {
      {{}, ""},
      {{""}, "\"\""},
      {{"a", "b"}, "a,b"},
      {{"a", "", "b"}, "a,,b"},
      {{"a", ""}, "a,"},
      {{"b c"}, "\"b c\""},
      {{"a,b"}, "\"a,b\""},
      {{"say \"hi\""}, "\"say \"\"hi\"\"\""},
      {{"tab\there"}, "\"tab\there\""},
      {{"\xE4\xF6"}, "\xE4\xF6"}, // letters above 127 are no reason to quote
      {{"it's"}, "it's"},
  };
  TStringList list;
  for (const Case& c : cases) {
    FillWith(list, c.items);
    EXPECT_EQ(list.CommaText(), c.comma);
    // What was written must read back as the same items, so a change to the quoting rules has to
    // be made on both sides.
    TStringList back;
    back.SetCommaText(list.CommaText());
    EXPECT_EQ(Items(back), c.items) << c.comma;
  }
}

TEST(StringList, ReadingDelimitedText) {
  // A delimiter at either end stands for an empty item there, but blanks alone give none. A
  // doubled quote inside quotes is one quote character. A closing quote ends the item even without
  // a delimiter, so "ab"cd gives two, and a missing closing quote lets the item run to the end of
  // the text.
  struct Case {
    const char* text;
    char quote;
    std::vector<std::string> items;
  } cases[] = {
      {"", '"', {}},
      {"   ", '"', {}},
      {"a b,c", '"', {"a", "b", "c"}}, // a blank outside quotes separates too
      {" a , b ", '"', {"a", "b"}},
      {"a,,b", '"', {"a", "", "b"}},
      {"a,", '"', {"a", ""}},
      {",a", '"', {"", "a"}},
      {"a, ,b", '"', {"a", "", "b"}},
      {"\"\"", '"', {""}},
      {"\"a, b\",c", '"', {"a, b", "c"}},
      {"\"a\"\"b\"", '"', {"a\"b"}},
      {"\"ab\"cd", '"', {"ab", "cd"}},
      {"\"open end", '"', {"open end"}},
      {"'Verses','Subjects'", '\'', {"Verses", "Subjects"}},
      {"Default,'Current Bible text'", '\'', {"Default", "Current Bible text"}},
      {"'it''s',x", '\'', {"it's", "x"}},
  };
  TStringList list;
  for (const Case& c : cases) {
    list.QuoteChar = c.quote;
    list.SetDelimitedText(c.text);
    EXPECT_EQ(Items(list), c.items) << c.text;
  }
}

TEST(StringList, DelimitedTextUsesDelimiterAndQuoteCharButCommaTextDoesNot) {
  TStringList list;
  list.Delimiter = ';';
  list.QuoteChar = '\'';
  FillWith(list, {"a;b", "it's", "x,y"});
  // The first item is quoted for its delimiter, the second for its quote character, which is
  // doubled. The comma means nothing here, so x,y stays bare.
  EXPECT_EQ(list.DelimitedText(), "'a;b';'it''s';x,y");
  EXPECT_EQ(list.CommaText(), "a;b,it's,\"x,y\"");
  // Comes after CommaText on purpose: the list must still split at the semicolon and take the
  // apostrophe as its quote. The blank after the closing quote separates q;r from s.
  list.SetDelimitedText("p;'q;r' s");
  EXPECT_EQ(Items(list), (std::vector<std::string>{"p", "q;r", "s"}));
}

TEST(StringList, TextSplitsAtEveryLineEnd) {
  // Only the pair \r\n counts as one line end; \n\r is two and leaves an empty line between. A
  // line end after the last line adds no further line, so "a\r\n" is one line and "\r\n" is one
  // empty line.
  struct Case {
    const char* text;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\n", {"a"}},
      {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"a\n\rb", {"a", "", "b"}},
      {"\r\n", {""}},
      {"a\n\nb\n", {"a", "", "b"}},
  };
  TStringList list;
  for (const Case& c : cases) {
    list.SetText(c.text);
    EXPECT_EQ(Items(list), c.lines) << c.text;
  }
  FillWith(list, {"a", "", "b"});
  // Each line gets its line end, the last one too, so setting this text again gives the same three
  // lines.
  EXPECT_EQ(list.Text(), "a\r\n\r\nb\r\n");
}

TEST(StringList, NamesAndValues) {
  TStringList list;
  // The first "=" parts name from value, so the second line is named Key and has the value x=y.
  FillWith(list, {"a=1", "Key=x=y", "junk", "=e"});
  EXPECT_EQ(list.Names(1), "Key");
  EXPECT_EQ(list.Names(2), "");
  EXPECT_EQ(list.Values("KEY"), "x=y");
  EXPECT_EQ(list.Values("junk"), ""); // a line without "=" names nothing
  EXPECT_EQ(list.ValueFromIndex(2), "");
  EXPECT_EQ(list.IndexOfName("A"), 0);
  // The last line has an empty name before its "=" and is found; "junk" at 2 has no "=" and is
  // passed over, although Names gives an empty string for it as well.
  EXPECT_EQ(list.IndexOfName(""), 3);
  // An existing name keeps its place and gets the new value, an unknown one is appended, and an
  // empty value deletes the line. So Key disappears and new=3 stands last.
  list.SetValues("a", "2");
  list.SetValues("new", "3");
  list.SetValues("key", "");
  EXPECT_EQ(Items(list), (std::vector<std::string>{"a=2", "junk", "=e", "new=3"}));
}

TEST(StringList, UpdateBracketFiresEventsOnce) {
  TStringList list;
  int changing = 0, changed = 0;
  list.OnChanging = [&](TObject* sender) {
    EXPECT_EQ(sender, &list);
    ++changing;
  };
  list.OnChange = [&](TObject*) { ++changed; };
  list.Add("a");
  EXPECT_EQ(changing, 1);
  EXPECT_EQ(changed, 1);
  list.BeginUpdate();
  // Brackets nest, so each BeginUpdate needs its own EndUpdate and only the outermost one fires
  // the change event.
  list.BeginUpdate();
  list.Add("b");
  list.Add("c");
  list.Delete(0);
  list.EndUpdate();
  EXPECT_EQ(changed, 1); // still inside the outer bracket
  list.EndUpdate();
  // The three changes inside the bracket raised this from 1 to 2 only.
  EXPECT_EQ(changing, 2);
  EXPECT_EQ(changed, 2);
  // Replacing the text with three lines counts as one change, without a bracket by the caller.
  list.SetText("x\ny\nz");
  EXPECT_EQ(changing, 3);
  EXPECT_EQ(changed, 3);
}

TEST(StringList, AssignAndAddStrings) {
  TStringList source;
  source.Delimiter = ';';
  source.AddObject("one", 1);
  source.AddObject("two", 2);
  TStringList target;
  target.Add("old");
  // Replaces the old string and takes over the object slots and the delimiter along with the
  // strings.
  target.Assign(source);
  EXPECT_EQ(Items(target), Items(source));
  EXPECT_EQ(target.ObjectInt(1), 2);
  EXPECT_EQ(target.Delimiter, ';');
  target.AddStrings(target); // from itself: doubles once, no endless loop
  EXPECT_EQ(Items(target), (std::vector<std::string>{"one", "two", "one", "two"}));
  EXPECT_FALSE(target.Equals(source));
  // Into a sorted list the strings go to their places.
  TStringList sorted;
  sorted.SetSorted(true);
  // Four strings go in and two stay, because a sorted list ignores duplicates unless told
  // otherwise.
  sorted.AddStrings(target);
  EXPECT_EQ(Items(sorted), (std::vector<std::string>{"one", "two"}));
}

TEST(StringList, OwningListFreesItsObjects) {
  int deaths = 0;
  {
    // Passing true makes the list own its objects: it deletes them as TObject, which reaches
    // TCounted's destructor.
    TStringList list(true);
    list.AddObject("a", new TCounted(deaths));
    list.AddObject("b", new TCounted(deaths));
    list.AddObject("c", new TCounted(deaths));
    list.AddObject("d", new TCounted(deaths));
    list.Delete(0);
    EXPECT_EQ(deaths, 1);
    list.Move(0, 2); // moving is no deletion
    EXPECT_EQ(deaths, 1);
    list.Clear();
    EXPECT_EQ(deaths, 4);
    // Left in the list on purpose, so that the fifth deletion can only come from the list's
    // destructor.
    list.AddObject("e", new TCounted(deaths));
  }
  EXPECT_EQ(deaths, 5);

  deaths = 0;
  // A local object that the list must not delete. Its own destruction comes after the last check,
  // so the expected count is 0.
  TCounted kept(deaths);
  {
    TStringList list; // not owning
    list.AddObject("a", &kept);
    list.Delete(0);
    // One object was taken out by Delete and one is left for the destructor, so both ways are
    // tested.
    list.AddObject("a", &kept);
  }
  EXPECT_EQ(deaths, 0);
}

TEST(StringList, FileRoundTripIsByteExact) {
  testsupport::TempDir dir;
  std::string name = dir.File("lines.txt");
  // Three lines end in three ways: \r\n, \n and nothing. Saving ends each with \r\n, while the
  // bytes above 127 come back unchanged.
  testsupport::WriteFileBytes(name, "first\r\n\xE9t\xE9\nlast");
  TStringList list;
  list.LoadFromFile(name);
  EXPECT_EQ(Items(list), (std::vector<std::string>{"first", "\xE9t\xE9", "last"}));
  list.SaveToFile(name);
  EXPECT_EQ(testsupport::ReadFileBytes(name), "first\r\n\xE9t\xE9\r\nlast\r\n");

  EXPECT_THROW(list.LoadFromFile(dir.File("missing.txt")), EFOpenError);
  EXPECT_EQ(list.Count(), 3); // a failed load keeps the list
  // Saving does not create missing folders; it fails like any file that cannot be created.
  EXPECT_THROW(list.SaveToFile(dir.File("no\\such\\folder.txt")), EFCreateError);
}

TEST(StringList, StreamsFromPositionToEnd) {
  TStringStream stream("skip|a\nb");
  // Skips the five characters of "skip|", so loading starts at the a and not at the start of the
  // stream.
  stream.SetPosition(5);
  TStringList list;
  list.LoadFromStream(stream);
  EXPECT_EQ(Items(list), (std::vector<std::string>{"a", "b"}));
  TStringStream out("x");
  // Saving writes at the stream's position too; from 0 it would overwrite the x.
  out.SetPosition(1);
  list.SaveToStream(out);
  EXPECT_EQ(out.DataString(), "xa\r\nb\r\n");
}

} // namespace
