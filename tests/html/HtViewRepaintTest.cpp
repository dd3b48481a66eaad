// Repainting the viewer by request, and the palette it answers with.
#include <windows.h>

#include <string>

#include "html/HtColorReduction.h"
#include "html/HtView.h"
#include "tests/GuiTesting.h"
#include "tests/html/HtViewTesting.h"

class ViewRepaintTest : public THtViewTest {};

TEST_F(ViewRepaintTest, RepaintShowsOnlyTheControlsInView) {
  std::string page = "<body marginheight=0><form><input name=top value=a>";
  for (int i = 0; i < 60; ++i) page += "<p>line " + std::to_string(i) + "</p>";
  page += "<input name=bottom value=b></form>";
  View->LoadFromString(page);
  ASSERT_EQ(View->Document().FormControls.size(), 2u);
  TFormControlObj* top = View->Document().FormControls[0];
  TFormControlObj* bottom = View->Document().FormControls[1];
  ASSERT_NE(top->WindowControl, nullptr);
  ASSERT_NE(bottom->WindowControl, nullptr);
  // Both shown, as a host's code might leave them.
  top->WindowControl->Show();
  bottom->WindowControl->Show();
  // Put away by the request; the paint (the form is hidden, so it is
  // asked for here) shows the one in view again.
  View->Repaint();
  EXPECT_FALSE(top->WindowControl->Visible());
  EXPECT_FALSE(bottom->WindowControl->Visible());
  PaintControlToBitmap(View->PaintPanel());
  EXPECT_TRUE(top->WindowControl->Visible());
  EXPECT_FALSE(bottom->WindowControl->Visible());
  // Scrolled to the end, the other one is the one shown.
  View->ScrollTo(View->VScrollRange());
  View->Repaint();
  PaintControlToBitmap(View->PaintPanel());
  EXPECT_FALSE(top->WindowControl->Visible());
  EXPECT_TRUE(bottom->WindowControl->Visible());
}

TEST_F(ViewRepaintTest, ThePaletteIsTheEnginesWhenThereIsOne) {
  // On this screen of more than 256 colours there is none.
  ASSERT_EQ(EnginePalette, nullptr);
  EXPECT_EQ(View->GetPalette(), nullptr);
  // Where there is one, it is the answer.
  struct {
    WORD Version = 0x300, Count = 1;
    PALETTEENTRY Entry{0, 0, 0, 0};
  } log;
  HPALETTE palette = CreatePalette(reinterpret_cast<LOGPALETTE*>(&log));
  ASSERT_NE(palette, nullptr);
  EnginePalette = palette;
  EXPECT_EQ(View->GetPalette(), palette);
  EnginePalette = nullptr;
  DeleteObject(palette);
}
