// The function code-flow parser.
#include "crashreport/ZorCodeFlow.h"

#include <windows.h>

#include <algorithm>

#include "crashreport/ZorStrings.h"
#include "crashreport/ZorTools.h"

namespace {

// Traces a function's machine code from its entry point and records the stretches it occupies, the
// calls and jumps that leave it and the branches whose target is unknown. The list of areas
// doubles as the work list: an area with AreaEnd 0 still has to be parsed, and branches add to the
// list or split what is there. Run picks areas, ParseArea decodes them and HandleBranch sorts out
// each branch, all sharing the register state in FRegs. Entries holds the run-time routines that
// get special treatment and applies to all parses, so it has to be set beforehand.
TRunTimeEntries Entries;

// A bound on the work of one parse, so that hostile or random bytes cannot
// keep the reporter busy: far above any real function.
constexpr std::size_t MaxAreas = 20000;
constexpr std::size_t MaxInstructions = 200000;

bool ReadDword(TAddr a, uint32_t& v, const TDATryRead* map) { return SafeRead(a, &v, 4, map); }

// Both bounds are inclusive. Inside a module they span its code and data together with whatever
// lies between; elsewhere they are the region that holds the address, so base 0x10000 and size
// 0x3000 give a last address of 0x12FFF.
bool AllowedRange(TAddr code, uint64_t& first, uint64_t& last) {
  MEMORY_BASIC_INFORMATION mbi;
  if (!VirtualQuery(AddrPtr(code), &mbi, sizeof mbi) || mbi.State != MEM_COMMIT) return false;
  uintptr_t module = 0;
  std::string file;
  uintptr_t codeStart, codeEnd, dataStart, dataEnd;
  if (ModuleOfAddress(code, module, file) && ImageCodeRange(module, codeStart, codeEnd) &&
      ImageDataRange(module, dataStart, dataEnd)) {
    first = std::min(codeStart, dataStart);
    last = std::max(codeEnd, dataEnd) - 1;
  } else {
    first = reinterpret_cast<uintptr_t>(mbi.BaseAddress);
    last = first + mbi.RegionSize - 1;
  }
  return true;
}

// HandleBranch asks this before it looks through a jump stub: a stub exported by name stays the
// recorded destination. A name that starts with # does not count.
bool IsNamedExport(TAddr address) {
  uintptr_t module = 0;
  std::string file;
  if (!ModuleOfAddress(address, module, file)) return false;
  const std::string name = ExportNameOfAddress(module, address, false);
  return !name.empty() && name[0] != '#';
}

class TParser {
public:
  TParser(TFunctionInfo& info, const TDATryRead* map, uint64_t first, uint64_t last)
      : FInfo(info), FMap(map), FFirst(first), FLast(last) {}

  bool Run();
  TAddr ErrorAddress() const { return FErrorAddress; }

private:
  std::vector<TCodeArea>& Areas() { return FInfo.CodeAreas; }
  bool AddArea(TAddr dest, TAddr referrer);
  void AddDataArea(TAddr start, uint32_t length, bool caseTable);
  bool ParseArea(std::size_t index);
  // True when the branch added a new unparsed area.
  bool HandleBranch(const TInstrInfo& ins, std::size_t areasBefore);
  bool InRange(uint64_t a) const { return a >= FFirst && a <= FLast; }
  // Only notes the failure. Callers have to test FFailed, because AddArea also returns false for
  // an area that is already known or was split.
  void Fail(TAddr at) {
    FFailed = true;
    FErrorAddress = at;
  }

