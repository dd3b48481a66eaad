// Verse lists, formatting runs and named values of the notes store.
//
// A verse list is a row of "vl_" + set and its rows in "vl_verses_" + set;
// a verse's formatting is several rows of "hl". The engine writes each
// table's flush whole, but not several tables, nor a save whose rows are
// posted over more than one flush. So such a save first records what it
// writes in a "config" row (flushed: from then on the save happens), then
// replaces the rows, then deletes the record; an open that finds a record
// writes it again. A stopped save thus leaves the old rows or the new.
//
// Rows come back in the order they were saved: every index orders rows of
// equal keys by their serial (the "hl" row's "id", the hidden serial of a
// verse list's rows), which grows with each insert and which deletes,
// restructures, repairs and compactions keep, and a save inserts its rows
// in list order.
#include <algorithm>
#include <atomic>

#include "core/modules/Model.h"
#include "core/modules/TagData.h"
#include "core/modules/Volume.h"
#include "core/modules/VolumeManager.h"
#include "core/notes/EdbStore.h"
#include "core/settings/Versification.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Unicode.h"

using namespace edb;

namespace {

constexpr int MaxRecentValues = 24;

// ---- Verse lists ------------------------------------------------------------------

struct TListRow {
  int32_t From = 0, To = 0, Vol = 0;
};

struct TListSave {
  std::string SetName;
  int32_t Id = -1; // -1: a new list, found again by its title
  std::wstring Title;
  int32_t Columns = 0;
  std::string Comments;
  std::string BibleOrder;
  std::vector<TListRow> Rows;
};

// Records keyed "vu." carry the title in UTF-8; "vl." ones, left by a
// program before titles were kept whole, in the system code page.
constexpr const char* ListRecordPrefix = "vu.";
constexpr const char* OldListRecordPrefix = "vl.";

std::string EncodeList(const TListSave& s) {
  std::string out;
  PutText(out, s.SetName);
  PutInt(out, s.Id);
  PutWideText(out, s.Title);
  PutInt(out, s.Columns);
  PutText(out, s.Comments);
  PutText(out, s.BibleOrder);
  PutInt(out, static_cast<int64_t>(s.Rows.size()));
  for (const TListRow& r : s.Rows) {
    PutInt(out, r.From);
    PutInt(out, r.To);
    PutInt(out, r.Vol);
  }
  return out;
}

bool DecodeList(const std::string& in, bool oldRecord, TListSave& s) {
  size_t pos = 0;
  int64_t id = 0, columns = 0, count = 0;
  std::string title;
  if (!TakeText(in, pos, s.SetName) || !TakeInt(in, pos, id) || !TakeText(in, pos, title) ||
      !TakeInt(in, pos, columns) || !TakeText(in, pos, s.Comments) || !TakeText(in, pos, s.BibleOrder) ||
      !TakeInt(in, pos, count) || count < 0 || count > static_cast<int64_t>(in.size()))
    return false;
  s.Title = oldRecord ? AnsiToWide(title) : Utf8ToWide(title);
  s.Id = static_cast<int32_t>(id);
  s.Columns = static_cast<int32_t>(columns);
  for (int64_t i = 0; i < count; ++i) {
    int64_t from = 0, to = 0, vol = 0;
    if (!TakeInt(in, pos, from) || !TakeInt(in, pos, to) || !TakeInt(in, pos, vol)) return false;
    s.Rows.push_back({static_cast<int32_t>(from), static_cast<int32_t>(to), static_cast<int32_t>(vol)});
  }
  return pos == in.size();
}

// Deletes the list's rows and inserts the new ones; one flush.
void ReplaceListRows(TDbTable& rows, int32_t id, const std::vector<TListRow>& entries) {
  UseIndex(rows, "vlid");
  {
    TRangeScope range(rows, {id}, {id});
    rows.First();
    while (!rows.Eof()) rows.Delete();
    for (const TListRow& r : entries) {
      rows.Insert();
      rows.FieldByName("vlid").SetAsInteger(id);
      SetSmallint(rows.FieldByName("viFrom"), r.From, "verse list's first verse");
      SetSmallint(rows.FieldByName("viTo"), r.To, "verse list's last verse");
      SetSmallint(rows.FieldByName("vol"), r.Vol, "verse list's module position");
      PostOrCancel(rows);
    }
  }
  rows.FlushBuffers();
}

// Writes the list row and its rows. rowPosted tells the caller whether
// anything changed before a failure. A replay (redo) finds a new list by
// its title and skips a list deleted since.
int32_t ApplyList(const TListSave& s, bool redo, bool* rowPosted) {
  TDbTable& lists = SetTable("vl_", s.SetName);
  TDbTable& rows = SetTable("vl_verses_", s.SetName);
  bool found = false;
  if (s.Id != -1) {
    UseIndex(lists, "PrimaryKey");
    found = lists.Locate("vlid", {TVariant(s.Id)});
    if (!found) {
      if (redo) return 0;
      throw Exception("Could not locate verse list id");
    }
  } else if (redo) {
    found = FindTitle(lists, s.Title);
  }
  if (found) lists.Edit();
  else lists.Insert();
  SetTitle(lists, s.Title);
  lists.FieldByName("columns").SetAsInteger(s.Columns);
  lists.FieldByName("comments").SetAsString(s.Comments);
  lists.FieldByName("bibleorder").SetAsString(s.BibleOrder);
  PostOrCancel(lists);
  if (rowPosted) *rowPosted = true;
  const int32_t id = lists.FieldByName("vlid").AsInteger();
  lists.FlushBuffers();
  ReplaceListRows(rows, id, s.Rows);
  return id;
}

std::atomic<int> NewListSaves{0};

// ---- Formatting runs ----------------------------------------------------------------

struct TRunSave {
  int32_t Volume = 0;
  int32_t Verse = 0;
  int32_t Instance = 0;
  struct TRun {
    int32_t Type, Pos1, Pos2;
    std::string Value;
  };
  std::vector<TRun> Runs;
};

std::string EncodeRuns(const TRunSave& s) {
  std::string out;
  PutInt(out, s.Volume);
  PutInt(out, s.Verse);
  PutInt(out, s.Instance);
  PutInt(out, static_cast<int64_t>(s.Runs.size()));
  for (const TRunSave::TRun& r : s.Runs) {
    PutInt(out, r.Type);
    PutInt(out, r.Pos1);
    PutInt(out, r.Pos2);
    PutText(out, r.Value);
  }
  return out;
}

bool DecodeRuns(const std::string& in, TRunSave& s) {
  size_t pos = 0;
  int64_t volume = 0, verse = 0, instance = 0, count = 0;
  if (!TakeInt(in, pos, volume) || !TakeInt(in, pos, verse) || !TakeInt(in, pos, instance) ||
      !TakeInt(in, pos, count) || count < 0 || count > static_cast<int64_t>(in.size()))
    return false;
  s.Volume = static_cast<int32_t>(volume);
  s.Verse = static_cast<int32_t>(verse);
  s.Instance = static_cast<int32_t>(instance);
  for (int64_t i = 0; i < count; ++i) {
    int64_t type = 0, pos1 = 0, pos2 = 0;
    std::string value;
    if (!TakeInt(in, pos, type) || !TakeInt(in, pos, pos1) || !TakeInt(in, pos, pos2) || !TakeText(in, pos, value))
      return false;
    s.Runs.push_back({static_cast<int32_t>(type), static_cast<int32_t>(pos1), static_cast<int32_t>(pos2), value});
  }
  return pos == in.size();
}

// The module's number in "hl_volumes", -1 when it has none.
int32_t ModuleNumber(const std::string& moduleId) {
  for (const auto& [id, number] : TDbIO::ModuleIds())
    if (SameText(id, moduleId)) return number;
  return -1;
}

// Replaces the verse's rows; one flush. True when the verse had rows.
bool ApplyRuns(const TRunSave& s) {
  TDbTable& hl = StoreTable("hl");
  UseIndex(hl, "hl_idx");
  bool had = false;
  {
    TRangeScope range(hl, {s.Volume, s.Verse}, {s.Volume, s.Verse});
    hl.First();
    had = !hl.Eof();
    while (!hl.Eof()) hl.Delete();
    for (const TRunSave::TRun& r : s.Runs) {
      hl.Insert();
      hl.FieldByName("volume_id").SetAsInteger(s.Volume);
      hl.FieldByName("instance_id").SetAsInteger(s.Instance);
      hl.FieldByName("verse_idx").SetAsInteger(s.Verse);
      hl.FieldByName("pos1").SetAsInteger(r.Pos1);
      hl.FieldByName("pos2").SetAsInteger(r.Pos2);
      hl.FieldByName("value").SetAsString(r.Value);
      hl.FieldByName("typ").SetAsInteger(r.Type);
      PostOrCancel(hl);
    }
  }
  hl.FlushBuffers();
  return had;
}

bool VerseHasRuns(int32_t volume, int verse) {
  TDbTable& hl = StoreTable("hl");
  UseIndex(hl, "hl_idx");
  return hl.FindKey({volume, verse});
}

std::string RunsKey(int32_t volume, int verse) { return "hl." + std::to_string(volume) + "." + std::to_string(verse); }

// Runs the save between writing its record and deleting it. A failure
// before anything changed deletes the record (the save did not happen and
// must not happen later); after that it is left for the next open.
template <class Apply>
auto SaveRecorded(const std::string& key, const std::string& record, Apply apply) {
  try {
    WritePending(key, record);
  } catch (...) {
    // A record posted but not flushed would reach the file with the next
    // flush and be finished at the next open: a save reported as failed
    // would happen after all.
    try {
      ClearPending(key);
    } catch (...) {
    }
    throw;
  }
  bool changed = false;
  try {
    auto result = apply(changed);
    ClearPending(key);
    return result;
  } catch (...) {
    if (!changed) {
      try {
        ClearPending(key);
      } catch (...) {
      }
    }
    throw;
  }
}

TDbTable& EdbConfig() { return StoreTable("config"); }

bool LocateName(TDbTable& config, const std::string& name) {
  UseIndex(config, "PrimaryKey");
  return config.Locate("name", {TVariant(name)}, loCaseInsensitive);
}

} // namespace

