// Symbol data of one module: its segments (address ranges per unit), publics
// (named addresses) and line numbers, with look-ups by address. The data
// comes from a packed copy in the module's resources, a compiler symbol file,
// a text map file or a packed map file beside the module.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct TMfSegment {
  bool Valid = false;
  bool IsCode = false;
  uintptr_t Start = 0;
  uint32_t Size = 0;
  std::string UnitName;
};

struct TMfPublic {
  bool Valid = false;
  bool IsCode = false;
  std::string Name;
  uintptr_t Address = 0;
};

struct TMfLine {
  int32_t Line = 0;
  uintptr_t Address = 0;
};

class TMapFile {
public:
  // Reads the symbol data of the module when read is set.
  TMapFile(bool read, uintptr_t module, std::string moduleFileName);

  bool Valid() const { return FValid; }
  uintptr_t Module() const { return FModule; }
  const std::string& ModuleFileName() const { return FModuleFileName; }
  const std::string& SourceName() const { return FSourceName; }
  uintptr_t CodeStart() const { return FCodeStart; }
  uintptr_t CodeEnd() const { return FCodeEnd; }
  uintptr_t DataStart() const { return FDataStart; }
  uintptr_t DataEnd() const { return FDataEnd; }
  uintptr_t EntryPoint() const { return FEntryPoint; }
  const std::vector<TMfSegment>& Segments() const { return FSegments; }
  const std::vector<TMfPublic>& Publics() const { return FPublics; }
  const std::vector<TMfLine>& Lines() const { return FLines; }

  TMfSegment FindSegment(uintptr_t address) const;
  TMfPublic FindPublic(uintptr_t address) const;
  int32_t FindLine(uintptr_t address) const;
  // The name of the public at exactly this address, "" otherwise.
  std::string NameAt(uintptr_t address) const;

  // Ranges for a module without image headers (and for tests).
  void SetRanges(uintptr_t codeStart, uintptr_t codeEnd, uintptr_t dataStart, uintptr_t dataEnd);

  // The readers fill the arrays through these.
  void AddSegment(bool isCode, bool offsetIsRelative, uintptr_t start, uint32_t size, std::string unitName);
  void AddPublic(bool isCode, std::string name, uintptr_t offset, bool fromSymbolFile);
  void AddLine(int32_t line, uintptr_t address, bool keepAscending);

  // Packed map data (".zor" or the module's resource); True when all three
  // sections were read.
  bool ReadPackedData(std::string_view data);
  // The text map file ("<module>.map"), else the packed one ("<module>.zor").
  bool ReadTextMap();
  bool ReadTextMapText(std::string_view text);
  // Compiler symbol data (TDS); data taken as given, every offset checked.
  bool ReadSymbolData(std::string_view data);
  bool ReadSymbolFile();

private:
  void SortPublics();
  void TouchingSegments();
  // Code segments come first, then data segments, each ascending by start.
  std::size_t CodeSegmentCount() const;
  // The first segment of the kind that holds the address, or none.
  const TMfSegment* SegmentHolding(bool isCode, uintptr_t address);
  std::vector<TMfSegment> FSegments;
  // Per segment, the greatest end of its kind up to it; empty when stale.
  std::vector<uint64_t> FSegmentEnds;
  std::vector<TMfPublic> FPublics;
  std::vector<TMfLine> FLines;
  uintptr_t FEntryPoint = 0;
  uintptr_t FDataStart = 0, FDataEnd = 0;
  uintptr_t FModule = 0;
  bool FValid = false;
  uintptr_t FCodeStart = 0, FCodeEnd = 0;
  std::string FModuleFileName;
  std::string FSourceName;
  std::ptrdiff_t FLastSegment = -1;
};

// The map data of the module that holds address (0 = the program's own):
// from the cache, or read anew. Invalid objects are not cached.
std::shared_ptr<TMapFile> FindMapFile(uintptr_t address);
// The name of the public at exactly this address, "".
std::string MapNameAt(uintptr_t address);
// Makes the cache's own objects without reading any map data.
void PrepareMapFileCache();
void ClearMapFileCache();
std::size_t MapFileCacheCount();

// The packed form of map data, as the build's tool writes it.
namespace mapdata {
constexpr char Signature[15] = "LEXARO-MAPDATA"; // 14 characters
constexpr uint32_t Version = 2;
// Declared uncompressed sizes above this are refused before allocating.
constexpr uint32_t MaxUnpackedSize = 64u << 20;
std::string Password(uint32_t bodyLength);
// Segments, publics and lines relative to the code start, packed, deflated
// and enciphered; entry point appended when not 0.
std::string Pack(const TMapFile& map, uintptr_t entryOffset = 0);
uint32_t Crc32(std::string_view data);
} // namespace mapdata
