// The main-window-like form shown in each of the program's themes: after
// every switch each bar shows its theme's background, the form is written
// as a picture per theme, and cycling the themes keeps the GDI objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/FakeVisualStyles.h"
#include "tests/GuiTesting.h"
#include "tests/themes/MainFormBuilder.h"
#include "themes/CbxDefaultTheme.h"
#include "themes/CbxFlatTheme.h"
#include "themes/CbxNexus.h"
#include "themes/CbxStripesTheme.h"
#include "themes/CbxVazerizTheme.h"

namespace {

// A colour with every channel moved by d (kept in 0..255), and its
// luminance, worked out here.
TColor Shifted(TColor c, int d) {
  TColor out = 0;
  for (int s : {0, 8, 16}) out |= std::clamp(((c >> s) & 0xFF) + d, 0, 255) << s;
  return out;
}
int Luminance(TColor c) { return (76 * (c & 0xFF) + 150 * ((c >> 8) & 0xFF) + 30 * ((c >> 16) & 0xFF)) >> 8; }

// The status bar's second row: its background, except under the gradient
// theme, whose top edge shades from the button shadow into the face (128
// parts of 255 of the shadow in that row).
TColor StatusTopRow(TCbxTheme* theme) {
  if (!dynamic_cast<TCbxVazerizUDTheme*>(theme)) return theme->GetViewBackColor(0x10000);
  TColor s = static_cast<TColor>(GetSysColor(COLOR_BTNSHADOW)), f = static_cast<TColor>(GetSysColor(COLOR_BTNFACE));
  TColor out = 0;
  for (int shift : {0, 8, 16}) out |= ((((s >> shift) & 0xFF) * 128 + ((f >> shift) & 0xFF) * 127) >> 8) << shift;
  return out;
}

const char* const kThemes[] = {"Default", "FlatLX", "NewFlatLX", "StripesLX", "VazerizUD"};

class CbxThemedMainForm : public TGuiTest, public TMainFormParts {
protected:
  void SetUp() override {
    TGuiTest::SetUp();
    if (!IsThemeRegistered("Default")) RegisterTheme("Default", MakeDefaultTheme);
    if (!IsThemeRegistered("FlatLX")) RegisterTheme("FlatLX", MakeFlatLXTheme);
    if (!IsThemeRegistered("NewFlatLX")) RegisterTheme("NewFlatLX", MakeNewFlatLXTheme);
    if (!IsThemeRegistered("StripesLX")) RegisterTheme("StripesLX", MakeStripesLXTheme);
    if (!IsThemeRegistered("VazerizUD")) RegisterTheme("VazerizUD", MakeVazerizUDTheme);
    CreateThemeNexus("Default");
    UpdateDockPanelFrameWidth();
    Form->SetClientWidth(640);
    Form->SetClientHeight(480);
  }
  void TearDown() override {
    TGuiTest::TearDown();
    FreeThemeNexus();
  }
  // A point in form coordinates inside control c, (dx, dy) from its
  // top-left (negative: from its right or bottom).
  TPoint In(TControl* c, int dx, int dy) const {
    TRect b = c->BoundsRect();
    TPoint p{dx >= 0 ? b.Left + dx : b.Right + dx, dy >= 0 ? b.Top + dy : b.Bottom + dy};
    for (TWinControl* parent = c->Parent(); parent && parent != Form; parent = parent->Parent()) {
      p.X += parent->Left();
      p.Y += parent->Top();
    }
    return p;
  }
};

} // namespace

