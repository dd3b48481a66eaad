#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "platform/gui/ImageLists.h"

namespace {

constexpr TColor Red = 0x0000FF, Green = 0x00FF00, Blue = 0xFF0000, White = 0xFFFFFF;

void FillListRect(TBitmap& b, const TRect& r, TColor color) {
  b.Canvas()->Brush()->SetColor(color);
  b.Canvas()->FillRect(r);
}

// A strip of two 16 x 16 images: a red square whose left four columns are
// fuchsia (transparent), and a green one.
void MakeStrip(TBitmap& strip) {
  strip.SetSize(32, 16);
  FillListRect(strip, TRect(0, 0, 16, 16), Red);
  FillListRect(strip, TRect(0, 0, 4, 16), clFuchsia);
  FillListRect(strip, TRect(16, 0, 32, 16), Green);
}

struct ImageListFixture : testing::Test {
  TImageList List{nullptr};
  TBitmap Target{24, 24};
  void Clean(TColor background) { FillListRect(Target, TRect(0, 0, 24, 24), background); }
  TColor At(int x, int y) { return Target.Canvas()->Pixels(x, y); }
};

TEST_F(ImageListFixture, StripIsCutIntoImagesAndDrawnWithItsTransparency) {
  TBitmap strip;
  MakeStrip(strip);
  EXPECT_EQ(List.AddMasked(strip, clFuchsia), 0);
  EXPECT_EQ(List.Count(), 2);
  // The caller's strip keeps its colours (the system call blackens a copy).
  EXPECT_EQ(strip.Canvas()->Pixels(1, 1), clFuchsia);

  Clean(Blue);
  List.Draw(*Target.Canvas(), 4, 4, 0);
  EXPECT_EQ(At(5, 8), Blue);  // transparent column
  EXPECT_EQ(At(12, 12), Red); // the image
  EXPECT_EQ(At(3, 3), Blue);  // outside the image
  List.Draw(*Target.Canvas(), 4, 4, 1);
  EXPECT_EQ(At(5, 8), Green);
  List.Draw(*Target.Canvas(), 4, 4, 7); // no such image: nothing
  EXPECT_EQ(At(5, 8), Green);

  // Adding again appends; an explicit mask works like the colour.
  TBitmap image(16, 16), mask(16, 16);
  FillListRect(image, TRect(0, 0, 16, 16), Green);
  FillListRect(mask, TRect(0, 0, 16, 16), 0);
  FillListRect(mask, TRect(8, 0, 16, 16), White); // right half transparent
  EXPECT_EQ(List.Add(image, &mask), 2);
  Clean(Blue);
  List.Draw(*Target.Canvas(), 0, 0, 2);
  EXPECT_EQ(At(2, 2), Green);
  EXPECT_EQ(At(12, 2), Blue);
}

TEST_F(ImageListFixture, DisabledLookIsTheShapeInShadowOverHighlight) {
  TBitmap strip;
  MakeStrip(strip);
  List.AddMasked(strip, clFuchsia);
  Clean(White);
  List.Draw(*Target.Canvas(), 4, 4, 0, false);
  TColor shadow = ColorToRGB(clBtnShadow), highlight = ColorToRGB(clBtnHighlight);
  EXPECT_EQ(At(12, 12), shadow); // inside the shape
  EXPECT_EQ(At(5, 12), White);   // the transparent part stays
  EXPECT_EQ(At(20, 20), highlight); // the highlight peeks out one pixel lower right
  EXPECT_EQ(At(21, 21), White);
  for (int x = 4; x < 21; ++x)
    for (int y = 4; y < 21; ++y) {
      TColor c = At(x, y);
      EXPECT_TRUE(c == shadow || c == highlight || c == White) << x << "," << y; // no trace of red
    }
}

// White parts of a picture stay open in its disabled look, as its
// transparent ones do: a diskette whose label is white keeps its label, not
// a solid square of shadow. Other light colours are part of the shape.
TEST_F(ImageListFixture, DisabledLookLeavesTheWhitePartsOfThePictureOpen) {
  const TRect body(1, 1, 15, 15), label(4, 8, 12, 15), nearWhite(10, 2, 12, 4);
  TBitmap image(16, 16);
  FillListRect(image, TRect(0, 0, 16, 16), clFuchsia);
  FillListRect(image, body, Blue);
  FillListRect(image, label, White);
  FillListRect(image, nearWhite, 0xFEFFFF);
  List.AddMasked(image, clFuchsia);
  const TColor ground = 0x336699;
  Clean(ground);
  List.Draw(*Target.Canvas(), 4, 4, 0, false);
  const TColor shadow = ColorToRGB(clBtnShadow), highlight = ColorToRGB(clBtnHighlight);
  const auto shape = [&](int x, int y) { return body.Contains(TPoint(x, y)) && !label.Contains(TPoint(x, y)); };
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      const TColor want = shape(x, y) ? shadow : shape(x - 1, y - 1) ? highlight : ground;
      ASSERT_EQ(At(x + 4, y + 4), want) << "at " << x << "," << y << " of the image";
    }
}

