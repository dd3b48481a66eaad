#pragma once

// Where a nonspacing mark may land in an edit's text, and every way text
// goes into an edit and out of it, for the tests of every kind of edit.
// Under Wine the system's shaping ends the program when a run starts with
// a mark and letters follow it (a Hebrew point or an Arabic shadda first,
// after a Latin letter, a no-break space or a dotted circle): such marks
// may never stand in an edit's window; the reader's text is never lost.

#include <gtest/gtest.h>
#include <windows.h>

#include <climits>
#include <cstdint>
#include <cwchar>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gui/Clipboard.h"
#include "platform/gui/StdCtrls.h"
#include "platform/rtl/Unicode.h"
#include "tests/GuiTesting.h"

namespace markplaces {

// A word of a script whose first letter carries Marks, and the range of
// the script's letters. Latin and Greek write their marks with the
// combining diacritics, which go on a letter of any script.
struct TScriptMarks {
  const char* Name;
  const wchar_t* Word;
  const wchar_t* Marks;
  wchar_t FirstLetter, LastLetter;
  bool AnyLetter;
};

inline constexpr TScriptMarks Scripts[] = {
    {"Hebrew", L"\u05D1\u05B0\u05BC\u05E8\u05B5\u05D0\u05E9\u05B4\u05C1\u05D9\u05EA", L"\u05B0\u05BC", 0x05D0, 0x05EA, false},
    {"Arabic", L"\u0628\u0651\u0627\u0628", L"\u0651", 0x0621, 0x064A, false},
    {"Syriac", L"\u0710\u0730\u0712\u0733\u0710", L"\u0730", 0x0710, 0x072F, false},
    {"Thaana", L"\u0780\u07A6\u0782", L"\u07A6", 0x0780, 0x07A5, false},
    {"Devanagari", L"\u0915\u0941\u0932", L"\u0941", 0x0915, 0x0939, false},
    {"Thai", L"\u0E01\u0E34\u0E19", L"\u0E34", 0x0E01, 0x0E2E, false},
    {"Latin", L"e\u0301a", L"\u0301", L'a', L'z', true},
    {"Greek", L"\u03B1\u0342\u03BB", L"\u0342", 0x03B1, 0x03C9, true},
};

// What stands before the marks: Before, after the script's first letter
// when OnLetter.
struct TPlace {
  const char* Name;
  const wchar_t* Before;
  bool OnLetter;
};

inline constexpr TPlace Places[] = {
    {"at the start", L"", false},
    {"after a space", L"ab ", false},
    {"after Latin", L"ab", false},
    {"on its letter", L"", true},
    {"after CGJ on its letter", L"\u034F", true},
    {"after ZWJ on its letter", L"\u200D", true},
    {"after ZWJ", L"ab\u200D", false},
    {"after a dotted circle", L"\u25CC", false},
    {"after a no-break space", L"\u00A0", false},
};

inline std::wstring BeforeText(const TScriptMarks& s, const TPlace& p) {
  return (p.OnLetter ? std::wstring(1, s.Word[0]) : std::wstring()) + p.Before;
}

// The word after its first letter and the marks on it.
inline std::wstring Rest(const TScriptMarks& s) { return std::wstring(s.Word).substr(1 + std::wcslen(s.Marks)); }

// Whether the script's marks would stand on a letter after before: the
// last character that is not a joiner or one of the marks must be one of
// the script's letters (or any letter, for the marks of every script).
inline bool HasBase(const TScriptMarks& s, std::wstring_view before) {
  size_t k = before.size();
  while (k > 0 && (before[k - 1] == 0x034F || before[k - 1] == 0x200D || before[k - 1] == 0x200C ||
                   std::wcschr(s.Marks, before[k - 1])))
    --k;
  if (k == 0) return false;
  const wchar_t c = before[k - 1];
  if (c >= s.FirstLetter && c <= s.LastLetter) return true;
  return s.AnyLetter && ((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= 0x03B1 && c <= 0x03C9));
}

inline std::string Utf8(const std::wstring& text) { return WideToUtf8(text); }

inline void PutOnClipboard(const std::wstring& text) {
  Clipboard().Open();
  Clipboard().Clear();
  Clipboard().SetTextW(text);
  Clipboard().Close();
}

// The text as RTF, every character past ASCII written as its code.
inline std::string AsRtf(const std::wstring& text) {
  std::string rtf = "{\\rtf1\\ansi{\\fonttbl\\f0 Arial;}\\f0 ";
  for (wchar_t c : text) {
    if (c == L'\\' || c == L'{' || c == L'}') rtf += '\\';
    if (c >= 0x20 && c < 0x7F) rtf += static_cast<char>(c);
    else rtf += "\\u" + std::to_string(static_cast<int16_t>(c)) + "?";
  }
  return rtf + "}";
}

// A clipboard that holds the text as RTF and no plain text (a program that
// copies rich text alone).
inline void PutRtfAloneOnClipboard(const std::wstring& text) {
  const std::string rtf = AsRtf(text);
  Clipboard().Open();
  Clipboard().Clear();
  Clipboard().SetAsBytes(RegisterClipboardFormatW(L"Rich Text Format"), rtf + '\0');
  Clipboard().Close();
}

// Whether the window takes RTF from the clipboard: a rich edit's does, an
// edit's takes text alone.
inline bool TakesRtf(HWND edit) {
  wchar_t name[64] = {};
  GetClassNameW(edit, name, 64);
  CharUpperW(name);
  return std::wcsstr(name, L"RICHEDIT") != nullptr;
}

// The key pressed (with held down), through the message queue as the
// keyboard gives it, translated into its character there.
inline void Press(HWND edit, WORD key, WORD held = 0) {
  BYTE keys[256] = {};
  GetKeyboardState(keys);
  if (held) keys[held] = 0x80;
  SetKeyboardState(keys);
  PostKey(edit, key);
  PumpMessages();
  if (held) keys[held] = 0;
  SetKeyboardState(keys);
}
inline void Press(TWinControl* edit, WORD key, WORD held = 0) { Press(edit->Handle(), key, held); }

inline void Select(HWND edit, size_t start, size_t end) {
  SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(start), static_cast<LPARAM>(end));
}
inline void Select(TCustomEdit* edit, size_t start, size_t end) { Select(edit->Handle(), start, end); }

