// The program's own stacks, walked with the system's unwinder (the only sound
// way for 64-bit code) and named through the map data of each module, in the
// tracer's columns: address, module, unit, line, function.
#include "crashreport/ZorStackTrace.h"

#include <windows.h>

#include <algorithm>

#include "crashreport/ZorStrings.h"
#include "crashreport/ZorTools.h"

namespace {

// Writes digits from the last place back, four bits a step, so leading zeros stay and the width
// follows the pointer size: 0x401000 becomes "00401000" in a 32-bit build.
std::string HexAddress(uintptr_t a) {
  static const char digits[] = "0123456789abcdef";
  std::string r(sizeof(uintptr_t) * 2, '0');
  for (std::size_t i = r.size(); i-- > 0; a >>= 4) r[i] = digits[a & 15];
  return r;
}

struct TOwnFrame {
  uintptr_t Address;
  std::string Module, Unit, Function;
  int32_t Line = 0;
};

} // namespace

std::string TraceOwnStack(int skipFrames, int maxFrames) {
  if (maxFrames <= 0) return {};
  std::vector<void*> frames(static_cast<std::size_t>(std::min(maxFrames, 62)));
  // The extra 1 skips the frame of TraceOwnStack itself, so skipFrames 0 starts at its caller.
  const USHORT n = RtlCaptureStackBackTrace(static_cast<DWORD>(skipFrames + 1), static_cast<DWORD>(frames.size()),
                                            frames.data(), nullptr);
  std::vector<TOwnFrame> rows;
  for (USHORT i = 0; i < n; ++i) {
    TOwnFrame row;
    // The row prints the return address unchanged; the lookups below use probe.
    row.Address = reinterpret_cast<uintptr_t>(frames[i]);
    // A return address follows its call: the call's own byte names it.
    const uintptr_t probe = row.Address - 1;
    uintptr_t module = 0;
    std::string file;
    if (ModuleOfAddress(probe, module, file)) {
      const std::size_t slash = file.find_last_of("\\/");
      row.Module = file.substr(slash == std::string::npos ? 0 : slash + 1);
      auto map = FindMapFile(probe);
      if (map->Valid()) {
        const TMfPublic p = map->FindPublic(probe);
        if (p.Valid) row.Function = p.Name;
        const TMfSegment s = map->FindSegment(probe);
        if (s.Valid) row.Unit = s.UnitName;
        row.Line = map->FindLine(probe);
      }
      // Exports fill in when the map is not valid or has no public name for the address.
      if (row.Function.empty()) row.Function = ExportNameOfAddress(module, probe, true);
    } else {
      row.Module = "???";
    }
    rows.push_back(std::move(row));
  }
  // Each width counts one blank after the longest entry. lineWidth stays 0 when no frame has a
  // line, and the column is then left out.
  std::size_t moduleWidth = 0, unitWidth = 0, lineWidth = 0;
  for (const TOwnFrame& r : rows) {
    moduleWidth = std::max(moduleWidth, r.Module.size() + 1);
    unitWidth = std::max(unitWidth, r.Unit.size() + 1);
    if (r.Line > 0) lineWidth = std::max(lineWidth, DecStr(r.Line).size() + 1);
  }
  std::string text;
  for (const TOwnFrame& r : rows) {
    if (!text.empty()) text += "\r\n";
    text += HexAddress(r.Address) + " " + PadStr(r.Module, -static_cast<int>(moduleWidth), ' ') +
            PadStr(r.Unit, -static_cast<int>(unitWidth), ' ');
    // With 1234 as the longest line, lineWidth is 5: numbers are padded to 4 and followed by a
    // blank, and a frame without a line gets 5 blanks.
    if (lineWidth) text += r.Line > 0 ? PadStr(DecStr(r.Line), static_cast<int>(lineWidth) - 1, ' ') + " " : std::string(lineWidth, ' ');
    text += r.Function;
  }
  return text;
}
