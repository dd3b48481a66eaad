/*
 * Checks how a command line is cut into parameters and what the running test program reports about
 * itself. The splitting cases need no process state, while the second test compares the program's
 * name, folder, parameters and environment with each other, as their values differ from run to
 * run.
 */
#include <gtest/gtest.h>

#include "platform/rtl/Files.h"
#include "platform/rtl/Process.h"

namespace {

using Params = std::vector<std::string>;

TEST(Process, CommandLineSplitsAtBlanksOutsideQuotes) {
  struct {
    const char* Line;
    Params Expected;
  } cases[] = {
      {"", {}},
      {"  lexaro.exe   -minimized ", {"lexaro.exe", "-minimized"}},
      {"\"C:\\Program Files\\Lexaro\\lexaro.exe\" -minimized", {"C:\\Program Files\\Lexaro\\lexaro.exe", "-minimized"}},
      // A backslash is an ordinary character: a quoted folder keeps its final one.
      {"upd.exe 123 \"C:\\dir\\\" \"setup.exe /S nouser\"", {"upd.exe", "123", "C:\\dir\\", "setup.exe /S nouser"}},
      {"a\"b c\"d e", {"ab cd", "e"}},
      {"a \"\" b", {"a", "b"}},
      {"a\tb\r\nc", {"a", "b", "c"}},
      {"a \"unterminated b", {"a", "unterminated b"}},
  };
  for (const auto& c : cases) {
    // Adds the input line to a failure's output, since the cases share one expectation.
    SCOPED_TRACE(c.Line);
    EXPECT_EQ(SplitCommandLine(c.Line), c.Expected);
  }
}

TEST(Process, ProgramNameAndParameters) {
  std::string exe = ParamStr(0);
  EXPECT_EQ(exe, ExeName());
  EXPECT_TRUE(FileExists(exe));
  EXPECT_EQ(ExePath(), ExtractFilePath(exe));
  EXPECT_GE(ParamCount(), 0);
  // Index 0 is the program, so ParamCount() is the last valid index; one past it and -1 both give
  // an empty string.
  EXPECT_EQ(ParamStr(ParamCount() + 1), "");
  EXPECT_EQ(ParamStr(-1), "");
  EXPECT_FALSE(GetEnvironmentVariable("PATH").empty());
  EXPECT_EQ(GetEnvironmentVariable("LEXARO_SURELY_NOT_SET_42"), "");
}

} // namespace
