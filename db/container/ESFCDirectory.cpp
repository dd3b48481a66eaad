// The container's directory: entry records, the in-memory array with its two
// indexes, path resolution, entry creation, renaming and wildcard searches.
#include "db/container/ESFCDirectory.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "db/container/ESFCBytes.h"
#include "db/container/ESFCCodec.h"
#include "db/search/EdbStrFunc.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FileTimes.h"
#include "platform/rtl/SysUtils.h"

namespace {

bool IsSep(char c) { return c == '\\' || c == '/'; }

} // namespace

// ---------------------------------------------------------------- entries

const TESFCPasswordBlock& TESFCEntryPasswordBlock::Block() const {
  static const TESFCPasswordBlock zero{};
  return FBlock ? *FBlock : zero;
}

TESFCPasswordBlock& TESFCEntryPasswordBlock::Block() {
  if (!FBlock) FBlock = std::make_unique<TESFCPasswordBlock>();
  return *FBlock;
}

void TESFCEntryPasswordBlock::Assign(const uint8_t* bytes) {
  if (std::all_of(bytes, bytes + size(), [](uint8_t b) { return b == 0; })) FBlock.reset();
  else std::memcpy(Block().data(), bytes, size());
}

void TDIREntry::Encode(uint8_t* p) const {
  std::memset(p, 0, ESFCEntrySize);
  esfc::PutI32(p, FirstMapPageNo);
  esfc::PutU64(p + 4, Size);
  esfc::PutU64(p + 12, CreationTime);
  esfc::PutU64(p + 20, LastWriteTime);
  esfc::PutU64(p + 28, LastAccessTime);
  esfc::PutU32(p + 36, Attributes);
  esfc::PutI32(p + 40, Parent);
  std::memcpy(p + 48, PasswordBlock.data(), PasswordBlock.size());
  p[220] = IsDirectory ? 1 : 0;
  p[221] = Deleted ? 1 : 0;
  p[222] = HasPassword ? 1 : 0;
  esfc::PutZString(p + 224, 260, Name); // cut to 259 characters
}

TDIREntry TDIREntry::Decode(const uint8_t* p) {
  TDIREntry e;
  e.FirstMapPageNo = esfc::GetI32(p);
  e.Size = esfc::GetU64(p + 4);
  e.CreationTime = esfc::GetU64(p + 12);
  e.LastWriteTime = esfc::GetU64(p + 20);
  e.LastAccessTime = esfc::GetU64(p + 28);
  e.Attributes = esfc::GetU32(p + 36);
  e.Parent = esfc::GetI32(p + 40);
  e.PasswordBlock.Assign(p + 48);
  e.IsDirectory = p[220] == 1;
  e.Deleted = p[221] == 1;
  e.HasPassword = p[222] == 1;
  e.Name = esfc::GetZString(p + 224, 260);
  return e;
}

// The engine's own case-insensitive order; the index lives in memory only,
// so a change of locale never leaves a stored order behind.
int ESFCCompareNames(const std::string& a, const std::string& b) {
  // Byte-identical names are equal under any collation: no need to ask the
  // locale, which is slow.
  if (a == b) return 0;
  return TblStrIComp(a.c_str(), b.c_str());
}

namespace {
bool MatchFrom(const std::string& p, size_t pi, const std::string& n, size_t ni) {
  for (;;) {
    if (p.size() - pi == 1 && p[pi] == '*') return true;
    if (ni == n.size()) return pi == p.size();
    if (pi == p.size()) return false;
    char c = p[pi];
    if (c == '*') {
      for (size_t k = ni; k < n.size(); ++k)
        if (MatchFrom(p, pi + 1, n, k)) return true;
      return false;
    }
    if (c != '?') {
      int d = static_cast<unsigned char>(c) - static_cast<unsigned char>(n[ni]);
      if (d != 0 && d != 32 && d != -32) return false;
    }
    ++pi;
    ++ni;
  }
}
} // namespace

bool ESFCMatchName(const std::string& pattern, const std::string& name) {
  if (pattern == "*.*") return true;
  return MatchFrom(pattern, 0, name, 0);
}

bool ESFCSplitPath(const std::string& path, std::string& dir, std::string& name) {
  std::string p = path;
  while (p.size() > 1 && IsSep(p.back())) p.pop_back(); // a trailing separator is not a name
  size_t cut = std::string::npos;
  for (size_t i = p.size(); i-- > 0;)
    if (IsSep(p[i])) {
      cut = i;
      break;
    }
  if (cut == std::string::npos) {
    dir.clear();
    name = p;
    return false;
  }
  // "\name" lies in the root: its directory part is the root itself.
  dir = cut == 0 ? std::string(1, p[0]) : p.substr(0, cut);
  name = p.substr(cut + 1);
  return true;
}

// ---------------------------------------------------------------- array

const TDIREntry& TDIRArray::Item(int index) const {
  if (index < 0 || index >= Count()) throw Exception("TDIRArray.ReadItem - invalid itemNo = " + std::to_string(index));
  return FEntries[size_t(index)];
}

namespace {
// Names of letters, digits and a few marks only: for these, equal ignoring
// case under the locale's collation is equal after folding ASCII case (no
// character of them is ignored or expanded by a collation).
bool PlainName(const std::string& name) {
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
              c == '$' || c == '@' || c == '#' || c == '~';
    if (!ok) return false;
  }
  return !name.empty();
}

std::string Folded(const std::string& name) {
  std::string f = name;
  for (char& c : f)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return f;
}
} // namespace

void TDIRArray::EnsureNameIndex() const {
  if (FNameIndexBuilt) return;
  // Built when first needed: a container opened to read files by their exact
  // names never needs it, and one sort costs less than inserting one by one.
  FNameIndex.clear();
  for (int i = 0; i < Count(); ++i)
    if (!FEntries[size_t(i)].Deleted) FNameIndex.push_back(i);
  std::stable_sort(FNameIndex.begin(), FNameIndex.end(), [&](int32_t a, int32_t b) {
    return ESFCCompareNames(FEntries[size_t(a)].Name, FEntries[size_t(b)].Name) < 0;
  });
  FNameIndexBuilt = true;
}

