#include "platform/gui/TextMeasure.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <utility>
#include <vector>

#include "platform/gui/SystemApi.h"
#include "platform/rtl/MarkBases.h"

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

namespace {

bool RightToLeftScript(wchar_t c) {
  return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
}

// Whether text holds a mark with no letter to sit on: at the start, after
// a blank, a digit or a joiner, or a right-to-left mark after a letter of
// another direction (blanks and punctuation between right-to-left letters
// go with them). Wine's shaper reads outside its glyph buffer and faults on
// such a mark when letters follow it in the same run (a mark cut from its
// letter by a tag, a lone shadda in an Arabic page, Lao vowels alone);
// drawn unshaped, it is only drawn apart.
bool HasMarkWithoutLetter(std::wstring_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (!NonspacingMark(text[i])) continue;
    const bool rightToLeft = RightToLeftScript(text[i]);
    size_t k = i;
    bool based = false;
    while (k-- > 0) {
      const wchar_t c = text[k];
      if (NonspacingMark(c)) continue;
      if (!rightToLeft) {
        based = IsCharAlphaW(c) != FALSE;
        break;
      }
      if (RightToLeftScript(c)) {
        based = true;
        break;
      }
      const bool blankOrPunctuation = c < 0x80 && !(c >= L'0' && c <= L'9') && !(c >= L'A' && c <= L'Z') &&
                                      !(c >= L'a' && c <= L'z') && c >= L' ';
      if (!blankOrPunctuation) break;
    }
    if (!based) return true;
  }
  return false;
}

} // namespace

TShapedLine::TShapedLine(HDC dc, std::wstring_view text, bool expandTabs) {
  const TUsp10Api& usp = Usp10Api();
  if (!usp.ScriptStringAnalyse || text.empty() || text.size() > 0x7FFF || HasMarkWithoutLetter(text)) return;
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
    if (!NonspacingMark(FText[static_cast<size_t>(k)])) break;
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

namespace {

// The text DrawText shows: each accelerator mark ("&") taken out and "&&"
// shown as one, unless the format says DT_NOPREFIX. accel is where the
// accelerator - the first letter marked, as the label answers it - stands
// in what is shown (npos: none).
std::wstring ShownText(const std::wstring& text, UINT format, size_t& accel) {
  std::wstring shown;
  accel = std::wstring::npos;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'&' && !(format & DT_NOPREFIX)) {
      if (++i == text.size()) break;
      if (text[i] != L'&' && accel == std::wstring::npos) accel = shown.size();
    }
    shown += text[i];
  }
  return shown;
}

// The accelerator's underline from left, width pixels, one pixel below the
// baseline of a line whose top is y, in the text colour; clipped to rect
// unless the format says DT_NOCLIP.
void DrawAcceleratorLine(HDC dc, int left, int width, int y, const RECT& rect, UINT format) {
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  RECT line{left, y + metrics.tmAscent + 1, left + width, y + metrics.tmAscent + 2};
  if (!(format & DT_NOCLIP)) IntersectRect(&line, &line, &rect);
  if (IsRectEmpty(&line)) return;
  HBRUSH brush = CreateSolidBrush(GetTextColor(dc));
  FillRect(dc, &line, brush);
  DeleteObject(brush);
}

// The top of a single line of the given height in rect, as the format's
// vertical alignment places it.
int SingleLineTop(const RECT& rect, int height, UINT format) {
  if (format & DT_VCENTER) return rect.top + (rect.bottom - rect.top - height) / 2;
  if (format & DT_BOTTOM) return rect.bottom - height;
  return rect.top;
}

// The left end of a line of the given width in rect, as the format's
// alignment places it.
int LineLeft(const RECT& rect, int width, UINT format) {
  if (format & DT_RIGHT) return rect.right - width;
  if (format & DT_CENTER) return rect.left + (rect.right - rect.left - width) / 2;
  return rect.left;
}

// The advance of each character of a line as its glyph is drawn, and the
// line's height. The system's measure of a font may disagree with its
// drawing (Wine measures a bold Tahoma's full stop three pixels wide and
// draws its bitmap five apart): each glyph's own advance is asked for;
// characters the font lacks (drawn from another face) keep the measure's.
bool GlyphAdvances(HDC dc, const std::wstring& line, std::vector<INT>& advances, int& height) {
  const int n = static_cast<int>(line.size());
  advances.assign(line.size(), 0);
  SIZE size{};
  if (n == 0 || !GetTextExtentExPointW(dc, line.c_str(), n, 0, nullptr, advances.data(), &size)) return false;
  for (int k = n - 1; k > 0; --k) advances[k] -= advances[k - 1];
  const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
  for (int k = 0; k < n; ++k) {
    GLYPHMETRICS metrics{};
    if (GetGlyphOutlineW(dc, line[k], GGO_BITMAP, &metrics, 0, nullptr, &identity) != GDI_ERROR)
      advances[k] = metrics.gmCellIncX;
  }
  height = size.cy;
  return true;
}

