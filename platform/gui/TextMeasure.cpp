#include "platform/gui/TextMeasure.h"

#include <algorithm>
#include <climits>

#include "platform/gui/SystemApi.h"

HDC MeasureDC() {
  struct TMeasureDC {
    HDC DC = CreateCompatibleDC(nullptr);
    ~TMeasureDC() {
      if (DC) DeleteDC(DC);
    }
    TMeasureDC() = default;
    TMeasureDC(const TMeasureDC&) = delete;
    TMeasureDC& operator=(const TMeasureDC&) = delete;
  };
  thread_local TMeasureDC dc;
  return dc.DC;
}

bool ShapedBySystem(std::wstring_view text) {
  for (wchar_t c : text) {
    if (c < 0x0300) continue;
    if ((c >= 0x0300 && c <= 0x036F) ||  // combining diacritical marks
        (c >= 0x0483 && c <= 0x0489) ||  // Cyrillic combining marks
        (c >= 0x0590 && c <= 0x08FF) ||  // Hebrew, Arabic, Syriac, Thaana, N'Ko and their supplements
        (c >= 0x0900 && c <= 0x0DFF) ||  // the scripts of India and Sri Lanka
        (c >= 0x0E00 && c <= 0x0FFF) ||  // Thai, Lao, Tibetan
        (c >= 0x1000 && c <= 0x109F) ||  // Myanmar
        (c >= 0x1780 && c <= 0x18AF) ||  // Khmer, Mongolian
        (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x20D0 && c <= 0x20FF) ||
        (c >= 0x200C && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) ||
        (c >= 0xFB1D && c <= 0xFDFF) ||  // Hebrew and Arabic presentation forms
        (c >= 0xFE20 && c <= 0xFE2F) || (c >= 0xFE70 && c <= 0xFEFF) || (c >= 0xD800 && c <= 0xDFFF))
      return true;
  }
  return false;
}

TShapedLine::TShapedLine(HDC dc, std::wstring_view text, bool expandTabs) {
  const TUsp10Api& usp = Usp10Api();
  if (!usp.ScriptStringAnalyse || text.empty() || text.size() > 0x7FFF) return;
  const int n = static_cast<int>(text.size());
  DWORD flags = SSA_GLYPHS;
  SCRIPT_TABDEF tabs{}; // no stops given: the system's default ones
  if (expandTabs && text.find(L'\t') != std::wstring_view::npos) flags |= SSA_TAB;
  SCRIPT_STRING_ANALYSIS analysis = nullptr;
  // Glyph room as the system asks for it: one and a half per character and 16.
  if (SUCCEEDED(usp.ScriptStringAnalyse(dc, text.data(), n, n * 3 / 2 + 16, -1, flags, 0, nullptr, nullptr, nullptr,
                                        (flags & SSA_TAB) ? &tabs : nullptr, nullptr, &analysis))) {
    FAnalysis = analysis;
    FText.assign(text);
  }
}

TShapedLine::~TShapedLine() {
  if (!FAnalysis) return;
  SCRIPT_STRING_ANALYSIS analysis = FAnalysis;
  Usp10Api().ScriptStringFree(&analysis);
}

int TShapedLine::Width() const {
  if (!FAnalysis) return 0;
  const SIZE* size = Usp10Api().ScriptString_pSize(FAnalysis);
  return size ? static_cast<int>(size->cx) : 0;
}

std::pair<int, int> TShapedLine::OwnEdges(int index) const {
  int leading = 0, trailing = 0;
  if (FAILED(Usp10Api().ScriptStringCPtoX(FAnalysis, index, FALSE, &leading)) ||
      FAILED(Usp10Api().ScriptStringCPtoX(FAnalysis, index, TRUE, &trailing)))
    return {0, 0};
  return {std::min(leading, trailing), std::max(leading, trailing)};
}

std::pair<int, int> TShapedLine::CharEdges(int index) const {
  const int n = static_cast<int>(FText.size());
  if (!FAnalysis || index < 0 || index >= n) return {0, 0};
  // Wine reports a letter that carries marks as standing nowhere and gives
  // its place to the marks: the letter is where it and its marks are.
  std::pair<int, int> edges = OwnEdges(index);
  for (int k = index + 1; k < n; ++k) {
    WORD type = 0;
    if (!GetStringTypeW(CT_CTYPE3, &FText[static_cast<size_t>(k)], 1, &type) || !(type & C3_NONSPACING)) break;
    const auto [left, right] = OwnEdges(k);
    edges = {std::min(edges.first, left), std::max(edges.second, right)};
  }
  return edges;
}

int TShapedLine::SpanWidth(int start, int end) const {
  start = std::max(start, 0);
  end = std::min(end, static_cast<int>(FText.size()));
  if (!FAnalysis || start >= end) return 0;
  int left = INT_MAX, right = INT_MIN;
  for (int k = start; k < end; ++k) {
    const auto [l, r] = OwnEdges(k);
    left = std::min(left, l);
    right = std::max(right, r);
  }
  return right - left;
}

bool TShapedLine::Draw(int x, int y, const RECT* clip) const {
  return FAnalysis &&
         SUCCEEDED(Usp10Api().ScriptStringOut(FAnalysis, x, y, clip ? ETO_CLIPPED : 0, clip, 0, 0, FALSE));
}

bool DrawShapedText(HDC dc, int x, int y, std::wstring_view text) {
  const TShapedLine line(dc, text);
  return line && line.Draw(x, y);
}