const std::vector<int32_t>& TDIRArray::NameIndex() const {
  EnsureNameIndex();
  return FNameIndex;
}

int TDIRArray::FindFolded(const std::string& name, int32_t parent, bool& known) const {
  known = false;
  if (FNotPlain > 0 || !PlainName(name)) return -1;
  known = true;
  const std::string folded = Folded(name);
  int found = -2, matches = 0;
  int32_t i = FFoldedHeads.empty() ? -1 : FFoldedHeads[Bucket(HashOf(folded))];
  for (; i >= 0; i = FFoldedNext[size_t(i)]) {
    const TDIREntry& e = FEntries[size_t(i)];
    if (!SameText(e.Name, folded)) continue;
    if (found == -2) found = -3; // the name is there, but maybe not in parent
    if (e.Parent == parent) {
      if (found < 0 || i < found) found = i;
      ++matches;
    }
  }
  if (matches > 1) known = false; // several: the name index decides which
  return found;
}

uint64_t TDIRArray::HashOf(const std::string& name) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : name) h = (h ^ c) * 1099511628211ull;
  return h;
}

size_t TDIRArray::Bucket(uint64_t hash) const { return size_t(hash ^ (hash >> 29)) & (FExactHeads.size() - 1); }

void TDIRArray::ChainInsert(int index) {
  if (FExactNext.size() < FEntries.size()) {
    FExactNext.resize(FEntries.capacity(), -1);
    FFoldedNext.resize(FEntries.capacity(), -1);
  }
  if (FEntries.size() > FExactHeads.size()) {
    // One bucket per entry at least: rebuild the chains over as many.
    size_t buckets = 64;
    while (buckets < FEntries.size()) buckets *= 2;
    FExactHeads.assign(buckets, -1);
    FFoldedHeads.assign(buckets, -1);
    for (int i = 0; i < Count(); ++i)
      if (i != index && !FEntries[size_t(i)].Deleted) Link(i);
  }
  Link(index);
}

void TDIRArray::Link(int index) {
  const std::string& name = FEntries[size_t(index)].Name;
  int32_t& head = FExactHeads[Bucket(HashOf(name))];
  FExactNext[size_t(index)] = head;
  head = index;
  if (PlainName(name)) {
    int32_t& fhead = FFoldedHeads[Bucket(HashOf(Folded(name)))];
    FFoldedNext[size_t(index)] = fhead;
    fhead = index;
  }
}

void TDIRArray::ChainRemove(int index, const std::string& oldName) {
  auto unlink = [&](std::vector<int32_t>& heads, std::vector<int32_t>& next, uint64_t hash) {
    for (int32_t* at = &heads[Bucket(hash)]; *at >= 0; at = &next[size_t(*at)])
      if (*at == index) {
        *at = next[size_t(index)];
        return;
      }
  };
  unlink(FExactHeads, FExactNext, HashOf(oldName));
  if (PlainName(oldName)) unlink(FFoldedHeads, FFoldedNext, HashOf(Folded(oldName)));
}

void TDIRArray::IndexInsert(int index) {
  const TDIREntry& e = FEntries[size_t(index)];
  if (FNameIndexBuilt) {
    auto byName = std::upper_bound(FNameIndex.begin(), FNameIndex.end(), e.Name, [&](const std::string& n, int32_t i) {
      return ESFCCompareNames(n, FEntries[size_t(i)].Name) < 0;
    });
    FNameIndex.insert(byName, index);
  }
  ChainInsert(index);
  if (!PlainName(e.Name)) ++FNotPlain;
  auto byParent = std::upper_bound(FParentIndex.begin(), FParentIndex.end(), e.Parent,
                                   [&](int32_t p, int32_t i) { return p < FEntries[size_t(i)].Parent; });
  FParentIndex.insert(byParent, index);
}

void TDIRArray::IndexRemove(int index, const TDIREntry& old) {
  if (FNameIndexBuilt) {
    auto lo = std::lower_bound(FNameIndex.begin(), FNameIndex.end(), old.Name, [&](int32_t i, const std::string& n) {
      return ESFCCompareNames(FEntries[size_t(i)].Name, n) < 0;
    });
    auto it = lo;
    while (it != FNameIndex.end() && *it != index && ESFCCompareNames(FEntries[size_t(*it)].Name, old.Name) == 0)
      ++it;
    if (it == FNameIndex.end() || *it != index)
      throw Exception("TDIRArray.UpdateItem - old name position not found. Position = " + std::to_string(index) +
                      ", ItemCount = " + std::to_string(Count()) + ", FileName = \"" + old.Name + "\"");
    FNameIndex.erase(it);
  }
  if (!PlainName(old.Name)) --FNotPlain;
  ChainRemove(index, old.Name);
  auto plo = std::lower_bound(FParentIndex.begin(), FParentIndex.end(), old.Parent,
                              [&](int32_t i, int32_t p) { return FEntries[size_t(i)].Parent < p; });
  auto pit = plo;
  while (pit != FParentIndex.end() && *pit != index && FEntries[size_t(*pit)].Parent == old.Parent) ++pit;
  if (pit == FParentIndex.end() || *pit != index)
    throw Exception("TDIRArray.UpdateItem - old parentID position not found. Position = " + std::to_string(index) +
                    ", ItemCount = " + std::to_string(Count()) + ", ParentID = " + std::to_string(old.Parent));
  FParentIndex.erase(pit);
}

void TDIRArray::Add(TDIREntry entry) {
  FEntries.push_back(std::move(entry));
  int index = Count() - 1;
  if (FEntries.back().Deleted) {
    FDeletedSlots.insert(index);
  } else {
    IndexInsert(index);
    ++FLive;
  }
}

