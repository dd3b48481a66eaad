/*
 * Tests a byte stream that is stored as one file or as a chain of part files, each opening with a
 * 280-byte part header. The tests work through the stream's own calls and then read the raw files
 * back, so that both the logical content and the layout on disk are pinned. Streams are put in
 * inner blocks where the files must be finished before they are read or opened again.
 */
#include <gtest/gtest.h>

#include "db/container/ESFCHugeFile.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Exceptions.h"
#include "tests/TestSupport.h"
#include "tests/db/container/ContainerTestSupport.h"

using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

namespace {

// Shrinks the result to the count Read returned, so a short read shows up as a length mismatch
// instead of trailing zeros.
std::string ReadAt(TESFCHugeFile& f, int64_t pos, int64_t n) {
  std::string s(size_t(n), '\0');
  f.Seek(0, pos);
  s.resize(size_t(f.Read(&s[0], n)));
  return s;
}

TEST(ESFCHugeFile, NewStreamIsOnePartHeader) {
  TempDir dir;
  {
    TESFCHugeFile f(dir.File("a.edb"), false, true, false, -1);
    ASSERT_TRUE(f.Open(true, true));
    EXPECT_EQ(f.GetSize(), 0);
  }
  std::string bytes = ReadFileBytes(dir.File("a.edb"));
  ASSERT_EQ(bytes.size(), 280u);
  EXPECT_EQ(bytes.substr(0, 8), "AAMVHFSS");
  // The explicit length 8 keeps the zero bytes, which would otherwise end the literal.
  EXPECT_EQ(bytes.substr(8, 8), std::string("\xFF\xFF\xFF\x7F\0\0\0\0", 8));
  EXPECT_EQ(bytes.substr(16), std::string(264, '\0'));
}

TEST(ESFCHugeFile, ReadsAndWritesAroundTheEnd) {
  TempDir dir;
  TESFCHugeFile f(dir.File("a.edb"), false, true, false, -1);
  ASSERT_TRUE(f.Open(true, true));
  f.Seek(0, 10);
  EXPECT_EQ(f.Write("xyz", 3), 3); // beyond the end: the gap is filled first
  EXPECT_EQ(f.GetSize(), 13);
  EXPECT_EQ(ReadAt(f, 0, 13), std::string(10, '\0') + "xyz");
  f.Seek(0, 13);
  char c;
  EXPECT_EQ(f.Read(&c, 1), 0);
  // Position 13 equals the size and reads 0 bytes; 14 lies past it, where the seek still succeeds
  // and the read raises.
  f.Seek(0, 14);
  EXPECT_THROW(f.Read(&c, 1), EReadError);
  EXPECT_THROW(f.Seek(0, -1), Exception);
}

TEST(ESFCHugeFile, SpreadsOverPartsAndRenamesTheChain) {
  TempDir dir;
  std::string data = containertest::Pattern(1, 1000);
  {
    // The limit counts the part header: 680 bytes leave 400 for data, so 1000 bytes split into
    // 400, 400 and 200.
    TESFCHugeFile f(dir.File("notes.edb"), false, true, false, 280 + 400);
    ASSERT_TRUE(f.Open(true, true));
    ASSERT_EQ(f.Write(data.data(), 1000), 1000);
    EXPECT_EQ(f.PartCount(), 3u);
  }
  EXPECT_EQ(ReadFileBytes(dir.File("notes.edb")).substr(16, 10), std::string("notes.edb1") );
  {
    TESFCHugeFile f(dir.File("notes.edb"), false, true, false, -1);
    ASSERT_TRUE(f.Open(false, false));
    EXPECT_EQ(f.GetSize(), 1000);
    EXPECT_EQ(ReadAt(f, 0, 1000), data);
    f.Close();
    ASSERT_TRUE(f.RenameFile(dir.File("user.edb")));
  }
  EXPECT_FALSE(FileExists(dir.File("notes.edb")));
  EXPECT_TRUE(FileExists(dir.File("user.edb2")));
  // Offset 16 of a part names the next one, so renaming must rewrite these links as well as the
  // files, or the reopened chain would look for notes.edb2.
  EXPECT_EQ(ReadFileBytes(dir.File("user.edb1")).substr(16, 9), std::string("user.edb2"));
  TESFCHugeFile f(dir.File("user.edb"), false, true, false, -1);
  ASSERT_TRUE(f.Open(false, false));
  EXPECT_EQ(ReadAt(f, 0, 1000), data);
  // 300 bytes fit into the 400 of the first part.
  f.SetSize(300); // shrinking drops the parts past the new end
  EXPECT_EQ(f.PartCount(), 1u);
  f.Close();
  EXPECT_FALSE(FileExists(dir.File("user.edb1")));
  EXPECT_TRUE(f.DeleteAllParts());
  EXPECT_FALSE(FileExists(dir.File("user.edb")));
}

TEST(ESFCHugeFile, FindsAContainerAppendedToAnotherFile) {
  TempDir dir;
  {
    TESFCHugeFile f(dir.File("c.edb"), false, true, false, -1);
    ASSERT_TRUE(f.Open(true, true));
    std::string body = "AASFSSGN" + std::string(300, 'x');
    f.Write(body.data(), int64_t(body.size()));
  }
  // Holds the first four letters of the signature AAMVHFSS, so a search that settles for a partial
  // match would report the wrong offset.
  std::string prefix = "some program bytes AAMV not a header";
  WriteFileBytes(dir.File("joined.exe"), prefix + ReadFileBytes(dir.File("c.edb")));
  TESFCHugeFile f(dir.File("joined.exe"), true, false, false, -1);
  ASSERT_TRUE(f.Open(false, false));
  EXPECT_EQ(f.HeaderOffset(), int64_t(prefix.size()));
  EXPECT_EQ(f.GetSize(), 308);
  EXPECT_EQ(ReadAt(f, 0, 8), "AASFSSGN");
}

TEST(ESFCHugeFile, MovesToMemoryAndBackUnchanged) {
  TempDir dir;
  std::string data = containertest::Pattern(2, 3000);
  TESFCHugeFile f(dir.File("m.edb"), false, false, false, 280 + 1024);
  ASSERT_TRUE(f.Open(true, true));
  f.Write(data.data(), 3000);
  // Parts hold 1304 - 280 = 1024 data bytes, so 3000 bytes make three parts; only the first 1304
  // bytes of this string are compared below.
  std::string before = ReadFileBytes(dir.File("m.edb")) + ReadFileBytes(dir.File("m.edb1"));
  f.SetInMemory(true);
  f.Seek(0, 0);
  f.Write("ABC", 3);
  EXPECT_EQ(ReadFileBytes(dir.File("m.edb")), before.substr(0, 1304)); // disk untouched while in memory
  f.SetInMemory(false);
  EXPECT_EQ(ReadAt(f, 0, 3000), "ABC" + data.substr(3));
  EXPECT_EQ(ReadFileBytes(dir.File("m.edb")).substr(280, 3), "ABC");
}

} // namespace
