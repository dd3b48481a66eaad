// Map data of a module: the arrays, the look-ups, the packed form and the
// cache of map objects per module.
#include "crashreport/ZorMapFile.h"

#include <windows.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "crashreport/ZorCrypt.h"
#include "crashreport/ZorListing.h"
#include "crashreport/ZorStrings.h"
#include "crashreport/ZorTools.h"

namespace {

constexpr char PasswordWord[] = "lexmap";

// The copy by bytes lets p point anywhere in a block, aligned or not. The caller must have checked
// that four bytes are there.
uint32_t GetU32(const char* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Writes the low byte first, the order in which GetU32 and TMiniStream::U32 copy it back into
// memory on Windows.
void PutU32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
}

// A value from -127 to 127 takes one byte. -128 is left out of that range because its byte, 0x80,
// announces a full 32-bit value: 5 is written as 05, 300 as 80 2C 01 00 00. TMiniStream::PackedInt
// is the reverse, so the two must change together.
void PutPackedInt(std::string& s, int64_t v) {
  if (v > -128 && v <= 127) {
    s.push_back(static_cast<char>(static_cast<int8_t>(v)));
  } else {
    s.push_back(static_cast<char>(0x80));
    PutU32(s, static_cast<uint32_t>(static_cast<int32_t>(v)));
  }
}

// One length byte and then the text, so anything past 255 characters is cut off. The length must
// be taken after the cut, or the reader would lose its place in the stream.
void PutPackedString(std::string& s, std::string_view text) {
  const std::size_t n = std::min<std::size_t>(text.size(), 255);
  s.push_back(static_cast<char>(n));
  s.append(text.substr(0, n));
}

} // namespace

// A memory stream over one block: reads never run past its size.
class TMiniStream {
public:
  explicit TMiniStream(std::string data) : FMemory(std::move(data)) {}
  std::size_t Size() const { return FMemory.size(); }
  std::size_t Position() const { return FPosition; }
  std::size_t Remaining() const { return FMemory.size() - FPosition; }
  // Copies what is left when less than count remains and returns that number, so callers compare
  // it with what they asked for. FPosition never passes the end, which keeps the subtraction in
  // Remaining from wrapping.
  std::size_t Read(void* buffer, std::size_t count) {
    const std::size_t n = std::min(count, Remaining());
    std::memcpy(buffer, FMemory.data() + FPosition, n);
    FPosition += n;
    return n;
  }
  bool U32(uint32_t& v) { return Read(&v, 4) == 4; }
  bool PackedInt(int32_t& v) {
    int8_t b;
    if (Read(&b, 1) != 1) return false;
    // The byte -128 is no value of its own but the mark that four more bytes follow.
    if (b != -128) {
      v = b;
      return true;
    }
    uint32_t wide;
    if (!U32(wide)) return false;
    v = static_cast<int32_t>(wide);
    return true;
  }
  bool PackedString(std::string& s) {
    uint8_t n;
    // The length is checked against the remaining bytes before FPosition moves, so a damaged
    // length fails here instead of reading past the block.
    if (Read(&n, 1) != 1 || Remaining() < n) return false;
    s.assign(FMemory.data() + FPosition, n);
    FPosition += n;
    return true;
  }

private:
  std::string FMemory;
  std::size_t FPosition = 0;
};