void TDIRArray::UpdateItem(int index, const TDIREntry& entry) {
  if (index < 0 || index >= Count())
    throw Exception("TDIRArray.UpdateItem - invalid itemNo = " + std::to_string(index));
  TDIREntry& cur = FEntries[size_t(index)];
  bool wasLive = !cur.Deleted, isLive = !entry.Deleted;
  bool moved = wasLive && isLive && (cur.Name != entry.Name || cur.Parent != entry.Parent);
  // The old positions are found while the entry still holds its old values.
  if (wasLive && (!isLive || moved)) IndexRemove(index, cur);
  cur = entry;
  if (isLive && (!wasLive || moved)) IndexInsert(index);
  if (wasLive && !isLive) {
    --FLive;
    FDeletedSlots.insert(index);
  } else if (!wasLive && isLive) {
    ++FLive;
    FDeletedSlots.erase(index);
  }
}

void TDIRArray::RemoveLast() {
  int index = Count() - 1;
  if (index < 0) return;
  const TDIREntry& e = FEntries.back();
  if (e.Deleted) {
    FDeletedSlots.erase(index);
  } else {
    IndexRemove(index, e);
    --FLive;
  }
  FEntries.pop_back();
}

int TDIRArray::FindExact(const std::string& name, int32_t parent) const {
  if (FExactHeads.empty()) return -1;
  int found = -1;
  for (int32_t i = FExactHeads[Bucket(HashOf(name))]; i >= 0; i = FExactNext[size_t(i)]) {
    const TDIREntry& e = FEntries[size_t(i)];
    if (e.Parent == parent && e.Name == name && (found < 0 || i < found)) found = i;
  }
  return found;
}

int TDIRArray::FirstByName(const std::string& name) const {
  EnsureNameIndex();
  auto lo = std::lower_bound(FNameIndex.begin(), FNameIndex.end(), name, [&](int32_t i, const std::string& n) {
    return ESFCCompareNames(FEntries[size_t(i)].Name, n) < 0;
  });
  if (lo == FNameIndex.end() || ESFCCompareNames(FEntries[size_t(*lo)].Name, name) != 0) return -1;
  return static_cast<int>(lo - FNameIndex.begin());
}

std::vector<int32_t> TDIRArray::Children(int32_t parent) const {
  auto lo = std::lower_bound(FParentIndex.begin(), FParentIndex.end(), parent,
                             [&](int32_t i, int32_t p) { return FEntries[size_t(i)].Parent < p; });
  std::vector<int32_t> out;
  for (auto it = lo; it != FParentIndex.end() && FEntries[size_t(*it)].Parent == parent; ++it) out.push_back(*it);
  return out;
}

// ---------------------------------------------------------------- manager

TDIRManager::TDIRManager(TPageFileManager& pageFile, TFreeSpaceManager& freeSpace, bool salvage)
    : FFreeSpace(freeSpace), FPageFile(pageFile), FSalvage(salvage) {
  FPerPage = pageFile.DataSize() / ESFCEntrySize;
  FPageBytes = FPerPage * ESFCEntrySize;
  if (FPerPage < 1) throw Exception("TDIRManager.Create - page size too small.");
  Load();
}

bool TDIRManager::EntryLooksSound(const TDIREntry& e, int entryCount) const {
  if (e.Name.empty() || e.Name.size() > ESFCMaxNameLength) return false;
  if (e.Parent < -1 || e.Parent >= entryCount) return false;
  if (e.FirstMapPageNo != -1 && (e.FirstMapPageNo < 1 || e.FirstMapPageNo >= FPageFile.PageCount())) return false;
  return e.Attributes == 0 || e.Attributes == ESFCDirectoryAttr;
}

