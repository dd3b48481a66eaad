/*
 * Hands out node records of one size from two sources. Single blocks come from chunks of reserved
 * address space, committed step by step as a cursor advances, with freed blocks kept on a list for
 * reuse. Large groups of siblings come as runs, whose records are written when first touched: the
 * access faults, and a process-wide handler opens and fills that granule before the access is
 * repeated. Queries about runs work from the run's own data, so that asking does not make the
 * records. FLive counts blocks of both sources, and when it drops to zero the pool starts afresh.
 */
#include "vtree/VTNodePool.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/gui/Win.h"

// Asked with the byte count before each commit when set. Returning false makes the commit fail,
// which the allocating methods turn into std::bad_alloc.
TNodeCommitHook NodeCommitHook = nullptr;

namespace {
constexpr size_t CommitStep = size_t(64) << 10;

bool Commit(void* at, size_t bytes, DWORD protect) {
  if (NodeCommitHook && !NodeCommitHook(bytes))
    return false;
  return VirtualAlloc(at, bytes, MEM_COMMIT, protect) != nullptr;
}
} // namespace

TVTNodePool::TVTNodePool() = default;
TVTNodePool::~TVTNodePool() { ReleaseChunks(); }

// Every node pointer from this pool is dead afterwards. FBlockSize and FLive are left as they are,
// so a caller that goes on using the pool must have no live nodes.
void TVTNodePool::ReleaseChunks() {
  ReleaseRuns();
  for (const TChunk& chunk : FChunks)
    VirtualFree(chunk.Base, 0, MEM_RELEASE);
  FChunks.clear();
  FChunk = 0;
  FCursor = nullptr;
  FFree = nullptr;
  FCommittedBytes = 0;
}

bool TVTNodePool::NextChunk() {
  // After a reset the cursor is back in the first chunk while later ones are still reserved, so
  // those are used again, with their committed part, before more address space is taken.
  if (FCursor && FChunk + 1 < FChunks.size()) {
    ++FChunk;
    FCursor = FChunks[FChunk].Base;
    return true;
  }
  // Address space grows with the tree: 1 MB, then doubling up to 64 MB.
  size_t bytes = size_t(1) << (20 + std::min<size_t>(FChunks.size(), 6));
  // A chunk must hold at least one block, so the size is raised to the block size rounded up to
  // whole commit steps.
  bytes = std::max(bytes, (FBlockSize + CommitStep - 1) / CommitStep * CommitStep);
  auto* base = static_cast<char*>(VirtualAlloc(nullptr, bytes, MEM_RESERVE, PAGE_NOACCESS));
  if (!base)
    return false;
  FChunks.push_back({base, base, base + bytes});
  FChunk = FChunks.size() - 1;
  FCursor = base;
  return true;
}

// Every node of a pool has one size: a tree asks for one size only, so a
// change can come only before its first node lives or after its last died.
size_t TVTNodePool::UseBlockSize(size_t size) {
  // Rounds up to a multiple of 8, so 45 becomes 48 and consecutive blocks stay aligned.
  size = (size + 7) & ~size_t(7);
  if (size != FBlockSize) {
    if (FLive != 0)
      throw std::bad_alloc();
    // Old chunks and free blocks were cut for the former size, so none of them can be kept.
    ReleaseChunks();
    FBlockSize = size;
  }
  return size;
}

void* TVTNodePool::Allocate(size_t size) {
  size = UseBlockSize(size);
  if (FFree) {
    TFree* block = FFree;
    FFree = block->Next;
    // A reused block still holds its old record and the list link, while callers get zeroed memory
    // from either path.
    std::memset(block, 0, FBlockSize);
    ++FLive;
    return block;
  }
  if (!FCursor || FCursor + FBlockSize > FChunks[FChunk].End)
    if (!NextChunk())
      throw std::bad_alloc();
  TChunk& chunk = FChunks[FChunk];
  if (FCursor + FBlockSize > chunk.Committed) {
    // need is the part of the block beyond the committed memory. If 100 bytes of a 200-byte block
    // are missing, one full 64 KB step is committed, or less where the chunk ends sooner.
    size_t need = size_t(FCursor + FBlockSize - chunk.Committed);
    size_t bytes = std::min((need + CommitStep - 1) / CommitStep * CommitStep, size_t(chunk.End - chunk.Committed));
    // Throws before the cursor or any count has moved, so the pool is unchanged and a later call
    // can try again.
    if (!Commit(chunk.Committed, bytes, PAGE_READWRITE))
      throw std::bad_alloc();
    chunk.Committed += bytes;
    FCommittedBytes += bytes;
  }
  void* block = FCursor;
  FCursor += FBlockSize;
  std::memset(block, 0, FBlockSize);
  ++FLive;
  return block;
}


