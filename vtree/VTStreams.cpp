// Moving nodes inside a tree or into another one, the cut/copy marks, and the
// node records a tree is saved to and loaded from (also the payload of the
// tree's own clipboard format). Records come from files and from other
// processes, so every size is checked against the data that encloses it
// before anything is read or skipped.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <typeinfo>

#include "platform/rtl/Streams.h"
#include "vtree/BaseVTree.h"

namespace {

constexpr int32_t AnchorChunk = 1;
constexpr int32_t BaseChunk = 2;
constexpr int32_t UserChunk = 4;
// States that describe a passing moment, never stored.
constexpr uint16_t UnstoredStates = nsChecking | nsCutOrCopy | nsDeleting | nsFreeCallRequired | nsHeightMeasured;
// Nor taken from a record: the tree keeps them itself.
constexpr uint16_t UnreadStates = UnstoredStates | nsClearing | nsAllChildrenHidden;
constexpr uint16_t MagicUnits[6] = {0x2045, 0x0056, 0x0054, 2, 0x0020, 0x2046};
constexpr int StreamVersion = 2;
// Records nest as deep as the tree; deeper nesting than the writer produces
// is taken for damage rather than risk the reader's stack.
constexpr int MaxLoadDepth = int(TBaseVTree::MaxRecordDepth);

// The memory records are built in before they go to the stream. Its room is
// kept between records and grows without being cleared first, and the
// record writer's own appends and size patches need no virtual call; to
// owners' handlers it is an ordinary stream.
class TRecordBuffer final : public TStream {
public:
  ~TRecordBuffer() override { std::free(FData); }
  const char* Data() const { return FData; }
  int64_t Used() const { return int64_t(FSize); }
  size_t At() const { return FPos; }
  void Reset() { FSize = FPos = 0; }
  void Append(const void* bytes, size_t count) {
    size_t end = FPos + count;
    if (end > FCapacity)
      Grow(end);
    std::memcpy(FData + FPos, bytes, count);
    FPos = end;
    if (end > FSize)
      FSize = end;
  }
  // Puts the size of the chunk that starts at start and ends here into its
  // header's second field.
  void FinishChunkAt(size_t start) {
    uint32_t size = uint32_t(FPos - start - 8);
    for (int i = 0; i < 4; ++i)
      FData[start + 4 + i] = char(uint8_t(size >> (8 * i)));
  }

  int64_t Read(void* buffer, int64_t count) override {
    if (count <= 0 || FPos >= FSize)
      return 0;
    size_t n = std::min(size_t(count), FSize - FPos);
    std::memcpy(buffer, FData + FPos, n);
    FPos += n;
    return int64_t(n);
  }
  int64_t Write(const void* buffer, int64_t count) override {
    if (count <= 0)
      return 0;
    if (uint64_t(count) > SIZE_MAX / 2 - FPos)
      return 0; // WriteBuffer turns this into a write error
    Append(buffer, size_t(count));
    return count;
  }
  int64_t Seek(int64_t offset, int origin) override {
    int64_t base = origin == soFromBeginning ? 0 : origin == soFromCurrent ? int64_t(FPos) : int64_t(FSize);
    int64_t to = base + offset;
    if (to < 0)
      return -1;
    if (size_t(to) > FSize) {
      // Past the end: the gap reads as zeros, as in a memory stream.
      if (size_t(to) > FCapacity)
        Grow(size_t(to));
      std::memset(FData + FSize, 0, size_t(to) - FSize);
      FSize = size_t(to);
    }
    FPos = size_t(to);
    return to;
  }
  int64_t Size() override { return int64_t(FSize); }
  void SetSize(int64_t size) override {
    if (size < 0)
      throw EStreamError("Out of memory while expanding memory stream");
    if (size_t(size) > FCapacity)
      Grow(size_t(size));
    if (size_t(size) > FSize)
      std::memset(FData + FSize, 0, size_t(size) - FSize);
    FSize = size_t(size);
    FPos = std::min(FPos, FSize);
  }

private:
  void Grow(size_t wanted) {
    size_t capacity = std::max<size_t>({wanted, FCapacity * 2, 4096});
    void* p = std::realloc(FData, capacity);
    if (!p)
      throw EStreamError("Out of memory while expanding memory stream");
    FData = static_cast<char*>(p);
    FCapacity = capacity;
  }
  char* FData = nullptr;
  size_t FSize = 0, FPos = 0, FCapacity = 0;
};

// The record buffer behind stream, when it is one.
TRecordBuffer* AsRecordBuffer(TStream& stream) {
  return typeid(stream) == typeid(TRecordBuffer) ? static_cast<TRecordBuffer*>(&stream) : nullptr;
}

[[noreturn]] void Corrupt(bool anchor) {
  if (anchor)
    RaiseTreeError(SCorruptStream1, hcTFCorruptStream1);
  RaiseTreeError(SCorruptStream2, hcTFCorruptStream2);
}

} // namespace