// ---- Verse lists ------------------------------------------------------------------

void TDbIO::ListVerseLists(std::vector<std::pair<std::wstring, int32_t>>& lists, const std::string& setName) {
  TDbTable& t = SetTable("vl_", setName);
  UseIndex(t, "title");
  for (t.First(); !t.Eof(); t.Next()) lists.emplace_back(TitleOf(t), t.FieldByName("vlid").AsInteger());
}

int TDbIO::SaveVerseList(int id, const std::wstring& title, uint16_t columns, const std::string& comments,
                         const TObjectList& rows, const std::string& setName) {
  TStringList ids;
  ids.SetSorted(true);
  ids.SetDuplicates(dupIgnore);
  for (int i = 0; i < rows.Count(); ++i) {
    const auto* entry = static_cast<const TVLEntry*>(rows[i]);
    ids.AddObject(entry->Volume ? entry->Volume->Id() : std::string(), static_cast<void*>(entry->Volume));
  }
  TListSave save;
  save.SetName = setName;
  save.Id = id;
  save.Title = title;
  save.Columns = columns;
  save.Comments = comments;
  save.BibleOrder = ids.CommaText();
  for (int i = 0; i < rows.Count(); ++i) {
    const auto* entry = static_cast<const TVLEntry*>(rows[i]);
    int vol = 0;
    ids.Find(entry->Volume ? entry->Volume->Id() : std::string(), vol);
    CheckFits(vol, 0, 32767, "verse list's module position");
    save.Rows.push_back({entry->First, entry->Last, vol});
  }

  // Nothing is recorded for a save that cannot happen.
  TDbTable& lists = SetTable("vl_", setName);
  SetTable("vl_verses_", setName);
  if (id != -1) {
    UseIndex(lists, "PrimaryKey");
    if (!lists.Locate("vlid", {TVariant(id)})) throw Exception("Could not locate verse list id");
  }
  const std::string key = ListRecordPrefix + setName + "." + (id == -1 ? "new" + std::to_string(++NewListSaves) : std::to_string(id));
  return SaveRecorded(key, EncodeList(save), [&](bool& changed) { return ApplyList(save, false, &changed); });
}

