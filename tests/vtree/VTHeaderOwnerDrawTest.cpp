// The owner painting parts of the header's buttons, and the buttons' place
// in a right-to-left tree with its scroll bar on the left.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gui/Bitmaps.h"
#include "platform/gui/Win.h"
#include "tests/GuiTesting.h"
#include "tests/vtree/VTTesting.h"
#include "vtree/VTStringTree.h"

namespace {

class VTHeaderOwnerDraw : public TGuiTest {
protected:
  void SetUp() override {
    TGuiTest::SetUp();
    Tree = new TVStringTree(Form);
    Tree->SetParent(Form);
    Tree->SetBounds(0, 0, 320, 150);
    TVTHeader* h = Tree->Header();
    const wchar_t* captions[] = {L"Title", L"Language", L"Font"};
    for (int i = 0; i < 3; ++i) {
      TVTreeColumn* c = h->Columns()->AppendColumn();
      c->SetText(captions[i]);
      c->SetWidth(Widths[i]);
    }
    h->SetHeight(20);
    h->SetStyle(hsPlates);
    h->SetOptions(hoShowSortGlyphs | hoVisible);
    h->SetSortColumn(1);
    Tree->SetRootNodeCount(3);
    Tree->HandleNeeded();
  }

  std::unique_ptr<TBitmap> HeaderPicture() { return ::HeaderPicture(*Tree); }

  TVStringTree* Tree = nullptr;
  const int Widths[3] = {100, 120, 60};
};

struct TCall {
  int Column; // -1: the background
  THeaderPaintElements Elements;
  TRect ButtonRect;
  TRect CaptionRect;
};

// The owner paints the background, the first button and its caption, and
// the sort glyph of the second; the third is painted as usual.
TEST_F(VTHeaderOwnerDraw, TheOwnerPaintsTheElementsItAskedFor) {
  std::unique_ptr<TBitmap> plain = HeaderPicture();
  const TColor back = TColor(0x0000FF), face = TColor(0x00FF00), caption = TColor(0xFF0000), glyph = TColor(0xFFFF00);
  std::vector<TCall> calls;
  Tree->OnHeaderDrawQueryElements = [](TVTHeader*, THeaderPaintInfo& info, THeaderPaintElements& elements) {
    EXPECT_EQ(elements, 0);
    int column = info.PaintColumn ? info.PaintColumn->Index() : -1;
    elements = column == -1 ? hpeBackground : column == 0 ? hpeBackground | hpeText : column == 1 ? hpeSortGlyph : 0;
  };
  Tree->OnAdvancedHeaderDraw = [&](TVTHeader*, THeaderPaintInfo& info, THeaderPaintElements elements) {
    int column = info.PaintColumn ? info.PaintColumn->Index() : -1;
    calls.push_back({column, elements, info.ButtonRect, info.CaptionRect});
    HDC dc = info.PaintCanvas->Handle();
    auto fill = [&](const TRect& r, TColor c) {
      RECT rc{r.Left, r.Top, r.Right, r.Bottom};
      HBRUSH b = CreateSolidBrush(COLORREF(c));
      FillRect(dc, &rc, b);
      DeleteObject(b);
    };
    if (elements & hpeBackground)
      fill(info.ButtonRect, column == -1 ? back : face);
    if (elements & hpeText)
      fill(info.CaptionRect, caption);
    if (elements & hpeSortGlyph)
      fill({info.SortGlyphPos.X, info.SortGlyphPos.Y, info.SortGlyphPos.X + 4, info.SortGlyphPos.Y + 4}, glyph);
  };
  // Without hoOwnerDraw nothing is asked.
  EXPECT_EQ(DifferentPixels(*HeaderPicture(), *plain), 0);
  EXPECT_TRUE(calls.empty());
  TVTHeader* h = Tree->Header();
  h->SetOptions(h->Options() | hoOwnerDraw);
  std::unique_ptr<TBitmap> owned = HeaderPicture();
  SaveTestArtifact(*owned, "vtree-header-owner-draw");

  TRect hr = Tree->HeaderRect();
  TRect b0{hr.Left, hr.Top, hr.Left + 100, hr.Bottom}, b1{b0.Right, hr.Top, b0.Right + 120, hr.Bottom};
  TRect b2{b1.Right, hr.Top, b1.Right + 60, hr.Bottom};
  auto shrunk = [](TRect r) { return TRect{r.Left + 2, r.Top + 2, r.Right - 2, r.Bottom - 2}; };
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].Column, -1);
  EXPECT_EQ(calls[0].Elements, hpeBackground);
  EXPECT_EQ(calls[0].ButtonRect, hr);
  EXPECT_EQ(calls[1].Column, 0);
  EXPECT_EQ(calls[1].Elements, hpeBackground);
  EXPECT_EQ(calls[1].ButtonRect, b0);
  // The parts come after the layout, inside the button less 2 pixels.
  EXPECT_EQ(calls[2].Column, 0);
  EXPECT_EQ(calls[2].Elements, hpeText);
  EXPECT_EQ(calls[2].ButtonRect, shrunk(b0));
  EXPECT_GT(calls[2].CaptionRect.Width(), 0);
  EXPECT_TRUE(shrunk(b0).Contains(calls[2].CaptionRect.TopLeft()));
  EXPECT_EQ(calls[3].Column, 1);
  EXPECT_EQ(calls[3].Elements, hpeSortGlyph);
  EXPECT_EQ(calls[3].ButtonRect, shrunk(b1));

  // Button 0: the owner's face and caption bar only; none of the usual text.
  TRect captionBar = calls[2].CaptionRect;
  EXPECT_EQ(CountColour(*owned, captionBar, caption), captionBar.Width() * captionBar.Height());
  EXPECT_EQ(CountColour(*owned, b0, face) + CountColour(*owned, b0, caption), b0.Width() * b0.Height());
  // Button 1: its usual look except where its sort glyph would be.
  TRect sortBox{calls[3].CaptionRect.Right, b1.Top + 2, b1.Right - 2, b1.Bottom - 2};
  EXPECT_GT(DifferentPixels(*owned, *plain), 0);
  int glyphPixels = CountColour(*owned, b1, glyph);
  EXPECT_EQ(glyphPixels, 16);
  for (int y = b1.Top; y < b1.Bottom; ++y)
    for (int x = b1.Left; x < b1.Right; ++x) {
      if (BitmapPixel(*owned, x, y) == glyph || sortBox.Contains({x, y}))
        continue;
      ASSERT_EQ(BitmapPixel(*owned, x, y), BitmapPixel(*plain, x, y)) << x << "," << y;
    }
  // The plain sort glyph is not drawn: the box right of the caption holds
  // only the button's face and the owner's mark.
  int faceOrMark = 0;
  TColor buttonFace = BitmapPixel(*plain, b1.Left + 5, b1.Top + 5);
  for (int y = sortBox.Top; y < sortBox.Bottom; ++y)
    for (int x = sortBox.Left; x < sortBox.Right; ++x) {
      TColor p = BitmapPixel(*owned, x, y);
      faceOrMark += p == buttonFace || p == glyph;
    }
  EXPECT_EQ(faceOrMark, sortBox.Width() * sortBox.Height());
  // Button 2 is untouched.
  for (int y = b2.Top; y < b2.Bottom; ++y)
    for (int x = b2.Left; x < b2.Right && x < hr.Right; ++x)
      ASSERT_EQ(BitmapPixel(*owned, x, y), BitmapPixel(*plain, x, y)) << x << "," << y;
}

