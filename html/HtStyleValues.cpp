// Style values: lengths, font sizes, colours and box metrics; font families
// and font runs.
#include <algorithm>
#include <cmath>

#include "html/HtStyles.h"
#include "platform/rtl/SysUtils.h"

namespace {

struct TColorName {
  const char* Name;
  uint32_t Value; // 0xRRGGBB for keywords, the colour value for the rest
};

// The extended colour keywords (RGB as written in the colour standard),
// then "transparent" and the system colours.
const TColorName KeywordColors[] = {
    {"aliceblue", 0xf0f8ff}, {"antiquewhite", 0xfaebd7}, {"aqua", 0x00ffff}, {"aquamarine", 0x7fffd4},
    {"azure", 0xf0ffff}, {"beige", 0xf5f5dc}, {"bisque", 0xffe4c4}, {"black", 0x000000},
    {"blanchedalmond", 0xffebcd}, {"blue", 0x0000ff}, {"blueviolet", 0x8a2be2}, {"brown", 0xa52a2a},
    {"burlywood", 0xdeb887}, {"cadetblue", 0x5f9ea0}, {"chartreuse", 0x7fff00}, {"chocolate", 0xd2691e},
    {"coral", 0xff7f50}, {"cornflowerblue", 0x6495ed}, {"cornsilk", 0xfff8dc}, {"crimson", 0xdc143c},
    {"cyan", 0x00ffff}, {"darkblue", 0x00008b}, {"darkcyan", 0x008b8b}, {"darkgoldenrod", 0xb8860b},
    {"darkgray", 0xa9a9a9}, {"darkgreen", 0x006400}, {"darkgrey", 0xa9a9a9}, {"darkkhaki", 0xbdb76b},
    {"darkmagenta", 0x8b008b}, {"darkolivegreen", 0x556b2f}, {"darkorange", 0xff8c00},
    {"darkorchid", 0x9932cc}, {"darkred", 0x8b0000}, {"darksalmon", 0xe9967a}, {"darkseagreen", 0x8fbc8f},
    {"darkslateblue", 0x483d8b}, {"darkslategray", 0x2f4f4f}, {"darkslategrey", 0x2f4f4f},
    {"darkturquoise", 0x00ced1}, {"darkviolet", 0x9400d3}, {"deeppink", 0xff1493},
    {"deepskyblue", 0x00bfff}, {"dimgray", 0x696969}, {"dimgrey", 0x696969}, {"dodgerblue", 0x1e90ff},
    {"firebrick", 0xb22222}, {"floralwhite", 0xfffaf0}, {"forestgreen", 0x228b22}, {"fuchsia", 0xff00ff},
    {"gainsboro", 0xdcdcdc}, {"ghostwhite", 0xf8f8ff}, {"gold", 0xffd700}, {"goldenrod", 0xdaa520},
    {"gray", 0x808080}, {"green", 0x008000}, {"greenyellow", 0xadff2f}, {"grey", 0x808080},
    {"honeydew", 0xf0fff0}, {"hotpink", 0xff69b4}, {"indianred", 0xcd5c5c}, {"indigo", 0x4b0082},
    {"ivory", 0xfffff0}, {"khaki", 0xf0e68c}, {"lavender", 0xe6e6fa}, {"lavenderblush", 0xfff0f5},
    {"lawngreen", 0x7cfc00}, {"lemonchiffon", 0xfffacd}, {"lightblue", 0xadd8e6}, {"lightcoral", 0xf08080},
    {"lightcyan", 0xe0ffff}, {"lightgoldenrodyellow", 0xfafad2}, {"lightgray", 0xd3d3d3},
    {"lightgreen", 0x90ee90}, {"lightgrey", 0xd3d3d3}, {"lightpink", 0xffb6c1}, {"lightsalmon", 0xffa07a},
    {"lightseagreen", 0x20b2aa}, {"lightskyblue", 0x87cefa}, {"lightslategray", 0x778899},
    {"lightslategrey", 0x778899}, {"lightsteelblue", 0xb0c4de}, {"lightyellow", 0xffffe0},
    {"lime", 0x00ff00}, {"limegreen", 0x32cd32}, {"linen", 0xfaf0e6}, {"magenta", 0xff00ff},
    {"maroon", 0x800000}, {"mediumaquamarine", 0x66cdaa}, {"mediumblue", 0x0000cd},
    {"mediumorchid", 0xba55d3}, {"mediumpurple", 0x9370db}, {"mediumseagreen", 0x3cb371},
    {"mediumslateblue", 0x7b68ee}, {"mediumspringgreen", 0x00fa9a}, {"mediumturquoise", 0x48d1cc},
    {"mediumvioletred", 0xc71585}, {"midnightblue", 0x191970}, {"mintcream", 0xf5fffa},
    {"mistyrose", 0xffe4e1}, {"moccasin", 0xffe4b5}, {"navajowhite", 0xffdead}, {"navy", 0x000080},
    {"oldlace", 0xfdf5e6}, {"olive", 0x808000}, {"olivedrab", 0x6b8e23}, {"orange", 0xffa500},
    {"orangered", 0xff4500}, {"orchid", 0xda70d6}, {"palegoldenrod", 0xeee8aa}, {"palegreen", 0x98fb98},
    {"paleturquoise", 0xafeeee}, {"palevioletred", 0xdb7093}, {"papayawhip", 0xffefd5},
    {"peachpuff", 0xffdab9}, {"peru", 0xcd853f}, {"pink", 0xffc0cb}, {"plum", 0xdda0dd},
    {"powderblue", 0xb0e0e6}, {"purple", 0x800080}, {"red", 0xff0000}, {"rosybrown", 0xbc8f8f},
    {"royalblue", 0x4169e1}, {"saddlebrown", 0x8b4513}, {"salmon", 0xfa8072}, {"sandybrown", 0xf4a460},
    {"seagreen", 0x2e8b57}, {"seashell", 0xfff5ee}, {"sienna", 0xa0522d}, {"silver", 0xc0c0c0},
    {"skyblue", 0x87ceeb}, {"slateblue", 0x6a5acd}, {"slategray", 0x708090}, {"slategrey", 0x708090},
    {"snow", 0xfffafa}, {"springgreen", 0x00ff7f}, {"steelblue", 0x4682b4}, {"tan", 0xd2b48c},
    {"teal", 0x008080}, {"thistle", 0xd8bfd8}, {"tomato", 0xff6347}, {"turquoise", 0x40e0d0},
    {"violet", 0xee82ee}, {"wheat", 0xf5deb3}, {"white", 0xffffff}, {"whitesmoke", 0xf5f5f5},
    {"yellow", 0xffff00}, {"yellowgreen", 0x9acd32}};

// System colour indexes. The 3-D light colour is index 22 and the 3-D
// highlight index 20, as the system numbers them.
const TColorName SystemColors[] = {
    {"background", 1}, {"activecaption", 2}, {"inactivecaption", 3}, {"menu", 4}, {"window", 5},
    {"windowframe", 6}, {"menutext", 7}, {"windowtext", 8}, {"captiontext", 9}, {"activeborder", 10},
    {"inactiveborder", 11}, {"appworkspace", 12}, {"highlight", 13}, {"highlighttext", 14},
    {"buttonface", 15}, {"buttonshadow", 16}, {"graytext", 17}, {"buttontext", 18},
    {"inactivecaptiontext", 19}, {"buttonhighlight", 20}, {"threeddarkshadow", 21},
    {"threedlightshadow", 22}, {"infotext", 23}, {"infobackground", 24}, {"scrollbar", 0},
    {"threedface", 15}, {"threedhighlight", 20}, {"threedshadow", 16}};

struct TNamedColor {
  std::string Name;
  TColor Value;
};

const std::vector<TNamedColor>& ColorNames() {
  static const std::vector<TNamedColor> list = [] {
    std::vector<TNamedColor> v;
    v.push_back({"transparent", clNone});
    for (const TColorName& c : KeywordColors) {
      uint32_t rgb = c.Value;
      // TColor keeps red in the low byte, so red and blue change places: coral, 0xff7f50, becomes
      // 0x507fff.
      v.push_back({c.Name, static_cast<TColor>(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF))});
    }
    // A system colour is its index under a high byte of 0xFF, so "window" becomes 0xFF000005 and
    // holds no red, green or blue.
    for (const TColorName& c : SystemColors)
      v.push_back({c.Name, static_cast<TColor>(0xFF000000u + c.Value)});
    // ParseColor does a binary search on this list with the same comparison, so it has to be
    // sorted by name.
    std::sort(v.begin(), v.end(), [](const TNamedColor& a, const TNamedColor& b) { return a.Name < b.Name; });
    return v;
  }();
  return list;
}

