// The font combo box: the font filters as a table, the list against the
// system's own font families, names found through the registry's
// substitutes, the recently-used part, and the entries as painted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "controls/XcFontCombo.h"
#include "platform/gui/ScreenFonts.h"
#include "tests/GuiTesting.h"
#include "tests/ImageTesting.h"

namespace {

using testsupport::CountPixels;

std::string Lower(std::string s) {
  for (char& c : s) c = char(tolower(static_cast<unsigned char>(c)));
  return s;
}

TEST(XcFontFilterTest, EveryOptionMustHold) {
  struct TCase {
    BYTE CharSet, Pitch;
    DWORD Type;
    TXcFontComboOptions Options;
    bool Want;
  } cases[] = {
      {ANSI_CHARSET, VARIABLE_PITCH, TRUETYPE_FONTTYPE, 0, true},
      {OEM_CHARSET, FIXED_PITCH, RASTER_FONTTYPE, 0, true},
      {ANSI_CHARSET, 0, TRUETYPE_FONTTYPE, foAnsiOnly, true},
      {GREEK_CHARSET, 0, TRUETYPE_FONTTYPE, foAnsiOnly, false},
      {ANSI_CHARSET, 0, DEVICE_FONTTYPE, foTrueTypeOnly, false},
      {ANSI_CHARSET, 0, TRUETYPE_FONTTYPE | DEVICE_FONTTYPE, foTrueTypeOnly, true},
      {ANSI_CHARSET, VARIABLE_PITCH, TRUETYPE_FONTTYPE, foFixedPitchOnly, false},
      {ANSI_CHARSET, FIXED_PITCH | FF_MODERN, TRUETYPE_FONTTYPE, foFixedPitchOnly, true},
      {OEM_CHARSET, 0, RASTER_FONTTYPE, foOEMFontsOnly, true},
      {ANSI_CHARSET, 0, RASTER_FONTTYPE, foOEMFontsOnly, false},
      {OEM_CHARSET, 0, TRUETYPE_FONTTYPE, foNoOEMFonts, false},
      {SYMBOL_CHARSET, 0, TRUETYPE_FONTTYPE, foNoOEMFonts, true},
      {ANSI_CHARSET, 0, RASTER_FONTTYPE, foScalableOnly, false},
      {ANSI_CHARSET, 0, DEVICE_FONTTYPE, foScalableOnly, true},
      // The preferences' set: a scalable TrueType font that is not OEM.
      {ANSI_CHARSET, 0, TRUETYPE_FONTTYPE, foTrueTypeOnly | foNoOEMFonts | foScalableOnly | foPreviewFont, true},
      {OEM_CHARSET, 0, TRUETYPE_FONTTYPE, foTrueTypeOnly | foNoOEMFonts | foScalableOnly | foPreviewFont, false},
      // Options that only change the look never filter.
      {OEM_CHARSET, 0, RASTER_FONTTYPE, foWysiWyg | foDisableVerify | foPreviewFont | foMRU, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.Want, XcFontPassesOptions(c.CharSet, c.Pitch, c.Type, c.Options))
        << int(c.CharSet) << " " << int(c.Pitch) << " " << c.Type << " " << c.Options;
}

// The system's own answer: every family with its type flags, through the
// family enumeration (not the one the control uses).
struct TFamily {
  DWORD Type;
  BYTE CharSet;
};
int CALLBACK CollectFamily(const LOGFONTA* lf, const TEXTMETRICA*, DWORD type, LPARAM data) {
  auto* m = reinterpret_cast<std::vector<std::pair<std::string, TFamily>>*>(data);
  m->push_back({lf->lfFaceName, {type, lf->lfCharSet}});
  return 1;
}
std::vector<std::pair<std::string, TFamily>> ScreenFamilies() {
  std::vector<std::pair<std::string, TFamily>> all;
  HDC dc = GetDC(nullptr);
  EnumFontFamiliesA(dc, nullptr, CollectFamily, reinterpret_cast<LPARAM>(&all));
  ReleaseDC(nullptr, dc);
  return all;
}

class XcFontComboTest : public TGuiTest {
protected:
  void TearDown() override {
    SetXcFontComboPrinterDC(nullptr);
    TGuiTest::TearDown();
  }
  TXcFontComboBox* NewCombo(TXcFontComboOptions options) {
    auto* c = new TXcFontComboBox(Form);
    c->SetParent(Form);
    c->SetBounds(10, 10, 300, 24);
    c->SetOptions(options);
    return c;
  }
  static std::vector<std::string> Names(TXcFontComboBox* c) {
    std::vector<std::string> names;
    for (int i = 0; i < c->Items()->Count(); ++i) names.push_back(c->Items()->Strings(i));
    return names;
  }
  // Paints entry index through the owner-draw notification into a bitmap.
  static std::unique_ptr<TBitmap> PaintEntry(TXcFontComboBox* c, int index, UINT state, int width, int height) {
    auto b = std::make_unique<TBitmap>(width, height);
    DRAWITEMSTRUCT d{};
    d.CtlType = ODT_COMBOBOX;
    d.itemID = UINT(index);
    d.itemState = state;
    d.hwndItem = c->Handle();
    d.hDC = b->Canvas()->Handle();
    d.rcItem = {0, 0, width, height};
    c->Perform(CN_DRAWITEM, 0, reinterpret_cast<LPARAM>(&d));
    return b;
  }
  static constexpr TXcFontComboOptions PreferencesOptions =
      foTrueTypeOnly | foNoOEMFonts | foScalableOnly | foPreviewFont;
};

TEST_F(XcFontComboTest, ListsEachPassingFamilyOnceWithItsType) {
  TXcFontComboBox* c = NewCombo(PreferencesOptions);
  c->SetSorted(true);
  std::set<std::string> want;
  for (const auto& [name, f] : ScreenFamilies())
    if ((f.Type & TRUETYPE_FONTTYPE) && !(f.Type & RASTER_FONTTYPE) && f.CharSet != OEM_CHARSET) want.insert(Lower(name));
  ASSERT_FALSE(want.empty());
  c->Reset();
  c->Reset(); // filled twice: still once each
  std::set<std::string> got;
  for (int i = 0; i < c->Items()->Count(); ++i) {
    const std::string name = c->Items()->Strings(i);
    EXPECT_TRUE(got.insert(Lower(name)).second) << name << " twice";
    const DWORD type = DWORD(reinterpret_cast<uintptr_t>(c->Items()->Objects(i)));
    EXPECT_TRUE(type & TRUETYPE_FONTTYPE) << name;
    EXPECT_FALSE(type & RASTER_FONTTYPE) << name;
  }
  EXPECT_EQ(want, got);
  // Sorted without case.
  std::vector<std::string> names = Names(c);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end(),
                             [](const std::string& a, const std::string& b) { return _stricmp(a.c_str(), b.c_str()) < 0; }));

