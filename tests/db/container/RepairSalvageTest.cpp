// A container whose directory lies (in part) past the point where it was cut
// or zero-filled: it does not open, but a repair keeps every file whose
// directory entry and pages survive and names what was lost.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "db/container/ESingleFileStore.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"
#include "tests/TestSupport.h"
#include "tests/db/container/ContainerTestSupport.h"

using containertest::Audit;
using containertest::Pattern;
using containertest::ReadWhole;
using containertest::WriteWhole;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

namespace {

constexpr int64_t SalvagePageBase = 280; // the part header before page 0
constexpr int64_t SalvagePageSize = 4096;

// Where each file of a container lies, read from the container while it is
// whole: the directory pages in chain order, and for each file the chain
// place of its own entry and of its directories' entries, and its map and
// data pages.
struct TSalvageLayout {
  std::vector<int32_t> DirChain;
  struct TFile {
    std::vector<int> EntryPlaces; // its own and every directory above it
    std::vector<int32_t> Pages;   // map and data pages
    std::vector<int32_t> MapPages;
  };
  std::map<std::string, TFile> Files;
};

TSalvageLayout LayoutOf(const std::string& path, const std::map<std::string, std::string>& files) {
  TSalvageLayout layout;
  TESingleFileStore store(path, 0x40, false);
  TDIRManager& dir = store.Directory();
  layout.DirChain = dir.DirPages();
  for (const auto& [name, data] : files) {
    TSalvageLayout::TFile& f = layout.Files[name];
    int index = dir.FindEntry(name);
    const TDIREntry e = dir.ReadItem(index);
    for (int i = index; i >= 0; i = dir.ReadItem(i).Parent) f.EntryPlaces.push_back(i / dir.EntriesPerPage());
    if (e.FirstMapPageNo != -1) {
      TIntegerArray *maps, *pages;
      store.FileMaps().GetMaps(e, maps, pages);
      for (int k = 0; k < maps->Count(); ++k) f.Pages.push_back((*maps)[k]);
      f.MapPages = maps->ToVector();
      for (int k = 0; k < pages->Count(); ++k) f.Pages.push_back((*pages)[k]);
    }
  }
  return layout;
}

bool PageWhole(int32_t page, size_t cut) {
  return SalvagePageBase + (int64_t(page) + 1) * SalvagePageSize <= int64_t(cut);
}

// Twenty-six files in the root and in two directories, one made when the
// directory already had two pages: the directory takes four pages, which
// lie between the files' pages, and every file is written after the pages
// of some entries before it.
std::map<std::string, std::string> MakeManyEntryContainer(const std::string& path) {
  std::map<std::string, std::string> files;
  TESingleFileStore store(path, ESFCCreateMode, false);
  EXPECT_TRUE(store.ForceDirectories("\\notes"));
  for (int i = 0; i < 26; ++i) {
    if (i == 15) {
      EXPECT_TRUE(store.ForceDirectories("\\late"));
    }
    const std::string name = (i < 15 ? (i % 2 ? "\\notes\\n" : "\\r") : (i % 2 ? "\\late\\l" : "\\t")) + std::to_string(i);
    files[name] = Pattern(500 + i, size_t(300 + 2100 * (i % 4)));
    EXPECT_TRUE(WriteWhole(store, name, files[name]));
  }
  return files;
}

// Every live file of a container, by its full path.
std::set<std::string> LiveFiles(TESingleFileStore& store) {
  std::set<std::string> names;
  TDIRManager& dir = store.Directory();
  for (int i = 0; i < dir.EntryCount(); ++i)
    if (!dir.ReadItem(i).Deleted && !dir.ReadItem(i).IsDirectory) names.insert(dir.GetFullPath(i));
  return names;
}

struct SalvageFixture : testing::Test {
  TempDir Dir;
  std::string Original = Dir.File("many.edb");
  std::map<std::string, std::string> Files = MakeManyEntryContainer(Original);
  std::string Bytes = ReadFileBytes(Original);
  TSalvageLayout Layout = LayoutOf(Original, Files);

