/*
 * Checks that a progress bar object and its native window agree on range and position, that steps
 * wrap or stop at the limits as they should, and that painting fills the right share. Values set
 * before the window exists must reach it on creation and be carried over when a style change needs
 * a new one.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/gui/Bitmaps.h"
#include "platform/gui/Forms.h"
#include "platform/gui/ProgressBar.h"
#include "platform/gui/Win.h"
#include "tests/GuiTesting.h"

namespace {

class ProgressBarTest : public TGuiTest {};

// Asks the native window by message instead of the object's properties, so a value that never left
// the object is noticed.
void ExpectWindowShows(TProgressBar* bar, int min, int max, int position) {
  PBRANGE range{};
  SendMessageW(bar->Handle(), PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&range));
  EXPECT_EQ(range.iLow, min);
  EXPECT_EQ(range.iHigh, max);
  EXPECT_EQ(SendMessageW(bar->Handle(), PBM_GETPOS, 0, 0), position);
}

} // namespace

TEST_F(ProgressBarTest, RangeAndPositionSetBeforeTheWindowReachItAndSurviveANewOne) {
  auto* bar = new TProgressBar(Form);
  // The range comes before the position because positions are held inside it: 20000 would not fit
  // the default 0 to 100.
  bar->SetMax(31102);
  bar->SetMin(-5);
  bar->SetPosition(20000);
  bar->SetParent(Form);
  ExpectWindowShows(bar, -5, 31102, 20000);
  bar->SetOrientation(pbVertical);
  EXPECT_TRUE(GetWindowLongPtrW(bar->Handle(), GWL_STYLE) & PBS_VERTICAL);
  ExpectWindowShows(bar, -5, 31102, 20000);
  bar->SetMax(100); // the position follows into the range
  EXPECT_EQ(bar->Position(), 100);
  ExpectWindowShows(bar, -5, 100, 100);
  // A limit that would cross the other one is refused, and both stay as they were.
  EXPECT_THROW(bar->SetMin(101), EInvalidOperation);
  EXPECT_THROW(bar->SetMax(-6), EInvalidOperation);
  EXPECT_EQ(bar->Min(), -5);
  EXPECT_EQ(bar->Max(), 100);
  bar->SetPosition(-50);
  EXPECT_EQ(bar->Position(), -5);
}

TEST_F(ProgressBarTest, StepItStartsOverPastTheEndAndStepByStopsThere) {
  struct TCase {
    int min, max, start, step;
    std::vector<int> positions; // after each StepIt
  };
  // Landing exactly on the end is allowed; going past it carries the excess over to the other end.
  // In 10..20 from 18 by 4, 22 becomes 12, then come 16 and 20, and 24 becomes 14. Downwards, 5 -
  // 10 = -5 becomes 95. An empty range stays at 0.
  const TCase cases[] = {
      {0, 100, 0, 10, {10, 20, 30}},     {0, 100, 90, 10, {100, 10, 20}}, {0, 100, 95, 10, {5, 15}},
      {10, 20, 18, 4, {12, 16, 20, 14}}, {0, 100, 5, -10, {95, 85}},      {0, 0, 0, 10, {0, 0}},
  };
  for (const TCase& t : cases) {
    auto* bar = new TProgressBar(Form);
    bar->SetParent(Form);
    bar->SetMax(t.max);
    bar->SetMin(t.min);
    bar->SetPosition(t.start);
    bar->SetStep(t.step);
    std::vector<int> seen;
    for (size_t i = 0; i < t.positions.size(); ++i) {
      bar->StepIt();
      seen.push_back(bar->Position());
    }
    EXPECT_EQ(seen, t.positions) << t.min << ".." << t.max << " from " << t.start << " by " << t.step;
    EXPECT_EQ(SendMessageW(bar->Handle(), PBM_GETPOS, 0, 0), bar->Position());
    delete bar;
  }
  // This bar has no parent and keeps the default range. StepBy stops at the limits: 105 becomes
  // 100, and -200 becomes 0.
  auto* bar = new TProgressBar(Form);
  bar->SetPosition(95);
  bar->StepBy(10);
  EXPECT_EQ(bar->Position(), 100);
  bar->StepBy(-300);
  EXPECT_EQ(bar->Position(), 0);
}

TEST_F(ProgressBarTest, PaintsTheDonePartOnly) {
  auto* bar = new TProgressBar(Form);
  bar->SetParent(Form);
  bar->SetBounds(8, 8, 200, 18);
  bar->SetSmooth(true);
  bar->SetPosition(40);
  std::unique_ptr<TBitmap> image = PaintControlToBitmap(bar);
  SaveTestArtifact(*image, "ProgressBar");
  // The done part differs from the rest; compare the middle row's colours
  // at a fifth and at four fifths of the width.
  int y = image->Height() / 2;
  TColor done = BitmapPixel(*image, image->Width() / 5, y);
  TColor rest = BitmapPixel(*image, image->Width() * 4 / 5, y);
  EXPECT_NE(done, rest);
  int doneColumns = 0;
  for (int x = 0; x < image->Width(); ++x) doneColumns += BitmapPixel(*image, x, y) == done;
  // For a width of 200, 80 columns are expected; the margin of 6 leaves room for the borders.
  EXPECT_NEAR(doneColumns, image->Width() * 40 / 100, 6);
}
