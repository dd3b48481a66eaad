/*
 * Writes files with known bytes into a temporary directory and reads them through TTextReader,
 * checking how lines are split, how buffer boundaries are crossed and how opening behaves.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/TextFile.h"
#include "tests/TestSupport.h"

namespace {

// Also checks that the end is stable: once ReadLine has returned false, Eof holds and a further
// call fails again.
std::vector<std::string> Lines(const std::string& path) {
  TTextReader r(path);
  std::vector<std::string> lines;
  std::string line;
  while (r.ReadLine(line)) lines.push_back(line);
  EXPECT_TRUE(r.Eof());
  EXPECT_FALSE(r.ReadLine(line));
  return lines;
}

// Only LF ends a line, and one CR directly before it is dropped. A final LF adds no empty line.
TEST(TextFile, LineEndsOfEveryKind) {
  using L = std::vector<std::string>;
  struct {
    const char* Name;
    std::string Bytes;
    L Expected;
  } cases[] = {
      {"empty", "", {}},
      {"lf", "a\nbb\n", {"a", "bb"}},
      {"crlf", "a\r\nbb\r\n", {"a", "bb"}},
      {"no final end", "a\r\nbb", {"a", "bb"}},
      {"empty lines", "\n\r\n\nx", {"", "", "", "x"}},
      {"lone cr is text", "a\rb\nc\r", {"a\rb", "c\r"}},
  };
  testsupport::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    testsupport::WriteFileBytes(dir.File("t.txt"), c.Bytes);
    EXPECT_EQ(Lines(dir.File("t.txt")), c.Expected);
  }
}

TEST(TextFile, LongLinesAndCrLfAcrossTheBuffer) {
  testsupport::TempDir dir;
  std::string longLine(200000, 'x');
  // The CR sits at offset 65535 and its LF at 65536, so the pair must be joined across two reads.
  std::string first(65535, 'y'); // its CR is the last byte of the first buffer
  testsupport::WriteFileBytes(dir.File("t.txt"), first + "\r\n" + longLine + "\r\nend");
  EXPECT_EQ(Lines(dir.File("t.txt")), (std::vector<std::string>{first, longLine, "end"}));
}

TEST(TextFile, ReadsWhileOthersWriteAndFailsClearlyWhenMissing) {
  testsupport::TempDir dir;
  std::string name = dir.File("shared.txt");
  // The writer stays open throughout, so the reader's own share mode must tolerate it.
  TFileStream writer(name, fmCreate | fmShareDenyNone);
  writer.WriteBytes("one\ntwo\n");
  TTextReader r(name);
  std::string line;
  ASSERT_TRUE(r.ReadLine(line));
  EXPECT_EQ(line, "one");
  EXPECT_THROW(TTextReader(dir.File("missing.txt")), EFOpenError);
}

} // namespace
