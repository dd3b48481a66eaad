// Sub-allocator of the context-model coder: size classes, splitting of larger
// free blocks, and the gluing of adjacent free blocks when a size runs out.
#include "db/compress/ContextModelAllocator.h"

#include <cassert>
#include <cstdlib>

#include "db/compress/ContextModelError.h"

TPpmdAllocator::TTables::TTables() {
  // 1-4 in steps of 1, 6-12 in steps of 2, 15-24 in steps of 3, then 28-128 in
  // steps of 4.
  unsigned units = 0;
  for (unsigned i = 0; i < IndexCount; i++) {
    units += i < 4 ? 1 : i < 8 ? 2 : i < 12 ? 3 : 4;
    IndexToUnits[i] = static_cast<uint8_t>(units);
  }
  assert(units == MaxUnits);
  for (unsigned u = 1, i = 0; u <= MaxUnits; u++) {
    if (IndexToUnits[i] < u) i++;
    UnitsToIndex[u - 1] = static_cast<uint8_t>(i);
  }
}

const TPpmdAllocator::TTables& TPpmdAllocator::Tables() {
  static const TTables tables;
  return tables;
}

TPpmdAllocator::TPpmdAllocator(uint32_t memorySize) {
  // The root context and its 256 states must fit beside the text area, and the
  // last whole unit is kept as the sentinel of GlueFreeBlocks.
  if (memorySize < TextAreaSize + (MaxUnits + 2) * UnitSize)
    throw EContextModelError("Context-model memory too small");
  FBase = static_cast<uint8_t*>(std::calloc(memorySize, 1));
  if (FBase == nullptr) throw EContextModelError("Out of memory for the context model");
  FUnitsEnd = memorySize / UnitSize * UnitSize - UnitSize;
  Reset();
}

TPpmdAllocator::~TPpmdAllocator() { std::free(FBase); }

void TPpmdAllocator::Reset() {
  FLoUnit = TextAreaSize;
  FHiUnit = FUnitsEnd;
  FGlueCount = 0;
  for (uint32_t& head : FFreeList) head = 0;
}

void TPpmdAllocator::InsertRun(uint32_t block, unsigned units) {
  for (; units > MaxUnits; units -= MaxUnits, block += MaxUnits * UnitSize)
    InsertNode(block, IndexCount - 1);
  unsigned index = UnitsToIndex(units);
  if (IndexToUnits(index) != units) {
    // Classes are at most 4 units apart, so the rest (1-3 units) has its own.
    unsigned smaller = IndexToUnits(--index);
    InsertNode(block + smaller * UnitSize, units - smaller - 1);
  }
  InsertNode(block, index);
}

void TPpmdAllocator::SplitBlock(uint32_t block, unsigned oldIndex, unsigned newIndex) {
  unsigned kept = IndexToUnits(newIndex);
  InsertRun(block + kept * UnitSize, IndexToUnits(oldIndex) - kept);
}

uint32_t TPpmdAllocator::ShrinkUnits(uint32_t block, unsigned oldUnits, unsigned newUnits) {
  unsigned oldIndex = UnitsToIndex(oldUnits);
  unsigned newIndex = UnitsToIndex(newUnits);
  if (oldIndex == newIndex) return block;
  if (FFreeList[newIndex] != 0) {
    uint32_t moved = RemoveNode(newIndex);
    std::memcpy(FBase + moved, FBase + block, newUnits * UnitSize);
    InsertNode(block, oldIndex);
    return moved;
  }
  SplitBlock(block, oldIndex, newIndex);
  return block;
}

// Every block in the units area starts with a non-zero 16-bit word while it is
// in use (a context's state count, or the first state's symbol and non-zero
// frequency), so a zero stamp marks a free block. Each free block swallows the
// free blocks that follow it in memory; the untouched gap and the sentinel
// unit at the end are stamped as in use so that nothing runs into them.
void TPpmdAllocator::GlueFreeBlocks() {
  uint32_t all = 0;
  for (unsigned i = 0; i < IndexCount; i++) {
    for (uint32_t node = FFreeList[i]; node != 0;) {
      uint32_t next = NodeNext(node);
      SetStamp(node, 0);
      SetNodeUnits(node, IndexToUnits(i));
      SetNodeNext(node, all);
      all = node;
      node = next;
    }
    FFreeList[i] = 0;
  }
  if (FLoUnit != FHiUnit) SetStamp(FLoUnit, 1);
  SetStamp(FUnitsEnd, 1);

  for (uint32_t node = all; node != 0; node = NodeNext(node)) {
    if (Stamp(node) != 0) continue; // already inside a block before it
    uint32_t units = NodeUnits(node);
    for (;;) {
      uint32_t follower = node + units * UnitSize;
      if (Stamp(follower) != 0) break;
      units += NodeUnits(follower);
      SetStamp(follower, 1); // its link stays intact for the walk
    }
    SetNodeUnits(node, units);
  }

  // Drop the swallowed blocks from the list before any block is cut up, since
  // cutting overwrites the headers inside it.
  uint32_t live = 0;
  for (uint32_t node = all; node != 0;) {
    uint32_t next = NodeNext(node);
    if (Stamp(node) == 0) {
      SetNodeNext(node, live);
      live = node;
    }
    node = next;
  }
  for (uint32_t node = live; node != 0;) {
    uint32_t next = NodeNext(node);
    InsertRun(node, NodeUnits(node));
    node = next;
  }
}

uint32_t TPpmdAllocator::AllocUnitsRare(unsigned index) {
  if (FGlueCount == 0) {
    FGlueCount = 255;
    GlueFreeBlocks();
    if (FFreeList[index] != 0) return RemoveNode(index);
  }
  unsigned larger = index;
  do {
    if (++larger == IndexCount) {
      FGlueCount--;
      return 0;
    }
  } while (FFreeList[larger] == 0);
  uint32_t block = RemoveNode(larger);
  SplitBlock(block, larger, index);
  return block;
}