// A way text comes in at the caret: the whole text the edit then keeps,
// from a plain reckoning.
struct TWayIn {
  const char* Name;
  std::function<void(HWND, const std::wstring&)> Put;
  bool Typed; // one character at a time (else refused whole)
  bool RtfAlone = false; // comes as RTF alone, which only a rich edit takes
};

inline std::vector<TWayIn> WaysIn() {
  const auto typed = [](UINT message) {
    return [message](HWND edit, const std::wstring& text) {
      for (wchar_t c : text) SendMessageW(edit, message, c, 1);
    };
  };
  return {
      {"typed", typed(WM_CHAR), true},
      {"by an input method", typed(WM_IME_CHAR), true},
      {"pasted", [](HWND edit, const std::wstring& text) {
         PutOnClipboard(text);
         SendMessageW(edit, WM_PASTE, 0, 0);
       }, false},
      {"pasted with Ctrl+V", [](HWND edit, const std::wstring& text) {
         PutOnClipboard(text);
         Press(edit, 'V', VK_CONTROL);
       }, false},
      {"pasted with Shift+Insert", [](HWND edit, const std::wstring& text) {
         PutOnClipboard(text);
         Press(edit, VK_INSERT, VK_SHIFT);
       }, false},
      {"pasted from a clipboard of RTF alone", [](HWND edit, const std::wstring& text) {
         PutRtfAloneOnClipboard(text);
         Press(edit, 'V', VK_CONTROL);
       }, false, true},
      {"put in place of the selection", [](HWND edit, const std::wstring& text) {
         SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
       }, false},
  };
}

// What a box keeps of a text: all of it, unless it has a rule of its own
// for what it holds (a number box drops all but the digits).
using TKept = std::function<std::wstring(const std::wstring&)>;