void TDIRManager::Load() {
  int pageCount = FPageFile.DirPageCount();
  if (pageCount < 0 || pageCount > FPageFile.PageCount())
    throw Exception("TDIRManager.Load - invalid directory page count " + std::to_string(pageCount));
  int entryCount = int(std::min<int64_t>(FPageFile.DirEntryCount(), int64_t(pageCount) * FPerPage));
  TESFCPage page = FPageFile.NewPage(), copyPage = FPageFile.NewPage();
  int32_t pageNo = FPageFile.FirstDirPage();
  // Directory pages lie between the files' pages, but past the first few
  // each takes the next page of an extent kept for the directory: they are
  // read up to the end of the extent in one call, and the pages that follow
  // in the chain are mostly among them.
  std::vector<uint8_t> run;
  int32_t runFirst = 0;
  int64_t runBytes = 0;
  const int64_t pageSize = FPageFile.PageSize();
  const int first = FPageFile.FirstExtentPage(), extent = FPageFile.ExtentPages();
  std::vector<char> seen(size_t(std::max(FPageFile.PageCount(), 1)), 0);
  FDirPages.reserve(size_t(pageCount));
  FCopies.reserve(size_t(pageCount));
  FArray.Reserve(entryCount);
  FOpenCounts.reserve(size_t(entryCount));
  int brokenAt = pageCount; // the chain position of the first page that could not be read
  for (int i = 0; i < pageCount; ++i) {
    // A page the chain cannot pass: a normal open refuses the container;
    // a salvage keeps what came before and looks for what comes after.
    auto lose = [&](bool pageKnown) {
      if (!FSalvage) throw Exception("TDIRManager.Load - can not load page, pageNo = " + std::to_string(pageNo));
      brokenAt = i;
      FFirstLostPage = pageKnown ? pageNo : -1;
    };
    // A link back into the chain would make two slots of the directory share
    // one page, and writing one would overwrite the other's entries.
    bool inRange = pageNo > 0 && pageNo < FPageFile.PageCount();
    if (inRange && seen[size_t(pageNo)]) {
      lose(false); // the page the link should name is not known
      break;
    }
    if (inRange) seen[size_t(pageNo)] = 1;
    if (pageNo < runFirst || int64_t(pageNo - runFirst) * pageSize >= runBytes) {
      int64_t extentEnd = pageNo >= first ? first + (int64_t(pageNo - first) / extent + 1) * extent : pageNo + 1;
      int count = int(std::clamp<int64_t>(extentEnd - pageNo, 1, 64));
      runFirst = pageNo;
      runBytes = FPageFile.ReadRun(pageNo, count, run);
    }
    int64_t at = int64_t(pageNo - runFirst) * pageSize;
    bool ok = FPageFile.DecodePage(runBytes > at ? run.data() + at : nullptr, std::max<int64_t>(0, runBytes - at),
                                   page, FPageBytes, std::string(), false);
    // A page whose checksum holds but that is no directory page names no
    // entries at all: a page of zeros (what a file zero-filled past a cut
    // holds) sums to zero. It is as unreadable as a page past the end, not
    // a directory page whose entries are all gone.
    // A page whose checksum fails still holds its other entries intact
    // when one write was torn: those that look sound are kept. Without even
    // its header the chain cannot be followed.
    // A page that says it holds another place of the chain (or is a copy)
    // was reached by a damaged link: taken here, its entries would stand
    // in the wrong slots.
    if ((ok && (page.Kind != pkDirectory || (page.ChainPlace >= 0 && (page.ChainPlace != i || page.IsCopy)))) ||
        (!ok && FPageFile.LastError() != esfcChecksumMismatch)) {
      const bool misplaced = ok && page.Kind == pkDirectory;
      if (misplaced) seen[size_t(pageNo)] = 0; // its own place may want it
      lose(!misplaced);
      break;
    }
    FDirPages.push_back(pageNo);
    FCopies.push_back(page.ChainPlace == i && !page.IsCopy ? page.Partner : -1);
    FCopyChecked.push_back(0);
    // A page that fails its check is read from its copy when the copy is
    // sound (only a repair does: the container is not written till then).
    if (!ok && FSalvage && ReadCopy(FCopies.back(), i, pageNo, copyPage)) {
      FDamaged.push_back(pageNo);
      FFromCopies.push_back({pageNo, FCopies.back()});
      AddPageEntries(copyPage, true, i, entryCount);
    } else {
      AddPageEntries(page, ok, i, entryCount);
    }
    pageNo = page.Link;
  }
  // Places whose page failed its check and named no sound copy: a copy
  // may still be found among the pages.
  std::vector<int> unread;
  if (FSalvage)
    for (int i = 0; i < brokenAt && i < int(FDirPages.size()); ++i)
      if (std::count(FDamaged.begin(), FDamaged.end(), FDirPages[size_t(i)]) > 0 &&
          std::none_of(FFromCopies.begin(), FFromCopies.end(),
                       [&](const TFromCopy& c) { return c.PageNo == FDirPages[size_t(i)]; }))
        unread.push_back(i);
  if (brokenAt < pageCount || !unread.empty()) Salvage(brokenAt, pageCount, entryCount, seen, unread);
  // A directory page that could not be read leaves its slots free.
  while (FArray.Count() < entryCount) {
    TDIREntry e;
    e.Deleted = true;
    FArray.Add(e);
    FOpenCounts.push_back(0);
  }
}

void TDIRManager::AddPageEntries(TESFCPage& page, bool sound, int position, int entryCount) {
  if (!sound) {
    FDamaged.push_back(FDirPages.back());
    if (page.Encryption == 1) {
      try {
        esfc::DecipherBuffer(FPageFile.PageKey(), page.Data.data(), size_t(FPageBytes));
      } catch (const Exception&) {
        std::fill(page.Data.begin(), page.Data.end(), 0);
      }
    }
  }
  for (int slot = 0; slot < FPerPage; ++slot) {
    int index = position * FPerPage + slot;
    if (index >= entryCount) break;
    TDIREntry e = TDIREntry::Decode(page.Data.data() + slot * ESFCEntrySize);
    if (!sound && !e.Deleted && !EntryLooksSound(e, entryCount)) {
      e = TDIREntry();
      e.Deleted = true;
    }
    FArray.Add(std::move(e));
    FOpenCounts.push_back(0);
  }
}

