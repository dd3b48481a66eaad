// Growable arrays of the BLOB storage: part lists (runs of blocks in the BLOB
// file) and the per-record BLOB headers with their part lists.
#pragma once

#include <cstdint>
#include <vector>

#include "db/containers/GrowthRule.h"

struct TdbBLOBPart {
  int32_t FirstBlock = 0; // first block in the BLOB file
  int32_t BlockCount = 0; // consecutive blocks
};

class TdbBLOBPartsArray {
public:
  explicit TdbBLOBPartsArray(int32_t initialCount = 0);

  void SetCount(int32_t n);
  // Moves the later parts down; the storage may shrink.
  void Delete(int32_t index);
  // Appends the first n parts; nothing when n is 0 or less.
  void AddParts(const TdbBLOBPart* parts, int32_t n);

  int32_t Count() const { return FCount; }
  int32_t Capacity() const { return FGrowth.Capacity; }
  const TdbGrowthRule& Growth() const { return FGrowth; }
  TdbBLOBPart* Items() { return FItems.data(); }
  const TdbBLOBPart* Items() const { return FItems.data(); }
  TdbBLOBPart& operator[](int32_t i) { return FItems[static_cast<size_t>(i)]; }
  const TdbBLOBPart& operator[](int32_t i) const { return FItems[static_cast<size_t>(i)]; }

private:
  std::vector<TdbBLOBPart> FItems;
  int32_t FCount = 0;
  TdbGrowthRule FGrowth{1, 1, 1};
};

// The in-memory form of one BLOB's header (the BLOB storage writes the file
// form field by field).
struct TdbBLOBHeader {
  int32_t PartCount = 0;
  int32_t PartListOffset = 0;
  int32_t StoredLength = 0;
  int32_t UnpackedLength = 0;
  uint8_t CrcText[13] = {}; // short string of capacity 12, length byte first
};

class TdbBLOBHeadersArray {
public:
  struct Item {
    TdbBLOBHeader Header;
    TdbBLOBPartsArray Parts;
  };

  explicit TdbBLOBHeadersArray(int32_t initialCount = 0);

  void SetCount(int32_t n);
  // Zero part count and lengths, empty part list.
  void ClearItem(int32_t index);

  int32_t Count() const { return FCount; }
  int32_t Capacity() const { return FGrowth.Capacity; }
  const TdbGrowthRule& Growth() const { return FGrowth; }
  Item& operator[](int32_t i) { return FItems[static_cast<size_t>(i)]; }
  const Item& operator[](int32_t i) const { return FItems[static_cast<size_t>(i)]; }

  int32_t FileBlockCount = 0; // blocks in the BLOB file, kept for the BLOB storage

private:
  std::vector<Item> FItems;
  int32_t FCount = 0;
  TdbGrowthRule FGrowth{1000, 1000, 10000};
};
