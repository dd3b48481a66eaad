// What the notes store's operation files share: the tables of a note set,
// index choice, checked writes of 16-bit fields, and the records that make
// a save of several rows whole after a stopped process.
#pragma once

#include <cstdint>
#include <string>

#include "core/notes/Edb.h"

namespace edb {

// The open table prefix + set name (or the named table); EDatabaseError when
// the store is closed or lacks it, so that no change is dropped unnoticed.
TDbTable& SetTable(const char* prefix, const std::string& setName);
TDbTable& StoreTable(const std::string& name);

// Assigns the index only when it differs: a change rebuilds the order.
void UseIndex(TDbTable& table, const std::string& name);
// FindKey of one value on the named index.
bool FindOn(TDbTable& table, const std::string& index, const TVariant& key);
// The same for a title: the key keeps every character, which a TVariant's
// 8-bit text cannot.
bool FindTitle(TDbTable& table, const std::wstring& title);
// A title field read and written whole (UTF-16; a table not yet widened
// goes through the system code page).
std::wstring TitleOf(TDbTable& table);
void SetTitle(TDbTable& table, const std::wstring& title);

// Post that leaves the table browsing when it fails, so that the failed
// row is not posted again by the next operation.
void PostOrCancel(TDbTable& table);

// The engine stores 16-bit fields wrapped; these refuse values that do not
// fit, naming what was refused.
void SetSmallint(TDbField& field, int64_t value, const char* what);
void SetWord(TDbField& field, int64_t value, const char* what);
// Raises the store's error when value lies outside low..high.
void CheckFits(int64_t value, int64_t low, int64_t high, const char* what);

// Note format of a text: 4 HTML, 3 plain text.
uint8_t DetectFormat(const std::string& text);

// A range or filter set for one operation, lifted when it ends, also by an
// exception (a later operation's key search must see the whole table).
class TRangeScope {
public:
  TRangeScope(TDbTable& table, const std::vector<TVariant>& low, const std::vector<TVariant>& high);
  ~TRangeScope();
  TRangeScope(const TRangeScope&) = delete;
  TRangeScope& operator=(const TRangeScope&) = delete;

private:
  TDbTable& FTable;
};

class TFilterScope {
public:
  TFilterScope(TDbTable& table, const std::string& filter);
  ~TFilterScope();
  TFilterScope(const TFilterScope&) = delete;
  TFilterScope& operator=(const TFilterScope&) = delete;

private:
  TDbTable& FTable;
};

// Length-prefixed fields ("<bytes>:<text>"), so that any text survives.
void PutText(std::string& out, const std::string& text);
void PutWideText(std::string& out, const std::wstring& text); // as UTF-8
void PutInt(std::string& out, int64_t value);
// False at the end of the record or on a damaged one.
bool TakeText(const std::string& in, size_t& pos, std::string& text);
bool TakeWideText(const std::string& in, size_t& pos, std::wstring& text);
bool TakeInt(const std::string& in, size_t& pos, int64_t& value);

// Saves in progress: a "config" row named PendingPrefix + key holding what
// the save writes, flushed before the save touches its rows and deleted
// after; the next writable open finishes every one still there.
inline constexpr const char* PendingPrefix = "~pending.";
void WritePending(const std::string& key, const std::string& record);
void ClearPending(const std::string& key);
// A record of the save named key is in the store.
bool HasPending(const std::string& key);

// The pages' and the modules' view of the store, installed while it is open.
void InstallSources();
void RemoveSources();

} // namespace edb