  TFunctionInfo& FInfo;
  const TDATryRead* FMap;
  uint64_t FFirst, FLast;
  // For each register, 0 means that nothing is known about it.
  TRegState FRegs{};
  std::size_t FCurrent = 0;      // the area being parsed
  std::ptrdiff_t FLastAdded = -1; // the area added last
  std::size_t FInstructions = 0;
  bool FFailed = false;
  TAddr FErrorAddress = 0;
};

// Returns true only for a fresh, unparsed area. A known start just loses the register constants on
// which the two paths disagree; a destination inside a parsed area cuts that area in two.
bool TParser::AddArea(TAddr dest, TAddr referrer) {
  auto& areas = Areas();
  for (TCodeArea& a : areas) {
    if (a.AreaStart == dest) {
      // Keeps the nearest referrer below the start: for 0x500, a referrer of 0x100 gives way to
      // 0x300, while 0x600 is ignored.
      if (referrer > a.Referrer && referrer < a.AreaStart) a.Referrer = referrer;
      for (int r = 0; r < 8; ++r)
        if (a.Regs[r] != FRegs[r]) a.Regs[r] = 0;
      return false;
    }
  }
  for (std::size_t i = 0; i < areas.size(); ++i) {
    TCodeArea& a = areas[i];
    if (a.AreaEnd != 0 && !a.IsCaseTable && !a.IsHandlerTable && a.AreaStart < dest && dest <= a.AreaEnd) {
      TCodeArea split;
      split.AreaStart = dest;
      split.AreaEnd = a.AreaEnd;
      split.Referrer = referrer;
      for (int r = 0; r < 8; ++r)
        if (FRegs[r] != a.Regs[r]) FRegs[r] = 0;
      split.Regs = FRegs;
      a.AreaEnd = dest - 1;
      areas.push_back(split);
      // A backward jump can split the area being parsed. With 0x100 to 0x11F and a jump to 0x110,
      // the first part ends at 0x10F and parsing goes on in the second, so later AreaEnd updates
      // have to go there.
      if (i == FCurrent) FCurrent = areas.size() - 1;
      return false;
    }
  }
  if (areas.size() >= MaxAreas) {
    Fail(dest);
    return false;
  }
  TCodeArea fresh;
  fresh.AreaStart = dest;
  fresh.Referrer = referrer;
  fresh.Regs = FRegs;
  areas.push_back(fresh);
  FLastAdded = static_cast<std::ptrdiff_t>(areas.size() - 1);
  return true;
}

// The end is set at once, so Run does not take the table for unparsed code. Length has to be at
// least 1, or the end would lie before the start.
void TParser::AddDataArea(TAddr start, uint32_t length, bool caseTable) {
  TCodeArea a;
  a.AreaStart = start;
  a.AreaEnd = start + length - 1;
  a.IsCaseTable = caseTable;
  a.IsHandlerTable = !caseTable;
  Areas().push_back(a);
}

bool TParser::HandleBranch(const TInstrInfo& ins, std::size_t areasBefore) {
  // No target can be named yet, as with a call through a register. Run tries these again once the
  // known areas are done.
  if (!ins.TargetField && !ins.TargetSlotField) {
    FInfo.UnresolvedCalls.push_back({ins.IsCall, ins.Start, ins.NextInstr});
    return false;
  }
  TAddr dest = ins.Target;
  bool special = false;
  if (dest && dest == Entries.ProtectedHandler) {
    AddArea(ins.NextInstr, ins.Start);
    special = true;
  } else if (dest && dest == Entries.FinallyHandler) {
    AddArea(ins.NextInstr, ins.Start);
    TInstrInfo after;
    DecodeInstr(ins.NextInstr, after, FMap, false, nullptr);
    // If the instruction behind is a jump back into the function, the five bytes ahead of its
    // target are examined. For a target of 0x1050, a 0x68 at 0x104B is a push and the dword at
    // 0x104C is the address of another area.
    if (after.Valid && after.IsJump && after.Target >= FFirst && after.Target < ins.Start) {
      uint8_t push = 0;
      uint32_t constant = 0;
      if (SafeRead(after.Target - 5, &push, 1, FMap) && push == 0x68 && ReadDword(after.Target - 4, constant, FMap) &&
          constant > FFirst)
        AddArea(constant, ins.Start);
    }
    special = true;
  } else if (dest && dest == Entries.TypedListHandler) {
    uint32_t count = 0;
    if (ReadDword(ins.NextInstr, count, FMap) && count < 4096) {
      // The table is a count followed by 8-byte entries with the handler in their second half. A
      // count of 2 makes 20 bytes, with handlers at offsets 8 and 16. The limit on count keeps a
      // stray dword from being taken for a huge table.
      AddDataArea(ins.NextInstr, count * 8 + 4, false);
      for (uint32_t i = 0; i < count; ++i) {
        uint32_t handler = 0;
        if (ReadDword(ins.NextInstr + 4 + i * 8 + 4, handler, FMap) && handler) AddArea(handler, ins.Start);
      }
    }
    special = true;
  } else if (dest && dest == Entries.AutoReturnHandler) {
    special = true;
  }
  // Calls with a 4-byte target leave the function even when they land in range; an ordinary jump
  // within range becomes an area instead.
  if ((ins.TargetSize == 4 && ins.IsCall) || !InRange(dest) || special) {
    uint8_t first = 0;
    // A destination that is itself a jump is followed one step, so the list names the routine
    // behind the stub.
    if (SafeRead(dest, &first, 1, FMap) && (first == 0xE9 || first == 0xEB || first == 0xFF)) {
      TInstrInfo thunk;
      DecodeInstr(dest, thunk, FMap, false, nullptr);
      if (thunk.Valid && (thunk.TargetField || thunk.TargetSlotField) && thunk.Target && !IsNamedExport(dest))
        dest = thunk.Target;
    }
    const bool known = std::any_of(FInfo.OutCalls.begin(), FInfo.OutCalls.end(),
                                   [&](const TOutCall& o) { return o.CallNext == ins.NextInstr; });
    if (!known)
      FInfo.OutCalls.push_back(
          {ins.IsCall, ins.Start, ins.NextInstr, dest, ins.IsRelative, ins.TargetField, ins.TargetSlotField});
  } else {
    AddArea(dest, ins.Start);
  }
  auto& unresolved = FInfo.UnresolvedCalls;
  for (std::size_t i = 0; i < unresolved.size(); ++i)
    if (unresolved[i].CallStart == ins.Start) {
      // The last entry fills the hole. Run walks the list from its end, so the entry moved down
      // has already been tried in that pass.
      unresolved[i] = unresolved.back();
      unresolved.pop_back();
      break;
    }
  return Areas().size() > areasBefore && Areas().back().AreaEnd == 0;
}

// Decodes until the flow ends, the register state changes or the next area begins. False means the
// whole parse has failed.
bool TParser::ParseArea(std::size_t index) {
  FCurrent = index;
  FRegs = Areas()[index].Regs;
  auto limitFor = [this](TAddr start) {
    // The limit is exclusive: the nearest area start above this one, or one past the allowed
    // range.
    uint64_t limit = FLast + 1;
    for (const TCodeArea& a : Areas())
      if (a.AreaStart > start && a.AreaStart < limit) limit = a.AreaStart;
    return limit;
  };
  uint64_t limit = limitFor(Areas()[index].AreaStart);
  TAddr at = Areas()[index].AreaStart;
  // These carry a pattern from one instruction to the next: the constant just pushed, the bound
  // and register of the last compare, and whether a bounds jump followed it. A caseCount of -1
  // means no compare is pending.
  uint32_t handlerConstant = 0;
  int caseCount = -1, caseReg = -1;
  bool caseJumpSeen = false;
  for (;;) {
    if (++FInstructions > MaxInstructions) {
      Fail(at);
      return false;
    }
    const TRegState before = FRegs;
    TInstrInfo ins;
    TDecodedParts parts;
    // Constants are tracked here but not yet used for indirect branches. By the time Run uses
    // them, other paths into the area have had the chance to clear those that do not hold.
    DecodeInstr(at, ins, FMap, false, &FRegs, &parts);
    if (!ins.Valid) {
      Fail(ins.NextInstr);
      return false;
    }
    // Set before the branch is handled, since AddArea needs the end to see that a backward jump
    // lands in this area. FCurrent rather than index, because a split may have moved it.
    Areas()[FCurrent].AreaEnd = ins.NextInstr - 1;
    const uint16_t op = ins.Opcode;
    // The near and far returns and the interrupt return end the area.
    if (op == 0xC2 || op == 0xC3 || op == 0xCA || op == 0xCB || op == 0xCF) return true;

    // Exception-frame set-up: push handler; push dword fs:[...].
    if (handlerConstant) {
      const uint32_t length = ins.NextInstr - ins.Start;
      // Three bytes are the segment prefix, the opcode and a ModRM byte for push [reg]. The
      // register must have no tracked constant. The seven-byte form carries a displacement, which
      // has to be 0.
      const bool pushReg = op == 0xFF && length == 3 && ins.ModRmByte >= 0x30 && ins.ModRmByte <= 0x37 &&
                           before[ins.ModRmByte & 7] == 0;
      const bool pushDisp0 = op == 0xFF && length == 7 && ins.ModRmByte == 0x35 && parts.Disp == 0;
      if (pushReg || pushDisp0) AddArea(handlerConstant, ins.Start);
      handlerConstant = 0;
    }
    if (op == 0x68 && ins.NextInstr - ins.Start == 5) {
      uint8_t next = 0;
      if (SafeRead(ins.NextInstr, &next, 1, FMap) && next == 0x64) handlerConstant = static_cast<uint32_t>(parts.Imm);
    }

    // Case tables: cmp reg, n; ja/jae; jmp [table + reg*4] right behind.
    bool tableJump = false;
    if (caseJumpSeen) {
      caseJumpSeen = false;
      const int count = caseCount;
      caseCount = -1;
      // The jump has to index by the compared register, times 4 and without a base, into a table
      // that starts right behind it. Only then are the following dwords read as addresses.
      if (op == 0xFF && ins.ModRmByte == 0x24 && parts.Base < 0 && parts.Index == caseReg && parts.Scale == 4 &&
          static_cast<TAddr>(parts.Disp) == ins.NextInstr && count > 0) {
        for (int i = 0; i < count; ++i) {
          uint32_t entry = 0;
          if (ReadDword(ins.NextInstr + i * 4, entry, FMap)) AddArea(entry, ins.Start);
        }
        AddDataArea(ins.NextInstr, static_cast<uint32_t>(count) * 4, true);
        tableJump = true;
      }
    } else if (caseCount >= 0) {
      int entries = -1;
      // A jump on above lets the bound itself through: cmp eax, 5 with ja leaves 0 to 5, six
      // entries, while jae leaves five.
      if (op == 0x77 || op == 0x7F || op == 0x0F87 || op == 0x0F8F) entries = caseCount + 1;
      else if (op == 0x73 || op == 0x7D || op == 0x0F83 || op == 0x0F8D) entries = caseCount;
      caseCount = entries;
      caseJumpSeen = entries >= 0;
    }
    if (op == 0x83 && ins.ModRmByte >= 0xF8) {
      caseCount = static_cast<uint8_t>(parts.Imm);
      caseReg = ins.ModRmByte & 7;
    }
    // Leaves before HandleBranch, which would list the jump as unresolved although its targets are
    // now known.
    if (tableJump) return !FFailed;

    const bool notReturning = ins.IsCall && Entries.TerminateRoutine && ins.Target == Entries.TerminateRoutine;
    if (ins.IsCall || ins.IsJump) {
      const std::size_t before2 = Areas().size();
      const std::ptrdiff_t lastBefore = FLastAdded;
      HandleBranch(ins, before2);
      if (FFailed) return false;
      if (FLastAdded != lastBefore && FLastAdded >= 0) {
        const TAddr s = Areas()[static_cast<std::size_t>(FLastAdded)].AreaStart;
        // An area just added ahead of this one becomes the new stopping point: with a limit of
        // 0x200, a jump to 0x180 lowers it to 0x180.
        if (s > Areas()[FCurrent].AreaStart && s < limit) limit = s;
      }
    }
    const bool unconditional = op == 0xE9 || op == 0xEA || op == 0xEB ||
                               (op == 0xFF && (((ins.ModRmByte >> 3) & 7) == 4 || ((ins.ModRmByte >> 3) & 7) == 5));
    // Ending exactly at the limit is fine; running past it means an instruction overlaps the next
    // area.
    if (ins.NextInstr > limit) {
      Fail(ins.NextInstr);
      return false;
    }
    if (unconditional || notReturning) return true;
    // A new area starts whenever the register state changes, so the state stored with an area
    // holds for all its instructions. Run relies on this when it decodes a call from the middle of
    // one.
    if (FRegs != before || ins.NextInstr >= limit) {
      AddArea(ins.NextInstr, 0);
      return !FFailed;
    }
    at = ins.NextInstr;
  }
}

// Takes unparsed areas first, then retries unresolved branches with the register constants, and
// finally looks for a gap behind the contiguous areas. New code found by any step starts the round
// again.
bool TParser::Run() {
  AddArea(FInfo.EntryPoint, 0);
  for (;;) {
    std::ptrdiff_t pick = -1;
    for (std::size_t i = 0; i < Areas().size(); ++i)
      if (Areas()[i].AreaEnd == 0) {
        pick = static_cast<std::ptrdiff_t>(i);
        break;
      }
    if (pick < 0) {
      auto& unresolved = FInfo.UnresolvedCalls;
      for (std::size_t u = unresolved.size(); u-- > 0 && pick < 0;) {
        const TUnresolvedCall call = unresolved[u];
        for (std::size_t i = 0; i < Areas().size(); ++i) {
          const TCodeArea& a = Areas()[i];
          if (a.IsCaseTable || a.IsHandlerTable || a.AreaEnd == 0) continue;
          if (a.AreaStart <= call.CallStart && call.CallNext <= a.AreaEnd + 1) {
            FRegs = a.Regs;
            TInstrInfo again;
            DecodeInstr(call.CallStart, again, FMap, true, &FRegs);
            if (again.Valid && (again.TargetField || again.TargetSlotField)) {
              const std::size_t before = Areas().size();
              if (HandleBranch(again, before)) pick = static_cast<std::ptrdiff_t>(Areas().size() - 1);
              if (FFailed) return false;
            }
            break;
          }
        }
      }
    }
    if (pick >= 0) {
      if (!ParseArea(static_cast<std::size_t>(pick))) return false;
      continue;
    }
    const bool unresolvedJump = std::any_of(FInfo.UnresolvedCalls.begin(), FInfo.UnresolvedCalls.end(),
                                            [](const TUnresolvedCall& c) { return !c.IsCall; });
    if (!unresolvedJump) return true;
    // Code that only an unresolved jump reaches may follow the run of areas.
    TAddr lowest = 0xFFFFFFFFu;
    uint64_t highestEnd = 0;
    for (const TCodeArea& a : Areas()) {
      lowest = std::min(lowest, a.AreaStart);
      highestEnd = std::max<uint64_t>(highestEnd, a.AreaEnd);
    }
    // Follows areas that touch, starting from the lowest. With 0x100 to 0x13F, 0x140 to 0x15F and
    // 0x180 to 0x1FF, next stops at 0x160, where the gap begins.
    uint64_t next = lowest;
    for (bool moved = true; moved;) {
      moved = false;
      for (const TCodeArea& a : Areas())
        if (a.AreaStart == next) {
          next = uint64_t(a.AreaEnd) + 1;
          moved = true;
          break;
        }
    }
    // Done when there is no gap, or when the highest end lies more than 1023 bytes beyond its
    // start.
    if (next == highestEnd + 1 || highestEnd > next + 1023 || next > 0xFFFFFFFFu) return true;
    const std::size_t keep = Areas().size();
    // No known path leads into the gap, so no register constant may be assumed.
    FRegs.fill(0);
    AddArea(static_cast<TAddr>(next), 0);
    if (!ParseArea(Areas().size() - 1)) {
      Areas().resize(std::min(keep, Areas().size()));
      return false;
    }
  }
}

} // namespace

