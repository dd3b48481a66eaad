// The viewer tests' fixture: a 400 x 300 viewer on the hidden test form that
// measures text with fixed metrics, so that positions and pixels do not
// depend on the fonts installed.
#pragma once

#include "html/HtMeasure.h"
#include "html/HtView.h"
#include "tests/GuiTesting.h"

class THtViewTest : public TGuiTest {
protected:
  void SetUp() override {
    TGuiTest::SetUp();
    SetHtMeasurer(&FMeasurer);
    View = new THtmlView(Form);
    View->SetParent(Form);
    View->SetBounds(0, 0, 400, 300);
  }
  void TearDown() override {
    TGuiTest::TearDown();
    SetHtMeasurer(nullptr);
  }

  TFixedTextMeasurer FMeasurer;
  THtmlView* View = nullptr;
};
