// A form built like the reader's main window, in the Default theme: a menu
// bar and two toolbars in a themed dock, a multi-dock on each side with two
// split panels, and a status bar. It is shown, resized, has a panel floated
// and docked again and its layout saved and restored; after each step the
// panels are probed where they must be, from the form's own sizes.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "commandbars/CbLayoutStore.h"
#include "tests/GuiTesting.h"
#include "tests/TestSupport.h"
#include "tests/themes/MainFormBuilder.h"
#include "themes/CbxDefaultTheme.h"
#include "themes/CbxNexus.h"

namespace {

class CbxMainForm : public TGuiTest, public TMainFormParts {
protected:
  void SetUp() override {
    TGuiTest::SetUp();
    if (!IsThemeRegistered("Default")) RegisterTheme("Default", MakeDefaultTheme);
    CreateThemeNexus("Default");
    UpdateDockPanelFrameWidth();
    Form->SetClientWidth(640);
    Form->SetClientHeight(480);
    Ini = Dir.File("main.ini");
  }
  void TearDown() override {
    TGuiTest::TearDown();
    FreeThemeNexus();
  }
  void Build() { TMainFormParts::Build(Form); }

  // The panels where the form's sizes put them: the docks along the sides
  // between the top dock and the status bar, 4 pixels of frame wider than
  // the panels' docked widths, each split in two equal halves.
  void ExpectPanelsInPlace(const std::string& step) {
    SCOPED_TRACE(step);
    const int w = Form->ClientWidth(), h = Form->ClientHeight();
    const int top = TopDock->Height();
    const int length = h - top - 22;
    ASSERT_GT(top, 20) << "a menu bar and a row of toolbars";
    EXPECT_EQ(LeftDock->BoundsRect(), (TRect{0, top, 154, top + length}));
    EXPECT_EQ(RightDock->BoundsRect(), (TRect{w - 124, top, w, top + length}));
    EXPECT_EQ(Books->Height() + Search->Height(), length);
    EXPECT_LE(std::abs(Books->Height() - Search->Height()), 1);
    std::unique_ptr<TBitmap> shot = PaintControlToBitmap(Form);
    struct TProbe {
      const char* Name;
      int X, Y;
      TColor Colour;
    } probes[] = {
        {"books", 77, top + length / 4, kBooks},
        {"search", 77, top + length * 3 / 4, kSearch},
        {"notes", w - 62, top + length / 4, kNotes},
        {"bible", w - 62, top + length * 3 / 4, kBible},
    };
    for (const TProbe& p : probes) EXPECT_EQ(BitmapPixel(*shot, p.X, p.Y), p.Colour) << p.Name;
    EXPECT_NE(BitmapPixel(*shot, 77, top + 6), kBooks) << "the caption strip above the hosted control";
    TColor centre = BitmapPixel(*shot, w / 2, top + length / 2);
    for (TColor c : {kBooks, kSearch, kNotes, kBible}) EXPECT_NE(centre, c) << "the form's centre is free";
  }
  testsupport::TempDir Dir;
  std::string Ini;
};

TEST_F(CbxMainForm, ShownResizedFloatedDockedSavedAndRestored) {
  Build();
  Form->Show();
  PumpMessages();
  ExpectPanelsInPlace("shown at 640 x 480");

  Form->SetClientWidth(800);
  Form->SetClientHeight(560);
  PumpMessages();
  ExpectPanelsInPlace("resized to 800 x 560");
  EXPECT_EQ(Status->Width(), 800);
  EXPECT_EQ(Status->Top(), 560 - 22);

  Search->SetFloatingPosition(Form->ClientToScreen({300, 200}));
  Search->SetFloating(true);
  PumpMessages();
  ASSERT_TRUE(Search->IsFloating());
  EXPECT_GT(Search->ClientWidth(), 0);
  {
    std::unique_ptr<TBitmap> shot = PaintControlToBitmap(Form);
    const TRect left = LeftDock->BoundsRect();
    EXPECT_EQ(BitmapPixel(*shot, left.Left + left.Width() / 2, left.Top + left.Height() * 3 / 4), kBooks)
        << "alone in its dock, the first panel fills it";
  }
  Search->SetParent(LeftDock);
  PumpMessages();
  EXPECT_FALSE(Search->IsFloating());
  ExpectPanelsInPlace("docked again");

  SaveDockLayoutToIni(Form, Ini, "tlbx.");
  const TRect books = Books->BoundsRect(), notes = Notes->BoundsRect(), bible = Bible->BoundsRect();
  Books->SetDockedWidth(220);
  Notes->SetFloating(true);
  Bible->SetSplitHeight(400);
  PumpMessages();
  LoadDockLayoutFromIni(Form, Ini, "tlbx.");
  PumpMessages();
  EXPECT_EQ(Books->BoundsRect(), books);
  EXPECT_EQ(Notes->BoundsRect(), notes);
  EXPECT_EQ(Bible->BoundsRect(), bible);
  EXPECT_EQ(Notes->CurrentDock(), RightDock);
  ExpectPanelsInPlace("restored");

  std::unique_ptr<TBitmap> shot = PaintControlToBitmap(Form);
  SaveTestArtifact(*shot, "themes-main-form");
}

} // namespace