  // Repairs a damaged copy and checks the result against the record of
  // what was committed: every file reads back exactly, or is gone (or a
  // clear error) and the log accounts for it; a file whose pages survived,
  // and whose entries lie in the part of the directory before the first
  // page lost, is kept.
  void RepairAndCompare(const std::string& damaged, const std::function<bool(int32_t)>& pageSurvived,
                        const std::string& trace) {
    SCOPED_TRACE(trace);
    const std::string path = Dir.File("damaged.edb");
    WriteFileBytes(path, damaged);
    // Opening it as usual changes nothing, whether it opens or not.
    try {
      TESingleFileStore plain(path, 2, false);
    } catch (const Exception&) {
    }
    ASSERT_EQ(ReadFileBytes(path), damaged);
    std::string log;
    try {
      std::unique_ptr<TESingleFileStore> store = TESingleFileStore::OpenForRepair(path, "");
      store->Repair(log, false);
    } catch (const Exception& e) {
      FAIL() << "the repair raised: " << e.Message();
    }
    EXPECT_FALSE(FileExists(path + "_new"));
    // The chain place from which the directory is lost, read from the
    // layout: the first directory page that did not survive.
    int firstLost = int(Layout.DirChain.size());
    for (size_t k = 0; k < Layout.DirChain.size(); ++k)
      if (!pageSurvived(Layout.DirChain[k])) {
        firstLost = int(k);
        break;
      }
    std::unique_ptr<TESingleFileStore> repaired;
    try {
      repaired = std::make_unique<TESingleFileStore>(path, 2, false);
    } catch (const Exception& e) {
      FAIL() << "the repaired container does not open: " << e.Message() << "\n" << log;
    }
    EXPECT_FALSE(repaired->Damaged());
    for (const auto& [name, data] : Files) {
      const TSalvageLayout::TFile& f = Layout.Files.at(name);
      bool kept = std::all_of(f.EntryPlaces.begin(), f.EntryPlaces.end(), [&](int p) { return p < firstLost; }) &&
                  std::all_of(f.Pages.begin(), f.Pages.end(), pageSurvived);
      const std::string now = ReadWhole(*repaired, name);
      if (kept) {
        EXPECT_TRUE(now == data) << name << " survived whole and reads back " << now.size() << " other bytes\n" << log;
        continue;
      }
      if (now == data) continue;
      EXPECT_TRUE(now == "<missing>" || now == "<error>") << name << " reads back " << now.size() << " wrong bytes";
      // Named by its path, by the part of it that is known when its
      // directory was lost, or counted among the entries of lost pages.
      const std::string lastName = name.substr(name.rfind('\\'));
      bool named = log.find("\"" + name + "\"") != std::string::npos ||
                   log.find("..." + lastName + "\" dropped") != std::string::npos ||
                   log.find("\"" + lastName.substr(1) + "\"") != std::string::npos;
      bool entryLost = f.EntryPlaces.front() >= firstLost && log.find("directory page(s) lost") != std::string::npos;
      EXPECT_TRUE(named || entryLost) << name << " is " << now << " and the log does not account for it:\n" << log;
    }
    // Nothing the record does not hold, under any name.
    for (const std::string& name : LiveFiles(*repaired))
      EXPECT_TRUE(Files.count(name)) << "the repair made up " << name << "\n" << log;
    EXPECT_EQ(Audit(*repaired, false), "");
  }
};

} // namespace

TEST_F(SalvageFixture, TheFixturesDirectoryCrossesTheFilesPages) {
  // Several directory pages, with file pages between them, or the cuts
  // below would not cross the directory.
  ASSERT_GE(Layout.DirChain.size(), 4u);
  int32_t lowest = *std::min_element(Layout.DirChain.begin(), Layout.DirChain.end());
  int32_t highest = *std::max_element(Layout.DirChain.begin(), Layout.DirChain.end());
  int between = 0;
  for (const auto& [name, f] : Layout.Files)
    for (int32_t p : f.Pages) between += p > lowest && p < highest;
  EXPECT_GT(between, 0);
}

