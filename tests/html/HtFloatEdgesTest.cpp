// The edges floats leave free, against a plain walk over every float: many
// floats in the orders pages make (stacked, side by side, out of order,
// overlapping, of no height) must answer at every Y as the walk does.
#include <algorithm>
#include <climits>
#include <cstdint>

#include "html/HtLayout.h"
#include "tests/html/HtTestSupport.h"

namespace htmltest {

namespace {

struct TWalk {
  int Left, Right, Next;
};

TWalk Walk(const IndentManager& m, int y) {
  TWalk w{m.Lft, m.Rt, INT_MAX};
  for (const auto& f : m.L)
    if (f.Top <= y && y < f.Bottom) {
      w.Left = std::max(w.Left, f.Right);
      w.Next = std::min(w.Next, f.Bottom);
    }
  for (const auto& f : m.R)
    if (f.Top <= y && y < f.Bottom) {
      w.Right = std::min(w.Right, f.Left);
      w.Next = std::min(w.Next, f.Bottom);
    }
  if (w.Next == INT_MAX) w.Next = y;
  return w;
}

} // namespace

TEST(FloatEdgesTest, EveryAnswerIsThePlainWalks) {
  struct TCase {
    const char* Name;
    int Count;
    // The float number i: side, Y, width, height.
    bool (*Left)(int i, uint32_t r);
    int (*Y)(int i, uint32_t r);
    int (*W)(int i, uint32_t r);
    int (*H)(int i, uint32_t r);
  } cases[] = {
      {"stacked one below the other", 300, [](int, uint32_t) { return true; }, [](int i, uint32_t) { return i * 2; },
       [](int, uint32_t) { return 600; }, [](int, uint32_t) { return 2; }},
      {"side by side at one Y", 50, [](int i, uint32_t) { return i % 2 == 0; }, [](int, uint32_t) { return 10; },
       [](int, uint32_t) { return 5; }, [](int i, uint32_t) { return 5 + i; }},
      {"out of order and overlapping", 400, [](int, uint32_t r) { return (r & 1) != 0; },
       [](int, uint32_t r) { return static_cast<int>(r >> 8) % 900; },
       [](int, uint32_t r) { return 1 + static_cast<int>(r >> 4) % 60; },
       [](int, uint32_t r) { return static_cast<int>(r >> 12) % 120; }},
      {"tall first, short after", 200, [](int i, uint32_t) { return i != 0; },
       [](int i, uint32_t) { return i == 0 ? 0 : 5 * i; }, [](int, uint32_t) { return 10; },
       [](int i, uint32_t) { return i == 0 ? 5000 : 3; }},
  };
  for (const TCase& c : cases) {
    IndentManager m;
    m.Init(10, 700);
    uint32_t seed = 12345;
    for (int i = 0; i < c.Count; ++i) {
      seed = seed * 1664525u + 1013904223u;
      m.PlaceFloat(c.Left(i, seed), c.Y(i, seed), c.W(i, seed), c.H(i, seed));
      // Asked between placements too, as a layout does.
      int y = c.Y(i, seed);
      TWalk w = Walk(m, y);
      ASSERT_EQ(m.LeftEdgeAt(y), w.Left) << c.Name << " float " << i;
      ASSERT_EQ(m.RightEdgeAt(y), w.Right) << c.Name << " float " << i;
    }
    for (int y = -5; y < 6000; ++y) {
      TWalk w = Walk(m, y);
      ASSERT_EQ(m.LeftEdgeAt(y), w.Left) << c.Name << " y " << y;
      ASSERT_EQ(m.RightEdgeAt(y), w.Right) << c.Name << " y " << y;
      ASSERT_EQ(m.NextFloatBottom(y), w.Next) << c.Name << " y " << y;
    }
    // Started again, nothing of the old floats is left.
    m.Init(0, 100);
    EXPECT_EQ(m.LeftEdgeAt(10), 0) << c.Name;
    EXPECT_EQ(m.RightEdgeAt(10), 100) << c.Name;
  }
}

} // namespace htmltest
