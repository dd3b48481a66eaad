/*
 * Supplies the ground the notes operations stand on: finding tables and rows, writing fields and
 * posting with checks, and scopes that lift a range or filter again. Text and numbers are packed
 * into length-prefixed records, and the pending functions keep such records as rows of the
 * "config" table around a save. Two small adapters forward page and markup requests to TDbIO;
 * InstallSources publishes them through global pointers and RemoveSources withdraws them. Searches
 * leave the chosen index in force, so code that needs a certain order has to select it itself.
 */
#include "core/notes/EdbStore.h"

#include <cstdlib>

#include "core/modules/NotesMarkup.h"
#include "core/pages/NotesStore.h"
#include "core/text/Filters.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Unicode.h"

namespace edb {

TDbTable& StoreTable(const std::string& name) {
  TDbTable* table = TDbIO::TableByName(name);
  if (!table) {
    // A lookup fails both for a closed store and for a missing table; the database tells the two
    // apart for the message.
    if (!TDbIO::Database()) throw EDatabaseError("The notes store is not open");
    throw EDatabaseError("The notes store has no table \"%s\"", {name});
  }
  return *table;
}

TDbTable& SetTable(const char* prefix, const std::string& setName) { return StoreTable(prefix + setName); }

void UseIndex(TDbTable& table, const std::string& name) {
  if (table.IndexName() != name) table.SetIndexName(name);
}

// On success the table stands on the found row, and callers go on to read, edit or delete it
// there.
bool FindOn(TDbTable& table, const std::string& index, const TVariant& key) {
  UseIndex(table, index);
  return table.FindKey({key});
}

bool FindTitle(TDbTable& table, const std::wstring& title) {
  UseIndex(table, "title");
  // After SetKey the assignment below fills the search key, not the current row.
  table.SetKey();
  table.FieldByName("title").SetAsWideString(title);
  return table.GotoKey();
}

std::wstring TitleOf(TDbTable& table) { return table.FieldByName("title").AsWideString(); }
void SetTitle(TDbTable& table, const std::wstring& title) { table.FieldByName("title").SetAsWideString(title); }

void PostOrCancel(TDbTable& table) {
  try {
    table.Post();
  } catch (...) {
    table.Cancel();
    // The error goes on to the caller, so steps that depend on the row being stored, such as cache
    // updates, are skipped.
    throw;
  }
}

namespace {

void SetChecked(TDbField& field, int64_t value, int64_t low, int64_t high, const char* what) {
  CheckFits(value, low, high, what);
  // The cast loses nothing, as both callers pass bounds that lie well within 32 bits.
  field.SetAsInteger(static_cast<int32_t>(value));
}

} // namespace

void CheckFits(int64_t value, int64_t low, int64_t high, const char* what) {
  // Both bounds are allowed values: a word field takes 65535 and refuses 65536.
  if (value < low || value > high)
    throw EDatabaseError("The %s %d does not fit the notes store (%d..%d)",
                         {what, static_cast<long long>(value), static_cast<long long>(low),
                          static_cast<long long>(high)});
}

void SetSmallint(TDbField& field, int64_t value, const char* what) { SetChecked(field, value, -32768, 32767, what); }
void SetWord(TDbField& field, int64_t value, const char* what) { SetChecked(field, value, 0, 65535, what); }

uint8_t DetectFormat(const std::string& text) { return Filters::IsHtml(text) ? 4 : 3; }

TRangeScope::TRangeScope(TDbTable& table, const std::vector<TVariant>& low, const std::vector<TVariant>& high)
    : FTable(table) {
  FTable.SetRange(low, high);
}

TRangeScope::~TRangeScope() {
  try {
    // An exception may have left a row half edited. It is dropped first, so that lifting the range
    // cannot bring it into the table.
    FTable.Cancel();
    // Errors are swallowed around this because the destructor may run while another exception is
    // unwinding, where a second one would end the program.
    FTable.CancelRange();
  } catch (...) {
    // The table is closed or broken; the next operation reports it.
  }
}

TFilterScope::TFilterScope(TDbTable& table, const std::string& filter) : FTable(table) {
  FTable.SetFilter(filter);
  FTable.SetFiltered(true);
}

TFilterScope::~TFilterScope() {
  try {
    FTable.Cancel();
    // Only the switch is turned off; the filter text stays on the table until the next scope
    // replaces it.
    FTable.SetFiltered(false);
  } catch (...) {
  }
}

void PutText(std::string& out, const std::string& text) {
  // The length counts bytes, so "a:b" is written as "3:a:b" and the colon inside the text needs no
  // escape.
  out += std::to_string(text.size());
  out += ':';
  out += text;
}

void PutWideText(std::string& out, const std::wstring& text) { PutText(out, WideToUtf8(text)); }

void PutInt(std::string& out, int64_t value) { PutText(out, std::to_string(value)); }

// Reads one field at pos and moves pos behind it. For "3:abc2:xy" from 0 it gives "abc" and pos 5,
// where the next call finds "xy". On failure neither pos nor text is changed.
bool TakeText(const std::string& in, size_t& pos, std::string& text) {
  const size_t colon = in.find(':', pos);
  // The length must have one to ten digits, which also bounds the loop below.
  if (colon == std::string::npos || colon == pos || colon - pos > 10) return false;
  size_t length = 0;
  for (size_t i = pos; i < colon; ++i) {
    if (in[i] < '0' || in[i] > '9') return false;
    length = length * 10 + static_cast<size_t>(in[i] - '0');
  }
  // Compared by subtraction because colon + 1 + length could overflow for a damaged length; colon
  // lies inside the string, so the right side cannot go below zero.
  if (length > in.size() - colon - 1) return false;
  text = in.substr(colon + 1, length);
  pos = colon + 1 + length;
  return true;
}

bool TakeWideText(const std::string& in, size_t& pos, std::wstring& text) {
  std::string utf8;
  if (!TakeText(in, pos, utf8)) return false;
  text = Utf8ToWide(utf8);
  return true;
}

// The whole field has to be a number, so "12x" is refused. When the field is readable but not a
// number, pos has already moved past it.
bool TakeInt(const std::string& in, size_t& pos, int64_t& value) {
  std::string text;
  if (!TakeText(in, pos, text) || text.empty() || text.size() > 19) return false;
  char* end = nullptr;
  value = std::strtoll(text.c_str(), &end, 10);
  return end && *end == '\0';
}

void WritePending(const std::string& key, const std::string& record) {
  TDbTable& config = StoreTable("config");
  // A file whose "config" could not be given its "text" field saves
  // without the record (as the oldest files always did).
  if (!config.FindField("text")) return;
  const std::string name = PendingPrefix + key;
  UseIndex(config, "PrimaryKey");
  // One row exists per key: a record left from an earlier save is overwritten instead of joined by
  // a second one.
  if (config.Locate("name", {TVariant(name)})) config.Edit();
  else config.Insert();
  config.FieldByName("name").SetAsString(name);
  config.FieldByName("text").SetAsString(record);
  PostOrCancel(config);
  config.FlushBuffers();
}

// Tests only that the row exists; the record in it is not read or checked.
bool HasPending(const std::string& key) {
  TDbTable& config = StoreTable("config");
  UseIndex(config, "PrimaryKey");
  return config.Locate("name", {TVariant(PendingPrefix + key)});
}

void ClearPending(const std::string& key) {
  TDbTable& config = StoreTable("config");
  // Without the "text" field WritePending stores nothing, so there is nothing to remove.
  if (!config.FindField("text")) return;
  UseIndex(config, "PrimaryKey");
  if (!config.Locate("name", {TVariant(PendingPrefix + key)})) return;
  config.Delete();
  config.FlushBuffers();
}

namespace {

// Holds no state of its own and forwards to the static operations of TDbIO.
class TStorePages : public INotesStore {
public:
  int ListVerseNoteVerses(int fromVerse, int toVerse, std::vector<int>& list, const std::string& setName) override {
    return TDbIO::ListVerseNoteVerses(fromVerse, toVerse, list, setName);
  }
  void GetFootnote(int verse, const std::string& setName, std::string& text) override {
    TDbIO::GetFootnote(verse, setName, text);
  }
  void ListSubjects(std::vector<std::wstring>* titles, std::vector<int32_t>* ids, char type,
                    const std::string& setName) override {
    // The store fills its own vector type while the page interface wants a std::vector, so the ids
    // are copied over. A null ids is passed on as null.
    TNumberVector32 numbers;
    TDbIO::ListSubjects(titles, ids ? &numbers : nullptr, type, setName);
    if (ids)
      for (int32_t i = 0; i < numbers.Count(); ++i) ids->push_back(numbers.Get(i));
  }
};

class TStoreMarkup : public INotesMarkupSource {
public:
  void LoadMarkup(const std::string& moduleId, int verse, TObjectList& runs) override {
    TDbIO::LoadMarkup(moduleId, verse, runs);
  }
  int SaveMarkup(const std::string& moduleId, int verse, const TObjectList& runs, int instanceId) override {
    return TDbIO::SaveMarkup(moduleId, verse, runs, instanceId);
  }
  int LoadMarkedVerses(const std::string& moduleId, TBits& bits) override {
    return TDbIO::LoadMarkedVerses(moduleId, bits);
  }
};

// These live as long as the program, so the installed pointers own nothing and are never deleted.
TStorePages StorePages;
TStoreMarkup StoreMarkup;

} // namespace

void InstallSources() {
  PagesNotesStore = &StorePages;
  NotesMarkupSource = &StoreMarkup;
}

void RemoveSources() {
  // Each pointer is cleared only while it still refers to this store's object, so a source put
  // there by other code stays installed.
  if (PagesNotesStore == &StorePages) PagesNotesStore = nullptr;
  if (NotesMarkupSource == &StoreMarkup) NotesMarkupSource = nullptr;
}

} // namespace edb