void TBaseVTree::FinishChunk(TStream& stream, int64_t startPos, int64_t endPos) {
  stream.Seek(startPos + 4, soFromBeginning);
  stream.WriteI32(int32_t(endPos - startPos - 8));
  stream.Seek(endPos, soFromBeginning);
}

void TBaseVTree::CheckRecordDepth(PVNode node) const {
  // Children are written for initialised nodes only. A walk without
  // recursion: the depth is the user's.
  if (!node)
    node = FRoot;
  uint32_t depth = node == FRoot ? 0 : 1;
  PVNode n = node;
  for (;;) {
    if (depth > MaxRecordDepth)
      RaiseTreeError(STreeTooDeep, hcTFTreeTooDeep);
    if (n->FirstChildLink && n->Has(nsInitialized)) {
      n = n->FirstChildLink;
      ++depth;
      continue;
    }
    while (n != node && !n->NextLink) {
      n = n->ParentLink;
      --depth;
    }
    if (n == node)
      return;
    n = n->NextLink;
  }
}

void TBaseVTree::StoreNode(TStream& stream, PVNode node) {
  TRecordBuffer* buffer = AsRecordBuffer(stream);
  if (!buffer) {
    // Built whole in memory, then written at once.
    CheckRecordDepth(node);
    TRecordBuffer record;
    StoreNode(record, node);
    stream.WriteBuffer(record.Data(), record.Used());
    return;
  }
  // Levels made while saving (toInitOnSave) escape the check made before.
  if (FStoreDepth >= MaxRecordDepth)
    RaiseTreeError(STreeTooDeep, hcTFTreeTooDeep);
  struct TDepth {
    uint32_t& Depth;
    explicit TDepth(uint32_t& d) : Depth(d) { ++Depth; }
    ~TDepth() { --Depth; }
  } level(FStoreDepth);
  if (FOptions->MiscOptions() & toInitOnSave) {
    if (!node->Has(nsInitialized))
      InitializeNode(node);
    if (node->Has(nsHasChildren) && node->NumChildren == 0)
      InitializeChildren(node);
  }
  size_t start = buffer->At();
  const uint8_t anchor[8] = {uint8_t(AnchorChunk), 0, 0, 0, 0, 0, 0, 0};
  buffer->Append(anchor, sizeof anchor);
  StoreNodeChunks(*buffer, node);
  buffer->FinishChunkAt(start);
}