// Tries the sources in a fixed order and stops at the first that succeeds: the packed resource,
// the symbol file, then the text map. FValid stays false when all of them fail or when read is not
// set.
TMapFile::TMapFile(bool read, uintptr_t module, std::string moduleFileName)
    : FModule(module), FModuleFileName(std::move(moduleFileName)) {
  // The module itself counts as the source unless a reader names another file. The cache compares
  // this file's time to see whether its data is stale.
  FSourceName = FModuleFileName;
  if (!read) return;
  const bool hasHeaders = module && ImageNtHeaders(module);
  if (hasHeaders) {
    // The ranges must be known before any reader runs, because AddSegment and AddPublic add the
    // code or data start to relative offsets as they store them.
    ImageCodeRange(module, FCodeStart, FCodeEnd);
    ImageDataRange(module, FDataStart, FDataEnd);
    MEMORY_BASIC_INFORMATION mbi;
    // The resource calls need a module that the system has mapped as an image. For memory of
    // another type the resource is passed over and the files are tried.
    const bool loaded = VirtualQuery(reinterpret_cast<void*>(module), &mbi, sizeof mbi) && mbi.Type == MEM_IMAGE;
    if (loaded) {
      HMODULE handle = reinterpret_cast<HMODULE>(module);
      if (HRSRC res = FindResourceA(handle, "EXCEPT", "ZOR")) {
        const DWORD size = SizeofResource(handle, res);
        HGLOBAL global = LoadResource(handle, res);
        const void* bytes = global ? LockResource(global) : nullptr;
        // The resource memory belongs to the module and needs no release. ReadPackedData copies
        // the body before deciphering it, so the module's own bytes stay unchanged.
        if (bytes && size && ReadPackedData(std::string_view(static_cast<const char*>(bytes), size))) {
          FValid = true;
          return;
        }
      }
    }
  }
  if (ReadSymbolFile() || ReadTextMap()) FValid = true;
}

// Call this before adding relative segments, publics or packed data: stored addresses are absolute
// and are not moved when the ranges change later.
void TMapFile::SetRanges(uintptr_t codeStart, uintptr_t codeEnd, uintptr_t dataStart, uintptr_t dataEnd) {
  FCodeStart = codeStart;
  FCodeEnd = codeEnd;
  FDataStart = dataStart;
  FDataEnd = dataEnd;
}

// Relies on AddSegment keeping all code segments ahead of the data segments. The count is
// therefore also the index of the first data segment.
std::size_t TMapFile::CodeSegmentCount() const {
  return static_cast<std::size_t>(
      std::partition_point(FSegments.begin(), FSegments.end(), [](const TMfSegment& s) { return s.IsCode; }) -
      FSegments.begin());
}

// Searches code segments only and returns a copy, with Valid false when none holds the address.
// The halving needs segments that do not overlap.
TMfSegment TMapFile::FindSegment(uintptr_t address) const {
  // Code segments come first, ascending by start.
  std::size_t lo = 0, hi = CodeSegmentCount();
  while (lo < hi) {
    const std::size_t mid = (lo + hi) / 2;
    const TMfSegment& s = FSegments[mid];
    // Comparing the distance from the start with the size avoids computing an end that could wrap.
    // A segment of size 0 holds no address.
    if (address < s.Start) hi = mid;
    else if (address - s.Start >= s.Size) lo = mid + 1;
    else return s;
  }
  return {};
}

// Takes the last public at or below the address, so an address inside a function gives that
// function. FPublics must be sorted. Where several publics share an address, this finds the last
// of them, while NameAt finds the first.
TMfPublic TMapFile::FindPublic(uintptr_t address) const {
  auto it = std::upper_bound(FPublics.begin(), FPublics.end(), address,
                             [](uintptr_t a, const TMfPublic& p) { return a < p.Address; });
  if (it == FPublics.begin()) return {};
  const TMfPublic& found = *(it - 1);
  // The last public has no successor to bound it, so the end of the code does; an address at or
  // past that end gives an empty result.
  const uintptr_t next = it == FPublics.end() ? FCodeEnd : it->Address;
  if (next <= address) return {};
  return found;
}

int32_t TMapFile::FindLine(uintptr_t address) const {
  auto it = std::upper_bound(FLines.begin(), FLines.end(), address,
                             [](uintptr_t a, const TMfLine& l) { return a < l.Address; });
  if (it == FLines.begin()) return 0;
  const TMfLine& found = *(it - 1);
  const uintptr_t next = it == FLines.end() ? FCodeEnd : it->Address;
  if (next <= address) return 0;
  // The nearest line may belong to an earlier unit when the unit at this address has no lines.
  // Requiring it to lie in the address's own segment keeps a foreign line number out of the
  // report.
  const TMfSegment segment = FindSegment(address);
  if (!segment.Valid || found.Address < segment.Start || found.Address > segment.Start + segment.Size) return 0;
  return found.Line;
}

