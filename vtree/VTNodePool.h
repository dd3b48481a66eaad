// Node blocks of one tree come from large chunks, so a node costs its record
// and nothing for the heap's own bookkeeping. Every block of a pool has one
// size (all nodes of a tree have the same size). Freed blocks are kept on a
// free list; when the last block goes, the chunks stay committed and are used
// again from their start, since fresh pages cost far more than reused ones
// (a list filled again after clearing is the common case). The chunks go
// back when the pool is freed or its block size changes.
//
// A long list of new siblings is a run: its memory is committed at once,
// without access, and each granule of it is opened and written with the
// siblings' first records only when something first touches it (an access
// fault the pool's handler answers). Under Wine a fresh page costs far more
// than the records on it, so a list of a million rows costs only the pages a
// walk, a lookup or a paint reaches. Committing up front puts the one step
// that can run out of memory in the operation that adds the rows, which
// throws bad_alloc: a touch, which may come from any read of a node, never
// fails. Another thread may read a run without touching it through
// Snapshot, which gives the record a granule not yet made would get.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "vtree/VTTypes.h"

// What a new node holds before anything is said of it (its block zeroed
// before).
void FillNewNode(PVNode node, uint16_t height);

// Test seam: when set, asked before the pool commits bytes of memory; false
// fails the commit as a system out of memory would.
using TNodeCommitHook = bool (*)(size_t bytes);
extern TNodeCommitHook NodeCommitHook;

class TVTNodePool {
public:
  TVTNodePool(); // out of line: its members' clean-up needs TRun complete
  ~TVTNodePool();
  TVTNodePool(const TVTNodePool&) = delete;
  TVTNodePool& operator=(const TVTNodePool&) = delete;

  // A zero-filled block of size bytes. The size may change only while no
  // block is out.
  void* Allocate(size_t size);
  void Release(void* block);
  // Whether a run of count blocks of size bytes is worth making (and fits
  // the granule).
  static bool RunPays(size_t size, size_t count);
  // count new siblings of parent as one run, made when first touched: each
  // a new node of the given height, indices from firstIndex on, the first
  // one after prev (nil: the first child). Answers the first block; the
  // caller links the run to prev and to the parent.
  PVNode AllocateRun(size_t size, size_t count, PVNode parent, PVNode prev, uint32_t firstIndex, uint16_t height);
  // The block count blocks after a block of a run (within the run).
  PVNode RunBlock(PVNode first, size_t index) const;
  // Untouched siblings from a node on: all shown, without children, of one
  // height, linked in a row; After is the sibling that follows them.
  struct TStretch {
    size_t Count = 0;
    uint16_t Height = 0;
    PVNode After = nullptr;
    PVNode Parent = nullptr;
    PVNode First = nullptr;  // the first of them
    PVNode Before = nullptr; // the sibling before the first (nil: none)
  };
  // Whether a node's record is still the one its run would write (its
  // granule not yet made); stretch receives it and the siblings after it up
  // to the end of the run's untouched granules. Reads no node memory.
  bool Pristine(const void* block, TStretch* stretch = nullptr) const;
  // The untouched siblings that end a list at last (the list's last node),
  // at most limit of them, counted back from last.
  bool PristineTail(PVNode last, size_t limit, TStretch* stretch) const;
  // Whether p is one of a stretch's nodes.
  bool InStretch(const void* p, const TStretch& stretch) const;
  // The nodes of a stretch from PristineTail are gone: never made, no
  // longer blocks of the pool. The caller has unlinked them.
  void ReleaseStretch(const TStretch& stretch);
  // Makes a node the last of its list (its next link nil) without making
  // it when it is untouched and its run's nodes after it are gone.
  void EndListAt(PVNode node);
  // A copy of a node's record that touches no granule not yet made.
  TVNodeRec Snapshot(PVNode node) const;
  // Whether p is the start of a block of this pool's committed memory (live
  // or free; a released block has its parent link cleared), or of a run.
  bool Contains(const void* p) const;
  size_t LiveBlocks() const { return FLive; }
  // Bytes of node memory in use: the chunks' committed pages and the
  // granules of runs made so far (a run's other granules are committed but
  // no page backs them until they are touched).
  size_t UsedBytes() const;
  // Granules of runs made so far (for tests and benches).
  size_t MadeGranules() const;

  struct TRun;

private:
  struct TChunk {
    char* Base;
    char* Committed; // end of the committed pages
    char* End;       // end of the reserved range
  };
  struct TFree {
    TFree* Next;
  };
  size_t UseBlockSize(size_t size); // rounded to 8; throws bad_alloc on a change while nodes live
  void ReleaseChunks();
  void ReleaseRuns();
  bool NextChunk();
  const TRun* RunOf(const void* p) const;
  size_t FBlockSize = 0;
  size_t FLive = 0;
  size_t FCommittedBytes = 0;
  TFree* FFree = nullptr;
  std::vector<TChunk> FChunks;
  size_t FChunk = 0;      // chunk the cursor is in
  char* FCursor = nullptr; // next unused block
  std::vector<std::unique_ptr<TRun>> FRuns; // by address
};
