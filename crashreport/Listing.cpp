// The listing of a whole function for the bug report: its code areas in
// address order with labels, case and handler tables, an optional branch
// layout, the failing instruction marked, and a line limit around it.
#include "crashreport/ZorListing.h"

#include <algorithm>

#include "crashreport/ZorStrings.h"
#include "crashreport/ZorTools.h"

namespace {

const char* const Separator = "; ---------------------------------------------------------";

// The first character of HexStr's result is dropped, leaving bare digits. Padding to eight digits
// keeps the address column at a fixed width, which the marking of the failing line relies on.
std::string Hex8(TAddr a) { return HexStr(a, 8, '0').substr(1); }
std::string HexPlain(TAddr a) { return HexStr(a, 1, '0').substr(1); }

struct TLine {
  TAddr Address;
  std::string Text;
  bool IsInstruction;
};

class TListing {
public:
  // Keeps a reference to info, not a copy, so info must outlive the listing.
  TListing(const TFunctionInfo& info, std::string displayName) : FInfo(info), FDisplayName(std::move(displayName)) {}

  bool Compose(bool branchLayout);
  const std::vector<TLine>& Lines() const { return FLines; }

private:
  std::string LabelOf(TAddr start) const {
    return start == FInfo.EntryPoint ? FDisplayName : "loc_" + HexPlain(start);
  }
  bool StartsArea(TAddr a) const {
    return std::any_of(FInfo.CodeAreas.begin(), FInfo.CodeAreas.end(), [a](const TCodeArea& c) {
      return c.AreaStart == a && !c.IsCaseTable && !c.IsHandlerTable;
    });
  }
  // An empty text leaves the bare address, and that exact form is what EmitEmpty and the trimming
  // in ParseFunction recognise as a blank line.
  void Emit(TAddr address, const std::string& text) { FLines.push_back({address, text.empty() ? Hex8(address) : Hex8(address) + " " + text, false}); }
  void EmitEmpty(TAddr address) {
    if (!FLines.empty() && FLines.back().Text == Hex8(FLines.back().Address) && !FLines.back().IsInstruction) return;
    Emit(address, "");
  }
  // Writes blank, separator, blank. A block just written ends in separator and blank, so a second
  // request in a row finds the separator one line from the end and adds nothing.
  void EmitSeparatorBlock(TAddr address) {
    EmitEmpty(address);
    if (!FLines.empty() && FLines.back().Text.find(Separator) != std::string::npos) return;
    if (FLines.size() >= 2 && FLines[FLines.size() - 2].Text.find(Separator) != std::string::npos) return;
    Emit(address, Separator);
    Emit(address, "");
  }

  const TFunctionInfo& FInfo;
  std::string FDisplayName;
  std::vector<TLine> FLines;
};

// Sorts the areas by picking, in each round, the lowest start that lies past the area placed
// before. Overlapping areas make it return false: after 1000h-100Fh next is 1010h, so an area
// starting at 1008h can't be placed.
bool TListing::Compose(bool branchLayout) {
  std::vector<const TCodeArea*> order;
  uint64_t next = 0;
  for (std::size_t placed = 0; placed < FInfo.CodeAreas.size(); ++placed) {
    const TCodeArea* best = nullptr;
    for (const TCodeArea& a : FInfo.CodeAreas)
      if (a.AreaStart >= next && (!best || a.AreaStart < best->AreaStart)) best = &a;
    if (!best) return false;
    order.push_back(best);
    // AreaEnd is inclusive. The sum is made in 64 bits so that an end at FFFFFFFFh doesn't wrap to
    // 0.
    next = uint64_t(best->AreaEnd) + 1;
  }
  const auto& runTime = RunTimeEntries();
  for (std::size_t ai = 0; ai < order.size(); ++ai) {
    const TCodeArea& area = *order[ai];
    const bool entry = area.AreaStart == FInfo.EntryPoint;
    if (entry || (branchLayout && area.Referrer != 0 && !area.IsCaseTable && !area.IsHandlerTable)) {
      if (!FLines.empty() && FLines.back().IsInstruction) EmitEmpty(area.AreaStart);
      if (entry) Emit(area.AreaStart, PadStr(LabelOf(area.AreaStart) + ":", -31, ' ') + "  ; function entry point");
      else Emit(area.AreaStart, LabelOf(area.AreaStart) + ":");
    }
    if (area.IsCaseTable) {
      if (branchLayout) EmitSeparatorBlock(area.AreaStart);
      // Only whole entries are printed, AreaEnd being the last byte: 1000h-100Bh gives rows at
      // 1000h, 1004h and 1008h.
      for (TAddr at = area.AreaStart; at + 3 <= area.AreaEnd; at += 4) {
        uint32_t value = 0;
        SafeRead(at, &value, 4);
        std::string line = "  dd loc_" + HexPlain(value);
        if (at == area.AreaStart) line = PadStr(line, -31, ' ') + "  ; case jump table";
        Emit(at, line);
      }
      if (branchLayout) EmitSeparatorBlock(area.AreaEnd);
      continue;
    }
    if (area.IsHandlerTable) {
      uint32_t count = 0;
      SafeRead(area.AreaStart, &count, 4);
      // Both row forms fill 16 columns before the handler's label: 5 + 8 + 3 for a typed handler,
      // 6 + 10 for the else row.
      const std::size_t width = std::string("EUnknown").size();
      // The table is a count followed by 8-byte pairs of class reference and handler. The cap
      // keeps a garbage count from flooding the report.
      for (uint32_t i = 0; i < count && i < 4096; ++i) {
        uint32_t classRef = 0, handler = 0;
        SafeRead(area.AreaStart + 4 + i * 8, &classRef, 4);
        SafeRead(area.AreaStart + 8 + i * 8, &handler, 4);
        // Class names of typed handlers cannot be read on this platform.
        if (classRef) Emit(area.AreaStart, "  on " + PadStr("EUnknown", -static_cast<int>(width), ' ') + " do loc_" + HexPlain(handler));
        else Emit(area.AreaStart, "  else" + std::string(width + 2, ' ') + " loc_" + HexPlain(handler));
      }
      if (branchLayout) EmitSeparatorBlock(area.AreaEnd);
      continue;
    }
    TRegState regs = area.Regs;
    for (TAddr at = area.AreaStart; at <= area.AreaEnd;) {
      std::string text;
      TInstrInfo ins;
      InstrText(at, text, &regs, ins, true);
      // Without progress the loop would never end, so the rest of the area is dropped.
      if (ins.NextInstr <= at) break;
      // A branch to the start of one of this function's code areas shows the label in place of its
      // operand. The text is kept up to the first blank from index 11 on.
      if (ins.Valid && ins.IsRelative && (ins.IsCall || ins.IsJump) && StartsArea(ins.Target)) {
        const std::size_t blank = text.find(' ', 11);
        text = PadStr(text.substr(0, blank), -19, ' ') + LabelOf(ins.Target);
      }
      FLines.push_back({at, text, true});
      const bool lastInstruction = ai + 1 == order.size() && ins.NextInstr > area.AreaEnd;
      if (branchLayout && !lastInstruction && ins.Valid) {
        const uint16_t op = ins.Opcode;
        const bool ret = op == 0xC2 || op == 0xC3 || op == 0xCA || op == 0xCB || op == 0xCF;
        // FFh is shared by several operations, so the decoder's IsJump has to confirm it.
        const bool unconditional = op == 0xE9 || op == 0xEA || op == 0xEB || (op == 0xFF && ins.IsJump);
        // Jumps into these run-time handlers get a blank line instead of a separator. Target is
        // tested first so that 0 can't match an entry that is 0 as well.
        const bool toHandler = ins.Target && (ins.Target == runTime.ProtectedHandler ||
                                              ins.Target == runTime.TypedListHandler ||
                                              ins.Target == runTime.FinallyHandler);
        if (ret || (unconditional && !toHandler)) EmitSeparatorBlock(at);
        else if (ins.IsCall || ins.IsJump) EmitEmpty(at);
      }
      at = ins.NextInstr;
    }
  }
  return true;
}

} // namespace

