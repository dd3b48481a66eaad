// The screen measurer: a memory device context compatible with the screen,
// with the last font kept selected so that a run of measurements in one font
// creates it once.
#include <windows.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "html/HtMeasure.h"
#include "platform/gui/ScreenFonts.h"
#include "platform/rtl/Unicode.h"

LOGFONTW HtLogFont(const ThtFontInfo& info, int ppi) {
  LOGFONTW lf{};
  lf.lfHeight = FontHeightOfSize(info.Size, ppi);
  lf.lfWeight = (info.Style & fsBold) ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = (info.Style & fsItalic) ? 1 : 0;
  lf.lfUnderline = (info.Style & fsUnderline) ? 1 : 0;
  lf.lfStrikeOut = (info.Style & fsStrikeOut) ? 1 : 0;
  lf.lfCharSet = info.CharSet;
  std::wstring name = AnsiToWide(info.Name.substr(0, LF_FACESIZE - 1));
  std::copy(name.begin(), name.end(), lf.lfFaceName);
  return lf;
}

struct TGdiTextMeasurer::TImpl {
  HDC DC = nullptr;
  HGDIOBJ OldFont = nullptr;
  ThtFontInfo Current;
  bool HasCurrent = false;
  int PPI = 96;
  // Metrics already measured: pages use a handful of fonts, and creating a
  // font for each question is slow.
  struct TCached {
    ThtFontInfo Font;
    THtTextMetrics Metrics;
  };
  std::vector<TCached> MetricsCache;

  // The fonts already created: a page alternates among a handful (verse
  // numbers, text, links), and creating a font at each switch is slow.
  // Each keeps the widths of the characters measured in it so far: text is
  // as wide as its characters' widths together (the system places each
  // glyph at a whole pixel and does not kern), and a layout asks about the
  // same few letters thousands of times.
  static constexpr size_t CachedChars = 0x300;
  struct TFont {
    ThtFontInfo Info;
    HFONT Handle;
    std::unique_ptr<std::vector<int>> Widths;
  };
  std::vector<TFont> Fonts;
  std::vector<int>* Widths = nullptr; // those of the current font
  // The current font, and the one the device context holds: a font is put
  // into the context only when the system must measure in it, as most
  // questions are answered from the widths kept (and selecting a font is
  // slow).
  HFONT CurrentHandle = nullptr;
  HGDIOBJ Selected = nullptr;
  std::vector<INT> Partial; // the edges of the text being fitted, kept for the next line

  static bool SameFont(const ThtFontInfo& a, const ThtFontInfo& b) {
    return a.Size == b.Size && a.Style == b.Style && a.CharSet == b.CharSet && a.Name == b.Name;
  }

  // Makes info's font the current one.
  void Select(const ThtFontInfo& info) {
    if (HasCurrent && SameFont(info, Current)) return;
    HFONT font = nullptr;
    std::vector<int>* widths = nullptr;
    for (const TFont& f : Fonts)
      if (SameFont(f.Info, info)) {
        font = f.Handle;
        widths = f.Widths.get();
        break;
      }
    if (!font) {
      LOGFONTW lf = HtLogFont(info, PPI);
      font = CreateFontIndirectW(&lf);
      if (!font) return;
      if (Fonts.size() >= 64) {
        // The oldest goes; it is not the one selected, as the new font is
        // selected before it is deleted.
        SelectObject(DC, font);
        Selected = font;
        DeleteObject(Fonts.front().Handle);
        Fonts.erase(Fonts.begin());
      }
      Fonts.push_back({info, font, std::make_unique<std::vector<int>>(CachedChars, -1)});
      widths = Fonts.back().Widths.get();
    }
    CurrentHandle = font;
    Widths = widths;
    Current = info;
    HasCurrent = true;
  }

  // The current font in the device context, before asking the system.
  void SelectIntoDC() {
    if (HasCurrent && Selected != CurrentHandle) {
      SelectObject(DC, CurrentHandle);
      Selected = CurrentHandle;
    }
  }

  // The width of c in the current font; -1 when it is not kept.
  int CharWidth(wchar_t c) {
    if (!HasCurrent || !Widths || static_cast<size_t>(c) >= CachedChars) return -1;
    int& w = (*Widths)[static_cast<size_t>(c)];
    if (w < 0) {
      SelectIntoDC();
      SIZE size{};
      if (!GetTextExtentPoint32W(DC, &c, 1, &size)) return -1;
      w = static_cast<int>(size.cx);
    }
    return w;
  }

  // The right edge of each character of text, from the kept widths; false
  // when a character is not kept.
  bool KeptEdges(std::wstring_view text, std::vector<int>& edges) {
    edges.resize(text.size());
    int x = 0;
    for (size_t k = 0; k < text.size(); ++k) {
      int w = CharWidth(text[k]);
      if (w < 0) return false;
      x += w;
      edges[k] = x;
    }
    return true;
  }
};

TGdiTextMeasurer::TGdiTextMeasurer() : FImpl(new TImpl) {
  HDC screen = GetDC(nullptr);
  FImpl->DC = CreateCompatibleDC(screen);
  FPixelsPerInch = GetDeviceCaps(screen, LOGPIXELSY);
  if (FPixelsPerInch <= 0) FPixelsPerInch = 96;
  ReleaseDC(nullptr, screen);
  FImpl->PPI = FPixelsPerInch;
  FImpl->OldFont = GetCurrentObject(FImpl->DC, OBJ_FONT);
}

