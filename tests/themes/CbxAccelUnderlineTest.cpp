// The access key's underline in an item's caption stands under the ink of
// its marked letter, in every theme, in menus and on bars, wherever the
// letter stands in the caption.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cwchar>
#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/Unicode.h"
#include "tests/themes/CbxTesting.h"

using namespace cbxtest;

namespace {

constexpr int kWidth = 260, kHeight = 24;

// The columns a caption inks on white: a first and last x, or -1, -1.
using TColumns = std::pair<int, int>;

// Draws caption in theme as an item of viewType and returns the bitmap's
// pixels, row by row.
std::vector<TColor> Drawn(TCbxTheme& theme, int viewType, const std::wstring& caption, UINT format) {
  TBitmap b(kWidth, kHeight, pf32bit);
  FillRectColor(b.Canvas()->Handle(), TRect{0, 0, kWidth, kHeight}, clWhite);
  TCbxItemInfo i;
  i.ViewType = viewType;
  i.ItemOptions = (viewType & 0x1000) ? CBX_IO_TOOLBARSTYLE | CBX_IO_APPACTIVE : CBX_IO_APPACTIVE;
  i.Enabled = true;
  b.Canvas()->Font()->SetName("Tahoma");
  b.Canvas()->Font()->SetSize(8);
  b.Canvas()->Font()->SetColor(clBlack);
  theme.DrawCaptionText(*b.Canvas(), TRect{4, 0, kWidth - 4, kHeight}, i, caption,
                        DT_SINGLELINE | DT_VCENTER | DT_LEFT | format, false);
  GdiFlush();
  std::vector<TColor> out;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) out.push_back(BitmapPixel(b, x, y));
  return out;
}

// The columns where a holds a pixel that b does not.
TColumns Extra(const std::vector<TColor>& a, const std::vector<TColor>& b) {
  TColumns c{-1, -1};
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      size_t k = static_cast<size_t>(y * kWidth + x);
      if (a[k] != b[k] && a[k] != clWhite) {
        if (c.first < 0 || x < c.first) c.first = x;
        c.second = std::max(c.second, x);
      }
    }
  return c;
}

} // namespace

class CbxAccelUnderline : public TCbxItemTest {};

TEST_F(CbxAccelUnderline, TheUnderlineStandsUnderTheMarkedLettersInk) {
  // caption, the text before the marked letter, the letter
  const struct {
    const wchar_t *Caption, *Before, *Letter;
  } captions[] = {
      {L"E&xit", L"E", L"x"},
      {L"Bible &tree", L"Bible ", L"t"},
      {L"Quick &search", L"Quick ", L"s"},
      {L"Help on the &Internet", L"Help on the ", L"I"},
      {L"&Window", L"", L"W"},
  };
  const TCbxThemeClass makers[] = {MakeDefaultTheme, MakeFlatLXTheme, MakeNewFlatLXTheme, MakeStripesLXTheme,
                                   MakeVazerizUDTheme};
  for (size_t t = 0; t < std::size(makers); ++t) {
    std::unique_ptr<TCbxTheme> theme = makers[t](kThemeNames[t]);
    for (int viewType : {CBX_VT_POPUP, CBX_VT_TOOLBAR}) {
      for (const auto& c : captions) {
        SCOPED_TRACE(std::string(kThemeNames[t]) + (viewType == CBX_VT_POPUP ? " menu: " : " bar: ") +
                     WideToUtf8(c.Caption));
        const std::wstring shown = std::wstring(c.Before) + c.Letter + (wcschr(c.Caption, L'&') + 2);
        const TColumns line = Extra(Drawn(*theme, viewType, c.Caption, 0), Drawn(*theme, viewType, shown, DT_NOPREFIX));
        const TColumns letter = Extra(Drawn(*theme, viewType, std::wstring(c.Before) + c.Letter, DT_NOPREFIX),
                                      Drawn(*theme, viewType, c.Before, DT_NOPREFIX));
        ASSERT_GE(line.first, 0) << "no underline";
        ASSERT_GE(letter.first, 0) << "no letter";
        EXPECT_LE(std::abs(line.first - letter.first), 1) << line.first << "-" << line.second << " under the letter at "
                                                          << letter.first << "-" << letter.second;
        EXPECT_LE(std::abs(line.second - letter.second), 1) << line.first << "-" << line.second
                                                            << " under the letter at " << letter.first << "-"
                                                            << letter.second;
      }
    }
  }
}