std::string TMapFile::NameAt(uintptr_t address) const {
  auto it = std::lower_bound(FPublics.begin(), FPublics.end(), address,
                             [](const TMfPublic& p, uintptr_t a) { return p.Address < a; });
  return it != FPublics.end() && it->Address == address ? it->Name : std::string();
}

void TMapFile::AddSegment(bool isCode, bool offsetIsRelative, uintptr_t start, uint32_t size, std::string unitName) {
  // The name is cut at its last dot, so Main.pas becomes Main.
  if (const std::size_t dot = unitName.rfind('.'); dot != std::string::npos) unitName.resize(dot);
  if (offsetIsRelative) start += isCode ? FCodeStart : FDataStart;
  TMfSegment s{true, isCode, start, size, std::move(unitName)};
  // The search for the place runs from the back, so input that is already ascending is appended
  // without moving anything. Segments with equal starts keep the order in which they were added.
  std::size_t at = FSegments.size();
  while (at > 0) {
    const TMfSegment& prev = FSegments[at - 1];
    const bool moveUp = (!prev.IsCode && isCode) || (prev.IsCode == isCode && prev.Start > start);
    if (!moveUp) break;
    --at;
  }
  FSegments.insert(FSegments.begin() + static_cast<std::ptrdiff_t>(at), std::move(s));
  // AddPublic extends this segment when it reads a symbol file, so the index must name the place
  // of insertion, not the end of the array.
  FLastSegment = static_cast<std::ptrdiff_t>(at);
  // The running ends are matched to segments by index, so each insertion makes them stale.
  // SegmentHolding rebuilds them when it is next called.
  FSegmentEnds.clear();
}

// The pointer points into FSegments and is good only until the next AddSegment. For segments 0 to
// 100 and 10 to 20, the running ends are 100 and 100; address 70 lies past both starts, and the
// first end above it is that of the first segment, which holds it.
const TMfSegment* TMapFile::SegmentHolding(bool isCode, uintptr_t address) {
  // The program's own data holds some ten thousand segments and twenty
  // thousand publics: a scan of the segments per public took 100 ms.
  // The first segment in array order that holds the address is the first,
  // among those starting at or below it, whose end - or any earlier one's
  // of its kind - lies above it; the running greatest end makes that a
  // binary search even where segments overlap.
  const std::size_t codeEnd = CodeSegmentCount();
  if (FSegmentEnds.size() != FSegments.size()) {
    FSegmentEnds.resize(FSegments.size());
    uint64_t greatest = 0;
    for (std::size_t i = 0; i < FSegments.size(); ++i) {
      // Data segments start a new running end; otherwise a code segment with a high end would seem
      // to cover data addresses.
      if (i == codeEnd) greatest = 0;
      greatest = std::max(greatest, uint64_t(FSegments[i].Start) + FSegments[i].Size);
      FSegmentEnds[i] = greatest;
    }
  }
  const std::size_t lo = isCode ? 0 : codeEnd, hi = isCode ? codeEnd : FSegments.size();
  const auto first = FSegments.begin() + static_cast<std::ptrdiff_t>(lo);
  const std::size_t startingAtOrBelow = static_cast<std::size_t>(
      std::upper_bound(first, FSegments.begin() + static_cast<std::ptrdiff_t>(hi), address,
                       [](uintptr_t a, const TMfSegment& s) { return a < s.Start; }) -
      FSegments.begin());
  const std::size_t at = static_cast<std::size_t>(
      std::partition_point(FSegmentEnds.begin() + static_cast<std::ptrdiff_t>(lo),
                           FSegmentEnds.begin() + static_cast<std::ptrdiff_t>(startingAtOrBelow),
                           [address](uint64_t end) { return end <= address; }) -
      FSegmentEnds.begin());
  return at < startingAtOrBelow ? &FSegments[at] : nullptr;
}

