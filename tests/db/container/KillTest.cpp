// A child process writes, appends, grows, cuts, renames and deletes files
// in a container and is killed at a random moment, 200 times in all: four
// parts of 50 runs, each over a container of its own, which run side by side
// as entries of their own. After each kill the container must open as it is (no
// repair), read back exactly what the acknowledged calls left (the call in
// flight may have happened or not), and use no page twice or lose any.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>
#include <map>
#include <sstream>

#include "db/container/ESingleFileStore.h"
#include "platform/rtl/Exceptions.h"
#include "tests/TestSupport.h"
#include "tests/db/container/ContainerTestSupport.h"

// After the container's headers: <windows.h> renames DeleteFile.
#include <windows.h>
#undef DeleteFile

using containertest::Audit;
using containertest::Pattern;
using containertest::ReadWhole;
using testsupport::TempDir;

namespace {

using TModel = std::map<std::string, std::string>;

constexpr uint64_t kCalls = 4000; // more than a child makes before it is killed

struct TOp {
  enum TKind { okWrite, okAppend, okGrow, okCut, okRename, okDelete } Kind;
  std::string Name, Other;
  size_t Size = 0;
  uint32_t Seed = 0;
};

std::string NameOf(uint64_t n) { return (n % 3 == 0 ? "\\d\\f" : "\\f") + std::to_string(n % 7) + ".dat"; }

// The i-th call of run seed: the same on both sides of the kill.
TOp OpAt(uint64_t seed, uint64_t i) {
  uint64_t x = (seed * 1000003u + i) * 0x9E3779B97F4A7C15ull;
  x ^= x >> 29;
  TOp op;
  op.Kind = TOp::TKind(x % 6);
  op.Name = NameOf(x >> 8);
  op.Other = NameOf(x >> 16);
  op.Size = size_t((x >> 24) % 9000);
  op.Seed = uint32_t(seed * 100000 + i);
  return op;
}

// What the call does to the model; false when it does nothing (and is not made).
bool Apply(TModel& m, const TOp& op) {
  auto it = m.find(op.Name);
  switch (op.Kind) {
    case TOp::okWrite: m[op.Name] = Pattern(op.Seed, op.Size); return true;
    case TOp::okAppend:
      if (it == m.end()) return false;
      it->second += Pattern(op.Seed, op.Size % 3000 + 1);
      return true;
    case TOp::okGrow:
      if (it == m.end()) return false;
      it->second.resize(it->second.size() + op.Size % 5000 + 1, '\0');
      return true;
    case TOp::okCut:
      if (it == m.end()) return false;
      it->second.resize(std::min(it->second.size(), op.Size % 4000));
      return true;
    case TOp::okRename:
      if (it == m.end() || op.Name == op.Other || m.count(op.Other)) return false;
      m[op.Other] = it->second;
      m.erase(op.Name);
      return true;
    case TOp::okDelete:
      if (it == m.end()) return false;
      m.erase(it);
      return true;
  }
  return false;
}

bool Perform(TESingleFileStore& s, const TOp& op, const TModel& before) {
  auto sized = [&](int64_t size) {
    int h = s.FileOpen(op.Name, 0x42);
    bool ok = h >= 0 && s.SetFileSize(h, size) == size;
    s.FileClose(h);
    return ok;
  };
  switch (op.Kind) {
    case TOp::okWrite: return containertest::WriteWhole(s, op.Name, Pattern(op.Seed, op.Size));
    case TOp::okAppend: {
      std::string more = Pattern(op.Seed, op.Size % 3000 + 1);
      int h = s.FileOpen(op.Name, 0x42);
      if (h < 0) return false;
      s.FileSeek(h, 2, 0);
      bool ok = s.FileWrite(h, more.data(), int64_t(more.size())) == int64_t(more.size());
      s.FileClose(h);
      return ok;
    }
    case TOp::okGrow: return sized(int64_t(before.at(op.Name).size() + op.Size % 5000 + 1));
    case TOp::okCut: return sized(int64_t(std::min(before.at(op.Name).size(), op.Size % 4000)));
    case TOp::okRename: return s.RenameFile(op.Name, op.Other);
    case TOp::okDelete: return s.DeleteFile(op.Name);
  }
  return false;
}

TModel ReadAll(TESingleFileStore& s) {
  TModel m;
  for (int n = 0; n < 21; ++n) {
    std::string name = NameOf(uint64_t(n));
    if (s.FileExists(name)) m[name] = ReadWhole(s, name);
  }
  return m;
}

// Child: LEXARO_ESFC_KILL = "<container>|<journal>|<seed>". Writes the
// number of acknowledged calls to the journal after each one.
TEST(DISABLED_ESFCKillChild, WritesUntilKilled) {
  const char* plan = std::getenv("LEXARO_ESFC_KILL");
  ASSERT_TRUE(plan && *plan);
  std::stringstream in(plan);
  std::string path, journal, field;
  std::getline(in, path, '|');
  std::getline(in, journal, '|');
  std::getline(in, field, '|');
  uint64_t seed = std::stoull(field);
  TESingleFileStore store(path, 0x12, false);
  TModel model = ReadAll(store);
  // The journal's existence tells the parent that the calls begin now.
  HANDLE j = CreateFileA(journal.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(j, INVALID_HANDLE_VALUE);
  for (uint64_t i = 0; i < kCalls; ++i) {
    TOp op = OpAt(seed, i);
    TModel before = model;
    if (!Apply(model, op)) continue;
    ASSERT_TRUE(Perform(store, op, before)) << "call " << i << " failed: " << store.LastError();
    uint32_t done = uint32_t(i + 1);
    DWORD put = 0;
    SetFilePointer(j, 0, nullptr, FILE_BEGIN);
    WriteFile(j, &done, 4, &put, nullptr);
  }
  CloseHandle(j);
}

// Runs only as the child of the test below: its exit code says it ran.
TEST(DISABLED_ShardedParentChild, EndsWithItsOwnCode) {
  if (std::getenv("LEXARO_SHARDED_PARENT")) std::exit(7);
}

// The parts below run as shards of one test program, and each starts children
// of that program: a child started from any shard must run the test it is
// started for, not take the parent's shard and run nothing.
TEST(ShardedParent, ChildRunsItsTestFromEveryShard) {
  for (const char* index : {"0", "1", "2"}) {
    SCOPED_TRACE(std::string("shard ") + index + " of 3");
    SetEnvironmentVariableA("GTEST_TOTAL_SHARDS", "3");
    SetEnvironmentVariableA("GTEST_SHARD_INDEX", index);
    const unsigned long code =
        testsupport::RunTestChild("DISABLED_ShardedParentChild.EndsWithItsOwnCode", "LEXARO_SHARDED_PARENT", "1");
    SetEnvironmentVariableA("GTEST_TOTAL_SHARDS", nullptr);
    SetEnvironmentVariableA("GTEST_SHARD_INDEX", nullptr);
    EXPECT_EQ(code, 7u);
  }
}

constexpr uint64_t kRunsPerPart = 50;

// The parameter is the part: runs part*50+1 .. part*50+50 over a fresh container.
class ESFCKill : public testing::TestWithParam<uint64_t> {};

TEST_P(ESFCKill, AKilledWriterNeverCostsAcknowledgedBytes) {
  const uint64_t part = GetParam();
  TempDir dir;
  const std::string path = dir.File("k.edb"), journal = dir.File("k.log");
  {
    TESingleFileStore create(path, ESFCCreateMode, false);
    ASSERT_TRUE(create.ForceDirectories("\\d"));
  }
  TModel model;
  uint64_t rng = 12345 + part;
  int killed = 0;
  for (uint64_t seed = part * kRunsPerPart + 1; seed <= (part + 1) * kRunsPerPart; ++seed) {
    DeleteFileA(journal.c_str());
    PROCESS_INFORMATION pi{};
    // Silent: a child killed as it is torn down must not hold the run's output.
    ASSERT_TRUE(testsupport::StartTestChild("DISABLED_ESFCKillChild.WritesUntilKilled", "LEXARO_ESFC_KILL",
                                            path + "|" + journal + "|" + std::to_string(seed), pi, "", 0, true));
    // Wait for the child to start its calls (starting a process takes longer
    // than the calls), then kill it somewhere among them.
    for (int waited = 0; waited < 20000 && GetFileAttributesA(journal.c_str()) == INVALID_FILE_ATTRIBUTES; ++waited)
      if (WaitForSingleObject(pi.hProcess, 1) != WAIT_TIMEOUT) break;
    rng ^= rng << 13;
    rng ^= rng >> 7;
    rng ^= rng << 17;
    DWORD wait = DWORD(rng % 50);
    if (WaitForSingleObject(pi.hProcess, wait) == WAIT_TIMEOUT) {
      TerminateProcess(pi.hProcess, 9);
      ++killed;
    }
    WaitForSingleObject(pi.hProcess, 60000);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    ASSERT_TRUE(code == 0 || code == 9) << "the child failed on its own (seed " << seed << ")";

    uint32_t done = 0;
    HANDLE j = CreateFileA(journal.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           0, nullptr);
    if (j != INVALID_HANDLE_VALUE) {
      DWORD got = 0;
      ReadFile(j, &done, 4, &got, nullptr);
      if (got != 4) done = 0;
      CloseHandle(j);
    }
    // The model after every acknowledged call, and after the one in flight.
    TModel acknowledged = model;
    uint64_t i = 0;
    for (; i < done; ++i) Apply(acknowledged, OpAt(seed, i));
    TModel inFlight = acknowledged;
    std::vector<TModel> allowed = {acknowledged};
    for (; i < kCalls; ++i) {
      TOp op = OpAt(seed, i);
      if (!Apply(inFlight, op)) continue;
      allowed.push_back(inFlight);
      if (op.Kind == TOp::okWrite) {
        // Writing a file anew is acknowledged steps of its own: the old one
        // deleted, the empty one created, then its bytes.
        TModel gone = acknowledged, empty = acknowledged;
        gone.erase(op.Name);
        empty[op.Name] = "";
        allowed.push_back(gone);
        allowed.push_back(empty);
      }
      break;
    }

    SCOPED_TRACE("run " + std::to_string(seed) + ", " + std::to_string(done) + " calls acknowledged");
    std::unique_ptr<TESingleFileStore> store;
    try {
      store = std::make_unique<TESingleFileStore>(path, 0x12, false);
    } catch (const Exception& e) {
      FAIL() << "the container does not open: " << e.Message();
    }
    ASSERT_FALSE(store->Damaged());
    TModel now = ReadAll(*store);
    if (std::find(allowed.begin(), allowed.end(), now) == allowed.end()) {
      for (auto& [name, data] : acknowledged) {
        auto it = now.find(name);
        ADD_FAILURE() << name << ": " << (it == now.end() ? "missing" : it->second == data ? "same" : "differs")
                      << " (acknowledged " << data.size() << " bytes, now "
                      << (it == now.end() ? 0 : it->second.size()) << ")";
      }
      for (auto& [name, data] : now)
        if (!acknowledged.count(name)) ADD_FAILURE() << name << ": not acknowledged, " << data.size() << " bytes";
      FAIL() << "the container holds neither the acknowledged state nor the one after the call in flight";
    }
    ASSERT_EQ(Audit(*store, true), "");
    model = now;
  }
  EXPECT_GT(killed, int(kRunsPerPart * 3 / 5)) << "too few runs were killed to tell";
}

// No prefix: the parts are ESFCKill.AKilledWriterNeverCostsAcknowledgedBytes/0..3.
INSTANTIATE_TEST_SUITE_P(, ESFCKill, testing::Range<uint64_t>(0, 4));

} // namespace
