// The gauge: its range rules, the share it paints and the percentage text.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/gui/Gauge.h"
#include "tests/GuiTesting.h"
#include "tests/ImageTesting.h"

using testsupport::PixelIs;

namespace {

class Gauge : public TGuiTest {};

TEST_F(Gauge, ProgressStaysInsideTheRangeWhateverIsAdded) {
  struct Case {
    int max;
    std::vector<int> adds;
    int expected;
  } cases[] = {
      {80, {3, 10, 10, 10, 10, 10, 10, 10}, 73},  // the start-up's own steps
      {80, {3, 40, 40, 40}, 80},                  // stops at the maximum
      {80, {2147483647, 5}, 80},                  // no wrap-around
      {80, {10, -20}, 0},                         // nor below the minimum
      {100, {}, 0},
  };
  for (const Case& c : cases) {
    TGauge gauge(nullptr);
    gauge.SetMaxValue(c.max);
    long long sum = 0; // the same steps, clamped after each, in plain arithmetic
    for (int add : c.adds) {
      gauge.AddProgress(add);
      sum = std::clamp<long long>(sum + add, 0, c.max);
      EXPECT_EQ(gauge.Progress(), sum);
    }
    EXPECT_EQ(gauge.Progress(), c.expected);
  }
}

TEST_F(Gauge, RangeChangesKeepProgressInsideAndRefuseAnInvertedRange) {
  TGauge gauge(nullptr);
  gauge.SetMaxValue(80);
  gauge.SetProgress(70);
  gauge.SetMaxValue(50);
  EXPECT_EQ(gauge.Progress(), 50);
  gauge.SetMinValue(60); // above the maximum: refused
  EXPECT_EQ(gauge.MinValue(), 0);
  gauge.SetMinValue(20);
  gauge.SetProgress(0);
  EXPECT_EQ(gauge.Progress(), 20);
  EXPECT_EQ(gauge.PercentDone(), 0);
  gauge.SetProgress(35);
  EXPECT_EQ(gauge.PercentDone(), 50);
  EXPECT_EQ(gauge.PercentText(), "50%");
}

TEST_F(Gauge, PaintsTheDoneShareInTheForeColour) {
  auto* gauge = new TGauge(Form);
  gauge->SetParent(Form);
  gauge->SetBounds(0, 0, 202, 20);
  gauge->SetShowText(false);
  gauge->SetForeColor(0x0000FF);
  gauge->SetBackColor(0xFFFFFF);
  gauge->SetMaxValue(80);
  gauge->SetProgress(20); // a quarter of the 200 inner pixels
  std::unique_ptr<TBitmap> picture = PaintControlToBitmap(Form);
  SaveTestArtifact(*picture, "gauge-quarter");
  EXPECT_TRUE(PixelIs(*picture, 2, 10, 0x0000FF));
  EXPECT_TRUE(PixelIs(*picture, 50, 10, 0x0000FF));
  EXPECT_TRUE(PixelIs(*picture, 51, 10, 0xFFFFFF));
  EXPECT_TRUE(PixelIs(*picture, 199, 10, 0xFFFFFF));
}

} // namespace
