// Index files: byte-exact against a separate straightforward computation for
// every kind, encoding and line-end style and for awkward files; the
// staleness rules; the buffered reader's push-back.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "core/modules/ModuleIndex.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FileDates.h"
#include "platform/rtl/FileIO.h"
#include "platform/rtl/Files.h"
#include "tests/TestSupport.h"
#include "tests/core/modules/ModuleGenerator.h"

using namespace testmodules;

namespace {

void Put16(std::string& s, unsigned v) {
  s += char(v & 0xFF);
  s += char((v >> 8) & 0xFF);
}
void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

// The index of a module's bytes, worked out directly from the file layout:
// find the mark, walk the units, note each line's start and length.
std::string ExpectedIndex(const std::string& bytes, int32_t time) {
  const auto b = [&](size_t i) { return unsigned(uint8_t(bytes[i])); };
  size_t start = 0, unit = 1;
  bool bigEndian = false;
  if (bytes.size() >= 2 && b(0) == 0xFF && b(1) == 0xFE) start = 2, unit = 2;
  else if (bytes.size() >= 2 && b(0) == 0xFE && b(1) == 0xFF) start = 2, unit = 2, bigEndian = true;
  else if (bytes.size() >= 3 && b(0) == 0xEF && b(1) == 0xBB && b(2) == 0xBF) start = 3;
  const auto unitAt = [&](size_t i) {
    if (unit == 1) return b(i);
    return bigEndian ? (b(i) << 8 | b(i + 1)) : (b(i + 1) << 8 | b(i));
  };
  const auto capped = [](size_t n) { return unsigned(n > 65535 ? 65535 : n); };

  std::string index(1000, '\0');
  index[0] = 4;
  index[1] = start > 0 ? 1 : 0;
  index[2] = char(0xE8); // 1000
  index[3] = 3;
  std::string size;
  Put32(size, uint32_t(bytes.size()));
  index.replace(6, 4, size);
  std::string t;
  Put32(t, uint32_t(time));
  index.replace(10, 4, t);

  Put32(index, uint32_t(start));
  size_t lineStart = start;
  for (size_t i = start; i + unit <= bytes.size(); i += unit) {
    if (unitAt(i) != 10) continue;
    const bool cr = i >= start + unit && unitAt(i - unit) == 13;
    const size_t endSize = cr ? 2 * unit : unit;
    Put16(index, capped(i + unit - lineStart - endSize));
    lineStart = i + unit;
    Put32(index, uint32_t(lineStart));
  }
  Put16(index, capped(bytes.size() - lineStart));
  return index;
}

int32_t DosTime(int year, int month, int day, int hour, int minute) {
  return int32_t(uint32_t((year - 1980) << 9 | month << 5 | day) << 16 | uint32_t(hour << 11 | minute << 5));
}

class ModuleIndexTest : public ::testing::Test {
protected:
  // Builds the index of bytes and compares it with the expected one.
  void CheckIndex(const std::string& bytes, const std::string& what) {
    const std::string path = FDir.File("m.ont");
    testsupport::WriteFileBytes(path, bytes);
    TIndexHeader header;
    BuildModuleIndex(path, header);
    const std::string actual = testsupport::ReadFileBytes(path + ".idx");
    const std::string expected = ExpectedIndex(bytes, FileAge(path));
    ASSERT_EQ(expected.size(), actual.size()) << what;
    EXPECT_TRUE(expected == actual) << what;
    EXPECT_EQ(4, header.Format);
    EXPECT_EQ(uint32_t(bytes.size()), header.ModuleSize);
    EXPECT_EQ(FileAge(path), header.ModuleTime);
    // What the builder writes is never taken for a damaged index.
    EXPECT_FALSE(IndexIsStale(path)) << what;
  }
  testsupport::TempDir FDir;
};

TEST_F(ModuleIndexTest, EveryKindEncodingAndLineEndMatchesTheFileLayout) {
  for (ModuleKind kind : {mkOldTestament, mkNewTestament, mkWholeBible})
    for (TEncoding enc : {enAnsi, enUtf8, enUtf16LE, enUtf16BE})
      for (bool crlf : {false, true}) {
        TModuleLayout layout;
        layout.Kind = kind;
        layout.Encoding = enc;
        layout.CrLf = crlf;
        layout.Info = {L"short.title=Test", L"about=first\\", L"second"};
        const std::string bytes = ModuleBytes(layout);
        CheckIndex(bytes, std::string(KindExtension(kind)) + " " + EncodingName(enc) + (crlf ? " crlf" : " lf"));
        // k line ends give k + 1 lines.
        const size_t lineEnds = size_t(ModuleVerseLines(kind)) + layout.Info.size();
        EXPECT_EQ(1000 + 4 + 6 * lineEnds + 2, size_t(FileSize(FDir.File("m.ont.idx"))));
      }
}

TEST_F(ModuleIndexTest, AwkwardFilesMatchTheFileLayout) {
  const std::string longLine(70000, 'a');
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty file", ""},
      {"only LF", "\n"},
      {"first line empty", "\nabc\n"},
      {"no final line end", "abc\ndef"},
      {"CR without LF stays in the line", "a\rb\n"},
      {"CR LF lines", "a\r\n\r\nbc\r\n"},
      {"FF then not FE is 8-bit from byte 0", "\xFF" "abc\n"},
      {"lone FF", "\xFF"},
      {"EF BB without BF", "\xEF\xBB" "x\n"},
      {"EF BB at the end", "\xEF\xBB"},
      {"FE then not FF", "\xFE" "a\n"},
      {"UTF-8 mark only", "\xEF\xBB\xBF"},
      {"UTF-8 mark, first line empty", "\xEF\xBB\xBF\nx"},
      {"UTF-16 LE with odd last byte", std::string("\xFF\xFE" "a\0\n\0b", 7)},
      {"UTF-16 BE CR LF", std::string("\xFE\xFF\0a\0\r\0\n\0b", 10)},
      {"UTF-16 LE: byte 0A of another unit is no line end", std::string("\xFF\xFE\x0A\x01\n\0", 6)},
      {"lines longer than 65535 bytes", longLine + "\n" + std::string(65536, 'b')},
      {"line end across the 4 KB buffer", std::string(4095, 'c') + "\r\n" + std::string(5000, 'd') + "\n"},
      {"UTF-8 without a mark is 8-bit from byte 0", "caf\xC3\xA9\r\n\xE4\xB8\xAD\n"},
      {"CR CR LF drops only one CR", "a\r\r\nb"},
      {"LF CR: the CR starts the next line", "a\n\rb\n"},
      {"UTF-16 BE: 0A and 0D bytes inside units", std::string("\xFE\xFF\x0A\x0D\x0D\x0A\0\n\x0A\0", 10)},
  };
  for (const auto& c : cases) CheckIndex(c.bytes, c.what);
}