// The last colour parsed; a value read from bare hexadecimal digits is not
// reused for a caller that needs the "#".
struct {
  // A single zero character instead of nothing, so that an empty text does not match before a
  // first colour has been parsed.
  std::string Text = std::string(1, '\0');
  TColor Value = 0;
  bool BareHex = false;
} GColorCache;

int ClampPixels(double v) {
  if (std::isnan(v)) return 0;
  return RoundToInt(std::clamp(v, -static_cast<double>(MaxPixels), static_cast<double>(MaxPixels)));
}

// Splits "12pt" into 12 and "pt". Exponents are not read, so an "e" after the digits begins the
// unit, as in "2em" or "2ex". Text without a leading number gives 0 and comes back whole as the
// unit, which is how keywords such as "auto" or "larger" reach the last branches of the callers.
void SplitNumber(std::string_view text, double& number, std::string_view& unit) {
  size_t used = 0;
  if (!ReadDecimalPrefix(text, number, used, true)) {
    number = 0;
    used = 0;
  }
  unit = text.substr(used);
}

} // namespace

int ColorNameCount() { return static_cast<int>(ColorNames().size()); }

int PixelsPerInch() { return HtMeasurer().PixelsPerInch(); }

// Absolute units go through the screen resolution: at 96 pixels per inch "12pt" gives 12 * 96 / 72
// = 16. A percentage is taken of base, and a bare number is a factor of base when relative is set,
// else pixels: "1.5" with base 20 gives 30 or 2. Units are matched in lower case. An unknown unit
// returns defaultValue as it is, past the clamp, so callers can hand in markers such as
// AutoLength.
int LengthToPixels(std::string_view text, bool relative, int base, int emPixels, int exPixels, int defaultValue) {
  std::string t = Trim(text);
  double v = 0;
  std::string_view unitView;
  SplitNumber(t, v, unitView);
  std::string unit = Trim(unitView);
  double ppi = PixelsPerInch();
  double r;
  if (unit == "in") r = v * ppi;
  else if (unit == "cm") r = v * ppi / 2.54;
  else if (unit == "mm") r = v * ppi / 25.4;
  else if (unit == "pt") r = v * ppi / 72;
  else if (unit == "px") r = v;
  else if (unit == "pc") r = v * ppi / 6;
  else if (unit == "em") r = emPixels * v;
  else if (unit == "ex") r = exPixels * v;
  else if (unit == "%") r = base * v / 100;
  else if (unit.empty()) r = relative ? base * v : v;
  else return defaultValue;
  return ClampPixels(r);
}

