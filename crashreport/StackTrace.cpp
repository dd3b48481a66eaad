// The stack tracer: candidates (the caches, the return-address tests, the
// links and the collection) and the chains (recursion removal, deep checks,
// scores, the best chain between anchors, the output text).
#include "crashreport/ZorStackTrace.h"

#include <windows.h>

#include <algorithm>

#include "crashreport/ZorStrings.h"
#include "crashreport/ZorTools.h"
#include "crashreport/ZorTypes.h"

namespace {

// Outlives a single trace. Items and cached functions refer to modules by index, so entries are
// appended and never removed singly.
std::vector<TStackModule> Modules;
// Looked up by entry point; links store the index. Adding an entry may move the array, so a
// reference into it must not be used after CacheFunction.
std::vector<TCachedFunction> Functions;
std::string FaultPhase;

constexpr int NoFunction = -1;

// The values of the trace in progress.
struct TTrace {
  // Built and freed by TraceStack; it is handed to the memory reads and the decoder during the
  // trace.
  TDATryRead* ReadMap = nullptr;
  TAddr StartAddress = 0;
  bool CrashContext = false;
  bool HardwareException = false;
  TAddr CreatorAddress = 0;
  TAddr StackPointer = 0;
  TAddr StackTop = 0;
  TProgress* Progress = nullptr;
  // Ordered from the oldest caller to the youngest: a higher index means a lower stack address.
  // The creator, if given, comes first and the start address last.
  std::vector<TStackItem> Items;
  std::vector<TAddr> Chain; // frame-pointer chain slots, ascending
  // Index in Chain of the next slot expected. It starts at the highest slot and falls to -1 as the
  // collection moves down the stack.
  int ChainPosition = -1;
  int LastChainItem = -1;
};

// The trace the helpers here work on. It is set by TraceStack, which puts the previous value back
// at the end.
TTrace* Trace = nullptr;

// Leaves out start and includes end, as fits a return address: it lies behind its call, so a call
// in the last bytes of a range returns to the end itself.
bool InRange(TAddr v, TAddr start, TAddr end) { return start < v && v <= end; }

// An address of this process that a 32-bit address can name.
bool Fits32(uintptr_t a) {
  if constexpr (sizeof(uintptr_t) > 4) return a <= uintptr_t(0xFFFFFFFFu);
  else return true;
}

// For an address inside a loaded image the allocation base is the module handle. On failure base
// is left untouched.
bool CommittedBase(TAddr address, TAddr& base) {
  MEMORY_BASIC_INFORMATION mbi;
  if (!VirtualQuery(AddrPtr(address), &mbi, sizeof mbi) || mbi.State != MEM_COMMIT || !mbi.AllocationBase) return false;
  const uintptr_t b = reinterpret_cast<uintptr_t>(mbi.AllocationBase);
  if (!Fits32(b)) return false;
  base = static_cast<TAddr>(b);
  return true;
}

// Returns the index of the module, adding it if new. The result is -1 when the handle is not the
// base of a module, or its file name is empty or longer than 260 characters, or its headers are
// not found.
int AddStackModule(TAddr handle) {
  for (std::size_t i = 0; i < Modules.size(); ++i)
    if (Modules[i].Module == handle) return static_cast<int>(i);
  uintptr_t module = 0;
  std::string file;
  if (!ModuleOfAddress(handle, module, file) || module != handle || file.empty() || file.size() > 260 ||
      !ImageNtHeaders(handle))
    return -1;
  TStackModule m;
  m.Module = handle;
  const std::size_t slash = file.find_last_of("\\/");
  m.FileName = file.substr(slash == std::string::npos ? 0 : slash + 1);
  uintptr_t cs = 0, ce = 0, ds = 0, de = 0;
  ImageCodeRange(handle, cs, ce);
  ImageDataRange(handle, ds, de);
  m.CodeStart = static_cast<TAddr>(cs);
  m.CodeEnd = static_cast<TAddr>(ce);
  m.DataStart = static_cast<TAddr>(ds);
  m.DataEnd = static_cast<TAddr>(de);
  auto map = FindMapFile(handle);
  // Map stays null unless the map data is valid, so a plain null test elsewhere tells whether
  // there is a map.
  if (map->Valid()) m.Map = map;
  if (Modules.capacity() == Modules.size()) Modules.reserve(Modules.empty() ? 16 : Modules.size() * 2);
  Modules.push_back(std::move(m));
  return static_cast<int>(Modules.size() - 1);
}

// With a map the answer comes from the map alone: an address without a public name gives an empty
// name, even if the module exports something there.
std::string NameOfFunction(int module, TAddr entry) {
  if (module < 0) return {};
  const TStackModule& m = Modules[static_cast<std::size_t>(module)];
  if (m.Map) {
    const TMfPublic p = m.Map->FindPublic(entry);
    return p.Valid ? p.Name : std::string();
  }
  return ExportNameOfAddress(m.Module, entry, false);
}

void ApproveCachedFunction(int function) {
  if (function < 0 || Functions[static_cast<std::size_t>(function)].Approved) return;
  // Marked before the recursion, so functions that jump to each other in a circle end it. Approval
  // follows jumps and not calls, since a jump stays within the same call in progress.
  Functions[static_cast<std::size_t>(function)].Approved = true;
  const std::vector<TOutCall> outs = Functions[static_cast<std::size_t>(function)].Info.OutCalls;
  for (const TOutCall& o : outs) {
    if (o.IsCall) continue;
    for (std::size_t i = 0; i < Functions.size(); ++i)
      if (Functions[i].Info.EntryPoint == o.Destination) ApproveCachedFunction(static_cast<int>(i));
  }
}

// Returns the index of the function at entry, parsing and caching it on first use. A known
// function can gain approval here but never lose it. An entry that cannot be parsed gives
// NoFunction unless force is set; module -1 means the module is looked up.
int CacheFunction(TAddr entry, const std::string* name, int module, bool force, bool approve, int depth = 0) {
  for (std::size_t i = 0; i < Functions.size(); ++i)
    if (Functions[i].Info.EntryPoint == entry) {
      if (approve) ApproveCachedFunction(static_cast<int>(i));
      return static_cast<int>(i);
    }
  if (entry == 0 && !force) return NoFunction;
  if (module == -1) {
    for (std::size_t i = 0; i < Modules.size() && module == -1; ++i) {
      const TStackModule& m = Modules[i];
      // Both ends are left out. An entry exactly at CodeStart misses here and is found below
      // through its allocation base, where AddStackModule returns the module already listed.
      if ((m.CodeStart < entry && entry < m.CodeEnd) || (m.DataStart < entry && entry < m.DataEnd))
        module = static_cast<int>(i);
    }
    TAddr base = 0;
    if (module == -1 && CommittedBase(entry, base)) module = AddStackModule(base);
  }
  TFunctionInfo info;
  ParseFunction(entry, Trace ? Trace->ReadMap : nullptr, info);
  if (!info.Valid && force) {
    // A placeholder for an address without readable code. CodeLength 0 identifies it to
    // ReturnFollowsCall and FillFinalOutput.
    info = TFunctionInfo{};
    info.Valid = true;
    info.EntryPoint = info.CodeStart = entry;
    info.CodeLength = 0;
  }
  if (!info.Valid) return NoFunction;
  TCachedFunction f;
  f.Module = module;
  f.Info = std::move(info);
  f.Approved = approve;
  f.Name = name ? *name : NameOfFunction(module, entry);
  if (Functions.capacity() == Functions.size()) Functions.reserve(Functions.empty() ? 16 : Functions.size() * 2);
  Functions.push_back(std::move(f));
  const int index = static_cast<int>(Functions.size() - 1);
  // Jump targets (tail jumps, thunks) belong to the same call in progress.
  if (depth < 16) {
    // Copied, because the recursive call appends to Functions and may move the entry being read.
    const std::vector<TOutCall> outs = Functions[static_cast<std::size_t>(index)].Info.OutCalls;
    for (const TOutCall& o : outs)
      if (!o.IsCall) CacheFunction(o.Destination, nullptr, -1, false, approve, depth + 1);
  }
  return index;
}

// Picks the highest address strictly below value among the image's entry point and its exports:
// with exports at 401000, 401800 and 402400, value 401A00 gives 401800. It doesn't prove that
// value lies inside that function; AddStackItem checks this with ReturnInFunctionAreas.
int NearestExportFunction(int module, TAddr value) {
  if (module < 0) return NoFunction;
  const TStackModule& m = Modules[static_cast<std::size_t>(module)];
  TImageLayout layout;
  if (!ReadImageLayout(m.Module, layout)) return NoFunction;
  TAddr best = 0;
  if (layout.EntryPoint && m.Module + layout.EntryPoint < value) best = m.Module + layout.EntryPoint;
  uint32_t dirSize = 0;
  const uintptr_t dir = ImageDirectory(m.Module, IMAGE_DIRECTORY_ENTRY_EXPORT, &dirSize);
  IMAGE_EXPORT_DIRECTORY exports;
  if (dir && SafeRead(static_cast<TAddr>(dir), &exports, sizeof exports, Trace->ReadMap)) {
    for (uint32_t i = 0; i < exports.NumberOfFunctions && i < 65536; ++i) {
      uint32_t rva = 0;
      // An unreadable table entry ends the search, and the best address so far is used.
      if (!SafeRead(static_cast<TAddr>(m.Module + exports.AddressOfFunctions + i * 4), &rva, 4, Trace->ReadMap)) break;
      const TAddr a = m.Module + rva;
      if (rva && a < value && a > best) best = a;
    }
  }
  if (!best) return NoFunction;
  return CacheFunction(best, nullptr, module, false, false);
}

bool ReturnInFunctionAreas(int function, TAddr value) {
  if (function < 0) return false;
  const TCachedFunction& f = Functions[static_cast<std::size_t>(function)];
  if (f.Rejected) return false;
  return std::any_of(f.Info.CodeAreas.begin(), f.Info.CodeAreas.end(), [value](const TCodeArea& a) {
    // AreaEnd is taken as the last byte, so a call ending there returns to AreaEnd + 1: the area
    // 401000 to 40101F accepts 401001 to 401020. The sum is made in 64 bits so that it cannot wrap
    // to 0.
    return !a.IsCaseTable && !a.IsHandlerTable && a.AreaStart < value && uint64_t(value) <= uint64_t(a.AreaEnd) + 1;
  });
}

// CallAddress 0 means no call was found. Target counts only when TargetKnown is set.
struct TCallFound {
  TAddr Target = 0;
  TAddr CallAddress = 0;
  bool TargetKnown = false;
};

// Checks that value directly follows a call in the function and reports that call. With forced
// set, value need only follow some instruction, since the top of a trace can stop anywhere. value
// may be moved to the end of another call.
bool ReturnFollowsCall(int function, TAddr callee, TAddr& value, bool forced, TCallFound& out) {
  out = TCallFound{};
  if (function < 0) return false;
  const TCachedFunction& f = Functions[static_cast<std::size_t>(function)];
  if (f.Rejected) return false;
  if (!forced) {
    // These calls have a known place but no known destination, so TargetKnown stays false and
    // LinkCallees later has to consider any callee.
    for (const TUnresolvedCall& u : f.Info.UnresolvedCalls)
      if (u.CallNext == value) {
        out.CallAddress = u.CallStart;
        return true;
      }
    for (const TOutCall& o : f.Info.OutCalls)
      if (o.CallNext == value) {
        out.CallAddress = o.CallStart;
        out.Target = o.Destination;
        out.TargetKnown = true;
        return true;
      }
    return false;
  }
  // A placeholder has no instructions to check, so just its own entry address matches.
  if (f.Info.CodeLength == 0) {
    if (value != f.Info.EntryPoint) return false;
    out.CallAddress = value;
    return true;
  }
  if (callee) {
    const std::vector<TOutCall> outs = f.Info.OutCalls;
    for (const TOutCall& o : outs) {
      // When the start address is where a call returns, and that call went to a function whose
      // name matches one of the two texts, the call itself is reported instead of the instruction
      // after it. AddStackItem passes 0 for a hardware exception, where the stopped instruction is
      // the one wanted.
      if (o.CallNext != callee) continue;
      const int dest = CacheFunction(o.Destination, nullptr, -1, false, false);
      if (dest < 0) continue;
      const std::string& name = Functions[static_cast<std::size_t>(dest)].Name;
      if (SearchText("@RaiseExcept", name) || SearchText("Error", name)) {
        out.CallAddress = o.CallStart;
        value = o.CallNext;
        return true;
      }
    }
  }
  // Fetched again: CacheFunction above may have moved the array that f refers to.
  const TCachedFunction& g = Functions[static_cast<std::size_t>(function)];
  for (const TCodeArea& a : g.Info.CodeAreas) {
    if (a.IsCaseTable || a.IsHandlerTable || !(a.AreaStart < value && uint64_t(value) <= uint64_t(a.AreaEnd) + 1))
      continue;
    // Decodes from the start of the area until value is reached. With instructions at 401000,
    // 401001 and 401003, the last one 5 bytes long, value 401008 yields 401003. Stepping past
    // value means it lies inside an instruction, and the function is refused.
    TAddr at = a.AreaStart, last = a.AreaStart;
    for (int guard = 0; at < value && guard < 100000; ++guard) {
      TInstrInfo ins;
      DecodeInstr(at, ins, Trace->ReadMap, false, nullptr);
      if (ins.NextInstr <= at) break;
      last = at;
      at = ins.NextInstr;
    }
    if (at != value) return false;
    out.CallAddress = last;
    return true;
  }
  return false;
}

// List 1 leads to callers: its function is the one holding the item's address, and callAddress is
// the call there. List 0 leads to callees: its function is the one entered, and callAddress is the
// item's own call. An other of -1 records a function without a partner.
void AddLink(int item, int list, int other, int function, TAddr target, TAddr callAddress, bool targetKnown) {
  auto& links = Trace->Items[static_cast<std::size_t>(item)].Lists[list].Links;
  if (links.capacity() == links.size()) links.reserve(links.empty() ? 8 : links.size() * 2);
  links.push_back({other, callAddress, targetKnown, target, function, 0});
}

void DeleteLink(int item, int list, std::size_t index) {
  auto& l = Trace->Items[static_cast<std::size_t>(item)].Lists[list];
  l.Links.erase(l.Links.begin() + static_cast<std::ptrdiff_t>(index));
  // Best is an index, so it must move down when an earlier link goes, and it is cleared when the
  // best link itself goes.
  if (l.Best == static_cast<int>(index)) l.Best = -1;
  else if (l.Best > static_cast<int>(index)) --l.Best;
}

// Takes the item out of the links on both sides but leaves it in Items, since links and chains
// refer to items by index. A Sure item is kept, and the call then changes nothing.
void RemoveStackItem(int item) {
  TStackItem& it = Trace->Items[static_cast<std::size_t>(item)];
  if (it.Sure) return;
  it.Removed = true;
  for (int list = 0; list < 2; ++list) {
    for (const TStackLink& link : std::vector<TStackLink>(it.Lists[list].Links)) {
      if (link.Other < 0) continue;
      auto& reverse = Trace->Items[static_cast<std::size_t>(link.Other)].Lists[1 - list].Links;
      // Runs backwards so that a deletion does not shift the links still to be looked at.
      for (std::size_t i = reverse.size(); i-- > 0;)
        if (reverse[i].Other == item && reverse[i].Function == link.Function) DeleteLink(link.Other, 1 - list, i);
    }
  }
  for (auto& l : Trace->Items[static_cast<std::size_t>(item)].Lists) {
    l.Links.clear();
    l.Best = -1;
  }
}

// Drops the function's links in the whole trace. The mark stays on the cached entry, so
// ReturnInFunctionAreas and ReturnFollowsCall refuse it from then on.
void RejectFunction(int function) {
  if (function < 0) return;
  Functions[static_cast<std::size_t>(function)].Rejected = true;
  for (std::size_t i = 0; i < Trace->Items.size(); ++i)
    for (int list = 0; list < 2; ++list) {
      auto& links = Trace->Items[i].Lists[list].Links;
      for (std::size_t k = links.size(); k-- > 0;)
        if (links[k].Function == function) DeleteLink(static_cast<int>(i), list, k);
    }
}

// Tests one value and stores it as an item if it qualifies. Slot 0 means that the value was not
// read from the stack. The result tells whether the value passed; a forced value or a chain slot
// is stored even when the result is false.
bool AddStackItem(TAddr slot, TAddr value, bool forced) {
  TTrace& t = *Trace;
  const bool firstWithCreator = t.Items.empty() && t.CreatorAddress != 0;
  // In a crash context, meeting the start address on the stack makes this the top item, and the
  // collection stops at it.
  if (t.CrashContext && value != 0 && value == t.StartAddress) forced = true;
  TAddr callAddress = 0, probe;
  if (forced && !firstWithCreator) {
    uint8_t bytes[8];
    TInstrInfo ins;
    if (SafeRead(value, bytes, 8, t.ReadMap)) {
      DecodeInstr(value, ins, t.ReadMap, false, nullptr);
      if (ins.Valid) {
        callAddress = value;
        probe = value;
        // A forced value is the address of an instruction, not a return address. It is moved
        // behind that instruction so that value - 1 lies inside it, as for the other items: a
        // 2-byte instruction at 401010 gives value 401012 and call address 401010.
        value = ins.NextInstr;
      } else {
        callAddress = probe = value;
      }
    } else {
      callAddress = probe = value;
    }
  } else {
    probe = value - 1;
  }
  if (firstWithCreator) forced = true;

  TAddr base = 0;
  int module = -1;
  bool accepted = false;
  if (CommittedBase(probe, base) && value > 7 && (forced || LooksLikeReturnAddress(value))) {
    module = AddStackModule(base);
    // Committed memory that belongs to no known module is accepted without a function.
    if (module < 0) accepted = true;
    else {
      const TStackModule& m = Modules[static_cast<std::size_t>(module)];
      accepted = InRange(value, m.DataStart, m.DataEnd) || InRange(value, m.CodeStart, m.CodeEnd);
    }
  }
  const bool onChain = t.ChainPosition >= 0 && slot != 0 && slot == t.Chain[static_cast<std::size_t>(t.ChainPosition)];
  int function = NoFunction;
  TCallFound call;
  bool hasCall = false;
  if (accepted || forced) {
    while (t.ChainPosition >= 0 && slot < t.Chain[static_cast<std::size_t>(t.ChainPosition)]) --t.ChainPosition;
    if (module >= 0 && InRange(value, Modules[static_cast<std::size_t>(module)].CodeStart,
                                Modules[static_cast<std::size_t>(module)].CodeEnd)) {
      const TStackModule& m = Modules[static_cast<std::size_t>(module)];
      if (m.Map) {
        const TMfPublic p = m.Map->FindPublic(probe);
        if (p.Valid) {
          // The public name below the address decides the function. A forced value or one on the
          // chain approves it at once, and DeepCheck spreads approval from there.
          function = CacheFunction(static_cast<TAddr>(p.Address), &p.Name, module, false, forced || onChain);
          const TAddr callee = t.HardwareException ? 0 : probe;
          accepted = function != NoFunction && ReturnFollowsCall(function, callee, value, forced, call);
        } else {
          accepted = false;
        }
      } else if (m.Module != OwnModule()) {
        function = NearestExportFunction(module, value);
        // If value lies outside the code of the nearest export, it stays accepted without a
        // function. Inside that code, a call must end at value.
        if (function == NoFunction || !ReturnInFunctionAreas(function, value)) function = NoFunction;
        else accepted = ReturnFollowsCall(function, 0, value, forced, call);
      }
    }
    if (call.CallAddress) callAddress = call.CallAddress;
    hasCall = callAddress != 0;
    if (forced && !accepted) {
      function = NoFunction;
      if (!t.CrashContext || t.HardwareException) {
        hasCall = true;
        callAddress = probe;
        uint8_t b;
        // A crash at an unreadable address, such as a call through a null pointer, gets a
        // placeholder function. FillFinalOutput then looks for the crashed call in the next item.
        if (t.CrashContext && !SafeRead(probe, &b, 1, t.ReadMap)) {
          function = CacheFunction(value, nullptr, -1, true, true);
          accepted = true;
        }
      }
    }
  }
  // Compared after the position has moved on. A slot that matches is kept even if its value failed
  // the tests above.
  const bool chainSlot = t.ChainPosition >= 0 && slot != 0 && slot == t.Chain[static_cast<std::size_t>(t.ChainPosition)];
  if (accepted || forced || chainSlot) {
    TStackItem item;
    item.Slot = slot;
    item.Value = value;
    item.Module = module;
    item.Sure = forced;
    // The creator is Sure but never the top, so it doesn't end the collection.
    item.ForcedTop = forced && !firstWithCreator;
    if (t.Items.capacity() == t.Items.size()) t.Items.reserve(t.Items.size() * 2 + 64);
    t.Items.push_back(std::move(item));
    const int index = static_cast<int>(t.Items.size() - 1);
    if (chainSlot) {
      TStackItem& it = t.Items.back();
      it.Sure = true;
      if (t.LastChainItem >= 0) {
        it.ChainPrevious = t.LastChainItem;
        t.Items[static_cast<std::size_t>(t.LastChainItem)].ChainNext = index;
      }
      t.LastChainItem = index;
    }
    // Records the function and call with no partner yet; DeepCheck starts from this link and the
    // output reads it.
    if (hasCall) AddLink(index, 1, -1, function, call.Target, callAddress, call.TargetKnown);
  }
  return accepted;
}

// Each frame pointer points to the caller's saved one, and the return address lies 4 bytes above
// it. If 0012FF00 holds 0012FF40, the chain gets 0012FF04 and 0012FF44. A pointer that does not
// rise ends the walk, which also rules out loops.
void BuildFramePointerChain(TAddr f) {
  TTrace& t = *Trace;
  if (uint64_t(t.StackPointer) < uint64_t(f) + 4 && uint64_t(f) + 4 < t.StackTop) t.Chain.push_back(f + 4);
  TAddr p = f;
  for (int guard = 0; uint64_t(p) + 4 < t.StackTop && guard < 100000; ++guard) {
    TAddr next = 0;
    if (!SafeRead(p, &next, 4, t.ReadMap) || next <= p) break;
    p = next;
    if (uint64_t(p) + 4 < t.StackTop && p + 4 > t.StackPointer) t.Chain.push_back(p + 4);
  }
  // Ascending: the walk goes up the stack already.
}

void CollectPossibleStackItems(TAddr framePointer) {
  TTrace& t = *Trace;
  t.Items.reserve(64);
  if (t.CreatorAddress) AddStackItem(0, t.CreatorAddress, false);
  if (framePointer) {
    BuildFramePointerChain(framePointer);
    // The collection runs from the top of the stack down, so the highest chain slot is met first.
    t.ChainPosition = static_cast<int>(t.Chain.size()) - 1;
  }
  const uint64_t span = uint64_t(t.StackTop) - t.StackPointer;
  // The slot is 64 bits wide, and the tests for less than 4 below stop the loop before a
  // subtraction could wrap.
  for (uint64_t slot = uint64_t(t.StackTop) - 4; slot >= t.StackPointer && slot + 4 <= t.StackTop; slot -= 4) {
    if (!t.Items.empty() && t.Items.back().ForcedTop) break;
    TAddr value = 0;
    if (SafeRead(static_cast<TAddr>(slot), &value, 4, t.ReadMap)) {
      const std::size_t before = t.Items.size();
      const bool accepted = AddStackItem(static_cast<TAddr>(slot), value, false);
      if (accepted && t.Items.size() > before && t.Items.back().Sure && !t.Items.back().ForcedTop) {
        if (slot < 4) break;
        slot -= 4; // the saved frame pointer below a chain item
      }
    }
    if (span) SetProgress(t.Progress, static_cast<int>((uint64_t(t.StackTop) - slot + 4) * 25 / span));
    if (slot < 4) break;
  }
  // Makes the last item a ForcedTop; RealizeOptimalLinkChains starts from that end.
  if (t.Items.empty() || !t.Items.back().ForcedTop) AddStackItem(0, t.StartAddress, true);
  t.Items.shrink_to_fit();
}

// ---- Chains ----

void Unchain(int i) {
  TStackItem& it = Trace->Items[static_cast<std::size_t>(i)];
  if (it.ChainPrevious >= 0) Trace->Items[static_cast<std::size_t>(it.ChainPrevious)].ChainNext = it.ChainNext;
  if (it.ChainNext >= 0) Trace->Items[static_cast<std::size_t>(it.ChainNext)].ChainPrevious = it.ChainPrevious;
  it.ChainPrevious = it.ChainNext = -1;
  // Clearing Sure is what lets RemoveStackItem remove the item afterwards.
  it.Sure = false;
}

// Looks for the same run of values twice in a row, ending at index, and removes the younger one.
// For X A B A B at index 4, the earlier B is at 2, between holds A and so does below, so items 4
// and 3 go and X A B remains. Two equal neighbours are the case with nothing between.
bool RemoveRepeatedBlock(int index, bool withLinks) {
  auto& items = Trace->Items;
  const TAddr v = items[static_cast<std::size_t>(index)].Value;
  std::vector<int> between; // not removed, directly below index, going down
  int i = -1;
  for (int k = index - 1; k >= 0; --k) {
    if (items[static_cast<std::size_t>(k)].Removed) continue;
    if (items[static_cast<std::size_t>(k)].Value == v) {
      i = k;
      break;
    }
    between.push_back(k);
  }
  const int j = static_cast<int>(between.size());
  // At least j items must exist below i, or the block cannot have a twin.
  if (i < 0 || i < j) return false;
  std::vector<int> below; // not removed, directly below i
  for (int k = i - 1; k >= 0 && static_cast<int>(below.size()) < j; --k)
    if (!items[static_cast<std::size_t>(k)].Removed) below.push_back(k);
  if (static_cast<int>(below.size()) < j) return false;
  for (int n = 0; n < j; ++n)
    if (items[static_cast<std::size_t>(between[static_cast<std::size_t>(n)])].Value !=
        items[static_cast<std::size_t>(below[static_cast<std::size_t>(n)])].Value)
      return false;
  std::vector<int> gone{index};
  gone.insert(gone.end(), between.begin(), between.end());
  for (int g : gone) {
    Unchain(g);
    if (withLinks) RemoveStackItem(g);
    else items[static_cast<std::size_t>(g)].Removed = true;
  }
  return true;
}

// Repeats until a pass removes nothing, because a removal can bring two equal blocks together.
// Without withLinks the items are just marked, and the links that the output still reads stay.
void RemoveRecursion(bool withLinks) {
  for (bool removed = true; removed;) {
    removed = false;
    for (int i = static_cast<int>(Trace->Items.size()) - 1; i >= 1; --i) {
      if (i >= static_cast<int>(Trace->Items.size()) || Trace->Items[static_cast<std::size_t>(i)].Removed) continue;
      if (RemoveRepeatedBlock(i, withLinks)) removed = true;
    }
  }
}

// Links item k to the younger items that may have been reached by its call. With a known target,
// an item's address must follow a call inside the target function; otherwise any item qualifies
// and the link carries no function.
void LinkCallees(int k, bool targetKnown, TAddr callAddress, TAddr target, bool approve) {
  auto& items = Trace->Items;
  int f = NoFunction;
  if (targetKnown) {
    f = CacheFunction(target, nullptr, -1, false, approve);
    if (f == NoFunction) return;
    const auto& unresolved = Functions[static_cast<std::size_t>(f)].Info.UnresolvedCalls;
    // A jump to an unknown place can leave the target function, so links without a function are
    // added as well.
    if (std::any_of(unresolved.begin(), unresolved.end(), [](const TUnresolvedCall& u) { return !u.IsCall; }))
      LinkCallees(k, false, callAddress, 0, approve);
  } else {
    const auto& l0 = items[static_cast<std::size_t>(k)].Lists[0].Links;
    // Links without a function are made once per item; a second request would double them.
    if (std::any_of(l0.begin(), l0.end(), [](const TStackLink& l) { return l.Function == NoFunction; })) return;
  }
  for (int i = k + 1; i < static_cast<int>(items.size()); ++i) {
    if (items[static_cast<std::size_t>(i)].Removed) continue;
    TCallFound c;
    bool ok = f == NoFunction;
    if (!ok) {
      // A copy, because ReturnFollowsCall may change the value it is given.
      TAddr value = items[static_cast<std::size_t>(i)].Value;
      ok = ReturnFollowsCall(f, 0, value, items[static_cast<std::size_t>(i)].ForcedTop, c);
    }
    if (ok) {
      bool skip = false;
      // An unapproved guess must not contradict an item that already has an approved function with
      // another call address.
      if (!approve && c.CallAddress) {
        for (const TStackLink& l : items[static_cast<std::size_t>(i)].Lists[1].Links)
          if (l.Function >= 0 && Functions[static_cast<std::size_t>(l.Function)].Approved && l.CallAddress != c.CallAddress)
            skip = true;
      }
      if (!skip) {
        AddLink(i, 1, k, f, c.Target, c.CallAddress, c.TargetKnown);
        // The call address stored here is the one in k, since list 0 describes the step from k to
        // its callee.
        AddLink(k, 0, i, f, 0, callAddress, false);
      }
    }
    // A chain may not pass over a Sure item, so that item is the last one linked.
    if (items[static_cast<std::size_t>(i)].Sure) break;
  }
}

// Settles the function of item k and links it to its possible callees. TraceStack calls it from
// the oldest item on, so that approval found for a caller has reached its callees before their
// turn.
void DeepCheck(int k) {
  auto& items = Trace->Items;
  auto approvedLink = [&](int item) -> int {
    const auto& links = items[static_cast<std::size_t>(item)].Lists[1].Links;
    for (std::size_t n = 0; n < links.size(); ++n)
      if (links[n].Function >= 0 && Functions[static_cast<std::size_t>(links[n].Function)].Approved)
        return static_cast<int>(n);
    return -1;
  };
  if (approvedLink(k) < 0) {
    for (std::size_t fi = 0; fi < Functions.size(); ++fi) {
      if (!Functions[fi].Approved || !ReturnInFunctionAreas(static_cast<int>(fi), items[static_cast<std::size_t>(k)].Value))
        continue;
      TAddr value = items[static_cast<std::size_t>(k)].Value;
      TCallFound c;
      if (ReturnFollowsCall(static_cast<int>(fi), 0, value, items[static_cast<std::size_t>(k)].ForcedTop, c)) {
        AddLink(k, 1, -1, static_cast<int>(fi), c.Target, c.CallAddress, c.TargetKnown);
        break;
      }
      // An approved function covers the address but has no call ending there, so the item cannot
      // be a return address in it.
      RemoveStackItem(k);
      return;
    }
  }
  const int l = approvedLink(k);
  if (l >= 0) {
    // The link is copied and the functions to reject are collected first, because RejectFunction
    // and LinkCallees change these lists.
    const TStackLink first = items[static_cast<std::size_t>(k)].Lists[1].Links[static_cast<std::size_t>(l)];
    std::vector<int> reject;
    for (const TStackLink& other : items[static_cast<std::size_t>(k)].Lists[1].Links)
      if (other.Function >= 0 && other.CallAddress != first.CallAddress) reject.push_back(other.Function);
    for (int r : reject) RejectFunction(r);
    // Passing true approves the called function too, so approval travels from caller to callee.
    LinkCallees(k, first.TargetKnown, first.CallAddress, first.Target, true);
    return;
  }
  const TAddr value = items[static_cast<std::size_t>(k)].Value;
  MEMORY_BASIC_INFORMATION mbi;
  if (value <= 7 || !VirtualQuery(AddrPtr(value - 1), &mbi, sizeof mbi) || mbi.State != MEM_COMMIT) return;
  const TAddr regionBase = static_cast<TAddr>(reinterpret_cast<uintptr_t>(mbi.BaseAddress));
  if (value - 2 < regionBase) return;
  // Without an approved function, the 2 to 7 bytes before value are tried as a call that ends
  // exactly at value. A 5-byte call is found at value - 5. The start never goes below the memory
  // region that holds value - 1.
  for (TAddr p = std::max<TAddr>(value - 7, regionBase); p <= value - 2; ++p) {
    TInstrInfo ins;
    DecodeInstr(p, ins, Trace->ReadMap, false, nullptr);
    if (ins.Valid && ins.IsCall && ins.NextInstr == value)
      LinkCallees(k, ins.TargetField || ins.TargetSlotField, p, ins.Target, false);
  }
}

bool LineKnown(int item) {
  const TStackItem& it = Trace->Items[static_cast<std::size_t>(item)];
  if (it.Module < 0) return false;
  const auto& map = Modules[static_cast<std::size_t>(it.Module)].Map;
  return map && map->FindLine(it.Value - 1) > 0;
}

// Scores the ways from item a towards b and notes the best link of each item passed. If b is
// younger it follows list 0, otherwise list 1. A link with a score is not computed again, so
// shared parts are walked once.
int64_t ChainScore(bool flag, int a, int b, int depth = 0) {
  auto& items = Trace->Items;
  const int list = b < a ? 1 : 0;
  auto& l = items[static_cast<std::size_t>(a)].Lists[list];
  for (std::size_t n = 0; n < l.Links.size(); ++n) {
    TStackLink& link = l.Links[n];
    if (link.Other < 0 || link.Score != 0) continue;
    int64_t score;
    // The top bits rank before any sum of points: 0x4000000000000000 means that b is reached,
    // 0x2000000000000000 that the links from here to b all have functions. The points added below
    // decide between chains of equal rank.
    if (link.Other == b) score = link.Function >= 0 ? 0x7000000000000000LL : 0x5000000000000000LL;
    else if (depth > 4096) score = 1;
    else score = ChainScore(flag && link.Function >= 0, link.Other, b, depth + 1);
    // The recursion may have moved links of this list: find ours again.
    TStackLink& own = items[static_cast<std::size_t>(a)].Lists[list].Links[n];
    if (own.Function < 0) {
      score &= ~0x2000000000000000LL;
      const TStackItem& ia = items[static_cast<std::size_t>(a)];
      const TStackItem& io = items[static_cast<std::size_t>(own.Other)];
      const bool bothModules = ia.Module >= 0 && io.Module >= 0;
      if (bothModules && Modules[static_cast<std::size_t>(ia.Module)].Map &&
          Modules[static_cast<std::size_t>(io.Module)].Map && LineKnown(a) && LineKnown(own.Other))
        score += 1024;
      else if (bothModules && Modules[static_cast<std::size_t>(ia.Module)].Map)
        score += 256;
      else
        score += 1;
    } else {
      // An approved function counts far more than a mere candidate. The points are shifted up
      // while the links have functions without a break from the start or on to b: an approved
      // direct link gives 0x7000010000000000.
      int64_t add = Functions[static_cast<std::size_t>(own.Function)].Approved ? 0x1000000 : 0x1000;
      if (flag || (score & 0x2000000000000000LL)) add <<= 16;
      score += add;
    }
    own.Score = score;
  }
  // The score of a dead end. A link must beat it to become Best, so an item without a usable
  // partner ends the chain.
  int64_t result = 0x1000000000000000LL;
  auto& list2 = items[static_cast<std::size_t>(a)].Lists[list];
  list2.Best = -1;
  for (std::size_t n = 0; n < list2.Links.size(); ++n) {
    if (list2.Links[n].Other < 0) continue;
    if (list2.Links[n].Score > result) {
      result = list2.Links[n].Score;
      list2.Best = static_cast<int>(n);
    }
  }
  return result;
}

// Keeps, of the items between the anchors a and b, those on the best chain. An a of -1 means that
// there is no older anchor, so the chain is followed from b alone.
void RealizeChain(int a, int b) {
  auto& items = Trace->Items;
  if (b - a < 2) return;
  const int64_t down = a < 0 ? 0 : ChainScore(true, a, b);
  // The way up is not needed when the way down already reaches b.
  const int64_t up = (down & 0x4000000000000000LL) ? 0 : ChainScore(true, b, a < 0 ? -1 : a);
  // The items between are first removed, and then those met along the Best links are brought back.
  // If neither direction reaches the other anchor, the better partial chain remains.
  for (int i = a + 1; i < b; ++i) items[static_cast<std::size_t>(i)].Removed = true;
  const bool fromA = down > up;
  int current = fromA ? a : b;
  const int list = fromA ? 0 : 1;
  const int farAnchor = fromA ? b : a;
  for (int guard = 0; current >= 0 && guard < static_cast<int>(items.size()); ++guard) {
    const auto& l = items[static_cast<std::size_t>(current)].Lists[list];
    if (l.Best < 0) break;
    const int other = l.Links[static_cast<std::size_t>(l.Best)].Other;
    if (other < 0 || other == farAnchor) break;
    items[static_cast<std::size_t>(other)].Removed = false;
    current = other;
  }
}

// Sure items are the anchors. The stretches between neighbouring ones are solved separately, from
// the youngest to the oldest, and the items older than the last anchor follow at the end.
void RealizeOptimalLinkChains() {
  auto& items = Trace->Items;
  const int last = static_cast<int>(items.size()) - 1;
  int c = last;
  for (int i = last - 1; i >= 0; --i) {
    if (!items[static_cast<std::size_t>(i)].Sure) continue;
    RealizeChain(i, c);
    SetProgress(Trace->Progress, static_cast<int>(int64_t(last - i) * 350 / int64_t(items.size()) + 650));
    c = i;
  }
  RealizeChain(-1, c);
}

// Fills the shown address, names and lines of the remaining items, youngest first, and reports the
// crashed call and function. If the top is a placeholder, second is set, and the next item is
// searched for a call that leads to the start address; this replaces the address taken from the
// top.
void FillFinalOutput(bool relativeLines, TAddr* crashedCall, TAddr* crashedFunction) {
  auto& items = Trace->Items;
  bool first = true, second = false;
  for (int k = static_cast<int>(items.size()) - 1; k >= 0; --k) {
    TStackItem& it = items[static_cast<std::size_t>(k)];
    if (it.Removed) continue;
    const TStackLink* approved = nullptr;
    for (const TStackLink& l : it.Lists[1].Links)
      if (l.Function >= 0 && Functions[static_cast<std::size_t>(l.Function)].Approved) {
        approved = &l;
        break;
      }
    if (approved) {
      const TCachedFunction& f = Functions[static_cast<std::size_t>(approved->Function)];
      it.ShownAddress = approved->CallAddress;
      it.FunctionName = f.Name;
      it.FunctionStart = f.Info.EntryPoint;
      if (second) {
        for (const TOutCall& o : f.Info.OutCalls)
          if (o.Destination == Trace->StartAddress) {
            if (crashedFunction) *crashedFunction = f.Info.EntryPoint;
            if (crashedCall) *crashedCall = o.CallStart;
          }
      } else if (first) {
        if (f.Info.CodeLength != 0) {
          if (crashedFunction) *crashedFunction = f.Info.EntryPoint;
        } else {
          second = true;
        }
      }
      std::string unit;
      UnmangleName(it.FunctionName, unit);
      it.UnitName = unit;
    } else {
      const TStackLink* withCall = nullptr;
      for (const TStackLink& l : it.Lists[1].Links)
        if (l.CallAddress) {
          withCall = &l;
          break;
        }
      if (withCall) it.ShownAddress = withCall->CallAddress;
      else if (it.Lists[0].Best >= 0) it.ShownAddress = it.Lists[0].Links[static_cast<std::size_t>(it.Lists[0].Best)].CallAddress;
      else it.ShownAddress = it.Value;
    }
    it.ModuleName = it.Module >= 0 ? Modules[static_cast<std::size_t>(it.Module)].FileName : "???";
    if (it.Module >= 0 && Modules[static_cast<std::size_t>(it.Module)].Map) {
      const TMapFile& map = *Modules[static_cast<std::size_t>(it.Module)].Map;
      if (it.FunctionName.empty()) {
        const TMfPublic p = map.FindPublic(it.ShownAddress);
        if (p.Valid) {
          it.FunctionName = p.Name;
          it.FunctionStart = static_cast<TAddr>(p.Address);
        }
      }
      const TMfSegment s = map.FindSegment(it.ShownAddress);
      if (s.Valid) it.UnitName = s.UnitName;
      it.Line = map.FindLine(it.ShownAddress);
      if (it.Line > 0 && relativeLines && it.FunctionStart) {
        it.FirstLine = map.FindLine(it.FunctionStart);
        if (it.FirstLine > 0) it.Line -= it.FirstLine;
      }
    }
    if (first && crashedCall) *crashedCall = it.ShownAddress;
    if (first) first = false;
    else second = false;
  }
}

// Lists the items youngest first in aligned columns. Items without a function name are left out,
// except the top. With linesOnly, rows without a line appear just until the first row that has
// one.
std::string ComposeResult(bool linesOnly, bool relativeAddresses, bool relativeLines) {
  const auto& items = Trace->Items;
  std::vector<const TStackItem*> listed;
  bool lineSeen = false;
  for (int k = static_cast<int>(items.size()) - 1; k >= 0; --k) {
    const TStackItem& it = items[static_cast<std::size_t>(k)];
    if (it.Removed || (!it.ForcedTop && it.FunctionName.empty())) continue;
    if (!(it.Line > 0 || !linesOnly || !lineSeen)) continue;
    listed.push_back(&it);
    if (it.FirstLine > 0 || it.Line > 0) lineSeen = true;
  }
  // The first character of HexStr's result is not a digit; it is left out of the count here and
  // cut with substr(1) below.
  auto hexDigits = [](TAddr v) { return static_cast<int>(HexStr(v, 1, '0').size() - 1); };
  int offsetWidth = 0, moduleWidth = 0, unitWidth = 0, firstWidth = 0, lineWidth = 0;
  for (const TStackItem* it : listed) {
    if (relativeAddresses && it->FunctionStart && it->FunctionStart < it->ShownAddress)
      offsetWidth = std::max(offsetWidth, 2 + hexDigits(it->ShownAddress - it->FunctionStart));
    moduleWidth = std::max(moduleWidth, static_cast<int>(it->ModuleName.size()) + 1);
    unitWidth = std::max(unitWidth, static_cast<int>(it->UnitName.size()) + 1);
    if (it->FirstLine > 0) firstWidth = std::max(firstWidth, static_cast<int>(DecStr(it->FirstLine).size()) + 1);
    if (it->FirstLine > 0 || it->Line > 0)
      lineWidth = std::max(lineWidth, static_cast<int>(DecStr(it->Line).size()) + (relativeLines ? 2 : 1));
  }
  std::string text;
  bool any = false;
  TAddr previous = 0;
  for (const TStackItem* it : listed) {
    // Neighbours with the same address are shown once. The any flag keeps a first row at address 0
    // from being taken for a repeat.
    if (any && it->ShownAddress == previous) continue;
    previous = it->ShownAddress;
    any = true;
    TAddr address = it->ShownAddress;
    TAddr offset = 0;
    if (offsetWidth && it->FunctionStart && it->FunctionStart < it->ShownAddress) {
      offset = it->ShownAddress - it->FunctionStart;
      // With an offset, the address column holds the function's start, and the two add up to the
      // shown address.
      address = it->FunctionStart;
    }
    text += "\r\n" + HexStr(address, 8, '0').substr(1) + " ";
    if (offsetWidth) text += "+" + PadStr(HexStr(offset, 1, '0').substr(1), offsetWidth - 2, '0') + " ";
    text += PadStr(it->ModuleName, -moduleWidth, ' ');
    text += PadStr(it->UnitName, -unitWidth, ' ');
    if (firstWidth) {
      if (it->FirstLine > 0) text += PadStr(DecStr(it->FirstLine), firstWidth - 1, ' ') + " ";
      else text += std::string(static_cast<std::size_t>(firstWidth), ' ');
    }
    if (lineWidth) {
      if (it->FirstLine > 0 || it->Line > 0) {
        const std::string n = (relativeLines && it->FirstLine > 0 ? "+" : "") + DecStr(it->Line);
        text += PadStr(n, lineWidth - 1, ' ') + " ";
      } else {
        text += std::string(static_cast<std::size_t>(lineWidth), ' ');
      }
    }
    text += it->FunctionName;
  }
  // Each row begins with a line break, so the first one is cut off.
  if (!text.empty()) text.erase(0, 2);
  return text;
}

// The address of a local variable stands for the stack pointer. If it doesn't fit in 32 bits the
// result is 0, and TraceStack returns an empty text.
TAddr CurrentStackPointer() {
  volatile int marker = 0;
  const uintptr_t sp = reinterpret_cast<uintptr_t>(&marker);
  return Fits32(sp) ? static_cast<TAddr>(sp) : 0;
}

TAddr CurrentStackBase() {
  // The committed part of a stack runs from the stack pointer's page up to
  // the stack base.
  volatile int marker = 0;
  MEMORY_BASIC_INFORMATION mbi;
  if (!VirtualQuery(const_cast<int*>(&marker), &mbi, sizeof mbi)) return 0;
  const uintptr_t high = reinterpret_cast<uintptr_t>(mbi.BaseAddress) + mbi.RegionSize;
  return Fits32(high) ? static_cast<TAddr>(high) : 0;
}

} // namespace

