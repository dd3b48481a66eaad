// Text turned on its side, as a docked view's caption is: a title in a
// script the caption's face lacks is drawn in a face that has it, and Latin
// keeps the caption's own face.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "commandbars/CbCommon.h"
#include "platform/gui/Bitmaps.h"
#include "platform/gui/ScreenFonts.h"
#include "platform/rtl/Unicode.h"
#include "tests/GuiTesting.h"
#include "tests/MissingGlyphBoxes.h"
#include "tests/ScriptSamples.h"

namespace {

constexpr int Height = 16;
constexpr int Width = 4 * Height, Length = 24 * Height;

HFONT MakeFont(const std::string& face, int escapement) {
  return CreateFontW(-Height, 0, escapement, escapement, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_TT_ONLY_PRECIS, 0, 0,
                     0, AnsiToWide(face).c_str());
}

// A column of white, black ink drawn by draw.
std::unique_ptr<TBitmap> Picture(const std::function<void(HDC)>& draw) {
  auto picture = std::make_unique<TBitmap>(Width, Length, pf32bit);
  HDC dc = picture->Canvas()->Handle();
  RECT all{0, 0, Width, Length};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  SetTextColor(dc, RGB(0, 0, 0));
  SetBkMode(dc, TRANSPARENT);
  draw(dc);
  GdiFlush();
  return picture;
}

// The test's own drawing: text in face, turned a quarter clockwise.
std::unique_ptr<TBitmap> OwnDrawing(const std::string& face, const std::wstring& text) {
  return Picture([&](HDC dc) {
    HFONT font = MakeFont(face, 2700);
    HGDIOBJ old = SelectObject(dc, font);
    TextOutW(dc, Width - Height / 2, Height / 2, text.c_str(), static_cast<int>(text.size()));
    SelectObject(dc, old);
    DeleteObject(font);
  });
}

// The picture's ink, cropped to its bounds.
glyphboxes::TInk Ink(TBitmap& picture) { return glyphboxes::CroppedInk(picture, TRect{0, 0, Width, Length}); }

TEST(CbRotatedText, ATitleIsDrawnInAFaceThatHasItsScriptAndLatinInTheCaptionsOwn) {
  using scriptsamples::Words;
  const std::wstring hebrew = Words(scriptsamples::Genesis1v1)[0] + L" " + Words(scriptsamples::Genesis1v1)[1];
  const std::wstring greek = Words(scriptsamples::John1v1)[1] + L" " + Words(scriptsamples::John1v1)[2];
  const std::string captionFace = "Tahoma";
  const std::string hebrewFace = FaceWithGlyphs(hebrew, false);
  ASSERT_FALSE(hebrewFace.empty()) << "no installed face draws the Hebrew";
  ASSERT_FALSE(FontHasGlyph(captionFace, false, hebrew[0])) << captionFace << " has Hebrew itself: nothing to test";
  const struct {
    std::wstring Text;
    std::string Face; // a face with glyphs of its own for every letter
    const char* Name;
  } cases[] = {
      {L"Main Bible view", captionFace, "latin"},
      {hebrew, hebrewFace, "hebrew"},
      {L"WLC " + hebrew, hebrewFace, "hebrew-with-latin"},
      {greek, FaceWithGlyphs(greek, false), "greek"},
  };
  // The box the caption's face draws for a letter it lacks, turned as the caption is.
  std::unique_ptr<TBitmap> boxPicture = OwnDrawing(captionFace, L"\uFDD0");
  const glyphboxes::TInk box = Ink(*boxPicture);
  ASSERT_GT(box.Width, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::unique_ptr<TBitmap> drawn = Picture([&](HDC dc) {
      HFONT font = MakeFont(captionFace, 0);
      HGDIOBJ old = SelectObject(dc, font);
      DrawRotatedText(dc, c.Text, TRect{0, 0, Width, Length}, DT_NOPREFIX);
      EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), font) << "the context gets its own font back";
      SelectObject(dc, old);
      DeleteObject(font);
    });
    SaveTestArtifact(*drawn, std::string("rotated-caption-") + c.Name);
    EXPECT_EQ(glyphboxes::BoxesIn(*drawn, TRect{0, 0, Width, Length}, box), 0)
        << "the caption shows " << captionFace << "'s box for a letter it lacks";
    std::unique_ptr<TBitmap> expected = OwnDrawing(c.Face, c.Text);
    EXPECT_EQ(glyphboxes::CompareInk(Ink(*drawn), Ink(*expected)), "same") << "against the text drawn in " << c.Face;
  }
}

} // namespace
