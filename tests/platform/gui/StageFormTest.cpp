#include <gtest/gtest.h>

#include <windows.h>

#include "tests/GuiTesting.h"
#include "tests/platform/gui/StageForm.h"

namespace {

void ShowAndFreeStageForm(bool savePicture) {
  TForm* form = BuildStageForm();
  form->Show();
  UpdateWindow(form->Handle());
  std::unique_ptr<TBitmap> picture = PaintControlToBitmap(form);
  if (savePicture) SaveTestArtifact(*picture, "StageForm");
  form->Hide();
  delete form;
  PumpMessages();
}

TEST(StageForm, TwoHundredControlsLeaveNoGdiOrUserObjectsBehind) {
  // The first run registers the classes and makes the fonts, and Wine's
  // cache of device contexts grows to the most that one such form has in use
  // at once (a smaller first form leaves the second to add DCs and their
  // regions, which then stay for reuse): the second, identical run must
  // leave every count where it found it.
  ShowAndFreeStageForm(false);
  int gdi = GdiObjectCount();
  int windows = ThreadWindowCount();
  ShowAndFreeStageForm(true);
  EXPECT_EQ(GdiObjectCount(), gdi);
  EXPECT_EQ(ThreadWindowCount(), windows);
}

} // namespace