// Every case of the table through every way in and out of the edit, which
// shows its text in a face with the scripts' marks. read gives the text as
// the program reads it; set gives the edit a whole text (as it loads one);
// redo takes back an undo; kept says what the box keeps of a text.
inline void RunMarkCases(HWND edit, const std::function<std::wstring()>& read,
                         const std::function<void(const std::wstring&)>& set, UINT redo, const TKept& kept = nullptr) {
  const auto keeps = [&kept](const std::wstring& text) { return kept ? kept(text) : text; };
  const std::vector<TWayIn> ways = WaysIn();
  const bool takesRtf = TakesRtf(edit);
  for (const TScriptMarks& s : Scripts)
    for (const TPlace& place : Places) {
      const std::wstring before = BeforeText(s, place);
      const std::wstring marks = s.Marks, rest = Rest(s);
      const bool based = HasBase(s, before);
      const std::string where = std::string(s.Name) + " marks " + place.Name;

      // In: the marks and the rest of their word after the text there.
      for (const TWayIn& way : ways) {
        set(before);
        Select(edit, before.size(), before.size());
        way.Put(edit, marks + rest);
        PumpMessages();
        const std::wstring want = way.RtfAlone && !takesRtf ? before
                                  : based                   ? before + marks + rest
                                  : way.Typed               ? before + rest
                                                            : before;
        EXPECT_EQ(Utf8(keeps(want)), Utf8(read())) << where << ", " << way.Name;
      }

      // Set whole (as a stored note is loaded): read back exactly, and
      // exactly with a change the reader made elsewhere.
      const std::wstring stored = before + marks + rest;
      set(stored);
      PumpMessages();
      EXPECT_EQ(Utf8(keeps(stored)), Utf8(read())) << where << ", set whole";
      Select(edit, INT_MAX, INT_MAX);
      SendMessageW(edit, WM_CHAR, L'!', 1);
      PumpMessages();
      EXPECT_EQ(Utf8(keeps(stored + L"!")), Utf8(read())) << where << ", set whole, then typed at the end";

      // Out: the letter under the marks deleted, the marks go with it
      // unless the text before them gives them a base of their own.
      const std::wstring word = before + s.Word;
      const size_t letter = before.size();
      const std::wstring without = before + (based ? marks : L"") + rest;
      struct TWayOut {
        const char* Name;
        std::function<void()> Do;
      } outs[] = {
          {"Delete", [&] { Select(edit, letter, letter + 1), Press(edit, VK_DELETE); }},
          {"Backspace between the letter and its marks", [&] { Select(edit, letter + 1, letter + 1), Press(edit, VK_BACK); }},
          {"Cut", [&] { Select(edit, letter, letter + 1), Press(edit, 'X', VK_CONTROL); }},
          {"WM_CLEAR", [&] { Select(edit, letter, letter + 1), SendMessageW(edit, WM_CLEAR, 0, 0); }},
      };
      for (const TWayOut& out : outs) {
        set(word);
        SendMessageW(edit, EM_EMPTYUNDOBUFFER, 0, 0);
        out.Do();
        PumpMessages();
        EXPECT_EQ(Utf8(keeps(without)), Utf8(read())) << where << ", " << out.Name;
        SendMessageW(edit, EM_UNDO, 0, 0);
        PumpMessages();
        EXPECT_EQ(Utf8(keeps(word)), Utf8(read())) << where << ", " << out.Name << ", undone";
        SendMessageW(edit, redo, 0, 0);
        PumpMessages();
        EXPECT_EQ(Utf8(keeps(without)), Utf8(read())) << where << ", " << out.Name << ", redone";
      }
      // What was cut is what was selected (where the box keeps the word).
      if (keeps(word) == word) {
        set(word);
        Select(edit, letter, letter + 1);
        Press(edit, 'X', VK_CONTROL);
        EXPECT_EQ(Utf8(std::wstring(1, s.Word[0])), Utf8(Clipboard().GetTextW())) << where << ", cut";
      }

      // Typed between the letter and its marks: the marks go on the Latin
      // letter where they can stand on it, else it goes after them.
      set(word);
      Select(edit, letter + 1, letter + 1);
      SendMessageW(edit, WM_CHAR, L'x', 1);
      PumpMessages();
      const std::wstring inside = HasBase(s, L"x") ? before + s.Word[0] + L"x" + marks + rest
                                                   : before + s.Word[0] + marks + L"x" + rest;
      EXPECT_EQ(Utf8(keeps(inside)), Utf8(read())) << where << ", typed inside";
      // Typed over the letter: the marks stay on the new one.
      set(word);
      Select(edit, letter, letter + 1);
      SendMessageW(edit, WM_CHAR, s.LastLetter, 1);
      PumpMessages();
      EXPECT_EQ(Utf8(keeps(before + s.LastLetter + marks + rest)), Utf8(read())) << where << ", typed over the letter";
    }
}

// The same for one of the program's own edits.
inline void RunMarkCases(TCustomEdit* edit, const std::function<std::wstring()>& read,
                         const std::function<void(const std::wstring&)>& set, UINT redo) {
  RunMarkCases(edit->Handle(), read, set, redo);
}

} // namespace markplaces