TEST_F(SalvageFixture, AContainerCutInsideItsDirectoryOpensForRepairOnly) {
  const size_t cut = size_t(SalvagePageBase + int64_t(Layout.DirChain[1]) * SalvagePageSize + 100);
  const std::string path = Dir.File("cut.edb");
  WriteFileBytes(path, Bytes.substr(0, cut));
  // Opened as usual it is refused, with the page it cannot read.
  try {
    TESingleFileStore store(path, 2, false);
    ADD_FAILURE() << "a container whose directory is cut opened";
  } catch (const Exception& e) {
    EXPECT_NE(e.Message().find("pageNo = " + std::to_string(Layout.DirChain[1])), std::string::npos) << e.Message();
  }
  // Opened for the repair, it is read but never written.
  {
    std::unique_ptr<TESingleFileStore> store = TESingleFileStore::OpenForRepair(path, "");
    EXPECT_TRUE(store->Damaged());
    // The pages past the cut come back from their copies, which lie apart
    // from the chain, before the cut.
    EXPECT_EQ(store->Directory().LostPageCount(), 0);
    const std::vector<TDIRManager::TFromCopy>& fromCopies = store->Directory().PagesFromCopies();
    ASSERT_EQ(fromCopies.size(), Layout.DirChain.size() - 1);
    for (size_t k = 1; k < Layout.DirChain.size(); ++k) EXPECT_EQ(fromCopies[k - 1].PageNo, Layout.DirChain[k]);
    EXPECT_EQ(ReadWhole(*store, "\\r0"), Files["\\r0"]);
    EXPECT_FALSE(WriteWhole(*store, "\\new", "x"));
    EXPECT_EQ(store->LastError(), esfcDamaged);
    EXPECT_FALSE(store->DeleteFile("\\r0"));
    // A cancelled repair leaves it as it was.
    store->OnProgress = [](TESingleFileStore&, bool& cancel, double) { cancel = true; };
    std::string log;
    EXPECT_FALSE(store->Repair(log, false));
  }
  EXPECT_EQ(ReadFileBytes(path), Bytes.substr(0, cut));
  EXPECT_FALSE(FileExists(path + "_new"));
}

TEST_F(SalvageFixture, EveryCutAndZeroFillKeepsWhatSurvivedAndAccountsForTheRest) {
  int crossing = 0;
  for (size_t cut = size_t(SalvagePageBase + SalvagePageSize); cut < Bytes.size(); cut += SalvagePageSize) {
    const int32_t cutPage = int32_t((int64_t(cut) - SalvagePageBase) / SalvagePageSize);
    crossing += std::any_of(Layout.DirChain.begin(), Layout.DirChain.end(), [&](int32_t p) { return p >= cutPage; });
    auto survived = [&](int32_t p) { return PageWhole(p, cut); };
    RepairAndCompare(Bytes.substr(0, cut), survived, "cut at page " + std::to_string(cutPage));
    RepairAndCompare(Bytes.substr(0, cut) + std::string(Bytes.size() - cut, '\0'), survived,
                     "zeros from page " + std::to_string(cutPage));
    // Cut inside a page: the page holding the cut is lost with those after it.
    RepairAndCompare(Bytes.substr(0, cut + 1500), survived, "cut inside page " + std::to_string(cutPage));
  }
  EXPECT_GE(crossing, 3); // cuts that lose part of the directory
}

TEST_F(SalvageFixture, ZeroedDirectoryPagesLoseOnlyTheEntriesWhosePlaceIsUnknown) {
  // Holes of zeros over directory pages: the pages after the last hole in
  // the chain are found again and keep their places; a page between two
  // holes has no known place, and its entries are named but not kept.
  std::vector<std::vector<int>> holeSets;
  for (int k = 0; k < int(Layout.DirChain.size()); ++k) holeSets.push_back({k});
  holeSets.push_back({1, 3});
  for (const std::vector<int>& holes : holeSets) {
    std::string damaged = Bytes;
    std::set<int32_t> holePages;
    std::string trace = "zeroed directory pages at chain places";
    for (int k : holes) {
      holePages.insert(Layout.DirChain[size_t(k)]);
      std::fill_n(damaged.begin() + SalvagePageBase + int64_t(Layout.DirChain[size_t(k)]) * SalvagePageSize,
                  SalvagePageSize, '\0');
      trace += " " + std::to_string(k);
    }
    // Every file whose own entry and directories lie before the first hole
    // or after the last is kept: compared with the record file by file.
    std::set<std::string> expectKept;
    for (const auto& [name, f] : Layout.Files)
      if (std::all_of(f.EntryPlaces.begin(), f.EntryPlaces.end(),
                      [&](int p) { return p < holes.front() || p > holes.back(); }))
        expectKept.insert(name);
    RepairAndCompare(damaged, [&](int32_t p) { return !holePages.count(p); }, trace);
    TESingleFileStore repaired(Dir.File("damaged.edb"), 0x40, false);
    for (const std::string& name : expectKept)
      EXPECT_TRUE(ReadWhole(repaired, name) == Files[name]) << name << " is lost (" << trace << ")";
  }
}