void TMapFile::AddPublic(bool isCode, std::string name, uintptr_t offset, bool fromSymbolFile) {
  // The size test comes first because the fifth character is looked at. The fourth may be
  // anything.
  if (name.size() >= 5 && name[0] == '@' && name[1] == '$' && name[2] == 'x' && name[4] == '$') return;
  std::string unit;
  UnmangleName(name, unit);
  // The offset counts from the start of the code or of the data, depending on the kind. The stored
  // address is absolute.
  const uintptr_t address = offset + (isCode ? FCodeStart : FDataStart);
  const TMfSegment* segment = SegmentHolding(isCode, address);
  if (segment) {
    // A public named like the unit that holds it is listed as "initialization". A name gets its
    // unit as a prefix only when that differs from the segment's unit, since the segment already
    // tells the unit otherwise.
    if (name == segment->UnitName) name = "initialization";
    else if (!unit.empty() && !SameTextCp(unit, segment->UnitName)) name = unit + "." + name;
  } else if (!unit.empty()) {
    name = unit + "." + name;
  }
  FPublics.push_back({true, isCode, name, address});
  if (!fromSymbolFile) return;
  if (FLastSegment >= 0 && static_cast<std::size_t>(FLastSegment) < FSegments.size()) {
    TMfSegment& last = FSegments[static_cast<std::size_t>(FLastSegment)];
    // In a symbol file's data, a public beyond the last segment stretches that segment up to it,
    // without including it: start 0x1000 and size 0x10 become size 0x40 when a public comes at
    // 0x1040. The kinds must match, or a code segment would grow into the data.
    if (last.IsCode == isCode && last.Start + last.Size < address) {
      last.Size = static_cast<uint32_t>(address - last.Start);
      FSegmentEnds.clear();
    }
  }
  const bool differs = FLastSegment < 0 || !SameTextCp(unit, FSegments[static_cast<std::size_t>(FLastSegment)].UnitName);
  // A public that no segment held and whose unit is not the last segment's opens a segment of its
  // own. It starts with size 0 and grows as later publics arrive. The address is already absolute,
  // hence the false. This may move the array, so segment must not be followed afterwards.
  if (!segment && differs) AddSegment(isCode, false, address, 0, unit);
}

void TMapFile::AddLine(int32_t line, uintptr_t address, bool keepAscending) {
  // With keepAscending set, a line at or below the last stored address is dropped, which keeps the
  // order FindLine needs.
  if (keepAscending && !FLines.empty() && address <= FLines.back().Address) return;
  FLines.push_back({line, address});
}

void TMapFile::SortPublics() {
  // FindPublic and NameAt search by halving and need this order. The stable sort keeps publics at
  // one address in reading order, so NameAt gives the one read first.
  std::stable_sort(FPublics.begin(), FPublics.end(),
                   [](const TMfPublic& a, const TMfPublic& b) { return a.Address < b.Address; });
}

void TMapFile::TouchingSegments() {
  FSegmentEnds.clear();
  // A segment that reaches into its neighbour ends where the neighbour
  // starts, and keeps its last byte.
  for (std::size_t i = 0; i + 1 < FSegments.size(); ++i) {
    TMfSegment& s = FSegments[i];
    const TMfSegment& next = FSegments[i + 1];
    // Only neighbours of the same kind are compared, so the first data segment never cuts the last
    // code segment. Start 0x1000 with size 0x50 becomes size 0x40 when the next segment starts at
    // 0x1040.
    if (s.IsCode == next.IsCode && s.Start + s.Size >= next.Start && next.Start >= s.Start)
      s.Size = static_cast<uint32_t>(next.Start - s.Start);
  }
}

