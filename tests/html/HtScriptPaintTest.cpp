// Pages in every script and code page the engine reads, painted with the
// screen's fonts: each paints without a crash and leaves ink, whatever its
// bytes - every byte of a code page (lead bytes before tags and at a run's
// end), joined and single letters of the complex scripts, runs cut at a
// tag's edge, a run of one combining mark.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "html/HtView.h"
#include "platform/gui/Bitmaps.h"
#include "platform/rtl/Unicode.h"
#include "tests/GuiTesting.h"
#include "tests/ImageTesting.h"
#include "tests/html/HtViewTesting.h"

namespace {

class ScriptPaint : public THtViewTest {
protected:
  ScriptPaint() : THtViewTest(600, 400, ScreenFonts) {}
  // The page painted at each width; the ink it leaves at the first.
  int PaintAtTwoWidths(const std::string& page, const std::string& name) {
    int ink = -1;
    for (int width : {600, 97}) {
      View->SetBounds(0, 0, width, 400);
      View->LoadFromString(page);
      std::unique_ptr<TBitmap> picture = PaintControlToBitmap(View->PaintPanel());
      if (ink < 0) ink = picture->Width() * picture->Height() -
                         testsupport::CountPixels(*picture, TRect(0, 0, picture->Width(), picture->Height()),
                                                  static_cast<TColor>(0xFFFFFF), 16);
      // The end of the document, scrolled into view, paints too.
      View->ScrollTo(View->DocHeight());
      picture = PaintControlToBitmap(View->PaintPanel());
      EXPECT_TRUE(picture) << name << " at width " << width;
    }
    return ink;
  }
};

std::string Meta(const std::string& charset) {
  return "<meta http-equiv=\"content-type\" content=\"text/html; charset=" + charset + "\">";
}

// Every byte from 0x80 up: all in one run; each alone in a run of its own
// and then before letters of the code page's script (a mark cut from its
// letter by a tag); lead bytes before tags and one at the very end.
std::string EveryHighByte(const std::string& letters) {
  std::string body;
  for (int b = 0x80; b <= 0xFF; ++b) body += static_cast<char>(b);
  body += "<br>";
  for (int b = 0x80; b <= 0xFF; ++b) {
    const std::string byte(1, static_cast<char>(b));
    body += "<b>" + byte + "</b>" + byte + letters + (b % 2 ? " " : "<i>") + byte + (b % 2 ? "" : "</i>");
  }
  body += static_cast<char>(0xE3);
  return body;
}

// A dense sample of code points as UTF-8: the right-to-left and complex
// scripts whole, and a step through the rest of the basic plane.
std::wstring DenseSample() {
  std::wstring text;
  auto range = [&](wchar_t from, wchar_t to, int step) {
    for (int c = from; c <= to; c += step) {
      text += static_cast<wchar_t>(c);
      if (c % 11 == 0) text += L' ';
    }
    text += L' ';
  };
  range(0x0590, 0x08FF, 1);  // Hebrew, Arabic, Syriac, Thaana, N'Ko
  range(0x0900, 0x0DFF, 1);  // India and Sri Lanka
  range(0x0E00, 0x0FFF, 1);  // Thai, Lao, Tibetan
  range(0x1000, 0x109F, 1);  // Myanmar
  range(0x1780, 0x18AF, 1);  // Khmer, Mongolian
  range(0x0300, 0x036F, 1);  // combining marks alone
  range(0x200B, 0x206F, 1);  // joiners and direction marks
  range(0xFB1D, 0xFDFF, 1);  // presentation forms
  range(0xFE70, 0xFEFE, 1);
  range(0x00A0, 0xD7FF, 37); // the rest of the plane, sampled
  range(0xE000, 0xFFFD, 37);
  return text;
}

} // namespace

TEST_F(ScriptPaint, EveryByteOfEachCodePagePaints) {
  // Each code page with two of its letters (in Hebrew alef and bet, in
  // Arabic alef and lam, elsewhere Latin ones with marks where it has them).
  struct TCase {
    const char* Charset;
    const char* Letters;
  } cases[] = {{"windows-1250", "\xE1\xE8"}, {"windows-1251", "\xE0\xE1"}, {"windows-1252", "\xE0\xE9"},
               {"windows-1253", "\xE1\xE2"}, {"windows-1254", "\xE0\xE7"}, {"windows-1255", "\xE0\xE1"},
               {"windows-1256", "\xC7\xE1"}, {"windows-1257", "\xE0\xE8"}, {"windows-1258", "\xE0\xE9"},
               {"1256", "\xC7\xE1"},         {"arabic", "\xC7\xE1"},       {"hebrew", "\xE0\xE1"}};
  for (const TCase& c : cases) {
    const std::string page = Meta(c.Charset) + "<body>" + EveryHighByte(c.Letters) + "</body>";
    EXPECT_GT(PaintAtTwoWidths(page, c.Charset), 0) << c.Charset;
  }
}

TEST_F(ScriptPaint, ComplexScriptsInUnicodePaint) {
  const std::wstring sample = DenseSample();
  // Cut into runs at tags every few characters, some of them one combining
  // mark alone or a letter cut from its marks.
  std::string tagged;
  for (size_t i = 0; i < sample.size(); i += 3) {
    tagged += WideToUtf8(sample.substr(i, 3));
    tagged += i % 2 ? "<b>" : "</b>";
  }
  const std::wstring marks = L"\u05B0\u0651\u064B\u093C\u0E31\u0301";
  for (wchar_t m : marks) tagged += "<i>" + WideToUtf8(std::wstring(1, m)) + "</i>";
  struct TCase {
    const char* Name;
    std::string Page;
  } cases[] = {
      {"UTF-8, plain", Meta("utf-8") + "<body>" + WideToUtf8(sample) + "</body>"},
      {"UTF-8, cut by tags", Meta("utf-8") + "<body>" + tagged + "</body>"},
      {"UTF-8, in PRE", Meta("utf-8") + "<body><pre>" + WideToUtf8(sample) + "</pre></body>"},
  };
  for (const TCase& c : cases) EXPECT_GT(PaintAtTwoWidths(c.Page, c.Name), 0) << c.Name;
  // UTF-16, little-endian with its mark.
  const std::wstring page = L"<body>" + sample + L"<b>\u0627\u0644</b>\u064B</body>";
  std::string bytes = "\xFF\xFE";
  for (wchar_t ch : page) {
    bytes += static_cast<char>(ch & 0xFF);
    bytes += static_cast<char>((ch >> 8) & 0xFF);
  }
  EXPECT_GT(PaintAtTwoWidths(bytes, "UTF-16"), 0);
}
