/*
 * Reads single values out of an INI-style language file and checks the matching and trimming
 * rules. The sample text gathers awkward line forms, is written to a temporary folder, and is then
 * asked for section and key pairs from a table. The caller's default comes back where nothing
 * matches, and also when the file does not exist.
 */
#include <gtest/gtest.h>

#include "core/text/Utils.h"
#include "tests/TestSupport.h"

namespace {

// The text ends without a line break, so the backslash of the last line has no line to join; a
// doubled backslash here is one in the file.
const char LanguageFile[] =
    "# A language file\r\n"
    "[_main_]\r\n"
    "  name = Ellinika  \r\n"
    "langid=1032\r\n"
    "#about=commented out\r\n"
    "=no key\r\n"
    "url = http://x/?a=b\r\n"
    "about = first \\\r\n"
    "   second\\\r\n"
    " third\r\n"
    "[Messages]\r\n"
    "rc_later=only here\r\n"
    "name=second name\r\n"
    "[]\r\n"
    "[tail]\r\n"
    "cut = ends \\";

TEST(ReadIniFileValue, ReadsOneValueByTheFilesRules) {
  testsupport::TempDir dir;
  const std::string file = dir.File("greek.lng");
  testsupport::WriteFileBytes(file, LanguageFile);
  const struct {
    const char* Section;
    const char* Key;
    const char* Expected;
  } cases[] = {
      {"_main_", "name", "Ellinika"},
      {"_MAIN_", "NAME", "Ellinika"},               // section and key ignore case
      {"_main_", "langid", "1032"},
      {"_main_", "url", "http://x/?a=b"},           // only the first "=" splits
      {"_main_", "about", "first secondthird"},     // continued lines, each trimmed
      {"_main_", "rc_later", "default"},            // in a later section only
      {"Messages", "name", "second name"},
      {"Messages", "#about", "default"},
      {"tail", "cut", "ends "},                     // continuation cut off by the end
      {"missing", "name", "default"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Utils::ReadIniFileValue(file, c.Section, c.Key, "default"), c.Expected)
        << c.Section << "/" << c.Key;
}

TEST(ReadIniFileValue, MissingFileGivesTheDefault) {
  testsupport::TempDir dir;
  EXPECT_EQ(Utils::ReadIniFileValue(dir.File("none.lng"), "_main_", "name", "dflt"), "dflt");
}

} // namespace