// The plain header has 22 bytes: signature, body length and version. The deciphered body holds the
// unpacked size, the packed size, the checksum and the deflated data. The caller sets FValid. Any
// change to the layout must be made in mapdata::Pack as well.
bool TMapFile::ReadPackedData(std::string_view data) {
  if (data.size() <= 22 || data.compare(0, 14, mapdata::Signature) != 0) return false;
  const uint32_t n = GetU32(data.data() + 14);
  if (GetU32(data.data() + 18) != mapdata::Version) return false;
  // Adding in 64 bits keeps a huge length from wrapping round and passing the test. Bytes after
  // the body are ignored.
  if (uint64_t(22) + n > data.size()) return false; // a truncated body
  std::string body(data.substr(22, n));
  OldSchemeDecrypt(body, mapdata::Password(n));
  // Twelve bytes of sizes and checksum, and at least one byte of packed data.
  if (body.size() < 13) return false;
  const uint32_t unpackedSize = GetU32(body.data());
  const uint32_t crc = GetU32(body.data() + 8);
  if (unpackedSize > mapdata::MaxUnpackedSize) return false;
  std::string unpacked(unpackedSize, '\0');
  z_stream z{};
  // The negative window size means raw deflate data without a zlib header, as Pack writes it.
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
  z.next_in = reinterpret_cast<Bytef*>(body.data() + 12);
  z.avail_in = static_cast<uInt>(body.size() - 12);
  z.next_out = reinterpret_cast<Bytef*>(unpacked.data());
  z.avail_out = static_cast<uInt>(unpacked.size());
  const int rc = inflate(&z, Z_FINISH);
  const uLong produced = z.total_out;
  inflateEnd(&z);
  // The return code alone does not decide: a full output buffer can be reported as a buffer error.
  // The number of bytes produced and the checksum settle whether the data is whole.
  if ((rc != Z_STREAM_END && rc != Z_OK && rc != Z_BUF_ERROR) || produced != unpackedSize) return false;
  if (mapdata::Crc32(unpacked) != crc) return false;

  TMiniStream stream(std::move(unpacked));
  uint32_t count;
  // Each record takes more than one byte, so a count above the remaining bytes must be damaged.
  // The same test before the lines also limits what is reserved for them.
  if (!stream.U32(count) || count > stream.Remaining()) return false;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t start, size;
    std::string unit;
    if (!stream.U32(start) || !stream.U32(size) || !stream.PackedString(unit)) return false;
    AddSegment(true, true, start, size, unit);
  }
  if (!stream.U32(count) || count > stream.Remaining()) return false;
  uintptr_t address = 0;
  for (uint32_t i = 0; i < count; ++i) {
    std::string name;
    if (!stream.PackedString(name)) return false;
    if (i == 0) {
      uint32_t first;
      if (!stream.U32(first)) return false;
      address = first;
    } else {
      int32_t delta;
      if (!stream.PackedInt(delta)) return false;
      // Widening through the signed type makes a negative step subtract on 64-bit systems too:
      // 0x1040 with a step of -16 gives 0x1030.
      address += static_cast<uintptr_t>(static_cast<intptr_t>(delta));
    }
    AddPublic(true, name, address, false);
  }
  if (!stream.U32(count) || count > stream.Remaining()) return false;
  FLines.reserve(FLines.size() + count);
  int64_t line = 0;
  uintptr_t lineOffset = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (i == 0) {
      uint32_t l, o;
      if (!stream.U32(l) || !stream.U32(o)) return false;
      line = static_cast<int32_t>(l);
      lineOffset = o;
    } else {
      int32_t dl, da;
      if (!stream.PackedInt(dl) || !stream.PackedInt(da)) return false;
      line += dl;
      lineOffset += static_cast<uintptr_t>(static_cast<intptr_t>(da));
    }
    AddLine(static_cast<int32_t>(line), FCodeStart + lineOffset, false);
  }
  // The entry point is optional, and exactly four bytes left over show that it was written.
  if (stream.Remaining() == 4) {
    uint32_t entry;
    stream.U32(entry);
    FEntryPoint = FCodeStart + entry;
  }
  SortPublics();
  return true;
}

