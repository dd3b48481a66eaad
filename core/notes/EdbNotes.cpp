// Verse notes, footnotes, subjects and categories of the notes store.
#include <algorithm>
#include <functional>
#include <set>

#include "core/notes/EdbStore.h"
#include "core/settings/Versification.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"

using namespace edb;

namespace {

// Verse indexes outside the Bible would wrap in the 16-bit cache and mark
// another verse.
void CheckVerse(int verse) {
  if (verse < 1 || verse > BibleVerses)
    throw EDatabaseError("Verse index %d is outside 1..%d", {static_cast<long long>(verse),
                                                              static_cast<long long>(BibleVerses)});
}

bool IsBlank(const std::string& text) { return Trim(text).empty(); }

// Range tests over a sorted cache: true when from or to is in it, or some
// cached verse lies between them.
template <class Find>
bool InRange(int count, int fromVerse, int toVerse, Find find) {
  // The searches leave in pa and pb the places where the two verses would be inserted, and a
  // cached verse lies between them exactly when the places differ. With 5, 10 and 20 cached, 6..9
  // gives 1 and 1, so false, while 6..12 gives 1 and 2, so true. A direct hit on either end
  // returns earlier.
  int pa = 0, pb = 0;
  if (find(fromVerse, pa) || find(toVerse, pb)) return true;
  return pb >= 1 && pa < count && pa != pb;
}

// Appends to list the cached verses from fromVerse to toVerse, reading the cache only through item
// and lowerBound so that both cache types can share it. The entries must ascend, since the loop
// stops at the first one beyond toVerse. The list is not cleared, and added counts just what this
// call put in.
void AppendRange(int count, int fromVerse, int toVerse, std::vector<int>& list, int& added,
                 const std::function<int32_t(int)>& item, const std::function<int(int)>& lowerBound) {
  int previous = 0;
  for (int i = lowerBound(fromVerse); i < count; ++i) {
    const int32_t v = item(i);
    if (v > toVerse) break;
    // Equal neighbours are listed once. The test of added keeps the starting value of previous
    // from being taken for a verse already listed.
    if (added > 0 && v == previous) continue;
    list.push_back(v);
    previous = v;
    ++added;
  }
}

// Category links must be 0..32767, narrower than the signed field allows. ListCategoryChildren
// uses the minus sign on an id as a mark, so negative links are refused here.
int32_t CategoryLink(int value, const char* what) {
  CheckFits(value, 0, 32767, what);
  return value;
}

} // namespace

// ---- Verse notes ---------------------------------------------------------------

int TDbIO::SetVerseNote(int verse, const std::string& text, const std::string& setName) {
  CheckVerse(verse);
  TDbTable& t = SetTable("sn_", setName);
  TNumberVector16& cache = *NotedVerses();
  int32_t p = 0;
  // When the verse is not cached, p receives the place that keeps the cache ascending. It stays
  // valid until the Insert below because nothing in between changes the cache.
  const bool cached = cache.FindSorted(static_cast<int16_t>(verse), p);
  const bool found = FindOn(t, "vindex", verse);
  if (!IsBlank(text)) {
    // 0 is a request to detect, like the detected formats; the user's own
    // choices (1 text, 2 HTML) stay.
    uint8_t format = found ? static_cast<uint8_t>(t.FieldByName("format").AsInteger()) : 3;
    // A new note starts from 3 and so is always detected. A stored 3 whose new text is HTML
    // becomes 4, and a stored 4 falls back to 3 when the markup is gone.
    if (format == 0 || format == 3 || format == 4) format = DetectFormat(text);
    if (found) t.Edit();
    else t.Insert();
    t.FieldByName("vindex").SetAsInteger(verse);
    t.FieldByName("text").SetAsString(text);
    SetWord(t.FieldByName("format"), format, "note format");
    // The cache is touched only after the post has succeeded. A failed post raises here and leaves
    // cache and table agreeing.
    PostOrCancel(t);
    int result = -1;
    if (!found) {
      result = t.RecNo();
      if (!cached) cache.Insert(p, static_cast<int16_t>(verse));
    }
    t.FlushBuffers();
    return result;
  }
  if (!found) return -1;
  // The record number has to be read before Delete, while the table still stands on the row.
  const int result = t.RecNo();
  t.Delete();
  if (cached) {
    cache.RemoveValue(p, static_cast<int16_t>(verse));
    cache.Pack();
  }
  t.FlushBuffers();
  return result;
}

