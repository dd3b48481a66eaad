// The main-window-like form shown in each of the program's themes: after
// every switch each bar shows its theme's background, the form is written
// as a picture per theme, and cycling the themes keeps the GDI objects.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/GuiTesting.h"
#include "tests/themes/MainFormBuilder.h"
#include "themes/CbxDefaultTheme.h"
#include "themes/CbxFlatTheme.h"
#include "themes/CbxNexus.h"

namespace {

const char* const kThemes[] = {"Default", "FlatLX", "NewFlatLX"};

class CbxThemedMainForm : public TGuiTest, public TMainFormParts {
protected:
  void SetUp() override {
    TGuiTest::SetUp();
    if (!IsThemeRegistered("Default")) RegisterTheme("Default", MakeDefaultTheme);
    if (!IsThemeRegistered("FlatLX")) RegisterTheme("FlatLX", MakeFlatLXTheme);
    if (!IsThemeRegistered("NewFlatLX")) RegisterTheme("NewFlatLX", MakeNewFlatLXTheme);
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
        {"status bar", In(Status, Status->Width() / 2, 1), theme->GetViewBackColor(0x10000)},
    };
    for (const TProbe& p : probes)
      EXPECT_EQ(BitmapPixel(*shot, p.At.X, p.At.Y), ColorToRGB(p.Colour)) << p.Bar << " at " << p.At.X << "," << p.At.Y;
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
  // under Wine), so the form takes 20 cycles, each with its paints; the
  // hundred cycles run on a single toolbar button (CbxThemeCycle).
  for (int cycle = 0; cycle < 20; ++cycle)
    for (const char* name : kThemes) {
      SelectTheme(name);
      PumpMessages();
    }
  PumpMessages();
  EXPECT_EQ(GdiObjectCount(), before);
}