void TDbIO::LoadVerseList(int id, uint8_t& columns, std::string& comments, TVolume* defaultModule, TObjectList& rows,
                          const std::string& setName) {
  TDbTable& lists = SetTable("vl_", setName);
  TDbTable& entries = SetTable("vl_verses_", setName);
  UseIndex(lists, "PrimaryKey");
  if (!lists.Locate("vlid", {TVariant(id)})) throw Exception("Could not locate verse list id");
  columns = static_cast<uint8_t>(lists.FieldByName("columns").AsInteger());
  comments = lists.FieldByName("comments").AsString();
  TStringList ids;
  ids.SetCommaText(lists.FieldByName("bibleorder").AsString());
  std::vector<TVolume*> modules;
  for (int i = 0; i < ids.Count(); ++i) modules.push_back(VolumeManager ? VolumeManager->FindVolume(ids[i]) : nullptr);

  UseIndex(entries, "vlid");
  TRangeScope range(entries, {id}, {id});
  for (entries.First(); !entries.Eof(); entries.Next()) {
    const int vol = entries.FieldByName("vol").AsInteger();
    if (vol < 0 || vol >= static_cast<int>(modules.size())) throw EListError("List index out of bounds (%d)", {vol});
    TVolume* module = modules[static_cast<size_t>(vol)];
    rows.Add(new TVLEntry(module ? module : defaultModule, static_cast<int16_t>(entries.FieldByName("viFrom").AsInteger()),
                          static_cast<int16_t>(entries.FieldByName("viTo").AsInteger())));
  }
}