TEST_F(ImageListFixture, ChangesReachRegisteredLinksOnce) {
  std::vector<std::string> log;
  TChangeLink a, b;
  a.OnChange = [&](TObject* sender) { log.push_back(sender == &List ? "a" : "a?"); };
  b.OnChange = [&](TObject*) { log.push_back("b"); };
  List.RegisterChanges(&a);
  b.SetSender(&List);
  EXPECT_EQ(a.Sender(), &List);

  TBitmap strip;
  MakeStrip(strip);
  List.AddMasked(strip, clFuchsia);
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));
  log.clear();
  List.UnRegisterChanges(&b);
  EXPECT_EQ(b.Sender(), nullptr);
  List.Delete(0);
  EXPECT_EQ(List.Count(), 1);
  EXPECT_THROW(List.Delete(1), EListError);
  List.BeginUpdate();
  List.Clear();
  List.SetSize(20, 20); // a new size empties the list
  List.EndUpdate();
  EXPECT_EQ(log, (std::vector<std::string>{"a", "a"}));
  EXPECT_EQ(List.Width(), 20);
  EXPECT_EQ(List.Count(), 0);
  List.SetWidth(20); // the same size: no change
  EXPECT_EQ(log.size(), 2u);

  // A link freed while registered leaves the list, also from its own
  // handler; a freed list leaves its links.
  {
    TChangeLink temporary;
    temporary.SetSender(&List);
  }
  auto* selfFreeing = new TChangeLink;
  selfFreeing->SetSender(&List);
  selfFreeing->OnChange = [selfFreeing, &log](TObject*) {
    delete selfFreeing;
    log.push_back("freed");
  };
  List.Clear();
  EXPECT_EQ(log, (std::vector<std::string>{"a", "a", "a", "freed"}));
  auto* other = new TImageList(nullptr);
  b.SetSender(other);
  delete other;
  EXPECT_EQ(b.Sender(), nullptr);
}

TEST_F(ImageListFixture, IconsAndBadInput) {
  TBitmap strip;
  MakeStrip(strip);
  List.AddMasked(strip, clFuchsia);
  TIcon icon;
  List.GetIcon(1, icon);
  ASSERT_FALSE(icon.Empty());
  EXPECT_EQ(icon.Width(), 16);
  EXPECT_EQ(List.AddIcon(icon), 2);
  Clean(Blue);
  List.Draw(*Target.Canvas(), 0, 0, 2);
  EXPECT_EQ(At(8, 8), Green);
  EXPECT_THROW(List.GetIcon(3, icon), EListError);

  TBitmap narrow(8, 16), empty;
  EXPECT_THROW(List.AddMasked(narrow, clFuchsia), EInvalidOperation);
  EXPECT_THROW(List.Add(empty), EInvalidOperation);
  EXPECT_THROW(List.SetSize(0, 16), EInvalidOperation);
  EXPECT_EQ(List.Count(), 3);
}

TEST_F(ImageListFixture, StripFromAResource) {
  // comctl32's standard small toolbar strip: 16-pixel images side by side.
  HMODULE comctl = LoadLibraryW(L"comctl32.dll");
  ASSERT_NE(comctl, nullptr);
  TBitmap probe;
  try {
    probe.LoadFromResourceName(comctl, "#120");
  } catch (const EResNotFound&) {
    GTEST_SKIP() << "no standard toolbar strip in this comctl32";
  }
  List.LoadStripFromResource(comctl, "#120", 16, clFuchsia);
  EXPECT_EQ(List.Width(), 16);
  EXPECT_EQ(List.Height(), probe.Height());
  EXPECT_EQ(List.Count(), probe.Width() / 16);
  EXPECT_THROW(List.LoadStripFromResource(comctl, "NoSuchStrip", 16, clFuchsia), EResNotFound);
  EXPECT_EQ(List.Count(), probe.Width() / 16); // unchanged
  // Square images and the top left pixel as the mask colour.
  List.LoadStripFromResource(comctl, "#120", -1, clDefault);
  EXPECT_EQ(List.Width(), probe.Height());
  EXPECT_EQ(List.Count(), probe.Width() / probe.Height());
}

TEST(ImageList, PublishedSize) {
  TComponent form(nullptr);
  auto* list = new TImageList(&form);
  list->SetName("imgTools");
  TPropPath p = FindPropPath(form, "imgTools.Width");
  ASSERT_NE(p.Prop, nullptr);
  SetOrdProp(*p.Instance, *p.Prop, 24);
  EXPECT_EQ(list->Width(), 24);
}

} // namespace
