/*
 * Turns CSS text into stored properties, for whole style sheets and for single style attributes.
 * ParseStyleSheet drives a TSheetReader, which pulls characters from the source, collects a rule's
 * selectors as keys and stores its declarations under each key in the style list.
 * ParseStyleAttribute scans a string and writes to one TProperties. Both pass names and values
 * through TShorthands, which breaks properties such as margin or font into single ones and gives
 * them to a store callback, so the expansion need not know where values end up.
 */
#include "html/HtCssParser.h"

#include <functional>
#include <vector>

#include "html/HtShared.h"
#include "html/HtStyles.h"
#include "html/HtUrls.h"
#include "platform/rtl/SysUtils.h"

namespace {

using TStore = std::function<void(const std::string& name, const std::string& value)>;

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// The blank belongs here so that a selector such as "div p" is read as one string; SelectorKey
// splits it later. A comma does not, as it separates selectors.
bool IsSelectorChar(char c) {
  return c == ' ' || c == '#' || c == '-' || c == '.' || c == ':' || c == '_' || IsDigit(c) || IsLetter(c);
}
bool IsPropertyChar(char c) { return c == '-' || IsDigit(c) || IsLetter(c); }
// Either value ends the input; ParseStyleAttribute produces 26 itself once its text is used up.
bool IsEnd(char c) { return c == 0 || c == 26; }

// ExpandFont picks the property by position: 0 and 1 are styles, 2 to 5 weights, 6 the variant,
// the rest sizes. New words must go into the right group and the limits there must follow.
const char* const FontKeywords[16] = {"italic", "oblique", "normal", "bolder", "lighter", "bold", "small-caps",
                                      "larger", "smaller", "xx-small", "x-small", "small", "medium", "large",
                                      "x-large", "xx-large"};
const char* const BorderStyleNames[9] = {"none", "solid", "dashed", "dotted", "double", "groove", "inset", "outset", "ridge"};

std::string RemoveQuotes(const std::string& s) {
  if (s.size() > 1 && (s[0] == '"' || s[0] == '\'') && s.back() == s[0]) return s.substr(1, s.size() - 2);
  return s;
}

// Splits at blanks outside quotes and returns at most n pieces, none of them empty. A slash inside
// a piece starts a new one that keeps the slash: "12px/14px" gives "12px" and "/14px".
std::vector<std::string> SplitValues(const std::string& text, size_t n) {
  std::string t;
  for (char c : Trim(text)) {
    // Dropping blanks after a comma keeps a list in one piece: "arial, helvetica" becomes
    // "arial,helvetica".
    if (c == ' ' && !t.empty() && (t.back() == ' ' || t.back() == ',')) continue;
    t += c;
  }
  std::vector<std::string> pieces;
  std::string cur;
  char quote = 0;
  auto flush = [&] {
    if (!cur.empty()) pieces.push_back(cur);
    cur.clear();
  };
  for (char c : t) {
    if (quote) {
      cur += c;
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
      cur += c;
    } else if (c == ' ') {
      flush();
    } else if (c == '/' && !cur.empty()) {
      flush();
      cur += c;
    } else {
      cur += c;
    }
  }
  flush();
  if (pieces.size() > n) pieces.resize(n);
  return pieces;
}

// Cuts up to seven function values out of text and returns them whole. Callers do this before
// SplitValues, which would break them at blanks and slashes. A group without its closing
// parenthesis stays in text.
std::vector<std::string> ExtractFunctions(std::string& text) {
  std::vector<std::string> groups;
  const char* marker = text.find("url(") != std::string::npos ? "url(" : "rgb(";
  while (groups.size() < 7) {
    size_t start = text.find(marker);
    if (start == std::string::npos) break;
    size_t close = text.find(')', start);
    if (close == std::string::npos) break;
    groups.push_back(text.substr(start, close - start + 1));
    text.erase(start, close - start + 1);
  }
  return groups;
}

// A base containing "://" is joined as a URL. Any other base is a file path put directly in front,
// so it must end with its separator; values with a drive letter or a leading double backslash are
// left without it.
std::string MakeAbsoluteUrl(const std::string& value, const std::string& basePath) {
  std::string a = UrlFromValue(TPropValue::OfText(value));
  if (basePath.find("://") != std::string::npos) {
    if (!IsAbsoluteUrl(a)) a = JoinUrl(basePath, a);
  } else {
    a = UrlToDosPath(a);
    if (!((a.size() > 1 && a[1] == ':') || a.rfind("\\\\", 0) == 0)) a = basePath + a;
  }
  return "url(" + a + ")";
}

// Both constructor arguments are kept as references, so the callback and the base path must
// outlive the object.
class TShorthands {
public:
  TShorthands(const TStore& store, const std::string& basePath) : FStore(store), FBase(basePath) {}

