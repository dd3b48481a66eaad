#include "platform/rtl/MarkBases.h"

#include <windows.h>

#include <algorithm>
#include <vector>

namespace {

constexpr wchar_t ZeroWidthNonJoiner = 0x200C;
constexpr wchar_t ZeroWidthJoiner = 0x200D;

// A variation selector picks the form of the character before it: an
// emoji's or a symbol's as often as a letter's.
bool VariationSelector(wchar_t c) { return c >= 0xFE00 && c <= 0xFE0F; }

// The marks of every script: they take the script of their letter.
bool MarkOfEveryScript(wchar_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
         (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F) || VariationSelector(c);
}

// A blank or a control: what starts a run of its own.
bool BlankOrControl(wchar_t c) {
  return c <= 0x20 || (c >= 0x7F && c <= 0xA0) || c == 0x1680 || (c >= 0x2000 && c <= 0x200B) || c == 0x2028 ||
         c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

// The run a character goes in as the system's shaping cuts text into runs,
// coarsely: the alphabets up to Armenian share one, the scripts with marks
// after them have one each (by block where no range here says more).
unsigned ScriptOf(wchar_t c) {
  if (c < 0x0590) return 1;
  if (c <= 0x05FF || (c >= 0xFB1D && c <= 0xFB4F)) return 0x0590;
  if (c <= 0x06FF || (c >= 0x0750 && c <= 0x077F) || (c >= 0x0870 && c <= 0x08FF) || (c >= 0xFB50 && c <= 0xFDFF) ||
      (c >= 0xFE70 && c <= 0xFEFF))
    return 0x0600;
  if (c <= 0x074F || (c >= 0x0860 && c <= 0x086F)) return 0x0700;
  return c & 0xFF80u;
}

} // namespace

bool NonspacingMark(wchar_t c) {
  if (c < 0x0300) return false;
  // The enclosing marks, which the system's character types leave out.
  if ((c >= 0x0488 && c <= 0x0489) || c == 0x1ABE || (c >= 0x20DD && c <= 0x20E0) || (c >= 0x20E2 && c <= 0x20E4) ||
      (c >= 0xA670 && c <= 0xA672))
    return true;
  WORD type = 0;
  return GetStringTypeW(CT_CTYPE3, &c, 1, &type) && (type & C3_NONSPACING);
}

bool MarkWithoutBase(std::wstring_view text, size_t at) {
  if (at >= text.size() || !NonspacingMark(text[at])) return false;
  const bool everyScript = MarkOfEveryScript(text[at]);
  const unsigned script = ScriptOf(text[at]);
  for (size_t k = at; k-- > 0;) {
    const wchar_t c = text[k];
    if (c == ZeroWidthJoiner || c == ZeroWidthNonJoiner) continue;
    if (NonspacingMark(c)) {
      if (everyScript || MarkOfEveryScript(c) || ScriptOf(c) == script) continue;
      return true;
    }
    // A variation selector goes in the run of whatever it follows.
    if (VariationSelector(text[at])) return BlankOrControl(c);
    return !IsCharAlphaNumericW(c) || (!everyScript && ScriptOf(c) != script);
  }
  return true;
}

namespace {

bool RunCharacter(wchar_t c) { return NonspacingMark(c) || c == ZeroWidthJoiner || c == ZeroWidthNonJoiner; }

// The marks and joiners after one base, as MarkWithoutBase walks back
// over them: whether a mark may follow them depends only on the scripts of
// the marks among them, so a long run of marks is judged in one pass and
// not by a walk back from each of them.
struct TMarkRun {
  size_t Base = std::wstring_view::npos; // the character before the run, npos at the text's start
  unsigned Script = 0;                   // the one script of its own marks so far, 0 for none
  bool Mixed = false;                    // marks of two scripts
  void Add(wchar_t c) {
    if (!NonspacingMark(c) || MarkOfEveryScript(c)) return;
    const unsigned script = ScriptOf(c);
    if (Script != 0 && Script != script) Mixed = true;
    Script = script;
  }
  bool WithoutBase(std::wstring_view text, wchar_t mark) const {
    const bool everyScript = MarkOfEveryScript(mark);
    if (!everyScript && (Mixed || (Script != 0 && Script != ScriptOf(mark)))) return true;
    if (Base == std::wstring_view::npos) return true;
    const wchar_t c = text[Base];
    if (VariationSelector(mark)) return BlankOrControl(c);
    return !IsCharAlphaNumericW(c) || (!everyScript && ScriptOf(c) != ScriptOf(mark));
  }
};

} // namespace

size_t FindMarkWithoutBase(std::wstring_view text, size_t from, size_t to) {
  to = std::min(to, text.size());
  if (from >= to) return std::wstring_view::npos;
  TMarkRun run;
  size_t start = from;
  while (start > 0 && RunCharacter(text[start - 1])) --start;
  if (start > 0) run.Base = start - 1;
  for (size_t k = start; k < from; ++k) run.Add(text[k]);
  for (size_t k = from; k < to; ++k) {
    const wchar_t c = text[k];
    if (!RunCharacter(c)) {
      run = TMarkRun{k};
      continue;
    }
    if (NonspacingMark(c) && run.WithoutBase(text, c)) return k;
    run.Add(c);
  }
  return std::wstring_view::npos;
}

bool MendChange(std::wstring_view text, TTextChange& change) {
  change.End = std::min(change.End, text.size());
  change.Start = std::min(change.Start, change.End);
  // The marks that follow the change.
  size_t marksEnd = change.End;
  while (marksEnd < text.size() && (NonspacingMark(text[marksEnd]) || text[marksEnd] == ZeroWidthJoiner ||
                                    text[marksEnd] == ZeroWidthNonJoiner))
    ++marksEnd;
  auto after = [&](const TTextChange& c) {
    std::wstring s(text.substr(0, c.Start));
    s += c.Inserted;
    s += text.substr(c.End);
    return s;
  };
  std::wstring result = after(change);
  const size_t insertedEnd = change.Start + change.Inserted.size();
  if (FindMarkWithoutBase(result, change.Start, insertedEnd) != std::wstring_view::npos) return false;
  if (FindMarkWithoutBase(result, insertedEnd, insertedEnd + (marksEnd - change.End)) == std::wstring_view::npos)
    return true;
  // The letter those marks sat on: taken out by the change, they go with
  // it; kept, the text put in goes after them.
  size_t base = change.End;
  while (base > 0 && (NonspacingMark(text[base - 1]) || text[base - 1] == ZeroWidthJoiner ||
                      text[base - 1] == ZeroWidthNonJoiner))
    --base;
  const bool baseRemoved = base == 0 || (base - 1 >= change.Start && base - 1 < change.End);
  TTextChange mended = change;
  if (!baseRemoved) mended.Inserted = std::wstring(text.substr(change.End, marksEnd - change.End)) + change.Inserted;
  mended.End = marksEnd;
  result = after(mended);
  if (FindMarkWithoutBase(result, mended.Start, mended.Start + mended.Inserted.size() + 1) != std::wstring_view::npos)
    return false;
  change = std::move(mended);
  return true;
}

std::wstring WithoutMarksWithoutBase(std::wstring_view text, std::vector<size_t>* dropped) {
  std::wstring kept;
  kept.reserve(text.size());
  TMarkRun run;
  for (size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    if (!RunCharacter(c)) {
      run = TMarkRun{kept.size()};
    } else if (NonspacingMark(c) && run.WithoutBase(kept, c)) {
      if (dropped) dropped->push_back(i);
      continue;
    } else {
      run.Add(c);
    }
    kept += c;
  }
  return kept;
}

std::wstring Restored(std::wstring_view original, std::wstring_view shown, std::wstring_view now) {
  if (shown == now) return std::wstring(original);
  // Where each character shown stands in the original.
  std::vector<size_t> place(shown.size() + 1);
  size_t i = 0;
  for (size_t j = 0; j < shown.size(); ++j, ++i) {
    while (i < original.size() && original[i] != shown[j]) ++i;
    if (i == original.size()) return std::wstring(now);
    place[j] = i;
  }
  place[shown.size()] = original.size();
  const TTextChange change = ChangeBetween(shown, now);
  std::wstring out(original.substr(0, place[change.Start]));
  out += change.Inserted;
  out += original.substr(place[change.End]);
  return out;
}

TTextChange ChangeBetween(std::wstring_view before, std::wstring_view after) {
  size_t p = 0;
  while (p < before.size() && p < after.size() && before[p] == after[p]) ++p;
  size_t q = 0;
  while (q < before.size() - p && q < after.size() - p && before[before.size() - 1 - q] == after[after.size() - 1 - q])
    ++q;
  return {p, before.size() - q, std::wstring(after.substr(p, after.size() - p - q))};
}