// Changes only the format field; a verse without a note is left alone without an error. Format 0
// is never stored: it is resolved to 3 or 4 from the text already in the row.
void TDbIO::SetVerseNoteFormat(int verse, uint8_t format, const std::string& setName) {
  TDbTable& t = SetTable("sn_", setName);
  if (!FindOn(t, "vindex", verse)) return;
  if (format == 0) format = DetectFormat(t.FieldByName("text").AsString());
  t.Edit();
  SetWord(t.FieldByName("format"), format, "note format");
  PostOrCancel(t);
  t.FlushBuffers();
}

// For a verse without a note the text comes back empty but format keeps the caller's value, so
// callers should set it beforehand.
void TDbIO::GetVerseNote(int verse, uint8_t& format, const std::string& setName, std::string& text) {
  text.clear();
  TDbTable& t = SetTable("sn_", setName);
  if (!FindOn(t, "vindex", verse)) return;
  text = t.FieldByName("text").AsString();
  format = static_cast<uint8_t>(t.FieldByName("format").AsInteger());
}

int TDbIO::VerseNoteCount(const std::string& setName) { return SetTable("sn_", setName).RecordCount(); }

// The cache holds exactly the verses of the table, ascending: reading it
// gives what a range over the "vindex" index gives, without rebuilding the
// table's record set twice per page.
int TDbIO::ListVerseNoteVerses(int fromVerse, int toVerse, std::vector<int>& list, const std::string& setName) {
  // Called for its check alone: it raises when the store is closed, before the cache pointer is
  // dereferenced.
  SetTable("sn_", setName);
  const TNumberVector16& cache = *NotedVerses();
  int added = 0;
  AppendRange(
      cache.Count(), fromVerse, toVerse, list, added, [&](int i) { return static_cast<int32_t>(cache.Get(i)); },
      [&](int v) {
        // The cache holds 16-bit values, so the start is limited before the cast. Verses begin at
        // 1, hence zero or less starts at the front; 40000 would wrap to -25536 and also start at
        // the front, but is searched as 32767 instead.
        if (v <= 0) return 0;
        int32_t p = 0;
        cache.FindSorted(static_cast<int16_t>(std::min(v, 32767)), p);
        return static_cast<int>(p);
      });
  return added;
}

void TDbIO::ListVerseNoteRefs(TStrings& strings, uint8_t bookNameForm, const std::string& setName) {
  // Without an open store this raises as the other lists do, rather than
  // reading a cache that is not there.
  SetTable("sn_", setName);
  const TNumberVector16& cache = *NotedVerses();
  for (int32_t i = 0; i < cache.Count(); ++i) {
    const int v = cache.Get(i);
    // Each reference carries its verse index as the attached object, so the verse can be had
    // without parsing the string.
    strings.AddObject(GlobalUtils::FormatVerseRef(v, bookNameForm, 0), v);
  }
}

// Answers from the cache alone and ignores the set name. Without a cache it says false instead of
// raising, unlike the lists above.
bool TDbIO::VerseNoteInRange(int fromVerse, int toVerse, const std::string&) {
  const TNumberVector16* cache = NotedVerses();
  if (!cache) return false;
  return InRange(cache->Count(), fromVerse, toVerse, [&](int v, int& pos) {
    int32_t p = 0;
    // Clamping keeps the position usable for a bound beyond 16 bits: 40000 is searched as 32767
    // and still lands behind the smaller verses. The range test on the return line keeps a match
    // on the clamped value from counting as a match on the real one.
    const bool found = cache->FindSorted(static_cast<int16_t>(std::clamp(v, -32768, 32767)), p);
    pos = p;
    return found && v >= -32768 && v <= 32767;
  });
}

// ---- Footnotes -----------------------------------------------------------------