// An entry of 0 switches its special case off, because the parser compares only nonzero addresses.
void SetRunTimeEntries(const TRunTimeEntries& entries) { Entries = entries; }

const TRunTimeEntries& RunTimeEntries() { return Entries; }

void ParseFunction(TAddr code, const TDATryRead* readMap, TFunctionInfo& info) {
  info = TFunctionInfo{};
  info.EntryPoint = code;
  uint64_t first = 0, last = 0;
  if (!code || !AllowedRange(code, first, last)) {
    info.ErrorAddress = code;
    info.ErrorCode = 87;
    info.ErrorText = ErrorText(87);
    return;
  }
  info.CodeAreas.reserve(8);
  TParser parser(info, readMap, first, last);
  if (parser.Run()) {
    TAddr lowest = 0xFFFFFFFFu;
    uint64_t highest = 0;
    for (const TCodeArea& a : info.CodeAreas) {
      lowest = std::min(lowest, a.AreaStart);
      highest = std::max<uint64_t>(highest, a.AreaEnd);
    }
    info.Valid = true;
    info.CodeStart = lowest;
    // The span includes gaps: areas 0x100 to 0x13F and 0x180 to 0x1FF give a length of 0x100.
    info.CodeLength = static_cast<uint32_t>(highest - lowest + 1);
    info.CodeAreas.shrink_to_fit();
    return;
  }
  // Areas and calls found before the failure stay in info, so callers have to look at Valid first.
  info.Valid = false;
  info.ErrorAddress = parser.ErrorAddress();
  info.ErrorCode = InvalidCodeError;
  info.ErrorText = "Invalid code!";
}

void ParseFunctionPlain(TAddr code, TFunctionInfo& info) { ParseFunction(code, nullptr, info); }
