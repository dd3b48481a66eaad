// A random sequence of file operations against a plain model: contents agree
// after every step and after reopening, and the free-space maps agree with an
// independent recount of the pages in use.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "db/container/ESingleFileStore.h"
#include "tests/TestSupport.h"
#include "tests/db/container/ContainerTestSupport.h"

using containertest::Audit;
using containertest::Pattern;
using containertest::ReadWhole;
using testsupport::TempDir;

namespace {

TEST(ESingleFileStoreModel, RandomOperationsAgreeWithTheModelAndTheMaps) {
  TempDir dir;
  std::string path = dir.File("model.edb");
  // The seed is fixed, so a run draws the same operations each time and the step number in a
  // failure message leads back to the same state.
  std::mt19937 rng(20240611);
  std::map<std::string, std::string> model;
  auto store = std::make_unique<TESingleFileStore>(path, ESFCCreateMode, false, "", "", "", 1, 4);
  // Gives 0 to n - 1. n must be above zero, which is why the size-based calls below add a
  // constant: a file may be empty.
  auto pick = [&](int n) { return static_cast<int>(rng() % uint32_t(n)); };
  auto anyName = [&] { return "\\f" + std::to_string(pick(24)); };
  for (int step = 0; step < 600; ++step) {
    std::string name = anyName();
    // Taken before the switch, since model[name] inserts the name and a delete or rename removes
    // it.
    bool exists = model.count(name) > 0;
    switch (pick(6)) {
      case 0:
      case 1: { // write a piece somewhere (possibly past the end)
        std::string& m = model[name];
        int h = store->FileOpen(name, exists ? 0x42 : ESFCCreateMode);
        ASSERT_GE(h, 0);
        size_t at = size_t(pick(int(m.size()) + 3000));
        std::string piece = Pattern(uint32_t(step), size_t(pick(5000)) + 1);
        store->FileSeek(h, 0, int64_t(at));
        ASSERT_EQ(store->FileWrite(h, piece.data(), int64_t(piece.size())), int64_t(piece.size()));
        store->FileClose(h);
        // A gap left by seeking past the end must read as zeros: with 100 bytes, at = 3000 and a
        // 50-byte piece, the model grows to 3050 with zeros from 100 to 2999.
        if (m.size() < at + piece.size()) m.resize(at + piece.size(), '\0');
        m.replace(at, piece.size(), piece);
        break;
      }
      case 2: { // resize
        if (!exists) break;
        std::string& m = model[name];
        size_t size = size_t(pick(int(m.size()) * 2 + 10));
        int h = store->FileOpen(name, 0x42);
        ASSERT_EQ(store->SetFileSize(h, int64_t(size)), int64_t(size));
        store->FileClose(h);
        m.resize(size, '\0');
        break;
      }
      case 3: // delete
        EXPECT_EQ(store->DeleteFile(name), exists);
        model.erase(name);
        break;
      case 4: { // rename onto a free name
        std::string to = anyName();
        // This also skips a rename onto itself, as an existing name is then found as its own
        // target.
        if (!exists || model.count(to)) break;
        ASSERT_TRUE(store->RenameFile(name, to));
        model[to] = model[name];
        model.erase(name);
        break;
      }
      case 5: // reopen
        // Destroys the old store first; assigning directly would construct the second one while
        // the first still held the container.
        store.reset();
        store = std::make_unique<TESingleFileStore>(path, 2, false);
        break;
    }
    // A name just deleted or renamed away is checked too, and must read as missing.
    if (exists || model.count(name)) {
      ASSERT_EQ(ReadWhole(*store, name), model.count(name) ? model[name] : "<missing>") << "step " << step;
    }
    if (step % 50 == 49) {
      ASSERT_EQ(Audit(*store, true), "") << "step " << step;
    }
  }
  store.reset();
  store = std::make_unique<TESingleFileStore>(path, 2, false);
  // Catches damage to files other than the one a step touched.
  for (auto& [name, data] : model) EXPECT_EQ(ReadWhole(*store, name), data) << name;
  EXPECT_EQ(Audit(*store, true), "");
}

} // namespace