void TBaseVTree::StoreNodeChunks(TStream& stream, PVNode node) {
  TRecordBuffer* buffer = AsRecordBuffer(stream);
  if (!buffer) {
    TRecordBuffer chunks;
    StoreNodeChunks(chunks, node);
    stream.WriteBuffer(chunks.Data(), chunks.Used());
    return;
  }
  size_t start = buffer->At();
  // Children are written only for an initialised node; the count says how
  // many records follow, so that every saved tree can be read back.
  bool withChildren = node->Has(nsInitialized);
  // The header and the fixed body in one write, field by field.
  uint8_t head[25] = {};
  auto put = [&](int at, uint32_t value, int size) {
    for (int i = 0; i < size; ++i)
      head[at + i] = uint8_t(value >> (8 * i));
  };
  put(0, uint32_t(BaseChunk), 4);
  put(8, withChildren ? node->NumChildren : 0, 4);
  put(12, node->OwnHeight, 4);
  put(16, uint16_t(node->NodeStates & ~UnstoredStates), 2);
  put(18, node->LineAlign, 1);
  put(19, node->CheckStatus, 1);
  put(20, node->NodeCheckType, 1);
  buffer->Append(head, sizeof head);
  if (withChildren)
    for (PVNode child = node->FirstChildLink; child; child = child->NextLink)
      StoreNode(*buffer, child);
  buffer->FinishChunkAt(start);
  StoreDescendantChunks(*buffer, node);
  if (!OnSaveNode)
    return;
  int64_t userStart = buffer->Position();
  buffer->WriteI32(UserChunk);
  buffer->WriteI32(0);
  OnSaveNode(this, node == FRoot ? nullptr : node, *buffer);
  if (buffer->Position() == userStart + 8) {
    buffer->Seek(userStart, soFromBeginning);
    buffer->SetSize(userStart);
  } else
    FinishChunk(*buffer, userStart, buffer->Position());
}

void TBaseVTree::SaveTreeToStream(TStream& stream, PVNode node) {
  // Records are patched with their sizes as they end: each top-level record
  // is built in a buffer that keeps its memory, and the stream is written
  // forward only, a piece at a time.
  constexpr int64_t FlushSize = 1 << 20;
  bool one = node && node != FRoot;
  CheckRecordDepth(one ? node : nullptr);
  // A memory stream is given room for the base records at once: growing a
  // large block step by step copies it again and again. Its size is set
  // back to what was written at the end.
  auto* memory = dynamic_cast<TMemoryStream*>(&stream);
  int64_t oldSize = 0;
  if (memory) {
    constexpr int64_t HeaderSize = 16, BaseRecordSize = 33; // anchor, base header and body
    int64_t start = memory->Position();
    oldSize = memory->Size();
    int64_t records = one ? int64_t(node->SubtreeCount) : int64_t(FRoot->SubtreeCount) - 1;
    int64_t wanted = start + HeaderSize + records * BaseRecordSize;
    if (wanted > oldSize) {
      try {
        memory->SetSize(wanted);
      } catch (const EStreamError&) {
        // No room at once: the stream grows as it is written.
      }
    }
    memory->Seek(start, soFromBeginning);
  }
  struct TTrim {
    TMemoryStream* Memory;
    int64_t OldSize;
    ~TTrim() {
      if (Memory)
        Memory->SetSize(std::max(OldSize, Memory->Position()));
    }
  } trim{memory, oldSize};
  TRecordBuffer buffer;
  for (uint16_t unit : MagicUnits)
    buffer.WriteU16(unit);
  auto flush = [&] {
    stream.WriteBuffer(buffer.Data(), buffer.Used());
    buffer.Reset();
  };
  if (one) {
    buffer.WriteU32(1);
    StoreNode(buffer, node);
  } else {
    buffer.WriteU32(FRoot->NumChildren);
    for (PVNode child = FRoot->FirstChildLink; child; child = child->NextLink) {
      StoreNode(buffer, child);
      if (buffer.Used() >= FlushSize)
        flush();
    }
  }
  flush();
}

bool TBaseVTree::LoadChunk(TStream& stream, int version, PVNode node, int chunkType, int chunkSize) {
  if (chunkType != UserChunk)
    return false;
  if (chunkSize <= 0)
    return true;
  int64_t start = stream.Position();
  if (OnLoadNode)
    OnLoadNode(this, node, stream);
  bool read = stream.Position() != start;
  // Data the owner read must be freed by the owner even when the node is
  // never initialised.
  if (read)
    node->Include(nsFreeCallRequired);
  return read;
}

