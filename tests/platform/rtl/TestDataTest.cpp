// The data the tests carry in the repository: every file they read is there,
// and one that is not fails the test that asked for it, with its name,
// instead of letting the test skip.
#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <string>

#include "tests/TestSupport.h"

namespace {

TEST(TestData, EveryFileIsThereAndAMissingOneFailsWithItsName) {
  for (const char* file : {"modules/kjv.ont", "modules/kjvs.ont", "modules/rv1909.nt", "verse-counts.txt"}) {
    const std::string path = testsupport::TestDataPath(file);
    ASSERT_FALSE(path.empty()) << file;
    EXPECT_GT(testsupport::ReadFileBytes(path).size(), 1000u) << path;
  }
  std::string missing = "not asked";
  EXPECT_NONFATAL_FAILURE(missing = testsupport::TestDataPath("modules/gone.ont"), "tests\\data\\modules\\gone.ont");
  EXPECT_EQ(missing, "");
}

} // namespace
