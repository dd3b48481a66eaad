// A window control asked to paint into someone else's device context
// (WM_PRINTCLIENT) gives that context back as it got it, whatever its
// painting selected, coloured, moved or clipped, also when painting fails.
#include <gtest/gtest.h>

#include <windows.h>

#include "platform/gui/Controls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Graphics.h"
#include "platform/rtl/Exceptions.h"
#include "tests/GuiTesting.h"

namespace {

// Paints carelessly: colours, mode, origin and clipping are left changed.
class TCarelessPainter : public TCustomControl {
public:
  using TCustomControl::TCustomControl;
  bool Fail = false;
  int Painted = 0;

protected:
  void Paint() override {
    ++Painted;
    HDC dc = Canvas()->Handle();
    Canvas()->Font()->SetColor(clRed);
    Canvas()->Brush()->SetColor(clLime);
    Canvas()->TextOut(0, 0, "x");
    Canvas()->FillRect(TRect(0, 0, 4, 4));
    SetTextColor(dc, RGB(1, 2, 3));
    SetBkMode(dc, TRANSPARENT);
    SetWindowOrgEx(dc, 5, 7, nullptr);
    IntersectClipRect(dc, 0, 0, 3, 3);
    if (Fail) throw EInvalidOperation("painting failed");
  }
};

struct TDcState {
  COLORREF Text, Back;
  int BkMode;
  POINT Org;
  bool Clipped;
  int NextLevel; // what SaveDC would answer: the depth of saved states
  bool operator==(const TDcState&) const = default;
};

TDcState StateOf(HDC dc) {
  TDcState s{};
  s.Text = GetTextColor(dc);
  s.Back = GetBkColor(dc);
  s.BkMode = GetBkMode(dc);
  GetWindowOrgEx(dc, &s.Org);
  HRGN region = CreateRectRgn(0, 0, 0, 0);
  s.Clipped = GetClipRgn(dc, region) == 1;
  DeleteObject(region);
  s.NextLevel = SaveDC(dc);
  RestoreDC(dc, -1);
  return s;
}

class PrintClientTest : public TGuiTest {};

TEST_F(PrintClientTest, TheCallersDeviceContextComesBackAsItWas) {
  auto* control = new TCarelessPainter(Form);
  control->SetParent(Form);
  control->SetBounds(0, 0, 20, 20);
  control->HandleNeeded();

  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 20, 20);
  ReleaseDC(nullptr, screen);
  HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
  SetTextColor(dc, RGB(0, 0, 200));
  SetBkColor(dc, RGB(200, 200, 0));
  SetBkMode(dc, OPAQUE);
  const TDcState before = StateOf(dc);

  for (bool fail : {false, true}) {
    control->Fail = fail;
    const int painted = control->Painted;
    if (fail)
      EXPECT_THROW(control->Perform(WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT), EInvalidOperation);
    else
      EXPECT_EQ(1, control->Perform(WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT));
    EXPECT_EQ(painted + 1, control->Painted) << fail;
    const TDcState after = StateOf(dc);
    EXPECT_EQ(before.Text, after.Text) << fail;
    EXPECT_EQ(before.Back, after.Back) << fail;
    EXPECT_EQ(before.BkMode, after.BkMode) << fail;
    EXPECT_EQ(before.Org.x, after.Org.x) << fail;
    EXPECT_EQ(before.Org.y, after.Org.y) << fail;
    EXPECT_EQ(before.Clipped, after.Clipped) << fail;
    EXPECT_EQ(before.NextLevel, after.NextLevel) << fail;
  }
  // The painting itself reached the bitmap: the lime square at the top left.
  control->Fail = false;
  control->Perform(WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
  EXPECT_EQ(RGB(0, 255, 0), GetPixel(dc, 3, 3));

  SelectObject(dc, oldBitmap);
  DeleteObject(bitmap);
  DeleteDC(dc);
}

} // namespace
