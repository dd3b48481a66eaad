/*
 * Turns the mask string into FMask, a list with one entry per character of the shown text, so an
 * index into FMask is also a position in the box. Key, clipboard and paste messages are caught
 * before the base edit sees them; each edit changes a copy of the text and writes it back through
 * Put, which also places the caret. An empty FMask means no mask, and messages then go to the base
 * class. Leaving a masked box validates the text only if it was modified.
 */
#include "platform/gui/MaskEdit.h"

#include <algorithm>
#include <cctype>

#include "platform/gui/Win.h"
#include "platform/rtl/Unicode.h"

LEXARO_CLASS_IMPL(TCustomMaskEdit, TCustomEdit) {
  props.String("EditMask", &TCustomMaskEdit::EditMask, &TCustomMaskEdit::SetEditMask);
}
LEXARO_CLASS_IMPL(TMaskEdit, TCustomMaskEdit) {}

TCustomMaskEdit::TCustomMaskEdit(TComponent* owner) : TCustomEdit(owner) {}

namespace {

// The user's date or time separator, when it is one character of the code page.
char LocaleSeparator(LCTYPE type, char fallback) {
  wchar_t buffer[8] = {};
  // The count returned includes the terminating zero, so 2 means exactly one character; a failed
  // call (0) or a longer separator gives the fallback.
  if (GetLocaleInfoW(LOCALE_USER_DEFAULT, type, buffer, 8) != 2) return fallback;
  std::string s = WideToAnsi(std::wstring(1, buffer[0]));
  return s.size() == 1 ? s[0] : fallback;
}

} // namespace

void TCustomMaskEdit::SetEditMask(const std::string& v) {
  if (v == FEditMask) return;
  // This must be read before the fields below are reset: MaskedText strips blanks and literals by
  // the old mask, blank and flag.
  std::string old = IsMasked() ? MaskedText() : Text();
  FEditMask = v;
  FMask.clear();
  FSaveLiterals = true;
  FBlanksFirst = false;
  FBlank = '_';
  // The mask, then ";" and the keep-literals flag, then ";" and the blank.
  size_t end = v.size();
  size_t first = v.find(';');
  if (first != std::string::npos) {
    size_t second = v.find(';', first + 1);
    // In "00-00;0;*" the semicolons are at 5 and 7, so the flag is "0", the blank is '*' and only
    // the first five characters are parsed as places. Any flag but exactly "0" keeps the literals.
    std::string flag = v.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    FSaveLiterals = flag != "0";
    if (second != std::string::npos && second + 1 < v.size()) FBlank = v[second + 1];
    end = first;
  }
  // The case setting carries over to all later places until another case mark; literals take none.
  TCase c = ccNone;
  for (size_t i = 0; i < end; ++i) {
    char m = v[i];
    switch (m) {
    case '!': FBlanksFirst = true; continue;
    case '>': c = ccUpper; continue;
    case '<':
      if (i + 1 < end && v[i + 1] == '>') ++i, c = ccNone;
      else c = ccLower;
      continue;
    case '\\':
      // The character after the backslash is consumed here, so it never reaches the switch; a
      // backslash at the very end adds no place.
      if (i + 1 < end) FMask.push_back({mkLiteral, false, ccNone, v[++i]});
      continue;
    case '_': FMask.push_back({mkLiteral, false, ccNone, ' '}); continue;
    case '/': FMask.push_back({mkLiteral, false, ccNone, LocaleSeparator(LOCALE_SDATE, '/')}); continue;
    case ':': FMask.push_back({mkLiteral, false, ccNone, LocaleSeparator(LOCALE_STIME, ':')}); continue;
    case '0': FMask.push_back({mkDigit, true, c, 0}); continue;
    case '9': FMask.push_back({mkDigit, false, c, 0}); continue;
    case '#': FMask.push_back({mkDigitOrSign, false, c, 0}); continue;
    case 'L': FMask.push_back({mkLetter, true, c, 0}); continue;
    case 'l': FMask.push_back({mkLetter, false, c, 0}); continue;
    case 'A': FMask.push_back({mkAlphaNum, true, c, 0}); continue;
    case 'a': FMask.push_back({mkAlphaNum, false, c, 0}); continue;
    case 'C': FMask.push_back({mkAny, true, c, 0}); continue;
    case 'c': FMask.push_back({mkAny, false, c, 0}); continue;
    default: FMask.push_back({mkLiteral, false, ccNone, m});
    }
  }
  // A mask made up only of marks, such as ">", also yields no places and leaves a plain edit.
  if (!IsMasked()) {
    SetMaxLength(0);
    SetText(old);
    return;
  }
  SetMaxLength(static_cast<int>(FMask.size()));
  // The characters of the old text go, in order, into the places that take them.
  std::string shaped = Blank();
  // With "00-00", both "1234" and "12-34" become "12-34": a literal in the old text is consumed
  // only when it matches the mask's. Characters that a place refuses are dropped, and places left
  // over stay blank.
  size_t from = 0;
  for (size_t p = 0; p < FMask.size() && from < old.size(); ++p) {
    if (FMask[p].Kind == mkLiteral) {
      if (old[from] == FMask[p].Literal) ++from;
      continue;
    }
    while (from < old.size() && !Fits(FMask[p], old[from])) ++from;
    if (from < old.size()) shaped[p] = old[from++];
  }
  JustifyAll(shaped);
  Put(shaped, Editable(0, true));
  // Put preserves the modified flag, so it is cleared here; otherwise a reshaped text could be
  // validated on exit without the user having typed.
  SetModified(false);
}