TEST_F(ModuleIndexTest, RealModulesMatchTheFileLayout) {
  // 8-bit with LF, UTF-8 with a mark and CR LF, UTF-16 little-endian.
  for (const char* name : {"kjv.ont", "kjvs.ont", "rv1909.nt"}) {
    const std::string source = testsupport::TestDataPath(std::string("modules/") + name);
    ASSERT_FALSE(source.empty());
    CheckIndex(testsupport::ReadFileBytes(source), name);
  }
}

TEST_F(ModuleIndexTest, LongLinesAreCappedIncludingTheLast) {
  const std::string path = FDir.File("m.ot");
  testsupport::WriteFileBytes(path, std::string(70000, 'a') + "\n" + std::string(65536, 'b'));
  TIndexHeader header;
  BuildModuleIndex(path, header);
  const std::string index = testsupport::ReadFileBytes(path + ".idx");
  ASSERT_EQ(size_t(1012), index.size());
  EXPECT_EQ("\xFF\xFF", index.substr(1004, 2)); // the first line
  EXPECT_EQ("\xFF\xFF", index.substr(1010, 2)); // the last line, 65536 bytes
}

TEST_F(ModuleIndexTest, SameTextGivesTheSameLineLengthsInEveryStyle) {
  // Lengths are in bytes of the encoding: equal for LF and CR LF, twice as
  // long in UTF-16.
  const auto lengths = [&](TEncoding enc, bool crlf) {
    TModuleLayout layout;
    layout.Kind = mkNewTestament;
    layout.Encoding = enc;
    layout.CrLf = crlf;
    layout.Text = [](int v) { return L"verse " + std::to_wstring(v); };
    const std::string path = WriteModule(FDir.File(std::string("s") + EncodingName(enc) + (crlf ? "c" : "l") + ".nt"), layout);
    TIndexHeader header;
    BuildModuleIndex(path, header);
    const std::string index = testsupport::ReadFileBytes(path + ".idx");
    std::vector<int> result;
    for (size_t pos = 1004; pos + 2 <= index.size(); pos += 6)
      result.push_back(uint8_t(index[pos]) | uint8_t(index[pos + 1]) << 8);
    return result;
  };
  const std::vector<int> lf = lengths(enAnsi, false);
  EXPECT_EQ(lf, lengths(enAnsi, true));
  std::vector<int> doubled = lf;
  for (int& n : doubled) n *= 2;
  EXPECT_EQ(doubled, lengths(enUtf16BE, true));
  EXPECT_EQ(doubled, lengths(enUtf16LE, false));
}