PVNode TBaseVTree::LoadNodeChunks(TStream& stream, int version, PVNode destination, TVTNodeAttachMode mode,
                                  int64_t limit) {
  if (FLoadDepth >= MaxLoadDepth)
    Corrupt(false);
  struct TDepth {
    int& Depth;
    explicit TDepth(int& d) : Depth(d) { ++Depth; }
    ~TDepth() { --Depth; }
  } depth(FLoadDepth);
  int64_t position = stream.Position();
  if (limit - position < 8)
    Corrupt(true);
  if (stream.ReadI32() != AnchorChunk)
    Corrupt(true);
  int32_t size = stream.ReadI32();
  int64_t end = position + 8 + size;
  if (size < 0 || end > limit)
    Corrupt(false);
  // The node is linked once its own fields are known (its base chunk comes
  // first), so that linking keeps every count and height right and the
  // owner's events only ever see a linked node.
  PVNode node = AllocateNode();
  bool linked = false, baseRead = false;
  auto link = [&] {
    if (!linked) {
      linked = true;
      LinkNode(node, destination, mode);
    }
  };
  try {
    while (stream.Position() < end) {
      int64_t chunkStart = stream.Position();
      if (end - chunkStart < 8)
        Corrupt(false);
      int32_t chunkType = stream.ReadI32();
      int32_t chunkSize = stream.ReadI32();
      int64_t chunkEnd = chunkStart + 8 + chunkSize;
      if (chunkSize < 0 || chunkEnd > end)
        Corrupt(false);
      if (chunkType == BaseChunk && !baseRead) {
        baseRead = true;
        int bodySize = version < 2 ? 12 : 17;
        if (chunkSize < bodySize)
          Corrupt(false);
        uint32_t childCount = stream.ReadU32();
        uint32_t height = stream.ReadU32();
        uint16_t states;
        if (version < 2) {
          uint8_t old = stream.ReadU8();
          states = uint16_t(old | nsVisible);
          if (old & 0x80)
            states |= nsSelected;
        } else
          states = stream.ReadU16();
        node->LineAlign = stream.ReadU8();
        uint8_t checkState = stream.ReadU8();
        uint8_t checkType = stream.ReadU8();
        if (version >= 2)
          stream.ReadU32();
        node->NodeStates = uint16_t(states & ~UnreadStates);
        node->OwnHeight = StoredRowHeight(height);
        node->SubtreeHeight = node->OwnHeight;
        node->CheckStatus = checkState <= csMixedPressed ? checkState : uint8_t(csUncheckedNormal);
        node->NodeCheckType = checkType <= ncButton ? checkType : uint8_t(ncNone);
        link();
        for (uint32_t i = 0; i < childCount; ++i)
          LoadNodeChunks(stream, version, node, amAddChildLast, chunkEnd);
        if (stream.Position() != chunkEnd)
          Corrupt(false);
      } else {
        link();
        LoadChunk(stream, version, node, chunkType, chunkSize);
        stream.Seek(chunkEnd, soFromBeginning);
      }
    }
    link();
  } catch (...) {
    link();
    throw;
  }
  return node;
}

void TBaseVTree::SkipNodeData(TStream& stream) {
  int64_t position = stream.Position();
  int64_t size = stream.Size();
  if (size - position < 8 || stream.ReadI32() != AnchorChunk)
    Corrupt(true);
  int32_t chunkSize = stream.ReadI32();
  if (chunkSize < 0 || position + 8 + chunkSize > size)
    Corrupt(false);
  stream.Seek(position + 8 + chunkSize, soFromBeginning);
}