void TDIRManager::Salvage(int brokenAt, int pageCount, int entryCount, std::vector<char>& seen,
                          const std::vector<int>& unread) {
  // The chain is gone from brokenAt on. Directory pages are never given
  // back while the container lives, so every sound directory page outside
  // the part read is one of the directory's. A page that says which place
  // of the chain it holds (a chain page or the copy kept of one) takes that
  // place; of pages that do not say (files written before copies were
  // kept), those that link on to the end of the chain are its tail, and
  // take the last places when they fit in behind the page that was lost.
  // Others cannot be placed.
  std::map<int32_t, TESFCPage> found;
  std::vector<uint8_t> run;
  const int held = int(std::min<int64_t>(FPageFile.PageCount(), (FPageFile.StreamSize() + FPageFile.PageSize() - 1) /
                                                                      FPageFile.PageSize()));
  TESFCPage page = FPageFile.NewPage();
  for (int32_t p = 1; p < held; p += 64) {
    const int count = std::min(64, held - p);
    const int64_t got = FPageFile.ReadRun(p, count, run);
    for (int k = 0; k < count; ++k) {
      const int64_t at = int64_t(k) * FPageFile.PageSize();
      if (seen[size_t(p + k)] || got <= at) continue;
      if (FPageFile.DecodePage(run.data() + at, got - at, page, FPageBytes, std::string(), false) &&
          page.Kind == pkDirectory)
        found.emplace(p + k, page);
    }
  }
  // The latest write among a page's entries: of two pages claiming one
  // place (a copy left behind by a program that gave its page back), the
  // later one is taken.
  auto latest = [&](const TESFCPage& pg) {
    uint64_t t = 0;
    for (int slot = 0; slot < FPerPage; ++slot)
      t = std::max(t, TDIREntry::Decode(pg.Data.data() + slot * ESFCEntrySize).LastWriteTime);
    return t;
  };
  std::map<int, int32_t> byPlace;
  for (const auto& [no, pg] : found) {
    if (pg.ChainPlace < 0 || pg.ChainPlace >= pageCount) continue;
    if (pg.ChainPlace < brokenAt && !std::count(unread.begin(), unread.end(), pg.ChainPlace)) continue;
    auto it = byPlace.find(pg.ChainPlace);
    if (it != byPlace.end()) {
      const TESFCPage& other = found.at(it->second);
      // The chain page itself before its copy, which may lag one change.
      if (other.IsCopy == pg.IsCopy ? latest(other) >= latest(pg) : !other.IsCopy) continue;
    }
    byPlace[pg.ChainPlace] = no;
  }
  // A damaged page of the part read: its entries as its copy (or the page
  // itself, found sound where the chain did not lead) holds them.
  for (int place : unread) {
    auto tagged = byPlace.find(place);
    if (tagged == byPlace.end()) continue;
    const TESFCPage& pg = found.at(tagged->second);
    for (int slot = 0; slot < FPerPage && place * FPerPage + slot < entryCount; ++slot)
      FArray.UpdateItem(place * FPerPage + slot, TDIREntry::Decode(pg.Data.data() + slot * ESFCEntrySize));
    if (pg.IsCopy) FCopies[size_t(place)] = tagged->second;
    FFromCopies.push_back({FDirPages[size_t(place)], tagged->second});
  }
  if (brokenAt >= pageCount) return;
  std::set<int32_t> linkedTo;
  for (const auto& [no, pg] : found)
    if (pg.ChainPlace < 0 && found.count(pg.Link)) linkedTo.insert(pg.Link);
  std::vector<std::vector<int32_t>> tails;
  std::set<int32_t> placed;
  for (const auto& [no, pg] : found) {
    if (pg.ChainPlace >= 0 || linkedTo.count(no)) continue;
    std::vector<int32_t> chain{no};
    std::set<int32_t> inChain{no};
    for (int32_t next = pg.Link; found.count(next) && found.at(next).ChainPlace < 0 && !inChain.count(next);
         next = found.at(next).Link) {
      chain.push_back(next);
      inChain.insert(next);
    }
    if (found.at(chain.back()).Link == -1) tails.push_back(chain);
  }
  int tailStart = pageCount;
  if (tails.size() == 1 && int(tails[0].size()) < pageCount - brokenAt) {
    tailStart = pageCount - int(tails[0].size());
    placed.insert(tails[0].begin(), tails[0].end());
  }
  FLostPageCount = 0;
  for (int i = brokenAt; i < pageCount; ++i) {
    auto tagged = byPlace.find(i);
    if (tagged != byPlace.end()) {
      const TESFCPage& pg = found.at(tagged->second);
      FDirPages.push_back(pg.IsCopy ? pg.Partner : tagged->second);
      FCopies.push_back(pg.IsCopy ? tagged->second : pg.Partner);
      FCopyChecked.push_back(0);
      if (pg.IsCopy) FFromCopies.push_back({pg.Partner, tagged->second});
      AddPageEntries(found.at(tagged->second), true, i, entryCount);
      continue;
    }
    FCopies.push_back(-1);
    FCopyChecked.push_back(0);
    if (i >= tailStart) {
      const int32_t no = tails[0][size_t(i - tailStart)];
      FDirPages.push_back(no);
      AddPageEntries(found.at(no), true, i, entryCount);
      continue;
    }
    ++FLostPageCount;
    FDirPages.push_back(i == brokenAt ? FFirstLostPage : -1);
    for (int slot = 0; slot < FPerPage && i * FPerPage + slot < entryCount; ++slot) {
      TDIREntry e;
      e.Deleted = true;
      FArray.Add(e);
      FOpenCounts.push_back(0);
      FLost.insert(i * FPerPage + slot);
    }
  }
  // The page that broke the chain came back from its copy: where the loss
  // begins is not known then.
  if (FLostPageCount > 0 && byPlace.count(brokenAt)) FFirstLostPage = -1;
  for (const auto& [no, pg] : found) {
    // A tagged page outside the lost places is a copy of a page read, or
    // one left behind: nothing of it is missing.
    if (placed.count(no) || pg.ChainPlace >= 0) continue;
    TStrayPage stray{no, {}};
    for (int slot = 0; slot < FPerPage; ++slot) {
      TDIREntry e = TDIREntry::Decode(pg.Data.data() + slot * ESFCEntrySize);
      if (!e.Deleted && !e.Name.empty()) stray.Names.push_back(e.Name);
    }
    FStrayPages.push_back(std::move(stray));
  }
}

bool TDIRManager::PathKnown(int index) const {
  for (int guard = 0; index >= 0; ++guard) {
    if (index >= FArray.Count() || guard > FArray.Count()) return false;
    const TDIREntry& e = FArray.Item(index);
    if (e.Deleted) return false;
    index = e.Parent;
    if (index >= 0 && index < FArray.Count() && !FArray.Item(index).IsDirectory) return false;
  }
  return index == -1;
}

std::string TDIRManager::KnownPathTail(int index) const {
  std::string path;
  for (int guard = 0; index >= 0 && index < FArray.Count() && guard <= FArray.Count(); ++guard) {
    const TDIREntry& e = FArray.Item(index);
    if (e.Deleted) return "..." + path;
    path = "\\" + e.Name + path;
    index = e.Parent;
  }
  return index == -1 ? path : "..." + path;
}

bool TDIRManager::EncodePage(int pageIndex, std::vector<uint8_t>& out, bool asCopy) {
  TESFCPage& page = FPageFile.FitPage(FPage);
  std::fill(page.Data.begin(), page.Data.end(), 0);
  page.Kind = pkDirectory;
  page.Encryption = FPageFile.HasPassword() ? 1 : 0;
  page.ChainPlace = pageIndex;
  page.IsCopy = asCopy;
  page.Partner = asCopy ? FDirPages[size_t(pageIndex)] : FCopies[size_t(pageIndex)];
  // A copy links nowhere: only the chain is followed.
  page.Link = !asCopy && size_t(pageIndex) + 1 < FDirPages.size() ? FDirPages[size_t(pageIndex) + 1] : -1;
  for (int slot = 0; slot < FPerPage; ++slot) {
    int index = pageIndex * FPerPage + slot;
    if (index < FArray.Count()) FArray.Item(index).Encode(page.Data.data() + slot * ESFCEntrySize);
  }
  return FPageFile.EncodePage(page, FPageBytes, std::string(), out);
}

