// The vector library: growth and shrinking, errors, streams, and the number
// vectors' operations, direct and generic.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/vectors/CheckCPU.h"
#include "core/vectors/NumberVectors.h"
#include "core/vectors/VectorMemory.h"
#include "platform/rtl/Streams.h"

namespace {

// The generic class over the same storage: every operation goes through
// Get and Set, so comparing it with TNumberVector checks the direct code.
template <typename T> class TGenericOnly : public TGenericNumberVector<T> {
public:
  explicit TGenericOnly(T def = 0) : TGenericNumberVector<T>(0, def) {}
  // The bounds check has to come before the access, because indexing the raw item pointer checks
  // nothing itself. The this-> is required, since the base class depends on T and its members are
  // not found by plain name.
  T Get(int32_t index) const override {
    this->CheckIndex(index);
    return this->Items()[index];
  }
  void Set(int32_t index, T value) override {
    this->CheckIndex(index);
    this->Items()[index] = value;
  }
};

// Elements are widened to int32_t, so 16-bit, 32-bit, direct and generic vectors can all be
// compared with the same kind of expected list.
template <typename V> std::vector<int32_t> VectorItems(const V& v) {
  std::vector<int32_t> out;
  for (int32_t i = 0; i < v.GetCount(); ++i) out.push_back(v.Get(i));
  return out;
}

// The decltype only names the element type; Get(0) is not evaluated, so this also works on an
// empty vector. Each value is cut to that type before it is added.
template <typename V> void Put(V& v, std::initializer_list<int32_t> values) {
  for (int32_t x : values) v.Add(decltype(v.Get(0))(x));
}

// Turns a raised Exception into "Class: text", so that one string comparison checks both. An
// action that raises nothing yields "no error", which makes a missing exception show up as a
// readable mismatch. Exceptions not derived from Exception pass through.
std::string Message(const std::function<void()>& action) {
  try {
    action();
  } catch (const Exception& e) {
    return std::string(e.ClassName()) + ": " + e.Message();
  }
  return "no error";
}

TEST(Vectors, CapacityGrowsInStepsAndShrinks) {
  TNumberVector16 v;
  std::vector<int32_t> capacities;
  for (int i = 0; i < 120; ++i) {
    v.Add(int16_t(i));
    // A capacity is recorded only when it differs from the last one, so the list holds the growth
    // steps and not 120 entries.
    if (capacities.empty() || capacities.back() != v.Capacity()) capacities.push_back(v.Capacity());
  }
  // The steps are 4 up to 12, then 16 up to 76, then 20 and 24. The 120th Add fills the last slot
  // exactly, so no further step appears.
  EXPECT_EQ((std::vector<int32_t>{4, 8, 12, 28, 44, 60, 76, 96, 120}), capacities);

  TNumberVector16 w;
  for (int i = 0; i < 16; ++i) w.Add(int16_t(i));
  // The 13th Add moved the capacity from 12 to 28. The figures after the deletion rest on this,
  // hence ASSERT.
  ASSERT_EQ(28, w.Capacity());
  w.Delete(0); // 13 unused slots are more than a quarter of 28
  EXPECT_EQ(15, w.GetCount());
  // The 15 remaining elements get 16 slots: like the other capacities expected in this test, a
  // multiple of four.
  EXPECT_EQ(16, w.Capacity());
  // Element 1 has moved down to index 0, and the contents survived the change of capacity.
  EXPECT_EQ(1, w.Get(0));

  TNumberVector32 s(0, 7);
  // Growing through SetCount fills the new slots with the default value, here 7.
  s.SetCount(5);
  EXPECT_EQ(8, s.Capacity());
  EXPECT_EQ((std::vector<int32_t>{7, 7, 7, 7, 7}), VectorItems(s));
  // A count of zero gives up the storage altogether: the capacity becomes 0 and Data returns null.
  s.SetCount(0);
  EXPECT_EQ(0, s.Capacity());
  EXPECT_EQ(nullptr, s.Data());

  s.SetCount(3);
  // Pack cannot go below the multiple of four: 3 elements still occupy 4 slots.
  s.Pack();
  EXPECT_EQ(4, s.Capacity());
  // The arguments are a start index and a number of elements, so (0, 2) removes two of the three.
  // The one left still needs the smallest block of 4.
  s.DeleteRange(0, 2);
  EXPECT_EQ(1, s.GetCount());
  EXPECT_EQ(4, s.Capacity());
  // A range of zero elements is accepted and removes nothing.
  s.DeleteRange(0, 0);
  EXPECT_EQ(1, s.GetCount());
}

TEST(Vectors, ErrorsNameTheClassAndChangeNothing) {
  TNumberVector16 v;
  Put(v, {1, 2, 3});
  // A capacity below the count is refused rather than dropping elements; the count of 3 and the
  // capacity of 4 must be as before.
  EXPECT_EQ("EVectorError: Class TNumberVector: wrong vector size (2)", Message([&] { v.SetCapacity(2); }));
  EXPECT_EQ(3, v.GetCount());
  EXPECT_EQ(4, v.Capacity());

  TNumberVector16 empty;
  EXPECT_EQ("EVectorError: Class TNumberVector: wrong vector size (0)", Message([&] { empty.Min(); }));
  EXPECT_EQ("EVectorError: Class TNumberVector: wrong vector size (0)", Message([&] { empty.Max(); }));
  // Left without a value on purpose of the call: it is an output argument, and the call raises
  // before anything here reads it.
  int16_t value;
  EXPECT_EQ("EVectorError: Class TNumberVector: wrong vector size (0)", Message([&] { empty.MinIndexFrom(0, value); }));

  TNumberVector32 wide;
  Put(wide, {1, 2, 3});
  // The class name in the text is the same for both widths, but Assign and Equals refuse a 32-bit
  // vector for a 16-bit one. Arithmetic such as AddVector does accept the other width.
  EXPECT_EQ("EVectorError: Class TNumberVector: assign error", Message([&] { v.Assign(wide); }));
  EXPECT_EQ("EVectorError: Class TNumberVector: incompatible classes", Message([&] { v.Equals(wide); }));
  EXPECT_EQ((std::vector<int32_t>{1, 2, 3}), VectorItems(v));

  TVector odd(3);
  // The element sizes differ, 3 bytes against 2, so the untyped vector cannot take over the data.
  EXPECT_EQ("EVectorError: Class TVector: assign error", Message([&] { odd.Assign(v); }));
  TVector huge(4);
  // The number in the message is in bytes: 0x10000000 elements of 4 bytes are 268,435,456 * 4 =
  // 1,073,741,824. The request fails before any storage is taken, so the capacity stays 0.
  EXPECT_EQ("EVectorError: Class TVector: data too large (1073741824)", Message([&] { huge.SetCount(0x10000000); }));
  EXPECT_EQ(0, huge.Capacity());

  // Arguments without a placeholder in the text are ignored.
  EXPECT_EQ("Plain text", FormatErrorText("Plain text", {1, 2}));
  EXPECT_EQ("size (12)", FormatErrorText("size (%d)", {12}));
}

// Indexes outside the vector raise instead of reaching outside the storage.
TEST(Vectors, BadIndexesRaise) {
  TNumberVector16 v;
  Put(v, {1, 2, 3});
  const std::string out = "EVectorError: Class TNumberVector: index out of bounds";
  EXPECT_EQ(out + " (3)", Message([&] { v.Get(3); }));
  EXPECT_EQ(out + " (-1)", Message([&] { v.Set(-1, 0); }));
  EXPECT_EQ(out + " (5)", Message([&] { v.Insert(5, 0); }));
  EXPECT_EQ(out + " (3)", Message([&] { v.Delete(3); }));
  // Three elements from index 1 would be 1 to 3; the message names the last index of the range,
  // not its start.
  EXPECT_EQ(out + " (3)", Message([&] { v.DeleteRange(1, 3); }));
  EXPECT_EQ(out + " (7)", Message([&] { v.AddAt(7, 1); }));
  // Swaps three elements at 0 with three at 2. The second block would end at index 4, and that is
  // the index reported.
  EXPECT_EQ(out + " (4)", Message([&] { v.ExchangeRange(0, 2, 3); }));
  int16_t value;
  EXPECT_EQ(out + " (3)", Message([&] { v.MaxIndexFrom(3, value); }));
  EXPECT_EQ("EVectorError: Class TNumberVector: wrong vector size (-1)", Message([&] { v.SetCount(-1); }));
  TNumberVector16 shorter;
  Put(shorter, {1});
  // The argument must have as many elements as the vector. The size in the message is the
  // argument's, and the check comes before any element changes, as the next comparison shows.
  EXPECT_EQ("EVectorError: Class TNumberVector: wrong vector size (1)", Message([&] { v.AddVector(shorter); }));
  EXPECT_EQ((std::vector<int32_t>{1, 2, 3}), VectorItems(v));
  // Division by zero raises its own exception class, and the elements are compared again
  // afterwards to show that none was altered.
  EXPECT_THROW(v.DivScalar(0), EDivByZero);
  EXPECT_THROW(v.DivAt(0, 0), EDivByZero);
  EXPECT_EQ((std::vector<int32_t>{1, 2, 3}), VectorItems(v));
}

TEST(Vectors, FindSortedAndRemoveValue) {
  TNumberVector16 empty;
  // Starts at an impossible position, so the check for 0 proves that FindSorted sets the index
  // even when it finds nothing.
  int32_t index = -5;
  EXPECT_FALSE(empty.FindSorted(3, index));
  EXPECT_EQ(0, index);

  TNumberVector16 v;
  Put(v, {3, 5, 5, 9});
  const struct {
    int16_t value;
    bool found;
    int32_t index;
  } cases[] = {{5, true, 1}, {4, false, 1}, {10, false, 4}, {-1, false, 0}, {3, true, 0}, {9, true, 3}};
  // When the value is present the index is that of its first occurrence: 5 gives 1, not 2. When it
  // is absent the index is where it would be inserted: 4 gives 1, -1 gives 0, and 10 gives 4, the
  // count.
  for (const auto& c : cases) {
    EXPECT_EQ(c.found, v.FindSorted(c.value, index)) << c.value;
    EXPECT_EQ(c.index, index) << c.value;
  }

  TNumberVector16 r;
  Put(r, {1, 2, 7, 7});
  EXPECT_EQ(-1, r.RemoveValue(0, 8));
  EXPECT_EQ(4, r.GetCount());
  // Only the first match goes, and its former index is returned; the second 7 stays.
  EXPECT_EQ(2, r.RemoveValue(0, 7));
  EXPECT_EQ((std::vector<int32_t>{1, 2, 7}), VectorItems(r));
  // The 1 lies before the start. The start also equals the count of 3 here, which gives -1 and not
  // an index error.
  EXPECT_EQ(-1, r.RemoveValue(3, 1)); // from start on only
}

TEST(Vectors, AddKeepsOrderAndSortIsSigned) {
  TNumberVector16 v;
  EXPECT_EQ(0, v.Add(3));
  EXPECT_EQ(1, v.Add(-5));
  EXPECT_EQ(2, v.Add(0));
  v.Sort();
  // An unsigned comparison would see -5 as 65531 and put it last.
  EXPECT_EQ((std::vector<int32_t>{-5, 0, 3}), VectorItems(v));
  v.SortDesc();
  EXPECT_EQ((std::vector<int32_t>{3, 0, -5}), VectorItems(v));

  TNumberVector16 one;
  one.Add(4);
  one.Sort();
  EXPECT_EQ(4, one.Get(0));
  TNumberVector16 none;
  none.Sort();
  EXPECT_EQ(0, none.GetCount());
}

// Radix sort above 40 elements, quicksort below; both widths, both
// directions, the direct and the generic way: all agree with std::sort.
TEST(Vectors, EverySortGivesTheSameOrder) {
  // The fixed seed gives the same values in every run, so a failure can be repeated.
  std::mt19937 rng(42);
  // 40 and 41 lie on either side of the change of algorithm.
  for (int32_t n : {2, 5, 40, 41, 42, 1000}) {
    for (bool narrowValues : {false, true}) {
      std::vector<int32_t> values;
      // The narrow values are -3 to 3, which forces many duplicates; the others span the signed
      // 16-bit range. Both fit in 16 bits, so one expected list serves both widths.
      for (int32_t i = 0; i < n; ++i) values.push_back(narrowValues ? int32_t(rng() % 7) - 3 : int32_t(int16_t(rng())));
      std::vector<int32_t> ascending = values, descending = values;
      std::sort(ascending.begin(), ascending.end());
      // Sorting through reverse iterators leaves the list in descending order.
      std::sort(descending.rbegin(), descending.rend());

      TNumberVector16 a16, d16;
      TGenericOnly<int16_t> g16;
      TNumberVector32 a32, d32;
      TGenericOnly<int32_t> g32;
      for (int32_t x : values) {
        a16.Add(int16_t(x));
        d16.Add(int16_t(x));
        g16.Add(int16_t(x));
        a32.Add(x);
        d32.Add(x);
        g32.Add(x);
      }
      a16.Sort();
      d16.SortDesc();
      g16.Sort();
      a32.Sort();
      d32.SortDesc();
      // The generic class is sorted upwards in 16 bits and downwards in 32, so both of its
      // directions are covered.
      g32.SortDesc();
      EXPECT_EQ(ascending, VectorItems(a16)) << n;
      EXPECT_EQ(descending, VectorItems(d16)) << n;
      EXPECT_EQ(ascending, VectorItems(g16)) << n;
      EXPECT_EQ(ascending, VectorItems(a32)) << n;
      EXPECT_EQ(descending, VectorItems(d32)) << n;
      EXPECT_EQ(descending, VectorItems(g32)) << n;
    }
  }
  // A long run of equal and sorted values keeps the recursion shallow.
  TNumberVector32 same;
  // Every third value is 5, 33,334 in all, between values that already ascend.
  for (int i = 0; i < 100000; ++i) same.Add(i % 3 == 0 ? 5 : i);
  same.Sort();
  for (int i = 1; i < same.GetCount(); ++i) ASSERT_LE(same.Get(i - 1), same.Get(i));
}

TEST(Vectors, ArithmeticWrapsInTheElementWidth) {
  TNumberVector16 v;
  Put(v, {32767});
  // 32767 + 1 is 32768, which wraps to -32768 in 16 bits.
  v.AddScalar(1);
  EXPECT_EQ(-32768, v.Get(0));

  TNumberVector16 sq;
  Put(sq, {256});
  EXPECT_EQ(0, sq.SumOfSquares());       // 65,536 reduced to 16 bits
  EXPECT_EQ(65536, sq.DotProduct(sq));   // full 32-bit products

  TNumberVector16 m;
  Put(m, {300, -7, 1});
  // 300 * 300 is 90,000, and 90,000 - 65,536 leaves 24,464. The other products fit and stay exact.
  m.MulScalar(300);
  EXPECT_EQ((std::vector<int32_t>{24464, -2100, 300}), VectorItems(m));
  TNumberVector16 d;
  Put(d, {-7, 7, -32768});
  // The quotient is cut towards zero: -7 / 2 gives -3, where an arithmetic shift would give -4.
  d.DivScalar(2);
  EXPECT_EQ((std::vector<int32_t>{-3, 3, -16384}), VectorItems(d));

  TNumberVector32 w;
  Put(w, {INT_MIN, 5});
  w.DivScalar(-1); // the quotient that does not fit wraps instead of trapping
  EXPECT_EQ((std::vector<int32_t>{INT_MIN, -5}), VectorItems(w));
  EXPECT_EQ(INT_MIN, w.DivAt(0, -1));
  // The expected sum is computed unsigned, because INT_MIN - 5 overflows a signed int. The result
  // wraps to 0x7FFFFFFB.
  EXPECT_EQ(int32_t(0x80000000u + 0xFFFFFFFBu), w.Sum());

  TNumberVector32 p;
  // Progression fills the elements that exist, so the count must be set first.
  p.SetCount(4);
  p.Progression(10, -3);
  EXPECT_EQ((std::vector<int32_t>{10, 7, 4, 1}), VectorItems(p));
  int32_t value = 0;
  EXPECT_EQ(3, p.MinIndexFrom(1, value));
  EXPECT_EQ(1, value);
  // The search starts at index 1, so the 10 at index 0 is passed over and 7 is the maximum.
  EXPECT_EQ(1, p.MaxIndexFrom(1, value));
  EXPECT_EQ(7, value);
  EXPECT_EQ(1, p.Min());
  EXPECT_EQ(10, p.Max());
  // These calls store their result as well as returning it, so their order matters. Element 3 goes
  // 1, 1 | 10 = 11, 11 ^ 10 = 1, 1 & 2 = 0, ~0 = -1; element 1 goes 7 * 2 = 14, then 14 - 3 = 11.
  EXPECT_EQ(11, p.OrAt(3, 10));
  EXPECT_EQ(1, p.XorAt(3, 10));
  EXPECT_EQ(0, p.AndAt(3, 2));
  EXPECT_EQ(-1, p.NotAt(3));
  EXPECT_EQ(14, p.MulAt(1, 2));
  EXPECT_EQ(11, p.SubAt(1, 3));

  // Another width goes the generic way and is cut to this width.
  TNumberVector16 narrow;
  Put(narrow, {1, 2});
  TNumberVector32 wideArg;
  Put(wideArg, {65537, -1});
  // 1 + 65537 is 65538, cut to 2 in 16 bits; 2 + -1 is 1.
  narrow.AddVector(wideArg);
  EXPECT_EQ((std::vector<int32_t>{2, 1}), VectorItems(narrow));

  TNumberVector16 other;
  Put(other, {5, -1});
  // The differences are 2 - 5 = -3 and 1 - -1 = 2: squared they give 9 + 4, as absolute values 3 +
  // 2.
  EXPECT_EQ(9 + 4, narrow.SquaredDistance(other));
  EXPECT_EQ(3 + 2, narrow.ManhattanDistance(other));
  // Each element gains three times the other's: 2 + 15 = 17 and 1 - 3 = -2. The multiplication and
  // division after it cancel out, since both products fit in 16 bits.
  narrow.AddScaled(3, other);
  EXPECT_EQ((std::vector<int32_t>{17, -2}), VectorItems(narrow));
  narrow.MulVector(other);
  EXPECT_EQ((std::vector<int32_t>{85, 2}), VectorItems(narrow));
  narrow.DivVector(other);
  EXPECT_EQ((std::vector<int32_t>{17, -2}), VectorItems(narrow));
}

// Random operations applied to TNumberVector and to the generic class must
// leave both with the same elements and give the same answers.
template <typename T> void DirectMatchesGeneric(unsigned seed) {
  std::mt19937 rng(seed);
  TNumberVector<T> direct(0, T(3));
  TGenericOnly<T> generic(T(3));
  TNumberVector<T> otherDirect;
  TGenericOnly<T> otherGeneric;
  // About half the values are the limits of T, to provoke wrapping. A quarter are -5 to 5, which
  // brings zeros and duplicates for the searches and the sorts.
  const auto value = [&]() -> T {
    switch (rng() % 4) {
    case 0: return std::numeric_limits<T>::min();
    case 1: return std::numeric_limits<T>::max();
    case 2: return T(int32_t(rng() % 11) - 5);
    default: return T(rng());
    }
  };
  for (int step = 0; step < 3000; ++step) {
    const int32_t n = direct.GetCount();
    const T v = value();
    // An empty vector uses index 0, so Insert, the searches and RemoveValue are also tried on an
    // empty vector.
    const int32_t i = n > 0 ? int32_t(rng() % uint32_t(n)) : 0;
    // An argument vector of the same length, in both classes.
    otherDirect.SetCount(n);
    otherGeneric.SetCount(n);
    // Both argument vectors get the same fresh values in each step, so a difference between the
    // results can only come from the operation.
    for (int32_t k = 0; k < n; ++k) {
      const T x = value();
      otherDirect.Set(k, x);
      otherGeneric.Set(k, x);
    }
    switch (rng() % 20) {
    case 0: case 1: case 2: EXPECT_EQ(direct.Add(v), generic.Add(v)); break;
    case 3: direct.Insert(i, v); generic.Insert(i, v); break;
    // Delete raises on an empty vector, and a zero divisor raises in DivScalar below, so both
    // cases are skipped.
    case 4: if (n > 0) { direct.Delete(i); generic.Delete(i); } break;
    case 5: direct.AddScalar(v); generic.AddScalar(v); break;
    case 6: direct.SubScalar(v); generic.SubScalar(v); break;
    case 7: direct.MulScalar(v); generic.MulScalar(v); break;
    case 8: if (v != 0) { direct.DivScalar(v); generic.DivScalar(v); } break;
    case 9: direct.AddVector(otherDirect); generic.AddVector(otherGeneric); break;
    case 10: direct.SubVector(otherDirect); generic.SubVector(otherGeneric); break;
    case 11: EXPECT_EQ(direct.Sum(), generic.Sum()); break;
    case 12: EXPECT_EQ(direct.DotProduct(otherDirect), generic.DotProduct(otherGeneric)); break;
    case 13: EXPECT_EQ(direct.IndexFrom(i, v), generic.IndexFrom(i, v));
             EXPECT_EQ(direct.LastIndexFrom(i, v), generic.LastIndexFrom(i, v));
             EXPECT_EQ(direct.CountOf(v), generic.CountOf(v)); break;
    case 14: direct.Sort(); generic.Sort(); break;
    case 15: direct.SortDesc(); generic.SortDesc(); break;
    // Append doubles the length, so it is held to fewer than 200 elements; together with the
    // halving above 300 in case 18 this keeps the vectors short.
    case 16: if (n < 200) { direct.Append(otherDirect); generic.Append(otherGeneric); } break;
    case 17: EXPECT_EQ(direct.RemoveValue(i, v), generic.RemoveValue(i, v)); break;
    case 18: if (n > 300) { direct.DeleteRange(0, n / 2); generic.DeleteRange(0, n / 2); } break;
    default: EXPECT_EQ(direct.SumOfSquares(), generic.SumOfSquares()); break;
    }
    // Stops at the first step that differs, since every later one would build on the difference.
    // ASSERT leaves only this function, so the run for the other width still takes place.
    ASSERT_EQ(VectorItems(direct), VectorItems(generic)) << "step " << step;
    ASSERT_TRUE(direct.Equals(generic));
  }
}

TEST(Vectors, DirectOperationsMatchTheGenericOnes) {
  DirectMatchesGeneric<int16_t>(7);
  DirectMatchesGeneric<int32_t>(8);
}

TEST(Vectors, AssignAndRanges) {
  TNumberVector16 a(0, 9);
  Put(a, {1, 2, 3, 4});
  TNumberVector16 b;
  b.Assign(a);
  EXPECT_EQ(9, b.DefaultValue());
  EXPECT_TRUE(b.Equals(a));
  EXPECT_EQ(4, b.Capacity());

  TGenericOnly<int16_t> g;
  g.Assign(a); // the generic way
  EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 4}), VectorItems(g));
  EXPECT_TRUE(a.Equals(g));

  // The last two arguments are the first and last source index, both included. Elements 2, 3, 4 go
  // to positions 3 to 5, overwriting the old 4 and extending the vector from 4 to 6.
  b.AssignRange(3, a, 1, 3); // grows to 6
  EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 2, 3, 4}), VectorItems(b));
  b.AssignRange(0, a, 2, 1); // last < first: nothing
  EXPECT_EQ(6, b.GetCount());
  // Swaps the blocks 0 to 2 and 3 to 5.
  b.ExchangeRange(0, 3, 3);
  EXPECT_EQ((std::vector<int32_t>{2, 3, 4, 1, 2, 3}), VectorItems(b));
  b.Reverse();
  EXPECT_EQ((std::vector<int32_t>{3, 2, 1, 4, 3, 2}), VectorItems(b));
  // Source and target are the same vector, so growing may move the very elements being copied. The
  // last element, 2, must match the last one before the call.
  b.Append(b);
  EXPECT_EQ(12, b.GetCount());
  EXPECT_EQ(2, b.Get(11));
  b.Fill(5);
  EXPECT_EQ(12, b.CountOf(5));
  b.Reset();
  EXPECT_EQ(0, b.CountOf(5));
  EXPECT_EQ(9, b.Get(0)); // the default came with Assign
}