  // Without filters the raster fonts are there too, typed as such.
  c->SetOptions(0);
  bool raster = false;
  for (int i = 0; i < c->Items()->Count(); ++i)
    raster |= (DWORD(reinterpret_cast<uintptr_t>(c->Items()->Objects(i))) & RASTER_FONTTYPE) != 0;
  bool systemHasRaster = false;
  for (const auto& [name, f] : ScreenFamilies()) systemHasRaster |= (f.Type & RASTER_FONTTYPE) != 0;
  EXPECT_EQ(systemHasRaster, raster);
}

TEST_F(XcFontComboTest, APrinterFailureLeavesTheScreenFonts) {
  TXcFontComboBox* c = NewCombo(foTrueTypeOnly);
  const std::vector<std::string> screen = Names(c);
  ASSERT_FALSE(screen.empty());
  SetXcFontComboPrinterDC([]() -> HDC { throw std::runtime_error("no printer"); });
  c->SetDevice(fdBoth);
  EXPECT_EQ(screen, Names(c));
  SetXcFontComboPrinterDC([]() -> HDC { return nullptr; });
  c->SetDevice(fdPrinter);
  EXPECT_EQ(0, c->Items()->Count());
  // A device offering the same faces adds none twice.
  HDC screenDC = GetDC(nullptr);
  SetXcFontComboPrinterDC([screenDC] { return screenDC; });
  c->SetDevice(fdBoth);
  EXPECT_EQ(screen, Names(c));
  ReleaseDC(nullptr, screenDC);
}

