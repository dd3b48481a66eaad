/*
 * Computes an HTML element's style by laying rules over values taken from its parent, and answers
 * typed questions about the result. TStyleList keeps the rules sorted by selector key;
 * BuildDefaultSheet fills it, then AddRuleProperty adds style sheet declarations. For an element,
 * InheritFrom takes the parent's values, ApplyStyles lays matching rules on top, and
 * SetFromAttribute fills only what is still unassigned. ElementFont then measures the font, which
 * also sets the em and ex sizes that the length getters use. Rules and elements share the type
 * TProperties, so a length of NotSet marks what a rule leaves alone.
 */
#include "html/HtStyles.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "html/HtSymbols.h"
#include "platform/rtl/SysUtils.h"

// Values are compared with literals of known length: the comparisons run
// for every element of a page, and a plain literal's length is counted each
// time.
using namespace std::string_view_literals;

// ---- Property table ---------------------------------------------------------------

namespace {

// The position of a name is its property index: FindPropertyIndex returns it and callers use it as
// a pi constant, so table and constants must keep the same order. IsLength and ApplyRule also rely
// on ranges within it.
const char* const PropertyNames[PropertyCount] = {
    "font-family", "font-size", "font-style", "font-weight", "text-align", "text-decoration",
    "border-style", "color", "background-color", "border-color", "margin-top", "margin-right",
    "margin-bottom", "margin-left", "padding-top", "padding-right", "padding-bottom", "padding-left",
    "border-top-width", "border-right-width", "border-bottom-width", "border-left-width",
    "border-top-color", "border-right-color", "border-bottom-color", "border-left-color",
    "border-top-style", "border-right-style", "border-bottom-style", "border-left-style", "width",
    "height", "top", "left", "visibility", "line-height", "background-image", "background-position",
    "background-repeat", "background-attachment", "vertical-align", "position", "z-index",
    "list-style-type", "list-style-image", "float", "clear", "text-indent", "page-break-before",
    "page-break-after", "page-break-inside", "text-transform", "font-variant", "display"};

// Names the properties InheritFrom copies from a parent that is not a span. Of the rest, those in
// the IsLength range are reset to NotSet and the others keep what the object already held.
bool IsInherited(int i) {
  switch (i) {
  case piFontFamily: case piFontSize: case piFontStyle: case piFontWeight: case piTextAlign:
  case piTextDecoration: case piColor: case piVisibility: case piLineHeight: case piVerticalAlign:
  case piZIndex: case piListStyleType: case piListStyleImage: case piTextIndent: case piTextTransform:
  case piFontVariant:
    return true;
  default:
    return false;
  }
}

// Covers one unbroken run of indices, so besides margins, padding and sizes it takes in the
// colours and styles of the single border sides.
bool IsLength(int i) { return i >= piMarginTop && i <= piLeft; }

int GSerial = 0;

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

bool Contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

// Orders keys without regard to ASCII case and puts a key before any longer one it begins. Bytes
// are compared unsigned, so those above 127 sort after ASCII. A blank sorts before letters, which
// gives the order "p", "p 11pre", "pre".
int CompareKeys(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

} // namespace

const char* PropertyName(int index) { return index >= 0 && index < PropertyCount ? PropertyNames[index] : ""; }

bool FindPropertyIndex(std::string_view name, int& index) {
  static const THtNameIndex names(PropertyNames, PropertyCount);
  const int i = names.Find(name);
  if (i < 0) return false;
  index = i;
  return true;
}

std::string TPropValue::ToString() const {
  switch (FKind) {
  case pvText: return FText;
  case pvInt: return std::to_string(FInt);
  case pvFloat: {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", FFloat);
    return buf;
  }
  default: return std::string();
  }
}

// ---- TProperties ----------------------------------------------------------------------

double DefaultPointSize = 12.0;

TProperties::TProperties() : Serial(++GSerial) {
  // Lengths start as NotSet so that a fresh object used as a rule changes no margin or size it was
  // not given: ApplyRule passes over that value.
  for (int i = piMarginTop; i <= piLeft; ++i) Props[static_cast<size_t>(i)].SetInt(NotSet);
  Props[piZIndex].SetInt(0);
}

TProperties::~TProperties() = default;

void TProperties::InitFromDefault(const TProperties& defaultRule) {
  CopyValues(defaultRule);
  SetCharSet(defaultRule.CharSet);
  Tag = "default";
}

// Prepares an element before ApplyStyles runs. Assigned flags are not taken over, so an inherited
// value does not block SetFromAttribute. The em size is only the parent's until ElementFont
// measures this element's own font.
void TProperties::InheritFrom(const TProperties& parent) {
  if (parent.Tag == "span") {
    Props = parent.Props;
  } else {
    for (int i = 0; i < PropertyCount; ++i) {
      if (IsInherited(i))
        Props[static_cast<size_t>(i)] = parent.Props[static_cast<size_t>(i)];
      else if (IsLength(i))
        Props[static_cast<size_t>(i)].SetInt(NotSet);
    }
  }
  TextBackground = parent.TextBackground;
  CharSet = parent.CharSet;
  CodePage = parent.CodePage;
  Title = parent.Title;
  EmPixels = parent.EmPixels;
  ExPixels = EmPixels / 2;
  HasLinkFonts = parent.HasLinkFonts;
  if (HasLinkFonts && parent.LinkFonts) {
    // Each element has its own array, so that ApplyRule can alter the link fonts here and leave
    // the parent's as they are.
    if (!LinkFonts) LinkFonts = std::make_unique<TFontInfoArray>();
    LinkFonts->Assign(*parent.LinkFonts);
  }
}

namespace {

struct TSimpleSelector {
  std::string_view Tag, Class, ID, Pseudo;
};

// At most ten simple selectors; the leading digits of the second removed.
int SplitSelectorKey(std::string_view key, TSimpleSelector* out) {
  // The array needs room for ten entries, and their views point into key, which must outlive them.
  // "p 11pre" gives two selectors, with the tags "p" and "pre"; the digits stay in the stored key
  // and so affect only the order in which rules apply.
  int n = 0;
  while (n < 10) {
    std::string_view part;
    size_t blank = key.find(' ');
    if (n == 9 || blank == std::string_view::npos) {
      part = key;
      key = std::string_view();
    } else {
      part = key.substr(0, blank);
      key = key.substr(blank + 1);
    }
    if (n == 1)
      while (!part.empty() && part[0] >= '0' && part[0] <= '9') part.remove_prefix(1);
    TSimpleSelector& s = out[n];
    s = TSimpleSelector();
    // Parts are cut from the back, the reverse of how ApplyStyles joins them: "a.nav#top:hover"
    // loses ":hover", then "#top", then ".nav", and the tag remains. Another order would leave one
    // part inside another.
    size_t p = part.find(':');
    if (p != std::string_view::npos) {
      s.Pseudo = part.substr(p + 1);
      part = part.substr(0, p);
    }
    p = part.find('#');
    if (p != std::string_view::npos) {
      s.ID = part.substr(p + 1);
      part = part.substr(0, p);
    }
    p = part.find('.');
    if (p != std::string_view::npos) {
      s.Class = part.substr(p + 1);
      part = part.substr(0, p);
    }
    s.Tag = part;
    ++n;
    if (key.empty()) break;
    // A trailing blank ends the key (descendant keys end in one).
  }
  return n;
}

bool Matches(const TSimpleSelector& s, const TProperties& p) {
  return (s.Tag.empty() || s.Tag == p.Tag) && (s.Class.empty() || s.Class == p.Class) &&
         (s.ID.empty() || s.ID == p.ID) && (s.Pseudo.empty() || s.Pseudo == p.Pseudo);
}

// Takes the names as arguments because the element's own Tag, Class, ID and Pseudo are set only
// after its rules have been applied. A part the selector leaves out matches anything.
bool MatchesElement(const TSimpleSelector& s, const std::string& tag, const std::string& cls,
                    const std::string& id, const std::string& pseudo) {
  return (s.Tag.empty() || s.Tag == tag) && (s.Class.empty() || s.Class == cls) &&
         (s.ID.empty() || s.ID == id) && (s.Pseudo.empty() || s.Pseudo == pseudo);
}

} // namespace

// Each ApplyRule overwrites what came before, so the order of the calls decides which rule wins:
// keys for the element alone first, descendant keys next, the style attribute last. stackIndex is
// the element's own place in the stack; without a stack, descendant rules do not apply.
void TProperties::ApplyStyles(TStyleList& styles, const std::string& tag, const std::string& cls,
                              const std::string& id, const std::string& pseudo, const std::string& title,
                              TProperties* inlineStyle, TPropStack* stack, int stackIndex) {
  // This refers to Props itself, so the base size must be read before any rule overwrites it.
  // Relative sizes count from the parent's size, not from one set by an earlier rule.
  const TPropValue& inheritedSize = Props[piFontSize];
  double baseSize = inheritedSize.IsFloat() && inheritedSize.Float() > 0 ? inheritedSize.Float() : DefaultPointSize;
  // BuildLinkFonts lays these two states over the link's inherited values, which already reflect
  // the plain tag and class rules. Applying those again would undo the colours of "::hover" or
  // "::visited".
  bool notHoverVisited = pseudo != "hover"sv && pseudo != "visited"sv;

  auto applyRulesFor = [&](const std::string& key) {
    bool found = false;
    int i = styles.Find(key, found);
    if (!found) return;
    ApplyRule(*styles.Rule(i));
    // Find gives the first of equal keys and AddObject keeps those in the order written, so the
    // later rule wins.
    for (++i; i < styles.Count() && styles.Key(i) == key; ++i) ApplyRule(*styles.Rule(i));
  };

  if (tag == "a"sv && !pseudo.empty()) applyRulesFor("::" + pseudo);
  if (notHoverVisited) applyRulesFor(tag);
  if (!pseudo.empty()) applyRulesFor(":" + pseudo);
  if (!cls.empty() && notHoverVisited) {
    applyRulesFor("." + cls);
    applyRulesFor(tag + "." + cls);
  }
  if (!pseudo.empty()) applyRulesFor(tag + ":" + pseudo);
  if (!cls.empty() && !pseudo.empty()) {
    applyRulesFor("." + cls + ":" + pseudo);
    applyRulesFor(tag + "." + cls + ":" + pseudo);
  }
  if (!id.empty()) {
    applyRulesFor("#" + id);
    applyRulesFor(tag + "#" + id);
    if (!cls.empty()) applyRulesFor("." + cls + "#" + id);
    if (!pseudo.empty()) {
      applyRulesFor("#" + id + ":" + pseudo);
      applyRulesFor(tag + "#" + id + ":" + pseudo);
    }
    if (!cls.empty()) applyRulesFor(tag + "." + cls + "#" + id);
    applyRulesFor("." + cls + "#" + id + ":" + pseudo);
    applyRulesFor(tag + "." + cls + "#" + id + ":" + pseudo);
  }

  // Descendant rules: keys of several simple selectors, the element first.
  auto contextualPass = [&](const std::string& prefix) {
    bool found = false;
    TSimpleSelector sel[10];
    // Keys that begin with prefix follow the position Find returns, and the first that does not
    // ends the pass. Keys of one selector turn up here too and are skipped, having been applied
    // above.
    for (int i = styles.Find(prefix, found); i < styles.Count(); ++i) {
      const std::string& key = styles.Key(i);
      if (!StartsWith(key, prefix)) break;
      int n = SplitSelectorKey(key, sel);
      bool related = sel[0].Tag == tag || sel[0].Class == cls || sel[0].Pseudo == pseudo;
      if (!related) break;
      if (n < 2 || !stack || !MatchesElement(sel[0], tag, cls, id, pseudo)) continue;
      int k = 1;
      // The second selector is looked for upward from the parent, and each later one above the
      // match before it, so other elements may lie between. Entry 0 is not looked at. For "p
      // 11pre", one pre among the entries is enough.
      for (int a = stackIndex - 1; a >= 1; --a) {
        // Counts ancestor tests over all elements that use this list, and Clear refills it. This
        // bounds the time spent on many descendant rules and deep nesting; once it is used up, the
        // remaining descendant rules are passed over.
        if (--styles.ContextualBudget < 0) return;
        if (Matches(sel[k], *stack->Entry(a)) && ++k == n) {
          ApplyRule(*styles.Rule(i));
          break;
        }
      }
    }
  };
  // Only keys of several selectors can apply; most elements have none.
  if (styles.HasContextualKeys(tag)) contextualPass(tag);
  if (styles.HasContextualKeys("." + cls)) contextualPass("." + cls);
  if (styles.HasContextualKeys(":" + pseudo)) contextualPass(":" + pseudo);

  if (inlineStyle) ApplyRule(*inlineStyle);

  // Only the size that won is resolved, and only once: a "0.833em" replaced by a later "75%"
  // leaves no trace in the result. A size that is already a number stays as it is.
  if (Props[piFontSize].IsText())
    Props[piFontSize] = TPropValue::OfFloat(FontSizeToPoints(Props[piFontSize].Text(), baseSize));

  Tag = tag;
  Class = cls;
  ID = id;
  Pseudo = pseudo;
  InlineStyle = inlineStyle;
  if (!title.empty()) Title = title;

  if (pseudo == "link"sv) {
    if (!LinkFonts) LinkFonts = std::make_unique<TFontInfoArray>();
    // HasLinkFonts is raised only afterwards, so that on a first build the temporary state entries
    // copy no link fonts.
    BuildLinkFonts(styles, stack, stackIndex);
    HasLinkFonts = true;
  }
}

namespace {

// Repeats one declaration on the font of one link state, for content inside a link. Values it does
// not recognise leave the font as it was, and so does a family list with nothing installed.
void UpdateLinkFont(ThtFontInfo& f, int index, const TPropValue& v) {
  switch (index) {
  case piFontFamily: {
    std::string family = FirstInstalledFamily(v.ToString());
    if (!family.empty()) f.Name = family;
    break;
  }
  case piFontSize:
    f.Size = v.IsText() ? FontSizeToPoints(v.Text(), f.Size) : v.Float();
    break;
  case piFontStyle: {
    std::string s = v.ToString();
    if (s == "italic" || s == "oblique") f.Style |= fsItalic;
    else if (s == "normal") f.Style &= static_cast<uint8_t>(~fsItalic);
    break;
  }
  case piFontWeight: {
    std::string s = v.ToString();
    if (Contains(s, "bold")) f.Style |= fsBold;
    else if (Contains(s, "normal")) f.Style &= static_cast<uint8_t>(~fsBold);
    else {
      double w = 0;
      if ((v.IsInt() && v.Int() >= 600) || (v.IsText() && ReadDecimal(s, w) && w >= 600)) f.Style |= fsBold;
    }
    break;
  }
  case piTextDecoration: {
    std::string s = v.ToString();
    if (s == "underline") f.Style |= fsUnderline;
    else if (s == "line-through") f.Style |= fsStrikeOut;
    else if (s == "none") f.Style &= static_cast<uint8_t>(~(fsUnderline | fsStrikeOut));
    break;
  }
  case piColor:
    if (v.IsInt()) f.Color = v.Int();
    break;
  case piBackgroundColor:
    if (v.IsInt()) f.BGColor = v.Int();
    break;
  default:
    break;
  }
}

} // namespace

void TProperties::ApplyRule(const TProperties& rule) {
  for (int i = 0; i < PropertyCount; ++i) {
    const TPropValue& v = rule.Props[static_cast<size_t>(i)];
    // A rule object holds a slot for every property, so the ones it does not set must be
    // recognised: empty, or NotSet for a length. Without the second test a rule for colour alone
    // would wipe margins set earlier.
    if (v.IsEmptyOrNull()) continue;
    if (IsLength(i) && v.IsInt() && v.Int() == NotSet) continue;
    Props[static_cast<size_t>(i)] = v;
    // Marks the value as the element's own: SetFromAttribute then yields to it, ReinheritFrom
    // keeps it, and the colour getters report it.
    AssignedFlags[static_cast<size_t>(i)] = true;
    if (HasLinkFonts && LinkFonts &&
        (i <= piFontWeight || i == piTextDecoration || i == piColor || i == piBackgroundColor))
      for (ThtFontInfo& f : LinkFonts->Ar) UpdateLinkFont(f, i, v);
  }
}

void TProperties::SetFromAttribute(const TPropValue& value, int index) {
  // Attributes rank below rules, so rules must be applied first. Of two attributes for one
  // property the first wins, as storing it sets the flag.
  if (AssignedFlags[static_cast<size_t>(index)]) return;
  Props[static_cast<size_t>(index)] = value;
  AssignedFlags[static_cast<size_t>(index)] = true;
  if (HasLinkFonts && LinkFonts && (index == piFontFamily || index == piFontSize || index == piColor))
    for (ThtFontInfo& f : LinkFonts->Ar) {
      if (index == piFontFamily) f.Name = value.ToString();
      else if (index == piFontSize) f.Size = value.Float();
      else if (value.IsInt()) f.Color = value.Int();
    }
}

// Takes the parent's current values without running the cascade again: each property without an
// assigned flag is copied. The font measured from the old values is dropped, for ElementFont to
// rebuild on the next call.
void TProperties::ReinheritFrom(const TProperties& parent, TStyleList& styles, TPropStack* stack, int stackIndex) {
  for (int i = 0; i < PropertyCount; ++i)
    if (!AssignedFlags[static_cast<size_t>(i)]) Props[static_cast<size_t>(i)] = parent.Props[static_cast<size_t>(i)];
  CachedFont.reset();
  if (LinkFonts) {
    // Inside a link the parent's fonts are taken over, an element that is no longer inside one
    // loses its own, and a link itself has them built anew.
    if (parent.LinkFonts && parent.HasLinkFonts) {
      LinkFonts->Assign(*parent.LinkFonts);
    } else if (Pseudo != "link") {
      LinkFonts.reset();
      HasLinkFonts = false;
    } else {
      BuildLinkFonts(styles, stack, stackIndex);
    }
  }
}

namespace {

// Stores one declaration value as the style model keeps it. False when
// nothing was stored.
bool StoreValue(TProperties& p, int index, const std::string& value) {
  auto& props = p.Props;
  TColor c = 0;
  switch (index) {
  case piColor:
    if (!ParseColor(value, false, c)) return false;
    props[piColor] = TPropValue::OfInt(c);
    return true;
  case piBackgroundColor:
    // Unlike the other colours, a background that cannot be parsed is still stored, as clNone, and
    // counts as a success.
    props[piBackgroundColor] = TPropValue::OfInt(ParseColor(value, false, c) ? c : clNone);
    return true;
  case piBorderColor:
    if (!ParseColor(value, false, c)) return false;
    // The shorthand also fills the four sides, so a side declared later overrides it and one
    // declared earlier is overwritten.
    for (int i : {piBorderColor, piBorderTopColor, piBorderRightColor, piBorderBottomColor, piBorderLeftColor})
      props[static_cast<size_t>(i)] = TPropValue::OfInt(c);
    return true;
  case piBorderTopColor: case piBorderRightColor: case piBorderBottomColor: case piBorderLeftColor:
    if (!ParseColor(value, false, c)) return false;
    props[static_cast<size_t>(index)] = TPropValue::OfInt(c);
    return true;
  case piBorderStyle:
    for (int i : {piBorderStyle, piBorderTopStyle, piBorderRightStyle, piBorderBottomStyle, piBorderLeftStyle})
      props[static_cast<size_t>(i)] = TPropValue::OfText(value);
    return true;
  case piBorderTopStyle: case piBorderRightStyle: case piBorderBottomStyle: case piBorderLeftStyle:
    props[static_cast<size_t>(index)] = TPropValue::OfText(value);
    // GetBorderStyle reads only piBorderStyle, so a style given to one side has to reach it.
    // "none" is left out, or switching off one side would switch off the style for the others.
    if (value != "none") props[piBorderStyle] = TPropValue::OfText(value);
    return true;
  case piVisibility:
    if (value == "visible") props[piVisibility] = TPropValue::OfInt(2);
    else if (value == "hidden") props[piVisibility] = TPropValue::OfInt(1);
    else return false;
    return true;
  case piTextTransform:
    props[piTextTransform] = TPropValue::OfInt(value == "uppercase" ? 1 : value == "lowercase" ? 2 : 0);
    return true;
  case piFontVariant:
    if (value != "small-caps" && value != "normal") return false;
    props[piFontVariant] = TPropValue::OfText(value);
    return true;
  default:
    // Everything else stays as written; lengths are worked out later, when the font size they may
    // depend on is known.
    props[static_cast<size_t>(index)] = TPropValue::OfText(value);
    return true;
  }
}

} // namespace

void TProperties::SetByName(std::string_view name, const std::string& value) {
  int index = 0;
  if (FindPropertyIndex(name, index)) SetByIndex(index, value);
}

void TProperties::SetByIndex(int index, const std::string& value) {
  // An unparsable colour stores nothing, as in a style sheet; the inherited
  // colour stays.
  StoreValue(*this, index, value);
}

namespace {
unsigned CodePageOfCharSet(uint8_t cs, unsigned current) {
  switch (cs) {
  case 0: return 1252;
  case 1: return 0;
  case 2: return 0;
  case 77: return 2;
  case 128: return 932;
  case 129: return 949;
  case 130: return 1361;
  case 134: return 936;
  case 136: return 950;
  case 161: return 1253;
  case 162: return 1254;
  case 163: return 1258;
  case 177: return 1255;
  case 178: return 1256;
  case 186: return 1257;
  case 204: return 1251;
  case 222: return 874;
  case 238: return 1250;
  case 255: return 1;
  default: return current;
  }
}
} // namespace

void TProperties::SetCharSet(uint8_t charSet) {
  // This value bypasses the measurer: the fonts get character set 238, but the code page is 28592,
  // where 238 by itself would give 1250.
  if (charSet == 31) {
    CharSet = 238;
    CodePage = 28592;
  } else {
    uint8_t real = HtMeasurer().RealCharSet(charSet);
    // A request for 1 stays 1 for the fonts, while the code page follows the real set: if the
    // measurer answers 204, CharSet is 1 and CodePage is 1251.
    CharSet = charSet == 1 ? 1 : real;
    CodePage = CodePageOfCharSet(real, CodePage);
  }
  if (LinkFonts)
    for (ThtFontInfo& f : LinkFonts->Ar) f.CharSet = CharSet;
}

void TProperties::SetUTF8() {
  CodePage = 65001;
  CharSet = 0;
}

void TProperties::TakeBackgroundColor() {
  const TPropValue& v = Props[piBackgroundColor];
  // Without a background of its own the element keeps the TextBackground that InheritFrom brought,
  // so the colour behind text passes down through such elements.
  if (v.IsInt() && AssignedFlags[piBackgroundColor]) TextBackground = v.Int();
}

// ---- Fonts of an element --------------------------------------------------------------

void TProperties::FillFontInfo(ThtFontInfo& info) const {
  info.BGColor = TextBackground;
  info.Color = Props[piColor].IsInt() ? Props[piColor].Int() : 0;
  uint8_t style = 0;
  const TPropValue& w = Props[piFontWeight];
  double weight = 0;
  // Only a text value can name a style: a number's text never does, and
  // making that text for every element's font was a cost of its own.
  if ((w.IsText() && Contains(w.Text(), "bold")) || (w.IsInt() && w.Int() > 599) ||
      (w.IsText() && ReadDecimal(w.Text(), weight) && weight > 599))
    style |= fsBold;
  const std::string_view fs = TextValue(piFontStyle);
  if (fs == "italic"sv || fs == "oblique"sv) style |= fsItalic;
  const std::string_view deco = TextValue(piTextDecoration);
  if (deco == "underline"sv) style |= fsUnderline;
  else if (deco == "line-through"sv) style |= fsStrikeOut;
  info.Style = style;
  info.Size = Props[piFontSize].Float();
  info.CharSet = CharSet;
  std::string family = FirstInstalledFamily(TextValue(piFontFamily));
  if (!family.empty()) info.Name = family;
}

std::unique_ptr<TMyFont> TProperties::MakeFont() { return std::make_unique<TMyFont>(ElementFont()); }

// The font is built on first use and kept until ReinheritFrom drops it, so a reference must not
// outlive that; MakeFont gives a copy. The call also sets EmPixels and ExPixels, so it has to
// precede GetLineHeight and GetTextIndent if they are to use this element's own em.
const TMyFont& TProperties::ElementFont() {
  if (!CachedFont) {
    auto font = std::make_unique<TMyFont>();
    FillFontInfo(*font);
    if (font->Size <= 0) font->Size = DefaultPointSize;
    ITextMeasurer& m = HtMeasurer();
    font->Height = FontHeightOfSize(font->Size, m.PixelsPerInch());
    uint8_t wanted = font->CharSet;
    // Measuring with set 1 first shows which set the face reports. A face that reports 2 keeps 2
    // whatever was wanted. Otherwise the wanted set returns, and unless that is 1 the metrics are
    // taken again for it.
    font->CharSet = 1;
    THtTextMetrics tm = m.Metrics(*font);
    font->CharSet = tm.CharSet == 2 ? 2 : wanted;
    if (font->CharSet != 1) tm = m.Metrics(*font);
    // The em is the cell height without the leading inside it: a height of 20 with 4 of leading
    // gives 16, and an ex of 8.
    EmPixels = tm.Height - tm.InternalLeading;
    ExPixels = EmPixels / 2;
    font->TmHeight = tm.Height;
    font->TmDescent = tm.Descent;
    font->TmExternalLeading = tm.ExternalLeading;
    font->TmMaxCharWidth = tm.MaxCharWidth;
    font->TmCharSet = tm.CharSet;
    CachedFont = std::move(font);
  }
  return *CachedFont;
}

// Fills the four fonts of a link: 0 plain, 1 visited, 2 hover, 3 hover over visited. Each state is
// a temporary stack entry placed after the link and run through ApplyStyles, so its rules cascade
// like those of a real element.
void TProperties::BuildLinkFonts(TStyleList& styles, TPropStack* stack, int i) {
  if (!LinkFonts) LinkFonts = std::make_unique<TFontInfoArray>();
  // Must come first: FillFontInfo takes BGColor from TextBackground, KeptLinkFonts compares it and
  // the state entries inherit it.
  TakeBackgroundColor();
  // Without the link's place in the stack the states cannot be cascaded, so all four get the plain
  // font.
  if (!stack || i < 0 || i >= stack->Count() || stack->Entry(i) != this) {
    FillFontInfo(LinkFonts->Ar[0]);
    LinkFonts->Ar[1] = LinkFonts->Ar[2] = LinkFonts->Ar[3] = LinkFonts->Ar[0];
    return;
  }
  if (const std::array<ThtFontInfo, 4>* kept = styles.KeptLinkFonts(*this)) {
    LinkFonts->Ar = *kept;
    return;
  }
  FillFontInfo(LinkFonts->Ar[0]);
  auto pushPseudo = [&](int at, int parent, const char* pseudo) {
    auto p = std::make_unique<TProperties>();
    p->InheritFrom(*stack->Entry(parent));
    TProperties* e = stack->Insert(at, std::move(p));
    e->ApplyStyles(styles, Tag, Class, ID, pseudo, Title, InlineStyle, stack, at);
    e->TakeBackgroundColor();
    return e;
  };
  pushPseudo(i + 1, i, "visited")->FillFontInfo(LinkFonts->Ar[1]);
  // The parent here is the visited entry, which must still be in place. Afterwards the later entry
  // is removed first, so that the index of the other one still holds.
  pushPseudo(i + 2, i + 1, "hover")->FillFontInfo(LinkFonts->Ar[3]);
  stack->Remove(i + 2);
  stack->Remove(i + 1);
  pushPseudo(i + 1, i, "hover")->FillFontInfo(LinkFonts->Ar[2]);
  stack->Remove(i + 1);
  styles.KeepLinkFonts(*this, LinkFonts->Ar);
}

void TProperties::CopyLinkFonts(TFontInfoArray& dest) const {
  if (LinkFonts) dest.Assign(*LinkFonts);
}

// ---- Typed views --------------------------------------------------------------------

bool TProperties::GetVerticalAlign(int& align) const {
  // Here, as in GetFloat and GetClear, false means no known keyword and leaves the argument as it
  // was, so a caller can put its default there beforehand.
  const std::string_view s = TextValue(piVerticalAlign);
  if (s == "top"sv || s == "text-top"sv) align = ATop;
  else if (s == "middle"sv) align = AMiddle;
  else if (s == "baseline"sv) align = ABaseline;
  else if (s == "bottom"sv) align = ABottom;
  else if (s == "sub"sv) align = ASub;
  else if (s == "super"sv) align = ASuper;
  else return false;
  return true;
}

bool TProperties::GetFloat(int& align) const {
  const std::string_view s = TextValue(piFloat);
  if (s == "left"sv) align = ALeft;
  else if (s == "right"sv) align = ARight;
  else if (s == "none"sv) align = ANone;
  else return false;
  return true;
}

bool TProperties::GetClear(int& clear) const {
  const std::string_view s = TextValue(piClear);
  if (s == "left"sv) clear = clrLeft;
  else if (s == "right"sv) clear = clrRight;
  else if (s == "both"sv) clear = clrAll;
  else if (s == "none"sv) clear = clrNone;
  else return false;
  return true;
}

int TProperties::GetListStyleType() const {
  // The position in this list is the value returned, so "disc" gives 3 and reordering would change
  // results. Unknown text gives 0, the same as "blank".
  static const char* const names[] = {"blank", "circle", "decimal", "disc", "lower-alpha",
                                      "lower-roman", "none", "square", "upper-alpha", "upper-roman"};
  const std::string_view s = TextValue(piListStyleType);
  for (int i = 0; i < 10; ++i)
    if (s == names[i]) return i;
  return 0;
}

std::string TProperties::GetListStyleImage() const { return UrlFromValue(Props[piListStyleImage]); }

bool TProperties::GetBackgroundImage(std::string& address) const {
  const TPropValue& v = Props[piBackgroundImage];
  if (!v.IsText()) return false;
  // An explicit "none" gives true with an empty address, while false means that no image address
  // was found. A caller can so tell an image switched off from one not named.
  if (v.Text() == "none") {
    address.clear();
    return true;
  }
  address = UrlFromValue(v);
  return !address.empty();
}

int TProperties::GetPosition() const {
  const std::string_view s = TextValue(piPosition);
  return s == "absolute"sv ? 1 : s == "relative"sv ? 2 : 0;
}

int TProperties::GetVisibility() const {
  return Props[piVisibility].IsInt() && Props[piVisibility].Int() == 1 ? 1 : 2;
}

int TProperties::GetZIndex() const {
  const TPropValue& v = Props[piZIndex];
  if (v.IsInt()) return v.Int();
  // Style sheets store the text as written: a whole number, else 0.
  if (!v.IsText()) return 0;
  const std::string& t = v.Text();
  size_t i = !t.empty() && (t[0] == '-' || t[0] == '+') ? 1 : 0;
  // More than six digits give 0, which keeps std::stoi within range, and a sign alone fails here
  // too. "-12" is read as 12 and negated at the end.
  if (i >= t.size() || t.size() - i > 6) return 0;
  for (size_t k = i; k < t.size(); ++k)
    if (t[k] < '0' || t[k] > '9') return 0;
  int n = std::stoi(t.substr(i));
  return t[0] == '-' ? -n : n;
}

bool TProperties::DisplayNone() const { return TextValue(piDisplay) == "none"sv; }

int TProperties::GetLineHeight(int fontHeight) const {
  const TPropValue& v = Props[piLineHeight];
  if (!v.IsText()) return -1;
  double number = 0;
  // A bare number multiplies the font height: 1.5 at a height of 16 gives 24. The result -1 stands
  // for no set height, as with "normal".
  if (ReadDecimal(v.Text(), number)) return std::clamp(RoundToInt(fontHeight * number), -MaxPixels, MaxPixels);
  if (v.Text() == "normal") return -1;
  return LengthToPixels(v.Text(), true, EmPixels, EmPixels, ExPixels, 0);
}

int TProperties::GetTextIndent(bool& isPercent) const {
  isPercent = false;
  const TPropValue& v = Props[piTextIndent];
  if (!v.IsText()) return 0;
  // The flag tells the caller that the result is not in pixels: a percentage is taken of 100 and
  // still has to be applied to a width.
  if (Contains(v.Text(), "%")) {
    isPercent = true;
    return LengthToPixels(v.Text(), true, 100, EmPixels, ExPixels, 0);
  }
  return LengthToPixels(v.Text(), false, 0, EmPixels, EmPixels, 0);
}

int TProperties::GetTextTransform() const {
  return Props[piTextTransform].IsInt() ? Props[piTextTransform].Int() : 0;
}

std::string TProperties::GetFontVariant() const {
  return Props[piFontVariant].IsText() ? Props[piFontVariant].Text() : std::string("normal");
}

void TProperties::GetPageBreaks(bool& before, bool& after, bool& inside) const {
  before = TextValue(piPageBreakBefore) == "always";
  after = TextValue(piPageBreakAfter) == "always";
  inside = TextValue(piPageBreakInside) == "avoid";
}

TColor TProperties::GetBackgroundColor() const {
  const TPropValue& v = Props[piBackgroundColor];
  // The flag leaves out a colour that merely came from the parent, as a span hands on its
  // background. clNone means the element was given none itself.
  return v.IsInt() && AssignedFlags[piBackgroundColor] ? v.Int() : clNone;
}

TColor TProperties::GetOwnColor() const {
  const TPropValue& v = Props[piColor];
  return v.IsInt() && AssignedFlags[piColor] ? v.Int() : clNone;
}

int TProperties::GetBorderStyle() const {
  return Props[piBorderStyle].IsText() ? BorderStyleFromName(Props[piBorderStyle].Text()) : bssNone;
}

// ---- TStyleList -----------------------------------------------------------------------

TStyleList::TStyleList() = default;
TStyleList::~TStyleList() = default;

// For an absent key the result is where it would be inserted, possibly Count(), and ApplyStyles
// relies on that to start at the first longer key. Check found before using the result as a rule
// index.
int TStyleList::Find(std::string_view key, bool& found) const {
  auto it = std::lower_bound(FKeys.begin(), FKeys.end(), key,
                             [](const std::string& a, std::string_view b) { return CompareKeys(a, b) < 0; });
  found = it != FKeys.end() && CompareKeys(*it, key) == 0;
  return static_cast<int>(it - FKeys.begin());
}

bool TStyleList::HasContextualKeys(std::string_view prefix) const {
  auto it = std::lower_bound(FContextualKeys.begin(), FContextualKeys.end(), prefix,
                             [](const std::string& a, std::string_view b) { return CompareKeys(a, b) < 0; });
  // The order ignores case but StartsWith does not, so a key whose beginning differs from prefix
  // only in case is stepped over. The first that differs otherwise ends the search.
  for (; it != FContextualKeys.end(); ++it) {
    if (StartsWith(*it, prefix)) return true;
    if (CompareKeys(std::string_view(*it).substr(0, prefix.size()), prefix) != 0) return false;
  }
  return false;
}

void TStyleList::Clear() {
  RulesChanged();
  ContextualBudget = DefaultContextualBudget;
  FContextualKeys.clear();
  FKeys.clear();
  FRules.clear();
  FSequence = 10;
  DefaultRule = nullptr;
}

TProperties* TStyleList::AddObject(const std::string& key, std::unique_ptr<TProperties> rule) {
  RulesChanged();
  // An equal key goes after the ones already there, so that rules of one
  // key keep the order they were written in.
  auto it = std::upper_bound(FKeys.begin(), FKeys.end(), key,
                             [](const std::string& a, const std::string& b) { return CompareKeys(a, b) < 0; });
  // One position serves both lists: FKeys and FRules must stay parallel, since an index from Find
  // is used to fetch the rule.
  size_t at = static_cast<size_t>(it - FKeys.begin());
  rule->Tag = key;
  if (key.find(' ') != std::string::npos) {
    auto c = std::upper_bound(FContextualKeys.begin(), FContextualKeys.end(), key,
                              [](const std::string& a, const std::string& b) { return CompareKeys(a, b) < 0; });
    FContextualKeys.insert(c, key);
  }
  FKeys.insert(FKeys.begin() + static_cast<ptrdiff_t>(at), key);
  FRules.insert(FRules.begin() + static_cast<ptrdiff_t>(at), std::move(rule));
  // The pointer stays good when more rules are inserted, as only the owning pointers move; Clear
  // ends it. DefaultRule depends on this.
  return FRules[at].get();
}

// Declarations for a known key are merged into its first rule, which keeps its place in the order.
// True means that the property name is known: a value that does not parse, or a new key beyond
// MaxRules, is not stored and still returns true.
bool TStyleList::AddRuleProperty(const std::string& key, std::string_view propertyName, const std::string& value) {
  RulesChanged();
  int index = 0;
  if (!FindPropertyIndex(propertyName, index)) return false;
  bool found = false;
  int at = Find(key, found);
  bool stored = false;
  if (found) {
    ApplyStored(*Rule(at), key, index, value, stored);
  } else if (Count() < MaxRules) {
    auto rule = std::make_unique<TProperties>();
    ApplyStored(*rule, key, index, value, stored);
    AddObject(key, std::move(rule));
  }
  if (HoverHighlightTarget && Contains(key, ":hover")) *HoverHighlightTarget = true;
  // Plain "a" declarations are repeated for the "::link" rule. The second call has a different
  // key, so the recursion goes one level deep.
  if (key == "a") AddRuleProperty("::link", propertyName, value);
  return true;
}

void TStyleList::ApplyStored(TProperties& rule, const std::string& key, int index, const std::string& value,
                             bool& stored) {
  stored = StoreValue(rule, index, value);
  if (stored && index == piColor) {
    // A link colour spreads to the built-in state rules: a red "a:link" also turns "::hover" and
    // "::visited" red, and an "a:visited" colour goes on to "::hover" alone. Rules for "a:hover"
    // still win, since ApplyStyles applies them after the "::" ones.
    if (key == ":link" || key == "a:link") {
      SetPseudoLinkColor("hover", rule.Props[piColor].Int());
      SetPseudoLinkColor("visited", rule.Props[piColor].Int());
    } else if (key == ":visited" || key == "a:visited") {
      SetPseudoLinkColor("hover", rule.Props[piColor].Int());
    }
  }
}

TProperties* TStyleList::AddCopy(const std::string& key, const TProperties& rule) {
  auto copy = std::make_unique<TProperties>();
  copy->CopyValues(rule);
  copy->CharSet = rule.CharSet;
  return AddObject(key, std::move(copy));
}

void TStyleList::SetPseudoLinkColor(const std::string& name, TColor colour) {
  RulesChanged();
  bool found = false;
  int i = Find("::" + name, found);
  if (found) Rule(i)->Props[piColor] = TPropValue::OfInt(colour);
}

const std::array<ThtFontInfo, 4>* TStyleList::KeptLinkFonts(const TProperties& link) const {
  // The states are cascades of the link's own rules over a copy of what it
  // has: equal elements give equal fonts, unless a descendant rule brings
  // in the ancestors or a style attribute its own declarations.
  const TKeptLinkFonts& k = FLinkFonts;
  // Only the fonts of the last link stored are kept. Whatever the states are built from must be
  // compared here, the measurer and default size included; an input added to FillFontInfo or
  // ApplyStyles but not here could give a link the fonts of another.
  if (!k.Valid || link.InlineStyle || k.MeasurerGeneration != HtMeasurerGeneration() ||
      k.DefaultSize != DefaultPointSize)
    return nullptr;
  if (k.Tag != link.Tag || k.Class != link.Class || k.ID != link.ID || k.TextBackground != link.TextBackground ||
      k.CharSet != link.CharSet || k.Props != link.Props)
    return nullptr;
  return &k.Fonts;
}

void TStyleList::KeepLinkFonts(const TProperties& link, const std::array<ThtFontInfo, 4>& fonts) {
  TKeptLinkFonts& k = FLinkFonts;
  // With a descendant rule in play, equal links may differ through their ancestors, so nothing is
  // kept. A link without a class tests for "." alone, and then any descendant key that starts with
  // a class prevents keeping.
  k.Valid = !link.InlineStyle && !HasContextualKeys(link.Tag) && !HasContextualKeys("." + link.Class) &&
            !HasContextualKeys(":visited") && !HasContextualKeys(":hover");
  if (!k.Valid) return;
  k.MeasurerGeneration = HtMeasurerGeneration();
  k.DefaultSize = DefaultPointSize;
  k.Tag = link.Tag;
  k.Class = link.Class;
  k.ID = link.ID;
  k.TextBackground = link.TextBackground;
  k.CharSet = link.CharSet;
  k.Props = link.Props;
  k.Fonts = fonts;
}

void TStyleList::BuildDefaultSheet(const std::string& fontName, const std::string& preFontName, double defFontSize,
                                   TColor defFontColor, TColor defHotSpotColor, TColor defVisitedLinkColor,
                                   TColor defOverLinkColor, bool underlineLinks, uint8_t charSet, int marginHeight,
                                   int marginWidth) {
  // This drops every rule, those from style sheets included, so sheets have to be added after this
  // call. DefaultPointSize is a global, so the new size also reaches elements styled from another
  // list.
  Clear();
  DefaultPointSize = defFontSize;
  using V = TPropValue;
  auto make = [] { return std::make_unique<TProperties>(); };

  auto def = make();
  auto& d = def->Props;
  d[piFontFamily] = V::OfText(fontName);
  d[piFontSize] = V::OfFloat(defFontSize);
  d[piFontStyle] = V::OfText("none");
  d[piFontWeight] = V::OfText("normal");
  d[piTextAlign] = V::OfText("left");
  d[piTextDecoration] = V::OfText("none");
  d[piTextTransform] = V::OfInt(0);
  d[piFontVariant] = V::OfText("normal");
  d[piColor] = V::OfInt(defFontColor);
  d[piMarginTop] = d[piMarginBottom] = V::OfInt(marginHeight);
  d[piMarginLeft] = d[piMarginRight] = V::OfInt(marginWidth);
  d[piVisibility] = V::OfInt(2);
  def->CharSet = charSet;
  DefaultRule = AddObject("default", std::move(def));

  auto link = make();
  link->Props[piColor] = V::OfInt(defHotSpotColor | PaletteBit);
  link->Props[piTextDecoration] = V::OfText(underlineLinks ? "underline" : "none");
  AddObject("::link", std::move(link));
  auto visited = make();
  visited->Props[piColor] = V::OfInt(defVisitedLinkColor | PaletteBit);
  AddObject("::visited", std::move(visited));
  auto hover = make();
  hover->Props[piColor] = V::OfInt(defOverLinkColor | PaletteBit);
  AddObject("::hover", std::move(hover));
  AddObject("null", make());

  auto pre = make();
  pre->Props[piFontFamily] = V::OfText(preFontName);
  // A default of 12 gives 10. As a number it does not depend on the surrounding text, unlike the
  // "0.833em" of code and its copies below.
  pre->Props[piFontSize] = V::OfFloat(defFontSize * 10 / 12);
  pre->Props[piFontStyle] = V::OfText("none");
  pre->Props[piFontWeight] = V::OfText("normal");
  pre->Props[piTextDecoration] = V::OfText("none");
  AddObject("pre", std::move(pre));

  auto p = make();
  p->Props[piMarginTop] = p->Props[piMarginBottom] = V::OfInt(ParagraphSpace);
  AddObject("p", std::move(p));
  auto pInPre = make();
  // The key reads from the element outward: a p inside a pre. The bottom margin stays NotSet in
  // this rule, so the one from "p" remains.
  pInPre->Props[piMarginTop] = V::OfInt(0);
  AddObject("p 11pre", std::move(pInPre));

  auto ul = make();
  ul->Props[piMarginLeft] = V::OfInt(35);
  ul->Props[piMarginTop] = ul->Props[piMarginBottom] = V::OfInt(ParagraphSpace);
  ul->Props[piListStyleType] = V::OfText("blank");
  // The copies are made before the move below, which leaves ul empty; the same holds for the other
  // groups of tags.
  for (const char* k : {"ol", "menu", "dir"}) AddCopy(k, *ul);
  AddObject("ul", std::move(ul));

  auto dl = make();
  dl->Props[piMarginLeft] = dl->Props[piMarginTop] = dl->Props[piMarginBottom] = V::OfInt(0);
  dl->Props[piListStyleType] = V::OfText("none");
  AddObject("dl", std::move(dl));
  auto dd = make();
  dd->Props[piMarginLeft] = V::OfInt(40);
  dd->Props[piMarginTop] = dd->Props[piMarginBottom] = V::OfInt(0);
  AddObject("dd", std::move(dd));
  auto bq = make();
  bq->Props[piMarginLeft] = V::OfInt(35);
  bq->Props[piMarginTop] = V::OfInt(ParagraphSpace);
  bq->Props[piMarginBottom] = V::OfInt(14);
  AddObject("blockquote", std::move(bq));

  auto code = make();
  code->Props[piFontFamily] = V::OfText(preFontName);
  code->Props[piFontSize] = V::OfText("0.833em");
  for (const char* k : {"tt", "kbd", "samp"}) AddCopy(k, *code);
  AddObject("code", std::move(code));

  auto bold = make();
  bold->Props[piFontWeight] = V::OfText("bold");
  for (const char* k : {"strong", "th"}) AddCopy(k, *bold);
  AddObject("b", std::move(bold));

  auto sup = make();
  sup->Props[piFontSize] = V::OfText("75%");
  sup->Props[piVerticalAlign] = V::OfText("super");
  AddObject("sup", std::move(sup));
  auto sub = make();
  sub->Props[piFontSize] = V::OfText("75%");
  sub->Props[piVerticalAlign] = V::OfText("sub");
  AddObject("sub", std::move(sub));
  auto big = make();
  big->Props[piFontSize] = V::OfText("1.25em");
  AddObject("big", std::move(big));
  auto small = make();
  small->Props[piFontSize] = V::OfText("0.75em");
  AddObject("small", std::move(small));
  auto table = make();
  table->Props[piTextAlign] = V::OfText("none");
  AddObject("table", std::move(table));

  auto italic = make();
  italic->Props[piFontStyle] = V::OfText("italic");
  for (const char* k : {"em", "cite", "var", "address"}) AddCopy(k, *italic);
  AddObject("i", std::move(italic));
  auto u = make();
  u->Props[piTextDecoration] = V::OfText("underline");
  AddObject("u", std::move(u));
  auto strike = make();
  strike->Props[piTextDecoration] = V::OfText("line-through");
  AddCopy("strike", *strike);
  AddObject("s", std::move(strike));
  auto center = make();
  center->Props[piTextAlign] = V::OfText("center");
  AddCopy("caption", *center);
  AddObject("center", std::move(center));

  auto input = make();
  input->Props[piFontFamily] = V::OfText("Arial Unicode MS, Arial");
  input->Props[piFontSize] = V::OfText("10pt");
  input->Props[piFontStyle] = V::OfText("none");
  input->Props[piFontWeight] = V::OfText("normal");
  input->Props[piTextAlign] = V::OfText("left");
  input->Props[piTextDecoration] = V::OfText("none");
  input->Props[piColor] = V::OfInt(defFontColor);
  // The copy already belongs to the list, so the font change made through this pointer reaches the
  // stored rule and leaves input as it is.
  TProperties* textarea = AddCopy("textarea", *input);
  textarea->Props[piFontFamily] = V::OfText(preFontName);
  AddCopy("select", *input);
  AddObject("input", std::move(input));

  auto hr = make();
  hr->Props[piMarginLeft] = hr->Props[piMarginRight] = V::OfInt(0);
  hr->Props[piMarginTop] = hr->Props[piMarginBottom] = V::OfInt(10);
  AddObject("hr", std::move(hr));

  static const int headingSizes[6] = {24, 18, 14, 12, 10, 8};
  for (int h = 0; h < 6; ++h) {
    auto head = make();
    // The sizes are given for a default of 12 and scaled: with a default of 10, h1 becomes 20 and
    // h4 becomes 10.
    head->Props[piFontSize] = V::OfFloat(defFontSize * headingSizes[h] / 12);
    head->Props[piMarginTop] = head->Props[piMarginBottom] = V::OfInt(19);
    head->Props[piFontWeight] = V::OfText("bold");
    AddObject("h" + std::to_string(h + 1), std::move(head));
  }
}