std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  // Bytes are appended one at a time, so a zero does not end the string.
  for (int b : bytes) s += char(b);
  return s;
}

TEST(VectorStreams, LayoutAndRoundTrips) {
  TNumberVector16 v(0, -2);
  Put(v, {1, -1, 256});
  TStringStream out;
  TVectorStream vs(out);
  v.WriteToStream(vs);
  // Low byte first: the count in 4 bytes, the element size in 2, the elements, then the default
  // value, here -2 as FE FF.
  EXPECT_EQ(Bytes({3, 0, 0, 0, 2, 0, 1, 0, 0xFF, 0xFF, 0, 1, 0xFE, 0xFF}), out.DataString());
  EXPECT_EQ(16, v.StreamSize());

  const struct {
    std::vector<int32_t> values;
    int32_t def;
  } cases[] = {{{}, 0}, {{7}, -1}, {{INT_MIN, INT_MAX, 0, 5, 6}, 123456}, {std::vector<int32_t>(1000, -9), 4}};
  for (const auto& c : cases) {
    TNumberVector32 w(0, c.def);
    for (int32_t x : c.values) w.Add(x);
    TStringStream s32;
    TVectorStream s(s32);
    w.WriteToStream(s);
    // 6 bytes of header, 4 for each element and 4 for the default: five values make 30 bytes.
    EXPECT_EQ(size_t(6 + 4 * c.values.size() + 4), s32.DataString().size());
    // Writing left the position at the end; without the seek the read would find nothing.
    s32.Seek(0, soFromBeginning);
    // Starts with other contents and another default, to show that reading replaces both.
    TNumberVector32 back(2, 77);
    back.ReadFromStream(s);
    EXPECT_TRUE(back.Equals(w));
    EXPECT_EQ(c.def, back.DefaultValue());
    back.SetCount(back.GetCount() + 1); // a new slot takes the read default
    EXPECT_EQ(c.def, back.Get(back.GetCount() - 1));

    TNumberVector16 narrow(0, 0);
    for (int32_t x : c.values) narrow.Add(int16_t(x));
    TStringStream s16;
    TVectorStream s2(s16);
    narrow.WriteToStream(s2);
    s16.Seek(0, soFromBeginning);
    TNumberVector16 back16;
    back16.ReadFromStream(s2);
    EXPECT_TRUE(back16.Equals(narrow));
  }

  // The untyped vector keeps whatever element size the stream names.
  TVector raw(3);
  raw.SetCount(2);
  // Two elements of 3 bytes fill exactly these 6 bytes.
  std::memcpy(raw.Data(), "abcdef", 6);
  TStringStream rs;
  TVectorStream rvs(rs);
  raw.WriteToStream(rvs);
  // An untyped vector has no default value, so the stream ends with the elements.
  EXPECT_EQ(Bytes({2, 0, 0, 0, 3, 0}) + "abcdef", rs.DataString());
  rs.Seek(0, soFromBeginning);
  TVector rawBack(1);
  rawBack.ReadFromStream(rvs);
  EXPECT_EQ(3, rawBack.ElementSize());
  EXPECT_TRUE(rawBack.Equals(raw));
}

