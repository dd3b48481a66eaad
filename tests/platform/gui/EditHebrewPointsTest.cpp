#include <gtest/gtest.h>

#include <cwchar>
#include <functional>
#include <memory>
#include <string>

#include "platform/gui/Clipboard.h"
#include "platform/gui/ScreenFonts.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/Win.h"
#include "platform/rtl/Unicode.h"
#include "tests/GuiTesting.h"
#include "tests/HebrewPointPlaces.h"

namespace {

class EditHebrewPointsTest : public TGuiTest {};

void PutOnClipboard(const std::wstring& text) {
  Clipboard().Open();
  Clipboard().Clear();
  Clipboard().SetTextW(text);
  Clipboard().Close();
}

// The key pressed with the other held down, through the message queue as
// the keyboard gives it (translated into its character there).
void PressWith(TCustomEdit* edit, WORD held, WORD key) {
  BYTE keys[256] = {};
  GetKeyboardState(keys);
  keys[held] = 0x80;
  SetKeyboardState(keys);
  PostKey(edit, key);
  PumpMessages();
  keys[held] = 0;
  SetKeyboardState(keys);
}

// What text keeps of itself when it starts the control's text: every
// Hebrew point with no Hebrew letter or point before it left out.
std::wstring KeptFromTheStart(const std::wstring& text) {
  std::wstring kept;
  wchar_t last = 0;
  for (wchar_t c : text) {
    const bool point = c >= 0x0591 && c <= 0x05C7 && c != 0x05BE && c != 0x05C0 && c != 0x05C3 && c != 0x05C6;
    if (point && !(last >= 0x0591 && last <= 0x05F4)) continue;
    kept += last = c;
  }
  return kept;
}

} // namespace

// A Hebrew point with no Hebrew letter before it ends the program under
// Wine when a plain edit shows it in a face with Hebrew marks. Whichever way
// such text comes into an edit or a memo, it goes in without the stranded
// points; points on letters stay.
TEST_F(EditHebrewPointsTest, AHebrewPointWithNoLetterBeforeItNeverGetsIn) {
  const std::string face = FaceWithGlyphs(L"\u05D1\u05B0\u05BC", false);
  ASSERT_FALSE(face.empty());
  struct Path {
    const char* name;
    bool keepsBefore; // adds at the caret (else replaces the whole text)
    std::function<void(TCustomEdit*, const std::wstring&)> add;
  };
  const auto typed = [](UINT message) {
    return [message](TCustomEdit* edit, const std::wstring& text) {
      for (wchar_t c : text) {
        SendMessageW(edit->Handle(), message, c, 1);
        PumpMessages();
      }
    };
  };
  const Path paths[] = {
      {"WM_CHAR", true, typed(WM_CHAR)},
      {"WM_IME_CHAR", true, typed(WM_IME_CHAR)},
      {"WM_PASTE", true,
       [](TCustomEdit* edit, const std::wstring& text) {
         PutOnClipboard(text);
         SendMessageW(edit->Handle(), WM_PASTE, 0, 0);
       }},
      {"Ctrl+V", true,
       [](TCustomEdit* edit, const std::wstring& text) {
         PutOnClipboard(text);
         PressWith(edit, VK_CONTROL, 'V');
       }},
      {"Shift+Insert", true,
       [](TCustomEdit* edit, const std::wstring& text) {
         PutOnClipboard(text);
         PressWith(edit, VK_SHIFT, VK_INSERT);
       }},
      {"EM_REPLACESEL", true,
       [](TCustomEdit* edit, const std::wstring& text) {
         SendMessageW(edit->Handle(), EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
       }},
      {"WM_SETTEXT", false,
       [](TCustomEdit* edit, const std::wstring& text) { SetWindowTextW(edit->Handle(), text.c_str()); }},
      {"Text", false, [](TCustomEdit* edit, const std::wstring& text) { edit->SetTextW(text); }},
  };
  for (bool memo : {false, true}) {
    TCustomEdit* edit = memo ? static_cast<TCustomEdit*>(new TMemo(Form)) : new TEdit(Form);
    edit->SetParent(Form);
    edit->SetBounds(8, memo ? 40 : 8, 300, memo ? 60 : 24);
    edit->Font()->SetName(face);
    edit->Font()->SetSize(14);
    Form->Show();
    for (const Path& path : paths) {
      for (const THebrewPointPlace& place : HebrewPointPlaces) {
        edit->SetTextW(place.before);
        edit->SetSelStart(static_cast<int>(std::wcslen(place.before)));
        path.add(edit, place.added);
        edit->Repaint();
        PumpMessages();
        const std::wstring want = path.keepsBefore ? std::wstring(place.kept) : KeptFromTheStart(place.added);
        EXPECT_EQ(WideToUtf8(want), WideToUtf8(edit->TextW()))
            << (memo ? "memo, " : "edit, ") << path.name << ": " << WideToUtf8(place.before) << " + "
            << WideToUtf8(place.added);
      }
    }
    // Points on letters, in the face with the marks, in the picture.
    edit->SetTextW(L"\u05D1\u05B0\u05BC\u05E8\u05B5\u05D0\u05E9\u05B4\u05C1\u05D9\u05EA");
    PumpMessages();
    std::unique_ptr<TBitmap> picture = PaintControlToBitmap(edit);
    SaveTestArtifact(*picture, memo ? "memo-hebrew-points" : "edit-hebrew-points");
  }
  // Text given before there is a window is the window's first text.
  auto* later = new TEdit(Form);
  later->Font()->SetName(face);
  later->SetTextW(L"\u05B0ab");
  later->SetParent(Form);
  later->HandleNeeded();
  PumpMessages();
  EXPECT_EQ("ab", WideToUtf8(later->TextW()));
}