// One line of text placed by the advances its glyphs are drawn with
// (GlyphAdvances): text placed by the measure - right-aligned or centred -
// ran past its box and lost its last letter, and drawn at the measured
// advances its full stops ran into the next figure. Text the system must
// shape, and tabs, are left to the others.
bool DrawLineAtGlyphAdvances(HDC dc, const std::wstring& text, const RECT& rect, UINT format) {
  if (!(format & DT_SINGLELINE) || text.find_first_of(L"\t\r\n") != std::wstring::npos || ShapedBySystem(text))
    return false;
  size_t accel = std::wstring::npos;
  const std::wstring shown = ShownText(text, format, accel);
  std::vector<INT> advances;
  int height = 0;
  if (!GlyphAdvances(dc, shown, advances, height)) return false;
  int width = 0, accelX = 0;
  for (size_t k = 0; k < advances.size(); ++k) {
    if (k == accel) accelX = width;
    width += advances[k];
  }
  const int x = LineLeft(rect, width, format), y = SingleLineTop(rect, height, format);
  const UINT oldAlign = SetTextAlign(dc, TA_LEFT | TA_TOP | TA_NOUPDATECP);
  ExtTextOutW(dc, x, y, (format & DT_NOCLIP) ? 0 : ETO_CLIPPED, &rect, shown.c_str(),
              static_cast<UINT>(shown.size()), advances.data());
  SetTextAlign(dc, oldAlign);
  // The accelerator's underline, under the ink of its letter as drawn
  // (DrawText would place it by the measure, a few pixels off the letter);
  // a letter of another face (no glyph here) is underlined across its
  // advance.
  if (accel != std::wstring::npos && !(format & DT_HIDEPREFIX)) {
    const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    GLYPHMETRICS metrics{};
    const bool ink = GetGlyphOutlineW(dc, shown[accel], GGO_BITMAP, &metrics, 0, nullptr, &identity) != GDI_ERROR &&
                     metrics.gmBlackBoxX > 0;
    DrawAcceleratorLine(dc, x + accelX + (ink ? metrics.gmptGlyphOrigin.x : 0),
                        ink ? static_cast<int>(metrics.gmBlackBoxX) : advances[accel], y, rect, format);
  }
  return true;
}

// The widest of text's lines (as it breaks them at line ends) drawn at its
// glyphs' own advances, leaving out lines wider than maxWidth when wrapped
// (DrawText breaks those) and lines with tabs.
int WidestLineAtGlyphAdvances(HDC dc, const std::wstring& text, int maxWidth, UINT format) {
  size_t accel = std::wstring::npos;
  const std::wstring shown = ShownText(text, format, accel);
  int widest = 0;
  std::vector<INT> advances;
  for (size_t p = 0; p <= shown.size();) {
    size_t q = (format & DT_SINGLELINE) ? shown.size() : std::min(shown.find_first_of(L"\r\n", p), shown.size());
    const std::wstring line = shown.substr(p, q - p);
    int height = 0;
    if (line.find(L'\t') == std::wstring::npos && GlyphAdvances(dc, line, advances, height)) {
      int width = 0;
      for (INT a : advances) width += a;
      if (!(format & DT_WORDBREAK) || width <= maxWidth) widest = std::max(widest, width);
    }
    if (q >= shown.size()) break;
    p = q + (shown[q] == L'\r' && q + 1 < shown.size() && shown[q + 1] == L'\n' ? 2 : 1);
  }
  return widest;
}

} // namespace

// The lines of text the system must shape, each shaped whole.
struct TTextLines::TShaped {
  std::wstring Shown;                  // the text as shown, accelerator marks taken out
  size_t Accel = std::wstring::npos;   // the accelerator's place in Shown
  std::vector<size_t> Starts;          // where each line begins in Shown
  std::vector<std::unique_ptr<TShapedLine>> Lines; // null: an empty line
  int LineHeight = 0;
  int Width = 0; // the widest line's