int TDbIO::SetFootnote(int verse, const std::string& text, const std::string& setName) {
  CheckVerse(verse);
  TDbTable& t = SetTable("fn_", setName);
  TSortedIntList& cache = *Footnotes();
  const bool found = FindOn(t, "vindex", verse);
  if (!IsBlank(text)) {
    if (found) t.Edit();
    else t.Insert();
    t.FieldByName("vindex").SetAsInteger(verse);
    t.FieldByName("text").SetAsString(text);
    PostOrCancel(t);
    const int result = found ? -1 : t.RecNo();
    cache.Add(verse);
    t.FlushBuffers();
    return result;
  }
  if (!found) return -1;
  const int result = t.RecNo();
  t.Delete();
  // Reached only when the delete did not raise, so the cache does not lose a verse whose row is
  // still there.
  cache.Remove(verse);
  t.FlushBuffers();
  return result;
}

void TDbIO::GetFootnote(int verse, const std::string& setName, std::string& text) {
  text.clear();
  TDbTable& t = SetTable("fn_", setName);
  // Most verses have none: the cache answers without a key search.
  int p = 0;
  // When there is no cache the key search below decides. SetTable has run by then, so a closed
  // store raises even for a verse without a footnote.
  if (Footnotes() && !Footnotes()->Find(verse, p)) return;
  if (FindOn(t, "vindex", verse)) text = t.FieldByName("text").AsString();
}

int TDbIO::FootnoteCount(const std::string& setName) { return SetTable("fn_", setName).RecordCount(); }

int TDbIO::ListFootnoteVerses(int fromVerse, int toVerse, std::vector<int>& list, const std::string& setName) {
  // As for verse notes, this raises on a closed store before the cache is dereferenced. No
  // narrowing is needed in the search below, because this cache is searched with plain ints.
  SetTable("fn_", setName);
  const TSortedIntList& cache = *Footnotes();
  int added = 0;
  AppendRange(
      cache.Count(), fromVerse, toVerse, list, added, [&](int i) { return cache.Items(i); },
      [&](int v) {
        int p = 0;
        cache.Find(v, p);
        return p;
      });
  return added;
}

bool TDbIO::FootnoteInRange(int fromVerse, int toVerse, const std::string&) {
  const TSortedIntList* cache = Footnotes();
  if (!cache) return false;
  return InRange(cache->Count(), fromVerse, toVerse, [&](int v, int& pos) { return cache->Find(v, pos); });
}

// ---- Subjects ------------------------------------------------------------------

int TDbIO::AddSubject(const std::wstring& title, int fromVerse, int toVerse, char type, const std::string& setName) {
  TDbTable& t = SetTable("sub_", setName);
  t.Insert();
  SetTitle(t, title);
  t.FieldByName("comments").SetAsString(std::string());
  SetSmallint(t.FieldByName("viFrom"), fromVerse, "subject's first verse");
  SetSmallint(t.FieldByName("viTo"), toVerse, "subject's last verse");
  t.FieldByName("type").SetAsString(std::string(1, type));
  // Format 0 leaves the choice to SetSubjectComments, which replaces it with 3 or 4 once there is
  // text to look at.
  t.FieldByName("format").SetAsInteger(0);
  PostOrCancel(t);
  // Nothing here assigns cid, so it is read back from the row after the post.
  const int id = t.FieldByName("cid").AsInteger();
  t.FlushBuffers();
  return id;
}

void TDbIO::SetSubjectComments(int subjectId, const std::string& comments, const std::string& setName) {
  TDbTable& t = SetTable("sub_", setName);
  if (!FindOn(t, "PrimaryKey", subjectId)) return;
  uint8_t format = static_cast<uint8_t>(t.FieldByName("format").AsInteger());
  // Formats 0, 3 and 4 follow the new comments, while any other stored value, such as one set
  // through SetSubjectFormat, is kept.
  if (format == 0 || format == 3 || format == 4) format = DetectFormat(comments);
  t.Edit();
  t.FieldByName("comments").SetAsString(comments);
  SetWord(t.FieldByName("format"), format, "subject format");
  PostOrCancel(t);
  t.FlushBuffers();
}

void TDbIO::SetSubjectFormat(int subjectId, uint8_t format, const std::string& setName) {
  TDbTable& t = SetTable("sub_", setName);
  if (!FindOn(t, "PrimaryKey", subjectId)) return;
  if (format == 0) format = DetectFormat(t.FieldByName("comments").AsString());
  t.Edit();
  SetWord(t.FieldByName("format"), format, "subject format");
  PostOrCancel(t);
  t.FlushBuffers();
}

