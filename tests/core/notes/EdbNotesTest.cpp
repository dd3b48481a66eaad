// Verse notes, footnotes, subjects and categories on a real user database.
#include <gtest/gtest.h>

#include <functional>

#include "core/pages/HtmlPages.h"
#include "core/pages/NotesStore.h"
#include "core/settings/Versification.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FileIO.h"
#include "platform/rtl/StringList.h"
#include "tests/core/notes/NotesStoreTesting.h"

using notestest::NotesStoreTest;

namespace {

// The suffix in the table names the tests look up directly, such as "sub_default" and
// "cat_default"; a change here must be made in those lookups too.
const std::string NotesSet = "default";

// Copies the cache in the order it holds the verses, so comparing it with a literal vector checks
// the order as well as the members.
std::vector<int> NotedVerses() {
  std::vector<int> v;
  for (int32_t i = 0; i < TDbIO::NotedVerses()->Count(); ++i) v.push_back(TDbIO::NotedVerses()->Get(i));
  return v;
}

// The footnote twin of NotedVerses. It too reads the cache and not the table, which lets a test
// catch the two drifting apart.
std::vector<int> FootnoteVerses() {
  std::vector<int> v;
  for (int i = 0; i < TDbIO::Footnotes()->Count(); ++i) v.push_back(TDbIO::Footnotes()->Items(i));
  return v;
}

// The format starts at 99, a value no step expects, so a call that leaves it untouched shows up as
// a mismatch. Callers that only want the text pass no pointer.
std::string Note(int verse, int* format = nullptr) {
  uint8_t f = 99;
  std::string text;
  TDbIO::GetVerseNote(verse, f, NotesSet, text);
  if (format) *format = f;
  return text;
}

class NotesTest : public NotesStoreTest {};

// Each step acts on the state the steps before it left.
TEST_F(NotesTest, SavingNotesKeepsFormatsTableAndCacheInStep) {
  // One row of the script. The result is above 0 when a row is added and also when one is deleted,
  // so created is true for the blank note on verse 20. An edit of an existing note gives -1, and
  // so does a blank text where there is no note.
  struct Step {
    const char* what;
    int verse;
    const char* text;
    int setFormat; // -1: save the text; else SetVerseNoteFormat
    bool created;  // result is a RecNo (> 0), else -1
    int format;    // the stored format afterwards, -1 when no note
  };
  // Formats 3 and 4 are what detection gives for plain text and HTML, and they follow the text at
  // each save. Formats 1 and 2 are the user's choice and survive a save: verse 10 stays at 1
  // although "line<br>two" is HTML. Setting 0 hands the choice back to detection, which reads the
  // stored text and gives 4.
  const Step steps[] = {
      {"new plain note", 20, "plain words", -1, true, 3},
      {"new HTML note", 10, "a <table><tr><td>x</td></tr></table>", -1, true, 4},
      {"HTML edited into text", 10, "now plain", -1, false, 3},
      {"text edited into HTML", 10, "<p>para</p>", -1, false, 4},
      {"user's text format", 10, "", 1, false, 1},
      {"user's choice kept whatever the text", 10, "line<br>two", -1, false, 1},
      {"automatic detects HTML", 10, "", 0, false, 4},
      {"user's HTML format", 20, "", 2, false, 2},
      {"blank note deletes", 20, " \r\n\t ", -1, true, -1},
      {"blank note where none changes nothing", 30, "   ", -1, false, -1},
      {"format of a verse without note", 30, "", 2, false, -1},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    // Format steps carry an empty text in the table, so the text is compared only after a save.
    if (s.setFormat >= 0) {
      TDbIO::SetVerseNoteFormat(s.verse, static_cast<uint8_t>(s.setFormat), NotesSet);
    } else {
      const int result = TDbIO::SetVerseNote(s.verse, s.text, NotesSet);
      if (s.created) {
        EXPECT_GT(result, 0);
      } else {
        EXPECT_EQ(result, -1);
      }
    }
    int format = 0;
    const std::string text = Note(s.verse, &format);
    // Where no note is left only the text is checked; the format is then not part of the
    // expectation.
    if (s.format < 0) {
      EXPECT_EQ(text, "");
    } else {
      EXPECT_EQ(format, s.format);
      if (s.setFormat < 0) {
        EXPECT_EQ(text, s.text);
      }
    }
  }
  // Verse 20 was deleted by the blank text and verse 30 never got a note, so the cache and the
  // table count must both come down to verse 10 alone.
  EXPECT_EQ(NotedVerses(), std::vector<int>({10}));
  EXPECT_EQ(TDbIO::VerseNoteCount(NotesSet), 1);
  // The untrimmed text is what is kept.
  TDbIO::SetVerseNote(31102, "  last  ", NotesSet);
  // After the reopening the list can no longer be what the saves above left in memory. Verse 31102
  // is the last valid index, so this also covers the upper end of the cache.
  Reopen();
  EXPECT_EQ(NotedVerses(), std::vector<int>({10, 31102}));
  EXPECT_EQ(Note(31102), "  last  ");
}

TEST_F(NotesTest, RangeTestsAndListsFollowTheCaches) {
  // Saved in descending order, so the ascending lists expected below can't come from the order of
  // saving.
  for (int v : {20, 10}) {
    TDbIO::SetVerseNote(v, "note", NotesSet);
    TDbIO::SetFootnote(v, "foot", NotesSet);
  }
  struct Case {
    int from, to;
    bool expected;
  };
  // With verses 10 and 20 marked, both ends of a range count: 5..10 and 20..31102 hit at an end,
  // 10..10 is a range of one verse, and 11..19 falls in the gap between the two.
  const Case cases[] = {{5, 9, false}, {5, 10, true}, {11, 19, false}, {12, 25, true},
                        {21, 30, false}, {10, 10, true}, {20, 31102, true}, {1, 31102, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + ".." + std::to_string(c.to));
    EXPECT_EQ(TDbIO::VerseNoteInRange(c.from, c.to), c.expected);
    EXPECT_EQ(TDbIO::FootnoteInRange(c.from, c.to), c.expected);
  }
  // The 7 already in the list shows that the call appends without clearing, and the result 2 is
  // the number of verses added, not the new size of 3. The later calls therefore clear the list
  // first.
  std::vector<int> list = {7};
  EXPECT_EQ(TDbIO::ListVerseNoteVerses(1, 31102, list, NotesSet), 2);
  EXPECT_EQ(list, std::vector<int>({7, 10, 20}));
  list.clear();
  EXPECT_EQ(TDbIO::ListVerseNoteVerses(11, 20, list, NotesSet), 1);
  EXPECT_EQ(list, std::vector<int>({20}));
  list.clear();
  EXPECT_EQ(TDbIO::ListFootnoteVerses(1, 15, list, NotesSet), 1);
  EXPECT_EQ(list, std::vector<int>({10}));

  TStringList refs;
  TDbIO::ListVerseNoteRefs(refs, 0, NotesSet);
  ASSERT_EQ(refs.Count(), 2);
  // The verse index travels as the object of its line, so the line can be traced to its verse
  // without parsing the reference text.
  EXPECT_EQ(refs.ObjectInt(0), 10);
  EXPECT_EQ(refs.ObjectInt(1), 20);
  EXPECT_EQ(refs[0], GlobalUtils::FormatVerseRef(10, 0, 0));

  // Deleting through a blank text leaves the range empty again.
  EXPECT_GT(TDbIO::SetFootnote(10, "", NotesSet), 0);
  // Verse 10 is gone and 20 lies beyond 15. This fails if the row is deleted but the cache keeps
  // the verse.
  EXPECT_FALSE(TDbIO::FootnoteInRange(5, 15));
  EXPECT_EQ(FootnoteVerses(), std::vector<int>({20}));
  EXPECT_EQ(TDbIO::FootnoteCount(NotesSet), 1);
}

TEST_F(NotesTest, FootnotesAreKeptPerVerse) {
  // A result above 0 means a new row. The second save on verse 3 replaces the text in the same row
  // and gives -1, as does an empty text on verse 2, which has nothing to delete.
  EXPECT_GT(TDbIO::SetFootnote(3, "first", NotesSet), 0);
  EXPECT_EQ(TDbIO::SetFootnote(3, "second", NotesSet), -1);
  EXPECT_GT(TDbIO::SetFootnote(1, "one", NotesSet), 0);
  EXPECT_EQ(TDbIO::SetFootnote(2, "", NotesSet), -1);
  // Starts with a text so that the call has to clear it when the verse has no footnote; an
  // untouched output would still read "stale".
  std::string text = "stale";
  TDbIO::GetFootnote(2, NotesSet, text);
  EXPECT_EQ(text, "");
  Reopen();
  TDbIO::GetFootnote(3, NotesSet, text);
  EXPECT_EQ(text, "second");
  // Verse 3 was saved before verse 1, yet the reopened cache lists them ascending. The count of 2
  // shows that the second save on verse 3 added no row.
  EXPECT_EQ(FootnoteVerses(), std::vector<int>({1, 3}));
  EXPECT_EQ(TDbIO::FootnoteCount(NotesSet), 2);
}

// A verse index outside the Bible would wrap in the 16-bit cache and mark
// another verse.
TEST_F(NotesTest, VerseIndexesOutsideTheBibleAreRefused) {
  // Valid indexes run from 1 to 31102, so 0 and 31103 are the nearest ones outside. 65546 is 65536
  // + 10 and would come out as verse 10 in sixteen bits.
  for (int v : {0, -3, 31103, 65546}) {
    SCOPED_TRACE(v);
    EXPECT_THROW(TDbIO::SetVerseNote(v, "x", NotesSet), EDatabaseError);
    EXPECT_THROW(TDbIO::SetFootnote(v, "x", NotesSet), EDatabaseError);
  }
  // The refusal has to come before anything is stored: neither the tables nor the cache may show a
  // trace of the calls.
  EXPECT_EQ(TDbIO::VerseNoteCount(NotesSet), 0);
  EXPECT_EQ(TDbIO::NotedVerses()->Count(), 0);
  EXPECT_EQ(TDbIO::FootnoteCount(NotesSet), 0);
}

TEST_F(NotesTest, SubjectsByTypeInTitleOrder) {
  // Added out of title order, so a list in order of creation would start with Faith and fail the
  // first case below.
  const int faith = TDbIO::AddSubject(L"Faith", 5, 9, 'G', NotesSet);
  const int hope = TDbIO::AddSubject(L"Hope", 0, 0, 'G', NotesSet);
  const int apples = TDbIO::AddSubject(L"Apples", 1, 1, 'G', NotesSet);
  // Book and chapter subjects carry a number as title, padded on the left to ten characters. With
  // this padding an order by text is also an order by number.
  const int book = TDbIO::AddSubject(L"        40", 0, 0, 'B', NotesSet);
  const int chapter = TDbIO::AddSubject(L"       930", 0, 0, 'C', NotesSet);
  struct Case {
    char type;
    std::vector<std::wstring> titles;
    std::vector<int> ids;
  };
  // The titles and ids must come back in parallel, and only for the type asked for. An unknown
  // type gives two empty lists, not an error.
  const Case cases[] = {{'G', {L"Apples", L"Faith", L"Hope"}, {apples, faith, hope}},
                        {'B', {L"        40"}, {book}},
                        {'C', {L"       930"}, {chapter}},
                        {'X', {}, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    std::vector<std::wstring> t;
    TNumberVector32 ids;
    TDbIO::ListSubjects(&t, &ids, c.type, NotesSet);
    std::vector<int> n;
    for (int32_t i = 0; i < ids.Count(); ++i) n.push_back(ids.Get(i));
    EXPECT_EQ(t, c.titles);
    EXPECT_EQ(n, c.ids);
  }
  EXPECT_EQ(TDbIO::GetSubjectType(book, NotesSet), 'B');
  // An id without a row gives a blank as its type.
  EXPECT_EQ(TDbIO::GetSubjectType(9999, NotesSet), ' ');

  // Comments: new subjects detect; the user's choice stays.
  TDbIO::SetSubjectComments(faith, "<p>by grace</p>", NotesSet);
  // The start values differ from the expected ones, so each output must really be written by the
  // call.
  int from = -1, to = -1;
  uint8_t format = 77;
  std::string comments;
  TDbIO::GetSubject(faith, from, to, format, NotesSet, comments);
  EXPECT_EQ(from, 5);
  EXPECT_EQ(to, 9);
  EXPECT_EQ(format, 4);
  EXPECT_EQ(comments, "<p>by grace</p>");
  // With format 1 chosen, saving HTML comments leaves it at 1. Setting 0 afterwards detects again
  // from the comments already stored and gives 4, without a new save of the text.
  TDbIO::SetSubjectFormat(faith, 1, NotesSet);
  TDbIO::SetSubjectComments(faith, "<span>still text</span>", NotesSet);
  TDbIO::GetSubject(faith, from, to, format, NotesSet, comments);
  EXPECT_EQ(format, 1);
  TDbIO::SetSubjectFormat(faith, 0, NotesSet);
  TDbIO::GetSubject(faith, from, to, format, NotesSet, comments);
  EXPECT_EQ(format, 4);

  // An unknown subject clears the outputs but the format.
  format = 77;
  TDbIO::GetSubject(9999, from, to, format, NotesSet, comments);
  EXPECT_EQ(from, 0);
  EXPECT_EQ(to, 0);
  EXPECT_EQ(comments, "");
  EXPECT_EQ(format, 77);

  TDbIO::RenameSubject(hope, L"Zeal", NotesSet);
  TDbIO::DeleteSubject(apples, NotesSet);
  // Deleting an id that has no row must neither throw nor take another subject along; the titles
  // read after the reopening show both.
  TDbIO::DeleteSubject(9999, NotesSet);
  Reopen();
  std::vector<std::wstring> titles;
  // The ids are optional: a null pointer asks for the titles alone.
  TDbIO::ListSubjects(&titles, nullptr, 'G', NotesSet);
  EXPECT_EQ(titles, std::vector<std::wstring>({L"Faith", L"Zeal"}));
  std::wstring title;
  TDbIO::GetSubjectTitle(hope, NotesSet, title);
  EXPECT_EQ(title, L"Zeal");
  // The variable still holds "Zeal" from the call before, so an empty result shows that the title
  // of a deleted subject is cleared.
  TDbIO::GetSubjectTitle(apples, NotesSet, title);
  EXPECT_EQ(title, L"");
}

// The children of one category in the order the store lists them; entry i of each vector belongs
// to the same child.
struct TChildren {
  std::vector<std::wstring> Titles;
  std::vector<int> Ids, Subjects;
};

// Asks for the titles twice, through both output lists, and expects them to agree. An id comes
// back negative when that child has children itself, so the callers compare with -a or -b for
// inner nodes.
TChildren Children(int parent) {
  std::vector<std::wstring> titles2;
  TNumberVector32 ids, subjects;
  TChildren c;
  TDbIO::ListCategoryChildren(parent, &c.Titles, ids, &subjects, &titles2, NotesSet);
  EXPECT_EQ(titles2, c.Titles);
  for (int32_t i = 0; i < ids.Count(); ++i) c.Ids.push_back(ids.Get(i));
  for (int32_t i = 0; i < subjects.Count(); ++i) c.Subjects.push_back(subjects.Get(i));
  return c;
}

TEST_F(NotesTest, CategoryTreeWithSubtreeDelete) {
  // Builds A with children B and C, D under B, and E beside A. Two levels below A are needed to
  // show that the delete goes deeper than direct children.
  const int a = TDbIO::AddCategory(0, L"A", 1, NotesSet);
  const int e = TDbIO::AddCategory(0, L"E", 5, NotesSet);
  const int b = TDbIO::AddCategory(a, L"B", 2, NotesSet);
  const int c = TDbIO::AddCategory(a, L"C", 3, NotesSet);
  const int d = TDbIO::AddCategory(b, L"D", 4, NotesSet);

  TChildren top = Children(0);
  EXPECT_EQ(top.Titles, std::vector<std::wstring>({L"A", L"E"}));
  EXPECT_EQ(top.Ids, std::vector<int>({-a, e})); // A has children of its own
  EXPECT_EQ(top.Subjects, std::vector<int>({1, 5}));
  EXPECT_EQ(Children(a).Ids, std::vector<int>({-b, c}));

  TDbIO::RenameCategory(c, L"C2", NotesSet);
  TDbIO::SetCategorySubject(c, 30, NotesSet);
  // Moves E below D, so the delete of A has to follow the current links and not the place where a
  // category was created.
  TDbIO::SetCategoryParent(e, d, NotesSet);
  std::wstring title;
  TDbIO::GetCategoryTitle(c, NotesSet, title);
  EXPECT_EQ(title, L"C2");
  EXPECT_EQ(Children(d).Ids, std::vector<int>({e}));

  // F stays at the top level, outside the subtree of A, and must be the one category to survive.
  const int f = TDbIO::AddCategory(0, L"F", 6, NotesSet);
  TDbIO::DeleteCategory(a, NotesSet);
  Reopen();
  EXPECT_EQ(Children(0).Ids, std::vector<int>({f}));
  for (int gone : {a, b, c, d, e}) {
    TDbIO::GetCategoryTitle(gone, NotesSet, title);
    EXPECT_EQ(title, L"") << gone;
  }
  // One row, that of F, shows that the descendants were really deleted and not just cut off from
  // the root.
  EXPECT_EQ(TDbIO::TableByName("cat_default")->RecordCount(), 1);
}

// A parent made its own descendant must not send the delete round forever.
TEST_F(NotesTest, DeletingALoopOfCategoriesEnds) {
  // After the move A is under B and B under A, so neither hangs from the root any more. The delete
  // has to end although following children leads back to the start, and it must still remove both
  // rows.
  const int a = TDbIO::AddCategory(0, L"A", 1, NotesSet);
  const int b = TDbIO::AddCategory(a, L"B", 2, NotesSet);
  TDbIO::SetCategoryParent(a, b, NotesSet);
  TDbIO::DeleteCategory(a, NotesSet);
  EXPECT_EQ(TDbIO::TableByName("cat_default")->RecordCount(), 0);
}

// The links are 16-bit fields; ids are 32-bit and never reused. A wrapped
// link would file a subject under another category or subject.
TEST_F(NotesTest, CategoryLinksThatDoNotFitSixteenBitsAreRefused) {
  const int a = TDbIO::AddCategory(0, L"A", 1, NotesSet);
  struct Case {
    const char* what;
    std::function<void()> call;
  };
  // The fields are signed, so 32767 is the largest link. 65537 would wrap to 1, the very subject A
  // is filed under, and 40000 would turn negative. -1 would fit by size but is refused as well.
  const Case cases[] = {
      {"new under 40000", [] { TDbIO::AddCategory(40000, L"X", 1, NotesSet); }},
      {"new filing 65537", [] { TDbIO::AddCategory(0, L"X", 65537, NotesSet); }},
      {"new filing -1", [] { TDbIO::AddCategory(0, L"X", -1, NotesSet); }},
      {"moved under 32768", [a] { TDbIO::SetCategoryParent(a, 32768, NotesSet); }},
      {"filing 100000", [a] { TDbIO::SetCategorySubject(a, 100000, NotesSet); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Caught by hand instead of with EXPECT_THROW because the message is checked too: another
    // database error must not pass for the range check.
    try {
      c.call();
      ADD_FAILURE() << "accepted";
    } catch (const EDatabaseError& e) {
      EXPECT_NE(e.Message().find("does not fit"), std::string::npos) << e.Message();
    }
  }
  // The refused move and the refused filing leave A where it was, at the top with subject 1, and
  // the refused additions leave no row behind.
  EXPECT_EQ(Children(0).Ids, std::vector<int>({a}));
  EXPECT_EQ(Children(0).Subjects, std::vector<int>({1}));
  EXPECT_EQ(TDbIO::TableByName("cat_default")->RecordCount(), 1);
  // The largest link that fits is kept as it is.
  const int b = TDbIO::AddCategory(32767, L"B", 32767, NotesSet);
  // The parent is looked up only as a link value: the one other row is A, so no category 32767 is
  // needed to file and list a child under it.
  EXPECT_EQ(Children(32767).Ids, std::vector<int>({b}));
  EXPECT_EQ(Children(32767).Subjects, std::vector<int>({32767}));
}

// Failures reach the caller; the failed row is not posted later by another
// operation, and the caches say what the table holds.
TEST_F(NotesTest, FailuresAreReportedAndLeaveTheStoreUsable) {
  // A row left in the edit buffer by this failure could be posted by the next AddSubject. The
  // count of 1 below would then be 2.
  EXPECT_THROW(TDbIO::AddSubject(L"", 0, 0, 'G', NotesSet), EDatabaseError); // the title is required
  EXPECT_EQ(TDbIO::AddSubject(L"Next", 0, 0, 'G', NotesSet) > 0, true);
  EXPECT_EQ(TDbIO::TableByName("sub_default")->RecordCount(), 1);

  TDbIO::SetVerseNote(5, "kept", NotesSet);
  TDbIO::FreeDatabase();
  // With the database closed, saves must throw and not be dropped silently. After the reopening
  // verse 6 has no note, so the failed save wasn't kept for later either.
  EXPECT_THROW(TDbIO::SetVerseNote(6, "lost?", NotesSet), EDatabaseError);
  EXPECT_THROW(TDbIO::AddCategory(0, L"X", 1, NotesSet), EDatabaseError);
  EXPECT_THROW(TDbIO::SetConfigEntry("n", L"v", "t"), EDatabaseError);
  TStringList refs; // the noted verses of no store: refused, not read from nowhere
  EXPECT_THROW(TDbIO::ListVerseNoteRefs(refs, 1, NotesSet), EDatabaseError);
  EXPECT_EQ(refs.Count(), 0);
  TDbIO::OpenDatabase(DatabaseFile());
  EXPECT_EQ(Note(5), "kept");
  EXPECT_EQ(Note(6), "");

  // A second opener is read only: its saves fail and its caches stay. The
  // first holder is another program (databases of this process share the
  // file): it writes and lets others only read, as a container does.
  TDbIO::FreeDatabase();
  // The handle shares the file for reading only, so the open below can't get write access and has
  // to fall back to read only. It must stay open until the store is closed again.
  const TFileHandle holder = FileOpen(DatabaseFile(), fmOpenReadWrite | fmShareDenyWrite);
  ASSERT_NE(holder, INVALID_FILE);
  TDbIO::OpenDatabase(DatabaseFile());
  ASSERT_TRUE(TDbIO::IsReadOnly());
  EXPECT_ANY_THROW(TDbIO::SetVerseNote(6, "not saved", NotesSet));
  // An empty text would be a delete, so this covers the cache from the other side: verse 6 must
  // not be added to it, and verse 5 must not be dropped.
  EXPECT_ANY_THROW(TDbIO::SetVerseNote(5, "", NotesSet));
  EXPECT_EQ(NotedVerses(), std::vector<int>({5}));
  EXPECT_EQ(Note(5), "kept");
  TDbIO::FreeDatabase();
  FileClose(holder);
}

TEST_F(NotesTest, PagesReadTheOpenStore) {
  // The pages reach the notes through this pointer. It is set while a database is open and null
  // again after FreeDatabase.
  ASSERT_NE(PagesNotesStore, nullptr);
  TDbIO::SetVerseNote(23146, "Matthew", NotesSet);
  TDbIO::AddSubject(L"Grace", 0, 0, 'G', NotesSet);
  TDbIO::AddSubject(L"        40", 0, 0, 'B', NotesSet);
  const std::string notes = HtmlPages::BuildNoteListHtml();
  const std::string matthew = Books[40].Names[bnLong].Name;
  // An empty name would be found at position 0 of any page, and the search for it below would
  // prove nothing.
  ASSERT_FALSE(matthew.empty());
  EXPECT_NE(notes.find(matthew + " 1:1"), std::string::npos) << notes;
  EXPECT_NE(HtmlPages::BuildSubjectListHtml().find("Grace"), std::string::npos);
  EXPECT_NE(HtmlPages::BuildBookSubjectsHtml(bnLong).find(matthew), std::string::npos);
  TDbIO::FreeDatabase();
  EXPECT_EQ(PagesNotesStore, nullptr);
  // Without a store the page is empty, so a page may be asked for after the database is closed.
  EXPECT_EQ(HtmlPages::BuildNoteListHtml(), "");
}

} // namespace
