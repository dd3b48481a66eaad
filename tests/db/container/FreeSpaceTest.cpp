#include <gtest/gtest.h>

#include "db/container/ESFCFreeSpace.h"
#include "tests/TestSupport.h"

using testsupport::TempDir;

namespace {

std::vector<int32_t> Got(const TIntegerArray& a) { return a.ToVector(); }

struct FreeSpaceFixture : testing::Test {
  TempDir Dir;
  TPageFileManager PF{Dir.File("f.edb"), ESFCCreateMode, "", "", "", false, 4, 16};
  TFreeSpaceManager FS{PF};
  TIntegerArray Pages;
};

TEST_F(FreeSpaceFixture, FirstRequestAddsTheMapExtent) {
  EXPECT_EQ(FS.PFSBytesPerPage(), 4064);
  EXPECT_EQ(FS.ExtentsPerPFSPage(), 2032);
  EXPECT_EQ(FS.ExtentsPerGAMPage(), 32512);
  ASSERT_TRUE(FS.GetPages(5, 0, false, Pages));
  EXPECT_EQ(Got(Pages), (std::vector<int32_t>{4, 5, 6, 7, 8}));
  EXPECT_EQ(PF.PageCount(), 17);
  EXPECT_FALSE(FS.GAMBit(0));
  EXPECT_TRUE(FS.SGAMBit(0));
  EXPECT_EQ(PF.PFSPageCount(), 1);
  EXPECT_EQ(PF.GAMPageCount(), 1);
}

TEST_F(FreeSpaceFixture, WholeExtentsSkipTheSharedOne) {
  ASSERT_TRUE(FS.GetPages(5, 0, true, Pages));
  EXPECT_EQ(Got(Pages), (std::vector<int32_t>{17, 18, 19, 20, 21}));
  EXPECT_EQ(PF.PageCount(), 33);
  EXPECT_FALSE(FS.GAMBit(1));
  EXPECT_FALSE(FS.SGAMBit(1));
}

TEST_F(FreeSpaceFixture, LastPageClosesTheExtentAndFreeingReopensIt) {
  ASSERT_TRUE(FS.GetPages(13, 0, false, Pages)); // all of extent 0 but its map pages
  EXPECT_FALSE(FS.GAMBit(0));
  EXPECT_FALSE(FS.SGAMBit(0));
  TIntegerArray some;
  some.Add(5);
  some.Add(999); // past the page count: ignored
  FS.FreePages(some);
  EXPECT_TRUE(FS.PFSBit(4));
  EXPECT_FALSE(FS.SGAMBit(0)); // only a hint: the PFS bit tells
  ASSERT_TRUE(FS.GetPages(17, 0, false, Pages));
  TIntegerArray whole;
  for (int p = 17; p < 33; ++p) whole.Add(p);
  FS.FreePages(whole);
  EXPECT_TRUE(FS.GAMBit(1));
  EXPECT_FALSE(FS.SGAMBit(1));
}

// Several pages at once come from the first free run long enough for them
// (written in one go), in the near extent or the next ones, before scattered
// pages of the near extent; a run that would close the extent past other free
// pages is not taken.
TEST_F(FreeSpaceFixture, SeveralPagesPreferARunOfFreePages) {
  struct Case {
    std::vector<int32_t> freed;
    int count;
    std::vector<int32_t> expected;
  };
  const Case cases[] = {
      {{5, 8, 9}, 2, {8, 9}},
      {{5, 8, 10}, 2, {17, 18}}, // no run in extent 0: the free extent 1 has one
      {{5, 8, 9, 10}, 3, {8, 9, 10}},
      {{5, 15, 16}, 2, {17, 18}}, // 16 is the extent's last page
      {{15, 16}, 2, {15, 16}},
  };
  ASSERT_TRUE(FS.GetPages(13, 0, false, Pages)); // all of extent 0 but its map pages
  for (const Case& c : cases) {
    TIntegerArray freed;
    for (int32_t p : c.freed) freed.Add(p);
    FS.FreePages(freed);
    ASSERT_TRUE(FS.GetPages(c.count, 5, false, Pages));
    EXPECT_EQ(Got(Pages), c.expected) << "freed " << testing::PrintToString(c.freed);
    // Back to a full extent 0 and a free extent 1 for the next case.
    TIntegerArray beyond;
    for (int32_t p : Got(Pages))
      if (p > 16) beyond.Add(p);
    FS.FreePages(beyond);
    while (true) {
      TIntegerArray one;
      ASSERT_TRUE(FS.GetPages(1, 5, false, one));
      if (one[0] > 16) {
        FS.FreePages(one);
        break;
      }
    }
  }
}

TEST_F(FreeSpaceFixture, MapsSurviveReopening) {
  ASSERT_TRUE(FS.GetPages(40, 0, false, Pages));
  TIntegerArray back;
  back.Add(10);
  back.Add(30);
  FS.FreePages(back);
  TFreeSpaceManager again(PF);
  for (int r = 0; r < FS.ExtentCount() * 16; ++r) EXPECT_EQ(again.PFSBit(r), FS.PFSBit(r)) << r;
  for (int e = 0; e < FS.ExtentCount(); ++e) {
    EXPECT_EQ(again.GAMBit(e), FS.GAMBit(e));
    EXPECT_EQ(again.SGAMBit(e), FS.SGAMBit(e));
  }
  EXPECT_EQ(again.FreeExtentCount(), FS.FreeExtentCount());
  EXPECT_EQ(again.SharedExtentCount(), FS.SharedExtentCount());
}

TEST(ESFCFreeSpace, SecondMapPagesLieWhereTheGeometrySays) {
  // 1 KB pages and 4-page extents keep the intervals small enough to reach.
  TempDir dir;
  TPageFileManager pf(dir.File("g.edb"), ESFCCreateMode, "", "", "", false, 1, 4);
  TFreeSpaceManager fs(pf);
  int span = fs.ExtentsPerPFSPage() * 4;
  TIntegerArray pages;
  ASSERT_TRUE(fs.GetPages(span, 0, false, pages));
  ASSERT_EQ(fs.PFSPageMap().Count(), 2);
  EXPECT_EQ(fs.PFSPageMap()[1], 1 + span);
  for (int i = 0; i < pages.Count(); ++i) EXPECT_FALSE(fs.IsMapPage(pages[i]));
}

TEST(ESFCIntegerArray, GrowsShrinksAndMoves) {
  TIntegerArray a(2, 8);
  for (int i = 0; i < 20; ++i) a.Add(i);
  a.Insert(0, -1);
  a.Delete(5);
  a.Move(0, 19);
  EXPECT_EQ(a.Count(), 20);
  EXPECT_EQ(a[0], 0);
  EXPECT_EQ(a[19], -1);
  EXPECT_EQ(a[4], 5);
  a.SetCount(3);
  EXPECT_EQ(a.ToVector(), (std::vector<int32_t>{0, 1, 2}));
  EXPECT_THROW(a[3], EListError);
  a.SetCount(0);
  EXPECT_EQ(a.Count(), 0);
}

} // namespace
