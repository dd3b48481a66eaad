#include "platform/rtl/RtfText.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>

#include "platform/rtl/CodePages.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Unicode.h"

bool IsRtf(std::string_view bytes) { return bytes.substr(0, 5) == "{\\rtf"; }

namespace {

bool Letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool Digit(char c) { return c >= '0' && c <= '9'; }

// Groups whose content is no text of the document.
constexpr std::string_view SkippedGroups[] = {
    "fonttbl",   "colortbl",  "stylesheet", "info",      "header",    "headerl",         "headerr",  "headerf",
    "footer",    "footerl",   "footerr",    "footerf",   "footnote",  "listtable",       "listoverridetable",
    "revtbl",    "rsidtbl",   "generator",  "xmlnstbl",  "themedata", "colorschememapping", "datastore",
    "latentstyles", "pgdsctbl", "filetbl", "nonshppict", "fldinst",   "bkmkstart",       "bkmkend",  "txe",
    "xe",        "tc",        "objdata",    "objclass",  "objname",   "comment",         "annotation",
};

// Control words that are a character of the text.
struct TWordChar {
  std::string_view Word;
  wchar_t Char;
};
// Matching is against the whole run of letters, so \pard is not taken for \par.
constexpr TWordChar WordChars[] = {
    {"par", L'\r'},       {"sect", L'\r'},      {"row", L'\r'},       {"line", L'\v'},      {"tab", L'\t'},
    {"cell", L'\t'},      {"emdash", 0x2014},   {"endash", 0x2013},   {"bullet", 0x2022},   {"lquote", 0x2018},
    {"rquote", 0x2019},   {"ldblquote", 0x201C}, {"rdblquote", 0x201D}, {"emspace", 0x2003}, {"enspace", 0x2002},
    {"qmspace", 0x2005},  {"zwj", 0x200D},      {"zwnj", 0x200C},     {"zwbo", 0x200B},     {"ltrmark", 0x200E},
    {"rtlmark", 0x200F},
};

// An opening brace copies the state and a closing one drops the copy, so a change made in a group
// ends with it and Skip reaches all nested groups.
struct TGroup {
  bool Skip = false;      // nothing in it is text
  bool FontTable = false; // the font table: its entries' code pages
  int Uc = 1;             // stand-ins after \u
  long Font = -1;         // -1: the document's default font
};

class TReader {
public:
  explicit TReader(std::string_view rtf) : FRtf(rtf) {}

  TRtfText Read() {
    // The bottom entry stands for the level outside all braces; one closing brace too many removes
    // it and ends the reading.
    std::vector<TGroup> groups{TGroup{}};
    size_t i = 0;
    bool groupStart = false;
    while (i < FRtf.size() && !groups.empty()) {
      // This reference is no longer valid once a brace pushes or pops the stack, so both brace
      // branches go straight to the next round.
      TGroup& g = groups.back();
      const size_t at = i;
      const char c = FRtf[i];
      if (c == '{') {
        groups.push_back(groups.back());
        FStandIns = 0;
        groupStart = true;
        ++i;
        continue;
      }
      const bool first = groupStart;
      groupStart = false;
      if (c == '}') {
        groups.pop_back();
        FStandIns = 0;
        ++i;
        continue;
      }
      if (c == '\r' || c == '\n') {
        ++i;
        continue;
      }
      if (c != '\\') {
        ++i;
        // A semicolon ends a font entry, and a later \fcharset must not change that font.
        if (g.FontTable && c == ';') FFont = -1;
        if (StandIn(at, i) || g.Skip) continue;
        Byte(static_cast<unsigned char>(c), at, i, g);
        continue;
      }
      // A control symbol or word.
      if (i + 1 >= FRtf.size()) break;
      const char s = FRtf[i + 1];
      if (!Letter(s)) {
        i += 2;
        if (s == '\'') {
          const int hi = i < FRtf.size() ? HexValue(static_cast<unsigned char>(FRtf[i])) : -1;
          const int lo = i + 1 < FRtf.size() ? HexValue(static_cast<unsigned char>(FRtf[i + 1])) : -1;
          if (hi < 0 || lo < 0) continue;
          i += 2;
          if (StandIn(at, i) || g.Skip) continue;
          Byte(static_cast<unsigned char>(hi * 16 + lo), at, i, g);
          continue;
        }
        if (s == '*') {
          // A destination a reader may not know, skipped unless it is the
          // picture a reader that knows it shows (its stand-in is skipped).
          if (FRtf.substr(i, 8) != "\\shppict" || (i + 8 < FRtf.size() && Letter(FRtf[i + 8]))) g.Skip = true;
          continue;
        }
        if (StandIn(at, i) || g.Skip) continue;
        switch (s) {
        case '\\':
        case '{':
        case '}': Put(static_cast<wchar_t>(s), at, i); break;
        case '~': Put(0x00A0, at, i); break;
        case '_': Put(0x2011, at, i); break;
        case '-': Put(0x00AD, at, i); break;
        case '\r':
        case '\n': Put(L'\r', at, i); break;
        }
        continue;
      }
      size_t e = i + 1;
      while (e < FRtf.size() && Letter(FRtf[e])) ++e;
      const std::string_view word = FRtf.substr(i + 1, e - i - 1);
      bool hasValue = false;
      long value = 0;
      size_t v = e;
      // The minus sign belongs to the value only when a digit follows; otherwise it stays in the
      // input as text.
      if (v < FRtf.size() && FRtf[v] == '-') ++v;
      if (v < FRtf.size() && Digit(FRtf[v])) {
        size_t d = v;
        while (d < FRtf.size() && Digit(FRtf[d])) ++d;
        value = std::strtol(std::string(FRtf.substr(e, d - e)).c_str(), nullptr, 10);
        hasValue = true;
        e = d;
      }
      // One space after a control word is its delimiter and part of its bytes; a second space is
      // text.
      if (e < FRtf.size() && FRtf[e] == ' ') ++e;
      i = e;
      if (word == "bin") {
        // Raw bytes follow: none of them is RTF.
        i = std::min(FRtf.size(), i + static_cast<size_t>(std::max(value, 0L)));
        continue;
      }
      if (StandIn(at, i)) continue;
      Word(word, hasValue, value, first, at, i, g);
    }
    return std::move(FText);
  }

private:
  // A stand-in for the character \u gave: it goes with that character.
  bool StandIn(size_t, size_t end) {
    if (FStandIns <= 0) return false;
    --FStandIns;
    if (FLastUnicode < FText.To.size()) FText.To[FLastUnicode] = end;
    return true;
  }

