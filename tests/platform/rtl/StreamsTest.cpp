/*
 * Checks the stream classes over memory, strings, files and module resources against one contract.
 * Plain Read and Write report a short transfer by their count, while the buffer calls and the
 * typed reads turn it into an exception. Most tests write, set the position back and read again,
 * because reading and writing share one position. Memory contents are also compared directly,
 * without going through that position. File tests work in a temporary folder that is declared
 * first and so outlives the streams opened in it.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <vector>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "tests/TestSupport.h"

namespace {

// A memory stream that moves at most Limit bytes per call, like a file at
// its end or a full disk.
class TShortStream : public TMemoryStream {
public:
  // Unlimited at first, so a test can fill the stream normally and lower the limit afterwards.
  int64_t Limit = INT64_MAX;
  int64_t Read(void* buffer, int64_t count) override { return TMemoryStream::Read(buffer, std::min(count, Limit)); }
  int64_t Write(const void* buffer, int64_t count) override {
    return TMemoryStream::Write(buffer, std::min(count, Limit));
  }
};

// The i * 7 part alone would repeat every 256 bytes; i / 251 shifts it as it goes, so data taken
// from a wrong offset is very likely to differ.
std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 7 + i / 251);
  return s;
}

// Takes the whole memory whatever the position is, and passes the size so that zero bytes do not
// end the string.
std::string Contents(TCustomMemoryStream& s) {
  return std::string(static_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size()));
}

// Returns the message of an E. If nothing is raised it records a failure itself and returns an
// empty string; an exception of another type passes through to the test.
template <class E>
std::string StreamMessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const E& e) {
    return e.Message();
  }
  ADD_FAILURE() << "no exception";
  return {};
}

TEST(Streams, ShortTransfersRaiseInBufferCallsButNotInReadWrite) {
  TShortStream s;
  // Written while Limit is still at its maximum, so all ten bytes go in.
  s.WriteBytes("0123456789");
  s.SetPosition(0);
  s.Limit = 3;
  char buf[10];
  EXPECT_EQ(s.Read(buf, 10), 3);
  // Seven bytes are left, but one call moves only 3 of the 4 wanted. ReadBuffer raises on that
  // instead of calling Read again for the rest.
  EXPECT_EQ(StreamMessageOf<EReadError>([&] { s.ReadBuffer(buf, 4); }), "Stream read error");
  EXPECT_EQ(s.Write("abcdef", 6), 3);
  EXPECT_EQ(StreamMessageOf<EWriteError>([&] { s.WriteBuffer("abcdef", 6); }), "Stream write error");
  // A read past the end of a stream that moves everything it has is short too.
  TMemoryStream m;
  // Two bytes are there and ReadU32 needs four.
  m.WriteU16(7);
  m.SetPosition(0);
  EXPECT_THROW(m.ReadU32(), EReadError);
  // A count of zero is met by moving nothing, so it is no short read.
  EXPECT_NO_THROW(m.ReadBuffer(buf, 0));
}

TEST(Streams, ReadBytesRefusesMoreThanTheStreamHoldsBeforeAllocating) {
  // A length field of a damaged file must not turn into a huge allocation.
  testsupport::TempDir dir;
  TMemoryStream memory;
  TStringStream text;
  TFileStream file(dir.File("ten.dat"), fmCreate);
  TStream* streams[] = {&memory, &text, &file};
  for (TStream* s : streams) {
    s->WriteBytes("0123456789");
    s->SetPosition(4);
    // Six bytes remain after position 4. 7 is one too many, 2^40 would be a huge allocation,
    // INT64_MAX overflows if it is added to the position, and -1 is no length at all. Each must
    // fail with the position unchanged, so that the good reads below still find their data.
    for (int64_t count : {int64_t(7), int64_t(1) << 40, INT64_MAX, int64_t(-1)}) {
      EXPECT_THROW(s->ReadBytes(count), EReadError) << count;
      EXPECT_EQ(s->Position(), 4) << count;
    }
    EXPECT_EQ(s->ReadBytes(6), "456789");
    EXPECT_EQ(s->ReadBytes(0), "");
  }
  // Writing where the end position would overflow moves nothing.
  text.SetPosition(INT64_MAX - 1);
  // INT64_MAX - 1 plus 3 does not fit in 64 signed bits, so the count is 0 and the size stays at
  // 10.
  EXPECT_EQ(text.Write("abc", 3), 0);
  EXPECT_EQ(text.Size(), 10);
}

TEST(Streams, CopyFromWholeSourceOrFromItsPosition) {
  TMemoryStream source;
  std::string data = Pattern(61441); // one byte more than a copy chunk
  source.WriteBytes(data);
  source.SetPosition(100);

  TMemoryStream whole;
  // A count of 0 means the whole source from its start, although its position is 100.
  EXPECT_EQ(whole.CopyFrom(source, 0), 61441);
  EXPECT_EQ(Contents(whole), data);

  source.SetPosition(100);
  TMemoryStream part;
  part.WriteBytes("x");
  // A count above zero copies from the source's position: 100 plus 61000 leaves it at 61100. The
  // target is written at its own position, so the x stays in front.
  EXPECT_EQ(part.CopyFrom(source, 61000), 61000);
  EXPECT_EQ(Contents(part), "x" + data.substr(100, 61000));
  EXPECT_EQ(source.Position(), 61100);

  // Asking for more than the source holds is a read error, not a silent short copy.
  source.SetPosition(61000);
  // Only 441 of the 61441 bytes lie behind position 61000, fewer than the 1000 asked for.
  TMemoryStream over;
  EXPECT_THROW(over.CopyFrom(source, 1000), EReadError);
}

TEST(Streams, LittleEndianFieldsAreWrittenByteByByte) {
  TMemoryStream s;
  s.WriteU8(0xAB);
  s.WriteU16(0x1234);
  // -2 is 0xFFFFFFFE in two's complement, so its lowest byte FE comes first and three FF follow.
  s.WriteI32(-2);
  s.WriteU64(0x0102030405060708ull);
  s.WriteDouble(2.2);
  std::string bytes = Contents(s);
  ASSERT_EQ(bytes.size(), 1u + 2 + 4 + 8 + 8);
  EXPECT_EQ(bytes.substr(0, 15), std::string("\xAB\x34\x12\xFE\xFF\xFF\xFF\x08\x07\x06\x05\x04\x03\x02\x01", 15));
  EXPECT_EQ(bytes.substr(15), std::string("\x9A\x99\x99\x99\x99\x99\x01\x40", 8));
  s.SetPosition(0);
  EXPECT_EQ(s.ReadU8(), 0xAB);
  EXPECT_EQ(s.ReadU16(), 0x1234);
  EXPECT_EQ(s.ReadI32(), -2);
  EXPECT_EQ(s.ReadU64(), 0x0102030405060708ull);
  EXPECT_EQ(s.ReadDouble(), 2.2);
}

TEST(Streams, MemoryStreamGrowsShrinksAndFillsGapsWithZeros) {
  TMemoryStream s;
  EXPECT_EQ(s.Size(), 0);
  std::string big = Pattern(100000);
  // A hundred writes of 1000 bytes make the stream grow step by step, and earlier data has to
  // survive each growth.
  for (size_t i = 0; i < big.size(); i += 1000) s.WriteBuffer(big.data() + i, 1000);
  EXPECT_EQ(s.Size(), 100000);
  EXPECT_EQ(Contents(s), big);

  // Seeking beyond the end is allowed and does not change the size. The write that follows does:
  // one byte at 100010 makes 100011, with the ten bytes between as zeros.
  EXPECT_EQ(s.Seek(10, soFromEnd), 100010);
  s.WriteBytes("z");
  EXPECT_EQ(s.Size(), 100011);
  EXPECT_EQ(Contents(s).substr(100000), std::string(10, '\0') + "z");

  s.SetSize(50);
  EXPECT_EQ(s.Size(), 50);
  EXPECT_EQ(s.Position(), 50); // pulled back to the new end
  EXPECT_EQ(Contents(s), big.substr(0, 50));
  char c;
  EXPECT_EQ(s.Read(&c, 1), 0);
  EXPECT_EQ(s.Seek(-51, soFromCurrent), -1); // before the start: refused, position kept
  EXPECT_EQ(s.Position(), 50);

  // Bytes 50 to 59 held nonzero pattern values before the cut, so leftovers would be noticed.
  s.SetSize(60); // growing by SetSize gives zeros, not old bytes
  EXPECT_EQ(Contents(s).substr(50), std::string(10, '\0'));

  s.Clear();
  EXPECT_EQ(s.Size(), 0);
  EXPECT_EQ(s.Position(), 0);
}

TEST(Streams, MemoryStreamRefusesASizeItCannotHold) {
  TMemoryStream s;
  s.WriteBytes("keep");
  EXPECT_THROW(s.SetSize(int64_t(1) << 62), EStreamError);
  EXPECT_EQ(Contents(s), "keep");
  // The two bytes would end exactly at 2^62, a size the stream cannot provide. Write answers with
  // 0, WriteBuffer with an exception, and the contents stay.
  s.SetPosition((int64_t(1) << 62) - 2);
  EXPECT_EQ(s.Write("ab", 2), 0);
  EXPECT_THROW(s.WriteBuffer("ab", 2), EWriteError);
  EXPECT_EQ(Contents(s), "keep");
}

TEST(Streams, StringStream) {
  TStringStream s("hello");
  // Reading three characters leaves the position at 3, so the next write replaces "lo" and runs on
  // past the old end.
  EXPECT_EQ(s.ReadString(3), "hel");
  s.WriteString("LO world");
  EXPECT_EQ(s.DataString(), "helLO world");
  // The text is 11 long, so writing at 20 leaves a gap of nine zeros.
  s.SetPosition(20);
  s.WriteString("!");
  EXPECT_EQ(s.DataString(), std::string("helLO world") + std::string(9, '\0') + "!");
  s.SetSize(2);
  EXPECT_EQ(s.DataString(), "he");
  // Nothing is left to read after the cut; ReadString returns what there is and does not raise.
  EXPECT_EQ(s.ReadString(5), "");
}

TEST(Streams, FileStreamErrorsNameTheFileAndTheReason) {
  testsupport::TempDir dir;
  std::string missing = dir.File("missing.dat");
  std::string msg = StreamMessageOf<EFOpenError>([&] { TFileStream f(missing, fmOpenRead | fmShareDenyNone); });
  std::string head = "Cannot open file \"" + missing + "\". ";
  // The reason after this head comes from outside the test, so only its presence is checked, not
  // its wording.
  ASSERT_GT(msg.size(), head.size());
  EXPECT_EQ(msg.substr(0, head.size()), head);

  std::string nowhere = dir.File("no-such-folder\\new.dat");
  msg = StreamMessageOf<EFCreateError>([&] { TFileStream f(nowhere, fmCreate); });
  head = "Cannot create file \"" + nowhere + "\". ";
  ASSERT_GT(msg.size(), head.size());
  EXPECT_EQ(msg.substr(0, head.size()), head);

  // Both are file-stream errors, so callers may catch either by the base.
  EXPECT_THROW(TFileStream(missing, fmOpenReadWrite), EFileStreamError);
}

TEST(Streams, FileStreamCreatesTruncatesAndHonoursShareModes) {
  testsupport::TempDir dir;
  std::string name = dir.File("f.dat");
  // Longer than the 7 bytes written below, so a file that was not truncated would keep a visible
  // tail.
  testsupport::WriteFileBytes(name, "old contents that are long");
  {
    TFileStream f(name, fmCreate);
    EXPECT_EQ(f.Size(), 0);
    f.WriteBytes("new");
    f.WriteU32(42);
    EXPECT_EQ(f.FileName(), name);
  }
  // 42 is 0x2A and goes out as 2A 00 00 00; the explicit length 7 keeps those zeros in the
  // expected string.
  EXPECT_EQ(testsupport::ReadFileBytes(name), std::string("new\x2A\0\0\0", 7));
  {
    TFileStream exclusive(name, fmOpenReadWrite | fmShareExclusive);
    EXPECT_THROW(TFileStream(name, fmOpenRead | fmShareDenyNone), EFOpenError);
  }
  {
    TFileStream a(name, fmOpenRead | fmShareDenyNone);
    TFileStream b(name, fmOpenReadWrite | fmShareDenyNone);
    // The reader was opened before the cut and must still report the new size.
    b.SetSize(3);
    EXPECT_EQ(a.Size(), 3);
    EXPECT_EQ(a.ReadBytes(3), "new");
    // A reader that denies writing cannot join a writer.
    EXPECT_THROW(TFileStream(name, fmOpenRead | fmShareDenyWrite), EFOpenError);
  }
}

TEST(Streams, FailedWritesSurfaceAsShortCountAndWriteError) {
  testsupport::TempDir dir;
  std::string name = dir.File("ro.dat");
  testsupport::WriteFileBytes(name, "abc");
  TFileStream f(name, fmOpenRead | fmShareDenyNone); // the system refuses every write
  EXPECT_EQ(f.Write("xyz", 3), 0);
  EXPECT_EQ(StreamMessageOf<EWriteError>([&] { f.WriteBuffer("xyz", 3); }), "Stream write error");
  EXPECT_EQ(testsupport::ReadFileBytes(name), "abc");
}

TEST(Streams, MemoryStreamFileRoundTrip) {
  testsupport::TempDir dir;
  std::string data = Pattern(70000);
  TMemoryStream out;
  out.WriteBytes(data);
  out.SaveToFile(dir.File("m.dat"));
  TMemoryStream in;
  // Loading has to replace this text and put the position at the start, not append to it.
  in.WriteBytes("stale");
  in.LoadFromFile(dir.File("m.dat"));
  EXPECT_EQ(in.Position(), 0);
  EXPECT_EQ(Contents(in), data);
  EXPECT_THROW(in.LoadFromFile(dir.File("none.dat")), EFOpenError);
}

TEST(Streams, ResourceStreamMissingResourceRaises) {
  EXPECT_EQ(StreamMessageOf<EResNotFound>([] { TResourceStream r(nullptr, "NO_SUCH_DATA", RT_RCDATA); }),
            "Resource NO_SUCH_DATA not found");
  // Looks the resource up by number instead of by name.
  EXPECT_THROW(TResourceStream(nullptr, 4711, RT_RCDATA), EResNotFound);
}

TEST(Streams, ResourceStreamReadsRawDataAndSavesIt) {
  // A copy of this program with one raw-data resource added serves as the module.
  testsupport::TempDir dir;
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string module = dir.File("res.exe");
  // Windows does not let a running program's own file be rewritten, so the resource goes into a
  // copy.
  ASSERT_TRUE(CopyFileA(self, module.c_str(), FALSE));
  std::string payload = Pattern(5000);
  HANDLE update = BeginUpdateResourceA(module.c_str(), FALSE);
  ASSERT_NE(update, nullptr);
  // Type 10 is RT_RCDATA, under which the stream below looks for it.
  ASSERT_TRUE(UpdateResourceA(update, MAKEINTRESOURCEA(10), "UPDATE_EXE", MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL),
                              payload.data(), static_cast<DWORD>(payload.size())));
  ASSERT_TRUE(EndUpdateResourceA(update, FALSE));
  // Maps the file as data only, so none of the copy's code runs.
  HMODULE h = LoadLibraryExA(module.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(h, nullptr);
  {
    TResourceStream r(h, "update_exe", RT_RCDATA); // names are found regardless of case
    EXPECT_EQ(r.Size(), 5000);
    EXPECT_EQ(r.ReadBytes(5000), payload);
    EXPECT_THROW(r.WriteBuffer("x", 1), EStreamError);
    r.SaveToFile(dir.File("upd.exe"));
    // "#10" is the text form of the numeric type 10, so this finds the same resource.
    TResourceStream narrow(h, "UPDATE_EXE", "#10");
    EXPECT_EQ(narrow.Size(), 5000);
  }
  // The resource data belongs to the loaded module, so both streams end with the block above
  // before the module is released.
  FreeLibrary(h);
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File("upd.exe")), payload);
}

} // namespace
