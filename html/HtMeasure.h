// The seam through which the engine measures text: font descriptions,
// their metrics and text extents. The screen measurer goes through GDI; the
// fixed measurer gives the same figures on every machine, so that parsing,
// styling and later layout can be tested without the installed fonts.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gui/Graphics.h"

// The canvas's "no colour" and font style bits, so that a font description
// maps onto the canvas font unchanged.
constexpr TColor clNoneColor = clNone;
using THtFontStyle = TFontStyle;

// A plain font description; a later step maps it onto the canvas font.
class ThtFontInfo {
public:
  std::string Name;
  double Size = 12.0; // points
  uint8_t Style = 0;  // THtFontStyle bits
  TColor Color = 0;
  TColor BGColor = clNoneColor;
  uint8_t CharSet = 1;
  bool operator==(const ThtFontInfo&) const = default;
};

struct THtTextMetrics {
  int Height = 0;
  int Ascent = 0;
  int Descent = 0;
  int InternalLeading = 0;
  int ExternalLeading = 0;
  int MaxCharWidth = 0;
  int AveCharWidth = 0;
  uint8_t CharSet = 1;
};

class ITextMeasurer {
public:
  virtual ~ITextMeasurer() = default;
  virtual int PixelsPerInch() const = 0;
  // Metrics of the font selected by Name, -round(PPI * Size / 72) pixels of
  // character height, Style and CharSet.
  virtual THtTextMetrics Metrics(const ThtFontInfo& font) = 0;
  // Width in pixels of text drawn in font.
  virtual int TextWidth(const ThtFontInfo& font, std::wstring_view text) = 0;
  // Number of leading characters of text that fit in maxExtent pixels, and
  // their width; 0 and 0 when none fits.
  virtual int FitCount(const ThtFontInfo& font, std::wstring_view text, int maxExtent, int& extent);
  // The right edge of each character of text and the width of all of it,
  // as the screen draws text in font; false when this measurer does not
  // measure with the screen's own fonts (the painter then asks the device).
  virtual bool ScreenEdges(const ThtFontInfo& font, std::wstring_view text, std::vector<int>& edges, int& width);
  virtual bool FontInstalled(std::string_view family) = 0;
  // The charset a font of that charset really gets on this system.
  virtual uint8_t RealCharSet(uint8_t charSet) = 0;
  // An installed face that draws ch, for text whose font has no glyph for
  // it (Hebrew or polytonic Greek in a Latin face); empty when font's own
  // face draws ch, when no face does, or when this measurer cannot tell.
  virtual std::string FallbackFace(const ThtFontInfo& font, wchar_t ch);
};

// Every character is AdvancePer100Points * size / 100 wide (at least 1 pixel),
// the height is the pixel size plus a fifth, a quarter of it below the base
// line; a fixed list of families counts as installed.
class TFixedTextMeasurer : public ITextMeasurer {
public:
  TFixedTextMeasurer();
  int PixelsPerInch() const override { return FPixelsPerInch; }
  THtTextMetrics Metrics(const ThtFontInfo& font) override;
  int TextWidth(const ThtFontInfo& font, std::wstring_view text) override;
  bool FontInstalled(std::string_view family) override;
  uint8_t RealCharSet(uint8_t charSet) override;
  int CharWidth(const ThtFontInfo& font) const;

  void SetPixelsPerInch(int ppi) { FPixelsPerInch = ppi; }
  std::vector<std::string>& Families() { return FFamilies; }

private:
  int FPixelsPerInch = 96;
  std::vector<std::string> FFamilies;
};

// The measurer over the screen's device context.
class TGdiTextMeasurer : public ITextMeasurer {
public:
  TGdiTextMeasurer();
  ~TGdiTextMeasurer() override;
  int PixelsPerInch() const override { return FPixelsPerInch; }
  THtTextMetrics Metrics(const ThtFontInfo& font) override;
  int TextWidth(const ThtFontInfo& font, std::wstring_view text) override;
  int FitCount(const ThtFontInfo& font, std::wstring_view text, int maxExtent, int& extent) override;
  bool ScreenEdges(const ThtFontInfo& font, std::wstring_view text, std::vector<int>& edges, int& width) override;
  bool FontInstalled(std::string_view family) override;
  uint8_t RealCharSet(uint8_t charSet) override;
  std::string FallbackFace(const ThtFontInfo& font, wchar_t ch) override;

private:
  THtTextMetrics MeasureMetrics(const ThtFontInfo& font);
  struct TImpl;
  TImpl* FImpl;
  int FPixelsPerInch = 96;
};

// The measurer the engine uses; the screen measurer unless one was set.
// The engine does not own a measurer that was set.
ITextMeasurer& HtMeasurer();
void SetHtMeasurer(ITextMeasurer* measurer);
// Changes whenever a measurer is set, so that caches of what a measurer
// answered can tell they are stale.
int HtMeasurerGeneration();

// Character height in pixels of a size in points (negative: by character
// height, as fonts are selected).
int FontHeightOfSize(double points, int ppi);
// The GDI description of info's font at ppi pixels an inch.
LOGFONTW HtLogFont(const ThtFontInfo& info, int ppi);
