// The text that RTF shows, read without a window: what a rich edit would
// hold after reading it, so that the text can be judged (see MarkBases.h)
// before any window lays it out. Each character keeps the bytes of the RTF
// it came from, so that characters can be taken out of the RTF itself.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Whether the bytes are RTF (they start with "{\rtf").
bool IsRtf(std::string_view bytes);

struct TRtfText {
  std::wstring Text;         // paragraphs end in CR, a line break is VT
  std::vector<size_t> From;  // where each character's bytes start in the RTF
  std::vector<size_t> To;    // and end
};

// The text: groups the reader does not show (the font and colour tables,
// the style sheet, the document's information, \* destinations and the
// like) give nothing, a picture or an object gives one object character
// (U+FFFC); \u gives its character and skips its stand-ins, \'hh a byte in
// the code page of the current font (or of the document).
TRtfText RtfPlainText(std::string_view rtf);

// The RTF without the characters at the given places of its text (in
// increasing order).
std::string RtfWithout(std::string_view rtf, const TRtfText& text, const std::vector<size_t>& places);
