// Highlight rendering. The 8-bit and UTF-16 forms share one template over the
// character type; run values and tag texts of our own are 8-bit and widened
// for the UTF-16 form. Tag lists of UTF-16 text keep their tags in UTF-16, so
// tags with characters outside the system code page survive unchanged.
#include "core/text/Highlights.h"

#include <algorithm>
#include <cassert>
#include <climits>

#include "core/modules/TagData.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/Unicode.h"

namespace {

template <class Ch>
using Str = std::basic_string<Ch>;
template <class Ch>
using View = std::basic_string_view<Ch>;

int ClampedSize(size_t size) { return size > INT_MAX ? INT_MAX : static_cast<int>(size); }

template <class Ch>
Str<Ch> Split(View<Ch> text, TTagListT<Ch>& tags) {
  Str<Ch> plain;
  plain.reserve(text.size());
  size_t plainStart = 0;
  size_t open = 0;
  bool inTag = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const Ch c = text[i];
    if (c == Ch('<')) {
      open = i; // an earlier unclosed "<" stays in the plain run
      inTag = true;
    } else if (c == Ch('>') && inTag) {
      plain.append(text, plainStart, open - plainStart);
      tags.push_back({Str<Ch>(text.substr(open + 1, i - open - 1)), ClampedSize(plain.size())});
      inTag = false;
      plainStart = i + 1;
    }
  }
  plain.append(text, plainStart, View<Ch>::npos);
  return plain;
}

template <class Ch>
Str<Ch> Join(View<Ch> plain, const TTagListT<Ch>& tags) {
  size_t total = plain.size();
  for (const TTagItem<Ch>& tag : tags) total += tag.Text.size() + 2;
  Str<Ch> out;
  out.reserve(total);
  size_t copied = 0;
  for (const TTagItem<Ch>& tag : tags) {
    // A position past the text (a stale run) lands at its end.
    const size_t upTo = std::min(static_cast<size_t>(std::max(tag.Pos, 0)), plain.size());
    if (upTo > copied) {
      out.append(plain, copied, upTo - copied);
      copied = upTo;
    }
    out += Ch('<');
    out += tag.Text;
    out += Ch('>');
  }
  out.append(plain, copied, View<Ch>::npos);
  return out;
}

// The first index at or after from whose tag lies after pos.
template <class Ch>
size_t FirstAfter(const TTagListT<Ch>& tags, size_t from, int pos) {
  while (from < tags.size() && tags[from].Pos <= pos) ++from;
  return from;
}

template <class Ch>
void InsertPair(View<Ch> openTag, View<Ch> closeTag, int start, int end, TTagListT<Ch>& tags) {
  start = std::max(start, 0);
  if (end < start) return;
  size_t from = 0;
  for (;;) {
    const size_t a = FirstAfter(tags, from, start);
    const size_t b = FirstAfter(tags, a, end);
    if (a == b) {
      tags.insert(tags.begin() + b, {Str<Ch>(closeTag), end});
      tags.insert(tags.begin() + a, {Str<Ch>(openTag), start});
      return;
    }
    // tags[a] lies in start+1 .. end: close the piece just before it and go on
    // after every tag at its position.
    const int p = tags[a].Pos;
    tags.insert(tags.begin() + a, {Str<Ch>(openTag), start});
    tags.insert(tags.begin() + a + 1, {Str<Ch>(closeTag), p});
    if (p == end) return;
    start = p;
    from = a + 2;
  }
}

// A value goes into an attribute between double quotes; escaping keeps it
// from ending the attribute or the tag, and keeps the tag whole when the HTML
// is split again (search hits are marked over rendered markup).
void AppendEscaped(std::string& out, std::string_view value) {
  for (char c : value) {
    switch (c) {
    case '&': out += "&amp;"; break;
    case '"': out += "&quot;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    default: out += c; break;
    }
  }
}

// The tag pair of a run type; false for types that render nothing.
bool RunTags(uint8_t type, std::string_view value, std::string& openTag, std::string& closeTag) {
  std::string_view before, after;
  switch (type) {
  case ttUnderline: before = "span style=\"border-bottom:"; after = ";\""; closeTag = "/span"; break;
  case ttBackground: before = "span style=\"background:"; after = "\""; closeTag = "/span"; break;
  case ttTextColor: before = "font color=\""; after = "\""; closeTag = "/font"; break;
  case ttBold: openTag = "b"; closeTag = "/b"; return true;
  case ttItalic: openTag = "i"; closeTag = "/i"; return true;
  default: return false;
  }
  openTag.assign(before);
  AppendEscaped(openTag, value);
  openTag += after;
  return true;
}