void TVTNodePool::Release(void* block) {
  if (!block)
    return;
  if (--FLive == 0) {
    // Everything is free: start again at the first chunk.
    FFree = nullptr;
    FChunk = 0;
    // Chunks stay committed for the next nodes, but runs are given back to the system.
    FCursor = FChunks.empty() ? nullptr : FChunks[0].Base;
    ReleaseRuns();
    return;
  }
  auto* f = static_cast<TFree*>(block);
  // If the block lies on an untouched granule of a run, this write faults and has the granule made
  // first.
  f->Next = FFree;
  FFree = f;
}

// ---- runs made when first touched ----

namespace {
// The unit a run is committed and written in: a fault costs the system far
// more than the records it makes, so one answers for many of them.
constexpr size_t Granule = size_t(64) << 10;

// Every run of the process by address, for the fault handler.
SRWLOCK RunLock = SRWLOCK_INIT;
// Sorted by base address, which the binary search in FindRun depends on. Guarded by RunLock.
std::vector<TVTNodePool::TRun*>* Runs = nullptr;
PVOID RunHandler = nullptr;
} // namespace

// A new node counts only itself, so its subtree height equals its own. nsInitialized is not set,
// which leaves initialising to the first walk that hands the node out.
void FillNewNode(PVNode node, uint16_t height) {
  node->SubtreeCount = 1;
  node->OwnHeight = height;
  node->SubtreeHeight = height;
  node->NodeStates = nsVisible;
  node->LineAlign = 50;
}

// Describes Count sibling nodes in consecutive blocks. No record crosses a granule border, so each
// granule can be written alone; the rest of a granule that fits no full block stays unused.
struct TVTNodePool::TRun {
  char* Base = nullptr;
  char* End = nullptr;
  size_t BlockSize = 0;
  size_t PerGranule = 0;
  size_t Count = 0;
  size_t LiveEnd = 0; // blocks from here on were released untouched
  size_t LinkEnd = 0; // the untouched block before this one ends its list
  PVNode Parent = nullptr;
  PVNode Prev = nullptr;
  uint32_t FirstIndex = 0;
  uint16_t Height = 0;
  std::unique_ptr<std::atomic<uint8_t>[]> Made;
  size_t MadeCount = 0; // under RunLock

  size_t Granules() const { return (Count + PerGranule - 1) / PerGranule; }
  // With 96-byte blocks 682 fit a granule, so block 700 is slot 18 of granule 1, at offset 65536 +
  // 18 * 96 = 67264.
  char* Block(size_t i) const { return Base + i / PerGranule * Granule + i % PerGranule * BlockSize; }
  bool IndexOf(const void* p, size_t& index) const {
    auto* c = static_cast<const char*>(p);
    if (c < Base || c >= End)
      return false;
    size_t offset = size_t(c - Base), inGranule = offset % Granule;
    // Refuses pointers into the middle of a block and into the unused end of a granule.
    if (inGranule % BlockSize != 0 || inGranule / BlockSize >= PerGranule)
      return false;
    index = offset / Granule * PerGranule + inGranule / BlockSize;
    return index < LiveEnd;
  }
  // The acquire pairs with the release store in Make: whoever sees the flag set also sees the
  // finished records.
  bool IsMade(size_t index) const { return Made[index / PerGranule].load(std::memory_order_acquire) != 0; }
  // The record the run gives its index-th block.
  void Template(size_t index, TVNodeRec& r) const {
    r = TVNodeRec{};
    FillNewNode(&r, Height);
    r.IndexInParent = FirstIndex + uint32_t(index);
    // A block released untouched is dead to anyone who kept it.
    r.ParentLink = index < LiveEnd ? Parent : nullptr;
    // The first block links back to the node that preceded the run, the others to their neighbour
    // in it.
    r.PrevLink = index == 0 ? Prev : reinterpret_cast<PVNode>(Block(index - 1));
    r.NextLink = index + 1 < LinkEnd ? reinterpret_cast<PVNode>(Block(index + 1)) : nullptr;
  }
  // Opens and writes a granule (under RunLock); the flag is set only once
  // every record on it is whole. The memory was committed with the run.
  bool Make(size_t granule) {
    char* start = Base + granule * Granule;
    DWORD old = 0;
    // Access must be opened before the records are written. A fault in here would enter RunFault
    // again and wait for the RunLock this thread already holds.
    if (!VirtualProtect(start, Granule, PAGE_READWRITE, &old))
      return false;
    // The last granule may be partly filled: with 1500 nodes and 682 per granule, granule 2 covers
    // 1364 to 1499.
    size_t first = granule * PerGranule, last = std::min(Count, first + PerGranule);
    for (size_t i = first; i < last; ++i)
      Template(i, *reinterpret_cast<PVNode>(Block(i)));
    ++MadeCount;
    Made[granule].store(1, std::memory_order_release);
    return true;
  }
};