std::string TCustomMaskEdit::Blank() const {
  std::string s;
  for (const TPlace& p : FMask) s += p.Kind == mkLiteral ? p.Literal : FBlank;
  return s;
}

// The blank character gets no special treatment here; callers that allow blanks test for them
// first.
bool TCustomMaskEdit::Fits(const TPlace& place, char c) const {
  // isdigit needs a non-negative value, and a plain char above 127 may be negative.
  auto u = static_cast<unsigned char>(c);
  switch (place.Kind) {
  case mkDigit: return std::isdigit(u) != 0;
  case mkDigitOrSign: return std::isdigit(u) || c == '+' || c == '-';
  // Letters of the code page too (above 127), as the system's IsCharAlpha sees them.
  case mkLetter: return IsCharAlphaA(c) != 0;
  case mkAlphaNum: return IsCharAlphaNumericA(c) != 0;
  case mkAny: return u >= 32;
  case mkLiteral: return c == place.Literal;
  }
  return false;
}

// For "00-00" and position 4 this gives {3, 5}. The position must be an editable place for the end
// to lie beyond it, which the loops that jump to that end need to advance.
std::pair<size_t, size_t> TCustomMaskEdit::FieldAt(size_t pos) const {
  size_t first = pos, last = pos;
  while (first > 0 && FMask[first - 1].Kind != mkLiteral) --first;
  while (last < FMask.size() && FMask[last].Kind != mkLiteral) ++last;
  return {first, last};
}

// Blanks between characters move too: a field "1_2" becomes "_12". The text must already be as
// long as the mask.
void TCustomMaskEdit::Justify(std::string& text, size_t pos) const {
  if (!FBlanksFirst || pos >= FMask.size() || FMask[pos].Kind == mkLiteral) return;
  auto [first, last] = FieldAt(pos);
  std::string kept;
  for (size_t p = first; p < last; ++p)
    if (text[p] != FBlank) kept += text[p];
  size_t p = first;
  for (; p < last - kept.size(); ++p) text[p] = FBlank;
  for (char c : kept) text[p++] = c;
}

void TCustomMaskEdit::JustifyAll(std::string& text) const {
  for (size_t p = 0; p < FMask.size();) {
    if (FMask[p].Kind == mkLiteral) {
      ++p;
      continue;
    }
    Justify(text, p);
    p = FieldAt(p).second;
  }
}

// Going back, the search starts at the place before pos: in "00-00" a caret at 3 skips the literal
// at 2 and finds 1. Positions outside the mask are clamped.
int TCustomMaskEdit::Editable(int pos, bool forward) const {
  int n = static_cast<int>(FMask.size());
  if (forward) {
    for (int p = std::max(pos, 0); p < n; ++p)
      if (FMask[static_cast<size_t>(p)].Kind != mkLiteral) return p;
  } else {
    for (int p = std::min(pos, n) - 1; p >= 0; --p)
      if (FMask[static_cast<size_t>(p)].Kind != mkLiteral) return p;
  }
  return -1;
}

