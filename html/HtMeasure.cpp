/*
 * Measures text for layout through one current measurer: the one last set, or else a GDI measurer
 * made on first demand. The base class supplies fallbacks that a measurer may override, among them
 * a fit search built on TextWidth alone. The fixed measurer works by arithmetic from font size and
 * resolution, so its widths and heights don't depend on installed fonts.
 */
#include "html/HtMeasure.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/rtl/SysUtils.h"

int ITextMeasurer::FitCount(const ThtFontInfo& font, std::wstring_view text, int maxExtent, int& extent) {
  extent = 0;
  if (text.empty() || maxExtent <= 0) return 0;
  // Bisection on the count: widths grow with the count.
  int low = 0, high = static_cast<int>(text.size());
  while (low < high) {
    // Rounds up so that low = mid moves on: with low 3 and high 4, rounding down would try 3
    // forever.
    int mid = (low + high + 1) / 2;
    if (TextWidth(font, text.substr(0, static_cast<size_t>(mid))) <= maxExtent)
      low = mid;
    else
      high = mid - 1;
  }
  // Measured again, since the last width tried may be one that did not fit.
  extent = low > 0 ? TextWidth(font, text.substr(0, static_cast<size_t>(low))) : 0;
  return low;
}

bool ITextMeasurer::ScreenEdges(const ThtFontInfo&, std::wstring_view, std::vector<int>&, int&) { return false; }

std::string ITextMeasurer::FallbackFace(const ThtFontInfo&, wchar_t) { return std::string(); }

TFixedTextMeasurer::TFixedTextMeasurer()
    : FFamilies{"Arial", "Times New Roman", "Courier New", "Verdana", "Tahoma", "Symbol"} {}

// Negative, as GDI takes a character height without internal leading: 12 points at 96 per inch
// give -16.
int FontHeightOfSize(double points, int ppi) {
  double px = std::clamp(points, 0.0, 2000.0) * ppi / 72.0;
  return -static_cast<int>(std::nearbyint(px));
}

THtTextMetrics TFixedTextMeasurer::Metrics(const ThtFontInfo& font) {
  THtTextMetrics m;
  int px = -FontHeightOfSize(font.Size, FPixelsPerInch);
  if (px < 1) px = 1;
  // For 16 pixels: leading 3, height 19, descent 4, ascent 15.
  m.InternalLeading = px / 5;
  m.Height = px + m.InternalLeading;
  m.Descent = m.Height / 4;
  m.Ascent = m.Height - m.Descent;
  m.ExternalLeading = 0;
  m.AveCharWidth = CharWidth(font);
  m.MaxCharWidth = m.AveCharWidth * 2;
  m.CharSet = SameText(font.Name, "Symbol") ? 2 : font.CharSet;
  return m;
}

int TFixedTextMeasurer::CharWidth(const ThtFontInfo& font) const {
  int px = -FontHeightOfSize(font.Size, FPixelsPerInch);
  int w = px / 2 + ((font.Style & fsBold) ? 1 : 0);
  return std::max(1, w);
}

int TFixedTextMeasurer::TextWidth(const ThtFontInfo& font, std::wstring_view text) {
  return CharWidth(font) * static_cast<int>(text.size());
}

bool TFixedTextMeasurer::FontInstalled(std::string_view family) {
  for (const std::string& f : FFamilies)
    if (SameText(f, std::string(family))) return true;
  return false;
}

uint8_t TFixedTextMeasurer::RealCharSet(uint8_t charSet) { return charSet; }

namespace {
ITextMeasurer* GMeasurer = nullptr;
int GGeneration = 0;
std::unique_ptr<TGdiTextMeasurer> GScreenMeasurer;
} // namespace

ITextMeasurer& HtMeasurer() {
  if (GMeasurer) return *GMeasurer;
  if (!GScreenMeasurer) GScreenMeasurer = std::make_unique<TGdiTextMeasurer>();
  return *GScreenMeasurer;
}

// Null returns to the screen measurer. The caller keeps ownership, and the generation rises even
// when the same measurer is set again.
void SetHtMeasurer(ITextMeasurer* measurer) {
  GMeasurer = measurer;
  ++GGeneration;
}

int HtMeasurerGeneration() { return GGeneration; }
