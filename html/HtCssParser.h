// The CSS parser: style sheets into the document's style list, style
// attributes into the properties of one element.
#pragma once

#include <string>
#include <string_view>

class TStyleList;
class TProperties;

// Where a style sheet's characters come from: the page reader for a STYLE
// element (the end of the input is NUL) or a linked sheet (its end is 26).
class ICssSource {
public:
  virtual ~ICssSource() = default;
  virtual char ReadChar() = 0;
  // The next character ReadChar would give, not consumed.
  virtual char PeekChar() = 0;
};

// Reads a sheet; on return current holds the upper-cased character at which
// it ended (for a STYLE element the "<" of its end tag).
void ParseStyleSheet(TStyleList& styles, char& current, ICssSource& source, const std::string& basePath);
void ParseStyleAttribute(std::string_view text, TProperties& properties);

// The key under which the style list stores a selector: descendant
// selectors reversed, with the ancestor count and a sequence number.
std::string SelectorKey(const std::string& selector, TStyleList& styles);