TEST_F(CbxThemedMainForm, EachThemeRepaintsEveryBar) {
  Build(Form);
  Form->Show();
  PumpMessages();
  for (const char* name : kThemes) {
    SCOPED_TRACE(name);
    SelectTheme(name);
    PumpMessages();
    std::unique_ptr<TBitmap> shot = PaintControlToBitmap(Form);
    SaveTestArtifact(*shot, std::string("themes-main-") + name);
    TCbxTheme* theme = CurrentTheme;
    // Past the last item of each bar, its view's background.
    struct TProbe {
      const char* Bar;
      TPoint At;
      TColor Colour;
    } probes[] = {
        {"menu bar", In(MenuBar, -6, MenuBar->Height() / 2), theme->GetViewBackColor(0x1003)},
        {"toolbar", In(Navigate, -8, Navigate->Height() / 2), theme->GetViewBackColor(0x1001)},
        {"status bar", In(Status, Status->Width() / 2, 1), StatusTopRow(theme)},
        // Each docked panel's caption strip, between its title and its close box.
        {"Books panel", In(Books, -28, 8), clBtnFace},
        {"Search panel", In(Search, -28, 8), clBtnFace},
        {"Notes panel", In(Notes, -28, 8), clBtnFace},
        {"Bible panel", In(Bible, -28, 8), clBtnFace},
    };
    // The stripes theme lays lines over a toolbar's colour: its lighter
    // and darker lines count too.
    bool striped = dynamic_cast<TCbxStripesLXTheme*>(theme) != nullptr;
    for (const TProbe& p : probes) {
      TColor at = BitmapPixel(*shot, p.At.X, p.At.Y), want = ColorToRGB(p.Colour);
      if (striped && p.Colour == clBtnFace && at != want) {
        int l = Luminance(want);
        EXPECT_TRUE(at == Shifted(want, -16) || at == Shifted(want, l < 200 ? 16 + (200 - l) / 20 : 16))
            << p.Bar << " at " << p.At.X << "," << p.At.Y;
      } else {
        EXPECT_EQ(at, want) << p.Bar << " at " << p.At.X << "," << p.At.Y;
      }
    }
  }
}

TEST_F(CbxThemedMainForm, CyclingThemesKeepsGdiObjects) {
  Build(Form);
  Form->Show();
  PumpMessages();
  for (const char* name : kThemes) {
    SelectTheme(name);
    PumpMessages();
  }
  int before = GdiObjectCount();
  // Each switch lays every bar out again at once (tens of milliseconds
  // under Wine), so the form takes 10 cycles, each with its paints; the
  // hundred cycles run on a single toolbar button (CbxThemeCycle).
  for (int cycle = 0; cycle < 10; ++cycle)
    for (const char* name : kThemes) {
      SelectTheme(name);
      PumpMessages();
    }
  PumpMessages();
  EXPECT_EQ(GdiObjectCount(), before);
}

// Under visual styles the Default theme and the new flat one paint the
// status bar, the docks and the toolbars' grips with the style's parts
// (the stand-in style fills each part in a colour of its own), and go back
// to their classic look when the style goes.
TEST_F(CbxThemedMainForm, UnderVisualStylesTheBarsPaintWithTheStyle) {
  Build(Form);
  Form->Show();
  PumpMessages();
  for (const char* name : {"Default", "NewFlatLX"}) {
    SCOPED_TRACE(name);
    SelectTheme(name);
    TRect statusBox, dockBox;
    {
      TFakeVisualStyles styles;
      ASSERT_TRUE(CbxSystem().VisualStylesActive);
      Form->Invalidate();
      PumpMessages();
      std::unique_ptr<TBitmap> shot = PaintControlToBitmap(Form);
      SaveTestArtifact(*shot, std::string("themes-main-visual-styles-") + name);
      const TPoint status = In(Status, 0, 0);
      statusBox = ::Bounds(status.X, status.Y, Status->Width(), Status->Height());
      const TPoint dock = In(TopDock, 0, 0);
      dockBox = ::Bounds(dock.X, dock.Y, TopDock->Width(), TopDock->Height());
      EXPECT_FALSE(ColorBox(*shot, statusBox, TFakeVisualStyles::PartColor(L"STATUS", 0, 0)).IsEmpty())
          << "the status bar's background part; drawn " << styles.Draws(L"STATUS", 0) << " times, "
          << std::hex << BitmapPixel(*shot, statusBox.Left + 100, statusBox.Top) << " at its top";
      EXPECT_FALSE(ColorBox(*shot, dockBox, TFakeVisualStyles::PartColor(L"REBAR", 0, 0)).IsEmpty())
          << "the dock's background part";
      EXPECT_GT(styles.Draws(L"REBAR", 1), 0) << "the toolbars' grips";
    }
    PumpMessages();
    std::unique_ptr<TBitmap> classic = PaintControlToBitmap(Form);
    EXPECT_TRUE(ColorBox(*classic, statusBox, TFakeVisualStyles::PartColor(L"STATUS", 0, 0)).IsEmpty());
    EXPECT_TRUE(ColorBox(*classic, dockBox, TFakeVisualStyles::PartColor(L"REBAR", 0, 0)).IsEmpty());
  }
}