TEST_F(ModuleIndexTest, StalenessFollowsSizeTimeAndHeader) {
  const std::string path = FDir.File("m.ot");
  const std::string index = path + ".idx";
  testsupport::WriteFileBytes(path, "one\ntwo\n");
  ASSERT_TRUE(FileSetDate(path, DosTime(2020, 1, 2, 10, 0)));
  EXPECT_TRUE(IndexIsStale(path)) << "no index";
  TIndexHeader header;
  BuildModuleIndex(path, header);
  EXPECT_FALSE(IndexIsStale(path)) << "fresh index";

  // Touching only the index changes nothing.
  ASSERT_TRUE(FileSetDate(index, DosTime(2021, 5, 6, 7, 8)));
  EXPECT_FALSE(IndexIsStale(path));

  // The module's time alone.
  ASSERT_TRUE(FileSetDate(path, DosTime(2020, 1, 2, 10, 2)));
  EXPECT_TRUE(IndexIsStale(path)) << "module time changed";
  BuildModuleIndex(path, header);
  EXPECT_FALSE(IndexIsStale(path));

  // The module's size alone (time put back).
  testsupport::WriteFileBytes(path, "one\ntwo\nthree\n");
  ASSERT_TRUE(FileSetDate(path, DosTime(2020, 1, 2, 10, 2)));
  EXPECT_TRUE(IndexIsStale(path)) << "module size changed";
  BuildModuleIndex(path, header);

  const std::string good = testsupport::ReadFileBytes(index);
  const auto patched = [&](size_t at, const std::string& bytes) {
    std::string s = good;
    s.replace(at, bytes.size(), bytes);
    return s;
  };
  const struct {
    const char* what;
    std::string bytes;
    bool stale;
  } cases[] = {
      {"as built", good, false},
      {"format 3", patched(0, "\x03"), true},
      {"format 5", patched(0, "\x05"), true},
      {"table offset 999", patched(2, std::string("\xE7\x03\0\0", 4)), true},
      {"Unicode flag plays no part", patched(1, "\x01"), false},
      {"first line's offset past the line's start", patched(1000, "\x07"), true},
      {"999 bytes", good.substr(0, 999), true},
      {"1000 bytes: no line table", good.substr(0, 1000), true},
      {"28 bytes", good.substr(0, 28), true},
      {"empty", "", true},
  };
  for (const auto& c : cases) {
    testsupport::WriteFileBytes(index, c.bytes);
    EXPECT_EQ(c.stale, IndexIsStale(path)) << c.what;
  }
  DeleteFile(index);
  CreateDir(index); // a folder in the index's place
  EXPECT_TRUE(IndexIsStale(path)) << "folder";
  RemoveDir(index);
}

