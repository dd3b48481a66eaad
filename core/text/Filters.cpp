// Tag scanning for verse and note text. This runs for every verse of every
// page, so the scanner copies plain text in runs and never allocates per tag
// beyond the callback's replacement.
#include "core/text/Filters.h"

#include <cassert>

#include "platform/rtl/StringList.h"

namespace {

struct TModuleTag {
  std::string_view Name;
  std::string_view Html;
};

// Searched in this order; names compare case-sensitively.
constexpr TModuleTag ModuleTags[] = {
    {"FI", "<span style=\"color:#999999\">"},
    {"Fi", "</span>"},
    {"CM", "<br /><br />"},
    {"CL", "<br />"},
    {"FO", "<b>"},
    {"Fo", "</b>"},
    {"br", "<br /><br />"},
};

constexpr std::string_view HtmlTagNames[] = {
    "html", "meta", "body", "head", "title", "table", "br", "p", "div", "span", "class",
};

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool AsciiSameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

bool IsHtmlTagName(std::string_view name) {
  for (std::string_view known : HtmlTagNames)
    if (AsciiSameText(name, known)) return true;
  return false;
}

TTagAction ModuleTagToHtml(std::string_view tagText, std::string& replacement, void*) {
  std::string_view name = TagNameView(tagText);
  for (const TModuleTag& tag : ModuleTags) {
    if (name == tag.Name) {
      replacement.assign(tag.Html);
      return taReplace;
    }
  }
  return taKeep;
}

TTagAction StripTag(std::string_view tagText, std::string&, void* context) {
  if (TagNameView(tagText).empty()) return taKeep;
  const auto* removalList = static_cast<const TStringList*>(context);
  if (!removalList) return taDrop;
  return removalList->IndexOf(std::string(tagText)) >= 0 ? taDrop : taKeep;
}

} // namespace

bool IsTagNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

std::string_view TagNameView(std::string_view tagText) {
  size_t first = 0;
  while (first < tagText.size() && !IsTagNameChar(tagText[first])) ++first;
  size_t last = first;
  while (last < tagText.size() && IsTagNameChar(tagText[last])) ++last;
  return tagText.substr(first, last - first);
}

std::string TagName(std::string_view tagText) { return std::string(TagNameView(tagText)); }

std::string Filters::ScanTags(std::string_view text, TTagCallback callback, void* context) {
  assert(callback);
  if (text.find('<') == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  std::string replacement;
  size_t plainStart = 0; // the pending plain run starts here
  size_t open = 0;       // the "<" of the open tag
  bool inTag = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '<') {
      // A "<" inside an open tag: the earlier "<" and what followed it are
      // plain text after all, and simply stay in the pending run.
      open = i;
      inTag = true;
    } else if (c == '>' && inTag) {
      out.append(text, plainStart, open - plainStart);
      std::string_view tagText = text.substr(open + 1, i - open - 1);
      replacement.clear();
      switch (callback(tagText, replacement, context)) {
      case taDrop: break;
      case taReplace: out += replacement; break;
      default: out.append(text, open, i + 1 - open); break;
      }
      inTag = false;
      plainStart = i + 1;
    }
  }
  // An unclosed tag is plain text, which the pending run already covers.
  out.append(text, plainStart, std::string_view::npos);
  return out;
}

std::string Filters::ModuleTagsToHtml(std::string_view text) {
  return ScanTags(text, ModuleTagToHtml, nullptr);
}

std::string Filters::StripTags(std::string_view text, const TStringList* removalList) {
  return ScanTags(text, StripTag, const_cast<TStringList*>(removalList));
}

bool Filters::IsHtml(std::string_view text) {
  size_t open = 0;
  bool inTag = false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '<') {
      open = i;
      inTag = true;
    } else if (text[i] == '>' && inTag) {
      if (IsHtmlTagName(TagNameView(text.substr(open + 1, i - open - 1)))) return true;
      inTag = false;
    }
  }
  return false;
}