// The list row goes first: a stop between the two flushes then leaves rows
// no list shows, never a list that lost its rows.
void TDbIO::DeleteVerseList(const std::wstring& title, const std::string& setName) {
  TDbTable& lists = SetTable("vl_", setName);
  TDbTable& entries = SetTable("vl_verses_", setName);
  if (!FindTitle(lists, title)) return;
  const int32_t id = lists.FieldByName("vlid").AsInteger();
  lists.Delete();
  lists.FlushBuffers();
  ReplaceListRows(entries, id, {});
}

void TDbIO::RenameVerseList(int id, const std::wstring& title, const std::string& setName) {
  TDbTable& lists = SetTable("vl_", setName);
  UseIndex(lists, "PrimaryKey");
  if (!lists.Locate("vlid", {TVariant(id)})) throw Exception("Could not locate verse list id");
  lists.Edit();
  SetTitle(lists, title);
  PostOrCancel(lists);
  lists.FlushBuffers();
}

int TDbIO::VerseListIdByTitle(const std::wstring& title, const std::string& setName) {
  TDbTable& lists = SetTable("vl_", setName);
  return FindTitle(lists, title) ? lists.FieldByName("vlid").AsInteger() : 0;
}

// ---- Formatting runs ----------------------------------------------------------------

void TDbIO::LoadMarkup(const std::string& moduleId, int verse, TObjectList& runs, int) {
  const int32_t volume = ModuleNumber(moduleId);
  if (volume < 0 || verse < 0 || verse > 65535) return;
  TDbTable& hl = StoreTable("hl");
  UseIndex(hl, "hl_idx");
  TRangeScope range(hl, {volume, verse}, {volume, verse});
  for (hl.First(); !hl.Eof(); hl.Next())
    runs.Add(new TTagData(hl.FieldByName("value").AsString(), hl.FieldByName("pos1").AsInteger(),
                          hl.FieldByName("pos2").AsInteger(), static_cast<uint8_t>(hl.FieldByName("typ").AsInteger())));
}