TEST_F(ModuleIndexTest, ALineTableThatDoesNotFitTheModuleIsStale) {
  // A sound header over a damaged table would show verses empty or cut for
  // good; each damage must make the index stale, so that the start builds it
  // again. Every encoding's unit and mark, and both line ends.
  const struct {
    TEncoding Encoding;
    bool CrLf;
  } texts[] = {{enAnsi, false}, {enUtf8, true}, {enUtf16LE, true}, {enUtf16BE, false}};
  for (const auto& text : texts) {
    SCOPED_TRACE(std::string(EncodingName(text.Encoding)) + (text.CrLf ? " crlf" : " lf"));
    TModuleLayout layout;
    layout.Kind = mkNewTestament;
    layout.Encoding = text.Encoding;
    layout.CrLf = text.CrLf;
    // Few enough lines that a start looks at every line start in the module.
    layout.Lines = 40;
    const std::string path = WriteModule(FDir.File("d.nt"), layout);
    const std::string moduleBytes = testsupport::ReadFileBytes(path);
    const std::string index = path + ".idx";
    TIndexHeader header;
    BuildModuleIndex(path, header);
    const std::string good = testsupport::ReadFileBytes(index);
    ASSERT_FALSE(IndexIsStale(path));

    // The records as the file layout gives them, to be damaged one by one.
    const auto offsetAt = [&](size_t line) { return 1000 + 6 * (line - 1); };
    const auto get32 = [&](const std::string& s, size_t at) {
      return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
             uint32_t(uint8_t(s[at + 3])) << 24;
    };
    const auto with32 = [](std::string s, size_t at, uint32_t v) {
      std::string b;
      Put32(b, v);
      return s.replace(at, 4, b);
    };
    const auto with16 = [](std::string s, size_t at, unsigned v) {
      std::string b;
      Put16(b, v);
      return s.replace(at, 2, b);
    };
    const size_t lines = (good.size() - 1000) / 6;
    const size_t middle = lines / 2;
    const size_t unit = text.Encoding == enUtf16LE || text.Encoding == enUtf16BE ? 2 : 1;
    // Line "middle" starts one unit later and the line before it is one
    // unit longer: the records still follow on, but the start is inside a line.
    std::string shifted = with32(good, offsetAt(middle), get32(good, offsetAt(middle)) + uint32_t(unit));
    const auto length = [&](const std::string& s, size_t line) {
      return unsigned(uint8_t(s[offsetAt(line) + 4])) | unsigned(uint8_t(s[offsetAt(line) + 5])) << 8;
    };
    shifted = with16(shifted, offsetAt(middle - 1) + 4, length(good, middle - 1) + unsigned(unit));
    shifted = with16(shifted, offsetAt(middle) + 4, length(good, middle) - unsigned(unit));
    // Two neighbouring records swapped: out of order.
    std::string swapped = good;
    swapped.replace(offsetAt(middle), 6, good.substr(offsetAt(middle + 1), 6));
    swapped.replace(offsetAt(middle + 1), 6, good.substr(offsetAt(middle), 6));
    // Bytes of a simple generator over a stretch of the table.
    std::string noise = good;
    uint32_t seed = 12345;
    for (size_t i = offsetAt(middle); i < offsetAt(middle) + 60; ++i) {
      seed = seed * 1103515245u + 12345u;
      noise[i] = char(seed >> 16);
    }
    std::string zeroTable = good;
    std::fill(zeroTable.begin() + 1000, zeroTable.end(), '\0');
    const uint32_t mark = get32(good, 1000);
    const struct {
      const char* what;
      std::string bytes;
    } cases[] = {
        {"table cut to its first offset", good.substr(0, 1004)},
        {"table cut inside a record", good.substr(0, offsetAt(middle) + 3)},
        {"table cut after a whole record", good.substr(0, offsetAt(middle))},
        {"last record missing", good.substr(0, good.size() - 6)},
        {"last byte missing", good.substr(0, good.size() - 1)},
        {"table zero-filled", zeroTable},
        {"random bytes inside the table", noise},
        {"an offset past the module's end", with32(good, offsetAt(lines), uint32_t(moduleBytes.size() + 10))},
        {"records out of order", swapped},
        {"first line not after the byte-order mark", with32(good, 1000, mark == 0 ? 1 : 0)},
        {"a line starting inside another", shifted},
        {"last line ending past the module's end", with16(good, offsetAt(lines) + 4, length(good, lines) + 1)},
        {"the table one record longer", good + good.substr(offsetAt(lines), 6)},
    };
    for (const auto& c : cases) {
      testsupport::WriteFileBytes(index, c.bytes);
      EXPECT_TRUE(IndexIsStale(path)) << c.what;
    }
    DeleteFile(index);
  }
}

