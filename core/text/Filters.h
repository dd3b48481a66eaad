// The one scanner for "<...>" tags in 8-bit verse and note text, and the
// services built on it: module tags to HTML, tag stripping, HTML detection.
// Only ASCII has a meaning here, so any code page or UTF-8 passes through.
#pragma once

#include <string>
#include <string_view>

class TStringList;

// What the scanner does with one tag.
enum TTagAction : int {
  taDrop = 0,    // the tag disappears
  taKeep = 1,    // "<" + tag text + ">" as it was
  taReplace = 2, // the callback's replacement takes its place
};

// Receives the bytes between "<" and ">" (attributes included).
using TTagCallback = TTagAction (*)(std::string_view tagText, std::string& replacement, void* context);

// ASCII letters, digits, "-" and "_".
bool IsTagNameChar(char c);
// The first run of tag-name characters; what comes before it is skipped, so
// "/p" gives "p" and "!DOCTYPE html" gives "DOCTYPE". Empty when there is none.
std::string TagName(std::string_view tagText);
std::string_view TagNameView(std::string_view tagText);

class Filters {
public:
  Filters() = delete;

  // Malformed markup passes through as text: an unclosed "<" stays, a ">"
  // outside a tag stays, and a second "<" inside a tag turns the first one
  // and what followed it into text.
  static std::string ScanTags(std::string_view text, TTagCallback callback, void* context);
  // FI/Fi (grey span), CM and br (double break), CL (break), FO/Fo (bold);
  // every other tag is kept.
  static std::string ModuleTagsToHtml(std::string_view text);
  // Tags with an empty name stay. Without a list every other tag goes; with
  // one (sorted), only tags whose whole text is in it.
  static std::string StripTags(std::string_view text, const TStringList* removalList = nullptr);
  // A tag named html, meta, body, head, title, table, br, p, div, span or
  // class, in any letter case.
  static bool IsHtml(std::string_view text);
};