PVNode TBaseVTree::LoadNodeInto(TStream& stream, int version, PVNode destination, TVTNodeAttachMode mode,
                                int64_t limit) {
  if (!destination)
    destination = FRoot;
  // The new node is the one that appears at the place; found afterwards by
  // its position so that the selection is repaired also after a failure.
  PVNode before = nullptr, after = nullptr;
  PVNode parent = (mode == amInsertBefore || mode == amInsertAfter) && destination != FRoot
                      ? destination->ParentLink
                      : destination;
  if (mode == amInsertBefore && destination != FRoot)
    before = destination->PrevLink, after = destination;
  else if (mode == amInsertAfter && destination != FRoot)
    before = destination, after = destination->NextLink;
  else if (mode == amAddChildFirst || (mode == amInsertBefore && destination == FRoot))
    after = parent->FirstChildLink;
  else
    before = parent->LastChildLink;
  auto repair = [&] {
    PVNode node = before ? before->NextLink : parent->FirstChildLink;
    if (!node || node == after)
      return;
    TNodeArray found;
    bool multi = (FOptions->SelectionOptions() & toMultiSelect) != 0;
    for (PVNode n = node; n;) {
      if (n->Has(nsSelected)) {
        int index;
        if (!multi)
          n->Exclude(nsSelected);
        else if (!FindInSelection(n, index))
          found.push_back(n);
      }
      if (n->FirstChildLink)
        n = n->FirstChildLink;
      else {
        while (n != node && !n->NextLink)
          n = n->ParentLink;
        n = n == node ? nullptr : n->NextLink;
      }
    }
    if (!found.empty()) {
      for (PVNode n : found)
        n->Exclude(nsSelected);
      AddToSelection(found.data(), int(found.size()), true);
    }
  };
  PVNode node;
  try {
    node = LoadNodeChunks(stream, version, destination, mode, limit);
  } catch (...) {
    repair();
    throw;
  }
  repair();
  return node;
}

void TBaseVTree::LoadTreeFromStream(TStream& stream) {
  if (ReadOnly())
    return;
  ClearTree();
  int64_t size = stream.Size();
  if (size - stream.Position() < 12)
    RaiseTreeError(SStreamTooSmall, hcTFStreamTooSmall);
  uint16_t units[6];
  for (uint16_t& unit : units)
    unit = stream.ReadU16();
  if (units[0] != MagicUnits[0] || units[1] != MagicUnits[1] || units[2] != MagicUnits[2] ||
      units[5] != MagicUnits[5])
    RaiseTreeError(SWrongStreamFormat, hcTFWrongStreamFormat);
  int version = units[3];
  if (version > StreamVersion)
    RaiseTreeError(SWrongStreamVersion, hcTFWrongStreamVersion);
  BeginBulkUpdate();
  try {
    uint64_t count = UINT64_MAX;
    if (version >= 2) {
      if (size - stream.Position() < 4)
        RaiseTreeError(SStreamTooSmall, hcTFStreamTooSmall);
      count = stream.ReadU32();
    }
    while (stream.Position() < size && count > 0) {
      LoadNodeInto(stream, version, FRoot, amAddChildLast, size);
      --count;
    }
  } catch (...) {
    EndBulkUpdate();
    throw;
  }
  EndBulkUpdate();
  DoNodeCopied(nullptr);
}

void TBaseVTree::LoadTreeFromFile(const std::string& fileName) {
  TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
  LoadTreeFromStream(file);
}

std::string TBaseVTree::NodeRecords(const TNodeArray& nodes) {
  for (PVNode node : nodes)
    CheckRecordDepth(node);
  TStringStream stream;
  for (PVNode node : nodes)
    StoreNode(stream, node);
  return stream.DataString();
}