// text stays empty when no valid function is found, and holds an error sentence when the areas
// can't be put in order.
void ParseFunction(TAddr address, std::string& text, TAddr crashAddress, int lineLimit, bool branchLayout,
                   TFunctionInfo& info) {
  text.clear();
  ParseFunction(address, nullptr, info);
  if (!info.Valid) return;
  uintptr_t module = 0;
  std::string file;
  ModuleOfAddress(address, module, file);
  const std::string name = ProcNameOf(module, address);
  TListing listing(info, name.empty() ? "sub_" + HexPlain(address) : "public " + name);
  if (!listing.Compose(branchLayout)) {
    text = "Internal error in ParseFunction while composing the disassembling string...  :-(";
    return;
  }
  std::vector<TLine> lines = listing.Lines();
  // A separator block left at the very end says nothing.
  while (!lines.empty() && !lines.back().IsInstruction &&
         (lines.back().Text == Hex8(lines.back().Address) || lines.back().Text.find(Separator) != std::string::npos))
    lines.pop_back();

  // Index of the first line at or past the crash address, which may be a label sharing that
  // address. It stays -1 without a match, and the line limit is then not applied.
  std::ptrdiff_t crash = -1;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (crashAddress && lines[i].Address >= crashAddress) {
      crash = static_cast<std::ptrdiff_t>(i);
      break;
    }
  // Searched separately, because the mark belongs on the instruction and not on a label or blank
  // line before it.
  for (TLine& line : lines)
    if (crashAddress && line.IsInstruction && line.Address == crashAddress && line.Text.size() > 9) {
      line.Text[9] = '>';
      break;
    }

  std::size_t first = 0, last = lines.size();
  bool cutBefore = false, cutAfter = false;
  if (lineLimit > 0 && crash >= 0) {
    const std::size_t a = static_cast<std::size_t>(crash) + 1;
    const std::size_t limit = static_cast<std::size_t>(lineLimit);
    if (a > limit * 12 / 10) {
      first = static_cast<std::size_t>(crash) - limit;
      cutBefore = true;
    }
    // After the failing line there is no such tolerance: limit 10 and crash index 20 of 40 lines
    // give last = 31, that is ten lines more.
    if (static_cast<std::size_t>(crash) + 1 + limit < lines.size()) {
      last = static_cast<std::size_t>(crash) + 1 + limit;
      cutAfter = true;
    }
  }
  if (cutBefore) text = "[...]\r\n";
  for (std::size_t i = first; i < last; ++i) {
    text += lines[i].Text;
    if (i + 1 < last) text += "\r\n";
  }
  if (cutAfter) text += "\r\n[...]";
}
