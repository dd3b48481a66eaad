// User formatting over verse text: merging a request into a verse's runs and
// laying the runs over the text as well-nested HTML, and the search-hit span.
// Every operation has an 8-bit form and a UTF-16 form ending in W.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TObjectList;

// One tag of a text without its angle brackets, and the number of tag-free
// characters before it. Tags sharing a position keep their text order.
template <class Ch>
struct TTagItem {
  std::basic_string<Ch> Text;
  int Pos = 0;
};
template <class Ch>
using TTagListT = std::vector<TTagItem<Ch>>;
using TTagList = TTagListT<char>;
using TTagListW = TTagListT<wchar_t>;

// Value of an erase request.
inline constexpr std::string_view TagNoValue = "_tag_no_value_";

// Run lists are owning TObjectLists of TTagData (core/modules/TagData.h).
class HtmlFmt {
public:
  HtmlFmt() = delete;

  // Appends the text's tags to the list and returns the tag-free text. The
  // bracket rule is the tag scanner's: malformed markup is plain text.
  static std::string SplitTags(std::string_view text, TTagList& tags);
  static std::wstring SplitTagsW(std::wstring_view text, TTagListW& tags);
  // Puts every listed tag back as "<" + text + ">".
  static std::string JoinTags(std::string_view plain, const TTagList& tags);
  static std::wstring JoinTagsW(std::wstring_view plain, const TTagListW& tags);
  // Encloses the tag-free characters start .. end-1 in a tag pair, split into
  // pieces around every existing tag inside the range, so that the pair never
  // encloses another tag. A reversed range inserts nothing.
  static void InsertTagPair(std::string_view openTag, std::string_view closeTag, int start, int end,
                            TTagList& tags);
  static void InsertTagPairW(std::wstring_view openTag, std::wstring_view closeTag, int start, int end,
                             TTagListW& tags);

  // A colour value (blue, green, red bytes from high to low) as "#RRGGBB".
  static std::string ColorToHtml(int color);

  // Merges one request into the runs of its type: without toggle the range
  // takes the value (empty erases); with toggle the range is switched off when
  // it is all set, on when it is all clear, and otherwise takes the state of
  // its first character. The type's runs are rebuilt at the end of the list.
  // Raises Exception for a range other than 0 <= start <= end.
  static void MergeRun(const std::string& value, int start, int end, uint8_t type, TObjectList& runs,
                       bool toggle);

  // Lays the runs (types 1 to 5) over the text: underline outermost, then
  // background, text colour, bold, italic. The text's own tags stay.
  static std::string RenderMarkup(std::string_view text, const TObjectList& runs);
  static std::wstring RenderMarkupW(std::wstring_view text, const TObjectList& runs);

  // Sorts the runs by type, merges the request (unless start is -1; the value
  // TagNoValue erases, an empty value sets " ") and renders.
  static std::string ApplyMarkup(std::string_view text, int start, int end, const std::string& value,
                                 uint8_t type, TObjectList& runs);
  static std::wstring ApplyMarkupW(std::wstring_view text, int start, int end, const std::string& value,
                                   uint8_t type, TObjectList& runs);

  // Encloses the tag-free characters start .. end-1 in the highlight span of
  // a search hit. Positions ignore earlier hit spans, so hits can be marked
  // one after another on the growing HTML.
  static std::string MarkHit(std::string_view text, int start, int end, int color);
  static std::wstring MarkHitW(std::wstring_view text, int start, int end, int color);
};
