// Mutated containers (bits flipped in header, directory, maps and data;
// cut short; junk appended; pages zeroed or swapped), each opened, listed,
// read, written, repaired and reopened in a child process bound in time and
// memory. No crash, no hang, no exception out of a call that reports by its
// result, and no read that hands out wrong bytes a checksum covers. The
// seeds are fixed: every run tries the same mutations.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <sstream>

#include "db/container/ESingleFileStore.h"
#include "platform/rtl/Exceptions.h"
#include "tests/TestSupport.h"
#include "tests/db/container/ContainerTestSupport.h"

using containertest::Pattern;
using containertest::WriteWhole;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

namespace {

struct TBase {
  const char* Name;
  int PageSizeKB;
  int ExtentPages;
  const char* Password;
};
const TBase kBases[] = {
    {"plain1k", 1, 4, ""},
    {"plain4k", 4, 16, ""},
    {"crypt1k", 1, 4, "pw"},
};

const std::map<std::string, std::string>& Files() {
  static const std::map<std::string, std::string> files = {
      {"\\empty.dat", ""},
      {"\\small.dat", Pattern(41, 10)},
      {"\\page.dat", Pattern(42, 1000)},
      {"\\d\\mid.dat", Pattern(43, 5000)},
      {"\\d\\big.dat", Pattern(44, 30000)},
      {"\\last.dat", Pattern(45, 2100)},
  };
  return files;
}

void BuildBase(const std::string& path, const TBase& b) {
  TESingleFileStore store(path, ESFCCreateMode, false, b.Password, "", "", b.PageSizeKB, b.ExtentPages);
  store.ForceDirectories("\\d");
  for (auto& [name, data] : Files()) ASSERT_TRUE(WriteWhole(store, name, data)) << name;
  ASSERT_TRUE(WriteWhole(store, "\\gone.dat", Pattern(46, 3000)));
  ASSERT_TRUE(store.DeleteFile("\\gone.dat"));
}

// A small deterministic generator (xorshift), so that a seed means the same
// mutation on every platform and run.
struct TRandom {
  uint64_t X;
  explicit TRandom(uint64_t seed) : X(seed * 0x9E3779B97F4A7C15ull + 1) {}
  uint64_t Next() {
    X ^= X << 13;
    X ^= X >> 7;
    X ^= X << 17;
    return X;
  }
  size_t Below(size_t n) { return n ? size_t(Next() % n) : 0; }
};

// Mutates bytes; returns whether checksums still speak for the pages (a
// swap moves whole valid pages, which no checksum of this format can see).
bool Mutate(std::string& bytes, uint64_t seed, size_t pageSize) {
  TRandom r(seed);
  const size_t dataStart = 280; // the part header
  size_t pages = (bytes.size() - dataStart) / pageSize;
  switch (seed % 7) {
    case 0: { // a bit of the header region (part header, header, its copy, page 0)
      size_t at = r.Below(std::min(bytes.size(), dataStart + pageSize));
      bytes[at] = char(bytes[at] ^ (1 << r.Below(8)));
      return true;
    }
    case 1: { // a bit anywhere in one page
      size_t at = dataStart + pageSize * (1 + r.Below(pages - 1)) + r.Below(pageSize);
      if (at < bytes.size()) bytes[at] = char(bytes[at] ^ (1 << r.Below(8)));
      return true;
    }
    case 2: { // a byte of a page header
      size_t at = dataStart + pageSize * (1 + r.Below(pages - 1)) + r.Below(32);
      if (at < bytes.size()) bytes[at] = char(r.Below(256));
      return true;
    }
    case 3: // cut short
      bytes.resize(r.Below(bytes.size()));
      return true;
    case 4: { // junk appended
      size_t n = 1 + r.Below(5000);
      for (size_t i = 0; i < n; ++i) bytes.push_back(char(r.Below(256)));
      return true;
    }
    case 5: { // a page zeroed
      size_t at = dataStart + pageSize * (1 + r.Below(pages - 1));
      for (size_t i = at; i < at + pageSize && i < bytes.size(); ++i) bytes[i] = 0;
      return true;
    }
    default: { // two pages swapped
      size_t a = dataStart + pageSize * (1 + r.Below(pages - 1)), b = dataStart + pageSize * (1 + r.Below(pages - 1));
      for (size_t i = 0; i < pageSize && a + i < bytes.size() && b + i < bytes.size(); ++i) std::swap(bytes[a + i], bytes[b + i]);
      return false;
    }
  }
}

// Calls fn; an exception out of it is a failure (the call reports by result).
template <class F>
auto Guarded(const char* what, uint64_t seed, F fn) -> decltype(fn()) {
  try {
    return fn();
  } catch (const std::exception& e) {
    ADD_FAILURE() << "seed " << seed << ": " << what << " raised " << e.what();
  } catch (...) {
    ADD_FAILURE() << "seed " << seed << ": " << what << " raised";
  }
  return decltype(fn())();
}

void CheckRead(TESingleFileStore& store, const std::string& name, const std::string& original, bool checked,
               uint64_t seed) {
  int h = Guarded("FileOpen", seed, [&] { return store.FileOpen(name, 0x40); });
  if (h < 0) return;
  int64_t size = store.FileSize(h);
  if (size < 0 || size > (1 << 24)) size = 1 << 24; // a damaged size: read what there is
  std::string got(size_t(size), '\0');
  int64_t n = size ? Guarded("FileRead", seed, [&] { return store.FileRead(h, &got[0], size); }) : 0;
  bool clean = store.LastError() == 0;
  store.FileClose(h);
  if (!checked || !clean || store.Damaged() || n != size) return;
  // What reads back cleanly is the file's bytes, then zeros (a damaged size
  // may reach past the old end, never into other bytes).
  std::string want = original.substr(0, size_t(std::min<int64_t>(size, int64_t(original.size()))));
  want.resize(size_t(size), '\0');
  EXPECT_TRUE(got == want) << "seed " << seed << ": " << name << " read back wrong bytes with no error";
}

void RunMutation(const std::string& work, const std::string& baseBytes, const TBase& b, uint64_t seed) {
  std::string bytes = baseBytes;
  bool checked = Mutate(bytes, seed, size_t(b.PageSizeKB) * 1024);
  WriteFileBytes(work, bytes);
  std::unique_ptr<TESingleFileStore> store;
  try {
    store = std::make_unique<TESingleFileStore>(work, 2, false, b.Password, "", "", b.PageSizeKB, b.ExtentPages);
  } catch (const Exception&) {
    return; // refused with the engine's error: sound
  } catch (const std::exception& e) {
    ADD_FAILURE() << "seed " << seed << ": opening raised " << e.what();
    return;
  }
  for (const char* pattern : {"\\*.*", "\\d\\*.*"}) {
    TSearchRec rec;
    int r = Guarded("FindFirst", seed, [&] { return store->FindFirst(pattern, 0x10, rec); });
    for (int guard = 0; r == 0 && guard < 10000; ++guard) r = Guarded("FindNext", seed, [&] { return store->FindNext(rec); });
    store->FindClose(rec);
  }
  for (auto& [name, data] : Files()) CheckRead(*store, name, data, checked, seed);
  const std::string fresh = Pattern(uint32_t(seed), 3000);
  bool wrote = Guarded("write", seed, [&] { return WriteWhole(*store, "\\new.dat", fresh); });
  Guarded("append", seed, [&] {
    int h = store->FileOpen("\\page.dat", 0x42);
    if (h >= 0) {
      store->FileSeek(h, 2, 0);
      store->FileWrite(h, "tail", 4);
      store->SetFileSize(h, 1500);
      store->FileClose(h);
    }
    return 0;
  });
  Guarded("rename", seed, [&] { return store->RenameFile("\\small.dat", "\\d\\small2.dat"); });
  Guarded("delete", seed, [&] { return store->DeleteFile("\\last.dat"); });
  if (wrote && !store->Damaged()) CheckRead(*store, "\\new.dat", fresh, true, seed);
  std::string log;
  Guarded("Repair", seed, [&] { return store->Repair(log, false); });
  store.reset();
  try {
    TESingleFileStore again(work, 2, false, b.Password, "", "", b.PageSizeKB, b.ExtentPages);
    if (!again.Damaged()) {
      const std::string more = Pattern(uint32_t(seed) + 1, 2000);
      if (Guarded("write after repair", seed, [&] { return WriteWhole(again, "\\more.dat", more); }))
        CheckRead(again, "\\more.dat", more, true, seed);
    }
  } catch (const Exception&) {
    // A container whose repair could not save it may still refuse to open.
  } catch (const std::exception& e) {
    ADD_FAILURE() << "seed " << seed << ": reopening raised " << e.what();
  }
}

// Child: LEXARO_ESFC_FUZZ = "<folder>|<base index>|<first seed>|<seed count>".
TEST(DISABLED_ESFCFuzzChild, RunsItsSeeds) {
  const char* plan = std::getenv("LEXARO_ESFC_FUZZ");
  ASSERT_TRUE(plan && *plan);
  std::stringstream in(plan);
  std::string folder, field;
  std::getline(in, folder, '|');
  std::getline(in, field, '|');
  const TBase& b = kBases[std::stoi(field)];
  std::getline(in, field, '|');
  uint64_t first = std::stoull(field);
  std::getline(in, field, '|');
  uint64_t count = std::stoull(field);
  const std::string baseBytes = ReadFileBytes(folder + b.Name + ".edb");
  const std::string work = folder + b.Name + "-work.edb";
  for (uint64_t seed = first; seed < first + count; ++seed) RunMutation(work, baseBytes, b, seed);
}

struct TBatch {
  int Base;
  uint64_t First, Count;
};
// Containers with a password cost two password checks of 256 ms per open,
// so they get fewer seeds here.
const TBatch kBatches[] = {
    {0, 1, 400}, {0, 401, 400}, {0, 801, 400}, {1, 1, 400}, {1, 401, 400}, {2, 1, 14},
};

// The parameter is a batch of seeds over one base container; the batches run
// side by side as entries of their own.
class ESFCFuzz : public testing::TestWithParam<size_t> {};

TEST_P(ESFCFuzz, MutatedContainersNeverCrashHangOrLie) {
  const TBatch& t = kBatches[GetParam()];
  TempDir dir;
  const std::string folder = dir.File("");
  BuildBase(folder + kBases[t.Base].Name + ".edb", kBases[t.Base]);
  std::string plan = folder + "|" + std::to_string(t.Base) + "|" + std::to_string(t.First) + "|" +
                     std::to_string(t.Count);
  int code = containertest::RunChildWithin("DISABLED_ESFCFuzzChild.RunsItsSeeds", "LEXARO_ESFC_FUZZ", plan,
                                            180000, size_t(512) << 20);
  EXPECT_EQ(code, 0) << kBases[t.Base].Name << " seeds " << t.First << ".." << t.First + t.Count - 1
                     << (code == -2 ? ": hung" : code != 1 ? ": crashed" : ": checks failed (see the child's output)");
}

// No prefix: the batches are ESFCFuzz.MutatedContainersNeverCrashHangOrLie/0..5.
INSTANTIATE_TEST_SUITE_P(, ESFCFuzz, testing::Range<size_t>(0, std::size(kBatches)));

} // namespace