int TDbIO::SaveMarkup(const std::string& moduleId, int verse, const TObjectList& runs, int instanceId) {
  StoreTable("hl");
  int32_t volume = ModuleNumber(moduleId);
  if (runs.Count() == 0) {
    if (volume < 0 || verse < 0 || verse > 65535 || !VerseHasRuns(volume, verse)) return 0;
  } else {
    CheckFits(verse, 1, BibleVerses, "formatted verse");
    CheckFits(instanceId, 0, 65535, "formatting instance");
  }
  TRunSave save;
  save.Verse = verse;
  save.Instance = instanceId;
  for (int i = 0; i < runs.Count(); ++i) {
    const auto* run = static_cast<const TTagData*>(runs[i]);
    CheckFits(run->Pos1, 0, 65535, "formatting run's start");
    CheckFits(run->Pos2, 0, 65535, "formatting run's end");
    // The table keeps no empty value (bold and italic runs hold " ").
    if (run->Value.empty() || run->Value.size() > 20)
      throw EDatabaseError("The formatting value \"%s\" does not fit the notes store (1..20 characters)", {run->Value});
    save.Runs.push_back({run->Type, run->Pos1, run->Pos2, run->Value});
  }
  const bool newVolume = volume < 0;
  if (volume < 0) {
    // A longer id would be cut by the table and never found again.
    if (moduleId.empty() || moduleId.size() > 30)
      throw EDatabaseError("The module id \"%s\" does not fit the notes store (1..30 characters)", {moduleId});
    TDbTable& volumes = StoreTable("hl_volumes");
    volumes.Insert();
    volumes.FieldByName("descr").SetAsString(moduleId);
    PostOrCancel(volumes);
    volume = volumes.FieldByName("volume_id").AsInteger();
    volumes.FlushBuffers();
    ModuleIds().emplace_back(moduleId, volume);
  }
  CheckFits(volume, 0, 65535, "module number");
  save.Volume = volume;
  bool had = false;
  try {
    had = SaveRecorded(RunsKey(volume, verse), EncodeRuns(save), [&](bool& changed) {
      changed = true; // the first delete may already be flushed by the engine
      return ApplyRuns(save);
    });
  } catch (...) {
    // A module number made for this save goes again unless a record of the
    // save is left for the next open, which needs it.
    if (newVolume && !HasPending(RunsKey(volume, verse)) && !VerseHasRuns(volume, verse)) {
      try {
        TDbTable& volumes = StoreTable("hl_volumes");
        if (volumes.Locate("volume_id", {TVariant(volume)})) {
          volumes.Delete();
          volumes.FlushBuffers();
        }
        auto& ids = ModuleIds();
        ids.erase(std::remove_if(ids.begin(), ids.end(), [&](const auto& id) { return id.second == volume; }),
                  ids.end());
      } catch (...) {
        // The first error is the one to report.
      }
    }
    throw;
  }
  if (save.Runs.empty()) return had ? -1 : 0;
  return had ? 0 : 1;
}

int TDbIO::LoadMarkedVerses(const std::string& moduleId, TBits& bits) {
  const int32_t volume = ModuleNumber(moduleId);
  if (volume < 0) return 0;
  TDbTable& hl = StoreTable("hl");
  UseIndex(hl, "hl_idx");
  TRangeScope range(hl, {volume}, {volume});
  int count = 0;
  for (hl.First(); !hl.Eof(); hl.Next()) {
    bits.SetBits(hl.FieldByName("verse_idx").AsInteger(), true);
    ++count;
  }
  return count;
}

// ---- Interrupted saves --------------------------------------------------------------