  // True when name was a shorthand and has been expanded.
  bool Expand(const std::string& name, const std::string& v1, const std::string& v2) {
    // Most shorthands take v2, without outer quotes. The font takes v1, because SplitValues needs
    // the quotes to keep a family name such as "courier new" together.
    if (name == "margin") ExpandBox(piMarginTop, v2);
    else if (name == "padding") ExpandBox(piPaddingTop, v2);
    else if (name == "border-width") ExpandBox(piBorderTopWidth, v2);
    else if (name == "border-color") ExpandBox(piBorderTopColor, v2);
    else if (name == "border-style") ExpandBox(piBorderTopStyle, v2);
    else if (name == "border" || name == "border-top" || name == "border-right" || name == "border-bottom" ||
             name == "border-left")
      ExpandBorder(name, v2);
    else if (name == "font") ExpandFont(v1);
    else if (name == "background") ExpandBackground(v2);
    else if (name == "list-style") ExpandListStyle(v2);
    else return false;
    return true;
  }

  void Plain(const std::string& name, const std::string& value) {
    if (!FBase.empty() && value.find("url(") != std::string::npos) FStore(name, MakeAbsoluteUrl(value, FBase));
    else FStore(name, value);
  }

private:
  // first is the index of the top property; right, bottom and left must follow it directly in the
  // property numbering. Missing sides take the opposite side's value: "1px 2px 3px" gives top 1px,
  // right 2px, bottom 3px and left 2px.
  void ExpandBox(int first, const std::string& value) {
    if (value.empty()) return;
    std::vector<std::string> v = SplitValues(value, 4);
    if (v.empty()) return;
    std::string top = v[0], right = v[0], bottom = v[0], left = v[0];
    if (v.size() == 2) right = left = v[1];
    else if (v.size() == 3) {
      right = left = v[1];
      bottom = v[2];
    } else if (v.size() == 4) {
      right = v[1];
      bottom = v[2];
      left = v[3];
    }
    FStore(PropertyName(first), top);
    FStore(PropertyName(first + 1), right);
    FStore(PropertyName(first + 2), bottom);
    FStore(PropertyName(first + 3), left);
  }

  // Sorts the parts by what they look like, whatever their order: a colour, then a style name, and
  // anything else is a width. For "border: 1px solid red" the width goes to four separate
  // properties, while style and colour are stored as border-style and border-color.
  void ExpandBorder(const std::string& name, const std::string& value) {
    std::string rest = value;
    TColor c = 0;
    for (const std::string& g : ExtractFunctions(rest))
      if (ParseColor(g, true, c)) FStore(name + "-color", g);
    for (const std::string& piece : SplitValues(rest, 7)) {
      bool isStyle = false;
      for (const char* s : BorderStyleNames) isStyle |= piece == s;
      if (ParseColor(piece, true, c)) FStore(name + "-color", piece);
      else if (isStyle) FStore(name + "-style", piece);
      else if (name == "border")
        for (const char* w : {"border-top-width", "border-right-width", "border-bottom-width", "border-left-width"})
          FStore(w, piece);
      else FStore(name + "-width", piece);
    }
  }

  void ExpandFont(const std::string& value) {
    for (const std::string& piece : SplitValues(value, 7)) {
      int keyword = -1;
      for (int i = 0; i < 16; ++i)
        if (piece == FontKeywords[i]) keyword = i;
      // SplitValues leaves the slash on the line height, so "bold 12px/14px arial" gives the
      // weight, the size 12px, the line height 14px and the family. Reading piece[0] relies on
      // pieces never being empty.
      if (piece[0] == '/') FStore("line-height", piece.substr(1));
      else if (keyword >= 0)
        FStore(keyword < 2 ? "font-style" : keyword < 6 ? "font-weight" : keyword == 6 ? "font-variant" : "font-size", piece);
      else if (!IsDigit(piece[0])) FStore("font-family", piece);
      else FStore("font-size", piece);
    }
  }