bool TDIRManager::ReadCopy(int32_t copyNo, int place, int32_t pageNo, TESFCPage& page) {
  if (copyNo < 1 || copyNo >= FPageFile.PageCount()) return false;
  return FPageFile.ReadPage(page, copyNo, FPageBytes, std::string(), false) && page.Kind == pkDirectory &&
         page.IsCopy && page.ChainPlace == place && page.Partner == pageNo;
}

bool TDIRManager::CopyHolds(int32_t copyNo, int pageIndex) {
  // Only a page the maps count as used and that still says it is this
  // place's copy: a program that knows nothing of copies gives them back
  // when it rebuilds the maps, and the page may be a file's now.
  const int relative = copyNo - FPageFile.FirstExtentPage();
  if (copyNo < 1 || copyNo >= FPageFile.PageCount() || relative < 0 ||
      relative / FPageFile.ExtentPages() >= FFreeSpace.ExtentCount() || FFreeSpace.PFSBit(relative) ||
      FFreeSpace.IsMapPage(copyNo))
    return false;
  for (size_t i = 0; i < FDirPages.size(); ++i)
    if (FDirPages[i] == copyNo || (int(i) != pageIndex && FCopies[i] == copyNo)) return false;
  TESFCPage& page = FPageFile.FitPage(FPage);
  return FPageFile.ReadPage(page, copyNo, 0, std::string(), false) && page.Kind == pkDirectory && page.IsCopy &&
         page.ChainPlace == pageIndex && page.Partner == FDirPages[size_t(pageIndex)];
}

int32_t TDIRManager::CopyFor(int pageIndex) {
  const size_t i = size_t(pageIndex);
  if (FCopyChecked[i]) return FCopies[i];
  int32_t copyNo = FCopies[i];
  if (copyNo >= 0 && !CopyHolds(copyNo, pageIndex)) copyNo = -1;
  if (copyNo < 0) {
    // Apart from the chain: the first copy takes an extent of its own and
    // the others follow it, so that one damaged stretch of the file seldom
    // holds a page and its copy both.
    int32_t last = -1;
    for (size_t k = 0; k < FCopies.size(); ++k)
      if (k != i) last = std::max(last, FCopies[k]);
    TIntegerArray pages;
    // (A near page past the end asks for no extent in particular.)
    if (FFreeSpace.GetPages(1, last >= 0 ? last + 1 : FPageFile.PageCount(), last < 0, pages)) copyNo = pages[0];
  }
  FCopies[i] = copyNo;
  FCopyChecked[i] = 1;
  return copyNo;
}

void TDIRManager::WritePage(int pageIndex) {
  int32_t pageNo = FDirPages[size_t(pageIndex)];
  const int32_t copyNo = CopyFor(pageIndex);
  std::vector<uint8_t>& bytes = FPageBytesOut;
  if (!EncodePage(pageIndex, bytes) || !FPageFile.WriteEncoded(pageNo, bytes.data(), int64_t(bytes.size())))
    throw EWriteError("TDIRManager.WriteItem - can not save page, pageNo = " + std::to_string(pageNo));
  FPendingPages.erase(pageIndex);
  // The copy follows the page, which is what counts: a stop between the
  // two leaves the copy one change behind, and only a repair that lost the
  // page reads it. A copy that cannot be written is given up for now.
  if (copyNo >= 0 &&
      !(EncodePage(pageIndex, bytes, true) && FPageFile.WriteEncoded(copyNo, bytes.data(), int64_t(bytes.size()))))
    FCopies[size_t(pageIndex)] = -1;
}

void TDIRManager::SaveChanges() {
  if (FFrozen || FPageFile.ReadOnly() || FPendingPages.empty()) return;
  // Directory pages mostly follow each other within the extents kept for
  // them: those that do go out in one write, each padded to a whole page
  // (the bytes after a directory page's entries are not used).
  std::vector<std::pair<int32_t, int>> pages; // page number, page index
  for (int i : FPendingPages) pages.emplace_back(FDirPages[size_t(i)], i);
  std::sort(pages.begin(), pages.end());
  const size_t pageSize = size_t(FPageFile.PageSize());
  std::vector<uint8_t> run, one;
  for (size_t k = 0; k < pages.size();) {
    size_t end = k;
    run.clear();
    do {
      if (!EncodePage(pages[end].second, one))
        throw EWriteError("TDIRManager.WriteItem - can not save page, pageNo = " + std::to_string(pages[end].first));
      one.resize(pageSize, 0);
      run.insert(run.end(), one.begin(), one.end());
      ++end;
    } while (end < pages.size() && pages[end].first == pages[end - 1].first + 1 && end - k < 64);
    if (!FPageFile.WriteEncoded(pages[k].first, run.data(), int64_t(run.size())))
      throw EWriteError("TDIRManager.WriteItem - can not save page, pageNo = " + std::to_string(pages[k].first));
    for (size_t i = k; i < end; ++i) FPendingPages.erase(pages[i].second);
    k = end;
  }
}

void TDIRManager::WriteItem(int index, const TDIREntry& entry) {
  TDIREntry old = FArray.Item(index);
  FArray.UpdateItem(index, entry);
  try {
    WritePage(index / FPerPage);
  } catch (...) {
    // What is in memory stays what is on disk.
    FArray.UpdateItem(index, old);
    throw;
  }
  if (entry.Deleted) FOpenCounts[size_t(index)] = 0;
}