namespace {
// Needs RunLock held. upper_bound gives the first run starting after p, so the one before it is
// the only candidate, and its End decides.
TVTNodePool::TRun* FindRun(const void* p) {
  if (!Runs)
    return nullptr;
  auto it = std::upper_bound(Runs->begin(), Runs->end(), static_cast<const char*>(p),
                             [](const char* c, const TVTNodePool::TRun* r) { return c < r->Base; });
  if (it == Runs->begin())
    return nullptr;
  TVTNodePool::TRun* run = *(it - 1);
  return static_cast<const char*>(p) < run->End ? run : nullptr;
}

LONG CALLBACK RunFault(EXCEPTION_POINTERS* info) {
  const EXCEPTION_RECORD* record = info->ExceptionRecord;
  if (record->ExceptionCode != EXCEPTION_ACCESS_VIOLATION || record->NumberParameters < 2)
    return EXCEPTION_CONTINUE_SEARCH;
  auto* p = reinterpret_cast<const char*>(record->ExceptionInformation[1]);
  bool made = false;
  AcquireSRWLockExclusive(&RunLock);
  if (TVTNodePool::TRun* run = FindRun(p); run && p < run->Base + run->Granules() * Granule) {
    size_t granule = size_t(p - run->Base) / Granule;
    // Made meanwhile by another thread: the access is tried again.
    made = run->Made[granule].load(std::memory_order_acquire) || run->Make(granule);
  }
  ReleaseSRWLockExclusive(&RunLock);
  // Continuing repeats the faulting instruction, which now succeeds. Faults outside the runs, or a
  // granule that could not be opened, go on to the other handlers.
  return made ? EXCEPTION_CONTINUE_EXECUTION : EXCEPTION_CONTINUE_SEARCH;
}
} // namespace

bool TVTNodePool::RunPays(size_t size, size_t count) {
  size = (size + 7) & ~size_t(7);
  // Worth it only if a granule holds at least 8 records and the nodes fill two granules or more:
  // for 96-byte nodes that means 1364 or more.
  return size * 8 <= Granule && count >= 2 * (Granule / size);
}

// Returns the first of count blocks without writing any record. parent and prev are merely stored
// for Template; linking the run into their records is left to the caller.
PVNode TVTNodePool::AllocateRun(size_t size, size_t count, PVNode parent, PVNode prev, uint32_t firstIndex,
                                uint16_t height) {
  size = UseBlockSize(size);
  auto run = std::make_unique<TRun>();
  run->BlockSize = size;
  run->PerGranule = Granule / size;
  run->Count = count;
  run->LiveEnd = count;
  run->LinkEnd = count;
  run->Parent = parent;
  run->Prev = prev;
  run->FirstIndex = firstIndex;
  run->Height = height;
  size_t granules = run->Granules();
  run->Made = std::make_unique<std::atomic<uint8_t>[]>(granules);
  for (size_t g = 0; g < granules; ++g)
    run->Made[g].store(0, std::memory_order_relaxed);
  // Room in both lists first, so nothing below can fail half-way.
  FRuns.reserve(FRuns.size() + 1);
  AcquireSRWLockExclusive(&RunLock);
  try {
    if (!Runs)
      Runs = new std::vector<TRun*>();
    Runs->reserve(Runs->size() + 1);
  } catch (...) {
    ReleaseSRWLockExclusive(&RunLock);
    throw;
  }
  ReleaseSRWLockExclusive(&RunLock);
  run->Base = static_cast<char*>(VirtualAlloc(nullptr, granules * Granule, MEM_RESERVE, PAGE_NOACCESS));
  if (!run->Base)
    throw std::bad_alloc();
  // The whole run is committed now, without access, so a shortage of memory shows up here as an
  // exception and not later inside the fault handler.
  if (!Commit(run->Base, granules * Granule, PAGE_NOACCESS)) {
    VirtualFree(run->Base, 0, MEM_RELEASE);
    throw std::bad_alloc();
  }
  run->End = run->Base + granules * Granule;
  AcquireSRWLockExclusive(&RunLock);
  Runs->insert(std::upper_bound(Runs->begin(), Runs->end(), run.get(),
                                [](const TRun* x, const TRun* y) { return x->Base < y->Base; }),
               run.get());
  if (!RunHandler)
    RunHandler = AddVectoredExceptionHandler(1, &RunFault);
  ReleaseSRWLockExclusive(&RunLock);
  PVNode first = reinterpret_cast<PVNode>(run->Base);
  // FRuns is kept in address order too, as RunOf searches it the same way. first was taken
  // beforehand because run is moved away below.
  auto at = std::upper_bound(FRuns.begin(), FRuns.end(), run->Base,
                             [](const char* c, const std::unique_ptr<TRun>& r) { return c < r->Base; });
  FRuns.insert(at, std::move(run));
  FLive += count;
  return first;
}