namespace mapdata {

// The password depends on the body length, which stands in the plain header, so Pack and
// ReadPackedData arrive at the same one.
std::string Password(uint32_t bodyLength) {
  std::string p = std::string(PasswordWord) + UpperStr(HexStr(bodyLength, 7, '0')) + PasswordWord +
                  DecStr(bodyLength, 8, '0');
  p += p;
  // The text is enciphered in place with itself as key, so the key must be a copy taken
  // beforehand.
  const std::string key = p;
  OldSchemeEncrypt(p, key);
  return p;
}

uint32_t Crc32(std::string_view data) {
  return static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// Writes only code segments and code publics, because ReadPackedData stores everything it reads as
// code. Publics and lines are written as steps from the previous entry, which mostly fit in one
// byte when entries lie close together; the first of each is written in full.
std::string Pack(const TMapFile& map, uintptr_t entryOffset) {
  std::string plain;
  std::vector<const TMfSegment*> code;
  for (const TMfSegment& s : map.Segments())
    if (s.IsCode) code.push_back(&s);
  PutU32(plain, static_cast<uint32_t>(code.size()));
  for (const TMfSegment* s : code) {
    PutU32(plain, static_cast<uint32_t>(s->Start - map.CodeStart()));
    PutU32(plain, s->Size);
    PutPackedString(plain, s->UnitName);
  }
  std::vector<const TMfPublic*> publics;
  for (const TMfPublic& p : map.Publics())
    if (p.IsCode) publics.push_back(&p);
  PutU32(plain, static_cast<uint32_t>(publics.size()));
  uintptr_t previous = 0;
  for (std::size_t i = 0; i < publics.size(); ++i) {
    PutPackedString(plain, publics[i]->Name);
    const uintptr_t offset = publics[i]->Address - map.CodeStart();
    if (i == 0) PutU32(plain, static_cast<uint32_t>(offset));
    else PutPackedInt(plain, static_cast<int64_t>(offset) - static_cast<int64_t>(previous));
    previous = offset;
  }
  PutU32(plain, static_cast<uint32_t>(map.Lines().size()));
  int64_t prevLine = 0;
  uintptr_t prevOffset = 0;
  for (std::size_t i = 0; i < map.Lines().size(); ++i) {
    const TMfLine& l = map.Lines()[i];
    const uintptr_t offset = l.Address - map.CodeStart();
    if (i == 0) {
      PutU32(plain, static_cast<uint32_t>(l.Line));
      PutU32(plain, static_cast<uint32_t>(offset));
    } else {
      PutPackedInt(plain, l.Line - prevLine);
      PutPackedInt(plain, static_cast<int64_t>(offset) - static_cast<int64_t>(prevOffset));
    }
    prevLine = l.Line;
    prevOffset = offset;
  }
  if (entryOffset) PutU32(plain, static_cast<uint32_t>(entryOffset));

  // The buffer is sized for the worst case, so that a single deflate call can finish the stream.
  uLongf packedSize = compressBound(static_cast<uLong>(plain.size())) + 64;
  std::string packed(packedSize, '\0');
  z_stream z{};
  deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  z.next_in = reinterpret_cast<Bytef*>(plain.data());
  z.avail_in = static_cast<uInt>(plain.size());
  z.next_out = reinterpret_cast<Bytef*>(packed.data());
  z.avail_out = static_cast<uInt>(packed.size());
  deflate(&z, Z_FINISH);
  packed.resize(z.total_out);
  deflateEnd(&z);

  std::string body;
  PutU32(body, static_cast<uint32_t>(plain.size()));
  PutU32(body, static_cast<uint32_t>(packed.size()));
  PutU32(body, Crc32(plain));
  body += packed;
  // The length must be final before the password is made from it, and the header below must carry
  // the same number.
  OldSchemeEncrypt(body, Password(static_cast<uint32_t>(body.size())));
  std::string out(Signature, 14);
  PutU32(out, static_cast<uint32_t>(body.size()));
  PutU32(out, Version);
  return out + body;
}

} // namespace mapdata

namespace {

struct TCacheEntry {
  uint32_t DosTime;
  std::string Key; // the module's file name
  std::shared_ptr<TMapFile> Map;
};

std::mutex CacheLock;
std::vector<TCacheEntry>& Cache() {
  static std::vector<TCacheEntry> cache;
  return cache;
}

// A reader's failure gives this: a module without map data.
const std::shared_ptr<TMapFile>& InvalidMapFile() {
  static const auto invalid = std::make_shared<TMapFile>(false, 0, std::string());
  return invalid;
}

// Gives the last write time with the date in the high word and the time in the low one, or 0 when
// the file cannot be opened or its time read. Access 0 asks for attributes only, and full sharing
// lets it open files that others are using.
uint32_t DosTimeOf(const std::string& fileName) {
  HANDLE file = CreateFileA(fileName.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  FILETIME written{}, local{};
  WORD date = 0, time = 0;
  const bool ok = GetFileTime(file, nullptr, nullptr, &written) && FileTimeToLocalFileTime(&written, &local) &&
                  FileTimeToDosDateTime(&local, &date, &time);
  CloseHandle(file);
  return ok ? (uint32_t(date) << 16) | time : 0;
}

// Has the exact type of TListingNameLookup, so that its address can be installed as the look-up.
std::string MapNameAtListing(TAddr address) { return MapNameAt(address); }

// The listing names addresses through the map data from the start.
const bool ListingLookupInstalled = (SetListingNameLookup(&MapNameAtListing), true);

} // namespace

std::shared_ptr<TMapFile> FindMapFile(uintptr_t address) {
  (void)ListingLookupInstalled;
  uintptr_t module = 0;
  std::string file;
  if (address == 0) address = OwnModule();
  if (!ModuleOfAddress(address, module, file)) return std::make_shared<TMapFile>(false, 0, std::string());
  // The lock is held while a module is read. It is not recursive, so no reader may call
  // FindMapFile or MapNameAt.
  std::lock_guard<std::mutex> lock(CacheLock);
  auto& cache = Cache();
  // Keyed by the module's file name: data read from a ".map" or ".zor" file
  // beside the module is found again, instead of being read and added anew.
  for (std::size_t i = 0; i < cache.size(); ++i) {
    if (!SameTextCp(cache[i].Key, file)) continue;
    // A source file whose time has changed since it was read makes the entry stale.
    if (DosTimeOf(cache[i].Map->SourceName()) == cache[i].DosTime) return cache[i].Map;
    // The last entry takes the stale one's place, so the order of the cache is not kept. Callers
    // that still hold the old map keep it alive through their shared pointer.
    cache[i] = std::move(cache.back());
    cache.pop_back();
    break;
  }
  // A report is being made: a reader's failure (memory exhausted by a
  // damaged file) gives a module without map data, never an exception.
  const std::shared_ptr<TMapFile>& invalid = InvalidMapFile();
  try {
    auto map = std::make_shared<TMapFile>(true, module, file);
    // The time is stored under the source's name, not the module's, so that a rewritten map file
    // is noticed.
    if (map->Valid()) cache.push_back({DosTimeOf(map->SourceName()), file, map});
    return map;
  } catch (...) {
    return invalid;
  }
}

std::string MapNameAt(uintptr_t address) {
  // Holding the shared pointer keeps the map alive even if the cache is cleared meanwhile.
  auto map = FindMapFile(address);
  return map->Valid() ? map->NameAt(address) : std::string();
}

void PrepareMapFileCache() {
  std::lock_guard<std::mutex> lock(CacheLock);
  Cache();
  // Creating the fallback object ahead of time means that FindMapFile need not allocate it later,
  // when memory may be short.
  InvalidMapFile();
}

void ClearMapFileCache() {
  std::lock_guard<std::mutex> lock(CacheLock);
  // Drops only the cache's own references; maps in use elsewhere live on, and the fallback object
  // stays.
  Cache().clear();
}

std::size_t MapFileCacheCount() {
  std::lock_guard<std::mutex> lock(CacheLock);
  return Cache().size();
}