// Random bytes over one page at a time, as a failing disk leaves it. Each
// directory page is written twice, in its chain and in a copy apart from
// it, and each data page says which file and place it holds: a repair reads
// a destroyed directory page's entries from the copy, finds the pages of a
// file whose map was destroyed by their marks, and every file whose own data
// pages are whole reads back exactly. A directory page destroyed with its
// copy, its files are accounted for; a file's own page destroyed, the file
// is named. A whole container repaired keeps every file.
TEST_F(SalvageFixture, RandomBytesOverAnyPageLoseOnlyTheFilesWhosePagesTheyHit) {
  const auto pageAt = [](int32_t page) { return size_t(SalvagePageBase + int64_t(page) * SalvagePageSize); };
  // The copies, read from the bytes: directory pages (kind 1) outside the
  // chain, with the chain place each says it holds.
  std::map<int, int32_t> copies;
  for (int32_t p = 1; pageAt(p + 1) <= Bytes.size(); ++p) {
    const uint8_t* h = reinterpret_cast<const uint8_t*>(Bytes.data() + pageAt(p));
    if (h[8] == 1 && std::find(Layout.DirChain.begin(), Layout.DirChain.end(), p) == Layout.DirChain.end())
      copies[int(h[12] | h[13] << 8)] = p;
  }
  ASSERT_EQ(copies.size(), Layout.DirChain.size()) << "a directory page without its copy";
  for (size_t k = 0; k < Layout.DirChain.size(); ++k) {
    // Apart: not the page next to it either way.
    EXPECT_GT(std::abs(copies.at(int(k)) - Layout.DirChain[k]), 1) << "chain place " << k;
  }
  const std::string someFile = "\\notes\\n3";
  const int32_t itsDataPage = Layout.Files.at(someFile).Pages.back();
  struct TCase {
    std::string What;
    std::vector<int32_t> Pages;
  };
  std::vector<TCase> cases{{"nothing", {}},
                           {"a data page of " + someFile, {itsDataPage}},
                           {"the map page of " + someFile, {Layout.Files.at(someFile).MapPages.front()}}};
  for (size_t k = 0; k < Layout.DirChain.size(); ++k) {
    cases.push_back({"directory page at chain place " + std::to_string(k), {Layout.DirChain[k]}});
    cases.push_back({"directory page at chain place " + std::to_string(k) + " and its copy",
                     {Layout.DirChain[k], copies.at(int(k))}});
  }
  for (const TCase& c : cases) {
    std::string damaged = Bytes;
    for (int32_t p : c.Pages) damaged.replace(pageAt(p), size_t(SalvagePageSize), Pattern(uint32_t(900 + p), size_t(SalvagePageSize)));
    const std::set<int32_t> hit(c.Pages.begin(), c.Pages.end());
    RepairAndCompare(damaged, [&](int32_t p) { return !hit.count(p); }, c.What);
    const bool copyLeft = c.Pages.size() == 1;
    const int destroyedPlace =
        c.Pages.empty() ? -1 : int(std::find(Layout.DirChain.begin(), Layout.DirChain.end(), c.Pages[0]) - Layout.DirChain.begin());
    TESingleFileStore repaired(Dir.File("damaged.edb"), 0x40, false);
    for (const auto& [name, data] : Files) {
      // Its own bytes: its data pages (a lost map is found again from them).
      const TSalvageLayout::TFile& f = Layout.Files.at(name);
      const bool pagesWhole = std::none_of(f.Pages.begin(), f.Pages.end(), [&](int32_t p) {
        return hit.count(p) > 0 && std::find(f.MapPages.begin(), f.MapPages.end(), p) == f.MapPages.end();
      });
      // Its entry, or its directory's, lies on a page destroyed with its
      // copy: accounted for above.
      const std::vector<int>& places = Layout.Files.at(name).EntryPlaces;
      const bool entryGone = !copyLeft && std::find(places.begin(), places.end(), destroyedPlace) != places.end();
      if (pagesWhole && !entryGone) {
        EXPECT_TRUE(ReadWhole(repaired, name) == data) << name << " is lost (" << c.What << ")";
      } else if (!pagesWhole) {
        EXPECT_FALSE(ReadWhole(repaired, name) == data) << name << " reads back whole though a page of it was destroyed";
      }
    }
  }
}