void TVTNodePool::ReleaseRuns() {
  if (FRuns.empty())
    return;
  // Runs leave the shared list before their memory is freed, so the handler can never find one
  // whose pages are gone.
  AcquireSRWLockExclusive(&RunLock);
  for (const std::unique_ptr<TRun>& run : FRuns)
    Runs->erase(std::remove(Runs->begin(), Runs->end(), run.get()), Runs->end());
  ReleaseSRWLockExclusive(&RunLock);
  for (const std::unique_ptr<TRun>& run : FRuns)
    VirtualFree(run->Base, 0, MEM_RELEASE);
  FRuns.clear();
}

const TVTNodePool::TRun* TVTNodePool::RunOf(const void* p) const {
  auto it = std::upper_bound(FRuns.begin(), FRuns.end(), static_cast<const char*>(p),
                             [](const char* c, const std::unique_ptr<TRun>& r) { return c < r->Base; });
  if (it == FRuns.begin())
    return nullptr;
  const TRun* run = (it - 1)->get();
  return static_cast<const char*>(p) < run->End ? run : nullptr;
}

// Pure address arithmetic, so no granule is made. index counts from first, which need not be the
// first block of the run.
PVNode TVTNodePool::RunBlock(PVNode first, size_t index) const {
  const TRun* run = RunOf(first);
  size_t start = 0;
  if (!run || !run->IndexOf(first, start))
    return nullptr;
  return reinterpret_cast<PVNode>(run->Block(start + index));
}

bool TVTNodePool::Pristine(const void* block, TStretch* stretch) const {
  const TRun* run = RunOf(block);
  size_t index = 0;
  if (!run || !run->IndexOf(block, index) || run->IsMade(index))
    return false;
  if (stretch) {
    size_t granule = index / run->PerGranule + 1;
    // Extends the stretch over the following granules that are still untouched. From block 700
    // with 682 per granule, granule 2 untouched and granule 3 made, it ends at 3 * 682 = 2046 and
    // Count is 1346.
    while (granule < run->Granules() && !run->Made[granule].load(std::memory_order_acquire))
      ++granule;
    size_t end = std::min(run->LinkEnd, granule * run->PerGranule);
    stretch->Count = end - index;
    stretch->Height = run->Height;
    // Null when the stretch reaches the end of the sibling list, otherwise the first node that no
    // longer belongs to it.
    stretch->After = end < run->LinkEnd ? reinterpret_cast<PVNode>(run->Block(end)) : nullptr;
    stretch->Parent = run->Parent;
    stretch->First = const_cast<PVNode>(static_cast<const TVNodeRec*>(block));
    stretch->Before = index == 0 ? run->Prev : reinterpret_cast<PVNode>(run->Block(index - 1));
  }
  return true;
}