int TDbIO::FinishInterruptedSaves() {
  if (IsReadOnly() || !TableByName("config")) return 0;
  TDbTable& config = EdbConfig();
  // A file not yet upgraded has no "text" field, and so no record either.
  if (!config.FindField("text")) return 0;
  UseIndex(config, "PrimaryKey");
  std::vector<std::pair<std::string, std::string>> records;
  const std::string prefix = PendingPrefix;
  for (config.First(); !config.Eof(); config.Next()) {
    const std::string name = config.FieldByName("name").AsString();
    if (name.compare(0, prefix.size(), prefix) == 0)
      records.emplace_back(name.substr(prefix.size()), config.FieldByName("text").AsString());
  }
  int finished = 0;
  for (const auto& [key, record] : records) {
    // A record that cannot be written again would fail at every start: it
    // is dropped, and what its save had reached stays.
    try {
      const bool oldList = key.compare(0, 3, OldListRecordPrefix) == 0;
      if (oldList || key.compare(0, 3, ListRecordPrefix) == 0) {
        TListSave save;
        if (DecodeList(record, oldList, save)) {
          ApplyList(save, true, nullptr);
          ++finished;
        }
      } else if (key.compare(0, 3, "hl.") == 0) {
        TRunSave save;
        if (DecodeRuns(record, save)) {
          ApplyRuns(save);
          ++finished;
        }
      }
    } catch (const Exception&) {
    }
    ClearPending(key);
  }
  return finished;
}

// ---- Named values -------------------------------------------------------------------

void TDbIO::PushRecentValue(const std::string& name, const std::string& value) {
  TDbTable& config = EdbConfig();
  if (LocateName(config, name)) {
    TStringList values;
    values.SetCommaText(config.FieldByName("value").AsString());
    const int i = values.IndexOf(value);
    if (i >= 0) values.Delete(i);
    values.Insert(0, value);
    if (values.Count() > MaxRecentValues) values.Delete(MaxRecentValues);
    config.Edit();
    config.FieldByName("value").SetAsString(values.CommaText());
  } else {
    config.Insert();
    config.FieldByName("name").SetAsString(name);
    config.FieldByName("value").SetAsString(value);
  }
  PostOrCancel(config);
}

void TDbIO::GetConfigValue(const std::string& name, std::string& value) {
  TDbTable& config = EdbConfig();
  const std::vector<TVariant> found = config.Lookup("name", {TVariant(name)}, "value");
  value = found.empty() || found[0].IsNull() ? std::string() : found[0].AsString();
}

void TDbIO::GetConfigValue(const std::string& name, std::wstring& value) {
  value.clear();
  TDbTable& config = EdbConfig();
  if (LocateName(config, name)) value = config.FieldByName("value").AsWideString();
}

void TDbIO::DeleteConfigValue(const std::string& name) {
  TDbTable& config = EdbConfig();
  if (!LocateName(config, name)) return;
  config.Delete();
  config.FlushBuffers();
}

void TDbIO::SetConfigEntry(const std::string& name, const std::wstring& value, const std::string& text) {
  TDbTable& config = EdbConfig();
  if (LocateName(config, name)) config.Edit();
  else config.Insert();
  config.FieldByName("name").SetAsString(name);
  config.FieldByName("value").SetAsWideString(value);
  config.FieldByName("text").SetAsString(text);
  PostOrCancel(config);
  config.FlushBuffers();
}

void TDbIO::GetConfigText(const std::string& name, std::string& text) {
  text.clear();
  TDbTable& config = EdbConfig();
  if (LocateName(config, name)) text = config.FieldByName("text").AsString();
}

void TDbIO::SetConfigValue(const std::string& name, const std::wstring& value) {
  TDbTable& config = EdbConfig();
  if (!LocateName(config, name)) return;
  config.Edit();
  config.FieldByName("value").SetAsWideString(value);
  PostOrCancel(config);
  config.FlushBuffers();
}

void TDbIO::ListUserLayouts(TStrings& names, std::vector<std::wstring>& titles) {
  TDbTable& config = EdbConfig();
  TFilterScope filter(config, "name like '__userlayout__%'");
  for (config.First(); !config.Eof(); config.Next()) {
    names.Add(config.FieldByName("name").AsString());
    titles.push_back(config.FieldByName("value").AsWideString());
  }
}

void TDbIO::DeleteUserLayout(const std::string& name) { DeleteConfigValue(name); }
