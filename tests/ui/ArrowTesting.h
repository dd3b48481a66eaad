// An arrow of a dialog that leads from an option to what depends on it:
// its corners are worked out here from the control's size (margin 7, head
// 5 long, default shape) and looked for on a picture of the arrow's parent.
#pragma once

#include <gtest/gtest.h>
#include <string>

#include "controls/XcArrow.h"
#include "platform/gui/Bitmaps.h"
#include "platform/gui/Controls.h"
#include "tests/ImageTesting.h"

namespace arrowtesting {

// picture: the arrow's parent drawn at (0, 0); source and target in the
// arrow's parent's coordinates (the option's box, the dependent control).
inline void ExpectArrowLeadsFromTo(TBitmap& picture, const TXcArrow* arrow, const TRect& source, const TRect& target,
                                   TColor pen) {
  const std::string name = arrow->Name();
  EXPECT_EQ(atDownRight, arrow->Shape()) << name;
  const int nearX = arrow->Left() + 7, nearY = arrow->Top() + 7;
  const int farX = arrow->Left() + arrow->Width() - 7, farY = arrow->Top() + arrow->Height() - 7;
  // A bent line with both legs, not a stub.
  EXPECT_GE(farX - nearX, 5) << name;
  EXPECT_GE(farY - nearY, 10) << name;
  // It starts under the option's square, below it ...
  EXPECT_GE(nearX, source.Left) << name;
  EXPECT_LE(nearX, source.Left + 13) << name;
  EXPECT_GE(nearY, source.Top + 13) << name;
  EXPECT_LE(nearY, source.Bottom + 2) << name;
  // ... and its head points at the middle of the dependent, close to its left.
  const int apexX = farX + 5;
  EXPECT_LE(apexX, target.Left) << name;
  EXPECT_GE(apexX, target.Left - 6) << name;
  EXPECT_GE(farY, target.Top + 3) << name;
  EXPECT_LE(farY, target.Bottom - 3) << name;
  // Drawn: the middle of each leg in the pen's colour.
  EXPECT_TRUE(testsupport::PixelIs(picture, nearX, (nearY + farY) / 2, ColorToRGB(pen))) << name;
  EXPECT_TRUE(testsupport::PixelIs(picture, (nearX + farX) / 2, farY, ColorToRGB(pen))) << name;
}

inline TRect BoundsOf(const TControl* c) { return TRect{c->Left(), c->Top(), c->Left() + c->Width(), c->Top() + c->Height()}; }

} // namespace arrowtesting