std::string TCustomMaskEdit::MaskedText() const {
  std::string text = Text();
  if (!IsMasked()) return text;
  std::string out;
  for (size_t p = 0; p < FMask.size() && p < text.size(); ++p) {
    if (FMask[p].Kind == mkLiteral) {
      if (FSaveLiterals) out += text[p];
    } else if (text[p] != FBlank) {
      out += text[p];
    }
  }
  return out;
}

// A value shorter than the mask is read as if padded with blanks, so "12" against "00-99" fails at
// 2, where the literal is missing. An optional place may be blank.
bool TCustomMaskEdit::Validate(const std::string& value, int& pos) const {
  pos = 0;
  if (!IsMasked()) return true;
  for (size_t p = 0; p < FMask.size(); ++p) {
    const TPlace& place = FMask[p];
    char c = p < value.size() ? value[p] : FBlank;
    bool blank = place.Kind != mkLiteral && c == FBlank;
    if ((blank && place.Required) || (!blank && !Fits(place, c))) {
      pos = static_cast<int>(p);
      return false;
    }
  }
  return true;
}

void TCustomMaskEdit::ValidateEdit() {
  int pos = 0;
  if (Validate(Text(), pos)) return;
  // The offending place is selected before the throw, so the user sees it; the message counts
  // positions from one.
  SetSelStart(pos);
  SetSelLength(1);
  throw EDBEditError("Invalid input value: the text does not fit the edit mask at position %d", {pos + 1});
}

void TCustomMaskEdit::ValidateError() { MessageBeep(0); }

void TCustomMaskEdit::DoExit() {
  // When ValidateEdit throws, the inherited exit handling does not run. Unmodified text is not
  // checked, so an untouched box can be left with required places blank.
  if (IsMasked() && Modified()) ValidateEdit();
  TCustomEdit::DoExit();
}

void TCustomMaskEdit::Put(const std::string& text, int caret) {
  // The flag is saved around SetText, so callers that make a real edit must set it after Put. A
  // negative caret means the end of the text.
  bool modified = Modified();
  SetText(text);
  SetModified(modified);
  if (caret < 0) caret = static_cast<int>(text.size());
  SetSelStart(caret);
  SetSelLength(0);
}

void TCustomMaskEdit::TypeChar(char c) {
  std::string text = Text();
  // Padding to the mask's length keeps every index below valid. This is a working copy: a refused
  // character leaves the box and its selection as they were.
  text.resize(FMask.size(), FBlank);
  int start = SelStart(), length = SelLength();
  // A selection is emptied first.
  for (int p = start; p < start + length && p < static_cast<int>(FMask.size()); ++p)
    if (FMask[static_cast<size_t>(p)].Kind != mkLiteral) text[static_cast<size_t>(p)] = FBlank;
  int p = Editable(start, true);
  bool fits = p >= 0 && Fits(FMask[static_cast<size_t>(p)], c);
  // A separator typed where the place does not take it moves past the next
  // such literal, leaving the places before it blank.
  if (!fits) {
    // Only the first literal at or after the caret counts. In "99-99" showing "1_-__" with the
    // caret at 1, typing "-" moves the caret to 3.
    for (int q = start; q < static_cast<int>(FMask.size()); ++q) {
      const TPlace& at = FMask[static_cast<size_t>(q)];
      if (at.Kind != mkLiteral) continue;
      if (at.Literal != c) break;
      // The field left behind is complete as it stands.
      if (start > 0) Justify(text, static_cast<size_t>(start - 1));
      Put(text, Editable(q + 1, true) < 0 ? static_cast<int>(FMask.size()) : Editable(q + 1, true));
      return;
    }
  }
  if (!fits) {
    ValidateError();
    return;
  }
  const TPlace& place = FMask[static_cast<size_t>(p)];
  if (place.Case == ccUpper) CharUpperBuffA(&c, 1);
  if (place.Case == ccLower) CharLowerBuffA(&c, 1);
  if (FInsertMode) {
    // The rest of the field (up to its next literal) moves one place on;
    // its last character drops out.
    size_t end = static_cast<size_t>(p);
    while (end + 1 < FMask.size() && FMask[end + 1].Kind != mkLiteral) ++end;
    // Copying runs from the end down so that no character is overwritten before it has moved:
    // typing 9 at the front of "123" gives "912".
    for (size_t q = end; q > static_cast<size_t>(p); --q) text[q] = text[q - 1];
  }
  text[static_cast<size_t>(p)] = c;
  // After the last editable place the caret goes to the end of the mask, where further ordinary
  // characters are refused.
  Put(text, Editable(p + 1, true) < 0 ? static_cast<int>(FMask.size()) : Editable(p + 1, true));
  SetModified(true);
}

