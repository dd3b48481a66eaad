// Every message the reader's windows ask the language file for by a fixed
// key is in the English language file: a missing key shows "..." in place
// of a menu item's or a box's text.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "tests/TestSupport.h"

namespace {

TEST(LanguageKeys, EveryKeyTheReaderAsksForIsInTheEnglishFile) {
  const std::string language = testsupport::ReadFileBytes(testsupport::SourcePath("resources/english.lng"));
  ASSERT_FALSE(language.empty());
  std::set<std::string> defined;
  const std::regex definition(R"((?:^|\n)(rc_[A-Za-z0-9_]+)=)");
  for (auto it = std::sregex_iterator(language.begin(), language.end(), definition); it != std::sregex_iterator(); ++it)
    defined.insert((*it)[1]);
  const std::regex use(R"re(LangMessage\("(rc_[A-Za-z0-9_]+)"\))re");
  std::set<std::string> missing;
  int files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(testsupport::SourcePath("ui"))) {
    if (entry.path().extension() != ".cpp") continue;
    ++files;
    const std::string source = testsupport::ReadFileBytes(entry.path().string());
    for (auto it = std::sregex_iterator(source.begin(), source.end(), use); it != std::sregex_iterator(); ++it)
      if (!defined.count((*it)[1])) missing.insert(entry.path().filename().string() + ": " + std::string((*it)[1]));
  }
  EXPECT_GT(files, 20);
  std::string list;
  for (const std::string& m : missing) list += m + "\n";
  EXPECT_TRUE(missing.empty()) << list;
}

} // namespace
