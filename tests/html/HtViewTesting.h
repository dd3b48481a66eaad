// The viewer tests' fixture: a viewer on the hidden test form. By default it
// is 400 x 300 and measures text with fixed metrics, so that positions and
// pixels do not depend on the fonts installed; a fixture about the faces
// themselves (scripts a face lacks, glyphs, right-to-left runs) asks for its
// own size and the screen's fonts, as the program measures and draws.
#pragma once

#include "html/HtMeasure.h"
#include "html/HtView.h"
#include "tests/GuiTesting.h"

class THtViewTest : public TGuiTest {
protected:
  THtViewTest() = default;
  struct TScreenFonts {};
  static constexpr TScreenFonts ScreenFonts{};
  THtViewTest(int width, int height, TScreenFonts) : FWidth(width), FHeight(height), FScreenFonts(true) {}

  void SetUp() override {
    TGuiTest::SetUp();
    SetHtMeasurer(FScreenFonts ? nullptr : &FMeasurer);
    View = new THtmlView(Form);
    View->SetParent(Form);
    View->SetBounds(0, 0, FWidth, FHeight);
  }
  void TearDown() override {
    TGuiTest::TearDown();
    SetHtMeasurer(nullptr);
  }

  TFixedTextMeasurer FMeasurer;
  THtmlView* View = nullptr;

private:
  int FWidth = 400, FHeight = 300;
  bool FScreenFonts = false;
};
