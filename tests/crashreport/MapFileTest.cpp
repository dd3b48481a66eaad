/*
 * Checks how a TMapFile turns code and data addresses into unit names, function names and line
 * numbers. Maps are filled by hand, from a linker's text map, from packed data or from symbol data
 * that TTdsWriter builds byte by byte, and then queried by address. EmptyMap gives them the same
 * fixed address ranges, so expected addresses are written as Code or Data plus an offset. Damaged
 * input must be refused within two seconds, which catches loops and huge reads as well as wrong
 * results. The last test goes through FindMapFile and its process-wide cache, so it clears that
 * cache before each case and at the end.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "crashreport/ZorCrypt.h"
#include "crashreport/ZorMapFile.h"
#include "crashreport/ZorStrings.h"
#include "crashreport/ZorTools.h"
#include "LowMemory.h"
#include "tests/TestSupport.h"

namespace {

// The ends are exclusive: a lookup at CodeEnd itself finds nothing. Code spans 0x2000 bytes and
// data 0x1000.
constexpr uintptr_t Code = 0x10001000, CodeEnd = 0x10003000, Data = 0x10004000, DataEnd = 0x10005000;

TMapFile EmptyMap() {
  TMapFile map(false, 0, "");
  // Segments and publics are added as offsets and read back as addresses based on these ranges: a
  // code segment at 0x100 has Start 0x10001100.
  map.SetRanges(Code, CodeEnd, Data, DataEnd);
  return map;
}

// A text map in the linker's layout: segments, publics, line numbers of two
// units, an entry point.
const char* const TextMap =
    " Start         Length     Name                   Class\r\n"
    " 0001:00000000 00001000H .text                   CODE\r\n"
    "\r\n"
    "Detailed map of segments\r\n"
    "\r\n"
    " 0001:00000000 00000100 C=CODE     S=.text    G=(none)   M=System   ACBP=A9\r\n"
    " 0001:00000100 00000200 C=CODE     S=.text    G=(none)   M=Chain    ACBP=A9\r\n"
    " 0002:00000000 00000080 C=DATA     S=.data    G=DGROUP   M=Chain    ACBP=A9\r\n"
    " 0003:00000000 00000080 C=TLS      S=.tls     G=(none)   M=Chain    ACBP=A9\r\n"
    "\r\n"
    "  Address         Publics by Value\r\n"
    "\r\n"
    " 0001:00000010       System.Move\r\n"
    " 0001:00000100       Chain\r\n"
    " 0001:00000110       @Helpers@Outer$qqrv\r\n"
    " 0001:00000140       Chain.Middle(int, char (*)(int))\r\n"
    " 0001:00000180       Inner\r\n"
    " 0002:00000010       Chain.Counter\r\n"
    " 0001:000001F0       @$xp$7Ignored\r\n"
    "\r\n"
    "Line numbers for Chain(Chain.pas) segment .text\r\n"
    "\r\n"
    "    10 0001:00000110    11 0001:00000118    12 0001:00000120\r\n"
    "    20 0001:00000140    21 0001:00000150     5 0001:00000148\r\n"
    "    30 0001:00000180    31 0001:00000190    9 0002:00000000\r\n"
    "\r\n"
    "Program entry point at 0001:00000180\r\n";

TEST(MapFile, LookupBoundaries) {
  TMapFile map = EmptyMap();
  // AddSegment and AddPublic take offsets within the code or data range, while AddLine takes a
  // full address; mixing them up puts entries outside the ranges.
  map.AddSegment(true, true, 0x0, 0x1000, "First.pas");
  map.AddSegment(true, true, 0x1000, 0x1000, "Second");
  map.AddPublic(true, "Alpha", 0x1000, false);
  map.AddPublic(true, "Beta", 0x1100, false);
  map.AddLine(7, Code + 0xFF0, true);
  map.AddLine(8, Code + 0x1100, true);
  // A public reaches up to the next one: Alpha at +0x1000 still owns +0x10FF, and Beta takes over
  // at exactly +0x1100.
  EXPECT_EQ(map.FindPublic(Code + 0x10FF).Name, "Alpha");
  EXPECT_EQ(map.FindPublic(Code + 0x1100).Name, "Beta");
  // The last public has no successor, so it reaches to the end of the code range.
  EXPECT_TRUE(map.FindPublic(Code + 0x1FFF).Valid);
  EXPECT_FALSE(map.FindPublic(CodeEnd).Valid);   // past the code end after the last public
  EXPECT_FALSE(map.FindPublic(Code + 0xFFF).Valid); // before the first public
  EXPECT_EQ(map.FindSegment(Code + 0x10).UnitName, "First"); // the extension goes
  EXPECT_EQ(map.FindSegment(Code + 0x1000).UnitName, "Second");
  EXPECT_FALSE(map.FindSegment(Code + 0x2000).Valid);
  EXPECT_EQ(map.FindLine(Code + 0xFF8), 7);
  // The entry at +0xFF0 lies in another unit's segment than +0x1010: no line.
  EXPECT_EQ(map.FindLine(Code + 0x1010), 0);
  EXPECT_EQ(map.FindLine(Code + 0x1104), 8);
  // NameAt answers only for the exact start of a public, unlike FindPublic: one byte further on it
  // gives an empty string.
  EXPECT_EQ(map.NameAt(Code + 0x1100), "Beta");
  EXPECT_EQ(map.NameAt(Code + 0x1101), "");
  // A map without any data reports nothing.
  const TMapFile empty = EmptyMap();
  EXPECT_FALSE(empty.FindPublic(Code).Valid);
  EXPECT_FALSE(empty.FindSegment(Code).Valid);
  EXPECT_EQ(empty.FindLine(Code), 0);
}

TEST(MapFile, SegmentOrderAndPublicNames) {
  TMapFile map = EmptyMap();
  // The segments go in against their final order, data first and B before A, so the checks below
  // pass only if the map sorts them.
  map.AddSegment(false, true, 0x10, 0x10, "D");
  map.AddSegment(true, true, 0x200, 0x100, "B");
  map.AddSegment(true, true, 0x100, 0x100, "A");
  ASSERT_EQ(map.Segments().size(), 3u);
  EXPECT_EQ(map.Segments()[0].UnitName, "A"); // code first, ascending
  EXPECT_EQ(map.Segments()[1].UnitName, "B");
  EXPECT_FALSE(map.Segments()[2].IsCode);
  // These four offsets, 0x100 to 0x130, lie in unit A (0x100 to 0x1FF). The unit decides how a
  // name is shortened, so the segments have to be added before the publics.
  map.AddPublic(true, "A", 0x100, false);                 // named like its unit
  map.AddPublic(true, "@Other@Func$qqrv", 0x110, false);  // a unit part of another unit
  map.AddPublic(true, "@A@Own$qqrv", 0x120, false);       // its own unit: no prefix
  map.AddPublic(true, "@$xp$7Hidden", 0x130, false);      // compiler data: skipped
  ASSERT_EQ(map.Publics().size(), 3u);
  EXPECT_EQ(map.Publics()[0].Name, "initialization");
  // The mangled form loses its leading @ and the part from $ on, and the inner @ becomes a dot.
  // The unit part stays, because it differs from the unit that holds the address.
  EXPECT_EQ(map.Publics()[1].Name, "Other.Func");
  EXPECT_EQ(map.Publics()[2].Name, "Own");
}

// A public takes the unit of the first segment of its kind, in array order,
// that holds its address: here with overlapping, nested, empty and
// touching segments of both kinds, every address checked against a plain
// scan of the segments, as many publics per address as there are units.
TEST(MapFile, APublicTakesTheFirstSegmentThatHoldsItEvenWhereSegmentsOverlap) {
  // Start is an offset into the code or data range, as AddSegment expects, while TMfSegment::Start
  // is a full address.
  struct TSeg {
    bool IsCode;
    uintptr_t Start;
    uint32_t Size;
    const char* Unit;
  };
  // Wide covers 0x100 to 0x3FF with Nested inside it, and Touching (0x500 to 0x57F) shares 0x560
  // to 0x57F with Overlap. So 0x190 belongs to Wide, 0x568 to Touching and 0x580 to Overlap. Empty
  // has no bytes and must not claim 0x500.
  const TSeg segments[] = {
      {true, 0x100, 0x300, "Wide"},   {true, 0x180, 0x40, "Nested"}, {true, 0x400, 0x100, "After"},
      {true, 0x500, 0x0, "Empty"},    {true, 0x500, 0x80, "Touching"}, {true, 0x560, 0x100, "Overlap"},
      {true, 0x700, 0x10, "Alone"},   {false, 0x10, 0x40, "DataA"},   {false, 0x20, 0x10, "DataInside"},
      {false, 0x60, 0x20, "DataB"},
  };
  TMapFile map = EmptyMap();
  for (const TSeg& s : segments) map.AddSegment(s.IsCode, true, s.Start, s.Size, s.Unit);
  std::vector<std::pair<bool, uintptr_t>> probes;
  // Steps of 8 hit the start and the end of each code segment, since these are multiples of 8. The
  // range begins below the first segment and runs past the last, so addresses that no segment
  // holds are probed too.
  for (uintptr_t a = 0x0f0; a <= 0x720; a += 8) probes.push_back({true, Code + a});
  for (uintptr_t a = 0x0; a <= 0x90; a += 4) probes.push_back({false, Data + a});
  std::vector<std::string> expected;
  for (const auto& [isCode, address] : probes) {
    const TMfSegment* first = nullptr;
    // The scan runs over the map's own sorted array and not over the table above, because the
    // first match in array order defines the owner.
    for (const TMfSegment& s : map.Segments())
      if (s.IsCode == isCode && s.Start <= address && address < s.Start + s.Size) {
        first = &s;
        break;
      }
    // One public per unit of that kind goes to the same address, named after the unit. A public
    // named like its owner reads "initialization", which reveals the unit the map chose: at 0x190
    // "Wide" turns into "initialization" and "Nested" stays as it is.
    for (const TSeg& s : segments) {
      if (s.IsCode != isCode) continue;
      const uintptr_t offset = address - (isCode ? Code : Data);
      map.AddPublic(isCode, s.Unit, offset, false);
      expected.push_back(first && first->UnitName == s.Unit ? "initialization" : s.Unit);
    }
  }
  // Publics that share an address are all kept, in the order added, so index i of the map matches
  // index i of expected. With 199 code probes for 7 units and 37 data probes for 3 units that
  // makes 1504.
  ASSERT_EQ(map.Publics().size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(map.Publics()[i].Name, expected[i]) << i;
}

TEST(MapFile, TextMapReader) {
  TMapFile map = EmptyMap();
  ASSERT_TRUE(map.ReadTextMapText(TextMap));
  ASSERT_EQ(map.Segments().size(), 3u); // the TLS segment is skipped
  EXPECT_EQ(map.Segments()[1].UnitName, "Chain");
  EXPECT_EQ(map.Segments()[1].Start, Code + 0x100);
  EXPECT_EQ(map.Segments()[2].Start, Data);
  EXPECT_EQ(map.FindPublic(Code + 0x10).Name, "System.Move");   // not mangled: kept as written
  // The public is named Chain and lies in unit Chain, so it stands for the unit's initialization.
  EXPECT_EQ(map.FindPublic(Code + 0x100).Name, "initialization");
  EXPECT_EQ(map.FindPublic(Code + 0x110).Name, "Helpers.Outer");
  EXPECT_EQ(map.FindPublic(Code + 0x140).Name, "Chain.Middle"); // the parameter list goes
  // Inner starts at +0x180; an address inside the function finds it too.
  EXPECT_EQ(map.FindPublic(Code + 0x185).Name, "Inner");
  // The compiler's own symbol at this address was skipped, so no public starts here.
  EXPECT_EQ(map.NameAt(Code + 0x1F0), "");
  // Ascending entries only: line 5 at +0x148 lies below +0x150 and is dropped;
  // the data segment's entry does not count.
  EXPECT_EQ(map.Lines().size(), 7u);
  EXPECT_EQ(map.FindLine(Code + 0x14C), 20);
  EXPECT_EQ(map.FindLine(Code + 0x192), 31);
  EXPECT_EQ(map.EntryPoint(), Code + 0x180);

  TMapFile noLines = EmptyMap();
  const std::string text(TextMap);
  // Cutting at the first "Line numbers" also removes the entry point. The reader must still
  // succeed, and names must work without lines.
  ASSERT_TRUE(noLines.ReadTextMapText(text.substr(0, text.find("Line numbers"))));
  EXPECT_TRUE(noLines.Lines().empty());
  EXPECT_EQ(noLines.FindLine(Code + 0x110), 0);
  EXPECT_EQ(noLines.FindPublic(Code + 0x110).Name, "Helpers.Outer");
}

TEST(MapFile, PackedRoundTrip) {
  // More publics, some far apart, so that packed integers take both sizes.
  std::string text(TextMap);
  std::string more;
  // The squares make the gaps grow from 0x10 between the first two to 0x4D0 between the last two,
  // which gives small and large distances to pack.
  for (uint32_t i = 0; i < 40; ++i)
    more += " 0001:" + HexStr(0x200 + i * i * 0x10, 8, '0').substr(1) + "       Far" + DecStr(i) + "\r\n";
  // The new rows go inside the publics table, behind Inner at 0x180, so they are read as publics
  // and continue in ascending order.
  text.insert(text.find(" 0002:00000010"), more);
  TMapFile source = EmptyMap();
  ASSERT_TRUE(source.ReadTextMapText(text));
  // The entry point is given as an offset from the code start and must come back as the address
  // Code + 0x180.
  const std::string packed = mapdata::Pack(source, 0x180);
  EXPECT_EQ(packed.compare(0, 14, "LEXARO-MAPDATA"), 0);
  TMapFile copy = EmptyMap();
  ASSERT_TRUE(copy.ReadPackedData(packed));
  // Packed data holds code segments only. They stand first in the sorted array, so the first
  // codeSegments entries of both maps can be compared index by index.
  std::size_t codeSegments = 0;
  for (const TMfSegment& s : source.Segments()) codeSegments += s.IsCode;
  ASSERT_EQ(copy.Segments().size(), codeSegments);
  for (std::size_t i = 0; i < codeSegments; ++i) {
    EXPECT_EQ(copy.Segments()[i].Start, source.Segments()[i].Start);
    EXPECT_EQ(copy.Segments()[i].Size, source.Segments()[i].Size);
    EXPECT_EQ(copy.Segments()[i].UnitName, source.Segments()[i].UnitName);
  }
  std::vector<TMfPublic> codePublics;
  // Data publics such as Chain.Counter are not packed, so they are filtered out before the
  // comparison.
  for (const TMfPublic& p : source.Publics())
    if (p.IsCode) codePublics.push_back(p);
  ASSERT_EQ(copy.Publics().size(), codePublics.size());
  for (std::size_t i = 0; i < codePublics.size(); ++i) {
    EXPECT_EQ(copy.Publics()[i].Address, codePublics[i].Address);
    EXPECT_EQ(copy.FindPublic(codePublics[i].Address).Name, source.FindPublic(codePublics[i].Address).Name);
  }
  ASSERT_EQ(copy.Lines().size(), source.Lines().size());
  for (std::size_t i = 0; i < copy.Lines().size(); ++i) {
    EXPECT_EQ(copy.Lines()[i].Line, source.Lines()[i].Line);
    EXPECT_EQ(copy.Lines()[i].Address, source.Lines()[i].Address);
  }
  EXPECT_EQ(copy.EntryPoint(), Code + 0x180);
}

TEST(MapFile, DamagedPackedDataIsRefusedQuickly) {
  TMapFile source = EmptyMap();
  ASSERT_TRUE(source.ReadTextMapText(TextMap));
  const std::string good = mapdata::Pack(source);
  // Overwrites four header bytes in place: the body length stands at offset 14 and the version at
  // 18, behind the 14-byte signature. The body starts at 22.
  auto withU32 = [&good](std::size_t at, uint32_t v) {
    std::string s = good;
    std::memcpy(s.data() + at, &v, 4);
    return s;
  };
  // The body deciphered with the right password, changed, enciphered again.
  auto withBody = [&good](auto change) {
    // The password depends on the body's length and the header is copied unchanged, so a change
    // must keep the number of bytes.
    const uint32_t n = static_cast<uint32_t>(good.size() - 22);
    std::string body = good.substr(22);
    OldSchemeDecrypt(body, mapdata::Password(n));
    change(body);
    // Enciphering again lets the damage reach the checks behind the cipher. A byte flipped in the
    // enciphered text would not give a chosen value there.
    OldSchemeEncrypt(body, mapdata::Password(n));
    return good.substr(0, 22) + body;
  };
  // The body's first four bytes declare a size. Filled with 0x7F they claim about 2 GB, which the
  // reader has to refuse without spending the time to produce it. The short container is
  // consistent in itself: its length field says 12 and 12 bytes follow.
  struct Case {
    const char* What;
    std::string Data;
  } cases[] = {
      {"wrong signature", "X" + good.substr(1)},
      {"wrong version", withU32(18, 3)},
      {"22 bytes", good.substr(0, 22)},
      {"truncated body", good.substr(0, good.size() - 9)},
      {"length beyond the data", withU32(14, 0x7FFFFFF0)},
      {"bad CRC", withBody([](std::string& b) { b[8] = static_cast<char>(b[8] ^ 1); })},
      {"huge declared size", withBody([](std::string& b) { std::memset(b.data(), 0x7F, 4); })},
      {"wrong declared size", withBody([](std::string& b) { b[0] = static_cast<char>(b[0] + 1); })},
      {"short container", withU32(14, 12).substr(0, 22 + 12)},
  };
  // Each case starts from a fresh map, so nothing left by an earlier read can affect the result.
  for (const Case& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    TMapFile map = EmptyMap();
    EXPECT_FALSE(map.ReadPackedData(c.Data)) << c.What;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << c.What;
  }
}

// Symbol data in the compiler's TDS layout, built field by field.
class TTdsWriter {
public:
  // The four zero bytes hold the place of the directory's offset, which is known only in Finish.
  TTdsWriter() { FData = "FB09" + std::string(4, '\0'); }
  void Add(uint32_t type, const std::string& bytes) {
    // The offset is taken before the bytes are appended, so it points at their first byte. Entries
    // keep the order of the Add calls.
    FEntries.push_back({type, static_cast<uint32_t>(FData.size()), static_cast<uint32_t>(bytes.size())});
    FData += bytes;
  }
  // One directory, or two whose second points back to the first.
  std::string Finish(bool loop = false) {
    // The directory goes behind all subsections, so it is the last thing in the data; tests that
    // cut the data or append entries rely on this.
    const uint32_t first = static_cast<uint32_t>(FData.size());
    Put32(FData, 4, first);
    WriteDirectory(FEntries, 0);
    if (loop) {
      const uint32_t second = static_cast<uint32_t>(FData.size());
      // The next-directory field lies 8 bytes into a directory: two 16-bit sizes and the 32-bit
      // entry count come before it.
      Put32(FData, first + 8, second);
      WriteDirectory({}, first);
    }
    return FData;
  }
  static void U16(std::string& s, uint32_t v) {
    s.push_back(char(v));
    s.push_back(char(v >> 8));
  }
  static void U32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(char(v >> (8 * i)));
  }
  // Patches bytes that already exist; the string does not grow, so at + 4 must lie within it.
  static void Put32(std::string& s, std::size_t at, uint32_t v) { std::memcpy(s.data() + at, &v, 4); }
  // Writes a count, then for each name a length byte, the characters and a closing zero. One
  // length byte limits a name to 255 characters. Name indices count from 1, so index 1 means the
  // first name.
  static std::string Names(std::initializer_list<const char*> names) {
    std::string s;
    U32(s, static_cast<uint32_t>(names.size()));
    for (const char* n : names) {
      s.push_back(char(std::strlen(n)));
      s += n;
      s.push_back('\0');
    }
    return s;
  }
  // The segment count stands at offset 4, the name index at 8 and the segments from 28, 12 bytes
  // each. A triple gives section number, offset and size, with section 1 for code and 2 for data.
  static std::string Module(uint32_t nameIndex, std::initializer_list<std::array<uint32_t, 3>> segments) {
    std::string s(4, '\0');
    U16(s, static_cast<uint32_t>(segments.size()));
    s.append(2, '\0');
    U32(s, nameIndex);
    s.resize(28, '\0');
    for (const auto& seg : segments) {
      U16(s, 0);
      U16(s, seg[0]);
      U32(s, seg[1]);
      U32(s, seg[2]);
    }
    return s;
  }
  static std::string CodePublic(uint32_t nameIndex, uint32_t offset) { // type 0x0205, 44 bytes
    std::string r;
    // The length field does not count its own two bytes: 42 for a record of 44.
    U16(r, 42);
    U16(r, 0x0205);
    r.resize(28, '\0');
    U32(r, offset);
    r.resize(40, '\0');
    U32(r, nameIndex);
    return r;
  }
  // A 24-byte record with the name index at 12 and the offset at 20, the reverse order of
  // CodePublic.
  static std::string ShortPublic(uint32_t type, uint32_t nameIndex, uint32_t offset) { // 0x0020/0x0021
    std::string r;
    U16(r, 22);
    U16(r, type);
    r.resize(12, '\0');
    U32(r, nameIndex);
    r.resize(20, '\0');
    U32(r, offset);
    return r;
  }
  static std::string Lines(std::initializer_list<std::pair<uint32_t, uint32_t>> entries) { // (offset, line)
    std::string s;
    U16(s, 1);          // one source file
    U32(s, 6);          // at offset 6
    U16(s, 1);          // one block
    s.resize(12, '\0'); // block offsets start at 6 within the file record
    U32(s, 16);         // the block at offset 16
    U16(s, 1);
    U16(s, static_cast<uint32_t>(entries.size()));
    // All offsets come first and then all line numbers, so the two loops cannot be merged. Three
    // entries make 16 + 4 + 12 + 6 = 38 bytes.
    for (const auto& e : entries) U32(s, e.first);
    for (const auto& e : entries) U16(s, e.second);
    return s;
  }

private:
  struct TEntry {
    uint32_t Type, Offset, Size;
  };
  void WriteDirectory(const std::vector<TEntry>& entries, uint32_t next) {
    // The header is 12 bytes long and so is each entry, which is why the tests find the first
    // entry's offset at directory + 16 and its size at directory + 20.
    U16(FData, 12);
    U16(FData, 12);
    U32(FData, static_cast<uint32_t>(entries.size()));
    U32(FData, next);
    for (const TEntry& e : entries) {
      U16(FData, e.Type);
      U16(FData, 0);
      U32(FData, e.Offset);
      U32(FData, e.Size);
    }
  }
  std::string FData;
  std::vector<TEntry> FEntries;
};

// Gives small valid symbol data that also holds the awkward cases: unsorted records, a name index
// out of range and a subsection that must be ignored. The damage tests start from it as well.
std::string GoodSymbols() {
  TTdsWriter w;
  w.Add(0x0130, TTdsWriter::Names({"C:\\src\\Chain.pas", "Outer", "Middle", "Counter", "Stale"}));
  // Two code segments that touch (0x100 + 0x100 = 0x200) and one data segment.
  w.Add(0x0120, TTdsWriter::Module(1, {{1, 0x100, 0x100}, {1, 0x200, 0x80}, {2, 0x0, 0x40}}));
  w.Add(0x0125, std::string(4, '\0') + TTdsWriter::CodePublic(5, 0x1F0)); // ignored: globals exist
  // The publics follow a 32-byte header and stand out of address order, 0x140 before 0x110. Index
  // 99 has no name, as there are only five.
  w.Add(0x0129, std::string(32, '\0') + TTdsWriter::CodePublic(3, 0x140) + TTdsWriter::CodePublic(2, 0x110) +
                    TTdsWriter::ShortPublic(0x0021, 4, 0x10) + TTdsWriter::CodePublic(99, 0x150));
  // Lines not in address order: a symbol file keeps them as stored.
  w.Add(0x0127, TTdsWriter::Lines({{0x140, 20}, {0x110, 10}, {0x118, 11}}));
  return w.Finish();
}

TEST(MapFile, SymbolFileReader) {
  TMapFile map = EmptyMap();
  ASSERT_TRUE(map.ReadSymbolData(GoodSymbols()));
  EXPECT_EQ(map.FindSegment(Code + 0x100).UnitName, "Chain"); // after the last backslash, without extension
  // Touching segments keep their last byte.
  EXPECT_EQ(map.FindSegment(Code + 0x1FF).UnitName, "Chain");
  EXPECT_TRUE(map.FindSegment(Code + 0x200).Valid);
  ASSERT_EQ(map.Publics().size(), 3u); // name index 99 is beyond the names
  EXPECT_EQ(map.Publics()[2].Name, "Counter");
  EXPECT_FALSE(map.Publics()[2].IsCode);
  EXPECT_EQ(map.Publics()[2].Address, Data + 0x10);
  // Outer is stored behind Middle and still found for +0x112, so the lookup cannot depend on the
  // order of the records.
  EXPECT_EQ(map.FindPublic(Code + 0x112).Name, "Outer");
  EXPECT_EQ(map.FindPublic(Code + 0x141).Name, "Middle");
  EXPECT_EQ(map.NameAt(Code + 0x1F0), ""); // the symbols subsection was not read
  ASSERT_EQ(map.Lines().size(), 3u);
  EXPECT_EQ(map.Lines()[0].Line, 20);
}

TEST(MapFile, DamagedSymbolFilesEndQuickly) {
  const std::string good = GoodSymbols();
  auto patched = [&good](std::size_t at, uint32_t v) {
    std::string s = good;
    std::memcpy(s.data() + at, &v, 4);
    return s;
  };
  // Reads the directory's offset back from the header, so that the patches below hit its fields:
  // the count at +4, and the first entry's offset and size at +16 and +20.
  const uint32_t dir = [&good] {
    uint32_t d;
    std::memcpy(&d, good.data() + 4, 4);
    return d;
  }();
  TTdsWriter looping;
  looping.Add(0x0130, TTdsWriter::Names({"A"}));
  TTdsWriter selfLoop;
  selfLoop.Add(0x0130, TTdsWriter::Names({"A"}));
  std::string self = selfLoop.Finish();
  uint32_t selfDir;
  std::memcpy(&selfDir, self.data() + 4, 4);
  // This can be patched only after Finish, when the directory's position is known.
  TTdsWriter::Put32(self, selfDir + 8, selfDir); // next directory: itself
  // 0x7FFFFFF0 is 16 below 2^31, so adding a size to it in signed 32-bit arithmetic would
  // overflow. Half of the data no longer contains the directory its header points to.
  struct Case {
    const char* What;
    std::string Data;
  } cases[] = {
      {"directory beyond the end", patched(4, 0x7FFFFFF0)},
      {"subsection beyond the end", patched(dir + 12 + 4, 0x7FFFFFF0)},
      {"subsection size beyond the end", patched(dir + 12 + 8, 0x7FFFFFF0)},
      {"entry count beyond the end", patched(dir + 4, 0x10000000)},
      {"directory chain that loops", looping.Finish(true)},
      {"directory that names itself", self},
      {"truncated", good.substr(0, good.size() / 2)},
      {"bad signature", "FB08" + good.substr(4)},
  };
  for (const Case& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    TMapFile map = EmptyMap();
    EXPECT_FALSE(map.ReadSymbolData(c.Data)) << c.What;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << c.What;
  }
  // Every cut of the good data reads without fault.
  for (std::size_t n = 0; n < good.size(); n += 7) {
    TMapFile map = EmptyMap();
    // The result is left unchecked; the call only has to return. The first round passes an empty
    // string.
    map.ReadSymbolData(good.substr(0, n));
  }
}

// Whole map objects from files beside a module: a damaged file gives an
// invalid object, never a fault or a hang, and nothing is cached.
// Records that name one another again and again: every file entry names the
// same file record, every block entry the same block, and the directory
// lists the subsection many times. The block is read once.
TEST(MapFile, RepeatedReferencesInSymbolDataAreReadOnce) {
  // Followed literally, the references lead to 50 x 400 x 400 blocks of 1000 lines, 8,000,000,000
  // entries, where 1000 distinct ones exist.
  constexpr uint32_t files = 400, blocks = 400, lines = 1000, listed = 50;
  std::string sub;
  TTdsWriter::U16(sub, files);
  const uint32_t fileRecord = 2 + files * 4;
  for (uint32_t f = 0; f < files; ++f) TTdsWriter::U32(sub, fileRecord);
  TTdsWriter::U16(sub, blocks);
  sub.append(4, '\0');
  // The file record starts at 2 + 400 x 4 = 1602. Its 6 leading bytes and 1600 bytes of block
  // offsets put the block at 3208, right where the next writes land.
  const uint32_t block = fileRecord + 6 + blocks * 4;
  for (uint32_t b = 0; b < blocks; ++b) TTdsWriter::U32(sub, block);
  TTdsWriter::U16(sub, 1);
  TTdsWriter::U16(sub, lines);
  for (uint32_t k = 0; k < lines; ++k) TTdsWriter::U32(sub, 0x100 + k);
  for (uint32_t k = 0; k < lines; ++k) TTdsWriter::U16(sub, 1 + k);
  TTdsWriter w;
  w.Add(0x0130, TTdsWriter::Names({"C:\\src\\Many.pas", "Name"}));
  w.Add(0x0120, TTdsWriter::Module(1, {{1, 0x100, 0x1000}}));
  w.Add(0x0127, sub);
  std::string data = w.Finish();
  // The same subsection listed again: directory entries that repeat the last.
  const uint32_t directory = static_cast<uint32_t>(data.size()) - 3 * 12 - 12;
  // The line subsection was added last, so the last 12 bytes are its directory entry. Copies can
  // simply be appended because the directory ends the data.
  std::string entry = data.substr(data.size() - 12);
  for (uint32_t k = 1; k < listed; ++k) data += entry;
  // The count has to cover the copies, or they would not be read: 3 entries plus 49 copies make
  // 52.
  TTdsWriter::Put32(data, directory + 4, 3 + listed - 1);
  const auto start = std::chrono::steady_clock::now();
  TMapFile map = EmptyMap();
  ASSERT_TRUE(map.ReadSymbolData(data));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  ASSERT_EQ(lines, map.Lines().size());
  for (uint32_t k = 0; k < lines; k += 97) {
    EXPECT_EQ(static_cast<int32_t>(1 + k), map.Lines()[k].Line);
  }
}

TEST(MapFile, DamagedFilesBesideAModuleGiveInvalidObjects) {
  TLowMemory module(0x10700000, 0x1000);
  // The memory has to lie at one fixed address, which may already be taken in this process; then
  // the test is skipped and does not fail.
  if (!module.Ok()) GTEST_SKIP() << "no memory at the fixed low address";
  testsupport::TempDir dir;
  TMapFile source = EmptyMap();
  ASSERT_TRUE(source.ReadTextMapText(TextMap));
  const std::string good = mapdata::Pack(source);
  std::string badCrc = good;
  // Byte 30 is byte 8 of the body, here changed in its enciphered form.
  badCrc[30] = static_cast<char>(badCrc[30] ^ 0x55);
  TTdsWriter looping;
  looping.Add(0x0130, TTdsWriter::Names({"A"}));
  struct Case {
    const char* What;
    const char* File;
    std::string Data;
    bool Valid;
  } cases[] = {
      {"packed data", "m.zor", good, true},
      {"truncated packed data", "m.zor", good.substr(0, good.size() - 20), false},
      {"packed data with a bad CRC", "m.zor", badCrc, false},
      {"symbol file", "m.tds", GoodSymbols(), true},
      {"looping symbol file", "m.tds", looping.Finish(true), false},
  };
  for (const Case& c : cases) {
    // All cases use the same module address, so a map cached by an earlier case could answer for
    // this one.
    ClearMapFileCache();
    // Both kinds of file are removed, so that only the file of the current case can be found.
    DeleteFileA(dir.File("m.zor").c_str());
    DeleteFileA(dir.File("m.tds").c_str());
    testsupport::WriteFileBytes(dir.File(c.File), c.Data);
    // Only the path counts: m.exe is never written, and the map files are looked for beside it
    // under the same base name.
    RegisterFixtureModule(module.Base(), 0x1000, dir.File("m.exe"));
    const auto start = std::chrono::steady_clock::now();
    auto map = FindMapFile(module.Base() + 0x10);
    // An invalid map is still an object and not a null pointer, so the result can be asked at
    // once.
    EXPECT_EQ(map->Valid(), c.Valid) << c.What;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << c.What;
    // Only valid maps enter the cache, so a damaged file leaves it empty.
    EXPECT_EQ(MapFileCacheCount(), c.Valid ? 1u : 0u) << c.What;
    // The loop uses EXPECT checks only: a failing ASSERT would return from the test and leave the
    // module registered.
    UnregisterFixtureModule(module.Base());
  }
  ClearMapFileCache();
}

} // namespace