// base is the size that em, ex, percentages, "smaller" and "larger" refer to. A bare number counts
// as pixels: "16" at 96 pixels per inch gives 16 * 72 / 96 = 12 points. Keywords have no digits,
// so they fall through the unit tests and are matched whole; an empty or unknown text gives
// DefaultPointSize.
double FontSizeToPoints(std::string_view text, double base) {
  double v = 0;
  std::string_view unit;
  SplitNumber(text, v, unit);
  double ppi = PixelsPerInch();
  double r;
  if (unit == "in") r = v * 72;
  else if (unit == "cm") r = v * 72 / 2.54;
  else if (unit == "mm") r = v * 72 / 25.4;
  else if (unit == "pt") r = v;
  else if (unit == "px") r = v * 72 / ppi;
  else if (unit == "pc") r = v * 12;
  else if (unit == "em") r = v * base;
  else if (unit == "ex") r = v * base / 2;
  else if (unit == "%") r = v * base / 100;
  else if (unit.empty() && !text.empty()) r = v * 72 / ppi;
  else if (text == "smaller") r = base * 0.75;
  else if (text == "larger") r = base * 1.25;
  else if (text == "xx-small") r = DefaultPointSize / 1.5;
  else if (text == "x-small") r = DefaultPointSize / 1.2;
  else if (text == "small") r = DefaultPointSize;
  else if (text == "medium") r = DefaultPointSize * 1.2;
  else if (text == "large") r = DefaultPointSize * 1.5;
  else if (text == "x-large") r = DefaultPointSize * 2;
  else if (text == "xx-large") r = DefaultPointSize * 3;
  else r = DefaultPointSize;
  if (std::isnan(r)) r = DefaultPointSize;
  return std::clamp(r, 0.0, MaxPointSize);
}