template <class Ch>
Str<Ch> Widen(const std::string& s);
template <>
std::string Widen<char>(const std::string& s) { return s; }
template <>
std::wstring Widen<wchar_t>(const std::string& s) {
  // Our own tag texts are ASCII unless a run value is not.
  if (std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return std::wstring(s.begin(), s.end());
  return AnsiToWide(s);
}

bool ByType(const TTagData* a, const TTagData* b) { return a->Type < b->Type; }

template <class Ch>
Str<Ch> Render(View<Ch> text, const TObjectList& runs) {
  std::vector<const TTagData*> sorted;
  sorted.reserve(runs.Count());
  for (int i = 0; i < runs.Count(); ++i) {
    const auto* run = static_cast<const TTagData*>(runs[i]);
    if (run->Type >= ttUnderline && run->Type <= ttItalic) sorted.push_back(run);
  }
  if (sorted.empty()) return Str<Ch>(text);
  std::stable_sort(sorted.begin(), sorted.end(), ByType);

  TTagListT<Ch> tags;
  const Str<Ch> plain = Split(text, tags);
  const int length = ClampedSize(plain.size());
  std::string openTag, closeTag;
  for (const TTagData* run : sorted) {
    // Stored runs may be stale (the module text was corrected since) or
    // damaged; only the part that lies on the text is drawn.
    const int start = std::max(run->Pos1, 0);
    const int end = std::min(run->Pos2, length);
    if (start >= end) continue;
    RunTags(run->Type, run->Value, openTag, closeTag);
    InsertPair<Ch>(Widen<Ch>(openTag), Widen<Ch>(closeTag), start, end, tags);
  }
  return Join<Ch>(plain, tags);
}

void SortByType(TObjectList& runs) {
  runs.Sort([](void* a, void* b) {
    return static_cast<int>(static_cast<TTagData*>(static_cast<TObject*>(a))->Type) -
           static_cast<int>(static_cast<TTagData*>(static_cast<TObject*>(b))->Type);
  });
}

template <class Ch>
Str<Ch> Apply(View<Ch> text, int start, int end, const std::string& value, uint8_t type, TObjectList& runs) {
  SortByType(runs);
  if (start != -1) {
    const std::string requested = value == TagNoValue ? std::string() : value.empty() ? std::string(" ") : value;
    HtmlFmt::MergeRun(requested, start, end, type, runs, type == ttBold || type == ttItalic);
  }
  return Render(text, runs);
}

template <class Ch>
Str<Ch> Hit(View<Ch> text, int start, int end, int color) {
  TTagListT<Ch> tags;
  const Str<Ch> plain = Split(text, tags);
  const std::string openTag = "span style=\"border-bottom:3px ridge cyan;background:" + HtmlFmt::ColorToHtml(color) + "\"";
  InsertPair<Ch>(Widen<Ch>(openTag), Widen<Ch>("/span"), start, std::min(end, ClampedSize(plain.size())), tags);
  return Join<Ch>(plain, tags);
}

// One stretch of characters with one value of the merged type; Value null
// means no value.
struct TSegment {
  int Start;
  const std::string* Value;
};

bool SameValue(const std::string* a, const std::string* b) {
  if (!a || !b) return a == b;
  return *a == *b;
}

} // namespace

std::string HtmlFmt::SplitTags(std::string_view text, TTagList& tags) { return Split(text, tags); }
std::wstring HtmlFmt::SplitTagsW(std::wstring_view text, TTagListW& tags) { return Split(text, tags); }
std::string HtmlFmt::JoinTags(std::string_view plain, const TTagList& tags) { return Join(plain, tags); }
std::wstring HtmlFmt::JoinTagsW(std::wstring_view plain, const TTagListW& tags) { return Join(plain, tags); }

void HtmlFmt::InsertTagPair(std::string_view openTag, std::string_view closeTag, int start, int end,
                            TTagList& tags) {
  InsertPair(openTag, closeTag, start, end, tags);
}