// Looks backwards from last and takes at most limit nodes, all untouched. A limit of zero gives
// false, and stretch must not be null.
bool TVTNodePool::PristineTail(PVNode last, size_t limit, TStretch* stretch) const {
  const TRun* run = RunOf(last);
  size_t index = 0;
  if (limit == 0 || !run || !run->IndexOf(last, index) || run->IsMade(index))
    return false;
  size_t granule = index / run->PerGranule;
  while (granule > 0 && !run->Made[granule - 1].load(std::memory_order_acquire))
    --granule;
  // With last at block 700 and limit 100 the stretch starts at 601. The comparison first keeps the
  // unsigned subtraction from wrapping when limit exceeds the blocks available.
  size_t first = std::max(granule * run->PerGranule, index + 1 > limit ? index + 1 - limit : 0);
  stretch->Count = index + 1 - first;
  stretch->Height = run->Height;
  stretch->After = nullptr;
  stretch->Parent = run->Parent;
  stretch->First = reinterpret_cast<PVNode>(run->Block(first));
  stretch->Before = first == 0 ? run->Prev : reinterpret_cast<PVNode>(run->Block(first - 1));
  return true;
}

bool TVTNodePool::InStretch(const void* p, const TStretch& stretch) const {
  const TRun* run = RunOf(stretch.First);
  size_t first = 0, index = 0;
  return run && run == RunOf(p) && run->IndexOf(stretch.First, first) && run->IndexOf(p, index) && index >= first &&
         index < first + stretch.Count;
}

// The stretch has to reach the end of the run's live blocks, since lowering LiveEnd drops
// everything from first on. The blocks do not join the free list, because linking them would touch
// and so make them.
void TVTNodePool::ReleaseStretch(const TStretch& stretch) {
  auto it = std::upper_bound(FRuns.begin(), FRuns.end(), reinterpret_cast<const char*>(stretch.First),
                             [](const char* c, const std::unique_ptr<TRun>& r) { return c < r->Base; });
  size_t first = 0;
  if (it == FRuns.begin() || !(it - 1)->get()->IndexOf(stretch.First, first))
    return;
  TRun& run = **(it - 1);
  // Only the tail of a run is ever released untouched.
  run.LiveEnd = first;
  FLive -= stretch.Count;
  if (FLive == 0) {
    FFree = nullptr;
    FChunk = 0;
    FCursor = FChunks.empty() ? nullptr : FChunks[0].Base;
    ReleaseRuns();
  }
}

// Makes node the last of its sibling list. For an untouched node only the run's LinkEnd moves; a
// record already written is changed directly.
void TVTNodePool::EndListAt(PVNode node) {
  auto it = std::upper_bound(FRuns.begin(), FRuns.end(), reinterpret_cast<const char*>(node),
                             [](const char* c, const std::unique_ptr<TRun>& r) { return c < r->Base; });
  size_t index = 0;
  if (it != FRuns.begin()) {
    TRun& run = **(it - 1);
    if (run.IndexOf(node, index) && !run.IsMade(index)) {
      // Read as written: the granule, when made, gives it no next link.
      run.LinkEnd = index + 1;
      return;
    }
  }
  node->NextLink = nullptr;
}

TVNodeRec TVTNodePool::Snapshot(PVNode node) const {
  TVNodeRec r;
  const TRun* run = RunOf(node);
  size_t index = 0;
  // Reading an untouched record directly would make its whole granule, so the copy is built from
  // the template instead.
  if (run && run->IndexOf(node, index) && !run->IsMade(index))
    run->Template(index, r);
  else
    std::memcpy(&r, node, sizeof(r));
  return r;
}

size_t TVTNodePool::MadeGranules() const {
  // The fault handler raises MadeCount on whichever thread touches a node, hence the lock.
  AcquireSRWLockShared(&RunLock);
  size_t n = 0;
  for (const std::unique_ptr<TRun>& run : FRuns)
    n += run->MadeCount;
  ReleaseSRWLockShared(&RunLock);
  return n;
}

// Granules of a run that are committed but still untouched are not counted.
size_t TVTNodePool::UsedBytes() const { return FCommittedBytes + MadeGranules() * Granule; }

// Tells whether p is the start of a block in this pool, not whether that block is in use: freed
// chunk blocks still pass, while run blocks released untouched do not.
bool TVTNodePool::Contains(const void* p) const {
  auto* c = static_cast<const char*>(p);
  for (const TChunk& chunk : FChunks)
    if (c >= chunk.Base && c + FBlockSize <= chunk.Committed)
      return FBlockSize != 0 && size_t(c - chunk.Base) % FBlockSize == 0;
  size_t index = 0;
  const TRun* run = RunOf(p);
  return run && run->IndexOf(p, index);
}
