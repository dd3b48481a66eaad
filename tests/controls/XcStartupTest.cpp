// The extended controls' start-up step: the four extra cursor slots, filled
// from the layer's drag cursors when the units start.
#include <gtest/gtest.h>

#include "controls/XcUtils.h"
#include "platform/gui/Forms.h"
#include "platform/rtl/Units.h"
#include "tests/GuiTesting.h"

namespace {

TEST(XcStartupTest, TheUnitFillsTheExtraCursorSlots) {
  const HCURSOR drag = Screen->Cursors(crDrag), multi = Screen->Cursors(crMultiDrag);
  ASSERT_NE(nullptr, drag);
  ASSERT_NE(nullptr, multi);
  ASSERT_NE(drag, multi);
  TUnitRegistry units;
  units.Add(XcControlsUnit());
  units.InitializeAll();
  EXPECT_EQ((std::vector<std::string>{"XcControls"}), units.Started());
  const HCURSOR want[] = {multi, drag, multi, multi};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(want[i], Screen->Cursors(static_cast<TCursor>(100 + i))) << 100 + i;
  // Not a slot of the library: still the screen's default.
  EXPECT_EQ(Screen->Cursors(crDefault), Screen->Cursors(104));
  units.FinalizeAll();
}

} // namespace
