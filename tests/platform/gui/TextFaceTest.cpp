// Text in a script the face of a control lacks, drawn in a face that has it:
// pointed Hebrew through the faces controls use, found in the picture without
// a single box.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "platform/gui/Bitmaps.h"
#include "platform/gui/ScreenFonts.h"
#include "platform/rtl/Unicode.h"
#include "tests/GuiTesting.h"
#include "tests/MissingGlyphBoxes.h"
#include "tests/ScriptSamples.h"

namespace {

using scriptsamples::Genesis1v1;
// Psalm 1:1's first words with their cantillation marks, which few faces have.
const std::wstring Psalm1v1 = L"\u05D0\u05B7\u05E9\u05B0\u05C1\u05E8\u05B5\u05D9\u0594 \u05D4\u05B8\u05BD\u05D0\u05B4\u05D9\u05E9\u05C1\u05BE";

constexpr int Height = 16;

struct TDrawn {
  std::unique_ptr<TBitmap> Picture;
  std::string Face;         // the face the context drew with
  std::string MissingGlyphs; // "U+05D1 " for each character that face has no glyph for
};

// Text drawn as a list draws a cell (one line, black on white) with a font of
// face, with or without the scope.
TDrawn Draw(const std::string& face, const std::wstring& text, bool scoped, BYTE charset = DEFAULT_CHARSET) {
  TDrawn drawn;
  drawn.Picture = std::make_unique<TBitmap>(40 * Height, 3 * Height);
  HDC dc = drawn.Picture->Canvas()->Handle();
  RECT all{0, 0, 40 * Height, 3 * Height};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  HFONT font = CreateFontW(-Height, 0, 0, 0, FW_NORMAL, 0, 0, 0, charset, 0, 0, 0, 0, AnsiToWide(face).c_str());
  HGDIOBJ old = SelectObject(dc, font);
  SetTextColor(dc, RGB(0, 0, 0));
  SetBkMode(dc, TRANSPARENT);
  {
    std::unique_ptr<TTextFaceScope> scope(scoped ? new TTextFaceScope(dc, text) : nullptr);
    RECT r{Height, Height / 2, 39 * Height, 3 * Height};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_SINGLELINE | DT_NOPREFIX | DT_RTLREADING);
    wchar_t used[LF_FACESIZE] = {};
    GetTextFaceW(dc, LF_FACESIZE, used);
    drawn.Face = WideToAnsi(used);
    for (wchar_t c : text) {
      WORD glyph = 0;
      if (c != L' ' && GetGlyphIndicesW(dc, &c, 1, &glyph, GGI_MARK_NONEXISTING_GLYPHS) == 1 && glyph == 0xFFFF) {
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X ", static_cast<unsigned>(c));
        drawn.MissingGlyphs += code;
      }
    }
  }
  SelectObject(dc, old);
  DeleteObject(font);
  return drawn;
}

int Boxes(TDrawn& drawn, const std::string& face) {
  return glyphboxes::BoxesIn(*drawn.Picture, TRect{0, 0, 40 * Height, 3 * Height}, glyphboxes::BoxOf(face, Height));
}

TEST(TextFace, HebrewDrawsWithoutBoxesInTheFacesControlsUse) {
  // Without the scope the face's own box shows: the look for boxes finds them.
  TDrawn plain = Draw("Tahoma", Genesis1v1, false);
  ASSERT_GT(Boxes(plain, "Tahoma"), 0) << "Tahoma draws Hebrew itself here: nothing to mend";
  const char* faces[] = {"Tahoma", "MS Shell Dlg", "MS Shell Dlg 2", "MS Sans Serif", "Segoe UI",
                         "Arial",  "Times New Roman", "Courier New"};
  int n = 0;
  for (const char* face : faces)
    for (const std::wstring* verse : {&Genesis1v1, &Psalm1v1}) {
      TDrawn drawn = Draw(face, *verse, true);
      EXPECT_EQ(drawn.MissingGlyphs, "") << face << " gave " << drawn.Face;
      EXPECT_EQ(Boxes(drawn, face), 0) << face;
      EXPECT_EQ(Boxes(drawn, drawn.Face), 0) << face << " gave " << drawn.Face;
      if (n++ == 0) SaveTestArtifact(*drawn.Picture, "hebrew-in-a-controls-face");
    }
}

TEST(TextFace, OnlyTextTheFaceLacksChangesIt) {
  const struct {
    const char* face;
    std::wstring text;
    bool keeps;
  } cases[] = {
      {"Tahoma", L"caf\u00E9, \u00FCber, na\u00EFve", true},
      {"DejaVu Sans", L"\u03B1\u03B3\u03AC\u03C0\u03B7 \u1F00", true}, // a face that has the Greek
      {"Tahoma", L"\u1F00\u03B3\u03AC\u03C0\u03B7", false},            // a breathing it lacks
      {"Tahoma", L"Genesis 1:1 " + Genesis1v1, false},
      {"DejaVu Sans", Genesis1v1, true},
      {"Tahoma", L"", true},
      {"Tahoma", L"\uFDD0\uE000", true}, // nothing any face is asked for
  };
  for (const auto& c : cases) {
    TDrawn drawn = Draw(c.face, c.text, true);
    if (c.keeps) EXPECT_EQ(drawn.Face, c.face) << WideToUtf8(c.text);
    else EXPECT_NE(drawn.Face, c.face) << WideToUtf8(c.text);
    EXPECT_EQ(FaceForText(c.face, false, c.text) == c.face, c.keeps) << WideToUtf8(c.text);
  }
  // A symbol font's characters are its pictures: it keeps its face.
  TDrawn marlett = Draw("Marlett", Genesis1v1, true, SYMBOL_CHARSET);
  EXPECT_EQ(marlett.Face, "Marlett");
}

TEST(TextFace, TheContextGetsItsOwnFontBack) {
  TBitmap picture(8, 8);
  HDC dc = picture.Canvas()->Handle();
  HFONT font = CreateFontW(-Height, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Tahoma");
  HGDIOBJ old = SelectObject(dc, font);
  {
    TTextFaceScope scope(dc, Genesis1v1);
    LOGFONTW inside{};
    GetObjectW(GetCurrentObject(dc, OBJ_FONT), sizeof inside, &inside);
    EXPECT_NE(std::wstring(inside.lfFaceName), L"Tahoma");
    EXPECT_EQ(inside.lfHeight, -Height); // the same size and weight in the other face
    EXPECT_EQ(inside.lfWeight, FW_BOLD);
  }
  EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), font);
  SelectObject(dc, old);
  DeleteObject(font);
}

} // namespace
