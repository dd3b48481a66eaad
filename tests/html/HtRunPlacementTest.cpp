// Text painted with the screen's own fonts stands where layout put it: a
// long run followed by a word in another colour (the supplied words of a
// chapter page) is drawn without a gap between them, and every run ends
// where the next one begins.
#include <windows.h>

#include "html/HtView.h"
#include "tests/GuiTesting.h"
#include "tests/ImageTesting.h"
#include "tests/html/HtViewTesting.h"

namespace {

// The columns that hold ink of the given kind on the first text line.
struct TInk {
  int First = -1, Last = -1;
};

TInk InkOf(TBitmap& bitmap, int rows, bool grey) {
  TInk ink;
  HDC dc = bitmap.Canvas()->Handle();
  for (int x = 0; x < bitmap.Width(); ++x)
    for (int y = 0; y < rows; ++y) {
      COLORREF c = GetPixel(dc, x, y);
      int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
      bool isGrey = r == g && g == b && r > 110 && r < 210;
      bool isDark = r < 80 && g < 80 && b < 80;
      if (grey ? isGrey : isDark) {
        if (ink.First < 0) ink.First = x;
        ink.Last = x;
      }
    }
  return ink;
}

} // namespace

class RunPlacementTest : public THtViewTest {
protected:
  RunPlacementTest() : THtViewTest(700, 200, ScreenFonts) {}
};

TEST_F(RunPlacementTest, AColouredWordFollowsALongRunWhereLayoutPutIt) {
  const std::string lead = "And the earth was without form, and void; and darkness ";
  struct TCase {
    const char* Name;
    std::string Html;
  } cases[] = {
      {"paragraph", "<p>" + lead + "<span style=\"color:#999999\">was</span> upon the face</p>"},
      {"table cell", "<table><tr><td valign=top>" + lead + "<font color=#999999>was</font> upon</td></tr></table>"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    View->LoadFromString(c.Html);
    int wordX = 0, wordY = 0, lastX = 0, lastY = 0;
    int wordPos = static_cast<int>(lead.size());
    ASSERT_TRUE(View->DisplayPosToPoint(wordPos, wordX, wordY));
    ASSERT_TRUE(View->DisplayPosToPoint(wordPos - 2, lastX, lastY)); // the last "s" of "darkness"
    TBitmap bitmap(700, 60, pf32bit);
    HDC dc = bitmap.Canvas()->Handle();
    View->DrawBackground(dc, TRect(0, 0, 700, 60));
    View->Layout().Paint(dc, TRect(0, 0, 700, 60), 0, 0);
    testsupport::SaveArtifact(bitmap, std::string("html-run-placement-") + (c.Name[0] == 'p' ? "p" : "td"));
    TInk word = InkOf(bitmap, 40, true);
    ASSERT_GE(word.First, 0) << "the coloured word is painted";
    // The grey word starts at its laid-out place.
    EXPECT_NEAR(word.First, wordX, 3);
    // The dark ink before it reaches the laid-out end of "darkness": the
    // blank between them is one space wide, not a gap.
    int darkEnd = -1;
    HDC bdc = bitmap.Canvas()->Handle();
    for (int x = 0; x < word.First; ++x)
      for (int y = 0; y < 40; ++y) {
        COLORREF p = GetPixel(bdc, x, y);
        if (GetRValue(p) < 80 && GetGValue(p) < 80 && GetBValue(p) < 80) darkEnd = x;
      }
    ASSERT_GE(darkEnd, 0);
    EXPECT_GE(darkEnd, lastX + 2) << "the run before the word ends where layout measured it";
    EXPECT_LE(word.First - darkEnd, 10) << "no gap before the coloured word";
  }
}