  // False when the text needs no shaping or the system could not shape it:
  // DrawText serves it then. A word-wrapped text breaks between words
  // before a word that would pass maxWidth, at the blanks between them, which
  // no line shows; a word wider than maxWidth stands on a line of its own.
  bool LayOut(HDC dc, const std::wstring& text, int maxWidth, UINT format) {
    if (!ShapedBySystem(text)) return false;
    Shown = ShownText(text, format, Accel);
    TEXTMETRICW metrics{};
    if (!GetTextMetricsW(dc, &metrics)) return false;
    LineHeight = metrics.tmHeight;
    const bool tabs = (format & DT_EXPANDTABS) != 0;
    std::vector<std::pair<size_t, size_t>> spans; // [start, end) of each line
    // The widest line as the breaking measured it: laid out again at this
    // width (a window sized by it), the text breaks where it broke here.
    int brokenWidth = 0;
    if (format & DT_SINGLELINE) {
      spans.emplace_back(0, Shown.size());
    } else {
      for (size_t p = 0; p <= Shown.size();) {
        size_t q = std::min(Shown.find_first_of(L"\r\n", p), Shown.size());
        const size_t next = q < Shown.size() && Shown[q] == L'\r' && q + 1 < Shown.size() && Shown[q + 1] == L'\n'
                                ? q + 2
                                : q + 1;
        if (!(format & DT_WORDBREAK) || q == p) {
          spans.emplace_back(p, q);
        } else {
          const TShapedLine paragraph(dc, std::wstring_view(Shown).substr(p, q - p), tabs);
          if (!paragraph) return false;
          const auto width = [&](size_t from, size_t to) {
            return paragraph.SpanWidth(static_cast<int>(from - p), static_cast<int>(to - p));
          };
          size_t lineStart = p, lineEnd = p;
          int lineWidth = 0;
          for (size_t i = p; i < q;) {
            size_t wordStart = i;
            while (wordStart < q && Shown[wordStart] == L' ') ++wordStart;
            size_t wordEnd = wordStart;
            while (wordEnd < q && Shown[wordEnd] != L' ') ++wordEnd;
            const int blanks = width(i, wordStart), word = width(wordStart, wordEnd);
            if (lineEnd > lineStart && wordEnd > wordStart && lineWidth + blanks + word > maxWidth) {
              spans.emplace_back(lineStart, lineEnd);
              brokenWidth = std::max(brokenWidth, lineWidth);
              lineStart = wordStart;
              lineWidth = word;
            } else {
              lineWidth += blanks + word;
            }
            lineEnd = i = wordEnd;
          }
          spans.emplace_back(lineStart, lineEnd);
          brokenWidth = std::max(brokenWidth, lineWidth);
        }
        if (q >= Shown.size()) break;
        p = next;
      }
    }
    Width = brokenWidth;
    for (const auto& [start, end] : spans) {
      Starts.push_back(start);
      if (end == start) {
        Lines.emplace_back();
        continue;
      }
      Lines.push_back(std::make_unique<TShapedLine>(dc, std::wstring_view(Shown).substr(start, end - start), tabs));
      if (!*Lines.back()) return false;
      Width = std::max(Width, Lines.back()->Width());
    }
    return true;
  }

  void Draw(HDC dc, const RECT& rect, UINT format) const {
    const UINT oldAlign = SetTextAlign(dc, TA_LEFT | TA_TOP | TA_NOUPDATECP);
    int y = (format & DT_SINGLELINE) ? SingleLineTop(rect, LineHeight, format) : rect.top;
    for (size_t k = 0; k < Lines.size(); ++k, y += LineHeight) {
      if (!Lines[k]) continue;
      const TShapedLine& line = *Lines[k];
      const int x = LineLeft(rect, line.Width(), format);
      line.Draw(x, y, (format & DT_NOCLIP) ? nullptr : &rect);
      const size_t end = k + 1 < Starts.size() ? Starts[k + 1] : Shown.size();
      if (Accel != std::wstring::npos && !(format & DT_HIDEPREFIX) && Accel >= Starts[k] && Accel < end) {
        const auto [left, right] = line.CharEdges(static_cast<int>(Accel - Starts[k]));
        DrawAcceleratorLine(dc, x + left, right - left, y, rect, format);
      }
    }
    SetTextAlign(dc, oldAlign);
  }
};

TTextLines::TTextLines(HDC dc, std::wstring_view text, int maxWidth, UINT format)
    : FDc(dc), FText(text), FMaxWidth(maxWidth), FFormat(format) {
  if (!ShapedBySystem(FText)) return;
  FShaped = std::make_unique<TShaped>();
  if (!FShaped->LayOut(dc, FText, maxWidth, format)) FShaped.reset();
}

TTextLines::~TTextLines() = default;

void TTextLines::Measure() const {
  if (FMeasured) return;
  FMeasured = true;
  if (FShaped) {
    FSize = {FShaped->Width, FShaped->LineHeight * static_cast<int>(FShaped->Lines.size())};
    return;
  }
  RECT r{0, 0, FMaxWidth, 0};
  DrawTextW(FDc, FText.c_str(), static_cast<int>(FText.size()), &r, FFormat | DT_CALCRECT);
  // Where the glyphs are drawn wider than the system measures them (Wine's
  // own Tahoma, drawn without smoothing), a box of the measured width lost
  // the last character of its widest line: the text is as wide as it draws.
  FSize = {std::max(static_cast<int>(r.right - r.left), WidestLineAtGlyphAdvances(FDc, FText, FMaxWidth, FFormat)),
           r.bottom - r.top};
}

int TTextLines::Width() const {
  Measure();
  return FSize.cx;
}

int TTextLines::Height() const {
  Measure();
  return FSize.cy;
}

void TTextLines::Draw(const RECT& rect) const {
  if (FShaped) {
    FShaped->Draw(FDc, rect, FFormat);
    return;
  }
  RECT r = rect;
  if (!DrawLineAtGlyphAdvances(FDc, FText, r, FFormat))
    DrawTextW(FDc, FText.c_str(), static_cast<int>(FText.size()), &r, FFormat);
}

void DrawCaptionText(HDC dc, const std::wstring& text, const RECT& rect, UINT format) {
  RECT r = rect;
  if (!(format & DT_CALCRECT)) {
    TTextLines lines(dc, text, rect.right - rect.left, format);
    if (!(format & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS)) || lines.Width() <= rect.right - rect.left) {
      lines.Draw(rect);
      return;
    }
  }
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, format);
}
