// The pool of the engine's small objects: a freed block comes back for the
// next allocation of its size class, whatever the exact size; blocks of
// other classes and of other threads are not mixed in.
#include <set>
#include <thread>
#include <vector>

#include "html/HtPool.h"
#include "tests/html/HtTestSupport.h"

namespace htmltest {

class PoolTest : public HtmlTest {};

TEST_F(PoolTest, FreedBlocksComeBackForTheirSizeClass) {
  struct TCase {
    const char* Name;
    size_t Freed, Asked;
    bool Same;
  } cases[] = {
      {"the same size", 100, 100, true},
      {"a smaller size of the same 16-byte class", 112, 97, true},
      {"the next class up", 96, 97, false},
      {"the largest pooled size", 4096, 4096, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    void* freed = HtPoolAllocate(c.Freed);
    void* held = HtPoolAllocate(c.Freed);
    static_cast<char*>(freed)[c.Freed - 1] = 1; // the whole block is usable
    HtPoolFree(freed, c.Freed);
    void* again = HtPoolAllocate(c.Asked);
    static_cast<char*>(again)[c.Asked - 1] = 2;
    EXPECT_EQ(again == freed, c.Same);
    HtPoolFree(again, c.Asked);
    HtPoolFree(held, c.Freed);
  }
}

TEST_F(PoolTest, BlocksAreLastInFirstOutAndNeverHandedOutTwice) {
  // Freed in one order, they come back in the reverse one; a block is never
  // given to two holders at once.
  std::vector<void*> blocks;
  for (int i = 0; i < 50; ++i) blocks.push_back(HtPoolAllocate(48));
  EXPECT_EQ(std::set<void*>(blocks.begin(), blocks.end()).size(), blocks.size());
  for (void* p : blocks) HtPoolFree(p, 48);
  for (int i = 49; i >= 0; --i) {
    void* p = HtPoolAllocate(40);
    EXPECT_EQ(p, blocks[static_cast<size_t>(i)]) << i;
  }
  for (void* p : blocks) HtPoolFree(p, 40);
}

TEST_F(PoolTest, AnotherThreadPassesByThePool) {
  void* mine = HtPoolAllocate(64);
  HtPoolFree(mine, 64);
  // The block kept for this thread is not handed to another one, and what
  // another thread frees goes back to the heap, not to this thread's lists.
  void* theirs = nullptr;
  std::thread([&] {
    theirs = HtPoolAllocate(64);
    static_cast<char*>(theirs)[63] = 1;
  }).join();
  EXPECT_NE(theirs, mine);
  std::thread([&] { HtPoolFree(theirs, 64); }).join();
  EXPECT_EQ(HtPoolAllocate(64), mine);
  HtPoolFree(mine, 64);
}

} // namespace htmltest
