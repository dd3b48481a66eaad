// The HTML reader: the tokenizer (characters, comments, tags, attributes,
// text with character references, charsets and Japanese conversions) and
// the parser that builds the document from its tokens.
#pragma once

#include <functional>
#include <string>
#include <string_view>

class TSectionList;
class TStrings;

// What the host is told while a page is read; every member may be empty.
struct THtmlParseEvents {
  std::function<void(const std::string& rel, const std::string& rev, const std::string& href)> OnLink;
  std::function<void(const std::string& httpEq, const std::string& name, const std::string& content)> OnMeta;
  std::function<void(const std::string& src, int loop)> OnSoundRequest;
  // The parameter list belongs to the handler.
  std::function<void(const std::string& command, TStrings* params, std::string& insert)> OnInclude;
  std::function<void(const std::string& name, const std::string& language, const std::string& script)> OnScript;
  // Asked first for a linked style sheet; true with its text.
  std::function<bool(const std::string& src, std::string& sheet)> OnStreamRequest;
  // The file name of a link (the viewer's link expansion); none: as written.
  std::function<std::string(const std::string& link)> ExpandLinkName;
  // Every 4096 bytes read: the share of ProgressShare that is read.
  std::function<void(int percentDone)> OnProgress;
  int ProgressShare = 100;
};

// Parses text as HTML into document (which has had its default fonts
// applied). A parse error ends the parse quietly with what was built.
void ParseHtmlDocument(const std::string& text, TSectionList& document, const THtmlParseEvents& events = {});
// A text file: one preformatted line per line, bytes shown as U+0000..U+00FF.
void ParseTextDocument(const std::string& text, TSectionList& document);
// The point sizes of FONT SIZE 1..7 outside and inside PRE.
void SetFontSizes(double defFontSize);
double FontSizeTableEntry(int size, bool inPre);

bool LookupCharsetName(std::string_view text, int& code);
std::string ConvertEucToShiftJis(std::string_view text);
std::string ConvertJisToShiftJis(std::string_view text);
int EntityCount();
// The code point of a named reference, or -1.
int EntityCode(std::string_view name);

// Nesting bounds of hostile pages: block elements opened deeper are read as
// part of their parent; element properties beyond the stack bound are not kept.
constexpr int MaxBlockNesting = 100;
constexpr int MaxPropStack = 1000;