const std::vector<TStackModule>& StackModules() { return Modules; }
const std::vector<TCachedFunction>& CachedFunctions() { return Functions; }

// Both must go together, since cached functions hold indexes into Modules. Items of a running
// trace hold indexes into both.
void ClearStackTraceCaches() {
  Modules.clear();
  Functions.clear();
}

// A quick test of the bytes before value for the x86 call forms: E8 with 5 bytes, FF with 2, 3, 4,
// 6 or 7, and 9A with 7. Other bytes can match by chance, so it is no proof of a call. Values
// below 8 are refused because the read would start below 0.
bool LooksLikeReturnAddress(TAddr value) {
  if (value < 8) return false;
  uint8_t b[8];
  if (!SafeRead(value - 8, b, 8, Trace ? Trace->ReadMap : nullptr)) return false;
  auto at = [&b](int offset) { return b[8 + offset]; }; // offset from value, negative
  if (at(-5) == 0xE8) return true;
  for (int o : {-2, -3, -4, -6, -7})
    if (at(o) == 0xFF && (at(o + 1) & 0x10) && !(at(o + 1) & 0x20)) return true;
  return at(-7) == 0x9A;
}

// The name is compared with those given to guard in TraceStack, and it stays set until the next
// call of this function.
void SetTraceStackFaultPhase(const std::string& phase) { FaultPhase = phase; }

