// Helpers of the container tests.
#include "tests/db/container/ContainerTestSupport.h"

#include <algorithm>
#include <map>
#include <sstream>

#include "db/container/ESingleFileStore.h"
#include "tests/TestSupport.h"

// After the container's headers: <windows.h> renames DeleteFile.
#include <windows.h>

namespace containertest {

// A xorshift generator started from the seed; each byte is the top 8 bits of the state. Adding
// 12345 keeps seed 0 from starting at state 0, which would yield nothing but zeros. The size does
// not enter the state, so a shorter pattern is a prefix of a longer one with the same seed.
std::string Pattern(uint32_t seed, size_t size) {
  std::string s(size, '\0');
  uint32_t x = seed * 2654435761u + 12345u;
  for (size_t i = 0; i < size; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    s[i] = static_cast<char>(x >> 24);
  }
  return s;
}

bool WriteWhole(TESingleFileStore& store, const std::string& name, const std::string& data) {
  int h = store.FileOpen(name, ESFCCreateMode);
  if (h < 0) return false;
  // For empty data the result of FileWrite is ignored, so creating the file is enough for success.
  // The handle is closed whether or not the write worked.
  bool ok = store.FileWrite(h, data.data(), int64_t(data.size())) == int64_t(data.size()) || data.empty();
  store.FileClose(h);
  return ok;
}

std::string ReadWhole(TESingleFileStore& store, const std::string& name) {
  int h = store.FileOpen(name, 0x40);
  if (h < 0) return "<missing>";
  int64_t size = store.FileSize(h);
  std::string s(size_t(size), '\0');
  // An empty file is not read at all; a read that returns fewer bytes than FileSize promised
  // becomes "<error>".
  int64_t got = size ? store.FileRead(h, &s[0], size) : 0;
  store.FileClose(h);
  return got == size ? s : "<error>";
}

namespace {
// The map bits as stored: read from the map pages' raw bytes at the places
// the header's geometry gives, not through the free-space manager.
struct TRawMaps {
  // PFS has one bit per page, counted from the first extent page; GAM and SGAM have one bit per
  // extent. The bytes of successive map pages are joined, so one index runs across them all.
  std::vector<uint8_t> PFS, GAM, SGAM;
  std::vector<int> MapPages;
  // Bits count from the lowest of each byte: n = 10 is bit 2 of byte 1. An index past the stored
  // bytes reads as 0, which in PFS means not free.
  bool Bit(const std::vector<uint8_t>& m, int n) const {
    return size_t(n) / 8 < m.size() && (m[size_t(n) / 8] >> (n & 7)) & 1;
  }
};

TRawMaps ReadRawMaps(TPageFileManager& pf, std::ostringstream& out) {
  TRawMaps raw;
  const int E = pf.ExtentPages(), bits = 8 * pf.DataSize();
  // The rounding keeps an extent from being split between two PFS pages, and the next line makes a
  // GAM page cover whole PFS pages. With 4064 data bytes and 8-page extents, a PFS page covers
  // 4064 extents, so PFS pages lie at 1, 32513 and so on.
  const int pfsBytes = (bits - bits % E) / 8, extentsPerPFS = pfsBytes * 8 / E;
  const int gamBytes = (bits - bits % extentsPerPFS) / 8, extentsPerGAM = gamBytes * 8;
  TESFCPage page = pf.NewPage();
  auto load = [&](int pageNo, int bytes, uint8_t kind, std::vector<uint8_t>& into) {
    // Recorded before the read, so an unreadable map page still counts as owned.
    raw.MapPages.push_back(pageNo);
    if (!pf.ReadPage(page, pageNo, bytes, "", true) || page.Kind != kind) {
      out << "map page " << pageNo << " unreadable\n";
      // Zeros stand in for the lost bytes, so the bits of later map pages keep their right index.
      into.insert(into.end(), size_t(bytes), 0);
      return;
    }
    into.insert(into.end(), page.Data.begin(), page.Data.begin() + bytes);
  };
  for (int i = 0; i < pf.PFSPageCount(); ++i) load(1 + i * extentsPerPFS * E, pfsBytes, pkPFS, raw.PFS);
  for (int j = 0; j < pf.GAMPageCount(); ++j) {
    int at = 2 + j * extentsPerGAM * E;
    load(at, gamBytes, pkGAM, raw.GAM);
    load(at + 1, gamBytes, pkSGAM, raw.SGAM);
  }
  return raw;
}
} // namespace

std::string Audit(TESingleFileStore& store, bool exactFree) {
  std::ostringstream out;
  TPageFileManager& pf = store.PageFile();
  TFreeSpaceManager& fs = store.FreeSpace();
  TDIRManager& dir = store.Directory();
  // Map pages whose writing waits for the next flush go out first.
  if (fs.Deferred()) fs.SaveChanges();
  const TRawMaps raw = ReadRawMaps(pf, out);
  std::map<int, std::string> owner;
  // Gives a page its one owner. Page 0 and pages past the end are reported and not recorded; on a
  // second claim the first owner stays.
  auto claim = [&](int page, const std::string& who) {
    if (page < 1 || page >= pf.PageCount()) {
      out << who << " uses page " << page << " outside the container\n";
      return;
    }
    auto [it, fresh] = owner.emplace(page, who);
    if (!fresh) out << "page " << page << " used by " << it->second << " and " << who << "\n";
  };
  for (int p : raw.MapPages) claim(p, "map");
  for (int32_t p : dir.DirPages()) claim(p, "directory");
  for (int32_t p : dir.CopyPages())
    if (p >= 0) claim(p, "directory copy");
  for (int i = 0; i < dir.EntryCount(); ++i) {
    TDIREntry e = dir.ReadItem(i);
    // Such entries own no pages, so whatever they once used may be free or belong to others.
    if (e.Deleted || e.FirstMapPageNo == -1) continue;
    TIntegerArray *maps, *data;
    try {
      store.FileMaps().GetMaps(e, maps, data);
    } catch (const std::exception& ex) {
      out << e.Name << ": map unreadable (" << ex.what() << ")\n";
      continue;
    }
    // Rounds up to whole pages: with 4064 data bytes, a size of 5000 needs (5000 + 4063) / 4064 =
    // 2. Having more pages than needed is not reported.
    int64_t need = (int64_t(e.Size) + pf.DataSize() - 1) / pf.DataSize();
    if (data->Count() < need) out << e.Name << " has " << data->Count() << " pages for " << need << "\n";
    for (int k = 0; k < maps->Count(); ++k) claim((*maps)[k], e.Name + " map");
    for (int k = 0; k < data->Count(); ++k) claim((*data)[k], e.Name + " data");
  }
  const int first = pf.FirstExtentPage(), E = pf.ExtentPages();
  // Whole extents only; pages left over at the end are not compared with the bits.
  const int extents = (pf.PageCount() - first) / E;
  int freeExtents = 0, sharedExtents = 0;
  for (int e = 0; e < extents; ++e) {
    bool allFree = true, holdsMap = false;
    for (int r = e * E; r < (e + 1) * E; ++r) {
      int page = first + r;
      bool used = owner.count(page) > 0;
      bool free = raw.Bit(raw.PFS, r);
      if (free != fs.PFSBit(r)) out << "page " << page << ": the map in memory differs from the disk\n";
      if (free && used) out << "page " << page << " marked free but used by " << owner[page] << "\n";
      if (!free && !used && exactFree) out << "page " << page << " marked used but unused\n";
      allFree = allFree && free;
      // An extent with a map page in it can never be wholly free, so its GAM bit is exempt from
      // the check below.
      holdsMap = holdsMap || std::find(raw.MapPages.begin(), raw.MapPages.end(), page) != raw.MapPages.end();
    }
    bool gam = raw.Bit(raw.GAM, e), sgam = raw.Bit(raw.SGAM, e);
    if (gam && !allFree && !holdsMap) out << "extent " << e << " marked wholly free but is not\n";
    if (gam && sgam) out << "extent " << e << " both free and shared\n";
    freeExtents += gam;
    sharedExtents += sgam;
  }
  if (freeExtents != fs.FreeExtentCount())
    out << "free extents counted " << fs.FreeExtentCount() << ", the stored bits say " << freeExtents << "\n";
  if (sharedExtents != fs.SharedExtentCount())
    out << "shared extents counted " << fs.SharedExtentCount() << ", the stored bits say " << sharedExtents << "\n";
  return out.str();
}

int RunChildWithin(const std::string& filter, const std::string& envName, const std::string& envValue,
                   unsigned timeoutMs, size_t memoryLimit) {
  PROCESS_INFORMATION pi;
  // The child starts suspended so that the memory limit is in place before it runs any code.
  if (!testsupport::StartTestChild(filter, envName, envValue, pi, "", CREATE_SUSPENDED)) return -1;
  HANDLE job = CreateJobObjectA(nullptr, nullptr);
  if (job) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limit{};
    limit.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_PROCESS_MEMORY;
    limit.ProcessMemoryLimit = memoryLimit;
    // Where the system does not enforce it, the time bound still holds.
    if (SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limit, sizeof limit))
      AssignProcessToJobObject(job, pi.hProcess);
  }
  // Must happen even when no job could be made, or the child would sit suspended until the
  // timeout.
  ResumeThread(pi.hThread);
  int result;
  if (WaitForSingleObject(pi.hProcess, timeoutMs) == WAIT_TIMEOUT) {
    TerminateProcess(pi.hProcess, 3);
    // TerminateProcess only starts the ending; waiting makes sure the child is gone before the
    // caller looks at its files.
    WaitForSingleObject(pi.hProcess, INFINITE);
    result = -2;
  } else {
    // Preset to failure, in case the exit code cannot be fetched.
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    result = static_cast<int>(code);
  }
  if (job) CloseHandle(job);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return result;
}

} // namespace containertest