// Owner drawing of parts needs both events; with both, whole-button owner
// drawing is off.
TEST_F(VTHeaderOwnerDraw, PartsNeedBothEventsAndTurnWholeButtonDrawingOff) {
  std::unique_ptr<TBitmap> plain = HeaderPicture();
  TVTHeader* h = Tree->Header();
  h->SetOptions(h->Options() | hoOwnerDraw);
  h->Columns()->GetColumn(2)->SetStyle(vsOwnerDraw);
  int whole = 0, parts = 0, queries = 0;
  Tree->OnHeaderDraw = [&](TVTHeader*, TCanvas*, TVTreeColumn*, TRect, bool, bool, TVTDropMarkMode) { ++whole; };
  Tree->OnAdvancedHeaderDraw = [&](TVTHeader*, THeaderPaintInfo&, THeaderPaintElements) { ++parts; };
  HeaderPicture();
  EXPECT_EQ(whole, 1); // only the owner-drawn column
  EXPECT_EQ(parts, 0);
  Tree->OnHeaderDraw = nullptr;
  // Without the query: the usual look, pixel for pixel.
  h->Columns()->GetColumn(2)->SetStyle(vsText);
  EXPECT_EQ(DifferentPixels(*HeaderPicture(), *plain), 0);
  EXPECT_EQ(parts, 0);
  // With both: asked for the background and each button; nothing requested
  // gives the usual look.
  Tree->OnHeaderDrawQueryElements = [&](TVTHeader*, THeaderPaintInfo&, THeaderPaintElements&) { ++queries; };
  Tree->OnHeaderDraw = [&](TVTHeader*, TCanvas*, TVTreeColumn*, TRect, bool, bool, TVTDropMarkMode) { ++whole; };
  h->Columns()->GetColumn(2)->SetStyle(vsOwnerDraw);
  whole = 0;
  std::unique_ptr<TBitmap> asked = HeaderPicture();
  EXPECT_EQ(queries, 4);
  EXPECT_EQ(parts, 0);
  EXPECT_EQ(whole, 0);
  EXPECT_EQ(DifferentPixels(*asked, *plain), 0);
}

// A right-to-left tree shows its vertical scroll bar on the left: the
// buttons move right by the bar's width, and only while the bar shows.
TEST_F(VTHeaderOwnerDraw, ARightToLeftTreesButtonsMovePastItsLeftScrollBar) {
  std::vector<int> firstLeft;
  TVTHeader* h = Tree->Header();
  h->SetOptions(h->Options() | hoOwnerDraw);
  Tree->OnHeaderDrawQueryElements = [](TVTHeader*, THeaderPaintInfo&, THeaderPaintElements& elements) {
    elements = hpeBackground;
  };
  Tree->OnAdvancedHeaderDraw = [&](TVTHeader*, THeaderPaintInfo& info, THeaderPaintElements) {
    if (info.PaintColumn && info.PaintColumn->Index() == 0)
      firstLeft.push_back(info.ButtonRect.Left);
  };
  struct TCase {
    TBiDiMode Mode;
    uint32_t Rows;
    int Shift;
  } cases[] = {
      {bdLeftToRight, 3, 0},
      {bdLeftToRight, 100, 0},
      {bdRightToLeft, 3, 0},
      {bdRightToLeft, 100, GetSystemMetrics(SM_CXVSCROLL)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.Mode) << " " << c.Rows);
    Tree->SetBiDiMode(c.Mode);
    Tree->SetRootNodeCount(c.Rows);
    Tree->HandleNeeded();
    Tree->RefreshScrollBars(false);
    firstLeft.clear();
    HeaderPicture();
    ASSERT_EQ(firstLeft.size(), 1u);
    EXPECT_EQ(firstLeft[0], Tree->HeaderRect().Left + c.Shift);
  }
}

} // namespace