// Expects the text from the opening parenthesis on. A component that is missing, or is neither a
// whole number nor a percentage, becomes 0; only missing or reversed parentheses make the call
// fail, with colour left as it was.
bool ParseRGBFunction(std::string_view text, TColor& colour) {
  size_t open = text.find('('), close = text.find(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return false;
  std::string_view inner = text.substr(open + 1, close - open - 1);
  int parts[3] = {0, 0, 0};
  for (int k = 0; k < 3; ++k) {
    std::string_view piece = inner;
    size_t comma = k < 2 ? inner.find(',') : std::string_view::npos;
    if (comma != std::string_view::npos) {
      piece = inner.substr(0, comma);
      inner = inner.substr(comma + 1);
    } else {
      inner = std::string_view();
    }
    std::string p = Trim(piece);
    double v = 0;
    if (p.find('%') != std::string::npos) {
      p.erase(p.find('%'), 1);
      parts[k] = ReadDecimal(Trim(p), v) ? RoundToInt(std::clamp(v, -1e6, 1e6) * 2.55) : 0;
    } else {
      bool integer = !p.empty() && std::all_of(p.begin() + (p[0] == '-' || p[0] == '+' ? 1 : 0), p.end(),
                                              [](char c) { return c >= '0' && c <= '9'; });
      parts[k] = integer && ReadDecimal(p, v) ? RoundToInt(std::clamp(v, -1e6, 1e6)) : 0;
    }
    parts[k] = std::clamp(parts[k], 0, 255);
  }
  colour = (parts[2] << 16) | (parts[1] << 8) | parts[0] | PaletteBit;
  return true;
}

// Tries the cached colour, then the name table, then rgb(), then hexadecimal digits. needHash
// refuses digits without a "#", but names and rgb() pass either way. On failure neither colour nor
// the cache changes, so a caller may preset a default.
bool ParseColor(std::string_view text, bool needHash, TColor& colour) {
  std::string s = LowerCase(Trim(text));
  if (s == GColorCache.Text && !(needHash && GColorCache.BareHex)) {
    colour = GColorCache.Value;
    return true;
  }
  bool bareHex = false;
  bool ok = false;
  TColor value = 0;
  if (!s.empty() && s[0] != '#' && s.find("rgb(") == std::string::npos) {
    const auto& names = ColorNames();
    auto it = std::lower_bound(names.begin(), names.end(), s,
                               [](const TNamedColor& a, const std::string& b) { return a.Name < b; });
    if (it != names.end() && it->Name == s) {
      value = it->Value;
      ok = true;
    }
  }
  if (!ok) {
    size_t rgb = s.find("rgb");
    if (rgb != std::string::npos) {
      ok = ParseRGBFunction(std::string_view(s).substr(rgb + 3), value);
    } else {
      if (s.find('#') == std::string::npos) {
        if (needHash) return false;
        bareHex = true;
      }
      std::string rest = Trim(s.substr(s.find_last_of('#') == std::string::npos ? 0 : s.find_last_of('#') + 1));
      // Short forms double each digit, "f80" to "ff8800". One or two digits fill the low bytes
      // only: "f" becomes "ff", which is blue.
      if (rest.size() >= 1 && rest.size() <= 3) {
        std::string doubled;
        for (char c : rest) doubled += std::string(2, c);
        rest = doubled;
      }
      if (rest.empty() || rest.size() > 8 ||
          !std::all_of(rest.begin(), rest.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
        return false;
      uint32_t n = static_cast<uint32_t>(std::stoul(rest, nullptr, 16));
      uint32_t red = (n >> 16) & 0xFF, green = (n >> 8) & 0xFF, blue = n & 0xFF;
      value = static_cast<TColor>((blue << 16) | (green << 8) | red) | PaletteBit;
      ok = true;
    }
  }
  if (!ok) return false;
  GColorCache.Text = s;
  GColorCache.Value = value;
  GColorCache.BareHex = bareHex;
  colour = value;
  return true;
}

// Takes what stands between "url(" and the next ")", or the rest when there is none: "url('a.gif')
// repeat" gives a.gif. Without "url(", as for "none", the result is empty.
std::string UrlFromValue(const TPropValue& value) {
  if (!value.IsText()) return std::string();
  const std::string& t = value.Text();
  size_t p = t.find("url(");
  if (p == std::string::npos) return std::string();
  std::string s = t.substr(p + 4);
  size_t close = s.find(')');
  if (close != std::string::npos) s.erase(close);
  if (s.size() > 2 && (s[0] == '"' || s[0] == '\'')) s = s.substr(1, s.size() - 2);
  return s;
}

int AlignmentFromName(std::string_view text) {
  if (text == "top") return ATop;
  if (text == "middle" || text == "absmiddle" || text == "center") return AMiddle;
  if (text == "baseline") return ABaseline;
  if (text == "bottom") return ABottom;
  if (text == "left") return ALeft;
  if (text == "right") return ARight;
  if (text == "justify") return AJustify;
  return ANone;
}

int BorderStyleFromName(std::string_view text) {
  // The place in this array is the code returned, so its order must match the border style
  // constants, and "none" must stay first because ResolveBoxMetrics takes 0 for no border.
  static const char* const names[] = {"none", "solid", "inset", "outset", "groove", "ridge", "dashed", "dotted", "double"};
  for (int i = 0; i < 9; ++i)
    if (text == names[i]) return i;
  return bssNone;
}

// ---- Box metrics ------------------------------------------------------------------

void GetBoxValues(const TProperties& props, TBoxValues& values) {
  // The slot of a box property is its number less 8. The styles are then rewritten as integer
  // codes, the form ResolveBoxMetrics requires; a style that is not text counts as 0, none.
  for (int p = piBackgroundColor; p <= piLeft; ++p) values[static_cast<size_t>(p - 8)] = props.Props[static_cast<size_t>(p)];
  for (int p = piBorderTopStyle; p <= piBorderLeftStyle; ++p) {
    const TPropValue& v = props.Props[static_cast<size_t>(p)];
    values[static_cast<size_t>(p - 8)] = TPropValue::OfInt(v.IsText() ? BorderStyleFromName(v.Text()) : 0);
  }
}

namespace {
int IntOr(const TPropValue& v, int otherwise) { return v.IsInt() && v.Int() != NotSet ? v.Int() : otherwise; }
} // namespace

// Turns the stored values into pixels and counts in autoCount the side margins and the width that
// are automatic, so at most three. Percentages refer to baseWidth, except for the height, which
// uses baseHeight.
void ResolveBoxMetrics(const TBoxValues& values, int baseWidth, int baseHeight, int emPixels, int exPixels,
                       int& autoCount, TMarginArray& m) {
  autoCount = 0;
  for (int p = piBackgroundColor; p <= piLeft; ++p) {
    const TPropValue& v = values[static_cast<size_t>(p - 8)];
    int& out = m[static_cast<size_t>(p - 8)];
    switch (p) {
    case piBackgroundColor: case piBorderColor:
      out = v.IsEmptyOrNull() ? clNone : v.IsInt() ? v.Int() : clNone;
      break;
    // Left untouched: GetVerticalMargins fills these two, since they can also stand for paragraph
    // space.
    case piMarginTop: case piMarginBottom:
      break;
    case piMarginRight: case piMarginLeft:
      if (v.IsText() && v.Text() == "auto") {
        out = AutoLength;
        ++autoCount;
      } else if (v.IsText()) {
        out = LengthToPixels(v.Text(), false, baseWidth, emPixels, exPixels, 0);
      } else {
        out = IntOr(v, 0);
      }
      break;
    case piPaddingTop: case piPaddingRight: case piPaddingBottom: case piPaddingLeft: case piHeight:
      if (v.IsText()) {
        out = LengthToPixels(v.Text(), false, p == piHeight ? baseHeight : baseWidth, emPixels, exPixels, 0);
        // A percentage height includes borders and padding, so these are taken off: 50% of 400
        // with 2 + 2 of border and 10 + 10 of padding leaves 200 - 24 = 176. The four slots are
        // filled by this same loop, so their properties must come before piHeight in the
        // numbering.
        if (p == piHeight && v.Text().find('%') != std::string::npos)
          out -= m[BorderTopWidthIdx] + m[BorderBottomWidthIdx] + m[PaddingTopIdx] + m[PaddingBottomIdx];
      } else {
        out = IntOr(v, 0);
      }
      break;
    case piBorderTopWidth: case piBorderRightWidth: case piBorderBottomWidth: case piBorderLeftWidth: {
      // The style of a side stands eight slots after its width and is an integer once GetBoxValues
      // has run. No style means no border, whatever the width says.
      const TPropValue& style = values[static_cast<size_t>(p - 8 + 8)];
      if (!style.IsInt() || style.Int() == 0) out = 0;
      else if (v.IsText()) {
        const std::string& t = v.Text();
        out = t == "thin" ? 2 : t == "medium" ? 4 : t == "thick" ? 6
                                                               : LengthToPixels(t, false, baseWidth, emPixels, exPixels, 4);
      } else {
        out = IntOr(v, 4);
      }
      break;
    }
    case piWidth: case piTop: case piLeft:
      // "auto" has no number and no known unit, so LengthToPixels hands back AutoLength. Only the
      // width adds to autoCount, though top and left can be automatic too.
      if (v.IsText()) out = LengthToPixels(v.Text(), false, baseWidth, emPixels, exPixels, AutoLength);
      else out = IntOr(v, AutoLength);
      if (p == piWidth && out == AutoLength) ++autoCount;
      break;
    default:
      if (v.IsText()) out = LengthToPixels(v.Text(), false, baseWidth, emPixels, exPixels, 0);
      else out = IntOr(v, 0);
      break;
    }
  }
}

void GetVerticalMargins(const TBoxValues& values, int base, int emPixels, int exPixels, TMarginArray& m,
                        bool& topIsParagraph, bool& bottomIsParagraph) {
  topIsParagraph = bottomIsParagraph = false;
  auto one = [&](int idx, bool& isParagraph) {
    const TPropValue& v = values[static_cast<size_t>(idx)];
    int& out = m[static_cast<size_t>(idx)];
    if (v.IsText()) out = LengthToPixels(v.Text(), false, base, emPixels, exPixels, 0);
    else if (v.IsInt() && v.Int() == ParagraphSpace) {
      // Paragraph space is 14 pixels whatever the font, and the flag tells the caller that the
      // figure came from the marker rather than from a given length.
      out = 14;
      isParagraph = true;
    } else if (v.IsInt() && v.Int() != NotSet) out = v.Int();
    else out = 0;
  };
  one(MarginTopIdx, topIsParagraph);
  one(MarginBottomIdx, bottomIsParagraph);
}

// With base -100 a percentage comes out negated instead of resolved: "10%" gives -100 * 10 / 100 =
// -10. A padding that is not set becomes -1.
void ResolveCellPadding(const TBoxValues& values, int emPixels, int exPixels, TMarginArray& m) {
  for (int i = PaddingTopIdx; i <= PaddingLeftIdx; ++i) {
    const TPropValue& v = values[static_cast<size_t>(i)];
    m[static_cast<size_t>(i)] = v.IsText() ? LengthToPixels(v.Text(), false, -100, emPixels, exPixels, 0) : IntOr(v, -1);
  }
}

// Resolves only margins, width and height; the other slots of m keep what they had. A value not
// set stays NotSet instead of 0, and text that is no length, such as "auto", gives AutoLength for
// a size and 0 for a margin.
void ResolveInlineMetrics(const TBoxValues& values, int base, TMarginArray& m, int emPixels, int exPixels) {
  for (int i : {static_cast<int>(MarginTopIdx), static_cast<int>(MarginRightIdx), static_cast<int>(MarginBottomIdx),
                static_cast<int>(MarginLeftIdx), static_cast<int>(WidthIdx), static_cast<int>(HeightIdx)}) {
    const TPropValue& v = values[static_cast<size_t>(i)];
    bool size = i == WidthIdx || i == HeightIdx;
    m[static_cast<size_t>(i)] = v.IsText() ? LengthToPixels(v.Text(), false, base, emPixels, exPixels, size ? AutoLength : 0)
                                           : IntOr(v, NotSet);
  }
}

// pos[0] is the horizontal place and pos[1] the vertical. Kind tells how it was given: 0 top, 1
// centre, 2 bottom, 3 left, 4 right, 5 a percentage, 6 a length in pixels; Value is set for the
// last two.
void GetBackgroundPosition(const TProperties& props, int emPixels, int exPixels, BackgroundPosition& pos) {
  pos = BackgroundPosition();
  const TPropValue& v = props.Props[piBackgroundPosition];
  if (v.IsText()) {
    std::string t = Trim(v.Text());
    std::vector<std::string> words;
    size_t sp = t.find(' ');
    words.push_back(t.substr(0, sp));
    if (sp != std::string::npos) words.push_back(Trim(t.substr(sp + 1)));
    // k is the axis the next word belongs to, counted from 1. Keywords that name their axis
    // correct it, so either order works: "top left" and "left top" end the same.
    int k = 1;
    for (const std::string& w : words) {
      TBackgroundPosRec& rec = pos[static_cast<size_t>(k - 1)];
      rec.Kind = 6;
      bool keyword = true;
      if (w == "center") rec.Kind = 1;
      else if (w == "left" || w == "right") {
        // A horizontal word in second place means the first word was the vertical one: for "center
        // right" the centre moves to pos[1] and right takes pos[0].
        if (k == 2) pos[1] = pos[0];
        pos[0].Kind = w == "left" ? 3 : 4;
      } else if (w == "top" || w == "bottom") {
        pos[1].Kind = w == "top" ? 0 : 2;
        // The word went to the vertical axis, so the increment below brings k back to 1 and the
        // next word fills pos[0].
        if (k == 1) k = 0;
      } else {
        keyword = false;
        if (w.find('%') != std::string::npos) rec.Kind = 5;
      }
      // With base 100 a percentage keeps its own figure: "30%" gives 30, to be read with Kind 5.
      if (!keyword) rec.Value = LengthToPixels(w, false, 100, emPixels, exPixels, 0);
      ++k;
    }
    // A single word centres the other axis: after "left" k is 2 and pos[1] is centred, after "top"
    // k is 1 and pos[0] is.
    if (words.size() == 1) {
      if (k == 2) pos[1].Kind = 1;
      else pos[0].Kind = 1;
    }
  } else {
    pos[0].Kind = pos[1].Kind = 6;
  }
  const std::string_view rep = props.TextValue(piBackgroundRepeat);
  pos[0].Repeat = pos[1].Repeat = true;
  if (rep == "no-repeat") pos[0].Repeat = pos[1].Repeat = false;
  else if (rep == "repeat-x") pos[1].Repeat = false;
  else if (rep == "repeat-y") pos[0].Repeat = false;
  bool fixed = Trim(props.TextValue(piBackgroundAttachment)) == "fixed";
  pos[0].Fixed = pos[1].Fixed = fixed;
}

// ---- Font families ----------------------------------------------------------------------

namespace {
// Family lists already resolved, for the measurer that resolved them: asking
// the system for its fonts is slow and pages repeat a few lists.
struct {
  int Generation = -1;
  std::vector<std::pair<std::string, std::string>> Lists;
} GFamilyCache;
std::string ResolveFamilyList(std::string_view familyList, ITextMeasurer& m);
} // namespace

std::string FirstInstalledFamily(std::string_view familyList) {
  ITextMeasurer& m = HtMeasurer();
  // Which fonts are installed is the measurer's answer, so a new measurer voids the lists kept.
  if (GFamilyCache.Generation != HtMeasurerGeneration()) {
    GFamilyCache.Generation = HtMeasurerGeneration();
    GFamilyCache.Lists.clear();
  }
  for (const auto& entry : GFamilyCache.Lists)
    if (entry.first == familyList) return entry.second;
  std::string family = ResolveFamilyList(familyList, m);
  // At most 64 lists are kept, and the one added first goes. An empty result is kept as well, so a
  // list without an installed family is not resolved again each time.
  if (GFamilyCache.Lists.size() >= 64) GFamilyCache.Lists.erase(GFamilyCache.Lists.begin());
  GFamilyCache.Lists.emplace_back(std::string(familyList), family);
  return family;
}

namespace {
std::string ResolveFamilyList(std::string_view familyList, ITextMeasurer& m) {
  std::string list(familyList);
  while (!list.empty()) {
    size_t comma = list.find(',');
    std::string name = Trim(list.substr(0, comma));
    list = comma == std::string::npos ? std::string() : list.substr(comma + 1);
    // Generic names are replaced before the quotes come off, so a quoted "serif" is looked up as a
    // font of that name.
    if (SameText(name, "serif")) name = "Times New Roman";
    else if (SameText(name, "monospace")) name = "Courier New";
    else if (SameText(name, "sans-serif")) name = "Arial";
    else if (SameText(name, "cursive")) name = "Lucida Handwriting";
    if (!name.empty() && (name.back() == '"' || name.back() == '\'')) name.pop_back();
    if (!name.empty() && (name.front() == '"' || name.front() == '\'')) name.erase(0, 1);
    if (!name.empty() && m.FontInstalled(name)) return name;
  }
  return std::string();
}
} // namespace

// ---- Font runs ------------------------------------------------------------------------------

TFontObj::TFontObj(TSection* section, int startIndex, std::unique_ptr<TMyFont> font)
    : OwnerSection(section), StartIndex(startIndex), RunFont(std::move(font)) {
  ComputeMetrics();
}

// The copy has a font of its own but no LinkFonts; for a link it takes the look of variant 0,
// neither visited nor under the mouse, even when the source currently shows another.
std::unique_ptr<TFontObj> TFontObj::Duplicate(TSection* section, const TFontObj& source) {
  auto obj = std::make_unique<TFontObj>(section, source.StartIndex, std::make_unique<TMyFont>(*source.RunFont));
  obj->ScriptShift = source.ScriptShift;
  obj->TitleText = source.TitleText;
  if (source.LinkFonts) obj->UseFontInfo(source.LinkFonts->Ar[0]);
  obj->LinkTarget = source.LinkTarget;
  return obj;
}

// Copies the font's measures into the run, so each method that changes RunFont has to end with it;
// otherwise the run would keep the height and descent of the font before.
void TFontObj::ComputeMetrics() {
  RunHeight = RunFont->TmHeight + RunFont->TmExternalLeading;
  TmHeight = RunFont->TmHeight;
  TmMaxCharWidth = RunFont->TmMaxCharWidth;
  RunDescent = RunFont->TmDescent;
  ItalicOverhang = (RunFont->Style & fsItalic) ? TmHeight / 10 : 0;
  RunFont->CharSet = RunFont->TmCharSet;
}

void TFontObj::EnsureLinkVariants() {
  if (!LinkFonts) LinkFonts = std::make_unique<TFontInfoArray>();
}

void TFontObj::SwapFont(std::unique_ptr<TMyFont> font) {
  RunFont = std::move(font);
  ComputeMetrics();
}

// Writes into the font object already held, so pointers given out by FontAt stay valid, whereas
// SwapFont frees the old object.
void TFontObj::TakeFont(const TMyFont& font) {
  *RunFont = font;
  ComputeMetrics();
}

void TFontObj::UseFontInfo(const ThtFontInfo& info) {
  RunFont->Name = info.Name;
  RunFont->Size = info.Size;
  RunFont->Height = FontHeightOfSize(info.Size, PixelsPerInch());
  RunFont->Style = info.Style;
  RunFont->BGColor = info.BGColor;
  RunFont->Color = info.Color;
  RunFont->CharSet = info.CharSet;
  ComputeMetrics();
}

void TFontObj::ApplyVariant() {
  if (!LinkFonts) return;
  // Visited counts 1 and under the mouse 2, so a visited link under the mouse uses entry 3; the
  // array must be filled in that order.
  int index = (WasVisited ? 1 : 0) + (UnderMouse ? 2 : 0);
  UseFontInfo(LinkFonts->Ar[static_cast<size_t>(index)]);
}

void TFontObj::MarkVisited(bool value) {
  if (value == WasVisited) return;
  WasVisited = value;
  ApplyVariant();
}

void TFontObj::MarkUnderMouse(bool value) {
  if (value == UnderMouse) return;
  UnderMouse = value;
  ApplyVariant();
}

// Marks the whole link, not just this run. The runs of a link must stand side by side in linkList,
// since the walk to each side ends at the first other LinkNumber. A run that is not in the list
// changes alone.
void TFontObj::MarkLinkUnderMouse(std::vector<TFontObj*>& linkList, bool value) {
  MarkUnderMouse(value);
  auto self = std::find(linkList.begin(), linkList.end(), this);
  if (self == linkList.end()) return;
  for (auto it = self + 1; it != linkList.end() && (*it)->LinkTarget.LinkNumber == LinkTarget.LinkNumber; ++it)
    (*it)->MarkUnderMouse(value);
  for (auto it = self; it != linkList.begin() && (*(it - 1))->LinkTarget.LinkNumber == LinkTarget.LinkNumber; --it)
    (*(it - 1))->MarkUnderMouse(value);
}

std::unique_ptr<TFontList> TFontList::Duplicate(TSection* section, const TFontList& source) {
  auto list = std::make_unique<TFontList>();
  for (const auto& run : source) list->Add(TFontObj::Duplicate(section, *run));
  return list;
}

// Runs must be in ascending order of StartIndex: with starts 0, 5 and 9, position 7 gives run 1,
// since the loop ends at 9. Only an empty list gives null, with index -1.
TFontObj* TFontList::RunAt(int posn, int& index) const {
  index = -1;
  TFontObj* found = nullptr;
  for (int i = 0; i < Count(); ++i) {
    if (Items(i)->StartIndex > posn) break;
    found = Items(i);
    index = i;
  }
  if (!found && Count() > 0) {
    index = Count() - 1;
    found = Last();
  }
  return found;
}

TMyFont* TFontList::FontAt(int posn, int& overhang) const {
  int index = 0;
  TFontObj* run = RunAt(posn, index);
  overhang = run ? run->ItalicOverhang : 0;
  return run ? run->RunFont.get() : nullptr;
}

// With starts 0 and 5, position 3 gives 2; in the last run the count goes up to leng.
int TFontList::RunLengthAt(int posn, int leng) const {
  for (int i = 0; i < Count(); ++i)
    if (Items(i)->StartIndex > posn) return Items(i)->StartIndex - posn;
  return leng - posn;
}

// Brings the run starts in line after the character at n has been removed. Starts 0, 5, 6 with n =
// 5 become 0, 5, 5; the middle run is then empty and goes.
void TFontList::ShiftAfterDeletion(int n, std::vector<TFontObj*>* linkRuns) {
  for (int i = 0; i < Count(); ++i)
    if (Items(i)->StartIndex > n) --Items(i)->StartIndex;
  // Backwards, so that a Delete does not shift the runs still to be looked at. Of two equal starts
  // the earlier run is the empty one.
  for (int i = Count() - 2; i >= 0; --i)
    if (Items(i)->StartIndex == Items(i + 1)->StartIndex) {
      // linkRuns holds plain pointers, so the run has to leave it before Delete frees it.
      if (linkRuns) linkRuns->erase(std::remove(linkRuns->begin(), linkRuns->end(), Items(i)), linkRuns->end());
      Delete(i);
    }
}