int TDIRManager::AddItem(const TDIREntry& entry) {
  int reuse = FArray.FirstDeleted();
  if (reuse >= 0) {
    WriteItem(reuse, entry);
    return reuse;
  }
  bool newPage = int(FDirPages.size()) * FPerPage == FArray.Count();
  if (newPage) {
    TIntegerArray pages;
    int nearPage = FDirPages.empty() ? 0 : FDirPages.back();
    if (!FFreeSpace.GetPages(1, nearPage, FDirPages.size() > 16, pages)) {
      FLastError = esfcNoSpace;
      return -1;
    }
    FDirPages.push_back(pages[0]);
    FCopies.push_back(-1);
    FCopyChecked.push_back(0);
  }
  FArray.Add(entry);
  FOpenCounts.push_back(0);
  int index = FArray.Count() - 1;
  int oldFirst = FPageFile.FirstDirPage(), oldPages = FPageFile.DirPageCount(), oldEntries = FPageFile.DirEntryCount();
  try {
    // The new page is written first; the page before it then links to it
    // and the header counts it last, so a failure on the way leaves the
    // directory on disk as it was.
    WritePage(index / FPerPage);
    if (newPage && FDirPages.size() > 1) WritePage(int(FDirPages.size()) - 2);
    if (newPage) {
      if (FDirPages.size() == 1) FPageFile.SetFirstDirPage(FDirPages[0]);
      FPageFile.SetDirPageCount(int(FDirPages.size()));
    }
    FPageFile.SetDirEntryCount(FArray.Count());
    FPageFile.SaveHeader();
  } catch (...) {
    // Memory goes back to what the disk holds; a page taken for the
    // directory stays used until a repair.
    FArray.RemoveLast();
    FOpenCounts.pop_back();
    if (newPage) {
      FDirPages.pop_back();
      FCopies.pop_back();
      FCopyChecked.pop_back();
    }
    FPageFile.SetFirstDirPage(oldFirst);
    FPageFile.SetDirPageCount(oldPages);
    FPageFile.SetDirEntryCount(oldEntries);
    throw;
  }
  return index;
}

int TDIRManager::FindEntry(const std::string& path) const {
  if (path.empty()) return -2;
  if (path == "\\" || path == "/") return -1;
  int cur = -1;
  size_t i = IsSep(path[0]) ? 1 : 0;
  while (i < path.size()) {
    size_t end = i;
    while (end < path.size() && !IsSep(path[end])) ++end;
    std::string comp = path.substr(i, end - i);
    if (comp.empty()) return -2;
    if (comp == "..") {
      if (cur >= FArray.Count()) return -3;
      if (cur >= 0) cur = FArray.Item(cur).Parent;
    } else {
      comp = comp.substr(0, ESFCMaxNameLength);
      // A directory holds one entry per name ignoring case, so the entry
      // with exactly this name is the one the name index would give.
      if (int exact = FArray.FindExact(comp, cur); exact >= 0) {
        cur = exact;
        i = end + 1;
        continue;
      }
      bool known = false;
      int folded = FArray.FindFolded(comp, cur, known);
      if (known) {
        if (folded < 0) return folded;
        cur = folded;
        i = end + 1;
        continue;
      }
      int pos = FArray.FirstByName(comp);
      if (pos < 0) return -2;
      const auto& idx = FArray.NameIndex();
      int found = -3;
      for (size_t k = size_t(pos); k < idx.size() && ESFCCompareNames(FArray.Item(idx[k]).Name, comp) == 0; ++k)
        if (FArray.Item(idx[k]).Parent == cur) {
          found = idx[k];
          break;
        }
      if (found < 0) return -3;
      cur = found;
    }
    i = end + 1; // past the separator; a trailing one ends the loop
  }
  return cur;
}

std::string TDIRManager::GetFullPath(int index) const {
  if (index < 0 || index >= FArray.Count()) return "\\";
  std::string path;
  for (int guard = 0; index >= 0 && index < FArray.Count() && guard <= FArray.Count(); ++guard) {
    const TDIREntry& e = FArray.Item(index);
    path = "\\" + e.Name + path;
    index = e.Parent;
  }
  return path;
}

int TDIRManager::CreateEntry(const std::string& path, const std::string& password, const std::string& hintQuestion,
                             const std::string& hintAnswer) {
  if (path.empty() || path == "\\" || path == "/") return -1;
  std::string dir, name;
  int parent = -1;
  if (ESFCSplitPath(path, dir, name)) parent = FindEntry(dir);
  if (parent < -1 || name.empty()) return -1;
  if (parent >= 0 && !FArray.Item(parent).IsDirectory) return -1;
  TDIREntry e;
  e.Name = name.substr(0, ESFCMaxNameLength);
  e.Parent = parent;
  e.FirstMapPageNo = -1;
  e.CreationTime = e.LastWriteTime = e.LastAccessTime = NowAsDosFileTime();
  if (!password.empty()) {
    e.HasPassword = true;
    WritePasswordBlock(e.PasswordBlock, password, hintQuestion, hintAnswer);
  }
  return AddItem(e);
}

bool TDIRManager::CreateDir(const std::string& path) {
  if (path.empty() || path == "\\" || path == "/") return false;
  if (FindEntry(path) >= 0) return false;
  std::string dir, name;
  int parent = -1;
  if (ESFCSplitPath(path, dir, name)) parent = FindEntry(dir);
  if (parent < -1 || name.empty() || name == "..") return false;
  if (parent >= 0 && !FArray.Item(parent).IsDirectory) return false;
  TDIREntry e;
  e.Name = name.substr(0, ESFCMaxNameLength);
  e.Parent = parent;
  e.FirstMapPageNo = -1;
  e.Attributes = ESFCDirectoryAttr;
  e.IsDirectory = true;
  e.CreationTime = e.LastWriteTime = e.LastAccessTime = NowAsDosFileTime();
  return AddItem(e) >= 0;
}

int TDIRManager::OpenEntry(const std::string& path, const std::string& password, std::string& fileKey) {
  return OpenEntryAt(FindEntry(path), password, fileKey);
}

int TDIRManager::OpenEntryAt(int index, const std::string& password, std::string& fileKey) {
  if (index < 0 || index >= FArray.Count() || FArray.Item(index).IsDirectory || FArray.Item(index).Deleted) return -1;
  const TDIREntry& e = FArray.Item(index);
  fileKey.clear();
  if (e.HasPassword) CheckPasswordBlock(e.PasswordBlock, password, fileKey);
  ++FOpenCounts[size_t(index)];
  // Times have a resolution of 2 seconds: an entry that already holds this
  // one needs no write.
  if (!FPageFile.ReadOnly() && !FFrozen) {
    uint64_t now = NowAsDosFileTime();
    if (e.LastAccessTime == now) return index;
    // The access time is written with the next write of its page, or when
    // the container is flushed or closed: a write per open would cost more
    // than the open itself, and a kill that loses it loses nothing else.
    FArray.SetLastAccessTime(index, now);
    FPendingPages.insert(index / FPerPage);
  }
  return index;
}

