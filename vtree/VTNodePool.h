// Node blocks of one tree come from large chunks, so a node costs its record
// and nothing for the heap's own bookkeeping. Every block of a pool has one
// size (all nodes of a tree have the same size). Freed blocks are kept on a
// free list; when the last block goes, the chunks stay committed and are used
// again from their start, since fresh pages cost far more than reused ones
// (a list filled again after clearing is the common case). The chunks go
// back when the pool is freed or its block size changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class TVTNodePool {
public:
  TVTNodePool() = default;
  ~TVTNodePool();
  TVTNodePool(const TVTNodePool&) = delete;
  TVTNodePool& operator=(const TVTNodePool&) = delete;

  // A zero-filled block of size bytes. The size may change only while no
  // block is out.
  void* Allocate(size_t size);
  void Release(void* block);
  // Whether p is the start of a block of this pool's committed memory (live
  // or free; a released block has its parent link cleared).
  bool Contains(const void* p) const;
  size_t LiveBlocks() const { return FLive; }
  // Bytes committed from the system.
  size_t CommittedBytes() const { return FCommittedBytes; }

private:
  struct TChunk {
    char* Base;
    char* Committed; // end of the committed pages
    char* End;       // end of the reserved range
  };
  struct TFree {
    TFree* Next;
  };
  void ReleaseChunks();
  bool NextChunk();
  size_t FBlockSize = 0;
  size_t FLive = 0;
  size_t FCommittedBytes = 0;
  TFree* FFree = nullptr;
  std::vector<TChunk> FChunks;
  size_t FChunk = 0;      // chunk the cursor is in
  char* FCursor = nullptr; // next unused block
};