TEST_F(XcFontComboTest, NamesAreFoundDirectlyOrThroughTheirSubstitute) {
  TXcFontComboBox* c = NewCombo(PreferencesOptions);
  ASSERT_GT(c->Items()->Count(), 1);
  const std::string second = c->Items()->Strings(1);
  c->SetFontName(Lower(second));
  EXPECT_EQ(1, c->ItemIndex());
  EXPECT_EQ(second, c->FontName());

  // A name known only as a substitute, read from the registry here.
  std::string alias, target;
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes", 0,
                    KEY_READ, &key) == ERROR_SUCCESS) {
    for (DWORD i = 0;; ++i) {
      char name[256], value[256];
      DWORD nameSize = sizeof name, valueSize = sizeof value, type = 0;
      if (RegEnumValueA(key, i, name, &nameSize, nullptr, &type, reinterpret_cast<BYTE*>(value), &valueSize) !=
          ERROR_SUCCESS)
        break;
      if (type != REG_SZ) continue;
      value[std::min<DWORD>(valueSize, sizeof value - 1)] = 0;
      if (!std::strchr(name, ',') && c->Items()->IndexOf(name) < 0 && c->Items()->IndexOf(value) >= 0) {
        alias = name;
        target = value;
        break;
      }
    }
    RegCloseKey(key);
  }
  if (!alias.empty()) {
    c->SetFontName(alias);
    EXPECT_EQ(c->Items()->IndexOf(target), c->ItemIndex()) << alias;
  } else {
    ADD_FAILURE() << "this system names no substitute with an installed target";
  }

  // A name not installed selects nothing, unless verifying is off.
  const int count = c->Items()->Count();
  c->SetFontName("No Such Font Qx");
  EXPECT_EQ(-1, c->ItemIndex());
  EXPECT_EQ(count, c->Items()->Count());
  c->SetOptions(PreferencesOptions | foDisableVerify);
  c->SetFontName("No Such Font Qx");
  EXPECT_EQ("No Such Font Qx", c->FontName());
  EXPECT_EQ(DWORD(TRUETYPE_FONTTYPE), DWORD(reinterpret_cast<uintptr_t>(c->Items()->Objects(c->ItemIndex()))));

  // The preview clears the face-per-name look; the constructor's defaults.
  c->SetOptions(foWysiWyg | foPreviewFont);
  EXPECT_EQ(foPreviewFont, c->Options());
  EXPECT_FALSE(c->AutoComplete());
  EXPECT_TRUE(c->UseImages());
  EXPECT_EQ(fdScreen, c->Device());
  c->SetDroppedDownWidth(350);
  EXPECT_EQ(350, c->DroppedDownWidth());
}

TEST_F(XcFontComboTest, RecentlyUsedPartOnTop) {
  TXcFontComboBox* c = NewCombo(foTrueTypeOnly);
  c->SetSorted(true);
  c->SetOptions(foTrueTypeOnly | foMRU);
  EXPECT_FALSE(c->Sorted());
  const std::vector<std::string> all = Names(c);
  ASSERT_GT(all.size(), 3u);
  const std::string a = all[2], b = all[3];
  // Picking a font and closing the list puts a copy of it on top.
  c->SetItemIndex(2);
  c->Perform(CN_COMMAND, MAKEWPARAM(0, CBN_CLOSEUP), 0);
  EXPECT_EQ(1, c->MRUCount());
  EXPECT_EQ(a, c->Items()->Strings(0));
  EXPECT_EQ(0, c->ItemIndex());
  EXPECT_EQ(all.size() + 1, size_t(c->Items()->Count()));
  // Chosen again from the part: nothing moves.
  EXPECT_EQ(0, c->AddToMRU());
  EXPECT_EQ(1, c->MRUCount());
  c->SetItemIndex(c->Items()->IndexOf(b) >= 0 ? int(std::find(all.begin(), all.end(), b) - all.begin()) + 1 : -1);
  EXPECT_EQ(0, c->AddToMRU());
  EXPECT_EQ(2, c->MRUCount());
  EXPECT_EQ(b, c->Items()->Strings(0));
  EXPECT_EQ(a, c->Items()->Strings(1));
  // The part survives filling again, in its order.
  c->Reset();
  EXPECT_EQ(b, c->Items()->Strings(0));
  EXPECT_EQ(a, c->Items()->Strings(1));
  EXPECT_EQ(all.size() + 2, size_t(c->Items()->Count()));
  // A lower maximum drops entries from the top.
  c->SetMaxMRUCount(1);
  EXPECT_EQ(1, c->MRUCount());
  EXPECT_EQ(a, c->Items()->Strings(0));
  // Full: the selected entry overwrites entry 0.
  c->SetItemIndex(5);
  const std::string fifth = c->Items()->Strings(5);
  EXPECT_EQ(0, c->AddToMRU());
  EXPECT_EQ(fifth, c->Items()->Strings(0));
  EXPECT_EQ(1, c->MRUCount());
  // Switching the mode off removes the part.
  c->SetOptions(foTrueTypeOnly);
  EXPECT_EQ(0, c->MRUCount());
  EXPECT_EQ(all, Names(c));
}

