// Captions and box texts in scripts the system's code page lacks (Greek,
// Hebrew): a toolbar button, a menu row, a combo box's text and its list's
// row are written in their letters, not in "?". Each is compared with the
// same text written by the test itself in the view's font.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/themes/CbxTesting.h"
#include "platform/rtl/Unicode.h"
#include "themes/CbxEditItems.h"

namespace {

using namespace cbxtest;

const std::wstring kGreek = L"\u03BB\u03CC\u03B3\u03BF\u03C2";        // logos
const std::wstring kHebrew = L"\u05D0\u05B1\u05DC\u05B9\u05D4\u05B4\u05D9\u05DD"; // elohim

// The dark pixels of bitmap in r (text is written dark on light).
int Ink(TBitmap& bitmap, const TRect& r) {
  int n = 0;
  for (int y = r.Top; y < r.Bottom; ++y)
    for (int x = r.Left; x < r.Right; ++x) {
      const TColor c = BitmapPixel(bitmap, x, y);
      if ((c & 0xFF) * 3 + ((c >> 8) & 0xFF) * 6 + ((c >> 16) & 0xFF) < 128 * 10) ++n;
    }
  return n;
}

bool HasAllGlyphs(HDC dc, const std::wstring& text) {
  std::vector<WORD> glyphs(text.size());
  GetGlyphIndicesW(dc, text.c_str(), static_cast<int>(text.size()), glyphs.data(), GGI_MARK_NONEXISTING_GLYPHS);
  for (WORD g : glyphs)
    if (g == 0xFFFF) return false;
  return true;
}

int CALLBACK FirstFace(const LOGFONTW* lf, const TEXTMETRICW*, DWORD, LPARAM data) {
  auto* face = reinterpret_cast<std::wstring*>(data);
  if (face->empty() && lf->lfFaceName[0] != L'@') *face = lf->lfFaceName;
  return 1;
}

// The ink of text written by DrawTextW black on white in font, or, where
// font lacks the script's letters, in the first face the system lists for
// the script's character set at the same height.
int InkOf(HFONT font, const std::wstring& text, BYTE charset) {
  TBitmap b(300, 40, pf32bit);
  HDC dc = b.Canvas()->Handle();
  FillRectColor(dc, TRect{0, 0, 300, 40}, clWhite);
  HGDIOBJ old = SelectObject(dc, font);
  HFONT other = nullptr;
  if (!HasAllGlyphs(dc, text)) {
    LOGFONTW lf{};
    GetObjectW(font, sizeof lf, &lf);
    LOGFONTW query{};
    query.lfCharSet = charset;
    std::wstring face;
    EnumFontFamiliesExW(dc, &query, FirstFace, reinterpret_cast<LPARAM>(&face), 0);
    EXPECT_FALSE(face.empty()) << "a font for the script";
    wcsncpy(lf.lfFaceName, face.c_str(), LF_FACESIZE - 1);
    lf.lfCharSet = charset;
    other = CreateFontIndirectW(&lf);
    SelectObject(dc, other);
  }
  SetTextColor(dc, RGB(0, 0, 0));
  SetBkMode(dc, TRANSPARENT);
  RECT r{2, 0, 300, 40};
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  SelectObject(dc, old);
  if (other) DeleteObject(other);
  GdiFlush();
  return Ink(b, TRect{0, 0, 300, 40});
}

class CbxScriptCaption : public TCbxItemTest {
protected:
  // The viewer painted over white; the ink in its text part (inset: a box's
  // frame left out; right: the width of a drop-down button).
  int PaintedInk(TCbItemViewer* viewer, int right, const std::string& picture, int inset = 2) {
    const int w = viewer->BoundsRect.Width(), h = viewer->BoundsRect.Height();
    TBitmap cell(w, h, pf32bit);
    FillRectColor(cell.Canvas()->Handle(), TRect{0, 0, w, h}, clWhite);
    PaintCell(cell, viewer, 0, w, h, false, false);
    EXPECT_FALSE(SaveTestArtifact(cell, picture).empty());
    return Ink(cell, TRect{inset, inset, w - right, h - inset});
  }
  // The ink painted is the text's, not that of as many "?" or of boxes.
  static void ExpectWritten(int painted, HFONT font, const std::wstring& text, BYTE charset) {
    const int whole = InkOf(font, text, charset);
    const int marks = InkOf(font, std::wstring(text.size(), L'?'), ANSI_CHARSET);
    ASSERT_GT(std::abs(whole - marks), whole / 5) << "the script's letters differ from question marks";
    EXPECT_LE(std::abs(painted - whole), whole / 5)
        << "painted " << painted << " dark pixels; the text has " << whole << ", question marks " << marks;
  }
};

} // namespace

TEST_F(CbxScriptCaption, ButtonsAndMenuRowsWriteTheirCaptions) {
  struct Case {
    const char* Name;
    const std::wstring* Text;
    BYTE Charset;
    int ViewType;
    bool Toolbar;
  } cases[] = {
      {"greek-button", &kGreek, GREEK_CHARSET, 0x1001, true},
      {"hebrew-button", &kHebrew, HEBREW_CHARSET, 0x1001, true},
      {"greek-menu", &kGreek, GREEK_CHARSET, 0x2001, false},
      {"hebrew-menu", &kHebrew, HEBREW_CHARSET, 0x2001, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ViewType = c.ViewType;
    Root->Clear();
    auto* item = new TCbxItem(Form);
    item->SetCaptionW(*c.Text);
    Root->Add(item);
    EXPECT_EQ(item->CaptionW(), *c.Text);
    EXPECT_EQ(item->Caption(), WideToAnsi(*c.Text)) << "the 8-bit form beside it";
    TCbView view(Form, nullptr, Root, Form, c.Toolbar, false, false);
    view.EnsureLayout();
    TCbItemViewer* viewer = view.Find(item);
    ASSERT_NE(viewer, nullptr);
    const int painted = PaintedInk(viewer, 2, std::string("themes-script-") + c.Name);
    ExpectWritten(painted, view.GetFont()->Handle(), *c.Text, c.Charset);
  }
}

TEST_F(CbxScriptCaption, ComboBoxTextAndListRowsAreWritten) {
  ViewType = 0x1001;
  for (const std::wstring* text : {&kGreek, &kHebrew}) {
    const BYTE charset = text == &kGreek ? GREEK_CHARSET : HEBREW_CHARSET;
    Root->Clear();
    auto* combo = new TCbxComboBoxItem(Form);
    combo->SetEditWidth(150);
    combo->Strings()->AddW(*text);
    combo->SetItemIndex(0);
    Root->Add(combo);
    ASSERT_EQ(combo->TextW(), *text) << "the row chosen is the box's text";
    TCbView view(Form, nullptr, Root, Form, true, false, false);
    view.EnsureLayout();
    const int painted = PaintedInk(view.Find(combo), 20,
                                   text == &kGreek ? "themes-script-greek-combo" : "themes-script-hebrew-combo", 4);
    ExpectWritten(painted, view.GetFont()->Handle(), *text, charset);

    // The row in the drop-down's list (not hot).
    combo->List()->SetItemIndex(-1);
    TCbView list(Form, nullptr, combo, Form, false, false, false);
    ViewType = 0x2001;
    list.EnsureLayout();
    TCbItemViewer* rows = list.Find(combo->List());
    ASSERT_NE(rows, nullptr);
    const int row = PaintedInk(rows, 2, text == &kGreek ? "themes-script-greek-list" : "themes-script-hebrew-list");
    ExpectWritten(row, list.GetFont()->Handle(), *text, charset);
    ViewType = 0x1001;
  }
}