  void ExpandBackground(const std::string& value) {
    std::string rest = value;
    for (const std::string& g : ExtractFunctions(rest)) {
      if (g.find("rgb(") != std::string::npos) FStore("background-color", g);
      else if (g.find("url(") != std::string::npos)
        FStore("background-image", FBase.empty() ? g : MakeAbsoluteUrl(g, FBase));
    }
    std::vector<std::string> left;
    TColor c = 0;
    for (const std::string& piece : SplitValues(rest, 7)) {
      if (ParseColor(piece, true, c)) FStore("background-color", piece);
      else if (piece == "none") FStore("background-image", piece);
      else if (piece.find("repeat") != std::string::npos) FStore("background-repeat", piece);
      else if (piece == "fixed" || piece == "scroll") FStore("background-attachment", piece);
      else left.push_back(piece);
    }
    if (!left.empty()) {
      std::string pos;
      // What no other test claimed is the position, of which the last two pieces count: "no-repeat
      // 10px 20px" leaves 10px and 20px.
      for (size_t i = left.size() >= 2 ? left.size() - 2 : 0; i < left.size(); ++i) pos += left[i] + " ";
      FStore("background-position", pos);
    }
  }

  void ExpandListStyle(const std::string& value) {
    for (const std::string& piece : SplitValues(value, 7)) {
      if (piece.find("url(") != std::string::npos)
        FStore("list-style-image", FBase.empty() ? piece : MakeAbsoluteUrl(piece, FBase));
      else FStore("list-style-type", piece);
    }
  }

  const TStore& FStore;
  const std::string& FBase;
};

// Works with one current character, Cur, and one held back in FPushed. The reading methods leave
// Cur on the first character they did not consume, and the next method starts from there. A "<" or
// an end character stops each of them, so a sheet that breaks off cannot keep a loop running.
class TSheetReader {
public:
  TSheetReader(TStyleList& styles, ICssSource& source, const std::string& basePath)
      : FStyles(styles), FSource(source), FBase(basePath) {}

  char Cur = ' ';

  // Puts the next character outside a comment into Cur, with a carriage return turned into a
  // blank. Recognising a comment takes a second character; when that is not "*", it is held back
  // for the next call and the slash is returned.
  void Next() {
    for (;;) {
      char c;
      if (FPushed) {
        c = FPushed;
        FPushed = 0;
      } else {
        c = FSource.ReadChar();
      }
      if (c == '\r') c = ' ';
      if (c == '/') {
        char n = FSource.ReadChar();
        if (n == '*') {
          char prev = 0;
          for (;;) {
            c = FSource.ReadChar();
            // The end of the sheet counts even inside an unclosed comment.
            if (IsEnd(c) || c == '<') {
              Cur = c;
              return;
            }
            if (prev == '*' && c == '/') break;
            prev = c;
          }
          continue;
        }
        FPushed = n == '\r' ? ' ' : n;
      }
      Cur = c;
      return;
    }
  }
  void PushBack(char c) { FPushed = c; }
  void SkipSpaces() {
    while (Cur == ' ') Next();
  }
  bool AtEnd() const { return IsEnd(Cur); }

  void Run() {
    // The ">" of the STYLE tag, blanks and an opening "<!--". A "<" counts
    // only when a "!" follows it: any other "<" is the sheet's end tag.
    while (Cur == ' ' || Cur == '!' || Cur == '-' || Cur == '>' || (Cur == '<' && (FPushed ? FPushed : FSource.PeekChar()) == '!'))
      Next();
    while (Cur != '<' && !AtEnd()) {
      if (Cur == '@') {
        SkipAtRule();
      } else {
        // The selectors apply to one rule, so they are cleared before the next. Each round gets
        // ahead because ReadSelectors stops at a brace, which ReadDeclarations consumes, or at the
        // end.
        FSelectors.clear();
        ReadSelectors();
        ReadDeclarations();
      }
      while (Cur == ' ' || Cur == '-' || Cur == '>') Next();
    }
  }

private:
  // Passes over a rule without storing anything: up to the semicolon, or over its whole block if a
  // brace comes first.
  void SkipAtRule() {
    while (Cur != ';' && Cur != '{' && Cur != '<' && !AtEnd()) Next();
    if (Cur == '{') SkipBlock();
    else if (Cur == ';') Next();
  }
  // Counts braces so that nested rules go too: in "@media print { p { color: red } }" the depth
  // runs 1, 2, 1, 0, and reading resumes after the last brace.
  void SkipBlock() {
    int depth = 0;
    while (!AtEnd() && Cur != '<') {
      if (Cur == '{') ++depth;
      else if (Cur == '}' && --depth == 0) {
        Next();
        return;
      }
      Next();
    }
  }
  void ReadSelectors() {
    do {
      if (Cur == ',') Next();
      SkipSpaces();
      std::string sel;
      while (IsSelectorChar(Cur)) {
        sel += Cur;
        Next();
      }
      // The key is made once per selector, before the declarations are read, and all properties of
      // the rule use it.
      FSelectors.push_back(SelectorKey(LowerCase(Trim(sel)), FStyles));
    } while (Cur == ',');
    while (Cur != '{' && Cur != '<' && !AtEnd()) Next();
  }
  void ReadDeclarations() {
    // The sheet ended before the block, so the selectors are dropped without storing anything.
    if (Cur != '{') return;
    Next();
    // Stores one property under each selector of the rule. A shorthand calls this several times
    // for a single declaration.
    TStore store = [this](const std::string& name, const std::string& value) {
      for (const std::string& key : FSelectors) FStyles.AddRuleProperty(key, name, value);
    };
    TShorthands shorthands(store, FBase);
    for (;;) {
      SkipSpaces();
      std::string name;
      while (IsPropertyChar(Cur)) {
        name += Cur;
        Next();
      }
      name = LowerCase(Trim(name));
      SkipSpaces();
      if (Cur == ':' || Cur == '=') {
        Next();
        std::string value;
        while (Cur != ';' && Cur != '}' && Cur != '<' && !AtEnd()) {
          value += Cur;
          Next();
        }
        std::string v1 = LowerCase(Trim(value)), v2 = RemoveQuotes(v1);
        if (!shorthands.Expand(name, v1, v2)) shorthands.Plain(name, v2);
      }
      SkipSpaces();
      if (Cur == ';') Next();
      while (!(Cur == '-' || IsDigit(Cur) || IsLetter(Cur) || Cur == '}' || Cur == '<' || AtEnd())) Next();
      if (Cur == '}' || Cur == '<' || AtEnd()) break;
    }
    if (Cur == '}') Next();
  }