TEST_F(XcFontComboTest, EntriesPainted) {
  SetXcFontComboPrinterDC([]() -> HDC { return nullptr; });
  TXcFontComboBox* c = NewCombo(PreferencesOptions | foMRU);
  c->SetHiliteColor(0x00C000);
  c->SetHiliteText(clWhite);
  const std::vector<std::string> all = Names(c);
  ASSERT_GT(all.size(), 2u);
  c->SetItemIndex(1);
  c->SetItemIndex(c->AddToMRU());
  ASSERT_EQ(1, c->MRUCount());
  const int w = c->ClientWidth(), h = c->ItemHeight();
  EXPECT_GE(h, 13);

  auto first = PaintEntry(c, 0, 0, w, h);
  auto selected = PaintEntry(c, 1, ODS_SELECTED, w, h);
  auto plain = PaintEntry(c, 2, 0, w, h);
  // The gray line under the recently-used part, and over the first entry after it.
  EXPECT_EQ(w, CountPixels(*first, {0, h - 1, w, h}, clGray));
  EXPECT_EQ(w, CountPixels(*selected, {0, 1, w, 2}, clGray));
  EXPECT_EQ(0, CountPixels(*plain, {0, 1, w, 2}, clGray));
  // The TrueType glyph on the left, its magenta left out.
  EXPECT_GT(CountPixels(*plain, {2, 0, 14, h}, clBlack), 10);
  EXPECT_EQ(0, CountPixels(*plain, {0, 0, w, h}, 0xFF00FF));
  // The highlight spans the rest of the entry with the preview; text in the highlight text colour.
  const int hilite = CountPixels(*selected, {12 + 6, 2, w, h - 1}, 0x00C000);
  EXPECT_GT(hilite, (w - 18) * (h - 3) / 2);
  EXPECT_GT(CountPixels(*selected, {18, 2, w, h - 1}, clWhite), 5);
  EXPECT_EQ(0, CountPixels(*plain, {0, 0, w, h}, 0x00C000));
  // Without the preview the highlight ends 6 pixels after the name.
  c->SetOptions(foTrueTypeOnly);
  c->SetItemIndex(1);
  auto shortHilite = PaintEntry(c, 1, ODS_SELECTED, w, h);
  TBitmap measure(1, 1);
  measure.Canvas()->SetFont(*c->Font());
  const int nameEnd = 18 + measure.Canvas()->TextWidth(c->Items()->Strings(1)) + 6;
  EXPECT_GT(CountPixels(*shortHilite, {nameEnd - 3, 2, nameEnd, h - 1}, 0x00C000), 0);
  EXPECT_EQ(0, CountPixels(*shortHilite, {nameEnd + 1, 0, w, h}, 0x00C000));
  // Without images the text starts 10 pixels in, no glyph.
  c->SetUseImages(false);
  auto noGlyph = PaintEntry(c, 2, 0, w, h);
  EXPECT_EQ(0, CountPixels(*noGlyph, {0, 0, 10, h}, clBlack));

  // The picture: the entries stacked.
  TBitmap pic(w, 3 * h);
  BitBlt(pic.Canvas()->Handle(), 0, 0, w, h, first->Canvas()->Handle(), 0, 0, SRCCOPY);
  BitBlt(pic.Canvas()->Handle(), 0, h, w, h, selected->Canvas()->Handle(), 0, 0, SRCCOPY);
  BitBlt(pic.Canvas()->Handle(), 0, 2 * h, w, h, plain->Canvas()->Handle(), 0, 0, SRCCOPY);
  SaveTestArtifact(pic, "xc-font-combo");
}

TEST_F(XcFontComboTest, PreviewDecidedByWidthAndEvent) {
  TXcFontComboBox* c = NewCombo(PreferencesOptions);
  std::vector<std::pair<std::string, int>> asked;
  c->OnDrawPreviewEvent = [&](TObject*, const std::string& name, std::string& text, int width, bool& draw) {
    asked.emplace_back(name, width);
    text = "XXXXXXXX";
    draw = true;
  };
  const int w = c->ClientWidth(), h = c->ItemHeight();
  auto withEvent = PaintEntry(c, 0, 0, w, h);
  ASSERT_EQ(1u, asked.size());
  EXPECT_EQ(c->Items()->Strings(0), asked[0].first);
  EXPECT_GT(asked[0].second, 12 + 36);
  // The sample sits right-aligned before the scroll bar's place.
  const int right = w - GetSystemMetrics(SM_CXVSCROLL) - 8;
  EXPECT_GT(CountPixels(*withEvent, {right - 40, 0, right, h}, clBlack, 60), 3);
  EXPECT_EQ(0, CountPixels(*withEvent, {right + 1, 0, w, h}, clBlack, 60));
  c->OnDrawPreviewEvent = [](TObject*, const std::string&, std::string&, int, bool& draw) { draw = false; };
  auto without = PaintEntry(c, 0, 0, w, h);
  EXPECT_EQ(0, CountPixels(*without, {right - 40, 0, right, h}, clBlack, 60));
}

} // namespace