// What the five themes draw differently, read from each theme's picture of
// the same form: a panel's caption strip, a toolbar's grip and the status
// bar differ between any two themes, except where the new flat theme draws
// the Default theme's bars; and each theme's own mark is where it belongs
// (the stripes theme's centred title, the gradient theme's shaded status
// bar, a sizing grip in every theme).
TEST_F(CbxThemedMainForm, EachThemeDrawsItsOwnCaptionsGripsAndStatusBar) {
  Build(Form);
  Form->Show();
  PumpMessages();
  std::vector<std::unique_ptr<TBitmap>> shots;
  for (const char* name : kThemes) {
    SelectTheme(name);
    PumpMessages();
    shots.push_back(PaintControlToBitmap(Form));
  }
  const TPoint books = In(Books, 0, 0), grip = In(Navigate, 0, 0), status = In(Status, 0, 0);
  struct TRegion {
    const char* Name;
    TRect Box;
  } regions[] = {
      {"caption", ::Bounds(books.X, books.Y, Books->Width(), 14)},
      {"grip", ::Bounds(grip.X, grip.Y, 8, Navigate->Height())},
      {"status bar", ::Bounds(status.X, status.Y, Status->Width(), Status->Height())},
  };
  auto alike = [](const std::string& region, const std::string& a, const std::string& b) {
    return region != "caption" && ((a == "Default" && b == "NewFlatLX") || (a == "NewFlatLX" && b == "Default"));
  };
  for (const TRegion& r : regions)
    for (size_t i = 0; i < shots.size(); ++i)
      for (size_t j = i + 1; j < shots.size(); ++j) {
        int differing = 0;
        for (int y = r.Box.Top; y < r.Box.Bottom; ++y)
          for (int x = r.Box.Left; x < r.Box.Right; ++x)
            differing += BitmapPixel(*shots[i], x, y) != BitmapPixel(*shots[j], x, y);
        if (alike(r.Name, kThemes[i], kThemes[j]))
          EXPECT_EQ(differing, 0) << r.Name << ": " << kThemes[i] << " and " << kThemes[j];
        else
          EXPECT_GT(differing, 0) << r.Name << ": " << kThemes[i] << " and " << kThemes[j];
      }

  const TColor text = ColorToRGB(clBtnText);
  for (size_t i = 0; i < shots.size(); ++i) {
    SCOPED_TRACE(kThemes[i]);
    const std::string name = kThemes[i];
    TBitmap& shot = *shots[i];
    // The caption's title: centred between grips in the stripes theme, at
    // the left in the others.
    const TRect caption = regions[0].Box;
    const TRect title = ColorBox(shot, TRect{caption.Left, caption.Top, caption.Right - 20, caption.Bottom}, text);
    ASSERT_FALSE(title.IsEmpty()) << "the title";
    const int leftRoom = title.Left - caption.Left;
    if (name == "StripesLX")
      EXPECT_GT(leftRoom, 20) << "centred, grips beside it";
    else
      EXPECT_LT(leftRoom, 8) << "at the left";
    // The sizing grip in the status bar's corner, in every theme: lines
    // apart from the bar's face.
    const TRect corner{regions[2].Box.Right - 12, regions[2].Box.Bottom - 12, regions[2].Box.Right, regions[2].Box.Bottom};
    const TColor face = BitmapPixel(shot, corner.Left - 30, corner.Top + 4);
    int lines = 0;
    for (int y = corner.Top; y < corner.Bottom; ++y)
      for (int x = corner.Left; x < corner.Right; ++x) lines += BitmapPixel(shot, x, y) != face;
    EXPECT_GT(lines, 8) << "the sizing grip";
    // The gradient theme shades its status bar from top to bottom.
    const int x = regions[2].Box.Left + regions[2].Box.Width() / 2;
    const bool shaded = BitmapPixel(shot, x, regions[2].Box.Top + 1) != BitmapPixel(shot, x, regions[2].Box.Top + 4);
    EXPECT_EQ(shaded, name == "VazerizUD") << "the status bar's top rows";
  }
}