void TDIRManager::CloseEntry(int index) {
  if (index >= 0 && index < FArray.Count() && FOpenCounts[size_t(index)] > 0) --FOpenCounts[size_t(index)];
}

int TDIRManager::OpenCount(int index) const {
  if (index < 0 || index >= FArray.Count()) return -1;
  return FOpenCounts[size_t(index)];
}

bool TDIRManager::CheckFilePassword(const std::string& path, const std::string& password) const {
  return CheckFilePasswordAt(FindEntry(path), password);
}

bool TDIRManager::CheckFilePasswordAt(int index, const std::string& password) const {
  if (index < 0 || index >= FArray.Count()) return false;
  const TDIREntry& e = FArray.Item(index);
  if (!e.HasPassword) return true;
  std::string key;
  return CheckPasswordBlock(e.PasswordBlock, password, key);
}

bool TDIRManager::RenameEntry(const std::string& oldPath, const std::string& newPath) {
  int target = FindEntry(newPath);
  if (target >= 0 && ESFCCompareNames(oldPath, newPath) != 0) return false;
  int index = FindEntry(oldPath);
  if (index < 0 || FOpenCounts[size_t(index)] > 0) return false;
  std::string dir, name;
  int parent = -1;
  if (ESFCSplitPath(newPath, dir, name)) {
    parent = FindEntry(dir);
    if (parent < -1) {
      if (!ForceDirectories(dir)) return false;
      parent = FindEntry(dir);
      if (parent < -1) return false;
    }
  }
  if (name.empty() || (parent >= 0 && !FArray.Item(parent).IsDirectory)) return false;
  // A directory cannot move below itself.
  for (int p = parent; p >= 0; p = FArray.Item(p).Parent)
    if (p == index) return false;
  TDIREntry e = FArray.Item(index);
  e.Parent = parent;
  e.Name = name.substr(0, ESFCMaxNameLength);
  e.LastWriteTime = e.LastAccessTime = NowAsDosFileTime();
  // One write of the whole entry moves it within the indexes; the entry is
  // never on disk as deleted in between.
  WriteItem(index, e);
  return true;
}

bool TDIRManager::EntryExists(const std::string& path) {
  if (path == "\\" || path == "/" || path == ".") return true;
  TSearchRec rec;
  bool found = FindFirst(path, ESFCDirectoryAttr, rec) == 0;
  FindClose(rec);
  return found;
}

bool TDIRManager::ForceDirectories(const std::string& path) {
  if (path.empty()) return false;
  if (path == "\\" || path == "/") return true;
  std::string dir, name;
  if (ESFCSplitPath(path, dir, name) && !(dir == "\\" || dir == "/")) {
    if (!EntryExists(dir) && !ForceDirectories(dir))
      throw Exception("TDIRManager.ForceDirectories - ForceDirectories error!");
    std::string full = dir + "\\" + name;
    if (!EntryExists(full)) CreateDir(full);
    return EntryExists(full);
  }
  if (!EntryExists(path)) CreateDir(path);
  return EntryExists(path);
}

void TDIRManager::FillSearchRec(int index, TSearchRec& rec) const {
  const TDIREntry& e = FArray.Item(index);
  rec.Attr = static_cast<int32_t>(e.Attributes);
  rec.Time = FileTimeToLocalDosDateTime(e.LastWriteTime);
  rec.Size = static_cast<int64_t>(static_cast<uint32_t>(e.Size));
  rec.Name = e.Name;
  rec.FindData.FileAttributes = e.Attributes;
  rec.FindData.CreationTime = e.CreationTime;
  rec.FindData.LastAccessTime = e.LastAccessTime;
  rec.FindData.LastWriteTime = e.LastWriteTime;
  rec.FindData.FileSizeHigh = 0;
  rec.FindData.FileSizeLow = static_cast<uint32_t>(e.Size);
  rec.FindData.FileName = e.Name;
}

int TDIRManager::FindFirst(const std::string& path, int attr, TSearchRec& rec) {
  size_t slot = 0;
  while (slot < FSearches.size() && FSearches[slot]) ++slot;
  if (slot == FSearches.size()) FSearches.emplace_back();
  FSearches[slot] = std::make_unique<TSearch>();
  rec.FindHandle = static_cast<intptr_t>(slot);
  rec.ExcludeAttr = (attr & 0x1E) ^ 0x1E;
  std::string dir, pattern;
  int parent = -1;
  if (ESFCSplitPath(path, dir, pattern)) parent = FindEntry(dir);
  if (parent < -1) {
    FSearches[slot].reset();
    return -2;
  }
  TSearch& s = *FSearches[slot];
  for (int32_t i : FArray.Children(parent)) {
    const TDIREntry& e = FArray.Item(i);
    if (e.Attributes & uint32_t(rec.ExcludeAttr)) continue;
    if (ESFCMatchName(pattern, e.Name)) s.Items.push_back(i);
  }
  if (s.Items.empty()) {
    FSearches[slot].reset();
    return -5;
  }
  FillSearchRec(s.Items[0], rec);
  return 0;
}

int TDIRManager::FindNext(TSearchRec& rec) {
  if (rec.FindHandle < 0 || size_t(rec.FindHandle) >= FSearches.size()) return -5;
  TSearch* s = FSearches[size_t(rec.FindHandle)].get();
  if (!s) return -4;
  if (s->Position + 1 >= s->Items.size()) return -5;
  ++s->Position;
  FillSearchRec(s->Items[s->Position], rec);
  return 0;
}

void TDIRManager::FindClose(TSearchRec& rec) {
  if (rec.FindHandle >= 0 && size_t(rec.FindHandle) < FSearches.size()) FSearches[size_t(rec.FindHandle)].reset();
  rec.FindHandle = -1;
}