void HtmlFmt::InsertTagPairW(std::wstring_view openTag, std::wstring_view closeTag, int start, int end,
                             TTagListW& tags) {
  InsertPair(openTag, closeTag, start, end, tags);
}

std::string HtmlFmt::ColorToHtml(int color) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  // Negated as unsigned, so that the most negative value cannot overflow.
  const uint32_t c = color < 0 ? 0u - static_cast<uint32_t>(color) : static_cast<uint32_t>(color);
  std::string out = "#";
  for (int shift : {0, 8, 16}) { // red, green, blue
    const uint32_t byte = (c >> shift) & 0xFF;
    out += Digits[byte >> 4];
    out += Digits[byte & 0xF];
  }
  return out;
}

void HtmlFmt::MergeRun(const std::string& value, int start, int end, uint8_t type, TObjectList& runs,
                       bool toggle) {
  if (start < 0 || end < start) throw Exception("Invalid text range for formatting: %d..%d", {start, end});

  // Take this type's runs out, keeping their values; later runs win where
  // damaged data lets them overlap.
  struct TOldRun {
    std::string Value;
    int Start, End;
  };
  std::vector<TOldRun> old;
  std::vector<int> bounds = {start, end};
  for (int i = 0; i < runs.Count();) {
    const auto* run = static_cast<const TTagData*>(runs[i]);
    if (run->Type != type) {
      ++i;
      continue;
    }
    const int runStart = std::max(run->Pos1, 0);
    if (runStart < run->Pos2 && !run->Value.empty()) {
      old.push_back({run->Value, runStart, run->Pos2});
      bounds.push_back(runStart);
      bounds.push_back(run->Pos2);
    }
    runs.Delete(i);
  }

  // The characters as stretches between every boundary; the last boundary
  // starts the empty rest.
  std::sort(bounds.begin(), bounds.end());
  bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
  std::vector<TSegment> segments(bounds.size());
  for (size_t k = 0; k < bounds.size(); ++k) segments[k] = {bounds[k], nullptr};
  auto indexOf = [&](int pos) {
    return static_cast<size_t>(std::lower_bound(bounds.begin(), bounds.end(), pos) - bounds.begin());
  };
  for (const TOldRun& run : old)
    for (size_t k = indexOf(run.Start); k < bounds.size() && bounds[k] < run.End; ++k)
      segments[k].Value = &run.Value;

  const size_t first = indexOf(start);
  const size_t last = indexOf(end); // one past the request's stretches
  const std::string* fill = value.empty() ? nullptr : &value;
  if (toggle) {
    const std::string* state = segments[first].Value;
    bool uniform = true;
    for (size_t k = first; k < last; ++k) uniform = uniform && SameValue(segments[k].Value, state);
    if (!uniform)
      fill = state; // the first character's state spreads over the range
    else if (state)
      fill = nullptr; // all set: off
  }
  for (size_t k = first; k < last; ++k) segments[k].Value = fill;

  for (size_t k = 0; k < segments.size();) {
    const std::string* v = segments[k].Value;
    size_t next = k + 1;
    while (next < segments.size() && SameValue(segments[next].Value, v)) ++next;
    if (v) {
      assert(next < segments.size()); // the last stretch is always empty
      runs.Add(new TTagData(*v, segments[k].Start, segments[next].Start, type));
    }
    k = next;
  }
}

std::string HtmlFmt::RenderMarkup(std::string_view text, const TObjectList& runs) { return Render(text, runs); }
std::wstring HtmlFmt::RenderMarkupW(std::wstring_view text, const TObjectList& runs) {
  return Render(text, runs);
}

std::string HtmlFmt::ApplyMarkup(std::string_view text, int start, int end, const std::string& value,
                                 uint8_t type, TObjectList& runs) {
  return Apply(text, start, end, value, type, runs);
}

std::wstring HtmlFmt::ApplyMarkupW(std::wstring_view text, int start, int end, const std::string& value,
                                   uint8_t type, TObjectList& runs) {
  return Apply(text, start, end, value, type, runs);
}

std::string HtmlFmt::MarkHit(std::string_view text, int start, int end, int color) {
  return Hit(text, start, end, color);
}

std::wstring HtmlFmt::MarkHitW(std::wstring_view text, int start, int end, int color) {
  return Hit(text, start, end, color);
}