TGdiTextMeasurer::~TGdiTextMeasurer() {
  if (FImpl->DC) {
    SelectObject(FImpl->DC, FImpl->OldFont);
    DeleteDC(FImpl->DC);
  }
  for (const auto& f : FImpl->Fonts) DeleteObject(f.Handle);
  delete FImpl;
}

THtTextMetrics TGdiTextMeasurer::Metrics(const ThtFontInfo& font) {
  for (const auto& c : FImpl->MetricsCache)
    if (TImpl::SameFont(c.Font, font)) return c.Metrics;
  THtTextMetrics m = MeasureMetrics(font);
  if (FImpl->MetricsCache.size() >= 256) FImpl->MetricsCache.erase(FImpl->MetricsCache.begin());
  FImpl->MetricsCache.push_back({font, m});
  return m;
}

THtTextMetrics TGdiTextMeasurer::MeasureMetrics(const ThtFontInfo& font) {
  FImpl->Select(font);
  FImpl->SelectIntoDC();
  TEXTMETRICW tm{};
  THtTextMetrics m;
  if (!GetTextMetricsW(FImpl->DC, &tm)) return m;
  m.Height = tm.tmHeight;
  m.Ascent = tm.tmAscent;
  m.Descent = tm.tmDescent;
  m.InternalLeading = tm.tmInternalLeading;
  m.ExternalLeading = tm.tmExternalLeading;
  m.MaxCharWidth = tm.tmMaxCharWidth;
  m.AveCharWidth = tm.tmAveCharWidth;
  m.CharSet = tm.tmCharSet;
  return m;
}

int TGdiTextMeasurer::TextWidth(const ThtFontInfo& font, std::wstring_view text) {
  if (text.empty()) return 0;
  FImpl->Select(font);
  int kept = 0;
  for (wchar_t c : text) {
    int w = FImpl->CharWidth(c);
    if (w < 0) {
      kept = -1;
      break;
    }
    kept += w;
  }
  if (kept >= 0) return kept;
  FImpl->SelectIntoDC();
  SIZE size{};
  if (!GetTextExtentPoint32W(FImpl->DC, text.data(), static_cast<int>(text.size()), &size)) return 0;
  return size.cx;
}

int TGdiTextMeasurer::FitCount(const ThtFontInfo& font, std::wstring_view text, int maxExtent, int& extent) {
  extent = 0;
  if (text.empty() || maxExtent <= 0) return 0;
  FImpl->Select(font);
  std::vector<INT>& partial = FImpl->Partial;
  if (FImpl->KeptEdges(text, partial)) {
    int fit = 0;
    while (fit < static_cast<int>(text.size()) && partial[static_cast<size_t>(fit)] <= maxExtent) ++fit;
    if (fit > 0) extent = partial[static_cast<size_t>(fit) - 1];
    return fit;
  }
  FImpl->SelectIntoDC();
  partial.resize(text.size());
  INT fit = 0;
  SIZE size{};
  if (!GetTextExtentExPointW(FImpl->DC, text.data(), static_cast<int>(text.size()), maxExtent, &fit,
                             partial.data(), &size))
    return 0;
  if (fit > 0) extent = partial[static_cast<size_t>(fit) - 1];
  return fit;
}

bool TGdiTextMeasurer::ScreenEdges(const ThtFontInfo& font, std::wstring_view text, std::vector<int>& edges,
                                   int& width) {
  width = 0;
  edges.resize(text.size());
  if (text.empty()) return true;
  FImpl->Select(font);
  if (FImpl->KeptEdges(text, edges)) {
    width = edges.back();
    return true;
  }
  FImpl->SelectIntoDC();
  SIZE size{};
  if (!GetTextExtentExPointW(FImpl->DC, text.data(), static_cast<int>(text.size()), 0, nullptr, edges.data(), &size))
    return false;
  width = size.cx;
  return true;
}

namespace {
int CALLBACK FoundFamily(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  return 0;
}
} // namespace

bool TGdiTextMeasurer::FontInstalled(std::string_view family) {
  if (family.empty() || family.size() >= LF_FACESIZE) return false;
  LOGFONTW lf{};
  lf.lfCharSet = DEFAULT_CHARSET;
  std::wstring name = AnsiToWide(family);
  std::copy(name.begin(), name.end(), lf.lfFaceName);
  bool found = false;
  EnumFontFamiliesExW(FImpl->DC, &lf, FoundFamily, reinterpret_cast<LPARAM>(&found), 0);
  return found;
}

std::string TGdiTextMeasurer::FallbackFace(const ThtFontInfo& font, wchar_t ch) {
  // Halves of surrogate pairs are drawn by no face alone; ASCII is in every text face.
  if (ch < 128 || (ch >= 0xD800 && ch <= 0xDFFF)) return std::string();
  const bool bold = (font.Style & fsBold) != 0;
  if (FontHasGlyph(font.Name, bold, ch)) return std::string();
  return FaceWithGlyphs(std::wstring_view(&ch, 1), bold);
}

uint8_t TGdiTextMeasurer::RealCharSet(uint8_t charSet) {
  ThtFontInfo probe;
  probe.Name = "Arial";
  probe.Size = 10;
  probe.CharSet = charSet;
  return Metrics(probe).CharSet;
}
