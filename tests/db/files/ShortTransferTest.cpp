// The exact-transfer rules of every table file, shown on a file that can be
// told to move fewer bytes than asked (a full disk, a damaged medium).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "db/files/AbstractFile.h"
#include "platform/rtl/Exceptions.h"

namespace {

class TShortFile : public TAbstractFile {
public:
  TShortFile() : TAbstractFile(nullptr, "short.dat", false, false) {}
  void SetSize(int32_t newSize) override { Data.resize(size_t(newSize)); }
  void Close() override {}
  void Flush() override {}
  void Open(bool) override {}
  int32_t Read(void* buffer, int32_t count) override {
    int32_t n = std::clamp<int32_t>(int32_t(Data.size()) - Pos, 0, std::min(count, Limit));
    if (n > 0) std::memcpy(buffer, Data.data() + Pos, size_t(n));
    Pos += n;
    return n;
  }
  int32_t Seek(int32_t offset, uint16_t origin) override {
    Pos = (origin == 1 ? Pos : origin == 2 ? int32_t(Data.size()) : 0) + offset;
    return Pos;
  }
  int32_t Write(const void* buffer, int32_t count) override {
    int32_t n = std::min(count, Limit);
    if (Data.size() < size_t(Pos + n)) Data.resize(size_t(Pos + n));
    std::memcpy(Data.data() + Pos, buffer, size_t(n));
    Pos += n;
    return n;
  }
  std::string Data;
  int32_t Pos = 0;
  int32_t Limit = 1 << 30; // the most one call moves
};

TEST(ShortTransferTest, ExactTransfersRaiseOnAnyShortCount) {
  TShortFile f;
  f.Limit = 3;
  EXPECT_THROW(f.WriteBuffer("abcd", 4), EWriteError);
  f.Limit = 4;
  f.SetPosition(0);
  f.WriteBuffer("abcd", 4);
  f.Limit = 3;
  f.SetPosition(0);
  char buf[4];
  EXPECT_THROW(f.ReadBuffer(buf, 4), EReadError);
  f.ReadBuffer(buf, 0); // nothing asked, nothing checked
  f.WriteBuffer(nullptr, 0);
}

TEST(ShortTransferTest, CopyStopsAtTheFirstShortChunk) {
  TShortFile src, dst;
  src.Data = std::string(61441, 'q');
  dst.Limit = 61440; // the second chunk (1 byte) fits, a larger one would not
  EXPECT_EQ(dst.CopyFrom(src, 0), 61441);
  EXPECT_EQ(dst.Data, src.Data);
  TShortFile tight;
  tight.Limit = 1000;
  EXPECT_THROW(tight.CopyFrom(src, 0), EWriteError);
}

TEST(ShortTransferTest, PositionedWritesReportShortCounts) {
  TShortFile f;
  f.Limit = 2;
  TdbStorageFile& s = f;
  EXPECT_EQ(s.WriteAt(0, "abcd", 4), 2) << "the write log sees the short count and fails";
  EXPECT_EQ(s.ReadAt(0, nullptr, 0), 0);
}

} // namespace