// An unknown id gives verses 0 and 0 and empty comments, but leaves format as the caller passed
// it.
void TDbIO::GetSubject(int subjectId, int& fromVerse, int& toVerse, uint8_t& format, const std::string& setName,
                       std::string& comments) {
  fromVerse = 0;
  toVerse = 0;
  comments.clear();
  TDbTable& t = SetTable("sub_", setName);
  if (!FindOn(t, "PrimaryKey", subjectId)) return;
  fromVerse = t.FieldByName("viFrom").AsInteger();
  toVerse = t.FieldByName("viTo").AsInteger();
  format = static_cast<uint8_t>(t.FieldByName("format").AsInteger());
  comments = t.FieldByName("comments").AsString();
}

void TDbIO::GetSubjectTitle(int subjectId, const std::string& setName, std::wstring& title) {
  title.clear();
  TDbTable& t = SetTable("sub_", setName);
  if (FindOn(t, "PrimaryKey", subjectId)) title = TitleOf(t);
}

// Appends the subjects of one type in title order. Either output may be null, and entries added to
// both by one call correspond by position.
void TDbIO::ListSubjects(std::vector<std::wstring>* titles, TNumberVector32* ids, char type,
                         const std::string& setName) {
  TDbTable& t = SetTable("sub_", setName);
  UseIndex(t, "title");
  // A quote would end the filter's text early.
  if (type == '\'') return;
  TFilterScope filter(t, std::string("(type='") + type + "')");
  for (t.First(); !t.Eof(); t.Next()) {
    if (titles) titles->push_back(TitleOf(t));
    if (ids) ids->Add(t.FieldByName("cid").AsInteger());
  }
}

void TDbIO::RenameSubject(int subjectId, const std::wstring& title, const std::string& setName) {
  TDbTable& t = SetTable("sub_", setName);
  if (!FindOn(t, "PrimaryKey", subjectId)) return;
  t.Edit();
  SetTitle(t, title);
  PostOrCancel(t);
  t.FlushBuffers();
}

// Removes only the subject's own row. The sid links of categories that point to it are not changed
// here.
void TDbIO::DeleteSubject(int subjectId, const std::string& setName) {
  TDbTable& t = SetTable("sub_", setName);
  if (!FindOn(t, "PrimaryKey", subjectId)) return;
  t.Delete();
  t.FlushBuffers();
}

// A space stands both for an unknown subject and for a row whose type is empty.
char TDbIO::GetSubjectType(int subjectId, const std::string& setName) {
  TDbTable& t = SetTable("sub_", setName);
  if (!FindOn(t, "PrimaryKey", subjectId)) return ' ';
  const std::string type = t.FieldByName("type").AsString();
  return type.empty() ? ' ' : type[0];
}

// ---- Categories ----------------------------------------------------------------

int TDbIO::AddCategory(int parentId, const std::wstring& title, int subjectId, const std::string& setName) {
  // Both links are checked before Insert, so a refused value raises while the table is still
  // browsing and no half-filled row exists.
  CategoryLink(parentId, "category's parent");
  CategoryLink(subjectId, "category's subject");
  TDbTable& t = SetTable("cat_", setName);
  t.Insert();
  SetSmallint(t.FieldByName("sid"), subjectId, "category's subject");
  SetSmallint(t.FieldByName("pid"), parentId, "category's parent");
  SetTitle(t, title);
  PostOrCancel(t);
  const int id = t.FieldByName("id").AsInteger();
  t.FlushBuffers();
  return id;
}

