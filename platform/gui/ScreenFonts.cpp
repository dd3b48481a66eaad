// Installed screen fonts through the system's font enumeration.
#include "platform/gui/ScreenFonts.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <map>
#include <memory>
#include <mutex>

#include "platform/gui/Controls.h"
#include "platform/gui/Registry.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Unicode.h"

namespace {

std::mutex FontsLock;
std::vector<std::string> Fonts;
bool FontsRead = false;

int CALLBACK AddFont(const LOGFONTA* font, const TEXTMETRICA*, DWORD, LPARAM param) {
  // No exception may leave this callback: without memory the list ends here.
  try {
    auto* names = reinterpret_cast<std::vector<std::string>*>(param);
    // Vertical variants ("@Name") are not separate choices for text.
    if (font->lfFaceName[0] != '@') names->emplace_back(font->lfFaceName);
    return 1;
  } catch (...) {
    return 0;
  }
}

void ReadFonts() {
  HDC dc = GetDC(nullptr);
  Fonts = dc ? DeviceFontNames(dc) : std::vector<std::string>();
  if (dc) ReleaseDC(nullptr, dc);
  FontsRead = true;
}

// Which characters a face has glyphs for, asked of the system one block of
// 256 at a time.
struct TGlyphCoverage {
  std::bitset<256> Asked;
  std::bitset<65536> Has;
};
std::mutex CoverageLock;
std::map<std::string, std::unique_ptr<TGlyphCoverage>> Coverage;
// A page asks about one face for many characters in a row.
std::string LastFace;
bool LastBold = false;
TGlyphCoverage* LastCoverage = nullptr;
// The face FaceWithGlyphs found for a text (with "b" after it for bold).
std::map<std::wstring, std::string> FoundFaces;

void AskBlock(const std::string& face, bool bold, TGlyphCoverage& coverage, unsigned block) {
  coverage.Asked.set(block);
  std::wstring name = AnsiToWide(face);
  if (name.empty() || name.size() >= LF_FACESIZE) return;
  LOGFONTW lf{};
  lf.lfHeight = -16;
  lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  lf.lfCharSet = DEFAULT_CHARSET;
  std::copy(name.begin(), name.end(), lf.lfFaceName);
  HFONT font = CreateFontIndirectW(&lf);
  HDC dc = CreateCompatibleDC(nullptr);
  if (font && dc) {
    HGDIOBJ old = SelectObject(dc, font);
    std::array<wchar_t, 256> chars;
    std::array<WORD, 256> glyphs;
    for (unsigned k = 0; k < 256; ++k) chars[k] = static_cast<wchar_t>(block * 256 + k);
    if (GetGlyphIndicesW(dc, chars.data(), 256, glyphs.data(), GGI_MARK_NONEXISTING_GLYPHS) == 256)
      for (unsigned k = 0; k < 256; ++k)
        if (glyphs[k] != 0xFFFF) coverage.Has.set(block * 256 + k);
    SelectObject(dc, old);
  }
  if (dc) DeleteDC(dc);
  if (font) DeleteObject(font);
}

} // namespace

std::vector<std::string> DeviceFontNames(HDC dc) {
  std::vector<std::string> names;
  LOGFONTA lf{};
  lf.lfCharSet = DEFAULT_CHARSET;
  EnumFontFamiliesExA(dc, &lf, AddFont, reinterpret_cast<LPARAM>(&names), 0);
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return CompareText(a, b) < 0;
  });
  names.erase(std::unique(names.begin(), names.end(),
                          [](const std::string& a, const std::string& b) { return SameText(a, b); }),
              names.end());
  return names;
}

std::string FontSubstitute(const std::string& name) {
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  std::string substitute;
  try {
    if (reg.OpenKeyReadOnly("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes"))
      substitute = reg.ReadString(name);
  } catch (const ERegistryException&) {
    substitute.clear(); // a value that is not text names no substitute
  }
  return substitute.empty() ? name : substitute;
}

const std::vector<std::string>& ScreenFontNames() {
  std::lock_guard<std::mutex> lock(FontsLock);
  if (!FontsRead) ReadFonts();
  return Fonts;
}

bool IsScreenFont(const std::string& name) {
  const std::vector<std::string>& names = ScreenFontNames();
  auto it = std::lower_bound(names.begin(), names.end(), name,
                             [](const std::string& a, const std::string& b) { return CompareText(a, b) < 0; });
  return it != names.end() && SameText(*it, name);
}

void RefreshScreenFonts() {
  {
    std::lock_guard<std::mutex> lock(FontsLock);
    Fonts.clear();
    FontsRead = false;
  }
  std::lock_guard<std::mutex> lock(CoverageLock);
  Coverage.clear();
  LastCoverage = nullptr;
  FoundFaces.clear();
}

bool FontHasGlyph(const std::string& face, bool bold, wchar_t ch) {
  std::lock_guard<std::mutex> lock(CoverageLock);
  if (!LastCoverage || LastBold != bold || LastFace != face) {
    std::unique_ptr<TGlyphCoverage>& coverage = Coverage[UpperCase(face) + (bold ? "|B" : "|")];
    if (!coverage) coverage = std::make_unique<TGlyphCoverage>();
    LastCoverage = coverage.get();
    LastFace = face;
    LastBold = bold;
  }
  const unsigned block = static_cast<unsigned>(ch) / 256;
  if (!LastCoverage->Asked.test(block)) AskBlock(face, bold, *LastCoverage, block);
  return LastCoverage->Has.test(static_cast<size_t>(ch));
}

