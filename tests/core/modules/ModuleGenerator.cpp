// Module files for tests, built from a description.
#include "tests/core/modules/ModuleGenerator.h"

#include "platform/rtl/Unicode.h"
#include "tests/TestSupport.h"

namespace testmodules {

std::wstring DefaultVerseText(int verse, TEncoding encoding) {
  // Gives verses such as 997 and 1994 an empty line, so the lines after them keep their verse
  // numbers.
  if (verse % 997 == 0) return {};
  std::wstring text = std::to_wstring(verse) + L" caf\u00e9 <FI>word<Fi> and text";
  // Code page 1252 holds neither Greek nor Chinese letters, so an 8-bit module goes without them.
  if (encoding != enAnsi) text += L" \u03b1\u03b2\u03b3 \u4e2d";
  // Lines of different lengths, some past 255 bytes.
  text.append(size_t(verse % 7) * 40, L'x');
  return text;
}

std::wstring VerseText(const TModuleLayout& layout, int verse) {
  return layout.Text ? layout.Text(verse) : DefaultVerseText(verse, layout.Encoding);
}

// The default branch serves both UTF-16 orders. Only the low 16 bits of each wchar_t are stored,
// so α (03B1) becomes B1 03 in little-endian and 03 B1 in big-endian.
std::string EncodeText(const std::wstring& text, TEncoding encoding) {
  switch (encoding) {
  case enAnsi: return WideToAnsi(text, 1252);
  case enUtf8: return WideToUtf8(text);
  default: {
    std::string bytes;
    bytes.reserve(text.size() * 2);
    for (wchar_t c : text) {
      const char lo = char(c & 0xFF), hi = char((c >> 8) & 0xFF);
      if (encoding == enUtf16LE) {
        bytes += lo;
        bytes += hi;
      } else {
        bytes += hi;
        bytes += lo;
      }
    }
    return bytes;
  }
  }
}

// The mark comes first and once only, then the verse lines, then the information lines.
std::string ModuleBytes(const TModuleLayout& layout) {
  std::string bytes;
  switch (layout.Encoding) {
  case enUtf8: bytes = "\xEF\xBB\xBF"; break;
  case enUtf16LE: bytes = "\xFF\xFE"; break;
  case enUtf16BE: bytes = "\xFE\xFF"; break;
  default: break;
  }
  // The line end is encoded like the text, so CR LF takes 4 bytes in UTF-16.
  const std::string lineEnd = EncodeText(layout.CrLf ? L"\r\n" : L"\n", layout.Encoding);
  const int first = ModuleFirstVerse(layout.Kind);
  // Any negative count means all verses of the kind, while 0 writes none and leaves just the
  // information lines.
  const int lines = layout.Lines < 0 ? ModuleVerseLines(layout.Kind) : layout.Lines;
  for (int i = 0; i < lines; ++i) {
    bytes += EncodeText(VerseText(layout, first + i), layout.Encoding);
    bytes += lineEnd;
  }
  // The last line gets a line end as well, so a generated file with any lines ends in one.
  for (const std::wstring& line : layout.Info) {
    bytes += EncodeText(line, layout.Encoding);
    bytes += lineEnd;
  }
  return bytes;
}

std::string WriteModule(const std::string& path, const TModuleLayout& layout) {
  testsupport::WriteFileBytes(path, ModuleBytes(layout));
  return path;
}

const char* EncodingName(TEncoding encoding) {
  switch (encoding) {
  case enAnsi: return "ansi";
  case enUtf8: return "utf8";
  case enUtf16LE: return "utf16le";
  default: return "utf16be";
  }
}

const char* KindExtension(ModuleKind kind) {
  switch (kind) {
  case mkOldTestament: return ".ot";
  case mkNewTestament: return ".nt";
  default: return ".ont";
  }
}

} // namespace testmodules