namespace {

// Finds the category, lets set fill in fields between Edit and Post, and does nothing for an
// unknown id. PostOrCancel guards only the post, so the link setters check their values before
// coming here.
template <class Set>
void EditCategory(int categoryId, const std::string& setName, Set set) {
  TDbTable& t = SetTable("cat_", setName);
  if (!FindOn(t, "id", categoryId)) return;
  t.Edit();
  set(t);
  PostOrCancel(t);
  t.FlushBuffers();
}

// Collects the ids into a vector before anything is deleted. The range is lifted on return, which
// leaves the caller free to switch index, search and delete rows while walking the result.
std::vector<int32_t> CategoryChildren(TDbTable& t, int parentId) {
  std::vector<int32_t> children;
  // The pid field has 16 bits, so no row can name a parent outside these bounds.
  if (parentId < -32768 || parentId > 32767) return children;
  UseIndex(t, "pid");
  TRangeScope range(t, {parentId}, {parentId});
  for (t.First(); !t.Eof(); t.Next()) children.push_back(t.FieldByName("id").AsInteger());
  return children;
}

// Depth first; a tree whose links loop (a category made its own ancestor)
// still ends, each category deleted once.
void DeleteCategoryTree(TDbTable& t, int categoryId, std::set<int>& seen) {
  // If 5 is the parent of 7 and 7 the parent of 5, deleting 5 visits 7, meets 5 again and returns
  // here, then deletes 7 and finally 5.
  if (!seen.insert(categoryId).second) return;
  // Children go before their parent, so in a plain tree a deletion stopped halfway leaves the
  // remaining categories still attached to a parent that exists.
  for (int32_t child : CategoryChildren(t, categoryId)) DeleteCategoryTree(t, child, seen);
  // The recursion has moved the table and its index, so the row is searched for anew.
  if (FindOn(t, "id", categoryId)) {
    t.Delete();
    t.FlushBuffers();
  }
}

} // namespace

void TDbIO::RenameCategory(int categoryId, const std::wstring& title, const std::string& setName) {
  EditCategory(categoryId, setName, [&](TDbTable& t) { SetTitle(t, title); });
}

void TDbIO::SetCategoryParent(int categoryId, int parentId, const std::string& setName) {
  // The check runs before EditCategory puts the row into edit state, so a refused parent changes
  // nothing.
  const TVariant parent = CategoryLink(parentId, "category's parent");
  EditCategory(categoryId, setName, [&](TDbTable& t) { t.FieldByName("pid").SetValue(parent); });
}

void TDbIO::SetCategorySubject(int categoryId, int subjectId, const std::string& setName) {
  const TVariant subject = CategoryLink(subjectId, "category's subject");
  EditCategory(categoryId, setName, [&](TDbTable& t) { t.FieldByName("sid").SetValue(subject); });
}

void TDbIO::DeleteCategory(int categoryId, const std::string& setName) {
  TDbTable& t = SetTable("cat_", setName);
  std::set<int> seen;
  DeleteCategoryTree(t, categoryId, seen);
}

// Appends the direct children of parentId to the given lists. An id is returned negated when that
// category has children itself: for children 4 and 9, where only 9 has some, ids receives 4 and
// -9. Both title lists get the same text.
void TDbIO::ListCategoryChildren(int parentId, std::vector<std::wstring>* titles, TNumberVector32& ids,
                                 TNumberVector32* subjectIds, std::vector<std::wstring>* titles2,
                                 const std::string& setName) {
  TDbTable& t = SetTable("cat_", setName);
  // The caller's ids may already hold entries; the marking pass starts here so that those are not
  // negated.
  const int32_t first = ids.Count();
  if (parentId >= -32768 && parentId <= 32767) {
    UseIndex(t, "pid");
    TRangeScope range(t, {parentId}, {parentId});
    for (t.First(); !t.Eof(); t.Next()) {
      const std::wstring title = TitleOf(t);
      if (titles) titles->push_back(title);
      ids.Add(t.FieldByName("id").AsInteger());
      if (subjectIds) subjectIds->Add(t.FieldByName("sid").AsInteger());
      if (titles2) titles2->push_back(title);
    }
  }
  // A separate pass, because a search by pid would move the table away from the row being listed
  // and must see the whole table, not just the range lifted above.
  for (int32_t i = first; i < ids.Count(); ++i) {
    const int32_t id = ids.Get(i);
    // Ids above 32767 cannot occur as a pid, so they are left positive without a search.
    if (id <= 32767 && FindOn(t, "pid", id)) ids.Set(i, -id);
  }
}

void TDbIO::GetCategoryTitle(int categoryId, const std::string& setName, std::wstring& title) {
  title.clear();
  TDbTable& t = SetTable("cat_", setName);
  if (FindOn(t, "id", categoryId)) title = TitleOf(t);
}