std::string FaceWithGlyphs(std::wstring_view text, bool bold) {
  // Wide faces of the common systems first, then those a Linux desktop or
  // Wine prefix carries (DejaVu, Ezra SIL for Hebrew with its accents).
  static const char* const Candidates[] = {
      "Segoe UI",     "Arial Unicode MS", "Times New Roman", "Arial",      "Microsoft Sans Serif",
      "Gentium Plus", "SBL Hebrew",       "DejaVu Sans",     "DejaVu Serif", "Ezra SIL",
      "Noto Sans",    "Noto Serif",       "FreeSerif",       "FreeSans",   "Code2000"};
  const std::wstring key = std::wstring(text) + (bold ? L"b" : L"");
  {
    std::lock_guard<std::mutex> held(CoverageLock);
    if (auto it = FoundFaces.find(key); it != FoundFaces.end()) return it->second;
  }
  std::string face;
  for (const char* candidate : Candidates) {
    if (!IsScreenFont(candidate)) continue;
    if (std::all_of(text.begin(), text.end(), [&](wchar_t ch) { return FontHasGlyph(candidate, bold, ch); })) {
      face = candidate;
      break;
    }
  }
  std::lock_guard<std::mutex> held(CoverageLock);
  // Lists ask for many texts: the answers kept stay few.
  if (FoundFaces.size() >= 1024) FoundFaces.clear();
  FoundFaces[key] = face;
  return face;
}

namespace {

// Characters a face may lack and another supply: the combining marks and
// everything from the Greek block up, leaving out surrogate halves, private
// use and noncharacters. A mark goes to the system's shaping, which draws
// it with the face's own glyphs only: a breathing on a Greek vowel written
// as a letter and its mark showed as a box.
bool MayNeedOtherFace(wchar_t ch) {
  return ch >= 0x0300 && !(ch >= 0xD800 && ch <= 0xF8FF) && !(ch >= 0xFDD0 && ch <= 0xFDEF) && ch < 0xFFFE;
}

} // namespace

std::string FaceForText(const std::string& face, bool bold, std::wstring_view text) {
  if (std::none_of(text.begin(), text.end(), MayNeedOtherFace)) return face;
  std::wstring wanted, missing;
  for (wchar_t ch : text) {
    if (!MayNeedOtherFace(ch) || wanted.find(ch) != std::wstring::npos) continue;
    wanted += ch;
    if (!FontHasGlyph(face, bold, ch)) missing += ch;
  }
  if (missing.empty()) return face;
  // One face for all of them keeps the text even; failing that, one for
  // those the face lacks.
  std::sort(wanted.begin(), wanted.end());
  std::string other = FaceWithGlyphs(wanted, bold);
  if (other.empty()) {
    std::sort(missing.begin(), missing.end());
    other = FaceWithGlyphs(missing, bold);
  }
  return other.empty() ? face : other;
}

TTextFaceScope::TTextFaceScope(HDC dc, std::wstring_view text) : FDc(dc) {
  if (!dc || std::none_of(text.begin(), text.end(), MayNeedOtherFace)) return;
  LOGFONTW lf{};
  HGDIOBJ current = GetCurrentObject(dc, OBJ_FONT);
  if (!current || GetObjectW(current, sizeof lf, &lf) != sizeof lf || lf.lfCharSet == SYMBOL_CHARSET) return;
  wchar_t used[LF_FACESIZE] = {};
  if (!lf.lfFaceName[0]) GetTextFaceW(dc, LF_FACESIZE, used); // the system's default face
  const std::string face = WideToAnsi(lf.lfFaceName[0] ? lf.lfFaceName : used);
  if (face.empty()) return;
  const std::string other = FaceForText(face, lf.lfWeight >= FW_BOLD, text);
  if (SameText(other, face)) return;
  const std::wstring name = AnsiToWide(other);
  if (name.size() >= LF_FACESIZE) return;
  std::fill(std::begin(lf.lfFaceName), std::end(lf.lfFaceName), L'\0');
  std::copy(name.begin(), name.end(), lf.lfFaceName);
  FFont = CreateFontIndirectW(&lf);
  if (FFont) FOld = SelectObject(dc, FFont);
}

TTextFaceScope::~TTextFaceScope() {
  if (FOld) SelectObject(FDc, FOld);
  if (FFont) DeleteObject(FFont);
}

// ---- TWindowTextFace -------------------------------------------------------------

TWindowTextFace::TWindowTextFace() = default;
TWindowTextFace::~TWindowTextFace() = default;

void TWindowTextFace::WindowCreated() { FFont.reset(); }

bool TWindowTextFace::HasLetters(TWinControl& control, std::wstring_view text) const {
  const TFont& font = FFont ? *FFont : *control.Font();
  return SameText(FaceForText(font.Name(), (font.Style() & fsBold) != 0, text), font.Name());
}

void TWindowTextFace::Follow(TWinControl& control, std::wstring_view texts, bool fontChanged) {
  if (!control.HandleAllocated()) return;
  TFont& own = *control.Font();
  const std::string face = FaceForText(own.Name(), (own.Style() & fsBold) != 0, texts);
  if (SameText(face, own.Name())) {
    if (!FFont && !fontChanged) return;
    SendMessageW(control.Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(own.Handle()), TRUE);
    FFont.reset();
    return;
  }
  if (!fontChanged && FFont && SameText(face, FFont->Name())) return;
  auto font = std::make_unique<TFont>();
  font->Assign(own);
  font->SetName(face);
  SendMessageW(control.Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(font->Handle()), TRUE);
  FFont = std::move(font); // the old one goes once the window holds the new
}
