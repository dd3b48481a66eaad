// Memory of the context-model coder: one zero-filled block per chunk holding a
// text area at its start and 12-byte units carved from the rest, handed out in
// 38 size classes with a free list each. Everything inside is addressed by
// 32-bit offsets from the block's start (0 means none), so the model is the
// same on 32-bit and 64-bit builds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

class TPpmdAllocator {
public:
  static constexpr uint32_t UnitSize = 12;
  static constexpr uint32_t TextAreaSize = 0x30000;
  static constexpr unsigned IndexCount = 38;
  static constexpr unsigned MaxUnits = 128;

  // Raises the coder's error when the memory cannot be had.
  explicit TPpmdAllocator(uint32_t memorySize);
  ~TPpmdAllocator();
  TPpmdAllocator(const TPpmdAllocator&) = delete;
  TPpmdAllocator& operator=(const TPpmdAllocator&) = delete;

  uint8_t* Base() const { return FBase; }
  // Units live at and above this offset; text below it.
  uint32_t UnitsStart() const { return TextAreaSize; }

  // Forgets every allocation: the units area is one untouched gap again.
  void Reset();

  // One unit for a context, 0 when the memory is exhausted.
  uint32_t AllocContext() {
    if (FHiUnit != FLoUnit) return FHiUnit -= UnitSize;
    if (FFreeList[0] != 0) return RemoveNode(0);
    return AllocUnitsRare(0);
  }
  // A block of size class index, 0 when the memory is exhausted.
  uint32_t AllocUnits(unsigned index) {
    if (FFreeList[index] != 0) return RemoveNode(index);
    uint32_t bytes = IndexToUnits(index) * UnitSize;
    if (FHiUnit - FLoUnit >= bytes) {
      uint32_t r = FLoUnit;
      FLoUnit += bytes;
      return r;
    }
    return AllocUnitsRare(index);
  }
  void FreeUnits(uint32_t block, unsigned index) { InsertNode(block, index); }
  // Gives back the tail of a block of oldUnits units that now needs newUnits;
  // the result is where the contents are now (moved when that is cheaper).
  uint32_t ShrinkUnits(uint32_t block, unsigned oldUnits, unsigned newUnits);

  static unsigned IndexToUnits(unsigned index) { return Tables().IndexToUnits[index]; }
  // The smallest size class of at least units units (1..128).
  static unsigned UnitsToIndex(unsigned units) { return Tables().UnitsToIndex[units - 1]; }

private:
  struct TTables {
    uint8_t IndexToUnits[IndexCount];
    uint8_t UnitsToIndex[MaxUnits];
    TTables();
  };
  static const TTables& Tables();

  // A free block: stamp (u16, 0 while gluing) at +0, its units (u32) at +4
  // while gluing, and the link to the next free block (u32) at +8.
  uint16_t Stamp(uint32_t node) const { uint16_t v; std::memcpy(&v, FBase + node, 2); return v; }
  void SetStamp(uint32_t node, uint16_t v) { std::memcpy(FBase + node, &v, 2); }
  uint32_t NodeUnits(uint32_t node) const { return Load32(node + 4); }
  void SetNodeUnits(uint32_t node, uint32_t v) { Store32(node + 4, v); }
  uint32_t NodeNext(uint32_t node) const { return Load32(node + 8); }
  void SetNodeNext(uint32_t node, uint32_t v) { Store32(node + 8, v); }
  uint32_t Load32(uint32_t at) const { uint32_t v; std::memcpy(&v, FBase + at, 4); return v; }
  void Store32(uint32_t at, uint32_t v) { std::memcpy(FBase + at, &v, 4); }

  void InsertNode(uint32_t node, unsigned index) {
    SetNodeNext(node, FFreeList[index]);
    FFreeList[index] = node;
  }
  uint32_t RemoveNode(unsigned index) {
    uint32_t node = FFreeList[index];
    FFreeList[index] = NodeNext(node);
    return node;
  }
  // Frees a run of units units at block, cut into size classes.
  void InsertRun(uint32_t block, unsigned units);
  void SplitBlock(uint32_t block, unsigned oldIndex, unsigned newIndex);
  void GlueFreeBlocks();
  uint32_t AllocUnitsRare(unsigned index);

  uint8_t* FBase = nullptr;
  uint32_t FUnitsEnd = 0; // the unit here is the sentinel that stops gluing
  uint32_t FLoUnit = 0;   // the untouched gap: [FLoUnit, FHiUnit)
  uint32_t FHiUnit = 0;
  unsigned FGlueCount = 0;
  uint32_t FFreeList[IndexCount] = {};
};