void TCustomMaskEdit::Erase(bool backwards) {
  std::string text = Text();
  text.resize(FMask.size(), FBlank);
  int start = SelStart(), length = SelLength();
  int caret = start;
  if (length <= 0) {
    // With no selection, Backspace takes the nearest editable place before the caret and Delete
    // the nearest at or after it, both skipping literals. Backspace also moves the caret onto the
    // emptied place.
    int p = backwards ? Editable(start, false) : Editable(start, true);
    if (p < 0) return;
    start = p;
    length = 1;
    caret = backwards ? p : caret;
  }
  size_t from = static_cast<size_t>(start), to = std::min(FMask.size(), static_cast<size_t>(start + length));
  if (!FInsertMode) {
    for (size_t p = from; p < to; ++p)
      if (FMask[p].Kind != mkLiteral) text[p] = FBlank;
  } else {
    // Each field touched keeps its characters outside the erased places,
    // pulled back to close the gap; blanks fill its end.
    for (size_t p = from; p < to;) {
      if (FMask[p].Kind == mkLiteral) {
        ++p;
        continue;
      }
      auto [first, last] = FieldAt(p);
      std::string kept;
      for (size_t q = first; q < last; ++q)
        if (q < from || q >= to) kept += text[q];
      // Padding back to the field's width keeps the literals after it in position: erasing places
      // 1 and 2 of "1234" keeps "14" and gives "14__".
      kept.resize(last - first, FBlank);
      text.replace(first, last - first, kept);
      p = last;
    }
  }
  Put(text, caret);
  SetModified(true);
}

bool TCustomMaskEdit::TakePaste(const std::wstring& text) {
  // Separators work as when typed: "1-2" pasted at the start of an empty "99-99" mask without "!"
  // gives "1_-2_". A refused character is skipped and the rest still goes in.
  if (!IsMasked()) return false;
  // Pasted text goes in character by character through the mask.
  for (char c : WideToAnsi(text)) TypeChar(c);
  return true;
}

void TCustomMaskEdit::HandleMessage(TMessage& msg) {
  if (IsMasked() && HandleAllocated() && !ReadOnly()) {
    if (msg.Msg == WM_CHAR) {
      auto w = static_cast<wchar_t>(msg.WParam);
      // VK_BACK has the same value, 8, as the backspace character that WM_CHAR carries.
      if (w == VK_BACK) {
        Erase(true);
        return;
      }
      // Other control characters, such as the 3 sent for Ctrl+C, fall through to the base class.
      if (w >= 32) {
        std::string s = WideToAnsi(std::wstring(1, w));
        if (s.size() == 1) TypeChar(s[0]);
        else ValidateError();
        return;
      }
    } else if (msg.Msg == WM_KEYDOWN && msg.WParam == VK_INSERT && GetKeyState(VK_SHIFT) >= 0 &&
               GetKeyState(VK_CONTROL) >= 0) {
      // Insert with Shift or Ctrl held does not get here, since those are the system's paste and
      // copy keys.
      FInsertMode = !FInsertMode;
      return;
    } else if (msg.Msg == WM_KEYDOWN && msg.WParam == VK_DELETE) {
      Erase(false);
      return;
    } else if (msg.Msg == WM_CUT || msg.Msg == WM_CLEAR) {
      // The copy must come first, while the selection still holds its text.
      if (msg.Msg == WM_CUT) Perform(WM_COPY);
      Erase(false);
      return;
    }
  }
  TCustomEdit::HandleMessage(msg);
}