// Runs the phases in a fixed order: collect candidates, drop repeats, link, choose chains, drop
// repeats again, fill in names and compose. A zero stack pointer or top is replaced by that of the
// current thread. An unusable or unreadable range gives an empty text.
std::string TraceStack(bool linesOnly, bool relativeAddresses, bool relativeLines, TAddr startAddress,
                       bool crashContext, bool hardwareException, TAddr stackPointer, TAddr stackTop,
                       TAddr creatorAddress, TAddr* crashedCall, TAddr* crashedFunction, TProgress* progress,
                       TAddr framePointer) {
  if (crashedCall) *crashedCall = 0;
  if (crashedFunction) *crashedFunction = 0;
  if (!stackPointer) stackPointer = CurrentStackPointer();
  if (!stackTop) stackTop = CurrentStackBase();
  if (!crashContext && !startAddress) {
    // Without a given start, the trace begins where TraceStack was called from.
    const uintptr_t caller = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
    startAddress = Fits32(caller) ? static_cast<TAddr>(caller) : 0;
  }
  if (!stackPointer || !stackTop || stackTop <= stackPointer) return {};
  {
    // The whole stack range must be readable.
    std::vector<uint8_t> probe(4096);
    for (uint64_t at = stackPointer; at < stackTop; at += probe.size()) {
      const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(probe.size(), stackTop - at));
      if (!SafeRead(static_cast<TAddr>(at), probe.data(), n)) return {};
    }
  }
  TTrace trace;
  trace.ReadMap = BuildReadMap();
  trace.StartAddress = startAddress;
  trace.CrashContext = crashContext;
  trace.HardwareException = hardwareException;
  trace.CreatorAddress = creatorAddress;
  trace.StackPointer = stackPointer;
  trace.StackTop = stackTop;
  trace.Progress = progress;
  TTrace* const outer = Trace;
  Trace = &trace;
  std::string result;
  const char* phase = "";
  auto guard = [&phase](const char* name) {
    phase = name;
    if (!FaultPhase.empty() && FaultPhase == name) throw ZorException("Fault injected");
  };
  try {
    guard("CollectPossibleStackItems");
    CollectPossibleStackItems(framePointer);
    SetProgress(progress, 25);
    guard("RemoveRecursiveStackAreas");
    RemoveRecursion(true);
    guard("InDeepChecks");
    const int count = static_cast<int>(trace.Items.size());
    // The creator at index 0 is not checked.
    for (int i = creatorAddress ? 1 : 0; i < count; ++i) {
      if (!trace.Items[static_cast<std::size_t>(i)].Removed) DeepCheck(i);
      SetProgress(progress, static_cast<int>(int64_t(i) * 625 / count + 25));
    }
    SetProgress(progress, 650);
    guard("RealizeOptimalLinkChains");
    RealizeOptimalLinkChains();
    SetProgress(progress, 1000);
    guard("RemoveRecursiveAreas");
    RemoveRecursion(false);
    guard("FillFinalOutput");
    FillFinalOutput(relativeLines, crashedCall, crashedFunction);
    guard("ComposeResult");
    result = ComposeResult(linesOnly, relativeAddresses, relativeLines);
  } catch (...) {
    // The number names where the walk started, which is what support can use.
    result = std::string("Internal error in zorStackTrace.") + phase + " (" + HexStr(startAddress, 1, '0') + ")";
  }
  // Reached after success and after a caught exception alike, so the read map is freed and the
  // outer trace comes back in both cases.
  FreeReadMap(trace.ReadMap);
  Trace = outer;
  return result;
}