  TStyleList& FStyles;
  ICssSource& FSource;
  const std::string& FBase;
  // Zero means nothing is held back, so a zero character cannot be pushed back.
  char FPushed = 0;
  std::vector<std::string> FSelectors;
};

} // namespace

// A single name is its own key, and an empty selector gives an empty key. With several names the
// last one leads, followed by the number of ancestors, the sequence text and the ancestors from
// the nearest outwards: "div p em" becomes "em 2", the sequence text, then "p div ".
std::string SelectorKey(const std::string& selector, TStyleList& styles) {
  std::vector<std::string> parts;
  size_t i = 0;
  while (i < selector.size()) {
    while (i < selector.size() && selector[i] == ' ') ++i;
    size_t start = i;
    while (i < selector.size() && selector[i] != ' ') ++i;
    if (i > start) parts.push_back(selector.substr(start, i - start));
  }
  if (parts.size() <= 1) return parts.empty() ? std::string() : parts[0];
  std::string key = parts.back() + " " + std::to_string(parts.size() - 1) + styles.NextSequenceNumber();
  // The decrement sits in the condition because k is unsigned and could not go below 0 to end the
  // loop.
  for (size_t k = parts.size() - 1; k-- > 0;) key += parts[k] + " ";
  return key;
}

void ParseStyleSheet(TStyleList& styles, char& current, ICssSource& source, const std::string& basePath) {
  TSheetReader reader(styles, source, basePath);
  // The caller has already read current, so it is pushed back as the first character. The blank in
  // Cur makes Run fetch it before judging anything.
  reader.PushBack(current == '\r' ? ' ' : current);
  reader.Cur = ' ';
  reader.Run();
  // Run stops only at "<" or an end character, so the caller learns from current what ended the
  // sheet.
  char c = reader.Cur;
  current = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

void ParseStyleAttribute(std::string_view text, TProperties& properties) {
  std::string t = LowerCase(text);
  size_t at = 0;
  auto cur = [&]() -> char {
    // Past the end this returns 26, so the loops below need no length check of their own.
    if (at >= t.size()) return 26;
    return t[at] == '\r' ? ' ' : t[at];
  };
  TStore store = [&properties](const std::string& name, const std::string& value) { properties.SetByName(name, value); };
  // An attribute has no base path here, so URLs stay as written. It is a named variable because
  // TShorthands keeps a reference to it.
  std::string noBase;
  TShorthands shorthands(store, noBase);
  while (cur() != 26) {
    while (cur() == ' ') ++at;
    std::string name;
    while (IsPropertyChar(cur())) name += t[at++];
    name = Trim(name);
    while (cur() == ' ') ++at;
    if (cur() == ':' || cur() == '=') {
      ++at;
      std::string value;
      while (cur() != ';' && cur() != 26) value += t[at++];
      std::string v1 = Trim(value), v2 = RemoveQuotes(v1);
      if (!shorthands.Expand(name, v1, v2)) store(name, v2);
    }
    while (cur() == ' ') ++at;
    if (cur() == ';') ++at;
    while (cur() != 26 && !(cur() == '-' || IsDigit(cur()) || IsLetter(cur()))) ++at;
  }
}