TEST(VectorStreams, DamagedStreamsRaise) {
  const struct {
    std::string bytes;
    const char* message;
  } cases[] = {
      {Bytes({1, 2, 3}), "EVStream: Class TVectorStream: read after end error"},                 // 3 of 4 bytes
      {Bytes({2, 0, 0, 0, 2, 0, 1, 0}), "EVStream: Class TVectorStream: read after end error"},  // one element short
      {Bytes({1, 0, 0, 0, 2, 0, 1, 0, 0}), "EVStream: Class TVectorStream: read after end error"}, // default cut
      {Bytes({1, 0, 0, 0, 4, 0, 1, 0, 0, 0, 0, 0, 0, 0}), "EVStream: Class TVectorStream: wrong element size (4)"},
      {Bytes({0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0}), "EVStream: Class TVectorStream: wrong vector size (-1)"},
  };
  for (const auto& c : cases) {
    TStringStream in(c.bytes);
    TVectorStream s(in);
    TNumberVector16 v;
    // A number vector insists on its own element size, unlike the untyped vector, and a negative
    // count is refused.
    EXPECT_EQ(c.message, Message([&] { v.ReadFromStream(s); })) << c.message;
  }
  TStringStream in(Bytes({1, 2, 3}));
  TVectorStream s(in);
  // Gives 0 only if the read raises EVStream, as 3 bytes cannot make a 32-bit number.
  EXPECT_EQ(0, [&] {
    try {
      ReadInt32(s);
    } catch (const EVStream&) {
      return 0;
    }
    return 1;
  }());
}

