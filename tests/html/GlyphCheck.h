// Whether a shown document can draw all of its text: every character of
// every text run looked up, with the system's own glyph lookup, in the font
// the run is drawn in. Header only, for the engine's tests and for those of
// the windows that show pages.
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>

#include "html/HtDocument.h"
#include "html/HtMeasure.h"
#include "html/HtStyles.h"

namespace glyphcheck {

// Lines "U+1F00 in Tahoma" for the characters (from a space up) whose run's
// font has no glyph of its own for them.
inline void MissingInCell(const TCellBasic& cell, std::string& out) {
  for (const auto& base : cell.Sections) {
    if (auto* block = dynamic_cast<const TBlock*>(base.get())) {
      if (block->MyCell) MissingInCell(*block->MyCell, out);
      continue;
    }
    if (auto* table = dynamic_cast<const ThtmlTable*>(base.get())) {
      for (const auto& row : table->Rows)
        for (const auto& c : row->Cells)
          if (c && c->Cell) MissingInCell(*c->Cell, out);
      continue;
    }
    auto* section = dynamic_cast<const TSection*>(base.get());
    if (!section) continue;
    const int length = static_cast<int>(section->Buff.size());
    for (int r = 0; r < section->Fonts.Count(); ++r) {
      const TFontObj& run = *section->Fonts[r];
      const int end = r + 1 < section->Fonts.Count() ? section->Fonts[r + 1]->StartIndex : length;
      if (run.StartIndex >= end) continue;
      LOGFONTW lf = HtLogFont(*run.RunFont, 96);
      HFONT font = CreateFontIndirectW(&lf);
      HDC dc = CreateCompatibleDC(nullptr);
      HGDIOBJ old = SelectObject(dc, font);
      wchar_t face[LF_FACESIZE] = {};
      GetTextFaceW(dc, LF_FACESIZE, face);
      for (int i = run.StartIndex; i < end; ++i) {
        const wchar_t c = section->Buff[static_cast<size_t>(i)];
        WORD glyph = 0;
        if (c < 32 || GetGlyphIndicesW(dc, &c, 1, &glyph, GGI_MARK_NONEXISTING_GLYPHS) != 1 || glyph != 0xFFFF)
          continue;
        char line[LF_FACESIZE * 3 + 32];
        std::snprintf(line, sizeof line, "U+%04X in %ls\n", static_cast<unsigned>(c), face);
        out += line;
      }
      SelectObject(dc, old);
      DeleteDC(dc);
      DeleteObject(font);
    }
  }
}

inline std::string MissingGlyphs(const TSectionList& document) {
  std::string out;
  MissingInCell(document, out);
  return out;
}

} // namespace glyphcheck