void TBaseVTree::MoveNode(PVNode source, PVNode target, TVTNodeAttachMode mode, bool childrenOnly) {
  if (source == target && !(childrenOnly && (mode == amInsertBefore || mode == amInsertAfter)))
    return;
  if (mode == amNoWhere || !source || source == FRoot || ReadOnly())
    return;
  TBaseVTree* targetTree = this;
  if (target)
    targetTree = TreeOfNode(target);
  else {
    target = FRoot;
    mode = amAddChildFirst;
  }
  if (target == targetTree->FRoot) {
    if (mode == amInsertBefore)
      mode = amAddChildFirst;
    else if (mode == amInsertAfter)
      mode = amAddChildLast;
  }
  bool allowed = DoNodeMoving(source, target == targetTree->FRoot ? nullptr : target);
  // What the report names must outlive the move.
  PVNode reported = source;
  if (allowed && targetTree != this) {
    // Refused before anything moves: the records could not be read back.
    if (childrenOnly) {
      for (PVNode child = source->FirstChildLink; child; child = child->NextLink)
        CheckRecordDepth(child);
    } else
      CheckRecordDepth(source);
  }
  if (allowed) {
    StopCacheValidation();
    if (targetTree == this) {
      if (IsDescendantOf(target, source))
        RaiseTreeError(SWrongMoveError, hcTFWrongMoveError);
      if (childrenOnly) {
        for (PVNode child = source->LastChildLink; child;) {
          PVNode previous = child->PrevLink;
          UnlinkNode(child, true, false);
          LinkNode(child, target, mode);
          DoNodeMoved(child);
          child = previous;
        }
      } else {
        UnlinkNode(source, true, true);
        LinkNode(source, target, mode);
        DoNodeMoved(source);
      }
    } else {
      targetTree->StopCacheValidation();
      TStringStream stream;
      if (childrenOnly) {
        for (PVNode child = source->FirstChildLink; child; child = child->NextLink)
          StoreNode(stream, child);
      } else
        StoreNode(stream, source);
      stream.Seek(0, soFromBeginning);
      int64_t size = stream.Size();
      targetTree->BeginUpdate();
      try {
        while (stream.Position() < size)
          DoNodeMoved(targetTree->LoadNodeInto(stream, StreamVersion, target, mode, size));
      } catch (...) {
        targetTree->EndUpdate();
        throw;
      }
      targetTree->EndUpdate();
      if (!childrenOnly)
        reported = source->ParentLink == FRoot ? nullptr : source->ParentLink;
      BeginUpdate();
      try {
        if (childrenOnly)
          DeleteChildren(source);
        else
          DeleteNode(source);
      } catch (...) {
        EndUpdate();
        throw;
      }
      EndUpdate();
    }
  }
  InvalidatePositionCache();
  if (allowed && FUpdateCount == 0) {
    StartCacheValidation();
    RefreshScrollBars(true);
    if (HandleAllocated())
      Invalidate();
    if (targetTree != this && targetTree->HandleAllocated())
      targetTree->Invalidate();
  }
  ReportStructureChange(reported, crNodeMoved);
}

void TBaseVTree::MarkSelectionForTransfer() {
  for (PVNode node : GetSortedSelectionList(false))
    if (!node->Has(nsDisabled))
      node->Include(nsCutOrCopy);
}

void TBaseVTree::CancelCutOrCopy() {
  if (!(FStates & (tsCutPending | tsCopyPending)))
    return;
  for (PVNode node = GetFirstNodeNoInit(); node; node = GetNextNodeNoInit(node))
    node->Exclude(nsCutOrCopy);
  SwitchStates(0, tsCutPending | tsCopyPending);
  if (HandleAllocated())
    Invalidate();
}

void TBaseVTree::CompleteCut() {
  if (!(FStates & tsCutPending))
    return;
  BeginUpdate();
  try {
    PVNode node = GetFirstNodeNoInit();
    while (node) {
      if (!node->Has(nsCutOrCopy)) {
        node = GetNextNodeNoInit(node);
        continue;
      }
      // Past the subtree before it goes.
      PVNode next = node;
      while (next && next != FRoot && !next->NextLink)
        next = next->ParentLink;
      next = next && next != FRoot ? next->NextLink : nullptr;
      RemoveNode(node, true);
      node = next;
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
  SwitchStates(0, tsCutPending);
}