TEST(VectorMemory, Helpers) {
  const uint16_t words[] = {1, 2, 1, 3};
  EXPECT_EQ(2, CountWords(words, 1, 4));
  EXPECT_EQ(0, IndexOfWord(words, 1, 4));
  EXPECT_EQ(2, LastIndexOfWord(words, 1, 4));
  EXPECT_EQ(-1, IndexOfWord(words, 9, 4));
  // A length of zero or less finds nothing and returns -1.
  EXPECT_EQ(-1, IndexOfWord(words, 1, 0));
  EXPECT_EQ(-1, LastIndexOfWord(words, 1, -2));
  const uint32_t dwords[] = {5, 6, 5};
  EXPECT_EQ(2, CountDwords(dwords, 5, 3));
  EXPECT_EQ(1, IndexOfDword(dwords, 6, 3));
  EXPECT_EQ(2, LastIndexOfDword(dwords, 5, 3));
  uint32_t fill[3] = {};
  FillDwords(fill, 0xABCDEF01u, 3);
  // The last element is checked, to show that the fill reaches the end.
  EXPECT_EQ(0xABCDEF01u, fill[2]);
  uint16_t wfill[2] = {};
  FillWords(wfill, 0xBEEF, 2);
  EXPECT_EQ(0xBEEF, wfill[1]);

  char a[600], b[600];
  for (int i = 0; i < 600; ++i) a[i] = char(i), b[i] = char(i * 7);
  const std::string a0(a, 600), b0(b, 600);
  SwapMemory(a, b, 600); // more than one chunk
  EXPECT_EQ(b0, std::string(a, 600));
  EXPECT_EQ(a0, std::string(b, 600));
  EXPECT_TRUE(SameMemory(a, b0.data(), 600));
  EXPECT_TRUE(SameMemory(a, b, 0));
  // A negative length is never equal, even for the same block, while a length of zero always is.
  EXPECT_FALSE(SameMemory(a, a, -1));
  // The first bytes are both 0 and only the second differ, 7 against 1, so the comparison must go
  // past the first.
  EXPECT_FALSE(SameMemory(a, b, 2));
  EXPECT_GT(PhysicalMemorySize(), 0u);
}

TEST(CheckCPU, VendorIdIsTwelveCharacters) {
  EXPECT_EQ(12u, CpuVendorId().size());
#if defined(__x86_64__)
  EXPECT_TRUE(CpuInfo().HasSSE2); // every 64-bit x86 has it
  EXPECT_TRUE(CpuHasMMX());
#endif
}

} // namespace
