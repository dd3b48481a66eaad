// Pointing into a line of Hebrew: the word a point, a double click or a
// drag finds is the one drawn under the mouse, and the selection's
// highlight covers it. Where each word is drawn is found in the picture:
// the word is drawn in red on a page otherwise the same.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "html/HtMeasure.h"
#include "html/HtView.h"
#include "platform/gui/Bitmaps.h"
#include "platform/rtl/Unicode.h"
#include "tests/GuiTesting.h"
#include "tests/ImageTesting.h"
#include "tests/ScriptSamples.h"
#include "tests/html/HtViewTesting.h"

namespace {

// The columns and rows of a picture's pixels that pass a test.
struct TInkBox {
  int Left = INT_MAX, Right = -1, Top = INT_MAX, Bottom = -1;
  bool Found() const { return Right >= 0; }
  TPoint Middle() const { return TPoint((Left + Right) / 2, (Top + Bottom) / 2); }
};

template <class F>
TInkBox InkWhere(TBitmap& picture, F test) {
  TInkBox box;
  for (int y = 0; y < picture.Height(); ++y)
    for (int x = 0; x < picture.Width(); ++x) {
      const TColor p = testsupport::PixelAt(picture, x, y);
      if (!test(p & 0xFF, (p >> 8) & 0xFF, (p >> 16) & 0xFF)) continue;
      box.Left = std::min(box.Left, x);
      box.Right = std::max(box.Right, x);
      box.Top = std::min(box.Top, y);
      box.Bottom = std::max(box.Bottom, y);
    }
  return box;
}

bool Red(int r, int g, int b) { return r > 160 && g < 90 && b < 90; }

class RightToLeftHit : public THtViewTest {
protected:
  RightToLeftHit() : THtViewTest(900, 160, ScreenFonts) {}
  // The page: before, then the words, the one at red (-1: none) in red.
  void Load(const std::string& before, const std::vector<std::wstring>& words, int red) {
    std::string line;
    for (size_t k = 0; k < words.size(); ++k) {
      if (k > 0) line += " ";
      line += static_cast<int>(k) == red ? "<font color=\"#FF0000\">" + WideToUtf8(words[k]) + "</font>"
                                         : WideToUtf8(words[k]);
    }
    View->LoadFromString("<meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\">"
                         "<body marginwidth=8 marginheight=8><font size=5>" + before + line + "</font></body>");
  }
  // Where word k is drawn.
  TInkBox WordInk(const std::string& before, const std::vector<std::wstring>& words, int k) {
    Load(before, words, k);
    std::unique_ptr<TBitmap> picture = PaintControlToBitmap(View->PaintPanel());
    return InkWhere(*picture, Red);
  }
  // The display position of word k's first letter.
  int WordPos(const std::vector<std::wstring>& words, int k) {
    const std::wstring text = View->DocumentText();
    size_t at = text.find(words[0]);
    for (int i = 0; i < k; ++i) at = text.find(words[static_cast<size_t>(i + 1)], at + words[static_cast<size_t>(i)].size());
    return static_cast<int>(at);
  }
  void Post(UINT msg, WPARAM w, TPoint p) {
    PostMessageW(View->PaintPanel()->Handle(), msg, w, MAKELPARAM(p.X, p.Y));
  }
};

const struct {
  const char* What;
  std::string Before;
} LineCases[] = {
    {"a verse alone", ""},
    {"after its number", "<b>1</b> "},
    {"after Latin words", "Genesis 1:1, "},
};

// Every word of Genesis 1:1: the point in the middle of where it is drawn
// finds it, and the position of its first letter stands at its right.
TEST_F(RightToLeftHit, APointFindsTheWordDrawnUnderIt) {
  const std::vector<std::wstring> words = scriptsamples::Words(scriptsamples::Genesis1v1);
  ASSERT_EQ(words.size(), 7u);
  for (const auto& c : LineCases) {
    SCOPED_TRACE(c.What);
    for (int k = 0; k < static_cast<int>(words.size()); ++k) {
      SCOPED_TRACE("word " + std::to_string(k));
      const TInkBox ink = WordInk(c.Before, words, k);
      ASSERT_TRUE(ink.Found());
      Load(c.Before, words, -1);
      int st = 0, en = 0;
      std::wstring word;
      EXPECT_TRUE(View->WordAtPoint(ink.Middle().X, ink.Middle().Y, st, en, word));
      EXPECT_EQ(WideToUtf8(word), WideToUtf8(words[static_cast<size_t>(k)]));
      int x = 0, y = 0;
      ASSERT_TRUE(View->DisplayPosToPoint(WordPos(words, k), x, y));
      EXPECT_GT(x, ink.Middle().X) << "the first letter stands in the word's right half";
      EXPECT_LT(x, ink.Right);
    }
  }
  Load(LineCases[1].Before, words, -1);
  std::unique_ptr<TBitmap> picture = PaintControlToBitmap(View->PaintPanel());
  SaveTestArtifact(*picture, "html-rtl-hit");
}

// A double click on a word selects it, and the highlight stands where the
// word is drawn; a drag from the first word's right end to the third
// word's left end selects the three words.
TEST_F(RightToLeftHit, DoubleClickAndDragSelectTheWordsUnderTheMouse) {
  TInputLock lock;
  const std::vector<std::wstring> words = scriptsamples::Words(scriptsamples::Genesis1v1);
  const std::string before = LineCases[1].Before;
  std::vector<TInkBox> inks;
  for (int k = 0; k < static_cast<int>(words.size()); ++k) inks.push_back(WordInk(before, words, k));
  for (int k : {0, 2, 3, 6}) {
    SCOPED_TRACE("word " + std::to_string(k));
    const TInkBox& ink = inks[static_cast<size_t>(k)];
    ASSERT_TRUE(ink.Found());
    Load(before, words, -1);
    const TPoint p = ink.Middle();
    Post(WM_LBUTTONDOWN, MK_LBUTTON, p);
    Post(WM_LBUTTONUP, 0, p);
    Post(WM_LBUTTONDBLCLK, MK_LBUTTON, p);
    Post(WM_LBUTTONUP, 0, p);
    PumpUntil([&] { return View->SelLength() != 0; }, 1000);
    PumpMessages();
    EXPECT_EQ(WideToUtf8(View->SelText()), WideToUtf8(words[static_cast<size_t>(k)]));
    // The highlight: the text's colour behind the selected word, from the
    // line's top; it reaches the word's ink and not its neighbours'.
    int x = 0, lineTop = 0;
    ASSERT_TRUE(View->DisplayPosToPoint(View->SelStart(), x, lineTop));
    std::unique_ptr<TBitmap> picture = PaintControlToBitmap(View->PaintPanel());
    int selLeft = INT_MAX, selRight = -1;
    for (int cx = 0; cx < picture->Width(); ++cx)
      if ((testsupport::PixelAt(*picture, cx, lineTop + 1) & 0xFFFFFF) == 0) {
        selLeft = std::min(selLeft, cx);
        selRight = cx;
      }
    ASSERT_GE(selRight, 0) << "a highlight is drawn";
    // (A point under a letter may reach a pixel past the letter's advance.)
    EXPECT_LE(selLeft, ink.Left + 2);
    EXPECT_GE(selRight, ink.Right - 2);
    // The words before and after it in reading order stand right and left of it.
    if (k > 0) {
      EXPECT_LT(selRight, inks[static_cast<size_t>(k - 1)].Left);
    }
    if (k + 1 < static_cast<int>(inks.size())) {
      EXPECT_GT(selLeft, inks[static_cast<size_t>(k + 1)].Right);
    }
    if (k == 3) SaveTestArtifact(*picture, "html-rtl-selected-word");
  }
  Load(before, words, -1);
  const TPoint from(inks[0].Right - 1, inks[0].Middle().Y), to(inks[2].Left + 1, inks[2].Middle().Y);
  Post(WM_LBUTTONDOWN, MK_LBUTTON, from);
  Post(WM_MOUSEMOVE, MK_LBUTTON, to);
  Post(WM_LBUTTONUP, 0, to);
  PumpUntil([&] { return View->SelLength() != 0; }, 1000);
  PumpMessages();
  EXPECT_EQ(WideToUtf8(View->SelText()), WideToUtf8(words[0] + L" " + words[1] + L" " + words[2]));
  std::unique_ptr<TBitmap> picture = PaintControlToBitmap(View->PaintPanel());
  SaveTestArtifact(*picture, "html-rtl-dragged");
}

} // namespace
