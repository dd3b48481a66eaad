/*
 * Tests the page layer of a container: the header and its fallback copy, page checksums, partial
 * writes and failed reads. Pages are numbered from 0, and page 0 belongs to the header, so the
 * tests add pages before they write or read one. The size passed to WritePage and ReadPage decides
 * how much data takes part: -1 stands for the full data area, and 0 on a write touches the page
 * header alone. Several tests rely on that last form to put a chosen header over data already
 * stored.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "db/container/ESFCBytes.h"
#include "db/container/ESFCCodec.h"
#include "db/container/ESFCPageFile.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"
#include "tests/TestSupport.h"

using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

namespace {

// The loop variable is unsigned so that bytes from 0x80 up do not become negative table indexes.
std::string PageHex(const std::string& bytes) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (unsigned char c : bytes) {
    s += d[c >> 4];
    s += d[c & 15];
  }
  return s;
}

TEST(ESFCPageFile, NewContainerIsPartHeaderAndHeader) {
  TempDir dir;
  { TPageFileManager pf(dir.File("new.edb"), ESFCCreateMode, "", "", "", false, 4, 16); }
  std::string bytes = ReadFileBytes(dir.File("new.edb"));
  // 280 bytes of part header plus 256 of container header; no page data exists yet.
  ASSERT_EQ(bytes.size(), 536u);
  // The expected checksum can be worked out by hand from the words after it: 00000040, 00100000
  // and 10000000 combine to 10100040, while the two words 01000000 (first extent page and page
  // count) cancel each other.
  std::string header = bytes.substr(280);
  // signature, XOR checksum, version, page size, extent, first extent page,
  // five zero counters, page count 1; password block, flag and the rest zero.
  EXPECT_EQ(PageHex(header.substr(0, 52)),
            "414153465353474e" "10100040" "00000040" "00100000" "10000000" "01000000"
            "00000000" "00000000" "00000000" "00000000" "00000000" "01000000");
  EXPECT_EQ(header.substr(52), std::string(204, '\0'));
}

TEST(ESFCPageFile, CorruptHeaderIsRefused) {
  TempDir dir;
  std::string name = dir.File("c.edb");
  { TPageFileManager pf(name, ESFCCreateMode, "", "", "", false, 4, 16); }
  std::string good = ReadFileBytes(name);
  // Offsets within the header: 12 is in the version, 48 in the page count and 255 is the last
  // byte, which shows that the checksum reaches over the zero tail too. A container just created
  // ends after its single header, so there is no copy to fall back on.
  for (size_t at : {280u + 12u, 280u + 48u, 280u + 255u}) {
    std::string bad = good;
    bad[at] ^= 0x01;
    WriteFileBytes(name, bad);
    try {
      TPageFileManager pf(name, 2, "", "", "", false, 4, 16);
      ADD_FAILURE() << "opened with byte " << at << " flipped";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "TESingleFileStore.LoadHeader - Invalid ESFC file, header is corrupted.");
    }
  }
}

TEST(ESFCPageFile, TornHeaderFallsBackToItsCopy) {
  TempDir dir;
  std::string name = dir.File("t.edb");
  {
    TPageFileManager pf(name, ESFCCreateMode, "", "", "", false, 4, 16);
    // Pages are added first because a new container has no room for a second header. The count of
    // 4 expected below is these three plus page 0.
    ASSERT_TRUE(pf.AddPages(3));
  }
  std::string bytes = ReadFileBytes(name);
  bytes[280 + 100] ^= 0x55; // the first copy is damaged
  WriteFileBytes(name, bytes);
  TPageFileManager pf(name, 2, "", "", "", false, 4, 16);
  EXPECT_EQ(pf.PageCount(), 4);
}

struct TChecksumCase {
  uint8_t Kind;
  int DataSize;
};

class ESFCPageChecksum : public testing::TestWithParam<TChecksumCase> {};

TEST_P(ESFCPageChecksum, WrittenPagesReadBackAndDamageIsFound) {
  TempDir dir;
  TPageFileManager pf(dir.File("p.edb"), ESFCCreateMode, "", "", "", false, 1, 4);
  ASSERT_TRUE(pf.AddPages(4));
  TESFCPage page = pf.NewPage();
  for (size_t i = 0; i < page.Data.size(); ++i) page.Data[i] = uint8_t(i * 7 + 1);
  page.Kind = pkFileData;
  page.ChecksumKind = GetParam().Kind;
  page.Link = 3;
  // The test never sets a checksum itself; a full write works it out from the data and stores it
  // in the page header.
  ASSERT_TRUE(pf.WritePage(page, 2, GetParam().DataSize, ""));
  TESFCPage back = pf.NewPage();
  ASSERT_TRUE(pf.ReadPage(back, 2, GetParam().DataSize, "", false));
  EXPECT_EQ(back.Link, 3);
  EXPECT_EQ(back.Kind, pkFileData);
  // Compares just the bytes that were asked for; with a size of 100 the rest of the data area is
  // not part of the promise.
  EXPECT_TRUE(std::equal(back.Data.begin(), back.Data.begin() + GetParam().DataSize, page.Data.begin()));
  // Flip a byte that the checksum covers.
  TESFCPage flipped = page;
  flipped.Data[0] ^= 0xFF;
  // The order of the next writes matters. The full write stores the changed data with a checksum
  // that matches it, and the header-only write then puts the old checksum back. The other way
  // round, the full write would replace the old checksum and the read would pass.
  uint32_t keep = page.Checksum;
  ASSERT_TRUE(pf.WritePage(flipped, 2, GetParam().DataSize, ""));
  flipped.Checksum = keep;
  ASSERT_TRUE(pf.WritePage(flipped, 2, 0, "")); // header only: the old checksum over new data
  bool ok = pf.ReadPage(back, 2, GetParam().DataSize, "", false);
  if (GetParam().Kind <= 1) {
    EXPECT_FALSE(ok);
    EXPECT_EQ(pf.LastError(), esfcChecksumMismatch);
  } else {
    EXPECT_TRUE(ok); // unknown checksum kinds always pass
  }
}

// 102 leaves two bytes after the last whole 32-bit word, which the XOR of kind 0 skips; 992 is the
// whole data area of a 1 KB page, 1024 less a 32-byte page header. Kind 2 stands for an unknown
// kind.
INSTANTIATE_TEST_SUITE_P(Kinds, ESFCPageChecksum,
                         testing::Values(TChecksumCase{0, 100}, TChecksumCase{0, 102}, TChecksumCase{0, 992},
                                         TChecksumCase{1, 992}, TChecksumCase{2, 992}));

TEST(ESFCPageFile, ChecksumKindsCoverWhatTheySay) {
  uint8_t data[102];
  for (int i = 0; i < 102; ++i) data[i] = uint8_t(i + 1);
  uint32_t x = 0;
  for (int i = 0; i < 100; i += 4) x ^= esfc::GetU32(data + i);
  EXPECT_EQ(esfc::PageChecksum(0, data, 100), x);
  EXPECT_EQ(esfc::PageChecksum(0, data, 102), x); // trailing bytes are not covered
  // 0xBB3D is the usual check value of CRC-16/ARC for the digits 1 to 9.
  EXPECT_EQ(esfc::Crc16(reinterpret_cast<const uint8_t*>("123456789"), 9), 0xBB3D);
  EXPECT_EQ(esfc::PageChecksum(2, data, 100), 0u);
}

TEST(ESFCPageFile, HeaderOnlyWriteKeepsData) {
  TempDir dir;
  TPageFileManager pf(dir.File("h.edb"), ESFCCreateMode, "", "", "", false, 1, 4);
  ASSERT_TRUE(pf.AddPages(2));
  TESFCPage page = pf.NewPage();
  page.Data[5] = 42;
  ASSERT_TRUE(pf.WritePage(page, 1, -1, ""));
  TESFCPage header = pf.NewPage();
  header.Link = 77;
  // A header-only write stores the checksum it is given, so the one belonging to the data already
  // on disk has to be carried over.
  header.Checksum = page.Checksum;
  ASSERT_TRUE(pf.WritePage(header, 1, 0, ""));
  TESFCPage back = pf.NewPage();
  ASSERT_TRUE(pf.ReadPage(back, 1, -1, "", false));
  EXPECT_EQ(back.Link, 77);
  EXPECT_EQ(back.Data[5], 42);
}

TEST(ESFCPageFile, ShortReadsReportAndNeverHandOutOldBytes) {
  TempDir dir;
  TPageFileManager pf(dir.File("s.edb"), ESFCCreateMode, "", "", "", false, 1, 4);
  ASSERT_TRUE(pf.AddPages(2));
  TESFCPage page = pf.NewPage();
  std::fill(page.Data.begin(), page.Data.end(), 0xAB); // what a careless reader would hand out
  // Two added pages make the valid numbers 0 to 2. The zero expected below shows that a failed
  // read clears the buffer.
  EXPECT_FALSE(pf.ReadPage(page, 5, -1, "", false)); // beyond the end
  EXPECT_EQ(pf.LastError(), esfcPageHeaderRead);
  EXPECT_EQ(page.Data[0], 0);
  std::fill(page.Data.begin(), page.Data.end(), 0xAB);
  EXPECT_FALSE(pf.ReadPage(page, 0, -1, "", false)); // page 0 is the header, never a page
  EXPECT_EQ(page.Data[10], 0);
}

TEST(ESFCPageFile, RejectsBadGeometry) {
  TempDir dir;
  EXPECT_THROW(TPageFileManager(dir.File("g.edb"), ESFCCreateMode, "", "", "", false, 0, 16), Exception);
  EXPECT_THROW(TPageFileManager(dir.File("g.edb"), ESFCCreateMode, "", "", "", false, 4, 0), Exception);
  // Mode 2 opens an existing container and does not create one.
  EXPECT_THROW(TPageFileManager(dir.File("missing.edb"), 2, "", "", "", false, 4, 16), Exception);
}

} // namespace

namespace {

TEST(ESFCPageFile, FreeSpaceQueryKeepsTheCurrentFolder) {
  TempDir dir;
  ASSERT_TRUE(ForceDirectories(dir.File("elsewhere")));
  std::string original = GetCurrentDir();
  ASSERT_TRUE(SetCurrentDir(dir.File("elsewhere")));
  // Asks the system for the folder again instead of using the path passed in, since the two may be
  // spelled differently.
  std::string before = GetCurrentDir();
  {
    TPageFileManager pf(dir.File("f.edb"), ESFCCreateMode, "", "", "", false, 4, 16);
    EXPECT_GT(pf.GetFreeSpace(), 0);
  }
  EXPECT_EQ(GetCurrentDir(), before);
  // The current folder belongs to the whole process: later tests would inherit it, and Windows
  // does not remove a folder that is still current when the TempDir is cleaned up.
  SetCurrentDir(original);
}

} // namespace
