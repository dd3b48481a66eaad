// Text in scripts the page's font lacks: polytonic Greek and pointed Hebrew
// shown with the viewer's default faces, measured and drawn with the
// system's fonts.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "html/HtMeasure.h"
#include "html/HtView.h"
#include "platform/gui/Bitmaps.h"
#include "platform/rtl/Unicode.h"
#include "tests/GuiTesting.h"
#include "tests/ImageTesting.h"
#include "tests/ScriptSamples.h"
#include "tests/html/GlyphCheck.h"
#include "tests/html/HtViewTesting.h"

namespace {

using scriptsamples::John1v1;
using scriptsamples::Genesis1v1;

// True when face's own font has a glyph for c, asked of the system.
bool FaceHas(const std::string& face, wchar_t c) {
  HDC dc = CreateCompatibleDC(nullptr);
  HFONT font = CreateFontW(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, AnsiToWide(face).c_str());
  HGDIOBJ old = SelectObject(dc, font);
  WORD glyph = 0xFFFF;
  GetGlyphIndicesW(dc, &c, 1, &glyph, GGI_MARK_NONEXISTING_GLYPHS);
  SelectObject(dc, old);
  DeleteObject(font);
  DeleteDC(dc);
  return glyph != 0xFFFF;
}

class HtFontFallback : public THtViewTest {
protected:
  HtFontFallback() : THtViewTest(520, 260, ScreenFonts) {}
};

TEST_F(HtFontFallback, GreekAndHebrewDrawInEveryDefaultFace) {
  const std::string page = "<meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\">"
                           "<p>" + WideToUtf8(John1v1) + "</p><p dir=rtl>" + WideToUtf8(Genesis1v1) +
                           "</p><p><a href=\"x\">" + WideToUtf8(L"\u1F00\u03B3\u03AC\u03C0\u03B7") +
                           "</a> caf\xC3\xA9 <b>" + WideToUtf8(L"\u05E9\u05B8\u05C1\u05DC\u05D5\u05B9\u05DD") +
                           "</b> <tt>" + WideToUtf8(L"\u1F10\u03BD") + "</tt></p>";
  const struct {
    const char* face; // the viewer's default; empty: the engine's own
  } cases[] = {{""}, {"Tahoma"}, {"Arial"}, {"Courier New"}};
  for (const auto& c : cases) {
    if (*c.face) View->SetDefFontName(c.face);
    View->LoadFromString(page);
    const std::wstring text = View->DocumentText();
    EXPECT_NE(text.find(John1v1), std::wstring::npos) << c.face;
    EXPECT_NE(text.find(Genesis1v1), std::wstring::npos) << c.face;
    EXPECT_EQ(glyphcheck::MissingGlyphs(View->Document()), "") << "default face " << View->DefFontName();
  }
  std::unique_ptr<TBitmap> picture = PaintControlToBitmap(View->PaintPanel());
  SaveTestArtifact(*picture, "html-greek-hebrew");
}

// The ink of a picture of dark text on white: its darkness summed, in
// whole black pixels.
int Ink(TBitmap& picture) {
  int64_t dark = 0;
  for (int y = 0; y < picture.Height(); ++y)
    for (int x = 0; x < picture.Width(); ++x) {
      const uint32_t c = static_cast<uint32_t>(BitmapPixel(picture, x, y));
      dark += 765 - static_cast<int>((c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF));
    }
  return static_cast<int>(dark / 765);
}

// Bold shows: a run drawn bold has clearly more ink than the same run
// regular, in the faces the pages and the controls use (Tahoma is the
// Bible text's, the notes' and the tips' default, "MS Shell Dlg" the
// controls'), at every size the reader can give them (the preferences
// offer 6 to 24 points), on a page and on a control's canvas.
TEST_F(HtFontFallback, BoldRunsHaveMoreInkThanRegularOnesAtEverySize) {
  const std::string run = "In the beginning God created 1234567890";
  View->LoadFromString("");
  std::unique_ptr<TBitmap> blank = PaintControlToBitmap(View->PaintPanel());
  const int empty = Ink(*blank); // the viewer's own edges
  for (const char* face : {"Tahoma", "MS Shell Dlg"}) {
    for (int points = 6; points <= 24; ++points) {
      int ink[2] = {};
      for (int bold = 0; bold < 2; ++bold) {
        View->SetDefFontName(face);
        View->SetDefFontSize(points);
        View->LoadFromString(bold ? "<b>" + run + "</b>" : run);
        std::unique_ptr<TBitmap> picture = PaintControlToBitmap(View->PaintPanel());
        ink[bold] = Ink(*picture) - empty;
      }
      EXPECT_GT(ink[1] * 100, ink[0] * 115) << "page, " << face << " " << points << " pt: regular " << ink[0]
                                              << ", bold " << ink[1];
      for (int bold = 0; bold < 2; ++bold) {
        TBitmap picture(700, 60, pf32bit);
        TCanvas* canvas = picture.Canvas();
        canvas->Brush()->SetColor(clWhite);
        canvas->FillRect(TRect(0, 0, 700, 60));
        canvas->Font()->SetName(face);
        canvas->Font()->SetSize(points);
        canvas->Font()->SetColor(clBlack);
        canvas->Font()->SetStyle(bold ? fsBold : 0);
        canvas->TextOut(2, 2, run);
        ink[bold] = Ink(picture);
      }
      EXPECT_GT(ink[1] * 100, ink[0] * 115) << "canvas, " << face << " " << points << " pt: regular " << ink[0]
                                              << ", bold " << ink[1];
    }
  }
}

// Words of one line in three colours, each colour's drawn pixels found in
// the picture: a sentence of Hebrew reads from the right whatever breaks
// it into pieces (colours, a face for the maqaf), Latin from the left.
TEST_F(HtFontFallback, WordsInOtherColoursKeepTheirPlaceInTheirScriptsOrder) {
  const auto word = [](const char* colour, const std::wstring& text) {
    return std::string("<font color=\"") + colour + "\">" + WideToUtf8(text) + "</font>";
  };
  const std::wstring alef = L"\u05D0\u05B8\u05D1", bet = L"\u05D3\u05BE\u05D4\u05D5", gimel = L"\u05D6\u05B5\u05D7\u05D8\u05C3";
  const struct {
    const char* what;
    std::string line;
    bool fromTheRight;
  } cases[] = {
      {"Hebrew", word("#FF0000", alef) + " " + word("#0000FF", bet) + " " + word("#00A000", gimel), true},
      {"Hebrew after Latin, a frame round the second word",
       "Latin " + word("#FF0000", alef) + " <span style=\"border: 2px solid #FF00FF\">" + word("#0000FF", bet) +
           "</span>, " + word("#00A000", gimel) + " end",
       true},
      {"Latin", word("#FF0000", L"one") + " " + word("#0000FF", L"two") + " " + word("#00A000", L"three"), false},
      {"Latin between Hebrew words", word("#FF0000", alef) + " " + word("#0000FF", L"two") + " " +
                                         word("#00A000", gimel), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    View->LoadFromString("<meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\"><p><font size=5>" +
                         c.line + "</font></p>");
    std::unique_ptr<TBitmap> picture = PaintControlToBitmap(View->PaintPanel());
    // The mean x of the pixels of each colour, where its word is drawn; a
    // frame's (magenta) leftmost and rightmost x.
    double sum[3] = {}, count[3] = {};
    int frameLeft = picture->Width(), frameRight = -1;
    for (int y = 0; y < std::min(picture->Height(), 80); ++y)
      for (int x = 0; x < picture->Width(); ++x) {
        const TColor p = testsupport::PixelAt(*picture, x, y);
        const int r = p & 0xFF, g = (p >> 8) & 0xFF, b = (p >> 16) & 0xFF;
        const int k = r > 160 && g < 90 && b < 90 ? 0 : b > 160 && r < 90 && g < 90 ? 1 : g > 100 && r < 70 && b < 70 ? 2 : -1;
        if (k >= 0) {
          sum[k] += x;
          ++count[k];
        }
        if (r > 180 && b > 180 && g < 80) {
          frameLeft = std::min(frameLeft, x);
          frameRight = std::max(frameRight, x);
        }
      }
    ASSERT_GT(count[0], 10);
    ASSERT_GT(count[1], 10);
    ASSERT_GT(count[2], 10);
    const double red = sum[0] / count[0], blue = sum[1] / count[1], green = sum[2] / count[2];
    if (c.fromTheRight) {
      EXPECT_GT(red, blue) << "the first word stands left of the second";
      EXPECT_GT(blue, green) << "the second word stands left of the third";
      if (frameRight >= 0) {
        EXPECT_LT(frameLeft, blue) << "the frame stands round its word";
        EXPECT_GT(frameRight, blue) << "the frame stands round its word";
        EXPECT_GT(frameLeft, green);
        EXPECT_LT(frameRight, red);
      }
    } else {
      EXPECT_LT(red, blue);
      EXPECT_LT(blue, green);
    }
    SaveTestArtifact(*picture, std::string("html-word-order-") + (c.fromTheRight ? "rtl" : "ltr"));
  }
}

// Pointed verses as a search result shows them, the hits in the search's
// highlight: every word stands apart from the next, a blank between them
// in the picture, as many inked stretches as the verse has words. Points
// under narrow letters (a patah under a vav) stay under them, not in the
// blank before the next word.
TEST_F(HtFontFallback, EveryWordOfAPointedVerseStandsApartFromTheNext) {
  const std::wstring light = L"\u05D0\u05D5\u05B9\u05E8";
  const std::string hitOpen = "<span style=\"border-bottom:3px ridge cyan;background:#FFFF00\">";
  const struct {
    const char* what;
    std::wstring verse;
    bool markLight; // the word "light" marked as a search hit wherever it stands
  } cases[] = {
      {"Genesis 1:1", Genesis1v1, false},
      {"Genesis 1:3", scriptsamples::Genesis1v3, false},
      {"Genesis 1:3, light marked", scriptsamples::Genesis1v3, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string line;
    for (size_t at = 0; at < c.verse.size();) {
      const size_t hit = c.markLight ? c.verse.find(light, at) : std::wstring::npos;
      line += WideToUtf8(c.verse.substr(at, hit == std::wstring::npos ? std::wstring::npos : hit - at));
      if (hit == std::wstring::npos) break;
      line += hitOpen + WideToUtf8(light) + "</span>";
      at = hit + light.size();
    }
    View->LoadFromString("<meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\"><p>" + line + "</p>");
    std::unique_ptr<TBitmap> picture = PaintControlToBitmap(View->PaintPanel());
    // Columns holding dark ink (text, not the highlight or its border), in
    // stretches: letters stand at most four blank columns apart, words (a
    // blank of this face) six or more.
    std::vector<std::pair<int, int>> spans;
    for (int x = 0; x < picture->Width(); ++x) {
      bool ink = false;
      for (int y = 0; y < std::min(picture->Height(), 60) && !ink; ++y) {
        const TColor p = testsupport::PixelAt(*picture, x, y);
        ink = (p & 0xFF) < 100 && ((p >> 8) & 0xFF) < 100 && ((p >> 16) & 0xFF) < 100;
      }
      if (!ink) continue;
      if (!spans.empty() && x - spans.back().second <= 5) spans.back().second = x;
      else spans.emplace_back(x, x);
    }
    std::string seen;
    for (const auto& span : spans) seen += " " + std::to_string(span.first) + "-" + std::to_string(span.second);
    EXPECT_EQ(spans.size(), scriptsamples::Words(c.verse).size()) << "ink at" << seen;
    SaveTestArtifact(*picture, std::string("html-hebrew-words-apart-") + (c.markLight ? "hits" : "plain"));
  }
}

TEST_F(HtFontFallback, LatinTextKeepsItsFace) {
  // Nothing the face draws itself moves to another face: one run per style.
  View->SetDefFontName("Tahoma");
  View->LoadFromString("<p>caf\xC3\xA9, \xC3\xBC" "ber, na\xC3\xAFve <b>bold</b></p>");
  const std::string dump = View->Document().Dump();
  EXPECT_EQ(dump.find("DejaVu"), std::string::npos) << dump;
  EXPECT_NE(dump.find("Tahoma"), std::string::npos) << dump;
}

TEST(HtScreenFallbackFace, NamesAFaceThatHasTheCharacter) {
  TGdiTextMeasurer gdi;
  ThtFontInfo tahoma;
  tahoma.Name = "Tahoma";
  tahoma.Size = 10;
  const struct {
    wchar_t ch;
    bool ownFace; // the face draws it: no other is named
  } cases[] = {
      {L'a', true}, {L'\u00E9', true}, {L'\u1F00', false}, {L'\u05D1', false}, {L'\u05B0', false}, {L'\u1FC7', false},
  };
  for (const auto& c : cases) {
    const std::string face = gdi.FallbackFace(tahoma, c.ch);
    const unsigned code = static_cast<unsigned>(c.ch);
    if (c.ownFace) {
      EXPECT_EQ(face, "") << std::hex << code;
      EXPECT_TRUE(FaceHas("Tahoma", c.ch)) << std::hex << code;
    } else {
      ASSERT_FALSE(FaceHas("Tahoma", c.ch)) << std::hex << code << ": Tahoma draws it here";
      ASSERT_NE(face, "") << std::hex << code;
      EXPECT_TRUE(FaceHas(face, c.ch)) << std::hex << code << " in " << face;
    }
  }
  // A noncharacter: no face draws it, so none is named.
  EXPECT_EQ(gdi.FallbackFace(tahoma, L'\uFDD0'), "");
}

} // namespace