  void Put(wchar_t c, size_t from, size_t to) {
    FText.Text += c;
    FText.From.push_back(from);
    FText.To.push_back(to);
  }

  unsigned FontCodePage(long font) const {
    const auto found = font < 0 ? FFontCodePages.end() : FFontCodePages.find(font);
    return found == FFontCodePages.end() ? FCodePage : found->second;
  }

  void Byte(unsigned char b, size_t from, size_t to, const TGroup& g) {
    if (g.FontTable) return;
    const unsigned cp = FontCodePage(g.Font >= 0 ? g.Font : FDefaultFont);
    // The second byte completes the pair: \'82\'a0 in code page 932 becomes one character that
    // covers all eight RTF bytes.
    if (FLead) {
      const char bytes[2] = {static_cast<char>(*FLead), static_cast<char>(b)};
      FLead.reset();
      PutBytes(std::string_view(bytes, 2), cp, FLeadFrom, to);
      return;
    }
    if (b >= 0x80 && IsDBCSLeadByteEx(cp, b)) {
      FLead = b;
      FLeadFrom = from;
      return;
    }
    const char byte = static_cast<char>(b);
    PutBytes(std::string_view(&byte, 1), cp, from, to);
  }

  void PutBytes(std::string_view bytes, unsigned cp, size_t from, size_t to) {
    std::wstring wide;
    try {
      wide = AnsiToWide(bytes, cp);
    } catch (const Exception&) {
      wide = AnsiToWide(bytes, 1252);
    }
    // If the bytes give several characters, each gets the same range.
    for (wchar_t w : wide) Put(w, from, to);
  }

  void Word(std::string_view word, bool hasValue, long value, bool first, size_t from, size_t to, TGroup& g) {
    if (word == "fonttbl") {
      g.Skip = true;
      g.FontTable = true;
      return;
    }
    if (g.FontTable) {
      // An entry of the font table.
      if (word == "f" && hasValue) FFont = value;
      if (word == "fcharset" && hasValue && FFont >= 0) {
        const int cp = CharsetToCodePage(static_cast<unsigned>(value));
        // Charset 0 is not recorded, so such a font falls back to the document's code page.
        if (cp > 0 && value != 0) FFontCodePages[FFont] = static_cast<unsigned>(cp);
      }
      if (word == "cpg" && hasValue && FFont >= 0 && value > 0) FFontCodePages[FFont] = static_cast<unsigned>(value);
      return;
    }
    if (word == "ansicpg" && hasValue && value > 0) {
      FCodePage = static_cast<unsigned>(value);
      return;
    }
    if (word == "deff" && hasValue) {
      FDefaultFont = value;
      return;
    }
    if (word == "uc" && hasValue) {
      g.Uc = static_cast<int>(std::max(value, 0L));
      return;
    }
    if (word == "f" && hasValue) {
      g.Font = value;
      return;
    }
    if (word == "pict" || word == "object") {
      // The picture or object is one character of the text.
      if (!g.Skip) Put(0xFFFC, from, to);
      g.Skip = true;
      return;
    }
    // These words name a destination only as the first thing in their group; elsewhere they do not
    // skip it.
    if (first)
      for (std::string_view skipped : SkippedGroups)
        if (word == skipped) {
          g.Skip = true;
          return;
        }
    if (g.Skip) return;
    if (word == "u" && hasValue) {
      // The value is written as a signed 16-bit number: -3913 becomes 61623, or U+F0B7.
      Put(static_cast<wchar_t>(value < 0 ? value + 65536 : value), from, to);
      FLastUnicode = FText.Text.size() - 1;
      FStandIns = g.Uc;
      return;
    }
    for (const TWordChar& w : WordChars)
      if (word == w.Word) {
        Put(w.Char, from, to);
        return;
      }
  }

  std::string_view FRtf;
  TRtfText FText;
  std::map<long, unsigned> FFontCodePages;
  unsigned FCodePage = 1252;
  long FFont = -1;       // the font table's entry being read
  long FDefaultFont = -1;
  int FStandIns = 0;
  size_t FLastUnicode = static_cast<size_t>(-1);
  std::optional<unsigned char> FLead;
  size_t FLeadFrom = 0;
};

} // namespace

TRtfText RtfPlainText(std::string_view rtf) { return TReader(rtf).Read(); }

std::string RtfWithout(std::string_view rtf, const TRtfText& text, const std::vector<size_t>& places) {
  std::string out;
  out.reserve(rtf.size());
  size_t copied = 0;
  for (size_t p : places) {
    // Places beyond the text are ignored, and characters that share a range are cut only once. For
    // a\'e9b and place 1, bytes 1 to 5 go and ab remains.
    if (p >= text.From.size() || text.From[p] < copied) continue;
    out.append(rtf.substr(copied, text.From[p] - copied));
    copied = text.To[p];
  }
  out.append(rtf.substr(copied));
  return out;
}