// A module of the given size whose content is zero except where written; the
// file system keeps such a file sparse, so it costs no disk space.
bool WriteSparse(const std::string& path, int64_t size, const std::vector<std::pair<int64_t, std::string>>& parts) {
  TFileHandle h = FileCreate(path);
  if (h == INVALID_FILE) return false;
  bool ok = FileSetSize(h, size);
  for (const auto& [at, bytes] : parts)
    ok = ok && FileSeek(h, at, 0) == at && FileWrite(h, bytes.data(), int64_t(bytes.size())) == int64_t(bytes.size());
  FileClose(h);
  return ok && FileSize(path) == size;
}

TEST_F(ModuleIndexTest, SizesPast2GBKeepAllTheirBits) {
  // The index stores 32-bit sizes and offsets: a module over 4 GB cannot be
  // indexed and is refused before any scan; one between 2 and 4 GB compares
  // its size without sign trouble.
  const std::string huge = FDir.File("huge.ont");
  if (!WriteSparse(huge, (int64_t(1) << 32) + 10, {{0, "a\n"}})) GTEST_SKIP() << "no sparse files here";
  TIndexHeader header;
  EXPECT_THROW(BuildModuleIndex(huge, header), EReadError);
  EXPECT_FALSE(FileExists(huge + ".idx"));
  EXPECT_TRUE(IndexIsStale(huge));
  // An index whose size field holds the module size cut to 32 bits is stale.
  std::string index(1006, '\0');
  header = TIndexHeader();
  header.Format = 4;
  header.TableOffset = 1000;
  header.ModuleSize = 10;
  header.ModuleTime = FileAge(huge);
  header.Write(reinterpret_cast<uint8_t*>(index.data()));
  testsupport::WriteFileBytes(huge + ".idx", index);
  EXPECT_TRUE(IndexIsStale(huge));
  DeleteFile(huge);

  const std::string big = FDir.File("big.ont");
  const int64_t bigSize = int64_t(3) << 30;
  ASSERT_TRUE(WriteSparse(big, bigSize, {{0, "a\n"}}));
  // The table the builder would write: "a", then one line capped at 65535.
  index.resize(1000);
  Put32(index, 0);
  Put16(index, 1);
  Put32(index, 2);
  Put16(index, 65535);
  header.ModuleSize = uint32_t(bigSize);
  header.ModuleTime = FileAge(big);
  header.Write(reinterpret_cast<uint8_t*>(index.data()));
  testsupport::WriteFileBytes(big + ".idx", index);
  EXPECT_FALSE(IndexIsStale(big));
  DeleteFile(big);
}

TEST_F(ModuleIndexTest, FailedBuildsLeaveNoCurrentIndex) {
  const std::string path = FDir.File("missing.ont");
  TIndexHeader header;
  EXPECT_THROW(BuildModuleIndex(path, header), EFOpenError);
  EXPECT_FALSE(FileExists(path + ".idx"));

  const std::string module = FDir.File("m.ont");
  testsupport::WriteFileBytes(module, "a\n");
  CreateDir(module + ".idx");
  EXPECT_THROW(BuildModuleIndex(module, header), EFCreateError);
  EXPECT_TRUE(IndexIsStale(module));
}

TEST_F(ModuleIndexTest, BufferedReaderPeeksAndPushesBackWithinItsBuffer) {
  const std::string path = FDir.File("b.bin");
  std::string bytes;
  for (int i = 0; i < 5000; ++i) bytes += char(i % 251);
  testsupport::WriteFileBytes(path, bytes);
  TBufFileStream s(path, fmOpenRead | fmShareDenyNone);
  uint8_t b = 0;
  ASSERT_EQ(1, s.ReadByte(b, true));
  EXPECT_EQ(0, b);
  EXPECT_EQ(0, s.Consumed());
  EXPECT_THROW(s.PushBack(1), EInvalidOperation);
  for (int i = 0; i < 4096; ++i) ASSERT_EQ(1, s.ReadByte(b));
  s.PushBack(4096);
  EXPECT_EQ(0, s.Consumed());
  std::string read;
  while (s.ReadByte(b)) read += char(b);
  EXPECT_EQ(bytes, read);
  EXPECT_EQ(5000, s.Consumed());
  EXPECT_EQ(0, s.ReadByte(b));
  // The second buffer holds 904 bytes: pushing back further fails.
  try {
    s.PushBack(905);
    FAIL() << "no exception";
  } catch (const EInvalidOperation& e) {
    EXPECT_EQ("Cannot push back 905 chars to stream", e.Message());
  }
}

} // namespace
